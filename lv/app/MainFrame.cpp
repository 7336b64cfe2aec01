// The main frame.
#include "lv/app/MainFrame.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CView.h"
#include "afxui/CWinApp.h"
#include "framework/GuiManager.h"
#include "hollix/Translation.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/AppMenu.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LockedKeys.h"
#include "lv/app/Resource.h"
#include "lv/app/UserStandardsDlg.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "uiext/zanFKeyBar.h"
#include "win32/Module.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

IMPLEMENT_DYNCREATE(CMainFrame, CPCFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CPCFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_CLOSE()
ON_MESSAGE(WM_GP_CTXCHANGE, &CMainFrame::OnCtxChangeMessage)
ON_COMMAND(ID_USER_STANDARDS, &CMainFrame::OnUserStandards)
ON_COMMAND_EX(ID_VIEW_FORMATBAR, &CMainFrame::OnBarCheck)
ON_UPDATE_COMMAND_UI(ID_VIEW_FORMATBAR, &CMainFrame::OnUpdateControlBarMenu)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

// The running version decides the toolbar, and only one version also looks at the edition prefix.
// A version that none of the checks names gets the default toolbar, and so does that one version
// without the prefix.
UINT CMainFrame::ToolBarResourceForEdition()
{
    if (IsVersion(u"ZanvikLV")) {
        if (IsEditionPrefix(u"ZanvikKestrane"))
            return IDR_TOOLBAR_KESTRANE;
        return IDR_TOOLBAR_DEFAULT;
    }
    if (IsVersion(u"QuarnelVorev"))
        return IDR_TOOLBAR_QUARNEL;
    if (IsVersion(u"TormakViaLV"))
        return IDR_TOOLBAR_TORMAK;
    if (IsVersion(u"KesmarLV"))
        return IDR_TOOLBAR_KESMAR;
    return IDR_TOOLBAR_DEFAULT;
}

// A -1 from the base frame stops here, so no bars are attached to a frame that failed to create.
// The menu is built and translated before SetMenu, so the frame never shows it untranslated.
int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CPCFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    RegisterToolBarResources();
    BuildMainMenu(m_menu);
    // The menu in the language of the interface (built here, after the client area).
    CTranslationManager::GetInstance()->AddModule(GetModuleHandle(nullptr))->TranslateMenu(&m_menu);
    SetMenu(&m_menu);
    InstallAccelerators();
    // The key watch is parented to this frame's widget, so it is removed together with the frame.
    InstallLockedKeyWatch(this);
    // The title timer fires every 400 ms and drives OnTimer's held-file check, its title refresh
    // and its FollowActiveView call.
    SetTimer(TIMER_TITLE, 400);
    CString appName = AfxGetApp() ? AfxGetApp()->m_pszAppName : CString();
    if (m_wndToolBar.CreateEx(this, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT,
                              WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                  CBRS_SIZE_DYNAMIC)) {
        m_wndToolBar.LoadToolBar(ToolBarResourceForEdition());
        m_wndToolBar.SetWindowText(CString::Formatted(u"%s Toolbar", appName));
        m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    }
    // Pane 0 is the message pane that Autosave and the locked-key status write to. Pane 1 is the
    // logo pane, borderless and 10 wide; the count 2 matches the array's two entries.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_LOGO};
    if (m_wndStatusBar.Create(this)) {
        m_wndStatusBar.SetIndicators(indicators, 2);
        m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_LOGO, SBPS_NOBORDERS, 10);
    }
    // The frame must accept docking before DockControlBar can place the toolbar in it.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    if (CzanFKeyBar* pKeys = CzanFKeyBar::GetBar(this)) {
        pKeys->SetWindowText(AppText(u"Zanvik LV Funktionstasten"));
        pKeys->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        // The function-key bar is handed over only when the running GUI manager is the LV one.
        if (auto* pGui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance()))
            pGui->SetFunctionKeys(pKeys);
    }
    return 0;
}

