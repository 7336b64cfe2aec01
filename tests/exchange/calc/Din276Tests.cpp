// DIN 276 cost groups: names and report lists.
#include <string>

#include <gtest/gtest.h>

#include "exchange/calc/Din276.h"

// Each case gives a number, the value GetName must return for it and the name it must leave
// behind. Short forms are accepted: 3 yields the same name as 300, and 4 and 41 are known as well.
// Every unknown number returns 0 and leaves "Unbekannte Kostengruppe". This covers 0, a gap such
// as 128 or 334, numbers past the table such as 791 and 800, and a negative one.
TEST(Din276, Names)
{
    struct Case
    {
        int number;
        int known;
        const char16_t* name;
    };
    const Case cases[] = {
        {100, 1, u"Grundstück"},
        {200, 1, u"Herrichten und Erschließen"},
        {300, 1, u"Bauwerk - Baukonstruktion"},
        {4, 1, u"Bauwerk - Technische Anlagen"},
        {41, 1, u"Abwasser-, Wasser-, Gasanlagen"},
        {3, 1, u"Bauwerk - Baukonstruktion"},
        {500, 1, u"Außenanlagen"},
        {600, 1, u"Ausstattung und Kunstwerke"},
        {700, 1, u"Baunebenkosten"},
        {123, 1, u"Notatriatsgebühren"},
        {129, 1, u"Grundstücksnebenkosten, sonstiges"},
        {390, 1, u"Sonstige Maßnahmen für Baukonstruktio"},
        {399, 1, u"Sonst. Maßnahmen für Baukonstr., sonstiges"},
        {457, 1, u"Übertragungsnetzte"},
        {512, 1, u"Vegetationstechnische  Bodenbearbeitung"},
        {537, 1, u"Kanal-, Schachtbauanalagen"},
        {790, 1, u"Sonstige Baunebenkosten"},
        {0, 0, u"Unbekannte Kostengruppe"},
        {128, 0, u"Unbekannte Kostengruppe"},
        {334, 0, u"Unbekannte Kostengruppe"},
        {791, 0, u"Unbekannte Kostengruppe"},
        {800, 0, u"Unbekannte Kostengruppe"},
        {-4, 0, u"Unbekannte Kostengruppe"},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that GetName writes the name in both outcomes rather than
        // leaving the caller's string alone.
        CString name = u"old";
        // The return value is compared with the int directly, so a known group must give exactly 1
        // and an unknown one exactly 0.
        EXPECT_EQ(CDin276::GetName(c.number, name), c.known) << c.number;
        EXPECT_EQ(name, CString(c.name)) << c.number;
    }
}

