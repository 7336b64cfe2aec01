// Recordsets as the data layer uses them: navigation and counts, edit modes, AddNew with the
// last-modified bookmark, Delete then move, Find (also over a join), dynasets over joins that write
// both tables, and what a dynaset sees of changes made beside it; dynasets that read their rows on demand.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "DaoTestSchema.h"

namespace {

using daotest::DaoError;
using daotest::Scalar;

class DaoRecordsetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        daotest::Checked([&] {
            db.Create(CString::FromUtf8(daotest::NewDbPath("rs.zlv")));
            daotest::CreateLvSchema(db);
            for (int i = 1; i <= 5; ++i)
                db.Execute(CString::Formatted(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_EP, POS_Unit, "
                                              u"POS_Offered) VALUES (%d, %d, '%d', %d.5, 'm', %s)",
                                              i <= 3 ? 10 : 20, i, i, i, i % 2 ? u"True" : u"False"));
            db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('Müller')");
            db.Execute(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_EP, OF_Offered) SELECT 1, POS_ID, POS_EP * 2, True FROM Position");
        });
    }
    long Id(CDaoRecordset& rs) { return rs.GetFieldValue(u"POS_ID").lVal; }
    CDaoDatabase db;
};

TEST_F(DaoRecordsetTest, NavigationAndRecordCountFollowDao)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position ORDER BY POS_Order");
    EXPECT_FALSE(rs.IsBOF());
    EXPECT_EQ(rs.GetRecordCount(), 1);  // rows visited so far
    rs.MoveLast();
    EXPECT_EQ(rs.GetRecordCount(), 5);
    EXPECT_EQ(rs.GetAbsolutePosition(), 4);
    rs.MoveNext();  // one further: past the end
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetAbsolutePosition(), -1);
    EXPECT_EQ(DaoError([&] { rs.MoveNext(); }), 3021);
    EXPECT_EQ(DaoError([&] { rs.GetFieldValue(u"POS_ID"); }), 3021);
    rs.MovePrev();
    EXPECT_EQ(Id(rs), 5);
    rs.SetAbsolutePosition(1);
    EXPECT_EQ(Id(rs), 2);
    EXPECT_EQ(DaoError([&] { rs.SetAbsolutePosition(5); }), 3001);
    rs.MoveFirst();
    rs.MovePrev();
    EXPECT_TRUE(rs.IsBOF());
    EXPECT_EQ(DaoError([&] { rs.MovePrev(); }), 3021);
    rs.Move(3);
    EXPECT_EQ(Id(rs), 3);
    rs.Move(10);
    EXPECT_TRUE(rs.IsEOF());
    // Values come back with their DAO types.
    rs.MoveFirst();
    EXPECT_EQ(rs.GetFieldValue(u"POS_Offered").vt, VT_BOOL);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Offered").boolVal, VARIANT_TRUE);
    EXPECT_EQ(rs.GetFieldValue(u"pos_order").vt, VT_I4);  // names are case-insensitive
    EXPECT_EQ(rs.GetFieldValue(u"POS_EP").vt, VT_R8);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Unit").GetString(), u"m");
    EXPECT_EQ(rs.GetFieldValue(u"POS_Description").vt, VT_NULL);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Time").vt, VT_NULL);
    EXPECT_EQ(rs.GetFieldValue(u"POS_ServiceType").vt, VT_NULL);
    EXPECT_EQ(DaoError([&] { rs.GetFieldValue(u"POS_Nothing"); }), 3265);
    EXPECT_EQ(DaoError([&] { rs.GetFieldValue(99); }), 3265);

    CDaoRecordset none(&db);
    none.Open(dbOpenSnapshot, u"SELECT * FROM Position WHERE POS_ID < 0");
    EXPECT_TRUE(none.IsBOF());
    EXPECT_TRUE(none.IsEOF());
    EXPECT_EQ(none.GetRecordCount(), 0);
    EXPECT_EQ(DaoError([&] { none.MoveFirst(); }), 3021);

    CDaoRecordset fwd(&db);
    fwd.Open(dbOpenSnapshot, u"SELECT * FROM Position", dbForwardOnly);
    EXPECT_EQ(fwd.GetRecordCount(), 1);
    fwd.MoveNext();
    EXPECT_EQ(DaoError([&] { fwd.MovePrev(); }), 3251);
}

TEST_F(DaoRecordsetTest, EditModesAndUpdate)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"Position");  // a table name
    EXPECT_EQ(rs.GetSQL(), u"SELECT * FROM [Position]");
    EXPECT_TRUE(rs.CanUpdate());
    EXPECT_EQ(rs.GetEditMode(), dbEditNone);
    EXPECT_EQ(DaoError([&] { rs.SetFieldValue(u"POS_Unit", COleVariant(u"x")); }), 3020);
    EXPECT_EQ(DaoError([&] { rs.Update(); }), 3020);
    rs.Edit();
    EXPECT_EQ(rs.GetEditMode(), dbEditInProgress);
    rs.SetFieldValue(u"POS_Unit", COleVariant(u"Stk"));
    EXPECT_EQ(rs.GetFieldValue(u"POS_Unit").GetString(), u"Stk");  // the pending value
    // Another statement changes a different field of the same row meanwhile: it is kept.
    db.Execute(u"UPDATE Position SET POS_EP = 99 WHERE POS_ID = 1");
    rs.Update();
    EXPECT_EQ(rs.GetEditMode(), dbEditNone);
    EXPECT_EQ(Scalar(db, u"SELECT POS_Unit FROM Position WHERE POS_ID = 1"), u"Stk");
    EXPECT_EQ(Scalar(db, u"SELECT POS_EP FROM Position WHERE POS_ID = 1"), u"99");
    EXPECT_DOUBLE_EQ(rs.GetFieldValue(u"POS_EP").dblVal, 99);
    // CancelUpdate and moving discard pending values.
    rs.Edit();
    rs.SetFieldValue(u"POS_Unit", COleVariant(u"kg"));
    rs.CancelUpdate();
    EXPECT_EQ(rs.GetFieldValue(u"POS_Unit").GetString(), u"Stk");
    rs.Edit();
    rs.SetFieldValue(u"POS_Unit", COleVariant(u"kg"));
    rs.MoveNext();
    EXPECT_EQ(rs.GetEditMode(), dbEditNone);
    EXPECT_EQ(Scalar(db, u"SELECT POS_Unit FROM Position WHERE POS_ID = 1"), u"Stk");
    // Jet rules at the assignment and at the write; the counter cannot be written.
    rs.Edit();
    EXPECT_EQ(DaoError([&] { rs.SetFieldValue(u"POS_Unit", COleVariant(CString(u'x', 21))); }), 3163);
    EXPECT_EQ(DaoError([&] { rs.SetFieldValue(u"POS_ID", COleVariant(7L)); }), 3164);
    rs.SetFieldValue(u"POS_Offered", COleVariant(1L));  // any true value is stored as -1
    rs.SetFieldValue(u"POS_Quantity", COleVariant(u"2,5"));  // text converts in the user's format
    rs.SetFieldValueNull(u"POS_Position");
    rs.Update();
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Position WHERE POS_ID = 2 AND POS_Offered = True"), u"1");
    EXPECT_EQ(Scalar(db, u"SELECT POS_Quantity FROM Position WHERE POS_ID = 2"), u"2.5");
    EXPECT_EQ(Scalar(db, u"SELECT POS_Position FROM Position WHERE POS_ID = 2"), u"<null>");

    CDaoRecordset snap(&db);
    snap.Open(dbOpenSnapshot, u"SELECT * FROM Position");
    EXPECT_FALSE(snap.CanUpdate());
    EXPECT_EQ(DaoError([&] { snap.Edit(); }), 3027);
    EXPECT_EQ(DaoError([&] { snap.AddNew(); }), 3027);
}

