// The print dialog.
#include "lv/print/LVPrintDlg.h"

#include "afx/AfxFileName.h"
#include "catalogue/zanKatalog.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "afxui/AfxWin.h"
#include "afxui/CDataExchange.h"
#include "afxui/CSpinButtonCtrl.h"
#include "afxui/DialogTemplate.h"
#include "framework/GuiManager.h"
#include "hollix/Translation.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvReport.h"
#include "lv/data/LvShell.h"
#include "lv/print/LVPrintJob.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

IMPLEMENT_DYNAMIC(CLVPrintDlg, CDialogExt)

namespace {

CString T(LPCTSTR text)
{
    return LvTranslate(text);
}

// Both templates share their left column; the Zanvik one adds the covering letter and the price comparison, the
// other the address on the cover sheet.
void RegisterTemplates()
{
    // The static flag builds and registers both templates on the first call only; every later
    // dialog reuses them.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const UINT id : {static_cast<UINT>(IDD_LV_PRINT), static_cast<UINT>(IDD_LV_PRINT_ZANVIK)}) {
        const bool zanvik = id == IDD_LV_PRINT_ZANVIK;
        // Sizes and positions are in dialog units; the Zanvik template is 28 units taller for its
        // price-comparison group, which is why its button row sits at 254 instead of 226.
        CDialogTemplate tpl(T(u"Drucken"), 332, zanvik ? 274 : 246);
        tpl.Control(u"Button", T(u"Druckmasken"), IDC_STATIC, BS_GROUPBOX, 7, 4, 150, 150)
            .Control(u"ListBox", CString(), IDC_PD_MASKS, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 13, 16,
                     138, 132)
            .CheckBox(T(u"Deckblatt"), IDC_PD_COVER, 166, 8, 150, 10)
            .CheckBox(T(u"Vertrag"), IDC_PD_CONTRACT, 166, 21, 150, 10)
            .CheckBox(T(u"Vor- / Schlusstext"), IDC_PD_PREPOST, 166, 34, 150, 10)
            .Control(u"Button", T(u"Ganzes LV "), IDC_PD_WHOLE, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 166, 52,
                     150, 10)
            .Control(u"Button", T(u"Titelweise"), IDC_PD_PART, BS_AUTORADIOBUTTON, 166, 64, 150, 10)
            .CheckBox(T(u"Summen neu berechnen"), IDC_PD_RECALC, 166, 80, 150, 10)
            .Static(T(u"Nummer der ersten Seite"), IDC_PD_STARTLABEL, 166, 98, 104, 9)
            .Edit(IDC_PD_STARTPAGE, 272, 96, 30, 12)
            .Control(u"msctls_updown32", CString(), IDC_PD_STARTSPIN, 0, 303, 96, 9, 12)
            .Static(T(u"Zeilen bis zum Blattende"), IDC_PD_LINESLABEL, 166, 114, 104, 9)
            .Edit(IDC_PD_LINES, 272, 112, 30, 12)
            .Control(u"msctls_updown32", CString(), IDC_PD_LINESSPIN, 0, 303, 112, 9, 12)
            .Control(u"Button", T(u"wie Kurztext"), IDC_PD_SHORT, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 166,
                     132, 150, 10)
            .Control(u"Button", T(u"Vorgabe"), IDC_PD_DEFAULT, BS_AUTORADIOBUTTON, 166, 144, 150, 10)
            .Control(u"Button", T(u"Kurztexte aus THB"), IDC_PD_THB, BS_AUTORADIOBUTTON, 166, 156, 150, 10)
            .CheckBox(T(u"In eine Textdatei ausdrucken"), IDC_PD_TOFILE, 7, 160, 150, 10);
        // Each template lacks the other's extra controls, which is why Enable and DoDataExchange
        // check that a control exists before touching it.
        if (zanvik) {
            tpl.CheckBox(T(u"Anschreiben"), IDC_PD_LETTER, 7, 174, 150, 10)
                .Control(u"Button", T(u"Preisspiegel"), IDC_STATIC, BS_GROUPBOX, 160, 172, 165, 76)
                .CheckBox(T(u"Skonto berücksichtigen"), IDC_PD_SKONTO, 166, 184, 155, 10)
                .CheckBox(T(u"Mit Mittelbieter"), IDC_PD_MIDDLE, 166, 196, 155, 10)
                .CheckBox(T(u"Mit Idealbieter"), IDC_PD_IDEAL, 166, 208, 155, 10)
                .CheckBox(T(u"Positionen drucken"), IDC_PD_POSITIONS, 166, 220, 155, 10)
                .CheckBox(T(u"Alternativpositionen mitdrucken"), IDC_PD_ALTERNATIVES, 166, 232, 155, 10);
        } else {
            tpl.Control(u"Button", T(u"Adresse auf dem Deckblatt"), IDC_PD_ADDRESSGROUP, BS_GROUPBOX, 160, 170,
                        165, 34)
                .Combo(IDC_PD_ADDRESS, 166, 183, 150, 80);
        }
        const int buttons = zanvik ? 254 : 226;
        tpl.Button(T(u"OK"), IDOK, 206, buttons, 56, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
            .Button(T(u"Abbrechen"), IDCANCEL, 269, buttons, 56, 14);
        AfxRegisterDialogTemplate(id, tpl);
    }
}

// The address roles of the cover sheet in list order, with their role index.
const struct
{
    // The list order differs from the role index: the combo shows "Fachgroßhandel" first, and its
    // item data carries role 4, which is what m_nAddressIdx stores.
    const char16_t* label;
    int role;
} kAddressRoles[] = {{u"Fachgroßhandel", 4}, {u"Planer", 0}, {u"Bauherr", 1}, {u"Architekt", 2}, {u"Auftragnehmer", 3}};

// Returns the file name without its last extension; a name whose only dot is its first character,
// such as ".prx", is kept whole.
CString FileTitleOf(const CString& path)
{
    CString name = PathFileNameOf(path);
    const int dot = name.ReverseFind(u'.');
    return dot > 0 ? name.Left(dot) : name;
}

// The controls disabled together when even the default mask has no valid kind, OK included, so
// nothing can be printed.
const UINT kOptionControls[] = {IDC_PD_LETTER,  IDC_PD_COVER,      IDC_PD_CONTRACT,   IDC_PD_PREPOST,
                                IDC_PD_WHOLE,   IDC_PD_PART,       IDC_PD_RECALC,     IDC_PD_STARTPAGE,
                                IDC_PD_STARTSPIN, IDC_PD_LINES,    IDC_PD_LINESSPIN,  IDC_PD_SHORT,
                                IDC_PD_DEFAULT, IDC_PD_THB,        IDC_PD_SKONTO,     IDC_PD_MIDDLE,
                                IDC_PD_IDEAL,   IDC_PD_POSITIONS,  IDC_PD_ALTERNATIVES, IDC_PD_TOFILE,
                                IDC_PD_STARTLABEL, IDC_PD_LINESLABEL, IDOK};

} // namespace

