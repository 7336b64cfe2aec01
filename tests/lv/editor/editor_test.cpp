// The LV editor in the running program: the panes per context with the output view's sums (checked against
// lvtool), lazy tree levels, nodes found again after a reload, the bidder tab's veto, function keys and
// accelerators pressed as keys, new nodes, copy and paste, drag and drop, the enabling of the commands.
#include <map>
#include <sstream>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestCatalogue.h"
#include "address/AdrFrame.h"
#include "address/AdrNavigator.h"
#include "address/zanAdress.h"
#include "GuiHarness.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "comm/Utils/ValueUtils.h"
#include "lv/data/LvValues.h"
#include "lv/data/LvServices.h"
#include "exchange/model/ItemExchange.h"
#include "lv/app/AddressBookModule.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/OnlineUpdateStart.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVOutputView.h"
#include "lv/editor/LVPlaceholderView.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanFKeyBar.h"
#include "uiext/zanTabWnd.h"
#include "win32/QtString.h"

namespace {

} // namespace

class EditorFrameTest : public EditorTest
{
};

TEST_F(EditorFrameTest, EachContextHasItsPanesAndTheOutputShowsItsSums)
{
    const CString path = MakeLv("panes.zlv", 2, 2, 2, 3);
    ASSERT_TRUE(StartWith(path));
    CLVGuiManager* gui = Gui();
    // The tab window: the LV tree, the bidder tree, the text book.
    ASSERT_NE(gui->GetTabWnd(), nullptr);
    EXPECT_GE(gui->GetTabWnd()->GetTabCount(), 3);
    EXPECT_EQ(gui->GetTabWnd()->GetTabText(0), CString(u"LV"));
    EXPECT_EQ(gui->GetTabWnd()->GetTabText(1), CString(u"PS"));
    EXPECT_EQ(gui->GetTabWnd()->GetCurPane(), Tree());

    // The sums are computed and saved, so that lvtool reads the same file.
    ASSERT_TRUE(PM()->CalcStructureSums(1));
    ASSERT_EQ(Frame()->RunAccelerator(ID_FILE_SAVE), 1);
    ASSERT_FALSE(PM()->IsModified());
    Gui()->ReloadTrees();
    testgui::Pump();
    const std::string tree = LvToolTree(path);
    const std::map<std::string, double> nets = LvToolNets(tree);
    struct Case
    {
        const char* shot;
        std::initializer_list<int> path;
        const char* number; // lvtool's number path
        int slot;
        int children;
    };
    const Case cases[] = {
        {"lveditor_project", {}, "", LVPANE_PROJECT, 2},
        {"lveditor_lot", {1}, "2.", LVPANE_EDIT, 2},
        {"lveditor_trade", {1, 0}, "2.1", LVPANE_EDIT, 2},
        {"lveditor_title", {0, 1, 1}, "1.2.2", LVPANE_EDIT, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        CzanTreeItem* node = NodeAt(c.path);
        ASSERT_NE(node, nullptr);
        Select(node);
        EXPECT_EQ(gui->GetCurrentUpperView(), CLVEditorPanes::GetView(c.slot));
        EXPECT_TRUE(gui->GetCurrentUpperView()->IsWindowVisible());
        EXPECT_EQ(gui->GetLowerView(), gui->GetLVOutputView());
        const CString text = OutputText();
        EXPECT_GE(text.Find(u"kumulierte Werte \""), 0) << text.ToUtf8();
        EXPECT_GE(text.Find(CString::Formatted(u"%02d ", c.children)), 0) << text.ToUtf8();
        EXPECT_LT(text.Find(CString::Formatted(u"\n%02d ", c.children + 1)), 0) << text.ToUtf8();
        if (!nets.empty()) {
            auto it = nets.find(c.number);
            ASSERT_NE(it, nets.end()) << c.number << "\n" << tree;
            EXPECT_NEAR(OutputTotal(text), it->second, 0.005);
            EXPECT_GT(it->second, 0.0);
        }
        Shot(c.shot);
    }
    // The placeholder under a trade stands for no record: the editor pane shows the placeholder.
    CzanTreeItem* trade = NodeAt({0, 0});
    Tree()->Expand(trade);
    CzanTreeItem* entry = Tree()->GetChildItems(trade)[0];
    ASSERT_EQ(entry->m_nKind, TIK_NEWENTRY);
    Select(entry);
    EXPECT_EQ(gui->GetCurrentUpperView(), gui->GetPlaceholder());
}

TEST_F(EditorFrameTest, TreeLevelsLoadWhenOpenedAndANodeIsFoundAgainAfterAReload)
{
    const CString path = MakeLv("lazy.zlv", 2, 2, 2, 1);
    ASSERT_TRUE(StartWith(path));
    CzanTreeItem* root = Tree()->GetRootItem();
    // The root opens at start; the lots below it are not read yet.
    EXPECT_TRUE(Tree()->IsExpanded(root));
    CzanTreeItem* lot = Tree()->GetChildItems(root)[1];
    EXPECT_EQ(lot->m_bChildrenLoaded, 0);
    EXPECT_TRUE(Tree()->GetChildItems(lot).IsEmpty());
    CzanTreeItem* title = NodeAt({1, 1, 0});
    ASSERT_NE(title, nullptr);
    Select(title);
    const CGpContext ctx = Tree()->GpBuildItemContext(title);
    EXPECT_EQ(ctx.GetDepth(0), 4);
    EXPECT_EQ(ctx.GetTopCtxName(0), CString(u"T"));

    Gui()->ReloadTrees();
    testgui::Pump();
    EXPECT_EQ(Tree()->GpItemFromContext(&ctx), nullptr); // nothing is loaded on the way
    NodeAt({1, 1, 0});
    CzanTreeItem* again = Tree()->GpItemFromContext(&ctx);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_strText, CString(u"Titel 2.2.1"));
    // A title's label: its number, a blank, its name; the project's ends in " *" while the LV is modified.
    EXPECT_EQ(again->GetFormatItemText(Tree()), CString(u"1 Titel 2.2.1"));
    EXPECT_EQ(Tree()->GetRootItem()->GetFormatItemText(Tree()).Right(2) == u" *", PM()->IsModified() != 0);
    PM()->SetModified(1);
    Gui()->ShowModifiedStatus();
    EXPECT_EQ(Tree()->GetRootItem()->GetFormatItemText(Tree()).Right(2), CString(u" *"));
}

