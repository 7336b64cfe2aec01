// The user's own standards, saved into a backup folder and restored from it (Extras › "Benutzerstandards..."):
// the program's settings (its key below HKEY_CURRENT_USER), the abbreviations ("abbrev.csv"), the rebate list
// ("Rabattgruppen.csv") and the print masks the user changed (the masks of his own print-layouts folder that are
// not the same as the shipped mask of that name). The folder holds them under their own names (the masks in
// "Druckmasken") and a list of them with their sizes and checksums ("Benutzerstandards.txt"), written last. The
// folder is the backup's own: a new backup is made whole in a hidden folder beside it and takes its place in one
// step, so that a save cut off anywhere leaves the former backup or the new one. A restore takes nothing from a
// folder whose list is missing or does not fit its files, refuses settings above 4 MB or 50,000 keys and values
// before reading them, and checks every file and every place it writes before it changes anything.
#pragma once

#include <vector>

#include "afx/CString.h"

namespace UserStandards {

// The list of a backup folder.
inline constexpr const char16_t* kListName = u"Benutzerstandards.txt";

// Saves the standards into the folder (made when missing; one that holds anything but a backup is refused). True
// with what was saved (names as in the folder); false with the cause, when a file could not be read or written (the
// former backup is then as it was).
bool Save(const CString& folder, std::vector<CString>& saved, CString& why);
// Restores the standards of the folder. True with what was restored; false with the cause: nothing of the user's is
// changed when the folder holds no whole backup or a place cannot be written; a write that fails after the first
// change says what was restored by then and what was not.
bool Restore(const CString& folder, std::vector<CString>& restored, CString& why);

} // namespace UserStandards
