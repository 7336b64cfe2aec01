// Plain item drawing for item views: one text layout per item, pixel for pixel what the style draws.
#include "afxui/ItemViewPaint.h"

#include <list>
#include <memory>
#include <unordered_map>

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

namespace {

// The style whose item drawing this follows (tests compare both to the pixel). Any other style, a style sheet
// among them, keeps its own drawing.
bool FollowedStyle(const QStyle* style)
{
    return style != nullptr && qstrcmp(style->metaObject()->className(), "QFusionStyle") == 0;
}

// Lays the text out in lines of the width; with a height, stops after the last line that fits below another
// (lastVisible: that line, -1 when every line fits); with stopBelow, stops one line after the line that reaches
// it. TRUE when every line of the text was laid out.
bool LayOut(QTextLayout& layout, int width, int maxHeight, int* lastVisible, qreal stopBelow = -1)
{
    if (lastVisible != nullptr)
        *lastVisible = -1;
    qreal height = 0;
    bool complete = false;
    bool last = false;
    layout.beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            complete = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // the next line is taken to be as high as this one
        if (maxHeight > 0 && lastVisible != nullptr && height + line.height() > maxHeight) {
            const QTextLine next = layout.createLine();
            *lastVisible = next.isValid() ? i : -1;
            complete = !next.isValid();
            break;
        }
        if (last)
            break;
        last = stopBelow >= 0 && height >= stopBelow;
    }
    layout.endLayout();
    return complete;
}

// The text as shown in the rect: the lines that fit, a line too long for the rect and the last line shown when
// more follow shortened with an ellipsis; lines above the rect (a block taller than the rect, centred) left out.
// position: where the shown text's layout is drawn. The text's layout stays in layout (complete: every line).
QString ShownText(QTextLayout& layout, const QRect& textRect, const QStyleOptionViewItem& opt, QPointF& position,
                  int& lastVisible, bool& complete)
{
    // A block centred in a rect too low for it shows its first lines, not the middle ones.
    const bool centred = opt.displayAlignment.testFlag(Qt::AlignVCenter);
    // A block from the top shows its lines down to the rect's bottom; the line after them only tells that more
    // follow (and how high it is), the lines after that change nothing. A long text shows a few of its lines.
    const bool fromTop = !centred && !opt.displayAlignment.testFlag(Qt::AlignBottom);
    complete = LayOut(layout, textRect.width(), centred ? textRect.height() : -1, &lastVisible,
                      fromTop ? textRect.height() - 1 : -1);
    const QRect block = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                            layout.boundingRect().size().toSize(), textRect);
    position = QPointF(textRect.x(), block.top());

    QString shown;
    qreal height = 0;
    const int lineCount = layout.lineCount();
    for (int i = 0; i < lineCount; ++i) {
        const QTextLine line = layout.lineAt(i);
        height += line.height();
        if (height + block.top() <= textRect.top()) {
            position.ry() += line.height();
            continue;
        }
        const bool tooLong = line.naturalTextWidth() > textRect.width();
        bool lastShown = lastVisible == i;
        if (!tooLong && i + 1 < lineCount) {
            // the last line shown is shortened when less than half of the next one would show
            const int nextHeight = static_cast<int>(height + layout.lineAt(i + 1).height() / 2);
            if (nextHeight + block.top() > textRect.height() + textRect.top())
                lastShown = true;
        }
        QString text = layout.text().mid(line.textStart(), line.textLength());
        if (tooLong || lastShown) {
            if (lastShown) {
                if (text.endsWith(QChar::LineSeparator))
                    text.chop(1);
                text += QChar(0x2026);
            }
            shown += QFontMetrics(opt.font).elidedText(text, opt.textElideMode, textRect.width());
            if (i < lineCount - 1 && !shown.endsWith(QChar::LineSeparator))
                shown += QChar::LineSeparator;
        } else {
            shown += text;
        }
        if (height + block.top() >= textRect.bottom() || (lastVisible >= 0 && lastVisible == i))
            break;
    }
    return shown;
}

// An item's text as laid out for its text rect: the layout drawn, and where it is drawn from the rect's top left.
struct LaidOut
{
    QTextLayout layout;
    QPointF offset;
    explicit LaidOut(const QString& text, const QFont& font) : layout(text, font) {}
};

// What lays an item's text out: the text and its font, the size of its text rect, how it is aligned, wrapped,
// shortened and read.
struct LayoutKey
{
    QString text;
    int width = 0;
    int height = 0;
    int alignment = 0;
    int wrap = 0;
    int elide = 0;
    int direction = 0;
    bool operator==(const LayoutKey& o) const
    {
        return width == o.width && height == o.height && alignment == o.alignment && wrap == o.wrap &&
               elide == o.elide && direction == o.direction && text == o.text;
    }
};

struct LayoutKeyHash
{
    size_t operator()(const LayoutKey& k) const
    {
        size_t h = qHash(k.text);
        for (int v : {k.width, k.height, k.alignment, k.wrap, k.elide, k.direction})
            h = h * 31 + static_cast<size_t>(v);
        return h;
    }
};

