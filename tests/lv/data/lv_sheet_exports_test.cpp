// The exports for other programs on the hand-computed comparison LV (Lose, trades, titles, every kind, sub-positions,
// surcharges, three bidders): the workbooks of the LV, of the price comparison and of the position list as
// openpyxl reads them and as LibreOffice computes them, the item list, the UGL file with its control listing, the
// UniPlus line pairs, and lvtool's export of each.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "SheetReaders.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "exchange/formats/ExcelIO.h"
#include "exchange/formats/TextExport.h"
#include "exchange/formats/UglExport.h"
#include "exchange/model/Travex.h"
#include "lv/data/LVPersistanceManager.h"

namespace {

std::string ReadBytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LvSheetExportTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        ASSERT_TRUE(LvComparisonCreate(PathOf("comparison.zlv")));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("comparison.zlv")));
        Db()->Execute(u"UPDATE Project SET PRJ_ProjectNo = 'P-17', PRJ_BuildingProject = 'Schule Nord', "
                      u"PRJ_Currency = 'EUR', PRJ_PreText = 'Vorbemerkung 1\r\nVorbemerkung 2', PRJ_Contract = "
                      u"'VOB/B gilt'",
                      dbFailOnError);
        // A text that a spreadsheet would take for a formula.
        Db()->Execute(u"UPDATE Position SET POS_Description = '=HYPERLINK(\"x\")\r\nzweite Zeile' WHERE POS_ID = 9",
                      dbFailOnError);
        for (long id : {1L, 2L, 3L})
            ASSERT_EQ(1, m_pm->GetCalculator().CalcTenderer(Db(), id, 1, 1)) << Messages();
        // The templates as checked in, and short texts as the program keeps them.
        CTravex::WriteSettingsString(u"PrintLayoutsPath",
                                     CString::FromUtf8(testsupport::SourceDir() + "/data/PrintLayouts"));
        int lines = 0;
        CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 9);
    }
    void TearDown() override
    {
        m_pm.reset();
        LvTest::TearDown();
    }
    CDaoDatabase* Db() { return m_pm->GetDatabase(); }

    // The data the host gives the page, written by the facade's writer.
    int Export(CzanExchangeParams& page)
    {
        CzanExchangeData* data = nullptr;
        if (m_pm->BuildExportData(&page, &data) != 1)
            return -1;
        std::unique_ptr<CzanExchangeData> owned(data);
        if (auto* excel = dynamic_cast<CExcelExportDlg*>(&page))
            return CExcelIO().Export(excel, data, 1);
        if (auto* plain = dynamic_cast<CExcelPlainExportDlg*>(&page))
            return CExcelIO().Export(plain, data, 1);
        if (auto* items = dynamic_cast<CItemListExportDlg*>(&page))
            return WriteItemListText(items, data, 1) ? 1 : 0;
        if (auto* ugl = dynamic_cast<CUglExportDlg*>(&page))
            return WriteUglFile(ugl, static_cast<CLvProject*>(data), 1);
        if (auto* uniplus = dynamic_cast<CUniPlusExportDlg*>(&page))
            return WriteUniPlusFile(uniplus, static_cast<CLvProject*>(data), 1) ? 1 : 0;
        return -1;
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
};

// The first row whose column holds the text (0-based), -1 when none.
int FindRow(const std::vector<std::vector<std::string>>& rows, size_t column, const std::string& text)
{
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() > column && rows[r][column] == text)
            return static_cast<int>(r);
    return -1;
}

double Number(const std::vector<std::vector<std::string>>& rows, int row, size_t column)
{
    if (row < 0 || rows[static_cast<size_t>(row)].size() <= column || rows[static_cast<size_t>(row)][column].empty())
        return -1e9;
    return std::stod(rows[static_cast<size_t>(row)][column]);
}

