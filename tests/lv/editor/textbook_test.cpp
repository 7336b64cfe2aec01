// The text book in the main window: the catalogue's navigator in the tab "TB", its article editor and article
// list in the editor's panes; a manufacturer chosen, the list filtered, a short text edited and stored.
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTabBar>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "MatDialogPlayer.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "exchange/calc/Kalk.h"
#include "afxui/GridCtrl.h"
#include "exchange/model/LvProject.h"
#include "exchange/model/TextImportPages.h"
#include "lv/app/LVGuiManager.h"
#include "catalogue/KatDialogs.h"
#include "catalogue/KatSearch.h"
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
        // Catalogues a test made or registered (new manufacturers, imports, the user's own one) are not left for
        // the next test of the process: a catalogue still registered there opens its choice in an offer import.
        MmdWriteDataSetList({});
        std::error_code ec;
        std::filesystem::remove_all(testsupport::TestHome() + "/CommonLib", ec);
        EditorTest::TearDown();
    }
};

} // namespace

// The catalogues the program offers by edition: the two brand editions and Morvel only text books (".thb"), so not
// the user's ".mmd" catalogue of the fixture; the others every catalogue.
TEST_F(TextBookTest, TheBrandEditionsOfferOnlyTextBooks)
{
    const CString path = MakeLv("editionen.zlv", 1, 1, 1, 1);
    const struct
    {
        const char16_t* edition;
        INT_PTR manufacturers;
    } cases[] = {{u"Edition=ZanvikLV:ZanvikKestrane14", 1}, {u"Edition=TormakViaLV", 0}, {u"Edition=QuarnelVorev", 0},
                 {u"Edition=Morvel", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Start({c.edition, path})) << CString(c.edition).ToUtf8();
        EXPECT_EQ(CzanKatalog::GetHerstellerList().GetSize(), c.manufacturers) << CString(c.edition).ToUtf8();
        Stop();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
    }
}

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

