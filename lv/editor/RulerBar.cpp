// The ruler bar: scale, indent and tab items, dragging.
#include "lv/editor/RulerBar.h"

#include <algorithm>
#include <cmath>

#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolBar>

#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "afxui/RtfDocument.h"
#include "lv/editor/WordPadView.h"

namespace {

// The one ruler that GetBar, GetExisting and OwnsWindow share. Both the destructor and
// PostNcDestroy clear it, so it never names a deleted bar.
CRulerBar* g_pRuler = nullptr;

// The rows follow the order the header lists. Row 1, with the "cm" abbreviation, is the unit the
// constructor picks.
const CUnit kUnits[7] = {
    {1440, 180, 720, 1440, 90, 169, FALSE, u"\""},    {568, 142, 284, 568, 142, 173, TRUE, u"cm"},
    {20, 120, 720, 720, 100, 174, TRUE, u"pt"},       {240, 240, 1440, 1440, 120, 175, TRUE, u"pi"},
    {1440, 180, 720, 1440, 90, 170, FALSE, u"in"},    {1440, 180, 720, 1440, 90, 171, FALSE, u"inch"},
    {1440, 180, 720, 1440, 90, 172, FALSE, u"inches"},
};

constexpr int kBarHeight = 17;

// The widget that draws the scale and takes the mouse.
class CRulerScale : public QWidget
{
public:
    // The fixed height of 23 pixels (kBarHeight + 6) matches the height that CalcFixedLayout
    // reports and the h that HitTest splits into zones.
    CRulerScale(CRulerBar* bar, QWidget* parent) : QWidget(parent), m_pBar(bar)
    {
        setFixedHeight(kBarHeight + 6);
        setMinimumWidth(300);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("RulerScale"));
    }

protected:
    // Painting and the left-button press and release go to the bar. Moves are forwarded for any
    // button, and OnScaleMouseMove ignores them unless a drag is running.
    void paintEvent(QPaintEvent*) override { m_pBar->Paint(this); }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pBar->OnScaleMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        m_pBar->OnScaleMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pBar->OnScaleMouseUp(e->position().toPoint().x(), e->position().toPoint().y());
    }

private:
    // This widget does not own the bar it reports to.
    CRulerBar* m_pBar;
};

// Compares only the fields the ruler draws: the three indents and the tab stops. A change in
// alignment alone therefore does not count as a difference.
bool SamePara(const PARAFORMAT& a, const PARAFORMAT& b)
{
    if (a.dxStartIndent != b.dxStartIndent || a.dxOffset != b.dxOffset || a.dxRightIndent != b.dxRightIndent ||
        a.cTabCount != b.cTabCount)
        return false;
    // The counts are already equal here, so both arrays are read over the same cTabCount entries.
    return std::equal(a.rgxTabs, a.rgxTabs + a.cTabCount, b.rgxTabs);
}

}  // namespace

// Always reports 7 rows, the size of kUnits.
const CUnit* GetUnits(int& nCount)
{
    nCount = 7;
    return kUnits;
}

IMPLEMENT_DYNAMIC(CRulerBar, CControlBar)

CRulerBar::CRulerBar(BOOL bShowTabs) : m_unit(kUnits[1]), m_bShowTabs(bShowTabs) {}

CRulerBar::~CRulerBar()
{
    if (g_pRuler == this)
        g_pRuler = nullptr;
}

CRulerBar* CRulerBar::GetExisting() { return g_pRuler; }

// Creates the bar lazily on the first call and hands back the same one after that. With no frame
// given, it falls back to the main window when that window is a CFrameWnd.
CRulerBar* CRulerBar::GetBar(CFrameWnd* pFrame)
{
    if (g_pRuler != nullptr)
        return g_pRuler;
    if (pFrame == nullptr)
        pFrame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    auto* bar = new CRulerBar(TRUE);
    // If creation fails, the half-built bar is deleted and g_pRuler stays null, so a later call
    // tries again.
    if (!bar->Create(pFrame)) {
        delete bar;
        return nullptr;
    }
    g_pRuler = bar;
    return bar;
}

