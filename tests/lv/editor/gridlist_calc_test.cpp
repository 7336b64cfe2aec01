// The calculation input dialog pricing a position, and the bidder grid taking an offer.
#include <gtest/gtest.h>

#include "GridListTest.h"
#include "afxui/CComboBox.h"
#include "afxui/CDialog.h"
#include "afxui/CMenu.h"
#include "dao/CDaoRecordset.h"
#include "exchange/calc/Kalk.h"
#include "lv/editor/LVDlgKalkInput.h"
#include "lv/editor/LVGridIds.h"

namespace {

// Plays the user in the calculation dialog: types into fields, leaves them, reads what they show, presses a button.
class CKalkFiller : public IPromptHandler
{
public:
    // Run on the open modal dialog whenever a custom prompt arrives; it plays the user's part and
    // may end the dialog itself.
    std::function<void(CDialog*)> play;
    IPromptHandler* previous = nullptr;
    // Installs this filler as the prompt handler for as long as it lives and keeps the one it
    // replaced, which the destructor puts back, so fillers nest by scope.
    CKalkFiller() { previous = CPromptService::Instance().SetHandler(this); }
    ~CKalkFiller() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        // Prompts of any other kind go on to the replaced handler, or to the default answer when
        // there was none.
        if (r.kind != PromptKind::Custom)
            return previous ? previous->Prompt(r) : DefaultPromptAnswer(r);
        CPromptAnswer a;
        a.nResult = IDCANCEL;
        if (CDialog* dlg = CDialog::GetModalDialog()) {
            play(dlg);
            // A dialog still having its window after the play was not ended by it, so the answer
            // is IDCANCEL; a dialog the play closed answers IDOK.
            a.nResult = dlg->m_hWnd ? IDCANCEL : IDOK;
        }
        return a;
    }
    // Types a text into a field and leaves it, as the user does.
    static void Enter(CDialog* dlg, UINT id, const CString& text)
    {
        dlg->SetDlgItemText(static_cast<int>(id), text);
        // Setting the text alone leaves the dialog unaware of it; the kill-focus notification is
        // what makes it read and recompute the field, as when the user leaves it.
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(dlg->GetDlgItem(static_cast<int>(id))->m_hWnd));
    }
    static CString Shown(CDialog* dlg, UINT id)
    {
        CString text;
        dlg->GetDlgItemText(static_cast<int>(id), text);
        return text;
    }
};

class GridCalcTest : public GridListTest
{
};

