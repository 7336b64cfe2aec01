// Dialogs built from templates in code, run modally through the prompt service; message boxes; settings.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "GuiHarness.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/CPropertySheet.h"
#include "win32/Profile.h"
#include "win32/PromptService.h"

namespace dialog_test {

// IDD_TEST's template is registered in SetUpTestSuite; the control ids are reused by the templates
// built in later tests.
constexpr UINT IDD_TEST = 9100;
constexpr int IDC_NAME = 1001;
constexpr int IDC_COUNT = 1002;
constexpr int IDC_KIND = 1003;

// Holds the values the dialog edits; DoDataExchange moves them into the controls at initialisation
// and back when OK is accepted.
class CTestDialog : public CDialog
{
    DECLARE_DYNAMIC(CTestDialog)
public:
    CTestDialog() : CDialog(IDD_TEST) {}
    // "Vorgabe" is what the filler reads as the shown name and what a cancelled run must leave in
    // place.
    CString m_strName = u"Vorgabe";
    int m_nCount = 3;
    int m_nKind = 1;
    int m_nInit = 0;
    bool m_bKindsRight = false;

    // Counts its calls, checks that GetDlgItem returns objects of the right control classes, and
    // fills the combo before the base call. That order matters: the base call puts the members
    // into the controls, and index 1 in m_nKind needs the items to exist.
    BOOL OnInitDialog() override
    {
        ++m_nInit;
        // A control reached through its id is an object of its own class, as the casts of dialog code expect.
        m_bKindsRight = GetDlgItem(IDC_KIND)->IsKindOf(RUNTIME_CLASS(CComboBox)) &&
                        GetDlgItem(IDC_NAME)->IsKindOf(RUNTIME_CLASS(CEdit));
        auto* pBox = static_cast<CComboBox*>(GetDlgItem(IDC_KIND));
        pBox->AddString(u"A");
        pBox->AddString(u"B");
        pBox->AddString(u"C");
        return CDialog::OnInitDialog();
    }
    // Runs in both directions; DDV_MinMaxInt after the count's DDX_Text rejects values outside
    // 1..10, e.g. the 99 typed in the validation test, which keeps OK from ending the dialog.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, m_strName);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
        DDV_MinMaxInt(pDX, m_nCount, 1, 10);
        DDX_CBIndex(pDX, IDC_KIND, m_nKind);
    }
};
IMPLEMENT_DYNAMIC(CTestDialog, CDialog)

// Answers the dialog as a person would: fills fields, then presses a button.
class CDialogFiller : public IPromptHandler
{
public:
    // An empty name or count leaves that field as the dialog filled it.
    CString name;
    CString count;
    UINT button = IDOK;
    // The name field's text as the dialog showed it, read before any change.
    CString shownName;
    CString promptId;
    IPromptHandler* previous = nullptr;
    // Installs itself as the prompt handler and keeps the previous one, which the destructor puts
    // back, so the handler is in effect only while the filler object lives.
    CDialogFiller() { previous = CPromptService::Instance().SetHandler(this); }
    ~CDialogFiller() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        CPromptAnswer a;
        // Prompts other than the custom dialog prompt, such as the range-check message box, get
        // the default answer.
        if (r.kind != PromptKind::Custom)
            return DefaultPromptAnswer(r);
        promptId = r.strId;
        // The prompt is raised while DoModal runs, so the dialog in its modal loop is available
        // here.
        CDialog* pDlg = CDialog::GetModalDialog();
        pDlg->GetDlgItemText(IDC_NAME, shownName);
        if (!name.IsEmpty())
            pDlg->SetDlgItemText(IDC_NAME, name);
        if (!count.IsEmpty())
            pDlg->SetDlgItemText(IDC_COUNT, count);
        // The button command is sent synchronously, so OK's data exchange and validation run
        // before Prompt returns its result.
        pDlg->SendMessage(WM_COMMAND, button, 0);
        a.nResult = static_cast<int>(button);
        return a;
    }
};