TEST_F(DaoRecordsetTest, AddNewAndTheLastModifiedBookmark)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 10 ORDER BY POS_Order");
    rs.MoveLast();
    rs.MoveFirst();
    EXPECT_EQ(rs.GetRecordCount(), 3);
    rs.AddNew();
    EXPECT_EQ(rs.GetEditMode(), dbEditAdd);
    // The new counter value is known before Update.
    const long newId = rs.GetFieldValue(u"POS_ID").lVal;
    EXPECT_EQ(newId, 6);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Error").vt, VT_BOOL);
    rs.SetFieldValue(u"POS_ST_ID", COleVariant(10L));
    rs.SetFieldValue(u"POS_Order", COleVariant(4L));
    rs.Update();
    // The record current before AddNew stays current; the new one is counted.
    EXPECT_EQ(Id(rs), 1);
    EXPECT_EQ(rs.GetRecordCount(), 4);
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    EXPECT_EQ(Id(rs), newId);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Order").lVal, 4);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Error").boolVal, VARIANT_FALSE);
    EXPECT_EQ(rs.GetAbsolutePosition(), 3);
    // Bookmarks survive moves and edits.
    const COleVariant bm = rs.GetBookmark();
    rs.MoveFirst();
    rs.SetBookmark(bm);
    EXPECT_EQ(Id(rs), newId);

    // An empty recordset stays at its end after AddNew; the new row is reached by moving.
    CDaoRecordset empty(&db);
    empty.Open(dbOpenDynaset, u"SELECT * FROM Rebate");
    empty.AddNew();
    empty.SetFieldValue(u"RB_TD_ID", COleVariant(1L));
    empty.Update();
    EXPECT_TRUE(empty.IsEOF());
    EXPECT_EQ(empty.GetRecordCount(), 1);
    empty.MoveFirst();
    EXPECT_EQ(empty.GetFieldValue(u"RB_TD_ID").lVal, 1);
    // A failed Update leaves the edit open and writes nothing.
    CDaoRecordset tend(&db);
    tend.Open(dbOpenDynaset, u"SELECT * FROM Tenderer");
    tend.AddNew();
    tend.SetFieldValue(u"TD_Name", COleVariant(u"MÜLLER"));
    EXPECT_EQ(DaoError([&] { tend.Update(); }), 3022);
    EXPECT_EQ(tend.GetEditMode(), dbEditAdd);
    tend.CancelUpdate();
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
}

// An append-only set moved to the row it just added, as bulk inserts read the new counter: the row's fields are
// read when asked for, and what others wrote or deleted in between is seen as without that shortcut.
TEST_F(DaoRecordsetTest, TheRowJustAddedIsReadWhenAFieldIsAskedFor)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position", dbAppendOnly);
    auto add = [&](long order) {
        rs.AddNew();
        rs.SetFieldValue(u"POS_ST_ID", COleVariant(30L));
        rs.SetFieldValue(u"POS_Order", COleVariant(order));
        rs.SetFieldValue(u"POS_EP", COleVariant(2.25));
        rs.Update();
    };
    add(1);
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    EXPECT_EQ(Id(rs), 6);
    EXPECT_EQ(rs.GetFieldValue(u"POS_ID").vt, VT_I4);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Order").lVal, 1);
    EXPECT_DOUBLE_EQ(rs.GetFieldValue(u"POS_EP").dblVal, 2.25);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Error").boolVal, VARIANT_FALSE); // the column's default
    rs.Edit();
    rs.SetFieldValue(u"POS_Unit", COleVariant(u"kg"));
    rs.Update();
    EXPECT_EQ(Scalar(db, u"SELECT POS_Unit FROM Position WHERE POS_ID = 6"), u"kg");

    // Written beside the set between the insert and the move, and between the move and the read.
    add(2);
    db.Execute(u"UPDATE Position SET POS_EP = 7 WHERE POS_ID = 7", dbFailOnError);
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    EXPECT_DOUBLE_EQ(rs.GetFieldValue(u"POS_EP").dblVal, 7.0);
    add(3);
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    db.Execute(u"UPDATE Position SET POS_Order = 9 WHERE POS_ID = 8", dbFailOnError);
    EXPECT_EQ(Id(rs), 8);
    EXPECT_EQ(rs.GetFieldValue(u"POS_Order").lVal, 9);

    // Deleted beside the set: before the move, the move fails; after it, every read does, the counter's too.
    add(4);
    db.Execute(u"DELETE FROM Position WHERE POS_ID = 9", dbFailOnError);
    EXPECT_EQ(DaoError([&] { rs.SetBookmark(rs.GetLastModifiedBookmark()); }), 3167);
    add(5);
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    db.Execute(u"DELETE FROM Position WHERE POS_ID = 10", dbFailOnError);
    EXPECT_EQ(DaoError([&] { rs.GetFieldValue(u"POS_ID"); }), 3167);
    EXPECT_EQ(DaoError([&] { rs.Edit(); }), 3167);
}

