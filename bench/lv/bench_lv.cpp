// LV file benchmarks, each beside its floor written with the SQLite C API: a new LV created and saved, and the test
// generator's LV of 20,000 positions made, beside the same schema and rows written (checked row for row); that LV
// opened and closed, and an LV of the earlier form opened with its upgrade, beside the reads an open needs and the
// statements that write what ours writes (checked against what ours leaves); its structure sums beside the nets
// worked out from the positions and written (checked); the price comparison with 10 bidders beside SQL lower bounds
// (not checked). The ratios follow the report.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvBenchHome.h"
#include "SqlCapture.h"
#include "SqliteRows.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "LvFixture.h"
#include "exchange/model/PsTenderer.h"
#include "lv/data/LVPersistanceManager.h"
#include "dao/CDaoDatabase.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvValues.h"
#include "dao/DaoCore.h"
#include "lv/data/PMStructure.h"

namespace fs = std::filesystem;

namespace {

const std::string& BenchHome()
{
    return LvBenchHome("tenvaro-lvbench");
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

// The floor of writing a file: the schema and rows of the file ours wrote, written by plain SQLite into a new file
// in one transaction; checked once to give that file's tables row for row.
void WriteFloor(benchmark::State& state, const std::string& ours, const std::string& floor)
{
    const std::unique_ptr<sqliterows::Rows> rows = sqliterows::Read(ours);
    if (!rows) {
        state.SkipWithError("our file cannot be read");
        return;
    }
    auto write = [&] {
        std::error_code ec;
        fs::remove(floor, ec);
        sqlite3* db = nullptr;
        const bool ok = sqlite3_open_v2(floor.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                            SQLITE_OK &&
                        sqliterows::Write(db, *rows) == static_cast<long>(rows->Count());
        sqlite3_close(db);
        return ok;
    };
    const std::string why = write() ? sqliterows::FileDifference(ours, floor) : "a row was refused";
    if (!why.empty()) {
        state.SkipWithError(("the floor does not write our file: " + why).c_str());
        return;
    }
    for (auto _ : state)
        if (!write()) {
            state.SkipWithError("the floor's write failed");
            return;
        }
    state.counters["rows"] = static_cast<double>(rows->Count());
}

void BM_CreateNewLvFloor(benchmark::State& state)
{
    const CString ours = BenchFile("neu-ours.zlv");
    {
        fs::remove(ours.ToUtf8());
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.NewWorkspace(nullptr) || !pm.SaveWorkspace(ours)) {
            state.SkipWithError("new LV failed");
            return;
        }
    }
    WriteFloor(state, ours.ToUtf8(), BenchHome() + "/neu-floor.zlv");
}
BENCHMARK(BM_CreateNewLvFloor)->Unit(benchmark::kMillisecond);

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

// The generator's floor: the rows of the file it made, written by plain SQLite.
void BM_GenerateLv20000Floor(benchmark::State& state)
{
    WriteFloor(state, LargeFile().ToUtf8(), BenchHome() + "/erzeugt-floor.zlv");
}
BENCHMARK(BM_GenerateLv20000Floor)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// What the floor of an open learns of an LV file: whether it is an LV of this version with the columns and index
// the program needs, whether its sub-positions hang together, and the project's values.
struct OpenedLv
{
    bool lv = false;
    std::string version;
    bool subPositionsConsistent = false;
    std::vector<std::string> project;
};

// The floor of opening an LV and closing it unsaved: the file opened for writing in a transaction (as ours holds
// it), its tables and the version row read, the columns of the tables the program repairs and the index over the
// sub-positions looked up, one pass over the positions that are parents or sub-positions (each sub-position's
// parent must be a parent, and each parent have a sub-position), the project row read, and the statements that
// write what ours writes at the open (a repair of empty values that finds nothing here), as ours ran them; rolled
// back and closed.
OpenedLv OpenFloor(const std::string& path, const std::vector<std::string>& writes, sqlite3** keep = nullptr)
{
    OpenedLv out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    auto each = [db](const char* sql, auto&& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
        return true;
    };
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table'",
         [&](sqlite3_stmt* st) { tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))); });
    out.lv = true;
    for (const char16_t* core : LvCoreTables())
        out.lv = out.lv && std::find(tables.begin(), tables.end(), CString(core).ToUtf8()) != tables.end();
    each("SELECT VER_FileVersion FROM Version", [&](sqlite3_stmt* st) {
        if (const unsigned char* v = sqlite3_column_text(st, 0))
            out.version = reinterpret_cast<const char*>(v);
    });
    long columns = 0;
    for (const char* table : {"Project", "Address", "Tenderer", "Position", "Structure"})
        each((std::string("PRAGMA table_info(") + table + ")").c_str(), [&](sqlite3_stmt*) { ++columns; });
    bool indexed = false;
    each("SELECT 1 FROM pragma_index_list('Position') AS l, pragma_index_info(l.name) AS i WHERE i.name = "
         "'POS_OverPosition_ID'",
         [&](sqlite3_stmt*) { indexed = true; });
    std::vector<sqlite3_int64> parents, named;
    each("SELECT POS_ID, POS_OverPosition_ID FROM Position WHERE POS_OverPosition_ID <> 0 ORDER BY POS_ID",
         [&](sqlite3_stmt* st) {
             const sqlite3_int64 over = sqlite3_column_int64(st, 1);
             if (over < 0)
                 parents.push_back(sqlite3_column_int64(st, 0));
             else
                 named.push_back(over);
         });
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    out.subPositionsConsistent = named == parents;
    each("SELECT * FROM Project", [&](sqlite3_stmt* st) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* v = sqlite3_column_text(st, c);
            out.project.emplace_back(v ? reinterpret_cast<const char*>(v) : "NULL");
        }
    });
    out.lv = out.lv && columns > 0 && indexed && sqlcapture::Run(db, writes).empty();
    if (keep != nullptr) {
        *keep = db; // the caller compares, rolls back and closes
        return out;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return out;
}

