// The project forms of the editor pane: head fields, tab pages of project data and addresses, texts, and the
// bidder part's project form with the current bidder's address and rebates.
#include "lv/app/LVProjectView.h"

#include <algorithm>
#include <memory>

#include <QApplication>

#include "afxui/CFrameWnd.h"
#include "afxui/CWaitCursor.h"
#include "afxui/CWinApp.h"
#include "afxui/DialogTemplate.h"
#include "framework/GpContext.h"
#include "framework/GpDocument.h"
#include "framework/GpGuiObject.h"
#include "framework/GuiManager.h"
#include "hollix/ui/RuntimeControls.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/WorkInputFilter.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVKalkZuschlag.h"
#include "lv/editor/LVRtfEdit.h"
#include "lv/sap/LVSapQuery.h"
#include "uiext/zanTabWnd.h"
#include "win32/PromptService.h"

namespace {

// The child id of the tab bar that both project views create in OnCreate.
constexpr UINT IDC_PROJECT_TABS = 1149;

// The eighteen address fields of the address forms, in the order the address book's values are pushed.
struct AddressField
{
    // The control id of the field's edit in the address templates.
    UINT id;
    // The text of the label on the field's row. Null for ZIP and city, which sit on the state's
    // row without a label of their own.
    const char16_t* label;
    // The field name that the project's address pages bind the edit to.
    const char16_t* adr;
    // The field name that the bidder's address page binds the same edit to.
    const char16_t* td;
    // The most characters the edit accepts. Zero leaves the edit's default limit, because
    // LimitText skips limits that are not positive.
    int limit;
};
// The order is load-bearing. ProjectAddressValues returns its values in this order and both
// OnTakeAddress handlers pair value i with entry i. The layout also needs the state's entry (1174)
// before ZIP (1217) and city (1214), because those two are placed on the row above the current y.
const AddressField kAddressFields[] = {
    {1162, u"Kunden Nr.", u"ADR_CustNo", u"TD_CustNo", 0},
    {1260, u"Suchbegriff", u"ADR_SearchTerm", u"TD_SearchTerm", 100},
    {1035, u"Anrede", u"ADR_Address", u"TD_Address", 100},
    {1046, u"Briefanrede", u"ADR_Salutation", u"TD_Salutation", 100},
    {1205, u"Name 1", u"ADR_Name", u"TD_Name", 100},
    {1206, u"Name 2", u"ADR_Name2", u"TD_Name2", 100},
    {1259, u"Straße", u"ADR_Street", u"TD_Street", 100},
    {1218, u"Postfach", u"ADR_POB", u"TD_POB", 100},
    {1174, u"Land/PLZ/Ort", u"ADR_State", u"TD_State", 100},
    {1217, nullptr, u"ADR_ZIP", u"TD_ZIP", 100},
    {1214, nullptr, u"ADR_City", u"TD_City", 100},
    {1266, u"Telefon", u"ADR_Phone", u"TD_Phone", 100},
    {1265, u"Telefax", u"ADR_Fax", u"TD_Fax", 100},
    {1201, u"E-Mail", u"ADR_Mail", u"TD_Mail", 100},
    {1155, u"http", u"ADR_Http", u"TD_Http", 255},
    {1161, u"Kategorie", u"ADR_Category", u"TD_Category", 100},
    {1292, u"Zusatz", u"ADR_Addition", u"TD_Addition", 100},
    {1045, u"Branche", u"ADR_Branche", u"TD_Branche", 100},
};
// Must match the Branche entry of kAddressFields. The bidder's address page disables this edit.
constexpr UINT IDC_ADR_BRANCHE = 1045;

// The project-data counterpart of AddressField, with one field name because only the project's
// data page uses it.
struct DataField
{
    UINT id;
    const char16_t* label;
    const char16_t* field;
    int limit;
};
// As in the address table, ZIP (1225) and city (1224) follow the state (1222) so that they can
// share its row in RegisterTemplate.
const DataField kDataFields[] = {
    {1221, u"Bauvorhaben", u"PRJ_BuildingProject", 255}, {1228, u"Straße", u"PRJ_Street", 100},
    {1226, u"Postfach", u"PRJ_POB", 100},                {1222, u"Land / PLZ / Ort", u"PRJ_State", 100},
    {1225, nullptr, u"PRJ_ZIP", 100},                    {1224, nullptr, u"PRJ_City", 100},
    {1230, u"Telefon", u"PRJ_Phone", 100},               {1229, u"Telefax", u"PRJ_Fax", 100},
    {1223, u"E-Mail", u"PRJ_Mail", 100},                 {1227, u"Sachbearbeiter", u"PRJ_Referee", 128},
};

// The edition key that chooses the head template, the offer or trade fields, and which text panes
// exist.
CString Edition() { return LvShell().GetEdition().VersionKey; }

// Null when the view's document is not a CGpDocument or its PM is not an LV persistence manager.
// Every caller checks for this.
CLVPersistanceManager* PMOf(const CView* view)
{
    auto* doc = dynamic_cast<CGpDocument*>(view->GetDocument());
    return doc ? dynamic_cast<CLVPersistanceManager*>(doc->GetPM()) : nullptr;
}

void LimitText(CWnd* form, UINT id, int limit)
{
    if (CWnd* edit = form->GetDlgItem(id); edit != nullptr && limit > 0)
        edit->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit));
}

// A customer number of the address book for a number column: digits only, else nothing.
// The customer number as its field keeps it: digits only, up to the largest number the field holds (leading zeros
// do not count); empty for anything else.
COleVariant CustomerNumber(const CString& text)
{
    // Surrounding blanks are dropped before the digit check, so " 42 " is accepted.
    CString digits = text;
    digits.Trim();
    if (digits.IsEmpty())
        return COleVariant();
    for (int i = 0; i < digits.GetLength(); ++i)
        if (digits[i] < u'0' || digits[i] > u'9')
            return COleVariant();
    // Worked examples: "00042" becomes "42" and gives 42. "000" becomes empty and gives 0.
    // "2147483648" has ten digits and compares greater, so it gives an empty variant, as does
    // "12a" at the digit check.
    digits.TrimLeft(u'0');
    // Once both strings have ten digits, the string comparison orders them as numbers.
    if (digits.GetLength() > 10 || (digits.GetLength() == 10 && digits.Compare(u"2147483647") > 0))
        return COleVariant();
    return COleVariant(digits.IsEmpty() ? 0L : LvTextToLong(digits));
}

