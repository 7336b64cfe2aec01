// The bidder list dialog.
#include "lv/app/PSBieterDlg.h"

#include "afxui/AfxWin.h"
#include "afxui/CDataExchange.h"
#include "afxui/CWaitCursor.h"
#include "afxui/DialogTemplate.h"
#include "exchange/model/AdressExchange.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "win32/PromptService.h"

IMPLEMENT_DYNAMIC(CPSBieterDlg, CDialogExt)

namespace {

// These ids serve both the template built below and the message map.
constexpr UINT IDD_PS_BIETER = 2001;
constexpr UINT IDC_BD_LIST = 1042;
constexpr UINT IDC_BD_IMPORT = 1158;
constexpr UINT IDC_BD_NEW = 1208;
constexpr UINT IDC_BD_DELETE = 1192;
constexpr UINT IDC_BD_EXPAND = 1137;
constexpr UINT IDC_BD_TO_LV = 1288;
constexpr UINT IDC_BD_TO_THB = 1289;
constexpr UINT IDC_BD_MIDDLE_TO_THB = 1200;
constexpr UINT IDC_BD_FACTOR = 1286;
constexpr UINT IDC_BD_COLLAPSED = 1148;
constexpr UINT IDC_BD_EXPANDED = 1149;
constexpr UINT IDC_BD_CUSTNO = 1126;
constexpr UINT IDC_BD_SEARCH = 1134;
constexpr UINT IDC_BD_SALUTATION = 1125;
constexpr UINT IDC_BD_NAME = 1129;
constexpr UINT IDC_BD_STREET = 1133;
constexpr UINT IDC_BD_POB = 1132;
constexpr UINT IDC_BD_COUNTRY = 1127;
constexpr UINT IDC_BD_ZIP = 1131;
constexpr UINT IDC_BD_CITY = 1130;
constexpr UINT IDC_BD_PHONE = 1136;
constexpr UINT IDC_BD_FAX = 1135;
constexpr UINT IDC_BD_MAIL = 1128;

// The project flag that locks the LV against changes of its structure.
constexpr long kLvLocked = 0x20000;

// Dialog units. The list is wide enough for a bidder's name beside its three switches ("Reinigung Nord …" and
// "Müller Hauste…" stood cut in a narrower one).
constexpr int kListWidth = 227;
// Worked through: the list ends at 227, the button column starts at 240, the collapsed width is
// 302 and the expanded width is 510 dialog units.
constexpr int kButtons = kListWidth + 13;     // the buttons' column right of the list
constexpr int kCollapsed = kButtons + 62;     // the list and its buttons
constexpr int kExpanded = kCollapsed + 208;   // with the address panel

// Builds the dialog template in code and registers it under IDD_PS_BIETER once per process; the
// static flag keeps later constructions from building it again. The template is laid out at the
// expanded width of 510 units, and OnInitDialog narrows the window.
void RegisterTemplate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(AppText(u"LV - Bieter"), kExpanded, 232);
    const DWORD ro = ES_READONLY | ES_AUTOHSCROLL;
    // The buttons stand in the column right of the list, 18 units apart, and OK sits 60 units left
    // of Cancel. Two empty 1-by-1 statics sit at the right edge of the collapsed width and of the
    // expanded width.
    tpl.Button(AppText(u"&Import..."), IDC_BD_IMPORT, kButtons, 7, 56, 14)
        .Button(AppText(u"&Neu"), IDC_BD_NEW, kButtons, 25, 56, 14)
        .Button(AppText(u"&Löschen"), IDC_BD_DELETE, kButtons, 43, 56, 14)
        .Button(AppText(u"Er&weitern >>"), IDC_BD_EXPAND, kButtons, 61, 56, 14)
        .Button(AppText(u"Preise -> LV"), IDC_BD_TO_LV, kButtons, 89, 56, 14)
        .Button(AppText(u"Preise -> THB"), IDC_BD_TO_THB, kButtons, 107, 56, 14)
        .Button(AppText(u"Mittelbieter-Preise ->THB"), IDC_BD_MIDDLE_TO_THB, 7, 186, 110, 14)
        // Across the whole collapsed dialog, with room for a second line where a larger font needs one.
        .Static(AppText(u"Mit welchem Faktor sollen die Preise im THB berücksichtigt werden ?"), IDC_STATIC, 7, 150,
                kCollapsed - 14, 18)
        .Edit(IDC_BD_FACTOR, 7, 170, 30, 12)
        .Static(u"[ 0 - 1 ]", IDC_STATIC, 40, 172, 40, 9)
        .Button(AppText(u"OK"), IDOK, kButtons - 60, 211, 56, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(AppText(u"A&bbrechen"), IDCANCEL, kButtons, 211, 56, 14)
        .Static(CString(), IDC_BD_COLLAPSED, kCollapsed - 1, 0, 1, 1)
        .Static(CString(), IDC_BD_EXPANDED, kExpanded - 1, 0, 1, 1);
    struct Field
    {
        const char16_t* label;
        UINT id;
        int height;
    };
    const Field fields[] = {{u"Kunden Nr.", IDC_BD_CUSTNO, 12},  {u"Suchbegriff", IDC_BD_SEARCH, 12},
                            {u"Anrede", IDC_BD_SALUTATION, 12}, {u"Name", IDC_BD_NAME, 26},
                            {u"Straße", IDC_BD_STREET, 12},     {u"Postfach", IDC_BD_POB, 12}};
    // The address fields are stacked from y 7, each one its height plus 4 below the last: 7, 23,
    // 39, 55, then 85 after the two-line name, 101, and the country row at 117.
    int y = 7;
    for (const Field& f : fields) {
        tpl.Static(AppText(f.label), IDC_STATIC, kCollapsed + 2, y + 2, 66, 9);
        // Only the field taller than one line, the name, is multi-line, so ShowCurrentAddress can
        // put a second name line under the first. Every field is read-only.
        tpl.Edit(f.id, kCollapsed + 70, y, 134, f.height,
                 f.height > 12 ? (ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL) : ro);
        y += f.height + 4;
    }
    // The labels' column is as wide as the longest of them, "Land / PLZ / Ort", on one line.
    tpl.Static(AppText(u"Land / PLZ / Ort"), IDC_STATIC, kCollapsed + 2, y + 2, 66, 9)
        .Edit(IDC_BD_COUNTRY, kCollapsed + 70, y, 18, 12, ro)
        .Edit(IDC_BD_ZIP, kCollapsed + 90, y, 32, 12, ro)
        .Edit(IDC_BD_CITY, kCollapsed + 124, y, 80, 12, ro);
    // Phone, fax and mail follow at 133, 149 and 165, and the panel ends at 181.
    y += 16;
    const Field contact[] = {{u"Telefon", IDC_BD_PHONE, 12}, {u"Telefax", IDC_BD_FAX, 12}, {u"E-Mail", IDC_BD_MAIL, 12}};
    for (const Field& f : contact) {
        tpl.Static(AppText(f.label), IDC_STATIC, kCollapsed + 2, y + 2, 66, 9);
        tpl.Edit(f.id, kCollapsed + 70, y, 134, f.height, ro);
        y += 16;
    }
    AfxRegisterDialogTemplate(IDD_PS_BIETER, tpl);
}

} // namespace

