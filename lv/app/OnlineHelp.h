// The program's online help: one help file per edition and language in the "Help" folder beside the program,
// opened with the desktop's opener.
#pragma once

#include <vector>

#include "afx/CString.h"

class COnlineHelp
{
public:
    static COnlineHelp* GetInstance();
    // Builds the help file path from the program folder; each alias file of the help folder is found with its own
    // path, the folder itself stays as it is.
    void Init(const CString& programFolder);
    CString GetHelpFile() const { return m_strHelpFile; }
    CString GetHelpFolder() const { return m_strHelpFolder; }
    const std::vector<CString>& GetAliasFiles() const { return m_aliasFiles; }
    // Opens the help file, or says that none is installed; returns whether it was opened.
    bool Open();

private:
    COnlineHelp() = default;
    CString m_strHelpFolder;
    CString m_strHelpFile;
    std::vector<CString> m_aliasFiles;
};
