// Printing in the real program on a real X server, with the keyboard only: an LV with two prices opened, Ctrl+P,
// the offer chosen in the mask list by its keys, printed into a PDF file through the file dialog (the machine has
// no printer) that pdftotext then reads; Datei › Seitenansicht shows the first page, Page Down the next, Escape
// closes the preview and the LV is back. The price comparison chosen in an LV without bidders says that it needs
// bidders and the dialog goes back to the default mask. Skipped where the X tools or the outside GAEB file are not
// there.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "TestHome.h"
#include "lv/data/LvShell.h"

namespace {

namespace fs = std::filesystem;

std::string WithDir(std::string steps, const std::string& dir)
{
    for (size_t at = steps.find("@DIR@"); at != std::string::npos; at = steps.find("@DIR@", at + dir.size()))
        steps.replace(at, 5, dir);
    return steps;
}

const char* const kSteps = R"(waitwin los2 60
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1; xkbcomp "$DISPLAY" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo "no German keyboard on the server" >&2; exit 1
@ACTIVE:los2.zlv - @
shot print_01_opened
# Ctrl+P: the dialog; the mask list has the keys: Home is the first mask, the address list, which says that the
# address book has no list (Return closes the box); Down is the offer.
key ctrl+p
@ACTIVE:^Drucken Einstellungen@
key Home
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:^Drucken Einstellungen@
@SEEN:key Down@
shot print_02_dialog
key Return
@ACTIVE:PDF@
shot print_03_file
type @DIR@/druck.pdf
key Return
sh for i in $(seq 150); do [ -s @DIR@/druck.pdf ] && exit 0; sleep 0.2; done; exit 1
# Datei › Seitenansicht: the dialog again (the offer is remembered), then the preview in the main window.
@FOCUS:los2@
key alt+d
waitfor class=QMenu kind=menu item=Beenden
shot print_04_menu
key t
@ACTIVE:^Seitenvoransicht Einstellungen@
key Return
# The preview stands in the main window (the title names it only while it is made): it covers the tree, and its
# page shows text.
gone win~=los2 class=QTreeWidget
shows @PREVIEW@ part=15%,10%,70%,80%
shot print_05_preview_first
@SEEN:key Next@
shot print_06_preview_next
key Escape
sh for i in $(seq 50); do xdotool search --name 'Seitenvoransicht:' >/dev/null 2>&1 || exit 0; sleep 0.2; done; exit 1
shows win~=los2 class=QTreeWidget
shot print_07_back
)";

const char* const kComparisonSteps = R"(waitwin los2 60
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1; xkbcomp "$DISPLAY" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo "no German keyboard on the server" >&2; exit 1
@ACTIVE:los2.zlv - @
key ctrl+p
@ACTIVE:^Drucken Einstellungen@
# End: the last mask, the price comparison; the LV has no bidders.
key End
@ACTIVE:^Zanvik Kestrane 14$@
shot print_ps_01_message
waitwin Einstellungen 10
key Return
@ACTIVE:^Drucken Einstellungen@
shot print_ps_02_default
key Escape
nowin Einstellungen
)";

// The print dialog by the mouse: a click on the price comparison in the mask list enables its options at once,
// clicks on the middle and the ideal bidder tick them and OK prints them into a PDF file. Then the preview of the
// same print: its Drucken cancelled in the file dialog leaves it, it is zoomed and paged by the keys, and Drucken
// into a file ends it.
const char* const kMouseSteps = R"(waitwin preise 60
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:preise.zlv@
key ctrl+p
@ACTIVE:^Drucken Einstellungen@
shot print_mouse_01_dialog
click @MASK@
waitfor @MASK@ selected=1
shot print_mouse_02_comparison
click @MIDDLE@
waitfor @MIDDLE@ checked=1
click @IDEAL@
waitfor @IDEAL@ checked=1
shot print_mouse_03_options
click @OK@
@ACTIVE:PDF@
type @DIR@/vergleich.pdf
key Return
sh for i in $(seq 150); do [ -s @DIR@/vergleich.pdf ] && exit 0; sleep 0.2; done; exit 1
@FOCUS:preise@
key alt+d
key t
@ACTIVE:^Seitenvoransicht Einstellungen@
shot print_mouse_04_again
click @OK@
# The comparison is laid out before the preview shows it: the preview covers the tree, and its first page shows its
# heading at its top.
gone win~=preise class=QTreeWidget
shows @PREVIEW@ part=10%,5%,80%,15%
shot print_mouse_05_preview
# Drucken asks for the PDF file over the preview; Abbrechen there leaves the preview as it was.
click @PRINT@
@ACTIVE:PDF@
shot print_mouse_05a_file
click win~=PDF class=QPushButton text~='^(Abbrechen|Cancel)$'
@NOWIN:PDF@
waitfor @PREVIEW@
gone win~=preise class=QTreeWidget
shot print_mouse_05b_still
@SEEN:key End@
shot print_mouse_06_end
@SEEN:key Home@
@SEEN:key plus@
shot print_mouse_07_width
@SEEN:key plus@
shot print_mouse_08_larger
@SEEN:key Next@
shot print_mouse_09_next
key minus
@SEEN:key minus@
shot print_mouse_10_whole
# Drucken again, a file chosen: the preview ends and its pages go into the file.
click @PRINT@
@ACTIVE:PDF@
type @DIR@/vorschau.pdf
key Return
sh for i in $(seq 150); do [ -s @DIR@/vorschau.pdf ] && exit 0; sleep 0.2; done; exit 1
@NOWIN:Seitenvoransicht:@
shows win~=preise class=QTreeWidget
shot print_mouse_11_back
)";

