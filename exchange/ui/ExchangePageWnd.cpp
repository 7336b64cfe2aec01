// The windows of the ASD, order-list, DATANORM, THB 1.5, tender-text, GAEB, item-list, UniPlus V6 and UGL pages.
#include "exchange/ui/ExchangePageWnd.h"

#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/CDataExchange.h"
#include "afxui/CEdit.h"
#include "afxui/DialogTemplate.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/formats/UglExport.h"
#include "exchange/ui/ExchangeUiIds.h"

IMPLEMENT_DYNAMIC(CExchangePageWnd, CDialogExt)

namespace {

constexpr DWORD kGroup = BS_GROUPBOX;
// WS_GROUP on the first radio of each set starts a new group. DDX_Radio counts the buttons from
// that control up to the next group, so the first button is index 0.
constexpr DWORD kRadioFirst = BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
// Style for the read-only multi-line boxes that only show data, such as the existing manufacturers
// and the DATANORM info.
constexpr DWORD kReadOnlyMulti = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;

CString T(const char16_t* text)
{
    return TravexTranslate(text);
}

void FileGroup(CDialogTemplate& tpl, int width)
{
    // For width 300 the edit runs from x 12 over 250 units and the "..." button from x 266, inside
    // a box 290 wide and 30 high ending at y 34. The other groups therefore start at y 38.
    tpl.Button(T(u"Dateiname"), IDC_STATIC, 5, 4, width - 10, 30, kGroup)
        .Edit(IDC_EX_FILENAME, 12, 16, width - 50, 12)
        .Button(u"...", IDC_EX_BROWSE, width - 34, 15, 22, 14);
}

// "Ziel THB" and "Bereits vorhandene Hersteller", from y on.
void TargetGroups(CDialogTemplate& tpl, int y, int width)
{
    // The two groups take 110 units from y on. DATANORM passes 68 and ends at 178 before its
    // header group at 182; THB passes 78 and ends at 188, the template's height. The abbreviation
    // field is upper-case and limited to four characters in OnInitDialog.
    tpl.Button(T(u"Ziel THB"), IDC_STATIC, 5, y, width - 10, 46, kGroup)
        .Static(T(u"Herstellerkürzel"), IDC_STATIC, 12, y + 14, 70, 9)
        .Edit(IDC_TB_ID, 85, y + 12, 40, 12, ES_UPPERCASE | WS_TABSTOP)
        .Static(T(u"Name"), IDC_STATIC, 12, y + 29, 70, 9)
        .Edit(IDC_TB_NAME, 85, y + 27, width - 102, 12)
        .Button(T(u"Bereits vorhandene Hersteller"), IDC_STATIC, 5, y + 50, width - 10, 60, kGroup)
        .Edit(IDC_TB_EXISTING, 12, y + 62, width - 24, 42, kReadOnlyMulti);
}

void RegisterTemplates()
{
    // Every page template is registered once per process; later constructors return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    const int w = 300;
    {
        CDialogTemplate tpl(T(u"Datanorm"), w, 256);
        FileGroup(tpl, w);
        // DOS is radio 0 and Windows radio 1, which DoDataExchange stores in m_nCharset.
        tpl.Button(T(u"Zeichensatz"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .Button(u"DOS", IDC_TB_DOS, 12, 49, 60, 10, kRadioFirst)
            .Button(u"Windows", IDC_TB_WINDOWS, 80, 49, 60, 10, kRadio);
        TargetGroups(tpl, 68, w);
        // Date and info are read-only and filled from the DATANORM file's header as its name is
        // typed.
        tpl.Button(T(u"Daten aus der DATANORM-Datei"), IDC_STATIC, 5, 182, w - 10, 70, kGroup)
            .Static(T(u"Datum"), IDC_STATIC, 12, 196, 40, 9)
            .Edit(IDC_TB_DATE, 55, 194, 60, 12, ES_READONLY)
            .Static(T(u"Info"), IDC_STATIC, 12, 211, 40, 9)
            .Edit(IDC_TB_INFO, 55, 209, w - 72, 38, kReadOnlyMulti);
        AfxRegisterDialogTemplate(IDD_DATANORM_IMPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"THB 1.5"), w, 188);
        FileGroup(tpl, w);
        // EUR is index 0 and DEM index 1 of m_nCurrency.
        tpl.Button(T(u"Währung"), IDC_STATIC, 5, 38, w - 10, 36, kGroup)
            .Button(u"EUR", IDC_TB_EUR, 12, 49, 50, 10, kRadioFirst)
            .Button(u"DEM", IDC_TB_DEM, 70, 49, 50, 10, kRadio)
            .Static(T(u"Stellen Sie hier die im THB 1.5 verwendete Währung ein."), IDC_STATIC, 12, 61, w - 24, 9);
        TargetGroups(tpl, 78, w);
        AfxRegisterDialogTemplate(IDD_THB15_IMPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"Tormak Texte"), w, 150);
        FileGroup(tpl, w);
        TargetGroups(tpl, 38, w);
        AfxRegisterDialogTemplate(IDD_TORMAK_IMPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"ASD"), w, 130);
        FileGroup(tpl, w);
        // Two radio sets: structure (Titel 0, Gewerk/Titel 1, Los/Gewerk/Titel 2) into
        // m_nStructure, and text (Kurztext 0, Langtext 1) into m_nTextMode.
        tpl.Button(T(u"Struktur"), IDC_STATIC, 5, 38, w - 10, 52, kGroup)
            .Static(T(u"Aus welchen Ebenen soll ein neues LV aufgebaut werden?"), IDC_STATIC, 12, 49, w - 24, 9)
            .Button(T(u"Titel"), IDC_ASD_TITLES, 12, 61, 120, 10, kRadioFirst)
            .Button(T(u"Gewerk, Titel"), IDC_ASD_TRADES, 12, 71, 120, 10, kRadio)
            .Button(T(u"Los, Gewerk, Titel"), IDC_ASD_LOTS, 140, 61, 120, 10, kRadio)
            .Button(T(u"Positionstexte"), IDC_STATIC, 5, 94, w - 10, 26, kGroup)
            .Button(T(u"Kurztext"), IDC_ASD_SHORTTEXT, 12, 105, 80, 10, kRadioFirst)
            .Button(T(u"Langtext"), IDC_ASD_LONGTEXT, 100, 105, 80, 10, kRadio);
        AfxRegisterDialogTemplate(IDD_ASD_IMPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"Bestellungsliste"), w, 70);
        FileGroup(tpl, w);
        // The order list reuses the id IDC_ASD_SHORTTEXT as a check box; the order-list branch of
        // DoDataExchange exchanges it with DDX_Check.
        tpl.Button(T(u"Inhalt"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .CheckBox(T(u"nur Kurztext"), IDC_ASD_SHORTTEXT, 12, 49, 100, 10);
        AfxRegisterDialogTemplate(IDD_ORDERLIST_EXPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"GAEB"), w, 140);
        FileGroup(tpl, w);
        // D81, D83 and D84 are Choice 0, 1 and 2, in both GAEB templates.
        tpl.Button(T(u"Dateityp"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .Button(u"D81", IDC_GAEB_D81, 12, 49, 50, 10, kRadioFirst)
            .Button(u"D83", IDC_GAEB_D83, 70, 49, 50, 10, kRadio)
            .Button(u"D84", IDC_GAEB_D84, 128, 49, 50, 10, kRadio)
            .Button(T(u"Zeichensatz"), IDC_STATIC, 5, 68, w - 10, 26, kGroup)
            .Button(u"DOS", IDC_GAEB_DOS, 12, 79, 60, 10, kRadioFirst)
            .Button(u"Windows", IDC_GAEB_WINDOWS, 80, 79, 60, 10, kRadio)
            .Button(T(u"Inhalt"), IDC_STATIC, 5, 98, w - 10, 38, kGroup)
            .CheckBox(T(u"nur Kurztext"), IDC_GAEB_SHORTTEXT, 12, 109, 100, 10)
            .CheckBox(T(u"mit vertraglichen Regelungen"), IDC_GAEB_CONTRACT, 120, 109, 170, 10)
            .CheckBox(T(u"mit Preisen"), IDC_GAEB_PRICES, 12, 122, 100, 10)
            .CheckBox(T(u"Summen neu berechnen"), IDC_GAEB_RECALC, 120, 122, 170, 10);
        AfxRegisterDialogTemplate(IDD_GAEB_EXPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"GAEB"), w, 252);
        FileGroup(tpl, w);
        // The text radios use the consecutive ids IDC_GAEB_TEXT_AUTO + 0 to 3 for TextMode 0 to 3.
        // The group box IDC_GAEB_TARGET has an id so that its caption can be replaced and it can
        // be disabled.
        tpl.Button(T(u"Dateityp"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .Button(u"D81", IDC_GAEB_D81, 12, 49, 50, 10, kRadioFirst)
            .Button(u"D83", IDC_GAEB_D83, 70, 49, 50, 10, kRadio)
            .Button(u"D84", IDC_GAEB_D84, 128, 49, 50, 10, kRadio)
            .Button(T(u"Übernahme der Texte"), IDC_STATIC, 5, 68, w - 10, 26, kGroup)
            .Button(T(u"automatisch"), IDC_GAEB_TEXT_AUTO, 12, 79, 64, 10, kRadioFirst)
            .Button(T(u"Kurztext"), IDC_GAEB_TEXT_AUTO + 1, 78, 79, 50, 10, kRadio)
            .Button(T(u"Langtext"), IDC_GAEB_TEXT_AUTO + 2, 130, 79, 50, 10, kRadio)
            .Button(T(u"Kurz- und Langtext"), IDC_GAEB_TEXT_AUTO + 3, 182, 79, 106, 10, kRadio)
            .Static(CString(), IDC_GAEB_INFO, 12, 98, w - 24, 18)
            .CheckBox(T(u"Logfile anzeigen"), IDC_GAEB_LOG, 12, 118, 120, 10)
            .Button(T(u"Zeichensatz"), IDC_STATIC, 5, 130, w - 10, 26, kGroup)
            .Button(u"DOS", IDC_GAEB_DOS, 12, 141, 60, 10, kRadioFirst)
            .Button(u"Windows", IDC_GAEB_WINDOWS, 80, 141, 60, 10, kRadio)
            .Button(T(u"Ziel D84"), IDC_GAEB_TARGET, 5, 160, w - 10, 26, kGroup)
            .Button(T(u"neuen Bieter anlegen"), IDC_GAEB_NEWBIDDER, 12, 171, 110, 10, kRadioFirst)
            .Button(T(u"in ausgewählten Bieter einfügen"), IDC_GAEB_INTOBIDDER, 130, 171, 160, 10, kRadio)
            .Button(T(u"Daten aus der GAEB-Datei"), IDC_STATIC, 5, 190, w - 10, 58, kGroup)
            .Static(T(u"Auftragnehmer"), IDC_STATIC, 10, 203, 61, 9)
            .Edit(IDC_GAEB_CONTRACTOR, 72, 201, 76, 12, ES_READONLY | ES_AUTOHSCROLL)
            .Static(T(u"LV"), IDC_STATIC, 152, 203, 58, 9)
            .Edit(IDC_GAEB_LV, 211, 201, 81, 12, ES_READONLY | ES_AUTOHSCROLL)
            .Static(T(u"Projekt"), IDC_STATIC, 10, 218, 61, 9)
            .Edit(IDC_GAEB_PROJECT, 72, 216, 76, 12, ES_READONLY | ES_AUTOHSCROLL)
            .Static(T(u"Auftraggeber"), IDC_STATIC, 152, 218, 58, 9)
            .Edit(IDC_GAEB_CLIENT, 211, 216, 81, 12, ES_READONLY | ES_AUTOHSCROLL)
            .Static(T(u"Struktur"), IDC_STATIC, 10, 233, 61, 9)
            .Edit(IDC_GAEB_STRUCTURE, 72, 231, 76, 12, ES_READONLY | ES_AUTOHSCROLL)
            .Static(T(u"Phase"), IDC_STATIC, 152, 233, 58, 9)
            .Edit(IDC_GAEB_PHASE, 211, 231, 81, 12, ES_READONLY | ES_AUTOHSCROLL);
        AfxRegisterDialogTemplate(IDD_GAEB_IMPORT, tpl);
    }
    {
        // The item list and the UniPlus V6 page: the file and its character set.
        CDialogTemplate tpl(T(u"Stückliste"), w, 70);
        // The item list and UniPlus V6 share this template, with the DOS radio as index 0.
        FileGroup(tpl, w);
        tpl.Button(T(u"Zeichensatz"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .Button(u"&DOS", IDC_TB_DOS, 12, 49, 60, 10, kRadioFirst)
            .Button(u"&Windows", IDC_TB_WINDOWS, 80, 49, 60, 10, kRadio);
        AfxRegisterDialogTemplate(IDD_ITEMLIST_EXPORT, tpl);
    }
    {
        CDialogTemplate tpl(T(u"UGL"), w, 176);
        FileGroup(tpl, w);
        // The three request-kind radios are RequestKindIndex 0 to 2. "Kontrolle" runs OnUglCheck.
        tpl.Button(T(u"Inhalt"), IDC_STATIC, 5, 38, w - 10, 88, kGroup)
            .Static(T(u"Anfrage-Nr."), IDC_STATIC, 12, 51, 70, 9)
            .Edit(IDC_UGL_REQUESTNO, 85, 49, 100, 12)
            .Static(T(u"Auftragstext"), IDC_STATIC, 12, 66, 70, 9)
            .Edit(IDC_UGL_ORDERTEXT, 85, 64, w - 102, 12)
            .Static(T(u"Kunden-Nr."), IDC_STATIC, 12, 81, 70, 9)
            .Edit(IDC_UGL_CUSTOMER, 85, 79, 100, 12)
            .Static(T(u"Lieferanten-Nr."), IDC_STATIC, 12, 96, 70, 9)
            .Edit(IDC_UGL_SUPPLIER, 85, 94, 100, 12)
            .Static(T(u"Sachbearbeiter"), IDC_STATIC, 12, 111, 70, 9)
            .Edit(IDC_UGL_CLERK, 85, 109, w - 102, 12)
            .Button(T(u"Anfrageart"), IDC_STATIC, 5, 130, 170, 42, kGroup)
            .Button(T(u"TB   Abrufauftrag"), IDC_UGL_TB, 12, 140, 150, 10, kRadioFirst)
            .Button(T(u"AN   Anfrage"), IDC_UGL_AN, 12, 150, 150, 10, kRadio)
            .Button(T(u"BE   Lieferauftrag"), IDC_UGL_BE, 12, 160, 150, 10, kRadio)
            .Static(T(u"Datum"), IDC_STATIC, 182, 136, 40, 9)
            .DateTime(IDC_UGL_DATE, 182, 146, 70, 13)
            .Button(T(u"&Kontrolle"), IDC_UGL_CHECK, w - 65, 158, 60, 14, BS_PUSHBUTTON | WS_TABSTOP);
        AfxRegisterDialogTemplate(IDD_UGL_EXPORT, tpl);
    }
    {
        // A caption-less template with only the file group, used by CreateEmbeddedPageWnd for
        // pages without a template of their own.
        CDialogTemplate tpl(CString(), w, 40);
        FileGroup(tpl, w);
        AfxRegisterDialogTemplate(IDD_FILE_PAGE, tpl);
    }
}

// The first IsKindOf match wins, and IsKindOf also holds for base classes, so the order of the
// tests decides a class that matches more than one. Any other page gives 0.
UINT PageTemplateId(const CzanExchangeParams* page)
{
    if (page->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg)))
        return IDD_DATANORM_IMPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CThb15ImportDlg)))
        return IDD_THB15_IMPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CTormakTxtImportDlg)))
        return IDD_TORMAK_IMPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CAsdImportDlg)))
        return IDD_ASD_IMPORT;
    if (page->IsKindOf(RUNTIME_CLASS(COrderListExportDlg)))
        return IDD_ORDERLIST_EXPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CGaebExportDlg)))
        return IDD_GAEB_EXPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CGaebImportDlg)))
        return IDD_GAEB_IMPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CItemListExportDlg)) || page->IsKindOf(RUNTIME_CLASS(CUniPlusExportDlg)))
        return IDD_ITEMLIST_EXPORT;
    if (page->IsKindOf(RUNTIME_CLASS(CUglExportDlg)))
        return IDD_UGL_EXPORT;
    return 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CExchangePageWnd, CDialogExt)
