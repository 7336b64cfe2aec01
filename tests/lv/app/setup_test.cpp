// The options sheet "Konfiguration" from the menu: the page of the open LV and the miscellaneous options, each
// loaded from the LV and the settings, applied at OK, left byte for byte alone at Cancel, and refusing bad values.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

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
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

void AddFile(Snapshot& s, const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    s[p.string()] = ss.str();
}

// Every file of the settings store and the LV file, byte for byte.
Snapshot Files(const CString& lv)
{
    Snapshot s;
    if (const char* home = std::getenv("TENVARO_HOME"))
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (e.is_regular_file())
                AddFile(s, e.path());
    AddFile(s, fs::path(lv.ToUtf8()));
    return s;
}

// Drives the sheet when it opens: the action does what a user does on it; the sheet is cancelled afterwards
// when the action left it open. Message boxes go on to the test's script.
class CSheetDriver : public IPromptHandler
{
public:
    std::function<void(CSetup&)> action;
    int runs = 0;
    IPromptHandler* previous = nullptr;
    CSheetDriver() { previous = CPromptService::Instance().SetHandler(this); }
    ~CSheetDriver() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest& r) override
    {
        auto* sheet = dynamic_cast<CSetup*>(CDialog::GetModalDialog());
        if (r.kind != PromptKind::Custom || sheet == nullptr)
            return previous->Prompt(r);
        ++runs;
        if (action)
            action(*sheet);
        return CPromptAnswer{}; // IDCANCEL unless the action ended the sheet
    }
};

void Click(CWnd* page, UINT nID)
{
    ::SendMessage(page->GetDlgItem(static_cast<int>(nID))->m_hWnd, BM_CLICK, 0, 0);
}

int Checked(CWnd* page, UINT nID)
{
    return ::SendMessage(page->GetDlgItem(static_cast<int>(nID))->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(CWnd* page, UINT nID)
{
    return ::IsWindowEnabled(page->GetDlgItem(static_cast<int>(nID))->m_hWnd) != 0;
}

CString Text(CWnd* page, UINT nID)
{
    CString t;
    page->GetDlgItemText(static_cast<int>(nID), t);
    return t;
}

bool IsOpen(CSetup& sheet)
{
    return sheet.m_hWnd != nullptr && sheet.ContinueModal();
}

void PressOK(CSetup& sheet)
{
    ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDOK, 0);
}

} // namespace

class SetupTest : public AppTest
{
protected:
    CLVPersistanceManager* PM() const { return CLVDoc::GetLVDoc()->GetLVPM(); }
    CString MakeFixture(const char* name, int positions)
    {
        CString path = Path(name);
        LvPlainShell().SetProgramFolder(m_strProgram);
        CLvShellServices* previous = SetLvShell(nullptr);
        EXPECT_TRUE(LvFixtureCreate(path, LvFixtureForPositions(positions)));
        SetLvShell(previous);
        return path;
    }
    double StoredVat() { return LvVarDouble(DaoLookup(PM()->GetDatabase(), u"PRJ_VAT", u"Project", u"")); }
    long StoredFlags() { return LvVarLong(DaoLookup(PM()->GetDatabase(), u"PRJ_Flags", u"Project", u"")); }
    void OpenOn(int page)
    {
        RegSetValueW(HKEY_CURRENT_USER, LvShell().GetRegistryKey(), u"Setup_ActivePage", static_cast<DWORD>(page));
    }
    CString m_strLv;
    void StartWithLv(int positions = 12)
    {
        m_strLv = MakeFixture("Optionen.zlv", positions);
        ASSERT_TRUE(Start({m_strLv}));
        // The generated LV has bidders and with them the write lock; the pages are tried on an open one.
        PM()->UpdateProjectFlags(0);
    }
};

