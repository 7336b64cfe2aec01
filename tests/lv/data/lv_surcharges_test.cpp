// Sub-position repair, effective quantities and the merge of equal positions; surcharges from the surcharge table
// and surcharge positions with their references, recalculation and error marks; tenderer rows and rebates on the
// LV prices; a position priced before without a list price keeps its price through recalculation.
#include <gtest/gtest.h>

#include <iterator>

#include "LvPositionTest.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LvValues.h"

namespace {

class LvSurchargeTest : public LvPositionTest
{
protected:
    // A generated LV that prices through the item calculation, with both project factors.
    void OpenCalculated(double factor)
    {
        const CString path = PathOf("calc.zlv");
        ASSERT_TRUE(LvFixtureCreate(path, Spec()));
        const CString sql = u"UPDATE Project SET PRJ_IsCalculated = True, PRJ_FeeAdditional = " + LvSqlNumber(factor) +
                            u", PRJ_MaterialAdditional = " + LvSqlNumber(factor);
        ExecuteOn(path, {sql.GetString()});
        pm = std::make_unique<CLVPersistanceManager>();
        pm->Init(nullptr);
        ASSERT_EQ(1, pm->OpenWorkspace(path));
        ASSERT_TRUE(pm->IsProjectCalculated());
    }
};

TEST_F(LvSurchargeTest, BrokenSubPositionLinksAreRepairedAfterYesAndLeftAsTheyAreAfterNo)
{
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // A parent without sub-positions (2, after its two are made ordinary), a sub-position whose parent is gone
        // (18 under 99), a kind that is null, project factors of 0; a link that is null (6) and one to a position
        // that exists without being marked as a parent (5 under 10), which is not a lost parent.
        const CString path = PathOf(answer == IDNO ? "no.zlv" : "yes.zlv");
        ASSERT_TRUE(LvFixtureCreate(path, Spec()));
        ExecuteOn(path, {u"UPDATE Position SET POS_OverPosition_ID = 0 WHERE POS_OverPosition_ID = 2",
                         u"UPDATE Position SET POS_OverPosition_ID = 999, POS_Action = 'U' WHERE POS_ID = 18",
                         u"UPDATE Position SET POS_Action = NULL WHERE POS_ID = 1",
                         u"UPDATE Position SET POS_OverPosition_ID = NULL WHERE POS_ID = 6",
                         u"UPDATE Position SET POS_OverPosition_ID = 10 WHERE POS_ID = 5",
                         u"UPDATE Project SET PRJ_FeeAdditional = 0, PRJ_MaterialAdditional = 0"});
        m_prompts->Answer(answer, u"Unterpositionen ist nicht mehr konsistent");
        pm = std::make_unique<CLVPersistanceManager>();
        pm->Init(nullptr);
        ASSERT_EQ(1, pm->OpenWorkspace(path)); // the file opens either way
        EXPECT_EQ(1u, m_prompts->Count());
        const CString links = Row(u"SELECT (SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = 2), "
                                  u"(SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = 18), "
                                  u"(SELECT POS_Action FROM Position WHERE POS_ID = 1), PRJ_FeeAdditional, "
                                  u"PRJ_MaterialAdditional, (SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = "
                                  u"6), (SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = 5) FROM Project");
        EXPECT_EQ(answer == IDNO ? u"-1|999|<null>|0|0|<null>|10" : u"0|0||1|1|0|10", links)
            << Messages()
            << Col(u"SELECT DISTINCT POS_OverPosition_ID FROM Position WHERE POS_OverPosition_ID > 0 AND "
                   u"POS_OverPosition_ID NOT IN (SELECT POS_ID FROM Position)")
                   .ToUtf8()
            << Row(u"SELECT POS_Action FROM Position WHERE POS_ID = 18").ToUtf8();
        m_prompts->Clear();
        pm.reset();
    }
}

