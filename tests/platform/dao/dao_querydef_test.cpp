// Query definitions with a PARAMETERS clause: values are bound, never pasted, keep their full precision and
// their text exactly; recordsets open on them (also dynasets over a join that are written), and the errors
// of missing or unknown parameters.
#include <gtest/gtest.h>

#include "DaoTestSchema.h"
#include "dao/CDaoQueryDef.h"

namespace {

using daotest::Checked;
using daotest::DaoError;
using daotest::Scalar;

class QueryDefTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Checked([&] { db.Create(CString::FromUtf8(daotest::NewDbPath("qd.db"))); });
        Checked([&] {
            db.Execute(u"CREATE TABLE T (ID COUNTER CONSTRAINT PK PRIMARY KEY, Name TEXT(50), Qty DOUBLE, Flag BIT)");
            db.Execute(u"CREATE TABLE O (OID COUNTER CONSTRAINT PK PRIMARY KEY, O_T_ID LONG, Price DOUBLE)");
            db.Execute(u"INSERT INTO T (Name, Qty, Flag) VALUES ('Rohr', 1, False)");
            db.Execute(u"INSERT INTO T (Name, Qty, Flag) VALUES ('Bogen''s', 2, False)");
            db.Execute(u"INSERT INTO O (O_T_ID, Price) VALUES (1, 10)");
            db.Execute(u"INSERT INTO O (O_T_ID, Price) VALUES (2, 20)");
        });
    }
    CDaoDatabase db;
};

TEST_F(QueryDefTest, ValuesAreBoundAtFullPrecisionAndTextStaysText)
{
    Checked([&] {
        CDaoQueryDef qd(&db);
        qd.Create(nullptr, u"PARAMETERS pQty IEEEDouble, [p Name] Text ( 50 ); UPDATE T SET Qty = Qty * pQty "
                           u"WHERE Name = [p Name]");
        EXPECT_EQ(qd.GetParameterCount(), 2);
        EXPECT_EQ(qd.GetParamName(1), u"p Name");
        // A factor that "%f" would cut to 0.333333, and a name that would end the literal if pasted.
        qd.SetParamValue(u"PQTY", COleVariant(1.0 / 3.0));
        qd.SetParamValue(u"p Name", COleVariant(CString(u"Bogen's")));
        qd.Execute();
        EXPECT_EQ(qd.GetRecordsAffected(), 1);
    });
    CDaoRecordset rs(&db);
    Checked([&] { rs.Open(dbOpenSnapshot, u"SELECT Qty FROM T WHERE ID = 2"); });
    EXPECT_EQ(rs.GetFieldValue(u"Qty").dblVal, 2.0 * (1.0 / 3.0));

    // Text that looks like SQL changes nothing but the one field it is written to.
    Checked([&] {
        CDaoQueryDef qd(&db);
        qd.Create(nullptr, u"PARAMETERS n Text; UPDATE T SET Name = n WHERE ID = 1");
        qd.SetParamValue(u"n", COleVariant(CString(u"x'; DELETE FROM T; --")));
        qd.Execute();
    });
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) FROM T"), u"2");
    EXPECT_EQ(Scalar(db, u"SELECT Name FROM T WHERE ID = 1"), u"x'; DELETE FROM T; --");
}

TEST_F(QueryDefTest, ReferencesInsideLiteralsAndQualifiedNamesAreNotParameters)
{
    Checked([&] {
        CDaoQueryDef qd(&db);
        // "Name" inside the literal and the qualified T.Name are not the parameter Name.
        qd.Create(nullptr, u"PARAMETERS Name Text; UPDATE T SET T.Name = Name WHERE T.ID = 1 AND T.Name <> 'Name'");
        qd.SetParamValue(u"Name", COleVariant(CString(u"Ventil")));
        qd.Execute();
    });
    EXPECT_EQ(Scalar(db, u"SELECT Name FROM T WHERE ID = 1"), u"Ventil");
}