BEGIN_MESSAGE_MAP(CLVPrintDlg, CDialogExt)
ON_NOTIFY(UDN_DELTAPOS, IDC_PD_STARTSPIN, &CLVPrintDlg::OnSpinDelta)
ON_NOTIFY(UDN_DELTAPOS, IDC_PD_LINESSPIN, &CLVPrintDlg::OnSpinDelta)
ON_CONTROL(LBN_SELCHANGE, IDC_PD_MASKS, &CLVPrintDlg::OnMaskSelChange)
ON_CBN_SELCHANGE(IDC_PD_ADDRESS, &CLVPrintDlg::OnAddressSelChange)
END_MESSAGE_MAP()

UINT CLVPrintDlg::GetPrintDlgTemplateId()
{
    // The Zanvik edition gets the template with covering letter and price comparison; every other
    // edition gets the one with the address group.
    return IsVersion(u"ZanvikLV") ? IDD_LV_PRINT_ZANVIK : IDD_LV_PRINT;
}

// The comma expression registers the templates before the base constructor is handed the template
// id.
CLVPrintDlg::CLVPrintDlg(CLVPrintHost* pHost, CWnd* pParent)
    : CDialogExt((RegisterTemplates(), GetPrintDlgTemplateId()), pParent), m_pHost(pHost)
{
}

