// CAdrSearch: picking an address from the address book.
#include "address/AdrSearch.h"

#include "comm/Utils/ValueUtils.h"

#include "afxui/AfxWin.h"
#include "afxui/CDataExchange.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"

#include "address/AdrAfx.h"
#include "address/AdrPM.h"
#include "address/zanAdress.h"

IMPLEMENT_DYNAMIC(CAdrSearch, CDialogExt)

BEGIN_MESSAGE_MAP(CAdrSearch, CDialogExt)
ON_EN_CHANGE(IDC_ADR_FLT_CUSTNO, &CAdrSearch::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_SEARCHTERM, &CAdrSearch::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_NAME, &CAdrSearch::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_STREET, &CAdrSearch::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_ZIP, &CAdrSearch::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_CITY, &CAdrSearch::OnFilterChange)
ON_EN_CHANGE(IDC_ADR_FLT_PHONE, &CAdrSearch::OnFilterChange)
ON_NOTIFY(GN_GETCELL, IDC_ADR_SEARCH_GRID, &CAdrSearch::OnGridGetCell)
ON_NOTIFY(GN_ROWCHANGED, IDC_ADR_SEARCH_GRID, &CAdrSearch::OnGridRowChanged)
ON_NOTIFY(GN_HEADERCLICK, IDC_ADR_SEARCH_GRID, &CAdrSearch::OnGridHeaderClick)
ON_NOTIFY(GN_DBLCLICK, IDC_ADR_SEARCH_GRID, &CAdrSearch::OnGridDblClick)
END_MESSAGE_MAP()

namespace {

// kSource is passed as the source name both to GetDisplayValue and to AdrReportError, so display
// reads and error reports from this dialog carry the same name.
const char16_t* const kSource = u"AdrSearch";

// One grid column: its header (translated when the column is added), the grid cell kind, a width
// that OnInitDialog scales by 9/5, the list field its cells show, and the id of the filter edit
// that sits under it.
struct ColumnSpec
{
    const char16_t* header;
    int kind;
    int width;
    const char16_t* field;
    UINT filter;
};
// The order of these rows is the grid's column order: OnGridGetCell indexes them by column number,
// OnGridHeaderClick turns a column index into the sort code, and the layout loops run over the
// first seven rows by a literal count.
const ColumnSpec kColumns[] = {
    {u"KundenNr.", GCK_NUMBER, 4, u"ADR_CustNo", IDC_ADR_FLT_CUSTNO},
    {u"Suchbegriff", GCK_TEXT, 7, u"ADR_SearchTerm", IDC_ADR_FLT_SEARCHTERM},
    {u"Name", GCK_TEXT, 7, u"ADR_Name", IDC_ADR_FLT_NAME},
    {u"Strasse", GCK_TEXT, 5, u"ADR_Street", IDC_ADR_FLT_STREET},
    {u"PLZ", GCK_TEXT, 3, u"ADR_ZIP", IDC_ADR_FLT_ZIP},
    {u"Ort", GCK_TEXT, 4, u"ADR_City", IDC_ADR_FLT_CITY},
    {u"Telefon", GCK_TEXT, 4, u"ADR_Phone", IDC_ADR_FLT_PHONE},
};

// Builds the dialog template in code and registers it under IDD_ADR_SEARCH; the static flag makes
// this happen once per process, however many dialogs are constructed.
void RegisterTemplate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(DovrakTranslate(u"Adressen"), 420, 250);
    tpl.Static(DovrakTranslate(u"Filter:"), IDC_ADR_FLT_LABEL, 5, 152, 40, 9);
    // Under the grid's columns, in their order.
    const int widths[] = {40, 70, 70, 50, 30, 40, 40};
    // Each edit starts at x and is two units narrower than its slot to leave a gap, e.g. the first
    // at 30 with width 38 and the second at 70 with width 68; OnInitDialog later moves them onto
    // the real column positions.
    int x = 30;
    for (int i = 0; i < 7; ++i) {
        tpl.Edit(kColumns[i].filter, x, 162, widths[i] - 2, 12);
        x += widths[i];
    }
    tpl.Static(DovrakTranslate(u"Notiz:"), IDC_STATIC, 5, 182, 30, 9)
        .Edit(IDC_ADR_SEARCH_NOTE, 5, 192, 410, 30, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL)
        .Button(DovrakTranslate(u"OK"), IDOK, 311, 229, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(DovrakTranslate(u"Abbrechen"), IDCANCEL, 365, 229, 50, 14);
    AfxRegisterDialogTemplate(IDD_ADR_SEARCH, tpl);
}

} // namespace

