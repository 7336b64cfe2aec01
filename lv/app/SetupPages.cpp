// The further pages of the options sheet.
#include "lv/app/SetupPages.h"

#include <cmath>
#include <cstdlib>

#include <QImage>

#include "afxui/AfxBeep.h"
#include "afxui/CDataExchange.h"
#include "afxui/DialogTemplate.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/Travex.h"
#include "hollix/Localizer.h"
#include "hollix/LocalizedNames.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegFunctions.h"
#include "hollix/RegUtil.h"
#include "hollix/TreeNode.h"
#include "hollix/print/PrintEngine.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/TextAbbreviations.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"

namespace {

// Returns null when no LV document is open; every caller in this file tests for that and then
// leaves out the LV part of its work.
CLVPersistanceManager* OpenPM()
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    return doc ? doc->GetLVPM() : nullptr;
}

// Uses dynamic_cast, so this is null when the running application is not a CLVApp; the callers
// test for that before they use it.
CLVApp* App()
{
    return dynamic_cast<CLVApp*>(AfxGetApp());
}

// The registry path where the Settings values live; the Tormak page binds its controls to it.
CString SettingsKey()
{
    return LvShell().GetRegistryKey() + u"\\Settings";
}

// Reads the state straight from the button, so a click handler can use it before any data exchange
// has run. It gives 1 only for BST_CHECKED, so an indeterminate or missing button reads as 0.
int IsChecked(const CWnd* page, UINT nID)
{
    HWND h = ::GetDlgItem(page->m_hWnd, static_cast<int>(nID));
    return h != nullptr && ::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// The common exit of the OnKillActive checks. It shows the message, focuses the named control if
// it exists, and returns FALSE so the sheet keeps the page active.
BOOL Refuse(CWnd* page, UINT nID, const CString& text)
{
    PromptMessageBox(text, MB_ICONEXCLAMATION);
    if (CWnd* ctrl = page->GetDlgItem(static_cast<int>(nID)))
        ctrl->SetFocus();
    return FALSE;
}

// A number typed by the user: German ("1,5", "1.234,5") or with a decimal point only ("1.95583").
bool ParseUserNumber(CString text, double& value)
{
    // Outer blanks are ignored. Empty or blank text fails, and value is left unchanged.
    text.Trim();
    if (text.IsEmpty())
        return false;
    // Only digits, ',' and '.' are allowed, plus a minus sign in first place. At least one digit
    // is needed, so "-" or ",." fail.
    bool digit = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u',' && c != u'.' && !(i == 0 && c == u'-'))
            return false;
    }
    if (!digit)
        return false;
    // A single '.' with no ',' is read as a decimal point, so "1.95583" gives 1.95583 and "1.234"
    // gives 1.234, not 1234. Every other mix goes to ParseNumber.
    if (text.Find(u',') < 0 && text.Find(u'.') >= 0 && text.Find(u'.') == text.ReverseFind(u'.')) {
        value = std::strtod(text.ToUtf8().c_str(), nullptr);
        return true;
    }
    value = ParseNumber(text);
    return true;
}

// Accepts digits only, at most nine of them. The value therefore stays below 1,000,000,000 and
// fits an int for atoi. A sign, a blank inside the text, or empty text fails.
bool ParseWhole(CString text, int& value)
{
    text.Trim();
    if (text.IsEmpty() || text.GetLength() > 9)
        return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    value = std::atoi(text.ToUtf8().c_str());
    return true;
}

// Shows a double with up to 10 significant digits, a 4-byte integer in decimal, and a string as it
// is. Null or any other type gives an empty string.
CString VariantText(const COleVariant* v)
{
    if (v == nullptr)
        return CString();
    if (v->vt == VT_R8)
        return CString::Formatted(u"%.10g", v->dblVal);
    if (v->vt == VT_I4)
        return CString::Formatted(u"%ld", static_cast<long>(v->lVal));
    if (v->vt == VT_BSTR)
        return v->GetString();
    return CString();
}

// Doubles and 4- or 2-byte integers pass straight through. Anything else is read as typed text, so
// a cell edited as the string "1,5" gives 1.5. Null or unreadable text fails.
bool VariantNumber(const COleVariant* v, double& value)
{
    if (v == nullptr)
        return false;
    if (v->vt == VT_R8) {
        value = v->dblVal;
        return true;
    }
    if (v->vt == VT_I4 || v->vt == VT_I2) {
        value = v->vt == VT_I4 ? v->lVal : v->iVal;
        return true;
    }
    return ParseUserNumber(VariantText(v), value);
}

// Converts a rectangle from dialog units to page pixels, so grids created at run time line up with
// the controls from the template.
CRect DialogRect(CWnd* page, int x, int y, int cx, int cy)
{
    CRect rc(x, y, x + cx, y + cy);
    AfxMapDialogRect(page, &rc);
    return rc;
}

// Registers only when no template is known under the id. An existing template therefore wins, and
// building a page twice registers nothing twice.
void Register(UINT id, const CDialogTemplate& t)
{
    if (!AfxHasOwnDialogTemplate(id))
        AfxRegisterDialogTemplate(id, t);
}

constexpr UINT kStatic = static_cast<UINT>(IDC_STATIC);

} // namespace

// ---- project defaults ----

IMPLEMENT_DYNAMIC(CSetupOptions, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CSetupOptions, CHelpPropertyPage)
ON_BN_CLICKED(IDC_OPT_RENUMBER, &CSetupOptions::OnRenumber)
ON_BN_CLICKED(IDC_OPT_STRUCT0, &CSetupOptions::OnChanged)
ON_BN_CLICKED(IDC_OPT_STRUCT1, &CSetupOptions::OnChanged)
ON_BN_CLICKED(IDC_OPT_STRUCT2, &CSetupOptions::OnChanged)
ON_EN_CHANGE(IDC_OPT_VAT, &CSetupOptions::OnChanged)
ON_CONTROL(CBN_SELCHANGE, IDC_OPT_STEP, &CSetupOptions::OnChanged)
ON_CONTROL(CBN_EDITCHANGE, IDC_OPT_STEP, &CSetupOptions::OnChanged)
ON_CONTROL(CBN_SELCHANGE, IDC_OPT_CURRENCY, &CSetupOptions::OnChanged)
ON_NOTIFY(GN_GETCELL, IDC_OPT_RATES, &CSetupOptions::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_OPT_RATES, &CSetupOptions::OnSetCell)
END_MESSAGE_MAP()

CSetupOptions::CSetupOptions() : CHelpPropertyPage(IDD_SETUP_OPTIONS, AppText(u"Allgemeine Projektvorgaben"))
{
    // The rate grid is not in the template; OnInitDialog creates it at y 120, just below the
    // "Umrechnungskurse" label.
    CDialogTemplate t(AppText(u"Allgemeine Projektvorgaben"), 320, 200);
    t.m_dwStyle = WS_CHILD;
    // WS_GROUP on the first radio starts the group, so DDX_Radio maps the three buttons, in order,
    // to m_nStructure 0, 1 and 2.
    t.Static(AppText(u"Aus welchen Ebenen soll ein neues LV aufgebaut werden?"), kStatic, 7, 7, 300, 10)
        .Control(u"Button", AppText(u"Titel"), IDC_OPT_STRUCT0, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 19,
                 70, 10)
        .Control(u"Button", AppText(u"Gewerk, Titel"), IDC_OPT_STRUCT1, BS_AUTORADIOBUTTON, 88, 19, 80, 10)
        .Control(u"Button", AppText(u"Los, Gewerk, Titel"), IDC_OPT_STRUCT2, BS_AUTORADIOBUTTON, 172, 19, 100, 10)
        .Static(AppText(u"Wie hoch ist der erhobene Mehrwertsteuersatz?"), kStatic, 7, 38, 220, 10)
        .Edit(IDC_OPT_VAT, 250, 36, 40, 12)
        .Static(u"%", kStatic, 294, 38, 10, 10)
        .CheckBox(AppText(u"Sollen die Positionen automatisch nummeriert werden?"), IDC_OPT_RENUMBER, 7, 54, 240, 10)
        .Static(AppText(u"Schrittweite"), IDC_OPT_STEP_LABEL, 14, 70, 60, 10)
        .Combo(IDC_OPT_STEP, 80, 68, 40, 13, CBS_DROPDOWN | WS_TABSTOP)
        .Static(AppText(u"Welches Währungskürzel soll im LV verwendet werden?"), kStatic, 7, 90, 240, 10)
        .Combo(IDC_OPT_CURRENCY, 250, 88, 50, 13)
        .Static(AppText(u"Umrechnungskurse"), kStatic, 7, 108, 200, 10);
    Register(IDD_SETUP_OPTIONS, t);
}

void CSetupOptions::DoDataExchange(CDataExchange* pDX)
{
    CHelpPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_OPT_STRUCT0, m_nStructure);
    DDX_Text(pDX, IDC_OPT_VAT, m_strVAT);
    DDX_Check(pDX, IDC_OPT_RENUMBER, m_bRenumber);
    DDX_CBString(pDX, IDC_OPT_STEP, m_strStep);
    // Only when loading the controls: the step combo and its label are enabled when renumbering is
    // on. Saving leaves them as they are.
    if (!pDX->m_bSaveAndValidate)
        EnableWindows(this, {IDC_OPT_STEP, IDC_OPT_STEP_LABEL}, m_bRenumber);
}

