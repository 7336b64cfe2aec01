// The rest of a tendering engineer's day in the real program on a real X server, one case per thing that has to hold
// at the screen: the import page takes a typed GAEB name (its type, its header, Return imports at once, the chooser
// opens on its type and folder, the keyboard starts in the name), also while a saved LV is open (a new LV); the LV tree's "<neu...>" entries keep their view
// inside the main window; the project manager's "Bauherr" criterion finds the LVs whose client holds the words, as
// lvtool's search does; after closing an LV the open dialog starts in its folder, never in the program's own; each
// file chooser starts in the folder last used for its kind of file, else in the user's documents folder; an
// article of a catalogue made from a DATANORM delivery, taken into a title, gets the next free number there and
// the D83 export carries it; the address editor's labels show whole; the texts before and after a title are
// written in the font the settings name.
// Every step that has to wait waits for what the screen shows (a window, the active window, pixels in an area, a
// file), never for a time. Each case ends in what the program wrote, read back with lvtool. Skipped where the X
// tools or the outside GAEB files are not there.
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
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/ui/ExchangeUiIds.h"

// A named namespace: the cases are built into one unit with the other runs on the X server.
namespace workdayx {

namespace fs = std::filesystem;

#if defined(TENVARO_PROGRAM) && defined(LVTOOL_PROGRAM)

// The home of the running case, which the program and lvtool share (never the test process's home, where an earlier
// case's program may have set up a project index that lvtool would then keep and trust).
std::string g_caseHome;

std::string Tool(const std::string& args)
{
    std::string out;
    LvRunProgram("TENVARO_HOME='" + g_caseHome + "' " + std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1", out);
    return out;
}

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

// What a case starts from, in the case's folder: "none" no file (the program starts with a new LV), the first
// lot's D83 beside as "los1.d83" and the second lot's in a folder "gaeb" as "los2.D83"; "los1" the first lot's LV
// given on the command line (the second lot's D83 beside as "los2.d83"); "search" the program with a new LV and a
// folder "lvs" holding the first lot's LV in a subfolder and the second lot's beside it; "catalogue" the second
// lot's LV (trades and titles) given on the command line and, in the program's home, a catalogue made by cattool
// from a small DATANORM delivery of two ball valves; "font" the second lot's LV with the settings' text font a large
// monospaced one.
struct WorkdayCase
{
    const char* name;
    const char* start;
    std::string steps; // "@DIR@" stands for the case's folder
    std::function<void(const std::string& dir)> check;
};

// Controls the steps name (tests/support/xdrive.md): the import page's project field of "Daten aus der GAEB-Datei"
// and its OK (the export page's OK); the project view's label "Projektnr."; the LV tree's free space below its rows;
// the project manager's "Pfad", "Öffnen" and the first row of its list; the address editor's label "Land/PLZ/Ort".
const std::string kImportProject = xc::ExchangeControl("Import", IDC_GAEB_PROJECT);
const std::string kProjectLabel = "win~=Kestrane class=QLabel text=Projektnr.";
const char* const kManagerPath = "win=Projekt-Manager id=1216";
const char* const kManagerOpen = "win=Projekt-Manager id=1077";
const char* const kManagerFirst = "win=Projekt-Manager id=1147 kind=cell row=0 col=0";
const char* const kPlaceLabel = "win~=Kestrane class=QLabel text=Land/PLZ/Ort";

const char* const kStart = R"(waitwin Kestrane 60
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:Kestrane@
)";

const char* const kQuit = R"(key alt+d
@ACTIVE:Kestrane@
key b
@NOWIN:Kestrane@
@ENDED@
)";

// Datei › Import on the new LV: the import page with the keyboard in "Dateiname".
const char* const kImport = R"(key alt+d
key i
waitwin Import 20
@ACTIVE:Import@
)";

// Saves the new LV under the name given after it ("@SAVE@NAME" ... ).
const char* const kSaveNew = R"(key ctrl+s
waitwin Speichern 20
@ACTIVE:Speichern@
)";

// The tree opened whole (keypad *) from its root (a click into the tree's free space gives it the keyboard).
const std::string kTreeOpen = R"(click win~=Kestrane class=QTreeWidget at=50%,-10
key Home
key KP_Multiply
)";

// The placeholder view stands in the editor pane: the project view's labels are gone from there, the menu is still
// in sight and the program shows one window only (the view it replaced may take a moment to be unmapped on a busy
// server, so the count is waited for; a view of its own on the screen stays and fails the step).
const std::string kPlaceholderInside = "gone " + kProjectLabel + R"(
waitfor win~=Kestrane class=QMenuBar kind=menu item=Datei
sh for i in $(seq 200); do n=$(xdotool search --onlyvisible --class Tenvaro | wc -l); [ "$n" = 1 ] && exit 0; sleep 0.1; done; echo "$n windows shown:" >&2; for w in $(xdotool search --onlyvisible --class Tenvaro); do xdotool getwindowname $w >&2; done; exit 1
)";

