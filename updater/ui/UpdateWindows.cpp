/*
 * Holds the update manager's settings and the windows built around them. PivrelSettings loads from
 * and saves to user registry keys, keeps the proxy password in the secret store and, when system
 * settings are chosen, takes the proxy from environment variables. checkDownloadFolder tests a
 * folder in a fixed order. The settings dialog edits its own copy of the settings and saves it on
 * OK once the folder check passes. The installation window lists steps with their results, shows
 * byte progress, and changes its button from cancelling to closing once SetFinished is called. The
 * description pane shows HTML with local pictures only, and revisionPage builds that HTML from a
 * revision file.
 */
#include "updater/ui/UpdateWindows.h"

#include "updater/PivrelLog.h"
#include "updater/UpdateCheck.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "hollix/LocalizedNames.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "hollix/TreeNode.h"
#include "updater/ui/ExtProgressCtrl.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

// Reads a string value of the current user. When the value is missing, it writes the fallback
// there, so the next read finds it, and returns the fallback.
CString ReadOrDefault(const CString& key, const CString& name, const CString& fallback)
{
    CString value;
    if (CRegistry::ReadString(HKEY_CURRENT_USER, key, name, value))
        return value;
    CRegistry::WriteString(HKEY_CURRENT_USER, key, name, fallback);
    return fallback;
}

// Accepts a flag stored as a DWORD or as a decimal string, read with atoi, so "abc" gives 0. Only
// when neither form is found is the fallback written back as a DWORD, and only if writeBack is
// true.
int ReadFlag(const CString& key, const CString& name, int fallback, bool writeBack = true)
{
    DWORD value = 0;
    if (CRegistry::ReadDword(HKEY_CURRENT_USER, key, name, value))
        return static_cast<int>(value);
    CString text;
    if (CRegistry::ReadString(HKEY_CURRENT_USER, key, name, text) && !text.IsEmpty())
        return std::atoi(text.ToUtf8().c_str());
    if (writeBack)
        CRegistry::WriteDword(HKEY_CURRENT_USER, key, name, static_cast<DWORD>(fallback));
    return fallback;
}

// Appends a forward slash unless the folder already ends in either kind of slash; an empty folder
// stays empty.
CString WithSlash(CString folder)
{
    if (!folder.IsEmpty() && folder.Right(1) != u"/" && folder.Right(1) != u"\\")
        folder += u"/";
    return folder;
}

} // namespace

// Commas become dots first, then the last colon splits the address from the port: "proxy,lan:8080"
// gives "proxy.lan" and "8080". With no colon, or one at position 0, the whole text becomes the
// address and the port is empty.
void splitProxy(const CString& text, CString& address, CString& port)
{
    CString t = text;
    t.Replace(u",", u".");
    const int colon = t.ReverseFind(u':');
    if (colon > 0) {
        address = t.Left(colon);
        port = t.Mid(colon + 1);
    } else {
        address = t;
        port = CString();
    }
}

void systemProxy(int& useProxy, CString& address, CString& port)
{
    const char* value = nullptr;
    // The first of the four variables that is set and non-empty wins. When none qualifies, value
    // is null or points to an empty string, and either way the text ends up empty.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
        if ((value = std::getenv(name)) != nullptr && *value != '\0')
            break;
    CString text = value ? CString::FromUtf8(value) : CString();
    const int scheme = text.Find(u"://");
    if (scheme >= 0)
        text = text.Mid(scheme + 3);
    if (text.Right(1) == u"/")
        text = text.Left(text.GetLength() - 1);
    // Credentials in the variable stay with libcurl, which reads the variable itself.
    const int at = text.ReverseFind(u'@');
    if (at >= 0)
        text = text.Mid(at + 1);
    // An empty text or the text "0" means no proxy.
    useProxy = text.IsEmpty() || text == u"0" ? 0 : 1;
    address = CString();
    port = CString();
    if (!text.IsEmpty())
        splitProxy(text, address, port);
}

