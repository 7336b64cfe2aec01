// Surcharges of a calculated project ("Kalkulation" of a title) and the bidder part's project view: percentages
// typed become price factors and are shown as percentages again, list rows are added, changed and deleted, an
// unresolved position text is marked, the column layout survives hiding; the bidder view shows the current bidder's
// address and rebates, follows another current bidder, and its rebate grid keeps its computed columns read-only and
// says why it marks a reference that names no position;
// saving while an address field is still being typed in stores it without a message; the bidder part changes the
// project's data, contract and texts (not its head) also while the bidders keep the LV locked.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "FormTyping.h"
#include "GuiHarness.h"
#include "comm/Utils/DaoUtils.h"
#include "framework/GuiManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVProjectView.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVKalkZuschlag.h"
#include "lv/editor/LVRtfEdit.h"
#include "lv/editor/LVTreeView.h"
#include "lv/editor/LVEditor.h"
#include "lv/editor/WordPadView.h"
#include "uiext/zanTabWnd.h"
#include "win32/RtfText.h"

namespace {

class SurchargesTest : public EditorTest
{
protected:
    // A cell typed as the grid hands it to its owner; whether the owner took it.
    static bool SetCell(CGridCtrl& grid, long row, int col, const COleVariant& value)
    {
        COleVariant v = value;
        return grid.Notify(GN_SETCELL, row, col, &v).bAccepted != FALSE;
    }
    double Factor(const char16_t* field, long row)
    {
        COleVariant v;
        PM()->GetAdditionalFieldValue(v, row, field);
        return LvVarDouble(v, -1.0);
    }
    // The bidder tab chosen and its root selected, as a click does: the bidder part's project view.
    CPSProjectView* EnterBidderPart()
    {
        Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
        testgui::Pump();
        CLVTreeView* tree = Gui()->GetTendererTree();
        if (tree == nullptr)
            return nullptr;
        tree->SelectItem(tree->GetRootItem());
        testgui::Pump();
        return dynamic_cast<CPSProjectView*>(CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT));
    }
    std::vector<std::string> Tabs(CzanTabWnd* tabs) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < tabs->GetTabCount(); ++i)
            out.push_back(tabs->GetTabText(i).ToUtf8());
        return out;
    }
};

} // namespace

