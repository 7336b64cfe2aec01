// The way of a tender through lvtool as a contractor and a planner take it: a D83 with full-width and two-line
// short texts imported, priced and written as a bid, bids of three bidders read back (one without totals, one
// incomplete) and compared; and the tool's own checks of what it is given.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "TestHome.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/model/LvProject.h"

#ifdef LVTOOL_PROGRAM
namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every item of a GAEB file by its OZ (title number and position number, as read).
void CollectItems(const CLvStructure& node, const CString& title, std::map<std::string, CItemExchange>& items)
{
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
        items[(title + u"." + node.Items[i].Position).ToUtf8()] = node.Items[i];
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        CollectItems(node.Children[i], node.Children[i].Number, items);
}

std::map<std::string, CItemExchange> ReadItems(const std::string& path, int phase)
{
    CGaebReadOptions options;
    options.Phase = phase;
    options.BidderSelected = 1;
    CGaebReadResult result = GaebReadBytes(LvReadBytes(path), options);
    EXPECT_EQ(1, result.Result) << path;
    std::map<std::string, CItemExchange> items;
    if (result.Project)
        CollectItems(result.Project->Root, CString(), items);
    return items;
}

// A bid with other prices: each record 23 of the OZ gets the unit price in cents, and the total in cents or blank
// (a bid that gives unit prices only); an OZ not named loses both (not priced).
std::string Reprice(const std::string& bid, const std::map<std::string, std::pair<long, long>>& prices)
{
    std::map<std::string, std::string> columns;
    for (const auto& [oz, price] : prices) {
        char unit[24];
        std::snprintf(unit, sizeof unit, "%010ld", price.first);
        char total[24] = "            ";
        if (price.second >= 0)
            std::snprintf(total, sizeof total, "%012ld", price.second);
        columns[oz] = std::string(" ") + unit + "  " + total;
    }
    return testsupport::GaebBidWithPriceColumns(bid, columns);
}

class LvBidPathTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        m_lv = Quoted(PathOf("lv.zlv"));
    }
    static std::string Quoted(const CString& path) { return "'" + path.ToUtf8() + "'"; }
    // Runs lvtool; standard error comes with the output.
    static int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1", out);
    }
    std::string Fixture() const { return "'" + testsupport::SourceDir() + "/tests/lv/data/fixtures/bid-shapes.d83'"; }
    // The bidder line of the comparison for a name.
    static std::string BidderLine(const std::string& compare, const std::string& name)
    {
        const size_t at = compare.find("name=" + name + "\t");
        return at == std::string::npos ? std::string() : compare.substr(at, compare.find('\n', at) - at);
    }

    std::string m_lv;
};

