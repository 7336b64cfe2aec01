// A whole tendering day in the installed program (cmake --install of this build into an empty folder, nothing of
// the build on the path) on a real X server with a German keyboard, as one run without a stumble: with a saved LV
// open, Datei › Import of a D83 makes a new LV, which is saved and walked by keys; positions are priced by Tab
// through their rows (Menge, Einh., the long text, KGr, EP), a price slipped into a long text is taken back with
// Ctrl+Z, and a copy of the .zlv taken right after Ctrl+S holds the prices; in Projekt › Bieterkreis two bidders
// are typed into the list, one made current (the bidder part follows him) and a D84 priced on the file's old
// quantities is imported into him; the offer and the price comparison are printed into PDF files; the address
// book is visited twice with the LV between, then the text book; Projekt › Angebotsauswertung is cancelled and
// Projekt › Anmeldung then logs in to the SAP test system; the offer evaluation runs over the projects' folder;
// the program is ended. What was typed is then read back from the saved files by sqlite3 and the installed lvtool,
// the prints by pdftotext, the evaluation's workbook by openpyxl.
// Every step finds its control by what it is and waits for what it needs, never for a time. The LV is the outside
// GAEB 90 file of the first lot where the outside fixtures are there, else a GAEB file of the project's own.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "SapTestServer.h"
#include "SheetReaders.h"
#include "TestHome.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "lv/app/LVProjectView.h"

namespace wholedayx {

namespace fs = std::filesystem;

#if defined(TENVARO_PROGRAM) && defined(TENVARO_CMAKE) && defined(TENVARO_BUILD_DIR)

std::string Replaced(std::string text, const std::string& what, const std::string& by)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// What sqlite3 answers to the query on the file (rows by lines, columns by "|").
std::string Sql(const std::string& path, const std::string& query)
{
    std::string out;
    testsupport::RunCommand("sqlite3 -separator '|' '" + path + "' \"" + query + "\" 2>&1", out);
    return Trimmed(out);
}

// A command of the installation in prefix, run with nothing of the build: the installation's bin/ and the system's
// folders on the path, no library path, a home of its own.
std::string Installed(const std::string& prefix, const std::string& home, const std::string& command)
{
    return "env -i PATH='" + prefix + "/bin:/usr/bin:/bin' HOME='" + home + "' TENVARO_HOME='" + home +
           "' LC_ALL=C.UTF-8 " + command + " 2>&1";
}

// An amount as the prints write it: 1.234,56.
std::string German(double amount)
{
    char plain[64];
    std::snprintf(plain, sizeof plain, "%.2f", amount);
    std::string whole(plain, std::string(plain).find('.'));
    const std::string cents = std::string(plain).substr(whole.size() + 1);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0 && whole[i - 1] != '-')
            grouped += '.';
        grouped += whole[i];
    }
    return grouped + "," + cents;
}

// One line of lvtool's positions: number, kind, quantity, unit, unit price, total, short text.
struct PositionLine
{
    std::string number;
    std::string kind;
    double quantity = 0;
    double price = 0;
};

std::vector<PositionLine> Positions(const std::string& listing)
{
    std::vector<PositionLine> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');)
            f.push_back(x);
        if (f.size() >= 6)
            lines.push_back({f[0], f[1], std::atof(f[2].c_str()), std::atof(f[4].c_str())});
    }
    return lines;
}

// The LV of the day: the D83, the number of Down keys from the tree's root (the tree opened whole) to the title
// whose first two positions are priced, that title's node, and its two positions' numbers.
struct DayLv
{
    std::string gaeb;
    int downs;
    std::string title;
    std::string first;
    std::string second;
};

DayLv TheDaysLv()
{
    const std::string outside = testsupport::OutsideGaeb90("LV_Los01.D83");
    if (!outside.empty() && fs::exists(outside))
        return {outside, 2, "^01 Vorbereitende Leistungen", "1.10", "1.20"};
    return {testsupport::SourceDir() + "/tests/exchange/formats/fixtures/lots.d83", 6, "^01 Entwässerung", "1.1.1.0001",
            "1.1.1.0002"};
}

