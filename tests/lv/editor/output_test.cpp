// The output view's cumulated values: the layout of heading, rows and total, long and broken names; the settings
// the GUI manager falls back from; the bidder tab of an LV with a current bidder.
#include <QTabBar>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "dao/CDaoDatabase.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/editor/LVOutputView.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"

namespace {

CString Sums(std::initializer_list<std::pair<const char16_t*, double>> rows)
{
    CStringArray names;
    CArray<COleVariant> values;
    for (const auto& r : rows) {
        names.Add(r.first);
        values.Add(COleVariant(r.second));
    }
    return CLVOutputView::FormatSums(u"kumulierte Werte", names, values, u"EUR");
}

std::vector<CString> Lines(const CString& text)
{
    std::vector<CString> lines;
    int start = 0;
    for (int i = 0; i <= text.GetLength(); ++i)
        if (i == text.GetLength() || text[i] == u'\n') {
            lines.push_back(text.Mid(start, i - start));
            start = i + 1;
        }
    return lines;
}

} // namespace

TEST(OutputSums, ATradeWithThreeTitles)
{
    const std::vector<CString> lines =
        Lines(Sums({{u"Gewerk Heizung", 12345.5}, {u"Kessel", 10000}, {u"Rohre", 2345.5}, {u"Dämmung", 0}}));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], CString(u"   kumulierte Werte \"Gewerk Heizung\":"));
    EXPECT_EQ(lines[1], CString(u'-', 70));
    EXPECT_EQ(lines[2], CString(u"01 Kessel") + CString(u' ', 42) + CString(u"      10.000,00 EUR"));
    EXPECT_EQ(lines[3].Left(9), CString(u"02 Rohre "));
    EXPECT_EQ(lines[4].Right(9), CString(u" 0,00 EUR"));
    EXPECT_EQ(lines[5], CString(u'-', 70));
    EXPECT_EQ(lines[6], CString(u"   Gesamtsumme:") + CString(u' ', 36) + CString(u"      12.345,50 EUR"));
}

TEST(OutputSums, LongAndBrokenNamesAreCutAndJoined)
{
    const CString sixty(u'x', 60);
    const CString eighty(u'y', 80);
    const std::vector<CString> lines =
        Lines(Sums({{eighty, 1}, {sixty, 1}, {u"Zeile eins\r\nZeile zwei", 2}}));
    // The heading's name: its first 67 characters and "...".
    EXPECT_EQ(lines[0], CString(u"   kumulierte Werte \"") + CString(u'y', 67) + u"...\":");
    // A row's name: its first 45 characters and "...", then the value column.
    EXPECT_EQ(lines[2].Left(51), CString(u"01 ") + CString(u'x', 45) + u"...");
    EXPECT_EQ(lines[2].GetLength(), 3 + 48 + 15 + 4);
    // A line break becomes a blank, a carriage return goes.
    EXPECT_EQ(lines[3].Left(24), CString(u"02 Zeile eins Zeile zwei"));
}

class OutputViewTest : public EditorTest
{
protected:
    // The settings key of the program, for writing while it is down.
    struct Shell : CLvShellServices
    {
        CLvEditionInfo edition;
        CLvEditionInfo GetEdition() const override { return edition; }
        CString GetProgramFolder() const override { return CString(); }
    } m_shell;
};

TEST_F(OutputViewTest, AnLvWithoutStructureEmptiesTheOutputOnEverySelection)
{
    ASSERT_TRUE(StartWith());
    CzanStdOut::StdOut(u"alt");
    Select(Tree()->GetRootItem());
    Gui()->ReloadTrees();
    testgui::Pump();
    CString shown = OutputText();
    shown.Trim();
    EXPECT_EQ(shown, CString());
}

