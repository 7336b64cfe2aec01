// The parameter pages of the import and export formats.
#include "exchange/model/ExchangeParamDlgs.h"

#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "exchange/formats/GaebIO.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

IMPLEMENT_DYNAMIC(CGaebExportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CGaebImportDlg, CzanExchangeParams)

namespace {

const char16_t* GaebExtension(int fileType)
{
    switch (fileType) {
    case 1:
        return u".D83";
    case 2:
        return u".D84";
    default:
        return u".D81";
    }
}

int GaebPhase(int fileType)
{
    switch (fileType) {
    case 1:
        return 83;
    case 2:
        return 84;
    default:
        return 81;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// GAEB

CGaebExportDlg::CGaebExportDlg(CWnd* parent) : CzanExchangeParams(0, 235, parent), Phase(0)
{
    Flag = 1; // DOS
}

void CGaebExportDlg::OnInitPage()
{
    // The type of the last export first: the file is proposed where files of that type were last put.
    Choice = static_cast<int>(TravexReadPageDword(RegistryPath, u"GAEBType", 0));
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    DefaultExt = GaebExtension(Choice);
    Values[VAL_SHORTTEXT_ONLY] = 0;
    Values[VAL_WITH_CONTRACT] = 1;
    Values[VAL_WITH_PRICES] = 0;
    CzanExchangeParams::OnInitPage();
    Flag = TravexReadPageDword(RegistryPath, u"Codepage", 1) == 1 ? 1 : 0;
    ApplyFileType();
}

void CGaebExportDlg::ApplyFileType()
{
    ApplyFixedOptions();
    // Only choosing D83 clears "Summen neu berechnen": ticked after that, it is the user's and goes out so.
    if (Choice == 1)
        Values[VAL_RECALC_SUMS] = 0;
}

void CGaebExportDlg::ApplyFixedOptions()
{
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    DefaultExt = GaebExtension(Choice);
    // A name that ends in a GAEB extension follows the file type.
    const int n = FilePath.GetLength();
    if (n >= 4 && FilePath.Mid(n - 4, 3).CompareNoCase(u".D8") == 0)
        FilePath.SetAt(n - 1, DefaultExt[3]);
    const bool bid = Choice == 2;
    const bool wasBid = m_nBidChoice == 2;
    // A bid always carries its prices and never the contract terms, and greys "nur Kurztext"; what the user had
    // chosen comes back with another file type.
    for (int index : {VAL_SHORTTEXT_ONLY, VAL_WITH_CONTRACT, VAL_WITH_PRICES}) {
        int& own = *OwnValueWhileFixed(index);
        if (bid && !wasBid)
            own = Values[index];
        else if (!bid && wasBid)
            Values[index] = own;
    }
    ShortTextEnabled = !bid;
    ContractEnabled = !bid;
    PricesEnabled = !bid;
    if (bid) {
        Values[VAL_WITH_PRICES] = 1;
        Values[VAL_WITH_CONTRACT] = 0;
    }
    // The greyed short texts of a bid are its own, as on a page that opens on D84, not what was ticked for the
    // type before it. Only choosing D84 sets them: a value given after the type (lvtool's --page) stands.
    if (bid && !wasBid)
        Values[VAL_SHORTTEXT_ONLY] = 0;
    m_nBidChoice = Choice;
    ApplyPrices();
}

int* CGaebExportDlg::OwnValueWhileFixed(int index)
{
    switch (index) {
    case VAL_SHORTTEXT_ONLY:
        return &m_nOwnShortText;
    case VAL_WITH_CONTRACT:
        return &m_nOwnContract;
    case VAL_WITH_PRICES:
        return &m_nOwnPrices;
    default:
        return nullptr;
    }
}

std::vector<CPageOption> CGaebExportDlg::GetOptions() const
{
    return {{u"NurKurztext", VAL_SHORTTEXT_ONLY, true},
            {u"MitVertraglichenRegelungen", VAL_WITH_CONTRACT, false},
            {u"MitPreisen", VAL_WITH_PRICES, true},
            {u"Neuberechnung", VAL_RECALC_SUMS, true}};
}

BOOL CGaebExportDlg::IsOptionFixed(int index) const
{
    switch (index) {
    case VAL_SHORTTEXT_ONLY:
        return !ShortTextEnabled;
    case VAL_WITH_CONTRACT:
        return !ContractEnabled;
    case VAL_WITH_PRICES:
        return !PricesEnabled;
    case VAL_RECALC_SUMS:
        return !RecalcEnabled;
    default:
        return FALSE;
    }
}

void CGaebExportDlg::ApplyPrices()
{
    RecalcEnabled = Values[VAL_WITH_PRICES] ? TRUE : FALSE;
    if (!Values[VAL_WITH_PRICES])
        Values[VAL_RECALC_SUMS] = 0;
}

BOOL CGaebExportDlg::Browse()
{
    const CString filter = CString(u"GAEB KE81 (*.d81)|*.D81|GAEB KE83 (*.d83)|*.D83|GAEB KE84 (*.d84)|*.D84|") +
                           TravexTranslate(u"Alle Dateien (*.*)|*.*|");
    CString path = TravexChooseFile(false, u"GAEB exportieren", filter, DefaultExt);
    if (path.IsEmpty())
        return FALSE;
    if (path.GetLength() < DefaultExt.GetLength() ||
        path.Right(DefaultExt.GetLength()).CompareNoCase(DefaultExt) != 0)
        path += DefaultExt;
    FilePath = path;
    return TRUE;
}

int CGaebExportDlg::CheckParams()
{
    // The file type had its rule when it was chosen (a click, the page's "Choice"); run again here, it would take
    // back what was ticked after it. What the type fixes holds all the same.
    if (Choice == m_nBidChoice)
        ApplyFixedOptions();
    else
        ApplyFileType();
    Phase = GaebPhase(Choice);
    if (!RegistryPath.IsEmpty()) {
        CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryPath, u"GAEBType", static_cast<DWORD>(Choice));
        CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryPath, u"Codepage", Flag ? 1u : 0u);
    }
    return 1;
}

BOOL CGaebExportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Phase") {
        Phase = TravexTextToInt(value);
        return TRUE;
    }
    if (!CzanExchangeParams::SetPageValue(name, value))
        return FALSE;
    // As a click on the file type: what it fixes or gives back is settled before the options set after it.
    if (name == u"Choice")
        ApplyFileType();
    return TRUE;
}

