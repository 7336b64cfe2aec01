// The item calculation as the LV data layer calls it: opened when an LV document is initialised (a file opened
// only for reading opens it when a calculation first asks for it), closed with its persistence manager, asked for
// its base values.
#pragma once

#include "afx/CString.h"

bool LvKalkInitialize();
// Opens the calculation when it is not open yet; tried once per process, so that a missing calculation folder is
// neither looked for nor reported again for every position.
bool LvKalkEnsure();
void LvKalkClose();
// The base value of a key as text; "" when the calculation is not open or has no such key.
CString LvKalkBaseData(const CString& key);
