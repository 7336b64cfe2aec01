// The daily round's traps for data in the real program on a real X server with a German keyboard (the project's X
// driver; TENVARO_XTEST_PROGRAM names an installed program to run instead of the built one): pricing through a
// row by Tab adds to the long text instead of replacing it and Ctrl+Z takes the typing back; a copy of the .zlv
// alone taken right after Ctrl+S holds the change; the bidder part follows the bidder made current in the bidder
// list, whose name is typed in the list without its letters firing the dialog's buttons; a bidder's prices typed in
// the bidder part reach his sums above the title in the output view and the file; Speichern unter onto an LV another
// program holds is refused and leaves that LV in place as it was; a save refused because another program replaced the
// open LV keeps the typed work for Speichern unter, and Beenden asks until then; a second instance showing an LV the
// first holds, unchanged, never says it was saved elsewhere.
// Skipped where the driver or its X server and key tools cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvFixture.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"
#include "lv/app/LVProjectView.h"
#include "win32/RtfText.h"

namespace {

namespace fs = std::filesystem;

class DataSafetyXSession : public XProgramTest
{
protected:
    void SetUp() override
    {
        XProgramTest::SetUp();
        m_out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
        fs::create_directories(m_out);
    }
    // sqlite3's answer to a query on a file ("" when it cannot read it).
    static std::string Sqlite(const std::string& file, const std::string& sql)
    {
        std::string out;
        if (testsupport::RunCommand("sqlite3 '" + file + "' \"" + sql + "\" 2>&1", out) != 0)
            return "error: " + out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    std::string m_out;
};

// The program is up with the LV, and a German keyboard on the server (set once the window is there: a server
// without clients resets its keyboard when the last one leaves).
const char* const kSafeStart =
    "waitwin zlv 120\n@ACTIVE:zlv - @\n"
    "sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - \"$DISPLAY\") >/dev/null 2>&1; "
    "xkbcomp \"$DISPLAY\" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo \"no German keyboard on "
    "the server\" >&2; exit 1\n";
// Datei › Beenden, and the program has ended.
const char* const kSafeQuit = "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
// The project number in the project form.
const std::string kSafeNumber = " id=" + std::to_string(IDC_PRJ_NUMBER);
// The bidder list dialog and its controls.
const char* const kSafeBidderList = "click kind=menu item=Projekt\nclick kind=menu item=Bieterkreis\n"
                                "waitfor win~='^LV - Bieter' class=QPushButton text=Neu\n";
const char* const kSafeBidderNew = "click win~='^LV - Bieter' class=QPushButton text=Neu\n";
const char* const kSafeBidderOk = "click win~='^LV - Bieter' class=QPushButton text=OK\ngone win~='^LV - Bieter'\n";
std::string SafeBidderCell(int row, int col)
{
    return "win~='^LV - Bieter' kind=cell row=" + std::to_string(row) + " col=" + std::to_string(col);
}

} // namespace

// Datei › Speichern unter onto an existing LV that another program holds with changes of its own: the replace
// question answered Ja, the refusal names the holder, and after its OK (and the program's end) that LV is still
// there, byte for byte as it was.
TEST_F(DataSafetyXSession, ARefusedSaveAsOntoAnExistingLvLeavesItInPlace)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    const CString target = MakeLv("gehalten.zlv", 1, 1, 1, 2);
    m_lv = MakeLv("offen.zlv", 1, 1, 1, 2);
    const std::string before = testsupport::ReadFile(target.ToUtf8());
    testsupport::HeldInAnotherProcess holder(LvHoldWithUnsavedChange(target));
    ASSERT_TRUE(holder.Holds());
    const std::string refusal = "class=QLabel text~='gehalten[.]zlv. ist in Bearbeitung [(].*Prozess " +
                                std::to_string(holder.Pid()) + "'";
    const std::string steps =
        std::string(kSafeStart) +
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=\"Speichern unter...\"\n"
        "waitfor win='Speichern unter' class=QLineEdit focus=1\nkey ctrl+a\ntype " + target.ToUtf8() + "\nkey Return\n"
        "click class=QPushButton text~='^(Yes|Ja)$'\n"
        "waitfor " + refusal + "\nshot datasafety_saveas_refused\nkey Return\ngone " + refusal + "\n"
        "focus ^offen.zlv\nwaitfor win~=^offen.zlv active=1\n" + kSafeQuit;
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(testsupport::ReadFile(target.ToUtf8()) == before) << "the LV the save was refused for stays as it was";
    EXPECT_EQ(holder.Release(), 0);
    EXPECT_TRUE(testsupport::ReadFile(target.ToUtf8()) == before);
#endif
}

