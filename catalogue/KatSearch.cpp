/*
 * Runs the catalogue's article grid in one of three modes: 0 lets articles get a quantity and text
 * kind, 1 picks one article, 2 shows an import list with check marks. The rows live in the manager
 * (CurrentList, or ImportList in mode 2). The grid asks for each cell through GN_GETCELL and hands
 * edits back through GN_SETCELL, and m_columns maps a grid column to a field id. The filter fields
 * write the manager's search filter and reapply it, the manufacturer combo rebuilds the search
 * set, and OnOK or OnCancel settle the choices in the manager before the dialog closes.
 */
#include "catalogue/KatSearch.h"

#include "afx/AfxGermanNumber.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"
#include "afxui/WinMsg.h"
#include "catalogue/KatDialogs.h"
#include "catalogue/KatText.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "material/store/MmdInterface.h"

namespace {

enum : UINT {
    IDC_GRID = 9000,
    IDC_HST = 9001,
    IDC_PICTURE = 9002,
    IDC_HSTID = 9003,
    IDC_ARTNO = 9004,
    IDC_KTXT = 9005,
    IDC_FREE = 9006,
    IDC_KGRP = 9007,
    IDC_WRGRP = 9008,
    IDC_TEXT = 9009,
    IDC_FILTERLABEL = 9019,
    IDC_HSTLABEL = 9020,
    IDC_ALL = 9029,
    IDC_NONE = 9030,
    IDC_FREELABEL = 9033,
    IDC_RUN = 3,
};

void RegisterTemplate()
{
    // Registered once per process, from the constructor, before DoModal needs IDD_KAT_SEARCH.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate t(u"Texthandbuch", 460, 290);
    t.Static(u"Hersteller:", IDC_HSTLABEL, 7, 9, 40, 10)
        .Combo(IDC_HST, 50, 7, 150, 120)
        .Static(u"(Kürzel)", IDC_HSTID, 205, 9, 50, 10)
        .Static(u"Volltextsuche:", IDC_FREELABEL, 258, 9, 56, 10)
        .Edit(IDC_FREE, 316, 7, 90, 12)
        .Button(u"Ausführen", IDC_RUN, 410, 6, 43, 14)
        .Static(CString(), IDC_GRID, 7, 26, 446, 150)
        .Static(u"Filter:", IDC_FILTERLABEL, 7, 181, 25, 10)
        .Edit(IDC_ARTNO, 34, 179, 70, 12)
        .Edit(IDC_KTXT, 107, 179, 160, 12)
        .Edit(IDC_WRGRP, 270, 179, 70, 12)
        .Edit(IDC_KGRP, 343, 179, 50, 12)
        .Edit(IDC_TEXT, 7, 196, 330, 66, ES_MULTILINE | ES_READONLY | WS_VSCROLL)
        .Static(CString(), IDC_PICTURE, 343, 196, 110, 66)
        .Button(u"Alle", IDC_ALL, 7, 269, 40, 14)
        .Button(u"Keine", IDC_NONE, 51, 269, 40, 14)
        .Button(u"OK", IDOK, 349, 269, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 403, 269, 50, 14);
    AfxRegisterDialogTemplate(IDD_KAT_SEARCH, t);
}

// One grid column: its caption, cell kind, width, options and the field id that OnGetCell and
// OnSetCell switch on.
struct Column
{
    const char16_t* caption;
    int kind;
    int width;
    DWORD options;
    int id;
};

const std::vector<Column>& Columns(int mode)
{
    static const std::vector<Column> search = {
        {u"Menge", GCK_DECIMAL, 6, GCO_EDITABLE | GCO_NUMERIC, 7},
        {u"@K=Kurztext,L=Langtext@K/L", GCK_TEXT, 3, GCO_EDITABLE, 8},
        {u"ArtikelNr.", GCK_TEXT, 12, GCO_READONLY, 1},
        {u"Kurztext", GCK_TEXT, 26, GCO_READONLY | GCO_ELIDE, 2},
        {u"Warengruppe", GCK_TEXT, 12, GCO_READONLY, 3},
        {u"KGrp.", GCK_TEXT, 7, GCO_READONLY, 4},
        {u"EP", GCK_AMOUNT, 10, GCO_READONLY, 6},
    };
    // Select mode is the search list without its first two columns (quantity and text kind), so
    // every column it keeps is read-only; the lists are built once and shared by every dialog.
    static const std::vector<Column> select(search.begin() + 2, search.end());
    static const std::vector<Column> import = {
        {u"Wahl", GCK_CHECK, 4, GCO_EDITABLE, 9},
        {u"Hersteller", GCK_TEXT, 7, GCO_READONLY, 0},
        {u"ArtikelNr.", GCK_TEXT, 12, GCO_READONLY, 1},
        {u"Menge", GCK_DECIMAL, 7, GCO_READONLY, 7},
        {u"Rab.Gr.", GCK_TEXT, 7, GCO_READONLY, 5},
        {u"@K=Kurztext,L=Langtext@K/L", GCK_TEXT, 3, GCO_READONLY, 8},
        {u"Text", GCK_TEXT, 24, GCO_READONLY | GCO_ELIDE, 2},
        {u"EP", GCK_AMOUNT, 10, GCO_READONLY, 6},
        {u"Warengruppe", GCK_TEXT, 10, GCO_READONLY, 3},
    };
    // Any mode other than 1 or 2 gets the search columns.
    return mode == 2 ? import : (mode == 1 ? select : search);
}

// Windows line ends are replaced first so "a\r\nb" gives "a; b"; in the other order it would
// become "a\r; b".
CString OneLine(CString text)
{
    text.Replace(u"\r\n", u"; ");
    text.Replace(u"\n", u"; ");
    return text;
}

} // namespace

