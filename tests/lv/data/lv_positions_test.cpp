// The position list of a title (project and bidder rows), editing a field with its questions and follow-ups,
// inserting and deleting positions with their order, sub-position links, offers and surcharge references.
#include <string>

#include <gtest/gtest.h>

#include "LvPositionTest.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvValues.h"

namespace {

using LvPositionListTest = LvPositionTest;

CString Values(const CArray<COleVariant>& values)
{
    CString text;
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        text += (i ? u"|" : u"") + LvTestText(values[i]);
    return text;
}

TEST_F(LvPositionListTest, RowsOfTheProjectAndOfABidder)
{
    Open(Spec(2));
    CArray<COleVariant> values;
    CStringArray names;
    for (const char16_t* n : {u"POS_Position", u"NoSuchColumn", u"POS_EP"})
        names.Add(n);
    // Nothing is open yet, and a context without a title opens nothing.
    EXPECT_EQ(0, pm->ListDataGetRow(values, 0, names));
    CGpContext none = TitleCtx(-1);
    EXPECT_EQ(0, pm->OpenPositionList(none));

    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    EXPECT_EQ(14, pm->ListDataGetRowCount());
    // A name that is no column ends the row: one value, still 1.
    EXPECT_EQ(1, pm->ListDataGetRow(values, 0, names));
    EXPECT_EQ(u"1", Values(values));
    names.RemoveAll();
    names.Add(u"POS_ID");
    names.Add(u"OF_EP");
    EXPECT_EQ(1, pm->ListDataGetRow(values, 1, names));
    EXPECT_EQ(u"2", Values(values));
    EXPECT_EQ(0, pm->ListDataGetRow(values, 14, names));
    EXPECT_EQ(0, pm->ListDataGetRow(values, -1, names));

    // A bidder's rows carry both sides; a position without an offer of that bidder is not in its list.
    Exec(u"DELETE FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 5");
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3, 2)));
    EXPECT_EQ(13, pm->ListDataGetRowCount());
    names.Add(u"POS_EP");
    EXPECT_EQ(1, pm->ListDataGetRow(values, 4, names));
    EXPECT_EQ(3, values.GetSize());
    EXPECT_EQ(u"6", LvTestText(values[0]));
    EXPECT_EQ(1, pm->GetSubPositionCount(1, 0)); // row 1 is a parent
    EXPECT_EQ(0, pm->GetSubPositionCount(0, 0));
}

TEST_F(LvPositionListTest, TrailingEmptyPositionsGoWhenTheListIsLeftUnlessLocked)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        Open(Spec(), !locked);
        if (locked)
            pm->UpdateProjectFlags(1);
        for (int i = 0; i < 3; ++i)
            Exec(CString::Formatted(u"INSERT INTO Position (POS_ST_ID, POS_Order) VALUES (3, %d)", 15 + i));
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
        pm->OpenPositionList(TitleCtx(4));
        EXPECT_EQ(locked ? u"17" : u"14", Row(u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 3"));
        pm.reset();
    }
}

struct EditCase
{
    long id;
    const char16_t* field;
    COleVariant value;
    const char16_t* query; // read back after the edit
    const char16_t* expected;
};

TEST_F(LvPositionListTest, FieldEditsNormaliseAndRoundOnlyMoney)
{
    Open(Spec());
    // Position 1 without list price and item number: a typed price also becomes its list price.
    Exec(u"UPDATE Position SET POS_ListEP = 0, POS_ItemNo = '', POS_Rebate = 0, POS_EkRebate = 0 WHERE POS_ID = 1");
    const EditCase cases[] = {
        {1, u"POS_Action", COleVariant(CString(u"a")), u"SELECT POS_Action FROM Position WHERE POS_ID = 1", u""},
        {1, u"POS_Action", COleVariant(CString(u"H")), u"SELECT POS_Action, POS_Unit FROM Position WHERE POS_ID = 1",
         u"H|h"},
        {1, u"POS_Action", COleVariant(CString(u"")), u"SELECT POS_Action FROM Position WHERE POS_ID = 1", u""},
        {12, u"POS_Producer", COleVariant(CString(u"acme")),
         u"SELECT POS_Action, POS_Producer FROM Position WHERE POS_ID = 12", u"<null>|ACME"},
        {14, u"POS_Unit", COleVariant(CString(u"Stk")), u"SELECT POS_Unit FROM Position WHERE POS_ID = 14", u"%"},
        {1, u"POS_EP", COleVariant(12.345),
         u"SELECT POS_EP, POS_ListEP, POS_Rebate, POS_EkRebate, POS_CalcType FROM Position WHERE POS_ID = 1",
         u"12.35|12.35|1|1|P"},
        {1, u"POS_EP", COleVariant(-12.345), u"SELECT POS_EP, POS_GP FROM Position WHERE POS_ID = 1", u"-12.35|-12.35"},
        // Quantities, factors and times keep every digit.
        {1, u"POS_Quantity", COleVariant(1.23456789), u"SELECT POS_Quantity FROM Position WHERE POS_ID = 1",
         u"1.23456789"},
        {1, u"POS_MaterialAdditional", COleVariant(0.123456789),
         u"SELECT POS_MaterialAdditional FROM Position WHERE POS_ID = 1", u"0.123456789"},
        {1, u"POS_Time", COleVariant(12.3456), u"SELECT POS_Time FROM Position WHERE POS_ID = 1", u"12.3456"},
        {1, u"POS_Description", COleVariant(CString(u"Rohr 'DN 20'; DELETE")),
         u"SELECT POS_Description FROM Position WHERE POS_ID = 1", u"Rohr 'DN 20'; DELETE"},
    };
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    for (const EditCase& c : cases) {
        SCOPED_TRACE(CString(c.field).ToUtf8() + " " + LvTestText(c.value).ToUtf8());
        COleVariant value = c.value;
        const long row =
            LvTextToLong(Row(CString::Formatted(u"SELECT POS_Order FROM Position WHERE POS_ID = %ld", c.id))) - 1;
        EXPECT_GE(pm->ListDataSetFieldValue(value, row, c.field), 1);
        EXPECT_EQ(CString(c.expected), Row(c.query));
    }
    EXPECT_EQ("", Messages());
}