TEST_F(LvSurchargeTest, EffectiveQuantitiesMultiplySubPositionsByTheirParent)
{
    Open(Spec());
    // Title 3: parent 2 of quantity 3 with sub-positions 3 (quantity 2) and 4 (kind A). Title 4: parent 16 is an
    // eventual position, its sub-positions never count.
    Exec(u"UPDATE Position SET POS_Quantity = 3, POS_ItemNo = 'P' WHERE POS_ID = 2");
    Exec(u"UPDATE Position SET POS_Quantity = 2, POS_ItemNo = 'S', POS_Producer = 'X', POS_Description = 'd', POS_Unit "
         u"= 'm' WHERE POS_ID = 3");
    Exec(u"UPDATE Position SET POS_Action = 'A', POS_ItemNo = 'S', POS_Producer = 'X', POS_Description = 'd', "
         u"POS_Unit = 'm' WHERE POS_ID = 4");
    Exec(u"UPDATE Position SET POS_Action = 'E' WHERE POS_ID = 16");
    Exec(u"UPDATE Position SET POS_ItemNo = 'S', POS_Producer = 'X', POS_Description = 'd', POS_Unit = 'm', "
         u"POS_Quantity = 0.1234567 WHERE POS_ID IN (17, 18)");
    CStringArray names;
    CArray<CArray<COleVariant>> rows;
    ASSERT_EQ(1, pm->CalcEffectiveQuantities(names, rows));
    ASSERT_EQ(5, names.GetSize());
    EXPECT_EQ(u"POS_Quantity", names[4]);
    CString found;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i) {
        if (LvVarText(rows[i][1]) == u"S")
            found += LvTestText(rows[i][4]);
        EXPECT_NE(u"P", LvVarText(rows[i][1])); // parents themselves are not counted
    }
    EXPECT_EQ(u"6", found);
}

// Every kind of parent at once: the sub-positions of each case are one article of their own (S0, S1 ...), 2 and 5
// of it, and the order list holds the quantity each parent gives them (or no row where they do not count).
TEST_F(LvSurchargeTest, EffectiveQuantitiesForEveryKindOfParent)
{
    struct Case
    {
        const char16_t* what;
        const char16_t* parentSet; // on the parent, besides a quantity of 3
        const char16_t* childSet;  // on its second sub-position, or nothing
        const char16_t* expected;  // the article's quantity; empty where it has no row
    };
    const Case cases[] = {
        {u"ordinary parent", u"POS_Action = ''", nullptr, u"21"},
        {u"kind A", u"POS_Action = 'A'", nullptr, u""},
        {u"kind E", u"POS_Action = 'E'", nullptr, u""},
        {u"kind B", u"POS_Action = 'B'", nullptr, u""},
        {u"a kind beginning with E", u"POS_Action = 'EX'", nullptr, u""},
        {u"a kind told by its letter as it stands", u"POS_Action = 'e'", nullptr, u"21"},
        {u"kind M", u"POS_Action = 'M'", nullptr, u"21"},
        {u"kind null", u"POS_Action = NULL", nullptr, u"21"},
        {u"a quantity below 1", u"POS_Quantity = 0.125", nullptr, u"0.875"},
        {u"no quantity", u"POS_Quantity = NULL", nullptr, u"<null>"},
        {u"another parent mark", u"POS_OverPosition_ID = -2", nullptr, u"21"},
        {u"a parent no longer marked", u"POS_OverPosition_ID = 0", nullptr, u"7"},
        {u"a sub-position of kind A", u"POS_Action = ''", u"POS_Action = 'A'", u"6"},
        {u"a sub-position under a sub-position", u"POS_Action = ''", u"POS_OverPosition_ID = POS_ID - 1", u"11"},
        {u"a sub-position whose parent is gone", u"POS_Action = ''", u"POS_OverPosition_ID = 99999", u"11"},
    };
    // Two rounds of kinds per title: parents at 2, 16, 30 ..., each with its sub-positions right after it.
    Open(Spec(0, 28));
    ASSERT_LE(std::size(cases), 16u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const long parent = 2 + 14 * static_cast<long>(i);
        ASSERT_EQ(u"-1|U|U", Row(CString::Formatted(u"SELECT (SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = "
                                                    u"%ld), (SELECT POS_Action FROM Position WHERE POS_ID = %ld), "
                                                    u"(SELECT POS_Action FROM Position WHERE POS_ID = %ld) FROM Project",
                                                    parent, parent + 1, parent + 2)));
        Exec(CString::Formatted(u"UPDATE Position SET POS_Quantity = 3 WHERE POS_ID = %ld", parent));
        Exec(CString::Formatted(u"UPDATE Position SET %s WHERE POS_ID = %ld", cases[i].parentSet, parent));
        Exec(CString::Formatted(u"UPDATE Position SET POS_ItemNo = 'S%d', POS_Producer = 'X', POS_Description = 'Teil', "
                                u"POS_Unit = 'Stk', POS_Quantity = IIf(POS_ID = %ld, 2, 5) WHERE POS_ID IN (%ld, %ld)",
                                static_cast<int>(i), parent + 1, parent + 1, parent + 2));
        if (cases[i].childSet)
            Exec(CString::Formatted(u"UPDATE Position SET %s WHERE POS_ID = %ld", cases[i].childSet, parent + 2));
    }
    CStringArray names;
    CArray<CArray<COleVariant>> rows;
    ASSERT_EQ(1, pm->CalcEffectiveQuantities(names, rows));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(CString(cases[i].what).ToUtf8());
        CString found;
        int count = 0;
        for (INT_PTR r = 0; r < rows.GetSize(); ++r) {
            if (LvVarText(rows[r][1]) == CString::Formatted(u"S%d", static_cast<int>(i))) {
                found = LvTestText(rows[r][4]);
                ++count;
            }
        }
        EXPECT_EQ(CString(cases[i].expected).IsEmpty() ? 0 : 1, count);
        EXPECT_EQ(CString(cases[i].expected), found);
    }
}

