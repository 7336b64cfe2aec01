// The fuzzing run of the set-up script: every harness reports its line whatever its end, and an input a harness
// failed on fails the whole run, named. The harnesses and the tools the script calls before them are stand-ins
// here (the real run needs a build with clang of an hour); the script itself is the one in the tree.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

void Script(const std::string& path, const std::string& body)
{
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

} // namespace

TEST(FuzzScript, EveryHarnessReportsAndAFailingInputFailsTheRunNamingIt)
{
    const std::string dir = testsupport::MakeTempDir("fuzzrun");
    const std::string tools = dir + "/tools";
    const std::string build = dir + "/build-fuzz";
    fs::create_directories(tools);
    fs::create_directories(build + "/bin");
    // The build and the checks of packages and locales pass without doing anything.
    Script(tools + "/cmake", "exit 0");
    Script(tools + "/dpkg-query", "printf 'install ok installed'");
    Script(tools + "/locale", "echo de_DE.utf8");
    const std::string harnesses = testsupport::ReadFile(testsupport::SourceDir() + "/scripts/setup.sh");
    const auto list = harnesses.find("harnesses=(");
    ASSERT_NE(list, std::string::npos);
    std::string names = harnesses.substr(list + 11, harnesses.find(')', list) - list - 11);
    // Every harness ends well but one, which leaves a failing input as libFuzzer does and exits 1.
    int count = 0;
    for (size_t at = 0; at < names.size();) {
        const size_t start = names.find_first_not_of(" \n\\", at);
        if (start == std::string::npos)
            break;
        const size_t end = names.find_first_of(" \n\\", start);
        const std::string name = names.substr(start, end - start);
        at = end == std::string::npos ? names.size() : end;
        ++count;
        Script(build + "/bin/fuzz_" + name,
               name == "runtime_files"
                   ? "for a in \"$@\"; do case $a in -artifact_prefix=*) p=${a#-artifact_prefix=};; esac; done\n"
                     "echo x > \"${p}crash-1234\"\necho 'stat::number_of_executed_units: 77'\nexit 1"
                   : "echo 'stat::number_of_executed_units: 5'\nexit 0");
    }
    ASSERT_GT(count, 10);
    std::string out;
    const int rc = testsupport::RunCommand("PATH='" + tools + "':\"$PATH\" TENVARO_FUZZ_BUILD_DIR='" + build +
                                               "' FUZZ_JOBS=3 bash '" + testsupport::SourceDir() +
                                               "/scripts/setup.sh' fuzz 1 2>&1",
                                           out);
    EXPECT_EQ(rc, 1) << out;
    for (const auto& entry : fs::directory_iterator(build + "/bin")) {
        const std::string harness = entry.path().filename().string();
        EXPECT_NE(out.find(harness + ": exit "), std::string::npos) << harness << " has no line\n" << out;
    }
    EXPECT_NE(out.find("fuzz_runtime_files: exit 1, 77 runs, 1 failing inputs"), std::string::npos) << out;
    EXPECT_NE(out.find("fuzz_runtime_files: failing input " + build + "/artifacts/runtime_files/crash-1234"),
              std::string::npos)
        << out;

    // A second run that finds nothing new ends well, although the former input is still kept.
    for (const auto& entry : fs::directory_iterator(build + "/bin"))
        Script(entry.path().string(), "echo 'stat::number_of_executed_units: 5'\nexit 0");
    EXPECT_EQ(testsupport::RunCommand("PATH='" + tools + "':\"$PATH\" TENVARO_FUZZ_BUILD_DIR='" + build +
                                          "' bash '" + testsupport::SourceDir() + "/scripts/setup.sh' fuzz 1 2>&1",
                                      out),
              0)
        << out;
}
