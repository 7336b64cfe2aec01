// Every program answers --help (and -h; the window programs also /?) with its usage on standard output and exit
// status 0 at once: without a screen, under a home of its own that stays empty (no window, no settings, no address
// book, no calculation data opened), within a limit that a program that started up instead would overrun. A call
// it does not understand ends with exit status 2 and the usage on standard error.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

// The programs built beside the test: name and file.
std::map<std::string, std::string> Programs()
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

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program with the arguments, without a screen, under a home (and settings, data and desktop folders) of its
// own; ended after 60 s (a program that starts up instead never ends by itself: status 124).
ProgramRun RunBare(const std::string& program, const std::string& args, const std::string& home)
{
    ProgramRun run;
    const std::string errFile = home + ".err";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + Quoted(home) +
                                " TENVARO_HOME=" + Quoted(home + "/tenvaro") + " XDG_DATA_HOME=" +
                                Quoted(home + "/data") + " XDG_CONFIG_HOME=" + Quoted(home + "/config") +
                                " timeout -k 5 60 " + Quoted(program) + " " + args + " </dev/null 2>" +
                                Quoted(errFile);
    run.rc = testsupport::RunCommand(command, run.out);
    run.err = testsupport::ReadFile(errFile);
    return run;
}

std::vector<std::string> Left(const std::string& home)
{
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(home))
        left.push_back(e.path().string());
    return left;
}

TEST(ProgramUsage, EveryProgramPrintsItsUsageOnHelpAndOpensNothing)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 12u) << "a program was not built beside the test";
    // What each usage names: the program's commands or switches.
    const std::map<std::string, std::vector<std::string>> names = {
        {"Tenvaro", {"Tenvaro [DATEI.zlv]", "/Edition=NAME", "Exit-Status"}},
        {"Pivrel", {"/Silent", "/Manufacturer=NAME", "/AdminMode", "Exit-Status"}},
        {"Ambrel", {"/Source=ORDNER", "/TargetDir=ORDNER", "/silent", "Exit-Status"}},
        {"lvtool", {"lvtool import", "lvtool print --catalogue ID", "lvtool set", "exit status"}},
        {"lvdump", {"lvdump --schema", "lvdump --create", "exit status"}},
        {"gaebtool", {"gaebtool dump", "gaebtool roundtrip", "--windows", "exit status"}},
        {"mattool", {"mattool import-datanorm", "mattool dump", "exit status"}},
        {"cattool", {"cattool import-datanorm", "cattool list", "exit status"}},
        {"pivreltool", {"pivreltool keygen", "pivreltool pack", "exit status"}},
        {"prxtool", {"prxtool scramble", "prxtool check", "exit status"}},
        {"daosql", {"daosql [-H] [-t] FILE", "-H", "exit status"}},
        {"helptool", {"helptool pages", "helptool alias", "exit status"}},
    };
    for (const auto& [name, file] : programs) {
        std::vector<std::string> asks = {"--help", "-h"};
        if (name == "Tenvaro" || name == "Pivrel" || name == "Ambrel")
            asks.push_back("'/?'");
        for (const std::string& ask : asks) {
            SCOPED_TRACE(name + " " + ask);
            const std::string home = testsupport::MakeTempDir("usage");
            const ProgramRun run = RunBare(file, ask, home);
            EXPECT_EQ(run.rc, 0) << run.err;
            EXPECT_EQ(run.err, "");
            for (const std::string& word : names.at(name))
                EXPECT_NE(run.out.find(word), std::string::npos) << word << "\n" << run.out;
            EXPECT_EQ(Left(home), std::vector<std::string>()) << "written under the home";
        }
    }
}

TEST(ProgramUsage, ACallAProgramDoesNotUnderstandEndsWithStatusTwoAndTheUsage)
{
    const auto programs = Programs();
    for (const auto& [name, file] : programs) {
        std::vector<std::string> calls = {"--no-such-option"};
        if (name == "Tenvaro" || name == "Pivrel" || name == "Ambrel")
            calls.push_back("/KeinSchalter");
        for (const std::string& call : calls) {
            SCOPED_TRACE(name + " " + call);
            const std::string home = testsupport::MakeTempDir("wrong");
            const ProgramRun run = RunBare(file, call, home);
            EXPECT_EQ(run.rc, 2) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find(name == "Tenvaro" || name == "Pivrel" || name == "Ambrel" ? "Aufruf: " : "usage"),
                      std::string::npos)
                << run.err;
            if (name == "Tenvaro" || name == "Pivrel" || name == "Ambrel" || name == "lvtool" || name == "gaebtool") {
                EXPECT_NE(run.err.find(call), std::string::npos) << "the wrong option is named\n" << run.err;
            }
        }
    }
}

// The commands' own help: lvtool set says where its field names come from, lvtool print lists its options, lvtool
// export the options of each format's page.
TEST(ProgramUsage, LvtoolsCommandsExplainTheirNames)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.count("lvtool"), 1u);
    const struct
    {
        const char* args;
        std::vector<std::string> says;
    } cases[] = {
        {"set --help", {"table Position", "lvdump --schema", "POS_Quantity ", "POS_EP ", "POS_TextType ", "number"}},
        {"print --help",
         {"--catalogue ID (--pdf OUT.pdf | --text OUT.txt)", "MitDeckblatt=", "NurKurztext=", "StartSeite=",
          "GanzesLV=", "MitIdealBieter=", "AddressIdx=", "names in any case"}},
        {"export --help", {"NurKurztext=", "Anfrageart=", "TB|AN|BE", "in any case"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string home = testsupport::MakeTempDir("cmdhelp");
        const ProgramRun run = RunBare(programs.at("lvtool"), c.args, home);
        EXPECT_EQ(run.rc, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const std::string& word : c.says)
            EXPECT_NE(run.out.find(word), std::string::npos) << word << "\n" << run.out;
    }
}

} // namespace
