// The catalogue tab ("TB") in the real program on a real X server, with a catalogue made by cattool from a small
// DATANORM delivery (two goods groups, 20 and 310 articles), made a catalogue of the user's (writable):
//  - the editor shows the first article of the list whenever the list is filled anew (a manufacturer or a goods
//    group chosen in the navigator), without a click into the list;
//  - a new goods group made from the navigator's "<neue Warengruppe>" stands in the navigator at once, in its
//    sorted place;
//  - a rebate group is typed into the empty last row of the rebate-group dialog, another deleted with Entf.
// Every step that has to wait waits for what it needs (a window, the active window, a control, a row of a list),
// never for a time. Each case ends in what the program wrote, read back with cattool. Skipped where the X tools
// cannot be had.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "material/store/MmdInterface.h"

// A named namespace: the cases are built into one unit with the other runs on the X server.
namespace cataloguex {

namespace fs = std::filesystem;

#if defined(TENVARO_PROGRAM) && defined(CATTOOL_PROGRAM)

std::string Replaced(std::string text, const std::string& what, const std::string& by)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// The program a case runs: the one built beside the test, or the build TENVARO_XTEST_PROGRAM names.
std::string Program()
{
    return testsupport::XTestProgram(TENVARO_PROGRAM);
}

// cattool with the case's home; its output.
std::string CatTool(const std::string& home, const std::string& args)
{
    std::string out;
    LvRunProgram("TENVARO_HOME='" + home + "' '" + std::string(CATTOOL_PROGRAM) + "' " + args + " 2>&1", out);
    return out;
}

// For its lifetime the test's own process works in another home (the catalogue store and the registry follow
// TENVARO_HOME at each use).
class CHomeSwitch
{
public:
    explicit CHomeSwitch(const std::string& home)
    {
        const char* old = std::getenv("TENVARO_HOME");
        m_old = old ? old : "";
        setenv("TENVARO_HOME", home.c_str(), 1);
    }
    ~CHomeSwitch() { setenv("TENVARO_HOME", m_old.c_str(), 1); }

private:
    std::string m_old;
};

// Controls the steps name (tests/support/xdrive.md): the manufacturer in the navigator, a goods group there (its
// place below the manufacturer: 0 is "<neue Warengruppe>"), the editor's article number, the list's button "%", and
// the rebate-group dialog's grid (a cell by row and column: 0 the name, 1 the percentage) and OK.
const char* const kManufacturer = "kind=node item=Testwerk";
std::string Group(int place) { return "kind=node path~=^[^/]*/Testwerk/ row=" + std::to_string(place); }
const char* const kArticleNo = "win~=Kestrane id=9011";
const char* const kRebatesButton = "win~=Kestrane id=11003";
std::string RebateCell(int row, int col)
{
    return "win=Rabattgruppen id=10000 kind=cell row=" + std::to_string(row) + " col=" + std::to_string(col);
}
const char* const kRebatesOk = "win=Rabattgruppen id=1";

// The program started with a new LV; the tab "TB", the manufacturer chosen (its articles in the list).
const std::string kStart = R"(waitwin Kestrane 60
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:Kestrane@
)" + xc::ToTab("TB") + "waitfor " + kManufacturer + "\nclick " + kManufacturer + "\n";

const char* const kQuit = R"(key alt+d
@ACTIVE:Kestrane@
key b
sh for i in $(seq 150); do xdotool search --name Kestrane >/dev/null 2>&1 || exit 0; sleep 0.2; done; exit 1
)";

struct CatalogueCase
{
    const char* name;
    std::string steps;
    std::function<void(const std::string& home)> check;
};

