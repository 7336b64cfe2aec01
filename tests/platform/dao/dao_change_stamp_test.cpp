// The connection's change stamps per table: every way rows of a table can change through the connection
// (statements of ours or run straight on the engine, rows written by a trigger, a table emptied whole,
// rollbacks of a transaction and to a savepoint) moves that table's stamp, and a write to one table leaves
// the stamps of the others; a dynaset that keeps its rows across writes to other tables still reads every
// change to its own.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DaoTestSchema.h"
#include "dao/DaoCore.h"

namespace {

class DaoChangeStampTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = daotest::NewDbPath("stamps.db");
        daotest::Checked([&] {
            db.Create(CString::FromUtf8(path));
            db.Execute(u"CREATE TABLE A (A_ID COUNTER PRIMARY KEY, A_N LONG)");
            db.Execute(u"CREATE TABLE B (B_ID COUNTER PRIMARY KEY, B_N LONG)");
            db.Execute(u"INSERT INTO A (A_N) VALUES (1)");
            db.Execute(u"INSERT INTO A (A_N) VALUES (2)");
            db.Execute(u"INSERT INTO B (B_N) VALUES (1)");
        });
        // Triggers never fire on a connection of ours (a file's own SQL is not run); here one stands for any write
        // the engine makes to a table beside the statement's, so this connection has them on.
        ASSERT_EQ(sqlite3_db_config(Conn().Db(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr), SQLITE_OK);
        Raw("CREATE TRIGGER BtoA AFTER UPDATE OF B_N ON B WHEN new.B_N = 99 BEGIN UPDATE A SET A_N = 99; END");
    }
    dao_detail::Connection& Conn() { return db.RequireConnection(); }
    void Raw(const char* sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(Conn().Db(), sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    }
    std::string path;
    CDaoDatabase db;
};

TEST_F(DaoChangeStampTest, EveryWayOfChangingATableMovesItsStampAndOnlyThat)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;  // before the stamps are taken
        std::function<void()> change;
        int aMoves;  // 1 must move, 0 must stay, -1 either (a change not told to a table may move every stamp)
        int bMoves;
    };
    auto nothing = [] {};
    const Case cases[] = {
        {"statement of ours on A", nothing, [&] { db.Execute(u"UPDATE A SET A_N = 5 WHERE A_ID = 1"); }, 1,
         0},
        {"statement straight on the engine, B", nothing, [&] { Raw("INSERT INTO B (B_N) VALUES (7)"); }, 0, 1},
        {"A emptied whole", nothing, [&] { Raw("DELETE FROM A"); }, 1, -1},
        {"row replaced on a key", nothing, [&] { Raw("INSERT OR REPLACE INTO A (A_ID, A_N) VALUES (1, 8)"); }, 1,
         0},
        {"trigger on B writes A", nothing, [&] { Raw("UPDATE B SET B_N = 99"); }, 1, 1},
        {"write that changes no row", nothing, [&] { db.Execute(u"UPDATE A SET A_N = 5 WHERE A_ID = 77"); }, 0,
         0},
        {"rollback to a savepoint, straight", [&] { Raw("SAVEPOINT s"); Raw("UPDATE A SET A_N = 3"); },
         [&] { Raw("ROLLBACK TO s"); Raw("RELEASE s"); }, 1, -1},
        {"rollback of a transaction, straight", [&] { Raw("BEGIN"); Raw("UPDATE A SET A_N = 3"); },
         [&] { Raw("ROLLBACK"); }, 1, -1},
        {"nested rollback of ours", [&] { Conn().Begin(); Conn().Begin(); db.Execute(u"UPDATE A SET A_N = 3"); },
         [&] { Conn().Rollback(); Conn().Rollback(); }, 1, -1},
        {"rollback to a savepoint with a comment before it", [&] { Raw("SAVEPOINT s"); Raw("UPDATE A SET A_N = 4"); },
         [&] { Raw("/* undo */ rollback transaction to savepoint s"); Raw("RELEASE s"); }, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daotest::Checked([&] {
            c.prepare();
            const std::uint64_t a = Conn().ChangeStamp("A");
            const std::uint64_t b = Conn().ChangeStamp("b");
            c.change();
            if (c.aMoves >= 0) {
                EXPECT_EQ(Conn().ChangeStamp("a") != a, c.aMoves == 1);
            }
            if (c.bMoves >= 0) {
                EXPECT_EQ(Conn().ChangeStamp("B") != b, c.bMoves == 1);
            }
        });
    }
}

