// Position references ("2.1.3") resolved and rebuilt, reference strings of surcharges and rebates with ranges,
// order errors and repetitions, ranges in LV order, and the rebate amounts computed from them.
#include <memory>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/data/PosReference.h"
#include "lv/data/RabattString.h"

namespace {

// Lose 1 and 10; trades 2, 6 (Los 1) and 11, 15 (Los 10); three titles each (3-5, 7-9, 12-14, 16-18); 14 positions
// per title numbered 1, 2 (a parent), two sub-positions, 3 to 9, a text position, 10 and 11.
class LvReferenceTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        LvFixtureSpec spec;
        spec.titlesPerTrade = 3;
        ASSERT_TRUE(LvFixtureCreate(PathOf("refs.zlv"), spec));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("refs.zlv")));
    }
    CDaoDatabase* Db() { return m_pm->GetDatabase(); }
    void Exec(const CString& sql) { Db()->Execute(sql, dbFailOnError); }
    // "kind id" of a resolved reference, else "error: <message>".
    CString Resolve(const CString& text)
    {
        CPosReference ref;
        ref.SetDatabase(Db());
        int index = 0;
        int start = 0;
        for (int dot = text.Find(u'.'); dot >= 0; dot = text.Find(u'.', start)) {
            ref.SetPart(index++, text.Mid(start, dot - start));
            start = dot + 1;
        }
        ref.SetPart(index, text.Mid(start));
        if (ref.Resolve())
            return CString::Formatted(u"%s %ld", ref.GetKind(), ref.GetId());
        return u"error: " + ref.GetError();
    }
    // The references a string yields as texts, or the error.
    CString Parse(const CString& text, int needPrefix, const CPosReference& base = CPosReference())
    {
        CRabattString parser(text, base, Db());
        if (!parser.Parse(needPrefix))
            return u"error: " + parser.GetError();
        CString all;
        for (INT_PTR i = 0; i < parser.GetReferences().GetSize(); ++i) {
            const CPosReference& r = *parser.GetReferences()[i];
            all += (i ? u" " : u"") + r.GetText() + (r.m_nFlag ? u"" : u"*");
        }
        return all;
    }
    std::unique_ptr<CLVPersistanceManager> m_pm;
};

TEST_F(LvReferenceTest, NumbersResolveToNodesAndPositions)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* result;
    };
    for (const Case& c :
         {Case{u"2.1.3", u"T 14"}, Case{u"2.1", u"G 11"}, Case{u"2", u"L 10"}, Case{u"2.1.3.4", u"I 118"},
          Case{u"2.1.3.4.5", u"error: "}, Case{u"9.9", u"error: Der Eintrag '9.9' kann nicht gefunden werden."},
          Case{u"2.1.3.99", u"error: Der Eintrag '2.1.3.99' kann nicht gefunden werden."},
          Case{u"1' OR '1'='1", u"error: Der Eintrag '1' OR '1'='1' kann nicht gefunden werden."}})
        EXPECT_EQ(CString(c.result), Resolve(c.text)) << CString(c.text).ToUtf8();

    // A number text is found as typed, an order by its value; two siblings that match are ambiguous.
    Exec(u"UPDATE Structure SET ST_Number = '01' WHERE ST_ID = 11");
    EXPECT_EQ(u"G 11", Resolve(u"2.01"));
    EXPECT_EQ(u"G 11", Resolve(u"2.1"));
    Exec(u"UPDATE Structure SET ST_Number = '1' WHERE ST_ID = 15");
    EXPECT_EQ(u"error: Der Verweis '2.1' ist nicht eindeutig.", Resolve(u"2.1"));

    // Rebuilt parts always use the orders: the first position of the second title of trade 1 of Los 2.
    CPosReference built(u"I", 99, Db());
    EXPECT_EQ(u"2.1.2.1", built.GetText());
    CPosReference node(u"G", 11, Db());
    EXPECT_EQ(u"2.1", node.GetText());
    EXPECT_EQ(0, CPosReference(u"I", 9999, Db()).GetPartCount());
}

TEST_F(LvReferenceTest, TitlesOnlyLvTakesTwoParts)
{
    // Depth 0: the titles are the top nodes.
    Exec(u"UPDATE Project SET PRJ_Flags = 4");
    Exec(u"DELETE FROM Structure WHERE ST_Type <> 'T'");
    Exec(u"UPDATE Structure SET ST_Parent = 0, ST_Order = ST_ID, ST_Number = NULL");
    // Title 5 has order 5; its position numbered 5 is its seventh row.
    EXPECT_EQ(u"I 35", Resolve(u"5.5"));
    EXPECT_EQ(u"T 5", Resolve(u"5"));
    EXPECT_EQ(u"error: ", Resolve(u"5.5.1"));
}

