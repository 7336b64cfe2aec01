// LV editor benchmarks. The program runs in process on the offscreen platform with a 20,000-position LV
// (1 lot, 1 trade, 10 titles of 2,000 positions):
// - opening the LV (alternating between two copies) until its tree shows with the root expanded, beside the bare
//   SQL that opens the file and reads the same rows (the project row and the top nodes);
// - selecting a title of 2,000 positions until the output view shows its sums, beside the bare SQL that reads
//   the title's positions (names and nets) from the open file.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvFixture.h"
#include "bench/BenchRatio.h"
#include "hollix/Edition.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LvShell.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanStdOut.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

struct Env
{
    Env()
    {
        path = (fs::temp_directory_path() / "tenvaro-editorbench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        program = path + "/program/";
        fs::create_directories(program + "Common Files/Kalkulation");
        std::FILE* f = std::fopen((program + "data.ppx").c_str(), "w");
        std::fputs("[Edition ZanvikKestrane14]\nVersion=ZanvikLV\n", f);
        std::fclose(f);
        setenv("TENVARO_HOME", (path + "/home").c_str(), 1);
        setenv("TENVARO_INSTALL_DIR", program.c_str(), 1);
        setenv("XDG_DATA_HOME", (path + "/xdg").c_str(), 1);
        CDynSplashWnd::Enable(false);
        LvPlainShell().SetProgramFolder(CString::FromUtf8(program));
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 10;
        spec.positionsPerTitle = 2000;
        spec.tenderers = 0;
        spec.additionals = 0;
        for (const char* name : {"/a.zlv", "/b.zlv"}) {
            files.push_back(path + name);
            if (!LvFixtureCreate(CString::FromUtf8(files.back()), spec))
                std::abort();
        }
        prompts = std::make_unique<CPromptScript>();
        Edition::Reset();
        app = std::make_unique<CLVApp>();
        app->SetArguments({CString::FromUtf8(files[0])});
        if (!app->InitInstance())
            std::abort();
        Pump();
    }
    ~Env()
    {
        app->ExitInstance();
        app.reset();
        prompts.reset();
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    CLVGuiManager* Gui() const { return dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance()); }

    std::string path;
    std::string program;
    std::vector<std::string> files;
    std::unique_ptr<CPromptScript> prompts;
    std::unique_ptr<CLVApp> app;
};

std::unique_ptr<Env> g_env;

// Made on first use, ended in main while the application object still lives.
Env& E()
{
    if (!g_env)
        g_env = std::make_unique<Env>();
    return *g_env;
}

void BM_OpenLvToTreeWithRootExpanded(benchmark::State& state)
{
    Env& e = E();
    size_t next = 1;
    for (auto _ : state) {
        e.app->OpenDocumentFile(CString::FromUtf8(e.files[next]));
        Env::Pump();
        CLVTreeView* tree = e.Gui()->GetLVTree();
        if (tree == nullptr || tree->GetRootItem() == nullptr || !tree->IsExpanded(tree->GetRootItem())) {
            state.SkipWithError("the tree did not show");
            return;
        }
        benchmark::DoNotOptimize(tree->GetChildItems(tree->GetRootItem()).GetSize());
        next = 1 - next;
    }
}
BENCHMARK(BM_OpenLvToTreeWithRootExpanded)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_BareSqlOpenAndTopRows(benchmark::State& state)
{
    Env& e = E();
    size_t next = 1;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(e.files[next].c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        long rows = 0;
        for (const char* sql : {"SELECT PRJ_Name FROM Project",
                                "SELECT ST_ID, ST_Name, ST_Type, ST_Children, ST_Error, ST_Order, ST_Number FROM "
                                "Structure WHERE ST_Parent = 0 ORDER BY ST_Order"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
                ++rows;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows);
        next = 1 - next;
    }
}
BENCHMARK(BM_BareSqlOpenAndTopRows)->Unit(benchmark::kMillisecond)->Iterations(60);

// The titles of the open LV's trade, loaded once.
CArray<CzanTreeItem*> Titles()
{
    CLVTreeView* tree = E().Gui()->GetLVTree();
    CzanTreeItem* item = tree->GetRootItem();
    for (int level = 0; level < 2 && item != nullptr; ++level) {
        tree->Expand(item);
        CzanTreeItem* first = nullptr;
        for (CzanTreeItem* c : tree->GetChildItems(item))
            if (c->m_nKind == TIK_RECORD && first == nullptr)
                first = c;
        item = first;
    }
    CArray<CzanTreeItem*> titles;
    if (item == nullptr)
        return titles;
    tree->Expand(item);
    for (CzanTreeItem* c : tree->GetChildItems(item))
        if (c->m_nKind == TIK_RECORD)
            titles.Add(c);
    return titles;
}

void BM_SelectTitleToSums(benchmark::State& state)
{
    Env& e = E();
    CArray<CzanTreeItem*> titles = Titles();
    if (titles.GetSize() < 2) {
        state.SkipWithError("no titles");
        return;
    }
    CLVTreeView* tree = e.Gui()->GetLVTree();
    INT_PTR next = 0;
    for (auto _ : state) {
        tree->SelectItem(titles[next]);
        Env::Pump();
        benchmark::DoNotOptimize(CzanStdOut::GetStdOut()->GetLineCount());
        next = (next + 1) % titles.GetSize();
    }
}
BENCHMARK(BM_SelectTitleToSums)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_BareSqlTitleSums(benchmark::State& state)
{
    Env& e = E();
    sqlite3* db = nullptr;
    sqlite3_open_v2(e.files[0].c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    long title = 0;
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db, "SELECT ST_ID FROM Structure WHERE ST_Type = 'T' ORDER BY ST_ID", -1, &find, nullptr);
    std::vector<long> ids;
    while (sqlite3_step(find) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int(find, 0));
    sqlite3_finalize(find);
    size_t next = 0;
    for (auto _ : state) {
        title = ids[next];
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT POS_Description, POS_GP FROM Position WHERE POS_ST_ID = ? ORDER BY POS_Order",
                           -1, &st, nullptr);
        sqlite3_bind_int(st, 1, static_cast<int>(title));
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            sum += sqlite3_column_double(st, 1);
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
        next = (next + 1) % ids.size();
    }
    sqlite3_close(db);
}
BENCHMARK(BM_BareSqlTitleSums)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchratio::RunWithRatios(
        argc, argv,
        {{"BM_OpenLvToTreeWithRootExpanded/iterations:60", "BM_BareSqlOpenAndTopRows/iterations:60"},
         {"BM_SelectTitleToSums/iterations:60", "BM_BareSqlTitleSums/iterations:60"}});
    g_env.reset();
    return rc;
}
