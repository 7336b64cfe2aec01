// Workspace transactions, closing without commit, savepoints, the copy of the committed state, the errors of
// opening and creating files, and changes through a connection whose file another program replaced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DaoTestSchema.h"
#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "dao/DaoCore.h"

namespace {

namespace fs = std::filesystem;
using daotest::DaoError;
using daotest::LocksOfThisProcessOn;
using daotest::Scalar;

class DaoTransactionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = CString::FromUtf8(daotest::NewDbPath("lv.zlv"));
        daotest::Checked([&] {
            CDaoDatabase db;
            db.Create(path, dbLangGeneral, dbVersion40);
            db.Execute(u"CREATE TABLE Tenderer (TD_ID COUNTER CONSTRAINT Tenderer_PK PRIMARY KEY, TD_Name TEXT(100), TD_Net DOUBLE)");
            db.Execute(u"CREATE UNIQUE INDEX Perf_Name ON Tenderer (TD_Name)");
            db.Execute(u"INSERT INTO Tenderer (TD_Name, TD_Net) VALUES ('Müller', 100)");
        });
    }

    // What another connection reads: the committed state of the file.
    CString Committed(const CString& sql)
    {
        CDaoDatabase other;
        other.Open(path);
        return Scalar(other, sql);
    }

    CString path;
};

TEST_F(DaoTransactionsTest, ClosingWithoutCommitLeavesTheFileAsItWas)
{
    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"lv20", u"admin", u"");
        ws.Append();
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        db.Execute(u"UPDATE Tenderer SET TD_Net = 5", dbFailOnError | dbSeeChanges);
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('Schmidt')", dbFailOnError | dbSeeChanges);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Tenderer");
        rs.Edit();
        rs.SetFieldValue(u"TD_Name", COleVariant(u"Meier"));
        rs.Update();
        // Inside the transaction the changes are visible; to any other connection they are not.
        EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"2");
        EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
        EXPECT_EQ(Committed(u"SELECT TD_Name FROM Tenderer"), u"Müller");
        db.Close();
        EXPECT_EQ(DaoError([&] { ws.Rollback(); }), 0);  // the database rolled its part back on close
        ws.Close();
    });
    EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
    EXPECT_EQ(Committed(u"SELECT TD_Net FROM Tenderer"), u"100");
    EXPECT_EQ(Committed(u"SELECT TD_Name FROM Tenderer"), u"Müller");
}

TEST_F(DaoTransactionsTest, CommitWritesAndNestedRollbackUndoesOnlyItsPart)
{
    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('A')");
        ws.BeginTrans();
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('B')");
        ws.BeginTrans();
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('C')");
        ws.CommitTrans();  // C joins B's level
        ws.Rollback();     // B and C go
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('D')");
        ws.CommitTrans();
        db.Close();
    });
    EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer WHERE TD_Name IN ('A', 'D')"), u"2");
    EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer WHERE TD_Name IN ('B', 'C')"), u"0");
}

TEST_F(DaoTransactionsTest, CommitOrRollbackWithoutTransactionIsError3034)
{
    CDaoWorkspace ws;
    ws.Create(u"w", u"admin", u"");
    CDaoDatabase db(&ws);
    db.Open(path);
    EXPECT_EQ(DaoError([&] { ws.CommitTrans(); }), 3034);
    EXPECT_EQ(DaoError([&] { ws.Rollback(); }), 3034);
    ws.BeginTrans();
    ws.CommitTrans();
    EXPECT_EQ(DaoError([&] { ws.CommitTrans(); }), 3034);
    // The default workspace of a database opened without one works the same way.
    CDaoDatabase db2;
    db2.Open(path);
    EXPECT_EQ(DaoError([&] { db2.m_pWorkspace->CommitTrans(); }), 3034);
}

TEST_F(DaoTransactionsTest, FailedStatementInTransactionThenRollbackLeavesFileUnchanged)
{
    // The Nth statement fails (a duplicate name); the caller rolls back; the file is as before.
    const CString good[] = {u"UPDATE Tenderer SET TD_Net = 1", u"INSERT INTO Tenderer (TD_Name) VALUES ('Neu')",
                            u"UPDATE Tenderer SET TD_Net = 2"};
    for (int failAt = 0; failAt <= 3; ++failAt) {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        long error = 0;
        for (int i = 0, g = 0; i <= 3 && !error; ++i)
            error = DaoError([&] { db.Execute(i == failAt ? CString(u"INSERT INTO Tenderer (TD_Name) VALUES ('MÜLLER')") : good[g++]); });
        EXPECT_EQ(error, 3022);
        ws.Rollback();
        db.Close();
        EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
        EXPECT_EQ(Committed(u"SELECT TD_Net FROM Tenderer"), u"100");
    }
}