TEST_F(SetupTest, TheCurrentLvPageShowsTheLvAndAppliesVatAndNumberingAtOk)
{
    StartWithLv();
    PM()->StoreProjectFlags(1, 5);
    const int depth = PM()->GetStructureDepth();
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = sheet.GetActivePage();
        ASSERT_EQ(page, &sheet.m_ActLv);
        EXPECT_EQ(Text(page, IDC_SETUP_VAT), FormatNumber(PM()->GetProjectVAT() * 100, 1));
        EXPECT_TRUE(Checked(page, IDC_SETUP_RENUMBER));
        EXPECT_EQ(Text(page, IDC_SETUP_STEP), u"5");
        EXPECT_EQ(Checked(page, IDC_SETUP_STRUCT0 + static_cast<UINT>(depth)), 1);
        // Levels can only be added: the radios below the LV's depth are off.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Enabled(page, IDC_SETUP_STRUCT0 + static_cast<UINT>(i)), i >= depth) << i;
        EXPECT_EQ(Enabled(page, IDC_SETUP_LOCK), PM()->HasCurrentTenderer());
        EXPECT_FALSE(Checked(page, IDC_SETUP_LOCK));
        // The step follows the numbering check.
        Click(page, IDC_SETUP_RENUMBER);
        EXPECT_FALSE(Enabled(page, IDC_SETUP_STEP));
        Click(page, IDC_SETUP_RENUMBER);
        EXPECT_TRUE(Enabled(page, IDC_SETUP_STEP));
        page->SetDlgItemText(IDC_SETUP_VAT, u"16,0");
        page->SetDlgItemText(IDC_SETUP_STEP, u"255");
        ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_SETUP_STEP, CBN_EDITCHANGE),
                          reinterpret_cast<LPARAM>(page->GetDlgItem(IDC_SETUP_STEP)->m_hWnd));
        testgui::Shot(&sheet, "lvapp_setup_actlv");
        PressOK(sheet);
        EXPECT_FALSE(IsOpen(sheet));
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    EXPECT_TRUE(m_prompts->Texts().empty()) << m_prompts->Texts().front().ToUtf8();
    EXPECT_DOUBLE_EQ(PM()->GetProjectVAT(), 0.16);
    EXPECT_NEAR(StoredVat(), 0.16, 1e-9);
    EXPECT_EQ(PM()->GetPositionStep(), 255);
    EXPECT_EQ((StoredFlags() & LV_PF_STEP_MASK) >> LV_PF_STEP_SHIFT, 255);
    EXPECT_TRUE(StoredFlags() & LV_PF_RENUMBER);
}

// Values the page refuses: a message naming the field, the sheet stays open, nothing is written.
TEST_F(SetupTest, BadValuesOnTheCurrentLvPageAreRefusedAndTheSheetStaysOpen)
{
    StartWithLv();
    PM()->StoreProjectFlags(1, 5);
    struct Case
    {
        const char16_t* vat;
        const char16_t* step;
        const char16_t* message;
    };
    const Case cases[] = {
        {u"abc", u"5", u"Mehrwertsteuersatz"},
        {u"-3", u"5", u"Mehrwertsteuersatz"},
        {u"100", u"5", u"Mehrwertsteuersatz"},
        {u"19,0", u"-1", u"Schrittweite"},
        {u"19,0", u"x2", u"Schrittweite"},
        {u"19,0", u"256", u"Die Schrittweite kann max. 255 betragen"},
    };
    for (const Case& c : cases) {
        const Snapshot before = Files(m_strLv);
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
            PressOK(sheet);
            stayedOpen = IsOpen(sheet);
            if (CString(c.vat) == u"abc")
                testgui::Shot(&sheet, "lvapp_setup_refused");
        };
        Menu(ID_OPTIONS);
        EXPECT_TRUE(stayedOpen) << CString(c.vat).ToUtf8() << " " << CString(c.step).ToUtf8();
        EXPECT_EQ(m_prompts->Texts().size(), 1u) << CString(c.message).ToUtf8();
        EXPECT_EQ(m_prompts->Pending(), 0u) << CString(c.message).ToUtf8();
        EXPECT_EQ(PM()->GetPositionStep(), 5);
        EXPECT_TRUE(Files(m_strLv) == before) << CString(c.vat).ToUtf8() << " " << CString(c.step).ToUtf8();
    }
}