TEST_F(QueryDefTest, DeclaredTypesConvertTheValue)
{
    struct Case
    {
        const char16_t* type;
        COleVariant value;
        const char16_t* expected;
    } cases[] = {
        {u"Long", COleVariant(CString(u"42")), u"42"},
        {u"Bit", COleVariant(static_cast<short>(-1), VT_BOOL), u"-1"},
        {u"Text", COleVariant(7L), u"7"},
        {u"Value", COleVariant(CString(u"Ölbrenner")), u"Ölbrenner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.type).ToUtf8());
        Checked([&] {
            CDaoQueryDef qd(&db);
            qd.Create(nullptr, CString(u"PARAMETERS v ") + c.type + u"; SELECT v AS r FROM T WHERE ID = 1");
            qd.SetParamValue(u"v", c.value);
            CDaoRecordset rs(&db);
            rs.Open(&qd, dbOpenSnapshot);
            EXPECT_EQ(AfxVariantToText(rs.GetFieldValue(u"r")), c.expected);
        });
    }
    CDaoQueryDef qd(&db);
    Checked([&] { qd.Create(nullptr, u"PARAMETERS v Long; SELECT v FROM T"); });
    qd.SetParamValue(u"v", COleVariant(CString(u"zwölf")));
    CDaoRecordset rs(&db);
    EXPECT_EQ(DaoError([&] { rs.Open(&qd, dbOpenSnapshot); }), 3421);
}

TEST_F(QueryDefTest, DynasetOverAJoinOnAQueryDefIsWritableAndRequeryBindsAgain)
{
    CDaoQueryDef qd(&db);
    CDaoRecordset rs(&db);
    Checked([&] {
        qd.Create(nullptr, u"PARAMETERS pMin Double; SELECT T.*, O.* FROM O INNER JOIN T ON O.O_T_ID = T.ID WHERE "
                           u"O.Price >= pMin ORDER BY T.ID");
        qd.SetParamValue(u"pMin", COleVariant(15.0));
        rs.Open(&qd, dbOpenDynaset);
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetFieldValue(u"ID").lVal, 2);
        rs.Edit();
        rs.SetFieldValue(u"Price", COleVariant(25.0));
        rs.SetFieldValue(u"Qty", COleVariant(7.0));
        rs.Update();
        rs.MoveLast();
        EXPECT_EQ(rs.GetRecordCount(), 1);
        rs.Requery();
        rs.MoveLast();
        EXPECT_EQ(rs.GetRecordCount(), 1);
    });
    EXPECT_EQ(Scalar(db, u"SELECT Price FROM O WHERE O_T_ID = 2"), u"25");
    EXPECT_EQ(Scalar(db, u"SELECT Qty FROM T WHERE ID = 2"), u"7");
}

// One definition run for many rows, as the data layers write their rows: each run binds that run's values, a new
// column of the table (the statement prepared again) changes nothing, and a new text that names its parameters
// in another order binds them to their new places.
TEST_F(QueryDefTest, OneDefinitionRunForManyRowsBindsEachRunsValuesAndFollowsANewText)
{
    CDaoQueryDef qd(&db);
    Checked([&] {
        qd.Create(nullptr,
                  u"PARAMETERS pName Text(50), pQty IEEEDouble; INSERT INTO T (Name, Qty) VALUES (pName, pQty)");
        const struct
        {
            const char16_t* name;
            COleVariant qty;
        } rows[] = {{u"Muffe", COleVariant(0.1)}, {u"Flansch", COleVariant()}, {u"Nippel", COleVariant(3L)}};
        for (const auto& row : rows) {
            qd.SetParamValue(0, COleVariant(CString(row.name)));
            qd.SetParamValue(1, row.qty);
            qd.Execute();
            EXPECT_EQ(qd.GetRecordsAffected(), 1);
        }
        db.Execute(u"ALTER TABLE T ADD COLUMN Extra LONG");
        qd.SetParamValue(0, COleVariant(CString(u"Kappe")));
        qd.SetParamValue(1, COleVariant(4.5));
        qd.Execute();
        qd.SetSQL(u"PARAMETERS pName Text(50), pQty IEEEDouble; UPDATE T SET Qty = pQty WHERE Name = pName");
        qd.SetParamValue(u"pName", COleVariant(CString(u"Flansch")));
        qd.SetParamValue(u"pQty", COleVariant(7.25));
        qd.Execute();
        EXPECT_EQ(qd.GetRecordsAffected(), 1);
    });
    const char16_t* const expected[][2] = {
        {u"Muffe", u"0.1"}, {u"Flansch", u"7.25"}, {u"Nippel", u"3"}, {u"Kappe", u"4.5"}};
    for (int id = 3; id <= 6; ++id) {
        EXPECT_EQ(Scalar(db, CString::Formatted(u"SELECT Name FROM T WHERE ID = %d", id)), expected[id - 3][0]);
        EXPECT_EQ(Scalar(db, CString::Formatted(u"SELECT Qty FROM T WHERE ID = %d", id)), expected[id - 3][1]);
    }
}

