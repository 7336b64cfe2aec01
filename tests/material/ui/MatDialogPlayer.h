// Plays the user in the modal dialog that is open (the innermost one, shown and active): play gets the dialog,
// does what a user would, and returns the button that ends it. Other prompts go to the handler that was there before.
#pragma once

#include <functional>

#include "GuiHarness.h"
#include "afxui/CDialog.h"
#include "win32/PromptService.h"

class CDialogPlayer : public IPromptHandler
{
public:
    std::function<int(CDialog*)> play;
    IPromptHandler* previous = nullptr;
    int runs = 0;
    CDialogPlayer() { previous = CPromptService::Instance().SetHandler(this); }
    ~CDialogPlayer() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        if (r.kind != PromptKind::Custom)
            return previous ? previous->Prompt(r) : DefaultPromptAnswer(r);
        CPromptAnswer a;
        a.nResult = IDCANCEL;
        if (CDialog* dlg = CDialog::GetModalDialog()) {
            ++runs;
            testgui::Activate(dlg);
            testgui::Pump();
            a.nResult = play ? play(dlg) : IDCANCEL;
        }
        return a;
    }
};
