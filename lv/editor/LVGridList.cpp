// The positions grid: columns per grid kind and view mode, the answers to the grid's cell requests with the
// editability of each row, rows inserted and deleted, popup menus, row texts, and the commands of the view.
#include "lv/editor/LVGridList.h"

#include <algorithm>

#include "afx/AfxGermanNumber.h"
#include "afxui/CCreateContext.h"
#include "afxui/CControlBar.h"
#include "afxui/CMenu.h"
#include "afxui/CWinApp.h"
#include "afxui/DialogTemplate.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Din276.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/SapRebates.h"
#include "lv/editor/LVDlgSapKalk.h"
#include "lv/data/LvServices.h"
#include "lv/editor/LVEdit.h"
#include "lv/editor/LVGridIds.h"
#include "lv/editor/LVGridResources.h"
#include "lv/editor/LVGridTextEditor.h"
#include "lv/editor/RulerBar.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/WordPadView.h"
#include "win32/PromptService.h"
#include "win32/RtfText.h"

// The framework creates this view from its runtime class. The map below routes the grid's
// notifications (all from IDC_LV_GRID), each unit and kind command, and the frame's edit commands
// to this view.
IMPLEMENT_DYNCREATE(CLVGridList, CzanFormView)

BEGIN_MESSAGE_MAP(CLVGridList, CzanFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_WM_SETFOCUS()
ON_NOTIFY(GN_GETCELL, IDC_LV_GRID, &CLVGridList::OnGetCellInfo)
ON_NOTIFY(GN_SETCELL, IDC_LV_GRID, &CLVGridList::OnSetCellInfo)
ON_NOTIFY(GN_ROWINSERTED, IDC_LV_GRID, &CLVGridList::OnRowInserted)
ON_NOTIFY(GN_RCLICK, IDC_LV_GRID, &CLVGridList::OnRowContextMenu)
ON_NOTIFY(GN_SEARCH, IDC_LV_GRID, &CLVGridList::OnGridSearch)
ON_NOTIFY(GN_ROWCHANGED, IDC_LV_GRID, &CLVGridList::OnRowSelected)
ON_NOTIFY(GN_MENUPREPARE, IDC_LV_GRID, &CLVGridList::OnBidderMenuPrepare)
ON_NOTIFY(GN_ROWSDELETED, IDC_LV_GRID, &CLVGridList::OnRowsDeleted)
ON_NOTIFY(GN_GETROWTEXT, IDC_LV_GRID, &CLVGridList::OnGetRowText)
ON_NOTIFY(GN_DROPROWTEXT, IDC_LV_GRID, &CLVGridList::OnDropRowText)
ON_NOTIFY(GN_EDITCHANGE, IDC_LV_GRID, &CLVGridList::OnCellTextChange)
ON_NOTIFY(GN_QUERYDRAG, IDC_LV_GRID, &CLVGridList::OnAnswerZero)
ON_NOTIFY(GN_QUERYDROP, IDC_LV_GRID, &CLVGridList::OnAnswerZero)
ON_NOTIFY(GN_EDITSTART, IDC_LV_GRID, &CLVGridList::OnCellEditStart)
ON_NOTIFY(GN_GETEDITOR, IDC_LV_GRID, &CLVGridList::OnGetCellEditor)
ON_NOTIFY(GN_GETEDITVALUE, IDC_LV_GRID, &CLVGridList::OnGetCellEditorValue)
ON_NOTIFY(GN_EDITFOCUSOUT, IDC_LV_GRID, &CLVGridList::OnCellEditorFocusOut)
ON_NOTIFY(GN_NEWROW, IDC_LV_GRID, &CLVGridList::OnGridNewRow)
ON_NOTIFY(GN_DELETEROW, IDC_LV_GRID, &CLVGridList::OnGridDeleteRow)
// The unit and kind commands are scattered among the other ids: one entry each, no ranges.
ON_COMMAND_RANGE(ID_UNIT_STCK, ID_UNIT_STCK, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_M, ID_UNIT_M, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_M2, ID_UNIT_M2, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_M3, ID_UNIT_M3, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_L, ID_UNIT_L, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_LFDM, ID_UNIT_LFDM, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_H, ID_UNIT_H, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_UNIT_PERCENT, ID_UNIT_PERCENT, &CLVGridList::OnUnitCommand)
ON_COMMAND_RANGE(ID_KIND_NORMAL, ID_KIND_NORMAL, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_TEXT, ID_KIND_TEXT, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_ALTERNATIVE, ID_KIND_ALTERNATIVE, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_EVENTUAL, ID_KIND_EVENTUAL, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_BAUSEITS, ID_KIND_BAUSEITS, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_NEED_NO_GP, ID_KIND_NEED_NO_GP, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_NEED_GP, ID_KIND_NEED_GP, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_SURCHARGE, ID_KIND_SURCHARGE, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_HOURS, ID_KIND_HOURS, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_MATERIAL, ID_KIND_MATERIAL, &CLVGridList::OnKindCommand)
ON_COMMAND_RANGE(ID_KIND_SUB, ID_KIND_SUB, &CLVGridList::OnKindCommand)
ON_COMMAND(ID_BIDDER_OFFERED, &CLVGridList::OnToggleOffered)
ON_COMMAND(ID_BIDDER_DYNPROMPT, &CLVGridList::OnToggleOfferInput)
ON_COMMAND(ID_GRID_SEARCH_MASTER, &CLVGridList::OnSearchMaster)
ON_COMMAND(ID_GRID_IMPORT_ASD, &CLVGridList::OnImportOfferFile)
ON_COMMAND(ID_GRID_RENUMBER, &CLVGridList::OnRenumber)
ON_COMMAND(ID_GRID_INSERT_ROW, &CLVGridList::OnInsertRow)
ON_COMMAND(ID_GRID_INSERT_ROW2, &CLVGridList::OnInsertRow)
ON_COMMAND(ID_GRID_DELETE_ROW, &CLVGridList::OnDeleteRow)
ON_COMMAND(ID_GRID_FILE_POSITION, &CLVGridList::OnFileCurrentPosition)
ON_COMMAND(ID_GRID_EDIT_CELL, &CLVGridList::OnEditCurrentCell)
ON_COMMAND(ID_GRID_BACKTAB, &CLVGridList::OnBackTab)
ON_COMMAND(ID_GRID_CALC_INPUT, &CLVGridList::OnCalculationInput)
ON_COMMAND(ID_GRID_SAP_CONDITIONS, &CLVGridList::OnSapConditions)
ON_COMMAND(ID_EDIT_COPY, &CLVGridList::OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CLVGridList::OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, &CLVGridList::OnEditPaste)
ON_COMMAND(ID_EDIT_UNDO, &CLVGridList::OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CLVGridList::OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_GRID_FILE_POSITION, &CLVGridList::OnUpdateLvOnly)
ON_UPDATE_COMMAND_UI(ID_GRID_SAP_CONDITIONS, &CLVGridList::OnUpdateLvOnly)
ON_UPDATE_COMMAND_UI(ID_GRID_SEARCH_MASTER, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_INSERT_ROW2, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_INSERT_ROW, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_DELETE_ROW, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_EDIT_CELL, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_CALC_INPUT, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_IMPORT_ASD, &CLVGridList::OnUpdateLvUnlocked)
ON_UPDATE_COMMAND_UI(ID_GRID_RENUMBER, &CLVGridList::OnUpdateRenumber)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CLVGridList::OnUpdateEditCopyCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CLVGridList::OnUpdateEditCopyCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CLVGridList::OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_BIDDER_DYNPROMPT, &CLVGridList::OnUpdateDynPrompt)
ON_UPDATE_COMMAND_UI(ID_BIDDER_OFFERED, &CLVGridList::OnUpdateOffered)
END_MESSAGE_MAP()

