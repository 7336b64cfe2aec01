// What the grid offers an owner beyond cells: its keyboard table, popup menus from menu resources, row texts
// through the clipboard and drops, cell editors the owner can work on, German numbers.
#include <memory>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QWidget>
#include <QKeyEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afx/AfxGermanNumber.h"
#include "afxui/AfxWin.h"
#include "afxui/CMenu.h"
#include "afxui/GridCtrl.h"
#include "win32/QtString.h"

namespace grid_owner_test {

// The grid is created with this id and every ON_NOTIFY entry below names it, so changing one
// without the other leaves the owner's handlers unreached.
constexpr UINT IDC_GRID = 600;
// Only this menu id is registered, in the popup test; 9999 there stands for an id with no menu
// behind it.
constexpr UINT IDM_TEST = 9601;

// The owner keeps the rows in two parallel vectors, where row r is names[r] and prices[r], and
// records what the grid told it in public fields the tests read.
class COwner : public CWnd
{
public:
    // OnInserted, OnDeleted and OnDrop change names and prices together, so both vectors stay as
    // long as the grid's row count.
    std::vector<CString> names;
    std::vector<double> prices;
    std::vector<UINT> commands;
    // Every value the grid handed to OnSet is kept in order, including the ones the owner refused.
    std::vector<COleVariant> setValues;
    std::vector<std::pair<long, long>> deleted;
    std::vector<CString> editorTexts; // what the owner read from the editor at each change
    // Both counters come from GN_EDITSTART: a notification that carries an editor counts as a
    // start, one without an editor counts as an end.
    int editStarts = 0;
    int editEnds = 0;
    CWnd* lastEditor = nullptr;
    // When this is true, OnDeleteRow marks the request as done, so the grid keeps the row.
    bool handleDelete = false;
    bool checkB = false;
    int prepared = 0;
    // This is how many part rows OnDrop adds below each dropped row, and it is reported back to
    // the grid through nCount.
    long extraOnDrop = 0;
    CGridCtrl* grid = nullptr;

protected:
    // Column 0 gets the name and any other column gets the price. For example, row 0 column 1
    // gives 1234.5, which the grid shows as "1.234,50". A row past names leaves pValue untouched
    // but is still marked done.
    void OnGet(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        const auto r = static_cast<size_t>(nm->nRow);
        if (r < names.size())
            *nm->pValue = nm->nCol == 0 ? COleVariant(names[r]) : COleVariant(prices[r]);
        nm->bDone = TRUE;
    }
    // The value is recorded before it is checked. Column 0 takes any value as text, and the price
    // column takes only doubles. Typed text such as "abc" arrives as a string and is refused
    // through bAccepted, so the price stays as it was. r is not checked against the vector size.
    void OnSet(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        setValues.push_back(*nm->pValue);
        const auto r = static_cast<size_t>(nm->nRow);
        if (nm->nCol == 0)
            names[r] = AfxVariantToText(*nm->pValue);
        else if (nm->pValue->vt == VT_R8)
            prices[r] = nm->pValue->dblVal;
        else
            nm->bAccepted = FALSE;
        nm->bDone = TRUE;
    }
    // One empty row is added at nRow for each notification, which keeps both vectors aligned with
    // the grid.
    void OnInserted(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        names.insert(names.begin() + nm->nRow, CString());
        prices.insert(prices.begin() + nm->nRow, 0.0);
    }
    // The rows from nRow to nRow+nCount are erased. Cutting rows 0 and 1, for example, arrives
    // here as (0, 2).
    void OnDeleted(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        deleted.emplace_back(nm->nRow, nm->nCount);
        names.erase(names.begin() + nm->nRow, names.begin() + nm->nRow + nm->nCount);
        prices.erase(prices.begin() + nm->nRow, prices.begin() + nm->nRow + nm->nCount);
    }
    // Leaving bDone unset lets the grid delete the row itself; that deletion then comes back
    // through OnDeleted.
    void OnDeleteRow(NMHDR* h, LRESULT*)
    {
        if (handleDelete)
            reinterpret_cast<NMGRID*>(h)->bDone = TRUE;
    }
    // The row text has the form "name|price", with a German price to two places: Rohr and 1234.5
    // give "Rohr|1.234,50". OnDrop reads this same form.
    void OnRowText(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        *nm->pValue = COleVariant(names[static_cast<size_t>(nm->nRow)] + u"|" + AfxFormatGermanNumber(prices[static_cast<size_t>(nm->nRow)], 2));
    }
    // The text is split at the first bar: the left part becomes the name, and the rest is parsed
    // as a German number into the price. r indexes the vectors directly, so the row must already
    // be there when this is called.
    void OnDrop(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        const CString text = AfxVariantToText(*nm->pValue);
        const int bar = text.Find(u'|');
        const auto r = static_cast<size_t>(nm->nRow);
        names[r] = text.Left(bar);
        AfxParseGermanNumber(text.Mid(bar + 1), prices[r]);
        // A row that brings parts along: the owner adds them below and says how many.
        for (long i = 0; i < extraOnDrop; ++i) {
            names.insert(names.begin() + nm->nRow + 1 + i, names[r] + u" Teil");
            prices.insert(prices.begin() + nm->nRow + 1 + i, 0.0);
        }
        // The grid adds this count to its own rows: one dropped text plus one part makes
        // DropRowTexts return 2, and the row count goes from 5 to 7.
        nm->nCount = extraOnDrop;
    }
    void OnEditStart(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        if (nm->pEdit) {
            ++editStarts;
            lastEditor = nm->pEdit;
        } else {
            ++editEnds;
        }
    }
    // Each change records the editor text plus "@" and the selection start. "Rohra@5", for
    // example, means the caret sits after five characters. The editor is taken to be an edit
    // window.
    void OnEditChange(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        CString text;
        nm->pEdit->GetWindowText(text);
        int start = 0;
        int end = 0;
        static_cast<CEdit*>(nm->pEdit)->GetSel(start, end);
        CString caret;
        caret.Format(u"@%d", start);
        editorTexts.push_back(text + caret);
    }
    // The first menu item is renamed after the current row; nRow indexes names without a check, so
    // a valid row must be current. With cell (2,1) current, the item reads "Erster: Muffe".
    void OnPrepare(NMHDR* h, LRESULT*)
    {
        auto* nm = reinterpret_cast<NMGRID*>(h);
        ++prepared;
        nm->pMenu->ModifyMenuText(0, CString(u"Erster: ") + names[static_cast<size_t>(nm->nRow)]);
    }
    // Every command from 1000 to 1099 is recorded. The two update handlers set the check mark for
    // 1002 and gray out 1003.
    void OnCommandRange(UINT id) { commands.push_back(id); }
    void OnUpdateB(CCmdUI* ui) { ui->SetCheck(checkB ? 1 : 0); }
    void OnUpdateC(CCmdUI* ui) { ui->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_NOTIFY(GN_GETCELL, IDC_GRID, &COwner::OnGet)
ON_NOTIFY(GN_SETCELL, IDC_GRID, &COwner::OnSet)
ON_NOTIFY(GN_ROWINSERTED, IDC_GRID, &COwner::OnInserted)
ON_NOTIFY(GN_ROWSDELETED, IDC_GRID, &COwner::OnDeleted)
ON_NOTIFY(GN_DELETEROW, IDC_GRID, &COwner::OnDeleteRow)
ON_NOTIFY(GN_GETROWTEXT, IDC_GRID, &COwner::OnRowText)
ON_NOTIFY(GN_DROPROWTEXT, IDC_GRID, &COwner::OnDrop)
ON_NOTIFY(GN_EDITSTART, IDC_GRID, &COwner::OnEditStart)
ON_NOTIFY(GN_EDITCHANGE, IDC_GRID, &COwner::OnEditChange)
ON_NOTIFY(GN_MENUPREPARE, IDC_GRID, &COwner::OnPrepare)
ON_COMMAND_RANGE(1000, 1099, &COwner::OnCommandRange)
ON_UPDATE_COMMAND_UI(1002, &COwner::OnUpdateB)
ON_UPDATE_COMMAND_UI(1003, &COwner::OnUpdateC)
END_MESSAGE_MAP()

class GridOwnerTest : public ::testing::Test
{
protected:
    // The columns are finished and the vectors filled before SetRowCount, so the grid's first cell
    // requests already find data.
    void SetUp() override
    {
        m_app = std::make_unique<CWinApp>(u"Gittertest");
        ASSERT_TRUE(
            m_owner.CreateEx(0, nullptr, u"grid", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 460, 300), nullptr, 0));
        ASSERT_TRUE(m_grid.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 455, 290), &m_owner, IDC_GRID));
        m_owner.grid = &m_grid;
        m_grid.AddColumn(GCK_TEXT, u"Text", 25, GCO_EDITABLE | GCO_LONGTEXT);
        m_grid.AddColumn(GCK_AMOUNT, u"EP", 10, GCO_EDITABLE | GCO_NUMERIC);
        m_grid.FinishColumns();
        m_owner.names = {u"Rohr", u"Bogen", u"Muffe"};
        m_owner.prices = {1234.5, 2.25, 0.0};
        m_grid.SetRowCount(3);
        testgui::Activate(&m_owner);
    }
    // The popup test's hook captures a local vector by reference, so the hook is cleared here to
    // keep it from outliving that test.
    void TearDown() override { AfxSetPopupMenuHook(nullptr); }
    // This returns the grid's formatted text for a cell; a price of 2.25, for example, reads
    // "2,25".
    CString Cell(long row, int col) { return m_grid.GetCellText(row, col); }

