// Position totals per kind, the structure sums of titles, trades and Lose with their lazy recalculation, the sum
// rows of the output view, and the structure tree as text.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "comm/Utils/DaoUtils.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "dao/DaoCore.h"
#include "framework/GpContext.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvTreeText.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace {

class LvSumsTest : public LvTest
{
protected:
    // One Los, one trade, titles 3 and 4. Title 3: an ordinary position, a text position, an alternative, a parent
    // with three sub-positions (one eventual, one without a kind letter), a surcharge of 10 per cent on the first
    // position, and a kind D. Title 4: one position of 1000.
    void SetUp() override
    {
        LvTest::SetUp();
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 2;
        spec.positionsPerTitle = 0;
        spec.tenderers = 0;
        ASSERT_TRUE(LvFixtureCreate(PathOf("sums.zlv"), spec));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("sums.zlv")));
        const char16_t* rows[] = {u"(1, 3, 1, '1', '', 3, 10, 7, 0)",     u"(2, 3, 2, '', 'X', 2, 5, 5, 0)",
                                  u"(3, 3, 3, '2', 'A', 2, 10, 10, 0)",   u"(4, 3, 4, '3', '', 2, 0, 0, -1)",
                                  u"(5, 3, 5, '', 'U', 1, 4, 4, 4)",      u"(6, 3, 6, '', 'E', 2, 3, 3, 4)",
                                  u"(7, 3, 7, '', NULL, 1, 1, 1, 4)",     u"(8, 3, 8, '4', '%', 10, 0, 0, 0)",
                                  u"(9, 3, 9, '5', 'D', 1, 100, 100, 0)", u"(10, 4, 1, '1', '', 1, 1000, 1000, 0)"};
        for (const char16_t* row : rows)
            Exec(CString(u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Position, POS_Action, POS_Quantity, "
                         u"POS_EP, POS_ListEP, POS_OverPosition_ID) VALUES ") +
                 row);
        Exec(u"UPDATE Position SET POS_Time = 10, POS_Fee = 2, POS_Material = 3 WHERE POS_OverPosition_ID = 4");
        Exec(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) VALUES (8, 1, 'I')");
    }
    void Exec(const CString& sql) { m_pm->GetDatabase()->Execute(sql, dbFailOnError); }
    CString Row(const CString& sql) { return LvTestRow(*m_pm->GetDatabase(), sql); }
    CString Column(const CString& column)
    {
        return LvTestColumn(*m_pm->GetDatabase(), u"SELECT " + column + u" FROM Position ORDER BY POS_ID");
    }
    CString Nets()
    {
        return Row(u"SELECT a.ST_Net, b.ST_Net, c.ST_Net, d.ST_Net, PRJ_Net FROM Structure a, Structure b, "
                   u"Structure c, Structure d, Project WHERE a.ST_ID = 3 AND b.ST_ID = 4 AND c.ST_ID = 2 "
                   u"AND d.ST_ID = 1");
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
};

TEST_F(LvSumsTest, PositionTotalsPerKindAndTheSumsAbove)
{
    CPMCalculator& calc = m_pm->GetCalculator();
    ASSERT_EQ(1, calc.CalcStructureSums(m_pm->GetDatabase(), 0, u"P", 1, 1));
    // Text, eventual and D give 0; the alternative has its total; the parent sums the sub-positions that count
    // (a sub-position without a kind letter counts), its time, fee and material too; the surcharge is 10 % of 30.
    EXPECT_EQ(u"30,0,20,10,4,0,1,3,0,1000", Column(u"POS_GP"));
    EXPECT_EQ(u"5", Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 4"));
    EXPECT_EQ(u"5", Row(u"SELECT POS_EP FROM Position WHERE POS_ID = 2")) << "a text position keeps its unit price";
    EXPECT_EQ(u"20|4|6", Row(u"SELECT POS_Time, POS_Fee, POS_Material FROM Position WHERE POS_ID = 4"));
    // Title 3: 30 + 10 + 3 (no alternative, text, D or sub-position).
    EXPECT_EQ(u"43|1000|1043|1043|1043", Nets());
    EXPECT_EQ(u"False", Row(u"SELECT ST_MustCalcSum FROM Structure WHERE ST_ID = 1"));

    // Without the rebates an ordinary position totals from its list price.
    calc.m_nWithRebates = 0;
    ASSERT_EQ(1, calc.CalcStructureSums(m_pm->GetDatabase(), 0, u"P", 1, 1));
    EXPECT_EQ(u"21", Row(u"SELECT POS_GP FROM Position WHERE POS_ID = 1"));
    EXPECT_EQ(u"33.1|1000|1033.1|1033.1|1033.1", Nets());
    calc.m_nWithRebates = 1;

    // A quantity of 0 is told to the caller.
    CDaoRecordset rs(m_pm->GetDatabase());
    rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ID = 10", 0);
    rs.Edit();
    rs.SetFieldValue(u"POS_Quantity", COleVariant(0.0));
    rs.Update();
    int zero = 0;
    EXPECT_EQ(1, calc.CalcPositionSums(&rs, zero, 1));
    EXPECT_EQ(1, zero);
    rs.Close();
    EXPECT_EQ(u"True|True|True",
              Row(u"SELECT a.ST_MustCalcSum, b.ST_MustCalcSum, c.ST_MustCalcSum FROM Structure a, Structure b, "
                  u"Structure c WHERE a.ST_ID = 4 AND b.ST_ID = 2 AND c.ST_ID = 1"))
        << "the title and its parents are marked";
    EXPECT_EQ(u"False", Row(u"SELECT ST_MustCalcSum FROM Structure WHERE ST_ID = 3"));
}

TEST_F(LvSumsTest, CleanSubtreesAreSkippedUnlessForcedAndTheRootAlwaysAdds)
{
    CPMCalculator& calc = m_pm->GetCalculator();
    CDaoDatabase* db = m_pm->GetDatabase();
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 1, 1));
    // A stored total changes behind the sums' back: clean nodes keep their nets.
    Exec(u"UPDATE Position SET POS_GP = 500 WHERE POS_ID = 10");
    Exec(u"UPDATE Structure SET ST_Net = 7 WHERE ST_ID = 3");
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 0, 1));
    EXPECT_EQ(u"7|1000|1043|1043|1043", Nets()) << "nothing dirty: only the root adds its children again";
    Exec(u"UPDATE Structure SET ST_Net = 43 WHERE ST_ID = 3");
    // Marking title 4 recomputes it and the nodes above it from stored totals.
    CGpContext ctx;
    ctx.Add(u"P", u"0");
    ctx.Add(u"L", u"1");
    ctx.Add(u"G", u"2");
    ctx.Add(u"T", u"4");
    CPMStructure::SetStructureFlag(ctx, db, u"ST_MustCalcSum", 1);
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 0, 1));
    EXPECT_EQ(u"43|500|543|543|543", Nets());
    // Forced: the positions are recomputed too.
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 1, 1));
    EXPECT_EQ(u"43|1000|1043|1043|1043", Nets());
    EXPECT_EQ(1, calc.CalcStructureSums(db, -1, u"T", 1, 1)) << "no node: nothing to do";
}

