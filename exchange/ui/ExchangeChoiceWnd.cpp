// The window of the import and export choice.
#include "exchange/ui/ExchangeChoiceWnd.h"

#include "afxui/AfxWin.h"
#include "afxui/CButton.h"
#include "afxui/DialogTemplate.h"
#include "exchange/model/ExchangeTypeDlg.h"
#include "exchange/model/ExchangeUtils.h"
#include "exchange/model/Travex.h"
#include "exchange/ui/ExchangePageWnd.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "exchange/ui/StlbdlgDlg.h"
#include "win32/PromptService.h"

IMPLEMENT_DYNAMIC(CExchangeChoiceWnd, CDialogExt)

namespace {

// Sizes are in dialog units: the width of the "Typ" column and the size of the frame that each
// parameter page is moved onto.
constexpr int kTypeWidth = 90;
constexpr int kPageWidth = 300;
constexpr int kPageHeight = 252;

// One template per direction: the radios of its types, the group of the page with its hidden frame, OK, Cancel.
void RegisterChoiceTemplate(CExchangeTypeDlg& choice)
{
    // A template is registered once per template id, so every later window for the same choice
    // reuses the first layout.
    if (AfxHasOwnDialogTemplate(choice.GetTemplateId()))
        return;
    // For the sizes above this gives 90 + 300 + 20 = 410 by 252 + 40 = 292, leaving room for the
    // two group boxes side by side and the button row below them.
    const int w = kTypeWidth + kPageWidth + 20;
    const int h = kPageHeight + 40;
    CDialogTemplate tpl(TravexTranslate(choice.GetCaption()), w, h);
    tpl.Button(TravexTranslate(u"Typ"), IDC_STATIC, 5, 4, kTypeWidth, h - 30, BS_GROUPBOX);
    for (int t = 0; t < choice.GetTypeCount(); ++t) {
        const CExchangeTypeDlg::TypeInfo& type = choice.GetType(t);
        // The control id and the vertical position both come from nRadio, not from the loop index,
        // so nRadio 2 gets id IDC_CH_RADIO_FIRST + 2 at y = 46. WS_GROUP on the first type starts
        // the radio group.
        tpl.Button(TravexTranslate(type.pszText), IDC_CH_RADIO_FIRST + static_cast<UINT>(type.nRadio), 12,
                   18 + 14 * type.nRadio, kTypeWidth - 14, 10,
                   BS_AUTORADIOBUTTON | WS_TABSTOP | (t == 0 ? WS_GROUP : 0));
    }
    // The hidden static IDC_CH_FRAME only marks where the pages go. With w = 410 and h = 292, OK
    // sits at x 298 and Cancel at x 353, both at y 272.
    tpl.Button(TravexTranslate(u"Parameter"), IDC_STATIC, kTypeWidth + 10, 4, kPageWidth + 6, h - 30, BS_GROUPBOX)
        .Static(CString(), IDC_CH_FRAME, kTypeWidth + 13, 13, kPageWidth, kPageHeight, SS_LEFT)
        .Button(TravexTranslate(u"OK"), IDOK, w - 112, h - 20, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP)
        .Button(TravexTranslate(u"Abbrechen"), IDCANCEL, w - 57, h - 20, 50, 14);
    AfxRegisterDialogTemplate(choice.GetTemplateId(), tpl);
}

} // namespace

BEGIN_MESSAGE_MAP(CExchangeChoiceWnd, CDialogExt)
ON_COMMAND_RANGE(IDC_CH_RADIO_FIRST, IDC_CH_RADIO_LAST, &CExchangeChoiceWnd::OnTypeRadio)
END_MESSAGE_MAP()

CExchangeChoiceWnd::CExchangeChoiceWnd(CExchangeTypeDlg& choice, CWnd* parent)
    : CDialogExt(choice.GetTemplateId(), parent), m_choice(choice)
{
    // The template must exist before the base class creates the window from the id passed to it
    // above.
    RegisterChoiceTemplate(choice);
    SetRegistryPath(choice.GetRegistryPath(), choice.GetWndPosValue());
}

CExchangeChoiceWnd::~CExchangeChoiceWnd()
{
    DestroyPageWindows();
}

CString CExchangeChoiceWnd::GetPromptId() const
{
    return m_choice.GetPromptId();
}

CString CExchangeChoiceWnd::DescribeState() const
{
    // The shown page's controls are saved into the model first, so the text includes values typed
    // but not yet taken.
    if (CExchangePageWnd* page = GetShownPageWnd())
        page->UpdateData(TRUE);
    return m_choice.DescribeState();
}

void CExchangeChoiceWnd::ApplyText(const CString& text)
{
    if (CExchangePageWnd* page = GetShownPageWnd())
        page->UpdateData(TRUE);
    m_choice.ApplyAnswer(text);
    // Shows the selection the answer may have changed and reloads that page's controls from the
    // model.
    ShowSelection();
}