TEST_F(LvSheetExportTest, PriceComparisonFormulasAndComputedTotalsMatchTheLv)
{
    CTravex::BidderFlag = 1;
    CExcelExportDlg page;
    page.Choice = 1;
    page.ApplyTypeRule();
    page.WithSkonto = 1;
    page.FilePath = PathOf("vergleich.xlsx");
    ASSERT_EQ(1, Export(page)) << Messages();
    CTravex::BidderFlag = 0;

    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(PathOf("vergleich.xlsx").ToUtf8(), dump)) << dump.activeSheet;
    ASSERT_EQ(dump.sheetNames, std::vector<std::string>{"Preisspiegel"});
    auto& cells = dump.cells["Preisspiegel"];
    // Three bidder blocks of three columns from M on, the print area ending with the last block.
    std::map<std::string, std::string> blockOf;
    for (const char* column : {"M", "P", "S"})
        blockOf[cells[std::string(column) + "1"].value] = column;
    ASSERT_EQ(blockOf.size(), 3u);
    EXPECT_TRUE(blockOf.count("Bieter A") && blockOf.count("Bieter B") && blockOf.count("Bieter C"));
    EXPECT_NE(dump.printAreas["Preisspiegel"].find("$A:$U"), std::string::npos) << dump.printAreas["Preisspiegel"];
    EXPECT_EQ(dump.headers["Preisspiegel"], "P-17 Schule Nord");
    // The first position (row 6 after the headings of Los, trade and title): quantity, real formulas over the
    // three unit prices, the number format of the template row.
    int position = 0;
    for (int r = 4; r < 12 && !position; ++r)
        if (cells["D" + std::to_string(r)].value == "Rohr DN 20")
            position = r;
    ASSERT_NE(position, 0);
    const std::string p = std::to_string(position);
    EXPECT_EQ(cells["B" + p].value, "10");
    // C left another position open: he priced this one, and his price is compared here as the ideal bidder and
    // the print's percentages take it.
    EXPECT_EQ(cells["H" + p].value, "=MIN(M" + p + ",P" + p + ",S" + p + ")");
    EXPECT_EQ(cells["G" + p].value, "=MAX(M" + p + ",P" + p + ",S" + p + ")");
    EXPECT_EQ(cells["K" + p].value, "=ROUND(SUM(M" + p + ",P" + p + ",S" + p + ")/3,2)");
    EXPECT_EQ(cells["M" + p].numberFormat, "#,##0.00#"); // a bid's unit price may have a tenth of a cent
    // A "%" position has no quantity and compares the totals; the text position is left out; text stays text.
    bool percentSeen = false, textSeen = false;
    for (auto& [name, cell] : cells) {
        if (cell.value.rfind("Zuschlag Pos. 1, 4", 0) == 0 || cell.value.find("\nZuschlag Pos. 1, 4") !=
                                                                 std::string::npos) {
            const std::string row = name.substr(1);
            percentSeen = true;
            EXPECT_EQ(cells.count("B" + row), 0u);
            EXPECT_EQ(cells["L" + row].value, "=ROUND(SUM(N" + row + ",Q" + row + ",T" + row + ")/3,2)");
        }
        if (cell.value.find("Hinweis") != std::string::npos)
            textSeen = true;
        if (cell.value.find("=HYPERLINK") != std::string::npos) {
            EXPECT_EQ(cell.type, "s") << name;
        }
    }
    EXPECT_TRUE(percentSeen);
    EXPECT_FALSE(textSeen);

    if (const std::string missing = testsupport::LibreOfficeMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(testsupport::ComputeWithLibreOffice(PathOf("vergleich.xlsx").ToUtf8(), rows));
    auto total = [&](const char* bidder) {
        return static_cast<size_t>(blockOf[bidder][0] - 'A' + 1); // the total column after the unit price
    };
    // Net (the summary's root), after rebates, gross with VAT 7 %, after the cash discount: as the LV computed.
    const int net = FindRow(rows, 3, "Summe ");
    const int vat = FindRow(rows, 3, "zzgl. 7% Umsatzsteuer");
    const int afterRebates = vat - 1; // the result row of the rebates block stands right above the VAT amounts
    ASSERT_GT(vat, 0);
    EXPECT_EQ(rows[static_cast<size_t>(afterRebates)][3], "Summe");
    const int gross = FindRow(rows, 3, "Summe einschl. Umsatzsteuer");
    const int end = FindRow(rows, 3, "Endbetrag");
    ASSERT_TRUE(net > 0 && vat > 0 && gross > 0 && end > 0) << net << " " << vat << " " << gross << " " << end;
    const struct
    {
        const char* bidder;
        double net, afterRebates, gross, end;
    } expected[] = {{"Bieter A", 264.34, 259.05, 277.18, 277.18}, {"Bieter B", 374.54, 348.34, 372.72, 372.72}};
    for (const auto& e : expected) {
        EXPECT_NEAR(Number(rows, net, total(e.bidder)), e.net, 0.005) << e.bidder;
        EXPECT_NEAR(Number(rows, afterRebates, total(e.bidder)), e.afterRebates, 0.005) << e.bidder;
        EXPECT_NEAR(Number(rows, gross, total(e.bidder)), e.gross, 0.005) << e.bidder;
        EXPECT_NEAR(Number(rows, end, total(e.bidder)), e.end, 0.005) << e.bidder;
    }
    // C left a position open: he has no net nor gross (not the 108.23 of the titles he priced), and he stays out
    // of the maximum and minimum, as in the LV's comparison.
    EXPECT_EQ(rows[static_cast<size_t>(net)][total("Bieter C")], "-");
    EXPECT_EQ(rows[static_cast<size_t>(gross)][total("Bieter C")], "-");
    EXPECT_NEAR(Number(rows, gross, 6), 372.72, 0.005);
    EXPECT_NEAR(Number(rows, gross, 7), 277.18, 0.005);
    EXPECT_NEAR(Number(rows, vat, total("Bieter A")), 18.13, 0.005);
}