TEST_F(GridCalcTest, TheDialogPricesAPositionByMaterialWageAndOtherCosts)
{
    ASSERT_TRUE(CzanKalk::Initialize(true));
    // The project flag is set before the grid opens, so the manager reports a calculated project
    // to the dialog and to calcItem below.
    OpenGrid(Spec(0), true, 1150, 620, u"UPDATE Project SET PRJ_IsCalculated = True");
    ASSERT_TRUE(pm->IsProjectCalculated());
    Show(CLVGridList::GRID_LV, 0);
    Grid().SetCurrentCell(0, 0);
    CKalkFiller filler;
    std::vector<CString> seen;
    filler.play = [&](CDialog* dlg) {
        CKalkFiller::Enter(dlg, IDC_KALK_LISTPRICE, u"100");
        // List price 100 with rebate 20 makes the purchase price 100 × 0,8 = 80,00, the second
        // value read.
        CKalkFiller::Enter(dlg, IDC_KALK_REBATE, u"20");
        seen.push_back(CKalkFiller::Shown(dlg, IDC_KALK_LISTPRICE));
        seen.push_back(CKalkFiller::Shown(dlg, IDC_KALK_PURCHASE));
        // Entering the purchase price works backwards: (100 − 75) / 100 gives the rebate 25,00
        // read next.
        CKalkFiller::Enter(dlg, IDC_KALK_PURCHASE, u"75");
        seen.push_back(CKalkFiller::Shown(dlg, IDC_KALK_REBATE));
        CKalkFiller::Enter(dlg, IDC_KALK_WAGEUNITS, u"1,5");
        seen.push_back(CKalkFiller::Shown(dlg, IDC_KALK_WAGEUNITS));
        testgui::Shot(dlg, "grid_kalk_dialog");
        dlg->SendMessage(WM_COMMAND, IDOK, 0);
    };
    grid->SendMessage(WM_COMMAND, MAKEWPARAM(ID_GRID_CALC_INPUT, 0), 0);
    testgui::Pump();
    EXPECT_EQ(seen, (std::vector<CString>{u"100,00", u"80,00", u"25,00", u"1,50"}));
    const CString field = Pos(1, u"POS_CalcField");
    EXPECT_NE(field.Find(u"MR:100,00/25,00"), -1) << field.ToUtf8();
    // Without wage and other types in the item calculation ("L:0/?", "S:0/?") the position is priced by its
    // material: list price less the rebate.
    EXPECT_EQ(Pos(1, u"POS_CalcField, POS_Time, POS_EP, POS_Material, POS_Fee"), u"MR:100,00/25,00|0|75|75|0");
    // POS_EkRebate holds the purchase factor 75 / 100 = 0.75, not the rebate percentage.
    EXPECT_EQ(Pos(1, u"POS_CalcType, POS_ListEP, POS_EkRebate"), u"K|100|0.75");

    // The stored prices are what the item calculation makes of the stored calculation.
    const CString stored = Pos(1, u"POS_EP, POS_GP, POS_Material");
    {
        CDaoRecordset rs(&Db());
        // A dynaset is opened so calcItem can write the position's prices back into the record it
        // is given.
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 1", 0);
        CString text;
        CzanKalk::calcItem(1, &rs, pm->IsProjectCalculated(), text, pm->GetCurrency());
        rs.Close();
    }
    EXPECT_EQ(Pos(1, u"POS_EP, POS_GP, POS_Material"), stored);
    EXPECT_NE(stored, u"16.75|16.75|11.25") << "the position was priced anew";
}

TEST_F(GridCalcTest, DialogEdgeCasesOfRatePurchasePriceAndKeys)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    CLVDlgKalkInput dlg(grid);
    // The dialog is built directly, with no list price and two rebate groups: an empty one first
    // and RG1 with factor 0.6.
    dlg.m_dListPrice = 0;
    dlg.m_Groups = {tRabattGruppe{}, tRabattGruppe{u"RG1", 0.6}};
    CKalkFiller filler;
    std::vector<CString> seen;
    filler.play = [&](CDialog* d) {
        // Without a list price the purchase price gives no rate.
        CKalkFiller::Enter(d, IDC_KALK_REBATE, u"10");
        CKalkFiller::Enter(d, IDC_KALK_PURCHASE, u"50");
        // Purchase 50 against list price 0 leaves the rebate at the 10,00 typed before, with no
        // division by zero.
        seen.push_back(CKalkFiller::Shown(d, IDC_KALK_REBATE));
        // A group sets its rate; the empty group none.
        CKalkFiller::Enter(d, IDC_KALK_LISTPRICE, u"200");
        auto* groups = static_cast<CComboBox*>(d->GetDlgItem(IDC_KALK_REBATEGROUP));
        groups->SetCurSel(1);
        d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_KALK_REBATEGROUP, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(groups->m_hWnd));
        // RG1 on list price 200: rebate (1 − 0.6) × 100 = 40,00 and purchase 200 × 0.6 = 120,00.
        seen.push_back(CKalkFiller::Shown(d, IDC_KALK_REBATE) + u" " + CKalkFiller::Shown(d, IDC_KALK_PURCHASE));
        groups->SetCurSel(0);
        d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_KALK_REBATEGROUP, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(groups->m_hWnd));
        // The empty group sets rate 0 and so purchase equals the list price, 200,00.
        seen.push_back(CKalkFiller::Shown(d, IDC_KALK_REBATE) + u" " + CKalkFiller::Shown(d, IDC_KALK_PURCHASE));
        // Return moves on; F7 confirms.
        d->GetDlgItem(IDC_KALK_LISTPRICE)->SetFocus();
        MSG msg{};
        msg.hwnd = d->GetDlgItem(IDC_KALK_LISTPRICE)->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        // A hand-built key-down is fed through PreTranslateMessage; true means the dialog consumed
        // the key instead of letting default dialog handling run.
        EXPECT_TRUE(d->PreTranslateMessage(&msg));
        seen.push_back(testgui::FocusWnd() == d->GetDlgItem(IDC_KALK_LISTPRICE) ? u"stayed" : u"moved");
        msg.wParam = VK_F7;
        // F7 confirms, so the dialog closes and DoModal returns IDOK.
        EXPECT_TRUE(d->PreTranslateMessage(&msg));
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, (std::vector<CString>{u"10,00", u"40,00 120,00", u"0,0 200,00", u"moved"}));
    EXPECT_DOUBLE_EQ(dlg.m_dListPrice, 200);
    // The last group chosen was the empty one, so the factor stays at 1.0 and no group name is
    // stored.
    EXPECT_DOUBLE_EQ(dlg.m_dFactor, 1.0);
    EXPECT_EQ(dlg.m_strGroup, u"");
}

