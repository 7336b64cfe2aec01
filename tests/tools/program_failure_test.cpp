// What a user reads when a program cannot do its work: a write onto a full disk is one German line of the
// program's that names the file and says "Der Datenträger ist voll." (no line of a library's, nothing in English),
// and the failed write leaves nothing it made; a file that cannot be read, a folder given for a file and a GAEB file
// given for an LV are named with their true cause; without a runtime folder Qt's start neither says so nor makes one.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ProgramRuns.h"
#include "TestHome.h"

namespace {

namespace fs = std::filesystem;

using namespace programruns;

// A run whose output folder lies on a full disk.
struct FullDiskRun
{
    int rc = -1;
    std::string err;
    std::vector<std::string> left; // what is in the folder afterwards, relative to it
    int againRc = -1;              // the second command's status, run after room was made again
};

// Whether this process may give a command a small file system of its own: root, in a private mount namespace.
bool TmpfsAvailable()
{
    static const int available = [] {
        if (::geteuid() != 0)
            return 0;
        const std::string dir = testsupport::MakeTempDir("tmpfsprobe");
        std::string out;
        return testsupport::RunCommand("unshare -m --propagation private sh -c 'mount -t tmpfs -o size=64k tmpfs " +
                                           Quoted(dir) + "' 2>&1",
                                       out) == 0
                   ? 1
                   : 0;
    }();
    return available != 0;
}

// Runs command (a shell command line; "$D" is the output folder) with its standard error into a file; the folder is
// a small file system of its own filled to the last byte (in a private mount namespace, so that nothing of it shows
// outside). again, when given, runs after the filling was taken away.
FullDiskRun RunOnFullDisk(const std::string& command, const std::string& again = std::string())
{
    FullDiskRun run;
    const std::string work = testsupport::MakeTempDir("fulldisk");
    const std::string dir = work + "/voll";
    fs::create_directories(dir);
    const std::string errFile = work + "/err";
    const std::string rcFile = work + "/rc";
    const std::string leftFile = work + "/left";
    const std::string againFile = work + "/again";
    std::string script = "D=" + Quoted(dir) +
                         "; mount -t tmpfs -o size=1m,mode=0755 tmpfs \"$D\" || exit 97; "
                         "dd if=/dev/zero of=\"$D/.fill\" bs=4k status=none 2>/dev/null; ";
    script += "( " + command + " ) 2>" + Quoted(errFile) + " >/dev/null; echo $? >" + Quoted(rcFile) +
              "; (cd \"$D\" && find . -mindepth 1 ! -name .fill | sort) >" + Quoted(leftFile);
    if (!again.empty())
        script += "; rm -f \"$D/.fill\"; ( " + again + " ) >/dev/null 2>&1; echo $? >" + Quoted(againFile);
    std::string out;
    const std::string shell = "sh -c " + Quoted(script);
    // A program that hangs on the full disk fails the case instead of the run.
    testsupport::RunCommand("timeout -k 5 300 unshare -m --propagation private " + shell + " 2>&1", out);
    run.rc = std::atoi(testsupport::ReadFile(rcFile).c_str());
    run.err = testsupport::ReadFile(errFile);
    std::istringstream left(testsupport::ReadFile(leftFile));
    for (std::string line; std::getline(left, line);)
        if (line.size() > 2)
            run.left.push_back(line.substr(2)); // without "./"
    if (!again.empty())
        run.againRc = std::atoi(testsupport::ReadFile(againFile).c_str());
    return run;
}

// The lines of a program's standard error.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Words a library or the system says in English where a German cause belongs.
const char* const kEnglish[] = {"[ERROR]",  "[WARNING]",   "Error",          "error", "could not", "cannot",
                                "No space", "Write error", "QStandardPaths", "not ",  "failed",    "denied"};

TEST(FullDisk, EveryWriteSaysTheDiskIsFullInOneGermanLineNamingTheFileAndLeavesNothing)
{
    // The platform's write seam counts every write of a program (its settings', its database's), so it cannot make
    // the write of the output alone fail: a disk that is really full is taken.
    if (!TmpfsAvailable())
        GTEST_SKIP() << "a full disk needs a file system of the test's own (as root, with unshare)";
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 14u) << "a program was not built beside the test";
    const std::string in = testsupport::MakeTempDir("fullin");
    const std::string gaeb = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83";
    const std::string lv = in + "/lv.zlv";
    std::string out;
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(programs.at("lvtool"), gaeb, lv, out), 0) << out;
    const std::string delivery = in + "/lieferung.001";
    testsupport::WriteFile(delivery, "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                     "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n");
    testsupport::WriteFile(in + "/paket/Programm/lvtool.txt", std::string(20000, 'x'));
    const std::string pages = in + "/seiten";
    const std::string help = testsupport::SourceDir() + "/data/help";
    ASSERT_EQ(RunBare(programs.at("helptool"), "pages " + Quoted(help) + " " + Quoted(pages) + " Tenvaro 3.0 Hilfe",
                      testsupport::MakeTempDir("helphome"))
                  .rc,
              0);
    const std::string medium = in + "/medium";
    testsupport::WriteSmallMedium(medium, programs.at("ProductSetup"));
    const std::string home = testsupport::MakeTempDir("fullhome");
    const std::string env =
        "env HOME=" + Quoted(home) + " TENVARO_HOME=" + Quoted(home + "/tenvaro") + " QT_QPA_PLATFORM=offscreen ";
    const auto run = [&](const std::string& program, const std::string& args) {
        return env + Quoted(programs.at(program)) + " " + args;
    };

    const struct
    {
        const char* name;
        std::string command;                   // "$D" the full folder
        std::string file;                      // what the line names, below "$D"
        std::vector<std::string> mayStay = {}; // what may be left (the user's own folders, made once for good)
        std::string again = {};                // run once there is room again: must succeed
    } cases[] = {
        {"lvtool export xlsx", run("lvtool", "export " + Quoted(lv) + " \"$D/lv.xlsx\" --format xlsx"), "lv.xlsx"},
        {"lvtool export gaeb", run("lvtool", "export " + Quoted(lv) + " \"$D/lv.d83\""), "lv.d83"},
        {"lvtool import", run("lvtool", "import " + Quoted(gaeb) + " \"$D/neu.zlv\""), "neu.zlv"},
        {"lvtool print", run("lvtool", "print " + Quoted(lv) + " --mask Angebot --pdf \"$D/lv.pdf\""), "lv.pdf"},
        {"gaebtool roundtrip", run("gaebtool", "roundtrip " + Quoted(gaeb) + " \"$D/rund.d83\""), "rund.d83"},
        {"pivreltool pack", run("pivreltool", "pack " + Quoted(in + "/paket") + " \"$D/Tenvaro_305_306.pivrel\""),
         "Tenvaro_305_306.pivrel"},
        {"pivreltool keygen",
         run("pivreltool", "keygen \"$D/signatur.key\""),
         "signatur.key",
         {},
         // A new try once there is room finds no leftover of the failed one in its way.
         run("pivreltool", "keygen \"$D/signatur.key\"")},
        {"mattool import-datanorm", run("mattool", "import-datanorm " + Quoted(delivery) + " \"$D/daten.mmd\""),
         "daten.mmd"},
        {"cattool import-datanorm",
         "env HOME=\"$D/home\" TENVARO_HOME=\"$D/home\" " + Quoted(programs.at("cattool")) +
             " import-datanorm XY Rohre " + Quoted(delivery),
         "home/CommonLib/",
         {"home", "home/CommonLib"}},
        {"kalktool", run("kalktool", "--create \"$D/kalkulation.klk\""), "kalkulation.klk"},
        {"prxtool",
         run("prxtool",
             "scramble " + Quoted(testsupport::SourceDir() + "/data/PrintMasks/Angebot.txt") + " \"$D/Angebot.prx\""),
         "Angebot.prx"},
        {"helptool", run("helptool", "alias " + Quoted(help + "/Tenvaro.ali") + " \"$D/Tenvaro.ali\" " + Quoted(pages)),
         "Tenvaro.ali"},
        {"Ambrel", run("Ambrel", "/S /Source=" + Quoted(medium) + " /TargetDir=\"$D/ziel/tenvaro\""), "ziel/tenvaro/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FullDiskRun r = RunOnFullDisk(c.command, c.again);
        EXPECT_EQ(r.rc, 1) << r.err;
        // One line says it, with the file; every line is the program's own and German.
        const std::vector<std::string> lines = Lines(r.err);
        int full = 0;
        for (const std::string& line : lines) {
            if (line.find("Der Datenträger ist voll.") != std::string::npos) {
                ++full;
                EXPECT_NE(line.find("/voll/" + c.file), std::string::npos) << "the file is not named: " << line;
            }
            const std::string program = std::string(c.name).substr(0, std::string(c.name).find(' '));
            EXPECT_TRUE(line.rfind(program + ": ", 0) == 0 || line.rfind("Setup: ", 0) == 0)
                << "a line not of the program's: " << line;
            for (const char* english : kEnglish)
                EXPECT_EQ(line.find(english), std::string::npos) << english << " in: " << line;
        }
        EXPECT_EQ(full, 1) << r.err;
        // Nothing it made is left: no empty file, no lock file, no folder.
        std::vector<std::string> left;
        for (const std::string& entry : r.left)
            if (std::find(c.mayStay.begin(), c.mayStay.end(), entry) == c.mayStay.end())
                left.push_back(entry);
        EXPECT_EQ(left, std::vector<std::string>()) << r.err;
        if (!c.again.empty()) {
            EXPECT_EQ(r.againRc, 0) << "refused after the failed try";
        }
    }
}

// The cause of a file that cannot be read is the missing right to read it (never a write protection); a folder
// given where a file belongs is named a folder, an existing key file and a folder the user may not write as what
// they are. Each as the program's own German line naming the file. (Root reads and writes anything: its programs
// run here without the rights that let it pass over a file's mode.)
TEST(WrongCauses, AFileThatCannotBeReadAndAFolderGivenForAFileAreNamedAsWhatTheyAre)
{
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 14u) << "a program was not built beside the test";
    // The program as this user runs it, and as root without the rights to pass over a file's mode.
    const auto asUser = [&programs](const std::string& program, const std::string& args) {
        if (::geteuid() != 0)
            return RunBare(programs.at(program), args, testsupport::MakeTempDir("causehome"));
        return RunBare("setpriv",
                       "--bounding-set -dac_override,-dac_read_search -- " + Quoted(programs.at(program)) + " " + args,
                       testsupport::MakeTempDir("causehome"));
    };
    const std::string dir = testsupport::MakeTempDir("causes");
    for (const char* name : {"hilfe.ali", "maske.prx", "schluessel.key", "Tenvaro_305_306.pivrel", "paket.zip"}) {
        testsupport::WriteFile(dir + "/" + name, "Inhalt\n");
        ASSERT_EQ(::chmod((dir + "/" + name).c_str(), 0), 0);
    }
    const std::string folder = dir + "/ordner";
    fs::create_directories(folder);
    fs::create_directories(dir + "/seiten");
    testsupport::WriteFile(dir + "/vorhanden.key", "schon da\n");
    const std::string noRight = dir + "/zu";
    fs::create_directories(noRight);
    ASSERT_EQ(::chmod(noRight.c_str(), 0555), 0);
    const std::string readRight = "Es fehlt die Berechtigung, die Datei zu lesen.";
    const struct
    {
        const char* program;
        std::string args;
        std::string says;
    } cases[] = {
        {"helptool",
         "alias " + Quoted(dir + "/hilfe.ali") + " " + Quoted(dir + "/aus.ali") + " " + Quoted(dir + "/seiten"),
         dir + "/hilfe.ali: " + readRight},
        {"prxtool", "check " + Quoted(dir + "/maske.prx"), dir + "/maske.prx kann nicht gelesen werden: " + readRight},
        {"pivreltool", "pubkey " + Quoted(dir + "/schluessel.key"), dir + "/schluessel.key: " + readRight},
        {"pivreltool", "hash " + Quoted(dir + "/paket.zip"), dir + "/paket.zip: " + readRight},
        {"Pivrel", Quoted(dir + "/Tenvaro_305_306.pivrel") + " /Silent", "Fehler: 13 (" + readRight + ")"},
        {"mattool", "import-thb " + Quoted(folder) + " " + Quoted(dir + "/neu.mmd"),
         folder + ": Das ist ein Ordner, keine Datei."},
        {"kalktool", "--create " + Quoted(folder), folder + ": Das ist ein Ordner, keine Datei."},
        {"pivreltool", "keygen " + Quoted(folder), folder + ": Das ist ein Ordner, keine Datei."},
        {"pivreltool", "keygen " + Quoted(dir + "/vorhanden.key"),
         dir + "/vorhanden.key: Die Datei existiert bereits und wird nicht ersetzt"},
        {"pivreltool", "keygen " + Quoted(noRight + "/neu.key"), noRight + "/neu.key: Der Ordner '" + noRight + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const ProgramRun r = asUser(c.program, c.args);
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.program) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("schreibgeschützt"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("nicht gefunden"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(noRight + "/neu.key"));
    EXPECT_EQ(testsupport::ReadFile(dir + "/vorhanden.key"), "schon da\n");
    ::chmod(noRight.c_str(), 0755);
}

// Opened as an LV without a screen, a GAEB file points to the import, which reads it; lvtool says the same.
TEST(WrongCauses, AGaebFileOpenedAsAnLvPointsToTheImport)
{
    const auto programs = Programs();
    const std::string gaeb = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83";
    const std::string dir = testsupport::MakeTempDir("gaeblv");
    const std::string shot = "TENVARO_SHOT_AND_QUIT=" + Quoted(dir + "/shot.png");
    const struct
    {
        const char* program;
        std::string args;
        std::string env;
    } opens[] = {{"Tenvaro", Quoted(gaeb), shot}, {"lvtool", "tree " + Quoted(gaeb), ""}};
    for (const auto& [program, args, env] : opens) {
        SCOPED_TRACE(program);
        const ProgramRun r = RunBare(programs.at(program), args, testsupport::MakeTempDir("gaebhome"), env);
        EXPECT_NE(r.err.find("Die Datei '" + gaeb + "' ist eine GAEB-Datei und kein LV"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Datei › Import"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("beschädigt"), std::string::npos) << r.err;
    }
}

// Without XDG_RUNTIME_DIR (a session of "su -") the programs that make Qt's application object say nothing of it
// and make no folder for it in the temporary folder.
TEST(RuntimeFolder, WithoutOneNoProgramSpeaksOfItNorMakesOne)
{
    const auto programs = Programs();
    const std::string dir = testsupport::MakeTempDir("noruntime");
    std::string out;
    const std::string gaeb = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83";
    const std::string lv = dir + "/lv.zlv";
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(programs.at("lvtool"), gaeb, lv, out), 0) << out;
    const struct
    {
        const char* program;
        std::string args;
        std::string env;
    } cases[] = {
        {"lvtool", "print " + Quoted(lv) + " --mask Angebot --pdf " + Quoted(dir + "/lv.pdf"), ""},
        {"Ambrel", "/silent /Source=" + Quoted(dir + "/fehlt"), ""},
        {"Tenvaro", Quoted(lv), "TENVARO_SHOT_AND_QUIT=" + Quoted(dir + "/shot.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string temp = testsupport::MakeTempDir("tmpdir");
        ASSERT_EQ(::chmod(temp.c_str(), 0700), 0);
        const ProgramRun r = RunBare(programs.at(c.program), c.args, testsupport::MakeTempDir("rthome"),
                                     "-u XDG_RUNTIME_DIR TMPDIR=" + Quoted(temp) + " " + c.env);
        EXPECT_EQ(r.err.find("QStandardPaths"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(temp))
            made.push_back(e.path().filename().string());
        EXPECT_EQ(made, std::vector<std::string>()) << r.err;
    }
}

} // namespace