CString CGaebExportDlg::GetPageValues() const
{
    CString s = CzanExchangeParams::GetPageValues();
    s.AppendFormat(u"Phase=%d\n", Phase);
    return s;
}

CGaebImportDlg::CGaebImportDlg(CWnd* parent)
    : CzanExchangeParams(1, 11010, parent), Phase(0), TextMode(0), BidderRadio(0)
{
    Flag = 1; // DOS
}

void CGaebImportDlg::OnInitPage()
{
    Choice = 0;
    TextMode = 0;
    BidderRadio = 0;
    Values[VAL_WITH_CONTRACT] = 1;
    Flag = TravexReadPageDword(RegistryPath, u"Codepage", 1) == 1 ? 1 : 0;
    D84Enabled = CTravex::BidderFlag ? TRUE : FALSE;
    InfoText = TravexTranslate(u"D81 und D83 Dateien werden in ein neues LV konvertiert.");
    // A bid goes into a bidder: without one chosen, D84 and its target are greyed, and the page says why.
    if (CTravex::BidderFlag)
        InfoText += u"\n" + TravexTranslate(u"D84-Dateien werden in ein Gebot eingefügt.");
    else
        InfoText += u"\n" + TravexTranslate(u"D84: Bitte wählen Sie zuerst einen Bieter (Projekt \u203a Bieterkreis).");
    TargetCaption = TravexTranslate(u"Ziel D84");
    if (CTravex::BidderFlag && !CTravex::BidderName.IsEmpty())
        TargetCaption += u" \u2013 " + TravexTranslate(u"ausgewählter Bieter:") + u" " + CTravex::BidderName;
    else if (!CTravex::BidderFlag)
        TargetCaption += u" \u2013 " + TravexTranslate(u"kein Bieter ausgewählt");
    Choice = static_cast<int>(TravexReadPageDword(RegistryPath, u"GAEBType", 0));
    if (Choice == 2 && !CTravex::BidderFlag)
        Choice = 0;
    ApplyFileType();
    CString remembered;
    if (!RegistryPath.IsEmpty() && CRegistry::ReadString(HKEY_CURRENT_USER, RegistryPath, u"FileName", remembered) &&
        !remembered.IsEmpty() && PathExtensionOf(remembered).CompareNoCase(DefaultExt) == 0)
        ShowPreview(remembered);
}