CLVPrintDlg::~CLVPrintDlg() = default;

CString CLVPrintDlg::RegistryKey() const
{
    return LvShell().GetRegistryKey() + u"\\PrintDlg";
}

void CLVPrintDlg::ReadRegistry()
{
    const CString key = RegistryKey();
    // An option is overwritten only when its value is read; otherwise the member keeps its current
    // value.
    for (const char16_t* name : kLVPrintStoredOptions) {
        DWORD value = 0;
        if (CRegistry::ReadDword(HKEY_CURRENT_USER, key, name, value))
            *FindOption(name) = static_cast<int>(value);
    }
    CString mask;
    if (CRegistry::ReadString(HKEY_CURRENT_USER, key, u"DruckMaske", mask))
        m_strDruckMaske = mask;
    // Only the Tormak edition reads and stores the address role.
    if (IsVersion(u"TormakViaLV")) {
        DWORD value = 0;
        if (CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"AddressIdx", value))
            m_nAddressIdx = static_cast<int>(value);
    }
}

void CLVPrintDlg::WriteRegistry()
{
    const CString key = RegistryKey();
    for (const char16_t* name : kLVPrintStoredOptions)
        CRegistry::WriteDword(HKEY_CURRENT_USER, key, name, static_cast<DWORD>(*FindOption(name)));
    CRegistry::WriteString(HKEY_CURRENT_USER, key, u"DruckMaske", m_strDruckMaske);
    if (IsVersion(u"TormakViaLV")) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PD_ADDRESS));
        // Two values are kept: the list position, which OnInitDialog reads back to select the
        // entry, and the role index itself.
        CRegistry::WriteDword(HKEY_CURRENT_USER, key, u"AddressSelInd",
                              static_cast<DWORD>(combo ? combo->GetCurSel() : 0));
        CRegistry::WriteDword(HKEY_CURRENT_USER, key, u"AddressIdx", static_cast<DWORD>(m_nAddressIdx));
    }
}

// A control absent from the current template is silently skipped.
void CLVPrintDlg::Enable(UINT id, BOOL enable)
{
    if (CWnd* w = GetDlgItem(static_cast<int>(id)))
        w->EnableWindow(enable);
}

void CLVPrintDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogExt::DoDataExchange(pDX);
    // Controls of one template only are exchanged just when present, so the other template never
    // runs DDX on a missing control.
    if (GetDlgItem(IDC_PD_LETTER))
        DDX_Check(pDX, IDC_PD_LETTER, m_nAnschreiben);
    DDX_Check(pDX, IDC_PD_COVER, m_nMitDeckblatt);
    DDX_Check(pDX, IDC_PD_CONTRACT, m_nMitJurVortext);
    DDX_Check(pDX, IDC_PD_PREPOST, m_nMitVorNachtext);
    DDX_Radio(pDX, IDC_PD_WHOLE, m_nGanzesLV);
    DDX_Check(pDX, IDC_PD_RECALC, m_nForceRecalcOnPrint);
    DDX_Text(pDX, IDC_PD_STARTPAGE, m_nStartSeite);
    DDX_Text(pDX, IDC_PD_LINES, m_nUntererRand);
    DDX_Radio(pDX, IDC_PD_SHORT, m_nNurKurztext);
    if (GetDlgItem(IDC_PD_SKONTO)) {
        DDX_Check(pDX, IDC_PD_SKONTO, m_nMitSkonto);
        DDX_Check(pDX, IDC_PD_MIDDLE, m_nMitMittelBieter);
        DDX_Check(pDX, IDC_PD_IDEAL, m_nMitIdealBieter);
        DDX_Check(pDX, IDC_PD_POSITIONS, m_nMitPositionen);
        DDX_Check(pDX, IDC_PD_ALTERNATIVES, m_nAuchOhneGP);
    }
    // The Tormak edition relabels this check box "Mit Montagezeiten", so there it is bound to
    // m_nAccMTimes and in every other edition to m_nPrintToFile.
    DDX_Check(pDX, IDC_PD_TOFILE, IsVersion(u"TormakViaLV") ? m_nAccMTimes : m_nPrintToFile);
}

