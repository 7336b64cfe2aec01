// The order list of LV files of 2,000 and 20,000 positions (from the test generator) as the LV builds it for its
// export and its print: the effective quantities (sub-positions times their parent's quantity) summed per article.
// Beside it the floor: one SQL statement through the sqlite3 C API that sums the same quantities per article from
// the same file (checked to give the same rows). The time per position should not grow with the LV.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "LvBenchHome.h"
#include "LvFixture.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "exchange/model/LvStructure.h"
#include "lv/data/LVPersistanceManager.h"

namespace {

struct OrderLv
{
    std::string path;
    long positions = 0;
    std::unique_ptr<CLVPersistanceManager> pm;
};

OrderLv& TheLv(int positions)
{
    // Kept to the end of the process: the managers are not closed while the statics they need go away.
    static auto* lvs = new std::map<int, OrderLv>;
    OrderLv& lv = (*lvs)[positions];
    if (!lv.pm) {
        lv.path = LvBenchHome("tenvaro-orderlist") + "/order" + std::to_string(positions) + ".zlv";
        LvFixtureCounts counts;
        if (!LvFixtureCreate(CString::FromUtf8(lv.path), LvFixtureForPositions(positions), &counts))
            std::abort();
        lv.positions = counts.positions;
        benchinput::Say("the runs on " + std::to_string(positions), benchinput::LvFile(lv.path, counts.positions));
        lv.pm = std::make_unique<CLVPersistanceManager>();
        lv.pm->Init(nullptr);
        if (!lv.pm->OpenWorkspace(CString::FromUtf8(lv.path)))
            std::abort();
    }
    return lv;
}

using Rows = std::vector<std::string>;

// Our rows as "producer|item|description|unit|quantity", sorted.
Rows Ours(OrderLv& lv)
{
    CLvStructure root;
    if (!lv.pm->ExportOrderList(root) || root.Children.GetSize() != 1)
        return {};
    Rows rows;
    const CLvStructure& node = root.Children[0];
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        const CItemExchange& item = node.Items[i];
        char quantity[64];
        std::snprintf(quantity, sizeof quantity, "%.6f", item.Quantity);
        rows.push_back(item.Producer.ToUtf8() + "|" + item.ItemNo.ToUtf8() + "|" + item.Description.ToUtf8() + "|" +
                       item.Unit.ToUtf8() + "|" + quantity);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The floor: positions of the top level (no kind, or M) count once; a sub-position (not A) counts times its
// parent's quantity, not at all under a parent of kind A, E or B, once when its parent is missing.
const char* const kFloorSql =
    "SELECT s.POS_Producer, s.POS_ItemNo, s.POS_Description, s.POS_Unit, "
    "SUM(s.POS_Quantity * CASE WHEN s.POS_OverPosition_ID = 0 OR p.POS_ID IS NULL THEN 1 ELSE p.POS_Quantity END) "
    "FROM Position s LEFT JOIN Position p ON p.POS_ID = s.POS_OverPosition_ID AND p.POS_OverPosition_ID < 0 "
    "WHERE (s.POS_OverPosition_ID = 0 AND (s.POS_Action IS NULL OR s.POS_Action IN ('', 'M'))) "
    "OR (s.POS_OverPosition_ID > 0 AND s.POS_Action <> 'A' AND "
    "(p.POS_ID IS NULL OR substr(coalesce(p.POS_Action, ''), 1, 1) NOT IN ('A', 'E', 'B'))) "
    "GROUP BY s.POS_Producer, s.POS_ItemNo, s.POS_Description, s.POS_Unit";

Rows Floor(const OrderLv& lv)
{
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(lv.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kFloorSql, -1, &st, nullptr) == SQLITE_OK) {
        const auto text = [st](int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            char quantity[64];
            std::snprintf(quantity, sizeof quantity, "%.6f", sqlite3_column_double(st, 4));
            rows.push_back(text(0) + "|" + text(1) + "|" + text(2) + "|" + text(3) + "|" + quantity);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PerPosition(benchmark::State& state, const OrderLv& lv, size_t rows)
{
    state.counters["positions"] = static_cast<double>(lv.positions);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["per_position"] =
        benchmark::Counter(static_cast<double>(lv.positions) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_OrderList(benchmark::State& state)
{
    OrderLv& lv = TheLv(static_cast<int>(state.range(0)));
    size_t rows = 0;
    for (auto _ : state) {
        const Rows ours = Ours(lv);
        if (ours.empty())
            state.SkipWithError("the order list failed");
        rows = ours.size();
    }
    PerPosition(state, lv, rows);
}

void BM_OrderListFloor(benchmark::State& state)
{
    OrderLv& lv = TheLv(static_cast<int>(state.range(0)));
    const Rows ours = Ours(lv);
    if (ours.empty() || Floor(lv) != ours) {
        state.SkipWithError("the floor's rows differ from the order list's");
        return;
    }
    size_t rows = 0;
    for (auto _ : state)
        rows = Floor(lv).size();
    PerPosition(state, lv, rows);
}

BENCHMARK(BM_OrderList)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK(BM_OrderListFloor)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// The ratios of each side's time per position at 20,000 to that at 2,000, after the pairs of the run.
class OrderListReporter : public benchratio::RatioReporter
{
public:
    using RatioReporter::RatioReporter;
    void Finalize() override
    {
        RatioReporter::Finalize();
        std::printf("\nTime per position, 20,000 / 2,000 positions (CPU time, median of the repetitions):\n");
        for (const char* name : {"BM_OrderList", "BM_OrderListFloor"}) {
            const double small = Seconds(std::string(name) + "/2000/min_time:0.500/repeats:5");
            const double large = Seconds(std::string(name) + "/20000/min_time:0.500/repeats:5");
            const double ps = small / double(TheLv(2000).positions);
            const double pl = large / double(TheLv(20000).positions);
            if (small <= 0 || large <= 0)
                std::printf("  %-20s  not measured\n", name);
            else
                std::printf("  %-20s  %6.2fx  (%.3f us / %.3f us)\n", name, pl / ps, pl * 1e6, ps * 1e6);
        }
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::StableHeap();
    OrderListReporter reporter(
        {{"BM_OrderList/2000/min_time:0.500/repeats:5", "BM_OrderListFloor/2000/min_time:0.500/repeats:5"},
         {"BM_OrderList/20000/min_time:0.500/repeats:5", "BM_OrderListFloor/20000/min_time:0.500/repeats:5"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
