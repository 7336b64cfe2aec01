// The bidders' evaluation and the price comparison as a whole, held against golden dumps of every offer, bidder sum,
// bidder and rebate row (numbers to the last bit) and of the comparison list, so that a faster evaluation must give
// the same figures: the hand-computed LV under each way of entering offers, and a generated LV with open positions,
// wrong unit prices, a bidder out of the circle and one not printed, forced and then evaluated from the offers.
#include <memory>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"

namespace {

// A value with all its digits: a difference in the last bit of an amount shows.
CString ExactText(const COleVariant& v)
{
    if (v.vt == VT_R8)
        return CString::Formatted(u"%.17g", v.dblVal);
    if (v.vt == VT_R4)
        return CString::Formatted(u"%.9g", static_cast<double>(v.fltVal));
    return LvTestText(v);
}

CString DumpTable(CDaoDatabase& db, const char16_t* table, const char16_t* order)
{
    CString out = CString(u"TABLE ") + table + u"\n";
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, CString(u"SELECT * FROM ") + table + u" ORDER BY " + order, dbForwardOnly);
    const short n = rs.GetFieldCount();
    for (short i = 0; i < n; ++i) {
        CDaoFieldInfo info;
        rs.GetFieldInfo(i, info);
        out += u" " + info.m_strName;
    }
    out += u"\n";
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (short i = 0; i < n; ++i)
            out += (i ? u"|" : u" ") + ExactText(rs.GetFieldValue(static_cast<int>(i)));
        out += u"\n";
    }
    rs.Close();
    return out;
}

CString DumpList(const CArray<CPsTenderer>& list)
{
    CString out = u"LIST\n";
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CPsTenderer& t = list[i];
        out += CString::Formatted(u" %ld|%s|%d|%d|%d|%d|%d|%.17g|%.17g", t.Id, t.Name.GetString(), t.Current,
                                  t.InCircle, t.Print, t.NotOffered, t.Error, t.Net, t.Percent);
        for (const char16_t* key : {u"TD_NetPlusLess", u"TD_Gross", u"MWST_ABSOLUT", u"CHARGES_ABSOLUT",
                                    u"TD_GrossPlusLess", u"SKONTO_ABSOLUT"}) {
            COleVariant v;
            out += u"|" + (t.NamedValues.Lookup(key, v) ? ExactText(v) : CString(u"-"));
        }
        out += u"\n";
    }
    return out;
}

class LvComparisonDumpTest : public LvTest
{
protected:
    void Open(const CString& path)
    {
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(path));
    }
    CDaoDatabase* Db() { return m_pm->GetDatabase(); }
    void Exec(const CString& sql) { Db()->Execute(sql, dbFailOnError); }
    // The forced comparison and the look at it with the ideal and the middle bidder, as the printed comparison
    // runs them, then every row they write.
    CString Compare(int showDiscount)
    {
        EXPECT_EQ(1, m_pm->CalcPriceComparison(0, 1)) << Messages();
        CArray<CPsTenderer> list;
        EXPECT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, showDiscount, 0, 1, 1)) << Messages();
        return Dump() + DumpList(list);
    }
    CString Dump()
    {
        return DumpTable(*Db(), u"Offer", u"OF_ID") + DumpTable(*Db(), u"TendererStructure", u"TS_ID") +
               DumpTable(*Db(), u"Tenderer", u"TD_ID") + DumpTable(*Db(), u"Rebate", u"RB_ID");
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
};

TEST_F(LvComparisonDumpTest, HandComputedLvUnderEachWayOfEnteringOffers)
{
    ASSERT_TRUE(LvComparisonCreate(PathOf("hand.zlv")));
    Open(PathOf("hand.zlv"));
    // The program's own flags (unit prices entered, not checked), then unit prices checked against material and
    // wage, computed from them, and computed from the totals.
    CString all;
    const CString first = Compare(1);
    all += u"FLAGS default\n" + first;
    // A second run over its own results changes nothing (a surcharge must not become part of its own base). The
    // forced comparison drops the ideal bidder, which comes back under new ids.
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1));
    const CString once = Dump();
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1));
    EXPECT_EQ(once, Dump());
    Exec(u"UPDATE Offer SET OF_Material = 6.004, OF_Fee = 4 WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    Exec(u"UPDATE Offer SET OF_Material = 10, OF_Fee = 5 WHERE OF_TD_ID = 2 AND OF_POS_ID IN (9, 11)");
    Exec(u"UPDATE Offer SET OF_GP = 100 WHERE OF_TD_ID = 3 AND OF_POS_ID = 11");
    for (long flags : {0L, 32L, 40L}) {
        m_pm->GetCalculator().SetOfferInputFlagSource([flags] { return flags; });
        all += CString::Formatted(u"FLAGS %ld\n", flags) + Compare(flags == 0 ? 1 : 0);
    }
    ExpectGolden("comparison-dump-hand.txt", all);
}

TEST_F(LvComparisonDumpTest, GeneratedLvWithOpenAndWrongOffersForcedThenEvaluated)
{
    LvFixtureSpec spec;
    spec.lose = 2;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 2;
    spec.positionsPerTitle = 28; // two rounds of every kind: surcharges on titles and on positions
    spec.tenderers = 5;
    ASSERT_TRUE(LvFixtureCreate(PathOf("generated.zlv"), spec));
    Open(PathOf("generated.zlv"));
    // B leaves positions open, C has unit prices that are not its material and wage and cents that round, D is
    // out of the circle, E is not printed.
    Exec(u"UPDATE Offer SET OF_Offered = False WHERE OF_TD_ID = 2 AND OF_POS_ID IN (3, 17, 40)");
    Exec(u"UPDATE Offer SET OF_EP = OF_EP + 0.005, OF_Quantity = OF_Quantity + 0.333 WHERE OF_TD_ID = 3 AND "
         u"OF_POS_ID % 3 = 0");
    Exec(u"UPDATE Tenderer SET TD_InCircle = False WHERE TD_ID = 4");
    Exec(u"UPDATE Tenderer SET TD_Print = False WHERE TD_ID = 5");
    m_pm->GetCalculator().SetOfferInputFlagSource([] { return 0L; });
    CString all = u"FORCED\n" + Compare(0);
    // After an edit, each bidder evaluated from its offers as they stand.
    Exec(u"UPDATE Offer SET OF_GP = 1234.565 WHERE OF_TD_ID = 1 AND OF_POS_ID = 2");
    Exec(u"UPDATE Offer SET OF_Offered = True WHERE OF_TD_ID = 2 AND OF_POS_ID = 17");
    for (long id = 1; id <= 5; ++id)
        ASSERT_EQ(1, m_pm->GetCalculator().EvaluateTenderer(Db(), id)) << Messages();
    ASSERT_EQ(1, m_pm->GetCalculator().RankTenderers(Db(), 0, 0));
    all += u"EVALUATED\n" + Dump();
    ExpectGolden("comparison-dump-generated.txt", all);
}

} // namespace