TEST_F(LvPositionListTest, AQuantityReachesOffersParentTitleAndSurcharge)
{
    Open(Spec(2));
    // The surcharge position 14 refers to the title; position 3 is a sub-position of 2.
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    Exec(u"UPDATE Structure SET ST_MustCalcSum = False");
    const CString parentBefore = Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 2");
    const CString surchargeBefore = Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 14");
    COleVariant quantity(7.1234567);
    EXPECT_EQ(2, pm->ListDataSetFieldValue(quantity, 2, u"POS_Quantity")); // the row and its parent
    EXPECT_EQ(u"7.1234567,7.1234567", Col(u"SELECT OF_Quantity FROM Offer WHERE OF_POS_ID = 3"));
    EXPECT_NE(parentBefore, Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 2"));
    EXPECT_EQ(Row(u"SELECT SUM(POS_GP) FROM Position WHERE POS_OverPosition_ID = 2"),
              Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 2"));
    EXPECT_EQ(u"True", Row(u"SELECT ST_MustCalcSum FROM Structure WHERE ST_ID = 3"));
    EXPECT_NE(surchargeBefore, Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 14"));
    // Each bidder's offer is evaluated at once; its surcharge on the title brings that bidder's title sums up to
    // date, so nothing is left marked.
    EXPECT_EQ(u"False,False", Col(u"SELECT TS_MustCalcSum FROM TendererStructure WHERE TS_ST_ID = 3"));
}

TEST_F(LvPositionListTest, UnitPriceQuestionsComeBeforeAnyChange)
{
    Open(Spec());
    Exec(u"UPDATE Position SET POS_Offered = False WHERE POS_ID = 1");
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    for (long id : {1L, 14L}) {
        SCOPED_TRACE(id);
        const CString before = PositionRow(id);
        const CString dependencies = Col(u"SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = 14");
        m_prompts->Answer(IDNO);
        COleVariant price(99.0);
        EXPECT_EQ(1, pm->ListDataSetFieldValue(price, id - 1, u"POS_EP"));
        EXPECT_EQ(before, PositionRow(id));
        EXPECT_EQ(dependencies, Col(u"SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = 14"));
    }
    EXPECT_EQ("Soll diese Position jetzt angeboten werden?|Wollen Sie die automatische Berechnung der "
              "Zu-/Abschlagsposition ausschalten?",
              Messages());
    // Yes turns the surcharge position into a priced one without references.
    m_prompts->Answer(IDYES);
    COleVariant price(99.0);
    EXPECT_EQ(1, pm->ListDataSetFieldValue(price, 13, u"POS_EP"));
    EXPECT_EQ(u"<null>|99|P", Row(u"SELECT POS_Action, POS_EP, POS_CalcType FROM Position WHERE POS_ID = 14"));
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM Dependency WHERE DP_POS_ID = 14"));
}

TEST_F(LvPositionListTest, InsertShiftsOrdersJoinsParentsAndGivesEveryBidderAnOffer)
{
    Open(Spec(3));
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    ASSERT_EQ(1, pm->ListDataInsert(1));
    const CString id = Row(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 2");
    EXPECT_EQ(u"1,2,3,4,5", Col(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = 3 AND POS_Order <= 6 AND POS_ID <> " +
                                id + u" ORDER BY POS_Order"));
    EXPECT_EQ(u"3", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_POS_ID = " + id));
    EXPECT_EQ(u"2|0|True",
              Row(u"SELECT POS_Position, POS_OverPosition_ID, POS_Offered FROM Position WHERE POS_ID = " + id));
    // The old second position is renumbered.
    EXPECT_EQ(u"3", Row(u"SELECT POS_Position FROM Position WHERE POS_ID = 2"));
    // Inserting at a sub-position's row gives a sub-position of the same parent.
    ASSERT_EQ(1, pm->ListDataInsert(3));
    EXPECT_EQ(u"2|U",
              Row(u"SELECT POS_OverPosition_ID, POS_Action FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 4"));
    EXPECT_EQ(u"16", Row(u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 3"));
    EXPECT_EQ(u"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
              Col(u"SELECT POS_Order FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order"));
    // At the end of the list: the last order and number, and the list shows it as its last row.
    ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    EXPECT_EQ(17, pm->ListDataGetRowCount());
    EXPECT_EQ(16, pm->ListDataGetCurrentRow());
    EXPECT_EQ(u"17|13|0", Row(u"SELECT POS_Order, POS_Position, POS_OverPosition_ID FROM Position WHERE POS_ID = "
                              u"(SELECT MAX(POS_ID) FROM Position)"));
    CArray<COleVariant> values;
    CStringArray names;
    names.Add(u"POS_Order");
    ASSERT_EQ(1, pm->ListDataGetRow(values, 16, names));
    EXPECT_EQ(u"17", LvTestText(values[0]));
    EXPECT_EQ(u"3", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_POS_ID = (SELECT MAX(POS_ID) FROM Position)"));
    // A locked LV takes no insertion.
    pm->UpdateProjectFlags(1);
    EXPECT_EQ(0, pm->ListDataInsert(0));
}

TEST_F(LvPositionListTest, DeleteUnlinksSubPositionsAndLeavesOneEmptyPosition)
{
    Open(Spec(2));
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    // The only sub-position of a parent: after deleting 4, deleting 3 makes 2 ordinary.
    Exec(u"UPDATE Position SET POS_OverPosition_ID = 0, POS_Action = '' WHERE POS_ID = 4");
    EXPECT_EQ(1, pm->ListDataDelete(2, 1));
    EXPECT_EQ(u"0", Row(u"SELECT POS_OverPosition_ID FROM Position WHERE POS_ID = 2"));
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_POS_ID = 3"));
    EXPECT_EQ(u"1,2,3,4,5,6,7,8,9,10,11,12,13",
              Col(u"SELECT POS_Order FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order"));

    // Deleting a parent makes its sub-positions ordinary positions of no kind.
    Exec(u"UPDATE Position SET POS_OverPosition_ID = -1 WHERE POS_ID = 2");
    Exec(u"UPDATE Position SET POS_OverPosition_ID = 2, POS_Action = 'U' WHERE POS_ID = 4");
    pm->OpenPositionList(TitleCtx());
    EXPECT_EQ(1, pm->ListDataDelete(1, 1));
    EXPECT_EQ(u"0|", Row(u"SELECT POS_OverPosition_ID, POS_Action FROM Position WHERE POS_ID = 4"));

    // In a bidder's list a deleted row takes the position with the offers of every bidder.
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3, 2)));
    EXPECT_EQ(1, pm->ListDataDelete(0, 1));
    EXPECT_EQ(u"0|0", Row(u"SELECT (SELECT COUNT(*) FROM Position WHERE POS_ID = 1), COUNT(*) FROM Offer WHERE "
                          u"OF_POS_ID = 1"));

    // The last position of a title leaves one fresh empty position.
    pm->OpenPositionList(TitleCtx(4));
    EXPECT_EQ(1, pm->ListDataDelete(0, 14));
    EXPECT_EQ(u"1|1", Row(u"SELECT COUNT(*), MAX(POS_Order) FROM Position WHERE POS_ST_ID = 4"));
    EXPECT_EQ(u"2", Row(u"SELECT COUNT(*) FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE "
                        u"POS_ST_ID = 4"));
}

// In the edition with the SAP connection a deleted position leaves the positions SAP priced: when every article
// left was priced, the SAP flags no longer ask for a price query.
TEST_F(LvPositionListTest, ADeletedPositionLeavesTheSapPricesOfTheSapEdition)
{
    SetEdition(u"TormakViaLV");
    Open(Spec(0));
    Exec(u"UPDATE Position SET POS_ItemNo = ''");
    Exec(u"UPDATE Position SET POS_ItemNo = 'R100' WHERE POS_ID IN (1, 5)");
    Exec(u"UPDATE Project SET PRJ_SAPFlags = 1");
    pm->GetSapPositionMap()[1] = 0;
    pm->GetSapPositionMap()[5] = 0;
    pm->m_lSapPricedCount = 2;
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    ASSERT_EQ(u"5", Row(u"SELECT POS_ID FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 5"));
    EXPECT_EQ(1, pm->ListDataDelete(4, 1));
    EXPECT_EQ(u"<no row>", Row(u"SELECT POS_ID FROM Position WHERE POS_ID = 5"));
    EXPECT_EQ(pm->GetSapPositionMap().count(5), 0u);
    EXPECT_EQ(pm->GetSapPositionMap().count(1), 1u);
    pm->UpdateSapFlags();
    EXPECT_EQ(u"1", Row(u"SELECT PRJ_SAPFlags FROM Project"));
}

TEST_F(LvPositionListTest, InsertInsideARangeJoinsItAndRenumberingFlagsMovedReferences)
{
    LvRecordingShell shell;
    Open(Spec(1));
    // Surcharge 14 on positions 1.1.1.3 to 1.1.1.6 (ids 5 to 8); a rebate and a surcharge row name 1.1.1.7.
    Exec(u"UPDATE Position SET POS_Description = '1.1.1.3 BIS 1.1.1.6' WHERE POS_ID = 14");
    Exec(u"DELETE FROM Rebate");
    Exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate, RB_Error) VALUES (1, '1.1.1.7', 2, False)");
    Exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate, RB_Error) VALUES (1, '1.1.1.1', 2, False)");
    Exec(u"DELETE FROM Additional");
    Exec(u"INSERT INTO Additional (AD_Position, AD_MaterialAdditional, AD_FeeAdditional, AD_Error) VALUES ('1.1.1.7', "
         u"1.1, 1.1, False)");
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    {
        CDaoRecordset rs(&Db());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 14");
        EXPECT_EQ(2, pm->UpdatePositionDependencies(rs, 0));
    }
    EXPECT_EQ(u"5,6,7,8", Col(u"SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = 14 ORDER BY DP_SRC_ID"));
    m_prompts->Answer(IDOK, u"Wegen der automatischen Nummerierung");
    ASSERT_EQ(1, pm->ListDataInsert(5)); // before id 6, inside the range
    const CString id = Row(u"SELECT MAX(POS_ID) FROM Position");
    EXPECT_EQ(u"5,6,7,8," + id, Col(u"SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = 14 ORDER BY DP_SRC_ID"));
    // Renumbering moved the numbers: the surcharge, the rebate row and the surcharge-table row on 1.1.1.7 are
    // marked, the rebate on 1.1.1.1 (before the insertion) is not.
    EXPECT_EQ(u"True", Row(u"SELECT POS_DepError FROM Position WHERE POS_ID = 14"));
    EXPECT_EQ(u"True,False", Col(u"SELECT RB_Error FROM Rebate ORDER BY RB_ID"));
    EXPECT_EQ(u"True", Row(u"SELECT AD_Error FROM Additional"));
    EXPECT_NE(std::string::npos, Messages().find("Rabatt 1.1.1.7"));
    // The output view keeps the same list for the user to work through after the box is closed.
    ASSERT_FALSE(m_prompts->Texts().empty());
    EXPECT_EQ(shell.output, std::vector<CString>{m_prompts->Texts().back()});

    // Without automatic renumbering nothing is flagged and nothing is said.
    Exec(u"UPDATE Rebate SET RB_Error = False");
    Exec(u"UPDATE Position SET POS_DepError = False");
    pm->StoreProjectFlags(0, 1);
    m_prompts->Clear();
    ASSERT_EQ(1, pm->ListDataInsert(1));
    EXPECT_EQ(1, pm->ListDataDelete(1, 1));
    EXPECT_EQ(u"False,False", Col(u"SELECT RB_Error FROM Rebate ORDER BY RB_ID"));
    EXPECT_EQ(u"False", Row(u"SELECT POS_DepError FROM Position WHERE POS_ID = 14"));
    EXPECT_EQ("", Messages());
    EXPECT_EQ(shell.output.size(), 1u) << "nor in the output view";
}

// The reference rows are read before each insert; while no text names a position they are kept from one insert
// to the next. A text changed in between (by a statement, through a recordset) is read again and checked.
TEST_F(LvPositionListTest, AReferenceTextChangedBetweenInsertsIsCheckedAtTheNextOne)
{
    Open(Spec(1));
    Exec(u"DELETE FROM Rebate");
    Exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate, RB_Error) VALUES (1, '1.1', 2, False)");
    Exec(u"DELETE FROM Additional");
    Exec(u"INSERT INTO Additional (AD_Position, AD_MaterialAdditional, AD_FeeAdditional, AD_Error) VALUES ('1', "
         u"1.1, 1.1, False)");
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    m_prompts->Answer(IDOK, u"Wegen der automatischen Nummerierung");
    ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    EXPECT_EQ(u"False", Row(u"SELECT RB_Error FROM Rebate"));
    EXPECT_EQ(u"False", Row(u"SELECT AD_Error FROM Additional"));
    Exec(u"UPDATE Rebate SET RB_Position = '1.1.1.7'");
    {
        CDaoRecordset rs(&Db());
        rs.Open(dbOpenDynaset, u"SELECT AD_Position FROM Additional");
        rs.Edit();
        rs.SetFieldValue(u"AD_Position", COleVariant(u"1.1.1.8"));
        rs.Update();
    }
    ASSERT_EQ(1, pm->ListDataInsert(5)); // before id 6: 1.1.1.7 and 1.1.1.8 move on
    EXPECT_EQ(u"True", Row(u"SELECT RB_Error FROM Rebate"));
    EXPECT_EQ(u"True", Row(u"SELECT AD_Error FROM Additional"));
}

// After an insert at a title's top level the surcharges on single positions of that title are looked at; that
// there are none is kept from one insert to the next. A reference written in between by any path (a statement,
// a recordset, a rollback that brings one back) is found at the next insert inside its range, and the scratch
// table is left empty by an insert that finds nothing, whatever was written into it before.
TEST_F(LvPositionListTest, ASurchargeReferenceWrittenBetweenInsertsIsFoundAtTheNextOne)
{
    Open(Spec(1));
    // Surcharge 14 on 1.1.1.3 to 1.1.1.6 (ids 5 to 8, orders 5 to 8); no renumbering, so nothing asks.
    Exec(u"UPDATE Position SET POS_Description = '1.1.1.3 BIS 1.1.1.6' WHERE POS_ID = 14");
    Exec(u"DELETE FROM Dependency WHERE DP_SRC_TYPE = 'I'");
    pm->StoreProjectFlags(0, 1);
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    const CString sources = u"SELECT DP_SRC_ID FROM Dependency WHERE DP_POS_ID = 14 AND DP_SRC_TYPE = 'I' ORDER BY "
                            u"DP_SRC_ID";
    const CString newest = u"SELECT MAX(POS_ID) FROM Position";
    auto insertAtEnd = [&] {
        ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
        ASSERT_EQ(1, pm->ListDataInsert(pm->ListDataGetRowCount()));
    };
    auto insertInRange = [&] { ASSERT_EQ(1, pm->ListDataInsert(5)); }; // before order 6: id 8 stays after it
    insertAtEnd();
    EXPECT_EQ(u"", Col(sources));
    // A statement.
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (14, 5, 'I')");
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (14, 8, 'I')");
    insertInRange();
    EXPECT_EQ(u"5,8," + Row(newest), Col(sources));

    // A recordset.
    Exec(u"DELETE FROM Dependency WHERE DP_SRC_TYPE = 'I'");
    insertAtEnd();
    {
        CDaoRecordset rs(&Db());
        rs.Open(dbOpenDynaset, u"SELECT * FROM Dependency");
        for (long source : {5L, 8L}) {
            rs.AddNew();
            rs.SetFieldValue(u"DP_POS_ID", COleVariant(14L));
            rs.SetFieldValue(u"DP_SRC_ID", COleVariant(source));
            rs.SetFieldValue(u"DP_SRC_TYPE", COleVariant(CString(u"I")));
            rs.Update();
        }
    }
    insertInRange();
    EXPECT_EQ(u"5,8," + Row(newest), Col(sources));

    // A rollback that brings the references back.
    Exec(u"DELETE FROM Dependency WHERE DP_SRC_TYPE = 'I' AND DP_SRC_ID NOT IN (5, 8)");
    Db().m_pWorkspace->BeginTrans();
    Exec(u"DELETE FROM Dependency WHERE DP_SRC_TYPE = 'I'");
    insertAtEnd();
    EXPECT_EQ(u"", Col(sources));
    Db().m_pWorkspace->Rollback();
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    insertInRange();
    EXPECT_EQ(u"5,8," + Row(newest), Col(sources));

    // The scratch table written by another path is emptied as before.
    Exec(u"DELETE FROM Dependency WHERE DP_SRC_TYPE = 'I'");
    insertAtEnd();
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM tempGP"));
    Exec(u"INSERT INTO tempGP (TMP_ID, TMP_GP) VALUES (1, 2)");
    insertAtEnd();
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM tempGP"));
}

// The current bidder is kept between the writes of a list; a change of the project row by any path is read.
TEST_F(LvPositionListTest, TheCurrentBidderFollowsEveryChangeOfTheProjectRow)
{
    Open(Spec(1));
    ASSERT_EQ(1, pm->SetCurrentTenderer(2));
    EXPECT_EQ(2, pm->GetCurrentTendererID());
    Exec(u"UPDATE Project SET PRJ_TD_ID = 3");
    EXPECT_EQ(3, pm->GetCurrentTendererID());
    Db().m_pWorkspace->BeginTrans();
    ASSERT_EQ(1, pm->SetCurrentTenderer(1));
    EXPECT_EQ(1, pm->GetCurrentTendererID());
    Db().m_pWorkspace->Rollback();
    EXPECT_EQ(3, pm->GetCurrentTendererID());
}

} // namespace

#ifdef LVTOOL_PROGRAM
namespace {

TEST_F(LvPositionListTest, LvtoolPrintsPositionsAndEditsOneField)
{
    LvFixtureSpec spec = Spec(1);
    spec.lose = 1;
    spec.tradesPerLos = 1;
    ASSERT_TRUE(LvFixtureCreate(PathOf("tool pos.zlv"), spec));
    const std::string file = "'" + PathOf("tool pos.zlv").ToUtf8() + "'";
    auto run = [](const std::string& args, std::string& out) {
        return LvRunProgram(std::string(LVTOOL_PROGRAM) + " " + args, out);
    };
    std::string out;
    ASSERT_EQ(0, run("positions " + file + " 1.1.1", out));
    ExpectGolden("lvtool-positions.txt", CString::FromUtf8(out));
    // The quantity as a user types it; the total and the offers follow.
    ASSERT_EQ(0, run("set " + file + " 1.1.1.1 POS_Quantity '2,5'", out));
    ASSERT_EQ(0, run("positions " + file + " 1.1.1", out));
    EXPECT_EQ(0u, out.find("1.1.1.1\t-\t2.500\t"));
    EXPECT_EQ(u"2.5", ReadText(PathOf("tool pos.zlv"), u"OF_Quantity", u"Offer", u"OF_POS_ID = 1"));
    // A sub-position by its place; a unit price on a surcharge position asks first: with --no nothing changes,
    // and the tool says so with exit code 1.
    ASSERT_EQ(0, run("set " + file + " '1.1.1#3' POS_Description 'Bogen 90°'", out));
    EXPECT_EQ(u"Bogen 90°", ReadText(PathOf("tool pos.zlv"), u"POS_Description", u"Position", u"POS_ID = 3"));
    const CString surcharge = ReadText(PathOf("tool pos.zlv"), u"POS_EP", u"Position", u"POS_ID = 14");
    ASSERT_EQ(1, run("set " + file + " 1.1.1.11 POS_EP 5 --no", out));
    EXPECT_EQ(surcharge, ReadText(PathOf("tool pos.zlv"), u"POS_EP", u"Position", u"POS_ID = 14"));
    EXPECT_EQ(u"%", ReadText(PathOf("tool pos.zlv"), u"POS_Action", u"Position", u"POS_ID = 14"));
    // Unknown positions, nodes and columns are refused.
    EXPECT_EQ(1, run("set " + file + " 1.1.1.99 POS_EP 5", out));
    EXPECT_EQ(1, run("set " + file + " 1.1.1.1 NoColumn 5", out));
    EXPECT_EQ(1, run("positions " + file + " 7", out));
    EXPECT_EQ(2, run("set " + file + " 1.1.1.1", out));
}

} // namespace
#endif

namespace {

TEST_F(LvPositionListTest, OfferInputColumnsSwitchWithoutLeavingThePriceUncomputable)
{
    Open(Spec());
    // The defaults: material 8, wage 16, total price by hand 64 (and bit 2).
    ASSERT_EQ(90, pm->GetOfferInputFlags());
    pm->SetOfferInputField(32); // material and total on: the unit price by hand is refused
    EXPECT_EQ(90, pm->GetOfferInputFlags());
    EXPECT_NE(std::string::npos, Messages().find("Einzelpreises"));
    pm->ClearOfferInputField(64);
    pm->SetOfferInputField(32);
    EXPECT_EQ(90 - 64 + 32, pm->GetOfferInputFlags());
    pm->SetOfferInputField(64); // material and unit price on: the total switches the unit price off
    EXPECT_EQ(90, pm->GetOfferInputFlags());
}

} // namespace

namespace {

// A row the bid's file marked is the user's once he edits it: the mark goes, and a recalculation of the bidder does not
// set it again; a row he left keeps it.
TEST_F(LvPositionListTest, AnEditedOfferRowLosesTheMarkOfTheFile)
{
    Open(Spec(2));
    Exec(u"UPDATE Offer SET OF_FileError = True, OF_GpError = True, OF_Error = True WHERE OF_TD_ID = 2 AND OF_POS_ID "
         u"IN (1, 7)");
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3, 2)));
    COleVariant price(12.5);
    ASSERT_GE(pm->ListDataSetFieldValue(price, 0, CString(u"OF_EP")), 1);
    ASSERT_EQ(1, pm->CalcTenderer(2));
    EXPECT_EQ(u"7", Col(u"SELECT OF_POS_ID FROM Offer WHERE OF_TD_ID = 2 AND OF_FileError = True AND OF_GpError = "
                        u"True AND OF_Error = True"));
    EXPECT_EQ(u"True", Row(u"SELECT TD_Error FROM Tenderer WHERE TD_ID = 2"));
}

