// Window objects and their widgets: attaching and subclassing, destruction of a window tree, visibility,
// enabling, control ids, the focus and the wait cursor.
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"

namespace windows_test {

// Exercises window objects layered on Qt widgets. SetUp creates one parent window per test; each
// test builds child controls under it and checks which object owns each handle through GetDlgItem,
// FromHandle and FromHandlePermanent. CSubclassed and CFocusLog attach to controls through message
// maps and record destroy and focus messages in the shared g_log, so tests can check the order
// those messages arrive in. Every focus check calls testgui::Activate on the parent before it
// moves the focus. WM_TEST_ASK lies above WM_USER, and CSubclassed answers it with twice its
// wParam.
constexpr UINT WM_TEST_ASK = WM_USER + 11;

// Shared by every test in this namespace; SetUp empties it, and the tab test empties it again
// after the first focus move so only the Tab moves are logged.
std::vector<std::string> g_log;

// Takes over a window and answers a message of its own; logs its destruction messages.
class CSubclassed : public CWnd
{
public:
    // Prefix for this object's log entries, so a test with several objects can tell which one was
    // destroyed.
    std::string m_name = "w";
    // Counts the WM_SETFOCUS messages that reach this object; tests expect exactly one after a
    // single focus move.
    int m_nFocus = 0;
    // Counts PreSubclassWindow calls; one is expected after a successful SubclassDlgItem.
    int m_nPreSubclass = 0;
    // Doubles wParam, so 21 gives 42; lParam is ignored. A reply of 0 after unsubclassing shows
    // that this map is no longer used.
    LRESULT OnAsk(WPARAM w, LPARAM) { return static_cast<LRESULT>(w) * 2; }
    // Counts the arrival, then calls the base so the default focus handling still runs.
    void OnSetFocus(CWnd* pOld) override
    {
        ++m_nFocus;
        CWnd::OnSetFocus(pOld);
    }
    // Logs before calling the base, so g_log shows the order in which the objects of a window tree
    // receive WM_DESTROY.
    void OnDestroy() override
    {
        g_log.push_back(m_name + " destroy");
        CWnd::OnDestroy();
    }

protected:
    // Only counts the call, so the test can check that SubclassDlgItem makes it once.
    void PreSubclassWindow() override { ++m_nPreSubclass; }
    DECLARE_MESSAGE_MAP()
};

// CWnd is named as the base map, which is why the edit keeps answering its own messages such as
// WM_SETTEXT after it is subclassed.
BEGIN_MESSAGE_MAP(CSubclassed, CWnd)
    ON_MESSAGE(WM_TEST_ASK, &CSubclassed::OnAsk)
    ON_WM_SETFOCUS()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class WindowsTest : public ::testing::Test
{
protected:
    // Empties the log and creates the parent at 300 by 200 with no parent of its own; without
    // WS_VISIBLE it stays hidden, and so do its children, until a test shows it.
    void SetUp() override
    {
        g_log.clear();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
    }
    CWnd m_parent;
};

// An object that owns a control blocks other objects from taking it; once it detaches,
// SubclassDlgItem replaces the temporary object from GetDlgItem, and UnsubclassWindow hands the
// same handle back.
TEST_F(WindowsTest, SubclassingALayerControlRoutesItsMessagesThroughTheNewMap)
{
    CEdit made;
    ASSERT_TRUE(made.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 100, 25), &m_parent, 10));
    HWND h = made.m_hWnd;
    // A control that has its window object cannot be taken by a second one.
    CSubclassed other;
    // Refused because made still owns h; the failed attempt must not leave other half-attached.
    EXPECT_FALSE(other.SubclassWindow(h));
    EXPECT_EQ(other.m_hWnd, nullptr);
    // Detach leaves the window alive but without an owner, which is why GetDlgItem below can only
    // hand out a temporary object for it.
    ASSERT_EQ(made.Detach(), h);

    // The control made through GetDlgItem's temporary object becomes the permanent one's.
    CWnd* pTemp = m_parent.GetDlgItem(10);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(pTemp->m_hWnd, h);
    CSubclassed sub;
    // Finds child id 10 under the parent and attaches sub to that same handle h.
    ASSERT_TRUE(sub.SubclassDlgItem(10, &m_parent));
    EXPECT_EQ(sub.m_nPreSubclass, 1);
    EXPECT_EQ(m_parent.GetDlgItem(10), &sub);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), &sub);
    // 21 goes through sub's map to OnAsk and comes back doubled.
    EXPECT_EQ(sub.SendMessage(WM_TEST_ASK, 21), 42);
    // The class's own behaviour stays: the edit still answers its messages.
    sub.SetWindowText(u"abc");
    CString text;
    sub.GetWindowText(text);
    EXPECT_EQ(text, u"abc");
    EXPECT_EQ(sub.GetClassName(), u"Edit");
    // The parent is activated first so that Focus can move the focus into one of its controls.
    testgui::Activate(&m_parent);
    ASSERT_TRUE(testgui::Focus(&sub));
    EXPECT_EQ(sub.m_nFocus, 1);
    EXPECT_EQ(CWnd::GetFocus(), &sub);

    // Unsubclassing gives the window back; the object no longer sees its messages.
    EXPECT_EQ(sub.UnsubclassWindow(), h);
    EXPECT_EQ(sub.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    // Without an object on the handle, the message reaches only the edit's own handling, which
    // replies 0.
    EXPECT_EQ(::SendMessage(h, WM_TEST_ASK, 21, 0), 0);
    EXPECT_TRUE(::IsWindow(h));
    // Another object can take it now.
    ASSERT_TRUE(made.Attach(h));
    EXPECT_EQ(m_parent.GetDlgItem(10), &made);
}

