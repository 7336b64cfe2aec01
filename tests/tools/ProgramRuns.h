// Runs of the programs built beside the tests of this folder, as a newcomer starts them: without a screen, under a
// home of their own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestHome.h"

namespace programruns {

// The programs built beside the test: name and file.
inline std::map<std::string, std::string> Programs()
{
    std::map<std::string, std::string> programs;
    const std::string list = USAGE_PROGRAMS;
    size_t at = 0;
    while (at < list.size()) {
        const size_t bar = list.find('|', at);
        const std::string entry = list.substr(at, bar - at);
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            programs[entry.substr(0, eq)] = entry.substr(eq + 1);
        at = bar == std::string::npos ? list.size() : bar + 1;
    }
    return programs;
}

struct ProgramRun
{
    int rc = -1;
    std::string out;
    std::string err;
};

inline std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program with the arguments, without a screen, under a home (and settings, data and desktop folders) of its
// own; ended after 60 s (a program that starts up instead never ends by itself: status 124). env goes to env(1)
// before the home's variables ("-u NAME" takes one away).
inline ProgramRun RunBare(const std::string& program, const std::string& args, const std::string& home,
                          const std::string& env = std::string())
{
    ProgramRun run;
    const std::string errFile = home + ".err";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + env +
                                " HOME=" + Quoted(home) + " TENVARO_HOME=" + Quoted(home + "/tenvaro") +
                                " XDG_DATA_HOME=" + Quoted(home + "/data") +
                                " XDG_CONFIG_HOME=" + Quoted(home + "/config") + " timeout -k 5 60 " + Quoted(program) +
                                " " + args + " </dev/null 2>" + Quoted(errFile);
    run.rc = testsupport::RunCommand(command, run.out);
    run.err = testsupport::ReadFile(errFile);
    return run;
}

// Everything below the folder.
inline std::vector<std::string> Left(const std::string& home)
{
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
        left.push_back(e.path().string());
    return left;
}

} // namespace programruns
