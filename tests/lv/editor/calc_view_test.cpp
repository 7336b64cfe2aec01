// Ansicht › "Kalkulation LV" in a calculated LV: the output view shows a position's calculation rather than its
// text, and what is typed into a row calculates the row again, asking first to offer a position that is not.
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"

namespace {

class CalcViewTest : public EditorTest
{
protected:
    // A calculated LV of one title whose first position has an article with a list price, a purchase rebate of 20 %
    // and a material surcharge of 25 % (a sale price of 100,00), but no quantity, no price worked out yet and no
    // offer.
    CString MakeCalculatedLv(const char* name)
    {
        const CString path = MakeLv(name, 1, 1, 1, 2);
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Project SET PRJ_IsCalculated = True");
        db.Execute(u"UPDATE Position SET POS_Action = NULL, POS_CalcType = 'K', POS_CalcField = '', POS_Quantity = 0, "
                   u"POS_Producer = 'TW', POS_ItemNo = 'R100', POS_Unit = 'm', POS_ListEP = 100, POS_EkRebate = 0.8, "
                   u"POS_MaterialAdditional = 1.25, POS_Rebate = 1, POS_FeeAdditional = 1, POS_Time = 0, POS_EP = 0, "
                   u"POS_GP = 0, POS_Material = 0, POS_Fee = 0, POS_Offered = False, POS_OverPosition_ID = 0, "
                   u"POS_Description = 'Stahlrohr verzinkt'");
        db.Close();
        return path;
    }
    CLVGridList* Grid() const { return PaneGrid(LVPANE_EDIT); }
    void TypeInto(long row, const char16_t* field, const CString& text) { TypeIntoGrid(LVPANE_EDIT, row, field, text); }
    // What the output view shows for a position (by its order in the title) when its text changes, as while it is
    // typed into the position's text editor.
    CString PositionTextShown(long order) const { return PM()->GetPositionText(order); }
    COleVariant First(const char16_t* field) const
    {
        return DaoLookup(PM()->GetDatabase(), field, u"Position", u"POS_Order = 1");
    }
};

} // namespace

TEST_F(CalcViewTest, TheCalculationViewShowsTheCalculationAndCalculatesWhatIsTyped)
{
    ASSERT_TRUE(StartWith(MakeCalculatedLv("kalkview.zlv")));
    ASSERT_TRUE(PM()->IsProjectCalculated());
    Select(NodeAt({0, 0, 0}));
    Menu(ID_VIEW_CALC);
    ASSERT_EQ(Gui()->GetViewMode(), 3);
    ASSERT_NE(Grid(), nullptr);
    ASSERT_EQ(Grid()->GetViewMode(), 3);

    // A quantity typed into a position not offered: the question first, then the row is calculated with it.
    m_prompts->Clear();
    m_prompts->Answer(IDYES, u"Soll diese Position jetzt angeboten werden?");
    TypeInto(0, u"POS_Quantity", u"3");
    EXPECT_EQ(m_prompts->Pending(), 0u) << "the question was not asked";
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    EXPECT_TRUE(LvVarBool(First(u"POS_Offered")));
    EXPECT_NEAR(LvVarDouble(First(u"POS_EP")), 100.0, 0.005);
    EXPECT_NEAR(LvVarDouble(First(u"POS_GP")), 300.0, 0.005);

    // The text typed anew: what the output view shows for the position's text is its calculation.
    TypeInto(0, u"POS_Description", u" DN 20");
    const CString shown = PositionTextShown(1);
    EXPECT_EQ(shown.Find(u"Artikel: TW / R100"), 0) << shown.ToUtf8();
    EXPECT_GE(shown.Find(u"Menge: 3,00 m"), 0) << shown.ToUtf8();
    EXPECT_GE(shown.Find(u"Listenpreis:"), 0) << shown.ToUtf8();
    EXPECT_GE(shown.Find(u"Gesamtsummen:"), 0) << shown.ToUtf8();

    // The short-text view of the same LV: a quantity neither asks nor calculates, the text is the text.
    Menu(ID_VIEW_SHORTTEXT);
    m_prompts->Clear();
    TypeInto(1, u"POS_Quantity", u"2");
    EXPECT_EQ(m_prompts->Count(), 0u);
    EXPECT_NEAR(LvVarDouble(DaoLookup(PM()->GetDatabase(), u"POS_EP", u"Position", u"POS_Order = 2")), 0.0, 0.005);
    TypeInto(1, u"POS_Description", u" DN 25");
    EXPECT_EQ(PositionTextShown(2), CString(u"Stahlrohr verzinkt DN 25"));
}

// The view chosen in a calculated LV stays chosen for the next LV; in one that is not calculated the positions are
// shown and taken as in the other views: no calculation is shown, asked for or worked out.
TEST_F(CalcViewTest, AnLvThatIsNotCalculatedNeitherShowsNorWorksOutACalculation)
{
    ASSERT_TRUE(StartWith(MakeCalculatedLv("kalk.zlv")));
    Select(NodeAt({0, 0, 0}));
    Menu(ID_VIEW_CALC);
    Stop();
    const CString path = MakeCalculatedLv("nichtkalk.zlv");
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Project SET PRJ_IsCalculated = False");
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    ASSERT_FALSE(PM()->IsProjectCalculated());
    Select(NodeAt({0, 0, 0}));
    ASSERT_EQ(Gui()->GetViewMode(), 3);
    m_prompts->Clear();
    TypeInto(0, u"POS_Quantity", u"3");
    EXPECT_EQ(m_prompts->Count(), 0u);
    EXPECT_NEAR(LvVarDouble(First(u"POS_EP")), 0.0, 0.005);
    TypeInto(0, u"POS_Description", u" DN 20");
    EXPECT_EQ(PositionTextShown(1), CString(u"Stahlrohr verzinkt DN 20"));
}