const WorkdayCase kCases[] = {
    {"ATypedNameTakesItsTypeAndHeaderOnTabAndReturnImportsAtOnce", "none",
     // No click: the keyboard is in "Dateiname" when the page opens. Tab completes the name (type D83 and the
     // header shown); back in the name, Return imports.
     R"(@START@@IMPORT@type @DIR@/los1.d83
key Tab
waitfor )" + kImportProject + R"( text~=.
shot workday_import_1_tab
key shift+Tab
key Return
waitwin Unbenannt.\* 60
@SAVE@type @DIR@/los1.zlv
key Return
waitwin los1.zlv 30
@QUIT@)",
     [](const std::string& dir) {
         const std::string out = Tool("positions '" + dir + "/los1.zlv'");
         EXPECT_NE(out.find("1.10\t-\t1.000\tpsch\t"), std::string::npos) << out;
     }},
    {"ReturnInTheNameImportsAtOnce", "none",
     R"(@START@@IMPORT@type @DIR@/los1.d83
key Return
waitwin Unbenannt.\* 60
shot workday_import_2_return
@SAVE@type @DIR@/los1.zlv
key Return
waitwin los1.zlv 30
@QUIT@)",
     [](const std::string& dir) {
         const std::string out = Tool("positions '" + dir + "/los1.zlv'");
         EXPECT_NE(out.find("1.10\t-\t1.000\tpsch\t"), std::string::npos) << out;
     }},
    {"TheChooserOpensOnTheTypeAndFolderOfTheTypedName", "none",
     // A name in "gaeb" typed, Tab to "...", space: the chooser shows that folder's D83 files; the other D83 of
     // that folder is chosen by its bare name, its header shown, and imported with OK.
     R"(@START@@IMPORT@type @DIR@/gaeb/los2.D83
key Tab
waitfor )" + kImportProject + R"( text~=.
key space
waitwin GAEB.importieren 20
@ACTIVE:GAEB.importieren@
shot workday_import_3_chooser
type other.d83
key Return
waitwin Import 20
@ACTIVE:Import@
waitfor )" + kImportProject + R"( text~=.
shot workday_import_4_chosen
click )" + xc::ExchangeOk("Import") + R"(
waitwin Unbenannt.\* 60
@SAVE@type @DIR@/other.zlv
key Return
waitwin other.zlv 30
@QUIT@)",
     [](const std::string& dir) {
         const std::string out = Tool("positions '" + dir + "/other.zlv'");
         EXPECT_NE(out.find("1.10\t-\t1.000\tpsch\t"), std::string::npos) << out;
     }},
    {"AD83ImportedWhileASavedLvIsOpenBecomesANewLv", "los1",
     // The first lot's LV open as saved: Datei › Import of the second lot's D83 makes a new LV of it (no question,
     // as the saved LV has no changes), which is saved under its own name; the first lot's LV stays as it was.
     R"(waitwin zlv 60
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:zlv@
waitfor )" + kProjectLabel + R"(
@IMPORT@type @DIR@/los2.d83
key Return
waitwin Unbenannt.\* 60
shot workday_import_over_saved_lv
@SAVE@type @DIR@/los2.zlv
key Return
waitwin los2.zlv 30
@QUIT@)",
     [](const std::string& dir) {
         const std::string second = Tool("positions '" + dir + "/los2.zlv'");
         EXPECT_NE(second.find("1.2.30\t-\t1.000\tpsch\t"), std::string::npos) << second;
         const std::string first = Tool("positions '" + dir + "/los1.zlv'");
         EXPECT_NE(first.find("1.10\t-\t1.000\tpsch\t"), std::string::npos) << first;
         EXPECT_EQ(first.find("1.2.30\t"), std::string::npos) << first;
     }},
    {"TheNewEntriesOfTheTreeKeepTheirViewInsideTheMainWindow", "los1",
     // "<neuer Titel>" right below the root: the placeholder view takes the project view's place.
     R"(waitwin zlv 60
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:zlv@
waitfor )" + kProjectLabel + R"(
@TREE@key Down
@INSIDE@shot workday_tree_1_new_title
@QUIT@)",
     [](const std::string&) {}},
    {"TheBuilderCriterionFindsTheLvsWhoseClientHoldsTheWord", "search",
     // Datei › Projekt-Manager, a word of the client's name as "Bauherr" (its mnemonic), the folder typed into
     // "Pfad" (subfolders searched), Return searches; the one LV found is opened from the list.
     R"(@START@key alt+d
key m
waitwin Projekt-Manager 20
@ACTIVE:Projekt-Manager@
key alt+b
type Hochwasserschutz
)" + std::string("click ") + kManagerPath + R"(
key ctrl+a
type @DIR@/lvs
key Return
)" + std::string("waitfor ") + kManagerFirst + R"( item~=.
shot workday_search_1_found
)" + std::string("click ") + kManagerFirst + "\nclick " + kManagerOpen + R"(
waitwin los1.zlv 60
@QUIT@)",
     [](const std::string& dir) {
         const std::string found = Tool("search '" + dir + "/lvs' --builder Hochwasserschutz --subfolders");
         EXPECT_EQ(found, dir + "/lvs/2026/los1.zlv\n");
         EXPECT_EQ(Tool("search '" + dir + "/lvs' --builder 'grimma stadt' --subfolders"), dir + "/lvs/los2.zlv\n");
     }},
    {"AfterClosingCtrlOOpensInTheFolderOfTheLastLv", "los1",
     // The LV given on the command line, Datei › Schließen, Ctrl+O: the dialog shows the LV's folder, so its bare
     // name opens it; its list gives the LV's size, type and date by the program's locale (de_DE), though the
     // session is not German (C.UTF-8, as every test's). The project folder proposed is in the user's documents (here
     // below the test's home).
     R"(waitwin zlv 60
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:zlv@
key alt+d
key c
waitwin Unbenannt 30
@ACTIVE:Unbenannt@
key ctrl+o
waitwin Öffnen 20
@ACTIVE:Öffnen@
waitfor win~=Öffnen kind=node col=0 item=los1.zlv
waitfor win~=Öffnen kind=node col=1 item~=^[0-9]+,[0-9]{2}.KiB$
waitfor win~=Öffnen kind=node col=2 item=LV-Datei
waitfor win~=Öffnen kind=node col=3 item~=^[0-9]{2}[.][0-9]{2}[.]20[0-9]{2}.[0-9]{2}:[0-9]{2}
shot workday_folders_1_open
type los1.zlv
key Return
waitwin los1.zlv 30
@QUIT@)",
     [](const std::string& dir) {
         EXPECT_TRUE(fs::is_directory(dir + "/home/Documents/Zanvik Projects"));
         EXPECT_FALSE(fs::exists(dir + "/home/drives/c/Users"));
     }},
    {"ACatalogueArticleTakenIntoATitleGetsTheNextFreeNumber", "catalogue",
     // Title 1.1 (numbers 10 and 20), a click into its first row, Ctrl+F: the catalogue's search; the start of a
     // short text in its filter leaves one article, quantity 25, Return, OK. The article stands above 10 with a number
     // ("Pos." shows it), is saved, and the D83 written from the LV carries its OZ.
     R"(waitwin zlv 60
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:zlv@
@TREE@key Down
key Down
key Down
key Down
)" + std::string("waitfor ") + xc::GridCell(0, 1) + " item~=.\nclick " + xc::GridCell(0, 6) + R"(
key ctrl+f
waitwin Texthandbuch 30
@ACTIVE:Texthandbuch@
)" + std::string("click ") + xc::kSearchTextFilter + R"(
type Kugelhahn DN 2
)" + std::string("gone ") + xc::SearchRow(1) + " item~=.\nclick " + xc::SearchCell(0, 0) + R"(
type 25
key Return
shot workday_catalogue_1_chosen
)" + std::string("click ") + xc::kSearchOk + R"(
@ACTIVE:zlv@
)" + std::string("waitfor ") + xc::GridCell(0, 4) + " item~=^Kugelhahn\nwaitfor " + xc::GridCell(0, 1) + R"( item~=.
shot workday_catalogue_2_taken
key ctrl+s
@ACTIVE:^los2\.zlv - @
@QUIT@)",
     [](const std::string& dir) {
         const std::string positions = Tool("positions '" + dir + "/los2.zlv' 1.1");
         EXPECT_NE(positions.find("1.1.1\t-\t25.000\t"), std::string::npos) << positions;
         EXPECT_NE(positions.find("Kugelhahn DN 20"), std::string::npos) << positions;
         Tool("export '" + dir + "/los2.zlv' '" + dir + "/los2.d83' --phase 83");
         std::ifstream in(dir + "/los2.d83", std::ios::binary);
         std::stringstream bytes;
         bytes << in.rdbuf();
         EXPECT_NE(bytes.str().find("2101010001"), std::string::npos) << bytes.str().substr(0, 2000);
         EXPECT_EQ(bytes.str().find("2101010000"), std::string::npos);
     }},
    {"TheAddressEditorShowsLandPlzOrtWhole", "los1",
     // The address book's tab: the editor stands in the editor pane; its label "Land/PLZ/Ort" is on one line, its
     // end ("Ort") beside its start where a label cut after "Land/PLZ/" shows nothing.
     R"(waitwin zlv 60
@ACTIVE:zlv@
)" + xc::ToTab("AD") + "waitfor " + kPlaceLabel + R"(
shot workday_labels_1_address
)" + std::string("waitfor ") + kPlaceLabel + R"( whole=1
@QUIT@)",
     [](const std::string&) {}},
    {"TheTextsOfATitleAreWrittenInTheFontOfTheSettings", "font",
     // Title 1.1's tab "Vortext", a click into the text, ten narrow letters typed: in the settings' font (16 pt,
     // monospaced) they reach far beyond where the desktop's proportional font would end them.
     R"(waitwin zlv 60
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:zlv@
@TREE@key Down
key Down
key Down
key Down
)" + std::string("waitfor ") + xc::GridCell(0, 1) + " item~=.\n" + xc::ToTab("Vortext") + "click " + xc::kTextEditor + R"(
key ctrl+Home
type iiiiiiiiii
)" + std::string("shows ") + xc::kTextEditor + R"( part=86,11,40,14
shot workday_font_1_pretext
key ctrl+s
@ACTIVE:^los2\.zlv - @
@QUIT@)",
     [](const std::string& dir) {
         // The font is the editor's, not the text's: the text is stored plain.
         CDaoDatabase db;
         db.Open(CString::FromUtf8(dir + "/los2.zlv"));
         CDaoRecordset rs(&db);
         rs.Open(dbOpenSnapshot, u"SELECT ST_PreText FROM Structure WHERE ST_Name = 'Ablaufplanung'", dbForwardOnly);
         ASSERT_FALSE(rs.IsEOF());
         EXPECT_EQ(rs.GetFieldValue(0).GetString().ToUtf8(), "iiiiiiiiii");
         rs.Close();
         db.Close();
     }},
    {"EveryExchangeChooserStartsInTheFolderOfTheLastExchange", "none",
     // A D83 imported from "gaeb" (its name typed) and saved; the export's chooser of D81 files, never used before,
     // shows the folder of that import (the exchange pages share one folder), so the bare name typed there is
     // written into "gaeb". Then, on a new LV, the import's chooser shows "gaeb" again: the bare name of the other
     // D83 there imports it.
     R"(@START@@IMPORT@type @DIR@/gaeb/los2.D83
key Return
waitwin Unbenannt.\* 60
@SAVE@type @DIR@/los2.zlv
key Return
waitwin los2.zlv 30
@ACTIVE:los2.zlv@
key alt+d
key x
waitwin Export 20
@ACTIVE:Export@
key Tab
key space
waitwin GAEB.exportieren 20
@ACTIVE:GAEB.exportieren@
shot workday_folders_2_export_chooser
type aus.d81
key Return
@ACTIVE:Export@
shot workday_folders_3_export_page
)" + std::string("click ") + xc::ExchangeOk("Export") + R"(
@FILE:@DIR@/gaeb/aus.d81@
@ACTIVE:los2.zlv@
key alt+d
key c
waitwin Unbenannt 30
@ACTIVE:Unbenannt@
@IMPORT@type x.d83
key Tab
key space
waitwin GAEB.importieren 20
@ACTIVE:GAEB.importieren@
shot workday_folders_4_import_chooser
type other.d83
key Return
@ACTIVE:Import@
)" + std::string("waitfor ") + kImportProject + " text~=.\nclick " + xc::ExchangeOk("Import") + R"(
waitwin Unbenannt.\* 60
@SAVE@type @DIR@/other.zlv
key Return
waitwin other.zlv 30
@QUIT@)",
     [](const std::string& dir) {
         EXPECT_TRUE(fs::exists(dir + "/gaeb/aus.d81"));
         EXPECT_FALSE(fs::exists(dir + "/home/Documents/aus.d81"));
         const std::string out = Tool("positions '" + dir + "/other.zlv'");
         EXPECT_NE(out.find("1.10\t-\t1.000\tpsch\t"), std::string::npos) << out;
     }},
};

