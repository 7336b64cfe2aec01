// Three bids made from the LV's own D84, judged by one rule on every surface: an LV with a parent position of two
// sub-descriptions and a plain position; Alpha prices the parent and its sub-descriptions, Beta the sub-descriptions
// only (the parent's own price left blank, as the file invites), Gamma the plain position only. The bidders' totals,
// completeness and ranks and the middle bidder of every row and node, worked out by hand below, are read back from
// "lvtool compare --rows", the printed "Preisspiegel" (pdftotext), the comparison workbook (openpyxl, and
// LibreOffice's recalculation of it) and the output view of each bidder in the running program.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "PrintedText.h"
#include "SheetReaders.h"
#include "TestHome.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"

#ifdef LVTOOL_PROGRAM

namespace parent_bids_test {

using printedtext::German;
using printedtext::Lines;
using printedtext::Words;

// The LV (tests/lv/print/fixtures/parent-bids.d83):
//   title 1 "Heizflaechen": 1.0010 parent, 3 St, of 1.0010#1 (2 St) and 1.0010#2 (5 m)
//   title 2 "Leitungen":    2.0010, 12 m
// The bids, record 23 by record 23 (unit price and total in cents, -1 blank):
//   Alpha: parent 39.00 / 117.00 (2 x 12.00 + 5 x 3.00 = 39.00, as the sub-descriptions make it), 12.00 / 24.00,
//          3.00 / 15.00, 9.50 / 114.00
//   Beta:  parent blank, 10.00 / 20.00, 3.00 / 15.00, 8.00 / 96.00: his parent is 2 x 10.00 + 5 x 3.00 = 35.00 per
//          unit, 105.00 in all; nothing of his is open
//   Gamma: 7.00 / 84.00 for 2.0010, the rest blank: incomplete
const std::vector<std::pair<long, long>> kAlpha = {{3900, 11700}, {1200, 2400}, {300, 1500}, {950, 11400}};
const std::vector<std::pair<long, long>> kBeta = {{-1, -1}, {1000, 2000}, {300, 1500}, {800, 9600}};
const std::vector<std::pair<long, long>> kGamma = {{-1, -1}, {-1, -1}, {-1, -1}, {700, 8400}};

const char* const kAlphaName = "Alpha Wärmetechnik";
const char* const kBetaName = "Beta Haustechnik";
const char* const kGammaName = "Gamma Rohrbau";

// One bidder's figure of a row or node as "lvtool compare" writes it ("-" for none), with its mark.
struct Figure
{
    std::string total;
    std::string percent;
    std::string mark;
};

// Every row and node ("T1" a title, "1.0010#1" the first sub-description of 1.0010) per bidder. The ideal bidder
// takes the lowest offer per position (Beta's parent, Gamma's pipe), the middle bidder the mean of those who offered
// the row, or the whole node: Gamma's 84.00 is in the mean of 2.0010 and title 2 ((114 + 96 + 84) / 3 = 98.00), not
// in title 1 nor in the LV's ((231 + 201) / 2 = 216.00). Percentages against the row's lowest.
const std::map<std::string, std::map<std::string, Figure>> kRows = {
    {"T1",
     {{kAlphaName, {"117.00", "111.43", ""}},
      {kBetaName, {"105.00", "100.00", ""}},
      {kGammaName, {"-", "-", "NA"}},
      {"Mittelbieter", {"111.00", "105.71", ""}},
      {"Idealbieter", {"105.00", "100.00", ""}}}},
    {"1.0010",
     {{kAlphaName, {"117.00", "111.43", ""}},
      {kBetaName, {"105.00", "100.00", ""}},
      {kGammaName, {"-", "-", "NA"}},
      {"Mittelbieter", {"111.00", "105.71", ""}},
      {"Idealbieter", {"105.00", "100.00", ""}}}},
    {"1.0010#1",
     {{kAlphaName, {"24.00", "120.00", ""}},
      {kBetaName, {"20.00", "100.00", ""}},
      {kGammaName, {"-", "-", "NA"}},
      {"Mittelbieter", {"22.00", "110.00", ""}},
      {"Idealbieter", {"20.00", "100.00", ""}}}},
    {"1.0010#2",
     {{kAlphaName, {"15.00", "100.00", ""}},
      {kBetaName, {"15.00", "100.00", ""}},
      {kGammaName, {"-", "-", "NA"}},
      {"Mittelbieter", {"15.00", "100.00", ""}},
      {"Idealbieter", {"15.00", "100.00", ""}}}},
    {"T2",
     {{kAlphaName, {"114.00", "135.71", ""}},
      {kBetaName, {"96.00", "114.29", ""}},
      {kGammaName, {"84.00", "100.00", ""}},
      {"Mittelbieter", {"98.00", "116.67", ""}},
      {"Idealbieter", {"84.00", "100.00", ""}}}},
    {"2.0010",
     {{kAlphaName, {"114.00", "135.71", ""}},
      {kBetaName, {"96.00", "114.29", ""}},
      {kGammaName, {"84.00", "100.00", ""}},
      {"Mittelbieter", {"98.00", "116.67", ""}},
      {"Idealbieter", {"84.00", "100.00", ""}}}},
};

// The bidders in rank order: net, VAT (19 %), gross and percentage of the best (the ideal bidder's 189.00).
struct Bidder
{
    const char* name;
    std::string net, vat, gross, percent, rank;
    bool incomplete;
};
const std::vector<Bidder> kBidders = {
    {kBetaName, "201.00", "38.19", "239.19", "106.35", "1", false},
    {kAlphaName, "231.00", "43.89", "274.89", "122.22", "2", false},
    {kGammaName, "-", "-", "-", "-", "3", true},
    {"Mittelbieter", "216.00", "41.04", "257.04", "114.29", "-", false},
    {"Idealbieter", "189.00", "35.91", "224.91", "100.00", "-", false},
};

// An amount of the print or the output view ("1.234,56") as the tool writes it ("1234.56"); anything else as it is.
std::string ToolForm(const std::string& text)
{
    const double v = German(text);
    if (std::isnan(v))
        return text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// A number as the workbook readers give it, in the tool's form.
std::string SheetForm(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || *end != '\0')
        return text;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

class ParentBidsTest : public EditorTest
{
protected:
    // The tool with the masks and templates of this build (the program under test has a folder of its own).
    static int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(
            std::string("env -u TENVARO_INSTALL_DIR '") + LVTOOL_PROGRAM + "' " + args + " 2>&1", out);
    }
    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string Q(const std::string& path) { return "'" + path + "'"; }

    // The output view of each bidder made current: his root, then each title, as name -> value lines.
    void CheckOutputView(const std::string& lv);
    void CheckTool(const std::string& lv);
    void CheckPrint(const std::string& lv);
    void CheckWorkbook(const std::string& lv);

    std::string m_dir;
};

// The rows of the output view below its heading: the name and the value ("-" for an open one), and its total.
struct SumLines
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::string total;
    bool incomplete = false;

