// The comparison workbook of a bid round in the real program on a real X server, as a planner makes it: a D84 tried
// before a bidder is chosen (the box closed), three bids made from the LV's own D84 read in through Datei › Import,
// a price typed for the current bidder in the bidder view and left unsaved, the "Preisspiegel" printed into a PDF
// file with the ideal and the middle bidder, the workbook written through Datei › Export (Excel, "PS", the other
// options as the page shows them), the LV saved. The program's workbook is lvtool's of the saved LV cell for cell,
// and the ideal and middle bidder's sum of every title in it are the print's.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "PrintedText.h"
#include "SheetReaders.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/ui/ExchangeUiIds.h"
#include "lv/print/LVPrintDlg.h"

namespace {

namespace fs = std::filesystem;

class ComparisonXSession : public XProgramTest
{
};

// The controls the steps name (tests/support/xdrive.md): the import page's file name, phase, "D84" and "in
// ausgewählten Bieter einfügen"; the reader's refusal; the bidder list's names and OK; the print dialog's masks
// and its "Mit Mittelbieter" and "Mit Idealbieter"; the spreadsheet page's "PS".
std::string ImportPage(unsigned id) { return xc::ExchangeControl("Import", id); }
const char* const kRefusal = "class=QLabel text~='GAEB 84 kann nur importiert werden'";
std::string BidderRow(int row) { return "win~=Bieter id=1042 kind=cell row=" + std::to_string(row) + " col=0"; }
std::string PrintControl(unsigned id) { return "win~=^Drucken id=" + std::to_string(id); }
std::string ExcelControl(unsigned id) { return "win~=^Excel.exportieren id=" + std::to_string(id); }

std::string OpenImport(const std::string& bid)
{
    return "click kind=menu item=Datei\nclick kind=menu item=Import...\nwaitwin ^Import 30\nclick " +
           xc::ExchangeType("Import", "GAEB") + "\nclick " + ImportPage(IDC_EX_FILENAME) + "\nkey ctrl+a\ntype " +
           bid + "\nkey Tab\nwaitfor " + ImportPage(IDC_GAEB_PHASE) + " text=84\n";
}

// The bidder of the row made current in the bidder list, the bid read into him.
std::string BidInto(int row, const std::string& bid)
{
    return "key alt+p\nkey Return\n@ACTIVE:Bieter@\nclick " + BidderRow(row) + "\nwaitfor " + BidderRow(row) +
           " current=1\nclick win~=Bieter id=1\n@ACTIVE:zlv@\n" + OpenImport(bid) + "waitfor " +
           ImportPage(IDC_GAEB_D84) + " enabled=1 checked=1\nclick " + ImportPage(IDC_GAEB_INTOBIDDER) +
           "\nwaitfor " + ImportPage(IDC_GAEB_INTOBIDDER) + " checked=1\nclick " + xc::ExchangeOk("Import") +
           "\n@ACTIVE:zlv \\* - @\n";
}

std::string Click(const std::string& control, const std::string& state)
{
    return "click " + control + "\nwaitfor " + control + " " + state + "\n";
}

// The ideal and the middle bidder's sum of each title ("1.1.1") as the printed comparison gives them.
std::map<std::string, std::pair<double, double>> PrintedTitleSums(const std::string& text)
{
    std::map<std::string, std::pair<double, double>> sums;
    std::string title;
    for (const std::string& line : printedtext::Lines(text)) {
        const std::vector<std::string> words = printedtext::Words(line);
        if (words.size() >= 2 && words[0] == "Summe") {
            // A title's number has three parts; a lot's or trade's sum ends the title's block.
            title = std::count(words[1].begin(), words[1].end(), '.') == 2 ? words[1] : std::string();
            if (!title.empty())
                sums[title] = {NAN, NAN};
            continue;
        }
        if (title.empty() || words.size() < 2)
            continue;
        if (words[0] == "Idealbieter")
            sums[title].first = printedtext::German(words[1]);
        else if (words[0] == "Mittelbieter")
            sums[title].second = printedtext::German(words[1]);
        // The block of the sum ends with its last bidder; the next title's positions follow.
        if (!std::isnan(sums[title].first) && !std::isnan(sums[title].second))
            title.clear();
    }
    return sums;
}

TEST_F(ComparisonXSession, TheProgramsWorkbookIsTheToolsAndItsIdealAndMiddleBidderAreThePrints)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "no X driver here";
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::string output;
    if (testsupport::RunCommand("pdftotext -v 2>&1", output) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    const std::string out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xcomparison"));
    fs::create_directories(out);
    // Three bids made from an LV of the same positions, one per bidder with his prices.
    const CString pattern = MakeLv("vorlage.zlv", 1, 1, 2, 3, 3);
    std::vector<std::string> bids;
    for (const char* name : {"Bieter A GmbH", "Bieter B GmbH", "Bieter C GmbH"}) {
        bids.push_back(out + "/" + std::string(name).substr(7, 1) + ".d84");
        ASSERT_EQ(LvTool("export '" + pattern.ToUtf8() + "' '" + bids.back() + "' --phase 84 --bidder '" + name +
                             "' --yes",
                         output),
                  0)
            << output;
    }
#ifdef TENVARO_BUILD_DIR
    // The masks and the workbook's template where the program is installed.
    fs::copy(std::string(TENVARO_BUILD_DIR) + "/bin/PrintLayouts", m_strProgram.ToUtf8() + "/PrintLayouts",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
#endif
    // The round's LV: three bidders without prices, none of them chosen.
    m_lv = MakeLv("runde.zlv", 1, 1, 2, 3, 3);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Project SET PRJ_TD_ID = Null");
        db.Execute(u"UPDATE Offer SET OF_EP = 0, OF_GP = 0, OF_Offered = False");
        db.Close();
    }
    const std::string pdf = out + "/Preisspiegel.pdf";
    const std::string fromProgram = out + "/programm.xlsx";
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\nshot comparison_01_started\n" + OpenImport(bids[0]) + "click " +
        xc::ExchangeOk("Import") + "\nwaitfor " + kRefusal + " timeout=60\nkey Return\ngone " + kRefusal +
        "\n@ACTIVE:zlv - @\n" + BidInto(0, bids[0]) + BidInto(1, bids[1]) + BidInto(2, bids[2]) +
        "shot comparison_02_bids\n" + xc::ToTab("PS") +
        // A price typed for the current bidder (C) into the first position of the first title, not saved.
        "click class=QTreeWidget kind=node row=0\nkey KP_Multiply\nclick class=QTreeWidget kind=node "
        "item~='Titel 1.1.1'\nwaitfor " + xc::GridCell(0, 5) + "\nclick " + xc::GridCell(0, 5) +
        "\ntype 99,5\nkey Return\nwaitfor " + xc::GridCell(0, 6) + " item=99,50\nshot comparison_03_typed\n" +
        // The comparison printed with the ideal and the middle bidder into a PDF file.
        xc::ToTab("LV") + "key ctrl+p\nwaitfor win~=^Drucken active=1\n" +
        Click(PrintControl(IDC_PD_MASKS) + " kind=item item=Preisspiegel", "selected=1") +
        Click(PrintControl(IDC_PD_MIDDLE), "checked=1") + Click(PrintControl(IDC_PD_IDEAL), "checked=1") +
        "shot comparison_04_print\nclick " + PrintControl(IDOK) +
        "\nwaitfor win~=PDF class=QLineEdit focus=1\nkey ctrl+a\ntype " + pdf + "\nkey Return\n@FILE:" + pdf +
        "@\ngone win~=PDF\nfocus zlv\nwaitfor win~=zlv active=1\n"
        // The workbook through Datei › Export: Excel, its name, "PS" on the page, the rest as the page has it.
        "key alt+d\nkey x\n@ACTIVE:^Export@\n" +
        Click(xc::ExchangeType("Export", "Excel"), "checked=1") + "click " +
        xc::ExchangeControl("Export", IDC_EX_FILENAME) + "\nkey ctrl+a\ntype " + fromProgram + "\nclick " +
        xc::ExchangeOk("Export") + "\n@ACTIVE:^Excel.exportieren@\n" + Click(ExcelControl(IDC_EXP_TYPE_PS), "checked=1") +
        "waitfor " + ExcelControl(IDC_EXP_IDEAL) + " checked=1\nwaitfor " + ExcelControl(IDC_EXP_MIDDLE) +
        " checked=1\nshot comparison_05_excel\nclick " + ExcelControl(IDOK) + "\n@FILE:" + fromProgram +
        "@\n@ACTIVE:zlv@\nshot comparison_06_exported\n"
        // Saved, ended.
        "key ctrl+s\n@ACTIVE:zlv - @\nclick kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    int rc = 2;
#ifdef TENVARO_PROGRAM
    // A home of its own; the program folder (masks, templates) is the test's.
    rc = testsupport::RunCommand(testsupport::XSessionCommand(testsupport::XTestProgram(TENVARO_PROGRAM),
                                                              {m_lv.ToUtf8()}, steps, out + "/steps.txt", out,
                                                              testsupport::TestHome() + "/comparisonhome"),
                                 m_log);
#endif
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;

    // The tool's workbook of the saved LV, with the page's defaults: cell for cell the program's.
    const std::string fromTool = out + "/tool.xlsx";
    ASSERT_EQ(LvTool("export '" + m_lv.ToUtf8() + "' '" + fromTool + "' --format xlsx-comparison --yes", output), 0)
        << output;
    testsupport::SheetDump program, tool;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(fromProgram, program)) << program.activeSheet;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(fromTool, tool)) << tool.activeSheet;
    ASSERT_FALSE(tool.cells.empty());
    EXPECT_EQ(program.sheetNames, tool.sheetNames);
    for (const auto& [sheet, cells] : tool.cells) {
        const auto& mine = program.cells[sheet];
        EXPECT_EQ(mine.size(), cells.size()) << sheet;
        for (const auto& [name, cell] : cells) {
            const auto it = mine.find(name);
            if (it == mine.end()) {
                ADD_FAILURE() << sheet << "!" << name << " " << cell.value << " is not in the program's";
                continue;
            }
            EXPECT_EQ(it->second.value, cell.value) << sheet << "!" << name;
            EXPECT_EQ(it->second.type, cell.type) << sheet << "!" << name;
        }
    }

    // Every title's sum row (A the title's number, D "Summe"): J the ideal, L the middle bidder, as printed.
    std::string text;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", text), 0);
    const auto printed = PrintedTitleSums(text);
    ASSERT_EQ(printed.size(), 2u) << text;
    const auto& cells = program.cells.begin()->second;
    for (const auto& [title, sums] : printed) {
        SCOPED_TRACE(title);
        std::string row;
        for (const auto& [name, cell] : cells)
            if (name[0] == 'A' && cell.value == title) {
                const std::string r = name.substr(1);
                const auto label = cells.find("D" + r);
                if (label != cells.end() && label->second.value == "Summe")
                    row = r;
            }
        ASSERT_FALSE(row.empty()) << "no sum row";
        ASSERT_TRUE(cells.count("J" + row) && cells.count("L" + row));
        EXPECT_EQ(cells.at("J" + row).type, "n");
        EXPECT_NEAR(std::stod(cells.at("J" + row).value), sums.first, 0.001) << "ideal bidder";
        EXPECT_NEAR(std::stod(cells.at("L" + row).value), sums.second, 0.001) << "middle bidder";
        EXPECT_GT(sums.first, 0);
    }
    // The typed price is in both: the current bidder's first position.
    EXPECT_NE(text.find("99,50"), std::string::npos) << text;
}

} // namespace