TEST_F(EditorFrameTest, TheBidderTabIsRefusedWithoutABidder)
{
    const CString path = MakeLv("nobidder.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CzanTabWnd* tabs = Gui()->GetTabWnd();
    m_prompts->Answer(IDOK, u"Es ist kein Bieter ausgewählt.");
    tabs->GetTabBar()->setCurrentIndex(1); // the user's click
    testgui::Pump();
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    EXPECT_TRUE(Tree()->IsWindowVisible());
    EXPECT_EQ(Gui()->IsLVTabActive(), 1);
}

namespace {

// A catalogue that counts its searches (each one cancelled) and keeps what is filed into it.
class CKeysCatalogue : public CLvOutsideServices
{
public:
    int searches = 0;
    std::vector<CItemWork> filed;
    int SearchArticles(std::vector<CItemWork>&, const CString&, int, const CString&) override
    {
        ++searches;
        return 0;
    }
    int FileArticle(const CItemWork& item) override
    {
        filed.push_back(item);
        return 1;
    }
};

} // namespace

// Projekt › Aus Texthandbuch aktualisieren for a title of two positions whose second article the catalogue no longer
// has: the question says that such positions are marked, then the box counts them. The missing article's number is
// marked in the grid, its title, trade and Los carry the tree's mark and its line in the output view the mark of a
// row in error; the position priced from the catalogue is offered. With the article in the catalogue again, the
// next update leaves no mark anywhere.
TEST_F(EditorFrameTest, AnArticleMissingFromTheCatalogueIsMarkedInGridTreeAndOutputUntilItIsThere)
{
    const CString path = MakeLv("fehlt.zlv", 1, 1, 1, 2);
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"UPDATE Position SET POS_Action = NULL, POS_OverPosition_ID = 0, POS_Offered = False, "
                   u"POS_Producer = 'TW', POS_ItemNo = 'R20', POS_Description = 'Rohr zwanzig'");
        db.Execute(u"UPDATE Position SET POS_ItemNo = 'WEG', POS_Description = 'Bogen weg' WHERE POS_Order = 2");
        db.Close();
    }
    ASSERT_TRUE(StartWith(path));
    CLvTestCatalogue catalogue;
    catalogue.articles[u"TW/R20"] = LvTestArticle(u"Rohr 20 mm", u"Rohr 20 mm", 12.5, 12.5, 1);
    CLvOutsideServices* previous = SetLvOutside(&catalogue);
    Select(NodeAt({0, 0, 0}));
    Menu(ID_VIEW_TABLE);
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    ASSERT_NE(edit, nullptr);
    auto* grid = dynamic_cast<CLVGridList*>(edit->GetGrid());
    ASSERT_NE(grid, nullptr);
    const int itemNo = grid->FindColumn(u"POS_ItemNo");
    const int total = grid->FindColumn(u"POS_GP");
    ASSERT_GE(itemNo, 0);
    ASSERT_GE(total, 0);
    const CString mark = LvComparisonMark(true, true);
    // The marks as shown: of the two rows' article numbers, of the title, trade and Los in the tree, of the two
    // positions' lines in the output view.
    const auto marks = [&] {
        testgui::Pump();
        std::string text;
        for (long row : {0L, 1L}) {
            grid->GetGrid().GetCellText(row, itemNo); // the cell as the grid draws it
            text += grid->GetGrid().GetCellState(row, itemNo) == GCS_MARKED ? "x" : "-";
        }
        text += " ";
        for (std::initializer_list<int> node : {std::initializer_list<int>{0}, {0, 0}, {0, 0, 0}})
            text += NodeAt(node) != nullptr && NodeAt(node)->m_nImageShift != 0 ? "x" : "-";
        text += " ";
        std::istringstream lines(OutputText().ToUtf8());
        for (std::string line; std::getline(lines, line);)
            if (line.find("Rohr") != std::string::npos || line.find("Bogen") != std::string::npos)
                text += line.size() >= mark.ToUtf8().size() + 1 &&
                                line.compare(line.size() - mark.ToUtf8().size(), std::string::npos, mark.ToUtf8()) == 0
                            ? "x"
                            : "-";
        return text;
    };
    ASSERT_EQ(marks(), "-- --- --");

    m_prompts->Answer(IDYES, u"werden markiert und behalten ihre Texte und Preise");
    m_prompts->Answer(IDOK, u"1 Artikel wurden im Katalog nicht gefunden");
    Menu(ID_UPDATE_FROM_THB);
    EXPECT_EQ(m_prompts->Pending(), 0u) << "the question and the box";
    Select(NodeAt({0, 0, 0}));
    EXPECT_EQ(marks(), "-x xxx -x");
    EXPECT_EQ(grid->GetGrid().GetCellText(0, total),
              FormatNumber(12.5 * LvVarDouble(PM()->Lookup(u"POS_Quantity", u"Position", u"POS_Order = 1")), 2))
        << "priced from the catalogue, offered";
    Shot("editor_missing_article");

    catalogue.articles[u"TW/WEG"] = LvTestArticle(u"Bogen 90 Grad", u"Bogen 90 Grad", 12.5, 12.5, 1);
    m_prompts->Answer(IDYES, u"Soll das LV aktualisiert werden?");
    Menu(ID_UPDATE_FROM_THB);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    Select(NodeAt({0, 0, 0}));
    EXPECT_EQ(marks(), "-- --- --");
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    SetLvOutside(previous);
}

