// LVs in folders that several people write: a write-protected LV is never replaced, links planted at the side
// files are never followed, a save keeps the file's mode, an LV another process holds is named with its holder (also
// to a copy saved over it), a change to an LV replaced under it is refused, two processes saving at once leave one
// whole LV, the tools that only read never lock the file, every saver that puts a whole new LV over an existing one
// (whoever has it open, and killed at any moment) leaves it whole with what it said, and a refused save leaves the
// LV's backup as it was.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "afx/AfxException.h"
#include "afx/AfxFileSafe.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoFileHold.h"
#include "dao/CDaoWorkspace.h"
#include "framework/DaoPM.h"
#include "lv/data/LVPersistanceManager.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Runs a command line with its standard error in the output.
int RunTool(const std::string& commandLine, std::string& out)
{
    return testsupport::RunCommand(commandLine + " 2>&1", out);
}

std::string Quoted(const CString& path) { return "'" + path.ToUtf8() + "'"; }

// The positions' unit prices of an LV as lvtool lists them: address -> price.
std::map<std::string, std::string> UnitPrices(const std::string& listing)
{
    std::map<std::string, std::string> prices;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            cells.push_back(cell);
        if (cells.size() > 4)
            prices[cells[0]] = cells[4];
    }
    return prices;
}

// An edit of the first position, and where to read it back.
const char16_t* const kEdit = u"UPDATE Position SET POS_Description = 'geändert' WHERE POS_ID = (SELECT MIN(POS_ID) "
                              u"FROM Position)";
const char16_t* const kFirst = u"POS_ID = (SELECT MIN(POS_ID) FROM Position)";

// Puts back the owner, group and mode the paths had when it was made, however the test ends.
class KeptModes
{
public:
    explicit KeptModes(std::initializer_list<std::string> paths)
    {
        for (const std::string& path : paths) {
            struct stat st
            {
            };
            if (lstat(path.c_str(), &st) == 0)
                m_kept.push_back({path, st});
        }
    }
    ~KeptModes()
    {
        for (const auto& [path, st] : m_kept) {
            (void)!lchown(path.c_str(), st.st_uid, st.st_gid);
            chmod(path.c_str(), st.st_mode & 07777);
        }
    }
    KeptModes(const KeptModes&) = delete;
    KeptModes& operator=(const KeptModes&) = delete;

private:
    std::vector<std::pair<std::string, struct stat>> m_kept;
};

class LvSharingTest : public LvTest
{
protected:
    CString NewLv(const char* folder, const char* name)
    {
        const CString dir = PathOf(folder);
        fs::create_directories(dir.ToUtf8());
        const CString path = dir + u"/" + CString::FromUtf8(name);
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.positionsPerTitle = 4;
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        return path;
    }
};

TEST_F(LvSharingTest, AWriteProtectedLvInAWritableFolderIsNeverReplaced)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const CString path = NewLv("wp", "geschuetzt.zlv");
    const std::string dir = fs::path(path.ToUtf8()).parent_path().string();
    ASSERT_EQ(chmod(path.ToUtf8().c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string before = Bytes(path.ToUtf8());
    const auto names = Names(dir);

    const int rc = testsupport::RunAsOtherUser(
        [&] {
            {
                CLVPersistanceManager pm;
                if (pm.OpenWorkspace(path) != 1)
                    return 1;
                m_prompts->Clear();
                if (pm.SaveWorkspace(path) != 0)
                    return 2;
                if (Messages().find("schreibgeschützt") == std::string::npos ||
                    Messages().find(path.ToUtf8()) == std::string::npos)
                    return 3;
            }
#ifdef LVTOOL_PROGRAM
            std::string out;
            const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
            if (RunTool(tool + "set " + Quoted(path) + " 1.1.1.1 POS_EP 7", out) != 1 ||
                out.find("schreibgeschützt") == std::string::npos || out.find(path.ToUtf8()) == std::string::npos)
                return 4;
#endif
            return 0;
        },
        dir);
    EXPECT_EQ(rc, 0) << "1: not opened, 2: saved over it, 3: message without file or cause, 4: lvtool";
    EXPECT_EQ(Bytes(path.ToUtf8()), before);
    EXPECT_EQ(Names(dir), names) << "no backup, copy or temporary beside it";
    struct stat st
    {
    };
    ASSERT_EQ(stat(path.ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_uid, 0u);
}

// A project folder a team shares (set-group folder 2775, LV 0664 of the team's group): whichever member saves,
// the backup holds the state before that save and can be replaced by the next member's save; a backup a member
// may not replace is named in the box with its owner, and the save goes on.
TEST_F(LvSharingTest, EachSaveInAFolderATeamSharesLeavesTheStateBeforeItInTheBackup)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    // The other user's own group stands for the team's.
    const gid_t team = 65534;
    const CString path = NewLv("team", "a.zlv");
    const std::string lv = path.ToUtf8();
    const std::string bak = lv + ".bak";
    const std::string dir = fs::path(lv).parent_path().string();
    const KeptModes kept({dir, lv});
    ASSERT_EQ(chown(dir.c_str(), 0, team), 0);
    ASSERT_EQ(chmod(dir.c_str(), 02775), 0);
    ASSERT_EQ(chown(lv.c_str(), 0, team), 0);
    ASSERT_EQ(chmod(lv.c_str(), 0664), 0);
    // The usual mask, under which a file made with the saver's own mode would not be the team's.
    const struct UmaskKept
    {
        mode_t before = umask(022);
        ~UmaskKept() { umask(before); }
    } umaskKept;
    auto save = [&](const char* text) {
        CLVPersistanceManager pm;
        if (pm.OpenWorkspace(path) != 1)
            return false;
        pm.GetDatabase()->Execute(CString(u"UPDATE Position SET POS_Description = '") + CString::FromUtf8(text) +
                                  u"' WHERE " + kFirst);
        return pm.SaveWorkspace(path) == 1;
    };
    auto stateOf = [&](const std::string& file) {
        return ReadText(CString::FromUtf8(file), u"POS_Description", u"Position", kFirst).ToUtf8();
    };
    auto modeAndGroup = [](const std::string& file) {
        struct stat st
        {
        };
        return stat(file.c_str(), &st) == 0 ? std::to_string(st.st_mode & 07777) + "/" + std::to_string(st.st_gid)
                                            : std::string("missing");
    };
    const std::string original = stateOf(lv);
    const std::string teamMode = std::to_string(0664) + "/" + std::to_string(team);

    // The first member's save.
    m_prompts->Clear();
    ASSERT_TRUE(save("erster"));
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(stateOf(bak), original);
    EXPECT_EQ(modeAndGroup(bak), teamMode) << "the backup has the LV's mode and group";

    // Another member saves, then the first again: each time the backup holds the state before that save.
    const int second = testsupport::RunAsOtherUser(
        [&] {
            m_prompts->Clear();
            if (!save("zweiter"))
                return 1;
            return Messages().empty() ? 0 : 2;
        },
        dir);
    EXPECT_EQ(second, 0) << "1: not saved, 2: a box (the backup could not be replaced)";
    EXPECT_EQ(stateOf(lv), "zweiter");
    EXPECT_EQ(stateOf(bak), "erster");
    EXPECT_EQ(modeAndGroup(bak), teamMode);
    m_prompts->Clear();
    ASSERT_TRUE(save("dritter"));
    EXPECT_EQ(stateOf(bak), "zweiter");
    EXPECT_EQ(Messages(), "");

    // A backup the other member may not replace (one made with a saver's own mode): the box names it, its owner
    // and its rights; the LV is saved all the same and the backup stays as it was.
    ASSERT_EQ(chown(bak.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(bak.c_str(), 0644), 0);
    const std::string keptBackup = Bytes(bak);
    std::string shown;
    const int refused = testsupport::RunAsOtherUser(
        [&] {
            m_prompts->Clear();
            const bool saved = save("vierter");
            std::ofstream(PathOf("shown.txt").ToUtf8()) << Messages();
            return saved ? 0 : 1;
        },
        dir);
    shown = Bytes(PathOf("shown.txt").ToUtf8());
    EXPECT_EQ(refused, 0) << shown;
    EXPECT_NE(shown.find("Die Sicherungskopie '" + bak + "' konnte nicht angelegt werden."), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Die Datei '" + bak + "' gehört dem Benutzer 'root'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("rw-r--r--"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("schreibgeschützt"), std::string::npos) << "no write-protected folder is blamed: " << shown;
    EXPECT_EQ(stateOf(lv), "vierter");
    EXPECT_EQ(Bytes(bak), keptBackup);
}

TEST_F(LvSharingTest, LinksPlantedAtTheSideFilesAreNeverFollowed)
{
    // The names the side files had or have: the copy's and the backup's temporaries, the engine's log and
    // journal, and the backup itself.
    const char* const planted[] = {"a.zlv.tmp~", "b.zlv.tmp~", "a.zlv.bak.tmp~", "a.zlv-wal", "a.zlv-journal",
                                   "b.zlv-wal"};
    for (const char* name : planted) {
        SCOPED_TRACE(name);
        const CString path = NewLv(name, "a.zlv");
        const std::string dir = fs::path(path.ToUtf8()).parent_path().string();
        const std::string victim = PathOf("victim.txt").ToUtf8();
        std::ofstream(victim, std::ios::trunc) << "keep me\n";
        fs::create_symlink(victim, dir + "/" + name);

        m_prompts->Clear();
        {
            CLVPersistanceManager pm;
            // Links at the engine's own side files keep the file from opening at all; either way nothing is
            // followed.
            if (pm.OpenWorkspace(path) == 1) {
                try {
                    pm.GetDatabase()->Execute(kEdit);
                } catch (CException* e) {
                    char16_t cause[512] = {0};
                    e->GetErrorMessage(cause, 512);
                    e->Delete();
                    ADD_FAILURE() << CString(cause).ToUtf8();
                }
                pm.SaveWorkspace(path);                              // with its backup
                pm.SaveWorkspace(CString(dir.c_str()) + u"/b.zlv"); // under another name
            } else {
                EXPECT_NE(Messages().find(name), std::string::npos) << "the link is named: " << Messages();
            }
        }
        EXPECT_EQ(Bytes(victim), "keep me\n") << Messages();
        // What was saved is whole: the old content or the new.
        fs::remove(dir + "/" + name); // the link would keep the engine from reading the file back
        const CString text = ReadText(path, u"POS_Description", u"Position", kFirst);
        EXPECT_TRUE(text == u"geändert" || text.Find(u"Position 1") == 0) << text.ToUtf8();
    }
}

// Another user's link at a side file of an LV in a folder everybody may write (with its sticky bit, so that its
// owner cannot remove it): it is never followed; the owner still reads the LV where the file alone holds all that was
// saved, and is told whose link it is and what to do; where saved changes still wait in the log beside it, the LV
// is not read and the box says why.
TEST_F(LvSharingTest, AnotherUsersLinkAtASideFileIsNamedWithItsOwnerAndTheLvIsStillRead)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    for (const char* side : {"-wal", "-journal", "-shm"}) {
        SCOPED_TRACE(side);
        const CString path = NewLv((std::string("sticky") + side).c_str(), "a.zlv");
        const std::string lv = path.ToUtf8();
        const std::string dir = fs::path(lv).parent_path().string();
        const std::string link = lv + side;
        const KeptModes kept({dir, lv});
        ExecuteOn(path, {kEdit});
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        ASSERT_EQ(chmod(lv.c_str(), 0644), 0);
        const std::string theirs = dir + "/theirs.txt";
        const int planted = testsupport::RunAsOtherUser(
            [&] {
                std::ofstream(theirs) << "theirs\n";
                return symlink(theirs.c_str(), link.c_str()) == 0 ? 0 : 1;
            },
            dir);
        ASSERT_EQ(planted, 0);
        const std::string before = Bytes(lv);

        // Opened for work: read past the link in a private copy, with the link, its owner and what to do named.
        m_prompts->Clear();
        {
            CLVPersistanceManager pm;
            ASSERT_EQ(pm.OpenWorkspace(path), 1) << Messages();
            EXPECT_NE(Messages().find("nur zum Lesen"), std::string::npos) << Messages();
            EXPECT_NE(Messages().find("'" + link + "' steht ein symbolischer Link des Benutzers 'nobody'"),
                      std::string::npos)
                << Messages();
            EXPECT_NE(Messages().find("Entfernen"), std::string::npos) << Messages();
            EXPECT_EQ(LvTestRow(*pm.GetDatabase(), CString(u"SELECT POS_Description FROM Position WHERE ") + kFirst),
                      u"geändert");
            // Saving in its place is refused with the same cause; under another name it is saved.
            pm.GetDatabase()->Execute(u"UPDATE Position SET POS_Description = 'neu' WHERE " + CString(kFirst));
            m_prompts->Clear();
            EXPECT_EQ(pm.SaveWorkspace(path), 0);
            EXPECT_NE(Messages().find("'nobody'"), std::string::npos) << Messages();
            EXPECT_EQ(pm.SaveWorkspace(PathOf((std::string("anders") + side + ".zlv").c_str())), 1) << Messages();
        }
        EXPECT_EQ(Bytes(lv), before);
        EXPECT_EQ(Bytes(theirs), "theirs\n");
        EXPECT_TRUE(fs::is_symlink(link));

#ifdef LVTOOL_PROGRAM
        // The tools that only read read it and say why it is not used as usual.
        std::string out;
        EXPECT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " tree " + Quoted(path), out), 0) << out;
        EXPECT_NE(out.find("'nobody'"), std::string::npos) << out;
        EXPECT_EQ(Bytes(theirs), "theirs\n");
#endif
        fs::remove(link);
    }

    // Saved changes still in the log (a program that ended without closing the LV), the index beside the log
    // gone and another user's link in its place: the LV is not read from the file alone, and the box says why.
    const CString path = NewLv("stickylog", "a.zlv");
    const std::string lv = path.ToUtf8();
    const std::string dir = fs::path(lv).parent_path().string();
    const KeptModes kept({dir});
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        CDaoWorkspace ws;
        ws.Create(u"cut", u"", u"");
        CDaoDatabase db(&ws);
        db.Open(path, FALSE, FALSE);
        db.Execute(kEdit);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_GT(fs::file_size(lv + "-wal"), 32u) << "the saved edit waits in the log";
    fs::remove(lv + "-shm");
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    ASSERT_EQ(testsupport::RunAsOtherUser([&] { return symlink("/dev/null", (lv + "-shm").c_str()) == 0 ? 0 : 1; },
                                          dir),
              0);
    m_prompts->Clear();
    {
        CLVPersistanceManager pm;
        EXPECT_EQ(pm.OpenWorkspace(path), 0);
    }
    EXPECT_NE(Messages().find("'" + lv + "-shm' steht ein symbolischer Link des Benutzers 'nobody'"),
              std::string::npos)
        << Messages();
    EXPECT_NE(Messages().find("auch nicht gelesen"), std::string::npos) << Messages();
    // Without the link the saved edit is there.
    fs::remove(lv + "-shm");
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.OpenWorkspace(path), 1) << Messages();
    EXPECT_EQ(LvTestRow(*pm.GetDatabase(), CString(u"SELECT POS_Description FROM Position WHERE ") + kFirst),
              u"geändert");
}

