// The catalogue tab ("TB") in the real program on a real X server, with a catalogue made by cattool from a small
// DATANORM delivery (two goods groups, 20 and 310 articles), made a catalogue of the user's (writable):
//  - the editor shows the first article of the list whenever the list is filled anew (a manufacturer or a goods
//    group chosen in the navigator), without a click into the list;
//  - a new goods group made from the navigator's "<neue Warengruppe>" stands in the navigator at once, in its
//    sorted place;
//  - a rebate group is typed into the empty last row of the rebate-group dialog, another deleted with Entf.
// Every step that has to wait waits for what the screen shows (a window, the active window, pixels in an area),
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

// Conditions a step waits for (each a "sh" step that fails after a minute):
//   @ACTIVE:PATTERN@        the name of the window with the keyboard focus matches the pattern (grep -E);
//   @TEXT:W,H,X,Y@          the screen area shows something (text, a frame): its pixels are not all alike;
//   @BLANK:W,H,X,Y@         the screen area is (nearly) one colour.
std::string Conditions(std::string steps, const std::string& dir)
{
    const std::string probe = dir + "/probe.png";
    auto expand = [&](const std::string& tag, const std::function<std::string(const std::string&)>& make) {
        for (size_t at = steps.find("@" + tag + ":"); at != std::string::npos; at = steps.find("@" + tag + ":")) {
            const size_t from = at + tag.size() + 2;
            const size_t end = steps.find('@', from);
            steps.replace(at, end + 1 - at, make(steps.substr(from, end - from)));
        }
    };
    auto area = [&](const std::string& spec, const char* test) {
        std::vector<std::string> parts;
        std::istringstream in(spec);
        for (std::string p; std::getline(in, p, ',');)
            parts.push_back(p);
        const std::string geometry = parts.size() == 4 ? parts[0] + "x" + parts[1] + "+" + parts[2] + "+" + parts[3] : spec;
        return "sh end=$(($(date +%s) + 60)); while [ $(date +%s) -lt $end ]; do import -window root '" + probe +
               "' 2>/dev/null && [ \"$(convert '" + probe + "' -crop " + geometry +
               " +repage -format '%[fx:standard_deviation" + test + "?1:0]' info:)\" = 1 ] && exit 0; sleep 0.2; done; "
               "echo 'area " + spec + " never" + test + "' >&2; exit 1";
    };
    expand("ACTIVE", [](const std::string& pattern) {
        return "sh end=$(($(date +%s) + 60)); while [ $(date +%s) -lt $end ]; do xdotool getwindowfocus getwindowname "
               "2>/dev/null | grep -qE -- '" + pattern + "' && exit 0; sleep 0.2; done; echo 'no active window " +
               pattern + "' >&2; exit 1";
    });
    expand("TEXT", [&](const std::string& spec) { return area(spec, ">0.05"); });
    // A wholly even area has no deviation to compare (ImageMagick gives NaN): its extremes are equal.
    expand("BLANK", [&](const std::string& spec) { return area(spec, "<0.05||maxima==minima"); });
    return steps;
}

// Screen places (1400 x 1000 screen, the main window at 0,0 in its default size 1150 x 900):
//   the tab "TB" 101 101; the navigator's rows at y = 127 (root), 145, 163 (the manufacturer), 181, 199, 217, 235,
//   their texts from x = 91 (row 4 is the first below the manufacturer); the editor's "Artikel-Nr." 414 309 (90 x 12), "Kurztext" 606 137; the list's button
//   "%" 559 527, its first row 320 561 (500 x 14); the rebate-group dialog: the grid's first row at y = 301 and the
//   second at 320, "Bezeichnung" from x = 390 (its cell 482), "Rab. %" 620, OK 631 533.
//
// The program started with a new LV; the tab "TB", the manufacturer chosen (its articles in the list).
const char* const kStart = R"(waitwin Kestrane 60
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:Kestrane@
click 101 101
@TEXT:60,12,70,158@
click 95 163
)";

const char* const kQuit = R"(key alt+d
@ACTIVE:Kestrane@
key b
sh for i in $(seq 150); do xdotool search --name Kestrane >/dev/null 2>&1 || exit 0; sleep 0.2; done; exit 1
)";

struct CatalogueCase
{
    const char* name;
    const char* steps;
    std::function<void(const std::string& home)> check;
};

const CatalogueCase kCases[] = {
    {"TheEditorShowsTheFirstArticleWhenTheListIsFilledAnew",
     // The manufacturer chosen: the editor shows its first article. Its second goods group chosen with the keys:
     // the editor shows that group's first article, whose short text is then typed over.
     R"(@START@@TEXT:90,12,414,309@
shot catalogue_1_manufacturer
key Right
key Down
key Down
key Down
@TEXT:90,12,414,309@
shot catalogue_2_group
click 606 137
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
     // one node more, the new group first (sorted by text): a click on it shows its empty list.
     R"(@START@key Right
key Down
key Return
waitwin Neue.Warengruppe 20
@ACTIVE:Neue.Warengruppe@
type Armaturen
shot catalogue_4_new_group
key Return
@ACTIVE:Kestrane@
@TEXT:80,12,91,229@
shot catalogue_5_group_shown
click 120 199
@BLANK:500,14,320,561@
shot catalogue_6_group_chosen
@QUIT@)",
     [](const std::string& home) {
         EXPECT_EQ(CatTool(home, "groups TW"), "W\tArmaturen\nW\tHB\nW\tHR\n");
     }},
    {"RebateGroupsAreTypedIntoTheEmptyRowOfTheirDialogAndDeleted",
     // The second article of the list clicked, the list's button "%": the dialog shows an empty row. A name typed
     // there and Return (which ends the cell's input and leaves the dialog open): a new group, with an empty row
     // below it; its percentage typed beside it. A second one typed, then deleted with Entf; OK.
     R"(@START@@TEXT:300,12,320,561@
click 400 588
@TEXT:90,12,414,309@
click 559 527
waitwin Rabattgruppen 20
@ACTIVE:Rabattgruppen@
shot catalogue_7_rebates_empty
click 482 301
type Armaturen
key Return
@ACTIVE:Rabattgruppen@
@TEXT:150,12,390,295@
click 620 301
type 10
key Return
click 482 320
type Rohre
key Return
@TEXT:150,12,390,314@
shot catalogue_8_rebates_typed
click 482 320
key Delete
@BLANK:150,12,390,314@
shot catalogue_9_rebates_deleted
click 631 533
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

TEST_P(CatalogueXSession, Case)
{
    const CatalogueCase& c = GetParam();
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no xsession tool here";
    // The case's own home: the catalogue made there by cattool; no window placement of an earlier run.
    const std::string dir = testsupport::MakeTempDir("cataloguex");
    const std::string home = dir + "/home";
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
    ASSERT_EQ(CatTool(home, "list"), "TW\tTestwerk\twritable\n");
    std::string text = Replaced(Replaced(c.steps, "@START@", kStart), "@QUIT@", kQuit);
    text = Conditions(Replaced(text, "@DIR@", dir), dir);
    std::string out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(Program(), {}, text, dir + "/steps.txt", testsupport::GuiShotsDir(dir), home), out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    c.check(home);
}

INSTANTIATE_TEST_SUITE_P(Tab, CatalogueXSession, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CatalogueCase>& info) { return std::string(info.param.name); });

#endif

} // namespace cataloguex