// The bar owns itself: once its window is gone it clears the shared pointer and deletes itself.
void CRulerBar::PostNcDestroy()
{
    if (g_pRuler == this)
        g_pRuler = nullptr;
    delete this;
}

// Compares Qt widgets rather than handles. The result is true for the toolbar and for any widget
// inside it, such as the scale, and WordPadView::OnKillFocus relies on this.
BOOL CRulerBar::OwnsWindow(const CWnd* pWnd)
{
    if (g_pRuler == nullptr || g_pRuler->m_hWnd == nullptr || pWnd == nullptr || pWnd->m_hWnd == nullptr)
        return FALSE;
    QWidget* bar = AfxWidgetFromHwnd(g_pRuler->m_hWnd);
    QWidget* w = AfxWidgetFromHwnd(pWnd->m_hWnd);
    return w == bar || bar->isAncestorOf(w);
}

HWND CRulerBar::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    (void)cs;
    // A toolbar row of its own below the format bar, holding the scale.
    auto* main = pParentWnd && pParentWnd->m_hWnd ? qobject_cast<QMainWindow*>(AfxWidgetFromHwnd(pParentWnd->m_hWnd))
                                                  : nullptr;
    // Without a QMainWindow parent the toolbar is still created, but it is not added to any
    // window.
    auto* tb = new CAfxWidget<QToolBar>(main);
    tb->setMovable(false);
    tb->setObjectName(QStringLiteral("RulerBar"));
    tb->setWindowTitle(QStringLiteral("Lineal"));
    if (main != nullptr) {
        // The break puts the ruler on a toolbar row of its own instead of beside the existing
        // bars.
        main->addToolBarBreak(Qt::TopToolBarArea);
        main->addToolBar(Qt::TopToolBarArea, tb);
    }
    m_pScale = new CRulerScale(this, tb);
    tb->addWidget(m_pScale);
    // The toolbar, not the scale, is registered and returned as this bar's window, so m_hWnd names
    // the toolbar.
    AfxWndState& s = AfxRegisterWidget(tb, true);
    s.pClass = AfxFindWndClass(u"AfxWnd");
    return AfxHwndFromWidget(tb);
}

BOOL CRulerBar::Create(CFrameWnd* pFrame)
{
    if (!CWnd::CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), pFrame, ID_RULERBAR))
        return FALSE;
    // The document's own unit is 96 to the inch; the scale follows it so that its marks meet the text.
    m_nLogPixels = 96;
    SyncToView(CWordPadView::GetActive());
    return TRUE;
}

// Width 32767 lets the bar stretch across the frame. The height equals the scale's fixed height.
CSize CRulerBar::CalcFixedLayout(BOOL, BOOL) const { return CSize(32767, 6 + kBarHeight); }

int CRulerBar::TwipsToX(int twips) const
{
    // Example: with m_nLogPixels 96 and m_nOrigin 20, 1440 twips map to 20 + 96 = 116 pixels.
    // XToTwips(116) gives back 1440.
    return m_nOrigin + static_cast<int>(std::lround(twips * static_cast<double>(m_nLogPixels) / 1440.0));
}

int CRulerBar::XToTwips(int x) const
{
    return static_cast<int>(std::lround((x - m_nOrigin) * 1440.0 / m_nLogPixels));
}

