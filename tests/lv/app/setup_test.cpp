// The options sheet "Konfiguration" from the menu: the page of the open LV and the miscellaneous options, each
// loaded from the LV and the settings, applied at OK, left byte for byte alone at Cancel, and refusing bad values.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "LvFixture.h"
#include "afxui/CComboBox.h"
#include "comm/Utils/DaoUtils.h"
#include "comm/Utils/ValueUtils.h"
#include "dao/CDaoDatabase.h"
#include "exchange/model/Travex.h"
#include "hollix/RegFunctions.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/Resource.h"
#include "lv/app/Setup.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "win32/QtString.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "lv/data/TextAbbreviations.h"
#include "afxui/AfxBeep.h"
#include "afxui/AfxWidget.h"
#include "afxui/DialogTemplate.h"
#include "afxui/GridCtrl.h"
#include "dao/CDaoRecordset.h"
#include "afxui/CSpinButtonCtrl.h"
#include "exchange/calc/Kalk.h"
#include "hollix/Localizer.h"
#include "hollix/LocalizedNames.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "lv/app/PersistentOptionControls.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"

namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

// Reads the whole file as bytes into the snapshot, keyed by its path string; a second call for the
// same path overwrites the entry. A file that cannot be opened is recorded with empty content, so
// it still appears as a key when two snapshots are compared.
void AddFile(Snapshot& s, const fs::path& p)
{
    // Binary mode keeps the bytes exactly as they are on disk, so a comparison also catches
    // changes to line endings or encoding.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    s[p.string()] = ss.str();
}

// Every file of the settings store and the LV file, byte for byte.
Snapshot Files(const CString& lv)
{
    // A std::map keeps its keys sorted, so comparing two snapshots with == does not depend on the
    // order in which the directory walk visits the files.
    Snapshot s;
    // The settings store is walked only when that environment variable is set; without it the
    // snapshot holds just the LV file.
    if (const char* home = std::getenv("TENVARO_HOME"))
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (e.is_regular_file())
                AddFile(s, e.path());
    // The LV file is added last; if it lies inside the walked folder, the same key is written
    // again with the same bytes.
    AddFile(s, fs::path(lv.ToUtf8()));
    return s;
}

// Drives the sheet when it opens: the action does what a user does on it; the sheet is cancelled afterwards
// when the action left it open. Message boxes go on to the test's script.
class CSheetDriver : public IPromptHandler
{
public:
    // Called with the modal sheet each time the sheet's own prompt reaches this handler, that is,
    // while the sheet is open and before it returns.
    std::function<void(CSetup&)> action;
    // Counts the sheet's prompts that reached this driver; the tests expect 1 to show that the
    // menu command opened the sheet exactly once.
    int runs = 0;
    // The handler that was installed before this one. Every prompt that is not the sheet's is
    // passed on to it, so message boxes reach the test's scripted answers.
    IPromptHandler* previous = nullptr;
    // Installs itself on construction and puts the previous handler back on destruction. A driver
    // must therefore not outlive one declared after it, and each driver covers only its own scope
    // or loop pass.
    CSheetDriver() { previous = CPromptService::Instance().SetHandler(this); }
    ~CSheetDriver() override { CPromptService::Instance().SetHandler(previous); }
    // Answers only the custom prompt whose id is the current modal CSetup's. It runs the action
    // and then returns a default answer, which cancels the sheet if the action left it open.
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        // Null when no modal dialog exists or when the modal dialog is not a CSetup; in both cases
        // the request is forwarded.
        auto* sheet = dynamic_cast<CSetup*>(CDialog::GetModalDialog());
        // Kind, sheet and id must all match. Message boxes raised from inside the sheet arrive
        // here too, and this check sends them on to the script.
        if (r.kind != PromptKind::Custom || sheet == nullptr || r.strId != sheet->GetPromptId())
            return previous->Prompt(r);
        ++runs;
        // With no action set, the sheet is only opened and then cancelled.
        if (action)
            action(*sheet);
        return CPromptAnswer{}; // IDCANCEL unless the action ended the sheet
    }
};

// BM_CLICK goes through the control's window, so the page's click handlers run as they would for a
// user's click. The ID must name a control on that page.
void Click(CWnd* page, UINT nID)
{
    ::SendMessage(page->GetDlgItem(static_cast<int>(nID))->m_hWnd, BM_CLICK, 0, 0);
}

// Yields 1 only for BST_CHECKED; an unchecked or indeterminate button yields 0.
int Checked(CWnd* page, UINT nID)
{
    return ::SendMessage(page->GetDlgItem(static_cast<int>(nID))->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Reads the window's own enabled state, without looking at whether its parent is enabled.
bool Enabled(CWnd* page, UINT nID)
{
    return ::IsWindowEnabled(page->GetDlgItem(static_cast<int>(nID))->m_hWnd) != 0;
}

// Returns the control's current text, which for a combo box is the text of its edit part.
CString Text(CWnd* page, UINT nID)
{
    CString t;
    page->GetDlgItemText(static_cast<int>(nID), t);
    return t;
}

// Linear search over the sheet's pages by pointer; returns -1 when the page does not belong to
// this sheet.
int IndexOf(CSetup& sheet, CPropertyPage* page)
{
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        if (sheet.GetPage(i) == page)
            return i;
    return -1;
}

// Shows the page (it is made on first display) and returns it.
CPropertyPage* Show(CSetup& sheet, CPropertyPage* page)
{
    // The EXPECT reports a failed switch, for example when IndexOf returned -1. Callers compare
    // the returned active page with the page they asked for.
    EXPECT_TRUE(sheet.SetActivePage(IndexOf(sheet, page)));
    return sheet.GetActivePage();
}

bool IsOpen(CSetup& sheet)
{
    // Counts as open while the sheet has a window and its modal loop would go on. A successful OK
    // ends the loop, while a refused OK keeps it running.
    return sheet.m_hWnd != nullptr && sheet.ContinueModal();
}

// Sends IDOK as a command, so the sheet runs the same validation and apply steps as for its OK
// button.
void PressOK(CSetup& sheet)
{
    ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDOK, 0);
}

} // namespace

// Adds helpers for opening a generated LV and for reading the project row straight from its
// database.
class SetupTest : public AppTest
{
protected:
    // The persistence manager of the current document; it can be used only after Start has opened
    // an LV.
    CLVPersistanceManager* PM() const { return CLVDoc::GetLVDoc()->GetLVPM(); }
    // Builds an LV file with the given number of positions in the test folder. The program folder
    // is set first. The shell services are detached while the file is built and restored
    // afterwards, so the application's shell takes no part in making it.
    CString MakeFixture(const char* name, int positions)
    {
        CString path = Path(name);
        LvPlainShell().SetProgramFolder(m_strProgram);
        CLvShellServices* previous = SetLvShell(nullptr);
        EXPECT_TRUE(LvFixtureCreate(path, LvFixtureForPositions(positions)));
        SetLvShell(previous);
        return path;
    }
    // Reads PRJ_VAT from the Project table, so a check sees what was written to the database
    // rather than a value cached in the manager.
    double StoredVat() { return LvVarDouble(DaoLookup(PM()->GetDatabase(), u"PRJ_VAT", u"Project", u"")); }
    // Reads PRJ_Flags from the Project table; tests pick out the lock, the numbering and the step
    // with the LV_PF_ masks.
    long StoredFlags() { return LvVarLong(DaoLookup(PM()->GetDatabase(), u"PRJ_Flags", u"Project", u"")); }
    // Stores the index of the page the sheet opens on. In the page order of this edition, 2 is the
    // folders page and 6 the miscellaneous page.
    void OpenOn(int page)
    {
        RegSetValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"Setup_ActivePage", static_cast<DWORD>(page));
    }
    // Path of the LV opened by StartWithLv; the file snapshots include it.
    CString m_strLv;
    // The ASSERT returns only from this helper if Start fails, and the calling test then goes on.
    void StartWithLv(int positions = 12)
    {
        // Generated as Optionen.zlv in the test folder, with twelve positions unless a test asks
        // for another count.
        m_strLv = MakeFixture("Optionen.zlv", positions);
        ASSERT_TRUE(Start({m_strLv}));
        // The generated LV has bidders and with them the write lock; the pages are tried on an open one.
        PM()->UpdateProjectFlags(0);
    }
};

// Measures the opened sheet: no tab may need scrolling, and the Apply button must lie inside the
// sheet, near the right edge of the tabs.
TEST_F(SetupTest, EveryTabIsInSightAtTheSheetsOwnSize)
{
    StartWithLv();
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        QWidget* self = AfxWidgetFromHwnd(sheet.m_hWnd);
        // Takes the first QTabWidget found below the sheet's widget.
        auto* tabs = self->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        // Lets the layout settle before sizes are read; measured before that, they may not be
        // final yet.
        testgui::Pump();
        // No scroll buttons: the row of tabs has the width it asks for, and the buttons stay inside the sheet.
        EXPECT_GE(tabs->width(), tabs->tabBar()->sizeHint().width());
        QWidget* apply = AfxWidgetFromHwnd(sheet.GetDlgItem(ID_APPLY_NOW)->m_hWnd);
        EXPECT_LE(apply->geometry().right(), self->width());
        // The button's left edge must lie no more than 60 pixels left of the place where it would
        // end flush with the tabs' right edge.
        EXPECT_GE(apply->x(), tabs->geometry().right() - apply->width() - 60);
        testgui::Shot(&sheet, "lvapp_setup_all_tabs");
    };
    // Opens the sheet modally; the driver's action runs inside this call, while the sheet's prompt
    // is being answered.
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
}

