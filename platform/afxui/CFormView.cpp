// Form views made from dialog templates.
#include "afxui/CFormView.h"

#include "afxui/DialogTemplate.h"

IMPLEMENT_DYNAMIC(CFormView, CView)

BEGIN_MESSAGE_MAP(CFormView, CView)
ON_WM_CREATE()
END_MESSAGE_MAP()

CFormView::CFormView() = default;
CFormView::CFormView(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate) {}
CFormView::~CFormView() = default;

int CFormView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // Without a template the form has no controls but still gets WM_INITDIALOG.
    if (const CDialogTemplate* tpl = AfxFindDialogTemplate(m_nIDTemplate))
        AfxCreateTemplateControls(this, *tpl, FALSE);
    SendMessage(WM_INITDIALOG, 0, 0);
    return 0;
}

void CFormView::OnInitialUpdate()
{
    // Member data moves into the controls before the base initial update runs.
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}
