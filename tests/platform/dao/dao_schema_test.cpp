// Table definitions: field and index information kept in the file, per-table index names, fields
// added later, and the Jet rules for text size, required fields and zero-length strings.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "DaoTestSchema.h"

namespace {

using daotest::DaoError;
using daotest::Scalar;

// Each test gets a fresh LV file in `db`, already holding the LV schema. It also gets a second,
// kalkulation file in `m_kalk`, which SetUp fills through kalk(). Tests that close `db` reopen it
// through `path`.
class DaoSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = CString::FromUtf8(daotest::NewDbPath("schema.zlv"));
        daotest::Checked([&] {
            db.Create(path, dbLangGeneral, dbVersion40);
            daotest::CreateLvSchema(db);
            daotest::CreateKalkSchema(kalk());
        });
    }
    // Opens the kalkulation file lazily on the first call and returns that same open database on
    // every later call. This is how SetUp and the tests share one `m_kalk`.
    CDaoDatabase& kalk()
    {
        if (!m_kalk.IsOpen())
            m_kalk.Create(CString::FromUtf8(daotest::NewDbPath("kalkulation.klk")));
        return m_kalk;
    }
    CString path;
    CDaoDatabase db;
    CDaoDatabase m_kalk;
};

TEST_F(DaoSchemaTest, FieldInformationRoundTripsThroughTheFile)
{
    db.Close();
    // Closing and reopening makes the expectations below come from what was stored in the file.
    db.Open(path);
    CDaoTableDef td(&db);
    td.Open(u"position");  // table names are case-insensitive
    // The lowercase name still opens the table, and GetName reports the spelling the table was
    // created with.
    EXPECT_EQ(td.GetName(), u"Position");
    // Ordinals are zero-based: POS_CalcDescription is at 37, the last of the 38 fields.
    EXPECT_EQ(td.GetFieldCount(), 38);
    struct Expect
    {
        const char16_t* name;
        short type;
        long size;
        long attributes;  // without dbUpdatableField
        BOOL azl;
        short ordinal;
    };
    const Expect cases[] = {
        {u"POS_ID", dbLong, 4, dbAutoIncrField | dbFixedField, FALSE, 0},
        {u"POS_Order", dbLong, 4, dbFixedField, FALSE, 2},
        {u"POS_Position", dbText, 20, dbVariableField, TRUE, 3},
        {u"POS_ServiceType", dbInteger, 2, dbFixedField, FALSE, 10},
        {u"POS_Time", dbDouble, 8, dbFixedField, FALSE, 16},
        {u"POS_Description", dbMemo, 20, dbVariableField, TRUE, 19},
        {u"POS_Error", dbBoolean, 1, dbFixedField, FALSE, 20},
        {u"POS_CalcDescription", dbMemo, 10, dbVariableField, TRUE, 37},
    };
    for (const Expect& e : cases) {
        CDaoFieldInfo fi;
        td.GetFieldInfo(e.name, fi, AFX_DAO_ALL_INFO);
        EXPECT_EQ(fi.m_strName, e.name);
        EXPECT_EQ(fi.m_nType, e.type) << CString(e.name).ToUtf8();
        EXPECT_EQ(fi.m_lSize, e.size) << CString(e.name).ToUtf8();
        EXPECT_EQ(fi.m_lAttributes & ~dbUpdatableField, e.attributes) << CString(e.name).ToUtf8();
        EXPECT_EQ(fi.m_bAllowZeroLength, e.azl) << CString(e.name).ToUtf8();
        EXPECT_EQ(fi.m_nOrdinalPosition, e.ordinal) << CString(e.name).ToUtf8();
        EXPECT_FALSE(fi.m_bRequired);
    }
    CDaoFieldInfo fi;
    // Lookup by number follows the ordinal, so index 3 is the field whose ordinal is 3 in the
    // table above.
    td.GetFieldInfo(3, fi);
    EXPECT_EQ(fi.m_strName, u"POS_Position");
    // An absent field is error 3265, by name and by index.
    EXPECT_EQ(DaoError([&] { td.GetFieldInfo(u"POS_Nothing", fi); }), 3265);
    // With 38 fields the valid numbers are 0 to 37, so 38 is one past the end.
    EXPECT_EQ(DaoError([&] { td.GetFieldInfo(38, fi); }), 3265);

    CDaoTableDef items(&kalk());
    items.Open(u"Items");
    items.GetFieldInfo(u"IT_Producer", fi);
    EXPECT_TRUE(fi.m_bRequired);
    EXPECT_FALSE(fi.m_bAllowZeroLength);
    // IT_Producer is text of size 10, required and without zero-length strings. The insert cases
    // in the rules test below check those same limits.
    EXPECT_EQ(fi.m_lSize, 10);
    // Internal tables of the layer are not table definitions.
    EXPECT_EQ(db.GetTableDefCount(), 12);
    CDaoTableDefInfo ti;
    db.GetTableDefInfo(0, ti);
    EXPECT_EQ(ti.m_strName, u"Additional");
}