// Checks that the page shows the LV's VAT, numbering, levels and lock, then sets a VAT of 16 % and
// the largest step and confirms that OK writes both to the LV.
TEST_F(SetupTest, TheCurrentLvPageShowsTheLvAndAppliesVatAndNumberingAtOk)
{
    StartWithLv();
    // Numbering on with a step of 5, which the page must then show checked and as "5".
    PM()->StoreProjectFlags(1, 5);
    const int depth = PM()->GetStructureDepth();
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = sheet.GetActivePage();
        ASSERT_EQ(page, &sheet.m_ActLv);
        // The VAT is stored as a fraction and shown as a percentage with one decimal; for example,
        // 0.19 is shown as 19 with one decimal place.
        EXPECT_EQ(Text(page, IDC_SETUP_VAT), FormatNumber(PM()->GetProjectVAT() * 100, 1));
        EXPECT_TRUE(Checked(page, IDC_SETUP_RENUMBER));
        EXPECT_EQ(Text(page, IDC_SETUP_STEP), u"5");
        // The radio for the current depth is found by offset from the first one: a depth of 2
        // checks IDC_SETUP_STRUCT0 + 2.
        EXPECT_EQ(Checked(page, IDC_SETUP_STRUCT0 + static_cast<UINT>(depth)), 1);
        // Levels can only be added: the radios below the LV's depth are off.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Enabled(page, IDC_SETUP_STRUCT0 + static_cast<UINT>(i)), i >= depth) << i;
        // The lock box can be used only when the LV has a current bidder.
        EXPECT_EQ(Enabled(page, IDC_SETUP_LOCK), PM()->HasCurrentTenderer());
        // StartWithLv cleared the project flags, so the lock starts unchecked.
        EXPECT_FALSE(Checked(page, IDC_SETUP_LOCK));
        // The step follows the numbering check.
        Click(page, IDC_SETUP_RENUMBER);
        EXPECT_FALSE(Enabled(page, IDC_SETUP_STEP));
        Click(page, IDC_SETUP_RENUMBER);
        EXPECT_TRUE(Enabled(page, IDC_SETUP_STEP));
        // The decimal comma is accepted, so "16,0" becomes 0.16.
        page->SetDlgItemText(IDC_SETUP_VAT, u"16,0");
        // 255 is the largest step accepted. SetDlgItemText raises no edit-change notification, so
        // it is sent by hand to let the page see the new step.
        page->SetDlgItemText(IDC_SETUP_STEP, u"255");
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SETUP_STEP, CBN_EDITCHANGE),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_SETUP_STEP)->m_hWnd));
        testgui::Shot(&sheet, "lvapp_setup_actlv");
        // An accepted OK ends the modal loop, so the sheet must be closed right afterwards.
        PressOK(sheet);
        EXPECT_FALSE(IsOpen(sheet));
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    // The streamed message is evaluated only when the expectation fails, which is exactly when a
    // first text exists.
    EXPECT_TRUE(m_prompts->Texts().empty()) << m_prompts->Texts().front().ToUtf8();
    // The cached value and the stored value are both checked, so applying must reach the database
    // too.
    EXPECT_DOUBLE_EQ(PM()->GetProjectVAT(), 0.16);
    EXPECT_NEAR(StoredVat(), 0.16, 1e-9);
    EXPECT_EQ(PM()->GetPositionStep(), 255);
    // The step is packed into the flags: (flags & LV_PF_STEP_MASK) >> LV_PF_STEP_SHIFT must give
    // back 255.
    EXPECT_EQ((StoredFlags() & LV_PF_STEP_MASK) >> LV_PF_STEP_SHIFT, 255);
    EXPECT_TRUE(StoredFlags() & LV_PF_RENUMBER);
}

// Values the page refuses: a message naming the field, the sheet stays open, nothing is written.
TEST_F(SetupTest, BadValuesOnTheCurrentLvPageAreRefusedAndTheSheetStaysOpen)
{
    StartWithLv();
    // A known step of 5, so each case can check that a refused OK left it unchanged.
    PM()->StoreProjectFlags(1, 5);
    struct Case
    {
        const char16_t* vat;
        const char16_t* step;
        const char16_t* message;
    };
    // VAT cases: text, a negative rate, and 100 as an out-of-range value. Step cases: a negative
    // number, text, and 256, which is one above the largest step.
    const Case cases[] = {
        {u"abc", u"5", u"Mehrwertsteuersatz"},
        {u"-3", u"5", u"Mehrwertsteuersatz"},
        {u"100", u"5", u"Mehrwertsteuersatz"},
        {u"19,0", u"-1", u"Schrittweite"},
        {u"19,0", u"x2", u"Schrittweite"},
        {u"19,0", u"256", u"Die Schrittweite kann max. 255 betragen"},
    };
    for (const Case& c : cases) {
        // A fresh baseline for each case, so a write made by one case does not hide a write made
        // by the next.
        const Snapshot before = Files(m_strLv);
        // Exactly one box is expected, whose text contains the case's message; it is answered with
        // OK.
        m_prompts->Clear();
        m_prompts->Answer(IDOK, c.message);
        bool stayedOpen = false;
        CSheetDriver driver;
        driver.action = [&](CSetup& sheet) {
            CWnd* page = sheet.GetActivePage();
            page->SetDlgItemText(IDC_SETUP_VAT, c.vat);
            page->SetDlgItemText(IDC_SETUP_STEP, c.step);
            ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SETUP_STEP, CBN_EDITCHANGE),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_SETUP_STEP)->m_hWnd));
            // After a refusal the sheet must still be open. The driver then returns, and its
            // default answer cancels the sheet.
            PressOK(sheet);
            stayedOpen = IsOpen(sheet);
            // Only the first case takes a screenshot.
            if (CString(c.vat) == u"abc")
                testgui::Shot(&sheet, "lvapp_setup_refused");
        };
        Menu(ID_OPTIONS);
        EXPECT_TRUE(stayedOpen) << CString(c.vat).ToUtf8() << " " << CString(c.step).ToUtf8();
        EXPECT_EQ(m_prompts->Texts().size(), 1u) << CString(c.message).ToUtf8();
        // No scripted answer is left over, so the box with the expected text was shown.
        EXPECT_EQ(m_prompts->Pending(), 0u) << CString(c.message).ToUtf8();
        EXPECT_EQ(PM()->GetPositionStep(), 5);
        // The whole map is compared, covering the settings store and the LV file: refusing and
        // then cancelling writes nothing.
        EXPECT_TRUE(Files(m_strLv) == before) << CString(c.vat).ToUtf8() << " " << CString(c.step).ToUtf8();
    }
}

// Switching numbering on would give new numbers to an LV that keeps those of its file: it asks, and No leaves the
// numbering as it was with the sheet open.
TEST_F(SetupTest, SwitchingNumberingOnAsksAndANoKeepsTheNumbers)
{
    // Checks that switching numbering on asks first, that No keeps the sheet open with numbering
    // off, and that neither answer renumbers anything.
    StartWithLv();
    // Numbering off with a step of 1, the state in which the numbering question is asked.
    PM()->StoreProjectFlags(0, 1); // as an LV made from an exchange file
    // The file's own numbers, as an exchange file may give them.
    {
        CDaoRecordset rs(PM()->GetDatabase());
        // A dynaset is opened so the rows can be edited.
        rs.Open(dbOpenDynaset, u"SELECT POS_ID, POS_Position FROM Position");
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const long id = LvVarLong(rs.GetFieldValue(u"POS_ID"));
            rs.Edit();
            // Numbers that renumbering would not produce: id 1 becomes "010", id 2 becomes "017".
            rs.SetFieldValue(u"POS_Position", COleVariant(CString::Formatted(u"0%ld", id * 7 + 3)));
            rs.Update();
        }
        rs.Close();
    }
    // Reads the numbers in POS_ID order, so two reads can be compared element by element.
    const auto numbers = [&] {
        std::vector<CString> all;
        CDaoRecordset rs(PM()->GetDatabase());
        rs.Open(dbOpenSnapshot, u"SELECT POS_Position FROM Position ORDER BY POS_ID");
        for (; !rs.IsEOF(); rs.MoveNext())
            all.push_back(LvVarText(rs.GetFieldValue(u"POS_Position")));
        rs.Close();
        return all;
    };
    const std::vector<CString> own = numbers();
    ASSERT_FALSE(own.empty());
    // No comes first. Numbering is still off afterwards, so the Yes pass starts from the same
    // state.
    for (int answer : {IDNO, IDYES}) {
        m_prompts->Clear();
        // The answer goes to the question whose text contains that word.
        m_prompts->Answer(answer, u"Ordnungszahlen");
        bool stayedOpen = false;
        CSheetDriver driver;
        driver.action = [&](CSetup& sheet) {
            CWnd* page = sheet.GetActivePage();
            // Numbering is off, so the step field starts disabled.
            EXPECT_FALSE(Enabled(page, IDC_SETUP_STEP));
            Click(page, IDC_SETUP_RENUMBER);
            page->SetDlgItemText(IDC_SETUP_STEP, u"10");
            // Setting the step to 10 and pressing OK asks the question, because numbering is being
            // switched on.
            PressOK(sheet);
            stayedOpen = IsOpen(sheet);
        };
        Menu(ID_OPTIONS);
        EXPECT_EQ(m_prompts->Pending(), 0u);
        // No keeps the sheet open, and the driver then cancels it; Yes applies the page and closes
        // the sheet.
        EXPECT_EQ(stayedOpen, answer == IDNO);
        EXPECT_EQ(PM()->IsAutoRenumber(), answer == IDYES ? 1 : 0);
        EXPECT_EQ(static_cast<bool>(StoredFlags() & LV_PF_RENUMBER), answer == IDYES);
        // The sheet itself renumbers nothing: after a no the numbering stays off; after the yes the numbers are
        // given anew only at the next change of the positions.
        EXPECT_EQ(numbers(), own) << answer;
    }
    // Only the Yes pass applied the page, so the step of 10 comes from that pass.
    EXPECT_EQ(PM()->GetPositionStep(), 10);
}