#ifdef LVTOOL_PROGRAM
// A dangling link at a side file, and an edit by lvtool: the tool says in German which link keeps the LV from being
// changed, whose it is and what to do (never the engine's "read-only"), changes nothing, and never makes the link's
// target.
// An LV in the rollback mode (one written by an older release) is refused alike, and left in its mode: its first
// write would switch it to the log, whose index the link at "-shm" keeps from being made.
TEST_F(LvSharingTest, AnEditBesideADanglingLinkAtASideFileNamesTheLink)
{
    std::string where;
    const bool sqlite = testsupport::RunCommand("command -v sqlite3", where) == 0;
    for (const bool rollback : {false, true})
    for (const char* side : {"-wal", "-journal", "-shm"}) {
        if (rollback && !sqlite)
            continue;
        SCOPED_TRACE(std::string(side) + (rollback ? " rollback" : " wal"));
        const CString path =
            NewLv((std::string("dangling") + side + (rollback ? "-rollback" : "")).c_str(), "a.zlv");
        const std::string lv = path.ToUtf8();
        const std::string link = lv + side;
        std::string mode;
        if (rollback) {
            ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + lv + "' 'PRAGMA journal_mode = DELETE'", mode), 0);
        }
        const std::string aim = fs::path(lv).parent_path().string() + "/nirgends";
        fs::create_symlink(aim, link);
        const std::string before = Bytes(lv);
        std::string out;
        EXPECT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " set " + Quoted(path) + " 1.1.1.1 POS_EP 77", out), 1)
            << out;
        EXPECT_NE(out.find("Unter dem Namen '" + link + "' steht ein symbolischer Link des Benutzers '" +
                           AfxUserName(::geteuid()).ToUtf8() + "' (auf '" + aim +
                           "'); er wird nicht verwendet. Entfernen Sie den Link;"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("read-only"), std::string::npos) << out;
        EXPECT_TRUE(Bytes(lv) == before) << "the LV was changed";
        EXPECT_FALSE(fs::exists(aim));
    }
}
#endif

#ifdef LVTOOL_PROGRAM
// Another user's named pipe, folder or file open to everybody at a side file of an LV kept 0600, in a folder
// everybody writes: the side file is treated as a planted link is. Nothing waits on the pipe, nothing is read from
// or written into that file: the tools that only read read the LV past it, an edit is refused, and both say in
// German which it is and whose.
TEST_F(LvSharingTest, AnotherUsersPipeFolderOrFileAtASideFileIsNeverUsed)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const struct
    {
        const char* kind;
        const char* words;
    } kinds[] = {{"pipe", "steht eine benannte Pipe des Benutzers 'nobody'"},
                 {"folder", "steht ein Ordner des Benutzers 'nobody'"},
                 {"file", "steht eine Datei des Benutzers 'nobody'"}};
    for (const auto& k : kinds) {
        for (const char* side : {"-wal", "-journal", "-shm"}) {
            SCOPED_TRACE(std::string(k.kind) + side);
            const CString path = NewLv((std::string(k.kind) + side).c_str(), "a.zlv");
            const std::string lv = path.ToUtf8();
            const std::string dir = fs::path(lv).parent_path().string();
            const std::string planted = lv + side;
            const KeptModes kept({dir, lv});
            ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
            ASSERT_EQ(chmod(lv.c_str(), 0600), 0);
            ASSERT_EQ(testsupport::RunAsOtherUser(
                          [&] {
                              if (std::string(k.kind) == "pipe")
                                  return mkfifo(planted.c_str(), 0666);
                              if (std::string(k.kind) == "folder")
                                  return mkdir(planted.c_str(), 0777);
                              std::ofstream(planted) << "";
                              return chmod(planted.c_str(), 0666);
                          },
                          dir),
                      0);
            const std::string before = Bytes(lv);
            std::string out;
            EXPECT_EQ(RunTool("timeout 60 " + std::string(LVTOOL_PROGRAM) + " tree " + Quoted(path), out), 0) << out;
            EXPECT_NE(out.find("'" + planted + "' " + k.words), std::string::npos) << out;
            EXPECT_EQ(RunTool("timeout 60 " + std::string(LVTOOL_PROGRAM) + " set " + Quoted(path) +
                                  " 1.1.1.1 POS_EP 77",
                              out),
                      1)
                << out;
            EXPECT_NE(out.find("'" + planted + "' " + k.words), std::string::npos) << out;
            EXPECT_EQ(out.find("isn't a valid path"), std::string::npos) << out;
            EXPECT_TRUE(Bytes(lv) == before) << "the LV was changed";
            if (std::string(k.kind) == "file") {
                EXPECT_EQ(fs::file_size(planted), 0u) << "nothing was written into the other user's file";
            }
            fs::remove_all(planted);
        }
    }
}
#endif

