// The article set choice on a group of two sets of the small data set: the sets listed in their places with
// their texts, alternatives chosen by level, the caller's choice merged and reset, added lines deleted, what the
// three entry functions leave in the caller's list on OK, and the list untouched on cancel.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "afxui/CDialog.h"
#include "material/store/ArtikelSet.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/ChooseSetDlg.h"
#include "material/ui/MatUiResources.h"

namespace {

int g_callbackRuns = 0;

// A caller's level callback: the lines without group are ordered ten times.
void TimesTen(CArtikelSetList* list)
{
    ++g_callbackRuns;
    for (CArtikelSetItem* item : list->Items())
        item->m_fAnzahl *= 10;
}

class ChooseSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MmdUnloadAllDataSets();
        matfixture::BuildPipeMaker(testsupport::MakeTempDir("sets"));
        // The group: description and place per set; "Set-Alt" is hidden (flag 8).
        group = MmdCreateTable(nullptr, u"Heizungssets", MK_STRUCT, 1);
        const DWORD groupDef[] = {2, MK_STRING, MK_INTEGER};
        MmdSetTableStruct(group, groupDef);
        small = Set(u"Set-Klein", u"Heizkreis klein\nbis 10 kW", 2);
        large = Set(u"Set-Gross", u"Heizkreis groß", 1);
        MmdSetTableFlags(Set(u"Set-Alt", u"Alter Heizkreis", 3), 8, 0);
        // Small: the pipe by size (level 1: R20, level 2: R21: variants of one order number) as alternatives, a
        // valve, a fitting not ordered, an article without short text.
        Line(small, u"R20", 2, 1, 1, 1);
        Line(small, u"R21", 2, 1, 1, 2);
        Line(small, u"V1", 1, 0, 3, 0);
        Line(small, u"F11", 0, 0, 4, 0);
        Line(small, u"R99", 1, 0, 5, 0);
        Line(large, u"V2", 1, 0, 1, 0);
    }
    void TearDown() override { MmdUnloadAllDataSets(); }
    MMDTABLE Set(const char16_t* name, const char16_t* text, int place)
    {
        MMDTABLE t = matfixture::SetTable(group, name);
        const MMDHANDLE key = MmdGetTableHandle(t);
        MmdAddKey(group, key);
        MmdSetString(text, group, key, 0, 0);
        MmdSetInt(place, group, key, 0, 1);
        return t;
    }
    static void Line(MMDTABLE set, const char16_t* article, float qty, DWORD grp, int order, int level)
    {
        matfixture::SetLine(set, article, qty, grp, order, level);
    }
    std::string Dump() const { return matfixture::Dump(list); }
    static std::vector<CString> Entries(CChooseSetDlg* dlg)
    {
        std::vector<CString> out;
        for (int i = 0; i < dlg->Sets().GetCount(); ++i) {
            CString text;
            dlg->Sets().GetText(i, text);
            out.push_back(text);
        }
        return out;
    }
    static std::vector<std::string> Grid(CChooseSetDlg* dlg)
    {
        std::vector<std::string> rows;
        for (long r = 0; r < dlg->Grid().GetRowCount(); ++r)
            rows.push_back(dlg->Grid().GetCellText(r, 0).ToUtf8() + " " + dlg->Grid().GetCellText(r, 1).ToUtf8() + " " +
                           dlg->Grid().GetCellText(r, 2).ToUtf8());
        return rows;
    }
    static void Choose(CChooseSetDlg* dlg, int entry)
    {
        dlg->Sets().SetCurSel(entry);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MAT_LIST, LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(dlg->Sets().m_hWnd));
    }
    static void Click(CDialog* dlg, UINT id)
    {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(static_cast<int>(id))->m_hWnd));
    }
    static bool Enabled(CDialog* dlg, UINT id) { return dlg->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

    MMDTABLE group = nullptr, small = nullptr, large = nullptr;
    CArtikelSetList list;
};

} // namespace

