// LV file benchmarks: a new LV created and saved; a populated LV of 20,000 positions opened and closed; its
// structure sums beside one bare SQL aggregate of the same totals.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvBenchHome.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "LvFixture.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"

namespace fs = std::filesystem;

namespace {

const std::string& BenchHome()
{
    return LvBenchHome("tenvaro-lvbench");
}

// The CPU time of this thread: on a loaded machine it shows the work apart from the waits for the processor.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

CString BenchFile(const char* name)
{
    return CString::FromUtf8(BenchHome() + "/" + name);
}

void BM_CreateNewLv(benchmark::State& state)
{
    const CString path = BenchFile("neu.zlv");
    benchinput::Say("BM_CreateNewLv", "none (a new, empty LV saved)");
    for (auto _ : state) {
        fs::remove(path.ToUtf8());
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.NewWorkspace(nullptr) || !pm.SaveWorkspace(path))
            state.SkipWithError("new LV failed");
    }
}
BENCHMARK(BM_CreateNewLv)->Unit(benchmark::kMillisecond);

const CString& LargeFile()
{
    static const CString path = [] {
        const CString file = BenchFile("gross.zlv");
        LvFixtureCounts counts;
        if (!LvFixtureCreate(file, LvFixtureForPositions(20000), &counts) || counts.positions < 20000)
            std::abort();
        benchinput::Say("the runs on the 20,000-position LV", benchinput::LvFile(file.ToUtf8(), counts.positions));
        return file;
    }();
    return path;
}

void BM_GenerateLv20000(benchmark::State& state)
{
    const CString path = BenchFile("erzeugt.zlv");
    for (auto _ : state) {
        fs::remove(path.ToUtf8());
        LvFixtureCounts counts;
        if (!LvFixtureCreate(path, LvFixtureForPositions(20000), &counts))
            state.SkipWithError("generator failed");
        state.counters["positions"] = static_cast<double>(counts.positions);
        state.counters["offers"] = static_cast<double>(counts.offers);
    }
    benchinput::Say("BM_GenerateLv20000", "none; it makes " + benchinput::LvFile(path.ToUtf8(), 20000));
}
BENCHMARK(BM_GenerateLv20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each iteration opens the file and closes it unsaved.
void OpenAndClose(benchmark::State& state, const CString& path)
{
    for (auto _ : state) {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.OpenWorkspace(path))
            state.SkipWithError("open failed");
        pm.CloseWorkspace();
    }
}

void BM_OpenCloseLv20000(benchmark::State& state)
{
    OpenAndClose(state, LargeFile());
}
BENCHMARK(BM_OpenCloseLv20000)->Unit(benchmark::kMillisecond);

// Opening a file that needs the upgrade: the columns and conversion of 20,000 positions, then closing unsaved.
void BM_OpenUpgradeLv20000(benchmark::State& state)
{
    static const CString path = [] {
        const CString file = BenchFile("alt.zlv");
        LvLegacySpec legacy;
        if (!LvFixtureCreateLegacy(file, legacy, LvFixtureForPositions(20000)))
            std::abort();
        benchinput::Say("BM_OpenUpgradeLv20000", benchinput::LvFile(file.ToUtf8(), 20000, "in the earlier form"));
        return file;
    }();
    OpenAndClose(state, path);
}
BENCHMARK(BM_OpenUpgradeLv20000)->Unit(benchmark::kMillisecond);