#ifdef LVTOOL_PROGRAM
// Another user's file at a side file that a running program of his has open is refused as before, but nobody is
// told to remove it (it may hold what that program saved): the refusal names the program, its user and process.
TEST_F(LvSharingTest, ASideFileARunningProgramHasOpenIsNamedWithItsHolderAndNeverToBeRemoved)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const CString path = NewLv("livewal", "a.zlv");
    const std::string lv = path.ToUtf8();
    const std::string dir = fs::path(lv).parent_path().string();
    const std::string side = lv + "-wal";
    const std::string parent = fs::path(dir).parent_path().string();
    const std::string home = fs::path(parent).parent_path().string();
    const KeptModes kept({home, parent, dir, lv});
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(lv.c_str(), 0600), 0);
    ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    testsupport::HeldInAnotherProcess other([&] {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return false;
        const int fd = ::open(side.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && fchmod(fd, 0666) == 0; // left open until the process ends
    });
    ASSERT_TRUE(other.Holds());
    std::string out;
    EXPECT_EQ(RunTool("timeout 60 " + std::string(LVTOOL_PROGRAM) + " set " + Quoted(path) + " 1.1.1.1 POS_EP 77", out),
              1)
        << out;
    EXPECT_NE(out.find("'" + side + "' steht eine Datei des Benutzers 'nobody'"), std::string::npos) << out;
    EXPECT_NE(out.find("laufenden Programm (nobody, "), std::string::npos) << out;
    EXPECT_NE(out.find("Prozess " + std::to_string(other.Pid()) + ")"), std::string::npos) << out;
    EXPECT_EQ(out.find("Entfernen Sie"), std::string::npos) << out;
    EXPECT_EQ(other.Release(), 0);
    fs::remove(side);
}
#endif

TEST_F(LvSharingTest, ACopyOverAnLvKeepsItsModeAndAFailedStepLeavesItAsItWas)
{
    const CString path = NewLv("mode", "a.zlv");
    const std::string dir = fs::path(path.ToUtf8()).parent_path().string();
    const CString target = CString(dir.c_str()) + u"/ziel.zlv";
    ASSERT_TRUE(LvFixtureCreate(target, LvFixtureSpec{}));
    ASSERT_EQ(chmod(target.ToUtf8().c_str(), 0660), 0);
    const std::string before = Bytes(target.ToUtf8());

    // Each open, write, sync and rename of the copy fails in turn: the old file stays, the save says so, no
    // temporary is left; then the copy goes through with the old file's mode. (A step of the backup of the open
    // file that fails is told and the save goes on.)
    for (AfxFileStep step : {AfxFileStep::Open, AfxFileStep::Write, AfxFileStep::Sync, AfxFileStep::Rename}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " call " << n);
            CLVPersistanceManager pm;
            ASSERT_EQ(pm.OpenWorkspace(path), 1);
            pm.GetDatabase()->Execute(u"UPDATE Position SET POS_Description = 'neu' WHERE POS_ID = (SELECT "
                                      u"MIN(POS_ID) FROM Position)");
            m_prompts->Clear();
            AfxFailFileStep(step, n, step == AfxFileStep::Write ? ENOSPC : EIO);
            const int saved = pm.SaveWorkspace(target);
            const int calls = AfxFileStepCount(step);
            AfxResetFileSteps();
            if (calls < n) {
                ASSERT_EQ(saved, 1) << Messages();
                break;
            }
            // No temporary is left: only the files, the backup and what the engine keeps beside an open file.
            for (const std::string& name : Names(dir))
                EXPECT_TRUE(name.rfind("a.zlv", 0) == 0 || name.rfind("ziel.zlv", 0) == 0) << name;
            for (const std::string& name : Names(dir))
                EXPECT_EQ(name.find(".~"), std::string::npos) << name;
            // The target is the old file, or (when only reopening it failed) the whole new one.
            const bool old = Bytes(target.ToUtf8()) == before;
            if (!old) {
                EXPECT_EQ(ReadText(target, u"POS_Description", u"Position", kFirst), u"neu") << Messages();
            }
            if (saved == 0) {
                EXPECT_NE(Messages().find("ziel.zlv"), std::string::npos) << Messages();
            }
            if (saved == 0 && old && step == AfxFileStep::Write) {
                EXPECT_NE(Messages().find("voll"), std::string::npos) << Messages();
            }
            std::ofstream(target.ToUtf8(), std::ios::binary | std::ios::trunc) << before;
        }
        struct stat st
        {
        };
        ASSERT_EQ(stat(target.ToUtf8().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0660u);
        // Back to the old content for the next round.
        std::ofstream(target.ToUtf8(), std::ios::binary | std::ios::trunc) << before;
    }
}

TEST_F(LvSharingTest, ANewLvRefusedOnAFullDiskLeavesNothingBesideItsName)
{
    const std::string dir = testsupport::MakeTempDir("full");
    const CString target = CString::FromUtf8(dir + "/neu.zlv");
    // The disk is full from each write of the new LV's first save on, in turn: the save says so and leaves
    // nothing in the folder (no temporary, no side file of one); then the save goes through.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        CLVPersistanceManager pm;
        ASSERT_EQ(pm.NewWorkspace(nullptr), 1);
        m_prompts->Clear();
        AfxFailFileStep(AfxFileStep::Write, n, ENOSPC, true);
        const int saved = pm.SaveWorkspace(target);
        const int calls = AfxFileStepCount(AfxFileStep::Write);
        AfxResetFileSteps();
        if (calls < n) {
            ASSERT_EQ(saved, 1) << Messages();
            break;
        }
        if (saved == 0) {
            EXPECT_EQ(Names(dir), std::set<std::string>()) << Messages();
            EXPECT_NE(Messages().find("voll"), std::string::npos) << Messages();
        } else {
            for (const std::string& name : Names(dir))
                EXPECT_EQ(name.find(".~"), std::string::npos) << name;
        }
        pm.CloseWorkspace();
        std::error_code ec;
        for (const std::string& name : Names(dir))
            fs::remove(dir + "/" + name, ec);
        ASSERT_LT(n, 10000);
    }
}

// An LV opened only for reading is worked on in a private copy, which is never saved over the LV: what others save
// into it meanwhile would go. The refusal says why the LV was only read (here: who held it) and leaves it byte for
// byte; the copy is saved under another name.
TEST_F(LvSharingTest, APrivateCopyOfAnLvOpenedForReadingIsNeverSavedOverIt)
{
    const CString path = NewLv("copy", "a.zlv");
    const CString other = PathOf("copy") + u"/b.zlv";
    const bool showHeld = CDaoPM::ShowsHeldFilesForReading();
    CDaoPM::ShowHeldFilesForReading(true);
    struct Back
    {
        bool show;
        ~Back() { CDaoPM::ShowHeldFilesForReading(show); }
    } back{showHeld};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by another program" : "opened for reading");
        testsupport::HeldInAnotherProcess holder(held ? LvHoldWithUnsavedChange(path) : [] { return true; });
        ASSERT_TRUE(holder.Holds());
        CLVPersistanceManager pm;
        pm.SetOpenForReading(!held);
        ASSERT_EQ(pm.OpenWorkspace(path), 1) << Messages();
        ASSERT_TRUE(pm.IsTemporary()) << "a private copy";
        EXPECT_EQ(holder.Release(), 0);
        pm.GetDatabase()->Execute(kEdit);
        const std::string before = Bytes(path.ToUtf8());
        m_prompts->Clear();
        EXPECT_EQ(pm.SaveWorkspace(path), 0);
        EXPECT_NE(Messages().find("Die Datei '" + path.ToUtf8() + "' wurde nur zum Lesen geöffnet und wird nicht "
                                  "überschrieben."),
                  std::string::npos)
            << Messages();
        if (held) {
            EXPECT_NE(Messages().find("ist in Bearbeitung ("), std::string::npos) << Messages();
        }
        EXPECT_TRUE(Bytes(path.ToUtf8()) == before) << "the LV was written";
        fs::remove(other.ToUtf8());
        m_prompts->Clear();
        EXPECT_EQ(pm.SaveWorkspace(other), 1) << Messages();
        pm.CloseWorkspace();
        EXPECT_EQ(ReadText(other, u"POS_Description", u"Position", kFirst), u"geändert");
        EXPECT_NE(ReadText(path, u"POS_Description", u"Position", kFirst), u"geändert");
    }
}

#ifdef LVTOOL_PROGRAM
TEST_F(LvSharingTest, AnLvAnotherProcessHoldsIsNamedWithItsHolderAndReadersNeverLockIt)
{
    const CString path = NewLv("held", "a.zlv");
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.OpenWorkspace(path), 1);
    // An edit not saved yet: this process holds the file for writing.
    pm.GetDatabase()->Execute(kEdit);

    std::string out;
    EXPECT_EQ(1, RunTool(tool + "set " + Quoted(path) + " 1.1.1.1 POS_EP 7", out));
    EXPECT_NE(out.find("Die Datei '" + path.ToUtf8() + "' ist in Bearbeitung ("), std::string::npos) << out;
    EXPECT_NE(out.find("Prozess " + std::to_string(getpid())), std::string::npos) << out;
    EXPECT_EQ(out.find("LVPersistanceManager, "), std::string::npos) << out;

    // Looking at it works meanwhile, and takes no lock that would stop this process's save.
    for (const char* command : {"tree ", "positions "}) {
        EXPECT_EQ(0, RunTool(tool + command + Quoted(path), out)) << command << out;
        EXPECT_EQ(out.find("lvtool:"), std::string::npos) << command << out;
    }
    ASSERT_EQ(pm.SaveWorkspace(path), 1) << Messages();
    pm.CloseWorkspace();
    EXPECT_EQ(ReadText(path, u"POS_Description", u"Position", kFirst), u"geändert");
}

