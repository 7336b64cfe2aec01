// LV editor benchmarks. The program runs in process on the offscreen platform with a 20,000-position LV
// (1 lot, 1 trade, 10 titles of 2,000 positions):
// - opening the LV (alternating between two copies) until its tree shows with the root expanded, beside two floors:
//   the bare SQL that opens the file and reads the project row and the top nodes only, and the bare SQL that does
//   what opening must do to show what it shows (the checks, the marked sums, the rows of the tree, the project's
//   pages and the output view);
// - selecting a title of 2,000 positions until the output view shows its sums, beside the bare SQL that reads
//   what the select shows from the open file (see TitleFloor), and beside the older floor that reads the
//   positions' names and nets alone.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvFixture.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "hollix/Edition.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/LVApp.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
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
        benchinput::Say("every benchmark", "two copies of " +
                                               benchinput::LvFile(files[0], 20000, "(10 titles of 2,000 positions)"));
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

// ---- The open's floor --------------------------------------------------------------------------------------------

// A prepared statement that is finalised when it goes.
class Stmt
{
public:
    Stmt(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_st);
            m_st = nullptr;
        }
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool Ok() const { return m_st != nullptr; }
    bool Row() { return m_st != nullptr && sqlite3_step(m_st) == SQLITE_ROW; }
    bool Done()
    {
        const bool done = m_st != nullptr && sqlite3_step(m_st) == SQLITE_DONE;
        if (m_st != nullptr)
            sqlite3_reset(m_st);
        return done;
    }
    operator sqlite3_stmt*() const { return m_st; }

private:
    sqlite3_stmt* m_st = nullptr;
};

// Every field of the current row as its text, as a form shows it.
long TouchFields(sqlite3_stmt* st)
{
    long n = 0;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        benchmark::DoNotOptimize(sqlite3_column_text(st, i));
        ++n;
    }
    return n;
}

// What an open shows, as the open's floor works it out: the net of every node it summed (by ST_ID; 0 for the
// project) and the top nodes in the tree's order with their nets, the rows of the output view.
struct OpenShown
{
    bool ok = false;
    bool brokenLinks = false; // the check would ask (the benchmark's file has no broken link)
    std::map<long, double> nets;
    std::vector<long> top;
    long fields = 0;
};

