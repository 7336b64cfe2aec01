// Opening what is no LV to open, in the real program on a real X server: a folder given as the LV to start with is
// named a folder, a file the user may not read (through Datei › Öffnen) is refused with that cause, as lvtool names
// it, and a GAEB file points to Datei › Import. Each box closes on Return and the program goes on with a new LV.
// Controls are found by what they are; skipped where the X driver cannot run.
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

class OpenRefusalXSession : public XProgramTest
{
};

// The box that says why, by its text; and the open dialog with a path typed and taken.
std::string Says(const std::string& pattern)
{
    return "class=QLabel text~='" + pattern + "'";
}

std::string OpenThroughTheDialog(const std::string& path)
{
    return "@FOCUS:Unbenannt@\n@ACTIVE:Unbenannt@\nkey ctrl+o\nwaitwin Öffnen 20\n@ACTIVE:Öffnen@\ntype " + path +
           "\nkey Return\n";
}

TEST_F(OpenRefusalXSession, AFolderAFileThatCannotBeReadAndAGaebFileAreRefusedWithTheirCause)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
#ifdef TENVARO_PROGRAM
    const std::string dir = testsupport::GuiShotsDir(testsupport::MakeTempDir("xopen"));
    fs::create_directories(dir);
    const std::string folder = dir + "/ordner.zlv";
    fs::create_directories(folder);
    const std::string closed = dir + "/gesperrt.zlv";
    fs::copy_file(MakeLv("gesperrt.zlv", 1, 1, 1, 2).ToUtf8(), closed);
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
    const std::string gaeb = dir + "/anfrage.d83";
    fs::copy_file(testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83", gaeb);

    const std::string folderSays = Says("ordner.zlv. kann nicht geöffnet werden: Das ist ein Ordner, keine Datei");
    const std::string closedSays =
        Says("gesperrt.zlv. kann nicht geöffnet werden: Es fehlt die Berechtigung, die Datei zu lesen");
    const std::string gaebSays = Says("anfrage.d83. ist eine GAEB-Datei und kein LV.*Import");
    const std::string steps =
        "waitfor " + folderSays + "\nshot open_1_folder\nkey Return\ngone " + folderSays + "\nwaitwin Unbenannt 60\n" +
        OpenThroughTheDialog(closed) + "waitfor " + closedSays + "\nshot open_2_unreadable\nkey Return\ngone " +
        closedSays + "\n" + OpenThroughTheDialog(gaeb) + "waitfor " + gaebSays +
        "\nshot open_3_gaeb\nkey Return\ngone " + gaebSays +
        "\n@FOCUS:Unbenannt@\n@ACTIVE:Unbenannt@\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    // Root reads any file: the program runs without the rights that let it pass over a file's mode.
    const std::string program = testsupport::XTestProgram(TENVARO_PROGRAM);
    std::vector<std::string> args = {folder};
    std::string run = program;
    if (::geteuid() == 0) {
        run = "/usr/bin/setpriv";
        if (!fs::exists(run))
            GTEST_SKIP() << "setpriv is missing: as root every file can be read";
        args = {"--bounding-set", "-dac_override,-dac_read_search", "--", program, folder};
    }
    std::string output;
    const int rc = testsupport::RunCommand(
        testsupport::XSessionCommand(run, args, steps, dir + "/steps.txt", dir, testsupport::TestHome() + "/xhome"),
        output);
    if (rc == 2)
        GTEST_SKIP() << output;
    EXPECT_EQ(rc, 0) << output;
    for (const char* shot : {"open_1_folder", "open_2_unreadable", "open_3_gaeb"})
        EXPECT_TRUE(fs::exists(dir + "/" + std::string(shot) + ".png")) << shot;
    ::chmod(closed.c_str(), 0644);
#endif
}

} // namespace
