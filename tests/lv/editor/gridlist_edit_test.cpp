// Typing into the positions grid: values land in the LV with its sums, surcharges and bidders following; refused
// values keep the old one and say why; kind letters that are commands; rows inserted and deleted; sub-positions.
#include <gtest/gtest.h>

#include "GridListTest.h"
#include "afxui/CMenu.h"
#include "lv/editor/LVGridIds.h"

namespace {

class GridEditTest : public GridListTest
{
protected:
    double TitleNet(long title = 3)
    {
        pm->CalcStructureSums(1);
        return Row(CString::Formatted(u"SELECT ST_Net FROM Structure WHERE ST_ID = %ld", title)).IsEmpty()
                   ? 0
                   : ParseC(Row(CString::Formatted(u"SELECT ST_Net FROM Structure WHERE ST_ID = %ld", title)));
    }
    static double ParseC(const CString& text) { return std::strtod(text.ToUtf8().c_str(), nullptr); }
    CString Numbers() { return Col(u"SELECT POS_Position FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order"); }
    void Command(UINT id) { grid->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); testgui::Pump(); }
};

TEST_F(GridEditTest, TypedQuantityPriceAndKindLandInTheLvWithSumsSurchargesAndBiddersFollowing)
{
    OpenGrid(Spec(2));
    Exec(u"UPDATE Position SET POS_CalcType = '' WHERE POS_ID = 1");
    Show(CLVGridList::GRID_LV, 0);
    const double netBefore = TitleNet();
    const CString surchargeBefore = Pos(14, u"POS_GP");

    TypeInto(0, u"POS_Quantity", u"12,5");
    EXPECT_EQ(Pos(1, u"POS_Quantity, POS_GP"), u"12.5|209.38");
    EXPECT_EQ(Col(u"SELECT OF_Quantity FROM Offer WHERE OF_POS_ID = 1"), u"12.5,12.5") << "every bidder's offer follows";
    EXPECT_EQ(Cell(0, u"POS_Quantity"), u"12,5");

    TypeInto(0, u"POS_EP", u"1.234,56");
    EXPECT_EQ(Pos(1, u"POS_EP, POS_GP"), u"1234.56|15432");
    EXPECT_EQ(Cell(0, u"POS_GP"), u"15.432,00");
    // The title's sum takes the new total and the surcharge on the title, which follows the title.
    const double netWithPrice = TitleNet();
    const double surcharge = ParseC(Pos(14, u"POS_GP"));
    EXPECT_GT(surcharge, ParseC(surchargeBefore));
    EXPECT_NEAR(netWithPrice - netBefore, (15432.0 - 16.75) + (surcharge - ParseC(surchargeBefore)), 0.005);

    // An eventual position counts in no sum, and no longer in the surcharge's base.
    TypeInto(0, u"POS_Action", u"e");
    EXPECT_EQ(Pos(1, u"POS_Action"), u"E");
    EXPECT_EQ(Cell(0, u"POS_GP"), u"eventual");
    const double netEventual = TitleNet();
    EXPECT_NEAR(netWithPrice - netEventual, 15432.0 + (surcharge - ParseC(Pos(14, u"POS_GP"))), 0.005);

    // Escape leaves the cell as it was; a text that is no number is refused and says why.
    ASSERT_TRUE(testgui::Focus(&Grid()));
    Grid().SetCurrentCell(0, Column(u"POS_Quantity"));
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::Type(u"99");
    testgui::PressKey(VK_ESCAPE);
    TypeInto(0, u"POS_Quantity", u"zwölf");
    EXPECT_EQ(Pos(1, u"POS_Quantity"), u"12.5");
    EXPECT_NE(grid->GetStatusText().Find(u"keine gültige Zahl"), -1) << grid->GetStatusText().ToUtf8();
    testgui::Shot(m_frame, "grid_lv_typed");
}

