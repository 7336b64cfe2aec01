// Reading a GAEB 90 file from disk into the exchange tree, beside a plain read of the same file, a code-page-850
// decode to UTF-16 and a line split written here: the largest file at hand (1x) and files of 10 and 100 times its
// size made from it (its titles repeated with new numbers, line numbers and position count valid). Reports the
// ratio to the baseline at every size, the time per MB against that of the 1x file, and the peak heap of a read
// per input byte.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "exchange/formats/GaebData.h"
#include "exchange/formats/GaebReader.h"
#include "win32/CodePage.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------------
// Heap use: every allocation of the process goes through these while a measurement runs.

namespace {
bool g_counting = false;
long long g_live = 0;
long long g_peak = 0;

void* Allocate(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_counting) {
        g_live += static_cast<long long>(malloc_usable_size(p));
        g_peak = std::max(g_peak, g_live);
    }
    return p;
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    if (g_counting)
        g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(std::size_t n)
{
    return Allocate(n);
}
void* operator new[](std::size_t n)
{
    return Allocate(n);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace {

// ---------------------------------------------------------------------------------------------------------------
// The files

// The largest .D81/.D83/.D84 file of the outside fixtures ($TENVARO_FIXTURES_OUTSIDE/gaeb90 or the shared
// folder beside the source tree), else of the test fixtures.
fs::path LargestFile()
{
    std::vector<fs::path> folders;
    if (const char* env = std::getenv("TENVARO_FIXTURES_OUTSIDE"))
        folders.emplace_back(fs::path(env) / "gaeb90");
    folders.emplace_back(TENVARO_GAEB_FIXTURES);
    folders.emplace_back(TENVARO_GAEB_GOLDEN);
    for (const fs::path& folder : folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            continue;
        fs::path best;
        std::uintmax_t size = 0;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
            if ((ext == ".D81" || ext == ".D83" || ext == ".D84") && e.file_size() > size) {
                size = e.file_size();
                best = e.path();
            }
        }
        if (!best.empty())
            return best;
    }
    return {};
}

std::string ReadFile(const fs::path& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        }
        std::fclose(f);
    }
    return bytes;
}

int TypeOf(const std::string& line)
{
    if (line.size() < 2 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])))
        return -1;
    return (line[0] - '0') * 10 + (line[1] - '0');
}

bool HasOz(int type)
{
    return type == 11 || type == 21 || type == 31;
}

int Field(const std::string& line, size_t at)
{
    if (line.size() < at + 2)
        return 0;
    return std::atoi(line.substr(at, 2).c_str());
}

void SetField(std::string& line, size_t at, int width, long value)
{
    if (line.size() < at + static_cast<size_t>(width))
        return;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    line.replace(at, static_cast<size_t>(width), buf, static_cast<size_t>(width));
}