BOOL CSetupOptions::OnInitDialog()
{
    // The members are filled before the base OnInitDialog, whose data exchange copies them into
    // the controls.
    ReadSettingsInt(u"Structure", m_nStructure);
    // Any stored value outside 0..2 falls back to 0, the first radio, because DDX_Radio can show
    // only those three.
    if (m_nStructure < 0 || m_nStructure > 2)
        m_nStructure = 0;
    double vat = 0.19;
    ReadSettingsDouble(u"VAT", vat, u"0.19");
    // The setting holds a fraction and the field shows a percentage with one decimal: 0.19 is
    // shown as 19 with one decimal place.
    m_strVAT = FormatNumber(vat * 100.0, 1);
    ReadSettingsInt(u"Renumber", m_bRenumber);
    int step = 0;
    ReadSettingsInt(u"PositionStep", step);
    // With nothing stored, the field shows "0". OnKillActive rejects that only while renumbering
    // is on.
    m_strStep = CString::Formatted(u"%d", step);

    // The currencies and rates of the persistence manager; without an open LV the stored ones.
    m_astrCurrencies.RemoveAll();
    m_adRates.RemoveAll();
    CString defaultCurrency;
    // The codes and rates are parallel arrays: grid row i shows code i and rate i, and the rates
    // are read with the index of the codes.
    if (CLVPersistanceManager* pm = OpenPM()) {
        for (INT_PTR i = 0; i < pm->GetCurrencyCodes().GetSize(); ++i) {
            m_astrCurrencies.Add(pm->GetCurrencyCodes()[i]);
            m_adRates.Add(pm->GetCurrencyRates()[i]);
        }
        defaultCurrency = pm->GetDefaultCurrency();
    } else {
        // With no LV open there is a fixed list of six codes. DEM starts at 1.95583, EUR at 1.0
        // and the others at 0, unless a stored value such as "curUSD" overrides them.
        for (const char16_t* code : {u"DEM", u"EUR", u"GBP", u"RUB", u"USD", u"CHF"}) {
            m_astrCurrencies.Add(CString(code));
            double rate = CString(code) == u"DEM" ? 1.95583 : CString(code) == u"EUR" ? 1.0 : 0.0;
            ReadSettingsDouble(CString(u"cur") + code, rate);
            m_adRates.Add(rate);
        }
        ReadSettingsString(u"DefaultCurrency", defaultCurrency);
    }

    CHelpPropertyPage::OnInitDialog();
    // The list offers 1 to 10. The box is a drop-down, so other numbers can be typed, and
    // OnKillActive allows up to 255.
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_OPT_STEP)))
        for (int i = 1; i <= 10; ++i)
            combo->AddString(CString::Formatted(u"%d", i));
    // Sets the text again now that the list exists; the earlier data exchange ran before the list
    // had any items.
    SetDlgItemText(IDC_OPT_STEP, m_strStep);
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_OPT_CURRENCY))) {
        for (INT_PTR i = 0; i < m_astrCurrencies.GetSize(); ++i) {
            combo->AddString(m_astrCurrencies[i]);
            // Only an exact match with the default is selected. If nothing matches, nothing is
            // selected, and OnApply then stores no DefaultCurrency.
            if (m_astrCurrencies[i] == defaultCurrency)
                combo->SetCurSel(static_cast<int>(i));
        }
    }
    // Created after the base OnInitDialog because it needs the page window as its parent. The
    // rectangle is given in dialog units, like the template.
    m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, DialogRect(this, 7, 120, 200, 76), this,
                  IDC_OPT_RATES);
    m_grid.AddColumn(GCK_TEXT, AppText(u"1 EUR ="), 14, GCO_EDITABLE);
    m_grid.AddColumn(GCK_TEXT, AppText(u"Währung"), 10, GCO_READONLY);
    m_grid.FinishColumns();
    // The grid keeps no data. It asks for every cell through GN_GETCELL, so one row per currency
    // is all it needs.
    m_grid.SetRowCount(static_cast<long>(m_astrCurrencies.GetSize()));
    // Setting the texts above sends change notifications that mark the page modified. This clears
    // the mark, so a page that has just opened has nothing to apply.
    SetModified(FALSE);
    return TRUE;
}

void CSetupOptions::OnRenumber()
{
    // Reads the box directly because m_bRenumber changes only when data is exchanged.
    EnableWindows(this, {IDC_OPT_STEP, IDC_OPT_STEP_LABEL}, IsChecked(this, IDC_OPT_RENUMBER));
    SetModified();
}

void CSetupOptions::OnGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    // The request counts as answered in every case. Rows out of range and null values are simply
    // left empty.
    nm->bDone = TRUE;
    *pResult = 1;
    if (nm->pValue == nullptr || nm->nRow < 0 || nm->nRow >= m_astrCurrencies.GetSize())
        return;
    // The rate is shown with six decimals, so 1.95583 appears as "1.955830".
    if (nm->nCol == 0)
        *nm->pValue = COleVariant(CString::Formatted(u"%.6f", m_adRates[nm->nRow]));
    else if (nm->nCol == 1)
        *nm->pValue = COleVariant(m_astrCurrencies[nm->nRow]);
}

void CSetupOptions::OnSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    // Only the rate column of an existing row can change. The code column and any row out of range
    // are refused without a message.
    if (nm->nCol != 0 || nm->nRow < 0 || nm->nRow >= m_astrCurrencies.GetSize()) {
        nm->bAccepted = FALSE;
        return;
    }
    double rate = 0;
    const bool euro = m_astrCurrencies[nm->nRow] == u"EUR";
    // Rates are given per 1 EUR, so the EUR row must stay exactly 1.0. "1" or "1,0" pass, and
    // "1,01" is refused with its own message.
    if (!VariantNumber(nm->pValue, rate) || (euro && rate != 1.0)) {
        nm->bAccepted = FALSE;
        PromptMessageBox(euro ? AppText(u"Die Umrechnung auf EUR muss stets 1.00 betragen.")
                              : CString::Formatted(AppText(u"\"1 EUR = ... %s\": bitte eine Zahl eingeben."),
                                                   m_astrCurrencies[nm->nRow]),
                         MB_ICONEXCLAMATION);
        return;
    }
    // A rate of 0 or below would turn every converted amount into 0 or a division by 0.
    if (rate <= 0.0) {
        nm->bAccepted = FALSE;
        PromptMessageBox(CString::Formatted(AppText(u"\"1 EUR = ... %s\": der Kurs muss größer als 0 sein."),
                                            m_astrCurrencies[nm->nRow]),
                         MB_ICONEXCLAMATION);
        return;
    }
    // The rate is kept only in the page until OnApply writes it.
    m_adRates[nm->nRow] = rate;
    SetModified();
}

BOOL CSetupOptions::OnKillActive()
{
    // Ends any open cell edit first, so a rate still being typed passes through OnSetCell's checks
    // before the page is left.
    m_grid.EndCellInput();
    // The base data exchange fills m_strVAT and m_strStep with the typed text that is checked
    // below.
    if (!CHelpPropertyPage::OnKillActive())
        return FALSE;
    double percent = 0;
    // Allowed range is 0 up to but not including 100: "19" becomes 0.19, while "100" or "-1" are
    // refused.
    if (!ParseUserNumber(m_strVAT, percent) || percent < 0.0 || percent >= 100.0)
        return Refuse(this, IDC_OPT_VAT,
                      CString::Formatted(AppText(u"\"%s\": bitte einen Prozentsatz von 0 bis unter 100 eingeben."),
                                         AppText(u"Mehrwertsteuersatz")));
    // OnApply stores m_dVAT as set here and does not parse again, so the value written is the one
    // checked when the page was last left.
    m_dVAT = percent / 100.0;
    int step = 0;
    // The step is checked only while renumbering is on. With it off, any text passes, and atoi in
    // OnApply turns non-digits into 0.
    if (m_bRenumber && (!ParseWhole(m_strStep, step) || step < 1 || step > 255))
        return Refuse(this, IDC_OPT_STEP,
                      CString::Formatted(AppText(u"\"%s\": bitte eine ganze Zahl von 1 bis 255 eingeben."),
                                         AppText(u"Schrittweite")));
    return TRUE;
}

BOOL CSetupOptions::OnApply()
{
    // Reads the controls again so the members match what is on screen at Apply time.
    UpdateData(TRUE);
    CLVPersistanceManager* pm = OpenPM();
    WriteSettingsInt(u"Structure", m_nStructure);
    WriteSettingsDouble(u"VAT", m_dVAT, 3);
    CString currency;
    // The currency is taken from the current selection and stays empty when nothing is selected.
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_OPT_CURRENCY)); combo && combo->GetCurSel() >= 0)
        combo->GetLBText(combo->GetCurSel(), currency);
    if (!currency.IsEmpty())
        WriteSettingsString(u"DefaultCurrency", currency);
    // Each rate is stored under "cur" plus its code, for example "curGBP". These are the names
    // OnInitDialog reads when no LV is open.
    for (INT_PTR i = 0; i < m_astrCurrencies.GetSize(); ++i)
        WriteSettingsDouble(CString(u"cur") + m_astrCurrencies[i], m_adRates[i], 10);
    const int step = std::atoi(m_strStep.ToUtf8().c_str());
    WriteSettingsInt(u"Renumber", m_bRenumber);
    WriteSettingsInt(u"PositionStep", step);
    // The settings are always written. The open LV, if there is one, also gets the same defaults.
    if (pm != nullptr)
        pm->SetProjectDefaults(m_nStructure, m_dVAT, currency, m_adRates, m_bRenumber, step);
    return CHelpPropertyPage::OnApply();
}

// ---- folders ----

IMPLEMENT_DYNAMIC(CSetupDir, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CSetupDir, CHelpPropertyPage)
ON_BN_CLICKED(IDC_DIR_PROJECTS_BROWSE, &CSetupDir::OnBrowseProjects)
ON_BN_CLICKED(IDC_DIR_LAYOUTS_BROWSE, &CSetupDir::OnBrowseLayouts)
ON_EN_CHANGE(IDC_DIR_PROJECTS, &CSetupDir::OnChanged)
ON_EN_CHANGE(IDC_DIR_LAYOUTS, &CSetupDir::OnChanged)
END_MESSAGE_MAP()

