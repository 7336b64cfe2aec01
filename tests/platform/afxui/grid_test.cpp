// The virtual grid: cells come from the owner on request, edits go back to it, keys ask for rows.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "afxui/GridCtrl.h"

namespace grid_test {

constexpr UINT IDC_GRID = 500;
constexpr UINT IDC_EDIT = 501;

// An owner with rows of texts in memory; records what the grid told it.
class COwner : public CWnd
{
public:
    std::vector<std::vector<CString>> rows;
    long gets = 0;
    std::vector<std::pair<long, CString>> sets;
    std::vector<long> newRows, deleteRows, rowChanges, dblClicks;
    std::vector<int> headers;
    std::vector<std::pair<long, long>> inserted, deleted;
    CGridCtrl* grid = nullptr;
    bool refuseX = true;
    bool handleDelete = false;
    bool reloadOnSet = false; // a taken cell makes the owner give the grid its rows anew
    // Cells the grid asked for or handed back outside the rows and columns it had been given (row, column).
    std::vector<std::pair<long, int>> strays;

    // A row of the grid's width, its cells empty.
    std::vector<CString> EmptyRow() const { return std::vector<CString>(static_cast<size_t>(grid->GetColumnCount())); }

protected:
    // True when the cell is one the grid has been given (its row count and columns) and this owner holds.
    bool Given(const NMGRID* nm)
    {
        if (nm->nRow < 0 || nm->nRow >= grid->GetRowCount() || nm->nCol < 0 || nm->nCol >= grid->GetColumnCount()) {
            strays.emplace_back(nm->nRow, nm->nCol);
            return false;
        }
        return nm->nRow < static_cast<long>(rows.size()) &&
               nm->nCol < static_cast<int>(rows[static_cast<size_t>(nm->nRow)].size());
    }
    void OnGet(NMHDR* h, LRESULT* r)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        ++gets;
        if (Given(nm)) {
            if (nm->nCol == 0)
                *nm->pValue = COleVariant(nm->nRow + 1L);
            else
                *nm->pValue = COleVariant(rows[static_cast<size_t>(nm->nRow)][static_cast<size_t>(nm->nCol)]);
        }
        nm->bDone = TRUE;
        *r = 1;
    }
    void OnSet(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        CString text = AfxVariantToText(*nm->pValue);
        sets.emplace_back(nm->nRow, text);
        if ((refuseX && text == u"x") || !Given(nm)) {
            nm->bAccepted = FALSE;
            return;
        }
        rows[static_cast<size_t>(nm->nRow)][static_cast<size_t>(nm->nCol)] = text;
        nm->bDone = TRUE;
        if (reloadOnSet)
            grid->SetRowCount(static_cast<long>(rows.size()));
    }
    void OnNewRow(NMHDR* h, LRESULT*)
    {
        newRows.push_back(reinterpret_cast<NMGRID*>(h)->nRow);
        rows.push_back(EmptyRow());
        grid->SetRowCount(static_cast<long>(rows.size()));
    }
    void OnDeleteRow(NMHDR* h, LRESULT*)
    {
        deleteRows.push_back(reinterpret_cast<NMGRID*>(h)->nRow);
        reinterpret_cast<NMGRID*>(h)->bDone = handleDelete ? TRUE : FALSE;
    }
    void OnRow(NMHDR* h, LRESULT*) { rowChanges.push_back(reinterpret_cast<NMGRID*>(h)->nRow); }
    void OnDbl(NMHDR* h, LRESULT*) { dblClicks.push_back(reinterpret_cast<NMGRID*>(h)->nRow); }
    void OnHeader(NMHDR* h, LRESULT*) { headers.push_back(reinterpret_cast<NMGRID*>(h)->nCol); }
    void OnInserted(NMHDR* h, LRESULT*) { inserted.emplace_back(reinterpret_cast<NMGRID*>(h)->nRow, 1); }
    void OnDeleted(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        deleted.emplace_back(nm->nRow, nm->nCount);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_NOTIFY(GN_GETCELL, IDC_GRID, &COwner::OnGet)
ON_NOTIFY(GN_SETCELL, IDC_GRID, &COwner::OnSet)
ON_NOTIFY(GN_NEWROW, IDC_GRID, &COwner::OnNewRow)
ON_NOTIFY(GN_DELETEROW, IDC_GRID, &COwner::OnDeleteRow)
ON_NOTIFY(GN_ROWCHANGED, IDC_GRID, &COwner::OnRow)
ON_NOTIFY(GN_DBLCLICK, IDC_GRID, &COwner::OnDbl)
ON_NOTIFY(GN_HEADERCLICK, IDC_GRID, &COwner::OnHeader)
ON_NOTIFY(GN_ROWINSERTED, IDC_GRID, &COwner::OnInserted)
ON_NOTIFY(GN_ROWSDELETED, IDC_GRID, &COwner::OnDeleted)
END_MESSAGE_MAP()

class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = std::make_unique<CWinApp>(u"Gittertest");
        ASSERT_TRUE(
            m_owner.CreateEx(0, nullptr, u"grid", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 420, 260), nullptr, 0));
        ASSERT_TRUE(m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 415, 220), &m_owner, IDC_GRID));
        ASSERT_TRUE(m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 225, 200, 250), &m_owner, IDC_EDIT));
        m_owner.grid = &m_grid;
        m_grid.AddColumn(GCK_NUMBER, u"Nr.", 5, GCO_READONLY);
        m_grid.AddColumn(GCK_TEXT, u"Name", 15, GCO_EDITABLE);
        m_grid.AddColumn(GCK_TEXT, u"Ort", 12, GCO_EDITABLE | GCO_ELIDE);
        m_grid.FinishColumns();
        testgui::Activate(&m_owner);
    }
    void Fill(long n)
    {
        // Every row holds a cell for each column of the grid before the grid learns of the rows and paints them.
        m_owner.rows.clear();
        for (long i = 0; i < n; ++i) {
            std::vector<CString> row = m_owner.EmptyRow();
            row[1].Format(u"Firma %ld", i + 1);
            row[2] = i % 2 ? u"Köln" : u"Bonn";
            m_owner.rows.push_back(std::move(row));
        }
        m_grid.SetRowCount(n);
        testgui::Pump();
    }
    void TearDown() override
    {
        EXPECT_TRUE(m_owner.strays.empty()) << "the grid asked for cells it was not given";
    }
    CString Cell(long row, int col) { return AfxVariantToText(m_grid.GetCellValue(row, col)); }

    std::unique_ptr<CWinApp> m_app;
    COwner m_owner;
    CGridCtrl m_grid;
    CEdit m_edit;
};