BEGIN_MESSAGE_MAP(CPSBieterDlg, CDialogExt)
ON_BN_CLICKED(IDC_BD_IMPORT, &CPSBieterDlg::OnImport)
ON_BN_CLICKED(IDC_BD_NEW, &CPSBieterDlg::OnNew)
ON_BN_CLICKED(IDC_BD_DELETE, &CPSBieterDlg::OnDelete)
ON_BN_CLICKED(IDC_BD_EXPAND, &CPSBieterDlg::OnExpand)
ON_BN_CLICKED(IDC_BD_TO_LV, &CPSBieterDlg::OnPricesToLV)
ON_BN_CLICKED(IDC_BD_TO_THB, &CPSBieterDlg::OnPricesToTextBook)
ON_BN_CLICKED(IDC_BD_MIDDLE_TO_THB, &CPSBieterDlg::OnMiddlePricesToTextBook)
ON_NOTIFY(GN_GETCELL, IDC_BD_LIST, &CPSBieterDlg::OnGridGetCell)
ON_NOTIFY(GN_SETCELL, IDC_BD_LIST, &CPSBieterDlg::OnGridSetCell)
ON_NOTIFY(GN_ROWCHANGED, IDC_BD_LIST, &CPSBieterDlg::OnGridRowChanged)
ON_NOTIFY(GN_CLICK, IDC_BD_LIST, &CPSBieterDlg::OnGridClick)
END_MESSAGE_MAP()