TEST_F(EditorFrameTest, FunctionKeysFollowTheContextAndRunAsKeys)
{
    const CString path = MakeLv("keys.zlv", 1, 2, 2, 2);
    ASSERT_TRUE(StartWith(path));
    // The program's catalogue services are given once it runs.
    CKeysCatalogue catalogue;
    CLvOutsideServices* previous = SetLvOutside(&catalogue);
    CzanFKeyBar* bar = CzanFKeyBar::GetBar(Frame());
    ASSERT_NE(bar, nullptr);
    struct Expect
    {
        int index;
        const char16_t* text;
        UINT id;
    };
    auto check = [&](std::initializer_list<Expect> expected) {
        for (const Expect& e : expected) {
            EXPECT_EQ(bar->GetButtonText(e.index), CString(e.text)) << e.index;
            EXPECT_EQ(bar->GetCmdId(e.index), e.id) << e.index;
        }
    };
    // The project: help and the search; no key makes lots, trades or titles.
    check({{0, u"F1 Hilfe", ID_HELP},
           {1, u"F2", 6001},
           {2, u"F3", 6002},
           {3, u"F4 Suchen", ID_SEARCH},
           {4, u"F5", 6004}});
    Shot("lveditor_fkeys_project");
    // A title: the text book's and the positions' keys.
    CzanTreeItem* title = NodeAt({0, 1, 0});
    Select(title);
    check({{0, u"F1 Hilfe", ID_HELP},
           {1, u"F2 zum THB", ID_TO_TEXTBOOK},
           {2, u"F3", 6002},
           {3, u"F4 Suchen", ID_SEARCH},
           {4, u"F5 Einf", ID_POSITION_INSERT},
           {5, u"F6 Entf", ID_POSITION_DELETE},
           {6, u"F7 SAP", ID_SAP_QUERY},
           {7, u"F8 Edit", ID_POSITION_EDIT}});
    Shot("lveditor_fkeys_title");

    // F4 pressed on the tree: the master-data search of the grid beside it opens (cancelled here); no title is
    // made and nothing is asked.
    const long before = DaoCount(PM()->GetDatabase(), u"*", u"Structure", u"ST_Type = 'T'");
    ASSERT_TRUE(FocusTree());
    m_prompts->Clear();
    Key(Qt::Key_F4);
    EXPECT_EQ(catalogue.searches, 1);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Structure", u"ST_Type = 'T'"), before);
    for (const CPromptRequest& shown : m_prompts->Shown())
        ADD_FAILURE() << shown.strText.ToUtf8();
    // F2: the grid's current position goes into the text book.
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    ASSERT_NE(edit, nullptr);
    auto* grid = dynamic_cast<CLVGridList*>(edit->GetGrid());
    ASSERT_NE(grid, nullptr);
    grid->GetGrid().SetCurrentCell(1, 2);
    Key(Qt::Key_F2);
    ASSERT_EQ(catalogue.filed.size(), 1u);
    EXPECT_FALSE(catalogue.filed[0].Description.IsEmpty());
    EXPECT_TRUE(m_prompts->Shown().empty());

    // A trade: F2 "zum THB" only while one of its texts' editors is the active view (a click on its tab).
    Select(NodeAt({0, 1}));
    check({{1, u"F2", 6001}, {3, u"F4 Suchen", ID_SEARCH}, {4, u"F5", 6004}});
    ASSERT_TRUE(edit->IsWindowVisible());
    edit->GetTabs()->GetTabBar()->setCurrentIndex(1); // the user's click on "Nachtext"
    testgui::Pump();
    EXPECT_EQ(Frame()->GetActiveView(), edit->GetPostTextEditor());
    EXPECT_TRUE(testgui::WaitFor([&] { return bar->GetCmdId(1) == ID_TO_TEXTBOOK; }));
    EXPECT_EQ(bar->GetButtonText(1), CString(u"F2 zum THB"));
    Shot("lveditor_fkeys_posttext");
    // The project: its form replaces the texts, the key goes.
    Select(Tree()->GetRootItem());
    EXPECT_TRUE(testgui::WaitFor([&] { return bar->GetCmdId(1) == 6001u; }));
    EXPECT_FALSE(edit->GetPostTextEditor()->IsWindowVisible());

    // F9, a key without a command, does nothing; F7 opens the SAP conditions of the grid's current position.
    Select(title);
    m_prompts->Clear();
    Key(Qt::Key_F9);
    EXPECT_EQ(m_prompts->Count(), 0u);
    Key(Qt::Key_F7);
    ASSERT_EQ(m_prompts->Shown().size(), 1u);
    EXPECT_EQ(m_prompts->Shown()[0].strId, CString(u"CLVDlgSapKalk"));
    SetLvOutside(previous);
}

