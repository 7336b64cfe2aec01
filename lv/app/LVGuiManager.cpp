// The program's GUI manager: panes, context switching, function keys and the commands of the LV editor.
#include "lv/app/LVGuiManager.h"

#include "lv/app/LockedKeys.h"
#include "lv/app/DlgOfferEvaluation.h"
#include "lv/app/DlgManuals.h"
#include "lv/app/DlgProjektManager.h"

#include "catalogue/zanKatalog.h"
#include "lv/app/LVProjectView.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "afx/AfxFileSafe.h"
#include <QApplication>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "hollix/ui/DialogExt.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CView.h"
#include "afxui/CWinApp.h"
#include "dao/CDaoRecordset.h"
#include "hollix/ProjektSchnittstelle.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/Din276.h"
#include "exchange/model/Travex.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVNewNode.h"
#include "lv/app/OnlineUpdateStart.h"
#include "lv/app/ProgramStart.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVGridIds.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVOutputView.h"
#include "lv/editor/LVSapRebateDefaults.h"
#include "lv/editor/LVTreeView.h"
#include "lv/editor/WordPadView.h"
#include "material/store/MmdInterface.h"
#include "lv/sap/LVSapRebates.h"
#include "uiext/GpFormView.h"
#include "uiext/zanFKeyBar.h"
#include "uiext/zanSplitterWnd.h"
#include "uiext/zanTabWnd.h"
#include "win32/PathUtil.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {
// Builds the main frame's panes and then decides which views fill them as the user moves through
// the LV, the tenderer list, the text book and the address book. OnCreateClient lays out a tab
// window of navigator trees on the left and, on the right, an upper editor pane over a lower
// output pane; it relies on the sizes and font that Init reads from the settings. Tree and tab
// events arrive in HandleEvent and are entered as contexts. BeforeCtxChange ends pending input,
// OnCtxChange rebuilds the trees' levels or calls ViewsForContext to swap views into the panes,
// and SetFunctionKeys refits the key bar. Function keys post their commands to the main window,
// and OnCmdMsg passes those commands on to the shown pane views. Most command handlers act on the
// persistence manager of the current LV document and do nothing when no document is open.
CLVGuiManager::AddressBookOpener g_addressBookOpener = nullptr;
// The table of address-book hooks installed by SetAddressModule; every call through it checks the
// function pointer first, so a module whose pointers are null leaves the address panes and tab
// out.
LVAddressModule g_addressModule;

// The setting that names the project administration's program (Projekt › "Projektverwaltung starten").
constexpr const char16_t* kProjectAdminSetting = u"ProjectAdminProgram";

constexpr UINT kTreeImages = 1027;
// Icons of the four tabs in the order they are added: LV, PS, TB and AD.
constexpr UINT kTabIcons[] = {1294, 1295, 1320, 1321};
// Event masks the manager registers with: this one for the tab window, the next two for the LV
// tree and the tenderer tree.
constexpr unsigned long kTabMask = 3;
constexpr unsigned long kLVTreeMask = 0xE0000;
constexpr unsigned long kTendererTreeMask = 0x20000;

// "(%d,%d)" as the settings store sizes; read back from the first two runs of digits or minus signs.
bool ReadSize(const CString& name, CSize& size)
{
    CString text;
    if (!ReadSettingsString(name, text))
        return false;
    // The two numbers found so far. A minus sign counts as part of a number, so "(-5,12)" yields
    // -5 and 12, while a run of lone minus signs parses as 0.
    long v[2] = {0, 0};
    int found = 0;
    int i = 0;
    const int n = text.GetLength();
    // Skips everything that is not a digit or minus, then takes one run. For "(300,100)" it skips
    // "(", reads 300, skips ",", reads 100 and stops after the second run.
    while (found < 2 && i < n) {
        while (i < n && !(text[i] == u'-' || (text[i] >= u'0' && text[i] <= u'9')))
            ++i;
        int start = i;
        while (i < n && (text[i] == u'-' || (text[i] >= u'0' && text[i] <= u'9')))
            ++i;
        if (i > start)
            v[found++] = std::strtol(text.Mid(start, i - start).ToUtf8().c_str(), nullptr, 10);
    }
    // Fewer than two runs, as in an empty setting or "(300)", leaves size untouched, so callers
    // keep their defaults.
    if (found < 2)
        return false;
    size = CSize(static_cast<int>(v[0]), static_cast<int>(v[1]));
    return true;
}

void WriteSize(const CString& name, const CSize& size)
{
    // Writes in the same "(%d,%d)" form that ReadSize parses back.
    WriteSettingsString(name, CString::Formatted(u"(%d,%d)", static_cast<int>(size.cx), static_cast<int>(size.cy)));
}

// An empty ID gives -1, the value ViewsForContext treats as "no record chosen". Any other text
// goes through LvTextToLong.
long IdOf(const CString& text)
{
    if (text.IsEmpty())
        return -1;
    return LvTextToLong(text);
}

// The command's caption, for the "not available" message of OnNotAvailable. Ids without a case
// show as their number.
CString CommandName(UINT nID)
{
    switch (nID) {
    case ID_FILE_PRINT_PREVIEW: return AppText(u"Seitenansicht");
    case ID_FILE_PRINT: return AppText(u"Drucken");
    case ID_TENDERER_LIST: return AppText(u"Bieterkreis");
    case ID_LV_EXPORT: return AppText(u"Export");
    case ID_LV_IMPORT: return AppText(u"Import");
    case ID_OPTIONS: return AppText(u"Konfiguration");
    case ID_SAVE_THB: return AppText(u"Texthandbuch speichern");
    case ID_PROJECT_MANAGER: return AppText(u"Projekt-Manager");
    case ID_SAP_LOGIN: return AppText(u"Anmeldung");
    case ID_SAP_REBATES: return AppText(u"Vorgabewerte für Rabatte");
    case ID_ONLINE_UPDATE: return AppText(u"Online-Update");
    case ID_MANUALS: return AppText(u"Handbücher");
    case ID_PROJECT_ADMIN: return AppText(u"Projektverwaltung starten");
    case ID_PROJECT_DATA_IMPORT: return AppText(u"Projektdaten importieren");
    case ID_OFFER_EVALUATION: return AppText(u"Angebotsauswertung");
    case ID_SAP_QUERY: return AppText(u"SAP");
    default: return CString::Formatted(u"%u", nID);
    }
}

} // namespace

// Gives the class runtime information with CGuiManager as its base.
IMPLEMENT_DYNAMIC(CLVGuiManager, CGuiManager)

#define LV_ONE_COMMAND(id, fn) ON_COMMAND_RANGE(id, id, fn)
#define LV_ONE_UPDATE(id, fn) ON_UPDATE_COMMAND_UI_RANGE(id, id, fn)

BEGIN_MESSAGE_MAP(CLVGuiManager, CGuiManager)
ON_COMMAND_RANGE(ID_NEW_LOT, ID_NEW_TITLE, &CLVGuiManager::OnNewNode)
ON_COMMAND(ID_ADDRESS_BOOK, &CLVGuiManager::OnAddressBook)
ON_COMMAND(ID_STANDARD_SIZE, &CLVGuiManager::OnStandardSize)
LV_ONE_COMMAND(ID_VIEW_TABLE, &CLVGuiManager::OnViewMode)
LV_ONE_COMMAND(ID_VIEW_SHORTTEXT, &CLVGuiManager::OnViewMode)
LV_ONE_COMMAND(ID_VIEW_WYSIWYG, &CLVGuiManager::OnViewMode)
LV_ONE_COMMAND(ID_VIEW_CALC, &CLVGuiManager::OnViewMode)
LV_ONE_UPDATE(ID_VIEW_TABLE, &CLVGuiManager::OnUpdateViewMode)
LV_ONE_UPDATE(ID_VIEW_SHORTTEXT, &CLVGuiManager::OnUpdateViewMode)
LV_ONE_UPDATE(ID_VIEW_WYSIWYG, &CLVGuiManager::OnUpdateViewMode)
LV_ONE_UPDATE(ID_VIEW_CALC, &CLVGuiManager::OnUpdateViewMode)
ON_COMMAND_RANGE(ID_FKEY_FIRST, ID_FKEY_LAST, &CLVGuiManager::OnFunctionKey)
ON_COMMAND(ID_DIN276, &CLVGuiManager::OnDin276)
ON_COMMAND(ID_UPDATE_FROM_THB, &CLVGuiManager::OnUpdateFromTextBook)
ON_COMMAND(ID_MERGE_TITLES, &CLVGuiManager::OnMergeTitles)
ON_COMMAND(ID_PACKING_UNITS, &CLVGuiManager::OnPackingUnits)
LV_ONE_UPDATE(ID_TENDERER_LIST, &CLVGuiManager::OnUpdateNeedsStructure)
LV_ONE_UPDATE(ID_LV_EXPORT, &CLVGuiManager::OnUpdateNeedsStructure)
LV_ONE_UPDATE(ID_DIN276, &CLVGuiManager::OnUpdateNeedsStructure)
LV_ONE_UPDATE(ID_UPDATE_FROM_THB, &CLVGuiManager::OnUpdateNeedsStructure)
LV_ONE_UPDATE(ID_MERGE_TITLES, &CLVGuiManager::OnUpdateNeedsStructure)
LV_ONE_UPDATE(ID_FILE_SAVE, &CLVGuiManager::OnUpdateSave)
LV_ONE_UPDATE(ID_FILE_SAVE_AS, &CLVGuiManager::OnUpdateSave)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CLVGuiManager::OnFilePrintPreview)
ON_COMMAND(ID_FILE_PRINT, &CLVGuiManager::OnFilePrint)
ON_COMMAND(ID_TENDERER_LIST, &CLVGuiManager::OnTendererList)
ON_COMMAND(ID_LV_EXPORT, &CLVGuiManager::OnLvExport)
ON_COMMAND(ID_LV_IMPORT, &CLVGuiManager::OnLvImport)
ON_COMMAND(ID_OPTIONS, &CLVGuiManager::OnOptions)
ON_COMMAND_RANGE(ID_VDI_HEAT_GENERATORS, ID_VDI_RADIATORS, &CLVGuiManager::OnVdiChooseProduct)
ON_COMMAND(ID_VDI_DEBUG_MODE, &CLVGuiManager::OnVdiDebugMode)
LV_ONE_UPDATE(ID_VDI_DEBUG_MODE, &CLVGuiManager::OnUpdateVdiDebugMode)
ON_COMMAND_RANGE(ID_MAT_BASKET, ID_MAT_BASKET_EX, &CLVGuiManager::OnMatBasket)
ON_COMMAND(ID_MAT_CHOOSE_SET, &CLVGuiManager::OnMatChooseSet)
ON_COMMAND(ID_MAT_DATANORM, &CLVGuiManager::OnMatDatanorm)
ON_COMMAND(ID_MAT_BASKET_TAKE, &CLVGuiManager::OnMatBasketTake)
ON_UPDATE_COMMAND_UI(ID_MAT_BASKET_TAKE, &CLVGuiManager::OnUpdateMatBasketTake)
ON_COMMAND(ID_SAVE_THB, &CLVGuiManager::OnSaveTextBook)
ON_COMMAND(ID_PROJECT_MANAGER, &CLVGuiManager::OnProjectManager)
ON_COMMAND(ID_SAP_LOGIN, &CLVGuiManager::OnSapLogin)
ON_UPDATE_COMMAND_UI(ID_SAP_LOGIN, &CLVGuiManager::OnUpdateSapLogin)
ON_COMMAND(ID_SAP_REBATES, &CLVGuiManager::OnSapRebates)
ON_UPDATE_COMMAND_UI(ID_SAP_REBATES, &CLVGuiManager::OnUpdateSapRebates)
ON_COMMAND(ID_ONLINE_UPDATE, &CLVGuiManager::OnOnlineUpdate)
ON_COMMAND(ID_MANUALS, &CLVGuiManager::OnManuals)
ON_COMMAND(ID_PROJECT_ADMIN, &CLVGuiManager::OnProjectAdministration)
ON_COMMAND(ID_PROJECT_DATA_IMPORT, &CLVGuiManager::OnProjectDataImport)
ON_COMMAND(ID_OFFER_EVALUATION, &CLVGuiManager::OnOfferEvaluation)
ON_COMMAND(ID_SAP_QUERY, &CLVGuiManager::OnSapQuery)
END_MESSAGE_MAP()

