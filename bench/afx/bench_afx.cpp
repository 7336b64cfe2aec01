// The platform layer beside the standard library and plain loops, in one run:
// - appending 1,000,000 elements to a CArray (and to a CArrayEx, grow-by 8) of a record type and of CString,
//   beside std::vector of the same type;
// - decoding 10 MB of code-page-850 and cp1252 text with MultiByteToWideChar, beside a plain table loop.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "afx/AfxColl.h"
#include "afx/CString.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "win32/CodePage.h"

namespace {

// Each append benchmark adds this many elements per iteration, and SetItemsProcessed multiplies it
// by the iterations, so items per second compare directly across the array and vector runs.
constexpr int kElements = 1000000;

// A record as the suite's lists hold them: numbers and a few texts.
struct Record
{
    LONG Id = 0;
    double Quantity = 0;
    double Price = 0;
    CString Number;
    CString Unit;
    CString Text;
};

// The texts are the same for every i and only the numbers vary with i; the text holds a non-ASCII
// letter, so the CStrings do not carry plain ASCII only.
Record MakeRecord(int i)
{
    Record r;
    r.Id = i;
    r.Quantity = i * 0.5;
    r.Price = 12.5;
    r.Number = u"01.02.0030";
    r.Unit = u"St";
    r.Text = u"Heizkörper Typ 22, 600 x 1000 mm";
    return r;
}

// The letter after "Position " cycles through A to Z with i: i = 0 gives A, i = 27 gives B,
// repeated to a run of 8.
CString MakeText(int i)
{
    return CString(u"Position ") + CString(static_cast<char16_t>(u'A' + i % 26), 8);
}

// Runs f once untimed (the heap grows to its size), then times it.
template <class F> void Measure(benchmark::State& state, F f)
{
    // StableHeap, called by RunWithRatios before the run, keeps freed large blocks, so this
    // untimed call leaves the heap at full size and the timed calls do not pay for growing it.
    f();
    for (auto _ : state)
        f();
    state.SetItemsProcessed(state.iterations() * kElements);
}

template <class Array, class Make> void AppendArray(benchmark::State& state, Make make)
{
    // The container is built and destroyed inside each call, so every iteration appends from empty
    // and pays its own growth and the destruction of all its elements.
    Measure(state, [&] {
        Array a;
        for (int i = 0; i < kElements; ++i)
            a.Add(make(i));
        // Keeps the compiler from dropping the appends, as the container is never read.
        benchmark::DoNotOptimize(a.GetData());
    });
}

template <class T, class Make> void AppendVector(benchmark::State& state, Make make)
{
    Measure(state, [&] {
        std::vector<T> v;
        for (int i = 0; i < kElements; ++i)
            v.push_back(make(i));
        benchmark::DoNotOptimize(v.data());
    });
}

void BM_CArrayRecord(benchmark::State& s)
{
    AppendArray<CArray<Record>>(s, MakeRecord);
}
void BM_CArrayExRecord(benchmark::State& s)
{
    // Paired in main with the same vector run as BM_CArrayRecord, so both array types' ratios
    // share one baseline.
    AppendArray<CArrayEx<Record>>(s, MakeRecord);
}
void BM_VectorRecord(benchmark::State& s)
{
    AppendVector<Record>(s, MakeRecord);
}
void BM_CStringArray(benchmark::State& s)
{
    AppendArray<CStringArray>(s, MakeText);
}
void BM_VectorCString(benchmark::State& s)
{
    AppendVector<CString>(s, MakeText);
}

// Named elements, copied in.
void BM_CArrayRecordCopy(benchmark::State& state)
{
    // One record is built outside the timed calls and copied by each append, so the loop measures
    // copies of a named element rather than the building of a new record each time.
    const Record r = MakeRecord(1);
    Measure(state, [&] {
        CArray<Record> a;
        for (int i = 0; i < kElements; ++i)
            a.Add(r);
        benchmark::DoNotOptimize(a.GetData());
    });
}
void BM_VectorRecordCopy(benchmark::State& state)
{
    const Record r = MakeRecord(1);
    Measure(state, [&] {
        std::vector<Record> v;
        for (int i = 0; i < kElements; ++i)
            v.push_back(r);
        benchmark::DoNotOptimize(v.data());
    });
}

BENCHMARK(BM_CArrayRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CArrayExRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CArrayRecordCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorRecordCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CStringArray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorCString)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------------------------
// Code pages

constexpr size_t kTextBytes = 10 * 1024 * 1024;

// 10 MB of real text: the GAEB files of the outside samples repeated (German text in code page 850; read as cp1252
// they have the same share of bytes above 127), else the project's own GAEB fixtures repeated; said once.
const std::string& Text()
{
    // Built once, on first use by whichever code-page benchmark runs first; later runs share the
    // same text.
    static const std::string text = [] {
        std::string seed;
        std::string from;
        std::filesystem::path folder = benchinput::OutsideFolder("gaeb90");
        from = "GAEB files of the outside samples";
        // An empty path from OutsideFolder is taken as the outside samples being absent, and the
        // project's fixtures are read instead.
        if (folder.empty()) {
            folder = benchinput::ProjectFixtures("exchange/formats/fixtures");
            from = "GAEB fixtures of the project's own (the outside samples are absent)";
        }
        std::error_code ec;
        int files = 0;
        // The error_code form turns a missing folder into an empty iteration instead of an
        // exception; the empty seed below then ends the program.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
            std::string ext = e.path().extension().string();
            for (char& c : ext)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The extension includes its dot, so this takes four-character extensions whose second
            // and third characters, upper-cased, are D and 8: ".d83" and ".D81" pass, ".x83" and
            // ".D8" do not.
            if (ext.size() != 4 || ext[1] != 'D' || ext[2] != '8')
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            seed.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ++files;
        }
        std::string out;
        // Without input the code-page runs would decode nothing, so the program stops with exit
        // code 1 instead.
        if (seed.empty()) {
            std::fprintf(stderr, "bench_afx: no GAEB files in %s\n", folder.c_str());
            std::exit(1);
        }
        out.reserve(kTextBytes);
        // Whole copies of the seed are appended and the last one is cut to the remaining room, so
        // the text ends at exactly kTextBytes: a 3 MB seed gives three copies and 1 MB of a
        // fourth.
        while (out.size() < kTextBytes)
            out.append(seed, 0, std::min(seed.size(), kTextBytes - out.size()));
        benchinput::Say("the code-page runs", benchinput::Bytes(out.size()) + " of text: " + std::to_string(files) +
                                                  " " + from + ", " + benchinput::Bytes(seed.size()) +
                                                  " together, repeated");
        return out;
    }();
    return text;
}

