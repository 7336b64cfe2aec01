// lvtool and the files it is given: names in Latin-1 are read and written under their own bytes.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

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
    EXPECT_NE(out.find("5 positions"), std::string::npos) << out;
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

} // namespace
#endif
