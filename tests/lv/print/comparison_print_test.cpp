// The printed price comparison against the tool's own comparison: the hand-computed LV of three bidders (C leaves a
// position open, B has a unit price that does not match its material and wage) printed with lvtool to a PDF, read
// back with pdftotext, every bidder's unit price and total of every position checked against "lvtool compare".
// Also the tree's pieces that the print does not show one by one: the VAT heading and the bidder sums of a row.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "PrintedText.h"
#include "TestHome.h"
#include "afx/AfxGermanNumber.h"
#include "afx/CString.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LvValues.h"
#include "lv/print/LVPrintJob.h"

namespace {

using printedtext::Lines;
using printedtext::Words;

// A number of either form ("1.234,56" of the print, "1234.56" of the tool); NAN for anything else ("-").
double Number(const std::string& text)
{
    if (text.find(',') != std::string::npos) {
        double v = 0;
        return AfxParseGermanNumber(CString::FromUtf8(text), v) ? v : NAN;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' ? v : NAN;
}

void ExecOn(const CString& path, std::initializer_list<const char16_t*> statements)
{
    CDaoWorkspace ws;
    ws.Create(u"comparisonprint", u"", u"");
    CDaoDatabase db(&ws);
    db.Open(path);
    for (const char16_t* sql : statements)
        db.Execute(sql, dbFailOnError);
    db.Close();
    ws.Close();
}

} // namespace

TEST(ComparisonPrintText, VatPercentHasUpToTwoDecimalsWithoutTrailingZeros)
{
    const struct
    {
        double rate;
        const char16_t* text;
    } cases[] = {{0.19, u"19"}, {0.16, u"16"}, {0.165, u"16,5"}, {0.1, u"10"}, {0.077, u"7,7"},
                 {0.0725, u"7,25"}, {0.075, u"7,5"}, {0.0, u"0"}};
    for (const auto& c : cases)
        EXPECT_EQ(CLVPrintJob::FormatVatPercent(c.rate), CString(c.text)) << c.rate;
}

TEST(ComparisonPrintText, BidderSumsOneLinePerGroupWithDashesForEmptyValues)
{
    CStringArray names;
    CArray<COleVariant> values;
    const auto put = [&](const char16_t* name, const COleVariant& value) {
        names.Add(name);
        values.Add(value);
    };
    put(u"NR", COleVariant(CString(u"1.1")));
    put(u"_Tend_1", COleVariant(1L));
    put(u"TD_Name", COleVariant(CString(u"Bieter A")));
    put(u"TS_Net", COleVariant(1234.5));
    put(u"TS_PROZ", COleVariant(CString(u"100,00")));
    put(u"TS_B", COleVariant(CString()));
    put(u"_Tend_2", COleVariant(2L));
    put(u"TD_Name", COleVariant(CString()));
    put(u"TS_Net", COleVariant(CString(u"-")));
    put(u"TS_PROZ", COleVariant(CString()));
    put(u"TS_B", COleVariant(CString(u"NA")));
    CLVPrintJob::AppendBidderSums(values, names);
    ASSERT_EQ(names.GetSize(), 15);
    const auto field = [&](const char16_t* name) { return LvVarText(values[CLVPrintJob::FindStringNoCase(names, name, 0)]); };
    EXPECT_EQ(field(u"BIETERNAME"), CString(u"Bieter A\r\n-\r\n"));
    EXPECT_EQ(field(u"GP"), CString(u"1.234,50\r\n-\r\n"));
    EXPECT_EQ(field(u"PROZ"), CString(u"100,00\r\n-\r\n"));
    EXPECT_EQ(field(u"B"), CString(u"\r\nNA\r\n"));

    // A row whose first column is the marker, or that has none, is left alone.
    CStringArray bare;
    CArray<COleVariant> bareValues;
    bare.Add(u"_Tend_1");
    bareValues.Add(COleVariant(1L));
    CLVPrintJob::AppendBidderSums(bareValues, bare);
    EXPECT_EQ(bare.GetSize(), 1);
}

#ifdef LVTOOL_PROGRAM

class ComparisonPrintTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
        m_lv = PathOf("comparison.zlv");
        ASSERT_TRUE(LvComparisonCreate(m_lv));
        // 19 % VAT; the unit price checked against material and wage, which B's position 9 does not match.
        ExecOn(m_lv, {u"UPDATE Project SET PRJ_VAT = 0.19, PRJ_PsInputFlags = 0, PRJ_Name = 'Schule Nord'",
                      u"UPDATE Offer SET OF_Material = 10, OF_Fee = 5, OF_EP = 16 WHERE OF_TD_ID = 2 AND OF_POS_ID = 9"});
    }
    int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1", out);
    }
    CString m_lv;
};