    // The values in order; each name as the view shows it (cut with "..." where the view is narrow) that of the
    // expected row.
    void Expect(const std::vector<std::pair<std::string, std::string>>& expected, const std::string& text) const
    {
        std::vector<std::string> values, wanted;
        for (const auto& row : rows)
            values.push_back(row.second);
        for (const auto& row : expected)
            wanted.push_back(row.second);
        EXPECT_EQ(values, wanted) << text;
        for (std::size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
            std::string shown = rows[i].first;
            if (shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0)
                shown.resize(shown.size() - 3);
            EXPECT_FALSE(shown.empty()) << text;
            EXPECT_EQ(expected[i].first.rfind(shown, 0), 0u) << shown << "\n" << text;
        }
    }
};

SumLines ReadSumLines(const std::string& text)
{
    SumLines lines;
    for (const std::string& line : Lines(text)) {
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        const bool row = line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                         std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == ' ';
        const bool total = words[0] == "Gesamtsumme:";
        if (!row && !total)
            continue;
        std::string value = words.back();
        std::size_t last = words.size() - 1;
        if (value == "EUR" || value == "unvollständig") {
            lines.incomplete = lines.incomplete || (total && value == "unvollständig");
            value = words[last - 1];
            --last;
        }
        if (total) {
            lines.total = ToolForm(value);
        } else {
            std::string name;
            for (std::size_t i = 1; i < last; ++i)
                name += (i > 1 ? " " : "") + words[i];
            lines.rows.emplace_back(name, ToolForm(value));
        }
    }
    return lines;
}

