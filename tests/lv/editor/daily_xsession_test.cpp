// The daily round of a tendering engineer in the real program on a real X server, one case per thing that has to
// hold at the screen: the positions grid in the table view shows many positions, keeps its prices in sight and
// grows with the window, and shows the stored view after a restart; a position typed by keyboard (quantity, Tab,
// unit, Tab, text, Tab, Tab, price) keeps every cell; a click on a bidder's name makes him current, and the bid
// imported into "the selected bidder" lands in him; the import page keeps a typed file name whatever its case; the
// first click into the project view lands where the form stood at the start (no bar appears and moves it).
// Each case ends in the saved file, read back with lvtool. Skipped where the X tools or the outside GAEB files are
// not there.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "lv/app/LVProjectView.h"
#include "win32/CodePage.h"

namespace {

namespace fs = std::filesystem;

#if defined(TENVARO_PROGRAM) && defined(LVTOOL_PROGRAM)

std::string Tool(const std::string& args)
{
    std::string out;
    LvRunProgram(std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1", out);
    return out;
}

// A bidder's unit price of a position in lvtool's comparison rows ("" when there is none).
std::string OfferedPrice(const std::string& rows, const std::string& position, const std::string& bidder)
{
    const size_t at = rows.find("\nNR=" + position + "\n");
    const size_t who = at == std::string::npos ? at : rows.find("\nTD_Name=" + bidder + "\n", at);
    const size_t price = who == std::string::npos ? who : rows.find("\nOF_EP=", who);
    if (price == std::string::npos)
        return {};
    const size_t from = price + 7;
    return rows.substr(from, rows.find('\n', from) - from);
}

// The n-th line (from 1) of the positions lvtool lists for a node.
std::string PositionLine(const std::string& lv, const std::string& node, int n)
{
    std::istringstream in(Tool("positions '" + lv + "' " + node));
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    return line;
}

std::string Replaced(std::string text, const std::string& what, const std::string& by)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// What a case starts from, in the case's folder: "los2" an LV of the second lot given on the command line; "bid"
// the first lot's LV with two bidders, Alpha (its D84 priced 10) and Beta (20), and a third D84 "neu.d84"
// (priced 30), Beta current; "none" no file (the program starts with a new LV), the first lot's D83 beside as
// "los1.d83".
struct DailyCase
{
    const char* name;
    const char* start;
    std::string steps;   // "@DIR@" stands for the case's folder
    std::string restart; // steps of a second run on the same LV and the same settings ("" none)
    std::function<void(const std::string& dir)> check;
};

// Controls the steps name (tests/support/xdrive.md): the tree's free space below its rows; a cell of the positions
// grid in the table view (column 11 its unit price: the short-text view has no column 11) and in the short-text view
// (column 2 the quantity); the bidder list's names and OK; the import page's controls and OK; the address book's
// "Name 1" and the free space of its address list.
const char* const kTreeSpace = "win~=Kestrane class=QTreeWidget at=50%,-10";
std::string TablePrice(int row) { return xc::GridCell(row, 11); }
// From the second row's price down to the fifteenth's: the grid scrolls it into view where the grown window does not
// show it whole (larger fonts make taller rows).
const char* const kDownTo14 = "key Down Down Down Down Down Down Down Down Down Down Down Down Down\n";
const std::string kImport = "Import";
std::string BidderName(int row) { return "win~=Bieter id=1042 kind=cell row=" + std::to_string(row) + " col=0"; }
const char* const kBidderOk = "win~=Bieter id=1";
const char* const kAddressName = "win~=Kestrane id=10204";
const char* const kAddressListSpace = "win~=Kestrane id=10103 at=50%,-20";

// Datei › Beenden; the program has ended (so that its exit status counts). Every step that has to wait waits for
// what it needs (the active window, the effect of a key or click, a control), never for a time.
const char* const kQuit = R"(key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";

// The tree: root, everything opened (keypad *), down to the second lot's title 4.3 (28 positions).
const std::string kTitle43 = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
)") + "click " + kTreeSpace + R"(
key Home
@SEEN:key KP_Multiply@
@SEEN:key Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down@
)";

const DailyCase kCases[] = {
    {"TableViewShowsItsPricesAndFifteenPositionsAndGrowsWithTheWindow", "los2",
     std::string(R"(@TITLE43@# Ansicht › Tabellarisches LV (the menu opens on its first item; "Kalkulation LV" is disabled)
key alt+a
@SEEN:key Down Down Return@
shot daily_grid_1_table
)") + "click " + TablePrice(1) + R"(
type 11,5
key Return
@ACTIVE:^Zanvik Kestrane 14$@
shot daily_grid_2_question
key Return
@ACTIVE:zlv \* - @
@SEEN:sh W=$(xdotool search --onlyvisible --name Kestrane | head -1); xdotool windowsize $W 1400 1000@
shot daily_grid_3_grown
)" + "click " + TablePrice(1) + "\n" + kDownTo14 + "waitfor " + TablePrice(14) + " current=1\n" + R"(type 22,25
key Return
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:zlv \* - @
key ctrl+s
@ACTIVE:zlv - @
@QUIT@)",
     // Started again: the table view is the one shown (the tenth row's EP, a column of the table view only).
     std::string(R"(@TITLE43@shot daily_grid_4_restarted
)") + "click " + TablePrice(9) + R"(
type 33
key Return
@ACTIVE:^Zanvik Kestrane 14$@
key Return
@ACTIVE:zlv \* - @
key ctrl+s
@ACTIVE:zlv - @
@QUIT@)",
     [](const std::string& dir) {
         const std::string lv = dir + "/los2.zlv";
         // Lines from 1: the title's text position first, then its positions in the grid's rows.
         EXPECT_NE(PositionLine(lv, "4.3", 2).find("\t11.50\t"), std::string::npos) << PositionLine(lv, "4.3", 2);
         EXPECT_NE(PositionLine(lv, "4.3", 15).find("\t22.25\t"), std::string::npos) << PositionLine(lv, "4.3", 15);
         EXPECT_NE(PositionLine(lv, "4.3", 10).find("\t33.00\t"), std::string::npos) << PositionLine(lv, "4.3", 10);
     }},
    {"APositionTypedByKeyboardKeepsEveryCell", "none",
     std::string(R"(waitwin Kestrane 120
@ACTIVE:^Unbenannt@
)") + "click " + kTreeSpace + R"(
key Home
)" + xc::NewNode("Neues Los") + R"(@ACTIVE:^Neues Los@
type Los 1
key Return
@ACTIVE:^Unbenannt \* @
)" + xc::NewNode("Neues Gewerk") + R"(@ACTIVE:^Neues Gewerk@
type Heizung
key Return
@ACTIVE:^Unbenannt \* @
)" + xc::NewNode("Neuer Titel") + R"(@ACTIVE:^Neuer Titel@
type Heizkoerper
key Return
@ACTIVE:^Unbenannt \* @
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
shot daily_typed_1_price
key Return
shot daily_typed_2_stored
key ctrl+s
@ACTIVE:^Speichern@
type @DIR@/typed.zlv
key Return
@ACTIVE:typed.zlv - @
@QUIT@)",
     "",
     [](const std::string& dir) {
         const std::string out = Tool("positions '" + dir + "/typed.zlv'");
         EXPECT_NE(out.find("\t12.000\tStck\t245.50\t2946.00\tFlachheizkoerper Typ 22"), std::string::npos) << out;
     }},
    {"AClickOnABiddersNameMakesHimTheOneTheBidGoesInto", "bid",
     std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
key alt+p
key Return
@ACTIVE:Bieter@
)") + "click " + BidderName(0) + "\nwaitfor " + BidderName(0) + R"( current=1
shot daily_bidder_1_clicked
)" + "click " + kBidderOk + R"(
@ACTIVE:zlv@
key alt+d
key i
@ACTIVE:^Import@
)" + "click " + xc::ExchangeControl(kImport, IDC_EX_FILENAME) + R"(
key ctrl+a
type @DIR@/neu.d84
)" + "click " + xc::ExchangeControl(kImport, IDC_GAEB_D84) + "\nclick " +
         xc::ExchangeControl(kImport, IDC_GAEB_INTOBIDDER) + R"(
shot daily_bidder_2_import
)" + "click " + xc::ExchangeOk(kImport) + R"(
@ACTIVE:zlv \* - @
key ctrl+s
@ACTIVE:zlv - @
@QUIT@)",
     "",
     [](const std::string& dir) {
         const std::string rows = Tool("compare '" + dir + "/bid.zlv' --rows");
         EXPECT_EQ(OfferedPrice(rows, "1.10", "Alpha"), "30.00") << rows;
         EXPECT_EQ(OfferedPrice(rows, "1.10", "Beta"), "20.00") << rows;
     }},
    {"TheImportPageKeepsATypedNameInLowerCase", "none",
     std::string(R"(waitwin Kestrane 120
@ACTIVE:^Unbenannt@
key alt+d
key i
@ACTIVE:^Import@
)") + "click " + xc::ExchangeControl(kImport, IDC_EX_FILENAME) + R"(
type @DIR@/los1.d83
)" + "click " + xc::ExchangeControl(kImport, IDC_GAEB_D83) + "\nwaitfor " +
         xc::ExchangeControl(kImport, IDC_GAEB_D83) + R"( checked=1
shot daily_import_1_typed
)" + "click " + xc::ExchangeOk(kImport) + R"(
@ACTIVE:^Unbenannt \* @
key ctrl+s
@ACTIVE:^Speichern@
type @DIR@/los1.zlv
key Return
@ACTIVE:los1.zlv - @
@QUIT@)",
     "",
     [](const std::string& dir) {
         const std::string out = Tool("positions '" + dir + "/los1.zlv'");
         EXPECT_NE(out.find("1.10\t-\t1.000\tpsch\t"), std::string::npos) << out;
     }},
    // The first lot's D83 in the Windows set, imported with "DOS" left on the page: a box says that it is read in the
    // Windows set, and its umlauts come in whole.
    {"AD83InTheWindowsSetIsReadInItWithDosLeftOnAndTheBoxSaysSo", "windows",
     std::string(R"(waitwin Kestrane 120
@ACTIVE:^Unbenannt@
key alt+d
key i
@ACTIVE:^Import@
)") + "click " + xc::ExchangeControl(kImport, IDC_EX_FILENAME) + R"(
type @DIR@/los1w.d83
)" + "click " + xc::ExchangeControl(kImport, IDC_GAEB_D83) + "\nwaitfor " +
         xc::ExchangeControl(kImport, IDC_GAEB_D83) + R"( checked=1
waitfor )" + xc::ExchangeControl(kImport, IDC_GAEB_DOS) + R"( checked=1
)" + "click " + xc::ExchangeOk(kImport) + R"(
waitfor win~='Kestrane 14' text~='im Windows-Zeichensatz .Codepage 1252. geschrieben'
shot daily_charset_1_box
key Return
@ACTIVE:^Unbenannt \* @
key ctrl+s
@ACTIVE:^Speichern@
type @DIR@/los1w.zlv
key Return
@ACTIVE:los1w.zlv - @
@QUIT@)",
     "",
     [](const std::string& dir) {
         const std::string out = Tool("positions '" + dir + "/los1w.zlv'");
         EXPECT_NE(out.find("Anlaufberatung, Baufeldübergabe"), std::string::npos) << out;
         EXPECT_NE(out.find("Erschwerniszulage für erhöhte Kontaktwiderstände"), std::string::npos) << out;
     }},
    {"TheFirstClickLandsWhereTheFormStoodAtTheStart", "los2",
     // "Projektnr." of the project view where it stands before anything was clicked (the driver takes its place
     // then and clicks there): the bars that come with the first text to edit stand from the start, so that nothing
     // moves under the pointer.
     std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
)") + "waitfor win~=zlv class=QLabel text=Projektnr.\nshot daily_layout_1_start\nclick win~=zlv id=" +
         std::to_string(IDC_PRJ_NUMBER) + R"(
