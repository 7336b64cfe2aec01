// The whole tendering round in the real program on a real X server, with the mouse and the keyboard only: a D83
// taken in through Datei › Import (its path typed) into the new LV the program starts with, the client's name
// typed into the project view, unit prices typed into two imported positions, the LV saved through the desktop's
// file dialog (the name typed), two D84 written through Datei › Export (the second after a price change), a new
// title with three positions typed by keyboard (quantity, unit, text, price), two bidders made in the bidder
// list, each made current by a click on his name and given one D84 through the import, both bidders named in the
// bidder view, saved with the focus still in a bidder's address field, the LV exported as an Excel workbook (the
// file name asked once), quit through the menu. lvtool then shows every typed price, the client and the nets and
// ranks of both bidders; openpyxl reads the workbook. Skipped where the X tools or the outside GAEB file are not
// there.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestEnv.h"
#include "SheetReaders.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/ui/ExchangeUiIds.h"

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

// Controls the steps name (tests/support/xdrive.md): on the import and export pages the file name, the types "D83",
// "D84" and "Excel", "in ausgewählten Bieter einfügen" and OK; in the project view the tab "Bauherr" and its
// "Name 1" (the bidder view's "Name 1" has the same id: it is told by the bidder's name it shows); the root of the
// tree (the LV's, or the current bidder's), the first title's node and the title field that shows it; the positions
// grid; the bidder list's "Neu", names and OK.
std::string Page(const std::string& dialog, unsigned id) { return xc::ExchangeControl(dialog, id); }
const char* const kName1 = "win~=Kestrane id=1205";
const char* const kTreeRoot = "win~=Kestrane class=QTreeWidget kind=node row=0 path~=^[^/]+$";
const char* const kFirstTitle = "win~=Kestrane class=QTreeWidget kind=node item=\"01 Ablaufplanung\"";
const char* const kTitleName = "win~=Kestrane id=1122";
const char* const kBidderNew = "win~=Bieter id=1208";
std::string BidderName(int row) { return "win~=Bieter id=1042 kind=cell row=" + std::to_string(row) + " col=0"; }
const char* const kBidderOk = "win~=Bieter id=1";
// A type or a choice of the page, clicked and waited for until it is checked.
std::string Choose(const std::string& control)
{
    return "click " + control + "\nwaitfor " + control + " checked=1\n";
}
// Umlauts (the client's name) are typed as steps of their own: a German keyboard is loaded first, so each is one key
// of its own.
// Every step that has to wait waits for a condition, never for a time: the active window (the title gets its " *"
// when an import or a change has happened, and loses it when the LV is saved), the effect of a key or click on the
// screen, a control and its state, a file written; at the end the program has ended.
const std::string kSteps = std::string(R"(waitwin Unbenannt 120
@ACTIVE:^Unbenannt@
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1; xkbcomp "$DISPLAY" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo "no German keyboard on the server" >&2; exit 1
shot round_01_started
# Datei › Import: the D83 into the new LV.
key alt+d
key i
@ACTIVE:^Import@
)") + "click " + Page("Import", IDC_EX_FILENAME) + R"(
type @GAEB@
)" + Choose(Page("Import", IDC_GAEB_D83)) + R"(shot round_02_import_dialog
)" + "click " + xc::ExchangeOk("Import") + R"(
@ACTIVE:^Unbenannt \* @
shot round_03_imported
# The client in the project view ("Bauherr", "Name 1"): the import filled it with the file's client, which is
# replaced. A German keyboard first, so that the umlauts are keys of their own (a key remapped for one character can
# be read after it was mapped back when the machine is busy).
sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1; xkbcomp "$DISPLAY" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo "no German keyboard on the server" >&2; exit 1
)" + xc::ToTab("Bauherr") + "click " + kName1 + R"(
key ctrl+a
type Stadtwerke M
type ü
type nster, Tiefbauamt S
type ü
type d
key Tab
shot round_04_client
# Saved through the desktop's file dialog.
key ctrl+s
@ACTIVE:^Speichern@
type @DIR@/Los02.zlv
key Return
@ACTIVE:Los02.zlv - @
# The first title: root, its trade (past the new-trade line), its first title (past the new-title line).
)" + "click " + kTreeRoot + R"(
key Right
@SEEN:key Down Down Right@
@SEEN:key Down Down@
)" + "click " + xc::GridCell(0, 6) + R"(
type 250
key Return
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:Los02.zlv \* - @
key Down
type 95,5
key Return
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:Los02.zlv \* - @
shot round_05_prices
key ctrl+s
@ACTIVE:Los02.zlv - @
# A new title beside the first one (Bearbeiten › Neuer Titel), its three positions typed by keyboard: F5 gives an
# empty row on top (above the first no number fits: the title is numbered anew, J), quantity, unit, text, price go
# in with Tab and Return.
click kind=menu item=Bearbeiten
click kind=menu item~='^Neuer Titel'
@ACTIVE:^Neuer Titel@
type Heizflaechen
key Return
@ACTIVE:Los02.zlv \* - @
)" + "click " + xc::Grid() + R"(
@SEEN:key F5@
)" + "click " + xc::GridCell(0, 2) + R"(
type 12
key Tab
type Stck
key Tab
type Flachheizkoerper Typ 22
key Tab
key Tab
type 245,50
key Return
key F5
@ACTIVE:^Zanvik Kestrane 14$@
key j
@ACTIVE:Los02.zlv \* - @
)" + "click " + xc::GridCell(0, 2) + R"(
type 3,5
key Tab
type m
key Tab
type Kupferrohr 15 mm
key Tab
key Tab
type 18,20
key Return
key F5
@ACTIVE:^Zanvik Kestrane 14$@
key j
@ACTIVE:Los02.zlv \* - @
)" + "click " + xc::GridCell(0, 2) + R"(
type 2
key Tab
type Stck
key Tab
type Thermostatventil
key Tab
key Tab
type 31
key Return
shot round_07b_new_title
key ctrl+s
@ACTIVE:Los02.zlv - @
# Datei › Export as D84 (the name the program proposes), then once more with the first price raised.
key alt+d
key x
@ACTIVE:^Export@
)" + Choose(Page("Export", IDC_GAEB_D84)) + R"(shot round_06_export_dialog
)" + "click " + xc::ExchangeOk("Export") + R"(
sh for i in $(seq 150); do [ -s '@DIR@/Los02.D84' ] && exit 0; sleep 0.2; done; exit 1
@ACTIVE:Los02.zlv@
shot round_07_exported
# Back to the first title (the tree shows its trade open) for the raise.
)" + "click " + kFirstTitle + "\nwaitfor " + kTitleName + " text~=Ablaufplanung\nclick " + xc::GridCell(0, 6) + R"(
type 300
key Return
@ACTIVE:Los02.zlv \* - @
key alt+d
key x
@ACTIVE:^Export@
)" + Choose(Page("Export", IDC_GAEB_D84)) + "click " + Page("Export", IDC_EX_FILENAME) + R"(
key ctrl+a
type @DIR@/Los02_b.D84
)" + "click " + xc::ExchangeOk("Export") + R"(
sh for i in $(seq 150); do [ -s '@DIR@/Los02_b.D84' ] && exit 0; sleep 0.2; done; exit 1
@ACTIVE:Los02.zlv@
# Two new bidders in the bidder list; the first one asks whether the LV may be locked: yes.
key alt+p
key Return
@ACTIVE:Bieter@
)" + "click " + kBidderNew + R"(
@ACTIVE:^Zanvik Kestrane 14$@
shot round_08_lock_question
key Return
@ACTIVE:Bieter@
)" + "click " + kBidderNew + "\nwaitfor " + BidderName(1) + R"(
shot round_09_two_bidders
)" + "click " + kBidderOk + R"(
@ACTIVE:Los02.zlv@
key ctrl+s
@ACTIVE:Los02.zlv - @
# The second bidder in the list made current by a click on his name; the first D84 into him.
key alt+p
key Return
@ACTIVE:Bieter@
)" + "click " + BidderName(1) + "\nwaitfor " + BidderName(1) + " current=1\nclick " + kBidderOk + R"(
@ACTIVE:Los02.zlv@
key ctrl+s
@ACTIVE:Los02.zlv - @
key alt+d
key i
@ACTIVE:^Import@
)" + "click " + Page("Import", IDC_EX_FILENAME) + R"(
key ctrl+a
type @DIR@/Los02.D84
)" + Choose(Page("Import", IDC_GAEB_D84)) + "click " + Page("Import", IDC_GAEB_INTOBIDDER) + R"(
shot round_10_import_d84
)" + "click " + xc::ExchangeOk("Import") + R"(
@ACTIVE:Los02.zlv \* - @
key ctrl+s
@ACTIVE:Los02.zlv - @
# The first bidder made current by a click on his name; the second D84 into him.
key alt+p
key Return
@ACTIVE:Bieter@
)" + "click " + BidderName(0) + "\nwaitfor " + BidderName(0) + " current=1\nclick " + kBidderOk + R"(
@ACTIVE:Los02.zlv@
key ctrl+s
@ACTIVE:Los02.zlv - @
key alt+d
key i
@ACTIVE:^Import@
)" + "click " + Page("Import", IDC_EX_FILENAME) + R"(
key ctrl+a
type @DIR@/Los02_b.D84
)" + Choose(Page("Import", IDC_GAEB_D84)) + "click " + Page("Import", IDC_GAEB_INTOBIDDER) + "\nclick " +
                              xc::ExchangeOk("Import") + R"(