TEST_F(EditorFrameTest, FunctionKeysAreGreyedWhereTheyCannotActAndReachTheGridFromTheTree)
{
    const CString path = MakeLv("greyed.zlv", 1, 1, 1, 2);
    ASSERT_TRUE(StartWith(path));
    CzanFKeyBar* bar = CzanFKeyBar::GetBar(Frame());
    ASSERT_NE(bar, nullptr);
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    ASSERT_NE(edit, nullptr);
    auto* grid = dynamic_cast<CLVGridList*>(edit->GetGrid());
    ASSERT_NE(grid, nullptr);
    const auto allowed = [&] {
        Frame()->OnIdleUpdateCmdUI();
        std::string keys;
        for (int i = 0; i < 12; ++i)
            keys += bar->IsCmdAllowed(i) ? '1' : '0';
        return keys;
    };
    // The project: help and the structure keys act, the empty buttons are greyed.
    EXPECT_EQ(allowed(), "100100000000");
    // A title with the focus in the tree: the position keys act on the grid beside it.
    Select(NodeAt({0, 0, 0}));
    ASSERT_TRUE(FocusTree());
    EXPECT_EQ(allowed(), "110111110000");
    Shot("lveditor_fkeys_greyed");
    const long rows = grid->GetGrid().GetRowCount();
    Key(Qt::Key_F5);
    EXPECT_EQ(grid->GetGrid().GetRowCount(), rows + 1) << "F5 with the focus in the tree inserts into the grid";
    EXPECT_TRUE(Tree()->Tree()->hasFocus()) << "the keyboard stays where it was";
    // A greyed key does nothing and leaves the focus.
    Key(Qt::Key_F10);
    EXPECT_TRUE(Tree()->Tree()->hasFocus());
    EXPECT_TRUE(m_prompts->Shown().empty());
}

