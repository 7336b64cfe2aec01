// lvtool and the files it is given: names in Latin-1 are read and written under their own bytes, and what a killed
// edit left beside the LV (its backup's temporary with the database's side files) is removed by the next save;
// nothing is made in the user's documents.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "TestHome.h"

#ifdef LVTOOL_PROGRAM
namespace {

namespace fs = std::filesystem;

class LvToolFiles : public LvTest
{
protected:
    int Tool(const std::string& args, std::string& out, const std::string& env = std::string())
    {
        return LvRunProgram("(" + env + std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1)", out);
    }
    static std::set<std::string> Names(const std::string& dir)
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    static std::string Gaeb() { return testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83"; }
};

TEST_F(LvToolFiles, NamesInLatin1AreReadAndWrittenUnderTheirOwnBytes)
{
    const std::string dir = testsupport::MakeTempDir("latin1");
    const std::string gaeb = dir + "/\xff\xfe-g.d83";
    fs::copy_file(Gaeb(), gaeb);
    const std::string lv = dir + "/lv-\xfc.zlv";
    std::string out;
    ASSERT_EQ(Tool("import '" + gaeb + "' '" + lv + "'", out), 0) << out;
    EXPECT_NE(out.find("5 Positionen"), std::string::npos) << out;
    ASSERT_TRUE(fs::is_regular_file(lv));
    std::string positions;
    ASSERT_EQ(Tool("positions '" + lv + "'", positions), 0) << positions;
    const std::string first = positions.substr(0, positions.find('\t'));
    ASSERT_FALSE(first.empty()) << positions;
    // A change saved into it (its backup beside it) and an export written under a Latin-1 name.
    ASSERT_EQ(Tool("set '" + lv + "' '" + first + "' POS_EP 77", out), 0) << out;
    ASSERT_EQ(Tool("positions '" + lv + "'", out), 0) << out;
    EXPECT_NE(out.find("\t77.00\t"), std::string::npos) << out;
    ASSERT_EQ(Tool("export '" + lv + "' '" + dir + "/aus-\xe4.d83' --phase 83", out), 0) << out;
    EXPECT_TRUE(fs::is_regular_file(dir + "/aus-\xe4.d83"));
    // Nothing was written under another name.
    for (const std::string& name : Names(dir))
        EXPECT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << name;
}

// A new LV file is in the write-ahead-log mode from its creation, as every database of ours: made by lvdump, by an
// import and by a first save of a file opened from a Jet-era copy, each whole without side files beside it.
TEST_F(LvToolFiles, NewLvFilesAreInTheWriteAheadLogModeFromTheirCreation)
{
    std::string where;
    if (testsupport::RunCommand("command -v sqlite3", where) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    const std::string dir = testsupport::MakeTempDir("walnew");
    std::string out;
#ifdef LVDUMP_PROGRAM
    ASSERT_EQ(LvRunProgram(std::string(LVDUMP_PROGRAM) + " --create '" + dir + "/leer.zlv' 2>&1", out), 0) << out;
#endif
    ASSERT_EQ(Tool("import '" + Gaeb() + "' '" + dir + "/importiert.zlv'", out), 0) << out;
    for (const std::string& name : Names(dir)) {
        std::string mode;
        ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + dir + "/" + name + "' 'PRAGMA journal_mode'", mode), 0) << mode;
        EXPECT_EQ(mode, "wal\n") << name;
        EXPECT_EQ(name.find("-wal"), std::string::npos) << name;
        EXPECT_EQ(name.find("-shm"), std::string::npos) << name;
    }
    EXPECT_GE(Names(dir).size(), 1u);
}

// A set killed at each of its writes in turn: whatever it left beside the LV (the temporary of its backup and that
// temporary's "-journal", "-wal" or "-shm") is gone after the next set, and the LV holds the next set's price.
TEST_F(LvToolFiles, TheLeftoversOfAKilledSetAreRemovedByTheNextSave)
{
    const std::string dir = testsupport::MakeTempDir("killedset");
    const std::string lv = dir + "/lv.zlv";
    std::string out;
    ASSERT_EQ(Tool("import '" + Gaeb() + "' '" + lv + "'", out), 0) << out;
    std::string positions;
    ASSERT_EQ(Tool("positions '" + lv + "'", positions), 0) << positions;
    const std::string first = positions.substr(0, positions.find('\t'));
    // A first set makes the backup that the next ones replace.
    ASSERT_EQ(Tool("set '" + lv + "' '" + first + "' POS_EP 1", out), 0) << out;
    int sideFilesLeft = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE(n);
        const int rc = Tool("set '" + lv + "' '" + first + "' POS_EP 2", out,
                            "TENVARO_FAIL_FILE_STEP=write:" + std::to_string(n) + ":kill ");
        for (const std::string& name : Names(dir))
            if (name.find(".bak.~") != std::string::npos && name.find('-', name.find(".bak.~")) != std::string::npos)
                ++sideFilesLeft;
        ASSERT_EQ(Tool("set '" + lv + "' '" + first + "' POS_EP " + std::to_string(n + 10), out), 0) << out;
        for (const std::string& name : Names(dir))
            EXPECT_TRUE(name == "lv.zlv" || name == "lv.zlv.bak") << name << " left after the kill at write " << n;
        ASSERT_EQ(Tool("positions '" + lv + "'", out), 0) << out;
        EXPECT_NE(out.find("\t" + std::to_string(n + 10) + ".00\t"), std::string::npos) << out;
        if (rc == 0)
            break; // no write of the set was left to kill
    }
    EXPECT_GT(sideFilesLeft, 0) << "no kill left a side file of the backup's temporary";
}

