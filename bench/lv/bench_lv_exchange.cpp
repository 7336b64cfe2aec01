// GAEB exchange through the LV, at two sizes: the largest real GAEB 90 file at hand (about 0.1 MB), and an LV of
// 10,000 positions, a size users meet, made from that file's titles (else from the project's fixture trades.d81;
// bench/gaeb/GaebSamples.h); each said with its size and source. The file read and imported into a new LV beside
// its floor: the file's bytes split into lines and the rows the import wrote written by plain SQLite into a new file
// with the same schema and indexes in one transaction, then one GROUP BY of the title sums (checked to give the
// import's tables row for row). That LV exported again as D83 beside its floor: the LV's tables read through plain
// SQLite and the export's own bytes written beside the file and renamed into place (checked to give the export's
// file byte for byte).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "bench/lv/SqliteRows.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/Travex.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"

namespace fs = std::filesystem;

namespace {

std::string g_dir;

// The two inputs: the real file of about 0.1 MB, and an LV of 10,000 positions.
enum Size { kFile = 0, kLv10000 = 1 };

// One input, and what is made of it once: the rows its import wrote, and the bytes its export writes.
struct Case
{
    std::string name; // the input's part of the benchmark names
    std::string path; // the GAEB file
    std::string bytes;
    std::string saved; // its import saved
    std::unique_ptr<sqliterows::Rows> rows;
    std::string exported;
};

Case& CaseOf(int size)
{
    static std::map<int, Case> cases;
    auto it = cases.find(size);
    if (it != cases.end())
        return it->second;
    Case c;
    const gaebsamples::Input in =
        size == kFile ? gaebsamples::OfSize(100000) : gaebsamples::OfPositions(10000);
    c.name = size == kFile ? "file_0.1MB" : "lv_10000_positions";
    benchinput::Say(c.name, gaebsamples::Describe(in));
    if (!in.bytes.empty()) {
        c.path = g_dir + "/" + c.name + in.source.path.extension().string();
        if (gaebsamples::Write(in, c.path))
            c.bytes = in.bytes;
    }
    return cases.emplace(size, std::move(c)).first->second;
}

std::unique_ptr<CLvProject> ReadTree(const Case& c)
{
    CGaebReadOptions options;
    options.Phase = 83;
    options.FileName = CString::FromUtf8(c.path);
    CGaebReadResult result = GaebReadBytes(c.bytes, options);
    return result.Result ? std::move(result.Project) : nullptr;
}

// The file read and imported into a new LV of the manager; false when that failed.
bool Import(CLVPersistanceManager& pm, const Case& c)
{
    pm.Init(nullptr);
    pm.NewWorkspace(nullptr);
    std::unique_ptr<CLvProject> tree = ReadTree(c);
    CzanExchangeParams params(1, 0);
    params.Choice = 0;
    return tree && pm.ImportTendererOffer(&params, *tree);
}

// The case of the benchmark's size, or null (and the benchmark stopped) when its input could not be made.
Case* Input(benchmark::State& state)
{
    Case& c = CaseOf(static_cast<int>(state.range(0)));
    if (c.bytes.empty()) {
        state.SkipWithError("no GAEB file of this size (its input line says why)");
        return nullptr;
    }
    return &c;
}

// The rows of one import of the case, saved once and read back; null when the import failed.
const sqliterows::Rows* Imported(Case& c)
{
    if (!c.rows) {
        c.saved = g_dir + "/" + c.name + "-imported.zlv";
        CLVPersistanceManager pm;
        if (!Import(pm, c) || !pm.SaveWorkspace(CString::FromUtf8(c.saved)))
            return nullptr;
        pm.CloseWorkspace();
        c.rows = sqliterows::Read(c.saved);
    }
    return c.rows.get();
}

void BM_ImportGaebIntoNewLv(benchmark::State& state)
{
    Case* c = Input(state);
    if (c == nullptr)
        return;
    for (auto _ : state) {
        CLVPersistanceManager pm;
        if (!Import(pm, *c)) {
            state.SkipWithError("import failed");
            return;
        }
        state.PauseTiming();
        pm.CloseWorkspace();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->bytes.size()));
}

// The import's floor into a new file; the rows written, -1 when a statement failed. The connection is left open
// for the caller to close.
long ImportFloor(const Case& c, const sqliterows::Rows& rows, const std::string& file, sqlite3*& db)
{
    std::vector<std::string_view> lines;
    lines.reserve(c.bytes.size() / 80 + 1);
    const std::string_view all = c.bytes;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
    std::error_code ec;
    fs::remove(file, ec);
    db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return -1;
    const long written = sqliterows::Write(db, rows);
    sqlite3_stmt* sums = nullptr;
    sqlite3_prepare_v2(db, "SELECT POS_ST_ID, SUM(POS_GP) FROM Position GROUP BY POS_ST_ID", -1, &sums, nullptr);
    while (sums != nullptr && sqlite3_step(sums) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_double(sums, 1));
    sqlite3_finalize(sums);
    return written;
}

