// German number texts: what users type into number fields and how amounts are shown.
#include <gtest/gtest.h>

#include "afx/AfxGermanNumber.h"

namespace {

TEST(GermanNumber, TypedTextsReadAsAGermanUserMeansThem)
{
    struct Case
    {
        const char16_t* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {u"1.234,56", true, 1234.56}, {u"12,5", true, 12.5},        {u"-3", true, -3},
        {u" +1.000 ", true, 1000},    {u"1.234.567,8", true, 1234567.8}, {u",5", true, 0.5},
        {u"7,", true, 7},             {u"12.5", true, 12.5},         {u"1234.567", true, 1234.567},
        {u"1.250", true, 1250},       {u"0,125", true, 0.125},       {u"", false, 0},
        {u"abc", false, 0},           {u"1,2,3", false, 0},          {u"1.23,4", false, 0},
        {u"12.5,0", false, 0},        {u"1..000", false, 0},         {u"12a", false, 0},
        {u"-", false, 0},             {u"1.2.3", false, 0},          {u".5", false, 0},
    };
    for (const Case& c : cases) {
        double out = -99;
        EXPECT_EQ(AfxParseGermanNumber(c.text, out), c.ok) << CString(c.text).ToUtf8();
        if (c.ok)
            EXPECT_DOUBLE_EQ(out, c.value) << CString(c.text).ToUtf8();
        else
            EXPECT_EQ(out, -99) << "a refused text leaves the value alone";
    }
}

TEST(GermanNumber, AmountsAndQuantitiesAreShownWithCommaAndGroups)
{
    EXPECT_EQ(AfxFormatGermanNumber(1234567.891, 2), u"1.234.567,89");
    EXPECT_EQ(AfxFormatGermanNumber(-0.001, 2), u"-0,00");
    EXPECT_EQ(AfxFormatGermanNumber(-1234.5, 2), u"-1.234,50");
    EXPECT_EQ(AfxFormatGermanNumber(999.995, 0), u"1.000");
    EXPECT_EQ(AfxFormatGermanNumberTrimmed(12.5, 3), u"12,5");
    EXPECT_EQ(AfxFormatGermanNumberTrimmed(1234, 3), u"1.234");
    EXPECT_EQ(AfxFormatGermanNumberTrimmed(0.125, 3), u"0,125");
    EXPECT_EQ(AfxFormatGermanNumberTrimmed(-0.0001, 3), u"0");
    // What is shown reads back as the same number.
    for (double v : {0.0, 1.5, 1234.56, -98765.43, 1e9}) {
        double back = 0;
        ASSERT_TRUE(AfxParseGermanNumber(AfxFormatGermanNumber(v, 2), back));
        EXPECT_DOUBLE_EQ(back, v);
    }
}

} // namespace
