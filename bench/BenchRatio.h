// Side-by-side figures: the console report of a benchmark run, followed by the ratio of each of our
// benchmarks to its baseline, measured in the same run: CPU time per iteration (the benchmarks run on one
// thread, and CPU time does not count the time a busy machine gives to other processes); with repetitions,
// the median of the repetitions. A benchmark that runs its floor in its own loop, step by step beside ours (a
// page scrolled, then the floor's read of that page), reports both times itself (InLoop) and is paired with
// the name InLoopFloor gives.
#pragma once

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchratio {

// The baseline name of a benchmark that runs its floor in its own loop: pair {name, InLoopFloor(name)}.
inline std::string InLoopFloor(const std::string& name)
{
    return name + " (floor)";
}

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
        for (const Run& run : reports) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto ours = run.counters.find(kOursCounter);
            const auto floor = run.counters.find(kFloorCounter);
            if (ours != run.counters.end() && floor != run.counters.end()) {
                // Times of the run's own loop, already per iteration.
                m_runs[run.benchmark_name()].push_back(ours->second.value / 1e3);
                m_runs[InLoopFloor(run.benchmark_name())].push_back(floor->second.value / 1e3);
                continue;
            }
            m_runs[run.benchmark_name()].push_back((m_bManual ? run.real_accumulated_time : run.cpu_accumulated_time) /
                                                   static_cast<double>(run.iterations > 0 ? run.iterations : 1));
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // The names under which a benchmark that measures its floor in its own loop reports the two times (CPU
    // milliseconds per iteration, as InLoop sets them).
    static constexpr const char* kOursCounter = "ours_cpu_ms";
    static constexpr const char* kFloorCounter = "floor_cpu_ms";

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
            const bool inLoop = base == InLoopFloor(ours);
            std::printf("  %-48s  %6.2fx  (%s / %s of %s)\n", ours.c_str(), a / b, Duration(a).c_str(),
                        Duration(b).c_str(), inLoop ? "its floor in the same loop, CPU time" : base.c_str());
        }
        std::fflush(stdout);
    }

    // "12.345 ms", "0.422 us", "31.0 ns": a time in the unit that shows its digits.
    static std::string Duration(double seconds)
    {
        char text[48];
        if (seconds >= 1e-3)
            std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
        else if (seconds >= 1e-6)
            std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
        else
            std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
        return text;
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

// The CPU time of this thread, in milliseconds.
inline double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Our side and the floor measured step by step in one loop: each side's steps are timed in this thread's CPU
// time (what a busy machine gives to others is not counted), and the totals per iteration go into the
// counters the ratio report reads.
class InLoop
{
public:
    // Runs one step of ours (or of the floor) and counts its CPU time; gives what the step gives.
    template <class F> decltype(auto) Ours(F&& step) { return Timed(m_ours, std::forward<F>(step)); }
    template <class F> decltype(auto) Floor(F&& step) { return Timed(m_floor, std::forward<F>(step)); }

    double OursMs() const { return m_ours; }
    double FloorMs() const { return m_floor; }

    // Sets the two counters, per iteration of the state's loop.
    void Report(benchmark::State& state) const
    {
        const double n = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
        state.counters[RatioReporter::kOursCounter] = m_ours / n;
        state.counters[RatioReporter::kFloorCounter] = m_floor / n;
    }

private:
    template <class F> decltype(auto) Timed(double& total, F&& step)
    {
        struct Clock
        {
            double& total;
            const double start = ThreadCpuMs();
            ~Clock() { total += ThreadCpuMs() - start; }
        } clock{total};
        return step();
    }

    double m_ours = 0.0;
    double m_floor = 0.0;
};

// Large blocks from the heap, kept after they are freed: otherwise each large block is a fresh mapping whose
// pages the kernel clears on first touch, and which side pays for that depends on the order the benchmarks run
// in rather than on the code measured.
inline void StableHeap()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The ratio report followed by how our time and the floor's grow with the input: for benchmarks that run their floor
// in their own loop at a small and a large input, the time of each side at the large input against that at the small
// one, and the time per position (or per whatever the input counts) at both.
class BySizeReporter : public RatioReporter
{
public:
    struct Sizes
    {
        std::string small, large; // the benchmarks' names at the two inputs
        double smallCount, largeCount;
    };
    BySizeReporter(std::vector<std::pair<std::string, std::string>> pairs, std::vector<Sizes> sizes)
        : RatioReporter(std::move(pairs)), m_sizes(std::move(sizes))
    {
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        std::printf("\nLarge input against small (CPU time per iteration in the benchmark's loop), and the time per "
                    "position at each:\n");
        for (const Sizes& s : m_sizes) {
            for (const bool floor : {false, true}) {
                const std::string small = floor ? InLoopFloor(s.small) : s.small;
                const std::string large = floor ? InLoopFloor(s.large) : s.large;
                const double a = Seconds(small);
                const double b = Seconds(large);
                if (a <= 0 || b <= 0 || s.smallCount <= 0 || s.largeCount <= 0) {
                    std::printf("  %-48s  not measured\n", large.c_str());
                    continue;
                }
                std::printf("  %-48s  %6.2fx  (%s / %s; per position %s at %.0f, %s at %.0f)\n", large.c_str(), b / a,
                            Duration(b).c_str(), Duration(a).c_str(), Duration(b / s.largeCount).c_str(), s.largeCount,
                            Duration(a / s.smallCount).c_str(), s.smallCount);
            }
        }
        std::fflush(stdout);
    }

private:
    std::vector<Sizes> m_sizes;
};

// Runs the benchmarks with a report of ratios; returns the process exit code.
inline int RunWithReporter(int argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StableHeap();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Runs the benchmarks with the ratio report; returns the process exit code.
inline int RunWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
                         bool manualTime = false)
{
    RatioReporter reporter(std::move(pairs), manualTime);
    return RunWithReporter(argc, argv, reporter);
}

// The same with the report of BySizeReporter.
inline int RunWithRatiosBySize(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs,
                               std::vector<BySizeReporter::Sizes> sizes)
{
    BySizeReporter reporter(std::move(pairs), std::move(sizes));
    return RunWithReporter(argc, argv, reporter);
}

} // namespace benchratio
