// Plain item drawing: every item it takes is drawn to the pixel as the style draws it; the others it leaves alone.
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTableView>

#include "afxui/ItemViewPaint.h"

namespace item_paint_test {

// Brings the view's protected initViewItemOption into public reach, so that the fixture can fill
// an option from the view's own settings (font, icon size, word wrap, elide mode) as the view does
// before it paints.
class View : public QTableView
{
public:
    using QTableView::initViewItemOption;
};

// Brings the delegate's protected initStyleOption into public reach; it adds the data the model
// holds for an index to an option.
class Delegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::initStyleOption;
};

// A table view in the style the drawing follows, with one cell whose data the cases set.
struct Fixture
{
    Fixture()
    {
        // The fixture owns the style and the view only borrows it; style is declared before view,
        // so the view is destroyed first and never outlives the style it uses.
        style.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        view.setStyle(style.get());
        // Word wrap is off by default, and each case switches it on or off again before its option
        // is made.
        view.setWordWrap(false); // as grids show their cells
        view.setIconSize(QSize(16, 16)); // as trees show their icons
        // Each painted pixel has a different colour and a partial alpha (128 + 8 * y, at most 232
        // for y = 13), with gaps between pixels, so any shift, scaling or different blending of
        // the icon changes the compared pixels.
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 2; y < 14; ++y)
            for (int x = 1 + y % 3; x < 15; x += 2)
                picture.setPixelColor(x, y, QColor(40 + 12 * x, 90, 200 - 9 * y, 128 + 8 * y));
        icon = QIcon(QPixmap::fromImage(picture));
        // A single cell at index (0, 0); every case rewrites its data before drawing.
        model.setRowCount(1);
        model.setColumnCount(1);
        view.setModel(&model);
    }
    // The option a delegate paints the cell with.
    QStyleOptionViewItem Option(const QRect& rect, QStyle::State state)
    {
        // The view's settings go in first; rect and state then override what it set, and the
        // delegate adds the cell's text, alignment, font, background and icon last.
        QStyleOptionViewItem opt;
        view.initViewItemOption(&opt);
        opt.rect = rect;
        opt.state = state;
        delegate.initStyleOption(&opt, model.index(0, 0));
        return opt;
    }
    // Declared first so it is destroyed last, after the view that points at it.
    std::unique_ptr<QStyle> style;
    QIcon icon;
    View view;
    QStandardItemModel model;
    Delegate delegate;
};

// The cell drawn into a larger picture (so that anything drawn outside the cell shows), optionally with a clip
// already set on the painter.
QImage Draw(const std::function<void(QPainter&)>& draw, const QRect* clip = nullptr)
{
    // Wider and taller than any cell: the widest case is 170 at x = 12, and the tallest is 58 at y
    // = 6, which ends exactly at row 64. The fill colour is not white, so white or transparent
    // drawing outside the cell shows.
    QImage image(260, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 250, 240));
    QPainter p(&image);
    // The clip is set before the drawing runs, so the drawing under test must keep an existing
    // clip rather than replace it.
    if (clip != nullptr)
        p.setClipRect(*clip);
    draw(p);
    // Ends the painter so that all drawing is in the image before it is returned and compared.
    p.end();
    return image;
}

// One drawing case; the defaults are a left, vertically centred line with right elision, enabled
// and active, 22 pixels high, with no clip, wrap or icon.
struct Case
{
    const char* name;
    QString text;
    int width;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::TextElideMode elide = Qt::ElideRight;
    QStyle::State state = QStyle::State_Enabled | QStyle::State_Active;
    bool bold = false;
    // An invalid colour means the case sets no background data at all.
    QColor background = QColor();
    int height = 22;
    bool clipped = false;
    bool wrap = false;
    bool icon = false;
};