TEST_F(LvSumsTest, ABulkInsertMarksATitleOnceUntilASumClearsTheMarks)
{
    // Between BeginMarkOnce and EndMarkOnce (an import, pasted structure) the first total of a title marks its
    // path; a structure sum in between clears the marks, so the next total of the title marks them again.
    CPMCalculator& calc = m_pm->GetCalculator();
    CDaoDatabase* db = m_pm->GetDatabase();
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 1, 1));
    auto total = [&](long id) {
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", id), 0);
        int zero = 0;
        calc.CalcPositionSums(&rs, zero, 1);
    };
    const CString marks = u"SELECT a.ST_MustCalcSum, b.ST_MustCalcSum, c.ST_MustCalcSum, d.ST_MustCalcSum FROM "
                          u"Structure a, Structure b, Structure c, Structure d WHERE a.ST_ID = 3 AND b.ST_ID = 4 AND "
                          u"c.ST_ID = 2 AND d.ST_ID = 1";
    calc.BeginMarkOnce();
    total(1);
    EXPECT_EQ(u"True|False|True|True", Row(marks));
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 0, 1));
    EXPECT_EQ(u"False|False|False|False", Row(marks));
    total(3);
    EXPECT_EQ(u"True|False|True|True", Row(marks)) << "a sum in between: the title is marked again";
    Exec(u"UPDATE Position SET POS_Quantity = 2 WHERE POS_ID = 10");
    total(10);
    EXPECT_EQ(u"True|True|True|True", Row(marks));
    calc.EndMarkOnce();
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 0, 1));
    EXPECT_EQ(u"43|2000|2043|2043|2043", Nets());
}

// Marks carried up a path are remembered while nothing changes the tables they are kept in, so that the
// positions of a title inserted one by one climb and mark once. Whatever clears a mark in between (a sum, a
// statement, a write through a recordset, a rollback of the marking) makes the next position mark again, on the
// structure and on a bidder's sum rows alike.
TEST_F(LvSumsTest, AMarkRememberedAcrossInsertsIsSetAgainAfterAnythingClearedIt)
{
    CPMCalculator& calc = m_pm->GetCalculator();
    CDaoDatabase* db = m_pm->GetDatabase();
    for (long node : {1, 2, 3, 4})
        Exec(CString::Formatted(
            u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID, TS_MustCalcSum) VALUES (7, %ld, False)", node));
    auto total = [&](long id) {
        CDaoRecordset rs(db);
        rs.Open(dbOpenDynaset, CString::Formatted(u"SELECT * FROM Position WHERE POS_ID = %ld", id), 0);
        int zero = 0;
        calc.CalcPositionSums(&rs, zero, 1);
    };
    CGpContext bidderPath;
    for (const auto& [type, id] : {std::pair{u"O", u"7"}, {u"L", u"1"}, {u"G", u"2"}, {u"T", u"3"}})
        bidderPath.Add(type, id);
    // A position of title 3 inserted: its total marks the title's path, the list marks the bidder's rows.
    auto insert = [&](long id) {
        total(id);
        CPMStructure::SetTendererStructureFlagOf(bidderPath, db, u"TS_MustCalcSum", 1);
    };
    auto marks = [&] {
        return Row(u"SELECT a.ST_MustCalcSum, b.ST_MustCalcSum, c.ST_MustCalcSum, d.ST_MustCalcSum FROM Structure a, "
                   u"Structure b, Structure c, Structure d WHERE a.ST_ID = 3 AND b.ST_ID = 4 AND c.ST_ID = 2 AND "
                   u"d.ST_ID = 1") +
               u" / " +
               LvTestColumn(*db, u"SELECT TS_MustCalcSum FROM TendererStructure WHERE TS_TD_ID = 7 ORDER BY TS_ST_ID");
    };
    const CString marked = u"True|False|True|True / True,True,True,False";
    const CString cleared = u"False|False|False|False / False,False,False,False";
    auto clearAll = [&] {
        Exec(u"UPDATE Structure SET ST_MustCalcSum = False");
        Exec(u"UPDATE TendererStructure SET TS_MustCalcSum = False");
    };
    struct Case
    {
        const char* name;
        std::function<void()> clear;
    };
    const Case cases[] = {
        {"a sum, then a statement on the bidder's rows",
         [&] {
             ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 0, 1));
             Exec(u"UPDATE TendererStructure SET TS_MustCalcSum = False");
         }},
        {"statements", clearAll},
        {"a recordset",
         [&] {
             for (const char16_t* sql : {u"SELECT ST_MustCalcSum AS m FROM Structure",
                                         u"SELECT TS_MustCalcSum AS m FROM TendererStructure"}) {
                 CDaoRecordset rs(db);
                 rs.Open(dbOpenDynaset, sql, 0);
                 for (; !rs.IsEOF(); rs.MoveNext()) {
                     rs.Edit();
                     rs.SetFieldValue(u"m", COleVariant(static_cast<short>(0), VT_BOOL));
                     rs.Update();
                 }
             }
         }},
        {"a rollback of the marking",
         [&] {
             clearAll();
             db->m_pWorkspace->BeginTrans();
             insert(1);
             ASSERT_EQ(marked, marks());
             db->m_pWorkspace->Rollback();
         }},
    };
    clearAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insert(1);
        ASSERT_EQ(marked, marks());
        c.clear();
        ASSERT_EQ(cleared, marks());
        insert(3);
        EXPECT_EQ(marked, marks());
    }
}

