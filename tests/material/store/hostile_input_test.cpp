// Readers of outside files given small hostile files: each ends within a time limit, refuses what is no file of
// its format with the file and the cause (exit 1), and stops a build script whose includes would never end.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

std::string Q(const std::string& s) { return "'" + s + "'"; }

void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs the command under a time limit: its exit code (124 when it had to be stopped) and its messages.
int RunLimited(const std::string& command, std::string& out, int seconds = 60)
{
    return testsupport::RunCommand("timeout -s KILL " + std::to_string(seconds) + " " + command + " 2>&1", out);
}

} // namespace

#if defined(TV_MATTOOL) || defined(TV_LVTOOL)
TEST(HostileInput, EveryReaderEndsAndRefusesWhatIsNoFileOfItsFormatWithFileAndCause)
{
    const std::string dir = testsupport::MakeTempDir("hostile");
    // Seven bytes with a NUL: the text reader once stood still at it.
    Put(dir + "/nul.txt", std::string("10|a\0b\n", 7));
    Put(dir + "/junk.dat", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00 no radiators here\r\n\xff\xfe", 34));
    Put(dir + "/zero.txt", "[MMD1]\n#include /dev/zero\n");
    Put(dir + "/nulscript.txt", std::string("[MMD1]\n\0\n", 9));
    Put(dir + "/junk.ugl", std::string(404, 'x'));
    fs::create_directory(dir + "/folder.ugl");

    struct Case
    {
        const char* name;
        std::string command;
        int exit;            // -1: any that is not a stop by the time limit
        const char* cause;   // a part of the message, "" for none
    };
    std::vector<Case> cases;
#ifdef TV_MATTOOL
    const std::string mattool = std::string(TV_MATTOOL) + " ";
    cases.push_back({"build on a NUL", mattool + "build " + Q(dir + "/nul.txt") + " " + Q(dir + "/a.mmd"), -1, ""});
    cases.push_back({"build of a script with a NUL", mattool + "build " + Q(dir + "/nulscript.txt") + " " +
                     Q(dir + "/e.mmd"), -1, "NUL"});
    cases.push_back({"import-bdh on a NUL", mattool + "import-bdh " + Q(dir + "/nul.txt") + " " + Q(dir + "/b.mmd"), 1,
                     "keine lesbare Baureihe"});
    cases.push_back({"import-bdh on junk", mattool + "import-bdh " + Q(dir + "/junk.dat") + " " + Q(dir + "/c.mmd"), 1,
                     "keine lesbare Baureihe"});
    cases.push_back({"build including /dev/zero", mattool + "build " + Q(dir + "/zero.txt") + " " + Q(dir + "/d.mmd"),
                     -1, "keine gewöhnliche Datei"});
#endif
#ifdef TV_LVTOOL
    const std::string lvtool = std::string(TV_LVTOOL) + " ugl-listing ";
    cases.push_back({"ugl-listing of a folder", lvtool + Q(dir + "/folder.ugl"), 1, "Ordner"});
    cases.push_back({"ugl-listing of junk", lvtool + Q(dir + "/junk.ugl"), 1, "keinen Satz des UGL-Formats"});
    cases.push_back({"ugl-listing of /dev/zero", lvtool + "/dev/zero", 1, "keine gewöhnliche Datei"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        const int rc = RunLimited(c.command, out);
        ASSERT_NE(rc, 124) << "did not end";
        ASSERT_NE(rc, 137) << "did not end";
        if (c.exit >= 0) {
            EXPECT_EQ(rc, c.exit) << out;
        }
        EXPECT_NE(out.find(c.cause), std::string::npos) << out;
        EXPECT_EQ(out.find("could not be read"), std::string::npos) << "the cause, not a guess: " << out;
    }
    EXPECT_FALSE(fs::exists(dir + "/b.mmd"));
    EXPECT_FALSE(fs::exists(dir + "/c.mmd"));
}
#endif

#ifdef TV_MATTOOL
TEST(HostileInput, IncludesThatFanOutOrCloseACircleAreStoppedWithTheLimitNamed)
{
    const std::string dir = testsupport::MakeTempDir("fanout");
    // Each file includes the next one twice: 2^25 includes if nothing stops them.
    for (int i = 0; i < 25; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".txt";
        Put(dir + "/f" + std::to_string(i) + ".txt",
            "[MMD1]\n#include " + next + "\n#include " + next + "\n");
    }
    Put(dir + "/f25.txt", "[MMD1]\n; leer\n");
    // A circle of two files.
    Put(dir + "/a.txt", "[MMD1]\n#include b.txt\n");
    Put(dir + "/b.txt", "[MMD1]\n#include a.txt\n");
    const std::string mattool = std::string(TV_MATTOOL) + " build ";
    std::string out;
    int rc = RunLimited(mattool + Q(dir + "/f0.txt") + " " + Q(dir + "/x.mmd"), out, 120);
    ASSERT_NE(rc, 137) << "did not end";
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("eingebundene Dateien insgesamt"), std::string::npos) << out;
    rc = RunLimited(mattool + Q(dir + "/a.txt") + " " + Q(dir + "/y.mmd"), out);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("bindet sich selbst ein"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir + "/x.mmd"));
}
#endif