// A customer number the field cannot keep is said, not dropped without a word; the rest of the address is taken.
void SayCustomerNumberNotTaken(const CString& text)
{
    CString number = text;
    number.Trim();
    // Stays silent for an empty number and for one CustomerNumber can convert. Only a non-empty
    // number that gives an empty variant, such as "A-17", is reported.
    if (number.IsEmpty() || !CustomerNumber(number).IsEmptyOrNull())
        return;
    CString message;
    message.Format(AppText(u"Die Kundennummer \"%s\" der Adresse passt nicht in das Feld \"Kunden Nr.\" (nur "
                           u"Ziffern, höchstens 2147483647) und wird nicht übernommen.\nDie übrigen Angaben der "
                           u"Adresse werden übernommen."),
                   number);
    PromptMessageBox(message, MB_OK | MB_ICONINFORMATION);
}

// The address book's search; false when nothing was chosen (or there is no address book).
bool SearchAddress(CAdressExchange& chosen)
{
    // A null Search means the address book is not available. That case is the only one here that
    // shows a message.
    const LVAddressModule& module = CLVGuiManager::GetAddressModule();
    if (module.Search == nullptr) {
        PromptMessageBox(CLVGuiManager::NotAvailableText(AppText(u"Adressbuch")), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    CArrayEx<CAdressExchange> result;
    // A search that is cancelled or finds nothing returns false without a message. Of several
    // results only the first is taken.
    if (!module.Search(result) || result.GetSize() == 0)
        return false;
    chosen = result[0];
    return true;
}

// Pushes values into a form's fields: shown and committed each, in the target's own context (its fixed record).
void PushValues(CGpFormView* form, const std::vector<std::pair<CString, COleVariant>>& values)
{
    // The first pair decides for the whole batch. If the target has no field of that name, no
    // value is pushed at all. That pair is also the one entered through CtxEnterFld with level -1
    // before every pair, the first included, is set with SetData.
    CGpTarget& target = form->GetTarget();
    CGuiManager* gui = CGuiManager::GetInstance();
    if (gui == nullptr || values.empty() || target.FindField(values.front().first) == nullptr)
        return;
    gui->CtxEnterFld(values.front().first, values.front().second, target, -1);
    for (const auto& [field, value] : values)
        target.SetData(field, value);
}

// The address form's controls (template 2012): labels left, fields right, the address book's button below.
void AddAddressControls(CDialogTemplate& tpl)
{
    // Each labelled row advances y by 14. ZIP and city are placed at y - 14 because y has already
    // moved past the state's row. Example: the state lands at y 118, y becomes 132, and ZIP and
    // city go back to 118.
    int y = 6;
    for (size_t i = 0; i < std::size(kAddressFields); ++i) {
        const AddressField& f = kAddressFields[i];
        if (f.id == 1217) { // ZIP and city share the state's line
            tpl.Edit(f.id, 122, y - 14, 40, 12);
            continue;
        }
        if (f.id == 1214) {
            tpl.Edit(f.id, 166, y - 14, 150, 12);
            continue;
        }
        // Label ids are 1500 plus the table index, which keeps them distinct per row.
        tpl.Static(f.label, 1500 + static_cast<UINT>(i), 6, y + 2, 60, 10);
        if (f.id == 1174)
            tpl.Edit(f.id, 70, y, 48, 12);
        else if (f.id == 1162)
            tpl.Edit(f.id, 70, y, 80, 12, ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP);
        else
            tpl.Edit(f.id, 70, y, 246, 12);
        y += 14;
    }
    // The address book's button sits just below the last labelled row.
    tpl.Button(u"Adressbuch...", ID_PRJ_TAKE_ADDRESS, 70, y + 4, 70, 14);
}

} // namespace

// Returns the 18 values in the order of kAddressFields. Only the customer number is converted,
// through CustomerNumber, so a number that does not fit arrives as an empty variant. All other
// values are passed as their strings.
std::vector<COleVariant> ProjectAddressValues(const CAdressExchange& a)
{
    return {CustomerNumber(a.CustNo), COleVariant(a.SearchTerm), COleVariant(a.Address), COleVariant(a.Salutation),
            COleVariant(a.Name),      COleVariant(a.Name2),      COleVariant(a.Street),  COleVariant(a.Pob),
            COleVariant(a.State),     COleVariant(a.Zip),        COleVariant(a.City),    COleVariant(a.Phone),
            COleVariant(a.Fax),       COleVariant(a.Mail),       COleVariant(a.Http),    COleVariant(a.Category),
            COleVariant(a.Addition),  COleVariant(a.Branch)};
}

// ---- CLVProjectPage ----

IMPLEMENT_DYNAMIC(CLVProjectPage, CzanFormView)

BEGIN_MESSAGE_MAP(CLVProjectPage, CzanFormView)
ON_UPDATE_COMMAND_UI(ID_PRJ_TAKE_ADDRESS, &CLVProjectPage::OnUpdateTakeAddress)
END_MESSAGE_MAP()

CLVProjectPage::CLVProjectPage(UINT nIDTemplate) : CzanFormView(nIDTemplate) {}
CLVProjectPage::~CLVProjectPage() = default;

// All of these must hold: a PM exists, the LV is not locked, the page is not read-only, and the
// target's context begins with "P".
BOOL CLVProjectPage::CanTakeAddress() const
{
    CLVPersistanceManager* pm = PMOf(this);
    return pm != nullptr && !pm->IsLvLocked() && !IsReadOnly() && m_Target.m_ContextNames.GetSize() > 0 &&
           m_Target.m_ContextNames[0] == u"P";
}

// Refreshes the button directly as well as through OnUpdateTakeAddress, so the enabled state
// matches the new read-only state at once.
void CLVProjectPage::SetReadOnly(int bReadOnly)
{
    CzanFormView::SetReadOnly(bReadOnly);
    if (CWnd* button = GetDlgItem(ID_PRJ_TAKE_ADDRESS))
        button->EnableWindow(CanTakeAddress());
}

void CLVProjectPage::OnUpdateTakeAddress(CCmdUI* pCmdUI) { pCmdUI->Enable(CanTakeAddress()); }

// ---- CLVProjectData ----

IMPLEMENT_DYNCREATE(CLVProjectData, CLVProjectPage)

BEGIN_MESSAGE_MAP(CLVProjectData, CLVProjectPage)
ON_COMMAND(ID_PRJ_TAKE_ADDRESS, &CLVProjectData::OnTakeAddress)
END_MESSAGE_MAP()

void CLVProjectData::RegisterTemplate()
{
    // The template is registered once per process and shared by all instances.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 330, 190);
    tpl.m_dwStyle = WS_CHILD;
    int y = 6;
    for (size_t i = 0; i < std::size(kDataFields); ++i) {
        const DataField& f = kDataFields[i];
        // Example: the building project's multi-line edit takes y 6 and moves y to 46, the street
        // to 60, the post-office box to 74, and the state to 88. ZIP and city then sit at 74
        // beside the state.
        if (f.id == 1225) {
            tpl.Edit(f.id, 130, y - 14, 40, 12);
            continue;
        }
        if (f.id == 1224) {
            tpl.Edit(f.id, 174, y - 14, 150, 12);
            continue;
        }
        tpl.Static(f.label, 1520 + static_cast<UINT>(i), 6, y + 2, 70, 10);
        if (f.id == 1221) {
            tpl.Edit(f.id, 80, y, 244, 36, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP);
            y += 40;
            continue;
        }
        // The state's edit is kept narrow so that ZIP and city fit to its right.
        tpl.Edit(f.id, 80, y, f.id == 1222 ? 46 : 244, 12);
        y += 14;
    }
    tpl.Button(u"Adressbuch...", ID_PRJ_TAKE_ADDRESS, 80, y + 4, 70, 14);
    AfxRegisterDialogTemplate(IDD_LVPROJECTDATA, tpl);
}

CLVProjectData::CLVProjectData() : CLVProjectPage(IDD_LVPROJECTDATA) { RegisterTemplate(); }
CLVProjectData::~CLVProjectData() = default;

// The early return on IsPrepared keeps a second call from adding the same GUI objects again. The
// objects are added before the base call and the limits are set after it.
void CLVProjectData::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    for (const DataField& f : kDataFields)
        m_Target.AddGuiObject(new CGpEdit(f.field, f.id, -1));
    CzanFormView::OnInitialUpdate();
    for (const DataField& f : kDataFields)
        LimitText(this, f.id, f.limit);
}

