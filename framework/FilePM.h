// CFilePM: a persistence manager bound to one file. An opened file is worked on in place; a new document
// lives in a temporary file in a private folder of its own until it is first saved, and then moves to the
// chosen name. Saving under another name copies the file and goes on with the copy. Files are never deleted
// before their replacement is in place: copies are written beside the target and renamed into place.
#pragma once

#include "framework/PersistanceManager.h"

class CFilePM : public CPersistanceManager
{
    DECLARE_DYNCREATE(CFilePM)
public:
    CFilePM();
    ~CFilePM() override;

    int NewWorkspace(LPCTSTR path) override;
    int OpenWorkspace(LPCTSTR path) override;
    int CloseWorkspace() override;
    int SaveWorkspace(LPCTSTR path) override;

    // The folder is kept with a path separator at its end ("/" is appended every time).
    void SetWorkDir(const CString& dir);
    CString GetWorkDir() const { return m_strWorkDir; }
    CString GetFileName() const { return m_strFileName; }
    int IsTemporary() const { return m_nTemporary; }
    // The file a private copy was made of because it was opened only for reading (see UsePrivateCopy); empty when
    // the document works on no such copy.
    const CString& GetCopyOf() const { return m_strCopyOf; }
    // Work folder and file name.
    CString GetFullPath() const { return m_strWorkDir + m_strFileName; }
    // Removes the private folders that killed runs left behind (their process is gone). Runs once per
    // process before its first private folder is made; start-up may call it earlier.
    static void RemoveStaleTemporaries();

protected:
    // Writes the current state of the file to target (beside it, then renamed into place); false when that
    // failed (the target is then as it was, m_nCopyError the system's error number where known). A subclass
    // whose file is open copies what is committed.
    virtual bool CopyFileTo(const CString& target);
    // Takes folder and name from a path.
    void SetPath(const CString& path);
    // Goes on with a copy of the file in a private folder, as a new document does (a file in a place this
    // user cannot write is worked on that way; saving then asks for another place). False when the copy
    // failed; the manager then stays on the file. why says why the file is only read (a holder, a side file that
    // is not ours), for the refusal of a save onto it: the copy is never saved over the file it was made of.
    bool UsePrivateCopy(const CString& why = CString());
    // Why a file cannot be written at path (folder missing, file or folder write-protected, disk full, ...),
    // for a message naming it; err is the system's error number of the failed write where known.
    static CString WriteFailureText(const CString& path, int err = 0);

    CString m_strWorkDir;
    CString m_strFileName;
    int m_nTemporary = 0;
    // The private folder that holds a new document's temporary file.
    CString m_strTempFolder;
    // The system's error number of the last failed CopyFileTo (0 when unknown).
    int m_nCopyError = 0;
    // Why the last CopyFileTo failed where the layer that copies said so in its own words (a file another program
    // holds, named with its holder); empty otherwise.
    CString m_strCopyRefusal;
    // The file of a private copy and why it was only read (see UsePrivateCopy).
    CString m_strCopyOf;
    CString m_strCopyOfWhy;

private:
    bool DeleteTemporary();
    // Refuses (with a box that says why) a save of a private copy onto the file it was made of: that file was
    // opened only for reading, and what others saved into it meanwhile would go. True when refused.
    bool RefuseSaveOverCopied(const CString& path);
    // Copies the file to path and goes on with the copy; false (reported with the given line) when the copy
    // failed or could not be opened, and the manager then stays on the file it had.
    bool SwitchToCopy(const CString& path, long reportLine);
};
