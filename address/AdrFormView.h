// CAdrFormView: a form view whose controls are bound to the address fields through a GUI target: the initial
// update prepares the target and loads the current context in one read, each update hint reloads it.
#pragma once

#include "afxui/CFormView.h"
#include "framework/GpTarget.h"

class CAdrFormView : public CFormView
{
    DECLARE_DYNAMIC(CAdrFormView)
protected:
    explicit CAdrFormView(UINT nIDTemplate);

public:
    ~CAdrFormView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDestroy() override;

    CGpTarget m_GpTarget;

protected:
    // Creates and registers the GUI objects (once, before the first load).
    virtual void CreateGuiObjects() {}
};
