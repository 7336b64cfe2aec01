// Registration of the LV file type with the desktop: a MIME type for ".zlv" and a desktop entry that opens
// such files with the program, in the user's XDG data folder, only where the desktop's own folders
// ($XDG_DATA_DIRS) hold none for this program (an installed package's entry stays in force); written only when
// missing or different, with the name and icon of the installation's entry. A program whose path is not UTF-8
// gets no desktop entry (one cannot name it).
#pragma once

#include "afx/CString.h"

// The data folder: $XDG_DATA_HOME, else ~/.local/share. Returns the number of files written or removed (0 when
// all were up to date), -1 when one could not be written. Removed is only an entry or file type that a start of
// the program wrote there before and that would hide the installed one.
int RegisterShellFileTypes(const CString& programPath, const CString& appTitle);
CString ShellDataFolder();