TEST_F(LvSheetExportTest, ComparisonWithAnIncompleteBidComparesTheSumsHeMadeWhole)
{
    // Bidder C left a position of title 1.1.1 open: his bid is incomplete. Minimum and maximum of every title,
    // trade, Los and the LV take every bidder who has a sum there (C's of the titles and the Los he priced whole),
    // as in the LV's own comparison; C's open title, and everything above it, has no sum.
    CTravex::BidderFlag = 1;
    CExcelExportDlg page;
    page.Choice = 1;
    page.ApplyTypeRule();
    page.FilePath = PathOf("unvollstaendig.xlsx");
    ASSERT_EQ(1, Export(page)) << Messages();
    CTravex::BidderFlag = 0;
    if (const std::string missing = testsupport::LibreOfficeMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(testsupport::ComputeWithLibreOffice(PathOf("unvollstaendig.xlsx").ToUtf8(), rows));
    // The total column of each bidder (0-based): the column after his unit price, blocks from M in list order.
    std::map<std::string, size_t> total;
    for (size_t c = 12; c < rows[0].size(); c += 3)
        total[rows[0][c]] = c + 1;
    ASSERT_TRUE(total.count("Bieter A") && total.count("Bieter B") && total.count("Bieter C"));
    const auto cell = [&](size_t r, size_t c) { return c < rows[r].size() ? rows[r][c] : std::string(); };
    int sums = 0, openTitles = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string label = cell(r, 3);
        // The sum rows of titles ("Summe" beside the title's number) and of trades, Lose and the LV ("Summe 1"
        // ...); the totals below them have their own test.
        if (label.rfind("Summe", 0) != 0 || label.rfind("Summe einschl", 0) == 0 || (label == "Summe" && cell(r, 0).empty()))
            continue;
        const std::string a = cell(r, total["Bieter A"]), b = cell(r, total["Bieter B"]);
        if (a.empty() || b.empty())
            continue;
        ++sums;
        SCOPED_TRACE("row " + std::to_string(r + 1) + " " + label + " " + cell(r, 0));
        // C's sum is compared where he has one (a title, trade or Los he priced whole), as the print's
        // percentages and the ideal bidder take it.
        const std::string c = cell(r, total["Bieter C"]);
        double low = std::min(std::stod(a), std::stod(b)), high = std::max(std::stod(a), std::stod(b));
        if (!c.empty() && c != "-") {
            low = std::min(low, std::stod(c));
            high = std::max(high, std::stod(c));
        }
        EXPECT_NEAR(Number(rows, static_cast<int>(r), 7), low, 0.005);
        EXPECT_NEAR(Number(rows, static_cast<int>(r), 6), high, 0.005);
        // A title C left open has no sum and says so, as the summary below does: "-", neither an empty cell
        // (nothing due) nor 0.
        if (label == "Summe" && cell(r, total["Bieter C"]) == "-")
            ++openTitles;
        if (label == "Summe") {
            EXPECT_NE(cell(r, total["Bieter C"]), "0");
            EXPECT_NE(cell(r, total["Bieter C"]), "");
        }
    }
    EXPECT_GE(sums, 6); // three titles with positions, two trades, two Lose and the LV
    EXPECT_EQ(openTitles, 1);
    // The middle bidder's net is the LV's: the mean of the complete bids (264.34 and 374.54).
    const int net = FindRow(rows, 3, "Summe ");
    ASSERT_GT(net, 0);
    EXPECT_NEAR(Number(rows, net, 11), 319.44, 0.005);

    // C is marked incomplete under his name, as the LV's comparison marks him; A and B are not.
    EXPECT_EQ(cell(2, total["Bieter C"] - 1), "unvollständig");
    EXPECT_EQ(cell(2, total["Bieter A"] - 1) + cell(2, total["Bieter B"] - 1), "");
    // Every sum above his open title says "-" (never the sum of what he priced), up to his net and gross, so that
    // nobody reading the workbook takes him for the cheapest; the title and the Los he priced whole have his sums.
    const int summary = FindRow(rows, 3, "Zusammenstellung");
    ASSERT_GT(summary, 0);
    std::map<std::string, std::string> cOf;
    for (size_t r = static_cast<size_t>(summary); r < rows.size(); ++r)
        cOf[cell(r, 3)] = cell(r, total["Bieter C"]);
    for (const char* label : {"Titel 1.1.1", "Summe 1.1", "Summe 1", "Summe ", "Summe", "zzgl. 7% Umsatzsteuer",
                              "Summe einschl. Umsatzsteuer"})
        EXPECT_EQ(cOf[label], "-") << label;
    EXPECT_EQ(cOf["Titel 1.1.2"], "12");
    EXPECT_EQ(cOf["Summe 2"], "96.23");

    // The workbook alone says so: the open sums are texts, not formulas over empty cells, the open title's sum of
    // the comparison above as well.
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(PathOf("unvollstaendig.xlsx").ToUtf8(), dump)) << dump.activeSheet;
    const std::string column(1, static_cast<char>('A' + total["Bieter C"]));
    const auto& sheet = dump.cells["Preisspiegel"];
    const auto grossCell = sheet.find(column + std::to_string(FindRow(rows, 3, "Summe einschl. Umsatzsteuer") + 1));
    ASSERT_NE(grossCell, sheet.end());
    EXPECT_EQ(grossCell->second.value, "-");
    EXPECT_EQ(grossCell->second.type, "s");
    int openTitleCells = 0;
    for (size_t r = 0; r < static_cast<size_t>(summary); ++r) {
        const auto open = sheet.find(column + std::to_string(r + 1));
        if (cell(r, 3) == "Summe" && open != sheet.end() && open->second.value == "-" && open->second.type == "s")
            ++openTitleCells;
    }
    EXPECT_EQ(openTitleCells, 1);
}

