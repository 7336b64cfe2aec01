// CGridCtrl: a grid that holds no data of its own. Its owner sets the columns and the row count; the grid
// asks the owner for every visible cell and hands every edit back, both as WM_NOTIFY messages from the
// grid's control id, so a grid over 100,000 rows only ever asks for the cells on screen.
//
// Notifications (NMGRID, code in hdr.code); the owner answers through the structure and sets bDone when it
// handled the notification; the grid goes on with its own handling when bDone stays FALSE:
//   GN_GETCELL     (row, col)            the owner puts the cell's value into *pValue (empty: empty cell)
//   GN_SETCELL     (row, col, *pValue)   the owner stores it; bAccepted FALSE keeps the editor's old value
//   GN_ROWINSERTED (row)                 the grid inserted an empty row (InsertRow)
//   GN_ROWCHANGED  (row)                 the current row changed by the user (keys, click)
//   GN_RCLICK      (row, col)            a cell was clicked with the right mouse button
//   GN_ROWSDELETED (row, count)          rows were taken out of the grid (DeleteRows)
//   GN_NEWROW      (row)                 the user asks for a new row after the last one (Down on it, Insert)
//   GN_DELETEROW   (row)                 the user asks to delete the row (Delete or F6)
//   GN_HEADERCLICK (col)                 a column header was clicked
//   GN_DBLCLICK    (row, col)            a cell was double-clicked (or Return on a read-only cell)
#pragma once

#include <map>
#include <vector>

#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "afxui/CWnd.h"

class QTableView;

inline constexpr UINT GN_GETCELL = static_cast<UINT>(-900);
inline constexpr UINT GN_SETCELL = static_cast<UINT>(-901);
inline constexpr UINT GN_ROWINSERTED = static_cast<UINT>(-904);
inline constexpr UINT GN_RCLICK = static_cast<UINT>(-905);
inline constexpr UINT GN_ROWCHANGED = static_cast<UINT>(-907);
inline constexpr UINT GN_ROWSDELETED = static_cast<UINT>(-911);
inline constexpr UINT GN_NEWROW = static_cast<UINT>(-930);
inline constexpr UINT GN_DELETEROW = static_cast<UINT>(-931);
inline constexpr UINT GN_HEADERCLICK = static_cast<UINT>(-932);
inline constexpr UINT GN_DBLCLICK = static_cast<UINT>(-933);

struct NMGRID
{
    NMHDR hdr;
    long nRow = -1;
    int nCol = -1;
    long nCount = 0;
    COleVariant* pValue = nullptr;
    BOOL bDone = FALSE;
    BOOL bAccepted = TRUE;
};

// Column kinds: how a value is shown and edited.
inline constexpr int GCK_NUMBER = 0;  // whole number, right-aligned
inline constexpr int GCK_CHECK = 1;   // Boolean shown as a check box
inline constexpr int GCK_INTEGER = 2; // as GCK_NUMBER
inline constexpr int GCK_TEXT = 3;    // text, left-aligned
inline constexpr int GCK_DECIMAL = 6; // number with decimals (German style), right-aligned

// Column options (bits).
inline constexpr DWORD GCO_ELIDE = 0x0800;       // long texts end with "..." instead of being cut
inline constexpr DWORD GCO_READONLY = 0x1000;    // no cell of the column can be edited
inline constexpr DWORD GCO_EDITABLE = 0x2000000; // cells can be edited (unless the owner says otherwise)

// Row flags.
inline constexpr DWORD GRF_SUBROW = 0x0001; // a sub-row of the row above it (a sub-position): shown shaded

// Cell display states.
inline constexpr int GCS_NORMAL = 0;
inline constexpr int GCS_MARKED = 3;

class CGridCtrl : public CWnd
{
    DECLARE_DYNAMIC(CGridCtrl)
public:
    CGridCtrl();
    ~CGridCtrl() override;

    // Creates the grid in place of the parent's control nID when that exists (taking its place and size),
    // else at rect.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateOver(CWnd* pParentWnd, UINT nID);