CSetupDir::CSetupDir() : CHelpPropertyPage(IDD_SETUP_DIR, AppText(u"Verzeichnisse"))
{
    CDialogTemplate t(AppText(u"Verzeichnisse"), 320, 200);
    t.m_dwStyle = WS_CHILD;
    // The folder fields are read-only, so their text changes only through the "..." buttons and
    // Browse.
    t.Static(AppText(u"Projekte"), kStatic, 7, 9, 60, 10)
        .Edit(IDC_DIR_PROJECTS, 70, 7, 220, 12, ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP)
        .Button(u"...", IDC_DIR_PROJECTS_BROWSE, 294, 6, 18, 14)
        .Static(AppText(u"Druckmasken"), kStatic, 7, 29, 60, 10)
        .Edit(IDC_DIR_LAYOUTS, 70, 27, 220, 12, ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP)
        .Button(u"...", IDC_DIR_LAYOUTS_BROWSE, 294, 26, 18, 14);
    Register(IDD_SETUP_DIR, t);
}

void CSetupDir::DoDataExchange(CDataExchange* pDX)
{
    CHelpPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DIR_PROJECTS, m_strProjects);
    DDX_Text(pDX, IDC_DIR_LAYOUTS, m_strLayouts);
}

BOOL CSetupDir::OnInitDialog()
{
    ReadSettingsString(u"ProjektPath", m_strProjects);
    ReadSettingsString(u"PrintLayoutsPath", m_strLayouts);
    // An empty stored setting means the default print-mask folder, and the field shows that path.
    if (m_strLayouts.IsEmpty() && App() != nullptr)
        m_strLayouts = App()->GetDefaultPrintLayoutsPath(TRUE);
    CHelpPropertyPage::OnInitDialog();
    SetModified(FALSE);
    return TRUE;
}

void CSetupDir::Browse(UINT nID, const CString& title)
{
    CString current;
    GetDlgItemText(static_cast<int>(nID), current);
    // The field's current text, mapped to a platform path, is where the folder dialog starts.
    CFolderDialog dlg(title, MapWindowsPath(current), this);
    if (dlg.DoModal() != IDOK)
        return;
    CString folder = dlg.GetFolderPath();
    // A trailing '/' is always added, so "/data/lv" becomes "/data/lv/".
    if (folder.Right(1) != u"/")
        folder += u"/";
    SetDlgItemText(static_cast<int>(nID), folder);
    SetModified();
}

void CSetupDir::OnBrowseProjects()
{
    Browse(IDC_DIR_PROJECTS, AppText(u"Ordner für Projekte"));
}

void CSetupDir::OnBrowseLayouts()
{
    Browse(IDC_DIR_LAYOUTS, AppText(u"Ordner für Masken-Dateien"));
}

BOOL CSetupDir::OnKillActive()
{
    if (!CHelpPropertyPage::OnKillActive())
        return FALSE;
    // A folder that is not there would make every save and print fail later, far from the cause.
    const std::pair<UINT, const char16_t*> fields[] = {{IDC_DIR_PROJECTS, u"Projekte"},
                                                       {IDC_DIR_LAYOUTS, u"Druckmasken"}};
    for (const auto& [id, name] : fields) {
        // The members hold the field texts because the base OnKillActive has already exchanged
        // data.
        const CString folder = id == IDC_DIR_PROJECTS ? m_strProjects : m_strLayouts;
        // The program's own print-mask folder is always accepted: it is what an empty setting means.
        if (id == IDC_DIR_LAYOUTS && App() != nullptr && App()->IsDefaultPrintLayoutsPath(folder))
            continue;
        // An empty folder passes. Focus goes to the browse button, since the field itself is
        // read-only.
        if (!folder.IsEmpty() && !PathIsFolder(MapWindowsPath(folder)))
            return Refuse(this, id == IDC_DIR_PROJECTS ? IDC_DIR_PROJECTS_BROWSE : IDC_DIR_LAYOUTS_BROWSE,
                          CString::Formatted(AppText(u"\"%s\": der Ordner \"%s\" existiert nicht."), AppText(name),
                                             folder));
    }
    return TRUE;
}

BOOL CSetupDir::OnApply()
{
    UpdateData(TRUE);
    WriteSettingsString(u"ProjektPath", m_strProjects);
    const bool isDefault = App() != nullptr && App()->IsDefaultPrintLayoutsPath(m_strLayouts);
    // The default print-mask folder is stored as empty, which OnInitDialog reads back as the
    // default.
    WriteSettingsString(u"PrintLayoutsPath", isDefault ? CString() : m_strLayouts);
    if (CLVPersistanceManager* pm = OpenPM())
        pm->SetProjectFolder(m_strProjects);
    // Puts the members back into the fields after the write.
    UpdateData(FALSE);
    return CHelpPropertyPage::OnApply();
}

// ---- abbreviations ----

IMPLEMENT_DYNAMIC(CSetupAbbr, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CSetupAbbr, CHelpPropertyPage)
ON_BN_CLICKED(IDC_ABBR_ENABLE, &CSetupAbbr::OnEnable)
ON_WM_SHOWWINDOW()
ON_NOTIFY(GN_GETCELL, IDC_ABBR_GRID, &CSetupAbbr::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_ABBR_GRID, &CSetupAbbr::OnSetCell)
ON_NOTIFY(GN_NEWROW, IDC_ABBR_GRID, &CSetupAbbr::OnNewRow)
ON_NOTIFY(GN_DELETEROW, IDC_ABBR_GRID, &CSetupAbbr::OnDeleteRow)
ON_NOTIFY(GN_ROWINSERTED, IDC_ABBR_GRID, &CSetupAbbr::OnRowInserted)
ON_NOTIFY(GN_ROWSDELETED, IDC_ABBR_GRID, &CSetupAbbr::OnRowsDeleted)
END_MESSAGE_MAP()

CSetupAbbr::CSetupAbbr() : CHelpPropertyPage(IDD_SETUP_ABBR, AppText(u"Abkürzungen"))
{
    CDialogTemplate t(AppText(u"Abkürzungen"), 320, 200);
    t.m_dwStyle = WS_CHILD;
    t.CheckBox(AppText(u"Automatische Auflösung der Textabkürzungen aktivieren"), IDC_ABBR_ENABLE, 7, 7, 300, 10);
    Register(IDD_SETUP_ABBR, t);
    // Without an open LV, m_bEnable keeps its initial value.
    if (CLVPersistanceManager* pm = OpenPM())
        m_bEnable = pm->AreAbbreviationsEnabled();
}

void CSetupAbbr::DoDataExchange(CDataExchange* pDX)
{
    CHelpPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_ABBR_ENABLE, m_bEnable);
}

BOOL CSetupAbbr::OnInitDialog()
{
    // The base runs first, so its data exchange sets the check box from m_bEnable.
    CHelpPropertyPage::OnInitDialog();
    m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, DialogRect(this, 7, 22, 306, 172), this,
                  IDC_ABBR_GRID);
    m_grid.AddColumn(GCK_TEXT, AppText(u"Abkürzung"), 12, GCO_EDITABLE);
    m_grid.AddColumn(GCK_TEXT, AppText(u"Auflösung"), 40, GCO_EDITABLE);
    m_grid.FinishColumns();
    // Restores the column layout stored under this name; OnShowWindow stores it under the same
    // name.
    m_grid.LoadLayout(u"\\TextAbbreviations");
    m_astrAbbr.RemoveAll();
    m_astrText.RemoveAll();
    // The pairs are copied into two parallel arrays, abbreviation and expansion, one index per
    // grid row.
    if (CLVPersistanceManager* pm = OpenPM(); pm && pm->GetAbbreviations())
        pm->GetAbbreviations()->GetEntries(m_astrAbbr, m_astrText);
    // One empty row after the pairs: a new pair is typed into it, as into a table.
    m_grid.SetRowCount(static_cast<long>(m_astrAbbr.GetSize()) + 1);
    m_grid.SetCurrentCell(0, 0);
    // The grid is usable only while expansion is switched on.
    m_grid.EnableWindow(m_bEnable);
    SetModified(FALSE);
    return TRUE;
}

BOOL CSetupAbbr::PreTranslateMessage(MSG* pMsg)
{
    // Return in the list belongs to the list (it opens or ends a cell, and goes on to the next row): the sheet
    // around it is not closed by it.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_grid.m_hWnd != nullptr) {
        CWnd* focus = CWnd::GetFocus();
        if (focus != nullptr && (focus == &m_grid || m_grid.IsChild(focus))) {
            // While a cell is being edited, Return ends the edit, which goes through OnSetCell,
            // and moves one row down in the same column. Otherwise Return opens the current cell.
            if (m_grid.IsEditing()) {
                m_grid.EndCellInput();
                const long row = m_grid.GetCurrentRow();
                // Does not move past the last row: with 3 pairs there are 4 rows, and Return on
                // row 3 stays there.
                if (row >= 0 && row + 1 < m_grid.GetRowCount())
                    m_grid.SetCurrentCell(row + 1, m_grid.GetCurrentColumn());
            } else {
                m_grid.EditCurrentCell();
            }
            return TRUE;
        }
    }
    return CHelpPropertyPage::PreTranslateMessage(pMsg);
}

void CSetupAbbr::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CHelpPropertyPage::OnShowWindow(bShow, nStatus);
    // The layout is stored whenever the page is hidden, that is when the user switches pages or
    // the sheet closes.
    if (!bShow && m_grid.m_hWnd != nullptr)
        m_grid.StoreLayout(u"\\TextAbbreviations");
}

void CSetupAbbr::OnEnable()
{
    m_grid.EnableWindow(IsChecked(this, IDC_ABBR_ENABLE));
    // Also sets the changed flag, because OnApply passes the enable flag to the LV only when this
    // flag is set.
    m_bEntriesChanged = 1;
    SetModified();
}

