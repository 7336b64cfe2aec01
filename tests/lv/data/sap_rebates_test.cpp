// SAP price levels: the level string's parse and format, merge, removal of zero levels, the conversion of SAP's
// condition text, the calculation-field token and the net price computation with its tokens.
#include <gtest/gtest.h>

#include "lv/data/SapRebates.h"

namespace {

CString Merge(const CString& base, const CString& extra, BOOL overwrite)
{
    CString out;
    MergeSapLevels(base, extra, overwrite, out);
    return out;
}

} // namespace

TEST(SapLevels, ParseReadsBothDecimalFormsAndFormatWritesGerman)
{
    CArray<int> ids;
    CArray<double> values;
    ParseSapLevels(u"10;1.234,56;135;12.5;250;-3,;140", ids, values);
    ASSERT_EQ(ids.GetSize(), 3); // 140 without its value is dropped
    EXPECT_EQ(ids[0], 10);
    EXPECT_DOUBLE_EQ(values[0], 1234.56);
    EXPECT_EQ(ids[1], 135);
    EXPECT_DOUBLE_EQ(values[1], 12.5);
    EXPECT_DOUBLE_EQ(values[2], -3.0);

    CString text;
    FormatSapLevels(ids, values, text);
    EXPECT_EQ(text, u"10;1.234,56;135;12,50;250;-3,00;");
    ParseSapLevels(text, ids, values); // what is written reads back
    EXPECT_DOUBLE_EQ(values[0], 1234.56);

    ParseSapLevels(CString(), ids, values);
    EXPECT_EQ(ids.GetSize(), 0);
}

