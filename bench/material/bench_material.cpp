// Material store benchmarks: the DATANORM import beside a plain read, decode and line split of the same bytes,
// and the import of generated deliveries of growing size, to show that time and memory grow linearly.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#include <malloc.h>

#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include "afx/AfxCp1252.h"
#include "hollix/ZanStrUtil.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "win32/CodePage.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

struct TempHome
{
    TempHome()
    {
        path = (fs::temp_directory_path() / "tenvaro-matbench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        setenv("TENVARO_HOME", path.c_str(), 1);
    }
    ~TempHome()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

TempHome& Home()
{
    static TempHome home;
    return home;
}

// Answers every message box at once, so that a summary never waits.
struct Quiet : IPromptHandler
{
    CPromptAnswer Prompt(const CPromptRequest& r) override { return DefaultPromptAnswer(r); }
};

std::string LargestFixture()
{
    const char* env = getenv("TENVARO_FIXTURES_OUTSIDE");
    fs::path dir = fs::path(env ? env : TENVARO_FIXTURES_OUTSIDE_DEFAULT) / "datanorm";
    std::error_code ec;
    std::string best;
    uintmax_t size = 0;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().extension() == ".001" && e.file_size() > size) {
            size = e.file_size();
            best = e.path().string();
        }
    }
    return best;
}

// A version-4 delivery of n articles, each with its price, groups, a long-text key and a two-line text record.
std::string Generated(int n)
{
    std::string path = Home().path + "/gen" + std::to_string(n) + ".001";
    if (fs::exists(path))
        return path;
    std::string head = "V 010125Generierte Preisliste";
    head.resize(123, ' ');
    std::ofstream out(path, std::ios::binary);
    out << head << "04EUR\r\n";
    char line[512];
    for (int i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line,
                      "A;N;ART%07d;40;Kupferrohr %d mm;hart, in Stangen;1;0;MTR;%d;RG%02d;HG%03d;LT%07d;\r\n"
                      "T;N;LT%07d;;1;;Kupferrohr nach DIN EN 1057, %d mm;2;;Lieferung in Stangen zu 5 m;\r\n",
                      i, 10 + i % 50, 100 + i % 90000, i % 40, i % 300, i, i, 10 + i % 50);
        out << line;
    }
    return path;
}

// The peak of the resident memory since the last reset (the kernel keeps it per process).
long PeakResidentBytes()
{
    long kb = 0;
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}

// Starts a new peak at the present resident memory; false where the kernel does not offer it.
bool ResetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
}

long ResidentBytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void ImportOnce(const std::string& path, bool dos)
{
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    CMatLibrary::Instance().MakeCurrent(set);
    CDnImportReader reader;
    if (!reader.Import(CString(path), dos))
        std::abort();
}

void BM_DatanormFixtureImport(benchmark::State& state)
{
    Quiet quiet;
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
    std::string path = LargestFixture();
    if (path.empty()) {
        state.SkipWithError("no outside fixtures");
        return;
    }
    for (auto _ : state)
        ImportOnce(path, true);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
    CPromptService::Instance().SetHandler(previous);
}