// The open's floor: the least plain SQLite work that gives what opening the LV to its tree shows. Opening must:
// - test the file's version and the columns the column repair looks for: one read of the column lists;
// - read the project row: the open's project values and factors, the tree's root, the output view's first row and
//   the fields of the project view's head and of its data and text pages;
// - check the sub-position links of every position (parents without a sub-position, sub-positions whose parent is
//   gone, nulls), and sum the marked titles: the benchmark's file marks every node as an LV written without its
//   sums is, so every title is summed at the open (its positions that count, sub-positions left to their parent).
//   Both come from ONE scan of Position, the least a full check and all title sums can cost (no index serves either,
//   and none may be added to a user's file); the sums are added per title in the order of the ids, the order the
//   per-title sum walks them in, so that they come out to the last bit;
// - read the structure nodes once: the marks and nets for the sums above the titles, and the top nodes' rows for the
//   tree with its root expanded and for the output view; store the new nets and clear the marks (into the open's
//   transaction, which the close rolls back, as ours does for an LV that was not changed);
// - read the rows the project view's other pages show (the project's four addresses), the bidder page's row of the
//   current bidder and the surcharge list of the surcharge view.
// Nothing else: no table definitions, no statement read twice, no view loaded twice.
void ReadForOpen(sqlite3* db, OpenShown& shown)
{
    bool ok = true;
    {
        bool versioned = false;
        Stmt columns(db, "SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p WHERE "
                         "m.type = 'table' AND m.name IN ('Version', 'Project', 'Address', 'Tenderer', 'Position', "
                         "'Structure')");
        while (columns.Row()) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 1));
            versioned = versioned || (name != nullptr && std::strcmp(name, "VER_FileVersion") == 0);
        }
        Stmt version(db, "SELECT VER_FileVersion FROM Version");
        const auto* text = version.Row() ? reinterpret_cast<const char*>(sqlite3_column_text(version, 0)) : nullptr;
        ok = versioned && text != nullptr && std::strcmp(text, "3.00.00") == 0;
    }
    long bidder = 0;
    {
        Stmt project(db, "SELECT * FROM Project");
        if (project.Row()) {
            shown.fields += TouchFields(project);
            for (int i = 0; i < sqlite3_column_count(project); ++i) {
                const char* name = sqlite3_column_name(project, i);
                if (std::strcmp(name, "PRJ_TD_ID") == 0)
                    bidder = static_cast<long>(sqlite3_column_int64(project, i));
                else if ((std::strcmp(name, "PRJ_FeeAdditional") == 0 ||
                          std::strcmp(name, "PRJ_MaterialAdditional") == 0 ||
                          std::strcmp(name, "PRJ_MontageMulti") == 0) &&
                         sqlite3_column_double(project, i) == 0.0)
                    ok = false; // a factor to repair: not in the benchmark's file
            }
        } else {
            ok = false;
        }
    }

    // The positions, once: the check's links and the title sums.
    std::vector<long> parents;
    std::vector<long> childParents;
    std::vector<long> linked;
    std::map<long, double> titleSums;
    {
        Stmt scan(db, "SELECT POS_ID, POS_OverPosition_ID, POS_Action, POS_ST_ID, POS_GP FROM Position");
        ok = ok && scan.Ok();
        while (scan.Row()) {
            const long id = static_cast<long>(sqlite3_column_int64(scan, 0));
            const bool overNull = sqlite3_column_type(scan, 1) == SQLITE_NULL;
            const long over = static_cast<long>(sqlite3_column_int64(scan, 1));
            const auto* action = reinterpret_cast<const char*>(sqlite3_column_text(scan, 2));
            if (overNull || over != 0 || action == nullptr) {
                linked.push_back(id);
                if (overNull || action == nullptr)
                    shown.brokenLinks = true; // nulls to repair
                if (over == -1)
                    parents.push_back(id);
                else if (over > 0 && (childParents.empty() || childParents.back() != over))
                    childParents.push_back(over);
            }
            // The positions that count: no sub-position, and no kind of A, E, X, D or B (in either case, as the
            // column compares).
            const bool excluded = action != nullptr && action[0] != 0 && action[1] == 0 &&
                                  std::strchr("AEXDB", std::toupper(static_cast<unsigned char>(action[0]))) != nullptr;
            if (!overNull && over <= 0 && !excluded && sqlite3_column_type(scan, 4) != SQLITE_NULL)
                titleSums[static_cast<long>(sqlite3_column_int64(scan, 3))] += sqlite3_column_double(scan, 4);
        }
    }
    std::sort(childParents.begin(), childParents.end());
    childParents.erase(std::unique(childParents.begin(), childParents.end()), childParents.end());
    std::vector<long> lonely;
    std::set_difference(parents.begin(), parents.end(), childParents.begin(), childParents.end(),
                        std::back_inserter(lonely));
    std::vector<long> unread;
    std::set_difference(childParents.begin(), childParents.end(), linked.begin(), linked.end(),
                        std::back_inserter(unread));
    if (!lonely.empty())
        shown.brokenLinks = true;
    if (!unread.empty()) {
        Stmt exists(db, "SELECT 1 FROM Position WHERE POS_ID = ?1");
        for (long parent : unread) {
            sqlite3_bind_int64(exists, 1, parent);
            if (!exists.Row())
                shown.brokenLinks = true;
            sqlite3_reset(exists);
        }
    }

    // The structure, once: the sums above the titles (as the lazy sums make them: a node without its mark keeps its
    // net and its subtree; children summed in the order of their ids), the tree's top rows, the output view's rows.
    struct Node
    {
        long parent = 0;
        char type = 0;
        bool marked = false;
        double net = 0.0;
        long order = 0;
        std::vector<long> children;
    };
    std::map<long, Node> nodes;
    std::vector<long> roots;
    {
        Stmt structure(db, "SELECT ST_ID, ST_Parent, ST_Type, ST_MustCalcSum, ST_Net, ST_Order, ST_Name, "
                           "ST_Children, ST_Error, ST_Number FROM Structure");
        ok = ok && structure.Ok();
        while (structure.Row()) {
            const long id = static_cast<long>(sqlite3_column_int64(structure, 0));
            Node& n = nodes[id];
            n.parent = static_cast<long>(sqlite3_column_int64(structure, 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(structure, 2));
            n.type = type != nullptr ? type[0] : 0;
            n.marked = sqlite3_column_int(structure, 3) != 0;
            n.net = sqlite3_column_double(structure, 4);
            n.order = static_cast<long>(sqlite3_column_int64(structure, 5));
            if (n.parent == 0) {
                roots.push_back(id);
                shown.fields += TouchFields(structure);
            }
        }
    }
    for (auto& [id, n] : nodes)
        if (n.parent != 0) {
            auto parent = nodes.find(n.parent);
            if (parent != nodes.end())
                parent->second.children.push_back(id);
        }
    Stmt writeNode(db, "UPDATE Structure SET ST_Net = ?2, ST_MustCalcSum = 0 WHERE ST_ID = ?1");
    auto sum = [&](auto&& self, long id) -> void {
        Node& n = nodes[id];
        if (!n.marked)
            return;
        double total = 0.0;
        if (n.type == 'T') {
            total = titleSums[id];
        } else {
            for (long child : n.children) {
                self(self, child);
                total += nodes[child].net;
            }
        }
        n.net = RoundMoney(total);
        shown.nets[id] = n.net;
        sqlite3_bind_int64(writeNode, 1, id);
        sqlite3_bind_double(writeNode, 2, n.net);
        ok = writeNode.Done() && ok;
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    double project = 0.0;
    for (long id : roots) {
        sum(sum, id);
        project += nodes[id].net;
    }
    shown.nets[0] = RoundMoney(project);
    {
        Stmt writeProject(db, "UPDATE Project SET PRJ_Net = ?1");
        sqlite3_bind_double(writeProject, 1, shown.nets[0]);
        ok = writeProject.Done() && ok;
    }
    std::sort(roots.begin(), roots.end(), [&](long a, long b) { return nodes[a].order < nodes[b].order; });
    shown.top = roots;

    // The rows of the other pages.
    {
        Stmt addresses(db, "SELECT * FROM Address WHERE ADR_ID IN ('PL', 'BH', 'AT', 'AN')");
        while (addresses.Row())
            shown.fields += TouchFields(addresses);
        Stmt tenderer(db, "SELECT * FROM Tenderer WHERE TD_ID = ?1");
        sqlite3_bind_int64(tenderer, 1, bidder);
        while (tenderer.Row())
            shown.fields += TouchFields(tenderer);
        Stmt additional(db, "SELECT * FROM Additional");
        while (additional.Row())
            shown.fields += TouchFields(additional);
    }
    shown.ok = ok;
}

// The floor on a connection of its own, opened and closed each time as ours is.
OpenShown OpenFloor(const std::string& file)
{
    OpenShown shown;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        ReadForOpen(db, shown);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_close(db) != SQLITE_OK)
        shown.ok = false;
    return shown;
}

