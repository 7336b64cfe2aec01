// Edit, combo box and date-time picker controls as the bound controls use them.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

#include "GuiHarness.h"
#include "afx/COleDateTime.h"
#include "afxui/AfxWin.h"

namespace controls_test {

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT_TRUE in SetUp stops the test before its body runs if the 300x200 parent cannot be
        // made, so every child control below can rely on m_parent existing.
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, u"controls", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200),
                                      nullptr, 0));
    }
    CWnd m_parent;
};

// Checks undo granularity: a run of typed characters, typing over a selection and a keyboard
// delete each count as one step that a single Undo takes back whole.
TEST_F(ControlsTest, EditUndoTakesBackTheLastRunOfTyping)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 200, 25), &m_parent, 10));
    edit.SetWindowText(u"Kabel");
    // Because SetWindowText empties the undo buffer, the first Undo below can only take back what
    // Type entered, never the initial "Kabel".
    EXPECT_FALSE(edit.CanUndo()) << "setting the text empties the undo buffer";
    testgui::Activate(&m_parent);
    ASSERT_TRUE(testgui::Focus(&edit));
    // Position 5 is the end of the five-letter "Kabel", so the typed characters append and give
    // "Kabelrohr".
    edit.SetSel(5, 5);
    testgui::Type(u"rohr");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"Kabelrohr");
    EXPECT_TRUE(edit.CanUndo());
    // One Undo removes all four typed characters together, not just the last "r".
    edit.Undo();
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"Kabel");

    // Typing over a selection is one edit: undo brings the replaced text back.
    edit.SetSel(0, -1);
    testgui::Type(u"Rohr");
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"Rohr");
    edit.Undo();
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"Kabel");
    // So is deleting with the keyboard.
    edit.SetSel(0, 2);
    testgui::PressKey(VK_DELETE);
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"bel");
    edit.Undo();
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"Kabel");
}

TEST_F(ControlsTest, EditSelectionAndReadOnly)
{
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 200, 25), &m_parent, 10));
    edit.SetWindowText(u"0123456789");
    struct Case
    {
        int start, end, wantStart, wantEnd;
    };
    // Each case is start, end, expected start, expected end: -1 as end selects to the end (10
    // characters), an end past the text (99) is clamped to 10, and equal ends give an empty caret
    // selection.
    for (const Case& c : {Case{2, 5, 2, 5}, Case{0, -1, 0, 10}, Case{3, 3, 3, 3}, Case{4, 99, 4, 10}}) {
        edit.SetSel(c.start, c.end);
        int s = -1;
        int e = -1;
        edit.GetSel(s, e);
        EXPECT_EQ(s, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(e, c.wantEnd) << c.start << "," << c.end;
    }
    // While the style bit ES_READONLY is set, typed input must be refused even though the control
    // has the focus.
    edit.SetReadOnly(TRUE);
    EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
    testgui::Activate(&m_parent);
    ASSERT_TRUE(testgui::Focus(&edit));
    // Caret at the end, so an accepted "x" would have shown as "0123456789x".
    edit.SetSel(10, 10);
    testgui::Type(u"x");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, u"0123456789");
    edit.SetReadOnly(FALSE);
    EXPECT_FALSE(edit.GetStyle() & ES_READONLY);
}

// Serves as the parent window of a combo and counts the CBN_SELCHANGE notifications it receives
// from control id 20.
class CSelWatcher : public CWnd
{
public:
    int m_nSelChanges = 0;
    void OnSel() { ++m_nSelChanges; }

protected:
    DECLARE_MESSAGE_MAP()
};

// The map only covers control id 20, so the combos below must be created with that id to be
// counted.
BEGIN_MESSAGE_MAP(CSelWatcher, CWnd)
    ON_CBN_SELCHANGE(20, &CSelWatcher::OnSel)
END_MESSAGE_MAP()

