// The catalogue's purchase data per article, fee and other-cost types, rebate groups and surcharge resets.
#include "KalkTestEnv.h"

#include "exchange/model/ExchangeUtils.h"

namespace {

// Builds an article with only producer, article number and list price set; every other field keeps
// its default.
CItemExchange Item(const CString& producer, const CString& itemNo, double listPrice)
{
    CItemExchange item;
    item.Producer = producer;
    item.ItemNo = itemNo;
    item.ListEP = listPrice;
    return item;
}

// IT_Rebate and IT_RebateGrpId of an article, read through a connection of its own.
struct ItemRow
{
    // Stays false when no row matches, and rebate and group then stay 0.
    bool found = false;
    double rebate = 0.0;
    long group = 0;
};

// Reads through its own read-only connection (Open with exclusive FALSE and read-only TRUE). This
// shows what was really stored, whatever the calculation's open recordsets hold. Apostrophes are
// escaped so that names like O'Neil fit into the quoted SQL.
ItemRow ReadItemRow(const CString& producer, const CString& itemNo)
{
    CDaoDatabase db;
    db.Open(CzanKalk::getKalkFilePath(), FALSE, TRUE);
    CDaoRecordset rs(&db);
    CString sql;
    sql.Format(u"SELECT * FROM Items WHERE IT_Producer = '%s' AND IT_ItemNo = '%s'", SqlEscapeApostrophes(producer),
               SqlEscapeApostrophes(itemNo));
    rs.Open(dbOpenSnapshot, sql);
    ItemRow row;
    if (!rs.IsEOF()) {
        row.found = true;
        AfxVariantToDouble(rs.GetFieldValue(u"IT_Rebate"), row.rebate);
        double g = 0.0;
        AfxVariantToDouble(rs.GetFieldValue(u"IT_RebateGrpId"), g);
        // The group id is read as a double and then truncated to long.
        row.group = static_cast<long>(g);
    }
    rs.Close();
    db.Close();
    return row;
}

} // namespace

// When an article has no row, getItemData resets the purchase factor to 1 and sets Material to
// list price × 1 = 20. It clears the fee type name and other amount and sets the translated
// calculation type, but it leaves the type ids alone.
TEST_F(KalkTest, ArticleWithoutRowGetsDefaults)
{
    CItemExchange item = Item(u"ACME", u"100", 20.0);
    item.EkRebate = 0.5;
    item.FeeTypeName = u"old";
    item.OtherAmount = 3.0;
    item.FeeType = 9;
    ASSERT_TRUE(CzanKalk::getItemData(item));
    EXPECT_EQ(item.EkRebate, 1.0);
    EXPECT_EQ(item.Material, 20.0);
    EXPECT_EQ(item.FeeTypeName, u"");
    EXPECT_EQ(item.OtherAmount, 0.0);
    EXPECT_EQ(item.CalcType, TravexTranslate(u"@K=Kalkulation@K"));
    EXPECT_EQ(item.FeeType, 9); // the ids stay as they were

    // An article without a producer cannot be looked up, so getItemData returns false.
    CItemExchange unnamed = Item(u"", u"100", 20.0);
    EXPECT_FALSE(CzanKalk::getItemData(unnamed));
}

// setItemRebate stores the factor and sets Material to 10 × 0.8 = 8. The read-back with list price
// 30 gives 24, so Material comes from the current list price times the stored factor; the type
// names come from the stored ids.
TEST_F(KalkTest, ArticleDataIsStoredAndReadBack)
{
    const long mo = AddFeeType(u"MO", u"Monteur", 40.0, 60.0);
    const long tr = AddOtherType(u"TR", u"Transport", 2.0, 3.0);
    CItemExchange item = Item(u"O'Neil", u"A-1", 10.0);
    ASSERT_TRUE(CzanKalk::setItemRebate(item, 0.8));
    EXPECT_DOUBLE_EQ(item.Material, 8.0);
    ASSERT_TRUE(CzanKalk::setItemData(item, u"IT_FT_FeeType", COleVariant(mo)));
    ASSERT_TRUE(CzanKalk::setItemData(item, u"IT_OT_OtherType", COleVariant(tr)));
    ASSERT_TRUE(CzanKalk::setItemData(item, u"IT_OtherAmount", COleVariant(2.5)));
    ASSERT_TRUE(CzanKalk::setItemData(item, u"IT_CalcType", COleVariant(CString(u"F"))));

    CItemExchange read = Item(u"O'Neil", u"A-1", 30.0);
    ASSERT_TRUE(CzanKalk::getItemData(read));
    EXPECT_DOUBLE_EQ(read.EkRebate, 0.8);
    EXPECT_DOUBLE_EQ(read.Material, 24.0);
    EXPECT_EQ(read.FeeTypeName, u"MO");
    EXPECT_EQ(read.FeeType, mo);
    EXPECT_EQ(read.OtherTypeName, u"TR");
    EXPECT_EQ(read.OtherType, tr);
    EXPECT_DOUBLE_EQ(read.OtherAmount, 2.5);
    EXPECT_EQ(read.CalcType, u"F");

    const ItemRow row = ReadItemRow(u"O'Neil", u"A-1");
    ASSERT_TRUE(row.found);
    EXPECT_DOUBLE_EQ(row.rebate, 0.8);
    // An article that was never put in a group keeps group 0.
    EXPECT_EQ(row.group, 0);
}