// A QLineEdit created without any window object gets a handle from AfxHwndFromWidget and can be
// subclassed; deleting the widget must leave the object with no window rather than a dangling one.
TEST_F(WindowsTest, AForeignWidgetCanBeAttachedAndLetsGoWhenItIsDeleted)
{
    // Child of the parent's widget; it is deleted explicitly further down.
    auto* line = new QLineEdit(testgui::Widget(&m_parent));
    HWND h = AfxHwndFromWidget(line);
    CSubclassed sub;
    ASSERT_TRUE(sub.SubclassWindow(h));
    EXPECT_EQ(CWnd::FromHandle(h), &sub);
    EXPECT_EQ(sub.SendMessage(WM_TEST_ASK, 4), 8);
    EXPECT_EQ(sub.GetParent(), &m_parent);
    // GetDlgItem on the parent finds the attached widget by the id set here.
    sub.SetDlgCtrlID(33);
    EXPECT_EQ(m_parent.GetDlgItem(33), &sub);
    testgui::Activate(&m_parent);
    // The focus is set through Qt rather than CWnd, to show that the native focus event still
    // reaches the object's map.
    line->setFocus();
    // Delivers the queued focus event before the count is read.
    testgui::Pump();
    EXPECT_EQ(sub.m_nFocus, 1) << "Qt's focus event reaches the map of the attached object";

    // The widget goes away under the object: the object is left without a window, not with a dangling one.
    delete line;
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(sub.m_hWnd, nullptr);
    EXPECT_EQ(m_parent.GetDlgItem(33), nullptr);
}

// Destroying outer takes its whole subtree with it; the test checks that handles are cleared, that
// destruction is logged in order and that the objects can create windows again.
TEST_F(WindowsTest, DestroyingAParentDestroysItsChildrenAndClearsTheirObjects)
{
    CSubclassed outer;
    outer.m_name = "outer";
    ASSERT_TRUE(outer.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &m_parent, 1));
    CSubclassed inner;
    inner.m_name = "inner";
    // inner is a grandchild of the parent, which is why the parent's GetDlgItem(2) below finds
    // nothing.
    ASSERT_TRUE(inner.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &outer, 2));
    // A plain edit in the same subtree; it logs nothing, so g_log ends with exactly two entries.
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 60, 50, 80), &outer, 3));
    // Kept to check afterwards that the window itself is gone, not just the object's copy of its
    // handle.
    HWND hInner = inner.m_hWnd;
    EXPECT_TRUE(outer.IsChild(&inner));
    EXPECT_EQ(m_parent.GetDlgItem(2), nullptr) << "GetDlgItem looks at the direct children only";
    EXPECT_EQ(outer.GetDlgItem(2), &inner);

    EXPECT_TRUE(outer.DestroyWindow());
    EXPECT_EQ(outer.m_hWnd, nullptr);
    EXPECT_EQ(inner.m_hWnd, nullptr);
    EXPECT_EQ(edit.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(hInner));
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "outer destroy") << "a parent hears of its destruction before its children";
    EXPECT_EQ(g_log[1], "inner destroy");
    // Fails because outer no longer has a window.
    EXPECT_FALSE(outer.DestroyWindow());
    // The objects can be used again.
    ASSERT_TRUE(inner.Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 50, 50), &m_parent, 2));
    EXPECT_EQ(m_parent.GetDlgItem(2), &inner);
}

