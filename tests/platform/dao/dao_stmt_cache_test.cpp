// The connection's kept statements and the recordset's row blocks: a kept statement comes back
// reset and without its old bindings, two users of one text never share a statement, the cache
// stays within its bound, schema changes (own, rolled back, or made by another connection) are
// seen by the next open; rows across the growing blocks read back as written.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "DaoTestSchema.h"
#include "dao/DaoCore.h"

namespace {

class DaoStmtCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = daotest::NewDbPath("cache.db");
        daotest::Checked([&] {
            db.Create(CString::FromUtf8(path));
            db.Execute(u"CREATE TABLE T (ID COUNTER PRIMARY KEY, N LONG, S TEXT(50))");
        });
    }
    dao_detail::Connection& Conn() { return db.RequireConnection(); }
    std::string path;
    CDaoDatabase db;
};

TEST_F(DaoStmtCacheTest, KeptStatementIsResetAndUnboundAndNeverShared)
{
    const std::string sql = "SELECT ?1, ?2";
    sqlite3_stmt* kept = nullptr;
    {
        dao_detail::StmtLease a(Conn(), sql);
        kept = a;
        sqlite3_bind_int(a, 1, 7);
        sqlite3_bind_text(a, 2, "x", -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(a), SQLITE_ROW);  // left mid-way: the return resets it
    }
    EXPECT_EQ(Conn().CachedStatements(), 1u);
    dao_detail::StmtLease again(Conn(), sql);
    EXPECT_EQ(again.get(), kept);  // the kept statement, not a new prepare
    ASSERT_EQ(sqlite3_step(again), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_type(again, 0), SQLITE_NULL);  // no binding carried over
    EXPECT_EQ(sqlite3_column_type(again, 1), SQLITE_NULL);
    {
        // A second user of the same text while the first holds it gets a statement of its own; of the two,
        // one is kept afterwards.
        dao_detail::StmtLease second(Conn(), sql);
        EXPECT_NE(second.get(), again.get());
        EXPECT_EQ(Conn().CachedStatements(), 0u);
    }
    EXPECT_EQ(Conn().CachedStatements(), 1u);
    // Nothing of the file stays locked by a kept statement: another connection can write.
    again.Reset();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 0);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO T (N) VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
}

TEST_F(DaoStmtCacheTest, CacheStaysWithinItsBoundAndResultsDoNotChange)
{
    const int n = static_cast<int>(dao_detail::Connection::kCachedStatements) * 2;
    for (int i = 1; i <= n; ++i)
        db.Execute(CString::Formatted(u"INSERT INTO T (N, S) VALUES (%d, 'r%d')", i, i), dbFailOnError);
    EXPECT_LE(Conn().CachedStatements(), dao_detail::Connection::kCachedStatements);
    // The same texts again, now partly from the cache: the same rows, counted the same way.
    for (int i = 1; i <= n; ++i) {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, CString::Formatted(u"SELECT N, S FROM T WHERE N = %d", i));
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetFieldValue(u"S"), COleVariant(CString::Formatted(u"r%d", i)));
    }
    db.Execute(u"UPDATE T SET S = 'u' WHERE N <= 10", dbFailOnError);
    EXPECT_EQ(db.GetRecordsAffected(), 10);
    db.Execute(u"UPDATE T SET S = 'u' WHERE N <= 10", dbFailOnError);
    EXPECT_EQ(db.GetRecordsAffected(), 10);
    EXPECT_LE(Conn().CachedStatements(), dao_detail::Connection::kCachedStatements);
}

TEST_F(DaoStmtCacheTest, SchemaChangesAreSeenByTheNextOpen)
{
    const auto columns = [&] {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM T");
        return static_cast<int>(rs.GetFieldCount());
    };
    db.Execute(u"INSERT INTO T (N) VALUES (1)", dbFailOnError);
    EXPECT_EQ(columns(), 3);
    // Another connection adds a column: the kept statement must not answer with the old columns.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE T ADD COLUMN Extra INTEGER", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(columns(), 4);
    // Also an empty table (the statement ends at its first step) and a set that only adds rows.
    db.Execute(u"DELETE FROM T", dbFailOnError);
    EXPECT_EQ(columns(), 4);
    {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM T", dbAppendOnly);
        EXPECT_EQ(rs.GetFieldCount(), 4);
    }
    // A column added in a transaction that is rolled back is gone again.
    CDaoWorkspace* ws = db.m_pWorkspace;
    ws->BeginTrans();
    db.Execute(u"ALTER TABLE T ADD COLUMN Late LONG");
    EXPECT_EQ(columns(), 5);
    ws->Rollback();
    EXPECT_EQ(columns(), 4);
}

