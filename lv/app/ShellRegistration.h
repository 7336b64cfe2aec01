// Registration of the LV file type with the desktop: a MIME type for ".zlv" and a desktop entry that opens
// such files with the program, in the user's XDG data folder; written only when missing or different. A program
// whose path is not UTF-8 gets no desktop entry (one cannot name it).
#pragma once

#include "afx/CString.h"

// The data folder: $XDG_DATA_HOME, else ~/.local/share. Returns the number of files written (0 when all
// were up to date), -1 when one could not be written.
int RegisterShellFileTypes(const CString& programPath, const CString& appTitle);
CString ShellDataFolder();
