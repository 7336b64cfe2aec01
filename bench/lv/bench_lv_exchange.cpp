// GAEB exchange through the LV: the largest GAEB 90 file at hand read and imported into a new LV, and that LV
// exported again as D83, each beside a plain baseline in the same run: the file's bytes read and split into lines
// (import), and the same number of bytes written to a file (export).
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

#include "bench/BenchRatio.h"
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

// The largest D83 of the outside fixtures ($TENVARO_FIXTURES_OUTSIDE/gaeb90 or the shared folder beside the
// source tree).
bool FindFixture()
{
    std::string folder = TENVARO_GAEB_FIXTURES;
    if (const char* env = std::getenv("TENVARO_FIXTURES_OUTSIDE"))
        folder = std::string(env) + "/gaeb90";
    std::uintmax_t best = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if ((ext == ".D83" || ext == ".d83") && entry.file_size() > best) {
            best = entry.file_size();
            g_path = entry.path().string();
        }
    }
    if (g_path.empty())
        return false;
    std::ifstream in(g_path, std::ios::binary);
    g_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !g_bytes.empty();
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
        state.SkipWithError("no outside GAEB fixture");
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

void BM_ExportLvAsD83(benchmark::State& state)
{
    if (g_bytes.empty()) {
        state.SkipWithError("no outside GAEB fixture");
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
    if (FindFixture())
        std::printf("GAEB file: %s (%zu bytes)\n", g_path.c_str(), g_bytes.size());
    benchmark::Initialize(&argc, argv);
    benchratio::RatioReporter reporter(
        {{"BM_ImportGaebIntoNewLv", "BM_ReadAndSplitFile"}, {"BM_ExportLvAsD83", "BM_WriteSameBytes"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
