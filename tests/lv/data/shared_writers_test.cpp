// The exports, the import's backup and the settings stores in folders that several people write: a link planted
// at a target, at a backup or at a temporary of a guessable name is never written through, a replaced file keeps
// its mode, and a failed step of an export leaves the former file whole and says why.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "automation/XlWorkbook.h"
#include "hollix/StrUtil.h"
#include "lv/data/LVPersistanceManager.h"
#include "win32/Profile.h"
#include "win32/RegistryStore.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// Someone else's file that a link points at: it must keep its bytes and its mode.
struct Victim
{
    std::string path;
    explicit Victim(const std::string& dir) : path(dir + "/victim.txt")
    {
        std::ofstream(path, std::ios::trunc) << "keep me\n";
        ::chmod(path.c_str(), 0600);
    }
    void Expect() const
    {
        EXPECT_EQ(Bytes(path), "keep me\n");
        EXPECT_EQ(ModeOf(path), 0600u);
    }
};

class SharedWritersTest : public LvTest
{
protected:
    std::string NewLv(const std::string& dir)
    {
        const std::string path = dir + "/a.zlv";
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.positionsPerTitle = 3;
        spec.tenderers = 0;
        EXPECT_TRUE(LvFixtureCreate(CString::FromUtf8(path.c_str()), spec));
        return path;
    }
};

} // namespace

#ifdef LVTOOL_PROGRAM
TEST_F(SharedWritersTest, ExportsReplaceALinkAtTheTargetAndKeepTheModeOfTheFileTheyReplace)
{
    const struct
    {
        const char* format;
        const char* name;
    } exports[] = {{"xlsx", "out.xlsx"},         {"xlsx-plain", "plain.xlsx"}, {"itemlist", "items.txt"},
                   {"ugl", "out.ugl"},           {"uniplus", "out.txt"},       {"orderlist", "order.asd"}};
    const std::string dir = testsupport::MakeTempDir("exports");
    const std::string lv = NewLv(dir);
    const Victim victim(dir);
    for (const auto& e : exports) {
        SCOPED_TRACE(e.format);
        const std::string target = dir + "/" + e.name;
        fs::create_symlink(victim.path, target);
        std::string out;
        const std::string command = std::string(LVTOOL_PROGRAM) + " export " + Q(lv) + " " + Q(target) +
                                    " --format " + e.format + " --yes";
        EXPECT_EQ(testsupport::RunCommand(command + " 2>&1", out), 0) << out;
        victim.Expect();
        EXPECT_FALSE(fs::is_symlink(target)) << "the link is replaced by the export";
        EXPECT_GT(fs::file_size(target), 0u);

        // A file that is there keeps its mode.
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        EXPECT_EQ(testsupport::RunCommand(command + " 2>&1", out), 0) << out;
        EXPECT_EQ(ModeOf(target), 0640u);
    }
    for (const std::string& name : Names(dir))
        EXPECT_EQ(name.find('~'), std::string::npos) << name << " left behind";
    for (const std::string& name : Names(dir))
        EXPECT_NE(name.find('.'), 0u) << name << " left behind";
}

TEST_F(SharedWritersTest, ExportsThatCannotWriteSayWhyAndLeaveTheFormerFile)
{
    if (::geteuid() == 0 && !testsupport::OtherUserAvailable())
        GTEST_SKIP() << "root may write anything";
    const std::string dir = testsupport::MakeTempDir("readonly");
    const std::string lv = NewLv(dir);
    const std::string folder = dir + "/ro";
    fs::create_directory(folder);
    for (const char* format : {"ugl", "uniplus", "itemlist", "orderlist", "xlsx"}) {
        SCOPED_TRACE(format);
        const std::string target = folder + "/out." + format;
        std::ofstream(target) << "former\n";
        ::chmod(target.c_str(), 0666);
        ::chmod(folder.c_str(), 0555);
        std::string out;
        const std::string command = std::string(LVTOOL_PROGRAM) + " export " + Q(lv) + " " + Q(target) +
                                    " --format " + format + " --yes 2>&1";
        const int rc = testsupport::RunAsOtherUser([&] { return testsupport::RunCommand(command, out) == 1 &&
                                                                       out.find("Berechtigung") != std::string::npos
                                                                   ? 0
                                                                   : 1; },
                                                   folder);
        EXPECT_EQ(rc, 0) << "exit 1 and the cause";
        EXPECT_EQ(Bytes(target), "former\n");
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(Names(folder).size(), 1u);
        fs::remove(target);
    }
}

