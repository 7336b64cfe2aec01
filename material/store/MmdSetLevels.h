// The level functions of an article list without a dialog.
#pragma once

#include "material/store/ArtikelSet.h"

// A new level range for the list's set: an empty list is filled with the set's choice for the range (valid, 1);
// the list's own range gives 0 and changes nothing; otherwise the choice is taken for the new range with each
// group's current line and the user's added articles carried over (valid mark cleared), 0 [111].
int MmdSetLevelRange(CArtikelSetList* list, int low, int high);
// Applies a level to a list of a structure set table: items take the set's flags and their variant for the level,
// entries of level 0 or of that level that are missing are appended, flag 0x1000 is cleared; 0 [78].
int MmdApplySetLevel(CArtikelSetList* list, float level);
