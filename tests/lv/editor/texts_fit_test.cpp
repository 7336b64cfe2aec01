// Texts that stood wrong in the LV editor: a node without a number of its own shows the number it has by its place
// (as the tree numbers it), and the format bar lets go of a pre-text once the text book or the address book is shown.
#include <QComboBox>
#include <QTabBar>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "dao/CDaoDatabase.h"
#include "lv/app/LVGuiManager.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVOutputView.h"
#include "lv/editor/LVTreeView.h"
#include "lv/editor/WordPadView.h"
#include "uiext/zanTabWnd.h"

namespace {

class TextsFit : public EditorTest
{
protected:
    CLVEditView* View() const { return dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT)); }
    CString Text(UINT id) const
    {
        CString s;
        View()->GetDlgItem(id)->GetWindowText(s);
        return s;
    }
};

} // namespace

TEST_F(TextsFit, ANodeWithoutANumberOfItsOwnShowsTheNumberOfItsPlace)
{
    // The numbers of a GAEB file's titles are often their places alone: the import keeps no number then.
    const CString path = MakeLv("ohnenummer.zlv", 1, 2, 3, 1);
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Structure SET ST_Number = NULL", dbFailOnError);
        db.Execute(u"UPDATE Structure SET ST_Number = '7' WHERE ST_Name = 'Titel 1.2.1'", dbFailOnError);
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    const struct
    {
        std::initializer_list<int> node;
        const char16_t* label;
        const char16_t* number;
    } cases[] = {
        {{0, 0, 2}, u"Titelnummer", u"3"},
        {{0, 1}, u"Gewerknummer", u"2"},
        {{0, 1, 0}, u"Titelnummer", u"7"}, // a number of its own stays its number
        {{0}, u"Losnummer", u"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.label).ToUtf8() + " " + CString(c.number).ToUtf8());
        Select(NodeAt(c.node));
        EXPECT_EQ(Text(IDC_NUMBER_LABEL), CString(c.label));
        EXPECT_EQ(Text(IDC_ST_NUMBER), CString(c.number));
    }
    Shot("texts_fit_place_number");
}

TEST_F(TextsFit, TheFormatBarLetsGoOfAPreTextWhenTheTextBookIsShown)
{
    ASSERT_TRUE(StartWith(MakeLv("vortext.zlv", 1, 1, 1, 1)));
    Select(NodeAt({0, 0, 0}));
    ASSERT_GE(View()->GetTabs()->SetCurSel(View()->GetPreTextEditor()), 0);
    CWordPadView* pad = View()->GetPreTextEditor()->GetRtfEdit()->GetView();
    ASSERT_TRUE(testgui::Focus(pad));
    testgui::Type(u"Vortext");
    testgui::Pump();
    CFormatBar* bar = CFormatBar::GetExisting();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->GetFontBox()->isEnabled()) << "the bar serves the pre-text";
    Gui()->GetTabWnd()->GetTabBar()->setCurrentIndex(2);
    testgui::Pump();
    EXPECT_EQ(Gui()->GetCtx().m_Names[0], CString(u"T"));
    EXPECT_EQ(CWordPadView::GetActive(), nullptr);
    EXPECT_FALSE(bar->GetFontBox()->isEnabled()) << "the text book has no rich text for the bar";
    Shot("texts_fit_textbook_bars");
}

// At 16 pt the sums of a title with long names still show every amount and the currency in the output pane: the
// names give way (and the lines are as tall as the font, measured again at once).
TEST_F(TextsFit, AtALargeFontTheOutputKeepsItsAmountsAndCurrencyInSight)
{
    const CString path = MakeLv("gross.zlv", 1, 1, 3, 2);
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Structure SET ST_Name = 'Reinigung Nord und Süd, Treppenhäuser, Keller, Tiefgarage' "
                   u"WHERE ST_Name IN ('Titel 1.1.1', 'Titel 1.1.2', 'Titel 1.1.3')",
                   dbFailOnError);
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    Select(NodeAt({0, 0}));
    CLVOutputView* out = Gui()->GetLVOutputView();
    const int heightBefore = out->GetLineHeight();
    Gui()->SetFontSize(160);
    Gui()->SetFont(u"DejaVu Sans Mono");
    testgui::Pump();
    testgui::Widget(out)->grab();
    EXPECT_GT(out->GetLineHeight(), heightBefore);
    const int columns = out->GetVisibleColumns();
    ASSERT_GT(columns, 30) << "the test needs a pane that holds a short line";
    ASSERT_LT(columns, 70) << "the test needs a pane that does not hold a full line at 16 pt";
    ASSERT_GE(out->GetLineCount(), 5);
    for (int i = 1; i < out->GetLineCount(); ++i) {
        const CString line = out->GetLine(i);
        EXPECT_LE(line.GetLength(), columns) << i << ": " << line.ToUtf8();
        if (line.Left(1) != u"-") {
            EXPECT_EQ(line.Right(4), CString(u" EUR")) << i << ": " << line.ToUtf8();
        }
    }
    EXPECT_NE(out->GetLine(2).Find(u"Reinigung"), -1) << out->GetLine(2).ToUtf8();
    Shot("texts_fit_output_16pt");
}