// The catalogue's properties: the dialog shows the manufacturer and its file, and the protection ticked there is
// stored; the rebate groups edited in their grid: factor and percentage follow each other, two new groups get two
// keys, a new row left without a name is not stored, a cancelled run stores nothing.
TEST_F(TextBookTest, PropertiesProtectTheCatalogueAndRebateGroupsAreEditedInTheirGrid)
{
    const CString path = MakeLv("textbook3.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CMmdPM* pm = CzanKatalog::GetManager();
    ASSERT_NE(pm, nullptr);
    ASSERT_EQ(pm->GetHerstellerList().GetSize(), 1);
    const CString id = pm->GetHerstellerList()[0].m_strID;
    ASSERT_EQ(pm->GetHerstellerList()[0].m_bProtected, 0);
    ASSERT_TRUE(pm->SelectHersteller(id));

    // Rebate groups first, while the catalogue may be written.
    CArray<CRabGruppe> before;
    pm->GetRabattGruppen(id, before, 1);
    auto cell = [](CDialog* d, UINT code, long row, int col, COleVariant* value) {
        NMGRID g;
        g.hdr.idFrom = 10000;
        g.hdr.code = code;
        g.nRow = row;
        g.nCol = col;
        g.pValue = value;
        d->SendMessage(WM_NOTIFY, 10000, reinterpret_cast<LPARAM>(&g));
    };
    auto number = [&](CDialog* d, long row, int col) {
        COleVariant v;
        cell(d, GN_GETCELL, row, col, &v);
        v.ChangeType(VT_R8);
        return v.dblVal;
    };
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        const long n = static_cast<long>(before.GetSize());
        for (int i = 0; i < 3; ++i)
            cell(d, GN_NEWROW, n + i, 0, nullptr);
        COleVariant name1(CString(u"Armaturen")), name2(CString(u"Rohre"));
        cell(d, GN_SETCELL, n, 0, &name1);
        cell(d, GN_SETCELL, n + 1, 0, &name2);
        // A percentage group: 10 % is the factor 0.9; the factor 0.8 typed is 20 %.
        COleVariant ten(10.0), factor(0.8);
        cell(d, GN_SETCELL, n, 1, &ten);
        EXPECT_NEAR(number(d, n, 2), 0.9, 1e-9);
        cell(d, GN_SETCELL, n + 1, 2, &factor);
        EXPECT_NEAR(number(d, n + 1, 1), 20.0, 1e-9);
        testgui::Shot(d, "textbook_rebates");
        return IDOK;
    };
    RunRebateDialog(*pm);
    CArray<CRabGruppe> after;
    pm->GetRabattGruppen(id, after, 1);
    ASSERT_EQ(after.GetSize(), before.GetSize() + 2) << "the row without a name is not stored";
    int keyA = 0, keyR = 0;
    for (INT_PTR i = 0; i < after.GetSize(); ++i) {
        if (after[i].m_strName == u"Armaturen") {
            keyA = after[i].m_nKey;
            EXPECT_NEAR(after[i].m_dValue, 10.0, 1e-6);
        } else if (after[i].m_strName == u"Rohre") {
            keyR = after[i].m_nKey;
            EXPECT_NEAR(after[i].m_dValue, 20.0, 1e-4);
        }
    }
    EXPECT_NE(keyA, 0);
    EXPECT_NE(keyR, 0);
    EXPECT_NE(keyA, keyR);
    // Cancelled: a deleted row and a new name stay away from the catalogue.
    player.play = [&](CDialog* d) {
        cell(d, GN_DELETEROW, 0, 0, nullptr);
        return IDCANCEL;
    };
    RunRebateDialog(*pm);
    CArray<CRabGruppe> cancelled;
    pm->GetRabattGruppen(id, cancelled, 1);
    EXPECT_EQ(cancelled.GetSize(), after.GetSize());

    // Properties: the manufacturer, its ID and file are shown. A catalogue delivered as ".mmd" cannot be
    // changed: its box is disabled and nothing is stored.
    bool tick = true;
    CString shownId;
    player.play = [&](CDialog* d) {
        CString text;
        d->GetDlgItemText(9033, shownId);
        d->GetDlgItemText(9032, text);
        EXPECT_EQ(text, pm->NameOfId(shownId));
        d->GetDlgItemText(9034, text);
        EXPECT_EQ(text, pm->GetDataSetPath(shownId));
        CWnd* check = d->GetDlgItem(9030);
        EXPECT_EQ(check->IsWindowEnabled() != FALSE, tick);
        if (tick)
            check->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
        testgui::Shot(d, "textbook_properties");
        return IDOK;
    };
    CGpContext ctx;
    ctx.Add(u"T", u"0");
    ctx.Add(u"H", id);
    tick = false;
    CzanKatalog::ShowProperties(ctx);
    EXPECT_EQ(shownId, id);
    EXPECT_EQ(pm->GetHerstellerList()[pm->FindHersteller(id)].m_bProtected, 0);

    // A catalogue of the user's: the protection ticked is stored and saved, and it takes no new article then.
    CArray<CItemExchange> items;
    CItemExchange one;
    one.ItemNo = u"N-1";
    one.Description = u"Neu";
    one.ItemGroup = u"Gruppe";
    items.Add(one);
    ASSERT_EQ(CzanKatalog::Import(u"NWK", u"Neuwerk", items), 1);
    ASSERT_GE(pm->FindHersteller(u"NWK"), 0);
    ASSERT_EQ(pm->GetHerstellerList()[pm->FindHersteller(u"NWK")].m_bProtected, 0);
    CGpContext user;
    user.Add(u"T", u"0");
    user.Add(u"H", u"NWK");
    tick = true;
    CzanKatalog::ShowProperties(user);
    EXPECT_EQ(shownId, u"NWK");
    EXPECT_EQ(pm->GetHerstellerList()[pm->FindHersteller(u"NWK")].m_bProtected, 1);
    EXPECT_EQ(MmdAnyDataSetModified(), 0) << "the protection is saved";
    m_prompts->Answer(IDOK, u"schreibgeschützt");
    CGpContext article(user);
    article.Add(u"A", u"-1");
    EXPECT_EQ(CzanKatalog::Insert(article, 0), 0);
}