TEST_F(LvBidPathTest, ImportPriceBidReadBackAndCompare)
{
    std::string out;
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + m_lv, out)) << out;
    EXPECT_EQ("eingelesen: 0 Lose, 0 Gewerke, 2 Titel, 6 Positionen, 1 Textpositionen, 0 Meldungen\n"
              "Gelesen im DOS-Zeichensatz (Codepage 850), wie gewählt\n",
              out);

    // Priced as a contractor does; the kind of one position changes. The client's numbers stay (no renumbering
    // of the title from 1), so every later step addresses the positions by them.
    const char* prices[][2] = {{"1.0010", "12.5"}, {"1.0020", "13"},  {"1.0030", "88.4"},
                               {"1.0040", "7.25"}, {"2.0010", "240"}, {"2.0020", "150"}};
    for (const auto& p : prices)
        ASSERT_EQ(0, Tool("set " + m_lv + " " + p[0] + " POS_EP " + p[1], out)) << p[0] << out;
    ASSERT_EQ(0, Tool("set " + m_lv + " 1.0020 POS_Action E", out)) << out;
    ASSERT_EQ(0, Tool("set " + m_lv + " 1.0040 POS_Action A", out)) << out;
    ASSERT_EQ(0, Tool("positions " + m_lv, out));
    std::string numbers;
    std::istringstream rows(out);
    for (std::string line; std::getline(rows, line);)
        numbers += line.substr(0, line.find('\t')) + " ";
    EXPECT_EQ("1.0010 1.0020 1.0030 1#4 1.0040 2.0010 2.0020 ", numbers);

    // The bid: every record 23 with the position's unit price and total.
    const std::string bid = PathOf("bid.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "'", out)) << out;
    const std::map<std::string, CItemExchange> written = ReadItems(bid, 84);
    const std::map<std::string, std::pair<double, double>> expected = {
        {"01.0010", {12.5, 50}}, {"01.0020", {13, 0}},   {"01.0030", {88.4, 221}},
        {"01.0040", {7.25, 87}}, {"02.0010", {240, 720}}, {"02.0020", {150, 150}}};
    ASSERT_EQ(expected.size(), written.size());
    for (const auto& [oz, price] : expected) {
        ASSERT_TRUE(written.count(oz)) << oz;
        EXPECT_DOUBLE_EQ(price.first, written.at(oz).EP) << oz;
        EXPECT_DOUBLE_EQ(price.second, written.at(oz).GP) << oz << ": the total of record 23";
    }

    // Bidder A sends it back as it is; B gives unit prices only; C prices one position (cheapest there).
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder 'Anbieter A'", out)) << out;
    const std::string bidB = PathOf("b.d84").ToUtf8();
    WriteBytes(bidB, Reprice(LvReadBytes(bid), {{"010010", {1100, -1}},
                                              {"010020", {1200, -1}},
                                              {"010030", {8000, -1}},
                                              {"010040", {800, -1}},
                                              {"020010", {23000, -1}},
                                              {"020020", {14000, -1}}}));
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bidB + "' --new-bidder --bidder 'Anbieter B'", out)) << out;
    const std::string bidC = PathOf("c.d84").ToUtf8();
    WriteBytes(bidC, Reprice(LvReadBytes(bid), {{"010010", {1000, 4000}}}));
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bidC + "' --new-bidder --bidder 'Anbieter C'", out)) << out;
    // B's totals come from its unit prices at once: 44 + 200 + 690 + 140 (the alternative and the eventual
    // position do not count), without a forced comparison.
    EXPECT_EQ(u"1074", ReadText(PathOf("lv.zlv"), u"TD_Net", u"Tenderer", u"TD_Name = 'Anbieter B'"));
    EXPECT_EQ(u"200", ReadText(PathOf("lv.zlv"), u"OF_GP", u"Offer INNER JOIN Tenderer ON OF_TD_ID = TD_ID",
                               u"TD_Name = 'Anbieter B' AND OF_EP = 80"));
    EXPECT_EQ(u"1", ReadText(PathOf("lv.zlv"), u"TD_Order", u"Tenderer", u"TD_Name = 'Anbieter B'"));

    ASSERT_EQ(0, Tool("compare " + m_lv, out)) << out;
    // B lowest, A second; C, whose one price undercuts both, comes after them as incomplete.
    EXPECT_EQ("name=Anbieter B\tnet=1074.00\trebates=0.00\tnet_after_rebates=1074.00\tvat=204.06\tgross=1278.06\t"
              "percent=100.37\trank=1",
              BidderLine(out, "Anbieter B"));
    EXPECT_EQ("name=Anbieter A\tnet=1141.00\trebates=0.00\tnet_after_rebates=1141.00\tvat=216.79\tgross=1357.79\t"
              "percent=106.64\trank=2",
              BidderLine(out, "Anbieter A"));
    EXPECT_EQ("name=Anbieter C\tnet=-\trebates=-\tnet_after_rebates=-\tvat=-\tgross=-\tpercent=-\trank=3\tincomplete",
              BidderLine(out, "Anbieter C"));
    // The ideal bidder, position by position the lowest of those who priced it: C's 40 for 1.0010, then B's
    // 200, 690 and 140: 1070, complete (every position was priced by someone) and the best.
    EXPECT_EQ("name=Idealbieter\tnet=1070.00\trebates=0.00\tnet_after_rebates=1070.00\tvat=203.30\tgross=1273.30\t"
              "percent=100.00\trank=-",
              BidderLine(out, "Idealbieter"));
    EXPECT_NE(std::string::npos, out.find("\n# nodes\n1\tArmaturen und Ventile\t"));
    EXPECT_EQ(std::string::npos, out.find("# rows"));

    // A and B send new bids without 2.0020: nobody has priced it now, and the ideal bidder says so.
    const std::string open = PathOf("open.d84").ToUtf8();
    WriteBytes(open, Reprice(LvReadBytes(bid), {{"010010", {1250, 5000}},
                                                {"010020", {1300, 0}},
                                                {"010030", {8840, 22100}},
                                                {"010040", {725, 8700}},
                                                {"020010", {24000, 72000}}}));
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + open + "' --bidder 'Anbieter A'", out)) << out;
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + open + "' --bidder 'Anbieter B'", out)) << out;
    ASSERT_EQ(0, Tool("compare " + m_lv, out)) << out;
    const std::string ideal = BidderLine(out, "Idealbieter");
    EXPECT_NE(std::string::npos, ideal.find("\tincomplete\tunpriced=2.0020")) << ideal;
    EXPECT_NE(std::string::npos, ideal.find("net=981.00")) << "40 + 221 + 720: " << ideal;
}