// A number a field cannot hold to its last decimal, or whose total with the row's quantity or price would be beyond
// the cent, is refused in the status bar and the field keeps its value; a large number that fits is stored as typed.
TEST_F(GridEditTest, ANumberTheFieldCannotHoldExactlyIsRefusedInTheStatusBar)
{
    OpenGrid(Spec(2));
    Exec(u"UPDATE Position SET POS_CalcType = '' WHERE POS_ID = 1");
    Show(CLVGridList::GRID_LV, 0);
    TypeInto(0, u"POS_Quantity", u"3");
    TypeInto(0, u"POS_EP", u"100");
    ASSERT_EQ(Pos(1, u"POS_Quantity, POS_EP, POS_GP"), u"3|100|300");
    const struct
    {
        const char16_t* field;
        const char16_t* typed;
        const char16_t* said;
    } refused[] = {
        {u"POS_Quantity", u"12345678901234567890", u"zu groß für dieses Feld: höchstens 999.999.999.999,999"},
        {u"POS_Quantity", u"1.000.000.000.000", u"zu groß für dieses Feld"},
        {u"POS_Quantity", u"-1.000.000.000.000", u"zu groß für dieses Feld"},
        {u"POS_EP", u"10.000.000.000.000", u"zu groß für dieses Feld: höchstens 9.999.999.999.999,99"},
        {u"POS_EP", u"4.000.000.000.000", u"Gesamtpreis wäre zu groß: höchstens 9.999.999.999.999,99"},
        {u"POS_Quantity", u"200.000.000.000", u"Gesamtpreis wäre zu groß"},
        {u"POS_Quantity", u"1e308", u"keine gültige Zahl"},
        {u"POS_Quantity", u"1,2345", u"mehr Nachkommastellen, als dieses Feld hält: höchstens 3"},
        // More digits than a field keeps: refused naming the bound, not rounded to 123.456.789.012,346.
        {u"POS_Quantity", u"123456789012,34567891", u"20 gültige Stellen; ein Zahlenfeld hält höchstens 15"},
        {u"POS_EP", u"0,1234567890123456", u"ein Zahlenfeld hält höchstens 15"},
    };
    for (const auto& c : refused) {
        TypeInto(0, c.field, c.typed);
        EXPECT_EQ(Pos(1, u"POS_Quantity, POS_EP, POS_GP"), u"3|100|300") << CString(c.typed).ToUtf8();
        EXPECT_NE(grid->GetStatusText().Find(c.said), -1)
            << CString(c.typed).ToUtf8() << ": " << grid->GetStatusText().ToUtf8();
    }
    EXPECT_EQ(Cell(0, u"POS_Quantity"), u"3");
    // Just below the bounds: stored as typed, the total to the cent.
    TypeInto(0, u"POS_EP", u"0,02");
    TypeInto(0, u"POS_Quantity", u"999.999.999.999,5");
    EXPECT_EQ(Row(u"SELECT COUNT(*) FROM Position WHERE POS_ID = 1 AND POS_Quantity = 999999999999.5 AND "
                  u"POS_GP = 19999999999.99"),
              u"1");
    EXPECT_EQ(Cell(0, u"POS_Quantity"), u"999.999.999.999,5");
    EXPECT_EQ(Cell(0, u"POS_GP"), u"19.999.999.999,99");

    // A bidder's price alike (row 6 is position 7 of quantity 7).
    Show(CLVGridList::GRID_BIDDER, 0, 3, 1);
    TypeInto(6, u"OF_EP", u"12,5");
    const CString offer = u"SELECT OF_EP, OF_GP FROM Offer WHERE OF_POS_ID = 7 AND OF_TD_ID = 1";
    ASSERT_EQ(Row(offer), u"12.5|87.5");
    TypeInto(6, u"OF_EP", u"2.000.000.000.000");
    EXPECT_NE(grid->GetStatusText().Find(u"Gesamtpreis wäre zu groß"), -1) << grid->GetStatusText().ToUtf8();
    TypeInto(6, u"OF_EP", u"12345678901234567890");
    EXPECT_NE(grid->GetStatusText().Find(u"zu groß für dieses Feld"), -1) << grid->GetStatusText().ToUtf8();
    EXPECT_EQ(Row(offer), u"12.5|87.5");
}