// The baseline: the same file read, decoded from the DOS code page and split into lines.
void BM_DatanormFixtureReadSplit(benchmark::State& state)
{
    std::string path = LargestFixture();
    if (path.empty()) {
        state.SkipWithError("no outside fixtures");
        return;
    }
    for (auto _ : state) {
        std::vector<CString> lines;
        zanStrUtil::readStringlistFromFile(CString(path), lines, ZAN_CP_DOS);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

void BM_DatanormGeneratedImport(benchmark::State& state)
{
    Quiet quiet;
    IPromptHandler* previous = CPromptService::Instance().SetHandler(&quiet);
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    long memory = 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MmdUnloadAllDataSets();
        malloc_trim(0);
        const long before = ResidentBytes();
        const bool peaks = ResetPeak();
        state.ResumeTiming();
        ImportOnce(path, false);
        state.PauseTiming();
        memory = ResidentBytes() - before;
        peak = peaks ? PeakResidentBytes() - before : -1;
        state.ResumeTiming();
    }
    state.counters["articles"] = n;
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // What the data set keeps, and the most the import held at once (data set, file text and work), per article.
    state.counters["bytes_per_article"] = static_cast<double>(memory) / n;
    state.counters["peak_bytes_per_article"] = peak < 0 ? -1.0 : static_cast<double>(peak) / n;
    MmdUnloadAllDataSets();
    CPromptService::Instance().SetHandler(previous);
}

// The baseline of the generated files: read, decode and split.
void BM_DatanormGeneratedReadSplit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    for (auto _ : state) {
        std::vector<CString> lines;
        zanStrUtil::readStringlistFromFile(CString(path), lines, 1252);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The least work that gives the import its lines: the file read in large pieces, decoded through the code page's
// table and cut at the line ends, nothing kept. The number of lines is checked against the file's.
long StreamReadDecodeSplit(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    static std::vector<char> bytes(size_t(1) << 20);
    static std::u16string text;
    const char16_t* table = SingleByteCodePageTable(1252);
    long lines = 0;
    size_t partial = 0; // length of the unfinished line carried into the next piece
    ssize_t got = 0;
    while ((got = ::read(fd, bytes.data(), bytes.size())) > 0) {
        text.resize(partial + static_cast<size_t>(got));
        AfxDecodeSingleByte(table, bytes.data(), static_cast<size_t>(got), text.data() + partial);
        std::u16string_view rest(text);
        for (size_t end; (end = rest.find(u'\n')) != std::u16string_view::npos; rest.remove_prefix(end + 1)) {
            std::u16string_view line = rest.substr(0, end);
            if (!line.empty() && line.back() == u'\r')
                line.remove_suffix(1);
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        partial = rest.size();
        std::memmove(text.data(), rest.data(), partial * sizeof(char16_t));
    }
    ::close(fd);
    return got < 0 ? -1 : lines + (partial ? 1 : 0);
}

void BM_DatanormGeneratedStreamSplit(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = Generated(n);
    for (auto _ : state) {
        // The header and two lines per article.
        if (StreamReadDecodeSplit(path) != 1 + 2L * n) {
            state.SkipWithError("the floor read another number of lines");
            return;
        }
    }
    state.counters["ns_per_article"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_DatanormFixtureImport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatanormFixtureReadSplit)->Unit(benchmark::kMicrosecond);
// The delivery sizes from 50,000 to 500,000 articles; one run each.
void DeliverySizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50000)->Arg(125000)->Arg(250000)->Arg(500000)->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DatanormGeneratedImport)->Apply(DeliverySizes);
BENCHMARK(BM_DatanormGeneratedReadSplit)->Apply(DeliverySizes);
// Repeated, so that the small figure of the floor is not one run's chance.
void StreamSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(50000)->Arg(125000)->Arg(250000)->Arg(500000)->Repetitions(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_DatanormGeneratedStreamSplit)->Apply(StreamSizes);

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"BM_DatanormFixtureImport", "BM_DatanormFixtureReadSplit"}};
    // Beside the whole read into a list of lines, and beside the streaming read, decode and split.
    for (const char* n : {"50000", "125000", "250000", "500000"})
        pairs.emplace_back(std::string("BM_DatanormGeneratedImport/") + n + "/iterations:1",
                           std::string("BM_DatanormGeneratedReadSplit/") + n + "/iterations:1");
    for (const char* n : {"50000", "125000", "250000", "500000"})
        pairs.emplace_back(std::string("BM_DatanormGeneratedImport/") + n + "/iterations:1",
                           std::string("BM_DatanormGeneratedStreamSplit/") + n + "/repeats:3");
    return benchratio::RunWithRatios(argc, argv, pairs);
}
