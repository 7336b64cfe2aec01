// The prompt handler that shows message boxes and file and folder dialogs on screen.
#pragma once

#include "win32/PromptService.h"

class CQtPromptHandler : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override;
};
