// Bidder evaluation and price comparison on the hand-computed LV of LvComparisonFixture.h: totals, rebates, gross,
// ranking, the ideal and middle bidder, the rows of the LV print and of the printed comparison, the export records,
// and the single-row path of an offer edit.
#include <memory>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/model/ItemExchange.h"
#include "exchange/model/LvStructure.h"
#include "exchange/model/Offer.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvComparisonText.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "win32/RtfText.h"

namespace {

class LvComparisonTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        ASSERT_TRUE(LvComparisonCreate(PathOf("comparison.zlv")));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("comparison.zlv")));
    }
    CDaoDatabase* Db() { return m_pm->GetDatabase(); }
    void Exec(const CString& sql) { Db()->Execute(sql, dbFailOnError); }
    CString Row(const CString& sql) { return LvTestRow(*Db(), sql); }
    CString Column(const CString& sql) { return LvTestColumn(*Db(), sql); }
    // Every bidder evaluated from its offers as entered.
    void EvaluateAll()
    {
        for (long id : {1L, 2L, 3L})
            ASSERT_EQ(1, m_pm->GetCalculator().CalcTenderer(Db(), id, 1, 1)) << Messages();
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
};

TEST_F(LvComparisonTest, EachBiddersTotalsRebatesGrossAndRank)
{
    EvaluateAll();
    // Offer totals of A, B, C for the positions in order.
    EXPECT_EQ(u"100,100,14,99.99,20,10,10,20,10,0,2.35,12",
              Column(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 1 ORDER BY OF_POS_ID"));
    EXPECT_EQ(u"120,90,16,90,20,8,12,21,10.99,0,100,12.55",
              Column(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 2 ORDER BY OF_POS_ID"));
    EXPECT_EQ(u"95,125,12,0,20,12,8,9.5,12,0,90,6.23",
              Column(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 3 ORDER BY OF_POS_ID"));
    // Per node 1..8: Los, trade, titles.
    EXPECT_EQ(u"249.99,249.99,239.99,10,14.35,14.35,14.35,0",
              Column(u"SELECT TS_Net FROM TendererStructure WHERE TS_TD_ID = 1 ORDER BY TS_ST_ID"));
    EXPECT_EQ(u"136.5,136.5,124.5,12,96.23,96.23,96.23,0",
              Column(u"SELECT TS_Net FROM TendererStructure WHERE TS_TD_ID = 3 ORDER BY TS_ST_ID"));
    EXPECT_EQ(u"True,True,True,False,False,False,False,False",
              Column(u"SELECT TS_NotOffered FROM TendererStructure WHERE TS_TD_ID = 3 ORDER BY TS_ST_ID"));
    // Net, rebate amount, net after rebates, gross at the LV's 7 %, gross after the cash discount, flags.
    const CString totals = u"SELECT TD_Net, TD_PlusLess, TD_NetPlusLess, TD_Gross, TD_GrossPlusLess, TD_NotOffered "
                           u"FROM Tenderer WHERE TD_ID = ";
    EXPECT_EQ(u"264.34|5.29|259.05|277.18|277.18|False", Row(totals + u"1"));
    EXPECT_EQ(u"374.54|0|348.34|372.72|372.72|False", Row(totals + u"2"));
    EXPECT_EQ(u"232.73|2.28|225.64|241.43|234.19|True", Row(totals + u"3"));
    // Range rebates lower the base of the bidder's rebate: B 374.54 - 26.20, C 232.73 - 4.81.
    EXPECT_EQ(u"26.2", Row(u"SELECT RB_GP FROM Rebate WHERE RB_TD_ID = 2"));
    EXPECT_EQ(u"4.81", Row(u"SELECT RB_GP FROM Rebate WHERE RB_TD_ID = 3"));

    // C left a position open: its lowest total does not rank it first, the complete bids come before it.
    ASSERT_EQ(1, m_pm->GetCalculator().RankTenderers(Db(), 0, 0));
    EXPECT_EQ(u"1,2,3", Column(u"SELECT TD_Order FROM Tenderer ORDER BY TD_ID"));
    ASSERT_EQ(1, m_pm->GetCalculator().RankTenderers(Db(), 0, 1));
    EXPECT_EQ(u"1,2,3", Column(u"SELECT TD_Order FROM Tenderer ORDER BY TD_ID"));
    // Complete, C is ranked by its total like the others.
    Exec(u"UPDATE Tenderer SET TD_NotOffered = False WHERE TD_ID = 3");
    ASSERT_EQ(1, m_pm->GetCalculator().RankTenderers(Db(), 0, 0));
    EXPECT_EQ(u"2,3,1", Column(u"SELECT TD_Order FROM Tenderer ORDER BY TD_ID"));
}

TEST_F(LvComparisonTest, MoneyIsRoundedHalfAwayFromZeroInSqlAsInCode)
{
    // 2 x 5.497 = 10.994 is 10.99 (a "+ 0.001" before rounding made it 11.00); 2.345 is 2.35 (rounding halves
    // to even made it 2.34); the surcharge base 124.50 x 5 % = 6.225 is 6.23.
    EvaluateAll();
    EXPECT_EQ(u"10.99", Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 9"));
    EXPECT_EQ(u"2.35", Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 11"));
    EXPECT_EQ(u"6.23", Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 3 AND OF_POS_ID = 12"));

    // Unit price computed from the total (bits 32 and 8): 100 / 3 = 33.33, and back 99.99.
    Exec(u"UPDATE Offer SET OF_GP = 100 WHERE OF_TD_ID = 1 AND OF_POS_ID = 4");
    m_pm->GetCalculator().SetOfferInputFlagSource([] { return 40L; });
    ASSERT_EQ(1, m_pm->GetCalculator().CalcTenderer(Db(), 1, 1, 1));
    EXPECT_EQ(u"33.33|99.99", Row(u"SELECT OF_EP, OF_GP FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 4"));

    // Unit price checked against material and wage (bits 32 and 8 clear): equal to the cent is no error.
    m_pm->GetCalculator().SetOfferInputFlagSource([] { return 0L; });
    Exec(u"UPDATE Offer SET OF_Material = 6.004, OF_Fee = 4 WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    Exec(u"UPDATE Offer SET OF_Material = 10, OF_Fee = 5, OF_EP = 16 WHERE OF_TD_ID = 1 AND OF_POS_ID = 9");
    ASSERT_EQ(1, m_pm->GetCalculator().CalcTenderer(Db(), 1, 1, 1));
    EXPECT_EQ(u"False|False", Row(u"SELECT OF_EpError, OF_Error FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 1"));
    EXPECT_EQ(u"True|True", Row(u"SELECT OF_EpError, OF_Error FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 9"));
    EXPECT_EQ(u"True", Row(u"SELECT TS_Error FROM TendererStructure WHERE TS_TD_ID = 1 AND TS_ST_ID = 4"));
    EXPECT_EQ(u"True", Row(u"SELECT TD_Error FROM Tenderer WHERE TD_ID = 1"));
}

TEST_F(LvComparisonTest, GrossUsesTheLvsVatNotTheOption)
{
    // The option says 19 %; the LV says 7 %: 259.05 + 18.13.
    double option = 0;
    ASSERT_TRUE(ReadSettingsDouble(u"VAT", option));
    ASSERT_DOUBLE_EQ(0.19, option);
    EvaluateAll();
    EXPECT_EQ(u"277.18", Row(u"SELECT TD_Gross FROM Tenderer WHERE TD_ID = 1"));
}

TEST_F(LvComparisonTest, RebateTotalsLinkedBothWaysAndAZeroBaseIsRefused)
{
    EvaluateAll();
    CPMCalculator& calc = m_pm->GetCalculator();
    // A: base 264.34. An amount of 10 gives 3.7830... % kept as it is (not 3.78, which would give 9.99 back).
    Exec(u"UPDATE Tenderer SET TD_PlusLess = 10 WHERE TD_ID = 1");
    ASSERT_EQ(1, calc.CalcTendererRebateFromPlusLess(Db(), 1));
    EXPECT_EQ(u"254.34", Row(u"SELECT TD_NetPlusLess FROM Tenderer WHERE TD_ID = 1"));
    ASSERT_EQ(1, calc.CalcTendererPlusLess(Db(), 1));
    EXPECT_EQ(u"10|254.34", Row(u"SELECT TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 1"));
    EXPECT_NE(u"3.78", Row(u"SELECT TD_Rebate FROM Tenderer WHERE TD_ID = 1"));
    Exec(u"UPDATE Tenderer SET TD_NetPlusLess = 250 WHERE TD_ID = 1");
    ASSERT_EQ(1, calc.CalcTendererRebateFromNetPlusLess(Db(), 1));
    EXPECT_EQ(u"14.34", Row(u"SELECT TD_PlusLess FROM Tenderer WHERE TD_ID = 1"));
    ASSERT_EQ(1, calc.CalcTendererPlusLess(Db(), 1));
    EXPECT_EQ(u"14.34|250", Row(u"SELECT TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 1"));

    // A bidder with nothing offered: both ways from an amount are refused with a message and write nothing.
    Exec(u"UPDATE Tenderer SET TD_Net = 0, TD_Rebate = 5, TD_PlusLess = 7, TD_NetPlusLess = 3 WHERE TD_ID = 2");
    Exec(u"DELETE FROM Rebate WHERE RB_TD_ID = 2");
    m_prompts->Answer(IDOK);
    m_prompts->Answer(IDOK);
    EXPECT_EQ(0, calc.CalcTendererRebateFromPlusLess(Db(), 2));
    EXPECT_EQ(0, calc.CalcTendererRebateFromNetPlusLess(Db(), 2));
    EXPECT_NE(std::string::npos, Messages().find("0"));
    EXPECT_EQ(u"5|7|3", Row(u"SELECT TD_Rebate, TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 2"));
}

TEST_F(LvComparisonTest, ParentOfferSumsItsBiddersSubPositionsOnly)
{
    EvaluateAll();
    // Bidder B's parent offer after an edit: 2 x 4 + 4 x 3 = 20 from B's own sub-offers. Change A's sub-offers to
    // show that they are not read for B.
    Exec(u"UPDATE Offer SET OF_GP = 500 WHERE OF_TD_ID = 1 AND OF_POS_ID IN (6, 7)");
    Exec(u"UPDATE Offer SET OF_GP = 0, OF_Offered = False WHERE OF_TD_ID = 2 AND OF_POS_ID = 5");
    CDaoRecordset rs(Db());
    rs.Open(dbOpenDynaset,
            u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_TD_ID = 2 AND "
            u"OF_POS_ID = 5",
            0);
    int out = -1;
    // 2: the surcharge on title 1.1.1 (position 12) followed.
    ASSERT_EQ(2, m_pm->GetCalculator().EvaluateOffer(&rs, 0, out, 1));
    rs.Close();
    EXPECT_EQ(0, out);
    EXPECT_EQ(u"20|True", Row(u"SELECT OF_GP, OF_Offered FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 5"));
    // The lazy sums pick it up per bidder.
    ASSERT_EQ(1, m_pm->GetCalculator().CalcTendererStructureSums(Db(), 0, 2, u"O", 1, 1));
    EXPECT_EQ(u"374.54|False", Row(u"SELECT TD_Net, TD_NotOffered FROM Tenderer WHERE TD_ID = 2"));
    EXPECT_EQ(u"232.73|True", Row(u"SELECT TD_Net, TD_NotOffered FROM Tenderer WHERE TD_ID = 3"));
}

TEST_F(LvComparisonTest, AQuantityTypedInTheProjectListLeavesTheBiddersLazySumsAsAFullSumGivesThem)
{
    EvaluateAll();
    auto sums = [&] {
        return Column(u"SELECT TS_Net FROM TendererStructure ORDER BY TS_TD_ID, TS_ST_ID") + u"|" +
               Column(u"SELECT TD_Net FROM Tenderer ORDER BY TD_ID") + u"|" +
               Column(u"SELECT OF_EP FROM Offer WHERE OF_POS_ID = 12 ORDER BY OF_TD_ID");
    };
    const CString before = sums();
    CGpContext title;
    title.Add(u"P", u"0");
    title.Add(u"L", u"1");
    title.Add(u"G", u"2");
    title.Add(u"T", u"3");
    title.m_nChangedNameLevel = 3;
    ASSERT_EQ(1, m_pm->OpenPositionList(title));
    // Position 1 of title 1.1.1, on which the surcharge of title 2.1.1 rests.
    COleVariant quantity(12.0);
    ASSERT_GE(m_pm->ListDataSetFieldValue(quantity, 0, u"POS_Quantity"), 1) << Messages();
    // The sums as the program asks for them: unmarked titles keep what they hold.
    for (long id : {1L, 2L, 3L})
        ASSERT_EQ(1, m_pm->CalcTendererSums(id));
    const CString lazy = sums();
    EXPECT_NE(before, lazy);
    // Every title summed from its offers again gives the same.
    for (long id : {1L, 2L, 3L})
        ASSERT_EQ(1, m_pm->GetCalculator().CalcTendererStructureSums(Db(), 0, id, u"O", 1, 1));
    EXPECT_EQ(sums(), lazy);
    EXPECT_EQ("", Messages());
}

TEST_F(LvComparisonTest, SingleOfferRowUnitPriceAndErrorFlags)
{
    EvaluateAll();
    CPMCalculator& calc = m_pm->GetCalculator();
    CDaoRecordset rs(Db());
    rs.Open(dbOpenDynaset,
            u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_TD_ID = 3 ORDER "
            u"BY OF_POS_ID",
            0);
    // Surcharge row (pos 8): its base from C's offers of positions 1 and 4.
    rs.SetAbsolutePosition(7);
    int epError = -1;
    ASSERT_EQ(1, calc.CalcOfferUnitPrice(&rs, epError));
    EXPECT_EQ(0, epError);
    EXPECT_EQ(95.0, LvVarDouble(rs.GetFieldValue(u"OF_EP")));
    // Ordinary row checked against material and wage.
    calc.SetOfferInputFlagSource([] { return 0L; });
    rs.SetAbsolutePosition(0);
    rs.Edit();
    rs.SetFieldValue(u"OF_Material", COleVariant(6.0));
    rs.SetFieldValue(u"OF_Fee", COleVariant(3.0));
    rs.Update();
    ASSERT_EQ(1, calc.CalcOfferUnitPrice(&rs, epError));
    EXPECT_EQ(1, epError);
    EXPECT_EQ(0, calc.SetOfferErrorFlag(3, &rs, u"OF_EpError", 1));
    EXPECT_EQ(u"True|True", Row(u"SELECT OF_Error, TD_Error FROM Offer, Tenderer WHERE OF_TD_ID = 3 AND OF_POS_ID = 1 "
                                u"AND TD_ID = 3"));
    EXPECT_EQ(1, calc.SetOfferErrorFlag(3, &rs, u"OF_EpError", 0));
    EXPECT_EQ(u"False|False", Row(u"SELECT OF_Error, TD_Error FROM Offer, Tenderer WHERE OF_TD_ID = 3 AND OF_POS_ID = "
                                  u"1 AND TD_ID = 3"));
    rs.Close();
}

// A row's error cleared: whether its title still holds a row of the bidder in error (the title's flag is cleared
// only when none does) and whether the bidder does (its flag), from the other rows as they stand: another row of
// the title, a row of another title, a row of a position that no longer exists (the bidder's, not the title's),
// another bidder's row (neither), and the row's own other flag.
TEST_F(LvComparisonTest, ClearingARowsErrorAsksTheTitleAndTheBidderForTheirOtherRowsInError)
{
    EvaluateAll();
    const struct
    {
        const char16_t* name;
        const char16_t* setup;
        int titleClean;
        const char16_t* bidderError;
    } cases[] = {
        {u"none", u"", 1, u"False"},
        {u"same title", u"UPDATE Offer SET OF_Error = True WHERE OF_TD_ID = 3 AND OF_POS_ID = 4", 0, u"True"},
        {u"other title", u"UPDATE Offer SET OF_Error = True WHERE OF_TD_ID = 3 AND OF_POS_ID = 9", 1, u"True"},
        {u"no position", u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Error) VALUES (3, 99, True)", 1, u"True"},
        {u"other bidder", u"UPDATE Offer SET OF_Error = True WHERE OF_TD_ID = 2 AND OF_POS_ID = 4", 1, u"False"},
        {u"own other flag", u"UPDATE Offer SET OF_GpError = True WHERE OF_TD_ID = 3 AND OF_POS_ID = 1", 0, u"True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        Exec(u"DELETE FROM Offer WHERE OF_POS_ID = 99");
        Exec(u"UPDATE Offer SET OF_Error = False, OF_EpError = False, OF_GpError = False");
        Exec(u"UPDATE Offer SET OF_Error = True, OF_EpError = True WHERE OF_TD_ID = 3 AND OF_POS_ID = 1");
        Exec(u"UPDATE Tenderer SET TD_Error = True");
        if (*c.setup)
            Exec(c.setup);
        CDaoRecordset rs(Db());
        rs.Open(dbOpenDynaset,
                u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_TD_ID = 3 "
                u"AND OF_POS_ID = 1",
                0);
        EXPECT_EQ(c.titleClean, m_pm->GetCalculator().SetOfferErrorFlag(3, &rs, u"OF_EpError", 0));
        rs.Close();
        EXPECT_EQ(c.bidderError, Row(u"SELECT TD_Error FROM Tenderer WHERE TD_ID = 3"));
    }
    EXPECT_EQ("", Messages());
}

TEST_F(LvComparisonTest, ComparabilityLeavesOutTheIdealAndUnprintedBidders)
{
    EvaluateAll();
    ASSERT_EQ(1, m_pm->GetCalculator().CalcComparable(Db(), -1));
    EXPECT_EQ(u"4", Column(u"SELECT POS_ID FROM Position WHERE POS_Comparable = False"));
    Exec(u"UPDATE Tenderer SET TD_Print = False WHERE TD_ID = 3");
    ASSERT_EQ(1, m_pm->GetCalculator().CalcComparable(Db(), 4));
    EXPECT_EQ(u"True", Row(u"SELECT POS_Comparable FROM Position WHERE POS_ID = 4"));
}

// The rows of the printed comparison and the LV print as text, from walks started on the evaluated LV.
CString PrintRows(CLVPersistanceManager& pm, bool mirror)
{
    CString text;
    CStringArray names;
    CArray<COleVariant> values;
    for (int kind; (kind = mirror ? pm.BuildPriceMirrorData(names, values) : pm.BuildLvPrintData(names, values)) != -1;)
        text += LvRowText(kind, names, values);
    return text;
}

TEST_F(LvComparisonTest, LvPrintRowsWithNumbersTimesAndMarkers)
{
    ASSERT_EQ(1, m_pm->CalcStructureSums(1));
    ASSERT_EQ(1, m_pm->ExportLvData(0));
    ExpectGolden("lv-print-rows.txt", PrintRows(*m_pm, false));
    // Only the Lose add to the running assembly time: 10 x 0.5 + 3 x 0.5 + the parent's 1 (its sub-positions'
    // 2 x 0.5) + 2 x 0.5; the alternative's time and the sub-position's own row count in no title.
    EXPECT_DOUBLE_EQ(8.5, m_pm->GetStructure().GetPrintTimeTotal());
}

TEST_F(LvComparisonTest, FormattedTextsArePrintedAndExportedByTheirWords)
{
    // A position's text and a title's pre-text as the rich-text editors store them when they carry formats.
    Exec(u"UPDATE Position SET POS_Description = '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Rohr "
         u"\\b verzinkt\\b0\\par DN 20}' WHERE POS_ID = 1");
    Exec(u"UPDATE Structure SET ST_PreText = '{\\rtf1 Vortext \\i kursiv\\i0}' WHERE ST_ID = 3");
    ASSERT_EQ(1, m_pm->CalcStructureSums(1));
    ASSERT_EQ(1, m_pm->ExportLvData(0));
    const CString rows = PrintRows(*m_pm, false);
    EXPECT_GE(rows.Find(u"POS_Description=Rohr verzinkt\\r\\nDN 20"), 0) << rows.ToUtf8(); // line ends as the row text writes them
    EXPECT_GE(rows.Find(u"Vortext kursiv"), 0) << rows.ToUtf8();
    EXPECT_LT(rows.Find(u"rtf"), 0) << rows.ToUtf8();
    // The item list of the spreadsheet exports takes the words as well.
    CArray<CItemExchange> items;
    ASSERT_EQ(1, m_pm->ExportItemList(items, 0));
    bool found = false;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        EXPECT_FALSE(IsRtfText(items[i].Description)) << items[i].Description.ToUtf8();
        found = found || items[i].Description == u"Rohr verzinkt\r\nDN 20";
    }
    EXPECT_TRUE(found);

    // The printed price comparison and its export records as well.
    EvaluateAll();
    ASSERT_EQ(1, m_pm->GetCalculator().RankTenderers(Db(), 0, 0));
    ASSERT_EQ(1, m_pm->ExportPsData(0, 1));
    const CString mirror = PrintRows(*m_pm, true);
    EXPECT_GE(mirror.Find(u"POS_Description=Rohr verzinkt\\r\\nDN 20"), 0) << mirror.ToUtf8();
    ASSERT_EQ(1, m_pm->ExportPsData(0, 1));
    found = false;
    CzanExchangeData* record = nullptr;
    for (int kind; (kind = m_pm->GetStructure().NextPsRecord(record)) != -1;) {
        std::unique_ptr<CzanExchangeData> owned(record);
        if (kind != 4)
            continue;
        const CString& description = static_cast<CItemWork*>(record)->Description;
        EXPECT_FALSE(IsRtfText(description)) << description.ToUtf8();
        found = found || description.Left(13) == u"Rohr verzinkt";
    }
    EXPECT_TRUE(found);
}

TEST_F(LvComparisonTest, PriceMirrorRowsAndExportRecords)
{
    EvaluateAll();
    ASSERT_EQ(1, m_pm->GetCalculator().RankTenderers(Db(), 0, 0));
    // The ideal bidder as the comparison builds it is checked elsewhere; here a row of its own with the lowest
    // offers of A and B, so that the blocks show it.
    ASSERT_EQ(1, m_pm->ExportPsData(0, 1));
    ExpectGolden("price-mirror-rows.txt", PrintRows(*m_pm, true));

    ASSERT_EQ(1, m_pm->ExportPsData(0, 1));
    CString text;
    CzanExchangeData* record = nullptr;
    for (int kind; (kind = m_pm->GetStructure().NextPsRecord(record)) != -1;) {
        std::unique_ptr<CzanExchangeData> owned(record);
        const CArrayEx<COffer>* offers = nullptr;
        if (kind == 4) {
            const auto& item = *static_cast<CItemWork*>(record);
            text.AppendFormat(u"item %s \"%s\" %s\n", item.Position, item.Description, item.Unit);
            offers = &item.Offers;
        } else {
            const auto& node = *static_cast<CLvStructure*>(record);
            text.AppendFormat(u"node %d %s \"%s\"\n", static_cast<int>(node.Level), node.Number, node.Name);
            offers = &node.Offers;
        }
        for (INT_PTR i = 0; i < offers->GetSize(); ++i) {
            const COffer& o = (*offers)[i];
            text.AppendFormat(u"  %ld %s offered=%ld error=%ld unit=%s ep=%s total=%s qty=%s pct=%s remark=%s\n",
                              static_cast<long>(o.TendererId), o.TendererName, static_cast<long>(o.Offered),
                              static_cast<long>(o.Marked), o.Text1, o.Text2, o.Text3, o.Text4, o.Text5, o.Text6);
        }
    }
    ExpectGolden("price-export-records.txt", text);
}

// The bidder list as "name net-after-rebates gross percent" lines.
CString ListText(const CArray<CPsTenderer>& list)
{
    CString text;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CPsTenderer& t = list[i];
        COleVariant n, g;
        const bool values = t.NamedValues.Lookup(u"TD_NetPlusLess", n) && t.NamedValues.Lookup(u"TD_Gross", g);
        text.AppendFormat(u"%s %ld %s %s %.2f%s\n", t.Name, static_cast<long>(t.Id),
                          values ? LvTestText(n) : CString(u"-"), values ? LvTestText(g) : CString(u"-"), t.Percent,
                          t.NotOffered ? u" not-offered" : u"");
    }
    return text;
}

TEST_F(LvComparisonTest, IdealAndMiddleBidderAndPercentagesOfTheBest)
{
    // C leaves position 4 open: it is ranked after the complete bids and shows no values; the ideal bidder takes
    // position 4 from those who priced it (B's 90) and is complete, with the best rebate ratio (B's); the middle
    // bidder is the mean of A and B.
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1));
    CArray<CPsTenderer> list;
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1));
    EXPECT_EQ(u"Bieter A 1 259.05 277.18 119.50\n"
              u"Bieter B 2 348.34 372.72 160.69\n"
              u"Bieter C 3 - - 0.00 not-offered\n"
              u"Mittelbieter -1 303.7 324.95 140.10\n"
              u"Idealbieter -1 216.78 231.95 100.00\n",
              ListText(list));
    // The ideal bidder's offers: the lowest total per position among the bidders who priced it.
    EXPECT_EQ(u"95,90,12,90,20,8,8,9.5,10,0,2.35,6.23",
              Column(u"SELECT OF_GP FROM Offer INNER JOIN Tenderer ON OF_TD_ID = TD_ID WHERE TD_Name = "
                     u"'_ideal_&$_593_' ORDER BY OF_POS_ID"));
    CStringArray unpriced;
    ASSERT_EQ(1, m_pm->GetUnpricedPositions(unpriced));
    EXPECT_EQ(0, unpriced.GetSize());

    // Nobody prices position 4: the ideal bidder keeps the lowest prices of all other positions, is marked as
    // not offered, is no best offer, and the position is named.
    Exec(u"UPDATE Offer SET OF_Offered = False, OF_GP = 0 WHERE OF_POS_ID = 4");
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1));
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1));
    ASSERT_EQ(5, list.GetSize());
    // 143.08 of lowest totals at B's rebate ratio (262.84 / 280.04).
    EXPECT_EQ(u"Idealbieter -1 134.29 143.69 0.00 not-offered\n", ListText(list).Mid(ListText(list).Find(u"Ideal")));
    ASSERT_EQ(1, m_pm->GetUnpricedPositions(unpriced));
    ASSERT_EQ(1, unpriced.GetSize());
    EXPECT_EQ(u"1.1.1.4", unpriced[0]);
    Exec(u"UPDATE Offer SET OF_Offered = True WHERE OF_POS_ID = 4 AND OF_TD_ID IN (1, 2)");

    // Without C: the ideal bidder has A's and B's lowest offers (254.35) and the best rebate ratio (B's,
    // 348.34 / 374.54), 236.56 after rebates, the best of all; the middle bidder is the mean of A and B.
    Exec(u"UPDATE Tenderer SET TD_Print = False WHERE TD_ID = 3");
    ASSERT_EQ(1, m_pm->CalcPriceComparison(1, 1));
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1));
    EXPECT_EQ(u"Bieter A 1 259.05 277.18 109.51\n"
              u"Bieter B 2 348.34 372.72 147.25\n"
              u"Mittelbieter -1 303.7 324.95 128.38\n"
              u"Idealbieter -1 236.56 253.12 100.00\n",
              ListText(list));
    EXPECT_EQ(u"254.35", Row(u"SELECT TD_Net FROM Tenderer WHERE TD_Name = '_ideal_&$_593_'"));
    // All bidders by name, C without values; without the ideal bidder its row is gone.
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 0, 1, 0, 1, 0, 0));
    ASSERT_EQ(3, list.GetSize());
    EXPECT_EQ(u"Bieter C", list[2].Name);
    EXPECT_EQ(0.0, list[2].Percent);
    EXPECT_EQ(u"Köln", list[0].Address.City);
    EXPECT_EQ(1, list[0].Current);
    EXPECT_EQ(u"0", Row(u"SELECT Count(*) FROM Tenderer WHERE TD_Name = '_ideal_&$_593_'"));

    // One printed bidder: it, the middle and the ideal bidder carry the same net after rebates and 100 %.
    Exec(u"UPDATE Tenderer SET TD_Print = False WHERE TD_ID = 2");
    ASSERT_EQ(1, m_pm->CalcPriceComparison(1, 1));
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1));
    EXPECT_EQ(u"Bieter A 1 259.05 277.18 100.00\n"
              u"Mittelbieter -1 259.05 277.18 100.00\n"
              u"Idealbieter -1 259.05 277.18 100.00\n",
              ListText(list));

    // No printed bidder: the middle bidder has not offered and no percentage is set.
    Exec(u"UPDATE Tenderer SET TD_Print = False");
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(u"Mittelbieter -1 - - 0.00 not-offered\n", ListText(list));
}

