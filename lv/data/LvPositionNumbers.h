// The free numbers main positions without a number get in their title: one rule for a row typed in the grid and for
// every unnumbered position of a title at once (an order list's, an ASD file's), the latter in one pass.
#pragma once

#include <vector>

#include "afx/CString.h"
#include "exchange/formats/GaebWriter.h"

namespace lvnumbers {

// The highest position number: a GAEB OZ has four position digits.
inline constexpr long long kLastPositionNumber = kGaebLastPositionNumber;

// The value of the position digits a number carries (its leading digits after blanks); -1 when it has none.
long long DigitsValue(const CString& number);

// A free number for a main position between the number before it (low, 0 at the top of the title) and the number
// after it (high, kLastPositionNumber + 1 at the end): on from low by the step, a number taken passed over; where
// that reaches high, the number halfway between the two, else the free number nearest to it. -1 when none fits.
// taken(v) tells whether a position of the title holds v (asked for values between low and high only).
template <class Taken> long long NumberBetween(long long low, long long high, long long step, Taken&& taken)
{
    long long value = low + step;
    while (value < high && taken(value))
        value += step;
    if (value < high)
        return value;
    const auto fits = [&](long long v) { return v > low && v < high && !taken(v); };
    const long long middle = low + (high - low) / 2;
    for (long long d = 0; middle - d > low || middle + d < high; ++d) {
        if (fits(middle - d))
            return middle - d;
        if (fits(middle + d))
            return middle + d;
    }
    return -1;
}

// The number as text, as wide as the number before it when that one is padded with zeros ("0010" gives "0020").
CString NumberText(long long value, const CString& before);

// One position of a title, in the title's order, as the numbering sees it.
struct Row
{
    CString number;   // as stored
    bool text = false; // a text position (kind X): no number, none taken
    bool sub = false;  // a sub-position: holds a number (taken) but is no neighbour of a main position
};

// The numbers the title's main positions without one get, in one pass: what giving each of them in turn, from the
// top, the number NumberBetween finds between its numbered neighbours would give. Where that leaves some of a run
// of such positions (between two numbered ones) without a number although the free numbers there would hold them,
// the run takes free numbers spread over its room instead, by the step where it fits, else by the widest step that
// does; where the free numbers cannot hold the run, its first positions take them one after the other. The result
// has a text for every row: the new number, or empty where the row keeps what it has (or stays without one).
std::vector<CString> NumberTitle(const std::vector<Row>& rows, long long step);

} // namespace lvnumbers
