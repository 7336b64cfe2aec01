// CAdrList: the address list with its filter fields and buttons.
#include "address/AdrList.h"

#include <QIcon>
#include <QPushButton>
#include <QStyle>

#include "comm/Utils/ValueUtils.h"

#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/CDataExchange.h"
#include "afxui/DialogTemplate.h"
#include "framework/GuiManager.h"
#include "hollix/ui/DialogExt.h"
#include "win32/QtString.h"

#include "address/AdrAfx.h"
#include "address/AdrDoc.h"
#include "address/AdrPM.h"
#include "address/zanAdress.h"

// The map sends the seven buttons to the cursor and book commands and all six filter fields to one
// handler, OnFilterChange. The grid's cell and row notifications go to their own handlers. Only
// new, copy and delete get update handlers, so only those follow the book's command state through
// the command UI.
IMPLEMENT_DYNCREATE(CAdrList, CAdrFormView)

BEGIN_MESSAGE_MAP(CAdrList, CAdrFormView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(ID_ADR_FIRST, &CAdrList::OnFirst)
ON_COMMAND(ID_ADR_PREV, &CAdrList::OnPrev)
ON_COMMAND(ID_ADR_NEXT, &CAdrList::OnNext)
ON_COMMAND(ID_ADR_LAST, &CAdrList::OnLast)
ON_COMMAND(ID_ADR_NEW, &CAdrList::OnNew)
ON_COMMAND(ID_ADR_COPY, &CAdrList::OnCopy)
ON_COMMAND(ID_ADR_DELETE, &CAdrList::OnDelete)
ON_UPDATE_COMMAND_UI(ID_ADR_NEW, &CAdrList::OnUpdateBookCommand)
ON_UPDATE_COMMAND_UI(ID_ADR_COPY, &CAdrList::OnUpdateBookCommand)
ON_UPDATE_COMMAND_UI(ID_ADR_DELETE, &CAdrList::OnUpdateBookCommand)
ON_EN_CHANGE(IDC_ADR_FLT_CUSTNO, &CAdrList::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_SEARCHTERM, &CAdrList::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_NAME, &CAdrList::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_ZIP, &CAdrList::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_CITY, &CAdrList::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_PHONE, &CAdrList::OnFilterChange)
ON_NOTIFY(GN_GETCELL, IDC_ADR_LIST_GRID, &CAdrList::OnGridGetCell)
ON_NOTIFY(GN_ROWCHANGED, IDC_ADR_LIST_GRID, &CAdrList::OnGridRowChanged)
END_MESSAGE_MAP()

namespace {

// One button of the row: its command id, the untranslated tooltip, and the Qt standard icon that
// OnInitialUpdate puts on it.
struct ButtonSpec
{
    UINT id;
    const char16_t* tip;
    QStyle::StandardPixmap icon;
};
// The order here is the order on screen: RegisterTemplate lays the buttons out left to right and
// slips the position field in after ID_ADR_PREV. UpdateButtons enables each entry by its id.
const ButtonSpec kButtons[] = {
    {ID_ADR_FIRST, u"Erste Adresse", QStyle::SP_MediaSkipBackward},
    {ID_ADR_PREV, u"Vorherige Adresse", QStyle::SP_MediaSeekBackward},
    {ID_ADR_NEXT, u"Nächste Adresse", QStyle::SP_MediaSeekForward},
    {ID_ADR_LAST, u"Letzte Adresse", QStyle::SP_MediaSkipForward},
    {ID_ADR_NEW, u"Neu", QStyle::SP_FileIcon},
    {ID_ADR_COPY, u"Kopie", QStyle::SP_FileDialogDetailedView},
    {ID_ADR_DELETE, u"Löschen", QStyle::SP_TrashIcon},
};

// One grid column. kind, width and options go to AddColumn. field names the recordset field that
// OnGridGetCell reads and that OnUpdate matches against a context's field name. filter is the edit
// control that OnSize places under the column.
struct ColumnSpec
{
    const char16_t* header;
    int kind;
    int width;
    DWORD options;
    const char16_t* field;
    UINT filter;
};
// The index in this array is the grid's column number. OnGridGetCell, the ctValue case of OnUpdate
// and OnSize loop or bound-check with a literal 6, so a column added here must also be counted
// there.
const ColumnSpec kColumns[] = {
    {u"KundenNr.", GCK_NUMBER, 9, 6144, u"ADR_CustNo", IDC_ADR_FLT_CUSTNO},
    {u"Suchbegriff", GCK_TEXT, 12, 6144, u"ADR_SearchTerm", IDC_ADR_FLT_SEARCHTERM},
    {u"Name", GCK_TEXT, 12, 6144, u"ADR_Name", IDC_ADR_FLT_NAME},
    {u"PLZ", GCK_TEXT, 6, 6144, u"ADR_ZIP", IDC_ADR_FLT_ZIP},
    {u"Ort", GCK_TEXT, 10, 6144, u"ADR_City", IDC_ADR_FLT_CITY},
    {u"Tel.", GCK_TEXT, 7, 4096, u"ADR_Phone", IDC_ADR_FLT_PHONE},
};

// Builds the IDD_ADR_LIST dialog template once per process. The static flag makes every later
// CAdrList constructor return at once, so the template is registered a single time.
void RegisterTemplate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 300, 200);
    // x walks along the button row in dialog units: each button is 16 wide with a gap of 2. FIRST
    // sits at 3 and PREV at 21. The position field takes 39 to 79, then NEXT, LAST, NEW, COPY and
    // DELETE follow at 81, 99, 117, 135 and 153.
    int x = 3;
    for (const ButtonSpec& b : kButtons) {
        tpl.Button(u"", b.id, x, 3, 16, 14, BS_PUSHBUTTON);
        x += 18;
        if (b.id == ID_ADR_PREV) {
            tpl.Edit(IDC_ADR_POSITION, x, 4, 40, 12, ES_READONLY | ES_CENTER);
            x += 42;
        }
    }
    // The label and all six filter edits start at provisional places; every edit is at 28,183.
    // OnSize later moves them under the grid and its columns.
    tpl.Static(DovrakTranslate(u"Filter:"), IDC_ADR_FLT_LABEL, 3, 185, 24, 9);
    for (const ColumnSpec& c : kColumns)
        tpl.Edit(c.filter, 28, 183, 30, 12);
    AfxRegisterDialogTemplate(IDD_ADR_LIST, tpl);
}

} // namespace