TEST_F(LvComparisonTest, OfferedItemsWithEachPrintedBiddersUnitPrice)
{
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1));
    CArray<CPsTenderer> list;
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 0, 0, 1, 0));
    Exec(u"UPDATE Tenderer SET TD_Print = False WHERE TD_ID = 2");
    CArray<CItemExchange> items;
    ASSERT_EQ(1, m_pm->GetOfferItems(-1, items));
    // Every position once, A's and C's unit prices in bidder order; the ideal bidder and B are left out.
    ASSERT_EQ(12, items.GetSize());
    EXPECT_EQ(u"R-20", items[0].ItemNo);
    EXPECT_EQ(u"Rohrwerk", items[0].Producer);
    ASSERT_EQ(2, items[0].Offers.GetSize());
    EXPECT_EQ(10.0, items[0].Offers[0].EP);
    EXPECT_EQ(9.5, items[0].Offers[1].EP);
    ASSERT_EQ(1, m_pm->GetOfferItems(2, items));
    ASSERT_EQ(12, items.GetSize());
    ASSERT_EQ(1, items[8].Offers.GetSize());
    EXPECT_EQ(5.497, items[8].Offers[0].EP);
}

TEST_F(LvComparisonTest, LookingAtTheComparisonChangesNeitherTheCountNorTheFile)
{
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1));
    ASSERT_EQ(1, m_pm->SaveWorkspace(PathOf("comparison.zlv")));
    ASSERT_EQ(0, m_pm->IsModified());
    const CString before = DumpAll(PathOf("comparison.zlv"));
    CArray<CPsTenderer> list;
    ASSERT_EQ(1, m_pm->CalcPriceComparison(1, 1));
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 1, 0, 1, 1));
    ASSERT_EQ(1, m_pm->CalcIdealTenderer(list, 1, 0, 1, 0, 1, 1));
    EXPECT_EQ(0, m_pm->GetCommitCount());
    EXPECT_EQ(0, m_pm->IsModified()) << "the user would be asked to save after only looking";
    ASSERT_EQ(1, m_pm->CloseWorkspace());
    EXPECT_EQ(before, DumpAll(PathOf("comparison.zlv")));
}