IMPLEMENT_DYNAMIC(CKatSearch, CDialogExt)

BEGIN_MESSAGE_MAP(CKatSearch, CDialogExt)
ON_NOTIFY(GN_GETCELL, IDC_GRID, &CKatSearch::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_GRID, &CKatSearch::OnSetCell)
ON_NOTIFY(GN_ROWCHANGED, IDC_GRID, &CKatSearch::OnRowChanged)
ON_NOTIFY(GN_HEADERCLICK, IDC_GRID, &CKatSearch::OnHeaderClick)
ON_NOTIFY(GN_DBLCLICK, IDC_GRID, &CKatSearch::OnDblClick)
ON_EN_CHANGE(IDC_ARTNO, &CKatSearch::OnPrefixChange)
ON_EN_CHANGE(IDC_KTXT, &CKatSearch::OnPrefixChange)
ON_EN_CHANGE(IDC_WRGRP, &CKatSearch::OnPrefixChange)
ON_EN_CHANGE(IDC_KGRP, &CKatSearch::OnPrefixChange)
ON_BN_CLICKED(IDC_RUN, &CKatSearch::OnRun)
ON_CBN_SELCHANGE(IDC_HST, &CKatSearch::OnManufacturer)
ON_BN_CLICKED(IDC_ALL, &CKatSearch::OnAll)
ON_BN_CLICKED(IDC_NONE, &CKatSearch::OnNone)
END_MESSAGE_MAP()

CKatSearch::CKatSearch(CMmdPM& pm, CWnd* parent) : CDialogExt(IDD_KAT_SEARCH, parent), m_PM(pm)
{
    RegisterTemplate();
}

CKatSearch::~CKatSearch() = default;

long CKatSearch::RowCount() const
{
    return m_nMode == 2 ? static_cast<long>(m_PM.ImportList().size()) : static_cast<long>(m_PM.CurrentList().size());
}

CItemWork* CKatSearch::Item(long row) const
{
    // Rows outside the list answer null, which the handlers check before touching the item.
    if (row < 0 || row >= RowCount())
        return nullptr;
    return m_nMode == 2 ? m_PM.ImportList()[static_cast<size_t>(row)].get() : m_PM.CurrentList()[static_cast<size_t>(row)];
}

int CKatSearch::ColumnId(int col) const
{
    // A column outside m_columns answers -1, which no case in the cell handlers matches.
    return col >= 0 && col < m_nColumns ? m_columns[col] : -1;
}