// Takes only the address parts into the project data. Name, customer number and the other contact
// fields are not copied. PRJ_Street comes first, so it is the field that PushValues checks.
void CLVProjectData::OnTakeAddress()
{
    if (!CanTakeAddress())
        return;
    CAdressExchange a;
    if (!SearchAddress(a))
        return;
    PushValues(this, {{u"PRJ_Street", COleVariant(a.Street)},
                      {u"PRJ_State", COleVariant(a.State)},
                      {u"PRJ_ZIP", COleVariant(a.Zip)},
                      {u"PRJ_City", COleVariant(a.City)},
                      {u"PRJ_Phone", COleVariant(a.Phone)},
                      {u"PRJ_Fax", COleVariant(a.Fax)},
                      {u"PRJ_Mail", COleVariant(a.Mail)},
                      {u"PRJ_POB", COleVariant(a.Pob)}});
}

// ---- CLVProjectAddress ----

IMPLEMENT_DYNCREATE(CLVProjectAddress, CLVProjectPage)

BEGIN_MESSAGE_MAP(CLVProjectAddress, CLVProjectPage)
ON_COMMAND(ID_PRJ_TAKE_ADDRESS, &CLVProjectAddress::OnTakeAddress)
END_MESSAGE_MAP()

void CLVProjectAddress::RegisterTemplate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 330, 230);
    tpl.m_dwStyle = WS_CHILD;
    AddAddressControls(tpl);
    AfxRegisterDialogTemplate(IDD_LVPROJECTADDRESS, tpl);
}

CLVProjectAddress::CLVProjectAddress() : CLVProjectPage(IDD_LVPROJECTADDRESS) { RegisterTemplate(); }
CLVProjectAddress::~CLVProjectAddress() = default;

void CLVProjectAddress::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    for (const AddressField& f : kAddressFields)
        m_Target.AddGuiObject(new CGpEdit(f.adr, f.id, -1));
    m_Target.m_nKeepLoaded = 1;
    CzanFormView::OnInitialUpdate();
    for (const AddressField& f : kAddressFields)
        LimitText(this, f.id, f.limit);
}

void CLVProjectAddress::OnTakeAddress()
{
    if (!CanTakeAddress())
        return;
    CAdressExchange a;
    if (!SearchAddress(a))
        return;
    // The notice comes before the push, and the rest of the address is still pushed, with an empty
    // customer number.
    SayCustomerNumberNotTaken(a.CustNo);
    const std::vector<COleVariant> values = ProjectAddressValues(a);
    std::vector<std::pair<CString, COleVariant>> fields;
    // Pairs the i-th value of ProjectAddressValues with the i-th field of kAddressFields.
    for (size_t i = 0; i < std::size(kAddressFields); ++i)
        fields.emplace_back(kAddressFields[i].adr, values[i]);
    PushValues(this, fields);
}

// ---- CPSBieterAddress ----

IMPLEMENT_DYNCREATE(CPSBieterAddress, CzanFormView)

BEGIN_MESSAGE_MAP(CPSBieterAddress, CzanFormView)
ON_COMMAND(ID_PRJ_TAKE_ADDRESS, &CPSBieterAddress::OnTakeAddress)
END_MESSAGE_MAP()

CPSBieterAddress::CPSBieterAddress() : CzanFormView(IDD_LVPROJECTADDRESS) { CLVProjectAddress::RegisterTemplate(); }
CPSBieterAddress::~CPSBieterAddress() = default;

void CPSBieterAddress::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    for (const AddressField& f : kAddressFields)
        m_Target.AddGuiObject(new CGpEdit(f.td, f.id, f.id == 1205 ? 1 : -1));
    m_Target.m_nKeepLoaded = 1;
    CzanFormView::OnInitialUpdate();
    for (const AddressField& f : kAddressFields)
        LimitText(this, f.id, f.limit);
    // Only the edit is disabled. OnTakeAddress still pushes the address book's branch into
    // TD_Branche.
    if (CWnd* branch = GetDlgItem(IDC_ADR_BRANCHE))
        branch->EnableWindow(FALSE);
}

void CPSBieterAddress::OnTakeAddress()
{
    // Needs a bidder record: the first context id must be a positive number. With "0", which
    // FollowCurrentTenderer sets when there is no current bidder, nothing is taken.
    if (m_Target.m_ContextIDs.GetSize() == 0 || LvTextToLong(m_Target.m_ContextIDs[0]) <= 0)
        return;
    CAdressExchange a;
    if (!SearchAddress(a))
        return;
    SayCustomerNumberNotTaken(a.CustNo);
    const std::vector<COleVariant> values = ProjectAddressValues(a);
    // The bidder's order: the state before the post-office box.
    static const int order[] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<std::pair<CString, COleVariant>> fields;
    // The customer number stays first, so TD_CustNo is the field PushValues checks.
    for (int i : order)
        fields.emplace_back(kAddressFields[i].td, values[static_cast<size_t>(i)]);
    PushValues(this, fields);
    // The bidder's name is the label of the bidder tree's root.
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->Refresh(nullptr, 0);
}

// ---- CLVProjectViewBase ----

IMPLEMENT_DYNAMIC(CLVProjectViewBase, CzanFormView)

