// The update manager's drawn controls: the update list's check boxes (drawn at their pixels, clicked, toggled by
// the header box and by Space), heading and disabled rows under the keys and the mouse, the empty text; the
// progress bar's styles and text; the gradient; the theme functions without theming.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include "updater/ui/ExtProgressCtrl.h"
#include "updater/ui/ThemeDrawing.h"
#include "updater/ui/XListCtrl.h"

namespace {

QRgb Rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}

// The widget's own painting over magenta (no window background first).
QImage Render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void Click(QWidget& w, const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w.mapToGlobal(QPointF(at)), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w.mapToGlobal(QPointF(at)), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

void Key(QWidget& w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(&w, &press);
}

// A list with the update manager's columns, its header box, a heading row and two update rows with boxes.
struct ListFixture
{
    CXListCtrl list;
    ListFixture()
    {
        list.resize(520, 200);
        list.InsertColumn(0, u" ", LVCFMT_LEFT, 30, -1, 1);
        list.InsertColumn(1, u"Beschreibung", LVCFMT_LEFT, 380);
        list.InsertColumn(2, u"Offline verfügbar", LVCFMT_LEFT, 100);
        list.InsertItem(0, CString());
        list.SetItemText(0, 1, u"Verfügbare Updates");
        list.SetHeadingRow(0, TRUE);
        for (int i = 1; i <= 2; ++i) {
            list.InsertItem(i, CString());
            list.SetCheckbox(i, 0, 1);
            list.SetItemText(i, 1, CString::Formatted(u"Update %d", i));
        }
    }
    QPoint BoxCentre(int item) const { return list.CheckboxRect(item, 0).center(); }
};

} // namespace

class ControlsTest : public ::testing::Test
{
protected:
    void SetUp() override { CXThemeHelper::SetThemingAllowed(false); }
    void TearDown() override { CXThemeHelper::SetThemingAllowed(true); }
};

TEST_F(ControlsTest, ClassicCheckBoxIsDrawnAtItsPixels)
{
    ListFixture f;
    f.list.SetCheckboxState(1, 0, 2);
    const QImage image = Render(f.list);
    const QRect checked = f.list.CheckboxRect(1, 0);
    const QRect unchecked = f.list.CheckboxRect(2, 0);
    ASSERT_EQ(checked.size(), QSize(13, 13));
    // A box in an empty cell sits in the middle of the cell.
    EXPECT_EQ(checked.left(), (30 - 13) / 2);
    EXPECT_EQ(image.pixel(checked.topLeft()), Rgb(51, 102, 153)) << "the frame";
    EXPECT_EQ(image.pixel(checked.bottomRight()), Rgb(51, 102, 153));
    // The tick: strokes of three pixels at x 9..3 starting at y 3,4,5,6,7,6,5.
    const int xs[] = {9, 8, 7, 6, 5, 4, 3};
    const int ys[] = {3, 4, 5, 6, 7, 6, 5};
    for (int i = 0; i < 7; ++i) {
        for (int dy = 0; dy < 3; ++dy)
            EXPECT_EQ(image.pixel(checked.left() + xs[i], checked.top() + ys[i] + dy), Rgb(51, 153, 51))
                << "stroke " << i << " pixel " << dy;
        EXPECT_NE(image.pixel(checked.left() + xs[i], checked.top() + ys[i] + 3), Rgb(51, 153, 51));
        EXPECT_NE(image.pixel(unchecked.left() + xs[i], unchecked.top() + ys[i] + 1), Rgb(51, 153, 51))
            << "an unchecked box has no tick";
    }
    EXPECT_EQ(image.pixel(unchecked.topLeft()), Rgb(51, 102, 153));

    // A hidden box (state 0) draws nothing and takes no click.
    f.list.SetCheckboxState(2, 0, 0);
    const QImage hidden = Render(f.list);
    EXPECT_NE(hidden.pixel(unchecked.topLeft()), Rgb(51, 102, 153));
    Click(f.list, f.BoxCentre(2));
    EXPECT_EQ(f.list.GetCheckbox(2, 0), 0);
    EXPECT_FALSE(f.list.IsModified());
}