    std::unique_ptr<CWinApp> m_app;
    COwner m_owner;
    CGridCtrl m_grid;
};

TEST_F(GridOwnerTest, KeyboardTableSendsCommandsAndF6DeletesUnlessTheOwnerTakesIt)
{
    // Each entry gives the modifier flags, the key and the command to send: Ctrl+C sends 1010, F8
    // sends 1011 and Shift+Tab sends 1017.
    m_grid.SetKeyboardTable({{GKF_CONTROL, 'C', 1010}, {0, VK_F8, 1011}, {GKF_SHIFT, VK_TAB, 1017}});
    m_grid.SetDataName(u"LV-Pos");
    EXPECT_EQ(m_grid.GetDataName(), u"LV-Pos");
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentRow(1);
    testgui::PressKey(VK_F8);
    m_grid.SendMessage(WM_KEYDOWN, 'C'); // without Ctrl: no command
    EXPECT_EQ(m_owner.commands, (std::vector<UINT>{1011}));

    // F6 asks to delete current row 1. The first time, the owner takes the request; the second
    // time, the grid deletes the row and reports (1, 1).
    m_owner.handleDelete = true;
    testgui::PressKey(VK_F6);
    EXPECT_EQ(m_grid.GetRowCount(), 3) << "the owner took the delete request";
    m_owner.handleDelete = false;
    testgui::PressKey(VK_F6);
    EXPECT_EQ(m_grid.GetRowCount(), 2);
    EXPECT_EQ(m_owner.deleted, (std::vector<std::pair<long, long>>{{1, 1}}));
    EXPECT_EQ(m_owner.names, (std::vector<CString>{u"Rohr", u"Muffe"}));
}

