// Pricing positions: the worked cases, frozen calculations from the field's tokens, labour and other costs,
// margins, positions that are not priced, and errors.
#include "KalkTestEnv.h"

#include <vector>

#include "exchange/model/ExchangeUtils.h"

namespace {

// Gives the calculation type these tests store for a frozen calculation, taken from
// TravexTranslate for that key.
CString Frozen()
{
    return TravexTranslate(u"@F=Frieren@F");
}

// Find returns -1 when the part is absent, so any index of 0 or more means it occurs.
bool Contains(const CString& text, const CString& part)
{
    return text.Find(part) >= 0;
}

} // namespace

// Worked case: the list price of 10 times the purchase factor 0.9 gives a purchase price of 9. The
// surcharge of 1.1 makes that 9.9 each. With a quantity of 3 the total is 29.7. No labour or other
// cost is set, so the unit price equals the material price.
TEST_F(KalkTest, MaterialWithPurchaseRebateAndSurcharge)
{
    TestPosition p;
    p.listEP = 10.0;
    p.ekRebate = 0.9;
    p.materialAdditional = 1.1;
    p.quantity = 3.0;
    const long id = AddPosition(p);

    CString text;
    ASSERT_TRUE(Calc(id, 2, &text));
    const StoredPosition s = ReadPosition(id);
    EXPECT_DOUBLE_EQ(s.material, 9.9);
    EXPECT_DOUBLE_EQ(s.ep, 9.9);
    EXPECT_NEAR(s.gp, 29.7, 1e-9);
    EXPECT_EQ(s.fee, 0.0);
    EXPECT_EQ(s.other, 0.0);
    // The field records the list price and the purchase rebate as a percent. Factor 0.9 is written
    // as 10,00, both with two decimals.
    EXPECT_EQ(s.calcField, u"MR:10,00/10,00");
    EXPECT_TRUE(Contains(text, u"Listenpreis: EUR 10,00\tEK-Rabatt: % 10,00\tEK: EUR 9,00")) << U8(text);
    EXPECT_TRUE(Contains(text, u"Zuschläge: % 10,0\tEnd-VK: EUR 9,90")) << U8(text);
    EXPECT_TRUE(Contains(text, u"- Kein Lohn eingetragen -"));
    EXPECT_TRUE(Contains(text, u"- Kein Sonstiges eingetragen -"));
    EXPECT_TRUE(Contains(text, u"GP:\t\tEUR 29,70")) << U8(text);
    // The text must open with the article header, followed by its short text. The producer,
    // number, unit and text come from the test position's defaults.
    EXPECT_TRUE(text.Find(u"Artikel: ACME / 4711\t\tMenge: 3,00 St\r\nKugelhahn DN 20") == 0) << U8(text);
}

// In a frozen calculation the field's tokens are the inputs. MR:20/25 overrides the stored list
// price of 99: the purchase price is 20 * 0.75 = 15. The 10% margin turns that into 15 / 0.9 ≈
// 16.67.
TEST_F(KalkTest, FrozenPositionTakesItsInputsFromTheField)
{
    TestPosition p;
    p.calcType = Frozen();
    p.calcField = u"MR:20/25 MDB%:10";
    p.listEP = 99.0;
    const long id = AddPosition(p);

    CString text;
    ASSERT_TRUE(Calc(id, 2, &text));
    const StoredPosition s = ReadPosition(id);
    EXPECT_DOUBLE_EQ(s.listEP, 20.0);
    EXPECT_DOUBLE_EQ(s.ekRebate, 0.75);
    EXPECT_DOUBLE_EQ(s.material, 15.0 / 0.9);
    // The field is rewritten in normal form. Prices get two decimals and percent margins three,
    // and margins go on a line of their own after "\r\n".
    EXPECT_EQ(s.calcField, u"MR:20,00/25,00\r\nMDB%:10,000");
    EXPECT_TRUE(Contains(text, u"End-VK: EUR 16,67")) << U8(text);
    EXPECT_TRUE(Contains(text, u"- Kalkulation eingefroren -"));

    // Priced again from its own field, it stays as it is.
    ASSERT_TRUE(Calc(id, 0));
    const StoredPosition again = ReadPosition(id);
    EXPECT_EQ(again.calcField, s.calcField);
    EXPECT_DOUBLE_EQ(again.material, s.material);
}