TEST_F(DaoRecordsetTest, DeleteThenMove)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position ORDER BY POS_Order");
    rs.MoveLast();
    rs.SetAbsolutePosition(1);
    rs.Delete();
    EXPECT_TRUE(rs.IsDeleted());
    EXPECT_EQ(DaoError([&] { rs.GetFieldValue(u"POS_ID"); }), 3167);
    EXPECT_EQ(DaoError([&] { rs.Edit(); }), 3167);
    EXPECT_EQ(rs.GetRecordCount(), 4);
    rs.MoveNext();
    EXPECT_EQ(Id(rs), 3);
    EXPECT_EQ(rs.GetAbsolutePosition(), 1);
    rs.MovePrev();
    EXPECT_EQ(Id(rs), 1);
    // Deleting count rows from a row on, as the rebate list does.
    rs.SetAbsolutePosition(2);
    for (int i = 0; i < 2; ++i) {
        rs.Delete();
        rs.MoveNext();
    }
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Position"), u"2");
    // A row deleted by a statement beside the dynaset reads as deleted and is skipped.
    db.Execute(u"DELETE FROM Position WHERE POS_ID = 3");
    rs.MoveFirst();
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(DaoRecordsetTest, FindWithJetCriteria)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position ORDER BY POS_Order");
    EXPECT_TRUE(rs.FindFirst(u"POS_ST_ID = 20 "));
    EXPECT_EQ(Id(rs), 4);
    EXPECT_TRUE(rs.FindNext(u"POS_ST_ID = 20 "));
    EXPECT_EQ(Id(rs), 5);
    EXPECT_FALSE(rs.FindNext(u"POS_ST_ID = 20 "));
    EXPECT_EQ(Id(rs), 5);  // nothing found: the current record stays
    EXPECT_TRUE(rs.FindPrev(u"POS_Position = '2' OR POS_Position = '1'"));
    EXPECT_EQ(Id(rs), 2);
    EXPECT_TRUE(rs.FindLast(u"POS_Offered = True"));
    EXPECT_EQ(Id(rs), 5);
    EXPECT_TRUE(rs.FindFirst(u"POS_Unit = 'M' AND POS_EP > 2"));
    EXPECT_EQ(Id(rs), 2);
    EXPECT_TRUE(rs.FindFirst(u"POS_Unit like 'M*' AND POS_ID IN (SELECT OF_POS_ID FROM Offer WHERE OF_EP > 9)"));
    EXPECT_EQ(Id(rs), 5);
    EXPECT_FALSE(rs.FindFirst(u"POS_EP > 1000"));
    EXPECT_EQ(DaoError([&] { rs.FindFirst(u"POS_Nothing = 1"); }), 3070);
    // Find sees rows changed by statements beside the dynaset.
    db.Execute(u"UPDATE Position SET POS_ST_ID = 30 WHERE POS_ID = 3");
    EXPECT_TRUE(rs.FindFirst(u"POS_ST_ID = 30"));
    EXPECT_EQ(Id(rs), 3);

    // Over a join, with fields of both tables and a qualified name.
    CDaoRecordset join(&db);
    join.Open(dbOpenDynaset, u"SELECT Position.*, Offer.* FROM Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID "
                             u"WHERE Offer.OF_TD_ID = 1 ORDER BY Position.POS_Order");
    EXPECT_TRUE(join.FindFirst(u"Position.POS_ST_ID = 20 AND OF_EP > 9"));
    EXPECT_EQ(join.GetFieldValue(u"POS_ID").lVal, 5);
    EXPECT_DOUBLE_EQ(join.GetFieldValue(u"Offer.OF_EP").dblVal, 11);
}

