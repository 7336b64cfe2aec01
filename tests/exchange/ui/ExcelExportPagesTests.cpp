// The windows of the spreadsheet export pages: what they show, the rules as the user clicks and types, and the
// facade's export showing them after the choice.
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "exchange/model/ExchangeTypeDlg.h"
#include "exchange/model/Travex.h"
#include "exchange/ui/ExcelExportPages.h"
#include "win32/PromptService.h"

namespace {

// Acts in the modal window as a user would, then presses OK or Cancel.
class CWindowUser : public IPromptHandler
{
public:
    // Runs inside the modal window before `button` is handed back as its result.
    std::function<void(CDialog*)> act;
    UINT button = IDOK;
    CString choice; // the answer to the export choice
    int windows = 0;
    IPromptHandler* previous = nullptr;
    // The constructor installs this handler and keeps the one before it, and the destructor puts
    // that one back. Instances must therefore end in the reverse order of their creation, which
    // the scoped blocks of the facade case keep.
    CWindowUser() { previous = CPromptService::Instance().SetHandler(this); }
    ~CWindowUser() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        CPromptAnswer answer;
        // The export choice is answered through strPath; an empty `choice` means Cancel.
        if (r.kind == PromptKind::Custom && r.strId == u"CExportDlg") {
            answer.nResult = choice.IsEmpty() ? IDCANCEL : IDOK;
            answer.strPath = choice;
            // A second choice prompt is cancelled, which ends the export when Cancel in the page
            // window leads back to the choice (the -1 below).
            choice.Empty(); // a second round is cancelled
            return answer;
        }
        // Prompts other than custom windows get the default answer and are not counted in
        // `windows`.
        if (r.kind != PromptKind::Custom)
            return DefaultPromptAnswer(r);
        ++windows;
        CDialog* dlg = CDialog::GetModalDialog();
        testgui::Activate(dlg);
        if (act)
            act(dlg);
        answer.nResult = static_cast<int>(button);
        return answer;
    }
};

bool Checked(CDialog* dlg, UINT id)
{
    // Only BST_CHECKED counts, so an indeterminate box reads as unchecked.
    return ::SendMessage(dlg->GetDlgItem(static_cast<int>(id))->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(CDialog* dlg, UINT id)
{
    return dlg->GetDlgItem(static_cast<int>(id))->IsWindowEnabled();
}

// Clicks as a keyboard user would, with focus and then the space bar. A failed focus ends only
// this helper, not the calling case.
void Click(CDialog* dlg, UINT id)
{
    CWnd* control = dlg->GetDlgItem(static_cast<int>(id));
    ASSERT_TRUE(testgui::Focus(control));
    testgui::PressKey(VK_SPACE);
    testgui::Pump();
}

class ExcelPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("pages");
        // Each case sets up the facade afresh in its own temporary folder.
        CTravex::Initialize(CString::FromUtf8(m_dir), u"Tenvaro LV", nullptr, nullptr, u"Software\\PagesTest");
    }
    std::string m_dir;
};

TEST_F(ExcelPages, TypeRuleAsTheUserClicksAndTheValuesGoBackOnOk)
{
    // BidderFlag is static and read by the page window; it is reset at the end so later cases
    // start without a bidder.
    CTravex::BidderFlag = 1;
    CExcelExportDlg page;
    page.Text1 = u"Schule";
    // OnInitPage runs before the window opens, so the file name is built from Text1: the exchange
    // folder plus "Schule.xlsx".
    page.OnInitPage();
    CWindowUser user;
    user.act = [&](CDialog* dlg) {
        testgui::Shot(dlg, "excel-export-lv");
        EXPECT_TRUE(Checked(dlg, IDC_EXP_TYPE_LV));
        EXPECT_TRUE(Enabled(dlg, IDC_EXP_TYPE_PS));
        EXPECT_TRUE(Enabled(dlg, IDC_EXP_COVER));
        EXPECT_FALSE(Enabled(dlg, IDC_EXP_SKONTO));
        CString name;
        dlg->GetDlgItem(IDC_EXP_FILENAME)->GetWindowText(name);
        EXPECT_EQ(name, CTravex::ExchangeFolder() + u"Schule.xlsx"); // where the last exchange went
        // The cover is ticked while LV is chosen; the later switch to the price comparison greys
        // it.
        Click(dlg, IDC_EXP_COVER);
        Click(dlg, IDC_EXP_TYPE_PS);
        testgui::Shot(dlg, "excel-export-ps");
        EXPECT_TRUE(Checked(dlg, IDC_EXP_SHORTTEXT));
        EXPECT_FALSE(Enabled(dlg, IDC_EXP_SHORTTEXT));
        EXPECT_FALSE(Enabled(dlg, IDC_EXP_COVER));
        EXPECT_TRUE(Checked(dlg, IDC_EXP_IDEAL) && Checked(dlg, IDC_EXP_MIDDLE));
        EXPECT_TRUE(Enabled(dlg, IDC_EXP_SKONTO));
        Click(dlg, IDC_EXP_SKONTO);
        ASSERT_TRUE(testgui::Focus(dlg->GetDlgItem(IDC_EXP_FILENAME)));
        // The field is emptied first so it holds only the typed path.
        dlg->GetDlgItem(IDC_EXP_FILENAME)->SetWindowText(u"");
        testgui::Type(u"/tmp/vergleich.xlsx");
    };
    CExcelExportPage wnd(&page);
    EXPECT_EQ(wnd.DoModal(), IDOK);
    EXPECT_EQ(user.windows, 1);
    // Choice 1 is the price comparison, the second type button.
    EXPECT_EQ(page.Choice, 1);
    EXPECT_EQ(page.WithSkonto, 1);
    EXPECT_EQ(page.Values[VAL_SHORTTEXT_ONLY], 1);
    EXPECT_EQ(page.FilePath, u"/tmp/vergleich.xlsx");
    CTravex::BidderFlag = 0;
}