TEST_F(ControlsTest, HeadingRowIsBoldUnderlinedByTheGradientAndNotGrey)
{
    ListFixture f;
    EXPECT_TRUE(f.list.GetHeadingRow(0));
    EXPECT_FALSE(f.list.GetItemEnabled(0));
    const QImage image = Render(f.list);
    const QRect cell = f.list.CellRect(0, 1);
    // The last two pixel rows of the text area run from the orange at its left towards white.
    const int left = cell.left() + 5;
    for (int y : {cell.bottom() - 1, cell.bottom()}) {
        EXPECT_EQ(image.pixel(left, y), Rgb(255, 192, 101));
        const QColor right = QColor(image.pixel(cell.right() - 6, y));
        EXPECT_GT(right.green(), 250);
        EXPECT_GT(right.blue(), 250);
    }
    // Its text is drawn in the text colour, not the grey of a disabled row: some pixel is near black.
    bool dark = false;
    for (int x = cell.left(); x < cell.left() + 150 && !dark; ++x)
        for (int y = cell.top(); y < cell.bottom() - 2 && !dark; ++y)
            dark = qGray(image.pixel(x, y)) < 60;
    EXPECT_TRUE(dark);
}

TEST_F(ControlsTest, ClickingBoxesKeepsTheHeaderBoxInStep)
{
    struct Case
    {
        bool headingRow;      // a row without a box keeps the header box unchecked
        int expectedAfterBoth;
    };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        ListFixture f;
        if (!c.headingRow) {
            f.list.DeleteAllItems();
            for (int i = 0; i < 2; ++i) {
                f.list.InsertItem(i, CString());
                f.list.SetCheckbox(i, 0, 1);
                f.list.SetItemText(i, 1, u"Update");
            }
        }
        const int first = c.headingRow ? 1 : 0;
        std::vector<std::pair<int, int>> clicked;
        f.list.onCheckboxClicked = [&](int item, int col) { clicked.emplace_back(item, col); };
        Click(f.list, f.BoxCentre(first));
        EXPECT_EQ(f.list.GetCheckbox(first, 0), 2);
        EXPECT_EQ(f.list.GetHeaderCheckbox(0), 1);
        Click(f.list, f.BoxCentre(first + 1));
        EXPECT_EQ(f.list.GetHeaderCheckbox(0), c.expectedAfterBoth);
        EXPECT_EQ(clicked.size(), 2u);
        EXPECT_TRUE(f.list.IsModified());
        // A click beside the box selects the row but leaves its box alone.
        Click(f.list, f.list.CellRect(first, 1).center());
        EXPECT_EQ(f.list.GetCheckbox(first, 0), 2);
        EXPECT_EQ(f.list.GetFirstSelectedItem(), first);
    }
}

TEST_F(ControlsTest, HeaderBoxSetsEveryVisibleBoxOfItsColumn)
{
    ListFixture f;
    f.list.InsertItem(3, CString());
    f.list.SetCheckbox(3, 0, 0); // hidden
    std::vector<int> statesSeen;
    f.list.onCheckboxClicked = [&](int item, int) {
        EXPECT_EQ(item, -1);
        statesSeen.push_back(f.list.GetCheckbox(1, 0)); // the rows still have their old states
    };
    Click(f.list, f.list.HeaderCheckboxRect(0).center());
    EXPECT_EQ(statesSeen, std::vector<int>{1});
    EXPECT_EQ(f.list.GetHeaderCheckbox(0), 2);
    EXPECT_EQ(f.list.GetCheckbox(1, 0), 2);
    EXPECT_EQ(f.list.GetCheckbox(2, 0), 2);
    EXPECT_EQ(f.list.GetCheckbox(3, 0), 0) << "a hidden box is not changed";
    EXPECT_FALSE(f.list.HasCheckbox(0, 0));
    Click(f.list, f.list.HeaderCheckboxRect(0).center());
    EXPECT_EQ(f.list.GetCheckbox(1, 0), 1);
    EXPECT_EQ(f.list.GetHeaderCheckbox(0), 1);
}