// Mode 3 reads the labour token back from the field. Each case starts from a time of 12 and fee
// type MO, so a case that changes nothing reads back exactly those values.
TEST_F(KalkTest, LabourTokenWithOneValue)
{
    const long mo = AddFeeType(u"MO", u"Monteur", 40.0, 60.0);
    struct Case
    {
        const char16_t* field;
        double time;
        long feeType;
    };
    const Case cases[] = {
        {u"MR:0/0 L:30", 12.0, mo}, // a single value other than 0 changes nothing
        {u"MR:0/0 L:0", 0.0, 0},    // 0 clears time and fee type
        {u"MR:0/0 L:30/MO", 30.0, mo},
        {u"MR:0/0 L:30/XY", 30.0, -1}, // unknown fee type
    };
    for (const Case& c : cases) {
        TestPosition p;
        p.calcField = c.field;
        p.time = 12.0;
        p.feeType = mo;
        const long id = AddPosition(p);
        // A fresh position per case keeps one case's result from leaking into the next.
        ASSERT_TRUE(Calc(id, 3));
        const StoredPosition s = ReadPosition(id);
        EXPECT_DOUBLE_EQ(s.time, c.time) << U8(c.field);
        // An unknown code such as XY takes the time but stores -1 as the fee type, not 0.
        EXPECT_EQ(s.feeType, c.feeType) << U8(c.field);
    }
}

// Time is stored in minutes and the wage unit is set to hours. Thirty minutes is 0.5 h, so the fee
// is 0.5 * VK 60 = 30, and the 1.2 surcharge makes it 36. The other cost is 4 units * VK 3 = 12.
// The unit price is 10 + 36 + 12 = 58 and, for 2 pieces, the total is 116.
TEST_F(KalkTest, LabourInHoursAndOtherCosts)
{
    SetWageUnit(u"Std.", u"1", u"1");
    const long mo = AddFeeType(u"MO", u"Monteur", 40.0, 60.0);
    const long tr = AddOtherType(u"TR", u"Transport", 2.0, 3.0);
    TestPosition p;
    p.listEP = 10.0;
    p.time = 30.0; // minutes: half an hour
    p.feeType = mo;
    p.feeAdditional = 1.2;
    p.otherType = tr;
    p.otherAmount = 4.0;
    p.quantity = 2.0;
    const long id = AddPosition(p);

    CString text;
    ASSERT_TRUE(Calc(id, 2, &text));
    const StoredPosition s = ReadPosition(id);
    EXPECT_DOUBLE_EQ(s.fee, 30.0 * 1.2);
    EXPECT_DOUBLE_EQ(s.other, 12.0);
    EXPECT_DOUBLE_EQ(s.ep, 10.0 + 36.0 + 12.0);
    EXPECT_DOUBLE_EQ(s.gp, 2.0 * 58.0);
    EXPECT_EQ(s.calcField, u"MR:10,00/0,00 L:0,5/MO S:4,0/TR");
    // The text shows purchase and sale per type. Labour: EK 40 * 0.5 = 20 and VK 30. Other cost:
    // EK 2 * 4 = 8 and VK 12.
    EXPECT_TRUE(Contains(text, u"Typ: Monteur\tEinheiten: Std. 0,50\tEK: EUR 20,00\tVK: EUR 30,00")) << U8(text);
    EXPECT_TRUE(Contains(text, u"Typ: Transport\tEinheiten: 4,00\tEK: EUR 8,00\tVK: EUR 12,00")) << U8(text);
}

