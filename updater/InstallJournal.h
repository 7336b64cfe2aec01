// The journal of an installation under way: before the first file of an update is renamed into the installed
// tree, the journal names every file (its staged copy, its place, where the replaced file is kept) and the
// record the update changes, and it is synced to disk. An installation that did not come to its end (killed,
// power cut) is rolled back at the next start of the update manager or the program, so the tree is always
// wholly old or wholly new and its record says which; one that ended but could not tidy up is tidied up.
//
// The journals lie in the folder "PivrelJournal" of the machine settings (they belong to the installation and
// only its owner writes there). The update manager and the product installer of the setup write them; the
// staging folders they name are the update manager's ".pivrel-*" and the setup's ".ambrel-*".
// A journal is a text file, one entry a line, fields separated by tabs and '%',
// tab and line breaks in them written as %25, %09, %0A, %0D:
//   PIVREL-JOURNAL 1
//   D <staging folder>                                  a folder made for the update (removed at the end)
//   F <staged> <target> <backup> <0|1 had a target>     a file of the update
//   R <key> <value name> <new value> <0|1 had one> <old value>   a value of the machine settings
//   K <key>                                             a key of the machine settings the installation makes
//   END                                                 every file and record above; renames begin after this
//   COMMITTED                                           all renamed and recorded; only tidying up is left
// While an installation runs its journal is locked (flock), and nobody else touches it.
#pragma once

#include <string>
#include <vector>

#include "afx/CString.h"

struct JournalFile
{
    std::string staged, target, backup;
    bool hadTarget = false;
};

struct JournalRecord
{
    CString key, name, value;
    bool hadOld = false;
    CString oldValue;
};

class CInstallJournal
{
public:
    CInstallJournal() = default;
    ~CInstallJournal();
    CInstallJournal(const CInstallJournal&) = delete;
    CInstallJournal& operator=(const CInstallJournal&) = delete;

    // Makes a new journal (its folder when missing); false with the reason when it cannot be written.
    bool open(CString& error);
    bool isOpen() const { return m_fd >= 0; }
    // Each entry is on disk when these return true.
    bool addFolder(const std::string& folder);
    bool prepare(const std::vector<JournalFile>& files, const std::vector<JournalRecord>& records,
                 const std::vector<CString>& newKeys = {});
    bool commit();
    // Removes the journal (the installation has ended one way or the other); after an installation that did not
    // come to its end also its folder, where this journal made it and no other is in it.
    void discard();
    // Why the journal could not be written (err: the system's error), naming it.
    CString writeErrorText(int err) const;

private:
    bool append(const std::string& lines);
    int m_fd = -1;
    std::string m_path;
    std::string m_madeFolder; // the journals' folder where this journal made it
    bool m_committed = false;
};

// Puts the files of an installation back as they were, last file first: a kept file goes back to its place, a
// file the update added goes. Runs again without harm.
void RollBackJournalFiles(const std::vector<JournalFile>& files);
// The records as they were before the update; the keys it made go again (last first).
void RestoreJournalRecords(const std::vector<JournalRecord>& records, const std::vector<CString>& newKeys = {});

// Finishes every installation whose journal is left (none that is still running): rolls back those that did
// not reach COMMITTED, removes their staging folders and the journals. The names of the updates rolled back or
// tidied go into done (one line each) when given. Failures are passed over (the journal then stays for the
// next start).
int RecoverUnfinishedInstallations(std::vector<CString>* done = nullptr);
// The folder of the journals.
CString InstallJournalFolder();