TEST_F(DaoSchemaTest, IndexesAreNamedPerTableAndRoundTrip)
{
    // Both tables carry an index called Perf_ST, but each one covers its own field, so index names
    // belong to a table.
    for (const char16_t* table : {u"Structure", u"Position"}) {
        CDaoTableDef td(&db);
        td.Open(table);
        CDaoIndexInfo ix;
        td.GetIndexInfo(u"Perf_ST", ix);
        ASSERT_EQ(ix.m_nFields, 1);
        EXPECT_EQ(ix.m_pFieldInfos[0].m_strName, CString(table) == u"Structure" ? u"ST_Parent" : u"POS_ST_ID");
        EXPECT_FALSE(ix.m_bUnique);
        EXPECT_FALSE(ix.m_bPrimary);
    }
    CDaoTableDef offer(&db);
    offer.Open(u"Offer");
    // Numbered lookup runs 0 to 3. Entry 0 is the primary key and entry 3 is the two-field
    // Perf_POS_TD.
    ASSERT_EQ(offer.GetIndexCount(), 4);
    CDaoIndexInfo ix;
    offer.GetIndexInfo(0, ix);
    EXPECT_EQ(ix.m_strName, u"Offer_PK");
    EXPECT_TRUE(ix.m_bPrimary);
    EXPECT_TRUE(ix.m_bRequired);
    offer.GetIndexInfo(3, ix);
    EXPECT_EQ(ix.m_strName, u"Perf_POS_TD");
    ASSERT_EQ(ix.m_nFields, 2);
    EXPECT_EQ(ix.m_pFieldInfos[1].m_strName, u"OF_TD_ID");
    EXPECT_TRUE(ix.m_bUnique);
    // Perf_ST exists on Structure and Position but not on Offer, so asking Offer for it fails as
    // an absent name.
    EXPECT_EQ(DaoError([&] { offer.GetIndexInfo(u"Perf_ST", ix); }), 3265);

    CDaoTableDef items(&kalk());
    items.Open(u"Items");
    items.GetIndexInfo(u"Perf_Rgrp", ix);
    EXPECT_TRUE(ix.m_bIgnoreNulls);
    EXPECT_FALSE(ix.m_bUnique);

    // A second index of the same name on the same table is refused; on another table it is fine.
    CDaoIndexFieldInfo f;
    f.m_strName = u"OF_GP";
    CDaoIndexInfo dup;
    dup.m_strName = u"Perf_TD";
    dup.m_pFieldInfos = &f;
    dup.m_nFields = 1;
    // Perf_TD already exists on Offer, so the name clash alone gives 3284.
    EXPECT_EQ(DaoError([&] { offer.CreateIndex(dup); }), 3284);
    dup.m_strName = u"Offer_PK";
    dup.m_bPrimary = TRUE;
    // Even marked primary, the existing name Offer_PK is reported as a clash (3284) before
    // anything else.
    EXPECT_EQ(DaoError([&] { offer.CreateIndex(dup); }), 3284);
    dup.m_strName = u"Second_PK";
    // With a fresh name, the second primary key on Offer is refused with a different code, 3283.
    EXPECT_EQ(DaoError([&] { offer.CreateIndex(dup); }), 3283);
    // Deleting an index, and a field that an index uses.
    offer.DeleteIndex(u"Perf_TD");
    // Deleting Perf_TD drops the count from 4 to 3.
    EXPECT_EQ(offer.GetIndexCount(), 3);
    EXPECT_EQ(DaoError([&] { offer.DeleteField(u"OF_POS_ID"); }), 3280);
    // The index is already gone, so a second delete reports it as absent.
    EXPECT_EQ(DaoError([&] { offer.DeleteIndex(u"Perf_TD"); }), 3265);
}