// Checks that a locked LV disables its settings and that unchecking the lock and pressing OK
// clears the lock flag in the database.
TEST_F(SetupTest, ALockedLvShowsItsSettingsDisabledAndTheLockCanBeLifted)
{
    StartWithLv();
    // The lock can only be used with a current bidder; the generated LV has one.
    ASSERT_TRUE(PM()->HasCurrentTenderer());
    // Sets the lock flag, which the page must show checked.
    PM()->UpdateProjectFlags(1);
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = sheet.GetActivePage();
        EXPECT_TRUE(Checked(page, IDC_SETUP_LOCK));
        // While the LV is locked, the levels, the VAT, the numbering, the step and the currency
        // are all disabled.
        for (UINT id : {IDC_SETUP_STRUCT0, IDC_SETUP_STRUCT2, IDC_SETUP_VAT, IDC_SETUP_RENUMBER, IDC_SETUP_STEP,
                        IDC_SETUP_CURRENCY})
            EXPECT_FALSE(Enabled(page, id)) << id;
        // Unchecking the lock enables the VAT field again before OK is pressed.
        Click(page, IDC_SETUP_LOCK);
        EXPECT_TRUE(Enabled(page, IDC_SETUP_VAT));
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(PM()->IsLvLocked(), 0);
    EXPECT_FALSE(StoredFlags() & LV_PF_LOCKED);
}

// Checks the three-button currency question asked at OK: its captions, and for each answer the
// currency, the prices and whether the sheet stays open.
TEST_F(SetupTest, TheCurrencyQuestionHasThreeButtonsThatSayWhatTheyDo)
{
    StartWithLv();
    // The cases depend on their order: the last case starts from the currency DEM that the third
    // case left.
    ASSERT_EQ(PM()->GetCurrency(), u"EUR");
    // The buttons in their order: rename, convert, cancel; closing the box cancels.
    const struct
    {
        int button;
        const char16_t* chosen;
        const char16_t* currency; // afterwards
        bool converted;
        bool stayedOpen;
    } cases[] = {{2, u"USD", u"EUR", false, true},
                 {-1, u"USD", u"EUR", false, true},
                 {1, u"DEM", u"DEM", true, false},
                 {0, u"USD", u"USD", false, false}};
    for (const auto& c : cases) {
        // Labels every failure in this pass with the button index.
        SCOPED_TRACE(c.button);
        m_prompts->Clear();
        // Prices are reset on every pass so each position is priced; for example, POS_ID 1 gets
        // 11. The lookup takes one price above 0 as the reference.
        PM()->GetDatabase()->Execute(u"UPDATE Position SET POS_EP = 10 + POS_ID", dbFailOnError);
        const double net = LvVarDouble(DaoLookup(PM()->GetDatabase(), u"POS_EP", u"Position", u"POS_EP > 0"));
        CPromptAnswer answer;
        answer.nResult = c.button;
        // The custom box is answered by its id "advMessageBox", with the case's button index.
        m_prompts->AnswerWith(PromptKind::Custom, answer, u"advMessageBox");
        bool stayedOpen = false;
        CSheetDriver driver;
        driver.action = [&](CSetup& sheet) {
            auto* combo = static_cast<CComboBox*>(sheet.GetActivePage()->GetDlgItem(IDC_SETUP_CURRENCY));
            // An index of -1 searches the whole list from the start.
            combo->SelectString(-1, c.chosen);
            PressOK(sheet);
            stayedOpen = IsOpen(sheet);
        };
        Menu(ID_OPTIONS);
        EXPECT_EQ(m_prompts->Pending(), 0u);
        // Of all the requests shown, the last one with the box's id is checked.
        const std::vector<CPromptRequest> shown = m_prompts->Shown();
        const CPromptRequest* box = nullptr;
        for (const CPromptRequest& r : shown)
            if (r.strId == u"advMessageBox")
                box = &r;
        ASSERT_NE(box, nullptr);
        // The three captions, separated by semicolons, in the order rename, convert, cancel.
        EXPECT_EQ(box->strFilter, u"Bezeichnung ändern;LV umrechnen;Abbrechen");
        // The button meanings must not be spelled out in the text with "Ja:"; the captions carry
        // them.
        EXPECT_EQ(box->strText.Find(u"Ja:"), -1) << "the buttons say what they do, not the text";
        EXPECT_EQ(PM()->GetCurrency(), c.currency);
        const double after = LvVarDouble(DaoLookup(PM()->GetDatabase(), u"POS_EP", u"Position", u"POS_EP > 0"));
        // Converting must change the reference price by more than 0.01; renaming and cancelling
        // must leave it exactly as it was.
        if (c.converted) {
            EXPECT_GT(std::fabs(after - net), 0.01) << net << " " << after;
        } else {
            EXPECT_DOUBLE_EQ(after, net);
        }
        // Cancelling or closing the box keeps the sheet open, while rename and convert close it.
        EXPECT_EQ(stayedOpen, c.stayedOpen);
    }
}

// Checks that the miscellaneous page loads the preset settings and that OK stores them corrected
// into their ranges, with the running application taking them at once.
TEST_F(SetupTest, TheMiscPageLoadsTheSettingsAndStoresThemAtOk)
{
    // The settings are preset before Start, so the page loads these values.
    WriteSettingsInt(u"WrapText", 1);
    WriteSettingsInt(u"WrapAtColumn", 0);
    WriteSettingsInt(u"BeepOnTextInput", 1);
    WriteSettingsInt(u"EditSignal1", 3);
    WriteSettingsInt(u"EditSignal2", 9);
    WriteSettingsInt(u"ZeilenKurztext", 2);
    StartWithLv();
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Misc);
        ASSERT_EQ(page, &sheet.m_Misc);
        EXPECT_TRUE(Checked(page, IDC_MISC_WRAP));
        EXPECT_EQ(Text(page, IDC_MISC_SHORTLINES), u"2");
        // With the beep setting on, as preset, the first signal field is enabled.
        EXPECT_TRUE(Enabled(page, IDC_MISC_SIGNAL1));
        // Autosave is off, so its interval field starts disabled.
        EXPECT_FALSE(Enabled(page, IDC_MISC_INTERVAL));
        Click(page, IDC_MISC_AUTOSAVE);
        EXPECT_TRUE(Enabled(page, IDC_MISC_INTERVAL));
        // An interval of 0 with autosave on stores autosave as off. In the same way, wrapping at
        // column 0 stores WrapText as 0.
        page->SetDlgItemText(IDC_MISC_INTERVAL, u"0");
        // 1000 is above the limit and is stored as 999.
        page->SetDlgItemText(IDC_MISC_SHORTLINES, u"1000");
        // 1 is below the lower bound and is stored as 2; the preset 9 for the second signal is
        // stored as 8.
        page->SetDlgItemText(IDC_MISC_SIGNAL1, u"1");
        testgui::Shot(&sheet, "lvapp_setup_misc");
        PressOK(sheet);
        EXPECT_FALSE(IsOpen(sheet));
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    // Starts at -1, so a value that is not read shows up as a mismatch.
    int v = -1;
    // A switch on with 0 is switched off; numbers out of range are brought into it.
    for (auto [name, expected] : {std::pair{u"WrapText", 0}, std::pair{u"EnableAutosaving", 0},
                                  std::pair{u"ZeilenKurztext", 999}, std::pair{u"EditSignal1", 2},
                                  std::pair{u"EditSignal2", 8}, std::pair{u"BeepOnTextInput", 1}}) {
        ReadSettingsInt(name, v);
        EXPECT_EQ(v, expected) << CString(name).ToUtf8();
    }
    // The print layout side reads the same stored value.
    CTravex::ReadSettingsInt(u"ZeilenKurztext", v);
    EXPECT_EQ(v, 999);
    auto* app = dynamic_cast<CLVApp*>(AfxGetApp());
    // The GUI manager takes the new line count without a restart.
    EXPECT_EQ(app->GetGuiManager()->GetShortTextLineCount(), 999);
    int wrap = -1, column = -1, wrap2 = -1, column2 = -1;
    // The LV's wrap setting follows the switch that was turned off.
    PM()->GetWrap(wrap, column, wrap2, column2);
    EXPECT_EQ(wrap, 0);
}

