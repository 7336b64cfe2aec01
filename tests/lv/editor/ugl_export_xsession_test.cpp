// The UGL export in the real program on a real X server: Datei › Export from the keyboard, the type "UGL" clicked,
// its page filled (file name, request number, customer number, the request kind "BE" clicked) and confirmed with
// OK; the UGL file written holds the page's values, as lvtool's control listing shows. Skipped where the X tools
// cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "exchange/ui/ExchangeUiIds.h"

namespace {

class UglExportXSession : public XProgramTest
{
};

} // namespace

TEST_F(UglExportXSession, DateiExportUglWritesTheFileWithThePagesValues)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (testsupport::XSessionTool().empty() || !std::filesystem::exists(testsupport::XSessionTool()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    m_lv = MakeLv("ugl.zlv", 1, 1, 2, 2);
    const std::string dir = testsupport::MakeTempDir("uglx");
    const std::string ugl = dir + "/anfrage.ugl";
    const std::string out = testsupport::GuiShotsDir(dir);
    std::filesystem::create_directories(out);

    // The choice dialog opens on GAEB; "UGL" clicked shows its page. Each step that has to wait waits for what the
    // screen shows, a control, or the file written; at the end the program has ended.
    const auto page = [](unsigned id) { return xc::ExchangeControl("Export", id); };
    const std::string steps = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
key alt+d
key x
@ACTIVE:Export@
)") + "click " + xc::ExchangeType("Export", "UGL") + "\nwaitfor " + page(IDC_UGL_REQUESTNO) +
                              "\nshot uglx_1_page\nclick " + page(IDC_EX_FILENAME) + "\nkey ctrl+a\ntype " + ugl +
                              "\nclick " + page(IDC_UGL_REQUESTNO) + "\ntype A-17\nclick " + page(IDC_UGL_CUSTOMER) +
                              "\ntype 4711\nclick " + page(IDC_UGL_BE) + "\nshot uglx_2_filled\nclick " +
                              xc::ExchangeOk("Export") + "\n@FILE:" + ugl + R"(@
@ACTIVE:zlv@
shot uglx_3_written
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";
    const int rc = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {m_lv.ToUtf8()}, steps, dir + "/steps.txt", out), m_log);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    std::string listing;
    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " ugl-listing '" + ugl + "'", listing), 0) << m_log;
    EXPECT_NE(listing.find("KundenNr : \"4711"), std::string::npos) << listing;
    EXPECT_NE(listing.find("AnfrageNr : \"A-17"), std::string::npos) << listing;
    EXPECT_NE(listing.find("AnfrageArt : \"BE"), std::string::npos) << listing;
#endif
}