void PivrelSettings::Load()
{
    // Missing flags are written back with their defaults: online 1, no proxy, system settings on.
    // The logon flag is the exception: it keeps the member's current value and is not written.
    online = ReadFlag(PivrelSettingsKey, u"OnlineMode", 1);
    useProxy = ReadFlag(ConnectivityKey, u"UseProxy", 0);
    useIESettings = ReadFlag(ConnectivityKey, u"UseIESettings", 1);
    useWindowsLogon = ReadFlag(ConnectivityKey, u"UseWindowsLogon", useWindowsLogon, false);
    proxyAddress = ReadOrDefault(ConnectivityKey, u"ProxyAdresse", CString());
    proxyPort = ReadOrDefault(ConnectivityKey, u"ProxyPort", CString());
    proxyUser = ReadOrDefault(ConnectivityKey, u"ProxyUser", CString());
    // The password lives in the secret store only (a value left in the settings moves there first).
    proxyPassword = readProxyPassword();
    // The download folder defaults to the user data folder for "Pivrel" and always ends in a
    // slash.
    downloadFolder = WithSlash(ReadOrDefault(PivrelSettingsKey, u"DownloadPath", GetUserDataFolder(u"Pivrel")));
    // With system settings on, the environment replaces the stored proxy switch, address and port,
    // and these are written back so the registry matches what is used. The user name is written
    // back unchanged.
    if (useIESettings) {
        systemProxy(useProxy, proxyAddress, proxyPort);
        CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", proxyAddress);
        CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort", proxyPort);
        CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", proxyUser);
        CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", static_cast<DWORD>(useProxy));
    }
}

void PivrelSettings::Save() const
{
    // Writes every field; the password goes to the secret store and not to the registry.
    CRegistry::WriteDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", static_cast<DWORD>(online));
    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", downloadFolder);
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", static_cast<DWORD>(useProxy));
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", static_cast<DWORD>(useIESettings));
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseWindowsLogon", static_cast<DWORD>(useWindowsLogon));
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", proxyAddress);
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort", proxyPort);
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", proxyUser);
    writeProxyPassword(proxyPassword);
}

FolderCheck checkDownloadFolder(const CString& folder, bool forSettingsDialog)
{
    // Runs its checks in this order and returns at the first failure: network path, existence,
    // read and traverse rights, the risk check, then a write probe. Only a failed write probe
    // leaves refused false and sets writable false instead. The settings dialog passes true to get
    // CR-LF line breaks in the messages.
    FolderCheck check;
    const CString lineBreak = forSettingsDialog ? u"\r\n" : u"\n";
    // Network paths in either slash form are refused before the path is mapped or touched.
    if (folder.Left(2) == u"\\\\" || folder.Left(2) == u"//") {
        check.refused = true;
        check.message = u"UNC-Pfade werden aus Sicherheitsgründen nicht unterstützt.";
        check.title = u"Ungültiges Verzeichnis";
        return check;
    }
    const std::string path = MapWindowsPath(folder).ToUtf8();
    std::error_code ec;
    // An empty folder is refused here, as is one whose status cannot be read: is_directory then
    // sets ec and answers false.
    if (folder.IsEmpty() || !fs::is_directory(path, ec)) {
        check.refused = true;
        check.message = u"Das Download-Verzeichnis existiert nicht!" + lineBreak +
                        u"Bitte wählen Sie ein gültiges Verzeichnis.";
        check.title = u"I/O Error";
        return check;
    }
    // R_OK is needed to list the folder and X_OK to reach the files inside it.
    if (::access(path.c_str(), R_OK | X_OK) != 0) {
        check.refused = true;
        check.message = u"Keine Leseberechtigung im Download-Verzeichnis!" + lineBreak +
                        u"Bitte wählen Sie ein gültiges Verzeichnis oder konfigurieren Sie die "
                        u"Sicherheitseinstellungen entsprechend.";
        check.title = u"I/O Error";
        return check;
    }
    const CString risk = UpdateCheck::downloadFolderRisk(folder);
    if (!risk.IsEmpty()) {
        check.refused = true;
        check.message = risk;
        check.title = u"Security Error";
        return check;
    }
    const fs::path probe = fs::path(path) / "_test_.000";
    // "wx" makes fopen fail when the file already exists, so a leftover _test_.000 also marks the
    // folder as not writable.
    FILE* f = std::fopen(probe.c_str(), "wx");
    if (f == nullptr) {
        check.writable = false;
        check.message = u"Keine Schreibberechtigung im Download-Verzeichnis!" + lineBreak +
                        u"Nur 'Offline Verfügbare' Updates sind ausführbar.";
        check.title = u"Security Error";
        return check;
    }
    std::fclose(f);
    // A failed removal is ignored through ec.
    fs::remove(probe, ec);
    return check;
}

// ---- settings dialog -----------------------------------------------------------------------------------------

