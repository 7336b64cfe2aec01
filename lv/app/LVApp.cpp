// Start-up, shutdown and the application-wide commands.
#include "lv/app/LVApp.h"
#include "catalogue/zanKatalog.h"
#include "lv/app/DlgProjektManager.h"
#include "lv/app/LVCatalogue.h"
#include "uiext/zanStdOut.h"

#include <cstdio>

#include <QApplication>

#include "afxui/CDocTemplate.h"
#include "exchange/ui/ExcelExportPages.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "exchange/ui/ExchangeChoiceWnd.h"
#include "framework/DaoPM.h"
#include "framework/FilePM.h"
#include "hollix/Edition.h"
#include "hollix/Localizer.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegFunctions.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "hollix/ZanvikLib.h"
#include "hollix/ui/DialogExt.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/AppShell.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/OnlineHelp.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/app/ShellRegistration.h"
#include "lv/app/StatusProgress.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/editor/DlgSAPLogin.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/RulerBar.h"
#include "lv/sap/LVSapQuery.h"
#include "uiext/zanStdOut.h"
#include "material/vdiui/VdiWindowsUi.h"
#include "win32/Module.h"
#include "win32/PromptService.h"
#include "win32/PathUtil.h"
#include "win32/QtString.h"

namespace {
CLVApp* g_pLVApp = nullptr;
} // namespace

CLVApp* GetLVApp()
{
    return g_pLVApp;
}

IMPLEMENT_DYNAMIC(CLVApp, CWinApp)

BEGIN_MESSAGE_MAP(CLVApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, &CLVApp::OnAppAbout)
ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, &CLVApp::OnFileOpenLV)
ON_COMMAND(ID_HELP, &CLVApp::OnHelp)
ON_COMMAND(ID_HELP_FINDER, &CLVApp::OnHelpFinder)
END_MESSAGE_MAP()

CLVApp::CLVApp() : m_Module(nullptr), m_pShell(std::make_unique<CLvAppShell>())
{
    g_pLVApp = this;
}

CLVApp::~CLVApp()
{
    if (m_bStarted)
        RemoveOwnPid(GetEditionInfo().m_strSettingsKey);
    // The document goes first: it may still ask the GUI manager while it closes.
    CloseAllDocuments(TRUE);
    delete m_pGuiManager;
    m_pGuiManager = nullptr;
    if (&LvShell() == m_pShell.get())
        SetLvShell(nullptr);
    if (g_pLVApp == this)
        g_pLVApp = nullptr;
}

CString CLVApp::GetModuleString(DllModule::EGetType kind) const
{
    if (kind == DllModule::ModuleFolder)
        return GetProgramFolder();
    return m_Module.Get(kind);
}

CString CLVApp::GetProgramFolder() const
{
    return GetInstallBase();
}

CString CLVApp::GetRegistryKey() const
{
    return GetEditionInfo().m_strSettingsKey;
}

void CLVApp::SetAppName(const CString& name)
{
    m_pszAppName = name;
    QApplication::setApplicationDisplayName(ToQString(name));
}

CString CLVApp::FileFromArguments(const std::vector<CString>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const CString& a = args[i];
        if (a.IsEmpty())
            continue;
        bool bSwitch = a[0] == u'-' || (a[0] == u'/' && a.Find(u'/', 1) < 0 && !PathExists(a));
        if (a.Left(8).CompareNoCase(u"Edition=") == 0)
            continue;
        if (bSwitch) {
            CString body = a.Mid(a.Left(2) == u"--" ? 2 : 1);
            if (body.CompareNoCase(u"Edition") == 0)
                ++i; // its value follows
            continue;
        }
        return a;
    }
    return CString();
}