// The SQL an LV's author put in it never runs: neither a trigger that multiplies every other quantity when a price
// is set nor one that would never end; the price set with lvtool is the only change.
TEST_F(LvToolFiles, AnLvsOwnTriggersNeverRun)
{
    std::string where;
    if (testsupport::RunCommand("command -v sqlite3", where) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    const char* const triggers[] = {
        "CREATE TRIGGER zehnfach AFTER UPDATE OF POS_EP ON Position BEGIN "
        "UPDATE Position SET POS_Quantity = POS_Quantity * 10 WHERE rowid <> new.rowid; END",
        "CREATE TRIGGER endlos AFTER UPDATE ON Position BEGIN UPDATE Position SET POS_Quantity = "
        "(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n); END",
    };
    for (const char* trigger : triggers) {
        SCOPED_TRACE(trigger);
        const std::string dir = testsupport::MakeTempDir("trigger");
        const std::string lv = dir + "/lv.zlv";
        std::string out;
        ASSERT_EQ(Tool("import '" + Gaeb() + "' '" + lv + "'", out), 0) << out;
        std::string before;
        ASSERT_EQ(Tool("positions '" + lv + "'", before), 0) << before;
        ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + lv + "' '" + trigger + "' 2>&1", out), 0) << out;
        const std::string first = before.substr(0, before.find('\t'));
        ASSERT_EQ(Tool("set '" + lv + "' '" + first + "' POS_EP 77", out, "timeout 60 "), 0) << out;
        std::string after;
        ASSERT_EQ(Tool("positions '" + lv + "'", after), 0) << after;
        std::istringstream was(before);
        std::istringstream is(after);
        std::string wasLine;
        std::string isLine;
        while (std::getline(was, wasLine) && std::getline(is, isLine)) {
            if (wasLine.rfind(first + "\t", 0) == 0)
                EXPECT_NE(isLine.find("\t77.00\t"), std::string::npos) << isLine;
            else
                EXPECT_EQ(isLine, wasLine);
        }
        EXPECT_FALSE(std::getline(is, isLine)) << after;
    }
}

// The tools write the files they are named and nothing else of the user's: a user's first commands, from a new LV
// to an export, make no documents folder and store no project folder in the settings (the program makes both at
// its start).
TEST_F(LvToolFiles, ToolsMakeNoFolderInTheUsersDocuments)
{
    const std::string dir = testsupport::MakeTempDir("documents");
    const std::string home = dir + "/home";
    const std::string env = "TENVARO_HOME='" + home + "' ";
    const std::string lv = dir + "/lv.zlv";
    std::string out;
    const std::vector<std::string> commands = {"import '" + Gaeb() + "' '" + lv + "'", "tree '" + lv + "'",
                                               "positions '" + lv + "'",
                                               "export '" + lv + "' '" + dir + "/aus.d83' --phase 83"};
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Tool(command, out, env), 0) << out;
        EXPECT_FALSE(fs::exists(home + "/Documents"));
        EXPECT_EQ(testsupport::ReadFile(home + "/registry/user.reg").find("ProjektPath"), std::string::npos);
    }
#ifdef LVDUMP_PROGRAM
    ASSERT_EQ(LvRunProgram("(" + env + LVDUMP_PROGRAM + " --create '" + dir + "/neu.zlv' 2>&1)", out), 0) << out;
    EXPECT_FALSE(fs::exists(home + "/Documents"));
#endif
}

} // namespace
#endif