CDlgSettings::CDlgSettings(const PivrelSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    // The dialog works on m_settings, its own copy of the given settings; the text fields start
    // from that copy's proxy fields and folder.
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* layout = new QVBoxLayout(this);
    m_pOnline = new QCheckBox(QStringLiteral("&Online-Modus aktivieren"), this);
    layout->addWidget(m_pOnline);
    auto* proxy = new QGroupBox(QStringLiteral("Verbindung"), this);
    auto* proxyLayout = new QFormLayout(proxy);
    m_pUseProxy = new QCheckBox(QStringLiteral("&Proxyserver verwenden"), proxy);
    m_pUseSystem = new QCheckBox(QStringLiteral("&Systemeinstellungen (Proxy-Variablen) benutzen"), proxy);
    m_pUseLogon = new QCheckBox(QStringLiteral("Anmeldeinformationen des &Systems benutzen"), proxy);
    m_pAddress = new QLineEdit(ToQString(settings.proxyAddress), proxy);
    m_pPort = new QLineEdit(ToQString(settings.proxyPort), proxy);
    m_pUser = new QLineEdit(ToQString(settings.proxyUser), proxy);
    m_pPassword = new QLineEdit(ToQString(settings.proxyPassword), proxy);
    // The stored password is put into the field and shown masked.
    m_pPassword->setEchoMode(QLineEdit::Password);
    proxyLayout->addRow(m_pUseProxy);
    proxyLayout->addRow(m_pUseSystem);
    proxyLayout->addRow(m_pUseLogon);
    proxyLayout->addRow(QStringLiteral("&Adresse:"), m_pAddress);
    proxyLayout->addRow(QStringLiteral("P&ort:"), m_pPort);
    proxyLayout->addRow(QStringLiteral("&Benutzername:"), m_pUser);
    proxyLayout->addRow(QStringLiteral("Pass&word:"), m_pPassword);
    layout->addWidget(proxy);
    auto* folderLabel = new QLabel(QStringLiteral("&Updates in diesem Verzeichnis speichern:"), this);
    layout->addWidget(folderLabel);
    auto* folderRow = new QHBoxLayout;
    m_pFolder = new QLineEdit(ToQString(settings.downloadFolder), this);
    folderLabel->setBuddy(m_pFolder);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    folderRow->addWidget(m_pFolder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    // The languages the update manager can be shown in; the current one is selected.
    auto* languageRow = new QHBoxLayout;
    auto* languageLabel = new QLabel(QStringLiteral("Sp&rache:"), this);
    m_pLanguage = new QComboBox(this);
    languageLabel->setBuddy(m_pLanguage);
    std::vector<CString> codes;
    CTranslationManager* tm = CTranslationManager::GetInstance();
    tm->EnumLanguages(codes);
    const CString current = tm->GetActualLanguage();
    // Each language is listed under its localized name, with its code kept as item data; accept
    // reads back the code, not the shown name. A case-insensitive match selects the current
    // language; with no match the first entry stays selected.
    for (const CString& code : codes) {
        m_pLanguage->addItem(ToQString(LocalizedNames::GetLanguageName(code, 1)), ToQString(code));
        if (code.CompareNoCase(current) == 0)
            m_pLanguage->setCurrentIndex(m_pLanguage->count() - 1);
    }
    languageRow->addWidget(languageLabel);
    languageRow->addWidget(m_pLanguage, 1);
    layout->addLayout(languageRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(browse, &QPushButton::clicked, this, [this] { Browse(); });

    // The online box shows what the registry says (a run that went offline keeps the setting).
    DWORD online = 1;
    CRegistry::ReadDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", online);
    m_pOnline->setChecked(online != 0);
    m_pUseProxy->setChecked(settings.useProxy != 0);
    m_pUseSystem->setChecked(settings.useIESettings != 0);
    // The logon box is also checked when no user name is stored, so an empty user counts as using
    // the system's credentials.
    m_pUseLogon->setChecked(settings.useWindowsLogon != 0 || settings.proxyUser.IsEmpty());
    // These boxes only change which controls are enabled. The boxes were set above before any
    // handler was connected, so setting them triggered nothing.
    for (QCheckBox* box : {m_pOnline, m_pUseProxy, m_pUseLogon})
        QObject::connect(box, &QCheckBox::toggled, this, [this] { EnableControls(); });
    // Turning system settings on checks the logon box, whose handler below then clears user and
    // password. It also fills the proxy switch, address and port from the environment, replacing
    // whatever was typed. Turning it off leaves the fields as they are.
    QObject::connect(m_pUseSystem, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_pUseLogon->setChecked(true);
            int use = 0;
            CString address, port;
            systemProxy(use, address, port);
            m_pUseProxy->setChecked(use != 0);
            m_pAddress->setText(ToQString(address));
            m_pPort->setText(ToQString(port));
        }
        EnableControls();
    });
    // Checking the logon box throws away the typed user and password; unchecking it brings nothing
    // back.
    QObject::connect(m_pUseLogon, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_pUser->clear();
            m_pPassword->clear();
        }
    });
    // Called once so the enabled states match the boxes set above, since those settings fired no
    // handler.
    EnableControls();
    resize(460, sizeHint().height());
}

