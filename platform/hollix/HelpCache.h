// The user's cache of unpacked help files ("HelpCache" in the user's folder): one folder per packed help file and
// beside it a stamp of the file it was unpacked from.
//
// The cache folder and every entry in it are opened without following a link, so that a link at "HelpCache" or at
// an entry never takes an unpacking (or the removal of an older one) anywhere else. A file is unpacked into a new
// folder of its own in the cache and put in the entry's place only when it is whole: a refused file leaves nothing.
#pragma once

#include <functional>
#include <string>

#include "afx/CString.h"

class CHelpCache
{
public:
    CHelpCache() = default;
    ~CHelpCache();
    CHelpCache(const CHelpCache&) = delete;
    CHelpCache& operator=(const CHelpCache&) = delete;

    // Opens the cache folder, made for this user when it is missing; false (GetLastError) when it is a link, no
    // folder or another user's.
    bool Open();
    // The folder of the cache that holds helpFile unpacked when it holds it as stamp says the file is now, else "".
    CString Fresh(const CString& helpFile, const std::string& stamp);
    // Unpacks helpFile with unpack (handed a new, empty folder; false with its reason in error) and puts the result
    // in the entry's place with its stamp; the folder, or "" (GetLastError) when unpack failed or the result could
    // not be put in place. Nothing of a failed unpacking stays, nor the entry of an older state of the file.
    CString Fill(const CString& helpFile, const std::string& stamp,
                 const std::function<bool(const CString& folder, CString& error)>& unpack);
    CString GetLastError() const { return m_strError; }
    // The cache folder's path.
    CString GetPath() const { return m_strPath; }

    // The name of helpFile's entry ("Hilfe.chm" gives "Hilfe_chm").
    static CString EntryName(const CString& helpFile);

private:
    // Where files below the open folder are written: the folder the descriptor holds, whatever its path now leads to.
    std::string WritePath() const;
    void RemoveEntry(const std::string& name);

    int m_fd = -1;
    CString m_strPath;
    CString m_strError;
};