BOOL CLVApp::InitInstance()
{
    // 1-4: the runtime libraries and the program's translation module.
    HMODULE self = GetModuleHandle(nullptr);
    CTranslationManager::GetInstance()->AddModule(self);
    m_Module.Init(self);
    SetLvShell(m_pShell.get());
    // An LV another program holds is shown for reading, not worked on with changes that could not be saved.
    CDaoPM::ShowHeldFilesForReading(true);
    // The exchange facade shows the windows of the pages that have one.
    RegisterExcelExportWindows();
    // Import and export ask through the exchange library's windows.
    RegisterExchangeWindows();
    // The manufacturers' catalogue of the grid's article commands: the user's material data sets.
    LvInstallCatalogue();
    // The project search walks the folders on worker threads and tells of a damaged index in the output view.
    InstallProjectSearchThreads();
    CProjectSearchIndex::SetOutputLine([](const CString& line) { CzanStdOut::StdOut(line); });
    // Long imports and exports show their progress in the status bar and end on Escape.
    InstallStatusProgress();
    // The material library's VDI windows: step debugger, main-group and variants dialogs.
    RegisterVdiWindows();
    // The SAP connection of every LV document: its login dialog and its log in the output view, and on the
    // program's error output as well (where the session's journal keeps it beyond the output view's lines).
    LvSapInstall();
    CDlgSAPLogin::Install();
    SetLvSapOutput([](const CString& text) {
        CzanStdOut::StdOut(text);
        CString line = text;
        line.TrimRight(u"\r\n");
        std::fprintf(stderr, "Tenvaro: %s\n", line.ToUtf8().c_str());
    });

    // 5: the edition.
    if (!GetEditionInfo().Select(m_args, GetProgramFolder()))
        return FALSE;
    const CEditionInfo& edition = GetEditionInfo();

    // 7: language.
    CString language;
    CRegUtil::getLanguage(language, true);
    CLangFilter::GetInstance()->CheckLanguage(language, 0);
    CTranslationManager::GetInstance()->SetLanguage(language);
    CLocalizer::instance()->SetLanguage(language);

    // 8: registry key and application name.
    SetAppName(edition.m_strProduct);
    m_pszProfileName = edition.m_strProduct;
    SetRegistryKey(edition.m_strCompany);
    SetAppName(edition.m_strAppTitle);
    CPromptService::Instance().SetAppTitle(edition.m_strAppTitle);

    // 10: the older name of the print-layouts setting.
    MigratePrintLayoutsSetting();

    // 11: the GUI manager.
    m_pGuiManager = new CLVGuiManager;
    if (!CGuiManager::GetInstance()->Init())
        return FALSE;

    // 12: one running instance unless the user insists.
    if (IsOtherInstanceRunning(edition.m_strSettingsKey, CFilePath::GetFileName(m_Module.Get(DllModule::FileName)))) {
        CString text;
        text.Format(AppText(u"Es wird nicht empfohlen mehrere Programminstanzen von '%s' gleichzeitig laufen zu "
                            u"lassen.\nWollen Sie trotzdem eine weitere Instanz starten?"),
                    m_pszAppName);
        if (AfxMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
            return FALSE;
    } else {
        StoreOwnPid(edition.m_strSettingsKey);
    }
    m_bStarted = true;

    // 13: the instance lock.
    if (!m_Lock.Create(u"Zanvik LV"))
        m_pGuiManager->SetOtherInstanceHoldsMutex(1);

    // 14: document template and file type.
    AddDocTemplate(
        new CLVDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CLVDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CLVView)));
    if (RegisterShellFileTypes(m_Module.Get(DllModule::FileName), edition.m_strAppTitle) < 0)
        std::fprintf(stderr,
                     "Tenvaro: Der Dateityp LV wurde nicht beim Desktop angemeldet, weil seine Dateien im Ordner %s "
                     "nicht geschrieben werden konnten.\n",
                     ShellDataFolder().ToUtf8().c_str());

    // 15: the command line: the named LV file, else a new one.
    CString file = FileFromArguments(m_args);
    // A file that cannot be opened is named, and the program starts with a new LV in its main window instead.
    if (!file.IsEmpty() && !FileExists(file))
        AfxMessageBox(CString::Formatted(AppText(u"Die Datei '%s' wurde nicht gefunden."), file),
                      MB_OK | MB_ICONEXCLAMATION);
    if (file.IsEmpty() || !FileExists(file) || OpenDocumentFile(file) == nullptr) {
        OnFileNew();
        if (CLVDoc::GetLVDoc() == nullptr)
            return FALSE;
    }
    m_pShell->ApplyPendingTimer();

    // 16-17: icons, placement, title.
    auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (pFrame == nullptr)
        return FALSE;
    // The format bar and the ruler stand from the start (disabled until a text is edited), so that nothing moves
    // when the first rich text is entered.
    CFormatBar::GetBar(pFrame);
    CRulerBar::GetBar(pFrame);
    if (CFormatBar* bar = CFormatBar::GetExisting())
        bar->SyncToView(nullptr);
    if (CRulerBar* ruler = CRulerBar::GetExisting())
        ruler->SyncToView(nullptr);
    pFrame->RecalcLayout();
    LoadIcons(pFrame, nullptr, nullptr, GetProgramFolder() + edition.m_strEditionName + u".ico");
    pFrame->Load();
    pFrame->UpdateWindow();
    pFrame->SetTitle(m_pszAppName);
    pFrame->OnUpdateFrameTitle(TRUE);

    // 18-20: splash, help.
    CDynSplashWnd::GetInstance()->SetMinShowTime(1000);
    COnlineHelp::GetInstance()->Init(GetProgramFolder(), pFrame);
    CDynSplashWnd::GetInstance()->Show(FALSE, nullptr);
    return TRUE;
}

int CLVApp::ExitInstance()
{
    // The catalogue closes with the program: what was changed in it is written.
    CzanKatalog::Close();
    CLocalizer::destroy();
    return CWinApp::ExitInstance();
}