// The texts of the items drawn last, laid out, per font: a view repaints the same texts in the same cells again
// and again (another row selected, the window uncovered, another title whose positions share units, numbers and
// groups), and laying a text out (shaping it) is most of drawing it. Long texts are not kept; the whole store is
// dropped when it grows past its bound.
class LayoutStore
{
public:
    const LaidOut* Find(const QFont& font, const LayoutKey& key)
    {
        const auto it = Of(font).find(key);
        return it != m_current->second.end() ? it->second.get() : nullptr;
    }
    void Keep(const QFont& font, LayoutKey key, std::unique_ptr<LaidOut> laidOut)
    {
        if (key.text.size() > kLongest)
            return;
        if (++m_count > kMost) {
            m_fonts.clear();
            m_current = m_fonts.end();
            m_count = 1;
        }
        Of(font).emplace(std::move(key), std::move(laidOut));
    }

private:
    using Map = std::unordered_map<LayoutKey, std::unique_ptr<LaidOut>, LayoutKeyHash>;
    Map& Of(const QFont& font)
    {
        if (m_current != m_fonts.end() && m_current->first == font)
            return m_current->second;
        for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it)
            if (it->first == font) {
                m_current = it;
                return it->second;
            }
        m_fonts.emplace_back(font, Map());
        m_current = std::prev(m_fonts.end());
        return m_current->second;
    }

    static constexpr qsizetype kLongest = 200;
    static constexpr size_t kMost = 1000;
    std::list<std::pair<QFont, Map>> m_fonts;
    std::list<std::pair<QFont, Map>>::iterator m_current = m_fonts.end();
    size_t m_count = 0;
};

LayoutStore& Layouts()
{
    static LayoutStore store;
    return store;
}

} // namespace

BOOL AfxDrawPlainViewItem(QPainter* painter, const QStyleOptionViewItem& opt)
{
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (!FollowedStyle(style))
        return FALSE;
    if (opt.features & QStyleOptionViewItem::HasCheckIndicator)
        return FALSE;
    // The text takes the whole item only when the style shows the item's "decoration" selected; an item drawn
    // with the decoration below the text gets a text rect of the text's own height.
    if (!opt.showDecorationSelected || opt.direction != Qt::LeftToRight ||
        (opt.decorationPosition != QStyleOptionViewItem::Left && opt.decorationPosition != QStyleOptionViewItem::Right))
        return FALSE;
    if (opt.state & QStyle::State_Editing)
        return FALSE;
    // A text of several length variants is shortened to one of them by the style's own means.
    if (opt.text.contains(QChar(0x9c)))
        return FALSE;

    painter->save();
    // Respects a clip already set, as the style does.
    if (painter->hasClipping())
        painter->setClipRegion(painter->clipRegion() & opt.rect);
    else
        painter->setClipRect(opt.rect);
    // Without an icon the text takes the whole item (see above); with one, the style places both.
    const bool icon = (opt.features & QStyleOptionViewItem::HasDecoration) != 0;
    const QRect itemTextRect = icon ? style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget) : opt.rect;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (icon) {
        QIcon::Mode mode = QIcon::Normal;
        if (!(opt.state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (opt.state & QStyle::State_Selected)
            mode = QIcon::Selected;
        opt.icon.paint(painter, style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget),
                       opt.decorationAlignment, mode, (opt.state & QStyle::State_Open) ? QIcon::On : QIcon::Off);
    }

    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        painter->setPen(
            opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = itemTextRect.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode((opt.features & QStyleOptionViewItem::WrapText) ? QTextOption::WordWrap
                                                                               : QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        LayoutKey key{opt.text,
                      textRect.width(),
                      textRect.height(),
                      static_cast<int>(opt.displayAlignment),
                      static_cast<int>(textOption.wrapMode()),
                      static_cast<int>(opt.textElideMode),
                      static_cast<int>(opt.direction)};
        if (const LaidOut* kept = Layouts().Find(opt.font, key)) {
            kept->layout.draw(painter, textRect.topLeft() + kept->offset);
        } else {
            // Glyphs kept from the layout for drawing (a layout drops them by default and shapes the text again
            // to draw).
            auto layout = std::make_unique<LaidOut>(opt.text, opt.font);
            layout->layout.setTextOption(textOption);
            layout->layout.setCacheEnabled(true);
            QPointF position;
            int lastVisible = -1;
            bool complete = false;
            const QString shown = ShownText(layout->layout, textRect, opt, position, lastVisible, complete);
            if (!(complete && lastVisible < 0 && shown == opt.text)) {
                // Not every line as laid out: the shown text, laid out as such.
                layout = std::make_unique<LaidOut>(shown, opt.font);
                layout->layout.setTextOption(textOption);
                layout->layout.setCacheEnabled(true);
                LayOut(layout->layout, textRect.width(), -1, nullptr);
            }
            layout->layout.draw(painter, position);
            layout->offset = position - QPointF(textRect.topLeft());
            Layouts().Keep(opt.font, std::move(key), std::move(layout));
        }
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor =
            opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
    return TRUE;
}
