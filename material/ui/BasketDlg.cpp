// The goods basket dialogs and their numbered entry functions (114, 214).
#include "material/ui/BasketDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "afx/AfxGermanNumber.h"
#include "afxui/CButton.h"
#include "afxui/CListBox.h"
#include "afxui/AfxWidget.h"
#include "afxui/CWaitCursor.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/MatUiResources.h"

// Shows a caller's article list in an editable grid and writes the edits back on OK. Grid
// notifications, buttons and the pane's controls are routed to the handlers below. OnInitDialog
// builds m_Set, a working copy of the caller's list, and every grid cell is read from and written
// to that copy; only OnOK empties the caller's list and refills it from the copy. After each
// change Refresh brings the row count, marks and edit states back in line with m_Set, then updates
// the picture and the Delete button through RowSelected. The extended dialog adds a catalogue pane
// whose browser selection feeds Add, and the window widens or narrows by the pane's measured
// width. Entry functions 114 and 214 run either dialog modally on a caller's list.
IMPLEMENT_DYNAMIC(CWarenkorbDlg, CDialogExt)
IMPLEMENT_DYNAMIC(CWarenkorbDlgEx, CWarenkorbDlg)

BEGIN_MESSAGE_MAP(CWarenkorbDlg, CDialogExt)
ON_NOTIFY(GN_GETCELL, IDC_MAT_GRID, &CWarenkorbDlg::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_MAT_GRID, &CWarenkorbDlg::OnSetCell)
ON_NOTIFY(GN_ROWCHANGED, IDC_MAT_GRID, &CWarenkorbDlg::OnRowChanged)
ON_NOTIFY(GN_DELETEROW, IDC_MAT_GRID, &CWarenkorbDlg::OnDeleteRow)
ON_BN_CLICKED(IDC_MAT_ADD, &CWarenkorbDlg::OnAdd)
ON_BN_CLICKED(IDC_MAT_DELETE, &CWarenkorbDlg::OnDelete)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWarenkorbDlgEx, CWarenkorbDlg)
ON_BN_CLICKED(IDC_MAT_PANE_TOGGLE, &CWarenkorbDlgEx::TogglePane)
ON_CONTROL(LBN_SELCHANGE, IDC_MAT_LIST, &CWarenkorbDlgEx::OnPaneSelChange)
ON_NOTIFY(TCN_SELCHANGE, IDC_MAT_TABS, &CWarenkorbDlgEx::OnPaneTabChange)
ON_BN_CLICKED(IDC_MAT_SEARCH, &CWarenkorbDlgEx::OnPaneSearch)
ON_BN_CLICKED(IDC_MAT_WHOLEWORD, &CWarenkorbDlgEx::OnPaneOption)
ON_BN_CLICKED(IDC_MAT_MATCHCASE, &CWarenkorbDlgEx::OnPaneOption)
ON_BN_CLICKED(IDC_MAT_UP, &CWarenkorbDlgEx::OnPaneOption)
ON_BN_CLICKED(IDC_MAT_DOWN, &CWarenkorbDlgEx::OnPaneOption)
ON_BN_CLICKED(IDC_MAT_ALLGROUPS, &CWarenkorbDlgEx::OnPaneOption)
ON_CBN_SELCHANGE(IDC_MAT_CATALOGUE, &CWarenkorbDlgEx::OnCatalogueChange)
END_MESSAGE_MAP()

namespace {

// Column indices in the order SetUpColumns adds the columns; Refresh's loop over four columns
// relies on there being exactly these four.
constexpr int kColQuantity = 0;
constexpr int kColNumber = 1;
constexpr int kColText = 2;
constexpr int kColDefault = 3;

// Trimmed, so that ChooseText can compare it with the trimmed text the grid hands back.
CString ShortText(MMDHANDLE article)
{
    CString text;
    MmdGetShortText(text, article);
    text.Trim();
    return text;
}

} // namespace

// A function-local static: one instance serves every extended dialog, so the pane's options carry
// over from one opening to the next.
CMatSearchOptions& MatBasketSearchOptions()
{
    static CMatSearchOptions options;
    return options;
}

