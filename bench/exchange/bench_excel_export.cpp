// The spreadsheet export of a 20,000-position LV (2 Lose x 5 trades x 20 titles x 100 positions with two-line
// texts) from the template "LV.xlt": template rows copied and pasted, values set, template rows deleted, the
// workbook saved; beside the floor: libxlsxwriter writing the very same cells with their formats and nothing else
// (the finished workbook of the first run, saved again). The same for GAEB files of about 0.1, 1 and 10 MB read
// into an LV (made from the largest real GAEB file at hand, else from the project's fixture trades.d81:
// bench/gaeb/GaebSamples.h; each said with its size and source), with the time per position at 1 and 10 MB
// against that at 0.1 MB.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "automation/XlWorkbook.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/formats/ExcelIO.h"
#include "exchange/model/Travex.h"

namespace {

std::string g_dir;
// By benchmark argument: 0 the 20,000 positions, else the real LV at that multiple; with the finished workbook.
std::map<int, std::unique_ptr<CLvProject>> g_projects;
std::map<int, CXlWorkbook> g_finished;

std::unique_ptr<CLvProject> MakeProject()
{
    auto p = std::make_unique<CLvProject>();
    p->Root.Level = 0;
    p->ProjectNo = u"B-2026";
    p->BuildingProject = u"Klinikum";
    p->Currency = u"EUR";
    const char16_t kinds[] = {u'\0', u'\0', u'\0', u'A', u'E', u'%', u'X', u'\0', u'H', u'\0'};
    for (int l = 1; l <= 2; ++l) {
        CLvStructure lot;
        lot.Level = 1;
        lot.Order = l;
        lot.Number = CString::Formatted(u"%d", l);
        lot.Name = CString::Formatted(u"Los %d", l);
        for (int t = 1; t <= 5; ++t) {
            CLvStructure trade;
            trade.Level = 2;
            trade.Order = t;
            trade.Number = CString::Formatted(u"%d.%d", l, t);
            trade.Name = u"Heizung";
            for (int ti = 1; ti <= 20; ++ti) {
                CLvStructure title;
                title.Level = 3;
                title.Order = ti;
                title.Number = CString::Formatted(u"%d.%d.%d", l, t, ti);
                title.Name = u"Rohrleitungen";
                title.PreText = u"Vorbemerkung zum Titel";
                for (int i = 1; i <= 100; ++i) {
                    CItemExchange item;
                    item.Position = CString::Formatted(u"%04d", i * 10);
                    item.Action = kinds[i % 10] ? CString(kinds[i % 10]) : CString();
                    item.Quantity = i * 1.5;
                    item.Unit = u"m";
                    item.Description = CString::Formatted(u"Stahlrohr DN %d, nahtlos\r\neinschließlich Formstücke", i);
                    title.Items.Add(item);
                }
                trade.Children.Add(title);
            }
            lot.Children.Add(trade);
        }
        p->Root.Children.Add(lot);
    }
    p->Root.CheckStructure();
    return p;
}

// A GAEB file of about `kB` kilobytes read into an LV (bench/gaeb/GaebSamples.h); null when it cannot be made or
// read, with the reason in `what`, else what it was made of.
std::unique_ptr<CLvProject> RealProject(int kB, std::string& what)
{
    const gaebsamples::Input in = gaebsamples::OfSize(static_cast<std::uintmax_t>(kB) * 1000u);
    what = gaebsamples::Describe(in);
    if (in.bytes.empty())
        return nullptr;
    CGaebReadOptions options;
    options.Phase = 83;
    CGaebReadResult read = GaebReadBytes(in.bytes, options);
    if (!read.Result) {
        what += ", which did not read";
        return nullptr;
    }
    read.Project->Root.CheckStructure();
    return std::move(read.Project);
}

int CountItems(const CLvStructure& node)
{
    int n = static_cast<int>(node.Items.GetSize());
    for (const CLvStructure& child : node.Children)
        n += CountItems(child);
    return n;
}

void Describe(benchmark::State& state, int arg)
{
    state.counters["positions"] = CountItems(g_projects.at(arg)->Root);
}

void Export(benchmark::State& state)
{
    const int arg = static_cast<int>(state.range(0));
    if (!g_projects.count(arg) || !g_finished.count(arg)) {
        state.SkipWithError("no LV for this size");
        return;
    }
    CExcelExportDlg page;
    page.Choice = 0;
    page.FilePath = CString::FromUtf8(g_dir + "/lv.xlsx");
    for (auto _ : state) {
        CExcelIO io;
        if (io.Export(&page, g_projects.at(arg).get(), 1) != 1)
            state.SkipWithError("export failed");
    }
    Describe(state, arg);
}

void Floor(benchmark::State& state)
{
    const int arg = static_cast<int>(state.range(0));
    if (!g_projects.count(arg) || !g_finished.count(arg)) {
        state.SkipWithError("no LV for this size");
        return;
    }
    const std::string path = g_dir + "/floor.xlsx";
    CString error;
    for (auto _ : state)
        if (!g_finished.at(arg).SaveXlsx(path, error))
            state.SkipWithError("save failed");
    Describe(state, arg);
}

// 0: the LV of 20,000 positions; else the kilobytes of GAEB of the LV.
const int kArgs[] = {0, 100, 1000, 10000};

BENCHMARK(Export)
    ->ArgName("kB")
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);
BENCHMARK(Floor)
    ->ArgName("kB")
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