CAdrSearch::CAdrSearch(CWnd* parent) : CDialogExt(IDD_ADR_SEARCH, parent)
{
    // The template must be registered before CDialogExt looks it up by IDD_ADR_SEARCH when the
    // dialog is created.
    RegisterTemplate();
}

CAdrSearch::~CAdrSearch() = default;

CAdrPM* CAdrSearch::PM()
{
    // The manager belongs to the module's document, so it is null until CzanAdress::Initialize has
    // created that document; every handler checks for that.
    return CzanAdress::GetPM();
}

void CAdrSearch::DoDataExchange(CDataExchange* pDX)
{
    CAdrPM* pm = PM();
    if (pm == nullptr)
        return;
    // The filter edits are bound straight to pm->m_Criteria, so UpdateData(TRUE) in OnFilterChange
    // writes the typed text into the criteria that RequeryList then uses.
    DDX_Text(pDX, IDC_ADR_FLT_CUSTNO, pm->m_Criteria.CustNo);
    DDX_Text(pDX, IDC_ADR_FLT_SEARCHTERM, pm->m_Criteria.SearchTerm);
    DDX_Text(pDX, IDC_ADR_FLT_NAME, pm->m_Criteria.Name);
    DDX_Text(pDX, IDC_ADR_FLT_STREET, pm->m_Criteria.Street);
    DDX_Text(pDX, IDC_ADR_FLT_ZIP, pm->m_Criteria.Zip);
    DDX_Text(pDX, IDC_ADR_FLT_CITY, pm->m_Criteria.City);
    DDX_Text(pDX, IDC_ADR_FLT_PHONE, pm->m_Criteria.Phone);
    DDX_Text(pDX, IDC_ADR_SEARCH_NOTE, m_strNote);
}

BOOL CAdrSearch::OnInitDialog()
{
    // While m_nFilling is nonzero, EN_CHANGE notifications raised as the base class fills the
    // edits are ignored by OnFilterChange instead of starting a requery.
    ++m_nFilling;
    CDialogExt::OnInitDialog();
    --m_nFilling;
    // The texts are translated when the template is made; the controls get their help ids.
    DialogEx::OnInitDialog(this, ADR_HELP_SEARCH, nullptr);
    CAdrPM* pm = PM();
    // The result array is the caller's own (set by CzanAdress::Search); emptying it here means it
    // holds only what this dialog's OK adds.
    if (pm && pm->m_pResultArray)
        pm->m_pResultArray->RemoveAll();
    // The filter fields stand under the grid's columns, with their label above them.
    CRect rc(5, 5, 415, 150);
    // The rectangle is in dialog units and becomes pixels here, so the grid scales with the dialog
    // font.
    AfxMapDialogRect(this, &rc);
    m_Grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, rc, this, IDC_ADR_SEARCH_GRID);
    // Columns are added only once per dialog object; m_nColumnsMade is public, so code that
    // already built them can set it to skip this step.
    if (!m_nColumnsMade) {
        for (const ColumnSpec& c : kColumns)
            // The widths are given for a narrower character cell than ours: nine fifths as many fit the headers.
            m_Grid.AddColumn(c.kind, DovrakTranslate(c.header), c.width * 9 / 5, GCO_READONLY);
        m_Grid.FinishColumns();
        m_nColumnsMade = 1;
    }
    // The filter fields stand under their columns.
    CRect grid;
    m_Grid.GetWindowRect(&grid);
    ScreenToClient(&grid);
    for (int c = 0; c < 7; ++c) {
        CWnd* field = GetDlgItem(static_cast<int>(kColumns[c].filter));
        CRect fr;
        field->GetWindowRect(&fr);
        ScreenToClient(&fr);
        // Each filter edit keeps its own top and height but takes the column's left edge and
        // width, so it lines up with the column after the widths were scaled.
        field->MoveWindow(grid.left + m_Grid.GetColumnLeft(c), fr.top, m_Grid.GetColumnWidth(c), fr.Height());
    }
    m_Grid.ClearSelection();
    // The row count comes from the list that Search requeried before DoModal; without a manager
    // the grid starts empty.
    m_Grid.SetRowCount(pm ? pm->ListDataGetRowCount() : 0);
    return TRUE;
}

