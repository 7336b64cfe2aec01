// Reading the largest GAEB 90 file at hand, 100 times, beside a plain code-page-850 decode and line split of the
// same bytes: how much the record layer and the tree cost on top of the text itself.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "exchange/formats/GaebData.h"
#include "exchange/formats/GaebReader.h"

namespace fs = std::filesystem;

namespace {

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

const std::string& Bytes()
{
    static const std::string bytes = [] {
        std::ifstream in(LargestFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void Label(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Bytes().size()));
    state.SetLabel(LargestFile().filename().string() + ", " + std::to_string(Bytes().size()) + " bytes");
}

void BM_GaebRead(benchmark::State& state)
{
    if (Bytes().empty()) {
        state.SkipWithError("no GAEB file found");
        return;
    }
    CGaebReadOptions options;
    options.Phase = 83;
    for (auto _ : state) {
        CGaebReadResult result = GaebReadBytes(Bytes(), options);
        benchmark::DoNotOptimize(result.Project.get());
        if (!result.Result)
            state.SkipWithError("the file did not read");
    }
    Label(state);
}

void BM_Cp850DecodeAndSplit(benchmark::State& state)
{
    if (Bytes().empty()) {
        state.SkipWithError("no GAEB file found");
        return;
    }
    for (auto _ : state) {
        const CString text = GaebDecode(Bytes(), 1);
        const std::u16string_view all = text.View();
        std::vector<std::u16string_view> lines;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find(u'\n', start);
            if (end == std::u16string_view::npos)
                end = all.size();
            lines.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
    Label(state);
}

} // namespace

BENCHMARK(BM_GaebRead)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp850DecodeAndSplit)->Iterations(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