void CSetupAbbr::OnGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    // The empty row after the pairs shows nothing.
    if (nm->pValue == nullptr || nm->nRow < 0 || nm->nRow >= m_astrAbbr.GetSize())
        return;
    *nm->pValue = COleVariant(nm->nCol == 0 ? m_astrAbbr[nm->nRow] : m_astrText[nm->nRow]);
}

void CSetupAbbr::OnSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    // Row count equals the number of pairs is allowed: that is the empty row after the pairs.
    if (nm->nRow < 0 || nm->nRow > m_astrAbbr.GetSize() || nm->nCol < 0 || nm->nCol > 1)
        return;
    const CString value = VariantText(nm->pValue);
    // An empty value typed into the empty row creates no pair. Otherwise the arrays grow first, so
    // the assignment below hits a valid index.
    if (nm->nRow == m_astrAbbr.GetSize()) {
        // Typed into the empty row: a new pair, and a new empty row after it.
        if (value.IsEmpty())
            return;
        m_astrAbbr.Add(CString());
        m_astrText.Add(CString());
        // Keeps exactly one empty row after the pairs.
        m_grid.SetRowCount(static_cast<long>(m_astrAbbr.GetSize()) + 1);
    }
    if (nm->nCol == 0)
        m_astrAbbr[nm->nRow] = value;
    else
        m_astrText[nm->nRow] = value;
    m_bEntriesChanged = 1;
    SetModified();
}

void CSetupAbbr::OnNewRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    // The empty last row is where a new pair goes: Insert and Down on the last row lead there.
    m_grid.SetCurrentCell(static_cast<long>(m_astrAbbr.GetSize()), 0);
}

void CSetupAbbr::OnDeleteRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    // The empty last row cannot be deleted. The arrays are not touched here; they lose the pair
    // only in OnRowsDeleted.
    if (nm->nRow >= 0 && nm->nRow < m_astrAbbr.GetSize())
        m_grid.DeleteRows(nm->nRow, 1);
}

void CSetupAbbr::OnRowInserted(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    long row = nm->nRow;
    // A row out of range is clamped to the end of the pairs: with 2 pairs, row -1 inserts at 2,
    // just before the empty row.
    if (row < 0 || row > m_astrAbbr.GetSize())
        row = static_cast<long>(m_astrAbbr.GetSize());
    m_astrAbbr.InsertAt(row, CString());
    m_astrText.InsertAt(row, CString());
}

void CSetupAbbr::OnRowsDeleted(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    *pResult = 1;
    // One pair per notification, at the notified row.
    if (nm->nRow < 0 || nm->nRow >= m_astrAbbr.GetSize())
        return;
    m_astrAbbr.RemoveAt(nm->nRow);
    m_astrText.RemoveAt(nm->nRow);
    m_bEntriesChanged = 1;
    SetModified();
}

BOOL CSetupAbbr::OnApply()
{
    // Ends any open cell edit so its value reaches the arrays before they are saved.
    m_grid.EndCellInput();
    UpdateData(TRUE);
    // Creates the key first, so the value below has a key to be written into.
    RegCreateKeyW(HKEY_CURRENT_USER, LvShell().GetRegistryKey());
    RegSetValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"EnableTextAbbreviations",
                 static_cast<DWORD>(m_bEnable ? 1 : 0));
    // The dictionary is rewritten only after an edit, a deletion, or a click on the enable box.
    if (m_bEntriesChanged) {
        if (CLVPersistanceManager* pm = OpenPM()) {
            pm->SetAbbreviationsEnabled(m_bEnable);
            if (CTextAbbreviations* abbr = pm->GetAbbreviations()) {
                abbr->SetEntries(m_astrAbbr, m_astrText);
                // A failed save is only reported. The grid still reloads from the dictionary, and
                // the flag is still reset.
                if (!abbr->Save())
                    PromptMessageBox(CString::Formatted(AppText(u"Die Datei \"%s\" konnte nicht geschrieben werden."),
                                                        abbr->GetPath()),
                                     MB_ICONEXCLAMATION);
                // The grid shows what the dictionary kept (pairs with an empty abbreviation are gone).
                abbr->GetEntries(m_astrAbbr, m_astrText);
                m_grid.SetRowCount(static_cast<long>(m_astrAbbr.GetSize()) + 1);
                m_grid.Redraw();
            }
        }
        m_bEntriesChanged = 0;
    }
    return CHelpPropertyPage::OnApply();
}

// ---- print layout ----

namespace {
struct Heading
{
    const char16_t* label;
    const char16_t* setting;
};
// Entry i belongs to control IDC_CAP_HEADING0 + i, so this order decides both the row on the page
// and the control id.
constexpr Heading kHeadings[] = {
    {u"Normalposition", u"VTNormal"},          {u"Textposition", u"VTTextPos"},
    {u"Zu-/Abschlagsposition", u"VTZuAbschlag"}, {u"Stundenlohnposition", u"VTStundenLohn"},
    {u"Materialposition", u"VTMaterial"},      {u"Alternativposition", u"VTAlternativ"},
    {u"Eventualposition", u"VTEventual"},      {u"Bedarfsposition mit GP", u"VTBedarfMit"},
    {u"Bedarfsposition ohne GP", u"VTBedarfOhne"}, {u"Bauseitsposition", u"VTBauseits"},
};
// Written in this order at Apply.
constexpr const char16_t* kHeadingOrder[] = {u"VTBedarfMit", u"VTBedarfOhne", u"VTBauseits", u"VTEventual",
                                             u"VTMaterial",  u"VTAlternativ", u"VTNormal",   u"VTStundenLohn",
                                             u"VTTextPos",   u"VTZuAbschlag"};
// Each pair links a marker's edit control to its setting name.
constexpr std::pair<UINT, const char16_t*> kMarkers[] = {
    {IDC_CAP_EP, u"EPpfix"}, {IDC_CAP_GP, u"GPpfix"}, {IDC_CAP_MAT, u"MATpfix"}, {IDC_CAP_LOHN, u"LOHNpfix"}};

// A linear search by setting name. It returns 0 when the name is not in kHeadings.
UINT HeadingId(const char16_t* setting)
{
    for (size_t i = 0; i < std::size(kHeadings); ++i)
        if (CString(kHeadings[i].setting) == setting)
            return IDC_CAP_HEADING0 + static_cast<UINT>(i);
    return 0;
}

// The logo as the field shows it: the file name alone when it lies in the print-mask folder.
CString ShortLogo(const CString& file)
{
    // Empty text stays empty, and without a CLVApp the name is returned unchanged.
    if (App() == nullptr || file.IsEmpty())
        return file;
    return App()->GetHeadLogoFile(TRUE, file);
}
} // namespace

BEGIN_MESSAGE_MAP(CSetupCaption, CHelpPropertyPage)
ON_NOTIFY(UDN_DELTAPOS, IDC_CAP_SPIN, &CSetupCaption::OnSpin)
ON_BN_CLICKED(IDC_CAP_LOGO_BROWSE, &CSetupCaption::OnBrowseLogo)
ON_EN_CHANGE(IDC_CAP_ACTIVE, &CSetupCaption::OnChanged)
ON_EN_CHANGE(IDC_CAP_LOCKED, &CSetupCaption::OnChanged)
ON_EN_CHANGE(IDC_CAP_EP, &CSetupCaption::OnChanged)
ON_EN_CHANGE(IDC_CAP_GP, &CSetupCaption::OnChanged)
ON_EN_CHANGE(IDC_CAP_LOHN, &CSetupCaption::OnChanged)
ON_EN_CHANGE(IDC_CAP_MAT, &CSetupCaption::OnChanged)
ON_EN_CHANGE(IDC_CAP_LOGO, &CSetupCaption::OnChanged)
END_MESSAGE_MAP()

CSetupCaption::CSetupCaption() : CHelpPropertyPage(IDD_SETUP_CAPTION, AppText(u"Druckbild"))
{
    CDialogTemplate t(AppText(u"Druckbild"), 406, 236);
    t.m_dwStyle = WS_CHILD;
    t.Control(u"Button", AppText(u"Positionsüberschriften"), kStatic, BS_GROUPBOX, 4, 2, 246, 192)
        .Static(AppText(u"In diesem Dialog können für die verschiedenen Positionsarten Überschriften definiert "
                        u"werden, die über dem Positionstext ausgegeben werden."),
                kStatic, 10, 14, 234, 30);
    // Rows are 14 dialog units apart from y 48. The tenth row sits at 48 + 9 × 14 = 174 and ends
    // at 186, inside the group box that ends at 194.
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        const int y = 48 + static_cast<int>(i) * 14;
        t.Static(AppText(kHeadings[i].label), kStatic, 10, y + 2, 102, 10)
            .Edit(IDC_CAP_HEADING0 + static_cast<UINT>(i), 114, y, 130, 12);
    }
    t.Control(u"Button", AppText(u"Ersetzungen in der Maske"), kStatic, BS_GROUPBOX, 256, 2, 146, 70)
        .Static(AppText(u"aktives Feld"), kStatic, 262, 16, 70, 10)
        .Edit(IDC_CAP_ACTIVE, 334, 14, 14, 12)
        .Static(AppText(u"z.B. ....."), kStatic, 352, 16, 46, 10)
        .Static(AppText(u"gesperrtes Feld"), kStatic, 262, 33, 70, 10)
        .Edit(IDC_CAP_LOCKED, 334, 31, 14, 12)
        .Static(AppText(u"z.B. ///"), kStatic, 352, 33, 46, 10)
        .Static(AppText(u"Anzahl der Zeichen"), kStatic, 262, 52, 90, 10)
        .Edit(IDC_CAP_COUNT, 354, 50, 20, 12, ES_READONLY | WS_TABSTOP)
        .Control(u"msctls_updown32", CString(), IDC_CAP_SPIN, WS_TABSTOP, 375, 50, 10, 12)
        .Control(u"Button", AppText(u"Kennzeichen"), kStatic, BS_GROUPBOX, 256, 76, 146, 76)
        .Static(AppText(u"Kennzeichen EP"), kStatic, 262, 90, 90, 10)
        .Edit(IDC_CAP_EP, 356, 88, 42, 12)
        .Static(AppText(u"Kennzeichen GP"), kStatic, 262, 105, 90, 10)
        .Edit(IDC_CAP_GP, 356, 103, 42, 12)
        .Static(AppText(u"Kennzeichen Lohn"), kStatic, 262, 120, 90, 10)
        .Edit(IDC_CAP_LOHN, 356, 118, 42, 12)
        .Static(AppText(u"Kennzeichen Material"), kStatic, 262, 135, 90, 10)
        .Edit(IDC_CAP_MAT, 356, 133, 42, 12)
        .Static(AppText(u"Einige Bereiche des Ausdrucks können hier direkt angepasst werden."), kStatic, 256, 158,
                146, 30)
        .Static(AppText(u"Firmenlogo für Ausdruck"), kStatic, 4, 204, 110, 10)
        .Edit(IDC_CAP_LOGO, 116, 202, 260, 12, ES_AUTOHSCROLL | WS_TABSTOP)
        .Button(u"...", IDC_CAP_LOGO_BROWSE, 380, 201, 20, 14);
    Register(IDD_SETUP_CAPTION, t);
}

