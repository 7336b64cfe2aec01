// CzanLineal: column ruler over observed edit windows.
#include "uiext/zanLineal.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/CEdit.h"
#include "afxui/CFont.h"

namespace {

// Every observed window of the process and its record (which lives in its ruler's array).
std::map<HWND, CzanLineal::CObservedObjects*>& ObservedMap()
{
    // Keyed by window handle. Each value points at an element of the observing ruler's m_Observed
    // array, and RegisterAll rewrites the entries each time that array changes.
    static std::map<HWND, CzanLineal::CObservedObjects*> map;
    return map;
}

// Counts every bell rung by any ruler of the process; GetBeepCount reads it.
int g_nBeeps = 0;

// Stands for the window procedure that observing puts in front of the window's own: it sees the window's
// key and mouse messages before the window handles them.
class CLinealFilter : public QObject
{
public:
    // Installed on the widget and, for a scroll area, also on its viewport, because a scroll
    // area's mouse events arrive at the viewport.
    CLinealFilter(HWND hWnd, QWidget* widget) : m_hWnd(hWnd), m_pWidget(widget)
    {
        widget->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->installEventFilter(this);
    }
    // m_pWidget is a QPointer, so when the observed widget is already gone it reads null and no
    // filter is removed.
    ~CLinealFilter() override
    {
        if (m_pWidget) {
            m_pWidget->removeEventFilter(this);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(m_pWidget.data()))
                area->viewport()->removeEventFilter(this);
        }
    }

protected:
    // The ruler is looked up by handle on each event. A window erased from the map, whether given
    // to another ruler or ended, stops reaching its old ruler even before this filter is deleted.
    // Returning false lets the widget handle every event itself after the ruler has seen it.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        (void)watched;
        auto it = ObservedMap().find(m_hWnd);
        if (it == ObservedMap().end() || it->second->m_pLineal == nullptr)
            return false;
        CzanLineal* lineal = it->second->m_pLineal;
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            // Qt's key is turned into a virtual key code, and the repeat count is passed as 1, the
            // form HandleObservedMessage reads from a key-down message's lParam.
            lineal->HandleObservedMessage(m_hWnd, WM_KEYDOWN, AfxVirtualKeyFromQt(k->key()), 1);
            break;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            lineal->HandleObservedMessage(m_hWnd, WM_KEYUP, AfxVirtualKeyFromQt(k->key()), 1);
            break;
        }
        // Only left-button releases are passed on; presses and other buttons are left alone.
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                lineal->HandleObservedMessage(m_hWnd, WM_LBUTTONUP, 0, 0);
            break;
        default:
            break;
        }
        return false;
    }

private:
    HWND m_hWnd;
    QPointer<QWidget> m_pWidget;
};

}  // namespace

IMPLEMENT_DYNAMIC(CzanLineal, CButton)

BEGIN_MESSAGE_MAP(CzanLineal, CButton)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CzanLineal::CzanLineal() = default;

// Giving back every observed window on destruction erases the map entries that point into this
// ruler's array and deletes their filters.
CzanLineal::~CzanLineal() { ObserveObjectEnd(); }

CzanLineal* CzanLineal::FindObserver(HWND hWnd)
{
    auto it = ObservedMap().find(hWnd);
    return it == ObservedMap().end() ? nullptr : it->second->m_pLineal;
}

int CzanLineal::GetBeepCount() { return g_nBeeps; }

// The button's type bits are replaced before the base class subclasses the window.
void CzanLineal::PreSubclassWindow()
{
    // Owner-drawn: the button's own face is never painted.
    ModifyStyle(BS_TYPEMASK, 0x000B);
    CButton::PreSubclassWindow();
}

// Points each map entry at the current element of m_Observed. It is called after every Add and
// RemoveAt, since the map holds addresses of the array's elements.
void CzanLineal::RegisterAll()
{
    for (INT_PTR i = 0; i < m_Observed.GetSize(); ++i)
        ObservedMap()[m_Observed[i].m_hWnd] = &m_Observed[i];
}