TEST_F(LvSheetExportTest, LvWorkbookHasItsSheetsRowsAndTexts)
{
    CExcelExportDlg page;
    page.Choice = 0;
    page.WithCover = 1;
    page.WithTexts = 1;
    page.Values[VAL_WITH_CONTRACT] = 1;
    page.FilePath = PathOf("lv.xlsx");
    ASSERT_EQ(1, Export(page)) << Messages();
    CExcelExportDlg bare;
    bare.Choice = 0;
    bare.FilePath = PathOf("bare.xlsx");
    ASSERT_EQ(1, Export(bare)) << Messages();

    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(PathOf("lv.xlsx").ToUtf8(), dump)) << dump.activeSheet;
    EXPECT_EQ(dump.sheetNames, (std::vector<std::string>{"Deckblatt", "Vortext", "Juristischer Vortext", "LV",
                                                         "Nachtext", "Unterschrift"}));
    EXPECT_EQ(dump.activeSheet, "Deckblatt");
    EXPECT_EQ(dump.cells["Deckblatt"]["H3"].value, "P-17");
    EXPECT_EQ(dump.cells["Deckblatt"]["H4"].value, "Schule Nord");
    EXPECT_EQ(dump.cells["Vortext"]["A5"].value, "Vorbemerkung 1");
    EXPECT_EQ(dump.cells["Vortext"]["A6"].value, "Vorbemerkung 2");
    EXPECT_EQ(dump.cells["Juristischer Vortext"]["A5"].value, "VOB/B gilt");
    auto& lv = dump.cells["LV"];
    EXPECT_EQ(lv["H1"].value, "P-17");
    EXPECT_EQ(lv["H5"].value, "EUR");
    // The template rows 8 to 25 are gone: the first Los heading is in row 8.
    EXPECT_NE(lv["A8"].value.find("Los 1"), std::string::npos) << lv["A8"].value;
    // Position rows: number under the title's number, quantity as a number with two decimals, unit, text lines.
    std::map<std::string, int> rowOfText;
    for (auto& [name, cell] : lv)
        if (name[0] == 'P' && std::isdigit(static_cast<unsigned char>(name[1])))
            rowOfText[cell.value] = std::stoi(name.substr(1));
    ASSERT_TRUE(rowOfText.count("Rohr DN 20"));
    const std::string pipe = std::to_string(rowOfText["Rohr DN 20"]);
    EXPECT_EQ(lv["K" + pipe].type, "n");
    EXPECT_EQ(lv["K" + pipe].value, "10");
    EXPECT_EQ(lv["K" + pipe].numberFormat, "#,##0.00");
    EXPECT_EQ(lv["L" + pipe].value, "m");
    EXPECT_NE(lv["A" + pipe].value.find(".1"), std::string::npos) << lv["A" + pipe].value;
    // The price row two rows below the last text line carries the column titles.
    EXPECT_EQ(lv["AV" + std::to_string(rowOfText["Rohr DN 20"] + 2)].value.substr(0, 2), "GP");
    // "%": no quantity but the line to fill in; "X": neither number nor quantity; a formula-like text is a text.
    ASSERT_TRUE(rowOfText.count("Zuschlag Pos. 1, 4") && rowOfText.count("Hinweis"));
    EXPECT_EQ(lv["K" + std::to_string(rowOfText["Zuschlag Pos. 1, 4"])].value, "_____");
    const std::string note = std::to_string(rowOfText["Hinweis"]);
    EXPECT_EQ(lv.count("A" + note) + lv.count("K" + note), 0u);
    ASSERT_TRUE(rowOfText.count("=HYPERLINK(\"x\")"));
    EXPECT_EQ(lv["P" + std::to_string(rowOfText["=HYPERLINK(\"x\")"])].type, "s");
    EXPECT_EQ(lv["P" + std::to_string(rowOfText["=HYPERLINK(\"x\")"] + 1)].value, "zweite Zeile");

    testsupport::SheetDump bareDump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(PathOf("bare.xlsx").ToUtf8(), bareDump));
    EXPECT_EQ(bareDump.sheetNames, (std::vector<std::string>{"LV", "Unterschrift"}));
}