TEST_F(GridTest, AHundredThousandRowsAskOnlyForTheCellsOnScreen)
{
    Fill(100000);
    const long afterShow = m_owner.gets;
    EXPECT_GT(afterShow, 0);
    EXPECT_LT(afterShow, 3000) << "only the visible rows are asked for";
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentRow(0);
    const long before = m_owner.gets;
    // A page down, then a jump to the last row: the rows in between are never asked for.
    m_grid.SendMessage(WM_KEYDOWN, VK_NEXT);
    m_grid.SetCurrentRow(99999);
    testgui::Pump();
    EXPECT_EQ(m_grid.GetCurrentRow(), 99999);
    EXPECT_EQ(m_grid.GetBottomRow(), 99999);
    EXPECT_LT(m_owner.gets - before, 3000);
    EXPECT_EQ(Cell(99999, 1), u"Firma 100000");
    testgui::Shot(&m_owner, "grid_last_rows");
}

TEST_F(GridTest, KeysMoveTheCurrentRowAndAskForNewAndDeletedRows)
{
    Fill(3);
    ASSERT_TRUE(testgui::Focus(&m_grid));
    testgui::PressKey(VK_DOWN);
    EXPECT_EQ(m_grid.GetCurrentRow(), 0) << "the first Down enters the first row";
    testgui::PressKey(VK_DOWN);
    testgui::PressKey(VK_DOWN);
    EXPECT_EQ(m_grid.GetCurrentRow(), 2);
    EXPECT_EQ(m_owner.rowChanges, (std::vector<long>{0, 1, 2}));
    // Down on the last row asks for a new one; the owner adds it and the cursor goes there.
    testgui::PressKey(VK_DOWN);
    EXPECT_EQ(m_owner.newRows, (std::vector<long>{3}));
    EXPECT_EQ(m_grid.GetRowCount(), 4);
    EXPECT_EQ(m_grid.GetCurrentRow(), 3);
    testgui::PressKey(VK_UP);
    testgui::PressKey(VK_DELETE);
    m_owner.handleDelete = true;
    testgui::PressKey(VK_F6);
    m_owner.handleDelete = false;
    EXPECT_EQ(m_owner.deleteRows, (std::vector<long>{2, 2})) << "F6 and Delete both ask to delete the current row";
    EXPECT_EQ(m_grid.GetRowCount(), 4) << "the owner took the request";
    // Return on a read-only cell chooses the row.
    testgui::PressKey(VK_HOME);
    EXPECT_EQ(m_grid.GetCurrentColumn(), 0);
    testgui::PressKey(VK_RETURN);
    EXPECT_EQ(m_owner.dblClicks, (std::vector<long>{2}));

    // Another window can send the arrow keys: the cursor moves while the focus stays there.
    ASSERT_TRUE(testgui::Focus(&m_edit));
    m_grid.SendMessage(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(m_grid.GetCurrentRow(), 1);
    EXPECT_EQ(testgui::FocusWnd(), &m_edit);

    m_grid.ClearSelection();
    EXPECT_EQ(m_grid.GetCurrentRow(), -1);
    m_grid.SetCurrentRow(1);
    EXPECT_EQ(m_owner.rowChanges.back(), 1) << "a row set by the owner is not told back";
    EXPECT_EQ(m_owner.rowChanges.size(), 6u);
}

TEST_F(GridTest, TypedCellsGoToTheOwnerWhoMayRefuseThem)
{
    Fill(2);
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentCell(1, 1);
    testgui::Type(u"Meier");
    EXPECT_TRUE(m_grid.IsEditing());
    testgui::PressKey(VK_RETURN);
    EXPECT_FALSE(m_grid.IsEditing());
    ASSERT_EQ(m_owner.sets.size(), 1u);
    EXPECT_EQ(m_owner.sets[0], std::make_pair(1L, CString(u"Meier")));
    EXPECT_EQ(Cell(1, 1), u"Meier");

    // A refused value: the owner keeps its text.
    m_grid.SetCurrentCell(0, 2);
    testgui::Type(u"x");
    m_grid.EndCellInput();
    EXPECT_FALSE(m_grid.IsEditing());
    ASSERT_EQ(m_owner.sets.size(), 2u);
    EXPECT_EQ(Cell(0, 2), u"Bonn");

    // The read-only column cannot be edited; the owner can close or open single cells.
    m_grid.SetCurrentCell(0, 0);
    EXPECT_FALSE(m_grid.EditCurrentCell());
    m_grid.SetCellEditable(0, 1, FALSE);
    m_grid.SetCellEditable(1, 0, TRUE);
    EXPECT_FALSE(m_grid.IsCellEditable(0, 1));
    EXPECT_TRUE(m_grid.IsCellEditable(1, 0));
    EXPECT_TRUE(m_grid.IsCellEditable(1, 1));
    testgui::Shot(&m_owner, "grid_edited");
}

// What Qt says on the console while a test runs.
std::vector<QString> g_qtSaid;
void KeepQtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_qtSaid.push_back(message);
}

