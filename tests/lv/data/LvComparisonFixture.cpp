// The hand-computed comparison LV (see the header for its figures).
#include "LvComparisonFixture.h"

#include <cstdio>

#include "LvFixture.h"
#include "dao/CDaoException.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"

// Seeds the comparison LV through plain SQL in dependency order: positions and their dependencies,
// then bidders, then the per-bidder structure and offer rows built by cross joins, then the
// bidders' prices, rebates and project settings. The cross joins need positions and bidders
// already present, and the final copy into Position needs bidder A's prices already set.
void LvComparisonFill(CDaoDatabase& db)
{
    // dbFailOnError makes any failing statement throw, so one bad row stops the whole fill.
    auto exec = [&](const CString& sql) { db.Execute(sql, dbFailOnError); };
    // POS_ID, title, order, number, kind, quantity, unit, parent
    const char16_t* positions[] = {
        u"(1, 3, 1, '1', '', 10, 'm', 0, 'Rohr DN 20')",    u"(2, 3, 2, '2', 'A', 5, 'm', 0, 'Rohr Kupfer')",
        u"(3, 3, 3, '3', 'E', 2, 'St', 0, 'Bedarf Bogen')", u"(4, 3, 4, '4', '', 3, 'St', 0, 'Ventil')",
        u"(5, 3, 5, '5', '', 1, 'psch', -1, 'Verteiler')",  u"(6, 3, 6, '', '', 2, 'St', 5, 'Abgang')",
        u"(7, 3, 7, '', '', 4, 'St', 5, 'Kappe')",          u"(8, 3, 8, '6', '%', 10, '%', 0, 'Zuschlag Pos. 1, 4')",
        u"(9, 4, 1, '1', '', 2, 'h', 0, 'Montage')",        u"(10, 4, 2, '', 'X', 0, '', 0, 'Hinweis')",
        u"(11, 7, 1, '1', '', 1, 'St', 0, 'Pumpe')",        u"(12, 7, 2, '2', '%', 5, '%', 0, 'Zuschlag Titel 1.1.1')"};
    // Title IDs 3, 4 and 7 are the nodes of titles 1.1.1, 1.1.2 and 2.1.1 in the skeleton. A
    // parent of -1 marks position 5 as a parent, and positions 6 and 7 name it as theirs.
    for (const char16_t* row : positions)
        exec(CString(u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_Quantity, "
                     u"POS_Unit, POS_OverPosition_ID, POS_Description) VALUES ") +
             row);
    exec(u"UPDATE Position SET POS_Time = 0.5 WHERE POS_ID IN (1, 4, 6, 9)");
    exec(u"UPDATE Position SET POS_Time = 3 WHERE POS_ID = 2");
    exec(u"UPDATE Position SET POS_ItemNo = 'R-20', POS_Producer = 'Rohrwerk' WHERE POS_ID = 1");
    // 'I' links surcharge 8 to positions 1 and 4. 'T' links surcharge 12 to title node 3, which is
    // title 1.1.1.
    exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (8, 1, 'I')");
    exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (8, 4, 'I')");
    exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (12, 3, 'T')");

    // TD_ID, name, overall rebate, discount, order as entered (reversed, so that ranking shows)
    const char16_t* bidders[] = {u"(1, 'Bieter A', 2, 0, 3", u"(2, 'Bieter B', 0, 0, 2", u"(3, 'Bieter C', 1, 3, 1"};
    // Each bidder string is left open after TD_Order and closed by the appended tail with the
    // remaining six values.
    for (const char16_t* row : bidders)
        exec(CString(u"INSERT INTO Tenderer (TD_ID, TD_Name, TD_Rebate, TD_Discount, TD_Order, TD_Print, TD_InCircle, "
                     u"TD_Error, TD_NotOffered, TD_Net, TD_PlusLess) VALUES ") +
             row + u", True, True, False, False, 0, 0)");
    // With no WHERE this applies to every bidder row.
    exec(u"UPDATE Tenderer SET TD_Print = True, TD_InCircle = True, TD_Error = False, TD_NotOffered = False, TD_Net "
         u"= 0, TD_PlusLess = 0, TD_City = 'Köln', TD_Street = 'Hauptstraße 1', TD_ZIP = '50667'");
    // One row per bidder and node: 3 bidders times 8 nodes gives 24 rows.
    exec(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_Net, TS_Error, TS_NotOffered, TS_MustCalcSum) "
         u"SELECT TD_ID, ST_ID, 0, False, False, True FROM Tenderer, Structure");
    // One offered row per bidder and position, with the quantity copied and prices zero: 3 times
    // 12 gives 36 rows.
    exec(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Quantity, OF_Offered, OF_EP, OF_GP, OF_Material, OF_Fee, "
         u"OF_Error, OF_EpError, OF_GpError) SELECT TD_ID, POS_ID, POS_Quantity, True, 0, 0, 0, 0, False, False, "
         u"False FROM Tenderer, Position");
    // Unit prices per position for A, B and C.
    const struct
    {
        int position;
        // Ordered A, B, C; index b + 1 is the TD_ID.
        const char16_t* prices[3];
    } offers[] = {{1, {u"10", u"12", u"9.5"}},  {2, {u"20", u"18", u"25"}},     {3, {u"7", u"8", u"6"}},
                  {4, {u"33.33", u"30", u"0"}}, {6, {u"5", u"4", u"6"}},        {7, {u"2.5", u"3", u"2"}},
                  {9, {u"5", u"5.497", u"6"}},  {11, {u"2.345", u"100", u"90"}}};
    // Positions 5, 8, 10 and 12 are not in the table and keep a unit price of 0.
    for (const auto& offer : offers)
        for (int b = 0; b < 3; ++b)
            exec(CString::Formatted(u"UPDATE Offer SET OF_EP = %s WHERE OF_TD_ID = %d AND OF_POS_ID = %d",
                                    offer.prices[b], b + 1, offer.position));
    // C's price for position 4 stays 0 but counts as not offered.
    exec(u"UPDATE Offer SET OF_Offered = False WHERE OF_TD_ID = 3 AND OF_POS_ID = 4");
    // RB_Position names a range: '1' is Los 1 for B, and '2' is Los 2 for C.
    exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate, RB_EP, RB_GP, RB_Error) VALUES (2, '1', 10, 0, 0, "
         u"False)");
    exec(u"INSERT INTO Rebate (RB_TD_ID, RB_Position, RB_Rebate, RB_EP, RB_GP, RB_Error) VALUES (3, '2', 5, 0, 0, "
         u"False)");
    exec(u"UPDATE Project SET PRJ_VAT = 0.07, PRJ_TD_ID = 1");
    // The LV's own prices are bidder A's, offered as he offered them.
    exec(u"UPDATE Position INNER JOIN Offer ON Offer.OF_POS_ID = Position.POS_ID SET Position.POS_EP = Offer.OF_EP, "
         u"Position.POS_Offered = Offer.OF_Offered WHERE Offer.OF_TD_ID = 1");
}

// Builds the empty skeleton first and fills it in a second transaction of its own.
bool LvComparisonCreate(const CString& path)
{
    LvFixtureSpec spec;
    // 2 Lose of 1 trade with 2 titles each yields nodes 1 to 8: Los 1, trade 2, titles 3 and 4,
    // Los 5, trade 6, titles 7 and 8. This is exactly the numbering LvComparisonFill expects. No
    // positions, bidders or additionals are generated, so its IDs cannot collide with generated
    // ones.
    spec.lose = 2;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 2;
    spec.positionsPerTitle = 0;
    spec.tenderers = 0;
    spec.additionals = 0;
    if (!LvFixtureCreate(path, spec))
        return false;
    try {
        CDaoWorkspace ws;
        ws.Create(u"lvcomparison", u"", u"");
        CDaoDatabase db(&ws);
        db.Open(path);
        ws.BeginTrans();
        LvComparisonFill(db);
        ws.CommitTrans();
        db.Close();
        ws.Close();
        return true;
    } catch (CDaoException* e) {
        std::fprintf(stderr, "comparison fixture: %s\n",
                     e->m_pErrorInfo ? e->m_pErrorInfo->m_strDescription.ToUtf8().c_str() : "?");
        e->Delete();
        return false;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}
