// The goods basket on an article set of the small data set: the caller's list merged into the set's choice,
// quantities and alternatives edited, articles added through the search or the catalogue pane and deleted, and
// what OK and cancel leave in the caller's list.
#include <functional>

#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "MatArticleFixture.h"
#include "MatDialogPlayer.h"
#include "TestHome.h"
#include "afxui/CDialog.h"
#include "material/store/ArtikelSet.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmdRegistry.h"
#include "material/ui/BasketDlg.h"
#include "material/ui/MatUiResources.h"
#include "win32/PromptService.h"

namespace {

class BasketDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        matfixture::BuildPipeMaker(testsupport::MakeTempDir("basket"));
        // A set: a pipe with its alternative (group 1), a valve (group 2).
        set = matfixture::SetTable(nullptr, u"Set-Heizung");
        Line(u"R20", 2, 1, 1);
        Line(u"R21", 2, 1, 2);
        Line(u"V1", 1, 2, 3);
        CMatArtikelSet choice;
        choice.Build(set, 0, 0, 0);
        choice.AppendTo(list);
        list.m_pTable = set;
        list.m_bValid = 1;
    }
    void TearDown() override { MmdUnloadAllDataSets(); }
    void Line(const char16_t* article, float qty, DWORD group, int order)
    {
        matfixture::SetLine(set, article, qty, group, order);
    }
    std::string Dump() const { return matfixture::Dump(list); }
    static void Click(CDialog* dlg, UINT id)
    {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(static_cast<int>(id))->m_hWnd));
    }
    static void SetCell(CWarenkorbDlg* dlg, long row, int col, const COleVariant& value)
    {
        COleVariant v = value;
        dlg->Grid().Notify(GN_SETCELL, row, col, &v);
    }
    static void SelectRow(CWarenkorbDlg* dlg, long row)
    {
        dlg->Grid().SetCurrentRow(row, TRUE);
    }

    MMDTABLE set = nullptr;
    CArtikelSetList list;
};

TEST_F(BasketDialogTest, UnchangedQuantitiesKeepTheValidMarkAndAChangedOneClearsIt)
{
    ASSERT_TRUE(MmdIsAvailable(114) && MmdIsAvailable(214));
    ASSERT_EQ(Dump(), "R20 x2; V1 x1; ");
    CDialogPlayer player;
    std::function<int(CWarenkorbDlg*)> step;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CWarenkorbDlg*>(d);
        return dlg ? step(dlg) : IDCANCEL;
    };
    step = [&](CWarenkorbDlg* dlg) {
        CString title;
        dlg->GetWindowText(title);
        EXPECT_EQ(title, u"Korb");
        EXPECT_EQ(dlg->Grid().GetRowCount(), 2);
        EXPECT_EQ(dlg->Grid().GetCellText(0, 1), u"R20");
        // The group of two lines offers both texts after its own.
        EXPECT_EQ(dlg->RowText(0), u"ROHR 20 verzinkt|ROHR 20 verzinkt|ROHRE VERZINKT Bund|");
        EXPECT_EQ(dlg->Grid().GetCellText(1, 2), u"Kugelhahn DN 15");
        testgui::Shot(dlg, "mat_basket");
        return IDOK;
    };
    using BasketFn = int (*)(CArtikelSetList*, LPCTSTR);
    EXPECT_EQ(reinterpret_cast<BasketFn>(MmdGetProcByOrdinal(114))(&list, u"Korb"), IDOK);
    EXPECT_EQ(list.m_bValid, 1);
    EXPECT_EQ(Dump(), "R20 x2; V1 x1; ");

    // A quantity typed, the group's other line chosen by its text: the mark goes, the item is changed.
    step = [&](CWarenkorbDlg* dlg) {
        SetCell(dlg, 1, 0, COleVariant(CString(u"3")));
        SetCell(dlg, 0, 2, COleVariant(CString(u"ROHRE VERZINKT Bund")));
        EXPECT_EQ(dlg->Grid().GetCellState(1, 0), GCS_MARKED);
        return IDOK;
    };
    EXPECT_EQ(MmdEditBasket(&list, u"Korb"), IDOK);
    EXPECT_EQ(list.m_bValid, 0);
    EXPECT_EQ(Dump(), "R21 x2; V1 x3 changed; ");
    // Cancel leaves the list as it is.
    step = [&](CWarenkorbDlg* dlg) {
        SetCell(dlg, 1, 0, COleVariant(CString(u"7")));
        return IDCANCEL;
    };
    EXPECT_EQ(MmdEditBasket(&list, u"Korb"), IDCANCEL);
    EXPECT_EQ(Dump(), "R21 x2; V1 x3 changed; ");
}