// lvtool set while the program has the LV open with nothing changed: every run ends with 0 and the file holds its
// value, also a run that sets the value the position already has (it says so and changes nothing).
TEST_F(LvSharingTest, LvtoolSetEndsWithZeroExactlyWhenTheFileHoldsTheValue)
{
    const CString path = NewLv("setopen", "a.zlv");
    const std::string tool = "timeout 120 " + std::string(LVTOOL_PROGRAM) + " ";
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.OpenWorkspace(path), 1);
    const struct
    {
        const char* value;
        const char* option;
        int rc;
        const char* says;
    } runs[] = {{"11", "", 0, nullptr},   {"12", "", 0, nullptr}, {"12", "", 0, "hat schon den Wert"},
                {"13", "", 0, nullptr},   {"14", "", 0, nullptr}, {"15", "", 0, nullptr}};
    const std::string expected = "15.00";
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.value) + run.option);
        std::string out;
        EXPECT_EQ(RunTool(tool + "set " + Quoted(path) + " 1.1.2.1 POS_EP " + run.value + run.option, out), run.rc)
            << out;
        if (run.says) {
            EXPECT_NE(out.find(run.says), std::string::npos) << out;
        }
        std::string listing;
        ASSERT_EQ(0, RunTool(tool + "positions " + Quoted(path), listing)) << listing;
        if (run.rc == 0) {
            EXPECT_EQ(UnitPrices(listing)["1.1.2.1"], std::string(run.value) + ".00") << out;
        } else {
            EXPECT_EQ(UnitPrices(listing)["1.1.2.1"], expected) << out;
        }
    }
    pm.CloseWorkspace();
}

// Another program saves a copy over an LV (an import that replaces it) while this one has it open. While this one has
// changes not saved yet, the other is refused with the holder, as a save of the LV itself would be; once they are
// saved the copy's content may go into the LV, and a change made here after that is refused, naming the file, instead
// of going into the content it never read.
TEST_F(LvSharingTest, ACopySavedOverAnOpenLvWaitsForItsChangesAndLaterChangesToTheOldFileAreRefused)
{
    const CString path = NewLv("over", "a.zlv");
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    const std::string import = tool + "import '" + testsupport::SourceDir() +
                               "/tests/lv/data/fixtures/text-blocks.d83' " + Quoted(path) + " --yes";
    CLVPersistanceManager pm;
    ASSERT_EQ(pm.OpenWorkspace(path), 1);
    pm.GetDatabase()->Execute(kEdit);

    std::string out;
    EXPECT_EQ(1, RunTool(import, out)) << out;
    EXPECT_NE(out.find("Die Datei '" + path.ToUtf8() + "' ist in Bearbeitung ("), std::string::npos) << out;
    EXPECT_NE(out.find("Prozess " + std::to_string(getpid())), std::string::npos) << out;
    ASSERT_EQ(pm.SaveWorkspace(path), 1) << Messages();
    EXPECT_EQ(ReadText(path, u"POS_Description", u"Position", kFirst), u"geändert");

    ASSERT_EQ(0, RunTool(import, out)) << out;
    const CString imported = ReadText(path, u"POS_Description", u"Position", kFirst);
    EXPECT_NE(imported, u"geändert");
    CString refusal;
    try {
        pm.GetDatabase()->Execute(CString(u"UPDATE Position SET POS_Description = 'verloren' WHERE ") + kFirst);
    } catch (CDaoException* e) {
        char16_t text[512] = {0};
        e->GetErrorMessage(text, 512);
        e->Delete();
        refusal = text;
    }
    EXPECT_NE(refusal.Find(u"Die Datei '" + path + u"' wurde durch eine andere ersetzt"), -1) << refusal.ToUtf8();
    m_prompts->Clear();
    EXPECT_EQ(pm.SaveWorkspace(path), 0) << "a save that reaches no file is no save";
    EXPECT_NE(Messages().find("ersetzt"), std::string::npos) << Messages();
    pm.CloseWorkspace();
    EXPECT_EQ(ReadText(path, u"POS_Description", u"Position", kFirst), imported);
}

// A project folder a team shares, as the team's members use it: a set-group folder of the team's group (the other
// user's own group stands for it), the LV of that group and writable by it, every run with the mask 002. Leaves the
// folders on the way open to the other user while it stands, and puts their modes back afterwards.
class TeamFolder
{
public:
    TeamFolder(const std::string& home, const std::string& dir, const std::string& lv)
        : m_kept{home, fs::path(dir).parent_path().string(), dir, lv}
    {
        for (const std::string& path : {home, fs::path(dir).parent_path().string()})
            m_ok = m_ok && chmod(path.c_str(), 0755) == 0;
        m_ok = m_ok && chown(dir.c_str(), 0, kTeam) == 0 && chmod(dir.c_str(), 02775) == 0 &&
               chown(lv.c_str(), 0, kTeam) == 0 && chmod(lv.c_str(), 0664) == 0;
    }
    bool Ok() const { return m_ok; }
    static constexpr gid_t kTeam = 65534;

private:
    KeptModes m_kept;
    bool m_ok = true;
};

// Two members of a team, the LV's owner and a colleague, set one position each in one LV at the same moment, round
// after round. Whatever either run reports saved (status 0) is in the file once both have ended; a run that did
// not save says so with status 1 and names the holder (user, program, process), and nothing tells anybody to remove
// the other's side files. The colleague's log beside the LV is the team's: the owner's run uses it instead of taking
// it for a planted file and putting a copy of its own over what the colleague saved.
TEST_F(LvSharingTest, TwoMembersOfATeamSettingOneLvAtOnceLoseNoSaveAndEveryRefusalNamesItsHolder)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    std::string out;
    if (RunTool("command -v setpriv", out) != 0)
        GTEST_SKIP() << "setpriv is needed to run the colleague's tool as another user";
    const CString path = NewLv("team", "a.zlv");
    const std::string lv = path.ToUtf8();
    const std::string dir = fs::path(lv).parent_path().string();
    const TeamFolder team(fs::path(dir).parent_path().parent_path().string(), dir, lv);
    ASSERT_TRUE(team.Ok());
    // The colleague's own settings folder.
    const std::string colleague = PathOf("colleague").ToUtf8();
    fs::create_directories(colleague);
    ASSERT_EQ(chown(colleague.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(colleague.c_str(), 0700), 0);
    const std::string log = PathOf("rounds").ToUtf8();
    fs::create_directories(log);
    const std::string tool = "timeout 120 " + std::string(LVTOOL_PROGRAM);
    const int rounds = 30;
    // Each round: both runs at once, then the LV's prices.
    std::string numbers;
    for (int i = 1; i <= rounds; ++i)
        numbers += " " + std::to_string(i);
    // The colleague starts first and the owner as soon as the colleague's log stands beside the LV (or the
    // colleague is done), so that every round meets the other's live log; the owner's runs alternate with runs
    // that start first.
    const std::string owner = "( " + tool + " set '" + lv + "' 1.1.1.1 POS_EP 1$i > '" + log + "/a'$i'.out' 2>&1; "
                              "echo $? > '" + log + "/a'$i'.rc' ) &\n";
    const std::string member = "( TENVARO_HOME='" + colleague + "' XDG_RUNTIME_DIR='" + colleague +
                               "' setpriv --reuid=65534 --regid=65534 --init-groups " + tool + " set '" + lv +
                               "' 1.1.2.1 POS_EP 2$i > '" + log + "/b'$i'.out' 2>&1; echo $? > '" + log +
                               "/b'$i'.rc' ) &\n";
    const std::string script =
        "umask 002\nfor i in" + numbers + "; do\n"
        "  if [ $((i % 3)) = 0 ]; then\n    " + owner + "    " + member + "  else\n    " + member +
        "    n=0; while [ ! -e '" + lv + "-wal' ] && [ ! -e '" + log + "/b'$i'.rc' ] && [ $n -lt 500 ]; do "
        "n=$((n + 1)); sleep 0.01; done\n    " + owner + "  fi\n"
        "  wait\n  " + tool + " positions '" + lv + "' > '" + log + "/p'$i 2>&1\ndone\n";
    std::ofstream(log + "/rounds.sh") << script;
    ASSERT_EQ(0, RunTool("sh '" + log + "/rounds.sh'", out)) << out;

    int saved = 0;
    int refused = 0;
    for (int i = 1; i <= rounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        const auto prices = UnitPrices(Bytes(log + "/p" + std::to_string(i)));
        const struct
        {
            const char* who;
            const char* position;
            const char* price;
        } runs[] = {{"a", "1.1.1.1", "1"}, {"b", "1.1.2.1", "2"}};
        for (const auto& run : runs) {
            const std::string name = log + "/" + run.who + std::to_string(i);
            const std::string rc = Bytes(name + ".rc");
            const std::string said = Bytes(name + ".out");
            EXPECT_EQ(said.find("Entfernen"), std::string::npos) << said;
            if (rc == "0\n") {
                ++saved;
                const auto price = prices.find(run.position);
                ASSERT_NE(price, prices.end()) << Bytes(log + "/p" + std::to_string(i));
                EXPECT_EQ(price->second, run.price + std::to_string(i) + ".00")
                    << run.who << " reported its save, the file does not hold it: " << said;
            } else {
                ++refused;
                EXPECT_EQ(rc, "1\n") << said;
                // The holder by user, program and process.
                const bool named = said.find("ist in Bearbeitung (root, lvtool Prozess ") != std::string::npos ||
                                   said.find("ist in Bearbeitung (nobody, lvtool Prozess ") != std::string::npos;
                EXPECT_TRUE(named) << run.who << ": " << said;
            }
        }
    }
    EXPECT_GT(saved, rounds) << "most runs save";
    std::string check;
    if (RunTool("command -v sqlite3", check) == 0) {
        EXPECT_EQ(0, RunTool("sqlite3 '" + lv + "' 'PRAGMA integrity_check'", check));
        EXPECT_EQ(check, "ok\n");
    }
    RecordProperty("refused", refused);
}

