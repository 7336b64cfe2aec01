// The output view.
#include "uiext/zanStdOut.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <QTabBar>
#include <QWidget>

#include "afxui/AfxTestProbe.h"
#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/CFont.h"
#include "hollix/Translation.h"
#include "uiext/WenmarLib.h"
#include "win32/QtString.h"

namespace {
// The output view that StdOut and SetStdFont write to. It is cleared when that view goes, and both
// then do nothing.
CzanStdOut* g_pStdOut = nullptr;
// The last error text and number given to OnSetErrorParms, kept for the whole process.
CString g_strErrorText;
DWORD g_dwErrorHigh = 0;
DWORD g_dwErrorLow = 0;

constexpr UINT ID_HBAR = 59904;
constexpr UINT ID_VBAR = 59920;
constexpr UINT ID_TABSTRIP = 59648;

// The glyphs of a font for the characters of Latin-1, looked up once. The output writes in a fixed-pitch font: a
// line of such characters shaped (as drawing a text does, anew for each line each time it is drawn) is each
// character's glyph at the font's advance, one after the other, and so the line is drawn from the table. The
// table keeps a character only when the font shapes it so, alone and among all the others; a line with any other
// character, and any line in a font that is not fixed-pitch, is left to the drawing of texts.
class LineGlyphs
{
public:
    // Draws the line with its baseline from the point, in the painter's font and pen; false, drawing nothing,
    // when the line is left to the drawing of texts.
    bool Draw(QPainter& painter, const QPointF& baseline, const QString& line)
    {
        // The table is rebuilt whenever the painter's font differs from the one it was made for,
        // so switching between fonts rebuilds it on each switch.
        if (!m_made || painter.font() != m_font)
            Make(painter.font());
        if (!m_usable)
            return false;
        const qsizetype count = line.size();
        m_glyphs.resize(static_cast<size_t>(count));
        m_positions.resize(static_cast<size_t>(count));
        qreal x = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const char16_t c = line.at(i).unicode();
            // A character above 0xFF or missing from the table hands the whole line back before
            // anything is drawn.
            if (c >= m_glyph.size() || m_glyph[c] == 0)
                return false;
            // Each glyph stands at the sum of the advances before it, measured from the baseline
            // point.
            m_glyphs[static_cast<size_t>(i)] = m_glyph[c];
            m_positions[static_cast<size_t>(i)] = QPointF(x, 0);
            x += m_advance[c];
        }
        // An empty line counts as drawn, with nothing to draw.
        if (count == 0)
            return true;
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(count));
        painter.drawGlyphRun(baseline, run);
        return true;
    }

