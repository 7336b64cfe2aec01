// The splitter window with raised bars.
#include "uiext/zanSplitterWnd.h"

#include <QPainter>

#include "afxui/CDC.h"

IMPLEMENT_DYNCREATE(CzanSplitterWnd, CSplitterWnd)

BEGIN_MESSAGE_MAP(CzanSplitterWnd, CSplitterWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CzanSplitterWnd::CzanSplitterWnd() = default;
CzanSplitterWnd::~CzanSplitterWnd() = default;

namespace {
QColor SysColor(int index)
{
    const COLORREF c = GetSysColor(index);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
} // namespace

void CzanSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect)
{
    if (pDC == nullptr || pDC->GetPainter() == nullptr)
        return;
    QPainter* p = pDC->GetPainter();
    if (nType == splitBar)
        p->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), SysColor(COLOR_BTNFACE));
    if (nType != splitBorder)
        return;
    // A raised frame: the light edge left and top, the shadow right and bottom.
    p->setPen(SysColor(COLOR_BTNHIGHLIGHT));
    p->drawLine(rect.left + 1, rect.bottom - 2, rect.left + 1, rect.top + 1);
    p->drawLine(rect.left + 1, rect.top + 1, rect.right - 2, rect.top + 1);
    p->setPen(SysColor(COLOR_BTNSHADOW));
    p->drawLine(rect.right - 2, rect.top + 1, rect.right - 2, rect.bottom - 2);
    p->drawLine(rect.right - 2, rect.bottom - 2, rect.left + 1, rect.bottom - 2);
}

void CzanSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The bars lie between the panes: below each row but the last, right of each column but the last.
    int y = 0;
    for (int r = 0; r + 1 < m_nRows; ++r) {
        y += m_rowInfo[static_cast<size_t>(r)].nCurSize;
        CRect bar(client.left, y, client.right, y + m_cySplitterGap);
        OnDrawSplitter(&dc, splitBar, bar);
        OnDrawSplitter(&dc, splitBorder, bar);
        y += m_cySplitterGap;
    }
    int x = 0;
    for (int c = 0; c + 1 < m_nCols; ++c) {
        x += m_colInfo[static_cast<size_t>(c)].nCurSize;
        CRect bar(x, client.top, x + m_cxSplitterGap, client.bottom);
        OnDrawSplitter(&dc, splitBar, bar);
        OnDrawSplitter(&dc, splitBorder, bar);
        x += m_cxSplitterGap;
    }
}
