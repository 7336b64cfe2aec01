// The update manager with its window: runs the main dialog for a command line.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "afx/CString.h"
#include "updater/PivrelStart.h"

// The application object of a run: the one of the widgets for the window (offscreen where there is no display),
// else the core one.
std::unique_ptr<QCoreApplication> createPivrelApplication(int& argc, char** argv, bool window);

// The run with the window (the application object must be the one of the widgets). takeHanded gives the command lines that later starts handed over while it runs. The
// result: 0 when everything asked for was done, 1 when something failed, 2 when the command line is incomplete,
// 3 when the update manager updated itself and has to start again.
int runPivrelWindow(const PivrelCommandLine& cmd, bool canWriteMachine,
                    const std::function<std::vector<std::vector<CString>>()>& takeHanded);