TEST_F(GridCalcTest, TheBidderGridTakesAnOfferAndTheBiddersSumsFollow)
{
    OpenGrid(Spec(2));
    Show(CLVGridList::GRID_BIDDER, 0, 3, 1);
    auto offer = [&](long position) {
        return Row(CString::Formatted(u"SELECT OF_EP, OF_GP, OF_Offered FROM Offer WHERE OF_POS_ID = %ld AND OF_TD_ID = 1",
                                      position));
    };
    // The bidder's sums are recomputed before each read, so the net reflects the offer just typed.
    auto bidderNet = [&] {
        pm->CalcTenderer(1);
        return Row(u"SELECT TS_Net FROM TendererStructure WHERE TS_TD_ID = 1 AND TS_ST_ID = 3");
    };
    const CString netBefore = bidderNet();
    // Row 4 (position 7, kind C) with quantity 7: a unit price makes the total.
    TypeInto(6, u"OF_EP", u"12,5");
    // The unit price times the quantity 7 gives the total: 12,5 × 7 = 87,5.
    EXPECT_EQ(offer(7), u"12.5|87.5|True");
    EXPECT_EQ(Cell(6, u"OF_GP"), u"87,50");
    EXPECT_NE(bidderNet(), netBefore) << "the bidder's sums follow";

    // Not offered through the row's menu.
    AfxSetPopupMenuHook([&](const std::vector<CMenu::Item>& items, CWnd*) {
        for (const CMenu::Item& item : items)
            if (item.nID == ID_BIDDER_OFFERED) {
                EXPECT_TRUE(item.nFlags & MF_CHECKED);
            }
        return ID_BIDDER_OFFERED;
    });
    Grid().SetCurrentCell(6, Column(u"OF_EP"));
    Grid().Notify(GN_RCLICK, 6, Column(u"OF_EP"));
    // Unhooked at once so no later menu is answered by this choice.
    AfxSetPopupMenuHook(nullptr);
    EXPECT_EQ(Row(u"SELECT OF_Offered FROM Offer WHERE OF_POS_ID = 7 AND OF_TD_ID = 1"), u"False");
    EXPECT_EQ(Cell(6, u"OF_GP"), u"Nicht angeboten");
    // Taking one offer back marks the bidder itself as not offering everything.
    EXPECT_EQ(Row(u"SELECT TD_NotOffered FROM Tenderer WHERE TD_ID = 1"), u"True");
    testgui::Shot(m_frame, "grid_bidder_offer");
}

} // namespace
