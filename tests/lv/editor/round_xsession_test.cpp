// The whole tendering round in the real program on a real X server, with the mouse and the keyboard only: a D83
// taken in through Datei › Import into the new LV the program starts with, the client's name typed into the
// project view, unit prices typed into two positions, the LV saved through the desktop's file dialog, two D84
// written through Datei › Export (the second after a price change), two bidders made in the bidder list, each
// D84 taken into one bidder, both bidders named in the bidder view (the output view shows each one's sums), saved
// with the focus still in a bidder's address field, quit through the menu. "lvtool compare" on the saved file
// then gives the nets and ranks the screen showed. Skipped where the X tools or the outside GAEB file are not
// there.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"

namespace {

namespace fs = std::filesystem;

std::string Gaeb() { return testsupport::OutsideGaeb90("LV_Los02.D83"); }

// The line of the tool's output that starts with the text (empty when none does).
std::string LineStarting(const std::string& text, const std::string& start)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0)
            return line;
    return {};
}

// Replaces every "@DIR@" of the steps by the folder of the session's files.
std::string WithDir(std::string steps, const std::string& dir)
{
    for (size_t at = steps.find("@DIR@"); at != std::string::npos; at = steps.find("@DIR@", at + dir.size()))
        steps.replace(at, 5, dir);
    return steps;
}

CString ClientName(const std::string& lv)
{
    CDaoDatabase db;
    db.Open(CString::FromUtf8(lv));
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'BH'");
    COleVariant v = rs.IsEOF() ? COleVariant() : rs.GetFieldValue(u"ADR_Name");
    rs.Close();
    db.Close();
    return v.vt == VT_BSTR ? CString(v.bstrVal) : CString();
}

// Screen places of a 1400 x 1000 screen (the program's window at its default place and size):
//   choice dialogs: file name 619 216, "D83" 525 272, "D84" 611 272, "in ausgewählten Bieter einfügen" 615 485,
//                   OK 742 643;
//   project view: tab "Bauherr" 510 220, its "Name 1" 603 356 (the bidder view's "Name 1" is at the same place);
//   LV tree root 168 127 (the bidder tree's root too), the grid's first EP cell 766 252;
//   bidder list: "Neu" 719 301, "aktuell" of the first and second row 629 286 / 629 306, OK 630 626; tab "PS" 61 101.
// Umlauts (the client's name) are typed as steps of their own, with a pause around each: a German keyboard is
// loaded first, so each is one key of its own.
// Waits are for windows and titles where the program shows its progress there: the title gets its " *" when
// an import or a change has happened, and loses it when the LV is saved.
const char* const kSteps = R"(sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
waitwin Unbenannt 60
wait 2
shot round_01_started
# Datei › Import: the D83 into the new LV.
key alt+d
wait 0.5
key i
waitwin Import 20
wait 1
click 619 216
type @GAEB@
click 525 272
wait 1
shot round_02_import_dialog
click 742 643
waitwin Unbenannt.\* 60
wait 1
shot round_03_imported
# The client in the project view ("Bauherr", "Name 1"): the import filled it with the file's client, which is
# replaced.
click 510 220
wait 1
click 603 356
key ctrl+a
type Stadtwerke M
wait 0.3
type ü
wait 0.3
type nster, Tiefbauamt S
wait 0.3
type ü
wait 0.3
type d
key Tab
wait 1
shot round_04_client
# Saved through the desktop's file dialog.
key ctrl+s
waitwin Speichern 20
wait 1
type @DIR@/Los02.zlv
key Return
waitwin Los02.zlv.- 30
# The first title: root, its trade (past the new-trade line), its first title (past the new-title line).
click 168 127
key Right
wait 0.5
key Down Down Right
wait 0.5
key Down Down
wait 2
click 766 252
wait 0.5
type 250
key Return
wait 1.5
key Return
wait 1
key Down
type 95,5
key Return
wait 1.5
key Return
wait 1
shot round_05_prices
key ctrl+s
waitwin Los02.zlv.- 30
# Datei › Export as D84 (the name the program proposes), then once more with the first price raised.
key alt+d
wait 0.5
key x
waitwin Export 20
wait 1
click 611 272
wait 0.5
shot round_06_export_dialog
click 742 643
sh for i in $(seq 150); do [ -s '@DIR@/Los02.D84' ] && exit 0; sleep 0.2; done; exit 1
wait 1
shot round_07_exported
click 766 252
wait 0.5
type 300
key Return
wait 1.5
key alt+d
wait 0.5
key x
waitwin Export 20
wait 1
click 611 272
wait 0.5
click 619 216
key ctrl+a
type @DIR@/Los02_b.D84
click 742 643
sh for i in $(seq 150); do [ -s '@DIR@/Los02_b.D84' ] && exit 0; sleep 0.2; done; exit 1
wait 1
# Two new bidders in the bidder list; the first one asks whether the LV may be locked: yes.
key alt+p
wait 0.5
key Return
waitwin Bieter 20
wait 1
click 719 301
wait 2
shot round_08_lock_question
key Return
wait 1.5
click 719 301
wait 1.5
shot round_09_two_bidders
click 630 626
wait 2
key ctrl+s
waitwin Los02.zlv.- 30
# The first D84 into the current bidder (the one made last).
key alt+d
wait 0.5
key i
waitwin Import 20
wait 1
click 619 216
key ctrl+a
type @DIR@/Los02.D84
click 611 272
wait 1
click 615 485
wait 0.5
shot round_10_import_d84
click 742 643
waitwin Los02.zlv.\* 60
wait 1
key ctrl+s
waitwin Los02.zlv.- 30
# The first bidder made current in the bidder list; the second D84 into it.
key alt+p
wait 0.5
key Return
waitwin Bieter 20
wait 1
click 629 286
wait 1
click 630 626
wait 2
key ctrl+s
waitwin Los02.zlv.- 30
key alt+d
wait 0.5
key i
waitwin Import 20
wait 1
click 619 216
key ctrl+a
type @DIR@/Los02_b.D84
click 611 272
wait 1
click 615 485
wait 0.5
click 742 643
waitwin Los02.zlv.\* 60
wait 1
# The bidder part: the current bidder's view and sums; its name typed ("Name 1").
click 61 101
wait 2
click 168 127
wait 2
click 603 356
key ctrl+a
type Rohrbau Nord GmbH
key Tab
wait 1.5
shot round_11_first_bidder
# The other bidder made current (the list is in name order: "neuer Bieter2" before "Rohrbau ...").
key alt+p
wait 0.5
key Return
waitwin Bieter 20
wait 1
click 629 286
wait 1
shot round_12_bidder_list
click 630 626
wait 2
click 168 127
wait 2
click 603 356
key ctrl+a
type Klimabau West KG
wait 1
shot round_13_second_bidder
# Saved with the focus still in the name field, then quit through the menu.
key ctrl+s
waitwin Los02.zlv.- 30
wait 1
shot round_14_saved
key alt+d
wait 0.5
key b
sh for i in $(seq 150); do xdotool search --name Los02 >/dev/null 2>&1 || exit 0; sleep 0.2; done; exit 1
wait 2
)";

} // namespace

