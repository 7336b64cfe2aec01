// The print of a real LV from the command line: an LV imported from the outside GAEB fixture with two prices set,
// printed through the shipped masks with lvtool and read back with pdfinfo and pdftotext.
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "afx/AfxGermanNumber.h"
#include "afx/CString.h"

#ifdef LVTOOL_PROGRAM

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \f\t");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \f\t") - a + 1);
}

double German(const std::string& text)
{
    double v = 0;
    EXPECT_TRUE(AfxParseGermanNumber(CString::FromUtf8(text), v)) << text;
    return v;
}

class LvToolPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gaeb = testsupport::OutsideGaeb90("LV_Los02.D83");
        if (m_gaeb.empty())
            GTEST_SKIP() << "the outside fixtures are not there";
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0 || testsupport::RunCommand("pdfinfo -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext or pdfinfo is not there";
        m_dir = testsupport::MakeTempDir("lvprint");
        m_lv = m_dir + "/los2.zlv";
        ASSERT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, m_gaeb, m_lv, out), 0) << out;
        // Two prices in the longest title, which runs over several sheets.
        ASSERT_EQ(Tool("set '" + m_lv + "' 4.3.10 POS_EP 12,50", out), 0) << out;
        ASSERT_EQ(Tool("set '" + m_lv + "' 4.3.200 POS_EP 1234,56", out), 0) << out;
    }
    int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " " + args + " 2>/dev/null", out);
    }
    std::string PdfText(const std::string& pdf)
    {
        std::string out;
        EXPECT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out), 0);
        return out;
    }
    int PdfPages(const std::string& pdf)
    {
        std::string out;
        testsupport::RunCommand("pdfinfo '" + pdf + "' 2>/dev/null", out);
        const std::size_t at = out.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
    }

    std::string m_gaeb;
    std::string m_dir;
    std::string m_lv;
};

} // namespace

TEST_F(LvToolPrintTest, OfferPdfHasEveryPositionTheTotalAndTheCarryOverOfEachTitle)
{
    std::string out;
    const std::string pdf = m_dir + "/angebot.pdf";
    ASSERT_EQ(Tool("print '" + m_lv + "' --mask Angebot --pdf '" + pdf + "' --option MitDeckblatt=1", out), 0) << out;
    EXPECT_GT(PdfPages(pdf), 5);
    const std::string text = PdfText(pdf);

    // The positions and titles of the LV, by number.
    ASSERT_EQ(Tool("positions '" + m_lv + "'", out), 0);
    std::map<std::string, std::string> kinds; // position number -> kind
    for (const std::string& line : SplitLines(out)) {
        const auto f = SplitTabs(line);
        // Text positions have no number ("4.3#1" in the list).
        if (f.size() > 2 && !f[0].empty() && f[0].find('#') == std::string::npos)
            kinds[f[0]] = f[1];
    }
    ASSERT_GT(kinds.size(), 100u);
    ASSERT_EQ(Tool("tree '" + m_lv + "'", out), 0);
    std::set<std::string> titles;
    std::string total;
    for (const std::string& line : SplitLines(out)) {
        const auto f = SplitTabs(line);
        if (f.size() > 1 && f[1] == "T")
            titles.insert(f[0]);
        if (f.size() == 2 && f[0] == "total")
            total = f[1];
    }
    ASSERT_FALSE(titles.empty());
    // Every position number occurs at the start of a line.
    const std::vector<std::string> lines = SplitLines(text);
    std::set<std::string> firstWords;
    for (const std::string& line : lines) {
        const std::string t = Trim(line);
        firstWords.insert(t.substr(0, t.find(' ')));
    }
    for (const auto& [number, kind] : kinds)
        EXPECT_TRUE(firstWords.count(number)) << number;
    // The printed total is the LV's sum.
    const std::size_t net = text.find("Gesamtsumme netto");
    ASSERT_NE(net, std::string::npos);
    const std::string netLine = text.substr(net, text.find('\n', net) - net);
    const std::string amount = Trim(netLine.substr(17, netLine.rfind(' ') - 17));
    EXPECT_NEAR(German(amount), std::atof(total.c_str()), 0.005) << netLine;

    // Within a title every footer's carry-over is the sum of the prices printed so far.
    double sum = 0;
    int carried = 0;
    for (const std::string& line : lines) {
        const std::string t = Trim(line);
        const std::string first = t.substr(0, t.find(' '));
        if (titles.count(first)) {
            sum = 0;
        } else if (t.rfind("Übertrag: ", 0) == 0) {
            EXPECT_NEAR(German(t.substr(11)), sum, 0.005) << t;
            ++carried;
        } else if (kinds.count(first) && (kinds[first] == "-" || kinds[first].empty())) {
            sum += German(t.substr(t.rfind(' ') + 1));
        }
    }
    EXPECT_GE(carried, 2);

    // The same print again gives the same text.
    const std::string again = m_dir + "/again.pdf";
    ASSERT_EQ(Tool("print '" + m_lv + "' --mask Angebot --pdf '" + again + "' --option MitDeckblatt=1", out), 0);
    EXPECT_EQ(PdfText(again), text);
}