namespace {

using enum CLVGridList::EField;


// Names in EField order. An EField value picks its name here, and its value in m_values, which
// ReadRow fills in the order of Fields(). Adding or reordering a field means changing the enum,
// this table and the two counts together.
const char16_t* const kFieldNames[] = {
    u"POS_ID",          u"POS_Action",     u"POS_Position",         u"POS_Quantity",  u"POS_Unit",
    u"POS_Description", u"POS_CostType",   u"POS_EP",               u"POS_GP",        u"POS_Producer",
    u"POS_ItemNo",      u"POS_Offered",    u"POS_ItemGroup",        u"POS_DepError",  u"POS_CalcType",
    u"POS_CalcField",   u"POS_Rebate",     u"POS_RebateGroup",      u"POS_OverPosition_ID", u"POS_TextType",
    u"POS_Time",        u"POS_FT_FeeType", u"POS_Error",            u"OF_ID",         u"OF_Material",
    u"OF_Fee",          u"OF_Remark",      u"OF_EP",                u"OF_GP",         u"OF_Quantity",
    u"OF_Offered",      u"OF_EpError",     u"OF_GpError"};

// The first 23 names (up to POS_Error) are the position's own fields and are all the LV grid
// reads. The offer fields therefore have no value in the LV grid, and Value throws for them there.
constexpr int kLvFieldCount = 23;
// The bidder grid reads all 33 names: the position's fields followed by the ten offer fields from
// OF_ID on.
constexpr int kBidderFieldCount = 33;

// Column attributes (grid options) and cell kinds.
constexpr DWORD kEdit = GCO_EDITABLE;
constexpr DWORD kReadOnly = GCO_READONLY;
constexpr DWORD kNumeric = GCO_NUMERIC;
constexpr DWORD kLong = GCO_LONGTEXT;
constexpr DWORD kFull = GCO_FULLTEXT;

// One column of a grid kind. SetupColumns passes kind, options and the computed width to the grid,
// and records field in m_columns so that later cell requests can map a column back to its field.
struct ColumnSpec
{
    const char16_t* caption; // translated unless raw
    bool raw;
    // An EField index into kFieldNames, or -1 for the mark column, whose values come from m_marks
    // rather than from the list.
    int field;
    // The grid's cell kind (text, decimal, amount, check), which decides how the grid shows and
    // edits the value.
    int kind;
    int width;      // characters
    int widthMode2; // in view mode 2 (0: as width)
    // Grid options; SetupColumns adds kFull to the text column in view mode 0.
    DWORD options;
    unsigned modes; // bit per view mode
};

// One bit per view mode, tested against 1u << mode. View mode 2, for example, is M2 = 4, so a
// column shows there when its modes include 4.
constexpr unsigned M0 = 1, M1 = 2, M2 = 4, M3 = 8, MALL = 15;

// The LV grid's columns in their order; the unit caption and the text width differ by mode (below).
// The table view shows thirteen columns: their widths are kept narrow enough that EP and GP are in sight in a
// main window of 1150 pixels; the user widens what he needs, and the widths are kept per view mode.
const ColumnSpec kLvColumns[] = {
    {u"C", true, F_ACTION, GCK_TEXT, 1, 0, kEdit, MALL},
    {u"Pos.", false, F_POSITION, GCK_TEXT, 3, 0, kEdit, MALL},
    {u"Menge", false, F_QUANTITY, GCK_DECIMAL, 3, 5, kEdit | kNumeric, MALL},
    {u"@Einheit@Einh.", false, F_UNIT, GCK_TEXT, 4, 3, kEdit, M0 | M1 | M2},
    {u"THB", false, F_PRODUCER, GCK_TEXT, 3, 0, kEdit, M2},
    {u"Artikel-Nr", false, F_ITEMNO, GCK_TEXT, 8, 0, kEdit, M2},
    {u"Text", false, F_DESCRIPTION, GCK_TEXT, 25, 0, kEdit | kLong, M3},
    {u"SAP-Rabatte", false, F_CALCFIELD, GCK_TEXT, 18, 0, kReadOnly | kLong | kFull, M3},
    {u"Rb-Gr.", true, F_REBATEGROUP, GCK_TEXT, 4, 0, kReadOnly | kNumeric, M3},
    {u"R", true, -1, GCK_CHECK, 1, 0, kEdit, M3},
    {u"@Kurztext/Langtext@K/L", false, F_TEXTTYPE, GCK_TEXT, 3, 0, kEdit, M2},
    {u"Text", false, F_DESCRIPTION, GCK_TEXT, 25, 14, kEdit | kLong, M0 | M1 | M2},
    {u"@Kostengruppe@KGr", false, F_COSTTYPE, GCK_TEXT, 3, 0, kEdit, M0 | M1 | M2},
    {u"@Montagezeit@MZeit", false, F_TIME, GCK_DECIMAL, 4, 0, kEdit | kNumeric, M2},
    {u"@Lohnart@LArt", false, F_FEETYPE, GCK_TEXT, 2, 0, kEdit, M2},
    {u"EP", false, F_EP, GCK_AMOUNT, 5, 9, kEdit | kNumeric, MALL},
    {u"GP", false, F_GP, GCK_TEXT, 7, 14, kReadOnly | kNumeric, MALL},
};

// The bidder grid has the same columns in every view mode and no second width. Only its quantity
// and offer amounts are editable by column.
const ColumnSpec kBidderColumns[] = {
    {u"Pos.", false, F_POSITION, GCK_TEXT, 3, 0, kReadOnly, MALL},
    {u"Menge", false, F_OF_QUANTITY, GCK_DECIMAL, 4, 0, kEdit | kNumeric, MALL},
    {u"Einheit", false, F_UNIT, GCK_TEXT, 4, 0, kReadOnly, MALL},
    {u"Material", false, F_OF_MATERIAL, GCK_AMOUNT, 5, 0, kEdit | kNumeric, MALL},
    {u"Lohn", false, F_OF_FEE, GCK_AMOUNT, 5, 0, kEdit | kNumeric, MALL},
    {u"EP", false, F_OF_EP, GCK_AMOUNT, 5, 0, kEdit | kNumeric, MALL},
    {u"GP", false, F_OF_GP, GCK_TEXT, 7, 0, kEdit | kNumeric, MALL},
    {u"Bemerkung", false, F_OF_REMARK, GCK_TEXT, 5, 0, kEdit | kLong | kFull, MALL},
};

// The SAP rebate levels of a calculation field, one line "name, value" each.
CString SapRebateListText(const CString& calcField)
{
    // Only the first token of the calculation field holds the levels that are listed.
    return GetSapRebateListText(GetSapCalcToken(calcField, 0));
}

// A column's width in characters: its own count (the grid measures a character by its widest digit, so long text
// columns take a little less), and never narrower than its caption.
int ScreenWidth(int chars, const CString& caption)
{
    // For "Pos." with 3 chars this gives max(4, 5) = 5. A 25-char text column gives max(25 * 4 / 5
    // = 20, 5) = 20.
    return std::max(chars <= 10 ? chars + 1 : chars * 4 / 5, caption.GetLength() + 1);
}

// Amounts and totals hold six-digit prices with their groups and decimals; a remark holds a few words.
int MinimumWidth(const ColumnSpec& c, int chars)
{
    // A GP column of 7 chars is raised to 16, and ScreenWidth then makes that 16 * 4 / 5 = 12 grid
    // characters.
    if (c.field == CLVGridList::F_GP || c.field == CLVGridList::F_OF_GP)
        return std::max(chars, 16); // "Nicht angeboten"
    // An EP of 5 chars is raised to 10 before ScreenWidth applies.
    if (c.kind == GCK_AMOUNT)
        return std::max(chars, 10);
    if (c.field == CLVGridList::F_OF_REMARK)
        return std::max(chars, 20);
    return chars;
}

} // namespace

// The grid's resources are registered before any grid is created.
CLVGridList::CLVGridList() : CzanFormView(IDD_LV_GRIDLIST)
{
    LvRegisterGridResources();
    // The view never works without settings: it starts on its own defaults until SetSettings hands
    // it others.
    m_pSettings = &m_DefaultSettings;
}

CLVGridList::~CLVGridList()
{
    // The text editor may outlive the view; detaching it stops it from calling back into a
    // destroyed view.
    if (m_pTextEditor != nullptr)
        m_pTextEditor->SetOwner(nullptr);
}

// It only refers to the runtime class and has no other effect.
void CLVGridList::RegisterClassName()
{
    (void)RUNTIME_CLASS(CLVGridList);
}

const CStringArray& CLVGridList::LvFields()
{
    // Built once, on the first call, and shared by every view afterwards.
    static const CStringArray fields = [] {
        CStringArray a;
        for (int i = 0; i < kLvFieldCount; ++i)
            a.Add(kFieldNames[i]);
        return a;
    }();
    return fields;
}

const CStringArray& CLVGridList::BidderFields()
{
    // Built once, on the first call; this is the full name table, offer fields included.
    static const CStringArray fields = [] {
        CStringArray a;
        for (int i = 0; i < kBidderFieldCount; ++i)
            a.Add(kFieldNames[i]);
        return a;
    }();
    return fields;
}

const CStringArray& CLVGridList::Fields() const
{
    // This array decides which values ReadRow fetches, and so which field indexes Value accepts.
    return m_nGridKind == GRID_BIDDER ? BidderFields() : LvFields();
}

// Counts CR, LF and a CR directly followed by LF as one break each. "a\r\nb\nc" gives 3, "\r\r"
// gives 3 and the empty text gives 1.
int CLVGridList::CountTextLines(const CString& text)
{
    int lines = 1;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u'\r') {
            ++lines;
            if (i + 1 < text.GetLength() && text[i + 1] == u'\n')
                ++i;
        } else if (text[i] == u'\n') {
            ++lines;
        }
    }
    return lines;
}