TEST_F(SharedWritersTest, ImportOverAnLvKeepsItsBackupOnlyInTheUsersOwnFormerBackup)
{
    const std::string dir = testsupport::MakeTempDir("backup");
    const std::string lv = NewLv(dir);
    const std::string asd = dir + "/in.asd";
    std::ofstream(asd, std::ios::binary) << "ASD\t1\r\nH\t0\tP-9\r\nN\tLOS\r\nL\tName\tBau 1\r\nN\tGEWERK\r\n"
                                            "L\tName\tHeizung\r\nN\tTITEL\r\nL\tName\tKessel\r\nN\tPOSITIONEN\r\n"
                                            "L\t\t1\t2\tVIE\tK-1\t0\tGaskessel\tSt\t\r\nE\r\nE\r\nE\r\nE\r\n";
    ASSERT_EQ(::chmod(lv.c_str(), 0640), 0);
    const std::string before = Bytes(lv);
    const std::string command = std::string(LVTOOL_PROGRAM) + " import " + Q(asd) + " " + Q(lv) + " --yes 2>&1";

    // A link planted at the backup's name: nothing written through it, the LV not replaced, the cause named.
    const Victim victim(dir);
    fs::create_symlink(victim.path, lv + ".bak");
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(command, out), 1) << out;
    EXPECT_NE(out.find("a.zlv.bak"), std::string::npos) << out;
    EXPECT_NE(out.find("symbolischer Link"), std::string::npos) << out;
    victim.Expect();
    EXPECT_TRUE(Bytes(lv) == before) << "the LV was replaced";

    // The user's own former backup is replaced by the LV as it was, with the LV's mode.
    fs::remove(lv + ".bak");
    std::ofstream(lv + ".bak") << "former backup";
    ::chmod((lv + ".bak").c_str(), 0644);
    EXPECT_EQ(testsupport::RunCommand(command, out), 0) << out;
    EXPECT_TRUE(Bytes(lv + ".bak") == before) << "the backup holds the LV as it was";
    EXPECT_EQ(ModeOf(lv + ".bak"), 0640u);
    EXPECT_EQ(ModeOf(lv), 0640u);

    // Onto a folder: the folder is named as the cause, before any backup is tried.
    fs::create_directory(dir + "/ordner.zlv");
    EXPECT_EQ(testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " import " + Q(asd) + " " +
                                          Q(dir + "/ordner.zlv") + " --yes 2>&1",
                                      out),
              1);
    EXPECT_NE(out.find("Ordner"), std::string::npos) << out;
    EXPECT_EQ(out.find(".bak"), std::string::npos) << out;
}

// In a folder everybody writes, another user's link at an output's name to his file open to everybody, or that
// file itself: the export is a new file of the mode a new file gets (0666 less the umask), never that file's 0777,
// by which he could rewrite an export that shows its author as owner. His file keeps its bytes and mode.
TEST_F(SharedWritersTest, AnExportTakesNoModeFromAnotherUsersLinkOrFile)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const std::string dir = testsupport::MakeTempDir("foreign");
    const std::string lv = NewLv(dir);
    const std::string team = dir + "/team";
    fs::create_directory(team);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::string theirs = team + "/seine.txt";
    for (const char* name : {"out.d83", "out.xlsx"}) {
        for (const bool link : {true, false}) {
            SCOPED_TRACE(std::string(name) + (link ? " link" : " file"));
            const std::string target = team + "/" + name;
            ASSERT_EQ(testsupport::RunAsOtherUser(
                          [&] {
                              const std::string file = link ? theirs : target;
                              std::ofstream(file, std::ios::trunc) << "seins\n";
                              if (::chmod(file.c_str(), 0777) != 0)
                                  return 1;
                              return link && ::symlink(theirs.c_str(), target.c_str()) != 0 ? 2 : 0;
                          }),
                      0);
            std::string out;
            EXPECT_EQ(testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " export " + Q(lv) + " " + Q(target) +
                                                  " --yes 2>&1",
                                              out),
                      0)
                << out;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_EQ(ModeOf(target), 0666u & ~mask);
            EXPECT_NE(Bytes(target), "seins\n");
            if (link) {
                EXPECT_EQ(Bytes(theirs), "seins\n");
                EXPECT_EQ(ModeOf(theirs), 0777u);
            }
            fs::remove(target);
            fs::remove(theirs);
        }
    }
}

