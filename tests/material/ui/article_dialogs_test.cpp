// The article choice and search dialogs on a small data set: listing by main goods group, the search walk with
// its options, and what the numbered entry functions hand back on OK and on cancel.
#include <functional>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "afxui/AfxBeep.h"
#include "afxui/CButton.h"
#include "afxui/CDialog.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/MatDialogs.h"
#include "material/ui/MatUiResources.h"
#include "win32/PromptService.h"

namespace {

class ArticleDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        MatSearchOptions() = CMatSearchOptions();
        dir = testsupport::MakeTempDir("matui");
        dataSet = matfixture::BuildPipeMaker(dir);
        ASSERT_NE(dataSet, 0u);
    }
    void TearDown() override { MmdUnloadAllDataSets(); }

    static MMDHANDLE A(const char16_t* number) { return matfixture::Article(number); }
    static MMDTABLE Info1() { return matfixture::Open(u"ArtikelInfo1"); }

    std::string dir;
    MMDHANDLE dataSet = 0;
};

// The whole global search dialog held open on the data set, the options set as given.
struct SearchCase
{
    const char16_t* text;
    const char16_t* start; // the selected article (null: none)
    bool wholeWord;
    bool matchCase;
    bool down;
    bool allGroups;
    const char16_t* found; // null: nothing found, one beep
    const char16_t* tab;   // the tab shown afterwards
};

TEST_F(ArticleDialogTest, TheSearchWalksNumbersAndShortTextsWithItsOptions)
{
    const SearchCase cases[] = {
        // Whole word: ROHRE is passed over, ROHR 20 and the number Rohr-12 match.
        {u"ROHR", u"Rohr-12", true, false, true, true, u"R20", u"Rohre"},
        {u"ROHR", u"R20", true, false, true, true, u"Rohr-12", u"Rohre"},
        {u"ROHR", u"R20", false, false, true, true, u"R21", u"Rohre"},
        // Without case-sensitivity "rohr" finds the article number Rohr-12 first; with it, after Rohr-12 (whose
        // text "Kupferrohr" holds it), nothing.
        {u"rohr", nullptr, false, false, true, true, u"Rohr-12", u"Rohre"},
        {u"rohr", u"Rohr-12", false, true, true, true, nullptr, u"Rohre"},
        {u"ROHR 20", u"Rohr-12", false, true, true, true, u"R20", u"Rohre"},
        // Down past the last key of a group: the next group with all groups on, a beep without.
        {u"Kugelhahn", u"R21", false, false, true, true, u"V1", u"Ventile"},
        {u"Kugelhahn", u"R21", false, false, true, false, nullptr, u"Rohre"},
        // Up from the first group's top goes round to the last group and walks it from its end.
        {u"DN", u"Rohr-12", false, false, false, true, u"V2", u"Ventile"},
        {u"Winkel", u"V1", false, false, false, true, u"F10", u"Formstücke"},
        // Nothing anywhere: one beep, the start stays selected; an article without short text is never found.
        {u"XYZ", u"R20", false, false, true, true, nullptr, u"Rohre"},
        {u"R99", nullptr, false, false, true, true, nullptr, u"Rohre"},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8() + " from " + (c.start ? CString(c.start).ToUtf8() : "nothing"));
        CGblArtSrchDlg dlg;
        dlg.m_pTable = Info1();
        dlg.m_hArticle = c.start ? A(c.start) : 0;
        ASSERT_TRUE(dlg.Create(IDD_MAT_GBLARTSRCH));
        CMatArticleBrowser& b = dlg.Browser();
        static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_WHOLEWORD))->SetCheck(c.wholeWord);
        static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_MATCHCASE))->SetCheck(c.matchCase);
        static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_UP))->SetCheck(!c.down);
        static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_DOWN))->SetCheck(c.down);
        static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_ALLGROUPS))->SetCheck(c.allGroups);
        dlg.SetDlgItemText(IDC_MAT_FINDTEXT, c.text);
        const int beeps = AfxGetBeepCount();
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_SEARCH, BN_CLICKED),
                        reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_MAT_SEARCH)->m_hWnd));
        EXPECT_EQ(b.m_Tabs.GetItemText(b.m_Tabs.GetCurSel()), CString(c.tab));
        if (c.found) {
            EXPECT_EQ(AfxGetBeepCount(), beeps);
            EXPECT_EQ(dlg.m_hArticle, A(c.found));
            EXPECT_EQ(b.GetSelectedArticle(), A(c.found));
            EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled());
        } else {
            EXPECT_EQ(AfxGetBeepCount(), beeps + 1);
            EXPECT_EQ(dlg.m_hArticle, c.start ? A(c.start) : 0u);
        }
        dlg.DestroyWindow();
    }
    // The options are the library's: a click in one dialog shows in the next.
    for (int round = 0; round < 2; ++round) {
        CGblArtSrchDlg dlg;
        dlg.m_pTable = Info1();
        ASSERT_TRUE(dlg.Create(IDD_MAT_GBLARTSRCH));
        auto* whole = static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_WHOLEWORD));
        auto* up = static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_UP));
        if (round == 0) {
            whole->SetCheck(1);
            up->SetCheck(1);
            static_cast<CButton*>(dlg.GetDlgItem(IDC_MAT_DOWN))->SetCheck(0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_UP, BN_CLICKED), reinterpret_cast<LPARAM>(up->m_hWnd));
        } else {
            EXPECT_EQ(whole->GetCheck(), 1);
            EXPECT_EQ(up->GetCheck(), 1);
        }
        dlg.DestroyWindow();
    }
    EXPECT_TRUE(MatSearchOptions().bWholeWord && !MatSearchOptions().bDown);
}