// An ASD file taken into the LV through the exchange: its articles are completed from the catalogue first, their
// own texts kept.
TEST_F(TextBookTest, AnAsdImportIsCompletedFromTheCatalogue)
{
    ASSERT_TRUE(StartWith(MakeLv("textbook4.zlv", 1, 1, 1, 1)));
    CLvProject project;
    CLvStructure title;
    title.Level = 3;
    CItemExchange bare, own;
    bare.Producer = own.Producer = u"ROHR";
    bare.ItemNo = own.ItemNo = u"V1";
    bare.TextType = own.TextType = GetTextTypeAbbr(CItemWork::TT_SHORT);
    own.Description = u"Eigener Text";
    title.Items.Add(bare);
    title.Items.Add(own);
    project.Root.Children.Add(title);
    CAsdImportDlg asd;
    asd.Choice = 0;
    // This LV has content: the offer becomes a new LV, its articles completed before it is taken in.
    EXPECT_EQ(Gui()->Import(&asd, &project), 1);
    const CArrayEx<CItemExchange>& items = project.Root.Children[0].Items;
    EXPECT_EQ(items[0].Description, u"Kugelhahn DN 15");
    EXPECT_GT(items[0].ListEP, 0);
    EXPECT_EQ(items[1].Description, u"Eigener Text");
}

// The article editor's picture window, the list's Kopieren/Ausschneiden and a goods group's new name in the
// editor's goods-group choice.
TEST_F(TextBookTest, TheEditorShowsTheArticlesPictureTheListCopiesAndARenamedGoodsGroupKeepsItsPlace)
{
    const CString path = MakeLv("textbookpic.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CzanTabWnd* tabs = Gui()->GetTabWnd();
    tabs->GetTabBar()->setCurrentIndex(2);
    testgui::Pump();
    auto* tree = dynamic_cast<CzanTreeView*>(CzanKatalog::GetNavigator(nullptr));
    ASSERT_NE(tree, nullptr);
    CzanTreeItem* maker = nullptr;
    for (CzanTreeItem* c : tree->GetChildItems(tree->GetRootItem()))
        if (c->m_strText == u"Rohrwerk Test GmbH")
            maker = c;
    ASSERT_NE(maker, nullptr);
    tree->SelectItem(maker);
    testgui::Pump();
    auto* list = dynamic_cast<CKatList*>(CzanKatalog::GetList(nullptr));
    auto* editor = dynamic_cast<CKatEdit*>(CzanKatalog::GetEditor(nullptr));
    ASSERT_TRUE(list && editor);

    // The article with a picture file of its name shows it, scaled into the window; one without shows nothing.
    list->GetDlgItem(9004)->SetFocus();
    TypeText(u"R20");
    testgui::Pump();
    CString number;
    editor->GetDlgItemText(9011, number);
    ASSERT_EQ(number, u"R20");
    EXPECT_TRUE(editor->Picture().HasPicture());
    EXPECT_TRUE(editor->Picture().GetFileName().Right(7).CompareNoCase(u"R20.png") == 0)
        << editor->Picture().GetFileName().ToUtf8();
    EXPECT_TRUE(editor->Picture().IsWindowVisible());
    Shot("textbook_picture");
    Key(Qt::Key_A, Qt::ControlModifier);
    TypeText(u"F10");
    testgui::Pump();
    editor->GetDlgItemText(9011, number);
    ASSERT_EQ(number, u"F10");
    EXPECT_FALSE(editor->Picture().HasPicture());

    // Kopieren and Ausschneiden in a filter act on its text; on the grid, both copy its row.
    QApplication::clipboard()->clear();
    Key(Qt::Key_A, Qt::ControlModifier);
    list->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("F10"));
    CString filter;
    list->GetDlgItemText(9004, filter);
    EXPECT_EQ(filter, u"F10");
    list->SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    testgui::Pump();
    list->GetDlgItemText(9004, filter);
    EXPECT_EQ(filter, u"");
    EXPECT_EQ(QApplication::clipboard()->text(), QString("F10"));
    QApplication::clipboard()->clear();
    list->Grid().SetFocus();
    list->Grid().SetCurrentRow(0);
    const long rows = list->Grid().GetRowCount();
    list->SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->formats().isEmpty()) << "the row went to the clipboard";
    EXPECT_EQ(list->Grid().GetRowCount(), rows) << "cut leaves the list's rows";

    // A goods group renamed (the navigator's label committed as field "wrgrptxt"): its entry in the editor's
    // choice takes the text at its place, with its key, selected.
    list->GetDlgItem(9004)->SetFocus();
    TypeText(u"F10");
    testgui::Pump();
    CWnd* groups = editor->GetDlgItem(9021);
    ASSERT_NE(groups, nullptr);
    const int index = static_cast<int>(groups->SendMessage(CB_GETCURSEL));
    ASSERT_GE(index, 0);
    const int count = static_cast<int>(groups->SendMessage(CB_GETCOUNT));
    const auto key = static_cast<long>(groups->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    CGpContext renamed;
    renamed.Add(u"T", u"0");
    renamed.Add(u"H", u"ROHR");
    renamed.Add(u"W", CString::Formatted(u"%ld", key));
    renamed.m_nChangeType = CGpContext::ctValue;
    renamed.m_strFieldName = u"wrgrptxt";
    renamed.m_varValue = COleVariant(CString(u"Formteile"));
    editor->OnUpdate(nullptr, 0, &renamed);
    EXPECT_EQ(static_cast<int>(groups->SendMessage(CB_GETCOUNT)), count);
    EXPECT_EQ(static_cast<int>(groups->SendMessage(CB_GETCURSEL)), index);
    EXPECT_EQ(static_cast<long>(groups->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))), key);
    CString shown;
    groups->GetWindowText(shown);
    EXPECT_EQ(shown, u"Formteile");
    // Another field's change, or a group the choice does not hold, leaves the choice.
    renamed.m_varValue = COleVariant(CString(u"Nichts"));
    renamed.m_IDs[2] = u"999999";
    editor->OnUpdate(nullptr, 0, &renamed);
    groups->GetWindowText(shown);
    EXPECT_EQ(shown, u"Formteile");
    Shot("textbook_group_renamed");
}