TEST_F(LvSurchargeTest, MergeAddsAQuantityOnlyWhenTheMergedPositionIsGone)
{
    for (bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        Open(Spec(1), !locked);
        // Position 5 becomes the same item as 1 (kind, article, price, unit ...); a sub-position stays apart.
        {
            CDaoRecordset one(&Db());
            one.Open(dbOpenSnapshot, u"SELECT * FROM Position WHERE POS_ID = 1");
            CDaoRecordset five(&Db());
            five.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 5");
            five.Edit();
            for (const char16_t* column : {u"POS_Action", u"POS_ItemNo", u"POS_EP", u"POS_Unit", u"POS_CostType",
                                           u"POS_Description", u"POS_ItemGroup", u"POS_EkRebate", u"POS_Producer"})
                five.SetFieldValue(column, one.GetFieldValue(column));
            five.SetFieldValue(u"POS_Quantity", COleVariant(0.25));
            five.Update();
        }
        const CString before = Row(u"SELECT POS_Quantity FROM Position WHERE POS_ID = 1");
        pm->MergeTitleQuantities();
        const CString after = Row(u"SELECT POS_Quantity, (SELECT COUNT(*) FROM Position WHERE POS_ID = 5) FROM "
                                  u"Position WHERE POS_ID = 1");
        EXPECT_EQ(locked ? before + u"|1" : u"1.25|0", after);
        pm.reset();
        m_prompts->Clear();
    }
}

TEST_F(LvSurchargeTest, NotCalculatedLvTakesListPricesOnlyForCalculatedPositions)
{
    Open(Spec());
    Exec(u"UPDATE Project SET PRJ_IsCalculated = False");
    // Position 1 is priced by hand (type P) at 77; position 5 has type K and a list price.
    Exec(u"UPDATE Position SET POS_CalcType = 'P', POS_EP = 77, POS_ListEP = 0 WHERE POS_ID = 1");
    Exec(u"UPDATE Position SET POS_ListEP = 33.5 WHERE POS_ID = 5");
    pm->ApplyAdditionals(1, 0);
    EXPECT_EQ(u"77|33.5", Row(u"SELECT (SELECT POS_EP FROM Position WHERE POS_ID = 1), (SELECT POS_EP FROM Position "
                              u"WHERE POS_ID = 5) FROM Project"));
}