BEGIN_MESSAGE_MAP(CLVProjectViewBase, CzanFormView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CLVProjectViewBase::CLVProjectViewBase(UINT nIDTemplate) : CzanFormView(nIDTemplate) {}
// The tab bar is a plain window object of ours (views delete themselves, it does not).
CLVProjectViewBase::~CLVProjectViewBase()
{
    delete m_pTabs;
}

CLVPersistanceManager* CLVProjectViewBase::PM() const { return PMOf(this); }

// Returns null without a GUI manager. A pane is created as a child of this view with
// AFX_IDW_PANE_FIRST as its id, and the callers cast it and give up when the result is null.
CView* CLVProjectViewBase::MakePane(CRuntimeClass* pClass)
{
    CGuiManager* gui = CGuiManager::GetInstance();
    return gui ? gui->CreateView(GetDocument(), pClass, 0, this, AFX_IDW_PANE_FIRST) : nullptr;
}

// The tab bar fills the view below the separator, 3 pixels in from the sides. Example: cx 800, cy
// 300 and a separator at 150 give width 794 and a height of max(147, 290) = 290.
void CLVProjectViewBase::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before OnCreate has made the tab bar or its window.
    if (m_pTabs == nullptr || m_pTabs->m_hWnd == nullptr)
        return;
    // 110 is used when the template has no separator.
    int top = 110;
    if (CWnd* sep = GetDlgItem(IDC_PRJ_SEPARATOR)) {
        CRect rs;
        sep->GetWindowRect(&rs);
        ScreenToClient(&rs);
        top = rs.top;
    }
    m_pTabs->MoveWindow(3, top, std::max(0, cx - 6), std::max(cy - top - 3, 290));
}

// Binds the head's controls to the project fields at the given level. offerFields chooses between
// the offer number with its prefix and the trade.
void CLVProjectViewBase::AddHeadFields(int level, bool offerFields)
{
    m_Target.AddGuiObject(new CGpEdit(u"PRJ_ProjectNo", IDC_PRJ_NUMBER, level));
    m_Target.AddGuiObject(new CGpDateTimeNow(u"PRJ_Date", IDC_PRJ_DATE, level));
    m_Target.AddGuiObject(new CGpEdit(u"PRJ_Name", IDC_PRJ_NAME, level));
    m_Target.AddGuiObject(new CGpDateTimeNow(u"PRJ_DeliveryDate", IDC_PRJ_DELIVERYDATE, level));
    m_Target.AddGuiObject(new CGpDateTimeUndef(u"PRJ_DeliveryTime", IDC_PRJ_DELIVERYTIME, level));
    m_Target.AddGuiObject(new CGpEdit(u"PRJ_DeliveryPlace", IDC_PRJ_DELIVERYPLACE, level));
    m_Target.AddGuiObject(new CGpCombo(u"PRJ_FO_FormType", IDC_PRJ_FORMTYPE, level));
    if (offerFields) {
        m_Target.AddGuiObject(new CGpEdit(u"PRJ_OfferNr", IDC_PRJ_OFFERNR, level));
        m_Target.AddGuiObject(new CGpEdit(u"PRJ_OfferNrPrefix", IDC_PRJ_OFFERPREFIX, level));
    } else {
        m_Target.AddGuiObject(new CGpEdit(u"PRJ_Trade", IDC_PRJ_TRADE, level));
    }
    // The fields another edition has stay out of sight.
    for (UINT id : {IDC_PRJ_OFFERNR, IDC_PRJ_OFFERPREFIX, 1403U})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(offerFields ? SW_SHOW : SW_HIDE);
    for (UINT id : {IDC_PRJ_TRADE, 1402U})
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(offerFields ? SW_HIDE : SW_SHOW);
}

// Each limit goes to a control only if it exists, because LimitText skips missing ids. The clerk
// ids are therefore harmless on the template without the clerk's block.
void CLVProjectViewBase::FinishHead()
{
    static const struct
    {
        UINT id;
        int limit;
    } limits[] = {{IDC_PRJ_NUMBER, 25},      {IDC_PRJ_NAME, 100},       {IDC_PRJ_DELIVERYPLACE, 100},
                  {IDC_PRJ_TRADE, 100},      {IDC_PRJ_OFFERNR, 10},     {IDC_PRJ_OFFERPREFIX, 16},
                  {IDC_PRJ_CLERK_DEPT, 64},  {IDC_PRJ_CLERK_NAME, 64},  {IDC_PRJ_CLERK_PHONE, 32},
                  {IDC_PRJ_CLERK_FAX, 32},   {IDC_PRJ_CLERK_MAIL, 64},  {IDC_PRJ_CLERK_SIGN, 64},
                  {IDC_PRJ_CLERK_MESSAGE, 100}};
    for (const auto& l : limits)
        LimitText(this, l.id, l.limit);
    // DTM_SETFORMAT with "HH:mm" shows the delivery time as 24-hour hours and minutes.
    if (CWnd* time = GetDlgItem(IDC_PRJ_DELIVERYTIME))
        time->SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(u"HH:mm"));
    // The form type's list is fixed: every project form gets it now (the manager hands it to one form only).
    if (const auto* objects = m_Target.FindField(u"PRJ_FO_FormType"); objects != nullptr && PM() != nullptr) {
        CArray<DWORD> ids;
        CStringArray texts;
        // The list is read from the PM once and loaded into every CGpCombo bound to
        // PRJ_FO_FormType in this target.
        if (PM()->ComboLoadList(ids, texts, CString(u"PRJ_FO_FormType")))
            for (CGpGuiObject* gui : *objects)
                if (auto* combo = dynamic_cast<CGpCombo*>(gui))
                    combo->LoadList(ids, texts);
    }
}

// The editor gets a copy of this view's context names and prefix match, so it follows the same
// record. Alias names are copied only when asked, as the bidder part does.
CLVEditor* CLVProjectViewBase::BindEditor(const CString& field, bool alias)
{
    auto* editor = dynamic_cast<CLVEditor*>(MakePane(RUNTIME_CLASS(CLVEditor)));
    if (editor == nullptr)
        return nullptr;
    CStringArray names;
    names.Copy(m_Target.m_ContextNames);
    editor->Bind(field, names, m_Target.m_nPrefixMatch);
    if (alias)
        editor->GetTarget().m_ContextAliasNames.Copy(m_Target.m_ContextAliasNames);
    editor->GetTarget().m_nKeepLoaded = 1;
    return editor;
}

CLVRtfEditor* CLVProjectViewBase::BindRtfEditor(const CString& field, bool alias)
{
    auto* editor = dynamic_cast<CLVRtfEditor*>(MakePane(RUNTIME_CLASS(CLVRtfEditor)));
    if (editor == nullptr)
        return nullptr;
    CStringArray names;
    names.Copy(m_Target.m_ContextNames);
    editor->Init(field, names, m_Target.m_nPrefixMatch);
    if (alias)
        editor->GetTarget().m_ContextAliasNames.Copy(m_Target.m_ContextAliasNames);
    editor->GetTarget().m_nKeepLoaded = 1;
    return editor;
}