CLVGuiManager::CLVGuiManager()
{
    // The stored view mode, with default "1". ModeOf maps 0 to WYSIWYG, 1 to short text, 2 to
    // table and 3 to calculation.
    int mode = 1;
    ReadSettingsInt(u"LVAnsicht", mode, u"1");
    // A stored value outside 0..3 falls back to short text; a stored 7, for example, gives 1.
    m_nViewMode = mode < 0 || mode > 3 ? 1 : mode;
}

CLVGuiManager::~CLVGuiManager()
{
    // The print job and the static view table are let go before the owned windows are deleted.
    DeletePrintJob();
    CLVEditorPanes::ForgetViews();
    // The splitters and the tab window are the manager's; their windows went with the main window.
    delete m_pOwnedTab;
    // OnFrameDestroyed clears m_pOuter, m_pInner and m_pTab but not the m_pOwned pointers, so
    // these deletes still reach the splitter and tab objects after the frame has gone.
    delete m_pOwnedInner;
    delete m_pOwnedOuter;
}

// OnAddressBook calls the opener only when no address navigator tab exists.
void CLVGuiManager::SetAddressBookOpener(AddressBookOpener opener)
{
    g_addressBookOpener = opener;
}

// Must be set before OnCreateClient for the address list, editor and navigator to be made, since
// only that call asks Initialize.
void CLVGuiManager::SetAddressModule(const LVAddressModule& module)
{
    g_addressModule = module;
}

const LVAddressModule& CLVGuiManager::GetAddressModule()
{
    return g_addressModule;
}

// The command's caption goes into the message text at %s.
CString CLVGuiManager::NotAvailableText(const CString& command)
{
    return CString::Formatted(AppText(u"\"%s\" ist in dieser Installation nicht verfügbar."), command);
}

// Null when no LV document is open; the handlers below check for that and return early.
CLVPersistanceManager* CLVGuiManager::GetLVPM() const
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    return doc ? doc->GetLVPM() : nullptr;
}

// Non-zero only with an open document whose structure is not empty. OnUpdateNeedsStructure uses it
// to grey the structure commands.
int CLVGuiManager::HasStructure() const
{
    CLVPersistanceManager* pm = GetLVPM();
    return pm != nullptr && !pm->IsStructureEmpty();
}

CzanStdOut* CLVGuiManager::GetOutputView() const
{
    return m_pOutput;
}

// The lower pane is row 1 of the inner splitter. This is null before OnCreateClient, after the
// frame is destroyed, or when that pane is no CView.
CView* CLVGuiManager::GetLowerView() const
{
    return m_pInner ? dynamic_cast<CView*>(m_pInner->GetPane(1, 0)) : nullptr;
}

// ---- settings ----

int CLVGuiManager::Init()
{
    // A font size of 0, which is the read's default, means no font was ever stored. Courier New at
    // 90 tenths of a point (9 pt, as CreatePointFont counts) is then written for later starts.
    ReadSettingsString(u"FontName", m_strFontName);
    ReadSettingsInt(u"FontSize", m_nFontSize, u"0");
    if (m_nFontSize == 0) {
        m_nFontSize = 90;
        m_strFontName = u"Courier New";
        WriteSettingsInt(u"FontSize", m_nFontSize);
        WriteSettingsString(u"FontName", m_strFontName);
    }
    m_Font.CreatePointFont(m_nFontSize, m_strFontName);
    ReadSettingsInt(u"BeepOnTextInput", m_bBeepOnTextInput, u"0");
    // Defaults for the two edit signals; SetEditSignals hands them to the panes only when
    // BeepOnTextInput is on.
    ReadSettingsInt(u"EditSignal1", m_nEditSignal1, u"2");
    ReadSettingsInt(u"EditSignal2", m_nEditSignal2, u"8");
    CSize left(300, 100);
    // The left pane's width must lie in 1..500 and its height must be positive. A stored
    // "(600,100)", for example, falls back to 300 by 100.
    if (!ReadSize(u"LeftPane", left) || left.cx < 1 || left.cx > 500 || left.cy <= 0)
        left = CSize(300, 100);
    m_sizeLeft = left;
    CSize upper(530, 450);
    // The upper pane only needs positive sizes.
    if (!ReadSize(u"UpperPane", upper) || upper.cx <= 0 || upper.cy <= 0)
        upper = CSize(530, 450);
    m_sizeUpper = upper;
    // How many lines of a long text make its short text in exports and prints; written back when missing, so
    // that the exchange library, which reads the setting itself, finds it too.
    CTravex::ReadSettingsInt(u"ZeilenKurztext", m_nShortTextLines, 2);
    CTravex::ReadSettingsInt(u"NimmKurztext", m_bTakeShortText, 1);
    // The grids get this line count through m_GridSettings, which OnCreateClient hands to every
    // pane view, so it must be set before the base Init.
    m_GridSettings.m_nShortTextLines = m_nShortTextLines;
    return CGuiManager::Init();
}

void CLVGuiManager::SetShortTextOptions(int lines, int takeShortText)
{
    // Both options are stored even when the line count stays the same.
    m_nShortTextLines = lines;
    m_bTakeShortText = takeShortText;
    // When the grids already use this line count, no pane is touched.
    if (m_GridSettings.m_nShortTextLines == lines)
        return;
    // Only the two editing slots are handed the changed settings again; their grids show the short
    // texts.
    m_GridSettings.m_nShortTextLines = lines;
    for (int slot : {LVPANE_EDIT, LVPANE_TENDERER_EDIT})
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->SetGridSettings(&m_GridSettings);
}

void CLVGuiManager::SaveLayout()
{
    // Nothing is written without a main window and a tab window that still has its window.
    if (AfxGetMainWnd() == nullptr || m_pTab == nullptr || m_pTab->m_hWnd == nullptr)
        return;
    CRect tab;
    m_pTab->GetClientRect(&tab);
    // The tab window's client size becomes the LeftPane setting that Init reads back into
    // m_sizeLeft.
    WriteSize(u"LeftPane", CSize(tab.Width(), tab.Height()));
    if (m_pCurrentUpper != nullptr && m_pCurrentUpper->m_hWnd != nullptr) {
        CRect upper;
        m_pCurrentUpper->GetClientRect(&upper);
        // The pane's height as the splitter gives it (the view's client area lies inside its frame: stored as the
        // pane's height, it would lose that much at every start).
        int height = upper.Height();
        // GetRowInfo overwrites height with row 0's current splitter height. The minimum it
        // returns in least is not stored.
        int least = 0;
        if (m_pInner != nullptr)
            m_pInner->GetRowInfo(0, height, least);
        WriteSize(u"UpperPane", CSize(upper.Width(), height));
    }
    // As the last step, the output view is unhooked from the program-wide output.
    CzanStdOut::SetStdOut(nullptr);
}

void CLVGuiManager::OnFrameDestroyed()
{
    // Every window pointer is cleared because those windows died with the frame. The m_pOwned
    // pointers stay set for the destructor.
    m_pOuter = m_pInner = nullptr;
    m_pTab = nullptr;
    m_pPlaceholder = m_pSparePlaceholder = m_pCurrentUpper = nullptr;
    m_pLVTree = m_pTendererTree = nullptr;
    m_pOutput = nullptr;
    m_pAdrNavigator = m_pAdrList = m_pAdrEditor = nullptr;
    m_pKatEditor = m_pKatList = nullptr;
    m_pFrame = nullptr;
    CLVEditorPanes::ForgetViews();
    // The text book's views went with the frame (a frame closed before the program ends, as when the file named
    // on the command line does not open and a new LV's frame follows).
    CzanKatalog::ForgetViews();
    // The program-wide output is cleared only when it still names a view.
    if (CzanStdOut::GetStdOut() != nullptr)
        CzanStdOut::SetStdOut(nullptr);
}

void CLVGuiManager::SetFont(const CString& name)
{
    // The name is taken first. When Init has not yet set a size, the same first-run default as in
    // Init replaces both name and size.
    m_strFontName = name;
    if (m_nFontSize == 0) {
        m_nFontSize = 90;
        m_strFontName = u"Courier New";
        WriteSettingsInt(u"FontSize", m_nFontSize);
        WriteSettingsString(u"FontName", m_strFontName);
    }
    // The old font object is released before the new one is created in it.
    m_Font.DeleteObject();
    m_Font.CreatePointFont(m_nFontSize, m_strFontName);
    ApplyTextFont();
    // The output view measures its lines in the new font at once, as the editors take it at once.
    if (m_pOutput != nullptr)
        CzanStdOut::SetStdFont(&m_Font);
    // Refresh redraws with the new font.
    Refresh(nullptr, 0);
}