TEST_F(DaoRecordsetTest, TheLvWalkFindsFromSavedPositions)
{
    // The walk over an LV: two snapshots, a filter per depth, the absolute position of the row last
    // visited at each depth, and qualified filters on the bidder rows with the ideal bidder's name.
    daotest::Checked([&] {
        for (const char16_t* sql : {u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (0, 1, 'L', 'L1')",
                                    u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (1, 1, 'T', 'T1')",
                                    u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (1, 2, 'T', 'T2')",
                                    u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (0, 2, 'L', 'L2')",
                                    u"UPDATE Position SET POS_ST_ID = 2 WHERE POS_ST_ID = 10",
                                    u"UPDATE Position SET POS_ST_ID = 3 WHERE POS_ST_ID = 20",
                                    u"UPDATE Structure SET ST_MustCalcSum = True WHERE ST_ID = 3",
                                    u"INSERT INTO Tenderer (TD_Name, TD_Print, TD_Order) VALUES ('_ideal_&$_593_', True, 3)",
                                    u"INSERT INTO Tenderer (TD_Name, TD_Print, TD_Order) VALUES ('Xideal_&$_593_', True, 2)",
                                    u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_Net) SELECT TD_ID, ST_ID, TD_ID * 10 FROM "
                                    u"Tenderer, Structure"})
            db.Execute(sql);
    });
    CDaoRecordset st(&db), pos(&db);
    st.Open(dbOpenSnapshot, u"SELECT Structure.*, ST_Type as Type FROM Structure ORDER BY ST_Parent, ST_Order");
    pos.Open(dbOpenSnapshot, u"SELECT Position.*, 'I' as Type FROM Position ORDER BY POS_ST_ID, POS_Order");
    ASSERT_TRUE(st.FindFirst(u"ST_Parent = 0 "));
    const long lot = st.GetAbsolutePosition();
    ASSERT_TRUE(st.FindFirst(u"ST_Parent = 1 "));
    const long title = st.GetAbsolutePosition();
    EXPECT_EQ(st.GetFieldValue(u"Type").GetString(), u"T");
    ASSERT_TRUE(pos.FindFirst(u"POS_ST_ID = 2 "));
    int positions = 1;
    while (pos.FindNext(u"POS_ST_ID = 2 "))
        ++positions;
    EXPECT_EQ(positions, 3);
    // Back up one depth: the saved position, then the next sibling.
    st.SetAbsolutePosition(title);
    ASSERT_TRUE(st.FindNext(u"ST_Parent = 1 "));
    EXPECT_EQ(st.GetFieldValue(u"ST_Name").GetString(), u"T2");
    EXPECT_FALSE(st.FindNext(u"ST_Parent = 1 "));
    st.SetAbsolutePosition(lot);
    ASSERT_TRUE(st.FindNext(u"ST_Parent = 0 "));
    EXPECT_EQ(st.GetFieldValue(u"ST_Name").GetString(), u"L2");
    // Boolean and bracketed criteria.
    EXPECT_TRUE(st.FindFirst(u"ST_Parent = 1 and ST_MustCalcSum = True"));
    EXPECT_EQ(st.GetFieldValue(u"ST_ID").lVal, 3);
    EXPECT_TRUE(st.FindFirst(u"ST_Parent = 1 AND (ST_Number = 'x' OR ST_Order = 2)"));
    EXPECT_EQ(st.GetFieldValue(u"ST_ID").lVal, 3);

    CDaoRecordset ts(&db);
    ts.Open(dbOpenSnapshot, u"SELECT TendererStructure.TS_Net, Tenderer.TD_Name, Tenderer.TD_ID, TendererStructure.TS_ST_ID, "
                            u"TendererStructure.TS_NotOffered, TendererStructure.TS_Error FROM TendererStructure INNER JOIN Tenderer ON "
                            u"TendererStructure.TS_TD_ID = Tenderer.TD_ID WHERE Tenderer.TD_Print = True ORDER BY "
                            u"TendererStructure.TS_ST_ID, Tenderer.TD_Order");
    int bidders = 0;
    for (BOOL f = ts.FindFirst(u"TendererStructure.TS_ST_ID = 2"); f; f = ts.FindNext(u"TendererStructure.TS_ST_ID = 2"))
        ++bidders;
    EXPECT_EQ(bidders, 2);  // Müller has no TD_Print
    ASSERT_TRUE(ts.FindFirst(u"TendererStructure.TS_ST_ID = 2 and Tenderer.TD_Name = '_ideal_&$_593_'"));
    EXPECT_EQ(ts.GetFieldValue(u"TD_ID").lVal, 2);
    EXPECT_DOUBLE_EQ(ts.GetFieldValue(u"TS_Net").dblVal, 20);
}

TEST_F(DaoRecordsetTest, PositionListInsertDeleteAndEditInPlace)
{
    // The tenderer's position list (positions joined with the tenderer's offers): a position added
    // through it, the list opened again with its SQL and moved to the row; rows of the project's list
    // deleted from the end moving back; and a dynaset whose rows no longer meet its condition after an
    // edit.
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT Position.*, Offer.* FROM Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID WHERE "
                           u"(((Position.POS_ST_ID)=10) AND ((Offer.OF_TD_ID)=1)) ORDER BY Position.POS_Order");
    rs.MoveLast();
    rs.SetAbsolutePosition(1);
    db.Execute(u"UPDATE Position SET POS_Order = POS_Order+1 WHERE POS_ST_ID = 10 AND POS_Order >= 2", dbFailOnError | dbSeeChanges);
    rs.AddNew();
    rs.SetFieldValue(u"POS_ST_ID", COleVariant(10L));
    rs.SetFieldValue(u"POS_Order", COleVariant(2L));
    rs.Update();
    rs.SetBookmark(rs.GetLastModifiedBookmark());
    const long id = Id(rs);
    EXPECT_EQ(Scalar(db, CString::Formatted(u"SELECT COUNT(*) AS n FROM Position WHERE POS_ID = %ld", id)), u"1");
    EXPECT_EQ(Scalar(db, CString::Formatted(u"SELECT COUNT(*) AS n FROM Offer WHERE OF_POS_ID = %ld", id)), u"0");
    const CString sql = rs.GetSQL();
    rs.Close();
    db.Execute(CString::Formatted(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Offered) SELECT TD_ID, %ld as POS_ID, False as "
                                  u"OF_Offered FROM Tenderer",
                                  id));
    rs.Open(dbOpenDynaset, sql);
    rs.SetAbsolutePosition(1);
    ASSERT_EQ(Id(rs), id);
    rs.Edit();
    rs.SetFieldValue(u"POS_Offered", COleVariant(short(-1), VT_BOOL));
    rs.SetFieldValue(u"OF_Quantity", COleVariant(3.0));
    rs.Update();
    EXPECT_EQ(Scalar(db, CString::Formatted(u"SELECT OF_Quantity FROM Offer WHERE OF_POS_ID = %ld", id)), u"3");
    db.Execute(CString::Formatted(u"UPDATE Offer SET OF_Quantity = 4.000000 WHERE OF_POS_ID = %ld", id));
    EXPECT_DOUBLE_EQ(rs.GetFieldValue(u"OF_Quantity").dblVal, 4.0);
    EXPECT_TRUE(rs.FindFirst(u"POS_Order = 3"));
    EXPECT_EQ(rs.GetAbsolutePosition(), 2);

    rs.Close();

    // Trailing rows of the project's list deleted from the end, moving back, down to none.
    CDaoRecordset list(&db);
    list.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 10 ORDER BY POS_Order");
    list.MoveLast();
    while (!list.IsBOF()) {
        list.Delete();
        list.MovePrev();
    }
    EXPECT_TRUE(list.IsEOF());
    EXPECT_EQ(list.GetRecordCount(), 0);
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Position"), u"2");

    // Packing units: every row whose unit is not yet "VE" gets it; edited rows stay in the dynaset.
    CDaoRecordset units(&db);
    units.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE (not POS_Unit like 've')");
    int edited = 0;
    for (; !units.IsEOF(); units.MoveNext()) {
        units.Edit();
        units.SetFieldValue(u"POS_Unit", COleVariant(u"VE"));
        units.Update();
        EXPECT_EQ(units.GetFieldValue(u"POS_Unit").GetString(), u"VE");
        ++edited;
    }
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Position WHERE POS_Unit <> 'VE'"), u"0");
}