CWarenkorbDlg::CWarenkorbDlg(CWnd* pParent, UINT nIDTemplate) : CDialogExt(nIDTemplate, pParent)
{
    MatRegisterDialogTemplates();
}

CWarenkorbDlg::~CWarenkorbDlg() = default;

BOOL CWarenkorbDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The template id shifted into the upper 16 bits is what the children's help ids are built
    // from, e.g. 2109 << 16 = 138215424.
    DialogEx::SetChildsHelpIDs(this, m_nIDTemplate << 16);
    if (!m_strTitle.IsEmpty())
        SetWindowText(m_strTitle);
    // The grid is created over the template's placeholder, and its columns must be added before
    // FinishColumns.
    m_Grid.CreateOver(this, IDC_MAT_GRID);
    SetUpColumns();
    m_Grid.FinishColumns();
    // The extended dialog never creates m_Picture; BuildWorkingCopy and RowSelected test
    // m_bExtended before they touch it.
    if (!m_bExtended) {
        m_Picture.CreateOver(this, IDC_MAT_PICTURE);
        m_Picture.SetEraseMode(3);
        m_Picture.SetStretchMode(4);
    }
    // The working copy must exist before Refresh, because Rows and Line read m_Set.
    BuildWorkingCopy();
    Refresh();
    return TRUE;
}

void CWarenkorbDlg::SetUpColumns()
{
    // Widths in characters, each at least as wide as its caption.
    m_Grid.AddColumn(GCK_DECIMAL, MatTr(u"Anz."), 5, GCO_EDITABLE | GCO_NUMERIC);
    m_Grid.AddColumn(GCK_TEXT, MatTr(u"Art-Nr."), 8, GCO_READONLY);
    m_Grid.AddColumn(GCK_TEXT, MatTr(u"Artikeltext"), m_bExtended ? 26 : 30, GCO_EDITABLE | GCO_ELIDE);
    m_Grid.AddColumn(GCK_CHECK, MatTr(u"Alternativ"), 9, GCO_EDITABLE);
}

void CWarenkorbDlg::BuildWorkingCopy()
{
    // Without a caller's list, m_Set is left as constructed.
    if (m_pList == nullptr)
        return;
    // The working copy: the caller's set expanded for the list's level range, the caller's items merged in.
    m_Set.Build(m_pList->m_pTable, m_pList->m_hSetArticle, m_pList->m_nMinLevel, m_pList->m_nMaxLevel);
    m_Set.m_bValid = m_pList->m_bValid;
    m_Set.MergeCaller(*m_pList);
    // Starts with the picture for the set table; the returned string is handed back on each later
    // call.
    if (!m_bExtended && m_pList->m_pTable != nullptr)
        m_strShown = MatShowArticlePicture(m_Picture, MmdGetTableHandle(m_pList->m_pTable), CString());
}

int CWarenkorbDlg::Rows() const
{
    return m_Set.RowCount();
}

CMatArtikelSetItem* CWarenkorbDlg::Line(int row)
{
    return m_Set.RowLine(row);
}

void CWarenkorbDlg::ChooseText(int row, const CString& text)
{
    // Rows index the groups; a row outside them changes nothing.
    if (row < 0 || row >= static_cast<int>(m_Set.m_groups.size()))
        return;
    CMatArtikelSet::Group& g = m_Set.m_groups[static_cast<size_t>(row)];
    // The loop does not stop at the first match, so when several lines share the text the last one
    // becomes current; with no match the current line stays.
    for (size_t i = 0; i < g.lines.size(); ++i)
        if (ShortText(g.lines[i].m_hArtikel) == text)
            g.current = static_cast<int>(i);
}

void CWarenkorbDlg::SetDefault(int row, bool on)
{
    if (CMatArtikelSetItem* line = Line(row))
        line->m_dwFlags = on ? (line->m_dwFlags | ASF_DEFAULT) : (line->m_dwFlags & ~ASF_DEFAULT);
}

bool CWarenkorbDlg::RemoveLine(int row)
{
    return m_Set.RemoveRow(row);
}

CMatArtikelSetItem* CWarenkorbDlg::AddLine(MMDHANDLE article)
{
    // A line added here starts with quantity 1.
    return m_Set.AddArticle(article, 1);
}