void CLVGuiManager::ApplyTextFont()
{
    // When font creation failed and there is no handle, the panes get null instead of the empty
    // font.
    CFont* font = m_Font.GetSafeHandle() != nullptr ? &m_Font : nullptr;
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->SetTextFont(font);
}

void CLVGuiManager::SetEditSignals(int s1, int s2)
{
    // The signals are stored, written to the settings and passed to every pane slot.
    // OnCreateClient calls this only when beeping on text input is on.
    m_nEditSignal1 = s1;
    m_nEditSignal2 = s2;
    WriteSettingsInt(u"EditSignal1", s1);
    WriteSettingsInt(u"EditSignal2", s2);
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->SetEditSignals(s1, s2);
}

CString CLVGuiManager::GetShortTextLines(const CString& text) const
{
    // The text limited to the configured number of lines (2 unless the setting says otherwise).
    return LimitLines(text, m_nShortTextLines);
}

// ---- panes ----

void CLVGuiManager::UpdateHeaderForm(int storeShownDates)
{
    // Only the project view, and only once it has a window.
    auto* head = dynamic_cast<CLVProjectView*>(CLVEditorPanes::GetView(LVPANE_PROJECT));
    if (head == nullptr || head->GetSafeHwnd() == nullptr)
        return;
    head->ShowDeliveryState();
    // A non-zero argument also stores the dates the form shows.
    if (storeShownDates)
        head->StoreShownDates();
}

int CLVGuiManager::InitializeCatalogue() const
{
    // A second instance keeps its own copy of every catalogue in memory: whatever it wrote back would undo what the
    // first one saved in the meantime.
    const bool textBooksOnly = IsBrandEdition() || IsVersion(u"Morvel");
    // Brand editions and one named version load only ".THB" catalogues; otherwise no filter is
    // passed. m_bOtherInstance tells the catalogue that a first instance is running.
    return CzanKatalog::Initialize(nullptr, m_bOtherInstance, textBooksOnly ? L".THB" : nullptr);
}

int CLVGuiManager::OnCreateClient(CFrameWnd* frame, CCreateContext* ctx)
{
    // The frame is kept first; SetFunctionKeys, ActiveViewIsEditor and OnCmdMsg go through it.
    m_pFrame = frame;
    // doc may be null when there is no creation context. The views below are then created without
    // a document.
    CDocument* doc = ctx ? ctx->m_pCurrentDoc : nullptr;
    // The document's own view: it carries the document template's frame, shows nothing itself.
    if (ctx != nullptr && ctx->m_pNewViewClass != nullptr) {
        // The document's view gets the id AFX_IDW_PANE_FIRST + 0x80 so that it does not take
        // AFX_IDW_PANE_FIRST, which the outer splitter is created with below. A failure makes
        // frame creation fail with 0.
        CCreateContext hidden = *ctx;
        auto* pView = AfxCreateObjectAs<CWnd>(ctx->m_pNewViewClass);
        if (pView == nullptr ||
            !pView->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), frame, AFX_IDW_PANE_FIRST + 0x80, &hidden))
            return 0;
    }
    // The view classes must be registered before GetViewClass is asked for each slot.
    RegisterLVEditorViews();
    RegisterProjectViews();
    // 1. The editor views of every slot, hidden children of the frame until a context calls for them.
    for (int slot = 0; slot < LVPANE_COUNT; ++slot) {
        // If any slot's view cannot be created, the whole client creation fails.
        CView* view = CreateView(doc, CLVEditorPanes::GetViewClass(slot), 0, frame, AFX_IDW_PANE_LAST);
        if (view == nullptr)
            return 0;
        view->ShowWindow(SW_HIDE);
        if (auto* pane = dynamic_cast<ILVPaneView*>(view)) {
            // The grid shows the view mode the menu ticks, its rows as high as the settings say.
            pane->SetGridSettings(&m_GridSettings);
            // Only the LV edit slot shows the menu's view mode; every slot gets the shared grid
            // settings and learns its slot number.
            if (slot == LVPANE_EDIT)
                pane->SetViewMode(m_nViewMode);
            pane->SetPaneSlot(slot);
        }
        CLVEditorPanes::SetView(slot, view);
        // OnInitialUpdate runs once the view is in the slot table.
        view->OnInitialUpdate();
    }
    // A second hidden placeholder; failing to create it does not stop creation.
    m_pSparePlaceholder = CreateView(doc, RUNTIME_CLASS(CzanNoView), 0, frame, AFX_IDW_PANE_LAST);
    if (m_pSparePlaceholder != nullptr)
        m_pSparePlaceholder->ShowWindow(SW_HIDE);

    // 2. The outer splitter: the tab window left, the right column.
    m_pOuter = m_pOwnedOuter = new CzanSplitterWnd;
    if (!m_pOuter->CreateStatic(frame, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return 0;
    CCreateContext context;
    if (ctx != nullptr)
        context = *ctx;
    context.m_pNewViewClass = RUNTIME_CLASS(CzanNoView);
    // The left pane starts as a placeholder; the tab window replaces it further down.
    if (!m_pOuter->CreateView(0, 0, RUNTIME_CLASS(CzanNoView), m_sizeLeft, &context))
        return 0;
    // The left column is at least 120 wide.
    m_pOuter->SetColumnInfo(0, m_sizeLeft.cx, 120);
    // 3. The right column: the editor pane above, the output view below.
    m_pInner = m_pOwnedInner = new CzanSplitterWnd;
    // The inner splitter is a child of the outer one and takes the id of its pane (0,1).
    if (!m_pInner->CreateStatic(m_pOuter, 2, 1, WS_CHILD | WS_VISIBLE | WS_BORDER, m_pOuter->IdFromRowCol(0, 1)))
        return 0;
    if (!m_pInner->CreateView(0, 0, RUNTIME_CLASS(CzanNoView), m_sizeUpper, &context))
        return 0;
    context.m_pNewViewClass = RUNTIME_CLASS(CLVOutputView);
    // The output view starts at size 0; the row sizes set below decide its height.
    if (!m_pInner->CreateView(1, 0, RUNTIME_CLASS(CLVOutputView), CSize(0, 0), &context))
        return 0;
    // The upper row starts at the stored height with a minimum of 60; the lower row starts at 160
    // with a minimum of 30.
    m_pInner->SetRowInfo(0, m_sizeUpper.cy, 60);
    m_pInner->SetRowInfo(1, 160, 30);
    // The output view keeps the height it starts with; what the window grows by goes to the editor pane.
    m_pInner->SetStretchRow(0);
    // The inner splitter's first upper view is the placeholder that ViewsForContext shows for
    // contexts without an editor.
    m_pPlaceholder = dynamic_cast<CView*>(m_pInner->GetPane(0, 0));
    m_pCurrentUpper = m_pPlaceholder;
    m_pOutput = dynamic_cast<CLVOutputView*>(m_pInner->GetPane(1, 0));
    // Without an output view as the lower pane, creation fails.
    if (m_pOutput == nullptr)
        return 0;
    // 4. The output view is the program-wide output and writes in the manager's font.
    m_pOutput->SetWindowText(AppText(u"Ausgabe"));
    CzanStdOut::SetStdOut(m_pOutput);
    CzanStdOut::SetStdFont(&m_Font);

    // 6. The address book's list and editor wait hidden in the editor pane.
    if (g_addressModule.Initialize != nullptr && g_addressModule.Initialize()) {
        if (g_addressModule.GetList != nullptr)
            m_pAdrList = g_addressModule.GetList(frame);
        if (g_addressModule.GetEditor != nullptr)
            m_pAdrEditor = g_addressModule.GetEditor(frame);
        for (CView* v : {m_pAdrList, m_pAdrEditor})
            if (v != nullptr)
                v->ShowWindow(SW_HIDE);
    }

    // 7. The tab window in the outer splitter's left pane.
    m_pTab = m_pOwnedTab = new CzanTabWnd;
    // The manager registers for tab events before the tab window is created.
    m_pTab->RegisterTarget(this, kTabMask);
    // The tab window's id is the outer pane (0,0)'s id plus 0x100, so it differs from that pane's
    // id. ChangeSplitterPane then puts it in that pane in place of the placeholder.
    if (!m_pTab->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), m_pOuter,
                        static_cast<UINT>(m_pOuter->IdFromRowCol(0, 0)) + 0x100, DWORD{0}))
        return 0;
    ChangeSplitterPane(m_pOuter, 0, 0, m_pTab, TRUE);

    // 8. and 9. The two structure trees.
    auto makeTree = [&](CLVTreeView*& tree, unsigned long mask) -> bool {
        // Both trees are children of the tab window and show the images of kTreeImages.
        tree = dynamic_cast<CLVTreeView*>(CreateView(doc, RUNTIME_CLASS(CLVTreeView), WS_BORDER, m_pTab, AFX_IDW_PANE_FIRST));
        if (tree == nullptr)
            return false;
        tree->CreateImageList(kTreeImages, 16, 1, RGB(255, 255, 255));
        tree->RegisterTarget(this, mask);
        return true;
    };
    // The LV tree is made first. If either tree fails, creation fails.
    if (!makeTree(m_pLVTree, kLVTreeMask) || !makeTree(m_pTendererTree, kTendererTreeMask))
        return 0;
    m_pLVTree->SetClipFormat(u"Zanvik LV 2.x");
    // The tenderer tree is locked for editing from the start; RebuildTreeRoots locks only the LV
    // tree by the LV's state.
    m_pTendererTree->LockEdit(1);
    // The order of the AddPane calls sets the order of the tabs: LV, PS, then TB and AD when
    // present.
    m_pTab->AddPane(m_pLVTree, AppText(u"LV"), kTabIcons[0]);
    m_pTab->AddPane(m_pTendererTree, AppText(u"PS"), kTabIcons[1]);
    // 10. The text book: its navigator in the tab, its article editor and list waiting hidden in the editor pane.
    CzanKatalog::SetFont(&m_Font);
    // The catalogue gets the manager's font before it is initialized and asked for its views.
    InitializeCatalogue();
    m_pKatEditor = CzanKatalog::GetEditor(frame);
    m_pKatList = CzanKatalog::GetList(frame);
    for (CView* v : {m_pKatEditor, m_pKatList})
        if (v != nullptr)
            v->ShowWindow(SW_HIDE);
    CView* textBook = CzanKatalog::GetNavigator(frame);
    // When the catalogue has no navigator, a placeholder view still gives the TB tab a pane.
    if (textBook == nullptr)
        textBook = CreateView(doc, RUNTIME_CLASS(CzanNoView), 0, m_pTab, AFX_IDW_PANE_LAST);
    if (textBook != nullptr)
        m_pTab->AddPane(textBook, AppText(u"TB"), kTabIcons[2]);
    // The address navigator is made only when the address list exists, so the AD tab appears only
    // with a working address module.
    if (g_addressModule.GetNavigator != nullptr && m_pAdrList != nullptr)
        m_pAdrNavigator = g_addressModule.GetNavigator(frame);
    if (m_pAdrNavigator != nullptr)
        m_pTab->AddPane(m_pAdrNavigator, AppText(u"AD"), kTabIcons[3]);

    // F1 in the navigators (no forms) opens their topics.
    DialogEx::SetHelpID(m_pLVTree, HIDD_LV_TREE);
    DialogEx::SetHelpID(m_pTendererTree, HIDD_PS_TREE);
    // These help ids are set only where the navigator has none of its own.
    if (textBook != nullptr && DialogEx::GetHelpID(textBook) == 0)
        DialogEx::SetHelpID(textBook, HIDD_KAT_TREE);
    if (m_pAdrNavigator != nullptr && DialogEx::GetHelpID(m_pAdrNavigator) == 0)
        DialogEx::SetHelpID(m_pAdrNavigator, HIDD_ADR_NAVIGATOR);

    // 11. The LV tree is the frame's active view.
    frame->SetActiveView(m_pLVTree, FALSE);
    // Edit signals are pushed to the panes only when beeping on text input is on; otherwise the
    // panes keep their own.
    if (m_bBeepOnTextInput)
        SetEditSignals(m_nEditSignal1, m_nEditSignal2);
    // The text fields of the editor pane write in the manager's font, as the output view does.
    ApplyTextFont();
    // Both splitters are laid out once all panes are in place.
    m_pOuter->RecalcLayout();
    m_pInner->RecalcLayout();
    return 1;
}

