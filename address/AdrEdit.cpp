// CAdrEdit: the address editor with its employee grid.
#include "address/AdrEdit.h"

#include "comm/Utils/ValueUtils.h"

#include "afxui/AfxWin.h"
#include "afxui/DialogTemplate.h"
#include "dao/CDaoRecordset.h"
#include "framework/GpGuiObject.h"
#include "framework/GuiManager.h"
#include "hollix/ui/DialogExt.h"

#include "address/AdrAfx.h"
#include "address/AdrDoc.h"
#include "address/AdrPM.h"

IMPLEMENT_DYNCREATE(CAdrEdit, CAdrFormView)

BEGIN_MESSAGE_MAP(CAdrEdit, CAdrFormView)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_NOTIFY(GN_GETCELL, IDC_ADR_EMPLOYEE_GRID, &CAdrEdit::OnGridGetCell)
ON_NOTIFY(GN_SETCELL, IDC_ADR_EMPLOYEE_GRID, &CAdrEdit::OnGridSetCell)
ON_NOTIFY(GN_NEWROW, IDC_ADR_EMPLOYEE_GRID, &CAdrEdit::OnGridNewRow)
ON_NOTIFY(GN_DELETEROW, IDC_ADR_EMPLOYEE_GRID, &CAdrEdit::OnGridDeleteRow)
END_MESSAGE_MAP()

namespace {

const char16_t* const kSource = u"AdrEdit";

// Binds an Address column to the id of the control that shows it in the template made below.
struct BoundField
{
    const char16_t* field;
    UINT id;
};
// In the order the GUI objects are made.
const BoundField kFields[] = {
    {u"ADR_CustNo", 10201},     {u"ADR_SearchTerm", 10202}, {u"ADR_Name", 10204},   {u"ADR_Name2", 10213},
    {u"ADR_Salutation", 10203}, {u"ADR_Address", 10214},    {u"ADR_Street", 10205}, {u"ADR_POB", 10110},
    {u"ADR_State", 10206},      {u"ADR_ZIP", 10207},        {u"ADR_City", 10208},   {u"ADR_Phone", 10209},
    {u"ADR_Fax", 10210},        {u"ADR_Mail", 10211},       {u"ADR_Http", 10212},   {u"ADR_BR_ID", 10215},
    {u"ADR_Category", 10216},   {u"ADR_Addition", 10217},   {u"ADR_Remark", 10218},
};

// In the order of the grid's five columns, so a cell's column index picks its field: column 0 is
// EE_Name, column 4 EE_Mail.
const char16_t* const kEmployeeFields[] = {u"EE_Name", u"EE_Function", u"EE_Phone", u"EE_Mobile", u"EE_Mail"};

void RegisterTemplate()
{
    // The template is built and registered once per process, by the first editor constructed; the
    // labels are translated at that moment.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto T = [](const char16_t* s) { return DovrakTranslate(s); };
    CDialogTemplate tpl(u"", 410, 250);
    // The left labels' column is as wide as its longest word, "Land/PLZ/Ort", which cannot wrap; the fields
    // beside it end where they always did, before the right column.
    const int lx = 5, lw = 64, ex = lx + lw + 1, fw = 208 - ex, rx = 215, rex = 262;
    // Worked out: ex = 5 + 64 + 1 = 70 and fw = 208 - 70 = 138, so the left fields end at 208; the
    // country, postal code and city fields start at 70, 93 and 131, the city 77 wide and ending at
    // 208.
    tpl.Static(T(u"Kunden Nr."), IDC_STATIC, lx, 7, lw, 9)
        .Edit(10201, ex, 5, 60, 12, ES_AUTOHSCROLL | ES_NUMBER | ES_READONLY | WS_TABSTOP)
        .Static(T(u"Suchbegriff"), IDC_STATIC, lx, 22, lw, 9)
        .Edit(10202, ex, 20, fw, 12)
        .Static(T(u"Name 1"), IDC_STATIC, lx, 37, lw, 9)
        .Edit(10204, ex, 35, fw, 12)
        .Static(T(u"Name 2"), IDC_STATIC, lx, 52, lw, 9)
        .Edit(10213, ex, 50, fw, 12)
        .Static(T(u"Briefanrede"), IDC_STATIC, lx, 67, lw, 9)
        .Edit(10203, ex, 65, fw, 12)
        .Static(T(u"Anrede"), IDC_STATIC, lx, 82, lw, 9)
        .Edit(10214, ex, 80, fw, 12)
        .Static(T(u"Straße"), IDC_STATIC, lx, 97, lw, 9)
        .Edit(10205, ex, 95, fw, 12)
        .Static(T(u"Postfach"), IDC_STATIC, lx, 112, lw, 9)
        .Edit(10110, ex, 110, fw, 12)
        .Static(T(u"Land/PLZ/Ort"), IDC_STATIC, lx, 127, lw, 9)
        .Edit(10206, ex, 125, 20, 12)
        .Edit(10207, ex + 23, 125, 35, 12)
        .Edit(10208, ex + 61, 125, fw - 61, 12)
        .Static(T(u"Branche"), IDC_STATIC, rx, 7, 45, 9)
        .Combo(10215, rex, 5, 140, 13, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP)
        .Static(T(u"Kategorie"), IDC_STATIC, rx, 22, 45, 9)
        .Edit(10216, rex, 20, 140, 12)
        .Static(T(u"Zusatz"), IDC_STATIC, rx, 37, 45, 9)
        .Edit(10217, rex, 35, 140, 12)
        .Static(T(u"Telefon"), IDC_STATIC, rx, 52, 45, 9)
        .Edit(10209, rex, 50, 140, 12)
        .Static(T(u"Telefax"), IDC_STATIC, rx, 67, 45, 9)
        .Edit(10210, rex, 65, 140, 12)
        .Static(T(u"E-Mail"), IDC_STATIC, rx, 82, 45, 9)
        .Edit(10211, rex, 80, 140, 12)
        .Static(T(u"http"), IDC_STATIC, rx, 97, 45, 9)
        .Edit(10212, rex, 95, 140, 12)
        .Static(T(u"Notiz"), IDC_STATIC, rx, 112, 45, 9)
        .Edit(10218, rex, 110, 140, 27, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP);
    AfxRegisterDialogTemplate(IDD_ADR_EDIT, tpl);
}

} // namespace