// A price below the cent (read from a bid or set by a tool) shows rounded; its editor passed through with Return or
// Tab, no key typed, leaves it to its last digit, in the LV and in a bidder's offer; typed over, it takes the figure.
TEST_F(GridEditTest, AFigurePassedThroughKeepsItsDigitsAndATypedOneIsTaken)
{
    OpenGrid(Spec(2));
    Exec(u"UPDATE Position SET POS_CalcType = '', POS_EP = 0.015 WHERE POS_ID = 1");
    Exec(u"UPDATE Offer SET OF_EP = 0.015, OF_Offered = True WHERE OF_POS_ID = 7 AND OF_TD_ID = 1");
    const struct
    {
        int kind;
        long tenderer;
        long row;
        const char16_t* field;
        CString stored;
    } cases[] = {
        {CLVGridList::GRID_LV, 0, 0, u"POS_EP", u"SELECT POS_EP FROM Position WHERE POS_ID = 1"},
        {CLVGridList::GRID_BIDDER, 1, 6, u"OF_EP", u"SELECT OF_EP FROM Offer WHERE OF_POS_ID = 7 AND OF_TD_ID = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.field).ToUtf8());
        Show(c.kind, 0, 3, c.tenderer);
        EXPECT_EQ(Cell(c.row, c.field), u"0,02");
        for (const UINT key : {VK_RETURN, VK_TAB}) {
            ASSERT_TRUE(testgui::Focus(&Grid()));
            Grid().SetCurrentCell(c.row, Column(c.field));
            testgui::Pump();
            ASSERT_TRUE(Grid().EditCurrentCell());
            testgui::PressKey(key);
            testgui::Pump();
            EXPECT_EQ(Row(c.stored), u"0.015") << key;
        }
        TypeInto(c.row, c.field, u"0,02");
        EXPECT_EQ(Row(c.stored), u"0.02");
    }
}

TEST_F(GridEditTest, KindLettersThatAreCommandsAndTheKindRules)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 2);
    const CString first = PositionRow(1);
    m_prompts->Answer(IDOK, u"Herstellerkatalog");
    TypeInto(0, u"POS_Action", u"k");
    EXPECT_EQ(PositionRow(1), first) << "a catalogue look-up stores no kind";

    // "U" outside the brand editions: nothing, and no message.
    const size_t shown = m_prompts->Count();
    TypeInto(4, u"POS_Action", u"U");
    EXPECT_EQ(Pos(5, u"POS_Action"), u"A");
    EXPECT_EQ(m_prompts->Count(), shown);

    m_prompts->Answer(IDOK, u"da sie Unterpositionen besitzt");
    TypeInto(1, u"POS_Action", u"H");
    EXPECT_EQ(Pos(2, u"POS_Action"), u"");
    m_prompts->Answer(IDOK, u"an einer Unterposition ist nicht erlaubt");
    TypeInto(2, u"POS_Action", u"M");
    EXPECT_EQ(Pos(3, u"POS_Action"), u"U");
    TypeInto(2, u"POS_Action", u"A");
    EXPECT_EQ(Pos(3, u"POS_Action"), u"A") << "a sub-position may be an alternative";

    // "Z" inserts an empty row at its row.
    TypeInto(6, u"POS_Action", u"Z");
    EXPECT_EQ(Grid().GetRowCount(), 15);
    EXPECT_EQ(Col(u"SELECT POS_Description FROM Position WHERE POS_ST_ID = 3 AND POS_Order = 7"), u"");

    // Numbers: with renumbering off they are typed; a hyphen or blank in one is refused.
    pm->StoreProjectFlags(0, 1);
    grid->MarkForReread();
    TypeInto(0, u"POS_Position", u"1-2");
    EXPECT_EQ(Pos(1, u"POS_Position"), u"1");
    TypeInto(0, u"POS_Position", u"12");
    EXPECT_EQ(Pos(1, u"POS_Position"), u"12");
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(GridEditTest, InsertAndDeleteAskAndRenumber)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    const CString before = Numbers();
    Grid().SetCurrentCell(4, 0);
    Command(ID_GRID_INSERT_ROW);
    EXPECT_EQ(Grid().GetRowCount(), 15);
    EXPECT_EQ(Numbers(), u"1,2,,,3,4,5,6,7,8,9,10,,11,12") << "the new position takes number 3, the rest move on";

    // F6 asks first; No keeps the row.
    ASSERT_TRUE(testgui::Focus(&Grid()));
    Grid().SetCurrentCell(4, 0);
    m_prompts->Answer(IDNO, u"löschen");
    testgui::PressKey(VK_F6);
    EXPECT_EQ(Grid().GetRowCount(), 15);
    m_prompts->Answer(IDYES, u"löschen");
    testgui::PressKey(VK_F6);
    EXPECT_EQ(Grid().GetRowCount(), 14);
    EXPECT_EQ(Numbers(), before);

    // Renumbering from a row puts the manager's numbers back after the user changed them.
    pm->StoreProjectFlags(0, 1);
    CCmdUI ui;
    ui.m_nID = ID_GRID_RENUMBER;
    ui.DoUpdate(grid, TRUE);
    EXPECT_FALSE(ui.m_bEnabled) << "only while renumbering is on";
    grid->MarkForReread();
    TypeInto(4, u"POS_Position", u"30");
    pm->StoreProjectFlags(1, 1);
    ui.DoUpdate(grid, TRUE);
    EXPECT_TRUE(ui.m_bEnabled);
    Grid().SetCurrentCell(0, 0);
    m_prompts->Answer(IDYES, u"neu nummerieren");
    Command(ID_GRID_RENUMBER);
    EXPECT_EQ(m_prompts->Pending(), 0u);
    EXPECT_EQ(Numbers(), before);
    EXPECT_EQ(Grid().GetRowCount(), 14);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// Without the LV's own numbering a row inserted with F5 takes a number that fits its place: above the number