// The page width is the viewport width minus the root frame's left and right margins. The origin
// is the left margin's position in scale coordinates, so twip 0 lines up with the start of the
// text.
void CRulerBar::SyncToView(CWordPadView* pView)
{
    PARAFORMAT pf;
    int page = m_nPageWidth;
    int origin = m_nOrigin;
    const BOOL hasView = pView != nullptr;
    if (pView != nullptr) {
        pView->GetParaFormat(pf);
        if (QTextEdit* e = pView->GetTextEdit(); e != nullptr && m_pScale != nullptr) {
            const QWidget* vp = e->viewport();
            const QTextFrameFormat root = e->document()->rootFrame()->frameFormat();
            const int left = static_cast<int>(root.leftMargin());
            const int right = static_cast<int>(root.rightMargin());
            page = DocUnitsToTwips(std::max(0, vp->width() - left - right));
            origin = m_pScale->mapFromGlobal(vp->mapToGlobal(QPoint(left, 0))).x();
        }
    }
    // During a drag, m_pf holds the user's unsent edits; overwriting them from the view would make
    // the dragged item jump back.
    if (m_nTracking != ItemNone)
        return;
    // Nothing differs: no repaint.
    if (hasView == m_bHasView && SamePara(pf, m_pf) && page == m_nPageWidth && origin == m_nOrigin)
        return;
    m_pf = pf;
    m_bHasView = hasView;
    m_nPageWidth = page;
    m_nOrigin = origin;
    // Counts only the syncs that change something, so it shows how often unchanged syncs were
    // skipped.
    ++m_nRepaints;
    if (m_pScale != nullptr)
        m_pScale->update();
}

// Marks fall every 720 twips after the last tab stop. With a last stop at 1000, the first mark is
// (1000/720 + 1) * 720 = 1440, then 2160 and so on while below the page width. With no tab stops
// the marks start at 720.
std::vector<int> CRulerBar::DefaultTabMarks() const
{
    std::vector<int> marks;
    const int last = m_pf.cTabCount > 0 ? m_pf.rgxTabs[m_pf.cTabCount - 1] : 0;
    for (int t = (last / 720 + 1) * 720; t < m_nPageWidth; t += 720)
        marks.push_back(t);
    return marks;
}

// With h = 23, the first-line item takes the rows above 10, the left item rows 10 to 17, and the
// box below it rows 18 and up. The right item takes rows 10 and up. Indent items are tested before
// tabs, so a tab within 5 pixels of an indent cannot be grabbed there.
CRulerBar::EItem CRulerBar::HitTest(int x, int y, int* pTab) const
{
    const int first = TwipsToX(m_pf.dxStartIndent);
    const int left = TwipsToX(m_pf.dxStartIndent + m_pf.dxOffset);
    const int right = TwipsToX(m_nPageWidth - m_pf.dxRightIndent);
    const int h = kBarHeight + 6;
    if (std::abs(x - first) <= 5 && y < h / 2 - 1)
        return ItemFirst;
    if (std::abs(x - left) <= 5 && y >= h / 2 - 1 && y < h - 5)
        return ItemLeft;
    if (std::abs(x - left) <= 5 && y >= h - 5)
        return ItemBoth;
    if (std::abs(x - right) <= 5 && y >= h / 2 - 1)
        return ItemRight;
    for (int i = 0; m_bShowTabs && i < m_pf.cTabCount; ++i)
        if (std::abs(x - TwipsToX(m_pf.rgxTabs[i])) <= 4) {
            if (pTab)
                *pTab = i;
            return ItemTab;
        }
    return ItemNone;
}

void CRulerBar::OnScaleMouseDown(int x, int y)
{
    if (!m_bHasView)
        return;
    if (CWordPadView* v = CWordPadView::GetActive(); v == nullptr || v->IsReadOnly())
        return;
    int tab = -1;
    EItem item = HitTest(x, y, &tab);
    // The new stop is appended unsorted; OnScaleMouseUp sorts the array when the drag ends.
    if (item == ItemNone) {
        // A free tab item: a new tab stop where the press was, when there is room for one.
        if (!m_bShowTabs || m_pf.cTabCount >= MAX_TAB_STOPS)
            return;
        const int pos = std::max(0, XToTwips(x));
        m_pf.rgxTabs[m_pf.cTabCount++] = pos;
        tab = m_pf.cTabCount - 1;
        item = ItemTab;
    }
    m_nTracking = item;
    m_nTrackTab = tab;
    m_bTrackRemoves = FALSE;
    if (m_pScale != nullptr)
        m_pScale->grabMouse();
    // Runs one move at once so the grabbed item snaps to the press position.
    OnScaleMouseMove(x, y);
}

