// COleVariant and COleDateTime: types, copies, OLE conversions, dates in the user's locale.
#include <limits>

#include <gtest/gtest.h>

#include "afx/COleDateTime.h"
#include "afx/COleVariant.h"

namespace {

// A copy of a string variant owns its own string, so reassigning the source afterwards cannot
// change or free the copy's text.
TEST(COleVariant, TypesAndDeepCopy)
{
    COleVariant empty;
    EXPECT_EQ(empty.vt, VT_EMPTY);
    COleVariant b(short(1), VT_BOOL);
    EXPECT_EQ(b.vt, VT_BOOL);
    // Any true value passed as VT_BOOL is stored as -1, the OLE form of true, even though 1 was
    // given.
    EXPECT_EQ(b.boolVal, -1);
    COleVariant l(42L);
    EXPECT_EQ(l.vt, VT_I4);
    EXPECT_EQ(l.lVal, 42);
    COleVariant s(CString(u"Titel"));
    ASSERT_EQ(s.vt, VT_BSTR);
    COleVariant copy(s);
    EXPECT_NE(copy.bstrVal, s.bstrVal);
    s = 3.5;
    EXPECT_EQ(copy.GetString(), u"Titel");
    // The stored length counts the five characters of "Titel" and no terminator.
    EXPECT_EQ(SysStringLen(copy.bstrVal), 5u);
    copy.Clear();
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_TRUE(COleVariant(u"a") == COleVariant(u"a"));
    // Equality compares the type as well as the value, so a long 1 and a double 1.0 differ.
    EXPECT_FALSE(COleVariant(1L) == COleVariant(1.0));
}

TEST(COleVariant, ChangeTypeFollowsOleRules)
{
    struct Case
    {
        COleVariant from;
        VARTYPE to;
        COleVariant want;
    };
    // Doubles round half to even (2.5 to 2, 3.5 to 4, -2.5 to -2); text is read and written with a
    // comma decimal and dot thousands separator; an empty variant becomes 0 or an empty string.
    const Case cases[] = {
        {COleVariant(2.5), VT_I4, COleVariant(2L)},     // half to even
        {COleVariant(3.5), VT_I4, COleVariant(4L)},
        {COleVariant(-2.5), VT_I2, COleVariant(short(-2))},
        {COleVariant(5L), VT_BOOL, COleVariant(short(1), VT_BOOL)},
        {COleVariant(u"1,5"), VT_R8, COleVariant(1.5)},  // German decimal comma
        {COleVariant(u"1.234,5"), VT_R8, COleVariant(1234.5)},
        {COleVariant(1.5), VT_BSTR, COleVariant(u"1,5")},
        {COleVariant(short(-1), VT_BOOL), VT_BSTR, COleVariant(u"True")},
        {COleVariant(u"  17 "), VT_I4, COleVariant(17L)},
        {COleVariant(), VT_I4, COleVariant(0L)},
        {COleVariant(), VT_BSTR, COleVariant(u"")},
        {COleVariant(u"True"), VT_BOOL, COleVariant(short(1), VT_BOOL)},
    };
    for (const auto& c : cases) {
        COleVariant v(c.from);
        v.ChangeType(c.to);
        EXPECT_TRUE(v == c.want) << "to vt " << c.to << " got vt " << v.vt << " text "
                                 << AfxVariantToText(v).ToUtf8();
    }
}

TEST(COleVariant, FailedConversionsThrowAndKeepTheValue)
{
    // Text that is no number, an empty string, and 1e12, which is beyond the range of VT_I4, all
    // fail.
    const COleVariant bad[] = {COleVariant(u"abc"), COleVariant(u""), COleVariant(1e12)};
    for (const auto& b : bad) {
        COleVariant v(b);
        try {
            v.ChangeType(VT_I4);
            ADD_FAILURE() << "converted " << AfxVariantToText(b).ToUtf8();
        } catch (COleException* e) {
            e->Delete();
        }
        EXPECT_TRUE(v == b);
    }
    COleVariant null;
    null.vt = VT_NULL;
    // Unlike an empty variant, which converts to 0, a null variant has no value and fails with a
    // type mismatch.
    EXPECT_EQ(VariantChangeType(&null, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// Conversions to integer types test the range on the double: 2^63 and beyond, NaN and infinity are
// overflows, never a wrapped value.
TEST(COleVariant, IntegerRangesAreCheckedBeforeTheCast)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        COleVariant from;
        VARTYPE to;
    };
    // The first three cases sit at 2^63 or just past -2^63; -9223372036854777856.0 is -2^63 -
    // 2048, the next double below it. Currency stores the value times 10000, so 1e15 needs 1e19,
    // past the int64 range. After rounding half to even, 2147483647.5 becomes 2147483648, -32768.6
    // becomes -32769 and 255.5 becomes 256: each is one past its type's limit.
    const Case overflow[] = {
        {COleVariant(u"9223372036854775808"), VT_I8},
        {COleVariant(9223372036854775808.0), VT_I8},
        {COleVariant(-9223372036854777856.0), VT_I8},
        {COleVariant(1e19), VT_UI8},
        {COleVariant(inf), VT_I8},
        {COleVariant(-inf), VT_I4},
        {COleVariant(nan), VT_I4},
        {COleVariant(nan), VT_CY},
        {COleVariant(1e15), VT_CY},
        {COleVariant(2147483647.5), VT_I4},
        {COleVariant(-32768.6), VT_I2},
        {COleVariant(255.5), VT_UI1},
        {COleVariant(nan), VT_UI1},
    };
    for (const auto& c : overflow) {
        VARIANT out;
        // Initialising first lets VariantClear run on the output whether or not the conversion
        // filled it.
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &c.from, 0, c.to), DISP_E_OVERFLOW)
            << AfxVariantToText(c.from).ToUtf8() << " to vt " << c.to << " gave vt " << out.vt;
        VariantClear(&out);
    }
    // -2^63 is exactly representable as a double and is the smallest long long, so it converts
    // without overflow.
    COleVariant largest(-9223372036854775808.0);
    largest.ChangeType(VT_I8);
    EXPECT_EQ(largest.llVal, std::numeric_limits<long long>::min());
    COleVariant edge(2147483646.5); // half to even stays in range
    edge.ChangeType(VT_I4);
    EXPECT_EQ(edge.lVal, 2147483646);
}

