// The options sheet "Konfiguration" with the page of the open LV and the miscellaneous options.
#include "lv/app/Setup.h"

#include <cmath>
#include <cstdlib>

#include "afxui/CComboBox.h"
#include "afxui/CFontDialog.h"
#include "afxui/CSpinButtonCtrl.h"
#include "afxui/CDataExchange.h"
#include "afxui/DialogTemplate.h"
#include "catalogue/zanKatalog.h"
#include "comm/Utils/ValueUtils.h"
#include "exchange/calc/Kalk.h"
#include "exchange/model/Travex.h"
#include "hollix/ui/DialogExt.h"
#include "hollix/ui/RuntimeControls.h"
#include "hollix/RegFunctions.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVAppText.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/MainFrame.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVKalkZuschlag.h"
#include "material/store/MmdOrdinals.h"
#include "win32/PromptService.h"

namespace {

// Reads in base 10 and stops at the first character that is not a digit. Text that does not start
// with a number gives 0.
long TextToLong(const CString& text)
{
    return std::strtol(text.ToUtf8().c_str(), nullptr, 10);
}

// A control that does not exist reads as unchecked, and so does an indeterminate one. The result
// is 1 or 0, so it can go straight into the settings.
int IsChecked(const CWnd* page, UINT nID)
{
    HWND h = ::GetDlgItem(page->m_hWnd, static_cast<int>(nID));
    return h != nullptr && ::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void SetChecked(CWnd* page, UINT nID, int on)
{
    if (HWND h = ::GetDlgItem(page->m_hWnd, static_cast<int>(nID)))
        ::SendMessage(h, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Null when no LV document is open. Both pages use this to skip the LV-specific work.
CLVPersistanceManager* OpenLvPM()
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    return doc ? doc->GetLVPM() : nullptr;
}

// Null when the running application is not a CLVApp, so every caller checks the result.
CLVGuiManager* GuiManager()
{
    auto* app = dynamic_cast<CLVApp*>(AfxGetApp());
    return app ? app->GetGuiManager() : nullptr;
}

// A whole number typed by the user: digits only, an optional minus in front.
bool ParseInteger(CString text, int& value)
{
    text.Trim();
    // At most 9 characters keeps the value inside int: the largest inputs are "999999999" and
    // "-99999999".
    if (text.IsEmpty() || text.GetLength() > 9)
        return false;
    // A lone "-" is refused, because no digit follows it.
    int i = text[0] == u'-' ? 1 : 0;
    if (i == text.GetLength())
        return false;
    for (int k = i; k < text.GetLength(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return false;
    value = static_cast<int>(TextToLong(text));
    return true;
}

// A German decimal number ("19", "19,0", "7,5"): digits with at most one comma.
bool ParseDecimal(CString text, double& value)
{
    text.Trim();
    int commas = 0;
    int digits = 0;
    // A minus is accepted only at the first position. A point is refused, so "1.5" fails while
    // "7,5" (2 digits, 1 comma) passes. The conversion itself is left to ParseNumber.
    for (int k = 0; k < text.GetLength(); ++k) {
        if (text[k] == u',')
            ++commas;
        else if (text[k] >= u'0' && text[k] <= u'9')
            ++digits;
        else if (!(k == 0 && text[k] == u'-'))
            return false;
    }
    // "-" or "," alone has no digit and is refused.
    if (digits == 0 || commas > 1)
        return false;
    value = ParseNumber(text);
    return true;
}

// Refuses the value of a field: names it, puts the focus on it.
BOOL Refuse(CWnd* page, UINT nID, const CString& text)
{
    // Returns FALSE so that OnKillActive can return it directly, which keeps the page open.
    PromptMessageBox(text, MB_ICONEXCLAMATION);
    if (CWnd* ctrl = page->GetDlgItem(static_cast<int>(nID)))
        ctrl->SetFocus();
    return FALSE;
}

void FillSteps(CWnd* page)
{
    // Offers 1 to 10 only. The combo is a drop-down, so other values can be typed; OnKillActive
    // accepts 1 to 255.
    if (auto* combo = static_cast<CComboBox*>(page->GetDlgItem(IDC_SETUP_STEP)))
        for (int i = 1; i <= 10; ++i)
            combo->AddString(CString::Formatted(u"%d", i));
}

// Each template is built only when no template of its own is registered for that id. Both page
// constructors call this, so whichever page is built first registers both.
void RegisterTemplates()
{
    if (!AfxHasOwnDialogTemplate(IDD_SETUP_ACTLV)) {
        CDialogTemplate t(AppText(u"Projekteinstellungen"), 320, 200);
        t.m_dwStyle = WS_CHILD;
        // The three radio buttons form one group (WS_GROUP on the first). DDX_Radio then maps them
        // to 0, 1 and 2, in this order.
        t.Static(AppText(u"Das aktuelle LV besteht aus folgenden Ebenen"), static_cast<UINT>(IDC_STATIC), 7, 7, 260, 10)
            .Control(u"Button", AppText(u"Titel"), IDC_SETUP_STRUCT0, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14,
                     19, 70, 10)
            .Control(u"Button", AppText(u"Gewerk, Titel"), IDC_SETUP_STRUCT1, BS_AUTORADIOBUTTON, 88, 19, 80, 10)
            .Control(u"Button", AppText(u"Los, Gewerk, Titel"), IDC_SETUP_STRUCT2, BS_AUTORADIOBUTTON, 172, 19, 100,
                     10)
            .Static(AppText(u"Wie hoch ist der erhobene Mehrwertsteuersatz?"), static_cast<UINT>(IDC_STATIC), 7, 38,
                    200, 10)
            .Edit(IDC_SETUP_VAT, 250, 36, 40, 12)
            .Static(u"%", static_cast<UINT>(IDC_STATIC), 294, 38, 10, 10)
            .CheckBox(AppText(u"Sollen die Positionen automatisch nummeriert werden?"), IDC_SETUP_RENUMBER, 7, 56,
                      300, 10)
            .Static(AppText(u"Schrittweite"), IDC_SETUP_STEP_LABEL, 14, 72, 60, 10)
            .Combo(IDC_SETUP_STEP, 80, 70, 40, 13, CBS_DROPDOWN | WS_TABSTOP)
            .Static(AppText(u"Welches Währungskürzel soll im LV verwendet werden?"), static_cast<UINT>(IDC_STATIC),
                    7, 92, 240, 10)
            .Combo(IDC_SETUP_CURRENCY, 250, 90, 50, 13)
            .Control(u"Button", AppText(u"Schreibsperre "), static_cast<UINT>(IDC_STATIC), BS_GROUPBOX, 7, 112,
                     306, 70)
            .Static(AppText(u"Wenn dem LV der erste Bieter zugeordnet wird, wird das LV für Änderungen gesperrt. "
                            u"Dadurch wird die Konsistenz der Daten gewährleistet."),
                    static_cast<UINT>(IDC_STATIC), 14, 124, 292, 30)
            .CheckBox(AppText(u"Schreibsperre für das LV setzen/aufheben."), IDC_SETUP_LOCK, 14, 160, 290, 10);
        AfxRegisterDialogTemplate(IDD_SETUP_ACTLV, t);
    }
    if (!AfxHasOwnDialogTemplate(IDD_SETUP_MISC)) {
        CDialogTemplate t(AppText(u"Verschiedenes"), 360, 200);
        t.m_dwStyle = WS_CHILD;
        t.CheckBox(AppText(u"Text bei der Eingabe umbrechen"), IDC_MISC_WRAP, 7, 7, 150, 10)
            .Static(AppText(u"bei normalen Texten"), static_cast<UINT>(IDC_STATIC), 160, 8, 85, 10)
            .Edit(IDC_MISC_WRAPCOL, 250, 6, 30, 12)
            .CheckBox(AppText(u"Text bei der Eingabe umbrechen"), IDC_MISC_WRAP2, 7, 21, 150, 10)
            .Static(AppText(u"bei Positionstexten"), static_cast<UINT>(IDC_STATIC), 160, 22, 85, 10)
            .Edit(IDC_MISC_WRAPCOL2, 250, 20, 30, 12)
            .Static(AppText(u"Textfont"), static_cast<UINT>(IDC_STATIC), 7, 38, 40, 10)
            .Edit(IDC_MISC_FONTNAME, 50, 36, 120, 12, ES_READONLY)
            .Edit(IDC_MISC_FONTSIZE, 174, 36, 40, 12, ES_READONLY)
            .Button(AppText(u"Font"), IDC_MISC_FONT, 220, 35, 44, 14)
            .CheckBox(AppText(u"Ein Beepsignal im Editor an diesen Positionen erzeugen:"), IDC_MISC_BEEP, 7, 54, 250,
                      10)
            .Edit(IDC_MISC_SIGNAL1, 262, 53, 16, 12, ES_NUMBER | WS_TABSTOP)
            .Control(u"msctls_updown32", CString(), IDC_MISC_SPIN1, 0, 278, 53, 9, 12)
            .Edit(IDC_MISC_SIGNAL2, 292, 53, 16, 12, ES_NUMBER | WS_TABSTOP)
            .Control(u"msctls_updown32", CString(), IDC_MISC_SPIN2, 0, 308, 53, 9, 12)
            .CheckBox(AppText(u"Automatische Speicherung aktivieren"), IDC_MISC_AUTOSAVE, 7, 70, 165, 10)
            .Static(AppText(u"Zeitabstand in Minuten"), static_cast<UINT>(IDC_STATIC), 178, 71, 110, 10)
            .Edit(IDC_MISC_INTERVAL, 292, 69, 30, 12)
            .Static(AppText(u"Wieviele Zeilen vom Text sollen als Kurztext angezeigt werden?"),
                    static_cast<UINT>(IDC_STATIC), 7, 88, 280, 10)
            .Edit(IDC_MISC_SHORTLINES, 292, 86, 24, 12, ES_NUMBER | WS_TABSTOP)
            .Control(u"msctls_updown32", CString(), IDC_MISC_SPINLINES, 0, 316, 86, 9, 12)
            .CheckBox(AppText(u"Beim Einfügen der Artikel aus dem Texthandbuch den Kurztext verwenden."),
                      IDC_MISC_TAKESHORT, 7, 106, 350, 10)
            .CheckBox(AppText(u"Beim Speichern des Projektes eine Sicherungsdatei erzeugen."), IDC_MISC_BACKUP, 7, 120,
                      350, 10)
            .CheckBox(AppText(u"Schnelleingabe der Positionsaufstellung"), IDC_MISC_QUICKINPUT, 7, 134, 350, 10)
            .CheckBox(AppText(u"Soll in der DIN 276 die Mehrwertsteuer eingerechnet werden?"), IDC_MISC_DIN276, 7,
                      148, 350, 10);
        AfxRegisterDialogTemplate(IDD_SETUP_MISC, t);
    }
}

} // namespace

// ---- the current LV ----

IMPLEMENT_DYNAMIC(CSetupActLv, CPropertyPage)

BEGIN_MESSAGE_MAP(CSetupActLv, CPropertyPage)
ON_BN_CLICKED(IDC_SETUP_RENUMBER, &CSetupActLv::OnRenumber)
ON_BN_CLICKED(IDC_SETUP_LOCK, &CSetupActLv::OnLock)
ON_BN_CLICKED(IDC_SETUP_STRUCT0, &CSetupActLv::OnStructure)
ON_BN_CLICKED(IDC_SETUP_STRUCT1, &CSetupActLv::OnStructure)
ON_BN_CLICKED(IDC_SETUP_STRUCT2, &CSetupActLv::OnStructure)
ON_CONTROL(CBN_SELCHANGE, IDC_SETUP_STEP, &CSetupActLv::OnStepChanged)
ON_CONTROL(CBN_EDITCHANGE, IDC_SETUP_STEP, &CSetupActLv::OnStepChanged)
ON_CONTROL(CBN_SELCHANGE, IDC_SETUP_CURRENCY, &CSetupActLv::OnChanged)
ON_EN_CHANGE(IDC_SETUP_VAT, &CSetupActLv::OnChanged)
END_MESSAGE_MAP()

CSetupActLv::CSetupActLv() : CPropertyPage(IDD_SETUP_ACTLV, AppText(u"Projekteinstellungen"))
{
    // Runs before the page's window is created from IDD_SETUP_ACTLV, so the template is there when
    // it is needed.
    RegisterTemplates();
}

void CSetupActLv::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // The radio index is the structure depth: 0 for titles only, 2 for lot, trade and title.
    DDX_Radio(pDX, IDC_SETUP_STRUCT0, m_nStructure);
    DDX_Text(pDX, IDC_SETUP_VAT, m_strVAT);
    DDX_Check(pDX, IDC_SETUP_RENUMBER, m_bRenumber);
    DDX_CBString(pDX, IDC_SETUP_STEP, m_strStep);
    DDX_Check(pDX, IDC_SETUP_LOCK, m_bLock);
}

// The members are filled before the base OnInitDialog, because that call moves them into the
// controls. The currency combo bypasses DDX and is filled directly.
BOOL CSetupActLv::OnInitDialog()
{
    FillSteps(this);
    CLVPersistanceManager* pm = OpenLvPM();
    if (pm != nullptr) {
        m_nStructure = pm->GetStructureDepth();
        // The VAT is stored as a fraction and shown as a percentage with one decimal: 0.19 becomes
        // 19 with one decimal place.
        m_strVAT = FormatNumber(pm->GetProjectVAT() * 100.0, 1);
        m_bRenumber = pm->IsAutoRenumber();
        m_strStep = CString::Formatted(u"%d", pm->GetPositionStep());
        // The lock box shows checked only when a tenderer is assigned and the LV is locked.
        m_bLock = pm->HasCurrentTenderer() && pm->IsLvLocked() ? 1 : 0;
        if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SETUP_CURRENCY))) {
            const CStringArray& codes = pm->GetCurrencyCodes();
            for (INT_PTR i = 0; i < codes.GetSize(); ++i)
                combo->AddString(codes[i]);
            // When no code equals the current currency, nothing is selected, and OnApply then
            // leaves the currency as it is.
            for (INT_PTR i = 0; i < codes.GetSize(); ++i)
                if (codes[i] == pm->GetCurrency())
                    combo->SetCurSel(static_cast<int>(i));
        }
    }
    CPropertyPage::OnInitDialog();
    EnableControls();
    // The page starts unmodified, so Apply stays off until the user changes something.
    SetModified(FALSE);
    return TRUE;
}