TEST_F(LvSumsTest, KindDCountsInTheEditionThatPricesIt)
{
    SetEdition(u"TormakViaLV");
    ASSERT_EQ(1, m_pm->GetCalculator().CalcStructureSums(m_pm->GetDatabase(), 0, u"P", 1, 1));
    EXPECT_EQ(u"100", Row(u"SELECT POS_GP FROM Position WHERE POS_ID = 9"));
    EXPECT_EQ(u"143|1000|1143|1143|1143", Nets()) << "a kind D with a total is in the title's net as well";
}

// The forced sums of a whole LV are made in one pass where no surcharge reads sums on the way; they give what the
// walk through the nodes gives, in every row. The LVs are generated and then put out of step: totals missing or
// wrong, nets missing, a kind in lower case, a position without a parent link, sub-positions without time or
// quantity, a parent without a unit price. Where the order of the walk matters (a surcharge, a parent whose
// sub-position lies in another title) the walk is kept.
TEST_F(LvSumsTest, AForcedSumOfTheWholeLvGivesWhatTheWalkGivesInEveryRow)
{
    // Every nth position from the kth on (the generated LVs have fewer than 600).
    auto every = [](int n, int k) {
        CString ids;
        for (int id = k; id < 600; id += n)
            ids.AppendFormat(u"%s%d", ids.IsEmpty() ? u"" : u",", id);
        return u" POS_ID IN (" + ids + u")";
    };
    const std::vector<CString> outOfStep = {
        u"UPDATE Position SET POS_GP = NULL WHERE" + every(5, 5),
        u"UPDATE Position SET POS_GP = POS_GP + 0.1 WHERE" + every(7, 1),
        u"UPDATE Position SET POS_Action = 'x' WHERE POS_ID = 12",
        u"UPDATE Position SET POS_OverPosition_ID = NULL WHERE POS_ID = 15",
        u"UPDATE Position SET POS_Time = NULL WHERE POS_OverPosition_ID > 0 AND" + every(3, 3),
        u"UPDATE Position SET POS_Quantity = NULL WHERE POS_OverPosition_ID > 0 AND" + every(4, 4),
        u"UPDATE Position SET POS_EP = NULL, POS_Fee = NULL WHERE POS_OverPosition_ID = -1 AND" + every(2, 2),
        u"UPDATE Position SET POS_Quantity = POS_Quantity / 3, POS_EP = POS_EP * 1.37 WHERE" + every(2, 1),
        u"UPDATE Structure SET ST_Net = NULL, ST_MustCalcSum = True",
        u"UPDATE Project SET PRJ_Net = NULL"};
    const struct
    {
        const char* name;
        const char16_t* edition;
        int withRebates;
        std::vector<const char16_t*> change;
    } cases[] = {
        {"no surcharges", u"", 1, {u"DELETE FROM Position WHERE POS_Action = '%'", u"DELETE FROM Dependency"}},
        {"list prices", u"", 0, {u"DELETE FROM Position WHERE POS_Action = '%'", u"DELETE FROM Dependency"}},
        {"kind D priced", u"TormakViaLV", 1, {u"DELETE FROM Position WHERE POS_Action = '%'"}},
        {"surcharges", u"", 1, {}},
        {"sub-position in another title",
         u"",
         1,
         {u"DELETE FROM Position WHERE POS_Action = '%'",
          u"UPDATE Position SET POS_ST_ID = (SELECT MAX(ST_ID) FROM Structure WHERE ST_Type = 'T'), POS_GP = 99 "
          u"WHERE POS_ID = (SELECT MIN(POS_ID) FROM Position WHERE POS_OverPosition_ID > 0)"}},
    };
    LvFixtureSpec spec;
    spec.positionsPerTitle = 30;
    spec.tenderers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.edition)
            SetEdition(c.edition);
        const CString made = PathOf("made.zlv");
        ASSERT_TRUE(LvFixtureCreate(made, spec));
        std::vector<CString> statements(c.change.begin(), c.change.end());
        statements.insert(statements.end(), outOfStep.begin(), outOfStep.end());
        for (const CString& sql : statements)
            ExecuteOn(made, {sql});
        std::vector<CString> dumps;
        for (const bool walk : {false, true}) {
            // Each from the same file (a save commits into the file it was opened from, too).
            const CString start = PathOf(walk ? "walk start.zlv" : "sum start.zlv");
            std::filesystem::copy_file(made.ToUtf8(), start.ToUtf8());
            CLVPersistanceManager pm;
            pm.Init(nullptr);
            ASSERT_EQ(1, pm.OpenWorkspace(start));
            CDaoDatabase* db = pm.GetDatabase();
            CPMCalculator& calc = pm.GetCalculator();
            calc.m_nWithRebates = c.withRebates;
            if (walk) {
                // The walk from the project's children, then the project's sum as the walk makes it.
                std::vector<std::pair<long, CString>> children;
                CDaoRecordset rs(db);
                rs.Open(dbOpenSnapshot, u"SELECT ST_ID, ST_Type FROM Structure WHERE ST_Parent = 0 ORDER BY ST_Order");
                for (; !rs.IsEOF(); rs.MoveNext())
                    children.emplace_back(LvVarLong(rs.GetFieldValue(u"ST_ID")),
                                          LvVarText(rs.GetFieldValue(u"ST_Type")));
                rs.Close();
                for (const auto& [id, type] : children)
                    ASSERT_EQ(1, calc.CalcStructureSums(db, id, type, 1, 1));
                const double sum =
                    RoundMoney(LvVarDouble(DaoSum(db, u"ST_Net", u"Structure", u"ST_Parent = 0 ")));
                db->Execute(u"UPDATE Project SET PRJ_Net = " + LvSqlNumber(sum), dbFailOnError);
            } else {
                ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 1, 1));
            }
            const CString saved = PathOf(walk ? "walked.zlv" : "summed.zlv");
            ASSERT_EQ(1, pm.SaveWorkspace(saved));
            pm.CloseWorkspace();
            ExecuteOn(saved, {u"UPDATE Project SET PRJ_Date = #2024-01-02#, PRJ_DeliveryDate = #2024-01-02#"});
            dumps.push_back(DumpAll(saved));
        }
        EXPECT_NE(-1, dumps[0].Find(u"ST_Net"));
        EXPECT_EQ(dumps[1], dumps[0]);
        std::error_code ec;
        for (const char* name : {"made.zlv", "walked.zlv", "summed.zlv", "walk start.zlv", "sum start.zlv",
                                 "walk start.zlv.bak", "sum start.zlv.bak"})
            std::filesystem::remove(PathOf(name).ToUtf8(), ec);
    }
    EXPECT_EQ("", Messages());
}

