// CAdrFormView: the address book's bound form: the suite's form view with the edit commands, whose initial update
// runs once per view, makes the form's GUI objects and loads the current context in one read.
#pragma once

#include "uiext/GpFormView.h"

class CAdrFormView : public CzanFormView
{
    DECLARE_DYNAMIC(CAdrFormView)
protected:
    explicit CAdrFormView(UINT nIDTemplate);

public:
    ~CAdrFormView() override;

    void OnInitialUpdate() override;
    void OnDestroy() override;
    // Return moves to the next field, except inside a grid, which takes it for its cell input.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    // Creates and registers the GUI objects (once, before the first load).
    virtual void CreateGuiObjects() {}
};