BOOL CSetupCaption::OnInitDialog()
{
    CHelpPropertyPage::OnInitDialog();
    m_spin.SubclassDlgItem(IDC_CAP_SPIN, this);
    CString active;
    ReadSettingsString(u"aktiv", active);
    // The count is the length of the stored fill string: "....." gives 5. The field shows only its
    // first character.
    m_nCount = active.GetLength();
    SetDlgItemText(IDC_CAP_ACTIVE, active.Left(1));
    CString locked;
    ReadSettingsString(u"naktiv", locked);
    SetDlgItemText(IDC_CAP_LOCKED, locked.Left(1));
    SetDlgItemText(IDC_CAP_COUNT, CString::Formatted(u"%d", m_nCount));
    for (const auto& [id, name] : kMarkers) {
        CString text;
        ReadSettingsString(name, text);
        SetDlgItemText(static_cast<int>(id), text);
    }
    for (const Heading& h : kHeadings) {
        CString text;
        ReadSettingsString(h.setting, text);
        SetDlgItemText(static_cast<int>(HeadingId(h.setting)), text);
    }
    for (UINT id : {IDC_CAP_ACTIVE, IDC_CAP_LOCKED})
        ::SendMessage(GetDlgItem(static_cast<int>(id))->m_hWnd, EM_LIMITTEXT, 1, 0);
    // Remembers the logo text as shown, so OnApply can tell whether the user changed it.
    m_strShownLogo = App() ? App()->GetHeadLogoFile(TRUE) : CString();
    SetDlgItemText(IDC_CAP_LOGO, m_strShownLogo);
    // Headings change the page too.
    SetModified(FALSE);
    return TRUE;
}

void CSetupCaption::OnSpin(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    *pResult = 1; // the page keeps the count itself
    // A delta of zero or below raises the count and a positive delta lowers it, within 2..15, with
    // a beep at each limit. For example, 3 lowered gives 2, while 2 lowered stays 2 and beeps. An
    // empty stored string starts at 0, so one step up gives 1.
    if (nm->iDelta <= 0) {
        if (m_nCount >= 15) {
            m_nCount = 15;
            MessageBeep(MB_ICONEXCLAMATION);
        } else {
            ++m_nCount;
        }
    } else {
        if (m_nCount < 3) {
            m_nCount = 2;
            MessageBeep(MB_ICONEXCLAMATION);
        } else {
            --m_nCount;
        }
    }
    SetDlgItemText(IDC_CAP_COUNT, CString::Formatted(u"%d", m_nCount));
    SetModified();
}

void CSetupCaption::OnBrowseLogo()
{
    // The dialog starts at the full path of the current logo and in that file's folder.
    CString current = App() ? App()->GetHeadLogoFile(FALSE) : CString();
    const CString chosen = CPromptService::Instance().FileDialog(
        true, AppText(u"Datei zeigen"), current,
        CString::Formatted(u"%s (*.bmp *.png *.jpg *.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|BMP (*.bmp)|*.bmp|PNG (*.png)|*.png|"
                           u"JPEG (*.jpg *.jpeg)|*.jpg;*.jpeg|",
                           AppText(u"Bilddateien")),
        u"bmp", PathFolderOf(current));
    if (chosen.IsEmpty())
        return;
    // The choice is shown short when it lies in the print-mask folder.
    SetDlgItemText(IDC_CAP_LOGO, ShortLogo(chosen));
    SetModified();
}

BOOL CSetupCaption::OnApply()
{
    auto text = [this](UINT id) {
        CString t;
        GetDlgItemText(static_cast<int>(id), t);
        return t;
    };
    // A logo typed or chosen is taken when the print can draw it (the print's own reader decides, and says why
    // not); nothing of the page is stored before.
    CString logo = text(IDC_CAP_LOGO);
    logo.Trim();
    // A name with no leading '/' and no ':' is taken as relative and resolved in the print-mask
    // folder, so "logo.png" becomes that folder plus "logo.png".
    if (CLVApp* app = App(); app != nullptr && !logo.IsEmpty() && logo[0] != u'/' && logo.Find(u':') < 0)
        logo = app->GetPrintLayoutsPath(FALSE) + logo;
    QImage picture;
    CString why;
    // The picture is read only when the field differs from what was shown. Returning FALSE keeps
    // the sheet open and writes nothing.
    if (!logo.IsEmpty() && text(IDC_CAP_LOGO) != m_strShownLogo && !CPrintEngine::ReadPicture(logo, picture, why)) {
        PromptMessageBox(CString::Formatted(AppText(u"Das Firmenlogo '%s' wird nicht übernommen: %s."), logo, why),
                         MB_OK | MB_ICONSTOP);
        if (CWnd* edit = GetDlgItem(IDC_CAP_LOGO))
            edit->SetFocus();
        return FALSE;
    }
    for (const char16_t* name : kHeadingOrder)
        WriteSettingsString(name, text(HeadingId(name)));
    // The markers are written in a fixed order, EP, GP, MAT, LOHN, by matching each name against
    // kMarkers.
    for (const char16_t* name : {u"EPpfix", u"GPpfix", u"MATpfix", u"LOHNpfix"})
        for (const auto& [id, setting] : kMarkers)
            if (CString(setting) == name)
                WriteSettingsString(name, text(id));
    // An empty field falls back to '.' for active fields and '/' for locked ones.
    CString active = text(IDC_CAP_ACTIVE).Left(1);
    if (active.IsEmpty())
        active = u".";
    CString locked = text(IDC_CAP_LOCKED).Left(1);
    if (locked.IsEmpty())
        locked = u"/";
    CString activeFill;
    CString lockedFill;
    // Each fill string repeats its character count times: '.' with 5 gives ".....". A count of 0
    // writes empty strings.
    for (int i = 0; i < m_nCount; ++i) {
        activeFill += active;
        lockedFill += locked;
    }
    WriteSettingsString(u"aktiv", activeFill);
    WriteSettingsString(u"naktiv", lockedFill);
    if (CLVApp* app = App()) {
        logo = app->GetHeadLogoFile(FALSE, logo);
        // A logo equal to the default is stored as empty.
        WriteSettingsString(u"HeadLogoFile",
                            CFilePath::IsEqual(logo, app->GetDefaultHeadLogoFile()) ? CString() : logo);
    }
    CTravex::InitLayoutParams();
    return CHelpPropertyPage::OnApply();
}

// ---- calculation ----

namespace {
// Field names in grid column order: two text columns, then the two price columns.
const char16_t* const kFeeFields[] = {u"FT_ShortName", u"FT_LongName", u"FT_EK", u"FT_VK"};
const char16_t* const kOtherFields[] = {u"OT_ShortName", u"OT_LongName", u"OT_EK", u"OT_VK"};

long RecordCount(CDaoRecordset* rs)
{
    if (rs == nullptr)
        return 0;
    // An empty recordset gives 0 at once. Otherwise MoveLast is needed, because DAO counts only
    // the records already visited. This leaves the cursor on the last record, so callers must
    // position it again.
    if (rs->IsBOF() && rs->IsEOF())
        return 0;
    rs->MoveLast();
    return rs->GetRecordCount();
}
} // namespace

IMPLEMENT_DYNAMIC(CSetupKalk, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CSetupKalk, CHelpPropertyPage)
ON_EN_CHANGE(IDC_KALK_UNIT, &CSetupKalk::OnChanged)
ON_EN_CHANGE(IDC_KALK_TZ, &CSetupKalk::OnChanged)
ON_EN_CHANGE(IDC_KALK_TN, &CSetupKalk::OnChanged)
ON_EN_CHANGE(IDC_KALK_ADDMAT, &CSetupKalk::OnChanged)
ON_EN_CHANGE(IDC_KALK_ADDFEE, &CSetupKalk::OnChanged)
ON_NOTIFY(GN_GETCELL, IDC_KALK_FEES, &CSetupKalk::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_KALK_FEES, &CSetupKalk::OnSetCell)
ON_NOTIFY(GN_NEWROW, IDC_KALK_FEES, &CSetupKalk::OnNewRow)
ON_NOTIFY(GN_DELETEROW, IDC_KALK_FEES, &CSetupKalk::OnDeleteRow)
ON_NOTIFY(GN_GETCELL, IDC_KALK_OTHERS, &CSetupKalk::OnGetCell)
ON_NOTIFY(GN_SETCELL, IDC_KALK_OTHERS, &CSetupKalk::OnSetCell)
ON_NOTIFY(GN_NEWROW, IDC_KALK_OTHERS, &CSetupKalk::OnNewRow)
ON_NOTIFY(GN_DELETEROW, IDC_KALK_OTHERS, &CSetupKalk::OnDeleteRow)
END_MESSAGE_MAP()