BOOL CLVPrintDlg::OnInitDialog()
{
    // 1. Texts and the window's place.
    SetRegistryPath(RegistryKey(), u"PrintDlg_WndPos");
    CDialogExt::OnInitDialog();
    // 2. The stored options.
    ReadRegistry();
    // 3. Labels by edition.
    const bool brand = IsVersion(u"TormakViaLV") || IsVersion(u"QuarnelVorev");
    // Two editions label the contract check box "Anschreiben"; it still sets m_nMitJurVortext.
    SetDlgItemText(IDC_PD_CONTRACT, brand ? T(u"Anschreiben") : T(u"Vertrag"));
    if (IsVersion(u"TormakViaLV")) {
        SetDlgItemText(IDC_PD_TOFILE, T(u"Mit Montagezeiten"));
        // m_nPrintToFile is cleared because in this edition the check box no longer reaches it.
        m_nPrintToFile = 0;
    }
    // 4. "Titelweise" waits for a mask; the caption the print run gave.
    Enable(IDC_PD_PART, FALSE);
    SetDlgItemText(IDC_PD_PART, T(u"nicht verfügbar"));
    if (!m_strCaption.IsEmpty())
        SetWindowText(m_strCaption);
    // 5. The masks of the folder, sorted, each name once.
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_PD_MASKS));
    std::vector<CString> names;
    std::error_code ec;
    const CString folder = MapWindowsPath(m_strLayoutsPath);
    // Any error from the directory ends the listing, so an unreadable folder yields an empty list
    // and the warning below.
    for (std::filesystem::directory_iterator it(folder.ToUtf8(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const CString file = AfxFileNameToString(it->path().filename().string());
        // Only ".prx" files with at least one character before the extension count; the extension
        // test ignores case.
        if (file.GetLength() < 5 || file.Right(4).CompareNoCase(u".prx") != 0)
            continue;
        const CString title = file.Left(file.GetLength() - 4);
        // Titles are kept once regardless of case, so "LV.prx" and "lv.PRX" give one entry.
        if (std::none_of(names.begin(), names.end(), [&](const CString& n) { return n.CompareNoCase(title) == 0; }))
            names.push_back(title);
    }
    // Case-insensitive order puts a title ahead of any longer title that starts with it, so the
    // prefix match in SelectMask finds the exact title first.
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
    for (const CString& name : names)
        list->AddString(name);
    if (names.empty())
        PromptMessageBox(T(u"Das Verzeichnis für die Druckmasken enthält keine Dateien.\nÜberprüfen Sie die "
                           u"Konfiguration."),
                         MB_ICONWARNING);
    // 7. The address on the cover sheet (one edition only).
    if (IsVersion(u"TormakViaLV")) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PD_ADDRESS));
        for (const auto& role : kAddressRoles) {
            const int at = combo->AddString(T(role.label));
            combo->SetItemData(at, static_cast<DWORD_PTR>(role.role));
        }
        // With nothing stored the last entry is preset, role 3; a stored index outside the list
        // falls back to the first entry.
        DWORD stored = static_cast<DWORD>(combo->GetCount() - 1);
        CRegistry::ReadDword(HKEY_CURRENT_USER, RegistryKey(), u"AddressSelInd", stored);
        int index = static_cast<int>(stored);
        if (index < 0 || index >= combo->GetCount())
            index = 0;
        combo->SetCurSel(index);
        m_nAddressIdx = static_cast<int>(combo->GetItemData(index));
    } else {
        for (const UINT id : {static_cast<UINT>(IDC_PD_ADDRESSGROUP), static_cast<UINT>(IDC_PD_ADDRESS)}) {
            if (CWnd* w = GetDlgItem(static_cast<int>(id)))
                w->ShowWindow(SW_HIDE);
        }
    }
    // 8. The fields into the controls, then the stored mask (or the default one).
    UpdateData(FALSE);
    // The stored mask is selected quietly, so its checks show no price-comparison hint while the
    // dialog opens.
    if (!m_strDruckMaske.IsEmpty())
        SelectMask(m_strDruckMaske, TRUE);
    // With no stored mask, or one no longer in the list, the first entry starting with the
    // translated "Leistungsverzeichnis" is taken.
    if (list->GetCurSel() < 0) {
        const CString def = T(u"Leistungsverzeichnis");
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            if (text.Left(def.GetLength()).CompareNoCase(def) == 0) {
                SelectMask(PathJoin(m_strLayoutsPath, text + u".prx"), TRUE);
                break;
            }
        }
    }
    // The exchange runs again because selecting a mask can change fields such as m_nGanzesLV and
    // m_nNurKurztext.
    UpdateData(FALSE);
    list->SetFocus();
    // FALSE tells the framework that focus was set here, on the mask list.
    return FALSE;
}