ON_BN_CLICKED(IDC_EX_BROWSE, &CExchangePageWnd::OnBrowse)
ON_BN_CLICKED(IDC_TB_DOS, &CExchangePageWnd::OnCharset)
ON_BN_CLICKED(IDC_TB_WINDOWS, &CExchangePageWnd::OnCharset)
ON_BN_CLICKED(IDC_GAEB_D81, &CExchangePageWnd::OnGaebFileType)
ON_BN_CLICKED(IDC_GAEB_D83, &CExchangePageWnd::OnGaebFileType)
ON_BN_CLICKED(IDC_GAEB_D84, &CExchangePageWnd::OnGaebFileType)
ON_BN_CLICKED(IDC_GAEB_PRICES, &CExchangePageWnd::OnGaebPrices)
ON_EN_KILLFOCUS(IDC_EX_FILENAME, &CExchangePageWnd::OnFileNameDone)
ON_EN_CHANGE(IDC_EX_FILENAME, &CExchangePageWnd::OnFileNameTyped)
ON_BN_CLICKED(IDC_UGL_CHECK, &CExchangePageWnd::OnUglCheck)
END_MESSAGE_MAP()

CExchangePageWnd::CExchangePageWnd(UINT nIDTemplate, CzanExchangeParams* page, CWnd* parent)
    : CDialogExt(nIDTemplate, parent), m_pPage(page)
{
    // The templates must be registered before Create or CreateIndirect looks up the id.
    RegisterTemplates();
}