TEST_F(ControlsTest, ComboItemsCarryDataAndSelectByPrefix)
{
    CSelWatcher parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(5, 5, 200, 25), &parent, 20));
    // No CBS_SORT is given, so items keep this order; "Heizung" (0) and "Heizkörper" (3) share the
    // prefix "Hei", which the search cases rely on.
    const char16_t* texts[] = {u"Heizung", u"Lüftung", u"Sanitär", u"Heizkörper"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box.SetItemData(box.AddString(texts[i]), static_cast<DWORD_PTR>(100 + i)), CB_OKAY);
    EXPECT_EQ(box.GetCount(), 4);
    EXPECT_EQ(box.GetCurSel(), CB_ERR) << "adding items selects nothing";
    EXPECT_EQ(box.GetItemData(2), 102u);

    EXPECT_EQ(box.FindString(-1, u"hei"), 0) << "prefix, without regard to case";
    // The search begins after index 0, so the next "Hei" match is index 3 rather than 0.
    EXPECT_EQ(box.FindString(0, u"Hei"), 3) << "search starts after the given index";
    // Starting after 3, the last item, the search wraps to the top and finds index 0.
    EXPECT_EQ(box.FindString(3, u"Hei"), 0) << "and wraps around";
    EXPECT_EQ(box.FindStringExact(-1, u"lüftung"), 1);
    EXPECT_EQ(box.FindString(-1, u"Elektro"), CB_ERR);

    EXPECT_EQ(box.SelectString(-1, u"San"), 2);
    EXPECT_EQ(box.SelectString(-1, u"Elektro"), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), 2) << "a failed search keeps the selection";
    CString text;
    box.GetWindowText(text);
    EXPECT_EQ(text, u"Sanitär");
    CString item;
    box.GetLBText(1, item);
    EXPECT_EQ(item, u"Lüftung");
    // Clearing the selection with -1 returns CB_ERR even though it succeeds, and GetCurSel then
    // reports no selection.
    EXPECT_EQ(box.SetCurSel(-1), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
    // None of the code-driven selections above reached the parent's counter; only user actions do,
    // as the next test shows.
    EXPECT_EQ(parent.m_nSelChanges, 0) << "changes made in code are not announced";

    // Deleting index 0 shifts the rest up, so the item carrying 101 is now at index 0.
    box.DeleteString(0);
    EXPECT_EQ(box.GetItemData(0), 101u);
    box.ResetContent();
    EXPECT_EQ(box.GetCount(), 0);
}

TEST_F(ControlsTest, ComboAnnouncesTheUsersChoice)
{
    CSelWatcher parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, CRect(5, 5, 200, 25), &parent, 20));
    box.AddString(u"eins");
    box.AddString(u"zwei");
    box.SetCurSel(0);
    testgui::Activate(&parent);
    ASSERT_TRUE(testgui::Focus(&box));
    // Down in a focused drop-down list moves from "eins" (0) to "zwei" (1) and, being a user
    // action, is announced exactly once.
    testgui::PressKey(VK_DOWN);
    EXPECT_EQ(box.GetCurSel(), 1);
    EXPECT_EQ(parent.m_nSelChanges, 1);
}

// Watches a list box: the selection it reads back at each notification.
class CListWatcher : public CWnd
{
public:
    // Set by the test after the list is created; OnSel dereferences it, so it must be set before
    // any notification can arrive.
    CListBox* m_pList = nullptr;
    std::vector<int> m_seen;
    // Records the selection as read inside the notification, so the vector shows whether the list
    // had already updated its selection when it announced.
    void OnSel() { m_seen.push_back(m_pList->GetCurSel()); }

protected:
    DECLARE_MESSAGE_MAP()
};

// Maps LBN_SELCHANGE from control id 21, the id the list below is created with.
BEGIN_MESSAGE_MAP(CListWatcher, CWnd)
    ON_CONTROL(LBN_SELCHANGE, 21, &CListWatcher::OnSel)