CString CLVPrintDlg::DefaultMaskPath() const
{
    // The default mask's name is translated, so it follows the interface language.
    return PathJoin(m_strLayoutsPath, T(u"Leistungsverzeichnis") + u".prx");
}

CString CLVPrintDlg::GetSelectedMaskPath()
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_PD_MASKS));
    const int sel = list ? list->GetCurSel() : -1;
    // With no selection the path is empty, which OnMaskChanged answers with the default mask.
    if (sel < 0)
        return CString();
    CString text;
    list->GetText(sel, text);
    return PathJoin(m_strLayoutsPath, text + u".prx");
}

// Selects the first list entry that starts with the path's title, ignoring case:
// "Leistungsverzeichnis" picks that entry before "Leistungsverzeichnis kurz"; a path matching no
// entry changes nothing.
void CLVPrintDlg::SelectMask(const CString& path, BOOL bQuiet)
{
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_PD_MASKS));
    const CString title = FileTitleOf(path);
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CString text;
        list->GetText(i, text);
        if (text.Left(title.GetLength()).CompareNoCase(title) == 0) {
            list->SetCurSel(i);
            // The stored path is rebuilt from the list entry and the layouts folder, so it need
            // not equal the path passed in.
            m_strDruckMaske = GetSelectedMaskPath();
            OnMaskChanged(bQuiet);
            return;
        }
    }
}

void CLVPrintDlg::SelectDefaultMask(BOOL bQuiet)
{
    // Falling back to the default mask evaluates it once; a default that is itself bad ends there.
    if (m_bInChange)
        return;
    // The flag stops the chain SelectMask, OnMaskChanged, SelectDefaultMask from going round
    // again, so a refused default mask ends after one attempt.
    m_bInChange = true;
    SelectMask(DefaultMaskPath(), bQuiet);
    m_bInChange = false;
}

