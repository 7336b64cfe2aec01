// The address list over 100,000 addresses: opening it, filtering it by a name prefix and scrolling to its end
// as the list view does (only the rows on screen are read), each beside the same reads done with the plain
// SQLite C API on the same file (for scrolling: the rows on screen at the end and at the start of a list opened
// once, which holds its rows in memory as ours does). Before timing, each plain twin is checked to give the same
// rows in the same order as the list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"

#include "afxui/CWinApp.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"
#include "framework/GuiManager.h"

#include "comm/Utils/ValueUtils.h"

#include "address/AdrDatabase.h"
#include "address/AdrPM.h"
#include "address/zanAdress.h"

namespace {

namespace fs = std::filesystem;

constexpr long kRows = 100000;
constexpr int kVisible = 30;
const char16_t* const kFields[] = {u"ADR_CustNo", u"ADR_SearchTerm", u"ADR_Name",
                                   u"ADR_ZIP",    u"ADR_City",       u"ADR_Phone"};

const fs::path& Home()
{
    static const fs::path home = fs::temp_directory_path() / ("tv_adr_bench_" + std::to_string(getpid()));
    return home;
}

CAdrPM* Module()
{
    static CAdrPM* pm = [] {
        const fs::path home = Home();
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
        benchinput::Say("every benchmark", "an address database of " + benchinput::Count(kRows) +
                                               " addresses made here, " +
                                               benchinput::Bytes(benchinput::FileBytes(db->GetName().ToUtf8())) +
                                               " with its log");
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

// The baseline: the same statements through the plain C API, every row stepped over once (what a list needs
// to know its length) and the visible rows read. The name prefix is a range of plain comparisons (the rows hold
// ASCII only, so no folding of case is needed): the rows and their order are the list's (checked below).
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

// The row ids of a query, in its order.
std::vector<sqlite3_int64> PlainIds(sqlite3* db, const char* sql)
{
    std::vector<sqlite3_int64> ids;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return ids;
}

// Whether the list, opened with the given name criterion, shows the plain query's rows in its order.
bool SameRowsAsList(const char16_t* name, const char* sql)
{
    CAdrPM* pm = Module();
    pm->ResetCriteria();
    pm->m_Criteria.Name = name;
    pm->RequeryList();
    const std::vector<sqlite3_int64> plain = PlainIds(PlainDb(), sql);
    bool same = static_cast<long>(plain.size()) == pm->ListDataGetRowCount();
    for (long r = 0; same && r < pm->ListDataGetRowCount(); ++r) {
        double id = 0;
        same = AfxVariantToDouble(pm->GetDisplayValue(r, u"ADR_ID", u"Bench"), id) &&
               static_cast<sqlite3_int64>(id) == plain[static_cast<std::size_t>(r)];
    }
    pm->ResetCriteria();
    return same && !plain.empty();
}

void BM_PlainOpenList(benchmark::State& state)
{
    if (!SameRowsAsList(u"", "SELECT ADR_ID FROM Address ORDER BY ADR_SearchTerm")) {
        state.SkipWithError("the plain query does not give the list's rows");
        return;
    }
    for (auto _ : state)
        PlainList(PlainDb(), "SELECT * FROM Address ORDER BY ADR_SearchTerm");
}
BENCHMARK(BM_PlainOpenList)->Unit(benchmark::kMillisecond);

const char* const kPlainPrefix =
    "SELECT ADR_ID FROM Address WHERE ADR_Name >= 'Firma 12' AND ADR_Name < 'Firma 13' ORDER BY ADR_SearchTerm";
const char* const kPlainPrefixRows =
    "SELECT * FROM Address WHERE ADR_Name >= 'Firma 12' AND ADR_Name < 'Firma 13' ORDER BY ADR_SearchTerm";

void BM_PlainFilterByNamePrefix(benchmark::State& state)
{
    if (!SameRowsAsList(u"Firma 12", kPlainPrefix)) {
        state.SkipWithError("the plain query does not give the list's rows");
        return;
    }
    for (auto _ : state)
        PlainList(PlainDb(), kPlainPrefixRows);
}
BENCHMARK(BM_PlainFilterByNamePrefix)->Unit(benchmark::kMillisecond);

// A list opened as ours is before its loop: every row of the query read once into memory (our list reads them into
// its snapshot when it opens, and scrolling reads from there), the shown fields of each row as text.
struct PlainRow
{
    sqlite3_int64 id = 0;
    std::string fields[6];
};

std::vector<PlainRow> PlainRows(sqlite3* db, const char* sql)
{
    std::vector<PlainRow> rows;
    rows.reserve(kRows);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
        PlainRow row;
        row.id = sqlite3_column_int64(st, 0);
        for (int c = 0; c < 6; ++c)
            if (const unsigned char* text = sqlite3_column_text(st, c + 1))
                row.fields[c] = reinterpret_cast<const char*>(text);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

// The floor of one scroll: the fields of the rows on screen at the end and at the start, each taken as a value of
// its own, as the list's cells are.
void PlainScroll(const std::vector<PlainRow>& rows)
{
    for (long first : {static_cast<long>(rows.size()) - kVisible, 0L})
        for (long r = first; r < first + kVisible; ++r)
            for (const std::string& field : rows[static_cast<std::size_t>(r)].fields) {
                std::string value = field;
                benchmark::DoNotOptimize(value);
            }
}

// Whether the plain rows on screen at the end and at the start are the list's: the same addresses with the same
// texts in the shown fields.
bool SameRowsOnScreen(const std::vector<PlainRow>& rows)
{
    CAdrPM* pm = Module();
    pm->ResetCriteria();
    pm->RequeryList();
    if (pm->ListDataGetRowCount() != static_cast<long>(rows.size()))
        return false;
    for (long first : {static_cast<long>(rows.size()) - kVisible, 0L})
        for (long r = first; r < first + kVisible; ++r) {
            const PlainRow& row = rows[static_cast<std::size_t>(r)];
            double id = 0;
            if (!AfxVariantToDouble(pm->GetDisplayValue(r, u"ADR_ID", u"Bench"), id) ||
                static_cast<sqlite3_int64>(id) != row.id)
                return false;
            for (int c = 0; c < 6; ++c)
                if (VariantToString(pm->GetDisplayValue(r, kFields[c], u"Bench")).ToUtf8() != row.fields[c])
                    return false;
        }
    return true;
}

void BM_PlainScrollToEnd(benchmark::State& state)
{
    const char* sql = "SELECT ADR_ID, ADR_CustNo, ADR_SearchTerm, ADR_Name, ADR_ZIP, ADR_City, ADR_Phone FROM Address "
                      "ORDER BY ADR_SearchTerm";
    const std::vector<PlainRow> rows = PlainRows(PlainDb(), sql);
    if (static_cast<long>(rows.size()) != kRows || !SameRowsOnScreen(rows)) {
        state.SkipWithError("the plain list does not show the list's rows");
        return;
    }
    for (auto _ : state)
        PlainScroll(rows);
}
BENCHMARK(BM_PlainScrollToEnd)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int rc = benchratio::RunWithRatios(argc, argv,
                                             {{"BM_OpenList", "BM_PlainOpenList"},
                                              {"BM_FilterByNamePrefix", "BM_PlainFilterByNamePrefix"},
                                              {"BM_ScrollToEnd", "BM_PlainScrollToEnd"}});
    std::error_code ec;
    fs::remove_all(Home(), ec);
    return rc;
}
