// The update manager with its window: runs the main dialog for a command line.
#pragma once

#include <functional>
#include <vector>

#include "afx/CString.h"
#include "updater/PivrelStart.h"

// The run with the window; it makes the application object of the widgets unless one is there. takeHanded gives the command lines that later starts handed over while it runs. The
// result: 0 when everything asked for was done, 1 when something failed, 2 when the command line is incomplete,
// 3 when the update manager updated itself and has to start again.
int runPivrelWindow(const PivrelCommandLine& cmd, bool canWriteMachine,
                    const std::function<std::vector<std::vector<CString>>()>& takeHanded);
