// Per-process test environment: a private TENVARO_HOME and paths to fixtures.
#include "TestHome.h"

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <future>
#include <stdexcept>
#include <thread>
#include <grp.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
std::string g_home;
int g_counter = 0;
const char* g_keptLine = nullptr;

void SayWhereOnCrash(int sig)
{
    if (g_keptLine != nullptr && ::write(STDERR_FILENO, g_keptLine, std::strlen(g_keptLine)) < 0) {
        // Nothing more can be said.
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
}  // namespace

void PrepareTestEnvironment()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tenvaro-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create test home");
    g_home = tmpl;
    setenv("TENVARO_HOME", g_home.c_str(), 1);
    // Every program a test starts registers itself with the desktop (its entry, the file type) in the user's data
    // folder and may make folders below the home: the test process and all it starts have a desktop of their own
    // in the test's home, so that a run leaves the user's as it was. Caches stay where they were (rebuilding a
    // font cache in every test would only cost time).
    const char* realHome = getenv("HOME");
    if (!getenv("XDG_CACHE_HOME") && realHome && *realHome)
        setenv("XDG_CACHE_HOME", (std::string(realHome) + "/.cache").c_str(), 1);
    const std::string home = g_home + "/user";
    std::filesystem::create_directories(home + "/.local/share");
    std::filesystem::create_directories(home + "/.config");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // The user's runtime folder too (the update manager's lock and socket): a run leaves none behind, and without
    // one the update manager would keep its lock in the temporary folder, where nothing removes it.
    const std::string runtime = g_home + "/run";
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // A test process that crashes leaves its folder: it says where, as a failed one does.
    static std::string keptLine;
    keptLine = "The files of this run are kept in " + g_home + "\n";
    g_keptLine = keptLine.c_str();
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        ::signal(sig, SayWhereOnCrash);
    // The calculation data goes into the home, never into the folder beside the programs of the build, which
    // every test and every program the tests start would otherwise share.
    std::filesystem::create_directories(std::filesystem::path(g_home) / "Kalkulation");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TENVARO_SOURCE_DIR", TENVARO_SOURCE_DIR_DEFAULT, 0);
    setenv("TENVARO_FIXTURES_OUTSIDE", TENVARO_FIXTURES_OUTSIDE_DEFAULT, 0);
    setenv("LC_ALL", getenv("LC_ALL") ? getenv("LC_ALL") : "C.UTF-8", 1);
}

