// F1 in the real program on a real X server (the project's X driver; TENVARO_XTEST_PROGRAM names another program to
// run instead of the built one), with the help the build made beside it: in a position cell of a title it shows
// "Das LV bearbeiten" in the program's own help window, a link there (Tab, Return) shows another page in the same
// window, Escape closes it, and in the text book's tree F1 shows "Katalog und Materialdaten". A desktop opener of
// the test's stands on the path and must not be asked. Controls are found by what they are; skipped where the
// driver or its X server cannot be had.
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

TEST_F(HelpXSession, F1ShowsThePositionsTopicInTheProgramsHelpWindowWhereLinksWorkAndEscapeCloses)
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
    // A desktop opener that notes what it is handed: the help needs none, so nothing may reach it.
    const std::string bin = testsupport::MakeTempDir("xhelpbin");
    const std::string opened = out + "/geoeffnet.txt";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    fs::remove(opened);
    // The help window, whatever page it shows: "<page> - Hilfe", or the start page's own "Hilfe zu <edition>".
    const std::string helpWin = "(Hilfe$|^Hilfe.zu.)";
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n"
        "@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\nwaitfor " + xc::GridCell(0, 2) +
        "\nclick " + xc::GridCell(0, 2) + "\nkey F1\n"
        "waitwin ^Das.LV.bearbeiten.*Hilfe$ 60\n"
        "shows class=QTextBrowser win~='^Das LV bearbeiten'\nshot help_1_positions\n"
        // A link of the page, reached with Tab and followed with Return: another page in the same window.
        "focus " + helpWin + "\nkey Tab\nkey Return\nnowin ^Das.LV.bearbeiten\nwaitwin " + helpWin + "\n"
        "shows class=QTextBrowser win~=" + helpWin + "\nshot help_2_link\n"
        "focus " + helpWin + "\nkey Escape\nnowin " + helpWin + "\n"
        "focus zlv\n@ACTIVE:zlv - @\n" + xc::ToTab("TB") + "click class=QTreeWidget kind=node row=0 win~=zlv\nkey F1\n"
        "waitwin ^Katalog.und.Materialdaten.*Hilfe$ 60\nshot help_3_textbook\n"
        "focus " + helpWin + "\nkey Escape\nnowin " + helpWin + "\n"
        "focus zlv\n@ACTIVE:zlv - @\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const std::string command =
        testsupport::XSessionCommand(testsupport::XTestProgram(TENVARO_PROGRAM), {m_lv.ToUtf8()}, steps,
                                     out + "/steps.txt", out, testsupport::TestHome() + "/xhome");
    std::string output;
    const int rc = testsupport::RunCommand("PATH='" + bin + "':\"$PATH\" " + command, output);
    m_log += output;
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_FALSE(fs::exists(opened)) << "handed to the desktop: " << testsupport::ReadFile(opened);
#endif
}

} // namespace
