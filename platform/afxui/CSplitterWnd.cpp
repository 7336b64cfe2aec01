// Static splitter windows.
#include "afxui/CSplitterWnd.h"

#include <algorithm>

#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CCreateContext.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CView.h"

// Divides a window into a fixed grid of at most 16 by 16 panes, each a child window found by its
// control id, and lays them out with draggable bars between them. CreateStatic sizes the per-row
// and per-column info and must run before CreateView, which creates a view from a runtime class
// under its cell's id and lays out again. RecalcLayout turns ideal, least and floor sizes into
// current sizes through LayoutLine, once for the columns and once for the rows, then moves every
// pane that exists. The mouse handlers share m_nTrackRow and m_nTrackCol: a press on a bar starts
// a drag, each move rewrites an ideal size and lays out, and the release ends it.
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID)
{
    // The limit of 16 keeps IdFromRowCol's row * 16 + col unique per cell; with 17 columns, row 0
    // column 16 would get the same id as row 1 column 0.
    if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16)
        return FALSE;
    m_nRows = nRows;
    m_nCols = nCols;
    // assign resets every entry, so calling this again drops earlier sizes, floors and moved
    // flags.
    m_rowInfo.assign(static_cast<size_t>(nRows), CRowColInfo{});
    m_colInfo.assign(static_cast<size_t>(nCols), CRowColInfo{});
    // The window starts with no size; the panes get their places from OnSize's RecalcLayout once
    // it is sized.
    if (!CWnd::Create(nullptr, nullptr, dwStyle, CRect(0, 0, 0, 0), pParentWnd, nID))
        return FALSE;
    // With mouse tracking, OnMouseMove is called even while no button is pressed; it acts only
    // while a bar is being dragged.
    AfxWidgetFromHwnd(m_hWnd)->setMouseTracking(true);
    return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext)
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || pViewClass == nullptr)
        return FALSE;
    // A cell that already holds a child with its id is refused, so DeleteView (or freeing the id)
    // must come before another view goes there.
    if (GetPane(row, col) != nullptr)
        return FALSE;
    // The size becomes the column's and row's ideal size even if creation fails below; a later
    // view in the same column or row overwrites it.
    m_colInfo[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
    m_rowInfo[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
    auto* pWnd = AfxCreateObjectAs<CWnd>(pViewClass);
    if (pWnd == nullptr)
        return FALSE;
    // A local copy, so the caller's context is left unchanged while m_pNewViewClass is set to the
    // class being created.
    CCreateContext context;
    if (pContext != nullptr)
        context = *pContext;
    context.m_pNewViewClass = pViewClass;
    // The control id places the view in its cell: row 1, column 2 gets AFX_IDW_PANE_FIRST + 18.
    if (!pWnd->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this,
                      static_cast<UINT>(IdFromRowCol(row, col)), &context))
        return FALSE;
    RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols)
        return nullptr;
    return GetDlgItem(IdFromRowCol(row, col));
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol)
{
    if (pWnd == nullptr || pWnd->GetParent() != this)
        return FALSE;
    // Reverses IdFromRowCol: an id 18 above the base gives row 1, column 2; an id below the base
    // is refused.
    int id = pWnd->GetDlgCtrlID() - static_cast<int>(AFX_IDW_PANE_FIRST);
    int row = id / 16;
    int col = id % 16;
    if (id < 0 || row >= m_nRows || col >= m_nCols)
        return FALSE;
    if (pRow)
        *pRow = row;
    if (pCol)
        *pCol = col;
    return TRUE;
}

// Takes the frame's active view, else the focus window; either is returned only when it is a
// direct child pane, so a focused control inside a pane yields nullptr.
CWnd* CSplitterWnd::GetActivePane(int* pRow, int* pCol)
{
    CWnd* pView = nullptr;
    if (CFrameWnd* pFrame = GetParentFrame())
        pView = pFrame->GetActiveView();
    if (pView == nullptr)
        pView = GetFocus();
    if (pView != nullptr && !IsChildPane(pView, pRow, pCol))
        pView = nullptr;
    return pView;
}

void CSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd)
{
    // An explicit pWnd takes precedence over row and col.
    CWnd* pPane = pWnd ? pWnd : GetPane(row, col);
    if (pPane == nullptr)
        return;
    CFrameWnd* pFrame = GetParentFrame();
    // A view becomes the frame's active view; any other window, or any pane when there is no
    // frame, only gets the focus.
    if (pFrame != nullptr && pPane->IsKindOf(RUNTIME_CLASS(CView)))
        pFrame->SetActiveView(static_cast<CView*>(pPane));
    else
        pPane->SetFocus();
}

