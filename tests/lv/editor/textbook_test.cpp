// The text book in the main window: the catalogue's navigator in the tab "TB", its article editor and article
// list in the editor's panes; a manufacturer chosen, the list filtered, a short text edited and stored.
#include <filesystem>

#include <QApplication>
#include <QTabBar>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "MatDialogPlayer.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "exchange/calc/Kalk.h"
#include "catalogue/KatViews.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "lv/app/LVGuiManager.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "uiext/zanTabWnd.h"
#include "uiext/zanTreeView.h"

namespace {

class TextBookTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        // A catalogue of the user's (writable), registered for the user.
        matfixture::BuildPipeMaker(testsupport::MakeTempDir("textbook"));
        MMDTABLE strings = nullptr;
        MmdOpenTable(strings, nullptr, u"StringTable");
        MmdSetString(u"USER", strings, MmdCreateHandle(u"TYPE"), 0, 0);
        MmdSaveAndUnlockDataSets(1);
        MmdUnloadAllDataSets();
    }
    void TearDown() override
    {
        Stop();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        EditorTest::TearDown();
    }
};

} // namespace

TEST_F(TextBookTest, ManufacturerChosenListFilteredShortTextEdited)
{
    const CString path = MakeLv("textbook.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    ASSERT_EQ(MmdReadDataSetList().size(), 1u);
    ASSERT_EQ(CzanKatalog::GetHerstellerList().GetSize(), 1);
    CzanTabWnd* tabs = Gui()->GetTabWnd();
    ASSERT_GE(tabs->GetTabCount(), 3);
    EXPECT_EQ(tabs->GetTabText(2), CString(u"TB"));
    tabs->GetTabBar()->setCurrentIndex(2);
    testgui::Pump();
    auto* tree = dynamic_cast<CzanTreeView*>(CzanKatalog::GetNavigator(nullptr));
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsWindowVisible());
    ASSERT_TRUE(tree->IsLoaded());
    const CStringArray texts = tree->GetItemTexts();
    ASSERT_EQ(texts.GetSize(), 3);
    EXPECT_NE(texts[0].Find(u"Texthandbuch"), -1) << texts[0].ToUtf8();
    // The manufacturer, and the entry for a new one.
    EXPECT_EQ(texts[1], CString(u"  <neuer Hersteller>"));
    EXPECT_EQ(texts[2], CString(u"  Rohrwerk Test GmbH"));

    // The manufacturer chosen: its articles in the list below, the first one in the editor above.
    CzanTreeItem* maker = nullptr;
    for (CzanTreeItem* c : tree->GetChildItems(tree->GetRootItem()))
        if (c->m_strText == u"Rohrwerk Test GmbH")
            maker = c;
    ASSERT_NE(maker, nullptr);
    tree->SelectItem(maker);
    testgui::Pump();
    EXPECT_EQ(Gui()->GetCtx().m_Names[0], CString(u"T"));
    auto* list = dynamic_cast<CKatList*>(CzanKatalog::GetList(nullptr));
    auto* editor = dynamic_cast<CKatEdit*>(CzanKatalog::GetEditor(nullptr));
    ASSERT_TRUE(list && editor);
    EXPECT_EQ(Gui()->GetLowerView(), list);
    EXPECT_TRUE(list->IsWindowVisible());
    EXPECT_TRUE(editor->IsWindowVisible());
    CMmdPM* pm = CzanKatalog::GetManager();
    const long all = list->Grid().GetRowCount();
    EXPECT_EQ(all, static_cast<long>(pm->CurrentList().size()));
    EXPECT_GT(all, 3);
    Shot("textbook_manufacturer");
    // The labour unit beside the work time follows the calculation data when the catalogue is started again.
    const CString unit = CzanKalk::getBaseData(u"FEE_DIM");
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", u"Std."));
    CzanKatalog::ReInit();
    CString shownUnit;
    editor->GetDlgItemText(9034, shownUnit);
    EXPECT_EQ(shownUnit, u"Std.");
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", unit));
    CzanKatalog::ReInit();
    editor->GetDlgItemText(9034, shownUnit);
    EXPECT_EQ(shownUnit, unit.IsEmpty() ? CString(u"(LE)") : unit);

    // A filter typed: the list narrows at each key, the cursor on the first article left.
    list->GetDlgItem(9005)->SetFocus();
    TypeText(u"kugel");
    testgui::Pump();
    EXPECT_EQ(list->Grid().GetRowCount(), 1);
    CString position;
    list->GetDlgItemText(9006, position);
    EXPECT_EQ(position, u"1 / 1");
    CString number;
    editor->GetDlgItemText(9011, number);
    EXPECT_EQ(number, u"V1");
    Shot("textbook_filtered");

    // The short text edited in the editor and the field left: the catalogue holds it.
    editor->GetDlgItem(9009)->SetFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    TypeText(u"Kugelhahn DN 15 verchromt");
    Key(Qt::Key_Tab);
    testgui::Pump();
    CString stored;
    MmdGetShortText(stored, MmdFindHandle(u"ROHR\\V1"));
    EXPECT_EQ(stored, u"Kugelhahn DN 15 verchromt");
    Shot("textbook_edited");
    // Saved with the data sets: the file holds it.
    MmdSaveAndUnlockDataSets(1);
    EXPECT_EQ(MmdAnyDataSetModified(), 0);
}

