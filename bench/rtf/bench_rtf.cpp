// The RTF codec beside its floor, in one run:
// - reading about 1 MB of RTF as our writer makes it (10,000 paragraphs, umlauts as \'xx, a bold word each)
//   into paragraphs of formatted runs, beside one pass that takes the same text out of the same bytes (control
//   words skipped, \'xx through the code-page table, \par ending a paragraph) and keeps no formats;
// - writing those paragraphs, beside one pass that escapes the same text into a string.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "win32/CodePage.h"
#include "win32/RtfText.h"

namespace {

CRtfText MakeText()
{
    CRtfText t;
    CRtfCharFormat plain;
    CRtfCharFormat bold;
    bold.Bold = true;
    for (int i = 0; i < 10000; ++i) {
        CRtfParagraph p;
        p.Runs.push_back({u"Heizkörper Typ 22, 600 x 1000 mm, mit Ventileinsatz, ", plain});
        p.Runs.push_back({u"größere", bold});
        p.Runs.push_back({u" Ausführung für Räume über 20 m², Preis je Stück in €", plain});
        t.Paragraphs.push_back(std::move(p));
    }
    return t;
}

const CRtfText& Text()
{
    static const CRtfText t = MakeText();
    return t;
}

const std::string& Rtf()
{
    static const std::string rtf = [] {
        std::string bytes = RtfWrite(Text());
        benchinput::Say("every benchmark", "RTF made here of " + benchinput::Count(Text().Paragraphs.size()) +
                                               " paragraphs, " + benchinput::Bytes(bytes.size()));
        return bytes;
    }();
    return rtf;
}

void BM_RtfRead(benchmark::State& state)
{
    const std::string& rtf = Rtf();
    for (auto _ : state) {
        CRtfText t = RtfRead(rtf);
        benchmark::DoNotOptimize(t.Paragraphs.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rtf.size()));
}

// The least work that gives the same text: one pass, no groups, no formats.
void BM_RtfReadFloor(benchmark::State& state)
{
    const std::string& rtf = Rtf();
    const char16_t* table = SingleByteCodePageTable(1252);
    for (auto _ : state) {
        std::vector<std::u16string> paras(1);
        int depth = 0;
        for (size_t i = 0; i < rtf.size(); ++i) {
            const char c = rtf[i];
            if (c == '{') {
                ++depth;
                continue;
            }
            if (c == '}') {
                --depth;
                continue;
            }
            if (c == '\r' || c == '\n')
                continue;
            if (c != '\\') {
                if (depth == 1)
                    paras.back() += static_cast<char16_t>(static_cast<unsigned char>(c));
                continue;
            }
            const char n = rtf[++i];
            if (n == '\'') {
                const auto hex = [](char h) { return h <= '9' ? h - '0' : h - 'a' + 10; };
                if (depth == 1)
                    paras.back() += table[hex(rtf[i + 1]) * 16 + hex(rtf[i + 2])];
                i += 2;
                continue;
            }
            const size_t start = i;
            while (i < rtf.size() && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= '0' && rtf[i] <= '9')))
                ++i;
            if (rtf.compare(start, i - start, "par") == 0)
                paras.emplace_back();
            if (rtf[i] != ' ')
                --i;
        }
        benchmark::DoNotOptimize(paras.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rtf.size()));
}

void BM_RtfWrite(benchmark::State& state)
{
    const CRtfText& t = Text();
    for (auto _ : state) {
        std::string rtf = RtfWrite(t);
        benchmark::DoNotOptimize(rtf.data());
    }
}

// The least work that gives the same bytes of text: each character escaped once, paragraphs joined.
void BM_RtfWriteFloor(benchmark::State& state)
{
    const CRtfText& t = Text();
    for (auto _ : state) {
        std::string out;
        out.reserve(Rtf().size());
        for (const CRtfParagraph& p : t.Paragraphs) {
            for (const CRtfRun& r : p.Runs)
                for (char16_t c : r.Text) {
                    if (c < 0x80)
                        out += static_cast<char>(c);
                    else {
                        static const char digits[] = "0123456789abcdef";
                        out += "\\'";
                        out += digits[(c >> 4) & 15];
                        out += digits[c & 15];
                    }
                }
            out += "\\par\r\n";
        }
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfReadFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfWriteFloor)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_RtfRead", "BM_RtfReadFloor"}, {"BM_RtfWrite", "BM_RtfWriteFloor"}});
}
