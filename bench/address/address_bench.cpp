// The address list over 100,000 addresses: opening it, filtering it by a name prefix and scrolling to its end
// as the list view does (only the rows on screen are read), each beside the same reads done with the plain
// SQLite C API on the same file (for scrolling: the page at the end and the first page of the sorted table).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <sqlite3.h>

#include "bench/BenchRatio.h"

#include "afxui/CWinApp.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"
#include "framework/GuiManager.h"

#include "address/AdrDatabase.h"
#include "address/AdrPM.h"
#include "address/zanAdress.h"

namespace {

namespace fs = std::filesystem;

constexpr long kRows = 100000;
constexpr int kVisible = 30;
const char16_t* const kFields[] = {u"ADR_CustNo", u"ADR_SearchTerm", u"ADR_Name",
                                   u"ADR_ZIP",    u"ADR_City",       u"ADR_Phone"};

CAdrPM* Module()
{
    static CAdrPM* pm = [] {
        const fs::path home = fs::temp_directory_path() / ("tv_adr_bench_" + std::to_string(getpid()));
        fs::create_directories(home);
        setenv("TENVARO_HOME", home.string().c_str(), 1);
        new CGuiManager;
        if (!CzanAdress::Initialize())
            std::abort();
        CAdrPM* p = CzanAdress::GetPM();
        CDaoDatabase* db = p->GetDatabase();
        db->m_pWorkspace->BeginTrans();
        for (long i = 0; i < kRows; ++i) {
            CString sql;
            sql.Format(u"insert into Address (ADR_CustNo, ADR_SearchTerm, ADR_Name, ADR_ZIP, ADR_City, ADR_Phone) "
                       u"values (%ld, 'FIRMA%06ld', 'Firma %ld', '%05ld', 'Stadt %ld', '0228 %ld')",
                       i + 1, (i * 7919) % kRows, (i * 7919) % kRows, 10000 + i % 90000, i % 500, i);
            db->Execute(sql);
        }
        db->m_pWorkspace->CommitTrans();
        p->m_nSortColumn = 2;
        return p;
    }();
    return pm;
}

void ReadRows(CAdrPM* pm, long first)
{
    for (long r = first; r < first + kVisible && r < pm->ListDataGetRowCount(); ++r)
        for (const char16_t* f : kFields)
            benchmark::DoNotOptimize(pm->GetDisplayValue(r, f, u"Bench"));
}

void BM_OpenList(benchmark::State& state)
{
    CAdrPM* pm = Module();
    for (auto _ : state) {
        pm->ResetCriteria();
        pm->RequeryList();
        ReadRows(pm, 0);
    }
    state.counters["rows"] = static_cast<double>(pm->ListDataGetRowCount());
}
BENCHMARK(BM_OpenList)->Unit(benchmark::kMillisecond);

void BM_FilterByNamePrefix(benchmark::State& state)
{
    CAdrPM* pm = Module();
    for (auto _ : state) {
        pm->m_Criteria.Name = u"Firma 12";
        pm->RequeryList();
        ReadRows(pm, 0);
    }
    state.counters["rows"] = static_cast<double>(pm->ListDataGetRowCount());
    pm->ResetCriteria();
}
BENCHMARK(BM_FilterByNamePrefix)->Unit(benchmark::kMillisecond);

void BM_ScrollToEnd(benchmark::State& state)
{
    CAdrPM* pm = Module();
    pm->ResetCriteria();
    pm->RequeryList();
    for (auto _ : state) {
        const long last = pm->ListDataGetRowCount() - 1;
        pm->MoveToRow(last, 0);
        ReadRows(pm, last - kVisible + 1);
        pm->MoveToRow(0, 0);
        ReadRows(pm, 0);
    }
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMicrosecond);

// The baseline: the same statements through the plain C API, every row stepped over once (what a list needs
// to know its length) and the visible rows read.
void PlainList(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    long n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (n++ < kVisible)
            for (int c = 1; c < 7; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(n);
}

sqlite3* PlainDb()
{
    static sqlite3* db = [] {
        Module();
        sqlite3* d = nullptr;
        sqlite3_open_v2(AdrDatabasePath().ToUtf8().c_str(), &d, SQLITE_OPEN_READONLY, nullptr);
        // The page cache our connections have, so that the ratio shows the work done and not the cache.
        sqlite3_exec(d, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

void BM_PlainOpenList(benchmark::State& state)
{
    for (auto _ : state)
        PlainList(PlainDb(), "SELECT * FROM Address ORDER BY ADR_SearchTerm");
}
BENCHMARK(BM_PlainOpenList)->Unit(benchmark::kMillisecond);

void BM_PlainFilterByNamePrefix(benchmark::State& state)
{
    for (auto _ : state)
        PlainList(PlainDb(), "SELECT * FROM Address WHERE ADR_Name LIKE 'Firma 12%' ORDER BY ADR_SearchTerm");
}
BENCHMARK(BM_PlainFilterByNamePrefix)->Unit(benchmark::kMillisecond);

void BM_PlainScrollToEnd(benchmark::State& state)
{
    // The rows on screen at the end and at the start of the sorted list, as a plain program would page.
    for (auto _ : state) {
        for (const char* sql : {"SELECT * FROM Address ORDER BY ADR_SearchTerm LIMIT 30 OFFSET 99970",
                                "SELECT * FROM Address ORDER BY ADR_SearchTerm LIMIT 30"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(PlainDb(), sql, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 1; c < 7; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            sqlite3_finalize(st);
        }
    }
}
BENCHMARK(BM_PlainScrollToEnd)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_OpenList", "BM_PlainOpenList"},
                                      {"BM_FilterByNamePrefix", "BM_PlainFilterByNamePrefix"},
                                      {"BM_ScrollToEnd", "BM_PlainScrollToEnd"}});
}