TEST(COleCurrency, FromDoubleOutsideTheRangeIsInvalid)
{
    // The amount is kept as an integer scaled by 10000, so 12.34565 keeps four decimal places as
    // 123456.
    EXPECT_EQ(COleCurrency::FromDouble(12.34565).m_cur.int64, 123456);
    EXPECT_EQ(COleCurrency::FromDouble(-0.5).GetStatus(), COleCurrency::valid);
    for (double d : {1e15, -1e15, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(COleCurrency::FromDouble(d).GetStatus(), COleCurrency::invalid) << d;
}

TEST(COleDateTimeSpan, SpansWithoutPartsReadZeroAndInvalid)
{
    const COleDateTimeSpan normal(-1.75);
    EXPECT_EQ(normal.GetDays(), -1);
    // Parts take the sign of the span: -1.75 days is -1 day and -18 hours, since 0.75 of a day is
    // 18 hours.
    EXPECT_EQ(normal.GetHours(), -18);
    EXPECT_EQ(normal.GetStatus(), COleDateTimeSpan::valid);
    for (double d :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 3e9, -2147483648.5}) {
        const COleDateTimeSpan s(d);
        EXPECT_EQ(s.GetDays(), 0) << d;
        EXPECT_EQ(s.GetHours(), 0) << d;
        EXPECT_EQ(s.GetSeconds(), 0) << d;
        EXPECT_EQ(s.GetStatus(), COleDateTimeSpan::invalid) << d;
    }
}

TEST(COleDateTime, OleDoublesAndParts)
{
    COleDateTime d(2024, 2, 29, 12, 30, 0);
    ASSERT_EQ(d.GetStatus(), COleDateTime::valid);
    // The value counts days from 30 December 1899, and 12:30 adds 12.5/24 of a day.
    EXPECT_DOUBLE_EQ(d.m_dt, 45351.520833333336);
    // Days of the week count from 1 for Sunday, so Thursday is 5.
    EXPECT_EQ(d.GetDayOfWeek(), 5);  // Thursday
    EXPECT_EQ(d.GetDayOfYear(), 60);
    COleDateTime before(1899, 12, 29, 6, 0, 0);
    // Before day 0 the integer part is negative but the fraction still counts forward: day -1 plus
    // 0.25 of a day is 29 December at 06:00.
    EXPECT_DOUBLE_EQ(before.m_dt, -1.25);
    EXPECT_EQ(before.GetHour(), 6);
    EXPECT_EQ(before.GetDay(), 29);
    COleDateTime bad(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ(bad.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(bad.Format(DWORD(0)), u"Invalid DateTime");
    EXPECT_LT(before, d);
    EXPECT_EQ((d - COleDateTime(2024, 2, 28, 12, 30, 0)).GetDays(), 1);
}

TEST(COleDateTime, ParseAndFormatInTheUserLocale)
{
    struct Case
    {
        const char16_t* text;
        DWORD flags;
        bool ok;
        const char* formatted;
    };
    // Two-digit years 24 and 95 become 2024 and 1995; a date-only flag drops a time and rejects
    // text that is only a time; the ISO form is accepted too.
    const Case cases[] = {
        {u"31.12.2024", 0, true, "31.12.2024"},
        {u"1.2.24", 0, true, "01.02.2024"},
        {u"1.2.95", 0, true, "01.02.1995"},
        {u"31.12.2024 13:45", 0, true, "31.12.2024 13:45:00"},
        {u"31.12.2024 13:45", VAR_DATEVALUEONLY, true, "31.12.2024"},
        {u"12:30", VAR_TIMEVALUEONLY, true, "12:30:00"},
        {u"12:30", VAR_DATEVALUEONLY, false, nullptr},
        {u"31.02.2024", 0, false, nullptr},
        {u"2024-03-05", 0, true, "05.03.2024"},
        {u"morgen", 0, false, nullptr},
        {u"7.05 Uhr", 0, false, nullptr}, // no clock words: "7.05" followed by text is no date
    };
    for (const auto& c : cases) {
        COleDateTime d;
        EXPECT_EQ(d.ParseDateTime(c.text, c.flags), c.ok) << CString(c.text).ToUtf8();
        if (c.ok) {
            EXPECT_EQ(d.Format(DWORD(0)).ToUtf8(), c.formatted);
        }
    }
    COleDateTime d(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(d.Format(u"%d.%m.%Y %H:%M:%S").ToUtf8(), "05.03.2024 07:08:09");
}

}  // namespace