// Switching numbering on would give new numbers to an LV that keeps those of its file: it asks, and No leaves the
// numbering as it was with the sheet open.
TEST_F(SetupTest, SwitchingNumberingOnAsksAndANoKeepsTheNumbers)
{
    StartWithLv();
    PM()->StoreProjectFlags(0, 1); // as an LV made from an exchange file
    for (int answer : {IDNO, IDYES}) {
        m_prompts->Clear();
        m_prompts->Answer(answer, u"Ordnungszahlen");
        bool stayedOpen = false;
        CSheetDriver driver;
        driver.action = [&](CSetup& sheet) {
            CWnd* page = sheet.GetActivePage();
            EXPECT_FALSE(Enabled(page, IDC_SETUP_STEP));
            Click(page, IDC_SETUP_RENUMBER);
            page->SetDlgItemText(IDC_SETUP_STEP, u"10");
            PressOK(sheet);
            stayedOpen = IsOpen(sheet);
        };
        Menu(ID_OPTIONS);
        EXPECT_EQ(m_prompts->Pending(), 0u);
        EXPECT_EQ(stayedOpen, answer == IDNO);
        EXPECT_EQ(PM()->IsAutoRenumber(), answer == IDYES ? 1 : 0);
        EXPECT_EQ(static_cast<bool>(StoredFlags() & LV_PF_RENUMBER), answer == IDYES);
    }
    EXPECT_EQ(PM()->GetPositionStep(), 10);
}

TEST_F(SetupTest, ALockedLvShowsItsSettingsDisabledAndTheLockCanBeLifted)
{
    StartWithLv();
    ASSERT_TRUE(PM()->HasCurrentTenderer());
    PM()->UpdateProjectFlags(1);
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = sheet.GetActivePage();
        EXPECT_TRUE(Checked(page, IDC_SETUP_LOCK));
        for (UINT id : {IDC_SETUP_STRUCT0, IDC_SETUP_STRUCT2, IDC_SETUP_VAT, IDC_SETUP_RENUMBER, IDC_SETUP_STEP,
                        IDC_SETUP_CURRENCY})
            EXPECT_FALSE(Enabled(page, id)) << id;
        Click(page, IDC_SETUP_LOCK);
        EXPECT_TRUE(Enabled(page, IDC_SETUP_VAT));
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(PM()->IsLvLocked(), 0);
    EXPECT_FALSE(StoredFlags() & LV_PF_LOCKED);
}

