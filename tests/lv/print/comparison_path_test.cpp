// The price comparison on the way a planner takes it with lvtool: an LV with a position of sub-positions read from
// a D83, priced and written as a bid, a quantity changed after the bids went out, three bids read back (one that
// leaves positions open; the last one read is the current bidder), and the comparison as the tool gives it, the
// printed "Preisspiegel" and the comparison workbook, each read by its own reader (pdftotext, openpyxl), agree
// with each other and with the LV as it stands: every bidder's totals on the LV's quantities, a parent's total its
// sub-positions' per unit times its own quantity, the incomplete bid without sums, and one rule for minimum,
// maximum, middle and ideal bidder.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "SheetReaders.h"
#include "PrintedText.h"
#include "TestHome.h"
#include "afx/AfxGermanNumber.h"
#include "afx/CString.h"

#ifdef LVTOOL_PROGRAM

namespace comparison_path_test {

using printedtext::Lines;
using printedtext::Words;
using printedtext::German;

// The tool under test: the built one, or another build's that TENVARO_LVTOOL_UNDER_TEST names.
std::string LvTool()
{
    const char* other = std::getenv("TENVARO_LVTOOL_UNDER_TEST");
    return other && *other ? other : LVTOOL_PROGRAM;
}

class ComparisonPathTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
        m_lv = "'" + PathOf("kita.zlv").ToUtf8() + "'";
        const std::string d83 = "'" + testsupport::SourceDir() + "/tests/lv/print/fixtures/sub-positions.d83'";
        ASSERT_EQ(0, Tool("import " + d83 + " " + m_lv, out)) << out;
        // The LV priced as A prices it; its bid goes out on the quantities of then.
        for (const auto& [position, price] : std::vector<std::pair<std::string, std::string>>{
                 {"1.0010", "12.5"}, {"1#3", "9"}, {"1#4", "5"}, {"1.0030", "7.25"}, {"2.0010", "400"}})
            ASSERT_EQ(0, Tool("set " + m_lv + " " + position + " POS_EP " + price, out)) << position << ": " << out;
        const std::string bid = PathOf("a.d84").ToUtf8();
        ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "' --phase 84", out)) << out;
        const std::string bidA = LvReadBytes(bid);
        // Record 23 in file order: 1.0010, the parent 1.0020, its two sub-positions, 1.0030, 2.0010.
        ASSERT_NE(bidA.find("23010010"), std::string::npos) << bidA;
        // B: other prices, unit prices only. C: 1.0010 alone, the cheapest there; the rest left open.
        WriteFile(
            PathOf("b.d84").ToUtf8(),
            testsupport::RepriceGaebBid(bidA, {{1100, -1}, {2600, -1}, {1000, -1}, {600, -1}, {800, -1}, {38000, -1}}));
        WriteFile(PathOf("c.d84").ToUtf8(), testsupport::RepriceGaebBid(bidA, {{900, 3600}}));

        // The client wants 10 instead of 4 of 1.0010 after the bids went out; the bids come back priced on 4.
        ASSERT_EQ(0, Tool("set " + m_lv + " 1.0010 POS_Quantity 10", out)) << out;
        ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder 'Anbieter A'", out)) << out;
        ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + PathOf("b.d84").ToUtf8() + "' --new-bidder --bidder 'Anbieter B'", out))
            << out;
        ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + PathOf("c.d84").ToUtf8() + "' --new-bidder --bidder 'Anbieter C'", out))
            << out;
    }
    static int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(LvTool() + " " + args + " 2>&1", out);
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string BidderLine(const std::string& compare, const std::string& name)
    {
        const std::size_t at = compare.find("name=" + name + "\t");
        return at == std::string::npos ? std::string() : compare.substr(at, compare.find('\n', at) - at);
    }

    std::string m_lv;
};

// A's totals on the quantity of now (1.0010: 12.50 x 10), his parent 1.0020 at 3 x (2 x 9.00 + 1 x 5.00): 125.00 +
// 69.00 + 18.13 + 400.00. B's: 110.00 + 3 x 26.00 + 20.00 + 380.00. C priced one position.
const double kNetA = 612.13;
const double kNetB = 588.00;