TEST_F(DaoChangeStampTest, ADynasetReadsEveryChangeToItsTableWhateverWroteIt)
{
    CDaoRecordset rs(&db);
    daotest::Checked([&] { rs.Open(dbOpenDynaset, u"SELECT A_ID, A_N FROM A ORDER BY A_ID"); });
    auto value = [&] { return rs.GetFieldValue(u"A_N").lVal; };
    ASSERT_EQ(value(), 1);
    struct Case
    {
        const char* name;
        std::function<void()> change;
        long expected;
    };
    const Case cases[] = {
        {"other table only", [&] { db.Execute(u"UPDATE B SET B_N = 2"); }, 1},
        {"straight on the engine", [&] { Raw("UPDATE A SET A_N = 10"); }, 10},
        {"through another dynaset", [&] {
             CDaoRecordset other(&db);
             other.Open(dbOpenDynaset, u"SELECT * FROM A WHERE A_ID = 1");
             other.Edit();
             other.SetFieldValue(u"A_N", COleVariant(11L));
             other.Update();
         }, 11},
        {"trigger from the other table", [&] { Raw("UPDATE B SET B_N = 99"); }, 99},
        {"written and rolled back to a savepoint", [&] {
             Raw("SAVEPOINT s");
             Raw("UPDATE A SET A_N = 12");
             ASSERT_EQ(value(), 12);
             Raw("ROLLBACK TO s");
             Raw("RELEASE s");
         }, 99},
        {"written and rolled back by ours", [&] {
             Conn().Begin();
             db.Execute(u"UPDATE A SET A_N = 13");
             ASSERT_EQ(value(), 13);
             Conn().Rollback();
         }, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daotest::Checked([&] {
            c.change();
            EXPECT_EQ(value(), c.expected);
        });
    }
    // A table emptied whole: the row reads as deleted.
    daotest::Checked([&] {
        Raw("DELETE FROM A");
        EXPECT_EQ(daotest::DaoError([&] { value(); }), 3167);
        EXPECT_TRUE(rs.IsDeleted());
    });
}

// A dynaset over one table keeps an edited row without reading it again where the engine stores each value as it
// was bound. Whatever the column's type and the value's kind (integral and fractional reals into money, numbers
// into text, text into numbers, values out of the usual range, nothing at all), the row then reads exactly as a
// fresh read of the file gives it.
TEST_F(DaoChangeStampTest, AnEditedRowKeptWithoutReadingItAgainReadsAsTheFileHoldsIt)
{
    daotest::Checked([&] {
        db.Execute(u"CREATE TABLE V (V_ID COUNTER PRIMARY KEY, L LONG, D DOUBLE, C CURRENCY, B BIT, T TEXT(50), "
                   u"F SINGLE, W DATETIME, S SHORT, M MEMO)");
        db.Execute(u"INSERT INTO V (L) VALUES (1)");
    });
    auto text = [](const COleVariant& v) { return CString::Formatted(u"%d:%s", static_cast<int>(v.vt), AfxVariantToText(v)); };
    COleVariant null;
    null.vt = VT_NULL;
    CY money{};
    money.int64 = 123456;
    COleVariant cy;
    cy.vt = VT_CY;
    cy.cyVal = money;
    const std::vector<std::pair<const char16_t*, std::vector<COleVariant>>> values = {
        {u"L", {COleVariant(7L), COleVariant(7.6), COleVariant(u"12"), COleVariant(-2147483647L - 1), null}},
        {u"D", {COleVariant(3.0), COleVariant(0.5), COleVariant(-0.0), COleVariant(1e20), COleVariant(4503599627370497.0),
                COleVariant(u"2.5"), COleVariant(9L), null}},
        {u"C", {COleVariant(2.0), COleVariant(2.5), COleVariant(-0.0), COleVariant(1e20), COleVariant(2251799813685249.0),
                COleVariant(0.123456), cy, COleVariant(u"7"), null}},
        {u"B", {COleVariant(static_cast<short>(-1), VT_BOOL), COleVariant(0L), COleVariant(u"1"), null}},
        {u"T", {COleVariant(u"abc"), COleVariant(u"12"), COleVariant(u""), COleVariant(12L), COleVariant(0.5), null}},
        {u"F", {COleVariant(0.1), COleVariant(3.0), COleVariant(1e30), null}},
        {u"W", {COleVariant(45000.5), COleVariant(45000.0), null}},
        {u"S", {COleVariant(-5L), COleVariant(u"3"), null}},
        {u"M", {COleVariant(u"ein längerer Text"), COleVariant(3.25), null}},
    };
    CDaoRecordset kept(&db);
    daotest::Checked([&] { kept.Open(dbOpenDynaset, u"SELECT * FROM V"); });
    for (const auto& [field, list] : values) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(CString::Formatted(u"%s value %d", field, static_cast<int>(i)).ToUtf8());
            daotest::Checked([&] {
                kept.Edit();
                kept.SetFieldValue(field, list[i]);
                kept.SetFieldValue(u"S", COleVariant(static_cast<long>(i))); // two fields in one write
                kept.Update();
                CDaoRecordset fresh(&db);
                fresh.Open(dbOpenSnapshot, u"SELECT * FROM V");
                for (short f = 0; f < fresh.GetFieldCount(); ++f)
                    EXPECT_EQ(text(kept.GetFieldValue(f)), text(fresh.GetFieldValue(f))) << f;
            });
        }
    }
}