TEST_F(LvSumsTest, KeptTitleNetsAreTakenOnlyByTheNextSumOfTheWholeLvWhileNothingWasWritten)
{
    CPMCalculator& calc = m_pm->GetCalculator();
    CDaoDatabase* db = m_pm->GetDatabase();
    ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 1, 1));
    const CString summed = u"43|1000|1043|1043|1043";
    ASSERT_EQ(summed, Nets());
    // A net that no sum of the file gives, for title 3 only (title 4 has none kept: none of its positions counts).
    const CString taken = u"7|0|7|7|7";
    const struct
    {
        const char* name;
        std::function<void()> between;
        int force;
        const CString& nets;
    } cases[] = {
        {"nothing written between", [] {}, 0, taken},
        {"a row written between, to the value it had",
         [&] { Exec(u"UPDATE Position SET POS_GP = POS_GP WHERE POS_ID = 10"); }, 0, summed},
        {"a forced sum", [] {}, 1, summed},
        {"after a sum of one title, which does not take them",
         [&] {
             ASSERT_EQ(1, calc.CalcStructureSums(db, 3, u"T", 0, 1));
             EXPECT_EQ(u"43", Row(u"SELECT ST_Net FROM Structure WHERE ST_ID = 3"));
         },
         0, summed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(u"UPDATE Structure SET ST_MustCalcSum = True");
        calc.KeepTitleNets(db, {{3, 7.004}});
        c.between();
        ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", c.force, 1));
        EXPECT_EQ(c.nets, Nets());
        // Taken once at most: the sum's own writes leave them behind.
        Exec(u"UPDATE Structure SET ST_MustCalcSum = True");
        ASSERT_EQ(1, calc.CalcStructureSums(db, 0, u"P", 0, 1));
        EXPECT_EQ(summed, Nets());
    }
}