// Checks that text in the short-lines field is refused with a box naming the field, leaving the
// sheet open and every file unchanged.
TEST_F(SetupTest, MiscPageRefusesANonNumberNamingTheField)
{
    StartWithLv();
    // Index 6 is the miscellaneous page, so the sheet opens on it without a click.
    OpenOn(6);
    const Snapshot before = Files(m_strLv);
    // The box must name the field by its label.
    m_prompts->Answer(IDOK, u"Zeilen als Kurztext");
    bool stayedOpen = false;
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        ASSERT_EQ(sheet.GetActivePage(), &sheet.m_Misc) << "the stored page opens the sheet";
        sheet.GetActivePage()->SetDlgItemText(IDC_MISC_SHORTLINES, u"zwei");
        PressOK(sheet);
        stayedOpen = IsOpen(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    // The refused OK and the cancel that follows write nothing.
    EXPECT_TRUE(Files(m_strLv) == before);
}

// Cancel after changes on both pages leaves the settings store and the LV file byte for byte as they were.
TEST_F(SetupTest, CancelChangesNoFile)
{
    // Checks that changes on the LV page and the miscellaneous page followed by Cancel leave every
    // file and the numbering flag as they were.
    StartWithLv();
    PM()->StoreProjectFlags(1, 5);
    // The baseline is taken with the document marked unmodified.
    PM()->SetModified(0);
    const Snapshot before = Files(m_strLv);
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        // The changes on the LV page: a new VAT, and numbering switched off.
        CWnd* lv = sheet.GetActivePage();
        lv->SetDlgItemText(IDC_SETUP_VAT, u"7,0");
        Click(lv, IDC_SETUP_RENUMBER);
        CWnd* misc = Show(sheet, &sheet.m_Misc);
        ASSERT_EQ(misc, &sheet.m_Misc);
        // The changes on the miscellaneous page: the backup box toggled and a new line count.
        Click(misc, IDC_MISC_BACKUP);
        misc->SetDlgItemText(IDC_MISC_SHORTLINES, u"5");
        ASSERT_TRUE(sheet.SetActivePage(0)); // back where it started: the page shown is not stored anew
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    EXPECT_TRUE(Files(m_strLv) == before);
    // The numbering click was discarded, so the flag stored before the sheet opened stays 1.
    EXPECT_EQ(PM()->IsAutoRenumber(), 1);
}

// ---- the further pages ----

namespace {

// The ID must name a grid; the cast does not check the control's type.
CGridCtrl* Grid(CWnd* page, UINT nID)
{
    return static_cast<CGridCtrl*>(page->GetDlgItem(static_cast<int>(nID)));
}

// The user's edit of one cell: the grid hands the value to its owner; whether the owner took it.
bool SetCell(CWnd* page, UINT nID, long row, int col, const COleVariant& value)
{
    // Notify takes a non-const pointer, which the owner may change, so the caller's value is
    // copied first.
    COleVariant v = value;
    // A false result means the owner refused the value, and the tests then find the cell
    // unchanged.
    return Grid(page, nID)->Notify(GN_SETCELL, row, col, &v).bAccepted != FALSE;
}

// The captions in page order, which the edition determines.
std::vector<CString> Captions(CSetup& sheet)
{
    std::vector<CString> out;
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        out.push_back(sheet.GetPage(i)->GetCaption());
    return out;
}

// Empty when nothing is stored under the name, because the string starts empty.
CString Setting(const char16_t* name)
{
    CString v;
    ReadSettingsString(name, v);
    return v;
}

} // namespace

// Checks the pages and their order for the standard and the brand edition, and that the keyboard
// moves between pages from inside a page.
TEST_F(SetupTest, TheSheetShowsThePagesOfTheEdition)
{
    StartWithLv();
    // The calculation is open, so the standard edition shows its page.
    ASSERT_TRUE(CzanKalk::IsInitialized());
    std::vector<CString> shown;
    std::vector<int> pages; // the page in front after each key
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        shown = Captions(sheet);
        // Ctrl+PageDown / Ctrl+Tab and back, wherever the focus is in the sheet, round the ends.
        QWidget* edit = AfxWidgetFromHwnd(sheet.GetPage(0)->GetDlgItem(IDC_SETUP_VAT)->m_hWnd);
        // Starting on page 0: Ctrl+PageDown gives 1, Ctrl+PageUp gives 0, and Ctrl+PageUp again
        // wraps to 8. Ctrl+Tab wraps to 0 and then gives 1, Ctrl+Shift+Backtab gives 0, and a
        // plain PageDown leaves the page at 0.
        const std::pair<int, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_PageDown, Qt::ControlModifier}, {Qt::Key_PageUp, Qt::ControlModifier},
            {Qt::Key_PageUp, Qt::ControlModifier},   {Qt::Key_Tab, Qt::ControlModifier},
            {Qt::Key_Tab, Qt::ControlModifier},      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_PageDown, Qt::NoModifier}};
        for (const auto& [key, mods] : keys) {
            QKeyEvent press(QEvent::KeyPress, key, mods);
            QApplication::sendEvent(edit, &press);
            testgui::Pump();
            // Records the page in front after each key has been handled.
            pages.push_back(sheet.GetActiveIndex());
        }
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(shown, (std::vector<CString>{u"Projekteinstellungen", u"Allgemeine Projektvorgaben", u"Verzeichnisse",
                                           u"Druckbild", u"Region", u"Kalkulation", u"Verschiedenes",
                                           u"Abkürzungen", u"Materialverwaltung"}));
    EXPECT_EQ(pages, (std::vector<int>{1, 0, 8, 0, 1, 0, 0}));
    // The brand edition: no calculation page although the calculation is open, its own page last before the
    // material library's.
    ASSERT_TRUE(Start({u"Edition=TormakViaLV", m_strLv}));
    shown.clear();
    Menu(ID_OPTIONS);
    // Seven pages: the miscellaneous page fifth, the edition's own page sixth and the material
    // library's page last.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[4], CString(u"Verschiedenes"));
    EXPECT_NE(shown[5], CString(u"Kalkulation"));
    EXPECT_EQ(shown[6], CString(u"Materialverwaltung"));
}

// Checks the project defaults page: the EUR rate stays 1 and a rate of 0 is refused, each with a
// box, and the rates, VAT, levels and numbering are stored without changing the LV.
TEST_F(SetupTest, ProjectDefaultsPageKeepsEuroAtOneRefusesRatesOfZeroAndStoresTheRates)
{
    StartWithLv();
    const Snapshot before = Files(m_strLv);
    // Two boxes are expected, in this order: one for the EUR rate and one for the rate of 0.
    m_prompts->Answer(IDOK, u"Die Umrechnung auf EUR muss stets 1.00 betragen.");
    m_prompts->Answer(IDOK, u"größer als 0");
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Options);
        EXPECT_EQ(Text(page, IDC_OPT_VAT), u"19,0");
        // The expected radio depends on the stored Structure setting: 0 when it is empty,
        // otherwise 2.
        EXPECT_EQ(Checked(page, IDC_OPT_STRUCT0 + static_cast<UINT>(Setting(u"Structure").IsEmpty() ? 0 : 2)), 1);
        CGridCtrl* grid = Grid(page, IDC_OPT_RATES);
        // Six currencies; row 0 is the one stored as curDEM, and row 1 is EUR.
        ASSERT_EQ(grid->GetRowCount(), 6);
        EXPECT_EQ(grid->GetCellText(0, 0), u"1.955830");
        EXPECT_EQ(grid->GetCellText(1, 1), u"EUR");
        // The EUR rate is refused, with the first box, and keeps 1.
        EXPECT_FALSE(SetCell(page, IDC_OPT_RATES, 1, 0, COleVariant(2.0)));
        EXPECT_EQ(grid->GetCellText(1, 0), u"1.000000");
        // A rate of 0 is refused with the second box.
        EXPECT_FALSE(SetCell(page, IDC_OPT_RATES, 4, 0, COleVariant(CString(u"0"))));
        // The name column is refused without a box; none is scripted for it.
        EXPECT_FALSE(SetCell(page, IDC_OPT_RATES, 4, 1, COleVariant(CString(u"XYZ")))) << "names stay";
        // The decimal comma is accepted, and the cell shows the rate with six decimals.
        EXPECT_TRUE(SetCell(page, IDC_OPT_RATES, 0, 0, COleVariant(CString(u"2,5"))));
        EXPECT_EQ(grid->GetCellText(0, 0), u"2.500000");
        // The step follows the numbering check.
        const bool renumber = Checked(page, IDC_OPT_RENUMBER);
        EXPECT_EQ(Enabled(page, IDC_OPT_STEP), renumber);
        Click(page, IDC_OPT_RENUMBER);
        EXPECT_EQ(Enabled(page, IDC_OPT_STEP), !renumber);
        if (renumber)
            Click(page, IDC_OPT_RENUMBER);
        page->SetDlgItemText(IDC_OPT_STEP, u"3");
        // 7.5 % is stored as the fraction 0.075.
        page->SetDlgItemText(IDC_OPT_VAT, u"7,5");
        Click(page, IDC_OPT_STRUCT1);
        testgui::Shot(&sheet, "lvapp_setup_options");
        PressOK(sheet);
        EXPECT_FALSE(IsOpen(sheet));
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    // The rate is stored with ten decimals.
    EXPECT_EQ(Setting(u"curDEM"), u"2.5000000000");
    EXPECT_EQ(Setting(u"VAT"), u"0.075");
    EXPECT_EQ(Setting(u"Structure"), u"1");
    EXPECT_EQ(Setting(u"Renumber"), u"1");
    EXPECT_EQ(Setting(u"PositionStep"), u"3");
    // The open LV's defaults follow at once; the LV itself is not changed by this page.
    EXPECT_DOUBLE_EQ(PM()->GetCurrencyRates()[0], 2.5);
    EXPECT_DOUBLE_EQ(PM()->GetVATOption(), 0.075);
    EXPECT_EQ(PM()->GetStructureOption(), 1);
    // The LV's own VAT keeps its 19 %.
    EXPECT_NEAR(StoredVat(), 0.19, 1e-9);
    (void)before;
}

