// The real-X driver of the tests (tests/support/xdrive.md) on the real program: steps that name a control (a tab by
// its text, an edit by its control id, a menu entry, a button of a question) find it where it is on this screen,
// click it and wait for its state; a control that never comes fails the step with a picture and the list of the
// controls seen, instead of a click into whatever is at a remembered place.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

class XDriveXSession : public XProgramTest
{
};

// The project's name in the project view.
constexpr const char* kProjectName = "id=1232 class=QLineEdit";

// Asked for, the driver says its usage on standard output and exit status 0, before it looks for its tools or a
// server; a call it does not understand names what is wrong, then the usage, status 2.
TEST(XDrive, AnswersHelpWithItsUsage)
{
    const std::string tool = testsupport::XSessionTool();
    ASSERT_FALSE(tool.empty()) << "the driver is built with the tests";
    const std::string err = testsupport::MakeTempDir("xdrivehelp") + "/err";
    const struct
    {
        std::string args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"--help", 0, "usage: xdrive [--size WxH] [--out DIR] -- PROGRAM", ""},
        {"-h", 0, "usage: xdrive [--size WxH] [--out DIR] -- PROGRAM", ""},
        {"--bogus", 2, "", "xdrive: unknown option --bogus\nusage: xdrive "},
        {"--size 800x600", 2, "", "xdrive: no program to run\nusage: xdrive "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(testsupport::RunCommand("'" + tool + "' " + c.args + " </dev/null 2>'" + err + "'", out), c.status);
        const std::string said = testsupport::ReadFile(err);
        if (c.out.empty())
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        if (c.err.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_EQ(said.rfind(c.err, 0), 0u) << said;
    }
}

TEST_F(XDriveXSession, StepsFindControlsByWhatTheyAreAndWaitForTheirState)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    ASSERT_FALSE(testsupport::XSessionTool().empty()) << "the driver is built with the tests";
    m_lv = MakeLv("xdrive.zlv", 1, 1, 1, 1);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
    fs::create_directories(out);

    // A tab by its text, an edit by its control id (typed into, then its text waited for), the menu by its entries;
    // leaving asks whether to save the change, answered by the question's button.
    const std::string steps = std::string("waitwin zlv 120\n@ACTIVE:zlv - @\n") +
                              "click kind=tab item=Bauherr\n"
                              "waitfor kind=tab item=Bauherr current=1\n"
                              "click kind=tab item=Projektdaten\n"
                              "waitfor kind=tab item=Projektdaten current=1\n"
                              "click " + kProjectName + "\n"
                              "waitfor " + kProjectName + " focus=1\n"
                              "key ctrl+a\ntype Halle 3\n"
                              "waitfor " + kProjectName + " text=\"Halle 3\"\n"
                              "click kind=menu item=Datei\n"
                              "click kind=menu item=Beenden\n"
                              "shot xdrive_1_question\n"
                              "click class=QPushButton text=Nein\n"
                              "gone class=QPushButton text=Nein\n"
                              "@ENDED@\n";
    const int rc = Run(steps, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(fs::exists(out + "/xdrive_1_question.png"));
    EXPECT_EQ(m_log.find("controls match"), std::string::npos) << "every control was named without doubt: " << m_log;

    // A control that is not there: the step fails after its time and leaves what it saw.
    const std::string missing = std::string("waitwin zlv 120\n@ACTIVE:zlv - @\n") + "waitfor id=987654 timeout=3\n" +
                                "shot xdrive_never\n";
    const std::string bad = testsupport::MakeTempDir("xbad");
    ASSERT_EQ(Run(missing, bad), 1) << m_log;
    EXPECT_NE(m_log.find("no control id=987654 timeout=3 appeared"), std::string::npos) << m_log;
    EXPECT_FALSE(fs::exists(bad + "/xdrive_never.png")) << "the steps after a failed one do not run";
    const std::string seen = testsupport::ReadFile(bad + "/xdrive-step3-controls.txt");
    EXPECT_NE(seen.find("item=Projektdaten"), std::string::npos) << seen;
    EXPECT_TRUE(fs::exists(bad + "/xdrive-step3.png"));
#endif
}

// The server of a run keeps its state when its last client leaves: the steps that ask it something come and go
// before the program has connected, and a server that reset itself each time would turn a connecting program away.
TEST_F(XDriveXSession, TheServerKeepsItsStateBetweenTheClientsOfTheSteps)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string dir = testsupport::MakeTempDir("xkept");
    std::string out;
    // A program that never connects; the keyboard layout is the server's state that each step's client changes
    // or reads.
    const int rc = testsupport::RunCommand(
        testsupport::XSessionCommand("sleep", {"600"},
                                     "sh setxkbmap de\nsh setxkbmap -query | grep -q '^layout: *de$'\n",
                                     dir + "/steps.txt", dir),
        out);
    if (rc == 2 || out.find("setxkbmap: command not found") != std::string::npos)
        GTEST_SKIP() << "no X server or keyboard tools here: " << out;
    EXPECT_EQ(rc, 0) << out;
}

// A real-X case that fails keeps what tells why: the pictures and the driver's list of controls of the failed step,
// in the folder of the failed run, which the failure names; a start that shows no window fails as soon as the
// program has ended, saying so.
TEST_F(XDriveXSession, AFailedCaseKeepsItsPicturesAndControlsInTheFolderItsFailureNames)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string dir = testsupport::MakeTempDir("xfailed");
    std::string out;
    // The case of the first start that showed no window, on a program that ends at once without one.
    const int rc = testsupport::RunCommand("cd '" + dir + "' && TENVARO_XTEST_PROGRAM=/bin/true '" +
                                               fs::read_symlink("/proc/self/exe").string() +
                                               "' --gtest_filter=GridTextKeyXSession.* 2>&1",
                                           out);
    if (out.find("no X server or key tools here") != std::string::npos)
        GTEST_SKIP() << out;
    EXPECT_NE(rc, 0) << out;
    const std::string kept = "The files of this run are kept in ";
    const size_t at = out.find(kept);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string folder = out.substr(at + kept.size(), out.find('\n', at) - at - kept.size());
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_NE(out.find("the program has ended"), std::string::npos) << out;
    // The failure names the picture and the list of the failed step, both in the kept folder.
    const std::string named = "the controls seen last: ";
    const size_t list = out.find(named);
    ASSERT_NE(list, std::string::npos) << out;
    const std::string controls = out.substr(list + named.size(), out.find(',', list) - list - named.size());
    EXPECT_EQ(controls.rfind(folder + "/", 0), 0u) << controls;
    EXPECT_NE(testsupport::ReadFile(controls).find("ended with status 0"), std::string::npos) << controls;
    const std::string picture = controls.substr(0, controls.size() - std::string("-controls.txt").size()) + ".png";
    EXPECT_TRUE(fs::exists(picture)) << picture;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