TEST_F(KalkTest, TimeAndAmountTokensReadBackUnchanged)
{
    SetWageUnit(u"Std.", u"1", u"1");
    const long mo = AddFeeType(u"MO", u"Monteur", 40.0, 60.0);
    const long tr = AddOtherType(u"TR", u"Transport", 2.0, 3.0);
    TestPosition p;
    p.time = 45.0; // 0,75 hours: one decimal would make it 48 minutes
    p.feeType = mo;
    p.otherType = tr;
    p.otherAmount = 2.125;
    const long id = AddPosition(p);
    ASSERT_TRUE(Calc(id, 0));
    const StoredPosition first = ReadPosition(id);
    // The field keeps as many decimals as the value needs: 0,75 hours and 2,125 units. Reading it
    // back therefore restores the exact minutes and amount.
    EXPECT_EQ(first.calcField, u"MR:0,00/0,00 L:0,75/MO S:2,125/TR");

    // Mode 3 rebuilds time and amount from the field just written. Equal fees and field show the
    // round trip loses nothing.
    ASSERT_TRUE(Calc(id, 3));
    const StoredPosition again = ReadPosition(id);
    EXPECT_DOUBLE_EQ(again.time, 45.0);
    EXPECT_DOUBLE_EQ(again.otherAmount, 2.125);
    EXPECT_DOUBLE_EQ(again.fee, first.fee);
    EXPECT_DOUBLE_EQ(again.other, first.other);
    EXPECT_EQ(again.calcField, first.calcField);
}

// Fee type 77 and other type 88 exist in no master table. Both costs are priced at 0 and the unit
// price is the material alone. The field marks each unknown type with "?".
TEST_F(KalkTest, UnknownTypesArePricedAtZeroAndMarked)
{
    TestPosition p;
    p.listEP = 5.0;
    p.time = 10.0;
    p.feeType = 77;
    p.otherType = 88;
    p.otherAmount = 1.5;
    const long id = AddPosition(p);
    CString text;
    ASSERT_TRUE(Calc(id, 2, &text));
    const StoredPosition s = ReadPosition(id);
    EXPECT_EQ(s.fee, 0.0);
    EXPECT_EQ(s.other, 0.0);
    EXPECT_DOUBLE_EQ(s.ep, 5.0);
    EXPECT_EQ(s.calcField, u"MR:5,00/0,00 L:10,0/? S:1,5/?");
    EXPECT_TRUE(Contains(text, u"- Lohntyp in Stammdaten nicht gefunden -"));
    EXPECT_TRUE(Contains(text, u"- Sonstiges-Typ in Stammdaten nicht gefunden -"));
}

// Both a stored 0 and a NULL surcharge factor must act as 1. Material stays 10, and the fee is 10
// minutes * VK 2 = 20 in the default minute unit, giving a unit price of 30.
TEST_F(KalkTest, ZeroOrEmptySurchargeFactorsCountAsOne)
{
    const long mo = AddFeeType(u"MO", u"Monteur", 1.0, 2.0);
    TestPosition p;
    p.listEP = 10.0;
    p.materialAdditional = 0.0;
    p.time = 10.0;
    p.feeType = mo;
    const long zero = AddPosition(p);
    const long empty = AddPosition(p);
    CString sql;
    // The second position gets its NULLs by SQL; the first keeps the 0 it was added with.
    sql.Format(u"UPDATE Position SET POS_MaterialAdditional = NULL, POS_FeeAdditional = NULL WHERE POS_ID = %ld",
               empty);
    m_lv->Execute(sql, dbFailOnError);

    for (long id : {zero, empty}) {
        ASSERT_TRUE(Calc(id, 0));
        const StoredPosition s = ReadPosition(id);
        EXPECT_DOUBLE_EQ(s.material, 10.0) << id;
        EXPECT_DOUBLE_EQ(s.fee, 20.0) << id;
        EXPECT_DOUBLE_EQ(s.ep, 30.0) << id;
    }
}