TEST_F(ChooseSetTest, TheSetsStandInTheirPlacesAndTheLevelChoosesTheAlternative)
{
    ASSERT_TRUE(MmdIsAvailable(22) && MmdIsAvailable(115) && MmdIsAvailable(116));
    CDialogPlayer player;
    std::function<int(CChooseSetDlg*)> step;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CChooseSetDlg*>(d);
        return dlg ? step(dlg) : IDCANCEL;
    };
    step = [&](CChooseSetDlg* dlg) {
        CString title;
        dlg->GetWindowText(title);
        EXPECT_EQ(title, u"Set wählen");
        EXPECT_EQ(Entries(dlg), (std::vector<CString>{u"Heizkreis groß\n", u"Heizkreis klein\nbis 10 kW"}))
            << "in their places; the hidden set is left out";
        EXPECT_EQ(dlg->ChosenTable(), nullptr) << "nothing chosen yet";
        Choose(dlg, 1);
        // Level 2: the pipe group shows its level-2 line; the article without short text is named.
        EXPECT_EQ(Grid(dlg), (std::vector<std::string>{"2 R21 ROHRE VERZINKT Bund", "1 V1 Kugelhahn DN 15",
                                                       "0 F11 T-Stück 15", "1 R99 KEIN KURZTEXT: R99"}));
        EXPECT_TRUE(Enabled(dlg, IDC_MAT_ADD));
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_RESET));
        testgui::Shot(dlg, "mat_choose_set");
        return IDOK;
    };
    using ChooseFn = int (*)(CArtikelSetList*, MMDTABLE, LPCTSTR, LPCTSTR, int, int, BOOL);
    EXPECT_EQ(reinterpret_cast<ChooseFn>(MmdGetProcByOrdinal(22))(&list, nullptr, u"Heizungssets", u"Set wählen", 2, 2,
                                                                  FALSE),
              IDOK);
    EXPECT_EQ(Dump(), "R21 x2; V1 x1; F11 x0; R99 x1; ");
    EXPECT_EQ(list.m_pTable, small);
    EXPECT_EQ(list.m_bValid, 1);

    // At level 1 the other alternative; the list's own set is preselected (the group found from it).
    step = [&](CChooseSetDlg* dlg) {
        EXPECT_EQ(dlg->ChosenTable(), small);
        EXPECT_EQ(dlg->Sets().GetCurSel(), 1);
        return IDOK;
    };
    list.RemoveAll();
    EXPECT_EQ(MmdChooseArticleSet(&list, nullptr, u"", u"Set wählen", 1, 1, FALSE), IDOK);
    EXPECT_EQ(Dump(), "R20 x2; V1 x1; F11 x0; R99 x1; ");
}

TEST_F(ChooseSetTest, TheCallersChoiceIsMergedResetAndLeftAsItWasOnCancel)
{
    // The caller had the small set with another valve quantity and an article of its own.
    list.m_pTable = small;
    list.AddArticle(2, matfixture::Article(u"R20"), ASF_DEFAULT);
    list.AddArticle(5, matfixture::Article(u"V1"), 0);
    list.AddArticle(1, matfixture::Article(u"F10"), 0);
    list.m_bValid = 0;
    const std::string before = Dump();
    CDialogPlayer player;
    std::function<int(CChooseSetDlg*)> step;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CChooseSetDlg*>(d);
        return dlg ? step(dlg) : IDCANCEL;
    };
    step = [&](CChooseSetDlg* dlg) {
        EXPECT_EQ(dlg->ChosenTable(), small);
        EXPECT_EQ(Grid(dlg),
                  (std::vector<std::string>{"2 R20 ROHR 20 verzinkt", "5 V1 Kugelhahn DN 15", "0 F11 T-Stück 15",
                                            "1 R99 KEIN KURZTEXT: R99", "1 F10 Winkel 90 Grad"}));
        EXPECT_EQ(dlg->Grid().GetCellState(1, 0), GCS_MARKED) << "the changed quantity";
        EXPECT_EQ(dlg->Grid().GetCellState(4, 0), GCS_MARKED) << "the caller's own article";
        EXPECT_TRUE(Enabled(dlg, IDC_MAT_RESET));
        // The caller's own article can be deleted, a set line cannot.
        dlg->Grid().SetCurrentRow(1, TRUE);
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_DELETE));
        dlg->Grid().SetCurrentRow(4, TRUE);
        EXPECT_TRUE(Enabled(dlg, IDC_MAT_DELETE));
        Click(dlg, IDC_MAT_DELETE);
        EXPECT_EQ(dlg->Grid().GetRowCount(), 4);
        testgui::Shot(dlg, "mat_choose_set_merged");
        // Switching to the other set and back keeps the edit.
        Choose(dlg, 0);
        EXPECT_EQ(Grid(dlg), (std::vector<std::string>{"1 V2 Rückschlagventil DN 20"}));
        Choose(dlg, 1);
        EXPECT_EQ(dlg->Grid().GetRowCount(), 4);
        EXPECT_EQ(dlg->Grid().GetCellText(1, 0), u"5");
        return IDCANCEL;
    };
    EXPECT_EQ(MmdChooseArticleSet(&list, nullptr, u"", u"Set", 1, 1, FALSE), IDCANCEL);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(list.m_pTable, small);

    // "Zurücksetzen" builds the set afresh with the valid mark; OK takes it.
    step = [&](CChooseSetDlg* dlg) {
        Click(dlg, IDC_MAT_RESET);
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_RESET));
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_DELETE));
        EXPECT_EQ(dlg->Grid().GetCellText(1, 0), u"1");
        return IDOK;
    };
    EXPECT_EQ(MmdChooseArticleSet(&list, nullptr, u"", u"Set", 1, 1, FALSE), IDOK);
    EXPECT_EQ(Dump(), "R20 x2; V1 x1; F11 x0; R99 x1; ");
    EXPECT_EQ(list.m_bValid, 1);

    // The hidden buttons.
    step = [&](CChooseSetDlg* dlg) {
        for (UINT id : {IDC_MAT_ADD, IDC_MAT_DELETE, IDC_MAT_RESET})
            EXPECT_FALSE(dlg->GetDlgItem(static_cast<int>(id))->IsWindowVisible()) << id;
        return IDCANCEL;
    };
    EXPECT_EQ(MmdChooseArticleSet(&list, nullptr, u"", u"Set", 1, 1, TRUE), IDCANCEL);
}