TEST_F(LvComparisonTest, BidderNamesAreMadeUniqueByExactComparison)
{
    Exec(u"INSERT INTO Tenderer (TD_Name, TD_Print, TD_InCircle) VALUES ('Bieter A2', True, True)");
    auto nameOf = [&](long id) {
        return Row(CString::Formatted(u"SELECT TD_Name FROM Tenderer WHERE TD_ID = %ld", id));
    };
    // "Bieter A" and "Bieter A2" are taken: the next is "Bieter A3"; the case of a letter makes no new name.
    EXPECT_EQ(u"Bieter A3", nameOf(m_pm->AddTenderer(u"Bieter A")));
    EXPECT_EQ(u"bieter a4", nameOf(m_pm->AddTenderer(u"bieter a")));
    // Wildcards are letters: "Bieter ?" and "Bieter *" are free although they would match "Bieter A" as patterns.
    EXPECT_EQ(u"Bieter ?", nameOf(m_pm->AddTenderer(u"Bieter ?")));
    EXPECT_EQ(u"Bieter %", nameOf(m_pm->AddTenderer(u"Bieter %")));
    EXPECT_EQ(u"O'Neil", nameOf(m_pm->AddTenderer(u"O'Neil")));
    EXPECT_EQ(u"O'Neil2", nameOf(m_pm->AddTenderer(u"O'Neil")));
    EXPECT_EQ(0, m_pm->AddTenderer(u""));
    // Every new bidder has its sum and offer rows.
    const long id = m_pm->AddTenderer(u"Neu");
    EXPECT_EQ(u"8|12", Row(CString::Formatted(u"SELECT (SELECT Count(*) FROM TendererStructure WHERE TS_TD_ID = %ld), "
                                              u"(SELECT Count(*) FROM Offer WHERE OF_TD_ID = %ld) FROM Project",
                                              id, id)));
}