CExchangePageWnd* CExchangeChoiceWnd::GetShownPageWnd() const
{
    CzanExchangeParams* shown = m_choice.GetShownPage();
    // The vector has the same order as the model's pages, so index i finds the window of the shown
    // page. A page without a window yields null.
    for (size_t i = 0; i < m_pageWnds.size(); ++i)
        if (shown != nullptr && m_choice.GetPageAt(static_cast<int>(i)) == shown)
            return m_pageWnds[i];
    return nullptr;
}

BOOL CExchangeChoiceWnd::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The pages take the place of the hidden frame.
    CRect frame;
    if (CWnd* f = GetDlgItem(IDC_CH_FRAME)) {
        f->GetWindowRect(&frame);
        // The page windows are children of this window, so the frame's screen rectangle is
        // converted to client coordinates.
        ScreenToClient(&frame);
        f->ShowWindow(SW_HIDE);
    }
    for (int i = 0; i < m_choice.GetPageCount(); ++i) {
        CExchangePageWnd* wnd = CreateEmbeddedPageWnd(m_choice.GetPageAt(i), this);
        if (wnd != nullptr) {
            wnd->MoveWindow(&frame);
            wnd->UpdateData(FALSE);
        }
        // Null is pushed too, so the indices stay aligned with the model's pages for
        // GetShownPageWnd.
        m_pageWnds.push_back(wnd);
    }
    for (int t = 0; t < m_choice.GetTypeCount(); ++t) {
        const int radio = m_choice.GetType(t).nRadio;
        CWnd* button = GetDlgItem(static_cast<int>(IDC_CH_RADIO_FIRST + radio));
        if (button == nullptr)
            continue;
        button->EnableWindow(m_choice.IsRadioEnabled(radio));
        if (m_choice.IsRadioHidden(radio))
            button->ShowWindow(SW_HIDE);
    }
    ShowSelection();
    // A path typed at once goes into the shown page's file name.
    if (CExchangePageWnd* page = GetShownPageWnd())
        if (page->FocusFileName())
            return FALSE;
    return TRUE;
}

void CExchangeChoiceWnd::ShowSelection()
{
    CExchangePageWnd* shown = GetShownPageWnd();
    for (CExchangePageWnd* wnd : m_pageWnds)
        if (wnd != nullptr && wnd != shown)
            wnd->ShowWindow(SW_HIDE);
    for (int t = 0; t < m_choice.GetTypeCount(); ++t) {
        const int radio = m_choice.GetType(t).nRadio;
        if (auto* button = static_cast<CButton*>(GetDlgItem(static_cast<int>(IDC_CH_RADIO_FIRST + radio))))
            button->SetCheck(radio == m_choice.GetSelectedRadio() ? BST_CHECKED : BST_UNCHECKED);
    }
    if (shown != nullptr) {
        shown->UpdateData(FALSE);
        shown->ShowWindow(SW_SHOW);
    }
}

void CExchangeChoiceWnd::OnTypeRadio(UINT nID)
{
    const int radio = static_cast<int>(nID - IDC_CH_RADIO_FIRST);
    // Clicking a disabled radio or the one already selected does nothing. Otherwise the old page
    // is saved before the model switches, so its typed values are kept.
    if (!m_choice.IsRadioEnabled(radio) || radio == m_choice.GetSelectedRadio())
        return;
    if (CExchangePageWnd* old = GetShownPageWnd())
        old->UpdateData(TRUE);
    m_choice.ApplySelection(radio);
    ShowSelection();
}

void CExchangeChoiceWnd::OnOK()
{
    if (CExchangePageWnd* page = GetShownPageWnd()) {
        // Return in the file name completes the name as leaving the field does, and imports it at once.
        page->TakeTypedFileName();
        // A failing exchange or validation of the page keeps the window open.
        if (!page->UpdateData(TRUE))
            return;
    }
    if (!m_choice.ValidateOK()) {
        // What the page refused may have changed its values (a preview cleared): show them.
        if (CExchangePageWnd* page = GetShownPageWnd())
            page->UpdateData(FALSE);
        return;
    }
    // The page windows go before FinishOK runs; their values were saved by UpdateData above.
    DestroyPageWindows();
    m_choice.FinishOK();
    EndDialog(IDOK);
}

void CExchangeChoiceWnd::OnCancel()
{
    DestroyPageWindows();
    EndDialog(IDCANCEL);
}

void CExchangeChoiceWnd::DestroyPageWindows()
{
    // Entries are nulled and the vector cleared, so the call from the destructor after OK or
    // Cancel finds nothing left to destroy.
    for (CExchangePageWnd*& wnd : m_pageWnds) {
        if (wnd != nullptr) {
            wnd->DestroyWindow();
            delete wnd;
        }
        wnd = nullptr;
    }
    m_pageWnds.clear();
}

INT_PTR RunExchangeChoiceWindow(CExchangeTypeDlg& choice)
{
    CExchangeChoiceWnd wnd(choice, nullptr);
    // Returns IDOK or IDCANCEL from EndDialog above.
    return wnd.DoModal();
}

void RegisterExchangeWindows()
{
    // CExchangeTypeDlg runs its choice through this function from now on.
    CExchangeTypeDlg::SetWindowRunner(&RunExchangeChoiceWindow);
    CTravex::RegisterStLbSelection(&RunStLbSelection);
}