TEST_F(EditorFrameTest, TheAcceleratorsOfTheFrameRunTheirCommands)
{
    const CString path = MakeLv("accel.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    ASSERT_TRUE(FocusTree());
    // Ctrl+S saves the LV (the file is named: no question).
    PM()->SetModified(1);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(PM()->IsModified());
    // Ctrl+P: the print dialog (cancelled here; this program folder has no masks, which it says first).
    Key(Qt::Key_P, Qt::ControlModifier);
    ASSERT_GE(m_prompts->Count(), 1u);
    EXPECT_EQ(m_prompts->Shown().back().strId, CString(u"CLVPrintDlg"));
    // The window title: the file name and the modified mark.
    EXPECT_EQ(testgui::Widget(Frame())->windowTitle().left(9), QStringLiteral("accel.zlv"));
    PM()->SetModified(1);
    Gui()->ShowModifiedStatus();
    EXPECT_TRUE(testgui::Widget(Frame())->windowTitle().startsWith(QStringLiteral("accel.zlv *")));
    m_prompts->Answer(IDNO, u"speichern"); // closing asks about the change
    Frame()->SendMessage(WM_CLOSE);
    testgui::Pump();
    EXPECT_EQ(m_prompts->Pending(), 0u);
}

TEST_F(EditorFrameTest, CopyAndPasteOfATitleWithItsPositionsAsKeys)
{
    const CString path = MakeLv("copy.zlv", 1, 1, 2, 3);
    ASSERT_TRUE(StartWith(path));
    CzanTreeItem* first = NodeAt({0, 0, 0});
    CzanTreeItem* second = NodeAt({0, 0, 1});
    ASSERT_TRUE(first && second);
    const long titleId = first->GetIDAsLong();
    const long positions =
        DaoCount(PM()->GetDatabase(), u"*", u"Position", CString::Formatted(u"POS_ST_ID = %ld", titleId));
    ASSERT_EQ(positions, 3);
    Select(first);
    ASSERT_TRUE(FocusTree());
    Key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"Zanvik LV 2.x\"")));
    // Pasted onto its sibling: a copy before it, named as a copy, with the positions.
    Select(NodeAt({0, 0, 1}));
    Key(Qt::Key_V, Qt::ControlModifier);
    const CString copyName = CString(u"Kopie von ") + u"Titel 1.1.1";
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Structure", CString::Formatted(u"ST_Name = '%s'", copyName)), 1);
    const long copyId = LvTextToLong(
        VariantToString(PM()->Lookup(u"ST_ID", u"Structure", CString::Formatted(u"ST_Name = '%s'", copyName))));
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Position", CString::Formatted(u"POS_ST_ID = %ld", copyId)),
              positions);
    CzanTreeItem* trade = NodeAt({0, 0});
    CStringArray names;
    for (CzanTreeItem* c : Tree()->GetChildItems(trade))
        if (c->m_nKind == TIK_RECORD)
            names.Add(c->m_strText);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[1], copyName);
    Shot("lveditor_pasted");
    // The root cannot be copied.
    Select(Tree()->GetRootItem());
    EXPECT_EQ(Frame()->RunAccelerator(ID_EDIT_COPY), 0);
}