TEST_F(DaoRecordsetTest, DynasetOverAJoinWritesBothTables)
{
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID WHERE OF_POS_ID = 2");
    ASSERT_TRUE(rs.CanUpdate());
    rs.Edit();
    rs.SetFieldValue(u"OF_EP", COleVariant(12.25));
    rs.SetFieldValue(u"POS_Unit", COleVariant(u"lfm"));
    rs.SetFieldValue(u"OF_Offered", COleVariant(short(0), VT_BOOL));
    rs.Update();
    EXPECT_EQ(Scalar(db, u"SELECT OF_EP FROM Offer WHERE OF_POS_ID = 2"), u"12.25");
    EXPECT_EQ(Scalar(db, u"SELECT OF_Offered FROM Offer WHERE OF_POS_ID = 2"), u"False");
    EXPECT_EQ(Scalar(db, u"SELECT POS_Unit FROM Position WHERE POS_ID = 2"), u"lfm");
    EXPECT_EQ(rs.GetFieldValue(u"POS_Unit").GetString(), u"lfm");
    CDaoFieldInfo fi;
    rs.GetFieldInfo(u"POS_Unit", fi);
    EXPECT_EQ(fi.m_strSourceTable, u"Position");
    EXPECT_EQ(fi.m_nType, dbText);
    EXPECT_EQ(fi.m_lSize, 20);
    EXPECT_TRUE(fi.m_lAttributes & dbUpdatableField);

    // A grouped query is read-only.
    CDaoRecordset grouped(&db);
    grouped.Open(dbOpenDynaset, u"SELECT POS_ST_ID, SUM(POS_EP) AS s FROM Position GROUP BY POS_ST_ID");
    EXPECT_FALSE(grouped.CanUpdate());
    EXPECT_EQ(DaoError([&] { grouped.Edit(); }), 3027);
}

TEST_F(DaoRecordsetTest, ItemsLeftJoinAddsItems)
{
    CDaoDatabase k;
    k.Create(CString::FromUtf8(daotest::NewDbPath("kalkulation.klk")));
    daotest::CreateKalkSchema(k);
    k.Execute(u"INSERT INTO FeeTypes (FT_ShortName, FT_EK, FT_VK) VALUES ('M1', 40, 55)");
    CDaoRecordset items(&k);
    items.Open(dbOpenDynaset,
               u"SELECT Items.*, FeeTypes.FT_ShortName as IT_FeeType, OtherTypes.OT_ShortName as IT_OtherType FROM (Items LEFT JOIN "
               u"OtherTypes ON Items.IT_OT_OtherType = OtherTypes.OT_ID) LEFT JOIN FeeTypes ON Items.IT_FT_FeeType = FeeTypes.FT_ID");
    EXPECT_TRUE(items.IsEOF());
    EXPECT_FALSE(items.FindFirst(u"IT_Producer = 'ACME' and IT_ItemNo = 'R-1'"));
    items.AddNew();
    items.SetFieldValue(u"IT_Producer", COleVariant(u"ACME"));
    items.SetFieldValue(u"IT_ItemNo", COleVariant(u"R-1"));
    items.SetFieldValue(u"IT_RebateGrpId", COleVariant(0L));
    items.SetFieldValue(u"IT_FT_FeeType", COleVariant(1L));
    items.Update();
    EXPECT_EQ(Scalar(k, u"SELECT COUNT(*) AS n FROM Items"), u"1");
    EXPECT_EQ(Scalar(k, u"SELECT COUNT(*) AS n FROM FeeTypes"), u"1");
    ASSERT_TRUE(items.FindFirst(u"IT_Producer = 'acme' and IT_ItemNo = 'R-1'"));
    items.Edit();
    items.SetFieldValue(u"IT_Rebate", COleVariant(0.75));
    items.Update();
    EXPECT_EQ(Scalar(k, u"SELECT IT_Rebate FROM Items"), u"0.75");
    // After a requery the joined short name is there.
    items.Requery();
    EXPECT_EQ(items.GetFieldValue(u"IT_FeeType").GetString(), u"M1");
    EXPECT_EQ(items.GetFieldValue(u"IT_OtherType").vt, VT_NULL);
}

