// The LV edit view in the running program: a lot, trade or title selected in the tree shows its names, number
// and tabs; pre-texts typed and formatted are stored (RTF only when formatted) and come back; a locked LV is
// read-only; leaving the positions tab drops a position from the context; before a save or a close the grid shows
// the rows that were stored.
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "afxui/AfxWidget.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "framework/GuiManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVTreeView.h"
#include "lv/editor/WordPadView.h"
#include "uiext/zanTabWnd.h"
#include "win32/QtString.h"
#include "win32/RtfText.h"

namespace {

class EditViewTest : public EditorTest
{
protected:
    CLVEditView* View() const { return dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT)); }
    std::vector<std::string> Tabs() const
    {
        std::vector<std::string> out;
        CzanTabWnd* tabs = View()->GetTabs();
        for (int i = 0; i < tabs->GetTabCount(); ++i)
            out.push_back(tabs->GetTabText(i).ToUtf8());
        return out;
    }
    std::string Text(UINT id) const
    {
        CString s;
        View()->GetDlgItem(id)->GetWindowText(s);
        return s.ToUtf8();
    }
    bool Enabled(UINT id) const { return View()->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    CString Stored(const CString& field, const CString& number)
    {
        COleVariant v = PM()->Lookup(field, u"Structure", u"ST_Name = '" + number + u"'");
        return v.vt == VT_BSTR ? CString(v.bstrVal) : CString();
    }
};

TEST_F(EditViewTest, LotTradeAndTitleShowTheirNamesNumberAndTabs)
{
    ASSERT_TRUE(StartWith(MakeLv("kopf.zlv", 1, 2, 2, 3)));
    ASSERT_NE(View(), nullptr);

    Select(NodeAt({0, 0, 1})); // a title
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Vortext", "Positionen", "Nachtext"}));
    EXPECT_EQ(View()->GetTabs()->GetCurSel(), 1) << "a title opens on its positions";
    EXPECT_EQ(Text(IDC_NUMBER_LABEL), "Titelnummer");
    EXPECT_EQ(Text(IDC_LOS_NAME), "Los 1 – Haustechnik");
    EXPECT_EQ(Text(IDC_GEWERK_NAME), "Gewerk Sanitär");
    EXPECT_EQ(Text(IDC_TITEL_NAME), "Titel 1.1.2");
    EXPECT_EQ(Text(IDC_ST_NUMBER), "2");
    EXPECT_TRUE(Enabled(IDC_LOS_NAME));
    EXPECT_TRUE(Enabled(IDC_TITEL_NAME));
    Shot("editview_title");

    Select(NodeAt({0, 1})); // a trade: no positions tab
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Vortext", "Nachtext"}));
    EXPECT_EQ(Text(IDC_NUMBER_LABEL), "Gewerknummer");
    EXPECT_EQ(Text(IDC_GEWERK_NAME), "Gewerk Heizung");
    EXPECT_FALSE(Enabled(IDC_TITEL_NAME));
    EXPECT_TRUE(Enabled(IDC_LOS_NAME)) << "three levels: the lot's name stays active";

    Select(NodeAt({0})); // the lot
    EXPECT_EQ(Text(IDC_NUMBER_LABEL), "Losnummer");
    EXPECT_FALSE(Enabled(IDC_GEWERK_NAME));
    EXPECT_FALSE(Enabled(IDC_GEWERK_LABEL));
    Shot("editview_lot");

    // Back to a title: the positions come back in their place and are selected.
    Select(NodeAt({0, 1, 0}));
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Vortext", "Positionen", "Nachtext"}));
    EXPECT_EQ(View()->GetTabs()->GetCurSel(), 1);
    EXPECT_EQ(Text(IDC_TITEL_NAME), "Titel 1.2.1");
    // A project that is not calculated never shows "Kalkulation".
    for (const std::string& t : Tabs())
        EXPECT_NE(t, "Kalkulation");

    // Without lots and trades the title's lot and trade names are inactive.
    View()->OnProjectEntered(0, 0);
    Select(NodeAt({0, 1, 1}));
    EXPECT_FALSE(Enabled(IDC_LOS_NAME));
    EXPECT_FALSE(Enabled(IDC_GEWERK_NAME));
    EXPECT_EQ(Text(IDC_NUMBER_LABEL), "Titelnummer");
}

