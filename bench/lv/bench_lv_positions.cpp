// Position benchmarks on the 20,000-position LV of the test generator: editing the quantity of one position while a
// surcharge position refers to the whole LV (the dependency climb, the surcharge and the sums), and inserting 1,000
// positions into one title; each beside plain SQLite doing the bare writes on a copy of the same file.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <time.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvBenchHome.h"
#include "LvFixture.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const std::string& Home()
{
    return LvBenchHome("tenvaro-posbench");
}

// The generated LV and a copy of it for the bare SQLite side.
const CString& LargeFile()
{
    static const CString path = [] {
        const CString file = CString::FromUtf8(Home() + "/gross.zlv");
        LvFixtureCounts counts;
        if (!LvFixtureCreate(file, LvFixtureForPositions(20000), &counts) || counts.positions < 20000)
            std::abort();
        fs::copy_file(file.ToUtf8(), Home() + "/bare.zlv", fs::copy_options::overwrite_existing);
        return file;
    }();
    return path;
}

// The bare copy is made with the LV: whichever benchmark runs first (or alone) makes both.
sqlite3* OpenBare()
{
    LargeFile();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((Home() + "/bare.zlv").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::abort();
    return db;
}

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

CGpContext TitleContext(CLVPersistanceManager& pm, long title)
{
    const CGpContext full = CPMStructure::GetPositionCtxPath(
        pm.GetDatabase(), LvVarLong(pm.Lookup(u"POS_ID", u"Position", CString::Formatted(u"POS_ST_ID = %ld", title))));
    CGpContext ctx;
    for (INT_PTR i = 0; i + 1 < full.m_Names.GetSize(); ++i)
        ctx.Add(full.m_Names[i], full.m_IDs[i]);
    return ctx;
}

void BM_EditQuantityWithLvWideSurcharge(benchmark::State& state)
{
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(LargeFile())) {
        state.SkipWithError("open failed");
        return;
    }
    CDaoDatabase* db = pm.GetDatabase();
    // The last surcharge position of the LV refers to both Lose, the whole LV (its Dependency rows are written
    // as the reference check writes them: a text names nodes relative to the position's own title). The generator's
    // other surcharge positions (one every 14 positions, each on its own title) become positions of kind F, so
    // that the edit reaches exactly one surcharge.
    long surcharge = 0;
    {
        CDaoRecordset last(db);
        last.Open(dbOpenSnapshot, u"SELECT MAX(POS_ID) AS LastId FROM Position WHERE POS_Action = '%'");
        surcharge = LvVarLong(last.GetFieldValue(u"LastId"));
    }
    db->Execute(CString::Formatted(u"UPDATE Position SET POS_Action = 'F' WHERE POS_Action = '%%' AND POS_ID <> %ld",
                                   surcharge),
                dbFailOnError);
    db->Execute(u"DELETE FROM Dependency", dbFailOnError);
    db->Execute(CString::Formatted(u"INSERT INTO Dependency (DP_POS_ID, DP_SRC_ID, DP_SRC_TYPE) SELECT %ld, ST_ID, "
                                   u"ST_Type FROM Structure WHERE ST_Parent = 0",
                                   surcharge),
                dbFailOnError);
    pm.CalcStructureSums(1);
    if (!pm.OpenPositionList(TitleContext(pm, 3))) {
        state.SkipWithError("list failed");
        return;
    }
    sqlite3* bare = OpenBare();
    double ours = 0.0;
    double baseline = 0.0;
    double oursCpu = 0.0;
    double baselineCpu = 0.0;
    double quantity = 1.0;
    for (auto _ : state) {
        quantity += 0.125;
        COleVariant value(quantity);
        const double c0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        pm.ListDataSetFieldValue(value, 0, u"POS_Quantity");
        pm.CalcStructureSums(0);
        const auto t1 = Clock::now();
        const double c1 = ThreadCpuMs();
        // The bare writes: the quantity and total of the position, the LV total as one aggregate.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bare, "UPDATE Position SET POS_Quantity = ?1, POS_GP = POS_EP * ?1 WHERE POS_ID = 1", -1,
                           &st, nullptr);
        sqlite3_bind_double(st, 1, quantity);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(bare, "SELECT SUM(POS_GP) FROM Position WHERE POS_OverPosition_ID <= 0", -1, &st, nullptr);
        sqlite3_step(st);
        sqlite3_finalize(st);
        const auto t2 = Clock::now();
        oursCpu += c1 - c0;
        baselineCpu += ThreadCpuMs() - c1;
        ours += Ms(t0, t1);
        baseline += Ms(t1, t2);
        state.SetIterationTime(Ms(t0, t1) / 1000.0);
    }
    sqlite3_close(bare);
    const double n = static_cast<double>(state.iterations());
    state.counters["edit_ms"] = ours / n;
    state.counters["bare_sql_ms"] = baseline / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0.0;
    // The same in this thread's CPU time: on a loaded machine it shows the work apart from the waits.
    state.counters["edit_cpu_ms"] = oursCpu / n;
    state.counters["bare_sql_cpu_ms"] = baselineCpu / n;
    state.counters["cpu_ratio"] = baselineCpu > 0 ? oursCpu / baselineCpu : 0.0;
    state.counters["surcharge_ep"] =
        LvVarDouble(pm.Lookup(u"POS_EP", u"Position", CString::Formatted(u"POS_ID = %ld", surcharge)));
}
BENCHMARK(BM_EditQuantityWithLvWideSurcharge)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_Insert1000Positions(benchmark::State& state)
{
    sqlite3* bare = OpenBare();
    double ours = 0.0;
    double baseline = 0.0;
    for (auto _ : state) {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.OpenWorkspace(LargeFile())) {
            state.SkipWithError("open failed");
            return;
        }
        pm.UpdateProjectFlags(0); // the bidders lock the structure; positions may still be inserted here
        if (!pm.OpenPositionList(TitleContext(pm, 3))) {
            state.SkipWithError("list failed");
            return;
        }
        const auto t0 = Clock::now();
        for (int i = 0; i < 1000; ++i)
            if (!pm.ListDataInsert(pm.ListDataGetRowCount())) {
                state.SkipWithError("insert failed");
                return;
            }
        const auto t1 = Clock::now();
        sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bare, "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Offered) VALUES (3, ?1, -1)", -1, &st,
                           nullptr);
        for (int i = 0; i < 1000; ++i) {
            sqlite3_bind_int(st, 1, 100000 + i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(bare, "ROLLBACK", nullptr, nullptr, nullptr);
        const auto t2 = Clock::now();
        ours += Ms(t0, t1);
        baseline += Ms(t1, t2);
        state.SetIterationTime(Ms(t0, t1) / 1000.0);
        pm.CloseWorkspace();
    }
    sqlite3_close(bare);
    const double n = static_cast<double>(state.iterations());
    state.counters["insert_ms"] = ours / n;
    state.counters["bare_sql_ms"] = baseline / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0.0;
}
BENCHMARK(BM_Insert1000Positions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