CSetupKalk::CSetupKalk() : CHelpPropertyPage(IDD_SETUP_KALK, AppText(u"Kalkulation"))
{
    CDialogTemplate t(AppText(u"Kalkulation"), 340, 230);
    t.m_dwStyle = WS_CHILD;
    t.Static(AppText(u"Lohneinheit:"), kStatic, 7, 9, 78, 10)
        .Edit(IDC_KALK_UNIT, 88, 7, 50, 12)
        .Static(AppText(u"Entspricht:"), kStatic, 160, 9, 64, 10)
        .Edit(IDC_KALK_TZ, 228, 7, 24, 12)
        .Static(u"/", kStatic, 255, 9, 6, 10)
        .Edit(IDC_KALK_TN, 263, 7, 24, 12)
        .Static(AppText(u"Stunden"), kStatic, 291, 9, 40, 10)
        .Static(AppText(u"Materialzuschlag:"), kStatic, 7, 27, 78, 10)
        .Edit(IDC_KALK_ADDMAT, 88, 25, 50, 12)
        .Static(u"%", kStatic, 141, 27, 8, 10)
        .Static(AppText(u"Lohnzuschlag:"), kStatic, 160, 27, 64, 10)
        .Edit(IDC_KALK_ADDFEE, 228, 25, 50, 12)
        .Static(u"%", kStatic, 281, 27, 8, 10)
        .Control(u"Button", AppText(u"Lohnarten"), kStatic, BS_GROUPBOX, 4, 42, 312, 92)
        .Control(u"Button", AppText(u"Sonstige Leistungen"), kStatic, BS_GROUPBOX, 4, 136, 312, 92);
    Register(IDD_SETUP_KALK, t);
}

CSetupKalk::~CSetupKalk()
{
    // The transaction that the last Apply opened ends with the sheet.
    if (m_bCommitted && m_bSetup)
        CzanKalk::commitSetupMode();
}

void CSetupKalk::DoDataExchange(CDataExchange* pDX)
{
    CHelpPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_KALK_UNIT, m_strUnit);
    DDX_Text(pDX, IDC_KALK_TZ, m_strTZ);
    DDX_Text(pDX, IDC_KALK_TN, m_strTN);
    DDX_Text(pDX, IDC_KALK_ADDMAT, m_strAddMat);
    DDX_Text(pDX, IDC_KALK_ADDFEE, m_strAddFee);
}

CDaoRecordset* CSetupKalk::RecordsetOf(UINT nID) const
{
    // Any id other than the fee grid selects the other recordset.
    return nID == IDC_KALK_FEES ? CzanKalk::getFeeRec() : CzanKalk::getOtherRec();
}

CGridCtrl* CSetupKalk::GridOf(UINT nID)
{
    return nID == IDC_KALK_FEES ? &m_fees : &m_others;
}

BOOL CSetupKalk::OnInitDialog()
{
    // Starts the calculation transaction before any value is read. m_bSetup tells OnSheetCancel
    // and the destructor that it exists.
    CzanKalk::startSetupMode();
    m_bSetup = true;
    m_strUnit = CzanKalk::getBaseData(u"FEE_DIM");
    // atoi normalises the stored text, so a non-numeric value shows as "0".
    m_strTZ = CString::Formatted(u"%d", std::atoi(CzanKalk::getBaseData(u"FEE_TZ").ToUtf8().c_str()));
    m_strTN = CString::Formatted(u"%d", std::atoi(CzanKalk::getBaseData(u"FEE_TN").ToUtf8().c_str()));
    // The surcharge is stored as a factor and shown, after conversion by multiToAdditional, with
    // two decimals.
    m_strAddMat = FormatNumber(CzanKalk::multiToAdditional(CzanKalk::getBaseFactor(u"ADD_MAT")), 2);
    m_strAddFee = FormatNumber(CzanKalk::multiToAdditional(CzanKalk::getBaseFactor(u"ADD_FEE")), 2);
    CHelpPropertyPage::OnInitDialog();
    for (UINT id : {IDC_KALK_FEES, IDC_KALK_OTHERS}) {
        CGridCtrl* grid = GridOf(id);
        // The grid tops, 52 and 146, sit just inside the group boxes that start at 42 and 136.
        const int top = id == IDC_KALK_FEES ? 52 : 146;
        grid->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, DialogRect(this, 10, top, 300, 78), this, id);
        grid->AddColumn(GCK_TEXT, AppText(u"Kürzel"), 8, GCO_EDITABLE);
        grid->AddColumn(GCK_TEXT, AppText(u"Name"), 24, GCO_EDITABLE);
        grid->AddColumn(GCK_AMOUNT, AppText(u"EK"), 9, GCO_EDITABLE | GCO_NUMERIC);
        grid->AddColumn(GCK_AMOUNT, AppText(u"VK"), 9, GCO_EDITABLE | GCO_NUMERIC);
        grid->FinishColumns();
        grid->SetRowCount(RecordCount(RecordsetOf(id)));
    }
    SetModified(FALSE);
    return TRUE;
}

void CSetupKalk::OnGetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    const UINT id = static_cast<UINT>(pNMHDR->idFrom);
    CDaoRecordset* rs = RecordsetOf(id);
    // RecordCount is evaluated for each cell, so every read also moves to the last record and then
    // back to the row.
    if (rs == nullptr || nm->pValue == nullptr || nm->nCol < 0 || nm->nCol > 3 || nm->nRow < 0 ||
        nm->nRow >= RecordCount(rs))
        return;
    const char16_t* const* fields = id == IDC_KALK_FEES ? kFeeFields : kOtherFields;
    try {
        rs->SetAbsolutePosition(nm->nRow);
        COleVariant v = rs->GetFieldValue(fields[nm->nCol]);
        // Columns 0 and 1 are text; columns 2 and 3 are read as doubles.
        if (nm->nCol < 2)
            *nm->pValue = COleVariant(LvVarText(v));
        else
            *nm->pValue = COleVariant(LvVarDouble(v));
    } catch (CDaoException* e) {
        ReportException(u"SetupKalk", __LINE__, e);
    }
}

void CSetupKalk::OnSetCell(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    const UINT id = static_cast<UINT>(pNMHDR->idFrom);
    CDaoRecordset* rs = RecordsetOf(id);
    // Writes only into existing records. New rows come only from OnNewRow.
    if (rs == nullptr || nm->nCol < 0 || nm->nCol > 3 || nm->nRow < 0 || nm->nRow >= RecordCount(rs)) {
        nm->bAccepted = FALSE;
        return;
    }
    const char16_t* const* fields = id == IDC_KALK_FEES ? kFeeFields : kOtherFields;
    COleVariant value;
    if (nm->nCol < 2) {
        // The two text columns take any text, even an empty one.
        value = COleVariant(VariantText(nm->pValue));
    } else {
        double number = 0;
        if (!VariantNumber(nm->pValue, number)) {
            nm->bAccepted = FALSE;
            PromptMessageBox(CString::Formatted(AppText(u"\"%s\": bitte eine Zahl eingeben."),
                                                GridOf(id)->GetColumnHeader(nm->nCol)),
                             MB_ICONEXCLAMATION);
            return;
        }
        value = COleVariant(number);
    }
    try {
        // Each cell is written to its record at once, inside the calculation transaction, so
        // OnSheetCancel can still roll it back.
        rs->SetAbsolutePosition(nm->nRow);
        rs->Edit();
        rs->SetFieldValue(fields[nm->nCol], value);
        rs->Update();
        SetModified();
    } catch (CDaoException* e) {
        // On a DAO error the grid is told that the value was not taken.
        nm->bAccepted = FALSE;
        ReportException(u"SetupKalk", __LINE__, e);
    }
}

void CSetupKalk::OnNewRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    const UINT id = static_cast<UINT>(pNMHDR->idFrom);
    CDaoRecordset* rs = RecordsetOf(id);
    const long count = RecordCount(rs);
    // Only appending: a row asked for in the middle is not made.
    if (rs == nullptr || nm->nRow < count)
        return;
    const char16_t* const* fields = id == IDC_KALK_FEES ? kFeeFields : kOtherFields;
    try {
        rs->AddNew();
        // A new record is named "neu" plus count + 1, so the third one is "neu 3". Both prices
        // start at 0.
        rs->SetFieldValue(fields[0], COleVariant(CString::Formatted(u"%s %d", AppText(u"neu"), static_cast<int>(count + 1))));
        rs->SetFieldValue(fields[2], COleVariant(0.0));
        rs->SetFieldValue(fields[3], COleVariant(0.0));
        rs->Update();
        // Requery makes the new record count, so the row count and positions match the table.
        rs->Requery();
        GridOf(id)->SetRowCount(RecordCount(rs));
        GridOf(id)->Redraw();
        SetModified();
    } catch (CDaoException* e) {
        ReportException(u"SetupKalk", __LINE__, e);
    }
}