TEST(SapLevels, MergeKeepsTheUsersKeptLevelsAndRemoveDropsZeros)
{
    struct Case
    {
        const char16_t* base;
        const char16_t* extra;
        BOOL overwrite;
        const char16_t* out;
    } cases[] = {
        // SAP's levels win; the user's 235 that SAP did not send stays, in number order.
        {u"10;99,00;135;12,5;250;3", u"10;50;235;4", FALSE, u"10;99.00;135;12.50;235;4.00;250;3.00"},
        {u"10;99", u"235;0", FALSE, u"10;99.00"},          // a zero level is not inserted
        {u"10;99", u"135;5", FALSE, u"10;99.00"},          // 135 is SAP's own and never carried over
        {u"10;99;204;1", u"204;3.5", FALSE, u"10;99.00;204;1.00"},
        {u"10;99;204;1", u"204;3.5", TRUE, u"10;99.00;204;3.50"},
        {u"10;99", u"694;70;204;2", FALSE, u"10;99.00;204;2.00;694;70.00"}, // the cursor only moves forward
        {u"", u"204;2", FALSE, u"204;2.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Merge(c.base, c.extra, c.overwrite), CString(c.out)) << CString(c.base).ToUtf8();

    CArray<int> none, only204;
    only204.Add(204);
    CString text = u"10;99;204;0;225;0,00;235;4";
    RemoveZeroSapLevels(text, none);
    EXPECT_EQ(text, u"10;99.00;235;4.00");
    text = u"10;99;204;0;225;0,00;235;4";
    RemoveZeroSapLevels(text, only204);
    EXPECT_EQ(text, u"10;99.00;225;0.00;235;4.00");
}

TEST(SapLevels, ConvertsSapConditionTexts)
{
    struct Case
    {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"10;x;125.400;135;x;12.500-;250;x;3.00-", u"10;125,4;135;12,5;250;-3,"}, // the example
        {u" 10 ; A ; 99.90 ;203;;2.000", u"10;99,9;203;-2,"},                    // a surcharge becomes negative
        {u"10;x;50.00;800;x;19.000;205;x;1.000-", u"10;50,;205;1,"},             // 800 and on never taken
        {u"10;x;50.00;220;x;0.000", u"10;50,;220;0,"},                           // zero gets no sign
        {u"10;x;100;135;x", u"10;100"},                                          // no point: zeros stay; a
                                                                                 // half group is ignored
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertSapConditions(c.in), CString(c.out)) << CString(c.in).ToUtf8();
}

TEST(SapLevels, TokenPartsNamesAndLists)
{
    const CString field = u"L:5 SAP:10;99/204;225/a\nb/c/d/e MR:1,00/0,00";
    EXPECT_EQ(GetSapCalcToken(field, -1), u"10;99/204;225/a\nb/c/d/e");
    EXPECT_EQ(GetSapCalcToken(field, 0), u"10;99");
    EXPECT_EQ(GetSapCalcToken(field, 2), u"a\nb");
    EXPECT_EQ(GetSapCalcToken(field, 6), u"");
    EXPECT_EQ(GetSapCalcToken(u"L:5 MR:1/2", 0), u"");
    EXPECT_EQ(SetSapCalcToken(field, u"X"), u"L:5 SAP:X MR:1,00/0,00");
    EXPECT_EQ(SetSapCalcToken(u"L:5", u"X"), u"L:5 SAP:X");

    double v = 0;
    EXPECT_TRUE(GetSapRebateLevelValue(u"10;99;694;70,50", 694, v));
    EXPECT_DOUBLE_EQ(v, 70.5);
    EXPECT_FALSE(GetSapRebateLevelValue(u"10;99", 694, v));

    EXPECT_EQ(SapRebateLevelsText(u"204;999;225"), u"TZ Ausgleich\r\nAktionsrabatt");
    EXPECT_EQ(SapRebateLevelsText(u"999"), u"");
    EXPECT_EQ(GetSapRebateListText(u"10;125,4;999;1;204;2"), u"Grundpreis, 125.40\r\nTZ Ausgleich, 2.00");
    EXPECT_EQ(SapKeptLevels().size(), 16u);
    EXPECT_EQ(SapEditableLevels().size(), 17u);
}

TEST(SapLevels, ApplySapRebatesComputesPricesAndWritesTheTokens)
{
    struct Case
    {
        const char16_t* levels;
        double quantity;
        double base, factor, unit;
        const char16_t* sapToken; // what follows "SAP:"
    } cases[] = {
        // Two percentage levels: factor A 0.9 x 0.95.
        {u"10;100,00;135;10,00;140;5,00", 2, 100, 0.855, 85.5, u"10;100,00;135;10,00;140;5,00////14,50%\nRG/171,00"},
        // An absolute level lowers the total by value x quantity.
        {u"10;100;250;3", 10, 100, 0.97, 97, u"10;100;250;3/250/3,00/-30,00/0,00%\nRG/1.000,00"},
        // From 202 on: levels before it (135 too) are ignored, the special net price is the base.
        {u"10;100,00;135;10,00;202;80,00;204;2,00", 1, 80, 0.98, 78.4,
         u"10;100,00;135;10,00;202;80,00;204;2,00/204/2,00%/-1,60/SO-netto/80,00"},
        // A possible special net price decides the unit price.
        {u"10;100;135;10;694;70", 1, 100, 0.7, 70, u"10;100;135;10;694;70////10,00%\nRG/90,00"},
        // Quantity 0: nothing to divide, price and factor 0.
        {u"10;100", 0, 100, 0, 0, u"10;100////0,00%\nRG/0,00"},
        // A surcharge (a negative rebate) after level 200.
        {u"10;50;203;-10", 4, 50, 1.1, 55, u"10;50;203;-10/203/-10,00%/20,00/0,00%\nRG/200,00"},
    };
    for (const Case& c : cases) {
        CArray<double> results;
        CString field = u"L:5 SAP:old/x/y";
        ASSERT_EQ(ApplySapRebates(c.levels, c.quantity, u"RG", results, field), 1) << CString(c.levels).ToUtf8();
        ASSERT_EQ(results.GetSize(), 5);
        EXPECT_DOUBLE_EQ(results[0], c.base) << CString(c.levels).ToUtf8();
        EXPECT_NEAR(results[1], c.factor, 1e-12) << CString(c.levels).ToUtf8();
        EXPECT_NEAR(results[2], c.unit, 1e-9) << CString(c.levels).ToUtf8();
        EXPECT_EQ(GetSapCalcToken(field), CString(c.sapToken)) << CString(c.levels).ToUtf8();
        EXPECT_EQ(field.Left(8), u"L:5 SAP:"); // replaced where it stood
        EXPECT_NE(field.Find(u" MR:"), -1);
    }
    CArray<double> results;
    CString field = u"L:5 SAP:10;99";
    ApplySapRebates(u"10;100;135;10;140;5", 1, u"RG", results, field);
    EXPECT_NE(field.Find(u"MR:100,00/14,50"), -1);

    // Not starting with level 10, or empty: nothing changes.
    results.RemoveAll();
    field = u"L:5";
    EXPECT_EQ(ApplySapRebates(u"135;10;10;100", 1, u"RG", results, field), 0);
    EXPECT_EQ(ApplySapRebates(CString(), 1, u"RG", results, field), 0);
    EXPECT_EQ(results.GetSize(), 0);
    EXPECT_EQ(field, u"L:5");
}