TEST_F(LvSumsTest, AnLvOpenedWithMarkedSumsGetsTheNetsOfASumPerTitle)
{
    // The open reads the title nets along with its check of the sub-position links, and the first sums take them;
    // they must be the nets a sum per title gives, in every row. The last title holds three totals whose sum is a tie
    // at the cent (894.461,655), a hair above or below it in binary depending on the order they are added in: rounded
    // as the decimal number it is, it is 894.461,66 either way.
    LvFixtureSpec spec;
    spec.positionsPerTitle = 30;
    spec.tenderers = 0;
    const CString made = PathOf("made.zlv");
    ASSERT_TRUE(LvFixtureCreate(made, spec));
    ExecuteOn(made, {u"UPDATE Position SET POS_GP = NULL WHERE POS_ID IN (5, 10, 15, 20, 25, 40, 44)",
                     u"UPDATE Position SET POS_GP = POS_GP + 0.105 WHERE POS_ID IN (1, 8, 15, 22, 29, 36, 43)",
                     u"UPDATE Position SET POS_Action = 'x' WHERE POS_ID = 12",
                     u"UPDATE Position SET POS_Action = 'a' WHERE POS_ID = 13",
                     u"UPDATE Position SET POS_Action = 'Ä' WHERE POS_ID = 14",
                     u"UPDATE Position SET POS_Action = 'ab' WHERE POS_ID = 16",
                     u"DELETE FROM Position WHERE POS_ST_ID = (SELECT MAX(ST_ID) FROM Structure WHERE ST_Type = 'T')",
                     u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Action, POS_GP, POS_OverPosition_ID) "
                     u"SELECT 90001, MAX(ST_ID), 3, '', 894460.042, 0 FROM Structure WHERE ST_Type = 'T'",
                     u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Action, POS_GP, POS_OverPosition_ID) "
                     u"SELECT 90002, MAX(ST_ID), 2, '', 0.668, 0 FROM Structure WHERE ST_Type = 'T'",
                     u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Action, POS_GP, POS_OverPosition_ID) "
                     u"SELECT 90003, MAX(ST_ID), 1, '', 0.945, 0 FROM Structure WHERE ST_Type = 'T'",
                     u"UPDATE Structure SET ST_Net = NULL, ST_MustCalcSum = True"});
    const struct
    {
        const char* name;
        const char16_t* change;
    } cases[] = {{"links whole", u"UPDATE Project SET PRJ_Net = NULL"},
                 {"a null link, repaired by the open", u"UPDATE Position SET POS_OverPosition_ID = NULL WHERE POS_ID = 7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CString file = PathOf("case.zlv");
        std::error_code ec;
        std::filesystem::remove(file.ToUtf8(), ec);
        std::filesystem::copy_file(made.ToUtf8(), file.ToUtf8());
        ExecuteOn(file, {c.change});
        std::vector<CString> nets;
        for (const bool perTitle : {false, true}) {
            CLVPersistanceManager pm;
            pm.Init(nullptr);
            ASSERT_EQ(1, pm.OpenWorkspace(file));
            // Anything written after the open leaves the sums to a sum per title.
            if (perTitle)
                pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = PRJ_Name", dbFailOnError);
            ASSERT_EQ(1, pm.CalcMarkedSums());
            nets.push_back(LvTestColumn(*pm.GetDatabase(), u"SELECT ST_Net FROM Structure ORDER BY ST_ID") + u"|" +
                           LvTestRow(*pm.GetDatabase(), u"SELECT PRJ_Net FROM Project"));
            pm.CloseWorkspace();
        }
        EXPECT_EQ(nets[1], nets[0]);
        EXPECT_NE(-1, nets[0].Find(u"894461.66")) << nets[0].ToUtf8();
    }
    EXPECT_EQ("", Messages());
}

TEST_F(LvSumsTest, SumRowsOfTheOutputView)
{
    ASSERT_EQ(1, m_pm->CalcStructureSums(1));
    CStringArray names;
    CArray<COleVariant> nets;
    ASSERT_EQ(1, m_pm->GetLvSumRows(0, names, nets));
    ASSERT_EQ(2, names.GetSize());
    EXPECT_EQ(u"Los 1 – Haustechnik", names[1]);
    EXPECT_EQ(u"1043", LvTestText(nets[0]));
    ASSERT_EQ(1, m_pm->GetLvSumRows(4, names, nets));
    ASSERT_EQ(2, names.GetSize());
    EXPECT_EQ(u"Titel 1.1.2", names[0]);
    EXPECT_EQ(u"1000", LvTestText(nets[1]));
    EXPECT_EQ(0, m_pm->GetTendererSumRows(0, 99, names, nets)) << "no such tenderer";
}

TEST_F(LvSumsTest, SumRowsOfATitleWhoseListIsOpenFollowTheFile)
{
    ASSERT_EQ(1, m_pm->CalcStructureSums(1));
    auto rows = [&](long node) {
        CStringArray names;
        CArray<COleVariant> nets;
        EXPECT_EQ(1, m_pm->GetLvSumRows(node, names, nets));
        CString text;
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            text += names[i] + u"=" + (i < nets.GetSize() ? LvTestText(nets[i]) : CString(u"?")) + u";";
        return text;
    };
    for (int id = 1; id <= 10; ++id)
        Exec(CString::Formatted(u"UPDATE Position SET POS_Description = 'Pos %d' WHERE POS_ID = %d", id, id));
    const CString title3 = rows(3);
    const CString title4 = rows(4);
    EXPECT_NE(title3.Find(u"Pos 9=0;"), -1) << title3.ToUtf8();
    CGpContext ctx;
    ctx.Add(u"P", u"0");
    ctx.Add(u"L", u"1");
    ctx.Add(u"G", u"2");
    ctx.Add(u"T", u"3");
    ASSERT_EQ(1, m_pm->OpenPositionList(ctx));
    EXPECT_EQ(rows(3), title3) << "the open list's rows give the same";
    EXPECT_EQ(rows(4), title4) << "another title is read for itself";
    // A write after the list was opened: the sums show the file.
    Exec(u"UPDATE Position SET POS_GP = 250, POS_Description = 'neu' WHERE POS_ID = 9");
    CString changed = title3;
    changed.Replace(u"Pos 9=0;", u"neu=250;");
    EXPECT_EQ(rows(3), changed);
    // Opened again, the list reads the new rows along with its keys.
    ASSERT_EQ(1, m_pm->OpenPositionList(ctx));
    EXPECT_EQ(rows(3), changed);
}

