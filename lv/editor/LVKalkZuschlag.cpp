// Surcharge and rebate forms: the grid of list rows with their bound head fields.
#include "lv/editor/LVKalkZuschlag.h"

#include <algorithm>

#include "afx/AfxGermanNumber.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "afxui/DialogTemplate.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "framework/GpContext.h"
#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvValues.h"
#include "uiext/zanFKeyBar.h"

namespace {

// A number typed into a number cell; false for a text that is not one.
bool CellNumber(const COleVariant& value, double& out)
{
    // A cell edited as text arrives as a BSTR and is read as a German-formatted number; blank or
    // all-space text counts as 0.0 rather than a refusal, so clearing a cell stores zero. Any
    // other variant type goes through AfxVariantToDouble.
    if (value.vt == VT_BSTR) {
        CString text = value.GetString();
        text.Trim();
        if (text.IsEmpty()) {
            out = 0.0;
            return true;
        }
        return AfxParseGermanNumber(text, out);
    }
    return AfxVariantToDouble(value, out);
}

// Gives 0 for a null or closed recordset, so RowCount never fails before a list is opened. The
// count is read inside LvReported under LV_SRC_PM, and a negative count is taken as no rows.
long OpenSetCount(CDaoRecordset* rs)
{
    if (rs == nullptr || !rs->IsOpen())
        return 0;
    long count = 0;
    LvReported(LV_SRC_PM, __LINE__, [&] {
        count = rs->GetRecordCount();
        return 1;
    });
    return std::max(0L, count);
}

// The lists are opened once an LV is there (the views are made before the document loads its file).
bool HasOpenDatabase(CLVPersistanceManager* pm)
{
    // The short-circuit order matters: GetDatabase is only called once pm is known to be non-null,
    // and IsOpen only on a database that exists.
    return pm != nullptr && pm->GetDatabase() != nullptr && pm->GetDatabase()->IsOpen();
}

// Builds an edit bound to a field name, control id and level, with m_nNumberFormat set to 1. The
// callers hand the edit straight to m_Target.AddGuiObject.
CGpEdit* NumberEdit(const char16_t* field, UINT id, int level)
{
    auto* edit = new CGpEdit(field, id, level);
    edit->m_nNumberFormat = 1;
    return edit;
}

} // namespace

// ---- CLVListGridView ----

IMPLEMENT_DYNAMIC(CLVListGridView, CzanFormView)

BEGIN_MESSAGE_MAP(CLVListGridView, CzanFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
ON_NOTIFY(GN_GETCELL, IDC_LIST_GRID, &CLVListGridView::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_LIST_GRID, &CLVListGridView::OnSetCell)
ON_NOTIFY(GN_ROWINSERTED, IDC_LIST_GRID, &CLVListGridView::OnRowInserted)
ON_NOTIFY(GN_ROWSDELETED, IDC_LIST_GRID, &CLVListGridView::OnRowsDeleted)
ON_NOTIFY(GN_NEWROW, IDC_LIST_GRID, &CLVListGridView::OnNewRow)
ON_COMMAND(ID_LIST_DELETE, &CLVListGridView::OnDeleteKey)
ON_UPDATE_COMMAND_UI(ID_LIST_DELETE, &CLVListGridView::OnUpdateDeleteKey)
END_MESSAGE_MAP()

CLVListGridView::CLVListGridView(UINT nIDTemplate) : CzanFormView(nIDTemplate) {}
CLVListGridView::~CLVListGridView() = default;

// Null when the view has no document, the document is not a CGpDocument, or its PM is not an LV
// persistence manager. Every caller in this file checks for null.
CLVPersistanceManager* CLVListGridView::PM() const
{
    auto* doc = dynamic_cast<CGpDocument*>(GetDocument());
    return doc ? dynamic_cast<CLVPersistanceManager*>(doc->GetPM()) : nullptr;
}

// The order is needed: the grid is created over the placeholder control IDC_LIST_GRID from the
// template, filled by the subclass's AddColumns, and finished. Only then is the stored layout
// applied, so it has columns to act on.
int CLVListGridView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CzanFormView::OnCreate(lpcs) == -1)
        return -1;
    if (!m_Grid.CreateOver(this, IDC_LIST_GRID))
        return -1;
    m_Grid.RemoveAllColumns();
    AddColumns();
    m_Grid.FinishColumns();
    m_Grid.LoadLayout(LayoutName());
    return 0;
}