// before it, below the number after it (on by the step, else halfway). Where none fits the user is told so and
// asked whether to number the title anew from there; No leaves the row without a number for him to type.
TEST_F(GridEditTest, AnInsertedRowsNumberFitsBetweenItsNeighboursOrRenumberingIsOffered)
{
    struct Case
    {
        const char* name;
        bool tens;        // the title numbered 10, 20, 30 ... first
        int step;         // the LV's step
        long row;         // where F5 inserts
        int answer;       // to the question (0: none asked)
        const char16_t* question;
        const char16_t* numbers;
    };
    const Case cases[] = {
        {"on by the step", true, 1, 4, 0, nullptr, u"10,20,,,21,30,40,50,60,70,80,90,,100,110"},
        {"halfway where the step reaches the next", true, 10, 4, 0, nullptr,
         u"10,20,,,25,30,40,50,60,70,80,90,,100,110"},
        {"none between 2 and 3, left unnumbered", false, 1, 4, IDNO, u"Zwischen den Positionen 2 und 3",
         u"1,2,,,<null>,3,4,5,6,7,8,9,,10,11"},
        {"none between 2 and 3, renumbered", false, 1, 4, IDYES, u"Zwischen den Positionen 2 und 3",
         u"1,2,,,3,4,5,6,7,8,9,10,,11,12"},
        {"none before the first, renumbered", false, 1, 0, IDYES, u"Vor der Position 1",
         u"1,2,3,,,4,5,6,7,8,9,10,,11,12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenGrid(Spec(0));
        Show(CLVGridList::GRID_LV, 0);
        if (c.tens) {
            pm->StoreProjectFlags(1, 10);
            Grid().SetCurrentCell(0, 0);
            m_prompts->Answer(IDYES, u"neu nummerieren");
            Command(ID_GRID_RENUMBER);
        }
        // The step is kept with the numbering off; it is set with the numbering on.
        pm->StoreProjectFlags(1, c.step);
        pm->StoreProjectFlags(0, c.step);
        grid->MarkForReread();
        if (c.answer != 0)
            m_prompts->Answer(c.answer, c.question);
        Grid().SetCurrentCell(c.row, 0);
        Command(ID_GRID_INSERT_ROW);
        EXPECT_EQ(Grid().GetRowCount(), 15);
        EXPECT_EQ(m_prompts->Pending(), 0u);
        EXPECT_TRUE(m_prompts->Unexpected().empty());
        EXPECT_EQ(Numbers(), c.numbers);
        m_frame->DestroyWindow();
        m_frame = nullptr;
        testgui::Pump();
        pm->CloseWorkspace();
        pm.reset();
    }
}

TEST_F(GridEditTest, SubPositionsAreMadeAndDissolvedByTheirRules)
{
    SetEdition(u"TormakViaLV");
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    m_prompts->Answer(IDOK, u"Die oberste Position kann nicht");
    TypeInto(0, u"POS_Action", u"U");
    EXPECT_EQ(Pos(1, u"POS_OverPosition_ID"), u"0");
    m_prompts->Answer(IDOK, u"keine normale oder alternative Position");
    TypeInto(12, u"POS_Action", u"U"); // below the text position
    EXPECT_EQ(Pos(13, u"POS_OverPosition_ID"), u"0");

    // Below an alternative position: it becomes the parent; the next one joins the same parent.
    TypeInto(5, u"POS_Action", u"U");
    EXPECT_EQ(Pos(6, u"POS_OverPosition_ID, POS_Action, POS_Position"), u"5|U|");
    EXPECT_EQ(Pos(5, u"POS_OverPosition_ID"), u"-1");
    TypeInto(6, u"POS_Action", u"U");
    EXPECT_EQ(Pos(7, u"POS_OverPosition_ID"), u"5");
    EXPECT_EQ(Grid().GetRowFlags(6), GRF_SUBROW);

    // Only the lowest sub-position leaves the group; the last one to leave makes its parent ordinary, price 0.
    m_prompts->Answer(IDOK, u"Nur die unterste Unterposition");
    TypeInto(5, u"POS_Action", u" ");
    EXPECT_EQ(Pos(6, u"POS_OverPosition_ID"), u"5");
    TypeInto(6, u"POS_Action", u" ");
    EXPECT_EQ(Pos(7, u"POS_OverPosition_ID, POS_Action"), u"0|");
    TypeInto(5, u"POS_Action", u" ");
    EXPECT_EQ(Pos(6, u"POS_OverPosition_ID"), u"0");
    EXPECT_EQ(Pos(5, u"POS_OverPosition_ID, POS_EP"), u"0|0");
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(GridEditTest, UnitAndKindMenusWriteIntoTheRightClickedCell)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 0);
    std::vector<CMenu::Item> shown;
    UINT choose = ID_UNIT_M2;
    AfxSetPopupMenuHook([&](const std::vector<CMenu::Item>& items, CWnd*) {
        shown = items;
        return choose;
    });
    Grid().SetCurrentCell(6, Column(u"POS_Unit"));
    Grid().Notify(GN_RCLICK, 6, Column(u"POS_Unit"));
    EXPECT_EQ(Pos(7, u"POS_Unit"), u"m²");
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0].strText, u"Stck");

    choose = ID_KIND_HOURS;
    Grid().SetCurrentCell(0, Column(u"POS_Action"));
    Grid().Notify(GN_RCLICK, 0, Column(u"POS_Action"));
    EXPECT_EQ(Pos(1, u"POS_Action, POS_Unit"), u"H|h");
    bool renumber = false;
    for (const CMenu::Item& item : shown)
        renumber = renumber || (item.nID == ID_GRID_RENUMBER && !(item.nFlags & MF_GRAYED));
    EXPECT_TRUE(renumber) << "renumbering is on in the fixture";
    AfxSetPopupMenuHook(nullptr);
}

} // namespace

