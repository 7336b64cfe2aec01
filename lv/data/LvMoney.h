// Money rounding of the LV data layer: two decimals, halves away from zero.
#pragma once

// value * 100, plus 0.5000000001 with the value's sign, cut toward zero, divided by 100: 2.345 gives 2.35 and
// -2.345 gives -2.35. The tiny excess makes values such as 0.285 (stored as 0.28499999...) round up as typed.
double RoundMoney(double value);

#include "afx/CString.h"

// The same rounding as an SQL expression over expr, so that sums computed in a statement and in code agree to the
// cent (the engine's ROUND rounds halves to even).
CString LvSqlRoundMoney(const CString& expr);
