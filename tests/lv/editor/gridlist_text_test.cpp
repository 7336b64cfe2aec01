// A position's text in the positions grid: it is edited in a rich-text editor over the cell, formatted with the
// format bar and its keys, stored as the LV stores long texts (RTF when formatted, the plain text otherwise), and
// shown, summed, printed and exported by its words.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "GridListTest.h"
#include "afxui/AfxWidget.h"
#include "exchange/model/ItemExchange.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/LVGridTextEditor.h"
#include "lv/editor/RulerBar.h"
#include "win32/RtfText.h"

namespace {

class GridTextTest : public GridListTest
{
protected:
    // The grid in a frame with the main window's two bars, a title's positions shown in a view mode.
    void OpenWithBars(int mode)
    {
        OpenGrid(Spec(0));
        CFormatBar::GetBar(m_frame);
        CRulerBar::GetBar(m_frame);
        m_frame->RecalcLayout();
        CRect client;
        m_frame->GetClientRect(&client);
        grid->MoveWindow(client);
        Show(CLVGridList::GRID_LV, mode);
    }
    // Opens the text cell's editor of a row; the editor must be the grid's rich-text editor. fresh: its text is
    // then taken out (the editor opens with the caret behind the text), for a text of the test's own.
    QTextEdit* EditText(long row, bool fresh = false)
    {
        EXPECT_TRUE(testgui::Focus(&Grid()));
        Grid().SetCurrentCell(row, Column(u"POS_Description"));
        testgui::Pump();
        EXPECT_TRUE(Grid().EditCurrentCell());
        testgui::Pump();
        CLVGridTextEditor* editor = grid->GetTextEditor();
        EXPECT_NE(editor, nullptr);
        if (editor == nullptr)
            return nullptr;
        EXPECT_EQ(Grid().GetCellEditor(), editor) << "the text cell is edited in the rich-text editor";
        QTextEdit* edit = editor->GetTextEdit();
        if (fresh && edit != nullptr) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
        }
        return edit;
    }
    CString Stored(long id) { return Pos(id, u"POS_Description"); }
    static bool BarEnabled() { return CFormatBar::GetExisting()->GetButton(ID_CHAR_BOLD)->isEnabled(); }
    static std::u16string Runs(const CString& rtf, bool (*pred)(const CRtfCharFormat&))
    {
        std::u16string out;
        for (const auto& p : RtfRead(rtf.ToUtf8()).Paragraphs)
            for (const auto& r : p.Runs)
                if (pred(r.Format))
                    out += r.Text;
        return out;
    }
};