TEST_F(LvSheetExportTest, ShortTextsOnlyKeepTheLinesTheSettingAllows)
{
    // Read once for the whole export: one line a position here.
    CTravex::WriteSettingsInt(u"ZeilenKurztext", 1);
    CExcelExportDlg page;
    page.Choice = 0;
    page.Values[VAL_SHORTTEXT_ONLY] = 1;
    page.FilePath = PathOf("short.xlsx");
    ASSERT_EQ(1, Export(page)) << Messages();
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(PathOf("short.xlsx").ToUtf8(), dump)) << dump.activeSheet;
    std::map<std::string, int> rowOfText;
    for (auto& [name, cell] : dump.cells["LV"])
        if (name[0] == 'P' && std::isdigit(static_cast<unsigned char>(name[1])))
            rowOfText[cell.value] = std::stoi(name.substr(1));
    EXPECT_TRUE(rowOfText.count("=HYPERLINK(\"x\")"));
    EXPECT_TRUE(rowOfText.count("Rohr DN 20"));
    EXPECT_FALSE(rowOfText.count("zweite Zeile")) << "the second line is cut";
}

TEST_F(LvSheetExportTest, PlainListWithPricesSumsToTheLvsQuantitiesTimesPrices)
{
    // Quantities whose totals have more than two decimals: 1.333 x 2.00 = 2.666 and 4.333 x 2.00 = 8.666. The LV's
    // totals are rounded to the cent (2.67 and 8.67), and its net is their sum.
    Db()->Execute(u"UPDATE Position SET POS_Quantity = 1.333, POS_EP = 2, POS_GP = 2.67 WHERE POS_Description = "
                  u"'Rohr DN 20'",
                  dbFailOnError);
    Db()->Execute(u"UPDATE Position SET POS_Quantity = 4.333, POS_EP = 2, POS_GP = 8.67 WHERE POS_Description = "
                  u"'Ventil'",
                  dbFailOnError);
    CExcelPlainExportDlg page;
    page.Values[VAL_WITH_PRICES] = 1;
    page.FilePath = PathOf("liste.xlsx");
    ASSERT_EQ(1, Export(page)) << Messages();
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(PathOf("liste.xlsx").ToUtf8(), dump)) << dump.activeSheet;
    auto& cells = dump.cells[dump.sheetNames.at(0)];
    EXPECT_EQ(cells["E3"].value, "Text");
    EXPECT_EQ(cells["A5"].value, "1");
    EXPECT_EQ(cells["E5"].value, "Rohr DN 20");
    EXPECT_EQ(cells["D5"].value, "R-20");
    EXPECT_EQ(cells["G5"].value, "=ROUND(B5*F5,2)");
    // Twelve positions in rows 5 to 16, the sum below them.
    EXPECT_EQ(cells["G17"].value, "=SUM(G5:G16)");

    // Computed: each row's total is rounded as the LV rounds it, and the sum is the sum of the rounded totals
    // (not that of the products, which is a cent and more off).
    if (const std::string missing = testsupport::LibreOfficeMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(testsupport::ComputeWithLibreOffice(PathOf("liste.xlsx").ToUtf8(), rows));
    ASSERT_GT(rows.size(), 16u);
    const int pipe = FindRow(rows, 4, "Rohr DN 20");
    const int valve = FindRow(rows, 4, "Ventil");
    ASSERT_TRUE(pipe > 0 && valve > 0);
    EXPECT_EQ(rows[static_cast<size_t>(pipe)][6], "2.67");
    EXPECT_EQ(rows[static_cast<size_t>(valve)][6], "8.67");
    double rounded = 0, products = 0;
    for (size_t r = 4; r < 16; ++r) {
        const double product = Number(rows, static_cast<int>(r), 1) * Number(rows, static_cast<int>(r), 5);
        products += product;
        rounded += std::round(product * 100) / 100;
        EXPECT_NEAR(Number(rows, static_cast<int>(r), 6), std::round(product * 100) / 100, 1e-9) << "row " << r + 1;
    }
    EXPECT_GT(std::abs(rounded - products), 0.005);
    EXPECT_NEAR(Number(rows, 16, 6), rounded, 1e-9);
}