TEST_F(SetupTest, RenamingTheCurrencyKeepsTheAmounts)
{
    StartWithLv();
    const double net = LvVarDouble(DaoLookup(PM()->GetDatabase(), u"SUM(POS_GP)", u"Position", u""));
    m_prompts->Answer(IDYES, u"Die Währung wurde geändert.");
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        auto* combo = static_cast<CComboBox*>(sheet.GetActivePage()->GetDlgItem(IDC_SETUP_CURRENCY));
        combo->SelectString(-1, u"USD");
        PressOK(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(PM()->GetCurrency(), u"USD");
    EXPECT_DOUBLE_EQ(LvVarDouble(DaoLookup(PM()->GetDatabase(), u"SUM(POS_GP)", u"Position", u"")), net);
}

TEST_F(SetupTest, TheMiscPageLoadsTheSettingsAndStoresThemAtOk)
{
    WriteSettingsInt(u"WrapText", 1);
    WriteSettingsInt(u"WrapAtColumn", 0);
    WriteSettingsInt(u"BeepOnTextInput", 1);
    WriteSettingsInt(u"EditSignal1", 3);
    WriteSettingsInt(u"EditSignal2", 9);
    WriteSettingsInt(u"ZeilenKurztext", 2);
    StartWithLv();
    OpenOn(1);
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* page = sheet.GetActivePage();
        ASSERT_EQ(page, &sheet.m_Misc);
        EXPECT_TRUE(Checked(page, IDC_MISC_WRAP));
        EXPECT_EQ(Text(page, IDC_MISC_SHORTLINES), u"2");
        EXPECT_TRUE(Enabled(page, IDC_MISC_SIGNAL1));
        EXPECT_FALSE(Enabled(page, IDC_MISC_INTERVAL));
        Click(page, IDC_MISC_AUTOSAVE);
        EXPECT_TRUE(Enabled(page, IDC_MISC_INTERVAL));
        page->SetDlgItemText(IDC_MISC_INTERVAL, u"0");
        page->SetDlgItemText(IDC_MISC_SHORTLINES, u"1000");
        page->SetDlgItemText(IDC_MISC_SIGNAL1, u"1");
        testgui::Shot(&sheet, "lvapp_setup_misc");
        PressOK(sheet);
        EXPECT_FALSE(IsOpen(sheet));
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    int v = -1;
    // A switch on with 0 is switched off; numbers out of range are brought into it.
    for (auto [name, expected] : {std::pair{u"WrapText", 0}, std::pair{u"EnableAutosaving", 0},
                                  std::pair{u"ZeilenKurztext", 999}, std::pair{u"EditSignal1", 2},
                                  std::pair{u"EditSignal2", 8}, std::pair{u"BeepOnTextInput", 1}}) {
        ReadSettingsInt(name, v);
        EXPECT_EQ(v, expected) << CString(name).ToUtf8();
    }
    CTravex::ReadSettingsInt(u"ZeilenKurztext", v);
    EXPECT_EQ(v, 999);
    auto* app = dynamic_cast<CLVApp*>(AfxGetApp());
    EXPECT_EQ(app->GetGuiManager()->GetShortTextLineCount(), 999);
    int wrap = -1, column = -1, wrap2 = -1, column2 = -1;
    PM()->GetWrap(wrap, column, wrap2, column2);
    EXPECT_EQ(wrap, 0);
}

TEST_F(SetupTest, MiscPageRefusesANonNumberNamingTheField)
{
    StartWithLv();
    OpenOn(1);
    const Snapshot before = Files(m_strLv);
    m_prompts->Answer(IDOK, u"Zeilen als Kurztext");
    bool stayedOpen = false;
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        sheet.GetActivePage()->SetDlgItemText(IDC_MISC_SHORTLINES, u"zwei");
        PressOK(sheet);
        stayedOpen = IsOpen(sheet);
    };
    Menu(ID_OPTIONS);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_TRUE(Files(m_strLv) == before);
}

// Cancel after changes on both pages leaves the settings store and the LV file byte for byte as they were.
TEST_F(SetupTest, CancelChangesNoFile)
{
    StartWithLv();
    PM()->StoreProjectFlags(1, 5);
    PM()->SetModified(0);
    const Snapshot before = Files(m_strLv);
    CSheetDriver driver;
    driver.action = [&](CSetup& sheet) {
        CWnd* lv = sheet.GetActivePage();
        lv->SetDlgItemText(IDC_SETUP_VAT, u"7,0");
        Click(lv, IDC_SETUP_RENUMBER);
        ASSERT_TRUE(sheet.SetActivePage(1));
        CWnd* misc = sheet.GetActivePage();
        ASSERT_EQ(misc, &sheet.m_Misc);
        Click(misc, IDC_MISC_BACKUP);
        misc->SetDlgItemText(IDC_MISC_SHORTLINES, u"5");
        ASSERT_TRUE(sheet.SetActivePage(0)); // back where it started: the page shown is not stored anew
        ::SendMessage(sheet.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    };
    Menu(ID_OPTIONS);
    EXPECT_EQ(driver.runs, 1);
    EXPECT_TRUE(Files(m_strLv) == before);
    EXPECT_EQ(PM()->IsAutoRenumber(), 1);
}