const CatalogueCase kCases[] = {
    {"TheEditorShowsTheFirstArticleWhenTheListIsFilledAnew",
     // The manufacturer chosen: the editor shows its first article. Its second goods group chosen with the keys
     // (the list then begins with its first article): the editor shows that group's first article, whose short text
     // is then typed over.
     "@START@waitfor " + std::string(kArticleNo) + " text~=.\nshot catalogue_1_manufacturer\nkey Right\nkey Down\n"
     "key Down\nkey Down\nwaitfor " + xc::CatalogueListRow(0) + " col=0 item=R0001\nshot catalogue_2_group\nclick " +
         xc::kCatalogueShortText + R"(
key ctrl+a
type Rohr eins geändert
key Tab
shot catalogue_3_edited
@QUIT@)",
     [](const std::string& home) {
         EXPECT_EQ(CatTool(home, "article TW R0001"), "Rohr eins geändert\t10.01\n");
         EXPECT_EQ(CatTool(home, "article TW B0001"), "Bogen 1; verzinkt\t5.01\n");
     }},
    {"ANewGoodsGroupStandsInTheNavigatorAtOnceInItsPlace",
     // "<neue Warengruppe>" below the manufacturer, Return: the dialog; a name typed, Return. The navigator shows
     // one node more, the new group first (sorted by text): a click on it (its place, the first below
     // "<neue Warengruppe>") shows its empty list.
     R"(@START@key Right
key Down
key Return
waitwin Neue.Warengruppe 20
@ACTIVE:Neue.Warengruppe@
type Armaturen
shot catalogue_4_new_group
key Return
@ACTIVE:Kestrane@
)" + std::string("waitfor ") + Group(3) + "\nshot catalogue_5_group_shown\nclick " + Group(1) +
         " item~=^Armaturen\ngone " + xc::CatalogueListRow(0) + " item~=.\nshot catalogue_6_group_chosen\n@QUIT@",
     [](const std::string& home) {
         EXPECT_EQ(CatTool(home, "groups TW"), "W\tArmaturen\nW\tHB\nW\tHR\n");
     }},
    {"RebateGroupsAreTypedIntoTheEmptyRowOfTheirDialogAndDeleted",
     // The second article of the list clicked, the list's button "%": the dialog shows an empty row. A name typed
     // there and Return (which ends the cell's input and leaves the dialog open): a new group, with an empty row
     // below it; its percentage typed beside it. A second one typed, then deleted with Entf; OK.
     "@START@waitfor " + xc::CatalogueListRow(0) + " item~=.\nclick " + xc::CatalogueListRow(1) + " col=0\nwaitfor " +
         xc::CatalogueListRow(1) + " current=1\nclick " + kRebatesButton + R"(
waitwin Rabattgruppen 20
@ACTIVE:Rabattgruppen@
shot catalogue_7_rebates_empty
)" + "click " + RebateCell(0, 0) + R"(
type Armaturen
key Return
@ACTIVE:Rabattgruppen@
)" + "waitfor " + RebateCell(0, 0) + " item~=.\nclick " + RebateCell(0, 1) + "\ntype 10\nkey Return\nclick " +
         RebateCell(1, 0) + "\ntype Rohre\nkey Return\nwaitfor " + RebateCell(1, 0) +
         " item~=.\nshot catalogue_8_rebates_typed\nclick " + RebateCell(1, 0) + "\nkey Delete\ngone " +
         RebateCell(1, 0) + " item~=.\nshot catalogue_9_rebates_deleted\nclick " + kRebatesOk + R"(
@ACTIVE:Kestrane@
@QUIT@)",
     [](const std::string& home) { EXPECT_EQ(CatTool(home, "groups TW"), "W\tHB\nW\tHR\nR\tArmaturen\t10.00\tpercent\n"); }},
};