TEST_F(LvSheetExportTest, ItemListUniPlusAndUglCarryEveryPosition)
{
    CItemListExportDlg items;
    items.Flag = 0;
    items.FilePath = PathOf("liste.txt");
    ASSERT_EQ(1, Export(items));
    const std::string list = ReadBytes(items.FilePath);
    EXPECT_EQ(list.substr(0, list.find("\r\n")), "Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/EUR");
    EXPECT_NE(list.find("10,00\t\"m\"\t\"Rohrwerk\"\t\"R-20\"\t\"Rohr DN 20\"\t\"\"\t10,00\r\n"), std::string::npos)
        << list;

    CUniPlusExportDlg uniplus;
    uniplus.FilePath = PathOf("order.dat");
    ASSERT_EQ(1, Export(uniplus));
    const std::string dat = ReadBytes(uniplus.FilePath);
    EXPECT_EQ(dat.substr(0, 18), "Roh/R-20\r\n10.000\r\n");
    // Two lines for the one position with an article; the ten without one order nothing and are named, the text
    // position is none of them.
    EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 2);
    EXPECT_EQ(CTravex::ExportNote, u"10 Positionen ohne Artikelnummer wurden nicht in die UniPlus-Datei geschrieben.");

    CUglExportDlg ugl;
    ugl.OnInitPage();
    ugl.FilePath = PathOf("anfrage.ugl");
    ugl.CustomerNo = u"K4711";
    ugl.RequestKindIndex = 1;
    ASSERT_EQ(1, ugl.CheckParams());
    ASSERT_EQ(1, Export(ugl)) << Messages();
    const std::string file = ReadBytes(ugl.FilePath);
    ASSERT_EQ(file.size() % 202, 0u);
    for (size_t at = 0; at < file.size(); at += 202)
        EXPECT_EQ(file.substr(at + 200, 2), "\r\n") << "record at " << at;
    CString listing;
    ASSERT_TRUE(BuildUglControlListing(ugl.FilePath, listing));
    const std::string text = listing.ToUtf8();
    EXPECT_NE(text.find("            KundenNr : \"K4711     \""), std::string::npos) << text;
    EXPECT_NE(text.find("          AnfrageArt : \"AN\""), std::string::npos);
    EXPECT_NE(text.find("               Menge : \"00000010000\""), std::string::npos); // 10 m
    EXPECT_NE(text.find("              KText1 : \"Rohr DN 20"), std::string::npos);
    // Position 9's two lines fill both short-text fields.
    EXPECT_NE(text.find("              KText2 : \"zweite Zeile"), std::string::npos);
    std::map<std::string, int> kinds;
    for (size_t at = 0; at < file.size(); at += 202)
        ++kinds[file.substr(at, 3)];
    EXPECT_EQ(file.substr(0, 3), "KOP");
    EXPECT_EQ(file.substr(file.size() - 202, 3), "END");
    EXPECT_EQ(kinds["POA"], 12);
    EXPECT_EQ(kinds["POT"], 0);
    EXPECT_EQ(kinds["KOP"] + kinds["ADR"] + kinds["POA"] + kinds["END"], static_cast<int>(file.size() / 202));
}