void CLVGuiManager::PutUpper(CView* view)
{
    // A null view, or a call before the splitters exist, changes nothing.
    if (view == nullptr || m_pInner == nullptr)
        return;
    ChangeSplitterPane(m_pInner, 0, 0, view, FALSE);
    // SaveLayout, KeepGridRows, OnUpdateViewMode and OnCmdMsg all work on the view tracked here.
    m_pCurrentUpper = view;
    KeepGridRows();
}

void CLVGuiManager::KeepGridRows()
{
    if (m_pInner == nullptr || m_pCurrentUpper == nullptr || m_pCurrentUpper->m_hWnd == nullptr)
        return;
    // The view is laid out in the pane first: what it needs is measured from where its grid stands.
    m_pInner->RecalcLayout();
    auto* pane = dynamic_cast<ILVPaneView*>(m_pCurrentUpper);
    // The upper row's floor becomes the least height the pane view needs. A view that is no
    // ILVPaneView gets 0, which clears the floor left by the previous view.
    m_pInner->SetRowFloor(0, pane != nullptr ? pane->GetLeastHeight() : 0);
    m_pInner->RecalcLayout();
}

void CLVGuiManager::PutLower(CView* view)
{
    if (view == nullptr || m_pInner == nullptr)
        return;
    // The lower view is not tracked; GetLowerView reads it back from the splitter.
    ChangeSplitterPane(m_pInner, 1, 0, view, FALSE);
}

// ---- context ----

void CLVGuiManager::TinyChange(int target, const COleVariant& value)
{
    CGuiManager::TinyChange(target, value);
    // After the base change, the trees repaint and the frame title is updated to show the modified
    // state.
    ShowModifiedStatus();
}

void CLVGuiManager::AfterChange(const CGpContext& ctx)
{
    // An empty context is rejected with an exception.
    if (ctx.m_Names.GetSize() == 0)
        AfxThrowInvalidArgException();
    // Only changes under the project root are committed to the document, through a copy because
    // TinyCommit takes a non-const context.
    if (ctx.m_Names[0] == u"P") {
        if (CLVDoc* doc = CLVDoc::GetLVDoc()) {
            CGpContext copy(ctx);
            // The sender is cast to CView and becomes null when it is some other object.
            doc->TinyCommit(dynamic_cast<CView*>(ctx.m_pSender), &copy);
        }
    }
}

void CLVGuiManager::TinyRollback(CGpGuiObject* gui)
{
    CGuiManager::TinyRollback(gui);
    // The LV tree repaints because its labels may show the rolled-back value.
    if (m_pLVTree != nullptr)
        m_pLVTree->RepaintItem(nullptr);
}

int CLVGuiManager::BeforeWorkSpaceClose()
{
    // When the base refuses, no pane's input is ended and 0 is returned.
    if (!CGuiManager::BeforeWorkSpaceClose())
        return 0;
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->EndPendingInput();
    return 1;
}

int CLVGuiManager::BeforeWorkSpaceSave()
{
    if (!CGuiManager::BeforeWorkSpaceSave())
        return 0;
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot)) {
            // Every slot first ends its pending input and then commits pending text, so that the
            // save finds it in the data.
            pane->EndPendingInput();
            pane->CommitPendingText();
        }
    CLVPersistanceManager* pm = GetLVPM();
    bool rowsGone = false;
    if (pm != nullptr) {
        // The position list's row count, or -1 when the list is missing or closed. Comparing it
        // before and after shows whether empty rows were deleted: 12 rows before and 10 after sets
        // rowsGone.
        auto listRows = [pm]() -> long {
            CDaoRecordset* list = pm->GetPositionList();
            return list != nullptr && list->IsOpen() ? list->GetRecordCount() : -1;
        };
        const long before = listRows();
        pm->DeleteTrailingEmptyPositions();
        rowsGone = listRows() != before;
    }
    // The views are shown again with what the commits above stored. When nothing was stored (the document is
    // unmodified and no empty rows were taken away) they show it already: closing an unmodified LV to open
    // another reloads nothing.
    if (m_Ctx.m_Names.GetSize() > 0 && (pm == nullptr || pm->IsModified() || rowsGone))
        Refresh(m_Ctx.m_pSender, 0);
    return 1;
}

void CLVGuiManager::AfterWorkSpaceSave()
{
    CGuiManager::AfterWorkSpaceSave();
    ShowModifiedStatus();
}

void CLVGuiManager::ShowModifiedStatus()
{
    if (m_pLVTree != nullptr)
        m_pLVTree->RepaintItem(nullptr);
    if (m_pTendererTree != nullptr)
        m_pTendererTree->RepaintItem(nullptr);
    if (m_pFrame != nullptr)
        m_pFrame->OnUpdateFrameTitle(TRUE);
}

// Marks the tenderer tree's items with an error image from the current item up to a given level.
void CLVGuiManager::ShowErrorStatus(int status, long level)
{
    if (m_pTendererTree == nullptr)
        return;
    // A level of -1 refreshes the whole tenderer tree instead of marking items.
    if (level == -1) {
        m_pTendererTree->Refresh(nullptr);
        return;
    }
    // Items are marked only when the current context lies under the tenderer root "O".
    if (m_Ctx.m_Names.GetSize() == 0 || m_Ctx.m_Names[0] != u"O")
        return;
    CGpContext ctx(m_Ctx);
    // A position level at the top is removed, so the walk starts at the title that holds the
    // position.
    if (ctx.GetTopCtxName(1) == u"I")
        ctx.Rem();
    // The walk goes from the context's item up through its parents, setting the image shift. It
    // stops at the root, which is never marked, or at the first item whose level is at most the
    // given level; with level 1, items at levels 3 and 2 are marked.
    for (CzanTreeItem* item = m_pTendererTree->GpItemFromContext(&ctx); item != nullptr;
         item = m_pTendererTree->GetParentItem(item)) {
        if (m_pTendererTree->GetParentItem(item) == nullptr || m_pTendererTree->GetItemLevel(item) <= level)
            break;
        item->m_nImageShift = status;
        m_pTendererTree->RepaintItem(item);
    }
}

void CLVGuiManager::BeforeCtxChange()
{
    // The top level of the context being left. Position input is ended only when leaving a
    // position.
    const CString top = m_Ctx.GetTopCtxName(1);
    if (top == u"I") {
        for (int slot : {LVPANE_EDIT, LVPANE_TENDERER_EDIT})
            if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
                pane->EndPendingInput();
        // Only under one named version are the flags refreshed on leaving a position.
        if (IsVersion(u"TormakViaLV"))
            if (CLVPersistanceManager* pm = GetLVPM())
                pm->UpdateSapFlags();
    }
    if (top == u"R" && g_addressModule.EndCellInput != nullptr)
        g_addressModule.EndCellInput();
    // The last edit is committed for any non-empty context.
    if (m_Ctx.m_Names.GetSize() > 0)
        CommitLastEdit();
}

void CLVGuiManager::RebuildTreeRoots(CLVPersistanceManager* pm)
{
    // The level arrays are indexed by tree level, and index 0 is the root. Depth 2 gives P, L, G,
    // T; depth 1 gives P, G, T; depth 0 gives P, T. Any other depth gives the root alone.
    const int depth = pm->GetStructureDepth();
    for (CLVTreeView* tree : {m_pLVTree, m_pTendererTree}) {
        if (tree == nullptr)
            continue;
        // Both trees lose their items and level tables before the tables are rebuilt.
        tree->DeleteItemChildren(nullptr);
        tree->m_astrLevelNames.RemoveAll();
        tree->m_astrAltLevelNames.RemoveAll();
        tree->m_astrLabelFields.RemoveAll();
        tree->m_astrNewEntryTexts.RemoveAll();
        // The LV tree's root is the project "P"; the tenderer tree's root is "O", with "P" as its
        // alternative name.
        const bool lv = tree == m_pLVTree;
        tree->m_astrLevelNames.Add(lv ? u"P" : u"O");
        tree->m_astrAltLevelNames.Add(lv ? u"" : u"P");
        tree->m_astrLabelFields.Add(lv ? u"PRJ_Name" : u"TD_Name");
        tree->m_astrNewEntryTexts.Add(lv ? AppText(u"neu") : AppText(u"- kein Bieter -"));
        auto level = [&](const char16_t* name, const char16_t* field, const char16_t* text) {
            tree->m_astrLevelNames.Add(name);
            tree->m_astrAltLevelNames.Add(u"");
            tree->m_astrLabelFields.Add(field);
            // Only the LV tree offers new-entry texts for structure levels; the tenderer tree gets
            // empty ones.
            tree->m_astrNewEntryTexts.Add(lv ? AppText(text) : CString());
        };
        if (depth == 2)
            level(u"L", u"los_name", u"<neues Los>");
        if (depth >= 1 && depth <= 2)
            level(u"G", u"gewerk_name", u"<neues Gewerk>");
        if (depth >= 0 && depth <= 2)
            level(u"T", u"titel_name", u"<neuer Titel>");
        // The tenderer tree keeps a single alternative name, "P", for its root; the empty entries
        // for the structure levels are dropped.
        if (!lv && tree->m_astrAltLevelNames.GetSize() > 0) {
            // Only the root answers to a second name; the structure levels are the same in both trees.
            CStringArray alt;
            alt.Add(u"P");
            tree->m_astrAltLevelNames.Copy(alt);
        }
        // The LV tree ends with no alternative names at all.
        if (lv && tree->m_astrAltLevelNames.GetSize() > 0)
            tree->m_astrAltLevelNames.RemoveAll();
    }
    const int locked = pm->IsLvLocked();
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot)) {
            pane->OnProjectEntered(depth, locked);
            // The tenderer's project and edit slots are always read-only. The other slots follow
            // the LV's lock.
            pane->SetReadOnlyPane(slot == LVPANE_TENDERER_PROJECT || slot == LVPANE_TENDERER_EDIT ? 1 : locked);
        }
    // Only the LV tree follows the lock; the tenderer tree stays locked from OnCreateClient.
    if (m_pLVTree != nullptr)
        m_pLVTree->LockEdit(locked);
}

