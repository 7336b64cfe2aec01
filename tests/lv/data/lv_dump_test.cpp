// The lvdump tool: creating new LV files per edition and printing them as text.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "LvTestEnv.h"

namespace {

#ifdef LVDUMP_PROGRAM

// Runs the tool; returns its exit code and its standard output.
int RunTool(const std::string& args, std::string& out)
{
    out.clear();
    const std::string command = std::string(LVDUMP_PROGRAM) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

#endif

} // namespace
