// gaebtool as a user runs it: the dump's exact lines for a good and a broken file, and a round trip.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>

#include "GaebTestSupport.h"
#include "TestHome.h"

using namespace gaebtest;

#ifdef GAEBTOOL_PROGRAM

namespace {

// Runs the tool; returns its exit code and its standard output.
int RunTool(const std::string& args, std::string& out)
{
    out.clear();
    const std::string command = std::string(GAEBTOOL_PROGRAM) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

class GaebTool : public GaebTest
{
};

TEST_F(GaebTool, DumpPrintsProjectNodesItemsThenTheLog)
{
    const std::string file = Fixture("lots.d83");
    std::string out;
    ASSERT_EQ(RunTool("dump " + Quote(file), out), 0);
    EXPECT_EQ(out, "PROJECT\tWohnanlage Am Mühlbach\t83\n"
                   "NODE\t1\t1\tHaus A\n"
                   "NODE\t1\t2\tSanitär\n"
                   "NODE\t1.1\t3\tEntwässerung\n"
                   "ITEM\t1.1.1\t\t7\tm\t\t\tKG-Rohr DN 150 verlegen\n"
                   "ITEM\t1.1.2\t\t2\tSt\t\t\tRevisionsschacht aus Beton, Durchmesser 1000 mm, Tiefe bis 2,50 m, mit\n"
                   "NODE\t2\t2\tElektro\n"
                   "NODE\t2.1\t3\tUnterverteilung\n"
                   "ITEM\t2.1.1\t\t1\tSt\t\t\tUnterverteilung 3-reihig\n"
                   "NODE\t2\t1\tHaus B\n"
                   "NODE\t1\t2\tSanitär\n"
                   "NODE\t1.1\t3\tEntwässerung\n"
                   "ITEM\t1.1.1\t\t3.25\tm\t\t\tKG-Rohr DN 150 verlegen\n"
                   "LOG\tDatei: " +
                       file +
                       "\n"
                       "LOG\tGelesen im DOS-Zeichensatz (Codepage 850), wie gewählt\n");

    // Prices and a bid: ".D84" in the name reads the bid without a bidder selected.
    ASSERT_EQ(RunTool("dump " + Quote(Fixture("bid.d84")), out), 0);
    EXPECT_NE(out.find("ITEM\t1.1.3\t\t4\t\t4.953\t19.81\t\n"), std::string::npos) << out;
}

TEST_F(GaebTool, BrokenFileGivesItsLogLinesOnceEachAndNoTree)
{
    const std::string file = testsupport::MakeTempDir("tool") + "/broken.d83";
    Lines l;
    l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}}).Rec("11", {{3, " 1"}}).Raw("X7").Rec("33", {{3, " 1"}});
    WriteFile(file, l.Bytes());
    std::string out;
    EXPECT_EQ(RunTool("dump " + Quote(file), out), 1);
    EXPECT_EQ(out, "LOG\tDatei: " + file +
                       "\n"
                       "LOG\tGelesen im DOS-Zeichensatz (Codepage 850), wie gewählt\n"
                       "LOG\tFehler: 3\tSatz unvollständig: 2 statt 80 Zeichen\n"
                       "LOG\tFehler: 3\tUnbekannte Satzart 'X7'\n"
                       "LOG\tFehler: 4\tEnde Los (Satz 33) ohne Beginn Los (Satz 10)\n");
}

TEST_F(GaebTool, RoundTripKeepsTheTree)
{
    const std::string folder = testsupport::MakeTempDir("tool");
    struct Case
    {
        const char* file;
        const char* flags;
    };
    for (const Case& c : {Case{"lots.d83", ""}, Case{"trades.d81", " --windows"}, Case{"bid.d84", ""}}) {
        const std::string in = Fixture(c.file);
        const std::string copy = folder + "/" + c.file;
        std::string before;
        std::string after;
        std::string log;
        ASSERT_EQ(RunTool("dump " + Quote(in) + c.flags, before), 0) << c.file;
        ASSERT_EQ(RunTool("roundtrip " + Quote(in) + " " + Quote(copy) + c.flags, log), 0) << c.file << log;
        ASSERT_EQ(RunTool("dump " + Quote(copy) + c.flags, after), 0) << c.file;
        // The trees agree; only the log names another file.
        EXPECT_EQ(after.substr(0, after.find("LOG\t")), before.substr(0, before.find("LOG\t"))) << c.file;
    }
}