TEST_F(EditorFrameTest, DragAndDropMovesAmongSiblingsAndCopiesToAnotherTrade)
{
    const CString path = MakeLv("drag.zlv", 1, 2, 2, 2);
    ASSERT_TRUE(StartWith(path));
    CLVTreeView* tree = Tree();
    CzanTreeItem* a = NodeAt({0, 0, 0});
    CzanTreeItem* b = NodeAt({0, 0, 1});
    const CString aName = a->m_strText;
    const long aId = a->GetIDAsLong();
    // Onto a sibling: a move, the title takes the sibling's place.
    std::unique_ptr<QMimeData> mime(tree->MakeDragData(a));
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(tree->DropData(mime.get(), b, 0), CzanTreeView::DropMove);
    EXPECT_EQ(tree->DropData(mime.get(), b, 1), CzanTreeView::DropMove);
    testgui::Pump();
    EXPECT_EQ(LvVarLong(PM()->Lookup(u"ST_Order", u"Structure", CString::Formatted(u"ST_ID = %ld", aId))), 2);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Structure", CString::Formatted(u"ST_Name = '%s'", aName)), 1);
    // Onto a title of the other trade: a copy there, the original stays.
    CzanTreeItem* moved = nullptr;
    for (CzanTreeItem* c : tree->GetChildItems(NodeAt({0, 0})))
        if (c->GetIDAsLong() == aId)
            moved = c;
    ASSERT_NE(moved, nullptr);
    mime.reset(tree->MakeDragData(moved));
    CzanTreeItem* other = NodeAt({0, 1, 0});
    EXPECT_EQ(tree->DropData(mime.get(), other, 1), CzanTreeView::DropCopy);
    testgui::Pump();
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Structure", CString::Formatted(u"ST_Name = '%s'", aName)), 2);
    // A title onto the project or a lot: levels that do not fit refuse it.
    mime.reset(tree->MakeDragData(NodeAt({0, 1, 0})));
    EXPECT_EQ(tree->DropData(mime.get(), NodeAt({0}), 1), CzanTreeView::DropNone);
}