class DialogTest : public ::testing::Test
{
protected:
    // Registers the template once for every test in the suite; each builder call gives a control
    // id and its x, y, width and height.
    static void SetUpTestSuite()
    {
        CDialogTemplate tpl(u"Testdialog", 200, 100);
        tpl.Static(u"Name:", static_cast<UINT>(IDC_STATIC), 5, 5, 40, 10)
            .Edit(IDC_NAME, 50, 5, 100, 12)
            .Edit(IDC_COUNT, 50, 20, 40, 12)
            .Combo(IDC_KIND, 50, 35, 60, 60)
            .Button(u"OK", IDOK, 50, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
            .Button(u"Abbrechen", IDCANCEL, 100, 80, 40, 14);
        AfxRegisterDialogTemplate(IDD_TEST, tpl);
    }
};

TEST_F(DialogTest, OkTakesTheControlValuesIntoTheMembers)
{
    CTestDialog dlg;
    CDialogFiller filler;
    filler.name = u"Neuer Name";
    filler.count = u"7";
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The custom prompt carries the dialog's class name as its id, which scripted answers also key
    // on.
    EXPECT_EQ(filler.promptId, u"CTestDialog");
    EXPECT_EQ(filler.shownName, u"Vorgabe") << "OnInitDialog put the members into the controls";
    EXPECT_EQ(dlg.m_nInit, 1);
    EXPECT_TRUE(dlg.m_bKindsRight);
    EXPECT_EQ(dlg.m_strName, u"Neuer Name");
    EXPECT_EQ(dlg.m_nCount, 7);
    // The combo was left alone, so the index put in at initialisation (1) comes back unchanged.
    EXPECT_EQ(dlg.m_nKind, 1);
    EXPECT_EQ(dlg.m_hWnd, nullptr) << "the window goes when DoModal returns";
}

TEST_F(DialogTest, CancelAndScriptedAnswersLeaveOrTakeTheMembers)
{
    {
        CTestDialog dlg;
        CDialogFiller filler;
        // Cancel skips the data exchange, so the typed "verworfen" never reaches m_strName.
        filler.name = u"verworfen";
        filler.button = IDCANCEL;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_strName, u"Vorgabe");
    }
    {
        // A plain scripted answer ends the dialog the same way.
        CTestDialog dlg;
        CPromptScript script;
        CPromptAnswer ok;
        ok.nResult = IDOK;
        // Answers the custom prompt with IDOK without touching the controls, so the OK exchange
        // reads back the defaults the dialog put there.
        script.AnswerWith(PromptKind::Custom, ok, u"CTestDialog");
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_strName, u"Vorgabe");
        EXPECT_TRUE(script.Unexpected().empty());
    }
}

