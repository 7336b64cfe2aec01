// Start-up of the setup: folders of the medium, the interface language and the switches, from the command line.
#pragma once

#include <vector>

#include "afx/CString.h"
#include "win32/PromptService.h"

// Fills the start-up fields of the model. programFolder: the setup program's folder (with a trailing "/").
// Arguments: "Source" (the medium's folder), "TargetDir" (the installation folder, for silent runs), the
// switches "D"/"debug" and "S"/"silent". Returns false when the common runtime is missing (after its message).
bool InitSetup(const std::vector<CString>& args, const CString& programFolder);

// How a silent run (no window, nobody to ask) tells its messages: each box as one line "Setup: <text>" (its title
// in front of the text when it has one of its own), answered with its default button. A box with the information
// icon tells what was done (the run's result) and goes to the standard output; warnings, errors, questions and
// every other dialog go to the error output.
class CSilentSetupPrompts : public IPromptHandler
{
public:
    CPromptAnswer Prompt(const CPromptRequest& request) override;
};
