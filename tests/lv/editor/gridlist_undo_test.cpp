// A catalogue text over a position's own one is taken back whole by one Undo: the article found by its number, the
// kind letters "K" and "L" (the master-data search over the current row), the text type "L", and the article's
// number followed by "L" (one step). Ctrl+Z in the grid and in the text editor the keyboard was left in, and
// Bearbeiten › Rückgängig, whose entry is enabled exactly while there is something to take back; a change the user
// made since is never written over. A position that is not offered is asked whether it is to be offered with the
// article's price.
#include <functional>

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "GridListTest.h"
#include "afxui/CCmdTarget.h"
#include "exchange/model/ItemExchange.h"
#include "lv/data/LvServices.h"
#include "lv/editor/LVGridIds.h"
#include "lv/editor/LVGridTextEditor.h"
#include "win32/QtString.h"

namespace {

// A catalogue of one manufacturer: its articles by number, the search hands out the first.
class CUndoCatalogue : public CLvOutsideServices
{
public:
    std::vector<CItemWork> articles;
    int IsCatalogueAvailable() override { return 1; }
    int GetArticle(CItemWork& item, const CString& producer, const CString& itemNo) override
    {
        for (const CItemWork& a : articles)
            if (a.Producer == producer && a.ItemNo == itemNo) {
                item = a;
                return 1;
            }
        return 0;
    }
    int SearchArticles(std::vector<CItemWork>& out, const CString&, int, const CString&) override
    {
        out.assign(articles.begin(), articles.begin() + (articles.empty() ? 0 : 1));
        return static_cast<int>(out.size());
    }
};

CItemWork UndoArticle()
{
    CItemWork item;
    item.Producer = u"TW";
    item.ItemNo = u"R100";
    item.Description = u"Rohr DN 20\r\nverzinkt";
    item.LongText = u"Rohr DN 20\r\nverzinkt\r\nNahtloses Stahlrohr DN 20,\r\nverzinkt, in Stangen zu 6 m.";
    item.Unit = u"St.";
    item.EP = 12.5;
    item.ListEP = 12.5;
    item.Offered = 1;
    return item;
}

// The state of the title's first position as the undo must bring it back.
const char16_t* const kUndoFields = u"POS_Description, POS_EP, POS_Unit, POS_ItemNo, POS_TextType, POS_Offered";

class GridUndoTest : public GridListTest
{
protected:
    void SetUp() override
    {
        GridListTest::SetUp();
        m_catalogue.articles = {UndoArticle()};
        SetLvOutside(&m_catalogue);
    }
    void TearDown() override
    {
        SetLvOutside(nullptr);
        GridListTest::TearDown();
    }
    // The title's first position: a text of its own, 4,20 per m2, offered or not, producer TW typed already.
    void OpenOwnText(bool offered, const char16_t* prepare = nullptr)
    {
        const CString setup = CString::Formatted(
            u"UPDATE Position SET POS_Description = 'Eigener Text,\r\nzweite Zeile', POS_EP = %s, POS_ListEP = %s, "
            u"POS_Unit = 'm2', POS_Offered = %d, POS_Producer = 'TW', POS_ItemNo = '', POS_TextType = '' "
            u"WHERE POS_ST_ID = 3 AND POS_Order = 1",
            offered ? u"4.2" : u"0", offered ? u"4.2" : u"0", offered ? -1 : 0);
        if (prepare != nullptr)
            OpenGridAfter(Spec(0), {setup.GetString(), prepare});
        else
            OpenGridAfter(Spec(0), {setup.GetString()});
        Show(CLVGridList::GRID_LV, 2);
    }
    CString First(const char16_t* fields)
    {
        return Row(CString::Formatted(u"SELECT %s FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 1", fields));
    }
    // Ctrl+Z pressed on the widget that has the keyboard.
    void CtrlZ()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        testgui::Pump();
    }
    // Bearbeiten › Rückgängig as the menu asks it before it opens.
    bool UndoEnabled()
    {
        CCmdUI state;
        state.m_nID = ID_EDIT_UNDO;
        state.DoUpdate(grid, TRUE);
        return state.m_bEnabled != FALSE;
    }
    CUndoCatalogue m_catalogue;
};

} // namespace