// A persistence manager set on the view takes precedence; otherwise it is the one of the view's
// document. Null when there is no such document or its manager is of another kind, and every
// caller checks for that except the editability setters.
CLVPersistanceManager* CLVGridList::PM()
{
    if (m_pPM != nullptr)
        return m_pPM;
    auto* doc = dynamic_cast<CGpDocument*>(GetDocument());
    return doc ? dynamic_cast<CLVPersistanceManager*>(doc->GetPM()) : nullptr;
}

// Null restores the view's own default settings. The grid gets the same object, so both read the
// same line count.
void CLVGridList::SetSettings(CLVGridSettings* pSettings)
{
    m_pSettings = pSettings ? pSettings : &m_DefaultSettings;
    m_Grid.SetSettingObject(m_pSettings);
    // The line count of view mode 1 may have changed: every row is measured again.
    if (m_Grid.m_hWnd != nullptr && m_nGridKind != 0) {
        m_Grid.ResetRowLines();
        RedrawAll();
    }
}

int CLVGridList::OnCreate(LPCREATESTRUCT lpcs)
{
    // The grid takes the place of the template's IDC_LV_GRID control; without it the view fails to
    // create.
    if (CzanFormView::OnCreate(lpcs) == -1)
        return -1;
    if (!m_Grid.CreateOver(this, IDC_LV_GRID))
        return -1;
    // The ruler exists only if the form template has its control.
    if (GetDlgItem(IDC_LV_RULER) != nullptr) {
        m_Ruler.SubclassDlgItem(IDC_LV_RULER, this);
        // A point size of 70 is in tenths of a point, so the scale is drawn in 7 point.
        m_RulerFont.CreatePointFont(70, u"DejaVu Sans Mono");
        m_Ruler.SetScaleFont(&m_RulerFont);
        m_Ruler.EnableWindow(FALSE); // a scale, not a button: it never takes the focus
    }
    // The keyboard table, settings and data name must be in place before columns are set up,
    // because SetupColumns later sets its own data name for the LV kind.
    m_Grid.SetKeyboardTable(LvGridKeyboardTable());
    m_Grid.SetSettingObject(m_pSettings);
    m_Grid.SetDataName(u"LV-Pos");
    return 0;
}

void CLVGridList::OnInitialUpdate()
{
    // Lays out ruler and grid at once for the current client size, rather than waiting for the
    // next size message.
    CzanFormView::OnInitialUpdate();
    CRect rc;
    GetClientRect(&rc);
    OnSize(SIZE_RESTORED, rc.Width(), rc.Height());
}

void CLVGridList::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    // A zero or negative size, as when the view is minimised, leaves the children where they are.
    if (cx <= 0 || cy <= 0)
        return;
    // The ruler keeps the height of its template row; the grid fills the view below it.
    int top = 0;
    if (m_Ruler.m_hWnd != nullptr) {
        CRect rl;
        m_Ruler.GetWindowRect(&rl);
        // A ruler that reports no height still gets 16 pixels, so the grid never starts at 0 under
        // a visible ruler.
        top = rl.Height() > 0 ? rl.Height() : 16;
        m_Ruler.MoveWindow(0, 0, cx, top);
    }
    if (m_Grid.m_hWnd != nullptr)
        m_Grid.MoveWindow(0, top, cx, std::max(0, cy - top));
}

int CLVGridList::GetLeastHeight()
{
    // Returns 0 until both the view and the grid have windows.
    if (m_hWnd == nullptr || m_Grid.m_hWnd == nullptr)
        return 0;
    int ruler = 0;
    if (m_Ruler.m_hWnd != nullptr) {
        CRect rl;
        m_Ruler.GetWindowRect(&rl);
        ruler = rl.Height() > 0 ? rl.Height() : 16;
    }
    // Ten rows as high as the view shows its rows of short text.
    int lines = 1;
    // Rows count as several lines only in the view modes whose row height follows the text. For
    // example, with 3 short-text lines the view asks for the ruler plus ten rows of 3 lines each.
    if (m_bRowHeightFollowsText && m_pSettings != nullptr)
        lines = std::max(1, m_pSettings->m_nShortTextLines);
    return ruler + m_Grid.GetHeightForRows(10, lines);
}

void CLVGridList::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CzanFormView::OnShowWindow(bShow, nStatus);
    // Column widths are stored on hiding, under the key of the current kind and mode, so each view
    // mode keeps its own widths.
    if (!bShow && !m_strLayoutKey.IsEmpty())
        m_Grid.StoreLayout(m_strLayoutKey);
    // The persistence manager has one position list: another view may open its own while this one is hidden.
    if (!bShow)
        m_strShownTitle.Empty();
}

void CLVGridList::OnSetFocus(CWnd* pOldWnd)
{
    CzanFormView::OnSetFocus(pOldWnd);
    // Another view may have changed the list meanwhile, so the next cell request reads its row
    // again.
    m_bReread = TRUE;
    // The focus goes straight on to the grid, so keys reach the grid rather than the form.
    if (m_Grid.m_hWnd != nullptr)
        m_Grid.SetFocus();
}

void CLVGridList::SetPaneSlot(int slot)
{
    // The tenderer slot shows offers and every other slot shows the LV, in the current view mode.
    SetupColumns(slot == LVPANE_TENDERER_EDIT ? GRID_BIDDER : GRID_LV, m_nViewMode, TRUE);
    // Clearing the shown title makes the next context event reopen the positions for the new kind.
    m_strShownTitle.Empty();
}

void CLVGridList::OnProjectEntered(int, int)
{
    // A new project leaves the old title, marks and cached row meaningless; the next context event
    // opens the list again.
    m_strShownTitle.Empty();
    m_marks.clear();
    m_bReread = TRUE;
}

void CLVGridList::SetReadOnlyPane(int)
{
    // Whether the LV is locked is asked of the persistence manager for every row.
    RedrawAll();
}

void CLVGridList::EndPendingInput()
{
    // Stores a cell edit still open, before the caller reads or changes the list.
    m_Grid.EndCellInput();
}

void CLVGridList::SetViewMode(int mode)
{
    // Only the LV grid has columns per mode. The bidder grid just records the mode, which its next
    // SetupColumns call passes on.
    if (m_nGridKind == GRID_LV && mode != m_nViewMode)
        SetupColumns(GRID_LV, mode, TRUE);
    else
        m_nViewMode = mode;
}

BOOL CLVGridList::PreTranslateMessage(MSG* pMsg)
{
    // Keys for the grid and its cell editor are the grid's: Return confirms a cell there, it does not move on to
    // the next control of the form.
    if (m_Grid.m_hWnd != nullptr && pMsg->hwnd != nullptr) {
        CWnd* target = CWnd::FromHandle(pMsg->hwnd);
        // Returning FALSE leaves the message to the grid and its editor untranslated, so the
        // form's dialog handling never sees it.
        if (target == &m_Grid || m_Grid.IsChild(target))
            return FALSE;
    }
    return CzanFormView::PreTranslateMessage(pMsg);
}

void CLVGridList::SetRulerSignals(int nFirst, int nSecond)
{
    // Signal 0 and signal 1 of the ruler are moved to the two given positions.
    m_Ruler.SetSignalPos(0, nFirst);
    m_Ruler.SetSignalPos(1, nSecond);
}

CString CLVGridList::GetColumnField(int nCol) const
{
    // The mark column has field -1 and so has no name.
    const int f = FieldIndex(nCol);
    return f >= 0 ? CString(kFieldNames[f]) : CString();
}

int CLVGridList::FindColumn(const CString& field) const
{
    // The first column showing the named field wins, and the mark column (-1) is skipped. Returns
    // -1 when the current mode does not show the field, as for POS_Producer outside view mode 2.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] >= 0 && field == kFieldNames[m_columns[i]])
            return static_cast<int>(i);
    return -1;
}

int CLVGridList::FieldIndex(int nCol) const
{
    // A column outside the list maps to -1, the same as the mark column, so callers fall into
    // their default case.
    return nCol >= 0 && nCol < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(nCol)] : -1;
}

