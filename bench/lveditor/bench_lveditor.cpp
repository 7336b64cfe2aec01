// LV editor benchmarks. The program runs in process on the offscreen platform with a 20,000-position LV
// (1 lot, 1 trade, 10 titles of 2,000 positions):
// - opening the LV (alternating between two copies) until its tree shows with the root expanded, beside the bare
//   SQL that opens the file and reads the same rows (the project row and the top nodes);
// - selecting a title of 2,000 positions until the output view shows its sums, beside the bare SQL that reads
//   what the select shows from the open file (see TitleFloor), and beside the older floor that reads the
//   positions' names and nets alone.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvFixture.h"
#include "bench/BenchRatio.h"
#include "hollix/Edition.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVGuiManager.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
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

// The floor of a select, as the user sees its result: the editor pane shows the title's form (name, number,
// pre- and post-text) above the grid of its positions, where the rows on screen show the position fields of the
// LV grid; the output view shows the title's name and total and a line per position with its name and net, in
// position order. The bare SQL for that, on the open file with its statements prepared once: the title's row
// (with the marker that tells whether its total is current), the positions' keys, names and nets in order (the
// row count of the grid comes with them), and the grid's fields of the rows on screen by their keys. The file
// as stored has its totals marked for summing: the program sums them when it opens the file and keeps them in
// its open transaction, so the floor sums them once before timing as well (SumMarkedTitles).
struct TitleFloor
{
    explicit TitleFloor(const std::string& file)
    {
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT ST_Name, ST_Number, ST_PreText, ST_PostText, ST_Net, ST_MustCalcSum FROM Structure "
                           "WHERE ST_ID = ?",
                           -1, &node, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT rowid, POS_Description, POS_GP FROM Position WHERE POS_ST_ID = ? ORDER BY POS_Order",
                           -1, &rows, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT POS_ID, POS_Action, POS_Position, POS_Quantity, POS_Unit, POS_Description, "
                           "POS_CostType, POS_EP, POS_GP, POS_Producer, POS_ItemNo, POS_Offered, POS_ItemGroup, "
                           "POS_DepError, POS_CalcType, POS_CalcField, POS_Rebate, POS_RebateGroup, "
                           "POS_OverPosition_ID, POS_TextType, POS_Time, POS_FT_FeeType FROM Position WHERE rowid = ?",
                           -1, &cells, nullptr);
    }
    ~TitleFloor()
    {
        sqlite3_finalize(node);
        sqlite3_finalize(rows);
        sqlite3_finalize(cells);
        sqlite3_close(db);
    }
    bool Ready() const { return node != nullptr && rows != nullptr && cells != nullptr; }

    // The totals of the titles marked for summing, as the program sums them when it opens the file (not timed
    // for the select either): sub-positions do not count (their parent carries them), nor do the kinds that
    // stay out of the sums (alternative, eventual, text, demand without total, by the client).
    void SumMarkedTitles()
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT POS_ST_ID, SUM(POS_GP) FROM Position INNER JOIN Structure ON POS_ST_ID = ST_ID "
                           "WHERE ST_MustCalcSum <> 0 AND POS_OverPosition_ID <= 0 AND (POS_Action IS NULL OR "
                           "POS_Action = '' OR POS_Action NOT IN ('A', 'E', 'X', 'D', 'B')) GROUP BY POS_ST_ID",
                           -1, &st, nullptr);
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
            totals[sqlite3_column_int64(st, 0)] = sqlite3_column_double(st, 1);
        sqlite3_finalize(st);
    }

    // Reads what a select of the title shows with screen rows on screen; the positions' names are kept only
    // when asked for (to check them).
    void Read(long title, long screen, std::vector<std::string>* names = nullptr)
    {
        if (names != nullptr)
            names->clear();
        keys.clear();
        count = 0;
        sqlite3_bind_int64(node, 1, title);
        if (sqlite3_step(node) == SQLITE_ROW) {
            name = reinterpret_cast<const char*>(sqlite3_column_text(node, 0));
            for (int c = 1; c < 4; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(node, c));
            net = sqlite3_column_double(node, 4);
            marked = sqlite3_column_int(node, 5) != 0;
        }
        sqlite3_reset(node);
        sqlite3_bind_int64(rows, 1, title);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            if (keys.size() < static_cast<size_t>(screen))
                keys.push_back(sqlite3_column_int64(rows, 0));
            const unsigned char* text = sqlite3_column_text(rows, 1);
            benchmark::DoNotOptimize(text);
            if (names != nullptr)
                names->emplace_back(reinterpret_cast<const char*>(text));
            benchmark::DoNotOptimize(sqlite3_column_double(rows, 2));
            ++count;
        }
        sqlite3_reset(rows);
        if (marked)
            net = totals[title];
        for (sqlite3_int64 key : keys) {
            sqlite3_bind_int64(cells, 1, key);
            if (sqlite3_step(cells) == SQLITE_ROW)
                for (int c = 0; c < 22; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(cells, c));
            sqlite3_reset(cells);
        }
    }

    sqlite3* db = nullptr;
    sqlite3_stmt* node = nullptr;
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* cells = nullptr;
    std::string name;
    double net = 0;
    bool marked = false;
    long count = 0;
    std::map<sqlite3_int64, double> totals;
    std::vector<sqlite3_int64> keys; // of the rows on screen
};