// A colleague of the team (the other user, with the mask 002) holding the LV open through a plain connection, with
// the first position's description changed to text: committed (then in the log beside the LV, not yet in the file)
// or not. The team member among the holders of an LV.
std::unique_ptr<testsupport::HeldInAnotherProcess> TeamMemberHolding(const CString& path, const CString& text,
                                                                     bool committed)
{
    return std::make_unique<testsupport::HeldInAnotherProcess>([path, text, committed] {
        umask(002);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return false;
        try {
            auto* ws = new CDaoWorkspace;
            ws->Create(u"colleague", u"", u"");
            auto* db = new CDaoDatabase(ws);
            db->Open(path);
            if (!committed)
                ws->BeginTrans();
            db->Execute(u"UPDATE Position SET POS_Description = '" + text + u"' WHERE " + kFirst);
            return true;
        } catch (CException* e) {
            e->Delete();
            return false;
        }
    });
}

// A colleague of the team holds the LV open with a change he committed that is still only in the log beside it (a
// plain connection, as a database browser left open): the owner's edit goes into the same LV past that log, and the
// colleague's change stays. While the colleague has a change not committed yet, the owner's edit is refused with
// status 1, naming him, his program and process, and telling nobody to remove his log.
TEST_F(LvSharingTest, ATeamMembersLogBesideAnLvIsUsedAsOnesOwn)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const CString path = NewLv("teamheld", "a.zlv");
    const std::string lv = path.ToUtf8();
    const std::string dir = fs::path(lv).parent_path().string();
    const TeamFolder team(fs::path(dir).parent_path().parent_path().string(), dir, lv);
    ASSERT_TRUE(team.Ok());
    const std::string tool = "timeout 120 " + std::string(LVTOOL_PROGRAM) + " ";
    std::string listing;
    ASSERT_EQ(0, RunTool(tool + "positions " + Quoted(path), listing)) << listing;
    std::string price = UnitPrices(listing)["1.1.2.1"];
    CString description = ReadText(path, u"POS_Description", u"Position", kFirst);
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed, in the log" : "not committed");
        const std::string wanted = committed ? "42" : "43";
        const CString colleaguesText = committed ? u"vom Kollegen, gespeichert" : u"vom Kollegen, offen";
        const auto held = TeamMemberHolding(path, colleaguesText, committed);
        testsupport::HeldInAnotherProcess& colleague = *held;
        ASSERT_TRUE(colleague.Holds());
        struct stat wal
        {
        };
        ASSERT_EQ(lstat((lv + "-wal").c_str(), &wal), 0);
        if (committed) {
            EXPECT_EQ(wal.st_uid, 65534u) << "the colleague's log";
        }
        std::string out;
        const int rc = RunTool(tool + "set " + Quoted(path) + " 1.1.2.1 POS_EP " + wanted, out);
        EXPECT_EQ(out.find("Entfernen"), std::string::npos) << out;
        if (committed) {
            EXPECT_EQ(rc, 0) << out;
            EXPECT_EQ(out.find("nur zum Lesen"), std::string::npos) << out;
        } else {
            EXPECT_EQ(rc, 1) << out;
            EXPECT_NE(out.find("ist in Bearbeitung (nobody, "), std::string::npos) << out;
            EXPECT_NE(out.find("Prozess " + std::to_string(colleague.Pid())), std::string::npos) << out;
        }
        EXPECT_EQ(colleague.Release(), 0);
        ASSERT_EQ(0, RunTool(tool + "positions " + Quoted(path), listing)) << listing;
        if (committed) {
            price = wanted + ".00";
            description = colleaguesText;
        }
        EXPECT_EQ(UnitPrices(listing)["1.1.2.1"], price) << listing;
        EXPECT_EQ(ReadText(path, u"POS_Description", u"Position", kFirst), description)
            << "the colleague's committed change is kept, one not committed is his";
        std::string check;
        if (RunTool("command -v sqlite3", check) == 0) {
            EXPECT_EQ(0, RunTool("sqlite3 '" + lv + "' 'PRAGMA integrity_check'", check));
            EXPECT_EQ(check, "ok\n");
        }
    }
}

// The message of a refused database call, the exception given up.
CString TakeMessage(CDaoException* e)
{
    char16_t text[512] = {0};
    e->GetErrorMessage(text, 512);
    e->Delete();
    return CString(text);
}

// The first value of a query on a file, read by a plain connection of the engine ("<error: ...>" when it fails).
std::string PlainRead(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string value = "<no row>";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            value = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        else if (const int rc = sqlite3_step(st); rc == SQLITE_ROW)
            value = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "<null>";
        else if (rc != SQLITE_DONE)
            value = std::string("<error: ") + sqlite3_errmsg(db) + ">";
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return value;
}

const char* const kFirstDescription =
    "SELECT POS_Description FROM Position WHERE POS_ID = (SELECT MIN(POS_ID) FROM Position)";