TEST_F(LvReferenceTest, ReferenceStringsWithRangesSeparatorsAndErrors)
{
    // Title 9 is 1.2.3: its positions 1.2.3.1 to 1.2.3.11. A range adds the main positions strictly between its
    // ends, marked * (made by the range).
    EXPECT_EQ(u"1.2.3.1 1.2.3.5 1.2.3.9 1.2.3.6* 1.2.3.7* 1.2.3.8*",
              Parse(u"Zuschlag auf Pos. 1.2.3.1, 1.2.3.5 bis 1.2.3.9 für Material", 1));
    CRabattString cut(u"", CPosReference(), Db());
    EXPECT_EQ(u"1.2.3.1, 1.2.3.5 BIS 1.2.3.9",
              cut.ExtractReferenceText(u"ZUSCHLAG AUF POS. 1.2.3.1, 1.2.3.5 BIS 1.2.3.9 FÜR MATERIAL", 1));
    EXPECT_EQ(u"3.1 UND 1.1", cut.ExtractReferenceText(u"POSITION 3.1 UND 1.1\r\nZWEITE ZEILE 2.2", 1));
    EXPECT_EQ(u"1.2.3.1 1.2.3.2 1.2.3.4", Parse(u"1.2.3.1 + 1.2.3.2 und 1.2.3.4", 0));
    // A repetition is skipped and the rest of the list still counts.
    EXPECT_EQ(u"1.2.3.1 1.2.3.2", Parse(u"Pos. 1.2.3.1, 1.2.3.1, 1.2.3.2", 1));
    // The parent and the range between: sub-positions are never part of a range; ends in reverse order too.
    EXPECT_EQ(u"1.2.3.1 1.2.3.3 1.2.3.2*", Parse(u"1.2.3.1 - 1.2.3.3", 0));
    EXPECT_EQ(u"1.2.3.3 1.2.3.1 1.2.3.2*", Parse(u"1.2.3.3 bis 1.2.3.1", 0));
    EXPECT_EQ(u"1.2.3.4 1.2.3.5", Parse(u"1.2.3.4 bis 1.2.3.5", 0)) << "adjacent ends: nothing between";
    EXPECT_EQ(u"1.1 2.2 1.2* 2.1*", Parse(u"1.1 bis 2.2", 0)) << "trades across two Lose";

    EXPECT_EQ(u"error: Die Tiefen der Referenzierung in dem Verweis sind unterschiedlich.", Parse(u"1.2 - 1.2.3.4", 0));
    EXPECT_EQ(u"error: Zu-/Abschlagspositionen müssen einen Verweis auf die Positionen enthalten,\nder mit 'Pos.' "
              u"oder 'Position' beginnt.",
              Parse(u"Zuschlag auf alles", 1));
    // Without an item of its own a bare number names a top node, if there is one.
    EXPECT_EQ(u"error: Relative Verweise sind an dieser Stelle nicht zulässig.", Parse(u"10", 0));
    EXPECT_EQ(u"2 1.1", Parse(u"2, 1.1", 0));
    EXPECT_EQ(u"error: Der Eintrag '7.7' kann nicht gefunden werden.", Parse(u"1.1, 7.7", 0));
}

TEST_F(LvReferenceTest, SurchargesReferOnlyToWhatComesBefore)
{
    // The surcharge is position 1.2.3.5 (id 77).
    const CPosReference base(u"I", 77, Db());
    ASSERT_EQ(u"1.2.3.5", base.GetText());
    const CString before = u"error: Zu-/Abschlagspositionen können nur auf Positionen verweisen, die davor liegen.";
    EXPECT_EQ(before, Parse(u"Pos. 1.2.3.7", 1, base));
    EXPECT_EQ(before, Parse(u"Pos. 5", 1, base)) << "itself";
    EXPECT_EQ(before, Parse(u"Pos. 2.1", 1, base)) << "a later trade";
    EXPECT_EQ(u"1.2.3.3 1.2.3.4", Parse(u"Pos. 3, 4", 1, base)) << "relative items name positions of its own title";
    EXPECT_EQ(u"1.1 1.2.3.1", Parse(u"Pos. 1.1, 1.2.3.1", 1, base));
}

TEST_F(LvReferenceTest, RebateAmountsFromTheirReferences)
{
    // Tenderer 1's net of Los 1 is summed from its offers again (3926.25, whatever the row held); its offers for
    // 1.1.1.1 and 1.1.1.3 are 10 and 20.
    Exec(u"UPDATE TendererStructure SET TS_Net = 1000 WHERE TS_TD_ID = 1 AND TS_ST_ID = 1");
    Exec(u"UPDATE Offer SET OF_GP = 10 WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    Exec(u"UPDATE Offer SET OF_GP = 20 WHERE OF_TD_ID = 1 AND OF_POS_ID = 5");
    Exec(u"DELETE FROM Rebate");
    Exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate) VALUES (1, '1', 3)");
    Exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate) VALUES (1, '1.1.1.1, 1.1.1.1 + 1.1.1.3', 10)");
    Exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate) VALUES (1, '', 10)");
    ASSERT_EQ(1, m_pm->CalcRebateAmounts(1, 1, 0));
    CDaoRecordset rs(Db());
    rs.Open(dbOpenSnapshot, u"SELECT RB_EP, RB_GP FROM Rebate ORDER BY RB_ID", 0);
    CString amounts;
    for (; !rs.IsEOF(); rs.MoveNext())
        amounts += LvTestText(rs.GetFieldValue(0)) + u"/" + LvTestText(rs.GetFieldValue(1)) + u" ";
    rs.Close();
    EXPECT_EQ(u"3926.25/117.79 30/3 <null>/<null> ", amounts) << "the repeated position counts once";

    // A relative item gets the rebate message; any other failure says what it is.
    for (const char16_t* text : {u"10", u"9.9"}) {
        Exec(u"DELETE FROM Rebate");
        Exec(CString::Formatted(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate) VALUES (1, '%s', 5)", text));
        CDaoRecordset one(Db());
        one.Open(dbOpenDynaset, u"SELECT * FROM Rebate", 0);
        m_prompts->Answer(IDOK);
        EXPECT_EQ(0, m_pm->GetStructure().CalcRebateAmounts(Db(), &one, &m_pm->GetCalculator(), 1, 0, 0));
        one.Close();
    }
    EXPECT_EQ("Rabatte dürfen nur absolute Verweise auf Positionen enthalten.|Der Eintrag '9.9' kann nicht gefunden "
              "werden.",
              Messages());
}

} // namespace
