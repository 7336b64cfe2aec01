// Rebate and surcharge factors, wage units and the token text of the calculation field.
#include "KalkTestEnv.h"

TEST(KalkFactors, RebatesAndSurchargesAsPriceFactors)
{
    struct Case
    {
        double percent;
        double factor;
    };
    // Each percent and factor pair is checked in both directions: the rebate factor is 1 minus
    // percent/100 (10 % gives 0.9, and -5 % gives the surcharge 1.05). The way back is only
    // compared within 1e-12, because dividing by 100 is not exact in binary doubles.
    for (const Case& c : {Case{10.0, 0.9}, Case{0.0, 1.0}, Case{25.0, 0.75}, Case{-5.0, 1.05}}) {
        EXPECT_DOUBLE_EQ(CzanKalk::rebateToMulti(c.percent), c.factor) << c.percent;
        EXPECT_NEAR(CzanKalk::multiToRebate(c.factor), c.percent, 1e-12) << c.factor;
    }
    // A surcharge works the other way round from a rebate: the factor is 1 plus percent/100, so 15
    // % gives 1.15 and -10 % gives 0.9.
    for (const Case& c : {Case{15.0, 1.15}, Case{0.0, 1.0}, Case{-10.0, 0.9}}) {
        EXPECT_DOUBLE_EQ(CzanKalk::additionalToMulti(c.percent), c.factor) << c.percent;
        EXPECT_NEAR(CzanKalk::multiToAdditional(c.factor), c.percent, 1e-12) << c.factor;
    }
    // A factor of 0 means "none": 0 %, never 100 % or -100 %.
    EXPECT_EQ(CzanKalk::multiToRebate(0.0), 0.0);
    EXPECT_EQ(CzanKalk::multiToAdditional(0.0), 0.0);
}

// setTokenInCalcField replaces the part that starts with the token, up to the next space or line
// break. When the token is missing, it appends the part after a space, with no leading space in an
// empty field. For example, "MR:10/5 L:30" with "L:" and "45" becomes "MR:10/5 L:45".
TEST(KalkFactors, CalcFieldTokens)
{
    struct Case
    {
        const char16_t* field;
        const char16_t* token;
        const char16_t* value;
        const char16_t* result;
    };
    const Case cases[] = {
        {u"MR:10/5 L:30", u"L:", u"45", u"MR:10/5 L:45"},
        {u"MR:10/5", u"S:", u"2", u"MR:10/5 S:2"},
        {u"", u"S:", u"2", u"S:2"},
        {u"MR:10/5 L:30/MO S:1/TR", u"L:", u"45/GE", u"MR:10/5 L:45/GE S:1/TR"},
        // Copies of the same part disappear; the token stays where it stood first.
        {u"L:30 MR:10/5 L:30", u"L:", u"45", u"L:45 MR:10/5"},
        // The margin tokens after the line break are parts as well.
        {u"MR:10/5\r\nMDB%:10,000 GDB:5,00", u"MDB%:", u"12,000", u"MR:10/5\r\nMDB%:12,000 GDB:5,00"},
        {u"MR:10/5\r\nGDB:5,00", u"L:", u"45", u"MR:10/5\r\nGDB:5,00 L:45"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CzanKalk::setTokenInCalcField(c.field, c.token, c.value), CString(c.result)) << U8(c.field);

    // getTokenPart also stops at a line break, not only at a space, and gives an empty text when
    // the token is absent.
    EXPECT_EQ(CzanKalk::getTokenPart(u"MR:10/5\r\nMDB%:10", u"MR:"), u"MR:10/5");
    EXPECT_EQ(CzanKalk::getTokenPart(u"MR:10/5 L:3/MO", u"L:"), u"L:3/MO");
    EXPECT_EQ(CzanKalk::getTokenPart(u"MR:10/5", u"S:"), u"");
}

// Token numbers use a comma as the decimal separator and a dot between thousands. They keep at
// least one decimal ("30,0") and as many as the value needs ("2,125").
TEST(KalkFactors, TokenNumbersKeepTheirValue)
{
    struct Case
    {
        double value;
        const char16_t* text;
    };
    const Case cases[] = {
        {30.0, u"30,0"},      {0.5, u"0,5"}, {0.75, u"0,75"},   {2.125, u"2,125"},
        {1234.5, u"1.234,5"}, {0.0, u"0,0"}, {-1.25, u"-1,25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CzanKalk::formatTokenNumber(c.value), CString(c.text)) << c.value;
    // ParseNumber must give back exactly the same double, so values such as 20/60 may not be cut
    // to a few digits.
    for (double v : {20.0 / 60.0, 1.0 / 7.0, 123456.789, 1e-7})
        EXPECT_EQ(ParseNumber(CzanKalk::formatTokenNumber(v)), v) << v;
}

// The factor is 60 × numerator / denominator: 1/60 gives 1, 1/1 gives 60 and 1/4 gives 15. A
// refused unit falls back to factor 1 and the name "Min.", and shows exactly one prompt.
TEST_F(KalkTest, WageUnitFactor)
{
    struct Case
    {
        const char16_t* numerator;
        const char16_t* denominator;
        double factor;
        bool refused;
    };
    const Case cases[] = {
        {u"1", u"60", 1.0, false}, // the minute
        {u"1", u"1", 60.0, false}, // the hour
        {u"1", u"4", 15.0, false}, // the quarter hour
        {u"1", u"0", 1.0, true},   // would divide by 0
        {u"0", u"60", 1.0, true},  // every time would become 0
        {u"x", u"60", 1.0, true},
    };
    for (const Case& c : cases) {
        // Clearing the prompts first makes the prompt count belong to this case alone.
        m_prompts->Clear();
        SetWageUnit(u"Einheit", c.numerator, c.denominator);
        EXPECT_DOUBLE_EQ(CzanKalk::getWageUnitFactor(), c.factor) << U8(c.numerator) << "/" << U8(c.denominator);
        EXPECT_EQ(m_prompts->Count(), c.refused ? 1u : 0u);
        EXPECT_EQ(CzanKalk::getWageUnitName(), c.refused ? CString(u"Min.") : CString(u"Einheit"));
        // toInternLohnEinheiten multiplies by the factor and toExternLohnEinheiten divides by it.
        // With the quarter hour, 2 units become 30 and then 2 again.
        EXPECT_DOUBLE_EQ(CzanKalk::toInternLohnEinheiten(2.0), 2.0 * c.factor);
        EXPECT_DOUBLE_EQ(CzanKalk::toExternLohnEinheiten(2.0 * c.factor), 2.0);
    }
}