void CLVGuiManager::OnCtxChange()
{
    if (m_Ctx.m_Names.GetSize() == 0)
        return;
    CLVPersistanceManager* pm = GetLVPM();
    // The flag is reset on every change, so it is set only by a rebuild in this call.
    m_bRootsRebuilt = 0;
    // Only a root change to a bare "P" context with an open document rebuilds the tree levels;
    // ReloadTrees builds exactly that context.
    if (m_Ctx.m_nChangeType == CGpContext::ctRoot && m_Ctx.m_Names[0] == u"P" && pm != nullptr &&
        m_Ctx.m_Names.GetSize() == 1) {
        RebuildTreeRoots(pm);
        m_bRootsRebuilt = 1;
    }
    // On a refresh inside a position, the position level is dropped, so the base handler works on
    // the title that holds it.
    if (m_Ctx.GetTopCtxName(1) == u"I" && m_Ctx.m_nChangeType == CGpContext::ctRefresh)
        m_Ctx.Rem();
    // The change type is read before the base handler runs and is used after it.
    const int kind = m_Ctx.m_nChangeType;
    CGuiManager::OnCtxChange();
    if (m_pFrame != nullptr)
        SetFunctionKeys(CzanFKeyBar::GetBar(m_pFrame));
    // After a rebuild, the LV tab is selected, the LV tree is reloaded with its root expanded and
    // nothing selected, and the tenderer tree is reloaded only when a tenderer is current.
    if (m_bRootsRebuilt) {
        if (m_pTab != nullptr)
            m_pTab->SetCurSel(TabLV);
        if (m_pLVTree != nullptr) {
            m_pLVTree->ReloadAll();
            if (CzanTreeItem* root = m_pLVTree->GetRootItem())
                m_pLVTree->Expand(root);
            m_pLVTree->SetFocus();
            m_pLVTree->SelectItem(nullptr);
        }
        if (m_pTendererTree != nullptr && pm != nullptr && pm->HasCurrentTenderer())
            m_pTendererTree->ReloadAll();
        ViewsForContext();
        return;
    }
    const CString root = m_Ctx.m_Names[0];
    const CString top = m_Ctx.GetTopCtxName(1);
    // Entering the address root at level A or B moves the address module to its first record,
    // except when only a field was entered.
    if (root == u"A" && (top == u"A" || top == u"B") && kind != CGpContext::ctFieldEnter &&
        g_addressModule.MoveFirst != nullptr)
        g_addressModule.MoveFirst();
    // Views are swapped only for root and level changes; other change types keep the panes as they
    // are.
    if (kind == CGpContext::ctRoot || kind == CGpContext::ctLevels)
        ViewsForContext();
}

void CLVGuiManager::ViewsForContext()
{
    if (m_pInner == nullptr || m_Ctx.m_Names.GetSize() == 0)
        return;
    const CString root = m_Ctx.m_Names[0];
    const CString top = m_Ctx.GetTopCtxName(1);
    // -1 when the context's top ID is empty.
    const long id = IdOf(m_Ctx.GetTopCtxID(1));
    CView* output = m_pOutput;
    // The address book and the text book edit no rich text: a pre- or post-text left for them lets go of the
    // format bar and the ruler, which stand disabled there.
    if (root == u"A" || root == u"T")
        if (CWordPadView* pad = CWordPadView::GetActive())
            pad->Deactivate();
    // The text book: its article editor above its article list, whatever level is entered.
    if (root == u"T" && m_pKatEditor != nullptr && m_pKatList != nullptr) {
        PutUpper(m_pKatEditor);
        PutLower(m_pKatList);
        return;
    }
    // When no record is chosen, the placeholder is shown, except at the position and address
    // levels and at the project root itself. A "P" context ending at a title with an empty ID, for
    // example, shows the placeholder over the output.
    if (id == -1 && top != u"I" && top != u"A" && top != u"R" && !(top == u"P" && root == u"P")) {
        PutUpper(m_pPlaceholder);
        if (root == u"P" || root == u"O")
            PutLower(output);
        return;
    }
    // Lot, trade and title levels all use the same edit view.
    const bool structure = top == u"L" || top == u"G" || top == u"T";
    if ((root == u"P" || root == u"O") && top == u"P") {
        PutUpper(CLVEditorPanes::GetView(LVPANE_PROJECT));
        PutLower(output);
    } else if ((root == u"P" || root == u"O") && top == u"O") {
        PutUpper(CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT));
        PutLower(output);
    } else if (root == u"P" && (structure || top == u"I")) {
        PutUpper(CLVEditorPanes::GetView(LVPANE_EDIT));
        PutLower(output);
    } else if (root == u"O" && (structure || top == u"I")) {
        PutUpper(CLVEditorPanes::GetView(LVPANE_TENDERER_EDIT));
        PutLower(output);
    } else if (top == u"adr") {
        return;
    } else if (root == u"A" && top == u"R" && m_pAdrEditor != nullptr) {
        PutUpper(m_pAdrEditor);
        PutLower(m_pAdrList);
    } else {
        PutUpper(m_pPlaceholder);
        if (root == u"P" || root == u"O")
            PutLower(output);
        else if (root == u"A" && m_pAdrList != nullptr)
            PutLower(m_pAdrList);
    }
}

int CLVGuiManager::HandleEvent(CObserverSource* source, CObserverEvent* event)
{
    // A null event is answered with 1 and does nothing.
    if (event == nullptr)
        return 1;
    if (m_pTab != nullptr && source == m_pTab) {
        auto* ev = dynamic_cast<CzanTabEvent*>(event);
        if (ev == nullptr)
            return 1;
        // Before a tab change: the tenderer tab is refused with 0 and a message while no tenderer
        // is current, and is loaded on its first visit. The text book and address tabs fill their
        // navigators.
        if (ev->m_nType == CzanTabEvent::BeforeChange) {
            if (ev->m_nNewTab == TabTenderer) {
                CLVPersistanceManager* pm = GetLVPM();
                if (pm == nullptr || !pm->HasCurrentTenderer()) {
                    AfxMessageBox(AppText(u"Es ist kein Bieter ausgewählt.\nBitte wählen Sie zuerst einen Bieter."),
                                  MB_OK | MB_ICONINFORMATION);
                    return 0;
                }
                if (m_pTendererTree != nullptr && !m_pTendererTree->IsLoaded())
                    m_pTendererTree->ReloadAll();
            } else if (ev->m_nNewTab == TabTextBook) {
                CzanKatalog::FillNavigator();
            } else if (ev->m_nNewTab == TabAddressBook && g_addressModule.FillNavigator != nullptr) {
                g_addressModule.FillNavigator();
            }
            return 1;
        }
        if (ev->m_nType == CzanTabEvent::AfterChange) {
            // The flag changes only for the LV and tenderer tabs. Visiting the text book or
            // address tab keeps the last value, which OnUpdateViewMode and OnFunctionKey read.
            if (ev->m_nNewTab == TabLV)
                m_bLVTabActive = 1;
            else if (ev->m_nNewTab == TabTenderer)
                m_bLVTabActive = 0;
            // Every visit of a tab shows its own views, else the panes would keep the views of the tab left.
            EnterNavigatorPlace();
        }
        return 1;
    }
    auto* ev = dynamic_cast<CzanTreeEvent*>(event);
    if (ev == nullptr)
        return 1;
    auto* tree = dynamic_cast<CLVTreeView*>(static_cast<CzanTreeView*>(source));
    CLVPersistanceManager* pm = GetLVPM();
    switch (ev->m_nType) {
    case TEV_SELCHANGED: {
        CGpContext ctx(ev->m_Ctx);
        // A selection is entered as a change of levels, at once.
        ctx.m_nChangeType = CGpContext::ctLevels;
        CtxEnter(ctx, 1);
        return 1;
    }
    case TEV_NEWENTRY: {
        // New entries are accepted only in the LV tree. The handler returns 0 when the dialog was
        // cancelled or no node was created.
        if (pm == nullptr || tree != m_pLVTree)
            return 0;
        CGpContext ctx(ev->m_Ctx);
        InsertWithDialog(ctx);
        if (!pm->IsNodeCreated())
            return 0;
        ShowModifiedStatus();
        return 1;
    }
    case TEV_DELETEKEY: {
        // The delete key is ignored, still answering 1, except on a record item of the LV tree
        // with a non-zero ID.
        if (pm == nullptr || tree != m_pLVTree || ev->m_pItem == nullptr || ev->m_pItem->m_nKind != TIK_RECORD ||
            ev->m_pItem->GetIDAsLong() == 0)
            return 1;
        CGpContext ctx(ev->m_Ctx);
        if (!pm->TreeDataDelete(ctx))
            return 0;
        ShowModifiedStatus();
        return 1;
    }
    default:
        return 1;
    }
}

void CLVGuiManager::ReloadTrees()
{
    // A bare project context with the document as sender. Through OnCtxChange it rebuilds the tree
    // levels when a document is open.
    m_Ctx.Reset();
    m_Ctx.Add(u"P", CString());
    m_Ctx.m_nChangeType = CGpContext::ctRoot;
    if (CLVDoc* doc = CLVDoc::GetLVDoc())
        m_Ctx.m_pSender = doc;
    OnCtxChange();
    if (m_pLVTree != nullptr)
        m_pLVTree->ReloadAll();
    // Here the tenderer tree is reloaded whether or not a tenderer is current.
    if (m_pTendererTree != nullptr)
        m_pTendererTree->ReloadAll();
}

