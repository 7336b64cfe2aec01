// A bidder's overall rebate typed into the bidder part's page "Rabatte" in the real program on a real X server (the
// project's X driver; TENVARO_XTEST_PROGRAM names an installed program to run instead of the built one): once the
// field is left, the page shows the amount and the total that the rebate gives, as the file stores them, and the
// output view goes on showing the bidder's sums. Skipped where the driver or its X server cannot be had.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvComparisonFixture.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVKalkZuschlag.h"

namespace {

class RebateFormXSession : public XProgramTest
{
protected:
    void SetUp() override
    {
        XProgramTest::SetUp();
        m_out = testsupport::GuiShotsDir(testsupport::MakeTempDir("xshots"));
    }
    // The bidder's rebate, its amount and the total after it, as the file holds them ("2.00|5.29|259.05").
    std::string StoredRebate() const
    {
        CDaoDatabase db;
        db.Open(m_lv);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, u"SELECT TD_Rebate, TD_PlusLess, TD_NetPlusLess FROM Tenderer WHERE TD_ID = 1");
        std::string text;
        for (int i = 0; i < 3 && !rs.IsEOF(); ++i) {
            char number[40];
            std::snprintf(number, sizeof number, "%s%.2f", i ? "|" : "", LvVarDouble(rs.GetFieldValue(i)));
            text += number;
        }
        rs.Close();
        db.Close();
        return text;
    }
    std::string m_out;
};

// The page's fields (the rebate in percent, its amount, the total after it) and the output view's lines.
std::string RebateField(UINT id) { return "id=" + std::to_string(id) + " class=QLineEdit"; }
const char* const kOutput = "cwnd=CLVOutputView kind=cell";

} // namespace

// Bieter A of the hand-computed LV (net 264,34 EUR, 2 % overall rebate), his page "Rabatte": 10 typed over the 2 and
// the field left with Tab. The amount shows 26,43 and the total 237,91 at once and after Ctrl+S, and the output view
// still shows his cumulated values. Then 200 typed as the total and left with Return: 64,34 and 24,34 %, which the
// saved file holds.
TEST_F(RebateFormXSession, TheRebatePageShowsTheAmountsOfATypedRebateOnceTheFieldIsLeft)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver is not there";
    m_lv = Path("rabatt.zlv");
    LvPlainShell().SetProgramFolder(m_strProgram);
    CLvShellServices* previous = SetLvShell(nullptr);
    ASSERT_TRUE(LvComparisonCreate(m_lv));
    {
        // Bieter A evaluated as the program leaves him after a save: his net, 2 % of it and the rest.
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(pm.OpenWorkspace(m_lv), 1);
        ASSERT_EQ(pm.GetCalculator().CalcTenderer(pm.GetDatabase(), 1, 1, 1), 1);
        ASSERT_EQ(pm.SaveWorkspace(m_lv), 1);
    }
    SetLvShell(previous);
    ASSERT_EQ(StoredRebate(), "2.00|5.29|259.05");
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\n"
        "click kind=tab item=PS\nclick kind=node item~='Bieter A'\n"
        "waitfor " + std::string(kOutput) + " item~='kumulierte Werte Bieter'\n"
        "click kind=tab item=Rabatte\nwaitfor " + RebateField(IDC_RB_PLUSLESS) + " text=5,29\n"
        "shot rebateform_1_before\n"
        "click " + RebateField(IDC_RB_REBATE) + "\nkey ctrl+a\ntype 10\nkey Tab\n"
        "waitfor " + RebateField(IDC_RB_PLUSLESS) + " text=26,43\n"
        "waitfor " + RebateField(IDC_RB_NETPLUSLESS) + " text=237,91\n"
        "waitfor " + std::string(kOutput) + " item~='kumulierte Werte Bieter'\n"
        "shot rebateform_2_after\n"
        "key ctrl+s\n@ACTIVE:zlv - @\n"
        "waitfor " + RebateField(IDC_RB_PLUSLESS) + " text=26,43\n"
        "waitfor " + std::string(kOutput) + " item~='kumulierte Werte Bieter'\nshot rebateform_3_saved\n"
        // The other way round: a total typed and left with Return gives its amount and percentage.
        "click " + RebateField(IDC_RB_NETPLUSLESS) + "\nkey ctrl+a\ntype 200\nkey Return\n"
        "waitfor " + RebateField(IDC_RB_PLUSLESS) + " text=64,34\n"
        "waitfor " + RebateField(IDC_RB_REBATE) + " text=24,34\nshot rebateform_4_total\n"
        "key ctrl+s\n@ACTIVE:zlv - @\n"
        "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";
    const int rc = Run(steps, m_out);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    EXPECT_EQ(StoredRebate(), "24.34|64.34|200.00");
#endif
}