void EndTestEnvironment(bool failed)
{
    if (getenv("TENVARO_KEEP_TEST_HOME")) {
        std::fprintf(stderr, "The files of this run are kept in %s\n", g_home.c_str());
        return;
    }
    // What a failed test left (its files, the pictures and control lists of a real-X run) is what tells why.
    if (failed) {
        std::fprintf(stderr, "The files of this run are kept in %s\n", g_home.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
}

const std::string& TestHome() { return g_home; }

bool ReturnsOnFifo(const std::string& path, const std::function<void(const std::string&)>& read, int limitSeconds)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (::mkfifo(path.c_str(), 0600) != 0)
        return false;
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread reader([&] {
        read(path);
        done.set_value();
    });
    const bool returned = ended.wait_for(std::chrono::seconds(limitSeconds)) == std::future_status::ready;
    // Free a reader that waits: on the opening (for a writer) or on the reading (for bytes or the end).
    while (ended.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        ended.wait_for(std::chrono::milliseconds(50));
    }
    reader.join();
    return returned;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void WriteSmallMedium(const std::string& medium, const std::string& productSetup)
{
    const std::string data = SourceDir() + "/data/medium";
    const auto versioned = [](std::string text) {
        for (size_t at; (at = text.find("@TENVARO_VERSION@")) != std::string::npos;)
            text.replace(at, 17, "3.0.0");
        return text;
    };
    WriteFile(medium + "/Setup/Setup.inf", versioned(ReadFile(data + "/Setup.inf")));
    WriteFile(medium + "/Setup/Setup.bmp", ReadFile(data + "/Setup.bmp"));
    WriteFile(medium + "/Setup/EULA/License_DE.txt", ReadFile(data + "/EULA/License_DE.txt"));
    WriteFile(medium + "/Tenvaro/Setup.ini", ReadFile(data + "/Setup.ini"));
    WriteFile(medium + "/Tenvaro/Tenvaro.infx", versioned(ReadFile(data + "/Tenvaro.infx")));
    WriteFile(medium + "/Tenvaro/CD.1", versioned(ReadFile(data + "/CD.1")));
    WriteFile(medium + "/Tenvaro/Setup", ReadFile(productSetup));
    ::chmod((medium + "/Tenvaro/Setup").c_str(), 0755);
    WriteFile(medium + "/Tenvaro/Files/Programm/lib/tenvaro/Programm.txt", "p");
    WriteFile(medium + "/Tenvaro/Files/Druckvorlagen/lib/tenvaro/PrintLayouts/LV.xlt", "d");
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return in ? ss.str() : std::string("<missing>");
}

std::vector<std::string> EnglishWords(const std::string& text)
{
    static const char* const english[] = {
        "a",     "the",   "and",   "or",      "of",     "with",   "without", "is",     "are",   "this",
        "that",  "its",   "from",  "into",    "for",    "each",   "every",   "when",   "which", "be",
        "by",    "not",   "only",  "it",      "as",     "to",     "on",      "at",     "if",    "then",
        "than",  "has",   "have",  "usage",   "file",   "files",  "folder",  "prints", "reads", "writes",
        "shows", "done",  "wrong", "arguments", "exit", "status", "told",    "error",  "cannot", "could",
        "no",    "yes",   "given", "unless",  "must",   "may",    "new",     "number", "text",  "page"};
    std::vector<std::string> found;
    std::string word;
    const auto take = [&] {
        for (const char* e : english)
            if (word == e)
                found.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (std::strchr(" \t\n\r()[],;:\"'.!?", c) != nullptr)
            take();
        else
            word += c;
    }
    take();
    return found;
}

std::string MakeTempDir(const std::string& stem)
{
    std::filesystem::path p = std::filesystem::path(g_home) / (stem + std::to_string(++g_counter));
    std::filesystem::create_directories(p);
    return p.string();
}

std::string OutsideFixtures()
{
    const char* env = getenv("TENVARO_FIXTURES_OUTSIDE");
    std::filesystem::path p = env ? env : "";
    if (p.empty() || !std::filesystem::is_directory(p))
        return {};
    return std::filesystem::canonical(p).string();
}

std::string SourceDir()
{
    const char* env = getenv("TENVARO_SOURCE_DIR");
    return env ? env : ".";
}

std::string XTestProgram(const std::string& builtProgram)
{
    const char* other = std::getenv("TENVARO_XTEST_PROGRAM");
    return other && *other ? std::string(other) : builtProgram;
}

std::string XSessionTool()
{
    const std::filesystem::path driver(TENVARO_XDRIVE);
    return std::filesystem::exists(driver) ? driver.string() : std::string();
}

std::string OutsideGaeb90(const std::string& name)
{
    const std::string outside = OutsideFixtures();
    return outside.empty() ? std::string() : outside + "/gaeb90/" + name;
}

std::string GuiShotsDir(const std::string& fallback)
{
    const char* shots = std::getenv("TENVARO_GUI_SHOTS");
    return shots && *shots ? std::string(shots) : fallback;
}

std::string XSessionCommand(const std::string& program, const std::vector<std::string>& args,
                            const std::string& steps, const std::string& stepFile, const std::string& shotDir,
                            const std::string& home)
{
    std::ofstream(stepFile) << XSessionConditions(steps, MakeTempDir("xprobe"));
    std::string cmd = home.empty() ? std::string() : "TENVARO_HOME='" + home + "' ";
    cmd += "'" + XSessionTool() + "' --size 1400x1000 --out '" + shotDir + "' -- '" + program + "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    return cmd + " < '" + stepFile + "' 2>&1";
}

namespace {

// A "sh" step that runs test (a shell condition) until it holds, for two minutes at most.
std::string WaitStep(const std::string& test, const std::string& failure)
{
    return "sh end=$(($(date +%s) + 120)); while [ $(date +%s) -lt $end ]; do " + test +
           " && exit 0; sleep 0.2; done; echo '" + failure + "' >&2; exit 1";
}

// W,H,X,Y as ImageMagick's WxH+X+Y.
std::string Geometry(const std::string& spec)
{
    std::vector<std::string> parts;
    std::istringstream in(spec);
    for (std::string p; std::getline(in, p, ',');)
        parts.push_back(p);
    return parts.size() == 4 ? parts[0] + "x" + parts[1] + "+" + parts[2] + "+" + parts[3] : spec;
}

std::string Expand(std::string steps, const std::string& tag, const std::function<std::string(const std::string&)>& make)
{
    const std::string open = "@" + tag + ":";
    for (size_t at = steps.find(open); at != std::string::npos; at = steps.find(open, at)) {
        const size_t from = at + open.size();
        const size_t end = steps.find('@', from);
        if (end == std::string::npos)
            break;
        const std::string made = make(steps.substr(from, end - from));
        steps.replace(at, end + 1 - at, made);
        at += made.size();
    }
    return steps;
}

}  // namespace

std::string XSessionConditions(std::string steps, const std::string& dir)
{
    const std::string probe = dir + "/probe.png";
    const auto crop = [&](const std::string& spec, const std::string& to) {
        return "import -window root '" + probe + "' 2>/dev/null && convert '" + probe + "' -crop " + Geometry(spec) +
               " +repage '" + to + "'";
    };
    // A uniform area has no standard deviation at all (not a number).
    const auto area = [&](const std::string& spec, const char* test, const char* what) {
        return WaitStep("import -window root '" + probe + "' 2>/dev/null && [ \"$(convert '" + probe + "' -crop " +
                            Geometry(spec) + " +repage -format '%[fx:(" + test + ")?1:0]' info:)\" = 1 ]",
                        "area " + spec + " never " + what);
    };
    const auto snapshot = [&](const std::string& spec) {
        std::string name = spec;
        for (char& c : name)
            if (c == ',')
                c = '_';
        return dir + "/snap_" + name + ".png";
    };
    // A step whose effect shows: the screen before it is kept, the step runs, and the screen then differs.
    steps = Expand(steps, "SEEN", [&](const std::string& step) {
        const std::string before = dir + "/seen.png", now = dir + "/seen_now.png";
        return "sh import -window root '" + before + "'\n" + step + "\n" +
               WaitStep("import -window root '" + now + "' 2>/dev/null && [ \"$(compare -metric AE '" + before +
                            "' '" + now + "' null: 2>&1)\" != 0 ]",
                        "nothing changed on the screen after: " + step);
    });
    // A step that opens another window in the place of the one with the keyboard (a page of a wizard under the same
    // name): the keyboard is then in another window.
    steps = Expand(steps, "NEWWINDOW", [&](const std::string& step) {
        const std::string before = dir + "/focus.txt";
        return "sh xdotool getwindowfocus > '" + before + "'\n" + step + "\n" +
               WaitStep("w=$(xdotool getwindowfocus 2>/dev/null) && [ \"$w\" != \"$(cat '" + before +
                            "')\" ] && xdotool getwindowname \"$w\" >/dev/null 2>&1",
                        "no other window took the keyboard after: " + step);
    });
    steps = Expand(steps, "ACTIVE", [](const std::string& pattern) {
        return WaitStep("xdotool getwindowfocus getwindowname 2>/dev/null | grep -qE -- '" + pattern + "'",
                        "no active window " + pattern);
    });
    steps = Expand(steps, "FOCUS", [](const std::string& pattern) {
        return WaitStep("{ w=$(xdotool search --onlyvisible --name '" + pattern +
                            "' 2>/dev/null | head -n 1); [ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" "
                            ">/dev/null 2>&1; xdotool getwindowfocus getwindowname 2>/dev/null | grep -qE -- '" +
                            pattern + "'; }",
                        "the window " + pattern + " did not take the focus");
    });
    steps = Expand(steps, "NOWIN", [](const std::string& pattern) {
        return WaitStep("! xdotool search --name '" + pattern + "' >/dev/null 2>&1", "still a window " + pattern);
    });
    steps = Expand(steps, "TEXT", [&](const std::string& spec) {
        return area(spec, "!isnan(standard_deviation)&&standard_deviation>0.05", "showed something");
    });
    steps = Expand(steps, "BLANK", [&](const std::string& spec) {
        return area(spec, "isnan(standard_deviation)||standard_deviation<0.05", "was blank");
    });
    steps = Expand(steps, "SNAP", [&](const std::string& spec) { return "sh " + crop(spec, snapshot(spec)); });
    steps = Expand(steps, "CHANGED", [&](const std::string& spec) {
        const std::string now = dir + "/now.png";
        return WaitStep(crop(spec, now) + " && [ \"$(compare -metric AE '" + snapshot(spec) + "' '" + now +
                            "' null: 2>&1)\" != 0 ]",
                        "area " + spec + " did not change");
    });
    steps = Expand(steps, "FILE", [](const std::string& path) {
        return WaitStep("[ -e '" + path + "' ]", "no file " + path);
    });
    // The driver's own step: it waits for the program's end (and then judges its exit status).
    const std::string ended = "ended";
    for (size_t at = steps.find("@ENDED@"); at != std::string::npos; at = steps.find("@ENDED@", at + ended.size()))
        steps.replace(at, 7, ended);
    return steps;
}

int ImportGaebWithLvTool(const std::string& lvtool, const std::string& gaeb, const std::string& lv,
                         std::string& output)
{
    return RunCommand("'" + lvtool + "' import '" + gaeb + "' '" + lv + "' --yes 2>&1", output);
}

std::string RepriceGaebBid(const std::string& bid, const std::vector<std::pair<long, long>>& prices)
{
    std::string out;
    std::istringstream in(bid);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("23", 0) == 0) {
            const std::pair<long, long> p = n < prices.size() ? prices[n] : std::pair<long, long>{-1, -1};
            ++n;
            char unit[24] = "          ";
            char total[24] = "            ";
            if (p.first >= 0)
                std::snprintf(unit, sizeof unit, "%010ld", p.first);
            if (p.second >= 0)
                std::snprintf(total, sizeof total, "%012ld", p.second);
            line.replace(11, 1, " ");
            line.replace(12, 10, unit);
            line.replace(22, 2, "  ");
            line.replace(24, 12, total);
        }
        out += line + "\n";
    }
    return out;
}