TEST_F(LvSurchargeTest, SurchargeRowsSetFactorsOfCalculatedPositionsAndMarkErrors)
{
    OpenCalculated(1.0);
    Exec(u"DELETE FROM Additional");
    Exec(u"INSERT INTO Additional (AD_Position, AD_MaterialAdditional, AD_FeeAdditional, AD_Error) VALUES ('1.1.1', "
         u"1.123456789, 1.05, False)");
    Exec(u"INSERT INTO Additional (AD_Position, AD_MaterialAdditional, AD_FeeAdditional, AD_Error) VALUES ('', 2, 2, "
         u"False)");
    Exec(u"UPDATE Position SET POS_CalcType = 'P' WHERE POS_ID = 5");
    pm->ApplyAdditionals(1, 0);
    EXPECT_EQ(u"1.123456789|1.05",
              Row(u"SELECT POS_MaterialAdditional, POS_FeeAdditional FROM Position WHERE POS_ID = 1"));
    EXPECT_EQ(u"1|1", Row(u"SELECT POS_MaterialAdditional, POS_FeeAdditional FROM Position WHERE POS_ID = 15"));
    EXPECT_EQ(u"1", Row(u"SELECT POS_MaterialAdditional FROM Position WHERE POS_ID = 5")); // type P keeps its own
    EXPECT_EQ(u"False,True", Col(u"SELECT AD_Error FROM Additional ORDER BY AD_ID"));
    EXPECT_EQ("", Messages());
}

TEST_F(LvSurchargeTest, PositionPricedBeforeWithoutListPriceKeepsItsPrice)
{
    OpenCalculated(1.25);
    ASSERT_TRUE(CzanKalk::IsInitialized());
    Exec(u"DELETE FROM Additional");
    // What the calculation itself wrote for a position without list price: "MR:0,00/0,00", material 50 (a
    // purchase base of 40 with the surcharge 1.25), no labour.
    Exec(u"UPDATE Position SET POS_ListEP = 0, POS_CalcField = 'MR:0,00/0,00', POS_Material = 50, POS_EP = 50, "
         u"POS_Time = 0, POS_FT_FeeType = 0, POS_Rebate = 1, POS_EkRebate = 1 WHERE POS_ID = 1");
    for (int run = 0; run < 3; ++run) {
        pm->ApplyAdditionals(1, 0);
        EXPECT_EQ(u"50|40", Row(u"SELECT POS_EP, POS_ListEP FROM Position WHERE POS_ID = 1")) << run;
    }
}

TEST_F(LvSurchargeTest, SurchargePositionFollowsItsReferencesAndIsMarkedWhenOneBreaks)
{
    Open(Spec());
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    // Surcharge 14 on position 1.1.1.1 (id 1) alone.
    COleVariant text(CString(u"Zuschlag auf Pos. 1.1.1.1"));
    pm->ListDataSetFieldValue(text, 13, u"POS_Description");
    EXPECT_EQ(u"1|I", Row(u"SELECT DP_SRC_ID, DP_SRC_TYPE FROM Dependency WHERE DP_POS_ID = 14"));
    COleVariant quantity(4.0);
    pm->ListDataSetFieldValue(quantity, 0, u"POS_Quantity");
    EXPECT_EQ(Row(u"SELECT POS_GP FROM Position WHERE POS_ID = 1"),
              Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 14"));
    // A reference that cannot be resolved marks the position and says why.
    m_prompts->Answer(IDOK);
    COleVariant wrong(CString(u"Zuschlag auf Pos. 9.9.9.9"));
    pm->ListDataSetFieldValue(wrong, 13, u"POS_Description");
    EXPECT_EQ(u"True|0", Row(u"SELECT POS_DepError, (SELECT COUNT(*) FROM Dependency WHERE DP_POS_ID = 14) FROM "
                             u"Position WHERE POS_ID = 14"));
    EXPECT_NE(std::string::npos, Messages().find("9.9.9.9"));

    // The LV-wide check: a stored reference to a title while the text now names a position is marked.
    Exec(u"UPDATE Position SET POS_DepError = False, POS_Description = '1.1.1.1' WHERE POS_ID = 14");
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (14, 3, 'T')");
    Exec(u"UPDATE Position SET POS_DepError = False WHERE POS_ID = 28");
    Exec(u"DELETE FROM Dependency WHERE DP_POS_ID = 28");
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (28, 1, 'I')");
    Exec(u"UPDATE Position SET POS_Description = 'Pos. 1.1.1.1' WHERE POS_ID = 28");
    m_prompts->Clear();
    m_prompts->Answer(IDOK);
    pm->CheckDependencies();
    EXPECT_EQ(u"True", Row(u"SELECT POS_DepError FROM Position WHERE POS_ID = 14"));
    EXPECT_EQ(u"False", Row(u"SELECT POS_DepError FROM Position WHERE POS_ID = 28"));
    // The list says what it lists.
    EXPECT_EQ(0u, Messages().find("Die Verweise in folgenden Zuschlagspositionen sind nicht mehr gültig.\nDiese "
                                  "Zuschlagspositionen werden rot markiert.\n\n"));
    EXPECT_NE(std::string::npos, Messages().find("Titel 1.1.1.11"));
}

TEST_F(LvSurchargeTest, ReferencesThatReachThemselvesEndTheClimb)
{
    // Every fixture surcharge refers to its own title, so recomputing it reaches itself again.
    Open(Spec());
    CDaoRecordset rs(&Db());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 1");
    EXPECT_EQ(1, pm->GetStructure().RecalcPositionDependents(&Db(), rs));
}

TEST_F(LvSurchargeTest, ASurchargeOnItsOwnTitleKeepsItsBaseThroughRecalculation)
{
    // Surcharge 14 refers to its own title 3: its base is the title's net without its own total, every time.
    // The first pass reads the title's net as it was stored before; from then on nothing may move.
    Open(Spec());
    CPMCalculator& calc = pm->GetCalculator();
    ASSERT_EQ(1, calc.CalcStructureSums(&Db(), 0, u"P", 1, 1));
    ASSERT_EQ(1, calc.CalcStructureSums(&Db(), 0, u"P", 1, 1));
    const CString settled = Row(u"SELECT POS_EP, POS_GP FROM Position WHERE POS_ID = 14");
    EXPECT_NE(u"0|0", settled);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(1, calc.CalcStructureSums(&Db(), 0, u"P", 1, 1));
        EXPECT_EQ(settled, Row(u"SELECT POS_EP, POS_GP FROM Position WHERE POS_ID = 14")) << "round " << round;
    }
    EXPECT_EQ(Row(u"SELECT ROUND(ST_Net - (SELECT POS_GP FROM Position WHERE POS_ID = 14), 2) FROM Structure "
                  u"WHERE ST_ID = 3"),
              Row(u"SELECT ROUND(POS_EP, 2) FROM Position WHERE POS_ID = 14"));
}

