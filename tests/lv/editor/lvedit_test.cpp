// The LV edit control's text operations: a line broken at the wrap column, "#" abbreviations, Ctrl+A.
#include <fstream>

#include <gtest/gtest.h>

#include "GridListTest.h"
#include "afxui/CEdit.h"
#include "afxui/DialogTemplate.h"
#include "lv/data/TextAbbreviations.h"
#include "lv/editor/LVEdit.h"

namespace {

class LVEditTest : public GridListTest
{
protected:
    void SetUp() override
    {
        GridListTest::SetUp();
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Text", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 300)));
        ASSERT_TRUE(m_edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(0, 0, 580, 280), m_frame,
                                  1109));
        testgui::Activate(m_frame);
    }
    // The text with the caret at its end (or at caret), then the wrap at the column; the text afterwards with the
    // caret shown as "|".
    CString Wrap(const CString& text, int column, int caret = -1)
    {
        m_edit.SetWindowText(text);
        const int at = caret < 0 ? text.GetLength() : caret;
        m_edit.SetSel(at, at);
        WrapLineAtColumn(text, column, &m_edit);
        return Shown();
    }
    CString Shown()
    {
        CString now;
        m_edit.GetWindowText(now);
        int s = 0;
        int e = 0;
        m_edit.GetSel(s, e);
        now.Insert(s, u"|");
        return now;
    }
    CEdit m_edit;
};

TEST_F(LVEditTest, ALineOneLongerThanTheColumnBreaksAfterItsLastSpace)
{
    struct Case
    {
        const char16_t* text;
        int column;
        const char16_t* after;
    };
    const Case cases[] = {
        {u"abc def ghi", 10, u"abc def \r\nghi|"},             // 11 characters at column 10: "ghi" moves down
        {u"abc def gh", 10, u"abc def gh|"},                   // not past the column
        {u"abcdefghijk", 10, u"abcdefghijk|"},                 // no space: a word longer than the line stays
        {u"a bcdefghij", 10, u"a bcdefghij|"},                 // the space is 10 back: stays
        {u"xx\r\nabc def ghi", 10, u"xx\r\nabc def \r\nghi|"}, // the line after a break counts from there
        {u"abc def ghijkl", 10, u"abc def ghijkl|"},           // pasted past column + 1: nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(Wrap(c.text, c.column), c.after) << CString(c.text).ToUtf8();
}

TEST_F(LVEditTest, HashAndAKeyExpandOnlyForAKeyOfTheDictionary)
{
    Open(Spec(0));
    const CString csv = PathOf("abbrev.csv");
    {
        std::ofstream f(csv.ToUtf8());
        f << "mfg,mit freundlichen Grüßen\nzb,zum Beispiel\n";
    }
    ASSERT_TRUE(pm->GetAbbreviations()->Load(csv));
    struct Case
    {
        const char16_t* typed;
        const char16_t* after;
    };
    const Case cases[] = {
        {u"Gruß #mfg", u"Gruß mit freundlichen Grüßen|"},
        {u"#zb", u"zum Beispiel|"},
        {u"Text #xy", u"Text #xy|"}, // no such key
        {u"Text mfg", u"Text mfg|"}, // no marker
    };
    for (const Case& c : cases) {
        m_edit.SetWindowText(c.typed);
        const int end = CString(c.typed).GetLength();
        m_edit.SetSel(end, end);
        ExpandAbbreviation(&m_edit, pm.get());
        EXPECT_EQ(Shown(), c.after) << CString(c.typed).ToUtf8();
    }
}

TEST_F(LVEditTest, ControlAAndEveryChangeMarkTheDocument)
{
    Open(Spec(0));
    CLVEdit edit(u"ST_PreText", 1110, -1);
    ASSERT_NE(AfxCreateControl(u"Edit", CString(), WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 200, 100),
                               m_frame->m_hWnd, 1110),
              nullptr);
    ASSERT_TRUE(edit.SubclassDlgItem(1110, m_frame));
    edit.SetPM(pm.get());
    pm->SetModified(0);
    edit.SetWindowText(u"eins zwei");
    testgui::Pump();
    EXPECT_TRUE(pm->IsModified()) << "a change marks the document, also without wrap or abbreviations";
    MSG msg{};
    msg.hwnd = edit.m_hWnd;
    msg.message = WM_CHAR;
    msg.wParam = 1;
    edit.PreTranslateMessage(&msg);
    DWORD s = 7;
    DWORD e = 0;
    edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 0u);
    EXPECT_EQ(e, 9u);
}

} // namespace