BOOL CKatSearch::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    DialogEx::SetChildsHelpIDs(this, 0x138C0000);
    if (!m_strTitle.IsEmpty())
        SetWindowText(m_strTitle);
    // Any earlier result in the manager's search target is cleared before the dialog works.
    if (CArray<CItemExchange>* target = m_PM.GetSearchTarget())
        target->RemoveAll();
    m_Combo.SubclassDlgItem(IDC_HST, this);
    const CArray<CHersteller>& list = m_PM.GetHerstellerList();
    // Unlike the insert dialog, every manufacturer is listed, protected ones too.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        m_Combo.AddString(list[i].m_strName);
    m_Grid.CreateOver(this, IDC_GRID);
    m_Grid.RemoveAllColumns();
    m_nColumns = 0;
    for (const Column& c : Columns(m_nMode)) {
        m_Grid.AddColumn(c.kind, KatTr(c.caption), c.width, c.options);
        // m_columns[i] holds the field id of grid column i, in the order of Columns(m_nMode).
        m_columns[m_nColumns++] = c.id;
    }
    m_Grid.FinishColumns();
    // The short text gives way where the columns are wider than the grid: the price stays in sight.
    for (int c = 0; c < m_nColumns; ++c)
        if (m_columns[c] == 2)
            m_Grid.FitColumnsByNarrowing(c, 10);
    // The picture window over its place in the template, as the article editor has one.
    if (m_Picture.CreateOver(this, IDC_PICTURE)) {
        m_Picture.SetAlignment(8);
        m_Picture.SetEraseMode(2);
        m_Picture.SetStretchMode(4);
    }
    // Import mode hides the manufacturer, filter, full-text and picture controls; the other modes
    // hide only the Alle and Keine buttons.
    const UINT hideImport[] = {IDC_FILTERLABEL, IDC_ARTNO, IDC_KTXT, IDC_WRGRP, IDC_KGRP, IDC_HST, IDC_HSTLABEL,
                               IDC_HSTID, IDC_FREELABEL, IDC_FREE, IDC_RUN, IDC_PICTURE};
    if (m_nMode == 2) {
        for (UINT id : hideImport)
            if (CWnd* w = GetDlgItem(id))
                w->ShowWindow(SW_HIDE);
    } else {
        for (UINT id : {IDC_ALL, IDC_NONE})
            if (CWnd* w = GetDlgItem(id))
                w->ShowWindow(SW_HIDE);
    }
    const CMmdFilter& f = m_PM.SearchFilter();
    SetDlgItemText(IDC_ARTNO, f.ArtNo);
    SetDlgItemText(IDC_KTXT, f.ShortText);
    SetDlgItemText(IDC_WRGRP, f.Group);
    SetDlgItemText(IDC_KGRP, f.CalcGroup);
    SetDlgItemText(IDC_FREE, f.Free);
    // Set only after the fields are filled: OnPrefixChange returns while m_bReady is false, so the
    // EN_CHANGE each SetDlgItemText above raises is ignored rather than reapplying the filter.
    m_bReady = true;
    Refresh();
    if (RowCount() > 0)
        m_Grid.SetCurrentCell(0, 0);
    ShowRow(m_Grid.GetCurrentRow(), false);
    m_Grid.SetFocus();
    // FALSE because the focus was already put on the grid; TRUE would let the dialog move it to
    // its first control.
    return FALSE;
}

void CKatSearch::Refresh()
{
    // Mode 2 hides the manufacturer controls, so only the other modes show the current
    // manufacturer's id in brackets and select its entry.
    if (m_nMode != 2) {
        SetDlgItemText(IDC_HSTID, CString::Formatted(u"(%s)", m_PM.CurrentId()));
        m_Combo.SetCurSel(m_PM.GetCurrentIndex());
    }
    m_Grid.SetRowCount(RowCount());
    m_Grid.Redraw();
}

void CKatSearch::OnGetCell(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    // bDone is set on every path; a missing item or value slot leaves the cell without a value.
    g->bDone = TRUE;
    *result = 0;
    CItemWork* item = Item(g->nRow);
    if (!item || !g->pValue)
        return;
    switch (ColumnId(g->nCol)) {
    case 0: *g->pValue = COleVariant(item->Producer); break;
    case 1: *g->pValue = COleVariant(item->ItemNo); break;
    case 2: *g->pValue = COleVariant(OneLine(item->Description)); break;
    case 3: *g->pValue = COleVariant(item->ItemGroup); break;
    case 4: *g->pValue = COleVariant(item->CostType); break;
    case 5: *g->pValue = COleVariant(item->RebateGroup); break;
    case 6: *g->pValue = COleVariant(item->ListEP); break;
    case 7:
        // A quantity of 0 leaves the cell empty outside import mode, so only articles given a
        // quantity show one.
        if (item->Quantity != 0 || m_nMode == 2)
            *g->pValue = COleVariant(item->Quantity);
        break;
    case 8:
        if (item->TextChoice != CItemWork::TT_NONE)
            *g->pValue = COleVariant(GetTextTypeAbbr(item->TextChoice));
        break;
    case 9: *g->pValue = COleVariant(static_cast<long>(item->Selected ? 1 : 0)); break;
    default: break;
    }
}