TEST_F(GridUndoTest, OneUndoTakesEachCatalogueTextBackWhole)
{
    struct Case
    {
        const char* name;
        const char16_t* prepare; // a statement on the position before (the item number of a text type), or null
        std::function<void()> fetch;
        const char16_t* fetched; // the first position's description afterwards, its start
    };
    const Case cases[] = {
        {"the article by its number", nullptr,
         [this] { TypeInto(0, u"POS_ItemNo", u"R100"); }, u"Rohr DN 20\r\nverzinkt"},
        {"the kind letter K: the master-data search over the row", nullptr,
         [this] { TypeInto(0, u"POS_Action", u"k"); }, u"Rohr DN 20\r\nverzinkt"},
        {"the text type L of an article the position names",
         u"UPDATE Position SET POS_ItemNo = 'R100' WHERE POS_ST_ID = 3 AND POS_Order = 1",
         [this] { TypeInto(0, u"POS_TextType", u"L"); },
         u"Rohr DN 20\r\nverzinkt\r\nNahtloses"},
        {"the article by its number, then its long text: one step", nullptr,
         [this] {
             TypeInto(0, u"POS_ItemNo", u"R100");
             TypeInto(0, u"POS_TextType", u"L");
         },
         u"Rohr DN 20\r\nverzinkt\r\nNahtloses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOwnText(true, c.prepare);
        const CString before = First(kUndoFields);
        EXPECT_FALSE(UndoEnabled()) << "nothing to take back yet";
        c.fetch();
        EXPECT_EQ(First(u"POS_Description").Find(c.fetched), 0) << First(u"POS_Description").ToUtf8();
        EXPECT_TRUE(UndoEnabled());
        ASSERT_TRUE(testgui::Focus(&Grid()));
        CtrlZ();
        EXPECT_EQ(First(kUndoFields), before);
        EXPECT_EQ(Cell(0, u"POS_Unit"), u"m2");
        EXPECT_EQ(Cell(0, u"POS_EP"), u"4,20");
        EXPECT_FALSE(UndoEnabled()) << "taken back once";
        EXPECT_TRUE(m_prompts->Unexpected().empty());
        m_frame->DestroyWindow();
        m_frame = nullptr;
        testgui::Pump();
        pm->CloseWorkspace();
        pm.reset();
        // The GUI manager's context names the grid that went: the next case starts with a manager of its own.
        delete m_gui;
        m_gui = new CGuiManager;
    }
}

// "L" and Tab: the keyboard stands in the text's editor, which shows the article's text; Ctrl+Z there (nothing was
// typed in it) takes the fetch back and leaves the keyboard in the grid. Typed in the editor, Ctrl+Z first takes
// the typing back.
TEST_F(GridUndoTest, CtrlZInTheTextEditorTheKeyboardWasLeftInTakesTheFetchBack)
{
    OpenOwnText(true);
    const CString before = First(kUndoFields);
    TypeInto(0, u"POS_ItemNo", u"R100");
    ASSERT_TRUE(testgui::Focus(&Grid()));
    Grid().SetCurrentCell(0, Column(u"POS_TextType"));
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::Type(u"L");
    testgui::PressTab();
    CLVGridTextEditor* editor = grid->GetTextEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(Grid().IsEditing());
    ASSERT_EQ(QApplication::focusWidget(), editor->GetTextEdit());
    EXPECT_GE(FromQString(editor->GetTextEdit()->toPlainText()).Find(u"Nahtloses"), 0);
    testgui::Shot(m_frame, "grid_undo_editor_left_in");
    EXPECT_TRUE(UndoEnabled()) << "Bearbeiten › Rückgängig is there while the editor is open";
    // Typing first: the editor takes its own typing back, the fetch stays.
    testgui::Type(u" x");
    CtrlZ();
    EXPECT_GE(First(u"POS_Description").Find(u"Nahtloses"), 0);
    ASSERT_TRUE(Grid().IsEditing());
    while (editor->SendMessage(EM_CANUNDO) != 0)
        CtrlZ();
    CtrlZ();
    EXPECT_FALSE(Grid().IsEditing());
    EXPECT_EQ(First(kUndoFields), before);
    EXPECT_EQ(QApplication::focusWidget(), testgui::Widget(&Grid()));
    EXPECT_EQ(Cell(0, u"POS_Description").Find(u"Eigener Text"), 0);
    testgui::Shot(m_frame, "grid_undo_taken_back");
}

// A change of the user's since the fetch is his: Undo no longer writes the position over. And a text passed through
// by its editor unchanged is no change.
TEST_F(GridUndoTest, UndoNeverWritesOverWhatTheUserChangedSince)
{
    OpenOwnText(true);
    TypeInto(0, u"POS_ItemNo", u"R100");
    // Through the text's editor and out again, nothing typed: still taken back.
    ASSERT_TRUE(testgui::Focus(&Grid()));
    Grid().SetCurrentCell(0, Column(u"POS_Description"));
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::PressKey(VK_RETURN);
    EXPECT_FALSE(Grid().IsEditing());
    EXPECT_TRUE(UndoEnabled());
    // A quantity typed: the article's text stays, Ctrl+Z in the grid changes nothing.
    TypeInto(0, u"POS_Quantity", u"7");
    const CString after = First(u"POS_Description, POS_EP, POS_Unit, POS_Quantity");
    EXPECT_FALSE(UndoEnabled());
    ASSERT_TRUE(testgui::Focus(&Grid()));
    CtrlZ();
    EXPECT_EQ(First(u"POS_Description, POS_EP, POS_Unit, POS_Quantity"), after);
    EXPECT_EQ(after.Find(u"Rohr DN 20"), 0);
}

// The article's price on a position that is not offered: asked as for a typed price. "Nein" takes the article's
// text and data and keeps the position's own price, not offered; "Ja" offers it at the article's price.
TEST_F(GridUndoTest, AnArticleOnAPositionNotOfferedAsksWhetherToOfferIt)
{
    OpenOwnText(false);
    m_prompts->Answer(IDNO, u"Soll diese Position jetzt angeboten werden?");
    TypeInto(0, u"POS_ItemNo", u"R100");
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(First(u"POS_ItemNo, POS_Unit, POS_EP, POS_Offered"), u"R100|St.|0|False");
    EXPECT_EQ(Cell(0, u"POS_GP"), u"Nicht angeboten");
    ASSERT_TRUE(testgui::Focus(&Grid()));
    CtrlZ();
    EXPECT_EQ(First(u"POS_Description, POS_Unit"), u"Eigener Text,\r\nzweite Zeile|m2");

    m_prompts->Answer(IDYES, u"Soll diese Position jetzt angeboten werden?");
    TypeInto(0, u"POS_ItemNo", u"R100");
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(First(u"POS_EP, POS_Offered"), u"12.5|True");
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// The kind letters "K" and "L" over a position of the tender (45 m2, an alternative position): the article brings
// its text, unit and price, the position keeps its quantity and kind; one Undo takes the row back whole.
TEST_F(GridUndoTest, KindLettersKeepThePositionsQuantityAndKindAndAreTakenBackWhole)
{
    m_catalogue.articles[0].Quantity = 1.0;
    m_catalogue.articles[0].Action = u"";
    for (const char16_t* letter : {u"L", u"k"}) {
        SCOPED_TRACE(CString(letter).ToUtf8());
        OpenOwnText(true, u"UPDATE Position SET POS_Quantity = 45, POS_Action = 'A' WHERE POS_ST_ID = 3 AND "
                          u"POS_Order = 1");
        const CString fields = u"POS_Description, POS_EP, POS_Unit, POS_ItemNo, POS_Quantity, POS_Action";
        const CString before = First(fields);
        ASSERT_EQ(First(u"POS_Quantity, POS_Action"), u"45|A");
        TypeInto(0, u"POS_Action", letter);
        EXPECT_EQ(First(u"POS_Description"), u"Rohr DN 20\r\nverzinkt");
        EXPECT_EQ(First(u"POS_Unit, POS_EP, POS_Quantity, POS_Action"), u"St.|12.5|45|A");
        EXPECT_EQ(Cell(0, u"POS_Quantity"), u"45");
        ASSERT_TRUE(UndoEnabled());
        ASSERT_TRUE(testgui::Focus(&Grid()));
        CtrlZ();
        EXPECT_EQ(First(fields), before);
        EXPECT_EQ(Cell(0, u"POS_Quantity"), u"45");
        EXPECT_TRUE(m_prompts->Unexpected().empty());
        m_frame->DestroyWindow();
        m_frame = nullptr;
        testgui::Pump();
        pm->CloseWorkspace();
        pm.reset();
        delete m_gui;
        m_gui = new CGuiManager;
    }
}