TEST_F(ExcelPages, WithoutABidderThePriceComparisonCannotBeChosen)
{
    CTravex::BidderFlag = 0;
    CExcelExportDlg page;
    // A preset price comparison without a bidder falls back to the LV, and even after Cancel the
    // page reads Choice 0.
    page.Choice = 1;
    CWindowUser user;
    user.act = [&](CDialog* dlg) {
        EXPECT_FALSE(Enabled(dlg, IDC_EXP_TYPE_PS));
        EXPECT_TRUE(Checked(dlg, IDC_EXP_TYPE_LV));
    };
    user.button = IDCANCEL;
    CExcelExportPage wnd(&page);
    EXPECT_EQ(wnd.DoModal(), IDCANCEL);
    EXPECT_EQ(page.Choice, 0);
}

TEST_F(ExcelPages, PlainPageRecalculationOnlyWithPrices)
{
    CExcelPlainExportDlg page;
    page.Text1 = u"Liste";
    page.OnInitPage();
    CWindowUser user;
    user.act = [&](CDialog* dlg) {
        testgui::Shot(dlg, "excel-plain-export");
        EXPECT_FALSE(Enabled(dlg, IDC_EXP_RECALC));
        Click(dlg, IDC_EXP_PRICES);
        EXPECT_TRUE(Enabled(dlg, IDC_EXP_RECALC));
        Click(dlg, IDC_EXP_RECALC);
        EXPECT_TRUE(Checked(dlg, IDC_EXP_RECALC));
        // Unticking the prices also clears the recalculation. The third click ticks the prices
        // again, so OK returns prices 1 and recalculation 0.
        Click(dlg, IDC_EXP_PRICES);
        EXPECT_FALSE(Checked(dlg, IDC_EXP_RECALC));
        EXPECT_FALSE(Enabled(dlg, IDC_EXP_RECALC));
        Click(dlg, IDC_EXP_PRICES);
    };
    CExcelPlainExportPage wnd(&page);
    EXPECT_EQ(wnd.DoModal(), IDOK);
    EXPECT_EQ(page.Values[VAL_WITH_PRICES], 1);
    EXPECT_EQ(page.Values[VAL_RECALC_SUMS], 0);
}

// The facade's export shows the chosen page's window after the choice; Cancel there goes back to the choice.
CzanExchangeParams* g_written = nullptr;
int g_writes = 0;
// Stands in for the host and hands a new CLvProject to the export as its data.
int FakeHost(CzanExchangeParams*, CzanExchangeData** data)
{
    *data = new CLvProject;
    return 1;
}
// Returns 1 only for an Excel export page with the cover ticked, so a result of 1 from Export
// proves that the click in the window reached the writer.
int FakeWriter(CzanExchangeParams* params, CzanExchangeData*)
{
    ++g_writes;
    g_written = params;
    return params->IsKindOf(RUNTIME_CLASS(CExcelExportDlg)) &&
                   static_cast<CExcelExportDlg*>(params)->WithCover == 1
               ? 1
               : 0;
}

TEST_F(ExcelPages, TheFacadeShowsThePageWindowAfterTheChoice)
{
    RegisterExcelExportWindows();
    CTravex::ExchangeFunc = &FakeHost;
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelExportDlg), &FakeWriter);
    // Counted from nought in this case (other cases of the process write too).
    g_writes = 0;
    // The host offers types 1 and 6.
    CArray<long, const long&> types;
    types.Add(1);
    types.Add(6);
    {
        CWindowUser user;
        user.choice = u"Typ=Excel";
        user.act = [&](CDialog* dlg) {
            // The choice asked for the file name: this window asks only for the options.
            EXPECT_FALSE(dlg->GetDlgItem(IDC_EXP_FILENAME)->IsWindowVisible());
            EXPECT_FALSE(dlg->GetDlgItem(IDC_EXP_BROWSE)->IsWindowVisible());
            EXPECT_TRUE(dlg->GetDlgItem(IDC_EXP_COVER)->IsWindowVisible());
            Click(dlg, IDC_EXP_COVER);
        };
        // Export returns the writer's result; one page window and one write are expected.
        EXPECT_EQ(CTravex::Export(types, u"lv"), 1);
        EXPECT_EQ(user.windows, 1);
        EXPECT_EQ(g_writes, 1);
    }
    {
        CWindowUser user;
        user.choice = u"Typ=Excel";
        user.button = IDCANCEL; // back to the choice, which is then cancelled
        // Cancel in the page window goes back to the choice, which the handler then cancels:
        // Export gives -1 and the writer is not called again.
        EXPECT_EQ(CTravex::Export(types, u"lv"), -1);
        EXPECT_EQ(user.windows, 1);
        EXPECT_EQ(g_writes, 1);
    }
    // The page windows and the fake writer are removed again, so other cases in the same process
    // do not meet them.
    CTravex::RegisterPageWindow(RUNTIME_CLASS(CExcelExportDlg), nullptr);
    CTravex::RegisterPageWindow(RUNTIME_CLASS(CExcelPlainExportDlg), nullptr);
    CTravex::RegisterWriter(RUNTIME_CLASS(CExcelExportDlg), nullptr);
}

} // namespace
