// A text dump of an exchange-record tree as the GAEB reader builds it, for tools and tests.
#pragma once

#include <functional>

#include "afx/CString.h"
#include "exchange/model/LvProject.h"

// One line per entry, in tree (file) order, fields separated by tabs, lines ending in "\n":
//   PROJECT  name  phase
//   NODE     OZ  level  name                                   (for every lot, trade and title)
//   ITEM     OZ  kind  quantity  unit  unit price  total  short text
// OZ is the dotted path of trade, title and position numbers without leading zeros ("1.2.10"; a lot shows its
// own number); numbers have a decimal point and no trailing zeros; prices are empty for an item without price;
// the short text is the first line of the item's text.
CString GaebDumpTree(const CLvProject& project, int phase);
// The same lines handed one by one to write, for dumps too large to hold twice.
void GaebDumpTree(const CLvProject& project, int phase, const std::function<void(const CString&)>& write);
// The number without leading zeros: "0010" gives "10", "000" gives "0".
CString GaebStripZeros(const CString& number);
// A number with up to three decimals, trailing zeros and point dropped ("2.5", "1", "4.953").
CString GaebDumpNumber(double value);
