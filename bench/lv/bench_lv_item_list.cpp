// The item list of an LV file of 20,000 positions (from the test generator) as the LV exports it: the positions
// read and merged per article, the list's text built and written with one fwrite; beside the floor, one fwrite of
// the very same bytes (checked against what the export wrote). Also the merge alone beside the same read without
// merging, which shows what finding the equal items costs.
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "LvBenchHome.h"
#include "LvFixture.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "exchange/formats/TextExport.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/LvStructure.h"
#include "lv/data/LVPersistanceManager.h"
#include "win32/CodePage.h"

namespace {

const std::string& Home()
{
    return LvBenchHome("tenvaro-itemlist");
}

CLVPersistanceManager& Manager()
{
    static std::unique_ptr<CLVPersistanceManager> pm = [] {
        const CString file = CString::FromUtf8(Home() + "/gross.zlv");
        LvFixtureCounts counts;
        if (!LvFixtureCreate(file, LvFixtureForPositions(20000), &counts) || counts.positions < 20000)
            std::abort();
        benchinput::Say("every benchmark", benchinput::LvFile(file.ToUtf8(), counts.positions));
        auto m = std::make_unique<CLVPersistanceManager>();
        m->Init(nullptr);
        if (!m->OpenWorkspace(file))
            std::abort();
        return m;
    }();
    return *pm;
}

// The bytes of the item list as the export writes them (code page 850), empty when the export failed.
std::string ItemListBytes()
{
    CItemListExportDlg page;
    CzanExchangeData* data = nullptr;
    if (Manager().BuildExportData(&page, &data) != 1 || data == nullptr)
        return std::string();
    const std::unique_ptr<CzanExchangeData> owned(data);
    CArray<const CItemExchange*> items;
    CollectExchangeItems(data, items);
    return BuildItemListBytes(page.Text5, items, 850);
}

bool WriteOnce(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string ReadBack(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

std::string g_expected;

void BM_ItemListExport(benchmark::State& state)
{
    g_expected = ItemListBytes();
    if (g_expected.empty()) {
        state.SkipWithError("the export failed");
        return;
    }
    const std::string path = Home() + "/ours.txt";
    for (auto _ : state)
        if (!WriteOnce(path, ItemListBytes()))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_expected.size()));
}

void BM_ItemListFloor(benchmark::State& state)
{
    if (g_expected.empty()) {
        state.SkipWithError("ours did not run");
        return;
    }
    const std::string path = Home() + "/floor.txt";
    for (auto _ : state)
        if (!WriteOnce(path, g_expected))
            state.SkipWithError("write failed");
    if (ReadBack(path) != g_expected || ReadBack(Home() + "/ours.txt") != g_expected)
        state.SkipWithError("the floor's file differs from the export's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_expected.size()));
}

void ReadItems(benchmark::State& state, int merge)
{
    CArray<CItemExchange> items;
    for (auto _ : state)
        if (!Manager().ExportItemList(items, merge))
            state.SkipWithError("the read failed");
    state.counters["items"] = static_cast<double>(items.GetSize());
}

void BM_ItemsMerged(benchmark::State& state)
{
    ReadItems(state, 1);
}

void BM_ItemsUnmerged(benchmark::State& state)
{
    ReadItems(state, 0);
}

BENCHMARK(BM_ItemListExport)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ItemListFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ItemsMerged)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ItemsUnmerged)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_ItemListExport/min_time:1.000", "BM_ItemListFloor/min_time:1.000"},
                                      {"BM_ItemsMerged/min_time:1.000", "BM_ItemsUnmerged/min_time:1.000"}});
}