// An owner that gives the grid its rows anew when it takes a cell (as the positions grid does after a price): the
// value is taken and the editor closed, after Return and after the owner's own end of the input, and Qt has nothing
// to say about closing an editor that is none of the view's (the reload released it).
TEST_F(GridTest, AnOwnerThatLoadsItsRowsAgainWhenItTakesACellLeavesTheConsoleQuiet)
{
    Fill(2);
    m_owner.reloadOnSet = true;
    g_qtSaid.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepQtMessage);
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentCell(0, 1);
    testgui::Type(u"Meier");
    testgui::PressKey(VK_RETURN);
    testgui::Pump();
    EXPECT_FALSE(m_grid.IsEditing());
    m_grid.SetCurrentCell(1, 2);
    testgui::Type(u"Trier");
    m_grid.EndCellInput();
    testgui::Pump();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(m_grid.IsEditing());
    EXPECT_EQ(Cell(0, 1), u"Meier");
    EXPECT_EQ(Cell(1, 2), u"Trier");
    for (const QString& said : g_qtSaid)
        EXPECT_FALSE(said.contains(QStringLiteral("closeEditor"))) << said.toStdString();
}

// Tab out of any cell editor, a one-line one or the several-line one of a long text, takes the typed text along and
// opens the next editable cell, past the row's end the next row's first; Shift+Tab goes back; without an editor Tab
// moves the current cell. Nothing typed is dropped on the way.
TEST_F(GridTest, TabTakesTheTypedTextAlongToTheNextEditableCell)
{
    m_grid.AddColumn(GCK_TEXT, u"Text", 20, GCO_EDITABLE | GCO_LONGTEXT);
    m_grid.FinishColumns();
    Fill(2);
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentCell(0, 1);
    struct Step
    {
        const char16_t* typed;
        UINT key; // VK_TAB, or 0 for Shift+Tab
        long row;
        int col;
    };
    const Step steps[] = {
        {u"Meier", VK_TAB, 0, 2}, {u"Köln", VK_TAB, 0, 3}, {u"Langtext", VK_TAB, 1, 1}, {u"Zwei", 0, 0, 3},
    };
    for (const Step& step : steps) {
        testgui::Type(step.typed);
        ASSERT_TRUE(m_grid.IsEditing()) << CString(step.typed).ToUtf8();
        if (step.key == VK_TAB) {
            testgui::PressKey(VK_TAB);
        } else {
            QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &back);
            testgui::Pump();
        }
        EXPECT_EQ(m_grid.GetCurrentRow(), step.row) << CString(step.typed).ToUtf8();
        EXPECT_EQ(m_grid.GetCurrentColumn(), step.col) << CString(step.typed).ToUtf8();
        EXPECT_TRUE(m_grid.IsEditing()) << "the next cell's editor is open";
    }
    m_grid.CancelCellInput();
    EXPECT_EQ(Cell(0, 1), u"Meier");
    EXPECT_EQ(Cell(0, 2), u"Köln");
    EXPECT_EQ(Cell(0, 3), u"Langtext");
    EXPECT_EQ(Cell(1, 1), u"Zwei");
    // Without an editor Tab moves the current cell only, over the read-only first column.
    m_grid.SetCurrentCell(0, 3);
    ASSERT_TRUE(testgui::Focus(&m_grid));
    testgui::PressKey(VK_TAB);
    EXPECT_FALSE(m_grid.IsEditing());
    EXPECT_EQ(m_grid.GetCurrentRow(), 1);
    EXPECT_EQ(m_grid.GetCurrentColumn(), 1);
    EXPECT_EQ(testgui::FocusWnd(), &m_grid) << "the keyboard stays in the grid";
    testgui::Shot(&m_owner, "grid_tabbed");
}