CPSBieterDlg::CPSBieterDlg(CLVPersistanceManager* pm, CWnd* parent) : CDialogExt(IDD_PS_BIETER, parent), m_pm(pm)
{
    // The template is registered here, before DoModal needs it under its id.
    RegisterTemplate();
}

// The rollback runs only while the transaction that OnInitDialog began is still open. OnOK and
// OnCancel clear the flag before they end the transaction themselves.
CPSBieterDlg::~CPSBieterDlg()
{
    // A dialog that goes without OK or Cancel leaves nothing behind either.
    if (m_bInTransaction && m_pm != nullptr)
        m_pm->RollbackTrans();
}

void CPSBieterDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogExt::DoDataExchange(pDX);
    // The factor must lie between 0 and 1. A value outside that range fails the exchange, so
    // UpdateData(TRUE) returns FALSE and the price writes do not run.
    DDX_Text(pDX, IDC_BD_FACTOR, m_dFactor);
    if (pDX->m_bSaveAndValidate && (m_dFactor < 0.0 || m_dFactor > 1.0)) {
        AfxMessageBox(AppText(u"Bitte geben Sie eine Zahl zwischen 0 und 1 ein."), MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

BOOL CPSBieterDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The list rectangle is given in dialog units and mapped to pixels, like the two widths below,
    // so it scales with the dialog's font.
    CRect rc(7, 7, 7 + kListWidth, 146);
    AfxMapDialogRect(this, &rc);
    m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, rc, this, IDC_BD_LIST);
    // The name is typed in the list (a new bidder's first of all).
    m_grid.AddColumn(GCK_TEXT, AppText(u"Name"), 24, GCO_EDITABLE | GCO_ELIDE);
    m_grid.AddColumn(GCK_CHECK, AppText(u"aktiv"), 5, GCO_EDITABLE);
    m_grid.AddColumn(GCK_CHECK, AppText(u"drucken"), 6, GCO_EDITABLE);
    m_grid.AddColumn(GCK_CHECK, AppText(u"aktuell"), 5, GCO_EDITABLE);
    m_grid.FinishColumns();
    m_grid.FitColumnsByNarrowing(0, 10);

    CRect collapsed(0, 0, kCollapsed, 1);
    CRect expanded(0, 0, kExpanded, 1);
    AfxMapDialogRect(this, &collapsed);
    AfxMapDialogRect(this, &expanded);
    m_nCollapsedWidth = collapsed.Width();
    m_nExpandedWidth = expanded.Width();
    // The dialog opens collapsed; the template's expanded width is only the size it is laid out
    // at.
    SetExpanded(FALSE);
    CenterWindow();

    // The starting bidder and the modified state are taken before the transaction begins. OnOK
    // uses the starting bidder to see whether the current bidder changed, and OnCancel restores
    // the modified state.
    if (m_pm != nullptr) {
        m_lStartTenderer = m_pm->GetCurrentTendererID();
        m_bWasModified = m_pm->IsModified();
        m_bChanged = FALSE;
        FillList();
        ShowCurrentAddress();
        m_pm->BeginTrans();
        m_bInTransaction = TRUE;
    }
    return TRUE;
}