std::string RunName(const char* kind, int arg)
{
    return std::string(kind) + "/kB:" + std::to_string(arg) + "/iterations:3/repeats:3";
}

} // namespace

int main(int argc, char** argv)
{
    benchratio::StableHeap();
    g_dir = (std::filesystem::temp_directory_path() / "bench-excel-XXXXXX").string();
    if (!mkdtemp(g_dir.data()))
        return 1;
    setenv("TENVARO_HOME", g_dir.c_str(), 1);
    CTravex::Initialize(CString::FromUtf8(g_dir), u"Tenvaro", nullptr, nullptr, u"Software\\BenchExcel");
    CTravex::WriteSettingsString(u"PrintLayoutsPath", CString::FromUtf8(TENVARO_PRINT_LAYOUTS));
    int lines = 0;
    CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 9);
    // One export made beforehand of each LV gives the floor its workbook.
    for (int arg : kArgs) {
        std::string what;
        std::unique_ptr<CLvProject> project = arg == 0 ? MakeProject() : RealProject(arg, what);
        if (project)
            what += std::string(arg == 0 ? "an LV made here of " : ", read into an LV of ") +
                    benchinput::Count(CountItems(project->Root)) + " positions" +
                    (arg == 0 ? " (2 Lose x 5 trades x 20 titles x 100 positions)" : "");
        benchinput::Say("kB:" + std::to_string(arg), what);
        if (!project)
            continue;
        CXlWorkbook::SetSaveObserver([arg](const CXlWorkbook& book) { g_finished[arg] = book; });
        CExcelExportDlg page;
        page.Choice = 0;
        page.FilePath = CString::FromUtf8(g_dir + "/first.xlsx");
        if (CExcelIO().Export(&page, project.get(), 1) != 1)
            return 1;
        g_projects[arg] = std::move(project);
    }
    CXlWorkbook::SetSaveObserver(nullptr);
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int arg : kArgs)
        pairs.emplace_back(RunName("Export", arg), RunName("Floor", arg));
    benchratio::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto perPosition = [&](int arg) {
        return g_projects.count(arg) ? reporter.Seconds(RunName("Export", arg)) / CountItems(g_projects.at(arg)->Root)
                                     : 0.0;
    };
    for (int kB : {1000, 10000})
        if (perPosition(100) > 0 && perPosition(kB) > 0)
            std::printf("  Export at %5d kB / at 100 kB, time per position: %.2f (%.2f us per position)\n", kB,
                        perPosition(kB) / perPosition(100), perPosition(kB) * 1e6);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
