// An LV with bidders, locked for changes, on a real X server (the project's X driver; TENVARO_XTEST_PROGRAM names
// another program to run instead of the built one): a quantity typed into the positions grid is refused, and the
// status bar says why and where the lock is lifted. Controls are found by what they are; skipped where the driver
// or its X server cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

class LockedXSession : public XProgramTest
{
};

TEST_F(LockedXSession, ATypedQuantityInALockedLvIsRefusedWithTheReasonInTheStatusBar)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    m_lv = MakeLv("gesperrt.zlv", 1, 1, 1, 2, 1);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xlocked"));
    fs::create_directories(out);
    // Down the tree to the title (lot, trade, title), the first position's quantity, "5".
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Right@\n"
        "@SEEN:key Down@\nwaitfor " + xc::GridCell(0, 2) + "\nclick " + xc::GridCell(0, 2) + "\ntype 5\n"
        "waitfor class=QLabel text~='^Das LV ist für Änderungen gesperrt, weil ihm Bieter zugeordnet sind[.] "
        "Aufheben: Extras › Konfiguration'\nshot locked_1_status\n"
        "waitfor " + xc::GridCell(0, 2) + " item=1\n"
        "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(fs::exists(out + "/locked_1_status.png"));
}

} // namespace
