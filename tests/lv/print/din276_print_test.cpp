// The DIN 276 cost report: the VAT note with the LV's exact rate, a project without the address slots the page
// reads, and the printed amount of every cost group against the sums read with sqlite3 from the same file.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "afx/AfxGermanNumber.h"
#include "exchange/model/LvProject.h"
#include "hollix/print/DataTree.h"
#include "lv/print/LVPrintJob.h"

namespace {

// Adds nothing to LvTest; the tests below use its Messages() and m_prompts.
class Din276Test : public LvTest
{
};

CString ValueOf(const CDataNode* node, const char16_t* name)
{
    const CString* v = node->FindOwnValue(name);
    return v ? *v : CString(u"<none>");
}

} // namespace

TEST_F(Din276Test, VatNoteCarriesTheRateWithItsDecimals)
{
    // The incl flag chooses "incl." or "zuzüglich"; a rate keeps its decimals, so 0.077 gives
    // "7,7", not "8" or "7,70".
    const struct
    {
        double vat;
        int incl;
        const char16_t* text;
    } cases[] = {{0.19, 1, u"Alle Beträge incl. 19% MwSt."},
                 {0.077, 0, u"Alle Beträge zuzüglich 7,7% MwSt."},
                 {0.0725, 1, u"Alle Beträge incl. 7,25% MwSt."},
                 {0.16, 0, u"Alle Beträge zuzüglich 16% MwSt."}};
    for (const auto& c : cases) {
        CLVPrintJob job;
        CDataTree tree;
        CDataNode* node = tree.AddChild(tree.GetRoot());
        CLvProject project;
        project.Vat = c.vat;
        project.Currency = u"EUR";
        project.Addresses[0].Name = u"Planungsbüro West";
        project.Addresses[1].Name = u"Stadt Neustadt";
        // A result of 1 means the values were added; Addresses[0] comes out as VERFASSER and
        // Addresses[1] as BAUHERR, and the amount 1234.5 is formatted as "1.234,50".
        ASSERT_EQ(job.AddDin276ProjectValues(tree, node, project, c.incl, 1234.5), 1);
        EXPECT_EQ(ValueOf(node, u"TXT_MWST"), CString(c.text)) << c.vat;
        EXPECT_EQ(ValueOf(node, u"GESAMTX00"), CString(u"1.234,50"));
        EXPECT_EQ(ValueOf(node, u"BAUHERR"), CString(u"Stadt Neustadt"));
        EXPECT_EQ(ValueOf(node, u"VERFASSER"), CString(u"Planungsbüro West"));
    }
    // None of the four cases may have raised a message.
    EXPECT_EQ(Messages(), "");
}

TEST_F(Din276Test, FewerAddressSlotsEndWithAMessage)
{
    // Zero or one slot, both fewer than the two addresses the page reads.
    for (const int slots : {0, 1}) {
        CLVPrintJob job;
        CDataTree tree;
        CDataNode* node = tree.AddChild(tree.GetRoot());
        CLvProject project;
        project.Addresses.SetSize(slots);
        EXPECT_EQ(job.AddDin276ProjectValues(tree, node, project, 0, 0.0), 0);
        EXPECT_NE(Messages().find("Planer und Bauherr"), std::string::npos) << slots;
        // Cleared so that the second round's check cannot pass on the first round's message.
        m_prompts->Clear();
    }
}

#ifdef LVTOOL_PROGRAM

TEST_F(Din276Test, EveryCostGroupPrintsTheSumOfItsPositionsAndSubGroups)
{
    std::string out;
    if (testsupport::RunCommand("sqlite3 -version 2>&1", out) != 0)
        GTEST_SKIP() << "sqlite3 is not there";
    const std::string lv = PathOf("din.zlv").ToUtf8();
    // The sqlite3 statement after this gives each position a price and a cost group by POS_ID % 5:
    // POS_ID 7 gets 777.77 in '420', POS_ID 5 gets 555.55 in '411', POS_ID 4 gets no group.
    ASSERT_TRUE(LvComparisonCreate(PathOf("din.zlv")));
    // Cost groups on three levels, one position without one.
    ASSERT_EQ(testsupport::RunCommand(
                  "sqlite3 '" + lv + "' \"UPDATE Position SET POS_GP = POS_ID * 111.11, POS_CostType = CASE POS_ID % 5 "
                  "WHEN 0 THEN '411' WHEN 1 THEN '412' WHEN 2 THEN '420' WHEN 3 THEN '540' ELSE NULL END\" 2>&1",
                  out),
              0)
        << out;
    const std::string text = PathOf("din.txt").ToUtf8();
    ASSERT_EQ(testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " print '" + lv + "' --mask 'DIN 276' --text '" +
                                          text + "' 2>&1",
                                      out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand("cat '" + text + "'", out), 0);
    // "411   Abwasseranlagen   1.234,56": the number, the name, the amount.
    std::map<std::string, double> printed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, last, w;
        words >> first;
        while (words >> w)
            last = w;
        double amount = 0;
        // Only lines whose first word is three characters starting with a digit and whose last
        // word parses as a German number count as a group's line.
        if (first.size() == 3 && std::isdigit(static_cast<unsigned char>(first[0])) &&
            AfxParseGermanNumber(CString::FromUtf8(last), amount))
            printed[first] = amount;
    }
    ASSERT_GT(printed.size(), 200u);
    // Every group's sum in one sqlite3 run: "group|sum" lines. 410 stands for 41x, 400 for 4xx.
    std::string script;
    for (const auto& [group, amount] : printed) {
        std::string pattern = group;
        // Trailing zeros go, so "411" stays, "410" becomes "41" and "400" becomes "4"; a group
        // "000" would become empty, and LIKE '%' matches every position with a cost group.
        while (!pattern.empty() && pattern.back() == '0')
            pattern.pop_back();
        // COALESCE turns a group without positions into 0 instead of NULL.
        script += "SELECT '" + group + "', ROUND(COALESCE(SUM(POS_GP), 0), 2) FROM Position WHERE POS_CostType LIKE '" +
                  pattern + "%';\n";
    }
    {
        // The inner scope closes the stream, so the script is flushed before sqlite3 reads it.
        std::ofstream file(PathOf("sums.sql").ToUtf8());
        file << script;
    }
    std::string sums;
    ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + lv + "' < '" + PathOf("sums.sql").ToUtf8() + "'", sums), 0);
    std::istringstream rows(sums);
    std::size_t checked = 0;
    for (std::string row; std::getline(rows, row);) {
        const std::size_t bar = row.find('|');
        ASSERT_NE(bar, std::string::npos) << row;
        const std::string group = row.substr(0, bar);
        // The group comes from a key of printed, so operator[] finds an existing entry; the
        // tolerance is half a cent.
        EXPECT_NEAR(printed[group], std::atof(row.c_str() + bar + 1), 0.005) << group;
        ++checked;
    }
    // Each SELECT with SUM yields exactly one row, so one row per printed group is expected.
    EXPECT_EQ(checked, printed.size());
    EXPECT_GT(printed["400"], 0.0);
    // 410 takes both 411 and 412; no POS_ID maps to a 43x group, so 430 sums to 0.
    EXPECT_GT(printed["410"], printed["411"]);
    EXPECT_EQ(printed["430"], 0.0);
}

#endif
