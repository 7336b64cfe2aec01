// F1 in the real program on a real X server (the project's X driver; TENVARO_XTEST_PROGRAM names another program to
// run instead of the built one), with the help the build made beside it: in a position cell of a title it opens
// "bearbeiten.html#positionen", in the text book's tree "katalog.html#texthandbuch". The desktop's opener is a
// stand-in of the test's that writes down what it was handed. Controls are found by what they are; skipped where
// the driver or its X server cannot be had.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

class HelpXSession : public XProgramTest
{
};

TEST_F(HelpXSession, F1OpensThePositionsTopicInTheGridAndTheTextBooksInItsTree)
{
#ifndef TENVARO_PROGRAM
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    const fs::path help = fs::path(TENVARO_PROGRAM).parent_path() / "Help";
    if (!fs::exists(help))
        GTEST_SKIP() << "the help is not built beside the program";
    // The program runs from the test's program folder: the help the build made goes there, as the installation
    // puts it beside the program.
    fs::copy(help, (m_strProgram + u"Help").ToUtf8(), fs::copy_options::recursive);
    m_lv = MakeLv("hilfe.zlv", 1, 1, 1, 2);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xhelp"));
    fs::create_directories(out);
    // The desktop's opener: it notes each target on a line of its own.
    const std::string bin = testsupport::MakeTempDir("xhelpbin");
    const std::string opened = out + "/geoeffnet.txt";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    fs::remove(opened);
    auto waitOpened = [&](const std::string& topic) {
        return "sh for i in $(seq 1 600); do grep -q '/" + topic + "$' '" + opened +
               "' 2>/dev/null && exit 0; sleep 0.1; done; cat '" + opened + "' >&2; exit 1\n";
    };
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n"
        "@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\nwaitfor " + xc::GridCell(0, 2) + "\nclick " + xc::GridCell(0, 2) + "\nkey F1\n" +
        waitOpened("bearbeiten.html#positionen") + "shot help_1_positions\n" +
        xc::ToTab("TB") + "click class=QTreeWidget kind=node row=0 win~=zlv\nkey F1\n" +
        waitOpened("katalog.html#texthandbuch") + "shot help_2_textbook\n"
        "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const std::string command =
        testsupport::XSessionCommand(testsupport::XTestProgram(TENVARO_PROGRAM), {m_lv.ToUtf8()}, steps,
                                     out + "/steps.txt", out, testsupport::TestHome() + "/xhome");
    std::string output;
    const int rc = testsupport::RunCommand("PATH='" + bin + "':\"$PATH\" " + command, output);
    m_log += output;
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    std::ifstream in(opened);
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("/Help/"), std::string::npos) << first;
#endif
}

} // namespace