void BM_OpenCloseLv20000Floor(benchmark::State& state)
{
    // Checked once on two copies of the file: ours opened on one, the floor run on the other; both must then hold
    // the same schema and rows, and the floor find an LV of this version whose sub-positions hang together.
    const std::string oursCopy = BenchHome() + "/gross-ours.zlv";
    const std::string floorCopy = BenchHome() + "/gross-floor.zlv";
    fs::copy_file(LargeFile().ToUtf8(), oursCopy, fs::copy_options::overwrite_existing);
    fs::copy_file(LargeFile().ToUtf8(), floorCopy, fs::copy_options::overwrite_existing);
    std::vector<std::string> writes;
    std::string why;
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        {
            sqlcapture::Capture capture;
            if (!pm.OpenWorkspace(CString::FromUtf8(oursCopy))) {
                state.SkipWithError("open failed");
                return;
            }
            writes = capture.Statements();
        }
        sqlite3* floor = nullptr;
        const OpenedLv opened = OpenFloor(floorCopy, writes, &floor);
        sqlite3* ours = pm.GetDatabase()->Connection()->Db();
        if (!opened.lv || opened.version != CString(LV_FILE_VERSION).ToUtf8() || !opened.subPositionsConsistent)
            why = "it does not find an LV of this version whose sub-positions hang together";
        else if (sqliterows::Schema(ours) != sqliterows::Schema(floor))
            why = "another schema";
        else
            why = sqliterows::Difference(ours, floor);
        sqlite3_exec(floor, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(floor);
        pm.CloseWorkspace();
    }
    if (!why.empty()) {
        state.SkipWithError(("the floor does not open as ours does: " + why).c_str());
        return;
    }
    const std::string path = LargeFile().ToUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenFloor(path, writes).project.size());
    state.counters["statements"] = static_cast<double>(writes.size());
}
BENCHMARK(BM_OpenCloseLv20000Floor)->Unit(benchmark::kMillisecond);

const CString& LegacyFile()
{
    static const CString path = [] {
        const CString file = BenchFile("alt.zlv");
        LvLegacySpec legacy;
        if (!LvFixtureCreateLegacy(file, legacy, LvFixtureForPositions(20000)))
            std::abort();
        benchinput::Say("BM_OpenUpgradeLv20000", benchinput::LvFile(file.ToUtf8(), 20000, "in the earlier form"));
        return file;
    }();
    return path;
}

// Opening a file that needs the upgrade: the columns and conversion of 20,000 positions, then closing unsaved.
void BM_OpenUpgradeLv20000(benchmark::State& state)
{
    OpenAndClose(state, LegacyFile());
}
BENCHMARK(BM_OpenUpgradeLv20000)->Unit(benchmark::kMillisecond);