TEST_F(DaoRecordsetTest, JoinedFieldsFollowAChangedJoinColumn)
{
    // Row fix-up: after an update that changes a join column, the fields of the joined table show
    // the row the column now refers to, without a requery; a new row shows its joined fields too.
    CDaoDatabase k;
    k.Create(CString::FromUtf8(daotest::NewDbPath("kalkulation.klk")));
    daotest::CreateKalkSchema(k);
    k.Execute(u"INSERT INTO FeeTypes (FT_ShortName, FT_EK, FT_VK) VALUES ('M1', 40, 55)");
    k.Execute(u"INSERT INTO FeeTypes (FT_ShortName, FT_EK, FT_VK) VALUES ('M2', 45, 60)");
    k.Execute(u"INSERT INTO OtherTypes (OT_ShortName, OT_EK, OT_VK) VALUES ('KR', 100, 120)");
    k.Execute(u"INSERT INTO Items (IT_Producer, IT_ItemNo, IT_RebateGrpId, IT_FT_FeeType, IT_OT_OtherType) VALUES ('ACME', 'R-1', 0, 1, 0)");
    CDaoRecordset items(&k);
    items.Open(dbOpenDynaset,
               u"SELECT Items.*, FeeTypes.FT_ShortName as IT_FeeType, OtherTypes.OT_ShortName as IT_OtherType FROM (Items LEFT JOIN "
               u"OtherTypes ON Items.IT_OT_OtherType = OtherTypes.OT_ID) LEFT JOIN FeeTypes ON Items.IT_FT_FeeType = FeeTypes.FT_ID");
    ASSERT_TRUE(items.FindFirst(u"IT_Producer = 'ACME' and IT_ItemNo = 'R-1'"));
    EXPECT_EQ(items.GetFieldValue(u"IT_FeeType").GetString(), u"M1");
    auto text = [&](const char16_t* name) {
        const COleVariant v = items.GetFieldValue(name);
        return v.vt == VT_NULL ? CString(u"<null>") : v.GetString();
    };
    struct Case
    {
        const char16_t* field;
        long value;
        const char16_t* feeType;
        const char16_t* otherType;
    };
    const Case cases[] = {
        {u"IT_FT_FeeType", 2, u"M2", u"<null>"},
        {u"IT_OT_OtherType", 1, u"M2", u"KR"},
        {u"IT_FT_FeeType", 0, u"<null>", u"KR"},  // no fee type any more
        {u"IT_FT_FeeType", 1, u"M1", u"KR"},
    };
    for (const Case& c : cases) {
        items.Edit();
        items.SetFieldValue(c.field, COleVariant(c.value));
        items.Update();
        EXPECT_EQ(text(u"IT_FeeType"), c.feeType) << CString(c.field).ToUtf8() << " = " << c.value;
        EXPECT_EQ(text(u"IT_OtherType"), c.otherType) << CString(c.field).ToUtf8() << " = " << c.value;
    }
    // A new item with a fee type shows its short name once it is reached.
    items.AddNew();
    items.SetFieldValue(u"IT_Producer", COleVariant(u"ACME"));
    items.SetFieldValue(u"IT_ItemNo", COleVariant(u"R-2"));
    items.SetFieldValue(u"IT_RebateGrpId", COleVariant(0L));
    items.SetFieldValue(u"IT_FT_FeeType", COleVariant(2L));
    items.Update();
    ASSERT_TRUE(items.FindFirst(u"IT_Producer = 'ACME' and IT_ItemNo = 'R-2'"));
    EXPECT_EQ(text(u"IT_FeeType"), u"M2");
    EXPECT_EQ(text(u"IT_OtherType"), u"<null>");
    // The other rows keep theirs.
    ASSERT_TRUE(items.FindFirst(u"IT_ItemNo = 'R-1'"));
    EXPECT_EQ(items.GetFieldValue(u"IT_FeeType").GetString(), u"M1");
}

TEST_F(DaoRecordsetTest, DynasetSeesChangesSnapshotDoesNot)
{
    CDaoRecordset dyn(&db), snap(&db);
    dyn.Open(dbOpenDynaset, u"SELECT * FROM Position ORDER BY POS_Order");
    snap.Open(dbOpenSnapshot, u"SELECT * FROM Position ORDER BY POS_Order");
    db.Execute(u"UPDATE Position SET POS_Unit = 'kg'");
    db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order) VALUES (10, 9)");
    EXPECT_EQ(dyn.GetFieldValue(u"POS_Unit").GetString(), u"kg");
    EXPECT_EQ(snap.GetFieldValue(u"POS_Unit").GetString(), u"m");
    dyn.MoveLast();
    EXPECT_EQ(dyn.GetRecordCount(), 5);  // rows added by others appear after Requery
    dyn.Requery();
    dyn.MoveLast();
    EXPECT_EQ(dyn.GetRecordCount(), 6);
    // Two recordsets on the same rows: an update through one is read by the other.
    CDaoRecordset other(&db);
    other.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 6");
    dyn.Edit();
    dyn.SetFieldValue(u"POS_Unit", COleVariant(u"t"));
    dyn.Update();
    EXPECT_EQ(other.GetFieldValue(u"POS_Unit").GetString(), u"t");
}