void ParentBidsTest::CheckOutputView(const std::string& lv)
{
    SCOPED_TRACE("output view");
    // The file as the imports left it, each bidder made current in a copy of its own.
    std::map<std::string, long> ids;
    {
        CDaoDatabase db;
        db.Open(CString::FromUtf8(lv));
        for (const char* name : {kAlphaName, kBetaName, kGammaName})
            ids[name] =
                LvVarLong(DaoLookup(&db, u"TD_ID", u"Tenderer", u"TD_Name = '" + CString::FromUtf8(name) + u"'"));
        db.Close();
    }
    const std::vector<std::string> positions = {"Heizkoerper komplett montiert", "Flachheizkoerper Typ 22",
                                                "Anschlussleitung"};
    for (const char* name : {kAlphaName, kBetaName, kGammaName}) {
        SCOPED_TRACE(name);
        ASSERT_GT(ids[name], 0);
        const std::string copy = m_dir + "/view-" + std::to_string(ids[name]) + ".zlv";
        std::filesystem::copy_file(lv, copy, std::filesystem::copy_options::overwrite_existing);
        {
            CDaoDatabase db;
            db.Open(CString::FromUtf8(copy));
            db.Execute(CString::Formatted(u"UPDATE Project SET PRJ_TD_ID = %ld", ids[name]));
            db.Close();
        }
        ASSERT_TRUE(StartWith(CString::FromUtf8(copy)));
        ASSERT_EQ(PM()->GetCurrentTendererID(), ids[name]);
        Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
        testgui::Pump();
        CLVTreeView* tree = Gui()->GetTendererTree();
        ASSERT_NE(tree, nullptr);
        tree->ReloadAll();
        CzanTreeItem* root = tree->GetRootItem();
        ASSERT_NE(root, nullptr);
        tree->Expand(root);
        std::vector<CzanTreeItem*> titles;
        for (CzanTreeItem* c : tree->GetChildItems(root))
            if (c->m_nKind == TIK_RECORD)
                titles.push_back(c);
        ASSERT_EQ(titles.size(), 2u);

        const bool incomplete = std::string(name) == kGammaName;
        tree->SelectItem(root);
        testgui::Pump();
        SumLines bidder = ReadSumLines(OutputText().ToUtf8());
        const auto netOf = [&](const char* n) {
            for (const Bidder& b : kBidders)
                if (std::string(b.name) == n)
                    return b.net;
            return std::string("?");
        };
        bidder.Expect({{"Heizflaechen", kRows.at("T1").at(name).total}, {"Leitungen", kRows.at("T2").at(name).total}},
                      OutputText().ToUtf8());
        EXPECT_EQ(bidder.total, netOf(name)) << OutputText().ToUtf8();
        EXPECT_EQ(bidder.incomplete, incomplete) << OutputText().ToUtf8();
        Shot(std::string("parent_bids_output_") + std::to_string(ids[name]));

        tree->SelectItem(titles[0]);
        testgui::Pump();
        SumLines title = ReadSumLines(OutputText().ToUtf8());
        title.Expect({{positions[0], kRows.at("1.0010").at(name).total},
                      {positions[1], kRows.at("1.0010#1").at(name).total},
                      {positions[2], kRows.at("1.0010#2").at(name).total}},
                     OutputText().ToUtf8());
        EXPECT_EQ(title.total, kRows.at("T1").at(name).total) << OutputText().ToUtf8();
        EXPECT_EQ(title.incomplete, incomplete) << OutputText().ToUtf8();

        tree->SelectItem(titles[1]);
        testgui::Pump();
        SumLines pipe = ReadSumLines(OutputText().ToUtf8());
        pipe.Expect({{"Kupferrohr 15 x 1", kRows.at("2.0010").at(name).total}}, OutputText().ToUtf8());
        EXPECT_FALSE(pipe.incomplete) << OutputText().ToUtf8();
    }
}