BOOL CExchangePageWnd::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_TB_ID)))
        edit->LimitText(4);
    // The initial enabling of the GAEB controls runs after the base class has loaded the values.
    EnableGaebControls();
    return TRUE;
}

void CExchangePageWnd::DoDataExchange(CDataExchange* pDX)
{
    CDialogExt::DoDataExchange(pDX);
    // Without a page, only the base class's exchange runs.
    if (!m_pPage)
        return;
    // The file name is exchanged for every page, as each template has the file group.
    DDX_Text(pDX, IDC_EX_FILENAME, m_pPage->FilePath);
    // This block runs for any text-book import page, in addition to at most one branch of the
    // chain below.
    if (auto* book = dynamic_cast<CTextBookImportPage*>(m_pPage)) {
        DDX_Text(pDX, IDC_TB_ID, book->m_strManufacturerId);
        DDX_Text(pDX, IDC_TB_NAME, book->m_strManufacturerName);
        DDX_Text(pDX, IDC_TB_EXISTING, book->m_strExisting);
        // The abbreviation is normalised only when saving, so the value kept is the normalised
        // one.
        if (pDX->m_bSaveAndValidate)
            book->m_strManufacturerId = CTextBookImportPage::NormaliseAbbreviation(book->m_strManufacturerId);
    }
    if (auto* dn = dynamic_cast<CDatanormImportDlg*>(m_pPage)) {
        DDX_Radio(pDX, IDC_TB_DOS, dn->m_nCharset);
        DDX_Text(pDX, IDC_TB_DATE, dn->m_strHeaderDate);
        DDX_Text(pDX, IDC_TB_INFO, dn->m_strHeaderInfo);
        if (pDX->m_bSaveAndValidate)
            dn->Flag = dn->ChosenFlag();
    } else if (auto* thb = dynamic_cast<CThb15ImportDlg*>(m_pPage)) {
        DDX_Radio(pDX, IDC_TB_EUR, thb->m_nCurrency);
    } else if (auto* asd = dynamic_cast<CAsdImportDlg*>(m_pPage)) {
        DDX_Radio(pDX, IDC_ASD_TITLES, asd->m_nStructure);
        DDX_Radio(pDX, IDC_ASD_SHORTTEXT, asd->m_nTextMode);
        if (pDX->m_bSaveAndValidate)
            asd->m_nShortText = asd->m_nTextMode == 0 ? 1 : 0;
    } else if (auto* gx = dynamic_cast<CGaebExportDlg*>(m_pPage)) {
        // The radio index is derived from Flag before every exchange. Flag 1 gives 0 (DOS) and
        // Flag 0 gives 1 (Windows); when saving, the index read back is turned into Flag, so DOS
        // gives 1.
        m_nGaebCharset = gx->Flag ? 0 : 1;
        DDX_Radio(pDX, IDC_GAEB_D81, gx->Choice);
        DDX_Radio(pDX, IDC_GAEB_DOS, m_nGaebCharset);
        DDX_Check(pDX, IDC_GAEB_SHORTTEXT, gx->Values[VAL_SHORTTEXT_ONLY]);
        DDX_Check(pDX, IDC_GAEB_CONTRACT, gx->Values[VAL_WITH_CONTRACT]);
        DDX_Check(pDX, IDC_GAEB_PRICES, gx->Values[VAL_WITH_PRICES]);
        DDX_Check(pDX, IDC_GAEB_RECALC, gx->Values[VAL_RECALC_SUMS]);
        if (pDX->m_bSaveAndValidate)
            gx->Flag = m_nGaebCharset == 0 ? 1 : 0;
        else
            EnableGaebControls();
    } else if (auto* gi = dynamic_cast<CGaebImportDlg*>(m_pPage)) {
        m_nGaebCharset = gi->Flag ? 0 : 1;
        DDX_Radio(pDX, IDC_GAEB_D81, gi->Choice);
        DDX_Radio(pDX, IDC_GAEB_TEXT_AUTO, gi->TextMode);
        DDX_Check(pDX, IDC_GAEB_LOG, gi->Values[VAL_SHOW_LOG]);
        DDX_Radio(pDX, IDC_GAEB_DOS, m_nGaebCharset);
        DDX_Radio(pDX, IDC_GAEB_NEWBIDDER, gi->BidderRadio);
        if (pDX->m_bSaveAndValidate) {
            gi->Flag = m_nGaebCharset == 0 ? 1 : 0;
        } else {
            // The header data and the info line are only written to the controls, never read back.
            DDX_Text(pDX, IDC_GAEB_INFO, gi->InfoText);
            DDX_Text(pDX, IDC_GAEB_CONTRACTOR, gi->Contractor);
            DDX_Text(pDX, IDC_GAEB_LV, gi->LvText);
            DDX_Text(pDX, IDC_GAEB_PROJECT, gi->ProjectText);
            DDX_Text(pDX, IDC_GAEB_CLIENT, gi->Client);
            DDX_Text(pDX, IDC_GAEB_STRUCTURE, gi->StructureText);
            DDX_Text(pDX, IDC_GAEB_PHASE, gi->PhaseText);
            // An empty caption keeps the template's "Ziel D84".
            if (!gi->TargetCaption.IsEmpty())
                SetDlgItemText(static_cast<int>(IDC_GAEB_TARGET), gi->TargetCaption);
            EnableGaebControls();
        }
    } else if (m_pPage->IsKindOf(RUNTIME_CLASS(CItemListExportDlg)) ||
               m_pPage->IsKindOf(RUNTIME_CLASS(CUniPlusExportDlg))) {
        // Flag is IsOem: the radio's first button is "DOS".
        int charset = m_pPage->Flag ? 0 : 1;
        // The local index exists only for this exchange; Flag is changed only when saving.
        DDX_Radio(pDX, IDC_TB_DOS, charset);
        if (pDX->m_bSaveAndValidate)
            m_pPage->Flag = charset == 0 ? 1 : 0;
    } else if (auto* ugl = dynamic_cast<CUglExportDlg*>(m_pPage)) {
        DDX_Text(pDX, IDC_UGL_REQUESTNO, ugl->RequestNo);
        DDX_Text(pDX, IDC_UGL_ORDERTEXT, ugl->OrderText);
        DDX_Text(pDX, IDC_UGL_CUSTOMER, ugl->CustomerNo);
        DDX_Text(pDX, IDC_UGL_SUPPLIER, ugl->SupplierNo);
        DDX_Text(pDX, IDC_UGL_CLERK, ugl->Clerk);
        DDX_Radio(pDX, IDC_UGL_TB, ugl->RequestKindIndex);
        // The date is exchanged through the date-time control, both ways.
        DDX_DateTimeCtrl(pDX, IDC_UGL_DATE, ugl->Date);
    } else if (auto* order = dynamic_cast<COrderListExportDlg*>(m_pPage)) {
        DDX_Check(pDX, IDC_ASD_SHORTTEXT, order->Values[VAL_SHORTTEXT_ONLY]);
        if (pDX->m_bSaveAndValidate)
            order->OrderFileName = order->FilePath;
    }
}

