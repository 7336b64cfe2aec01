// Extras > Online-Update: starts the update manager beside the program for the suite's manufacturer.
#pragma once

#include <functional>
#include <vector>

#include "afx/CString.h"

namespace OnlineUpdate {

// The update manager's file: "Pivrel" in the program's folder.
CString ProgramPath();
// Its arguments: "/Manufacturer=<name>" with the manufacturer of the suite's installation record (the maker's
// name when the record has none).
std::vector<CString> Arguments();
// Starts it on its own (it outlives the program); false when it is missing or cannot be started, with the
// reason in why.
bool Start(CString& why);

// Tests put their own starter in place (null: start the program); it starts every program the program starts.
using Starter = std::function<bool(const CString& program, const std::vector<CString>& args)>;
void SetStarter(Starter starter);

} // namespace OnlineUpdate