TEST(PlainViewItem, DrawsEveryItemItTakesAsTheStyleDoes)
{
    Fixture f;
    const QString longText = QStringLiteral("Kupferrohr DN 20 verlegen einschließlich Formstücke und Befestigung");
    const QFont font = f.view.font();
    // Taken as the gap on each side of the text, so the fitting width below adds it twice.
    const int margin = f.style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &f.view) + 1;
    // A cell whose text just fits, and one a pixel narrower whose text must be shortened.
    const QString fitText = QStringLiteral("Wärmedämmung 13 mm");
    // Rounds the text's fractional advance up to whole pixels: an advance of 107.3 with a margin
    // of 4 gives 108 + 8 = 116, and the case one pixel narrower, 115, must shorten the text.
    const int fit = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(fitText))) + 2 * margin;
    const QStyle::State selected = QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected;
    const QStyle::State plain = QStyle::State_Enabled | QStyle::State_Active;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment top = Qt::AlignLeft | Qt::AlignTop;
    // Heights are built from this in whole pixels; for a line height of 16, lineHeight * 5 / 2 - 1
    // is 80 / 2 - 1 = 39, one pixel short of the middle of the third line.
    const int lineHeight = QFontMetrics(font).height();
    QString paragraphs;
    // Twelve lines, each ending in a line end, far more than any cell holds, so only the top lines
    // can appear.
    for (int i = 0; i < 12; ++i)
        paragraphs += longText + QStringLiteral(" Absatz %1.\n").arg(i);
    const QString twoLines = QStringLiteral("Position 10\nLangtext mit Ümlaut");
    const QString threeLines = QStringLiteral("Position 10\nLangtext mit Ümlaut\nund noch einer Zeile");
    // Each entry changes one or two settings from the defaults in Case, so that a mismatch points
    // to the feature its name gives.
    const Case cases[] = {
        {.name = "short text", .text = QStringLiteral("Rohr"), .width = 120},
        {.name = "number right", .text = QStringLiteral("1.234,56"), .width = 90, .align = right},
        {.name = "kind centred bold",
         .text = QStringLiteral("LP"),
         .width = 40,
         .align = Qt::AlignHCenter | Qt::AlignVCenter,
         .bold = true},
        {.name = "long text shortened", .text = longText, .width = 150},
        {.name = "long text cut", .text = longText, .width = 150, .elide = Qt::ElideNone},
        {.name = "long number shortened", .text = QStringLiteral("123.456.789,00"), .width = 50, .align = right},
        {.name = "fits exactly", .text = fitText, .width = fit},
        {.name = "a pixel too narrow", .text = fitText, .width = fit - 1},
        {.name = "selected", .text = longText, .width = 150, .state = selected},
        {.name = "selected, window inactive",
         .text = QStringLiteral("Rohr"),
         .width = 120,
         .state = QStyle::State_Enabled | QStyle::State_Selected},
        {.name = "disabled", .text = QStringLiteral("Rohr"), .width = 120, .state = QStyle::State_None},
        {.name = "shaded row", .text = QStringLiteral("Zulage"), .width = 120, .background = QColor(238, 242, 248)},
        {.name = "marked cell selected",
         .text = QStringLiteral("Zulage"),
         .width = 120,
         .state = selected,
         .background = QColor(255, 220, 220)},
        {.name = "top in a tall row",
         .text = QStringLiteral("Rohr"),
         .width = 120,
         .align = Qt::AlignLeft | Qt::AlignTop,
         .height = 36},
        {.name = "row lower than the text", .text = QStringLiteral("Rohr"), .width = 120, .height = 7},
        {.name = "empty", .text = QString(), .width = 120},
        {.name = "empty selected", .text = QString(), .width = 120, .state = selected},
        {.name = "spaces and tab", .text = QStringLiteral("  a\tb  "), .width = 120},
        {.name = "painter clipped", .text = longText, .width = 150, .clipped = true},
        // Texts of several lines, as long-text columns show them: wrapped at the width, broken at line ends.
        {.name = "two lines in a row of two", .text = twoLines, .width = 170, .align = top, .height = 40},
        {.name = "three lines in a row of two", .text = threeLines, .width = 170, .align = top, .height = 40},
        {.name = "three lines, less than half of the third shown",
         .text = threeLines,
         .width = 170,
         .align = top,
         .height = lineHeight * 5 / 2 - 1},
        {.name = "two lines in a row of one", .text = twoLines, .width = 170},
        {.name = "line too long, not wrapped", .text = twoLines, .width = 60, .align = top, .height = 40},
        {.name = "wrapped, all shown", .text = longText, .width = 170, .align = top, .height = 58, .wrap = true},
        {.name = "wrapped, last line shortened",
         .text = longText,
         .width = 170,
         .align = top,
         .height = 40,
         .wrap = true},
        {.name = "wrapped, centred in a row of one", .text = longText, .width = 170, .height = 22, .wrap = true},
        {.name = "wrapped, below in a row of one",
         .text = longText,
         .width = 170,
         .align = Qt::AlignLeft | Qt::AlignBottom,
         .height = 22,
         .wrap = true},
        {.name = "wrapped word longer than the width",
         .text = QStringLiteral("Rohrleitungsdämmungsbefestigung"),
         .width = 70,
         .align = top,
         .height = 40,
         .wrap = true},
        {.name = "wrapped, right-aligned, selected",
         .text = longText,
         .width = 170,
         .align = right,
         .state = selected,
         .height = 40,
         .wrap = true},
        {.name = "long text from the top", .text = paragraphs, .width = 170, .align = top, .height = 40, .wrap = true},
        {.name = "long text from the top, a line and a half",
         .text = paragraphs,
         .width = 170,
         .align = top,
         .height = lineHeight * 3 / 2,
         .wrap = true},
        {.name = "long text from the top, line ends only",
         .text = paragraphs,
         .width = 170,
         .align = top,
         .height = 58},
        {.name = "long text ending in a line end", .text = twoLines + u'\n', .width = 170, .align = top, .height = 58},
        {.name = "long text centred", .text = paragraphs, .width = 170, .height = 40, .wrap = true},
        {.name = "line ends, cut",
         .text = threeLines,
         .width = 170,
         .align = top,
         .elide = Qt::ElideNone,
         .height = 40},
        // Items with an icon before the text (as trees show them), and the focus frame.
        {.name = "icon", .text = QStringLiteral("Titel 1.2 Heizung"), .width = 170, .icon = true},
        {.name = "icon selected", .text = QStringLiteral("Titel 1.2 Heizung"), .width = 170, .state = selected,
         .icon = true},
        {.name = "icon, focus", .text = QStringLiteral("Titel 1.2 Heizung"), .width = 170,
         .state = selected | QStyle::State_HasFocus, .icon = true},
        {.name = "icon, text shortened", .text = longText, .width = 120, .icon = true},
        {.name = "icon, inactive", .text = QStringLiteral("Los 1"), .width = 120,
         .state = QStyle::State_Enabled | QStyle::State_Selected, .icon = true},
        {.name = "icon, disabled", .text = QStringLiteral("Los 1"), .width = 120, .state = QStyle::State_None,
         .icon = true},
        {.name = "focus without icon", .text = QStringLiteral("Rohr"), .width = 120,
         .state = plain | QStyle::State_HasFocus},
    };
    // Each case drawn first, then again (its text as laid out the first time), then in another place.
    for (const QPoint at : {QPoint(7, 3), QPoint(7, 3), QPoint(12, 6)}) {
        // Every case runs at each of the three positions; the second run at the same place checks
        // that text laid out once draws the same again.
        for (const Case& c : cases) {
            // Names the case and its position in any failure message, since one loop body checks
            // all of them.
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
            // Every role is written on every case, with an empty QVariant where the case has no
            // value, so nothing set by an earlier case carries over.
            f.model.setData(f.model.index(0, 0), c.text, Qt::DisplayRole);
            f.model.setData(f.model.index(0, 0), QVariant::fromValue(c.align), Qt::TextAlignmentRole);
            QFont cellFont = font;
            cellFont.setBold(c.bold);
            // The bold font is set only when asked for; otherwise the role is empty and the view's
            // font applies.
            f.model.setData(f.model.index(0, 0), c.bold ? QVariant(cellFont) : QVariant(), Qt::FontRole);
            f.model.setData(f.model.index(0, 0), c.background.isValid() ? QVariant(c.background) : QVariant(),
                            Qt::BackgroundRole);
            f.model.setData(f.model.index(0, 0), c.icon ? QVariant(f.icon) : QVariant(), Qt::DecorationRole);
            // These view settings reach the option through initViewItemOption, so they must be set
            // before Option is called.
            f.view.setTextElideMode(c.elide);
            f.view.setWordWrap(c.wrap);
            const QStyleOptionViewItem opt = f.Option(QRect(at.x(), at.y(), c.width, c.height), c.state);
            // The clip runs from x = 30 to 90 and cuts across the cell and its text, away from the
            // cell's left edge.
            const QRect clip(30, 0, 60, 64);
            // The reference: the style draws the whole item itself into an identical image.
            const QImage theirs =
                Draw([&](QPainter& p) { f.style->drawControl(QStyle::CE_ItemViewItem, &opt, &p, &f.view); },
                     c.clipped ? &clip : nullptr);
            // Overwritten by the call's result, so the expectation below checks what the drawing
            // returned.
            BOOL taken = FALSE;
            const QImage ours =
                Draw([&](QPainter& p) { taken = AfxDrawPlainViewItem(&p, opt); }, c.clipped ? &clip : nullptr);
            EXPECT_TRUE(taken);
            // QImage equality compares size, format and every pixel, so a single pixel of
            // difference fails.
            EXPECT_TRUE(ours == theirs);
        }
    }
    // The two width cases show what they say: one drawn whole, one shortened.
    f.model.setData(f.model.index(0, 0), fitText, Qt::DisplayRole);
    // Clears what the last case left in the font and background roles and in the view's settings,
    // so that only the width differs between the two drawings.
    f.model.setData(f.model.index(0, 0), QVariant(), Qt::FontRole);
    f.model.setData(f.model.index(0, 0), QVariant(), Qt::BackgroundRole);
    f.model.setData(f.model.index(0, 0), QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)),
                    Qt::TextAlignmentRole);
    f.view.setTextElideMode(Qt::ElideRight);
    f.view.setWordWrap(false);
    const QImage whole = Draw([&](QPainter& p) { AfxDrawPlainViewItem(&p, f.Option(QRect(7, 3, fit, 22), plain)); });
    const QImage shortened =
        Draw([&](QPainter& p) { AfxDrawPlainViewItem(&p, f.Option(QRect(7, 3, fit - 1, 22), plain)); });
    // Compares only the columns up to the narrower cell's last column (x < 7 + fit - 1), so the
    // extra column of the wider cell cannot cause the difference; only the shortened text can.
    EXPECT_FALSE(whole.copy(0, 0, 7 + fit - 1, 64) == shortened.copy(0, 0, 7 + fit - 1, 64));
}

