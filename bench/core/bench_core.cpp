// Benchmarks of the formatting that every list, report and SQL statement goes through.
#include <benchmark/benchmark.h>

#include "afx/CString.h"
#include "bench/BenchInput.h"
#include "comm/Utils/ValueUtils.h"

static void BM_CStringFormat(benchmark::State& state)
{
    CString name(u"Heizkörper Typ 22");
    long line = 1234;
    double price = 1234.5678;
    for (auto _ : state) {
        CString s;
        s.Format(u"%s, %ld:\n%s %0.2f %5d%%", name, line, name, price, 42);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CStringFormat);

static void BM_FormatNumber(benchmark::State& state)
{
    double value = -1234567.891;
    for (auto _ : state) {
        CString s = FormatNumber(value, 2);
        benchmark::DoNotOptimize(s);
        value += 0.01;
    }
}
BENCHMARK(BM_FormatNumber);

static void BM_ParseNumber(benchmark::State& state)
{
    CString text(u"1.234.567,89");
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseNumber(text));
}
BENCHMARK(BM_ParseNumber);

int main(int argc, char** argv)
{
    benchinput::Say("every benchmark", "one value per call: a format of 5 values, a number of 7 digits, a text of 12 "
                                       "characters");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