// A pipe given as the file is refused as the import refuses it, at once, whether something writes into it or
// not (without a writer it was waited for for ever).
TEST_F(GaebTool, APipeGivenAsTheFileIsRefusedAtOnce)
{
    const std::string dir = testsupport::MakeTempDir("gaebtool");
    const std::string fifo = dir + "/lots.d83";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string err;
    EXPECT_EQ(testsupport::RunCommand("timeout 20 " + std::string(GAEBTOOL_PROGRAM) + " dump " + Quote(fifo) +
                                          " 2>&1 >/dev/null",
                                      err),
              1)
        << err;
    EXPECT_EQ(err, "gaebtool: " + fifo +
                       ": Das ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe oder ein Socket.\n");
}

namespace {

// Runs a command line with standard output dropped; returns the exit code and what went to standard error.
int RunForErrors(const std::string& commandLine, std::string& err)
{
    return testsupport::RunCommand(commandLine + " 2>&1 >/dev/null", err);
}
} // namespace

// Every input or output problem is one line naming the file and the cause, with exit code 1; a device that
// never ends is read only up to the size limit.
TEST_F(GaebTool, InputAndOutputProblemsAreOneLineNamingTheFileAndTheCause)
{
    const std::string dir = testsupport::MakeTempDir("gaebtool");
    std::ofstream(dir + "/empty.d81");
    std::ofstream(dir + "/junk.d81") << "Dies ist keine GAEB-Datei.\nZweite Zeile\n";
    // A start record, then a record the reader refuses without a message box: the reason was only in the log.
    std::ofstream(dir + "/refused.d81", std::ios::binary)
        << "00        81LHLS-81                                           1122PPPPI90 000001\r\n0X\r\n";
    std::ofstream(dir + "/big.d81");
    std::filesystem::resize_file(dir + "/big.d81", 65u * 1024 * 1024); // sparse: no disk space taken
    const std::string good = Quote(Fixture("trades.d81"));
    const struct
    {
        std::string args;
        std::string file;
        std::string cause;
    } cases[] = {
        {"dump " + Quote(dir), dir, "ein Ordner, keine Datei"},
        {"dump /dev/zero", "/dev/zero", "keine gewöhnliche Datei"},
        {"dump " + Quote(dir + "/big.d81"), dir + "/big.d81", "größer als 64 MB"},
        {"dump " + Quote(dir + "/refused.d81"), dir + "/refused.d81",
         "Die Datei wurde nicht gelesen: Fehler in Zeile 2: Satz unvollständig: 2 statt 80 Zeichen"},
        {"dump " + Quote(dir + "/missing.d81"), dir + "/missing.d81", "Die Datei existiert nicht."},
        {"dump " + Quote(dir + "/empty.d81"), dir + "/empty.d81", "Die Datei ist leer."},
        {"dump " + Quote(dir + "/junk.d81"), dir + "/junk.d81", "keine GAEB-90-Datei"},
        {"roundtrip " + good + " " + Quote(dir + "/no/out.d81"), dir + "/no/out.d81", "existiert nicht"},
        {"roundtrip " + good + " " + Quote(dir), dir, "ein Ordner, keine Datei"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(RunForErrors(std::string(GAEBTOOL_PROGRAM) + " " + c.args, err), 1) << c.args;
        EXPECT_EQ(err, "gaebtool: " + c.file + ": " + err.substr(err.find(": ", 10) + 2)) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << c.args << " said " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

#endif