// Gives a page the context [root, "adr"] with ids [firstId, secondId]. Example: the planner's page
// of CLVProjectView gets ("P", "0", "PL").
void CLVProjectViewBase::SetFixedContext(CGpFormView* view, const CString& root, const CString& firstId,
                                         const CString& secondId)
{
    if (view == nullptr)
        return;
    CGpTarget& target = view->GetTarget();
    CStringArray names;
    names.Add(root);
    names.Add(u"adr");
    target.SetContextNames(names, 0);
    // Clearing first lets a repeated call, as from FollowCurrentTenderer, replace the ids rather
    // than append to them.
    target.m_ContextIDs.RemoveAll();
    target.m_ContextIDs.Add(firstId);
    target.m_ContextIDs.Add(secondId);
    target.m_nKeepLoaded = 1;
}

void CLVProjectViewBase::SetTextFont(CFont* pFont)
{
    for (CLVEditor* editor : {m_pPreText, m_pPostText})
        if (editor != nullptr)
            editor->SetTextFont(pFont);
}

// Writes the text typed into the pre-text, closing text and contract editors to their fields. The
// cover letter is handled in CLVProjectView's override.
void CLVProjectViewBase::CommitPendingText()
{
    for (CLVEditor* editor : {m_pPreText, m_pPostText})
        if (editor != nullptr)
            editor->CommitText();
    if (m_pContract != nullptr && m_pContract->GetRtfEdit() != nullptr)
        m_pContract->GetRtfEdit()->CommitText();
}

// ---- CLVProjectView ----

IMPLEMENT_DYNCREATE(CLVProjectView, CLVProjectViewBase)

BEGIN_MESSAGE_MAP(CLVProjectView, CLVProjectViewBase)
ON_WM_CREATE()
ON_COMMAND(ID_PRJ_UPDATE_SAP, &CLVProjectView::OnUpdateFromSap)
ON_COMMAND(ID_PRJ_UPDATE_CLERK, &CLVProjectView::OnUpdateClerk)
ON_BN_CLICKED(IDC_PRJ_DELIVERYCHECK, &CLVProjectView::OnDeliveryCheck)
END_MESSAGE_MAP()

// The head of both project templates: the brand edition's has the clerk's block and its two buttons.
void CLVProjectView::RegisterTemplates()
{
    // Builds both head templates in one pass, plain and brand. They differ in two label texts and
    // in the clerk's block, which pushes the separator from y 68 down to 142. OnSize reads the
    // separator's position to place the tab bar.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const bool brand : {false, true}) {
        CDialogTemplate tpl(u"", 420, 300);
        tpl.m_dwStyle = WS_CHILD;
        tpl.Static(brand ? u"Beleg-Nr." : u"Projektnr.", 1400, 6, 8, 50, 10)
            .Edit(IDC_PRJ_NUMBER, 60, 6, 110, 12)
            .Static(u"Datum", 1401, 186, 8, 40, 10)
            .DateTime(IDC_PRJ_DATE, 230, 6, 70, 12)
            .Static(u"Projekt", 1404, 6, 22, 50, 10)
            .Edit(IDC_PRJ_NAME, 60, 20, 340, 12)
            .CheckBox(brand ? u"Preisdatum" : u"Abgabe bis", IDC_PRJ_DELIVERYCHECK, 4, 36, 60, 12)
            .DateTime(IDC_PRJ_DELIVERYDATE, 66, 36, 64, 12)
            .Static(u"um", 1405, 136, 38, 14, 10)
            .DateTime(IDC_PRJ_DELIVERYTIME, 152, 36, 40, 12, DTS_TIMEFORMAT | WS_TABSTOP)
            .Static(u"in", 1406, 200, 38, 10, 10)
            .Edit(IDC_PRJ_DELIVERYPLACE, 214, 36, 186, 12)
            .Static(u"Beleg Art", 1407, 6, 52, 50, 10)
            .Combo(IDC_PRJ_FORMTYPE, 60, 50, 110, 12)
            .Static(u"Gewerk", 1402, 186, 52, 40, 10)
            .Edit(IDC_PRJ_TRADE, 230, 50, 170, 12)
            .Static(u"Angebotsnr.", 1403, 176, 52, 52, 10)
            .Edit(IDC_PRJ_OFFERPREFIX, 230, 50, 60, 12)
            .Edit(IDC_PRJ_OFFERNR, 294, 50, 60, 12);
        int sep = 68;
        if (brand) {
            tpl.Static(u"Abteilung", 1408, 6, 68, 50, 10)
                .Edit(IDC_PRJ_CLERK_DEPT, 60, 66, 110, 12)
                .Static(u"Name", 1409, 186, 68, 40, 10)
                .Edit(IDC_PRJ_CLERK_NAME, 230, 66, 170, 12)
                .Static(u"Telefon", 1410, 6, 82, 50, 10)
                .Edit(IDC_PRJ_CLERK_PHONE, 60, 80, 110, 12)
                .Static(u"Telefax", 1411, 186, 82, 40, 10)
                .Edit(IDC_PRJ_CLERK_FAX, 230, 80, 170, 12)
                .Static(u"E-Mail", 1412, 6, 96, 50, 10)
                .Edit(IDC_PRJ_CLERK_MAIL, 60, 94, 340, 12)
                .Static(u"Ihr Zeichen", 1413, 6, 110, 50, 10)
                .Edit(IDC_PRJ_CLERK_SIGN, 60, 108, 110, 12)
                .Static(u"Ihre Nachricht", 1414, 178, 110, 64, 10)
                .Edit(IDC_PRJ_CLERK_MESSAGE, 244, 108, 156, 12)
                .Button(u"Sachbearbeiter aktualisieren", ID_PRJ_UPDATE_CLERK, 60, 124, 122, 14)
                .Button(u"aus SAP aktualisieren", ID_PRJ_UPDATE_SAP, 186, 124, 100, 14);
            sep = 142;
        }
        // OnSize looks this separator up by IDC_PRJ_SEPARATOR to find where the tabs begin.
        tpl.Static(u"", IDC_PRJ_SEPARATOR, 4, sep, 412, 1);
        AfxRegisterDialogTemplate(brand ? IDD_LVPROJECTVIEW_BRAND : IDD_LVPROJECTVIEW, tpl);
    }
}

// The edition picks the template. m_bBrand is then derived from the template id actually chosen,
// so the constructor and all later code agree on it.
CLVProjectView::CLVProjectView()
    : CLVProjectViewBase(Edition() == u"TormakViaLV" ? IDD_LVPROJECTVIEW_BRAND : IDD_LVPROJECTVIEW)
{
    RegisterTemplates();
    m_bBrand = m_nIDTemplate == IDD_LVPROJECTVIEW_BRAND;
}

CLVProjectView::~CLVProjectView() = default;