private:
    // The glyphs and advances of a text as its layout shapes it on one line (false: not one run of the table's font).
    bool Shaped(const QString& text, QList<quint32>& glyphs, QList<QPointF>& positions) const
    {
        QTextLayout layout(text, m_font);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs.front().rawFont() != m_raw)
            return false;
        glyphs = runs.front().glyphIndexes();
        positions = runs.front().positions();
        // One glyph per character is required, so a text shaped into more or fewer glyphs than
        // characters is refused.
        return glyphs.size() == text.size() && positions.size() == text.size();
    }

    void Make(const QFont& font)
    {
        m_made = true;
        m_usable = false;
        m_font = font;
        m_glyph.fill(0);
        m_advance.fill(0);
        // A proportional font, or one without a valid raw font, leaves the table unusable, and
        // every line is then drawn as text.
        if (!QFontInfo(font).fixedPitch())
            return;
        m_raw = QRawFont::fromFont(font);
        if (!m_raw.isValid())
            return;
        // Each printable character alone: its glyph as shaped, and the advance of the glyph.
        QString all;
        std::vector<qreal> expected;
        // Covers 0x20 to 0xFF, skipping 0x7F to 0x9F. Each character is shaped with an X after it,
        // so its placed advance is the distance to the X. It is kept only when that distance
        // equals the glyph's own advance on the same baseline. Glyph 0 marks an empty slot, so a
        // character shaped to glyph 0 is left out.
        for (char16_t c = 0x20; c < m_glyph.size(); ++c) {
            if (c >= 0x7F && c < 0xA0)
                continue;
            QList<quint32> glyphs;
            QList<QPointF> positions;
            if (!Shaped(QString(QChar(c)) + QChar(u'X'), glyphs, positions) || glyphs[0] == 0)
                continue;
            const QList<QPointF> advances = m_raw.advancesForGlyphIndexes({glyphs[0]}, QRawFont::SeparateAdvances);
            if (advances.size() != 1 || positions[1].x() - positions[0].x() != advances[0].x() ||
                positions[0].y() != positions[1].y())
                continue;
            m_glyph[c] = glyphs[0];
            m_advance[c] = advances[0].x();
            all += QChar(c);
        }
        // All of them on one line: the glyphs one after the other, nothing between them.
        QList<quint32> glyphs;
        QList<QPointF> positions;
        // The kept characters are then shaped together. Any glyph that changes among its
        // neighbours, or any position that is not the running sum of advances, leaves the whole
        // table unusable.
        if (all.isEmpty() || !Shaped(all, glyphs, positions))
            return;
        qreal x = positions[0].x();
        for (qsizetype i = 0; i < all.size(); ++i) {
            const char16_t c = all.at(i).unicode();
            if (glyphs[i] != m_glyph[c] || positions[i].x() != x || positions[i].y() != positions[0].y())
                return;
            x += m_advance[c];
        }
        m_usable = true;
    }

    // m_made and m_font tell whether the table matches a font; m_usable tells whether lines may be
    // drawn from it at all.
    bool m_made = false;
    bool m_usable = false;
    QFont m_font;
    QRawFont m_raw;
    std::array<quint32, 256> m_glyph{};
    std::array<qreal, 256> m_advance{};
    // Buffers for one line, kept between calls and resized to each line.
    std::vector<quint32> m_glyphs;
    std::vector<QPointF> m_positions;
};

// One table shared by every output view of the process.
LineGlyphs& OutputGlyphs()
{
    static LineGlyphs glyphs;
    return glyphs;
}

// Set by UseLineGlyphs; false draws every line as text.
bool g_bUseLineGlyphs = true;

} // namespace

IMPLEMENT_DYNCREATE(CzanStdOut, CView)

BEGIN_MESSAGE_MAP(CzanStdOut, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_HSCROLL, &CzanStdOut::OnHScrollMsg)
ON_MESSAGE(WM_VSCROLL, &CzanStdOut::OnVScrollMsg)
END_MESSAGE_MAP()

CzanStdOut::CzanStdOut() = default;

// Clears the global pointer only while it still names this view.
CzanStdOut::~CzanStdOut()
{
    if (g_pStdOut == this)
        g_pStdOut = nullptr;
}

void CzanStdOut::SetStdOut(CzanStdOut* pView)
{
    g_pStdOut = pView;
}
CzanStdOut* CzanStdOut::GetStdOut()
{
    return g_pStdOut;
}

void CzanStdOut::StdOut(const CString& text)
{
    if (g_pStdOut != nullptr)
        g_pStdOut->CommentText(text);
}

void CzanStdOut::UseLineGlyphs(bool bUse)
{
    g_bUseLineGlyphs = bUse;
}

// The line height is reset so the next OnDraw measures it in the new font. Until then
// UpdateVScrollBar only repaints.
void CzanStdOut::SetFont(CFont* pFont)
{
    m_pFont = pFont;
    m_nLineHeight = 0;
    if (m_hWnd != nullptr) {
        UpdateVScrollBar();
        Invalidate();
    }
}

// Gives 0 without a window. Example: a text area 402 pixels wide in a font with 8-pixel digits
// gives (402 - 2) / 8 = 50 columns.
int CzanStdOut::GetVisibleColumns() const
{
    const QWidget* self = m_hWnd != nullptr ? AfxWidgetFromHwnd(m_hWnd) : nullptr;
    if (self == nullptr)
        return 0;
    const QFontMetrics metrics(m_pFont != nullptr ? m_pFont->GetQFont() : self->font());
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    // The lines start 2 pixels in.
    return digit > 0 ? std::max(0, (TextArea().Width() - 2) / digit) : 0;
}