std::string WithPlaces(std::string steps)
{
    // The controls the steps name (tests/support/xdrive.md): in the print dialog the mask "Preisspiegel" in the list,
    // the boxes of the middle and the ideal bidder, OK; the preview in the main window.
    const std::pair<const char*, const char*> places[] = {
        {"@MASK@", "win~=Einstellungen id=1001 kind=item item=Preisspiegel"},
        {"@MIDDLE@", "win~=Einstellungen id=1017"},
        {"@IDEAL@", "win~=Einstellungen id=1018"},
        {"@OK@", "win~=Einstellungen id=1"},
        {"@PREVIEW@", "win~=Kestrane class=QPrintPreviewWidget"},
        {"@PRINT@", "win~=Kestrane class=QPushButton text=Drucken..."}};
    for (const auto& [key, value] : places)
        for (size_t at = steps.find(key); at != std::string::npos; at = steps.find(key))
            steps.replace(at, std::string(key).size(), value);
    return steps;
}

} // namespace

TEST(PrintXSession, TheMouseChoosesTheComparisonWithItsOptionsAndThePreviewZoomsAndPagesByKeys)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    std::string out;
    if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    const std::string dir = testsupport::MakeTempDir("printmouse");
    const std::string lv = dir + "/preise.zlv";
    // A priced LV with three bidders from the test generator.
    LvPlainShell().SetProgramFolder(CString::FromUtf8(dir + "/program"));
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 2;
    spec.positionsPerTitle = 28;
    ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(lv), spec));
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, WithDir(WithPlaces(kMouseSteps), dir), dir + "/steps.txt",
                                     testsupport::GuiShotsDir(dir), testsupport::TestHome() + "/printhome"),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    std::string text;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + dir + "/vergleich.pdf' - 2>/dev/null", text), 0);
    EXPECT_NE(text.find("Preisspiegel"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Mittelbieter"), std::string::npos) << "the middle bidder is printed";
    EXPECT_NE(text.find("Idealbieter"), std::string::npos) << "the ideal bidder is printed";
    // The preview's print is the same print.
    std::string previewed;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + dir + "/vorschau.pdf' - 2>/dev/null", previewed), 0);
    EXPECT_EQ(previewed, text);
#endif
}

TEST(PrintXSession, CtrlPPrintsTheChosenMaskAndThePreviewTurnsPagesAndCloses)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    const std::string tool = testsupport::XSessionTool();
    const std::string gaeb = testsupport::OutsideGaeb90("LV_Los02.D83");
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (gaeb.empty())
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    std::string out;
    if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    const std::string dir = testsupport::MakeTempDir("printx");
    const std::string lv = dir + "/los2.zlv";
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, gaeb, lv, out), 0) << out;
    ASSERT_EQ(testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " set '" + lv + "' 1.1.20 POS_EP 125,50 2>&1", out),
              0)
        << out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, WithDir(WithPlaces(kSteps), dir), dir + "/steps.txt",
                                     testsupport::GuiShotsDir(dir), testsupport::TestHome() + "/printhome"),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    std::string text;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + dir + "/druck.pdf' - 2>/dev/null", text), 0);
    EXPECT_NE(text.find("Angebot"), std::string::npos) << text;
    EXPECT_NE(text.find("1.1.20"), std::string::npos);
    EXPECT_NE(text.find("502,00"), std::string::npos); // 4 x 125,50
#endif
}

TEST(PrintXSession, PriceComparisonWithoutBiddersSaysSoAndGoesBackToTheDefaultMask)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    const std::string tool = testsupport::XSessionTool();
    const std::string gaeb = testsupport::OutsideGaeb90("LV_Los02.D83");
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (gaeb.empty())
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    std::string out;
    const std::string dir = testsupport::MakeTempDir("printps");
    const std::string lv = dir + "/los2.zlv";
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, gaeb, lv, out), 0) << out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, kComparisonSteps, dir + "/steps.txt",
                                     testsupport::GuiShotsDir(dir), testsupport::TestHome() + "/printhome"),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    // The message and the dialog back on the default mask are in the pictures print_ps_01 and print_ps_02.
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
#endif
}