void CLVGridList::SetupColumns(int nGridKind, int nViewMode, int bRedraw)
{
    // The old layout is stored under the old key before the columns go; the new key's layout is
    // loaded at the end.
    if (!m_strLayoutKey.IsEmpty() && m_Grid.m_hWnd != nullptr && m_Grid.GetColumnCount() > 0)
        m_Grid.StoreLayout(m_strLayoutKey);
    m_Grid.RemoveAllColumns();
    // Each view mode has its own row heights: rows measured in the last one are measured again.
    m_Grid.ResetRowLines();
    // Column indexes, the mark column and the row-kind column all belong to the old layout, so
    // each is reset before new columns are added.
    m_bReread = TRUE;
    m_columns.clear();
    m_nCurrentColumn = -1;
    m_nMarkColumn = -1;
    m_nGridKind = nGridKind;
    m_nViewMode = nViewMode;
    // Row height follows the text only in the LV grid's modes 0 and 1. FillLvCell then gives each
    // row its line count.
    m_bRowHeightFollowsText = nGridKind == GRID_LV && (nViewMode == 0 || nViewMode == 1);
    m_strLayoutKey.Empty();
    m_Grid.SetRowKindColumn(-1);
    // Any other kind leaves a grid with no columns and no rows, as an unset view has.
    if (nGridKind != GRID_LV && nGridKind != GRID_BIDDER) {
        m_Grid.FinishColumns();
        m_Grid.SetRowCount(0);
        return;
    }
    auto add = [&](const ColumnSpec& c, const CString& caption, int width) {
        const int col = m_Grid.AddColumn(c.kind, caption, width, c.options);
        m_columns.push_back(c.field);
        // Each column's field is pushed in column order, so m_columns[i] is the field of grid
        // column i.
        if (c.field < 0)
            m_nMarkColumn = col;
        return col;
    };
    if (nGridKind == GRID_LV) {
        m_Grid.SetDataName(u"THB_2_0");
        // Modes outside 0 to 3 are clamped: mode 7 shows the columns of mode 3, and -1 those of
        // mode 0.
        const unsigned mode = 1u << std::clamp(nViewMode, 0, 3);
        for (const ColumnSpec& c : kLvColumns) {
            if (!(c.modes & mode))
                continue;
            // The fee-type column is left out when IsVersion reports the version named in the
            // call.
            if (c.field == F_FEETYPE && IsVersion(u"TormakViaLV"))
                continue;
            CString caption = c.raw ? CString(c.caption) : LvTranslate(c.caption);
            if (c.field == F_UNIT)
                caption = LvTranslate(nViewMode == 2 ? u"@Mengeneinheit@ME" : u"@Einheit@Einh.");
            // A widthMode2 of 0 keeps the common width. In view mode 2 the text column's 25
            // becomes 14 and the quantity's 3 becomes 5.
            int width = nViewMode == 2 && c.widthMode2 ? c.widthMode2 : c.width;
            ColumnSpec spec = c;
            if (c.field == F_DESCRIPTION && nViewMode == 0)
                spec.options |= kFull;
            const int col = add(spec, caption, ScreenWidth(MinimumWidth(c, width), caption));
            // The kind column lets the grid know which column holds each row's kind.
            if (c.field == F_ACTION)
                m_Grid.SetRowKindColumn(col);
        }
        // For example, view mode 2 gives the key "\LV_Positions_2".
        m_strLayoutKey.Format(u"\\%s%d", u"LV_Positions_", nViewMode);
    } else {
        for (const ColumnSpec& c : kBidderColumns)
            add(c, LvTranslate(c.caption), ScreenWidth(MinimumWidth(c, c.width), LvTranslate(c.caption)));
        m_strLayoutKey.Format(u"\\%s", u"PS_Positions");
    }
    m_Grid.FinishColumns();
    // The layout is loaded after FinishColumns, so stored widths apply to the final set of
    // columns.
    m_Grid.LoadLayout(m_strLayoutKey);
    // The row count follows the list, which may already be open.
    SyncRowCount();
    if (bRedraw)
        RedrawAll();
}

int CLVGridList::ShowContext(const CGpContext& ctx)
{
    CLVPersistanceManager* pm = PM();
    // If the list cannot be opened, nothing in the view changes and 0 is returned.
    if (pm == nullptr || !pm->OpenPositionList(ctx))
        return 0;
    // Undo data of the catalogue belongs to the old list.
    ForgetCatalogueUndo();
    m_bReread = TRUE;
    // Marks are kept by row index and would point at other positions in the new list.
    m_marks.clear();
    m_nCachedRow = -1;
    SyncRowCount();
    m_Grid.ScrollToTop();
    RedrawAll();
    return 1;
}

void CLVGridList::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A context event of a title of this grid's kind opens that title's positions.
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    // Only hints 0, 1 and 8 carrying a context with at least one name are handled here. The
    // function returns for every such event, even when it is not a title of this grid's kind.
    if (ctx != nullptr && (lHint == 0 || lHint == 1 || lHint == 8) && ctx->m_Names.GetSize() > 0) {
        const CString top = ctx->GetTopCtxName(0);
        const CString root = ctx->m_Names[0];
        // A grid nobody set up yet takes the kind of the editor slot it stands in (directly or inside a view of
        // the slot): the bidder part's slot shows offers, every other the LV.
        if (m_nGridKind == 0 && top == u"T") {
            const int slot = OwnSlot();
            if (slot >= 0)
                SetupColumns(slot == LVPANE_TENDERER_EDIT ? GRID_BIDDER : GRID_LV, m_nViewMode, FALSE);
        }
        // An LV grid takes contexts whose root name is "P"; a bidder grid takes every other root.
        const bool mine = (m_nGridKind == GRID_LV && root == u"P") || (m_nGridKind == GRID_BIDDER && root != u"P");
        if (top == u"T" && mine) {
            // The title shown already stays open: reopening the list would drop the empty rows just inserted.
            const CString shown = ctx->m_Names[0] + u"/" + ctx->m_IDs[0] + u"/" + ctx->GetTopCtxID(0);
            // A grid without columns always reopens, even for the title it last showed.
            if (shown != m_strShownTitle || m_Grid.GetColumnCount() == 0) {
                if (ShowContext(*ctx))
                    m_strShownTitle = shown;
            } else {
                RedrawAll();
            }
        }
        return;
    }
    // A plain update from another view only flags the cached row as stale; the next cell request
    // reads it again.
    if (pSender != this && ctx == nullptr && lHint == 0)
        m_bReread = TRUE;
}

int CLVGridList::OwnSlot() const
{
    // The view walks up its own parents and returns the slot of the first view the panes know, so
    // a grid inside another view takes that view's slot. Returns -1 when no view on the way has
    // one.
    for (const CWnd* w = this; w != nullptr; w = w->GetParent()) {
        if (auto* view = dynamic_cast<const CView*>(w)) {
            const int slot = CLVEditorPanes::SlotOf(view);
            if (slot >= 0)
                return slot;
        }
    }
    return -1;
}

void CLVGridList::SyncRowCount()
{
    CLVPersistanceManager* pm = PM();
    // With no manager, or no open list, the grid gets 0 rows.
    const long rows = pm && pm->GetPositionList() && pm->GetPositionList()->IsOpen() ? pm->ListDataGetRowCount() : 0;
    // The row count is set only when it differs.
    if (rows != m_Grid.GetRowCount())
        m_Grid.SetRowCount(rows);
}

void CLVGridList::RedrawAll()
{
    // Marks the cache stale and matches the row count before the whole grid is redrawn, so no
    // redrawn cell asks for a row the list no longer has.
    m_bReread = TRUE;
    SyncRowCount();
    m_Grid.Redraw(-1, -1);
}

void CLVGridList::ShowStatus(const CString& text)
{
    // The text is kept even when there is no main window or status bar to show it in.
    m_strStatus = text;
    CWnd* main = AfxGetMainWnd();
    if (main == nullptr)
        return;
    // It goes to the first pane of the main window's status bar, if that window has one.
    if (auto* bar = dynamic_cast<CStatusBar*>(main->GetDlgItem(AFX_IDW_STATUS_BAR)))
        bar->SetPaneText(0, text);
}

// ---- reading rows ----

bool CLVGridList::ReadRow(long nRow)
{
    // Without a manager the row cannot be read, and the cell stays empty.
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return false;
    CDaoRecordset* list = pm->GetPositionList();
    // The list counts as moved when it is missing, closed or positioned on another row. In each of
    // those cases the row is read again.
    const bool moved = list == nullptr || !list->IsOpen() || list->GetAbsolutePosition() != nRow;
    // Row 0 is read again for each of its cells unless nothing can have changed it since it was read: the
    // tables of the list as they were then, and no edit of the list's row open.
    bool first = nRow == 0;
    // An empty mark is stored whenever the row read is not row 0 or an edit is open. On the next
    // visit to row 0 that mark differs from the current one, which forces one more read.
    CDaoChangeMark mark;
    if (first && !moved && list->GetEditMode() == dbEditNone && pm->GetDatabase() != nullptr) {
        mark = pm->GetDatabase()->GetChangeMark({u"Position", u"Offer"});
        first = mark != m_row0Mark;
    }
    // Otherwise the row read last is used as it is. In one paint every cell of a row asks in turn,
    // and only its first cell reads from the list.
    if (m_bReread || nRow != m_nCachedRow || moved || first || m_values.GetSize() == 0) {
        if (!pm->ListDataGetRow(m_values, nRow, Fields())) {
            // After a failed read no row is cached, so every Value call throws until a later read
            // succeeds.
            m_values.RemoveAll();
            m_nCachedRow = -1;
            m_row0Mark = CDaoChangeMark();
            return false;
        }
        m_nCachedRow = nRow;
        m_row0Mark = mark;
    }
    // The reread flag is cleared only after a read has been attempted.
    m_bReread = FALSE;
    return true;
}