TEST_F(ControlsTest, KeysSkipHeadingAndDisabledRowsAndSpaceToggles)
{
    ListFixture f;
    // Rows: 0 heading, 1 update, 2 update, 3 heading, 4 update (disabled), 5 update.
    f.list.InsertItem(3, CString());
    f.list.SetItemText(3, 1, u"Bereits aktualisierte Software");
    f.list.SetHeadingRow(3, TRUE);
    for (int i = 4; i <= 5; ++i) {
        f.list.InsertItem(i, CString());
        f.list.SetItemText(i, 1, u"Programm");
    }
    f.list.SetItemEnabled(4, FALSE);
    f.list.SelectItem(1, TRUE);
    struct Step
    {
        int key;
        int expected;
    };
    for (const Step s : {Step{Qt::Key_Down, 2}, Step{Qt::Key_Down, 5}, Step{Qt::Key_Up, 2}, Step{Qt::Key_Up, 1},
                         Step{Qt::Key_Up, 1} /* turns downwards at the top: row 1 again */, Step{Qt::Key_End, 5},
                         Step{Qt::Key_Home, 5} /* a disabled row by another key: stays */, Step{Qt::Key_PageUp, 1}}) {
        Key(f.list, s.key);
        EXPECT_EQ(f.list.GetFirstSelectedItem(), s.expected) << "key " << s.key;
    }
    Key(f.list, Qt::Key_Space);
    EXPECT_EQ(f.list.GetCheckbox(1, 0), 2);
    Key(f.list, Qt::Key_Space);
    EXPECT_EQ(f.list.GetCheckbox(1, 0), 1);
    f.list.SelectItem(5, FALSE);
    Key(f.list, Qt::Key_Space);
    EXPECT_EQ(f.list.GetCheckbox(5, 0), 0) << "a row without a box gets none";

    // Disabled rows take no click, left or right, and a list of only disabled rows keeps its selection.
    Click(f.list, f.list.CellRect(4, 1).center());
    Click(f.list, f.list.CellRect(4, 1).center(), Qt::RightButton);
    EXPECT_EQ(f.list.GetFirstSelectedItem(), 5);
    for (int i = 0; i < f.list.GetItemCount(); ++i)
        f.list.SetItemEnabled(i, FALSE);
    Key(f.list, Qt::Key_Up);
    EXPECT_EQ(f.list.GetFirstSelectedItem(), 5);
}