TEST_F(DialogTest, AValueThatFailsValidationKeepsTheDialogFromEndingWithOk)
{
    CTestDialog dlg;
    CDialogFiller filler;
    // 99 is outside the range 1..10 that DoDataExchange enforces.
    filler.count = u"99";
    // The range message is a message box; the filler answers it with its default. The dialog stays open
    // after the refused OK, so the scripted run ends it as cancelled.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, MessageBoxesGoThroughThePromptService)
{
    CPromptScript script;
    // The scripted IDNO, keyed by "speichern", becomes AfxMessageBox's return value, and the
    // script records the style the box was shown with.
    script.Answer(IDNO, u"speichern");
    EXPECT_EQ(AfxMessageBox(u"Wirklich speichern?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].nStyle, MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST_F(DialogTest, ProfileSettingsLiveUnderTheRegistryKeyOfTheApplication)
{
    // Entry names are matched without regard to case ("pfad" finds "Pfad", "ZAHL" finds "Zahl"),
    // and a missing entry returns the given default, here 5.
    CWinApp app(u"Produkt");
    app.SetRegistryKey(u"Firma");
    EXPECT_EQ(GetProfileRegistryKey(), u"Software\\Firma\\Produkt");
    EXPECT_TRUE(app.WriteProfileString(u"Settings", u"Pfad", u"/daten"));
    EXPECT_TRUE(app.WriteProfileInt(u"Settings", u"Zahl", 42));
    EXPECT_EQ(app.GetProfileString(u"Settings", u"pfad"), u"/daten");
    EXPECT_EQ(app.GetProfileInt(u"Settings", u"ZAHL", 0), 42u);
    EXPECT_EQ(app.GetProfileInt(u"Settings", u"fehlt", 5), 5u);
    EXPECT_EQ(AfxGetApp(), &app);
}

} // namespace dialog_test

namespace dialog_test {

// IDD_KEYS is registered again with a different layout by a later test in this suite.
constexpr UINT IDD_KEYS = 9101;
constexpr UINT IDD_NOBUTTONS = 9102;

// Counts how the dialog is asked to end instead of ending.
class CKeyDialog : public CDialog
{
public:
    explicit CKeyDialog(UINT nID) : CDialog(nID) {}
    int m_nOk = 0;
    int m_nCancel = 0;
    // Both overrides only count and never end the dialog, which is why it must still be visible
    // after Return and Escape.
    void OnOK() override { ++m_nOk; }
    void OnCancel() override { ++m_nCancel; }
};

TEST(DialogKeysTest, ReturnAndEscapeAskTheDialogObjectToEnd)
{
    CDialogTemplate keys(u"Tasten", 200, 100);
    keys.Edit(IDC_NAME, 5, 5, 100, 12)
        .Button(u"OK", IDOK, 50, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 100, 80, 40, 14);
    AfxRegisterDialogTemplate(IDD_KEYS, keys);
    CDialogTemplate bare(u"Ohne Knöpfe", 200, 100);
    bare.Edit(IDC_NAME, 5, 5, 100, 12).Edit(IDC_COUNT, 5, 20, 100, 12);
    AfxRegisterDialogTemplate(IDD_NOBUTTONS, bare);

    // The second template has no buttons at all, so Return must still map to OK without a default
    // button to press.
    for (UINT id : {IDD_KEYS, IDD_NOBUTTONS}) {
        SCOPED_TRACE(id);
        CKeyDialog dlg(id);
        // Created modeless, so the test drives it with simulated keys instead of a modal loop.
        ASSERT_TRUE(dlg.Create(id));
        testgui::Activate(&dlg);
        ASSERT_TRUE(testgui::Focus(dlg.GetDlgItem(IDC_NAME)));
        testgui::PressKey(VK_RETURN);
        EXPECT_EQ(dlg.m_nOk, 1) << "Return is the default command, with or without a default button";
        testgui::PressKey(VK_ESCAPE);
        EXPECT_EQ(dlg.m_nCancel, 1);
        EXPECT_TRUE(dlg.IsWindowVisible()) << "the dialog object decides whether it ends";
    }
}

// Records the commands the dialog receives.
class CCommandDialog : public CDialog
{
public:
    explicit CCommandDialog(UINT nID) : CDialog(nID) {}
    std::vector<UINT> m_commands;                     // commands (buttons, Return, Escape)
    std::vector<std::pair<UINT, UINT>> m_notifications; // control id and code of what controls told
    // The high word of wParam is the notification code, the low word the id; Return and Escape
    // arrive as IDOK and IDCANCEL with BN_CLICKED's code. Returning TRUE without calling the base
    // keeps the dialog from ending.
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        if (HIWORD(wParam) == BN_CLICKED)
            m_commands.push_back(LOWORD(wParam));
        else
            m_notifications.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
};

// An edit control tells its dialog when the keyboard comes and goes (a typed entry is complete when it leaves).
TEST(DialogKeysTest, AnEditTellsItsDialogWhenTheFocusComesAndGoes)
{
    constexpr UINT IDD_FOCUSNOTES = 9105;
    constexpr UINT IDC_OTHER = 1011;
    CDialogTemplate tpl(u"Fokus", 200, 100);
    tpl.Edit(IDC_NAME, 5, 5, 100, 12).Edit(IDC_OTHER, 5, 25, 100, 12);
    AfxRegisterDialogTemplate(IDD_FOCUSNOTES, tpl);
    CCommandDialog dlg(IDD_FOCUSNOTES);
    ASSERT_TRUE(dlg.Create(IDD_FOCUSNOTES));
    testgui::Activate(&dlg);
    ASSERT_TRUE(testgui::Focus(dlg.GetDlgItem(IDC_NAME)));
    // Clearing drops whatever focus notifications came from giving the first edit the focus.
    dlg.m_notifications.clear();
    testgui::PressKey(VK_TAB);
    const std::vector<std::pair<UINT, UINT>> expected{{IDC_NAME, EN_KILLFOCUS}, {IDC_OTHER, EN_SETFOCUS}};
    std::vector<std::pair<UINT, UINT>> focus;
    // Other edit notifications may also arrive, so only the focus pair is compared.
    for (const auto& n : dlg.m_notifications)
        if (n.second == EN_KILLFOCUS || n.second == EN_SETFOCUS)
            focus.push_back(n);
    EXPECT_EQ(focus, expected);
}

// A dialog inside another (a page in a choice dialog) has no Return or Escape of its own: the outer dialog gets
// them, its default button's command.
TEST(DialogKeysTest, ReturnInAChildDialogIsTheOuterDialogsDefault)
{
    constexpr UINT IDD_OUTER = 9106;
    CDialogTemplate outer(u"Aussen", 200, 120);
    outer.Button(u"OK", IDOK, 50, 100, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 100, 100, 40, 14);
    AfxRegisterDialogTemplate(IDD_OUTER, outer);
    // Empty caption and WS_CHILD make this template a page to embed, not a window of its own.
    CDialogTemplate inner(CString(), 180, 60);
    inner.m_dwStyle = WS_CHILD;
    inner.Edit(IDC_NAME, 5, 5, 100, 12);
    CCommandDialog dlg(IDD_OUTER);
    ASSERT_TRUE(dlg.Create(IDD_OUTER));
    CCommandDialog page(0);
    ASSERT_TRUE(page.CreateIndirect(inner, &dlg));
    QWidget* pageWidget = AfxWidgetFromHwnd(page.m_hWnd);
    // The page's widget is moved into the outer dialog's widget, so key handling sees it as part
    // of that dialog.
    pageWidget->setParent(AfxWidgetFromHwnd(dlg.m_hWnd), Qt::Widget);
    pageWidget->show();
    testgui::Activate(&dlg);
    ASSERT_TRUE(testgui::Focus(page.GetDlgItem(IDC_NAME)));
    testgui::PressKey(VK_RETURN);
    testgui::PressKey(VK_ESCAPE);
    // Both keys pressed in the page's edit reach the outer dialog as its OK and Cancel commands,
    // and the page itself records none.
    EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDOK, IDCANCEL}));
    EXPECT_TRUE(page.m_commands.empty());
    EXPECT_TRUE(pageWidget->isVisible());
}

TEST(DialogKeysTest, ReturnGivesTheFocusedButtonOrTheDefaultId)
{
    constexpr UINT IDC_SEARCH = 1010;
    CDialogTemplate tpl(u"Suchen", 200, 100);
    tpl.Edit(IDC_NAME, 5, 5, 100, 12)
        .Button(u"Suchen", IDC_SEARCH, 5, 80, 40, 14, BS_PUSHBUTTON | WS_TABSTOP)
        .Button(u"OK", IDOK, 50, 80, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(u"Abbrechen", IDCANCEL, 100, 80, 40, 14);
    // The Create below needs this layout, with the search button, under IDD_KEYS.
    AfxRegisterDialogTemplate(IDD_KEYS, tpl);
    CCommandDialog dlg(IDD_KEYS);
    ASSERT_TRUE(dlg.Create(IDD_KEYS));
    testgui::Activate(&dlg);
    CWnd* pEdit = dlg.GetDlgItem(IDC_NAME);
    ASSERT_TRUE(testgui::Focus(pEdit));
    // With the edit focused, Return gives the default button's id, IDOK.
    testgui::PressKey(VK_RETURN);
    ASSERT_TRUE(testgui::Focus(dlg.GetDlgItem(IDC_SEARCH)));
    // A focused push button takes Return itself and gives its own id.
    testgui::PressKey(VK_RETURN);
    dlg.SetDefID(IDC_SEARCH);
    ASSERT_TRUE(testgui::Focus(pEdit));
    testgui::PressKey(VK_RETURN);
    // A disabled default button takes no Return.
    dlg.GetDlgItem(IDC_SEARCH)->EnableWindow(FALSE);
    // With the default button disabled, Return adds no command, so the list ends with three
    // entries.
    testgui::PressKey(VK_RETURN);
    EXPECT_EQ(dlg.m_commands, (std::vector<UINT>{IDOK, IDC_SEARCH, IDC_SEARCH}));
}

} // namespace dialog_test

namespace dialog_test {

constexpr UINT IDD_SHEETPAGE = 9103;

class CCountingPage : public CPropertyPage
{
public:
    // All pages share one template; only the caption differs.
    explicit CCountingPage(const CString& caption) : CPropertyPage(IDD_SHEETPAGE, caption) {}
    int m_nApplied = 0;
    // Counts how often the sheet's OK applies this page; the test expects once per page for one
    // OK.
    BOOL OnApply() override
    {
        ++m_nApplied;
        return CPropertyPage::OnApply();
    }
};

// The usual form: the sheet holds its pages as members, so they end before the sheet's own destructor runs.
class CMemberSheet : public CPropertySheet
{
public:
    // The pages are added by address; the sheet stores pointers to its own members, which are
    // destroyed before its destructor runs.
    CMemberSheet() : CPropertySheet(u"Blätter")
    {
        AddPage(&m_first);
        AddPage(&m_second);
    }
    CCountingPage m_first{u"Erste"};
    CCountingPage m_second{u"Zweite"};
};

// Opens the second page (so both page windows exist), then ends the sheet with OK.
class CSheetCloser : public IPromptHandler
{
public:
    IPromptHandler* previous = nullptr;
    bool bBothPagesShown = false;
    CSheetCloser() { previous = CPromptService::Instance().SetHandler(this); }
    ~CSheetCloser() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        if (r.kind != PromptKind::Custom)
            return DefaultPromptAnswer(r);
        // The cast holds because the only modal dialog in this test is a CMemberSheet.
        auto* pSheet = static_cast<CMemberSheet*>(CDialog::GetModalDialog());
        // Activating page 1 makes the second page's window, so both page windows exist before OK.
        pSheet->SetActivePage(1);
        bBothPagesShown = pSheet->m_first.m_hWnd != nullptr && pSheet->m_second.m_hWnd != nullptr;
        pSheet->SendMessage(WM_COMMAND, IDOK, 0);
        CPromptAnswer a;
        a.nResult = IDOK;
        return a;
    }
};

// The sheet's destructor used to walk its pages, which a derived sheet's members no longer are by then (the
// sanitizer build reports the access to the ended objects).
TEST(PropertySheetTest, ASheetWithItsPagesAsMembersEndsWithItsWindowsGone)
{
    CDialogTemplate page(u"Seite", 160, 80);
    page.Static(u"Inhalt", static_cast<UINT>(IDC_STATIC), 5, 5, 60, 10);
    AfxRegisterDialogTemplate(IDD_SHEETPAGE, page);
    // Two runs check that after one sheet and its pages are torn down another can be built and
    // closed the same way; reset ends the sheet inside the loop.
    for (int run = 0; run < 2; ++run) {
        auto sheet = std::make_unique<CMemberSheet>();
        CSheetCloser closer;
        EXPECT_EQ(sheet->DoModal(), IDOK);
        EXPECT_TRUE(closer.bBothPagesShown);
        EXPECT_EQ(sheet->m_first.m_nApplied, 1);
        EXPECT_EQ(sheet->m_second.m_nApplied, 1);
        EXPECT_EQ(sheet->m_hWnd, nullptr);
        EXPECT_EQ(sheet->m_first.m_hWnd, nullptr) << "the page windows went with the sheet's";
        EXPECT_EQ(sheet->m_second.m_hWnd, nullptr);
        sheet.reset();
    }
}

} // namespace dialog_test