// Rows read one by one without a recordset: a missing value reads as missing (the value passed in stays as it
// was) and a present one as the file holds it, by either way of asking.
TEST_F(QueryDefTest, RowsReadOneByOneTellMissingValuesFromZero)
{
    Checked([&] {
        db.Execute(u"INSERT INTO T (Name, Qty, Flag) VALUES ('Leer', NULL, True)");
        db.Execute(u"INSERT INTO T (Name, Qty, Flag) VALUES ('Null', 0, False)");
    });
    CString rows;
    Checked([&] {
        db.ReadRows(u"SELECT ID, Qty, Flag FROM T WHERE ID >= 2 ORDER BY ID", [&](const CDaoRowReader& r) {
            double qty = -7.5;
            long flag = -7;
            const bool hasQty = r.GetDouble(1, qty);
            const bool hasFlag = r.GetLong(2, flag);
            EXPECT_EQ(hasQty, !r.IsNull(1));
            EXPECT_EQ(hasFlag, !r.IsNull(2));
            rows += CString::Formatted(u"%ld:%s:%g:%ld|", r.GetLong(0), hasQty ? u"has" : u"none", qty, flag);
        });
    });
    EXPECT_EQ(rows, u"2:has:2:0|3:none:-7.5:-1|4:has:0:0|");
}

TEST_F(QueryDefTest, Errors)
{
    CDaoQueryDef qd(&db);
    // Named query definitions are not kept.
    EXPECT_EQ(DaoError([&] { qd.Create(u"Stored", u"SELECT * FROM T"); }), 3251);
    EXPECT_EQ(DaoError([&] { qd.Create(nullptr, u"PARAMETERS a Blob; SELECT a FROM T"); }), 3075);
    EXPECT_EQ(DaoError([&] { qd.Create(nullptr, u"PARAMETERS a Long SELECT a FROM T"); }), 3075);
    Checked([&] { qd.Create(nullptr, u"PARAMETERS a Long, b Long; DELETE FROM T WHERE ID = a OR ID = b"); });
    qd.SetParamValue(u"a", COleVariant(1L));
    // A parameter without a value, an unknown name, a SELECT in Execute.
    EXPECT_EQ(DaoError([&] { qd.Execute(); }), 3061);
    EXPECT_EQ(DaoError([&] { qd.SetParamValue(u"c", COleVariant(1L)); }), 3265);
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) FROM T"), u"2");
    qd.SetParamValue(u"b", COleVariant());
    Checked([&] { qd.Execute(); }); // NULL matches nothing
    EXPECT_EQ(qd.GetRecordsAffected(), 1);
    Checked([&] { qd.SetSQL(u"SELECT * FROM T"); });
    EXPECT_EQ(DaoError([&] { qd.Execute(); }), 3065);
}

