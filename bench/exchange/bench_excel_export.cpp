// The spreadsheet export of a 20,000-position LV (2 Lose x 5 trades x 20 titles x 100 positions with two-line
// texts) from the template "LV.xlt": template rows copied and pasted, values set, template rows deleted, the
// workbook saved; beside the floor: libxlsxwriter writing the very same cells with their formats and nothing else
// (the finished workbook of the first run, saved again).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "automation/XlWorkbook.h"
#include "bench/BenchRatio.h"
#include "exchange/formats/ExcelIO.h"
#include "exchange/model/Travex.h"

namespace {

std::string g_dir;
std::unique_ptr<CLvProject> g_project;
CXlWorkbook g_finished;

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

void Export(benchmark::State& state)
{
    CExcelExportDlg page;
    page.Choice = 0;
    page.FilePath = CString::FromUtf8(g_dir + "/lv.xlsx");
    for (auto _ : state) {
        CExcelIO io;
        if (io.Export(&page, g_project.get(), 1) != 1)
            state.SkipWithError("export failed");
    }
}

void Floor(benchmark::State& state)
{
    const std::string path = g_dir + "/floor.xlsx";
    CString error;
    for (auto _ : state)
        if (!g_finished.SaveXlsx(path, error))
            state.SkipWithError("save failed");
}

BENCHMARK(Export)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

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
    g_project = MakeProject();
    // One export made beforehand gives the floor its workbook.
    CXlWorkbook::SetSaveObserver([](const CXlWorkbook& book) { g_finished = book; });
    CExcelExportDlg page;
    page.Choice = 0;
    page.FilePath = CString::FromUtf8(g_dir + "/first.xlsx");
    if (CExcelIO().Export(&page, g_project.get(), 1) != 1)
        return 1;
    CXlWorkbook::SetSaveObserver(nullptr);
    benchmark::Initialize(&argc, argv);
    benchratio::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"Export/iterations:3/repeats:3", "Floor/iterations:3/repeats:3"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