namespace {

// The file type a name's extension stands for (0 D81, 1 D83, 2 D84), -1 for any other.
int GaebTypeOf(const CString& path)
{
    const CString ext = PathExtensionOf(path);
    if (ext.CompareNoCase(u".D81") == 0)
        return 0;
    if (ext.CompareNoCase(u".D83") == 0)
        return 1;
    if (ext.CompareNoCase(u".D84") == 0)
        return 2;
    return -1;
}

// The file type of a GAEB phase, -1 for any other.
int GaebTypeOfPhase(int phase)
{
    return phase == 81 ? 0 : phase == 83 ? 1 : phase == 84 ? 2 : -1;
}

} // namespace

void CGaebImportDlg::SetTypeFields()
{
    DefaultExt = GaebExtension(Choice);
    Option = Choice == 2 ? 1 : 0;
    TargetEnabled = Choice == 2 ? TRUE : FALSE;
    NewBidderEnabled = TargetEnabled;
}

void CGaebImportDlg::ApplyFileType()
{
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    SetTypeFields();
    if (!FilePath.IsEmpty()) {
        // The name follows the type where it ends in another GAEB extension, in the case it was written in; a name
        // that ends in the type's extension in either case, or in no GAEB extension, stays as it is.
        CString path = FilePath;
        const int type = GaebTypeOf(path);
        if (type >= 0 && type != Choice)
            path.SetAt(path.GetLength() - 1, DefaultExt[3]);
        ShowPreview(path);
    }
}

void CGaebImportDlg::TakeFileName(const CString& typed)
{
    const CString path = TravexTypedPath(typed);
    if (path == m_strPreviewed && path == FilePath)
        return;
    // The type follows the file read, the phase of its header (a bid named .D83 is a D84); without a header that
    // reads, the name's extension. The name stays as it was typed.
    const BOOL there = ShowPreview(path);
    const int type = PhaseText.IsEmpty() ? GaebTypeOf(path) : GaebTypeOfPhase(TravexTextToInt(PhaseText));
    if (type < 0 || type == Choice)
        return;
    if (type == 2 && !D84Enabled) {
        // A bid without a bidder to take it: no type is ticked (the page says what a D84 needs), and OK has the
        // reader refuse it.
        Choice = -1;
        TargetEnabled = FALSE;
        NewBidderEnabled = FALSE;
        return;
    }
    Choice = type;
    SetTypeFields();
    if (there)
        ShowBidderChoice();
}

BOOL CGaebImportDlg::Browse()
{
    // The chooser shows every GAEB file first, in the folder of a name typed before; the type chosen follows the
    // file picked.
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    DefaultExt = GaebExtension(Choice);
    const CString filter = TravexTranslate(u"GAEB-Dateien") + u" (*.d81 *.d83 *.d84)|*.D81;*.D83;*.D84|" +
                           u"GAEB KE81 (*.d81)|*.D81|GAEB KE83 (*.d83)|*.D83|GAEB KE84 (*.d84)|*.D84|" +
                           TravexTranslate(u"Alle Dateien (*.*)|*.*|");
    const CString path =
        TravexChooseFile(true, u"GAEB importieren", filter, DefaultExt, PathFolderOf(TravexTypedPath(FilePath)));
    if (path.IsEmpty())
        return FALSE;
    TakeFileName(path);
    return TRUE;
}

