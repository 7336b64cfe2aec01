// CAdrFormView: a form bound to the address book's document.
#include "address/AdrFormView.h"

#include "afxui/GridCtrl.h"

#include "address/zanAdress.h"

IMPLEMENT_DYNAMIC(CAdrFormView, CzanFormView)

CAdrFormView::CAdrFormView(UINT nIDTemplate) : CzanFormView(nIDTemplate) {}

CAdrFormView::~CAdrFormView() = default;

void CAdrFormView::OnInitialUpdate()
{
    // The first initial update of a view proceeds; later ones return, so the GUI objects are not
    // made twice.
    if (m_Target.IsPrepared())
        return;
    CreateGuiObjects();
    CzanFormView::OnInitialUpdate();
    m_Target.HintToForm(nullptr, 0);
}

void CAdrFormView::OnDestroy()
{
    CzanAdress::ForgetView(this);
    CzanFormView::OnDestroy();
}

BOOL CAdrFormView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // Walks from the focused window up to this form; Return inside a grid skips this suite's
        // form handling and goes straight to CFormView.
        for (CWnd* w = CWnd::GetFocus(); w != nullptr && w != this; w = w->GetParent()) {
            if (w->IsKindOf(RUNTIME_CLASS(CGridCtrl)))
                return CFormView::PreTranslateMessage(pMsg);
        }
    }
    return CzanFormView::PreTranslateMessage(pMsg);
}