CAdrEdit::CAdrEdit() : CAdrFormView(IDD_ADR_EDIT)
{
    RegisterTemplate();
}

CAdrEdit::~CAdrEdit() = default;

CAdrPM* CAdrEdit::PM()
{
    auto* doc = dynamic_cast<CAdrDoc*>(GetDocument());
    return doc ? doc->GetAdrPM() : nullptr;
}

int CAdrEdit::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CAdrFormView::OnCreate(lpcs) == -1)
        return -1;
    // Dialog units below the note field, which ends at 110 + 27 = 137, across nearly the full
    // 410-unit template width; they are mapped to pixels before the grid is created.
    CRect rc(5, 142, 405, 245);
    AfxMapDialogRect(this, &rc);
    if (!m_Grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, rc, this, IDC_ADR_EMPLOYEE_GRID))
        return -1;
    return 0;
}

void CAdrEdit::CreateGuiObjects()
{
    for (const BoundField& f : kFields) {
        // Only ADR_BR_ID, control 10215, is the branch combo of the template; every other column
        // gets an edit object.
        CGpEdit* gui = f.id == 10215 ? new CGpCombo(f.field, f.id, -1) : new CGpEdit(f.field, f.id, -1);
        m_Target.AddGuiObject(gui);
    }
    CStringArray names;
    names.Add(u"A");
    m_Target.SetContextNames(names, 1);
}

void CAdrEdit::OnInitialUpdate()
{
    // Only the first initial update of a view proceeds; the columns are rebuilt from empty so they
    // are not added twice.
    if (m_Target.IsPrepared())
        return;
    m_Grid.RemoveAllColumns();
    const char16_t* headers[] = {u"Mitarbeiter", u"Funktion", u"Telefon", u"Handy", u"Mail"};
    const int widths[] = {10, 8, 8, 8, 8};
    for (int i = 0; i < 5; ++i)
        m_Grid.AddColumn(GCK_TEXT, DovrakTranslate(headers[i]), widths[i], GCO_EDITABLE);
    m_Grid.FinishColumns();
    // The columns exist before the saved layout is loaded, and the base update, which loads the
    // current context, runs after them.
    m_Grid.LoadLayout(u"\\Employee");
    CAdrFormView::OnInitialUpdate();
    DialogEx::SetChildsHelpIDs(this, ADR_HELP_EDIT);
    ResetGridRows();
    CGuiManager* gui = CGuiManager::GetInstance();
    // Locked when there is no GUI manager, the level-1 context is not "R", or its id is "-1", the
    // value this code treats as no address.
    LockWithoutAddress(gui == nullptr || gui->GetCtx().GetTopCtxName(1) != u"R" ||
                       gui->GetCtx().GetTopCtxID(1) == u"-1");
}