// Registering the template in the constructor makes it exist before the form view creates its
// window from IDD_ADR_LIST.
CAdrList::CAdrList() : CAdrFormView(IDD_ADR_LIST)
{
    RegisterTemplate();
}

CAdrList::~CAdrList() = default;

// The enabled state comes from the address book's own command state for the id (new, copy or
// delete), not from anything in this view.
void CAdrList::OnUpdateBookCommand(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(CzanAdress::IsCommandActive(pCmdUI->m_nID) != 0);
}

// Yields null when the view's document is not a CAdrDoc. Every caller in this file checks for null
// before using the result.
CAdrPM* CAdrList::PM()
{
    auto* doc = dynamic_cast<CAdrDoc*>(GetDocument());
    return doc ? doc->GetAdrPM() : nullptr;
}

// The grid is not part of the dialog template, so it is created here. Its rectangle is given in
// dialog units, between the button row and the filter label at 185, and AfxMapDialogRect turns it
// into pixels. If the grid cannot be created, -1 aborts the view's creation.
int CAdrList::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CAdrFormView::OnCreate(lpcs) == -1)
        return -1;
    CRect rc(3, 20, 297, 180);
    AfxMapDialogRect(this, &rc);
    if (!m_Grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, rc, this, IDC_ADR_LIST_GRID))
        return -1;
    return 0;
}