TEST_F(DaoSchemaTest, FieldsAddedToAnExistingTable)
{
    // One existing row is needed so the defaults that new fields get in old rows can be read back.
    db.Execute(u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type) VALUES (0, 1, 'L')");
    CDaoTableDef td(&db);
    td.Open(u"Structure");
    // ST_Number already exists on Structure, so adding it again fails with 3191. The same code
    // appears for the case-differing "a" in TableDefinitionErrors.
    EXPECT_EQ(DaoError([&] { td.CreateField(u"ST_Number", dbText, 50, 0); }), 3191);
    CDaoFieldInfo fi;
    fi.m_strName = u"ST_Extra";
    fi.m_nType = dbText;
    fi.m_lSize = 8;
    fi.m_lAttributes = dbVariableField;
    fi.m_bAllowZeroLength = TRUE;
    td.CreateField(fi);
    td.CreateField(u"ST_Flag", dbBoolean, 1, 0);
    // Attributes 0 leaves zero-length strings disallowed, unlike ST_Extra. That is why the two
    // updates below behave differently with ''.
    td.CreateField(u"ST_Short", dbText, 4, 0);
    // Structure starts with 13 fields; the three added make 16.
    EXPECT_EQ(td.GetFieldCount(), 16);
    // In the row that already existed, the new text field reads as null and the new boolean reads
    // as False.
    EXPECT_EQ(Scalar(db, u"SELECT ST_Extra FROM Structure"), u"<null>");
    EXPECT_EQ(Scalar(db, u"SELECT ST_Flag FROM Structure"), u"False");
    db.Execute(u"UPDATE Structure SET ST_Extra = ''");
    EXPECT_EQ(DaoError([&] { db.Execute(u"UPDATE Structure SET ST_Short = ''"); }), 3315);
    // Nine characters exceed ST_Extra's size of 8.
    EXPECT_EQ(DaoError([&] { db.Execute(u"UPDATE Structure SET ST_Extra = '123456789'"); }), 3163);
    td.DeleteField(u"ST_Extra");
    EXPECT_EQ(td.GetFieldCount(), 15);
    EXPECT_EQ(DaoError([&] { td.GetFieldInfo(u"ST_Extra", fi); }), 3265);
    td.GetFieldInfo(u"ST_Flag", fi);
    // ST_Extra held ordinal 13 and ST_Flag 14. Once ST_Extra is deleted, ST_Flag moves down to 13.
    EXPECT_EQ(fi.m_nOrdinalPosition, 13);
}