void CzanStdOut::SetStdFont(CFont* pFont)
{
    if (g_pStdOut != nullptr)
        g_pStdOut->SetFont(pFont);
}

CString CzanStdOut::GetErrorText()
{
    return g_strErrorText;
}
DWORD CzanStdOut::GetErrorHigh()
{
    return g_dwErrorHigh;
}
DWORD CzanStdOut::GetErrorLow()
{
    return g_dwErrorLow;
}

CString CzanStdOut::ExpandLine(const CString& line, int hOffset)
{
    // The horizontal offset drops raw characters before tabs are expanded. A negative offset
    // counts as 0, and one at or past the end leaves an empty line.
    CString cut = hOffset >= line.GetLength() ? CString() : line.Mid(hOffset > 0 ? hOffset : 0);
    CString out;
    for (int i = 0; i < cut.GetLength(); ++i) {
        // A tab adds at least one space and fills to the next multiple of 8 in the expanded text:
        // ab, a tab and c become ab, six spaces and c.
        if (cut[i] == u'\t') {
            out += u' ';
            while (out.GetLength() % 8 != 0)
                out += u' ';
        } else {
            out += cut[i];
        }
    }
    return out;
}

void CzanStdOut::SplitLines(const CString& text, CStringList& lines)
{
    // Lines end at a newline, and one carriage return before it is dropped. Text after the last
    // newline is a line only when it is not empty, but empty text gives one empty line. For
    // example, a newline b newline gives a and b, and a lone newline gives one empty line.
    lines.RemoveAll();
    int start = 0;
    while (true) {
        int nl = text.Find(u'\n', start);
        if (nl < 0) {
            if (start < text.GetLength() || start == 0)
                lines.AddTail(text.Mid(start));
            return;
        }
        CString line = text.Mid(start, nl - start);
        if (!line.IsEmpty() && line[line.GetLength() - 1] == u'\r')
            line = line.Left(line.GetLength() - 1);
        lines.AddTail(line);
        start = nl + 1;
    }
}

// When a line source is set and the main list is on show, its lines are copied into m_MainList and
// the source is deleted, so m_pLines is null afterwards. Tab 1 gives m_pList1, which may be null.
// Any tab other than 0 and 1 gives m_pList2, or the main list when m_pList2 is null.
CStringList* CzanStdOut::CurList()
{
    if (m_pLines && ShowsMainList()) {
        std::unique_ptr<CzanStdOutLines> lines = std::move(m_pLines);
        m_MainList.RemoveAll();
        const int count = lines->GetLineCount();
        for (int i = 0; i < count; ++i)
            m_MainList.AddTail(lines->GetLine(i));
    }
    if (m_nTab == 0)
        return &m_MainList;
    if (m_nTab == 1)
        return m_pList1;
    return m_pList2 != nullptr ? m_pList2 : &m_MainList;
}

// True exactly when CurList would return the main list.
bool CzanStdOut::ShowsMainList() const
{
    return m_nTab == 0 || (m_nTab != 1 && m_pList2 == nullptr);
}

int CzanStdOut::GetLineCount()
{
    // Asking the source directly keeps CurList from copying it into the main list; OnDraw and
    // OnLButtonDown test the same way first.
    if (m_pLines && ShowsMainList())
        return m_pLines->GetLineCount();
    CStringList* pList = CurList();
    return pList ? static_cast<int>(pList->GetCount()) : 0;
}

CString CzanStdOut::GetLine(int nLine)
{
    if (m_pLines && ShowsMainList())
        return nLine >= 0 && nLine < m_pLines->GetLineCount() ? m_pLines->GetLine(nLine) : CString();
    CStringList* pList = CurList();
    if (pList == nullptr || nLine < 0 || nLine >= pList->GetCount())
        return CString();
    POSITION pos = pList->FindIndex(nLine);
    return pos ? pList->GetAt(pos) : CString();
}

// The source replaces the main list's lines and clears the selection; while it lasts, only the
// lines on screen are read from it.
void CzanStdOut::SetLines(std::unique_ptr<CzanStdOutLines> pLines)
{
    DoSelectTab(0);
    m_MainList.RemoveAll();
    m_pLines = std::move(pLines);
    m_nSelLine = -1;
    if (m_nTab == 0)
        UpdateVScrollBar();
}