// The window placement is read under the edition's settings key. With nothing stored, the frame
// falls back to 1150 by 900 pixels, centred. The splash is shown before the GUI manager builds the
// panes, and the client counts as failed when there is no GUI manager.
BOOL CMainFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    (void)lpcs;
    InitRegistry(HKEY_CURRENT_USER, GetEditionInfo().m_strSettingsKey, u"MainFrame_WndPos", 0, 1);
    if (!Load()) {
        MoveWindow(0, 0, 1150, 900);
        CenterWindow();
    }
    CDynSplashWnd* pSplash = CDynSplashWnd::GetInstance();
    pSplash->SetImageFile(GetLocalizedEditionFile(GetInstallBase() + u"Splash.bmp", 1, 1, 0));
    pSplash->SetText(AppText(u"Initialisierung..."));
    pSplash->Show(TRUE, this);
    CGuiManager* pGui = CGuiManager::GetInstance();
    return pGui != nullptr && pGui->OnCreateClient(this, pContext) ? TRUE : FALSE;
}

// Always the LV document, whatever view is active, so OnCmdMsg's last step can reach it even when
// the focus is outside every view.
CDocument* CMainFrame::GetActiveDocument()
{
    return CLVDoc::GetLVDoc();
}

// Each accelerator gets one Qt shortcut owned by the frame's widget, so the shortcut dies with
// that widget. Window context lets it fire anywhere in the main window, and because auto-repeat is
// off, a held key runs the command once.
void CMainFrame::InstallAccelerators()
{
    QWidget* self = AfxWidgetFromHwnd(m_hWnd);
    if (self == nullptr)
        return;
    for (const AppAccelerator& accel : MainAccelerators()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(accel.key)), self);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        const UINT nID = accel.nID;
        QObject::connect(shortcut, &QShortcut::activated, self, [this, nID]() { RunAccelerator(nID); });
    }
}

// Passing TRUE to DoUpdate makes a command that nobody handles count as disabled too. Such an
// accelerator returns 0 without sending anything.
int CMainFrame::RunAccelerator(UINT nID)
{
    // As a translated accelerator: the command's enabling decides, a disabled command does nothing.
    CCmdUI state;
    state.m_nID = nID;
    state.DoUpdate(this, TRUE);
    if (!state.m_bEnabled)
        return 0;
    // The command is sent rather than posted, so it has already run when this returns 1.
    SendMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0);
    return 1;
}

