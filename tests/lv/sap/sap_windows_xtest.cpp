// The SAP windows of the real program on a real X server, driven through the menus: Projekt › "Vorgabewerte für
// Rabatte" opens and works on a real LV of the edition with the SAP connection and is greyed for an LV that has no
// place for the defaults; a failed login (the test SAP system refusing the password, a port with nothing
// listening) says why in a German sentence, copied from the box with Ctrl+C, while the technical line goes to the
// log (the program's error output). Every step waits for what the screen shows, never for a time. Skipped where the
// X tools, python3's tkinter (which reads the clipboard) or the outside GAEB files are not there.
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
#include "SapTestServer.h"
#include "TestHome.h"

namespace sapwindowsx {

namespace fs = std::filesystem;

#if defined(TENVARO_PROGRAM) && defined(LVTOOL_PROGRAM)

// The program a case runs: the one built beside the test, or the build TENVARO_XTEST_PROGRAM names.
std::string Program()
{
    return testsupport::XTestProgram(TENVARO_PROGRAM);
}

std::string Sql(const std::string& path, const std::string& query)
{
    std::string out;
    testsupport::RunCommand("sqlite3 -separator '|' '" + path + "' \"" + query + "\"", out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string Replaced(std::string text, const std::string& what, const std::string& by)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A condition the driver has no step for (a "sh" step that fails after a minute):
//   @CLIP:FILE@           the clipboard's text, written to the file once there is one (the file stays empty when
//                         none comes within a minute: the case then fails on what the box said).
std::string Conditions(std::string steps)
{
    const std::string tag = "@CLIP:";
    for (size_t at = steps.find(tag); at != std::string::npos; at = steps.find(tag)) {
        const size_t from = at + tag.size();
        const size_t end = steps.find('@', from);
        const std::string file = steps.substr(from, end - from);
        steps.replace(at, end + 1 - at,
                      "sh end=$(($(date +%s) + 60)); while [ $(date +%s) -lt $end ]; do python3 -c 'import tkinter; "
                      "r = tkinter.Tk(); r.withdraw(); print(r.clipboard_get(type=\"UTF8_STRING\"))' > '" +
                          file + "' 2>/dev/null && [ -s '" + file +
                          "' ] && exit 0; sleep 0.2; done; echo 'no text on the clipboard' >&2; exit 0");
    }
    return steps;
}

// Controls the steps name (tests/support/xdrive.md): the Projekt menu's item "Vorgabewerte für Rabatte"; the rebate
// defaults dialog's grid (row 0 is level 204: column 1 its name, 2 its value) and its button for the whole (the
// project or the title chosen); the main window's status bar.
const std::string kDefaultsItem = "class=QMenu kind=menu item=\"Vorgabewerte für Rabatte\"";
const std::string kLevel204 = "win~=^Vorgabewerte id=1151 kind=cell row=0";
const std::string kWhole = "win~=^Vorgabewerte id=1325";
const std::string kStatusBar = "win~=zlv class=QStatusBar";

const char* const kOpened = R"(waitwin zlv 60
# A German keyboard once the window is there: a server without clients resets its keyboard when the last one leaves.
sh (setxkbmap -layout de -print | xkbcomp - "$DISPLAY") >/dev/null 2>&1 || true
@ACTIVE:zlv@
)";

const char* const kQuit = R"(key alt+d
@ACTIVE:zlv@
key b
sh for i in $(seq 300); do xdotool search --name 'zlv' >/dev/null 2>&1 || exit 0; sleep 0.2; done; exit 1
)";

struct SapWindowsCase
{
    const char* name;
    const char* edition; // of the program and of the LV lvtool makes
    std::string steps;   // "@DIR@" stands for the case's folder
    std::function<void(const std::string& dir, const std::string& out)> check;
};

const SapWindowsCase kCases[] = {
    {"RebateDefaultsOpenAndWorkOnAnLvOfTheSapEdition", "TormakViaLV",
     // Projekt › "Vorgabewerte für Rabatte" (the menu's last item, black), the value of level 204 typed, the whole
     // project asked for and confirmed; saved, the program ended.
     std::string(R"(@OPENED@key alt+p
waitfor )") + kDefaultsItem + R"( enabled=1
shot sapwin_rebates_1_menu
key Up
key Return
waitwin Vorgabewerte 20
@ACTIVE:Vorgabewerte@
waitfor )" + kLevel204 + R"( col=1 item~=.
shot sapwin_rebates_2_dialog
click )" + kLevel204 + R"( col=2
key F2
type 3
key Return
@ACTIVE:Vorgabewerte@
shot sapwin_rebates_3_typed
click )" + kWhole + R"(
@ACTIVE:^Tormak LV$@
shot sapwin_rebates_4_question
key j
@ACTIVE:zlv@
key ctrl+s
@ACTIVE:^los1.zlv - Tormak LV$@
shot sapwin_rebates_5_applied
@QUIT@)",
     [](const std::string& dir, const std::string&) {
         const std::string lv = dir + "/los1.zlv";
         EXPECT_EQ(Sql(lv, "SELECT substr(PRJ_SapRebateDefaults, 1, 17) FROM Project"), "204;3.00;225;0.00");
         // Every position of the LV carries the default in its SAP levels, after the list price.
         const std::string positions = Sql(lv, "SELECT COUNT(*) FROM Position");
         EXPECT_NE(positions, "0");
         EXPECT_EQ(Sql(lv, "SELECT COUNT(*) FROM Position WHERE POS_CalcField LIKE '%SAP:10;%;204;3.00%'"), positions)
             << Sql(lv, "SELECT POS_ID, POS_CalcField FROM Position");
     }},
    {"RebateDefaultsAreGreyedForAnLvWithoutTheirPlace", "",
     // The plain edition's LV has no field for the defaults: the item is greyed and a click on it does nothing,
     // the menu is closed with Escape and the program ends without a box in the way.
     std::string(R"(@OPENED@key alt+p
waitfor )") + kDefaultsItem + R"( enabled=0
shot sapwin_greyed_1_menu
click )" + kDefaultsItem + R"( enabled=0
key Escape
key Escape
@ACTIVE:zlv@
@QUIT@)",
     [](const std::string&, const std::string& out) {
         EXPECT_EQ(out.find("Item not found"), std::string::npos) << out;
     }},
    {"AFailedLoginSaysWhyInGermanAndLogsTheTechnicalLine", "TormakViaLV",
     // Projekt › Anmeldung: a wrong password for the test SAP system, then a logon id whose address has nothing
     // listening; each box copied with Ctrl+C and closed, the dialog back each time, cancelled at the end.
     std::string(R"(@OPENED@key alt+p
waitfor )") + kDefaultsItem + R"( enabled=1
key Up
key Up
key Return
waitwin Anmeldung 20
@ACTIVE:Anmeldung@
type TST
key Tab
type tester
key Tab
type falsch-123
key Tab
type DE
key Return
@ACTIVE:^Tormak LV$@
shot sapwin_login_1_refused
key ctrl+c
@CLIP:@DIR@/refused.txt@
key Return
@ACTIVE:Anmeldung@
key shift+Tab
key shift+Tab
type TOT
key Tab
key Tab
type Ge-heim 7
key Return
@ACTIVE:^Tormak LV$@
shot sapwin_login_2_unreachable
key ctrl+c
@CLIP:@DIR@/unreachable.txt@
key Return
@ACTIVE:Anmeldung@
key Escape
sh for i in $(seq 300); do xdotool search --name Anmeldung >/dev/null 2>&1 || exit 0; sleep 0.2; done; exit 1
shot sapwin_login_3_log
# Back to the main window by a click on its status bar (without a window manager nobody hands the keyboard back).
click )" + kStatusBar + R"(
@ACTIVE:zlv@
@QUIT@)",
     [](const std::string& dir, const std::string& out) {
         const std::string refused = ReadText(dir + "/refused.txt");
         EXPECT_NE(refused.find("\nDas SAP-System „TST“ hat die Anmeldung abgelehnt: Benutzername oder Kennwort ist "
                                "falsch.\n"),
                   std::string::npos)
             << refused;
         const std::string unreachable = ReadText(dir + "/unreachable.txt");
         EXPECT_NE(unreachable.find("\nDas SAP-System „TOT“ ist nicht erreichbar: unter seiner Adresse in der "
                                    "Anmeldeliste antwortet kein Server. Bitte prüfen Sie die Netzwerkverbindung und "
                                    "die Adresse.\n"),
                   std::string::npos)
             << unreachable;
         for (const std::string* box : {&refused, &unreachable})
             for (const char* word : {"RFC_", "Error group", "Couldn't", "falsch-123", "Ge-heim"})
                 EXPECT_EQ(box->find(word), std::string::npos) << word << " in " << *box;
         // The technical lines are in the log, the passwords nowhere.
         EXPECT_NE(out.find("SAP RfcOpenEx TST: Error group 1, Key RFC_ERROR_LOGON_FAILURE"), std::string::npos)
             << out;
         EXPECT_NE(out.find("SAP RfcOpenEx TOT: Error group 2, Key RFC_ERROR_COMMUNICATION, Message "),
                   std::string::npos)
             << out;
         EXPECT_NE(out.find("Couldn't connect to server"), std::string::npos) << out;
         EXPECT_EQ(out.find("falsch-123"), std::string::npos) << out;
     }},
};

class SapWindowsXSession : public ::testing::TestWithParam<SapWindowsCase>
{
};

void PrintTo(const SapWindowsCase& c, std::ostream* os) { *os << c.name; }

// A port of this machine on which nothing listens: the test SAP system's, once it is stopped.
int DeadPort()
{
    testsupport::SapTestServer gone;
    if (!gone.Start())
        return 0;
    const int port = gone.Port();
    gone.Stop();
    return port;
}

TEST_P(SapWindowsXSession, Case)
{
    const SapWindowsCase& c = GetParam();
    const std::string tool = testsupport::XSessionTool();
    const std::string gaeb = testsupport::OutsideGaeb90("LV_Los01.D83");
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (gaeb.empty())
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    std::string where;
    if (testsupport::RunCommand("command -v sqlite3", where) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    if (testsupport::RunCommand("python3 -c 'import tkinter' 2>&1", where) != 0)
        GTEST_SKIP() << "python3 has no tkinter to read the clipboard";
    const std::string dir = testsupport::MakeTempDir("sapwinx");
    const std::string home = dir + "/home";
    fs::create_directories(home);
    const std::string edition = c.edition;
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " import '" + gaeb + "' '" + dir +
                                          "/los1.zlv' --yes" + (edition.empty() ? "" : " --edition " + edition) +
                                          " 2>&1",
                                      out),
              0)
        << out;

    // The test SAP system and a logon id whose address has nothing listening, in the case's logon list.
    testsupport::SapTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetUser("tester", "Ge-heim 7");
    const int dead = DeadPort();
    ASSERT_NE(dead, 0);
    std::ofstream(home + "/saplogon.ini") << "[TST]\nUrl=" << server.Url() << "\nClient=100\n[TOT]\nUrl=http://127.0.0.1:"
                                          << dead << "/sap/bc/soap/rfc\nClient=100\n";

    std::string text = Replaced(Replaced(Replaced(c.steps, "@OPENED@", kOpened), "@QUIT@", kQuit), "@DIR@", dir);
    text = Conditions(text);
    std::vector<std::string> args;
    if (!edition.empty())
        args.push_back("Edition=" + edition);
    args.push_back(dir + "/los1.zlv");
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(Program(), args, text, dir + "/steps.txt", testsupport::GuiShotsDir(dir), home),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;
    c.check(dir, out);
}

INSTANTIATE_TEST_SUITE_P(Sap, SapWindowsXSession, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SapWindowsCase>& info) { return std::string(info.param.name); });

#endif

} // namespace sapwindowsx
