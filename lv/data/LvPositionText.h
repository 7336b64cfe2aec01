// The positions of an open LV as stable text, and the addresses the text gives them: one tab-separated line per
// position in list order with number, kind, quantity, unit, unit price, total, short text and the number of the
// sub-position's parent. A position without a number of its own (a sub-position, a text position) is addressed
// as its title's number, "#" and its place in the title ("1.1.1#3").
#pragma once

#include "afx/CString.h"

class CLVPersistanceManager;

// The rows below a node given by its number ("" for the whole LV). False, with the reason, when the number names
// no node of the LV or a position. With articles set, each line ends with the position's producer and item number.
bool LvPositionRowsText(CLVPersistanceManager& pm, const CString& node, CString& text, CString& error,
                        bool articles = false);
// The POS_ID of a position address, 0 (with the reason) when it names none.
long LvFindPositionByAddress(CLVPersistanceManager& pm, const CString& address, CString& error);