// Example: a document named Bau that another user holds and that is modified gives "Bau
// (schreibgeschützt) * - " followed by the app name. With no document, the title is the app name
// alone.
void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    (void)bAddToTitle;
    if (m_hWnd == nullptr)
        return;
    CLVDoc* pDoc = CLVDoc::GetLVDoc();
    CString name;
    if (pDoc != nullptr) {
        auto* pPM = pDoc->GetLVPM();
        name = pDoc->GetDisplayName();
        if (pPM != nullptr && !pPM->GetHeldBy().IsEmpty())
            name += AppText(u" (schreibgeschützt)");
        if (pPM != nullptr && pPM->IsModified())
            name += u" *";
    }
    const CString appName = AfxGetApp() ? CString(AfxGetApp()->m_pszAppName) : CString();
    // An empty app name leaves the bare document name, and an empty document name leaves the bare
    // app name.
    CString title = name.IsEmpty() ? appName : appName.IsEmpty() ? name : name + u" - " + appName;
    QWidget* self = AfxWidgetFromHwnd(m_hWnd);
    // The title is set only when it changes, because the 400 ms timer calls this on every tick.
    if (self->windowTitle() != ToQString(title))
        self->setWindowTitle(ToQString(title));
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view that holds the keyboard focus answers first (a tree's clipboard commands), wherever the frame's
    // active view is.
    for (CWnd* pWnd = CWnd::GetFocus(); pWnd != nullptr && pWnd != this; pWnd = pWnd->GetParent()) {
        // Only the nearest view above the focus is tried, and the loop stops there whether or not
        // that view handled the command. The active view is skipped because the base frame routes
        // to it next.
        if (auto* pView = dynamic_cast<CView*>(CWnd::FromHandlePermanent(pWnd->m_hWnd))) {
            if (pView != GetActiveView() && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
            break;
        }
    }
    if (CPCFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The LV document answers its commands (save, save as, close) wherever the focus is.
    CDocument* pDoc = GetActiveDocument();
    return pDoc != nullptr && pDoc->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The running timer is killed first, so a new interval replaces the old one instead of adding a
// second. Example: 5 minutes gives 300000 ms. When saving is disabled or the count is zero or
// less, the timer stays off and m_nAutosaveMinutes stays 0, which is what IsAutosaveRunning reads.
void CMainFrame::SetAutosaveTimer(int enabled, int minutes)
{
    KillTimer(TIMER_AUTOSAVE);
    m_nAutosaveMinutes = 0;
    if (enabled && minutes > 0) {
        SetTimer(TIMER_AUTOSAVE, static_cast<UINT>(minutes) * 60000u);
        m_nAutosaveMinutes = minutes;
    }
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == TIMER_AUTOSAVE)
        Autosave();
    else if (nIDEvent == TIMER_TITLE) {
        // Not under a modal dialog, which may be working on the document.
        if (CLVDoc* pDoc = CLVDoc::GetLVDoc(); pDoc != nullptr && IsWindowEnabled())
            pDoc->ShowHeldFileAgainIfChanged();
        // The title is refreshed after the held-file check, so on the same tick it shows whatever
        // state that check left.
        OnUpdateFrameTitle(TRUE);
        if (auto* pGui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance()))
            pGui->FollowActiveView();
    }
}

void CMainFrame::Autosave()
{
    // A modal dialog disables the frame: nothing is saved under it.
    if (!IsWindowEnabled())
        return;
    CLVDoc* pDoc = CLVDoc::GetLVDoc();
    auto* pPM = pDoc ? dynamic_cast<CLVPersistanceManager*>(pDoc->GetPM()) : nullptr;
    // Nothing is saved when the workspace is unmodified, and a temporary workspace is never
    // autosaved.
    if (pPM == nullptr || !pPM->IsModified() || pPM->IsTemporary())
        return;
    // The message pane's text is kept and put back afterwards, so the autosave notice shows only
    // while the save runs.
    CString kept = m_wndStatusBar.GetPaneText(0);
    m_wndStatusBar.SetPaneText(0, AppText(u"Automatische Speicherung"));
    pPM->SaveWorkspace(nullptr);
    if (CGuiManager* pGui = CGuiManager::GetInstance())
        pGui->AfterWorkSpaceSave();
    m_wndStatusBar.SetPaneText(0, kept);
}

// Settings are saved and the GUI manager is told about the destruction before the base frame's
// OnDestroy runs.
void CMainFrame::OnDestroy()
{
    if (auto* pGui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance())) {
        pGui->SaveSettings();
        pGui->OnFrameDestroyed();
    }
    CPCFrameWnd::OnDestroy();
}

void CMainFrame::OnClose()
{
    CPCFrameWnd::OnClose();
}

// Forwards the context change to whatever GUI manager is running, and returns 0 in every case.
LRESULT CMainFrame::OnCtxChangeMessage(WPARAM, LPARAM)
{
    if (CGuiManager* pGui = CGuiManager::GetInstance())
        pGui->OnCtxChange();
    return 0;
}

// The backup folder is read from the edition's Dialogs key and handed to the dialog. The dialog's
// folder is written back after it closes, whichever way it closed.
void CMainFrame::OnUserStandards()
{
    const CString dialogs = GetEditionInfo().m_strSettingsKey + u"\\Dialogs";
    CString folder;
    CRegistry::ReadString(HKEY_CURRENT_USER, dialogs, u"UserStandardBackupPath", folder);
    CUserStandardsDlg dlg(folder, dialogs, this);
    dlg.DoModal();
    CRegistry::WriteString(HKEY_CURRENT_USER, dialogs, u"UserStandardBackupPath", dlg.GetBackupFolder());
}