END_MESSAGE_MAP()

// A click on an entry is announced with the entry it chose, the same as the arrow keys: a parent that reads the
// selection in its notification gets the clicked entry, not the one before it.
TEST_F(ControlsTest, ListBoxAnnouncesAClickedEntryWithItsNewSelection)
{
    CListWatcher parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"p", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 200, 150), &parent, 21));
    parent.m_pList = &list;
    for (const char16_t* text : {u"Angebot", u"Leistungsverzeichnis", u"Preisspiegel"})
        list.AddString(text);
    list.SetCurSel(0);
    EXPECT_TRUE(parent.m_seen.empty()) << "the program's own choice is not announced";
    testgui::Activate(&parent);
    // The underlying Qt widget is reached directly so that real mouse events can be delivered; the
    // assert guards the cast.
    auto* widget = qobject_cast<QListWidget*>(testgui::Widget(&list));
    ASSERT_NE(widget, nullptr);
    // Sends a left-button press and release at the centre of the row's rectangle to the viewport,
    // which is where an item view takes its mouse input, then pumps events so any queued work and
    // notifications run.
    const auto click = [widget](int row) {
        const QPoint at = widget->visualItemRect(widget->item(row)).center();
        QWidget* port = widget->viewport();
        const QPointF global = port->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(port, &release);
        testgui::Pump();
    };
    click(2);
    EXPECT_EQ(list.GetCurSel(), 2);
    ASSERT_EQ(parent.m_seen, std::vector<int>({2}));
    click(1);
    EXPECT_EQ(parent.m_seen, std::vector<int>({2, 1}));
    // After clicking row 1, Down must move to row 2 and add a single notification with the new
    // index.
    ASSERT_TRUE(testgui::Focus(&list));
    testgui::PressKey(VK_DOWN);
    EXPECT_EQ(parent.m_seen, std::vector<int>({2, 1, 2})) << "the keys announce once, too";
}

TEST_F(ControlsTest, DateTimeKeepsTheTimeAndRefusesInvalidValues)
{
    CDateTimeCtrl dt;
    ASSERT_TRUE(dt.Create(WS_CHILD | WS_VISIBLE | DTS_SHORTDATEFORMAT, CRect(5, 5, 200, 25), &m_parent, 30));
    // The dates are compared as one number, year*10000 + month*100 + day (29 Feb 2024 gives
    // 20240229), which leaves out the time of day.
    COleDateTime today = COleDateTime::GetCurrentTime();
    COleDateTime fresh;
    EXPECT_TRUE(dt.GetTime(fresh));
    EXPECT_EQ(fresh.GetYear() * 10000 + fresh.GetMonth() * 100 + fresh.GetDay(),
              today.GetYear() * 10000 + today.GetMonth() * 100 + today.GetDay())
        << "a new picker holds the day it was made";
    // A leap day with a time of day: GetTime must return the full value, time included, though the
    // short format shows only the date.
    COleDateTime value(2024, 2, 29, 13, 45, 10);
    EXPECT_TRUE(dt.SetTime(value));
    COleDateTime back;
    EXPECT_TRUE(dt.GetTime(back));
    EXPECT_EQ(back, value);
    CString text;
    dt.GetWindowText(text);
    // The short date format shows day.month.year with two-digit day and month.
    EXPECT_EQ(text, u"29.02.2024");

    COleDateTime bad;
    // A value whose status is invalid is refused with FALSE and must not change what the control
    // holds.
    bad.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(dt.SetTime(bad));
    EXPECT_TRUE(dt.GetTime(back));
    EXPECT_EQ(back, value) << "the control keeps what it showed";

    // 1 January 1900 is accepted and shown in the same format.
    EXPECT_TRUE(dt.SetTime(COleDateTime(1900, 1, 1, 0, 0, 0)));
    dt.GetWindowText(text);
    EXPECT_EQ(text, u"01.01.1900");
}

}  // namespace controls_test