// Projekt › Bieterkreis, Neu (the lock question answered Ja), then the name typed into the list: one bidder by that
// name; Alt+N makes the next one.
TEST_F(DataSafetyXSession, ANewBiddersNameIsTypedInTheListWithoutMakingMoreBidders)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = MakeLv("bieterliste.zlv", 1, 1, 1, 2);
    const std::string steps = std::string(kSafeStart) + kSafeBidderList + kSafeBidderNew +
                              "click class=QPushButton text=Ja\ngone class=QPushButton text=Ja\n"
                              "waitfor " + SafeBidderCell(0, 0) + " item='neuer Bieter'\n"
                              "type Neubau Installation Nord\nkey Return\n"
                              "waitfor " + SafeBidderCell(0, 0) + " item='Neubau Installation Nord'\n"
                              "shot bidderlist_1_named\n"
                              "key alt+n\n"
                              "waitfor " + SafeBidderCell(1, 0) + "\n"
                              "shot bidderlist_2_alt_n\n" + kSafeBidderOk +
                              "key ctrl+s\n@ACTIVE:zlv - @\n" + kSafeQuit;
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_EQ(Sqlite(m_lv.ToUtf8(), "SELECT TD_Name FROM Tenderer WHERE TD_Name <> '_ideal_&\\$_593_' ORDER BY TD_Name"),
              "Neubau Installation Nord\nneuer Bieter");
#endif
}

// Projekt › Bieterkreis, three new bidders, each name confirmed otherwise: with Tab, with Return, and by a click on
// OK while its editor is open. Each stays active and printed; Tab on to the boxes and Space switches "aktiv" off and
// on again, and on "aktuell" makes a bidder current, as a click does. After Ctrl+S all three are in the file active
// and printed and in the comparison. The factor's question stands whole.
TEST_F(DataSafetyXSession, ABidderNamedWithTabReturnOrAClickStaysActiveAndPrinted)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    std::string probe;
    if (testsupport::RunCommand("sqlite3 -version", probe) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    m_lv = MakeLv("bieterflags.zlv", 1, 1, 1, 2);
    auto box = [](int row, int col, const char* state) {
        return "waitfor " + SafeBidderCell(row, col) + " " + state + "\n";
    };
    const std::string steps =
        std::string(kSafeStart) + kSafeBidderList +
        "waitfor win~='^LV - Bieter' class=QLabel text~='^Mit welchem Faktor' whole=1\n" + kSafeBidderNew +
        "click class=QPushButton text=Ja\ngone class=QPushButton text=Ja\n"
        "waitfor " + SafeBidderCell(0, 0) + " item='neuer Bieter'\n"
        "type Kältebau Ost\nkey Tab\n"
        "waitfor " + SafeBidderCell(0, 0) + " item='Kältebau Ost'\n" + box(0, 1, "current=1 checked=1") +
        box(0, 2, "checked=1") + "shot bidderflags_1_tab\n" + kSafeBidderNew +
        "waitfor " + SafeBidderCell(1, 0) + " item='neuer Bieter'\n"
        "type Lüftung Süd\nkey Return\n"
        "waitfor " + SafeBidderCell(1, 0) + " item='Lüftung Süd'\n" + box(1, 1, "checked=1") +
        // The keyboard on the boxes of his row: Space on "aktiv" twice, then on "aktuell".
        "key Tab\n" + box(1, 1, "current=1") + "key space\n" + box(1, 1, "checked=0") + box(1, 2, "checked=0") +
        "key space\n" + box(1, 1, "checked=1") + box(1, 2, "checked=1") + "key Tab\nkey Tab\n" +
        box(1, 3, "current=1 checked=1") + "key Up\n" + box(0, 3, "current=1 checked=0") + "key space\n" +
        box(0, 3, "checked=1") + box(1, 3, "checked=0") +
        kSafeBidderNew + "waitfor " + SafeBidderCell(2, 0) + " item='neuer Bieter'\n"
        "type Anlagenbau West\nshot bidderflags_2_third_typed\n" + kSafeBidderOk +
        "key ctrl+s\n@ACTIVE:zlv - @\n" + kSafeQuit;
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_EQ(Sqlite(m_lv.ToUtf8(), "SELECT TD_Name, TD_InCircle <> 0, TD_Print <> 0 FROM Tenderer WHERE TD_Name <> "
                                    "'_ideal_&\\$_593_' ORDER BY TD_Name"),
              "Anlagenbau West|1|1\nKältebau Ost|1|1\nLüftung Süd|1|1");
    std::string compare;
    ASSERT_EQ(LvTool("compare '" + m_lv.ToUtf8() + "'", compare), 0) << compare;
    for (const char* name : {"Kältebau Ost", "Lüftung Süd", "Anlagenbau West"})
        EXPECT_NE(compare.find(std::string("\nname=") + name + "\t"), std::string::npos) << name << "\n" << compare;
#endif
}

