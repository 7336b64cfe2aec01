// What the locks other programs hold on the machine cost ours: the same work beside another program that holds no
// lock and beside one that holds 50,000 (on files of its own, as a file server or a terminal server with many users
// holds them), paired in one run:
//  - 2,000 saves of the size "lvtool set" makes (one position's unit price, then the LV saved as the program saves
//    it), in this process: its CPU time;
//  - "lvtool import" of a D83 of 5,000 positions into a new LV, as a whole process: its CPU time;
//  - the program itself showing an LV another program holds, read-only, left alone: the share of a CPU it uses over
//    ten seconds once it is up (no ratio: it should use none either way).
// Each of the first two reports its time with the foreign locks against that without (the ratio section). Run once
// each: while the 50,000 locks stand, every program on the machine that reads the system's whole list of locks holds
// up every lock taken meanwhile, also those of the others (each save then takes about a second of waiting, not of
// CPU time); on a machine others share, TENVARO_BENCH_SAVES sets a smaller number of saves for both sides.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "bench/gaeb/GaebSamples.h"
#include "bench/lv/LvBenchHome.h"
#include "bench/lv/LvBenchSavedLv.h"
#include "bench/tools/ProgramRun.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoFileHold.h"
#include "lv/data/LVPersistanceManager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kForeignLocks = 50000;
// The saves of each side: 2,000 unless TENVARO_BENCH_SAVES says otherwise.
int SaveCount()
{
    const char* env = std::getenv("TENVARO_BENCH_SAVES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 2000;
}
constexpr long kImportPositions = 5000;

const std::string& Home()
{
    return LvBenchHome("tenvaro-foreignlocks");
}

// Another program that holds a number of locks of its own: every other byte of files of 500 locks each. It takes them
// and then becomes a program that only waits for its input to end (so that it shares no memory with this one, whose
// writes would otherwise each copy a page); the locks go with it when Want asks for another number.
class ForeignLocks
{
public:
    ~ForeignLocks() { Stop(); }
    // True when that many locks are held (0: none, and no program).
    bool Want(int count)
    {
        if (count == m_count)
            return true;
        Stop();
        return count == 0 || Start(count);
    }

private:
    bool Start(int count)
    {
        int ready[2], release[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
            return false;
        const std::string dir = Home() + "/foreign";
        fs::create_directories(dir);
        const pid_t pid = fork();
        if (pid == 0) {
            bool held = true;
            for (int file = 0; held && file * 500 < count; ++file) {
                // Kept open past the exec below: the locks stay with the process.
                const int fd = open((dir + "/locks" + std::to_string(file)).c_str(), O_RDWR | O_CREAT, 0600);
                for (int i = 0; fd >= 0 && held && i < 500 && file * 500 + i < count; ++i) {
                    struct flock lock
                    {
                    };
                    lock.l_type = F_WRLCK;
                    lock.l_whence = SEEK_SET;
                    lock.l_start = 2 * i;
                    lock.l_len = 1;
                    held = fcntl(fd, F_SETLK, &lock) == 0;
                }
                held = held && fd >= 0;
            }
            const char answer = held ? 1 : 0;
            if (write(ready[1], &answer, 1) != 1 || !held)
                _exit(1);
            dup2(release[0], 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl("/bin/cat", "cat", static_cast<char*>(nullptr));
            _exit(1);
        }
        close(ready[1]);
        close(release[0]);
        char answer = 0;
        const bool held = pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 1;
        close(ready[0]);
        m_pid = pid;
        m_release = release[1];
        m_count = count;
        if (!held)
            Stop();
        return held;
    }
    void Stop()
    {
        if (m_release >= 0)
            close(m_release);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_release = -1;
        m_count = 0;
    }

    pid_t m_pid = -1;
    int m_release = -1;
    int m_count = 0;
};

ForeignLocks& Locks()
{
    static ForeignLocks locks;
    return locks;
}

bool Beside(benchmark::State& state, int locks)
{
    if (Locks().Want(locks))
        return true;
    state.SkipWithError("the other program could not take its locks");
    return false;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The generator's LV of 112 positions, saved with its sums as the program saves an LV.
std::string SmallLv(const std::string& name)
{
    const std::string file = Home() + "/" + name;
    LvBenchSavedLv(file);
    benchinput::Say("the saves and the read-only window", benchinput::LvFile(file, 112));
    return file;
}

// 2,000 saves, each of one position's unit price and then the LV, as "lvtool set" changes and saves it.
void Saves(benchmark::State& state, int locks)
{
    if (!Beside(state, locks))
        return;
    static const std::string lv = SmallLv("saves.zlv");
    benchinput::Say("the saves", benchinput::Count(SaveCount()) + " saves on each side");
    CLVPersistanceManager pm;
    pm.Init(nullptr);
    if (!pm.OpenWorkspace(CString::FromUtf8(lv))) {
        state.SkipWithError("the LV did not open");
        return;
    }
    long price = 0;
    const auto save = [&] {
        pm.GetDatabase()->Execute(CString::Formatted(
            u"UPDATE Position SET POS_EP = %ld WHERE POS_ID = (SELECT MIN(POS_ID) FROM Position)", ++price % 1000));
        return pm.SaveWorkspace(CString::FromUtf8(lv)) == 1;
    };
    for (int i = 0; i < 20; ++i)
        save();
    for (auto _ : state) {
        const double from = ProcessCpuSeconds();
        for (int i = 0, saves = SaveCount(); i < saves; ++i)
            if (!save()) {
                state.SkipWithError("a save failed");
                return;
            }
        state.SetIterationTime(ProcessCpuSeconds() - from);
    }
    pm.CloseWorkspace();
}

void BM_SavesWithoutForeignLocks(benchmark::State& state)
{
    Saves(state, 0);
}

void BM_SavesBeside50000ForeignLocks(benchmark::State& state)
{
    Saves(state, kForeignLocks);
}

// "lvtool import" of the D83 into a new LV.
void Import(benchmark::State& state, int locks)
{
    static const std::string d83 = [] {
        const gaebsamples::Input in = gaebsamples::OfPositions(kImportPositions);
        benchinput::Say("the imports", gaebsamples::Describe(in));
        const std::string path = Home() + "/lv5000" + in.source.path.extension().string();
        return !in.bytes.empty() && gaebsamples::Write(in, path) ? path : std::string();
    }();
    if (d83.empty()) {
        state.SkipWithError("no D83 could be made");
        return;
    }
    if (!Beside(state, locks))
        return;
    const std::string target = Home() + "/import.zlv";
    for (auto _ : state) {
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm", ".bak"})
            fs::remove(target + suffix, ec);
        const double cpu = benchprogram::RunProgram({LVTOOL_PROGRAM, "import", d83, target}, nullptr);
        if (cpu < 0) {
            state.SkipWithError("lvtool import failed");
            return;
        }
        state.SetIterationTime(cpu);
    }
}

void BM_ImportWithoutForeignLocks(benchmark::State& state)
{
    Import(state, 0);
}

void BM_ImportBeside50000ForeignLocks(benchmark::State& state)
{
    Import(state, kForeignLocks);
}

#ifdef TENVARO_PROGRAM
// The CPU seconds process pid has used so far (user and system), -1 when it has ended.
double CpuOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 3 && field == "Z")
            return -1;
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double g_idleShare[2] = {-1, -1}; // without, with the foreign locks

// The program showing an LV this process holds, read-only, on Qt's offscreen platform with a home of its own: once
// it uses less than 2 % of a CPU over two seconds (it is up, or after a minute), the share it uses over ten seconds.
void IdleReadOnlyWindow(benchmark::State& state, int locks)
{
    if (!Beside(state, locks))
        return;
    static const std::string lv = SmallLv("gehalten.zlv");
    CDaoFileHold hold;
    CString heldBy;
    if (!hold.Take(CString::FromUtf8(lv), heldBy) || !hold.IsHeld()) {
        state.SkipWithError("the LV could not be held");
        return;
    }
    const std::string home = Home() + "/window" + std::to_string(locks);
    fs::create_directories(home);
    for (auto _ : state) {
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "TENVARO_HOME=" + home, "HOME=" + home};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("TENVARO_HOME=", 0) != 0 &&
                entry.rfind("HOME=", 0) != 0)
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {TENVARO_PROGRAM, lv};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("the program did not start");
            return;
        }
        const auto share = [pid](double seconds) {
            const double from = CpuOf(pid);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const double to = CpuOf(pid);
            return from < 0 || to < 0 ? -1.0 : (to - from) / seconds;
        };
        double settling = 1;
        for (int i = 0; i < 30 && settling >= 0.02; ++i)
            settling = share(2);
        const double idle = settling < 0 ? -1 : share(10);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (idle < 0) {
            state.SkipWithError("the program ended");
            return;
        }
        state.SetIterationTime(idle * 10);
        state.counters["cpu_percent"] = 100 * idle;
        g_idleShare[locks > 0 ? 1 : 0] = 100 * idle;
    }
}