TEST_F(LvComparisonTest, BidderFromAddressAndAddressOut)
{
    CAdressExchange address;
    address.Name = u"Kältetechnik Nord";
    address.Name2 = u"Niederlassung Kiel";
    address.CustNo = u"4711";
    address.Street = u"Hafenweg 2";
    address.Zip = u"24103";
    address.City = u"Kiel";
    address.Category = u"Kälte";
    address.Addition = u"Hof 3";
    address.Branch = u"Kältebau";
    address.Address = u"Firma";
    address.Pob = u"PF 12";
    const long id = m_pm->AddTendererFromAddress(address);
    ASSERT_GT(id, 3);
    EXPECT_EQ(0, m_pm->AddTendererFromAddress(CAdressExchange()));
    CPsTenderer t;
    m_pm->GetTendererAddress(id, t);
    EXPECT_EQ(u"Kältetechnik Nord", t.Name);
    EXPECT_EQ(u"4711", t.Address.CustNo);
    EXPECT_EQ(u"Niederlassung Kiel|Hafenweg 2|Kiel|Kälte|Hof 3|Kältebau|PF 12",
              t.Address.Name2 + u"|" + t.Address.Street + u"|" + t.Address.City + u"|" + t.Address.Category + u"|" +
                  t.Address.Addition + u"|" + t.Address.Branch + u"|" + t.Address.Pob);
    CStringArray names;
    CArray<COleVariant> values;
    m_pm->GetTendererAddressFields(id, names, values);
    ASSERT_EQ(12, names.GetSize());
    EXPECT_EQ(u"TD_CustNo", names[0]);
    EXPECT_EQ(u"4711", LvTestText(values[0]));
    EXPECT_EQ(u"Kiel", LvTestText(values[7]));
}