type 4711
key Tab
@ACTIVE:zlv \* - @
shot daily_layout_2_typed
key ctrl+s
@ACTIVE:zlv - @
@QUIT@)",
     "",
     [](const std::string& dir) {
         CDaoDatabase db;
         db.Open(CString::FromUtf8(dir + "/los2.zlv"));
         CDaoRecordset rs(&db);
         rs.Open(dbOpenSnapshot, u"SELECT PRJ_ProjectNo FROM Project");
         const COleVariant v = rs.IsEOF() ? COleVariant() : rs.GetFieldValue(u"PRJ_ProjectNo");
         rs.Close();
         db.Close();
         EXPECT_EQ(v.vt == VT_BSTR ? CString(v.bstrVal) : CString(), CString(u"4711"));
     }},
    {"AGreyedKeyLeavesTheGridTheKeyboardAndTheMenuMakesALotInATwoLevelLv", "los2",
     // F9 has nothing to do at a title: its button is greyed and the price typed after it still lands in the grid.
     // The LV has trades and titles only: Bearbeiten › Neues Los gives it the lot level and asks for the new lot's
     // name.
     std::string(R"(@TITLE43@key alt+a
@SEEN:key Down Down Return@
)") + "click " + TablePrice(1) + R"(
key F9
type 11,5
key Return
@ACTIVE:^Zanvik Kestrane 14$@
shot daily_fkeys_1_greyed
key Return
@ACTIVE:zlv \* - @
)" + xc::NewNode("Neues Los") + R"(@ACTIVE:^Neues.Los@
type Los Neu
key Return
@ACTIVE:zlv \* - @
shot daily_fkeys_2_new_lot
key ctrl+s
@ACTIVE:zlv - @
@QUIT@)",
     "",
     [](const std::string& dir) {
         const std::string lv = dir + "/los2.zlv";
         const std::string positions = Tool("positions '" + lv + "'");
         EXPECT_NE(positions.find("\t11.50\t"), std::string::npos) << positions;
         const std::string tree = Tool("tree '" + lv + "'");
         EXPECT_NE(tree.find("Los Neu"), std::string::npos) << tree;
     }},
    {"F4MakesANewAddressWhereverTheFocusIsInTheAddressBook", "los2",
     // Tab "AD"; F4 with the focus in the book's tree, in the editor's "Name 1", in the list.
     std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
)") + xc::ToTab("AD") + R"(key F4
@ACTIVE:^Neue.Adresse@
type Erste Firma
key Return
@ACTIVE:zlv@
)" + "click " + kAddressName + R"(
key F4
@ACTIVE:^Neue.Adresse@
type Zweite Firma
key Return
@ACTIVE:zlv@
)" + "click " + kAddressListSpace + R"(
key F4
@ACTIVE:^Neue.Adresse@
type Dritte Firma
key Return
@ACTIVE:zlv@
shot daily_fkeys_3_addresses
@QUIT@)",
     "",
     [](const std::string& dir) {
         CDaoDatabase db;
         db.Open(CString::FromUtf8(dir + "/home/Adressen/Adress20.adr"));
         CDaoRecordset rs(&db);
         rs.Open(dbOpenSnapshot, u"SELECT ADR_Name FROM Address ORDER BY ADR_CustNo");
         std::vector<std::string> names;
         for (; !rs.IsEOF(); rs.MoveNext()) {
             const COleVariant v = rs.GetFieldValue(u"ADR_Name");
             names.push_back(v.vt == VT_BSTR ? CString(v.bstrVal).ToUtf8() : std::string());
         }
         rs.Close();
         db.Close();
         EXPECT_EQ(names, (std::vector<std::string>{"Erste Firma", "Zweite Firma", "Dritte Firma"}));
     }},
};