CString CWarenkorbDlg::LineText(MMDHANDLE article) const
{
    CString text = ShortText(article);
    // The number replaces %s, e.g. the extended dialog's format makes "4711 - No Shorttext" for
    // number 4711; with an empty format the text stays empty.
    if (text.IsEmpty() && !m_strNoShortText.IsEmpty()) {
        LPCTSTR number = MmdGetHandleName(article);
        text = CString::Formatted(m_strNoShortText, CString(number ? number : u""));
    }
    return text;
}

CString CWarenkorbDlg::RowText(int row) const
{
    // RowLine is not const; the line is only read.
    auto* set = const_cast<CMatArtikelSet*>(&m_Set);
    const CMatArtikelSetItem* line = set->RowLine(row);
    if (line == nullptr)
        return CString();
    CString text = LineText(line->m_hArtikel);
    // A group of several lines offers their texts after the shown one.
    if (row < static_cast<int>(m_Set.m_groups.size()) && m_Set.m_groups[static_cast<size_t>(row)].lines.size() > 1) {
        for (const CMatArtikelSetItem& l : m_Set.m_groups[static_cast<size_t>(row)].lines)
            text += u"|" + ShortText(l.m_hArtikel);
        text += u"|";
    }
    return text;
}

void CWarenkorbDlg::Refresh()
{
    const int rows = Rows();
    // The current row is remembered before SetRowCount and set again only when it still exists.
    const long current = m_Grid.GetCurrentRow();
    if (m_Grid.GetRowCount() != rows)
        m_Grid.SetRowCount(rows);
    if (current >= 0 && current < rows && m_Grid.GetCurrentRow() != current)
        m_Grid.SetCurrentRow(current);
    for (int r = 0; r < rows; ++r) {
        const CMatArtikelSetItem* line = Line(r);
        if (line == nullptr)
            continue;
        // Lines added by the user or with a changed quantity are drawn marked; ASF_NOEDIT locks
        // the three editable columns, since the number column is read-only anyway.
        const bool marked = (line->m_dwFlags & (ASF_NOTCHOSEN | ASF_CHANGED)) != 0;
        const bool editable = (line->m_dwFlags & ASF_NOEDIT) == 0;
        for (int c = 0; c < 4; ++c)
            m_Grid.SetCellState(r, c, marked ? GCS_MARKED : GCS_NORMAL);
        m_Grid.SetCellEditable(r, kColQuantity, editable);
        m_Grid.SetCellEditable(r, kColText, editable);
        m_Grid.SetCellEditable(r, kColDefault, editable);
    }
    m_Grid.Redraw();
    // Brings the picture and the Delete button up to date for the current row after every refresh.
    RowSelected(m_Grid.GetCurrentRow());
}

void CWarenkorbDlg::OnGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    const CMatArtikelSetItem* line = Line(static_cast<int>(nm->nRow));
    // Without a line, bDone stays unset and the grid is left to its own handling.
    if (line == nullptr || nm->pValue == nullptr)
        return;
    nm->bDone = TRUE;
    switch (nm->nCol) {
    case kColQuantity:
        *nm->pValue = COleVariant(static_cast<double>(line->m_fAnzahl));
        break;
    case kColNumber: {
        LPCTSTR number = MmdGetHandleName(line->m_hArtikel);
        *nm->pValue = COleVariant(CString(number ? number : u""));
        break;
    }
    case kColText: {
        // The cell shows the line's own text; the choice list follows it after "|".
        CString text = RowText(static_cast<int>(nm->nRow));
        // Only the part before the first "|" is shown; the rest is the choice list.
        const int bar = text.Find(u'|');
        *nm->pValue = COleVariant(bar >= 0 ? text.Left(bar) : text);
        break;
    }
    case kColDefault:
        *nm->pValue = COleVariant(static_cast<long>((line->m_dwFlags & ASF_DEFAULT) ? 1 : 0));
        break;
    default:
        break;
    }
}