BOOL CAdrSearch::PreTranslateMessage(MSG* pMsg)
{
    // Up and down in a filter field move the grid's cursor; the caret stays where it is.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN) && m_Grid.m_hWnd) {
        CWnd* focus = CWnd::GetFocus();
        // When focus is already in the grid or one of its children, the key takes its normal path;
        // from any other control it goes to the grid, focus is put back, and TRUE stops the dialog
        // from handling it again.
        if (focus != &m_Grid && (focus == nullptr || !m_Grid.IsChild(focus))) {
            m_Grid.SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
            if (focus != nullptr)
                focus->SetFocus();
            return TRUE;
        }
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

// Moves the manager's list cursor to the row and reads ADR_Remark from it; a row out of range,
// such as -1 when no row is current, gives an empty note.
void CAdrSearch::ShowNote(long row)
{
    CAdrPM* pm = PM();
    m_strNote.Empty();
    if (pm != nullptr && row >= 0 && row < pm->ListDataGetRowCount()) {
        pm->MoveToRow(row, 0);
        m_strNote = VariantToString(pm->GetListValue(u"ADR_Remark"));
    }
    // The control is set directly, because UpdateData would also write the filter fields.
    SetDlgItemText(IDC_ADR_SEARCH_NOTE, m_strNote);
}

void CAdrSearch::OnFilterChange()
{
    CAdrPM* pm = PM();
    // Changes during filling, or before the grid exists, cause no requery.
    if (m_nFilling || pm == nullptr || m_Grid.m_hWnd == nullptr)
        return;
    UpdateData(TRUE);
    pm->RequeryList();
    // The selection is cleared and the row count reset before the note is read, so the note
    // belongs to the grid's current row in the new result.
    m_Grid.ClearSelection();
    m_Grid.SetRowCount(pm->ListDataGetRowCount());
    ShowNote(m_Grid.GetCurrentRow());
}

void CAdrSearch::OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // The cell counts as handled even when the checks below return early; pValue is then left as
    // the grid passed it.
    nm->bDone = TRUE;
    *pResult = 1;
    CAdrPM* pm = PM();
    if (pm == nullptr || nm->nCol < 0 || nm->nCol >= 7 || nm->nRow >= pm->ListDataGetRowCount())
        return;
    // The cells are read from the display recordset, so drawing never moves the cursor of the chosen row.
    *nm->pValue = pm->GetDisplayValue(nm->nRow, kColumns[nm->nCol].field, kSource);
}

void CAdrSearch::OnGridRowChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 1;
    ShowNote(reinterpret_cast<NMGRID*>(pNMHDR)->nRow);
}

void CAdrSearch::OnGridHeaderClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 1;
    CAdrPM* pm = PM();
    // The sort code is the column index plus one, e.g. a click on "Name" (index 2) gives 3; a
    // click on the column already sorted by does nothing.
    const int code = reinterpret_cast<NMGRID*>(pNMHDR)->nCol + 1;
    if (pm == nullptr || code == pm->m_nSortColumn)
        return;
    CWaitCursor wait;
    pm->m_nSortColumn = code;
    pm->RequeryList();
    // After the requery, the list cursor goes to the first row and the grid is redrawn rather than
    // resized.
    pm->MoveToRow(0, 0);
    m_Grid.ClearSelection();
    m_Grid.Redraw();
    ShowNote(m_Grid.GetCurrentRow());
}

void CAdrSearch::OnGridDblClick(NMHDR*, LRESULT* pResult)
{
    *pResult = 1;
    // A double click confirms the current row in the same way as the OK button.
    OnOK();
}

void CAdrSearch::OnOK()
{
    CAdrPM* pm = PM();
    const long row = m_Grid.GetCurrentRow();
    // With no current row, or when the dialog was opened without a result array, OK closes the
    // dialog without adding anything.
    if (pm != nullptr && row >= 0 && pm->m_pResultArray != nullptr) {
        pm->MoveToRow(row, 0);
        CAdressWork work;
        double d = 0;
        // ADR_ID is read as a double and truncated; a value that does not convert gives 0, which
        // the check below rejects.
        work.AddressId = AfxVariantToDouble(pm->GetListValue(u"ADR_ID"), d) ? static_cast<long>(d) : 0;
        // Only a complete address goes back: a read that failed is reported and the dialog stays open.
        if (work.AddressId <= 0 || !pm->ReadAddress(work) || work.Name.IsEmpty()) {
            AdrReportError(kSource, __LINE__, DovrakTranslate(u"Die gewählte Adresse konnte nicht gelesen werden."));
            return;
        }
        // The caller's array now holds this one address, and Search returns the array's size.
        pm->m_pResultArray->Add(work);
    }
    CDialogExt::OnOK();
}

void CAdrSearch::OnCancel()
{
    CAdrPM* pm = PM();
    // Cancel leaves the caller's array empty.
    if (pm != nullptr && pm->m_pResultArray != nullptr)
        pm->m_pResultArray->RemoveAll();
    CDialogExt::OnCancel();
}
