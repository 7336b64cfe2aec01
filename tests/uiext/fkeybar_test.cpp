// The function-key bar: one bar, buttons that send their command ids to the frame.
#include <algorithm>
#include <vector>

#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "uiext/zanFKeyBar.h"

namespace {

// Frame that keeps every command id from 6000 up in m_commands instead of routing it, so the test
// can see which ids the bar's buttons delivered.
class CKeyFrame : public CFrameWnd
{
public:
    std::vector<UINT> m_commands;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        // Only plain command calls without handler info are recorded; ids below 6000, other codes
        // and handler-info calls go on to the base frame unchanged.
        if (nCode == CN_COMMAND && pInfo == nullptr && nID >= 6000) {
            m_commands.push_back(nID);
            return TRUE;
        }
        return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
};

} // namespace

TEST(FKeyBarTest, ButtonsSendTheirCommandsAndReset)
{
    auto* pFrame = new CKeyFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Funktionstasten"));
    // GetBar given a frame hands back the bar for that frame.
    CzanFKeyBar* pBar = CzanFKeyBar::GetBar(pFrame);
    ASSERT_NE(pBar, nullptr);
    auto* pOther = new CKeyFrame;
    ASSERT_TRUE(pOther->Create(nullptr, u"Anderer Rahmen"));
    // A later frame gets the same bar back, so only the first frame receives the buttons'
    // commands.
    EXPECT_EQ(CzanFKeyBar::GetBar(pOther), pBar) << "one bar; the second frame is ignored";
    // The default layout: button i sends 6000 + i and reads F(i + 1), so button 2 sends 6002 and
    // reads "F3".
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pBar->GetCmdId(i), 6000u + static_cast<UINT>(i));
        EXPECT_EQ(pBar->GetButtonText(i), CString::Formatted(u"F%d", i + 1));
        EXPECT_TRUE(pBar->IsCmdAllowed(i));
    }
    // SetButton replaces both the id and the text of button 2.
    pBar->SetButton(2, 32800, u"F3 Titel");
    EXPECT_EQ(pBar->GetCmdId(2), 32800u);
    ::SendMessage(pBar->GetButton(2), BM_CLICK, 0, 0);
    ::SendMessage(pBar->GetButton(0), BM_CLICK, 0, 0);
    // Events are pumped before the recorded ids are read.
    testgui::Pump();
    // The order follows the clicks, and button 2 sent its replaced id 32800 rather than 6002.
    EXPECT_EQ(pFrame->m_commands, (std::vector<UINT>{32800, 6000}));
    pFrame->ShowWindow(SW_SHOW);
    testgui::Shot(pFrame, "uiext_fkeybar");
    // ResetButton restores the default id and text of a single button.
    pBar->ResetButton(2);
    EXPECT_EQ(pBar->GetCmdId(2), 6002u);
    EXPECT_EQ(pBar->GetButtonText(2), u"F3");
    pBar->SetButton(5, 32801, u"x");
    // An index of -1 resets every button, which undoes the change to button 5.
    pBar->ResetButton(-1);
    EXPECT_EQ(pBar->GetCmdId(5), 6005u);
    pOther->DestroyWindow();
    pFrame->DestroyWindow();
    testgui::Pump();
    // The bar went with its frame; without a main window none is made.
    EXPECT_EQ(CzanFKeyBar::GetBar(nullptr), nullptr);
}

TEST(FKeyBarTest, KeysGivenAgainLeaveTheButtonsUntouched)
{
    auto* pFrame = new CKeyFrame;
    ASSERT_TRUE(pFrame->Create(nullptr, u"Funktionstasten"));
    CzanFKeyBar* pBar = CzanFKeyBar::GetBar(pFrame);
    ASSERT_NE(pBar, nullptr);

    // Counts paint events per button index; it returns false, so every paint still reaches its
    // button.
    struct Paints : QObject
    {
        std::vector<int> counts = std::vector<int>(12, 0);
        std::vector<QObject*> buttons;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            for (size_t i = 0; i < buttons.size(); ++i)
                if (o == buttons[i] && e->type() == QEvent::Paint)
                    ++counts[i];
            return false;
        }
    } paints;
    for (int i = 0; i < 12; ++i) {
        // Each button handle is mapped to its Qt widget so the filter can watch it.
        paints.buttons.push_back(testgui::Widget(CWnd::FromHandle(pBar->GetButton(i))));
        paints.buttons.back()->installEventFilter(&paints);
    }
    pFrame->ShowWindow(SW_SHOW);
    // Default keys with only key 3 changed, so the first SetButtons call does change one button.
    CzanFKeyBar::Keys keys = CzanFKeyBar::DefaultKeys();
    keys[3] = {32800, u"F4 Titel"};
    pBar->SetButtons(keys);
    // The frame's first showing is drawn (on a loaded machine that comes late): every button was painted.
    EXPECT_TRUE(testgui::WaitFor([&] {
        return std::find(paints.counts.begin(), paints.counts.end(), 0) == paints.counts.end();
    }));
    testgui::Pump();
    // Counts are cleared after the first full drawing, so later checks see only paints caused by
    // SetButtons.
    std::fill(paints.counts.begin(), paints.counts.end(), 0);
    // The same keys again, as selecting another node of the same kind gives them: nothing is drawn anew.
    pBar->SetButtons(keys);
    testgui::Pump();
    // Keys equal to those already set cause no paint on any of the twelve buttons.
    EXPECT_EQ(paints.counts, std::vector<int>(12, 0));
    // One key changes: that button alone shows it.
    keys[4] = {32801, u"F5 Einf"};
    pBar->SetButtons(keys);
    testgui::Pump();
    EXPECT_EQ(pBar->GetButtonText(4), u"F5 Einf");
    EXPECT_EQ(pBar->GetCmdId(4), 32801u);
    EXPECT_EQ(pBar->GetCmdId(3), 32800u);
    // Button 4 was repainted; clearing its count and then comparing all twelve counts with zero
    // shows that no other button was.
    EXPECT_GT(paints.counts[4], 0);
    paints.counts[4] = 0;
    EXPECT_EQ(paints.counts, std::vector<int>(12, 0));
    // The filters come off before the frame and its buttons are destroyed.
    for (QObject* b : paints.buttons)
        b->removeEventFilter(&paints);
    pFrame->DestroyWindow();
    testgui::Pump();
}
