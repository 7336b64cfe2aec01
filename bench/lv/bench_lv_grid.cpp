// The positions grid over a title of 20,000 positions: scrolling from the top to the bottom page by page (the
// grid asks for the visible cells only and paints them) beside plain SQLite reading the rows of each page by their
// ids (the title's ids read once, as the grid's list reads its keys) and QPainter drawing their values as texts,
// checked to read the rows the grid shows; typing one unit price in a title of 2,000 and of 20,000 positions with
// the generator's surcharge positions on the title (one every 14 positions, each recomputed from the title's net)
// and the sums of the title, the trade and the LV, beside plain SQLite storing the same values (the title summed
// once, each surcharge from it in turn), checked to store what the edit stores. Both sides are timed step by step
// in one loop, in CPU time; the ratios follow the report, and the time per position at both sizes.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchInput.h"
#include "BenchRatio.h"
#include "FloorCopy.h"
#include "SqliteRows.h"
#include "TitleEditFloor.h"
#include "LvBenchHome.h"
#include "LvFixture.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "dao/CDaoDatabase.h"
#include "dao/DaoCore.h"
#include "framework/GuiManager.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvValues.h"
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

// One title holding all the positions (with the generator's surcharge positions on it), and a copy for the bare
// side.
const CString& TitleFile(int positions)
{
    static std::map<int, CString> files;
    auto found = files.find(positions);
    if (found != files.end())
        return found->second;
    const std::string name = Home() + "/titel-" + std::to_string(positions);
    const CString file = CString::FromUtf8(name + ".zlv");
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 1;
    spec.positionsPerTitle = positions;
    spec.tenderers = 0;
    if (!LvFixtureCreate(file, spec))
        std::abort();
    benchinput::Say("the benchmarks at " + benchinput::Count(positions),
                    benchinput::LvFile(file.ToUtf8(), positions, "in one title"));
    fs::copy_file(file.ToUtf8(), name + "-bare.zlv", fs::copy_options::overwrite_existing);
    return files.emplace(positions, file).first->second;
}

std::string BareFile(int positions)
{
    return Home() + "/titel-" + std::to_string(positions) + "-bare.zlv";
}

struct GridSetup
{
    std::unique_ptr<CWinApp> app = std::make_unique<CWinApp>(u"Gitterbench");
    CGuiManager* gui = new CGuiManager;
    std::unique_ptr<CPromptScript> prompts = std::make_unique<CPromptScript>();
    std::unique_ptr<CLVPersistanceManager> pm = std::make_unique<CLVPersistanceManager>();
    CFrameWnd* frame = nullptr;
    CLVGridList* grid = nullptr;

