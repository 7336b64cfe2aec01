// Amounts at the edge of what the masks are made for, printed by every shipped mask that prints an LV: totals and
// unit prices up to 99.999.999,99, negative ones included, and a large total beside a small unit price; and totals
// and unit prices of billions, which the columns hold narrowed. Read back from the PDF's text positions
// (pdftotext -bbox), every amount is printed whole, inside the right-aligned column it belongs to, and keeps a gap to
// every other word of its line.
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LVPersistanceManager.h"

#ifdef LVTOOL_PROGRAM

namespace masks_columns_test {

// The tool under test: the built one, or another build's that TENVARO_LVTOOL_UNDER_TEST names.
std::string LvTool()
{
    const char* other = std::getenv("TENVARO_LVTOOL_UNDER_TEST");
    return other && *other ? other : LVTOOL_PROGRAM;
}

const char* const kMasks[] = {"Angebot",       "Angebot ohne Rabatte", "Bestellliste",
                              "DIN 276",       "Leistungsverzeichnis", "Materialliste",
                              "Montagezeiten", "Positionsliste",       "Preisspiegel"};

constexpr double kPtPerMm = 72.0 / 25.4;
// The least room between an amount and the next word of its line.
constexpr double kGapMm = 1.0;

struct Word
{
    double x0, y0, x1, y1;
    std::string text;
};

std::vector<std::vector<Word>> PageWords(const std::string& html)
{
    std::vector<std::vector<Word>> pages;
    static const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::size_t at = 0;
    for (;;) {
        const std::size_t page = html.find("<page ", at);
        if (page == std::string::npos)
            break;
        std::size_t end = html.find("</page>", page);
        if (end == std::string::npos)
            end = html.size();
        pages.emplace_back();
        const std::string body = html.substr(page, end - page);
        for (std::sregex_iterator it(body.begin(), body.end(), word), last; it != last; ++it)
            pages.back().push_back(
                {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
        at = end;
    }
    return pages;
}

// The right-aligned columns of a mask (left edge and right edge on the sheet, in points), each page of the mask
// with its left margin.
struct Column
{
    double left, right;
    std::string item;
};

std::vector<Column> RightAlignedColumns(const std::string& maskText)
{
    std::vector<Column> columns;
    double margin = 20.0;
    std::istringstream in(maskText);
    static const std::regex number(R"(\b(x|w)=([\d.]+))");
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        if (line.compare(first, 5, "PAGE ") == 0) {
            margin = 20.0;
            const std::size_t m = line.find("margins=");
            if (m != std::string::npos)
                margin = std::stod(line.substr(m + 8));
            continue;
        }
        if (line.find("align=right") == std::string::npos)
            continue;
        double x = 0, w = 0;
        for (std::sregex_iterator it(line.begin(), line.end(), number), last; it != last; ++it)
            ((*it)[1] == "x" ? x : w) = std::stod((*it)[2]);
        columns.push_back({(margin + x) * kPtPerMm, (margin + x + w) * kPtPerMm, line.substr(first)});
    }
    return columns;
}

// One position row of the LV: its order, quantity and unit price.
struct Row
{
    int order;
    double quantity, unitPrice;
};

class MasksColumnsTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
    }
    // An LV of ordinary positions only (every price column filled) with the rows' amounts; the second bidder offers
    // the same, the first a cent less per unit.
    void MakeLv(const std::vector<Row>& rows)
    {
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 14;
        spec.tenderers = 2;
        m_lv = PathOf("gross.zlv");
        ASSERT_TRUE(LvFixtureCreate(m_lv, spec));
        ExecuteOn(m_lv, {u"DELETE FROM Dependency", u"UPDATE Position SET POS_Action = NULL, POS_OverPosition_ID = 0",
                         u"UPDATE Position SET POS_Quantity = 1, POS_EP = 1, POS_ListEP = 1, POS_Time = 90",
                         // The large quantities take a very small assembly time: the position list (of the positions
                         // that take time) has them too, and the time columns stay short.
                         u"UPDATE Project SET PRJ_Name = 'Jahreswartung'"});
        for (const Row& r : rows)
            ExecuteOn(m_lv, {CString::Formatted(u"UPDATE Position SET POS_Quantity = %.3f, POS_EP = %.2f, POS_ListEP = "
                                                u"%.2f, POS_Time = %.2f WHERE POS_Order = %d",
                                                r.quantity, r.unitPrice, r.unitPrice, r.quantity > 1 ? 0.01 : 90.0,
                                                r.order)
                                 .GetString()});
        ExecuteOn(m_lv, {u"UPDATE Offer INNER JOIN Position ON Offer.OF_POS_ID = Position.POS_ID SET OF_Quantity = "
                         u"POS_Quantity, OF_EP = POS_EP, OF_Offered = True, OF_Material = 0, OF_Fee = 0",
                         u"UPDATE Offer SET OF_EP = OF_EP - 0.01 WHERE OF_TD_ID = 1 AND OF_EP > 0"});
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(m_lv));
        pm.CalcStructureSums(TRUE);
        pm.CalcPriceComparison(1, 1);
        ASSERT_EQ(1, pm.SaveWorkspace(m_lv));
        pm.CloseWorkspace();
    }
    // Every shipped mask prints the LV into a PDF; each amount read back from it is whole, inside the right-aligned
    // column it belongs to, and keeps a gap to every other word of its line. The masks that print positions and
    // sums print at least `large` amounts of `largeChars` characters and more, and each of `whole`.
    void ExpectAmountsInTheirColumns(std::size_t largeChars, int large, const std::vector<const char*>& whole)
    {
        static const std::regex amount(R"(^-?\d{1,3}(\.\d{3})*,\d{2}$)");
        const std::string options =
            " --option MitDeckblatt=1 --option MitJurVortext=1 --option MitVorNachtext=1 --option NurKurztext=0"
            " --option MitMittelBieter=1 --option MitIdealBieter=1 --option AccMTimes=1 --option ForceRecalcOnPrint=1"
            " --option MitSkonto=1";
        for (const char* mask : kMasks) {
            SCOPED_TRACE(mask);
            const std::string pdf = PathOf((std::string(mask) + ".pdf").c_str()).ToUtf8();
            std::string out;
            ASSERT_EQ(testsupport::RunCommand(LvTool() + " print '" + m_lv.ToUtf8() + "' --mask '" + mask + "' --pdf '" +
                                                  pdf + "'" + options + " 2>&1",
                                              out),
                      0)
                << out;
            std::string html;
            ASSERT_EQ(testsupport::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null", html), 0);
            const std::vector<Column> columns = RightAlignedColumns(
                LvReadBytes(testsupport::SourceDir() + "/data/PrintMasks/" + std::string(mask) + ".txt"));
            int amounts = 0, largeSeen = 0, reported = 0, inColumns = 0;
            const std::vector<std::vector<Word>> pages = PageWords(html);
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const std::vector<Word>& words = pages[p];
                for (const Word& a : words) {
                    if (!std::regex_match(a.text, amount))
                        continue;
                    ++amounts;
                    if (a.text.size() >= largeChars)
                        ++largeSeen;
                    // Its column: a right-aligned one where the amount ends (before a currency sign that follows
                    // it); the amount starts inside it. Of columns that end alike, the widest is taken (a sum's).
                    const Column* column = nullptr;
                    for (const Column& c : columns)
                        if (a.x1 > c.left && a.x1 < c.right + 1.5 && c.right - a.x1 < 8.0 * kPtPerMm &&
                            (!column || c.left < column->left))
                            column = &c;
                    if (!column)
                        continue; // an amount inside a sentence (the cover's, the VAT line's), no column
                    ++inColumns;
                    if (a.x0 < column->left - 0.3 && reported++ < 8)
                        ADD_FAILURE() << "page " << p + 1 << ": '" << a.text << "' starts at " << a.x0 / kPtPerMm
                                      << " mm, left of its column " << column->item;
                    for (const Word& b : words) {
                        // The sign or unit its text puts after it belongs to the amount.
                        if (&b == &a || ((b.text == "€" || b.text == "Std." || b.text == "%") && b.x0 >= a.x1))
                            continue;
                        const double high = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                        if (high < 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0))
                            continue; // not on the line
                        const double gap = std::max(b.x0 - a.x1, a.x0 - b.x1);
                        if (gap < kGapMm * kPtPerMm && reported++ < 8)
                            ADD_FAILURE() << "page " << p + 1 << ": '" << a.text << "' and '" << b.text << "' are "
                                          << gap / kPtPerMm << " mm apart";
                    }
                }
            }
            const std::string name = mask;
            if (name == "Angebot" || name == "Angebot ohne Rabatte" || name == "Preisspiegel" ||
                name == "Positionsliste") {
                // The position rows and their sums: the large amounts are there, printed whole.
                EXPECT_GE(largeSeen, large) << html.substr(0, 2000);
                for (const char* w : whole)
                    EXPECT_NE(html.find(std::string(">") + w + "<"), std::string::npos) << w;
            }
            EXPECT_GT(inColumns, 0) << amounts << " amounts, none in a column";
        }
    }

    CString m_lv;
};

TEST_F(MasksColumnsTest, AmountsUpToNinetyNineMillionStayInTheirColumnsWithAGapToTheNextWord)
{
    MakeLv({{1, 1, 99999999.99}, {2, 1, -99999999.99}, {3, 29660, 3371.00}, {4, 1, -123456.78},
            {5, 1, -20000000.00}, {6, 50200, 33.71}});
    ExpectAmountsInTheirColumns(13, 4, {"99.999.999,99", "-99.999.999,99", "-123.456,78", "99.983.860,00"});
}

// Totals of billions (a title's, the LV's, a bidder's gross) and unit prices of a billion: a number wider than its
// column is printed narrower, whole and inside it, instead of running over the unit price beside it.
TEST_F(MasksColumnsTest, TotalsOfBillionsStayInTheirColumnsWithAGapToTheNextWord)
{
    MakeLv({{1, 1, 1999999999.99}, {2, 1000, 1234567.89}, {3, 1, -1500000000.00}, {4, 12, 987654321.09},
            {5, 3, 4.25}});
    ExpectAmountsInTheirColumns(16, 4, {"1.999.999.999,99", "1.234.567.890,00", "-1.500.000.000,00",
                                        "11.851.851.853,08"});
}

} // namespace masks_columns_test

#endif