// The list filled anew (a manufacturer or a goods group chosen in the navigator) has its first row current, and the
// editor shows that row's article without a click into the list. A goods group made from the navigator's
// "<neue Warengruppe>" (Return on it) stands in the navigator at once, in its place among the groups sorted by text.
TEST_F(TextBookTest, TheEditorFollowsTheListFilledAnewAndANewGoodsGroupStandsInTheNavigatorAtOnce)
{
    const CString path = MakeLv("textbooknav.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    Gui()->GetTabWnd()->GetTabBar()->setCurrentIndex(2);
    testgui::Pump();
    auto* tree = dynamic_cast<CzanTreeView*>(CzanKatalog::GetNavigator(nullptr));
    ASSERT_NE(tree, nullptr);
    CzanTreeItem* maker = nullptr;
    for (CzanTreeItem* c : tree->GetChildItems(tree->GetRootItem()))
        if (c->m_strText == u"Rohrwerk Test GmbH")
            maker = c;
    ASSERT_NE(maker, nullptr);
    auto* list = dynamic_cast<CKatList*>(CzanKatalog::GetList(nullptr));
    auto* editor = dynamic_cast<CKatEdit*>(CzanKatalog::GetEditor(nullptr));
    ASSERT_TRUE(list && editor);
    CMmdPM* pm = CzanKatalog::GetManager();
    auto shown = [&](UINT id) {
        CString text;
        editor->GetDlgItemText(id, text);
        return text;
    };
    auto position = [&]() {
        CString text;
        list->GetDlgItemText(9006, text);
        return text;
    };

    // The manufacturer: the first row current, its article in the editor.
    tree->SelectItem(maker);
    testgui::Pump();
    ASSERT_FALSE(pm->CurrentList().empty());
    EXPECT_EQ(list->Grid().GetCurrentRow(), 0);
    EXPECT_EQ(position(), CString::Formatted(u"1 / %ld", static_cast<long>(pm->CurrentList().size())));
    EXPECT_EQ(shown(9011), pm->CurrentList()[0]->ItemNo);
    EXPECT_EQ(Gui()->GetCtx().GetTopCtxName(1), CString(u"A"));
    Shot("textbook_nav_manufacturer");

    // A goods group: its first article.
    tree->Expand(maker);
    testgui::Pump();
    CzanTreeItem* valves = nullptr;
    CzanTreeItem* entry = nullptr;
    for (CzanTreeItem* c : tree->GetChildItems(maker)) {
        if (c->m_strText == u"Ventile")
            valves = c;
        if (c->m_strID == u"-1")
            entry = c;
    }
    ASSERT_TRUE(valves && entry);
    tree->SelectItem(valves);
    testgui::Pump();
    EXPECT_EQ(position(), u"1 / 2");
    EXPECT_EQ(shown(9011), u"V1");
    EXPECT_EQ(shown(9009), u"Kugelhahn DN 15");

    // A new goods group: Return on "<neue Warengruppe>", a name in the dialog, OK.
    CString caption;
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        d->GetWindowText(caption);
        d->SetDlgItemText(1354, u"Armaturen");
        return IDOK;
    };
    tree->SelectItem(entry);
    testgui::Pump();
    tree->SetFocus();
    testgui::Pump();
    Key(Qt::Key_Return);
    testgui::Pump();
    EXPECT_EQ(caption, u"Neue Warengruppe");
    CStringArray labels;
    for (CzanTreeItem* c : tree->GetChildItems(maker))
        labels.Add(c->m_strText);
    ASSERT_EQ(labels.GetSize(), 5) << "the new group is in the navigator";
    EXPECT_EQ(labels[1], u"Armaturen");
    EXPECT_EQ(labels[2], u"Formstücke");
    EXPECT_EQ(labels[4], u"Ventile");
    Shot("textbook_nav_new_group");
    // Chosen, it shows its empty list; the group is in the catalogue.
    tree->SelectItem(tree->GetChildItems(maker)[1]);
    testgui::Pump();
    EXPECT_EQ(position(), u"0 / 0");
    CArray<DWORD> keys;
    CStringArray texts;
    pm->GoodsGroups(keys, texts);
    ASSERT_EQ(texts.GetSize(), 4);
    EXPECT_EQ(texts[0], u"Armaturen");
}

