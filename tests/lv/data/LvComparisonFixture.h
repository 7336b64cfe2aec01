// A small hand-computed LV for the bidder evaluation and the price comparison: two Lose with a trade each, four
// titles (one empty), ordinary, alternative, optional, text, parent and sub-positions, surcharges on positions and
// on a title, a position bidder C did not price, three bidders with overall and range rebates, VAT 7 %.
//
// Offers (unit prices; quantities in brackets) and the totals worked out by hand:
//   title 1.1.1  pos 1 (10)          A 10.00  B 12.00  C 9.50        A 100.00  B 120.00  C 95.00
//                pos 2 A (5)          A 20     B 18     C 25          alternative: counts nowhere
//                pos 3 E (2)          A 7      B 8      C 6           optional: counts nowhere
//                pos 4 (3)            A 33.33  B 30.00  C -           A 99.99   B 90.00   C not offered
//                pos 5 parent (1)     subs: pos 6 (2) A 5 B 4 C 6, pos 7 (4) A 2.5 B 3 C 2   A 20  B 20  C 20
//                pos 8 % (10) on 1,4  base A 199.99  B 210  C 95      A 20.00   B 21.00   C 9.50
//                sum                                                  A 239.99  B 251.00  C 124.50 (not offered)
//   title 1.1.2  pos 9 (2)            A 5      B 5.497  C 6           A 10.00   B 10.99   C 12.00
//                pos 10 X             text only
//   title 2.1.1  pos 11 (1)           A 2.345  B 100    C 90          A 2.35    B 100.00  C 90.00
//                pos 12 % (5) on 1.1.1 base = the title's sum         A 12.00   B 12.55   C 6.23
//   title 2.1.2  empty
//   net                                                               A 264.34  B 374.54  C 232.73
//   rebates      A 2 % overall; B 10 % on Los 1 (26.20); C 5 % on Los 2 (4.81) and 1 % overall (2.28)
//   after        A 259.05  B 348.34  C 225.64;  gross (7 %) A 277.18  B 372.72  C 241.43; C 3 % discount 234.19
//   rank by net after rebates: C 1, A 2, B 3
#pragma once

#include "afx/CString.h"

class CDaoDatabase;

// Writes the positions, bidders, offers and rebates into an LV made by LvFixtureCreate with two Lose, one trade
// each and two titles per trade (nodes 1 to 8), and nothing else. Throws CDaoException*.
void LvComparisonFill(CDaoDatabase& db);
// The same LV as a file at path. true on success.
bool LvComparisonCreate(const CString& path);
