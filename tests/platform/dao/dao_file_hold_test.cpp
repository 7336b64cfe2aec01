// The hold of a file a program shows for editing: another process, also of another user in a team folder, sees it
// with the holder named, and our commits and copies into the file are refused while it stands; it goes when it is
// given up and when its process is killed, and it takes no lock of the engine's (a reader elsewhere reads on).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <sqlite3.h>

#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoFileHold.h"
#include "dao/CDaoWorkspace.h"
#include "dao/DaoCore.h"

namespace {

// A database with one table and one row, made and closed.
CString MakeHoldFixture(const std::string& path)
{
    const CString file = CString::FromUtf8(path);
    CDaoDatabase db;
    db.Create(file, dbLangGeneral, dbVersion40);
    db.Execute(u"CREATE TABLE T (ID LONG, Name TEXT(20))");
    db.Execute(u"INSERT INTO T (ID, Name) VALUES (1, 'alt')");
    db.Close();
    return file;
}

// A change through our database layer: "" when it went in, else the refusal's number and text.
std::string WriteThroughDao(const CString& file, const char* name)
{
    try {
        CDaoDatabase db;
        db.Open(file);
        db.Execute(CString::FromUtf8(std::string("UPDATE T SET Name = '") + name + "'"));
        db.Close();
        return std::string();
    } catch (CDaoException* e) {
        const std::string text = std::to_string(e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : 0) + " " +
                                 (e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.ToUtf8() : std::string());
        e->Delete();
        return text;
    }
}

std::string NameIn(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string name;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "SELECT Name FROM T",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &name, nullptr);
    sqlite3_close(db);
    return name;
}

TEST(DaoFileHold, AnotherProcessIsRefusedNamingTheHolderUntilTheHoldIsGivenUp)
{
    const std::string path = testsupport::MakeTempDir("hold") + "/Gehalten.zlv";
    const CString file = MakeHoldFixture(path);
    const std::string us = "Prozess " + std::to_string(::getpid()) + ")";
    {
        CDaoFileHold hold;
        CString heldBy;
        ASSERT_TRUE(hold.Take(file, heldBy));
        ASSERT_TRUE(hold.IsHeld());
        // This process itself writes on, and does not see its own hold as another's.
        EXPECT_TRUE(CDaoFileHold::HeldElsewhere(path).IsEmpty());
        EXPECT_EQ(WriteThroughDao(file, "hier"), "");

        // Another process: its hold, its write and a copy it would put in the file's place are refused, naming this
        // one; a plain reader reads on.
        const std::string source = path + ".neu";
        MakeHoldFixture(source);
        testsupport::HeldInAnotherProcess other([&] {
            CDaoFileHold second;
            CString by;
            const bool refused = !second.Take(file, by) && by.ToUtf8().find(us) != std::string::npos;
            const std::string write = WriteThroughDao(file, "nebenan");
            bool copyRefused = false;
            try {
                dao_detail::CopyDatabaseFile(source, path, std::string());
            } catch (CDaoException* e) {
                copyRefused = e->m_pErrorInfo->m_strDescription.ToUtf8().find(us) != std::string::npos;
                e->Delete();
            }
            return refused && copyRefused && write.rfind("3218 ", 0) == 0 && write.find("ist in Bearbeitung (") != std::string::npos &&
                   write.find(us) != std::string::npos && NameIn(path) == "hier";
        });
        EXPECT_TRUE(other.Holds()) << "refused in the other process";
        other.Release();

        hold.Release();
        EXPECT_FALSE(hold.IsHeld());
    }
    // Given up: another process writes.
    testsupport::HeldInAnotherProcess after([&] { return WriteThroughDao(file, "danach").empty(); });
    EXPECT_TRUE(after.Holds());
    after.Release();
    EXPECT_EQ(NameIn(path), "danach");
}

TEST(DaoFileHold, AKilledHolderHoldsNothing)
{
    const std::string path = testsupport::MakeTempDir("hold") + "/Getoetet.zlv";
    const CString file = MakeHoldFixture(path);
    testsupport::HeldInAnotherProcess holder([&] {
        static CDaoFileHold hold;
        CString by;
        return hold.Take(file, by) && hold.IsHeld();
    });
    ASSERT_TRUE(holder.Holds());
    const std::string named = CDaoFileHold::HeldElsewhere(path).ToUtf8();
    EXPECT_NE(named.find("Prozess " + std::to_string(holder.Pid()) + ")"), std::string::npos) << named;
    EXPECT_NE(WriteThroughDao(file, "gesperrt").find("ist in Bearbeitung"), std::string::npos);
    ::kill(holder.Pid(), SIGKILL);
    holder.Release();
    EXPECT_TRUE(CDaoFileHold::HeldElsewhere(path).IsEmpty());
    EXPECT_EQ(WriteThroughDao(file, "frei"), "");
    EXPECT_EQ(NameIn(path), "frei");
}

// Two users of one team folder: the hold of the one is seen by the other, his write refused naming the holder's
// user and process.
TEST(DaoFileHold, AnotherUserSeesTheHolderByName)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "no other user to run as";
    const std::string path = testsupport::MakeTempDir("hold") + "/Team.zlv";
    const CString file = MakeHoldFixture(path);
    CDaoFileHold hold;
    CString heldBy;
    ASSERT_TRUE(hold.Take(file, heldBy));
    const std::string us = dao_detail::HolderProcessText(::getpid());
    const int refused = testsupport::RunAsOtherUser([&] {
        CDaoFileHold second;
        CString by;
        if (second.Take(file, by))
            return 1;
        if (by.ToUtf8().find("(" + us + ")") == std::string::npos)
            return 2;
        const std::string write = WriteThroughDao(file, "kollege");
        return write.find("(" + us + ")") != std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(refused, 0) << "1: taken, 2: holder not named at the hold, 3: the write not refused naming " << us;
    hold.Release();
    EXPECT_EQ(testsupport::RunAsOtherUser([&] { return WriteThroughDao(file, "kollege").empty() ? 0 : 1; }), 0);
    EXPECT_EQ(NameIn(path), "kollege");
}

} // namespace

// A hold whose length names a process that does not have the file open (one of another computer on a network share,
// or of another system on the same disk) is no hold of that process here: the holder is not named as it, nor as a
// process that has ended.
TEST(DaoFileHold, AHoldIsNeverNamedAsALocalProcessThatIsNotItsHolder)
{
    const std::string path = testsupport::MakeTempDir("hold") + "/Fremd.zlv";
    const CString file = MakeHoldFixture(path);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    for (const long pid : {static_cast<long>(::getppid()), static_cast<long>(ended)}) {
        SCOPED_TRACE(pid);
        testsupport::HeldInAnotherProcess holder([&] {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            struct flock hold
            {
            };
            hold.l_type = F_WRLCK;
            hold.l_whence = SEEK_SET;
            hold.l_start = static_cast<off_t>(1) << 48;
            hold.l_len = static_cast<off_t>(pid) + 1;
            return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &hold) == 0;
        });
        ASSERT_TRUE(holder.Holds());
        const std::string named = CDaoFileHold::HeldElsewhere(path).ToUtf8();
        EXPECT_EQ(named, "Die Datei '" + path + "' ist in Bearbeitung (von einem anderen Programm).");
        CDaoFileHold second;
        CString by;
        EXPECT_FALSE(second.Take(file, by));
        EXPECT_EQ(by.ToUtf8(), named);
        EXPECT_NE(WriteThroughDao(file, "gesperrt").find("(von einem anderen Programm)"), std::string::npos);
        EXPECT_EQ(holder.Release(), 0);
    }
}