TEST_F(ArticleDialogTest, TheSearchDialogListsTheGoodsGroupOfTheArticleAndHandsBackWhatWasFound)
{
    // Entry function 21, bound by number as outside callers bind it, on the article R20 of the data set.
    using SearchFn = int (*)(MMDHANDLE&, LPCTSTR, MMDTABLE);
    auto search = reinterpret_cast<SearchFn>(MmdGetProcByOrdinal(21));
    ASSERT_TRUE(MmdIsAvailable(21));
    CDialogPlayer player;
    int answer = IDOK;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CGblArtSrchDlg*>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg == nullptr)
            return IDCANCEL;
        CMatArticleBrowser& b = dlg->Browser();
        EXPECT_EQ(dlg->GetWindowTextLength() > 0, true);
        // Preset data set: the catalogue choice is hidden; the tabs are the main goods groups by their texts.
        EXPECT_FALSE(dlg->Catalogues().IsWindowVisible());
        EXPECT_EQ(b.m_Tabs.GetItemCount(), 3);
        EXPECT_EQ(b.m_Tabs.GetItemText(b.m_Tabs.GetCurSel()), CString(u"Rohre"));
        // R99 has no short text and is not listed; the current article is selected with its picture.
        EXPECT_EQ(b.m_List.GetCount(), 3);
        EXPECT_EQ(b.GetSelectedArticle(), A(u"R20"));
        EXPECT_TRUE(dlg->Picture().HasPicture());
        EXPECT_TRUE(dlg->Picture().GetFileName().Find(u"R20.png") >= 0);
        testgui::Shot(dlg, "mat_search_preset");
        dlg->SetDlgItemText(IDC_MAT_FINDTEXT, u"kugel");
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_SEARCH, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(IDC_MAT_SEARCH)->m_hWnd));
        EXPECT_EQ(b.m_Tabs.GetItemText(b.m_Tabs.GetCurSel()), CString(u"Ventile"));
        testgui::Shot(dlg, "mat_search_found");
        return answer;
    };
    MMDHANDLE article = A(u"R20");
    EXPECT_EQ(search(article, u"ignored", Info1()), IDOK);
    EXPECT_EQ(article, A(u"V1"));
    // Cancelled after the search: the article found is handed back all the same, with the result 2.
    answer = IDCANCEL;
    article = A(u"R20");
    EXPECT_EQ(MmdSearchArticle(article, nullptr, Info1()), IDCANCEL);
    EXPECT_EQ(article, A(u"V1"));
    EXPECT_EQ(player.runs, 2);
}