// A set that shows the written column a second time, under another name, reads the new value there too (the
// row is then read again): for plain names and for names beyond ASCII.
TEST_F(DaoChangeStampTest, AColumnShownTwiceReadsTheWrittenValueInBothFields)
{
    daotest::Checked([&] {
        db.Execute(u"CREATE TABLE V (V_ID COUNTER PRIMARY KEY, L LONG, D DOUBLE)");
        db.Execute(u"INSERT INTO V (L, D) VALUES (1, 2)");
        db.Execute(u"CREATE TABLE U (U_ID COUNTER PRIMARY KEY, [Größe] LONG, [Maß] DOUBLE)");
        db.Execute(u"INSERT INTO U ([Größe], [Maß]) VALUES (1, 2)");
    });
    const struct
    {
        const char16_t* sql;
        const char16_t* written;
    } sets[] = {
        {u"SELECT L, D, L AS Again FROM V", u"L"},
        {u"SELECT D, l AS Again, L FROM V", u"L"},
        {u"SELECT [Größe], [Maß], [Größe] AS Wieder FROM U", u"Größe"},
        {u"SELECT [Maß], [Größe] AS Wieder, [Größe] FROM U", u"Größe"},
    };
    long value = 10;
    for (const auto& set : sets) {
        SCOPED_TRACE(CString(set.sql).ToUtf8());
        daotest::Checked([&] {
            CDaoRecordset rs(&db);
            rs.Open(dbOpenDynaset, set.sql);
            rs.Edit();
            rs.SetFieldValue(set.written, COleVariant(++value));
            rs.Update();
            CDaoRecordset fresh(&db);
            fresh.Open(dbOpenSnapshot, set.sql);
            for (short f = 0; f < rs.GetFieldCount(); ++f)
                EXPECT_EQ(AfxVariantToText(rs.GetFieldValue(f)), AfxVariantToText(fresh.GetFieldValue(f))) << f;
            EXPECT_EQ(CString::Formatted(u"%ld", value), AfxVariantToText(rs.GetFieldValue(2)));
        });
    }
}

// A mark over tables named as the document layers name them (any case of a plain name, a name beyond ASCII, several
// tables at once) moves with a write to any of them and with nothing else.
TEST_F(DaoChangeStampTest, AMarkFollowsItsTablesHoweverTheirNamesAreSpelled)
{
    daotest::Checked([&] {
        db.Execute(u"CREATE TABLE [Maße] (M_ID COUNTER PRIMARY KEY, M_N LONG)");
        db.Execute(u"CREATE TABLE C (C_ID COUNTER PRIMARY KEY, C_N LONG)");
    });
    const struct
    {
        std::vector<const char16_t*> tables;
        const char16_t* moving; // a write to this table moves the mark; one to C never does
    } cases[] = {
        {{u"A"}, u"INSERT INTO A (A_N) VALUES (5)"},
        {{u"a"}, u"UPDATE A SET A_N = 6"},
        {{u"Maße"}, u"INSERT INTO [Maße] (M_N) VALUES (1)"},
        {{u"a", u"Maße"}, u"DELETE FROM [Maße]"},
        {{u"Maße", u"A"}, u"DELETE FROM A WHERE A_N = 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.moving).ToUtf8());
        daotest::Checked([&] {
            auto mark = [&] {
                if (c.tables.size() == 1)
                    return db.GetChangeMark({c.tables[0]});
                return db.GetChangeMark({c.tables[0], c.tables[1]});
            };
            const CDaoChangeMark before = mark();
            EXPECT_EQ(before, mark());
            db.Execute(u"INSERT INTO C (C_N) VALUES (1)");
            EXPECT_EQ(before, mark());
            db.Execute(c.moving);
            EXPECT_NE(before, mark());
        });
    }
}

TEST_F(DaoChangeStampTest, AStampBelongsToItsConnection)
{
    CDaoDatabase second;
    daotest::Checked([&] { second.Open(CString::FromUtf8(path)); });
    EXPECT_NE(second.RequireConnection().Serial(), Conn().Serial());
}

} // namespace