TEST_F(GridOwnerTest, PopupMenuComesFromItsResourcePreparedByTheOwner)
{
    // The builder makes a popup with A, a separator, B and C. The hook is shown exactly those four
    // entries.
    AfxRegisterMenu(IDM_TEST, [](CMenu& m) {
        CMenu popup;
        popup.CreatePopupMenu();
        popup.AppendMenu(MF_STRING, 1001, u"A");
        popup.AppendMenu(MF_SEPARATOR);
        popup.AppendMenu(MF_STRING, 1002, u"B");
        popup.AppendMenu(MF_STRING, 1003, u"C");
        m.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(&popup), u"Popup");
    });
    std::vector<CMenu::Item> shown;
    // Returning 1002 acts as the user's choice, and the grid sends that command to the owner.
    AfxSetPopupMenuHook([&](const std::vector<CMenu::Item>& items, CWnd*) {
        shown = items;
        return 1002u;
    });
    m_owner.checkB = true;
    m_grid.SetCurrentCell(2, 1);
    EXPECT_TRUE(m_grid.ShowPopupMenu(IDM_TEST, 0));
    EXPECT_EQ(m_owner.prepared, 1);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].strText, u"Erster: Muffe") << "the owner renamed the item for the current row";
    EXPECT_FALSE(shown[0].nFlags & MF_GRAYED);
    EXPECT_TRUE(shown[1].nFlags & MF_SEPARATOR);
    EXPECT_TRUE(shown[2].nFlags & MF_CHECKED);
    EXPECT_TRUE(shown[3].nFlags & MF_GRAYED) << "the update handler disabled it";
    EXPECT_EQ(m_owner.commands, (std::vector<UINT>{1002}));
    EXPECT_FALSE(m_grid.ShowPopupMenu(9999)) << "no such menu";
}

