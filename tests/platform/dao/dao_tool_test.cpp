// The daosql tool run as a user runs it: Jet DDL through the table-definition path, rows printed as
// tab-separated text with Jet's answers, errors with their DAO numbers and exit code 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

#include "DaoTestSchema.h"
#include "TestHome.h"

namespace {

#ifdef DAOSQL_PROGRAM

// Runs the tool with the arguments (each quoted); returns its exit code, standard output and error.
int RunTool(const std::vector<std::string>& args, std::string& out)
{
    std::string command = DAOSQL_PROGRAM;
    for (const std::string& a : args) {
        std::string q;
        for (char c : a)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " '" + q + "'";
    }
    command += " 2>&1";
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DaoToolTest, RunsJetSqlWithJetSemantics)
{
    const std::string file = daotest::NewDbPath("tool.zlv");
    std::string out;
    ASSERT_EQ(RunTool({file,
                       "CREATE TABLE Pos (POS_ID COUNTER CONSTRAINT Pos_PK PRIMARY KEY, POS_CostType TEXT(5), POS_Text MEMO, "
                       "POS_Order LONG, POS_Kind SHORT, POS_EP DOUBLE, POS_Offered YESNO, POS_Date DATETIME)",
                       "CREATE UNIQUE INDEX Unique_Cost ON Pos (POS_CostType)",
                       "INSERT INTO Pos (POS_CostType, POS_Offered, POS_EP) VALUES ('300', True, 7)",
                       "INSERT INTO Pos (POS_CostType, POS_Offered, POS_EP) VALUES ('3äb', False, 1)",
                       "INSERT INTO Pos (POS_CostType, POS_Offered) VALUES ('430', True)",
                       ".schema"},
                      out),
              0)
        << out;
    // The definitions the tool made are those a table definition makes.
    CDaoDatabase db;
    daotest::Checked([&] {
        db.Open(CString::FromUtf8(file));
        CDaoTableDef td(&db);
        td.Open(u"Pos");
        CDaoFieldInfo fi;
        td.GetFieldInfo(u"POS_CostType", fi);
        EXPECT_EQ(fi.m_nType, dbText);
        EXPECT_EQ(fi.m_lSize, 5);
        td.GetFieldInfo(u"POS_ID", fi);
        EXPECT_TRUE(fi.m_lAttributes & dbAutoIncrField);
        td.GetFieldInfo(u"POS_Kind", fi);
        EXPECT_EQ(fi.m_nType, dbInteger);
        td.GetFieldInfo(u"POS_Offered", fi);
        EXPECT_EQ(fi.m_nType, dbBoolean);
        CDaoIndexInfo ix;
        td.GetIndexInfo(u"Unique_Cost", ix);
        EXPECT_TRUE(ix.m_bUnique);
        db.Close();
    });
    EXPECT_NE(out.find("TEXT(5)"), std::string::npos) << out;

    ASSERT_EQ(RunTool({"-H", file, "SELECT POS_CostType, POS_Offered, POS_EP / 2 AS Half FROM Pos WHERE POS_CostType like '3**' ORDER BY POS_ID",
                       "SELECT COUNT(*) AS quantity FROM Pos WHERE POS_CostType = '3ÄB'"},
                      out),
              0)
        << out;
    EXPECT_EQ(out, "POS_CostType\tPOS_Offered\tHalf\n300\tTrue\t3.5\n3äb\tFalse\t0.5\nquantity\n1\n");

    // Errors: the DAO number on the error stream, exit code 1, nothing of the failed statement kept.
    struct Case
    {
        const char* sql;
        const char* error;
    };
    const Case cases[] = {
        {"INSERT INTO Pos (POS_CostType) VALUES ('3ÄB')", "error 3022"},
        {"INSERT INTO Pos (POS_CostType) VALUES ('123456')", "error 3163"},
        {"SELECT * FROM Nothing", "error 3078"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTool({file, c.sql}, out), 1) << c.sql;
        EXPECT_NE(out.find(c.error), std::string::npos) << c.sql << "\n" << out;
    }
    ASSERT_EQ(RunTool({file, "SELECT COUNT(*) FROM Pos"}, out), 0);
    EXPECT_EQ(out, "3\n");
}

TEST(DaoToolTest, ReadsJetFilesAndRefusesToWriteThem)
{
    const std::string dir = testsupport::OutsideFixtures();
    if (dir.empty() || !std::filesystem::exists(dir + "/jet/nwind.mdb"))
        GTEST_SKIP() << "outside Jet fixtures absent";
    const std::string nwind = dir + "/jet/nwind.mdb";
    std::string out;
    ASSERT_EQ(RunTool({"-H", nwind, "SELECT CustomerID, CompanyName, Region FROM Customers WHERE CompanyName LIKE 'K*' ORDER BY CustomerID"},
                      out),
              0)
        << out;
    EXPECT_EQ(out, "CustomerID\tCompanyName\tRegion\nKOENE\tKöniglich Essen\t\n");
    ASSERT_EQ(RunTool({dir + "/jet/DateTestDatabase.mdb", "SELECT DateTimeCol FROM DateTest WHERE IDCol IN (2, 4) ORDER BY IDCol"}, out), 0);
    EXPECT_EQ(out, "9999-01-01 00:00:00\n0632-01-01 00:00:00\n");
    EXPECT_EQ(RunTool({nwind, "DELETE FROM Shippers"}, out), 1);
    EXPECT_NE(out.find("error 3027"), std::string::npos) << out;
    // A Jet file cut short is refused, and a missing name still makes a new file of ours.
    const std::string cut = daotest::NewDbPath("cut.mdb");
    {
        std::ifstream in(nwind, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    EXPECT_EQ(RunTool({cut, "SELECT COUNT(*) FROM Orders"}, out), 1);
    EXPECT_NE(out.find("error 3343"), std::string::npos) << out;
}


// Runs a command line with standard output dropped; returns the exit code and what went to standard error.
int RunForErrors(const std::string& commandLine, std::string& err)
{
    return testsupport::RunCommand(commandLine + " 2>&1 >/dev/null", err);
}

// Input problems are one line naming the file and the cause; a file it only reads stays byte for byte as it
// was (no switch of its journal), a device is no database.
TEST(DaoToolTest, InputProblemsNameTheFileAndReadFilesStayAsTheyWere)
{
    const std::string dir = testsupport::MakeTempDir("daosqlin");
    std::ofstream(dir + "/text.db") << "kein SQL\n";
    const struct
    {
        std::string file;
        std::string cause;
    } cases[] = {
        {"/dev/zero", "not a regular file"},
        {dir, "is a folder"},
        {dir + "/no/such.db", "does not exist"},
        {dir + "/text.db", "error 3343"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(RunForErrors(std::string(DAOSQL_PROGRAM) + " '" + c.file + "' 'SELECT 1'", err), 1) << c.file;
        EXPECT_EQ(err.rfind("daosql: " + c.file + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    }

    // A plain SQLite file of another program, in the rollback-journal mode.
    const std::string plain = dir + "/plain.db";
    std::string out;
    ASSERT_EQ(RunTool({dir + "/made.db", "CREATE TABLE t (a LONG)", "INSERT INTO t (a) VALUES (7)"}, out), 0) << out;
    DaoCopyDatabase(CString::FromUtf8(dir + "/made.db"), CString::FromUtf8(plain));
    auto bytes = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes(plain);
    ASSERT_EQ(RunTool({plain, "SELECT a FROM t"}, out), 0) << out;
    EXPECT_EQ(out, "7\n");
    EXPECT_TRUE(before == bytes(plain)) << "reading changed the file";
    for (const char* side : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(std::filesystem::exists(plain + side)) << side;
}

#endif

}  // namespace