TEST_F(LvSurchargeTest, ABiddersSurchargeOnItsOwnTitleKeepsItsBaseInEveryEvaluation)
{
    // Bidder 1's offer of surcharge 14 on its own title 3: the whole-bidder evaluation and the single row agree,
    // and neither raises it when run again.
    Open(Spec(1));
    CPMCalculator& calc = pm->GetCalculator();
    const CString offer = u"SELECT OF_EP, OF_GP FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 14";
    ASSERT_EQ(1, calc.CalcTenderer(&Db(), 1, 1, 1));
    const CString settled = Row(offer);
    EXPECT_NE(u"0|0", settled);
    EXPECT_EQ(Row(u"SELECT ROUND(TS_Net - (SELECT OF_GP FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 14), 2) FROM "
                  u"TendererStructure WHERE TS_TD_ID = 1 AND TS_ST_ID = 3"),
              Row(u"SELECT ROUND(OF_EP, 2) FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 14"));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(1, calc.CalcTenderer(&Db(), 1, 1, 1));
        EXPECT_EQ(settled, Row(offer)) << "whole bidder, round " << round;
        CDaoRecordset rs(&Db());
        rs.Open(dbOpenDynaset, u"SELECT Offer.*, Position.* FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = "
                               u"Position.POS_ID WHERE OF_TD_ID = 1 AND OF_POS_ID = 14");
        int epError = 0;
        ASSERT_EQ(1, calc.CalcOfferUnitPrice(&rs, epError));
        rs.Close();
        EXPECT_EQ(settled.Left(settled.Find(u'|')),
                  Row(u"SELECT OF_EP FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 14"))
            << "single row, round " << round;
    }
}

