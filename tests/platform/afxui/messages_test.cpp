// Message maps, command routing, reflection, posted and sent messages, timers, focus messages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"

namespace messages_test {

// Shared by the handlers of several classes; SetUp clears it, so each test sees only the entries
// it caused.
std::vector<std::string> g_log;

constexpr UINT ID_TEST_CMD = 40001;
constexpr UINT ID_TEST_OTHER = 40002;
// A private message in the user range, handled only through CLogWnd's message map.
constexpr UINT WM_TEST_POSTED = WM_USER + 7;
constexpr UINT IDC_TEST_EDIT = 1001;

class CLogWnd : public CWnd
{
public:
    int m_nPosted = 0;
    std::vector<WPARAM> m_posted;
    int m_nTimer = 0;
    std::vector<std::string> m_focus;

    LRESULT OnPosted(WPARAM w, LPARAM l)
    {
        m_posted.push_back(w);
        // Returns lParam + 1, so the caller can see that the handler's result came back: lParam 41
        // gives 42.
        return static_cast<LRESULT>(l) + 1;
    }
    void OnEditChange() { g_log.push_back("parent EN_CHANGE"); }
    void OnTimer(UINT_PTR id) override
    {
        ++m_nTimer;
        // Kills its own timer on the third tick, so the count can never pass 3.
        if (m_nTimer == 3)
            KillTimer(id);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLogWnd, CWnd)
    ON_MESSAGE(WM_TEST_POSTED, &CLogWnd::OnPosted)
    ON_EN_CHANGE(IDC_TEST_EDIT, &CLogWnd::OnEditChange)
    ON_WM_TIMER()
END_MESSAGE_MAP()

// An edit that takes its own change notification first; declining passes it on to the parent.
class CReflectEdit : public CEdit
{
public:
    BOOL m_bTake = TRUE;
    // The result of this reflected handler decides whether the parent also sees the notification:
    // TRUE keeps it at the edit, while FALSE lets the parent's EN_CHANGE entry run as well.
    BOOL OnChange()
    {
        g_log.push_back("child EN_CHANGE");
        return m_bTake;
    }
    void OnSetFocus(CWnd* p) override
    {
        g_log.push_back("setfocus");
        // Calls the base so that the edit's own focus handling still takes place after logging.
        CEdit::OnSetFocus(p);
    }
    void OnKillFocus(CWnd* p) override
    {
        g_log.push_back("killfocus");
        CEdit::OnKillFocus(p);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectEdit, CEdit)
    ON_CONTROL_REFLECT_EX(EN_CHANGE, &CReflectEdit::OnChange)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

class CRouteTarget : public CCmdTarget
{
public:
    std::string m_name;
    BOOL m_bEnable = TRUE;
    void OnCmd() { g_log.push_back(m_name + " cmd"); }
    // The enabled state comes from m_bEnable, so a test can switch a command off without removing
    // its handler.
    void OnUpdate(CCmdUI* p) { p->Enable(m_bEnable); }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRouteTarget, CCmdTarget)
    ON_COMMAND(ID_TEST_CMD, &CRouteTarget::OnCmd)
    ON_UPDATE_COMMAND_UI(ID_TEST_CMD, &CRouteTarget::OnUpdate)
END_MESSAGE_MAP()

class CDerivedTarget : public CRouteTarget
{
public:
    void OnOther() { g_log.push_back(m_name + " other"); }

protected:
    DECLARE_MESSAGE_MAP()
};

// Chains to CRouteTarget's map, so ID_TEST_CMD is found through the base class's entries.
BEGIN_MESSAGE_MAP(CDerivedTarget, CRouteTarget)
    ON_COMMAND(ID_TEST_OTHER, &CDerivedTarget::OnOther)
END_MESSAGE_MAP()

class MessagesTest : public ::testing::Test
{
protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(MessagesTest, CommandMapsReachBaseClassEntriesAndUpdateHandlers)
{
    CDerivedTarget t;
    t.m_name = "t";
    // OnCmdMsg reports whether some map entry handled the id; the id after ID_TEST_OTHER has no
    // entry anywhere in the chain.
    EXPECT_TRUE(t.OnCmdMsg(ID_TEST_CMD, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(t.OnCmdMsg(ID_TEST_OTHER, CN_COMMAND, nullptr, nullptr));
    EXPECT_FALSE(t.OnCmdMsg(ID_TEST_OTHER + 1, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(g_log, (std::vector<std::string>{"t cmd", "t other"}));

    CCmdUI ui;
    ui.m_nID = ID_TEST_CMD;
    t.m_bEnable = FALSE;
    ui.DoUpdate(&t, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
    // Without an update handler an element is enabled exactly when a command handler exists.
    ui.m_nID = ID_TEST_OTHER;
    ui.DoUpdate(&t, TRUE);
    EXPECT_TRUE(ui.m_bEnabled);
    // This id has neither a command nor an update handler, so the element turns disabled.
    ui.m_nID = ID_TEST_OTHER + 5;
    ui.DoUpdate(&t, TRUE);
    EXPECT_FALSE(ui.m_bEnabled);
}

TEST_F(MessagesTest, SentAndPostedMessagesRunThroughTheMapInOrder)
{
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"w", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
    // Sent messages run their handler at once and return its result, 41 + 1.
    EXPECT_EQ(wnd.SendMessage(WM_TEST_POSTED, 5, 41), 42);
    // Removes the entry left by the send, so that only posted messages are counted below.
    wnd.m_posted.clear();
    EXPECT_TRUE(wnd.PostMessage(WM_TEST_POSTED, 1, 0));
    // A post made through the raw handle joins the same queue after the member post, so the order
    // below is 1, then 2.
    EXPECT_TRUE(::PostMessage(wnd.m_hWnd, WM_TEST_POSTED, 2, 0));
    EXPECT_TRUE(wnd.m_posted.empty()) << "posted messages wait for the event loop";
    // Runs the event loop until the queued messages have been delivered.
    testgui::Pump();
    EXPECT_EQ(wnd.m_posted, (std::vector<WPARAM>{1, 2}));

    // A window that is gone takes no messages.
    HWND h = wnd.m_hWnd;
    // Destroying the window also clears m_hWnd, and afterwards the old handle no longer names a
    // window.
    wnd.DestroyWindow();
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_FALSE(::PostMessage(h, WM_TEST_POSTED, 3, 0));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
}

TEST_F(MessagesTest, TimersSendWmTimerUntilKilled)
{
    CLogWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"w", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    // SetTimer returns the id it was given.
    EXPECT_EQ(wnd.SetTimer(7, 5), 7u);
    EXPECT_TRUE(testgui::WaitFor([&]() { return wnd.m_nTimer >= 3; }));
    // The killed timer had its chances: a timer of the same interval started after it ran out fired three times.
    CLogWnd later;
    ASSERT_TRUE(later.CreateEx(0, nullptr, u"l", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    EXPECT_EQ(later.SetTimer(8, 5), 8u);
    EXPECT_TRUE(testgui::WaitFor([&]() { return later.m_nTimer >= 3; }));
    // Still exactly 3 after the later timer's three ticks, so the killed timer fired no more.
    EXPECT_EQ(wnd.m_nTimer, 3);
    // The timer is already gone, so killing it again reports failure.
    EXPECT_FALSE(wnd.KillTimer(7));
}

TEST_F(MessagesTest, ControlNotificationsAreReflectedToTheControlFirst)
{
    CLogWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
    CReflectEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 100, 25), &parent, IDC_TEST_EDIT));
    // Setting the text raises EN_CHANGE, which reaches the edit first through reflection.
    edit.SetWindowText(u"a");
    EXPECT_EQ(g_log, (std::vector<std::string>{"child EN_CHANGE"}));
    g_log.clear();
    edit.m_bTake = FALSE;
    edit.SetWindowText(u"b");
    EXPECT_EQ(g_log, (std::vector<std::string>{"child EN_CHANGE", "parent EN_CHANGE"}));
    // The parent finds the child by its control id, and the child knows its parent.
    EXPECT_EQ(parent.GetDlgItem(IDC_TEST_EDIT), &edit);
    EXPECT_EQ(edit.GetParent(), &parent);
}

TEST_F(MessagesTest, FocusChangesArriveAsSetAndKillFocus)
{
    CLogWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CReflectEdit a;
    CReflectEdit b;
    ASSERT_TRUE(a.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 100, 25), &parent, 1));
    ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 35, 100, 55), &parent, 2));
    // The parent is activated first so that focus can be placed in, and moved between, its
    // children.
    testgui::Activate(&parent);
    ASSERT_TRUE(testgui::Focus(&a));
    EXPECT_EQ(CWnd::GetFocus(), &a);
    g_log.clear();
    testgui::PressTab();
    EXPECT_EQ(CWnd::GetFocus(), &b);
    // The control losing focus is told before the one gaining it.
    EXPECT_EQ(g_log, (std::vector<std::string>{"killfocus", "setfocus"}));
}

// A window that turns Return into Tab before the control sees it, as forms do.
class CReturnToTab : public CWnd
{
public:
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // Changes the key in the message before the base handles it, so everything after this sees
        // Tab in place of Return.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
            pMsg->wParam = VK_TAB;
        return CWnd::PreTranslateMessage(pMsg);
    }
};

TEST_F(MessagesTest, PreTranslateMessageMayChangeAKey)
{
    CReturnToTab parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    CEdit a;
    CEdit b;
    ASSERT_TRUE(a.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 100, 25), &parent, 1));
    ASSERT_TRUE(b.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 35, 100, 55), &parent, 2));
    testgui::Activate(&parent);
    ASSERT_TRUE(testgui::Focus(&a));
    // Return arrives as Tab and moves focus to the next tab stop, b.
    testgui::PressKey(VK_RETURN);
    EXPECT_EQ(CWnd::GetFocus(), &b);
}

}  // namespace messages_test