// Returns 0 for a null or unattached window, else 1. Example: a window observed by ruler A and
// then passed to ruler B is removed from A's array, A's caret mark is cleared and repainted, the
// old filter is deleted, and B installs a new one. Observing a window again with the same ruler
// goes the same way, so it ends up listed once.
int CzanLineal::ObserveObjectStart(CWnd* pWnd)
{
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr)
        return 0;
    const HWND h = pWnd->m_hWnd;
    // A window observed by a ruler (this one or another) is given back first.
    auto it = ObservedMap().find(h);
    if (it != ObservedMap().end()) {
        CzanLineal* other = it->second->m_pLineal;
        delete it->second->m_pOldProc;
        ObservedMap().erase(it);
        for (INT_PTR i = 0; other != nullptr && i < other->m_Observed.GetSize(); ++i)
            if (other->m_Observed[i].m_hWnd == h) {
                other->m_Observed.RemoveAt(i);
                other->RegisterAll();
                // The other ruler stops showing a caret column for a window it no longer observes;
                // m_hWnd is checked because a ruler may not have a window yet.
                if (other->m_nCaretPos != 0) {
                    other->m_nCaretPos = 0;
                    if (other->m_hWnd)
                        other->Invalidate();
                }
                break;
            }
    }
    CObservedObjects rec;
    rec.m_hWnd = h;
    rec.m_pOldProc = new CLinealFilter(h, AfxWidgetFromHwnd(h));
    rec.m_pLineal = this;
    m_Observed.Add(rec);
    RegisterAll();
    return 1;
}

// A map entry is erased only while it still names this ruler, so a window taken over by another
// ruler stays registered there.
void CzanLineal::ObserveObjectEnd()
{
    for (INT_PTR i = 0; i < m_Observed.GetSize(); ++i) {
        auto it = ObservedMap().find(m_Observed[i].m_hWnd);
        if (it != ObservedMap().end() && it->second->m_pLineal == this)
            ObservedMap().erase(it);
        delete m_Observed[i].m_pOldProc;
    }
    m_Observed.RemoveAll();
}

// Negative indices are ignored, and a higher index grows the array. A column of 0 or less never
// rings (see HandleObservedMessage).
void CzanLineal::SetSignalPos(int nIndex, int nColumn)
{
    if (nIndex < 0)
        return;
    m_Signals.SetAtGrow(nIndex, nColumn);
}

// Any index outside the array gives 0.
int CzanLineal::GetSignalPos(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_Signals.GetSize() ? m_Signals[nIndex] : 0;
}

// With no window given, the focused window is used only when this ruler observes it; with neither,
// the caret mark is cleared to 0.
void CzanLineal::ShowCaretPos(CWnd* pWnd)
{
    HWND h = pWnd ? pWnd->m_hWnd : nullptr;
    if (h == nullptr) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && FindObserver(focus) == this)
            h = focus;
    }
    if (h == nullptr)
        m_nCaretPos = 0;
    else {
        DWORD start = 0;
        ::SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        // EM_LINEINDEX with -1 gives the first character of the caret's line, so the column counts
        // from 1: a selection starting at character 25 on a line starting at 20 gives column 6.
        const auto lineStart = static_cast<LONG>(::SendMessage(h, EM_LINEINDEX, static_cast<WPARAM>(-1), 0));
        m_nCaretPos = static_cast<int>(start) - static_cast<int>(lineStart) + 1;
    }
    // Repaints only once the ruler has a window of its own.
    if (m_hWnd)
        Invalidate();
}

