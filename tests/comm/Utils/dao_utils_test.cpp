// DAO and SQL helpers: look-ups built as SQL text, field values by name, and the error report.
#include <gtest/gtest.h>

#include <string>

#include "TestHome.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/sqlUtils.h"
#include "comm/Utils/zanRecordset.h"
#include "dao/CDaoRecordset.h"
#include "win32/PromptService.h"

namespace {

// Each test gets a fresh database file in its own temporary folder with a three-row Position
// table, plus a prompt script that captures every message box instead of showing it, so reports
// can be counted and read.
class DaoUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.Create(CString::FromUtf8(testsupport::MakeTempDir("daoutils") + "/lv.zlv"));
        db.Execute(u"CREATE TABLE Position (POS_ID COUNTER CONSTRAINT Position_PK PRIMARY KEY, POS_ST_ID LONG, "
                   u"POS_Order LONG, POS_GP DOUBLE, POS_Unit TEXT(20))");
        // The rows with POS_ST_ID 3 have POS_GP 10.5 and 4.5, which sum to 15.0. Their POS_Order
        // values are 1 and 2, so the maximum is 2.
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_GP, POS_Unit) VALUES (3, 1, 10.5, 'm')");
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_GP, POS_Unit) VALUES (3, 2, 4.5, 'Stk')");
        // POS_Unit is left out here, so it is null. Counting POS_Unit therefore gives 2, while
        // counting * gives 3.
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_GP) VALUES (4, 1, 1)");
    }
    CDaoDatabase db;
    CPromptScript prompts;
};

TEST_F(DaoUtilsTest, LookUps)
{
    EXPECT_EQ(DaoLookup(&db, u"POS_Unit", u"Position", u"POS_Order = 2").GetString(), u"Stk");
    // No matching row gives an empty variant, not a null one.
    EXPECT_EQ(DaoLookup(&db, u"POS_Unit", u"Position", u"POS_Order = 9").vt, VT_EMPTY);
    EXPECT_EQ(DaoCount(&db, u"*", u"Position", u""), 3);  // no " WHERE " for an empty condition
    EXPECT_EQ(DaoCount(&db, u"POS_ID", u"Position", u"POS_ST_ID = 3"), 2);
    EXPECT_EQ(DaoCount(&db, u"POS_ID", u"Position", u"POS_ST_ID = 9"), 0);
    // A null condition acts like an empty one. COUNT of a column skips the null unit in the third
    // row.
    EXPECT_EQ(DaoCount(&db, u"POS_Unit", u"Position", nullptr), 2);
    EXPECT_DOUBLE_EQ(DaoSum(&db, u"POS_GP", u"Position", u"POS_ST_ID = 3").dblVal, 15.0);
    EXPECT_EQ(DaoSum(&db, u"POS_GP", u"Position", u"POS_ST_ID = 9").vt, VT_NULL);  // null, not 0
    // POS_Order is a LONG column, so the maximum comes back in lVal.
    EXPECT_EQ(DaoMax(&db, u"POS_Order", u"Position", u"POS_ST_ID = 3").lVal, 2);
    // A condition in the table text, as the join sums pass it.
    EXPECT_DOUBLE_EQ(DaoSum(&db, u"POS_GP", u"Position GROUP BY POS_ST_ID HAVING POS_ST_ID = 4", u"").dblVal, 1.0);
    // Look-ups that find nothing are not errors and raise no prompt.
    EXPECT_EQ(prompts.Count(), 0u);
}