TEST_F(ComparisonPrintTest, EveryBiddersPricesAreThoseOfTheComparisonAndTheSummaryHasMiddleAndIdealBidder)
{
    const std::string lv = m_lv.ToUtf8();
    std::string out;
    ASSERT_EQ(Tool("compare --rows '" + lv + "'", out), 0) << out;
    // The tool's rows: position number and bidder -> unit price and total.
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> expected;
    std::set<std::string> bidders;
    {
        // A sub-position has no number of its own: it is known as its parent's number, "#" and its place.
        std::string kind, nr, bidder, numbered;
        int sub = 0;
        const auto settle = [&] {
            if (kind != "[4]")
                return;
            if (nr.empty() || nr == numbered) {
                nr = numbered + "#" + std::to_string(++sub);
            } else {
                numbered = nr;
                sub = 0;
            }
        };
        for (const std::string& line : Lines(out.substr(out.find("# rows")))) {
            if (line.rfind("[", 0) == 0) {
                kind = line;
                nr.clear();
                bidder.clear();
                continue;
            }
            if (kind == "[4]" && line.rfind("_Tend_1=", 0) == 0)
                settle();
            const std::size_t eq = line.find('=');
            if (kind != "[4]" || eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "POS_Action" && value.rfind("X", 0) == 0)
                kind = "text position"; // never printed
            if (key == "NR" && nr.empty() && bidder.empty())
                nr = value;
            else if (key == "TD_Name") {
                bidder = value;
                bidders.insert(bidder);
            } else if (key == "OF_EP" && !bidder.empty() && !nr.empty())
                expected[{nr, bidder}].first = value;
            else if (key == "OF_GP" && !bidder.empty() && !nr.empty())
                expected[{nr, bidder}].second = value;
        }
    }
    ASSERT_TRUE(bidders.count("Mittelbieter") && bidders.count("Idealbieter")) << out;
    ASSERT_GE(expected.size(), 8u * 5u);
    const std::size_t flagged = out.find("name=Bieter B");
    ASSERT_NE(flagged, std::string::npos);
    EXPECT_NE(out.substr(flagged, out.find('\n', flagged) - flagged).find("error"), std::string::npos) << out;

    const std::string pdf = PathOf("preisspiegel.pdf").ToUtf8();
    ASSERT_EQ(Tool("print '" + lv + "' --mask Preisspiegel --option MitMittelBieter=1 --option MitIdealBieter=1 "
                   "--option MitDeckblatt=1 --option AuchOhneGP=1 --option ForceRecalcOnPrint=1 --pdf '" + pdf + "'",
                   out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out), 0);
    const std::string text = out;

    std::set<std::string> numbers;
    for (const auto& [key, prices] : expected)
        numbers.insert(key.first);
    std::string position, numbered;
    int sub = 0;
    bool afterBlock = false;
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::string& line : Lines(text)) {
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        const std::size_t indent = line.find_first_not_of(' ');
        if (numbers.count(words[0]) && indent < 3) {
            position = numbered = words[0];
            sub = 0;
            afterBlock = false;
            continue;
        }
        // A description after the blocks of the position before: a sub-position.
        if (afterBlock && !numbered.empty() && indent > 5 && indent < 20 && words[0] != "Summe") {
            position = numbered + "#" + std::to_string(++sub);
            afterBlock = false;
            continue;
        }
        if (words[0] == "Summe" || words[0] == "Zusammenstellung") {
            position.clear();
            numbered.clear();
        }
        if (position.empty() || words.size() < 2)
            continue;
        const std::string name = words[0] == "Bieter" ? words[0] + " " + words[1] : words[0];
        const auto it = expected.find({position, name});
        if (it == expected.end())
            continue;
        // Read from the right: the remark (when there is one), the percentage, the total, the unit price.
        std::vector<std::string> rest(words.begin() + (words[0] == "Bieter" ? 2 : 1), words.end());
        if (!rest.empty() && rest.back() != "-" && std::isnan(Number(rest.back())))
            rest.pop_back();
        ASSERT_GE(rest.size(), 2u) << line;
        const auto same = [](const std::string& printed, const std::string& tool) {
            const double a = Number(printed), b = Number(tool);
            return (std::isnan(a) && std::isnan(b) && printed == tool) || std::fabs(a - b) < 0.005;
        };
        const std::size_t n = rest.size();
        EXPECT_TRUE(same(rest[n - 2], it->second.second)) << position << " " << name << ": " << line;
        if (name != "Mittelbieter" && name != "Idealbieter") {
            ASSERT_GE(n, 3u) << line;
            EXPECT_TRUE(same(rest[n - 3], it->second.first)) << position << " " << name << ": " << line;
        }
        seen.insert(it->first);
        afterBlock = true;
    }
    // Every block printed (alternative and optional positions too: AuchOhneGP is set).
    for (const auto& [key, prices] : expected) {
        if (!seen.count(key))
            ADD_FAILURE() << "not printed: " << key.first << " " << key.second;
    }

    // The summary: the bidders with the middle and the ideal bidder, the VAT heading of the LV's rate.
    const std::size_t summary = text.find("Zusammenstellung der Angebote");
    ASSERT_NE(summary, std::string::npos);
    const std::string tail = text.substr(summary);
    for (const char* name : {"Bieter A", "Bieter B", "Bieter C", "Mittelbieter", "Idealbieter"})
        EXPECT_NE(tail.find(name), std::string::npos) << name;
    EXPECT_NE(tail.find("MWST(19%)"), std::string::npos) << tail;
}