// Every field of every row, visited from the last row back, as text (the value's type first).
std::vector<CString> Rows(CDaoRecordset& rs)
{
    std::vector<CString> out;
    if (rs.IsBOF() && rs.IsEOF())
        return out;
    rs.MoveLast();
    for (long r = rs.GetRecordCount() - 1; r >= 0; --r) {
        rs.SetAbsolutePosition(r);
        CString line;
        for (short f = 0; f < rs.GetFieldCount(); ++f) {
            const COleVariant v = rs.GetFieldValue(f);
            line += CString::Formatted(u"%d:%s|", static_cast<int>(v.vt), AfxVariantToText(v));
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(DaoRecordsetTest, RowsOnDemandReadWhatAWholeReadReads)
{
    struct Case
    {
        const char16_t* sql;
        bool onDemand; // whether the fields can be read back by the rows' keys
    } cases[] = {
        {u"SELECT * FROM Position WHERE POS_ST_ID = 10 ORDER BY POS_Order DESC", true},
        {u"SELECT Position.*, Offer.* FROM Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID WHERE "
         u"(((Position.POS_ST_ID)=20) AND ((Offer.OF_TD_ID)=1)) ORDER BY Position.POS_Order",
         true},
        {u"SELECT * FROM Position LEFT JOIN Offer ON Offer.OF_POS_ID = Position.POS_ID AND Offer.OF_EP > 5", true},
        {u"SELECT POS_ID, POS_EP * 2 AS twice FROM Position", false},
        {u"SELECT * FROM Position WHERE POS_ST_ID = 99", true},
    };
    daotest::Checked([&] {
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Description) VALUES (10, 7, 'Rohr Ü DN 50')");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.sql).ToUtf8());
        daotest::Checked([&] {
        CDaoRecordset whole(&db), lazy(&db);
        whole.Open(dbOpenDynaset, c.sql);
        lazy.SetRowsOnDemand(TRUE);
        lazy.Open(dbOpenDynaset, c.sql);
        EXPECT_TRUE(whole.IsLoadedWhole());
        EXPECT_EQ(lazy.IsLoadedWhole(), !c.onDemand);
        EXPECT_EQ(lazy.GetFieldCount(), whole.GetFieldCount());
        EXPECT_EQ(lazy.GetRecordCount(), whole.GetRecordCount());
        EXPECT_EQ(Rows(lazy), Rows(whole));
        });
    }
    // The parameters of a query definition reach the read of the keys.
    daotest::Checked([&] {
        CDaoQueryDef qd(&db);
        qd.Create(nullptr, u"PARAMETERS pSt Long; SELECT * FROM Position WHERE POS_ST_ID = pSt ORDER BY POS_Order");
        qd.SetParamValue(0, COleVariant(20L));
        CDaoRecordset byDef(&db);
        byDef.SetRowsOnDemand(TRUE);
        byDef.Open(&qd, dbOpenDynaset);
        EXPECT_FALSE(byDef.IsLoadedWhole());
        byDef.MoveLast();
        EXPECT_EQ(byDef.GetRecordCount(), 2);
        EXPECT_EQ(Id(byDef), 5);
    });
}

TEST_F(DaoRecordsetTest, FieldsReadWithKeysGiveEveryRowAsOpened)
{
    // Per query: a field's values of every row, read by walking the set, against what the open hands out.
    const char16_t* queries[] = {
        u"SELECT * FROM Position WHERE POS_ST_ID = 10 ORDER BY POS_Order DESC",
        u"SELECT Position.*, Offer.* FROM Offer INNER JOIN [Position] ON Offer.OF_POS_ID = Position.POS_ID WHERE "
        u"(((Position.POS_ST_ID)=20) AND ((Offer.OF_TD_ID)=1)) ORDER BY Position.POS_Order",
        u"SELECT POS_ID, POS_Description, POS_EP, POS_EP * 2 AS twice FROM Position ORDER BY POS_ID",
        u"SELECT * FROM Position WHERE POS_ST_ID = 99",
    };
    daotest::Checked([&] {
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Description, POS_EP) VALUES (10, 7, 'Rohr Ü', 2.5)");
    });
    CStringArray along;
    along.Add(u"pos_description"); // names as the set gives its fields, in any case
    along.Add(u"POS_EP");
    auto walked = [](CDaoRecordset& rs, LPCTSTR name) {
        std::vector<CString> out;
        for (long r = 0; r < rs.GetRecordCount(); ++r) {
            rs.SetAbsolutePosition(r);
            const COleVariant v = rs.GetFieldValue(name);
            out.push_back(CString::Formatted(u"%d:%s", static_cast<int>(v.vt), AfxVariantToText(v)));
        }
        return out;
    };
    auto opened = [](const CArray<COleVariant>& values) {
        std::vector<CString> out;
        for (INT_PTR i = 0; i < values.GetSize(); ++i)
            out.push_back(CString::Formatted(u"%d:%s", static_cast<int>(values[i].vt), AfxVariantToText(values[i])));
        return out;
    };
    for (const char16_t* sql : queries) {
        SCOPED_TRACE(CString(sql).ToUtf8());
        daotest::Checked([&] {
            for (BOOL onDemand : {TRUE, FALSE}) {
                CDaoRecordset rs(&db), whole(&db);
                rs.SetRowsOnDemand(onDemand);
                rs.SetFieldsReadWithKeys(along);
                rs.Open(dbOpenDynaset, sql);
                whole.Open(dbOpenDynaset, sql);
                if (!(whole.IsBOF() && whole.IsEOF()))
                    whole.MoveLast();
                CArray<COleVariant> names, prices, ids;
                ASSERT_TRUE(rs.GetOpeningValues(u"POS_Description", names));
                ASSERT_TRUE(rs.GetOpeningValues(u"POS_EP", prices));
                EXPECT_EQ(opened(names), walked(whole, u"POS_Description"));
                EXPECT_EQ(opened(prices), walked(whole, u"POS_EP"));
                // A field not taken along is there only when the set was read whole.
                EXPECT_EQ(rs.GetOpeningValues(u"POS_ID", ids), rs.IsLoadedWhole());
                // Kept unconverted, the values are the same, and stay so whatever the set does afterwards.
                CDaoFieldValues keptNames, keptPrices;
                ASSERT_TRUE(rs.GetOpeningValues(u"POS_Description", keptNames));
                ASSERT_TRUE(rs.GetOpeningValues(u"POS_EP", keptPrices));
                auto kept = [](const CDaoFieldValues& values) {
                    CArray<COleVariant> all;
                    all.SetSize(values.GetSize());
                    for (INT_PTR i = 0; i < values.GetSize(); ++i)
                        values.GetValue(i, all[i]);
                    return all;
                };
                EXPECT_EQ(opened(kept(keptNames)), opened(names));
                EXPECT_EQ(opened(kept(keptPrices)), opened(prices));
                const std::vector<CString> namesBefore = opened(names), pricesBefore = opened(prices);
                // Rows visited in between change nothing; a write of this database makes the values old.
                if (!(rs.IsBOF() && rs.IsEOF()))
                    rs.MoveLast();
                EXPECT_TRUE(rs.GetOpeningValues(u"POS_EP", prices));
                db.Execute(u"UPDATE Position SET POS_EP = POS_EP + 1 WHERE POS_ST_ID = 10");
                EXPECT_FALSE(rs.GetOpeningValues(u"POS_EP", prices));
                EXPECT_EQ(prices.GetSize(), 0);
                // The rows read again with the new prices leave the kept values as they were read.
                for (long r = 0; r < rs.GetRecordCount(); ++r) {
                    rs.SetAbsolutePosition(r);
                    rs.GetFieldValue(u"POS_EP");
                }
                EXPECT_EQ(opened(kept(keptNames)), namesBefore);
                EXPECT_EQ(opened(kept(keptPrices)), pricesBefore);
                db.Execute(u"UPDATE Position SET POS_EP = POS_EP - 1 WHERE POS_ST_ID = 10");
                // The next open takes the fields along again; what was kept from the last one stays.
                rs.Requery();
                EXPECT_TRUE(rs.GetOpeningValues(u"POS_Description", names));
                rs.Close();
                EXPECT_EQ(opened(kept(keptNames)), namesBefore);
                EXPECT_EQ(opened(kept(keptPrices)), pricesBefore);
            }
        });
    }
}

TEST_F(DaoRecordsetTest, RowsOnDemandFollowChangesAndWritesAsAWholeRead)
{
    // The same walk on a set read whole and on one read on demand gives the same observations, with changes
    // made beside the set before its rows were first visited and writes through the set.
    auto walk = [&](bool onDemand) {
        daotest::Checked([&] {
            db.Execute(u"DELETE FROM Position");
            for (int i = 1; i <= 6; ++i)
                db.Execute(CString::Formatted(u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Unit, POS_EP) "
                                              u"VALUES (%d, 10, %d, 'm', %d)",
                                              100 + i, i, i));
        });
        std::vector<CString> seen;
        auto note = [&](CDaoRecordset& rs) {
            seen.push_back(rs.IsEOF() || rs.IsBOF() ? CString(u"-")
                                                    : CString::Formatted(u"%ld %s %s", Id(rs),
                                                                         rs.GetFieldValue(u"POS_Unit").GetString(),
                                                                         AfxVariantToText(rs.GetFieldValue(u"POS_EP"))));
        };
        daotest::Checked([&] {
            CDaoRecordset rs(&db);
            rs.SetRowsOnDemand(onDemand ? TRUE : FALSE);
            rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 10 ORDER BY POS_Order");
            db.Execute(u"UPDATE Position SET POS_Unit = 'kg' WHERE POS_ID = 103");
            db.Execute(u"DELETE FROM Position WHERE POS_ID = 104");
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
                note(rs);
            seen.push_back(CString::Formatted(u"count %ld", rs.GetRecordCount()));
            rs.SetAbsolutePosition(1);
            rs.Edit();
            rs.SetFieldValue(u"POS_EP", COleVariant(9.5));
            rs.Update();
            note(rs);
            rs.AddNew();
            rs.SetFieldValue(u"POS_ST_ID", COleVariant(10L));
            rs.SetFieldValue(u"POS_Order", COleVariant(9L));
            rs.SetFieldValue(u"POS_Unit", COleVariant(u"t"));
            rs.Update();
            rs.SetBookmark(rs.GetLastModifiedBookmark());
            seen.push_back(rs.GetFieldValue(u"POS_Unit").GetString());
            seen.push_back(rs.FindFirst(u"POS_Unit = 'kg'") ? CString(u"found") : CString(u"none"));
            note(rs);
            rs.Delete();
            rs.MoveNext();
            note(rs);
            rs.MoveLast();
            seen.push_back(CString::Formatted(u"count %ld", rs.GetRecordCount()));
        });
        seen.push_back(Scalar(db, u"SELECT COUNT(*) AS n FROM Position") + u" " +
                       Scalar(db, u"SELECT POS_EP FROM Position WHERE POS_ID = 102"));
        return seen;
    };
    const std::vector<CString> whole = walk(false);
    EXPECT_EQ(walk(true), whole);
    ASSERT_GE(whole.size(), 5u);
    EXPECT_EQ(whole[2], u"103 kg 3"); // changed beside the set
    EXPECT_EQ(whole[3], u"105 m 5");  // the deleted row is passed over
}

TEST_F(DaoRecordsetTest, AClonedSnapshotSharesTheRowsAsReadAndMovesOnItsOwn)
{
    daotest::Checked([&] {
        CDaoRecordset snap(&db), clone(&db), fresh(&db);
        snap.Open(dbOpenSnapshot, u"SELECT * FROM Position WHERE POS_ID > 1 ORDER BY POS_Order DESC");
        fresh.Open(dbOpenSnapshot, u"SELECT * FROM Position WHERE POS_ID > 1 ORDER BY POS_Order DESC");
        snap.MoveLast();
        snap.MoveFirst();
        clone.OpenClone(&snap);
        EXPECT_EQ(clone.GetRecordCount(), 4) << "the rows its source has seen";
        EXPECT_EQ(clone.GetSQL(), snap.GetSQL());
        EXPECT_EQ(clone.CanUpdate(), FALSE);
        // Its own cursor: moving one leaves the other where it was.
        snap.SetAbsolutePosition(2);
        clone.MoveLast();
        EXPECT_EQ(Id(snap), 3);
        EXPECT_EQ(Id(clone), 2);
        EXPECT_EQ(Rows(clone), Rows(fresh));

        // The rows stay as they were read, through a change of the table and the source's close.
        db.Execute(u"UPDATE Position SET POS_Unit = 'kg'");
        snap.Close();
        clone.MoveFirst();
        EXPECT_EQ(clone.GetFieldValue(u"POS_Unit").GetString(), u"m");
        EXPECT_EQ(Rows(clone), Rows(fresh));
        // Requery reads them anew, for the clone alone.
        clone.Requery();
        EXPECT_EQ(clone.GetFieldValue(u"POS_Unit").GetString(), u"kg");
        EXPECT_EQ(fresh.GetFieldValue(u"POS_Unit").GetString(), u"m");
        // A clone of an empty snapshot is empty.
        snap.Open(dbOpenSnapshot, u"SELECT * FROM Position WHERE POS_ID < 0");
        clone.OpenClone(&snap);
        EXPECT_TRUE(clone.IsBOF() && clone.IsEOF());
        EXPECT_EQ(clone.GetRecordCount(), 0);
    });
    CDaoRecordset closed(&db), clone(&db);
    EXPECT_EQ(DaoError([&] { clone.OpenClone(&closed); }), 3420);
    EXPECT_EQ(DaoError([&] { clone.OpenClone(&clone); }), 3420);
    EXPECT_FALSE(clone.IsOpen());
}

TEST_F(DaoRecordsetTest, AClonedDynasetFollowsAndWritesItsTables)
{
    daotest::Checked([&] {
        CDaoRecordset dyn(&db), clone(&db);
        dyn.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = 10 ORDER BY POS_Order");
        clone.OpenClone(&dyn);
        EXPECT_EQ(clone.CanUpdate(), TRUE);
        clone.MoveLast();
        EXPECT_EQ(clone.GetRecordCount(), 3);
        clone.Edit();
        clone.SetFieldValue(u"POS_Unit", COleVariant(u"t"));
        clone.Update();
        dyn.MoveLast();
        EXPECT_EQ(dyn.GetFieldValue(u"POS_Unit").GetString(), u"t");
        db.Execute(u"UPDATE Position SET POS_Unit = 'kg' WHERE POS_ID = 1");
        clone.MoveFirst();
        EXPECT_EQ(clone.GetFieldValue(u"POS_Unit").GetString(), u"kg");
    });
}

}  // namespace