TEST_F(DaoUtilsTest, ClosedDatabaseAndErrors)
{
    // This database was never opened. The helpers give their failure result, VT_EMPTY or -1,
    // without a prompt.
    CDaoDatabase closed;
    EXPECT_EQ(DaoLookup(&closed, u"POS_Unit", u"Position", u"").vt, VT_EMPTY);
    EXPECT_EQ(DaoCount(&closed, u"*", u"Position", u""), -1);
    EXPECT_EQ(DaoSum(nullptr, u"POS_GP", u"Position", u"").vt, VT_EMPTY);
    EXPECT_EQ(prompts.Count(), 0u);  // nothing to report for a closed database

    // The unknown table, the broken condition and the unknown field each raise exactly one prompt,
    // which gives the three texts below.
    EXPECT_EQ(DaoCount(&db, u"*", u"Nothing", u""), -1);
    EXPECT_EQ(DaoSum(&db, u"POS_GP", u"Position", u"POS_ST_ID = = 3").vt, VT_EMPTY);
    EXPECT_EQ(DaoMax(&db, u"POS_X", u"Position", u"").vt, VT_EMPTY);
    const std::vector<CString> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].Find(u"DaoUtils"), -1) << "no place in the program reaches the user";
    EXPECT_NE(texts[0].Find(u"Die Tabelle oder Abfrage 'Nothing' wurde nicht gefunden."), -1);
    // Shown() keeps the whole request, so the style can be checked as well as the text.
    EXPECT_EQ(prompts.Shown()[0].nStyle, MB_ICONERROR);
}

TEST_F(DaoUtilsTest, FieldExists)
{
    CDaoTableDef td(&db);
    td.Open(u"Position");
    EXPECT_TRUE(DaoFieldExists(&td, u"POS_Unit"));
    // Field names are matched regardless of case.
    EXPECT_TRUE(DaoFieldExists(&td, u"pos_unit"));
    EXPECT_FALSE(DaoFieldExists(&td, u"POS_CalcType"));
    // A null table definition gives false and no prompt.
    EXPECT_FALSE(DaoFieldExists(nullptr, u"POS_Unit"));
    EXPECT_EQ(prompts.Count(), 0u);
}

TEST_F(DaoUtilsTest, SetFieldValues)
{
    CDaoRecordset rs(&db);
    CStringArray names;
    names.Add(u"POS_Unit");
    names.Add(u"POS_GP");
    CArray<COleVariant> values;
    values.Add(COleVariant(u"kg"));
    values.Add(COleVariant(7.25));
    // The recordset exists but is not open, so the call returns 0 and changes nothing.
    EXPECT_EQ(SqlSetFieldValues(&rs, names, values), 0);  // not open
    // A dynaset can be edited. The ordering puts POS_ID 1 first, which the look-up below checks.
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position ORDER BY POS_ID");
    // The recordset was not in edit mode, so the helper runs its own Edit and Update. The edit
    // mode is back to none and the table already holds the new unit.
    EXPECT_EQ(SqlSetFieldValues(&rs, names, values), 1);
    EXPECT_EQ(rs.GetEditMode(), dbEditNone);
    EXPECT_EQ(DaoLookup(&db, u"POS_Unit", u"Position", u"POS_ID = 1").GetString(), u"kg");

    // Already editing: neither Edit nor Update; the caller updates.
    rs.MoveNext();
    rs.Edit();
    EXPECT_EQ(SqlSetFieldValues(&rs, names, values), 1);
    EXPECT_EQ(rs.GetEditMode(), dbEditInProgress);
    // While the caller's edit is open, the table still shows the old unit until rs.Update below.
    EXPECT_EQ(DaoLookup(&db, u"POS_Unit", u"Position", u"POS_ID = 2").GetString(), u"Stk");
    rs.Update();
    EXPECT_EQ(DaoLookup(&db, u"POS_Unit", u"Position", u"POS_ID = 2").GetString(), u"kg");
    // A new record being added keeps its values for the caller's Update.
    rs.AddNew();
    EXPECT_EQ(SqlSetFieldValues(&rs, names, values), 1);
    EXPECT_EQ(rs.GetEditMode(), dbEditAdd);
    rs.Update();
    // Three rows now hold 'kg': POS_ID 1, POS_ID 2 and the added record.
    EXPECT_EQ(DaoCount(&db, u"*", u"Position", u"POS_Unit = 'kg'"), 3);

    // An unknown field is reported, without the place in the program.
    names.Add(u"POS_Nothing");
    values.Add(COleVariant(1L));
    // One unknown name fails the whole call with 0 and one prompt.
    EXPECT_EQ(SqlSetFieldValues(&rs, names, values), 0);
    ASSERT_EQ(prompts.Count(), 1u);
    EXPECT_EQ(prompts.Texts()[0].Find(u"sqlUtils"), -1);
    EXPECT_NE(prompts.Texts()[0].Find(u"Das Element wurde in dieser Auflistung nicht gefunden."), -1);
    // CancelUpdate ends any edit the failed call left open, so the recordset is usable for the
    // next call.
    rs.CancelUpdate();
    // More names than values is an invalid argument.
    CStringArray twoNames;
    twoNames.Add(u"POS_Unit");
    twoNames.Add(u"POS_Order");
    CArray<COleVariant> oneValue;
    oneValue.Add(COleVariant(u"t"));
    // The helper throws an MFC CException pointer. The catch frees it with Delete and rethrows a
    // standard type that EXPECT_THROW can match.
    EXPECT_THROW(
        {
            try {
                SqlSetFieldValues(&rs, twoNames, oneValue);
            } catch (CException* e) {
                e->Delete();
                throw std::runtime_error("thrown");
            }
        },
        std::runtime_error);
}