TEST_F(BasketDialogTest, AnAddedArticleCanBeDeletedAgainASetArticleCannot)
{
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        if (auto* search = dynamic_cast<CGblArtSrchDlg*>(d)) {
            search->SetDlgItemText(IDC_MAT_FINDTEXT, u"Winkel");
            Click(search, IDC_MAT_SEARCH);
            return IDOK;
        }
        auto* dlg = dynamic_cast<CWarenkorbDlg*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        CWnd* del = dlg->GetDlgItem(IDC_MAT_DELETE);
        SelectRow(dlg, 1);
        EXPECT_FALSE(del->IsWindowEnabled());
        Click(dlg, IDC_MAT_ADD);
        EXPECT_EQ(dlg->Grid().GetRowCount(), 3);
        EXPECT_EQ(dlg->Grid().GetCellText(2, 1), u"F10");
        EXPECT_EQ(dlg->Grid().GetCurrentRow(), 2);
        EXPECT_TRUE(del->IsWindowEnabled());
        // A set row refuses the grid's delete; the added row goes with "Löschen".
        EXPECT_FALSE(dlg->Grid().Notify(GN_DELETEROW, 0, 0).bAccepted);
        Click(dlg, IDC_MAT_DELETE);
        EXPECT_EQ(dlg->Grid().GetRowCount(), 2);
        // Added again and kept.
        Click(dlg, IDC_MAT_ADD);
        return IDOK;
    };
    EXPECT_EQ(MmdEditBasket(&list, u"Korb"), IDOK);
    EXPECT_EQ(Dump(), "R20 x2; V1 x1; F10 x1 added; ");
    EXPECT_EQ(list.m_bValid, 0);
}

TEST_F(BasketDialogTest, TheCataloguePaneOpensAndClosesAroundTheBasketAndAddsItsArticle)
{
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CWarenkorbDlgEx*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        testgui::Activate(dlg);
        CRect closed;
        dlg->GetWindowRect(&closed);
        dlg->MoveWindow(300, 200, closed.Width(), closed.Height());
        dlg->GetWindowRect(&closed);
        EXPECT_FALSE(dlg->GetDlgItem(IDC_MAT_LIST)->IsWindowVisible());
        Click(dlg, IDC_MAT_PANE_TOGGLE);
        CRect open;
        dlg->GetWindowRect(&open);
        EXPECT_TRUE(dlg->IsPaneOpen());
        EXPECT_GT(open.Width(), closed.Width());
        // Half on each side where the screen has room; the left edge never leaves it.
        const QRect screen = testgui::Widget(dlg)->screen()->availableGeometry();
        if (closed.left - (open.Width() - closed.Width()) / 2 >= screen.left() && open.right <= screen.right() + 1) {
            EXPECT_NEAR(open.left + open.Width() / 2.0, closed.left + closed.Width() / 2.0, 1.0) << "half on each side";
        }
        EXPECT_GE(open.left, screen.left());
        CString label;
        dlg->GetDlgItemText(IDC_MAT_PANE_TOGGLE, label);
        EXPECT_EQ(label, u"Katalog\r\nschließen");
        // The pane lists "Art-Nr. number" and the text; "<<" takes the selected entry.
        EXPECT_FALSE(dlg->GetDlgItem(IDC_MAT_ADD)->IsWindowEnabled());
        dlg->SetDlgItemText(IDC_MAT_FINDTEXT, u"Rückschlag");
        Click(dlg, IDC_MAT_SEARCH);
        CString entry;
        dlg->Browser().m_List.GetText(dlg->Browser().m_List.GetCurSel(), entry);
        EXPECT_EQ(entry, u"Art-Nr. V2\nRückschlagventil DN 20");
        EXPECT_TRUE(dlg->GetDlgItem(IDC_MAT_ADD)->IsWindowEnabled());
        Click(dlg, IDC_MAT_ADD);
        EXPECT_EQ(dlg->Grid().GetCellText(2, 1), u"V2");
        testgui::Shot(dlg, "mat_basket_pane");
        Click(dlg, IDC_MAT_PANE_TOGGLE);
        CRect again;
        dlg->GetWindowRect(&again);
        EXPECT_EQ(again, closed);
        return IDOK;
    };
    EXPECT_EQ(MmdEditBasketEx(&list, u"Korb"), IDOK);
    EXPECT_EQ(Dump(), "R20 x2; V1 x1; V2 x1 added; ");
}