// Example: cx = 600 with the grid at rc.left = 8 gives a width of 600 - 8 - 8 = 584. A view
// narrower than rc.left + 108 still gets a width of 100, and the height never drops below 60.
void CLVListGridView::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    if (m_Grid.m_hWnd == nullptr || cx <= 0 || cy <= 0)
        return;
    // The grid keeps its place and grows with the view.
    CRect rc;
    m_Grid.GetWindowRect(&rc);
    ScreenToClient(&rc);
    m_Grid.MoveWindow(rc.left, rc.top, std::max(100, cx - rc.left - 8), std::max(60, cy - rc.top - 8));
}

// Hiding the view stores the column layout under the same LayoutName that OnCreate loads, so a
// layout change survives closing the form.
void CLVListGridView::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CzanFormView::OnShowWindow(bShow, nStatus);
    if (!bShow && m_Grid.m_hWnd != nullptr)
        m_Grid.StoreLayout(LayoutName());
}

// Each activation rebinds the function-key bar's button slot 5 to ID_LIST_DELETE, because another
// view may have taken that slot in the meantime.
void CLVListGridView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CzanFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (!bActivate)
        return;
    if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); frame != nullptr && frame->m_hWnd != nullptr)
        if (CzanFKeyBar* bar = CzanFKeyBar::GetBar(frame))
            bar->SetButton(5, ID_LIST_DELETE, LvTranslate(u"F6 Entf"));
}

// Only root, level and refresh changes reopen the list. These are also ignored until
// OnInitialUpdate has prepared m_Target, and only then does the base OnUpdate run.
void CLVListGridView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    if (ctx == nullptr)
        return;
    const int type = ctx->m_nChangeType;
    if (type != CGpContext::ctRoot && type != CGpContext::ctLevels && type != CGpContext::ctRefresh)
        return;
    if (!m_Target.IsPrepared())
        return;
    ReopenList();
    RefreshGrid();
    CzanFormView::OnUpdate(pSender, lHint, pHint);
}

// The grid holds no data of its own: it learns its row count from RowCount and asks for each cell
// through GN_GETCELL.
void CLVListGridView::RefreshGrid()
{
    if (m_Grid.m_hWnd == nullptr)
        return;
    m_Grid.SetRowCount(RowCount());
    m_Grid.Redraw();
}

// bDone is set even when no value pointer came, so the grid does not fill the cell itself. A
// cell's state starts as GCS_NORMAL, and the grid's state is only written when GetCell chose a
// different one.
void CLVListGridView::OnGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    if (nm->pValue == nullptr)
        return;
    int state = GCS_NORMAL;
    COleVariant value;
    GetCell(nm->nRow, nm->nCol, value, state);
    *nm->pValue = value;
    if (m_Grid.GetCellState(nm->nRow, nm->nCol) != state)
        m_Grid.SetCellState(nm->nRow, nm->nCol, state);
}

// SetCell's result picks the repaint. 0 refuses the edit, 1 redraws just this row (column -1), and
// 2 refreshes the whole grid. Example: the surcharge form returns 2 for every stored cell, the
// rebate form 1. ForceReload and Reload run before the repaint, so the bound head fields show what
// the store changed.
void CLVListGridView::OnSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    if (nm->pValue == nullptr || IsReadOnly()) {
        nm->bAccepted = FALSE;
        return;
    }
    const int stored = SetCell(nm->nRow, nm->nCol, *nm->pValue);
    nm->bAccepted = stored != 0;
    if (!stored)
        return;
    // The head fields show what the store changed (sums, the other of a pair of values).
    m_Target.ForceReload();
    Reload();
    if (stored > 1)
        RefreshGrid();
    else
        m_Grid.Redraw(nm->nRow, -1);
}

// A new row is always appended at the end, at index GetRowCount(), and only when the form is
// editable and a persistence manager exists.
void CLVListGridView::OnNewRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    if (IsReadOnly() || PM() == nullptr)
        return;
    m_Grid.InsertRow(m_Grid.GetRowCount());
}

// While m_nFilling is nonzero the grid's insert is not passed on to the list.
void CLVListGridView::OnRowInserted(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    if (m_nFilling)
        return;
    InsertListRow(nm->nRow);
    // The grid shows what the list holds (an insert before the last row is not taken).
    RefreshGrid();
}

// After the list rows go, the head fields are reloaded and the row count is taken again from the
// list, not from the grid.
void CLVListGridView::OnRowsDeleted(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    DeleteListRows(nm->nRow, nm->nCount);
    m_Target.ForceReload();
    Reload();
    RefreshGrid();
}