void CzanLineal::HandleObservedMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    switch (message) {
    case WM_KEYDOWN: {
        ShowCaretPos(pWnd); // the column before the key takes effect
        // Backspace and the four arrow keys (VK_LEFT to VK_DOWN) never ring.
        if (wParam == VK_BACK || (wParam >= VK_LEFT && wParam <= VK_DOWN))
            break;
        // With a repeat count of 1, as the filter sends, a signal at column 40 rings when the
        // caret stands at column 40 before the key. A key rings at most once, however many signals
        // match.
        const int repeat = static_cast<int>(lParam & 0xFFFF);
        for (INT_PTR i = 0; i < m_Signals.GetSize(); ++i)
            if (m_Signals[i] > 0 && m_Signals[i] + repeat - 1 == m_nCaretPos) {
                // 2000 Hz for 120 ms on the speaker of old; the desktop's bell here.
                ++g_nBeeps;
                QApplication::beep();
                break;
            }
        break;
    }
    case WM_KEYUP:
    case WM_LBUTTONUP:
        ShowCaretPos(pWnd);
        break;
    default:
        break;
    }
}

// The client area is filled with the palette's window brush before the scale is drawn over it.
void CzanLineal::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (QPainter* p = dc.GetPainter())
        p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), QApplication::palette().window());
    DrawItem(&dc, rc);
}

void CzanLineal::DrawItem(CDC* pDC, const CRect& rcItem)
{
    QPainter* p = pDC ? pDC->GetPainter() : nullptr;
    // Nothing is drawn without a scale font or a painter. The painter's state is saved and
    // restored around the drawing.
    if (m_pFont == nullptr || p == nullptr)
        return;
    p->save();
    CRect rc = rcItem;
    rc.right -= GetSystemMetrics(SM_CXVSCROLL); // as wide as a scroll thumb
    rc.left += 2;
    p->setPen(QPen(Qt::black, 1));
    p->setBrush(Qt::NoBrush);
    const QFont font = m_pFont->GetQFont();
    p->setFont(font);
    const QFontMetrics fm(font);

    const int base = rc.bottom - 2;
    p->drawLine(rc.left, base, rc.right, base);
    const int top = rc.top + 1;
    if (m_bDoubleSided)
        p->drawLine(rc.left, top, rc.right, top);

    // In a fixed-pitch font ten digits are ten columns wide, so w / 10 is the width of one column.
    const double w = fm.horizontalAdvance(QStringLiteral("0123456789"));
    const double x = fm.horizontalAdvance(QStringLiteral("X"));
    const int textY = base - 4 - fm.descent();
    p->drawText(rc.left, textY, QStringLiteral("0"));
    // Labels 20 to 180 stand every 20 columns, shifted left by one X width for two digits and two
    // for three. With w = 70, x = 7 and rc.left = 2, label 40 starts at 2 + 280 - 7 = 275 and
    // label 100 at 2 + 700 - 14 = 688. The loop stops once w * (k + 0.1) would reach rc.right.
    for (int k = 2; k <= 18; k += 2) {
        if (rc.left + w * (k + 0.1) >= rc.right)
            break;
        const double pos = rc.left + w * k - (k < 10 ? x : 2 * x);
        p->drawText(static_cast<int>(pos), textY, QString::number(k * 10));
    }
    const double step = w / 10.0;
    int n = 0;
    // One tick per column: every tenth is 3 pixels long, every fifth 2, the rest 1 (n = 15 gives
    // 2). The step > 0 test keeps a zero-width font from looping forever.
    for (double pos = rc.left; pos < rc.right && step > 0; pos += step, ++n) {
        const int len = n % 10 == 0 ? 3 : n % 5 == 0 ? 2 : 1;
        const int xi = static_cast<int>(pos);
        p->drawLine(xi, base, xi, base - len);
        if (m_bDoubleSided)
            p->drawLine(xi, top, xi, top + len);
    }
    // Caret column c is marked at the left edge of that column, rc.left + (c - 1) * w / 10. The
    // blue line runs across the whole item and a little beyond it above and below.
    if (m_nCaretPos > 0) {
        const int xc = static_cast<int>(rc.left + (m_nCaretPos - 1) * w / 10.0);
        p->setPen(QPen(QColor(0, 0, 255), 1));
        p->drawLine(xc, rcItem.top - 2, xc, rcItem.bottom + 1);
    }
    p->restore();
}