// Every number from 100 to 999 is asked for. GetName must know exactly those that lie in one of
// the listed ranges, no more and no fewer.
TEST(Din276, TableHoldsExactlyTheListedGroups)
{
    // Ranges of the 1993 table, as inclusive pairs.
    const int ranges[][2] = {
        {100, 100}, {110, 110}, {120, 127}, {129, 129}, {130, 132}, {139, 139}, {200, 200}, {210, 214}, {219, 219},
        {220, 227}, {229, 229}, {230, 237}, {239, 239}, {240, 240}, {300, 300}, {310, 313}, {319, 319}, {320, 327},
        {329, 329}, {330, 333}, {335, 339}, {340, 346}, {349, 349}, {350, 353}, {359, 359}, {360, 364}, {369, 369},
        {370, 372}, {379, 379}, {390, 399}, {400, 400}, {410, 414}, {419, 419}, {420, 423}, {429, 429}, {430, 435},
        {439, 439}, {440, 446}, {449, 449}, {450, 457}, {459, 459}, {460, 465}, {469, 469}, {470, 479}, {480, 483},
        {489, 489}, {490, 499}, {500, 500}, {510, 517}, {519, 519}, {520, 527}, {529, 529}, {530, 539}, {540, 549},
        {550, 552}, {559, 559}, {590, 599}, {600, 600}, {610, 612}, {619, 619}, {620, 623}, {629, 629}, {700, 700},
        {710, 713}, {719, 719}, {720, 725}, {729, 729}, {730, 736}, {739, 739}, {740, 745}, {749, 749}, {750, 752},
        {759, 759}, {760, 762}, {769, 769}, {770, 774}, {779, 779}, {790, 790}};
    // The search is linear over the pairs. The bounds are inclusive, so {120, 127} admits 127 but
    // not 128.
    auto listed = [&](int n) {
        for (const auto& r : ranges)
            if (n >= r[0] && n <= r[1])
                return true;
        return false;
    };
    // This count is later compared with the list for step 1, which therefore must hold every known
    // three-digit group and nothing else.
    int count = 0;
    for (int n = 100; n <= 999; ++n) {
        CString name;
        const bool known = CDin276::GetName(n, name) == 1;
        EXPECT_EQ(known, listed(n)) << n;
        if (known) {
            ++count;
            EXPECT_FALSE(name.IsEmpty()) << n;
            // Groups ending in 9 below the first level are the ", sonstiges" groups (790 excepted).
            if (n % 10 == 9 && n != 790) {
                // ", sonstiges" is 11 characters long, so Right(11) takes exactly that suffix.
                // Example: 129 gives "Grundstücksnebenkosten, sonstiges".
                EXPECT_EQ(name.Right(11), CString(u", sonstiges")) << n;
            }
        }
    }
    // Step 1 walks every number, so this list holds all groups the scan above counted as known.
    CDin276::C276Data all = CDin276::GetDataArray(1);
    EXPECT_EQ(all.m_arNumbers.GetSize(), count);
}

TEST(Din276, DataArraysByStep)
{
    // Step 100 gives only the first level, 100 to 700, seven entries in all. Index 3 is 400, whose
    // name is the one 4 gives in the Names test.
    CDin276::C276Data first = CDin276::GetDataArray(100);
    ASSERT_EQ(first.m_arNumbers.GetSize(), 7);
    EXPECT_EQ(first.m_arNumbers[0], CString(u"100"));
    EXPECT_EQ(first.m_arNumbers[6], CString(u"700"));
    EXPECT_EQ(first.m_arNames[3], CString(u"Bauwerk - Technische Anlagen"));
    // A fresh list carries one sum per number. Its flag and its full sum start at 0.
    EXPECT_EQ(first.m_arSums.GetSize(), 7);
    EXPECT_EQ(first.m_nFlag, 0);
    EXPECT_DOUBLE_EQ(first.m_dFullSum, 0);

    CDin276::C276Data second = CDin276::GetDataArray(10);
    // Step 10 must list only multiples of ten, each written with three digits.
    for (INT_PTR i = 0; i < second.m_arNumbers.GetSize(); ++i) {
        const int n = std::stoi(second.m_arNumbers[i].ToUtf8());
        EXPECT_EQ(n % 10, 0) << n;
        EXPECT_GE(n, 100) << n; // the short forms ("10" for 100) are never listed
    }
    EXPECT_EQ(second.m_arNumbers[0], CString(u"100"));
    EXPECT_EQ(second.m_arNumbers[1], CString(u"110"));

    // A step below 1 would never end: it gives an empty list.
    EXPECT_EQ(CDin276::GetDataArray(0).m_arNumbers.GetSize(), 0);
    EXPECT_EQ(CDin276::GetDataArray(-10).m_arNumbers.GetSize(), 0);
}

TEST(Din276, FullSumCountsTheFirstLevelOnly)
{
    // Among multiples of ten from 100 to 790, "00" occurs only in 100 to 700. Those seven get 1000
    // and every other entry gets 1.
    CDin276::C276Data data = CDin276::GetDataArray(10);
    for (INT_PTR i = 0; i < data.m_arSums.GetSize(); ++i)
        data.m_arSums[i] = data.m_arNumbers[i].Find(u"00") >= 0 ? 1000.0 : 1.0;
    data.CalcFullSum();
    // 7000 is seven times 1000. Any of the entries worth 1 counted in would raise the sum above
    // it, so CalcFullSum adds the first level alone.
    EXPECT_DOUBLE_EQ(data.m_dFullSum, 7000.0);
}