void CExchangePageWnd::OnBrowse()
{
    // The controls are saved first, so Browse starts from what was typed. They are reloaded only
    // if a file was chosen, so a cancelled browse leaves the controls as they are.
    UpdateData(TRUE);
    BOOL chosen = FALSE;
    if (auto* dn = dynamic_cast<CDatanormImportDlg*>(m_pPage))
        chosen = dn->Browse();
    else if (auto* thb = dynamic_cast<CThb15ImportDlg*>(m_pPage))
        chosen = thb->Browse();
    else if (auto* tt = dynamic_cast<CTormakTxtImportDlg*>(m_pPage))
        chosen = tt->Browse();
    else if (auto* asd = dynamic_cast<CAsdImportDlg*>(m_pPage))
        chosen = asd->Browse();
    else if (auto* order = dynamic_cast<COrderListExportDlg*>(m_pPage))
        chosen = order->Browse();
    else if (auto* gx = dynamic_cast<CGaebExportDlg*>(m_pPage))
        chosen = gx->Browse();
    else if (auto* gi = dynamic_cast<CGaebImportDlg*>(m_pPage))
        chosen = gi->Browse();
    else if (auto* items = dynamic_cast<CItemListExportDlg*>(m_pPage))
        chosen = items->Browse();
    else if (auto* uni = dynamic_cast<CUniPlusExportDlg*>(m_pPage))
        chosen = uni->Browse();
    else if (auto* ugl = dynamic_cast<CUglExportDlg*>(m_pPage))
        chosen = ugl->Browse();
    if (chosen)
        UpdateData(FALSE);
}