TEST_F(LvComparisonTest, AcceptingAnOfferCopiesPricesRebatesAndTheWholeAddress)
{
    EvaluateAll();
    Exec(u"UPDATE Tenderer SET TD_Name2 = 'Zweigstelle', TD_Address = 'Firma', TD_Category = 'SHK', TD_Addition = "
         u"'2. OG', TD_Branche = 'Sanitär', TD_POB = 'PF 9', TD_CustNo = 77 WHERE TD_ID = 2");
    ASSERT_EQ(1, m_pm->AcceptTendererOffer(2));
    // B's prices with its 10 % on Los 1 (12.00 less 10 %), in Los 2 as offered; the sums follow.
    EXPECT_EQ(u"10.8|108", Row(u"SELECT POS_EP, POS_GP FROM Position WHERE POS_ID = 1"));
    EXPECT_EQ(u"100|100", Row(u"SELECT POS_EP, POS_GP FROM Position WHERE POS_ID = 11"));
    EXPECT_EQ(u"Bieter B|Zweigstelle|Firma|SHK|2. OG|Sanitär|PF 9|77|Köln",
              Row(u"SELECT ADR_Name, ADR_Name2, ADR_Address, ADR_Category, ADR_Addition, ADR_Branche, ADR_POB, "
                  u"ADR_CustNo, ADR_City FROM Address WHERE ADR_ID = 'AN'"));
    EXPECT_EQ(u"1", Row(u"SELECT Count(*) FROM Address WHERE ADR_ID = 'AN'"));
    EXPECT_EQ(0, m_pm->AcceptTendererOffer(0));
}