// Checks that a stored project folder that does not exist is refused at OK, and that folders
// picked with the browse buttons are stored and taken by the open LV.
TEST_F(SetupTest, FoldersPageRefusesAMissingFolderAndStoresTheChosenOnes)
{
    StartWithLv();
    // A folder that was never created.
    WriteSettingsString(u"ProjektPath", Path("fehlt/"));
    OpenOn(2); // the folders page: the page shown last is stored, and that is no change here
    const Snapshot before = Files(m_strLv);
    // The refusal box must name the projects folder.
    m_prompts->Answer(IDOK, u"Projekte");
    bool stayedOpen = false;
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Dir);
        // The page shows the stored path as it is, even though the folder does not exist.
        EXPECT_EQ(Text(page, IDC_DIR_PROJECTS), Path("fehlt/"));
        PressOK(sheet);
        stayedOpen = IsOpen(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_TRUE(Files(m_strLv) == before);

    // Both folders are created before the second run. The two path answers are used in order by
    // the two browse clicks.
    const CString projects = Path("Projekte");
    std::filesystem::create_directories(projects.ToUtf8());
    auto* app = dynamic_cast<CLVApp*>(AfxGetApp());
    const CString layouts = app->GetDefaultPrintLayoutsPath(TRUE);
    std::filesystem::create_directories(layouts.ToUtf8());
    m_prompts->Clear();
    m_prompts->AnswerPath(projects);
    m_prompts->AnswerPath(layouts);
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Dir);
        Click(page, IDC_DIR_PROJECTS_BROWSE);
        Click(page, IDC_DIR_LAYOUTS_BROWSE);
        // The chosen folder is shown with a trailing slash.
        EXPECT_EQ(Text(page, IDC_DIR_PROJECTS), projects + u"/");
        testgui::Shot(&sheet, "lvapp_setup_dir");
        PressOK(sheet);
        EXPECT_FALSE(IsOpen(sheet));
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(Setting(u"ProjektPath"), projects + u"/");
    // Choosing the default print layouts folder stores an empty value.
    EXPECT_TRUE(Setting(u"PrintLayoutsPath").IsEmpty()) << "the default folder is stored as empty";
    // The open LV takes the new projects folder at once.
    EXPECT_EQ(PM()->GetProjectFolder(), projects + u"/");
}

// The abbreviations are typed as into a table: an empty row stands after the pairs, a key on a cell starts its
// editing, Return ends a cell and goes on to the next row, and never closes the sheet around the list.
TEST_F(SetupTest, AbbreviationsPageDropsEmptyRowsAndSwitchesTheExpansion)
{
    // Turns the abbreviations on so the page opens with its switch checked.
    StartWithLv();
    PM()->SetAbbreviationsEnabled(1);
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Abbr);
        EXPECT_TRUE(Checked(page, IDC_ABBR_ENABLE));
        CGridCtrl* grid = Grid(page, IDC_ABBR_GRID);
        // The row count includes the trailing empty row.
        const long rows = grid->GetRowCount();
        ASSERT_GE(rows, 1) << "no empty row to type into";
        EXPECT_EQ(grid->GetCellText(rows - 1, 0), u"");
        grid->SetCurrentCell(rows - 1, 0);
        // The grid must have the focus so the typed keys reach it.
        ASSERT_TRUE(testgui::Focus(grid));
        testgui::Type(u"mfg");
        EXPECT_TRUE(grid->IsEditing()) << "typing on the cell did not start its editing";
        // Return ends the edit and moves to the next row. The pair now filled gets a new empty row
        // after it, so the count grows by one.
        testgui::PressKey(VK_RETURN);
        EXPECT_TRUE(IsOpen(sheet)) << "Return closed the sheet";
        EXPECT_EQ(grid->GetRowCount(), rows + 1) << "the typed pair has a new empty row after it";
        // Rows are counted from 0, so the new empty row has the index that the old count had.
        EXPECT_EQ(grid->GetCurrentRow(), rows) << "Return goes on to the next row";
        // Back to the filled row, into its second column.
        grid->SetCurrentCell(rows - 1, 1);
        ASSERT_TRUE(testgui::Focus(grid));
        testgui::Type(u"Mit freundlichen Grüßen");
        testgui::PressKey(VK_RETURN);
        EXPECT_TRUE(IsOpen(sheet));
        // Return on a cell that is not being edited opens it.
        testgui::PressKey(VK_RETURN);
        EXPECT_TRUE(IsOpen(sheet));
        EXPECT_EQ(grid->GetCellText(rows - 1, 0), u"mfg");
        EXPECT_EQ(grid->GetCellText(rows - 1, 1), u"Mit freundlichen Grüßen");
        testgui::Shot(&sheet, "lvapp_setup_abbr");
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    CString text;
    ASSERT_TRUE(PM()->GetAbbreviations()->Lookup(u"mfg", text));
    EXPECT_EQ(text, u"Mit freundlichen Grüßen");
    CTextAbbreviations reread;
    // Reads the saved file again, so what was written to disk is checked, not only the dictionary
    // in memory.
    ASSERT_TRUE(reread.Load(PM()->GetAbbreviations()->GetPath()));
    // Equal counts show that the trailing empty row was not written to the file.
    EXPECT_EQ(reread.GetCount(), PM()->GetAbbreviations()->GetCount()) << "the empty row is not in the file";
    EXPECT_TRUE(reread.Lookup(u"mfg", text));

    // Switched off: stored, taken by the editor at once, the dictionary kept.
    driver.action = [&](CSetup& sheet) {
        // Second run: the switch is turned off and applied.
        CWnd* page = Show(sheet, &sheet.m_Abbr);
        Click(page, IDC_ABBR_ENABLE);
        // With the switch off, the grid is disabled.
        EXPECT_FALSE(Grid(page, IDC_ABBR_GRID)->IsWindowEnabled());
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    DWORD enabled = 1;
    // Starts at 1, so a stored 0 is the only way to pass.
    EXPECT_TRUE(RegQueryValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"EnableTextAbbreviations", enabled));
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(PM()->AreAbbreviationsEnabled(), 0);
    // Switching off keeps the dictionary and its entries.
    EXPECT_TRUE(PM()->GetAbbreviations()->Lookup(u"mfg", text));
}

// The sheet's texts are spelt as written today: "angepasst", one blank between words.
TEST_F(SetupTest, TheSheetsTextsAreSpeltRight)
{
    // Collects the labels of every page and checks their spelling and spacing.
    StartWithLv();
    CSheetDriver driver;
    QStringList texts;
    driver.action = [&](CSetup& sheet) {
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            // Each page is shown first, so it is created before its labels are read.
            CWnd* page = Show(sheet, sheet.GetPage(i));
            for (QLabel* label : testgui::Widget(page)->findChildren<QLabel*>())
                texts.append(label->text());
        }
    };
    Menu(ID_OPTIONS);
    ASSERT_EQ(driver.runs, 1);
    // This label must be found, which shows that the pages' labels were actually collected.
    EXPECT_TRUE(texts.contains(QStringLiteral("Einige Bereiche des Ausdrucks können hier direkt angepasst werden.")));
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains(QStringLiteral("angepaßt"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("  "))) << "a double blank: " << text.toStdString();
    }
}