// EnableWindow returns whether the window was disabled before, and ShowWindow whether its own
// WS_VISIBLE flag was set; IsWindowVisible also needs the parent to be shown.
TEST_F(WindowsTest, ShowAndEnableAnswerWithThePreviousState)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_DISABLED, CRect(5, 5, 100, 25), &m_parent, 4));
    EXPECT_FALSE(edit.IsWindowEnabled());
    EXPECT_TRUE(edit.EnableWindow(TRUE)) << "EnableWindow answers whether the window was disabled";
    EXPECT_TRUE(edit.IsWindowEnabled());
    // FALSE because the edit was enabled just before.
    EXPECT_FALSE(edit.EnableWindow(FALSE));
    EXPECT_FALSE(edit.IsWindowEnabled());
    EXPECT_TRUE(edit.GetStyle() & WS_DISABLED);
    edit.EnableWindow(TRUE);
    EXPECT_FALSE(edit.GetStyle() & WS_DISABLED);

    // A visible child of a hidden window is not visible; it shows with its parent.
    EXPECT_FALSE(edit.ShowWindow(SW_SHOW));
    EXPECT_FALSE(edit.IsWindowVisible());
    EXPECT_TRUE(edit.GetStyle() & WS_VISIBLE) << "the window's own flag, whatever its parent shows";
    EXPECT_TRUE(edit.ShowWindow(SW_SHOW)) << "ShowWindow answers with the window's own previous flag";
    // Clears the flag directly, without a show or hide call.
    edit.ModifyStyle(WS_VISIBLE, 0);
    EXPECT_FALSE(edit.GetStyle() & WS_VISIBLE);
    m_parent.ShowWindow(SW_SHOW);
    // The parent is shown now, but the edit's own flag is clear, so it stays hidden.
    EXPECT_FALSE(edit.IsWindowVisible());
    edit.ModifyStyle(0, WS_VISIBLE);
    EXPECT_TRUE(edit.IsWindowVisible());
    // TRUE because the flag was set just before; SW_HIDE then clears it.
    EXPECT_TRUE(edit.ShowWindow(SW_HIDE));
    EXPECT_FALSE(edit.IsWindowVisible());
    EXPECT_FALSE(edit.GetStyle() & WS_VISIBLE);

    // A disabled control does not take the focus.
    CEdit other;
    ASSERT_TRUE(other.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 35, 100, 55), &m_parent, 5));
    // Shown first, so that only its disabled state can keep the focus away from it.
    edit.ShowWindow(SW_SHOW);
    edit.EnableWindow(FALSE);
    testgui::Activate(&m_parent);
    ASSERT_TRUE(testgui::Focus(&other));
    // Expected to have no effect, so the focus stays on other after the pump.
    edit.SetFocus();
    testgui::Pump();
    EXPECT_EQ(CWnd::GetFocus(), &other);
}

// Each CWaitCursor sets the application's override cursor to the wait shape; an inner one that
// restores and ends must leave the outer one's cursor in place, and none is left once the outer
// ends.
TEST_F(WindowsTest, WaitCursorsNest)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor inner;
            // Restore runs before the destructor, and the outer's wait cursor must still survive
            // both.
            inner.Restore();
        }
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace windows_test