TEST_F(LvComparisonTest, RebateListOfTheCurrentBidder)
{
    EvaluateAll();
    ASSERT_EQ(1, m_pm->SetCurrentTenderer(3));
    m_pm->OpenRebateList();
    CDaoRecordset* list = m_pm->GetRebateSet();
    ASSERT_EQ(1, list->GetRecordCount());
    const int count = m_pm->GetCommitCount();
    // Rows are appended from the last row on only.
    m_pm->InsertRebate(-1);
    EXPECT_EQ(1, list->GetRecordCount());
    m_pm->InsertRebate(0);
    m_pm->InsertRebate(0);
    EXPECT_EQ(2, list->GetRecordCount());
    // A rebate of 10 % on title 1.1.2 (C: 12.00) is 1.20; base 232.73 - 4.81 - 1.20, 1 % of it 2.27.
    m_pm->SetRebateFieldValue(COleVariant(static_cast<LPCTSTR>(u"1.1.2"), VT_BSTR), 1, u"RB_Position");
    m_pm->SetRebateFieldValue(COleVariant(10.0), 1, u"RB_Rebate");
    COleVariant value;
    m_pm->GetRebateFieldValue(value, 1, u"RB_GP");
    EXPECT_EQ(u"1.2", LvTestText(value));
    m_pm->GetRebateFieldValue(value, 1, u"RB_Error");
    EXPECT_EQ(u"False", LvTestText(value));
    EXPECT_EQ(u"2.27|224.45", Row(u"SELECT TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 3"));
    // A reference to nothing is marked.
    m_prompts->Answer(IDOK);
    m_pm->SetRebateFieldValue(COleVariant(static_cast<LPCTSTR>(u"7.7.7"), VT_BSTR), 1, u"RB_Position");
    m_pm->GetRebateFieldValue(value, 1, u"RB_Error");
    EXPECT_EQ(u"True", LvTestText(value));
    // Deleting the row gives the totals of the remaining one at once.
    m_pm->DeleteRebate(1, 1);
    EXPECT_EQ(u"2.28|225.64", Row(u"SELECT TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 3"));
    m_pm->GetRebateFieldValue(value, 5, u"RB_GP");
    EXPECT_TRUE(LvVarIsNull(value));
    EXPECT_GT(m_pm->GetCommitCount(), count);
}

