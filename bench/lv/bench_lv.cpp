// LV file benchmarks: a new LV created and saved; a populated LV of 20,000 positions opened and closed.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "LvFixture.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"

namespace fs = std::filesystem;

namespace {

// A private home for settings and side files, made once per run and removed with its LV files at the end.
struct TempHome
{
    TempHome()
    {
        path = (fs::temp_directory_path() / "tenvaro-lvbench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        setenv("TENVARO_HOME", path.c_str(), 1);
        LvPlainShell().SetProgramFolder(CString::FromUtf8(path + "/program"));
    }
    ~TempHome()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

const std::string& BenchHome()
{
    static const TempHome home;
    return home.path;
}

CString BenchFile(const char* name)
{
    return CString::FromUtf8(BenchHome() + "/" + name);
}

void BM_CreateNewLv(benchmark::State& state)
{
    const CString path = BenchFile("neu.zlv");
    for (auto _ : state) {
        fs::remove(path.ToUtf8());
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.NewWorkspace(nullptr) || !pm.SaveWorkspace(path))
            state.SkipWithError("new LV failed");
    }
}
BENCHMARK(BM_CreateNewLv)->Unit(benchmark::kMillisecond);

const CString& LargeFile()
{
    static const CString path = [] {
        const CString file = BenchFile("gross.zlv");
        LvFixtureCounts counts;
        if (!LvFixtureCreate(file, LvFixtureForPositions(20000), &counts) || counts.positions < 20000)
            std::abort();
        return file;
    }();
    return path;
}

void BM_GenerateLv20000(benchmark::State& state)
{
    const CString path = BenchFile("erzeugt.zlv");
    for (auto _ : state) {
        fs::remove(path.ToUtf8());
        LvFixtureCounts counts;
        if (!LvFixtureCreate(path, LvFixtureForPositions(20000), &counts))
            state.SkipWithError("generator failed");
        state.counters["positions"] = static_cast<double>(counts.positions);
        state.counters["offers"] = static_cast<double>(counts.offers);
    }
}
BENCHMARK(BM_GenerateLv20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each iteration opens the file and closes it unsaved.
void OpenAndClose(benchmark::State& state, const CString& path)
{
    for (auto _ : state) {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        if (!pm.OpenWorkspace(path))
            state.SkipWithError("open failed");
        pm.CloseWorkspace();
    }
}

void BM_OpenCloseLv20000(benchmark::State& state)
{
    OpenAndClose(state, LargeFile());
}
BENCHMARK(BM_OpenCloseLv20000)->Unit(benchmark::kMillisecond);

// Opening a file that needs the upgrade: the columns and conversion of 20,000 positions, then closing unsaved.
void BM_OpenUpgradeLv20000(benchmark::State& state)
{
    static const CString path = [] {
        const CString file = BenchFile("alt.zlv");
        LvLegacySpec legacy;
        if (!LvFixtureCreateLegacy(file, legacy, LvFixtureForPositions(20000)))
            std::abort();
        return file;
    }();
    OpenAndClose(state, path);
}
BENCHMARK(BM_OpenUpgradeLv20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