void ParentBidsTest::CheckTool(const std::string& lv)
{
    SCOPED_TRACE("lvtool compare --rows");
    std::string out;
    ASSERT_EQ(Tool("compare " + Q(lv) + " --rows", out), 0) << out;
    // The bidders in rank order with their marks.
    std::vector<std::string> bidderLines;
    for (const std::string& line : Lines(out.substr(0, out.find("\n# nodes"))))
        if (line.rfind("name=", 0) == 0)
            bidderLines.push_back(line);
    ASSERT_EQ(bidderLines.size(), kBidders.size()) << out;
    for (std::size_t i = 0; i < kBidders.size(); ++i) {
        const Bidder& b = kBidders[i];
        const std::string values =
            b.net == "-" ? "rebates=-\tnet_after_rebates=-" : "rebates=0.00\tnet_after_rebates=" + b.net;
        EXPECT_EQ(bidderLines[i], std::string("name=") + b.name + "\tnet=" + b.net + "\t" + values + "\tvat=" + b.vat +
                                      "\tgross=" + b.gross + "\tpercent=" + b.percent + "\trank=" + b.rank +
                                      (b.incomplete ? "\tincomplete" : ""));
    }

    // Every row and node, read from the rows of the printed comparison that the tool gives.
    std::map<std::string, std::map<std::string, Figure>> rows;
    std::map<std::string, std::string> unitPrices; // bidder -> unit price of the parent
    std::string kind, key, numbered, bidder;
    int sub = 0;
    for (const std::string& line : Lines(out.substr(out.find("# rows")))) {
        if (line.rfind("[", 0) == 0) {
            kind = line;
            key.clear();
            bidder.clear();
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "NR" && bidder.empty()) {
            if (kind == "[3]") {
                key = "T" + value;
            } else if (value.empty()) {
                key = numbered + "#" + std::to_string(++sub);
            } else {
                key = numbered = value;
                sub = 0;
            }
        } else if (name == "TD_Name") {
            bidder = value;
        } else if (name == "TS_Net" || name == "OF_GP") {
            rows[key][bidder].total = value;
        } else if (name == "TS_PROZ" || name == "PROZ") {
            rows[key][bidder].percent = value;
        } else if (name == "TS_B" || name == "B") {
            rows[key][bidder].mark = value;
        } else if (name == "OF_EP" && key == "1.0010") {
            unitPrices[bidder] = value;
        }
    }
    for (const auto& [row, bidders] : kRows)
        for (const auto& [name, figure] : bidders) {
            SCOPED_TRACE(row + " " + name);
            ASSERT_TRUE(rows.count(row) && rows[row].count(name)) << out;
            EXPECT_EQ(rows[row][name].total, figure.total);
            EXPECT_EQ(rows[row][name].percent, figure.percent);
            EXPECT_EQ(rows[row][name].mark, figure.mark);
        }
    // The parent per unit as its sub-descriptions make it, for a bid priced on the parent as for one that left it.
    EXPECT_EQ(unitPrices[kAlphaName], "39.00");
    EXPECT_EQ(unitPrices[kBetaName], "35.00");
    // The node lines say the same of the titles.
    for (const char* title : {"1", "2"}) {
        const std::size_t at = out.find(std::string("\n") + title + "\t", out.find("# nodes"));
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
        for (const auto& [name, figure] : kRows.at(std::string("T") + title))
            EXPECT_NE(line.find(name + ": net=" + figure.total + " percent=" + figure.percent), std::string::npos)
                << line;
    }
}

