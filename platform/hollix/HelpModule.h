// A help module: the topics of help ids, read from an alias file of the help folder (see docs/help-files.md).
#pragma once

#include <map>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

class CHelpModule
{
public:
    // Reads the alias file; FALSE when it cannot be read or names no topic.
    BOOL LoadModule(const CString& aliasPath);
    CString GetPath() const { return m_strPath; }
    // The topic of a help id: its page, and the help file when the alias names one of its own (else empty: the
    // view's help file). false when the module does not know the id.
    bool FindTopic(DWORD helpId, CString& file, CString& page) const;
    int GetTopicCount() const { return static_cast<int>(m_topics.size()); }

private:
    CString m_strPath;
    std::map<DWORD, std::pair<CString, CString>> m_topics;
};
