// The command-line tools on large GAEB files, each as a whole process beside its floor in the same run. The files
// are made from the largest real D83 at hand (the outside samples), else from the project's fixture trades.d81, by
// repeating its titles with new numbers up to the size stated (bench/gaeb/GaebSamples.h); each run prints what
// it was made of and its size.
//  - "lvtool import" of 1 MB and 5 MB of GAEB, beside a C program that inserts the same rows into the same tables
//    of a new SQLite file (read beforehand from the tool's own output into a flat file of typed values); the
//    floor's file is checked to hold the same schema and rows as the tool's;
//  - "gaebtool dump" of 10 MB, and of 52 MB (the size of the largest deliveries met), beside iconv decoding the
//    same bytes from code page 850; iconv's text is checked against the code-page decode the reader uses. The peak
//    memory of the dump (the largest resident set of the process) is reported per input byte, in all and above
//    what the tool holds on the source file itself.
// Each figure is the CPU time of the program run (user and system, from its exit status), start-up included.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "bench/tools/ProgramRun.h"
#include "win32/CodePage.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A private home for the tools' settings and the files of the run, removed at its end.
const std::string& Home()
{
    struct Folder
    {
        Folder()
        {
            path = (fs::temp_directory_path() / "tenvaro-toollarge-XXXXXX").string();
            if (!mkdtemp(path.data()))
                std::abort();
            setenv("TENVARO_HOME", path.c_str(), 1);
        }
        ~Folder()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
        std::string path;
    };
    static const Folder folder;
    return folder.path;
}

// A GAEB file of about `megabytes` MB, written once into the home; empty when it cannot be made. The first
// benchmark that uses it prints what it is.
std::string Sample(int megabytes)
{
    const gaebsamples::Input in = gaebsamples::OfSize(static_cast<std::uintmax_t>(megabytes) * 1000000u);
    benchinput::Say("the " + std::to_string(megabytes) + " MB runs", gaebsamples::Describe(in));
    if (in.bytes.empty())
        return {};
    const std::string path = Home() + "/lv" + std::to_string(megabytes) + "MB" + in.source.path.extension().string();
    return gaebsamples::Write(in, path) ? path : std::string();
}

const std::string& Sample1MB()
{
    static const std::string path = Sample(1);
    return path;
}

const std::string& Sample5MB()
{
    static const std::string path = Sample(5);
    return path;
}

const std::string& Sample10MB()
{
    static const std::string path = Sample(10);
    return path;
}

const std::string& Sample52MB()
{
    static const std::string path = Sample(52);
    return path;
}

struct Outcome
{
    double cpu = -1; // seconds of user and system time, -1 when the program failed
};

// Runs the program with its standard output into out (dropped when null; standard error dropped).
Outcome RunProgram(const std::vector<std::string>& args, std::string* out)
{
    return Outcome{benchprogram::RunProgram(args, out)};
}

// The peak resident set of a run of the program in bytes, 0 when it cannot be told. Measured by time(1) around
// the program: a child spawned from here starts its count from this process's own resident set, one forked by
// time(1) from that small program's.
long PeakOf(const std::vector<std::string>& args)
{
#ifdef TIME_PROGRAM
    const std::string file = Home() + "/peak.txt";
    std::vector<std::string> timed = {TIME_PROGRAM, "-f", "%M", "-o", file};
    timed.insert(timed.end(), args.begin(), args.end());
    if (RunProgram(timed, nullptr).cpu < 0)
        return 0;
    long kb = 0;
    if (FILE* f = std::fopen(file.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &kb) != 1)
            kb = 0;
        std::fclose(f);
    }
    return kb * 1024;
#else
    (void)args;
    return 0;
#endif
}

// ---------------------------------------------------------------------------------------------------------------
// The rows of an LV file: written flat for the floor, and as text to compare two files by.