int CLVProjectView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CLVProjectViewBase::OnCreate(lpcs) == -1)
        return -1;
    // The rectangle given here is only a start. OnSize moves the tab bar to its real place.
    m_pTabs = new CzanTabWnd;
    if (!m_pTabs->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 110, 0, 310), this, IDC_PROJECT_TABS,
                         DWORD(0)))
        return -1;
    CStringArray names;
    names.Add(u"P");
    // The head and the project-data page both bind to the project context "P".
    m_Target.SetContextNames(names, 0);
    m_Target.m_nKeepLoaded = 1;

    m_pData = dynamic_cast<CLVProjectData*>(MakePane(RUNTIME_CLASS(CLVProjectData)));
    if (m_pData == nullptr)
        return -1;
    m_pData->GetTarget().SetContextNames(names, 0);
    m_pData->GetTarget().m_nKeepLoaded = 1;
    m_pTabs->AddPane(m_pData, AppText(u"Projektdaten"));

    struct Party
    {
        const char16_t* kind;
        const char16_t* title;
    };
    std::vector<Party> parties;
    // The brand edition gets an extra first address page with the kind "FH". The four other kinds
    // follow in every edition.
    if (m_bBrand)
        parties.push_back({u"FH", u"Fachgroßhandel"});
    for (const Party& p : {Party{u"PL", u"Planer"}, Party{u"BH", u"Bauherr"}, Party{u"AT", u"Architekt"},
                           Party{u"AN", u"Auftragnehmer"}})
        parties.push_back(p);
    for (const Party& p : parties) {
        auto* view = dynamic_cast<CLVProjectAddress*>(MakePane(RUNTIME_CLASS(CLVProjectAddress)));
        if (view == nullptr)
            return -1;
        // Each address page is fixed to project record "0" and the party's kind, for example ("P",
        // "0", "AN") for the contractor.
        SetFixedContext(view, u"P", u"0", p.kind);
        m_Addresses.push_back(view);
        m_pTabs->AddPane(view, AppText(p.title));
    }
    // The brand edition opens on its first address page rather than on the project data.
    if (m_bBrand)
        m_pTabs->SetCurSel(m_Addresses.front());
    return 0;
}

void CLVProjectView::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    AddHeadFields(-1, m_bBrand);
    if (m_bBrand) {
        static const struct
        {
            const char16_t* field;
            UINT id;
        } clerk[] = {{u"PRJ_BearbeiterAbteilung", IDC_PRJ_CLERK_DEPT}, {u"PRJ_BearbeiterName", IDC_PRJ_CLERK_NAME},
                     {u"PRJ_BearbeiterPhone", IDC_PRJ_CLERK_PHONE},    {u"PRJ_BearbeiterFax", IDC_PRJ_CLERK_FAX},
                     {u"PRJ_BearbeiterMail", IDC_PRJ_CLERK_MAIL},      {u"PRJ_BearbeiterZeichen", IDC_PRJ_CLERK_SIGN},
                     {u"PRJ_BearbeiterNachricht", IDC_PRJ_CLERK_MESSAGE}};
        for (const auto& c : clerk)
            m_Target.AddGuiObject(new CGpEdit(c.field, c.id, -1));
    }
    // The texts: the covering letter in one edition, the contract (the covering letter in the brand editions),
    // the pre-text and the closing text.
    const CString edition = Edition();
    // The text panes are added after the address pages, in this order: the cover letter if the
    // edition has one, the contract, the pre-text and the closing text. The edition also decides
    // the contract tab's title.
    if (edition == u"ZanvikLV") {
        m_pCover = BindRtfEditor(u"PRJ_Cover", false);
        if (m_pCover != nullptr)
            m_pTabs->AddPane(m_pCover, AppText(u"Anschreiben"));
    }
    m_pContract = BindRtfEditor(u"PRJ_Contract", false);
    const bool brandTexts = edition == u"TormakViaLV" || edition == u"QuarnelVorev";
    if (m_pContract != nullptr)
        m_pTabs->AddPane(m_pContract, AppText(brandTexts ? u"Anschreiben" : u"Vertrag"));
    m_pPreText = BindEditor(u"PRJ_PreText", false);
    if (m_pPreText != nullptr)
        m_pTabs->AddPane(m_pPreText, AppText(u"Vortext"));
    m_pPostText = BindEditor(u"PRJ_PostText", false);
    if (m_pPostText != nullptr)
        m_pTabs->AddPane(m_pPostText, AppText(u"Schlusstext"));
    // FinishHead runs after the base call because it needs the bound combo objects.
    // ShowDeliveryState then sets the check box from the loaded flags.
    CzanFormView::OnInitialUpdate();
    FinishHead();
    ShowDeliveryState();
}

void CLVProjectView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CzanFormView::OnUpdate(pSender, lHint, pHint);
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    if (ctx == nullptr)
        return;
    const int type = ctx->m_nChangeType;
    // Only root, level and refresh changes are handled, and only for the project context "P".
    if (type != CGpContext::ctRoot && type != CGpContext::ctLevels && type != CGpContext::ctRefresh)
        return;
    if (ctx->m_Names.GetSize() == 0 || ctx->m_Names[0] != u"P")
        return;
    // A new project (or a new file): the pages with a fixed record load it now. A new root or a refresh reaches
    // each page as a view of the document too, and a page with a fixed record loads on it: only the page that
    // sent the hint (it is passed over) is loaded here, so that no page reads its row twice.
    for (CLVProjectAddress* view : m_Addresses) {
        if (type != CGpContext::ctLevels) {
            if (ctx->m_pSender != view && pSender != view)
                continue;
            view->GetTarget().ForceReload();
        }
        // A page that is already loaded is not read again.
        if (!view->GetTarget().IsLoaded())
            view->Reload();
    }
    ShowDeliveryState();
}

// When the project view is activated, activation passes on to the pane of the current tab, so that
// pane gets the focus and commands. This is skipped when that pane is the one being activated.
void CLVProjectView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CLVProjectViewBase::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (!bActivate || m_pTabs == nullptr)
        return;
    auto* pane = dynamic_cast<CView*>(m_pTabs->GetCurPane());
    if (pane != nullptr && pane != pActivateView)
        if (CFrameWnd* frame = GetParentFrame())
            frame->SetActiveView(pane, FALSE);
}

void CLVProjectView::SetReadOnly(int bReadOnly)
{
    CzanFormView::SetReadOnly(bReadOnly);
    if (m_pData != nullptr)
        m_pData->SetReadOnly(bReadOnly);
    // The fifth address (the wholesaler's) stays editable.
    const size_t first = m_bBrand ? 1 : 0;
    for (size_t i = first; i < m_Addresses.size(); ++i)
        m_Addresses[i]->SetReadOnly(bReadOnly);
    for (CGpFormView* view : {static_cast<CGpFormView*>(m_pCover), static_cast<CGpFormView*>(m_pPreText),
                              static_cast<CGpFormView*>(m_pPostText), static_cast<CGpFormView*>(m_pContract)})
        if (view != nullptr)
            view->SetReadOnly(bReadOnly);
    // The update button follows only the LV lock, not the read-only state passed in.
    if (CWnd* sap = GetDlgItem(ID_PRJ_UPDATE_SAP))
        if (CLVPersistanceManager* pm = PM())
            sap->EnableWindow(!pm->IsLvLocked());
    ShowDeliveryState();
}

