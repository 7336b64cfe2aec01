// The positions grid over a title of 20,000 positions: scrolling from the top to the bottom page by page (the
// grid asks for the visible cells only) beside plain SQLite reading the same rows page by page; typing one unit
// price that moves the title's, the trade's and the LV's sums beside the bare update of the row and one sum.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchInput.h"
#include "BenchRatio.h"
#include "LvBenchHome.h"
#include "LvFixture.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "dao/CDaoDatabase.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/editor/LVGridList.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

const std::string& Home()
{
    return LvBenchHome("tenvaro-gridbench");
}

// One title holding all 20,000 positions, and a copy for the bare side.
const CString& TitleFile()
{
    static const CString path = [] {
        const CString file = CString::FromUtf8(Home() + "/titel.zlv");
        LvFixtureSpec spec;
        spec.lose = 1;
        spec.tradesPerLos = 1;
        spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 20000;
        spec.tenderers = 0;
        if (!LvFixtureCreate(file, spec))
            std::abort();
        benchinput::Say("every benchmark", benchinput::LvFile(file.ToUtf8(), 20000, "in one title"));
        fs::copy_file(file.ToUtf8(), Home() + "/bare.zlv", fs::copy_options::overwrite_existing);
        return file;
    }();
    return path;
}

struct GridSetup
{
    std::unique_ptr<CWinApp> app = std::make_unique<CWinApp>(u"Gitterbench");
    CGuiManager* gui = new CGuiManager;
    std::unique_ptr<CPromptScript> prompts = std::make_unique<CPromptScript>();
    std::unique_ptr<CLVPersistanceManager> pm = std::make_unique<CLVPersistanceManager>();
    CFrameWnd* frame = nullptr;
    CLVGridList* grid = nullptr;

    bool Open()
    {
        pm->Init(nullptr);
        if (!pm->OpenWorkspace(TitleFile()))
            return false;
        pm->GetDatabase()->Execute(u"UPDATE Position SET POS_CalcType = '', POS_Offered = True WHERE POS_ID = 1",
                                   dbFailOnError);
        // The generator puts a surcharge position on the title every 14 positions (about 1,400 here): the edit
        // would measure their recalculation. One surcharge on the title stays; the others become kind F.
        CDaoDatabase* db = pm->GetDatabase();
        db->Execute(u"UPDATE Position SET POS_Action = 'F' WHERE POS_Action = '%' AND POS_ID <> (SELECT MAX(POS_ID) FROM "
                    u"Position WHERE POS_Action = '%')",
                    dbFailOnError);
        db->Execute(u"DELETE FROM Dependency WHERE DP_POS_ID NOT IN (SELECT POS_ID FROM Position WHERE POS_Action = '%')",
                    dbFailOnError);
        frame = new CFrameWnd;
        if (!frame->Create(nullptr, u"Positionen", WS_OVERLAPPEDWINDOW, CRect(0, 0, 1150, 700)))
            return false;
        grid = dynamic_cast<CLVGridList*>(
            gui->CreateView(nullptr, RUNTIME_CLASS(CLVGridList), WS_CHILD | WS_VISIBLE, frame, AFX_IDW_PANE_FIRST));
        if (grid == nullptr)
            return false;
        grid->SetPM(pm.get());
        grid->OnInitialUpdate();
        CRect client;
        frame->GetClientRect(&client);
        grid->MoveWindow(client);
        frame->ShowWindow(SW_SHOW);
        grid->SetupColumns(CLVGridList::GRID_LV, 2, TRUE);
        CGpContext ctx;
        ctx.Add(u"P", u"0");
        ctx.Add(u"L", u"1");
        ctx.Add(u"G", u"2");
        ctx.Add(u"T", u"3");
        return grid->ShowContext(ctx) != 0;
    }
    ~GridSetup()
    {
        if (frame != nullptr)
            frame->DestroyWindow();
        QApplication::processEvents();
        pm->CloseWorkspace();
        pm.reset();
        delete gui;
    }
};