TEST_F(ChooseSetTest, TheSetsOfTheListsTableAndTheVariantFormWithItsLevelAndCallback)
{
    CDialogPlayer player;
    std::function<int(CChooseSetDlg*)> step;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CChooseSetDlg*>(d);
        return dlg ? step(dlg) : IDCANCEL;
    };
    // 116: the list's table is the group; the chosen set's handle becomes the set article, the table stays.
    list.m_pTable = group;
    step = [&](CChooseSetDlg* dlg) {
        EXPECT_EQ(Entries(dlg).size(), 2u);
        Choose(dlg, 0);
        return IDOK;
    };
    using ChooseOfFn = int (*)(CArtikelSetList*, LPCTSTR, int, int, BOOL);
    EXPECT_EQ(reinterpret_cast<ChooseOfFn>(MmdGetProcByOrdinal(116))(&list, u"Set", 0, 0, FALSE), IDOK);
    EXPECT_EQ(list.m_pTable, group);
    EXPECT_EQ(list.m_hSetArticle, MmdGetTableHandle(large));
    EXPECT_EQ(Dump(), "V2 x1; ");

    // 115 at level 2 with a first entry: the variant of level 2, the callback on the lines without group, the
    // line of quantity 0 last; the texts come from "KurzText" (none here: the table names).
    list.Reset();
    g_callbackRuns = 0;
    step = [&](CChooseSetDlg* dlg) {
        EXPECT_EQ(Entries(dlg), (std::vector<CString>{u"Kein Set\n", u"Set-Gross\n", u"Set-Klein\n"}));
        EXPECT_EQ(dlg->Sets().GetCurSel(), 0) << "the first entry without a set in the list";
        EXPECT_FALSE(Enabled(dlg, IDC_MAT_ADD));
        Choose(dlg, 2);
        EXPECT_EQ(Grid(dlg), (std::vector<std::string>{"2 R21 ROHRE VERZINKT Bund", "10 V1 Kugelhahn DN 15",
                                                       "10 R99 KEIN KURZTEXT: R99", "0 F11 T-Stück 15"}));
        EXPECT_EQ(dynamic_cast<CChooseSetDlg2*>(dlg)->RowText(0), u"ROHRE VERZINKT Bund")
            << "the other variant is of another level: no choice";
        testgui::Shot(dlg, "mat_choose_set2");
        return IDOK;
    };
    using Choose2Fn =
        int (*)(CArtikelSetList*, MMDTABLE, LPCTSTR, LPCTSTR, LPCTSTR, float, CMatArtikelSet2::LevelCallback, BOOL);
    EXPECT_EQ(reinterpret_cast<Choose2Fn>(MmdGetProcByOrdinal(115))(&list, nullptr, u"Heizungssets", u"Set",
                                                                    u"Kein Set", 2.0F, &TimesTen, FALSE),
              IDOK);
    EXPECT_EQ(g_callbackRuns, 2) << "once per set";
    EXPECT_EQ(Dump(), "R21 x2; V1 x10; R99 x10; F11 x0; ");
    EXPECT_EQ(list.m_pTable, small);
    EXPECT_EQ(list.m_fLevel, 2.0F);

    // The first entry chosen: no set.
    step = [&](CChooseSetDlg* dlg) {
        Choose(dlg, 0);
        return IDOK;
    };
    EXPECT_EQ(MmdChooseArticleSet2(&list, nullptr, u"Heizungssets", u"Set", u"Kein Set", 2.0F, nullptr, FALSE), IDOK);
    EXPECT_EQ(list.m_pTable, nullptr);
    EXPECT_EQ(Dump(), "");
}