// Redraws only the row's K/L cell, found as the column with field id 8; select mode has none, so
// nothing is redrawn there.
void CKatSearch::RedrawKind(long row)
{
    for (int c = 0; c < m_nColumns; ++c)
        if (m_columns[c] == 8)
            m_Grid.Redraw(row, c);
}

void CKatSearch::SetQuantity(long row, double quantity)
{
    CItemWork* item = Item(row);
    if (!item)
        return;
    item->Quantity = quantity;
    // A quantity given to an article without a text kind takes the manager's default kind, and a
    // quantity of 0 drops the kind: 0 → 3 sets the default, 3 → 5 keeps the chosen kind, 5 → 0
    // clears it. The whole row is redrawn since both cells may change.
    if (quantity != 0 && item->TextChoice == CItemWork::TT_NONE)
        item->TextChoice = static_cast<CItemWork::ETextType>(m_PM.GetDefaultTextKind());
    else if (quantity == 0)
        item->TextChoice = CItemWork::TT_NONE;
    m_Grid.Redraw(row);
}

void CKatSearch::SetTextKind(long row, const CString& entry)
{
    CItemWork* item = Item(row);
    if (!item)
        return;
    // Only the first letter counts.
    CString letter = entry;
    // An entry " lang" trims to "lang", is cut to "l" and upper-cased to "L" before ConvTextType
    // maps it; a negative result stores TT_NONE, while an empty entry stores kind -1.
    letter.Trim();
    letter = letter.Left(1);
    letter.MakeUpper();
    const int kind = letter.IsEmpty() ? -1 : ConvTextType(letter);
    if (letter.IsEmpty() || kind >= 0)
        item->TextChoice = static_cast<CItemWork::ETextType>(kind);
    else
        item->TextChoice = CItemWork::TT_NONE;
    RedrawKind(row);
    // true makes the text pane show the catalogue text for the new kind instead of the item's own
    // description.
    ShowRow(row, true);
}

void CKatSearch::OnSetCell(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    g->bDone = TRUE;
    // bAccepted stays FALSE on every path; the handler writes the item itself and redraws what it
    // changed.
    g->bAccepted = FALSE;
    *result = 0;
    CItemWork* item = Item(g->nRow);
    if (!item || !g->pValue)
        return;
    COleVariant v(*g->pValue);
    switch (ColumnId(g->nCol)) {
    case 7: {
        // Typed text is parsed as a German number; any other value is converted to a double, and a
        // failed conversion leaves 0, which clears the row's text kind in SetQuantity.
        double q = 0;
        if (v.vt == VT_BSTR)
            AfxParseGermanNumber(CString(v.bstrVal), q);
        else if (v.ChangeType(VT_R8); v.vt == VT_R8)
            q = v.dblVal;
        SetQuantity(g->nRow, q);
        break;
    }
    case 8:
        v.ChangeType(VT_BSTR);
        SetTextKind(g->nRow, v.vt == VT_BSTR ? CString(v.bstrVal) : CString());
        break;
    case 9:
        // Any nonzero value checks the row; a value that cannot become an integer unchecks it.
        v.ChangeType(VT_I4);
        item->Selected = v.vt == VT_I4 && v.lVal != 0 ? 1 : 0;
        m_Grid.Redraw(g->nRow, g->nCol);
        break;
    default:
        break;
    }
}

void CKatSearch::ShowRow(long row, bool ignoreOwnText)
{
    CItemWork* item = Item(row);
    // The article's picture (its file in the data set's picture folder); nothing where it has none.
    CString picture, second;
    // Only an article with a positive handle is asked for its picture; otherwise the empty path is
    // passed to the picture window.
    if (item != nullptr && item->ArticleHandle > 0)
        MmdGetArticlePicture(picture, second, static_cast<MMDHANDLE>(item->ArticleHandle));
    if (m_Picture.GetSafeHwnd() != nullptr)
        m_Picture.Load(picture);
    if (!item) {
        SetDlgItemText(IDC_TEXT, CString());
        return;
    }
    CString text;
    // Mode 2 always shows the item's own description. Elsewhere the description wins while it is
    // not empty, not ignored, the kind is not long text and the mode is not 1. Long text or mode 1
    // asks the catalogue for the long text, anything else for the short text, and an empty
    // catalogue text falls back to the description.
    if (m_nMode == 2 || (!item->Description.IsEmpty() && !ignoreOwnText && item->TextChoice != CItemWork::TT_LONG &&
                         m_nMode != 1))
        text = item->Description;
    else if (item->TextChoice == CItemWork::TT_LONG || m_nMode == 1)
        MmdGetArticleText(text, static_cast<DWORD>(item->ArticleHandle));
    else
        MmdGetShortText(text, static_cast<DWORD>(item->ArticleHandle));
    if (text.IsEmpty())
        text = item->Description;
    // Line ends become single "\n" first and then all "\r\n", so "a\r\nb\nc" becomes "a\r\nb\r\nc"
    // without doubling "\r".
    text.Replace(u"\r\n", u"\n");
    text.Replace(u"\n", u"\r\n");
    SetDlgItemText(IDC_TEXT, text);
}