COleVariant CLVGridList::Value(int nField) const
{
    // Any field outside the values read throws, including an offer field asked for in the LV grid.
    if (nField < 0 || nField >= m_values.GetSize())
        AfxThrowInvalidArgException();
    return m_values[nField];
}

CString CLVGridList::Text(int nField) const
{
    return LvVarText(Value(nField));
}

double CLVGridList::Number(int nField) const
{
    return LvVarDouble(Value(nField));
}

char16_t CLVGridList::KindLetter() const
{
    const CString action = Text(F_ACTION);
    // The action's first character is the row's kind. A row without an action has kind 0 and is
    // handled as a normal position.
    return action.IsEmpty() ? 0 : action[0];
}

CString CLVGridList::GpText(char16_t kind, bool offered, double amount) const
{
    // The kind letter goes first: an alternative, on-site, need, eventual or text row shows its
    // word even when it is not offered.
    switch (kind) {
    case u'A':
        return LvTranslate(u"alternativ");
    case u'B':
        return LvTranslate(u"bauseits");
    case u'D':
        return LvTranslate(u"Bedarf");
    case u'E':
        return LvTranslate(u"eventual");
    case u'X':
        return LvTranslate(u"Textposition");
    default:
        break;
    }
    // An offered row of another kind shows its amount with two decimals; a row not offered shows
    // the words instead.
    if (!offered)
        return LvTranslate(u"Nicht angeboten");
    return FormatNumber(amount, 2);
}

// ---- cell requests ----

void CLVGridList::OnGetCellInfo(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    // Requests for a negative row, a column outside the layout or no value to fill are left to the
    // grid.
    if (nm->nRow < 0 || nm->nCol < 0 || nm->nCol >= static_cast<int>(m_columns.size()) || nm->pValue == nullptr)
        return;
    // The request is answered as done even if reading the row then fails. The cell then keeps
    // whatever value the grid gave it.
    nm->bDone = TRUE;
    if (m_nGridKind == GRID_LV)
        FillLvCell(nm);
    else if (m_nGridKind == GRID_BIDDER)
        FillBidderCell(nm);
}

void CLVGridList::SetLvRowEditability(long nRow)
{
    CLVPersistanceManager* pm = PM();
    // Every row asks the manager whether the LV is locked, so locking needs only a redraw.
    const bool locked = pm->IsLvLocked() != 0;
    const char16_t kind = KindLetter();
    // Text rows ('X') lock quantity, unit, price and calculation fields.
    const bool a = kind != u'X';
    // A negative parent id locks the text type and the fields that depend on b. FillLvCell only
    // shows a row as a subrow when its parent id is above 0.
    const bool b = LvVarLong(Value(F_OVERPOSITION)) >= 0;
    const CString calcType = Text(F_CALCTYPE);
    // Only calculated positions can edit the calculation field and rebate.
    const bool calculated = calcType == LvTranslate(u"@K=Kalkulation@K");
    // A position without a calculation kind has nothing that computes its price: its price is typed, as a
    // blanket price's is.
    const bool blanket = calcType.IsEmpty() || calcType == LvTranslate(u"@Blanket@P");
    for (int col = 0; col < static_cast<int>(m_columns.size()); ++col) {
        // The loop goes over every column shown, in column order; each field decides its own
        // cell's editability.
        const int f = m_columns[static_cast<size_t>(col)];
        bool editable = false;
        switch (f) {
        case F_ACTION:
        case F_DESCRIPTION:
            editable = true;
            break;
        case F_POSITION:
            // Position numbers are typed only while the list is not renumbered automatically.
            editable = !pm->IsAutoRenumber();
            break;
        case F_QUANTITY:
        case F_UNIT:
            editable = a;
            break;
        case F_TEXTTYPE:
            editable = b;
            break;
        case F_COSTTYPE:
        case F_PRODUCER:
        case F_ITEMNO:
        case F_TIME:
        case F_FEETYPE:
        case F_CALCTYPE:
            editable = a && b;
            break;
        case F_CALCFIELD:
        case F_REBATE:
            editable = a && b && calculated;
            break;
        case F_EP:
            editable = a && b && blanket;
            break;
        default:
            // These columns skip SetCellEditable for the row.
            continue; // GP, rebate group and marks keep their column's style
        }
        m_Grid.SetCellEditable(nRow, col, editable && !locked);
    }
    // A locked LV overrides every column, including those the switch above skipped.
    if (locked) {
        for (int col = 0; col < static_cast<int>(m_columns.size()); ++col)
            m_Grid.SetCellEditable(nRow, col, FALSE);
    }
}

void CLVGridList::FillLvCell(NMGRID* nm)
{
    // When the row cannot be read, the cell stays as the grid had it.
    if (!ReadRow(nm->nRow))
        return;
    const long row = nm->nRow;
    const char16_t kind = KindLetter();
    // Editability is set once per row, when the row's first column is asked for.
    if (nm->nCol == 0)
        SetLvRowEditability(row);
    const int f = FieldIndex(nm->nCol);
    COleVariant& out = *nm->pValue;
    switch (f) {
    case F_ACTION: {
        out = COleVariant(Text(F_ACTION));
        // A row with a parent id above 0 is drawn as a subrow. Flags are set only when they
        // change.
        const DWORD flags = LvVarLong(Value(F_OVERPOSITION)) > 0 ? GRF_SUBROW : 0;
        if (m_Grid.GetRowFlags(row) != flags)
            m_Grid.SetRowFlags(row, flags);
        break;
    }
    case F_POSITION:
        out = COleVariant(kind == u'X' ? CString() : Text(F_POSITION));
        break;
    case F_QUANTITY: {
        const double q = kind == u'X' ? 0.0 : Number(F_QUANTITY);
        out = COleVariant(q);
        // A zero quantity is marked. A text row always reads 0 and so is always marked.
        if (m_Grid.GetCellState(row, nm->nCol) != (q == 0 ? GCS_MARKED : GCS_NORMAL))
            m_Grid.SetCellState(row, nm->nCol, q == 0 ? GCS_MARKED : GCS_NORMAL);
        break;
    }
    case F_UNIT:
    case F_CALCTYPE:
        out = COleVariant(kind == u'X' ? CString() : Text(f));
        break;
    case F_DESCRIPTION: {
        // A formatted text is shown as its plain text; the text editor shows it formatted.
        const CString text = RtfPlainText(Text(F_DESCRIPTION));
        out = COleVariant(text);
        // The dependency error flag marks the text cell.
        const int state = LvVarBool(Value(F_DEPERROR)) ? GCS_MARKED : GCS_NORMAL;
        if (m_Grid.GetCellState(row, nm->nCol) != state)
            m_Grid.SetCellState(row, nm->nCol, state);
        int lines = 1;
        if (m_bRowHeightFollowsText)
            lines = m_nViewMode == 0 ? CountTextLines(text) : std::max(1, m_pSettings->m_nShortTextLines);
        if (m_Grid.GetRowLines(row) != lines)
            m_Grid.SetRowLines(row, lines);
        break;
    }
    case F_ITEMNO: {
        out = COleVariant(Text(f));
        // The article the last update from the catalogue did not find there.
        const int state = LvVarBool(Value(F_ERROR)) ? GCS_MARKED : GCS_NORMAL;
        if (m_Grid.GetCellState(row, nm->nCol) != state)
            m_Grid.SetCellState(row, nm->nCol, state);
        break;
    }
    case F_COSTTYPE:
    case F_PRODUCER:
    case F_REBATEGROUP:
    case F_TEXTTYPE:
        out = COleVariant(Text(f));
        break;
    case F_EP:
        // A text row or an on-site row ('B') shows 0 instead of its stored price.
        out = COleVariant(kind == u'X' || kind == u'B' ? 0.0 : Number(F_EP));
        break;
    case F_TIME:
        out = COleVariant(Number(F_TIME));
        break;
    case F_GP:
        out = COleVariant(GpText(kind, LvVarBool(Value(F_OFFERED)), Number(F_GP)));
        break;
    case F_CALCFIELD:
        out = COleVariant(SapRebateListText(Text(F_CALCFIELD)));
        break;
    case F_REBATE: {
        const CString calcType = Text(F_CALCTYPE);
        // Here a blanket price is told by the first character of the calculation kind only.
        const bool blanket = !calcType.IsEmpty() && CString(calcType[0]) == LvTranslate(u"@Blanket@P");
        // Text rows and blanket prices show 0; any other stored rebate is converted by the
        // calculation before it is shown.
        out = COleVariant(kind == u'X' || blanket ? 0.0 : CzanKalk::multiToRebate(Number(F_REBATE)));
        break;
    }
    case F_FEETYPE: {
        // The fee type is stored as an id; the cell shows the short name of the fee record with
        // that id.
        CDaoRecordset* fees = CzanKalk::getFeeRec();
        const long id = LvVarLong(Value(F_FEETYPE));
        try {
            if (fees != nullptr && fees->IsOpen() && fees->FindFirst(CString::Formatted(u"FT_ID = %d", static_cast<int>(id))))
                out = COleVariant(LvVarText(fees->GetFieldValue(u"FT_ShortName")));
        } catch (CException* e) {
            e->Delete();
        }
        break;
    }
    case -1: // the mark column
        // Rows past the end of m_marks count as unmarked, so marks never need to be sized up
        // front.
        out = COleVariant(static_cast<long>(row < static_cast<long>(m_marks.size()) ? m_marks[static_cast<size_t>(row)] : 0));
        break;
    default:
        break;
    }
}