// The views of a selected node ask for its row (name, number, texts, type, net), whether the structure is empty and
// whether a sum is marked; what the data layer keeps of these for them must give way to any change of the
// structure table, by whatever path it came.
TEST_F(LvSumsTest, WhatTheViewsOfASelectedNodeKeepFollowsEveryChangeOfTheStructure)
{
    ASSERT_EQ(1, m_pm->CalcStructureSums(1));
    CDaoDatabase& db = *m_pm->GetDatabase();
    // What the views show of a title: the form's fields (the name through the context's path), its sum row, and
    // whether the structure is empty; entered from the other title, so that the path's names are read again.
    auto seen = [&](long title) {
        CStringArray levels;
        CStringArray ids;
        for (const char16_t* level : {u"P", u"L", u"G", u"T"})
            levels.Add(level);
        for (const char16_t* id : {u"0", u"1", u"2"})
            ids.Add(id);
        ids.Add(CString::Formatted(u"%ld", title == 3 ? 4L : 3L));
        m_pm->ChangeCtx(levels, ids, 0);
        ids[3] = CString::Formatted(u"%ld", title);
        m_pm->ChangeCtx(levels, ids, 0);
        CStringArray fields;
        for (const char16_t* f : {u"titel_name", u"ST_Number", u"ST_PreText", u"ST_Net"})
            fields.Add(f);
        CArray<COleVariant> values;
        EXPECT_EQ(1, m_pm->DetailDataGet(values, fields));
        CString text;
        for (INT_PTR i = 0; i < values.GetSize(); ++i)
            text += LvTestText(values[i]) + u"|";
        CStringArray names;
        CArray<COleVariant> nets;
        EXPECT_EQ(1, m_pm->GetLvSumRows(title, names, nets));
        if (names.GetSize() > 0 && nets.GetSize() > 0)
            text += names[0] + u"=" + LvTestText(nets[0]) + u"|";
        return text + (m_pm->IsStructureEmpty() ? u"empty" : u"full");
    };
    // The same read straight from the file.
    auto file = [&](long title) {
        const CString row = Row(CString::Formatted(u"SELECT ST_Name, ST_Number, ST_PreText, ST_Net, ST_Name, ST_Net, "
                                                   u"(SELECT COUNT(*) FROM Structure) FROM Structure WHERE ST_ID = %ld",
                                                   title));
        CStringArray parts;
        int at = 0;
        for (CString part = row.Tokenize(u"|", at); at >= 0; part = row.Tokenize(u"|", at))
            parts.Add(part);
        if (parts.GetSize() != 7)
            return u"no row: " + row;
        return parts[0] + u"|" + parts[1] + u"|" + parts[2] + u"|" + parts[3] + u"|" + parts[4] + u"=" + parts[5] +
               u"|" + (parts[6] == u"0" ? u"empty" : u"full");
    };
    EXPECT_EQ(seen(3), file(3));
    EXPECT_EQ(seen(3), file(3)) << "shown again";
    EXPECT_EQ(seen(4), file(4)) << "another title";
    struct Case
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a statement",
         [&] { Exec(u"UPDATE Structure SET ST_Name = 'Neu', ST_Number = '7', ST_PreText = 'Vor', ST_Net = 12.5 WHERE ST_ID = 3"); }},
        {"a recordset",
         [&] {
             CDaoRecordset rs(&db);
             rs.Open(dbOpenDynaset, u"SELECT * FROM Structure WHERE ST_ID = 3");
             rs.Edit();
             rs.SetFieldValue(u"ST_Name", COleVariant(CString(u"Über Satz")));
             rs.SetFieldValue(u"ST_Net", COleVariant(8.25));
             rs.Update();
         }},
        {"straight on the connection",
         [&] { db.Connection()->Exec("UPDATE Structure SET ST_Number = 'R' WHERE ST_ID = 3"); }},
        {"another title's row", [&] { Exec(u"UPDATE Structure SET ST_Name = 'Vier' WHERE ST_ID = 4"); }},
        {"every row deleted", [&] { Exec(u"DELETE FROM Structure WHERE ST_ID <> 3"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(seen(3), file(3));
        const CString four = file(4);
        // A title without its row shows empty fields and no sum row.
        EXPECT_EQ(seen(4), four.Left(6) == u"no row" ? CString(u"|<null>|<null>|<null>|full") : four);
    }
    // A change rolled back is gone again.
    const CString kept = seen(3);
    db.m_pWorkspace->BeginTrans();
    Exec(u"UPDATE Structure SET ST_Name = 'Zurück' WHERE ST_ID = 3");
    EXPECT_EQ(seen(3), file(3));
    db.m_pWorkspace->Rollback();
    EXPECT_EQ(seen(3), kept);
    EXPECT_EQ(seen(3), file(3));
    Exec(u"DELETE FROM Structure");
    EXPECT_TRUE(m_pm->IsStructureEmpty());
}

// Nothing marked is kept until the structure is written: a title marked afterwards is summed.
TEST_F(LvSumsTest, AMarkSetAfterASumFoundNoneIsSummedByTheNext)
{
    ASSERT_EQ(1, m_pm->CalcStructureSums(1));
    ASSERT_EQ(1, m_pm->CalcMarkedSums());
    EXPECT_EQ(u"1000", Row(u"SELECT ST_Net FROM Structure WHERE ST_ID = 4"));
    Exec(u"UPDATE Position SET POS_GP = 2000 WHERE POS_ID = 10");
    ASSERT_EQ(1, m_pm->CalcMarkedSums());
    EXPECT_EQ(u"1000", Row(u"SELECT ST_Net FROM Structure WHERE ST_ID = 4")) << "nothing marked, nothing summed";
    Exec(u"UPDATE Structure SET ST_MustCalcSum = True WHERE ST_ID IN (1, 2, 4)"); // the title and its path
    ASSERT_EQ(1, m_pm->CalcMarkedSums());
    EXPECT_EQ(u"2000", Row(u"SELECT ST_Net FROM Structure WHERE ST_ID = 4"));
}

TEST_F(LvSumsTest, TreeTextOfAGeneratedLv)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 14;
    ASSERT_TRUE(LvFixtureCreate(PathOf("tree.zlv"), spec));
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    ASSERT_EQ(1, pm.OpenWorkspace(PathOf("tree.zlv")));
    ExpectGolden("lvtool-tree.txt", LvStructureTreeText(pm));
}