// A number as the output view writes it (grouping points, decimal comma), read back.
double OutputNumber(const CString& line)
{
    std::string text = line.ToUtf8();
    while (!text.empty() && !(std::isdigit(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    size_t begin = text.find_last_of(' ');
    std::string number;
    for (char c : text.substr(begin == std::string::npos ? 0 : begin + 1))
        if (c == ',')
            number += '.';
        else if (c != '.')
            number += c;
    return std::strtod(number.c_str(), nullptr);
}

// A position's name as an output line starts with it: on one line, cut to 45 characters and "..." when longer
// than 48.
CString OutputName(const std::string& name)
{
    CString text = CString::FromUtf8(name);
    text.Replace(u"\n", u" ");
    text.Remove(u'\r');
    return text.GetLength() > 48 ? text.Left(45) + u"..." : text;
}

// Before timing: a title selected in the program shows what the floor reads (the rows, their names in order,
// the total, the rows on screen); returns the number of rows on screen, 0 when they differ.
long CheckFloorAgainstProgram(TitleFloor& floor)
{
    CArray<CzanTreeItem*> titles = Titles();
    if (titles.GetSize() < 2)
        return 0;
    CzanTreeItem* title = titles[1];
    E().Gui()->GetLVTree()->SelectItem(title);
    Env::Pump();
    auto* view = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    auto* list = view != nullptr ? dynamic_cast<CLVGridList*>(view->GetGrid()) : nullptr;
    if (list == nullptr)
        return 0;
    CGridCtrl& grid = list->GetGrid();
    const long screen = grid.GetBottomRow() - grid.GetTopRow() + 1;
    std::vector<std::string> names;
    floor.Read(std::stol(title->m_strID.ToUtf8()), screen, &names);
    CzanStdOut* out = CzanStdOut::GetStdOut();
    const int lines = out->GetLineCount();
    const size_t n = names.size();
    bool same = n > 0 && grid.GetRowCount() == floor.count && static_cast<long>(n) == floor.count &&
                lines >= static_cast<int>(n) + 4 && out->GetLine(0).ToUtf8().find(floor.name) != std::string::npos &&
                std::abs(OutputNumber(out->GetLine(lines - 1)) - floor.net) < 0.005;
    for (int r = 0; same && r < static_cast<int>(n); ++r) {
        const CString head = CString::Formatted(u"%02d ", r + 1) + OutputName(names[static_cast<size_t>(r)]);
        same = out->GetLine(r + 2).Left(head.GetLength()) == head;
    }
    const int description = list->FindColumn(u"POS_Description");
    for (long r = 0; same && r < screen; ++r) {
        CString name = CString::FromUtf8(names[static_cast<size_t>(r)]);
        name.Remove(u'\r'); // the grid shows line ends as line feeds
        same = description >= 0 && grid.GetCellText(grid.GetTopRow() + r, description) == name;
    }
    return same ? screen : 0;
}

// The old floor: the positions' names and nets of the title, ordered (without the title's row and the grid's
// rows on screen); kept to compare with earlier figures.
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
        sqlite3_prepare_v2(db, "SELECT POS_Description, POS_GP FROM Position WHERE POS_ST_ID = ? ORDER BY POS_Order",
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

void BM_BareSqlTitleShown(benchmark::State& state)
{
    Env& e = E();
    TitleFloor floor(e.files[0]);
    floor.SumMarkedTitles();
    const long screen = floor.Ready() ? CheckFloorAgainstProgram(floor) : 0;
    if (screen <= 0) {
        state.SkipWithError("the floor does not read what the select shows");
        return;
    }
    CArray<CzanTreeItem*> titles = Titles();
    std::vector<long> ids;
    for (CzanTreeItem* t : titles)
        ids.push_back(std::stol(t->m_strID.ToUtf8()));
    size_t next = 0;
    for (auto _ : state) {
        floor.Read(ids[next], screen);
        benchmark::DoNotOptimize(floor.net);
        next = (next + 1) % ids.size();
    }
}
BENCHMARK(BM_BareSqlTitleShown)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int rc = benchratio::RunWithRatios(
        argc, argv,
        {{"BM_OpenLvToTreeWithRootExpanded/iterations:60", "BM_BareSqlOpenAndTopRows/iterations:60"},
         {"BM_SelectTitleToSums/iterations:60", "BM_BareSqlTitleShown/iterations:60"},
         {"BM_SelectTitleToSums/iterations:60", "BM_BareSqlTitleSums/iterations:60"}});
    g_env.reset();
    return rc;
}