    // Columns: kind, header, width in characters, options. FinishColumns applies widths and header.
    void RemoveAllColumns();
    int AddColumn(int nKind, const CString& strHeader, int nWidthChars, DWORD dwOptions);
    void FinishColumns();
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CString GetColumnHeader(int nCol) const;
    int GetColumnWidth(int nCol) const;
    void SetColumnWidth(int nCol, int nPixels);
    // Left edge of a column in the grid's client coordinates (after scrolling), and the header's height.
    int GetColumnLeft(int nCol) const;
    int GetHeaderHeight() const;

    // Rows: the owner says how many there are.
    void SetRowCount(long nRows);
    long GetRowCount() const { return m_nRows; }

    // Current row (-1 none) and column; ClearSelection leaves no row current.
    long GetCurrentRow() const;
    int GetCurrentColumn() const;
    void SetCurrentRow(long nRow, BOOL bNotify = FALSE);
    void SetCurrentCell(long nRow, int nCol);
    void ClearSelection();
    void ScrollToTop();
    void EnsureVisible(long nRow);
    // Rows shown in the window (first and last visible), -1 when none.
    long GetTopRow() const;
    long GetBottomRow() const;

    // Per cell: editable (overrides the column), display state.
    void SetCellEditable(long nRow, int nCol, BOOL bEditable);
    BOOL IsCellEditable(long nRow, int nCol) const;
    void SetCellState(long nRow, int nCol, int nState);
    int GetCellState(long nRow, int nCol) const;

    // Redraw: one cell, one row (nCol -1) or all (both -1).
    void Redraw(long nRow = -1, int nCol = -1);

    // Cell input: open the editor on the current cell, whether one is open, end a pending input (commits it).
    BOOL EditCurrentCell();
    BOOL IsEditing() const;
    void EndCellInput();
    // Inserts an empty row at nRow (the owner is told with GN_ROWINSERTED and keeps the data).
    void InsertRow(long nRow);
    // Takes count rows out from nFirst (the owner is told with GN_ROWSDELETED and has removed the data).
    void DeleteRows(long nFirst, long nCount);

    // Per row: its height in text lines (1 by default) and its flags (GRF_...).
    void SetRowLines(long nRow, int nLines);
    int GetRowLines(long nRow) const;
    void SetRowFlags(long nRow, DWORD dwFlags);
    DWORD GetRowFlags(long nRow) const;
    // The column whose value tells the kind of a row (-1 none); the owner reads it, the grid keeps it.
    void SetRowKindColumn(int nCol) { m_nRowKindColumn = nCol; }
    int GetRowKindColumn() const { return m_nRowKindColumn; }

    // Column layout (widths) kept under a name in the application's profile; FALSE when nothing was stored
    // or no application is there.
    BOOL StoreLayout(const CString& strName) const;
    BOOL LoadLayout(const CString& strName);

    // The value shown for a cell: asks the owner (GN_GETCELL).
    COleVariant GetCellValue(long nRow, int nCol);
    // Sends a notification to the owner; returns the structure as answered.
    NMGRID Notify(UINT nCode, long nRow, int nCol, COleVariant* pValue = nullptr, long nCount = 0);

    // Number of GN_GETCELL notifications sent so far (the benchmark and the tests watch it).
    long GetCellRequestCount() const { return m_nCellRequests; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    struct Column
    {
        int nKind = GCK_TEXT;
        CString strHeader;
        int nWidthChars = 10;
        DWORD dwOptions = 0;
    };
    const Column& GetColumn(int nCol) const { return m_columns[static_cast<size_t>(nCol)]; }

protected:
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
    // Keys of the grid; TRUE when taken.
    BOOL HandleKey(UINT nChar);

private:
    QTableView* View() const;
    void MoveTo(long nRow, int nCol, BOOL bNotify);

    std::vector<Column> m_columns;
    long m_nRows = 0;
    long m_nCellRequests = 0;
    std::map<std::pair<long, int>, BOOL> m_editable;
    std::map<std::pair<long, int>, int> m_states;
    std::map<long, int> m_rowLines;
    std::map<long, DWORD> m_rowFlags;
    int m_nRowKindColumn = -1;
    class Model;
    Model* m_pModel = nullptr;
    int m_nSettingCurrent = 0;
    friend class Model;
};
