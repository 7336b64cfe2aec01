// The price comparison of an open LV as stable text: each bidder of the comparison (the middle and the ideal bidder
// included) with net, rebates, gross and rank, one line per structure node with every bidder's net, percentage and
// mark, and on request the rows of the printed comparison as name=value lines. Numbers have a decimal point. The
// LV tool prints it and the tests compare it.
#pragma once

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"

class CLVPersistanceManager;

// Evaluates every bidder in the circle, ranks them and builds the comparison; the LV is changed in memory only.
CString LvPriceComparisonText(CLVPersistanceManager& pm, bool withRows);
// One row of a print walk as "name=value" lines (numbers in the C locale with two decimals), ended by a blank line.
CString LvRowText(int kind, const CStringArray& names, const CArray<COleVariant>& values);