// The window keeps its place and height; only its width changes. The frame is the window width
// minus the client width, and it is added to the stored client width. Example: a 500 px client
// inside a 516 px window, expanded to 850 px, gives a window 866 px wide.
void CPSBieterDlg::SetExpanded(BOOL expanded)
{
    m_bExpanded = expanded;
    CRect wr;
    GetWindowRect(&wr);
    CRect cr;
    GetClientRect(&cr);
    const int frame = wr.Width() - cr.Width();
    MoveWindow(wr.left, wr.top, (expanded ? m_nExpandedWidth : m_nCollapsedWidth) + frame, wr.Height());
    SetDlgItemText(IDC_BD_EXPAND, expanded ? AppText(u"< Verkleinern") : AppText(u"Erweitern >"));
}

void CPSBieterDlg::OnExpand()
{
    SetExpanded(!m_bExpanded);
}

// Returns the grid's current row, or -1 when that row lies outside the bidder list, for example
// row 3 of a list of 3.
long CPSBieterDlg::SelectedRow() const
{
    const long row = const_cast<CGridCtrl&>(m_grid).GetCurrentRow();
    return row >= 0 && row < m_tenderers.GetSize() ? row : -1;
}

// Reloads the bidders from the persistence manager and keeps the selection as near as possible by
// clamping the old row into the new list. Example: row 2 is selected and the list shrinks to 2
// rows, so row 1 is selected. With no row selected, the first row is taken.
void CPSBieterDlg::FillList()
{
    long selected = SelectedRow();
    // The keyboard stays on the box it set (Space on "aktiv", then Tab on to the next).
    const int column = m_grid.GetCurrentColumn();
    m_tenderers.RemoveAll();
    if (m_pm != nullptr)
        m_pm->CalcIdealTenderer(m_tenderers, 0, 1, 0, 1, 0, 0);
    m_grid.SetRowCount(static_cast<long>(m_tenderers.GetSize()));
    if (m_tenderers.GetSize() > 0) {
        if (selected < 0)
            selected = 0;
        if (selected >= m_tenderers.GetSize())
            selected = static_cast<long>(m_tenderers.GetSize()) - 1;
        // With no current column, the name column is taken.
        m_grid.SetCurrentCell(selected, column < 0 ? ColName : column);
    }
    m_grid.Redraw();
    EnableButtons();
}

// Every action button and the factor field need a bidder. With no bidder they are disabled, and an
// expanded dialog is collapsed.
void CPSBieterDlg::EnableButtons()
{
    const BOOL any = m_tenderers.GetSize() > 0;
    for (UINT id : {IDC_BD_EXPAND, IDC_BD_TO_LV, IDC_BD_TO_THB, IDC_BD_MIDDLE_TO_THB, IDC_BD_DELETE, IDC_BD_FACTOR})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->EnableWindow(any);
    if (!any && m_bExpanded)
        SetExpanded(FALSE);
}

// Shows the persistence manager's current bidder, not the grid's selected row. When no listed
// bidder has that id, every field is emptied, and a second name line goes under the first in the
// multi-line name field.
void CPSBieterDlg::ShowCurrentAddress()
{
    CAdressExchange address;
    const long current = m_pm != nullptr ? m_pm->GetCurrentTendererID() : -1;
    for (INT_PTR i = 0; i < m_tenderers.GetSize(); ++i)
        if (m_tenderers[i].Id == current)
            address = m_tenderers[i].Address;
    CString name = address.Name;
    if (!address.Name2.IsEmpty())
        name += u"\r\n" + address.Name2;
    const std::pair<UINT, CString> fields[] = {
        {IDC_BD_CUSTNO, address.CustNo}, {IDC_BD_SEARCH, address.SearchTerm}, {IDC_BD_SALUTATION, address.Salutation},
        {IDC_BD_NAME, name},             {IDC_BD_STREET, address.Street},     {IDC_BD_POB, address.Pob},
        {IDC_BD_COUNTRY, address.State}, {IDC_BD_ZIP, address.Zip},           {IDC_BD_CITY, address.City},
        {IDC_BD_PHONE, address.Phone},   {IDC_BD_FAX, address.Fax},           {IDC_BD_MAIL, address.Mail}};
    for (const auto& [id, text] : fields)
        SetDlgItemText(static_cast<int>(id), text);
}