TEST_F(ArticleDialogTest, WithoutADataSetTheSearchOffersTheCataloguesAndTakesTheFirstThatIsNoUserCatalogue)
{
    // A user catalogue loaded before the maker's: the maker's is the one preset.
    MmdUnloadAllDataSets();
    MmdCreateDataSet(u"USER", u"Benutzerkatalog", CString::FromUtf8(dir + "/user.mmd"));
    matfixture::BuildPipeMaker(testsupport::MakeTempDir("matui2"));
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CGblArtSrchDlg*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        CComboBox& combo = dlg->Catalogues();
        EXPECT_TRUE(combo.IsWindowVisible());
        EXPECT_EQ(combo.GetCount(), 2);
        CString shown;
        combo.GetLBText(combo.GetCurSel(), shown);
        EXPECT_EQ(shown, CString(u"Rohrwerk Test GmbH"));
        EXPECT_EQ(dlg->Browser().m_Tabs.GetItemCount(), 3);
        // Nothing chosen yet: OK stays off until an entry is selected.
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        dlg->Browser().m_List.SetCurSel(1);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_LIST, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(dlg->Browser().m_List.m_hWnd));
        EXPECT_TRUE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        testgui::Shot(dlg, "mat_search_catalogues");
        // The user catalogue chosen: it has no goods groups.
        combo.SetCurSel(0);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_CATALOGUE, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(combo.m_hWnd));
        EXPECT_EQ(dlg->Browser().m_Tabs.GetItemCount(), 0);
        EXPECT_EQ(dlg->Browser().m_List.GetCount(), 0);
        return IDOK;
    };
    MMDHANDLE article = 0;
    EXPECT_EQ(MmdSearchArticle(article, nullptr, nullptr), IDOK);
    EXPECT_EQ(CString(MmdGetHandleName(article)), u"R20");
}

// Return in "Suchen nach:" searches (it neither ends the dialog nor does nothing); a search without a hit, and one
// without a word, say so in the dialog; the direction is spelt right; the tabs show a group without a text of its
// own by the key its delivery gave it, not by its table's name.
TEST_F(ArticleDialogTest, ReturnInTheSearchFieldSearchesAndASearchWithoutAHitSaysSo)
{
    MMDTABLE groups = matfixture::Open(u"HauptWarenGruppen");
    MMDTABLE plain = MmdCreateTable(groups, u"HWG_Dac", MK_STRING, 1);
    MmdAddKey(plain, A(u"R21"));
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CGblArtSrchDlg*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        CMatArticleBrowser& b = dlg->Browser();
        CStringArray tabs;
        for (int i = 0; i < b.m_Tabs.GetItemCount(); ++i)
            tabs.Add(b.m_Tabs.GetItemText(i));
        EXPECT_EQ(tabs.GetSize(), 4);
        if (tabs.GetSize() == 4) {
            EXPECT_EQ(tabs[3], CString(u"Dac"));
        }
        CString up, down;
        dlg->GetDlgItemText(IDC_MAT_UP, up);
        dlg->GetDlgItemText(IDC_MAT_DOWN, down);
        EXPECT_EQ(up, u"Suchrichtung: nach oben");
        EXPECT_EQ(down, u"Suchrichtung: nach unten");
        const struct
        {
            const char16_t* typed;
            const char16_t* said;
            const char16_t* found; // null: nothing selected by it
        } cases[] = {
            {u"", u"Suchbegriff fehlt.", nullptr},
            {u"Nirgendwo", u"Kein Artikel gefunden.", nullptr},
            {u"Winkel", u"", u"F10"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(CString(c.typed).ToUtf8());
            dlg->SetDlgItemText(IDC_MAT_FINDTEXT, CString());
            EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(IDC_MAT_FINDTEXT)));
            testgui::Type(c.typed);
            testgui::PressKey(VK_RETURN);
            testgui::Pump();
            EXPECT_TRUE(dlg->IsWindowVisible()) << "Return ended the dialog";
            CString said;
            dlg->GetDlgItemText(IDC_MAT_FINDRESULT, said);
            EXPECT_EQ(said, CString(c.said));
            if (c.found != nullptr) {
                EXPECT_EQ(b.GetSelectedArticle(), A(c.found));
            }
        }
        testgui::Shot(dlg, "mat_search_return");
        return IDOK;
    };
    MMDHANDLE article = 0;
    EXPECT_EQ(MmdSearchArticle(article, nullptr, Info1()), IDOK);
    EXPECT_EQ(player.runs, 1);
    EXPECT_EQ(article, A(u"F10"));
}