TEST_F(ComparisonPathTest, TheToolThePrintAndTheWorkbookGiveEveryBiddersTotalsOnTheLvsQuantities)
{
    std::string out;
    ASSERT_EQ(0, Tool("compare " + m_lv + " --rows", out)) << out;
    const std::string compare = out;
    EXPECT_NE(BidderLine(compare, "Anbieter A").find("net=612.13\t"), std::string::npos) << compare;
    EXPECT_NE(BidderLine(compare, "Anbieter B").find("net=588.00\t"), std::string::npos) << compare;
    EXPECT_NE(BidderLine(compare, "Anbieter C").find("net=-\t"), std::string::npos) << compare;
    EXPECT_NE(BidderLine(compare, "Anbieter C").find("\tincomplete"), std::string::npos) << compare;
    // The ideal bidder, position by position the lowest of those who priced it: C's 90.00, A's 69.00 and 18.13,
    // B's 380.00.
    EXPECT_NE(BidderLine(compare, "Idealbieter").find("net=557.13\t"), std::string::npos) << compare;

    // The rows: A's parent at its quantity of 3 times his sub-positions' 23.00 per unit, as the LV's own parent.
    const std::size_t parent = compare.find("NR=1.0020\n", compare.find("# rows"));
    ASSERT_NE(parent, std::string::npos) << compare;
    const std::size_t ofA = compare.find("TD_Name=Anbieter A\n", parent);
    ASSERT_NE(ofA, std::string::npos);
    const std::size_t gp = compare.find("OF_GP=", ofA);
    EXPECT_EQ(compare.substr(gp, compare.find('\n', gp) - gp), "OF_GP=69.00");
    const std::size_t ep = compare.find("OF_EP=", ofA);
    EXPECT_EQ(compare.substr(ep, compare.find('\n', ep) - ep), "OF_EP=23.00");

    // The print, without a recalculation of its own: the file as the last import left it.
    const std::string pdf = PathOf("preisspiegel.pdf").ToUtf8();
    ASSERT_EQ(0, Tool("print " + m_lv + " --mask Preisspiegel --option MitMittelBieter=1 --option MitIdealBieter=1 "
                      "--option ForceRecalcOnPrint=0 --pdf '" + pdf + "'",
                      out))
        << out;
    ASSERT_EQ(0, testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out));
    const std::string text = out;
    // Each bidder's block of a position reads name, quantity, unit, unit price, total, percentage.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> blocks; // position -> bidder -> words
    std::string position;
    for (const std::string& line : Lines(text.substr(0, text.find("Zusammenstellung der Angebote")))) {
        std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        if (words[0].find(".00") != std::string::npos && line.find_first_not_of(' ') < 3)
            position = words[0];
        // The first blocks after a number are the position's (its sub-positions' follow).
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
            if (words[i] == "Anbieter" || words[i] == "Idealbieter")
                blocks[position].emplace(words[i] == "Anbieter" ? "Anbieter " + words[i + 1] : words[i],
                                         std::vector<std::string>(words.begin() + static_cast<long>(i), words.end()));
    }
    const auto total = [&](const std::string& pos, const std::string& bidder) {
        const std::vector<std::string>& w = blocks[pos][bidder];
        // The total stands before the percentage (and a remark): the last but one number of the block.
        std::vector<double> numbers;
        for (const std::string& word : w)
            if (!std::isnan(German(word)))
                numbers.push_back(German(word));
        return numbers.size() >= 2 ? numbers[numbers.size() - 2] : NAN;
    };
    ASSERT_TRUE(blocks.count("1.0010")) << text;
    EXPECT_NEAR(total("1.0010", "Anbieter A"), 125.00, 0.005) << text;
    EXPECT_NEAR(total("1.0010", "Anbieter B"), 110.00, 0.005) << text;
    EXPECT_NEAR(total("1.0010", "Anbieter C"), 90.00, 0.005) << text;
    EXPECT_NEAR(total("1.0020", "Anbieter A"), 69.00, 0.005) << text;
    EXPECT_NEAR(total("1.0020", "Anbieter B"), 78.00, 0.005) << text;
    // The summary: A's and B's nets; C has no sums and says why.
    const std::string summary = text.substr(text.find("Zusammenstellung der Angebote"));
    for (const std::string& line : Lines(summary)) {
        const std::vector<std::string> words = Words(line);
        if (words.size() < 3 || words[0] != "Anbieter")
            continue;
        SCOPED_TRACE(line);
        if (words[1] == "A") {
            EXPECT_NEAR(German(words[2]), kNetA, 0.005);
        } else if (words[1] == "B") {
            EXPECT_NEAR(German(words[2]), kNetB, 0.005);
        } else if (words[1] == "C") {
            EXPECT_EQ(line.find("0,00"), std::string::npos);
            EXPECT_EQ(std::vector<std::string>(words.begin() + 2, words.end()),
                      (std::vector<std::string>{"-", "-", "-", "-", "-", "-", "-", "-", "unvollständig"}));
        }
    }
    EXPECT_NE(summary.find("unvollständig"), std::string::npos) << summary;

    // The workbook.
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string xlsx = PathOf("vergleich.xlsx").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + xlsx + "' --format xlsx-comparison", out)) << out;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(xlsx, dump)) << dump.activeSheet;
    auto& cells = dump.cells["Preisspiegel"];
    std::map<std::string, std::string> blockOf; // bidder -> column of his unit price
    for (const char* column : {"M", "P", "S"})
        blockOf[cells[std::string(column) + "1"].value] = column;
    ASSERT_TRUE(blockOf.count("Anbieter A") && blockOf.count("Anbieter B") && blockOf.count("Anbieter C"));
    const auto next = [](const std::string& column) { return std::string(1, static_cast<char>(column[0] + 1)); };
    std::map<std::string, int> rowOf;
    for (const auto& [name, cell] : cells)
        if (name[0] == 'A' && name.size() > 1 && std::isdigit(static_cast<unsigned char>(name[1])))
            rowOf[cell.value] = std::stoi(name.substr(1));
    ASSERT_TRUE(rowOf.count("1.0010") && rowOf.count("1.0020")) << "numbers of column A";
    const std::string r10 = std::to_string(rowOf["1.0010"]), r20 = std::to_string(rowOf["1.0020"]);
    const auto number = [&](const std::string& cell) { return std::stod(cells[cell].value); };
    EXPECT_NEAR(number(next(blockOf["Anbieter A"]) + r10), 125.00, 0.005);
    EXPECT_NEAR(number(next(blockOf["Anbieter C"]) + r10), 90.00, 0.005);
    EXPECT_NEAR(number(next(blockOf["Anbieter A"]) + r20), 69.00, 0.005);
    EXPECT_NEAR(number(next(blockOf["Anbieter B"]) + r20), 78.00, 0.005);
    // Minimum, maximum and middle unit price of 1.0010 take all three who priced it, C's 9.00 too: the ideal
    // bidder's 90.00 there is the minimum times the quantity.
    const std::string all = "M" + r10 + ",P" + r10 + ",S" + r10;
    EXPECT_EQ(cells["H" + r10].value, "=MIN(" + all + ")");
    EXPECT_EQ(cells["G" + r10].value, "=MAX(" + all + ")");
    EXPECT_EQ(cells["K" + r10].value, "=ROUND(SUM(" + all + ")/3,2)");
}

