// The installer of update packages: checks versions and the package against its signed index entry, unpacks
// it, copies a file-copy update into the installed folders as one change (every file written beside its target,
// then all renamed into place; a failure puts the old files back), or runs a package's set-up program, and
// records the new version.
#pragma once

#include <cstdint>
#include <vector>

#include "afx/CString.h"
#include "updater/UpdateModel.h"

class CUnzipper;
class CCheckedPackage;

// What the installation shows: the rows of the installation window, messages and questions.
class InstallReport
{
public:
    virtual ~InstallReport() = default;
    virtual int addRow(const CString& text) = 0;
    virtual void setResult(int row, const CString& result) = 0;
    // stop: the stop icon, else the exclamation icon.
    virtual void message(const CString& text, bool stop) = 0;
    // A message with a title of its own (a window shows it as the box's title).
    virtual void messageTitled(const CString& text, const CString& title, bool stop)
    {
        (void)title;
        message(text, stop);
    }
    // Yes/No with No preselected; true for Yes.
    virtual bool askYesNo(const CString& text) = 0;
    // Retry/Cancel; true for Retry.
    virtual bool askRetry(const CString& text) = 0;
    // OK/Cancel with the stop icon; true for OK. Without a window: the message, and OK.
    virtual bool askOkCancel(const CString& text)
    {
        message(text, true);
        return true;
    }
    virtual bool cancelled() const { return false; }
    virtual void progressRange(uint64_t total) { (void)total; }
    // What the run does now (the main window's status line); nothing where nobody shows it.
    virtual void status(const CString& text) { (void)text; }
};

enum class PackageKind { Unreadable, Zip, Cab, Single };

// A package whose first two bytes are "LI" gets its zip signature "PK" back, in place; false when the file cannot
// be read or written.
bool repairZipSignature(const CString& path);
PackageKind packageKind(const CString& path);

// Runs a program without a shell: an executable file directly, anything else as a script of /bin/sh; the
// parameters are split at blanks outside quotes into separate arguments. Waits for its end. false, with the
// reason in error, when it cannot be started or does not end with status 0.
bool runProgram(const CString& file, const CString& parameters, const CString& workFolder, CString& error);

// The folders a file-copy update writes into.
struct InstallFolders
{
    CString targetDir;                       // the product's installation folder ("ProgDir")
    CString dllDir;                          // the maker's library folder of the product's manufacturer ("DLLDir")
    CString sysDllDir;                       // the maker's system library folder ("SysDLLDir")
    std::vector<CString> manufacturerData;   // the manufacturer data folders ("CommonLibDir"), in search order
    CString manufacturerBase;                // where a new manufacturer's folder goes; empty: beside the first
};
// The folders of an installed product: its installation's program libraries, and every manufacturer's folder
// below the catalogue folder (new ones made in the catalogue folder).
InstallFolders installFoldersOf(const CInstalledProduct* product);

struct InstallOptions
{
    bool silent = false;
    CString ownVersion = u"13.06";
};

class CPackageInstaller
{
public:
    CPackageInstaller(InstallReport& report, InstallOptions options) : m_report(report), m_options(options) {}

    // Installs the update whose package lies in its update folder, then its chained update.
    bool installUpdate(CUpdate& update, bool force, const CInstalledProduct* product);
    // The file-copy update of a zip holding "instinfo.prd" into the folders.
    bool copyFromPackage(const CString& package, const CInstalledProduct* product, const InstallFolders& folders,
                         const CString& newVersion, const CUpdate& update);
    // Installs a package given from outside the index (a hotfix file named as the update folders name their
    // packages); it must carry its own signature made with the key.
    bool installHotfix(const CString& file, const CString& downloadFolder, const CString& publicKey);
    // Installs a newer update manager: the package's folder "Program Files" over the program folder (a file only
    // when the package's is newer); a failure puts the old files back. Records its version.
    bool selfInstall(CUpdate& update, const CString& programFolder);
    // The installed version of the update's product (the installation record, else its catalogue); 0 when none.
    double installedVersion(CUpdate& update, CString& text) const;

    // Set by tests: the folders to use instead of the installed product's.
    void setFolders(const InstallFolders& folders)
    {
        m_folders = folders;
        m_haveFolders = true;
    }

private:
    // prechecked: the package already opened and checked (a hotfix), else it is opened and checked here.
    bool installOne(CUpdate& update, bool force, const CInstalledProduct* product, const CString& rowText,
                    CCheckedPackage* prechecked = nullptr);

    InstallReport& m_report;
    InstallOptions m_options;
    InstallFolders m_folders;
    bool m_haveFolders = false;
};