void ParentBidsTest::CheckPrint(const std::string& lv)
{
    SCOPED_TRACE("printed Preisspiegel");
    std::string out;
    const std::string pdf = m_dir + "/preisspiegel.pdf";
    ASSERT_EQ(Tool("print " + Q(lv) +
                       " --mask Preisspiegel --option MitMittelBieter=1 --option MitIdealBieter=1 "
                       "--option ForceRecalcOnPrint=1 --pdf " +
                       Q(pdf),
                   out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand("pdftotext -layout " + Q(pdf) + " - 2>/dev/null", out), 0);
    const std::string text = out;
    const std::size_t summaryAt = text.find("Zusammenstellung der Angebote");
    ASSERT_NE(summaryAt, std::string::npos) << text;

    // The blocks of every position, sub-description and title sum: name, then (for a position) quantity, unit and
    // unit price, then total, percentage and mark.
    std::map<std::string, std::map<std::string, Figure>> rows;
    std::string key, numbered;
    int sub = 0;
    bool blocks = false;
    for (const std::string& line : Lines(text.substr(0, summaryAt))) {
        const std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        const std::size_t indent = line.find_first_not_of(' ');
        std::string bidder;
        std::size_t after = std::string::npos;
        for (const auto& [name, figure] : kRows.at("T1")) {
            const std::size_t at = line.find(name);
            if (at != std::string::npos) {
                bidder = name;
                after = at + name.size();
            }
        }
        if (words[0] == "Summe" && words.size() > 1) {
            key = "T" + words[1];
            numbered.clear();
        } else if (indent < 3 && (words[0] == "1.0010" || words[0] == "2.0010")) {
            key = numbered = words[0];
            sub = 0;
            blocks = false;
        } else if (indent < 3) {
            key.clear(); // a title's heading
            numbered.clear();
        } else if (bidder.empty() && blocks && !numbered.empty()) {
            key = numbered + "#" + std::to_string(++sub);
            blocks = false;
        }
        if (bidder.empty() || key.empty())
            continue;
        blocks = true;
        std::vector<std::string> rest = Words(line.substr(after));
        Figure figure;
        if (!rest.empty() && rest.back() != "-" && std::isnan(German(rest.back()))) {
            figure.mark = rest.back();
            rest.pop_back();
        }
        ASSERT_GE(rest.size(), 2u) << line;
        figure.percent = ToolForm(rest[rest.size() - 1]);
        figure.total = ToolForm(rest[rest.size() - 2]);
        rows[key][bidder] = figure;
    }
    for (const auto& [row, bidders] : kRows)
        for (const auto& [name, figure] : bidders) {
            SCOPED_TRACE(row + " " + name);
            ASSERT_TRUE(rows.count(row) && rows[row].count(name)) << text;
            EXPECT_EQ(rows[row][name].total, figure.total);
            EXPECT_EQ(rows[row][name].percent, figure.percent);
            EXPECT_EQ(rows[row][name].mark, figure.mark);
        }

    // The summary in rank order: net, after rebates, VAT, gross, percentage; Gamma without sums and why.
    std::vector<std::string> order;
    for (const std::string& line : Lines(text.substr(summaryAt))) {
        for (const Bidder& b : kBidders) {
            if (line.rfind(b.name, 0) != 0)
                continue;
            SCOPED_TRACE(line);
            order.push_back(b.name);
            const std::vector<std::string> w = Words(line.substr(std::string(b.name).size()));
            ASSERT_GE(w.size(), 8u);
            EXPECT_EQ(ToolForm(w[0]), b.net);
            EXPECT_EQ(ToolForm(w[3]), b.vat);
            EXPECT_EQ(ToolForm(w[4]), b.gross);
            EXPECT_EQ(ToolForm(w[7]), b.percent);
            EXPECT_EQ(w.size() == 8 ? std::string() : w.back(), b.incomplete ? "unvollständig" : "");
        }
    }
    std::vector<std::string> expected;
    for (const Bidder& b : kBidders)
        expected.push_back(b.name);
    EXPECT_EQ(order, expected) << text.substr(summaryAt);
}

void ParentBidsTest::CheckWorkbook(const std::string& lv)
{
    SCOPED_TRACE("comparison workbook");
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (const std::string missing = testsupport::LibreOfficeMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::string out;
    const std::string xlsx = m_dir + "/vergleich.xlsx";
    ASSERT_EQ(Tool("export " + Q(lv) + " " + Q(xlsx) + " --format xlsx-comparison", out), 0) << out;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(xlsx, dump)) << dump.activeSheet;
    std::vector<std::vector<std::string>> computed;
    ASSERT_TRUE(testsupport::ComputeWithLibreOffice(xlsx, computed));
    auto& cells = dump.cells["Preisspiegel"];
    const auto columnIndex = [](const std::string& letters) {
        std::size_t c = 0;
        for (char l : letters)
            c = c * 26 + static_cast<std::size_t>(l - 'A' + 1);
        return c - 1;
    };
    const auto letters = [](std::size_t index) {
        std::string s;
        for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
            s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
        return s;
    };
    // What LibreOffice shows in a cell, as it stands and as a number in the tool's form.
    const auto raw = [&](const std::string& column, int row) {
        const std::size_t r = static_cast<std::size_t>(row - 1), c = columnIndex(column);
        return r < computed.size() && c < computed[r].size() ? computed[r][c] : std::string();
    };
    const auto value = [&](const std::string& column, int row) { return SheetForm(raw(column, row)); };

    // The readers agree: every value openpyxl reads is the one LibreOffice shows, every formula has a result.
    for (const auto& [name, cell] : cells) {
        std::size_t split = 0;
        while (split < name.size() && std::isalpha(static_cast<unsigned char>(name[split])))
            ++split;
        const int row = std::stoi(name.substr(split));
        const std::string shown = raw(name.substr(0, split), row);
        if (cell.type == "n") {
            EXPECT_EQ(SheetForm(shown), SheetForm(cell.value)) << name;
        } else if (cell.type == "f") {
            EXPECT_FALSE(shown.empty()) << name << " " << cell.value;
        } else if (cell.type == "s" && cell.value.find('\n') == std::string::npos) {
            EXPECT_EQ(shown, cell.value) << name;
        }
    }

    // The bidders' blocks by name; Gamma marked incomplete under his.
    std::map<std::string, std::string> unitColumn;
    for (std::size_t c = columnIndex("M"); c < columnIndex("M") + 9; c += 3)
        unitColumn[cells[letters(c) + "1"].value] = letters(c);
    ASSERT_TRUE(unitColumn.count(kAlphaName) && unitColumn.count(kBetaName) && unitColumn.count(kGammaName));
    // In the order of their ranks.
    EXPECT_EQ(unitColumn[kBetaName] + unitColumn[kAlphaName] + unitColumn[kGammaName], "MPS");
    const auto totalColumn = [&](const std::string& bidder) { return letters(columnIndex(unitColumn[bidder]) + 1); };
    EXPECT_EQ(cells[unitColumn[kGammaName] + "3"].value, "unvollständig");
    EXPECT_EQ(cells.count(unitColumn[kAlphaName] + "3") + cells.count(unitColumn[kBetaName] + "3"), 0u);

    // The rows: positions by their number, sub-descriptions by their text, title sums by "Summe" beside the title's
    // number; the summary's rows below "Zusammenstellung".
    std::map<std::string, int> rowOf;
    int summary = 0;
    const int last = static_cast<int>(computed.size());
    for (int r = 1; r <= last; ++r) {
        const std::string a = cells.count("A" + std::to_string(r)) ? cells["A" + std::to_string(r)].value : "";
        const std::string d = cells.count("D" + std::to_string(r)) ? cells["D" + std::to_string(r)].value : "";
        if (d == "Zusammenstellung")
            summary = r;
        if (summary)
            rowOf["S:" + (a.empty() ? d : a)] = r;
        else if (d == "Summe")
            rowOf["T" + a] = r;
        else if (a == "1.0010" || a == "2.0010")
            rowOf[a] = r;
        else if (d.find("Flachheizkoerper Typ 22") != std::string::npos)
            rowOf["1.0010#1"] = r;
        else if (d.find("Anschlussleitung") != std::string::npos)
            rowOf["1.0010#2"] = r;
    }
    for (const char* key : {"1.0010", "1.0010#1", "1.0010#2", "2.0010", "T1", "T2", "S:1", "S:2", "S:Summe "})
        ASSERT_TRUE(rowOf.count(key)) << key;

    // Every bidder's total of every row and title: a number where he offered it, "-" for his open title sum (an
    // empty cell would read as nothing due), nothing for his open positions.
    for (const auto& [row, bidders] : kRows) {
        for (const char* name : {kAlphaName, kBetaName, kGammaName}) {
            SCOPED_TRACE(row + " " + name);
            const std::string expected = bidders.at(name).total;
            const std::string shown = value(totalColumn(name), rowOf[row]);
            if (expected == "-" && row[0] != 'T')
                EXPECT_EQ(shown, "");
            else
                EXPECT_EQ(shown, expected);
        }
        // The middle and the ideal bidder of a title (L, J): those of the comparison.
        if (row[0] == 'T') {
            EXPECT_EQ(value("L", rowOf[row]), bidders.at("Mittelbieter").total) << row;
            EXPECT_EQ(value("J", rowOf[row]), bidders.at("Idealbieter").total) << row;
        }
    }
    // A position's middle unit price (K) is the mean of the unit prices of those who priced it: 1.0010 (39.00 +
    // 35.00) / 2, its sub-descriptions (12.00 + 10.00) / 2 and 3.00, 2.0010 (9.50 + 8.00 + 7.00) / 3 rounded.
    const std::map<std::string, std::string> middleUnit = {
        {"1.0010", "37.00"}, {"1.0010#1", "11.00"}, {"1.0010#2", "3.00"}, {"2.0010", "8.17"}};
    for (const auto& [row, unit] : middleUnit)
        EXPECT_EQ(value("K", rowOf[row]), unit) << row;
    // The summary: the titles as compared above, then the LV: the complete bids, their mean and the ideal bidder.
    for (const char* title : {"1", "2"})
        for (const char* name : {kAlphaName, kBetaName, kGammaName})
            EXPECT_EQ(value(totalColumn(name), rowOf[std::string("S:") + title]),
                      kRows.at(std::string("T") + title).at(name).total)
                << title << " " << name;
    const int lvRow = rowOf["S:Summe "];
    EXPECT_EQ(value(totalColumn(kAlphaName), lvRow), "231.00");
    EXPECT_EQ(value(totalColumn(kBetaName), lvRow), "201.00");
    EXPECT_EQ(value(totalColumn(kGammaName), lvRow), "-");
    EXPECT_EQ(value("L", lvRow), "216.00");
    EXPECT_EQ(value("J", lvRow), "189.00");
    EXPECT_EQ(value("H", lvRow), "201.00");
    EXPECT_EQ(value("G", lvRow), "231.00");
}

} // namespace parent_bids_test