struct Db
{
    explicit Db(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Db() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

std::vector<std::string> Column(sqlite3* db, const char* sql)
{
    std::vector<std::string> values;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return values;
}

std::string Quoted(const std::string& name)
{
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::vector<std::string> Tables(sqlite3* db)
{
    std::vector<std::string> tables =
        Column(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    if (!Column(db, "SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'").empty())
        tables.emplace_back("sqlite_sequence");
    return tables;
}

void Put32(std::string& out, uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}

void PutStatement(std::string& out, char kind, const std::string& sql)
{
    out += kind;
    Put32(out, static_cast<uint32_t>(sql.size()));
    out += sql;
}

// Every row of every table of the LV file as the floor reads them; empty when the file cannot be read.
std::string FlatRows(const std::string& path)
{
    Db file(path);
    if (!file.db)
        return {};
    std::string out;
    for (const char* pragma : {"page_size", "user_version", "application_id", "auto_vacuum"})
        for (const std::string& v : Column(file.db, (std::string("PRAGMA ") + pragma).c_str()))
            PutStatement(out, 'S', std::string("PRAGMA ") + pragma + " = " + v);
    for (const std::string& sql :
         Column(file.db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL AND name NOT LIKE "
                         "'sqlite_%' ORDER BY rowid"))
        PutStatement(out, 'S', sql);
    for (const std::string& table : Tables(file.db)) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(file.db, ("SELECT * FROM " + Quoted(table) + " ORDER BY rowid").c_str(), -1, &st,
                               nullptr) != SQLITE_OK)
            return {};
        const int columns = sqlite3_column_count(st);
        if (table == "sqlite_sequence")
            PutStatement(out, 'S', "DELETE FROM sqlite_sequence");
        std::string insert = "INSERT INTO " + Quoted(table) + " VALUES(";
        for (int c = 0; c < columns; ++c)
            insert += c ? ",?" : "?";
        PutStatement(out, 'T', insert + ")");
        Put32(out, static_cast<uint32_t>(columns));
        while (sqlite3_step(st) == SQLITE_ROW) {
            out += 'R';
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: {
                    const int64_t v = sqlite3_column_int64(st, c);
                    out += '\1';
                    out.append(reinterpret_cast<const char*>(&v), 8);
                    break;
                }
                case SQLITE_FLOAT: {
                    const double v = sqlite3_column_double(st, c);
                    out += '\2';
                    out.append(reinterpret_cast<const char*>(&v), 8);
                    break;
                }
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const bool text = sqlite3_column_type(st, c) == SQLITE_TEXT;
                    const void* p = text ? static_cast<const void*>(sqlite3_column_text(st, c)) : sqlite3_column_blob(st, c);
                    const int n = sqlite3_column_bytes(st, c);
                    out += text ? '\3' : '\4';
                    Put32(out, static_cast<uint32_t>(n));
                    out.append(static_cast<const char*>(p), static_cast<size_t>(n));
                    break;
                }
                default:
                    out += '\5';
                }
            }
        }
        sqlite3_finalize(st);
    }
    for (const std::string& sql :
         Column(file.db, "SELECT sql FROM sqlite_master WHERE type <> 'table' AND sql IS NOT NULL ORDER BY rowid"))
        PutStatement(out, 'S', sql);
    out += 'E';
    return out;
}

// The schema, the pragmas and every row of every table as text, to compare two LV files by.
std::string Content(const std::string& path)
{
    Db file(path);
    if (!file.db)
        return {};
    std::string out;
    for (const char* pragma : {"page_size", "user_version", "application_id", "auto_vacuum", "encoding"})
        for (const std::string& v : Column(file.db, (std::string("PRAGMA ") + pragma).c_str()))
            out += std::string(pragma) + "=" + v + "\n";
    for (const std::string& sql : Column(file.db, "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || "
                                                  "coalesce(sql, '') FROM sqlite_master ORDER BY type, name"))
        out += sql + "\n";
    for (const std::string& table : Tables(file.db)) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(file.db, ("SELECT rowid, * FROM " + Quoted(table) + " ORDER BY rowid").c_str(), -1,
                               &st, nullptr) != SQLITE_OK)
            return {};
        out += "table " + table + "\n";
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const int type = sqlite3_column_type(st, c);
                out += std::to_string(type) + ":";
                if (type == SQLITE_FLOAT) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%a", sqlite3_column_double(st, c));
                    out += buf;
                } else if (type != SQLITE_NULL) {
                    const void* p = type == SQLITE_BLOB ? sqlite3_column_blob(st, c)
                                                        : static_cast<const void*>(sqlite3_column_text(st, c));
                    out.append(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, c)));
                }
                out += '\x1f';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------

std::string ImportOut(const std::string& sample)
{
    return sample + ".zlv";
}

Outcome Import(const std::string& sample)
{
    return RunProgram({LVTOOL_PROGRAM, "import", sample, ImportOut(sample), "--yes"}, nullptr);
}

void LvtoolImport(benchmark::State& state, const std::string& sample)
{
    if (sample.empty()) {
        state.SkipWithError("no GAEB file of this size (its input line says why)");
        return;
    }
    for (auto _ : state) {
        const Outcome o = Import(sample);
        if (o.cpu < 0) {
            state.SkipWithError("lvtool import failed");
            return;
        }
        state.SetIterationTime(o.cpu);
    }
}

void LvImportSqliteFloor(benchmark::State& state, const std::string& sample)
{
    if (sample.empty() || Import(sample).cpu < 0) {
        state.SkipWithError("lvtool import failed");
        return;
    }
    const std::string rows = sample + ".rows";
    const std::string floorOut = sample + ".floor.zlv";
    {
        const std::string flat = FlatRows(ImportOut(sample));
        FILE* f = std::fopen(rows.c_str(), "wb");
        if (flat.empty() || !f || std::fwrite(flat.data(), 1, flat.size(), f) != flat.size() || std::fclose(f) != 0) {
            state.SkipWithError("the rows of the import could not be written");
            return;
        }
    }
    const std::vector<std::string> args = {LVIMPORT_FLOOR_PROGRAM, rows, floorOut};
    const std::string tool = Content(ImportOut(sample));
    if (RunProgram(args, nullptr).cpu < 0 || tool.empty() || Content(floorOut) != tool) {
        state.SkipWithError("the floor's file does not hold the rows the tool's holds");
        return;
    }
    for (auto _ : state) {
        const Outcome o = RunProgram(args, nullptr);
        if (o.cpu < 0) {
            state.SkipWithError("the floor failed");
            return;
        }
        state.SetIterationTime(o.cpu);
    }
}