// The owner is asked only for cells of the rows and columns it has given the grid: not for a cell asked for from
// outside them, not for a column added and not yet finished, not for rows taken away while an editor is open.
// A key typed on a cell that holds more than its one line shows (a long text, a text shown whole, a text of several
// lines) opens the editor on that text with the key added at its end; Escape gives the text back as it was. A cell
// of one line is replaced by what is typed, as before.
TEST_F(GridTest, AKeyTypedOnACellOfSeveralLinesAddsToItsText)
{
    m_grid.AddColumn(GCK_TEXT, u"Langtext", 20, GCO_EDITABLE | GCO_LONGTEXT);
    m_grid.AddColumn(GCK_TEXT, u"Bemerkung", 12, GCO_EDITABLE | GCO_FULLTEXT);
    m_grid.FinishColumns();
    Fill(1);
    m_owner.rows[0][1] = u"Erste Zeile\r\nzweite Zeile";
    m_owner.rows[0][3] = u"Rohr DN 20\r\nverzinkt, mit Formstücken";
    m_owner.rows[0][4] = u"ganz zu lesen";
    m_grid.Redraw(0);
    testgui::Pump();
    struct Case
    {
        int col;
        CString before;
        CString after; // the cell after "Z", Tab
    };
    const Case cases[] = {
        {1, u"Erste Zeile\r\nzweite Zeile", u"Erste Zeile\r\nzweite ZeileZ"}, // a one-line column, two lines held
        {2, u"Bonn", u"Z"},                                                   // one line: replaced
        {3, u"Rohr DN 20\r\nverzinkt, mit Formstücken", u"Rohr DN 20\r\nverzinkt, mit FormstückenZ"},
        {4, u"ganz zu lesen", u"ganz zu lesenZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        ASSERT_TRUE(testgui::Focus(&m_grid));
        m_grid.SetCurrentCell(0, c.col);
        testgui::Pump();
        // Escape gives the text back.
        testgui::Type(u"Q");
        ASSERT_TRUE(m_grid.IsEditing());
        testgui::PressKey(VK_ESCAPE);
        testgui::Pump();
        EXPECT_FALSE(m_grid.IsEditing());
        EXPECT_EQ(Cell(0, c.col), c.before);
        // The key and Tab: the text with the key.
        ASSERT_TRUE(testgui::Focus(&m_grid));
        testgui::Type(u"Z");
        ASSERT_TRUE(m_grid.IsEditing());
        testgui::PressKey(VK_TAB);
        testgui::Pump();
        if (m_grid.IsEditing())
            m_grid.CancelCellInput();
        testgui::Pump();
        EXPECT_EQ(m_owner.rows[0][static_cast<size_t>(c.col)], c.after);
    }
    testgui::Shot(&m_owner, "grid_typed_on_long_text");
}

TEST_F(GridTest, TheOwnerIsAskedOnlyForCellsItHasGiven)
{
    Fill(3);
    QTableView* view = qobject_cast<QTableView*>(testgui::Widget(&m_grid));
    ASSERT_NE(view, nullptr);
    const long before = m_owner.gets;
    const std::pair<long, int> outside[] = {{-1, 1}, {3, 1}, {100000, 0}, {0, -1}, {0, 3}, {2, 99}};
    for (const auto& [row, col] : outside) {
        EXPECT_TRUE(m_grid.GetCellValue(row, col).IsEmptyOrNull()) << row << "," << col;
        EXPECT_EQ(m_grid.GetCellText(row, col), u"") << row << "," << col;
    }
    EXPECT_EQ(m_owner.gets, before) << "nobody asked the owner";

    // A column added is asked for once the owner finished the columns, and the rows hold it.
    m_grid.AddColumn(GCK_TEXT, u"Neu", 8, GCO_EDITABLE);
    view->viewport()->repaint();
    testgui::Pump();
    EXPECT_TRUE(m_grid.GetCellValue(0, 3).IsEmptyOrNull());
    for (auto& row : m_owner.rows)
        row.push_back(u"neu");
    m_grid.FinishColumns();
    view->viewport()->repaint();
    testgui::Pump();
    EXPECT_EQ(Cell(2, 3), u"neu");

    // Rows taken away while the last one is edited: its typed text goes nowhere, the rest are still asked for.
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentCell(2, 1);
    testgui::Type(u"Meier");
    ASSERT_TRUE(m_grid.IsEditing());
    m_owner.rows.resize(1);
    m_grid.SetRowCount(1);
    view->viewport()->repaint();
    testgui::Pump();
    m_grid.EndCellInput();
    testgui::Pump();
    EXPECT_EQ(Cell(0, 1), u"Firma 1");
    EXPECT_TRUE(m_grid.GetCellValue(2, 1).IsEmptyOrNull());
    for (const auto& [row, text] : m_owner.sets)
        EXPECT_LT(row, 1) << text.ToUtf8();
}

// Rows measured tall are measured again from one line when the owner asks (its view changed).
TEST_F(GridTest, RowHeightsStartAgainFromOneLine)
{
    Fill(3);
    m_grid.SetRowLines(0, 4);
    m_grid.SetRowLines(2, 2);
    QTableView* view = qobject_cast<QTableView*>(testgui::Widget(&m_grid));
    ASSERT_NE(view, nullptr);
    const int one = view->rowHeight(1);
    EXPECT_GT(view->rowHeight(0), 3 * one);
    m_grid.ResetRowLines();
    for (long row = 0; row < 3; ++row) {
        EXPECT_EQ(m_grid.GetRowLines(row), 1);
        EXPECT_EQ(view->rowHeight(static_cast<int>(row)), one);
    }
}

TEST_F(GridTest, HeaderClicksAndColumnLayoutsAreKept)
{
    Fill(5);
    m_grid.Notify(GN_HEADERCLICK, -1, 2);
    EXPECT_EQ(m_owner.headers, (std::vector<int>{2}));
    EXPECT_GT(m_grid.GetColumnLeft(1), m_grid.GetColumnLeft(0));
    EXPECT_EQ(m_grid.GetColumnLeft(1) - m_grid.GetColumnLeft(0), m_grid.GetColumnWidth(0));

    // From a profile without this layout (an earlier run of this test in the process stored one).
    m_app->WriteProfileString(u"GridLayouts\\Test", nullptr, nullptr);
    EXPECT_FALSE(m_grid.LoadLayout(u"\\Test")) << "nothing stored yet";
    const int original = m_grid.GetColumnWidth(1);
    m_grid.SetColumnWidth(1, 211);
    ASSERT_TRUE(m_grid.StoreLayout(u"\\Test"));
    m_grid.SetColumnWidth(1, original);
    ASSERT_TRUE(m_grid.LoadLayout(u"\\Test"));
    EXPECT_EQ(m_grid.GetColumnWidth(1), 211);
    // A broken stored width is ignored rather than hiding the column.
    m_app->WriteProfileString(u"GridLayouts\\Test", u"Widths", u"0;abc");
    m_grid.LoadLayout(u"\\Test");
    EXPECT_GT(m_grid.GetColumnWidth(0), 8);
    EXPECT_EQ(m_grid.GetColumnWidth(1), 211);
}

} // namespace grid_test

