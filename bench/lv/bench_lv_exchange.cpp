// GAEB exchange through the LV: a GAEB 90 file of about 0.1 MB (the largest real file at hand, else made from the
// project's fixture trades.d81; said with its size and source) read and imported into a new LV, and that LV
// exported again as D83, each beside a plain baseline in the same run: the file's bytes read and split into lines
// (import), and the same number of bytes written to a file (export). The import has a second floor: plain SQLite
// writing the rows the import wrote, with the same schema and indexes, in one transaction, then one GROUP BY of the
// title sums.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/Travex.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"

namespace fs = std::filesystem;

namespace {

std::string g_path;
std::string g_bytes;
std::string g_dir;

// The GAEB file of the run: about 0.1 MB, the largest real file at hand itself, else made from the project's
// fixture trades.d81 (bench/gaeb/GaebSamples.h), written into the run's folder; false when it cannot be made.
bool MakeInput()
{
    const gaebsamples::Input in = gaebsamples::OfSize(100000);
    benchinput::Say("every benchmark", gaebsamples::Describe(in));
    if (in.bytes.empty())
        return false;
    g_path = g_dir + "/lv" + in.source.path.extension().string();
    g_bytes = in.bytes;
    return gaebsamples::Write(in, g_path);
}

std::unique_ptr<CLvProject> ReadTree()
{
    CGaebReadOptions options;
    options.Phase = 83;
    options.FileName = CString::FromUtf8(g_path);
    CGaebReadResult result = GaebReadBytes(g_bytes, options);
    return result.Result ? std::move(result.Project) : nullptr;
}

// The fixture read and imported into a new LV of the manager; false (and the benchmark stopped) when that failed.
bool ImportFixture(CLVPersistanceManager& pm, benchmark::State& state)
{
    pm.Init(nullptr);
    pm.NewWorkspace(nullptr);
    std::unique_ptr<CLvProject> tree = ReadTree();
    CzanExchangeParams params(1, 0);
    params.Choice = 0;
    if (tree && pm.ImportTendererOffer(&params, *tree))
        return true;
    state.SkipWithError("import failed");
    return false;
}

void BM_ImportGaebIntoNewLv(benchmark::State& state)
{
    if (g_bytes.empty()) {
        state.SkipWithError("no GAEB file (its input line says why)");
        return;
    }
    for (auto _ : state) {
        CLVPersistanceManager pm;
        if (!ImportFixture(pm, state))
            return;
        state.PauseTiming();
        pm.CloseWorkspace();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes.size()));
}
BENCHMARK(BM_ImportGaebIntoNewLv)->Unit(benchmark::kMillisecond);

// Baseline of the import: the file read and split into lines.
void BM_ReadAndSplitFile(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(g_path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            lines.emplace_back(bytes.data() + start, end - start);
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes.size()));
}
BENCHMARK(BM_ReadAndSplitFile)->Unit(benchmark::kMillisecond);

// The rows an import wrote, table by table, and the schema they stand in; read once from a saved import.
struct ImportedRows
{
    std::vector<std::string> schema; // tables first, then indexes and the rest
    struct Table
    {
        std::string insert;
        std::vector<std::vector<sqlite3_value*>> rows;
    };
    std::vector<Table> tables;
    ~ImportedRows()
    {
        for (Table& t : tables)
            for (auto& row : t.rows)
                for (sqlite3_value* v : row)
                    sqlite3_value_free(v);
    }
};

std::string Quote(const std::string& name)
{
    return "\"" + name + "\"";
}

