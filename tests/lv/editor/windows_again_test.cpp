// Windows that must work the second time as the first: every tab of the main window shows its own views on every
// visit (the address book after the LV and after the text book, by its tab and by Extras › Adressbuch), and each
// command opens its own dialog every time (the SAP login after the offer evaluation and the other way round).
#include <QTabBar>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "address/AdrNavigator.h"
#include "address/zanAdress.h"
#include "afxui/CDialog.h"
#include "afxui/DialogTemplate.h"
#include "catalogue/zanKatalog.h"
#include "lv/app/AddressBookModule.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/editor/DlgSAPLogin.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVOutputView.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "uiext/zanFKeyBar.h"
#include "uiext/zanTabWnd.h"

namespace {

class WindowsAgainTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        CLVGuiManager::SetAddressModule(AddressBookModule());
    }
    void TearDown() override
    {
        Stop();
        CzanAdress::Shutdown();
        CzanKatalog::Close();
        CLVGuiManager::SetAddressModule(LVAddressModule());
        CPromptService::Instance().SetHandler(m_prompts.get());
        EditorTest::TearDown();
    }
    void ShowTab(int tab)
    {
        Gui()->GetTabWnd()->GetTabBar()->setCurrentIndex(tab);
        testgui::Pump();
    }
    CString Root() const { return Gui()->GetCtx().m_Names.GetSize() ? Gui()->GetCtx().m_Names[0] : CString(); }
};

} // namespace

TEST_F(WindowsAgainTest, EveryTabShowsItsOwnViewsOnEveryVisit)
{
    const CString path = MakeLv("visits.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    CzanTabWnd* tabs = Gui()->GetTabWnd();
    ASSERT_EQ(tabs->GetTabCount(), 4);
    CView* project = CLVEditorPanes::GetView(LVPANE_PROJECT);
    CView* addressList = CzanAdress::GetList(Frame());
    CView* addressEditor = CzanAdress::GetEditor(Frame());
    CView* bookEditor = CzanKatalog::GetEditor(Frame());
    CView* bookList = CzanKatalog::GetList(Frame());
    auto inAddressBook = [&](const char* when) {
        EXPECT_EQ(Root(), CString(u"A")) << when;
        EXPECT_EQ(Gui()->GetLowerView(), addressList) << when;
        EXPECT_NE(Gui()->GetCurrentUpperView(), project) << when;
        EXPECT_NE(Gui()->GetCurrentUpperView(), bookEditor) << when;
        EXPECT_TRUE(Gui()->GetCurrentUpperView() == addressEditor ||
                    Gui()->GetCurrentUpperView() == Gui()->GetPlaceholder())
            << when;
        EXPECT_EQ(CzanFKeyBar::GetBar(Frame())->GetButtonText(3), CString(u"F4 Neu")) << when;
    };
    auto inLv = [&](const char* when) {
        EXPECT_EQ(Root(), CString(u"P")) << when;
        EXPECT_EQ(Gui()->GetLowerView(), static_cast<CView*>(Gui()->GetLVOutputView())) << when;
        EXPECT_NE(Gui()->GetCurrentUpperView(), addressEditor) << when;
        EXPECT_NE(Gui()->GetCurrentUpperView(), bookEditor) << when;
    };

    ShowTab(3);
    inAddressBook("first visit of AD");
    ShowTab(0);
    inLv("back on LV");
    ShowTab(3);
    inAddressBook("AD after LV");
    Shot("windows_again_ad_after_lv");
    ShowTab(2);
    EXPECT_EQ(Root(), CString(u"T"));
    EXPECT_EQ(Gui()->GetCurrentUpperView(), bookEditor);
    EXPECT_EQ(Gui()->GetLowerView(), bookList);
    ShowTab(3);
    inAddressBook("AD after TB");
    Shot("windows_again_ad_after_tb");
    ShowTab(2);
    ShowTab(0);
    inLv("LV after TB");
    // Extras › Adressbuch after a text-book visit.
    ShowTab(2);
    ShowTab(0);
    Menu(ID_ADDRESS_BOOK);
    EXPECT_EQ(tabs->GetCurSel(), 3);
    inAddressBook("Extras > Adressbuch");
    // The text book again, after the address book: its own views.
    ShowTab(2);
    EXPECT_EQ(Root(), CString(u"T"));
    EXPECT_EQ(Gui()->GetCurrentUpperView(), bookEditor);
    for (const CString& text : m_prompts->Texts())
        EXPECT_EQ(text.Find(u"schreibgeschützt"), -1) << text.ToUtf8();
}

TEST_F(WindowsAgainTest, EachCommandOpensItsOwnDialogEveryTime)
{
    const CString path = MakeLv("dialogs.zlv", 1, 1, 1, 1);
    ASSERT_TRUE(StartWith(path));
    testgui::CDialogDriver driver;
    driver.script = m_prompts.get();
    CPromptService::Instance().SetHandler(&driver);
    std::vector<CString> titles;
    std::vector<bool> loginFields;
    auto record = [&](CDialog* d) {
        CString title;
        d->GetWindowText(title);
        titles.push_back(title);
        loginFields.push_back(d->GetDlgItem(CDlgSAPLogin::IDC_LOGON_USER) != nullptr &&
                              d->GetDlgItem(CDlgSAPLogin::IDC_LOGON_PASSWORD) != nullptr);
        testgui::Shot(d, "windows_again_" + std::to_string(titles.size()));
        return IDCANCEL;
    };
    driver.actions[u"CDlgOfferEvaluation"] = record;
    driver.actions[u"CDlgSAPLogin"] = record;
    // Evaluation, login, evaluation, login: each under its own title with its own fields.
    Menu(ID_OFFER_EVALUATION);
    Menu(ID_SAP_LOGIN);
    Menu(ID_OFFER_EVALUATION);
    Menu(ID_SAP_LOGIN);
    ASSERT_EQ(titles.size(), 4u);
    for (size_t i = 0; i < titles.size(); ++i) {
        const bool login = i % 2 == 1;
        EXPECT_EQ(titles[i], CString(login ? u"Anmeldung" : u"Angebotsauswertung")) << i;
        EXPECT_EQ(loginFields[i], login) << i;
    }
    EXPECT_FALSE(PM()->IsSapConnected());
    // No two dialogs of the program share a template id.
    for (const std::string& clash : AfxDialogTemplateClashes())
        ADD_FAILURE() << clash;
}
