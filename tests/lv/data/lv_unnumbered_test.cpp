// Positions that came without a number (an order list's, an ASD file's) numbered title by title: every title at
// once gives what numbering its rows one after the other gives, with database work that grows with the positions
// and not with their square, and a title whose positions the project's step cannot hold is numbered all the same
// wherever four position digits hold them.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "LvWorkCounter.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvPositionNumbers.h"
#include "lv/data/LvValues.h"

namespace {

class LvUnnumberedTest : public LvTest
{
protected:
    // An LV of one title with about count positions of every kind (main positions, sub-positions, text positions),
    // whose main positions have no number, but for every keepEvery-th (0: none) that keeps its own (its order times
    // factor).
    CString MakeLv(const char* name, int count, int keepEvery, int factor = 10)
    {
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = count;
        spec.tenderers = 0;
        spec.additionals = 0;
        const CString path = PathOf(name);
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        ExecuteOn(path, {u"UPDATE Position SET POS_Position = '' WHERE POS_OverPosition_ID <= 0"});
        for (int order = keepEvery; keepEvery > 0 && order <= count; order += keepEvery)
            ExecuteOn(path, {CString::Formatted(u"UPDATE Position SET POS_Position = '%d' WHERE POS_Order = %d AND "
                                                u"POS_OverPosition_ID <= 0",
                                                order * factor, order)
                                 .GetString()});
        return path;
    }

    // The numbers of the title's positions in its order, "|" between them.
    static CString Numbers(CLVPersistanceManager& pm)
    {
        CString numbers;
        CDaoRecordset rs(pm.GetDatabase());
        rs.Open(dbOpenSnapshot, u"SELECT POS_Position FROM Position ORDER BY POS_ST_ID, POS_Order", dbForwardOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            numbers += LvVarText(rs.GetFieldValue(u"POS_Position")) + u"|";
        return numbers;
    }

    // The project's step of numbering, the LV's own renumbering off (as in an LV read from a file).
    static void SetStep(CLVPersistanceManager& pm, int step)
    {
        pm.StoreProjectFlags(1, step);
        pm.StoreProjectFlags(0, step);
        ASSERT_EQ(pm.GetPositionStep(), step);
    }

    static CString Title(CLVPersistanceManager& pm)
    {
        return LvTestRow(*pm.GetDatabase(), u"SELECT TOP 1 POS_ST_ID FROM Position");
    }
};

} // namespace

// The title's positions numbered at once are numbered as the grid numbers a new row, row after row from the top:
// between the numbered positions around them, on by the step, a sub-position's number passed over.
TEST_F(LvUnnumberedTest, EveryTitleAtOnceIsNumberedAsItsRowsOneAfterTheOther)
{
    struct Case
    {
        int keepEvery, factor, step;
    };
    // Nothing numbered; room for the step between the numbers kept; too little room (halfway, then the nearest).
    for (const Case c : {Case{0, 10, 1}, Case{0, 10, 10}, Case{5, 10, 1}, Case{5, 10, 10}, Case{5, 2, 10}}) {
        const int keepEvery = c.keepEvery;
        const int step = c.step;
        SCOPED_TRACE(testing::Message() << "kept every " << keepEvery << " times " << c.factor << ", step "
                                        << step);
        const CString path = MakeLv("rows.zlv", 42, keepEvery, c.factor);
        CString byRows;
        {
            CLVPersistanceManager pm;
            pm.Init(nullptr);
            ASSERT_EQ(1, pm.OpenWorkspace(path));
            SetStep(pm, step);
            CGpContext ctx;
            ctx.Add(u"P", u"0");
            ctx.Add(u"T", Title(pm));
            ASSERT_TRUE(pm.OpenPositionList(ctx));
            for (long row = 0; row < pm.ListDataGetRowCount(); ++row)
                pm.NumberNewPosition(row);
            byRows = Numbers(pm);
            pm.CloseWorkspace();
        }
        const CString again = MakeLv("once.zlv", 42, keepEvery, c.factor);
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(again));
        SetStep(pm, step);
        EXPECT_GT(pm.NumberUnnumberedPositions(), 0);
        EXPECT_EQ(Numbers(pm), byRows);
        pm.CloseWorkspace();
    }
}