class CatalogueXSession : public ::testing::TestWithParam<CatalogueCase>
{
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

// The delivery: 20 bends in one goods group, 310 pipes in another, each with the rebate group "RG1".
void WriteDelivery(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n";
    char line[160];
    for (int i = 1; i <= 20; ++i) {
        std::snprintf(line, sizeof line, "A;N;B%04d;Bogen %d;verzinkt;STK;1;1;%d;RG1;HB;WB;;;;;;;;;1;;0;;;;;;;\r\n", i, i,
                      500 + i);
        out << line;
    }
    for (int i = 1; i <= 310; ++i) {
        std::snprintf(line, sizeof line, "A;N;R%04d;Rohr %d;verzinkt;MTR;1;1;%d;RG1;HR;WR;;;;;;;;;1;;0;;;;;;;\r\n", i, i,
                      1000 + i);
        out << line;
    }
}

// The case's own home in a folder of its own, with the delivery's catalogue made there by cattool and made the
// user's (writable); no window placement of an earlier run.
void MakeWritableCatalogue(const std::string& dir, const std::string& home)
{
    fs::create_directories(home);
    WriteDelivery(dir + "/lieferung.001");
    ASSERT_NE(CatTool(home, "import-datanorm TW Testwerk '" + dir + "/lieferung.001'").find("Testwerk.thb"),
              std::string::npos);
    {
        // A delivery's catalogue is protected; the user's own may be changed.
        CHomeSwitch there(home);
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        ASSERT_GE(CzanKatalog::InitializeWithoutGui(0, nullptr, false), 1);
        ASSERT_EQ(CzanKatalog::GetManager()->SetProtected(u"TW", 0), 1);
        MmdSaveAndUnlockDataSets(1);
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
    }
    ASSERT_EQ(CatTool(home, "list"), "TW\tTestwerk\tbeschreibbar\n");
}

TEST_P(CatalogueXSession, Case)
{
    const CatalogueCase& c = GetParam();
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string dir = testsupport::MakeTempDir("cataloguex");
    const std::string home = dir + "/home";
    MakeWritableCatalogue(dir, home);
    if (HasFatalFailure())
        return;
    std::string text = Replaced(Replaced(c.steps, "@START@", kStart), "@QUIT@", kQuit);
    text = Replaced(text, "@DIR@", dir);
    std::string out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(Program(), {}, text, dir + "/steps.txt", testsupport::GuiShotsDir(dir), home), out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    c.check(home);
}

// Two instances of the program, the second started beside the first when asked: the second only reads the
// catalogue. The second shows the manufacturer's articles; the first then changes the short text of B0001 and saves
// the text book (Projekt › Texthandbuch speichern), which gives up its hold on the catalogue; the second, its copy of
// the catalogue older than that, types a short text for B0002 and saves the text book too. The catalogue keeps the
// first one's change, and B0002 its text: the second wrote nothing.
TEST(TwoInstancesCatalogueXSession, TheSecondInstanceWritesNoCatalogue)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string dir = testsupport::MakeTempDir("cataloguetwice");
    const std::string home = dir + "/home";
    MakeWritableCatalogue(dir, home);
    if (HasFatalFailure())
        return;
    // Each instance with an LV of its own, so that its window is told apart by its title.
    for (const char* name : {"Erste", "Zweite"}) {
        LvFixtureSpec spec;
        spec.lose = spec.tradesPerLos = spec.titlesPerTrade = spec.positionsPerTitle = 1;
        spec.tenderers = 0;
        ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(dir + "/" + name + ".zlv"), spec));
    }
    const std::string first = "win~=^Erste.zlv ";
    const std::string second = "win~=^Zweite.zlv ";
    // The text book of an instance: the tab, the manufacturer, a row of the list, the editor's short text, OK of the
    // question a second instance asks.
    const auto textBook = [](const std::string& win) {
        return "click " + win + xc::Tab("TB") + "\nclick " + win + kManufacturer + "\nwaitfor " + win +
               " id=9000 kind=cell row=0 item~=.\n";
    };
    const auto shortText = [](const std::string& win) { return win + " id=9009"; };
    const auto saveTextBook = [](const std::string& win) {
        return "click " + win + " kind=menu item=Projekt\nclick kind=menu item='Texthandbuch speichern'\n";
    };
    const std::string steps =
        "waitwin Erste.zlv 60\n"
        "sh (setxkbmap -layout de -print | xkbcomp - \"$DISPLAY\") >/dev/null 2>&1 || true\n"
        "@ACTIVE:Erste.zlv@\n"
        "sh ( TENVARO_HOME='" + home + "' '" + Program() + "' '" + dir + "/Zweite.zlv' > '" + dir +
        "/second.txt' 2>&1 & )\n"
        "click class=QPushButton text=Ja\nwaitwin ^Zweite.zlv 120\n"
        // Both windows come up at one place (there is no window manager): the second is moved aside.
        "sh xdotool search --name '^Zweite.zlv' windowmove 360 170 windowsize 1030 820\n"
        "@FOCUS:^Zweite.zlv@\n" + textBook(second) + "waitfor " + shortText(second) + " text~='^Bogen 1'\n"
        "shot twicecatalogue_1_second\n"
        "@FOCUS:^Erste.zlv@\n" + textBook(first) + "waitfor " + shortText(first) + " text~='^Bogen 1'\n"
        "click " + shortText(first) + "\nkey ctrl+a\ntype Bogen eins A\nkey Tab\n" + saveTextBook(first) +
        "shot twicecatalogue_2_first_saved\n"
        "@FOCUS:^Zweite.zlv@\nclick " + second + " id=9000 kind=cell row=1 col=0\nwaitfor " + shortText(second) +
        " text~='^Bogen 2'\nclick " + shortText(second) + "\nkey ctrl+a\ntype Bogen zwei B\nkey Tab\n" +
        saveTextBook(second) + "shot twicecatalogue_3_second_saved\n";
    std::string out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(Program(), {dir + "/Erste.zlv"}, steps, dir + "/steps.txt",
                                     testsupport::GuiShotsDir(dir), home),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << out << "\nsecond instance:\n" << testsupport::ReadFile(dir + "/second.txt");
    EXPECT_EQ(CatTool(home, "article TW B0001"), "Bogen eins A\t5.01\n");
    EXPECT_EQ(CatTool(home, "article TW B0002"), "Bogen 2; verzinkt\t5.02\n");
}

INSTANTIATE_TEST_SUITE_P(Tab, CatalogueXSession, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) { return std::string(info.param.name); });

#endif

} // namespace cataloguex
