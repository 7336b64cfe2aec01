// Reading a D83 file (phase 83) from disk into the exchange tree, beside a plain read of the same file, a
// code-page-850 decode to UTF-16 and a line split written here: D83 files of about 0.1, 1 and 10 MB made from the
// largest real D83 at hand that can be made that large, else from the project's fixture trades.d81 with the phase 83
// in its header (its titles repeated with new numbers, line numbers and position count valid;
// bench/gaeb/GaebSamples.h), each said with its size and source; a row without such a file is skipped, saying so. Reports the ratio to the
// baseline at every size, the time per MB against that of the 0.1 MB file, and the peak heap of a read per input
// byte.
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

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "exchange/formats/GaebData.h"
#include "exchange/formats/GaebReader.h"
#include "win32/CodePage.h"

namespace fs = std::filesystem;
using namespace gaebsamples;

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

// The phase the rows read (and their inputs are of).
constexpr int kPhase = 83;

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

// The file of about `kB` kilobytes (the largest real file itself where that is nearest), in a temporary folder;
// said once with what it is.
const Sample& SampleOf(int kB)
{
    static std::map<int, Sample> samples;
    auto it = samples.find(kB);
    if (it != samples.end())
        return it->second;
    Sample s;
    // The rows read a bill of quantities for pricing (phase 83): their inputs are D83 files.
    const Input in = OfSize(static_cast<std::uintmax_t>(kB) * 1000u, kPhase);
    benchinput::Say("kB:" + std::to_string(kB), Describe(in));
    if (!in.bytes.empty()) {
        s.path = TempFolder() / ("kB" + std::to_string(kB) + ".D" + std::to_string(kPhase));
        s.ok = Write(in, s.path);
    }
    if (s.ok)
        s.size = fs::file_size(s.path);
    return samples.emplace(kB, s).first->second;
}

// ---------------------------------------------------------------------------------------------------------------
// Ours and the baseline

CGaebReadOptions Options()
{
    CGaebReadOptions options;
    options.Phase = kPhase;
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
    const int kB = static_cast<int>(state.range(0));
    const Sample& s = SampleOf(kB);
    if (!s.ok) {
        state.SkipWithError("no D83 file of this size (its input line says why)");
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
    g_peakPerByte[kB] = peak;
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
        state.SkipWithError("no D83 file of this size (its input line says why)");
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

BENCHMARK(BM_GaebRead)->ArgName("kB")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadDecodeSplit)
    ->ArgName("kB")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::StableHeap();
    auto run = [](const char* name, int kB) { return std::string(name) + "/kB:" + std::to_string(kB) + "/min_time:1.000"; };
    benchratio::RatioReporter reporter({{run("BM_GaebRead", 100), run("BM_ReadDecodeSplit", 100)},
                                        {run("BM_GaebRead", 1000), run("BM_ReadDecodeSplit", 1000)},
                                        {run("BM_GaebRead", 10000), run("BM_ReadDecodeSplit", 10000)}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per MB of the larger files against that of the 0.1 MB file, ours and the baseline's.
    for (const char* name : {"BM_GaebRead", "BM_ReadDecodeSplit"}) {
        auto perByte = [&](int kB) { return reporter.Seconds(run(name, kB)) / static_cast<double>(SampleOf(kB).size); };
        for (int kB : {1000, 10000})
            if (perByte(100) > 0 && perByte(kB) > 0)
                std::printf("  %s: time per MB at %5d kB / at 100 kB: %.2f (%.2f ms per MB)\n", name, kB,
                            perByte(kB) / perByte(100), perByte(kB) * 1e9);
    }
    for (const auto& [kB, peak] : g_peakPerByte)
        std::printf("  peak heap of a read at %5d kB: %.2f bytes per input byte\n", kB, peak);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(TempFolder(), ec);
    return 0;
}