void CDlgSettings::EnableControls()
{
    const bool online = m_pOnline->isChecked();
    const bool system = m_pUseSystem->isChecked();
    const bool proxy = m_pUseProxy->isChecked();
    m_pUseSystem->setEnabled(online);
    m_pUseProxy->setEnabled(online && !system);
    m_pUseLogon->setEnabled(online && !system && proxy);
    m_pAddress->setEnabled(online && !system && proxy);
    m_pPort->setEnabled(online && !system && proxy);
    const bool credentials = online && !system && proxy && !m_pUseLogon->isChecked();
    m_pUser->setEnabled(credentials);
    m_pPassword->setEnabled(credentials);
}

void CDlgSettings::Browse()
{
    const CString chosen = CPromptService::Instance().FolderDialog(u"Verzeichnis für Updates", FromQString(m_pFolder->text()));
    // An empty answer leaves the field unchanged. A chosen path goes through QDir::cleanPath,
    // which drops a trailing slash, so WithSlash adds one back.
    if (!chosen.IsEmpty())
        m_pFolder->setText(ToQString(WithSlash(FromQString(QDir::cleanPath(ToQString(chosen))))));
}

void CDlgSettings::accept()
{
    // A refused folder keeps the dialog open and saves nothing. A folder that only lacks write
    // rights is accepted, but it switches the online mode off whatever the box shows.
    CString folder = FromQString(m_pFolder->text().trimmed());
    int online = m_pOnline->isChecked() ? 1 : 0;
    const FolderCheck check = checkDownloadFolder(folder, true);
    if (check.refused) {
        CPromptService::Instance().MessageBox(check.message, check.title, MB_OK | MB_ICONSTOP);
        return;
    }
    if (!check.writable) {
        CPromptService::Instance().MessageBox(check.message, check.title, MB_OK | MB_ICONSTOP);
        online = 0;
    }
    m_settings.online = online;
    m_settings.useProxy = m_pUseProxy->isChecked() ? 1 : 0;
    m_settings.useIESettings = m_pUseSystem->isChecked() ? 1 : 0;
    m_settings.useWindowsLogon = m_pUseLogon->isChecked() ? 1 : 0;
    m_settings.proxyAddress = FromQString(m_pAddress->text());
    m_settings.proxyPort = FromQString(m_pPort->text());
    m_settings.proxyUser = FromQString(m_pUser->text());
    m_settings.proxyPassword = FromQString(m_pPassword->text());
    // With system credentials, user and password are stored empty, whatever the fields held.
    if (m_settings.useWindowsLogon) {
        m_settings.proxyUser = CString();
        m_settings.proxyPassword = CString();
    }
    m_settings.downloadFolder = WithSlash(folder);
    // Everything is saved before the dialog closes, including proxy fields that were disabled at
    // the time.
    m_settings.Save();
    // A changed language is the user's language from the next start on.
    const CString language = FromQString(m_pLanguage->currentData().toString());
    // A different code is only written as the stored language; the running translation does not
    // change.
    if (!language.IsEmpty() && language.CompareNoCase(CTranslationManager::GetInstance()->GetActualLanguage()) != 0)
        CRegUtil::setLanguage(language);
    QDialog::accept();
}

// ---- installation window -------------------------------------------------------------------------------------