void CSetupActLv::EnableControls()
{
    CLVPersistanceManager* pm = OpenLvPM();
    const bool hasLv = pm != nullptr;
    const bool tenderer = hasLv && pm->HasCurrentTenderer();
    // Once the user has clicked the lock box, the pending check state decides. Before that, the
    // stored lock decides, and it counts only with a tenderer.
    const bool locked = hasLv && (m_bLockChanged ? m_bLock != 0 : (tenderer && pm->IsLvLocked()));
    const int depth = hasLv ? pm->GetStructureDepth() : 0;
    const bool edit = hasLv && !locked;
    // Levels can only be added, so only depths from the current one upward are offered. Example:
    // at depth 1, radio 0 is disabled and 1 and 2 are enabled.
    for (int i = 0; i < 3; ++i)
        if (CWnd* w = GetDlgItem(static_cast<int>(IDC_SETUP_STRUCT0) + i))
            w->EnableWindow(edit && i >= depth);
    for (UINT id : {IDC_SETUP_VAT, IDC_SETUP_RENUMBER, IDC_SETUP_CURRENCY})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->EnableWindow(edit);
    // Reads the renumber box from the control itself, so the step follows a click before any data
    // exchange.
    const bool step = edit && IsChecked(this, IDC_SETUP_RENUMBER);
    for (UINT id : {IDC_SETUP_STEP, IDC_SETUP_STEP_LABEL})
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->EnableWindow(step);
    // The lock box depends only on a tenderer, so a locked LV can still be unlocked here.
    if (CWnd* w = GetDlgItem(IDC_SETUP_LOCK))
        w->EnableWindow(tenderer);
}