// The database work per position stays the same from a title of 250 positions to one of 2,000 (it grew with the
// title's size when every position read its whole title again).
TEST_F(LvUnnumberedTest, TheWorkPerPositionDoesNotGrowWithTheTitle)
{
    double perPosition[2] = {0, 0};
    const int sizes[2] = {250, 2000};
    for (int i = 0; i < 2; ++i) {
        const CString path = MakeLv(i == 0 ? "small.zlv" : "large.zlv", sizes[i], 0);
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        long long steps = 0;
        int numbered = 0;
        {
            LvWorkCounter work(*pm.GetDatabase());
            numbered = pm.NumberUnnumberedPositions();
            steps = work.Steps();
        }
        ASSERT_GT(numbered, sizes[i] / 2);
        perPosition[i] = static_cast<double>(steps) / numbered;
        pm.CloseWorkspace();
    }
    EXPECT_LT(perPosition[1], 2 * perPosition[0])
        << perPosition[0] << " thousand steps a position in the small title, " << perPosition[1] << " in the large";
}

// A title of more positions than the project's step leaves room for gets every number four digits hold, in order;
// one of more than four digits hold numbers all it can and leaves the rest without (the GAEB export names them).
TEST_F(LvUnnumberedTest, ATitleTheStepCannotHoldIsNumberedWhereFourDigitsHoldIt)
{
    struct Case
    {
        int positions, step;
        size_t numbered;
    };
    // 1,500 main positions at a step of 10 (1,003 before: 10 to 9,990, then halfway and no further); 10,500 at a
    // step of 1: 9,999 of them.
    for (const Case c : {Case{1500, 10, 1500}, Case{10500, 1, 9999}}) {
        SCOPED_TRACE(c.positions);
        std::vector<lvnumbers::Row> rows(static_cast<size_t>(c.positions));
        const std::vector<CString> given = lvnumbers::NumberTitle(rows, c.step);
        long long last = 0;
        size_t numbered = 0;
        for (const CString& number : given) {
            if (number.IsEmpty())
                continue;
            const long long value = lvnumbers::DigitsValue(number);
            if (value <= last || value > 9999) {
                ADD_FAILURE() << "the number " << number.ToUtf8() << " after " << last;
                break;
            }
            last = value;
            ++numbered;
        }
        EXPECT_EQ(numbered, c.numbered);
        // The first ones are numbered, the rest stay without.
        EXPECT_FALSE(given[c.numbered - 1].IsEmpty());
    }

    // Through the LV: a title of 1,500 main positions (besides its sub- and text positions) at the step of 10.
    const CString path = MakeLv("step.zlv", 2100, 0);
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    ASSERT_EQ(1, pm.OpenWorkspace(path));
    SetStep(pm, 10);
    const long mains = DaoCount(pm.GetDatabase(), u"*", u"Position",
                                u"POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR POS_Action NOT LIKE 'X*')");
    ASSERT_GT(mains, 1000);
    EXPECT_EQ(pm.NumberUnnumberedPositions(), mains);
    EXPECT_EQ(DaoCount(pm.GetDatabase(), u"*", u"Position",
                       u"POS_Position = '' AND POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR POS_Action NOT "
                       u"LIKE 'X*')"),
              0);
    // In order and apart.
    CDaoRecordset rs(pm.GetDatabase());
    rs.Open(dbOpenSnapshot,
            u"SELECT POS_Position FROM Position WHERE POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR "
            u"POS_Action NOT LIKE 'X*') ORDER BY POS_Order",
            dbForwardOnly);
    long long last = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const long long value = lvnumbers::DigitsValue(LvVarText(rs.GetFieldValue(u"POS_Position")));
        if (value <= last) {
            ADD_FAILURE() << "the number " << value << " after " << last;
            break;
        }
        last = value;
    }
    rs.Close();
    pm.CloseWorkspace();
}