void CLVGuiManager::EnterNavigatorPlace(int now)
{
    if (m_pTab == nullptr)
        return;
    // For a tree tab, the selected item is entered, or the root when nothing is selected. The item
    // is selected first so the tree and the context agree.
    if (auto* tree = dynamic_cast<CzanTreeView*>(m_pTab->GetCurPane())) {
        CzanTreeItem* item = tree->GetSelectedItem();
        if (item == nullptr)
            item = tree->GetRootItem();
        if (item != nullptr) {
            tree->SelectItem(item);
            CGpContext ctx = tree->GpBuildItemContext(item);
            ctx.m_nChangeType = CGpContext::ctLevels;
            CtxEnter(ctx, now);
        }
    } else if (m_pTab->GetCurPane() == m_pAdrNavigator && g_addressModule.EnterNavigator != nullptr) {
        g_addressModule.EnterNavigator();
    }
}

CLVGridList* CLVGuiManager::ShownTitleGrid()
{
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    auto* grid = edit != nullptr ? dynamic_cast<CLVGridList*>(edit->GetGrid()) : nullptr;
    // Only the LV's positions grid counts, and only while it has a window and is visible.
    return grid != nullptr && grid->m_hWnd != nullptr && grid->IsWindowVisible() &&
                   grid->GetGridKind() == CLVGridList::GRID_LV
               ? grid
               : nullptr;
}

CLVGuiManager::TreePlace CLVGuiManager::GetTreePlace() const
{
    TreePlace place;
    // Without a tab window, the LV tab is assumed.
    place.tab = m_pTab != nullptr ? m_pTab->GetCurSel() : TabLV;
    if (m_pLVTree != nullptr && m_pLVTree->GetSelectedItem() != nullptr)
        place.lv = m_pLVTree->GpBuildItemContext(nullptr);
    if (m_pTendererTree != nullptr && m_pTendererTree->GetSelectedItem() != nullptr)
        place.tenderer = m_pTendererTree->GpBuildItemContext(nullptr);
    // The grid's cell is kept only when the LV tab is shown and the LV tree's selection is a
    // title.
    if (CLVGridList* grid = ShownTitleGrid();
        grid != nullptr && place.tab == TabLV && place.lv.GetTopCtxName(1) == u"T") {
        place.row = grid->GetGrid().GetCurrentRow();
        place.column = grid->GetGrid().GetCurrentColumn();
    }
    return place;
}

void CLVGuiManager::ShowTreePlace(const TreePlace& place)
{
    // The title of the grid's cell is shown again only where the whole path to it is still there.
    CzanTreeItem* shown = m_pLVTree != nullptr ? m_pLVTree->GpShowContext(place.lv) : nullptr;
    // The title's cell is restored only when the shown item's context has as many IDs as the
    // stored one. If the title was deleted and GpShowContext stops at its trade, 2 IDs against 3
    // make sameTitle false.
    const bool sameTitle = shown != nullptr && place.row >= 0 &&
                           m_pLVTree->GpBuildItemContext(shown).m_IDs.GetSize() == place.lv.m_IDs.GetSize();
    if (m_pTendererTree != nullptr)
        m_pTendererTree->GpShowContext(place.tenderer);
    // A tab shown anew enters its navigator's place itself; the tab still shown needs it entered here, at once where
    // the grid is to go to its cell in the title it then shows.
    if (m_pTab == nullptr || place.tab < 0 || m_pTab->GetCurSel() == place.tab || m_pTab->SetCurSel(place.tab) < 0) {
        EnterNavigatorPlace(sameTitle ? 1 : 0);
        CLVGridList* grid = sameTitle ? ShownTitleGrid() : nullptr;
        const long rows = grid != nullptr ? grid->GetGrid().GetRowCount() : 0;
        // The row is clamped to the grid's last row and the column to at least 0. A stored row 25
        // in a 10-row grid goes to row 9.
        if (rows > 0)
            grid->GetGrid().SetCurrentCell(std::min(place.row, rows - 1), std::max(0, place.column));
    }
}

void CLVGuiManager::LockEditing(int locked)
{
    if (m_pLVTree != nullptr) {
        // The LV tree is reloaded so that its items reflect the new lock.
        m_pLVTree->LockEdit(locked);
        m_pLVTree->ReloadAll();
    }
    // Only the project and edit panes follow the lock; the tenderer panes stay read-only.
    for (int slot : {LVPANE_PROJECT, LVPANE_EDIT})
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->SetReadOnlyPane(locked);
}

// ---- function keys ----

void CLVGuiManager::SetFunctionKeys(CzanFKeyBar* pBar)
{
    if (pBar == nullptr)
        return;
    // The keys are worked out in full first: the bar then touches only the buttons that change, so that selecting
    // another node of the same kind leaves it as it is.
    CzanFKeyBar::Keys keys = CzanFKeyBar::DefaultKeys();
    // Indexes count from 0, so index 0 is F1 and index 3 is F4.
    auto set = [&keys](int index, UINT id, const CString& text) { keys[static_cast<size_t>(index)] = {id, text}; };
    set(0, ID_HELP, AppText(u"F1 Hilfe"));
    set(3, ID_SEARCH, AppText(u"F4 Suchen"));
    const CString root = m_Ctx.m_Names.GetSize() > 0 ? m_Ctx.m_Names[0] : CString();
    // Kept so that FollowActiveView can tell when the editor state no longer matches the keys.
    m_bKeysForEditor = ActiveViewIsEditor() ? 1 : 0;
    if (root == u"P") {
        // New lots, trades and titles come from the menu and the tree's new entries; the keys are the title's.
        const CString title = m_Ctx.GetIDFromCtx(u"T", 1);
        // The title keys need a title ID that is neither empty nor "-1". Without a title, an
        // active text editor still gets F2.
        if (!title.IsEmpty() && title != u"-1") {
            set(1, ID_TO_TEXTBOOK, AppText(u"F2 zum THB"));
            set(4, ID_POSITION_INSERT, AppText(u"F5 Einf"));
            set(5, ID_POSITION_DELETE, AppText(u"F6 Entf"));
            set(7, ID_POSITION_EDIT, AppText(u"F8 Edit"));
            set(6, ID_SAP_QUERY, AppText(u"F7 SAP"));
        } else if (m_bKeysForEditor) {
            set(1, ID_TO_TEXTBOOK, AppText(u"F2 zum THB"));
        }
    } else if (root == u"A" || root == u"T") {
        set(3, ID_BOOK_NEW, AppText(u"F4 Neu"));
        set(4, ID_BOOK_COPY, AppText(u"F5 Kopieren"));
        set(5, ID_BOOK_DELETE, AppText(u"F6 Löschen"));
    }
    pBar->SetButtons(keys);
}

bool CLVGuiManager::ActiveViewIsEditor() const
{
    // (an editor that another view replaced in its pane stays the frame's active view: it counts only while shown)
    auto* editor = m_pFrame != nullptr ? dynamic_cast<CLVEditor*>(m_pFrame->GetActiveView()) : nullptr;
    // The editor must be the frame's active view, have a window, and be visible.
    return editor != nullptr && editor->m_hWnd != nullptr && editor->IsWindowVisible();
}

void CLVGuiManager::FollowActiveView()
{
    // A text editor made the active view (or left) without a change of context: its key comes or goes.
    if (m_pFrame != nullptr && (ActiveViewIsEditor() ? 1 : 0) != m_bKeysForEditor)
        SetFunctionKeys(CzanFKeyBar::GetBar(m_pFrame));
}

DWORD CLVGuiManager::HelpIdOfFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* tab = m_pTab != nullptr && m_pTab->m_hWnd != nullptr ? AfxWidgetFromHwnd(m_pTab->m_hWnd) : nullptr;
    // 0 unless the focus lies inside the tab window. In that case the help id of the tab's current
    // pane is returned.
    if (focus == nullptr || tab == nullptr || !tab->isAncestorOf(focus))
        return 0;
    return DialogEx::GetHelpID(m_pTab->GetCurPane());
}

void CLVGuiManager::OnFunctionKey(UINT nID)
{
    CzanFKeyBar* bar = m_pFrame ? CzanFKeyBar::GetBar(m_pFrame) : nullptr;
    // The button index is the command id minus 20000; id 20003, for example, gives button 3, which
    // is F4.
    const int index = static_cast<int>(nID - 20000);
    if (bar == nullptr || bar->GetButton(index) == nullptr)
        return;
    // The button's state as the command routing gives it now (the idle update may not have run since the
    // context changed): a key that cannot act does nothing and leaves the focus where it is.
    if (m_pFrame != nullptr)
        m_pFrame->OnIdleUpdateCmdUI();
    if (!bar->IsCmdAllowed(index)) {
        // The keys that insert, delete, edit and fill positions stand greyed in an LV locked for changes: the
        // key says why.
        const UINT cmd = bar->GetCmdId(index);
        // The lock message is given only on the LV tab and only for the insert, delete, edit and
        // to-text-book keys. Any other greyed key does nothing silently.
        if (m_bLVTabActive && (cmd == ID_POSITION_INSERT || cmd == ID_POSITION_DELETE || cmd == ID_POSITION_EDIT ||
                               cmd == ID_TO_TEXTBOOK))
            ShowLvLockedStatus(GetLVPM());
        return;
    }
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(bar->GetCmdId(index), 0), 0);
}

BOOL CLVGuiManager::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The base routing is tried first; only commands it leaves unhandled reach the pane views.
    if (CGuiManager::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The guard stops a pane view that routes the command back to the manager from starting this
    // loop again.
    static bool routing = false;
    if (routing || m_pFrame == nullptr || m_pInner == nullptr || (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI))
        return FALSE;
    CzanFKeyBar* bar = CzanFKeyBar::GetBar(m_pFrame);
    bool onBar = false;
    // Only commands of the first 12 key-bar buttons are passed to the panes; an id of 0 never
    // matches.
    for (int i = 0; bar != nullptr && i < 12 && !onBar; ++i)
        onBar = bar->GetCmdId(i) == nID && nID != 0;
    if (!onBar)
        return FALSE;
    // The shown panes and the views within them (the positions grid in the LV edit view's tab), upper first.
    std::vector<CView*> views;
    // The upper pane and its views are tried before the lower pane; a hidden pane and its views
    // are skipped.
    for (CView* pane : {m_pCurrentUpper, GetLowerView()}) {
        if (pane == nullptr || pane->m_hWnd == nullptr || !pane->IsWindowVisible())
            continue;
        views.push_back(pane);
        // (whether a widget is shown is asked first: the cheaper question)
        for (QWidget* child : AfxWidgetFromHwnd(pane->m_hWnd)->findChildren<QWidget*>())
            if (child->isVisible())
                if (auto* view = dynamic_cast<CView*>(CWnd::FromHandlePermanent(AfxHwndFromWidget(child))))
                    views.push_back(view);
    }
    routing = true;
    BOOL done = FALSE;
    // The first view that handles the command ends the search.
    for (CView* view : views)
        if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) {
            done = TRUE;
            break;
        }
    routing = false;
    return done;
}

