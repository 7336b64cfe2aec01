// Parameter pages of the spreadsheet, item list, UniPlus and UGL exports: their start values, rules and file dialogs.
#include "exchange/model/ExchangeParamDlgs.h"

#include <string_view>

#include "exchange/formats/UglExport.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

// Registers runtime class information for each export page, with CzanExchangeParams as its base.
IMPLEMENT_DYNAMIC(CExcelExportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CExcelPlainExportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CItemListExportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CUniPlusExportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CUglExportDlg, CzanExchangeParams)

namespace {

// The save dialog of "...": starts in the exchange pages' folder; the chosen file's folder becomes that folder.
// The extension is appended when the name does not end with it (compared with or without regard to case).
BOOL BrowseFile(CzanExchangeParams& page, const CString& title, const CString& filter, bool ignoreCase)
{
    // DefaultExt carries its leading dot, for example ".xlsx"; it is used for the proposed pattern
    // and for the check of the chosen name's ending.
    const CString ext = page.DefaultExt;
    // An "all files" entry is added after the page's filter, and a final "|" closes the filter
    // string.
    CString chosen = CPromptService::Instance().FileDialog(false, TravexTranslate(title), u"*" + ext,
                                                           filter + TravexTranslate(u"Alle Dateien (*.*)|*.*|") + u"|",
                                                           ext.Mid(1), CString(), CTravex::ExchangeDialogKind());
    // On cancel the page's FilePath keeps its previous value.
    if (chosen.IsEmpty())
        return FALSE;
    CTravex::RememberFolder(PathFolderOf(chosen));
    // The tail is as long as the extension: with ".UGL" and case ignored, "a.ugl" is kept, while
    // with ".xlsx" compared exactly, "a.XLSX" becomes "a.XLSX.xlsx".
    const CString tail = chosen.Right(ext.GetLength());
    if (ignoreCase ? tail.CompareNoCase(ext) != 0 : tail != ext)
        chosen += ext;
    page.FilePath = chosen;
    return TRUE;
}

void SuggestFile(CzanExchangeParams& page)
{
    // Text1 is the base name the choice dialog hands to export pages: Text1 "Projekt" and ".xlsx"
    // give "<exchange folder>/Projekt.xlsx".
    page.FilePath = TravexJoinPath(CTravex::ExchangeFolder(), page.Text1 + page.DefaultExt);
}

// On a missing key or value, value is left as it was, so the caller's current value serves as the
// default.
BOOL ReadDword(const CString& key, const char16_t* name, int& value)
{
    DWORD stored = 0;
    if (key.IsEmpty() || !CRegistry::ReadDword(HKEY_CURRENT_USER, key, name, stored))
        return FALSE;
    value = static_cast<int>(stored);
    return TRUE;
}

void WriteDword(const CString& key, const char16_t* name, int value)
{
    // A page that has no registry path yet writes nothing.
    if (!key.IsEmpty())
        CRegistry::WriteDword(HKEY_CURRENT_USER, key, name, static_cast<DWORD>(value));
}

// The character-set pages: IsOem from a setting that is "1" (DOS) unless set.
void InitCharsetPage(CzanExchangeParams& page, const char16_t* setting)
{
    SuggestFile(page);
    // The setting defaults to 1; any stored value other than 1 (2, say) means Flag 0.
    int oem = 1;
    CTravex::ReadSettingsInt(setting, oem, 1);
    page.Flag = oem == 1 ? 1 : 0;
}

// Takes the character set as chosen and keeps it for the next time.
int StoreCharset(CzanExchangeParams& page, const char16_t* setting)
{
    // Flag is reduced to 0 or 1 before it is stored, so the setting only ever holds 0 or 1 and
    // reads back correctly in InitCharsetPage.
    page.Flag = page.Flag ? 1 : 0;
    CTravex::WriteSettingsInt(setting, page.Flag);
    // Always 1: these pages never refuse OK.
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Spreadsheet of the LV or of the price comparison

CExcelExportDlg::CExcelExportDlg(CWnd* parent)
    : CzanExchangeParams(0, 11004, parent), WithCover(0), WithTexts(0), WithIdeal(0), WithMiddle(0), WithSkonto(0)
{
    Choice = 0;
    // The workbook is an .xlsx file; a name ending in ".xls" would make the spreadsheet warn about its content.
    DefaultExt = u".xlsx";
}

void CExcelExportDlg::OnInitPage()
{
    // A value that is missing from the registry leaves the value set in the constructor.
    ReadDword(RegistryPath, u"ExcelExportType", Choice);
    ReadDword(RegistryPath, u"MitSkonto", WithSkonto);
    DefaultExt = u".xlsx";
    SuggestFile(*this);
    // These are start values only; the choice dialog then reads the kept options over them in
    // ApplySelection, which runs after OnInitPage.
    Values[VAL_SHORTTEXT_ONLY] = 0;
    Values[VAL_WITH_CONTRACT] = 0;
    Values[VAL_WITH_PRICES] = 0;
    Values[VAL_RECALC_SUMS] = 0;
    // Any stored choice other than 1 (5, say) falls back to the LV workbook.
    if (Choice != 1)
        Choice = 0;
    // The rule also writes the cleaned-up choice back, so a stored value that is out of range is
    // replaced.
    ApplyTypeRule();
}

void CExcelExportDlg::ApplyTypeRule()
{
    // The price comparison is there only while the host has a bidder selected.
    m_enabled[IDC_EXP_TYPE_PS] = CTravex::BidderFlag ? TRUE : FALSE;
    // Without a bidder, a stored choice of the price comparison is forced back to the LV.
    if (!CTravex::BidderFlag)
        Choice = 0;
    const BOOL lv = Choice == 0;
    for (UINT id : {IDC_EXP_SHORTTEXT, IDC_EXP_CONTRACT, IDC_EXP_COVER, IDC_EXP_TEXTS, IDC_EXP_RECALC})
        m_enabled[id] = lv;
    // Skonto is offered only for the price comparison.
    m_enabled[IDC_EXP_SKONTO] = !lv;
    // The comparison's own texts and columns; the LV workbook's choices are kept for it.
    for (int index : {VAL_SHORTTEXT_ONLY, VAL_WITH_CONTRACT, VAL_RECALC_SUMS}) {
        int& own = *OwnValueWhileFixed(index);
        // m_nRuleChoice is the choice the rule last ran with. Moving into PS saves the user's
        // value; moving back to LV restores it; staying in the same kind touches neither. Example:
        // short text 0 in LV, switch to PS: own 0, value forced to 1; switch back: value 0 again.
        if (!lv && m_nRuleChoice != 1)
            own = Values[index];
        else if (lv && m_nRuleChoice == 1)
            Values[index] = own;
    }
    // The comparison forces short texts on, the contract texts off, and both the ideal and the
    // middle bidder on.
    if (!lv) {
        Values[VAL_SHORTTEXT_ONLY] = 1;
        Values[VAL_WITH_CONTRACT] = 0;
        WithIdeal = 1;
        WithMiddle = 1;
    }
    // Stored so the next run can tell whether the choice has changed.
    m_nRuleChoice = Choice;
    // Both are kept under the page's key, where OnInitPage reads them the next time.
    WriteDword(RegistryPath, u"ExcelExportType", Choice);
    WriteDword(RegistryPath, u"MitSkonto", WithSkonto);
}

std::vector<CPageOption> CExcelExportDlg::GetOptions() const
{
    // Only options marked true are read by the choice dialog and saved on OK; the contract texts
    // are never stored.
    return {{u"NurKurztext", VAL_SHORTTEXT_ONLY, true},
            {u"MitVertraglichenRegelungen", VAL_WITH_CONTRACT, false},
            {u"MitPreisen", VAL_WITH_PRICES, true},
            {u"Neuberechnung", VAL_RECALC_SUMS, true}};
}

BOOL CExcelExportDlg::IsOptionFixed(int index) const
{
    // An option counts as fixed while its control is disabled, which the type rule does for these
    // three in the price comparison; the choice dialog then does not save it.
    switch (index) {
    case VAL_SHORTTEXT_ONLY:
        return !IsControlEnabled(IDC_EXP_SHORTTEXT);
    case VAL_WITH_CONTRACT:
        return !IsControlEnabled(IDC_EXP_CONTRACT);
    case VAL_RECALC_SUMS:
        return !IsControlEnabled(IDC_EXP_RECALC);
    default:
        return FALSE;
    }
}

// Each of the three options has its own slot for the user's value while PS fixes it; any other
// index gets null.
int* CExcelExportDlg::OwnValueWhileFixed(int index)
{
    switch (index) {
    case VAL_SHORTTEXT_ONLY:
        return &m_nOwnShortText;
    case VAL_WITH_CONTRACT:
        return &m_nOwnContract;
    case VAL_RECALC_SUMS:
        return &m_nOwnRecalc;
    default:
        return nullptr;
    }
}

std::vector<std::pair<CString, CString>> CExcelExportDlg::GetUserValueNames() const
{
    // The base page's names come first; the workbook's five flags are added after them, each with
    // its allowed values and the label it stands for.
    auto names = CzanExchangeParams::GetUserValueNames();
    names.emplace_back(u"MitDeckblatt", u"0|1: mit einem Deckblatt (\"mit Deckblatt\")");
    names.emplace_back(u"MitVorSchlusstext", u"0|1: mit den Vor- und Schlusstexten (\"mit Vor- / Schlusstext\")");
    names.emplace_back(u"MitIdealbieter", u"0|1: Preisspiegel mit dem Idealbieter (\"mit Idealbieter\")");
    names.emplace_back(u"MitMittelbieter", u"0|1: Preisspiegel mit dem Mittelbieter (\"mit Mittelbieter\")");
    names.emplace_back(u"MitSkonto", u"0|1: Preisspiegel mit Skonto (\"Skonto berücksichtigen\")");
    return names;
}

BOOL CExcelExportDlg::IsControlEnabled(UINT id) const
{
    // A control that has no entry in the map counts as enabled.
    const auto it = m_enabled.find(id);
    return it == m_enabled.end() ? TRUE : it->second;
}

BOOL CExcelExportDlg::Browse()
{
    return BrowseFile(*this, u"Excel exportieren", u"Excel (*.xlsx)|*.xlsx|", false);
}

BOOL CExcelExportDlg::SetPageValue(const CString& name, const CString& value)
{
    int* flag = name == u"MitDeckblatt"        ? &WithCover
                : name == u"MitVorSchlusstext" ? &WithTexts
                : name == u"MitIdealbieter"    ? &WithIdeal
                : name == u"MitMittelbieter"   ? &WithMiddle
                : name == u"MitSkonto"         ? &WithSkonto
                                               : nullptr;
    if (flag) {
        *flag = TravexTextToInt(value) ? 1 : 0;
        return TRUE;
    }
    // Other names go to the base page, and a refusal from it is passed on.
    if (!CzanExchangeParams::SetPageValue(name, value))
        return FALSE;
    // Re-running the rule keeps the fixed values and the saved own values consistent with the new
    // choice.
    if (name == u"Choice")
        ApplyTypeRule(); // as a click on "LV" or "PS"
    return TRUE;
}

CString CExcelExportDlg::GetPageValues() const
{
    CString s = CzanExchangeParams::GetPageValues();
    // The five flags are added under the same names SetPageValue accepts, so this text can be sent
    // back as an answer unchanged.
    s.AppendFormat(u"MitDeckblatt=%d\nMitVorSchlusstext=%d\nMitIdealbieter=%d\nMitMittelbieter=%d\nMitSkonto=%d\n",
                   WithCover, WithTexts, WithIdeal, WithMiddle, WithSkonto);
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Spreadsheet of the plain table

CExcelPlainExportDlg::CExcelPlainExportDlg(CWnd* parent) : CzanExchangeParams(0, 11019, parent)
{
    Choice = 0;
    DefaultExt = u".xlsx";
}

void CExcelPlainExportDlg::OnInitPage()
{
    // The plain table has only one kind and keeps no stored choice.
    Choice = 0;
    DefaultExt = u".xlsx";
    SuggestFile(*this);
    Values[VAL_SHORTTEXT_ONLY] = 0;
    Values[VAL_WITH_CONTRACT] = 0;
    Values[VAL_WITH_PRICES] = 0;
    // With prices starting off, this clears the recalculation too.
    ApplyPriceRule();
}

void CExcelPlainExportDlg::ApplyPriceRule()
{
    // Recalculation is kept only while prices are exported.
    if (!Values[VAL_WITH_PRICES])
        Values[VAL_RECALC_SUMS] = 0;
}

BOOL CExcelPlainExportDlg::IsControlEnabled(UINT id) const
{
    // Only the recalculation control depends on anything; it is enabled while prices are on, and
    // every other control is enabled.
    return id == IDC_EXP_RECALC ? (Values[VAL_WITH_PRICES] ? TRUE : FALSE) : TRUE;
}

std::vector<CPageOption> CExcelPlainExportDlg::GetOptions() const
{
    return {{u"NurKurztext", VAL_SHORTTEXT_ONLY, true},
            {u"MitPreisen", VAL_WITH_PRICES, true},
            {u"Neuberechnung", VAL_RECALC_SUMS, true}};
}

BOOL CExcelPlainExportDlg::IsOptionFixed(int index) const
{
    // With prices off, the forced 0 is not saved, so the user's last recalculation choice survives
    // for the next export.
    return index == VAL_RECALC_SUMS && !IsControlEnabled(IDC_EXP_RECALC);
}

BOOL CExcelPlainExportDlg::Browse()
{
    return BrowseFile(*this, u"Excel exportieren", u"Excel (*.xlsx)|*.xlsx|", false);
}

// ---------------------------------------------------------------------------------------------------------------
// Item list and UniPlus V6

CItemListExportDlg::CItemListExportDlg(CWnd* parent) : CzanExchangeParams(0, 372, parent)
{
    DefaultExt = u".txt";
    // 1 selects the DOS (OEM) character set until the stored setting is read.
    Flag = 1;
}

void CItemListExportDlg::OnInitPage()
{
    Option = 3; // exchange kind: the host hands over an item list
    DefaultExt = u".txt";
    // The suggested file and the character set come from the "ItemListIsOem" setting.
    InitCharsetPage(*this, u"ItemListIsOem");
}

int CItemListExportDlg::CheckParams()
{
    return StoreCharset(*this, u"ItemListIsOem");
}

BOOL CItemListExportDlg::Browse()
{
    // The case is ignored, so "LISTE.TXT" does not become "LISTE.TXT.txt".
    return BrowseFile(*this, u"Stückliste exportieren", u"Text-Datei (*.TXT)|*.TXT|", true);
}

CUniPlusExportDlg::CUniPlusExportDlg(CWnd* parent) : CzanExchangeParams(0, 372, parent)
{
    DefaultExt = u".dat";
    Flag = 1;
}

void CUniPlusExportDlg::OnInitPage()
{
    Option = 0;
    DefaultExt = u".dat";
    InitCharsetPage(*this, u"UniPlusIsOem");
}

int CUniPlusExportDlg::CheckParams()
{
    return StoreCharset(*this, u"UniPlusIsOem");
}

BOOL CUniPlusExportDlg::Browse()
{
    return BrowseFile(*this, u"UniPlus V6 exportieren", u"UniPlus V6 (*.DAT)|*.DAT|", true);
}

// ---------------------------------------------------------------------------------------------------------------
// UGL

CUglExportDlg::CUglExportDlg(CWnd* parent)
    : CzanExchangeParams(0, 11014, parent), RequestKindIndex(0), RequestKind(u"TB")
{
    DefaultExt = u".ugl";
    // The order date starts as the current time.
    Date = COleDateTime::GetCurrentTime();
}

void CUglExportDlg::OnInitPage()
{
    Option = 0;
    DefaultExt = u".ugl";
    SuggestFile(*this);
    // The request kind and the date are reset on every init, so neither carries over from an
    // earlier export.
    RequestKindIndex = 0;
    RequestKind = u"TB";
    Date = COleDateTime::GetCurrentTime();
}

int CUglExportDlg::CheckParams()
{
    // Index 0 gives "TB" and 2 gives "BE"; any other index (1, or an out-of-range 5) gives "AN".
    RequestKind = RequestKindIndex == 0 ? u"TB" : RequestKindIndex == 2 ? u"BE" : u"AN";
    return 1;
}

BOOL CUglExportDlg::Browse()
{
    return BrowseFile(*this, u"UGL exportieren", u"UGL (*.UGL)|*.UGL|", true);
}

BOOL CUglExportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Anfrageart")
        RequestKindIndex = value == u"TB" ? 0 : value == u"BE" ? 2 : value == u"AN" ? 1 : TravexTextToInt(value);
    else if (name == u"AnfrageNr")
        RequestNo = value;
    else if (name == u"Auftragstext")
        OrderText = value;
    else if (name == u"KundenNr")
        CustomerNo = value;
    else if (name == u"LieferantenNr")
        SupplierNo = value;
    else if (name == u"Sachbearbeiter")
        Clerk = value;
    else if (name == u"Datum") {
        // "YYYY-MM-DD"
        const int y = TravexTextToInt(value.Left(4));
        // Fixed positions: the year is characters 0 to 3, the month 5 and 6, the day 8 and 9; the
        // separators are not checked.
        const int m = TravexTextToInt(value.Mid(5, 2));
        const int d = TravexTextToInt(value.Mid(8, 2));
        COleDateTime date(y, m, d, 0, 0, 0);
        // An impossible date (month 13, say) is refused, and the previous Date is kept.
        if (date.GetStatus() != COleDateTime::valid)
            return FALSE;
        Date = date;
    } else
        return CzanExchangeParams::SetPageValue(name, value);
    return TRUE;
}

std::vector<std::pair<CString, CString>> CUglExportDlg::GetUserValueNames() const
{
    // A text of the order header is as long as its field in the file (the file cuts what is longer).
    const auto text = [](const char* field, const char16_t* what) {
        // If the field is not in the record, the width stays 0.
        int width = 0;
        // The KOP record's fields are searched by name; if a name occurs twice, the last match
        // wins.
        for (const CUglField& f : *UglRecordFields(u"KOP"))
            if (std::string_view(f.name) == field)
                width = f.width;
        return CString::Formatted(u"Text von höchstens %d Zeichen: %s", width, CString(what));
    };
    return {{u"Anfrageart", u"TB|AN|BE: die Anfrageart (Abrufauftrag, Anfrage, Lieferauftrag)"},
            {u"AnfrageNr", text("AnfrageNr", u"die Nummer der Anfrage")},
            {u"Auftragstext", text("Auftragstext", u"der Text des Auftrags")},
            {u"KundenNr", text("KundenNr", u"die Kundennummer")},
            {u"LieferantenNr", text("LieferantenNr", u"die Lieferantennummer")},
            {u"Sachbearbeiter", text("Berabeiter", u"der Sachbearbeiter")},
            {u"Datum", u"JJJJ-MM-TT: das Datum des Auftrags"}};
}

CString CUglExportDlg::GetPageValues() const
{
    CString s = CzanExchangeParams::GetPageValues();
    // The request kind is written as its index, which SetPageValue reads back as a number; the
    // date uses the same YYYY-MM-DD form it parses.
    s.AppendFormat(u"Anfrageart=%d\nAnfrageNr=%s\nAuftragstext=%s\nKundenNr=%s\nLieferantenNr=%s\nSachbearbeiter=%s\n"
                   u"Datum=%s\n",
                   RequestKindIndex, RequestNo, OrderText, CustomerNo, SupplierNo, Clerk,
                   Date.Format(u"%Y-%m-%d"));
    return s;
}
