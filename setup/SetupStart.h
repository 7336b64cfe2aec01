// Start-up of the setup: folders of the medium, the interface language and the switches, from the command line.
#pragma once

#include <vector>

#include "afx/CString.h"

// Fills the start-up fields of the model. programFolder: the setup program's folder (with a trailing "/").
// Arguments: "Source" (the medium's folder), "TargetDir" (the installation folder, for silent runs), the
// switches "D"/"debug" and "S"/"silent". Returns false when the common runtime is missing (after its message).
bool InitSetup(const std::vector<CString>& args, const CString& programFolder);
