// The windows of the spreadsheet export pages.
#include "exchange/ui/ExcelExportPages.h"

#include <algorithm>

#include <QList>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CDataExchange.h"
#include "afxui/DialogTemplate.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"

namespace {

// Each type radio button uses this style; the first button also adds WS_GROUP to start the group.
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;

// Every visible German caption is passed through the exchange translation.
CString T(const char16_t* text)
{
    return TravexTranslate(text);
}

// Each template is built only when none is registered under its id yet, so a template that is
// already there stays. Both page constructors call this before their dialog is created.
void RegisterTemplates()
{
    if (!AfxHasOwnDialogTemplate(IDD_EXCEL_EXPORT)) {
        // The full page: the file name, the type (LV or PS), and the content options in two
        // columns.
        CDialogTemplate tpl(T(u"Excel exportieren"), 300, 214);
        tpl.Control(u"Button", T(u"Dateiname"), static_cast<UINT>(IDC_STATIC), BS_GROUPBOX, 7, 4, 286, 32)
            .Edit(IDC_EXP_FILENAME, 14, 17, 238, 13)
            .Button(u"...", IDC_EXP_BROWSE, 256, 16, 30, 15)
            .Control(u"Button", T(u"Dateityp"), static_cast<UINT>(IDC_STATIC), BS_GROUPBOX, 7, 40, 286, 28)
            .Control(u"Button", u"LV", IDC_EXP_TYPE_LV, kRadio | WS_GROUP, 14, 52, 80, 11)
            .Control(u"Button", u"PS", IDC_EXP_TYPE_PS, kRadio, 110, 52, 80, 11)
            .Control(u"Button", T(u"Inhalt"), static_cast<UINT>(IDC_STATIC), BS_GROUPBOX, 7, 72, 286, 112)
            .CheckBox(T(u"nur Kurztext"), IDC_EXP_SHORTTEXT, 14, 85, 150, 11)
            .CheckBox(T(u"mit vertraglichen Regelungen"), IDC_EXP_CONTRACT, 14, 101, 150, 11)
            .CheckBox(T(u"mit Deckblatt"), IDC_EXP_COVER, 14, 117, 150, 11)
            .CheckBox(T(u"mit Vor- / Schlusstext"), IDC_EXP_TEXTS, 14, 133, 150, 11)
            .CheckBox(T(u"mit Preisen"), IDC_EXP_PRICES, 14, 149, 150, 11)
            .CheckBox(T(u"Summen neu berechnen"), IDC_EXP_RECALC, 14, 165, 150, 11)
            .CheckBox(T(u"mit Idealbieter"), IDC_EXP_IDEAL, 172, 85, 115, 11)
            .CheckBox(T(u"mit Mittelbieter"), IDC_EXP_MIDDLE, 172, 101, 115, 11)
            .CheckBox(T(u"Skonto berücksichtigen"), IDC_EXP_SKONTO, 172, 117, 115, 11)
            .Button(u"OK", IDOK, 182, 192, 52, 15, BS_DEFPUSHBUTTON | WS_TABSTOP)
            .Button(T(u"Abbrechen"), IDCANCEL, 240, 192, 52, 15);
        AfxRegisterDialogTemplate(IDD_EXCEL_EXPORT, tpl);
    }
    if (!AfxHasOwnDialogTemplate(IDD_EXCEL_PLAIN_EXPORT)) {
        // The plain table page is shorter and has no type group: only short text, prices and
        // recalculation.
        CDialogTemplate tpl(T(u"Excel exportieren"), 300, 124);
        tpl.Control(u"Button", T(u"Dateiname"), static_cast<UINT>(IDC_STATIC), BS_GROUPBOX, 7, 4, 286, 32)
            .Edit(IDC_EXP_FILENAME, 14, 17, 238, 13)
            .Button(u"...", IDC_EXP_BROWSE, 256, 16, 30, 15)
            .Control(u"Button", T(u"Inhalt"), static_cast<UINT>(IDC_STATIC), BS_GROUPBOX, 7, 40, 286, 60)
            .CheckBox(T(u"nur Kurztext"), IDC_EXP_SHORTTEXT, 14, 53, 150, 11)
            .CheckBox(T(u"mit Preisen"), IDC_EXP_PRICES, 14, 69, 150, 11)
            .CheckBox(T(u"Summen neu berechnen"), IDC_EXP_RECALC, 14, 85, 150, 11)
            .Button(u"OK", IDOK, 182, 104, 52, 15, BS_DEFPUSHBUTTON | WS_TABSTOP)
            .Button(T(u"Abbrechen"), IDCANCEL, 240, 104, 52, 15);
        AfxRegisterDialogTemplate(IDD_EXCEL_PLAIN_EXPORT, tpl);
    }
}

// An id with no control on the dialog is skipped.
void Enable(CWnd* dlg, UINT id, BOOL enable)
{
    if (CWnd* control = dlg->GetDlgItem(static_cast<int>(id)))
        control->EnableWindow(enable);
}

INT_PTR ShowExcelPage(CzanExchangeParams* page)
{
    // The page is cast without a check. This is only sound because RegisterExcelExportWindows
    // binds this function to the CExcelExportDlg class alone.
    CExcelExportPage wnd(static_cast<CExcelExportDlg*>(page));
    // Set before DoModal, so OnInitDialog removes the file-name group; the name itself still
    // travels in FilePath.
    wnd.m_bNameAsked = TRUE;
    return wnd.DoModal();
}

INT_PTR ShowExcelPlainPage(CzanExchangeParams* page)
{
    CExcelPlainExportPage wnd(static_cast<CExcelPlainExportDlg*>(page));
    wnd.m_bNameAsked = TRUE;
    return wnd.DoModal();
}

// The file-name group goes (its edit stays hidden and keeps the name), everything below moves up into its place.
void DropFileGroup(CDialog* dlg)
{
    // The dialog and the file-name edit must both exist; otherwise the layout stays as it is.
    QWidget* self = AfxWidgetFromHwnd(dlg->m_hWnd);
    CWnd* edit = dlg->GetDlgItem(IDC_EXP_FILENAME);
    if (self == nullptr || edit == nullptr)
        return;
    const QRect name = AfxWidgetFromHwnd(edit->m_hWnd)->geometry();
    const QList<QWidget*> children = self->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // top is the highest child's y. next is the y of the first child that starts below the edit's
    // bottom. Example with the plain template's y values: the edit spans 17 to 30, the "Inhalt"
    // box at 40 becomes next, top is 4, and the shift is 36.
    int top = name.top(), next = -1;
    for (QWidget* w : children) {
        top = std::min(top, w->y());
        if (w->y() > name.bottom() && (next < 0 || w->y() < next))
            next = w->y();
    }
    // No child lies below the file name, so there is nothing to move up.
    if (next < 0)
        return;
    const int delta = next - top;
    for (QWidget* w : children) {
        // Everything above next (the group box, edit and browse button) is hidden, and everything
        // else moves up by delta.
        if (w->y() < next)
            w->hide();
        else
            w->move(w->x(), w->y() - delta);
    }
    // The minimum is cleared first so the resize can shrink the dialog, and the height is then
    // fixed so the freed space does not come back.
    self->setMinimumHeight(0);
    self->resize(self->width(), self->height() - delta);
    self->setFixedHeight(self->height());
}

} // namespace