void CWarenkorbDlg::OnSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 0;
    nm->bDone = TRUE;
    // Every early return below leaves bAccepted FALSE, so the grid rejects the edit and the line
    // stays unchanged.
    nm->bAccepted = FALSE;
    const int row = static_cast<int>(nm->nRow);
    CMatArtikelSetItem* line = Line(row);
    if (line == nullptr || nm->pValue == nullptr || (line->m_dwFlags & ASF_NOEDIT))
        return;
    switch (nm->nCol) {
    case kColQuantity: {
        double quantity = 0;
        const COleVariant& v = *nm->pValue;
        // Typed text is parsed as a German number, e.g. "2,5" gives 2.5; other variants are
        // converted directly, and an unparseable value rejects the edit.
        if (v.vt == VT_BSTR ? !AfxParseGermanNumber(v.GetString(), quantity) : !AfxVariantToDouble(v, quantity))
            return;
        line->m_fAnzahl = static_cast<float>(quantity);
        // A nonzero quantity marks the line changed and zero clears the mark; OnOK sets the list's
        // validity to 0 when any line is still marked.
        if (quantity != 0)
            line->m_dwFlags |= ASF_CHANGED;
        else
            line->m_dwFlags &= ~ASF_CHANGED;
        break;
    }
    case kColText: {
        // The group's line with exactly that text becomes its current line.
        CString chosen = nm->pValue->GetString();
        chosen.Trim();
        ChooseText(row, chosen);
        break;
    }
    case kColDefault: {
        double value = 0;
        // A value that fails to convert counts as off.
        SetDefault(row, AfxVariantToDouble(*nm->pValue, value) && value != 0);
        break;
    }
    default:
        // The number column and any other column reject the edit.
        return;
    }
    nm->bAccepted = TRUE;
    // Refreshed so that the new marks show at once.
    Refresh();
}

void CWarenkorbDlg::RowSelected(long row)
{
    const CMatArtikelSetItem* line = Line(static_cast<int>(row));
    // The previous picture string is passed in and the new one kept.
    if (line != nullptr && !m_bExtended)
        m_strShown = MatShowArticlePicture(m_Picture, line->m_hArtikel, m_strShown);
    if (CWnd* del = GetDlgItem(static_cast<int>(IDC_MAT_DELETE)))
        del->EnableWindow(line != nullptr && (line->m_dwFlags & ASF_NOTCHOSEN) != 0);
}

void CWarenkorbDlg::OnRowChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    RowSelected(reinterpret_cast<NMGRID*>(pNMHDR)->nRow);
    *pResult = 0;
}

void CWarenkorbDlg::OnDeleteRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // The set's own lines stay; a row the user added goes.
    nm->bDone = TRUE;
    // The grid drops the row only when the set actually removed it.
    nm->bAccepted = RemoveLine(static_cast<int>(nm->nRow));
    *pResult = 0;
    Refresh();
}

void CWarenkorbDlg::AddArticle(MMDHANDLE article)
{
    // A zero handle, e.g. when nothing is selected in the pane, adds nothing.
    if (article == 0)
        return;
    CMatArtikelSetItem* line = AddLine(article);
    // Marks the line as added by the user: it is drawn marked and can be deleted.
    if (line != nullptr)
        line->m_dwFlags |= ASF_NOTCHOSEN;
    Refresh();
    // The added article becomes the current row.
    for (int r = 0; r < Rows(); ++r)
        if (Line(r) != nullptr && Line(r)->m_hArtikel == article)
            m_Grid.SetCurrentRow(r);
    // When the article stands in several rows, the loop above leaves the last of them current.
    RowSelected(m_Grid.GetCurrentRow());
}

void CWarenkorbDlg::OnAdd()
{
    // The set's article is handed to the search as the starting point; on IDOK the handle it holds
    // then is added.
    MMDHANDLE article = m_pList != nullptr ? m_pList->m_hSetArticle : 0;
    if (MmdSearchArticle(article, MatTr(u"Artikelauswahl"), m_pList ? m_pList->m_pTable : nullptr) == IDOK)
        AddArticle(article);
}

void CWarenkorbDlg::OnDelete()
{
    if (RemoveLine(static_cast<int>(m_Grid.GetCurrentRow())))
        Refresh();
}