// The F6 command is sent back to the grid as a WM_KEYDOWN of VK_F6, so the grid's own delete
// handling runs. Nothing is sent on a read-only form.
void CLVListGridView::OnDeleteKey()
{
    if (m_Grid.m_hWnd != nullptr && !IsReadOnly())
        m_Grid.SendMessage(WM_KEYDOWN, VK_F6, 0);
}

// The command stays enabled on a read-only form; OnDeleteKey does the read-only check.
void CLVListGridView::OnUpdateDeleteKey(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

// ---- CLVKalkZuschlag ----

IMPLEMENT_DYNCREATE(CLVKalkZuschlag, CLVListGridView)

void CLVKalkZuschlag::RegisterTemplate()
{
    // The function-local static makes the template be built and registered once, even though every
    // constructor calls this.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 330, 220);
    tpl.m_dwStyle = WS_CHILD;
    tpl.Control(u"Button", u"Allgemeine Projektzuschläge", 1300, BS_GROUPBOX, 4, 4, 300, 30)
        .Static(u"Material", 1301, 12, 18, 34, 10)
        .Edit(IDC_KZ_MATERIAL, 48, 16, 50, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP)
        .Static(u"%", 1302, 102, 18, 10, 10)
        .Static(u"Lohn", 1303, 150, 18, 30, 10)
        .Edit(IDC_KZ_FEE, 182, 16, 50, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP)
        .Static(u"%", 1304, 236, 18, 10, 10)
        .Static(u"Titel- und Positionszuschläge alternativ zu allgemeinen Projektzuschlägen.", 1305, 4, 40, 320, 10)
        .Static(u"", IDC_LIST_GRID, 4, 54, 300, 150);
    // Registered under the same id that the constructor passes to CLVListGridView. The empty
    // static with IDC_LIST_GRID is the placeholder OnCreate puts the grid over.
    AfxRegisterDialogTemplate(IDD_LVKALKZUSCHLAG, tpl);
}

CLVKalkZuschlag::CLVKalkZuschlag() : CLVListGridView(IDD_LVKALKZUSCHLAG) { RegisterTemplate(); }
CLVKalkZuschlag::~CLVKalkZuschlag() = default;

// The order of the columns fixes the indices GetCell and SetCell use: 0 positions, 1 material, 2
// labour.
void CLVKalkZuschlag::AddColumns()
{
    // Widths in characters of the grid's font, wide enough for the titles.
    m_Grid.AddColumn(GCK_TEXT, LvTranslate(u"Positionen"), 30, 0x2000200);
    m_Grid.AddColumn(GCK_DECIMAL, LvTranslate(u"Material %"), 11, 0x2000000);
    m_Grid.AddColumn(GCK_DECIMAL, LvTranslate(u"Lohn %"), 11, 0x2000000);
}

// Without an open database there is no list to open yet, so the call is skipped and OnUpdate
// retries it on the next refresh.
void CLVKalkZuschlag::ReopenList()
{
    if (CLVPersistanceManager* pm = PM(); HasOpenDatabase(pm))
        pm->OpenAdditionalList();
}

// On a repeated initial update the head fields are already bound, so only the list and grid are
// renewed.
void CLVKalkZuschlag::OnInitialUpdate()
{
    ReopenList();
    if (m_Target.IsPrepared()) {
        RefreshGrid();
        return;
    }
    CLVPersistanceManager* pm = PM();
    // Example: a structure depth of 3 binds the head fields at level 2. Without a persistence
    // manager the level is -1.
    const int level = (pm ? pm->GetStructureDepth() : 0) - 1;
    m_Target.AddGuiObject(NumberEdit(u"PRJ_MaterialAdditional", IDC_KZ_MATERIAL, level));
    m_Target.AddGuiObject(NumberEdit(u"PRJ_FeeAdditional", IDC_KZ_FEE, level));
    // The project's row, whichever title is shown.
    CStringArray names;
    names.Add(u"P");
    m_Target.SetContextNames(names, 0);
    m_Target.m_ContextIDs.RemoveAll();
    m_Target.m_ContextIDs.Add(u"0");
    // The context names and IDs are set before the base OnInitialUpdate runs, so the first load of
    // the head fields already uses them.
    m_Target.m_nKeepLoaded = 1;
    CzanFormView::OnInitialUpdate();
    RefreshGrid();
}

// The surcharge rows are the work set's records, so the grid has as many rows as that set.
long CLVKalkZuschlag::RowCount()
{
    CLVPersistanceManager* pm = PM();
    return pm ? OpenSetCount(pm->GetWorkSet()) : 0;
}

// Rows out of range leave value empty and state untouched. Column 0 is marked when AD_Error is
// true. Columns 1 and 2 hold stored multipliers that are turned into percents for display, and a
// null factor shows as an empty cell.
void CLVKalkZuschlag::GetCell(long row, int col, COleVariant& value, int& state)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || row < 0 || row >= RowCount())
        return;
    if (col == 0) {
        COleVariant text;
        pm->GetAdditionalFieldValue(text, row, u"AD_Position");
        value = COleVariant(LvVarText(text));
        COleVariant error;
        pm->GetAdditionalFieldValue(error, row, u"AD_Error");
        state = LvVarBool(error) ? GCS_MARKED : GCS_NORMAL;
    } else if (col == 1 || col == 2) {
        COleVariant factor;
        pm->GetAdditionalFieldValue(factor, row, col == 1 ? u"AD_MaterialAdditional" : u"AD_FeeAdditional");
        if (!LvVarIsNull(factor))
            value = COleVariant(CzanKalk::multiToAdditional(LvVarDouble(factor)));
    }
}