CDlgUpdateVerlauf::CDlgUpdateVerlauf(QWidget* parent) : QDialog(parent)
{
    // Builds the step list, a 3-D percentage bar and a single button that cancels at first and
    // closes later.
    setWindowTitle(QStringLiteral("Update-Verlauf"));
    auto* layout = new QVBoxLayout(this);
    m_pSteps = new QTreeWidget(this);
    m_pSteps->setRootIsDecorated(false);
    m_pSteps->setHeaderLabels({QStringLiteral("Vorgang"), QStringLiteral("Ergebnis")});
    m_pSteps->setColumnWidth(0, 280);
    m_pSteps->setColumnWidth(1, 105);
    m_pSteps->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pSteps->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid #d8d8d8; }"));
    layout->addWidget(m_pSteps);
    m_pProgress = new CExtProgressCtrl(this);
    // This combination passes SetBarStyle's checks: 3-D without the standard bit, and a percentage
    // without text.
    m_pProgress->SetBarStyle(CExtProgressCtrl::Bar3D | CExtProgressCtrl::Percent);
    m_pProgress->SetBarColour(RGB(255, 192, 101));
    m_pProgress->setFixedHeight(20);
    layout->addWidget(m_pProgress);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_pButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    row->addWidget(m_pButton);
    layout->addLayout(row);
    QObject::connect(m_pButton, &QPushButton::clicked, this, [this] { OnButton(); });
    resize(440, 300);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // m_waitCursor makes sure the override cursor is restored once, by SetFinished or by the
    // destructor, whichever comes first.
    m_waitCursor = true;
}