// Worked margins: MDB:2 adds 2 to the material cost of 10, giving 12. The labour cost is 10
// minutes * 1 = 10, and LDB%:20 makes it 10 / 0.8 = 12.5, a margin of 2.5. GDB:50 puts the amount
// on top of the total cost of 20.
TEST_F(KalkTest, MarginsAsAmountAndPercent)
{
    AddFeeType(u"MO", u"Monteur", 1.0, 1.0);
    TestPosition p;
    p.calcType = Frozen();
    p.calcField = u"MR:10/0 L:10/MO\r\nMDB:2 LDB%:20 GDB:50";
    const long id = AddPosition(p);
    CString text;
    ASSERT_TRUE(Calc(id, 2, &text));
    const StoredPosition s = ReadPosition(id);
    EXPECT_DOUBLE_EQ(s.material, 12.0);
    EXPECT_DOUBLE_EQ(s.fee, 12.5);
    // The whole margin replaces the unit price by the total cost plus the amount.
    EXPECT_DOUBLE_EQ(s.ep, 20.0 + 50.0);
    EXPECT_EQ(s.calcField, u"MR:10,00/0,00 L:10,0/MO\r\nMDB:2,00 LDB%:20,000 GDB:50,00");
    EXPECT_TRUE(Contains(text, u"Deckungsbeitrag: EUR 2,50\t% 20,000")) << U8(text);
    // Each part's end price is the one after its margin.
    EXPECT_TRUE(Contains(text, u"Zuschläge: % 0,0\tEnd-VK: EUR 12,00")) << U8(text);
    EXPECT_TRUE(Contains(text, u"Zuschläge: % 0,0\tEnd-VK: EUR 12,50")) << U8(text);
}

// Six positions are used: two priced alone, three inside one run and one in a second run. The
// number of message boxes is counted each time.
TEST_F(KalkTest, MarginOfHundredPercentIsRefused)
{
    TestPosition p;
    p.calcType = Frozen();
    p.calcField = u"MR:10/0\r\nMDB%:100";
    std::vector<long> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(AddPosition(p));

    // Alone, every calculation says so. The refused margin leaves the price and the field.
    ASSERT_TRUE(Calc(ids[0], 0));
    ASSERT_TRUE(Calc(ids[1], 0));
    // Each calculation outside a run shows its own message.
    EXPECT_EQ(m_prompts->Count(), 2u);
    const StoredPosition s = ReadPosition(ids[0]);
    EXPECT_DOUBLE_EQ(s.material, 10.0);
    // The material keeps the list price of 10, and the field is written without the refused MDB
    // token.
    EXPECT_EQ(s.calcField, u"MR:10,00/0,00");

    // A recalculation over many positions says it once.
    m_prompts->Clear();
    {
        // While this run object lives, the refusal is shown once for all positions. Its end at the
        // block's close resets that for the next run.
        CzanKalkRun run;
        for (int i = 2; i < 5; ++i)
            ASSERT_TRUE(Calc(ids[i], 0));
    }
    ASSERT_EQ(m_prompts->Count(), 1u);
    EXPECT_TRUE(Contains(m_prompts->Texts()[0], u"unter 100%"));
    // The next run starts afresh.
    {
        CzanKalkRun run;
        ASSERT_TRUE(Calc(ids[5], 0));
    }
    EXPECT_EQ(m_prompts->Count(), 2u);
}