void CSetupActLv::OnRenumber()
{
    // Pulls the new check state into m_bRenumber. Marking the step as changed makes OnKillActive
    // and OnApply handle the step.
    UpdateData(TRUE);
    m_bStepChanged = 1;
    EnableControls();
    SetModified();
}

void CSetupActLv::OnStepChanged()
{
    m_bStepChanged = 1;
    SetModified();
}

void CSetupActLv::OnStructure()
{
    m_bStructureChanged = 1;
    SetModified();
}

void CSetupActLv::OnLock()
{
    // Updates m_bLock before EnableControls reads it through m_bLockChanged.
    UpdateData(TRUE);
    m_bLockChanged = 1;
    EnableControls();
    SetModified();
}

BOOL CSetupActLv::OnKillActive()
{
    // The base call exchanges the data into the members first, and these checks use those members.
    if (!CPropertyPage::OnKillActive())
        return FALSE;
    // Without an open LV there is nothing to check, and leaving the page is allowed.
    if (OpenLvPM() == nullptr)
        return TRUE;
    const CString vatField = AppText(u"Mehrwertsteuersatz");
    double percent = 0;
    if (!ParseDecimal(m_strVAT, percent) || percent < 0.0 || percent >= 100.0)
        return Refuse(this, IDC_SETUP_VAT,
                      CString::Formatted(AppText(u"\"%s\": bitte einen Prozentsatz von 0 bis unter 100 eingeben."),
                                         vatField));
    // Example: "19" gives percent 19 and m_dVAT 0.19.
    m_dVAT = percent / 100.0;
    // A step typed without a notification counts as a change too.
    if (OpenLvPM()->IsAutoRenumber() != m_bRenumber ||
        m_strStep.Trim() != CString::Formatted(u"%d", OpenLvPM()->GetPositionStep()))
        m_bStepChanged = 1;
    // With numbering off, a typed step is not checked and is never stored.
    if (m_bStepChanged && m_bRenumber) {
        const CString stepField = AppText(u"Schrittweite");
        int step = 0;
        if (!ParseInteger(m_strStep, step) || step < 1)
            return Refuse(this, IDC_SETUP_STEP,
                          CString::Formatted(AppText(u"\"%s\": bitte eine ganze Zahl von 1 bis 255 eingeben."),
                                             stepField));
        // Above 255 gets its own message, so the user sees the upper limit.
        if (step > 255)
            return Refuse(this, IDC_SETUP_STEP, AppText(u"Die Schrittweite kann max. 255 betragen"));
        m_nStep = step;
    }
    return TRUE;
}

