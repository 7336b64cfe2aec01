/*
 * CDlgMain is the update manager's window. It builds a menu, an update list with a description
 * pane, a status line, a progress bar and one action button. Start schedules the check: a
 * self-update when online, then a CUpdateSession whose catalog fills the list in groups. The rows
 * point into the catalog's offered entries, so the list is rebuilt whenever the catalog changes.
 * The action button passes the checked rows to StartDownload, which runs a CDownloadJob on a
 * worker thread that posts its progress and questions back to the GUI thread. OnDownloadDone then
 * reports the result (download only) or calls runInstallation, which uses a CDlgUpdateVerlauf as
 * the installer's report. Hotfixes arrive through the menu, a drop, the start options or a handed
 * command line.
 */
#include "updater/ui/DlgMain.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "hollix/CurlManager.h"
#include "updater/PivrelLog.h"
#include "updater/PackageInstaller.h"
#include "updater/UpdateCheck.h"
#include "updater/ui/ExtProgressCtrl.h"
#include "updater/ui/XListCtrl.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

// Colours of the "Offline verfügbar" column: green when the package is already at hand, red
// otherwise.
constexpr COLORREF kGreen = RGB(0, 200, 80);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Every box of the window goes through the prompt service; the returned button id (IDOK, IDYES,
// IDRETRY) is what callers compare.
int Box(const CString& text, const CString& caption, unsigned int style)
{
    return CPromptService::Instance().MessageBox(text, caption, style);
}

// The path is mapped before the test, and the error_code overload turns a missing folder or a
// refused access into false instead of an exception.
bool FileExists(const CString& path)
{
    std::error_code ec;
    return fs::is_regular_file(MapWindowsPath(path).ToUtf8(), ec);
}

// Uses the steady clock, so the progress rate is not thrown off by a change of the wall clock;
// only differences between two values mean anything.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

// The messages of the check go to message boxes; the installation has its own window.
class CDlgMain::Report : public InstallReport
{
public:
    // The owner owns this report through m_pReport, and the pointer is not owned. Rows are ignored
    // because the check makes none; the installation reports to its own window.
    explicit Report(CDlgMain* owner) : m_pOwner(owner) {}
    int addRow(const CString&) override { return 0; }
    void setResult(int, const CString&) override {}
    // What the user is told also stays in the log.
    void message(const CString& text, bool stop) override
    {
        pivrelLog(text);
        Box(text, CString(), MB_OK | (stop ? MB_ICONSTOP : MB_ICONEXCLAMATION));
    }
    void messageTitled(const CString& text, const CString& title, bool stop) override
    {
        pivrelLog(title + u": " + text);
        Box(text, title, MB_OK | (stop ? MB_ICONSTOP : MB_ICONEXCLAMATION));
    }
    bool askYesNo(const CString& text) override
    {
        // No is the default button, so pressing Enter gives the cautious answer.
        return Box(text, CString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
    bool askRetry(const CString& text) override
    {
        return Box(text, CString(), MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY;
    }
    bool askOkCancel(const CString& text) override { return Box(text, CString(), MB_OKCANCEL | MB_ICONSTOP) == IDOK; }
    // Goes through SetStatus, which processes events, so the label repaints during a long check.
    void status(const CString& text) override { m_pOwner->SetStatus(text); }

private:
    CDlgMain* m_pOwner;
};

// The settings are loaded here so the window has a download folder and a mode before Start, which
// loads them again.
CDlgMain::CDlgMain(MainOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)), m_pReport(std::make_unique<Report>(this))
{
    BuildWindow();
    // Every path of the window (a hotfix too) works in the download folder of the settings.
    m_settings.Load();
    m_online = m_settings.online != 0;
}

CDlgMain::~CDlgMain()
{
    // The worker's lambdas capture this, so the thread must have ended before the members go.
    WaitForWorker();
}

void CDlgMain::BuildWindow()
{
    // Drags are accepted so that a dropped .pivrel file can be installed (see dropEvent).
    setAcceptDrops(true);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto* layout = new QVBoxLayout(this);
    m_pMenu = new QMenuBar(this);
    QMenu* menu = m_pMenu->addMenu(QStringLiteral("&Optionen"));
    menu->addAction(QStringLiteral("&Einstellungen..."), this, [this] { OnSettings(); });
    menu->addAction(QStringLiteral("&Hotfix einspielen..."), this, [this] { OnHotfixMenu(); });
    menu->addAction(QStringLiteral("&Programminfo..."), this, [this] { OnAbout(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Beenden"), this, [this] { reject(); });
    layout->setMenuBar(m_pMenu);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_pList = new CXListCtrl(splitter);
    m_pList->setObjectName(QStringLiteral("updates"));
    m_pList->InsertColumn(0, u" ", LVCFMT_LEFT, 30, -1, 1);
    m_pList->InsertColumn(1, u"Beschreibung", LVCFMT_LEFT, 380);
    // Wide enough for its heading in the desktop's font.
    m_pList->InsertColumn(2, u"Offline verfügbar", LVCFMT_LEFT, 120);
    // The minimum width is the sum of the three column widths plus 20, which is 550.
    m_pList->setMinimumWidth(30 + 380 + 120 + 20);
    m_pDescription = new CHTMLInfoView(splitter);
    m_pDescription->setMinimumWidth(220);
    splitter->addWidget(m_pList);
    splitter->addWidget(m_pDescription);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The list starts at its minimum of 550 and the pane at 320. The stretch factors give any
    // extra width to the description pane.
    splitter->setSizes({30 + 380 + 120 + 20, 320});
    layout->addWidget(splitter, 1);
    // Selecting a row can fetch a description page over the network (see ShowDescription).
    m_pList->onSelectionChanged = [this](int item) { ShowDescription(item); };

    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_pStatus);
    auto* row = new QHBoxLayout;
    m_pProgress = new CExtProgressCtrl(this);
    m_pProgress->SetBarStyle(CExtProgressCtrl::Bar3D | CExtProgressCtrl::Text);
    m_pProgress->SetBarColour(RGB(255, 192, 101));
    m_pProgress->setFixedHeight(22);
    row->addWidget(m_pProgress, 1);
    m_pAction = new QPushButton(QStringLiteral("&Update starten..."), this);
    m_pAction->setObjectName(QStringLiteral("action"));
    // Stays disabled until UpdateButton finds a session.
    m_pAction->setEnabled(false);
    row->addWidget(m_pAction);
    layout->addLayout(row);
    // One button both starts and cancels: OnAction checks m_running first.
    QObject::connect(m_pAction, &QPushButton::clicked, this, [this] { OnAction(); });
    resize(900, 520);
}

void CDlgMain::SetTitle()
{
    // For example, with an own version of 13.06 while online, the title reads "Pivrel [Build
    // 13.06] - ONLINE".
    setWindowTitle(ToQString(CString::Formatted(u"%s [Build %s] - %s", u"Pivrel", m_options.ownVersion,
                                                m_online ? u"ONLINE" : u"OFFLINE")));
}

void CDlgMain::SetStatus(const CString& text)
{
    m_pStatus->setText(ToQString(text));
    // Callers block the GUI thread during the check and the installation, so the label only
    // repaints through this. It can also dispatch clicks and other events while the caller is
    // still working.
    QApplication::processEvents();
}

// Built fresh for each session, so the proxy and the transfer limits are those stored at that
// moment. The download folder comes from m_settings, which OnSettings may have replaced.
// startOffline follows m_online, including a clear made by checkForUpdates.
SessionOptions CDlgMain::MakeSessionOptions() const
{
    SessionOptions s;
    s.updateBase = m_options.updateBase;
    s.manufacturer = m_options.manufacturer;
    s.downloadFolder = m_settings.downloadFolder;
    s.publicKey = m_options.publicKey;
    s.caFile = m_options.caFile;
    s.silent = m_options.silent;
    s.ownVersion = m_options.ownVersion;
    s.filters = m_options.filters;
    s.startOffline = !m_online;
    s.adminMode = m_options.adminMode;
    s.verifyUpdates = m_options.verifyUpdates;
    s.proxy = readProxySettings();
    s.limits = pivrelTransferLimits();
    return s;
}

bool CDlgMain::Start()
{
    // Reloaded so that a change made after construction counts for this run.
    m_settings.Load();
    m_online = m_settings.online != 0;
    SetTitle();
    // This only warns. UpdateButton keeps the action button disabled while the machine settings
    // cannot be written.
    if (!m_options.canWriteMachine)
        Box(u"Der momentan angemeldete Benutzer hat nicht die volle Berechtigung für die Registry.\r\n"
            u"Es können keine Updates heruntergeladen oder installiert werden!",
            u"Eingeschränkte Rechte", MB_OK | MB_ICONEXCLAMATION);
    // With a hotfix given at start, the check is not scheduled. The return is true only for a
    // non-silent run that also names a manufacturer.
    if (!m_options.orderFile.IsEmpty()) {
        installHotfix(m_options.orderFile);
        return !m_options.silent && !m_options.manufacturer.IsEmpty();
    }
    if (m_options.manufacturer.IsEmpty()) {
        Box(u"Fehlender Parameter 'Manufacturer' !", u"Fehlender Parameter", MB_OK | MB_ICONSTOP);
        // 2 is the same status as an incomplete command line in the silent run.
        m_result = 2;
        return false;
    }
    // The check runs 100 ms after the start, from the queue of posted events rather than inside the timer's own
    // dispatch: its message boxes run event loops of their own, and the window must keep painting in them.
    QTimer::singleShot(100, this, [this] { QMetaObject::invokeMethod(this, [this] { RunCheck(); }, Qt::QueuedConnection); });
    return true;
}

void CDlgMain::RunCheck()
{
    {
        // The window closes when the folder is refused or a self-update was installed
        // (m_selfUpdated is set). A result still at 0 becomes 1, and m_closing keeps a late
        // OnDownloadDone from installing.
        if (!checkForUpdates()) {
            m_closing = true;
            if (m_result == 0)
                m_result = 1;
            done(m_result);
            return;
        }
        m_pList->setFocus();
    }
}

bool CDlgMain::checkForUpdates()
{
    m_pAction->setEnabled(false);
    // The destructor of Restore resets the cursor on every return path below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    SetStatus(u"Initialisierung...");
    // A refused folder opens the settings and ends the window with 2. A folder that cannot be
    // written only switches this run to offline.
    const FolderCheck folder = checkDownloadFolder(m_settings.downloadFolder, false);
    if (folder.refused) {
        Box(folder.message, folder.title, MB_OK | MB_ICONSTOP);
        OnSettings();
        m_result = 2;
        return false;
    }
    if (!folder.writable) {
        Box(folder.message, folder.title, MB_OK | MB_ICONSTOP);
        m_online = false;
    }
    // Made after the folder test, so a folder that cannot be written already yields startOffline.
    m_pSession = std::make_unique<CUpdateSession>(*m_pReport, MakeSessionOptions());
    if (m_online) {
        SetStatus(u"Die Version des Updatemanagers wird geprüft. Bitte warten...");
        switch (m_pSession->selfUpdate(m_options.programFolder)) {
        // Returning false makes RunCheck close the window.
        case CUpdateSession::SelfUpdate::Installed:
            // The new update manager goes on with this run's command line once this one has ended.
            m_selfUpdated = true;
            return false;
        case CUpdateSession::SelfUpdate::Offline:
            // The check has ended: the status says so before the box says why.
            m_online = false;
            SetTitle();
            SetStatus(u"Der Online-Modus steht nicht zur Verfügung.");
            Box(m_pSession->offlineMessage(), CString(), MB_OK | MB_ICONEXCLAMATION);
            // A new session is needed because m_online was just cleared, so MakeSessionOptions now
            // gives startOffline and check reads the last index from the download folder.
            m_pSession = std::make_unique<CUpdateSession>(*m_pReport, MakeSessionOptions());
            break;
        default:
            break;
        }
    }
    SetStatus(u"Es wird nach Updates gesucht...");
    m_pDescription->ShowWelcome(m_options.dataFolder);
    // check can go offline by itself, so m_online can only turn from true to false here.
    const bool read = m_pSession->check();
    m_online = m_online && m_pSession->online();
    SetTitle();
    // When no signed index could be had, check has already shown its message through the report.
    // The window stays open with an empty list, and true keeps it open.
    if (!read) {
        SetStatus(CString());
        UpdateButton();
        return true;
    }
    fillUpdateList();
    UpdateButton();
    m_pProgress->SetPos(0);
    m_pProgress->SetProgressText(CString());
    return true;
}

void CDlgMain::fillUpdateList()
{
    // Rows carry pointers into catalog.offered(), so the whole list is rebuilt from scratch each
    // time.
    m_pList->DeleteAllItems();
    if (!m_pSession)
        return;
    CUpdateCatalog& catalog = m_pSession->catalog();
    if (catalog.updates().empty()) {
        DWORD onlineMode = 1;
        // Read straight from the registry, not from m_settings. The value starts at 1, so the
        // "deaktiviert" text is chosen only when the stored value reads 0.
        CRegistry::ReadDword(HKEY_CURRENT_USER, PivrelSettingsKey, u"OnlineMode", onlineMode);
        if (onlineMode == 0)
            SetStatus(u"Es können keine Updateinformationen angezeigt werden, da der Onlinemodus deaktiviert ist.");
        else if (m_online)
            SetStatus(u"Es sind keine Updates verfügbar.");
        else
            SetStatus(u"Es können keine Updateinformationen angezeigt werden, bitte überprüfen Sie die "
                      u"Verbindungseinstellungen.");
        // The empty list shows the same words as the status line.
        m_pList->SetEmptyText(FromQString(m_pStatus->text()));
        return;
    }
    if (!m_online)
        SetStatus(u"Offline: nur heruntergeladene Updates sind ausführbar.");
    else if (m_options.adminMode)
        SetStatus(u"Wählen Sie die Updates, die heruntergeladen werden sollen.");
    else
        SetStatus(u"Wählen Sie die Updates, die installiert werden sollen.");
    // Stops repaints while many rows are inserted and moved; they are turned back on once all rows
    // are in. The early return above happens before this point.
    setUpdatesEnabled(false);
    // Group rows in the order they are made; each group's rows follow it.
    enum Group { Available, Downloaded, Updated, NewPrograms, GroupCount };
    const char16_t* names[GroupCount] = {u"Verfügbare Updates", u"Heruntergeladene Updates",
                                         u"Bereits aktualisierte Software", u"Neue Programme"};
    // heading holds each group's heading row, -1 until the group is made. end holds the row after
    // the group's last row. For example, Available made on an empty list gives heading 0 and end
    // 1.
    int heading[GroupCount] = {-1, -1, -1, -1};
    int end[GroupCount] = {0, 0, 0, 0}; // the row after the group's last row
    const bool adminMode = m_options.adminMode;
    // A group's heading is appended at the end of the list the first time the group is needed. So
    // Available is always at row 0, Downloaded follows in download-only mode, and the other groups
    // appear in the order of their first update.
    auto ensureGroup = [&](int g) {
        if (heading[g] >= 0)
            return;
        const int row = m_pList->GetItemCount();
        m_pList->InsertItem(row, CString());
        m_pList->SetItemText(row, 1, names[g]);
        m_pList->SetHeadingRow(row, TRUE);
        heading[g] = row;
        end[g] = row + 1;
    };
    ensureGroup(Available);
    if (adminMode)
        ensureGroup(Downloaded);
    // Green "Ja" when the index marks the package as available offline or it is in its folder.
    // Otherwise red, with no text while online (it can still be fetched) and "Nein" when offline.
    auto offlineText = [this](const CUpdate& u, COLORREF& colour) {
        if (u.offlineAvailable || FileExists(u.folderIn(m_settings.downloadFolder) + u.packageFileName())) {
            colour = kGreen;
            return CString(u"Ja");
        }
        colour = kRed;
        return m_online ? CString() : CString(u"Nein");
    };
    const auto& offered = catalog.offered();
    for (size_t i = 0; i < offered.size(); ++i) {
        const CAvailableUpdate& entry = offered[i];
        CUpdate& u = *entry.update;
        // The same test as offlineText, made here for this update alone and not for its chained
        // ones.
        const bool present = u.offlineAvailable || FileExists(u.folderIn(m_settings.downloadFolder) + u.packageFileName());
        // Precedence: an update already done goes to Updated even if it is advertised, and an
        // advertised one goes to NewPrograms even if it is downloaded.
        int g = Available;
        if (u.alreadyUpdated)
            g = Updated;
        else if (u.advertise)
            g = NewPrograms;
        else if (adminMode && present)
            g = Downloaded;
        ensureGroup(g);
        // Within the available updates a row goes after every row whose update has a greater MinVersion.
        int at = end[g];
        if (g == Available) {
            at = heading[g] + 1;
            while (at < end[g]) {
                auto* other = static_cast<const CAvailableUpdate*>(m_pList->GetItemUserData(at));
                if (other && other->update->MinVersion > u.MinVersion)
                    ++at;
                else if (!other)
                    ++at; // a chained row belongs to the row above it
                else
                    break;
            }
        }
        // One row for the update plus one for each chained update, with no chained rows in
        // download-only mode. For example, an update with two chained updates takes 3 rows.
        int rows = 1 + [&] {
            int n = 0;
            if (adminMode)
                return 0;
            for (const CUpdate* c = u.chained.get(); c; c = c->chained.get())
                ++n;
            return n;
        }();
        for (int r = 0; r < rows; ++r)
            m_pList->InsertItem(at + r, CString());
        // Shifts every group at or below the insertion point. For example, with Available at 0 to
        // 3 and Updated at 3 to 5, inserting 2 rows at 3 moves Updated's heading to 5 and its end
        // to 7, and Available's end to 5. Groups not yet made (-1 and 0) never move, because at is
        // at least 1.
        for (int h = 0; h < GroupCount; ++h) {
            if (heading[h] >= at && h != g)
                heading[h] += rows;
            if (end[h] >= at && (h == g || heading[h] >= at))
                end[h] += rows;
        }
        // Only the update's own row gets user data. The sorting loop and ShowDescription treat
        // chained, heading and placeholder rows by their null data.
        m_pList->SetItemUserData(at, const_cast<CAvailableUpdate*>(&entry));
        // The row is checked in advance only when its package can be had (online, or already
        // present). In download-only mode that also requires it not to be downloaded yet, and
        // updates already done are never checked.
        if ((m_online || present) && (!adminMode || !present) && !u.alreadyUpdated)
            m_pList->SetCheckbox(at, 0, 1);
        m_pList->SetItemText(at, 1, catalog.listText(entry));
        COLORREF colour = kRed;
        // Download only shows no chained rows: each update is a package of its own.
        if (!u.chained || adminMode) {
            const CString text = offlineText(u, colour);
            m_pList->SetItemText(at, 2, text, colour, static_cast<COLORREF>(-1));
        }
        int r = at + 1;
        // Fills the rows reserved just below the update, one per chained update, with its name and
        // target version.
        for (const CUpdate* c = adminMode ? nullptr : u.chained.get(); c; c = c->chained.get(), ++r) {
            m_pList->SetItemText(r, 1, CString::Formatted(u"%s (Update auf Version %s)", c->DisplayName,
                                                          c->NewProductVersion));
            const CString text = offlineText(*c, colour);
            m_pList->SetItemText(r, 2, text, colour, static_cast<COLORREF>(-1));
        }
    }
    // When Available ended up with no rows, a disabled placeholder row says so.
    if (end[Available] == heading[Available] + 1) {
        const int row = heading[Available] + 1;
        m_pList->InsertItem(row, CString());
        m_pList->SetItemText(row, 1, u"Es sind keine Updates verfügbar");
        m_pList->SetItemEnabled(row, FALSE);
    }
    setUpdatesEnabled(true);
    // The first row that can be chosen.
    int first = 1;
    while (first < m_pList->GetItemCount() && !m_pList->GetItemEnabled(first))
        ++first;
    if (first < m_pList->GetItemCount())
        m_pList->SelectItem(first, TRUE);
    // With nothing selected this gets -1, which finds no user data and shows the welcome page.
    ShowDescription(m_pList->GetFirstSelectedItem());
}

void CDlgMain::ShowDescription(int item)
{
    // Headings, chained rows and the placeholder carry no user data, so they show the welcome
    // page.
    const auto* entry = static_cast<const CAvailableUpdate*>(m_pList->GetItemUserData(item));
    if (entry == nullptr || entry->update == nullptr) {
        m_pDescription->ShowWelcome(m_options.dataFolder);
        return;
    }
    const CUpdate& u = *entry->update;
    // Declares the character set for pages built from the index's Descr text.
    const CString meta = u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />\r\n";
    // This is only tried online, for a .prdx link on an allowed address. The page is fetched on
    // the GUI thread into the fixed name revision.prdx, overwriting the previous one, so a
    // selection can block the window for up to fileSeconds.
    if (m_online && !u.DescriptionFileLink.IsEmpty() && u.DescriptionFileLink.Right(5).CompareNoCase(u".prdx") == 0 &&
        isAllowedAddress(u.DescriptionFileLink)) {
        const CString local = m_settings.downloadFolder + u"revision.prdx";
        const ProxySettings proxy = readProxySettings();
        zanCurlManager curl(proxy.address, proxy.port, proxy.user, proxy.password);
        if (!m_options.caFile.IsEmpty())
            curl.SetCaFile(m_options.caFile);
        applyTransferLimits(curl, pivrelTransferLimits());
        // A failed fetch is logged and shown, and revisionPage is still read. When it gives an
        // empty page, the index text below is used instead.
        if (curl.downloadFile(local, u.DescriptionFileLink, true) != zanCurlManager::DL_OK) {
            pivrelLog(CString::Formatted(u"%s: %s", u.DescriptionFileLink, curl.GetLastError()));
            Box(CString::Formatted(u"Fehler beim Herunterladen der Datei:\n%s\n%s", u.DescriptionFileLink,
                                   curl.GetLastCause()),
                CString(), MB_OK | MB_ICONSTOP);
        }
        const CString page = revisionPage(local);
        if (!page.IsEmpty()) {
            m_pDescription->ShowPage(page);
            return;
        }
    }
    // A page of the index's text; a link elsewhere is not followed (the pane loads nothing from outside).
    if (u.Descr.IsEmpty() || u.Descr.CompareNoCase(u"default") == 0) {
        m_pDescription->ShowWelcome(m_options.dataFolder);
        return;
    }
    m_pDescription->ShowPage(meta + u.Descr);
}

void CDlgMain::UpdateButton()
{
    // While running, both modes offer "Download abbrechen". The button is enabled then so the run
    // can be cancelled.
    if (m_options.adminMode)
        m_pAction->setText(m_running ? QStringLiteral("Download &abbrechen...") : QStringLiteral("&Download starten..."));
    else
        m_pAction->setText(m_running ? QStringLiteral("Download &abbrechen...") : QStringLiteral("&Update starten..."));
    // When idle, the button needs a session and machine settings that can be written.
    m_pAction->setEnabled(m_running || (m_options.canWriteMachine && m_pSession != nullptr));
}

void CDlgMain::OnAction()
{
    // A second press only raises the job's stop flag. The worker sees it in its progress callback
    // and returns kCancel.
    if (m_running) {
        if (m_pJob)
            m_pJob->stop = 1;
        UpdateButton();
        return;
    }
    // Checked again because the settings may have changed the download folder since the check.
    const FolderCheck folder = checkDownloadFolder(m_settings.downloadFolder, false);
    if (folder.refused || !folder.writable) {
        Box(u"Es wurde kein gültiges Download-Verzeichnis ausgewählt!", CString(), MB_OK | MB_ICONSTOP);
        return;
    }
    std::vector<int> selected;
    const auto& offered = m_pSession->catalog().offered();
    // Only rows whose column-0 checkbox reads 2 are taken. Rows without user data (headings,
    // chained rows) are skipped.
    for (int row = 0; row < m_pList->GetItemCount(); ++row) {
        if (m_pList->GetCheckbox(row, 0) != 2)
            continue;
        const auto* entry = static_cast<const CAvailableUpdate*>(m_pList->GetItemUserData(row));
        // The index comes from pointer arithmetic on the offered vector. For example, data
        // pointing at offered.data()+2 gives 2. This holds only while offered has not been rebuilt
        // since fillUpdateList.
        if (entry)
            selected.push_back(static_cast<int>(entry - offered.data()));
    }
    if (selected.empty()) {
        Box(u"Es wurden keine Updates ausgewählt.", CString(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Returns the text naming what the selection lacks, or an empty text when nothing is missing.
    const CString missing = m_pSession->catalog().checkDependencies(selected);
    if (!missing.IsEmpty()) {
        Box(missing, u"Fehlende Abhängigkeiten", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SetStatus(u"Der Updatevorgang wird initialisiert...");
    // Kept for runInstallation, which runs after the worker has ended.
    m_selected = selected;
    // StartDownload returns false when nothing is to be fetched, for example when offline.
    // OnDownloadDone then runs at once without a job and installs from the download folder.
    if (!StartDownload(selected))
        OnDownloadDone();
}

bool CDlgMain::StartDownload(const std::vector<int>& selected)
{
    auto job = std::make_unique<CDownloadJob>();
    const auto& offered = m_pSession->catalog().offered();
    for (int i : selected)
        for (CUpdate* u = offered[static_cast<size_t>(i)].update; u; u = m_options.adminMode ? nullptr : u->chained.get()) {
            u->updateFolder = u->folderIn(m_settings.downloadFolder);
            // Offline the packages are taken from the download folder as they are.
            if (m_online)
                job->files.push_back({u->UpdateLink, u->packagePath(), u->packageBytes});
        }
    if (job->files.empty())
        return false;

    // Everything the worker uses is copied into the job before it starts.
    const CString caFile = m_options.caFile;
    const ProxySettings proxy = readProxySettings();
    CDownloadJob* raw = job.get();
    // Shared by the per-file callback and the download lambda. shared_ptr keeps them alive as long
    // as the job's lambda.
    auto progress = std::make_shared<CProgressText>();
    auto current = std::make_shared<CString>();
    const TransferLimits limits = pivrelTransferLimits();
    const CString downloads = m_settings.downloadFolder;
    job->download = [this, raw, caFile, proxy, limits, downloads, progress, current](const tFiles& file,
                                                                                    CString& cause) {
        const CString& local = file.local;
        const CString& url = file.url;
        // Each address is checked before fetching: https, or plain http to this machine only.
        if (!isAllowedAddress(url)) {
            cause = CString::Formatted(u"Die Adresse %s wird nicht verwendet (nur über https).", url);
            return static_cast<int>(zanCurlManager::DL_FAILED);
        }
        // The update folder is made without following a link.
        if (!UpdateCheck::makeDownloadSubfolder(downloads, PathFolderOf(local), cause))
            return static_cast<int>(zanCurlManager::DL_LOCALFILE);
        *current = local;
        // Runs on the worker thread during a transfer. An empty text from progress->update means
        // there is nothing new to show, and then nothing is posted to the GUI thread.
        auto callback = [this, raw, progress, current](uint64_t total, uint64_t done) -> int {
            if (raw->stop.load())
                return zanCurlManager::kCancel;
            const CString text = progress->update(*current, static_cast<double>(total), static_cast<double>(done), NowMs());
            if (text.IsEmpty())
                return 0;
            const bool newFile = progress->newFile();
            QMetaObject::invokeMethod(
                this,
                [this, text, newFile, total, done] {
                    // The bar counts kilobytes, so files beyond 2 GB fit.
                    if (newFile)
                        m_pProgress->SetRange32(0, static_cast<int>(total / 1024));
                    m_pProgress->SetPos(static_cast<int>(done / 1024));
                    m_pProgress->SetProgressText(text);
                },
                Qt::QueuedConnection);
            return 0;
        };
        zanCurlManager curl(proxy.address, proxy.port, proxy.user, proxy.password, callback);
        if (!caFile.IsEmpty())
            curl.SetCaFile(caFile);
        // Not a byte beyond the package's signed size is written, and it may take the time that size allows.
        applyTransferLimits(curl, limits, &file.maxBytes);
        const int result = curl.downloadFile(local, url, true, file.maxBytes);
        // A cancel needs no cause, because OnDownloadDone reports the cancel itself.
        if (result != zanCurlManager::DL_OK && result != zanCurlManager::DL_CANCELLED) {
            cause = curl.GetLastCause();
            pivrelLog(CString::Formatted(u"%s: %s", url, curl.GetLastError()));
        }
        return result;
    };
    // The blocking connection makes the worker wait until the box is closed. It must therefore
    // only be called from the worker, and WaitForWorker keeps answering for this reason.
    job->message = [this](const CString& text) {
        QMetaObject::invokeMethod(this, [text] { Box(text, CString(), MB_OK | MB_ICONSTOP); },
                                  Qt::BlockingQueuedConnection);
    };
    job->askStop = [this](const CString& text) {
        bool yes = false;
        // yes can be captured by reference because the blocking call returns only after the lambda
        // has run.
        QMetaObject::invokeMethod(
            this, [text, &yes] { yes = Box(text, CString(), MB_YESNO | MB_ICONQUESTION) == IDYES; },
            Qt::BlockingQueuedConnection);
        return yes;
    };
    m_pJob = std::move(job);
    // Set before the thread starts, so UpdateButton and reject already see the download as
    // running.
    m_running = true;
    UpdateButton();
    // m_running is cleared before OnDownloadDone is posted, and the loop in WaitForWorker ends on
    // that.
    m_worker = std::thread([this, raw] {
        raw->run();
        m_running = false;
        QMetaObject::invokeMethod(this, [this] { OnDownloadDone(); }, Qt::QueuedConnection);
    });
    return true;
}

void CDlgMain::WaitForWorker()
{
    // Returns when there is no worker, or when it has already been joined.
    if (!m_worker.joinable())
        return;
    // The window is going: the end of the download installs nothing.
    m_closing = true;
    if (m_pJob)
        m_pJob->stop = 1;
    // The worker may wait for an answer of this thread: keep answering until it ends.
    while (m_running.load())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    m_worker.join();
}

void CDlgMain::OnDownloadDone()
{
    // The worker cleared m_running just before posting this, so the join only waits for it to
    // return. When there was no job, there is nothing to join.
    if (m_worker.joinable())
        m_worker.join();
    m_pProgress->SetPos(0);
    m_pProgress->SetProgressText(CString());
    m_pProgress->update();
    if (m_closing)
        return;
    // A download counts as cancelled when the job says so or when a stop was asked for.
    const bool cancelled = m_pJob && (m_pJob->cancelled || m_pJob->stop.load());
    const CString errors = m_pJob ? m_pJob->errors : CString();
    // errors is copied first because the job is dropped before any box or the installation.
    m_pJob.reset();
    UpdateButton();
    if (cancelled) {
        SetStatus(u"Der Download wurde abgebrochen.");
        fillUpdateList();
        return;
    }
    // Download-only mode never installs: it reports, then shows the new download state.
    if (m_options.adminMode) {
        if (errors.IsEmpty())
            Box(u"Download beendet!", CString(), MB_OK | MB_ICONINFORMATION);
        else
            Box(u"Download mit Fehlern beendet!\r\n" + errors, CString(), MB_OK | MB_ICONEXCLAMATION);
        SetStatus(CString());
        fillUpdateList();
        return;
    }
    if (!errors.IsEmpty())
        Box(u"Download mit Fehlern beendet!\r\n" + errors, CString(), MB_OK | MB_ICONEXCLAMATION);
    // Download errors are reported, but the installation still runs for the selected updates.
    runInstallation(false, CString());
}

void CDlgMain::runInstallation(bool hotfix, const CString& hotfixFile)
{
    // Silent runs skip this confirmation.
    if (!m_options.silent) {
        const CString text = CString(hotfix ? u"Es wird nun mit der Installation des Hotfixes begonnen!"
                                            : u"Es wird nun mit der Installation der Updates begonnen!") +
                             u"\nBitte schließen Sie alle Anwendungen, bevor Sie mit der Installation fortfahren.";
        if (Box(text, u"Installation beginnen", MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) {
            SetStatus(CString());
            fillUpdateList();
            return;
        }
    }
    // The progress window is the installer's report. A visible run hides the main window during
    // the installation, and a silent one shows neither.
    m_pVerlauf = std::make_unique<CDlgUpdateVerlauf>();
    m_pVerlauf->setWindowModality(Qt::NonModal);
    if (!m_options.silent) {
        m_pVerlauf->show();
        hide();
    }
    InstallOptions options;
    options.silent = m_options.silent;
    options.ownVersion = m_options.ownVersion;
    CPackageInstaller installer(*m_pVerlauf, options);
    bool ok = true;
    if (hotfix) {
        ok = installer.installHotfix(hotfixFile, m_settings.downloadFolder, m_options.publicKey);
    } else {
        const auto& offered = m_pSession->catalog().offered();
        // In m_selected order, which is the top-to-bottom order of the checked rows. An installed
        // value below 0 passes no product.
        for (int i : m_selected) {
            const CAvailableUpdate& entry = offered[static_cast<size_t>(i)];
            const CInstalledProduct* product =
                entry.installed >= 0 ? &m_pSession->catalog().installed()[static_cast<size_t>(entry.installed)] : nullptr;
            // The call comes before && ok, so every update is tried after a failure. Only a cancel
            // in the progress window ends the loop.
            ok = installer.installUpdate(*entry.update, entry.force, product) && ok;
            if (m_pVerlauf->cancelled())
                break;
        }
    }
    // 0 only when every installation (or the hotfix) succeeded.
    m_result = ok ? 0 : 1;
    m_pVerlauf->SetFinished();
    if (m_options.silent)
        return;
    show();
    m_pVerlauf->raise();
    m_pVerlauf->activateWindow();
    // The installed products are read again and the offered list rebuilt, so the list must be
    // refilled because its rows pointed into the old entries.
    if (!m_options.manufacturer.IsEmpty() && m_pSession) {
        // The list shows what is installed now.
        CUpdateCatalog& catalog = m_pSession->catalog();
        catalog.setInstalled(readInstalledProducts(true));
        catalog.buildUpdateList(m_options.filters, m_options.adminMode);
        fillUpdateList();
    }
    SetStatus(ok ? u"Die Installation ist abgeschlossen." : u"Die Installation ist mit Fehlern beendet.");
    // The closing box appears only in a window opened for a hotfix alone.
    if (hotfix && m_options.manufacturer.IsEmpty()) {
        Box(u"Einspielen des Hotfixes abgeschlossen.", u"Vorgang beendet", MB_OK | MB_ICONINFORMATION);
    }
}

void CDlgMain::installHotfix(const CString& file)
{
    HotfixName name;
    // Only the file name is checked here; the installer checks the file against the update key.
    if (!parseHotfixName(PathFileNameOf(file), name)) {
        Box(u"Ungültiger Hotfix Dateiname!", CString(), MB_OK | MB_ICONSTOP);
        return;
    }
    runInstallation(true, file);
}

void CDlgMain::handleCommandLine(const PivrelCommandLine& cmd)
{
    if (isHidden())
        show();
    raise();
    activateWindow();
    // A handed command line always brings the window forward. Its hotfix is installed only when no
    // download is running and no installation window is unfinished.
    if (cmd.file.Right(7).CompareNoCase(u".pivrel") == 0 && !m_running && !(m_pVerlauf && !m_pVerlauf->IsFinished()))
        installHotfix(cmd.file);
}

void CDlgMain::OnHotfixMenu()
{
    const CString file = CPromptService::Instance().FileDialog(true, u"Hotfix einspielen", CString(),
                                                               u"Pivrel-Dateien (*.pivrel)|*.pivrel;*.Pivrel|Alle Dateien (*.*)|*.*||");
    // The extension is checked again because the filter also offers all files.
    if (!file.IsEmpty() && file.Right(7).CompareNoCase(u".pivrel") == 0)
        installHotfix(file);
}

void CDlgMain::OnSettings()
{
    CDlgSettings dialog(m_settings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PivrelSettings& now = dialog.Settings();
    if ((now.online != 0) != m_online)
        Box(u"Der Updatemanager muss neu gestartet werden, damit die Änderung des Online-Modus aktiv wird.",
            u"Neustart erforderlich", MB_OK | MB_ICONINFORMATION);
    const bool online = m_online;
    m_settings = now;
    // The server is asked only by the check after the start: the new mode takes effect with the next start.
    m_online = online && now.online != 0;
    UpdateButton();
}

void CDlgMain::OnAbout()
{
    Box(CString::Formatted(u"Pivrel - Online-Update\nVersion %s\n\nUpdates werden nur installiert, wenn sie mit dem "
                           u"Schlüssel der Programmsammlung signiert sind.",
                           m_options.ownVersion),
        u"Programminfo", MB_OK | MB_ICONINFORMATION);
}

void CDlgMain::reject()
{
    // Escape or "Beenden" during a download only asks the worker to stop, and the window stays
    // open.
    if (m_running) {
        if (m_pJob)
            m_pJob->stop = 1;
        UpdateButton();
        return;
    }
    // Set before closing so that a later OnDownloadDone installs nothing.
    m_closing = true;
    QDialog::reject();
}

void CDlgMain::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    // Waits (and answers the worker) before the base class closes the window.
    WaitForWorker();
    QDialog::closeEvent(event);
}

void CDlgMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag of URLs is accepted here; the check for .pivrel files happens on drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CDlgMain::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        CString file = FromQString(url.toLocalFile());
        // Surrounding quotes are trimmed. Only the first .pivrel among the dropped files is
        // installed.
        file.Trim(u'"');
        if (file.Right(7).CompareNoCase(u".pivrel") == 0) {
            event->acceptProposedAction();
            installHotfix(file);
            return;
        }
    }
}
