// The status bar of the process: a new bar takes the place of an earlier one without deleting it.
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "lv/app/Resource.h"
#include "lv/app/ZanStatusBar.h"

TEST(StatusBarTest, ANewBarReplacesTheOldOneWithoutDeletingIt)
{
    auto* pFrame = new CFrameWnd;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Statusleiste"));
    const UINT panes[] = {ID_SEPARATOR, ID_INDICATOR_LOGO};
    {
        CzanStatusBar first;
        ASSERT_TRUE(first.Create(pFrame));
        first.SetIndicators(panes, 2);
        EXPECT_EQ(CzanStatusBar::GetInstance(), &first);
        {
            CzanStatusBar second;
            EXPECT_EQ(CzanStatusBar::GetInstance(), &second);
            // The first bar is still whole: its panes answer.
            first.SetPaneText(0, u"noch da");
            EXPECT_EQ(first.GetPaneText(0), u"noch da");
        }
        EXPECT_EQ(CzanStatusBar::GetInstance(), nullptr) << "the one that went is no longer the bar of the process";
        first.ProgressStart(u"Import Daten", 0, 4, 1);
        first.ProgressStep();
        first.ProgressStep();
        EXPECT_EQ(first.GetPaneText(0), u"Import Daten 50%");
        first.ProgressEnd();
        EXPECT_EQ(first.GetPaneText(0), u"");
    }
    pFrame->DestroyWindow();
    testgui::Pump();
}