BOOL CSetupActLv::OnApply()
{
    CLVPersistanceManager* pm = OpenLvPM();
    if (pm == nullptr)
        return CPropertyPage::OnApply();
    // Data exchange runs without validation here, so OnApply works on the values OnKillActive
    // accepted.
    UpdateData(TRUE);
    // Switching numbering on gives every position a new number at the next change: an LV whose numbers came
    // with it (from an exchange file, or typed) keeps them unless the user says so.
    const bool numberingOn = m_bStepChanged && m_bRenumber && !pm->IsAutoRenumber() && !pm->IsStructureEmpty();
    // Asked before anything is applied, so "No" returns FALSE and leaves the LV untouched. The
    // default button is "No".
    if (numberingOn &&
        PromptMessageBox(AppText(u"Die Positionen werden dann automatisch nummeriert; ihre bisherigen "
                                 u"Ordnungszahlen (OZ) werden bei der nächsten Änderung neu vergeben.\n"
                                 u"Soll die automatische Nummerierung eingeschaltet werden?"),
                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        if (CWnd* w = GetDlgItem(IDC_SETUP_RENUMBER))
            w->SetFocus();
        return FALSE;
    }
    // Currency: rename, or convert every amount.
    CString currency;
    // Only a selected entry counts; with no selection the currency is left as it is.
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_SETUP_CURRENCY)); combo && combo->GetCurSel() >= 0)
        combo->GetLBText(combo->GetCurSel(), currency);
    if (!currency.IsEmpty() && currency != pm->GetCurrency()) {
        // Three buttons that say what they do; closing the box is "Abbrechen".
        const int answer = advMessageBox(
            this,
            AppText(u"Die Währung wurde geändert.\nSoll nur die Bezeichnung gewechselt oder das LV umgerechnet "
                    u"werden?\n\n"),
            CString(),
            AppText(u"Bezeichnung ändern") + u";" + AppText(u"LV umrechnen") + u";" + AppText(u"Abbrechen"),
            MB_ICONQUESTION);
        // 0 renames and 1 converts. Any other answer, including closing the box, stops Apply
        // before the VAT, lock, levels or step are applied.
        if (answer != 0 && answer != 1)
            return FALSE;
        // The second argument is 1 only for "LV umrechnen", which converts the amounts.
        pm->ChangeCurrency(currency, answer == 1 ? 1 : 0);
        // The bidder part shows the currency beside its rebates: it follows at once.
        if (auto* bidder = dynamic_cast<CPSProjectView*>(CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT)))
            if (CPSBieterRabatt* rebates = bidder->GetRebates())
                rebates->OnInitialUpdate();
    }
    if (m_dVAT != pm->GetProjectVAT())
        pm->SetProjectVAT(m_dVAT);
    // The lock is applied only when the user clicked it. The reset below makes EnableControls
    // follow the stored state again.
    if (m_bLockChanged && m_bLock != pm->IsLvLocked())
        pm->UpdateProjectFlags(m_bLock);
    m_bLockChanged = 0;
    // A smaller or equal depth is ignored, because levels are only ever added. CheckDependencies
    // runs after the new level is in place.
    if (m_bStructureChanged && m_nStructure > pm->GetStructureDepth()) {
        pm->AddStructureLevel(m_nStructure);
        pm->CheckDependencies();
    }
    m_bStructureChanged = 0;
    // With numbering off, the LV's current step is stored again, unchanged.
    if (m_bStepChanged)
        pm->StoreProjectFlags(m_bRenumber, m_bRenumber ? m_nStep : pm->GetPositionStep());
    m_bStepChanged = 0;
    // Marks the LV as modified on every Apply that reaches this point, even when nothing differed.
    pm->SetModified(1);
    // Reloads the trees, since the lock, the levels and the numbering change what they show.
    if (CLVGuiManager* gm = GuiManager())
        gm->ReloadTrees();
    return CPropertyPage::OnApply();
}