void CWarenkorbDlg::OnOK()
{
    if (m_pList != nullptr) {
        // Closes any cell still being edited so that its value reaches m_Set through OnSetCell
        // before the copy is taken.
        m_Grid.EndCellInput();

        int valid = m_Set.m_bValid;
        // The caller's list is emptied and rebuilt from the working copy; its table is kept when
        // the copy has none.
        m_pList->RemoveAll();
        m_Set.AppendTo(*m_pList);
        for (CArtikelSetItem* item : m_pList->Items())
            if (item->m_dwFlags & ASF_CHANGED)
                valid = 0;
        m_pList->m_pTable = m_Set.m_pTable ? m_Set.m_pTable : m_pList->m_pTable;
        m_pList->m_bValid = valid;
    }
    // Ends with IDOK even when there is no list to write.
    EndDialog(IDOK);
}

// ---- CWarenkorbDlgEx ----

namespace {
// Shown and hidden together with the pane.
const UINT kPaneControls[] = {IDC_MAT_FINDLABEL, IDC_MAT_FINDTEXT, IDC_MAT_SEARCH,     IDC_MAT_WHOLEWORD,
                              IDC_MAT_MATCHCASE, IDC_MAT_UP,       IDC_MAT_DOWN,       IDC_MAT_ALLGROUPS,
                              IDC_MAT_TABS,      IDC_MAT_LIST,     IDC_MAT_PICTURE2,   IDC_MAT_FINDRESULT};
// Shown only while the pane is open and the basket names no data set.
const UINT kPaneCatalogueControls[] = {IDC_MAT_CATALOGUE, IDC_MAT_CATALOGUE_LABEL};

CString BasketManufacturerOf(MMDHANDLE dataSet)
{
    CString name;
    // A failed lookup or an empty name is shown as "Unbenannt".
    if (MmdGetManufacturerName(name, dataSet) != MMD_OK || name.IsEmpty())
        name = MatTr(u"Unbenannt");
    return name;
}
} // namespace

CWarenkorbDlgEx::CWarenkorbDlgEx(CWnd* pParent) : CWarenkorbDlg(pParent, IDD_MAT_WARENKORBEX)
{
    // Set before the base OnInitDialog reads it: it gives the text column 26 characters instead of
    // 30 and skips m_Picture.
    m_bExtended = TRUE;
    m_strNoShortText = u"%s - No Shorttext";
}

CWarenkorbDlgEx::~CWarenkorbDlgEx() = default;

BOOL CWarenkorbDlgEx::OnInitDialog()
{
    // The base builds the grid and the working copy first.
    CWarenkorbDlg::OnInitDialog();
    m_PanePicture.CreateOver(this, IDC_MAT_PICTURE2);
    m_PanePicture.SetStretchMode(4);
    m_Browser.Attach(this, &MatBasketSearchOptions());
    // The pane shows the data set of the set table, else of the article.
    MMDHANDLE dataSet = 0;
    if (m_pList != nullptr && m_pList->m_pTable != nullptr)
        MmdSelectDataSetOfTable(dataSet, m_pList->m_pTable);
    MMDHANDLE group = 0;
    if (m_pList != nullptr && m_pList->m_hSetArticle != 0) {
        MMDTABLE info2 = nullptr;
        DWORD value = 0;
        if (dataSet == 0)
            MmdSelectDataSet(dataSet, m_pList->m_hSetArticle);
        // When the table cannot be opened, the group stays 0.
        if (MmdOpenTable(info2, nullptr, u"ArtikelInfo2") == MMD_OK)
            MmdGetValue(value, info2, m_pList->m_hSetArticle, 0, 1);
        group = value;
    }
    // A basket that names no data set browses the sets that are switched on, chosen in the pane (the first one
    // that is no user's own to begin with).
    m_bPresetDataSet = dataSet != 0;
    if (m_Catalogues.SubclassDlgItem(IDC_MAT_CATALOGUE, this)) {
        // Runs only when no data set is preset, listing the sets from index 0 until MmdGetDataSet
        // returns 0.
        for (int n = 0; !m_bPresetDataSet; ++n) {
            const MMDHANDLE set = MmdGetDataSet(n);
            if (set == 0)
                break;
            const CString name = BasketManufacturerOf(set);
            const int i = m_Catalogues.AddString(name);
            m_Catalogues.SetItemData(i, set);
            // The first set whose name does not contain "Benutzer" is chosen; once chosen, later
            // sets no longer replace it.
            if (dataSet == 0 && name.Find(u"Benutzer") < 0)
                dataSet = set;
            if (set == dataSet)
                m_Catalogues.SetCurSel(i);
        }
        // When every name contains "Benutzer", the first entry is chosen.
        if (dataSet == 0 && m_Catalogues.GetCount() > 0) {
            m_Catalogues.SetCurSel(0);
            dataSet = static_cast<MMDHANDLE>(m_Catalogues.GetItemData(0));
        }
    }
    m_Browser.m_bListNumbers = TRUE;
    m_Browser.m_List.SetFixedHight(2);
    m_Browser.SetDataSet(dataSet, group);
    // Add stays off until the pane has a selected article.
    if (CWnd* add = GetDlgItem(static_cast<int>(IDC_MAT_ADD)))
        add->EnableWindow(FALSE);
    // The dialog opens with the pane closed: its width is what the pane takes.
    CRect window, toggle;
    GetWindowRect(&window);
    GetDlgItem(static_cast<int>(IDC_MAT_PANE_TOGGLE))->GetWindowRect(&toggle);
    // The pane is what lies right of the toggle button, less 8 pixels, e.g. window right 900 and
    // toggle right 600 give 292.
    m_nPaneWidth = window.right - toggle.right - 8;
    if (m_nPaneWidth < 0)
        m_nPaneWidth = 0;
    ShowPane(FALSE);
    // With the pane hidden, the window shrinks by its width.
    MoveWindow(window.left, window.top, window.Width() - m_nPaneWidth, window.Height());
    return TRUE;
}

