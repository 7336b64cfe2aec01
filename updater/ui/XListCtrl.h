// The update list: a report list that draws every cell itself. Each row can be enabled or disabled, each cell has
// its own colours and may carry a check box; a heading row is bold, skipped by the keyboard and underlined by a
// colour gradient; a column's header may carry a check box that checks or unchecks the whole column. While the
// list is empty it shows a centred text.
//
// Check box states: 0 = a box that is hidden (not drawn, not hit, not changed by the header box), 1 = unchecked,
// 2 = checked. A cell without a box answers 0 as well.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "updater/ui/ThemeDrawing.h"

class QScrollBar;

inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

class CXListCtrl : public QWidget
{
public:
    explicit CXListCtrl(QWidget* parent = nullptr);
    ~CXListCtrl() override;

    // A column; image 1 or 2 gives its header a check box in that state.
    int InsertColumn(int col, const CString& text, int format = LVCFMT_LEFT, int width = 80, int subItem = -1,
                     int image = 0);
    int GetColumns() const { return static_cast<int>(m_columns.size()); }
    int GetColumnWidth(int col) const;

    // A row with its text in column 0; its index, -1 when it cannot be inserted.
    int InsertItem(int item, const CString& text);
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    BOOL SetItemText(int item, int col, const CString& text);
    // -1 for a colour takes the list's default (window text, window).
    BOOL SetItemText(int item, int col, const CString& text, COLORREF textColour, COLORREF backColour);
    CString GetItemText(int item, int col) const;
    COLORREF GetItemTextColour(int item, int col) const;

    BOOL SetCheckbox(int item, int col, int state);
    BOOL SetCheckboxState(int item, int col, int state);
    int GetCheckbox(int item, int col) const;
    bool HasCheckbox(int item, int col) const;

    BOOL SetItemEnabled(int item, BOOL enabled);
    BOOL GetItemEnabled(int item) const;
    BOOL SetHeadingRow(int item, BOOL on);
    BOOL GetHeadingRow(int item) const;
    BOOL SetBold(int item, int col, BOOL bold);
    BOOL SetItemUserData(int item, void* data);
    void* GetItemUserData(int item) const;

    void SetEmptyText(const CString& text);
    CString GetEmptyText() const { return m_emptyText; }
    BOOL DeleteAllItems();
    BOOL SelectItem(int item, BOOL ensureVisible);
    int GetFirstSelectedItem() const { return m_selected; }

    int GetHeaderCheckbox(int col) const;
    BOOL SetHeaderCheckbox(int col, int state);
    // Rows with a box in the column whose state is 2 or 0.
    int CountCheckedItems(int col) const;
    // Set by the first box the user changes, never cleared.
    bool IsModified() const { return m_modified; }

    // Where things are, in the list's own coordinates (for tests and the window's layout).
    QRect CellRect(int item, int col) const;
    QRect CheckboxRect(int item, int col) const;
    QRect HeaderCheckboxRect(int col) const;
    int HeaderHeight() const;
    int RowHeight() const;

    // The window's handlers: a box the user clicked (row -1 for the header box of the column; the rows still have
    // their old states), and a new selected row.
    std::function<void(int item, int col)> onCheckboxClicked;
    std::function<void(int item)> onSelectionChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Cell
    {
        CString text;
        bool bold = false;
        COLORREF textColour = static_cast<COLORREF>(-1);
        COLORREF backColour = static_cast<COLORREF>(-1);
        int box = -1; // -1 none, else its state
    };
    struct Row
    {
        std::vector<Cell> cells;
        bool enabled = true;
        bool heading = false;
        void* userData = nullptr;
    };
    struct Column
    {
        CString text;
        int format = LVCFMT_LEFT;
        int width = 80;
        int box = -1;
    };

    bool ValidCell(int item, int col) const;
    int RowAt(int y) const;
    int ColumnAt(int x) const;
    int ColumnLeft(int col) const;
    int VisibleRows() const;
    int FirstRowY() const;
    void UpdateScrollBar();
    void EnsureVisible(int item);
    void SetSelection(int item);
    void ToggleRowBox(int item, int col);
    void OnHeaderCheckboxClicked(int col);
    void DrawCheckbox(QPainter& p, const QRect& box, int state, bool enabled, bool hot, bool pressed);
    void DrawRow(QPainter& p, int item, int y);
    void DrawHeader(QPainter& p);

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    int m_selected = -1;
    bool m_modified = false;
    CString m_emptyText;
    int m_pressedRow = -1, m_pressedCol = -1;
    int m_hotRow = -1, m_hotCol = -1;
    int m_headerPressed = -1;
    int m_headerHot = -1;
    QScrollBar* m_pScroll = nullptr;
    CXThemeHelper m_theme;
    HTHEME m_buttonTheme = nullptr;
    HTHEME m_headerTheme = nullptr;
    CGradientRender m_gradient;
};