// The upgrade's floor: the statements that write what the upgrade writes (its new columns, their values, the
// converted positions, the new index, the version), as ours ran them, run by plain SQLite on the old file in one
// transaction, with the version row read first; rolled back and closed, as ours leaves the file. Checked once:
// the file then holds ours' schema and rows.
void BM_OpenUpgradeLv20000Floor(benchmark::State& state)
{
    const std::string legacy = LegacyFile().ToUtf8();
    const std::string oursCopy = BenchHome() + "/alt-ours.zlv";
    const std::string floorCopy = BenchHome() + "/alt-floor.zlv";
    fs::copy_file(legacy, oursCopy, fs::copy_options::overwrite_existing);
    fs::copy_file(legacy, floorCopy, fs::copy_options::overwrite_existing);
    std::vector<std::string> statements;
    std::string why;
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        {
            sqlcapture::Capture capture;
            if (!pm.OpenWorkspace(CString::FromUtf8(oursCopy))) {
                state.SkipWithError("open failed");
                return;
            }
            statements = capture.Statements();
        }
        sqlite3* floor = nullptr;
        sqlite3_open_v2(floorCopy.c_str(), &floor, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(floor, "BEGIN", nullptr, nullptr, nullptr);
        why = sqlcapture::Run(floor, statements);
        sqlite3* ours = pm.GetDatabase()->Connection()->Db();
        if (why.empty() && sqliterows::Schema(ours) != sqliterows::Schema(floor))
            why = "another schema";
        if (why.empty())
            why = sqliterows::Difference(ours, floor);
        sqlite3_exec(floor, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(floor);
        pm.CloseWorkspace();
    }
    if (statements.empty())
        why = "ours wrote nothing";
    if (!why.empty()) {
        state.SkipWithError(("the floor does not upgrade as ours does: " + why).c_str());
        return;
    }
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(floorCopy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("open failed");
            return;
        }
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT VER_FileVersion FROM Version", -1, &st, nullptr);
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        const std::string failed = sqlcapture::Run(db, statements);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
    }
    state.counters["statements"] = static_cast<double>(statements.size());
}
BENCHMARK(BM_OpenUpgradeLv20000Floor)->Unit(benchmark::kMillisecond);

// The floor of the structure sums: every node's net worked out from the positions and written, with plain SQLite:
// the titles' nets from one pass over the positions (those that count added up in C++), the nodes above summed from
// their children in a walk of the tree held in memory, every net rounded to the cent as the LV rounds money and
// written with the node's mark cleared, and the project's net.
class SumsFloor
{
public:
    explicit SumsFloor(sqlite3* db) : m_db(db)
    {
        m_titles = Prepare("SELECT POS_ST_ID, POS_GP, POS_OverPosition_ID, POS_Action FROM Position");
        m_nodes = Prepare("SELECT ST_ID, ST_Parent FROM Structure");
        m_writeNode = Prepare("UPDATE Structure SET ST_Net = ?2, ST_MustCalcSum = 0 WHERE ST_ID = ?1");
        m_writeProject = Prepare("UPDATE Project SET PRJ_Net = ?1");
    }
    ~SumsFloor()
    {
        for (sqlite3_stmt* st : m_statements)
            sqlite3_finalize(st);
    }
    SumsFloor(const SumsFloor&) = delete;
    SumsFloor& operator=(const SumsFloor&) = delete;

