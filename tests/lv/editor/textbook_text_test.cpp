// The long-text editor's text-book commands: "Suche in den Stammdaten" (Ctrl+F) puts the chosen article's text in
// place of the selection, undoably, and remembers its text book; cancelling or a missing catalogue change nothing;
// "insert into the text book" hands the text to the catalogue's insert dialog, from the editor only.
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "afxui/CFrameWnd.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"
#include "lv/editor/FormatBar.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVRtfEdit.h"
#include "lv/editor/RulerBar.h"
#include "lv/editor/WordPadView.h"
#include "win32/PromptService.h"

namespace {

// A catalogue that answers the choice as told and remembers what it was asked and given.
class CTextCatalogue : public CLvOutsideServices
{
public:
    int answer = 1;
    CString text = u"Kugelhahn DN 15\r\nmit Flügelgriff";
    CString producer = u"ROHR";
    CString asked;
    int selects = 0;
    std::vector<CItemWork> filed;
    int SelectArticleText(const CString& p, CString& t, CString& chosen) override
    {
        ++selects;
        asked = p;
        if (answer == 1) {
            t = text;
            chosen = producer;
        }
        return answer;
    }
    int FileArticle(const CItemWork& item) override
    {
        filed.push_back(item);
        return answer < 0 ? -1 : 1;
    }
};

class TextBookText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousServices = SetLvOutside(&m_catalogue);
        m_dialogs.script = &m_prompts;
        m_previousHandler = CPromptService::Instance().SetHandler(&m_dialogs);
        m_pFrame = new CFrameWnd;
        m_pFrame->Create(nullptr, u"Langtext", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 520));
        CFormatBar::GetBar(m_pFrame);
        CRulerBar::GetBar(m_pFrame);
        m_pEditor = new CLVEditor;
        CCreateContext ctx;
        m_pEditor->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 880, 380), m_pFrame,
                          AFX_IDW_PANE_FIRST, &ctx);
        CStringArray names;
        names.Add(u"P");
        m_pEditor->Bind(u"ST_PreText", names, 1);
        m_pFrame->SetActiveView(m_pEditor);
        m_pFrame->RecalcLayout();
        testgui::Activate(m_pFrame);
        m_pEditor->GetRtfEdit()->SetData(COleVariant(CString(u"Vortext alt")));
        testgui::Focus(View());
        testgui::Pump();
    }
    void TearDown() override
    {
        m_pFrame->DestroyWindow();
        testgui::Pump();
        CPromptService::Instance().SetHandler(m_previousHandler);
        SetLvOutside(m_previousServices);
    }
    CWordPadView* View() const { return m_pEditor->GetRtfEdit()->GetView(); }
    CString Plain() const { return View()->GetText(FALSE); }
    // "alt" selected, Ctrl+F pressed.
    void SearchOverTheLastWord()
    {
        View()->SendMessage(EM_SETSEL, 8, 11);
        testgui::Focus(View());
        QTest::keyClick(View()->GetTextEdit(), Qt::Key_F, Qt::ControlModifier);
        testgui::Pump();
    }
    CTextCatalogue m_catalogue;
    CLvOutsideServices* m_previousServices = nullptr;
    CPromptScript m_prompts;
    testgui::CDialogDriver m_dialogs;
    IPromptHandler* m_previousHandler = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    CLVEditor* m_pEditor = nullptr;
};

} // namespace

TEST_F(TextBookText, TheChosenTextReplacesTheSelectionUndoablyAndItsTextBookIsRemembered)
{
    WriteSettingsString(u"THBshort", u"VENT");
    SearchOverTheLastWord();
    EXPECT_EQ(m_catalogue.selects, 1);
    EXPECT_EQ(m_catalogue.asked, u"VENT") << "the text book last taken from is offered first";
    EXPECT_EQ(Plain(), u"Vortext Kugelhahn DN 15\r\nmit Flügelgriff");
    CString remembered;
    ReadSettingsString(u"THBshort", remembered);
    EXPECT_EQ(remembered, u"ROHR");
    testgui::Shot(m_pFrame, "textbook_text_taken");
    // One undo takes the whole text back out.
    QTest::keyClick(View()->GetTextEdit(), Qt::Key_Z, Qt::ControlModifier);
    testgui::Pump();
    EXPECT_EQ(Plain(), u"Vortext alt");

    // The next search starts in the text book just taken from.
    SearchOverTheLastWord();
    EXPECT_EQ(m_catalogue.asked, u"ROHR");
}

TEST_F(TextBookText, CancellingOrNoCatalogueLeavesTextAndTextBookAsTheyWere)
{
    WriteSettingsString(u"THBshort", u"VENT");
    m_catalogue.answer = 0;
    SearchOverTheLastWord();
    EXPECT_EQ(m_catalogue.selects, 1);
    EXPECT_EQ(Plain(), u"Vortext alt");
    CString remembered;
    ReadSettingsString(u"THBshort", remembered);
    EXPECT_EQ(remembered, u"VENT");
    EXPECT_TRUE(m_prompts.Shown().empty());

    m_catalogue.answer = -1;
    SearchOverTheLastWord();
    EXPECT_EQ(Plain(), u"Vortext alt");
    ReadSettingsString(u"THBshort", remembered);
    EXPECT_EQ(remembered, u"VENT");
    ASSERT_EQ(m_prompts.Shown().size(), 1u);
    EXPECT_EQ(m_prompts.Shown()[0].strText, u"Der Herstellerkatalog ist nicht verfügbar.");

    // A read-only editor asks nothing.
    m_catalogue.answer = 1;
    m_pEditor->SetReadOnly(TRUE);
    SearchOverTheLastWord();
    EXPECT_EQ(m_catalogue.selects, 2);
    EXPECT_EQ(Plain(), u"Vortext alt");
}

TEST_F(TextBookText, TheEditorsTextGoesToTheInsertDialogOfTheTextBook)
{
    // The command from the text's context menu, and as the frame routes it to the form.
    View()->SendMessage(WM_COMMAND, ID_TEXTBOOK_FILE, 0);
    ASSERT_EQ(m_catalogue.filed.size(), 1u);
    EXPECT_EQ(m_catalogue.filed[0].LongText, u"Vortext alt");
    EXPECT_TRUE(m_catalogue.filed[0].Producer.IsEmpty());
    EXPECT_TRUE(m_catalogue.filed[0].ItemNo.IsEmpty());
    m_pEditor->SendMessage(WM_COMMAND, ID_TEXTBOOK_FILE, 0);
    ASSERT_EQ(m_catalogue.filed.size(), 2u);
    // Without a catalogue the user is told so.
    m_catalogue.answer = -1;
    View()->SendMessage(WM_COMMAND, ID_TEXTBOOK_FILE, 0);
    ASSERT_EQ(m_prompts.Shown().size(), 1u);
    EXPECT_EQ(m_prompts.Shown()[0].strText, u"Der Herstellerkatalog ist nicht verfügbar.");
    m_catalogue.answer = 1;

    // A rich-text view outside the long-text editors (a position's text in the grid) leaves the command to the
    // grid, which files the position.
    CWordPadView* other = new CWordPadView;
    CCreateContext ctx;
    ASSERT_TRUE(other->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), m_pFrame, 4711, &ctx));
    EXPECT_FALSE(other->OnCmdMsg(ID_TEXTBOOK_FILE, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(View()->OnCmdMsg(ID_TEXTBOOK_FILE, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(m_catalogue.filed.size(), 4u);
    other->DestroyWindow();
}