namespace windows_test {

// Logs focus messages of any control class it subclasses.
class CFocusLog : public CWnd
{
public:
    // Prefix for this object's entries in g_log; it is set after subclassing.
    std::string m_name;
    void OnSetFocus(CWnd* pOld) override
    {
        g_log.push_back(m_name + " set");
        CWnd::OnSetFocus(pOld);
    }
    // Logs when the focus leaves; with OnSetFocus this yields one kill and one set per focus move.
    void OnKillFocus(CWnd* pNew) override
    {
        g_log.push_back(m_name + " kill");
        CWnd::OnKillFocus(pNew);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

// Only the two focus notifications are mapped, so CFocusLog can sit on any control class and leave
// the rest of its behaviour alone.
BEGIN_MESSAGE_MAP(CFocusLog, CWnd)
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

TEST_F(WindowsTest, CompositeControlsHaveTheFocusAsOneWindow)
{
    // Control class name, extra style and log prefix; the array has four rows, matching wnds.
    struct Ctl
    {
        const char16_t* cls;
        DWORD style;
        const char* name;
    };
    // A combo, a date picker and a multi-line edit are each passed by Tab, and the single-line
    // edit is where the focus should end up.
    const Ctl ctls[] = {{u"ComboBox", CBS_DROPDOWN, "combo"},
                        {u"SysDateTimePick32", DTS_SHORTDATEFORMAT, "date"},
                        {u"Edit", ES_MULTILINE, "text"},
                        {u"Edit", ES_AUTOHSCROLL, "edit"}};
    CFocusLog wnds[4];
    // Each control sits 30 pixels below the last: control i spans y 5+30i to 25+30i, so the third
    // spans 65 to 85, and the ids run from 50 to 53.
    for (int i = 0; i < 4; ++i) {
        HWND h = AfxCreateControl(ctls[i].cls, CString(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ctls[i].style,
                                  CRect(5, 5 + 30 * i, 150, 25 + 30 * i), m_parent.m_hWnd, 50 + i);
        ASSERT_NE(h, nullptr);
        // Created by AfxCreateControl without an object, so SubclassWindow can take each handle.
        ASSERT_TRUE(wnds[i].SubclassWindow(h));
        wnds[i].m_name = ctls[i].name;
    }
    testgui::Activate(&m_parent);
    ASSERT_TRUE(testgui::Focus(&wnds[0]));
    // Drops the entries from the first focus move so the log holds only the Tab moves.
    g_log.clear();
    // Three Tab presses move from the combo to the single-line edit, and one character is typed
    // into each control along the way.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CWnd::GetFocus(), &wnds[i]);
        testgui::Type(u"1");
        EXPECT_EQ(CWnd::GetFocus(), &wnds[i]) << "typing stays in the control";
        testgui::PressTab();
    }
    EXPECT_EQ(CWnd::GetFocus(), &wnds[3]) << "Tab leaves a picker and a multi-line edit at once";
    // One kill and one set per Tab; the inner parts of the combo and the picker must not log focus
    // changes of their own.
    EXPECT_EQ(g_log, (std::vector<std::string>{"combo kill", "date set", "date kill", "text set", "text kill",
                                               "edit set"}));
    CString text;
    wnds[2].GetWindowText(text);
    EXPECT_EQ(text, u"1") << "Tab is not typed into the multi-line edit";
    // The arrow keys still move between the picker's fields.
    ASSERT_TRUE(testgui::Focus(&wnds[1]));
    // The right arrow moves inside the picker instead of on to the next control.
    testgui::PressKey(VK_RIGHT);
    EXPECT_EQ(CWnd::GetFocus(), &wnds[1]);
}

}  // namespace windows_test

namespace windows_test {

// Shot returns an empty path while the variable is unset; once it names a folder, Shot writes an
// image the size of the parent. The earlier value is put back before any ASSERT can end the test
// early.
TEST_F(WindowsTest, ShotsAreSavedOnlyWhenAFolderIsNamed)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 100, 25), &m_parent, 1));
    testgui::Activate(&m_parent);
    // Both the value and whether it was set are saved, because an empty value and an unset
    // variable differ.
    const QByteArray previous = qgetenv("TENVARO_GUI_SHOTS");
    const bool bHadPrevious = qEnvironmentVariableIsSet("TENVARO_GUI_SHOTS");
    qunsetenv("TENVARO_GUI_SHOTS");
    EXPECT_EQ(testgui::Shot(&m_parent, "none"), "");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names a subfolder that does not exist yet, so Shot must create it.
    qputenv("TENVARO_GUI_SHOTS", (dir.path() + QStringLiteral("/shots")).toUtf8());
    std::string path = testgui::Shot(&m_parent, "window");
    // Put back before the ASSERT below, which would otherwise return early and leave the variable
    // changed for later tests.
    if (bHadPrevious)
        qputenv("TENVARO_GUI_SHOTS", previous);
    else
        qunsetenv("TENVARO_GUI_SHOTS");
    ASSERT_FALSE(path.empty());
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The parent's full 300 by 200 rectangle from SetUp.
    EXPECT_EQ(image.width(), 300);
    EXPECT_EQ(image.height(), 200);
}

}  // namespace windows_test