void CExchangePageWnd::OnCharset()
{
    auto* dn = dynamic_cast<CDatanormImportDlg*>(m_pPage);
    // The charset radios act only for DATANORM pages.
    if (!dn)
        return;
    UpdateData(TRUE);
    // Applies the radio just read, then shows the values SetCharset may have changed.
    dn->SetCharset(dn->m_nCharset);
    UpdateData(FALSE);
}

void CExchangePageWnd::OnUglCheck()
{
    // The listing of the file named on the page (one written before), as the page's values stand.
    if (!dynamic_cast<CUglExportDlg*>(m_pPage) || !UpdateData(TRUE))
        return;
    WriteUglControlListing(m_pPage->FilePath);
}

void CExchangePageWnd::OnGaebFileType()
{
    // The radio is saved, the page applies the file type, and reloading runs EnableGaebControls
    // through DoDataExchange.
    UpdateData(TRUE);
    if (auto* gx = dynamic_cast<CGaebExportDlg*>(m_pPage))
        gx->ApplyFileType();
    else if (auto* gi = dynamic_cast<CGaebImportDlg*>(m_pPage))
        gi->ApplyFileType();
    UpdateData(FALSE);
}

void CExchangePageWnd::OnFileNameTyped()
{
    // A DATANORM file's header is shown as its name is typed; only the header's fields are set, so that the name
    // being typed keeps its caret.
    auto* dn = dynamic_cast<CDatanormImportDlg*>(m_pPage);
    // Only DATANORM pages react, and only once the window exists.
    if (!dn || m_hWnd == nullptr)
        return;
    CString typed;
    // The edit is read directly rather than through UpdateData, so no other control is rewritten
    // while typing.
    GetDlgItemText(static_cast<int>(IDC_EX_FILENAME), typed);
    dn->TypedFileName(typed);
    SetDlgItemText(static_cast<int>(IDC_TB_DATE), dn->m_strHeaderDate);
    SetDlgItemText(static_cast<int>(IDC_TB_INFO), dn->m_strHeaderInfo);
}