using namespace parent_bids_test;

TEST_F(ParentBidsTest, ABidPricedOnItsSubDescriptionsIsCompleteAndTheMiddleBidderIsTheMeanOfThoseWhoOffered)
{
    std::string out;
    if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    m_dir = testsupport::MakeTempDir("parentbids");
    const std::string lv = m_dir + "/lindenhof.zlv";
    const std::string d83 = testsupport::SourceDir() + "/tests/lv/print/fixtures/parent-bids.d83";
    ASSERT_EQ(Tool("import " + Q(d83) + " " + Q(lv), out), 0) << out;
    const std::string d84 = m_dir + "/angebot.d84";
    ASSERT_EQ(Tool("export " + Q(lv) + " " + Q(d84) + " --phase 84", out), 0) << out;
    std::stringstream bytes;
    bytes << std::ifstream(d84, std::ios::binary).rdbuf();
    const std::string bid = bytes.str();
    // Record 23 in file order: the parent, its two sub-descriptions, the pipe.
    std::size_t records = 0;
    for (const std::string& line : Lines(bid))
        records += line.rfind("23", 0) == 0 ? 1 : 0;
    ASSERT_EQ(records, 4u) << bid;
    const std::vector<std::pair<const char*, const std::vector<std::pair<long, long>>*>> bids = {
        {kAlphaName, &kAlpha}, {kBetaName, &kBeta}, {kGammaName, &kGamma}};
    for (const auto& [name, prices] : bids) {
        const std::string file = m_dir + "/" + std::string(name).substr(0, 4) + ".d84";
        WriteFile(file, testsupport::RepriceGaebBid(bid, *prices));
        ASSERT_EQ(Tool("import-offer " + Q(lv) + " " + Q(file) + " --new-bidder --bidder " + Q(name), out), 0) << out;
    }

    CheckOutputView(lv);
    CheckTool(lv);
    CheckPrint(lv);
    CheckWorkbook(lv);
}

#endif