// The six filter edits are bound straight to the manager's criteria, so an UpdateData(TRUE) fills
// the criteria and an UpdateData(FALSE) shows them. Without a manager nothing is exchanged.
void CAdrList::DoDataExchange(CDataExchange* pDX)
{
    CAdrPM* pm = PM();
    if (pm == nullptr)
        return;
    DDX_Text(pDX, IDC_ADR_FLT_CUSTNO, pm->m_Criteria.CustNo);
    DDX_Text(pDX, IDC_ADR_FLT_SEARCHTERM, pm->m_Criteria.SearchTerm);
    DDX_Text(pDX, IDC_ADR_FLT_NAME, pm->m_Criteria.Name);
    DDX_Text(pDX, IDC_ADR_FLT_ZIP, pm->m_Criteria.Zip);
    DDX_Text(pDX, IDC_ADR_FLT_CITY, pm->m_Criteria.City);
    DDX_Text(pDX, IDC_ADR_FLT_PHONE, pm->m_Criteria.Phone);
}

// The early return keeps this set-up from running twice once m_Target is prepared. m_nFilling is
// raised around the base call because its data exchange writes the filter edits. Each write sends
// EN_CHANGE, and OnFilterChange would otherwise requery the list for every one of them.
void CAdrList::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    ++m_nFilling;
    CAdrFormView::OnInitialUpdate();
    --m_nFilling;
    for (const ButtonSpec& b : kButtons) {
        CWnd* w = GetDlgItem(static_cast<int>(b.id));
        // If a button's widget is not a QPushButton, the cast yields null and that button keeps
        // its bare look.
        if (auto* button = qobject_cast<QPushButton*>(AfxWidgetFromHwnd(w->m_hWnd))) {
            button->setIcon(button->style()->standardIcon(b.icon));
            button->setToolTip(ToQString(DovrakTranslate(b.tip)));
        }
    }
    GetDlgItem(IDC_ADR_POSITION)->SendMessage(EM_SETREADONLY, TRUE);
    DialogEx::SetChildsHelpIDs(this, ADR_HELP_LIST);
    // The columns are rebuilt from kColumns each time, and FinishColumns is called only after the
    // last one is added.
    m_Grid.RemoveAllColumns();
    for (const ColumnSpec& c : kColumns)
        m_Grid.AddColumn(c.kind, DovrakTranslate(c.header), c.width, c.options);
    m_Grid.FinishColumns();
    CRect rc;
    GetClientRect(&rc);
    // The filter edits are placed by the grid's column geometry, which exists only now, so a
    // layout pass is forced by hand.
    OnSize(SIZE_RESTORED, rc.Width(), rc.Height());
    RefreshRows();
    UpdateButtons();
}

// Setting m_nPendingColumn to -1 drops any value typed elsewhere that OnGridGetCell was still
// showing, because the rows are about to be read again. Without a manager the grid gets 0 rows.
void CAdrList::RefreshRows()
{
    m_nPendingColumn = -1;
    CAdrPM* pm = PM();
    m_Grid.SetRowCount(pm ? pm->ListDataGetRowCount() : 0);
}

CString CAdrList::GetPositionText()
{
    CString text;
    GetDlgItem(IDC_ADR_POSITION)->GetWindowText(text);
    return text;
}

// row stays -1 when there is no manager or the list is empty. With 25 rows and current row 4 the
// field shows "5 / 25"; an empty list shows "0 / 0" and clears the grid's selection.
void CAdrList::UpdateButtons()
{
    for (const ButtonSpec& b : kButtons)
        GetDlgItem(static_cast<int>(b.id))->EnableWindow(CzanAdress::IsCommandActive(b.id));
    CAdrPM* pm = PM();
    const long count = pm ? pm->ListDataGetRowCount() : 0;
    const long row = pm && count > 0 ? pm->ListDataGetCurrentRow() : -1;
    CString pos;
    pos.Format(DovrakTranslate(u"%ld / %ld"), count > 0 ? row + 1 : 0L, count);
    GetDlgItem(IDC_ADR_POSITION)->SetWindowText(pos);
    if (row >= 0)
        m_Grid.SetCurrentRow(row);
    else
        m_Grid.ClearSelection();
}

// m_nFilling keeps the EN_CHANGE messages caused by UpdateData(FALSE) from requerying. The list is
// only redrawn here: the caller has already requeried it.
void CAdrList::ShowCriteria()
{
    ++m_nFilling;
    UpdateData(FALSE);
    --m_nFilling;
    m_Grid.ClearSelection();
    RefreshRows();
    UpdateButtons();
}

