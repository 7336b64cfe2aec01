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
        {"INSERT INTO Pos (POS_CostType) VALUES ('3ÄB')", "Fehler 3022"},
        {"INSERT INTO Pos (POS_CostType) VALUES ('123456')", "Fehler 3163"},
        {"SELECT * FROM Nothing", "Fehler 3078"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunTool({file, c.sql}, out), 1) << c.sql;
        EXPECT_NE(out.find(c.error), std::string::npos) << c.sql << "\n" << out;
    }
    ASSERT_EQ(RunTool({file, "SELECT COUNT(*) FROM Pos"}, out), 0);
    EXPECT_EQ(out, "3\n");
}

// What the layer does not compute is refused, naming it, never answered with a value that only looks right: a date
// through Format() is no day number, 1.5 through '0.00' is no "1.5". The functions it does compute stay.
TEST(DaoToolTest, AFunctionTheLayerDoesNotComputeIsRefusedByName)
{
    const std::string file = daotest::NewDbPath("functions.zlv");
    std::string out;
    ASSERT_EQ(RunTool({file, "CREATE TABLE T (ID COUNTER, C DATETIME, N DOUBLE, S TEXT(20))",
                       "INSERT INTO T (C, N, S) VALUES (#2024-02-01#, 1.5, ' Rohr ')"},
                      out),
              0)
        << out;
    const struct
    {
        const char* sql;
        const char* named;
    } refused[] = {
        {"SELECT Format(C, 'yyyy') FROM T", "'Format'"},
        {"SELECT Format(1.5, '0.00') FROM T", "'Format'"},
        {"SELECT Year(C) FROM T", "'Year'"},
        {"SELECT Date(C) FROM T", "'Date'"},
        {"SELECT printf('%d', N) FROM T", "'printf'"},
        {"SELECT First(S) FROM T", "'First'"},
        {"UPDATE T SET S = substr(S, 1, 2)", "'substr'"},
        {"SELECT ID FROM T WHERE [Format](C, 'yyyy') = '2024'", "'Format'"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(RunTool({file, c.sql}, out), 1) << c.sql;
        EXPECT_NE(out.find("Fehler 3085: Undefinierte Funktion " + std::string(c.named)), std::string::npos)
            << c.sql << "\n" << out;
    }
    // Jet's operators and argument counts SQLite would take otherwise.
    for (const char* sql : {"SELECT N Mod 2 FROM T", "SELECT Max(N, 2) FROM T", "SELECT Trim(S, 'R') FROM T"}) {
        EXPECT_EQ(RunTool({file, sql}, out), 1) << sql;
        EXPECT_NE(out.find("Fehler 3075"), std::string::npos) << sql << "\n" << out;
    }
    // The file is as it was, and what is computed still is.
    ASSERT_EQ(RunTool({file, "SELECT Nz(Null, 'x'), IIf(N > 1, 'gross', 'klein'), Trim(S), Len(Trim(S)), Left(Trim(S), 2), "
                             "Mid(S, 2, 3), UCase(S), Int(N), Round(N * 3, 1), Abs(-N), CStr(Int(N)), Val('12a') FROM T",
                       "SELECT Count(*), Sum(N), Max(N), Min(N), Avg(N) FROM T"},
                      out),
              0)
        << out;
    EXPECT_EQ(out, "x\tgross\tRohr\t4\tRo\tRoh\t ROHR \t1\t4.5\t1.5\t1\t12\n1\t1.5\t1.5\t1.5\t1.5\n");
}

// A date computed in a statement is shown as a date, as a date column is; other computed values stay numbers.
TEST(DaoToolTest, DatesComputedInAStatementShowAsDates)
{
    const std::string file = daotest::NewDbPath("dates.zlv");
    std::string out;
    ASSERT_EQ(RunTool({file, "CREATE TABLE T (D DATETIME, N DOUBLE)",
                       "INSERT INTO T (D, N) VALUES (#2026-03-01 12:30#, 2)",
                       "INSERT INTO T (D, N) VALUES (#2025-12-24#, 3)",
                       "SELECT Max(D), Min(T.D) AS Earliest, Max(N) FROM T",
                       "SELECT Int(Now()) - Date(), Now() FROM T WHERE N = 2"},
                      out),
              0)
        << out;
    const size_t line = out.find('\n');
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, line), "2026-03-01 12:30:00\t2025-12-24 00:00:00\t3") << out;
    const std::string second = out.substr(line + 1);
    EXPECT_EQ(second.substr(0, 2), "0\t") << out;
    EXPECT_EQ(second.size(), std::string("0\t2026-01-01 00:00:00\n").size()) << out;
    EXPECT_EQ(second[6], '-') << out;
    // A date plus or minus a number is a date; the days between two dates and a number plus one are numbers.
    ASSERT_EQ(
        RunTool({file, "SELECT D + 1, 1 + T.D, D - 1.5, D - D, N + 1 FROM T WHERE N = 3", "SELECT Max(D) + 7 FROM T"},
                out),
        0)
        << out;
    EXPECT_EQ(out, "2025-12-25 00:00:00\t2025-12-25 00:00:00\t2025-12-22 12:00:00\t0\t4\n2026-03-08 12:30:00\n");
}

