// The SAP windows in the real program on a real X server against the test SAP system: the login dialog (the
// password shows no text), the project view's "aus SAP aktualisieren", the conditions of a position from the
// positions grid (Enter moves like Tab, F7 is OK) and the rebate defaults applied to a title; sqlite3 then reads
// the new values. The toolbar's login button is pressed while the connection is open and logs out, its status text
// in the status bar. Skipped where the X tools cannot be had.
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "SapTestServer.h"
#include "TestHome.h"
#include "lv/data/LvShell.h"
#include "lv/editor/LVGridIds.h"

namespace {

std::string Sql(const std::string& path, const std::string& query)
{
    std::string out;
    testsupport::RunCommand("sqlite3 -separator '|' '" + path + "' \"" + query + "\"", out);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class SapXSession : public LvTest
{
};

TEST_F(SapXSession, LoginUpdateConditionsAndRebateDefaultsInTheRealProgram)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (!std::filesystem::exists(testsupport::XSessionTool()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    std::string where;
    if (testsupport::RunCommand("command -v sqlite3", where) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    SetEdition(u"TormakViaLV");
    const std::string dir = testsupport::MakeTempDir("sapx");
    const std::string lv = dir + "/sap.zlv";
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 1;
    spec.positionsPerTitle = 5;
    spec.tenderers = 0;
    spec.additionals = 0;
    ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(lv), spec));
    ExecuteOn(CString::FromUtf8(lv),
              {u"UPDATE Position SET POS_Producer = ''",
               u"UPDATE Position SET POS_Producer = 'Werk', POS_ItemNo = '12345', POS_Quantity = 2 WHERE POS_ID = 1",
               u"UPDATE Address SET ADR_CustNo = 4711 WHERE ADR_ID = 'FH'",
               u"UPDATE Address SET ADR_CustNo = 0 WHERE ADR_ID <> 'FH'",
               u"UPDATE Project SET PRJ_DeliveryDate = #2026-03-01#"});

    testsupport::SapTestServer server;
    ASSERT_TRUE(server.Start());
    server.SetUser("tester", "Ge-heim 7");
    server.SetPrice("4006501012345", "R1", "10;x;125.400;135;x;12.500-");
    server.SetAddress("0000004711", {{"NAME1", "Großhandel Nord"}, {"ORT01", "Hamburg"}});
    server.WriteLogonEntry("TST");

    // Every control is found by what it is (the project view's SAP button, the login's fields, the tree's root, the
    // positions grid's and the dialogs' cells by row and column: row 8 of the conditions is level 204, row 1 of the
    // defaults level 225, column 3 and 2 their values; the defaults' button "Titel"), and every step that has to
    // wait waits for what it needs: a window, a field's text, the current cell, the cell's editor, a value shown.
    const std::string firstRow = "id=" + std::to_string(IDC_LV_GRID) + " kind=cell row=0";
    const std::string firstText = firstRow + " col=4";
    const std::string conditions = "win=Konditionen id=1802 kind=cell row=8 col=3";
    const std::string defaults = "win~=^Vorgabewerte id=1151 kind=cell row=1 col=2";
    const std::string steps = std::string(R"(waitwin Tenvaro 30
waitfor id=1243 text="aus SAP aktualisieren"
waitfor kind=button cmd=1244 tip=Anmeldung checked=0
shot sapx_0_project
click id=1243 text="aus SAP aktualisieren"
waitwin Anmeldung 10
waitfor win=Anmeldung id=1701 focus=1
type TST
key Tab
type tester
key Tab
type Ge-heim 7
key Tab
type DE
waitfor win=Anmeldung id=1704 text=DE
shot sapx_1_login
key Return
@NOWIN:^Anmeldung$@
@ACTIVE:sap.zlv \* - @
shot sapx_2_updated
waitfor kind=button cmd=1244 checked=1
click kind=node row=0 item~=^Projekt:
@SEEN:key Down@
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
key Down
)") + "waitfor " + firstText + " item~=^Position.1\nshot sapx_3_title\nclick " + firstText + "\nwaitfor " +
                              firstRow + R"( current=1
key F7
waitwin Konditionen 10
@ACTIVE:^Konditionen@
shot sapx_4_conditions
)" + "click " + conditions + "\nwaitfor " + conditions + R"( current=1
key F2
waitfor win=Konditionen class=QLineEdit focus=1
type 3
key Return
)" + "waitfor " + conditions + R"( item=3
shot sapx_5_typed
key F7
@NOWIN:^Konditionen$@
shot sapx_6_written
key alt+p
waitfor class=QMenu kind=menu item=Bieterkreis current=1
key Up
waitfor class=QMenu kind=menu item="Vorgabewerte für Rabatte" current=1
key Return
waitwin Vorgabewerte 10
@ACTIVE:^Vorgabewerte@
)" + "click " + defaults + "\nwaitfor " + defaults + R"( current=1
key F2
waitfor win~=^Vorgabewerte class=QLineEdit focus=1
type 5
key Return
)" + "waitfor " + defaults + R"( item=5
shot sapx_7_defaults
click win~=^Vorgabewerte id=1325 text=Titel
waitfor win="Tormak LV" class=QPushButton text=Nein focus=1
shot sapx_8_question
key shift+Tab
key space
gone win="Tormak LV" class=QPushButton text=Nein
shot sapx_9_applied
key ctrl+s
@ACTIVE:^sap.zlv - @
shot sapx_10_saved
click kind=button cmd=1244
waitfor kind=button cmd=1244 checked=0
waitfor class=QStatusBar text="In das SAP-System einloggen."
shot sapx_11_logged_out
)";
    std::string out;
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {"Edition=TormakViaLV", lv}, steps, dir + "/steps.txt",
                                     testsupport::GuiShotsDir(dir), testsupport::TestHome()),
        out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    EXPECT_EQ(status, 0) << out;