void CLVProjectView::CommitPendingText()
{
    CLVProjectViewBase::CommitPendingText();
    if (m_pCover != nullptr && m_pCover->GetRtfEdit() != nullptr)
        m_pCover->GetRtfEdit()->CommitText();
}

// The check box shows whether the project has a delivery date (bit 19 clear); the pickers follow it.
void CLVProjectView::ShowDeliveryState()
{
    // Without a PM the box shows unchecked. The box is enabled whenever the view is editable,
    // while the pickers need both a checked box and an editable view.
    CWnd* check = GetDlgItem(IDC_PRJ_DELIVERYCHECK);
    CLVPersistanceManager* pm = PM();
    if (check == nullptr)
        return;
    const BOOL checked = pm != nullptr && (pm->GetProjectFlags() & LV_PF_NO_DELIVERY) == 0;
    check->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
    check->EnableWindow(!IsReadOnly());
    for (UINT id : {IDC_PRJ_DELIVERYDATE, IDC_PRJ_DELIVERYTIME})
        if (CWnd* picker = GetDlgItem(id))
            picker->EnableWindow(checked && !IsReadOnly());
}

// Writes each date control's shown value back as its data and commits it. A date the control shows
// by default is stored this way even if the user never touched it.
void CLVProjectView::StoreShownDates()
{
    for (const char16_t* field : {u"PRJ_Date", u"PRJ_DeliveryDate", u"PRJ_DeliveryTime"})
        if (const auto* objects = m_Target.FindField(field))
            for (CGpGuiObject* gui : *objects) {
                gui->SetData(gui->GetData());
                gui->TinyCommit(1);
            }
}

void CLVProjectView::OnDeliveryCheck()
{
    CWnd* check = GetDlgItem(IDC_PRJ_DELIVERYCHECK);
    CLVPersistanceManager* pm = PM();
    if (check == nullptr || pm == nullptr)
        return;
    // Checking the box clears LV_PF_NO_DELIVERY and unchecking sets it.
    const bool checked = check->SendMessage(BM_GETCHECK) == BST_CHECKED;
    const long before = pm->GetProjectFlags();
    pm->SetProjectFlags(LV_PF_NO_DELIVERY, checked ? 0 : LV_PF_NO_DELIVERY);
    ShowDeliveryState();
    // When SetProjectFlags leaves the flags as they were, the document is not marked modified and
    // nothing is refreshed.
    if (pm->GetProjectFlags() == before)
        return;
    if (CDocument* doc = GetDocument())
        doc->SetModifiedFlag(TRUE);
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        gui->ShowModifiedStatus();
        gui->Refresh(nullptr, 0);
    }
}

void CLVProjectView::OnUpdateClerk()
{
    // Only the brand view has the clerk's fields. The question defaults to No.
    if (!m_bBrand || IsReadOnly())
        return;
    if (PromptMessageBox(AppText(u"Sind Sie sicher, dass Sie die Daten des Sachbearbeiters\nmit Ihren Daten "
                                 u"überschreiben wollen?"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    auto setting = [](const char16_t* name) {
        CString value;
        ReadSettingsString(name, value);
        return COleVariant(value);
    };
    // The first field, PRJ_BearbeiterAbteilung, exists only in the brand view's target, which is
    // what lets the batch apply. The sign and message are cleared, and the offer prefix comes from
    // the settings too.
    PushValues(this, {{u"PRJ_BearbeiterAbteilung", setting(u"BearbeiterAbteilung")},
                      {u"PRJ_BearbeiterName", setting(u"BearbeiterName")},
                      {u"PRJ_BearbeiterPhone", setting(u"BearbeiterTelefon")},
                      {u"PRJ_BearbeiterFax", setting(u"BearbeiterTelefax")},
                      {u"PRJ_BearbeiterMail", setting(u"BearbeiterMail")},
                      {u"PRJ_BearbeiterZeichen", COleVariant(CString())},
                      {u"PRJ_BearbeiterNachricht", COleVariant(CString())},
                      {u"PRJ_OfferNrPrefix", setting(u"OfferNrPrefix")}});
    // The project data's referee becomes the current user's name.
    if (m_pData != nullptr)
        PushValues(m_pData, {{u"PRJ_Referee", COleVariant(LvShell().GetUserName())}});
    if (CDocument* doc = GetDocument())
        doc->SetModifiedFlag(TRUE);
    if (CGuiManager* gui = CGuiManager::GetInstance())
        gui->Refresh(nullptr, 0);
}

void CLVProjectView::OnUpdateFromSap()
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr)
        return;
    // What the date control shows is the price date.
    if (const auto* objects = m_Target.FindField(u"PRJ_DeliveryDate"))
        for (CGpGuiObject* gui : *objects)
            gui->TinyCommit(1);
    CWaitCursor wait;
    // The download runs in this thread, after the login and the check: a progress window shows how far it is, and
    // the user's keys and clicks are held back until it ends (a box the download shows takes its own).
    std::unique_ptr<CWaitMessage> progress;
    CWorkInputFilter held;
    // The progress window and the input filter are created only at the first progress report. An
    // update that ends before reporting, for example at the login, shows neither. The percent is
    // on the 0..100 scale given to CWaitMessage.
    const auto step = [&](int percent) {
        if (!progress) {
            progress = std::make_unique<CWaitMessage>(LvTranslate(u"Daten werden heruntergeladen..."),
                                                      AfxGetMainWnd(), 100);
            held.Begin();
            qApp->installEventFilter(&held);
        }
        progress->SetPos(percent);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The view itself is disabled for the whole update, including the time before any progress
    // window appears.
    EnableWindow(FALSE);
    const int done = LvSapUpdateProject(*pm, step);
    if (progress) {
        // What was typed or clicked meanwhile is dropped, not run afterwards.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        qApp->removeEventFilter(&held);
        progress.reset();
    }
    EnableWindow(TRUE);
    // A negative result leaves the document unmarked and the views as they are.
    if (done < 0)
        return;
    if (CDocument* doc = GetDocument())
        doc->SetModifiedFlag(TRUE);
    // Every view reloads what the update wrote.
    if (CGuiManager* gui = CGuiManager::GetInstance()) {
        CGpContext ctx = gui->GetCtx();
        // Enters the current context again and refreshes, so the views reload what
        // LvSapUpdateProject wrote.
        gui->CtxEnter(ctx, 1);
        gui->Refresh(nullptr, 0);
    }
}

// ---- CPSProjectView ----

IMPLEMENT_DYNCREATE(CPSProjectView, CLVProjectViewBase)

CPSProjectView::CPSProjectView() : CLVProjectViewBase(IDD_LVPROJECTVIEW) { CLVProjectView::RegisterTemplates(); }
CPSProjectView::~CPSProjectView() = default;

int CPSProjectView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CLVProjectViewBase::OnCreate(lpcs) == -1)
        return -1;
    m_pTabs = new CzanTabWnd;
    if (!m_pTabs->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 110, 0, 310), this, IDC_PROJECT_TABS,
                         DWORD(0)))
        return -1;
    // The bidder part's head uses the context "O" with "P" as its alias name. The project-data
    // page gets the same pair.
    CStringArray names;
    names.Add(u"O");
    CStringArray alias;
    alias.Add(u"P");
    m_Target.SetContextNames(names, 0);
    m_Target.m_ContextAliasNames.Copy(alias);
    m_Target.m_nKeepLoaded = 1;

    m_pAddress = dynamic_cast<CPSBieterAddress*>(MakePane(RUNTIME_CLASS(CPSBieterAddress)));
    m_pRebates = dynamic_cast<CPSBieterRabatt*>(MakePane(RUNTIME_CLASS(CPSBieterRabatt)));
    m_pData = dynamic_cast<CLVProjectData*>(MakePane(RUNTIME_CLASS(CLVProjectData)));
    if (m_pAddress == nullptr || m_pRebates == nullptr || m_pData == nullptr)
        return -1;
    // Until FollowCurrentTenderer runs, the bidder pages point at record "0". The rebates page
    // always has "-1" as its second id.
    SetFixedContext(m_pAddress, u"O", u"0", u"0");
    SetFixedContext(m_pRebates, u"O", u"0", u"-1");
    m_pData->GetTarget().SetContextNames(names, 0);
    m_pData->GetTarget().m_ContextAliasNames.Copy(alias);
    m_pData->GetTarget().m_nKeepLoaded = 1;
    m_pTabs->AddPane(m_pAddress, AppText(u"Bieter"));
    m_pTabs->AddPane(m_pRebates, AppText(u"Rabatte"));
    m_pTabs->AddPane(m_pData, AppText(u"Projektdaten"));
    return 0;
}

