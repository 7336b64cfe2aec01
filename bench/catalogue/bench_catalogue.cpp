// The catalogue over a generated data set of 100,000 articles in 100 goods groups.
//   BM_SearchSet          the manager's search set (number, goods group, list price, short text, calculation
//                         group of every article, in article-number order), beside BM_SearchSetFloor: the same five
//                         fields read with the store's numbered calls into a plain array sorted by number;
//   BM_GetArtikel         CzanKatalog::GetArtikel for 10,000 random article numbers, beside BM_GetArtikelFloor:
//                         the numbered calls it makes for each (the key, texts, the ArtikelInfo fields, the price);
//   BM_FilterKeystroke    one keystroke of the article-number prefix filter over the 100,000 articles (the time
//                         the list takes to narrow; under 50 ms is the aim).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "framework/GuiManager.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "win32/PromptService.h"

namespace {

// Each article i goes into goods group i % kGroups, so each of the 100 groups holds 1,000
// articles.
constexpr int kArticles = 100000;
constexpr int kGroups = 100;

// Zero-padded to six digits, e.g. 123 gives "A000123", so text order equals numeric order; the
// floor's sort and the prefix filter's counts both rely on this.
CString Number(int i)
{
    return CString::Formatted(u"A%06d", i);
}

// Table names are qualified with the data set code BNCH and a backslash; t starts as nullptr and
// is returned as MmdOpenTable leaves it.
MMDTABLE Open(const char16_t* name)
{
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, CString(u"BNCH\\") + name);
    return t;
}