class DailyXSession : public ::testing::TestWithParam<DailyCase>
{
};

void PrintTo(const DailyCase& c, std::ostream* os) { *os << c.name; }

// Makes what the case starts from; the program's arguments.
std::vector<std::string> Prepare(const DailyCase& c, const std::string& dir)
{
    const std::string los1 = testsupport::OutsideGaeb90("LV_Los01.D83");
    std::string out;
    if (std::string(c.start) == "los2") {
        EXPECT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, testsupport::OutsideGaeb90("LV_Los02.D83"),
                                                    dir + "/los2.zlv", out),
                  0)
            << out;
        return {dir + "/los2.zlv"};
    }
    if (std::string(c.start) == "bid") {
        const std::string lv = dir + "/bid.zlv";
        EXPECT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, los1, lv, out), 0) << out;
        const std::pair<const char*, const char*> bids[] = {{"10", "a.d84"}, {"20", "b.d84"}, {"30", "neu.d84"}};
        for (const auto& [price, file] : bids) {
            Tool("set '" + lv + "' 1.10 POS_EP " + price);
            Tool("export '" + lv + "' '" + dir + "/" + file + "' --phase 84");
        }
        Tool("import-offer '" + lv + "' '" + dir + "/a.d84' --new-bidder --bidder Alpha --yes");
        Tool("import-offer '" + lv + "' '" + dir + "/b.d84' --new-bidder --bidder Beta --yes");
        return {lv};
    }
    fs::copy_file(los1, dir + "/los1.d83");
    if (std::string(c.start) == "windows") {
        std::ifstream in(los1, std::ios::binary);
        const std::string dos((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir + "/los1w.d83", std::ios::binary) << StringToCodePage(1252, CodePageToString(850, dos));
    }
    return {};
}