TEST(PlainViewItem, LeavesOtherItemsToTheStyle)
{
    Fixture f;
    f.model.setData(f.model.index(0, 0), QStringLiteral("Rohr"), Qt::DisplayRole);
    const QStyle::State plain = QStyle::State_Enabled | QStyle::State_Active;
    const QRect rect(7, 3, 120, 22);
    // Creating this style can fail, and then the style check at the end is skipped.
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    struct Refused
    {
        const char* name;
        std::function<void(QStyleOptionViewItem&)> change;
    };
    // Each change adds one feature the plain drawing declines, while everything else stays as in a
    // plain, enabled, active cell.
    const Refused refused[] = {
        {"editing", [](QStyleOptionViewItem& o) { o.state |= QStyle::State_Editing; }},
        {"check box", [](QStyleOptionViewItem& o) { o.features |= QStyleOptionViewItem::HasCheckIndicator; }},
        {"length variants",
         [](QStyleOptionViewItem& o) { o.text = QStringLiteral("Kupferrohr") + QChar(0x9c) + QStringLiteral("Rohr"); }},
        {"right to left", [](QStyleOptionViewItem& o) { o.direction = Qt::RightToLeft; }},
        {"text below icon", [](QStyleOptionViewItem& o) { o.decorationPosition = QStyleOptionViewItem::Top; }},
        {"selection around the text only", [](QStyleOptionViewItem& o) { o.showDecorationSelected = false; }},
    };
    // The image with nothing drawn; a declined item must leave the image exactly like this.
    const QImage untouched = Draw([](QPainter&) {});
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        QStyleOptionViewItem opt = f.Option(rect, plain);
        r.change(opt);
        // Starts TRUE so that a FALSE result can only come from the call itself.
        BOOL taken = TRUE;
        const QImage image = Draw([&](QPainter& p) { taken = AfxDrawPlainViewItem(&p, opt); });
        EXPECT_FALSE(taken);
        EXPECT_TRUE(image == untouched);
    }
    if (windows) {
        // Options made from now on come from a view in a style other than the one the plain
        // drawing follows, so the drawing must decline them.
        f.view.setStyle(windows.get());
        BOOL taken = TRUE;
        Draw([&](QPainter& p) { taken = AfxDrawPlainViewItem(&p, f.Option(rect, plain)); });
        EXPECT_FALSE(taken);
        // Sets the fixture's style back before windows is destroyed at the end of this test,
        // because the fixture's view outlives that local pointer.
        f.view.setStyle(f.style.get());
    }
}

} // namespace item_paint_test