void CSetupKalk::OnDeleteRow(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMGRID*>(pNMHDR);
    nm->bDone = TRUE;
    *pResult = 1;
    const UINT id = static_cast<UINT>(pNMHDR->idFrom);
    CDaoRecordset* rs = RecordsetOf(id);
    long count = RecordCount(rs);
    if (rs == nullptr || nm->nRow < 0 || nm->nRow >= count)
        return;
    // At least one row is deleted. Deletion stops at the end of the set: asking for 3 rows from
    // row 3 of 5 (counting from 0) deletes rows 3 and 4.
    const long n = nm->nCount > 0 ? nm->nCount : 1;
    try {
        rs->SetAbsolutePosition(nm->nRow);
        for (long i = 0; i < n && !rs->IsEOF(); ++i) {
            rs->Delete();
            rs->MoveNext();
        }
        rs->Requery();
        GridOf(id)->SetRowCount(RecordCount(rs));
        GridOf(id)->Redraw();
        SetModified();
    } catch (CDaoException* e) {
        ReportException(u"SetupKalk", __LINE__, e);
    }
}

BOOL CSetupKalk::OnKillActive()
{
    // Ends cell edits in both grids, so their values are written before the page is left.
    m_fees.EndCellInput();
    m_others.EndCellInput();
    if (!CHelpPropertyPage::OnKillActive())
        return FALSE;
    int n = 0;
    // The numerator must be a whole number of 1 or more; "0", "" or "1,5" are refused.
    if (!ParseWhole(m_strTZ, n) || n < 1)
        return Refuse(this, IDC_KALK_TZ,
                      CString::Formatted(AppText(u"\"%s\": bitte eine ganze Zahl ab 1 eingeben."),
                                         AppText(u"Entspricht (Zähler)")));
    // A denominator of 0 would divide every wage time by 0.
    if (!ParseWhole(m_strTN, n) || n < 1)
        return Refuse(this, IDC_KALK_TN,
                      CString::Formatted(AppText(u"\"%s\": bitte eine ganze Zahl ab 1 eingeben."),
                                         AppText(u"Entspricht (Nenner)")));
    double d = 0;
    // A surcharge must be above -100: "-99,5" passes, "-100" is refused.
    if (!ParseUserNumber(m_strAddMat, d) || d <= -100.0)
        return Refuse(this, IDC_KALK_ADDMAT,
                      CString::Formatted(AppText(u"\"%s\": bitte einen Prozentsatz über -100 eingeben."),
                                         AppText(u"Materialzuschlag")));
    if (!ParseUserNumber(m_strAddFee, d) || d <= -100.0)
        return Refuse(this, IDC_KALK_ADDFEE,
                      CString::Formatted(AppText(u"\"%s\": bitte einen Prozentsatz über -100 eingeben."),
                                         AppText(u"Lohnzuschlag")));
    return TRUE;
}

BOOL CSetupKalk::OnApply()
{
    UpdateData(TRUE);
    double mat = 0;
    double fee = 0;
    // The return values are ignored because OnKillActive has already checked these texts.
    ParseUserNumber(m_strAddMat, mat);
    ParseUserNumber(m_strAddFee, fee);
    CzanKalk::setBaseData(u"FEE_DIM", m_strUnit);
    CzanKalk::setBaseData(u"FEE_TZ", CString::Formatted(u"%d", std::atoi(m_strTZ.ToUtf8().c_str())));
    CzanKalk::setBaseData(u"FEE_TN", CString::Formatted(u"%d", std::atoi(m_strTN.ToUtf8().c_str())));
    // The surcharges are stored as factors, converted by additionalToMulti and written with %f.
    CzanKalk::setBaseData(u"ADD_MAT", CString::Formatted(u"%f", CzanKalk::additionalToMulti(mat)));
    CzanKalk::setBaseData(u"ADD_FEE", CString::Formatted(u"%f", CzanKalk::additionalToMulti(fee)));
    m_fees.EndCellInput();
    m_others.EndCellInput();
    // Commits, then opens a new transaction at once, so changes made after Apply can still be
    // cancelled. Once m_bCommitted is set, the destructor commits that new transaction too, unless
    // OnSheetCancel runs first.
    CzanKalk::commitSetupMode();
    CzanKalk::startSetupMode();
    m_bCommitted = 1;
    return CHelpPropertyPage::OnApply();
}

void CSetupKalk::OnSheetCancel()
{
    if (m_bSetup) {
        CzanKalk::cancelSetupMode();
        // The open recordsets still hold the rows of the rolled-back transaction: they read the table again.
        for (CDaoRecordset* rs : {CzanKalk::getFeeRec(), CzanKalk::getOtherRec()})
            if (rs != nullptr) {
                try {
                    rs->Requery();
                } catch (CDaoException* e) {
                    ReportException(u"SetupKalk", __LINE__, e);
                }
            }
    }
    // Resetting both flags stops the destructor from committing.
    m_bSetup = false;
    m_bCommitted = 0;
}

// ---- brand editions ----

IMPLEMENT_DYNAMIC(CSetupTormak, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CSetupTormak, CHelpPropertyPage)
ON_BN_CLICKED(IDC_TORMAK_MODELNR, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_PREFIX, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_START, &CSetupTormak::OnChanged)
ON_CONTROL(CBN_EDITCHANGE, IDC_TORMAK_STEP, &CSetupTormak::OnChanged)
ON_CONTROL(CBN_SELCHANGE, IDC_TORMAK_STEP, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_DEPT, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_NAME, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_PHONE, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_FAX, &CSetupTormak::OnChanged)
ON_EN_CHANGE(IDC_TORMAK_MAIL, &CSetupTormak::OnChanged)
END_MESSAGE_MAP()

namespace {
// maxChars is the length OnApply cuts the field text to.
struct TormakField
{
    UINT nID;
    const char16_t* label;
    const char16_t* name;
    int maxChars;
};
// The order must match the member array in OnInitDialog, which subclasses and binds the fields by
// index.
constexpr TormakField kClerk[] = {
    {IDC_TORMAK_DEPT, u"Abteilung", u"BearbeiterAbteilung", 64}, {IDC_TORMAK_NAME, u"Name", u"BearbeiterName", 64},
    {IDC_TORMAK_PHONE, u"Telefon", u"BearbeiterTelefon", 32},   {IDC_TORMAK_FAX, u"Telefax", u"BearbeiterTelefax", 32},
    {IDC_TORMAK_MAIL, u"E-Mail", u"BearbeiterMail", 64},
};

CString EditionBrand()
{
    const CString edition = CLocalizer::GetEditionName();
    // Falls back to the version name when the edition has no name.
    return edition.IsEmpty() ? CLocalizer::GetVersionName() : edition;
}
} // namespace

CSetupTormak::CSetupTormak()
    : CHelpPropertyPage(IsVersion(u"TormakViaLV") ? IDD_SETUP_TORMAK : IDD_SETUP_TORMAK_SHORT, EditionBrand())
{
    // The full page adds offer numbering and clerk defaults to the model-number box.
    m_bFull = IsVersion(u"TormakViaLV") != 0;
    CDialogTemplate s(EditionBrand(), 320, 200);
    s.m_dwStyle = WS_CHILD;
    s.CheckBox(AppText(u"Modellnummer zu Positionstexten hinzufügen"), IDC_TORMAK_MODELNR, 7, 7, 300, 10);
    Register(IDD_SETUP_TORMAK_SHORT, s);
    // The full template starts as a copy of the short one, so the model-number box sits in the
    // same place in both.
    CDialogTemplate t = s;
    t.Control(u"Button", AppText(u"Automatische Vergabe der Angebotsnummer"), kStatic, BS_GROUPBOX, 4, 22, 312, 50)
        .Static(AppText(u"Prefix"), kStatic, 10, 36, 50, 10)
        .Edit(IDC_TORMAK_PREFIX, 70, 34, 80, 12)
        .Static(AppText(u"Startwert"), kStatic, 160, 36, 40, 10)
        .Edit(IDC_TORMAK_START, 204, 34, 60, 12, ES_AUTOHSCROLL | ES_NUMBER | WS_TABSTOP)
        .Static(AppText(u"Schrittweite"), kStatic, 10, 54, 50, 10)
        .Combo(IDC_TORMAK_STEP, 70, 52, 40, 13, CBS_DROPDOWN | WS_TABSTOP)
        .Control(u"Button", AppText(u"Vorgabewerte für den Sachbearbeiter"), kStatic, BS_GROUPBOX, 4, 76, 312, 86);
    for (size_t i = 0; i < std::size(kClerk); ++i) {
        const int y = 88 + static_cast<int>(i) * 14;
        t.Static(AppText(kClerk[i].label), kStatic, 10, y + 2, 56, 10).Edit(kClerk[i].nID, 70, y, 200, 12);
    }
    Register(IDD_SETUP_TORMAK, t);
}

void CSetupTormak::OnChanged()
{
    // Notifications sent while m_controls loads its values do not mark the page modified.
    if (!m_controls.IsLoading())
        SetModified();
}

BOOL CSetupTormak::OnInitDialog()
{
    CHelpPropertyPage::OnInitDialog();
    // Each control is subclassed before it is added, so m_controls binds it to the named value.
    m_modelNr.SubclassDlgItem(IDC_TORMAK_MODELNR, this);
    m_controls.Add(&m_modelNr, u"AppendModelNr");
    if (m_bFull) {
        m_prefix.SubclassDlgItem(IDC_TORMAK_PREFIX, this);
        m_controls.Add(&m_prefix, u"OfferNrPrefix");
        CPCEdit<CEdit>* clerk[] = {&m_dept, &m_name, &m_phone, &m_fax, &m_mail};
        for (size_t i = 0; i < std::size(kClerk); ++i) {
            clerk[i]->SubclassDlgItem(kClerk[i].nID, this);
            m_controls.Add(clerk[i], kClerk[i].name);
        }
    }
    // The values live in the settings, where the LV layer reads them.
    m_controls.InitRegistry(HKEY_CURRENT_USER, SettingsKey(), 1, 0);
    if (m_bFull) {
        if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_TORMAK_STEP)))
            for (int i = 1; i <= 10; ++i)
                combo->AddString(CString::Formatted(u"%d", i));
        int start = 1;
        int step = 1;
        // Offer numbering comes from the open LV; without one it comes from the settings, with 1
        // and 1 as defaults.
        if (CLVPersistanceManager* pm = OpenPM()) {
            start = pm->GetOfferNumber();
            step = pm->GetOfferNumberStep();
        } else {
            ReadSettingsInt(u"OfferNrStartWert", start);
            ReadSettingsInt(u"OfferNrStep", step);
        }
        SetDlgItemText(IDC_TORMAK_START, CString::Formatted(u"%d", start));
        SetDlgItemText(IDC_TORMAK_STEP, CString::Formatted(u"%u", static_cast<unsigned>(step)));
    }
    SetModified(FALSE);
    return TRUE;
}

