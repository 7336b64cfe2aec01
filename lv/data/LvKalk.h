// The item calculation as the LV data layer calls it: opened when an LV document is initialised (a file opened
// only for reading, and every file in a process that asked for it with LvKalkOpenOnDemand, opens it when a
// calculation first asks for it), closed with its persistence manager, asked for its base values.
#pragma once

#include "afx/CString.h"

// Opens the calculation, unless the process opens it on demand.
bool LvKalkInitialize();
// From now on the calculation is opened when a calculation first asks for it, not when a document is
// initialised: the command-line tools, whose commands mostly calculate nothing.
void LvKalkOpenOnDemand();
// Opens the calculation when it is not open yet; after a failure not tried again in the process, so that a missing
// calculation folder is neither looked for nor reported again for every position.
bool LvKalkEnsure();
void LvKalkClose();
// The base value of a key as text (the calculation opened first); "" when it cannot be opened or has no such key.
CString LvKalkBaseData(const CString& key);
