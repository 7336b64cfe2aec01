// The update manager with its window: reads the command line and the settings and runs the main dialog.
#pragma once

#include <vector>

#include "afx/CString.h"

// The run with the window. Exit status 0 when everything asked for was done, 1 when something failed or the
// window was closed after a failed check, 2 when the command line is incomplete.
int runPivrelWindow(int argc, char** argv, const std::vector<CString>& args);