// Pricing through a row by Tab (Menge, Einh., then the long text): "1,1" meant for the price is added behind the
// text; Ctrl+Z in the text's editor takes typing back. Ctrl+S, and a copy of the .zlv alone taken at once holds
// the quantity, the text and the project number typed in the project form.
TEST_F(DataSafetyXSession, PricingByTabKeepsTheLongTextAndACopyTakenAfterCtrlSHoldsTheChanges)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    std::string probe;
    if (testsupport::RunCommand("sqlite3 -version", probe) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    m_lv = MakeLv("preise.zlv", 1, 1, 1, 3);
    const CString text = u"Kupferrohr 15 x 1 mm, DIN EN 1057,\r\nin Stangen, mit Formstücken,\r\neinschl. Befestigung.";
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(CString(u"UPDATE Position SET POS_Description = '") + text + u"'");
        db.Close();
    }
    const std::string copy = m_out + "/kopie.zlv";
    fs::remove(copy);
    // The project form first: the project number typed, Tab; then down the tree to the title (the lot, its trade,
    // its title, each below a "new ..." line), the first row's Menge, Tab, Tab, "1,1", Tab.
    const std::string steps =
        std::string(kSafeStart) + "click id=1041 class=QLineEdit\nkey ctrl+a\ntype P-2025-42\nkey Tab\n"
        "click kind=node item~='^Projekt'\n"
        "@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n"
        "@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n"
        "click " + xc::GridCell(0, 2) + "\ntype 5\nkey Tab\nkey Tab\n"
        "waitfor " + xc::kTextEditor + " focus=1\nshot datasafety_1_text_open\n"
        "type 1,1\nkey Tab\n"
        "waitfor " + xc::GridCell(0, 4) + " item~='Befestigung[.]1,1$'\n"
        "key Escape\n"
        // The second row's text: typed into, then taken back with Ctrl+Z; Return keeps it as it was.
        "click " + xc::GridCell(1, 4) + "\nkey Return\n"
        "waitfor " + xc::kTextEditor + " focus=1\n"
        "type  Nachtrag\nshot datasafety_2_typed\nkey ctrl+z\nshot datasafety_3_undone\nkey Return\n"
        "key ctrl+s\n@ACTIVE:zlv - @\n"
        "sh cp '" + m_lv.ToUtf8() + "' '" + copy + "'\n"
        "shot datasafety_4_saved\n" + kSafeQuit;
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    ASSERT_TRUE(fs::exists(copy)) << m_log;
    EXPECT_EQ(Sqlite(copy, "SELECT PRJ_ProjectNo FROM Project"), "P-2025-42");
    EXPECT_EQ(Sqlite(copy, "SELECT POS_Quantity FROM Position WHERE POS_ID = 1"), "5.0");
    const std::string first = Sqlite(copy, "SELECT POS_Description FROM Position WHERE POS_ID = 1");
    EXPECT_EQ(RtfPlainText(CString::FromUtf8(first)), text + u"1,1") << first;
    const std::string second = Sqlite(copy, "SELECT POS_Description FROM Position WHERE POS_ID = 2");
    EXPECT_EQ(RtfPlainText(CString::FromUtf8(second)), text) << second;