// Controls the steps name (tests/support/xdrive.md). The main window is named by its file; the LV tree by its class
// (a click into its free space below the rows gives it the keyboard); a position row's cells of the grid by row and
// column (2 Menge, 6 EP); the question whether a priced position is offered by its button "Ja"; the bidder list by
// its title, its grid (column 0 the name, 3 the current one), "Neu" and OK; the bidder part's "Name 1"; the print
// dialog's mask list and OK; the file dialogs' name; the address book's "Name 1"; the text book's short text; the
// offer evaluation's fields and buttons; the SAP login's fields.
const char* const kLoadKeyboard =
    "sh for i in 1 2 3 4 5 6 7 8 9 10; do (setxkbmap -layout de -print | xkbcomp - \"$DISPLAY\") >/dev/null 2>&1; "
    "xkbcomp \"$DISPLAY\" - 2>/dev/null | grep -q odiaeresis && exit 0; sleep 1; done; echo \"no German keyboard on "
    "the server\" >&2; exit 1\n";
const char* const kTreeSpace = "win~=Los1.zlv class=QTreeWidget at=50%,-10";
const char* const kOffered = "win='Tormak LV' class=QPushButton text=Ja";
const char* const kBidders = "win~='^LV - Bieter'";
std::string BidderCell(int row, int col)
{
    return std::string(kBidders) + " id=1042 kind=cell row=" + std::to_string(row) + " col=" + std::to_string(col);
}
const char* const kBidderName1 = "win~=Los1.zlv id=1205 class=QLineEdit";
const char* const kPrintMasks = "win~=^Drucken id=1001 kind=item";
const char* const kAddressName1 = "win~=Los1.zlv id=10204";
const char* const kCatalogueShortText = "win~=Los1.zlv id=9009";
const std::string kProjectLabel = "win~=Los1.zlv class=QLabel text=Projektnr.";

// Cell (row, col) of the positions grid in the main window.
std::string Cell(int row, int col) { return "win~=Los1.zlv " + xc::GridCell(row, col); }

// Menu steps: the menu bar's entry, then the item (waits for each).
std::string Menu(const std::string& menu, const std::string& item)
{
    return "click kind=menu item=" + menu + "\nclick class=QMenu kind=menu item=\"" + item + "\"\n";
}

// One position priced by Tab through its row from its Menge cell (the keyboard already there): the quantity, Tab
// over Einh. into the long text (its editor opens with the caret behind the text), Tab over KGr to EP, the price,
// Tab; the question whether the position is offered answered with Return (Ja); the row's total then shows. slip: a
// price typed into the long text by mistake and taken back with Ctrl+Z first.
std::string PriceRow(int row, const std::string& quantity, const std::string& price, const std::string& total,
                     bool slip)
{
    std::string s = "waitfor " + Cell(row, 2) + " current=1\ntype " + quantity + "\nkey Tab\nkey Tab\n" +
                    "waitfor win~=Los1.zlv " + xc::kTextEditor + " focus=1\n";
    if (slip)
        s += "type " + price + "\nshot wholeday_02_slip\nkey ctrl+z\nshot wholeday_03_taken_back\n";
    s += "key Tab\nkey Tab\nwaitfor " + Cell(row, 6) + " current=1\ntype " + price + "\nkey Tab\nwaitfor " +
         std::string(kOffered) + " focus=1\nkey Return\ngone " + kOffered + "\nwaitfor " + Cell(row, 7) +
         " item=" + total + "\n";
    return s;
}