void CWarenkorbDlgEx::ShowPane(BOOL bShow)
{
    for (UINT id : kPaneControls)
        if (CWnd* c = GetDlgItem(static_cast<int>(id)))
            c->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    for (UINT id : kPaneCatalogueControls)
        if (CWnd* c = GetDlgItem(static_cast<int>(id)))
            c->ShowWindow(bShow && !m_bPresetDataSet ? SW_SHOW : SW_HIDE);
    m_Browser.m_Tabs.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    m_PanePicture.ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CWarenkorbDlgEx::MoveOnScreen(CRect rc)
{
    // The dialog's Qt widget gives its screen; the primary screen is used when the widget has
    // none.
    QWidget* w = m_hWnd != nullptr ? AfxWidgetFromHwnd(m_hWnd) : nullptr;
    QScreen* screen = w != nullptr ? w->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Without a widget the window is moved without clamping.
    if (screen != nullptr && w != nullptr) {
        // The frame the window manager puts around the dialog counts: its left columns and its title stay in
        // sight.
        const QRect frame = w->frameGeometry();
        const QRect inner = w->geometry();
        const int leftFrame = inner.x() - frame.x();
        const int topFrame = inner.y() - frame.y();
        const int rightFrame = frame.right() - inner.right();
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last pixel, hence the +1. E.g. area right 1919, rightFrame 8 and
        // rc.right 1950 shift the window by 1920 - 8 - 1950 = -38. The left check comes after it,
        // so a window wider than the area keeps its left edge in sight.
        if (rc.right + rightFrame > area.right() + 1)
            rc.OffsetRect(area.right() + 1 - rightFrame - rc.right, 0);
        if (rc.left - leftFrame < area.left())
            rc.OffsetRect(area.left() + leftFrame - rc.left, 0);
        if (rc.top - topFrame < area.top())
            rc.OffsetRect(0, area.top() + topFrame - rc.top);
    }
    MoveWindow(rc.left, rc.top, rc.Width(), rc.Height());
}

void CWarenkorbDlgEx::TogglePane()
{
    // Opening widens the dialog by the pane, half to each side, as far as the screen lets it; closing takes it
    // back.
    CRect window;
    GetWindowRect(&window);
    // E.g. width 292: half 146, and the window grows by 146 on each side; an odd width such as 293
    // grows the right side by 147.
    const int half = m_nPaneWidth / 2;
    m_bPaneOpen = !m_bPaneOpen;
    if (m_bPaneOpen) {
        m_rcClosed = window;
        MoveOnScreen(CRect(window.left - half, window.top, window.right - half + m_nPaneWidth, window.bottom));
        // The rectangle actually reached after clamping, so that closing can tell whether the
        // window was moved.
        GetWindowRect(&m_rcOpened);
    } else if (window == m_rcOpened) {
        // Not moved while open: back where it was.
        MoveWindow(m_rcClosed.left, m_rcClosed.top, m_rcClosed.Width(), m_rcClosed.Height());
    } else {
        // Moved while open: it narrows around where it now stands, again kept on screen.
        MoveOnScreen(CRect(window.left + half, window.top, window.right + half - m_nPaneWidth, window.bottom));
    }
    ShowPane(m_bPaneOpen);
    SetDlgItemText(IDC_MAT_PANE_TOGGLE, m_bPaneOpen ? MatTr(u"Katalog\r\nschließen") : MatTr(u"Katalog\r\nöffnen"));
}

BOOL CWarenkorbDlgEx::PreTranslateMessage(MSG* pMsg)
{
    // Only while the pane is open; otherwise Return reaches the base dialog.
    if (m_bPaneOpen && m_Browser.IsReturnInFindText(pMsg)) {
        OnPaneSearch();
        return TRUE;
    }
    return CWarenkorbDlg::PreTranslateMessage(pMsg);
}

void CWarenkorbDlgEx::OnCatalogueChange()
{
    const int sel = m_Catalogues.GetCurSel();
    if (sel < 0)
        return;
    CWaitCursor wait;
    // A new data set starts with group 0, and Add follows whatever the browser has selected after
    // the switch.
    m_Browser.SetDataSet(static_cast<MMDHANDLE>(m_Catalogues.GetItemData(sel)), 0);
    if (CWnd* add = GetDlgItem(static_cast<int>(IDC_MAT_ADD)))
        add->EnableWindow(m_Browser.GetSelectedArticle() != 0);
}

void CWarenkorbDlgEx::OnPaneSelChange()
{
    const MMDHANDLE article = m_Browser.GetSelectedArticle();
    // With nothing selected, the picture and the Add button stay as they are.
    if (article == 0)
        return;
    m_Browser.m_hArticle = article;
    m_strPaneShown = MatShowArticlePicture(m_PanePicture, article, m_strPaneShown);
    if (CWnd* add = GetDlgItem(static_cast<int>(IDC_MAT_ADD)))
        add->EnableWindow(TRUE);
}

void CWarenkorbDlgEx::OnPaneTabChange(NMHDR*, LRESULT* pResult)
{
    CWaitCursor wait;
    m_Browser.FillTab(m_Browser.m_Tabs.GetCurSel());
    *pResult = 0;
}

void CWarenkorbDlgEx::OnPaneSearch()
{
    // A search that finds something is handled like a selection in the list.
    if (m_Browser.Search())
        OnPaneSelChange();
}

void CWarenkorbDlgEx::OnPaneOption()
{
    // Reads the option buttons into the browser, whose options are the shared
    // MatBasketSearchOptions.
    m_Browser.ReadOptions();
}

void CWarenkorbDlgEx::OnAdd()
{
    // Takes the pane's selected article instead of opening the search; a zero handle is ignored by
    // AddArticle.
    AddArticle(m_Browser.GetSelectedArticle());
}

int MmdEditBasket(CArtikelSetList* list, LPCTSTR title)
{
    CWarenkorbDlg dlg;
    dlg.m_pList = list;
    // A null title becomes empty, which keeps the template's own title.
    dlg.m_strTitle = title ? title : u"";
    return static_cast<int>(dlg.DoModal());
}

int MmdEditBasketEx(CArtikelSetList* list, LPCTSTR title)
{
    CWarenkorbDlgEx dlg;
    dlg.m_pList = list;
    dlg.m_strTitle = title ? title : u"";
    return static_cast<int>(dlg.DoModal());
}

// Registers the two dialogs under ordinals 114 and 214.
MMD_REGISTER_ORDINAL(114, MmdEditBasket);
MMD_REGISTER_ORDINAL(214, MmdEditBasketEx);