void CAdrEdit::LockWithoutAddress(BOOL bNoAddress)
{
    // Without an address there is nothing to write to: the fields take no input until one is current.
    CAdrPM* pm = PM();
    // SetReadOnly runs first and the customer number control is set read-only after it, so that
    // control ends read-only even when the form is unlocked.
    SetReadOnly(bNoAddress || (pm != nullptr && pm->IsReadOnly()) ? 1 : 0);
    // The customer number changes only through inserts.
    GetDlgItem(10201)->SendMessage(EM_SETREADONLY, TRUE);
}

void CAdrEdit::OnShowWindow(BOOL bShow, UINT nStatus)
{
    // The column layout is stored under the same key it is loaded from, each time the form is
    // hidden.
    if (!bShow)
        m_Grid.StoreLayout(u"\\Employee");
    CAdrFormView::OnShowWindow(bShow, nStatus);
}

void CAdrEdit::ResetGridRows()
{
    m_Grid.ClearSelection();
    CAdrPM* pm = PM();
    // The selection is cleared before the count changes; without a manager the grid shows no rows.
    m_Grid.SetRowCount(pm ? pm->GetEmployeeCount() : 0);
}

void CAdrEdit::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    if (pHint == nullptr || !pHint->IsKindOf(RUNTIME_CLASS(CGpContext)))
        return;
    auto* ctx = static_cast<CGpContext*>(pHint);
    // Contexts other than an address context reach only the branch rename below; the base update
    // does not run for them.
    if (ctx->GetTopCtxName(1) != u"R") {
        // A branch given a new name in the navigator: the combo shows it at once.
        if (ctx->m_nChangeType == CGpContext::ctValue && ctx->m_strFieldName == u"br") {
            CWnd* combo = GetDlgItem(10215);
            // strtol yields 0 for an id that is not a number, which matches no item unless an
            // item's data is 0.
            const long branch =
                static_cast<long>(std::strtol(ctx->GetIDFromCtx(u"B", 1).ToUtf8().c_str(), nullptr, 10));
            const int n = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
            for (int i = 0; i < n; ++i) {
                if (static_cast<long>(combo->SendMessage(CB_GETITEMDATA, i)) != branch)
                    continue;
                const int sel = static_cast<int>(combo->SendMessage(CB_GETCURSEL));
                // CB_INSERTSTRING does not sort, even with CBS_SORT, so the renamed item stays at
                // index i; its data and, if it was the selected one, the selection are set again.
                combo->SendMessage(CB_DELETESTRING, i);
                CString text = VariantToString(ctx->m_varValue);
                const int at = static_cast<int>(
                    combo->SendMessage(CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(text.GetString())));
                combo->SendMessage(CB_SETITEMDATA, at, branch);
                if (sel == i)
                    combo->SendMessage(CB_SETCURSEL, at);
                break;
            }
        }
        return;
    }
    CAdrFormView::OnUpdate(pSender, lHint, pHint);
    const int kind = ctx->m_nChangeType;
    // A new root, a level change or a refresh decides the lock afresh from whether an address is
    // current.
    if (kind == CGpContext::ctRoot || kind == CGpContext::ctLevels || kind == CGpContext::ctRefresh)
        LockWithoutAddress(ctx->GetTopCtxID(1) == u"-1");
    if (kind < 0 || !(kind == CGpContext::ctRoot || kind == CGpContext::ctLevels || kind == CGpContext::ctRefresh))
        return;
    // Rows are recounted only when an address is current; with id "-1" the grid keeps its row
    // count.
    if (ctx->GetTopCtxID(1) != u"-1")
        ResetGridRows();
}

BOOL CAdrEdit::MoveEmployee(long row)
{
    CAdrPM* pm = PM();
    if (pm == nullptr || row < 0 || row >= pm->GetEmployeeCount())
        return FALSE;
    CDaoRecordset* set = pm->GetEmployeeSet();
    // The position is set only when it differs, so reading the five cells of one row moves the
    // recordset once.
    if (set->GetAbsolutePosition() != row)
        set->SetAbsolutePosition(row);
    return TRUE;
}