// Typing into a bidder's list evaluates the offer row at once: unit price and total, offered state, the bidder's
// not-offered and error flags, its title marks, its parent offer; the whole-bidder evaluation then finds nothing
// left to change on those rows.
TEST_F(LvPositionListTest, AnOfferEditEvaluatesTheRowWithoutAComparison)
{
    Open(Spec(2));
    // Bidder 2 has not priced position 1 yet, so it and title 3 with its parents are incomplete; no marks.
    Exec(u"UPDATE Offer SET OF_Offered = False, OF_EP = 0, OF_GP = 0, OF_Material = 0, OF_Fee = 0 WHERE OF_TD_ID = 2 "
         u"AND OF_POS_ID = 1");
    Exec(u"UPDATE TendererStructure SET TS_MustCalcSum = False, TS_NotOffered = False, TS_Error = False");
    Exec(u"UPDATE TendererStructure SET TS_NotOffered = True WHERE TS_TD_ID = 2 AND TS_ST_ID IN (1, 2, 3)");
    Exec(u"UPDATE Tenderer SET TD_NotOffered = False, TD_Error = False");
    Exec(u"UPDATE Tenderer SET TD_NotOffered = True WHERE TD_ID = 2");
    const CString otherBidder = Row(u"SELECT * FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 1");
    const CString surchargeBefore = Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 14");
    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3, 2)));
    auto edit = [&](long position, const char16_t* field, COleVariant value) {
        const long row =
            LvTextToLong(Row(CString::Formatted(u"SELECT POS_Order FROM Position WHERE POS_ID = %ld", position))) - 1;
        return pm->ListDataSetFieldValue(value, row, field);
    };
    auto offer = [&](long position) {
        return Row(CString::Formatted(u"SELECT OF_EP, OF_GP, OF_Offered, OF_EpError, OF_Error FROM Offer WHERE "
                                      u"OF_TD_ID = 2 AND OF_POS_ID = %ld",
                                      position));
    };
    auto bidder = [&] { return Row(u"SELECT TD_NotOffered, TD_Error FROM Tenderer WHERE TD_ID = 2"); };
    // Title 3 and its trade 2 and Los 1, for bidder 2.
    auto structure = [&](const char16_t* column) {
        return Col(CString::Formatted(u"SELECT %s FROM TendererStructure WHERE TS_TD_ID = 2 AND TS_ST_ID IN (1, 2, 3) "
                                      u"ORDER BY TS_ST_ID",
                                      column));
    };

    // A unit price offers the row: total from the quantity, the bidder and its title are no longer incomplete.
    const double quantity = LvVarDouble(DaoLookup(&Db(), u"OF_Quantity", u"Offer", u"OF_TD_ID = 2 AND OF_POS_ID = 1"));
    EXPECT_GE(edit(1, u"OF_EP", COleVariant(12.345)), 2); // the row and the bidder's surcharge on the title
    EXPECT_EQ(LvTestText(COleVariant(RoundMoney(12.35 * quantity))),
              Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 1"));
    EXPECT_EQ(u"True", Row(u"SELECT OF_Offered FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 1"));
    EXPECT_EQ(u"False|False", bidder());
    EXPECT_EQ(u"False,False,False", structure(u"TS_NotOffered"));
    EXPECT_EQ(u"False", Col(u"SELECT DISTINCT TS_MustCalcSum FROM TendererStructure WHERE TS_TD_ID = 1"));
    EXPECT_NE(surchargeBefore, Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 14"));
    EXPECT_EQ(otherBidder, Row(u"SELECT * FROM Offer WHERE OF_TD_ID = 1 AND OF_POS_ID = 1"));

    // A quantity changes the total at the price as entered.
    edit(1, u"OF_Quantity", COleVariant(4.0));
    EXPECT_EQ(u"12.35|49.4|True|False|False", offer(1));

    // Checked against material and wage: a disagreeing price marks the row, the bidder and its structure; a
    // matching one clears them again.
    pm->ClearOfferInputField(8);
    ASSERT_EQ(u"12.35|49.4|True|False|False", offer(1));
    ASSERT_EQ(u"False|False", bidder());
    edit(1, u"OF_Material", COleVariant(10.0));
    edit(1, u"OF_Fee", COleVariant(5.0));
    EXPECT_EQ(u"12.35|49.4|True|True|True", offer(1));
    EXPECT_EQ(u"False|True", bidder());
    EXPECT_EQ(u"True,True,True", structure(u"TS_Error"));
    edit(1, u"OF_EP", COleVariant(15.0));
    EXPECT_EQ(u"15|60|True|False|False", offer(1));
    EXPECT_EQ(u"False|False", bidder());
    EXPECT_EQ(u"False,False,False", structure(u"TS_Error"));

    // With the unit price computed from the total, a typed total gives the price and the total it makes.
    pm->ClearOfferInputField(64);
    pm->SetOfferInputField(8);
    pm->SetOfferInputField(32);
    edit(1, u"OF_Quantity", COleVariant(3.0));
    edit(1, u"OF_GP", COleVariant(CString(u"100")));
    EXPECT_EQ(u"33.33|99.99|True|False|False", offer(1));

    // A sub-position's offer carries on to its parent's offer, from this bidder's sub-offers only: per unit their
    // sum, in total that times the parent's quantity, as the LV's own parent.
    Exec(u"UPDATE Offer SET OF_GP = 1000 WHERE OF_TD_ID = 1 AND OF_POS_ID IN (3, 4)");
    edit(3, u"OF_GP", COleVariant(CString(u"30")));
    const double subs = std::stod(Row(u"SELECT SUM(OF_GP) FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID IN (3, 4)").ToUtf8());
    const double parentQuantity = std::stod(Row(u"SELECT OF_Quantity FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 2").ToUtf8());
    ASSERT_NE(parentQuantity, 1.0);
    EXPECT_NEAR(std::stod(Row(u"SELECT OF_EP FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 2").ToUtf8()), subs, 0.001);
    EXPECT_NEAR(std::stod(Row(u"SELECT OF_GP FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 2").ToUtf8()),
                RoundMoney(subs * parentQuantity), 0.001);
    // The parent is open while one of its sub-positions is, and offered again with it.
    edit(3, u"OF_Offered", COleVariant(false));
    EXPECT_EQ(u"False", Row(u"SELECT OF_Offered FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 2"));
    EXPECT_EQ(u"True|False", bidder());
    edit(3, u"OF_Offered", COleVariant(true));
    EXPECT_EQ(u"True", Row(u"SELECT OF_Offered FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 2"));
    EXPECT_EQ(u"False|False", bidder());

    // Not offered: the bidder and the title are incomplete again; an alternative position leaves the bidder as it is.
    edit(5, u"OF_Offered", COleVariant(false));
    EXPECT_EQ(u"False|False", bidder());
    edit(1, u"OF_Offered", COleVariant(false));
    EXPECT_EQ(u"False", Row(u"SELECT OF_Offered FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = 1"));
    EXPECT_EQ(u"True|False", bidder());
    EXPECT_EQ(u"True,True,True", structure(u"TS_NotOffered"));

    // The whole-bidder evaluation agrees with what the edits left on the edited rows and the flags.
    const CString rows = offer(1) + u"/" + offer(2) + u"/" + offer(3);
    ASSERT_EQ(1, pm->GetCalculator().CalcTenderer(&Db(), 2, 1, 1));
    EXPECT_EQ(rows, offer(1) + u"/" + offer(2) + u"/" + offer(3));
    EXPECT_EQ(u"True|False", bidder());
    EXPECT_EQ("", Messages());
}

} // namespace