TEST_F(SurchargesTest, PercentagesBecomeFactorsRowsComeAndGoAndTheLayoutSurvivesHiding)
{
    ASSERT_TRUE(StartWith(MakeLv("zuschlag.zlv", 1, 1, 2, 3)));
    // The project becomes calculated through its "Beleg Art".
    Select(NodeAt({}));
    auto* project = dynamic_cast<CLVProjectView*>(CLVEditorPanes::GetView(LVPANE_PROJECT));
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(testgui::Focus(project->GetDlgItem(IDC_PRJ_FORMTYPE)));
    testgui::PressKey(VK_DOWN);
    testgui::PressTab();
    testgui::Pump();
    ASSERT_TRUE(LvVarBool(PM()->Lookup(u"PRJ_IsCalculated", u"Project", u""))) << "kalkuliert chosen";

    Select(NodeAt({0, 0, 1}));
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Tabs(edit->GetTabs()), (std::vector<std::string>{"Vortext", "Positionen", "Kalkulation", "Nachtext"}));
    auto* view = dynamic_cast<CLVKalkZuschlag*>(edit->GetSurcharges());
    ASSERT_NE(view, nullptr);
    edit->GetTabs()->SetCurSel(view);
    testgui::Pump();

    // The general surcharges: 10 % material is the factor 1.1; 7,5 % labour 1.075.
    TypeIntoField(view, IDC_KZ_MATERIAL, u"10");
    TypeIntoField(view, IDC_KZ_FEE, u"7,5");
    EXPECT_NEAR(LvVarDouble(PM()->Lookup(u"PRJ_MaterialAdditional", u"Project", u"")), 1.1, 1e-9);
    EXPECT_NEAR(LvVarDouble(PM()->Lookup(u"PRJ_FeeAdditional", u"Project", u"")), 1.075, 1e-9);
    view->GetTarget().ForceReload();
    view->Reload();
    EXPECT_EQ(FormText(view, IDC_KZ_MATERIAL), "10,00");
    EXPECT_EQ(FormText(view, IDC_KZ_FEE), "7,50");

    // A new row: no text, 0 % and 0 %, stored as factors 1.
    CGridCtrl& grid = view->GetGrid();
    ASSERT_EQ(grid.GetRowCount(), 0);
    ASSERT_TRUE(testgui::Focus(&grid));
    testgui::PressKey(VK_INSERT);
    testgui::Pump();
    ASSERT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Additional", u""), 1);
    EXPECT_EQ(grid.GetCellText(0, 0), CString());
    EXPECT_EQ(grid.GetCellText(0, 1), CString(u"0"));
    EXPECT_NEAR(Factor(u"AD_MaterialAdditional", 0), 1.0, 1e-12);

    // Percentages typed in the cells, as numbers or German texts; a text that is no number is refused.
    struct Case
    {
        int col;
        COleVariant typed;
        const char16_t* field;
        double factor;
        const char16_t* shown;
    };
    const Case cases[] = {{1, COleVariant(10.0), u"AD_MaterialAdditional", 1.1, u"10"},
                          {2, COleVariant(CString(u"12,5")), u"AD_FeeAdditional", 1.125, u"12,5"},
                          {1, COleVariant(CString(u"-20")), u"AD_MaterialAdditional", 0.8, u"-20"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(SetCell(grid, 0, c.col, c.typed));
        EXPECT_NEAR(Factor(c.field, 0), c.factor, 1e-9);
        EXPECT_EQ(grid.GetCellText(0, c.col), CString(c.shown));
    }
    EXPECT_FALSE(SetCell(grid, 0, 2, COleVariant(CString(u"viel"))));
    EXPECT_NEAR(Factor(u"AD_FeeAdditional", 0), 1.125, 1e-9) << "a refused text changes nothing";

    // A position text that names no position is marked; a stored factor of 0 shows 0 %.
    EXPECT_TRUE(SetCell(grid, 0, 0, COleVariant(CString(u"99.99.99"))));
    EXPECT_EQ(grid.GetCellText(0, 0), CString(u"99.99.99"));
    EXPECT_EQ(grid.GetCellState(0, 0), GCS_MARKED);
    PM()->SetAdditionalFieldValue(COleVariant(0.0), 0, u"AD_FeeAdditional");
    EXPECT_EQ(grid.GetCellText(0, 2), CString(u"0"));
    Shot("surcharges_title");

    // Hidden and shown again: the column widths the user set stay.
    grid.SetColumnWidth(0, 260);
    view->ShowWindow(SW_HIDE);
    grid.SetColumnWidth(0, 40);
    EXPECT_TRUE(grid.LoadLayout(u"\\Zuschlag"));
    EXPECT_EQ(grid.GetColumnWidth(0), 260);

    // F6 deletes the row.
    edit->GetTabs()->SetCurSel(view);
    grid.SetCurrentRow(0);
    view->SendMessage(WM_COMMAND, ID_LIST_DELETE, 0);
    testgui::Pump();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Additional", u""), 0);
}