BOOL CSetupTormak::OnApply()
{
    UpdateData(TRUE);
    // Cuts the field's text to maxChars in the control itself and returns what the control then
    // holds. A 20-character prefix, for example, becomes 16 characters.
    auto cut = [this](UINT id, int maxChars) {
        CString text;
        GetDlgItemText(static_cast<int>(id), text);
        if (text.GetLength() > maxChars)
            SetDlgItemText(static_cast<int>(id), text.Left(maxChars));
        GetDlgItemText(static_cast<int>(id), text);
        return text;
    };
    if (m_bFull) {
        // Cutting happens before SaveAll, so the stored values are the shortened ones.
        cut(IDC_TORMAK_PREFIX, 16);
        for (const TormakField& f : kClerk)
            cut(f.nID, f.maxChars);
    }
    m_controls.SaveAll();
    CLVPersistanceManager* pm = OpenPM();
    if (m_bFull) {
        // At most 9 digits for the start value, so atoi stays within an int.
        const int start = std::atoi(cut(IDC_TORMAK_START, 9).ToUtf8().c_str());
        const int step = std::atoi(cut(IDC_TORMAK_STEP, 8).ToUtf8().c_str());
        WriteSettingsInt(u"OfferNrStartWert", start);
        WriteSettingsInt(u"OfferNrStep", step);
        if (pm != nullptr)
            pm->SetOfferNumbering(start, step, IsChecked(this, IDC_TORMAK_MODELNR));
    }
    return CHelpPropertyPage::OnApply();
}

// ---- region ----

IMPLEMENT_DYNAMIC(CSetupRegion, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CSetupRegion, CHelpPropertyPage)
ON_CONTROL(CBN_SELCHANGE, IDC_REGION_REGION, &CSetupRegion::OnRegion)
ON_CONTROL(CBN_SELCHANGE, IDC_REGION_LANGUAGE, &CSetupRegion::OnLanguage)
ON_CONTROL(CBN_SELCHANGE, IDC_REGION_PRINTLANG, &CSetupRegion::OnPrintLanguage)
END_MESSAGE_MAP()

CSetupRegion::CSetupRegion() : CHelpPropertyPage(IDD_SETUP_REGION, AppText(u"Region"))
{
    CDialogTemplate t(AppText(u"Region"), 320, 200);
    t.m_dwStyle = WS_CHILD;
    t.Control(u"Button", AppText(u"Region und Sprache"), kStatic, BS_GROUPBOX, 4, 4, 312, 70)
        .Static(AppText(u"Region"), kStatic, 12, 18, 90, 10)
        .Combo(IDC_REGION_REGION, 110, 16, 140, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP)
        .Static(AppText(u"Oberflächensprache"), kStatic, 12, 36, 90, 10)
        .Combo(IDC_REGION_LANGUAGE, 110, 34, 140, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP)
        .Static(AppText(u"Ausgabesprache"), kStatic, 12, 54, 90, 10)
        .Combo(IDC_REGION_PRINTLANG, 110, 52, 140, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP);
    Register(IDD_SETUP_REGION, t);
}

namespace {
void SelectExact(CComboBox* combo, const CString& text)
{
    if (combo == nullptr)
        return;
    // An exact match is selected. Otherwise the first item is selected, or none when the list is
    // empty, in which case the box is disabled.
    const int i = combo->FindStringExact(-1, text);
    combo->SetCurSel(i >= 0 ? i : (combo->GetCount() > 0 ? 0 : -1));
    combo->EnableWindow(combo->GetCount() > 0);
}

CString StoredLanguage()
{
    CString language;
    if (!CRegUtil::getLanguage(language, false) || language.IsEmpty())
        language = u"DE";
    return language;
}
} // namespace

BOOL CSetupRegion::OnInitDialog()
{
    CHelpPropertyPage::OnInitDialog();
    CLangFilter* filter = CLangFilter::GetInstance();
    CLocalizer* localizer = CLocalizer::instance();
    auto* regions = static_cast<CComboBox*>(GetDlgItem(IDC_REGION_REGION));
    std::vector<CString> codes;
    filter->GetRegionAbbrList(codes);
    for (const CString& code : codes) {
        const int i = regions->AddString(LocalizedNames::GetRegionName(code));
        // The lists are sorted, so the index AddString returns is used to attach each region's
        // node as item data.
        regions->SetItemData(i, reinterpret_cast<DWORD_PTR>(localizer->GetRegionsNodeFor(code)));
    }
    SelectExact(regions, LocalizedNames::GetRegionName(localizer->GetMyRegionsToken()));

    auto* languages = static_cast<CComboBox*>(GetDlgItem(IDC_REGION_LANGUAGE));
    filter->GetLangAbbrList(codes, false);
    for (const CString& code : codes)
        languages->AddString(LocalizedNames::GetLanguageName(code, 1));
    SelectExact(languages, LocalizedNames::GetLanguageName(StoredLanguage(), 1));

    auto* print = static_cast<CComboBox*>(GetDlgItem(IDC_REGION_PRINTLANG));
    filter->GetLangAbbrList(codes, true);
    for (const CString& code : codes)
        print->AddString(LocalizedNames::GetLanguageName(code, 1));
    CString printLanguage;
    CRegUtil::getPrintLanguage(printLanguage, true);
    SelectExact(print, LocalizedNames::GetLanguageName(printLanguage, 1));
    SetModified(FALSE);
    return TRUE;
}

CString CSetupRegion::Selected(UINT nID)
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(static_cast<int>(nID)));
    CString text;
    if (combo != nullptr && combo->GetCurSel() >= 0)
        combo->GetLBText(combo->GetCurSel(), text);
    return text;
}

void CSetupRegion::OnRegion()
{
    CLocalizer* localizer = CLocalizer::instance();
    auto* regions = static_cast<CComboBox*>(GetDlgItem(IDC_REGION_REGION));
    const CString name = Selected(IDC_REGION_REGION);
    // Selecting the current region again does nothing.
    if (name.CompareNoCase(LocalizedNames::GetRegionName(localizer->GetMyRegionsToken())) == 0)
        return;
    auto* node = reinterpret_cast<CNode*>(regions->GetItemData(regions->GetCurSel()));
    if (node == nullptr)
        return;
    // The region token is the first value of the node's "Name" leaf; without one, nothing changes.
    const CLeaf* leaf = node->FindLeaf(u"Name");
    int pos = 0;
    CString token;
    if (leaf == nullptr || !leaf->GetNextValue(pos, token))
        return;
    if (!localizer->changeRegionTo(token)) {
        PromptMessageBox(localizer->GetMsgRegionNotChanded(), MB_ICONERROR);
        return;
    }
    const CString language = localizer->GetDefaultLanguageFor(token);
    auto* languages = static_cast<CComboBox*>(GetDlgItem(IDC_REGION_LANGUAGE));
    auto* print = static_cast<CComboBox*>(GetDlgItem(IDC_REGION_PRINTLANG));
    // The region's default language, if it is in the list, becomes both the interface and the
    // print language. The registry is written at once, not at Apply.
    if (!language.IsEmpty()) {
        const CString shown = LocalizedNames::GetLanguageName(language, 1);
        const int i = languages->FindStringExact(-1, shown);
        if (i >= 0) {
            languages->SetCurSel(i);
            CRegUtil::setLanguage(language);
            CRegUtil::setPrintLanguage(language);
            const int p = print->FindStringExact(-1, shown);
            if (p >= 0)
                print->SetCurSel(p);
        }
    }
    // A print language defined for the region overrides the one set just above.
    const CString printLanguage = localizer->GetDefaultPrintLanguageFor(token);
    if (!printLanguage.IsEmpty()) {
        const int p = print->FindStringExact(-1, LocalizedNames::GetLanguageName(printLanguage, 1));
        if (p >= 0) {
            print->SetCurSel(p);
            CRegUtil::setPrintLanguage(printLanguage);
        }
    }
    SetModified();
    PromptMessageBox(localizer->GetMsgRegionChanded(), MB_ICONINFORMATION);
}

void CSetupRegion::OnLanguage()
{
    const CString code = LocalizedNames::GetLanguageAbbr(Selected(IDC_REGION_LANGUAGE), 1);
    // Nothing happens when no code matches or when the language is already the stored one.
    if (code.IsEmpty() || code.CompareNoCase(StoredLanguage()) == 0)
        return;
    PromptMessageBox(CLocalizer::instance()->GetMsgLanguageChanded(), MB_ICONINFORMATION);
    // Written to the registry at once; the message is shown before the write.
    CRegUtil::setLanguage(code);
    SetModified();
}

void CSetupRegion::OnPrintLanguage()
{
    const CString code = LocalizedNames::GetLanguageAbbr(Selected(IDC_REGION_PRINTLANG), 1);
    if (code.IsEmpty())
        return;
    // Written to the registry at once.
    CRegUtil::setPrintLanguage(code);
    SetModified();
}

BOOL CSetupRegion::OnApply()
{
    // The handlers have already written region and languages, so Apply only runs the data
    // exchange.
    UpdateData(TRUE);
    return CHelpPropertyPage::OnApply();
}
