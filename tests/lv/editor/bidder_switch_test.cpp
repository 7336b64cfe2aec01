// Another current bidder, chosen in the bidder list (Projekt › Bieterkreis) or made by a D84 imported into a new
// bidder, while the bidder part is shown: every view of the bidder part follows at once (the tree's root, the
// bidder's address with its Name 1, the output view's values), and a Name 1 typed then renames the new current
// bidder, never the former one.
#include <filesystem>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "FormTyping.h"
#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/CDialog.h"
#include "dao/CDaoDatabase.h"
#include "exchange/ui/ExchangeChoiceWnd.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/MainFrame.h"
#include "lv/app/PSBieterDlg.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvValues.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"
#include "win32/PromptService.h"

namespace {

// The bidder list dialog makes the bidder with the given id current and closes with OK.
class CChooseBidder : public IPromptHandler
{
public:
    explicit CChooseBidder(long id) : m_id(id) { m_previous = CPromptService::Instance().SetHandler(this); }
    ~CChooseBidder() override { CPromptService::Instance().SetHandler(m_previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        auto* dlg = dynamic_cast<CPSBieterDlg*>(CDialog::GetModalDialog());
        if (r.kind != PromptKind::Custom || dlg == nullptr)
            return m_previous ? m_previous->Prompt(r) : DefaultPromptAnswer(r);
        ++shown;
        for (INT_PTR i = 0; i < dlg->GetTenderers().GetSize(); ++i)
            if (dlg->GetTenderers()[i].Id == m_id)
                dlg->ClickCell(static_cast<long>(i), CPSBieterDlg::ColName);
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
        CPromptAnswer a;
        a.nResult = IDOK;
        return a;
    }
    int shown = 0;

private:
    long m_id;
    IPromptHandler* m_previous = nullptr;
};

// The import's choice window filled as a person would, then OK; message boxes go to the script.
class CImportOffer : public IPromptHandler
{
public:
    explicit CImportOffer(const CString& text) : m_text(text) { m_previous = CPromptService::Instance().SetHandler(this); }
    ~CImportOffer() override { CPromptService::Instance().SetHandler(m_previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        if (r.kind != PromptKind::Custom)
            return script.Prompt(r);
        CPromptAnswer a;
        a.nResult = IDCANCEL;
        if (auto* wnd = dynamic_cast<CExchangeChoiceWnd*>(CDialog::GetModalDialog())) {
            wnd->ApplyText(m_text);
            a.nResult = IDOK;
        }
        return a;
    }
    CPromptScript script;

private:
    CString m_text;
    IPromptHandler* m_previous = nullptr;
};

class BidderSwitchTest : public EditorTest
{
protected:
    CString Name(long id) const
    {
        return LvVarText(PM()->Lookup(u"TD_Name", u"Tenderer", CString::Formatted(u"TD_ID = %ld", id)));
    }
    CPSProjectView* BidderView() const
    {
        return dynamic_cast<CPSProjectView*>(CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT));
    }
};

} // namespace

TEST_F(BidderSwitchTest, EveryViewOfTheBidderPartFollowsTheBidderMadeCurrentInTheList)
{
    ASSERT_TRUE(StartWith(MakeLv("bieterwechsel.zlv", 1, 1, 1, 3, 2)));
    const long first = PM()->GetCurrentTendererID();
    ASSERT_GT(first, 0);
    const long second = LvVarLong(PM()->Lookup(u"TD_ID", u"Tenderer", CString::Formatted(u"TD_ID <> %ld", first)));
    ASSERT_GT(second, 0);
    // Names of their own, told apart in every view.
    PM()->GetDatabase()->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_Name = 'Alpha Heizungsbau' WHERE TD_ID = %ld", first));
    PM()->GetDatabase()->Execute(CString::Formatted(u"UPDATE Tenderer SET TD_Name = 'Beta Sanitär' WHERE TD_ID = %ld", second));

    // The bidder part shown, its root selected.
    Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
    testgui::Pump();
    CLVTreeView* tree = Gui()->GetTendererTree();
    ASSERT_NE(tree, nullptr);
    tree->ReloadAll();
    tree->SelectItem(tree->GetRootItem());
    testgui::Pump();
    CPSProjectView* view = BidderView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetShownTenderer(), first);
    ASSERT_EQ(FormText(view->GetBidderAddress(), 1205), "Alpha Heizungsbau");

