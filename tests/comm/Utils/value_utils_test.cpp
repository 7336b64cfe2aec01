// Value text helpers: German numbers in any process locale, splitting, line limits, variants to text and back.
#include <clocale>
#include <cstring>

#include <gtest/gtest.h>

#include "comm/Utils/ValueUtils.h"

namespace {

CStringArray Array(std::initializer_list<const char16_t*> items)
{
    CStringArray a;
    for (const char16_t* s : items)
        a.Add(CString(s));
    return a;
}

std::vector<CString> Items(const CStringArray& a)
{
    std::vector<CString> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}

// Runs the number checks; called in the C locale and, when one exists, in a locale with a decimal comma.
void CheckNumbers()
{
    struct Format
    {
        double value;
        int decimals;
        const char16_t* text;
    } formats[] = {
        {1234567.891, 2, u"1.234.567,89"},
        {-0.001, 2, u"-0,00"},
        {-1000, 0, u"-1.000"},
        {-123456.5, 1, u"-123.456,5"},
        {0, 2, u"0,00"},
        {999, 0, u"999"},
        {1000, 0, u"1.000"},
        // The decimal number rounded, halves away from zero, whatever binary neighbour the double holds.
        {2.5, 0, u"3"},
        {1234.5, 0, u"1.235"},
        {0.125, 2, u"0,13"},
        {2.335, 2, u"2,34"},
        {12.345, 2, u"12,35"},
        {0.015, 2, u"0,02"},
        {-2.345, 2, u"-2,35"},
        // Digits the double does not hold are not made up.
        {99999999999999.9, 3, u"99.999.999.999.999,900"},
        {1e6, -1, u"1.000.000"}, // fewer than 0 decimals count as 0
    };
    for (const Format& f : formats)
        EXPECT_EQ(FormatNumber(f.value, f.decimals), CString(f.text)) << f.value << " " << f.decimals;
    // A quantity has two decimals, unless they would show one that is there as none.
    const Format quantities[] = {{2.335, 2, u"2,34"}, {0.001, 3, u"0,001"}, {-0.004, 3, u"-0,004"},
                                 {0.005, 2, u"0,01"}, {0, 2, u"0,00"},      {12.5, 2, u"12,50"}};
    for (const Format& q : quantities)
        EXPECT_EQ(FormatQuantity(q.value), CString(q.text)) << q.value;

    struct Parse
    {
        const char16_t* text;
        double value;
    } parses[] = {
        {u"1.234,5", 1234.5}, {u"12.5", 125}, {u"0,25", 0.25},     {u"  -3,25 EUR", -3.25},
        {u"abc", 0},          {u"", 0},       {u"1.000.000", 1e6}, {u"7½", 7},
    };
    for (const Parse& p : parses)
        EXPECT_DOUBLE_EQ(ParseNumber(p.text), p.value) << CString(p.text).ToUtf8();
    EXPECT_DOUBLE_EQ(ParseNumber(FormatNumber(-98765.4321, 3)), -98765.432);
    EXPECT_EQ(VariantToString(COleVariant(1.5)), CString(u"1.500000"));
    EXPECT_EQ(VariantToString(COleVariant(0.25f)), CString(u"0.250000"));
}

} // namespace

TEST(ValueUtils, NumbersInTheCLocale)
{
    ASSERT_STREQ(std::localeconv()->decimal_point, ".");
    CheckNumbers();
}

TEST(ValueUtils, NumbersIgnoreTheProcessLocale)
{
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "de_AT.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    }
    if (!found) {
        // No comma locale on this machine: the C path above is what runs; make sure it still is the C locale.
        EXPECT_STREQ(std::localeconv()->decimal_point, ".");
        CheckNumbers();
        return;
    }
    EXPECT_STREQ(std::localeconv()->decimal_point, ",") << found;
    CheckNumbers();
    std::setlocale(LC_NUMERIC, "C");
}