TEST_F(EditViewTest, PreTextIsTypedFormattedStoredAndShownAgain)
{
    ASSERT_TRUE(StartWith(MakeLv("texte.zlv", 1, 1, 2, 2)));
    Select(NodeAt({0, 0, 0}));
    CzanTabWnd* tabs = View()->GetTabs();
    ASSERT_GE(tabs->SetCurSel(View()->GetPreTextEditor()), 0);
    CWordPadView* pad = View()->GetPreTextEditor()->GetRtfEdit()->GetView();
    ASSERT_TRUE(testgui::Focus(pad));
    ASSERT_FALSE(pad->GetPlainText().IsEmpty()) << "the title's pre-text of the LV is shown";
    pad->SendMessage(EM_SETSEL, 0, -1); // the new text replaces it
    testgui::Type(u"Heizkörper für Räume");
    // "für" bold with Ctrl+B.
    pad->SendMessage(EM_SETSEL, 11, 14);
    Key(Qt::Key_B, Qt::ControlModifier);
    Key(Qt::Key_End);
    EXPECT_EQ(View()->GetPreTextEditor()->GetLineal().GetCaretPos(), 21);
    Shot("editview_pretext");

    // The post-text stays plain: typed without formatting, it is stored as plain text.
    ASSERT_GE(tabs->SetCurSel(View()->GetPostTextEditor()), 0);
    CWordPadView* post = View()->GetPostTextEditor()->GetRtfEdit()->GetView();
    ASSERT_TRUE(testgui::Focus(post));
    post->SendMessage(EM_SETSEL, 0, -1);
    testgui::Type(u"Nachtext ohne Format");
    View()->CommitPendingText();

    const CString pre = Stored(u"ST_PreText", u"Titel 1.1.1");
    ASSERT_TRUE(IsRtfText(pre)) << pre.ToUtf8();
    EXPECT_EQ(RtfPlainText(pre), CString(u"Heizkörper für Räume"));
    std::u16string bold;
    for (const auto& p : RtfRead(pre.ToUtf8()).Paragraphs)
        for (const auto& r : p.Runs)
            if (r.Format.Bold)
                bold += r.Text;
    EXPECT_EQ(bold, u"für");
    EXPECT_EQ(Stored(u"ST_PostText", u"Titel 1.1.1"), CString(u"Nachtext ohne Format"));

    // Another title and back: the text is loaded from the LV again, formatted.
    Select(NodeAt({0, 0, 1}));
    EXPECT_NE(pad->GetPlainText(), CString(u"Heizkörper für Räume"));
    Select(NodeAt({0, 0, 0}));
    EXPECT_EQ(pad->GetPlainText(), CString(u"Heizkörper für Räume"));
    EXPECT_TRUE(pad->HasFormatting());
}

TEST_F(EditViewTest, LockedLvIsReadOnlyAndPositionContextIsLeftWithItsTab)
{
    ASSERT_TRUE(StartWith(MakeLv("sperre.zlv", 1, 1, 1, 3)));
    Select(NodeAt({0, 0, 0}));
    CWordPadView* pad = View()->GetPreTextEditor()->GetRtfEdit()->GetView();
    Gui()->LockEditing(1);
    EXPECT_TRUE(pad->IsReadOnly());
    EXPECT_TRUE(View()->GetPostTextEditor()->GetRtfEdit()->GetView()->IsReadOnly());
    CWnd* number = View()->GetDlgItem(IDC_ST_NUMBER);
    EXPECT_TRUE(number->GetStyle() & ES_READONLY);
    Shot("editview_locked");
    Gui()->LockEditing(0);
    EXPECT_FALSE(pad->IsReadOnly());

    // A position as the context, then the pre-text tab: the position leaves the context.
    CGpContext& ctx = CGuiManager::GetInstance()->GetCtx();
    ctx.Add(u"I", u"1");
    CzanTabWnd* tabs = View()->GetTabs();
    tabs->SetCurSel(View()->GetGrid());
    ASSERT_EQ(ctx.GetTopCtxName(1), CString(u"I"));
    tabs->SetCurSel(View()->GetPreTextEditor());
    EXPECT_EQ(ctx.GetTopCtxName(1), CString(u"T"));
}

// The GUI manager's edit signals reach the rulers of both long texts and of the positions grid, in both slots.
TEST_F(EditViewTest, EditSignalsReachTheRulersOfTheTextsAndTheGrid)
{
    ASSERT_TRUE(StartWith(MakeLv("signale.zlv", 1, 1, 1, 2)));
    Gui()->SetEditSignals(4, 7);
    for (int slot : {LVPANE_EDIT, LVPANE_TENDERER_EDIT}) {
        auto* view = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(slot));
        ASSERT_NE(view, nullptr) << slot;
        auto* grid = dynamic_cast<CLVGridList*>(view->GetGrid());
        ASSERT_NE(grid, nullptr) << slot;
        for (CzanLineal* ruler :
             {&view->GetPreTextEditor()->GetLineal(), &view->GetPostTextEditor()->GetLineal(), &grid->GetRuler()}) {
            EXPECT_EQ(ruler->GetSignalPos(0), 4) << slot;
            EXPECT_EQ(ruler->GetSignalPos(1), 7) << slot;
        }
    }
}