void CSplitterWnd::DeleteView(int row, int col)
{
    CWnd* pPane = GetPane(row, col);
    if (pPane == nullptr)
        return;
    // Only when the pane being deleted is the frame's active view: the first other CView pane in
    // row order takes over, or nullptr when there is none.
    if (CFrameWnd* pFrame = GetParentFrame(); pFrame && pFrame->GetActiveView() == pPane) {
        // Another pane's view becomes the active one.
        CView* pNext = nullptr;
        for (int r = 0; r < m_nRows && !pNext; ++r) {
            for (int c = 0; c < m_nCols && !pNext; ++c) {
                CWnd* p = GetPane(r, c);
                if (p && p != pPane && p->IsKindOf(RUNTIME_CLASS(CView)))
                    pNext = static_cast<CView*>(p);
            }
        }
        pFrame->SetActiveView(pNext, FALSE);
    }
    // Destroying the window frees its id, so the cell is empty again for CreateView.
    pPane->DestroyWindow();
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin)
{
    if (row < 0 || row >= m_nRows)
        return;
    m_rowInfo[static_cast<size_t>(row)].nIdealSize = cyIdeal;
    m_rowInfo[static_cast<size_t>(row)].nMinSize = cyMin;
}

void CSplitterWnd::SetRowFloor(int row, int cy)
{
    if (row < 0 || row >= m_nRows)
        return;
    // A negative floor is kept as 0, which means no floor.
    m_rowInfo[static_cast<size_t>(row)].nFloor = cy > 0 ? cy : 0;
}