// In a folder everybody writes, with its sticky bit, another user's link at an output's name: the export (and the
// GAEB tool's roundtrip) is refused with the link named, whose it is and who may remove it, never with "read-only"
// or "could not be written"; the file the link points at is untouched.
TEST_F(SharedWritersTest, AnOutputRefusedAtAnotherUsersLinkNamesTheLinkAndItsOwner)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    const std::string dir = testsupport::MakeTempDir("stickyout");
    const std::string lv = NewLv(dir);
    const std::string team = dir + "/team";
    fs::create_directory(team);
    ASSERT_EQ(::chmod(team.c_str(), 01777), 0);
    const Victim victim(team);
    ASSERT_EQ(::chmod(victim.path.c_str(), 0666), 0);
    std::vector<std::pair<std::string, std::string>> commands; // the output's name, the command
    for (const char* name : {"out.d83", "out.txt", "out.xlsx"}) {
        const std::string target = team + "/" + name;
        const std::string format = std::string(name) == "out.txt" ? " --format uniplus" : "";
        commands.emplace_back(target, std::string(LVTOOL_PROGRAM) + " export " + Q(lv) + " " + Q(target) + format +
                                          " --yes");
    }
#ifdef GAEBTOOL_PROGRAM
    commands.emplace_back(team + "/rund.d83",
                          std::string(GAEBTOOL_PROGRAM) + " roundtrip " +
                              Q(testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83") + " " +
                              Q(team + "/rund.d83"));
#endif
    for (const auto& [target, command] : commands) {
        SCOPED_TRACE(command);
        fs::create_symlink(victim.path, target);
        std::string out;
        const int rc = testsupport::RunAsOtherUser(
            [&] {
                const int code = testsupport::RunCommand(command + " 2>&1", out) == 0 ? 1
                                 : out.find("'" + target + "' steht ein symbolischer Link des Benutzers 'root'") ==
                                         std::string::npos
                                     ? 2
                                 : out.find("schreibgeschützt") != std::string::npos ||
                                         out.find("could not be written") != std::string::npos
                                     ? 3
                                     : 0;
                if (code != 0)
                    std::fprintf(stderr, "%s\n", out.c_str());
                return code;
            },
            team);
        EXPECT_EQ(rc, 0) << "1: not refused, 2: the link and its owner not named, 3: other words";
        EXPECT_TRUE(fs::is_symlink(target));
    }
    EXPECT_EQ(Bytes(victim.path), "keep me\n");
}
#endif

TEST_F(SharedWritersTest, LinksPlantedUnderTheTemporaryNamesOfThisProcessAreNeverFollowed)
{
    // The names the writers' temporaries had: the workbook's, the text files', the settings stores'.
    const std::string dir = testsupport::MakeTempDir("guessed");
    const Victim victim(dir);
    const std::string pid = std::to_string(::getpid());
    const std::string book = dir + "/book.xlsx";
    const std::string text = dir + "/text.asd";
    const std::string ini = dir + "/settings.ini";
    const std::string reg = dir + "/registry.txt";
    for (const std::string& link : {dir + "/.book.xlsx." + pid + ".tmp", text + ".~" + pid, ini + ".new" + pid,
                                    reg + ".new" + pid})
        fs::create_symlink(victim.path, link);

    CXlWorkbook workbook;
    workbook.AddSheet(u"Tabelle1");
    CString error;
    EXPECT_TRUE(workbook.SaveXlsx(book, error)) << error.ToUtf8();
    EXPECT_TRUE(zanStrUtil::writeStringBufferToFile(CString::FromUtf8(text.c_str()), u"ASD\t1\r\n", 65001));
    EXPECT_TRUE(WritePrivateProfileString(u"Sektion", u"Wert", u"1", CString::FromUtf8(ini.c_str())));
    EXPECT_TRUE(regstore::HiveFor(reg).Write([](regstore::Key& root, bool& changed) {
        root.SetValue(u"Wert", 1, {'1', 0});
        changed = true;
    }));
    victim.Expect();
    for (const std::string& file : {book, text, ini, reg}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        EXPECT_GT(fs::file_size(file), 0u) << file;
    }
}

