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
//   GN_CLICK       (row, col)            a cell was clicked with the left mouse button
//   GN_SEARCH      (row, col)            the user asks for a search at the cell (Ctrl+F)
//   GN_MENUPREPARE (row, col, pMenu)     a popup menu of ShowPopupMenu is about to open: the owner may change it
//   GN_GETROWTEXT  (row, *pValue)        the owner puts the text of the row into *pValue (copy and drag)
//   GN_DROPROWTEXT (row, *pValue)        a row text was taken in at the row (paste and drop); the grid inserted the
//                                        empty row first (GN_ROWINSERTED); nCount: rows the owner added below it
//   GN_EDITCHANGE  (row, col, pEdit)     the text of the open cell editor changed
//   GN_QUERYDRAG   (row, count)          rows are about to be dragged; bAccepted FALSE refuses
//   GN_QUERYDROP   (row)                 rows are about to be dropped at the row; bAccepted FALSE refuses
//   GN_EDITSTART   (row, col, pEdit)     the cell editor opened (pEdit its window) or closed (pEdit null)
//   GN_GETEDITOR   (row, col, pEdit)     before an editor opens: pEdit is the window editors stand in; the owner may
//                                        put a window of its own there (a child of it, kept by the owner), which the
//                                        grid then shows over the cell instead of an edit control. The grid neither
//                                        sets nor reads that window's text: the owner loads it at GN_EDITSTART and
//                                        hands the value back at GN_GETEDITVALUE
//   GN_GETEDITVALUE (row, col, pEdit, *pValue) the value of the owner's editor, to be stored (GN_SETCELL follows)
//   GN_EDITFOCUSOUT (row, col, pEdit)    the owner's editor lost the focus: bDone TRUE keeps it open (the focus
//                                        went to a tool that works on it), else the edit ends as with any editor
//
// Keys: arrows, Page Up/Down, Home/End (with Ctrl: first and last row), Shift with Up/Down extends the row
// selection, F2 and Return open the editor, Insert asks for a new row, Delete asks to delete the row, and F6 is the
// grid's own delete: the owner is asked (GN_DELETEROW) and, unless it handled the request, the row goes
// (DeleteRows). The owner's keyboard table (SetKeyboardTable) comes first and turns its keys into commands.
#pragma once

#include <map>
#include <vector>

#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "afxui/CWnd.h"

class CMenu;
class QTableView;

inline constexpr UINT GN_GETCELL = static_cast<UINT>(-900);
inline constexpr UINT GN_SETCELL = static_cast<UINT>(-901);
inline constexpr UINT GN_ROWINSERTED = static_cast<UINT>(-904);
inline constexpr UINT GN_RCLICK = static_cast<UINT>(-905);
inline constexpr UINT GN_SEARCH = static_cast<UINT>(-906);
inline constexpr UINT GN_ROWCHANGED = static_cast<UINT>(-907);
inline constexpr UINT GN_MENUPREPARE = static_cast<UINT>(-908);
inline constexpr UINT GN_ROWSDELETED = static_cast<UINT>(-911);
inline constexpr UINT GN_GETROWTEXT = static_cast<UINT>(-912);
inline constexpr UINT GN_DROPROWTEXT = static_cast<UINT>(-913);
inline constexpr UINT GN_EDITCHANGE = static_cast<UINT>(-914);
inline constexpr UINT GN_QUERYDRAG = static_cast<UINT>(-915);
inline constexpr UINT GN_QUERYDROP = static_cast<UINT>(-916);
inline constexpr UINT GN_EDITSTART = static_cast<UINT>(-917);
inline constexpr UINT GN_NEWROW = static_cast<UINT>(-930);
inline constexpr UINT GN_DELETEROW = static_cast<UINT>(-931);
inline constexpr UINT GN_HEADERCLICK = static_cast<UINT>(-932);
inline constexpr UINT GN_DBLCLICK = static_cast<UINT>(-933);
inline constexpr UINT GN_CLICK = static_cast<UINT>(-934);
inline constexpr UINT GN_GETEDITOR = static_cast<UINT>(-935);
inline constexpr UINT GN_GETEDITVALUE = static_cast<UINT>(-936);
inline constexpr UINT GN_EDITFOCUSOUT = static_cast<UINT>(-937);