    // What the windows wrote, as sqlite3 reads the saved file.
    EXPECT_EQ(Sql(lv, "SELECT ADR_Name FROM Address WHERE ADR_ID = 'FH'"), "Großhandel Nord");
    EXPECT_EQ(Sql(lv, "SELECT PRJ_SAPFlags FROM Project"), "1");
    EXPECT_EQ(Sql(lv, "SELECT substr(PRJ_SapRebateDefaults, 1, 17) FROM Project"), "204;0.00;225;5.00");
    // Position 1: SAP's levels; 204, typed in the conditions dialog, left again with the default of 0; 225 from
    // the defaults, 5 % off the total of 219,45.
    const std::string first = Sql(lv, "SELECT POS_ListEP, POS_CalcField FROM Position WHERE POS_ID = 1");
    EXPECT_EQ(first.substr(0, 6), "125.4|") << first;
    EXPECT_NE(first.find("SAP:10;125.40;135;12.50;225;5.00/225/"), std::string::npos) << first;
    EXPECT_NEAR(std::stod(Sql(lv, "SELECT POS_EP FROM Position WHERE POS_ID = 1")), 208.48 / 2, 1e-9);
    // Position 3 (a sub-position) had no levels: its own list price less 5 %.
    const double list3 = std::stod(Sql(lv, "SELECT POS_ListEP FROM Position WHERE POS_ID = 3"));
    const double quantity3 = std::stod(Sql(lv, "SELECT POS_Quantity FROM Position WHERE POS_ID = 3"));
    EXPECT_GT(list3, 0.0);
    EXPECT_NEAR(std::stod(Sql(lv, "SELECT POS_EP FROM Position WHERE POS_ID = 3")),
                std::round(list3 * quantity3 * 0.95 * 100) / 100 / quantity3, 1e-9);
    // The parent sums its sub-positions' new totals.
    EXPECT_EQ(Sql(lv, "SELECT ROUND(p.POS_EP - (SELECT SUM(s.POS_GP) FROM Position s WHERE s.POS_OverPosition_ID = "
                      "p.POS_ID), 2) FROM Position p WHERE p.POS_ID = 2"),
              "0.0");
    // The password typed at the login is in no file of the program's settings folder.
    std::string found;
    testsupport::RunCommand("grep -rl --exclude=steps.txt 'Ge-heim 7' '" + testsupport::TestHome() +
                                "' 2>/dev/null",
                            found);
    EXPECT_EQ(found, "");
#endif
}

} // namespace