class WorkdayXSession : public ::testing::TestWithParam<WorkdayCase>
{
};

void PrintTo(const WorkdayCase& c, std::ostream* os) { *os << c.name; }

// lvtool's import in the case's home; its exit status.
int Import(const std::string& gaeb, const std::string& lv, std::string& out)
{
    return testsupport::RunCommand("TENVARO_HOME='" + g_caseHome + "' '" + std::string(LVTOOL_PROGRAM) + "' import '" +
                                       gaeb + "' '" + lv + "' --yes 2>&1",
                                   out);
}

// Makes what the case starts from; the program's arguments.
std::vector<std::string> Prepare(const WorkdayCase& c, const std::string& dir)
{
    const std::string los1 = testsupport::OutsideGaeb90("LV_Los01.D83");
    const std::string los2 = testsupport::OutsideGaeb90("LV_Los02.D83");
    std::string out;
    const std::string start = c.start;
    if (start == "los1") {
        EXPECT_EQ(Import(los1, dir + "/los1.zlv", out), 0) << out;
        fs::copy_file(los2, dir + "/los2.d83");
        return {dir + "/los1.zlv"};
    }
    if (start == "search") {
        fs::create_directories(dir + "/lvs/2026");
        EXPECT_EQ(Import(los1, dir + "/lvs/2026/los1.zlv", out), 0) << out;
        EXPECT_EQ(Import(los2, dir + "/lvs/los2.zlv", out), 0) << out;
        // The second lot's client is another one.
        CDaoDatabase db;
        db.Open(CString::FromUtf8(dir + "/lvs/los2.zlv"));
        db.Execute(u"UPDATE Address SET ADR_Name = 'Stadt Grimma' WHERE ADR_ID = 'BH'");
        db.Close();
        return {};
    }
    if (start == "catalogue" || start == "font") {
        const std::string lv = dir + "/los2.zlv";
        EXPECT_EQ(Import(los2, lv, out), 0) << out;
        const std::string home = g_caseHome;
        fs::create_directories(home + "/Kalkulation");
        if (start == "font") {
            // The text font of the settings, as the options page stores it.
            fs::create_directories(home + "/registry");
            std::ofstream(home + "/registry/user.reg", std::ios::binary)
                << "; Tenvaro registry, format 1\n\n[Software\\Zanvik GmbH\\Zanvik LV 3\\Settings]\n"
                   "\"FontSize\"=sz:\"160\"\n\"FontName\"=sz:\"DejaVu Sans Mono\"\n";
            return {lv};
        }
#if defined(CATTOOL_PROGRAM)
        // A wholesaler's DATANORM delivery of two articles, made into a catalogue as the program's users do.
        std::ofstream(dir + "/armaturen.001", std::ios::binary)
            << "V;050;A;20240301;EUR;Lieferung Armaturen;Teil 1;KW;\r\n"
               "A;N;KH15;Kugelhahn DN 15;verchromt;STK;1;1;1280;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
               "A;N;KH20;Kugelhahn DN 20;verchromt;STK;1;1;1690;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
        EXPECT_EQ(LvRunProgram("TENVARO_HOME='" + home + "' " + std::string(CATTOOL_PROGRAM) +
                                   " import-datanorm KW Kugelwerk '" + dir + "/armaturen.001' 2>&1",
                               out),
                  0)
            << out;
#else
        ADD_FAILURE() << "cattool is not built";
#endif
        return {lv};
    }
    fs::copy_file(los1, dir + "/los1.d83");
    fs::create_directories(dir + "/gaeb");
    fs::copy_file(los2, dir + "/gaeb/los2.D83");
    fs::copy_file(los1, dir + "/gaeb/other.d83");
    return {};
}

TEST_P(WorkdayXSession, Case)
{
    const WorkdayCase& c = GetParam();
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (testsupport::OutsideGaeb90("LV_Los01.D83").empty() || !fs::exists(testsupport::OutsideGaeb90("LV_Los02.D83")))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("workdayx");
    const std::string home = dir + "/home";
    fs::create_directories(home);
    g_caseHome = home;
    const std::vector<std::string> args = Prepare(c, dir);
    std::string text = c.steps;
    for (const auto& [tag, part] : {std::pair<const char*, std::string>{"@START@", kStart},
                                    {"@QUIT@", kQuit},
                                    {"@IMPORT@", kImport},
                                    {"@SAVE@", kSaveNew},
                                    {"@TREE@", kTreeOpen},
                                    {"@INSIDE@", kPlaceholderInside}})
        text = Replaced(text, tag, part);
    text = Replaced(text, "@DIR@", dir);
    std::string out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(Program(), args, text, dir + "/steps.txt", testsupport::GuiShotsDir(dir), home),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Day, WorkdayXSession, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WorkdayCase>& info) { return std::string(info.param.name); });

#endif

} // namespace workdayx