namespace {

// One bidder as a block of the print shows it: the name, put together from the lines it takes, and the words
// beside its first line.
struct PrintedBidder
{
    std::string name;
    std::vector<std::string> beside;
};

// A line of the print in characters, as pdftotext sets its columns.
std::u16string Chars(const std::string& line)
{
    return CString::FromUtf8(line).str();
}

// The bidders of a block of the print whose first name stands in the line at the column (in characters): every
// following line whose text starts there is a name's line (the cover sheet numbers each bidder before it); one with
// words beside the name, or a number before it, starts the next bidder, one without goes on with the name above.
std::vector<PrintedBidder> NamesInColumn(const std::vector<std::string>& lines, std::size_t first, std::size_t column)
{
    std::vector<PrintedBidder> bidders;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::u16string line = Chars(lines[i]);
        if (line.size() <= column || line[column] == u' ' || line[column] == u'\f' ||
            (column > 0 && line[column - 1] != u' '))
            break;
        const std::vector<std::string> before = Words(CString(line.substr(0, column)).ToUtf8());
        const bool numbered = before.size() == 1 && before[0].size() > 1 && before[0].back() == '.' &&
                              std::isdigit(static_cast<unsigned char>(before[0][0]));
        if (i > first && !before.empty() && !numbered)
            break;
        std::size_t end = line.find(u"  ", column);
        if (end == std::u16string::npos)
            end = line.size();
        std::string name = CString(line.substr(column, end - column)).ToUtf8();
        name.erase(name.find_last_not_of(" \f") + 1);
        PrintedBidder piece{name, Words(CString(line.substr(end)).ToUtf8())};
        if (i == first || numbered || !piece.beside.empty())
            bidders.push_back(piece);
        else
            bidders.back().name += " " + piece.name;
    }
    return bidders;
}

} // namespace

