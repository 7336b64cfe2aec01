// VDI 3805 benchmarks. Import of the product files beside a plain decode and split of the same bytes (a real heat
// pump file of the outside samples, which skips with a message where they are absent, and the project's own
// radiator file); compiling and running a function of a few hundred lines that loops over a product's 500 records
// beside the same loop written directly against the records. Each input is said with its size; the ratios follow
// the report.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "material/store/MatLibrary.h"
#include "material/store/MatDatenSatz.h"
#include "material/vdi/VdiMmdStore.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiImport.h"
#include "material/vdi/VdiInterpreter.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char kHeatPump[] = "Mitsubishi22_001003000001000000008000000002003001001001000000110000000000000.VDI";

// The real heat pump file of the outside samples; empty when they are absent.
std::string OutsideFile()
{
    const std::filesystem::path folder = benchinput::OutsideFolder("vdi3805");
    std::error_code ec;
    return !folder.empty() && std::filesystem::exists(folder / kHeatPump, ec) ? (folder / kHeatPump).string()
                                                                             : std::string();
}

// The bytes of a product file, said once with its size; empty (and the benchmark stopped) when it is missing.
std::string Input(benchmark::State& state, const std::string& path, const char* what)
{
    if (path.empty()) {
        const std::string why = benchinput::Missing("vdi3805", std::string("the heat pump file ") + kHeatPump);
        benchinput::Say(what, "none: " + why);
        state.SkipWithError(why.c_str());
        return {};
    }
    std::string bytes = ReadFile(path);
    benchinput::Say(what, std::filesystem::path(path).filename().string() + ", " + benchinput::Bytes(bytes.size()));
    if (bytes.empty())
        state.SkipWithError("the product file cannot be read");
    return bytes;
}

CMatDatenSatz* NewSet()
{
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    std::memcpy(set->m_szID, "BNCH", 4);
    CMatLibrary::Instance().MakeCurrent(set);
    return set;
}