void RegisterExcelExportWindows()
{
    // Maps each page class to its show function; the page's run-time class chooses the window.
    CTravex::RegisterPageWindow(RUNTIME_CLASS(CExcelExportDlg), &ShowExcelPage);
    CTravex::RegisterPageWindow(RUNTIME_CLASS(CExcelPlainExportDlg), &ShowExcelPlainPage);
}

// ---------------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CExcelExportPage, CDialog)

BEGIN_MESSAGE_MAP(CExcelExportPage, CDialog)
ON_BN_CLICKED(IDC_EXP_TYPE_LV, &CExcelExportPage::OnTypeClicked)
ON_BN_CLICKED(IDC_EXP_TYPE_PS, &CExcelExportPage::OnTypeClicked)
ON_BN_CLICKED(IDC_EXP_BROWSE, &CExcelExportPage::OnBrowse)
END_MESSAGE_MAP()

CExcelExportPage::CExcelExportPage(CExcelExportDlg* page, CWnd* parent)
    : CDialog(IDD_EXCEL_EXPORT, parent), m_pPage(page)
{
    // Must run before DoModal creates the dialog from the template id given to CDialog.
    RegisterTemplates();
}

void CExcelExportPage::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EXP_FILENAME, m_pPage->FilePath);
    // The two type buttons are no run of ids, so each is set and read on its own.
    if (pDX->m_bSaveAndValidate) {
        // On read, a checked PS gives 1 and anything else gives 0, so a page that started with
        // Choice -1 comes back as 0. On write, only Choice 1 checks PS; every other value checks
        // LV.
        if (::SendMessage(GetDlgItem(IDC_EXP_TYPE_PS)->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED)
            m_pPage->Choice = 1;
        else
            m_pPage->Choice = 0;
    } else {
        ::SendMessage(GetDlgItem(IDC_EXP_TYPE_LV)->m_hWnd, BM_SETCHECK, m_pPage->Choice == 1 ? 0 : 1, 0);
        ::SendMessage(GetDlgItem(IDC_EXP_TYPE_PS)->m_hWnd, BM_SETCHECK, m_pPage->Choice == 1 ? 1 : 0, 0);
    }
    DDX_Check(pDX, IDC_EXP_SHORTTEXT, m_pPage->Values[VAL_SHORTTEXT_ONLY]);
    DDX_Check(pDX, IDC_EXP_CONTRACT, m_pPage->Values[VAL_WITH_CONTRACT]);
    DDX_Check(pDX, IDC_EXP_PRICES, m_pPage->Values[VAL_WITH_PRICES]);
    DDX_Check(pDX, IDC_EXP_RECALC, m_pPage->Values[VAL_RECALC_SUMS]);
    // The options outside the shared Values indices are the page's own members.
    DDX_Check(pDX, IDC_EXP_COVER, m_pPage->WithCover);
    DDX_Check(pDX, IDC_EXP_TEXTS, m_pPage->WithTexts);
    DDX_Check(pDX, IDC_EXP_IDEAL, m_pPage->WithIdeal);
    DDX_Check(pDX, IDC_EXP_MIDDLE, m_pPage->WithMiddle);
    DDX_Check(pDX, IDC_EXP_SKONTO, m_pPage->WithSkonto);
}

