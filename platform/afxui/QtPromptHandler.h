// The prompt handler that shows message boxes and file and folder dialogs on screen.
#pragma once

#include <QString>

#include "win32/PromptService.h"

class CQtPromptHandler : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override;
    // Where a file dialog opens: the initial folder with the proposed name; a proposed name that is a whole path
    // (a folder with a pattern or a file) stands for itself.
    static QString FileDialogStart(const CPromptRequest& request);
};