CDlgUpdateVerlauf::~CDlgUpdateVerlauf()
{
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

int CDlgUpdateVerlauf::addRow(const CString& text)
{
    // Each new row starts with the result "wird installiert" and is scrolled into view;
    // processEvents lets the window repaint while the caller keeps working. Rows are only ever
    // added, so the returned index stays valid for setResult.
    auto* item = new QTreeWidgetItem(m_pSteps, {ToQString(text), QStringLiteral("wird installiert")});
    m_pSteps->scrollToItem(item);
    QApplication::processEvents();
    return m_pSteps->topLevelItemCount() - 1;
}

void CDlgUpdateVerlauf::setResult(int row, const CString& result)
{
    // A row number that does not exist changes no row, but the bar below is still updated.
    if (QTreeWidgetItem* item = m_pSteps->topLevelItem(row))
        item->setText(1, ToQString(result));
    // The unpacking reports its total only: a step with its result is complete.
    if (result != u"wird installiert") {
        int lower = 0, upper = 0;
        m_pProgress->GetRange(lower, upper);
        m_pProgress->SetPos(upper);
    }
    QApplication::processEvents();
}

void CDlgUpdateVerlauf::message(const CString& text, bool stop)
{
    // What the user is told also stays in the log.
    pivrelLog(text);
    CPromptService::Instance().MessageBox(text, CString(), MB_OK | (stop ? MB_ICONSTOP : MB_ICONEXCLAMATION));
}

void CDlgUpdateVerlauf::messageTitled(const CString& text, const CString& title, bool stop)
{
    // The log line puts the title before the text; the box shows the two apart.
    pivrelLog(title + u": " + text);
    CPromptService::Instance().MessageBox(text, title, MB_OK | (stop ? MB_ICONSTOP : MB_ICONEXCLAMATION));
}

bool CDlgUpdateVerlauf::askYesNo(const CString& text)
{
    // MB_DEFBUTTON2 makes No the default button; only Yes gives true.
    return CPromptService::Instance().MessageBox(text, CString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool CDlgUpdateVerlauf::askRetry(const CString& text)
{
    // True only for Retry; Cancel or any other answer gives false.
    return CPromptService::Instance().MessageBox(text, CString(), MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY;
}

void CDlgUpdateVerlauf::progressRange(uint64_t total)
{
    // The bar counts in ints: large totals are scaled down.
    m_scale = total > 0x7fffffffu ? static_cast<double>(total) / 0x7fffffff : 1.0;
    // For a total of 4 294 967 294 (2 × 0x7fffffff) the scale is 2 and the range becomes 0 to
    // 0x7fffffff. Totals up to 0x7fffffff keep a scale of 1, one unit per byte.
    m_pProgress->SetRange32(0, static_cast<int>(static_cast<double>(total) / m_scale));
    m_pProgress->SetPos(0);
    QApplication::processEvents();
}

void CDlgUpdateVerlauf::progressStep(uint64_t bytes)
{
    // Each step is divided by the same scale and truncated on its own before it is added to the
    // current position.
    m_pProgress->SetPos(m_pProgress->GetPos() + static_cast<int>(static_cast<double>(bytes) / m_scale));
    QApplication::processEvents();
}

void CDlgUpdateVerlauf::SetFinished()
{
    // After this the button closes the window. The bar is emptied and the wait cursor ends.
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    m_finished = true;
    m_pButton->setText(QStringLiteral("Schließen"));
    m_pButton->setEnabled(true);
    m_pButton->setDefault(true);
    m_pButton->setFocus();
    m_pProgress->SetPos(0);
    m_pProgress->update();
}

void CDlgUpdateVerlauf::OnButton()
{
    // Once finished, the button rejects the dialog through the base class. Before that, it only
    // sets m_cancelled and disables itself, so it can be pressed once and the window stays open.
    if (m_finished) {
        QDialog::reject();
        return;
    }
    m_cancelled = true;
    m_pButton->setText(QStringLiteral("Wird abgebrochen"));
    m_pButton->setEnabled(false);
}

void CDlgUpdateVerlauf::reject()
{
    // Escape and the window's close box act as the button.
    OnButton();
}

// ---- description pane ----------------------------------------------------------------------------------------

CHTMLInfoView::CHTMLInfoView(QWidget* parent) : QTextBrowser(parent)
{
    // Clicking a link neither navigates within the view nor opens it outside.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant CHTMLInfoView::loadResource(int type, const QUrl& name)
{
    // Only pictures on this machine: nothing from the network, no style sheets.
    if (type == QTextDocument::ImageResource && (name.isLocalFile() || name.scheme().isEmpty()))
        return QTextBrowser::loadResource(type, name);
    return QVariant();
}

void CHTMLInfoView::ShowPage(const CString& html)
{
    // The page is kept in m_page exactly as given.
    m_page = html;
    setHtml(ToQString(html));
}

void CHTMLInfoView::ShowWelcome(const CString& dataFolder)
{
    // dataFolder has to end in a slash, because the picture name is joined on directly, as in
    // "…/data/" + "Welcome.jpg".
    const CString picture = dataFolder + u"Welcome.jpg";
    CString page = u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />\r\n";
    std::error_code ec;
    // When the picture exists, the page is only that image; otherwise it is a short heading and a
    // hint.
    if (fs::exists(MapWindowsPath(picture).ToUtf8(), ec))
        page += CString::Formatted(u"<img src=\"%s\">", picture);
    else
        page += u"<h3>Online-Update</h3><p>Wählen Sie links ein Update, um seine Beschreibung zu sehen.</p>";
    ShowPage(page);
}

CString revisionPage(const CString& revisionFile)
{
    // An unreadable file gives an empty string. Otherwise every REVISION with at least one comment
    // line becomes a block headed by its Name.
    std::unique_ptr<CNode> root = CNode::ReadFromFile(revisionFile);
    if (!root)
        return CString();
    CString blocks;
    for (const CNode* rev = root->FindChild(u"REVISION"); rev; rev = root->FindChild(u"REVISION", rev)) {
        CString name;
        if (const CLeaf* leaf = rev->FindLeaf(u"Name"))
            name = leaf->GetOnlyValue();
        CString comments;
        for (const CLeaf* c = rev->FindLeaf(u"Comment"); c; c = rev->FindLeaf(u"Comment", c))
            for (const CString& value : c->GetValues()) {
                CString rest = value;
                rest.Replace(u"\r\n", u"\n");
                int start = 0;
                // The loop uses <=, so a value ending in a newline adds one more empty line, and
                // an empty value still gives one "<br>", which keeps its block from being skipped.
                // "a\r\n  b" gives "a<br>" and "&nbsp;&nbsp;b<br>", so indentation survives in
                // HTML.
                while (start <= rest.GetLength()) {
                    int end = rest.Find(u'\n', start);
                    if (end < 0)
                        end = rest.GetLength();
                    CString line = rest.Mid(start, end - start);
                    CString lead;
                    int blanks = 0;
                    while (blanks < line.GetLength() && line[blanks] == u' ') {
                        lead += u"&nbsp;";
                        ++blanks;
                    }
                    comments += lead + line.Mid(blanks) + u"<br>\r\n";
                    start = end + 1;
                }
            }
        if (comments.IsEmpty())
            continue;
        // Each new block goes in front of the earlier ones, so the last REVISION in the file is
        // shown first.
        blocks = u"<b><u>Versionsstand: " + name + u"</u></b><br><br>\r\n" + comments + u"<br><br>\r\n" + blocks;
    }
    // The meta line is returned even when there are no blocks, so only an unreadable file gives an
    // empty result.
    return u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />\r\n" + blocks;
}
