// Per-process test environment: a private TENVARO_HOME and paths to fixtures.
#include "TestHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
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
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TENVARO_SOURCE_DIR", TENVARO_SOURCE_DIR_DEFAULT, 0);
    setenv("TENVARO_FIXTURES_OUTSIDE", TENVARO_FIXTURES_OUTSIDE_DEFAULT, 0);
    setenv("LC_ALL", getenv("LC_ALL") ? getenv("LC_ALL") : "C.UTF-8", 1);
}

const std::string& TestHome() { return g_home; }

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

}  // namespace testsupport