// Positions nobody priced leave the ideal bidder without sums of the titles they stand in: the tool and the print
// say "-" for them, and so does the workbook on those sum rows, instead of a 0 that reads as a price.
TEST_F(ComparisonPathTest, AnIdealBidderWithoutSumsHasNoneInTheWorkbookEither)
{
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::string out;
    const std::string lv = "'" + PathOf("nur-c.zlv").ToUtf8() + "'";
    ASSERT_EQ(0, Tool("import '" + testsupport::SourceDir() + "/tests/lv/print/fixtures/sub-positions.d83' " + lv, out))
        << out;
    ASSERT_EQ(0, Tool("import-offer " + lv + " '" + PathOf("c.d84").ToUtf8() + "' --new-bidder --bidder 'Anbieter C'",
                      out))
        << out;
    ASSERT_EQ(0, Tool("compare " + lv + " --rows", out)) << out;
    EXPECT_NE(out.find("Idealbieter: net=- "), std::string::npos) << out;

    const std::string xlsx = PathOf("nur-c.xlsx").ToUtf8();
    ASSERT_EQ(0, Tool("export " + lv + " '" + xlsx + "' --format xlsx-comparison --page MitIdealbieter=1", out))
        << out;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(xlsx, dump)) << dump.activeSheet;
    auto& cells = dump.cells["Preisspiegel"];
    int sums = 0;
    for (const auto& [name, cell] : cells) {
        // The sums of the lots, trades and titles carry their number in column A.
        const std::string row = name.substr(1);
        if (name[0] != 'D' || cell.value != "Summe" || cells["A" + row].value.empty())
            continue;
        ++sums;
        EXPECT_EQ(cells["J" + row].value, "-") << "the ideal bidder's sum in row " << row;
    }
    EXPECT_GT(sums, 0) << "no sum rows";
}