// ---- miscellaneous ----

namespace {
struct MiscCheck
{
    UINT nID;
    const char16_t* name;
};
// Each check box is stored as 0 or 1 under its name and read back through TextToLong, so a missing
// setting reads as unchecked.
constexpr MiscCheck kChecks[] = {
    {IDC_MISC_WRAP, u"WrapText"},           {IDC_MISC_WRAP2, u"WrapText2"},
    {IDC_MISC_BEEP, u"BeepOnTextInput"},    {IDC_MISC_AUTOSAVE, u"EnableAutosaving"},
    {IDC_MISC_TAKESHORT, u"NimmKurztext"},  {IDC_MISC_BACKUP, u"CreateBackup"},
    {IDC_MISC_QUICKINPUT, u"EnableQuickInput"}, {IDC_MISC_DIN276, u"DIN276incl"},
};
struct MiscNumber
{
    UINT nID;
    const char16_t* name;
    const char16_t* field;
    int low;
    int high;
};
// The ranges serve the message in OnKillActive and the clamping in OnApply. The spin handler keeps
// its own copy of the signal and line ranges.
constexpr MiscNumber kNumbers[] = {
    {IDC_MISC_WRAPCOL, u"WrapAtColumn", u"Umbruch bei normalen Texten", 0, 999},
    {IDC_MISC_WRAPCOL2, u"WrapAtColumn2", u"Umbruch bei Positionstexten", 0, 999},
    {IDC_MISC_SIGNAL1, u"EditSignal1", u"Erste Beepposition", 2, 8},
    {IDC_MISC_SIGNAL2, u"EditSignal2", u"Zweite Beepposition", 2, 8},
    {IDC_MISC_INTERVAL, u"AutosavingInterval", u"Zeitabstand in Minuten", 0, 9999},
    {IDC_MISC_SHORTLINES, u"ZeilenKurztext", u"Zeilen als Kurztext", 0, 999},
};
// The dependants of the check boxes.
constexpr std::pair<UINT, UINT> kDependants[] = {
    {IDC_MISC_WRAP, IDC_MISC_WRAPCOL},     {IDC_MISC_WRAP2, IDC_MISC_WRAPCOL2},
    {IDC_MISC_BEEP, IDC_MISC_SIGNAL1},     {IDC_MISC_BEEP, IDC_MISC_SIGNAL2},
    {IDC_MISC_BEEP, IDC_MISC_SPIN1},       {IDC_MISC_BEEP, IDC_MISC_SPIN2},
    {IDC_MISC_AUTOSAVE, IDC_MISC_INTERVAL},
};
} // namespace

IMPLEMENT_DYNAMIC(CSetupMisc, CPropertyPage)

