// Ansicht › "Kalkulation LV" in the real program on a real X server (the project's X driver): a calculated LV whose
// first position has an article priced by list price, purchase rebate and material surcharge, but no quantity, no
// price worked out and no offer. A quantity typed into it in the calculation view asks "Soll diese Position jetzt
// angeboten werden?"; Ja offers it and calculates the row (its unit and total price show), and Ctrl+S keeps it all
// in the file. Skipped where the driver or its X server cannot be had.
#include <filesystem>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "TestHome.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LvValues.h"

namespace {

namespace fs = std::filesystem;

class CalcViewXSession : public XProgramTest
{
};

// The calculation view's columns: 2 the quantity, 7 the unit price, 8 the total price.

TEST_F(CalcViewXSession, AQuantityTypedInTheCalculationViewAsksToOfferAndCalculatesTheRow)
{
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    m_lv = MakeLv("kalkx.zlv", 1, 1, 1, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Project SET PRJ_IsCalculated = True");
        db.Execute(u"UPDATE Position SET POS_Action = NULL, POS_CalcType = 'K', POS_CalcField = '', POS_Quantity = 0, "
                   u"POS_Producer = 'TW', POS_ItemNo = 'R100', POS_Unit = 'm', POS_ListEP = 100, POS_EkRebate = 0.8, "
                   u"POS_MaterialAdditional = 1.25, POS_Rebate = 1, POS_FeeAdditional = 1, POS_Time = 0, POS_EP = 0, "
                   u"POS_GP = 0, POS_Material = 0, POS_Fee = 0, POS_Offered = False, POS_OverPosition_ID = 0, "
                   u"POS_Description = 'Stahlrohr verzinkt'");
        db.Close();
    }
    const std::string shots = testsupport::GuiShotsDir(testsupport::MakeTempDir("calcviewx"));
    fs::create_directories(shots);
    const std::string steps =
        // The title, from the tree opened whole (a click into its free space gives it the keyboard).
        "waitwin zlv 120\n@ACTIVE:zlv - @\nclick win~=Kestrane class=QTreeWidget at=50%,-10\nkey Home\n"
        "key KP_Multiply\nclick kind=node item~='Titel 1\\.1\\.1'\n"
        // Ansicht › Kalkulation LV: the grid with the calculation view's columns.
        "click kind=menu item=Ansicht\nclick kind=menu item=\"Kalkulation LV\"\nwaitfor " + xc::Grid() +
        " kind=header item=SAP-Rabatte\nshot calcx_1_view\n"
        // A quantity into the position not offered: the question, Ja, the row calculated.
        "click " + xc::GridCell(0, 2) + "\ntype 3\nkey Return\n"
        "waitfor class=QLabel text~='Soll diese Position jetzt angeboten werden' timeout=30\nshot calcx_2_question\n"
        "click class=QPushButton text=Ja\nwaitfor " + xc::GridCell(0, 7) + " item~=^100,00 timeout=30\nwaitfor " +
        xc::GridCell(0, 8) + " item~=^300,00\n"
        "shot calcx_3_calculated\nkey ctrl+s\n@ACTIVE:zlv - @\n"
        // The view the program starts in again (the runs share their home, which keeps the view), then Datei ›
        // Beenden.
        "click kind=menu item=Ansicht\nclick kind=menu item=\"Kurztext LV\"\ngone " + xc::Grid() +
        " kind=header item=SAP-Rabatte\nkey alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
    const int rc = Run(steps, shots);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    CDaoDatabase db;
    db.Open(m_lv);
    const auto first = [&](const char16_t* field) {
        return DaoLookup(&db, field, u"Position", u"POS_Order = 1");
    };
    EXPECT_TRUE(LvVarBool(first(u"POS_Offered")));
    EXPECT_NEAR(LvVarDouble(first(u"POS_Quantity")), 3.0, 1e-9);
    EXPECT_NEAR(LvVarDouble(first(u"POS_EP")), 100.0, 0.005);
    EXPECT_NEAR(LvVarDouble(first(u"POS_GP")), 300.0, 0.005);
    db.Close();
}

} // namespace
