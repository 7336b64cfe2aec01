// The positions grid's columns per grid kind and view mode, what its cells show, and which cells may be edited.
#include <gtest/gtest.h>

#include "GridListTest.h"

namespace {

CString Captions(CGridCtrl& grid)
{
    CString all;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        all += (c ? u"|" : u"") + grid.GetColumnHeader(c);
    return all;
}

TEST_F(GridListTest, EveryViewModeAndBothGridsShowTheirColumns)
{
    OpenGrid(Spec(2));
    struct Case
    {
        int kind;
        int mode;
        const char16_t* captions;
        const char* shot;
    };
    const Case cases[] = {
        {CLVGridList::GRID_LV, 0, u"C|Pos.|Menge|Einh.|Text|KGr|EP|GP", "grid_lv_mode0"},
        {CLVGridList::GRID_LV, 1, u"C|Pos.|Menge|Einh.|Text|KGr|EP|GP", "grid_lv_mode1"},
        {CLVGridList::GRID_LV, 2, u"C|Pos.|Menge|ME|THB|Artikel-Nr|K/L|Text|KGr|MZeit|LArt|EP|GP", "grid_lv_mode2"},
        {CLVGridList::GRID_LV, 3, u"C|Pos.|Menge|Text|SAP-Rabatte|Rb-Gr.|R|EP|GP", "grid_lv_mode3"},
        {CLVGridList::GRID_BIDDER, 0, u"Pos.|Menge|Einheit|Material|Lohn|EP|GP|Bemerkung", "grid_bidder"},
    };
    for (const Case& c : cases) {
        Show(c.kind, c.mode, 3, c.kind == CLVGridList::GRID_BIDDER ? 1 : 0);
        EXPECT_EQ(Captions(Grid()), c.captions) << c.shot;
        EXPECT_EQ(Grid().GetRowCount(), 14) << c.shot;
        testgui::Shot(m_frame, c.shot);
    }
    // A kind the grid does not know leaves it empty.
    grid->SetupColumns(7, 0, 1);
    EXPECT_EQ(Grid().GetColumnCount(), 0);
    EXPECT_EQ(Grid().GetRowCount(), 0);
}

// Asked for a cell outside the rows and columns it gave the grid, the owner answers nothing, takes nothing and
// changes nothing, in both grids.
TEST_F(GridListTest, CellsOutsideTheGridAreAnsweredWithNothing)
{
    OpenGrid(Spec(2));
    const auto stored = [this] {
        return Row(u"SELECT COUNT(*) FROM Position") + u"|" + Row(u"SELECT SUM(POS_Quantity) FROM Position") + u"|" +
               Row(u"SELECT COUNT(*) FROM Offer WHERE OF_EP <> 0");
    };
    const CString before = stored();
    for (const int kind : {CLVGridList::GRID_LV, CLVGridList::GRID_BIDDER}) {
        Show(kind, 0, 3, kind == CLVGridList::GRID_BIDDER ? 1 : 0);
        const long rows = Grid().GetRowCount();
        const int cols = Grid().GetColumnCount();
        ASSERT_GT(rows, 0);
        const std::pair<long, int> outside[] = {{-1, 1}, {rows, 1}, {rows + 100000, 0}, {0, -1}, {0, cols}, {1, cols + 50}};
        for (const auto& [row, col] : outside) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " cell " << row << "," << col);
            COleVariant value;
            Grid().Notify(GN_GETCELL, row, col, &value);
            EXPECT_TRUE(value.IsEmptyOrNull());
            COleVariant typed(CString(u"7"));
            EXPECT_FALSE(Grid().Notify(GN_SETCELL, row, col, &typed).bAccepted);
        }
        EXPECT_FALSE(Grid().GetCellText(0, 1).IsEmpty()) << "the grid's own cells are still there";
    }
    EXPECT_EQ(before, stored());
}

