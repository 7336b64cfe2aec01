// The lvdump tool: creating new LV files per edition and printing them as text.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"

namespace {

#ifdef LVDUMP_PROGRAM

// Runs the tool; returns its exit code and its standard output.
int RunTool(const std::string& args, std::string& out)
{
    return LvRunProgram(std::string(LVDUMP_PROGRAM) + " " + args, out);
}

std::string Quote(const CString& path)
{
    return "'" + path.ToUtf8() + "'";
}

class LvDumpToolTest : public LvTest
{
};

TEST_F(LvDumpToolTest, CreatedFilesPrintTheGoldenSchemaOfTheirEdition)
{
    std::string out;
    const CString plain = PathOf("neu plain.zlv");
    ASSERT_EQ(0, RunTool("--create " + Quote(plain), out));
    ASSERT_EQ(0, RunTool("--schema " + Quote(plain), out));
    ExpectGolden("schema-plain.txt", CString::FromUtf8(out));

    const CString tormak = PathOf("tormak.zlv");
    ASSERT_EQ(0, RunTool("--create " + Quote(tormak) + " --edition TormakViaLV", out));
    ASSERT_EQ(0, RunTool("--schema " + Quote(tormak), out));
    ExpectGolden("schema-tormak.txt", CString::FromUtf8(out));

    // The full form adds every row after the schema.
    ASSERT_EQ(0, RunTool(Quote(plain), out));
    EXPECT_NE(std::string::npos, out.find("ROWS Version\n  VER_ID VER_Creator VER_FileType VER_FileVersion\n"
                                          "  1 \"Zanvik LV\" \"LV\" \"3.00.00\"\n  (1 rows)\n"));
}

TEST_F(LvDumpToolTest, RefusesWhatItCannotDo)
{
    std::string out;
    EXPECT_EQ(2, RunTool("", out));
    EXPECT_EQ(2, RunTool("--create " + Quote(PathOf("x.zlv")) + " --edition Unbekannt", out));
    const CString existing = PathOf("da.zlv");
    ASSERT_EQ(0, RunTool("--create " + Quote(existing), out));
    EXPECT_EQ(1, RunTool("--create " + Quote(existing), out)) << "an existing file is not overwritten";
    EXPECT_EQ(1, RunTool(Quote(PathOf("fehlt.zlv")), out));
}


// Runs a command line with standard output dropped; returns the exit code and what went to standard error.
int RunForErrors(const std::string& commandLine, std::string& err)
{
    return testsupport::RunCommand(commandLine + " 2>&1 >/dev/null", err);
}

// Input problems are one line naming the file and the cause; reading an LV leaves nothing beside it (its
// header names the write-ahead log, which a read-only reader would otherwise leave behind).
TEST_F(LvDumpToolTest, InputProblemsNameTheFileAndReadingLeavesNothingBesideIt)
{
    const std::string dir = m_strDir.ToUtf8() + "/in";
    std::filesystem::create_directories(dir);
    for (const auto& [file, cause] : {std::pair<std::string, std::string>{"/dev/zero", "keine gewöhnliche Datei"},
                                      {dir, "ein Ordner, keine Datei"},
                                      {dir + "/missing.zlv", "Die Datei existiert nicht."}}) {
        std::string err;
        EXPECT_EQ(RunForErrors(std::string(LVDUMP_PROGRAM) + " '" + file + "'", err), 1) << file;
        EXPECT_EQ(err.rfind("lvdump: " + file + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(cause), std::string::npos) << err;
    }
    const CString lv = CString::FromUtf8(dir + "/projekt.zlv");
    ASSERT_TRUE(LvFixtureCreate(lv, LvFixtureSpec{}));
    std::string out;
    ASSERT_EQ(RunTool(Quote(lv), out), 0);
    EXPECT_NE(out.find("ROWS Position"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"projekt.zlv"});
}

#endif

} // namespace
