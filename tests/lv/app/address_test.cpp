// The address book is reached from the main window and left again.
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "afxui/CSplitterWnd.h"
#include "framework/GuiManager.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"
#include "uiext/zanStdOut.h"

class AddressBookTest : public AppTest
{
};

TEST_F(AddressBookTest, TheCommandShowsTheAddressBookInThePanesAndBack)
{
    ASSERT_TRUE(Start());
    auto* pGui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    ASSERT_NE(pGui, nullptr);
    // The output view sits in pane (1,0) at start; it is kept so the test can check it returns
    // after the second command.
    CWnd* pOutput = pGui->GetSplitter()->GetPane(1, 0);
    ASSERT_EQ(pOutput, pGui->GetOutputView());
    Menu(ID_ADDRESS_BOOK);
    // If the book is not shown, the first prompt text is printed, since a message box is the
    // likely cause.
    ASSERT_EQ(pGui->IsAddressBookShown(), 1)
        << (m_prompts->Texts().empty() ? std::string() : m_prompts->Texts().front().ToUtf8());
    // Showing the book replaces the outer navigator pane and both inner panes with the address
    // classes checked by runtime name.
    CWnd* pNavigator = pGui->GetOuterSplitter()->GetPane(0, 0);
    ASSERT_NE(pNavigator, nullptr);
    EXPECT_STREQ(pNavigator->GetRuntimeClass()->m_lpszClassName, "CAdrNavigator");
    EXPECT_STREQ(pGui->GetSplitter()->GetPane(0, 0)->GetRuntimeClass()->m_lpszClassName, "CAdrEdit");
    EXPECT_STREQ(pGui->GetSplitter()->GetPane(1, 0)->GetRuntimeClass()->m_lpszClassName, "CAdrList");
    testgui::Shot(Frame(), "lvapp_address_book");
    // The same command toggles the book off again, and the original output view object, not a new
    // one, must be back in its pane.
    Menu(ID_ADDRESS_BOOK);
    EXPECT_EQ(pGui->IsAddressBookShown(), 0);
    EXPECT_EQ(pGui->GetSplitter()->GetPane(1, 0), pOutput) << "the output view is back";
}