TEST_F(SurchargesTest, BidderViewShowsTheCurrentBiddersAddressAndRebatesAndFollowsAnotherOne)
{
    ASSERT_TRUE(StartWith(MakeLv("bieter.zlv", 1, 1, 1, 3, 2)));
    const long first = PM()->GetCurrentTendererID();
    ASSERT_GT(first, 0);
    const long second =
        LvVarLong(PM()->Lookup(u"TD_ID", u"Tenderer", CString::Formatted(u"TD_ID <> %ld", first)));
    ASSERT_GT(second, 0);

    auto* view = EnterBidderPart();
    ASSERT_NE(view, nullptr);
    CLVTreeView* tree = Gui()->GetTendererTree();
    EXPECT_EQ(Gui()->GetCurrentUpperView(), view);
    EXPECT_EQ(Tabs(view->GetTabs()),
              (std::vector<std::string>{"Bieter", "Rabatte", "Projektdaten", "Vertrag", "Vortext", "Nachtext"}));
    EXPECT_EQ(view->GetShownTenderer(), first);
    auto name = [&](long id) {
        return LvVarText(PM()->Lookup(u"TD_Name", u"Tenderer", CString::Formatted(u"TD_ID = %ld", id))).ToUtf8();
    };
    CPSBieterAddress* address = view->GetBidderAddress();
    EXPECT_EQ(FormText(address, 1205), name(first));
    EXPECT_FALSE(address->GetDlgItem(1045)->IsWindowEnabled()) << "the branch is not edited here";

    // The bidder's own row takes what is typed, also with the LV locked by its bidders.
    ASSERT_TRUE(PM()->IsLvLocked());
    TypeIntoField(address, 1259, u"Fürstenwall 3");
    EXPECT_EQ(LvVarText(PM()->Lookup(u"TD_Street", u"Tenderer", CString::Formatted(u"TD_ID = %ld", first))),
              CString(u"Fürstenwall 3"));
    EXPECT_TRUE(LvVarText(PM()->Lookup(u"TD_Street", u"Tenderer", CString::Formatted(u"TD_ID = %ld", second)))
                    .IsEmpty() ||
                LvVarText(PM()->Lookup(u"TD_Street", u"Tenderer", CString::Formatted(u"TD_ID = %ld", second))) !=
                    CString(u"Fürstenwall 3"));

    // Rebates: the overall rebate in the head, a rebate row in the grid whose computed columns stay read-only.
    CPSBieterRabatt* rebates = view->GetRebates();
    view->GetTabs()->SetCurSel(rebates);
    testgui::Pump();
    TypeIntoField(rebates, IDC_RB_REBATE, u"3");
    EXPECT_NEAR(LvVarDouble(PM()->Lookup(u"TD_Rebate", u"Tenderer", CString::Formatted(u"TD_ID = %ld", first))), 3.0,
                1e-9);
    CGridCtrl& grid = rebates->GetGrid();
    const long rows = grid.GetRowCount();
    ASSERT_TRUE(testgui::Focus(&grid));
    testgui::PressKey(VK_INSERT);
    testgui::Pump();
    ASSERT_EQ(grid.GetRowCount(), rows + 1);
    EXPECT_TRUE(SetCell(grid, rows, 0, COleVariant(CString(u"2,5"))));
    EXPECT_NEAR(LvVarDouble(grid.GetCellValue(rows, 0)), 2.5, 1e-9);
    EXPECT_FALSE(SetCell(grid, rows, 2, COleVariant(99.0))) << "the price is computed";
    EXPECT_FALSE(SetCell(grid, rows, 3, COleVariant(99.0))) << "the surcharge is computed";
    EXPECT_FALSE(grid.IsCellEditable(rows, 2));
    EXPECT_EQ(DaoCount(PM()->GetDatabase(), u"*", u"Rebate", CString::Formatted(u"RB_TD_ID = %ld", first)), rows + 1);
    Shot("bidderview_rebates");

    // The project data in the bidder part are the project's.
    view->GetTabs()->SetCurSel(view->GetProjectData());
    EXPECT_EQ(FormText(view->GetProjectData(), 1228), LvVarText(PM()->Lookup(u"PRJ_Street", u"Project", u"")).ToUtf8());

    // Another current bidder: entering the bidder part again shows its address and its rebates.
    ASSERT_TRUE(PM()->SetCurrentTenderer(second));
    Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabLV);
    testgui::Pump();
    Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
    testgui::Pump();
    tree->ReloadAll();
    tree->SelectItem(tree->GetRootItem());
    testgui::Pump();
    EXPECT_EQ(view->GetShownTenderer(), second);
    EXPECT_EQ(FormText(address, 1205), name(second));
    EXPECT_EQ(rebates->GetGrid().GetRowCount(),
              DaoCount(PM()->GetDatabase(), u"*", u"Rebate", CString::Formatted(u"RB_TD_ID = %ld", second)));
    view->GetTabs()->SetCurSel(address);
    Shot("bidderview_address");
}