struct NMGRID
{
    NMHDR hdr;
    long nRow = -1;
    int nCol = -1;
    long nCount = 0;
    COleVariant* pValue = nullptr;
    BOOL bDone = FALSE;
    BOOL bAccepted = TRUE;
    CWnd* pEdit = nullptr; // the cell editor (GN_EDITCHANGE, GN_EDITSTART)
    CMenu* pMenu = nullptr; // the menu about to open (GN_MENUPREPARE)
    // GN_SETCELL from a cell editor the user typed nothing into (passed through by Tab, Return or a click): the
    // value is only the cell's shown text again, rounded as the column shows it.
    BOOL bTextKept = FALSE;
};

// One key of a grid's keyboard table: virtual key, modifiers (GKF_...) and the command sent to the owner.
inline constexpr BYTE GKF_SHIFT = 0x04;
inline constexpr BYTE GKF_CONTROL = 0x08;
inline constexpr BYTE GKF_ALT = 0x10;
struct GRIDKEY
{
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

// Column kinds: how a value is shown and edited.
inline constexpr int GCK_NUMBER = 0;  // whole number, right-aligned
inline constexpr int GCK_CHECK = 1;   // Boolean shown as a check box (a click or Space changes it: no editor)
inline constexpr int GCK_INTEGER = 2; // as GCK_NUMBER
inline constexpr int GCK_TEXT = 3;    // text, left-aligned
inline constexpr int GCK_DECIMAL = 6; // number as the user types it (German, up to 3 decimals), right-aligned
inline constexpr int GCK_AMOUNT = 7;  // amount: German number with 2 decimals, right-aligned

// Column options (bits).
inline constexpr DWORD GCO_NUMERIC = 0x0001;  // typed text is read as a German number; a non-number goes as text
inline constexpr DWORD GCO_LONGTEXT = 0x0002; // texts of several lines: a multi-line editor, lines shown as such
inline constexpr DWORD GCO_FULLTEXT = 0x0004; // the whole text is shown, wrapped at the column's width
inline constexpr DWORD GCO_ELIDE = 0x0800;       // long texts end with "..." instead of being cut
inline constexpr DWORD GCO_READONLY = 0x1000;    // no cell of the column can be edited
inline constexpr DWORD GCO_EDITABLE = 0x2000000; // cells can be edited (unless the owner says otherwise)

// Row flags.
inline constexpr DWORD GRF_SUBROW = 0x0001; // a sub-row of the row above it (a sub-position): shaded, indented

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
    // Narrows a column (one whose texts may be cut) so that all columns fit the grid's width beside its vertical
    // scroll bar, never below nLeastChars characters: the columns right of it (amounts) stay in sight.
    void FitColumnsByNarrowing(int nCol, int nLeastChars);
    // Left edge of a column in the grid's client coordinates (after scrolling), and the header's height.
    int GetColumnLeft(int nCol) const;
    int GetHeaderHeight() const;
    // The height the grid needs to show its header and nRows rows of nLines lines each (with its frame and its
    // horizontal scroll bar where it has one).
    int GetHeightForRows(int nRows, int nLines) const;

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

    // Redraw: one cell, one row (nCol -1) or all (both -1); or a range of cells.
    void Redraw(long nRow = -1, int nCol = -1);
    void RedrawRange(long nFirstRow, int nFirstCol, long nLastRow, int nLastCol);

    // Selected rows as one range (the current row when no range is selected); FALSE when there is none.
    BOOL GetSelectedRows(long& nFirst, long& nLast) const;
    void SelectRows(long nFirst, long nLast);

    // Set at creation by the owner: its keyboard table, a setting object and the data name the grid is known by.
    void SetKeyboardTable(const std::vector<GRIDKEY>& keys) { m_keys = keys; }
    const std::vector<GRIDKEY>& GetKeyboardTable() const { return m_keys; }
    void SetSettingObject(CObject* pSettings) { m_pSettings = pSettings; }
    CObject* GetSettingObject() const { return m_pSettings; }
    void SetDataName(const CString& strName) { m_strDataName = strName; }
    const CString& GetDataName() const { return m_strDataName; }