void CLVGridList::SetBidderRowEditability(long nRow)
{
    CLVPersistanceManager* pm = PM();
    // The manager's offer input flags give one locking bit per column: 2 quantity, 8 material, 16
    // fee, 32 EP, 64 GP, 128 remark. The row's kind then adds or removes bits.
    const long f = pm->GetOfferInputFlags();
    // By default the quantity is locked (bit 2), whatever the flags say.
    long d = f | 2;
    switch (KindLetter()) {
    case u'%':
        // Surcharge rows ('%') free the quantity and lock material, fee, EP and GP, since 0x78 is
        // 8 + 16 + 32 + 64.
        d = (f & ~2L) | 0x78;
        break;
    case u'A':
    case u'B':
    case u'D':
    case u'E':
        // Alternative, on-site, need and eventual rows lock the GP; their quantity follows the
        // flags, as bit 2 is not added.
        d = f | 64;
        break;
    case u'F':
        // The 'F' rows always free the quantity.
        d = f & ~2L;
        break;
    case u'H':
        // 0x0A is 8 + 2, so 'H' rows lock material and quantity.
        d = f | 0x0A;
        break;
    case u'M':
        // 0x12 is 16 + 2, so 'M' rows lock fee and quantity.
        d = f | 0x12;
        break;
    case u'X':
        // Text rows lock quantity, material, fee, EP and GP (0x7A); only the remark follows the
        // flags.
        d = f | 0x7A;
        break;
    default:
        break;
    }
    // A row with a negative parent id cannot have its EP typed, whatever the flags say.
    const bool parent = LvVarLong(Value(F_OVERPOSITION)) < 0;
    for (int col = 0; col < static_cast<int>(m_columns.size()); ++col) {
        bool editable = false;
        switch (m_columns[static_cast<size_t>(col)]) {
        case F_OF_QUANTITY:
            editable = !(d & 2);
            break;
        case F_OF_MATERIAL:
            editable = !(d & 8);
            break;
        case F_OF_FEE:
            editable = !(d & 16);
            break;
        case F_OF_EP:
            editable = !(d & 32) && !parent;
            break;
        case F_OF_GP:
            editable = !(d & 64);
            break;
        case F_OF_REMARK:
            editable = !(d & 128);
            break;
        default:
            // Position and unit keep their column's read-only style.
            continue;
        }
        m_Grid.SetCellEditable(nRow, col, editable);
    }
}

void CLVGridList::FillBidderCell(NMGRID* nm)
{
    if (!ReadRow(nm->nRow))
        return;
    const long row = nm->nRow;
    if (nm->nCol == 0)
        SetBidderRowEditability(row);
    const char16_t kind = KindLetter();
    // The same flags also hide values. Bit 128 leaves the remark cell unfilled, and bit 8 shows
    // material and fee as 0.
    const long flags = PM()->GetOfferInputFlags();
    // The subrow flag is set from the parent id on every request, not only for the first column.
    if (m_Grid.GetRowFlags(row) != (LvVarLong(Value(F_OVERPOSITION)) > 0 ? GRF_SUBROW : 0u))
        m_Grid.SetRowFlags(row, LvVarLong(Value(F_OVERPOSITION)) > 0 ? GRF_SUBROW : 0);
    COleVariant& out = *nm->pValue;
    const int f = FieldIndex(nm->nCol);
    switch (f) {
    case F_OF_REMARK:
        if (!(flags & 128))
            out = COleVariant(Text(F_OF_REMARK));
        break;
    case F_POSITION:
    case F_UNIT:
        out = COleVariant(kind == u'X' ? CString() : Text(f));
        break;
    case F_OF_MATERIAL:
    case F_OF_FEE:
        out = COleVariant(kind == u'X' || (flags & 8) ? 0.0 : Number(f));
        break;
    case F_OF_EP: {
        out = COleVariant(kind == u'X' ? 0.0 : Number(F_OF_EP));
        // The offer's own error flags mark the EP and GP cells.
        const int state = LvVarBool(Value(F_OF_EPERROR)) ? GCS_MARKED : GCS_NORMAL;
        if (m_Grid.GetCellState(row, nm->nCol) != state)
            m_Grid.SetCellState(row, nm->nCol, state);
        break;
    }
    case F_OF_GP: {
        out = COleVariant(GpText(kind, LvVarBool(Value(F_OF_OFFERED)), Number(F_OF_GP)));
        const int state = LvVarBool(Value(F_OF_GPERROR)) ? GCS_MARKED : GCS_NORMAL;
        if (m_Grid.GetCellState(row, nm->nCol) != state)
            m_Grid.SetCellState(row, nm->nCol, state);
        break;
    }
    case F_OF_QUANTITY:
        out = COleVariant(kind == u'X' ? 0.0 : Number(F_OF_QUANTITY));
        break;
    default:
        break;
    }
}

// ---- rows inserted and deleted ----

void CLVGridList::OnRowInserted(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    // Only the LV grid stores inserted rows.
    if (m_nGridKind != GRID_LV || pm == nullptr)
        return;
    if (!pm->ListDataInsert(nm->nRow)) {
        // The grid counted a row the list did not get.
        m_Grid.SetRowCount(pm->ListDataGetRowCount());
        return;
    }
    m_bReread = TRUE;
    // When the producer column is shown, the new row starts with the manager's THB short name.
    if (FindColumn(u"POS_Producer") >= 0) {
        COleVariant producer(pm->GetThbShort());
        pm->ListDataSetFieldValue(producer, nm->nRow, CString(u"POS_Producer"));
    }
    // While rows are being dropped, inserted rows are not redrawn or numbered one by one.
    if (m_nDropping == 0) {
        // A row inserted above the end shifts the rows below it, so everything is redrawn. A row
        // at the end needs only its own redraw.
        if (nm->nRow < pm->ListDataGetRowCount() - 1)
            RedrawAll();
        else
            m_Grid.Redraw(nm->nRow);
        // Numbering starts from the inserted row.
        OfferNumbering(nm->nRow, 1);
    }
}

void CLVGridList::OnRowsDeleted(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return;
    // The rows the grid deleted (nRow, nCount of them) are deleted from the list the same way.
    pm->ListDataDelete(nm->nRow, nm->nCount);
    m_bReread = TRUE;
    // The list keeps one row at least: the grid follows the list.
    RedrawAll();
}

void CLVGridList::OnGridNewRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // The request counts as handled even when the insert is refused, so the grid adds no row of
    // its own.
    nm->bDone = TRUE;
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    if (m_nGridKind != GRID_LV || pm == nullptr || pm->IsLvLocked())
        return;
    // The insert goes through the grid, which then adds the row.
    m_Grid.InsertRow(nm->nRow);
}