// The inverse of GetCell: the typed percent is stored as a multiplier through
// CzanKalk::additionalToMulti. Text that is not a number is refused with 0, and the stored value
// is left as it was.
int CLVKalkZuschlag::SetCell(long row, int col, const COleVariant& value)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || row < 0 || row >= RowCount())
        return 0;
    if (col == 0) {
        pm->SetAdditionalFieldValue(COleVariant(LvVarText(value)), row, u"AD_Position");
    } else if (col == 1 || col == 2) {
        double percent = 0.0;
        if (!CellNumber(value, percent))
            return 0;
        pm->SetAdditionalFieldValue(COleVariant(CzanKalk::additionalToMulti(percent)), row,
                                    col == 1 ? u"AD_MaterialAdditional" : u"AD_FeeAdditional");
    } else {
        return 0;
    }
    // Applying the surcharges marks every row's reference again.
    return 2;
}

// Inserting and deleting go only to the surcharge list and are refused on a read-only form.
void CLVKalkZuschlag::InsertListRow(long row)
{
    if (CLVPersistanceManager* pm = PM(); pm != nullptr && !IsReadOnly())
        pm->InsertAdditional(row);
}

void CLVKalkZuschlag::DeleteListRows(long row, long count)
{
    if (CLVPersistanceManager* pm = PM(); pm != nullptr && !IsReadOnly())
        pm->DeleteAdditional(row, count);
}

// ---- CPSBieterRabatt ----

IMPLEMENT_DYNCREATE(CPSBieterRabatt, CLVListGridView)

void CPSBieterRabatt::RegisterTemplate()
{
    // This static is separate from the one in CLVKalkZuschlag::RegisterTemplate, so each template
    // is registered once.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 330, 230);
    tpl.m_dwStyle = WS_CHILD;
    tpl.Control(u"Button", u"Gesamtrabatt", 1310, BS_GROUPBOX, 4, 4, 320, 46)
        .Static(u"Rabatt über alles", 1311, 12, 18, 64, 10)
        .Edit(IDC_RB_REBATE, 78, 16, 44, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP)
        .Static(u"%", 1312, 124, 18, 8, 10)
        .Edit(IDC_RB_PLUSLESS, 140, 16, 60, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP)
        .Static(u"", IDC_RB_CURRENCY1, 204, 18, 24, 10)
        .Static(u"Skonto", 1313, 236, 18, 30, 10)
        .Edit(IDC_RB_DISCOUNT, 266, 16, 36, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP)
        .Static(u"%", 1314, 306, 18, 8, 10)
        .Static(u"Gesamtangebot", 1315, 12, 34, 64, 10)
        .Edit(IDC_RB_NETPLUSLESS, 140, 32, 60, 12, ES_AUTOHSCROLL | ES_RIGHT | WS_TABSTOP)
        .Static(u"", IDC_RB_CURRENCY2, 204, 34, 24, 10)
        .Control(u"Button", u"Zu-/Abschläge", 1316, BS_GROUPBOX, 4, 54, 320, 170)
        .Static(u"", IDC_LIST_GRID, 10, 66, 308, 150);
    AfxRegisterDialogTemplate(IDD_PSBIETERRABATT, tpl);
}

CPSBieterRabatt::CPSBieterRabatt() : CLVListGridView(IDD_PSBIETERRABATT) { RegisterTemplate(); }
CPSBieterRabatt::~CPSBieterRabatt() = default;

