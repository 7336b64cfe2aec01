// The bulk paths of the LV data layer through the DAO layer, each beside the same work done with
// the plain SQLite C API on the same file: 100,000 positions added in one transaction, read back
// through a dynaset, and one UPDATE ... INNER JOIN ... SET over them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include <sqlite3.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "dao/AfxDao.h"

namespace {

namespace fs = std::filesystem;

// 100,000 is 10^5: the cross product of five copies of the ten-row Seq table.
constexpr int kRows = 100000;
constexpr int kTitles = 100;

// Jet-style types (COUNTER, MEMO, YESNO), given through the DAO layer; the column order here fixes
// the indexes BM_Read_Sqlite uses.
const char16_t* const kPositionTable =
    u"CREATE TABLE Position (POS_ID COUNTER CONSTRAINT Position_PK PRIMARY KEY, POS_ST_ID LONG, POS_Order LONG, "
    u"POS_Position TEXT(20), POS_Action TEXT(3), POS_Producer TEXT(100), POS_ItemNo TEXT(30), POS_ItemGroup TEXT(100), "
    u"POS_CostType TEXT(20), POS_Unit TEXT(20), POS_ServiceType SHORT, POS_Quantity DOUBLE, POS_Fee DOUBLE, "
    u"POS_Material DOUBLE, POS_EP DOUBLE, POS_GP DOUBLE, POS_Time DOUBLE, POS_TimeUnit SHORT, POS_Rebate DOUBLE, "
    u"POS_Description MEMO, POS_Error YESNO, POS_Comparable YESNO, POS_Offered YESNO, POS_DepError YESNO, "
    u"POS_OverPosition_ID LONG, POS_RebateGroup TEXT(100), POS_TextType TEXT(5), POS_CalcType TEXT(10), "
    u"POS_ListEP DOUBLE, POS_EkRebate DOUBLE, POS_FT_FeeType LONG, POS_OT_OtherType LONG, POS_Other DOUBLE, "
    u"POS_OtherAmount DOUBLE, POS_FeeAdditional DOUBLE, POS_MaterialAdditional DOUBLE, POS_CalcField MEMO, "
    u"POS_CalcDescription MEMO)";

// A folder per process, named with its pid, created on the first call; main removes it after the
// run.
const std::string& Folder()
{
    static const std::string dir = [] {
        const fs::path p = fs::temp_directory_path() / ("tv_dao_bench_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p.string();
    }();
    return dir;
}

// A fresh LV-shaped file with the structure rows and, when filled, the positions.
std::string MakeFile(const std::string& name, bool filled)
{
    // The old file is removed so that Create starts from nothing.
    const std::string path = Folder() + "/" + name;
    fs::remove(path);
    CDaoDatabase db;
    db.Create(CString::FromUtf8(path));
    db.Execute(kPositionTable);
    db.Execute(u"CREATE INDEX Perf_ST ON Position (POS_ST_ID)");
    db.Execute(u"CREATE INDEX Perf_Order ON Position (POS_Order)");
    db.Execute(u"CREATE TABLE Structure (ST_ID COUNTER CONSTRAINT Structure_PK PRIMARY KEY, ST_Parent LONG, "
               u"ST_Order LONG, ST_Type TEXT(1), ST_Name MEMO)");
    // The 100 structure rows, all of type 'T', go in one transaction together with the positions.
    db.m_pWorkspace->BeginTrans();
    for (int t = 1; t <= kTitles; ++t)
        db.Execute(CString::Formatted(u"INSERT INTO Structure (ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (0, %d, 'T', 'Titel %d')", t, t));
    if (filled) {
        // Ten rows 0..9 in Seq; five joined copies give every five-digit combination once.
        db.Execute(u"CREATE TABLE Seq (N LONG)");
        // 100,000 rows from a small cross product.
        for (int i = 0; i < 10; ++i)
            db.Execute(CString::Formatted(u"INSERT INTO Seq (N) VALUES (%d)", i));
        // POS_ST_ID = 1 + a + 10b runs 1..100 and POS_Order = c + 10d + 100e runs 0..999, so each
        // title gets 1,000 positions; for a=3, b=4, c=5, d=6, e=7 the row has POS_ST_ID 44 and
        // POS_Order 765.
        db.Execute(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Unit, POS_Quantity, POS_EP, POS_Description, "
                   u"POS_Offered) SELECT 1 + a.N + 10 * b.N, c.N + 10 * d.N + 100 * e.N, "
                   u"'1.2.3', 'm', 2.5, 10.25, 'Rohr DN 50 mit Formteilen', True FROM Seq a, Seq b, Seq c, Seq d, Seq e");
    }
    db.m_pWorkspace->CommitTrans();
    db.Close();
    if (filled) {
        std::error_code ec;
        benchinput::Say("the reads and updates", "an LV-shaped file made here of " + benchinput::Count(kRows) +
                                                     " positions under " + std::to_string(kTitles) + " titles, " +
                                                     benchinput::Bytes(fs::file_size(path, ec)));
    } else {
        benchinput::Say("the inserts", benchinput::Count(kRows) + " positions added to an LV-shaped file of " +
                                           std::to_string(kTitles) + " titles");
    }
    return path;
}

// Empties Position with the plain API, so both insert benchmarks start every pass from the same
// empty table.
void ClearPositions(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "DELETE FROM Position", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// ---- AddNew/Update of 100,000 positions in one transaction ----

void BM_Insert_Dao(benchmark::State& state)
{
    // An empty file with the structure rows only; the positions are added in the loop.
    const std::string path = MakeFile("insert_dao.zlv", false);
    for (auto _ : state) {
        // The clearing is paused out of the timing, so only the adds are measured.
        state.PauseTiming();
        ClearPositions(path);
        state.ResumeTiming();
        CDaoWorkspace ws;
        ws.Create(u"bench", u"admin", u"");
        CDaoDatabase db(&ws);
        db.Open(CString::FromUtf8(path));
        ws.BeginTrans();
        CDaoRecordset rs(&db);
        // No position has POS_ST_ID -1, so the dynaset opens empty and serves only for AddNew.
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position WHERE POS_ST_ID = -1");
        for (int i = 0; i < kRows; ++i) {
            rs.AddNew();
            rs.SetFieldValue(u"POS_ST_ID", COleVariant(static_cast<long>(1 + i % kTitles)));
            rs.SetFieldValue(u"POS_Order", COleVariant(static_cast<long>(i / kTitles)));
            rs.SetFieldValue(u"POS_Position", COleVariant(u"1.2.3"));
            rs.SetFieldValue(u"POS_Unit", COleVariant(u"m"));
            rs.SetFieldValue(u"POS_Quantity", COleVariant(2.5));
            rs.SetFieldValue(u"POS_EP", COleVariant(10.25));
            rs.SetFieldValue(u"POS_Description", COleVariant(u"Rohr DN 50 mit Formteilen"));
            // -1 as VT_BOOL is the variant value for true; the SQLite side binds -1 as well.
            rs.SetFieldValue(u"POS_Offered", COleVariant(short(-1), VT_BOOL));
            rs.Update();
        }
        rs.Close();
        ws.CommitTrans();
        db.Close();
    }
    // Items are rows, so the report shows rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Insert_Sqlite(benchmark::State& state)
{
    const std::string path = MakeFile("insert_sqlite.zlv", false);
    for (auto _ : state) {
        state.PauseTiming();
        ClearPositions(path);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        // Prepared once and bound again for each row; the reset after each step lets the statement
        // run again.
        sqlite3_prepare_v2(db,
                           "INSERT INTO Position (POS_ST_ID, POS_Order, POS_Position, POS_Unit, POS_Quantity, POS_EP, "
                           "POS_Description, POS_Offered) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                           -1, &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int(st, 1, 1 + i % kTitles);
            sqlite3_bind_int(st, 2, i / kTitles);
            // SQLITE_STATIC fits because the texts are literals that outlive the statement.
            sqlite3_bind_text(st, 3, "1.2.3", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, "m", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 5, 2.5);
            sqlite3_bind_double(st, 6, 10.25);
            sqlite3_bind_text(st, 7, "Rohr DN 50 mit Formteilen", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 8, -1);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---- reading all positions through a dynaset ----

const std::string& FilledFile()
{
    // Built once, on first use, and shared by the read and update benchmarks of both layers.
    static const std::string path = MakeFile("filled.zlv", true);
    return path;
}

void BM_Read_Dao(benchmark::State& state)
{
    // The file is opened outside the loop; only opening and walking the dynaset are timed.
    CDaoDatabase db;
    db.Open(CString::FromUtf8(FilledFile()));
    double sum = 0;
    for (auto _ : state) {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT * FROM Position");
        // The sum keeps the field reads from being optimized away; its value is not checked.
        for (; !rs.IsEOF(); rs.MoveNext()) {
            sum += rs.GetFieldValue(u"POS_ID").lVal;
            sum += rs.GetFieldValue(u"POS_Quantity").dblVal;
            sum += rs.GetFieldValue(u"POS_EP").dblVal;
            sum += rs.GetFieldValue(u"POS_Position").GetString().GetLength();
            sum += rs.GetFieldValue(u"POS_Description").GetString().GetLength();
            sum += rs.GetFieldValue(u"POS_Offered").boolVal;
        }
        rs.Close();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Read_Sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(FilledFile().c_str(), &db);
    double sum = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM Position", -1, &st, nullptr);
        // Indexes follow the column order of kPositionTable: POS_Position is the fourth column
        // (3), POS_Quantity the twelfth (11), POS_EP 14, POS_Description 19, POS_Offered 22.
        const int id = 0, pos = 3, qty = 11, ep = 14, desc = 19, offered = 22;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int(st, id);
            sum += sqlite3_column_double(st, qty);
            sum += sqlite3_column_double(st, ep);
            // bytes16 gives the UTF-16 byte length, twice the character count GetLength gives; the
            // sum serves only to keep the reads live.
            sum += sqlite3_column_bytes16(st, pos);
            sum += sqlite3_column_bytes16(st, desc);
            sum += sqlite3_column_int(st, offered);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// ---- one UPDATE over a join ----

void BM_UpdateJoin_Dao(benchmark::State& state)
{
    // The workspace and the file are opened once, and the transaction is rolled back on each pass,
    // so every pass updates the same unchanged 100,000 rows.
    CDaoWorkspace ws;
    ws.Create(u"bench", u"admin", u"");
    CDaoDatabase db(&ws);
    db.Open(CString::FromUtf8(FilledFile()));
    for (auto _ : state) {
        ws.BeginTrans();
        // Every position joins a title of type 'T', so all 100,000 rows are set; for example 10.25
        // × 2.5 + 0.001 = 25.626 rounds to 25.63.
        db.Execute(u"UPDATE Position INNER JOIN Structure ON Position.POS_ST_ID = Structure.ST_ID SET Position.POS_GP = "
                   u"ROUND(POS_EP * POS_Quantity + 0.001, 2) WHERE Structure.ST_Type = 'T'",
                   dbFailOnError | dbSeeChanges);
        ws.Rollback();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_UpdateJoin_Sqlite(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(FilledFile().c_str(), &db);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // The same update in SQLite's UPDATE ... FROM form, since SQLite has no UPDATE ... INNER
        // JOIN ... SET.
        sqlite3_exec(db,
                     "UPDATE Position SET POS_GP = round(POS_EP * POS_Quantity + 0.001, 2) FROM Structure WHERE "
                     "Position.POS_ST_ID = Structure.ST_ID AND Structure.ST_Type = 'T'",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// With fixed iteration counts the library appends "/iterations:N" to each name, which the pairs in
// main must match.
BENCHMARK(BM_Insert_Dao)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Read_Dao)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Read_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateJoin_Dao)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateJoin_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    // Each DAO benchmark is paired with its plain SQLite one under the suffixed names.
    const int rc = benchratio::RunWithRatios(
        argc, argv,
        {{"BM_Insert_Dao/iterations:3", "BM_Insert_Sqlite/iterations:3"},
         {"BM_Read_Dao/iterations:5", "BM_Read_Sqlite/iterations:5"},
         {"BM_UpdateJoin_Dao/iterations:5", "BM_UpdateJoin_Sqlite/iterations:5"}});
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, and the run's result is still
    // returned.
    fs::remove_all(Folder(), ec);
    return rc;
}