TEST_F(EditorFrameTest, CommandsAreEnabledAsTheLvAllows)
{
    ASSERT_TRUE(StartWith());
    auto enabled = [&](UINT id) {
        CCmdUI state;
        state.m_nID = id;
        state.DoUpdate(Frame(), TRUE);
        return state.m_bEnabled != FALSE;
    };
    // An empty LV: the commands that need a structure are off.
    for (UINT id : {ID_TENDERER_LIST, ID_LV_EXPORT, ID_DIN276, ID_UPDATE_FROM_THB, ID_MERGE_TITLES})
        EXPECT_FALSE(enabled(id)) << id;
    for (UINT id : {ID_LV_IMPORT, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_OPTIONS, ID_STANDARD_SIZE, ID_PACKING_UNITS,
                    ID_PROJECT_MANAGER, ID_SAP_LOGIN, ID_ONLINE_UPDATE, ID_MANUALS, ID_FILE_SAVE, ID_FILE_SAVE_AS,
                    ID_FKEY_FIRST, ID_FKEY_LAST})
        EXPECT_TRUE(enabled(id)) << id;
    // The view modes need the positions grid on the LV tab.
    for (UINT id : {ID_VIEW_TABLE, ID_VIEW_SHORTTEXT, ID_VIEW_WYSIWYG, ID_VIEW_CALC})
        EXPECT_FALSE(enabled(id)) << id;
    // The packing units of a never-saved LV: only the request to save first.
    Menu(ID_PACKING_UNITS);
    ASSERT_EQ(m_prompts->Count(), 1u);
    EXPECT_GE(m_prompts->Texts()[0].Find(u"Speichern Sie bitte das Projekt zuerst"), 0);
    Stop();

    const CString path = MakeLv("commands.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    for (UINT id : {ID_TENDERER_LIST, ID_LV_EXPORT, ID_DIN276, ID_UPDATE_FROM_THB, ID_MERGE_TITLES})
        EXPECT_TRUE(enabled(id)) << id;
    // The preview asks for its mask and options first.
    m_prompts->Clear();
    Menu(ID_FILE_PRINT_PREVIEW);
    ASSERT_GE(m_prompts->Count(), 1u);
    EXPECT_EQ(m_prompts->Shown().back().strId, CString(u"CLVPrintDlg"));
    // Online-Update starts the update manager beside the program for the suite's manufacturer; where it cannot
    // be started, one box says so.
    std::vector<CString> started;
    OnlineUpdate::SetStarter([&](const CString& program, const std::vector<CString>& args) {
        started.push_back(program);
        started.insert(started.end(), args.begin(), args.end());
        return true;
    });
    m_prompts->Clear();
    Menu(ID_ONLINE_UPDATE);
    EXPECT_EQ(m_prompts->Count(), 0u);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].Right(7), u"/Pivrel");
    EXPECT_EQ(started[1], u"/Manufacturer=Zanvik GmbH");
    OnlineUpdate::SetStarter([](const CString&, const std::vector<CString>&) { return false; });
    Menu(ID_ONLINE_UPDATE);
    ASSERT_EQ(m_prompts->Count(), 1u);
    EXPECT_EQ(m_prompts->Texts()[0].Find(u"Online-Update-Datei konnte nicht gestartet werden.\nDas Programm "), 0)
        << m_prompts->Texts()[0].ToUtf8();
    EXPECT_GE(m_prompts->Texts()[0].Find(u"/Pivrel kann nicht gestartet werden."), 0) << m_prompts->Texts()[0].ToUtf8();
    OnlineUpdate::SetStarter(nullptr);
    // The SAP login asks for the logon values (cancelled here: nobody logs in).
    m_prompts->Clear();
    Menu(ID_SAP_LOGIN);
    ASSERT_EQ(m_prompts->Count(), 1u);
    EXPECT_EQ(m_prompts->Shown()[0].strId, u"CDlgSAPLogin");
    EXPECT_FALSE(PM()->IsSapConnected());
    // The DIN 276 estimate goes to the output view.
    Menu(ID_DIN276);
    EXPECT_GE(OutputText().Find(u"Kostenschätzung DIN 276"), 0);
}

class AddressPaneTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        CLVGuiManager::SetAddressModule(AddressBookModule());
    }
    void TearDown() override
    {
        Stop();
        CzanAdress::Shutdown();
        CLVGuiManager::SetAddressModule(LVAddressModule());
        EditorTest::TearDown();
    }
};