// A bidder's D84 carries the totals the LV holds where unit price × quantity ends in half a cent (0,5 × 162,45 is
// 81,23, not 81,22), and read back into the LV it is the same bid: same totals, no "F".
TEST_F(LvBidPathTest, ABiddersBidWithHalfCentTotalsComesBackToTheCent)
{
    std::string out;
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + m_lv, out)) << out;
    const char* edits[][3] = {{"1.0010", "POS_Quantity", "0,5"},   {"1.0010", "POS_EP", "162,45"},
                              {"1.0030", "POS_Quantity", "1,5"},   {"1.0030", "POS_EP", "54,15"},
                              {"2.0010", "POS_Quantity", "0,25"},  {"2.0010", "POS_EP", "420.630,1"}};
    for (const auto& e : edits)
        ASSERT_EQ(0, Tool("set " + m_lv + " " + e[0] + " " + e[1] + " " + e[2], out)) << e[0] << out;
    const std::string bid = PathOf("bid.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "'", out)) << out;
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder 'Cora Bua'", out)) << out;
    const std::string back = PathOf("back.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + back + "' --phase 84 --bidder 'Cora Bua'", out)) << out;
    const std::map<std::string, CItemExchange> written = ReadItems(back, 84);
    ASSERT_TRUE(written.count("01.0010") && written.count("01.0030") && written.count("02.0010"));
    EXPECT_DOUBLE_EQ(81.23, written.at("01.0010").GP);
    EXPECT_DOUBLE_EQ(81.23, written.at("01.0030").GP);
    EXPECT_DOUBLE_EQ(105157.53, written.at("02.0010").GP); // 105157,525
    EXPECT_NE(std::string::npos, LvReadBytes(back).find("Cora Bua")) << "record 04 names the bidder";

    // Read back as the bidder's bid: the same totals, and no mark of a wrong one.
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + back + "' --bidder 'Cora Bua'", out)) << out;
    EXPECT_EQ(u"81.23", ReadText(PathOf("lv.zlv"), u"OF_GP", u"Offer INNER JOIN Position ON OF_POS_ID = POS_ID",
                                 u"POS_Position = '0010' AND POS_Quantity = 0.5"));
    ASSERT_EQ(0, Tool("compare " + m_lv + " --rows", out)) << out;
    // The bid leaves positions open: the ideal bidder, his prices where he gave them, sums what he offered.
    EXPECT_NE(std::string::npos, BidderLine(out, "Idealbieter").find("net=105319.99")) << out; // 81,23 + 81,23 + 105.157,53
    EXPECT_EQ(std::string::npos, BidderLine(out, "Cora Bua").find("error")) << out;
    EXPECT_EQ(std::string::npos, out.find("@Fehler@F")) << out;
    EXPECT_EQ(std::string::npos, out.find("\tF\n")) << out;
}