// ---- commands ----

namespace {

// Answers the data layer's question for the name of a new node with the name the dialog gave; every other
// question goes on to the handler that was there.
class CNodeNameAnswer : public IPromptHandler
{
public:
    // Installs itself as the prompt handler and remembers the previous one. The destructor puts
    // that one back, so the answer holds only while the object lives.
    explicit CNodeNameAnswer(const CString& name) : m_strName(name)
    {
        m_pPrevious = CPromptService::Instance().SetHandler(this);
    }
    ~CNodeNameAnswer() override { CPromptService::Instance().SetHandler(m_pPrevious); }
    CPromptAnswer Prompt(const CPromptRequest& request) override
    {
        // Only the first "CLVNewNode" request is answered, with IDOK and the name in strPath.
        // Later requests, and all others, go to the previous handler or to the default answer.
        if (request.kind == PromptKind::Custom && request.strId == u"CLVNewNode" && !m_bUsed) {
            m_bUsed = true;
            CPromptAnswer answer;
            answer.nResult = IDOK;
            answer.strPath = m_strName;
            return answer;
        }
        return m_pPrevious != nullptr ? m_pPrevious->Prompt(request) : DefaultPromptAnswer(request);
    }

private:
    // The name from the dialog, given as the answer.
    CString m_strName;
    // Set once the name has been given, so that a second request is not answered with the same
    // name.
    bool m_bUsed = false;
    // The handler that was installed before this one; it may be null.
    IPromptHandler* m_pPrevious = nullptr;
};

} // namespace

CzanTreeVar CLVGuiManager::InsertWithDialog(CGpContext& ctx)
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return CzanTreeVar();
    const CString top = ctx.GetTopCtxName(1);
    // Kind 1 is a lot and kind 2 a trade; any other top level, the title included, gives 3.
    const int kind = top == u"L" ? 1 : top == u"G" ? 2 : 3;
    CLVNewNode dlg(AfxGetMainWnd());
    dlg.m_nNodeKind = kind;
    dlg.m_strCaption = kind == 1 ? AppText(u"Neues Los") : kind == 2 ? AppText(u"Neues Gewerk") : AppText(u"Neuer Titel");
    dlg.m_strFile = pm->GetRecentNamesFile();
    // The titles of a trade are offered from the trade's own list.
    if (kind == 3 && ctx.m_Names.GetSize() >= 2 && ctx.m_Names[ctx.m_Names.GetSize() - 2] == u"G")
        dlg.m_strTradeName = LvVarText(pm->Lookup(
            u"ST_Name", u"Structure", CString::Formatted(u"ST_ID = %ld", LvTextToLong(ctx.m_IDs[ctx.m_IDs.GetSize() - 2]))));
    // A cancelled dialog or an empty name returns an empty result without inserting.
    if (dlg.DoModal() != IDOK || dlg.m_strName.IsEmpty())
        return CzanTreeVar();
    // The answer object lives until the function returns, so it covers the name prompt raised
    // inside TreeDataInsert.
    CNodeNameAnswer answer(dlg.m_strName);
    return pm->TreeDataInsert(ctx);
}

