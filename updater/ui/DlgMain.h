// The update manager's window: the offered updates in the update list with the description of the selected one
// beside it, the status with its progress bar, and one action button that downloads the chosen packages on a
// worker thread and installs them.
//
// States: start -> check (once, 100 ms after the window shows) -> idle; idle -> downloading (worker) ->
// installing (installation window) -> idle. A hotfix runs from idle.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QDialog>

#include "afx/CString.h"
#include "updater/DownloadJob.h"
#include "updater/UpdateModel.h"
#include "updater/PivrelStart.h"
#include "updater/UpdateSession.h"
#include "updater/ui/UpdateWindows.h"

class QLabel;
class QMenuBar;
class QPushButton;
class CExtProgressCtrl;
class CXListCtrl;

struct MainOptions
{
    CString manufacturer;
    CUpdateCatalog::Filters filters;
    CString updateBase; // ".../onlineupdate/"
    CString caFile;
    CString publicKey;
    CString ownVersion = u"13.06";
    CString programFolder;
    CString dataFolder;       // the welcome picture
    CString orderFile;        // a hotfix file given on the command line
    bool silent = false;
    bool canWriteMachine = true;
    bool adminMode = false;     // download only: the packages go into the download folder, nothing is installed
    bool verifyUpdates = false; // every offered package is looked up on the server
};

class CDlgMain : public QDialog
{
public:
    explicit CDlgMain(MainOptions options, QWidget* parent = nullptr);
    ~CDlgMain() override;

    // Reads the settings, sets the title and, unless a hotfix was given, runs the check 100 ms after the window
    // shows. false when the window should not open (silent work done, or the command line was incomplete).
    bool Start();

    // The check after the start: folders, the update manager's own update, the server list and the index; false
    // when the window has to close.
    bool checkForUpdates();
    void fillUpdateList();
    // The action button: cancel a running download, or download and install the chosen updates.
    void OnAction();
    // Installs a hotfix file (after the question).
    void installHotfix(const CString& file);
    // A command line handed over by a later start: its order file is installed; the window comes to the front.
    void handleCommandLine(const PivrelCommandLine& cmd);
    // The check installed a newer update manager: the program has to start again.
    bool SelfUpdated() const { return m_selfUpdated; }

    CXListCtrl* List() const { return m_pList; }
    CHTMLInfoView* Description() const { return m_pDescription; }
    QPushButton* ActionButton() const { return m_pAction; }
    CExtProgressCtrl* Progress() const { return m_pProgress; }
    QLabel* Status() const { return m_pStatus; }
    CDlgUpdateVerlauf* Installation() const { return m_pVerlauf.get(); }
    bool IsOnline() const { return m_online; }
    bool IsDownloading() const { return m_running.load(); }
    const PivrelSettings& Settings() const { return m_settings; }
    CUpdateSession* Session() const { return m_pSession.get(); }
    // The window ends itself after the check failed.
    int Result() const { return m_result; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Report;
    void BuildWindow();
    void SetTitle();
    void SetStatus(const CString& text);
    void UpdateButton();
    void ShowDescription(int item);
    void OnSettings();
    void OnHotfixMenu();
    void OnAbout();
    bool StartDownload(const std::vector<int>& selected);
    void OnDownloadDone();
    void runInstallation(bool hotfix, const CString& hotfixFile);
    void WaitForWorker();
    SessionOptions MakeSessionOptions() const;

    MainOptions m_options;
    PivrelSettings m_settings;
    std::unique_ptr<Report> m_pReport;
    std::unique_ptr<CUpdateSession> m_pSession;
    bool m_online = true;
    bool m_closing = false;
    int m_result = 0;
    bool m_selfUpdated = false;

    CXListCtrl* m_pList = nullptr;
    CHTMLInfoView* m_pDescription = nullptr;
    QLabel* m_pStatus = nullptr;
    CExtProgressCtrl* m_pProgress = nullptr;
    QPushButton* m_pAction = nullptr;
    QMenuBar* m_pMenu = nullptr;
    std::unique_ptr<CDlgUpdateVerlauf> m_pVerlauf;

    // The download job and its worker; the job is set up completely before the worker starts.
    std::unique_ptr<CDownloadJob> m_pJob;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::vector<int> m_selected;
};