    // Projekt › Bieterkreis: the other one becomes current.
    {
        CChooseBidder choose(second);
        Frame()->SendMessage(WM_COMMAND, ID_TENDERER_LIST, 0);
        testgui::Pump();
        ASSERT_EQ(choose.shown, 1);
    }
    ASSERT_EQ(PM()->GetCurrentTendererID(), second);
    EXPECT_GE(tree->GetRootItem()->GetFormatItemText(tree).Find(u"Beta Sanitär"), 0)
        << tree->GetRootItem()->GetFormatItemText(tree).ToUtf8();
    EXPECT_EQ(view->GetShownTenderer(), second);
    EXPECT_EQ(FormText(view->GetBidderAddress(), 1205), "Beta Sanitär");
    const CString output = OutputText();
    EXPECT_GE(output.Find(u"kumulierte Werte Bieter \"Beta Sanitär\""), 0) << output.ToUtf8();
    EXPECT_LT(output.Find(u"Alpha Heizungsbau"), 0) << output.ToUtf8();
    Shot("bidder_switched");

    // Name 1 typed now renames the current bidder; the former keeps his name.
    TypeIntoField(view->GetBidderAddress(), 1205, u"Beta Sanitär und Heizung");
    EXPECT_EQ(Name(second), CString(u"Beta Sanitär und Heizung"));
    EXPECT_EQ(Name(first), CString(u"Alpha Heizungsbau"));
}

TEST_F(BidderSwitchTest, AnOfferImportedIntoANewBidderMakesEveryViewOfTheBidderPartShowHim)
{
#ifndef LVTOOL_PROGRAM
    GTEST_SKIP() << "lvtool is not built";
#else
    const CString lv = MakeLv("angebot_neu.zlv", 1, 1, 1, 3, 1);
    const long first = 1;
    // A bid of the LV as a contractor sends it (the D84 names him).
    const std::string d84 = testsupport::MakeTempDir("d84") + "/angebot.d84";
    {
        std::string out;
        ASSERT_EQ(testsupport::RunCommand(std::string("'") + LVTOOL_PROGRAM + "' export '" + lv.ToUtf8() + "' '" + d84 +
                                              "' --phase 84 2>&1",
                                          out),
                  0)
            << out;
        CDaoDatabase db;
        db.Open(lv);
        db.Execute(u"UPDATE Tenderer SET TD_Name = 'Alpha Heizungsbau'");
        db.Close();
    }
    // Imported from the bidder part, and from the LV part with the bidder part shown afterwards.
    for (const bool fromBidderPart : {true, false}) {
        SCOPED_TRACE(fromBidderPart ? "from the bidder part" : "from the LV part");
        const CString copy = CString::FromUtf8(testsupport::MakeTempDir("lvcopy") + "/angebot.zlv");
        std::filesystem::copy_file(lv.ToUtf8(), copy.ToUtf8());
        ASSERT_TRUE(StartWith(copy));
        ASSERT_EQ(PM()->GetCurrentTendererID(), first);
        CLVTreeView* tree = Gui()->GetTendererTree();
        ASSERT_NE(tree, nullptr);
        auto showBidderPart = [&]() {
            Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabTenderer);
            testgui::Pump();
            tree->SelectItem(tree->GetRootItem());
            testgui::Pump();
        };
        showBidderPart();
        CPSProjectView* view = BidderView();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(FormText(view->GetBidderAddress(), 1205), "Alpha Heizungsbau");
        if (!fromBidderPart) {
            Gui()->GetTabWnd()->SetCurSel(CLVGuiManager::TabLV);
            testgui::Pump();
        }
        {
            CImportOffer import(u"Typ=GAEB\nChoice=2\nBidderRadio=0\nFilePath=" + CString::FromUtf8(d84));
            Frame()->SendMessage(WM_COMMAND, ID_LV_IMPORT, 0);
            testgui::Pump();
        }
        const long added = PM()->GetCurrentTendererID();
        ASSERT_NE(added, first) << OutputText().ToUtf8();
        ASSERT_FALSE(Name(added).IsEmpty());
        if (!fromBidderPart)
            showBidderPart();
        EXPECT_GE(tree->GetRootItem()->GetFormatItemText(tree).Find(Name(added)), 0);
        EXPECT_EQ(view->GetShownTenderer(), added);
        EXPECT_EQ(FormText(view->GetBidderAddress(), 1205), Name(added).ToUtf8());
        // The output view says how the import went, or (the bidder part shown afterwards) the new bidder's values.
        const CString output = OutputText();
        EXPECT_LT(output.Find(u"Alpha Heizungsbau"), 0) << output.ToUtf8();
        if (!fromBidderPart) {
            EXPECT_GE(output.Find(Name(added)), 0) << output.ToUtf8();
        }
        TypeIntoField(view->GetBidderAddress(), 1205, u"Gamma GmbH");
        EXPECT_EQ(Name(added), CString(u"Gamma GmbH"));
        EXPECT_EQ(Name(first), CString(u"Alpha Heizungsbau"));
        Stop();
    }
#endif
}