// A basket that names no data set (the program's own, empty at first): the catalogue pane offers the data sets that
// are switched on, one of them shown with its goods groups and articles; a search that finds nothing says so, Return
// in "Suchen nach:" searches instead of ending the basket; the widened dialog keeps its left edge on the screen.
TEST_F(BasketDialogTest, AnEmptyBasketsCataloguePaneBrowsesTheDataSetsThatAreOnAndSaysWhatItDoesNotFind)
{
    const MMDHANDLE valve = matfixture::Article(u"V1");
    // A second maker's data set, switched off: it is offered nowhere.
    matfixture::BuildPipeMaker(testsupport::MakeTempDir("basketoff"), u"Abgeschaltet GmbH");
    CMatLibrary::Instance().Current()->SetActive(false);
    CArtikelSetList basket;
    CDialogPlayer player;
    player.play = [&](CDialog* d) {
        auto* dlg = dynamic_cast<CWarenkorbDlgEx*>(d);
        if (dlg == nullptr)
            return IDCANCEL;
        testgui::Activate(dlg);
        Click(dlg, IDC_MAT_PANE_TOGGLE);
        testgui::Pump();
        EXPECT_TRUE(dlg->Catalogues().IsWindowVisible());
        EXPECT_EQ(dlg->Catalogues().GetCount(), 1) << "only the data set that is on";
        EXPECT_EQ(dlg->Browser().m_Tabs.GetItemCount(), 3);
        EXPECT_GT(dlg->Browser().m_List.GetCount(), 0);
        // The dialog's left columns stay on the screen.
        CRect open;
        dlg->GetWindowRect(&open);
        const QRect screen = testgui::Widget(dlg)->screen()->availableGeometry();
        EXPECT_GE(open.left, screen.left()) << "the pane widened the dialog off the screen";
        // A word that stands nowhere: said in the dialog, which stays open with the word.
        CWnd* find = dlg->GetDlgItem(IDC_MAT_FINDTEXT);
        EXPECT_TRUE(testgui::Focus(find));
        testgui::Type(u"Nirgends");
        testgui::PressKey(VK_RETURN);
        testgui::Pump();
        EXPECT_TRUE(dlg->IsWindowVisible()) << "Return in the search field ended the basket";
        CString said, typed;
        dlg->GetDlgItemText(IDC_MAT_FINDRESULT, said);
        dlg->GetDlgItemText(IDC_MAT_FINDTEXT, typed);
        EXPECT_EQ(said, u"Kein Artikel gefunden.");
        EXPECT_EQ(typed, u"Nirgends");
        // A word that stands in a text: found with Return, taken with "<<".
        dlg->SetDlgItemText(IDC_MAT_FINDTEXT, CString());
        EXPECT_TRUE(testgui::Focus(find));
        testgui::Type(u"Kugelhahn");
        testgui::PressKey(VK_RETURN);
        testgui::Pump();
        EXPECT_TRUE(dlg->IsWindowVisible());
        dlg->GetDlgItemText(IDC_MAT_FINDRESULT, said);
        EXPECT_EQ(said, u"");
        EXPECT_EQ(dlg->Browser().GetSelectedArticle(), valve);
        Click(dlg, IDC_MAT_ADD);
        testgui::Shot(dlg, "mat_basket_empty_pane");
        return IDOK;
    };
    EXPECT_EQ(MmdEditBasketEx(&basket, u"Warenkorb"), IDOK);
    EXPECT_EQ(player.runs, 1);
    EXPECT_EQ(matfixture::Dump(basket), "V1 x1 added; ");
}

} // namespace
