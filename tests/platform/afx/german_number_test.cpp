// German number texts: what users type into number fields and how amounts are shown.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// A double keeps fifteen significant digits of any decimal number: a number of more is refused with the bound
// named, whatever its size, rather than rounded without a word; zeros in front of or after them do not count.
TEST(GermanNumber, MoreSignificantDigitsThanAFieldKeepsAreRefusedNamingTheBound)
{
    const struct
    {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"123456789012,34567891", false, 0},     {u"123.456.789.012,345", true, 123456789012.345},
        {u"1234567890123456", false, 0},          {u"123456789012345", true, 123456789012345.0},
        {u"0,1234567890123456", false, 0},        {u"0,000000123456789012345", true, 0.000000123456789012345},
        {u"1,50000000000000000000", true, 1.5},   {u"100000000000000000000", true, 1e20},
        {u"-9.999.999.999.999,995", false, 0},    {u"-9.999.999.999.999,99", true, -9999999999999.99},
    };
    for (const auto& c : cases) {
        double out = -99;
        CString why;
        EXPECT_EQ(AfxParseGermanNumber(c.text, out, &why), c.ok) << CString(c.text).ToUtf8();
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out, c.value) << CString(c.text).ToUtf8();
            EXPECT_TRUE(why.IsEmpty()) << why.ToUtf8();
        } else {
            EXPECT_EQ(out, -99) << CString(c.text).ToUtf8();
            EXPECT_NE(why.Find(u"ein Zahlenfeld hält höchstens 15"), -1) << why.ToUtf8();
        }
    }
    // Other refusals leave the reason to the caller.
    double out = 0;
    CString why;
    EXPECT_FALSE(AfxParseGermanNumber(u"12a", out, &why));
    EXPECT_TRUE(why.IsEmpty());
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

// Numbers as users are shown them: the decimal number rounded, halves away from zero, whatever binary neighbour the
// double holds, and only the digits the double holds; in the German form and in the tools' form with a point.
TEST(GermanNumber, ShownNumbersRoundTheDecimalNumberAndShowTheDigitsTheDoubleHolds)
{
    const struct
    {
        double value;
        int decimals;
        const char16_t* german;
        const char16_t* point;
    } cases[] = {
        {0.125, 2, u"0,13", u"0.13"},
        {2.335, 2, u"2,34", u"2.34"},
        {12.345, 2, u"12,35", u"12.35"},
        {0.015, 2, u"0,02", u"0.02"},
        {-2.345, 2, u"-2,35", u"-2.35"},
        {-0.001, 2, u"-0,00", u"-0.00"},
        {1234567.891, 2, u"1.234.567,89", u"1234567.89"},
        {2.5, 0, u"3", u"3"},
        {99999999999999.9, 3, u"99.999.999.999.999,900", u"99999999999999.900"},
        {1e20, 2, u"100.000.000.000.000.000.000,00", u"100000000000000000000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AfxShownNumber(c.value, c.decimals), CString(c.german)) << c.value << " " << c.decimals;
        EXPECT_EQ(AfxShownNumber(c.value, c.decimals, false), CString(c.point)) << c.value << " " << c.decimals;
    }
}

namespace {

// What "%.*f" gives with a comma for the point and a point between groups of three whole digits.
CString GermanOfTheCLibrary(double v, int decimals)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const size_t point = s.find('.');
    const std::string whole = s.substr(0, point);
    std::string out = negative ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += '.';
        out += whole[i];
    }
    if (point != std::string::npos)
        out += "," + s.substr(point + 1);
    return CString::FromUtf8(out);
}

} // namespace

// The digits and their rounding are exactly those of %.*f (binary halves and near-halves round as the C library
// rounds them); only the separators differ.
TEST(GermanNumber, DigitsAreThoseOfTheCLibrary)
{
    const auto german = GermanOfTheCLibrary;
    for (double v : {0.0, -0.0, 0.005, 0.015, 0.125, 0.375, 2.675, 1.005, 999.9999, -0.5, 1.5, 2.5, 1e15 + 0.5,
                     123456789012.345, 1e22, 1.7976931348623157e308, 4.9e-324, -1234.5678, 0.1, 1.0 / 3})
        for (int decimals : {0, 1, 2, 3, 6, 17, 60}) {
            EXPECT_EQ(AfxFormatGermanNumber(v, decimals), german(v, decimals)) << v << " " << decimals;
            char chars[kAfxGermanNumberMax];
            const size_t n = AfxGermanNumberChars(v, decimals, chars);
            EXPECT_EQ(CString::FromUtf8(std::string(chars, n)), german(v, decimals)) << v << " " << decimals;
        }
}

} // namespace

TEST(GermanNumber, FixedCharsAreThoseOfTheCLibrary)
{
    // Exact halves at every decimal (ties go to the even digit), their neighbours, values near the limit of the
    // short path, whole random bit patterns, signs and the values that are no numbers.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 0.0625, 1.0005, 2.675, 1e15 + 0.5,
                                  9.2e18, 9.3e18, 9.2e15, 9.2e16, 9.2e17, 4.9e-324, 1e300, -1e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int k = -4000; k <= 4000; ++k) {
        values.push_back(k / 8.0);
        values.push_back(k / 1000.0);
        values.push_back(std::nextafter(k / 2000.0, 1e9));
        values.push_back(std::nextafter(k / 2000.0, -1e9));
    }
    // Every count of whole digits: the powers of ten and their neighbours, where a digit more begins.
    for (double power = 1; power <= 1e19; power *= 10)
        for (double v : {power - 1, power, power + 1, power - 0.5, power / 2})
            values.insert(values.end(), {v, -v});
    std::mt19937_64 random(53);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 70));
    }
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 4}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            char chars[kAfxGermanNumberMax];
            const size_t n = AfxFixedChars(v, decimals, chars);
            ASSERT_EQ(std::string(chars, n), std::string(expected)) << v << " " << decimals;
            if (std::isfinite(v)) {
                const size_t g = AfxGermanNumberChars(v, decimals, chars);
                ASSERT_EQ(CString::FromUtf8(std::string(chars, g)), GermanOfTheCLibrary(v, decimals)) << v << " " << decimals;
            }
        }
}
