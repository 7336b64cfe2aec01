// CFormView: a view whose controls come from a dialog template; it gets WM_INITDIALOG once the controls exist
// and moves its data into them at the initial update.
#pragma once

#include "afxui/CView.h"

class CFormView : public CView
{
    DECLARE_DYNAMIC(CFormView)
public:
    ~CFormView() override;

    UINT GetTemplateID() const { return m_nIDTemplate; }
    void OnInitialUpdate() override;
    int OnCreate(LPCREATESTRUCT lpcs) override;

protected:
    CFormView();
    explicit CFormView(UINT nIDTemplate);
    DECLARE_MESSAGE_MAP()

    UINT m_nIDTemplate = 0;
};
