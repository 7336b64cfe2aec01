// The output view: lines, tab expansion, scrolling, selection by click, the program-wide sink.
#include <memory>

#include <map>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxTestProbe.h"
#include "afxui/AfxWin.h"
#include "uiext/zanStdOut.h"

namespace {

struct Host
{
    CWnd wnd;
    CzanStdOut* pView = nullptr;
    Host(int cx = 400, int cy = 200)
    {
        wnd.CreateEx(0, nullptr, u"Ausgabe", WS_OVERLAPPED, CRect(0, 0, cx, cy), nullptr, 0);
        pView = new CzanStdOut;
        pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, cx, cy), &wnd, 1);
        testgui::Activate(&wnd);
        testgui::Widget(pView)->grab(); // first paint measures the line height
    }
    ~Host()
    {
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
    }
};

std::vector<CString> Lines(CzanStdOut* p)
{
    std::vector<CString> out;
    CStringList* list = p->CurList();
    for (POSITION pos = list->GetHeadPosition(); pos != nullptr;)
        out.push_back(list->GetNext(pos));
    return out;
}

void Click(CWnd* pWnd, int x, int y)
{
    QWidget* w = testgui::Widget(pWnd);
    QPointF p(x, y);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Counts the paint events of the widgets it watches.
struct PaintCount : QObject
{
    std::map<const QObject*, int> counts;
    explicit PaintCount(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* w : widgets) {
            counts[w] = 0;
            w->installEventFilter(this);
        }
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++counts[o];
        return false;
    }
    int operator[](const QWidget* w) const { return counts.at(w); }
};

// What the window shows on screen against what it draws when drawn afresh: equal unless a part that changed
// was not repainted.
bool ScreenShowsWhatIsDrawn(CWnd* pWnd)
{
    QWidget* top = testgui::Widget(pWnd)->window();
    const QImage screen = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return screen == drawn;
}

CString NumberedText(int lines, const char16_t* word)
{
    CString text;
    for (int i = 0; i < lines; ++i)
        text += CString::Formatted(u"%s %d\n", word, i + 1);
    return text;
}

} // namespace

