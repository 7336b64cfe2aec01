// A small standard text book of our own, "B0010412" (list text "001 04.12").
#pragma once

#include <string>

#include "TextTestSupport.h"

namespace texttest {

// Writes the book as UTF-16 lines below a heading line. Each StLbLine takes a number indented two
// more spaces per level, a unit, a text and an optional reference number. An empty number makes
// the line a continuation of the entry above. The final "999 Ende" line is where the reader's
// top-level list stops.
inline std::string MakeStLbBook(const std::string& folder, const std::string& file = "B0010412")
{
    return WriteUtf16Lines(
        folder, file,
        {
            CString(u"StLb Heizung  0412  Standardleistungsbuch"),
            StLbLine("001", "", u"Rohrleitungen"),
            StLbLine("", "", u"aus Kupfer"),
            StLbLine("   01", "", u"Kupferrohr, hart"),
            StLbLine("     10", "m", u"Nennweite DN 15 & mm", "12"),
            StLbLine("", "", u"in Schlitzen"),
            StLbLine("       01", "", u"Befestigung mit Schellen"),
            StLbLine("         05", "", u"Abstand 1,5 m"),
            StLbLine("     20", "m", u"Nennweite DN 20"),
            StLbLine("   02", "", u"Kupferrohr, weich"),
            StLbLine("     10", "m", u"Ringware DN 12"),
            StLbLine("002", "", u"Armaturen"),
            StLbLine("   01", "", u"Kugelhahn"),
            StLbLine("     10", "St", u"Kugelhahn DN 15"),
            StLbLine("999", "", u"Ende"),
        });
}

} // namespace texttest