// A bid's unit price of 0,015 on a quantity of 2,335: the workbook's cells hold both as the LV does (values formatted
// with their decimals); the tool and the print show them with two decimals rounded as money is rounded, the decimal
// number's half up (0,02 and 2,34, though the doubles of both lie below their halves).
TEST_F(ComparisonPathTest, APriceBelowACentAndAThirdDecimalAreHeldByTheWorkbookAndShownRoundedAsMoney)
{
    std::string out;
    const std::string lv = "'" + PathOf("zehntel.zlv").ToUtf8() + "'";
    ASSERT_EQ(0, Tool("import '" + testsupport::SourceDir() + "/tests/lv/print/fixtures/sub-positions.d83' " + lv, out))
        << out;
    ASSERT_EQ(0, Tool("set " + lv + " 1.0010 POS_Quantity 2,335", out)) << out;
    const std::string request = PathOf("anfrage.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + lv + " '" + request + "' --phase 84", out)) << out;
    const std::string bid = PathOf("zehntel.d84").ToUtf8();
    WriteFile(bid,
              testsupport::GaebBidWithPriceColumns(LvReadBytes(request), {{"010010", " 00000000015 000000000004"}}));
    ASSERT_EQ(0, Tool("import-offer " + lv + " '" + bid + "' --new-bidder --bidder 'Anbieter Z'", out)) << out;

    ASSERT_EQ(0, Tool("compare " + lv + " --rows", out)) << out;
    const std::size_t row = out.find("TD_Name=Anbieter Z\n", out.find("NR=1.0010\n", out.find("# rows")));
    ASSERT_NE(row, std::string::npos) << out;
    const std::string block = out.substr(row, out.find("\n\n", row) - row);
    for (const char* shown : {"OF_EP=0.02\n", "OF_Quantity=2.34\n", "OF_GP=0.04\n"})
        EXPECT_NE(block.find(shown), std::string::npos) << shown << " in\n" << block;

    const std::string pdf = PathOf("zehntel.pdf").ToUtf8();
    ASSERT_EQ(0, Tool("print " + lv + " --mask Preisspiegel --pdf '" + pdf + "'", out)) << out;
    ASSERT_EQ(0, testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out));
    std::vector<std::string> printed;
    for (const std::string& line : Lines(out))
        if (line.find("Anbieter Z") != std::string::npos && printed.empty()) {
            const std::vector<std::string> words = Words(line.substr(line.find("Anbieter Z") + 10));
            printed.assign(words.begin(), words.end());
        }
    ASSERT_GE(printed.size(), 4u) << out;
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 4),
              (std::vector<std::string>{"2,34", "St", "0,02", "0,04"}))
        << out;

    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string xlsx = PathOf("zehntel.xlsx").ToUtf8();
    ASSERT_EQ(0, Tool("export " + lv + " '" + xlsx + "' --format xlsx-comparison", out)) << out;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(xlsx, dump)) << dump.activeSheet;
    auto& cells = dump.cells["Preisspiegel"];
    ASSERT_EQ(cells["M1"].value, "Anbieter Z");
    std::string r;
    for (const auto& [name, cell] : cells)
        if (name[0] == 'A' && std::isdigit(static_cast<unsigned char>(name[1])) && cell.value == "1.0010")
            r = name.substr(1);
    ASSERT_FALSE(r.empty()) << "1.0010 in column A";
    EXPECT_EQ(cells["B" + r].value, "2.335");
    EXPECT_EQ(cells["M" + r].value, "0.015");
    EXPECT_EQ(cells["N" + r].value, "0.04");
    for (const char* cell : {"B", "M"})
        EXPECT_EQ(cells[cell + r].numberFormat, "#,##0.00#") << cell;
}

// A comparison without "mit Idealbieter" and "mit Mittelbieter" has no figures of them: the print has no block of
// either, and the workbook's columns of the ideal bidder, the middle unit price and the middle bidder stay empty,
// without their headings.
TEST_F(ComparisonPathTest, IdealAndMiddleBidderLeftOutHaveNoFiguresInThePrintOrTheWorkbook)
{
    std::string out;
    const std::string pdf = PathOf("ohne.pdf").ToUtf8();
    ASSERT_EQ(0, Tool("print " + m_lv +
                          " --mask Preisspiegel --option MitMittelBieter=0 --option MitIdealBieter=0 "
                          "--pdf '" +
                          pdf + "'",
                      out))
        << out;
    ASSERT_EQ(0, testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out));
    EXPECT_EQ(out.find("Idealbieter"), std::string::npos) << out;
    EXPECT_EQ(out.find("Mittelbieter"), std::string::npos) << out;

    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    for (const char* with : {"0", "1"}) {
        SCOPED_TRACE(std::string("MitIdealbieter=MitMittelbieter=") + with);
        const std::string xlsx = PathOf((std::string("ohne") + with + ".xlsx").c_str()).ToUtf8();
        ASSERT_EQ(0, Tool("export " + m_lv + " '" + xlsx + "' --format xlsx-comparison --page MitIdealbieter=" + with +
                              " --page MitMittelbieter=" + with,
                          out))
            << out;
        testsupport::SheetDump dump;
        ASSERT_TRUE(testsupport::ReadWithOpenpyxl(xlsx, dump)) << dump.activeSheet;
        std::map<char, int> filled;
        for (const auto& [name, cell] : dump.cells["Preisspiegel"])
            if (name[0] >= 'J' && name[0] <= 'L' && std::isdigit(static_cast<unsigned char>(name[1])))
                ++filled[name[0]];
        for (char column : {'J', 'K', 'L'}) {
            if (*with == '0') {
                EXPECT_EQ(filled[column], 0) << column;
            } else {
                EXPECT_GT(filled[column], 1) << column;
            }
        }
    }
}

} // namespace comparison_path_test

#endif