// Replaces the main list with the text's lines rather than appending to it, and drops any line
// source. Always returns 1.
int CzanStdOut::CommentText(const CString& text)
{
    DoSelectTab(0);
    m_pLines.reset();
    SplitLines(text, m_MainList);
    m_nSelLine = -1;
    if (m_nTab == 0)
        UpdateVScrollBar();
    return 1;
}

void CzanStdOut::DoSelectTab(int nTab)
{
    // Selecting the tab already on show does nothing, not even a scroll reset.
    if (nTab == m_nTab)
        return;
    CWnd* pFocus = CWnd::GetFocus();
    m_nTab = nTab;
    if (m_TabStrip.m_hWnd != nullptr) {
        // The tab bar is given the nearest tab it has: with one tab, tab 2 shows index 0.
        if (auto* bar = AfxWidgetFromHwnd(m_TabStrip.m_hWnd)->findChild<QTabBar*>())
            bar->setCurrentIndex(nTab < bar->count() ? nTab : bar->count() - 1);
    }
    m_nSelLine = -1;
    UpdateVScrollBar();
    // Paints at once, before focus goes back to the window that had it when the call began.
    UpdateWindow();
    if (pFocus != nullptr)
        pFocus->SetFocus();
}

CRect CzanStdOut::TextArea() const
{
    CRect rc;
    GetClientRect(&rc);
    // The text area leaves out the vertical bar's width at the right and the horizontal bar's
    // height at the bottom, and never drops below zero size.
    rc.right -= GetSystemMetrics(SM_CXVSCROLL);
    rc.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}

void CzanStdOut::InvalidateText()
{
    const CRect area = TextArea();
    // Not erased first (FALSE), because OnDraw fills every pixel itself.
    InvalidateRect(&area, FALSE);
    // The last line drawn may reach below the text area, where the tab strip lets it show through.
    CRect client;
    GetClientRect(&client);
    const CRect strip(0, area.bottom, m_nTabWidth, client.bottom);
    InvalidateRect(&strip, FALSE);
}

void CzanStdOut::UpdateVScrollBar()
{
    // Until the line height is known and the bar exists, only a repaint is asked for.
    if (m_nLineHeight <= 1 || m_VBar.m_hWnd == nullptr) {
        Invalidate(FALSE);
        return;
    }
    CRect rc;
    GetClientRect(&rc);
    // The range ends at the first line of the last full page. With 100 lines, a client 416 high, a
    // 16-pixel bar and 16-pixel lines, 25 lines are visible and the maximum is 75. Page 1 lets
    // Scroll reach exactly that maximum. Each update scrolls back to the top.
    int visible = (rc.Height() - GetSystemMetrics(SM_CYHSCROLL)) / m_nLineHeight;
    int lines = GetLineCount();
    int top = lines - visible > 0 ? lines - visible : 0;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = top;
    si.nPage = 1;
    si.nPos = 0;
    m_VBar.SetScrollInfo(&si);
    // Disabled while all lines fit.
    m_VBar.EnableWindow(top > 0);
    m_nVPos = 0;
    InvalidateText();
}

LRESULT CzanStdOut::OnAusgabeText(int nKind, const CString& text)
{
    // Only while enabled. Texts of kind 0 and 1 are counted separately in m_nCount; other kinds
    // are shown but not counted.
    if (m_bEnabled && CommentText(text)) {
        if (nKind == 0 || nKind == 1)
            ++m_nCount[nKind];
    }
    return 0;
}

LRESULT CzanStdOut::OnSetErrorParms(DWORD dwNumber, const CString& text)
{
    g_strErrorText = text;
    // The high word stays in place, not shifted: 0x00120034 gives 0x00120000 and 0x34.
    g_dwErrorHigh = dwNumber & 0xFFFF0000u;
    g_dwErrorLow = dwNumber & 0xFFFFu;
    return 0;
}