BOOL CGaebImportDlg::ShowPreview(const CString& path)
{
    Contractor.Empty();
    Client.Empty();
    LvText.Empty();
    ProjectText.Empty();
    StructureText.Empty();
    PhaseText.Empty();
    // The name stays as it was typed even when there is no such file: OK then says so.
    FilePath = path;
    m_strPreviewed = path;
    if (path.IsEmpty() || !FileExists(path))
        return FALSE;
    CTravex::RememberFolder(PathFolderOf(path));
    CGaebIO io;
    if (io.ReadHeaderTexts(this)) {
        Contractor = io.m_strContractor;
        Client = io.m_strClient;
        LvText = io.m_strLv;
        ProjectText = io.m_strProject;
        PhaseText.Format(u"%d", io.m_nPhase);
        static const char16_t* const structures[] = {u"Titel", u"Gewerk / Titel", u"Los / Gewerk / Titel"};
        if (io.m_nLevels >= 0 && io.m_nLevels <= 2)
            StructureText = TravexTranslate(structures[io.m_nLevels]);
        Option = io.m_nPhase == 84 ? 1 : 0;
    }
    ShowBidderChoice();
    return TRUE;
}

void CGaebImportDlg::ShowBidderChoice()
{
    // A bid without a contractor's name cannot make a bidder of its own.
    if (Contractor.IsEmpty()) {
        NewBidderEnabled = FALSE;
        BidderRadio = 1;
    } else {
        NewBidderEnabled = TargetEnabled;
        BidderRadio = 0;
    }
}

int CGaebImportDlg::CheckParams()
{
    if (!TravexCheckImportFile(FilePath))
        return 0;
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    if (Choice == 2 && BidderRadio == 0 && Contractor.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Die Option 'neuen Bieter anlegen' kann nicht gewählt werden,\n"
                                         u"da das Feld 'Auftragnehmer' leer ist."),
                         MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    DefaultExt = GaebExtension(Choice);
    Option = Choice == 2 ? 1 : 0;
    Phase = GaebPhase(Choice);
    Values[VAL_NEW_BIDDER] = BidderRadio == 0 ? 1 : 0;
    if (!RegistryPath.IsEmpty()) {
        CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryPath, u"GAEBType", static_cast<DWORD>(Choice));
        CRegistry::WriteDword(HKEY_CURRENT_USER, RegistryPath, u"Codepage", Flag ? 1u : 0u);
        CRegistry::WriteString(HKEY_CURRENT_USER, RegistryPath, u"FileName", FilePath);
    }
    return 1;
}

BOOL CGaebImportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Phase")
        Phase = TravexTextToInt(value);
    else if (name == u"TextMode")
        TextMode = TravexTextToInt(value);
    else if (name == u"BidderRadio")
        BidderRadio = TravexTextToInt(value);
    else if (name == u"Contractor")
        Contractor = value;
    else if (name == u"Client")
        Client = value;
    else if (name == u"LvText")
        LvText = value;
    else if (name == u"ProjectText")
        ProjectText = value;
    else if (name == u"StructureText")
        StructureText = value;
    else if (name == u"PhaseText")
        PhaseText = value;
    else
        return CzanExchangeParams::SetPageValue(name, value);
    return TRUE;
}

CString CGaebImportDlg::GetPageValues() const
{
    CString s = CzanExchangeParams::GetPageValues();
    s.AppendFormat(u"Phase=%d\nTextMode=%d\nBidderRadio=%d\nContractor=%s\n", Phase, TextMode, BidderRadio, Contractor);
    return s;
}