BOOL CSplitterWnd::IsRowMoved(int row) const
{
    return row >= 0 && row < m_nRows && m_rowInfo[static_cast<size_t>(row)].bMoved ? TRUE : FALSE;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const
{
    cyCur = cyMin = 0;
    if (row < 0 || row >= m_nRows)
        return;
    cyCur = m_rowInfo[static_cast<size_t>(row)].nCurSize;
    cyMin = m_rowInfo[static_cast<size_t>(row)].nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin)
{
    if (col < 0 || col >= m_nCols)
        return;
    m_colInfo[static_cast<size_t>(col)].nIdealSize = cxIdeal;
    m_colInfo[static_cast<size_t>(col)].nMinSize = cxMin;
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const
{
    cxCur = cxMin = 0;
    if (col < 0 || col >= m_nCols)
        return;
    cxCur = m_colInfo[static_cast<size_t>(col)].nCurSize;
    cxMin = m_colInfo[static_cast<size_t>(col)].nMinSize;
}

// Each entry but the last gets its ideal size raised to its least size, then cut to what is left
// and never below 0; the last takes the rest. Total 300, gap 6, ideals 100 and 250: 288 is left,
// the first gets 100, the second 188, the last 0, so a least size can be undercut when space runs
// out.
void CSplitterWnd::LayoutLine(std::vector<CRowColInfo>& info, int total, int gap)
{
    int n = static_cast<int>(info.size());
    int left = total - gap * (n - 1);
    for (int i = 0; i < n; ++i) {
        CRowColInfo& ri = info[static_cast<size_t>(i)];
        if (i == n - 1) {
            ri.nCurSize = left > 0 ? left : 0;
            break;
        }
        int size = ri.nIdealSize;
        if (size < ri.nMinSize)
            size = ri.nMinSize;
        if (size > left)
            size = left;
        if (size < 0)
            size = 0;
        ri.nCurSize = size;
        left -= size;
    }
}

void CSplitterWnd::RecalcLayout()
{
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // Columns have no stretch row and no floors.
    LayoutLine(m_colInfo, client.Width(), m_cxSplitterGap);
    // The stretch row must not be the last one, which takes the rest anyway.
    if (m_nStretchRow >= 0 && m_nStretchRow < m_nRows - 1) {
        // Once the rows have stood at their ideal heights, a change of the height goes to the stretch row alone.
        CRowColInfo& stretch = m_rowInfo[static_cast<size_t>(m_nStretchRow)];
        // Laid out at 400 and now 450, a stretch row of ideal 100 becomes 150; at 350 instead it
        // becomes 50, but not below its least size.
        if (m_nLaidOutHeight > 0 && client.Height() != m_nLaidOutHeight)
            stretch.nIdealSize = std::max(stretch.nMinSize, stretch.nIdealSize + client.Height() - m_nLaidOutHeight);
        // needed is the gaps, the last row's least height, and every other row's ideal height (at
        // least its least).
        int needed = m_cySplitterGap * (m_nRows - 1) + m_rowInfo.back().nMinSize;
        for (int r = 0; r + 1 < m_nRows; ++r)
            needed += std::max(m_rowInfo[static_cast<size_t>(r)].nIdealSize, m_rowInfo[static_cast<size_t>(r)].nMinSize);
        // m_nLaidOutHeight stays 0 until the window is tall enough for needed, so smaller heights
        // before that change no ideal height; once set, it follows every height.
        m_nLaidOutHeight = client.Height() >= needed || m_nLaidOutHeight > 0 ? client.Height() : 0;
    }
    // A row's floor is met before the last row gets the rest, as far as the last row keeps its least height; the
    // ideal heights themselves stay as they were (the user's and the stretch row's).
    std::vector<CRowColInfo> rows = m_rowInfo;
    // Height 500, gap 6, three rows with ideals 100 and 150 above a last row of least 50: spare is
    // 500 - 12 - 50 - 250 = 188.
    int spare = client.Height() - m_cySplitterGap * (m_nRows - 1) - (m_nRows > 0 ? m_rowInfo.back().nMinSize : 0);
    for (int r = 0; r + 1 < m_nRows; ++r)
        spare -= std::max(rows[static_cast<size_t>(r)].nIdealSize, rows[static_cast<size_t>(r)].nMinSize);
    // From the top, each row not dragged by the user takes spare up to its floor: with floors 200
    // and 300 in the example, row 0 gets 100 more, row 1 the last 88.
    for (int r = 0; r + 1 < m_nRows && spare > 0; ++r) {
        CRowColInfo& ri = rows[static_cast<size_t>(r)];
        const int now = std::max(ri.nIdealSize, ri.nMinSize);
        if (ri.bMoved || ri.nFloor <= now)
            continue;
        const int more = std::min(ri.nFloor - now, spare);
        ri.nIdealSize = now + more;
        spare -= more;
    }
    // The layout runs on the copy, so floors never enter m_rowInfo's ideal sizes; only current
    // sizes are copied back.
    LayoutLine(rows, client.Height(), m_cySplitterGap);
    for (size_t r = 0; r < rows.size(); ++r)
        m_rowInfo[r].nCurSize = rows[r].nCurSize;
    // Empty cells still take their space, so the panes after them keep their places.
    int y = 0;
    for (int r = 0; r < m_nRows; ++r) {
        int x = 0;
        int cy = m_rowInfo[static_cast<size_t>(r)].nCurSize;
        for (int c = 0; c < m_nCols; ++c) {
            int cx = m_colInfo[static_cast<size_t>(c)].nCurSize;
            if (CWnd* pPane = GetPane(r, c))
                pPane->MoveWindow(x, y, cx, cy);
            x += cx + m_cxSplitterGap;
        }
        y += cy + m_cySplitterGap;
    }
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    // The bar right of column c begins after the widths and gaps before it plus column c's width.
    // Column bars are tested first, so where bars cross the column bar is dragged; a press on no
    // bar starts nothing.
    int x = 0;
    for (int c = 0; c + 1 < m_nCols; ++c) {
        x += m_colInfo[static_cast<size_t>(c)].nCurSize;
        if (point.x >= x && point.x < x + m_cxSplitterGap) {
            m_nTrackCol = c;
            return;
        }
        x += m_cxSplitterGap;
    }
    int y = 0;
    for (int r = 0; r + 1 < m_nRows; ++r) {
        y += m_rowInfo[static_cast<size_t>(r)].nCurSize;
        if (point.y >= y && point.y < y + m_cySplitterGap) {
            m_nTrackRow = r;
            return;
        }
        y += m_cySplitterGap;
    }
}

void CSplitterWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    (void)nFlags;
    if (m_nTrackCol >= 0) {
        int start = 0;
        for (int c = 0; c < m_nTrackCol; ++c)
            start += m_colInfo[static_cast<size_t>(c)].nCurSize + m_cxSplitterGap;
        // The dragged column's ideal width is the distance from its left edge to the pointer, at
        // least 0; LayoutLine then clamps it.
        m_colInfo[static_cast<size_t>(m_nTrackCol)].nIdealSize = point.x - start > 0 ? point.x - start : 0;
        RecalcLayout();
    } else if (m_nTrackRow >= 0) {
        int start = 0;
        for (int r = 0; r < m_nTrackRow; ++r)
            start += m_rowInfo[static_cast<size_t>(r)].nCurSize + m_cySplitterGap;
        m_rowInfo[static_cast<size_t>(m_nTrackRow)].nIdealSize = point.y - start > 0 ? point.y - start : 0;
        // Only rows get the moved flag, which keeps their floor from being applied again.
        m_rowInfo[static_cast<size_t>(m_nTrackRow)].bMoved = true;
        RecalcLayout();
    }
}

void CSplitterWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    (void)nFlags;
    (void)point;
    // A release anywhere ends any drag.
    m_nTrackCol = -1;
    m_nTrackRow = -1;
}