// Every saver that puts a whole new LV in place of an existing one, against every kind of program that has the LV
// open: the LV stays whole for the engine, holds what the saver said (the new content when it reported success,
// else the old), a holder's committed change is never lost, and one with changes not saved yet makes the saver
// refuse, naming it. A holder is a row of its own (how it takes the LV, what it committed, what it has pending).
TEST_F(LvSharingTest, EverySaverOverAnExistingLvLeavesItWholeWithWhatItSaidWhoeverHasItOpen)
{
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    const std::string d83 = testsupport::SourceDir() + "/tests/lv/data/fixtures/text-blocks.d83";
    // The new content of the savers that copy an LV: its first position says "neu".
    const CString source = NewLv("source", "neu.zlv");
    ExecuteOn(source, {u"UPDATE Position SET POS_Description = 'neu' WHERE POS_ID = (SELECT MIN(POS_ID) FROM "
                       u"Position)"});
    const std::string imported = [&] {
        const CString probe = PathOf("probe.zlv");
        std::string out;
        EXPECT_EQ(0, RunTool(tool + "import '" + d83 + "' " + Quoted(probe), out)) << out;
        return PlainRead(probe.ToUtf8(), kFirstDescription);
    }();

    struct Saver
    {
        const char* name;
        // Saves over target; true when it reported success, with what it said.
        std::function<bool(const CString& target, std::string& said)> save;
        // The first position's description the target holds afterwards (given the one it had).
        std::function<std::string(const std::string& before)> expected;
        // A saver that may never write the LV at all, and what its refusal says.
        const char* refusedAlways = nullptr;
    };
    const std::vector<Saver> savers = {
        {"Speichern unter",
         [&](const CString& target, std::string& said) {
             CLVPersistanceManager pm;
             if (pm.OpenWorkspace(source) != 1)
                 return false;
             m_prompts->Clear();
             const bool saved = pm.SaveWorkspace(target) == 1;
             said = Messages();
             pm.CloseWorkspace();
             return saved;
         },
         [](const std::string&) { return std::string("neu"); }},
        {"lvtool import --yes",
         [&](const CString& target, std::string& said) {
             return RunTool(tool + "import '" + d83 + "' " + Quoted(target) + " --yes", said) == 0;
         },
         [&](const std::string&) { return imported; }},
        {"private copy saved back",
         [&](const CString& target, std::string& said) {
             CLVPersistanceManager pm;
             pm.SetOpenForReading(true);
             if (pm.OpenWorkspace(target) != 1)
                 return false;
             pm.GetDatabase()->Execute(CString(u"UPDATE Position SET POS_Description = 'privat' WHERE ") + kFirst);
             m_prompts->Clear();
             const bool saved = pm.SaveWorkspace(target) == 1;
             said = Messages();
             pm.CloseWorkspace();
             return saved;
         },
         // What was opened for reading on a private copy goes only under another name.
         [](const std::string& before) { return before; }, "wurde nur zum Lesen geöffnet"},
        {"compaction",
         [&](const CString& target, std::string& said) {
             try {
                 CDaoWorkspace::CompactDatabase(source, target);
             } catch (CDaoException* e) {
                 said = TakeMessage(e).ToUtf8();
                 return false;
             }
             return true;
         },
         [](const std::string&) { return std::string("neu"); }},
        {"restore of a backup",
         [&](const CString& target, std::string& said) {
             try {
                 DaoCopyDatabase(source, target);
             } catch (CDaoException* e) {
                 said = TakeMessage(e).ToUtf8();
                 return false;
             }
             return true;
         },
         [](const std::string&) { return std::string("neu"); }},
    };

    enum class Holder
    {
        None,
        OursUnchanged,
        ProgramUnchanged,
        OursWithUnsavedChanges,
        PlainWithCommittedLog,
        TeamMemberWithCommittedLog
    };
    const std::pair<Holder, const char*> holders[] = {
        {Holder::None, "none"},
        {Holder::OursUnchanged, "a connection of ours, unchanged"},
        {Holder::ProgramUnchanged, "the program in another process, unchanged"},
        {Holder::OursWithUnsavedChanges, "a connection of ours with unsaved changes"},
        {Holder::PlainWithCommittedLog, "a plain connection with committed frames in the log"},
        {Holder::TeamMemberWithCommittedLog, "a team member in a set-group folder, his change in his log"},
    };
    int round = 0;
    for (const Saver& saver : savers) {
        for (const auto& [holder, holderName] : holders) {
            SCOPED_TRACE(testing::Message() << saver.name << " / " << holderName);
            const std::string folder = "table" + std::to_string(++round);
            const CString target = NewLv(folder.c_str(), "lv.zlv");
            const std::string path = target.ToUtf8();
            std::string before = PlainRead(path, kFirstDescription);

            std::unique_ptr<CLVPersistanceManager> ours;
            std::unique_ptr<testsupport::HeldInAnotherProcess> plain;
            std::unique_ptr<TeamFolder> team;
            if (holder == Holder::TeamMemberWithCommittedLog) {
                if (!testsupport::OtherUserAvailable())
                    continue;
                const std::string dir = fs::path(path).parent_path().string();
                team = std::make_unique<TeamFolder>(fs::path(dir).parent_path().parent_path().string(), dir, path);
                ASSERT_TRUE(team->Ok());
                // The empty side files the reads above left are root's own, not the team's: the colleague starts
                // from the LV alone.
                std::error_code ec;
                ASSERT_EQ(fs::exists(path + "-wal") ? fs::file_size(path + "-wal") : 0u, 0u) << "no frames";
                fs::remove(path + "-wal", ec);
                fs::remove(path + "-shm", ec);
                plain = TeamMemberHolding(target, u"Kollege", true);
                ASSERT_TRUE(plain->Holds());
                ASSERT_GT(fs::file_size(path + "-wal"), 0u);
                before = "Kollege";
            }
            // The program in another process: when it is let go, it tries an edit, which must be refused as the LV
            // replaced exactly when the saver said it saved (exit status 0: refused so).
            static CLVPersistanceManager* program = nullptr;
            std::unique_ptr<testsupport::HeldInAnotherProcess> other;
            if (holder == Holder::ProgramUnchanged) {
                other = std::make_unique<testsupport::HeldInAnotherProcess>(
                    [target] {
                        program = new CLVPersistanceManager;
                        return program->OpenWorkspace(target) == 1;
                    },
                    [] {
                        try {
                            program->GetDatabase()->Execute(kEdit);
                        } catch (CDaoException* e) {
                            char16_t text[512] = {0};
                            e->GetErrorMessage(text, 512);
                            e->Delete();
                            return CString(text).Find(u"wurde durch eine andere ersetzt") >= 0;
                        }
                        return false;
                    });
                ASSERT_TRUE(other->Holds());
            }
            if (holder == Holder::OursUnchanged || holder == Holder::OursWithUnsavedChanges) {
                ours = std::make_unique<CLVPersistanceManager>();
                ASSERT_EQ(ours->OpenWorkspace(target), 1) << Messages();
                if (holder == Holder::OursWithUnsavedChanges)
                    ours->GetDatabase()->Execute(kEdit);
            } else if (holder == Holder::PlainWithCommittedLog) {
                // A database browser: its change committed into the log, which it keeps open and unchecked.
                static sqlite3* browser = nullptr;
                plain = std::make_unique<testsupport::HeldInAnotherProcess>(
                    [path] {
                        if (sqlite3_open_v2(path.c_str(), &browser, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                            return false;
                        return sqlite3_exec(browser,
                                            "PRAGMA wal_autocheckpoint = 0; UPDATE Position SET POS_Description = "
                                            "'fremd' WHERE POS_ID = (SELECT MIN(POS_ID) FROM Position)",
                                            nullptr, nullptr, nullptr) == SQLITE_OK;
                    },
                    [] { return sqlite3_close(browser) == SQLITE_OK; });
                ASSERT_TRUE(plain->Holds());
                ASSERT_GT(fs::file_size(path + "-wal"), 0u);
                before = "fremd";
            }

            std::string said;
            const bool saved = saver.save(target, said);
            EXPECT_EQ(PlainRead(path, "PRAGMA integrity_check"), "ok") << said;
            const std::string now = PlainRead(path, kFirstDescription);
            if (saved) {
                EXPECT_EQ(now, saver.expected(before)) << said;
            } else {
                EXPECT_EQ(now, before) << "a refused save leaves the LV as it was: " << said;
                EXPECT_FALSE(said.empty()) << "a refusal says why";
            }
            // A holder with changes not saved yet keeps the LV from being replaced and is named; its changes then
            // go in with its save.
            if (saver.refusedAlways) {
                EXPECT_FALSE(saved);
                EXPECT_NE(said.find(saver.refusedAlways), std::string::npos) << said;
            }
            if (holder == Holder::OursWithUnsavedChanges) {
                EXPECT_FALSE(saved);
                if (std::string(saver.name) != "compaction" && !saver.refusedAlways) {
                    EXPECT_NE(said.find("ist in Bearbeitung"), std::string::npos) << said;
                    EXPECT_NE(said.find("Prozess " + std::to_string(getpid())), std::string::npos) << said;
                }
                m_prompts->Clear();
                EXPECT_EQ(ours->SaveWorkspace(target), 1) << Messages();
                EXPECT_EQ(PlainRead(path, kFirstDescription), "geändert");
            } else if (std::string(saver.name) != "compaction" && !saver.refusedAlways) {
                EXPECT_TRUE(saved) << said;
            }
            // A connection of ours that had the LV open when it was replaced takes no change into the new content.
            if (holder == Holder::OursUnchanged && saved) {
                CString refusal;
                try {
                    ours->GetDatabase()->Execute(CString(u"UPDATE Position SET POS_Description = 'alt' WHERE ") +
                                                 kFirst);
                } catch (CDaoException* e) {
                    char16_t text[512] = {0};
                    e->GetErrorMessage(text, 512);
                    e->Delete();
                    refusal = text;
                }
                EXPECT_NE(refusal.Find(u"wurde durch eine andere ersetzt"), -1) << refusal.ToUtf8();
            }
            // The backup of the import holds the LV's committed state, the holder's change in the log included.
            if (std::string(saver.name) == "lvtool import --yes" && saved) {
                EXPECT_EQ(PlainRead(path + ".bak", kFirstDescription), before);
                EXPECT_EQ(PlainRead(path + ".bak", "PRAGMA integrity_check"), "ok");
            }
            if (ours)
                ours->CloseWorkspace();
            if (plain) {
                EXPECT_EQ(plain->Release(), 0);
            }
            if (other) {
                EXPECT_EQ(other->Release(), saved ? 0 : 1) << "0: the program's edit was refused as the LV replaced";
            }
            // Once everybody has let go, the LV is still whole and holds the same.
            EXPECT_EQ(PlainRead(path, "PRAGMA integrity_check"), "ok");
            if (holder != Holder::OursWithUnsavedChanges) {
                EXPECT_EQ(PlainRead(path, kFirstDescription), saved ? saver.expected(before) : before);
            }
        }
    }
}

// A save that is refused keeps the LV's backup byte for byte, so that it still holds the state before the last save
// that went through, and leaves nothing of its own beside it: lvtool import --yes and the program's own save, while
// another program holds the LV as a window does, while another connection is writing it (BEGIN IMMEDIATE), and (the
// program's save) after the LV was replaced under it. Once the holder has let go, the save replaces the backup.
TEST_F(LvSharingTest, ARefusedSaveLeavesTheBackupByteForByte)
{
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    const std::string d83 = testsupport::SourceDir() + "/tests/lv/data/fixtures/text-blocks.d83";
    const CString replacement = NewLv("refusedsource", "andere.zlv");
    // A saver opens the LV where it keeps it open, and gives the save to try once the refusal stands.
    using Save = std::function<bool(std::string& said)>;
    struct Saver
    {
        const char* name;
        std::function<Save(const CString& lv)> open;
    };
    const Saver savers[] = {
        {"lvtool import --yes",
         [&](const CString& lv) -> Save {
             return [&, lv](std::string& said) {
                 return RunTool(tool + "import '" + d83 + "' " + Quoted(lv) + " --yes", said) == 0;
             };
         }},
        {"Speichern",
         [&](const CString& lv) -> Save {
             auto pm = std::make_shared<CLVPersistanceManager>();
             EXPECT_EQ(pm->OpenWorkspace(lv), 1) << Messages();
             EXPECT_EQ(pm->GetCreateBackup(), 1);
             return [this, pm, lv](std::string& said) {
                 m_prompts->Clear();
                 const bool saved = pm->SaveWorkspace(lv) == 1;
                 said = Messages();
                 pm->CloseWorkspace();
                 return saved;
             };
         }},
    };
    struct Refusal
    {
        const char* name;
        // Makes the save refused; the holder, where a process holds the LV.
        std::function<std::unique_ptr<testsupport::HeldInAnotherProcess>(const CString& lv)> make;
        const char* says;
        bool onlyOpen; // a refusal only for a saver that has the LV open
    };
    const Refusal refusals[] = {
        {"a window's hold",
         [](const CString& lv) {
             return std::make_unique<testsupport::HeldInAnotherProcess>([lv] {
                 static CDaoFileHold hold;
                 CString by;
                 return hold.Take(lv, by) && hold.IsHeld();
             });
         },
         "ist in Bearbeitung", false},
        {"another connection writing",
         [](const CString& lv) {
             const std::string path = lv.ToUtf8();
             return std::make_unique<testsupport::HeldInAnotherProcess>([path] {
                 static sqlite3* db = nullptr;
                 return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
             });
         },
         "ist in Bearbeitung", false},
        {"the LV replaced",
         [&](const CString& lv) {
             const std::string path = lv.ToUtf8();
             fs::copy_file(replacement.ToUtf8(), path + ".neu");
             fs::rename(path + ".neu", path);
             return std::unique_ptr<testsupport::HeldInAnotherProcess>();
         },
         "ersetzt", true},
    };
    const std::string former = "der Stand vor dem letzten Speichern";
    int round = 0;
    for (const Saver& saver : savers) {
        for (const Refusal& refusal : refusals) {
            if (refusal.onlyOpen && std::string(saver.name) != "Speichern")
                continue;
            SCOPED_TRACE(std::string(saver.name) + " / " + refusal.name);
            const std::string folder = "refused" + std::to_string(++round);
            const CString lv = NewLv(folder.c_str(), "lv.zlv");
            const std::string bak = lv.ToUtf8() + ".bak";
            std::ofstream(bak, std::ios::binary) << former;
            const Save save = saver.open(lv);
            const std::unique_ptr<testsupport::HeldInAnotherProcess> holder = refusal.make(lv);
            if (holder) {
                ASSERT_TRUE(holder->Holds());
            }
            std::string said;
            EXPECT_FALSE(save(said)) << said;
            EXPECT_NE(said.find(refusal.says), std::string::npos) << said;
            EXPECT_TRUE(Bytes(bak) == former) << "the backup was replaced: " << said;
            for (const std::string& name : Names(PathOf(folder.c_str()).ToUtf8())) {
                EXPECT_TRUE(name.rfind("lv.zlv.bak", 0) != 0 || name == "lv.zlv.bak") << name << " left beside";
            }
            if (holder) {
                EXPECT_EQ(holder->Release(), 0);
            }
            // Free again, the save goes through and its backup is the LV as it was.
            const std::string before = PlainRead(lv.ToUtf8(), kFirstDescription);
            std::string out;
            EXPECT_TRUE(saver.open(lv)(out)) << out;
            EXPECT_EQ(PlainRead(bak, kFirstDescription), before);
        }
    }
}

// A copy put into an existing LV, killed at moments spread over its whole run (the copy beside it, the engine's
// transaction into the LV): the LV is whole and holds the old content or the new one, never a mix.
TEST_F(LvSharingTest, ACopyIntoAnExistingLvKilledAtAnyMomentLeavesTheOldOrTheNewContentWhole)
{
    const CString source = NewLv("killsource", "neu.zlv");
    ExecuteOn(source, {u"UPDATE Position SET POS_Description = 'neu' WHERE POS_ID = (SELECT MIN(POS_ID) FROM "
                       u"Position)"});
    const CString target = NewLv("kill", "lv.zlv");
    const std::string path = target.ToUtf8();
    const std::string old = PlainRead(path, kFirstDescription);
    const CString kept = PathOf("kept.zlv");
    DaoCopyDatabase(target, kept);
    // The copy in a process of its own, killed after delay microseconds (never when delay < 0); its end.
    auto copy = [&](long delay) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                DaoCopyDatabase(source, target);
            } catch (CException* e) {
                e->Delete();
                ::_exit(1);
            }
            ::_exit(0);
        }
        if (delay >= 0) {
            ::usleep(static_cast<useconds_t>(delay));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    };
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(copy(-1), 0);
    const long whole = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(PlainRead(path, kFirstDescription), "neu");
    int killed = 0;
    for (int step = 0; step <= 40; ++step) {
        DaoCopyDatabase(kept, target);
        ASSERT_EQ(PlainRead(path, kFirstDescription), old);
        const long delay = whole * step / 40;
        SCOPED_TRACE(testing::Message() << "killed after " << delay << " of " << whole << " microseconds");
        const int status = copy(delay);
        killed += WIFSIGNALED(status) ? 1 : 0;
        EXPECT_EQ(PlainRead(path, "PRAGMA integrity_check"), "ok");
        const std::string now = PlainRead(path, kFirstDescription);
        EXPECT_TRUE(now == old || now == "neu") << now;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            EXPECT_EQ(now, "neu") << "a copy that ended well is in";
        }
    }
    EXPECT_GT(killed, 0) << "no copy was killed on its way";
}