// The cursor buttons only ask CzanAdress to move. The grid and the position field are not touched
// here.
void CAdrList::OnFirst()
{
    CzanAdress::MoveFirst();
}
void CAdrList::OnPrev()
{
    CzanAdress::MovePrev();
}
void CAdrList::OnNext()
{
    CzanAdress::MoveNext();
}
void CAdrList::OnLast()
{
    CzanAdress::MoveLast();
}

// A new address is asked for in a context of its own: the book, then the current context's branch
// if it has a B level, then record -1. The second argument of Insert is 0 here and 1 in OnCopy.
void CAdrList::OnNew()
{
    CGpContext ctx;
    ctx.Add(u"A", u"0");
    CGuiManager* gui = CGuiManager::GetInstance();
    if (gui && gui->GetCtx().GetLvlFromCtx(u"B", 1) >= 0)
        ctx.Add(u"B", gui->GetCtx().GetIDFromCtx(u"B", 1));
    ctx.Add(u"R", u"-1");
    CzanAdress::Insert(ctx, 0);
}

// A copy starts from the GUI manager's current context, so the current address is the one copied.
// Nothing happens when there is no manager.
void CAdrList::OnCopy()
{
    if (CGuiManager* gui = CGuiManager::GetInstance())
        CzanAdress::Insert(gui->GetCtx(), 1);
}

void CAdrList::OnDelete()
{
    if (CGuiManager* gui = CGuiManager::GetInstance())
        CzanAdress::Delete(gui->GetCtx(), 0);
}

// Filter edits that are being filled by code, or a missing manager, are ignored. Otherwise the
// typed criteria are read, the list is requeried, and the row count is shown. MoveFirst then makes
// the first match the current address before the buttons and position are updated.
void CAdrList::OnFilterChange()
{
    CAdrPM* pm = PM();
    if (m_nFilling || pm == nullptr)
        return;
    UpdateData(TRUE);
    pm->RequeryList();
    m_Grid.ClearSelection();
    RefreshRows();
    CzanAdress::MoveFirst();
    UpdateButtons();
}

// bDone and the result are set before any check, so an out-of-range request is also reported as
// handled, with its value left as the grid passed it.
void CAdrList::OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    CAdrPM* pm = PM();
    // Valid columns are 0 to 5, matching kColumns. Rows at or past the manager's row count are not
    // read.
    if (pm == nullptr || nm->nCol < 0 || nm->nCol >= 6 || nm->nRow >= pm->ListDataGetRowCount())
        return;
    // A value typed elsewhere shows in its cell until the list is read again.
    if (m_nPendingColumn == nm->nCol && nm->nRow == m_nPendingRow) {
        *nm->pValue = m_varPending;
        return;
    }
    *nm->pValue = pm->GetDisplayValue(nm->nRow, kColumns[nm->nCol].field, u"AdrPM");
}

// A row chosen in the grid moves the manager's cursor there, and enter = 1 makes that address the
// current context as well.
void CAdrList::OnGridRowChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    nm->bDone = TRUE;
    if (CAdrPM* pm = PM())
        pm->MoveToRow(nm->nRow, 1);
}