// Writes, saves and unloads the whole data set before the catalogue is started, so the catalogue
// reads it back from the file in the temporary folder.
struct Setup
{
    Setup()
    {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/tenvaro-bench-catalogue-XXXXXX";
        home = mkdtemp(pattern);
        // Set before any store call below, so every later call runs with the temporary folder as
        // its home.
        setenv("TENVARO_HOME", home.c_str(), 1);
        MmdWriteDataSetList({});
        const std::string file = home + "/bench.thb";
        MmdCreateDataSet(u"BNCH", u"Benchmark GmbH", CString::FromUtf8(file));
        MMDTABLE main = Open(u"HauptWarenGruppen");
        MMDTABLE strings = Open(u"StringTable");
        MMDTABLE info1 = Open(u"ArtikelInfo1");
        MMDTABLE info2 = Open(u"ArtikelInfo2");
        MMDTABLE prices = Open(u"Preis");
        MmdSetString(u"USER", strings, MmdCreateHandle(u"TYPE"), 0, 0);
        std::vector<MMDTABLE> groups;
        std::vector<MMDHANDLE> groupKeys;
        // Each group gets a sub-table of HauptWarenGruppen named HWG_g and a handle of the same
        // name whose StringTable entry is the shown name; the floor finds that name again through
        // MmdFindHandle on the sub-table's name.
        for (int g = 0; g < kGroups; ++g) {
            const CString name = CString::Formatted(u"HWG_%d", g);
            groups.push_back(MmdCreateTable(main, name, MK_STRING, 1));
            groupKeys.push_back(MmdCreateHandle(name));
            MmdSetString(CString::Formatted(u"Warengruppe %d", g), strings, groupKeys.back(), 0, 0);
        }
        std::vector<MMDHANDLE> calc;
        // Fifty calculation-group handles, "400" to "449".
        for (int c = 0; c < 50; ++c)
            calc.push_back(MmdCreateHandle(CString::Formatted(u"4%02d", c)));
        // For i = 1234: group 34, calculation group handle "434" in field 7 of ArtikelInfo1, price
        // 1.0 + 234 / 10.0 = 24.4.
        for (int i = 0; i < kArticles; ++i) {
            const MMDHANDLE key = MmdCreateHandle(Number(i));
            const int g = i % kGroups;
            MmdAddKey(groups[static_cast<size_t>(g)], key);
            MmdSetValue(groupKeys[static_cast<size_t>(g)], info2, key, 0, 1);
            MmdSetShortText(CString::Formatted(u"Artikel %d Rohr verzinkt", i), key);
            MmdSetValue(calc[static_cast<size_t>(i % 50)], info1, key, 0, 7);
            MmdSetFloat(1.0 + (i % 1000) / 10.0, prices, key, 0, 0);
        }
        MmdSaveAndUnlockDataSets(1);
        MmdUnloadAllDataSets();
        std::error_code ec;
        // The error_code overload does not throw, so a missing size prints "size unknown" instead.
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        benchinput::Say("every benchmark", "a data set made here of " + benchinput::Count(kArticles) + " articles in " +
                                               benchinput::Count(kGroups) + " goods groups, " +
                                               (ec ? std::string("size unknown") : benchinput::Bytes(size)));
        gui = new CGuiManager;
        CzanKatalog::Initialize(nullptr, 0, nullptr);
        pm = CzanKatalog::GetManager();
        // Every benchmark relies on this set, so a manager that is absent, a failed build or a
        // count other than 100,000 ends the run.
        if (!pm || !pm->BuildSearchSet(u"BNCH", true) || pm->FullSet().size() != static_cast<size_t>(kArticles)) {
            std::fprintf(stderr, "bench_catalogue: the generated catalogue was not read\n");
            std::exit(1);
        }
    }
    // Undoes the constructor in reverse: catalogue, loaded data sets, GUI manager, then the
    // temporary folder.
    ~Setup()
    {
        CzanKatalog::Close();
        MmdUnloadAllDataSets();
        delete gui;
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::string home;
    CGuiManager* gui = nullptr;
    CMmdPM* pm = nullptr;
};

// The function-local static builds the data set once, on the first benchmark that calls S(), and
// outside its timed loop; it is destroyed at exit.
Setup& S()
{
    static Setup s;
    return s;
}

struct Row
{
    DWORD key;
    CString number, group, text, calcGroup;
    double price;
};

// The whole search set is rebuilt on each pass; the count is checked once, after the loop.
void BM_SearchSet(benchmark::State& state)
{
    CMmdPM* pm = S().pm;
    for (auto _ : state) {
        pm->BuildSearchSet(u"BNCH", true);
        benchmark::DoNotOptimize(pm->FullSet().data());
    }
    if (pm->FullSet().size() != static_cast<size_t>(kArticles))
        state.SkipWithError("wrong count");
}

void BM_SearchSetFloor(benchmark::State& state)
{
    S();
    std::vector<Row> rows;
    for (auto _ : state) {
        rows.clear();
        rows.reserve(kArticles);
        // The tables are opened inside the loop so that their cost is timed, as the search set's
        // is.
        MMDTABLE main = Open(u"HauptWarenGruppen");
        MMDTABLE strings = Open(u"StringTable");
        MMDTABLE info1 = Open(u"ArtikelInfo1");
        MMDTABLE prices = Open(u"Preis");
        // Walks the goods-group sub-tables and reads each group's name once, then the keys of that
        // group.
        MMDPOSITION pos = MmdGetTableListHead(main);
        while (pos) {
            MMDTABLE sub = MmdGetNextTableAt(main, pos);
            CString group;
            MmdGetString(group, strings, MmdFindHandle(MmdGetTableName(sub)), 0, 0);
            MMDPOSITION kpos = MmdGetFirstKeyPosition(sub);
            while (kpos) {
                Row r;
                r.key = MmdGetNextKey(sub, kpos);
                r.number = MmdGetHandleName(r.key);
                r.group = group;
                MmdGetFloat(r.price, prices, r.key, 0, 0);
                MmdGetShortText(r.text, r.key);
                DWORD c = 0;
                MmdGetValue(c, info1, r.key, 0, 7);
                r.calcGroup = MmdGetHandleName(c);
                rows.push_back(std::move(r));
            }
        }
        // In article-number order, as the search set is.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.number.str() < b.number.str(); });
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows.size() != static_cast<size_t>(kArticles))
        state.SkipWithError("wrong count");
}

// The fixed seed gives both GetArtikel benchmarks the same 10,000 numbers, with repeats allowed;
// every number lies in 0..99,999, so all exist.
std::vector<CString> RandomNumbers()
{
    std::mt19937 rng(48);
    std::uniform_int_distribution<int> pick(0, kArticles - 1);
    std::vector<CString> out;
    for (int i = 0; i < 10000; ++i)
        out.push_back(Number(pick(rng)));
    return out;
}

void BM_GetArtikel(benchmark::State& state)
{
    S();
    const std::vector<CString> numbers = RandomNumbers();
    int found = 0;
    for (auto _ : state) {
        // Reset on each pass, so the check after the loop counts only the last pass.
        found = 0;
        for (const CString& n : numbers) {
            CItemWork item;
            found += CzanKatalog::GetArtikel(item, u"BNCH", n);
        }
    }
    if (found != 10000)
        state.SkipWithError("not all found");
}

void BM_GetArtikelFloor(benchmark::State& state)
{
    S();
    const std::vector<CString> numbers = RandomNumbers();
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const CString& n : numbers) {
            // The tables are opened again for each article, as the numbered calls are made for
            // each one.
            MMDTABLE info1 = Open(u"ArtikelInfo1");
            const MMDHANDLE key = MmdFindHandle(n);
            if (!key)
                continue;
            CString shortText, longText, unit, search, calc, group;
            MmdGetShortText(shortText, key);
            MmdGetArticleText(longText, key);
            DWORD f[8] = {};
            // Fields 0 and 4 are not read and stay zero.
            for (int i : {1, 2, 3, 5, 6, 7})
                MmdGetValue(f[i], info1, key, 0, i);
            DWORD g = 0;
            MmdGetValue(g, Open(u"ArtikelInfo2"), key, 0, 1);
            MmdGetString(group, Open(u"StringTable"), g, 0, 0);
            double price = 0, time = 0;
            MmdGetFloat(time, Open(u"MontageZeit"), key, 0, 0);
            // price starts at 0, so a first read at slot 1 that leaves it 0 falls back to slot 0,
            // the one the setup writes.
            MmdGetFloat(price, Open(u"Preis"), key, 1, 0);
            if (price == 0)
                MmdGetFloat(price, Open(u"Preis"), key, 0, 0);
            benchmark::DoNotOptimize(price);
            ++found;
        }
    }
    if (found != 10000)
        state.SkipWithError("not all found");
}

void BM_FilterKeystroke(benchmark::State& state)
{
    CMmdPM* pm = S().pm;
    // Rebuilt first, so the filter starts from the full 100,000.
    pm->BuildSearchSet(u"BNCH", true);
    CMmdFilter f;
    size_t shown = 0;
    int i = 0;
    for (auto _ : state) {
        // Alternating one more and one less letter, as typing and erasing do.
        f.ArtNo = (i++ % 2) ? CString(u"A0123") : CString(u"A012");
        pm->ApplyFilter(f);
        shown = pm->CurrentList().size();
    }
    // Either count is right, depending on which prefix the last pass used.
    if (shown != 100 && shown != 1000)
        state.SkipWithError("wrong count");
}

} // namespace

BENCHMARK(BM_SearchSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSetFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetArtikel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetArtikelFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The prompt handler is cleared before any benchmark runs.
    CPromptService::Instance().SetHandler(nullptr);
    // Pairs each benchmark with its floor so that their ratio follows the report.
    benchratio::RatioReporter reporter({{"BM_SearchSet", "BM_SearchSetFloor"}, {"BM_GetArtikel", "BM_GetArtikelFloor"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