TEST_F(LvSharingTest, TwoProcessesSavingOneLvLeaveItWholeWithTheDataOfThoseThatReportedSuccess)
{
    const CString path = NewLv("two", "a.zlv");
    const std::string dir = fs::path(path.ToUtf8()).parent_path().string();
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    // Two writers, each setting its own position's unit price round after round, and a reader between them. The
    // round's number is escaped for the shell that runs the script, so that the script's own loop gives it; the
    // positions are ordinary ones (a parent's price is its sub-positions' sum and cannot be set).
    const std::string script = "for i in 1 2 3 4 5 6; do "
                               "( " + tool + "set " + Quoted(path) + " 1.1.1.1 POS_EP 1\\$i > /dev/null 2>" +
                               Quoted(PathOf("a.err")) + " && echo A\\$i >> " + Quoted(PathOf("ok")) + " ) & "
                               "( " + tool + "set " + Quoted(path) + " 1.1.2.1 POS_EP 2\\$i > /dev/null 2>" +
                               Quoted(PathOf("b.err")) + " && echo B\\$i >> " + Quoted(PathOf("ok")) + " ) & "
                               "( " + tool + "tree " + Quoted(path) + " > /dev/null 2>&1 || echo T\\$i >> " +
                               Quoted(PathOf("treefail")) + " ) & wait; "
                               "cat " + Quoted(PathOf("a.err")) + " " + Quoted(PathOf("b.err")) + " >> " +
                               Quoted(PathOf("errors")) + "; done";
    std::string out;
    ASSERT_EQ(0, RunTool("sh -c \"" + script + "\"", out)) << out;
    const std::string ok = Bytes(PathOf("ok").ToUtf8());
    const std::string errors = Bytes(PathOf("errors").ToUtf8());
    EXPECT_EQ(Bytes(PathOf("treefail").ToUtf8()), "") << "a reader failed while others saved";
    // A writer that could not save said so (and named the file).
    if (!errors.empty()) {
        EXPECT_NE(errors.find(path.ToUtf8()), std::string::npos) << errors;
    }
    // The last round each writer reported success for is what the file holds.
    auto last = [&](char who) {
        int round = 0;
        for (int i = 1; i <= 6; ++i)
            if (ok.find(std::string(1, who) + std::to_string(i) + "\n") != std::string::npos)
                round = i;
        return round;
    };
    std::string tree;
    ASSERT_EQ(0, RunTool(tool + "positions " + Quoted(path), tree)) << tree;
    if (last('A') > 0) {
        EXPECT_NE(tree.find("\t1" + std::to_string(last('A')) + ".00\t"), std::string::npos) << tree << ok;
    }
    if (last('B') > 0) {
        EXPECT_NE(tree.find("\t2" + std::to_string(last('B')) + ".00\t"), std::string::npos) << tree << ok;
    }
    // No temporary of ours is left. The journal's own side files stay when a reader was the last to close the
    // file (a read-only connection may not remove them); the next writer takes them up.
    for (const std::string& name : Names(dir))
        EXPECT_TRUE(name == "a.zlv" || name == "a.zlv.bak" || name == "a.zlv-wal" || name == "a.zlv-shm")
            << name << " left behind";
}