void CExchangePageWnd::OnFileNameDone()
{
    // Leaving the file name field takes the typed name like a chosen one.
    TakeTypedFileName();
}

void CExchangePageWnd::TakeTypedFileName()
{
    // A typed GAEB name is taken as a chosen one: its type and the data from its header are shown.
    auto* gi = dynamic_cast<CGaebImportDlg*>(m_pPage);
    if (!gi || m_hWnd == nullptr)
        return;
    UpdateData(TRUE);
    // The path is trimmed in place, so after the reload the field shows the trimmed name.
    gi->FilePath.Trim();
    gi->TakeFileName(gi->FilePath);
    UpdateData(FALSE);
}

BOOL CExchangePageWnd::FocusFileName()
{
    CWnd* field = GetDlgItem(static_cast<int>(IDC_EX_FILENAME));
    // A missing or disabled field returns FALSE, so the choice window leaves the default focus.
    if (field == nullptr || !field->IsWindowEnabled())
        return FALSE;
    field->SetFocus();
    // Selecting the whole text lets typing replace the name.
    if (auto* edit = dynamic_cast<CEdit*>(field))
        edit->SetSel(0, -1);
    return TRUE;
}

void CExchangePageWnd::OnGaebPrices()
{
    auto* gx = dynamic_cast<CGaebExportDlg*>(m_pPage);
    if (!gx)
        return;
    UpdateData(TRUE);
    // Saves the check box, lets the page apply the prices choice, then reloads.
    gx->ApplyPrices();
    UpdateData(FALSE);
}