    // Shows a menu resource (or one popup of it, nSubMenu >= 0) at the last right click, or below the current
    // cell; the owner gets GN_MENUPREPARE first and the chosen command as WM_COMMAND. FALSE when the menu is
    // unknown or nothing was chosen.
    BOOL ShowPopupMenu(UINT nIDMenu, int nSubMenu = -1);

    // Rows through the clipboard: their texts come from the owner (GN_GETROWTEXT) and go back in as new rows
    // (GN_DROPROWTEXT). Cut takes the rows out after copying them.
    BOOL CopyRows();
    BOOL CutRows();
    BOOL PasteRows();
    // Takes row texts in as new rows before nRow (the end when beyond); returns the number of rows added.
    long DropRowTexts(long nRow, const std::vector<CString>& texts);
    // The text of each row of a range, as the owner gives it.
    std::vector<CString> GetRowTexts(long nFirst, long nLast);

    // Cell input: open the editor on the current cell, whether one is open, end a pending input (commits it),
    // close it without taking its text. The open editor's window (an edit control), null when none is open.
    BOOL EditCurrentCell();
    // Tab and Shift+Tab: the next (previous) editable cell of the current row becomes current, past the row's end
    // the first (last) editable cell of the next (previous) row; with bEdit its editor opens. FALSE when there is
    // none.
    BOOL MoveToEditableCell(BOOL bForward, BOOL bEdit);
    BOOL IsEditing() const;
    void EndCellInput();
    void CancelCellInput();
    CWnd* GetCellEditor() const;
    // Inserts an empty row at nRow (the owner is told with GN_ROWINSERTED and keeps the data).
    void InsertRow(long nRow);
    // Takes count rows out from nFirst (the owner is told with GN_ROWSDELETED and has removed the data).
    void DeleteRows(long nFirst, long nCount);

    // Per row: its height in text lines (1 by default) and its flags (GRF_...).
    void SetRowLines(long nRow, int nLines);
    int GetRowLines(long nRow) const;
    // Every row back to one line (the owner measures them again as it answers their cells).
    void ResetRowLines();
    void SetRowFlags(long nRow, DWORD dwFlags);
    DWORD GetRowFlags(long nRow) const;
    // The column whose value tells the kind of a row (-1 none); the owner reads it, the grid keeps it.
    void SetRowKindColumn(int nCol) { m_nRowKindColumn = nCol; }
    int GetRowKindColumn() const { return m_nRowKindColumn; }

    // Column layout (widths) kept under a name in the application's profile; FALSE when nothing was stored
    // or no application is there.
    BOOL StoreLayout(const CString& strName) const;
    BOOL LoadLayout(const CString& strName);

    // The value shown for a cell: asks the owner (GN_GETCELL); and the text the cell shows for it.
    COleVariant GetCellValue(long nRow, int nCol);
    CString GetCellText(long nRow, int nCol);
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
    void ExtendTo(long nRow);
    BOOL HandleTableKey(UINT nChar);
    class Delegate;
    friend class Delegate;
    void EditorOpened(HWND hEdit, long nRow, int nCol);
    void EditorChanged(HWND hEdit, long nRow, int nCol);
    void EditorClosed();
    // Sends a notification about the open editor (or the window editors stand in) to the owner.
    NMGRID NotifyEditor(UINT nCode, long nRow, int nCol, HWND hEdit, COleVariant* pValue = nullptr);

    std::vector<GRIDKEY> m_keys;
    CObject* m_pSettings = nullptr;
    CString m_strDataName;
    HWND m_hEditor = nullptr;
    int m_nCommitting = 0;
    // Set while a commit comes from an editor the user typed nothing into (NMGRID::bTextKept).
    bool m_bCommitKeepsText = false;
    long m_nAnchorRow = -1;
    int m_nMenuX = -1;
    int m_nMenuY = -1;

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