    bool Open(int positions)
    {
        pm->Init(nullptr);
        if (!pm->OpenWorkspace(TitleFile(positions)))
            return false;
        pm->GetDatabase()->Execute(u"UPDATE Position SET POS_CalcType = '', POS_Offered = True WHERE POS_ID = 1",
                                   dbFailOnError);
        LvBenchSurchargePercent(*pm->GetDatabase());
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
        // The window is exposed only once its events are handled: before that a repaint paints nothing and asks the
        // grid for no cell.
        QApplication::processEvents();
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

// The columns the floor reads of a row the grid shows.
const char* const kShownColumns = "POS_ID, POS_Action, POS_Position, POS_Quantity, POS_Unit, POS_Description, "
                                  "POS_CostType, POS_EP, POS_GP, POS_Producer, POS_ItemNo, POS_Offered, POS_TextType, "
                                  "POS_Time, POS_FT_FeeType, POS_OverPosition_ID";

// The floor of scrolling: the title's positions in their order, read once as the grid's list reads its keys when it
// opens, and for each page the shown columns of the rows on it read by their ids and drawn as texts, one per cell,
// into an image of the grid's size in the grid's font.
class ScrollFloor
{
public:
    ScrollFloor(sqlite3* db, const QTableView& view)
        : m_db(db), m_canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied), m_font(view.font())
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT POS_ID FROM Position WHERE POS_ST_ID = 3 ORDER BY POS_Order", -1, &st, nullptr);
        while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
            m_ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, (std::string("SELECT ") + kShownColumns + " FROM Position WHERE POS_ID = ?1").c_str(),
                           -1, &m_row, nullptr);
        m_rowHeight = std::max(1, QFontMetrics(m_font).height() + 4);
        m_cellWidth = std::max(1, m_canvas.width() / kColumns);
    }
    ~ScrollFloor() { sqlite3_finalize(m_row); }
    ScrollFloor(const ScrollFloor&) = delete;
    ScrollFloor& operator=(const ScrollFloor&) = delete;

    long Rows() const { return static_cast<long>(m_ids.size()); }

    // The rows top to bottom read and drawn; the ids read, in order.
    std::vector<sqlite3_int64> Page(long top, long bottom)
    {
        std::vector<sqlite3_int64> read;
        m_canvas.fill(Qt::white);
        QPainter painter(&m_canvas);
        painter.setFont(m_font);
        int y = 0;
        for (long r = std::max(0L, top); r <= bottom && r < Rows(); ++r, y += m_rowHeight) {
            sqlite3_bind_int64(m_row, 1, m_ids[static_cast<std::size_t>(r)]);
            if (sqlite3_step(m_row) == SQLITE_ROW) {
                read.push_back(sqlite3_column_int64(m_row, 0));
                for (int c = 1; c < kColumns; ++c) {
                    const QRect cell((c - 1) * m_cellWidth, y, m_cellWidth, m_rowHeight);
                    switch (sqlite3_column_type(m_row, c)) {
                    case SQLITE_INTEGER:
                        painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                                         QString::number(sqlite3_column_int64(m_row, c)));
                        break;
                    case SQLITE_FLOAT:
                        painter.drawText(cell, Qt::AlignRight | Qt::AlignVCenter,
                                         QString::number(sqlite3_column_double(m_row, c), 'f', 2));
                        break;
                    case SQLITE_NULL:
                        break;
                    default: {
                        // A text's first line, as a row of one line shows it.
                        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_row, c));
                        const int bytes = sqlite3_column_bytes(m_row, c);
                        const char* end = static_cast<const char*>(std::memchr(text, '\r', static_cast<std::size_t>(bytes)));
                        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                                         QString::fromUtf8(text, end ? static_cast<int>(end - text) : bytes));
                        break;
                    }
                    }
                }
            }
            sqlite3_reset(m_row);
        }
        return read;
    }

private:
    static constexpr int kColumns = 16;
    sqlite3* m_db;
    std::vector<sqlite3_int64> m_ids;
    sqlite3_stmt* m_row = nullptr;
    QImage m_canvas;
    QFont m_font;
    int m_rowHeight = 1;
    int m_cellWidth = 1;
};

// Whether the floor reads, page by page, the rows the grid shows: one walk down the title before the timing.
bool FloorReadsTheShownRows(GridSetup& setup, ScrollFloor& floor)
{
    CGridCtrl& g = setup.grid->GetGrid();
    auto* view = static_cast<QTableView*>(AfxWidgetFromHwnd(g.m_hWnd));
    if (floor.Rows() != g.GetRowCount())
        return false;
    g.SetCurrentCell(0, 0);
    view->viewport()->repaint();
    std::vector<sqlite3_int64> shown;
    const long requests = g.GetCellRequestCount();
    while (true) {
        const long top = std::max(0L, g.GetTopRow());
        const long bottom = std::max(top, g.GetBottomRow());
        const std::vector<sqlite3_int64> read = floor.Page(top, bottom);
        shown.clear();
        for (long r = top; r <= bottom; ++r) {
            COleVariant id;
            if (!setup.pm->ListDataGetFieldValue(id, r, CString(u"POS_ID")))
                return false;
            shown.push_back(static_cast<sqlite3_int64>(LvVarLong(id)));
        }
        if (read != shown)
            return false;
        if (g.GetCurrentRow() >= g.GetRowCount() - 1)
            return g.GetCellRequestCount() > requests; // the grid was asked for the cells it shows
        g.SendMessage(WM_KEYDOWN, VK_NEXT);
        view->viewport()->repaint();
    }
}