void CExchangePageWnd::EnableGaebControls()
{
    // Controls missing from the current template are skipped.
    auto enable = [this](UINT id, BOOL on) {
        if (CWnd* w = GetDlgItem(static_cast<int>(id)))
            w->EnableWindow(on);
    };
    if (auto* gx = dynamic_cast<CGaebExportDlg*>(m_pPage)) {
        enable(IDC_GAEB_SHORTTEXT, gx->ShortTextEnabled);
        enable(IDC_GAEB_CONTRACT, gx->ContractEnabled);
        enable(IDC_GAEB_PRICES, gx->PricesEnabled);
        enable(IDC_GAEB_RECALC, gx->RecalcEnabled);
    } else if (auto* gi = dynamic_cast<CGaebImportDlg*>(m_pPage)) {
        enable(IDC_GAEB_D84, gi->D84Enabled);
        enable(IDC_GAEB_TARGET, gi->TargetEnabled);
        enable(IDC_GAEB_NEWBIDDER, gi->NewBidderEnabled);
        // Inserting into a bidder is enabled only for Choice 2, the third file-type radio (D84).
        enable(IDC_GAEB_INTOBIDDER, gi->Choice == 2);
    }
}

int CExchangePageWnd::CheckParams()
{
    // Returns 0 without a page or when the exchange of the controls fails.
    if (!m_pPage || !UpdateData(TRUE))
        return 0;
    // A GAEB name typed just before OK (Return in its field): its type and its header count as for a chosen one.
    if (auto* gi = dynamic_cast<CGaebImportDlg*>(m_pPage)) {
        // Trims and takes the name as TakeTypedFileName does, without its window check.
        gi->FilePath.Trim();
        gi->TakeFileName(gi->FilePath);
        UpdateData(FALSE);
    }
    const int result = m_pPage->CheckParams();
    if (!result) {
        // The field the user has to fill gets the focus.
        if (auto* book = dynamic_cast<CTextBookImportPage*>(m_pPage)) {
            // The abbreviation field gets the focus when it is empty or the page is not DATANORM;
            // otherwise the name field does. A DATANORM page with abbreviation "AB" therefore
            // focuses the name.
            const UINT id = book->m_strManufacturerId.IsEmpty() || !book->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg))
                                ? IDC_TB_ID
                                : IDC_TB_NAME;
            if (CWnd* field = GetDlgItem(static_cast<int>(id)))
                field->SetFocus();
        }
    }
    return result;
}