TEST_F(KalkTest, PurchasePriceAndListPrice)
{
    CItemExchange item = Item(u"ACME", u"200", 20.0);
    // setItemEK derives the factor from the list price: 15 / 20 = 0.75, and stores it in the row.
    ASSERT_TRUE(CzanKalk::setItemEK(item, 15.0));
    EXPECT_DOUBLE_EQ(item.EkRebate, 0.75);
    EXPECT_DOUBLE_EQ(ReadItemRow(u"ACME", u"200").rebate, 0.75);

    // With the row, a new list price keeps the stored factor.
    ASSERT_TRUE(CzanKalk::setItemListEP(item, 40.0));
    EXPECT_DOUBLE_EQ(item.ListEP, 40.0);
    EXPECT_DOUBLE_EQ(item.Material, 30.0);

    // Without a list price there is no factor to derive: 1.
    CItemExchange free = Item(u"ACME", u"201", 0.0);
    ASSERT_TRUE(CzanKalk::setItemEK(free, 5.0));
    EXPECT_EQ(free.EkRebate, 1.0);
    EXPECT_DOUBLE_EQ(ReadItemRow(u"ACME", u"201").rebate, 1.0);

    // Without a row the purchase price follows the list price and nothing is stored.
    CItemExchange other = Item(u"ACME", u"202", 0.0);
    other.EkRebate = 0.5;
    ASSERT_TRUE(CzanKalk::setItemListEP(other, 12.0));
    EXPECT_DOUBLE_EQ(other.Material, 12.0);
    EXPECT_DOUBLE_EQ(other.EkRebate, 0.5);
    EXPECT_FALSE(ReadItemRow(u"ACME", u"202").found);
}