void BM_IdleReadOnlyWindowWithoutForeignLocks(benchmark::State& state)
{
    IdleReadOnlyWindow(state, 0);
}

void BM_IdleReadOnlyWindowBeside50000ForeignLocks(benchmark::State& state)
{
    IdleReadOnlyWindow(state, kForeignLocks);
}
#endif

// The ratios, then the share of a CPU the idle read-only window used.
class Reporter : public benchratio::RatioReporter
{
public:
    using RatioReporter::RatioReporter;
    void Finalize() override
    {
        RatioReporter::Finalize();
#ifdef TENVARO_PROGRAM
        const auto figure = [](double percent) {
            char text[32];
            std::snprintf(text, sizeof text, percent < 0 ? "not measured" : "%.2f %%", percent);
            return std::string(text);
        };
        std::printf("\nThe program showing a held LV read-only, left alone (share of a CPU over 10 s):\n"
                    "  beside 50,000 foreign locks  %s\n  without                      %s\n",
                    figure(g_idleShare[1]).c_str(), figure(g_idleShare[0]).c_str());
        std::fflush(stdout);
#endif
    }
};

} // namespace

// All without the foreign locks first, then all beside them: the locks stand once, as short as can be.
BENCHMARK(BM_SavesWithoutForeignLocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportWithoutForeignLocks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#ifdef TENVARO_PROGRAM
BENCHMARK(BM_IdleReadOnlyWindowWithoutForeignLocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_SavesBeside50000ForeignLocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBeside50000ForeignLocks)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
#ifdef TENVARO_PROGRAM
BENCHMARK(BM_IdleReadOnlyWindowBeside50000ForeignLocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

int main(int argc, char** argv)
{
    Reporter reporter({{"BM_SavesBeside50000ForeignLocks/iterations:1/manual_time",
                        "BM_SavesWithoutForeignLocks/iterations:1/manual_time"},
                       {"BM_ImportBeside50000ForeignLocks/iterations:3/manual_time",
                        "BM_ImportWithoutForeignLocks/iterations:3/manual_time"}},
                      true);
    return benchratio::RunWithReporter(argc, argv, reporter);
}
