// CAdrFormView: a form bound to the address book's document.
#include "address/AdrFormView.h"

#include "address/zanAdress.h"

IMPLEMENT_DYNAMIC(CAdrFormView, CFormView)

CAdrFormView::CAdrFormView(UINT nIDTemplate) : CFormView(nIDTemplate) {}

CAdrFormView::~CAdrFormView() = default;

void CAdrFormView::OnInitialUpdate()
{
    if (m_GpTarget.IsPrepared())
        return;
    m_GpTarget = this;
    CreateGuiObjects();
    CFormView::OnInitialUpdate();
    m_GpTarget.PrepareGuiObjects();
    m_GpTarget.HintToForm(nullptr, 0);
}

void CAdrFormView::OnUpdate(CView*, LPARAM, CObject* pHint)
{
    m_GpTarget.HintToForm(pHint, 0);
}

void CAdrFormView::OnDestroy()
{
    CzanAdress::ForgetView(this);
    CFormView::OnDestroy();
}