// A bidder's name longer than its column prints whole, on as many lines as it needs, wherever the price comparison
// names him: beside his sums of every title, trade and Los, in his block of every position, in the summary and on
// the cover sheet; his figures stay on his name's first line and the next bidder follows below the whole name.
TEST_F(ComparisonPrintTest, LongBidderNamesPrintWholeBesideTheirOwnSums)
{
    const std::string alpha = "Alpha Gebäudedienst Nord GmbH";
    const std::string beta = "Beta Heizungs-, Lüftungs- und Sanitärtechnik Süd GmbH & Co. KG";
    ExecOn(m_lv, {u"UPDATE Tenderer SET TD_Name = 'Alpha Gebäudedienst Nord GmbH' WHERE TD_ID = 1",
                  u"UPDATE Tenderer SET TD_Name = 'Beta Heizungs-, Lüftungs- und Sanitärtechnik Süd GmbH & Co. KG' "
                  u"WHERE TD_ID = 2"});
    const std::string lv = m_lv.ToUtf8();
    std::string out;
    ASSERT_EQ(Tool("compare '" + lv + "'", out), 0) << out;
    // Each node's bidders in the order of the print, with their nets as the tool gives them.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> nodes;
    std::vector<std::string> ranked;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("name=", 0) == 0) {
            ranked.push_back(line.substr(5, line.find('\t') - 5));
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, '\t');)
            fields.push_back(f);
        for (std::size_t i = 2; i < fields.size(); ++i) {
            const std::size_t colon = fields[i].find(": net=");
            if (colon != std::string::npos)
                nodes[fields[0]].emplace_back(fields[i].substr(0, colon),
                                              fields[i].substr(colon + 6, fields[i].find(' ', colon + 6) - colon - 6));
        }
    }
    ASSERT_TRUE(nodes.count("1.1") && nodes.count("1") && nodes.count("1.1.1")) << out;
    ASSERT_EQ(ranked.size(), 5u) << out;

    const std::string pdf = PathOf("namen.pdf").ToUtf8();
    ASSERT_EQ(Tool("print '" + lv +
                       "' --mask Preisspiegel --option MitMittelBieter=1 --option MitIdealBieter=1 "
                       "--option MitDeckblatt=1 --option ForceRecalcOnPrint=1 --pdf '" +
                       pdf + "'",
                   out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out), 0);
    const std::vector<std::string> lines = Lines(out);
    const auto names = [](const std::vector<PrintedBidder>& bidders) {
        std::vector<std::string> n;
        for (const PrintedBidder& b : bidders)
            n.push_back(b.name);
        return n;
    };
    const auto amount = [](const std::string& word) {
        const double v = Number(word);
        char text[32] = "-";
        if (!std::isnan(v))
            std::snprintf(text, sizeof text, "%.2f", v);
        return std::string(text);
    };

    int sums = 0, blocks = 0;
    bool summary = false, cover = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        // The sums of a title, trade or Los: the bidders beside "Summe" and the node's number.
        if (words[0] == "Summe" && words.size() > 2 && nodes.count(words[1])) {
            SCOPED_TRACE(line);
            const auto& expected = nodes[words[1]];
            const std::size_t column = Chars(line).find(Chars(expected.front().first.substr(0, 5)));
            ASSERT_NE(column, std::u16string::npos);
            const std::vector<PrintedBidder> printed = NamesInColumn(lines, i, column);
            std::vector<std::string> wanted;
            for (const auto& [name, net] : expected)
                wanted.push_back(name);
            EXPECT_EQ(names(printed), wanted);
            for (std::size_t k = 0; k < printed.size() && k < expected.size(); ++k) {
                ASSERT_FALSE(printed[k].beside.empty()) << printed[k].name;
                EXPECT_EQ(amount(printed[k].beside.front()), expected[k].second) << printed[k].name;
            }
            ++sums;
            continue;
        }
        // A position's blocks, the summary and the cover sheet: the first bidder of each list.
        const std::size_t at = Chars(line).find(Chars(ranked.front().substr(0, 5)));
        if (at == std::u16string::npos || (at > 0 && Chars(line)[at - 1] != u' '))
            continue;
        const bool inSummary = at == 0;
        const bool onCover = !cover && at > 0 && words[0] == "1.";
        std::vector<std::string> wanted = ranked;
        if (onCover)
            wanted.resize(3); // the real bidders only
        if (inSummary || onCover || (at > 20 && words.size() > 2)) {
            SCOPED_TRACE(line);
            std::vector<std::string> printed = names(NamesInColumn(lines, i, at));
            // A position's blocks may go on over the next sheet: those on this one are the first, each whole.
            if (!inSummary && !onCover && printed.size() < wanted.size() && !printed.empty())
                wanted.resize(printed.size());
            else
                ++blocks;
            EXPECT_EQ(printed, wanted);
            summary = summary || inSummary;
            cover = cover || onCover;
        }
    }
    EXPECT_GE(sums, 6) << out; // the titles, trades and Lose of the LV
    EXPECT_GE(blocks, 10) << out;
    EXPECT_TRUE(summary && cover) << out;
}

TEST_F(ComparisonPrintTest, AnLvWithoutBiddersIsRefusedWithTheMessage)
{
    ExecOn(m_lv, {u"DELETE FROM Offer", u"DELETE FROM Rebate", u"DELETE FROM TendererStructure",
                  u"UPDATE Project SET PRJ_TD_ID = NULL", u"DELETE FROM Tenderer"});
    std::string out;
    EXPECT_NE(Tool("print '" + m_lv.ToUtf8() + "' --mask Preisspiegel --pdf '" + PathOf("x.pdf").ToUtf8() + "'", out), 0);
    EXPECT_NE(out.find("Bieter angelegt"), std::string::npos) << out;
}

#endif
