// Plain item drawing for item views: one text layout per item, pixel for pixel what the style draws.
#include "afxui/ItemViewPaint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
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

// One line of text without the characters that make the style break or shorten it in its own ways (line and
// paragraph separators, the separator of a text's length variants).
bool OneLine(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x9c)
            return false;
    }
    return true;
}

} // namespace

BOOL AfxDrawPlainViewItem(QPainter* painter, const QStyleOptionViewItem& opt)
{
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (!FollowedStyle(style))
        return FALSE;
    if (opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration |
                        QStyleOptionViewItem::WrapText))
        return FALSE;
    // The text takes the whole item only when the style shows the item's "decoration" selected; an item drawn
    // with the decoration below the text gets a text rect of the text's own height.
    if (!opt.showDecorationSelected || opt.direction != Qt::LeftToRight ||
        (opt.decorationPosition != QStyleOptionViewItem::Left && opt.decorationPosition != QStyleOptionViewItem::Right))
        return FALSE;
    if (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        return FALSE;
    if (!OneLine(opt.text))
        return FALSE;

    painter->save();
    // Respects a clip already set, as the style does.
    if (painter->hasClipping())
        painter->setClipRegion(painter->clipRegion() & opt.rect);
    else
        painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        painter->setPen(
            opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));

        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(textOption);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(textRect.width());
            line.setPosition(QPointF(0, 0));
        }
        layout.endLayout();

        if (line.isValid()) {
            // Placed as the style places it: the block aligned vertically in the text rect, the line horizontally
            // by the layout's own alignment.
            const QRect block = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                    layout.boundingRect().size().toSize(), textRect);
            const QPointF position(textRect.x(), block.top());
            if (line.height() + block.top() > textRect.top()) {
                const QString text = layout.text().mid(line.textStart(), line.textLength());
                QString shown = text;
                if (line.naturalTextWidth() > textRect.width())
                    shown = QFontMetrics(opt.font).elidedText(text, opt.textElideMode, textRect.width());
                if (shown == opt.text) {
                    layout.draw(painter, position);
                } else {
                    QTextLayout elided(shown, opt.font);
                    elided.setTextOption(textOption);
                    elided.beginLayout();
                    QTextLine e = elided.createLine();
                    if (e.isValid()) {
                        e.setLineWidth(textRect.width());
                        e.setPosition(QPointF(0, 0));
                    }
                    elided.endLayout();
                    elided.draw(painter, position);
                }
            }
        }
    }
    painter->restore();
    return TRUE;
}