    // False where a statement failed.
    bool Sums()
    {
        std::unordered_map<sqlite3_int64, std::vector<sqlite3_int64>> children;
        while (sqlite3_step(m_nodes) == SQLITE_ROW)
            children[sqlite3_column_int64(m_nodes, 1)].push_back(sqlite3_column_int64(m_nodes, 0));
        sqlite3_reset(m_nodes);
        // One pass over the positions in the file's order, each counted into its title unless it is a
        // sub-position or of a kind without a total.
        std::unordered_map<sqlite3_int64, double> net;
        sqlite3_int64 lastTitle = -1;
        double* lastNet = nullptr;
        while (sqlite3_step(m_titles) == SQLITE_ROW) {
            if (sqlite3_column_int64(m_titles, 2) > 0)
                continue;
            if (const unsigned char* kind = sqlite3_column_text(m_titles, 3);
                kind != nullptr && kind[0] != 0 && kind[1] == 0 && std::strchr("AEXDB", kind[0]) != nullptr)
                continue;
            const sqlite3_int64 title = sqlite3_column_int64(m_titles, 0);
            if (title != lastTitle) {
                lastTitle = title;
                lastNet = &net[title];
            }
            *lastNet += sqlite3_column_double(m_titles, 1);
        }
        sqlite3_reset(m_titles);
        sqlite3_bind_double(m_writeProject, 1, Up(0, net, children));
        Step(m_writeProject);
        return m_ok;
    }

private:
    // The net of a node from its children (a title's from its positions, as worked out), written; its net.
    double Up(sqlite3_int64 node, std::unordered_map<sqlite3_int64, double>& net,
              const std::unordered_map<sqlite3_int64, std::vector<sqlite3_int64>>& children)
    {
        const auto below = children.find(node);
        double sum = 0.0;
        if (below != children.end() && !below->second.empty()) {
            for (sqlite3_int64 child : below->second)
                sum += Up(child, net, children);
        } else {
            sum = net[node];
        }
        const double rounded = RoundMoney(sum);
        if (node != 0) {
            sqlite3_bind_int64(m_writeNode, 1, node);
            sqlite3_bind_double(m_writeNode, 2, rounded);
            Step(m_writeNode);
        }
        return rounded;
    }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            m_ok = false;
        m_statements.push_back(st);
        return st;
    }
    void Step(sqlite3_stmt* st)
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            m_ok = false;
        sqlite3_reset(st);
    }

    sqlite3* m_db;
    bool m_ok = true;
    std::vector<sqlite3_stmt*> m_statements;
    sqlite3_stmt *m_titles, *m_nodes, *m_writeNode, *m_writeProject;
};