void CPSBieterDlg::OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // The cell is marked done in every case. A row outside the list, or no value to fill, leaves
    // the cell unset.
    nm->bDone = TRUE;
    *pResult = 1;
    if (nm->nRow < 0 || nm->nRow >= m_tenderers.GetSize() || nm->pValue == nullptr)
        return;
    const CPsTenderer& t = m_tenderers[nm->nRow];
    switch (nm->nCol) {
    case ColName:
        *nm->pValue = COleVariant(t.Name);
        break;
    // The check boxes get VARIANT_BOOL values: -1 for true and 0 for false.
    case ColActive:
        *nm->pValue = COleVariant(static_cast<short>(t.InCircle ? -1 : 0), VT_BOOL);
        break;
    case ColPrint:
        *nm->pValue = COleVariant(static_cast<short>(t.Print ? -1 : 0), VT_BOOL);
        break;
    case ColCurrent:
        *nm->pValue = COleVariant(static_cast<short>(t.Current ? -1 : 0), VT_BOOL);
        break;
    default:
        break;
    }
}

void CPSBieterDlg::OnGridSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    // A value that is not a string becomes empty text, which RenameRow refuses, so the edit is not
    // accepted.
    if (nm->nCol == ColName) {
        nm->bAccepted = RenameRow(nm->nRow, nm->pValue != nullptr && nm->pValue->vt == VT_BSTR
                                                ? CString(nm->pValue->bstrVal)
                                                : CString());
        return;
    }
    // A box is set to what the grid gives (its click or Space), never switched: the grid's commit of a cell whose
    // value did not change would switch the flag off.
    double on = 0;
    // A value that is not VT_BOOL, or that does not convert, is refused and no flag changes.
    if (nm->pValue == nullptr || nm->pValue->vt != VT_BOOL || !AfxVariantToDouble(*nm->pValue, on)) {
        nm->bAccepted = FALSE;
        return;
    }
    SetFlag(nm->nRow, nm->nCol, on != 0);
}

// The typed name is trimmed first. An empty name or the same name returns FALSE without touching
// the store. After a rename, the list is reloaded and the row is found again by its id rather than
// by its old index.
BOOL CPSBieterDlg::RenameRow(long row, const CString& name)
{
    if (m_pm == nullptr || row < 0 || row >= m_tenderers.GetSize())
        return FALSE;
    const long id = m_tenderers[row].Id;
    CString wanted = name;
    wanted.Trim();
    if (wanted.IsEmpty() || wanted == m_tenderers[row].Name)
        return FALSE;
    if (!m_pm->RenameTenderer(id, wanted))
        return FALSE;
    m_bChanged = TRUE;
    FillList();
    SelectTenderer(id);
    ShowCurrentAddress();
    return TRUE;
}

// When no row has the id, the selection stays where it was.
void CPSBieterDlg::SelectTenderer(long id)
{
    for (INT_PTR i = 0; i < m_tenderers.GetSize(); ++i)
        if (m_tenderers[i].Id == id)
            m_grid.SetCurrentCell(static_cast<long>(i), ColName);
}

void CPSBieterDlg::TypeNameOf(long id)
{
    // The keyboard goes to the new bidder's name in the list, its editor open on the name: what the user types
    // now names him (it went to the button, whose letter made one more bidder per "n").
    SelectTenderer(id);
    m_grid.SetFocus();
    m_grid.EditCurrentCell();
}

// Row changes are only acknowledged; the address panel follows the current bidder, not the
// selected row.
void CPSBieterDlg::OnGridRowChanged(NMHDR*, LRESULT* pResult)
{
    *pResult = 1;
}

void CPSBieterDlg::OnGridClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    // A click on a name makes that bidder current, as one on its "aktuell" box does (the boxes answer through
    // their edit).
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    if (nm->nCol == ColName)
        ClickCell(nm->nRow, ColName);
}