void CLVGridList::OnGridDeleteRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    // A locked LV, a negative row or a missing manager deletes nothing, and the request is still
    // counted as handled.
    if (pm == nullptr || pm->IsLvLocked() || nm->nRow < 0)
        return;
    // Renumbering deletes the row it inserted itself; a user's delete is asked first.
    if (m_nRenumbering == 0 &&
        PromptMessageBox(LvTranslate(u"Wollen Sie die Position wirklich löschen?"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The delete goes through the grid, which then deletes one row.
    m_Grid.DeleteRows(nm->nRow, 1);
}

// ---- context menus and row selection ----

void CLVGridList::OnRowContextMenu(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    if (nm->nRow < 0)
        return;
    // The clicked column is remembered for the kind and unit commands of the menu that follows.
    m_nCurrentColumn = nm->nCol;
    UINT menu = IDR_LV_ROW_MENU;
    if (m_nGridKind == GRID_BIDDER) {
        menu = IDR_LV_BIDDER_MENU;
    } else {
        const int f = FieldIndex(nm->nCol);
        // The kind column shows the kind menu of the edition in use, the unit column shows the
        // unit menu, and any other LV column shows the row menu.
        if (f == F_ACTION)
            menu = IsBrandEdition() ? IDR_LV_KIND_MENU_BRAND : IDR_LV_KIND_MENU;
        else if (f == F_UNIT)
            menu = IDR_LV_UNIT_MENU;
    }
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->CtxEnter(u"I", CString::Formatted(u"%i", static_cast<int>(nm->nRow)), this, 1);
    m_Grid.ShowPopupMenu(menu, 0);
}

void CLVGridList::OnRowSelected(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    if (nm->nRow >= 0)
        if (CGuiManager* gui = CGuiManager::GetInstance())
            gui->CtxEnter(u"I", CString::Formatted(u"%i", static_cast<int>(nm->nRow)), this, 0);
}

void CLVGridList::OnBidderMenuPrepare(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    if (m_nGridKind != GRID_BIDDER || nm->pMenu == nullptr)
        return;
    // An out-of-range row, or an edit still open, refuses the menu.
    if (nm->nRow < 0 || nm->nRow >= m_Grid.GetRowCount() || m_Grid.IsEditing()) {
        nm->bAccepted = FALSE;
        return;
    }
    // The first item names what the clicked column's input switch does; the update handlers set the checks.
    CString text;
    switch (FieldIndex(m_Grid.GetCurrentColumn())) {
    case F_OF_MATERIAL:
    case F_OF_FEE:
        text = LvTranslate(u"Material / Lohn eingeben");
        break;
    case F_OF_REMARK:
        text = LvTranslate(u"Bemerkung eingeben");
        break;
    case F_OF_EP:
        text = LvTranslate(u"Einzelpreis manuell eingeben");
        break;
    case F_OF_GP:
        text = LvTranslate(u"Gesamtpreis manuell eingeben");
        break;
    default:
        nm->bAccepted = FALSE; // no menu for the other columns
        return;
    }
    // Only the first item's text is changed; the rest of the menu stays as loaded.
    nm->pMenu->ModifyMenuText(0, text);
}

// ---- row texts ----

void CLVGridList::OnGetRowText(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    CLVPersistanceManager* pm = PM();
    CItemWork item;
    // When the position cannot be read, the grid gets no text.
    if (pm == nullptr || !pm->GetPositionValues(nm->nRow, item))
        return;
    COleVariant id;
    // The position's id, from POS_ID, is appended after the position's string.
    item.NamedValues.Lookup(u"POS_ID", id);
    *nm->pValue = COleVariant(item.ToString() + CString::Formatted(u"%ld", LvVarLong(id)));
}

void CLVGridList::OnAnswerZero(NMHDR* pNMHDR, LRESULT* pResult)
{
    // Both drag and drop queries are answered as handled with 0.
    reinterpret_cast<NMGRID*>(pNMHDR)->bDone = TRUE;
    *pResult = 0;
}

// ---- the cell editor ----

void CLVGridList::OnCellTextChange(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    // Only the LV grid's open editor reacts to typing.
    if (m_nGridKind != GRID_LV || nm->pEdit == nullptr)
        return;
    CString text;
    nm->pEdit->GetWindowText(text);
    const int f = FieldIndex(nm->nCol);
    if (f == F_COSTTYPE) {
        if (text.IsEmpty()) {
            ShowStatus(LvTranslate(u"Bereit"));
        } else {
            CString name;
            // The text is read as a number; zero, negative or unreadable input becomes 0 before
            // the cost group's name is looked up.
            const int number = ParseNumber(text) > 0 ? static_cast<int>(ParseNumber(text)) : 0;
            CDin276::GetName(number, name);
            // The status shows the typed text and the name, joined by " : ".
            ShowStatus(CString::Formatted(u"%s : %s", text.GetString(), name.GetString()));
        }
        return;
    }
    if (f == F_DESCRIPTION) {
        CLVPersistanceManager* pm = PM();
        if (pm == nullptr)
            return;
        // The editor's text is taken again, this time through EditUnitsText.
        text = EditUnitsText(nm->pEdit);
        // These values are set before the call. Only the second pair, wrap2 and column2, is used
        // here.
        int wrap = 1;
        int column = 76;
        int wrap2 = 1;
        int column2 = 40;
        pm->GetWrap(wrap, column, wrap2, column2);
        // When wrap2 is on, the line is wrapped at column2, 40 unless the manager sets another.
        if (wrap2)
            WrapLineAtColumn(text, column2, nm->pEdit);
        if (pm->AreAbbreviationsEnabled())
            ExpandAbbreviation(nm->pEdit, pm);
        return;
    }
    // Any other column resets the status to ready.
    ShowStatus(LvTranslate(u"Bereit"));
}

void CLVGridList::OnCellEditStart(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 0;
    if (m_pTextEditor != nullptr) {
        // Only the rich-text editor is loaded from the list. The grid's own editor keeps the value
        // the grid gave it.
        if (nm->pEdit != nullptr && nm->pEdit->m_hWnd == m_pTextEditor->m_hWnd) {
            // The position's text as it is stored (formatted or plain), the caret at its end: a long text is
            // added to, never typed over by one key, however the cell was reached.
            CString stored;
            // The row is read again here, so an edit of a row not cached yet still gets its stored
            // text.
            if (ReadRow(nm->nRow))
                stored = Text(F_DESCRIPTION);
            m_pTextEditor->SetText(stored);
            m_pTextEditor->SendMessage(EM_SETSEL, 0x7FFFFFFF, -1);
            // The format bar is told about the text and selection that were just set.
            m_pTextEditor->NotifyBars();
        } else {
            // The format bar works on the text editor only while it is open.
            m_pTextEditor->Deactivate();
        }
    }
    if (m_Ruler.m_hWnd == nullptr)
        return;
    // The ruler follows the open editor only: it lets go of it before the editor goes.
    m_Ruler.ObserveObjectEnd();
    if (nm->pEdit != nullptr && nm->pEdit->m_hWnd != nullptr) {
        m_Ruler.ObserveObjectStart(nm->pEdit);
        m_Ruler.ShowCaretPos(nm->pEdit);
    } else {
        // With no editor window, the ruler shows no caret.
        m_Ruler.ShowCaretPos(nullptr);
    }
}

// The position's text is edited in a rich-text editor of the grid's own: formatted, with the format bar and the
// ruler bar of the main frame.
void CLVGridList::OnGetCellEditor(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    // Only the LV grid's text column gets the rich-text editor, and only when the grid offers an
    // edit window to place it in.
    if (m_nGridKind != GRID_LV || FieldIndex(nm->nCol) != F_DESCRIPTION || nm->pEdit == nullptr)
        return;
    // One editor is created and reused for every row. It is created as a child of the grid's edit
    // window.
    if (m_pTextEditor == nullptr) {
        auto* editor = new CLVGridTextEditor;
        CCreateContext ctx;
        ctx.m_pCurrentDoc = GetDocument();
        if (!editor->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), nm->pEdit, AFX_IDW_PANE_FIRST, &ctx))
            return; // a window that failed to be made deletes itself; the grid's own editor takes the cell
        // The view becomes the editor's owner, so OnTextEditorDestroyed clears the pointer when
        // the editor goes.
        editor->SetOwner(this);
        m_pTextEditor = editor;
    }
    nm->pEdit = m_pTextEditor;
    nm->bDone = TRUE;
}

void CLVGridList::OnGetCellEditorValue(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    // Without the rich-text editor, the grid reads its own editor's value.
    if (m_pTextEditor == nullptr || nm->pValue == nullptr)
        return;
    *nm->pValue = COleVariant(m_pTextEditor->GetText(TRUE));
    nm->bDone = TRUE;
}

void CLVGridList::OnCellEditorFocusOut(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    CWnd* focus = CWnd::GetFocus();
    // The request counts as handled only when the focus went to the format bar or the ruler bar.
    nm->bDone = CFormatBar::OwnsWindow(focus) || CRulerBar::OwnsWindow(focus);
}

void CLVGridList::OnTextEditorDestroyed(CLVGridTextEditor* pEditor)
{
    // Only the editor this view holds clears the pointer; any other editor is ignored.
    if (m_pTextEditor == pEditor)
        m_pTextEditor = nullptr;
}

// ---- commands ----