// A rebate row whose positions cannot be named is marked, and the user who typed the reference reads why: a number
// without its title and the levels above is relative, a blank names nothing; the number of a title clears the
// mark without a word.
TEST_F(SurchargesTest, ARebateRowThatNamesNoPositionIsMarkedAndSaysWhy)
{
    ASSERT_TRUE(StartWith(MakeLv("rabattverweis.zlv", 1, 1, 1, 3, 1)));
    auto* view = EnterBidderPart();
    ASSERT_NE(view, nullptr);
    CPSBieterRabatt* rebates = view->GetRebates();
    view->GetTabs()->SetCurSel(rebates);
    testgui::Pump();
    CGridCtrl& grid = rebates->GetGrid();
    const long row = grid.GetRowCount();
    ASSERT_TRUE(testgui::Focus(&grid));
    testgui::PressKey(VK_INSERT);
    testgui::Pump();
    ASSERT_EQ(grid.GetRowCount(), row + 1);
    ASSERT_TRUE(SetCell(grid, row, 0, COleVariant(CString(u"5"))));
    struct Case
    {
        const char16_t* typed;
        const char16_t* message; // null: none
        bool marked;
    };
    const Case cases[] = {
        {u"10", u"Rabatte dürfen nur absolute Verweise auf Positionen enthalten.", true},
        {u"1.1.1", nullptr, false},
        {u" ", u"Rabatte müssen auf Positionen verweisen.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.typed).ToUtf8());
        m_prompts->Clear();
        if (c.message != nullptr)
            m_prompts->Answer(IDOK, c.message);
        EXPECT_TRUE(SetCell(grid, row, 1, COleVariant(CString(c.typed))));
        testgui::Pump();
        EXPECT_EQ(m_prompts->Count(), c.message != nullptr ? 1u : 0u);
        EXPECT_TRUE(m_prompts->Unexpected().empty());
        EXPECT_EQ(m_prompts->Pending(), 0u);
        if (c.message != nullptr && m_prompts->Count() == 1) {
            EXPECT_EQ(m_prompts->Shown()[0].nStyle & MB_ICONSTOP, static_cast<unsigned>(MB_ICONSTOP));
        }
        EXPECT_EQ(grid.GetCellState(row, 1) == GCS_MARKED, c.marked);
    }
    Shot("bidderview_rebate_marked");
}

TEST_F(SurchargesTest, SavingWhileAnAddressFieldIsBeingTypedStoresItWithoutAMessage)
{
    // Typed into the field and not left (it keeps the focus), then saved as the menu saves.
    auto typeAndSave = [&](CWnd* form, UINT id, const CString& text, const char* what) {
        CWnd* field = form->GetDlgItem(id);
        ASSERT_NE(field, nullptr) << what;
        ASSERT_TRUE(testgui::Focus(field)) << what;
        field->SendMessage(EM_SETSEL, 0, -1);
        testgui::Type(text);
        testgui::Pump();
        const size_t before = m_prompts->Count();
        Menu(ID_FILE_SAVE);
        testgui::Pump();
        for (size_t i = before; i < m_prompts->Count(); ++i)
            ADD_FAILURE() << what << ": message on saving: " << m_prompts->Texts()[i].ToUtf8();
        EXPECT_FALSE(PM()->IsModified()) << what;
        EXPECT_EQ(FormText(form, id), text.ToUtf8()) << what;
    };

    // The project's builder address in the LV part (an LV without bidders, so not locked).
    const CString lv = MakeLv("projekt_save.zlv", 1, 1, 1, 2);
    ASSERT_TRUE(StartWith(lv));
    Select(NodeAt({}));
    auto* project = dynamic_cast<CLVProjectView*>(CLVEditorPanes::GetView(LVPANE_PROJECT));
    ASSERT_NE(project, nullptr);
    CLVProjectAddress* builder = project->GetAddressViews()[1];
    project->GetTabs()->SetCurSel(builder);
    testgui::Pump();
    typeAndSave(builder, 1205, u"Stadtwerke Neuss", "project's address");
    Stop();
    ASSERT_TRUE(StartWith(lv));
    EXPECT_EQ(LvVarText(PM()->Lookup(u"ADR_Name", u"Address", u"ADR_ID = 'BH'")), CString(u"Stadtwerke Neuss"));
    Stop();

    // The current bidder's address in the bidder part.
    const CString path = MakeLv("bieter_save.zlv", 1, 1, 1, 2, 1);
    ASSERT_TRUE(StartWith(path));
    const long bidder = PM()->GetCurrentTendererID();
    ASSERT_GT(bidder, 0);
    auto* view = EnterBidderPart();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(OutputText().Find(u"kumulierte Werte Bieter"), 0) << OutputText().ToUtf8();
    typeAndSave(view->GetBidderAddress(), 1259, u"Am Wehrhahn 7", "bidder's address");
    // The address's context names no node: the output view still shows the bidder's sums.
    EXPECT_GE(OutputText().Find(u"kumulierte Werte Bieter"), 0) << OutputText().ToUtf8();
    Stop();
    ASSERT_TRUE(StartWith(path));
    EXPECT_EQ(LvVarText(PM()->Lookup(u"TD_Street", u"Tenderer", CString::Formatted(u"TD_ID = %ld", bidder))),
              CString(u"Am Wehrhahn 7"));
}

TEST_F(SurchargesTest, BidderPartChangesTheProjectsDataContractAndTextsButNotItsHead)
{
    const CString path = MakeLv("bieter_projekt.zlv", 1, 1, 1, 2, 2);
    ASSERT_TRUE(StartWith(path));
    ASSERT_TRUE(PM()->IsLvLocked()) << "bidders lock the LV";
    const std::string name = LvVarText(PM()->Lookup(u"PRJ_Name", u"Project", u"")).ToUtf8();
    auto* view = EnterBidderPart();
    ASSERT_NE(view, nullptr);

    // The head names the tendered project: typing there changes nothing.
    TypeIntoField(view, IDC_PRJ_NAME, u"Anderes Projekt");
    EXPECT_EQ(LvVarText(PM()->Lookup(u"PRJ_Name", u"Project", u"")).ToUtf8(), name);

    // Project data, pre-text, post-text and contract are the project's, typed here as in the LV part.
    view->GetTabs()->SetCurSel(view->GetProjectData());
    testgui::Pump();
    TypeIntoField(view->GetProjectData(), 1228, u"Bahnhofstraße 9");
    EXPECT_EQ(LvVarText(PM()->Lookup(u"PRJ_Street", u"Project", u"")), CString(u"Bahnhofstraße 9"));
    auto typeText = [&](CView* page, CWordPadView* pad, const CString& text) {
        ASSERT_GE(view->GetTabs()->SetCurSel(page), 0);
        testgui::Pump();
        ASSERT_NE(pad, nullptr);
        ASSERT_TRUE(testgui::Focus(pad));
        pad->SendMessage(EM_SETSEL, 0, -1);
        testgui::Type(text);
    };
    typeText(view->GetPreText(), view->GetPreText()->GetRtfEdit()->GetView(), u"Vorbemerkung für Bieter");
    typeText(view->GetPostText(), view->GetPostText()->GetRtfEdit()->GetView(), u"Schlussbemerkung");
    typeText(view->GetContract(), view->GetContract()->GetRtfEdit()->GetView(), u"Vertragsstrafe 0,2 % je Tag");
    Shot("bidderview_contract");
    Menu(ID_FILE_SAVE);
    testgui::Pump();
    EXPECT_FALSE(PM()->IsModified());
    Stop();

    // Reopened: the LV part shows what was typed in the bidder part (read-only there, the LV being locked).
    ASSERT_TRUE(StartWith(path));
    auto stored = [&](const char16_t* field) { return RtfPlainText(LvVarText(PM()->Lookup(field, u"Project", u""))); };
    EXPECT_EQ(stored(u"PRJ_PreText"), CString(u"Vorbemerkung für Bieter"));
    EXPECT_EQ(stored(u"PRJ_PostText"), CString(u"Schlussbemerkung"));
    EXPECT_EQ(stored(u"PRJ_Contract"), CString(u"Vertragsstrafe 0,2 % je Tag"));
    EXPECT_EQ(LvVarText(PM()->Lookup(u"PRJ_Name", u"Project", u"")).ToUtf8(), name);
    Select(NodeAt({}));
    auto* project = dynamic_cast<CLVProjectView*>(CLVEditorPanes::GetView(LVPANE_PROJECT));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(FormText(project->GetProjectData(), 1228), "Bahnhofstraße 9");
    EXPECT_TRUE(project->GetProjectData()->IsReadOnly());
}