// The rebate groups' dialog shows its groups and an empty row below them: a name typed there makes a new group,
// whose percentage is typed beside it; Entf on a group's row deletes it; OK stores what the grid shows.
TEST_F(TextBookTest, ARebateGroupIsTypedIntoTheEmptyRowOfItsDialogAndAnotherDeleted)
{
    const CString path = MakeLv("textbookrebate.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CMmdPM* pm = CzanKatalog::GetManager();
    ASSERT_NE(pm, nullptr);
    const CString id = pm->GetHerstellerList()[0].m_strID;
    ASSERT_TRUE(pm->SelectHersteller(id));
    CArray<CRabGruppe> before;
    pm->GetRabattGruppen(id, before, 1);
    const long n = static_cast<long>(before.GetSize());
    CDialogPlayer player;
    auto grid = [](CDialog* d) { return dynamic_cast<CGridCtrl*>(d->GetDlgItem(10000)); };
    auto cellText = [&](CDialog* d, long row, int col) { return grid(d)->GetCellText(row, col); };
    player.play = [&](CDialog* d) {
        CGridCtrl* g = grid(d);
        EXPECT_NE(g, nullptr);
        if (!g)
            return IDCANCEL;
        EXPECT_EQ(g->GetRowCount(), n + 1) << "one row per group and an empty one";
        EXPECT_EQ(cellText(d, n, 0), u"");
        // Two names typed into the empty row, each with its percentage (the cell's editor filled and ended, as
        // Return ends it).
        auto type = [&](long row, int col, const char16_t* text) {
            g->SetCurrentCell(row, col);
            EXPECT_TRUE(g->EditCurrentCell());
            CWnd* editor = g->GetCellEditor();
            EXPECT_NE(editor, nullptr);
            if (editor)
                editor->SetWindowText(text);
            g->EndCellInput();
            testgui::Pump();
        };
        for (const char16_t* name : {u"Armaturen", u"Rohre"}) {
            const long row = g->GetRowCount() - 1;
            type(row, 0, name);
            type(row, 1, u"10");
        }
        // Nothing typed into the empty row makes no group.
        type(g->GetRowCount() - 1, 0, u"");
        EXPECT_EQ(g->GetRowCount(), n + 3);
        EXPECT_EQ(cellText(d, n, 0), u"Armaturen");
        EXPECT_EQ(cellText(d, n, 2), u"0,9");
        EXPECT_EQ(cellText(d, n + 1, 0), u"Rohre");
        EXPECT_EQ(cellText(d, n + 2, 0), u"");
        testgui::Shot(d, "textbook_rebates_typed");
        // The second deleted with Entf on its row.
        g->SetCurrentCell(n + 1, 0);
        g->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ(g->GetRowCount(), n + 2);
        EXPECT_EQ(cellText(d, n + 1, 0), u"");
        return IDOK;
    };
    RunRebateDialog(*pm);
    CArray<CRabGruppe> after;
    pm->GetRabattGruppen(id, after, 1);
    ASSERT_EQ(after.GetSize(), before.GetSize() + 1);
    bool found = false;
    for (INT_PTR i = 0; i < after.GetSize(); ++i)
        if (after[i].m_strName == u"Armaturen") {
            found = true;
            EXPECT_NEAR(after[i].m_dValue, 10.0, 1e-6);
            EXPECT_EQ(after[i].m_bMulti, 0);
        }
    EXPECT_TRUE(found);
}

// The article search shows the picture of the article in its row, as the article editor does; an article without
// one shows nothing. Its columns stand in the grid, the price at the right too.
TEST_F(TextBookTest, TheArticleSearchShowsTheChosenArticlesPicture)
{
    const CString path = MakeLv("searchpic.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    testgui::CDialogDriver driver;
    driver.script = m_prompts.get();
    CPromptService::Instance().SetHandler(&driver);
    CString withPicture, withoutPicture;
    bool shownWith = false, shownWithout = true;
    driver.actions[u"CKatSearch"] = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CKatSearch*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        testgui::Activate(dlg);
        EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(9004)));
        testgui::Type(u"R20");
        testgui::Pump();
        shownWith = dlg->Picture().HasPicture() && dlg->Picture().IsWindowVisible();
        // Every column stands in the grid, the price at the right too.
        CGridCtrl& grid = dlg->Grid();
        int total = 0;
        for (int c = 0; c < grid.GetColumnCount(); ++c)
            total += grid.GetColumnWidth(c);
        CRect area;
        grid.GetClientRect(&area);
        EXPECT_LE(total, area.Width()) << "the columns reach past the grid";
        withPicture = dlg->Picture().GetFileName();
        testgui::Shot(dlg, "textbook_search_picture");
        dlg->GetDlgItem(9004)->SetWindowText(u"");
        testgui::Type(u"F10");
        testgui::Pump();
        shownWithout = dlg->Picture().HasPicture();
        withoutPicture = dlg->Picture().GetFileName();
        return IDCANCEL;
    };
    CArray<CItemExchange> chosen;
    EXPECT_EQ(CzanKatalog::Search(u"ROHR", 0, chosen, CString()), 0);
    CPromptService::Instance().SetHandler(m_prompts.get());
    EXPECT_TRUE(shownWith);
    EXPECT_EQ(withPicture.Right(7).CompareNoCase(u"R20.png"), 0) << withPicture.ToUtf8();
    EXPECT_FALSE(shownWithout) << withoutPicture.ToUtf8();
}