TEST_F(DaoTransactionsTest, RollbackIsSeenByOpenRecordsetsAndUndoesTableDefinitions)
{
    CDaoWorkspace ws;
    ws.Create(u"w", u"admin", u"");
    CDaoDatabase db(&ws);
    db.Open(path);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Tenderer");
    ws.BeginTrans();
    db.Execute(u"UPDATE Tenderer SET TD_Net = 7");
    db.Execute(u"CREATE TABLE Scratch (S_ID COUNTER, S_Text TEXT(5))");
    EXPECT_DOUBLE_EQ(rs.GetFieldValue(u"TD_Net").dblVal, 7);
    ws.Rollback();
    EXPECT_DOUBLE_EQ(rs.GetFieldValue(u"TD_Net").dblVal, 100);
    CDaoTableDef td(&db);
    EXPECT_EQ(DaoError([&] { td.Open(u"Scratch"); }), 3265);
    EXPECT_EQ(db.GetTableDefCount(), 1);
}

TEST_F(DaoTransactionsTest, CopyDuringTransactionHoldsTheCommittedStateOnly)
{
    const CString copy = CString::FromUtf8(daotest::NewDbPath("copy.zlv"));
    const CString bak = path + u".bak";
    {
        std::ofstream old(bak.ToUtf8());
        old << "an older backup";
    }
    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('Uncommitted')");
        db.CopyCommittedState(copy);
        db.CopyCommittedState(bak);  // replaces the older file
        EXPECT_EQ(DaoError([&] { db.CopyCommittedState(path); }), 3045);
        ws.CommitTrans();
        db.Close();
    });
    for (const CString& p : {copy, bak}) {
        CDaoDatabase c;
        c.Open(p);
        EXPECT_EQ(Scalar(c, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
        // The copy keeps the table definitions and the collation behaviour.
        EXPECT_EQ(Scalar(c, u"SELECT TD_ID FROM Tenderer WHERE TD_Name = 'MÜLLER'"), u"1");
        CDaoTableDef td(&c);
        td.Open(u"Tenderer");
        EXPECT_EQ(td.GetIndexCount(), 2);
    }
    EXPECT_FALSE(fs::exists(copy.ToUtf8() + ".tmp~"));
    EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer"), u"2");
    // A copy to a folder that does not exist fails and leaves nothing behind.
    EXPECT_EQ(DaoError([&] { DaoCopyDatabase(path, path + u"-missing/x.zlv"); }), 3044);
}

// A backup made aside: the former backup keeps its bytes until the copy is put in place, and then holds the state
// the copy was made of (later commits not); a copy dropped, or never put in place, leaves nothing beside it.
TEST_F(DaoTransactionsTest, ACopyMadeAsideReplacesTheBackupOnlyWhenPutInPlace)
{
    const CString bak = path + u".bak";
    const std::string former = "an older backup";
    const std::string folder = fs::path(path.ToUtf8()).parent_path().string();
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.insert(entry.path().filename().string());
        return found;
    };
    auto count = [&](const CString& file) {
        CDaoDatabase c;
        c.Open(file);
        return Scalar(c, u"SELECT COUNT(*) AS n FROM Tenderer");
    };
    daotest::Checked([&] {
        CDaoDatabase db;
        db.Open(path);
        // Dropped, by its owner's end or by Drop: nothing of it is left, the former backup untouched.
        for (int drop = 0; drop < 2; ++drop) {
            std::ofstream(bak.ToUtf8(), std::ios::trunc) << former;
            const std::set<std::string> before = names();
            {
                CDaoPendingCopy aside;
                db.CopyCommittedState(bak, path, true, &aside);
                EXPECT_TRUE(aside.IsMade());
                EXPECT_EQ(testsupport::ReadFile(bak.ToUtf8()), former);
                EXPECT_EQ(names().size(), before.size() + 1) << "the copy waits beside the backup";
                if (drop == 1) {
                    aside.Drop();
                    EXPECT_FALSE(aside.IsMade());
                }
            }
            EXPECT_EQ(names(), before);
            EXPECT_EQ(testsupport::ReadFile(bak.ToUtf8()), former);
        }
        // Put in place after a later commit: the backup holds the state it was made of.
        const std::set<std::string> before = names();
        CDaoPendingCopy aside;
        DaoCopyDatabase(path, bak, path, true, &aside);
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('Danach')");
        aside.PutInPlace();
        EXPECT_FALSE(aside.IsMade());
        EXPECT_EQ(names(), before);
        EXPECT_EQ(count(bak), u"1");
        EXPECT_EQ(count(path), u"2");
        db.Close();
    });
}