TEST_F(GridTextTest, ATextTypedAndFormattedInItsEditorIsStoredAsFormattedTextAndShownByItsWords)
{
    OpenWithBars(0);
    EXPECT_FALSE(BarEnabled()) << "no text is edited: the format bar is grey";

    QTextEdit* edit = EditText(0, true);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(BarEnabled()) << "the format bar works on the open text";
    EXPECT_GE(edit->width(), edit->fontMetrics().averageCharWidth() * 40) << "room to read the text";
    // A text of its own; Shift+Return starts a second line.
    testgui::Type(u"Flachheizkörper Typ 22");
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, QStringLiteral("mit Ventil"));
    // "Typ 22" bold with the key, "Ventil" italic with the bar's button (the editor stays open for it).
    edit->moveCursor(QTextCursor::Start);
    edit->moveCursor(QTextCursor::EndOfLine);
    edit->moveCursor(QTextCursor::WordLeft, QTextCursor::KeepAnchor);
    edit->moveCursor(QTextCursor::WordLeft, QTextCursor::KeepAnchor);
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    edit->moveCursor(QTextCursor::End);
    edit->moveCursor(QTextCursor::WordLeft, QTextCursor::KeepAnchor);
    QTest::mouseClick(CFormatBar::GetExisting()->GetButton(ID_CHAR_ITALIC), Qt::LeftButton);
    testgui::Pump();
    ASSERT_TRUE(Grid().IsEditing());
    EXPECT_TRUE(CFormatBar::GetExisting()->GetButton(ID_CHAR_ITALIC)->isChecked());
    testgui::Shot(m_frame, "grid_text_formatted");
    testgui::PressKey(VK_RETURN);
    testgui::Pump();

    EXPECT_FALSE(Grid().IsEditing());
    EXPECT_FALSE(BarEnabled()) << "the bar lets go of the closed editor";
    const CString stored = Stored(1);
    ASSERT_TRUE(IsRtfText(stored)) << stored.ToUtf8();
    EXPECT_EQ(RtfPlainText(stored), CString(u"Flachheizkörper Typ 22\r\nmit Ventil"));
    EXPECT_EQ(Runs(stored, [](const CRtfCharFormat& f) { return f.Bold; }), u"Typ 22");
    EXPECT_EQ(Runs(stored, [](const CRtfCharFormat& f) { return f.Italic; }), u"Ventil");
    // The cell shows the words, two lines high in the view of whole texts.
    EXPECT_EQ(Cell(0, u"POS_Description"), CString(u"Flachheizkörper Typ 22\nmit Ventil"));
    EXPECT_EQ(Grid().GetRowLines(0), 2);
    testgui::Shot(m_frame, "grid_text_stored");

    // Opened again it shows the text formatted; Escape leaves it as stored.
    edit = EditText(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Flachheizkörper Typ 22\nmit Ventil"));
    QTextCursor at = edit->textCursor();
    at.setPosition(18);
    EXPECT_GE(at.charFormat().fontWeight(), QFont::Bold) << "\"Typ\" is bold in the editor";
    testgui::Shot(m_frame, "grid_text_reopened");
    QTest::keyClicks(edit, QStringLiteral("x"));
    testgui::PressKey(VK_ESCAPE);
    testgui::Pump();
    EXPECT_EQ(Stored(1), stored);

    // The exchange record of the position carries the stored text (its writers take the words).
    CItemWork work;
    ASSERT_TRUE(pm->GetPositionValues(0, work));
    EXPECT_EQ(RtfPlainText(work.Description), CString(u"Flachheizkörper Typ 22\r\nmit Ventil"));
}

TEST_F(GridTextTest, UnformattedTextStaysPlainAndTabTakesTheTextAlong)
{
    OpenWithBars(2);
    QTextEdit* edit = EditText(0, true);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("Rohr DN 20 verzinkt"));
    QTest::keyClick(edit, Qt::Key_Tab);
    testgui::Pump();
    EXPECT_EQ(Stored(1), CString(u"Rohr DN 20 verzinkt")) << "a text without formats is stored as plain text";
    EXPECT_EQ(Grid().GetCurrentRow(), 0);
    EXPECT_GT(Grid().GetCurrentColumn(), Column(u"POS_Description")) << "Tab went on to the next editable cell";
    EXPECT_TRUE(Grid().IsEditing()) << "with its editor open";
    if (Grid().IsEditing())
        testgui::PressKey(VK_ESCAPE);
    testgui::Pump();

    // A plain text stored before is shown in the editor as it is and, untouched, comes back unchanged.
    Exec(u"UPDATE Position SET POS_Description = 'Alt\r\nzweite Zeile' WHERE POS_ID = 3");
    grid->MarkForReread();
    edit = EditText(2);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Alt\nzweite Zeile"));
    testgui::PressKey(VK_RETURN);
    testgui::Pump();
    EXPECT_EQ(Stored(3), CString(u"Alt\r\nzweite Zeile"));
}