// The table of a page, as data; the loop in PlainDecode is the baseline's own.
std::vector<char16_t> TableOf(UINT page)
{
    // Each byte value 0 to 255 is decoded in one call, so index b of the table holds the page's
    // character for byte b.
    std::vector<char16_t> t(256);
    char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = static_cast<char>(b);
    MultiByteToWideChar(page, 0, bytes, 256, t.data(), 256);
    return t;
}

void Ours(benchmark::State& state, UINT page)
{
    const std::string& text = Text();
    // One output unit per input byte is enough, as code pages 850 and 1252 are single-byte pages;
    // the buffer is allocated once, outside the timed loop.
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        const int n = MultiByteToWideChar(page, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                          static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
        // Makes the writes into out count as observed, so the decoding cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void PlainDecode(benchmark::State& state, UINT page)
{
    const std::string& text = Text();
    const std::vector<char16_t> table = TableOf(page);
    std::u16string out(text.size(), u'\0');
    for (auto _ : state) {
        // Bytes are read as unsigned so that those above 127 index entries 128 to 255 of the table
        // rather than a negative position.
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        char16_t* d = out.data();
        for (size_t i = 0, n = text.size(); i < n; ++i)
            d[i] = table[p[i]];
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_DecodeCp850(benchmark::State& s)
{
    Ours(s, 850);
}
void BM_PlainCp850(benchmark::State& s)
{
    PlainDecode(s, 850);
}
void BM_DecodeCp1252(benchmark::State& s)
{
    Ours(s, 1252);
}
void BM_PlainCp1252(benchmark::State& s)
{
    PlainDecode(s, 1252);
}
// The whole-text form allocates its result.
void BM_CodePageToString850(benchmark::State& state)
{
    for (auto _ : state) {
        // Paired in main with the plain 850 decode, so its ratio includes allocating each result
        // string on top of the decoding.
        CString s = CodePageToString(850, Text());
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Text().size()));
}

BENCHMARK(BM_DecodeCp850)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCp850)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCp1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCp1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodePageToString850)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Printed once before the run; the record's size in bytes depends on the size of CString on
    // this platform.
    benchinput::Say("the array runs", benchinput::Count(kElements) + " elements appended (a record of " +
                                          std::to_string(sizeof(Record)) + " bytes, or a CString)");
    // Each pair is ours, then its baseline; two pairs share BM_VectorRecord and two share
    // BM_PlainCp850.
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_CArrayRecord", "BM_VectorRecord"},
                                      {"BM_CArrayExRecord", "BM_VectorRecord"},
                                      {"BM_CArrayRecordCopy", "BM_VectorRecordCopy"},
                                      {"BM_CStringArray", "BM_VectorCString"},
                                      {"BM_DecodeCp850", "BM_PlainCp850"},
                                      {"BM_DecodeCp1252", "BM_PlainCp1252"},
                                      {"BM_CodePageToString850", "BM_PlainCp850"}});
}