TEST_F(DaoTransactionsTest, ACopyTakenWhileTheFileIsOpenKeepsThisProcesssLocksOnIt)
{
    // An open connection in write-ahead mode holds a lock on the file that tells other processes the log is in
    // use. Looking at the file's header for the copy must not drop it: another process closing the file would
    // then remove the log with this process's commits in it.
    if (!fs::exists("/proc/locks"))
        GTEST_SKIP() << "no list of locks on this system";
    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
        ws.BeginTrans();
        db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('Offen')");
        ASSERT_GT(LocksOfThisProcessOn(path.ToUtf8()), 0);
        db.CopyCommittedState(path + u".bak");
        // The engine may merge or split its ranges meanwhile; what counts is that the process still holds a lock.
        EXPECT_GT(LocksOfThisProcessOn(path.ToUtf8()), 0);
        ws.CommitTrans();
        db.Close();
    });
}

// A transaction that has read the file and written nothing yet, when another connection (of another program, or of
// this one) saves into the file: its first write goes on, on the file as it is now, at the depth it had, and what the
// other saved stays. Where it cannot begin again (a statement of it still reads), the write is refused with what
// happened, never with another program named as the holder. A connection of this program that holds the file with
// changes it has not saved is named as this program.
TEST_F(DaoTransactionsTest, AWriteAfterAnotherConnectionSavedGoesOnAndAHolderOfThisProgramIsNamedSo)
{
    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        EXPECT_EQ(Scalar(db, u"SELECT TD_Net FROM Tenderer"), u"100");
        ws.BeginTrans();
        {
            CDaoDatabase other;
            other.Open(path);
            other.Execute(u"UPDATE Tenderer SET TD_Net = 7");
        }
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Neu'");
        EXPECT_EQ(Scalar(db, u"SELECT TD_Net FROM Tenderer"), u"7");
        ws.Rollback(); // the inner level still stands of its own
        EXPECT_EQ(Scalar(db, u"SELECT TD_Name FROM Tenderer"), u"Müller");
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Neu'");
        ws.CommitTrans();
        db.Close();
    });
    EXPECT_EQ(Committed(u"SELECT TD_Name FROM Tenderer"), u"Neu");
    EXPECT_EQ(Committed(u"SELECT TD_Net FROM Tenderer"), u"7");

    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        sqlite3_stmt* reading = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.RequireConnection().Db(), "SELECT TD_Name FROM Tenderer", -1, &reading,
                                     nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        {
            CDaoDatabase other;
            other.Open(path);
            other.Execute(u"UPDATE Tenderer SET TD_Net = 8");
        }
        const CString refused = daotest::DaoErrorText([&] { db.Execute(u"UPDATE Tenderer SET TD_Net = 9"); });
        EXPECT_NE(refused.Find(u"inzwischen an anderer Stelle gespeichert"), -1) << refused.ToUtf8();
        EXPECT_EQ(refused.Find(u"anderen Programm"), -1) << refused.ToUtf8();
        sqlite3_finalize(reading);
        ws.Rollback();

        CDaoWorkspace ws2;
        ws2.Create(u"w2", u"admin", u"");
        CDaoDatabase holder(&ws2);
        holder.Open(path);
        ws2.BeginTrans();
        holder.Execute(u"UPDATE Tenderer SET TD_Net = 10");
        ws.BeginTrans();
        EXPECT_EQ(Scalar(db, u"SELECT TD_Net FROM Tenderer"), u"8");
        const CString held = daotest::DaoErrorText([&] { db.Execute(u"UPDATE Tenderer SET TD_Net = 11"); });
        EXPECT_NE(held.Find(CString::FromUtf8("Prozess " + std::to_string(::getpid()) + ")")), -1) << held.ToUtf8();
        EXPECT_EQ(held.Find(u"anderen Programm"), -1) << held.ToUtf8();
        ws2.Rollback();
        ws.Rollback();
        db.Close();
    });
    EXPECT_EQ(Committed(u"SELECT TD_Net FROM Tenderer"), u"8");
}