void CKatSearch::OnRowChanged(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    *result = 0;
    ShowRow(g->nRow, false);
}

void CKatSearch::OnHeaderClick(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    g->bDone = TRUE;
    *result = 0;
    // The import list is never sorted, and neither are the quantity and K/L columns, which hold
    // the user's choices.
    if (m_nMode == 2)
        return;
    const int id = ColumnId(g->nCol);
    if (id == 7 || id == 8)
        return;
    // Field ids map to the manager's sort orders: article number 1, EP 2, short text 3, product
    // group 4, cost group 5; a column with no order, such as -1, only redraws.
    const int order = id == 1 ? 1 : id == 2 ? 3 : id == 3 ? 4 : id == 4 ? 5 : id == 6 ? 2 : 0;
    if (order) {
        CWaitCursor wait;
        m_PM.Sort(order, false);
    }
    m_Grid.Redraw();
    ShowRow(m_Grid.GetCurrentRow(), false);
}

void CKatSearch::OnDblClick(NMHDR* nm, LRESULT* result)
{
    auto* g = reinterpret_cast<NMGRID*>(nm);
    g->bDone = TRUE;
    *result = 0;
    // In mode 0 a double click gives the row quantity 1 and the default text kind, replacing what
    // it had; in mode 1 it confirms like OK; import mode ignores it.
    if (m_nMode == 0) {
        if (CItemWork* item = Item(g->nRow)) {
            item->Quantity = 1;
            item->TextChoice = static_cast<CItemWork::ETextType>(m_PM.GetDefaultTextKind());
            m_Grid.Redraw(g->nRow);
        }
    } else if (m_nMode == 1) {
        OnOK();
    }
}

void CKatSearch::TakeFilter(bool withFree)
{
    CMmdFilter& f = m_PM.SearchFilter();
    GetDlgItemText(IDC_ARTNO, f.ArtNo);
    GetDlgItemText(IDC_KTXT, f.ShortText);
    GetDlgItemText(IDC_WRGRP, f.Group);
    GetDlgItemText(IDC_KGRP, f.CalcGroup);
    GetDlgItemText(IDC_FREE, f.Free);
    // Without withFree the free text is dropped from the filter, so typing in the prefix fields
    // never runs the full-text search; only Ausführen, or Enter in the full-text field, includes
    // it.
    if (!withFree)
        f.Free.Empty();
}

void CKatSearch::AfterFilter()
{
    m_PM.ApplyFilter(m_PM.SearchFilter());
    m_Grid.SetRowCount(RowCount());
    m_Grid.Redraw();
    // The current row is kept when there is one; a result with rows but no current row moves to
    // the first row.
    if (RowCount() > 0 && m_Grid.GetCurrentRow() < 0)
        m_Grid.SetCurrentRow(0);
    ShowRow(m_Grid.GetCurrentRow(), false);
}

void CKatSearch::OnPrefixChange()
{
    if (!m_bReady)
        return;
    TakeFilter(false);
    AfterFilter();
}

void CKatSearch::OnRun()
{
    TakeFilter(true);
    AfterFilter();
}

