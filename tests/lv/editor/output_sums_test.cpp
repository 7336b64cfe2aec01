// The output view's cumulated values in the running program follow what is typed: prices typed into a title's
// positions grid show at once in the total of the title and of its trade (the same figures lvtool reads from the
// saved file), and a bidder renamed in its view is named so in the heading of its cumulated values.
#include <cctype>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "FormTyping.h"
#include "GuiHarness.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/MainFrame.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"

namespace {

class OutputSumsTest : public EditorTest
{
protected:
    CLVGridList* Grid() const { return PaneGrid(LVPANE_EDIT); }
    void TypeInto(long row, const char16_t* field, const CString& text) { TypeIntoGrid(LVPANE_EDIT, row, field, text); }
    // The net of a node as the manager sums it (after the output was read: summing here must not help it).
    double ManagerNet(long node)
    {
        PM()->CalcStructureSums(0);
        return LvVarDouble(PM()->Lookup(u"ST_Net", u"Structure", CString::Formatted(u"ST_ID = %ld", node)));
    }
};

TEST_F(OutputSumsTest, PricesTypedIntoATitlesGridShowInTheTotalsOfTheTitleAndItsTrade)
{
    const CString path = MakeLv("summen.zlv", 1, 1, 2, 3);
    {
        // Prices typed as such (not calculated), as in an LV priced by hand.
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Position SET POS_CalcType = 'P'");
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    CzanTreeItem* trade = NodeAt({0, 0});
    CzanTreeItem* title = NodeAt({0, 0, 0});
    ASSERT_NE(trade, nullptr);
    ASSERT_NE(title, nullptr);
    const long tradeId = trade->GetIDAsLong();
    const long titleId = title->GetIDAsLong();
    Select(title);
    ASSERT_NE(Grid(), nullptr);
    ASSERT_GE(Grid()->GetGrid().GetRowCount(), 3);
    const double before = OutputTotal(OutputText());
    ASSERT_GE(before, 0.0) << OutputText().ToUtf8();

    // Each price is typed into its cell and confirmed; the title's total is read at once, as the user reads it.
    struct Case
    {
        long row;
        const char16_t* price;
    };
    const Case cases[] = {{0, u"1.234,56"}, {2, u"99,9"}, {0, u"17"}};
    double shown = before;
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.price).ToUtf8());
        TypeInto(c.row, u"POS_EP", c.price);
        const CString text = OutputText();
        shown = OutputTotal(text);
        EXPECT_NEAR(shown, ManagerNet(titleId), 0.005) << text.ToUtf8();
    }
    EXPECT_NE(shown, before);
    Shot("output_title_after_prices");

    // The trade, selected next, totals its titles with the new prices.
    Select(trade);
    const double tradeShown = OutputTotal(OutputText());
    EXPECT_NEAR(tradeShown, ManagerNet(tradeId), 0.005) << OutputText().ToUtf8();
    Shot("output_trade_after_prices");

    // The saved file holds the same figures.
    ASSERT_EQ(Frame()->RunAccelerator(ID_FILE_SAVE), 1);
    const std::map<std::string, double> nets = LvToolNets(LvToolTree(path));
    if (!nets.empty()) {
        ASSERT_TRUE(nets.count("1.1.1") && nets.count("1.1"));
        EXPECT_NEAR(shown, nets.at("1.1.1"), 0.005);
        EXPECT_NEAR(tradeShown, nets.at("1.1"), 0.005);
    }
}

TEST_F(OutputSumsTest, ABidderRenamedInItsViewIsNamedSoInTheHeadingOfItsValues)
{
    ASSERT_TRUE(StartWith(MakeLv("bieter_name.zlv", 1, 1, 1, 2, 1)));
    const long bidder = PM()->GetCurrentTendererID();
    ASSERT_GT(bidder, 0);
    Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
    testgui::Pump();
    CLVTreeView* tree = Gui()->GetTendererTree();
    ASSERT_NE(tree, nullptr);
    tree->SelectItem(tree->GetRootItem());
    testgui::Pump();
    auto* view = dynamic_cast<CPSProjectView*>(CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT));
    ASSERT_NE(view, nullptr);
    const CString old = LvVarText(PM()->Lookup(u"TD_Name", u"Tenderer", CString::Formatted(u"TD_ID = %ld", bidder)));
    ASSERT_GE(OutputText().Find(u"kumulierte Werte Bieter \"" + old + u"\""), 0) << OutputText().ToUtf8();

    TypeIntoField(view->GetBidderAddress(), 1205, u"Rohrbau Kessler GmbH");
    ASSERT_EQ(LvVarText(PM()->Lookup(u"TD_Name", u"Tenderer", CString::Formatted(u"TD_ID = %ld", bidder))),
              CString(u"Rohrbau Kessler GmbH"));
    const CString text = OutputText();
    EXPECT_GE(text.Find(u"kumulierte Werte Bieter \"Rohrbau Kessler GmbH\":"), 0) << text.ToUtf8();
    EXPECT_LT(text.Find(old), 0) << text.ToUtf8();
    EXPECT_GE(OutputTotal(text), 0.0) << "the values stay under the new heading";
    Shot("output_bidder_renamed");

    // Selecting the bidder's node again keeps the new name.
    tree->SelectItem(tree->GetRootItem());
    testgui::Pump();
    EXPECT_GE(OutputText().Find(u"kumulierte Werte Bieter \"Rohrbau Kessler GmbH\":"), 0) << OutputText().ToUtf8();
}