BEGIN_MESSAGE_MAP(CSetupMisc, CPropertyPage)
ON_BN_CLICKED(IDC_MISC_WRAP, &CSetupMisc::OnCheck)
ON_BN_CLICKED(IDC_MISC_WRAP2, &CSetupMisc::OnCheck)
ON_BN_CLICKED(IDC_MISC_BEEP, &CSetupMisc::OnCheck)
ON_BN_CLICKED(IDC_MISC_AUTOSAVE, &CSetupMisc::OnCheck)
ON_BN_CLICKED(IDC_MISC_TAKESHORT, &CSetupMisc::OnChanged)
ON_BN_CLICKED(IDC_MISC_BACKUP, &CSetupMisc::OnChanged)
ON_BN_CLICKED(IDC_MISC_QUICKINPUT, &CSetupMisc::OnChanged)
ON_BN_CLICKED(IDC_MISC_DIN276, &CSetupMisc::OnChanged)
ON_BN_CLICKED(IDC_MISC_FONT, &CSetupMisc::OnFont)
ON_NOTIFY(UDN_DELTAPOS, IDC_MISC_SPIN1, &CSetupMisc::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_MISC_SPIN2, &CSetupMisc::OnSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_MISC_SPINLINES, &CSetupMisc::OnSpin)
END_MESSAGE_MAP()

CSetupMisc::CSetupMisc() : CPropertyPage(IDD_SETUP_MISC, AppText(u"Verschiedenes"))
{
    // Registers both templates here too, for the case that this page is built first.
    RegisterTemplates();
}

BOOL CSetupMisc::OnInitDialog()
{
    // Unlike the LV page, the base call comes first: this page has no DoDataExchange of its own
    // and sets the controls directly.
    CPropertyPage::OnInitDialog();
    for (const MiscCheck& c : kChecks) {
        CString text;
        ReadSettingsString(c.name, text);
        // A missing or non-numeric setting leaves the box unchecked.
        SetChecked(this, c.nID, TextToLong(text) != 0);
    }
    for (const MiscNumber& n : kNumbers) {
        CString text;
        ReadSettingsString(n.name, text);
        SetDlgItemText(static_cast<int>(n.nID), text);
    }
    CString font;
    ReadSettingsString(u"FontName", font);
    // The size is in tenths of a point: 90 is shown as "9pt". When there is a GUI manager, its
    // font and size replace the stored name.
    int size = 90;
    if (CLVGuiManager* gm = GuiManager()) {
        font = gm->GetFontName();
        size = gm->GetFontSize();
    }
    SetDlgItemText(IDC_MISC_FONTNAME, font);
    SetDlgItemText(IDC_MISC_FONTSIZE, CString::Formatted(u"%dpt", size / 10));
    m_nFontSize = size;
    m_bFontChanged = 0;
    EnableControls();
    // The DIN 276 option can be changed only in the edition with this prefix. The box is still
    // shown and its state is still saved.
    if (CWnd* w = GetDlgItem(IDC_MISC_DIN276))
        w->EnableWindow(IsEditionPrefix(u"ZanvikKestrane") != 0);
    SetModified(FALSE);
    return TRUE;
}

void CSetupMisc::EnableControls()
{
    for (const auto& [check, dependant] : kDependants)
        if (CWnd* w = GetDlgItem(static_cast<int>(dependant)))
            w->EnableWindow(IsChecked(this, check));
}

// Returns 1 for empty text (value 0) and for an integer, and 0 for anything else. A refused value
// is left at 0.
int CSetupMisc::ReadNumber(UINT nID, int& value)
{
    CString text;
    GetDlgItemText(static_cast<int>(nID), text);
    text.Trim();
    value = 0;
    return text.IsEmpty() || ParseInteger(text, value) ? 1 : 0; // an empty number reads as 0
}

void CSetupMisc::OnFont()
{
    CString face;
    GetDlgItemText(IDC_MISC_FONTNAME, face);
    LOGFONT lf;
    // Copies at most LF_FACESIZE-1 characters of the shown face into the LOGFONT.
    for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = face[i];
    // A negative height asks for the character height in pixels. Example: 90 tenths at 96 pixels
    // per inch gives 9 * 96 / 72 = 12, so -12.
    lf.lfHeight = -static_cast<LONG>(std::lround(m_nFontSize / 10.0 * AfxDisplayLogPixelsY() / 72.0));
    CFontDialog dlg(&lf, CF_SCREENFONTS | CF_FIXEDPITCHONLY | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT);
    if (dlg.DoModal() != IDOK)
        return;
    // The same face (any case) at the same size counts as no change, and the page is not marked
    // modified.
    if (dlg.GetFaceName().CompareNoCase(face) == 0 && dlg.GetSize() == m_nFontSize)
        return;
    SetDlgItemText(IDC_MISC_FONTNAME, dlg.GetFaceName());
    m_nFontSize = dlg.GetSize();
    SetDlgItemText(IDC_MISC_FONTSIZE, CString::Formatted(u"%dpt", m_nFontSize / 10));
    m_bFontChanged = 1;
    SetModified();
}