TEST(StdOutTest, TabsExpandToColumnsOfEightAfterTheOffsetIsCut)
{
    struct Case
    {
        const char16_t* line;
        int offset;
        const char16_t* shown;
    } cases[] = {
        {u"\tA", 0, u"        A"},                 // a leading tab: 8 blanks
        {u"ab\tc", 0, u"ab      c"},               // two letters and a tab: the letters and 6 blanks
        {u"abcdefgh\tx", 0, u"abcdefgh        x"}, // at a tab stop a tab still gives a full column
        {u"kurz", 10, u""},                        // an offset beyond the line shows it empty
        {u"xy\tz", 1, u"y       z"},               // the offset is cut first, then tabs expand
        {u"Ümlaut\t€", 0, u"Ümlaut  €"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CzanStdOut::ExpandLine(c.line, c.offset), CString(c.shown)) << CString(c.line).ToUtf8();
}

TEST(StdOutTest, AMessageReplacesTheLinesAndSplitsAtLineFeeds)
{
    CzanStdOut::SetStdOut(nullptr);
    CzanStdOut::StdOut(u"ohne Ausgabefenster"); // nothing is set: nothing happens
    Host host;
    CzanStdOut::SetStdOut(host.pView);
    CzanStdOut::StdOut(u"eins\r\nzwei\r\ndrei");
    EXPECT_EQ(Lines(host.pView), (std::vector<CString>{u"eins", u"zwei", u"drei"}));
    CzanStdOut::StdOut(u"einzeilig");
    EXPECT_EQ(Lines(host.pView), (std::vector<CString>{u"einzeilig"})) << "a message replaces the one before";
    CzanStdOut::StdOut(u"a\nb\r\nc\n");
    EXPECT_EQ(Lines(host.pView), (std::vector<CString>{u"a", u"b", u"c"})) << "mixed endings, a final line feed";
    host.pView->OnAusgabeText(1, u"Fehler");
    host.pView->OnAusgabeText(7, u"anders");
    EXPECT_EQ(host.pView->GetMessageCount(1), 1);
    EXPECT_EQ(host.pView->GetMessageCount(0), 0);
    host.pView->OnSetErrorParms(0x00120034, u"Text");
    EXPECT_EQ(CzanStdOut::GetErrorHigh(), 0x00120000u);
    EXPECT_EQ(CzanStdOut::GetErrorLow(), 0x34u);
    host.pView->OnAvmenuLschen();
    EXPECT_TRUE(Lines(host.pView).empty());
}

TEST(StdOutTest, AClickInTheTextSelectsTheLineUnderIt)
{
    Host host;
    CzanStdOut::SetStdOut(host.pView);
    CString text;
    for (int i = 0; i < 40; ++i)
        text += CString::Formatted(u"Zeile %d\t|\n", i + 1);
    CzanStdOut::StdOut(text);
    testgui::Widget(host.pView)->grab();
    int h = host.pView->GetLineHeight();
    ASSERT_GT(h, 1);
    Click(host.pView, 40, 2 * h + h / 2);
    EXPECT_EQ(host.pView->GetSelectedLine(), 2);
    // Scrolled down by five lines, the same place is line 7.
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
    EXPECT_EQ(host.pView->GetVPos(), 5);
    Click(host.pView, 40, 2 * h + h / 2);
    EXPECT_EQ(host.pView->GetSelectedLine(), 7);
    // A click at the left of the bottom strip belongs to the strip, never to the text or a tab choice.
    CRect rc;
    host.pView->GetClientRect(&rc);
    Click(host.pView, 40, rc.bottom - 3);
    EXPECT_EQ(host.pView->GetSelectedLine(), 7);
    EXPECT_EQ(host.pView->GetSelectedTab(), 0);
    // The bar cannot scroll past the last page.
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    int last = host.pView->GetVPos();
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(host.pView->GetVPos(), last);
    EXPECT_GT(last, 0);
    testgui::Shot(&host.wnd, "uiext_stdout");

    QImage img = testgui::Widget(host.pView)->grab().toImage();
    QColor highlight = QApplication::palette().color(QPalette::Highlight);
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    Click(host.pView, 40, 1);
    img = testgui::Widget(host.pView)->grab().toImage();
    EXPECT_EQ(img.pixelColor(rc.Width() - 40, h / 2), highlight) << "the selected line is drawn highlighted";
}

TEST(StdOutTest, ReplacingTheSinkDeletesNoView)
{
    Host first;
    Host second;
    CzanStdOut::SetStdOut(first.pView);
    CzanStdOut::SetStdOut(second.pView);
    // The first view still belongs to its window and works.
    first.pView->CommentText(u"noch da");
    EXPECT_EQ(Lines(first.pView), (std::vector<CString>{u"noch da"}));
    CzanStdOut::StdOut(u"an die zweite");
    EXPECT_EQ(Lines(second.pView), (std::vector<CString>{u"an die zweite"}));
    second.wnd.DestroyWindow();
    testgui::Pump();
    EXPECT_EQ(CzanStdOut::GetStdOut(), nullptr) << "a destroyed view is no longer the sink";
    CzanStdOut::StdOut(u"niemand");
}

TEST(StdOutTest, LinesMadeWhenShownDrawOnlyTheScreenfulAndActAsAText)
{
    // 5,000 numbered lines that count how often one is made.
    struct Numbered : CzanStdOutLines
    {
        int* made;
        explicit Numbered(int* m) : made(m) {}
        int GetLineCount() const override { return 5000; }
        CString GetLine(int n) const override
        {
            ++*made;
            return CString::Formatted(u"Zeile\t%d", n);
        }
    };
    Host host;
    int made = 0;
    host.pView->SetLines(std::make_unique<Numbered>(&made));
    testgui::Widget(host.pView)->grab();
    const int h = host.pView->GetLineHeight();
    ASSERT_GT(h, 1);
    EXPECT_EQ(host.pView->GetLineCount(), 5000);
    EXPECT_GT(made, 0);
    EXPECT_LE(made, 2 * (200 / h + 1)) << "only the lines on screen are made";
    EXPECT_EQ(host.pView->GetLine(4999), u"Zeile\t4999");
    EXPECT_EQ(host.pView->GetLine(5000), u"");

    // Scrolling and selecting work on the count; the last page ends with the last line.
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    const int last = host.pView->GetVPos();
    EXPECT_GT(last, 4900);
    Click(host.pView, 40, h / 2);
    EXPECT_EQ(host.pView->GetSelectedLine(), last);

    // The X driver is told the lines on screen, as drawn: the last page's, not the first's. Its hook is there only
    // when the program starts under the driver (TENVARO_XPROBE set).
    if (AfxTestProbeActive()) {
        QApplication::processEvents();
        const std::string answer = AfxTestProbeAnswer("1");
        EXPECT_NE(answer.find("item=Zeile   4999"), std::string::npos) << answer;
        EXPECT_NE(answer.find("row=" + std::to_string(last) + "\t"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("item=Zeile   0\t"), std::string::npos) << answer;
    }

    // The same lines given as a text draw the same picture.
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    Host text;
    CString all;
    for (int i = 0; i < 5000; ++i)
        all += CString::Formatted(u"Zeile\t%d\n", i);
    text.pView->CommentText(all);
    EXPECT_EQ(testgui::Widget(text.pView)->grab().toImage(), testgui::Widget(host.pView)->grab().toImage());

    // Asked for as a list, the lines are made once, all of them; a message replaces them.
    made = 0;
    const std::vector<CString> lines = Lines(host.pView);
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines[17], u"Zeile\t17");
    EXPECT_EQ(made, 5000);
    EXPECT_EQ(host.pView->GetLineCount(), 5000);
    host.pView->SetLines(std::make_unique<Numbered>(&made));
    host.pView->CommentText(u"fertig");
    EXPECT_EQ(Lines(host.pView), (std::vector<CString>{u"fertig"}));
}

TEST(StdOutTest, NewTextRepaintsTheTextAndTheBarsOnlyWhenTheyChange)
{
    Host host;
    host.pView->CommentText(NumberedText(3, u"alt"));
    testgui::Pump();
    QWidget* vbar = testgui::Widget(&host.pView->GetVBar());
    QWidget* hbar = testgui::Widget(&host.pView->GetHBar());
    PaintCount paints({testgui::Widget(host.pView), vbar, hbar});

    // As many lines as before: the text is drawn anew, the scroll bars are left as they are.
    host.pView->CommentText(NumberedText(3, u"neu"));
    testgui::Pump();
    EXPECT_GT(paints[testgui::Widget(host.pView)], 0);
    EXPECT_EQ(paints[vbar], 0);
    EXPECT_EQ(paints[hbar], 0);
    EXPECT_TRUE(ScreenShowsWhatIsDrawn(&host.wnd));

    // More lines than fit: the vertical bar takes its new range and shows it.
    host.pView->CommentText(NumberedText(100, u"lang"));
    testgui::Pump();
    EXPECT_GT(paints[vbar], 0);
    EXPECT_TRUE(host.pView->GetVBar().IsWindowEnabled());
    EXPECT_TRUE(ScreenShowsWhatIsDrawn(&host.wnd));
    // Scrolled by the bar, then a click: both show on screen.
    host.pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    Click(host.pView, 40, host.pView->GetLineHeight() / 2);
    testgui::Pump();
    EXPECT_GT(host.pView->GetVPos(), 0);
    EXPECT_TRUE(ScreenShowsWhatIsDrawn(&host.wnd));
}

// The GUI manager makes its one font anew when the user picks another size, and hands it to the view again: the
// lines are measured in the new font at once (they overlapped until a restart).
TEST(StdOutTest, ALargerFontGivesTallerLinesAtOnce)
{
    Host host;
    CzanStdOut::SetStdOut(host.pView);
    CzanStdOut::StdOut(NumberedText(20, u"Zeile"));
    CFont font;
    font.CreatePointFont(90, u"DejaVu Sans Mono");
    CzanStdOut::SetStdFont(&font);
    testgui::Widget(host.pView)->grab();
    const int small = host.pView->GetLineHeight();
    ASSERT_GT(small, 1);
    font.DeleteObject();
    font.CreatePointFont(160, u"DejaVu Sans Mono");
    CzanStdOut::SetStdFont(&font);
    testgui::Widget(host.pView)->grab();
    EXPECT_GT(host.pView->GetLineHeight(), small * 3 / 2) << "the lines keep the height of the former font";
    testgui::Shot(&host.wnd, "uiext_stdout_16pt");
    CzanStdOut::SetStdFont(nullptr);
}
