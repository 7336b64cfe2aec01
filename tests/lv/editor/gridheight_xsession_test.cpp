// The positions grid's height in the real program on a real X server: a title of 20,000 positions opened in a
// window of 1024 x 768, and after a start again in one of 1400 x 1000, shows at least ten of its rows (the eleventh
// row is in sight, so the ten above it are whole); the splitter the user drags up stays where he put it when
// another title is chosen. Controls are found by what they are; skipped where the X driver cannot run.
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

class GridHeightXSession : public XProgramTest
{
};

// The window made w x h (the server has no window manager: the program's window takes the size it is given).
std::string WindowSize(int w, int h)
{
    return "sh xdotool search --name 'gross.zlv - ' windowsize " + std::to_string(w) + " " + std::to_string(h) +
           " 2>/dev/null; true\n";
}
const char* const kGrossTitle1 = "kind=node item='1 Titel 1.1.1'";
const char* const kGrossTitle2 = "kind=node item='2 Titel 1.1.2'";
const char* const kGrossOutput = "cwnd=CLVOutputView";

// The top of the output view on the screen, as the last "controls" step printed it (-1 when none did).
int OutputTop(const std::string& log)
{
    int top = -1;
    std::istringstream in(log);
    const std::regex place(R"(cwnd=CLVOutputView .* @(-?\d+),(-?\d+) (\d+)x(\d+))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, place))
            top = std::stoi(m[2]);
    }
    return top;
}

TEST_F(GridHeightXSession, ALargeTitleShowsTenRowsInEveryWindowAndAMovedSplitterStays)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    m_lv = MakeLv("gross.zlv", 1, 1, 2, 10000);
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xgridheight"));
    fs::create_directories(out);
    const std::string tenRows = "waitfor " + xc::GridCell(10, 4) + " timeout=60\n";
    // 1024 x 768: ten rows; the program ends, keeping its layout.
    const std::string small = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + WindowSize(1024, 768) + "key KP_Multiply\nclick " +
                              kGrossTitle1 + "\nwaitfor " + xc::GridCell(0, 4) + " timeout=60\n" + tenRows +
                              "shot gridheight_1_1024x768\ncontrols " + kGrossOutput +
                              "\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    int rc = Run(small, out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    // Started again, 1400 x 1000: ten rows. The program's settings as the first run left them are kept, so that the
    // third run starts where this one did.
    const fs::path home = testsupport::TestHome() + "/xhome";
    const fs::path kept = testsupport::TestHome() + "/xhome-after-1024";
    fs::copy(home, kept, fs::copy_options::recursive);
    const std::string start = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + WindowSize(1400, 1000) +
                              "key KP_Multiply\nclick " + kGrossTitle1 + "\nwaitfor " + xc::GridCell(0, 4) +
                              " timeout=60\n" + tenRows;
    const std::string large = start + "shot gridheight_2_1400x1000\ncontrols " + kGrossOutput +
                              "\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    m_log.clear();
    ASSERT_EQ(Run(large, out), 0) << m_log;
    const int top = OutputTop(m_log);
    ASSERT_GT(top, 300) << m_log;

    // The splitter dragged 120 pixels up (the bar lies in the gap above the output view): the next title keeps it.
    const std::string bar = std::to_string(top - 3);
    fs::remove_all(home);
    fs::copy(kept, home, fs::copy_options::recursive);
    const std::string moved = start + "sh xdotool mousemove 800 " + bar + " mousedown 1 mousemove 800 " +
                              std::to_string(top - 60) + " mousemove 800 " + std::to_string(top - 123) +
                              " mouseup 1\nclick " + kGrossTitle2 + "\nwaitfor " + xc::GridCell(0, 4) +
                              " item~='^Position 10001' timeout=60\nshot gridheight_3_moved\ncontrols " + kGrossOutput +
                              "\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    m_log.clear();
    ASSERT_EQ(Run(moved, out), 0) << m_log;
    EXPECT_NEAR(OutputTop(m_log), top - 120, 4) << m_log;
    for (const char* shot : {"gridheight_1_1024x768", "gridheight_2_1400x1000", "gridheight_3_moved"})
        EXPECT_TRUE(fs::exists(out + "/" + shot + ".png")) << shot;
}

} // namespace