TEST_F(AddressPaneTest, TheAddressBookStandsInTheMainWindowsPanes)
{
    const CString path = MakeLv("addresses.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CzanTabWnd* tabs = Gui()->GetTabWnd();
    ASSERT_EQ(tabs->GetTabCount(), 4);
    EXPECT_EQ(tabs->GetTabText(3), CString(u"AD"));
    auto* navigator = dynamic_cast<CAdrNavigator*>(Gui()->GetAddressNavigator());
    ASSERT_NE(navigator, nullptr);
    // The address book command shows its tab; its own window no longer opens.
    Menu(ID_ADDRESS_BOOK);
    EXPECT_EQ(tabs->GetCurSel(), 3);
    EXPECT_TRUE(navigator->IsWindowVisible());
    EXPECT_TRUE(navigator->IsLoaded());
    EXPECT_EQ(CAdrFrame::GetOpen(), nullptr);
    // Selecting the book enters the address root: its function keys, the address list below.
    navigator->SelectBranch(-1);
    testgui::Pump();
    EXPECT_EQ(Gui()->GetCtx().m_Names[0], CString(u"A"));
    CzanFKeyBar* bar = CzanFKeyBar::GetBar(Frame());
    EXPECT_EQ(bar->GetButtonText(3), CString(u"F4 Neu"));
    EXPECT_EQ(bar->GetCmdId(4), ID_BOOK_COPY);
    EXPECT_EQ(bar->GetCmdId(5), ID_BOOK_DELETE);
    EXPECT_EQ(Gui()->GetLowerView(), CzanAdress::GetList(Frame()));
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    Shot("lveditor_address_book");
    // Back on the LV tab the LV's context returns with its panes.
    tabs->GetTabBar()->setCurrentIndex(0);
    testgui::Pump();
    EXPECT_EQ(Gui()->GetCtx().m_Names[0], CString(u"P"));
    EXPECT_EQ(Gui()->GetLowerView(), Gui()->GetLVOutputView());
}

TEST_F(EditorFrameTest, ANodeIsRenamedInTheTreeAndTheNameIsStored)
{
    const CString path = MakeLv("rename.zlv", 1, 1, 2, 1);
    ASSERT_TRUE(StartWith(path));
    CzanTreeItem* title = NodeAt({0, 0, 1});
    ASSERT_NE(title, nullptr);
    const long id = title->GetIDAsLong();
    Select(title);
    ASSERT_TRUE(FocusTree());
    Menu(ID_TREE_EDIT_LABEL);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, Tree()->Tree()) << "no label editor opened";
    Key(Qt::Key_A, Qt::ControlModifier);
    TypeText(u"Estrich");
    Key(Qt::Key_Return);
    EXPECT_EQ(VariantToString(PM()->Lookup(u"ST_Name", u"Structure", CString::Formatted(u"ST_ID = %ld", id))),
              CString(u"Estrich"));
    CzanTreeItem* renamed = Tree()->GetSelectedItem();
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->m_strText, CString(u"Estrich"));
    EXPECT_EQ(renamed->m_hItem->text(0), QStringLiteral("2 Estrich"));
}

TEST_F(EditorFrameTest, TheDeleteKeyRemovesATitleAfterTheQuestionAndTheRootStays)
{
    const CString path = MakeLv("delete.zlv", 1, 1, 2, 2);
    ASSERT_TRUE(StartWith(path));
    CzanTreeItem* title = NodeAt({0, 0, 0});
    ASSERT_NE(title, nullptr);
    const long id = title->GetIDAsLong();
    Select(title);
    ASSERT_TRUE(FocusTree());
    // Answered No: nothing goes.
    m_prompts->Answer(IDNO, u"Titel 1.1.1");
    Key(Qt::Key_Delete);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Structure", CString::Formatted(u"ST_ID = %ld", id)), 1);
    m_prompts->Answer(IDYES, u"Titel 1.1.1");
    Key(Qt::Key_Delete);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Structure", CString::Formatted(u"ST_ID = %ld", id)), 0);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Position", CString::Formatted(u"POS_ST_ID = %ld", id)), 0);
    for (CzanTreeItem* c : Tree()->GetChildItems(NodeAt({0, 0})))
        EXPECT_NE(c->GetIDAsLong(), id);
    // The project cannot be deleted: no question at all.
    m_prompts->Clear();
    Select(Tree()->GetRootItem());
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_prompts->Count(), 0u);
    EXPECT_NE(Tree()->GetRootItem(), nullptr);
}
