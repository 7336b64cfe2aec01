// Surcharge positions recomputed after an edit of a position they refer to (a price, a quantity, a kind, a position
// inserted or deleted): the figures of every kind of reference as they stood before the title was summed once per
// edit instead of once per surcharge, and database work per position of the title that does not grow with the
// title.
#include <filesystem>

#include <gtest/gtest.h>

#include "LvPositionTest.h"
#include "LvWorkCounter.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LvValues.h"

namespace {

class LvSurchargeClimbTest : public LvPositionTest
{
protected:
    // The rows of a query, one line each, its values joined by "|" (numbers with every digit they hold).
    CString Lines(const CString& sql)
    {
        CString text;
        Db().ReadRows(sql, [&](const CDaoRowReader& r) {
            for (int i = 0; i < r.GetColumnCount(); ++i) {
                double number = 0.0;
                text += i ? u"|" : u"";
                text += r.IsNull(i)             ? CString(u"<null>")
                        : r.GetDouble(i, number) ? CString::Formatted(u"%.17g", number)
                                                 : CString(u"?");
            }
            text += u"\n";
        });
        return text;
    }

    // What a recalculation of surcharges writes: the surcharge positions, the nets of the nodes and of the LV, the
    // bidders' surcharge offers, node sums and rebates.
    CString Figures(const char* after)
    {
        pm->CalcStructureSums(0);
        return CString::FromUtf8(std::string("after ") + after + ":\n") +
               Lines(u"SELECT POS_ID, POS_EP, POS_GP FROM Position WHERE POS_Action = '%' ORDER BY POS_ID") +
               Lines(u"SELECT ST_ID, ST_Net FROM Structure ORDER BY ST_ID") + Lines(u"SELECT PRJ_Net FROM Project") +
               Lines(u"SELECT OF_ID, OF_EP, OF_GP FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE "
                     u"POS_Action = '%' ORDER BY OF_ID") +
               Lines(u"SELECT TS_ID, TS_Net FROM TendererStructure ORDER BY TS_ID") +
               Lines(u"SELECT RB_ID, RB_EP, RB_GP FROM Rebate ORDER BY RB_ID");
    }
};

} // namespace

// Every kind of reference at once, in the generator's LV with bidders (8 titles of 56 positions, a surcharge on the
// title every 14, every other one also on a position): a surcharge that also refers to another surcharge, one on
// the trade above its title, one on the whole LV, and a rebate (a negative percentage). After a typed price, a
// quantity, two kind changes, an inserted and a deleted position in title 1.1.1, a typed price in 1.1.2 and a
// surcharge's own percentage, each followed by the sums of the LV, the figures are those recorded before the title
// was summed once per edit.
TEST_F(LvSurchargeClimbTest, EveryKindOfEditGivesTheFiguresItGaveBefore)
{
    Open(Spec(3, 56));
    Exec(u"UPDATE Position SET POS_CalcType = '' WHERE POS_ID IN (1, 15, 57)");
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (42, 14, 'I')");
    Exec(u"DELETE FROM Dependency WHERE DP_POS_ID IN (56, 70)");
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (56, 2, 'G')");
    Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) SELECT 70, ST_ID, ST_Type FROM Structure "
         u"WHERE ST_Parent = 0");
    Exec(u"UPDATE Position SET POS_Quantity = -2.5 WHERE POS_ID = 28");
    ASSERT_EQ(1, pm->CalcStructureSums(1));
    CString figures = Figures("the full recalculation");

    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3)));
    COleVariant price(87.65);
    pm->ListDataSetFieldValue(price, 0, u"POS_EP");
    figures += Figures("a typed price");
    COleVariant quantity(3.5);
    pm->ListDataSetFieldValue(quantity, 0, u"POS_Quantity");
    figures += Figures("a quantity");
    COleVariant alternative(CString(u"A"));
    pm->ListDataSetFieldValue(alternative, 14, u"POS_Action");
    figures += Figures("a kind that does not count");
    COleVariant ordinary(CString(u""));
    pm->ListDataSetFieldValue(ordinary, 14, u"POS_Action");
    figures += Figures("the kind back");
    ASSERT_EQ(1, pm->ListDataInsert(5));
    COleVariant newQuantity(2.0);
    pm->ListDataSetFieldValue(newQuantity, 5, u"POS_Quantity");
    COleVariant newPrice(123.45);
    pm->ListDataSetFieldValue(newPrice, 5, u"POS_EP");
    figures += Figures("an inserted position");
    ASSERT_EQ(1, pm->ListDataDelete(15, 1));
    figures += Figures("a deleted position");
    COleVariant percent(7.5);
    pm->ListDataSetFieldValue(percent, 13, u"POS_Quantity");
    figures += Figures("a surcharge's own percentage");

    ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(4)));
    COleVariant other(45.67);
    pm->ListDataSetFieldValue(other, 0, u"POS_EP");
    figures += Figures("a typed price under the LV-wide surcharge");
    ExpectGolden("surcharge_climb.txt", figures);
}

// The database work of one typed price with the sums of the LV, per position of its title, stays the same from a
// title of 2,000 positions to one of 20,000, each with the generator's surcharge positions on the title (one every
// 14 positions): it grew with the square of the title when each surcharge summed the title again.
TEST_F(LvSurchargeClimbTest, TheWorkOfATypedPricePerPositionDoesNotGrowWithTheTitle)
{
    const int sizes[2] = {2000, 20000};
    double perPosition[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = sizes[i];
        spec.tenderers = 0;
        Open(spec);
        Exec(u"UPDATE Position SET POS_CalcType = '' WHERE POS_ID = 1");
        ASSERT_EQ(1, pm->CalcStructureSums(1));
        ASSERT_EQ(1, pm->OpenPositionList(TitleCtx(3)));
        const CString before = Row(u"SELECT SUM(POS_GP) FROM Position WHERE POS_Action = '%'");
        long long steps = 0;
        {
            LvWorkCounter work(Db());
            COleVariant price(97.5);
            pm->ListDataSetFieldValue(price, 0, u"POS_EP");
            pm->CalcStructureSums(0);
            steps = work.Steps();
        }
        // The surcharges followed the price.
        EXPECT_NE(before, Row(u"SELECT SUM(POS_GP) FROM Position WHERE POS_Action = '%'"));
        perPosition[i] = static_cast<double>(steps) / sizes[i];
        pm->CloseWorkspace();
        pm.reset();
        std::filesystem::remove(PathOf("pos.zlv").ToUtf8());
    }
    EXPECT_LT(perPosition[1], 2 * perPosition[0])
        << perPosition[0] << " thousand steps a position in the title of 2,000, " << perPosition[1]
        << " in the title of 20,000";
}