// The day. @DIR@ is the case's folder, @GAEB@ the D83 in it, @TITLE@ the node of the title priced.
std::string DaySteps(const DayLv& lv)
{
    std::string downs;
    for (int i = 0; i < lv.downs; ++i)
        downs += "key Down\n";
    std::string s;
    // 1. The saved LV of the morning is open; Datei › Import of the D83 makes a new LV beside it (the page says so),
    //    which is saved under a name of its own; the tree is walked by keys to the first title.
    s += "waitwin Schule.zlv 120\n" + std::string(kLoadKeyboard) + "waitfor win~=^Schule.zlv active=1\n"
         "shot wholeday_00_morning\n"
         "key alt+d\nkey i\nwaitfor win=Import active=1\n"
         "waitfor " + xc::ExchangeControl("Import", IDC_EX_FILENAME) + " focus=1\nkey ctrl+a\ntype @GAEB@\nkey Tab\n"
         "waitfor " + xc::ExchangeControl("Import", IDC_GAEB_D83) + " checked=1\n"
         "waitfor " + xc::ExchangeControl("Import", IDC_GAEB_PROJECT) + " text~=.\n"
         "shot wholeday_01_import\n"
         "click " + xc::ExchangeOk("Import") + "\ngone win=Import\n"
         "waitfor win~=^Unbenannt.\\* active=1\n"
         "key ctrl+s\nwaitfor win='Speichern unter' class=QLineEdit focus=1\ntype @DIR@/Projekte/Los1.zlv\n"
         "key Return\nwaitfor win~='^Los1[.]zlv - ' active=1\n"
         "click " + std::string(kTreeSpace) + "\nkey Home\nkey KP_Multiply\n" + downs +
         "waitfor win~=Los1.zlv class=QTreeWidget kind=node current=1 item~='@TITLE@'\n";
    // 2. Two positions priced by Tab through their rows; Ctrl+S, and a copy of the LV file alone at once.
    s += "click " + Cell(0, 2) + "\n" + PriceRow(0, "3", "12,5", "37,50", false) + "waitfor " + Cell(1, 0) +
         " current=1\nkey Tab\nkey Tab\n" + PriceRow(1, "4", "7,25", "29,00", true) + "shot wholeday_04_priced\n"
         "key ctrl+s\nwaitfor win~='^Los1[.]zlv - ' active=1\n"
         "sh cp @DIR@/Projekte/Los1.zlv @DIR@/Kopie.zlv\n";
    // 3. Projekt › Bieterkreis: two bidders typed into the list (Neu, the question whether to go on answered Ja, the
    //    name typed where the new bidder stands); Alpha made current; the bidder part shows him; his D84 bid read
    //    into him; then Beta made current, and the bidder part follows.
    s += Menu("Projekt", "Bieterkreis") + "waitfor " + kBidders + " class=QPushButton text=Neu\n"
         "click " + kBidders + " class=QPushButton text=Neu\n"
         "click class=QPushButton text=Ja\ngone class=QPushButton text=Ja\n"
         "waitfor " + BidderCell(0, 0) + " item='neuer Bieter'\n"
         "type Alpha Haustechnik\nkey Return\n"
         "waitfor " + BidderCell(0, 0) + " item='Alpha Haustechnik'\n"
         "click " + kBidders + " class=QPushButton text=Neu\n"
         "waitfor " + BidderCell(1, 0) + " item='neuer Bieter'\n"
         "type Beta Bäder\nkey Return\n"
         "waitfor " + BidderCell(1, 0) + " item='Beta Bäder'\n"
         "click " + BidderCell(0, 0) + "\nwaitfor " + BidderCell(0, 3) + " checked=1\n"
         "shot wholeday_05_bidders\n"
         "click " + kBidders + " class=QPushButton text=OK\ngone " + kBidders + "\n" +
         xc::ToTab("PS") + "waitfor kind=node row=0 item~=Alpha\n"
         "waitfor " + kBidderName1 + " text='Alpha Haustechnik'\n"
         "shot wholeday_06_bidder_alpha\n"
         "key alt+d\nkey i\nwaitfor win=Import active=1\n"
         "click " + xc::ExchangeControl("Import", IDC_EX_FILENAME) + "\nkey ctrl+a\ntype @DIR@/Alpha.d84\n"
         "click " + xc::ExchangeControl("Import", IDC_GAEB_D84) + "\n"
         "waitfor " + xc::ExchangeControl("Import", IDC_GAEB_D84) + " checked=1\n"
         "click " + xc::ExchangeControl("Import", IDC_GAEB_INTOBIDDER) + "\n"
         "waitfor " + xc::ExchangeControl("Import", IDC_GAEB_INTOBIDDER) + " checked=1\n"
         "shot wholeday_07_bid\n"
         "click " + xc::ExchangeOk("Import") + "\ngone win=Import\n"
         "waitfor win~=^Los1.zlv active=1\n" +
         Menu("Projekt", "Bieterkreis") + "click " + BidderCell(1, 0) + "\nwaitfor " + BidderCell(1, 3) +
         " checked=1\nclick " + kBidders + " class=QPushButton text=OK\ngone " + kBidders + "\n"
         "waitfor kind=node row=0 item~=Beta\n"
         "waitfor " + kBidderName1 + " text='Beta Bäder'\n"
         "shot wholeday_08_bidder_beta\n"
         "key ctrl+s\nwaitfor win~='^Los1[.]zlv - ' active=1\n";
    // 4. Back in the LV, the offer and the price comparison printed into PDF files (the machine has no printer). The keyboard is
    //    then handed back to the main window, as a window manager does (the X server of the run has none).
    s += xc::ToTab("LV");
    for (const auto& [mask, file] : {std::pair<std::string, std::string>{"Angebot", "Angebot"},
                                     std::pair<std::string, std::string>{"Preisspiegel", "Preisspiegel"}}) {
        s += "key ctrl+p\nwaitfor win~=^Drucken active=1\n"
             "click " + std::string(kPrintMasks) + " item=" + mask + "\nwaitfor " + kPrintMasks + " item=" + mask +
             " selected=1\nshot wholeday_09_print_" + file + "\n"
             "click win~=^Drucken id=1\nwaitfor win~=PDF class=QLineEdit focus=1\nkey ctrl+a\n"
             "type @DIR@/out/" + file + ".pdf\nkey Return\n@FILE:@DIR@/out/" + file + ".pdf@\n"
             "gone win~=PDF\nfocus ^Los1.zlv\nwaitfor win~=^Los1.zlv active=1\n";
    }
    // 5. The address book, the LV, the address book again (its own editor each time: a new address on each visit),
    //    then the text book.
    s += xc::ToTab("AD") + "waitfor " + kAddressName1 + "\ngone " + kProjectLabel + "\nkey F4\n"
         "waitfor win~=^Neue.Adresse active=1\ntype Erste Firma\nkey Return\ngone win~=^Neue.Adresse\n"
         "shot wholeday_10_addresses\n" +
         xc::ToTab("LV") + "waitfor kind=node row=0 item~=^Projekt\n" + xc::ToTab("AD") + "waitfor " +
         kAddressName1 + "\ngone " + kProjectLabel + "\nkey F4\n"
         "waitfor win~=^Neue.Adresse active=1\ntype Müller Haustechnik\nkey Return\ngone win~=^Neue.Adresse\n"
         "shot wholeday_11_addresses_again\n";
    s += xc::ToTab("TB") + "waitfor kind=node row=0 item~=^Texthandbuch\nwaitfor " + kCatalogueShortText +
         "\nshot wholeday_12_textbook\n" + xc::ToTab("LV");
    // 6. Projekt › Angebotsauswertung, Abbrechen; Projekt › Anmeldung is the SAP login, which logs in.
    s += Menu("Projekt", "Angebotsauswertung...") + "waitfor win=Angebotsauswertung active=1\n"
         "click win=Angebotsauswertung id=2 text=Abbrechen\ngone win=Angebotsauswertung\n" +
         Menu("Projekt", "Anmeldung") + "waitfor win=Anmeldung id=1701 focus=1\n"
         "type TST\nkey Tab\ntype tester\nkey Tab\ntype Ge-heim 7\nkey Tab\ntype DE\n"
         "waitfor win=Anmeldung id=1704 text=DE\nshot wholeday_13_login\nkey Return\ngone win=Anmeldung\n"
         "click kind=menu item=Projekt\nwaitfor class=QMenu kind=menu item=Anmeldung checked=1\n"
         "shot wholeday_14_logged_in\nkey Escape\ngone class=QMenu kind=menu item=Anmeldung\n";
    // 7. The offer evaluation over the projects' folder into a file of its own.
    s += Menu("Projekt", "Angebotsauswertung...") + "waitfor win=Angebotsauswertung active=1\n"
         "click win=Angebotsauswertung id=1001\nkey ctrl+a\ntype @DIR@/Projekte/\n"
         "click win=Angebotsauswertung id=1003\nkey ctrl+a\ntype @DIR@/out/Auswertung.sqlite\n"
         "shot wholeday_15_evaluation\n"
         "click win=Angebotsauswertung id=1 text=Starten\n@FILE:@DIR@/out/Auswertung.xlsx@\n"
         "gone win=Angebotsauswertung\nwaitfor win~=^Los1.zlv active=1\nshot wholeday_16_evaluated\n";
    // 8. Saved (the comparison's print left the LV changed), Datei › Beenden.
    s += "key ctrl+s\nwaitfor win~='^Los1[.]zlv - ' active=1\n" + Menu("Datei", "Beenden") + "@ENDED@\n";
    return s;
}