// The nesting a statement may have: parentheses at most 256 deep, and only as deep as SQLite's parser takes for
// the shape at hand (about 90 bare groups, 30 levels of a calculation or condition, 11 of subqueries in a condition,
// as README.md says). Whatever stops it, the statement is refused with the layer's own message; within the limits it
// runs.
TEST(DaoToolTest, NestingWithinTheLimitsRunsAndBeyondIsRefusedWithOneMessage)
{
    const std::string file = daotest::NewDbPath("nesting.zlv");
    std::string out;
    ASSERT_EQ(RunTool({file, "CREATE TABLE T (A LONG, B LONG)", "INSERT INTO T (A, B) VALUES (1, 2)"}, out), 0) << out;
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    const struct
    {
        const char* shape;
        int works; // levels that run
        std::string (*make)(int, std::string (*)(const std::string&, int));
        const char* result;
    } shapes[] = {
        {"bare groups", 90,
         [](int n, std::string (*r)(const std::string&, int)) {
             return "SELECT " + r("(", n) + "A" + r(")", n) + " FROM T";
         },
         "1"},
        {"calculation", 30,
         [](int n, std::string (*r)(const std::string&, int)) {
             return "SELECT " + r("A + (", n) + "0" + r(")", n) + " FROM T";
         },
         nullptr},
        {"condition", 30,
         [](int n, std::string (*r)(const std::string&, int)) {
             return "SELECT COUNT(*) FROM T WHERE " + r("(A = 2 OR ", n) + "B = 2" + r(")", n);
         },
         "1"},
        {"subquery", 11,
         [](int n, std::string (*r)(const std::string&, int)) {
             return "SELECT COUNT(*) FROM T WHERE A IN " + r("(SELECT A FROM T WHERE A IN ", n) + "(1)" + r(")", n);
         },
         "1"},
    };
    for (const auto& s : shapes) {
        EXPECT_EQ(RunTool({file, s.make(s.works, repeat)}, out), 0) << s.shape << "\n" << out;
        if (s.result != nullptr)
            EXPECT_EQ(out, std::string(s.result) + "\n") << s.shape;
        else
            EXPECT_EQ(out, std::to_string(s.works) + "\n") << s.shape;
        for (int levels : {s.works + 5, 100, 257, 1000}) {
            EXPECT_EQ(RunTool({file, s.make(levels, repeat)}, out), 1) << s.shape << " " << levels;
            EXPECT_NE(out.find("Fehler 3075: Ausdruck zu tief verschachtelt"), std::string::npos)
                << s.shape << " " << levels << "\n" << out.substr(0, 300);
            EXPECT_EQ(out.find("parser stack"), std::string::npos) << s.shape << " " << levels;
        }
    }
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
    EXPECT_NE(out.find("Fehler 3027"), std::string::npos) << out;
    // A Jet file cut short is refused, and a missing name still makes a new file of ours.
    const std::string cut = daotest::NewDbPath("cut.mdb");
    {
        std::ifstream in(nwind, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    EXPECT_EQ(RunTool({cut, "SELECT COUNT(*) FROM Orders"}, out), 1);
    EXPECT_NE(out.find("Fehler 3343"), std::string::npos) << out;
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
        {"/dev/zero", "keine gewöhnliche Datei"},
        {dir, "ein Ordner, keine Datei"},
        {dir + "/no/such.db", "Der Ordner " + dir + "/no existiert nicht."},
        {dir + "/text.db", "Fehler 3343"},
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
    ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + plain + "' 'PRAGMA journal_mode=DELETE'", out), 0) << out;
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
