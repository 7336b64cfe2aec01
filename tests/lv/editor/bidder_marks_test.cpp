// The bidder tree marks the nodes that hold an offer in error: a unit price typed into the bidder grid that
// disagrees with the material and wage entered marks its title and every node above it at once, and the price
// put right takes the marks away again, as far as no other title holds one.
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "dao/CDaoDatabase.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"

namespace {

class BidderMarksTest : public EditorTest
{
protected:
    CLVGridList* BidderGrid() const { return PaneGrid(LVPANE_TENDERER_EDIT); }
    void TypeInto(long row, const char16_t* field, const CString& text)
    {
        TypeIntoGrid(LVPANE_TENDERER_EDIT, row, field, text);
    }
    // The record nodes below a node of the bidder tree, expanded first.
    std::vector<CzanTreeItem*> Children(CzanTreeItem* item) const
    {
        std::vector<CzanTreeItem*> out;
        CLVTreeView* tree = Gui()->GetTendererTree();
        tree->Expand(item);
        for (CzanTreeItem* c : tree->GetChildItems(item))
            if (c->m_nKind == TIK_RECORD)
                out.push_back(c);
        return out;
    }
};

} // namespace

TEST_F(BidderMarksTest, AnOfferInErrorMarksItsNodesInTheBidderTreeAndThePriceSetRightClearsThem)
{
    // One bidder, two titles of two positions; he enters material, wage and the unit price, which must agree. No
    // offer is in error yet.
    const CString path = MakeLv("markiert.zlv", 1, 1, 2, 2, 1);
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Project SET PRJ_PsInputFlags = 0, PRJ_TD_ID = 1", dbFailOnError);
        db.Execute(u"UPDATE Offer SET OF_Material = 0, OF_Fee = 0, OF_EP = 10, OF_Error = False, OF_EpError = False, "
                   u"OF_GpError = False",
                   dbFailOnError);
        db.Execute(u"UPDATE TendererStructure SET TS_Error = False", dbFailOnError);
        db.Execute(u"UPDATE Tenderer SET TD_Error = False", dbFailOnError);
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
    testgui::Pump();
    CLVTreeView* tree = Gui()->GetTendererTree();
    ASSERT_NE(tree, nullptr);
    CzanTreeItem* root = tree->GetRootItem();
    ASSERT_NE(root, nullptr);
    const std::vector<CzanTreeItem*> lots = Children(root);
    ASSERT_EQ(lots.size(), 1u);
    const std::vector<CzanTreeItem*> trades = Children(lots[0]);
    ASSERT_EQ(trades.size(), 1u);
    const std::vector<CzanTreeItem*> titles = Children(trades[0]);
    ASSERT_EQ(titles.size(), 2u);
    const auto marks = [&] {
        return std::vector<int>{lots[0]->m_nImageShift, trades[0]->m_nImageShift, titles[0]->m_nImageShift,
                                titles[1]->m_nImageShift};
    };
    ASSERT_EQ(marks(), (std::vector<int>{0, 0, 0, 0}));
    tree->SelectItem(titles[0]);
    testgui::Pump();
    ASSERT_NE(BidderGrid(), nullptr);
    ASSERT_GE(BidderGrid()->GetGrid().GetRowCount(), 2);

    // Material 6 beside a unit price of 10: the title, its trade and its Lot are marked, the other title is not.
    TypeInto(0, u"OF_Material", u"6");
    ASSERT_TRUE(LvVarBool(PM()->Lookup(u"OF_EpError", u"Offer", u"OF_TD_ID = 1 AND OF_Material = 6")));
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1, 0}));
    Shot("bidder_tree_marked");

    // The second title gets an offer in error too; its first is put right: the first title's mark goes, the marks
    // above stay for the second.
    tree->SelectItem(titles[1]);
    testgui::Pump();
    TypeInto(0, u"OF_Material", u"7");
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1, 1}));
    tree->SelectItem(titles[0]);
    testgui::Pump();
    TypeInto(0, u"OF_EP", u"6");
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0, 1}));

    // The last one put right: no mark is left.
    tree->SelectItem(titles[1]);
    testgui::Pump();
    TypeInto(0, u"OF_EP", u"7");
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    Shot("bidder_tree_cleared");
}