namespace {

// Answers every question with Yes, after the grid has painted its other rows, as it does behind an open box.
class CRepaintingYes : public IPromptHandler
{
public:
    CGridCtrl* grid = nullptr;
    int asked = 0;
    IPromptHandler* previous = nullptr;
    CRepaintingYes() { previous = CPromptService::Instance().SetHandler(this); }
    ~CRepaintingYes() override { CPromptService::Instance().SetHandler(previous); }
    CPromptAnswer Prompt(const CPromptRequest&) override
    {
        ++asked;
        // Ending on the row before the surcharge position (which follows the title's sum anyway).
        for (long r = 1; r < grid->GetRowCount() - 1; ++r)
            for (int c = 0; c < grid->GetColumnCount(); ++c)
                grid->GetCellText(r, c);
        CPromptAnswer a;
        a.nResult = IDYES;
        return a;
    }
};

TEST_F(GridEditTest, APriceConfirmedInAQuestionLandsInItsOwnRowWhileTheGridRepaints)
{
    OpenGrid(Spec(0));
    Exec(u"UPDATE Position SET POS_CalcType = '', POS_Offered = False WHERE POS_ID = 1");
    Show(CLVGridList::GRID_LV, 0);
    const CString last = PositionRow(13);
    CRepaintingYes yes;
    yes.grid = &Grid();
    TypeInto(0, u"POS_EP", u"12,5");
    EXPECT_EQ(yes.asked, 1) << "whether the position is offered now";
    EXPECT_EQ(Pos(1, u"POS_EP, POS_Offered, POS_CalcType"), u"12.5|True|P");
    EXPECT_EQ(PositionRow(13), last) << "the row the grid read last is untouched";
    EXPECT_EQ(testgui::FocusWnd(), &Grid()) << "the focus is back in the grid";
}

} // namespace