void CLVGuiManager::InsertStructureNode(int level)
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr || m_pLVTree == nullptr)
        return;
    // A locked LV refuses any change to its structure.
    if (pm->IsLvLocked()) {
        AfxMessageBox(AppText(u"Das LV ist gesperrt: die Gliederung kann nicht mehr geändert werden."),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int depth = pm->GetStructureDepth();
    // The tree levels of lot, trade and title at this structure depth (a level the LV has not is -1).
    const int titleLevel = depth + 1;
    const int tradeLevel = depth >= 1 ? depth : -1;
    const int lotLevel = depth >= 2 ? 1 : -1;
    const int wanted = level == 1 ? lotLevel : level == 2 ? tradeLevel : titleLevel;
    if (wanted < 0) {
        // The LV has no such level yet: it gets one above its top nodes (a lot needs the trade level too), then
        // the new node is asked for as in an LV that had the level.
        pm->AddStructureLevel(level == 1 ? 2 : 1);
        // If the depth did not change, the call stops instead of recursing without end.
        if (pm->GetStructureDepth() == depth)
            return;
        ReloadTrees();
        // With the trees rebuilt for the new depth, the node is asked for again at the level that
        // now exists.
        InsertStructureNode(level);
        return;
    }
    // The parent of the new node: the node on the selected path one level above; without one the first node of
    // that level (the tree loads it).
    CzanTreeItem* item = m_pLVTree->GetSelectedItem();
    if (item == nullptr)
        item = m_pLVTree->GetRootItem();
    if (item == nullptr)
        return;
    // A non-record item, such as a new-entry line, is replaced by its parent.
    if (item->m_nKind != TIK_RECORD)
        item = m_pLVTree->GetParentItem(item);
    // The search climbs up to the level just above the wanted one.
    while (item != nullptr && m_pLVTree->GetItemLevel(item) > wanted - 1)
        item = m_pLVTree->GetParentItem(item);
    // The search goes down through the first record child of each level, expanding each item so
    // that its children are loaded. A level without records leaves item null.
    while (item != nullptr && m_pLVTree->GetItemLevel(item) < wanted - 1) {
        m_pLVTree->Expand(item);
        CzanTreeItem* first = nullptr;
        for (CzanTreeItem* c : m_pLVTree->GetChildItems(item))
            if (c->m_nKind == TIK_RECORD) {
                first = c;
                break;
            }
        item = first;
    }
    if (item == nullptr) {
        AfxMessageBox(AppText(u"Es gibt keinen Knoten, unter dem der neue eingefügt werden kann."), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_pLVTree->Expand(item);
    CGpContext ctx = m_pLVTree->GpBuildItemContext(item);
    // The new node is appended to the parent's context with ID "-1" at the wanted level.
    ctx.Add(m_pLVTree->m_astrLevelNames[wanted], u"-1");
    ctx.m_nChangedNameLevel = wanted;
    const CzanTreeVar row = InsertWithDialog(ctx);
    if (!pm->IsNodeCreated())
        return;
    // The tree took the new node in from the document's hint; it is selected and becomes the current context.
    const CString newId = CString::Formatted(u"%ld", LvVarLong(row.m_varID));
    for (CzanTreeItem* c : m_pLVTree->GetChildItems(item))
        if (c->m_strID == newId)
            m_pLVTree->SelectItem(c);
    ShowModifiedStatus();
}

void CLVGuiManager::OnNewNode(UINT nID)
{
    // ID_NEW_LOT gives 1 and ID_NEW_TRADE gives 2; the rest of the range inserts a title.
    InsertStructureNode(nID == ID_NEW_LOT ? 1 : nID == ID_NEW_TRADE ? 2 : 3);
}

void CLVGuiManager::OnAddressBook()
{
    // The address tab is preferred, then the installed opener. The message appears only when
    // neither exists or the opener returns false.
    if (m_pTab != nullptr && m_pAdrNavigator != nullptr) {
        m_pTab->SetCurSel(m_pAdrNavigator);
        return;
    }
    if (g_addressBookOpener != nullptr && g_addressBookOpener(AfxGetMainWnd()))
        return;
    AfxMessageBox(AppText(u"Das Adressbuch ist in dieser Installation nicht enthalten."), MB_OK | MB_ICONINFORMATION);
}

void CLVGuiManager::OnStandardSize()
{
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr)
        return;
    main->ShowWindow(SW_SHOWNORMAL);
    // The window is set to a fixed 1150 by 900 and then centered.
    main->MoveWindow(0, 0, 1150, 900);
    main->CenterWindow();
}

namespace {
int ModeOf(UINT nID)
{
    // Ids outside the four view commands give -1, which OnViewMode ignores.
    switch (nID) {
    case ID_VIEW_WYSIWYG: return 0;
    case ID_VIEW_SHORTTEXT: return 1;
    case ID_VIEW_TABLE: return 2;
    case ID_VIEW_CALC: return 3;
    default: return -1;
    }
}
} // namespace

void CLVGuiManager::OnViewMode(UINT nID)
{
    const int mode = ModeOf(nID);
    // Choosing the mode already shown does nothing.
    if (mode < 0 || mode == m_nViewMode)
        return;
    if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(LVPANE_EDIT))
        pane->SetViewMode(mode);
    m_nViewMode = mode;
    // The mode is written back, and the constructor reads it at the next start.
    WriteSettingsInt(u"LVAnsicht", mode);
}

void CLVGuiManager::OnUpdateViewMode(CCmdUI* pCmdUI)
{
    ILVPaneView* pane = CLVEditorPanes::GetPaneView(LVPANE_EDIT);
    // The view modes are enabled only while the LV edit view holds the upper pane and the LV tab
    // was the last of the two tree tabs shown.
    const bool gridShown = pane != nullptr && pane->GetViewMode() >= 0 &&
                           m_pCurrentUpper == CLVEditorPanes::GetView(LVPANE_EDIT);
    bool enable = gridShown && m_bLVTabActive;
    const int mode = ModeOf(pCmdUI->m_nID);
    // The calculation mode also needs a calculated project, except under one named version.
    if (mode == 3 && !IsVersion(u"TormakViaLV")) {
        CLVPersistanceManager* pm = GetLVPM();
        enable = enable && pm != nullptr && pm->IsProjectCalculated();
    }
    pCmdUI->Enable(enable);
    // The tick follows the stored mode, even while the command is greyed.
    pCmdUI->SetCheck(mode == m_nViewMode ? 1 : 0);
}

void CLVGuiManager::OnUpdateNeedsStructure(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(HasStructure());
}

void CLVGuiManager::OnUpdateSave(CCmdUI* pCmdUI)
{
    const CString root = m_Ctx.m_Names.GetSize() > 0 ? m_Ctx.m_Names[0] : CString();
    // Saving is enabled only under the LV or tenderer root.
    pCmdUI->Enable(root == u"P" || root == u"O");
}

void CLVGuiManager::OnNotAvailable(UINT nID)
{
    // Shows the command's caption in the "not available in this installation" message.
    AfxMessageBox(NotAvailableText(CommandName(nID)), MB_OK | MB_ICONINFORMATION);
}

void CLVGuiManager::OnSaveTextBook()
{
    // What the text book's pane changed in the catalogues is written now instead of when the program ends.
    MmdSaveAndUnlockDataSets(1);
}

void CLVGuiManager::OnManuals()
{
    CDlgManuals dlg(AfxGetMainWnd());
    dlg.DoModal();
}

void CLVGuiManager::OnProjectAdministration()
{
    CString program;
    ReadSettingsString(kProjectAdminSetting, program);
    // A path of blanks alone counts as no program entered.
    program.Trim();
    if (program.IsEmpty()) {
        AfxMessageBox(CString::Formatted(AppText(u"Für die Projektverwaltung ist kein Programm eingetragen.\nSein Pfad "
                                                 u"steht in den Einstellungen unter HKEY_CURRENT_USER\\%s\\Settings, "
                                                 u"Wert \"%s\" (Datei %s)."),
                                         LvShell().GetRegistryKey(), kProjectAdminSetting,
                                         CRegistry::StoreFile(HKEY_CURRENT_USER)),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    CString why;
    // The stored path is mapped before the start; on failure, why carries the reason.
    if (!StartProgram(MapWindowsPath(program), {}, why))
        AfxMessageBox(CString::Formatted(AppText(u"Die Projektverwaltung konnte nicht gestartet werden.\n%s"), why),
                      MB_OK | MB_ICONERROR);
}

void CLVGuiManager::OnOnlineUpdate()
{
    // The update manager is a program of its own: it replaces files of the suite while this one runs.
    CString why;
    // On failure, why carries the reason for the message.
    if (!OnlineUpdate::Start(why))
        AfxMessageBox(CString::Formatted(AppText(u"Online-Update-Datei konnte nicht gestartet werden.\n%s"), why),
                      MB_OK | MB_ICONERROR);
}

void CLVGuiManager::OnDin276()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    CDin276::C276Data data = CDin276::GetDataArray(100);
    const CString root = m_Ctx.m_Names.GetSize() > 0 ? m_Ctx.m_Names[0] : CString();
    // Any root other than "P", an empty one included, prints the tenderer's cost estimate.
    const bool tenderer = root != u"P";
    CString text;
    text.Format(u"    %s", tenderer ? AppText(u"Kostenschätzung DIN 276 Bieter") : AppText(u"Kostenschätzung DIN 276"));
    // If the calculation fails, nothing is printed.
    if (!pm->CalcDin276Costs(data, tenderer ? 1 : 0))
        return;
    if (data.m_nFlag)
        text += AppText(u", incl. MwSt");
    text += u":\n" + CString(u'-', 70) + u"\n";
    // One line per cost number. The name is cut to 44 characters plus "..." when longer than 47,
    // then padded to 47, and the amount is right-aligned in 15. A 50-character name, for example,
    // prints as 44 characters followed by "...".
    for (INT_PTR i = 0; i < data.m_arNumbers.GetSize(); ++i) {
        CString name = i < data.m_arNames.GetSize() ? data.m_arNames[i] : CString();
        if (name.GetLength() > 47)
            name = name.Left(44) + u"...";
        // A number without a sum prints 0.00.
        CString amount = FormatNumber(i < data.m_arSums.GetSize() ? data.m_arSums[i] : 0.0, 2);
        while (name.GetLength() < 47)
            name += u' ';
        while (amount.GetLength() < 15)
            amount = CString(u" ") + amount;
        text += data.m_arNumbers[i] + u" " + name + amount + u" " + pm->GetCurrency() + u"\n";
    }
    CzanStdOut::StdOut(text);
}

void CLVGuiManager::OnUpdateFromTextBook()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    // The update runs only after a yes.
    if (AfxMessageBox(AppText(u"Soll das LV aktualisiert werden?\nHinweis: Positionen, deren Artikel nicht mehr "
                              u"vorhanden sind, werden markiert und behalten ihre Texte und Preise."),
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        pm->UpdateCataloguePrices();
}

void CLVGuiManager::OnMergeTitles()
{
    if (CLVPersistanceManager* pm = GetLVPM())
        pm->MergeTitleQuantities();
}

void CLVGuiManager::OnProjectManager()
{
    CDlgProjektManager dlg(AfxGetMainWnd());
    // The chosen file may have changed since it was found: one that is no LV any more is refused before the open
    // LV is given up for it, as Datei › Öffnen does.
    if (dlg.DoModal() == IDOK && !dlg.GetChosenFile().IsEmpty() &&
        CLVPersistanceManager::CheckLvFile(dlg.GetChosenFile())) {
        AfxGetApp()->OpenDocumentFile(dlg.GetChosenFile());
        // The remembered check is cleared once the file has been opened.
        CLVPersistanceManager::ForgetCheckedLvFile();
    }
}

void CLVGuiManager::OnOfferEvaluation()
{
    CDlgOfferEvaluation dlg(AfxGetMainWnd());
    dlg.DoModal();
}

void CLVGuiManager::OnProjectDataImport()
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    CLVPersistanceManager* pm = doc ? doc->GetLVPM() : nullptr;
    if (pm == nullptr)
        return;
    // An LV that has never been saved has no project folder, so the import is refused.
    const CString folder = pm->IsTemporary() ? CString() : CProjektSchnittstelle::getProjPath(doc->GetPathName(), 1);
    if (folder.IsEmpty()) {
        AfxMessageBox(AppText(u"Das aktuelle LV-Dokument ist keinem Projekt zugeordnet.\nEs können keine Daten "
                              u"übernommen werden."),
                      MB_OK | MB_ICONERROR);
        return;
    }
    std::unique_ptr<CProNodeBase> root = CProjektSchnittstelle::getAdressDaten(folder);
    std::map<CString, std::map<CString, CString>> sections;
    // The address data is flattened to section name, then attribute name, then value. Sections
    // with the same name merge, and a later value of the same attribute overwrites an earlier one.
    if (root)
        for (const auto& section : root->getChildren())
            for (const auto& [name, value] : section->getAttributes())
                sections[section->getName()][name] = value;
    // A missing tree, or a failed import into the LV, gives the same error.
    if (!root || !pm->ImportProjectInterfaceData(sections))
        AfxMessageBox(AppText(u"Beim Importieren der Adressdaten ist ein Fehler aufgetreten."), MB_OK | MB_ICONERROR);
}

void CLVGuiManager::OnPackingUnits()
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    CLVPersistanceManager* pm = doc ? doc->GetLVPM() : nullptr;
    if (pm == nullptr)
        return;
    // The backup is named after the file, so an LV that has never been saved is refused.
    if (pm->IsTemporary()) {
        AfxMessageBox(AppText(u"Speichern Sie bitte das Projekt zuerst. Wiederholen Sie den Vorgang danach."),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The backup lies next to the LV, with ".bak" appended to its full name.
    const CString backup = doc->GetPathName() + u".bak";
    CString question;
    question.Format(AppText(u"Dieser Befehl rundet die Mengen aller Positionen (falls nötig)\nauf volle "
                            u"Verpackungseinheiten (VE) auf.\nDieses kann nicht rückgangig gemacht werden.\n\nDer "
                            u"aktuelle Stand Ihrer Daten wird in einer Backup-Datei\n(%s) neben der Originaldatei "
                            u"gesichert.\n\nSoll der Befehl jetzt ausgeführt werden?"),
                    backup);
    if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // Unsaved changes are saved first so that the backup holds them. A failed save stops the
    // command.
    if (pm->IsModified() && !doc->DoSave(doc->GetPathName()))
        return;
    // The backup never follows a link nor replaces a file that is not this user's former backup.
    if (const int err = AfxBackupFile(doc->GetPathName().ToUtf8(), backup.ToUtf8())) {
        AfxMessageBox(CString::Formatted(AppText(u"Die Sicherungskopie '%s' konnte nicht angelegt werden."), backup) +
                          u"\n" + AfxFileErrorText(err),
                      MB_OK | MB_ICONWARNING);
        return;
    }
    // The rounding runs only after the backup succeeded.
    if (!pm->RoundToPackingUnits())
        AfxMessageBox(AppText(u"Der Befehl wurde wegen eines Fehlers nicht ausgeführt."), MB_OK | MB_ICONWARNING);
}

// ---- SAP ----

// The defaults live in a field of the project that only LVs of the edition with the SAP connection have; for any
// other LV the command stays greyed.
void CLVGuiManager::OnUpdateSapRebates(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = GetLVPM();
    pCmdUI->Enable(pm != nullptr && LvSapHasRebateDefaults(pm->GetDatabase()));
}

void CLVGuiManager::OnSapLogin()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    // The same command logs in or out, depending on the current connection.
    if (pm->IsSapConnected())
        pm->SapLogout();
    else
        pm->SapLogin();
}

void CLVGuiManager::OnUpdateSapLogin(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = GetLVPM();
    pCmdUI->Enable(pm != nullptr);
    // The tick shows whether a connection is open.
    pCmdUI->SetCheck(pm != nullptr && pm->IsSapConnected() ? 1 : 0);
}

void CLVGuiManager::OnSapQuery()
{
    // F7 in the LV: the conditions of the positions grid's current position.
    if (auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT)))
        if (auto* grid = dynamic_cast<CLVGridList*>(edit->GetGrid()); grid != nullptr && grid->m_hWnd != nullptr &&
                                                                       grid->IsWindowVisible()) {
            // The command is sent at once to the grid. With the grid hidden or without a window,
            // F7 does nothing.
            grid->SendMessage(WM_COMMAND, ID_GRID_SAP_CONDITIONS);
            return;
        }
}

void CLVGuiManager::OnSapRebates()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr || !LvSapHasRebateDefaults(pm->GetDatabase()))
        return;
    // The positions grid when the context's view is one: its marked rows.
    CLVGridList* grid = nullptr;
    // The grid is passed only when the context's top level is a position; otherwise the dialog
    // gets null.
    if (m_Ctx.GetTopCtxName(0) == u"I")
        if (auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT)))
            grid = dynamic_cast<CLVGridList*>(edit->GetGrid());
    CLVSapRebateDefaults dlg(AfxGetMainWnd(), pm, m_Ctx, grid);
    dlg.DoModal();
    ShowModifiedStatus();
    // After the dialog, the grid rereads its rows and redraws them all, and the other views are
    // refreshed.
    if (grid != nullptr) {
        grid->MarkForReread();
        grid->GetGrid().Redraw(-1, -1);
    }
    Refresh(nullptr, 0);
}