TEST(WholeDayXSession, ADayOfTenderingInTheInstalledProgramWithoutAStumble)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not built";
    std::string probe;
    for (const char* tool : {"sqlite3 -version", "pdftotext -v"})
        if (testsupport::RunCommand(std::string(tool) + " >/dev/null 2>&1", probe) != 0)
            GTEST_SKIP() << tool << ": not installed";
    const std::string dir = testsupport::MakeTempDir("wholeday");
    const std::string prefix = dir + "/installiert";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand("'" TENVARO_CMAKE "' --install '" TENVARO_BUILD_DIR "' --prefix '" + prefix +
                                          "' 2>&1",
                                      out),
              0)
        << out;
    ASSERT_TRUE(fs::exists(prefix + "/bin/tenvaro")) << out;
    const DayLv lv = TheDaysLv();
    const std::string home = dir + "/home";
    const std::string toolHome = dir + "/lvtool";
    for (const std::string& d : {home, toolHome, dir + "/Projekte", dir + "/out", dir + "/ref"})
        fs::create_directories(d);
    auto lvtool = [&](const std::string& args) {
        std::string said;
        const int rc = testsupport::RunCommand(Installed(prefix, toolHome, "lvtool " + args), said);
        EXPECT_EQ(rc, 0) << args << ":\n" << said;
        return said;
    };
    const std::string edition = " --edition TormakViaLV";
    // The morning's LV, saved; the D83 of the day; the reference LV (the D83 as lvtool reads it), which also gives
    // the D84 of bidder Alpha: every position priced (10,00, 11,00 ...) on the file's quantities.
    lvtool("import '" + testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83' '" + dir +
           "/Projekte/Schule.zlv' --yes" + edition);
    const std::string gaeb = dir + "/Los1.D83";
    fs::copy_file(lv.gaeb, gaeb);
    const std::string ref = dir + "/ref/ref.zlv";
    lvtool("import '" + gaeb + "' '" + ref + "' --yes" + edition);
    std::map<std::string, double> bid;
    for (const PositionLine& p : Positions(lvtool("positions '" + ref + "'"))) {
        if (p.kind != "-")
            continue;
        const double price = 10.0 + static_cast<double>(bid.size());
        bid[p.number] = price;
        lvtool("set '" + ref + "' " + p.number + " POS_EP " + std::to_string(static_cast<int>(price)));
    }
    ASSERT_GE(bid.size(), 2u);
    ASSERT_TRUE(bid.count(lv.first) && bid.count(lv.second));
    lvtool("export '" + ref + "' '" + dir + "/Alpha.d84' --phase 84");
    const std::string referenceTexts = Sql(ref, "SELECT POS_Position, POS_Description FROM Position ORDER BY POS_ID");

    // The test SAP system in the program's logon list.
    testsupport::SapTestServer sap;
    ASSERT_TRUE(sap.Start());
    sap.SetUser("tester", "Ge-heim 7");
    std::ofstream(home + "/saplogon.ini") << "[TST]\nUrl=" << sap.Url() << "\nClient=100\n";

    std::string steps = DaySteps(lv);
    steps = Replaced(Replaced(Replaced(steps, "@GAEB@", gaeb), "@TITLE@", lv.title), "@DIR@", dir);
    const std::string shots = testsupport::GuiShotsDir(dir + "/shots");
    fs::create_directories(shots);
    const std::string command = testsupport::XSessionCommand(prefix + "/bin/tenvaro",
                                                             {"Edition=TormakViaLV", dir + "/Projekte/Schule.zlv"},
                                                             steps, dir + "/steps.txt", shots);
    // The driver runs with nothing of the build around the installed program either.
    const int status = testsupport::RunCommand(
        Installed(prefix, home, "XDRIVE_TRACE=1 sh -c " + std::string("'") +
                                    Replaced(command, "'", "'\\''") + "'"),
        out);
    if (status == 2)
        GTEST_SKIP() << "the X session cannot run here: " << out;
    ASSERT_EQ(status, 0) << "a step failed or the program did not end cleanly:\n" << out;

    const std::string saved = dir + "/Projekte/Los1.zlv";
    // The prices typed, in the LV and in the copy of the file alone taken right after Ctrl+S.
    const std::string typed = "SELECT POS_Quantity, POS_EP FROM Position WHERE POS_GP <> 0 ORDER BY POS_ID";
    EXPECT_EQ(Sql(saved, typed), "3.0|12.5\n4.0|7.25");
    EXPECT_FALSE(fs::exists(dir + "/Kopie.zlv-wal"));
    EXPECT_EQ(Sql(dir + "/Kopie.zlv", typed), "3.0|12.5\n4.0|7.25");
    // Every long text as the D83 gave it: none replaced by what Tab led into it, the slip taken back.
    EXPECT_EQ(Sql(saved, "SELECT POS_Position, POS_Description FROM Position ORDER BY POS_ID"), referenceTexts);

    // The bidders typed, Beta current; Alpha's bid totalled on the LV's quantities, Beta's incomplete.
    EXPECT_EQ(Sql(saved, "SELECT TD_Name FROM Tenderer WHERE substr(TD_Name, 1, 7) <> '_ideal_' ORDER BY TD_Name"),
              "Alpha Haustechnik\nBeta Bäder");
    EXPECT_EQ(Sql(saved, "SELECT t.TD_Name FROM Project p JOIN Tenderer t ON t.TD_ID = p.PRJ_TD_ID"), "Beta Bäder");
    double alphaNet = 0;
    for (const PositionLine& p : Positions(lvtool("positions '" + saved + "'")))
        if (bid.count(p.number))
            alphaNet += std::round(bid[p.number] * p.quantity * 100) / 100;
    const std::string compare = lvtool("compare '" + saved + "'");
    char expected[64];
    std::snprintf(expected, sizeof expected, "name=Alpha Haustechnik\tnet=%.2f\t", alphaNet);
    EXPECT_NE(compare.find(expected), std::string::npos) << expected << "\n" << compare;
    EXPECT_NE(compare.find("name=Beta Bäder\tnet=-"), std::string::npos) << compare;

    // The prints, as pdftotext reads them: the offer with the prices typed, the comparison with Alpha's net as the
    // LV holds it and Beta incomplete.
    std::string offer, comparison;
    testsupport::RunCommand("pdftotext -layout '" + dir + "/out/Angebot.pdf' - 2>&1", offer);
    testsupport::RunCommand("pdftotext -layout '" + dir + "/out/Preisspiegel.pdf' - 2>&1", comparison);
    for (const char* amount : {"12,50", "37,50", "7,25", "29,00", "66,50"})
        EXPECT_NE(offer.find(amount), std::string::npos) << amount << " in\n" << offer;
    EXPECT_NE(comparison.find("Preisspiegel"), std::string::npos) << comparison;
    EXPECT_NE(comparison.find("Alpha Haustechnik"), std::string::npos) << comparison;
    EXPECT_NE(comparison.find(German(alphaNet)), std::string::npos) << German(alphaNet) << " in\n" << comparison;
    EXPECT_NE(comparison.find("unvollständig"), std::string::npos) << comparison;

    // The addresses typed on the two visits of the address book.
    std::string books;
    testsupport::RunCommand("find '" + home + "' -name '*.adr'", books);
    books = Trimmed(books);
    ASSERT_FALSE(books.empty()) << "no address book in " << home;
    EXPECT_EQ(Sql(books.substr(0, books.find('\n')), "SELECT ADR_Name FROM Address ORDER BY ADR_CustNo"),
              "Erste Firma\nMüller Haustechnik");

    // The SAP login reached the test system as the user typed.
    const std::vector<testsupport::SapTestServer::Call> calls = sap.Journal();
    ASSERT_FALSE(calls.empty()) << out;
    EXPECT_EQ(calls.front().user, "tester");

    // The offer evaluation's workbook, as openpyxl reads it: the day's LV by its project.
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty()) {
        std::cout << "the workbook is not read back: " << missing << std::endl;
        return;
    }
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(dir + "/out/Auswertung.xlsx", dump)) << dump.activeSheet;
    ASSERT_FALSE(dump.sheetNames.empty());
    std::string cells;
    for (const auto& [name, cell] : dump.cells[dump.sheetNames.front()])
        cells += name + "=" + cell.value + "\n";
    const std::string project = Sql(saved, "SELECT PRJ_Name FROM Project");
    EXPECT_NE(cells.find("=" + project + "\n"), std::string::npos) << project << " in\n" << cells;
    EXPECT_NE(cells.find("=66.5\n"), std::string::npos) << cells;
}

#endif

} // namespace wholedayx