// Action "X", calculation type "P", and a quantity of zero or below each stop the pricing. The
// text says why, and material, unit price, total and field keep their stored values.
TEST_F(KalkTest, PositionsThatAreNotPricedWriteNothing)
{
    struct Case
    {
        const char16_t* action;
        const char16_t* calcType;
        double quantity;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"X", u"K", 2.0, u"- nicht kalkuliert -"},
        {u"", u"P", 2.0, u"- nicht kalkuliert -"},
        {u"", u"K", 0.0, u"- keine Mengenangabe -"},
        {u"", u"K", -1.0, u"- keine Mengenangabe -"},
    };
    for (const Case& c : cases) {
        TestPosition p;
        p.action = c.action;
        p.calcType = c.calcType;
        p.quantity = c.quantity;
        p.listEP = 10.0;
        p.material = 1.0;
        p.ep = 2.0;
        p.gp = 3.0;
        p.calcField = u"MR:1/0";
        const long id = AddPosition(p);
        CString text;
        ASSERT_TRUE(Calc(id, 2, &text)) << U8(c.action);
        EXPECT_TRUE(Contains(text, c.message)) << U8(text);
        const StoredPosition s = ReadPosition(id);
        EXPECT_EQ(s.material, 1.0);
        EXPECT_EQ(s.ep, 2.0);
        EXPECT_EQ(s.gp, 3.0);
        EXPECT_EQ(s.calcField, u"MR:1/0");
    }
}

// Mode 1 builds the text from the stored prices: material 7 as the end price and unit price 8 as
// the net amount. It computes and writes nothing, so even a field of "old" survives.
TEST_F(KalkTest, TextModeShowsStoredPricesAndWritesNothing)
{
    TestPosition p;
    p.listEP = 10.0;
    p.material = 7.0;
    p.ep = 8.0;
    p.gp = 8.0;
    p.calcField = u"old";
    const long id = AddPosition(p);
    CString text;
    ASSERT_TRUE(Calc(id, 1, &text));
    EXPECT_TRUE(Contains(text, u"End-VK: EUR 7,00")) << U8(text);
    EXPECT_TRUE(Contains(text, u"Netto:\tEUR 8,00")) << U8(text);
    const StoredPosition s = ReadPosition(id);
    EXPECT_EQ(s.material, 7.0);
    EXPECT_EQ(s.ep, 8.0);
    EXPECT_EQ(s.calcField, u"old");
}

TEST_F(KalkTest, NotCalculatedOrNotOpen)
{
    const long id = AddPosition(TestPosition{});
    CString text;
    // With the fourth argument false, Calc succeeds but only reports that the position is not
    // calculated.
    EXPECT_TRUE(Calc(id, 2, &text, false));
    EXPECT_EQ(text, u"- nicht kalkuliert -");

    // After Close, Calc fails. Mode 2 sets the text to the not-initialized message, while mode 0
    // leaves the caller's text untouched.
    CzanKalk::Close();
    EXPECT_FALSE(Calc(id, 2, &text));
    EXPECT_EQ(text, u"- Kalkulationsmodul ist nicht initialisiert. -");
    text = u"unchanged";
    EXPECT_FALSE(Calc(id, 0, &text));
    EXPECT_EQ(text, u"unchanged");
}

// "MR:" with no value makes Calc fail with the read error and one message box. The stored material
// and field are left as they were.
TEST_F(KalkTest, TokenWithoutValueIsAnError)
{
    TestPosition p;
    p.calcType = Frozen();
    p.calcField = u"MR: L:30/MO";
    p.material = 4.0;
    const long id = AddPosition(p);
    CString text;
    EXPECT_FALSE(Calc(id, 2, &text));
    EXPECT_EQ(text, u"- Fehler beim Lesen der Artikeldaten -");
    EXPECT_EQ(m_prompts->Count(), 1u);
    const StoredPosition s = ReadPosition(id);
    EXPECT_EQ(s.material, 4.0);
    EXPECT_EQ(s.calcField, u"MR: L:30/MO");
    // The recordset is usable afterwards.
    EXPECT_EQ(m_position->GetEditMode(), dbEditNone);
}