const ImportedRows* Imported()
{
    static const std::unique_ptr<ImportedRows> rows = []() -> std::unique_ptr<ImportedRows> {
        const std::string saved = g_dir + "/imported.zlv";
        {
            CLVPersistanceManager pm;
            pm.Init(nullptr);
            pm.NewWorkspace(nullptr);
            std::unique_ptr<CLvProject> tree = ReadTree();
            CzanExchangeParams params(1, 0);
            params.Choice = 0;
            if (!tree || !pm.ImportTendererOffer(&params, *tree) || !pm.SaveWorkspace(CString::FromUtf8(saved)))
                return nullptr;
            pm.CloseWorkspace();
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(saved.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return nullptr;
        auto out = std::make_unique<ImportedRows>();
        std::vector<std::string> tables;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
                           "'sqlite\\_%' ESCAPE '\\' ORDER BY type <> 'table', rowid",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            out->schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "table")
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
        for (const std::string& name : tables) {
            ImportedRows::Table table;
            sqlite3_prepare_v2(db, ("SELECT * FROM " + Quote(name)).c_str(), -1, &st, nullptr);
            const int n = sqlite3_column_count(st);
            table.insert = "INSERT INTO " + Quote(name) + " VALUES (";
            for (int i = 0; i < n; ++i)
                table.insert += i ? ",?" : "?";
            table.insert += ")";
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::vector<sqlite3_value*> row;
                for (int i = 0; i < n; ++i)
                    row.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
                table.rows.push_back(std::move(row));
            }
            sqlite3_finalize(st);
            out->tables.push_back(std::move(table));
        }
        sqlite3_close(db);
        return out;
    }();
    return rows.get();
}

// The import's floor: the same rows written by plain SQLite into a new file with the same schema and indexes in one
// transaction, then one GROUP BY of the title sums.
void BM_ImportFloorSqlite(benchmark::State& state)
{
    const ImportedRows* rows = g_bytes.empty() ? nullptr : Imported();
    if (rows == nullptr) {
        state.SkipWithError("no imported rows");
        return;
    }
    const std::string file = g_dir + "/floor.db";
    std::size_t written = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(file, ec);
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& sql : rows->schema)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        written = 0;
        for (const ImportedRows::Table& table : rows->tables) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, table.insert.c_str(), -1, &st, nullptr);
            for (const auto& row : table.rows) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    sqlite3_bind_value(st, static_cast<int>(i + 1), row[i]);
                written += sqlite3_step(st) == SQLITE_DONE;
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_stmt* sums = nullptr;
        sqlite3_prepare_v2(db, "SELECT POS_ST_ID, SUM(POS_GP) FROM Position GROUP BY POS_ST_ID", -1, &sums, nullptr);
        while (sums != nullptr && sqlite3_step(sums) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_double(sums, 1));
        sqlite3_finalize(sums);
        sqlite3_close(db);
    }
    state.counters["rows"] = static_cast<double>(written);
}
BENCHMARK(BM_ImportFloorSqlite)->Unit(benchmark::kMillisecond);

void BM_ExportLvAsD83(benchmark::State& state)
{
    if (g_bytes.empty()) {
        state.SkipWithError("no GAEB file (its input line says why)");
        return;
    }
    CLVPersistanceManager pm;
    if (!ImportFixture(pm, state))
        return;
    const CString out = CString::FromUtf8(g_dir + "/out.D83");
    for (auto _ : state) {
        CLvProject project;
        pm.GetProjectExchange(project);
        pm.ExportLvStructure(project.Root, 0);
        CGaebExportDlg page;
        page.FilePath = out;
        page.Phase = 83;
        page.Flag = 1;
        page.Values[VAL_WITH_CONTRACT] = 1;
        CGaebIO io;
        if (!io.WriteGaebFile(&page, &project, 1)) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes.size()));
}
BENCHMARK(BM_ExportLvAsD83)->Unit(benchmark::kMillisecond);

// Baseline of the export: as many bytes written to a file beside and renamed into place.
void BM_WriteSameBytes(benchmark::State& state)
{
    const std::string out = g_dir + "/plain.D83";
    for (auto _ : state) {
        {
            std::ofstream file(out + ".new", std::ios::binary | std::ios::trunc);
            file.write(g_bytes.data(), static_cast<std::streamsize>(g_bytes.size()));
        }
        fs::rename(out + ".new", out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_bytes.size()));
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Settings and files of the run go into a folder of its own.
    std::string dir = (fs::temp_directory_path() / "tenvaro-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
        return 1;
    g_dir = dir;
    setenv("TENVARO_HOME", dir.c_str(), 1);
    LvPlainShell().SetProgramFolder(CString::FromUtf8(g_dir) + u"/program");
    int lines = 0;
    CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 9);
    if (!MakeInput())
        g_bytes.clear();
    benchmark::Initialize(&argc, argv);
    benchratio::RatioReporter reporter(
        {{"BM_ImportGaebIntoNewLv", "BM_ReadAndSplitFile"},
         {"BM_ImportGaebIntoNewLv", "BM_ImportFloorSqlite"},
         {"BM_ExportLvAsD83", "BM_WriteSameBytes"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