TEST_F(TextBookTest, ANewManufacturerFromTheNavigatorIsAWritableCatalogueFolder)
{
    const CString path = MakeLv("textbook2.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CMmdPM* pm = CzanKatalog::GetManager();
    ASSERT_NE(pm, nullptr);
    CDialogPlayer player;
    int runs = 0;
    player.play = [&](CDialog* d) {
        ++runs;
        CString caption;
        d->GetWindowText(caption);
        EXPECT_EQ(caption, CString(u"Neuer Hersteller"));
        // The ID is taken in capitals, at most four characters.
        d->SetDlgItemText(1350, runs == 1 ? u"Rohrwerk Test GmbH" : u"Neuwerk");
        d->SetDlgItemText(1351, u"nwk");
        testgui::Shot(d, "textbook_new_manufacturer");
        return IDOK;
    };
    // The navigator's entry for a new manufacturer: a name already in use is refused and the dialog shown again.
    CGpContext ctx;
    ctx.Add(u"T", u"0");
    ctx.Add(u"H", u"-1");
    m_prompts->Answer(IDOK, u"Ein Hersteller mit diesem Namen existiert bereits.");
    EXPECT_EQ(CzanKatalog::Insert(ctx, 0), 1);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(pm->FindHersteller(u"NWK") >= 0, true);
    EXPECT_EQ(pm->GetHerstellerList()[pm->FindHersteller(u"NWK")].m_bProtected, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(testsupport::TestHome() + "/CommonLib/Neuwerk/desktop.info"));
    EXPECT_TRUE(std::filesystem::is_regular_file(testsupport::TestHome() + "/CommonLib/Neuwerk/Mmd/Neuwerk.thb"));
    std::filesystem::remove_all(testsupport::TestHome() + "/CommonLib");
}

TEST_F(TextBookTest, ThePositionFiledOpensWithItsValuesAndEveryFieldTheArticleNeedsIsAskedFor)
{
    const CString path = MakeLv("textbook3.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CItemWork position;
    position.Producer = u"ROHR";
    position.ItemNo = u"NEU-1";
    position.Description = u"Muffe 1/2\"";
    position.Unit = u"Stck";
    position.EP = 3.5;
    position.ListEP = 3.5;
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        // The position's values stand in the dialog, the manufacturer chosen.
        CString text;
        d->GetDlgItemText(9011, text);
        EXPECT_EQ(text, CString(u"NEU-1"));
        d->GetDlgItemText(9009, text);
        EXPECT_EQ(text, CString(u"Muffe 1/2\""));
        d->GetDlgItemText(9016, text);
        EXPECT_EQ(text, CString(u"3,50"));
        d->GetDlgItemText(9003, text);
        EXPECT_EQ(text, CString(u"ROHR"));
        // Without a goods group, then without a search term: asked for, the dialog stays.
        m_prompts->Answer(IDOK, u"Bitte eine Warengruppe auswählen.");
        d->SendMessage(WM_COMMAND, IDOK, 0);
        d->GetDlgItem(9021)->SendMessage(CB_SETCURSEL, 0);
        m_prompts->Answer(IDOK, u"Bitte einen Suchbegriff eingeben.");
        d->SendMessage(WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(d->IsWindowVisible());
        d->SetDlgItemText(9013, u"muffe");
        // A price typed with points between thousands is read as the number.
        d->SetDlgItemText(9016, u"1.234,5");
        testgui::Shot(d, "textbook_insert_dialog");
        return IDOK;
    };
    EXPECT_EQ(CzanKatalog::InsertItem(position, 1), 1);
    CItemWork filed;
    ASSERT_EQ(CzanKatalog::GetArtikel(filed, u"ROHR", u"NEU-1"), 1);
    EXPECT_EQ(filed.Description, CString(u"Muffe 1/2\""));
    EXPECT_EQ(filed.SearchTerm, CString(u"muffe"));
    EXPECT_DOUBLE_EQ(filed.ListEP, 1234.5);
    EXPECT_EQ(m_prompts->Pending(), 0u);
}
