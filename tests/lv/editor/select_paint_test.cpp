// What a title selected in the tree paints: the window as the repaints leave it is the window drawn whole (no
// part drawn once and left stale), and the parts whose picture did not change are not drawn again.
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "GuiHarness.h"
#include "lv/app/MainFrame.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanStdOut.h"

namespace {

// Records the paint events while it lives: the widget and the region it was asked to paint, in its own
// coordinates.
class PaintRecorder : public QObject
{
public:
    struct Paint
    {
        QWidget* widget;
        QRegion region;
    };
    PaintRecorder() { qApp->installEventFilter(this); }
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType())
            paints.push_back({static_cast<QWidget*>(object), static_cast<QPaintEvent*>(event)->region()});
        return false;
    }
    // The region painted on the widget, in the coordinates of the window.
    QRegion PaintedOn(const QWidget* widget) const
    {
        QRegion all;
        for (const Paint& p : paints)
            if (p.widget == widget)
                all += p.region.translated(widget->mapTo(widget->window(), QPoint(0, 0)));
        return all;
    }
    std::vector<Paint> paints;
};

class SelectPaintTest : public EditorTest
{
protected:
    QWidget* Window() const { return testgui::Widget(Frame())->window(); }
    QWidget* Output() const { return testgui::Widget(CzanStdOut::GetStdOut()); }
    // The window as the screen shows it: what the repaints left in its backing store.
    QImage OnScreen() const
    {
        QWidget* window = Window();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage DrawnWhole() const { return Window()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The rect of a widget in the window's coordinates.
    QRect InWindow(const QWidget* widget) const
    {
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    }
};

TEST_F(SelectPaintTest, TitlesSelectedOneAfterTheOtherLeaveTheWindowAsItIsDrawnWhole)
{
    ASSERT_TRUE(StartWith(MakeLv("paint.zlv", 1, 1, 4, 40)));
    ASSERT_NE(CzanStdOut::GetStdOut(), nullptr);
    // Titles of a trade, each after the other and back, the output view's lines longer and shorter than before.
    for (std::initializer_list<int> path : {std::initializer_list<int>{0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 0, 2},
                                            {0, 0}, {0, 0, 0}}) {
        CzanTreeItem* node = NodeAt(path);
        ASSERT_NE(node, nullptr);
        Select(node);
        const QImage screen = OnScreen();
        const QImage whole = DrawnWhole();
        ASSERT_FALSE(screen.isNull());
        ASSERT_EQ(screen.size(), whole.size());
        if (screen != whole) {
            // Where the two differ, for the message.
            QRect differs;
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x)
                    if (screen.pixel(x, y) != whole.pixel(x, y))
                        differs |= QRect(x, y, 1, 1);
            ADD_FAILURE() << "node " << node->m_strText.ToUtf8() << ": the screen differs from the window drawn whole in "
                          << differs.x() << "," << differs.y() << " " << differs.width() << "x" << differs.height();
        }
    }
    Shot("select_paint_title");
}

TEST_F(SelectPaintTest, ASelectDrawsTheOutputViewButNothingBehindIt)
{
    ASSERT_TRUE(StartWith(MakeLv("paint.zlv", 1, 1, 3, 40)));
    Select(NodeAt({0, 0, 0}));
    QWidget* output = Output();
    ASSERT_NE(output, nullptr);
    const CString before = OutputText();
    PaintRecorder recorder;
    Select(NodeAt({0, 0, 1}));
    ASSERT_NE(OutputText(), before);
    const QRect text = InWindow(output);
    EXPECT_TRUE(recorder.PaintedOn(output).intersects(text)) << "the new sums are drawn";
    // The windows that hold the output view draw nothing where it stands: it draws all of its area itself.
    for (QWidget* holder = output->parentWidget(); holder != nullptr; holder = holder->parentWidget())
        EXPECT_FALSE(recorder.PaintedOn(holder).intersects(text)) << holder->metaObject()->className();
}

TEST_F(SelectPaintTest, OutputLinesDrawnFromTheFontsGlyphsLookAsDrawnAsTexts)
{
    ASSERT_TRUE(StartWith(MakeLv("glyphs.zlv", 2, 1, 2, 30)));
    QWidget* output = Output();
    ASSERT_NE(output, nullptr);
    // A title's positions (umlauts, superscripts), the project's lots (a dash beyond Latin-1, drawn as a text),
    // a selected line, a view scrolled to the right.
    struct Case
    {
        std::initializer_list<int> path;
        int selectedLine;
        int scrolled;
    };
    for (const Case& c : {Case{{0, 0, 1}, -1, 0}, Case{{}, -1, 0}, Case{{1, 0, 0}, 3, 0}, Case{{0, 0, 0}, 2, 5}}) {
        CzanTreeItem* node = NodeAt(c.path);
        ASSERT_NE(node, nullptr);
        Select(node);
        CzanStdOut* view = CzanStdOut::GetStdOut();
        ASSERT_GT(view->GetLineCount(), 3);
        if (c.selectedLine >= 0)
            view->OnLButtonDown(0, CPoint(10, view->GetLineHeight() * c.selectedLine + 1));
        for (int i = 0; i < c.scrolled; ++i)
            view->SendMessage(WM_HSCROLL, SB_LINEDOWN, 0);
        const QImage glyphs = output->grab().toImage();
        CzanStdOut::UseLineGlyphs(false);
        const QImage texts = output->grab().toImage();
        CzanStdOut::UseLineGlyphs(true);
        EXPECT_EQ(view->GetSelectedLine(), c.selectedLine);
        EXPECT_EQ(view->GetHOffset(), c.scrolled);
        EXPECT_TRUE(glyphs == texts) << "node " << node->m_strText.ToUtf8();
    }
}

} // namespace