BOOL CLVApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    if (pGui != nullptr && pGui->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CWinApp::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CLVApp::OnAppAbout()
{
    CString revisionFile = GetProgramFolder() + CLocalizer::GetVersionName() + u"_revision.prdx";
    CString text;
    CString a;
    CString b;
    GetRevisionText(GetModuleString(DllModule::ProgramPath), revisionFile, text, a, b);
    CDynAboutBox dlg(nullptr);
    dlg.SetText(text, 2);
    dlg.SetBitmapFile(CLocalizer::GetLocalizedFileEx(GetProgramFolder() + u"About.bmp", 1, 1, 0, 1,
                                                     GetEditionInfo().m_strEditionName));
    dlg.SetRegistryPath(GetEditionInfo().m_strSettingsKey + u"\\Dialogs", u"DynAboutBox_WndPos");
    dlg.DoModal();
}

void CLVApp::OnFileOpenLV()
{
    // The open LV's folder; for a new LV (its file lives in the program's private folder) the folder last used
    // for LVs.
    CString name = CLVPersistanceManager::GetLvFolder() + u"*.zlv";
    if (CLVDoc* pDoc = CLVDoc::GetLVDoc()) {
        if (auto* pPM = dynamic_cast<CFilePM*>(pDoc->GetPM()); pPM != nullptr && !pPM->IsTemporary())
            name = pPM->GetWorkDir() + u"*.zlv";
    }
    POSITION pos = GetFirstDocTemplatePosition();
    CDocTemplate* pTemplate = pos ? GetNextDocTemplate(pos) : nullptr;
    if (!DoPromptFileName(name, 0, 0, TRUE, pTemplate))
        return;
    // A file that cannot be opened, or that is no LV, is refused before the open LV is given up for it: that one
    // stays open.
    if (!CLVPersistanceManager::CheckLvFile(name))
        return;
    OpenDocumentFile(name);
    CLVPersistanceManager::ForgetCheckedLvFile();
}

void CLVApp::OnHelp()
{
    DWORD helpId = DialogEx::GetFocusHelpID();
    if (helpId == 0)
        if (auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance()))
            helpId = gui->HelpIdOfFocus();
    COnlineHelp::GetInstance()->OpenForHelpId(helpId);
}

void CLVApp::OnHelpFinder()
{
    COnlineHelp::GetInstance()->Open();
}

void CLVApp::MigratePrintLayoutsSetting()
{
    CString current;
    CString older;
    if (ReadSettingsString(u"PrintLayoutsPath", current) || !ReadSettingsString(u"MaskePath", older))
        return;
    CString upper = older;
    upper.MakeUpper();
    if (upper.Find(u"USER-STANDARDS\\MASKEN\\") >= 0 || upper.Find(u"USER-STANDARDS/MASKEN/") >= 0)
        return;
    WriteSettingsString(u"PrintLayoutsPath", older);
}

CString CLVApp::GetDefaultPrintLayoutsPath(BOOL bLocalised)
{
    CString folder = PathJoin(GetModuleString(DllModule::LayoutBase), u"PrintLayouts") + u"/";
    if (!bLocalised)
        return folder;
    if (IsVersion(u"ZanvikLV"))
        return CLocalizer::instance()->GetLocalizedFile(folder, 0);
    return folder + CLocalizer::GetVersionName() + u"/";
}

CString CLVApp::GetPrintLayoutsPath(BOOL bLocalised)
{
    CString path;
    ReadSettingsString(u"PrintLayoutsPath", path);
    return path.IsEmpty() ? GetDefaultPrintLayoutsPath(bLocalised) : path;
}

BOOL CLVApp::IsDefaultPrintLayoutsPath(const CString& folder)
{
    CString given = folder;
    given.Trim();
    CString def = GetDefaultPrintLayoutsPath(TRUE);
    CString trimmed = given;
    trimmed.TrimRight(u"/\\");
    CString last = PathFileNameOf(trimmed);
    if (last.GetLength() == 2) {
        CString defTrimmed = def;
        defTrimmed.TrimRight(u"/\\");
        return CDirPath::IsEqual(PathFolderOf(trimmed), PathFolderOf(defTrimmed)) ? TRUE : FALSE;
    }
    return CDirPath::IsEqual(given, def) ? TRUE : FALSE;
}

CString CLVApp::GetDefaultHeadLogoFile()
{
    return LvDefaultHeadLogoFile();
}

CString CLVApp::GetHeadLogoFile(BOOL bRelative, const CString& override)
{
    // The prints take the same file (LvShell().GetHeadLogoFile), in the program and in lvtool alike.
    const CString file = LvHeadLogoFile(override);
    if (bRelative && !file.IsEmpty() && file[0] == u'/' &&
        CDirPath::IsEqual(PathFolderOf(file), GetPrintLayoutsPath(FALSE)))
        return PathFileNameOf(file);
    return file;
}