void CSetupMisc::OnSpin(NMHDR* pNMHDR, LRESULT* pResult)
{
    // Setting the result to 1 stops the up-down control from moving its own position.
    auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    *pResult = 1; // the page keeps the number in the edit itself
    // Any control other than the two signal spins is taken to be the lines spin. The ranges below
    // match the kNumbers entries.
    const UINT buddy = pNMHDR->idFrom == IDC_MISC_SPIN1   ? IDC_MISC_SIGNAL1
                       : pNMHDR->idFrom == IDC_MISC_SPIN2 ? IDC_MISC_SIGNAL2
                                                          : IDC_MISC_SHORTLINES;
    const int low = buddy == IDC_MISC_SHORTLINES ? 0 : 2;
    const int high = buddy == IDC_MISC_SHORTLINES ? 999 : 8;
    int value = 0;
    ReadNumber(buddy, value);
    // Example: SIGNAL1 shows 8 and iDelta is -1, so the value becomes 9 and is clamped to 8. Text
    // that is not a number starts from 0 and so comes out at the low end.
    value -= nm->iDelta;
    value = value < low ? low : value > high ? high : value;
    SetDlgItemText(static_cast<int>(buddy), CString::Formatted(u"%i", value));
    SetModified();
}

BOOL CSetupMisc::OnKillActive()
{
    for (const MiscNumber& n : kNumbers) {
        int value = 0;
        // Only text that is not an integer and negative numbers are refused here. Values above a
        // field's upper limit pass and are clamped on Apply.
        if (!ReadNumber(n.nID, value) || value < 0)
            return Refuse(this, n.nID,
                          CString::Formatted(AppText(u"\"%s\": bitte eine Zahl von %d bis %d eingeben."),
                                             AppText(n.field), n.low, n.high));
    }
    return TRUE;
}

BOOL CSetupMisc::OnApply()
{
    auto checked = [&](UINT id) { return IsChecked(this, id); };
    // Clamps a value that is out of range and writes it back into the edit, so later reads of the
    // same field get the clamped value. Example: 12 in SIGNAL1 becomes 8.
    auto number = [&](UINT id) {
        int v = 0;
        ReadNumber(id, v);
        for (const MiscNumber& n : kNumbers)
            if (n.nID == id && (v < n.low || v > n.high)) {
                v = v < n.low ? n.low : n.high;
                // Clamped values are shown as they are stored.
                SetDlgItemText(static_cast<int>(id), CString::Formatted(u"%u", static_cast<unsigned>(v)));
            }
        return v;
    };
    // A switch whose number is 0 is switched off.
    for (const auto& [check, column] : {std::pair{IDC_MISC_WRAP, IDC_MISC_WRAPCOL},
                                        std::pair{IDC_MISC_WRAP2, IDC_MISC_WRAPCOL2},
                                        std::pair{IDC_MISC_AUTOSAVE, IDC_MISC_INTERVAL}})
        if (checked(check) && number(column) == 0)
            SetChecked(this, check, 0);
    // The editor font: taken by the GUI manager, which hands it to the editors and the output view at once (no
    // restart to wait for, so no box that asks for one).
    if (CLVGuiManager* gm = GuiManager(); gm && m_bFontChanged) {
        // The font is applied only when the user picked one. m_bFontChanged is cleared only once
        // the GUI manager has actually taken it.
        CString face;
        GetDlgItemText(IDC_MISC_FONTNAME, face);
        if (face.CompareNoCase(gm->GetFontName()) != 0 || m_nFontSize != gm->GetFontSize()) {
            gm->SetFontSize(m_nFontSize);
            gm->SetFont(face);
            WriteSettingsInt(u"FontSize", m_nFontSize);
            WriteSettingsString(u"FontName", face);
            m_bFontChanged = 0;
        }
    }
    // Read once here. These calls also put the clamped values back into their edits.
    const int signal1 = number(IDC_MISC_SIGNAL1);
    const int signal2 = number(IDC_MISC_SIGNAL2);
    const int lines = number(IDC_MISC_SHORTLINES);
    // The check boxes are written after the zero-number switches above were cleared, so the store
    // agrees with the page.
    for (const MiscCheck& c : kChecks)
        WriteSettingsInt(c.name, checked(c.nID));
    for (const MiscNumber& n : kNumbers) {
        CString text;
        GetDlgItemText(static_cast<int>(n.nID), text);
        text.Trim();
        // An empty field with no stored setting leaves the store untouched. Otherwise the clamped
        // value is written, and an empty field becomes 0.
        if (!text.IsEmpty() || HasSetting(n.name))
            WriteSettingsInt(n.name, number(n.nID));
    }
    // The exchange library reads the short-text lines from the settings itself.
    CTravex::WriteSettingsInt(u"ZeilenKurztext", lines);
    // The open LV gets the wrap, quick-input and backup options at once; with no LV open only the
    // settings change.
    if (CLVPersistanceManager* pm = OpenLvPM())
        pm->SetTextOptions(checked(IDC_MISC_WRAP), number(IDC_MISC_WRAPCOL), checked(IDC_MISC_WRAP2),
                           number(IDC_MISC_WRAPCOL2), checked(IDC_MISC_QUICKINPUT), checked(IDC_MISC_BACKUP));
    if (CLVGuiManager* gm = GuiManager()) {
        gm->SetShortTextOptions(lines, checked(IDC_MISC_TAKESHORT));
        gm->SetBeep(checked(IDC_MISC_BEEP));
        // The edit signals are passed only while beeping is on, so the GUI manager keeps its
        // previous signals otherwise.
        if (checked(IDC_MISC_BEEP))
            gm->SetEditSignals(signal1, signal2);
    }
    // An autosave switch with interval 0 was already cleared above, so the timer receives it as
    // off.
    LvShell().SetAutosaveTimer(checked(IDC_MISC_AUTOSAVE), number(IDC_MISC_INTERVAL));
    // Disables again the fields of switches that were cleared above.
    EnableControls();
    return CPropertyPage::OnApply();
}

