// Program benchmarks: start-up to the shown main window (in process) beside a bare Qt main window with a menu,
// toolbar and status bar; peak memory of the program with a 20,000-position LV open (a child process that opens
// the file from its command line) beside a bare Qt program that reads every position of the same file with
// plain SQLite.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "LvFixture.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "hollix/Edition.h"
#include "hollix/ui/DynSplashWnd.h"
#include "lv/app/LVApp.h"
#include "lv/data/LvShell.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace {

struct TempHome
{
    // mkdtemp replaces the XXXXXX in place, so the path is built in a writable string first; a
    // failure aborts, as every benchmark needs this folder.
    TempHome()
    {
        path = (fs::temp_directory_path() / "tenvaro-appbench-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        program = path + "/program/";
        // The program folder is laid out with a Kalkulation subfolder and a data.ppx edition file,
        // and the variables below point home, install folder and XDG data into this tree, so runs
        // leave nothing outside it.
        fs::create_directories(program + "Common Files/Kalkulation");
        std::FILE* f = std::fopen((program + "data.ppx").c_str(), "w");
        std::fputs("[Edition ZanvikKestrane14]\nVersion=ZanvikLV\n", f);
        std::fclose(f);
        setenv("TENVARO_HOME", (path + "/home").c_str(), 1);
        setenv("TENVARO_INSTALL_DIR", program.c_str(), 1);
        setenv("XDG_DATA_HOME", (path + "/xdg").c_str(), 1);
        setenv("TENVARO_NO_SPLASH", "1", 1);
    }
    ~TempHome()
    {
        // The error_code form keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
    std::string program;
};

const TempHome& Home()
{
    // Built on first call and destroyed at program exit, so the tree is removed only after all
    // benchmarks have run.
    static const TempHome home;
    return home;
}

void Pump()
{
    // Several rounds let events posted while earlier ones were handled also run before the timing
    // stops.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void BM_StartupToMainWindow(benchmark::State& state)
{
    Home();
    benchinput::Say("BM_StartupToMainWindow", "none (the program starts without a file)");
    CPromptScript prompts;
    for (auto _ : state) {
        Edition::Reset();
        auto app = std::make_unique<CLVApp>();
        if (!app->InitInstance()) {
            state.SkipWithError("start-up failed");
            return;
        }
        Pump();
        // The shutdown is left out of the time, so the figure covers start-up to the shown window
        // only; the pump after reset lets teardown events run before the next start.
        state.PauseTiming();
        app->ExitInstance();
        app.reset();
        Pump();
        state.ResumeTiming();
    }
}
// Iterations(10) makes Google Benchmark name the run BM_StartupToMainWindow/iterations:10, the
// name under which main pairs it.
BENCHMARK(BM_StartupToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareQtMainWindow(benchmark::State& state)
{
    for (auto _ : state) {
        auto w = std::make_unique<QMainWindow>();
        w->menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Neu"));
        w->addToolBar(QStringLiteral("Werkzeuge"))->addAction(QStringLiteral("Öffnen"));
        w->statusBar()->showMessage(QStringLiteral("Bereit"));
        w->resize(1150, 900);
        w->show();
        Pump();
        state.PauseTiming();
        w.reset();
        Pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareQtMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

const std::string& BigLv()
{
    // Created once on first use; the program folder is set before the fixture file is written.
    static const std::string path = [] {
        std::string p = Home().path + "/gross.zlv";
        LvPlainShell().SetProgramFolder(CString::FromUtf8(Home().program));
        LvFixtureCreate(CString::FromUtf8(p), LvFixtureForPositions(20000));
        benchinput::Say("BM_PeakMemoryWith20000Positions", benchinput::LvFile(p, 20000));
        return p;
    }();
    return path;
}

// Runs a child and answers its peak resident memory in bytes (0 when it failed).
long PeakOfChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env)
{
    pid_t pid = fork();
    // In the child: set the environment, then replace the process with argv[0]; _exit(127) runs
    // only when execv fails, and that non-zero status makes the parent answer 0.
    if (pid == 0) {
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 also gives the child's resource use; an abnormal end or a non-zero exit counts as
    // failure.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 0;
    // On Linux ru_maxrss is in kilobytes: 150,000 gives 153,600,000 bytes.
    return usage.ru_maxrss * 1024L;
}

void BM_PeakMemoryWith20000Positions(benchmark::State& state)
{
    const std::string lv = BigLv();
    long program = 0;
    long bare = 0;
    for (auto _ : state) {
        program = PeakOfChild({TENVARO_PROGRAM, lv},
                              {{"QT_QPA_PLATFORM", "offscreen"}, {"TENVARO_SHOT_AND_QUIT", Home().path + "/shot.png"}});
        // The baseline reruns this same binary through /proc/self/exe with --bare-open, which main
        // sends to BareOpen before any benchmark set-up.
        bare = PeakOfChild({"/proc/self/exe", "--bare-open", lv}, {{"QT_QPA_PLATFORM", "offscreen"}});
    }
    if (program == 0 || bare == 0) {
        state.SkipWithError("a child failed");
        return;
    }
    // Peak memory goes into counters rather than into the ratio report, which pairs only times.
    state.counters["program_MB"] = static_cast<double>(program) / (1024.0 * 1024.0);
    state.counters["bare_MB"] = static_cast<double>(bare) / (1024.0 * 1024.0);
    state.counters["ratio"] = static_cast<double>(program) / static_cast<double>(bare);
}
// One iteration, so each child runs once per side.
BENCHMARK(BM_PeakMemoryWith20000Positions)->Unit(benchmark::kMillisecond)->Iterations(1);

// The baseline child: a bare Qt window and every position row of the file read with plain SQLite.
int BareOpen(int argc, char** argv, const char* file)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(1150, 900);
    w.show();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Position", -1, &st, nullptr);
    long rows = 0;
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(st);
    sqlite3_close(db);
    QApplication::processEvents();
    // A file with no position rows exits 1, so the parent records a failure rather than the peak
    // of an empty read.
    return rows > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before QApplication and benchmark initialisation, so the child runs only the bare
    // open.
    if (argc == 3 && std::string(argv[1]) == "--bare-open")
        return BareOpen(argc, argv, argv[2]);
    // The last argument 0 keeps a platform the caller already set; otherwise the benchmarks run
    // offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application object must exist before the benchmarks create windows, and it lives until
    // the run ends.
    QApplication app(argc, argv);
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_StartupToMainWindow/iterations:10", "BM_BareQtMainWindow/iterations:10"}});
}