void BM_LvtoolImport1MB(benchmark::State& state)
{
    LvtoolImport(state, Sample1MB());
}

void BM_LvImportSqliteFloor1MB(benchmark::State& state)
{
    LvImportSqliteFloor(state, Sample1MB());
}

// About the size of the largest real LVs users import (some 6,000 positions of the real samples).
void BM_LvtoolImport5MB(benchmark::State& state)
{
    LvtoolImport(state, Sample5MB());
}

void BM_LvImportSqliteFloor5MB(benchmark::State& state)
{
    LvImportSqliteFloor(state, Sample5MB());
}

void GaebtoolDump(benchmark::State& state, const std::string& sample)
{
    if (sample.empty()) {
        state.SkipWithError("no GAEB file of this size (its input line says why)");
        return;
    }
    for (auto _ : state) {
        const Outcome o = RunProgram({GAEBTOOL_PROGRAM, "dump", sample}, nullptr);
        if (o.cpu < 0) {
            state.SkipWithError("gaebtool dump failed");
            return;
        }
        state.SetIterationTime(o.cpu);
    }
    const double size = static_cast<double>(fs::file_size(sample));
    const long peak = PeakOf({GAEBTOOL_PROGRAM, "dump", sample});
    // What the tool holds before it reads anything (its libraries): the peak of a dump of the source file itself;
    // and the peak above it per input byte.
    const std::string one = gaebsamples::SourceFile().path.string();
    const long start = PeakOf({GAEBTOOL_PROGRAM, "dump", one});
    state.counters["input_MB"] = size / 1e6;
    if (peak > 0) {
        state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
        state.counters["peak_per_input_byte"] = static_cast<double>(peak) / size;
    }
    if (peak > 0 && start > 0) {
        state.counters["start_MB"] = static_cast<double>(start) / 1e6;
        state.counters["peak_above_start_per_input_byte"] = static_cast<double>(peak - start) / size;
    }
}

void IconvFloor(benchmark::State& state, const std::string& sample)
{
    if (sample.empty()) {
        state.SkipWithError("no GAEB file of this size (its input line says why)");
        return;
    }
    const std::vector<std::string> args = {ICONV_PROGRAM, "-f", "CP850", "-t", "UTF-8", sample};
    {
        std::string text;
        const std::string ours = CodePageToString(850, gaebsamples::ReadFile(sample)).ToUtf8();
        if (RunProgram(args, &text).cpu < 0 || text.empty() || text != ours) {
            state.SkipWithError("iconv does not give the text the code-page decode gives");
            return;
        }
    }
    for (auto _ : state) {
        const Outcome o = RunProgram(args, nullptr);
        if (o.cpu < 0) {
            state.SkipWithError("iconv failed");
            return;
        }
        state.SetIterationTime(o.cpu);
    }
    if (const long peak = PeakOf(args))
        state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

void BM_GaebtoolDump10MB(benchmark::State& state)
{
    GaebtoolDump(state, Sample10MB());
}

void BM_IconvFloor10MB(benchmark::State& state)
{
    IconvFloor(state, Sample10MB());
}

void BM_GaebtoolDump52MB(benchmark::State& state)
{
    GaebtoolDump(state, Sample52MB());
}

void BM_IconvFloor52MB(benchmark::State& state)
{
    IconvFloor(state, Sample52MB());
}

} // namespace

BENCHMARK(BM_LvtoolImport1MB)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LvImportSqliteFloor1MB)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LvtoolImport5MB)->UseManualTime()->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LvImportSqliteFloor5MB)->UseManualTime()->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaebtoolDump10MB)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvFloor10MB)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaebtoolDump52MB)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvFloor52MB)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(
        argc, argv,
        {{"BM_LvtoolImport1MB/iterations:5/repeats:3/manual_time",
          "BM_LvImportSqliteFloor1MB/iterations:5/repeats:3/manual_time"},
         {"BM_LvtoolImport5MB/iterations:3/repeats:3/manual_time",
          "BM_LvImportSqliteFloor5MB/iterations:3/repeats:3/manual_time"},
         {"BM_GaebtoolDump10MB/iterations:5/repeats:3/manual_time",
          "BM_IconvFloor10MB/iterations:5/repeats:3/manual_time"},
         {"BM_GaebtoolDump52MB/iterations:5/repeats:3/manual_time",
          "BM_IconvFloor52MB/iterations:5/repeats:3/manual_time"}},
        true);
}
