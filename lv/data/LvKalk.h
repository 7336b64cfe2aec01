// The item calculation as the LV data layer calls it: opened when an LV document is initialised, closed with
// its persistence manager, asked for its base values.
#pragma once

#include "afx/CString.h"

bool LvKalkInitialize();
void LvKalkClose();
// The base value of a key as text; "" when the calculation is not open or has no such key.
CString LvKalkBaseData(const CString& key);