namespace {

// A row added below the last one (Down on the last row): with automatic numbering the position takes the number
// after the last one; without it (as in an LV that keeps the numbers of its GAEB file) it takes the next free
// number of its title, and a number the user types over it is kept.
TEST_F(GridEditTest, ANewLastPositionIsNumberedByTheLvsNumberingOrByTheUser)
{
    struct Case
    {
        int renumber;
        const char16_t* afterInsert;
        const char16_t* afterTyping;
    };
    const Case cases[] = {
        {1, u"1,2,,,3,4,5,6,7,8,9,,10,11,12", u"1,2,,,3,4,5,6,7,8,9,,10,11,12"},
        // Without the LV's numbering the new position still gets the next free number; the user types another.
        {0, u"1,2,,,3,4,5,6,7,8,9,,10,11,12", u"1,2,,,3,4,5,6,7,8,9,,10,11,12a"},
    };
    for (const Case& c : cases) {
        OpenGrid(Spec(0));
        pm->StoreProjectFlags(c.renumber, 1);
        Show(CLVGridList::GRID_LV, 0);
        ASSERT_TRUE(testgui::Focus(&Grid()));
        Grid().SetCurrentCell(13, Column(u"POS_Quantity"));
        testgui::PressKey(VK_DOWN);
        ASSERT_EQ(Grid().GetRowCount(), 15) << c.renumber;
        EXPECT_EQ(Numbers(), c.afterInsert) << c.renumber;
        TypeInto(14, u"POS_Quantity", u"3");
        if (!c.renumber)
            TypeInto(14, u"POS_Position", u"12a");
        EXPECT_EQ(Numbers(), c.afterTyping) << c.renumber;
        EXPECT_EQ(Cell(14, u"POS_Position"), c.renumber ? u"12" : u"12a");
        EXPECT_TRUE(m_prompts->Unexpected().empty());
        m_frame->DestroyWindow();
        m_frame = nullptr;
        testgui::Pump();
        pm->CloseWorkspace();
        pm.reset();
    }
}

} // namespace

namespace {

// The column ruler above the grid follows the caret of the open cell editor, rings on its signal columns, and lets
// go of the editor when it closes.
TEST_F(GridEditTest, TheRulerFollowsTheCellEditorAndLetsGoWhenItCloses)
{
    OpenGrid(Spec(0));
    Show(CLVGridList::GRID_LV, 2);
    CzanLineal& ruler = grid->GetRuler();
    ASSERT_NE(ruler.m_hWnd, nullptr);
    CRect rr, rg;
    ruler.GetWindowRect(&rr);
    Grid().GetWindowRect(&rg);
    EXPECT_GT(rr.Height(), 0);
    EXPECT_EQ(rg.top, rr.bottom) << "the grid fills the view below the ruler";

    grid->SetRulerSignals(3, 6);
    ASSERT_TRUE(testgui::Focus(&Grid()));
    Grid().SetCurrentCell(0, Column(u"POS_Description"));
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::Pump();
    EXPECT_EQ(ruler.GetObservedCount(), 1);
    testgui::PressKey(VK_END);
    testgui::PressKey(VK_HOME);
    const int beeps = CzanLineal::GetBeepCount();
    testgui::Type(u"Rohr");
    EXPECT_EQ(ruler.GetCaretPos(), 5) << "the caret stands after four characters";
    EXPECT_EQ(CzanLineal::GetBeepCount(), beeps + 1) << "the third column rings, the sixth is not reached";
    testgui::Shot(m_frame, "grid_ruler");

    testgui::PressKey(VK_ESCAPE);
    testgui::Pump();
    EXPECT_FALSE(Grid().IsEditing());
    EXPECT_EQ(ruler.GetObservedCount(), 0);
    EXPECT_EQ(ruler.GetCaretPos(), 0);
    // A second editor is followed as the first was, and the view going away with it open leaves nothing behind.
    ASSERT_TRUE(Grid().EditCurrentCell());
    testgui::Pump();
    EXPECT_EQ(ruler.GetObservedCount(), 1);
    m_frame->DestroyWindow();
    m_frame = nullptr;
    testgui::Pump();
}

} // namespace