// The structure sums of the 20,000-position LV with every node marked dirty, beside SumsFloor on a copy of the file
// marked the same way; both write into one open transaction for the run, as ours does. Checked once: after a run of
// each, the nodes, positions and project hold the same values on both. Timed step by step in one loop.
void BM_StructureSums20000(benchmark::State& state)
{
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(LargeFile())) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string copy = BenchHome() + "/summen-floor.zlv";
    fs::copy_file(LargeFile().ToUtf8(), copy, fs::copy_options::overwrite_existing);
    sqlite3* bare = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(bare);
        state.SkipWithError("bare open failed");
        return;
    }
    sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
    auto ours = [&] {
        if (!pm.GetCalculator().CalcStructureSums(pm.GetDatabase(), 0, u"P", 0, 1))
            state.SkipWithError("sums failed");
    };
    auto mark = [&] {
        pm.GetDatabase()->Execute(u"UPDATE Structure SET ST_MustCalcSum = True", dbFailOnError);
        sqlite3_exec(bare, "UPDATE Structure SET ST_MustCalcSum = -1", nullptr, nullptr, nullptr);
    };
    {
        SumsFloor floor(bare);
        mark();
        ours();
        const bool summed = floor.Sums();
        const std::string why =
            summed ? sqliterows::Difference(pm.GetDatabase()->Connection()->Db(), bare,
                                            {"Structure", "Position", "Project", "TendererStructure", "Offer"})
                   : "a statement failed";
        if (!why.empty())
            state.SkipWithError(("the floor does not store what the sums store: " + why).c_str());
        benchratio::InLoop loop;
        for (auto _ : state) {
            if (state.error_occurred())
                break;
            mark();
            using Clock = std::chrono::steady_clock;
            const auto t0 = Clock::now();
            loop.Ours(ours);
            const auto t1 = Clock::now();
            loop.Floor([&] { floor.Sums(); });
            state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        }
        loop.Report(state);
    }
    sqlite3_exec(bare, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(bare);
    state.counters["prj_net"] = LvVarDouble(pm.Lookup(u"PRJ_Net", u"Project", CString()));
}
BENCHMARK(BM_StructureSums20000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The price comparison of a 20,000-position LV with 10 bidders (every bidder evaluated from its offers, the ranking,
// the ideal bidder rebuilt and evaluated, the bidder list with the middle bidder), and the look at it alone (the list
// with the ideal bidder rebuilt), each beside a floor written with the SQLite C API on its own copy of the file,
// rolled back after each run, timed step by step in one loop (CPU time). The evaluation's floor: the offers' totals
// in one UPDATE, one GROUP BY per bidder and title, their roll-up per bidder, and the lowest unit price of every
// position (the ideal bidder) as a MIN over the same offers. The look's floor: the lowest unit prices alone and the
// bidders' totals as stored. Neither floor is checked to store what ours stores (the comparison's rows are not
// rebuilt here): they are lower bounds of the work, not its equal.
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
        return file;
    }();
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(path) || !pm.CalcPriceComparison(0, 1)) {
        state.SkipWithError("open failed");
        return;
    }
    const std::string copy = path.ToUtf8() + (evaluate ? ".evaluate" : ".look");
    fs::copy_file(path.ToUtf8(), copy, fs::copy_options::overwrite_existing);
    sqlite3* floorDb = nullptr;
    if (sqlite3_open_v2(copy.c_str(), &floorDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(floorDb);
        state.SkipWithError("the floor's open failed");
        return;
    }
    const char* const counting = "OF_Offered <> 0 AND POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR "
                                 "POS_Action = '' OR (POS_Action <> 'A' AND POS_Action <> 'E' AND POS_Action <> 'X' "
                                 "AND POS_Action <> 'D' AND POS_Action <> 'B'))";
    const std::string lowest =
        std::string("SELECT OF_POS_ID, MIN(OF_EP) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE ") +
        counting + " GROUP BY OF_POS_ID";
    const std::vector<std::string> floorSql =
        evaluate ? std::vector<std::string>{
                       "UPDATE Offer SET OF_GP = ROUND(OF_EP * OF_Quantity, 2) WHERE OF_Offered <> 0",
                       std::string("CREATE TEMP TABLE bidder_title AS SELECT OF_TD_ID, POS_ST_ID, SUM(OF_GP) AS net "
                                   "FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE ") +
                           counting + " GROUP BY OF_TD_ID, POS_ST_ID",
                       "SELECT OF_TD_ID, SUM(net) FROM bidder_title GROUP BY OF_TD_ID", lowest,
                       "DROP TABLE bidder_title"}
                 : std::vector<std::string>{lowest, "SELECT TS_TD_ID, TS_Net FROM TendererStructure INNER JOIN "
                                                    "Structure ON TS_ST_ID = ST_ID WHERE ST_Parent = 0"};
    benchratio::InLoop loop;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        CArray<CPsTenderer> list;
        const bool done = loop.Ours(
            [&] { return (!evaluate || pm.CalcPriceComparison(0, 1)) && pm.CalcIdealTenderer(list, 1, 0, 0, 0, 1, 1); });
        const auto t1 = Clock::now();
        if (!done)
            state.SkipWithError("comparison failed");
        loop.Floor([&] {
            sqlite3_exec(floorDb, "BEGIN", nullptr, nullptr, nullptr);
            for (const std::string& text : floorSql) {
                sqlite3_stmt* one = nullptr;
                sqlite3_prepare_v2(floorDb, text.c_str(), -1, &one, nullptr);
                while (one != nullptr && sqlite3_step(one) == SQLITE_ROW)
                    benchmark::DoNotOptimize(sqlite3_column_double(one, 1));
                sqlite3_finalize(one);
            }
            sqlite3_exec(floorDb, "ROLLBACK", nullptr, nullptr, nullptr);
        });
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.counters["bidders"] = static_cast<double>(list.GetSize());
    }
    sqlite3_close(floorDb);
    loop.Report(state);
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
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_CreateNewLv", "BM_CreateNewLvFloor"},
                                      {"BM_GenerateLv20000/iterations:1", "BM_GenerateLv20000Floor/iterations:1"},
                                      {"BM_OpenCloseLv20000", "BM_OpenCloseLv20000Floor"},
                                      {"BM_OpenUpgradeLv20000", "BM_OpenUpgradeLv20000Floor"},
                                      {"BM_StructureSums20000/manual_time",
                                       benchratio::InLoopFloor("BM_StructureSums20000/manual_time")},
                                      {"BM_PriceComparison20000x10/iterations:3/manual_time",
                                       benchratio::InLoopFloor("BM_PriceComparison20000x10/iterations:3/manual_time")},
                                      {"BM_PriceComparisonView20000x10/iterations:3/manual_time",
                                       benchratio::InLoopFloor(
                                           "BM_PriceComparisonView20000x10/iterations:3/manual_time")}});
}