// A file of `copies` times the titles of the source. Trades (OZ columns 3-4) and titles (columns 5-6) are
// renumbered so that every number stays unique in two digits: the trades are repeated as often as two digits
// allow, and each repeated trade holds several copies of its titles with numbers after the original ones.
// Empty when the source has no such structure or the numbers would not fit.
std::string Multiply(const std::string& source, int copies)
{
    std::vector<std::string> lines;
    std::string eol = "\n";
    for (size_t start = 0; start < source.size();) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            eol = "\r\n";
        }
        if (line.find_first_not_of(' ') != std::string::npos && line[0] != '\x1A')
            lines.push_back(line);
        start = end + 1;
    }
    struct Trade
    {
        std::vector<std::string> prelude;
        std::vector<std::vector<std::string>> titles;
        std::vector<std::string> end;
        int maxTitle = 0;
    };
    std::vector<std::string> header;
    std::vector<Trade> trades;
    std::vector<std::string> trailer;
    enum { InHeader, InPrelude, InTitle, AfterTitle, AfterTrade } where = InHeader;
    for (const std::string& line : lines) {
        const int type = TypeOf(line);
        const bool titleBlank = line.size() >= 6 && line.compare(4, 2, "  ") == 0;
        if (type == 11 && titleBlank) {
            trades.emplace_back();
            trades.back().prelude.push_back(line);
            where = InPrelude;
        } else if (type == 99 || (where == InHeader && type != 11)) {
            (where == InHeader ? header : trailer).push_back(line);
        } else if (trades.empty()) {
            return {};
        } else if (type == 11) {
            trades.back().titles.push_back({line});
            trades.back().maxTitle = std::max(trades.back().maxTitle, Field(line, 4));
            where = InTitle;
        } else if (type == 31 && titleBlank) {
            trades.back().end.push_back(line);
            where = AfterTrade;
        } else if (where == InPrelude) {
            trades.back().prelude.push_back(line);
        } else if (where == InTitle || where == AfterTitle) {
            trades.back().titles.back().push_back(line);
            if (type == 31)
                where = AfterTitle;
        } else {
            trades.back().end.push_back(line);
        }
    }
    if (trades.empty())
        return {};
    const int tradeCount = static_cast<int>(trades.size());
    const int slots = std::max(1, std::min(copies, 99 / tradeCount));
    const int folds = (copies + slots - 1) / slots;
    for (const Trade& t : trades)
        if (t.maxTitle * folds > 99)
            return {};

    std::string out;
    out.reserve(source.size() * static_cast<size_t>(copies) + 4096);
    long lineNo = 0;
    long positions = 0;
    auto emit = [&](std::string line, int trade, int titleOffset) {
        const int type = TypeOf(line);
        if (HasOz(type)) {
            SetField(line, 2, 2, trade);
            if (line.size() >= 6 && line.compare(4, 2, "  ") != 0)
                SetField(line, 4, 2, Field(line, 4) + titleOffset);
        }
        if (type == 21)
            ++positions;
        if (type == 99)
            SetField(line, 69, 5, positions);
        SetField(line, 74, 6, ++lineNo);
        out += line;
        out += eol;
    };
    for (const std::string& line : header)
        emit(line, 0, 0);
    for (int slot = 0; slot < slots; ++slot) {
        for (int t = 0; t < tradeCount; ++t) {
            const Trade& trade = trades[static_cast<size_t>(t)];
            const int number = slot * tradeCount + t + 1;
            for (const std::string& line : trade.prelude)
                emit(line, number, 0);
            for (int fold = 0; fold < folds; ++fold) {
                if (fold * slots + slot >= copies)
                    break;
                for (const auto& title : trade.titles)
                    for (const std::string& line : title)
                        emit(line, number, fold * trade.maxTitle);
            }
            for (const std::string& line : trade.end)
                emit(line, number, 0);
        }
    }
    for (const std::string& line : trailer)
        emit(line, 0, 0);
    return out;
}

struct Sample
{
    fs::path path;
    std::uintmax_t size = 0;
    bool ok = false;
};

fs::path TempFolder()
{
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("tenvaro-bench-gaeb-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

// The file of a scale: the largest file itself for 1, else a multiplied copy in a temporary folder.
const Sample& SampleOf(int scale)
{
    static std::map<int, Sample> samples;
    auto it = samples.find(scale);
    if (it != samples.end())
        return it->second;
    Sample s;
    const fs::path source = LargestFile();
    if (!source.empty()) {
        if (scale == 1) {
            s.path = source;
            s.ok = true;
        } else {
            const std::string bytes = Multiply(ReadFile(source), scale);
            if (!bytes.empty()) {
                s.path = TempFolder() / ("x" + std::to_string(scale) + source.extension().string());
                std::ofstream(s.path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                s.ok = true;
            }
        }
    }
    if (s.ok)
        s.size = fs::file_size(s.path);
    return samples.emplace(scale, s).first->second;
}

// ---------------------------------------------------------------------------------------------------------------
// Ours and the baseline

CGaebReadOptions Options()
{
    CGaebReadOptions options;
    options.Phase = 83;
    return options;
}

int CountItems(const CLvStructure& node)
{
    int n = static_cast<int>(node.Items.GetSize());
    for (const CLvStructure& child : node.Children)
        n += CountItems(child);
    return n;
}

void Label(benchmark::State& state, const Sample& s)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size));
    state.SetLabel(s.path.filename().string() + ", " + std::to_string(s.size) + " bytes");
}

double g_kept = 0; // heap still held after the last measured run, per byte of the file

// Peak heap of a run of f over the heap before it, per byte of the file (the tree f returns is alive then).
template <class F> double PeakPerByte(const Sample& s, F f)
{
    g_live = 0;
    g_peak = 0;
    g_counting = true;
    {
        auto kept = f();
        benchmark::DoNotOptimize(kept);
        g_counting = false;
        g_kept = static_cast<double>(g_live) / static_cast<double>(s.size);
    }
    return static_cast<double>(g_peak) / static_cast<double>(s.size);
}