TEST_F(LvSheetExportTest, ItemListLeavesTextPositionsOut)
{
    const auto lines = [&](const char* name) {
        CItemListExportDlg items;
        items.Flag = 0;
        items.FilePath = PathOf(name);
        EXPECT_EQ(1, Export(items));
        return ReadBytes(items.FilePath);
    };
    const std::string before = lines("vorher.txt");
    // A second text position with the same text: text positions are neither items of 0,00 nor merged into one.
    Db()->Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_Quantity, POS_Unit, "
                  u"POS_Description) SELECT POS_ST_ID, POS_Order + 1, POS_Position, POS_Action, POS_Quantity, "
                  u"POS_Unit, POS_Description FROM Position WHERE POS_ID = 10",
                  dbFailOnError);
    const std::string list = lines("ohne-text.txt");
    EXPECT_EQ(list.find("Hinweis"), std::string::npos) << list;
    EXPECT_EQ(list, before);
    EXPECT_NE(list.find("\"Rohr DN 20\""), std::string::npos);
}

TEST_F(LvSheetExportTest, LvtoolWritesEveryFormatAndListsUgl)
{
#ifndef LVTOOL_PROGRAM
    GTEST_SKIP() << "lvtool is not built";
#else
    m_pm->SaveWorkspace(PathOf("comparison.zlv"));
    m_pm.reset();
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    const std::string lv = PathOf("comparison.zlv").ToUtf8();
    for (const char* format : {"xlsx", "xlsx-comparison", "xlsx-plain", "itemlist", "ugl", "uniplus"}) {
        const std::string out = PathOf(format).ToUtf8() + ".out";
        std::string output;
        EXPECT_EQ(0, LvRunProgram(tool + "export '" + lv + "' '" + out + "' --format " + format, output)) << format;
        std::error_code ec;
        EXPECT_GT(std::filesystem::file_size(out, ec), 0u) << format;
    }
    std::string listing;
    EXPECT_EQ(0, LvRunProgram(tool + "ugl-listing '" + PathOf("ugl").ToUtf8() + ".out'", listing));
    EXPECT_EQ(listing.substr(0, 29), "                 KOP : \"KOP\"\n");
    std::string output;
    EXPECT_NE(0, LvRunProgram(tool + "export '" + lv + "' x.out --format pdf", output));
    EXPECT_NE(0, LvRunProgram(tool + "ugl-listing '" + PathOf("none.ugl").ToUtf8() + "'", output));
#endif
}

} // namespace