// ---- the sheet ----

IMPLEMENT_DYNAMIC(CSetup, CPropertySheet)

BEGIN_MESSAGE_MAP(CSetup, CPropertySheet)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSetup::CSetup(const CString& caption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(caption, pParentWnd, iSelectPage)
{
    // The pages of the running edition, in their order.
    AddPage(&m_ActLv);
    // The stored active page is an index into this list, and which pages are present depends on
    // the edition. The same index can therefore open a different page in another edition.
    AddPage(&m_Options);
    AddPage(&m_Dir);
    AddPage(&m_Caption);
    if (IsVersion(u"ZanvikLV"))
        AddPage(&m_Region);
    if (!IsVersion(u"TormakViaLV") && CzanKalk::IsInitialized())
        AddPage(&m_Kalk);
    AddPage(&m_Misc);
    if (IsVersion(u"ZanvikLV"))
        AddPage(&m_Abbr);
    if (IsVersion(u"TormakViaLV") || IsVersion(u"QuarnelVorev"))
        AddPage(&m_Tormak);
    // The material library's data-set page, last, when the library serves it.
    if (MmdIsAvailable(184)) {
        using PageClassProc = const CRuntimeClass* (*)(LPCTSTR);
        // The library function behind ordinal 184 returns the page's runtime class. The page is
        // created dynamically and owned by m_pMaterialPage.
        const CRuntimeClass* cls = reinterpret_cast<PageClassProc>(MmdGetProcByOrdinal(184))(
            AppText(u"Materialverwaltung"));
        if (CObject* page = cls != nullptr ? cls->CreateObject() : nullptr) {
            m_pMaterialPage.reset(static_cast<CPropertyPage*>(page));
            AddPage(m_pMaterialPage.get());
        }
    }
    EnableStackedTabs(FALSE);
    DWORD active = 0;
    // The stored index is used only when the read succeeds and the index lies within the pages
    // added above.
    if (RegQueryValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"Setup_ActivePage", active) &&
        static_cast<int>(active) < GetPageCount())
        SetActivePage(static_cast<int>(active));
}

CSetup::~CSetup()
{
    // The library's page goes with this object, before the sheet's own cleanup looks at its pages.
    if (m_pMaterialPage != nullptr) {
        if (m_pMaterialPage->m_hWnd != nullptr)
            m_pMaterialPage->DestroyWindow();
        // Removes the library page from the sheet's list. The unique_ptr member then deletes the
        // page after this body has run, ahead of the base destructor.
        std::erase(m_pages, m_pMaterialPage.get());
    }
}

BOOL CSetup::OnInitDialog()
{
    const BOOL r = CPropertySheet::OnInitDialog();
    // The opening position is taken after the restore, so OnDestroy compares against the restored
    // place and not the default one.
    RestoreWndPosition(this, LvShell().GetRegistryKey(), u"Setup_WndPos");
    CRect rc;
    GetWindowRect(&rc);
    m_ptOpened = POINT{rc.left, rc.top};
    return r;
}

void CSetup::OnDestroy()
{
    // Written only when the user moved the sheet, so that a sheet closed where it opened leaves the store as it
    // was.
    CRect rc;
    GetWindowRect(&rc);
    if (rc.left != m_ptOpened.x || rc.top != m_ptOpened.y)
        StoreWndPosition(this, LvShell().GetRegistryKey(), u"Setup_WndPos");
    CPropertySheet::OnDestroy();
}

INT_PTR CSetup::DoModal()
{
    const INT_PTR result = CPropertySheet::DoModal();
    // The page shown last opens the sheet next time; the store is written only when that changes.
    DWORD stored = 0;
    // When the read fails, stored stays 0, so page 0 is not written to a store that has no value
    // yet.
    RegQueryValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"Setup_ActivePage", stored);
    // A negative active index is stored as the first page.
    const DWORD active = static_cast<DWORD>(m_nActive < 0 ? 0 : m_nActive);
    if (active != stored)
        RegSetValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"Setup_ActivePage", active);
    return result;
}

void CLVGuiManager::OnOptions()
{
    // The pages load the trees anew as they apply (the lock, the levels, the numbering change what they show):
    // the user's place in them is taken before and shown again after.
    const TreePlace place = GetTreePlace();
    {
        // The sheet lives in its own block, so it and the library page are gone before the
        // calculation and catalogue steps below run.
        CSetup sheet(AppText(u"Konfiguration"), nullptr, 0);
        sheet.DoModal();
    }
    // The calculation's base data and types may have changed.
    if (CzanKalk::IsInitialized())
        CzanKalk::ReInit();
    // A data set switched off on the material page is offered nowhere from now on, one switched on everywhere.
    CzanKatalog::FollowDataSets();
    // The refresh runs before the tree place is restored, so the saved place is shown in the
    // refreshed trees.
    Refresh(nullptr, 0);
    ShowTreePlace(place);
}
