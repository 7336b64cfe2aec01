// The printed price comparison against the tool's own comparison: the hand-computed LV of three bidders (C leaves a
// position open, B has a unit price that does not match its material and wage) printed with lvtool to a PDF, read
// back with pdftotext, every bidder's unit price and total of every position checked against "lvtool compare".
// Also the tree's pieces that the print does not show one by one: the VAT heading and the bidder sums of a row.
#include <cmath>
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

TEST_F(ComparisonPrintTest, AnLvWithoutBiddersIsRefusedWithTheMessage)
{
    ExecOn(m_lv, {u"DELETE FROM Offer", u"DELETE FROM Rebate", u"DELETE FROM TendererStructure",
                  u"UPDATE Project SET PRJ_TD_ID = NULL", u"DELETE FROM Tenderer"});
    std::string out;
    EXPECT_NE(Tool("print '" + m_lv.ToUtf8() + "' --mask Preisspiegel --pdf '" + PathOf("x.pdf").ToUtf8() + "'", out), 0);
    EXPECT_NE(out.find("Bieter angelegt"), std::string::npos) << out;
}

#endif