std::string GaebBidWithPriceColumns(const std::string& bid, const std::map<std::string, std::string>& columns)
{
    std::string out;
    std::istringstream in(bid);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("23", 0) == 0) {
            std::string oz = line.substr(2, 9);
            oz.erase(oz.find_last_not_of(' ') + 1);
            const auto it = columns.find(oz);
            line.replace(11, 25, it != columns.end() ? it->second : std::string(25, ' '));
        }
        out += line + "\n";
    }
    return out;
}

int RunCommand(const std::string& commandLine, std::string& output)
{
    output.clear();
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KeptModes::KeptModes()
{
    const auto keep = [&](const std::string& path) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            m_modes.emplace_back(path, static_cast<unsigned>(st.st_mode & 07777));
    };
    keep(g_home);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(g_home, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        keep(it->path().string());
    // And the folders above it: a private temporary folder (TMPDIR) is opened to be passed through.
    for (std::filesystem::path up = std::filesystem::path(g_home).parent_path(); !up.empty() && up != up.root_path();
         up = up.parent_path())
        keep(up.string());
}

KeptModes::~KeptModes()
{
    // Deepest first: a folder is closed again after what is in it.
    for (auto it = m_modes.rbegin(); it != m_modes.rend(); ++it)
        ::chmod(it->first.c_str(), static_cast<mode_t>(it->second));
}

int RunAsOtherUser(const std::function<int()>& body, const std::string& keep)
{
    // The test's home and files must stay usable for the other user while it runs; afterwards they get their
    // modes back, so that the next test finds the home as its own (a folder open to all is refused by code that
    // checks who may change it).
    const KeptModes kept;
    // The other user cannot use the test's runtime folder (it is private to this user): it gets one of its own in
    // the test's home, so that the update manager it starts keeps its lock there and not in the temporary folder,
    // where nothing removes it. That folder stays private to the other user, else it would not be used.
    const std::string otherRuntime = g_home + "/run-65534";
    if (geteuid() == 0) {
        ::mkdir(otherRuntime.c_str(), 0700);
        if (::chown(otherRuntime.c_str(), 65534, 65534) != 0 || ::chmod(otherRuntime.c_str(), 0700) != 0)
            return 90;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(g_home, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            if (!keep.empty() && path.rfind(keep, 0) == 0)
                continue;
            if (path.rfind(otherRuntime, 0) == 0)
                continue;
            if (!it->is_symlink())
                ::chmod(path.c_str(), it->is_directory() ? 0777 : 0666);
        }
        ::chmod(g_home.c_str(), 0777);
        // A folder above the home that is the test user's and closed to others (a private TMPDIR) is opened to be
        // passed through, not read or written; the other user's programs find TMPDIR unusable, as they would.
        for (std::filesystem::path up = std::filesystem::path(g_home).parent_path();
             !up.empty() && up != up.root_path(); up = up.parent_path()) {
            struct stat st{};
            if (::lstat(up.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                (st.st_mode & S_IXOTH) == 0)
                ::chmod(up.c_str(), (st.st_mode & 07777) | S_IXOTH);
        }
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(90);
            setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
        }
        _exit(body());
    }
    if (pid < 0)
        return 99;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

bool OtherUserAvailable() { return geteuid() == 0; }

ScriptServer::ScriptServer(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    static char python[] = "python3";
    argv.push_back(python);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c = 0;
    while (m_pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(fds[0]);
    m_port = std::atoi(line.c_str());
}

ScriptServer::~ScriptServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

HeldInAnotherProcess::HeldInAnotherProcess(const std::function<bool()>& hold, const std::function<bool()>& release)
{
    int ready[2];
    int go[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(go) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        const char held = hold() ? 1 : 0;
        (void)!::write(ready[1], &held, 1);
        char c = 0;
        (void)!::read(go[0], &c, 1); // a byte, or the end when the test process is gone
        ::_exit(held && (!release || release()) ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    m_release = go[1];
    char held = 0;
    m_holds = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
}

int HeldInAnotherProcess::Release()
{
    if (m_release < 0)
        return m_status;
    const char c = 1;
    (void)!::write(m_release, &c, 1);
    ::close(m_release);
    m_release = -1;
    int status = 0;
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid)
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
}

HeldInAnotherProcess::~HeldInAnotherProcess()
{
    Release();
}

}  // namespace testsupport