// Checks the print layout page: the fill characters and their count, the count's limits with a
// beep, the logo chooser and its refusals, and the stored results.
TEST_F(SetupTest, PrintLayoutPageRepeatsTheFillCharactersAndStopsTheCountAtItsEnds)
{
    // Five characters each, so the page shows a count of 5 and the first character as the fill
    // character.
    WriteSettingsString(u"aktiv", u".....");
    WriteSettingsString(u"naktiv", u"/////");
    StartWithLv();
    auto* app = dynamic_cast<CLVApp*>(AfxGetApp());
    const CString masks = app->GetPrintLayoutsPath(FALSE);
    std::filesystem::create_directories(masks.ToUtf8());
    // A small bitmap saved in the print layouts folder, for the logo chooser to return.
    QImage logo(120, 30, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(ToQString(masks + u"Firma.bmp"), "BMP"));
    m_prompts->AnswerPath(masks + u"Firma.bmp");
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Caption);
        EXPECT_EQ(Text(page, IDC_CAP_COUNT), u"5");
        EXPECT_EQ(Text(page, IDC_CAP_ACTIVE), u".");
        HWND spin = page->GetDlgItem(IDC_CAP_SPIN)->m_hWnd;
        const int beeps = AfxGetBeepCount();
        // Ten steps up from 5 reach 15 without a beep; the eleventh stays at 15 and beeps once.
        for (int i = 0; i < 10; ++i)
            AfxClickSpin(spin, TRUE);
        EXPECT_EQ(AfxGetBeepCount(), beeps);
        AfxClickSpin(spin, TRUE);
        EXPECT_EQ(Text(page, IDC_CAP_COUNT), u"15") << "stops at 15";
        EXPECT_EQ(AfxGetBeepCount(), beeps + 1) << "with a beep";
        // Thirteen steps down from 15 reach 2; the fourteenth stays at 2 and beeps once.
        for (int i = 0; i < 14; ++i)
            AfxClickSpin(spin, FALSE);
        EXPECT_EQ(Text(page, IDC_CAP_COUNT), u"2") << "stops at 2";
        EXPECT_EQ(AfxGetBeepCount(), beeps + 2);
        // Eight steps up from 2 give 10.
        for (int i = 0; i < 8; ++i)
            AfxClickSpin(spin, TRUE);
        EXPECT_EQ(Text(page, IDC_CAP_COUNT), u"10");
        // With a count of 10, "*" is stored as ten asterisks.
        page->SetDlgItemText(IDC_CAP_ACTIVE, u"*");
        // The emptied field keeps its stored character, which is then repeated to the new count,
        // giving ten slashes.
        page->SetDlgItemText(IDC_CAP_LOCKED, CString());
        page->SetDlgItemText(IDC_CAP_HEADING0, u"Normalposition:");
        page->SetDlgItemText(IDC_CAP_EP, u"EP=");
        Click(page, IDC_CAP_LOGO_BROWSE);
        // A logo inside the print layouts folder is shown by its name only, but stored with its
        // full path.
        EXPECT_EQ(Text(page, IDC_CAP_LOGO), u"Firma.bmp") << "a logo of the print-mask folder by its name";
        // Every heading shows whole in its field, the longest ("Bedarfs-Position ohne GP") too.
        for (UINT id = IDC_CAP_HEADING0; id < IDC_CAP_HEADING0 + 10; ++id) {
            // Each heading's text must fit its field with an 8-pixel margin.
            auto* edit = qobject_cast<QLineEdit*>(testgui::Widget(page->GetDlgItem(static_cast<int>(id))));
            ASSERT_NE(edit, nullptr);
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width() - 8)
                << edit->text().toStdString() << " is cut";
        }
        testgui::Shot(&sheet, "lvapp_setup_caption");
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(Setting(u"aktiv"), u"**********");
    EXPECT_EQ(Setting(u"naktiv"), u"//////////");
    EXPECT_EQ(Setting(u"VTNormal"), u"Normalposition:");
    EXPECT_EQ(Setting(u"EPpfix"), u"EP=");
    EXPECT_EQ(Setting(u"HeadLogoFile"), masks + u"Firma.bmp") << "stored with its full path";
    // The layout parameters are read again after OK.
    EXPECT_EQ(CTravex::aktiv, u"**********") << "the layout parameters are read again";

    // A path typed: a file that is no picture is refused with its name and why, and nothing of the page is stored;
    // a PNG is taken as typed. The chooser lists the three kinds.
    const CString typedText = m_strDir + u"/logo.txt";
    // Plain text, which is not a picture.
    std::ofstream(typedText.ToUtf8()) << "kein Bild\n";
    const CString typedPng = m_strDir + u"/Firmenlogo.png";
    ASSERT_TRUE(logo.save(ToQString(typedPng), "PNG"));
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Caption);
        // A changed heading shows whether anything of the page is stored after the refusal.
        page->SetDlgItemText(IDC_CAP_HEADING0, u"Geändert:");
        page->SetDlgItemText(IDC_CAP_LOGO, typedText);
        // The box must name the file and the accepted formats.
        m_prompts->Answer(IDOK, u"Das Firmenlogo '" + typedText +
                                    u"' wird nicht übernommen: die Datei ist kein Bild im Format BMP, PNG oder JPEG.");
        PressOK(sheet);
        // Nothing is stored after the refusal and the sheet stays open, so a second OK within the
        // same action sends the PNG.
        EXPECT_EQ(m_prompts->Pending(), 0u) << "the refusal was shown";
        EXPECT_EQ(Setting(u"VTNormal"), u"Normalposition:") << "nothing of the page is stored";
        page->SetDlgItemText(IDC_CAP_LOGO, typedPng);
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    // The typed PNG path is stored as it was typed.
    EXPECT_EQ(Setting(u"HeadLogoFile"), typedPng);
    EXPECT_EQ(Setting(u"VTNormal"), u"Geändert:");
    // No box appeared beyond those scripted.
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    // An empty path answers the file chooser as cancelled; only the filter it was given is
    // checked.
    m_prompts->AnswerPath(CString());
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Caption);
        Click(page, IDC_CAP_LOGO_BROWSE);
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    // The filter of the last request shown, the file chooser's, must list BMP, PNG and both JPEG
    // extensions.
    const CString filter = m_prompts->Shown().back().strFilter;
    for (const char16_t* kind : {u"*.bmp", u"*.png", u"*.jpg", u"*.jpeg"})
        EXPECT_GE(filter.Find(kind), 0) << filter.ToUtf8();

    // The default logo chosen again is stored empty.
    ASSERT_TRUE(logo.save(ToQString(app->GetDefaultHeadLogoFile()), "BMP"));
    // The default logo is created first so it can be chosen; choosing it again stores an empty
    // value.
    m_prompts->AnswerPath(app->GetDefaultHeadLogoFile());
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Caption);
        Click(page, IDC_CAP_LOGO_BROWSE);
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_TRUE(Setting(u"HeadLogoFile").IsEmpty());
}

// Checks the calculation page: Cancel leaves the calculation database as it was, bad values are
// refused, and Apply keeps its values even when Cancel follows.
TEST_F(SetupTest, CalculationPageAppendsFeeTypesStoresSurchargesAndCancelsInOneTransaction)
{
    StartWithLv();
    ASSERT_TRUE(CzanKalk::IsInitialized());
    const CString klk = CzanKalk::getKalkFilePath();
    // A DAO record count covers only the rows visited so far, so MoveLast comes first. An empty
    // set, at both BOF and EOF, counts as 0.
    auto count = [](CDaoRecordset* rs) {
        long n = 0;
        if (!(rs->IsBOF() && rs->IsEOF())) {
            rs->MoveLast();
            n = rs->GetRecordCount();
        }
        return n;
    };
    const long fees = count(CzanKalk::getFeeRec());
    Snapshot before;
    // A byte snapshot of the calculation database file.
    AddFile(before, fs::path(klk.ToUtf8()));

    // Cancel after edits: the calculation database as it was.
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Kalk);
        CGridCtrl* grid = Grid(page, IDC_KALK_FEES);
        // A new row requested at the row count is appended at the end.
        grid->Notify(GN_NEWROW, grid->GetRowCount(), 0);
        SetCell(page, IDC_KALK_FEES, 0, 1, COleVariant(CString(u"geändert")));
        page->SetDlgItemText(IDC_KALK_ADDMAT, u"50");
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    Menu(ID_OPTIONS);
    // After Cancel, the fee count and the file's bytes are as they were.
    EXPECT_EQ(count(CzanKalk::getFeeRec()), fees);
    Snapshot after;
    AddFile(after, fs::path(klk.ToUtf8()));
    EXPECT_TRUE(after == before) << "the calculation database is unchanged";

    // The box refusing the denominator of 0 must contain this word.
    m_prompts->Answer(IDOK, u"Nenner");
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Kalk);
        CGridCtrl* grid = Grid(page, IDC_KALK_OTHERS);
        // Two rows are appended; a new-row request inside the list, at the old end, is refused and
        // the count stays the same.
        const long rows = grid->GetRowCount();
        grid->Notify(GN_NEWROW, rows, 0);
        grid->Notify(GN_NEWROW, rows + 1, 0);
        ASSERT_EQ(grid->GetRowCount(), rows + 2);
        grid->Notify(GN_NEWROW, rows, 0);
        EXPECT_EQ(grid->GetRowCount(), rows + 2) << "no row in the middle";
        // A new row is named after its 1-based position: with 4 rows before, the second new row
        // has index 5 and is named "neu 6".
        EXPECT_EQ(grid->GetCellText(rows + 1, 0), CString::Formatted(u"neu %d", static_cast<int>(rows + 2)));
        // A new row starts with 0 in column 2.
        EXPECT_EQ(grid->GetCellValue(rows + 1, 2).dblVal, 0.0);
        // Column 2 refuses text; column 3 takes a number.
        EXPECT_FALSE(SetCell(page, IDC_KALK_OTHERS, rows, 2, COleVariant(CString(u"viel"))));
        EXPECT_TRUE(SetCell(page, IDC_KALK_OTHERS, rows, 3, COleVariant(12.5)));
        // A percentage is stored as a factor: 10 becomes 1.100000.
        page->SetDlgItemText(IDC_KALK_ADDMAT, u"10");
        page->SetDlgItemText(IDC_KALK_TN, u"0");
        PressOK(sheet);
        // A denominator of 0 is refused, and the sheet stays open.
        EXPECT_TRUE(IsOpen(sheet)) << "a denominator of 0 is refused";
        // With a valid denominator, Apply stores the page. The Cancel that follows takes nothing
        // back.
        page->SetDlgItemText(IDC_KALK_TN, u"1");
        testgui::Shot(&sheet, "lvapp_setup_kalk");
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, ID_APPLY_NOW, 0);
        // Cancel after Apply keeps what was applied.
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(CzanKalk::getBaseData(u"ADD_MAT"), u"1.100000");
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_TN"), u"1");
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Kalk);
        // The factor is shown again as a percentage with two decimals.
        EXPECT_EQ(Text(page, IDC_KALK_ADDMAT), u"10,00");
        CGridCtrl* grid = Grid(page, IDC_KALK_OTHERS);
        // The row that was given 12.5 is now the second to last.
        EXPECT_EQ(grid->GetCellValue(grid->GetRowCount() - 2, 3).dblVal, 12.5);
    };
    Menu(ID_OPTIONS);
}