// The SAP token is passed through into the rewritten field, and the unit price still comes from
// the list price of 3.
TEST_F(KalkTest, SapTokenIsCarriedOver)
{
    TestPosition p;
    p.listEP = 3.0;
    p.calcField = u"MR:3/0 SAP:PB00/12,5/ZR01\r\nGDB:1";
    const long id = AddPosition(p);
    ASSERT_TRUE(Calc(id, 0));
    const StoredPosition s = ReadPosition(id);
    // Outside a frozen calculation the field's margins are not inputs.
    EXPECT_EQ(s.calcField, u"MR:3,00/0,00 SAP:PB00/12,5/ZR01");
    EXPECT_DOUBLE_EQ(s.ep, 3.0);
}

// With no list price the stored unit price of 50 becomes the base. The rebate factors of 0 act as
// 1, so the 1.2 surcharge gives 60 for both material and unit price.
TEST_F(KalkTest, PriceWithoutListPriceStartsFromTheUnitPrice)
{
    TestPosition p;
    p.ep = 50.0;
    p.rebate = 0.0;
    p.ekRebate = 0.0;
    p.materialAdditional = 1.2;
    const long id = AddPosition(p);
    ASSERT_TRUE(Calc(id, 0));
    const StoredPosition s = ReadPosition(id);
    EXPECT_DOUBLE_EQ(s.material, 60.0);
    EXPECT_DOUBLE_EQ(s.ep, 60.0);
}

// Recalculating a position that nothing has changed gives the same prices again, however often it runs: the
// surcharge edits and the recalculation of all positions run it many times.
TEST_F(KalkTest, RecalculationWithoutListPriceIsStable)
{
    const long mo = AddFeeType(u"MO", u"Monteur", 1.0, 2.0);
    struct Case
    {
        const char* name;
        double ep;     // the unit price the position comes with
        double rebate; // the position's rebate factor
        double time;   // minutes of labour
        double material, fee, listEP;
    };
    const Case cases[] = {
        // A unit price without list price is the purchase base the first time: EK 50 * 0.9 = 45, material
        // 45 * 1.2 = 54, EP 54 * 0.9 = 48.6. It stays the position's list price from then on.
        {"price and rebate", 50.0, 0.9, 0.0, 54.0, 0.0, 45.0},
        // A labour-only position: its unit price is the calculation's own result, never a material base.
        {"labour only", 0.0, 1.0, 10.0, 0.0, 20.0, 0.0},
        {"price, rebate and labour", 50.0, 0.9, 10.0, 54.0, 20.0, 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPosition p;
        p.ep = c.ep;
        p.rebate = c.rebate;
        p.materialAdditional = 1.2;
        p.time = c.time;
        p.feeType = c.time != 0.0 ? mo : 0;
        p.quantity = 2.0;
        const long id = AddPosition(p);
        // The expected unit price is material plus fee, times the rebate. Example: (54 + 20) * 0.9
        // = 66.6 for the third case.
        const double ep = (c.material + c.fee) * c.rebate;
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(run);
            // The middle run uses mode 2 and the others mode 0. All three must give the same
            // prices.
            ASSERT_TRUE(Calc(id, run == 1 ? 2 : 0));
            const StoredPosition s = ReadPosition(id);
            EXPECT_NEAR(s.material, c.material, 1e-9);
            EXPECT_NEAR(s.fee, c.fee, 1e-9);
            EXPECT_NEAR(s.ep, ep, 1e-9);
            EXPECT_NEAR(s.gp, 2.0 * ep, 1e-9);
            EXPECT_NEAR(s.listEP, c.listEP, 1e-9);
        }
        // The text of the stored prices agrees.
        CString text;
        // Mode 1 reads back what the runs stored, so its net amount must match the computed unit
        // price to two decimals.
        ASSERT_TRUE(Calc(id, 1, &text));
        EXPECT_TRUE(Contains(text, u"Netto:\tEUR " + FormatNumber(ep, 2))) << U8(text);
    }
}