// The import of a file's bytes into a fresh data set of the material store.
void Import(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty())
        return;
    for (auto _ : state) {
        state.PauseTiming();
        NewSet();
        state.ResumeTiming();
        CVdiMmdStore store;
        CVdiImport import(store);
        bool wide = false;
        import.ImportText(VdiDecodeFile(bytes, wide));
        benchmark::DoNotOptimize(import.Records());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Baseline: decode the same bytes and split them into lines and fields.
void ReadAndSplit(benchmark::State& state, const std::string& bytes)
{
    if (bytes.empty())
        return;
    for (auto _ : state) {
        bool wide = false;
        std::u16string text = VdiDecodeFile(bytes, wide);
        std::size_t fields = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find_first_of(u"\r\n", pos);
            if (end == std::u16string::npos)
                end = text.size();
            std::u16string line = text.substr(pos, end - pos);
            for (std::size_t p = line.find(u';'); p != std::u16string::npos; p = line.find(u';', p + 1))
                ++fields;
            pos = end + 1;
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ImportHeatPumpFile(benchmark::State& state)
{
    Import(state, Input(state, OutsideFile(), "the heat pump file"));
}
void BM_ReadAndSplitHeatPumpFile(benchmark::State& state)
{
    ReadAndSplit(state, Input(state, OutsideFile(), "the heat pump file"));
}
void BM_ImportOwnFile(benchmark::State& state)
{
    Import(state, Input(state, TV_VDI_FIXTURES "/radiator.vdi", "the own file"));
}
void BM_ReadAndSplitOwnFile(benchmark::State& state)
{
    ReadAndSplit(state, Input(state, TV_VDI_FIXTURES "/radiator.vdi", "the own file"));
}

// A product with 500 length records under its 700 record, each "length;height;watts", in a data set.
struct Product
{
    CVdiMmdStore tree;
    VdiRec owner = 0, r700 = 0;
    Product()
    {
        NewSet();
        auto add = [&](VdiRec parent, const CString& name, const CString& values) {
            VdiRec r = tree.CreateTable(parent, name, VDI_KIND_TEXT);
            tree.SetValues(r, values);
            return r;
        };
        VdiRec part = add(0, CString("VDI-Heizkoerper-2"), CString("6"));
        VdiRec r100 = add(part, CString("100-1"), CString());
        owner = add(r100, CString("110-1"), CString());
        r700 = add(owner, CString("700-1"), CString("Typ 10;10"));
        for (int i = 1; i <= 500; ++i) {
            CString key, values;
            key.Format(u"710_01-%d", i);
            values.Format(u"%d;%d;%d", 400 + 100 * (i % 20), 300 * (1 + i % 3), 200 + i);
            add(r700, key, values);
        }
    }
};

// A function of about 300 lines: a loop over the records, then a long run of arithmetic on arrays.
std::u16string LongFunction()
{
    std::string text = "REAL FUNCTION Leistung(HOEHE)\n"
                       "INTEGER HOEHE, N, I\n"
                       "REAL SUMME, LAENGE, W(10)\n"
                       "N = VDIERSTER('700', 0, '710.01')\n"
                       "DO WHILE (N > 0)\n"
                       "  IF (VDIIWERT('700', 0, '710.01', N, 4) == HOEHE) THEN\n"
                       "    SUMME = SUMME + VDIRWERT('700', 0, '710.01', N, 5)\n"
                       "    LAENGE = LAENGE + VDIRWERT('700', 0, '710.01', N, 3)\n"
                       "  ENDIF\n"
                       "  N = VDIFOLGE('700', 0, '710.01', N)\n"
                       "ENDDO\n"
                       "W(1:10) = (/ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 /)\n";
    for (int i = 0; i < 280; ++i)
        text += "W(" + std::to_string(i % 10 + 1) + ") = W(" + std::to_string((i + 3) % 10 + 1) + ") * 0.5 + " +
                std::to_string(i % 7) + " - MIN(W(1), 2.0)\n";
    text += "IF (LAENGE > 0) Leistung = SUMME / LAENGE + W(1) * 0\n"
            "END FUNCTION Leistung\n";
    benchinput::Say("the function", "a function of " + std::to_string(std::count(text.begin(), text.end(), '\n')) +
                                        " lines (" + benchinput::Bytes(text.size()) +
                                        "), run over a product of 500 length records");
    return AfxUtf8ToUtf16(text);
}

void BM_CompileLongFunction(benchmark::State& state)
{
    const std::u16string text = LongFunction();
    for (auto _ : state) {
        auto list = VdiCompileTexts(u"", {text});
        benchmark::DoNotOptimize(list.get());
    }
}

void BM_RunLongFunction(benchmark::State& state)
{
    Product p;
    auto list = VdiCompileTexts(u"", {LongFunction()});
    CvdiFunction* f = list->Find(CString("LEISTUNG"));
    f->m_params[0]->m_values[0].nInt = 600;
    VdiSelection sel;
    sel.n[15] = 1;
    CVdiInterpreter in;
    in.SetRecords(&p.tree);
    in.SetOwnerRecord(p.owner);
    for (auto _ : state) {
        if (!in.Run(f, sel))
            state.SkipWithError("run failed");
        benchmark::DoNotOptimize(f->m_pResult->m_values[0].fReal);
    }
}

// Baseline: the same loop over the same records, written directly.
void BM_DirectLoop(benchmark::State& state)
{
    Product p;
    for (auto _ : state) {
        float summe = 0, laenge = 0;
        for (VdiRec r : p.tree.Children(p.r700)) {
            CString values = p.tree.Values(r);
            if (std::stoi(AfxUtf16ToUtf8(VdiValueField(values.View(), 2))) == 600) {
                summe += std::stof(AfxUtf16ToUtf8(VdiValueField(values.View(), 3)));
                laenge += std::stof(AfxUtf16ToUtf8(VdiValueField(values.View(), 1)));
            }
        }
        float w[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (int i = 0; i < 280; ++i)
            w[i % 10] = w[(i + 3) % 10] * 0.5f + float(i % 7) - std::min(w[0], 2.0f);
        benchmark::DoNotOptimize(summe / laenge + w[0] * 0);
    }
}

} // namespace

BENCHMARK(BM_ImportHeatPumpFile);
BENCHMARK(BM_ReadAndSplitHeatPumpFile);
BENCHMARK(BM_ImportOwnFile);
BENCHMARK(BM_ReadAndSplitOwnFile);
BENCHMARK(BM_CompileLongFunction);
BENCHMARK(BM_RunLongFunction);
BENCHMARK(BM_DirectLoop);
int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_ImportHeatPumpFile", "BM_ReadAndSplitHeatPumpFile"},
                                      {"BM_ImportOwnFile", "BM_ReadAndSplitOwnFile"},
                                      {"BM_RunLongFunction", "BM_DirectLoop"}});
}