// CPU time (user and system) this process has used so far, in seconds.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The bytes this process has read so far (from files, the system's own lists among them), as the system counts
// them.
double BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Another program that holds count locks of its own on files of its own (as a file server or a terminal server
// with many users holds them), every other byte of files of 500 locks each, until it is let go.
std::unique_ptr<testsupport::HeldInAnotherProcess> ForeignLocks(const std::string& dir, int count)
{
    return std::make_unique<testsupport::HeldInAnotherProcess>([dir, count] {
        for (int file = 0; file * 500 < count; ++file) {
            const int fd = open((dir + "/locks" + std::to_string(file)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            for (int i = 0; i < 500 && file * 500 + i < count; ++i) {
                struct flock lock
                {
                };
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                lock.l_start = 2 * i;
                lock.l_len = 1;
                if (fcntl(fd, F_SETLK, &lock) != 0)
                    return false;
            }
        }
        return true;
    });
}

// A program with windows in another process that holds the LV open for editing, unchanged (its hold taken as the
// program takes it); release: it closes the LV, and ends.
std::unique_ptr<testsupport::HeldInAnotherProcess> WindowHolding(const CString& path)
{
    static CLVPersistanceManager* window = nullptr;
    return std::make_unique<testsupport::HeldInAnotherProcess>(
        [path] {
            CDaoPM::ShowHeldFilesForReading(true);
            window = new CLVPersistanceManager;
            return window->OpenWorkspace(path) == 1 && window->GetHeldBy().IsEmpty() && !window->IsTemporary();
        },
        [] {
            window->CloseWorkspace();
            return true;
        });
}

// Shows files another program holds for reading, as the program with windows does, while it stands.
struct ShowingHeldFiles
{
    ShowingHeldFiles() { CDaoPM::ShowHeldFilesForReading(true); }
    ~ShowingHeldFiles() { CDaoPM::ShowHeldFilesForReading(before); }
    ShowingHeldFiles(const ShowingHeldFiles&) = delete;
    ShowingHeldFiles& operator=(const ShowingHeldFiles&) = delete;
    bool before = CDaoPM::ShowsHeldFilesForReading();
};

// Whether a file is held, and who holds it, is asked of the file itself: a commit costs what it costs without
// however many locks other programs hold on the machine, and a program holding the LV is still named, to this
// process and to lvtool. The same commits are counted beside another program that holds no lock, 20,000 locks, and
// none again: the bytes this process reads (the machine's list of locks would be read whole for each). Their CPU time
// is only recorded: while those locks stand, every program that reads the machine's list holds up every lock taken
// meanwhile, ours too, and the waiting costs CPU time however little our commits do.
TEST_F(LvSharingTest, ACommitCostsWhatItCostsWithoutHoweverManyLocksOtherProgramsHold)
{
    const CString path = NewLv("foreign", "a.zlv");
    const std::string dir = fs::path(path.ToUtf8()).parent_path().string();
    CDaoDatabase db;
    db.Open(path);
    long price = 0;
    struct Cost
    {
        double cpu = 0;
        double read = 0;
    };
    const auto commits = [&](int count) {
        const Cost from{ProcessCpuSeconds(), BytesRead()};
        for (int i = 0; i < count; ++i)
            db.Execute(CString::Formatted(u"UPDATE Position SET POS_EP = %ld WHERE %s", ++price, kFirst));
        return Cost{ProcessCpuSeconds() - from.cpu, BytesRead() - from.read};
    };
    // Each beside a program started for it: the first commits after its start pay for the pages this process
    // shares with it until then, and are not counted.
    const auto beside = [&](int locks) {
        const auto other = ForeignLocks(dir, locks);
        EXPECT_TRUE(other->Holds());
        commits(20);
        return commits(300);
    };
    const Cost before = beside(0);
    const Cost with = beside(20000);
    const Cost after = beside(0);
    const auto figures = [](const Cost& c) {
        return std::to_string(static_cast<long>(1000 * c.cpu)) + " ms, " + std::to_string(static_cast<long>(c.read)) +
               " bytes read";
    };
    RecordProperty("without", figures(before) + "; " + figures(after));
    RecordProperty("with_foreign_locks", figures(with));
    const std::string said = "300 commits beside 20,000 foreign locks: " + figures(with) + "; without: " +
                             figures(before) + ", " + figures(after);
    EXPECT_LT(with.read, 3 * std::max(before.read, after.read) + 1e6) << said;

    const auto locks = ForeignLocks(dir, 20000);
    ASSERT_TRUE(locks->Holds());
    const auto window = WindowHolding(path);
    ASSERT_TRUE(window->Holds());
    const std::string named = "Prozess " + std::to_string(window->Pid()) + ")";
    CString refusal;
    try {
        db.Execute(CString::Formatted(u"UPDATE Position SET POS_EP = 1 WHERE %s", kFirst));
    } catch (CDaoException* e) {
        refusal = TakeMessage(e);
    }
    EXPECT_NE(refusal.Find(u"Die Datei '" + path + u"' ist in Bearbeitung ("), -1) << refusal.ToUtf8();
    EXPECT_NE(refusal.ToUtf8().find(named), std::string::npos) << refusal.ToUtf8();
    std::string out;
    EXPECT_EQ(1, RunTool(std::string(LVTOOL_PROGRAM) + " set " + Quoted(path) + " 1.1.1.1 POS_EP 7", out));
    EXPECT_NE(out.find(named), std::string::npos) << out;
    EXPECT_EQ(window->Release(), 0);
}

// A save refused because another program replaced the LV (a copy renamed over it) or holds it keeps every change of
// the document: saved under another name (replaced) or once the holder let go (held), the file holds them.
TEST_F(LvSharingTest, ASaveRefusedForAReplacedOrHeldLvKeepsEveryChange)
{
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "held");
        const CString path = NewLv(replaced ? "replaced" : "heldsave", "a.zlv");
        const std::string lv = path.ToUtf8();
        const CString other = PathOf(replaced ? "replaced" : "heldsave") + u"/b.zlv";
        CLVPersistanceManager pm;
        ASSERT_EQ(pm.OpenWorkspace(path), 1) << Messages();
        pm.GetDatabase()->Execute(kEdit);
        std::unique_ptr<testsupport::HeldInAnotherProcess> holder;
        if (replaced) {
            std::string out;
            const std::string copy = lv + ".neu";
            ASSERT_EQ(0, RunTool("sqlite3 '" + lv + "' \".backup '" + copy + "'\" && mv '" + copy + "' '" + lv + "'", out))
                << out;
        } else {
            holder = std::make_unique<testsupport::HeldInAnotherProcess>([path] {
                static CDaoFileHold hold;
                CString heldBy;
                return hold.Take(path, heldBy) && hold.IsHeld();
            });
            ASSERT_TRUE(holder->Holds());
        }
        m_prompts->Clear();
        EXPECT_EQ(pm.SaveWorkspace(path), 0);
        EXPECT_NE(Messages().find(replaced ? std::string("wurde durch eine andere ersetzt")
                                           : "Prozess " + std::to_string(holder->Pid()) + ")"),
                  std::string::npos)
            << Messages();
        const COleVariant kept = pm.Lookup(u"POS_Description", u"Position", kFirst);
        EXPECT_EQ(kept.vt == VT_BSTR ? CString(kept.bstrVal) : CString(), u"geändert") << "the document's own view";
        m_prompts->Clear();
        if (replaced) {
            EXPECT_EQ(pm.SaveWorkspace(other), 1) << Messages();
        } else {
            EXPECT_EQ(holder->Release(), 0);
            EXPECT_EQ(pm.SaveWorkspace(path), 1) << Messages();
        }
        pm.CloseWorkspace();
        EXPECT_EQ(ReadText(replaced ? other : path, u"POS_Description", u"Position", kFirst), u"geändert");
    }
}

// A window shows an LV another program holds, read-only: it is told "saved elsewhere" only when what the file holds
// changed, not when only the times of the file and its log moved (the log written into the file and emptied, or
// the holder closing the LV unchanged, whose close does the same).
TEST_F(LvSharingTest, AnLvShownWhileHeldCountsAsSavedElsewhereOnlyWhenItsContentChanged)
{
    const ShowingHeldFiles showing;
    const struct
    {
        const char* what;
        std::function<void(const std::string& lv, testsupport::HeldInAnotherProcess& holder)> happens;
        int state;
    } cases[] = {
        {"nothing", [](const std::string&, testsupport::HeldInAnotherProcess&) {}, 0},
        {"the log written into the file and emptied",
         [this](const std::string& lv, testsupport::HeldInAnotherProcess&) {
             struct stat before
             {
             };
             stat((lv + "-wal").c_str(), &before);
             std::string out;
             EXPECT_EQ(0, RunTool("sqlite3 '" + lv + "' 'PRAGMA wal_checkpoint(TRUNCATE)'", out)) << out;
             struct stat now
             {
             };
             stat((lv + "-wal").c_str(), &now);
             EXPECT_TRUE(now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
                 << "the log's time stayed: the case shows nothing";
         },
         0},
        {"the holder closes it unchanged",
         [](const std::string&, testsupport::HeldInAnotherProcess& holder) { EXPECT_EQ(holder.Release(), 0); }, 2},
        {"another program saves a change",
         [this](const std::string& lv, testsupport::HeldInAnotherProcess&) {
             std::string out;
             EXPECT_EQ(0, RunTool("sqlite3 '" + lv + "' \"UPDATE Project SET PRJ_Name = 'anders'\"", out)) << out;
         },
         1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CString path = NewLv(("shown" + std::to_string(++n)).c_str(), "a.zlv");
        const auto holder = WindowHolding(path);
        ASSERT_TRUE(holder->Holds());
        CLVPersistanceManager pm;
        ASSERT_EQ(pm.OpenWorkspace(path), 1) << Messages();
        ASSERT_FALSE(pm.GetHeldBy().IsEmpty());
        // The times of files change at the system's clock tick: one has passed since the open.
        const timespec opened = [] {
            timespec t{};
            clock_gettime(CLOCK_REALTIME_COARSE, &t);
            return t;
        }();
        for (timespec t = opened; t.tv_sec == opened.tv_sec && t.tv_nsec == opened.tv_nsec;)
            clock_gettime(CLOCK_REALTIME_COARSE, &t);
        EXPECT_EQ(pm.HeldFileState(), 0);
        c.happens(path.ToUtf8(), *holder);
        EXPECT_EQ(pm.HeldFileState(), c.state);
        EXPECT_EQ(pm.HeldFileState(), c.state) << "asked again";
        pm.CloseWorkspace();
    }
}

// Two runs of lvtool set on one LV at the same moment (different positions): the later waits for the earlier's short
// hold of the file, as it waits for the engine's write lock, and both save, round after round.
TEST_F(LvSharingTest, TwoToolsSettingOneLvAtOnceBothSaveTheLaterWaitingForTheEarlier)
{
    const CString path = NewLv("twotools", "a.zlv");
    const std::string lv = path.ToUtf8();
    const std::string log = PathOf("twotools").ToUtf8();
    const std::string tool = "timeout 120 " + std::string(LVTOOL_PROGRAM);
    const int rounds = 15;
    std::string script = "for i in $(seq " + std::to_string(rounds) + "); do\n";
    for (const auto& [who, position] : {std::pair<const char*, const char*>{"a", "1.1.1.1"}, {"b", "1.1.2.1"}})
        script += "  ( " + tool + " set '" + lv + "' " + position + " POS_EP " + (who[0] == 'a' ? "1" : "2") +
                  "$i > '" + log + "/" + who + "'$i'.out' 2>&1; echo $? > '" + log + "/" + who + "'$i'.rc' ) &\n";
    script += "  wait\n  " + tool + " positions '" + lv + "' > '" + log + "/p'$i 2>&1\ndone\n";
    std::ofstream(log + "/rounds.sh") << script;
    std::string out;
    ASSERT_EQ(0, RunTool("sh '" + log + "/rounds.sh'", out)) << out;
    for (int i = 1; i <= rounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        const auto prices = UnitPrices(Bytes(log + "/p" + std::to_string(i)));
        for (const auto& [who, position] : {std::pair<const char*, const char*>{"a", "1.1.1.1"}, {"b", "1.1.2.1"}}) {
            const std::string name = log + "/" + who + std::to_string(i);
            EXPECT_EQ(Bytes(name + ".rc"), "0\n") << who << ": " << Bytes(name + ".out");
            const auto price = prices.find(position);
            ASSERT_NE(price, prices.end());
            EXPECT_EQ(price->second, (who[0] == 'a' ? "1" : "2") + std::to_string(i) + ".00") << who;
        }
    }
}
#endif

} // namespace