TEST_F(OutputViewTest, SettingsOutOfRangeFallBackAndAMissingFontIsWrittenBack)
{
    ASSERT_TRUE(StartWith());
    struct Case
    {
        const char16_t* left;
        CSize expected;
    };
    const Case cases[] = {{u"(600,200)", CSize(300, 100)}, {u"(250,0)", CSize(300, 100)}, {u"(250,80)", CSize(250, 80)}};
    for (const Case& c : cases) {
        // Written while the program is down: closing stores the pane sizes of its own.
        m_shell.edition = LvShell().GetEdition();
        Stop();
        CLvShellServices* previous = SetLvShell(&m_shell);
        WriteSettingsString(u"LeftPane", c.left);
        WriteSettingsString(u"LVAnsicht", u"4");
        WriteSettingsString(u"FontSize", u"0");
        SetLvShell(previous);
        ASSERT_TRUE(StartWith());
        EXPECT_EQ(Gui()->GetLeftPaneSize().cx, c.expected.cx) << CString(c.left).ToUtf8();
        EXPECT_EQ(Gui()->GetLeftPaneSize().cy, c.expected.cy) << CString(c.left).ToUtf8();
        EXPECT_EQ(Gui()->GetViewMode(), 1);
        CString font;
        ReadSettingsString(u"FontName", font);
        int size = 0;
        ReadSettingsInt(u"FontSize", size);
        EXPECT_EQ(font, CString(u"Courier New"));
        EXPECT_EQ(size, 90);
    }
    m_shell.edition = LvShell().GetEdition();
    Stop();
    CLvShellServices* previous = SetLvShell(&m_shell);
    WriteSettingsString(u"LVAnsicht", u"-1");
    SetLvShell(previous);
    ASSERT_TRUE(StartWith());
    EXPECT_EQ(Gui()->GetViewMode(), 1);
}

TEST_F(OutputViewTest, WithACurrentBidderTheBidderTabOpensItsTreeAndTheLvIsLocked)
{
    const CString path = MakeLv("bidder.zlv", 1, 1, 1, 2, 1);
    ASSERT_TRUE(StartWith(path));
    EXPECT_TRUE(PM()->IsLvLocked());
    EXPECT_TRUE(Tree()->IsEditLocked());
    // A locked LV offers no new-entry nodes.
    for (CzanTreeItem* c : Tree()->GetChildItems(Tree()->GetRootItem()))
        EXPECT_EQ(c->m_nKind, TIK_RECORD);
    CzanTabWnd* tabs = Gui()->GetTabWnd();
    tabs->GetTabBar()->setCurrentIndex(1);
    testgui::Pump();
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(Gui()->IsLVTabActive(), 0);
    CLVTreeView* bidders = Gui()->GetTendererTree();
    ASSERT_NE(bidders->GetRootItem(), nullptr);
    EXPECT_EQ(bidders->GetRootItem()->GetFormatItemText(bidders).Left(8), CString(u"Bieter: "));
    // The bidder's root selected: the bidder's sums under their own title.
    bidders->SelectItem(nullptr);
    testgui::Pump();
    EXPECT_EQ(Gui()->GetCtx().m_Names[0], CString(u"O"));
    EXPECT_GE(OutputText().Find(u"kumulierte Werte Bieter"), 0) << OutputText().ToUtf8();
    Shot("lveditor_bidder");
}

// A bidder in error, and the node of his that holds the row: the output view carries the comparison's mark after
// their amounts, as the print and lvtool compare do.
TEST_F(OutputViewTest, TheBiddersRowsInErrorCarryTheComparisonsMark)
{
    const CString path = MakeLv("marked.zlv", 1, 1, 1, 2, 1);
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Tenderer SET TD_Error = True", dbFailOnError);
        db.Execute(u"UPDATE TendererStructure SET TS_Error = True WHERE TS_ST_ID IN (SELECT ST_ID FROM Structure "
                   u"WHERE ST_Parent = 0)",
                   dbFailOnError);
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    Gui()->GetTabWnd()->GetTabBar()->setCurrentIndex(1);
    testgui::Pump();
    CLVTreeView* bidders = Gui()->GetTendererTree();
    ASSERT_NE(bidders->GetRootItem(), nullptr);
    bidders->SelectItem(nullptr);
    testgui::Pump();
    const CString text = OutputText();
    int marked = 0;
    for (int at = text.Find(u" EUR F"); at >= 0; at = text.Find(u" EUR F", at + 1))
        ++marked;
    EXPECT_EQ(marked, 2) << "the Los and the total:\n" << text.ToUtf8();
    EXPECT_GE(text.Find(u"Gesamtsumme:"), 0) << text.ToUtf8();
    CString last = text;
    last.TrimRight();
    EXPECT_EQ(last.Right(6), CString(u" EUR F")) << "the total's line:\n" << text.ToUtf8();
    Shot("lveditor_bidder_marked");
}