void BM_ScrollTitlePageByPage(benchmark::State& state)
{
    GridSetup setup;
    if (!setup.Open()) {
        state.SkipWithError("open failed");
        return;
    }
    CGridCtrl& g = setup.grid->GetGrid();
    auto* view = static_cast<QTableView*>(AfxWidgetFromHwnd(g.m_hWnd));
    sqlite3* bare = nullptr;
    sqlite3_open_v2((Home() + "/bare.zlv").c_str(), &bare, SQLITE_OPEN_READONLY, nullptr);
    double worstPage = 0.0;
    double ours = 0.0;
    double floor = 0.0;
    long pages = 0;
    for (auto _ : state) {
        g.SetCurrentCell(0, 0);
        view->viewport()->repaint();
        const long rows = g.GetRowCount();
        while (g.GetCurrentRow() < rows - 1) {
            const auto t0 = Clock::now();
            g.SendMessage(WM_KEYDOWN, VK_NEXT);
            view->viewport()->repaint(); // the cells of the new page are asked for now
            const auto t1 = Clock::now();
            // The floor: the same columns of the rows now shown, read by plain SQLite.
            const long top = std::max(0L, g.GetTopRow());
            const long bottom = std::max(top, g.GetBottomRow());
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(bare,
                               "SELECT POS_ID, POS_Action, POS_Position, POS_Quantity, POS_Unit, POS_Description, "
                               "POS_CostType, POS_EP, POS_GP, POS_Producer, POS_ItemNo, POS_Offered, POS_TextType, "
                               "POS_Time, POS_FT_FeeType, POS_OverPosition_ID FROM Position WHERE POS_ST_ID = 3 "
                               "ORDER BY POS_Order LIMIT ?1 OFFSET ?2",
                               -1, &st, nullptr);
            sqlite3_bind_int(st, 1, static_cast<int>(bottom - top + 1));
            sqlite3_bind_int(st, 2, static_cast<int>(top));
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < 16; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            sqlite3_finalize(st);
            const auto t2 = Clock::now();
            worstPage = std::max(worstPage, Ms(t0, t1));
            ours += Ms(t0, t1);
            floor += Ms(t1, t2);
            ++pages;
        }
        state.SetIterationTime(ours / 1000.0);
    }
    sqlite3_close(bare);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["page_ms"] = ours / static_cast<double>(std::max(1L, pages));
    state.counters["worst_page_ms"] = worstPage;
    state.counters["bare_page_ms"] = floor / static_cast<double>(std::max(1L, pages));
    state.counters["ratio"] = floor > 0 ? ours / floor : 0.0;
}
BENCHMARK(BM_ScrollTitlePageByPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_TypeUnitPriceAndSums(benchmark::State& state)
{
    GridSetup setup;
    if (!setup.Open()) {
        state.SkipWithError("open failed");
        return;
    }
    setup.pm->CalcStructureSums(1);
    CGridCtrl& g = setup.grid->GetGrid();
    const int col = setup.grid->FindColumn(u"POS_EP");
    sqlite3* bare = nullptr;
    sqlite3_open_v2((Home() + "/bare.zlv").c_str(), &bare, SQLITE_OPEN_READWRITE, nullptr);
    double ours = 0.0;
    double floor = 0.0;
    double price = 10.0;
    for (auto _ : state) {
        price += 0.25;
        COleVariant typed(price);
        const auto t0 = Clock::now();
        // As the cell editor hands a typed price to the grid's owner; then the sums of title, trade and LV.
        g.Notify(GN_SETCELL, 0, col, &typed);
        setup.pm->CalcStructureSums(0);
        const auto t1 = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bare, "UPDATE Position SET POS_EP = ?1, POS_GP = POS_Quantity * ?1 WHERE POS_ID = 1", -1,
                           &st, nullptr);
        sqlite3_bind_double(st, 1, price);
        sqlite3_step(st);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(bare, "SELECT SUM(POS_GP) FROM Position WHERE POS_ST_ID = 3 AND POS_OverPosition_ID <= 0", -1,
                           &st, nullptr);
        sqlite3_step(st);
        sqlite3_finalize(st);
        const auto t2 = Clock::now();
        ours += Ms(t0, t1);
        floor += Ms(t1, t2);
        state.SetIterationTime(Ms(t0, t1) / 1000.0);
    }
    sqlite3_close(bare);
    const double n = static_cast<double>(state.iterations());
    state.counters["edit_ms"] = ours / n;
    state.counters["bare_sql_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0.0;
}
BENCHMARK(BM_TypeUnitPriceAndSums)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