// A set that is not stepped at its open (its rows read on demand, or rows only added) takes its columns from what
// the connection keeps per query: the kept columns must not outlive a schema change of any kind, also one made by
// another connection while this one had its schema read.
TEST_F(DaoStmtCacheTest, SetsOpenedWithoutAStepSeeEverySchemaChange)
{
    db.Execute(u"INSERT INTO T (N, S) VALUES (1, 'a')", dbFailOnError);
    const auto other = [&](const char* sql) {
        sqlite3* o = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &o), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(o, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(o);
        sqlite3_close(o);
    };
    struct Kind
    {
        const char* name;
        BOOL onDemand;
        int options;
    } kinds[] = {{"rows on demand", TRUE, 0}, {"rows only added", FALSE, dbAppendOnly}};
    int serial = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // The fields of the set, and with rows on demand the first row's value of the named field.
        const auto open = [&](const char16_t* field, COleVariant* value) {
            CDaoRecordset rs(&db);
            rs.SetRowsOnDemand(k.onDemand);
            rs.Open(dbOpenDynaset, u"SELECT * FROM T", k.options);
            EXPECT_EQ(rs.IsLoadedWhole(), !k.onDemand);
            if (field != nullptr && k.onDemand && !rs.IsEOF())
                *value = rs.GetFieldValue(field);
            return static_cast<int>(rs.GetFieldCount());
        };
        const int n = open(nullptr, nullptr);
        EXPECT_EQ(open(nullptr, nullptr), n);
        const std::string added = "X" + std::to_string(++serial);
        other(("ALTER TABLE T ADD COLUMN " + added + " INTEGER DEFAULT 7").c_str());
        COleVariant value;
        EXPECT_EQ(open(CString::FromUtf8(added), &value), n + 1) << "another connection added a column";
        if (k.onDemand) {
            EXPECT_EQ(value, COleVariant(7L));
        }
        db.Execute(CString::FromUtf8("ALTER TABLE T ADD COLUMN Own" + std::to_string(serial) + " LONG"));
        EXPECT_EQ(open(nullptr, nullptr), n + 2) << "own column";
        CDaoWorkspace* ws = db.m_pWorkspace;
        ws->BeginTrans();
        db.Execute(u"ALTER TABLE T ADD COLUMN Late LONG");
        EXPECT_EQ(open(nullptr, nullptr), n + 3) << "in a transaction";
        ws->Rollback();
        EXPECT_EQ(open(nullptr, nullptr), n + 2) << "rolled back";
        other(("ALTER TABLE T DROP COLUMN " + added).c_str());
        EXPECT_EQ(open(u"N", &value), n + 1) << "another connection dropped a column";
        if (k.onDemand) {
            EXPECT_EQ(value, COleVariant(1L));
        }
    }
}

TEST_F(DaoStmtCacheTest, StatementsHeldPastTheConnectionAreFinalizedWithIt)
{
    auto lease = std::make_unique<dao_detail::StmtLease>(Conn(), "SELECT N FROM T");
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM T");
    db.Close();  // closes the recordset; the lease outlives the connection
    EXPECT_FALSE(rs.IsOpen());
    lease.reset();  // must not touch the closed connection
}

// Rows on both sides of each block boundary (blocks of 16, 32, ... 4,096 rows), in a set read at
// once and in one grown by AddNew.
TEST_F(DaoStmtCacheTest, RowsAcrossBlockBoundariesReadBackAsWritten)
{
    const int total = 16 * 255 + 4096 + 40;  // all growing blocks, one full block, part of the next
    Conn().Begin();
    {
        dao_detail::StmtLease ins(Conn(), "INSERT INTO T (N, S) VALUES (?1, ?2)");
        for (int i = 0; i < total; ++i) {
            sqlite3_bind_int(ins, 1, i);
            const std::string s = "s" + std::to_string(i);
            sqlite3_bind_text(ins, 2, s.c_str(), -1, SQLITE_TRANSIENT);
            Conn().Run(ins);
        }
    }
    Conn().Commit();
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT N, S FROM T ORDER BY N");
    rs.MoveLast();
    ASSERT_EQ(rs.GetRecordCount(), total);
    for (const int row : {0, 15, 16, 47, 48, 111, 112, 2031, 2032, 4079, 4080, 8175, 8176, total - 1}) {
        SCOPED_TRACE(row);
        rs.SetAbsolutePosition(row);
        EXPECT_EQ(rs.GetFieldValue(u"N").lVal, row);
        EXPECT_EQ(rs.GetFieldValue(u"S"), COleVariant(CString::FromUtf8("s" + std::to_string(row))));
    }
    CDaoRecordset add(&db);
    add.Open(dbOpenDynaset, u"SELECT N, S FROM T WHERE N < 10");
    for (int i = 0; i < 40; ++i) {
        add.AddNew();
        add.SetFieldValue(u"N", COleVariant(static_cast<long>(100000 + i)));
        add.Update();
    }
    add.MoveLast();
    EXPECT_EQ(add.GetRecordCount(), 50);
    for (const int row : {9, 10, 15, 16, 47, 48, 49}) {
        SCOPED_TRACE(row);
        add.SetAbsolutePosition(row);
        EXPECT_EQ(add.GetFieldValue(u"N").lVal, row < 10 ? row : 100000 + row - 10);
        EXPECT_EQ(add.GetFieldValue(u"S").vt, row < 10 ? VT_BSTR : VT_NULL);
    }
}

}  // namespace
