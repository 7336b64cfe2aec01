// Column ruler: the caret's column of the observed window with the focus, the bell on a signal column,
// observing moves a window from one ruler to another, and nothing is drawn without a font.
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "uiext/zanLineal.h"

namespace {

constexpr UINT IDC_TEXT = 1109;
constexpr UINT IDC_OTHER = 1110;
constexpr UINT IDC_RULER = 1186;

struct RulerHost
{
    CWnd wnd;
    CzanLineal ruler;
    CEdit text;
    CEdit other;
    CFont font;
    RulerHost()
    {
        wnd.CreateEx(0, nullptr, u"Lineal", WS_OVERLAPPED, CRect(0, 0, 700, 200), nullptr, 0);
        ruler.Create(u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 680, 20), &wnd, IDC_RULER);
        text.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, CRect(0, 24, 680, 120), &wnd, IDC_TEXT);
        other.Create(WS_CHILD | WS_VISIBLE, CRect(0, 130, 680, 150), &wnd, IDC_OTHER);
        font.CreatePointFont(80, u"DejaVu Sans Mono");
        testgui::Activate(&wnd);
    }
    ~RulerHost() { wnd.DestroyWindow(); }
    CWnd* Text() { return wnd.GetDlgItem(IDC_TEXT); }
    CWnd* Other() { return wnd.GetDlgItem(IDC_OTHER); }
};

bool HasInk(QWidget* w)
{
    const QImage img = w->grab().toImage();
    const QRgb bg = img.pixel(img.width() - 1, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg)
                return true;
    return false;
}

} // namespace

TEST(LinealTest, CaretColumnFollowsTheFocusedObservedWindow)
{
    RulerHost host;
    host.ruler.SetScaleFont(&host.font);
    ASSERT_EQ(host.ruler.ObserveObjectStart(host.Text()), 1);
    ASSERT_TRUE(testgui::Focus(host.Text()));
    testgui::Type(u"abc");
    EXPECT_EQ(host.ruler.GetCaretPos(), 4); // after three characters the caret stands in column 4
    testgui::PressKey(VK_RETURN);
    testgui::Type(u"x");
    EXPECT_EQ(host.ruler.GetCaretPos(), 2) << "the column counts from the start of the caret's line";
    testgui::Shot(&host.wnd, "lineal_caret");

    // The focus in a window the ruler does not observe hides the mark.
    ASSERT_TRUE(testgui::Focus(host.Other()));
    host.ruler.ShowCaretPos(nullptr);
    EXPECT_EQ(host.ruler.GetCaretPos(), 0);
    ASSERT_TRUE(testgui::Focus(host.Text()));
    host.ruler.ShowCaretPos(nullptr);
    EXPECT_EQ(host.ruler.GetCaretPos(), 2);
}

TEST(LinealTest, SignalColumnRingsForTypedKeysOnly)
{
    RulerHost host;
    host.ruler.SetScaleFont(&host.font);
    host.ruler.SetSignalPos(0, 60);
    host.ruler.ObserveObjectStart(host.Text());
    ASSERT_TRUE(testgui::Focus(host.Text()));
    testgui::Type(CString(u'a', 59)); // the caret is in column 60 now
    const int before = CzanLineal::GetBeepCount();
    testgui::Type(u"b");
    EXPECT_EQ(CzanLineal::GetBeepCount(), before + 1);
    // Backspace and the arrow keys never ring, even from the signal column.
    testgui::PressKey(VK_BACK); // from column 61 back to 60
    testgui::PressKey(VK_LEFT); // from 60
    testgui::PressKey(VK_RIGHT); // from 59 back to 60
    EXPECT_EQ(CzanLineal::GetBeepCount(), before + 1);
    testgui::Type(u"c"); // from column 60 again
    EXPECT_EQ(CzanLineal::GetBeepCount(), before + 2);
}

TEST(LinealTest, ObservingMovesTheWindowToTheNewRuler)
{
    RulerHost host;
    CzanLineal second;
    host.ruler.ObserveObjectStart(host.Text());
    host.ruler.ObserveObjectStart(host.Other());
    EXPECT_EQ(CzanLineal::FindObserver(host.Text()->m_hWnd), &host.ruler);
    second.ObserveObjectStart(host.Text());
    EXPECT_EQ(CzanLineal::FindObserver(host.Text()->m_hWnd), &second);
    EXPECT_EQ(CzanLineal::FindObserver(host.Other()->m_hWnd), &host.ruler) << "the other window stays";
    EXPECT_EQ(host.ruler.GetObservedCount(), 1);
    // The new ruler follows the caret, the old one no longer does.
    ASSERT_TRUE(testgui::Focus(host.Text()));
    testgui::Type(u"xy");
    EXPECT_EQ(second.GetCaretPos(), 3);
    second.ObserveObjectEnd();
    EXPECT_EQ(CzanLineal::FindObserver(host.Text()->m_hWnd), nullptr);
}

TEST(LinealTest, NothingIsDrawnWithoutAFont)
{
    RulerHost host;
    QWidget* w = AfxWidgetFromHwnd(host.ruler.m_hWnd);
    EXPECT_FALSE(HasInk(w));
    host.ruler.SetScaleFont(&host.font);
    EXPECT_TRUE(HasInk(w));
}