void CzanStdOut::ShowTreeSummen(void* pTreeItem)
{
    (void)pTreeItem;
}

void CzanStdOut::OnAvmenuLschen()
{
    // Clears the source, the list and the selection, then erases and repaints the whole view.
    m_pLines.reset();
    m_MainList.RemoveAll();
    m_nSelLine = -1;
    UpdateVScrollBar();
    Invalidate(TRUE);
}

int CzanStdOut::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    // The bars start with no size, and OnSize places them. Both get a range of 0 to 128 with page
    // 8 here; the vertical one stays disabled until UpdateVScrollBar finds more lines than fit.
    m_VBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this, ID_VBAR);
    m_HBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 0, 0, 0), this, ID_HBAR);
    for (CScrollBar* pBar : {&m_HBar, &m_VBar}) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 128;
        si.nPage = 8;
        si.nPos = 0;
        pBar->SetScrollInfo(&si);
    }
    m_VBar.EnableWindow(FALSE);
    // The sheet tab strip: one tab, shown but not for choosing.
    m_TabStrip.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, m_nTabWidth, 16), this, ID_TABSTRIP);
    QWidget* strip = AfxWidgetFromHwnd(m_TabStrip.m_hWnd);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tabs = new QTabBar(strip);
    tabs->setShape(QTabBar::RoundedSouth);
    tabs->setDrawBase(false);
    int h = GetSystemMetrics(SM_CYHSCROLL);
    // Tabs fit the horizontal bar's height: with a 17-pixel bar a tab is 15 high and its font 12
    // pixels, never below 8.
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; padding: 0px 14px; margin: 0px; }").arg(h - 2));
    QFont small = tabs->font();
    small.setPixelSize(h - 5 > 8 ? h - 5 : 8);
    tabs->setFont(small);
    CTranslationModule* pModule = WenmarTranslation();
    // The label is translated when a translation module exists, and otherwise used as it stands.
    tabs->addTab(ToQString(pModule ? CString(pModule->TranslateText(u"Ausgabe")) : CString(u"Ausgabe")));
    layout->addWidget(tabs);
    layout->addStretch(1);
    // Disabled, so the tab cannot be chosen.
    m_TabStrip.EnableWindow(FALSE);
    m_nTabWidth = 202;
    // The view draws every pixel of its window itself (OnDraw): the windows behind it are not drawn first, as
    // they would be each time its text changes.
    if (QWidget* self = AfxWidgetFromHwnd(m_hWnd)) {
        self->setAttribute(Qt::WA_OpaquePaintEvent);
        // Real-X tests read the lines on screen by their texts, as they are drawn.
        AfxSetTestProbeItems(self, [this] {
            std::vector<AfxProbeItem> items;
            const CRect area = TextArea();
            const int count = m_nLineHeight > 1 ? GetLineCount() : 0;
            // Lists the lines on screen from m_nVPos down, each with its expanded text, its place
            // and whether it is the selected main-list line. While the line height is unmeasured
            // the list is empty.
            for (int index = m_nVPos, y = 0; index < count && y < area.bottom; ++index, y += m_nLineHeight) {
                AfxProbeItem item;
                item.row = index;
                item.text = ToQString(ExpandLine(GetLine(index), m_nHOffset));
                item.place = QRect(0, y, area.right, std::min(m_nLineHeight, area.bottom - y));
                item.selected = index == m_nSelLine && ShowsMainList();
                items.push_back(item);
            }
            return items;
        });
    }
    return 0;
}

void CzanStdOut::OnDestroy()
{
    // Cleared when the window goes, so StdOut stops writing to a view without one.
    if (g_pStdOut == this)
        g_pStdOut = nullptr;
    CView::OnDestroy();
}

void CzanStdOut::OnInitialUpdate()
{
    CView::OnInitialUpdate();
}

