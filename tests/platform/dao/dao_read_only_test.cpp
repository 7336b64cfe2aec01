// Opening a file for reading: nothing written into it, nothing left beside it, whatever journal mode the file
// has and whether or not its folder may be written; the brief read that holds the file alone; and the locks
// other connections of the process hold on the file stay while it is opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include <sqlite3.h>

#include "DaoTestSchema.h"
#include "afx/AfxFileSafe.h"
#include "dao/CDaoException.h"

namespace {

namespace fs = std::filesystem;
using daotest::LocksOfThisProcessOn;
using daotest::Scalar;

// What a folder holds: each file's name, size, bytes and time of change.
std::set<std::string> FolderState(const std::string& folder)
{
    std::set<std::string> state;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st
        {
        };
        ::stat(e.path().c_str(), &st);
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        state.insert(e.path().filename().string() + " " + std::to_string(st.st_size) + " " +
                     std::to_string(std::hash<std::string>()(bytes)) + " " + std::to_string(st.st_mtim.tv_sec) +
                     "." + std::to_string(st.st_mtim.tv_nsec));
    }
    return state;
}

// Whether a connection of its own (no waiting) can read the file now. Opened for writing with writes refused: the
// last connection out then removes the log and its index (a read-only one would leave them).
bool OthersCanRead(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, "PRAGMA query_only = 1; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                                nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

enum class Journal { Rollback, WriteAhead };

// A file of ours with three rows, closed in the journal mode asked for.
std::string MakeFile(const std::string& folder, Journal journal)
{
    const std::string wal = folder + "/wal.zlv";
    daotest::Checked([&] {
        CDaoDatabase db;
        db.Create(CString::FromUtf8(wal), dbLangGeneral, dbVersion40);
        db.Execute(u"CREATE TABLE Tenderer (TD_ID COUNTER CONSTRAINT Tenderer_PK PRIMARY KEY, TD_Name TEXT(100), "
                   u"TD_Date DATETIME)");
        for (const char16_t* name : {u"A", u"B", u"C"})
            db.Execute(CString(u"INSERT INTO Tenderer (TD_Name, TD_Date) VALUES ('") + name + u"', #2024-03-01#)");
    });
    if (journal == Journal::WriteAhead)
        return wal;
    const std::string plain = folder + "/plain.zlv";
    // A copy of ours is in the write-ahead mode: switched back, as a file of another program.
    DaoCopyDatabase(CString::FromUtf8(wal), CString::FromUtf8(plain));
    sqlite3* raw = nullptr;
    sqlite3_open_v2(plain.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    fs::remove(wal);
    return plain;
}

TEST(DaoReadOnlyTest, ReadingLeavesTheFolderAsItWas)
{
    struct Case
    {
        const char* name;
        Journal journal;
        bool alone;
    };
    const Case cases[] = {
        {"rollback journal", Journal::Rollback, false},
        {"rollback journal, brief read", Journal::Rollback, true},
        {"write-ahead log", Journal::WriteAhead, false},
        {"write-ahead log, brief read", Journal::WriteAhead, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = fs::path(daotest::NewDbPath()).parent_path().string();
        const std::string path = MakeFile(folder, c.journal);
        const std::set<std::string> before = FolderState(folder);
        ASSERT_EQ(before.size(), 1u);
        daotest::Checked([&] {
            CDaoDatabase db;
            db.Open(CString::FromUtf8(path), c.alone ? TRUE : FALSE, TRUE);
            EXPECT_FALSE(db.CanUpdate());
            EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"3");
            // Values keep their types (the definitions are read): a date is a date.
            CDaoRecordset rs(&db);
            rs.Open(dbOpenSnapshot, u"SELECT TD_Date FROM Tenderer", dbForwardOnly);
            EXPECT_EQ(rs.GetFieldValue(0).vt, VT_DATE);
            rs.Close();
            EXPECT_EQ(daotest::DaoError([&] { db.Execute(u"DELETE FROM Tenderer"); }), 3027);
            // The brief read of a file in write-ahead mode holds it alone until it closes; any other read is
            // shared.
            EXPECT_EQ(OthersCanRead(path), !(c.alone && c.journal == Journal::WriteAhead));
            db.Close();
        });
        EXPECT_TRUE(OthersCanRead(path));
        EXPECT_EQ(FolderState(folder), before);
    }
}

// A folder this process may not write: the file is read as it is, and nothing is made in the folder.
TEST(DaoReadOnlyTest, AFileInAFolderThatCannotBeWrittenIsReadAsItIs)
{
    // Made where anyone may look, so that a process without the rights of its maker can read it.
    std::string folder = (fs::temp_directory_path() / "dao-readonly-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = MakeFile(folder, Journal::WriteAhead);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::set<std::string> before = FolderState(folder);

    // 0: read as expected; otherwise the step that failed.
    auto readBoth = [&]() -> int {
        for (const BOOL alone : {FALSE, TRUE}) {
            try {
                CDaoDatabase db;
                db.Open(CString::FromUtf8(path), alone, TRUE);
                if (Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer") != u"3")
                    return 2;
                db.Close();
            } catch (CException* e) {
                e->Delete();
                return 1;
            }
        }
        return 0;
    };
    int result = -1;
    if (::geteuid() != 0) {
        result = readBoth();
    } else {
        // The superuser may write any folder: the reading runs in a child that has given up those rights.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            ::_exit(readBoth());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(FolderState(folder), before);
    ::chmod(folder.c_str(), 0755);
    fs::remove_all(folder);
}

// A file another connection of this process writes: a read (brief or not) shares it, sees what was committed
// (still in the log), and leaves the writer's locks on it: the system drops every lock of the process on a file
// when any descriptor of it is closed, and another process would then take the writer's log for abandoned.
TEST(DaoReadOnlyTest, AFileWrittenElsewhereInTheProcessIsSharedAndItsLocksStay)
{
    if (!fs::exists("/proc/locks"))
        GTEST_SKIP() << "no list of locks on this system";
    const std::string folder = fs::path(daotest::NewDbPath()).parent_path().string();
    const std::string path = MakeFile(folder, Journal::WriteAhead);
    daotest::Checked([&] {
        CDaoWorkspace ws;
        ws.Create(u"w", u"admin", u"");
        CDaoDatabase writer(&ws);
        writer.Open(CString::FromUtf8(path));
        writer.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('D')");
        ws.BeginTrans();
        writer.Execute(u"INSERT INTO Tenderer (TD_Name) VALUES ('offen')");
        ASSERT_GT(LocksOfThisProcessOn(path), 0);
        for (const BOOL alone : {FALSE, TRUE}) {
            CDaoDatabase reader;
            reader.Open(CString::FromUtf8(path), alone, TRUE);
            EXPECT_EQ(Scalar(reader, u"SELECT COUNT(*) AS n FROM Tenderer"), u"4");
            reader.Close();
            EXPECT_GT(LocksOfThisProcessOn(path), 0) << "alone " << alone;
        }
        ws.CommitTrans();
        EXPECT_EQ(Scalar(writer, u"SELECT COUNT(*) AS n FROM Tenderer"), u"5");
        writer.Close();
    });
}

// A brief read of a file another process has begun to read (it holds the engine's shared lock, its log not made
// yet): the brief read does not wait to have the file alone but reads it shared.
TEST(DaoReadOnlyTest, ABriefReadSharesAFileAnotherProcessHoldsOpen)
{
    const std::string folder = fs::path(daotest::NewDbPath()).parent_path().string();
    const std::string path = MakeFile(folder, Journal::WriteAhead);
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The range the engine's readers lock (SQLite's shared-lock bytes above the 1 GiB pending byte).
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct flock lock
        {
        };
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000002;
        lock.l_len = 510;
        char c = ::fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
        (void)!::write(fromChild[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    ASSERT_EQ(c, 1);
    EXPECT_EQ(daotest::DaoError([&] {
                  CDaoDatabase db;
                  db.Open(CString::FromUtf8(path), TRUE, TRUE);
                  EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"3");
                  EXPECT_TRUE(OthersCanRead(path));
                  db.Close();
              }),
              0);
    (void)!::write(toChild[1], &c, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        ::close(fd);
}

} // namespace

// A link at a side file (here a dangling one) keeps the file from being changed: it is read past the link where the
// file alone holds all that was saved, and every change is refused naming the link, whose it is and what to do, not
// as an unexplained read-only file. The link's target is never made.
TEST(DaoReadOnlyTest, AChangeOfAFileReadPastALinkAtASideFileNamesTheLink)
{
    struct Case
    {
        const char* side;
        Journal journal;
    };
    const Case cases[] = {{"-wal", Journal::WriteAhead}, {"-shm", Journal::WriteAhead}, {"-journal", Journal::Rollback}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        const std::string folder = fs::path(daotest::NewDbPath()).parent_path().string();
        const std::string path = MakeFile(folder, c.journal);
        const std::string link = path + c.side;
        const std::string aim = folder + "/nirgends";
        fs::create_symlink(aim, link);
        const std::string says = "Die Datei '" + path + "' kann nicht ge\u00e4ndert werden: Unter dem Namen '" + link +
                                 "' steht ein symbolischer Link des Benutzers '" +
                                 AfxUserName(::geteuid()).ToUtf8() + "' (auf '" + aim +
                                 "'); er wird nicht verwendet. Entfernen Sie den Link;";
        daotest::Checked([&] {
            CDaoDatabase db;
            db.Open(CString::FromUtf8(path), FALSE, FALSE);
            EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"3") << "read past the link";
            const std::function<void()> changes[] = {
                [&] { db.Execute(u"DELETE FROM Tenderer"); },
                [&] { db.Execute(u"CREATE TABLE Neu (N_ID LONG)"); },
                [&] {
                    CDaoRecordset rs(&db);
                    rs.Open(dbOpenDynaset, u"SELECT * FROM Tenderer", 0);
                    rs.AddNew();
                },
            };
            for (const auto& change : changes) {
                long code = 0;
                int os = 0;
                CString text;
                try {
                    change();
                } catch (CDaoException* e) {
                    code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : -1;
                    os = DaoOsError(e);
                    text = e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription : CString();
                    e->Delete();
                }
                EXPECT_EQ(code, 3027) << text.ToUtf8();
                EXPECT_EQ(os, ELOOP) << text.ToUtf8();
                EXPECT_EQ(text.ToUtf8().rfind(says, 0), 0u) << text.ToUtf8();
            }
            EXPECT_EQ(Scalar(db, u"SELECT COUNT(*) AS n FROM Tenderer"), u"3");
            db.Close();
        });
        EXPECT_FALSE(fs::exists(aim));
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

namespace {

// A new database is made as every new file of ours (0666 less the umask): in a folder a group shares (umask 002)
// the other members may write it, and its log takes its mode; a private umask keeps it private.
TEST(DaoNewFileTest, ANewDatabaseFollowsTheUmask)
{
    for (const mode_t mask : {mode_t(002), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const std::string path = daotest::NewDbPath("umask.klk");
        const mode_t old = ::umask(mask);
        {
            CDaoDatabase db;
            db.Create(CString::FromUtf8(path), dbLangGeneral, dbVersion40);
            db.Execute(u"CREATE TABLE T (A LONG)");
            struct stat wal{};
            if (::stat((path + "-wal").c_str(), &wal) == 0) {
                EXPECT_EQ(wal.st_mode & 0777, 0666u & ~mask) << "the log";
            }
            db.Close();
        }
        ::umask(old);
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    }
}

} // namespace