// A money value as the output view writes it (1.234,56).
double GermanNumber(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
    std::replace(text.begin(), text.end(), ',', '.');
    return std::strtod(text.c_str(), nullptr);
}

// What our open showed, checked against the floor's: the nets it stored for every node the floor summed, the top
// nodes of the tree in their order, and the output view's rows and total. Empty when they agree.
std::string Disagreement(const OpenShown& floor)
{
    CLVDoc* doc = CLVDoc::GetLVDoc();
    CLVPersistanceManager* pm = doc != nullptr ? doc->GetLVPM() : nullptr;
    CLVTreeView* tree = E().Gui()->GetLVTree();
    CzanStdOut* out = CzanStdOut::GetStdOut();
    if (pm == nullptr || tree == nullptr || tree->GetRootItem() == nullptr || out == nullptr)
        return "our open shows nothing";
    for (const auto& [id, net] : floor.nets) {
        const double ours = id == 0 ? LvVarDouble(pm->Lookup(u"PRJ_Net", u"Project", CString()))
                                    : LvVarDouble(pm->Lookup(u"ST_Net", u"Structure",
                                                             CString::Formatted(u"ST_ID = %ld", id)));
        if (ours != net)
            return "node " + std::to_string(id) + ": ours " + std::to_string(ours) + ", floor " + std::to_string(net);
    }
    std::vector<long> top;
    for (CzanTreeItem* item : tree->GetChildItems(tree->GetRootItem()))
        if (item->m_nKind == TIK_RECORD)
            top.push_back(item->GetIDAsLong());
    if (top != floor.top)
        return "the tree's top nodes differ";
    std::vector<double> rows;
    double total = -1.0;
    for (int i = 0; i < out->GetLineCount(); ++i) {
        const std::string line = out->GetLine(i).ToUtf8();
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (w.size() >= 3 && line.find("Gesamtsumme:") != std::string::npos)
            total = GermanNumber(w[w.size() - 2]);
        else if (w.size() >= 3 && line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                 std::isdigit(static_cast<unsigned char>(line[1])) && line[2] == ' ')
            rows.push_back(GermanNumber(w[w.size() - 2]));
    }
    std::vector<double> floorRows;
    for (long id : floor.top)
        floorRows.push_back(floor.nets.count(id) ? floor.nets.at(id) : 0.0);
    if (rows != floorRows || total != floor.nets.at(0))
        return "the output view's rows differ";
    return std::string();
}

