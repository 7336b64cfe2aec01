// Side-by-side figures: the console report of a benchmark run, followed by the ratio of each of our
// benchmarks to its baseline, measured in the same run: CPU time per iteration (the benchmarks run on one
// thread, and CPU time does not count the time a busy machine gives to other processes); with repetitions,
// the median of the repetitions.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchratio {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Each pair names our benchmark and its baseline as Google Benchmark prints them.
    // With manualTime the figures are the times the benchmarks report themselves (UseManualTime), for work
    // measured outside this process, such as the CPU time of a program run.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, bool manualTime = false)
        : m_pairs(std::move(pairs)), m_bManual(manualTime)
    {
    }

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                m_runs[run.benchmark_name()].push_back(
                    (m_bManual ? run.real_accumulated_time : run.cpu_accumulated_time) /
                    static_cast<double>(run.iterations > 0 ? run.iterations : 1));
        ConsoleReporter::ReportRuns(reports);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf(m_bManual ? "\nRatios (ours / baseline, time each reports per iteration):\n"
                              : "\nRatios (ours / baseline, CPU time per iteration):\n");
        for (const auto& [ours, base] : m_pairs) {
            const double a = Seconds(ours);
            const double b = Seconds(base);
            if (a <= 0 || b <= 0) {
                std::printf("  %-48s  not measured (beside %s)\n", ours.c_str(), base.c_str());
                continue;
            }
            std::printf("  %-48s  %6.2fx  (%.3f ms / %.3f ms of %s)\n", ours.c_str(), a / b, a * 1e3, b * 1e3,
                        base.c_str());
        }
        std::fflush(stdout);
    }

    double Seconds(const std::string& name) const
    {
        const auto it = m_runs.find(name);
        if (it == m_runs.end() || it->second.empty())
            return 0.0;
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    bool m_bManual = false;
    std::map<std::string, std::vector<double>> m_runs;
};

// Large blocks from the heap, kept after they are freed: otherwise each large block is a fresh mapping whose
// pages the kernel clears on first touch, and which side pays for that depends on the order the benchmarks run
// in rather than on the code measured.
inline void StableHeap()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Runs the benchmarks with the ratio report; returns the process exit code.
inline int RunWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
                         bool manualTime = false)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StableHeap();
    RatioReporter reporter(std::move(pairs), manualTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace benchratio
