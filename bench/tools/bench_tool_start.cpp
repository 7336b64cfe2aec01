// Start of the command-line tools: a whole "lvtool tree" of a small LV (the generator's LV of 112 positions) as a
// process, beside a C program that opens the same SQLite file, reads the same rows and prints the same lines. Each
// figure is the CPU time of the program run (user and system, from its exit status), start-up included; the
// floor's output is checked against the tool's before the runs are timed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/lv/LvBenchHome.h"
#include "bench/lv/LvBenchSavedLv.h"
#include "bench/tools/ProgramRun.h"

extern char** environ;

namespace {

using benchprogram::RunProgram;

const std::string& SmallLv()
{
    static const std::string path = [] {
        const std::string file = LvBenchHome("tenvaro-toolbench") + "/klein.zlv";
        // Saved with its sums: both sides read the stored sums.
        LvBenchSavedLv(file);
        benchinput::Say("every benchmark", benchinput::LvFile(file, 112));
        return file;
    }();
    return path;
}

void TimeProgram(benchmark::State& state, const std::vector<std::string>& args)
{
    for (auto _ : state) {
        const double cpu = RunProgram(args, nullptr);
        if (cpu < 0) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
}

void BM_LvtoolTree(benchmark::State& state)
{
    TimeProgram(state, {LVTOOL_PROGRAM, "tree", SmallLv()});
}

void BM_LvtoolUsageOnly(benchmark::State& state)
{
    // The tool started and ended without a command: what loading the program costs alone. It exits with 2.
    for (auto _ : state) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(LVTOOL_PROGRAM), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (rc != 0 || wait4(pid, &status, 0, &usage) != pid) {
            state.SkipWithError("the program did not run");
            return;
        }
        state.SetIterationTime(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    }
}

void BM_SqliteTreeFloor(benchmark::State& state)
{
    std::string tool, floor;
    if (RunProgram({LVTOOL_PROGRAM, "tree", SmallLv()}, &tool) < 0 ||
        RunProgram({LVTREE_FLOOR_PROGRAM, SmallLv()}, &floor) < 0 || tool.empty() || tool != floor) {
        std::fprintf(stderr, "lvtool tree:\n%s\nfloor:\n%s\n", tool.c_str(), floor.c_str());
        state.SkipWithError("the floor does not print what lvtool tree prints");
        return;
    }
    TimeProgram(state, {LVTREE_FLOOR_PROGRAM, SmallLv()});
}

} // namespace

BENCHMARK(BM_LvtoolTree)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LvtoolUsageOnly)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteTreeFloor)->UseManualTime()->Iterations(20)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(
        argc, argv,
        {{"BM_LvtoolTree/iterations:20/repeats:3/manual_time", "BM_SqliteTreeFloor/iterations:20/repeats:3/manual_time"},
         {"BM_LvtoolUsageOnly/iterations:20/repeats:3/manual_time",
          "BM_SqliteTreeFloor/iterations:20/repeats:3/manual_time"}},
        true);
}