@ACTIVE:Los02.zlv \* - @
# The bidder part: the current bidder's view and sums; its name typed ("Name 1").
)" + xc::ToTab("PS") + "click " + kTreeRoot + "\nclick " + kName1 + R"( text="neuer Bieter"
key ctrl+a
type Rohrbau Nord GmbH
key Tab
shot round_11_first_bidder
# The other bidder made current (the list is in name order: "neuer Bieter2" before "Rohrbau ...").
key alt+p
key Return
@ACTIVE:Bieter@
)" + "click " + BidderName(0) + "\nwaitfor " + BidderName(0) + R"( current=1
shot round_12_bidder_list
)" + "click " + kBidderOk + "\n@ACTIVE:Los02.zlv@\nclick " + kTreeRoot + "\nclick " + kName1 + R"( text="neuer Bieter2"
key ctrl+a
type Klimabau West KG
shot round_13_second_bidder
# Saved with the focus still in the name field.
key ctrl+s
@ACTIVE:Los02.zlv - @
shot round_14_saved
# The LV as an Excel workbook: the file name typed into the choice, the options confirmed with Return.
key alt+d
key x
@ACTIVE:^Export@
)" + Choose(xc::ExchangeType("Export", "Excel")) + "click " + Page("Export", IDC_EX_FILENAME) + R"(
key ctrl+a
type @DIR@/Los02.xlsx
)" + "click " + xc::ExchangeOk("Export") + R"(
@ACTIVE:^Excel.exportieren@
shot round_15_excel_options
key Return
sh for i in $(seq 150); do [ -s '@DIR@/Los02.xlsx' ] && exit 0; sleep 0.2; done; exit 1
@ACTIVE:Los02.zlv@
# Quit through the menu.
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";

} // namespace