namespace {

// A quantity typed into the project's list reaches every bidder's offer of the position as if typed there: totals,
// error flags and the marks of each bidder's own structure, the parent's and the surcharge's offers; the
// whole-bidder evaluation then finds nothing left to change on those rows.
TEST_F(LvPositionListTest, AProjectQuantityEvaluatesEveryBiddersOffer)
{
    Open(Spec(2));
    pm->ClearOfferInputField(8); // entered unit prices are checked against material plus wage
    // Bidder 1 priced position 1 consistently, bidder 2 not: its unit price disagrees, though no check ran yet.
    Exec(u"UPDATE Offer SET OF_Material = 10, OF_Fee = 5, OF_EP = 15, OF_GP = 1 WHERE OF_POS_ID = 1");
    Exec(u"UPDATE Offer SET OF_EP = 12 WHERE OF_TD_ID = 2 AND OF_POS_ID = 1");
    Exec(u"UPDATE TendererStructure SET TS_MustCalcSum = False, TS_Error = False");
    Exec(u"UPDATE Tenderer SET TD_Error = False");
    auto offer = [&](long tenderer, long position) {
        return Row(CString::Formatted(u"SELECT OF_EP, OF_GP, OF_Offered, OF_EpError, OF_Error FROM Offer WHERE "
                                      u"OF_TD_ID = %ld AND OF_POS_ID = %ld",
                                      tenderer, position));
    };
    auto gp = [&](long tenderer, const CString& positions) {
        return Row(
            CString::Formatted(u"SELECT SUM(OF_GP) FROM Offer WHERE OF_TD_ID = %ld AND OF_POS_ID IN (", tenderer) +
            positions + u")");
    };
    // Title 3 with its trade 2 and Los 1, for one bidder.
    auto structure = [&](long tenderer, const char16_t* column) {
        return Col(CString::Formatted(u"SELECT %s FROM TendererStructure WHERE TS_TD_ID = %ld AND TS_ST_ID IN (1, 2, "
                                      u"3) ORDER BY TS_ST_ID",
                                      column, tenderer));
    };
    auto titleNets = [&] { return Col(u"SELECT TS_Net FROM TendererStructure WHERE TS_ST_ID = 3 ORDER BY TS_TD_ID"); };
    const CString surcharges = gp(1, u"14") + u"/" + gp(2, u"14");
    const CString netsBefore = titleNets();

    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx()));
    COleVariant quantity(4.0);
    EXPECT_EQ(1, pm->ListDataSetFieldValue(quantity, 0, u"POS_Quantity"));
    EXPECT_EQ(u"15|60|True|False|False", offer(1, 1));
    EXPECT_EQ(u"12|48|True|True|True", offer(2, 1));
    EXPECT_EQ(u"False,True", Col(u"SELECT TD_Error FROM Tenderer ORDER BY TD_ID"));
    EXPECT_EQ(u"False,False,False", structure(1, u"TS_Error"));
    EXPECT_EQ(u"True,True,True", structure(2, u"TS_Error"));
    // Each bidder's surcharge on the title follows, and with it that bidder's title sums.
    EXPECT_NE(surcharges, gp(1, u"14") + u"/" + gp(2, u"14"));
    const CString nets = titleNets();
    EXPECT_NE(netsBefore.Left(netsBefore.Find(u",")), nets.Left(nets.Find(u",")));
    EXPECT_NE(netsBefore.Mid(netsBefore.Find(u",")), nets.Mid(nets.Find(u",")));

    // A sub-position's quantity carries on to each bidder's offer of its parent, from that bidder's sub-offers.
    Exec(u"UPDATE Offer SET OF_GP = 1000 WHERE OF_POS_ID = 2");
    quantity = COleVariant(7.5);
    EXPECT_EQ(2, pm->ListDataSetFieldValue(quantity, 2, u"POS_Quantity")); // the row and its parent
    for (long tenderer : {1L, 2L}) {
        SCOPED_TRACE(tenderer);
        EXPECT_EQ(
            LvTestText(COleVariant(RoundMoney(
                7.5 * LvVarDouble(DaoLookup(&Db(), u"OF_EP", u"Offer",
                                            CString::Formatted(u"OF_TD_ID = %ld AND OF_POS_ID = 3", tenderer)))))),
            gp(tenderer, u"3"));
        const double parentQuantity = LvVarDouble(DaoLookup(
            &Db(), u"OF_Quantity", u"Offer", CString::Formatted(u"OF_TD_ID = %ld AND OF_POS_ID = 2", tenderer)));
        EXPECT_EQ(LvTestText(COleVariant(RoundMoney(std::stod(gp(tenderer, u"3, 4").ToUtf8()) * parentQuantity))),
                  gp(tenderer, u"2"));
    }

    // A kind that offers nothing (X) takes the totals of every bidder's offer away at once; the re-evaluation also
    // clears bidder 2's error once its price agrees with material plus wage.
    Exec(u"UPDATE Offer SET OF_EP = 15 WHERE OF_TD_ID = 2 AND OF_POS_ID = 1");
    COleVariant kind(CString(u"X"));
    EXPECT_GE(pm->ListDataSetFieldValue(kind, 0, u"POS_Action"), 1);
    EXPECT_EQ(u"15|0|True|False|False", offer(1, 1));
    EXPECT_EQ(u"15|0|True|False|False", offer(2, 1));
    EXPECT_EQ(u"False,False", Col(u"SELECT TD_Error FROM Tenderer ORDER BY TD_ID"));
    EXPECT_EQ(u"False,False,False", structure(2, u"TS_Error"));

    // The whole-bidder evaluation agrees with what the edits left on the offers of the edited positions.
    auto rows = [&] {
        CString text;
        for (long tenderer : {1L, 2L})
            for (long position : {1L, 2L, 3L, 4L})
                text += offer(tenderer, position) + u"/";
        return text + Col(u"SELECT TD_Error FROM Tenderer ORDER BY TD_ID") + u"/" + structure(2, u"TS_Error");
    };
    const CString edited = rows();
    for (long tenderer : {1L, 2L})
        ASSERT_EQ(1, pm->GetCalculator().CalcTenderer(&Db(), tenderer, 1, 1));
    EXPECT_EQ(edited, rows());
    EXPECT_EQ("", Messages());
}

} // namespace