TEST_F(GridListTest, TheFirstRowShowsWhatIsStoredAfterAChangeTheGridWasNotToldOf)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    EXPECT_EQ(Cell(0, u"POS_Unit"), u"m");
    EXPECT_EQ(Cell(0, u"POS_Unit"), u"m") << "read again, nothing changed";
    // Written past the grid and its list (which stands on row 0 now): the first row shows the stored value.
    Exec(u"UPDATE Position SET POS_Unit = 'kg' WHERE POS_ID = 1");
    EXPECT_EQ(Cell(0, u"POS_Unit"), u"kg");
    EXPECT_EQ(Cell(0, u"POS_Unit"), u"kg");
}

TEST_F(GridListTest, CellsShowKindsNumbersAndAmountsAsTheUserReadsThem)
{
    OpenGrid(Spec(0));
    Exec(u"UPDATE Position SET POS_Offered = False WHERE POS_ID = 5");
    Exec(u"UPDATE Position SET POS_GP = 1234.5 WHERE POS_ID = 1");
    Show(CLVGridList::GRID_LV, 0);
    // Row 0 an ordinary position, row 1 a parent, rows 2 and 3 its sub-positions, rows 4 to 10 the kinds A, B, C, D,
    // E, H, M, row 11 a text position.
    EXPECT_EQ(Cell(0, u"POS_GP"), u"1.234,50");
    EXPECT_EQ(Cell(4, u"POS_GP"), u"alternativ");
    EXPECT_EQ(Cell(5, u"POS_GP"), u"bauseits");
    EXPECT_EQ(Cell(5, u"POS_EP"), u"0,00") << "a price on site shows none";
    EXPECT_EQ(Cell(7, u"POS_GP"), u"Bedarf");
    EXPECT_EQ(Cell(8, u"POS_GP"), u"eventual");
    EXPECT_EQ(Cell(11, u"POS_GP"), u"Textposition");
    EXPECT_EQ(Cell(11, u"POS_Quantity"), u"0");
    EXPECT_EQ(Cell(11, u"POS_Unit"), u"");
    EXPECT_EQ(Cell(11, u"POS_Position"), u"");
    EXPECT_EQ(Cell(0, u"POS_Quantity"), u"1");
    EXPECT_EQ(Cell(1, u"POS_Action"), u"");
    EXPECT_EQ(Cell(2, u"POS_Action"), u"U");
    EXPECT_EQ(Grid().GetRowFlags(2), GRF_SUBROW);
    EXPECT_EQ(Grid().GetRowFlags(1), 0u);
    EXPECT_EQ(Grid().GetRowKindColumn(), Column(u"POS_Action"));
    // Amounts are rounded as the print and the tools show them: the decimal number's half up (0,015 is 0,02 and
    // 12,345 is 12,35, not the 0,01 and 12,34 of their doubles).
    Exec(u"UPDATE Position SET POS_EP = 0.015, POS_GP = 12.345 WHERE POS_ID = 1");
    grid->MarkForReread();
    EXPECT_EQ(Cell(0, u"POS_EP"), u"0,02");
    EXPECT_EQ(Cell(0, u"POS_GP"), u"12,35");
    Exec(u"UPDATE Position SET POS_Offered = False WHERE POS_ID = 1");
    grid->MarkForReread();
    EXPECT_EQ(Cell(0, u"POS_GP"), u"Nicht angeboten");
    // Mode 0: a row is as high as its text has lines; mode 2: one line each.
    EXPECT_EQ(Grid().GetRowLines(0), 2);
    COleVariant three(CString(u"eins\r\nzwei\r\ndrei"));
    pm->ListDataSetFieldValue(three, 0, CString(u"POS_Description"));
    grid->MarkForReread();
    Cell(0, u"POS_Description");
    EXPECT_EQ(Grid().GetRowLines(0), 3);
    Show(CLVGridList::GRID_LV, 2);
    Cell(0, u"POS_Description");
    EXPECT_EQ(Grid().GetRowLines(0), 1);
    EXPECT_EQ(CLVGridList::CountTextLines(u""), 1);
    EXPECT_EQ(CLVGridList::CountTextLines(u"a\rb\nc\r\nd"), 4);
}