TEST_F(DaoTransactionsTest, OpenAndCreateReportClearErrors)
{
    const std::string dir = daotest::NewDbPath("");
    CDaoDatabase db;
    EXPECT_EQ(DaoError([&] { db.Open(CString::FromUtf8(dir + "missing.zlv")); }), 3024);
    {
        std::ofstream text(dir + "notes.zlv");
        text << "this is not a database, just some text that is long enough to look like a header....";
    }
    EXPECT_EQ(DaoError([&] { db.Open(CString::FromUtf8(dir + "notes.zlv")); }), 3343);
    { std::ofstream empty(dir + "empty.zlv"); }
    EXPECT_EQ(DaoError([&] { db.Open(CString::FromUtf8(dir + "empty.zlv")); }), 3343);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(DaoError([&] { db.Create(path); }), 3204);
    EXPECT_EQ(DaoError([&] { db.Create(CString::FromUtf8(dir + "no/such/folder.zlv")); }), 3044);
    // The text file is still the text file.
    std::ifstream in(dir + "notes.zlv");
    std::string first;
    in >> first;
    EXPECT_EQ(first, "this");
    // Read-only: reading works, writing is error 3027.
    db.Open(path, FALSE, TRUE);
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
    EXPECT_EQ(DaoError([&] { db.Execute(u"UPDATE Tenderer SET TD_Net = 1"); }), 3027);
    EXPECT_FALSE(db.CanUpdate());
}

std::string JournalOf(const CString& file);