// A bid's prices pass through the LV as they came: an offered 0,00 and prices below a cent are digits, a position
// not offered is blank, and the bidder's D84 written from the LV has the same records 23 (read back: the same
// offered state and values). A request for offer written after the bid names no bidder: it has no record 04.
TEST_F(LvBidPathTest, OfferedZeroAndSubCentPricesPassThroughTheLvAndARequestNamesNoBidder)
{
    std::string out;
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + m_lv, out)) << out;
    const std::string request = PathOf("request.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + request + "'", out)) << out;
    // The quantities are 4, 6, 2,5, 12, 3 and 1.
    const struct
    {
        const char* oz;
        const char* columns;
        bool offered;
        double ep, gp;
    } prices[] = {
        {"010010", " 0000000000  000000000000", true, 0, 0},
        {"010020", " 00000000005 000000000003", true, 0.005, 0.03},
        {"010030", " 00000000015 000000000004", true, 0.015, 0.04},
        {"010040", "                         ", false, 0, 0},
        {"020010", " 0123456789  000370370367", true, 1234567.89, 3703703.67},
        {"020020", " 0000001234  000000001234", true, 12.34, 12.34},
    };
    std::map<std::string, std::string> columns;
    for (const auto& p : prices)
        columns[p.oz] = p.columns;
    const std::string bid = PathOf("bid.d84").ToUtf8();
    WriteBytes(bid, testsupport::GaebBidWithPriceColumns(LvReadBytes(request), columns));
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder 'Cora Bua'", out)) << out;
    const std::string back = PathOf("back.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + back + "' --phase 84 --bidder 'Cora Bua'", out)) << out;

    const auto records23 = [](const std::string& file) {
        std::vector<std::string> records;
        std::istringstream in(LvReadBytes(file));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("23", 0) == 0)
                records.push_back(line.substr(0, 74));
        return records;
    };
    EXPECT_EQ(records23(bid), records23(back));
    const std::map<std::string, CItemExchange> read = ReadItems(back, 84);
    for (const auto& p : prices) {
        const std::string oz = std::string(p.oz).insert(2, ".");
        ASSERT_TRUE(read.count(oz)) << oz;
        EXPECT_EQ(p.offered ? 1 : 0, read.at(oz).Offered) << oz;
        EXPECT_DOUBLE_EQ(p.ep, read.at(oz).EP) << oz;
        EXPECT_DOUBLE_EQ(p.gp, read.at(oz).GP) << oz;
    }

    const std::string d83 = PathOf("again.d83").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + d83 + "' --phase 83", out)) << out;
    const std::string text = LvReadBytes(d83);
    EXPECT_NE(std::string::npos, text.find("\n03")) << text;
    EXPECT_EQ(std::string::npos, text.find("\n04")) << text;
}

// A bidder's name the LV does not have is refused, naming those it has; the LV stays as it was.
TEST_F(LvBidPathTest, ABidForABidderTheLvDoesNotHaveIsRefusedNamingItsBidders)
{
    std::string out;
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + m_lv, out)) << out;
    ASSERT_EQ(0, Tool("set " + m_lv + " 1.0010 POS_EP 12,5", out)) << out;
    const std::string bid = PathOf("bid.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "'", out)) << out;
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder 'Cora Bua'", out)) << out;
    ASSERT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder 'Dana Lind'", out)) << out;
    const std::string before = LvReadBytes(PathOf("lv.zlv").ToUtf8());
    EXPECT_EQ(1, Tool("import-offer " + m_lv + " '" + bid + "' --bidder 'Cora Baa'", out)) << out;
    EXPECT_NE(std::string::npos, out.find("Das LV hat keinen Bieter dieses Namens; seine Bieter: 'Cora Bua', "
                                          "'Dana Lind'."))
        << out;
    EXPECT_TRUE(before == LvReadBytes(PathOf("lv.zlv").ToUtf8())) << "the LV file is as it was";
    EXPECT_EQ(u"2", ReadText(PathOf("lv.zlv"), u"COUNT(*)", u"Tenderer", u"TD_Name <> '_ideal_&$_593_'"));
    // The name as the LV has it, in any case, is taken.
    EXPECT_EQ(0, Tool("import-offer " + m_lv + " '" + bid + "' --bidder 'cora bua'", out)) << out;
}