#ifdef LVTOOL_PROGRAM
TEST_F(LvSumsTest, LvtoolPrintsTheTreeAndRefusesWhatIsNoLv)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 14;
    ASSERT_TRUE(LvFixtureCreate(PathOf("tool tree.zlv"), spec));
    auto run = [](const std::string& args, std::string& out) {
        return LvRunProgram(std::string(LVTOOL_PROGRAM) + " " + args, out);
    };
    std::string out;
    ASSERT_EQ(0, run("tree '" + PathOf("tool tree.zlv").ToUtf8() + "'", out));
    ExpectGolden("lvtool-tree.txt", CString::FromUtf8(out));
    EXPECT_EQ(1, run("tree '" + PathOf("missing.zlv").ToUtf8() + "'", out));
    EXPECT_EQ(2, run("tree", out));
}

// Commands that only read neither look for the calculation data nor complain that it is missing.
TEST_F(LvSumsTest, LvtoolTreeAndCompareDoNotAskForTheCalculationData)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 14;
    ASSERT_TRUE(LvFixtureCreate(PathOf("quiet.zlv"), spec));
    const std::string home = PathOf("home without calculation").ToUtf8();
    std::filesystem::create_directories(home);
    for (const char* command : {"tree", "compare"}) {
        std::string out;
        // Standard error into the captured output, in a home whose settings name no calculation folder.
        ASSERT_EQ(0, LvRunProgram("{ TENVARO_HOME='" + home + "' " + std::string(LVTOOL_PROGRAM) + " " + command +
                                      " '" + PathOf("quiet.zlv").ToUtf8() + "' 2>&1; }",
                                  out))
            << command;
        EXPECT_EQ(out.find("Kalkulationsdaten"), std::string::npos) << command << ":\n" << out;
        EXPECT_NE(out.find("Los 1"), std::string::npos) << command << ":\n" << out;
    }
}

// Commands that write open the calculation data only when they calculate: a new LV (its surcharges come from the
// calculation's base values) does; an export, an edit of a unit or of a price typed by hand do not. The
// calculation folder of the user's own is used; opening the data makes its file there.
TEST_F(LvSumsTest, LvtoolWriteCommandsOpenTheCalculationDataOnlyWhenTheyCalculate)
{
    LvFixtureSpec spec;
    spec.positionsPerTitle = 3;
    const std::string lv = PathOf("write.zlv").ToUtf8();
    ASSERT_TRUE(LvFixtureCreate(CString::FromUtf8(lv), spec));
    const std::string gaeb = testsupport::SourceDir() + "/tests/lv/data/fixtures/bid-shapes.d83";
    const struct
    {
        std::string args;
        bool opens;
    } cases[] = {{"tree '" + lv + "'", false},
                 {"export '" + lv + "' '" + PathOf("write.d83").ToUtf8() + "'", false},
                 {"export '" + lv + "' '" + PathOf("write.ugl").ToUtf8() + "' --format ugl", false},
                 {"set '" + lv + "' 1.1.1.1 POS_Unit kg", false},
                 {"set '" + lv + "' 1.1.1.2 POS_EP 12,5", false},
                 {"import '" + gaeb + "' '" + PathOf("new.zlv").ToUtf8() + "'", true}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string home = PathOf(("calculation home " + std::to_string(++n)).c_str()).ToUtf8();
        std::filesystem::create_directories(home + "/Kalkulation");
        std::string out;
        ASSERT_EQ(0, LvRunProgram("{ TENVARO_HOME='" + home + "' " + std::string(LVTOOL_PROGRAM) + " " + c.args +
                                      " 2>&1; }",
                                  out))
            << c.args << ":\n" << out;
        EXPECT_EQ(std::filesystem::exists(home + "/Kalkulation/kalkulation.klk"), c.opens) << c.args << ":\n" << out;
    }
}