void BM_ImportFloor(benchmark::State& state)
{
    Case* c = Input(state);
    const sqliterows::Rows* rows = c ? Imported(*c) : nullptr;
    if (rows == nullptr) {
        if (c)
            state.SkipWithError("the import failed");
        return;
    }
    const std::string file = g_dir + "/" + c->name + "-floor.db";
    {
        sqlite3* db = nullptr;
        const long written = ImportFloor(*c, *rows, file, db);
        sqlite3_close(db);
        const std::string why =
            written != static_cast<long>(rows->Count()) ? "a row was refused" : sqliterows::FileDifference(file, c->saved);
        if (!why.empty()) {
            state.SkipWithError(("the floor does not give the import's LV: " + why).c_str());
            return;
        }
    }
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (ImportFloor(*c, *rows, file, db) < 0) {
            sqlite3_close(db);
            state.SkipWithError("the floor's write failed");
            return;
        }
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows->Count());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->bytes.size()));
}

bool Export(CLVPersistanceManager& pm, const CString& out)
{
    CLvProject project;
    pm.GetProjectExchange(project);
    pm.ExportLvStructure(project.Root, 0);
    CGaebExportDlg page;
    page.FilePath = out;
    page.Phase = 83;
    page.Flag = 1;
    page.Values[VAL_WITH_CONTRACT] = 1;
    CGaebIO io;
    return io.WriteGaebFile(&page, &project, 1) != 0;
}

// The bytes the export writes of the case's LV, made once; empty when the import or the export failed.
const std::string& Exported(Case& c)
{
    if (c.exported.empty()) {
        CLVPersistanceManager pm;
        const std::string out = g_dir + "/" + c.name + "-once.D83";
        if (Import(pm, c) && Export(pm, CString::FromUtf8(out)))
            c.exported = gaebsamples::ReadFile(out);
        pm.CloseWorkspace();
    }
    return c.exported;
}

void BM_ExportLvAsD83(benchmark::State& state)
{
    Case* c = Input(state);
    if (c == nullptr)
        return;
    CLVPersistanceManager pm;
    if (!Import(pm, *c)) {
        state.SkipWithError("import failed");
        return;
    }
    const CString out = CString::FromUtf8(g_dir + "/" + c->name + "-out.D83");
    for (auto _ : state) {
        if (!Export(pm, out)) {
            state.SkipWithError("export failed");
            return;
        }
    }
    pm.CloseWorkspace();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Exported(*c).size()));
}

// The export's floor: every table of the LV read through plain SQLite (each value of each row stepped over), then
// the export's bytes written beside the file and renamed into place.
bool ExportFloor(sqlite3* lv, const std::vector<sqlite3_stmt*>& reads, const std::string& bytes, const std::string& out)
{
    for (sqlite3_stmt* st : reads) {
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < columns; ++i)
                benchmark::DoNotOptimize(sqlite3_column_value(st, i));
        sqlite3_reset(st);
    }
    (void)lv;
    FILE* f = std::fopen((out + ".new").c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written)
        return false;
    std::error_code ec;
    fs::rename(out + ".new", out, ec);
    return !ec;
}

void BM_ExportFloor(benchmark::State& state)
{
    Case* c = Input(state);
    if (c == nullptr)
        return;
    const std::string& bytes = Exported(*c);
    if (bytes.empty() || Imported(*c) == nullptr) {
        state.SkipWithError("the import or the export failed");
        return;
    }
    sqlite3* lv = nullptr;
    if (sqlite3_open_v2(c->saved.c_str(), &lv, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(lv);
        state.SkipWithError("the saved LV cannot be opened");
        return;
    }
    std::vector<sqlite3_stmt*> reads;
    for (const std::string& table : sqliterows::TableNames(lv)) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(lv, ("SELECT * FROM " + sqliterows::Quote(table)).c_str(), -1, &st, nullptr) ==
            SQLITE_OK)
            reads.push_back(st);
    }
    const std::string out = g_dir + "/" + c->name + "-plain.D83";
    if (!ExportFloor(lv, reads, bytes, out) || gaebsamples::ReadFile(out) != bytes)
        state.SkipWithError("the floor does not write the export's file");
    for (auto _ : state) {
        if (state.error_occurred() || !ExportFloor(lv, reads, bytes, out)) {
            state.SkipWithError("the floor's write failed");
            break;
        }
    }
    for (sqlite3_stmt* st : reads)
        sqlite3_finalize(st);
    sqlite3_close(lv);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("lv")->Arg(kFile)->Arg(kLv10000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ImportGaebIntoNewLv)->Apply(Sizes);
BENCHMARK(BM_ImportFloor)->Apply(Sizes);
BENCHMARK(BM_ExportLvAsD83)->Apply(Sizes);
BENCHMARK(BM_ExportFloor)->Apply(Sizes);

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
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int size : {kFile, kLv10000}) {
        const std::string arg = "/lv:" + std::to_string(size);
        pairs.emplace_back("BM_ImportGaebIntoNewLv" + arg, "BM_ImportFloor" + arg);
        pairs.emplace_back("BM_ExportLvAsD83" + arg, "BM_ExportFloor" + arg);
    }
    std::printf("lv:0 is the real file of about 0.1 MB, lv:1 the LV of 10,000 positions made of its titles.\n");
    const int rc = benchratio::RunWithRatios(argc, argv, pairs);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
