// mattool's VDI commands on our own file: import, compile, call.
#include <gtest/gtest.h>
#ifdef TV_MATTOOL
#include <cstdio>
#include <string>
#include "TestHome.h"

namespace {

// Runs mattool with the arguments; its standard output, and the exit code in rc.
std::string Tool(const std::string& args, int& rc)
{
    // Standard error is sent to /dev/null inside the command, so the returned text holds only what
    // mattool writes to standard output.
    std::string out;
    FILE* p = popen((std::string(TV_MATTOOL) + " " + args + " 2>/dev/null").c_str(), "r");
    char buf[4096];
    std::size_t n;
    // fread returns 0 at end of output, which ends the loop; a short read is appended as far as it
    // goes.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose hands back the wait status of the shell; rc becomes -1 when the tool did not exit
    // normally, for example when a signal ended it.
    const int status = pclose(p);
    rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

} // namespace

// Imports the radiator fixture, compiles each function of the product and calls two of them; the
// checks show exit code 0 on success, 1 when a run or file fails and 2 for a bad option or
// argument.
TEST(MatToolVdi, ImportCompileAndCall)
{
    const std::string dir = testsupport::MakeTempDir("mattool");
    const std::string mmd = dir + "/radiator.mmd";
    const std::string vdi = testsupport::SourceDir() + "/tests/material/vdi/fixtures/radiator.vdi";
    int rc = -1;
    // Each path is wrapped in single quotes because the whole line goes through the shell.
    EXPECT_EQ(Tool("import-vdi '" + vdi + "' '" + mmd + "'", rc), "VDI-Heizkoerper-2: Produktteil 6, 30 Datensätze\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Tool("vdi-compile '" + mmd + "'", rc), "VDI-Heizkoerper-2/100-1/110-1\tLEISTUNGJEMM\tOK\n"
                                                     "VDI-Heizkoerper-2/100-1/110-1\tNORMLEISTUNG\tOK\n"
                                                     "VDI-Heizkoerper-2/100-1/110-1\tBEZEICHNUNG\tOK\n"
                                                     "VDI-Heizkoerper-2/100-1/110-1\tTGA_810\tOK\n");
    EXPECT_EQ(rc, 0);
    // The arguments are the file, the variant key, the function name and then one value per
    // parameter; the output lists the result and then each parameter with its value after the
    // call.
    EXPECT_EQ(Tool("vdi-call '" + mmd + "' 1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3 tga_810 x ''", rc),
              "result = 1\nCODE = 'x'\nTEXT = '810;1;K000;Typ 10'\n");
    EXPECT_EQ(rc, 0);
    // 1000 mm with TYP 2 gives 937.5: 0.75 W/mm for this variant, times 1000, times the factor
    // 1.25.
    EXPECT_EQ(Tool("vdi-call '" + mmd + "' 1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3 Normleistung 1000 2", rc),
              "result = 937.5\nLAENGE = 1000\nTYP = 2\n");
    // The earlier rules group 0.75 * 1000 * 1.25 from the right; here the result is the same.
    EXPECT_EQ(
        Tool("vdi-call --earlier-rules '" + mmd + "' 1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3 Normleistung 1000 2", rc),
        "result = 937.5\nLAENGE = 1000\nTYP = 2\n");
    // An unknown option is a usage error and gives 2, not 1.
    Tool("vdi-compile --other '" + mmd + "'", rc);
    EXPECT_EQ(rc, 2);
    // Problems: a function that stops, a wrong argument, a missing file, a variant without product.
    Tool("vdi-call '" + mmd + "' 1-1-?-7 Normleistung 1000 2", rc);
    EXPECT_EQ(rc, 1);
    // "x" where a number is expected is refused as a wrong argument, with code 2.
    Tool("vdi-call '" + mmd + "' 1-1 Normleistung x 2", rc);
    EXPECT_EQ(rc, 2);
    Tool("vdi-call '" + mmd + "' 9-1 Normleistung 1 2", rc);
    EXPECT_EQ(rc, 1);
    Tool("import-vdi '" + dir + "/missing.vdi' '" + dir + "/x.mmd'", rc);
    EXPECT_EQ(rc, 1);
}

// Writes a small VDI file with CRLF line ends: a part record, 100 and 110 records, a 600 record
// and two 610 records, the second of which uses an undeclared X.
TEST(MatToolVdi, CompileReportsTheMessageWithItsLine)
{
    const std::string dir = testsupport::MakeTempDir("mattool");
    const std::string vdi = dir + "/bad.vdi";
    FILE* f = std::fopen(vdi.c_str(), "wb");
    std::fputs("010;4;1\r\n100;1;a\r\n110;2;b\r\n600;1;INTEGER FUNCTION Gut()\r\n"
               "610;1;INTEGER FUNCTION Gut()\r\n610;1;Gut = 1\r\n610;1;END FUNCTION Gut\r\n"
               "610;2;INTEGER FUNCTION Schlecht()\r\n610;2;Schlecht = X + 1\r\n610;2;END FUNCTION Schlecht\r\n",
               f);
    std::fclose(f);
    int rc = -1;
    Tool("import-vdi '" + vdi + "' '" + dir + "/bad.mmd'", rc);
    ASSERT_EQ(rc, 0);
    // The failing function is named with its message, its 610 record and the line within that
    // record; one failure makes the exit code 1.
    EXPECT_EQ(Tool("vdi-compile '" + dir + "/bad.mmd'", rc),
              "VDI-Pumpen/100-1/110-2\tGUT\tOK\n"
              "VDI-Pumpen/100-1/110-2\tSCHLECHT\tUnknown identifier: X (610-2 line 2)\n");
    EXPECT_EQ(rc, 1);
}
TEST(MatToolVdi, FunctionOverNumberedLinesCompilesAndRuns)
{
    const std::string dir = testsupport::MakeTempDir("mattool");
    const std::string mmd = dir + "/heatpump.mmd";
    const std::string vdi = testsupport::SourceDir() + "/tests/material/vdi/fixtures/heatpump.vdi";
    int rc = -1;
    EXPECT_EQ(Tool("import-vdi '" + vdi + "' '" + mmd + "'", rc), "VDI-Wärmepumpen: Produktteil 22, 64 Datensätze\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Tool("vdi-compile '" + mmd + "'", rc), "VDI-Wärmepumpen/100-1/110-1\tCOP\tOK\n"
                                                     "VDI-Wärmepumpen/100-1/110-1\tGUELTIG\tOK\n"
                                                     "VDI-Wärmepumpen/100-1/110-1\tMITTEL\tOK\n");
    EXPECT_EQ(rc, 0);
    // Worked out in VdiFixtureTest: from 0 °C on the points 2, 7 and 12 °C count, (3.5 + 4 + 6) / 3.
    EXPECT_EQ(Tool("vdi-call '" + mmd + "' 1-1-?-1-?-?-?-?-?-?-?-?-?-?-?-1 Mittel 0 '' 0", rc),
              "result = 4.5\nTMIN = 0\nTEXT = 'Jahresarbeitszahl für Außenluft'\nBESTE = 6\n");
    EXPECT_EQ(rc, 0);
}

TEST(MatToolVdi, EveryMessageOfAnImportNamesTheFile)
{
    const std::string fixtures = testsupport::OutsideFixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "no outside fixtures";
    // A fragment without its header record: refused, with the records it could not place named.
    const std::string file = fixtures + "/vdi3805/test_Bosch.vdi";
    std::string err;
    // "2>&1 >/dev/null" first points standard error at the captured pipe and only then discards
    // standard output, so err holds only the messages.
    const int rc = testsupport::RunCommand(std::string(TV_MATTOOL) + " import-vdi '" + file + "' '" +
                                               testsupport::MakeTempDir("mattool") + "/x.mmd' 2>&1 >/dev/null",
                                           err);
    EXPECT_EQ(rc, 1);
    std::size_t lines = 0;
    // Each pass checks one line of err; 11 is the length of "mattool: " (9) plus the ": " after
    // the file name (2).
    for (std::size_t start = 0; start < err.size(); ++lines) {
        const std::size_t end = err.find('\n', start);
        EXPECT_EQ(err.compare(start, file.size() + 11, "mattool: " + file + ": "), 0) << err.substr(start, end - start);
        // A last line without a newline ends at the end of err.
        start = end == std::string::npos ? err.size() : end + 1;
    }
    EXPECT_EQ(lines, 52u) << err;
    EXPECT_NE(err.find("Aus der Datei wurde nichts eingelesen."), std::string::npos);
}

TEST(MatToolVdi, AFolderOrADeviceIsNamedNotRead)
{
    const std::string dir = testsupport::MakeTempDir("mattool");
    // The same check runs for a folder and for a device.
    for (const std::string& input : {dir, std::string("/dev/zero")}) {
        std::string err;
        // timeout ends the tool after 60 seconds, so endless reading of /dev/zero gives a
        // different exit code instead of blocking the test.
        const int rc = testsupport::RunCommand(
            "timeout 60 " + std::string(TV_MATTOOL) + " import-vdi '" + input + "' '" + dir + "/x.mmd' 2>&1", err);
        EXPECT_EQ(rc, 1) << input;
        // rfind with position 0 only matches at the start, which makes this a prefix test.
        EXPECT_EQ(err.rfind("mattool: " + input + ": ", 0), 0u) << err;
    }
}
#endif