// Only columns 0 (percent) and 1 (position) are editable; the two amount columns are read-only,
// matching SetCell.
void CPSBieterRabatt::AddColumns()
{
    m_Grid.AddColumn(GCK_DECIMAL, LvTranslate(u"%"), 6, 0x2000000);
    m_Grid.AddColumn(GCK_TEXT, LvTranslate(u"Positionen"), 30, 0x2000200);
    m_Grid.AddColumn(GCK_AMOUNT, LvTranslate(u"Preis"), 13, GCO_READONLY | 0x2004000);
    m_Grid.AddColumn(GCK_AMOUNT, LvTranslate(u"Zu-/Abschlag"), 13, GCO_READONLY | 0x2004000);
}

void CPSBieterRabatt::ReopenList()
{
    if (CLVPersistanceManager* pm = PM(); HasOpenDatabase(pm))
        pm->OpenRebateList();
}

// Both currency labels show the same text, which is empty when there is no persistence manager.
void CPSBieterRabatt::ShowCurrency()
{
    CLVPersistanceManager* pm = PM();
    const CString currency = pm ? pm->GetCurrency() : CString();
    SetDlgItemText(IDC_RB_CURRENCY1, currency);
    SetDlgItemText(IDC_RB_CURRENCY2, currency);
}

// A repeated initial update forces a reload of the bound fields and renews the currency, list and
// grid without binding the edits again.
void CPSBieterRabatt::OnInitialUpdate()
{
    if (m_Target.IsPrepared()) {
        m_Target.ForceReload();
        ShowCurrency();
        ReopenList();
        RefreshGrid();
        Reload();
        return;
    }
    ReopenList();
    // The four head fields are bound at level -1, and unlike the surcharge form no context names
    // are set here.
    m_Target.AddGuiObject(NumberEdit(u"TD_Rebate", IDC_RB_REBATE, -1));
    m_Target.AddGuiObject(NumberEdit(u"TD_PlusLess", IDC_RB_PLUSLESS, -1));
    m_Target.AddGuiObject(NumberEdit(u"TD_NetPlusLess", IDC_RB_NETPLUSLESS, -1));
    m_Target.AddGuiObject(NumberEdit(u"TD_Discount", IDC_RB_DISCOUNT, -1));
    m_Target.m_nKeepLoaded = 1;
    CzanFormView::OnInitialUpdate();
    ShowCurrency();
    RefreshGrid();
}

long CPSBieterRabatt::RowCount()
{
    CLVPersistanceManager* pm = PM();
    return pm ? OpenSetCount(pm->GetRebateSet()) : 0;
}

// The fields table is indexed by column, and the range check above stops any index outside 0..3.
// Column 1 turns the value into text and is marked when RB_Error is true.
void CPSBieterRabatt::GetCell(long row, int col, COleVariant& value, int& state)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || row < 0 || row >= RowCount())
        return;
    static const char16_t* const fields[] = {u"RB_Rebate", u"RB_Position", u"RB_EP", u"RB_GP"};
    if (col < 0 || col > 3)
        return;
    pm->GetRebateFieldValue(value, row, fields[col]);
    if (col == 1) {
        value = COleVariant(LvVarText(value));
        COleVariant error;
        pm->GetRebateFieldValue(error, row, u"RB_Error");
        state = LvVarBool(error) ? GCS_MARKED : GCS_NORMAL;
    }
}

// The rebate percent is stored as typed, with no conversion to a multiplier. A stored cell returns
// 1, so only its own row is redrawn.
int CPSBieterRabatt::SetCell(long row, int col, const COleVariant& value)
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || row < 0 || row >= RowCount())
        return 0;
    if (col == 0) {
        double percent = 0.0;
        if (!CellNumber(value, percent))
            return 0;
        pm->SetRebateFieldValue(COleVariant(percent), row, u"RB_Rebate");
    } else if (col == 1) {
        pm->SetRebateFieldValue(COleVariant(LvVarText(value)), row, u"RB_Position");
    } else {
        return 0; // the price and the surcharge are computed
    }
    return 1;
}

// Inserts go to the rebate list at the grid's row index.
void CPSBieterRabatt::InsertListRow(long row)
{
    if (CLVPersistanceManager* pm = PM())
        pm->InsertRebate(row);
}

// Removes count rows from the rebate list, starting at row.
void CPSBieterRabatt::DeleteListRows(long row, long count)
{
    if (CLVPersistanceManager* pm = PM())
        pm->DeleteRebate(row, count);
}