void CAdrEdit::OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // Marked handled before any check, so an out-of-range column or a failed read still reports
    // the cell as done, with its value left untouched.
    nm->bDone = TRUE;
    *pResult = 1;
    if (nm->nCol < 0 || nm->nCol >= 5)
        return;
    try {
        if (MoveEmployee(nm->nRow))
            *nm->pValue = PM()->GetEmployeeSet()->GetFieldValue(kEmployeeFields[nm->nCol]);
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
}

void CAdrEdit::OnGridSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    if (nm->nCol < 0 || nm->nCol >= 5)
        return;
    CDaoRecordset* set = nullptr;
    try {
        if (!MoveEmployee(nm->nRow))
            return;
        set = PM()->GetEmployeeSet();
        set->Edit();
        // The value is stored as text whatever its variant type; Edit and Update bracket the
        // change of this one field.
        set->SetFieldValue(kEmployeeFields[nm->nCol], COleVariant(AfxVariantToText(*nm->pValue)));
        set->Update();
    } catch (CException* e) {
        // A failed Update leaves the recordset editing; cancelling it lets the next cell start a
        // fresh Edit.
        if (set != nullptr && set->GetEditMode() != dbEditNone)
            set->CancelUpdate();
        AdrReportException(kSource, __LINE__, e);
    }
}

void CAdrEdit::OnGridNewRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    CAdrPM* pm = PM();
    if (pm == nullptr || pm->GetEmployeeSet() == nullptr || !pm->GetEmployeeSet()->IsOpen())
        return;
    const long count = pm->GetEmployeeCount();
    // Only a row at or past the end adds a record; a new-row notice for an existing row does
    // nothing.
    if (nm->nRow < count)
        return;
    CGuiManager* gui = CGuiManager::GetInstance();
    const CString address = gui ? gui->GetCtx().GetTopCtxID(1) : CString(u"-1");
    // A new employee needs a current address: its EE_ADR_ID is that address's id, parsed from the
    // context.
    if (gui == nullptr || gui->GetCtx().GetTopCtxName(1) != u"R" || address == u"-1")
        return;
    CDaoRecordset* set = pm->GetEmployeeSet();
    try {
        long order = 1;
        if (count > 0) {
            set->MoveLast();
            // At most one empty employee at the end.
            if (VariantIsEmpty(set->GetFieldValue(u"EE_Name")))
                return;
            COleVariant last = set->GetFieldValue(u"EE_Order");
            double d = 0;
            // Example: a last EE_Order of 7 gives 8; if it cannot be read as a number, 3 rows give
            // 4; with no rows the order is 1.
            order = AfxVariantToDouble(last, d) ? static_cast<long>(d) + 1 : count + 1;
        }
        set->AddNew();
        set->SetFieldValue(u"EE_Order", COleVariant(order));
        set->SetFieldValue(u"EE_ADR_ID",
                           COleVariant(static_cast<long>(std::strtol(address.ToUtf8().c_str(), nullptr, 10))));
        set->Update();
    } catch (CException* e) {
        // AddNew or a failed Update leaves an edit pending; it is cancelled before the report.
        if (set->GetEditMode() != dbEditNone)
            set->CancelUpdate();
        AdrReportException(kSource, __LINE__, e);
        return;
    }
    m_Grid.SetRowCount(pm->GetEmployeeCount());
}

void CAdrEdit::OnGridDeleteRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    CAdrPM* pm = PM();
    if (pm == nullptr)
        return;
    try {
        if (!MoveEmployee(nm->nRow))
            return;
        CDaoRecordset* set = pm->GetEmployeeSet();
        CString text;
        text.Format(DovrakTranslate(u"Wollen Sie den Mitarbeiter \n'%s'\n endgültig löschen?"),
                    AfxVariantToText(set->GetFieldValue(u"EE_Name")));
        // Only Yes deletes; No, Cancel and closing the box all keep the employee, and No is the
        // default button.
        if (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        set->Delete();
        set->Requery();
        if (!set->IsEOF()) {
            // Moving to the last row and back to the first makes DAO count every row of the
            // requeried set, then leaves the set on the first row.
            set->MoveLast();
            set->MoveFirst();
        }
    } catch (CException* e) {
        AdrReportException(kSource, __LINE__, e);
    }
    // Runs also after a refusal or an error, so the grid's row count follows the recordset.
    ResetGridRows();
}