void BM_ScrollTitlePageByPage(benchmark::State& state)
{
    GridSetup setup;
    if (!setup.Open(20000)) {
        state.SkipWithError("open failed");
        return;
    }
    CGridCtrl& g = setup.grid->GetGrid();
    auto* view = static_cast<QTableView*>(AfxWidgetFromHwnd(g.m_hWnd));
    sqlite3* bare = nullptr;
    sqlite3_open_v2(BareFile(20000).c_str(), &bare, SQLITE_OPEN_READONLY, nullptr);
    benchratio::InLoop loop;
    const long asked = g.GetCellRequestCount();
    double worstPage = 0.0;
    double ours = 0.0;
    long pages = 0;
    for (auto _ : state) {
        ScrollFloor floor(bare, *view);
        g.SetCurrentCell(0, 0);
        view->viewport()->repaint();
        const long rows = g.GetRowCount();
        while (g.GetCurrentRow() < rows - 1) {
            const auto t0 = Clock::now();
            loop.Ours([&] {
                g.SendMessage(WM_KEYDOWN, VK_NEXT);
                view->viewport()->repaint(); // the cells of the new page are asked for now
            });
            const auto t1 = Clock::now();
            const long top = std::max(0L, g.GetTopRow());
            const long bottom = std::max(top, g.GetBottomRow());
            loop.Floor([&] { benchmark::DoNotOptimize(floor.Page(top, bottom).size()); });
            worstPage = std::max(worstPage, Ms(t0, t1));
            ours += Ms(t0, t1);
            ++pages;
        }
        state.SetIterationTime(ours / 1000.0);
    }
    const long askedInWalk = g.GetCellRequestCount() - asked;
    // The check walks down the title once more after the timing (the rows the grid read stay with it, and the
    // timed walk is to be a user's first).
    {
        ScrollFloor floor(bare, *view);
        if (!FloorReadsTheShownRows(setup, floor))
            state.SkipWithError("the floor does not read the rows the grid shows");
    }
    sqlite3_close(bare);
    loop.Report(state);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["cells_asked"] = static_cast<double>(askedInWalk);
    state.counters["page_ms"] = ours / static_cast<double>(std::max(1L, pages));
    state.counters["worst_page_ms"] = worstPage;
}
BENCHMARK(BM_ScrollTitlePageByPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_TypeUnitPriceAndSums(benchmark::State& state)
{
    const int positions = static_cast<int>(state.range(0));
    GridSetup setup;
    if (!setup.Open(positions)) {
        state.SkipWithError("open failed");
        return;
    }
    setup.pm->CalcStructureSums(1);
    CGridCtrl& g = setup.grid->GetGrid();
    const int col = setup.grid->FindColumn(u"POS_EP");
    double price = 10.0;
    // As the cell editor hands a typed price to the grid's owner; then the sums of title, trade and LV.
    auto ours = [&] {
        COleVariant typed(price);
        g.Notify(GN_SETCELL, 0, col, &typed);
        setup.pm->CalcStructureSums(0);
    };
    // The floor starts from a copy of the file as ours stands before its first edit, and writes into one open
    // transaction for the whole run, as ours does.
    sqlite3* oursDb = setup.pm->GetDatabase()->Connection()->Db();
    sqlite3* bare = OpenFloorCopy(*setup.pm, Home() + "/price-floor.zlv");
    if (bare == nullptr) {
        state.SkipWithError("the floor's copy of the file failed");
        return;
    }
    sqlite3_exec(bare, "BEGIN", nullptr, nullptr, nullptr);
    const long edited = LvVarLong(setup.pm->Lookup(u"POS_ID", u"Position", u"POS_ST_ID = 3 ORDER BY POS_Order"));
    MeasureTitleEdit(state, oursDb, bare, edited, TitleEditFloor::Field::Price, price, 0.25, ours);
}
BENCHMARK(BM_TypeUnitPriceAndSums)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication qapp(argc, argv);
    const std::string small = "BM_TypeUnitPriceAndSums/2000/iterations:20/manual_time";
    const std::string large = "BM_TypeUnitPriceAndSums/20000/iterations:20/manual_time";
    return benchratio::RunWithRatiosBySize(
        argc, argv,
        {{"BM_ScrollTitlePageByPage/iterations:1/manual_time",
          benchratio::InLoopFloor("BM_ScrollTitlePageByPage/iterations:1/manual_time")},
         {small, benchratio::InLoopFloor(small)},
         {large, benchratio::InLoopFloor(large)}},
        {{small, large, 2000, 20000}});
}
