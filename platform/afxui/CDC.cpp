// Drawing over QPainter for the window layer.
#include "afxui/CDC.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CFont.h"
#include "afxui/CWnd.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace {

QColor ToQColor(COLORREF c)
{
    // COLORREF keeps red in the low byte, green in the next byte and blue in the third, so
    // 0x0000FF becomes QColor(255, 0, 0). The top byte is dropped.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
COLORREF FromQColor(const QColor& c)
{
    // Alpha is lost on the way back. RGB packs the three channels in the same byte order that
    // ToQColor reads.
    return RGB(c.red(), c.green(), c.blue());
}

} // namespace

COLORREF GetSysColor(int nIndex)
{
    QPalette pal = QApplication::palette();
    // Each supported index maps to a role of the application palette, so the colours follow the Qt
    // style and theme. Any other index yields 0, which is black.
    switch (nIndex) {
    case COLOR_WINDOW:
        return FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
        return FromQColor(pal.color(QPalette::Text));
    case COLOR_HIGHLIGHT:
        return FromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT:
        return FromQColor(pal.color(QPalette::HighlightedText));
    case COLOR_BTNFACE:
        return FromQColor(pal.color(QPalette::Button));
    case COLOR_BTNSHADOW:
        return FromQColor(pal.color(QPalette::Dark));
    case COLOR_BTNTEXT:
        return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT:
        return FromQColor(pal.color(QPalette::Light));
    default:
        return 0;
    }
}

int GetSystemMetrics(int nIndex)
{
    QStyle* style = QApplication::style();
    // The fallbacks 16, 1024 and 768 apply only when there is no style or no primary screen.
    // Unlisted indices return 0.
    switch (nIndex) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
    case SM_CXSCREEN:
        return QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry().width() : 1024;
    case SM_CYSCREEN:
        return QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry().height() : 768;
    default:
        return 0;
    }
}

CDC::CDC() = default;
CDC::~CDC() = default;

void CDC::Bind(QPainter* pPainter, QWidget* pWidget)
{
    m_pPainter = pPainter;
    m_pWidget = pWidget;
    // With a widget, the text and background colours start from its palette and the painter from
    // its font. Without a widget, the earlier colours stay.
    if (pWidget != nullptr) {
        m_crText = FromQColor(pWidget->palette().color(QPalette::WindowText));
        m_crBk = FromQColor(pWidget->palette().color(QPalette::Window));
        if (pPainter != nullptr)
            pPainter->setFont(pWidget->font());
    }
}

CFont* CDC::SelectObject(CFont* pFont)
{
    // The previous selection is returned so the caller can select it back. m_pFont is stored even
    // without a painter, because GetTextExtent falls back to it.
    CFont* pOld = m_pFont;
    m_pFont = pFont;
    if (m_pPainter != nullptr) {
        // A null font, or one without a handle, puts the painter back on the widget's font instead
        // of keeping the last font.
        if (pFont != nullptr && pFont->GetSafeHandle() != nullptr)
            m_pPainter->setFont(pFont->GetQFont());
        else if (m_pWidget != nullptr)
            m_pPainter->setFont(m_pWidget->font());
    }
    return pOld;
}

int CDC::SetBkMode(int nBkMode)
{
    // Only TextOut reads this mode; ExtTextOut decides by its ETO_OPAQUE flag instead.
    int old = m_nBkMode;
    m_nBkMode = nBkMode;
    return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    COLORREF old = m_crText;
    m_crText = crColor;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    COLORREF old = m_crBk;
    m_crBk = crColor;
    return old;
}