// A bidder who left a position open has no sum for it, its title, the trade and Lot above and his whole bid: the
// output view of his part shows "-" there (and why at the total), as the comparison does, never 0,00 nor a partial
// sum that reads as whole; what he priced whole keeps its figures.
TEST_F(OutputSumsTest, ABidderWhoLeftAPositionOpenShowsDashesWhereHisSumsAreOpen)
{
    const CString path = MakeLv("offen.zlv", 1, 1, 2, 4, 2);
    {
        // Bidder 1 leaves the first position of the first title open.
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Offer SET OF_Offered = False, OF_EP = 0, OF_GP = 0 WHERE OF_TD_ID = 1 AND OF_POS_ID = "
                   u"(SELECT MIN(POS_ID) FROM Position)");
        db.Execute(u"UPDATE Project SET PRJ_TD_ID = 1");
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    ASSERT_EQ(1, PM()->CalcPriceComparison(0, 1));
    ASSERT_EQ(PM()->GetCurrentTendererID(), 1);
    ASSERT_TRUE(LvVarBool(PM()->Lookup(u"TD_NotOffered", u"Tenderer", u"TD_ID = 1")));
    Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
    testgui::Pump();
    CLVTreeView* tree = Gui()->GetTendererTree();
    ASSERT_NE(tree, nullptr);
    // The bidder's tree: his root, the Lot, the trade, the two titles.
    const auto child = [&](CzanTreeItem* item, int index) -> CzanTreeItem* {
        if (item == nullptr)
            return nullptr;
        tree->Expand(item);
        int n = 0;
        for (CzanTreeItem* c : tree->GetChildItems(item))
            if (c->m_nKind == TIK_RECORD && n++ == index)
                return c;
        return nullptr;
    };
    const auto lineOf = [](const CString& text, const char16_t* start) {
        const std::string s = text.ToUtf8();
        const std::size_t at = s.find(CString(start).ToUtf8());
        return at == std::string::npos ? std::string() : s.substr(at, s.find('\n', at) - at);
    };
    CzanTreeItem* root = tree->GetRootItem();
    CzanTreeItem* lot = child(root, 0);
    CzanTreeItem* trade = child(lot, 0);
    CzanTreeItem* open = child(trade, 0);
    CzanTreeItem* whole = child(trade, 1);
    ASSERT_TRUE(root && lot && trade && open && whole);

    struct Case
    {
        CzanTreeItem* node;
        const char* shot;
        bool totalOpen;
    };
    const Case cases[] = {{root, "output_bidder_open", true},
                          {trade, "output_bidder_trade_open", true},
                          {open, "output_bidder_title_open", true},
                          {whole, "output_bidder_title_whole", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        tree->SelectItem(c.node);
        testgui::Pump();
        const CString text = OutputText();
        const std::string total = lineOf(text, u"Gesamtsumme:");
        ASSERT_FALSE(total.empty()) << text.ToUtf8();
        if (c.totalOpen) {
            EXPECT_EQ(total.find("0,00"), std::string::npos) << text.ToUtf8();
            EXPECT_NE(total.find(" - "), std::string::npos) << text.ToUtf8();
            EXPECT_NE(total.find("unvollständig"), std::string::npos) << text.ToUtf8();
        } else {
            EXPECT_GT(OutputTotal(text), 0.0) << text.ToUtf8();
        }
        Shot(c.shot);
    }

    // The trade lists the open title with "-" and the whole one with its sum; the open title lists its open
    // position with "-" and the others with their totals.
    tree->SelectItem(trade);
    testgui::Pump();
    std::vector<std::string> childLines;
    {
        std::istringstream in(OutputText().ToUtf8());
        for (std::string line; std::getline(in, line);)
            if (line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[0])))
                childLines.push_back(line);
    }
    ASSERT_EQ(childLines.size(), 2u) << OutputText().ToUtf8();
    EXPECT_EQ(childLines[0].substr(childLines[0].find_last_not_of(' ')), "-") << childLines[0];
    EXPECT_NE(childLines[1].find(",") , std::string::npos) << childLines[1];
    tree->SelectItem(open);
    testgui::Pump();
    std::istringstream in(OutputText().ToUtf8());
    int dashes = 0, sums = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        if (line.substr(line.find_last_not_of(' ')) == "-")
            ++dashes;
        else if (line.find("EUR") != std::string::npos)
            ++sums;
    }
    EXPECT_EQ(dashes, 1) << OutputText().ToUtf8();
    EXPECT_GE(sums, 2) << OutputText().ToUtf8();
}

} // namespace
