// The address book command of the main window opens the address library's window.
#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "address/AdrFrame.h"
#include "address/zanAdress.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/MainFrame.h"
#include "lv/app/Resource.h"

class AddressBookCommandTest : public AppTest
{
protected:
    // The address window is closed and its destruction pumped before the address library shuts
    // down; the opener is cleared, and the base TearDown then stops the program.
    void TearDown() override
    {
        if (CAdrFrame* frame = CAdrFrame::GetOpen())
            frame->DestroyWindow();
        testgui::Pump();
        CzanAdress::Shutdown();
        CLVGuiManager::SetAddressBookOpener(nullptr);
        AppTest::TearDown();
    }
};

TEST_F(AddressBookCommandTest, TheMenuCommandOpensTheAddressBook)
{
    // The opener must be set before Start so that the menu command has something to call.
    CLVGuiManager::SetAddressBookOpener(&CzanAdress::ShowAddressBook);
    ASSERT_TRUE(Start());
    Menu(ID_ADDRESS_BOOK);
    CAdrFrame* frame = CAdrFrame::GetOpen();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_NE(frame->m_pList, nullptr);
    // Opening the address book must raise no prompt the script did not expect.
    EXPECT_TRUE(m_prompts->Unexpected().empty());
    testgui::Shot(frame, "lvapp_address_book");
}
