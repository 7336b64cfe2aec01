// The tab window: selection by the program and by the user, the veto of a change, removing tabs.
#include <vector>

#include <QTabBar>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "uiext/zanTabWnd.h"

namespace {

struct Recorder : CObserverTarget
{
    std::vector<std::vector<int>> events; // type, new, old
    int vetoTab = -1;
    int HandleEvent(CObserverSource*, CObserverEvent* event) override
    {
        auto* ev = dynamic_cast<CzanTabEvent*>(event);
        events.push_back({static_cast<int>(ev->m_nType), ev->m_nNewTab, ev->m_nOldTab});
        return !(ev->m_nType == CzanTabEvent::BeforeChange && ev->m_nNewTab == vetoTab);
    }
};

struct Host
{
    CWnd wnd;
    CzanTabWnd tabs;
    CWnd panes[3];
    Recorder recorder;
    Host()
    {
        wnd.CreateEx(0, nullptr, u"Tabs", WS_OVERLAPPED, CRect(0, 0, 300, 240), nullptr, 0);
        tabs.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 240), &wnd, 5, DWORD{0});
        tabs.RegisterTarget(&recorder, 3);
        const char16_t* names[] = {u"LV", u"PS", u""};
        for (int i = 0; i < 3; ++i) {
            panes[i].Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &wnd, 100 + i);
            tabs.AddPane(&panes[i], names[i]);
        }
        testgui::Activate(&wnd);
    }
    ~Host()
    {
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
    }
};

} // namespace

TEST(TabWnd, FirstPaneShowsAtOnceAndTheOthersWaitHidden)
{
    Host h;
    EXPECT_EQ(h.tabs.GetCurSel(), 0);
    EXPECT_TRUE(h.panes[0].IsWindowVisible());
    EXPECT_FALSE(h.panes[1].IsWindowVisible());
    // The pane lies below the tab row, inside the window's frame.
    CRect r = h.tabs.GetPaneRect();
    EXPECT_GT(r.top, 3);
    EXPECT_GE(r.left, 3);
    EXPECT_LE(r.right, 297);
    // A tab with an empty text and no icon has neither.
    EXPECT_EQ(h.tabs.GetTabText(2), CString());
    EXPECT_EQ(h.tabs.GetTabIconId(2), 0u);
}

TEST(TabWnd, ProgramSelectionFiresBeforeAndAfterAndReturnsTheOldTab)
{
    Host h;
    h.recorder.events.clear();
    EXPECT_EQ(h.tabs.SetCurSel(1), 0);
    ASSERT_EQ(h.recorder.events.size(), 2u);
    EXPECT_EQ(h.recorder.events[0], (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(h.recorder.events[1], (std::vector<int>{2, 1, 1}));
    EXPECT_TRUE(h.panes[1].IsWindowVisible());
    EXPECT_FALSE(h.panes[0].IsWindowVisible());
    // Selecting the selected tab fires nothing and answers its index.
    h.recorder.events.clear();
    EXPECT_EQ(h.tabs.SetCurSel(1), 1);
    EXPECT_TRUE(h.recorder.events.empty());
    EXPECT_EQ(h.tabs.SetCurSel(7), -1);
}

TEST(TabWnd, AVetoKeepsTheOldPaneForTheProgramAndForAClick)
{
    Host h;
    h.recorder.vetoTab = 1;
    EXPECT_EQ(h.tabs.SetCurSel(1), -1);
    EXPECT_EQ(h.tabs.GetCurSel(), 0);
    EXPECT_TRUE(h.panes[0].IsWindowVisible());
    // The user's change through the tab bar is asked the same way and turned back.
    h.recorder.events.clear();
    h.tabs.GetTabBar()->setCurrentIndex(1);
    testgui::Pump();
    EXPECT_EQ(h.tabs.GetCurSel(), 0);
    EXPECT_TRUE(h.panes[0].IsWindowVisible());
    ASSERT_EQ(h.recorder.events.size(), 1u);
    EXPECT_EQ(h.recorder.events[0], (std::vector<int>{1, 1, 0}));
    // Another tab passes.
    h.tabs.GetTabBar()->setCurrentIndex(2);
    EXPECT_EQ(h.tabs.GetCurSel(), 2);
    EXPECT_TRUE(h.panes[2].IsWindowVisible());
}

TEST(TabWnd, RemovingTabsKeepsEachTabWithItsPane)
{
    Host h;
    h.tabs.SetCurSel(2);
    // Removing the selected last tab selects the one before it.
    EXPECT_EQ(h.tabs.RemovePane(&h.panes[2]), 1);
    EXPECT_EQ(h.tabs.GetCurSel(), 1);
    EXPECT_EQ(h.tabs.GetPane(1), &h.panes[1]);
    EXPECT_TRUE(h.panes[1].IsWindowVisible());
    EXPECT_FALSE(h.panes[2].IsWindowVisible());
    // A pane without a tab: nothing to do.
    EXPECT_EQ(h.tabs.RemovePane(&h.panes[2]), 1);
    EXPECT_EQ(h.tabs.RemovePane(&h.panes[0]), 1);
    EXPECT_EQ(h.tabs.GetCurSel(), 0);
    EXPECT_EQ(h.tabs.GetTabText(0), CString(u"PS"));
    EXPECT_EQ(h.tabs.RemovePane(&h.panes[1]), 1);
    EXPECT_EQ(h.tabs.GetTabCount(), 0);
}