// Before a save or a close the empty rows at the end of the title are taken away, and the grid shows it also when
// the document was not modified (the rows came with the file); a second time nothing changes.
TEST_F(EditViewTest, EmptyRowsTakenAwayBeforeSavingLeaveTheGridOfAnUnmodifiedLv)
{
    const CString path = MakeLv("leerzeilen.zlv", 1, 1, 1, 3);
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_OverPosition_ID, POS_Action) SELECT POS_ST_ID, "
                   u"MAX(POS_Order) + 1, 0, '' FROM Position GROUP BY POS_ST_ID");
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    Select(NodeAt({0, 0, 0}));
    auto* grid = dynamic_cast<CLVGridList*>(View()->GetGrid());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetGrid().GetRowCount(), 4);
    ASSERT_FALSE(PM()->IsModified()) << "the case of a document nobody changed";
    EXPECT_EQ(Gui()->BeforeWorkSpaceSave(), 1);
    testgui::Pump();
    EXPECT_EQ(grid->GetGrid().GetRowCount(), 3);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"POS_ID", u"Position", u""), 3);
    EXPECT_EQ(Gui()->BeforeWorkSpaceSave(), 1);
    testgui::Pump();
    EXPECT_EQ(grid->GetGrid().GetRowCount(), 3);
}

} // namespace

namespace {

// A key typed on a position's "Text" cell adds to the long text there instead of replacing it: Escape gives the text
// back, Tab and Return take the key along, Return ends the editor and the next key adds again; saved with Ctrl+S and
// reopened, the whole long text is there with what was typed.
TEST_F(EditViewTest, AKeyTypedOnAPositionsTextCellAddsToItsLongTextAndIsSavedWhole)
{
    const CString path = MakeLv("langtext.zlv", 1, 1, 1, 1);
    // Lines shorter than the editor's wrap column, so that what is typed at the end stays on the last line.
    const CString longText = u"Kupferrohr 15 x 1 mm, DIN EN 1057,\r\nin Stangen, mit Formstücken,\r\n"
                             u"einschl. Befestigung und Prüfung.";
    long posId = 0;
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Position SET POS_Description = '" + longText + u"'");
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    Select(NodeAt({0, 0, 0}));
    auto* grid = dynamic_cast<CLVGridList*>(View()->GetGrid());
    ASSERT_NE(grid, nullptr);
    CGridCtrl& g = grid->GetGrid();
    ASSERT_GE(g.GetRowCount(), 1);
    const int textCol = grid->FindColumn(u"POS_Description");
    ASSERT_GE(textCol, 0);
    const long titleId = NodeAt({0, 0, 0})->GetIDAsLong();
    posId = LvVarLong(PM()->Lookup(u"POS_ID", u"Position", CString::Formatted(u"POS_ST_ID = %ld", titleId)));
    ASSERT_GT(posId, 0);
    const auto stored = [&] {
        return LvVarText(PM()->Lookup(u"POS_Description", u"Position", CString::Formatted(u"POS_ID = %ld", posId)));
    };
    const auto onText = [&] {
        ASSERT_TRUE(testgui::Focus(&g));
        g.SetCurrentCell(0, textCol);
        testgui::Pump();
        ASSERT_FALSE(g.IsEditing());
    };
    const auto editorText = [&] {
        CWnd* editor = g.GetCellEditor();
        auto* rich = editor != nullptr ? qobject_cast<QTextEdit*>(AfxWidgetFromHwnd(editor->m_hWnd)) : nullptr;
        return rich != nullptr ? FromQString(rich->toPlainText()) : CString(u"(kein Texteditor)");
    };
    CString expected = longText;
    expected.Replace(u"\r\n", u"\n");

    // Each key goes where the focus is when it is pressed, as on the keyboard.
    // A key opens the editor on the whole text, the key at its end; Escape gives the text back as it was.
    onText();
    testgui::Type(u"Q");
    ASSERT_TRUE(g.IsEditing());
    EXPECT_EQ(editorText(), expected + u"Q");
    Shot("grid_text_key_added");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(stored(), longText);
    EXPECT_FALSE(PM()->IsModified());

    // A key and Tab: the long text with the key.
    onText();
    testgui::Type(u" A");
    Key(Qt::Key_Tab);
    EXPECT_EQ(stored(), longText + u" A");
    if (g.IsEditing())
        Key(Qt::Key_Escape);

    // Return inside the editor ends it; the next key typed on the cell adds again.
    onText();
    testgui::Type(u"B");
    Key(Qt::Key_Return);
    EXPECT_FALSE(g.IsEditing());
    EXPECT_EQ(stored(), longText + u" AB");
    ASSERT_TRUE(testgui::Focus(&g));
    testgui::Type(u"C");
    ASSERT_TRUE(g.IsEditing());
    Key(Qt::Key_Return);
    EXPECT_EQ(stored(), longText + u" ABC");
    Shot("grid_text_keys_stored");

    // Ctrl+S, and the LV opened again: the whole long text.
    ASSERT_TRUE(testgui::Focus(&g));
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(PM()->IsModified());
    Stop();
    ASSERT_TRUE(StartWith(path));
    EXPECT_EQ(stored(), longText + u" ABC");
}

} // namespace