BOOL CDC::TextOut(int x, int y, const CString& str)
{
    if (m_pPainter == nullptr)
        return FALSE;
    // y is the top of the text cell, but QPainter::drawText takes the baseline, hence the added
    // ascent. In OPAQUE mode the box filled behind the text is its advance width by the font's
    // line height.
    QFontMetrics fm(m_pPainter->font());
    QString text = ToQString(str);
    if (m_nBkMode == OPAQUE)
        m_pPainter->fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), ToQColor(m_crBk));
    m_pPainter->setPen(ToQColor(m_crText));
    m_pPainter->drawText(x, y + fm.ascent(), text);
    return TRUE;
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str)
{
    if (m_pPainter == nullptr)
        return FALSE;
    // The fill goes through FillSolidRect, which also stores its colour as background; passing
    // m_crBk leaves that unchanged.
    if ((nOptions & ETO_OPAQUE) && lpRect != nullptr)
        FillSolidRect(lpRect, m_crBk);
    // save and restore confine the ETO_CLIPPED clip and the pen to this call. The clip intersects
    // any clip already set.
    m_pPainter->save();
    if ((nOptions & ETO_CLIPPED) && lpRect != nullptr)
        m_pPainter->setClipRect(
            QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top),
            Qt::IntersectClip);
    QFontMetrics fm(m_pPainter->font());
    m_pPainter->setPen(ToQColor(m_crText));
    m_pPainter->drawText(x, y + fm.ascent(), ToQString(str));
    m_pPainter->restore();
    return TRUE;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    // Right and bottom are exclusive, so RECT{10,20,30,40} fills a 20 by 20 square.
    if (lpRect != nullptr)
        FillSolidRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Empty or inverted sizes draw nothing. The colour still becomes the background colour that
    // OPAQUE text uses, even without a painter.
    if (m_pPainter != nullptr && cx > 0 && cy > 0)
        m_pPainter->fillRect(QRect(x, y, cx, cy), ToQColor(clr));
    m_crBk = clr;
}

CSize CDC::GetTextExtent(const CString& str) const
{
    // The font comes from the painter when bound, else the selected font if it has a handle, else
    // the widget's font, else a default QFont. So text can be measured outside painting.
    QFont font = m_pPainter ? m_pPainter->font()
                            : (m_pFont && m_pFont->GetSafeHandle() ? m_pFont->GetQFont()
                                                                   : (m_pWidget ? m_pWidget->font() : QFont()));
    QFontMetrics fm(font);
    return CSize(fm.horizontalAdvance(ToQString(str)), fm.height());
}

int CDC::ExcludeClipRect(LPCRECT lpRect)
{
    // Gives 0 without a widget, which is the case for a context attached for printing.
    if (m_pPainter == nullptr || lpRect == nullptr || m_pWidget == nullptr)
        return 0;
    // Without clipping the region starts as the whole widget, so the first exclusion leaves the
    // widget minus the rectangle.
    QRegion region = m_pPainter->hasClipping() ? m_pPainter->clipRegion() : QRegion(m_pWidget->rect());
    region -= QRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    m_pPainter->setClipRegion(region);
    return 1;
}

int CDC::GetClipBox(LPRECT lpRect) const
{
    if (lpRect == nullptr)
        return 0;
    // QRect::right() is inclusive, so the RECT is built from left plus width: QRect(10,20,30,40)
    // gives right 40 and bottom 60. Without a painter clip the box is the widget's rectangle, or
    // an empty one with no widget, and the result is 1 even then.
    QRect r = m_pPainter && m_pPainter->hasClipping() ? m_pPainter->clipBoundingRect().toRect()
                                                      : (m_pWidget ? m_pWidget->rect() : QRect());
    *lpRect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return 1;
}

CPaintDC::CPaintDC(CWnd* pWnd)
{
    // A null CWnd, or one without a handle, leaves no widget.
    QWidget* w = pWnd && pWnd->m_hWnd ? AfxWidgetFromHwnd(pWnd->m_hWnd) : nullptr;
    // If the widget is already being painted, no second painter is opened. The context then stays
    // unbound, and drawing calls return FALSE or do nothing.
    if (w != nullptr && w->paintingActive() == false) {
        m_pOwnPainter = new QPainter(w);
        Bind(m_pOwnPainter, w);
    } else {
        Bind(nullptr, w);
    }
}

CPaintDC::~CPaintDC()
{
    // Deleting the painter ends painting on the widget, so the CPaintDC must be destroyed before
    // the paint handler returns.
    delete m_pOwnPainter;
}
