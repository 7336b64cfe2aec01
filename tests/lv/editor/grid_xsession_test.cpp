// The positions grid in the real program on a real X server: an LV made from a GAEB file, its first title chosen
// with the keyboard, unit prices typed with the German decimal comma, a new position with its number (the LV keeps
// the file's numbers: no automatic numbering), quantity, unit and text, saved with Ctrl+S, the program quit through
// the menu and ending cleanly; lvtool then shows those prices, totals and sums. And an offer file taken in through
// the row menu and the file dialog. Skipped where the X tools cannot be had.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestEnv.h"
#include "TestHome.h"

namespace {

std::string XSession() { return testsupport::XSessionTool(); }
std::string Gaeb() { return testsupport::OutsideGaeb90("LV_Los01.D83"); }

TEST(GridXSession, PricesAndANewPositionTypedInTheRealProgramAreInTheSavedLv)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (!std::filesystem::exists(XSession()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("gridx");
    const std::string lv = dir + "/los1.zlv";
    std::string out;
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, Gaeb(), lv, out), 0) << out;

    // Tree: root, "<neuer Titel>", first title; the title's grid shows its first position. The grid's EP cell of
    // the first row is clicked; everything else is keys. Each price asks whether the position is offered now: Yes.
    const std::string steps = R"(waitwin zlv 120
@ACTIVE:zlv - @
key Down
key Right
key Down
)" + std::string("waitfor ") + xc::GridCell(0, 4) + " item~=^Anlaufberatung\n" + R"(shot gridx_1_title
)" + "click " + xc::GridCell(0, 6) + R"(
type 12,5
key Return
@ACTIVE:^Zanvik Kestrane 14$@
shot gridx_2_question
key Return
@ACTIVE:zlv \* - @
key Down
type 7,25
key Return
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:zlv \* - @
key Down
type 100
key Return
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:zlv \* - @
shot gridx_3_prices
key Down
)" + "waitfor " + xc::GridRow(3) + R"( current=1
key Left Left Left Left Left
type 40
key Return
key Right
type 3
key Return
key Right
type m
key Return
key Right
type Neue Position
key Return
shot gridx_4_new
key ctrl+s
@ACTIVE:zlv - @
shot gridx_5_saved
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, steps, dir + "/steps.txt", testsupport::GuiShotsDir(dir)),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    // The program has ended: a crash on the way out is a non-zero status here.
    EXPECT_EQ(status, 0) << "the program did not quit, or did not end cleanly, through the menu:\n" << out;

    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "'", out), 0);
    EXPECT_NE(out.find("1.10\t-\t1.000\tpsch\t12.50\t12.50\t"), std::string::npos) << out;
    EXPECT_NE(out.find("1.20\t-\t2.000\tSt\t7.25\t14.50\t"), std::string::npos) << out;
    EXPECT_NE(out.find("1.30\t-\t1.000\tpsch\t100.00\t100.00\t"), std::string::npos) << out;
    EXPECT_NE(out.find("1.40\t-\t3.000\tm\t0.00\t0.00\tNeue Position"), std::string::npos) << out;
    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " tree '" + lv + "'", out), 0);
    EXPECT_NE(out.find("Vorbereitende Leistungen\t4\t7.000\t127.00"), std::string::npos) << out;
    EXPECT_NE(out.find("total\t127.00"), std::string::npos) << out;
#endif
}

// An offer file taken into the first title from the grid's row menu through the file dialog: its articles are new
// positions at the end, the keyboard is back in the program after the dialog (Ctrl+S saves), the program quits.
TEST(GridXSession, AnOfferFileImportedFromTheRowMenuIsInTheSavedLv)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (!std::filesystem::exists(XSession()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("gridasd");
    const std::string lv = dir + "/los1.zlv";
    std::string out;
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, Gaeb(), lv, out), 0) << out;
    const std::string asd = dir + "/angebot.asd";
    std::ofstream(asd, std::ios::binary) << "ASD\t1\r\nN\tLOS\r\nL\tName\tHaus A\r\nN\tGEWERK\r\nL\tName\tHeizung\r\n"
                                            "N\tTITEL\r\nL\tName\tKessel\r\nN\tPOSITIONEN\r\n"
                                            "L\t\t1\t1\tVIE\tK-100\t0\tGas-Brennwertkessel 24 kW\tSt\t\r\n"
                                            "L\t\t2\t2\tVIE\tK-101\t0\tUmwälzpumpe\tSt\tU\r\n"
                                            "L\t\t3\t12.5\tGEB\tR-15\t0\tKupferrohr 15 mm\tm\t\r\n"
                                            "E\r\nE\r\nE\r\nE\r\n";

    // Right click on the first row's text opens the row menu: "Zwischenfügen", "ASD importieren...".
    const std::string steps = "waitwin zlv 120\n@ACTIVE:zlv - @\nkey Down\nkey Right\nkey Down\nwaitfor " +
                              xc::GridCell(0, 4) + " item~=^Anlaufberatung\nrclick " + xc::GridCell(0, 4) +
                              "\nkey Down Down Return\n@ACTIVE:Angebotsdatei@\nshot gridasd_1_dialog\n"
                              "type " + asd + "\nkey Return\n@ACTIVE:zlv \\* - @\nshot gridasd_2_imported\n"
                              "key ctrl+s\n@ACTIVE:zlv - @\nkey alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, steps, dir + "/steps.txt", testsupport::GuiShotsDir(dir)),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    EXPECT_EQ(status, 0) << "the program did not quit, or did not end cleanly, through the menu:\n" << out;

    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "'", out), 0);
    // The articles are numbered on from the title's last number; the sub-article carries none.
    EXPECT_NE(out.find("1.30\t-\t1.000\tpsch\t0.00\t0.00\tBeweissicherung\t\n1.31\t-\t1.000\tSt\t0.00\t0.00\t"
                       "Gas-Brennwertkessel 24 kW\t\n1#5\tU\t2.000\tSt\t0.00\t0.00\tUmwälzpumpe\t1.31\n"
                       "1.32\t-\t12.500\tm\t0.00\t0.00\tKupferrohr 15 mm\t\n2#1"),
              std::string::npos)
        << out;
#endif
}

} // namespace