void CLVPrintDlg::OnMaskSelChange()
{
    const CString chosen = GetSelectedMaskPath();
    m_strDruckMaske = chosen;
    OnMaskChanged(FALSE);
    // A mask that fell back to the default is shown on the default once the key or click that chose it is done
    // with the list (which would otherwise mark the refused mask again).
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_PD_MASKS));
    // The stored mask differs from the chosen one only when OnMaskChanged fell back to another
    // mask.
    if (list && m_strDruckMaske != chosen) {
        const CString title = FileTitleOf(m_strDruckMaske);
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            if (text.Left(title.GetLength()).CompareNoCase(title) == 0) {
                // Posting the selection lets it land after the list box has finished handling the
                // input; a direct SetCurSel would be overwritten by it.
                list->PostMessage(LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                break;
            }
        }
    }
}

void CLVPrintDlg::OnMaskChanged(BOOL bQuiet)
{
    // 1. The controls into the fields.
    UpdateData(TRUE);
    // An empty path means no mask is selected; the default takes its place.
    if (m_strDruckMaske.IsEmpty()) {
        SelectDefaultMask(bQuiet);
        return;
    }
    // 3. What the project has.
    CLVPersistanceManager* pm = m_pHost ? m_pHost->GetPM() : nullptr;
    if (pm) {
        CString pre, post;
        pm->GetPreAndPostText(pre, post);
        const BOOL hasCover = !pm->GetCover().IsEmpty();
        const BOOL hasContract = !pm->GetContract().IsEmpty();
        // The pre- and post-text option needs both texts; if either is empty it is cleared and
        // disabled.
        const BOOL hasTexts = !pre.IsEmpty() && !post.IsEmpty();
        // Options whose text is missing are cleared as well as disabled, so they cannot stay set
        // from the registry.
        m_nAnschreiben = m_nAnschreiben && hasCover;
        m_nMitJurVortext = m_nMitJurVortext && hasContract;
        m_nMitVorNachtext = m_nMitVorNachtext && hasTexts;
        Enable(IDC_PD_LETTER, hasCover);
        Enable(IDC_PD_CONTRACT, hasContract);
        Enable(IDC_PD_PREPOST, hasTexts);
    }
    // 4. and 5. The mask's kind.
    CString kind;
    // A mask file that does not exist is treated like one without a kind.
    if (PathExists(MapWindowsPath(m_strDruckMaske))) {
        CLVPrintJob::ReadPrintKind(MapWindowsPath(m_strDruckMaske), kind);
    }
    if (kind.IsEmpty()) {
        // When the default mask itself has no kind there is nothing to fall back on: the user is
        // warned and every option and OK are disabled.
        if (FileTitleOf(m_strDruckMaske).CompareNoCase(FileTitleOf(DefaultMaskPath())) == 0) {
            PromptMessageBox(T(u"Die zuvor gewählte Maske ist nicht gültig.\nBitte wählen Sie die zu druckende "
                               u"Maske neu aus."),
                             MB_ICONWARNING);
            for (const UINT id : kOptionControls)
                Enable(id, FALSE);
        } else {
            SelectDefaultMask(bQuiet);
        }
        return;
    }
    // 6. Enabled by kind.
    const auto set = [&](std::initializer_list<UINT> ids, BOOL enable) {
        for (const UINT id : ids)
            Enable(id, enable);
    };
    const std::initializer_list<UINT> numbers = {IDC_PD_STARTPAGE, IDC_PD_STARTSPIN, IDC_PD_LINES,
                                                 IDC_PD_LINESSPIN, IDC_PD_STARTLABEL, IDC_PD_LINESLABEL};
    const std::initializer_list<UINT> comparison = {IDC_PD_MIDDLE, IDC_PD_IDEAL, IDC_PD_SKONTO};
    bool byContext = false;
    if (kind == u"PS") {
        // A price comparison needs an active bidder; without one the default mask is chosen
        // instead.
        if (!pm || !pm->HasCurrentTenderer()) {
            if (!bQuiet)
                PromptMessageBox(T(u"Ein Preisspiegel kann erst gedruckt werden,\nwenn Bieter angelegt und "
                                   u"aktiviert wurden."),
                                 MB_ICONINFORMATION);
            SelectDefaultMask(bQuiet);
            return;
        }
        set({IDC_PD_COVER, IDC_PD_SHORT, IDC_PD_THB, IDC_PD_SKONTO, IDC_PD_POSITIONS, IDC_PD_RECALC, IDOK}, TRUE);
        set(comparison, TRUE);
        set(numbers, TRUE);
        set({IDC_PD_CONTRACT, IDC_PD_WHOLE, IDC_PD_PART, IDC_PD_DEFAULT}, FALSE);
        // The alternatives option is enabled only while positions are printed; otherwise it keeps
        // the state it had.
        if (m_nMitPositionen)
            Enable(IDC_PD_ALTERNATIVES, TRUE);
        // "Vorgabe" (radio index 1) is disabled for price comparisons, so a stored choice of it
        // moves to index 0, "wie Kurztext".
        if (m_nNurKurztext == 1)
            m_nNurKurztext = 0;
    } else if (kind == u"LV" || kind == u"OFFER" || kind == u"OFFER_NOREBATES") {
        set({IDC_PD_COVER, IDC_PD_WHOLE, IDC_PD_SHORT, IDC_PD_THB, IDC_PD_DEFAULT, IDOK}, TRUE);
        set(numbers, TRUE);
        set(comparison, FALSE);
        set({IDC_PD_ALTERNATIVES, IDC_PD_POSITIONS}, FALSE);
        // Recalculating sums is offered for the offer kinds but not for a plain LV.
        Enable(IDC_PD_RECALC, kind != u"LV");
        byContext = true;
    } else if (kind == u"DIN276") {
        set({IDC_PD_LETTER, IDC_PD_COVER, IDC_PD_CONTRACT, IDC_PD_PREPOST, IDC_PD_WHOLE, IDC_PD_PART, IDC_PD_SHORT,
             IDC_PD_THB, IDC_PD_DEFAULT, IDC_PD_ALTERNATIVES},
            FALSE);
        set(comparison, FALSE);
        set(numbers, FALSE);
        set({IDC_PD_RECALC, IDOK}, TRUE);
    } else if (kind == u"ZAN_ADDRESS" || kind == u"ZAN_THB") {
        set({IDC_PD_LETTER, IDC_PD_COVER, IDC_PD_CONTRACT, IDC_PD_PREPOST, IDC_PD_WHOLE, IDC_PD_PART, IDC_PD_SHORT,
             IDC_PD_THB, IDC_PD_DEFAULT, IDC_PD_ALTERNATIVES, IDC_PD_RECALC},
            FALSE);
        set(comparison, FALSE);
        set(numbers, FALSE);
        // Each list prints when the user has put one together in its search window.
        const bool list = kind == u"ZAN_THB" ? CzanKatalog::IsCommandActive(33007) != 0
                                             : CLVPrintJob::IsAddressListAvailable();
        // OK is enabled only when the matching list exists; otherwise the user is told how to put
        // one together.
        Enable(IDOK, list ? TRUE : FALSE);
        if (!list)
            PromptMessageBox(kind == u"ZAN_ADDRESS"
                             ? T(u"Eine Adressliste kann z.Zt. nicht gedruckt werden.\n\nStellen Sie zuvor im "
                                 u"Suchfenster eine Liste von Adressen zusammen.")
                             : T(u"Eine Artikelliste kann z.Zt. nicht gedruckt werden.\n\nStellen Sie zuvor im "
                                 u"Suchfenster eine Liste von Artikeln zusammen"),
                         MB_OK);
    } else if (kind == u"ORDERLIST" || kind == u"ACC_POS" || kind == u"ACC_MTIMES") {
        set({IDC_PD_COVER, IDC_PD_WHOLE, IDC_PD_SHORT, IDC_PD_THB, IDC_PD_DEFAULT, IDOK}, TRUE);
        set(numbers, TRUE);
        set(comparison, FALSE);
        set({IDC_PD_ALTERNATIVES, IDC_PD_POSITIONS, IDC_PD_RECALC, IDC_PD_PART}, FALSE);
        SetDlgItemText(IDC_PD_PART, T(u"nicht verfügbar"));
        // These kinds always print the whole LV, index 0 of the radio group.
        m_nGanzesLV = 0;
    }
    // 7. "Titelweise" by the context.
    if (byContext) {
        // Without a host the level counts as 0, which forces the whole LV.
        const int level = m_pHost ? m_pHost->GetContextLevel() : 0;
        if (level == 0) {
            Enable(IDC_PD_PART, FALSE);
            SetDlgItemText(IDC_PD_PART, T(u"nicht verfügbar"));
            m_nGanzesLV = 0;
        } else if (level >= 1 && level <= 4) {
            Enable(IDC_PD_PART, TRUE);
            SetDlgItemText(IDC_PD_PART, level == 1 ? T(u"nur das Los")
                                        : level == 2 ? T(u"nur das Gewerk")
                                                     : T(u"nur den Titel"));
        }
    }
    // 8. The fields into the controls.
    UpdateData(FALSE);
}