TEST(RoundXSession, TheWholeRoundFromD83ToThePriceComparisonRunsInTheRealProgram)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!fs::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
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
    // The new title's three positions, every cell as typed.
    std::string all;
    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "'", all), 0) << all;
    for (const char* typed : {"\t12.000\tStck\t245.50\t2946.00\tFlachheizkoerper Typ 22",
                              "\t3.500\tm\t18.20\t63.70\tKupferrohr 15 mm", "\t2.000\tStck\t31.00\t62.00\tThermostatventil"})
        EXPECT_NE(all.find(typed), std::string::npos) << typed << "\n" << all;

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

    // The workbook, as a spreadsheet program reads it: the new title's positions are in it.
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty()) {
        std::cout << "the workbook is not read back: " << missing << "\n";
    } else {
        testsupport::SheetDump dump;
        ASSERT_TRUE(testsupport::ReadWithOpenpyxl(dir + "/Los02.xlsx", dump)) << dump.activeSheet;
        ASSERT_FALSE(dump.sheetNames.empty());
        bool found = false;
        for (const auto& [sheet, cells] : dump.cells)
            for (const auto& [name, cell] : cells)
                found = found || cell.value.find("Thermostatventil") != std::string::npos;
        EXPECT_TRUE(found) << "the typed position is in the workbook";
    }
#endif
}
