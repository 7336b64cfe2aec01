// The import of an order list (an ASD file) of 2,000, 5,000, 10,000 and 20,000 positions in one title into a new LV,
// as lvtool import does it: the file read, the LV written, and its positions, which come without numbers, numbered
// (four digits hold 9,999 of them: the larger lists keep the rest without). Beside it the floor: plain SQLite
// writing the same position rows into a file of the same schema in one transaction, numbered by a plain count
// (checked to give the import's rows). The time per position should not grow with the title.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "LvBenchHome.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "exchange/formats/AsdIO.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "lv/data/LVPersistanceManager.h"

namespace fs = std::filesystem;

namespace {

const int kSizes[] = {2000, 5000, 10000, 20000};

// An order list of count positions in one title, of invented articles: every seventh one a sub-position of the one
// before, none with a number.
std::string OrderList(int count)
{
    std::string asd = "ASD\t1\r\nH\t0\tB-2024-117\r\nH\t2\tWohnanlage Lindenhof\r\nN\tLOS\r\nL\tName\r\nN\tGEWERK\r\n"
                      "L\tName\r\nN\tTITEL\r\nL\tName\tBestellung Haus 3\r\nN\tPOSITIONEN\r\n";
    char line[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "L\t\t\t%d.5\tKVX\tR-%05d\t0\tPressfitting %d mm verzinkt\\nmit Dichtring\t%s\t%s\r\n",
                      i % 40 + 1, i, 12 + i % 9 * 3, i % 3 ? "St" : "m", i % 7 == 6 ? "U" : "");
        asd += line;
    }
    asd += "E\r\nE\r\nE\r\nE\r\n";
    return asd;
}

struct Input
{
    std::string path;      // the ASD file
    int positions = 0;
    std::string saved;     // an LV of one import, saved
    std::vector<std::vector<sqlite3_value*>> rows; // its positions, as the file holds them, in their order
    std::vector<std::string> schema;               // of its Position table, with the indexes
    std::string insert;
    int numberColumn = -1, orderColumn = -1, overColumn = -1;
};

// The file imported into a new LV of the manager; false when that failed.
bool Import(const Input& in, CLVPersistanceManager& pm)
{
    pm.Init(nullptr);
    if (!pm.NewWorkspace(nullptr))
        return false;
    CLvProject* project = nullptr;
    if (!AsdIO::ReadFromFile(CString::FromUtf8(in.path), project, 3, 0, 1))
        return false;
    const std::unique_ptr<CLvProject> owned(project);
    CzanExchangeParams params(1, 0);
    params.Choice = 0;
    return pm.ImportTendererOffer(&params, *project) == 1;
}