// The tab strip stands at the bottom left, the horizontal bar from the strip's right edge to the
// vertical bar, and the vertical bar down to the horizontal bar's top. With cx 600, a 17-pixel bar
// and the 202-pixel strip, the horizontal bar is 381 wide. Resizing also scrolls back to the top
// through UpdateVScrollBar.
void CzanStdOut::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    int h = GetSystemMetrics(SM_CYHSCROLL);
    int w = GetSystemMetrics(SM_CXVSCROLL);
    if (m_TabStrip.m_hWnd)
        m_TabStrip.MoveWindow(0, cy - h, m_nTabWidth, h);
    if (m_HBar.m_hWnd)
        m_HBar.MoveWindow(m_nTabWidth, cy - h, cx - w - m_nTabWidth > 0 ? cx - w - m_nTabWidth : 0, h);
    if (m_VBar.m_hWnd)
        m_VBar.MoveWindow(cx - w, 0, w, cy - h > 0 ? cy - h : 0);
    UpdateVScrollBar();
}

void CzanStdOut::OnDraw(CDC* pDC)
{
    // The view's font is selected for the drawing, and the old one is restored at the end.
    CFont* pOld = m_pFont ? pDC->SelectObject(m_pFont) : nullptr;
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = GetSysColor(COLOR_WINDOW);
    CRect area = TextArea();
    CRect client;
    GetClientRect(&client);
    if (m_nLineHeight <= 1) {
        // The line height is measured on the first draw after a font is set, from the height of K,
        // and the scroll bar is then set up.
        m_nLineHeight = pDC->GetTextExtent(u"K").cy;
        if (m_nLineHeight > 1)
            UpdateVScrollBar();
    }
    // Beside and below the text, where the scroll bars and the tab strip stand, the window's background, as
    // the windows behind the view show it (the last line may reach below the text, over the tab strip).
    if (QPainter* painter = pDC->GetPainter()) {
        const QWidget* self = AfxWidgetFromHwnd(m_hWnd);
        const QBrush background = self != nullptr ? self->palette().brush(QPalette::Window) : QBrush();
        painter->fillRect(QRect(area.right, 0, client.right - area.right, area.bottom), background);
        painter->fillRect(QRect(0, area.bottom, area.right, client.bottom - area.bottom), background);
    }
    QPainter* painter = pDC->GetPainter();
    const int ascent = painter != nullptr ? QFontMetrics(painter->font()).ascent() : 0;
    // The glyph table is the font's at the screen's resolution, unscaled: another device (a printer) or a scaled
    // painter gets the lines as texts.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Glyph drawing needs the switch on and a painter whose device has the primary screen's
    // vertical DPI. The painter may apply at most a translation.
    const bool glyphs = g_bUseLineGlyphs && painter != nullptr && painter->device() != nullptr && screen != nullptr &&
                        painter->device()->logicalDpiY() == qRound(screen->logicalDotsPerInchY()) &&
                        painter->worldTransform().type() <= QTransform::TxTranslate;
    int y = 0;
    auto drawLine = [&](int index, const CString& line, bool main) {
        // Only a line of the main list can be shown selected.
        bool selected = index == m_nSelLine && main;
        const COLORREF textColor = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text;
        pDC->SetTextColor(textColor);
        pDC->SetBkColor(selected ? GetSysColor(COLOR_HIGHLIGHT) : back);
        CRect rcLine(0, y, area.right, y + m_nLineHeight);
        const CString shown = ExpandLine(line, m_nHOffset);
        // As ExtTextOut draws it (opaque, clipped to the line), from the font's glyphs where it can be.
        bool drawn = false;
        if (glyphs) {
            const QString qline = ToQString(shown);
            pDC->FillSolidRect(&rcLine, selected ? GetSysColor(COLOR_HIGHLIGHT) : back);
            painter->save();
            painter->setClipRect(QRect(rcLine.left, rcLine.top, rcLine.Width(), rcLine.Height()), Qt::IntersectClip);
            // COLORREF keeps red in the low byte, then green, then blue.
            painter->setPen(QColor(textColor & 0xFF, (textColor >> 8) & 0xFF, (textColor >> 16) & 0xFF));
            // The baseline is the line's top plus the font's ascent, 2 pixels in, where ExtTextOut
            // would place the text.
            drawn = OutputGlyphs().Draw(*painter, QPointF(2, y + ascent), qline);
            painter->restore();
        }
        if (!drawn)
            pDC->ExtTextOut(2, y, ETO_OPAQUE | ETO_CLIPPED, &rcLine, shown);
        y += m_nLineHeight;
    };
    if (m_pLines && ShowsMainList() && m_nLineHeight > 1) {
        // Only the lines on screen are made.
        const int count = m_pLines->GetLineCount();
        // Starts at the first line on screen and stops at the bottom of the text area, so only
        // those lines are read from the source.
        for (int index = m_nVPos; index < count && y < area.bottom; ++index)
            drawLine(index, m_pLines->GetLine(index), true);
    } else if (CStringList* pList = CurList(); pList != nullptr && m_nLineHeight > 1) {
        int index = 0;
        // A list is walked from its head; lines above m_nVPos are skipped without drawing.
        for (POSITION pos = pList->GetHeadPosition(); pos != nullptr && y < area.bottom; ++index) {
            const CString& line = pList->GetNext(pos);
            if (index < m_nVPos)
                continue;
            drawLine(index, line, pList == &m_MainList);
        }
    }
    // Below the last line, the rest of the text area gets the background.
    if (y < area.bottom)
        pDC->FillSolidRect(0, y, area.right, area.bottom - y, back);
    // The corner between the two scroll bars.
    pDC->FillSolidRect(area.right, area.bottom, client.right - area.right, client.bottom - area.bottom,
                       GetSysColor(COLOR_BTNFACE));
    if (pOld != nullptr)
        pDC->SelectObject(pOld);
}