TEST_F(QueryDefTest, AStatementTextReadBeforeStartsEachQueryDefWithoutValues)
{
    // The same texts again and again, as the data layers run them: each definition takes its own values, a
    // value left unset is missing again, and a clause that cannot be read fails every time.
    const char16_t* const text = u"PARAMETERS pQty IEEEDouble, pId Long; UPDATE T SET Qty = pQty WHERE ID = pId";
    for (int round = 0; round < 3; ++round) {
        Checked([&] {
            CDaoQueryDef qd(&db);
            qd.Create(nullptr, text);
            qd.SetParamValue(0, COleVariant(10.0 + round));
            qd.SetParamValue(1, COleVariant(1L + round % 2));
            qd.Execute();
            EXPECT_EQ(qd.GetRecordsAffected(), 1);
        });
        CDaoQueryDef unset(&db);
        Checked([&] { unset.Create(nullptr, text); });
        unset.SetParamValue(u"pId", COleVariant(1L));
        EXPECT_EQ(DaoError([&] { unset.Execute(); }), 3061) << round;
        CDaoQueryDef broken(&db);
        EXPECT_EQ(DaoError([&] { broken.Create(nullptr, u"PARAMETERS a Long SELECT a FROM T"); }), 3075) << round;
    }
    EXPECT_EQ(Scalar(db, u"SELECT Qty FROM T WHERE ID = 1"), u"12");
    EXPECT_EQ(Scalar(db, u"SELECT Qty FROM T WHERE ID = 2"), u"11");
    // Texts that differ in a parameter's name alone bind by their own names.
    for (const char16_t* other : {u"PARAMETERS a Long; UPDATE T SET Qty = 5 WHERE ID = a",
                                  u"PARAMETERS b Long; UPDATE T SET Qty = 6 WHERE ID = b"}) {
        Checked([&] {
            CDaoQueryDef qd(&db);
            qd.Create(nullptr, other);
            qd.SetParamValue(qd.GetParamName(0), COleVariant(2L));
            qd.Execute();
        });
    }
    EXPECT_EQ(Scalar(db, u"SELECT Qty FROM T WHERE ID = 2"), u"6");
}

// A text run before runs again as its connection translates it now: on another database whose table has other
// column types, and after the table was made anew with other types (also when that is rolled back). A value at a
// yes/no column is stored as a yes/no value, elsewhere as it is.
TEST_F(QueryDefTest, ATextRunBeforeFollowsTheSchemaOfTheConnectionItRunsOn)
{
    CDaoDatabase other;
    Checked([&] {
        other.Create(CString::FromUtf8(daotest::NewDbPath("qd2.db")));
        db.Execute(u"CREATE TABLE X (A LONG, F BIT)");
        other.Execute(u"CREATE TABLE X (A LONG, F LONG)");
    });
    auto run = [&](CDaoDatabase& on, long a) {
        Checked([&] {
            CDaoQueryDef qd(&on);
            qd.Create(nullptr, u"PARAMETERS pA Long, pF Long; INSERT INTO X VALUES (pA, pF)");
            qd.SetParamValue(0, COleVariant(a));
            qd.SetParamValue(1, COleVariant(5L));
            qd.Execute();
            EXPECT_EQ(qd.GetRecordsAffected(), 1);
        });
        return Scalar(on, CString::Formatted(u"SELECT F FROM X WHERE A = %ld", a));
    };
    const CString yes = run(db, 1);
    EXPECT_EQ(run(other, 2), u"5");
    EXPECT_EQ(run(db, 3), yes);
    EXPECT_NE(yes, u"5");
    Checked([&] {
        db.Execute(u"DROP TABLE X");
        db.Execute(u"CREATE TABLE X (A LONG, F LONG)");
    });
    EXPECT_EQ(run(db, 4), u"5");
    db.m_pWorkspace->BeginTrans();
    Checked([&] {
        db.Execute(u"DROP TABLE X");
        db.Execute(u"CREATE TABLE X (A LONG, F BIT)");
    });
    EXPECT_EQ(run(db, 5), yes);
    db.m_pWorkspace->Rollback();
    EXPECT_EQ(run(db, 6), u"5");
}

} // namespace