// The structure sums of the 20,000-position LV with every node marked dirty (each node one aggregate), timed beside
// one bare SQL aggregate of the positions that count, run on its own SQLite connection to the same file. The
// counters give both times per run and their ratio.
void BM_StructureSums20000(benchmark::State& state)
{
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(LargeFile())) {
        state.SkipWithError("open failed");
        return;
    }
    sqlite3* bare = nullptr;
    if (sqlite3_open_v2(LargeFile().ToUtf8().c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("bare open failed");
        return;
    }
    const std::string sql =
        "SELECT SUM(POS_GP) FROM Position WHERE POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR POS_Action = '' "
        "OR (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' AND POS_Action <> 'D' AND POS_Action <> "
        "'B'))";
    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double baseline = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        pm.GetDatabase()->Execute(u"UPDATE Structure SET ST_MustCalcSum = True", dbFailOnError);
        const auto t0 = Clock::now();
        if (!pm.GetCalculator().CalcStructureSums(pm.GetDatabase(), 0, u"P", 0, 1))
            state.SkipWithError("sums failed");
        const auto t1 = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bare, sql.c_str(), -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            total = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        baseline += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    sqlite3_close(bare);
    const double n = static_cast<double>(state.iterations());
    state.counters["sums_ms"] = ours / n;
    state.counters["bare_sql_ms"] = baseline / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0.0;
    // Both ways give the same LV total.
    state.counters["bare_net"] = total;
    state.counters["prj_net"] = LvVarDouble(pm.Lookup(u"PRJ_Net", u"Project", CString()));
}
BENCHMARK(BM_StructureSums20000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The price comparison of a 20,000-position LV with 10 bidders (every bidder evaluated from its offers, the ranking,
// the ideal bidder rebuilt and evaluated, the bidder list with the middle bidder), and the look at it alone (the list
// with the ideal bidder rebuilt), each timed beside one bare SQL aggregate of the bidders' totals over the same file
// on its own SQLite connection, and beside the one-pass floor written with the SQLite C API. The counters give both
// times per run, on the clock and in this thread's CPU time, and their ratios.
// evaluate: every bidder evaluated from its offers first (a forced comparison); otherwise only the list with the
// ideal and middle bidder, as a look at the comparison of an evaluated LV does.
void PriceComparison(benchmark::State& state, bool evaluate)
{
    static const CString path = [] {
        const CString file = BenchFile("vergleich.zlv");
        LvFixtureSpec spec = LvFixtureForPositions(20000);
        spec.tenderers = 10;
        if (!LvFixtureCreate(file, spec))
            std::abort();
        benchinput::Say("the price comparisons", benchinput::LvFile(file.ToUtf8(), 20000, "with 10 bidders"));
        std::filesystem::copy_file(file.ToUtf8(), file.ToUtf8() + ".onepass",
                                   std::filesystem::copy_options::overwrite_existing);
        return file;
    }();
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(path) || !pm.CalcPriceComparison(0, 1)) {
        state.SkipWithError("open failed");
        return;
    }
    sqlite3* bare = nullptr;
    if (sqlite3_open_v2(path.ToUtf8().c_str(), &bare, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("bare open failed");
        return;
    }
    const std::string sql =
        "SELECT OF_TD_ID, SUM(ROUND(OF_EP * OF_Quantity, 2)) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID "
        "WHERE OF_Offered <> 0 AND POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR POS_Action = '' OR "
        "(POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' AND POS_Action <> 'D' AND POS_Action <> "
        "'B')) GROUP BY OF_TD_ID";
    // The one-pass floor, on its own copy of the file and rolled back after each run: the offers' totals in one
    // UPDATE, one GROUP BY per bidder and title, their roll-up per bidder, and the lowest unit price of every
    // position (the ideal bidder) as a MIN over the same offers.
    sqlite3* onepass = nullptr;
    if (sqlite3_open_v2((path.ToUtf8() + ".onepass").c_str(), &onepass, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("one-pass open failed");
        return;
    }
    const char* const counting = "OF_Offered <> 0 AND POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR "
                                 "POS_Action = '' OR (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' "
                                 "AND POS_Action <> 'D' AND POS_Action <> 'B'))";
    const std::vector<std::string> onepassSql = {
        "UPDATE Offer SET OF_GP = ROUND(OF_EP * OF_Quantity, 2) WHERE OF_Offered <> 0",
        std::string("CREATE TEMP TABLE bidder_title AS SELECT OF_TD_ID, POS_ST_ID, SUM(OF_GP) AS net FROM Offer INNER "
                    "JOIN Position ON OF_POS_ID = POS_ID WHERE ") +
            counting + " GROUP BY OF_TD_ID, POS_ST_ID",
        "SELECT OF_TD_ID, SUM(net) FROM bidder_title GROUP BY OF_TD_ID",
        std::string("SELECT OF_POS_ID, MIN(OF_EP) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE ") +
            counting + " GROUP BY OF_POS_ID",
        "DROP TABLE bidder_title"};
    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double baseline = 0.0;
    double onepassCpu = 0.0;
    double lowest = 0.0;
    double oursCpu = 0.0;
    double baselineCpu = 0.0;
    for (auto _ : state) {
        const double c0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        CArray<CPsTenderer> list;
        if ((evaluate && !pm.CalcPriceComparison(0, 1)) || !pm.CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1))
            state.SkipWithError("comparison failed");
        const auto t1 = Clock::now();
        const double c1 = ThreadCpuMs();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bare, sql.c_str(), -1, &st, nullptr);
        lowest = -1;
        while (sqlite3_step(st) == SQLITE_ROW)
            if (lowest < 0 || sqlite3_column_double(st, 1) < lowest)
                lowest = sqlite3_column_double(st, 1);
        sqlite3_finalize(st);
        const auto t2 = Clock::now();
        const double c2 = ThreadCpuMs();
        sqlite3_exec(onepass, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& text : onepassSql) {
            sqlite3_stmt* one = nullptr;
            sqlite3_prepare_v2(onepass, text.c_str(), -1, &one, nullptr);
            while (one != nullptr && sqlite3_step(one) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_double(one, 1));
            sqlite3_finalize(one);
        }
        sqlite3_exec(onepass, "ROLLBACK", nullptr, nullptr, nullptr);
        onepassCpu += ThreadCpuMs() - c2;
        oursCpu += c1 - c0;
        baselineCpu += c2 - c1;
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        baseline += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.counters["bidders"] = static_cast<double>(list.GetSize());
    }
    sqlite3_close(bare);
    sqlite3_close(onepass);
    const double n = static_cast<double>(state.iterations());
    state.counters["onepass_cpu_ms"] = onepassCpu / n;
    state.counters["cpu_ratio_onepass"] = onepassCpu > 0 ? oursCpu / onepassCpu : 0.0;
    state.counters["comparison_ms"] = ours / n;
    state.counters["bare_sql_ms"] = baseline / n;
    state.counters["ratio"] = baseline > 0 ? ours / baseline : 0.0;
    state.counters["comparison_cpu_ms"] = oursCpu / n;
    state.counters["bare_sql_cpu_ms"] = baselineCpu / n;
    state.counters["cpu_ratio"] = baselineCpu > 0 ? oursCpu / baselineCpu : 0.0;
    state.counters["bare_lowest_net"] = lowest;
}
void BM_PriceComparison20000x10(benchmark::State& state)
{
    PriceComparison(state, true);
}
BENCHMARK(BM_PriceComparison20000x10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PriceComparisonView20000x10(benchmark::State& state)
{
    PriceComparison(state, false);
}
BENCHMARK(BM_PriceComparisonView20000x10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::StableHeap();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
