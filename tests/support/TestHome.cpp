// Per-process test environment: a private TENVARO_HOME and paths to fixtures.
#include "TestHome.h"

#include <chrono>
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
}  // namespace

void PrepareTestEnvironment()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tenvaro-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create test home");
    g_home = tmpl;
    setenv("TENVARO_HOME", g_home.c_str(), 1);
    // The calculation data goes into the home, never into the folder beside the programs of the build, which
    // every test and every program the tests start would otherwise share.
    std::filesystem::create_directories(std::filesystem::path(g_home) / "Kalkulation");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TENVARO_SOURCE_DIR", TENVARO_SOURCE_DIR_DEFAULT, 0);
    setenv("TENVARO_FIXTURES_OUTSIDE", TENVARO_FIXTURES_OUTSIDE_DEFAULT, 0);
    setenv("LC_ALL", getenv("LC_ALL") ? getenv("LC_ALL") : "C.UTF-8", 1);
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

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return in ? ss.str() : std::string("<missing>");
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

std::string XSessionTool()
{
    const char* given = getenv("TENVARO_XSESSION");
    const std::filesystem::path source(SourceDir());
    for (const std::filesystem::path& p : {given ? std::filesystem::path(given) : std::filesystem::path(),
                                          source / ".." / "shared" / "tools" / "xsession",
                                          source / ".." / ".." / "shared" / "tools" / "xsession"})
        if (!p.empty() && std::filesystem::exists(p))
            return p.lexically_normal().string();
    return {};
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
    std::ofstream(stepFile) << steps;
    std::string cmd = home.empty() ? std::string() : "TENVARO_HOME='" + home + "' ";
    cmd += "'" + XSessionTool() + "' --size 1400x1000 --out '" + shotDir + "' -- '" + program + "'";
    for (const std::string& a : args)
        cmd += " '" + a + "'";
    return cmd + " < '" + stepFile + "' 2>&1";
}

int ImportGaebWithLvTool(const std::string& lvtool, const std::string& gaeb, const std::string& lv,
                         std::string& output)
{
    return RunCommand("'" + lvtool + "' import '" + gaeb + "' '" + lv + "' --yes 2>&1", output);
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

int RunAsOtherUser(const std::function<int()>& body, const std::string& keep)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            // The test's home and files must stay usable for the other user.
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(g_home, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                const std::string path = it->path().string();
                if (!keep.empty() && path.rfind(keep, 0) == 0)
                    continue;
                if (!it->is_symlink())
                    chmod(path.c_str(), it->is_directory() ? 0777 : 0666);
            }
            chmod(g_home.c_str(), 0777);
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(90);
        }
        _exit(body());
    }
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

}  // namespace testsupport