void CPSProjectView::OnInitialUpdate()
{
    if (m_Target.IsPrepared())
        return;
    // As in CLVProjectView, the brand edition shows the offer fields, and other editions show the
    // trade.
    AddHeadFields(-1, Edition() == u"TormakViaLV");
    m_pContract = BindRtfEditor(u"PRJ_Contract", true);
    if (m_pContract != nullptr)
        m_pTabs->AddPane(m_pContract, AppText(u"Vertrag"));
    m_pPreText = BindEditor(u"PRJ_PreText", true);
    if (m_pPreText != nullptr)
        m_pTabs->AddPane(m_pPreText, AppText(u"Vortext"));
    m_pPostText = BindEditor(u"PRJ_PostText", true);
    if (m_pPostText != nullptr)
        m_pTabs->AddPane(m_pPostText, AppText(u"Nachtext"));
    CzanFormView::OnInitialUpdate();
    FinishHead();
    // The bidder part has no delivery check box. The delivery date controls stay as the template
    // and binding leave them.
    if (CWnd* check = GetDlgItem(IDC_PRJ_DELIVERYCHECK))
        check->ShowWindow(SW_HIDE);
}

// The bidder's pages are bound to the current bidder's record; another current bidder (chosen in the bidder
// list) or an edited record reloads them.
void CPSProjectView::FollowCurrentTenderer()
{
    CLVPersistanceManager* pm = PM();
    if (pm == nullptr || m_pAddress == nullptr || m_pRebates == nullptr)
        return;
    // With no current bidder the id is 0. OnTakeAddress on the bidder page then refuses to take an
    // address.
    const long current = pm->HasCurrentTenderer() ? pm->GetCurrentTendererID() : 0;
    CString id;
    id.Format(u"%ld", current);
    // The contexts are rebuilt only when the bidder changes. Example: bidder 7 gives ("O", "7",
    // "7") for the address and ("O", "7", "-1") for the rebates. The address page is reloaded in
    // every case, so edits to the same bidder are shown.
    if (current != m_lTenderer) {
        m_lTenderer = current;
        SetFixedContext(m_pAddress, u"O", id, id);
        SetFixedContext(m_pRebates, u"O", id, u"-1");
    }
    m_pAddress->GetTarget().ForceReload();
    m_pAddress->Reload();
    // The rebate page reopens its list and reloads its fields.
    m_pRebates->OnInitialUpdate();
}

void CPSProjectView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CzanFormView::OnUpdate(pSender, lHint, pHint);
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    // Only hints whose context names are exactly ["O"] concern the bidder pages.
    if (ctx == nullptr || ctx->m_Names.GetSize() != 1 || ctx->m_Names[0] != u"O")
        return;
    const int type = ctx->m_nChangeType;
    if (type == CGpContext::ctRoot || type == CGpContext::ctLevels || type == CGpContext::ctRefresh)
        FollowCurrentTenderer();
}

void CPSProjectView::SetReadOnly(int bReadOnly)
{
    CzanFormView::SetReadOnly(bReadOnly);
    // The bidder's address and rebate pages are left out and keep their own state.
    for (CGpFormView* view : {static_cast<CGpFormView*>(m_pData), static_cast<CGpFormView*>(m_pPreText),
                              static_cast<CGpFormView*>(m_pPostText), static_cast<CGpFormView*>(m_pContract)})
        if (view != nullptr)
            view->SetReadOnly(bReadOnly);
}

void CPSProjectView::SetReadOnlyPane(int readOnly)
{
    // The head names the tendered project and stays as the LV part has it while bidders exist. The project data,
    // contract and texts are the project's own records, changed from the bidder part as from the LV part, also
    // while the bidders keep the LV locked; the bidder pages are never locked.
    CzanFormView::SetReadOnly(readOnly);
    // The panes are made editable whatever readOnly is, while the head itself takes readOnly.
    for (CGpFormView* view : {static_cast<CGpFormView*>(m_pData), static_cast<CGpFormView*>(m_pPreText),
                              static_cast<CGpFormView*>(m_pPostText), static_cast<CGpFormView*>(m_pContract)})
        if (view != nullptr)
            view->SetReadOnly(0);
}

void RegisterProjectViews()
{
    // Maps the two project pane ids to these view classes, one for the LV part and one for the
    // bidder part.
    CLVEditorPanes::RegisterViewClass(LVPANE_PROJECT, RUNTIME_CLASS(CLVProjectView));
    CLVEditorPanes::RegisterViewClass(LVPANE_TENDERER_PROJECT, RUNTIME_CLASS(CPSProjectView));
}