// Name and aktuell make the row's bidder current, while aktiv and drucken are toggled from the
// flag the list holds.
void CPSBieterDlg::ClickCell(long row, int col)
{
    if (m_pm == nullptr || row < 0 || row >= m_tenderers.GetSize())
        return;
    const CPsTenderer& t = m_tenderers[row];
    switch (col) {
    case ColName:
    case ColCurrent:
        SetFlag(row, ColCurrent, TRUE);
        break;
    case ColActive:
        SetFlag(row, col, !t.InCircle);
        break;
    case ColPrint:
        SetFlag(row, col, !t.Print);
        break;
    default:
        break;
    }
}

// Writes one flag of a row's bidder to the store. Setting aktiv writes TD_InCircle and TD_Print to
// the same value, so an inactive bidder is not printed and a newly active one is. Turning drucken
// on also turns aktiv on. Choosing the current bidder does not set m_bChanged; OnOK compares the
// current bidder with the starting one instead.
void CPSBieterDlg::SetFlag(long row, int col, BOOL on)
{
    if (m_pm == nullptr || row < 0 || row >= m_tenderers.GetSize())
        return;
    const CPsTenderer& t = m_tenderers[row];
    switch (col) {
    case ColCurrent:
        // The current bidder stays current until another one is chosen.
        if (!on || t.Current)
            break;
        m_pm->SetCurrentTenderer(t.Id);
        break;
    case ColActive:
        // Nothing is written when the box already holds the value, but the list is still refilled
        // below.
        if (on == (t.InCircle ? TRUE : FALSE))
            break;
        m_pm->SetTendererField(t.Id, u"TD_InCircle", on ? 1 : 0);
        m_pm->SetTendererField(t.Id, u"TD_Print", on ? 1 : 0);
        m_bChanged = TRUE;
        break;
    case ColPrint:
        if (on == (t.Print ? TRUE : FALSE))
            break;
        m_pm->SetTendererField(t.Id, u"TD_Print", on ? 1 : 0);
        // A bidder that is printed takes part in the comparison.
        if (on && !t.InCircle)
            m_pm->SetTendererField(t.Id, u"TD_InCircle", 1);
        m_bChanged = TRUE;
        break;
    default:
        return;
    }
    // Read again in any case: a box the user set to what it was already shows the stored flag again.
    FillList();
    ShowCurrentAddress();
}