// What the tool refuses, says, and leaves as it was.
TEST_F(LvBidPathTest, ToolRefusesBadInputAndKeepsTheFile)
{
    std::string out;
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + m_lv, out)) << out;
    ASSERT_EQ(0, Tool("set " + m_lv + " 1.0010 POS_EP 12.5", out)) << out;
    const std::string bid = PathOf("bid.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "'", out)) << out;
    // The same bid with the last position numbered otherwise, and one without its last position.
    const std::string bytes = LvReadBytes(bid);
    std::string renumbered = bytes;
    renumbered.replace(renumbered.find("23020020"), 8, "23020030");
    WriteBytes(PathOf("renumbered.d84").ToUtf8(), renumbered);
    std::string shorter = bytes;
    const size_t last = shorter.find("23020020");
    shorter.erase(last, shorter.find('\n', last) + 1 - last);
    WriteBytes(PathOf("shorter.d84").ToUtf8(), shorter);
    const std::string other = Quoted(PathOf("other.zlv"));
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + other, out)) << out;

    struct Case
    {
        std::string args;
        int exit;
        std::string says;
    };
    const std::string longName(120, 'N');
    const Case cases[] = {
        // A number field takes numbers only, the whole text.
        {"set " + m_lv + " 1.0010 POS_Quantity abc", 1, "POS_Quantity: 'abc' ist keine Zahl."},
        {"set " + m_lv + " 1.0010 POS_Quantity 12abc", 1, "POS_Quantity: '12abc' ist keine Zahl."},
        {"set " + m_lv + " 1.0010 POS_EP 1e999", 1, "POS_EP: '1e999' ist keine Zahl."},
        // Nor does it take what the positions list would not: an exponent, a hexadecimal number, a point between
        // groups that are no thousands.
        {"set " + m_lv + " 1.0010 POS_EP 1e3", 1, "POS_EP: '1e3' ist keine Zahl."},
        {"set " + m_lv + " 1.0010 POS_EP 0x10", 1, "POS_EP: '0x10' ist keine Zahl."},
        {"set " + m_lv + " 1.0010 POS_EP 1.23.4", 1, "POS_EP: '1.23.4' ist keine Zahl."},
        // What the positions grid refuses for a field (the position's quantity is 4).
        {"set " + m_lv + " 1.0010 POS_Quantity 1,2345", 1, "mehr Nachkommastellen, als dieses Feld hält: höchstens 3"},
        {"set " + m_lv + " 1.0010 POS_Quantity 99999999999999,9", 1,
         "zu groß für dieses Feld: höchstens 999.999.999.999,999"},
        {"set " + m_lv + " 1.0010 POS_EP 10000000000000", 1, "zu groß für dieses Feld: höchstens 9.999.999.999.999,99"},
        {"set " + m_lv + " 1.0010 POS_EP 4000000000000", 1, "Gesamtpreis wäre zu groß"},
        // A question answered no that leaves the position as it was.
        {"set " + m_lv + " 1.0020 POS_EP 5 --no", 1, "Die Position wurde nicht geändert."},
        // An import never replaces an LV without being told to.
        {"import " + Fixture() + " " + m_lv, 1, "existiert bereits"},
        // A bid that is not this LV's names where it parts from it.
        {"import-offer " + m_lv + " '" + PathOf("renumbered.d84").ToUtf8() + "' --new-bidder --bidder X", 1,
         "Erste Abweichung: im LV Position 2.0020, in der Datei Position 2.0030."},
        {"import-offer " + m_lv + " '" + PathOf("shorter.d84").ToUtf8() + "' --new-bidder --bidder X", 1,
         "Erste Abweichung: im LV Position 2.0020, in der Datei nichts mehr."},
        // A bidder's name wider than its column is refused in words.
        {"import-offer " + m_lv + " '" + bid + "' --new-bidder --bidder " + longName, 1, "höchstens 100 Zeichen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string before = LvReadBytes(PathOf("lv.zlv").ToUtf8());
        EXPECT_EQ(c.exit, Tool(c.args, out)) << out;
        EXPECT_NE(std::string::npos, out.find(c.says)) << out;
        EXPECT_EQ(before, LvReadBytes(PathOf("lv.zlv").ToUtf8())) << "the LV file is as it was";
    }

    // A point between thousands is read as the positions list reads it, one that groups nothing as the decimal
    // point.
    for (const auto& [typed, stored] : {std::pair{"1.234", u"1234"}, {"1.234,5", u"1234.5"}, {"12.5", u"12.5"}}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(0, Tool("set " + m_lv + " 1.0010 POS_EP " + typed, out)) << out;
        EXPECT_EQ(u"1", ReadText(PathOf("lv.zlv"), u"COUNT(*)", u"Position", CString(u"POS_EP = ") + stored));
    }

    // Told to, the import replaces the LV and keeps the one it replaced beside it.
    const std::string before = LvReadBytes(PathOf("other.zlv").ToUtf8());
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + other + " --yes", out)) << out;
    EXPECT_EQ(before, LvReadBytes(PathOf("other.zlv.bak").ToUtf8()));
    EXPECT_NE(std::string::npos, out.find("eingelesen: 0 Lose, 0 Gewerke, 2 Titel, 6 Positionen"));
}