TEST_F(GridOwnerTest, RowTextsGoThroughTheClipboardAndComeBackAsNewRows)
{
    // Copying joins the selected rows' texts with "\n", each in OnRowText's form.
    m_grid.SelectRows(0, 1);
    long first = 0;
    long last = 0;
    ASSERT_TRUE(m_grid.GetSelectedRows(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    ASSERT_TRUE(m_grid.CopyRows());
    EXPECT_EQ(ToQString(CString(u"Rohr|1.234,50\nBogen|2,25")), QApplication::clipboard()->text());

    // Pasting at row 2 puts the two rows before Muffe, which moves down to row 4.
    m_grid.SetCurrentRow(2);
    ASSERT_TRUE(m_grid.PasteRows());
    EXPECT_EQ(m_owner.names, (std::vector<CString>{u"Rohr", u"Bogen", u"Rohr", u"Bogen", u"Muffe"}));
    EXPECT_EQ(m_owner.prices[2], 1234.5);
    EXPECT_EQ(m_grid.GetRowCount(), 5);
    EXPECT_EQ(Cell(3, 1), u"2,25");

    // A dropped row whose owner adds a part below it: the grid counts that row too.
    m_owner.extraOnDrop = 1;
    EXPECT_EQ(m_grid.DropRowTexts(0, {CString(u"Kessel|5.000,00")}), 2);
    EXPECT_EQ(m_grid.GetRowCount(), 7);
    EXPECT_EQ(Cell(1, 0), u"Kessel Teil");
    EXPECT_EQ(Cell(2, 0), u"Rohr");

    // Cut: copied, then taken out.
    m_grid.SelectRows(0, 1);
    // The two selected rows go to the clipboard and are then deleted as a single (0, 2)
    // notification.
    ASSERT_TRUE(m_grid.CutRows());
    EXPECT_EQ(m_grid.GetRowCount(), 5);
    EXPECT_EQ(m_owner.deleted.back(), std::make_pair(0L, 2L));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Kessel|5.000,00\nKessel Teil|0,00")));
    // Plain text from elsewhere is no row.
    QApplication::clipboard()->setText(QStringLiteral("irgendwas"));
    EXPECT_FALSE(m_grid.PasteRows());
}

TEST_F(GridOwnerTest, CellEditorIsAnEditWindowTheOwnerWorksOn)
{
    ASSERT_TRUE(testgui::Focus(&m_grid));
    m_grid.SetCurrentCell(0, 0);
    ASSERT_TRUE(m_grid.EditCurrentCell());
    EXPECT_EQ(m_owner.editStarts, 1);
    ASSERT_NE(m_grid.GetCellEditor(), nullptr);
    EXPECT_EQ(m_grid.GetCellEditor(), m_owner.lastEditor);
    // The long text opens with the caret at its end: what is typed adds to it.
    testgui::Type(u"ab");
    // Shift+Return starts a new line inside the long text; positions count the line end as CR LF.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
    QApplication::sendEvent(editor, &press);
    testgui::Type(u"c");
    ASSERT_FALSE(m_owner.editorTexts.empty());
    // Trace: "Rohr" plus "a" has the caret at 5. After "ab", Shift+Return and "c", the text
    // "Rohrab\r\nc" is 9 units long, so the caret is at 9.
    EXPECT_EQ(m_owner.editorTexts.front(), u"Rohra@5");
    EXPECT_EQ(m_owner.editorTexts.back(), u"Rohrab\r\nc@9");
    // Return ends the edit: the text reaches names[0] through OnSet, and the editor is released.
    testgui::PressKey(VK_RETURN);
    EXPECT_FALSE(m_grid.IsEditing());
    EXPECT_EQ(m_owner.names[0], u"Rohrab\r\nc");
    EXPECT_EQ(m_owner.editEnds, 1);
    EXPECT_EQ(m_grid.GetCellEditor(), nullptr);

    // Escape leaves the cell as it was.
    m_grid.SetCurrentCell(1, 0);
    testgui::Type(u"Flansch");
    testgui::PressKey(VK_ESCAPE);
    EXPECT_FALSE(m_grid.IsEditing());
    EXPECT_EQ(m_owner.names[1], u"Bogen");
    // Row 0 now holds two lines of text, so it is shown two lines tall in the screenshot.
    m_grid.SetRowLines(0, 2);
    testgui::Pump();
    testgui::Shot(&m_owner, "grid_owner_lines");
}

TEST_F(GridOwnerTest, NumbersAreShownAndTakenInGermanStyle)
{
    EXPECT_EQ(Cell(0, 1), u"1.234,50");
    EXPECT_EQ(Cell(2, 1), u"0,00");
    ASSERT_TRUE(testgui::Focus(&m_grid));
    struct Case
    {
        const char16_t* typed;
        double stored; // the price afterwards
    };
    // The cases run in order on the same cell. "abc" is refused and leaves 12.5 from the case
    // before it, so reordering the cases changes what is expected.
    const Case cases[] = {{u"1.234,56", 1234.56}, {u"12,5", 12.5}, {u"abc", 12.5}, {u"-3", -3}};
    for (const Case& c : cases) {
        m_grid.SetCurrentCell(2, 1);
        testgui::Type(c.typed);
        testgui::PressKey(VK_RETURN);
        EXPECT_DOUBLE_EQ(m_owner.prices[2], c.stored) << CString(c.typed).ToUtf8();
    }
    // The non-number reached the owner as the text typed, for it to refuse.
    ASSERT_EQ(m_owner.setValues.size(), 4u);
    EXPECT_EQ(m_owner.setValues[2].vt, VT_BSTR);
    EXPECT_EQ(Cell(2, 1), u"-3,00");
}

} // namespace grid_owner_test
