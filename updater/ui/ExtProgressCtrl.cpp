/*
 * Draws a progress bar by hand. Each setter stores a value and asks for a repaint, and paintEvent
 * then redraws the whole control. It fills the bar in proportion to the position within the range
 * and the rest with the background, with optional 3D edges. A centred label (the given text or a
 * percentage) goes on top.
 */
#include "updater/ui/ExtProgressCtrl.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include "win32/QtString.h"

namespace {

QColor Colour(COLORREF c)
{
    // COLORREF keeps red in the low byte, then green, then blue: 0x00FF8000 gives red 0, green
    // 0x80, blue 0xFF.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

COLORREF FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

} // namespace

CExtProgressCtrl::CExtProgressCtrl(QWidget* parent) : QWidget(parent)
{
    m_backColour = FromQColor(palette().color(QPalette::Button));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumHeight(18);
}

BOOL CExtProgressCtrl::SetBarStyle(int style)
{
    // Contradictory styles are refused with FALSE and the previous style stays in force.
    if ((style & Bar3D) && (style & Standard))
        return FALSE;
    if ((style & Text) && (style & Percent))
        return FALSE;
    m_style = style;
    m_lastWidth = -1;
    update();
    return TRUE;
}

void CExtProgressCtrl::SetBarColour(COLORREF colour)
{
    if (m_style & Standard)
        return;
    m_barColour = colour;
    update();
}

void CExtProgressCtrl::SetProgressText(const CString& text)
{
    // Text is dropped unless the Text style is already set, so set the style first.
    if (!(m_style & Text))
        return;
    m_text = text;
    update();
}

void CExtProgressCtrl::SetRange32(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    update();
}

int CExtProgressCtrl::SetPos(int pos)
{
    const int old = m_pos;
    m_pos = pos;
    update();
    return old;
}

void CExtProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    // Nothing of its own with the standard style or before any progress: the plain background.
    if ((m_style & Standard) || m_pos <= 0) {
        p.fillRect(client, Colour(m_backColour));
        m_lastText = CString();
        m_lastWidth = 0;
        return;
    }
    const int range = m_upper - m_lower;
    // Example: range 0..200, pos 50, width 300 gives 50/200*300 = 75 px; an empty or inverted
    // range gives no bar, and a position past the upper end is clipped to the full width below.
    int barWidth = range > 0 ? static_cast<int>(static_cast<double>(m_pos - m_lower) / range * client.width()) : 0;
    if (barWidth > client.width())
        barWidth = client.width();
    const QRect bar(0, 0, barWidth, client.height());
    const QRect rest(barWidth, 0, client.width() - barWidth, client.height());
    m_lastWidth = barWidth;
    // A paint event repaints the whole control (the desktop may have drawn over it), so unlike a window that
    // keeps its pixels every part is drawn each time.
    if ((m_style & Bar3D) && barWidth >= 8) {
        p.fillRect(bar, Colour(m_barColour));
        const int r = bar.right();
        const int b = bar.bottom();
        p.setPen(Colour(RGB(192, 192, 192)));
        p.drawLine(0, 0, r, 0);
        p.drawLine(0, 0, 0, b);
        p.setPen(Colour(RGB(150, 150, 150)));
        p.drawLine(r - 2, 1, r - 2, b - 2);
        p.drawLine(1, b - 2, r - 2, b - 2);
        p.setPen(Qt::black);
        p.drawLine(r - 1, 1, r - 1, b - 1);
        p.drawLine(1, b - 1, r - 1, b - 1);
    } else if (!(m_style & Bar3D)) {
        p.fillRect(bar, Colour(m_barColour));
    }
    p.fillRect(rest, Colour(m_backColour));

    CString text;
    if (m_style & Text)
        text = m_text;
    else if (m_style & Percent)
        text = CString::Formatted(u"%d %%", client.width() > 0 ? barWidth * 100 / client.width() : 0);
    m_lastText = CString();
    if (text.IsEmpty())
        return;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    const QString q = ToQString(text);
    // A label wider or taller than the control is not drawn at all.
    if (fm.horizontalAdvance(q) > client.width() || fm.height() > client.height())
        return;
    p.save();
    // The label is drawn twice under two clips, so its part over the bar and its part beside it
    // get separate colours.
    p.setClipRect(bar);
    p.setPen(Colour(m_textOnBar));
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, q);
    p.setClipRect(rest);
    p.setPen(Colour(m_textOutside));
    p.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, q);
    p.restore();
    m_lastText = text;
}