TEST(RoundXSession, TheWholeRoundFromD83ToThePriceComparisonRunsInTheRealProgram)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty() || !fs::exists(Gaeb()))
        GTEST_SKIP() << "no xsession tool or no GAEB fixture here";
    const std::string dir = testsupport::MakeTempDir("roundx");
    std::string steps = WithDir(kSteps, dir);
    steps.replace(steps.find("@GAEB@"), 6, Gaeb());
    std::string out;
    const int status = testsupport::RunCommand(testsupport::XSessionCommand(TENVARO_PROGRAM, {}, steps, dir + "/steps.txt",
                                                                            testsupport::GuiShotsDir(dir),
                                                                            testsupport::TestHome() + "/roundhome"),
                                               out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;

    const std::string lv = dir + "/Los02.zlv";
    ASSERT_TRUE(fs::exists(lv)) << out;
    EXPECT_EQ(ClientName(lv), CString(u"Stadtwerke Münster, Tiefbauamt Süd"));

    // The LV's own prices: the first title with 300 (raised after the first export) and 95,50 x 4.
    std::string positions;
    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "' 1.1", positions), 0) << positions;
    EXPECT_NE(positions.find("\t300.00\t300.00\t"), std::string::npos) << positions;
    EXPECT_NE(positions.find("\t95.50\t382.00\t"), std::string::npos) << positions;

    // The comparison: the bidder of the first D84 (250 + 382) first, the one of the second (300 + 382) second;
    // both priced only the first title, so their totals are incomplete and their nets stand at that title.
    std::string compare;
    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " compare '" + lv + "'", compare), 0) << compare;
    const std::string first = LineStarting(compare, "name=Klimabau West KG\t");
    const std::string second = LineStarting(compare, "name=Rohrbau Nord GmbH\t");
    ASSERT_FALSE(first.empty()) << compare;
    ASSERT_FALSE(second.empty()) << compare;
    EXPECT_NE(first.find("\trank=1"), std::string::npos) << first;
    EXPECT_NE(second.find("\trank=2"), std::string::npos) << second;
    const std::string title = LineStarting(compare, "1.1\tAblaufplanung\t");
    EXPECT_NE(title.find("Klimabau West KG: net=632.00 percent=100.00"), std::string::npos) << title;
    EXPECT_NE(title.find("Rohrbau Nord GmbH: net=682.00 percent=107.91"), std::string::npos) << title;
    EXPECT_EQ(compare.find("neuer Bieter"), std::string::npos) << "both bidders carry the names typed:\n" << compare;
#endif
}
