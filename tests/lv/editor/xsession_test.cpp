// The real program on a real X server, driven with real key events: an LV imported from a GAEB file, the tree
// opened with the keyboard, a title selected (its sums show), copied and pasted with Ctrl+C/Ctrl+V, a new title
// made through Bearbeiten › Neuer Titel and its name, Ctrl+S, quit through the menu; lvtool then finds both titles
// in the saved file.
// Skipped where the X session driver, its tools or the outside GAEB file are not there.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

std::string GaebFile()
{
    const std::string outside = testsupport::OutsideFixtures();
    return outside.empty() ? std::string() : outside + "/gaeb90/LV_Los02.D83";
}

// The steps of the session (see the driver's head): every step that changes something is followed by a shot.
// Each step that has to wait waits for what the screen shows (the active window, the screen changed by a key, the
// open menu), never for a time; at the end the program has ended, so that its exit status counts.
const char* kSteps = R"(waitwin zlv 120
@ACTIVE:zlv - @
shot 01_started
# The root is selected: down past the new-trade entry to the first trade, open it, down to its first title.
@SEEN:key Down Down Right@
shot 02_trade_opened
@SEEN:key Down Down@
shot 03_title_selected
key ctrl+c
key Down
key ctrl+v
@ACTIVE:zlv \* - @
shot 04_title_pasted
click kind=menu item=Bearbeiten
click kind=menu item~='^Neuer Titel'
@ACTIVE:^Neuer Titel@
shot 05_new_title_dialog
type Neuer Titel X
key Return
@ACTIVE:zlv \* - @
shot 06_new_title
key ctrl+s
@ACTIVE:zlv - @
shot 07_saved
key alt+d
waitfor class=QMenu kind=menu item=Beenden
shot 08_file_menu
key b
@NOWIN:Kestrane@
@ENDED@
)";

std::string RunCommand(const std::string& cmd, int* status)
{
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int rc = pclose(pipe);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

} // namespace

class XSessionTest : public EditorTest
{
};

TEST_F(XSessionTest, TheProgramIsDrivenWithRealKeysOnAnXServer)
{
#if !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "lvtool is not built";
#else
    if (!fs::exists(GaebFile()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("xsession");
    const std::string lv = dir + "/Los02.zlv";
    int status = 0;
    const std::string imported =
        RunCommand(std::string(LVTOOL_PROGRAM) + " import '" + GaebFile() + "' '" + lv + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << imported;
    const char* shots = std::getenv("TENVARO_GUI_SHOTS");
    const std::string out = shots != nullptr && *shots ? std::string(shots) + "/xsession" : dir + "/shots";
    const std::string steps = dir + "/steps.txt";
    std::ofstream(steps) << testsupport::XSessionConditions(kSteps, testsupport::MakeTempDir("xprobe"));
    const std::string log = RunCommand(std::string("'") + testsupport::XSessionTool() + "' --out '" + out + "' -- '" + TENVARO_PROGRAM +
                                    "' '" + lv + "' < '" + steps + "' 2>&1",
                                &status);
    if (status == 2)
        GTEST_SKIP() << "no X server or driver tools here: " << log;
    ASSERT_EQ(status, 0) << log;
    EXPECT_TRUE(fs::exists(out + "/08_file_menu.png")) << log;

    const std::string tree = RunCommand(std::string(LVTOOL_PROGRAM) + " tree '" + lv + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << tree;
    // The copy stands before the title it was pasted on, with the two positions of the original and its sum;
    // the new title is the trade's last one, empty.
    EXPECT_NE(tree.find("1.1\tT\tAblaufplanung\t2\t"), std::string::npos) << tree;
    EXPECT_NE(tree.find("1.2\tT\tKopie von Ablaufplanung\t2\t5.000\t0.00"), std::string::npos) << tree;
    EXPECT_NE(tree.find("1.3\tT\tAnzeigen und Genehmigungen\t"), std::string::npos) << tree;
    EXPECT_NE(tree.find("1.7\tT\tNeuer Titel X\t0\t0.000\t0.00"), std::string::npos) << tree;
    EXPECT_NE(tree.find("1.\tG\tBauvorbereitende und baubegleitende Leistungen\t16\t"), std::string::npos) << tree;
#endif
}