TEST_F(SharedWritersTest, AFailedStepOfATextExportOrAWorkbookLeavesTheFormerFileAndNamesTheCause)
{
    const std::string dir = testsupport::MakeTempDir("steps");
    const std::string text = dir + "/text.asd";
    const std::string book = dir + "/book.xlsx";
    for (AfxFileStep step : {AfxFileStep::Open, AfxFileStep::Write, AfxFileStep::Sync, AfxFileStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        std::ofstream(text, std::ios::trunc) << "former";
        std::ofstream(book, std::ios::trunc) << "former";
        const int err = step == AfxFileStep::Write ? ENOSPC : EIO;
        AfxFailFileStep(step, 1, err);
        errno = 0;
        EXPECT_FALSE(zanStrUtil::writeStringBufferToFile(CString::FromUtf8(text.c_str()), u"neu", 65001));
        EXPECT_EQ(errno, err);
        AfxResetFileSteps();
        EXPECT_EQ(Bytes(text), "former");

        // The workbook writer writes through its own calls: only its open, sync and rename pass the seam.
        if (step == AfxFileStep::Write)
            continue;
        CXlWorkbook workbook;
        workbook.AddSheet(u"Tabelle1");
        CString error;
        AfxFailFileStep(step, 1, err);
        EXPECT_FALSE(workbook.SaveXlsx(book, error));
        AfxResetFileSteps();
        EXPECT_EQ(error, AfxFileErrorText(err)) << error.ToUtf8();
        EXPECT_EQ(Bytes(book), "former");
        EXPECT_EQ(Names(dir).size(), 2u);
    }
}

TEST_F(SharedWritersTest, ANewLvThatCannotBeSavedLeavesNothingBehindAndASecondTrySucceeds)
{
    const std::string dir = testsupport::MakeTempDir("newlv");
    const CString target = CString::FromUtf8((dir + "/neu.zlv").c_str());
    // Each open, write, sync and rename of the save fails in turn (the disk full at writes).
    for (AfxFileStep step : {AfxFileStep::Open, AfxFileStep::Write, AfxFileStep::Sync, AfxFileStep::Rename}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step) << " call " << n);
            fs::remove_all(dir);
            fs::create_directories(dir);
            CLVPersistanceManager pm;
            pm.Init(nullptr);
            ASSERT_EQ(pm.NewWorkspace(nullptr), 1);
            m_prompts->Clear();
            AfxFailFileStep(step, n, step == AfxFileStep::Write ? ENOSPC : EIO);
            const int saved = pm.SaveWorkspace(target);
            const int calls = AfxFileStepCount(step);
            AfxResetFileSteps();
            if (calls < n) {
                EXPECT_EQ(saved, 1) << Messages();
                pm.CloseWorkspace();
                break;
            }
            if (saved == 0) {
                for (const std::string& name : Names(dir))
                    ADD_FAILURE() << "a failed save left " << name << ": " << Messages();
                // The file that could not be written is named: the new LV, or the document's own working file
                // when the changes could not be committed to it.
                EXPECT_TRUE(Messages().find("neu.zlv") != std::string::npos ||
                            Messages().find(".tmp'") != std::string::npos)
                    << Messages();
                m_prompts->Clear();
                EXPECT_EQ(pm.SaveWorkspace(target), 1) << "the second try: " << Messages();
            }
            pm.CloseWorkspace();
            for (const std::string& name : Names(dir))
                EXPECT_TRUE(name == "neu.zlv") << name << " left beside the saved LV";
        }
    }
}

#ifdef LVTOOL_PROGRAM
TEST_F(SharedWritersTest, AFailedStepOfAnEditByLvtoolLeavesTheLvAsItWasAndExitsOne)
{
    const std::string dir = testsupport::MakeTempDir("set");
    const std::string lv = NewLv(dir);
    const std::string original = Bytes(lv);
    const std::string tool = std::string(LVTOOL_PROGRAM);
    std::string before;
    ASSERT_EQ(testsupport::RunCommand(tool + " positions " + Q(lv) + " 2>&1", before), 0) << before;
    // The writes (a full disk) and the opens (the journal's among them) of the edit and its save fail in turn.
    for (const char* step : {"write", "open"}) {
        for (int n = 1; n < 400; ++n) {
            SCOPED_TRACE(testing::Message() << step << " " << n);
            std::string out;
            const int rc = testsupport::RunCommand("TENVARO_FAIL_FILE_STEP=" + std::string(step) + ":" +
                                                       std::to_string(n) + ":28 " + tool + " set " + Q(lv) +
                                                       " 1.1.1.1 POS_EP 77 2>&1",
                                                   out);
            std::string after;
            ASSERT_EQ(testsupport::RunCommand(tool + " positions " + Q(lv) + " 2>/dev/null", after), 0);
            if (rc == 0) {
                EXPECT_NE(after.find("\t77.00\t"), std::string::npos) << "saved, so the new price\n" << after;
                std::ofstream(lv, std::ios::binary | std::ios::trunc) << original;
                for (const char* side : {"-wal", "-shm", "-journal", ".bak"})
                    fs::remove(lv + side);
                if (out.find("voll") == std::string::npos)
                    break; // no step failed any more
                continue;
            }
            EXPECT_EQ(rc, 1) << out;
            EXPECT_EQ(after, before) << "a failed edit is no edit at all\n" << out;
            EXPECT_NE(out.find(lv), std::string::npos) << out;
            EXPECT_NE(out.find("Datenträger ist voll"), std::string::npos) << out;
        }
    }
}
#endif