void CRulerBar::OnScaleMouseMove(int x, int y)
{
    if (m_nTracking == ItemNone)
        return;
    int pos = XToTwips(x);
    // Snaps to the unit's minimum move. For the centimetre row (m_nMinMove 142), 500 twips give
    // 500/142 ≈ 3.52, which rounds to 4, so the position becomes 568.
    pos = static_cast<int>(std::lround(static_cast<double>(pos) / m_unit.m_nMinMove)) * m_unit.m_nMinMove;
    pos = std::clamp(pos, 0, std::max(0, m_nPageWidth));
    switch (m_nTracking) {
    case ItemFirst:
        // Moves the first line only: the offset absorbs the change, so the left edge at start +
        // offset stays where it was.
        m_pf.dxOffset += m_pf.dxStartIndent - pos;
        m_pf.dxStartIndent = pos;
        break;
    case ItemLeft:
        // Moves only the left edge of the following lines; the first line keeps its start indent.
        m_pf.dxOffset = pos - m_pf.dxStartIndent;
        break;
    case ItemBoth:
        // Moves both edges together with the offset unchanged. The start is then kept at 0 or
        // more.
        m_pf.dxStartIndent = pos - m_pf.dxOffset;
        if (m_pf.dxStartIndent < 0) {
            m_pf.dxStartIndent = 0;
        }
        break;
    case ItemRight:
        // The right indent is measured back from the page width, so dragging right lowers it.
        m_pf.dxRightIndent = std::max(0, m_nPageWidth - pos);
        break;
    case ItemTab:
        m_pf.rgxTabs[m_nTrackTab] = pos;
        // A tab dragged off the bar goes away.
        m_bTrackRemoves = m_pScale != nullptr && (y < -10 || y > m_pScale->height() + 10);
        break;
    default:
        break;
    }
    if (m_pScale != nullptr)
        m_pScale->update();
}

void CRulerBar::OnScaleMouseUp(int x, int y)
{
    if (m_nTracking == ItemNone)
        return;
    // The release position counts as a final move, so its snapping and its above-or-below test for
    // tab removal apply.
    OnScaleMouseMove(x, y);
    if (m_pScale != nullptr)
        m_pScale->releaseMouse();
    if (m_nTracking == ItemTab && m_bTrackRemoves) {
        // Shifts the later stops down over the removed one before the count drops.
        std::copy(m_pf.rgxTabs + m_nTrackTab + 1, m_pf.rgxTabs + m_pf.cTabCount, m_pf.rgxTabs + m_nTrackTab);
        --m_pf.cTabCount;
    }
    // Tab stops stay sorted and unique.
    std::sort(m_pf.rgxTabs, m_pf.rgxTabs + m_pf.cTabCount);
    // Sorting first lets std::unique drop a stop that was dropped exactly onto another.
    m_pf.cTabCount = static_cast<SHORT>(std::unique(m_pf.rgxTabs, m_pf.rgxTabs + m_pf.cTabCount) - m_pf.rgxTabs);
    // Tracking is cleared before SendToView so that the SyncToView it runs is not skipped.
    m_nTracking = ItemNone;
    m_nTrackTab = -1;
    SendToView();
}

void CRulerBar::SendToView()
{
    CWordPadView* v = CWordPadView::GetActive();
    if (v == nullptr)
        return;
    // Only the indents and tabs are marked as changed, so the view keeps the paragraph's other
    // settings. SyncToView then reads back what the view actually applied.
    PARAFORMAT pf = m_pf;
    pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_TABSTOPS; // 23
    v->SetParaFormat(pf);
    v->SetFocus();
    SyncToView(v);
}

