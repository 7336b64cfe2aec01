// The installation run: the checks before it, the installers' command lines, and the worker thread that runs
// the products' installers one after the other while the finish page (or a silent run) watches its state.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "afx/CString.h"
#include "setup/SetupData.h"
#include "setup/TargetFolder.h"

// State shared between the worker and the page that watches it. Every value is atomic: the page polls it on a
// timer while the worker writes it.
struct SetupRunState
{
    std::atomic<bool> stopRequest{false};
    std::atomic<bool> aborted{false};
    std::atomic<bool> finished{false};
    std::atomic<int> currentIndex{-1};
    std::atomic<int> progress{0};
};

class SetupRun
{
public:
    static SetupRun& Get();
    SetupRunState state;

    // The checks and registry records before the run (steps 1 to 8): 1204 to go on, 1200 back to the first page.
    int PrepareRun();
    // Every ordered product's installer parameters. false (with the offending text) when a folder or a parameter
    // holds a double quote or a line break: such a text could change what the installer is told.
    bool BuildCommandLines(CString& refused);
    // Starts the worker; a worker still running from before is waited for first.
    void StartInstallThread();
    // Waits until the worker has ended (the page asks with a stop request first when it cancels).
    void Join();
    bool IsRunning() const;
    // The silent path: waits for the worker and starts the first product's browser; returns the page result.
    int WaitSilently();
    // The whole step without pages: PrepareRun, the command lines, the worker, and the silent wait. The page
    // of the run (the finish page) is shown by the caller when showFinishPage is given.
    int PrepareAndRun(int (*showFinishPage)());

    // Builds the argument list of an installer: its parameter text as one argument (no shell in between).
    static std::vector<std::string> InstallerArguments(const tProductInfo& product);
    // Whether a text may go into an installer's parameters.
    static bool IsSafeParameterText(const CString& text);
    // The feature list file made for a product by BuildCommandLines: a private temporary in $TMPDIR, removed
    // when the run ends; empty when none was made.
    CString FeatureListPath(const tProductInfo& product) const;
    // Why the product's target folder is refused (empty when it is not): see setup/TargetFolder.h.
    static CString TargetFolderRefusal(const tProductInfo& product);
    static std::vector<std::string> FoldersWrittenBelowTarget(const tProductInfo& product);
    // Whether the folder (or the nearest existing folder above it) can be written: a file "_write_test.tmp" is
    // made there and removed.
    static bool CanWriteFolder(const CString& folder);
    // A restart that Debian marks as pending (/run/reboot-required, or $TENVARO_REBOOT_REQUIRED_FILE).
    static bool IsRestartPending();

    // The desktop session ends while the finish page is up: the worker is asked to stop, and when an installation
    // has begun the setup (program, medium) is arranged to start again at the next log-on. The session may end.
    void SessionEnding(const CString& program);
    // The arrangement: an entry of the user's desktop autostart ($XDG_CONFIG_HOME/autostart) that starts the
    // program on the medium. 0, or the cause as an error number.
    static int WriteRestartEntry(const CString& program, const CString& mediumRoot);
    // The start it arranged removes it, as the next log-on runs it once.
    static void RemoveRestartEntry();
    static CString RestartEntryPath();

    void StartFeatureBrowser(tProductInfo& product);
    bool RunDirectXSetup(tProductInfo& product);
    bool UpdateEngineInPlace(tProductInfo& product);

    ~SetupRun();

    // The busy window around waits without a page of their own (set by the program with pages; called from the
    // worker thread).
    std::function<void(const CString&)> showBusy;
    std::function<void()> hideBusy;

private:
    void InstallThread();
    // Starts the installer and waits for it (or for the stop request). false when it could not be started.
    bool RunInstaller(tProductInfo& product);
    void RemoveFeatureLists();
    // What a product's installation that did not come to its end left in its target, where that held nothing.
    void RemoveWhatTheRunLeft(const tProductInfo& product);
    std::thread m_thread;
    // What stood at each product's target folder (by the product's name) before the run wrote anything.
    std::map<std::string, TargetFolderBefore> m_targetsBefore;
    // The feature list of each product (by name): its descriptor, kept open (so marked as in use) until the run
    // ends, and its path.
    std::map<std::string, std::pair<int, std::string>> m_featureLists;
};

// The regions offered for the ordered products, and the default region.
std::vector<tRegionInfo> OfferedRegions(const SetupData& data);
// nation: the user's country as an ISO 3166 three-letter code (empty: take it from the locale).
CString DefaultRegion(const SetupData& data, const std::vector<tRegionInfo>& offered, CString nation);
// The user's country from the locale settings (LC_ALL, LC_MESSAGES, LANG: "de_AT.UTF-8" gives "AUT").
CString UserNationIso3();
// The licence text file for the interface language; empty when there is none.
CString LicenseFilePath(const SetupData& data);
// A code page 1252 text file (at most 1 MB).
CString ReadCp1252TextFile(const CString& path);