namespace grid_test {

// A locked row's cells stay locked where that row goes, and no other row takes its settings: not the row that
// moves up into its place, nor the row of the same number in the next set of rows (the next title's positions).
TEST_F(GridTest, CellsKeepTheirEditabilityAndStateWithTheirRow)
{
    Fill(4);
    m_grid.SetCellEditable(1, 1, FALSE);
    m_grid.SetCellState(1, 2, GCS_MARKED);
    m_grid.SetCellEditable(3, 2, FALSE);
    m_owner.rows.insert(m_owner.rows.begin(), {u"", u"Neu", u""});
    m_grid.InsertRow(0);
    EXPECT_FALSE(m_grid.IsCellEditable(2, 1)) << "the locked row moved down";
    EXPECT_EQ(m_grid.GetCellState(2, 2), GCS_MARKED);
    EXPECT_TRUE(m_grid.IsCellEditable(1, 1)) << "the row now above it is as its column says";
    EXPECT_EQ(m_grid.GetCellState(1, 2), GCS_NORMAL);
    m_owner.rows.erase(m_owner.rows.begin() + 2);
    m_grid.DeleteRows(2, 1);
    EXPECT_TRUE(m_grid.IsCellEditable(2, 1)) << "the row moved up into the deleted one's place";
    EXPECT_EQ(m_grid.GetCellState(2, 2), GCS_NORMAL);
    EXPECT_FALSE(m_grid.IsCellEditable(3, 2)) << "the last row's setting moved up with it";
    Fill(4);
    for (long row = 0; row < 4; ++row) {
        EXPECT_TRUE(m_grid.IsCellEditable(row, 1)) << row;
        EXPECT_TRUE(m_grid.IsCellEditable(row, 2)) << row;
        EXPECT_EQ(m_grid.GetCellState(row, 2), GCS_NORMAL) << row;
    }
    EXPECT_FALSE(m_grid.IsCellEditable(0, 0)) << "a read-only column stays so";
}

TEST_F(GridTest, RowsCarryHeightsAndFlagsThroughInsertsAndDeletes)
{
    Fill(5);
    m_grid.SetRowLines(1, 3);
    m_grid.SetRowFlags(3, GRF_SUBROW);
    m_grid.SetRowKindColumn(0);
    EXPECT_EQ(m_grid.GetRowKindColumn(), 0);
    EXPECT_EQ(m_grid.GetRowLines(1), 3);
    EXPECT_EQ(m_grid.GetRowLines(0), 1);
    // An inserted row pushes the settings below it down; deleted rows take theirs along.
    m_owner.rows.insert(m_owner.rows.begin() + 1, {u"", u"Neu", u""});
    m_grid.InsertRow(1);
    EXPECT_EQ(m_grid.GetRowCount(), 6);
    EXPECT_EQ(m_grid.GetRowLines(2), 3);
    EXPECT_EQ(m_grid.GetRowFlags(4), GRF_SUBROW);
    EXPECT_EQ(AfxVariantToText(m_grid.GetCellValue(1, 1)), u"Neu");
    m_owner.rows.erase(m_owner.rows.begin() + 1, m_owner.rows.begin() + 3);
    m_grid.DeleteRows(1, 2);
    EXPECT_EQ(m_grid.GetRowCount(), 4);
    EXPECT_EQ(m_grid.GetRowLines(1), 1) << "the tall row went";
    EXPECT_EQ(m_grid.GetRowFlags(2), GRF_SUBROW);
    EXPECT_EQ(m_grid.GetRowFlags(4), 0u);
    m_grid.DeleteRows(3, 10);
    EXPECT_EQ(m_grid.GetRowCount(), 3) << "no more than there are";
    EXPECT_EQ(m_owner.inserted, (std::vector<std::pair<long, long>>{{1, 1}}));
    EXPECT_EQ(m_owner.deleted, (std::vector<std::pair<long, long>>{{1, 2}, {3, 1}}));
    // A new row count starts the rows afresh.
    m_grid.SetRowCount(3);
    EXPECT_EQ(m_grid.GetRowFlags(2), 0u);
    m_grid.SetRowLines(0, 2);
    m_grid.SetRowFlags(1, GRF_SUBROW);
    testgui::Pump();
    testgui::Shot(&m_owner, "grid_rows");
}

// The grid fills in its lines itself; they must be the pixels the table view's own pen gives, wherever the view
// stands and whatever part of it is painted.
TEST_F(GridTest, GridLinesAreThePixelsOfTheTableViewsOwnLines)
{
    Fill(60);
    m_grid.SetRowLines(2, 3);
    m_grid.SetRowFlags(4, GRF_SUBROW);
    m_grid.SetCellState(5, 1, GCS_MARKED);
    m_grid.SetColumnWidth(2, 300); // wider than the view: it scrolls sideways
    m_grid.SetCurrentRow(3);
    testgui::Pump();
    auto* view = qobject_cast<QTableView*>(testgui::Widget(&m_grid));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->gridStyle(), Qt::NoPen);
    QWidget* port = view->viewport();
    const QRect all = port->rect();
    const auto render = [&](const QRegion& region) {
        QImage image(port->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        port->render(&image, QPoint(), region);
        return image;
    };
    struct Case
    {
        const char* name;
        int scrollX, scrollY;
        bool hideMiddle;
        QRegion region;
    };
    const Case cases[] = {
        {"whole", 0, 0, false, QRegion(all)},
        {"two odd rectangles", 0, 0, false, QRegion(QRect(10, 7, 120, 30)) + QRegion(QRect(150, 40, 90, 55))},
        {"scrolled both ways", 37, 5, false, QRegion(all)},
        {"scrolled, a strip at the bottom", 37, 5, false, QRegion(QRect(0, all.height() - 13, all.width(), 13))},
        {"a hidden column", 0, 2, true, QRegion(all)},
        {"below the last row", 0, 58, false, QRegion(all)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setColumnHidden(1, c.hideMiddle);
        view->horizontalScrollBar()->setValue(c.scrollX);
        view->verticalScrollBar()->setValue(c.scrollY);
        testgui::Pump();
        const QImage filled = render(c.region);
        view->setGridStyle(Qt::SolidLine); // the view's own lines
        const QImage stroked = render(c.region);
        view->setGridStyle(Qt::NoPen);
        ASSERT_EQ(filled.size(), stroked.size());
        long differ = 0;
        for (int y = 0; y < filled.height(); ++y)
            for (int x = 0; x < filled.width(); ++x)
                differ += filled.pixel(x, y) != stroked.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
    // And the lines are there: the pixel under the first row's cells has the grid's colour, not the cells'.
    view->setColumnHidden(1, false);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    testgui::Pump();
    const QImage image = render(QRegion(all));
    const int lineY = view->rowViewportPosition(0) + view->rowHeight(0) - 1;
    const int x = view->columnViewportPosition(1) + 5;
    EXPECT_NE(image.pixel(x, lineY), image.pixel(x, lineY - 2));
    EXPECT_EQ(image.pixel(x, lineY), image.pixel(view->columnViewportPosition(1) - 1, lineY - 2))
        << "the row's line and the column's line have one colour";
}

} // namespace grid_test

namespace grid_test {

// A column is never narrower than its heading: an amount column of a few characters under "Gesamt Netto" shows its
// whole heading (a column of no width is not widened).
TEST(GridColumns, AColumnIsAtLeastAsWideAsItsHeading)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"grid", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 420, 200), nullptr, 0));
    CGridCtrl grid;
    ASSERT_TRUE(grid.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 415, 190), &owner, 1));
    grid.AddColumn(GCK_AMOUNT, u"Gesamt Netto", 3, GCO_READONLY);
    grid.AddColumn(GCK_TEXT, u"Versteckt mit langer Überschrift", 0, GCO_READONLY);
    grid.AddColumn(GCK_TEXT, u"Ort", 20, GCO_READONLY);
    grid.FinishColumns();
    auto* view = qobject_cast<QTableView*>(testgui::Widget(&grid));
    ASSERT_NE(view, nullptr);
    const int heading = view->fontMetrics().horizontalAdvance(QStringLiteral("Gesamt Netto"));
    EXPECT_GT(grid.GetColumnWidth(0), heading);
    EXPECT_LT(grid.GetColumnWidth(1), view->fontMetrics().horizontalAdvance(QStringLiteral("Versteckt mit langer")))
        << "a column of no width is not widened to its heading";
    EXPECT_EQ(grid.GetColumnWidth(2), 20 * std::max(view->fontMetrics().averageCharWidth(),
                                                    view->fontMetrics().horizontalAdvance(u'0')) +
                                          10);
    owner.DestroyWindow();
}

} // namespace grid_test