TEST_F(DaoSchemaTest, JetRulesForTextRequiredAndDuplicates)
{
    CDaoDatabase& k = kalk();
    struct Case
    {
        const char16_t* sql;
        long error;
    };
    // The statements run in order against one file, so later rows depend on earlier ones. For
    // example, 'acme','r-1' clashes only because 'ACME','R-1' was inserted first. An expected
    // error of 0 means the statement succeeds.
    const Case cases[] = {
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('ACME', 'R-1')", 0},
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('acme', 'r-1')", 3022},     // Unique_Item, any case
        {u"INSERT INTO Items (IT_Producer) VALUES ('ACME')", 3314},                       // required
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('', 'R-2')", 3315},         // no zero-length text
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('ACME-GROUP', 'R-2')", 0},  // exactly 10
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('ACME-GROUPX', 'R-3')", 3163},
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('ÄÖÜäöüßÄÖÜ', 'R-4')", 0},   // 10 letters, not 10 bytes
        {u"INSERT INTO Items (IT_Producer, IT_ItemNo, IT_CalcType) VALUES ('X', 'R-5', '')", 0},
        {u"INSERT INTO FeeTypes (FT_ShortName, FT_EK, FT_VK) VALUES ('M1', 1, 2)", 0},
        {u"INSERT INTO FeeTypes (FT_ShortName, FT_EK, FT_VK) VALUES ('m1', 1, 2)", 3022},
        {u"INSERT INTO FeeTypes (FT_ShortName, FT_EK) VALUES ('M2', 1)", 3314},
        {u"INSERT INTO BaseData (BD_ID) VALUES ('FEE_DIM')", 0},
        {u"INSERT INTO BaseData (BD_ID) VALUES ('fee_dim')", 3022},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DaoError([&] { k.Execute(c.sql); }), c.error) << CString(c.sql).ToUtf8();
    // LV: the short-form text refuses "", the full description accepts it; memo has no size limit.
    EXPECT_EQ(DaoError([&] { db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('')"); }), 3315);
    EXPECT_EQ(DaoError([&] { db.Execute(u"INSERT INTO Tenderer (TD_Name, TD_Street) VALUES ('A', '')"); }), 0);
    EXPECT_EQ(DaoError([&] { db.Execute(u"INSERT INTO Structure (ST_Name) VALUES ('" + CString(u'x', 300) + u"')"); }), 0);
    // 'PLX' is longer than ADR_ID allows, so the text-size error 3163 is raised.
    EXPECT_EQ(DaoError([&] { db.Execute(u"INSERT INTO Address (ADR_ID) VALUES ('PLX')"); }), 3163);
    // The description names the field.
    const CString text = daotest::DaoErrorText([&] { k.Execute(u"INSERT INTO Items (IT_Producer, IT_ItemNo) VALUES ('', 'R-9')"); });
    EXPECT_EQ(text, u"Das Feld 'Items.IT_Producer' darf keine leere Zeichenfolge enthalten.");
    // Counter values are never reused.
    db.Execute(u"INSERT INTO Rebate (RB_TD_ID) VALUES (1)");
    db.Execute(u"INSERT INTO Rebate (RB_TD_ID) VALUES (1)");
    db.Execute(u"DELETE FROM Rebate WHERE RB_ID = 2");
    db.Execute(u"INSERT INTO Rebate (RB_TD_ID) VALUES (1)");
    EXPECT_EQ(Scalar(db, u"SELECT MAX(RB_ID) AS m FROM Rebate"), u"3");
}

TEST_F(DaoSchemaTest, TableDefinitionErrors)
{
    CDaoTableDef td(&db);
    EXPECT_EQ(DaoError([&] { td.Open(u"NoSuchTable"); }), 3265);
    EXPECT_EQ(DaoError([&] { db.DeleteTableDef(u"NoSuchTable"); }), 3265);
    // Tenderer already exists in the LV schema, so appending a new definition under that name
    // fails on Append with 3010.
    td.Create(u"Tenderer");
    td.CreateField(u"X", dbLong, 4);
    EXPECT_EQ(DaoError([&] { td.Append(); }), 3010);
    CDaoTableDef empty(&db);
    empty.Create(u"Empty");
    // A definition with no fields cannot be appended.
    EXPECT_EQ(DaoError([&] { empty.Append(); }), 3264);
    CDaoTableDef dup(&db);
    dup.Create(u"Dup");
    dup.CreateField(u"A", dbLong, 4);
    // Field names clash regardless of case, so "a" collides with "A".
    EXPECT_EQ(DaoError([&] { dup.CreateField(u"a", dbText, 5); }), 3191);
    db.DeleteTableDef(u"tempGP");
    EXPECT_EQ(db.GetTableDefCount(), 11);
    // With tempGP dropped, the SELECT fails with 3065 while the DELETE reports the missing table
    // as 3078.
    EXPECT_EQ(DaoError([&] { db.Execute(u"SELECT * FROM tempGP"); }), 3065);
    EXPECT_EQ(DaoError([&] { db.Execute(u"DELETE FROM tempGP"); }), 3078);
}

TEST_F(DaoSchemaTest, DdlStatementsMakeTheSameDefinitions)
{
    // The DDL types map onto the same definitions the object calls make. COUNTER becomes an
    // autoincrement field, TEXT(40) NOT NULL becomes required text of size 40, and YESNO becomes
    // boolean.
    db.Execute(u"CREATE TABLE Evaluation (EV_ID COUNTER CONSTRAINT Evaluation_PK PRIMARY KEY, EV_Name TEXT(40) NOT NULL, "
               u"EV_Sum DOUBLE, EV_Done YESNO, EV_When DATETIME, EV_Note MEMO)");
    db.Execute(u"CREATE INDEX Perf_Name ON Evaluation (EV_Name DESC)");
    CDaoTableDef td(&db);
    td.Open(u"Evaluation");
    CDaoFieldInfo fi;
    td.GetFieldInfo(u"EV_ID", fi);
    EXPECT_EQ(fi.m_lAttributes & dbAutoIncrField, dbAutoIncrField);
    td.GetFieldInfo(u"EV_Name", fi);
    EXPECT_EQ(fi.m_nType, dbText);
    EXPECT_EQ(fi.m_lSize, 40);
    EXPECT_TRUE(fi.m_bRequired);
    td.GetFieldInfo(u"EV_Done", fi);
    EXPECT_EQ(fi.m_nType, dbBoolean);
    CDaoIndexInfo ix;
    td.GetIndexInfo(u"Perf_Name", ix);
    // DESC in CREATE INDEX shows up as the index field's descending flag.
    EXPECT_TRUE(ix.m_pFieldInfos[0].m_bDescending);
    // Perf_Name exists on Tenderer too: index names are per table.
    db.Execute(u"DROP INDEX Perf_Name ON Evaluation");
    CDaoTableDef tenderer(&db);
    tenderer.Open(u"Tenderer");
    // Dropping Evaluation's Perf_Name leaves the index of the same name on Tenderer readable.
    EXPECT_EQ(DaoError([&] { tenderer.GetIndexInfo(u"Perf_Name", ix); }), 0);
    db.Execute(u"ALTER TABLE Evaluation ADD COLUMN EV_Group TEXT(10)");
    db.Execute(u"ALTER TABLE Evaluation DROP COLUMN EV_Note");
    // The definition is reopened so that the field count reflects the ALTER statements.
    td.Close();
    td.Open(u"Evaluation");
    // Six columns, plus EV_Group, minus EV_Note, is six.
    EXPECT_EQ(td.GetFieldCount(), 6);
    db.Execute(u"DROP TABLE Evaluation");
    EXPECT_EQ(DaoError([&] { td.Open(u"Evaluation"); }), 3265);
}

TEST_F(DaoSchemaTest, FilesOfOtherToolsAreDescribedByTheirDeclaredTypes)
{
    db.Close();
    const std::string other = daotest::NewDbPath("plain.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &raw), SQLITE_OK);
    // The file is built with SQLite directly, without this layer. Field types come only from the
    // declared column types: VARCHAR(30) maps to text of size 30, TEXT to memo, and BOOLEAN to
    // boolean.
    sqlite3_exec(raw, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), note TEXT, amount REAL, flag BOOLEAN);"
                      "CREATE UNIQUE INDEX t_name ON t(name); INSERT INTO t (name, flag) VALUES ('x', 1);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    CDaoDatabase plain;
    plain.Open(CString::FromUtf8(other));
    CDaoTableDef td(&plain);
    td.Open(u"t");
    CDaoFieldInfo fi;
    td.GetFieldInfo(u"name", fi);
    EXPECT_EQ(fi.m_nType, dbText);
    EXPECT_EQ(fi.m_lSize, 30);
    td.GetFieldInfo(u"note", fi);
    EXPECT_EQ(fi.m_nType, dbMemo);
    td.GetFieldInfo(u"flag", fi);
    EXPECT_EQ(fi.m_nType, dbBoolean);
    // The unique t_name index is one of the two counted.
    EXPECT_EQ(td.GetIndexCount(), 2);
    // The stored integer 1 in a BOOLEAN column reads back as True.
    EXPECT_EQ(Scalar(plain, u"SELECT flag FROM t"), u"True");
}

// "Index" is a keyword of SQLite but an ordinary name in queries: a table of that name (and a field) is made,
// filled, searched, found and emptied with the statements written as for any other table.
TEST_F(DaoSchemaTest, TableNamedIndexWorksInEveryStatement)
{
    daotest::Checked([&] {
        CDaoTableDef td(&db);
        // "Index" is used both as the table name and, below, as a field name, so both uses are
        // exercised.
        td.Create(u"Index");
        td.CreateField(u"IND_ID", dbLong, 4, dbAutoIncrField);
        td.CreateField(u"IND_FileName", dbText, 128, dbVariableField);
        td.CreateField(u"Index", dbLong, 4);
        CDaoIndexFieldInfo key;
        key.m_strName = u"IND_ID";
        CDaoIndexInfo pk;
        pk.m_strName = u"Index_PK";
        pk.m_pFieldInfos = &key;
        pk.m_nFields = 1;
        pk.m_bPrimary = pk.m_bUnique = TRUE;
        td.CreateIndex(pk);
        td.Append();
        // Lowercase keywords and a bracketed [Index] work here; the next statement uses uppercase
        // keywords and the bare name.
        db.Execute(u"insert into Index (IND_FileName, [Index]) values ('a.zlv', 1)", dbFailOnError);
        // The doubled quote stores the file name b's.zlv.
        db.Execute(u"INSERT INTO Index (IND_FileName, Index) VALUES ('b''s.zlv', 2)", dbFailOnError);
        db.Execute(u"CREATE INDEX ByName ON Index (IND_FileName)", dbFailOnError);

        CDaoRecordset rs(&db);
        // There are no wildcards and no c.zlv row yet, so LIKE acts as an equality test and finds
        // nothing.
        rs.Open(dbOpenDynaset, u"SELECT * FROM Index WHERE IND_FileName like 'c.zlv'");
        EXPECT_TRUE(rs.IsEOF());
        rs.AddNew();
        rs.SetFieldValue(u"IND_FileName", u"c.zlv");
        rs.SetFieldValue(u"Index", COleVariant(3L, VT_I4));
        rs.Update();
        rs.Close();
        // The rows hold Index values 1, 2 and 3, so two of them are at least 2.
        EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS quantity FROM Index WHERE Index >= 2"), u"2");
        // '*' is the wildcard, and the match ignores case, so 'B''*' finds b's.zlv.
        EXPECT_EQ(Scalar(db, u"SELECT [IND_FileName] FROM Index WHERE IND_FileName like 'B''*'"), u"b's.zlv");

        rs.Open(dbOpenDynaset, u"SELECT IND_ID FROM Index");
        // Row 2 is b's.zlv, which is removed here.
        ASSERT_TRUE(rs.FindFirst(u"IND_ID = 2"));
        rs.Delete();
        rs.Close();
        // Row 1 goes from 1 to 11. The delete below removes c.zlv (value 3), leaving one row whose
        // Index is 11.
        db.Execute(u"UPDATE Index SET Index = Index + 10 WHERE Index.IND_ID = 1", dbFailOnError);
        db.Execute(u"DELETE FROM Index WHERE Index = 3", dbFailOnError);
        EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS quantity FROM Index"), u"1");
        EXPECT_EQ(Scalar(db, u"SELECT Index FROM Index"), u"11");
    });
    CDaoTableDef td(&db);
    td.Open(u"index");
    EXPECT_EQ(td.GetName(), u"Index");
    // The two indexes are Index_PK and ByName.
    EXPECT_EQ(td.GetIndexCount(), 2);
}

}  // namespace
