// The file exporters of an LV (GAEB D81, D83 and D84, item list, UniPlus, UGL, order list), each building its file
// and writing it with one fwrite, beside the floor: one fwrite of the very same bytes (checked against what the
// exporter wrote). Two kinds of LV: one of 20,000 positions (2 Lose x 5 trades x 20 titles x 100 positions with
// producers, article numbers, prices and two-line texts), and GAEB files of about 0.1, 1 and 10 MB read into an LV
// (made from the largest real GAEB file at hand, else from the project's fixture trades.d81, by repeating its
// titles: bench/gaeb/GaebSamples.h; each said with its size and source). Reports the ratio to the floor of each,
// and for the GAEB LVs the time per position at 1 and 10 MB against that at 0.1 MB.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "exchange/formats/AsdIO.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/formats/GaebWriter.h"
#include "exchange/formats/TextExport.h"
#include "exchange/formats/UglExport.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/Travex.h"
#include "hollix/AsdFormat.h"
#include "win32/CodePage.h"

namespace fs = std::filesystem;

namespace {

std::string g_dir;

// ---------------------------------------------------------------------------------------------------------------
// The LVs

std::unique_ptr<CLvProject> Synthetic()
{
    auto p = std::make_unique<CLvProject>();
    p->Root.Level = 0;
    p->ProjectNo = u"B-2026";
    p->Name = u"Klinikum Nord";
    p->BuildingProject = u"Klinikum";
    p->Currency = u"EUR";
    const char16_t kinds[] = {u'\0', u'\0', u'\0', u'A', u'E', u'%', u'X', u'\0', u'H', u'\0'};
    const char16_t* producers[] = {u"ORVANTIS", u"KELBRAND", u"TAMRIK", u"VOSSEL", u"GANTREL"};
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
                    item.Producer = producers[(i + ti) % 5];
                    item.ItemNo = CString::Formatted(u"%d-%03d", 4711 + ti, i % 40);
                    item.CostType = u"420";
                    item.EP = 10 + (i % 40) * 2.5;
                    item.GP = item.EP * item.Quantity;
                    item.Offered = 1;
                    item.Description =
                        CString::Formatted(u"Stahlrohr DN %d, nahtlos\r\neinschließlich Formstücke und Befestigung, "
                                           u"fachgerecht montiert und geprüft",
                                           (i % 40) * 5 + 10);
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

int CountItems(const CLvStructure& node)
{
    int n = static_cast<int>(node.Items.GetSize());
    for (const CLvStructure& child : node.Children)
        n += CountItems(child);
    return n;
}

// A GAEB file of about `kB` kilobytes read into an LV; null when it cannot be made or read.
std::unique_ptr<CLvProject> Real(int kB)
{
    const gaebsamples::Input in = gaebsamples::OfSize(static_cast<std::uintmax_t>(kB) * 1000u);
    const std::string who = "kB:" + std::to_string(kB);
    if (in.bytes.empty()) {
        benchinput::Say(who, gaebsamples::Describe(in));
        return nullptr;
    }
    CGaebReadOptions options;
    options.Phase = 83;
    CGaebReadResult read = GaebReadBytes(in.bytes, options);
    if (!read.Result) {
        benchinput::Say(who, gaebsamples::Describe(in) + ", which did not read");
        return nullptr;
    }
    read.Project->Root.CheckStructure();
    benchinput::Say(who, gaebsamples::Describe(in) + ", read into an LV of " +
                             benchinput::Count(CountItems(read.Project->Root)) + " positions");
    return std::move(read.Project);
}

// The LV of a benchmark argument: 0 the 20,000 positions, else the GAEB file of that many kilobytes.
CLvProject* ProjectOf(int arg)
{
    static std::map<int, std::unique_ptr<CLvProject>> projects;
    auto it = projects.find(arg);
    if (it == projects.end()) {
        it = projects.emplace(arg, arg == 0 ? Synthetic() : Real(arg)).first;
        if (arg == 0)
            benchinput::Say("kB:0", "an LV made here of " + benchinput::Count(CountItems(it->second->Root)) +
                                        " positions (2 Lose x 5 trades x 20 titles x 100 positions)");
    }
    return it->second.get();
}

// The order list of an LV as the LV makes it: one title "Bestellungsliste" holding every item.
std::unique_ptr<CLvProject> OrderListOf(const CLvProject& project)
{
    auto list = std::make_unique<CLvProject>();
    list->Root.Level = 0;
    list->ProjectNo = project.ProjectNo;
    list->Name = project.Name;
    CLvStructure title;
    title.Level = 3;
    title.Order = 1;
    title.Name = u"Bestellungsliste";
    CArray<const CItemExchange*> items;
    CollectExchangeItems(const_cast<CLvProject*>(&project), items);
    for (const CItemExchange* item : items) {
        CItemExchange copy;
        copy.Producer = item->Producer;
        copy.ItemNo = item->ItemNo;
        copy.Description = item->Description;
        copy.Unit = item->Unit;
        copy.Quantity = item->Quantity;
        title.Items.Add(std::move(copy));
    }
    list->Root.Children.Add(std::move(title));
    list->Root.CheckStructure();
    return list;
}

// ---------------------------------------------------------------------------------------------------------------
// The exporters: each gives the bytes of its file.

using Exporter = std::function<std::string(CLvProject&)>;

std::string Gaeb(CLvProject& project, int phase)
{
    CGaebWriteOptions options;
    options.Phase = phase;
    options.WithPrices = phase == 84 ? 1 : 0;
    CGaebWriteResult result = GaebWriteProject(project, options);
    return result.Result ? std::move(result.Bytes) : std::string();
}

std::string ItemList(CLvProject& project)
{
    CArray<const CItemExchange*> items;
    CollectExchangeItems(&project, items);
    return BuildItemListBytes(u"EUR", items, 850);
}

std::string UniPlus(CLvProject& project)
{
    return BuildUniPlusBytes(project, 850);
}

std::string Ugl(CLvProject& project)
{
    CUglExportDlg params;
    params.CustomerNo = u"4711";
    params.SupplierNo = u"0815";
    params.RequestKind = u"AN";
    params.RequestNo = u"2026-001";
    params.OrderText = u"Klinikum Nord";
    params.Clerk = u"Bearbeiter";
    params.Date = COleDateTime(2026, 12, 14, 0, 0, 0);
    std::string bytes;
    CString problems;
    BuildUglFile(&params, project, bytes, problems);
    return bytes;
}

std::string OrderList(CLvProject& project)
{
    // The list is the exporter's input, made by the LV before the export; only its writing is measured.
    static std::map<CLvProject*, std::unique_ptr<CLvProject>> lists;
    auto& list = lists[&project];
    if (!list)
        list = OrderListOf(project);
    return BuildOrderListBytes(*list);
}

const std::map<std::string, Exporter>& Exporters()
{
    static const std::map<std::string, Exporter> exporters = {
        {"D81", [](CLvProject& p) { return Gaeb(p, 81); }},
        {"D83", [](CLvProject& p) { return Gaeb(p, 83); }},
        {"D84", [](CLvProject& p) { return Gaeb(p, 84); }},
        {"ItemList", ItemList},
        {"UniPlus", UniPlus},
        {"Ugl", Ugl},
        {"OrderList", OrderList},
    };
    return exporters;
}

// ---------------------------------------------------------------------------------------------------------------
// Ours and the floor

bool WriteOnce(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::map<std::string, std::string> g_expected; // "name/arg": the bytes of our exporter's first run

std::string Key(const std::string& name, int arg)
{
    return name + "/" + std::to_string(arg);
}

void Describe(benchmark::State& state, int arg, const std::string& bytes)
{
    const int positions = CountItems(ProjectOf(arg)->Root);
    state.counters["positions"] = positions;
    state.counters["per_position"] = benchmark::Counter(static_cast<double>(positions) * state.iterations(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void Ours(benchmark::State& state, const std::string& name)
{
    const int arg = static_cast<int>(state.range(0));
    CLvProject* project = ProjectOf(arg);
    if (!project) {
        state.SkipWithError("no GAEB LV of this size (its input line says why)");
        return;
    }
    const Exporter& exporter = Exporters().at(name);
    const std::string path = g_dir + "/ours-" + name;
    std::string& expected = g_expected[Key(name, arg)];
    expected = exporter(*project);
    if (expected.empty()) {
        state.SkipWithError("the export failed");
        return;
    }
    for (auto _ : state)
        if (!WriteOnce(path, exporter(*project)))
            state.SkipWithError("write failed");
    Describe(state, arg, expected);
}

void Floor(benchmark::State& state, const std::string& name)
{
    const int arg = static_cast<int>(state.range(0));
    const auto it = g_expected.find(Key(name, arg));
    if (it == g_expected.end() || it->second.empty()) {
        state.SkipWithError("ours did not run");
        return;
    }
    const std::string& bytes = it->second;
    const std::string path = g_dir + "/floor-" + name;
    for (auto _ : state)
        if (!WriteOnce(path, bytes))
            state.SkipWithError("write failed");
    // The floor wrote what the exporter gives.
    if (gaebsamples::ReadFile(path) != bytes || gaebsamples::ReadFile(g_dir + "/ours-" + name) != bytes)
        state.SkipWithError("the floor's file differs from the exporter's");
    Describe(state, arg, bytes);
}

// 0: the LV of 20,000 positions; else the kilobytes of GAEB of the LV.
const std::vector<int> kArgs = {0, 100, 1000, 10000};

std::string RunName(const char* kind, const std::string& name, int arg)
{
    return std::string(kind) + "/" + name + "/kB:" + std::to_string(arg) + "/min_time:0.500";
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchratio::StableHeap();
    g_dir = (fs::temp_directory_path() / "bench-exporters-XXXXXX").string();
    if (!mkdtemp(g_dir.data()))
        return 1;
    setenv("TENVARO_HOME", g_dir.c_str(), 1);
    CTravex::Initialize(CString::FromUtf8(g_dir), u"Tenvaro", nullptr, nullptr, u"Software\\BenchExporters");
    int lines = 0;
    CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 9);

    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [name, exporter] : Exporters()) {
        // Ours before the floor of the same file: the floor writes what ours gave.
        for (int arg : kArgs) {
            benchmark::RegisterBenchmark(("Ours/" + name).c_str(), [name = name](benchmark::State& s) { Ours(s, name); })
                ->ArgName("kB")
                ->Arg(arg)
                ->MinTime(0.5)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Floor/" + name).c_str(),
                                         [name = name](benchmark::State& s) { Floor(s, name); })
                ->ArgName("kB")
                ->Arg(arg)
                ->MinTime(0.5)
                ->Unit(benchmark::kMillisecond);
            pairs.emplace_back(RunName("Ours", name, arg), RunName("Floor", name, arg));
        }
    }
    benchratio::RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per position of the GAEB LVs of 1 and 10 MB against that of 0.1 MB.
    std::printf("\nTime per position against the GAEB LV of 100 kB:\n");
    for (const auto& [name, exporter] : Exporters()) {
        auto perPosition = [&](int kB) {
            CLvProject* project = ProjectOf(kB);
            const double t = reporter.Seconds(RunName("Ours", name, kB));
            return project ? t / CountItems(project->Root) : 0.0;
        };
        for (int kB : {1000, 10000})
            if (perPosition(100) > 0 && perPosition(kB) > 0)
                std::printf("  %-10s at %5d kB / at 100 kB: %.2f (%.2f us per position)\n", name.c_str(), kB,
                            perPosition(kB) / perPosition(100), perPosition(kB) * 1e6);
    }
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