TEST_F(LvSurchargeTest, TenderersBecomeCurrentAndLockButTheIdealBidderNever)
{
    struct Case
    {
        std::vector<const char16_t*> names;
        const char16_t* expected; // PRJ_TD_ID | locked, after the last one
    };
    const Case cases[] = {
        {{u"Bieter A"}, u"1|1"},
        {{u"Bieter A", u"Bieter B"}, u"2|1"},
        {{u"Bieter A", u"_ideal_&$_593_"}, u"1|1"},
        {{u"_ideal_&$_593_"}, u"-1|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.names.back()).ToUtf8());
        Open(Spec(0));
        Exec(u"UPDATE Project SET PRJ_TD_ID = -1");
        for (const char16_t* name : c.names) {
            CStringArray names;
            CArray<COleVariant> values;
            names.Add(u"TD_Name");
            values.Add(COleVariant(CString(name)));
            EXPECT_GT(pm->AddTendererRows(names, values), 0);
        }
        EXPECT_EQ(CString(c.expected), Row(u"SELECT PRJ_TD_ID FROM Project") + u"|" + (pm->IsLvLocked() ? u"1" : u"0"));
        // Every bidder has a row per node and an offer per position; surcharge offers carry no quantity.
        EXPECT_EQ(Row(u"SELECT COUNT(*) * " + CString::Formatted(u"%d", static_cast<int>(c.names.size())) +
                      u" FROM Position"),
                  Row(u"SELECT COUNT(*) FROM Offer"));
        EXPECT_EQ(u"<null>", Row(u"SELECT MAX(OF_Quantity) FROM Offer WHERE OF_POS_ID = 14"));
        pm.reset();
    }
}

TEST_F(LvSurchargeTest, RebatesScaleThePricesTheyName)
{
    Open(Spec());
    const CString before = Col(u"SELECT POS_EP FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_ID");
    pm->GetStructure().ApplyRebateToPositions(&Db(), u"1.1.1", 0.0);
    pm->GetStructure().ApplyRebateToPositions(&Db(), u"", 10.0);
    EXPECT_EQ(before, Col(u"SELECT POS_EP FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_ID"));
    const double ep = LvVarDouble(pm->Lookup(u"POS_EP", u"Position", u"POS_ID = 1"));
    pm->GetStructure().ApplyRebateToPositions(&Db(), u"1.1.1", 10.0);
    EXPECT_DOUBLE_EQ(ep * 0.9, LvVarDouble(pm->Lookup(u"POS_EP", u"Position", u"POS_ID = 1")));
    pm->GetStructure().ApplyRebateToPositions(&Db(), u"1.1.1.1", -10.0);
    EXPECT_DOUBLE_EQ(ep * 0.9 * 1.1, LvVarDouble(pm->Lookup(u"POS_EP", u"Position", u"POS_ID = 1")));
}

} // namespace

namespace {

TEST_F(LvSurchargeTest, BidderClimbsFindTheOffersOfSurchargePositionsAboveAChange)
{
    Open(Spec(2));
    // Title 3's surcharge position refers to the title: every bidder's offer of it is found from the title and
    // from an offer of a position in it.
    EXPECT_EQ(2, pm->GetStructure().RecalcAllTenderersDependents(&Db(), 3));
    EXPECT_EQ(1, pm->GetStructure().RecalcTendererDependents(&Db(), 3, 2));
    EXPECT_EQ(0, pm->GetStructure().RecalcTendererDependents(&Db(), 4 + 100, 2)); // no such node
    CDaoRecordset offer(&Db());
    offer.Open(dbOpenDynaset, u"SELECT * FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    EXPECT_EQ(1, pm->GetStructure().RecalcOfferDependents(&Db(), offer));
}

TEST_F(LvSurchargeTest, EditingAndDeletingSurchargeRowsAppliesThemAgain)
{
    OpenCalculated(1.0);
    Exec(u"DELETE FROM Additional");
    Exec(u"INSERT INTO Additional (AD_Position, AD_MaterialAdditional, AD_FeeAdditional, AD_Error) VALUES ('1.1.1', "
         u"1.5, 1.5, False)");
    ASSERT_EQ(1, pm->OpenAdditionalList());
    pm->SetAdditionalFieldValue(COleVariant(1.25), 0, u"AD_MaterialAdditional");
    EXPECT_EQ(u"1.25|1.5", Row(u"SELECT POS_MaterialAdditional, POS_FeeAdditional FROM Position WHERE POS_ID = 1"));
    pm->DeleteAdditional(0, 1);
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM Additional"));
    EXPECT_EQ(u"1|1", Row(u"SELECT POS_MaterialAdditional, POS_FeeAdditional FROM Position WHERE POS_ID = 1"));
}

} // namespace