void CKatSearch::OnManufacturer()
{
    CWaitCursor wait;
    // In mode 0 the manager is handed the result so far before the set can be replaced.
    if (m_nMode == 0)
        m_PM.DeliverResult(0);
    CString name;
    const int sel = m_Combo.GetCurSel();
    if (sel >= 0)
        m_Combo.GetLBText(sel, name);
    const CHersteller* current = m_PM.Current();
    // An empty choice, or the manufacturer already loaded, leaves everything as it is.
    if (name.IsEmpty() || (current && current->m_strName == name))
        return;
    const CString id = m_PM.IdOfName(name);
    // When the set cannot be built, Refresh puts the combo back on the manager's current
    // manufacturer.
    if (!m_PM.BuildSearchSet(id, false)) {
        Refresh();
        return;
    }
    // The new set starts in order 1, the order a click on the article number column asks for, with
    // both filters cleared.
    m_PM.Sort(1, true);
    m_PM.SearchFilter().Clear();
    m_PM.NavFilter().Clear();
    // m_bReady is false while the fields are emptied, so their EN_CHANGE does not reapply the
    // filter once per field.
    m_bReady = false;
    for (UINT i : {IDC_ARTNO, IDC_KTXT, IDC_WRGRP, IDC_KGRP, IDC_FREE})
        SetDlgItemText(i, CString());
    m_bReady = true;
    Refresh();
    if (RowCount() > 0)
        m_Grid.SetCurrentRow(0);
    ShowRow(m_Grid.GetCurrentRow(), false);
}

void CKatSearch::OnAll()
{
    // Alle and Keine are visible only in import mode, where the rows are the import list; every
    // row index here is in range.
    for (long r = 0; r < RowCount(); ++r)
        Item(r)->Selected = 1;
    m_Grid.Redraw();
}

void CKatSearch::OnNone()
{
    for (long r = 0; r < RowCount(); ++r)
        Item(r)->Selected = 0;
    m_Grid.Redraw();
}

BOOL CKatSearch::PreTranslateMessage(MSG* pMsg)
{
    // Up and Down typed in a filter field move the grid's current row; the focus stays in the field.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_UP || pMsg->wParam == VK_DOWN) && m_Grid.m_hWnd) {
        CWnd* focus = CWnd::GetFocus();
        // The grid itself, and any child of it such as a cell editor, keeps its own keys.
        if (focus != &m_Grid && (focus == nullptr || !m_Grid.IsChild(focus))) {
            m_Grid.SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
            if (focus != nullptr)
                focus->SetFocus();
            // A one-line field has no use for the key; passed on, it would reach the grid a second time.
            return TRUE;
        }
    }
    return CDialogExt::PreTranslateMessage(pMsg);
}

void CKatSearch::OnOK()
{
    CWnd* focus = GetFocus();
    // Enter in the full-text field runs the search instead of closing the dialog.
    if (focus && focus->GetDlgCtrlID() == static_cast<int>(IDC_FREE) && IsChild(focus)) {
        OnRun();
        return;
    }
    // A cell still being typed is committed first, so its quantity or kind counts in the result.
    m_Grid.EndCellInput();
    if (m_nMode == 1) {
        CItemWork* item = Item(m_Grid.GetCurrentRow());
        // Mode 1 records the current row's article handle, or 0 when no row is current.
        m_PM.SetChosenArticle(item ? item->ArticleHandle : 0);
    } else if (m_nMode == 0) {
        TakePickedArticle();
    }
    m_PM.DeliverResult(m_nMode);
    CDialogExt::OnOK();
}

void CKatSearch::TakePickedArticle()
{
    // OK with no article given a quantity takes the one the user picked (the grid's current row) once, whichever
    // filter or search found it: OK never closes the dialog on a choice that then comes to nothing.
    for (const auto& a : m_PM.FullSet())
        if (a->Quantity != 0 && a->TextChoice != CItemWork::TT_NONE)
            return;
    if (CItemWork* item = Item(m_Grid.GetCurrentRow())) {
        item->Quantity = 1;
        item->TextChoice = static_cast<CItemWork::ETextType>(m_PM.GetDefaultTextKind());
    }
}

void CKatSearch::OnCancel()
{
    // Outside import mode, quantities and kinds are reset across the whole set, filtered rows
    // included, so a cancelled run leaves no choice in the manager.
    if (m_nMode != 2)
        for (auto& a : m_PM.FullSet()) {
            a->Quantity = 0;
            a->TextChoice = CItemWork::TT_NONE;
        }
    CDialogExt::OnCancel();
}

int RunKatSearchDialog(CMmdPM& pm, int mode, const CString& title)
{
    CKatSearch dlg(pm, CWnd::GetActiveWindow());
    // Mode and title are set before DoModal, since OnInitDialog reads both.
    dlg.m_nMode = mode;
    dlg.m_strTitle = title;
    return static_cast<int>(dlg.DoModal());
}
