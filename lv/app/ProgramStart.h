// Starting another program of the suite or of the user on its own: it outlives this one, and this one does not
// wait for it.
#pragma once

#include <functional>
#include <vector>

#include "afx/CString.h"

// Starts the program file with the arguments; false when it is missing, may not be run or cannot be started,
// with the reason in why.
bool StartProgram(const CString& program, const std::vector<CString>& args, CString& why);

// Tests put their own starter in place (null: start the program).
using ProgramStarter = std::function<bool(const CString& program, const std::vector<CString>& args)>;
void SetProgramStarter(ProgramStarter starter);
