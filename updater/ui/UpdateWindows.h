// The smaller windows of the update manager: its connection settings and their dialog, the installation window
// that lists each step with its result, and the description pane of the selected update.
#pragma once

#include <QDialog>
#include <QTextBrowser>

#include "afx/CString.h"
#include "updater/PackageInstaller.h"
#include "updater/PivrelStart.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class CExtProgressCtrl;

// The connection settings of the update manager (HKEY_CURRENT_USER "Software\Zanvik GmbH\Connectivity\" and its
// subkey "Pivrel"). The proxy password is kept in the desktop's secret store, never in the settings.
struct PivrelSettings
{
    int online = 1;
    int useProxy = 0;
    int useIESettings = 1; // take the proxy from the system's proxy variables
    int useWindowsLogon = 1;
    CString proxyAddress, proxyPort, proxyUser, proxyPassword;
    CString downloadFolder; // ends with "/"

    // Reads the settings; a missing value gets its default and is written back. With useIESettings the proxy is
    // taken from the system's proxy variables and written back as well.
    void Load();
    // Writes every value (the password to the secret store).
    void Save() const;
};


// The proxy of the system's proxy variables (https_proxy, then http_proxy, either case), "host:port" split at the
// last ':' (a scheme in front is dropped), every ',' turned into '.'. useProxy is 1 when one is set.
void systemProxy(int& useProxy, CString& address, CString& port);
// Splits a proxy text: ',' becomes '.', the part after the last ':' (not the first character) is the port.
void splitProxy(const CString& text, CString& address, CString& port);

// Checks a download folder as the settings dialog does; an empty answer when it can be used, else the message and
// its title. writable tells whether the write test passed (a folder that cannot be written is used offline).
struct FolderCheck
{
    CString message, title;
    bool refused = false;
    bool writable = true;
};
FolderCheck checkDownloadFolder(const CString& folder, bool forSettingsDialog);

class CDlgSettings : public QDialog
{
public:
    CDlgSettings(const PivrelSettings& settings, QWidget* parent = nullptr);
    const PivrelSettings& Settings() const { return m_settings; }

    void accept() override;

private:
    void EnableControls();
    void Browse();

    PivrelSettings m_settings;
    QCheckBox* m_pOnline = nullptr;
    QCheckBox* m_pUseProxy = nullptr;
    QCheckBox* m_pUseSystem = nullptr;
    QCheckBox* m_pUseLogon = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLineEdit* m_pPort = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLineEdit* m_pFolder = nullptr;
    QComboBox* m_pLanguage = nullptr;
};

// The installation window: a row per step ("Vorgang", "Ergebnis"), a progress bar with its percentage, and
// "Abbrechen" which lets the running update finish and starts no further one. It is the report of the installer.
class CDlgUpdateVerlauf : public QDialog, public InstallReport
{
public:
    explicit CDlgUpdateVerlauf(QWidget* parent = nullptr);
    ~CDlgUpdateVerlauf() override;

    int addRow(const CString& text) override;
    void setResult(int row, const CString& result) override;
    void message(const CString& text, bool stop) override;
    void messageTitled(const CString& text, const CString& title, bool stop) override;
    bool askYesNo(const CString& text) override;
    bool askRetry(const CString& text) override;
    bool cancelled() const override { return m_cancelled; }
    void progressRange(uint64_t total) override;
    void progressStep(uint64_t bytes);

    // The end of the installation: the button becomes "Schließen".
    void SetFinished();
    bool IsFinished() const { return m_finished; }
    QTreeWidget* Steps() const { return m_pSteps; }
    CExtProgressCtrl* Progress() const { return m_pProgress; }
    QPushButton* Button() const { return m_pButton; }

protected:
    void reject() override;

private:
    void OnButton();
    QTreeWidget* m_pSteps = nullptr;
    CExtProgressCtrl* m_pProgress = nullptr;
    QPushButton* m_pButton = nullptr;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_waitCursor = false;
    double m_scale = 1;
};

// The description pane: a page of the update's text, a page built from its revision file, or the welcome page.
// It shows what it is given and loads nothing else: no remote pictures, style sheets or scripts.
class CHTMLInfoView : public QTextBrowser
{
public:
    explicit CHTMLInfoView(QWidget* parent = nullptr);
    // The welcome page: the picture "Welcome.jpg" of the data folder, when there is one.
    void ShowWelcome(const CString& dataFolder);
    void ShowPage(const CString& html);
    CString Page() const { return m_page; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    CString m_page;
};

// The page of a revision file (a tree file with ':' as separator): a block per "REVISION" child, the last first,
// with its head "Versionsstand: <Name>" and the lines of every "Comment" leaf. Empty when it cannot be read.
CString revisionPage(const CString& revisionFile);