TEST_F(KalkTest, SameArticleTwiceIsRefused)
{
    CItemExchange item = Item(u"ACME", u"300", 1.0);
    ASSERT_TRUE(CzanKalk::setItemRebate(item, 0.9));
    // Through the calculation the row is found again, not added twice.
    ASSERT_TRUE(CzanKalk::setItemRebate(item, 0.7));
    EXPECT_DOUBLE_EQ(ReadItemRow(u"ACME", u"300").rebate, 0.7);

    // Inserting the same producer and article number straight into the table must fail. The code
    // is -1 when DAO gives no error info and stays 0 when nothing is thrown, and both make the
    // check fail.
    CDaoDatabase db;
    db.Open(CzanKalk::getKalkFilePath());
    long code = 0;
    try {
        db.Execute(u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('ACME', '300')", dbFailOnError);
    } catch (CDaoException* e) {
        code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : -1;
        e->Delete();
    }
    db.Close();
    EXPECT_EQ(code, 3022);
}

TEST_F(KalkTest, RebateGroups)
{
    // Each article starts with factor 1, so any change seen later comes from the group update.
    auto add = [](const CString& producer, const CString& itemNo, long group) {
        CItemExchange item = Item(producer, itemNo, 1.0);
        ASSERT_TRUE(CzanKalk::setItemRebate(item, 1.0));
        ASSERT_TRUE(CzanKalk::setItemData(item, u"IT_RebateGrpId", COleVariant(group)));
    };
    add(u"ACME", u"1", 5);
    add(u"ACME", u"2", 6);
    add(u"O'Neil", u"1", 5);

    // updateRebateGroup only changes rows that match both the producer and the group. ACME article
    // 2 (group 6) and O'Neil article 1 (same group 5, other producer) keep factor 1.
    ASSERT_TRUE(CzanKalk::updateRebateGroup(u"ACME", 5, 0.65));
    EXPECT_DOUBLE_EQ(ReadItemRow(u"ACME", u"1").rebate, 0.65);
    EXPECT_DOUBLE_EQ(ReadItemRow(u"ACME", u"2").rebate, 1.0);
    EXPECT_DOUBLE_EQ(ReadItemRow(u"O'Neil", u"1").rebate, 1.0);
    ASSERT_TRUE(CzanKalk::updateRebateGroup(u"O'Neil", 5, 0.5));
    EXPECT_DOUBLE_EQ(ReadItemRow(u"O'Neil", u"1").rebate, 0.5);

    // The open items recordset sees the change.
    CItemExchange item = Item(u"ACME", u"1", 10.0);
    ASSERT_TRUE(CzanKalk::getItemData(item));
    EXPECT_DOUBLE_EQ(item.EkRebate, 0.65);

    // Group 0 is "no group": nothing happens.
    ASSERT_TRUE(CzanKalk::updateRebateGroup(u"ACME", 0, 0.1));
    ASSERT_TRUE(CzanKalk::removeRebateGroup(u"ACME", 0));
    EXPECT_EQ(ReadItemRow(u"ACME", u"1").group, 5);

    // Removing a group only sets its group id to 0; the factor stored in the row stays at 0.65.
    ASSERT_TRUE(CzanKalk::removeRebateGroup(u"ACME", 5));
    EXPECT_EQ(ReadItemRow(u"ACME", u"1").group, 0);
    EXPECT_DOUBLE_EQ(ReadItemRow(u"ACME", u"1").rebate, 0.65);
    EXPECT_EQ(ReadItemRow(u"ACME", u"2").group, 6);
    EXPECT_EQ(ReadItemRow(u"O'Neil", u"1").group, 5);
    EXPECT_EQ(m_prompts->Count(), 0u);
}

// Fee types come back sorted by short name, not by insertion order ("AA" before "ZZ"). Other-cost
// types come back in their own array.
TEST_F(KalkTest, FeeAndOtherTypesInNameOrder)
{
    AddFeeType(u"ZZ", u"Zuletzt", 3.0, 4.0);
    AddFeeType(u"AA", u"Zuerst", 1.0, 2.0);
    AddOtherType(u"KR", u"Kran", 5.0, 6.0);
    CzanFeeDataArray fees;
    ASSERT_TRUE(CzanKalk::getFeeData(fees));
    ASSERT_EQ(fees.GetSize(), 2);
    EXPECT_EQ(fees[0].m_strShortName, u"AA");
    EXPECT_EQ(fees[0].m_strLongName, u"Zuerst");
    EXPECT_EQ(fees[0].m_dEK, 1.0);
    EXPECT_EQ(fees[0].m_dVK, 2.0);
    EXPECT_GT(fees[0].m_lID, 0);
    EXPECT_EQ(fees[0].m_nFlag, 0);
    EXPECT_EQ(fees[1].m_strShortName, u"ZZ");
    CzanFeeDataArray others;
    ASSERT_TRUE(CzanKalk::getOtherData(others));
    ASSERT_EQ(others.GetSize(), 1);
    EXPECT_EQ(others[0].m_strShortName, u"KR");
    EXPECT_EQ(others[0].m_dVK, 6.0);

    // A default-constructed entry has id -1, which keeps it apart from stored ids, which are above
    // 0.
    const CzanFeeData fresh;
    EXPECT_EQ(fresh.m_lID, -1);
    EXPECT_EQ(fresh.m_dEK, 0.0);
}

// resetAdditionals only writes the new factors to positions of the calculation type. The frozen
// position keeps its 1.3.
TEST_F(KalkTest, ResetAdditionalsTouchesCalculatedPositionsOnly)
{
    TestPosition calculated;
    calculated.materialAdditional = 1.3;
    const long k = AddPosition(calculated);
    TestPosition frozen = calculated;
    frozen.calcType = TravexTranslate(u"@F=Frieren@F");
    const long f = AddPosition(frozen);

    ASSERT_TRUE(CzanKalk::resetAdditionals(m_lv.get(), 1.1, 1.2));
    CDaoRecordset rs(m_lv.get());
    // Ordering by POS_ID puts the calculated position k before the frozen position f.
    rs.Open(dbOpenSnapshot, u"SELECT POS_ID, POS_MaterialAdditional, POS_FeeAdditional FROM Position ORDER BY POS_ID");
    double mat = 0.0;
    double fee = 0.0;
    ASSERT_EQ(rs.GetFieldValue(u"POS_ID").lVal, k);
    AfxVariantToDouble(rs.GetFieldValue(u"POS_MaterialAdditional"), mat);
    AfxVariantToDouble(rs.GetFieldValue(u"POS_FeeAdditional"), fee);
    EXPECT_DOUBLE_EQ(mat, 1.1);
    EXPECT_DOUBLE_EQ(fee, 1.2);
    rs.MoveNext();
    ASSERT_EQ(rs.GetFieldValue(u"POS_ID").lVal, f);
    AfxVariantToDouble(rs.GetFieldValue(u"POS_MaterialAdditional"), mat);
    EXPECT_DOUBLE_EQ(mat, 1.3);
    rs.Close();
}