#endif
}

// Two bidders; the bidder part shows the first. Projekt › Bieterkreis makes the second current: Name 1 and the
// output view show him at once; from the LV part the first is made current again, and the bidder part shows him
// when it is chosen; a Name 1 typed then renames him, not the other one.
TEST_F(DataSafetyXSession, TheBidderPartFollowsTheBidderMadeCurrentInTheList)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = MakeLv("bieterwechsel.zlv", 1, 1, 1, 3, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Alpha Heizungsbau' WHERE TD_ID = 1");
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Beta Sanitär' WHERE TD_ID = 2");
        db.Execute(u"UPDATE Project SET PRJ_TD_ID = 1");
        db.Close();
    }
    const std::string name1 = "id=1205 class=QLineEdit";
    // The list's rows in name order: Alpha, Beta; a click on a name makes him current.
    auto choose = [](int row) {
        return std::string(kSafeBidderList) + "click " + SafeBidderCell(row, 0) + "\nwaitfor " +
               SafeBidderCell(row, 3) + " checked=1\n" + kSafeBidderOk;
    };
    const std::string steps =
        std::string(kSafeStart) + "click kind=tab item=PS\nclick kind=node item~=Alpha\n"
        "waitfor " + name1 + " text='Alpha Heizungsbau'\nshot bidderpart_1_first\n"
        // The keyboard in the form (where the user works) when the list is opened from the menu.
        "click " + name1 + "\n" + choose(1) +
        "waitfor " + name1 + " text='Beta Sanitär'\n"
        "waitfor kind=node item~=Beta\n"
        "shot bidderpart_2_second\n"
        "click " + name1 + "\nkey ctrl+a\ntype Beta Sanitär GmbH\nkey Tab\n"
        "click kind=tab item=LV\nwaitfor kind=tab item=LV current=1\n" + choose(0) +
        "click kind=tab item=PS\nwaitfor kind=tab item=PS current=1\n"
        "waitfor kind=node item~=Alpha\n"
        "waitfor " + name1 + " text='Alpha Heizungsbau'\nshot bidderpart_3_first_again\n"
        "click " + name1 + "\nkey ctrl+a\ntype Alpha Heizungsbau GmbH\nkey Tab\n"
        "key ctrl+s\n@ACTIVE:zlv - @\n" + kSafeQuit;
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_EQ(Sqlite(m_lv.ToUtf8(), "SELECT TD_Name FROM Tenderer WHERE TD_ID IN (1, 2) ORDER BY TD_ID"),
              "Alpha Heizungsbau GmbH\nBeta Sanitär GmbH");
#endif
}