CExchangePageWnd* CreateExchangePageWnd(CzanExchangeParams* page, CWnd* parent)
{
    if (!page)
        return nullptr;
    const UINT id = PageTemplateId(page);
    // Pages without a template of their own get no stand-alone window.
    if (!id)
        return nullptr;
    auto* wnd = new CExchangePageWnd(id, page, parent);
    // On a failed Create the object is deleted and null returned, so the caller never holds a
    // half-made window.
    if (!wnd->Create(id, parent)) {
        delete wnd;
        return nullptr;
    }
    wnd->ShowWindow(SW_HIDE);
    return wnd;
}

CExchangePageWnd* CreateEmbeddedPageWnd(CzanExchangeParams* page, CWnd* parent)
{
    if (!page)
        return nullptr;
    UINT id = PageTemplateId(page);
    // Unknown page types get the file-only template.
    auto* wnd = new CExchangePageWnd(id ? id : IDD_FILE_PAGE, page, parent);
    const CDialogTemplate* found = AfxFindDialogTemplate(id ? id : IDD_FILE_PAGE);
    if (found == nullptr) {
        delete wnd;
        return nullptr;
    }
    // The registered template is copied, so making it a caption-less child leaves the stand-alone
    // template unchanged.
    CDialogTemplate tpl = *found;
    tpl.m_dwStyle = WS_CHILD;
    tpl.m_strCaption.Empty();
    if (!wnd->CreateIndirect(tpl, parent)) {
        delete wnd;
        return nullptr;
    }
    wnd->ShowWindow(SW_HIDE);
    // A dialog window is made top-level; the page lives inside its parent.
    QWidget* widget = AfxWidgetFromHwnd(wnd->m_hWnd);
    // Reparenting needs both widgets; without them the window stays as created.
    QWidget* host = parent != nullptr && parent->m_hWnd != nullptr ? AfxWidgetFromHwnd(parent->m_hWnd) : nullptr;
    if (widget != nullptr && host != nullptr) {
        widget->setParent(host, Qt::Widget);
        // The page stays hidden until ShowSelection shows it.
        widget->hide();
    }
    return wnd;
}