void CzanStdOut::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A click in the text selects the line under it; the tab strip is a window of its own and takes its clicks.
    CRect area = TextArea();
    if (m_nLineHeight > 1 && area.PtInRect(point) && ((m_pLines && ShowsMainList()) || CurList() != nullptr)) {
        int line = m_nVPos + point.y / m_nLineHeight;
        m_nSelLine = line < GetLineCount() ? line : -1;
        InvalidateText();
    }
    CView::OnLButtonDown(nFlags, point);
}

// Unknown codes leave the position as it is. The result is clamped to nMin and to the start of the
// last page, nMax - nPage + 1: with range 0 to 75 and page 1, a page down of 25 from 70 stops at
// 75. Returns the position the bar reports after setting it.
int CzanStdOut::Scroll(CScrollBar& bar, UINT nCode, int nTrack, int nCurrent, int nPage)
{
    int nMin = 0;
    int nMax = 0;
    bar.GetScrollRange(&nMin, &nMax);
    int pos = nCurrent;
    switch (nCode) {
    case SB_LINEUP:
        pos -= 1;
        break;
    case SB_LINEDOWN:
        pos += 1;
        break;
    case SB_PAGEUP:
        pos -= nPage;
        break;
    case SB_PAGEDOWN:
        pos += nPage;
        break;
    case SB_TOP:
        pos = nMin;
        break;
    case SB_BOTTOM:
        pos = nMax;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = nTrack;
        break;
    default:
        return nCurrent;
    }
    SCROLLINFO si;
    bar.GetScrollInfo(&si);
    int top = static_cast<int>(si.nPage) > 0 ? si.nMax - static_cast<int>(si.nPage) + 1 : si.nMax;
    if (pos > top)
        pos = top;
    if (pos < nMin)
        pos = nMin;
    bar.SetScrollPos(pos);
    return bar.GetScrollPos();
}

LRESULT CzanStdOut::OnHScrollMsg(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    SCROLLINFO si;
    m_HBar.GetScrollInfo(&si);
    m_nHOffset =
        Scroll(m_HBar, LOWORD(wParam), static_cast<short>(HIWORD(wParam)), m_nHOffset, static_cast<int>(si.nPage));
    InvalidateText();
    return 0;
}

LRESULT CzanStdOut::OnVScrollMsg(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    CRect area = TextArea();
    // A page is the number of lines that fit in the text area, at least 1.
    int page = m_nLineHeight > 1 ? area.Height() / m_nLineHeight : 1;
    m_nVPos = Scroll(m_VBar, LOWORD(wParam), static_cast<short>(HIWORD(wParam)), m_nVPos, page > 0 ? page : 1);
    InvalidateText();
    return 0;
}