// A position without a number is named so, not by its title's reference and a stray dot ("Position 2., ...", at
// a sentence's end "Position 2.."); a question the command line answered is told with its answer, not asked.
TEST_F(LvBidPathTest, MessagesNameAPositionWithoutNumberAndTellTheAnswerOfAQuestion)
{
    std::string out;
    ASSERT_EQ(0, Tool("import " + Fixture() + " " + m_lv, out)) << out;
    const std::string bid = PathOf("bid.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "'", out)) << out;
    // The bid without the last position; in the LV that position has lost its number.
    std::string shorter = LvReadBytes(bid);
    const size_t last = shorter.find("23020020");
    ASSERT_NE(std::string::npos, last);
    shorter.erase(last, shorter.find('\n', last) + 1 - last);
    WriteBytes(PathOf("shorter.d84").ToUtf8(), shorter);
    ExecuteOn(PathOf("lv.zlv"), {u"UPDATE Position SET POS_Position = '' WHERE POS_ID = (SELECT MAX(POS_ID) FROM "
                                 u"Position WHERE POS_Position = '0020')"});
    EXPECT_EQ(1, Tool("import-offer " + m_lv + " '" + PathOf("shorter.d84").ToUtf8() + "' --new-bidder --bidder X", out)) << out;
    EXPECT_NE(std::string::npos,
              out.find("Erste Abweichung: im LV Position 2 (ohne Positionsnummer), in der Datei nichts mehr."))
        << out;
    EXPECT_EQ(std::string::npos, out.find("2.,")) << out;

    const struct
    {
        const char* options;
        int exit;
        const char* told;
    } questions[] = {
        {"", 1, "Soll sie ersetzt werden? - Antwort: nein (die Voreinstellung; --yes antwortet ja)"},
        {" --yes", 0, "Soll sie ersetzt werden? - Antwort: ja (--yes)"},
    };
    for (const auto& q : questions) {
        EXPECT_EQ(q.exit, Tool("import " + Fixture() + " " + m_lv + q.options, out)) << out;
        EXPECT_NE(std::string::npos, out.find(q.told)) << q.options << "\n" << out;
    }
}

// A bid whose position differs in an LV of a trade and titles: both sides are named with their titles, the same way.
TEST_F(LvBidPathTest, ARefusedBidNamesTheFilesPositionWithItsTitleAsTheLvNamesItsOwn)
{
    std::string out;
    const std::string d83 = "'" + testsupport::SourceDir() + "/tests/lv/data/fixtures/text-blocks.d83'";
    ASSERT_EQ(0, Tool("import " + d83 + " " + m_lv, out)) << out;
    const std::string bid = PathOf("bid.d84").ToUtf8();
    ASSERT_EQ(0, Tool("export " + m_lv + " '" + bid + "' --phase 84", out)) << out;
    std::string renumbered = LvReadBytes(bid);
    const size_t at = renumbered.find("2301010020");
    ASSERT_NE(std::string::npos, at);
    renumbered.replace(at, 10, "2301010040");
    WriteBytes(PathOf("renumbered.d84").ToUtf8(), renumbered);
    EXPECT_EQ(1, Tool("import-offer " + m_lv + " '" + PathOf("renumbered.d84").ToUtf8() + "' --new-bidder --bidder X", out)) << out;
    EXPECT_NE(std::string::npos, out.find("Erste Abweichung: im LV Position 1.1.0020, in der Datei Position 1.1.0040."))
        << out;
}

} // namespace
#endif