// Two bidders without prices; the first one's unit prices typed into the bidder part's grid for both positions of
// his first title (1 x 3.340,00 and 2 x 1.840,00), Ctrl+S. The output view then shows 7.020,00 for him at the trade
// (on the lot's node), at the lot (on his own node) and as the title's total, not the 0,00 his sums held before the
// typing, and the file keeps them summed.
TEST_F(DataSafetyXSession, ABiddersTypedPricesReachTheTradeAndHisNodeInTheOutputView)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    std::string probe;
    if (testsupport::RunCommand("sqlite3 -version", probe) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    m_lv = MakeLv("bietersummen.zlv", 1, 1, 2, 2, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Alpha Heizungsbau', TD_Rebate = 0 WHERE TD_ID = 1");
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Beta Sanitär', TD_Rebate = 0 WHERE TD_ID = 2");
        db.Execute(u"DELETE FROM Rebate");
        db.Execute(u"UPDATE Offer SET OF_EP = 0, OF_GP = 0, OF_Material = 0, OF_Fee = 0");
        db.Execute(u"UPDATE TendererStructure SET TS_MustCalcSum = False, TS_Net = 0, TS_Gross = 0");
        db.Close();
    }
    // The bidder part's positions grid (column 5 EP, 6 GP) and the output view's lines.
    auto offerCell = [](int row, int col) {
        return "id=1146 class=QTableView kind=cell row=" + std::to_string(row) + " col=" + std::to_string(col);
    };
    const std::string output = "cwnd=CLVOutputView kind=cell";
    const std::string steps =
        std::string(kSafeStart) + "click kind=tab item=PS\nclick kind=node item~=Alpha\nkey KP_Multiply\n"
        "click kind=node item~='Titel 1[.]1[.]1$'\n"
        "click " + offerCell(0, 5) + "\ntype 3340\nkey Tab\nwaitfor " + offerCell(0, 6) + " item=3.340,00\n"
        "click " + offerCell(1, 5) + "\ntype 1840\nkey Tab\nwaitfor " + offerCell(1, 6) + " item=3.680,00\n"
        "waitfor " + output + " item~='Position 2 .* 3[.]680,00 EUR'\nshot biddersums_1_title_priced\n"
        "key ctrl+s\n@ACTIVE:zlv - @\n"
        "click kind=node item~='Los 1'\n"
        "waitfor " + output + " item~='Gewerk Sanitär +7[.]020,00 EUR'\nshot biddersums_2_trade\n"
        "click kind=node item~=Alpha\n"
        "waitfor " + output + " item~='Los 1 – Haustechnik +7[.]020,00 EUR'\nshot biddersums_3_bidder\n"
        "click kind=node item~='Titel 1[.]1[.]1$'\nwaitfor " + output + " item~='Gesamtsumme: +7[.]020,00 EUR'\n" +
        kSafeQuit;
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    // Lot, trade, the priced title and the other one; none left to be summed.
    EXPECT_EQ(Sqlite(m_lv.ToUtf8(), "SELECT TS_Net, TS_MustCalcSum FROM TendererStructure WHERE TS_TD_ID = 1 "
                                    "ORDER BY TS_ST_ID"),
              "7020.0|0\n7020.0|0\n7020.0|0\n0.0|0");
#endif
}

// Two instances on one LV: the first holds it, unchanged; a second one is started beside it ten times and shows it
// read-only, naming the holder. Meanwhile the first saves without a change (as users press Ctrl+S), which changes
// the times of the file and its log but not what it holds: the second goes on showing it as it was, without a word
// of a save elsewhere, while the user goes through its fields.
TEST_F(DataSafetyXSession, ASecondInstanceOnAHeldUnchangedLvNeverSaysItWasSavedElsewhere)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = MakeLv("Zwei.zlv", 1, 1, 2, 3);
    const std::string lv = m_lv.ToUtf8();
    const std::string home = testsupport::TestHome() + "/xhome";
    const std::string first = "win~='^Zwei.zlv - '";
    const std::string held = "win~=schreibgesch";
    // The first saves once and the file holds what it shows (the sums the generator leaves to be summed): from
    // then on its saves change nothing.
    std::string steps = "waitwin Kestrane 120\n@ACTIVE:Zwei.zlv - @\nwaitfor " + first + kSafeNumber + "\nkey ctrl+s\n"
                        "sh for i in $(seq 600); do [ \"$(sqlite3 '" + lv + "' 'SELECT count(*) FROM Structure WHERE "
                        "ST_Net = 0')\" = 0 ] && exit 0; sleep 0.2; done; exit 1\n";
    for (int round = 1; round <= 10; ++round) {
        const std::string n = std::to_string(round);
        steps +=
            "sh ( TENVARO_HOME='" + home + "' '" TENVARO_PROGRAM "' '" + lv + "' > '" + m_out + "/second" + n +
            ".txt' 2>&1 & )\n"
            "click class=QPushButton text=Ja\nwaitwin schreibgesch 120\n"
            // Moved aside, below the first one's project number and menu (there is no window manager); a window of
            // the starting program that goes while it is moved is no failure, the move is tried again.
            "sh for i in 1 2 3 4 5 6 7 8 9 10; do xdotool search --name schreibgesch windowmove 360 170 windowsize 1030 "
            "820 2>/dev/null && exit 0; sleep 0.5; done; exit 1\n"
            "waitfor " + held + " class=QLabel text~='Zwei.zlv. ist in Bearbeitung \\(.*Prozess'\n"
            "@FOCUS:schreibgesch@\n"
            "click " + held + kSafeNumber + "\ntype 9\nwaitfor " + held + " class=QLabel text~='nur zum Lesen'\n"
            // The save is under way once it has put the backup anew.
            "sh stat -c %y '" + lv + ".bak' > '" + m_out + "/bak'\n"
            "@FOCUS:^Zwei.zlv - @\nkey ctrl+s\n"
            "sh for i in $(seq 600); do [ \"$(stat -c %y '" + lv + ".bak')\" != \"$(cat '" + m_out + "/bak')\" ] && "
            "exit 0; sleep 0.2; done; exit 1\n"
            "@FOCUS:schreibgesch@\n"
            "@SEEN:key Tab@\n@SEEN:key shift+Tab@\n@SEEN:key Tab@\n@SEEN:key shift+Tab@\n"
            "waitfor " + held + " class=QLabel text~='^Die Datei .[^ ]*Zwei[.]zlv. ist in Bearbeitung.*nur zum Lesen' "
            "timeout=20\n"
            "shot held_second_" + n + "\n"
            "click " + held + " kind=menu item=Datei\nclick class=QMenu kind=menu item=Beenden\n"
            "nowin schreibgesch\n";
    }
    steps += "@FOCUS:^Zwei.zlv - @\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