TEST_F(ArticleDialogTest, TheChoiceOfOneTableHandsBackTheLastSelectedEntryAndZeroForTheFirstEntry)
{
    using ChooseFn = int (*)(MMDHANDLE&, MMDTABLE, LPCTSTR, LPCTSTR, LPCTSTR);
    auto choose = reinterpret_cast<ChooseFn>(MmdGetProcByOrdinal(20));
    ASSERT_TRUE(MmdIsAvailable(20) && MmdIsAvailable(17));
    MMDTABLE groups = matfixture::Open(u"HauptWarenGruppen");
    CDialogPlayer player;
    std::function<int(CChooseMatDlg*)> step;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CChooseMatDlg*>(d);
        return dlg ? step(dlg) : IDCANCEL;
    };
    auto select = [](CChooseMatDlg* dlg, int i) {
        dlg->List().SetCurSel(i);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_LIST, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(dlg->List().m_hWnd));
    };
    // The first entry, then the table's keys with their short texts (the one without a text by its number).
    step = [&](CChooseMatDlg* dlg) {
        CString text;
        dlg->GetWindowText(text);
        EXPECT_EQ(text, CString(u"Rohr wählen"));
        EXPECT_EQ(dlg->List().GetCount(), 5);
        dlg->List().GetText(0, text);
        EXPECT_EQ(text, CString(u"(kein Artikel)"));
        dlg->List().GetText(2, text);
        EXPECT_EQ(text, CString(u"ROHR 20 verzinkt"));
        dlg->List().GetText(4, text);
        EXPECT_EQ(text, CString(u"R99"));
        EXPECT_EQ(dlg->List().GetCurSel(), 2);
        testgui::Shot(dlg, "mat_choose");
        select(dlg, 0);
        return IDOK;
    };
    MMDHANDLE article = A(u"R20");
    EXPECT_EQ(choose(article, groups, u"HWG_R", u"Rohr wählen", u"(kein Artikel)"), IDOK);
    EXPECT_EQ(article, 0u);
    // Cancelling after a selection still hands the selected article back, with the result 2.
    step = [&](CChooseMatDlg* dlg) {
        select(dlg, 3);
        return IDCANCEL;
    };
    EXPECT_EQ(choose(article, groups, u"HWG_R", u"Rohr wählen", u"(kein Artikel)"), IDCANCEL);
    EXPECT_EQ(article, A(u"R21"));
}

TEST_F(ArticleDialogTest, TheArticleListShowsNumberAndTextAndReturnsTheLastSelection)
{
    CArray<MMDHANDLE, MMDHANDLE> list;
    list.Add(A(u"R20"));
    list.Add(A(u"R99"));
    list.Add(A(u"V1"));
    CDialogPlayer player;
    bool choose = false;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CWarenSearchDlg*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        EXPECT_EQ(dlg->List().GetCount(), 2);
        CString text;
        dlg->List().GetText(1, text);
        EXPECT_EQ(text, CString(u"Art-Nr. V1\nKugelhahn DN 15"));
        EXPECT_FALSE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
        if (choose) {
            dlg->List().SetCurSel(1);
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_LIST, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(dlg->List().m_hWnd));
            EXPECT_TRUE(dlg->GetDlgItem(IDOK)->IsWindowEnabled());
            testgui::Shot(dlg, "mat_goods");
        }
        return IDOK;
    };
    EXPECT_EQ(MmdSearchGoods(nullptr, list), 0u);
    choose = true;
    using GoodsFn = MMDHANDLE (*)(void*, const CArray<MMDHANDLE, MMDHANDLE>&);
    EXPECT_EQ(reinterpret_cast<GoodsFn>(MmdGetProcByOrdinal(218))(nullptr, list), A(u"V1"));
}

} // namespace