#ifdef LVTOOL_PROGRAM
TEST_F(LvComparisonTest, LvtoolComparesTheBiddersAndPrintsTheRows)
{
    auto run = [](const std::string& args, std::string& out) {
        return LvRunProgram(std::string(LVTOOL_PROGRAM) + " " + args, out);
    };
    // The tool works on the file as a user's second program would: nobody else has it open.
    ASSERT_EQ(1, m_pm->CloseWorkspace());
    const std::string file = PathOf("comparison.zlv").ToUtf8();
    std::string out;
    ASSERT_EQ(0, run("compare '" + file + "'", out));
    ExpectGolden("lvtool-compare.txt", CString::FromUtf8(out));
    EXPECT_EQ(std::string::npos, out.find("# rows")) << "the texts of the rows only on request";
    // With the rows: the same head, then every row, all numbers with a decimal point.
    std::string rows;
    ASSERT_EQ(0, run("compare '" + file + "' --rows", rows));
    EXPECT_EQ(0u, rows.find(out));
    EXPECT_NE(std::string::npos, rows.find("\n# rows\n[1]\n"));
    EXPECT_NE(std::string::npos, rows.find("PROZ=105.26\n"));
    EXPECT_EQ(std::string::npos, rows.find("PROZ=105,26"));
    // The tool never saves: the file still has no ideal bidder and no evaluated totals.
    EXPECT_EQ(u"0", ReadText(PathOf("comparison.zlv"), u"Count(*)", u"Tenderer", u"TD_Name LIKE '_ideal_*'"));
    EXPECT_EQ(u"0", ReadText(PathOf("comparison.zlv"), u"TD_Net", u"Tenderer", u"TD_ID = 1"));
    EXPECT_EQ(1, run("compare '" + PathOf("missing.zlv").ToUtf8() + "'", out));
    EXPECT_EQ(2, run("compare", out));
}
#endif

} // namespace
