// The parameter pages of the import and export formats.
#include "exchange/model/ExchangeParamDlgs.h"

#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "win32/PromptService.h"

IMPLEMENT_DYNAMIC(CGaebExportDlg, CzanExchangeParams)
IMPLEMENT_DYNAMIC(CGaebImportDlg, CzanExchangeParams)

namespace {

// An import needs a file that is there.
int CheckImportFile(const CString& path)
{
    if (path.IsEmpty()) {
        PromptMessageBox(TravexTranslate(u"Geben Sie bitte einen Dateinamen ein."), MB_OK | MB_ICONSTOP);
        return 0;
    }
    if (!FileExists(path)) {
        PromptMessageBox(TravexTranslate(u"Die angegebene Datei existiert nicht."), MB_OK | MB_ICONSTOP);
        return 0;
    }
    return 1;
}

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
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    DefaultExt = GaebExtension(Choice);
    Values[VAL_WITH_CONTRACT] = 1;
    CzanExchangeParams::OnInitPage();
}

int CGaebExportDlg::CheckParams()
{
    if (Choice < 0 || Choice > 2)
        Choice = 0;
    DefaultExt = GaebExtension(Choice);
    Phase = GaebPhase(Choice);
    // A name that ends in a GAEB extension follows the file type.
    const int n = FilePath.GetLength();
    if (n >= 4 && FilePath.Mid(n - 4, 3).CompareNoCase(u".D8") == 0)
        FilePath.SetAt(n - 1, DefaultExt[3]);
    if (Choice == 1)
        Values[VAL_RECALC_SUMS] = 0;
    if (Choice == 2) {
        // A bid always carries its prices and never the contract terms.
        Values[VAL_WITH_PRICES] = 1;
        Values[VAL_WITH_CONTRACT] = 0;
    }
    if (!Values[VAL_WITH_PRICES])
        Values[VAL_RECALC_SUMS] = 0;
    return 1;
}

BOOL CGaebExportDlg::SetPageValue(const CString& name, const CString& value)
{
    if (name == u"Phase") {
        Phase = TravexTextToInt(value);
        return TRUE;
    }
    return CzanExchangeParams::SetPageValue(name, value);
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
    if (Choice < 0 || Choice > 2 || (Choice == 2 && !CTravex::BidderFlag))
        Choice = 0;
    DefaultExt = GaebExtension(Choice);
    Option = Choice == 2 ? 1 : 0;
    Values[VAL_WITH_CONTRACT] = 1;
}

int CGaebImportDlg::CheckParams()
{
    if (!CheckImportFile(FilePath))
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