// Returns TRUE without asking only when bidders exist and the project has a current bidder;
// otherwise the user's Yes decides. Both callers check m_pm before calling.
BOOL CPSBieterDlg::AskFirstBidder()
{
    // The first bidder: none in the list (a project may name a current bidder that is no longer there).
    if (m_tenderers.GetSize() > 0 && m_pm->HasCurrentTenderer())
        return TRUE;
    return AfxMessageBox(AppText(u"Nachdem der erste Bieter angelegt ist, darf das\nLeistungsverzeichnis nicht mehr "
                                 u"verändert werden.\n\nSoll jetzt der erste Bieter angelegt, und somit\ndas LV für "
                                 u"Änderungen gesperrt werden?"),
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Adds a bidder with a placeholder name and opens its name cell for typing. An id of 0 or less
// means nothing was added.
void CPSBieterDlg::OnNew()
{
    if (m_pm == nullptr || !AskFirstBidder())
        return;
    const long id = m_pm->AddTenderer(AppText(u"neuer Bieter"));
    if (id <= 0)
        return;
    FillList();
    ShowCurrentAddress();
    m_bChanged = TRUE;
    TypeNameOf(id);
}

// Only the first address the address book returns is used. The lock question comes after the
// search, so cancelling the search never asks it.
void CPSBieterDlg::OnImport()
{
    if (m_pm == nullptr)
        return;
    CArrayEx<CAdressExchange> chosen;
    const LVAddressModule& module = CLVGuiManager::GetAddressModule();
    if (module.Search == nullptr) {
        AfxMessageBox(CLVGuiManager::NotAvailableText(AppText(u"Adressbuch")), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!module.Search(chosen) || chosen.GetSize() == 0)
        return;
    if (!AskFirstBidder())
        return;
    if (m_pm->AddTendererFromAddress(chosen[0]) <= 0)
        return;
    FillList();
    ShowCurrentAddress();
    m_bChanged = TRUE;
}

// Without a valid selection, the bidder in the first row is the one offered for deletion.
void CPSBieterDlg::OnDelete()
{
    if (m_pm == nullptr || m_tenderers.GetSize() == 0)
        return;
    long row = SelectedRow();
    if (row < 0)
        row = 0;
    const CPsTenderer t = m_tenderers[row];
    if (AfxMessageBox(CString::Formatted(AppText(u"Soll der Bieter\n'%s'\nwirklich gelöscht werden?"), t.Name),
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_bChanged = TRUE;
    if (!m_pm->DeleteTenderer(t.Id))
        return;
    FillList();
    ShowCurrentAddress();
}

// Asks first, then writes the current offer back under a wait cursor; the list is not refilled.
void CPSBieterDlg::OnPricesToLV()
{
    if (m_pm == nullptr)
        return;
    if (AfxMessageBox(AppText(u"Möchten Sie den aktuellen Bieter in das LV zurückschreiben?"),
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CWaitCursor wait;
    m_pm->AcceptTendererOffer(-1);
}

void CPSBieterDlg::OnPricesToTextBook()
{
    // The question comes before the factor is checked. An invalid factor shows DoDataExchange's
    // message, and nothing is written.
    if (m_pm == nullptr ||
        AfxMessageBox(AppText(u"Möchten Sie den aktuellen Bieter in das THB zurückschreiben?"),
                      MB_YESNO | MB_ICONQUESTION) != IDYES || !UpdateData(TRUE))
        return;
    CWaitCursor wait;
    m_pm->WriteTendererPricesToCatalogue(m_pm->GetCurrentTendererID(), m_dFactor);
}

void CPSBieterDlg::OnMiddlePricesToTextBook()
{
    if (m_pm == nullptr ||
        AfxMessageBox(AppText(u"Möchten Sie den aktuellen Mittelbieter in das THB zurückschreiben?"),
                      MB_YESNO | MB_ICONQUESTION) != IDYES || !UpdateData(TRUE))
        return;
    CWaitCursor wait;
    // This is the same write as for the current bidder, with -1 in place of a bidder id.
    m_pm->WriteTendererPricesToCatalogue(-1, m_dFactor);
}

// Commits the dialog's work. A current bidder above 0 that differs from the starting one is
// recalculated, and UpdateComparable runs only when bidders or their flags changed.
void CPSBieterDlg::OnOK()
{
    if (m_pm != nullptr && m_bInTransaction) {
        m_bInTransaction = FALSE;
        m_pm->CommitTrans();
        const long current = m_pm->GetCurrentTendererID();
        if (current > 0 && current != m_lStartTenderer)
            m_pm->CalcTenderer(current);
        if (m_bChanged)
            m_pm->UpdateComparable(-1);
    }
    EndDialog(IDOK);
}

// Undoes every change the dialog made inside its transaction.
void CPSBieterDlg::OnCancel()
{
    if (m_pm != nullptr && m_bInTransaction) {
        m_bInTransaction = FALSE;
        m_pm->RollbackTrans();
        // A first bidder added and undone leaves the LV unlocked, in memory as in the file (which the rollback
        // has already restored: nothing is written).
        const long stored = LvVarLong(m_pm->Lookup(u"PRJ_Flags", u"Project", CString()), 0);
        if ((m_pm->GetProjectFlags() & kLvLocked) && !(stored & kLvLocked))
            m_pm->ReadProjectFlags();
        // The modified state goes back to its value when the dialog opened, so a cancelled session
        // leaves the document as modified or unmodified as it was.
        m_pm->SetModified(m_bWasModified);
    }
    EndDialog(IDCANCEL);
}