#endif
}

// Another program replaces the open LV (a copy renamed over it) after a project number was typed: Ctrl+S is refused,
// saying the changes are not lost, and the window keeps them: the title keeps its "*", the number stays, and Beenden
// asks (answered Abbrechen). "Speichern unter" to a new name then writes the number there, and the title loses its
// "*" only now; the copy that replaced the LV stays as it was.
TEST_F(DataSafetyXSession, ASaveRefusedForAReplacedLvKeepsTheWorkForSpeichernUnter)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = MakeLv("Ersetzt.zlv", 1, 1, 1, 2);
    const std::string lv = m_lv.ToUtf8();
    const std::string dir = fs::path(lv).parent_path().string();
    const std::string saved = dir + "/Gerettet.zlv";
    const std::string copy = dir + "/Kopie.zlv";
    const std::string field = "win~='^Ersetzt.zlv' class=QLineEdit" + kSafeNumber;
    const std::string refusal =
        "class=QLabel text~='Ersetzt[.]zlv. wurde durch eine andere ersetzt[\\s\\S]*nicht verloren'";
    const std::string steps =
        "waitwin Ersetzt.zlv 120\n@ACTIVE:^Ersetzt.zlv - @\n"
        "click " + field + "\nkey ctrl+a\ntype 4711\nkey Tab\n@ACTIVE:^Ersetzt.zlv \\* - @\n"
        // The copy taken through the engine holds what the file held; it is renamed over the LV.
        "sh sqlite3 '" + lv + "' \".backup '" + copy + "'\" && cp '" + copy + "' '" + dir + "/neu.zlv' && mv '" +
        dir + "/neu.zlv' '" + lv + "'\n"
        "key ctrl+s\nwaitfor " + refusal + "\nshot held_replaced_1_refused\nkey Return\ngone " + refusal + "\n"
        "@ACTIVE:^Ersetzt.zlv \\* - @\nwaitfor " + field + " text=4711\n"
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=Beenden\n"
        "click class=QPushButton text=Abbrechen\ngone class=QPushButton text=Abbrechen\n"
        "@ACTIVE:^Ersetzt.zlv \\* - @\n"
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=\"Speichern unter...\"\n"
        "waitfor win='Speichern unter' class=QLineEdit focus=1\nkey ctrl+a\ntype " + saved + "\nkey Return\n"
        "@ACTIVE:^Gerettet.zlv - @\nshot held_replaced_2_saved_as\n"
        "click kind=menu item=Datei\nclick class=QMenu kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_EQ(Sqlite(saved, "SELECT PRJ_ProjectNo FROM Project"), "4711");
    EXPECT_EQ(Sqlite(lv, "SELECT PRJ_ProjectNo FROM Project"), Sqlite(copy, "SELECT PRJ_ProjectNo FROM Project"));
    EXPECT_NE(Sqlite(lv, "SELECT PRJ_ProjectNo FROM Project"), "4711");
#endif
}