TEST_F(LvToolPrintTest, OrderListQuantitiesAreThoseOfTheOrderListExport)
{
    std::string out;
    const std::string pdf = m_dir + "/bestellliste.pdf";
    ASSERT_EQ(Tool("print '" + m_lv + "' --mask Bestellliste --pdf '" + pdf + "'", out), 0) << out;
    ASSERT_EQ(Tool("export '" + m_lv + "' '" + m_dir + "/order.asd' --format orderlist", out), 0) << out;
    ASSERT_EQ(testsupport::RunCommand("cat '" + m_dir + "/order.asd'", out), 0);
    // The export's rows: the quantity is the fourth column.
    std::multiset<long> exported;
    for (const std::string& line : SplitLines(out)) {
        const auto f = SplitTabs(line);
        if (f.size() > 7 && f[0] == "L")
            exported.insert(std::lround(std::atof(f[3].c_str()) * 100));
    }
    ASSERT_GT(exported.size(), 10u);
    // The printed rows: an article's first line ends with its quantity (two decimals) and its unit.
    const std::regex quantity(R"(^-?[0-9.]+,[0-9]{2}$)");
    std::multiset<long> printed;
    for (const std::string& line : SplitLines(PdfText(pdf))) {
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.size() < 3)
            continue;
        const std::string& candidate = std::regex_match(words.back(), quantity) ? words.back() : words[words.size() - 2];
        if (std::regex_match(candidate, quantity))
            printed.insert(std::lround(German(candidate) * 100));
    }
    EXPECT_EQ(printed, exported);
}

TEST_F(LvToolPrintTest, TextFileAndFaults)
{
    std::string out;
    const std::string txt = m_dir + "/lv.txt";
    ASSERT_EQ(Tool("print '" + m_lv + "' --mask Leistungsverzeichnis --text '" + txt + "' --option StartSeite=3", out),
              0);
    ASSERT_EQ(testsupport::RunCommand("cat '" + txt + "'", out), 0);
    EXPECT_NE(out.find("Leistungsverzeichnis"), std::string::npos);
    EXPECT_NE(out.find("Seite 3"), std::string::npos); // the first sheet counts from the given page
    EXPECT_NE(out.find("4.3.200"), std::string::npos);
    EXPECT_EQ(out.find("1.234,56"), std::string::npos); // the LV for bidders shows no prices
    EXPECT_NE(out.find('\f'), std::string::npos);
    // A mask that is not there, an unknown option, both outputs at once.
    EXPECT_EQ(Tool("print '" + m_lv + "' --mask Gibtsnicht --pdf '" + m_dir + "/x.pdf'", out), 1);
    EXPECT_EQ(Tool("print '" + m_lv + "' --mask Angebot --pdf '" + m_dir + "/x.pdf' --option Farbe=1", out), 2);
    EXPECT_EQ(Tool("print '" + m_lv + "' --mask Angebot --pdf a.pdf --text b.txt", out), 2);
}

#endif