void CLVGridList::OnInsertRow()
{
    CLVPersistanceManager* pm = PM();
    // Rows are inserted only in an unlocked LV grid.
    if (m_nGridKind != GRID_LV || pm == nullptr || pm->IsLvLocked())
        return;
    long row = m_Grid.GetCurrentRow();
    // With no current row, the new row goes to the top.
    if (row < 0)
        row = 0;
    m_Grid.InsertRow(row);
    // The current cell moves to the new row in the same column, or to the first column when none
    // is current.
    m_Grid.SetCurrentCell(row, std::max(0, m_Grid.GetCurrentColumn()));
}

void CLVGridList::OnDeleteRow()
{
    // The delete goes through the grid's handling of the F6 key, not through the list directly.
    m_Grid.SendMessage(WM_KEYDOWN, VK_F6);
}

void CLVGridList::OnEditCurrentCell()
{
    m_Grid.EditCurrentCell();
}

void CLVGridList::OnBackTab()
{
    m_Grid.MoveToEditableCell(FALSE, FALSE);
}

void CLVGridList::OnEditCopy()
{
    // While a cell is edited, copy works on the editor's text, not on rows.
    if (CWnd* editor = m_Grid.GetCellEditor()) {
        editor->SendMessage(WM_COPY);
        return;
    }
    CLVPersistanceManager* pm = PM();
    // Rows are copied only while the current row lies inside the list.
    if (pm != nullptr && m_Grid.GetCurrentRow() < pm->ListDataGetRowCount())
        m_Grid.CopyRows();
}

void CLVGridList::OnEditCut()
{
    if (CWnd* editor = m_Grid.GetCellEditor()) {
        editor->SendMessage(WM_CUT);
        return;
    }
    CLVPersistanceManager* pm = PM();
    // Cutting rows, like pasting, needs an unlocked LV grid.
    if (pm != nullptr && !pm->IsLvLocked() && m_nGridKind == GRID_LV)
        m_Grid.CutRows();
}

void CLVGridList::OnEditPaste()
{
    if (CWnd* editor = m_Grid.GetCellEditor()) {
        editor->SendMessage(WM_PASTE);
        return;
    }
    CLVPersistanceManager* pm = PM();
    if (pm != nullptr && !pm->IsLvLocked() && m_nGridKind == GRID_LV)
        m_Grid.PasteRows();
}

void CLVGridList::OnUpdateLvOnly(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nGridKind == GRID_LV);
}

void CLVGridList::OnUpdateLvUnlocked(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = PM();
    pCmdUI->Enable(m_nGridKind == GRID_LV && pm != nullptr && !pm->IsLvLocked());
}

void CLVGridList::OnUpdateRenumber(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = PM();
    // Renumbering is offered only for an unlocked LV with automatic numbering.
    pCmdUI->Enable(m_nGridKind == GRID_LV && pm != nullptr && pm->IsAutoRenumber() && !pm->IsLvLocked());
}

void CLVGridList::OnUpdateEditCopyCut(CCmdUI* pCmdUI)
{
    // An open cell editor can always copy or cut its own text.
    if (m_Grid.GetCellEditor() != nullptr) {
        pCmdUI->Enable(TRUE);
        return;
    }
    long first = 0;
    long last = 0;
    CLVPersistanceManager* pm = PM();
    // Without a selection of rows, or outside the LV grid, the commands are disabled.
    if (pm == nullptr || m_nGridKind != GRID_LV || !m_Grid.GetSelectedRows(first, last)) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // Rows go together only when they share one parent (or none).
    COleVariant parent;
    if (!pm->ListDataGetFieldValue(parent, first, CString(u"POS_OverPosition_ID"))) {
        pCmdUI->Enable(FALSE);
        return;
    }
    // Every selected row must have the first row's parent. For example, rows 3 to 5 with parents
    // 7, 7 and 0 disable copy and cut.
    for (long r = first + 1; r <= last; ++r) {
        COleVariant other;
        if (!pm->ListDataGetFieldValue(other, r, CString(u"POS_OverPosition_ID")) ||
            LvVarLong(other) != LvVarLong(parent)) {
            pCmdUI->Enable(FALSE);
            return;
        }
    }
    pCmdUI->Enable(TRUE);
}

void CLVGridList::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    CLVPersistanceManager* pm = PM();
    pCmdUI->Enable(m_Grid.GetCellEditor() != nullptr ||
                   (m_nGridKind == GRID_LV && pm != nullptr && !pm->IsLvLocked()));
}

void CLVGridList::ClearRowMarks()
{
    // Only marked rows are cleared and redrawn, one at a time.
    for (size_t r = 0; r < m_marks.size(); ++r) {
        if (m_marks[r]) {
            m_marks[r] = 0;
            m_Grid.Redraw(static_cast<long>(r));
        }
    }
}

CArray<long> CLVGridList::GetMarkedPositionIds()
{
    CArray<long> ids;
    CLVPersistanceManager* pm = PM();
    // Marks are by row. Each marked row whose position can still be read adds its POS_ID, in row
    // order.
    for (size_t r = 0; pm && r < m_marks.size(); ++r) {
        CItemWork item;
        if (m_marks[r] && pm->GetPositionValues(static_cast<long>(r), item)) {
            COleVariant id;
            item.NamedValues.Lookup(u"POS_ID", id);
            ids.Add(LvVarLong(id));
        }
    }
    return ids;
}

void CLVGridList::OnSapConditions()
{
    CLVPersistanceManager* pm = PM();
    const long row = m_Grid.GetCurrentRow();
    // Only a valid current row of the LV grid opens the dialog.
    if (pm == nullptr || m_nGridKind != GRID_LV || row < 0 || row >= m_Grid.GetRowCount())
        return;
    // A cell edit still open is stored first, so the dialog starts from the stored values.
    m_Grid.EndCellInput();
    COleVariant id, quantity, group, field, listPrice;
    pm->ListDataGetFieldValue(id, row, CString(u"POS_ID"));
    pm->ListDataGetFieldValue(quantity, row, CString(u"POS_Quantity"));
    pm->ListDataGetFieldValue(group, row, CString(u"POS_RebateGroup"));
    pm->ListDataGetFieldValue(field, row, CString(u"POS_CalcField"));
    pm->ListDataGetFieldValue(listPrice, row, CString(u"POS_ListEP"));
    const long positionId = LvVarLong(id);
    // A row without a stored id, or with an id of 0 or below, opens no dialog.
    if (positionId <= 0)
        return;
    CLVDlgSapKalk dlg(this, pm);
    dlg.m_data.nPositionId = static_cast<int>(positionId);
    dlg.m_data.dQuantity = LvVarDouble(quantity);
    dlg.m_data.strRebateGroup = LvVarText(group);
    dlg.m_data.strCalcField = LvVarText(field);
    dlg.m_data.strLevels = GetSapCalcToken(dlg.m_data.strCalcField, 0);
    // With no levels in the calculation field, the dialog starts with a single level made from the
    // list price: a price of 12.5 gives "10;12.50".
    if (dlg.m_data.strLevels.IsEmpty())
        dlg.m_data.strLevels.Format(u"10;%.2f", LvVarDouble(listPrice));
    // Cancelling writes nothing.
    if (dlg.DoModal() != IDOK)
        return;
    try {
        CDaoRecordset rs(pm->GetDatabase());
        // The position is edited by its id in its own recordset, not through the list's current
        // row.
        rs.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", positionId));
        if (!rs.IsEOF()) {
            rs.Edit();
            rs.SetFieldValue(u"POS_ListEP", COleVariant(dlg.m_data.dBasePrice));
            rs.SetFieldValue(u"POS_EkRebate", COleVariant(dlg.m_data.dFactor));
            rs.SetFieldValue(u"POS_EP", COleVariant(dlg.m_data.dPrice));
            rs.SetFieldValue(u"POS_CalcField", COleVariant(dlg.m_data.strCalcField));
            // Whatever kind the position had, it becomes calculated, so its calculation field and
            // rebate become editable.
            rs.SetFieldValue(u"POS_CalcType", COleVariant(LvTranslate(u"@K=Kalkulation@K")));
            rs.Update();
            int zero = 0;
            // The sums are computed on the edited record, while the recordset is still open.
            pm->GetCalculator().CalcPositionSums(&rs, zero, 1);
        }
        rs.Close();
    } catch (CDaoException* e) {
        LvReportDao(u"LVGridList", __LINE__, e);
        return;
    }
    // The document is marked modified, the cache is dropped and the grid redrawn. The other views
    // are told through the document, with this view as sender.
    pm->SetModified(1);
    m_bReread = TRUE;
    m_Grid.Redraw(-1, -1);
    if (CDocument* doc = GetDocument())
        doc->UpdateAllViews(this);
}