void CLVPrintDlg::OnSpinDelta(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    *pResult = 1;
    // Both spin controls share this handler; the sender's id picks the edit box.
    const int edit = pNMHDR->idFrom == IDC_PD_STARTSPIN ? IDC_PD_STARTPAGE : IDC_PD_LINES;
    CString text;
    GetDlgItemText(edit, text);
    // The value is the edit's number minus the delta: "12" with an iDelta of -1 gives 13, and text
    // without a number reads as 0; setting *pResult to 1 suppresses the control's own step.
    int value = std::atoi(text.ToUtf8().c_str()) - nm->iDelta;
    // Kept within 0 to 99, the range OnOK enforces too.
    value = std::clamp(value, 0, 99);
    SetDlgItemText(edit, CString::Formatted(u"%i", value));
}

void CLVPrintDlg::OnAddressSelChange()
{
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_PD_ADDRESS));
    const int sel = combo ? combo->GetCurSel() : -1;
    // The combo's item data holds the role, not the list position.
    if (sel >= 0)
        m_nAddressIdx = static_cast<int>(combo->GetItemData(sel));
}

void CLVPrintDlg::OnOK()
{
    // A number field that holds no number is read as 0 and clamped like any other value.
    CString start, lines;
    GetDlgItemText(IDC_PD_STARTPAGE, start);
    GetDlgItemText(IDC_PD_LINES, lines);
    // strtol reads the leading number and yields 0 for none, so DDX_Text then always finds an
    // integer: "abc" becomes "0", "5000" becomes "1000".
    const auto number = [](const CString& t) {
        const long v = std::strtol(t.ToUtf8().c_str(), nullptr, 10);
        return static_cast<int>(std::clamp<long>(v, -1000, 1000));
    };
    SetDlgItemText(IDC_PD_STARTPAGE, CString::Formatted(u"%i", number(start)));
    SetDlgItemText(IDC_PD_LINES, CString::Formatted(u"%i", number(lines)));
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    // The mask is read from the list again, and an empty selection keeps the dialog open with an
    // error.
    m_strDruckMaske = GetSelectedMaskPath();
    if (m_strDruckMaske.IsEmpty()) {
        PromptMessageBox(T(u"Wählen Sie eine Druckmaske aus."), MB_ICONERROR);
        return;
    }
    // A start page of -5 is stored as 0, one of 250 as 99.
    m_nStartSeite = std::clamp(m_nStartSeite, 0, 99);
    m_nUntererRand = std::clamp(m_nUntererRand, 0, 99);
    // Options are stored on a confirmed OK, after the clamping above.
    WriteRegistry();
    EndDialog(IDOK);
}