// Only CGpContext hints are handled; any other hint is ignored without calling the base view. The
// change type decides how much of the list is redone.
void CAdrList::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    auto* ctx = static_cast<CGpContext*>(pHint);
    CAdrPM* pm = PM();
    // The common ending: re-read the row count (which drops a pending cell), refresh buttons and
    // position, then let the base view update.
    auto tail = [&]() {
        RefreshRows();
        UpdateButtons();
        CAdrFormView::OnUpdate(pSender, lHint, pHint);
    };
    switch (ctx->m_nChangeType) {
    case CGpContext::ctRoot:
    case CGpContext::ctRefresh:
        tail();
        return;
    case CGpContext::ctLevels:
        // A level change whose top is not a record means a new book or branch place. The filter is
        // emptied without triggering a requery, and the list is shown again from its first row and
        // scrolled to the top. When the top is a record, only the position and selection move.
        if (ctx->GetTopCtxName(1) != u"R") {
            if (pm)
                pm->ResetCriteria();
            ++m_nFilling;
            UpdateData(FALSE);
            --m_nFilling;
            m_Grid.ClearSelection();
            RefreshRows();
            CzanAdress::MoveFirst();
            m_Grid.Redraw();
            m_Grid.ScrollToTop();
        } else {
            UpdateButtons();
        }
        CAdrFormView::OnUpdate(pSender, lHint, pHint);
        return;
    // An uncommitted edit of a field that is a list column is kept as the pending value of the
    // current row, and only that cell is redrawn. Only one pending cell is kept: a later edit
    // replaces the earlier one.
    case CGpContext::ctValue: {
        const long row = pm ? pm->ListDataGetCurrentRow() : -1;
        if (row >= 0) {
            for (int c = 0; c < 6; ++c) {
                if (ctx->m_strFieldName.CompareNoCase(kColumns[c].field) == 0) {
                    m_varPending = ctx->m_varValue;
                    m_nPendingColumn = c;
                    m_nPendingRow = row;
                    m_Grid.Redraw(row, c);
                }
            }
        }
        CAdrFormView::OnUpdate(pSender, lHint, pHint);
        return;
    }
    // After a commit the current row is redrawn if the field is a list column. tail then re-reads
    // the rows, which also drops the pending value.
    case CGpContext::ctCommit:
        for (const ColumnSpec& c : kColumns) {
            if (ctx->m_strFieldName.CompareNoCase(c.field) == 0)
                m_Grid.Redraw(m_Grid.GetCurrentRow());
        }
        tail();
        return;
    // An address left or moved: the selection is cleared before the rows and buttons are redone.
    case CGpContext::ctQuiet:
    case CGpContext::ctModified:
        m_Grid.ClearSelection();
        tail();
        return;
    default:
        CAdrFormView::OnUpdate(pSender, lHint, pHint);
        return;
    }
}

// The base size handling runs first. The layout is skipped while the view is 110 pixels high or
// less, or while the first button, the label or the grid does not exist yet.
void CAdrList::OnSize(UINT nType, int cx, int cy)
{
    CAdrFormView::OnSize(nType, cx, cy);
    CWnd* first = GetDlgItem(ID_ADR_FIRST);
    CWnd* label = GetDlgItem(IDC_ADR_FLT_LABEL);
    if (cy <= 110 || first == nullptr || label == nullptr || m_Grid.m_hWnd == nullptr)
        return;
    CRect button;
    first->GetWindowRect(&button);
    ScreenToClient(&button);
    CRect grid;
    m_Grid.GetWindowRect(&grid);
    ScreenToClient(&grid);
    CRect lr;
    label->GetWindowRect(&lr);
    ScreenToClient(&lr);
    CRect fr;
    GetDlgItem(IDC_ADR_FLT_CUSTNO)->GetWindowRect(&fr);
    ScreenToClient(&fr);
    // The filter fields stand under their columns; their label stands above the first of them.
    const int bottom = cy - 3;
    const int fieldsTop = bottom - fr.Height();
    const int labelTop = fieldsTop - lr.Height() - 1;
    const int top = button.bottom + 3;
    // cx - 2 * grid.left keeps the same margin on the right as on the left.
    m_Grid.MoveWindow(grid.left, top, cx - 2 * grid.left, labelTop - 2 - top);
    label->MoveWindow(lr.left, labelTop, lr.Width(), lr.Height());
    // The grid's rectangle is read again after the move, because the column offsets below are
    // relative to its new position.
    m_Grid.GetWindowRect(&grid);
    ScreenToClient(&grid);
    // Each filter edit takes the left edge and width of the grid column above it, so the edits
    // line up with their columns after every resize.
    for (int c = 0; c < 6; ++c) {
        const int left = grid.left + m_Grid.GetColumnLeft(c);
        GetDlgItem(static_cast<int>(kColumns[c].filter))
            ->MoveWindow(left, fieldsTop, m_Grid.GetColumnWidth(c), fr.Height());
    }
}
