// Opening a Jet 3 file through the DAO layer (every table loaded into memory with its field
// information and indexes) beside exporting all its tables as text: with the library's own export
// program, one process per table as a user would run it, and with the same library calls in this
// process (every column bound as text, every row fetched), which is what that program does inside.
//
// The file is the public 3 MB Jet 3 test file of the outside samples (bench/BenchInput.h); the run says its size,
// and stops with a message where the samples are absent (the project writes no Jet files to make one from). The
// ratios to the library's own text read follow the report; that read is checked to give as many rows as the
// DAO layer loads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <mdbtools.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "dao/AfxDao.h"

namespace {

std::string Nwind()
{
    const std::filesystem::path dir = benchinput::OutsideFolder("jet");
    std::error_code ec;
    return !dir.empty() && std::filesystem::exists(dir / "nwind.mdb", ec) ? (dir / "nwind.mdb").string()
                                                                          : std::string();
}

// The rows of every table as the DAO layer loads them.
long DaoRows(const std::string& path)
{
    CDaoDatabase db;
    db.Open(CString::FromUtf8(path));
    long rows = 0;
    for (short t = 0; t < db.GetTableDefCount(); ++t) {
        CDaoTableDefInfo info;
        db.GetTableDefInfo(t, info, AFX_DAO_SECONDARY_INFO);
        rows += info.m_lRecordCount;
    }
    db.Close();
    return rows;
}

std::vector<std::string> UserTables(const std::string& path)
{
    std::vector<std::string> names;
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return names;
    mdb_read_catalog(mdb, MDB_TABLE);
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names.emplace_back(entry->object_name);
    }
    mdb_close(mdb);
    return names;
}

void BM_DaoOpenJet3(benchmark::State& state)
{
    const std::string path = Nwind();
    if (path.empty()) {
        state.SkipWithError("outside Jet fixtures absent");
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        CDaoDatabase db;
        db.Open(CString::FromUtf8(path));
        rows = 0;
        for (short t = 0; t < db.GetTableDefCount(); ++t) {
            CDaoTableDefInfo info;
            db.GetTableDefInfo(t, info, AFX_DAO_SECONDARY_INFO);
            rows += info.m_lRecordCount;
        }
        db.Close();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_DaoOpenJet3)->Unit(benchmark::kMillisecond);

void BM_MdbExportProgramAllTables(benchmark::State& state)
{
    const std::string path = Nwind();
    if (path.empty() || std::system("command -v mdb-export >/dev/null 2>&1") != 0) {
        state.SkipWithError("outside Jet fixtures or mdb-export absent");
        return;
    }
    const std::vector<std::string> tables = UserTables(path);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& table : tables) {
            const std::string command = "mdb-export '" + path + "' '" + table + "' 2>/dev/null";
            FILE* pipe = popen(command.c_str(), "r");
            char buffer[65536];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                bytes += n;
            pclose(pipe);
        }
    }
    state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MdbExportProgramAllTables)->Unit(benchmark::kMillisecond);

void BM_LibmdbTextReadAllTables(benchmark::State& state)
{
    const std::string path = Nwind();
    if (path.empty()) {
        state.SkipWithError("outside Jet fixtures absent");
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        rows = 0;
        MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
        mdb_read_catalog(mdb, MDB_TABLE);
        for (unsigned i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
                continue;
            MdbTableDef* table = mdb_read_table(entry);
            mdb_read_columns(table);
            std::vector<std::vector<char>> bound(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
            std::vector<int> lengths(table->num_cols);
            for (unsigned c = 0; c < table->num_cols; ++c)
                mdb_bind_column(table, static_cast<int>(c + 1), bound[c].data(), &lengths[c]);
            mdb_rewind_table(table);
            while (mdb_fetch_row(table)) {
                ++rows;
                benchmark::DoNotOptimize(bound[0].data());
            }
            mdb_free_tabledef(table);
        }
        mdb_close(mdb);
    }
    state.counters["rows"] = static_cast<double>(rows);
    if (rows != DaoRows(path))
        state.SkipWithError("the library's read gives another number of rows than the DAO layer loads");
}
BENCHMARK(BM_LibmdbTextReadAllTables)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const std::string path = Nwind();
    if (path.empty()) {
        std::fprintf(stderr, "jet_bench: %s; nothing measured.\n",
                     benchinput::Missing("jet", "the Jet 3 file nwind.mdb").c_str());
        return 1;
    }
    benchinput::Say("every benchmark", "nwind.mdb, " + benchinput::Bytes(std::filesystem::file_size(path)) + ", " +
                                           benchinput::Count(UserTables(path).size()) + " tables of " +
                                           benchinput::Count(DaoRows(path)) + " rows (the outside samples)");
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_DaoOpenJet3", "BM_LibmdbTextReadAllTables"},
                                      {"BM_DaoOpenJet3", "BM_MdbExportProgramAllTables"}});
}