// Unit prices typed for one of two bidders into a title of an imported LV with Lose, trades and titles: the sums
// of the trade, the Los and the bidder that the edits marked are summed before the output view's rows read them,
// and the saved file holds them with no mark left.
TEST_F(LvSumsTest, ABiddersTypedPricesReachHisSumsAboveTheTitleBeforeTheyAreRead)
{
    const CString lv = PathOf("lots.zlv");
    std::string out;
    ASSERT_EQ(0, LvRunProgram(std::string(LVTOOL_PROGRAM) + " import '" + testsupport::SourceDir() +
                                  "/tests/exchange/formats/fixtures/lots.d83' '" + lv.ToUtf8() + "' 2>&1",
                              out))
        << out;
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    ASSERT_EQ(1, pm.OpenWorkspace(lv));
    CDaoDatabase& db = *pm.GetDatabase();
    const long priced = pm.AddTenderer(u"Anbieter Nord");
    const long other = pm.AddTenderer(u"Anbieter Süd");
    ASSERT_GT(priced, 0);
    ASSERT_GT(other, 0);
    // The title of the trade Elektro, with its trade and Los.
    const long title = LvTextToLong(LvTestRow(
        db, u"SELECT t.ST_ID FROM Structure t, Structure g WHERE t.ST_Parent = g.ST_ID AND t.ST_Type = 'T' AND "
            u"g.ST_Type = 'G' AND g.ST_Name = 'Elektro' ORDER BY t.ST_ID"));
    ASSERT_GT(title, 0);
    const long trade = LvTextToLong(LvTestRow(db, CString::Formatted(u"SELECT ST_Parent FROM Structure WHERE ST_ID = %ld", title)));
    const long los = LvTextToLong(LvTestRow(db, CString::Formatted(u"SELECT ST_Parent FROM Structure WHERE ST_ID = %ld", trade)));
    CGpContext ctx;
    ctx.Add(u"O", CString::Formatted(u"%ld", priced));
    ctx.Add(u"L", CString::Formatted(u"%ld", los));
    ctx.Add(u"G", CString::Formatted(u"%ld", trade));
    ctx.Add(u"T", CString::Formatted(u"%ld", title));
    ctx.m_nChangedNameLevel = 3;
    ASSERT_EQ(1, pm.OpenPositionList(ctx));
    ASSERT_GE(pm.ListDataGetRowCount(), 1);
    for (long row = 0; row < pm.ListDataGetRowCount(); ++row) {
        COleVariant price(12.5 + row);
        ASSERT_GE(pm.ListDataSetFieldValue(price, row, CString(u"OF_EP")), 1) << row;
    }
    const CString due = LvTestRow(
        db, CString::Formatted(u"SELECT SUM(OF_GP) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE "
                               u"POS_ST_ID = %ld AND OF_TD_ID = %ld",
                               title, priced));
    ASSERT_NE(u"0", due);

    CStringArray names;
    CArray<COleVariant> nets;
    ASSERT_EQ(1, pm.GetTendererSumRows(trade, priced, names, nets));
    ASSERT_GE(nets.GetSize(), 2);
    EXPECT_EQ(u"Elektro", names[0]);
    EXPECT_EQ(due, LvTestText(nets[0])) << "the trade";
    // The Los lists the trade with its sum (the Los itself is open: the bidder priced no other trade).
    ASSERT_EQ(1, pm.GetTendererSumRows(los, priced, names, nets));
    CString listed;
    for (INT_PTR i = 1; i < names.GetSize(); ++i)
        if (names[i] == u"Elektro")
            listed = LvTestText(nets[i]);
    EXPECT_EQ(due, listed) << "the trade in the Los's rows";
    ASSERT_EQ(1, pm.GetTendererSumRows(trade, other, names, nets));
    EXPECT_EQ(u"-", LvTestText(nets[0])) << "the other bidder typed nothing";

    // A save leaves no marked sum in the file.
    db.Execute(CString::Formatted(u"UPDATE TendererStructure SET TS_Net = 0, TS_MustCalcSum = True WHERE TS_ST_ID "
                                  u"IN (%ld, %ld)",
                                  trade, los),
               dbFailOnError);
    db.Execute(CString::Formatted(u"UPDATE Tenderer SET TD_Net = 0 WHERE TD_ID = %ld", priced), dbFailOnError);
    ASSERT_EQ(1, pm.SaveWorkspace(nullptr));
    EXPECT_EQ(due + u"|" + due + u"|" + due,
              LvTestRow(db, CString::Formatted(u"SELECT g.TS_Net, l.TS_Net, TD_Net FROM TendererStructure g, "
                                               u"TendererStructure l, Tenderer WHERE g.TS_ST_ID = %ld AND l.TS_ST_ID = "
                                               u"%ld AND g.TS_TD_ID = %ld AND l.TS_TD_ID = %ld AND TD_ID = %ld",
                                               trade, los, priced, priced, priced)));
    EXPECT_EQ(u"0", LvTestRow(db, u"SELECT COUNT(*) FROM TendererStructure WHERE TS_MustCalcSum = True"));
    pm.CloseWorkspace();
}
#endif

} // namespace