TEST_F(ControlsTest, EmptyTextShowsOnlyWhileTheListIsEmpty)
{
    ListFixture f;
    f.list.SetEmptyText(u"Es sind keine Updates verfügbar.");
    auto darkBelowHeader = [&] {
        const QImage image = Render(f.list);
        int dark = 0;
        const int top = f.list.HeaderHeight() + 10;
        for (int y = top; y < top + 20; ++y)
            for (int x = 250; x < 370; ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    };
    EXPECT_EQ(darkBelowHeader(), 0) << "rows hide the text";
    f.list.DeleteAllItems();
    EXPECT_GT(darkBelowHeader(), 20);
}

TEST_F(ControlsTest, ProgressBarStylesAndItsText)
{
    CExtProgressCtrl bar;
    bar.resize(200, 20);
    EXPECT_TRUE(bar.SetBarStyle(CExtProgressCtrl::Bar3D | CExtProgressCtrl::Text));     // 12
    EXPECT_TRUE(bar.SetBarStyle(CExtProgressCtrl::Bar3D | CExtProgressCtrl::Percent));  // 20
    EXPECT_FALSE(bar.SetBarStyle(CExtProgressCtrl::Text | CExtProgressCtrl::Percent));  // 24
    EXPECT_FALSE(bar.SetBarStyle(CExtProgressCtrl::Bar3D | CExtProgressCtrl::Standard));
    EXPECT_EQ(bar.GetBarStyle(), 20);
    bar.SetProgressText(u"ignored without the text style");
    EXPECT_TRUE(bar.GetProgressText().IsEmpty());
    bar.SetBarColour(RGB(255, 192, 101));
    bar.SetRange32(0, 100);

    // At 0 nothing of the bar is painted.
    QImage image = Render(bar);
    EXPECT_TRUE(bar.GetDrawnText().IsEmpty());
    EXPECT_NE(image.pixel(50, 10), Rgb(255, 192, 101));

    bar.SetPos(100);
    image = Render(bar);
    EXPECT_EQ(bar.GetDrawnText(), u"100 %");
    EXPECT_EQ(image.pixel(50, 10), Rgb(255, 192, 101));
    EXPECT_EQ(image.pixel(0, 0), Rgb(192, 192, 192)) << "the light edge";
    EXPECT_EQ(image.pixel(198, 10), Rgb(0, 0, 0)) << "the dark outer edge";
    EXPECT_EQ(image.pixel(197, 10), Rgb(150, 150, 150)) << "the inner edge";
    int white = 0;
    for (int x = 80; x < 120; ++x)
        for (int y = 3; y < 17; ++y)
            white += qRed(image.pixel(x, y)) > 230 && qGreen(image.pixel(x, y)) > 230 && qBlue(image.pixel(x, y)) > 230;
    EXPECT_GT(white, 5) << "the percentage is written in white on the bar";

    // A bar narrower than 8 pixels is not drawn; the rest is filled.
    bar.SetPos(3);
    image = Render(bar);
    EXPECT_EQ(image.pixel(2, 10), qRgb(255, 0, 255)) << "left as it was";
    EXPECT_NE(image.pixel(100, 10), qRgb(255, 0, 255));
    EXPECT_EQ(bar.GetDrawnText(), u"3 %");
}

TEST_F(ControlsTest, GradientAndTheThemeFunctionsWithoutTheming)
{
    QImage image(2, 2, QImage::Format_RGB32);
    {
        QPainter p(&image);
        CGradientRender().DrawGradient(&p, QRect(0, 0, 2, 2), RGB(255, 192, 101), static_cast<COLORREF>(-1));
    }
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(image.pixel(0, y), Rgb(255, 192, 101));
        EXPECT_EQ(image.pixel(1, y), Rgb(255, 223, 178));
    }

    CXThemeHelper theme;
    QWidget window;
    EXPECT_EQ(theme.OpenThemeData(&window, u"Button"), nullptr);
    EXPECT_FALSE(theme.IsAppThemed());
    EXPECT_FALSE(theme.CloseThemeData(nullptr));
    QImage target(20, 20, QImage::Format_RGB32);
    QPainter p(&target);
    EXPECT_FALSE(theme.DrawThemeBackground(nullptr, &p, BP_CHECKBOX, CBS_CHECKEDNORMAL, QRect(0, 0, 13, 13)));
    CXThemeHelper::SetThemingAllowed(true);
    HTHEME button = theme.OpenThemeData(&window, u"Button");
    ASSERT_NE(button, nullptr) << "with the widget style the box is drawn by it";
    EXPECT_TRUE(theme.DrawThemeBackground(button, &p, BP_CHECKBOX, CBS_CHECKEDNORMAL, QRect(0, 0, 13, 13)));
    EXPECT_EQ(theme.OpenThemeData(&window, u"Rebar"), nullptr);
    EXPECT_TRUE(theme.CloseThemeData(button));
}