TEST_F(GridListTest, EditabilityFollowsKindSubPositionsCalculationAndLock)
{
    OpenGrid(Spec(0));
    Exec(u"UPDATE Position SET POS_CalcType = 'P' WHERE POS_ID IN (1, 2)");
    Show(CLVGridList::GRID_LV, 2);
    auto editable = [&](long row, const char16_t* field) {
        Cell(row, u"POS_Action"); // column 0 sets the row's editability
        return Grid().IsCellEditable(row, Column(field)) != FALSE;
    };
    struct Case
    {
        long row;
        const char16_t* field;
        bool editable;
    };
    // With automatic renumbering (the fixture's default) the numbers are the manager's.
    const Case cases[] = {
        {0, u"POS_Action", true},      {0, u"POS_Description", true}, {0, u"POS_Position", false},
        {0, u"POS_Quantity", true},    {0, u"POS_EP", true},          {0, u"POS_GP", false},
        {0, u"POS_ItemNo", true},      {0, u"POS_CostType", true},    {0, u"POS_Time", true},
        // The parent: prices, cost group, article, time and fee type are its sub-positions' business.
        {1, u"POS_Quantity", true},    {1, u"POS_Unit", true},        {1, u"POS_EP", false},
        {1, u"POS_CostType", false},   {1, u"POS_ItemNo", false},     {1, u"POS_Producer", false},
        {1, u"POS_Time", false},       {1, u"POS_FT_FeeType", false}, {1, u"POS_TextType", false},
        // A calculated position's price comes from its calculation.
        {2, u"POS_EP", false},         {2, u"POS_Quantity", true},
        // A text position: kind and text only.
        {11, u"POS_Action", true},     {11, u"POS_Description", true}, {11, u"POS_Quantity", false},
        {11, u"POS_Unit", false},      {11, u"POS_EP", false},        {11, u"POS_CostType", false},
        {11, u"POS_TextType", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editable(c.row, c.field), c.editable) << "row " << c.row << " " << CString(c.field).ToUtf8();

    pm->StoreProjectFlags(0, 1);
    grid->MarkForReread();
    EXPECT_TRUE(editable(0, u"POS_Position")) << "numbers are typed while renumbering is off";
    pm->UpdateProjectFlags(1);
    grid->MarkForReread();
    EXPECT_FALSE(editable(0, u"POS_Action")) << "a locked LV takes nothing";
    EXPECT_FALSE(editable(0, u"POS_Description"));
}

TEST_F(GridListTest, BidderGridLocksWhatTheKindAndTheOfferInputSwitchesSay)
{
    OpenGrid(Spec(2));
    Show(CLVGridList::GRID_BIDDER, 0, 3, 1);
    auto editable = [&](long row, const char16_t* field) {
        Cell(row, u"POS_Position");
        return Grid().IsCellEditable(row, Column(field)) != FALSE;
    };
    // Row 13 is the surcharge position: its quantity stays editable, its prices are computed.
    EXPECT_TRUE(editable(13, u"OF_Quantity"));
    EXPECT_FALSE(editable(13, u"OF_Material"));
    EXPECT_FALSE(editable(13, u"OF_Fee"));
    EXPECT_FALSE(editable(13, u"OF_EP"));
    EXPECT_FALSE(editable(13, u"OF_GP"));
    // An ordinary row: the quantity is the LV's.
    EXPECT_FALSE(editable(0, u"OF_Quantity"));
    const long flags = pm->GetOfferInputFlags();
    EXPECT_EQ(editable(0, u"OF_EP"), !(flags & 32));
    EXPECT_EQ(editable(0, u"OF_Material"), !(flags & 8));
    EXPECT_FALSE(editable(1, u"OF_EP")) << "a parent's price is its sub-positions' sum";
    EXPECT_FALSE(editable(11, u"OF_GP")) << "a text position offers nothing";
}

} // namespace