void CRulerBar::Paint(QWidget* w)
{
    QPainter p(w);
    const QPalette pal = w->palette();
    p.fillRect(w->rect(), pal.button());
    // With no view, only the background is drawn and no items are shown.
    if (!m_bHasView)
        return;
    const int top = 2;
    const int bottom = top + kBarHeight;
    // The sunken scale: the page's text width in the window colour.
    const int x0 = TwipsToX(0);
    const int x1 = TwipsToX(m_nPageWidth);
    const QRect scale(x0, top + 2, std::max(0, x1 - x0), kBarHeight - 4);
    p.fillRect(scale, pal.base());
    // Dark top and left edges with light bottom and right edges make the scale look sunken.
    p.setPen(pal.dark().color());
    p.drawLine(scale.topLeft(), scale.topRight());
    p.drawLine(scale.topLeft(), scale.bottomLeft());
    p.setPen(pal.light().color());
    p.drawLine(scale.bottomLeft(), scale.bottomRight());
    p.drawLine(scale.topRight(), scale.bottomRight());

    // Ticks: a division only where no coarser one falls.
    p.setPen(pal.windowText().color());
    QFont f = w->font();
    f.setPixelSize(8);
    p.setFont(f);
    const int mid = (top + bottom) / 2;
    // Example for the centimetre row: ticks every 142 twips, a 5-pixel line every 284 and a number
    // every 568, where 568 / 568 gives "1". Position 0 gets no number.
    for (int t = 0; t <= m_nPageWidth; t += m_unit.m_nSmallDiv) {
        const int x = TwipsToX(t);
        if (t % m_unit.m_nLargeDiv == 0) {
            if (t > 0) {
                const QString n = QString::number(t / m_unit.m_nTPU);
                p.drawText(QRect(x - 10, top + 2, 20, kBarHeight - 4), Qt::AlignCenter, n);
            }
        }
        else if (t % m_unit.m_nMediumDiv == 0)
            p.drawLine(x, mid - 2, x, mid + 2);
        else
            p.drawLine(x, mid, x, mid);
    }
    // Default tab marks after the last tab stop.
    p.setPen(pal.dark().color());
    for (int t : DefaultTabMarks()) {
        const int x = TwipsToX(t);
        // These short marks sit at the bottom of the scale, below the indent items.
        p.drawLine(x, 16 + top, x, 18 + top);
    }
    // Indent items: first line (down), left (up) with its box, right (up).
    p.setPen(Qt::black);
    p.setBrush(pal.button());
    const int first = TwipsToX(m_pf.dxStartIndent);
    const int left = TwipsToX(m_pf.dxStartIndent + m_pf.dxOffset);
    const int right = TwipsToX(m_nPageWidth - m_pf.dxRightIndent);
    // The shapes occupy the same vertical zones that HitTest uses, so what is drawn is where it
    // can be grabbed.
    p.drawPolygon(QPolygon({QPoint(first - 4, top), QPoint(first + 4, top), QPoint(first, top + 5)}));
    p.drawPolygon(QPolygon({QPoint(left, mid + 1), QPoint(left + 4, mid + 5), QPoint(left - 4, mid + 5)}));
    p.drawRect(left - 4, mid + 6, 8, 3);
    p.drawPolygon(QPolygon({QPoint(right, mid + 1), QPoint(right + 4, mid + 5), QPoint(right - 4, mid + 5)}));
    // Tab stops: an L each.
    if (m_bShowTabs) {
        p.setPen(QPen(Qt::black, 2));
        for (int i = 0; i < m_pf.cTabCount; ++i) {
            const int x = TwipsToX(m_pf.rgxTabs[i]);
            p.drawLine(x, mid + 1, x, mid + 6);
            p.drawLine(x, mid + 6, x + 5, mid + 6);
        }
    }
}