TEST_P(DailyXSession, Case)
{
    const DailyCase& c = GetParam();
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (testsupport::OutsideGaeb90("LV_Los01.D83").empty() || !fs::exists(testsupport::OutsideGaeb90("LV_Los02.D83")))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("dailyx");
    const std::vector<std::string> args = Prepare(c, dir);
    const std::string home = dir + "/home";
    fs::create_directories(home);
    int run = 0;
    for (const std::string& steps : {c.steps, c.restart}) {
        if (steps.empty())
            continue;
        std::string text = Replaced(Replaced(Replaced(steps, "@TITLE43@", kTitle43), "@QUIT@", kQuit), "@DIR@", dir);
        std::string out;
        const int status = testsupport::RunCommand(
            testsupport::XSessionCommand(TENVARO_PROGRAM, args, text, dir + "/steps" + std::to_string(++run) + ".txt",
                                         testsupport::GuiShotsDir(dir), home),
            out);
        if (status == 2)
            GTEST_SKIP() << "xsession cannot run here: " << out;
        ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    }
    c.check(dir);
}

// Two instances of the program on one LV: the first holds it from its open on, unchanged; the second (started beside
// it when asked) shows it only for reading at once, its title says so and its status bar names the holder before any
// key (the long notice never makes the window wider than the screen), and a key typed into a field is refused. The
// first types a project number and saves: the second says so and shows the saved number. Its user goes to a title
// and a row of its grid; the first closes the LV: the second shows it for editing now, still at that title and row,
// and takes a number into the project and saves it.
TEST(TwoInstancesXSession, TheSecondShowsAnLvTheFirstHoldsReadOnly)
{
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string dir = testsupport::MakeTempDir("twice");
    const std::string lv = dir + "/Zwei.zlv";
    LvFixtureSpec spec;
    spec.tenderers = 0;
    ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(lv), spec));
    const std::string home = dir + "/home";
    fs::create_directories(home);
    const std::string id = " id=" + std::to_string(IDC_PRJ_NUMBER);
    const std::string first = "win~='^Zwei.zlv - '";
    const std::string held = "win~=schreibgesch";
    const auto raise = [](const std::string& title) { return "@FOCUS:" + title + "@\n"; };
    // Every window whose title matches is at most as wide as the screen of the driver (1400).
    const auto narrow = [](const std::string& title) {
        return "sh ws=$(xdotool search --name '" + title + "') && for w in $ws; do [ \"$(xdotool getwindowgeometry "
               "--shell $w | sed -n 's/^WIDTH=//p')\" -le 1400 ] || exit 1; done\n";
    };
    const std::string title = " kind=node item~='Titel 1\\.2\\.1'";
    const std::string steps =
        "waitwin Kestrane 120\n@ACTIVE:Zwei.zlv - @\nwaitfor " + first + id + "\n" +
        "sh ( TENVARO_HOME='" + home + "' '" TENVARO_PROGRAM "' '" + lv + "' > '" + dir + "/second.txt' 2>&1 & )\n"
        // The second instance asks whether it should run beside the first: yes.
        "click class=QPushButton text=Ja\nwaitwin schreibgesch 120\n"
        // The holder is named at the open, before any key, in a window no wider than the screen.
        "waitfor " + held + " text~='Zwei.zlv. ist in Bearbeitung \\(.*Prozess'\n" + narrow("schreibgesch") +
        // Both windows come up at one place (there is no window manager): the second is moved aside, below the
        // first one's project number and menu.
        "sh xdotool search --name schreibgesch windowmove 360 170 windowsize 1030 820\n"
        "shot twice_1_second_read_only\n"
        "@FOCUS:schreibgesch@\nclick " + held + id + "\ntype 99\n"
        "waitfor " + held + " text~='nur zum Lesen'\n" +
        // The holder saves a number: the second shows it and says why.
        raise("^Zwei.zlv - ") + "click " + first + id + "\nkey ctrl+a\ntype 4711\nkey Tab\n@ACTIVE:Zwei.zlv \\* - @\n"
        "key ctrl+s\nwaitwin ^Zwei.zlv.-.Zanvik\n"
        "waitfor " + held + id + " text=4711\n"
        "waitfor " + held + " text~='inzwischen an anderer Stelle gespeichert'\n" + narrow("schreibgesch") +
        "shot twice_2_shown_again\n"
        // The second's user goes to a title, the tree opened whole, and to a row of its grid.
        "@FOCUS:schreibgesch@\nclick " + held + " class=QTreeWidget at=50%,-10\nkey Home\nkey KP_Multiply\n"
        "click " + held + title + "\nclick " + held + " " + xc::GridCell(5, 4) + "\nwaitfor " + held + " " +
        xc::GridRow(5) + " current=1\n" +
        // The holder closes the LV: the second takes it for editing, where its user stood.
        raise("^Zwei.zlv - ") + "click " + first + " kind=menu item=Datei\nclick kind=menu item=Schließen\n"
        "waitwin Unbenannt\n"
        "waitfor win~='^Zwei.zlv - ' text~='nicht mehr in Bearbeitung'\n"
        // The first's window, which took the clicks before, may stand over the second's now (no window manager
        // raises the one shown anew): the second is raised before anything is clicked or seen in it.
        "sh xdotool search --onlyvisible --name '^Zwei.zlv - ' windowraise %@\n"
        "waitfor win~='^Zwei.zlv - '" + title + " current=1\nwaitfor win~='^Zwei.zlv - ' " + xc::GridRow(5) +
        " current=1\nshot twice_3_place_kept\n" + narrow("^Zwei.zlv - ") +
        raise("^Zwei.zlv - ") + "click win~='^Zwei.zlv - ' kind=node item~=^Projekt\nclick win~='^Zwei.zlv - '" + id +
        "\nkey ctrl+a\ntype 0815\nkey Tab\n"
        "@ACTIVE:Zwei.zlv \\* - @\nkey ctrl+s\n@ACTIVE:^Zwei.zlv - @\nshot twice_4_second_saved\n";
    std::string out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, steps, dir + "/steps.txt", testsupport::GuiShotsDir(dir),
                                     home),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << out << "\nsecond instance:\n" << testsupport::ReadFile(dir + "/second.txt");
    CDaoDatabase db;
    db.Open(CString::FromUtf8(lv));
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT PRJ_ProjectNo FROM Project");
    const COleVariant v = rs.IsEOF() ? COleVariant() : rs.GetFieldValue(u"PRJ_ProjectNo");
    rs.Close();
    db.Close();
    EXPECT_EQ(v.vt == VT_BSTR ? CString(v.bstrVal) : CString(), CString(u"0815"));
}

INSTANTIATE_TEST_SUITE_P(Round, DailyXSession, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DailyCase>& info) { return std::string(info.param.name); });

#endif

} // namespace