void BM_BareSqlOpenToTreeAndSums(benchmark::State& state)
{
    Env& e = E();
    // The floor works on a file ours does not hold (its writes need the file's write lock, which ours holds on the
    // file it has open); then ours opens the same file, and what it shows must be what the floor worked out.
    auto open = [&](size_t which) {
        e.app->OpenDocumentFile(CString::FromUtf8(e.files[which]));
        Env::Pump();
    };
    open(0);
    const OpenShown first = OpenFloor(e.files[1]);
    std::string differs;
    if (!first.ok || first.brokenLinks) {
        differs = "the floor failed on the file";
    } else {
        open(1);
        differs = Disagreement(first);
        open(0);
    }
    if (!differs.empty()) {
        state.SkipWithError(("the floor does not show what the open shows: " + differs).c_str());
        return;
    }
    for (auto _ : state) {
        const OpenShown shown = OpenFloor(e.files[1]);
        benchmark::DoNotOptimize(shown.fields);
    }
}
BENCHMARK(BM_BareSqlOpenToTreeAndSums)->Unit(benchmark::kMillisecond)->Iterations(60);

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

// One select as timed: the title selected in the tree, and the events it posts (the painting among them) handled.
// A function of its own, so that a profiler can be told to count it alone.
__attribute__((noinline)) void SelectAndShow(CLVTreeView* tree, CzanTreeItem* title)
{
    tree->SelectItem(title);
    Env::Pump();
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
        SelectAndShow(tree, titles[next]);
        benchmark::DoNotOptimize(CzanStdOut::GetStdOut()->GetLineCount());
        next = (next + 1) % titles.GetSize();
    }
}
BENCHMARK(BM_SelectTitleToSums)->Unit(benchmark::kMillisecond)->Iterations(60);

// The floor of a select, as the user sees its result: the editor pane shows the title's form (name, number,
// pre- and post-text; the lot and trade above it are the same for every title of the benchmark's trade, so they
// are not read again) above the grid of its positions, where the rows on screen show the position fields of the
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

// The floor's read of one select, as timed (a function of its own for the same reason as SelectAndShow).
__attribute__((noinline)) void ReadTitleShown(TitleFloor& floor, long title, long screen)
{
    floor.Read(title, screen);
}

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
        ReadTitleShown(floor, ids[next], screen);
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
         {"BM_OpenLvToTreeWithRootExpanded/iterations:60", "BM_BareSqlOpenToTreeAndSums/iterations:60"},
         {"BM_SelectTitleToSums/iterations:60", "BM_BareSqlTitleShown/iterations:60"},
         {"BM_SelectTitleToSums/iterations:60", "BM_BareSqlTitleSums/iterations:60"}});
    g_env.reset();
    return rc;
}
