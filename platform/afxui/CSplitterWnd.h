// CSplitterWnd: a window divided into rows and columns of panes (static splitting). Each pane is a child
// window with the id IdFromRowCol(row, col); RecalcLayout places whatever child carries that id, so a pane can
// be replaced by giving another window the id. The bars between panes can be dragged.
#pragma once

#include <vector>

#include "afxui/CWnd.h"

class CCreateContext;
class CView;

class CSplitterWnd : public CWnd
{
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                      UINT nID = AFX_IDW_PANE_FIRST);
    virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);
    virtual void DeleteView(int row, int col);
    virtual void RecalcLayout();

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return static_cast<int>(AFX_IDW_PANE_FIRST) + row * 16 + col; }
    BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);
    CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr);
    void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    // The row that takes what the window grows or shrinks by once the rows have had their ideal heights; the
    // others keep theirs. -1 (the default): the last row takes whatever is left.
    void SetStretchRow(int row) { m_nStretchRow = row; }
    // A height the row is given before the last row gets the rest (the last row down to its least height), as
    // long as the user has not moved the bar below it; 0 for none.
    void SetRowFloor(int row, int cy);
    // The user has dragged the bar below the row.
    BOOL IsRowMoved(int row) const;
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;

    void OnSize(UINT nType, int cx, int cy) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

    // Width of the bar between two panes, in pixels.
    int m_cxSplitterGap = 6;
    int m_cySplitterGap = 6;

protected:
    DECLARE_MESSAGE_MAP()

    struct CRowColInfo
    {
        int nMinSize = 0;
        int nIdealSize = 0;
        int nCurSize = 0;
        int nFloor = 0;
        bool bMoved = false;
    };
    static void LayoutLine(std::vector<CRowColInfo>& info, int total, int gap);

    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<CRowColInfo> m_rowInfo;
    std::vector<CRowColInfo> m_colInfo;
    int m_nStretchRow = -1;
    int m_nLaidOutHeight = 0; // the client height of the last layout that gave every row its ideal height
    int m_nTrackRow = -1;  // bar below this row is being dragged
    int m_nTrackCol = -1;  // bar right of this column is being dragged
};