// A position's text is never opened selected for typing over, however its cell is reached: the keys a pricing
// user types on through the row (a price meant for the next cell) are added behind the text, and Ctrl+Z in the
// editor takes them back.
TEST_F(GridTextTest, ALongTextIsAddedToHoweverItsCellIsReachedAndCtrlZTakesTheTypingBack)
{
    OpenWithBars(2);
    const CString original = Stored(1);
    ASSERT_FALSE(original.IsEmpty());
    const int text = Column(u"POS_Description");
    ASSERT_GT(text, 0);
    // The editor as it opens: the whole text in it, nothing selected, the caret at the end.
    auto opened = [&](const char* how) {
        SCOPED_TRACE(how);
        testgui::Pump();
        EXPECT_TRUE(Grid().IsEditing());
        EXPECT_EQ(Grid().GetCurrentColumn(), text);
        CLVGridTextEditor* editor = grid->GetTextEditor();
        ASSERT_NE(editor, nullptr);
        QTextEdit* edit = editor->GetTextEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->toPlainText().size(), edit->document()->characterCount() - 1);
        EXPECT_FALSE(edit->textCursor().hasSelection());
        EXPECT_EQ(edit->textCursor().position(), edit->document()->characterCount() - 1);
        testgui::PressKey(VK_ESCAPE);
        testgui::Pump();
    };
    ASSERT_TRUE(testgui::Focus(&Grid()));
    // Tab from the cell before, Shift+Tab from the cell after the text, F2, Return.
    Grid().SetCurrentCell(0, text - 1);
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::PressKey(VK_TAB);
    opened("Tab");
    Grid().SetCurrentCell(0, text + 1);
    ASSERT_TRUE(Grid().EditCurrentCell());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    opened("Shift+Tab");
    Grid().SetCurrentCell(0, text);
    testgui::PressKey(VK_F2);
    opened("F2");
    Grid().SetCurrentCell(0, text);
    testgui::PressKey(VK_RETURN);
    opened("Return");
    EXPECT_EQ(Stored(1), original) << "Escape leaves the text as it was";

    // "1,1" meant for the price, typed after Tab into the text, goes behind the text.
    Grid().SetCurrentCell(0, text - 1);
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::PressKey(VK_TAB);
    testgui::Pump();
    testgui::Type(u"1,1");
    testgui::PressKey(VK_TAB);
    testgui::Pump();
    EXPECT_EQ(Stored(1), original + u"1,1");
    if (Grid().IsEditing())
        testgui::PressKey(VK_ESCAPE);

    // Ctrl+Z in the open editor takes back what was typed there; the text stays as stored.
    QTextEdit* edit = EditText(0);
    ASSERT_NE(edit, nullptr);
    const QString shown = edit->toPlainText();
    testgui::Type(u" xyz");
    ASSERT_EQ(edit->toPlainText(), shown + QStringLiteral(" xyz"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    testgui::Pump();
    EXPECT_EQ(edit->toPlainText(), shown);
    testgui::PressKey(VK_RETURN);
    testgui::Pump();
    EXPECT_EQ(Stored(1), original + u"1,1");
}

TEST_F(GridTextTest, TheFormatBarsBoxesAndTheLineWrapWorkOnTheOpenTextAndKeepItsFormats)
{
    OpenWithBars(2);
    QTextEdit* edit = EditText(0, true);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("Heizkreisverteiler"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier); // what is typed next is not bold
    // Typed on past the wrap column of the cell editor (40): the word that does not fit goes to a new line, the
    // bold word before it stays bold.
    QTest::keyClicks(edit, QStringLiteral(" fuer zwei Heizkreise mit Pumpen"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("Heizkreisverteiler fuer zwei Heizkreise \nmit Pumpen"));

    // The size box takes the focus: the editor stays open and the size goes to the selection.
    CFormatBar* bar = CFormatBar::GetExisting();
    edit->moveCursor(QTextCursor::End);
    edit->moveCursor(QTextCursor::WordLeft, QTextCursor::KeepAnchor);
    QComboBox* size = bar->GetSizeBox();
    size->setFocus();
    testgui::Pump();
    ASSERT_TRUE(Grid().IsEditing()) << "focus in the format bar keeps the text open";
    bar->OnSizeEntered(u"14");
    testgui::Pump();
    ASSERT_TRUE(Grid().IsEditing());
    testgui::Shot(m_frame, "grid_text_sized");
    edit->setFocus();
    testgui::Pump();
    testgui::PressKey(VK_RETURN);
    testgui::Pump();

    const CString stored = Stored(1);
    ASSERT_TRUE(IsRtfText(stored)) << stored.ToUtf8();
    EXPECT_EQ(RtfPlainText(stored), CString(u"Heizkreisverteiler fuer zwei Heizkreise \r\nmit Pumpen"));
    EXPECT_EQ(Runs(stored, [](const CRtfCharFormat& f) { return f.Bold; }), u"Heizkreisverteiler");
    EXPECT_EQ(Runs(stored, [](const CRtfCharFormat& f) { return f.HalfPoints == 28; }), u"Pumpen");
}

} // namespace