TEST_F(SetupTest, RegionPageSwitchesTheLanguagesOfARegionAtOnce)
{
    // An English wordbook, so English is a known language for the region's choice.
    const CString books = Path("Lang");
    std::filesystem::create_directories(books.ToUtf8());
    std::ofstream((books + u"/EN.wbk").ToUtf8()) << "Datei\tFile\n";
    CTranslationManager::GetInstance()->ScanWordbookFolder(books);
    StartWithLv();
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Region);
        auto* region = static_cast<CComboBox*>(page->GetDlgItem(IDC_REGION_REGION));
        EXPECT_EQ(Text(page, IDC_REGION_REGION), u"Deutschland");
        EXPECT_EQ(Text(page, IDC_REGION_LANGUAGE), u"Deutsch");
        // The region that is current: nothing happens.
        region->SetCurSel(region->FindStringExact(-1, u"Deutschland"));
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_REGION_REGION, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(region->m_hWnd));
        // Choosing the current region again shows no box.
        EXPECT_TRUE(m_prompts->Texts().empty());
        // Choosing another region switches both the language and the print language at once.
        region->SetCurSel(region->FindStringExact(-1, u"Großbritannien"));
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_REGION_REGION, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(region->m_hWnd));
        EXPECT_EQ(Text(page, IDC_REGION_LANGUAGE), u"English");
        EXPECT_EQ(Text(page, IDC_REGION_PRINTLANG), u"English");
        testgui::Shot(&sheet, "lvapp_setup_region");
        auto* language = static_cast<CComboBox*>(page->GetDlgItem(IDC_REGION_LANGUAGE));
        // The language is then set back, while the print language stays.
        language->SetCurSel(language->FindStringExact(-1, u"Deutsch"));
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_REGION_LANGUAGE, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(language->m_hWnd));
        // Applied at the choice: Cancel does not take it back.
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    // Two boxes are expected, in this order: one for the region change and one for the language
    // change.
    m_prompts->Answer(IDOK, CLocalizer::instance()->GetMsgRegionChanded());
    m_prompts->Answer(IDOK, CLocalizer::instance()->GetMsgLanguageChanded());
    Menu(ID_OPTIONS);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(CLocalizer::instance()->GetMyRegionsToken(), u"GBR");
    CString language;
    CRegUtil::getLanguage(language, true);
    // The program language is the one chosen last, while the print language stays the region's.
    EXPECT_EQ(language, u"DE");
    CRegUtil::getPrintLanguage(language, false);
    EXPECT_EQ(language, u"EN");
    // A scan of a folder that was never created, so later tests do not see the English wordbook.
    CTranslationManager::GetInstance()->ScanWordbookFolder(Path("keine"));
}

// Checks the edition page: over-long texts are cut when stored, and offers take the new numbers at
// once; a second edition shows a shorter page.
TEST_F(SetupTest, EditionPageCutsItsTextsAndNumbersOffersAtOnce)
{
    // An LV with three positions for the brand edition.
    m_strLv = MakeFixture("Marke.zlv", 3);
    ASSERT_TRUE(Start({u"Edition=TormakViaLV", m_strLv}));
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Tormak);
        ASSERT_TRUE(sheet.m_Tormak.IsFullLayout());
        // Twenty characters are stored cut to sixteen.
        page->SetDlgItemText(IDC_TORMAK_PREFIX, u"ABCDEFGHIJKLMNOPQRST");
        // Twelve digits are stored cut to nine.
        page->SetDlgItemText(IDC_TORMAK_START, u"123456789012");
        page->SetDlgItemText(IDC_TORMAK_STEP, u"7");
        page->SetDlgItemText(IDC_TORMAK_NAME, u"Frau Beispiel");
        testgui::Shot(&sheet, "lvapp_setup_tormak");
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(Setting(u"OfferNrPrefix"), u"ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Setting(u"OfferNrStartWert"), u"123456789");
    EXPECT_EQ(Setting(u"BearbeiterName"), u"Frau Beispiel");
    // The open LV takes the start number and the step at once.
    EXPECT_EQ(PM()->GetOfferNumber(), 123456789);
    EXPECT_EQ(PM()->GetOfferNumberStep(), 7);

    // This edition shows the short layout, which has no prefix field.
    ASSERT_TRUE(Start({u"Edition=QuarnelVorev", m_strLv}));
    // The value before the sheet, to check that the click turns it over.
    const int flag = PM()->GetAppendModelNr();
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Tormak);
        EXPECT_FALSE(sheet.m_Tormak.IsFullLayout());
        EXPECT_EQ(page->GetDlgItem(IDC_TORMAK_PREFIX), nullptr);
        Click(page, IDC_TORMAK_MODELNR);
        testgui::Shot(&sheet, "lvapp_setup_tormak_short");
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    // The stored setting is the opposite of the previous value.
    EXPECT_EQ(Setting(u"AppendModelNr"), flag ? u"0" : u"1");
    // The data layer keeps the old value until it reads the setting again.
    EXPECT_EQ(PM()->GetAppendModelNr(), flag) << "the data layer takes it when it next reads it";
}

// Changes on every page and Cancel: the settings store, the LV and the calculation database byte for byte as
// they were (the region and language choices apply when made and are left alone here).
TEST_F(SetupTest, CancelAfterChangesOnEveryPageChangesNoFile)
{
    // Checks that changes on every page followed by Cancel leave the settings store, the LV and
    // the calculation database byte for byte as they were.
    StartWithLv();
    PM()->SetModified(0);
    Snapshot before = Files(m_strLv);
    // The calculation database is added to the same baseline.
    AddFile(before, fs::path(CzanKalk::getKalkFilePath().ToUtf8()));
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        // One change on each page that writes files, so Cancel has something to discard
        // everywhere.
        CWnd* page = Show(sheet, &sheet.m_Options);
        page->SetDlgItemText(IDC_OPT_VAT, u"5");
        SetCell(page, IDC_OPT_RATES, 2, 0, COleVariant(3.0));
        page = Show(sheet, &sheet.m_Dir);
        page->SetDlgItemText(IDC_DIR_PROJECTS, u"/tmp/");
        page = Show(sheet, &sheet.m_Caption);
        page->SetDlgItemText(IDC_CAP_ACTIVE, u"#");
        AfxClickSpin(page->GetDlgItem(IDC_CAP_SPIN)->m_hWnd, TRUE);
        page = Show(sheet, &sheet.m_Kalk);
        Grid(page, IDC_KALK_FEES)->Notify(GN_NEWROW, Grid(page, IDC_KALK_FEES)->GetRowCount(), 0);
        page->SetDlgItemText(IDC_KALK_UNIT, u"Tag");
        page = Show(sheet, &sheet.m_Misc);
        Click(page, IDC_MISC_BACKUP);
        page = Show(sheet, &sheet.m_Abbr);
        Click(page, IDC_ABBR_ENABLE);
        Grid(page, IDC_ABBR_GRID)->Notify(GN_NEWROW, Grid(page, IDC_ABBR_GRID)->GetRowCount(), 0);
        // The sheet goes back to the page it opened on, so the page last shown gives nothing new
        // to store.
        sheet.SetActivePage(0);
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    Snapshot after = Files(m_strLv);
    AddFile(after, fs::path(CzanKalk::getKalkFilePath().ToUtf8()));
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(after.count(name) && after[name] == bytes) << name;
    // Equal sizes show that no file was added; the loop above has already shown that none was lost
    // or changed.
    EXPECT_EQ(after.size(), before.size());
}

