// The windows of the ASD, order-list, DATANORM, THB 1.5 and tender-text pages.
#include "exchange/ui/ExchangePageWnd.h"

#include "afxui/AfxWin.h"
#include "afxui/CDataExchange.h"
#include "afxui/CEdit.h"
#include "afxui/DialogTemplate.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/ui/ExchangeUiIds.h"

IMPLEMENT_DYNAMIC(CExchangePageWnd, CDialogExt)

namespace {

constexpr DWORD kGroup = BS_GROUPBOX;
constexpr DWORD kRadioFirst = BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr DWORD kReadOnlyMulti = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;

CString T(const char16_t* text)
{
    return TravexTranslate(text);
}

void FileGroup(CDialogTemplate& tpl, int width)
{
    tpl.Button(T(u"Dateiname"), IDC_STATIC, 5, 4, width - 10, 30, kGroup)
        .Edit(IDC_EX_FILENAME, 12, 16, width - 50, 12)
        .Button(u"...", IDC_EX_BROWSE, width - 34, 15, 22, 14);
}

// "Ziel THB" and "Bereits vorhandene Hersteller", from y on.
void TargetGroups(CDialogTemplate& tpl, int y, int width)
{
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
    static bool done = false;
    if (done)
        return;
    done = true;
    const int w = 300;
    {
        CDialogTemplate tpl(T(u"Datanorm"), w, 256);
        FileGroup(tpl, w);
        tpl.Button(T(u"Zeichensatz"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .Button(u"DOS", IDC_TB_DOS, 12, 49, 60, 10, kRadioFirst)
            .Button(u"Windows", IDC_TB_WINDOWS, 80, 49, 60, 10, kRadio);
        TargetGroups(tpl, 68, w);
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
        tpl.Button(T(u"Inhalt"), IDC_STATIC, 5, 38, w - 10, 26, kGroup)
            .CheckBox(T(u"nur Kurztext"), IDC_ASD_SHORTTEXT, 12, 49, 100, 10);
        AfxRegisterDialogTemplate(IDD_ORDERLIST_EXPORT, tpl);
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CExchangePageWnd, CDialogExt)
ON_BN_CLICKED(IDC_EX_BROWSE, &CExchangePageWnd::OnBrowse)
ON_BN_CLICKED(IDC_TB_DOS, &CExchangePageWnd::OnCharset)
ON_BN_CLICKED(IDC_TB_WINDOWS, &CExchangePageWnd::OnCharset)
END_MESSAGE_MAP()

CExchangePageWnd::CExchangePageWnd(UINT nIDTemplate, CzanExchangeParams* page, CWnd* parent)
    : CDialogExt(nIDTemplate, parent), m_pPage(page)
{
    RegisterTemplates();
}

BOOL CExchangePageWnd::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_TB_ID)))
        edit->LimitText(4);
    return TRUE;
}

void CExchangePageWnd::DoDataExchange(CDataExchange* pDX)
{
    CDialogExt::DoDataExchange(pDX);
    if (!m_pPage)
        return;
    DDX_Text(pDX, IDC_EX_FILENAME, m_pPage->FilePath);
    if (auto* book = dynamic_cast<CTextBookImportPage*>(m_pPage)) {
        DDX_Text(pDX, IDC_TB_ID, book->m_strManufacturerId);
        DDX_Text(pDX, IDC_TB_NAME, book->m_strManufacturerName);
        DDX_Text(pDX, IDC_TB_EXISTING, book->m_strExisting);
        if (pDX->m_bSaveAndValidate)
            book->m_strManufacturerId = CTextBookImportPage::NormaliseAbbreviation(book->m_strManufacturerId);
    }
    if (auto* dn = dynamic_cast<CDatanormImportDlg*>(m_pPage)) {
        DDX_Radio(pDX, IDC_TB_DOS, dn->m_nCharset);
        DDX_Text(pDX, IDC_TB_DATE, dn->m_strHeaderDate);
        DDX_Text(pDX, IDC_TB_INFO, dn->m_strHeaderInfo);
        if (pDX->m_bSaveAndValidate)
            dn->Flag = dn->m_nCharset == 0 ? 1 : 0;
    } else if (auto* thb = dynamic_cast<CThb15ImportDlg*>(m_pPage)) {
        DDX_Radio(pDX, IDC_TB_EUR, thb->m_nCurrency);
    } else if (auto* asd = dynamic_cast<CAsdImportDlg*>(m_pPage)) {
        DDX_Radio(pDX, IDC_ASD_TITLES, asd->m_nStructure);
        DDX_Radio(pDX, IDC_ASD_SHORTTEXT, asd->m_nTextMode);
        if (pDX->m_bSaveAndValidate)
            asd->m_nShortText = asd->m_nTextMode == 0 ? 1 : 0;
    } else if (auto* order = dynamic_cast<COrderListExportDlg*>(m_pPage)) {
        DDX_Check(pDX, IDC_ASD_SHORTTEXT, order->Values[VAL_SHORTTEXT_ONLY]);
        if (pDX->m_bSaveAndValidate)
            order->OrderFileName = order->FilePath;
    }
}

void CExchangePageWnd::OnBrowse()
{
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
    if (chosen)
        UpdateData(FALSE);
}

void CExchangePageWnd::OnCharset()
{
    auto* dn = dynamic_cast<CDatanormImportDlg*>(m_pPage);
    if (!dn)
        return;
    UpdateData(TRUE);
    dn->SetCharset(dn->m_nCharset);
    UpdateData(FALSE);
}

int CExchangePageWnd::CheckParams()
{
    if (!m_pPage || !UpdateData(TRUE))
        return 0;
    const int result = m_pPage->CheckParams();
    if (!result) {
        // The field the user has to fill gets the focus.
        if (auto* book = dynamic_cast<CTextBookImportPage*>(m_pPage)) {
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
    UINT id = 0;
    if (page->IsKindOf(RUNTIME_CLASS(CDatanormImportDlg)))
        id = IDD_DATANORM_IMPORT;
    else if (page->IsKindOf(RUNTIME_CLASS(CThb15ImportDlg)))
        id = IDD_THB15_IMPORT;
    else if (page->IsKindOf(RUNTIME_CLASS(CTormakTxtImportDlg)))
        id = IDD_TORMAK_IMPORT;
    else if (page->IsKindOf(RUNTIME_CLASS(CAsdImportDlg)))
        id = IDD_ASD_IMPORT;
    else if (page->IsKindOf(RUNTIME_CLASS(COrderListExportDlg)))
        id = IDD_ORDERLIST_EXPORT;
    if (!id)
        return nullptr;
    auto* wnd = new CExchangePageWnd(id, page, parent);
    if (!wnd->Create(id, parent)) {
        delete wnd;
        return nullptr;
    }
    wnd->ShowWindow(SW_HIDE);
    return wnd;
}