// A file made from the bytes of another database is a database of its own: the same tables, rows and indexes,
// written apart from the first. Made where a file is, or from bytes that are no database, or where the bytes cannot
// be written, it is refused with the cause and nothing is left behind.
TEST_F(DaoTransactionsTest, AFileMadeFromAnImageIsAWholeDatabaseOfItsOwn)
{
    std::string image;
    daotest::Checked([&] {
        CDaoDatabase db;
        db.Open(path);
        image = db.GetImage();
    });
    const CString copy = path + u".copy";
    daotest::Checked([&] {
        CDaoDatabase db;
        db.CreateFromImage(copy, image);
        EXPECT_EQ(Scalar(db, u"SELECT TD_Name FROM Tenderer"), u"Müller");
        EXPECT_EQ(DaoError([&] { db.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('MÜLLER')"); }), 3022);
        db.Execute(u"INSERT INTO Tenderer (TD_Name, TD_Net) VALUES ('Schmidt', 7)");
        db.Close();
    });
    EXPECT_EQ(JournalOf(copy), "wal");
    EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");

    CDaoDatabase db;
    EXPECT_EQ(DaoError([&] { db.CreateFromImage(path, image); }), 3204);
    EXPECT_EQ(Committed(u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
    const std::string dir = daotest::NewDbPath("");
    EXPECT_EQ(DaoError([&] { db.CreateFromImage(CString::FromUtf8(dir + "text.zlv"), std::string(4096, 'x')); }),
              3343);
    AfxFailFileStep(AfxFileStep::Write, 1, ENOSPC);
    EXPECT_EQ(DaoError([&] { db.CreateFromImage(CString::FromUtf8(dir + "full.zlv"), image); }), 3026);
    AfxResetFileSteps();
    EXPECT_FALSE(db.IsOpen());
    for (const char* name : {"text.zlv", "text.zlv-wal", "text.zlv-shm", "full.zlv"})
        EXPECT_FALSE(fs::exists(dir + name)) << name;
}

std::string JournalOf(const CString& file)
{
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.ToUtf8().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr);
    std::string mode = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return mode;
}

// Opening and reading leave a file's journal mode as it is; the write-ahead log comes with the first write.
TEST_F(DaoTransactionsTest, FilesUseTheWriteAheadLogFromTheirFirstWrite)
{
    // A file of another program, in the rollback-journal mode (a copy of ours is in the log's mode at once).
    const CString plain = path + u".plain";
    DaoCopyDatabase(path, plain);
    EXPECT_EQ(JournalOf(plain), "wal");
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(plain.ToUtf8().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    ASSERT_EQ(JournalOf(plain), "delete");
    CDaoDatabase db;
    db.Open(plain);
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
    CDaoWorkspace* ws = db.m_pWorkspace;
    ws->BeginTrans();
    db.Execute(u"UPDATE Tenderer SET TD_Net = 2");
    EXPECT_EQ(JournalOf(plain), "delete") << "no switch inside the transaction";
    ws->Rollback();
    EXPECT_EQ(JournalOf(plain), "delete") << "nothing was written";
    ws->BeginTrans();
    db.Execute(u"UPDATE Tenderer SET TD_Net = 2");
    ws->CommitTrans();
    EXPECT_EQ(JournalOf(plain), "wal");
    db.Close();
}

// Another program saves a copy over the file (written beside it, then renamed into place) while a connection here has
// it open. What the connection then changes would go into the file the rename took away, or into the log the copy
// now shares: in either journal mode, at a change of rows or of the schema, alone or in a transaction, it is
// refused with the file's name (and whoever holds the copy meanwhile), and the file holds the copy as it was saved.
// A file moved away under the connection is refused alike and keeps what it had.
TEST_F(DaoTransactionsTest, AChangeThroughAConnectionWhoseFileWasReplacedIsRefusedAndNeverLost)
{
    enum class Then
    {
        Replaced,
        ReplacedAndHeld,  // by another process, changing the copy
        MovedAway,
    };
    struct Case
    {
        const char* journal;
        const char16_t* change;
        bool inTransaction;
        Then then;
        const char* told;
    };
    const char16_t* const update = u"UPDATE Tenderer SET TD_Net = 7";
    const char16_t* const create = u"CREATE TABLE Later (L_ID LONG)";
    const char* const replaced = "' wurde durch eine andere ersetzt, seit sie hier geöffnet wurde.";
    const Case cases[] = {
        {"delete", update, false, Then::Replaced, replaced},
        {"delete", update, true, Then::Replaced, replaced},
        {"delete", create, false, Then::Replaced, replaced},
        {"wal", update, false, Then::Replaced, replaced},
        {"wal", update, true, Then::Replaced, replaced},
        {"wal", create, false, Then::Replaced, replaced},
        {"wal", update, true, Then::ReplacedAndHeld, "' ist in Bearbeitung ("},
        {"delete", update, false, Then::MovedAway, "' wurde verschoben oder gelöscht"},
        {"wal", create, false, Then::MovedAway, "' wurde verschoben oder gelöscht"},
    };
    auto scalar = [](const std::string& file, const char* sql) {
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
        std::string value = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)
                                ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                : "<none>";
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return value;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.journal) + ": " + CString(c.change).ToUtf8() +
                     (c.inTransaction ? " in a transaction, " : ", ") + c.told);
        const std::string file = daotest::NewDbPath("held.zlv");
        const std::string saved = file + ".saved";
        daotest::Checked([&] {
            DaoCopyDatabase(path, CString::FromUtf8(file));
            DaoCopyDatabase(path, CString::FromUtf8(saved));
            CDaoDatabase other;
            other.Open(CString::FromUtf8(saved));
            other.Execute(u"UPDATE Tenderer SET TD_Name = 'Ersatz'");
        });
        {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            sqlite3_exec(raw, (std::string("PRAGMA journal_mode=") + c.journal).c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        ASSERT_EQ(JournalOf(CString::FromUtf8(file)), c.journal);

        CDaoDatabase db;
        db.Open(CString::FromUtf8(file));
        EXPECT_EQ(Scalar(db, u"SELECT TD_Name FROM Tenderer"), u"Müller");
        CDaoWorkspace* ws = db.m_pWorkspace;
        if (c.inTransaction)
            ws->BeginTrans();
        const std::string moved = file + ".weg";
        const std::string command =
            c.then == Then::MovedAway ? "mv '" + file + "' '" + moved + "'"
                                      : "cp '" + saved + "' '" + file + ".neu' && mv '" + file + ".neu' '" + file + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The other process holds the copy with a change of its own until this one has tried its change.
        std::unique_ptr<testsupport::HeldInAnotherProcess> holder;
        if (c.then == Then::ReplacedAndHeld) {
            holder = std::make_unique<testsupport::HeldInAnotherProcess>([&] {
                sqlite3* raw = nullptr;
                return sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                       sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE Tenderer SET TD_Net = 8", nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
            });
            ASSERT_TRUE(holder->Holds());
        }
        const CString refusal = daotest::DaoErrorText([&] {
            db.Execute(c.change);
            if (c.inTransaction)
                ws->CommitTrans();
        });
        if (holder) {
            holder->Release();
            EXPECT_NE(refusal.Find(CString::FromUtf8("Prozess " + std::to_string(holder->Pid()) + ")")), -1)
                << refusal.ToUtf8();
        }
        EXPECT_NE(refusal.Find(CString::FromUtf8("Die Datei '" + file + c.told)), -1) << refusal.ToUtf8();
        EXPECT_NE(refusal.Find(u"Die Änderung wurde nicht gespeichert"), -1) << refusal.ToUtf8();
        if (c.inTransaction)
            DaoError([&] { ws->Rollback(); });
        db.Close();

        const std::string kept = c.then == Then::MovedAway ? moved : file;
        EXPECT_EQ(scalar(kept, "SELECT TD_Name || '/' || TD_Net FROM Tenderer"),
                  c.then == Then::MovedAway ? "Müller/100.0" : "Ersatz/100.0");
        EXPECT_EQ(scalar(kept, "SELECT count(*) FROM sqlite_master WHERE name = 'Later'"), "0");
        EXPECT_EQ(scalar(kept, "PRAGMA integrity_check"), "ok");
    }
}

// The log beside a file that another program replaced belongs to the copy: a connection still on the old file
// neither moves the copy's committed changes into the old file nor empties the log under the copy.
TEST_F(DaoTransactionsTest, ACheckpointThroughAConnectionWhoseFileWasReplacedLeavesTheCopysLogAlone)
{
    const std::string file = daotest::NewDbPath("log.zlv");
    daotest::Checked([&] { DaoCopyDatabase(path, CString::FromUtf8(file)); });
    ASSERT_EQ(JournalOf(CString::FromUtf8(file)), "wal");
    CDaoDatabase old;
    old.Open(CString::FromUtf8(file));
    EXPECT_EQ(Scalar(old, u"SELECT TD_Name FROM Tenderer"), u"Müller");
    ASSERT_EQ(std::system(("cp '" + file + "' '" + file + ".neu' && mv '" + file + ".neu' '" + file + "'").c_str()), 0);
    // The copy's own change, committed into the log and kept there while its connection stays open.
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(copy, "PRAGMA wal_autocheckpoint=0; UPDATE Tenderer SET TD_Name = 'Kopie'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_GT(fs::file_size(file + "-wal"), 0u);

    old.Checkpoint();
    old.Close();
    auto name = [&](sqlite3* db) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT TD_Name FROM Tenderer", -1, &st, nullptr);
        std::string value = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                                                           : "<none>";
        sqlite3_finalize(st);
        return value;
    };
    EXPECT_EQ(name(copy), "Kopie");
    sqlite3_close(copy);
    sqlite3* again = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &again, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(name(again), "Kopie");
    sqlite3_close(again);
}

TEST_F(DaoTransactionsTest, NamedWorkspacesAreFoundInTheCollection)
{
    CDaoWorkspace ws;
    ws.Create(u"zanKalk", u"admin", u"");
    ws.Append();
    CDaoWorkspace same;
    same.Open(u"ZANKALK");
    EXPECT_EQ(same.GetName(), u"zanKalk");
    CDaoDatabase db(&same);
    db.Open(path);
    // A transaction begun through one object covers the databases opened through the other.
    ws.BeginTrans();
    db.Execute(u"DELETE FROM Tenderer");
    ws.Rollback();
    EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
    CDaoWorkspace none;
    EXPECT_EQ(DaoError([&] { none.Open(u"nobody"); }), 3265);
    // Two documents each with their own workspace of the same name: their transactions are apart.
    CDaoWorkspace doc1, doc2;
    doc1.Create(u"lv20", u"admin", u"");
    doc1.Append();
    doc2.Create(u"lv20", u"admin", u"");
    doc2.Append();
    const CString other = CString::FromUtf8(daotest::NewDbPath("other.zlv"));
    DaoCopyDatabase(path, other);
    CDaoDatabase db1(&doc1), db2(&doc2);
    db1.Open(path);
    db2.Open(other);
    doc1.BeginTrans();
    doc2.BeginTrans();
    db1.Execute(u"DELETE FROM Tenderer");
    db2.Execute(u"DELETE FROM Tenderer");
    doc1.Rollback();
    doc2.CommitTrans();
    EXPECT_EQ(Scalar(db1, u"SELECT COUNT(*) AS n FROM Tenderer"), u"1");
    EXPECT_EQ(Scalar(db2, u"SELECT COUNT(*) AS n FROM Tenderer"), u"0");
}

}  // namespace