TEST_F(DaoUtilsTest, GetFieldNamesAndValues)
{
    CzanRecordset zan(&db);
    CStringArray names;
    CArray<COleVariant> values;
    names.Add(u"stale");
    // Even when the call fails on an unopened recordset, the names array is cleared first.
    EXPECT_EQ(SqlGetFieldNames(&zan, names), 0);
    EXPECT_EQ(names.GetSize(), 0);
    zan.Open(dbOpenSnapshot, u"SELECT POS_ID, POS_Unit AS Unit, POS_GP FROM Position ORDER BY POS_ID");
    ASSERT_EQ(SqlGetFieldNames(&zan, names), 1);
    ASSERT_EQ(names.GetSize(), 3);
    // Names follow the aliases in the SELECT, so the second column reads "Unit", not POS_Unit.
    EXPECT_EQ(names[1], u"Unit");
    names.Add(u"POS_Nothing");
    // The tolerant recordset gives an empty value for an unknown name, silently.
    EXPECT_EQ(SqlGetFieldValues(&zan, names, values), 1);
    // There is one value per name, including the unknown fourth name. The snapshot sits on its
    // first row (POS_ID 1), whose unit is "m".
    ASSERT_EQ(values.GetSize(), 4);
    EXPECT_EQ(values[1].GetString(), u"m");
    EXPECT_EQ(values[3].vt, VT_EMPTY);
    EXPECT_EQ(zan.GetFieldValue(u"Nothing").vt, VT_EMPTY);
    EXPECT_EQ(zan.GetFieldValue(0).lVal, 1);
    EXPECT_EQ(prompts.Count(), 0u);
    // A plain recordset reports the unknown name and gives 0 with no values.
    CDaoRecordset plain(&db);
    plain.Open(dbOpenSnapshot, u"SELECT * FROM Position");
    // The plain recordset fails on the unknown name: it returns 0 and leaves the values array
    // empty.
    EXPECT_EQ(SqlGetFieldValues(&plain, names, values), 0);
    EXPECT_EQ(values.GetSize(), 0);
    EXPECT_EQ(prompts.Count(), 1u);
}

TEST_F(DaoUtilsTest, ErrorReport)
{
    ReportError(u"LVPersistanceManager", 412, u"Descr: x\nCode: 3022", MB_ICONERROR);
    ReportError(u"PMStructure", 7, u"", MB_ICONERROR);
    // A null exception gets the same fallback text as an empty description.
    ReportException(u"SetupKalk", 9, nullptr);
    // A 600-character message shows that the report is cut to 511 characters.
    CInvalidArgException e(CString(u'x', 600));
    ReportException(u"DaoPM", 10, &e);
    const std::vector<CString> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 4u);
    // The text alone: where in the program the report comes from stays inside it.
    EXPECT_EQ(texts[0], u"Descr: x\nCode: 3022");
    EXPECT_EQ(texts[1], u"Unbekannter Fehler.");
    EXPECT_EQ(texts[2], u"Unbekannter Fehler.");
    EXPECT_EQ(texts[3], CString(u'x', 511));
    // The report for a null exception is still shown with the error icon.
    EXPECT_EQ(prompts.Shown()[2].nStyle, MB_ICONERROR);
}

}  // namespace