Input* TheInput(int count)
{
    static auto* inputs = new std::map<int, std::unique_ptr<Input>>;
    std::unique_ptr<Input>& slot = (*inputs)[count];
    if (slot)
        return slot->rows.empty() ? nullptr : slot.get();
    slot = std::make_unique<Input>();
    Input& in = *slot;
    const std::string dir = LvBenchHome("tenvaro-asdimport");
    in.path = dir + "/bestellung" + std::to_string(count) + ".asd";
    in.positions = count;
    const std::string bytes = OrderList(count);
    std::ofstream(in.path, std::ios::binary) << bytes;
    benchinput::Say("the runs on " + benchinput::Count(count),
                    "an order list (ASD file) of " + benchinput::Count(count) +
                        " positions in one title, none numbered, every seventh a sub-position, made by the benchmark, " +
                        benchinput::Bytes(bytes.size()));
    // One import saved: its rows are what the floor writes.
    in.saved = dir + "/imported" + std::to_string(count) + ".zlv";
    {
        CLVPersistanceManager pm;
        if (!Import(in, pm) || !pm.SaveWorkspace(CString::FromUtf8(in.saved)))
            return nullptr;
        pm.CloseWorkspace();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(in.saved.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE tbl_name = 'Position' AND sql IS NOT NULL ORDER BY "
                           "type <> 'table', rowid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        in.schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT * FROM Position ORDER BY POS_Order", -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    in.insert = "INSERT INTO Position VALUES (";
    for (int i = 0; i < n; ++i) {
        in.insert += i ? ",?" : "?";
        const std::string name = sqlite3_column_name(st, i);
        if (name == "POS_Position")
            in.numberColumn = i;
        else if (name == "POS_Order")
            in.orderColumn = i;
        else if (name == "POS_OverPosition_ID")
            in.overColumn = i;
    }
    in.insert += ")";
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<sqlite3_value*> row;
        for (int i = 0; i < n; ++i)
            row.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
        in.rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (in.numberColumn < 0 || in.overColumn < 0 || in.rows.empty())
        in.rows.clear();
    return in.rows.empty() ? nullptr : &in;
}

// The floor's numbers: the main positions counted in their order, up to the four digits.
std::vector<std::string> CountedNumbers(const Input& in)
{
    std::vector<std::string> numbers;
    int main = 0;
    for (const auto& row : in.rows) {
        const bool sub = sqlite3_value_int(row[static_cast<size_t>(in.overColumn)]) > 0;
        numbers.push_back(sub || main >= 9999 ? std::string() : std::to_string(++main));
    }
    return numbers;
}

void PerPosition(benchmark::State& state, int positions)
{
    state.counters["positions"] = positions;
    state.counters["per_position"] = benchmark::Counter(static_cast<double>(positions) * state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AsdImport(benchmark::State& state)
{
    const Input* in = TheInput(static_cast<int>(state.range(0)));
    if (in == nullptr) {
        state.SkipWithError("the order list could not be imported");
        return;
    }
    for (auto _ : state) {
        CLVPersistanceManager pm;
        if (!Import(*in, pm)) {
            state.SkipWithError("the import failed");
            return;
        }
        state.PauseTiming();
        pm.CloseWorkspace();
        state.ResumeTiming();
    }
    PerPosition(state, in->positions);
}

void BM_AsdImportFloor(benchmark::State& state)
{
    const Input* in = TheInput(static_cast<int>(state.range(0)));
    if (in == nullptr) {
        state.SkipWithError("the order list could not be imported");
        return;
    }
    // Checked: the plain count gives the numbers the import gave.
    const std::vector<std::string> numbers = CountedNumbers(*in);
    for (size_t i = 0; i < in->rows.size(); ++i) {
        const unsigned char* ours = sqlite3_value_text(in->rows[i][static_cast<size_t>(in->numberColumn)]);
        if ((ours ? std::string(reinterpret_cast<const char*>(ours)) : std::string()) != numbers[i]) {
            state.SkipWithError("the floor's numbers differ from the import's");
            return;
        }
    }
    const std::string file = in->saved + ".floor";
    size_t written = 0;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove(file, ec);
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& sql : in->schema)
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, in->insert.c_str(), -1, &st, nullptr);
        written = 0;
        for (size_t r = 0; r < in->rows.size(); ++r) {
            const auto& row = in->rows[r];
            for (size_t i = 0; i < row.size(); ++i) {
                if (static_cast<int>(i) == in->numberColumn && !numbers[r].empty())
                    sqlite3_bind_text(st, static_cast<int>(i + 1), numbers[r].c_str(),
                                      static_cast<int>(numbers[r].size()), SQLITE_STATIC);
                else
                    sqlite3_bind_value(st, static_cast<int>(i + 1), row[i]);
            }
            written += sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    if (written != in->rows.size())
        state.SkipWithError("the floor did not write every row");
    PerPosition(state, in->positions);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (const int n : kSizes)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
}

BENCHMARK(BM_AsdImport)->Apply(Sizes);
BENCHMARK(BM_AsdImportFloor)->Apply(Sizes);

std::string Name(const char* bench, int n)
{
    return std::string(bench) + "/" + std::to_string(n) + "/min_time:0.500/repeats:3";
}

// Each side's time per position at every size beside that at 2,000, after the pairs of the run.
class AsdImportReporter : public benchratio::RatioReporter
{
public:
    using RatioReporter::RatioReporter;
    void Finalize() override
    {
        RatioReporter::Finalize();
        std::printf("\nTime per position beside that at 2,000 positions (CPU time, median of the repetitions):\n");
        for (const char* bench : {"BM_AsdImport", "BM_AsdImportFloor"}) {
            const double base = Seconds(Name(bench, kSizes[0])) / kSizes[0];
            for (const int n : kSizes) {
                const double per = Seconds(Name(bench, n)) / n;
                if (base <= 0 || per <= 0)
                    std::printf("  %-18s %6d  not measured\n", bench, n);
                else
                    std::printf("  %-18s %6d  %6.2fx  (%.2f us a position)\n", bench, n, per / base, per * 1e6);
            }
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
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const int n : kSizes)
        pairs.emplace_back(Name("BM_AsdImport", n), Name("BM_AsdImportFloor", n));
    AsdImportReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