BOOL CExcelExportPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Dropped before the values are shown, so the hidden edit still carries FilePath through the
    // later exchanges.
    if (m_bNameAsked)
        DropFileGroup(this);
    // The choice may have set options after the page's start: the type's rule has the last word.
    m_pPage->ApplyTypeRule();
    // Written after the rule, so the controls show the values as the type rule left them.
    UpdateData(FALSE);
    EnableControls();
    return TRUE;
}

void CExcelExportPage::EnableControls()
{
    // Only these controls can be disabled; the page decides each one for the current values, and
    // every other control stays enabled.
    for (UINT id : {IDC_EXP_TYPE_PS, IDC_EXP_SHORTTEXT, IDC_EXP_CONTRACT, IDC_EXP_COVER, IDC_EXP_TEXTS,
                    IDC_EXP_RECALC, IDC_EXP_SKONTO})
        Enable(this, id, m_pPage->IsControlEnabled(id));
}

void CExcelExportPage::OnTypeClicked()
{
    // The controls are read first so the rule sees the newly clicked type. The values the rule
    // changed are written back, and only then are the controls enabled or disabled.
    UpdateData(TRUE);
    m_pPage->ApplyTypeRule();
    UpdateData(FALSE);
    EnableControls();
}

void CExcelExportPage::OnBrowse()
{
    // A name typed into the edit reaches FilePath before browsing. The controls are refreshed only
    // when Browse returns true, so a cancelled browse keeps the other unsaved edits as they are.
    UpdateData(TRUE);
    if (m_pPage->Browse())
        UpdateData(FALSE);
}

// ---------------------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CExcelPlainExportPage, CDialog)

BEGIN_MESSAGE_MAP(CExcelPlainExportPage, CDialog)
ON_BN_CLICKED(IDC_EXP_PRICES, &CExcelPlainExportPage::OnPricesClicked)
ON_BN_CLICKED(IDC_EXP_BROWSE, &CExcelPlainExportPage::OnBrowse)
END_MESSAGE_MAP()

CExcelPlainExportPage::CExcelPlainExportPage(CExcelPlainExportDlg* page, CWnd* parent)
    : CDialog(IDD_EXCEL_PLAIN_EXPORT, parent), m_pPage(page)
{
    RegisterTemplates();
}

void CExcelPlainExportPage::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EXP_FILENAME, m_pPage->FilePath);
    DDX_Check(pDX, IDC_EXP_SHORTTEXT, m_pPage->Values[VAL_SHORTTEXT_ONLY]);
    DDX_Check(pDX, IDC_EXP_PRICES, m_pPage->Values[VAL_WITH_PRICES]);
    DDX_Check(pDX, IDC_EXP_RECALC, m_pPage->Values[VAL_RECALC_SUMS]);
}

BOOL CExcelPlainExportPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_bNameAsked)
        DropFileGroup(this);
    // The same order as in the full page, with the price rule in place of the type rule.
    m_pPage->ApplyPriceRule();
    UpdateData(FALSE);
    EnableControls();
    return TRUE;
}

void CExcelPlainExportPage::EnableControls()
{
    // On this page, recalculation is the only control that can be disabled.
    Enable(this, IDC_EXP_RECALC, m_pPage->IsControlEnabled(IDC_EXP_RECALC));
}

void CExcelPlainExportPage::OnPricesClicked()
{
    // Read, rule, write back, enable: the rule must see the new prices box before it sets or fixes
    // the recalculation option.
    UpdateData(TRUE);
    m_pPage->ApplyPriceRule();
    UpdateData(FALSE);
    EnableControls();
}

void CExcelPlainExportPage::OnBrowse()
{
    // As on the full page: the typed name goes into FilePath first, and the controls are refreshed
    // only after a successful browse.
    UpdateData(TRUE);
    if (m_pPage->Browse())
        UpdateData(FALSE);
}