// The option controls that keep their own values: a radio group by index, a check box that switches its
// dependants and moves the focus into the first of them.
TEST_F(SetupTest, PersistentOptionControlsLoadRadioGroupsAndSwitchDependants)
{
    // Builds a dialog with a radio group, a check box with two dependent edits and a check box
    // with no stored value, and checks loading, switching and saving through a controls list.
    constexpr UINT kTpl = 3990;
    // A 200 by 100 dialog with three radios, the first of them starting the group, a check box
    // with two edits below it, and a second check box.
    CDialogTemplate t(u"Kontrollen", 200, 100);
    t.Control(u"Button", u"A", 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 4, 4, 40, 10)
        .Control(u"Button", u"B", 11, BS_AUTORADIOBUTTON, 4, 16, 40, 10)
        .Control(u"Button", u"C", 12, BS_AUTORADIOBUTTON, 4, 28, 40, 10)
        .CheckBox(u"Schalter", 20, 60, 4, 60, 10)
        .Edit(21, 60, 18, 40, 12)
        .Edit(22, 60, 34, 40, 12)
        .CheckBox(u"ohne Wert", 30, 60, 60, 60, 10);
    AfxRegisterDialogTemplate(kTpl, t);
    CDialog dlg;
    // Created modeless, so the test can drive it without a modal loop.
    ASSERT_TRUE(dlg.Create(kTpl, nullptr));
    const CString key = u"Software\\Zanvik GmbH\\Kontrolltest";
    // A stored 2 selects the third radio of the group, ID 12.
    RegSetValueW(HKEY_CURRENT_USER, key, u"Gruppe", u"2");
    // A stored 0 clears the box.
    RegSetValueW(HKEY_CURRENT_USER, key, u"Schalter", u"0");
    // Only the group's first radio is subclassed; its stored index covers the whole group.
    CPCButton<CButton> group;
    CPCButton<CCheckBoxEx<CButton>> box;
    CPCButton<CButton> plain;
    group.SubclassDlgItem(10, &dlg);
    box.SubclassDlgItem(20, &dlg);
    plain.SubclassDlgItem(30, &dlg);
    // The two edits follow the box's state.
    box.SetDependants({21, 22});
    ::SendMessage(plain.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
    CControlsDataList list;
    list.Add(&group, u"Gruppe");
    list.Add(&box, u"Schalter");
    list.Add(&plain, u"OhneWert");
    // The 1 makes the list read the stored values now.
    list.InitRegistry(HKEY_CURRENT_USER, key, 1, 0);
    EXPECT_EQ(Checked(&dlg, 12), 1);
    EXPECT_EQ(Checked(&dlg, 10), 0);
    // No value is stored under "OhneWert", so the check set by hand stays.
    EXPECT_EQ(Checked(&dlg, 30), 1) << "without a stored value the dialog's state stays";
    EXPECT_FALSE(Enabled(&dlg, 21)) << "the box is clear: its dependants are off";
    dlg.ShowWindow(SW_SHOW);
    // The dialog is shown and activated so that the focus can move into it.
    testgui::Activate(&dlg);
    Click(&dlg, 20);
    EXPECT_TRUE(Enabled(&dlg, 21));
    EXPECT_TRUE(Enabled(&dlg, 22));
    // Waits up to 30000 ms for the focus to reach the first dependant.
    EXPECT_TRUE(testgui::WaitFor([&] { return testgui::FocusWnd() && testgui::FocusWnd()->GetDlgCtrlID() == 21; }, 30000))
        << "the focus moves into the first dependant";
    box.EnableWindow(FALSE);
    EXPECT_FALSE(Enabled(&dlg, 21)) << "a disabled box disables its dependants";
    box.EnableWindow(TRUE);
    // Saving writes the box's checked state as "1".
    list.SaveAll();
    CString stored;
    RegQueryValueW(HKEY_CURRENT_USER, key, u"Schalter", stored);
    EXPECT_EQ(stored, u"1");
    // The controls are unsubclassed before the dialog's windows are destroyed.
    group.UnsubclassWindow();
    box.UnsubclassWindow();
    plain.UnsubclassWindow();
    dlg.DestroyWindow();
}

// Checks the limits of the miscellaneous page's spin controls and that a chosen font is stored and
// taken by the editors without a restart.
TEST_F(SetupTest, MiscPageSpinsItsNumbersAndAFontChangeTakesEffectWithoutARestart)
{
    WriteSettingsInt(u"BeepOnTextInput", 1);
    WriteSettingsInt(u"EditSignal1", 3);
    WriteSettingsInt(u"ZeilenKurztext", 998);
    StartWithLv();
    auto* gm = dynamic_cast<CLVApp*>(AfxGetApp())->GetGuiManager();
    CPromptAnswer font;
    font.nResult = IDOK;
    // The font answer gives the name and the size separated by a tab. The size is in tenths of a
    // point, so 120 is shown as 12pt.
    font.strPath = u"DejaVu Sans Mono\t120";
    m_prompts->AnswerWith(PromptKind::Custom, font, u"CFontDialog");
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Misc);
        // Three steps down from 3: the first gives 2, and the next two stay there.
        for (int i = 0; i < 3; ++i)
            AfxClickSpin(page->GetDlgItem(IDC_MISC_SPIN1)->m_hWnd, FALSE);
        EXPECT_EQ(Text(page, IDC_MISC_SIGNAL1), u"2") << "stops at 2";
        // Three steps up from 998: the first gives 999, and the next two stay there.
        for (int i = 0; i < 3; ++i)
            AfxClickSpin(page->GetDlgItem(IDC_MISC_SPINLINES)->m_hWnd, TRUE);
        EXPECT_EQ(Text(page, IDC_MISC_SHORTLINES), u"999") << "stops at 999";
        // The click uses the scripted font answer.
        Click(page, IDC_MISC_FONT);
        EXPECT_EQ(Text(page, IDC_MISC_FONTNAME), u"DejaVu Sans Mono");
        EXPECT_EQ(Text(page, IDC_MISC_FONTSIZE), u"12pt");
        testgui::Shot(&sheet, "lvapp_setup_misc_font");
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    // The editors and the output view take the font at once: no box asks for a restart.
    for (const CString& text : m_prompts->Texts())
        EXPECT_EQ(text.Find(u"Programmstart"), -1) << text.ToUtf8();
    EXPECT_EQ(gm->GetFontName(), u"DejaVu Sans Mono");
    EXPECT_EQ(gm->GetFontSize(), 120);
    EXPECT_EQ(Setting(u"FontSize"), u"120");
    EXPECT_EQ(Setting(u"EditSignal1"), u"2");
    EXPECT_EQ(Setting(u"ZeilenKurztext"), u"999");

    // The same font again: nothing to do.
    m_prompts->Clear();
    // The same font again: OK must then show no box at all.
    m_prompts->AnswerWith(PromptKind::Custom, font, u"CFontDialog");
    driver.action = [&](CSetup& sheet) {
        CWnd* page = Show(sheet, &sheet.m_Misc);
        Click(page, IDC_MISC_FONT);
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_TRUE(m_prompts->Texts().empty());
}

// OK on the sheet loads the trees anew (the lock, the levels and the numbering change what they show), and the user
// stays where he was: the tab, the node of each tree and the views' place, whether nothing changed on the pages or
// the lock did (which loads the LV tree once more on its own).
TEST_F(SetupTest, OkKeepsTheTabAndTheCurrentNodeOfEachTree)
{
    // Checks that OK keeps the selected tab, the selected node of each tree and the views' place,
    // both when nothing changed and when the LV was locked.
    StartWithLv();
    auto* gm = dynamic_cast<CLVApp*>(AfxGetApp())->GetGuiManager();
    ASSERT_TRUE(PM()->HasCurrentTenderer());
    // The last title of a tree, opened down from its root as a user clicks his way there.
    const auto lastTitle = [](CLVTreeView* tree) {
        // Walks down from the root, expanding as it goes and taking each level's last child of
        // kind TIK_RECORD, until a node has none; returns the deepest node reached.
        CzanTreeItem* item = tree->GetRootItem();
        for (CzanTreeItem* next = item; next != nullptr;) {
            item = next;
            tree->Expand(item);
            next = nullptr;
            for (CzanTreeItem* c : tree->GetChildItems(item))
                if (c->m_nKind == TIK_RECORD)
                    next = c;
        }
        return item;
    };
    struct Case
    {
        const char* name;
        int tab;
        bool lockChanged;
    };
    // The third case locks the LV, which StartWithLv left unlocked; that makes the LV tree load
    // once more on its own.
    for (const Case& c : {Case{"LV tab, nothing changed", CLVGuiManager::TabLV, false},
                          Case{"bidder tab, nothing changed", CLVGuiManager::TabTenderer, false},
                          Case{"LV tab, the LV locked", CLVGuiManager::TabLV, true}}) {
        SCOPED_TRACE(c.name);
        // The tab is selected first; the pump then lets the tree of that tab become current.
        gm->GetTabWnd()->SetCurSel(c.tab);
        testgui::Pump();
        CLVTreeView* tree = c.tab == CLVGuiManager::TabLV ? gm->GetLVTree() : gm->GetTendererTree();
        CzanTreeItem* title = lastTitle(tree);
        // The walk must go below the root, or keeping the node would prove nothing.
        ASSERT_NE(title, tree->GetRootItem());
        tree->SelectItem(title);
        testgui::Pump();
        const CGpContext before = tree->GpBuildItemContext(title);
        const CString label = title->GetItemText();
        // The views already follow the selected node before the sheet opens.
        ASSERT_EQ(gm->GetCtx().GetTopCtxID(1), before.GetTopCtxID(1));
        // The other tree's node stays too: the LV tree's last title while the bidder tree is shown.
        const CGpContext lvBefore = gm->GetLVTree()->GpBuildItemContext(nullptr);

        CSheetDriver driver;
        driver.action = [&](CSetup& sheet) {
            // The lock box toggles the lock that StartWithLv cleared.
            if (c.lockChanged)
                Click(Show(sheet, &sheet.m_ActLv), IDC_SETUP_LOCK);
            PressOK(sheet);
        };
        Menu(ID_OPTIONS);
        testgui::Pump();
        ASSERT_EQ(driver.runs, 1);
        EXPECT_EQ(gm->GetTabWnd()->GetCurSel(), c.tab);
        CzanTreeItem* current = tree->GetSelectedItem();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->GetItemText(), label);
        const CGpContext after = tree->GpBuildItemContext(current);
        // The node keeps its depth: its context holds as many ids as before.
        EXPECT_EQ(after.m_IDs.GetSize(), before.m_IDs.GetSize());
        EXPECT_EQ(after.GetTopCtxID(1), before.GetTopCtxID(1));
        EXPECT_EQ(gm->GetCtx().m_Names[0], before.m_Names[0]) << "the views show the tree's part";
        EXPECT_EQ(gm->GetCtx().GetTopCtxID(1), before.GetTopCtxID(1)) << "the views show the node";
        EXPECT_EQ(gm->GetLVTree()->GpBuildItemContext(nullptr).GetTopCtxID(1), lvBefore.GetTopCtxID(1));
        // Only the third case leaves the LV locked.
        EXPECT_EQ(PM()->IsLvLocked(), c.lockChanged ? 1 : 0);
    }
}
