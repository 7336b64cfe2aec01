// The update manager's log: the technical side of what went wrong (the transfer library's own words, the
// addresses), while the user is told the cause in a German sentence.
#pragma once

#include "afx/CString.h"

// "pivrel.log" in the user's own folder beside the settings.
CString pivrelLogPath();
// Appends one line with the time in front. The log is a help: failing to write it fails nothing.
void pivrelLog(const CString& line);