TEST(ValueUtils, SplitAndJoin)
{
    CStringArray parts = Array({u"stale"});
    EXPECT_EQ(SplitString(u"a;;b;", u";", parts), 3);
    EXPECT_EQ(Items(parts), (std::vector<CString>{u"a", u"", u"b"}));
    struct Case
    {
        const char16_t* text;
        const char16_t* separator;
        std::vector<CString> parts;
    } cases[] = {
        {u"", u";", {}},
        {u"a;b", u"", {}},
        {u"abc", u",", {u"abc"}},
        {u";", u";", {u""}},
        {u";a", u";", {u"", u"a"}},
        {u"a<>b<>", u"<>", {u"a", u"b"}},
        {u"1.5|2.5", u"|", {u"1.5", u"2.5"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitString(c.text, c.separator, parts), static_cast<int>(c.parts.size()));
        EXPECT_EQ(Items(parts), c.parts) << CString(c.text).ToUtf8();
    }
    EXPECT_EQ(JoinStrings(Array({}), u";"), CString());
    EXPECT_EQ(JoinStrings(Array({u"a", u"", u"b"}), u"; "), CString(u"a; ; b"));
    SplitString(u"x\ty\t\tz", u"\t", parts);
    EXPECT_EQ(JoinStrings(parts, u"\t"), CString(u"x\ty\t\tz"));
}

TEST(ValueUtils, LimitLinesKeepsEveryCharacterOfTheLinesTaken)
{
    struct Case
    {
        const char16_t* text;
        int max;
        const char16_t* result;
    } cases[] = {
        {u"a\r\nb\r\nc\r\nd", 2, u"a\r\nb"},
        {u"a\nb\nc\nd", 2, u"a\nb"}, // LF-only line ends lose no character
        {u"a\nb\r\nc\n", 2, u"a\nb"},
        {u"a\r\nb\r\nc", 2, u"a\r\nb\r\n"}, // no further line end: the lines keep their own
        {u"a\r\nb\nc", 1, u"a"},
        {u"a\r\nb", 5, u"a\r\nb"}, // fewer lines than the maximum: the whole text
        {u"eins\nzwei\n", 2, u"eins\nzwei\n"},
        {u"eins\nzwei\ndrei\n", 2, u"eins\nzwei"},
        {u"", 3, u""},
        {u"a\r\nb\r\nc", 0, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitLines(c.text, c.max), CString(c.result)) << CString(c.text).ToUtf8() << " / " << c.max;
}

TEST(ValueUtils, SmallTextHelpers)
{
    EXPECT_EQ(SqlEscapeApostrophes(u"O'Brien's"), CString(u"O''Brien''s"));
    EXPECT_EQ(SqlEscapeApostrophes(u"ohne"), CString(u"ohne"));
    EXPECT_EQ(SqlEscapeApostrophes(u"''"), CString(u"''''"));
    EXPECT_EQ(TruncateString(u"Hallo", 3), CString(u"Hal"));
    EXPECT_EQ(TruncateString(u"Hallo", 10), CString(u"Hallo"));
    EXPECT_EQ(TruncateString(u"Hallo", 0), CString());
    EXPECT_EQ(TruncateString(u"Hallo", -1), CString());
}

TEST(ValueUtils, VariantTests)
{
    COleVariant null;
    null.vt = VT_NULL;
    EXPECT_TRUE(VariantIsEmpty(COleVariant()));
    EXPECT_TRUE(VariantIsEmpty(null));
    EXPECT_TRUE(VariantIsEmpty(COleVariant(u"")));
    EXPECT_FALSE(VariantIsEmpty(COleVariant(u" ")));
    EXPECT_FALSE(VariantIsEmpty(COleVariant(0L)));

    // The Boolean member is read whatever the type: all sixteen bits set.
    EXPECT_TRUE(VariantIsTrue(COleVariant(short(-1), VT_BOOL)));
    EXPECT_TRUE(VariantIsTrue(COleVariant(-1L)));
    EXPECT_FALSE(VariantIsTrue(COleVariant(1L)));
    EXPECT_FALSE(VariantIsTrue(COleVariant(0L)));

    COleVariant text(u"  a b \t");
    VariantTrim(text);
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(text.GetString(), CString(u"a b"));
    COleVariant number(5L);
    VariantTrim(number);
    EXPECT_EQ(number.vt, VT_I4);
}

TEST(ValueUtils, VariantToStringByType)
{
    COleVariant null;
    null.vt = VT_NULL;
    COleVariant byte(BYTE(200));
    COleVariant currency(COleCurrency(5, 0));
    struct Case
    {
        COleVariant value;
        const char16_t* text;
    } cases[] = {
        {COleVariant(), u""},
        {null, u""},
        {COleVariant(u"Größe"), u"Größe"},
        {COleVariant(short(-5)), u"-5"},
        {COleVariant(123456L), u"123456"},
        {COleVariant(-2.5), u"-2.500000"},
        {COleVariant(short(-1), VT_BOOL), u"True"},
        {COleVariant(short(0), VT_BOOL), u"False"},
        {byte, u"200"},
        {currency, u""},
        {COleVariant(COleDateTime(2024, 12, 31, 0, 0, 0)), u"31.12.2024"},
        {COleVariant(COleDateTime(2024, 12, 31, 13, 45, 0)), u"31.12.2024 13:45:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VariantToString(c.value), CString(c.text)) << "type " << c.value.vt;
    COleVariant far;
    far.vt = VT_DATE;
    far.date = 1e9;
    EXPECT_EQ(VariantToString(far), CString(u"Invalid DateTime"));
}

TEST(ValueUtils, VariantToTimeReadsGermanClockTexts)
{
    struct Case
    {
        const char16_t* text;
        int hour;
        int minute;
    } cases[] = {{u"12.30 Uhr", 12, 30}, {u" 7.05 Uhr ", 7, 5}, {u"10.11 Uhr", 10, 11}};
    for (const Case& c : cases) {
        // "7.05" and "10.11" also read as day and month: the clock word must keep them from being taken as dates.
        COleVariant v(c.text);
        ASSERT_TRUE(VariantToTime(v)) << CString(c.text).ToUtf8();
        ASSERT_EQ(v.vt, VT_DATE) << CString(c.text).ToUtf8();
        COleDateTime t(v.date);
        EXPECT_EQ(t.GetYear(), 1899) << CString(c.text).ToUtf8();
        EXPECT_EQ(t.GetHour(), c.hour);
        EXPECT_EQ(t.GetMinute(), c.minute);
    }
    COleVariant plain(u"23:59"); // converts as it stands: true, and the text is left alone
    EXPECT_TRUE(VariantToTime(plain));
    EXPECT_EQ(plain.vt, VT_BSTR);
    COleVariant clock(u"12.30 Uhr");
    ASSERT_TRUE(VariantToTime(clock));
    ASSERT_EQ(clock.vt, VT_DATE);
    EXPECT_EQ(COleDateTime(clock.date).Format(VAR_TIMEVALUEONLY), CString(u"12:30:00"));

    COleVariant bad(u" Mittag Uhr ");
    EXPECT_FALSE(VariantToTime(bad));
    EXPECT_EQ(bad.vt, VT_BSTR);
    EXPECT_EQ(bad.GetString(), CString(u"Mittag")); // the cleaned text stays
    COleVariant number(0.5);
    EXPECT_TRUE(VariantToTime(number));
    EXPECT_EQ(number.vt, VT_R8); // converts as it stands: left unchanged
}

TEST(ValueUtils, VariantToDate)
{
    COleVariant date(COleDateTime(2024, 2, 29, 0, 0, 0));
    EXPECT_TRUE(VariantToDate(date));
    COleVariant text(u" 29.02.2024 ");
    EXPECT_TRUE(VariantToDate(text));
    if (text.vt == VT_DATE) {
        EXPECT_EQ(COleDateTime(text.date).GetDay(), 29);
    }
    COleVariant bad(u"  kein Datum ");
    EXPECT_FALSE(VariantToDate(bad));
    EXPECT_EQ(bad.GetString(), CString(u"kein Datum"));
    COleVariant invalid(u"31.02.2024");
    EXPECT_FALSE(VariantToDate(invalid));
    COleVariant null;
    null.vt = VT_NULL;
    EXPECT_FALSE(VariantToDate(null));
}