std::map<int, double> g_peakPerByte;

void BM_GaebRead(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const Sample& s = SampleOf(scale);
    if (!s.ok) {
        state.SkipWithError("no GAEB file found or it cannot be multiplied");
        return;
    }
    const CGaebReadOptions options = Options();
    {
        const CGaebReadResult check = GaebReadFile(CString(s.path.string()), options);
        for (const CGaebProblem& p : check.Problems)
            if (p.Kind == EGaebProblemKind::Error) {
                state.SkipWithError(("the file has errors: " + p.Text.ToUtf8()).c_str());
                return;
            }
        if (!check.Result) {
            state.SkipWithError("the file did not read");
            return;
        }
        state.counters["positions"] = CountItems(check.Project->Root);
    }
    const double peak = PeakPerByte(s, [&] { return GaebReadFile(CString(s.path.string()), options); });
    g_peakPerByte[scale] = peak;
    state.counters["peak_heap_per_byte"] = peak;
    state.counters["tree_heap_per_byte"] = g_kept;
    for (auto _ : state) {
        CGaebReadResult result = GaebReadFile(CString(s.path.string()), options);
        benchmark::DoNotOptimize(result.Project.get());
    }
    Label(state, s);
}

// Character of each byte of code page 850 (the table is data; the loop below is the baseline's own).
const std::vector<char16_t>& Cp850()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(256);
        char bytes[256];
        for (int b = 0; b < 256; ++b)
            bytes[b] = static_cast<char>(b);
        MultiByteToWideChar(850, 0, bytes, 256, t.data(), 256);
        return t;
    }();
    return table;
}

struct Split
{
    std::u16string text;
    std::vector<std::u16string_view> lines;
};

Split ReadDecodeSplit(const fs::path& path)
{
    const std::string bytes = ReadFile(path);
    const char16_t* table = Cp850().data();
    Split out;
    out.text.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out.text[i] = table[static_cast<unsigned char>(bytes[i])];
    const std::u16string_view all = out.text;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = all.size();
        size_t stop = end;
        if (stop > start && all[stop - 1] == u'\r')
            --stop;
        out.lines.push_back(all.substr(start, stop - start));
        start = end + 1;
    }
    return out;
}

void BM_ReadDecodeSplit(benchmark::State& state)
{
    const Sample& s = SampleOf(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("no GAEB file found or it cannot be multiplied");
        return;
    }
    state.counters["peak_heap_per_byte"] = PeakPerByte(s, [&] { return ReadDecodeSplit(s.path); });
    for (auto _ : state) {
        Split split = ReadDecodeSplit(s.path);
        benchmark::DoNotOptimize(split.lines.data());
    }
    Label(state, s);
}

} // namespace

BENCHMARK(BM_GaebRead)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadDecodeSplit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::StableHeap();
    benchratio::RatioReporter reporter({{"BM_GaebRead/1/min_time:1.000", "BM_ReadDecodeSplit/1/min_time:1.000"},
                                        {"BM_GaebRead/10/min_time:1.000", "BM_ReadDecodeSplit/10/min_time:1.000"},
                                        {"BM_GaebRead/100/min_time:1.000", "BM_ReadDecodeSplit/100/min_time:1.000"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per MB of the multiplied files against that of the largest file itself, ours and the baseline's.
    for (const char* name : {"BM_GaebRead", "BM_ReadDecodeSplit"}) {
        auto perByte = [&](int scale) {
            const double t = reporter.Seconds(std::string(name) + "/" + std::to_string(scale) + "/min_time:1.000");
            return t / static_cast<double>(SampleOf(scale).size);
        };
        for (int scale : {10, 100})
            if (perByte(1) > 0 && perByte(scale) > 0)
                std::printf("  %s: time per MB at %3dx / at 1x: %.2f (%.2f ms per MB)\n", name, scale,
                            perByte(scale) / perByte(1), perByte(scale) * 1e9);
    }
    for (const auto& [scale, peak] : g_peakPerByte)
        std::printf("  peak heap of a read at %3dx: %.2f bytes per input byte\n", scale, peak);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(TempFolder(), ec);
    return 0;
}
