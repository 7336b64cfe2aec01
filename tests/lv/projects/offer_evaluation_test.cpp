// The offer evaluation over a folder tree: the rebate groups of "Rabattgruppen.csv", one row per LV with its
// header data and the sums per group, files in sub-subfolders first, files that are no LV left out, a group that
// stands twice, the previous target kept whole when a run fails, and the workbook beside the database. Runs killed
// at every point leave a database and a workbook of one run (or no workbook), and the next run removes what they
// left; a second run on a target is refused while the first works.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "TestHome.h"
#include "ProjectsFixture.h"
#include "afx/AfxCp1252.h"
#include "automation/XlWorkbook.h"
#include "lv/data/LvShell.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoWorkspace.h"
#include "lv/projects/OfferEvaluator.h"

namespace {

namespace fs = std::filesystem;

struct Pos
{
    long id;
    long over; // -1 a parent, 0 an ordinary position, > 0 the parent's id
    const char* action;
    const char* group;
    double gp;
    double quantity;
};

class OfferEvaluationTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        COfferEvaluator::ResetWarnings();
        root = m_strDir.ToUtf8() + "/angebote";
        program = (m_strDir + u"/program").ToUtf8();
        fs::create_directories(root);
        fs::create_directories(program);
        templ = LvTemplate(m_strDir.ToUtf8());
    }
    void Csv(const std::u16string& text)
    {
        std::ofstream(program + "/Rabattgruppen.csv", std::ios::binary) << AfxCp1252Encode(std::u16string_view(text));
    }
    std::string Lv(const std::string& rel, const LvProjectData& data, const std::vector<Pos>& positions)
    {
        const std::string path = root + "/" + rel;
        MakeLv(templ, path, data);
        std::string sql = "DELETE FROM Position;";
        for (const Pos& p : positions) {
            char row[512];
            std::snprintf(row, sizeof row,
                          "INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_OverPosition_ID, POS_Action, "
                          "POS_RebateGroup, POS_GP, POS_Quantity) VALUES (%ld, 1, %ld, %ld, %s, %s, %.2f, %.2f);",
                          p.id, p.id, p.over, p.action ? ("'" + std::string(p.action) + "'").c_str() : "NULL",
                          p.group ? ("'" + std::string(p.group) + "'").c_str() : "NULL", p.gp, p.quantity);
            sql += row;
        }
        SqlOn(path, sql);
        return path;
    }
    std::string Target() const { return m_strDir.ToUtf8() + "/out/Angebotsauswertung.sqlite"; }
    std::string Row(const std::string& projectName, const std::string& columns)
    {
        return SqlValue(Target(), "SELECT " + columns + " FROM Evaluation WHERE Projektname = '" + projectName + "'");
    }
    std::string root, program, templ;
};

TEST_F(OfferEvaluationTest, RebateGroupsAndTheirColumns)
{
    Csv(u"12;Rohr. Stahl;egal\r\n"
        "A9;Sonstiges\r\n"
        "nur ein Feld\r\n"
        "\r\n"
        "30;Armatur;\r\n"
        "12;Rohr Kupfer\r\n");
    COfferEvaluator ev;
    ASSERT_TRUE(ev.LoadRebateGroups(CString::FromUtf8(program + "/Rabattgruppen.csv")));
    // A group on two lines is one column: the later line's name holds.
    EXPECT_EQ(ev.GetGroups(), (std::vector<CString>{u"12", u"A9", u"30"}));
    EXPECT_EQ(ev.ColumnOf(u"12"), u"R12_RohrKupfer");
    EXPECT_EQ(ev.ColumnOf(u"A9"), u"RA9_Sonstiges");
    EXPECT_EQ(ev.ColumnOf(u"30"), u"R30_Armatur");
    EXPECT_FALSE(ev.LoadRebateGroups(CString::FromUtf8(program + "/fehlt.csv")));
}

TEST_F(OfferEvaluationTest, OneRowPerLvWithItsSumsPerGroup)
{
    Csv(u"12;Rohr. Stahl\r\n30;Armatur\r\nA9;Sonstiges\r\n12;Rohr. Stahl\r\n");
    LvProjectData deep("Schule Halle", 0, "", "2024-03-12");
    deep.offerNr = 4711;
    deep.projectNo = "P-1";
    Lv("2024/Halle/schule.zlv", deep,
       {
           {1, 0, "", "12", 100, 1},          // ordinary: 100 to group 12
           {2, -1, "", "30", 999, 3},         // a parent: its quantity 3 counts for its sub-positions only
           {3, 2, "U", "30", 10, 1},          // 3 x 10 to group 30
           {4, 2, "U", "ARMATUR", 5, 1},      // a second key of no group: 3 x 5 to A9
           {5, 0, "A", "12", 1000, 1},        // left out: A, E, X, D, B
           {6, 0, "E", "12", 1000, 1},        //
           {7, 0, "X", "12", 1000, 1},        //
           {8, 0, "D", "12", 1000, 1},        //
           {9, 0, "B", "12", 1000, 1},        //
           {10, 0, nullptr, nullptr, 7, 1},   // no action, no group: an ordinary position of A9
           {11, 77, "U", "12", 10, 1},        // under a parent that is not there: 0
           {12, -1, "A", "12", 0, 5},         // a removed parent ...
           {13, 12, "U", "12", 10, 1},        // ... gives its sub-positions nothing
       });
    LvProjectData plain("Turnhalle", 0, "", "2023-01-05");
    Lv("turnhalle.zlv", plain, {{1, 0, "", "30", 50.5, 1}});
    // An LV without offer number column, a broken file, one without a project row.
    // (The files of the plain edition have no offer number column.)
    Lv("alt/alt.zlv", LvProjectData("Altbau"), {{1, 0, "", "12", 1, 1}});
    std::ofstream(root + "/kaputt.zlv") << "no database";
    SqlOn(Lv("leer.zlv", LvProjectData("Leer"), {}), "DELETE FROM Project");
    SqlOn(root + "/2024/Halle/schule.zlv", "UPDATE Address SET ADR_CustNo = 1234 WHERE ADR_ID = 'FH'");
    // A price date with a time of day: 30.04.2024, 12:00.
    SqlOn(root + "/2024/Halle/schule.zlv", "UPDATE Project SET PRJ_DeliveryDate = 45412.5");

    fs::create_directories(m_strDir.ToUtf8() + "/out");
    COfferEvaluator ev;
    ASSERT_TRUE(ev.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    // The group that stands twice in the list has one column, and no message was shown.
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(SqlValue(Target(), "SELECT COUNT(*) FROM Evaluation"), "3");
    // Subfolders first, each folder's files in name order.
    EXPECT_EQ(SqlValue(Target(), "SELECT group_concat(Projektname, '|') FROM (SELECT Projektname FROM Evaluation "
                                 "ORDER BY IND_ID)"),
              "Schule Halle|Altbau|Turnhalle");
    EXPECT_EQ(Row("Schule Halle", "R12_RohrStahl || '|' || R30_Armatur || '|' || RA9_Sonstiges"), "100.0|30.0|22.0");
    EXPECT_EQ(Row("Schule Halle", "Angebotsnummer || '|' || Projektnummer || '|' || Kundennummer"), "4711|P-1|1234");
    // Dates as date texts, which SQLite's own date functions read.
    EXPECT_EQ(Row("Schule Halle", "Angebotsdatum || '|' || typeof(Angebotsdatum) || '|' || date(Angebotsdatum, '+1 "
                                  "day') || '|' || Preisdatum || '|' || datetime(Preisdatum)"),
              "2024-03-12|text|2024-03-13|2024-04-30 12:00:00|2024-04-30 12:00:00");
    EXPECT_EQ(Row("Turnhalle", "Angebotsdatum || '|' || quote(Preisdatum)"), "2023-01-05|NULL");
    EXPECT_EQ(Row("Altbau", "quote(Angebotsnummer) || '|' || R12_RohrStahl"), "NULL|1.0");
    EXPECT_EQ(Row("Turnhalle", "quote(R12_RohrStahl) || '|' || R30_Armatur"), "NULL|50.5");

    // The workbook beside it holds the same rows, as a spreadsheet program reads them.
    const std::string book = m_strDir.ToUtf8() + "/out/Angebotsauswertung.xlsx";
    ASSERT_TRUE(fs::exists(book));
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0) {
        const std::string script = m_strDir.ToUtf8() + "/read.py";
        std::ofstream(script) << "import openpyxl, sys\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "rows = list(ws.iter_rows(values_only=True))\n"
                                 "h = rows[0]\n"
                                 "for r in rows[1:]:\n"
                                 "    d = dict(zip(h, r))\n"
                                 "    print(d['Projektname'], d['R12_RohrStahl'], d['R30_Armatur'], d['RA9_Sonstiges'],"
                                 " d['Angebotsnummer'], repr(d['Angebotsdatum']), repr(d['Preisdatum']))\n";
        FILE* p = popen(("/usr/bin/python3 " + script + " " + book).c_str(), "r");
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p))
            out += buf;
        ASSERT_EQ(p ? pclose(p) : -1, 0);
        // Dates are date cells.
        EXPECT_EQ(out, "Schule Halle 100 30 22 4711 datetime.datetime(2024, 3, 12, 0, 0) datetime.datetime(2024, 4, "
                       "30, 12, 0)\nAltbau 1 None None None None None\nTurnhalle None 50.5 None None "
                       "datetime.datetime(2023, 1, 5, 0, 0) None\n");
    }
}

TEST_F(OfferEvaluationTest, MissingListAndUnknownGroupsAreToldOnce)
{
    Lv("a.zlv", LvProjectData("A"), {{1, 0, "", "55", 10, 1}});
    Lv("b.zlv", LvProjectData("B"), {{1, 0, "", "66", 12.5, 1}});
    fs::create_directories(m_strDir.ToUtf8() + "/out");
    const CString shipped = CString::FromUtf8(program + "/Rabattgruppen.csv");
    m_prompts->Answer(IDOK, u"Rabattliste konnte nicht geladen werden: " + shipped);
    m_prompts->Answer(IDOK, u"Die Rabattgruppen 55, 66 stehen nicht in der Rabattliste " + shipped);
    COfferEvaluator ev;
    ASSERT_TRUE(ev.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    // The fixed columns and the column of the groups the list does not name, which holds their sums.
    EXPECT_EQ(SqlValue(Target(), "SELECT COUNT(*) FROM pragma_table_info('Evaluation')"), "10");
    EXPECT_EQ(SqlValue(Target(), "SELECT group_concat(Projektname || ':' || Andere_Rabattgruppen || ':' || "
                                 "Andere_Rabattgruppen_Namen, '|') FROM Evaluation"),
              "A:10.0:55|B:12.5:66");
    // A second run warns no more about groups, and replaces the file of the first.
    m_prompts->Answer(IDOK, u"Rabattliste konnte nicht geladen werden.");
    COfferEvaluator again;
    ASSERT_TRUE(again.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(m_prompts->Count(), 3u) << Messages();
    EXPECT_EQ(SqlValue(Target(), "SELECT COUNT(*) FROM Evaluation"), "2");
}

// The document's first step of adding a group runs as written for a user who never started the program (no folder
// of his own yet): with the path of the installation put in, the user's list is the shipped one, and so is what the
// evaluation then reads.
TEST_F(OfferEvaluationTest, TheDocumentsCopyOfTheListRunsForANewUser)
{
    std::ifstream in(testsupport::SourceDir() + "/docs/offer-evaluation.md", std::ios::binary);
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = doc.find("`mkdir -p ~/.tenvaro");
    ASSERT_NE(at, std::string::npos) << "the step's command";
    std::string command = doc.substr(at + 1, doc.find('`', at + 1) - at - 1);
    const std::string installed = "/usr/lib/tenvaro/";
    ASSERT_NE(command.find(installed + "Rabattgruppen.csv"), std::string::npos) << command;
    command.replace(command.find(installed), installed.size(), program + "/");
    Csv(u"A1;Rohr\r\nA2;Armatur\r\n");
    const std::string user = m_strDir.ToUtf8() + "/neuer-benutzer";
    fs::create_directories(user);
    std::string out;
    EXPECT_EQ(testsupport::RunCommand("env -u TENVARO_HOME HOME='" + user + "' sh -c '" + command + "' 2>&1", out), 0)
        << command << "\n" << out;
    EXPECT_EQ(testsupport::ReadFile(user + "/.tenvaro/Rabattgruppen.csv"),
              testsupport::ReadFile(program + "/Rabattgruppen.csv"));
    COfferEvaluator ev;
    ASSERT_TRUE(ev.LoadRebateGroups(CString::FromUtf8(user + "/.tenvaro/Rabattgruppen.csv")));
    EXPECT_EQ(ev.GetGroups(), (std::vector<CString>{u"A1", u"A2"}));
}

// Articles taken from a DATANORM catalogue carry their delivery's rebate group ("001"), which the shipped list
// (A1 to A9) does not name: their positions are summed in a column of their own and the groups named there, in the
// workbook and in the log; the box names the list that was read and the user's own list, which an update does not
// replace. Once the user's list names the group, it has its column.
TEST_F(OfferEvaluationTest, GroupsTheListDoesNotNameAreCountedAndNamed)
{
    Csv(u"A1;Rohre\r\nA2;Formstücke\r\nA9;Sonstiges\r\n");
    Lv("dn.zlv", LvProjectData("Datanorm"),
       {
           {1, 0, "", "001", 100, 1},      // an article of the catalogue
           {2, -1, "", "A1", 0, 3},        // a parent of quantity 3 ...
           {3, 2, "U", "001", 10, 1},      // ... 3 x 10 of 001
           {4, 0, "", "A1", 50, 1},        //
           {5, 0, "", "X7", 5, 1},         // another group of no line
           {6, 0, nullptr, nullptr, 7, 1}, // no group: A9
       });
    Lv("plain.zlv", LvProjectData("Ohne"), {{1, 0, "", "A2", 20, 1}});
    fs::create_directories(m_strDir.ToUtf8() + "/out");
    const CString shipped = CString::FromUtf8(program + "/Rabattgruppen.csv");
    const CString own = COfferEvaluator::UserListPath();
    // The user's list lies in the settings folder that every test of this process shares: it goes with this test.
    struct RemovedAtTheEnd {
        std::string path;
        ~RemovedAtTheEnd()
        {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } ownListGoes{own.ToUtf8()};
    m_prompts->Answer(IDOK, u"Die Rabattgruppen 001, X7 stehen nicht in der Rabattliste " + shipped +
                                u". Ihre Positionen sind in der Spalte \"Andere_Rabattgruppen\" gezählt. Eigene "
                                u"Rabattgruppen tragen Sie in die Liste " +
                                own);
    COfferEvaluator ev;
    ASSERT_TRUE(ev.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(m_prompts->Unexpected().size(), 0u) << Messages();
    EXPECT_EQ(Row("Datanorm", "RA1_Rohre || '|' || RA9_Sonstiges || '|' || Andere_Rabattgruppen || '|' || "
                              "Andere_Rabattgruppen_Namen"),
              "50.0|7.0|135.0|001, X7");
    EXPECT_EQ(Row("Ohne", "RA2_Formstücke || '|' || quote(Andere_Rabattgruppen) || '|' || "
                          "quote(Andere_Rabattgruppen_Namen)"),
              "20.0|NULL|NULL");
    std::string log;
    for (const CString& line : ev.GetLog())
        log += line.ToUtf8() + "\n";
    EXPECT_EQ(log, "Rabattgruppe 001 steht nicht in der Rabattliste " + shipped.ToUtf8() +
                       ": 130,00 aus 1 LV in der Spalte \"Andere_Rabattgruppen\" gezählt.\n"
                       "Rabattgruppe X7 steht nicht in der Rabattliste " +
                       shipped.ToUtf8() + ": 5,00 aus 1 LV in der Spalte \"Andere_Rabattgruppen\" gezählt.\n");
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0) {
        const std::string script = m_strDir.ToUtf8() + "/read.py";
        std::ofstream(script)
            << "import openpyxl, sys\n"
               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
               "rows = list(ws.iter_rows(values_only=True))\n"
               "for r in rows[1:]:\n"
               "    d = dict(zip(rows[0], r))\n"
               "    print(d['Projektname'], d['Andere_Rabattgruppen'], d['Andere_Rabattgruppen_Namen'])\n";
        std::string out;
        ASSERT_EQ(testsupport::RunCommand(
                      "/usr/bin/python3 '" + script + "' '" + m_strDir.ToUtf8() + "/out/Angebotsauswertung.xlsx'", out),
                  0);
        EXPECT_EQ(out, "Datanorm 135 001, X7\nOhne None None\n");
    }

    // The user's own list, beside the user's settings, is read instead of the shipped one.
    std::ofstream(own.ToUtf8(), std::ios::binary) << "A1;Rohre\r\n001;Eigene\r\n";
    COfferEvaluator::ResetWarnings();
    m_prompts->Answer(IDOK, u"Die Rabattgruppen A2, A9, X7 stehen nicht in der Rabattliste " + own +
                                u". Ihre Positionen sind in der Spalte \"Andere_Rabattgruppen\" gezählt. Ergänzen "
                                u"Sie sie dort.");
    COfferEvaluator mine;
    ASSERT_TRUE(mine.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(m_prompts->Unexpected().size(), 0u) << Messages();
    EXPECT_EQ(Row("Datanorm", "R001_Eigene || '|' || RA1_Rohre || '|' || Andere_Rabattgruppen || '|' || "
                              "Andere_Rabattgruppen_Namen"),
              "130.0|50.0|12.0|A9, X7");
}

// A source that is no readable folder (mistyped, a file, a pipe, a drive that is not mounted and so an empty
// folder) is refused before anything is written: the previous database and workbook stay as they were.
TEST_F(OfferEvaluationTest, ASourceThatIsNoReadableFolderIsRefusedAndThePreviousPairStays)
{
    Csv(u"12;Rohr\r\n");
    Lv("a.zlv", LvProjectData("A"), {{1, 0, "", "12", 10, 1}});
    const std::string out = m_strDir.ToUtf8() + "/out";
    fs::create_directories(out);
    COfferEvaluator first;
    ASSERT_TRUE(first.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    const std::string book = out + "/Angebotsauswertung.xlsx";
    const std::string db = testsupport::ReadFile(Target()), workbook = testsupport::ReadFile(book);
    const std::string base = m_strDir.ToUtf8();
    std::ofstream(base + "/datei.txt") << "kein Ordner";
    ASSERT_EQ(::mkfifo((base + "/pipe").c_str(), 0600), 0);
    fs::create_directories(base + "/media/usb");
    const struct
    {
        std::string source;
        const char* cause;
    } cases[] = {
        {base + "/angebot", "Den Ordner gibt es nicht, oder sein Datenträger ist nicht eingehängt."},
        {base + "/datei.txt", "Das ist eine Datei, kein Ordner."},
        {base + "/pipe", "Das ist kein Ordner, sondern ein Gerät, eine Pipe oder ein Socket."},
        {base + "/media/usb", "liegt kein LV (*.zlv)"},
        {"", "Den Ordner gibt es nicht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        m_prompts->Clear();
        m_prompts->Answer(IDOK, CString::FromUtf8(c.cause));
        COfferEvaluator ev;
        EXPECT_FALSE(ev.Run(CString::FromUtf8(c.source), CString::FromUtf8(Target())));
        EXPECT_EQ(m_prompts->Unexpected().size(), 0u) << Messages();
        EXPECT_NE(Messages().find("'" + c.source + "'"), std::string::npos) << Messages();
        EXPECT_NE(Messages().find("Die bisherige Auswertung bleibt unverändert."), std::string::npos) << Messages();
        EXPECT_EQ(testsupport::ReadFile(Target()), db);
        EXPECT_EQ(testsupport::ReadFile(book), workbook);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Angebotsauswertung.sqlite", "Angebotsauswertung.xlsx"}));
    }
}

// A file that cannot be written is told in one German sentence naming the cause; the system's own text goes to
// the log (a link planted at the lock file of the target).
TEST_F(OfferEvaluationTest, AFileErrorIsOneGermanSentenceAndTheSystemsTextGoesToTheLog)
{
    Csv(u"12;Rohr\r\n");
    Lv("a.zlv", LvProjectData("A"), {{1, 0, "", "12", 10, 1}});
    fs::create_directories(m_strDir.ToUtf8() + "/out");
    const CString lock = COfferEvaluator::LockPathOf(CString::FromUtf8(Target()));
    fs::create_symlink(m_strDir.ToUtf8() + "/elsewhere", lock.ToUtf8());
    m_prompts->Answer(IDOK, u"Die Datei '" + lock + u"' kann nicht geschrieben werden: Unter dem Namen '" + lock +
                                u"' steht ein symbolischer Link des Benutzers 'root' (auf '" + m_strDir +
                                u"/elsewhere'); er wird nicht verwendet. Entfernen Sie den Link;");
    COfferEvaluator ev;
    EXPECT_FALSE(ev.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(m_prompts->Unexpected().size(), 0u) << Messages();
    EXPECT_EQ(Messages().find("symbolic"), std::string::npos) << Messages();
    ASSERT_EQ(ev.GetLog().size(), 1u);
    EXPECT_NE(ev.GetLog()[0].Find(lock), -1);
    EXPECT_NE(ev.GetLog()[0].Find(CString::Formatted(u"(errno %d)", ELOOP)), -1) << ev.GetLog()[0].ToUtf8();
    EXPECT_FALSE(fs::exists(Target()));
}

// In a folder a team shares (everybody may write, with its sticky bit) another user's link stands at the name of
// the database or of the workbook: the run is refused before anything is written, and the box names the link, its
// owner and who may remove it, not missing rights (the user may write the folder; the link keeps the file out).
TEST_F(OfferEvaluationTest, AnotherUsersLinkAtTheTargetIsNamedAsTheCause)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    Csv(u"12;Rohr\r\n");
    Lv("a.zlv", LvProjectData("A"), {{1, 0, "", "12", 10, 1}});
    const std::string shared = m_strDir.ToUtf8() + "/team";
    const std::string target = shared + "/Angebotsauswertung.sqlite";
    const std::string said = m_strDir.ToUtf8() + "/said.txt";
    for (const std::string name : {"Angebotsauswertung.sqlite", "Angebotsauswertung.xlsx"}) {
        SCOPED_TRACE(name);
        fs::remove_all(shared);
        fs::create_directories(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const std::string link = shared + "/" + name;
        const std::string aim = m_strDir.ToUtf8() + "/anderswo-" + name;
        fs::create_symlink(aim, link); // root's, as another user's for the one who runs the evaluation
        fs::remove(said);
        const int rc = testsupport::RunAsOtherUser(
            [&] {
                m_prompts->Clear();
                COfferEvaluator ev;
                const bool ran = ev.Run(CString::FromUtf8(root), CString::FromUtf8(target));
                std::ofstream(said) << Messages();
                return ran ? 1 : 0;
            },
            shared);
        ASSERT_EQ(rc, 0) << "refused";
        const std::string text = testsupport::ReadFile(said);
        EXPECT_NE(text.find("Die Datei '" + link + "' kann nicht geschrieben werden: Unter dem Namen '" + link +
                            "' steht ein symbolischer Link des Benutzers 'root' (auf '" + aim +
                            "'); er wird nicht verwendet. Entfernen k\u00f6nnen ihn nur der Benutzer 'root' oder der "
                            "Systemverwalter"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Berechtigung"), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(aim)) << "nothing written through the link";
        EXPECT_TRUE(fs::is_symlink(link));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(shared))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{name}) << "nothing made beside it";
    }
}

TEST_F(OfferEvaluationTest, AFailedRunKeepsThePreviousTargetWhole)
{
    Csv(u"12;Rohr\r\n");
    Lv("a.zlv", LvProjectData("A"), {{1, 0, "", "12", 10, 1}});
    fs::create_directories(m_strDir.ToUtf8() + "/out");
    COfferEvaluator first;
    ASSERT_TRUE(first.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    const auto size = fs::file_size(Target());
    // Two groups whose columns would have one name: the database cannot be made, the run fails and the old
    // file stays as it was.
    Csv(u"1;2_3\r\n1_2;3\r\n");
    m_prompts->Answer(IDOK, u"Descr");
    COfferEvaluator second;
    EXPECT_FALSE(second.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(fs::file_size(Target()), size);
    EXPECT_EQ(SqlValue(Target(), "SELECT Projektname || '|' || R12_Rohr FROM Evaluation"), "A|10.0");
    // A target that is a folder is refused before anything is written.
    m_prompts->Answer(IDOK, u"out");
    COfferEvaluator third;
    EXPECT_FALSE(third.Run(CString::FromUtf8(root), CString::FromUtf8(m_strDir.ToUtf8() + "/out")));
    EXPECT_EQ(SqlValue(Target(), "SELECT Projektname FROM Evaluation"), "A");
    for (const auto& e : fs::directory_iterator(m_strDir.ToUtf8() + "/out"))
        EXPECT_EQ(e.path().filename().string().find(".Angebotsauswertung"), std::string::npos) << e.path();
}

// ---- killed and concurrent runs ----

namespace killrun {

COfferEvaluator::Step g_stopAt = COfferEvaluator::Step::Locked;
std::string g_marker;

// In the child: tells the test that the point is reached, then waits to be killed.
void StopThere(COfferEvaluator::Step step)
{
    if (step != g_stopAt)
        return;
    std::ofstream(g_marker) << "reached";
    for (;;)
        ::pause();
}

} // namespace killrun

class OfferEvaluationRunTest : public OfferEvaluationTest
{
protected:
    void TearDown() override
    {
        COfferEvaluator::SetStepObserver(nullptr);
        OfferEvaluationTest::TearDown();
    }
    std::string Out() const { return m_strDir.ToUtf8() + "/out"; }
    std::string Book() const { return Out() + "/Angebotsauswertung.xlsx"; }
    // A run in a child process that stops at the point; its process id once it stands there (0 when it ended
    // before, which fails the test).
    pid_t RunStoppedAt(COfferEvaluator::Step step)
    {
        const std::string marker = m_strDir.ToUtf8() + "/reached";
        fs::remove(marker);
        killrun::g_stopAt = step;
        killrun::g_marker = marker;
        const pid_t child = ::fork();
        if (child == 0) {
            COfferEvaluator::SetStepObserver(killrun::StopThere);
            COfferEvaluator ev;
            const bool ok = ev.Run(CString::FromUtf8(root), CString::FromUtf8(Target()));
            ::_exit(ok ? 0 : 1);
        }
        // A generous limit: the machine may be busy.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(marker)) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                ADD_FAILURE() << "the run ended before the point, status " << status;
                return 0;
            }
            if (std::chrono::steady_clock::now() > limit) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "the run did not reach the point in time";
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return child;
    }
    static void Kill(pid_t child)
    {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
    }
    // The rows of the workbook, -1 when there is none.
    int BookRows() const
    {
        if (!fs::exists(Book()))
            return -1;
        CXlWorkbook book;
        CString error;
        EXPECT_TRUE(book.LoadXlsx(Book(), error)) << error.ToUtf8();
        return book.sheets.empty() ? -2 : book.sheets[0].RowCount() - 1;
    }
    int DatabaseRows() const
    {
        return fs::exists(Target()) ? std::stoi(SqlValue(Target(), "SELECT COUNT(*) FROM Evaluation")) : -1;
    }
    // What runs leave beside the target: the lock file and private folders.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(Out()))
            if (e.path().filename().string().rfind(".Angebotsauswertung", 0) == 0)
                left.push_back(e.path().filename().string());
        return left;
    }
};

TEST_F(OfferEvaluationRunTest, KilledRunsLeaveOneRunsFilesAndTheNextRunRemovesTheirRest)
{
    using Step = COfferEvaluator::Step;
    Csv(u"12;Rohr\r\n");
    fs::create_directories(Out());
    int lvs = 0;
    auto addLv = [&] {
        ++lvs;
        Lv("lv" + std::to_string(lvs) + ".zlv", LvProjectData("LV " + std::to_string(lvs)), {{1, 0, "", "12", 10, 1}});
    };
    addLv();
    {
        COfferEvaluator first;
        ASSERT_TRUE(first.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    }
    ASSERT_EQ(DatabaseRows(), 1);
    ASSERT_EQ(BookRows(), 1);
    // Each run sees one LV more than the one before, so that the files tell which run made them.
    for (const Step step : {Step::Locked, Step::RowWritten, Step::FilesMade, Step::OldWorkbookRemoved,
                            Step::DatabaseRenamed, Step::WorkbookRenamed, Step::RowWritten, Step::DatabaseRenamed}) {
        addLv();
        const int before = DatabaseRows();
        const pid_t child = RunStoppedAt(step);
        ASSERT_NE(child, 0) << "step " << static_cast<int>(step);
        Kill(child);
        const int now = DatabaseRows();
        const int book = BookRows();
        EXPECT_TRUE(now == before || now == lvs) << "step " << static_cast<int>(step) << ": " << now;
        // A workbook stands only beside the database of its own run.
        EXPECT_TRUE(book == -1 || book == now) << "step " << static_cast<int>(step) << ": workbook of " << book
                                               << " rows beside a database of " << now;
        const bool renamed = step == Step::DatabaseRenamed || step == Step::WorkbookRenamed;
        EXPECT_EQ(now, renamed ? lvs : before) << "step " << static_cast<int>(step);
    }
    EXPECT_FALSE(Leftovers().empty()) << "killed runs leave their folders";

    // The next run removes every rest and writes both files anew.
    COfferEvaluator next;
    ASSERT_TRUE(next.Run(CString::FromUtf8(root), CString::FromUtf8(Target()))) << Messages();
    EXPECT_EQ(DatabaseRows(), lvs);
    EXPECT_EQ(BookRows(), lvs);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    EXPECT_EQ(Messages(), "");
}

TEST_F(OfferEvaluationRunTest, ASecondRunOnTheSameTargetIsRefusedWhileTheFirstWorks)
{
    Csv(u"12;Rohr\r\n");
    fs::create_directories(Out());
    Lv("a.zlv", LvProjectData("A"), {{1, 0, "", "12", 10, 1}});
    // The first run stands in the middle of its work.
    const pid_t first = RunStoppedAt(COfferEvaluator::Step::RowWritten);
    ASSERT_NE(first, 0);
    m_prompts->Answer(IDOK, u"läuft bereits");
    {
        COfferEvaluator second;
        EXPECT_FALSE(second.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    }
    EXPECT_NE(Messages().find("Eine Angebotsauswertung in die Datei '" + Target() + "' läuft bereits."),
              std::string::npos)
        << Messages();
    EXPECT_FALSE(fs::exists(Target())) << "the refused run wrote nothing";
    // A run on another target in the same folder is not held up.
    {
        COfferEvaluator other;
        EXPECT_TRUE(other.Run(CString::FromUtf8(root), CString::FromUtf8(Out() + "/Andere.sqlite")));
        EXPECT_TRUE(fs::exists(Out() + "/Andere.xlsx"));
    }
    // Once the first has ended (here: killed), the target is free again.
    Kill(first);
    COfferEvaluator third;
    EXPECT_TRUE(third.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(DatabaseRows(), 1);
    EXPECT_EQ(BookRows(), 1);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

} // namespace

// An LV that the program holds open (the document of the window the user started the evaluation from) still gives
// its row, and so does a run without the rebate list.
TEST_F(OfferEvaluationTest, AnLvHeldOpenStillGivesItsRow)
{
    const std::string a = Lv("a.zlv", LvProjectData("Offen"), {{1, 0, "", "12", 10, 1}});
    Lv("b.zlv", LvProjectData("Zu"), {{1, 0, "", "12", 5, 1}});
    fs::create_directories(m_strDir.ToUtf8() + "/out");
    // As the document holds it: open for writing, with an edit not saved yet (a transaction that is not ended).
    CDaoWorkspace ws;
    ws.Create(u"Dokument", u"admin", u"");
    CDaoDatabase held(&ws);
    held.Open(CString::FromUtf8(a), FALSE, FALSE);
    ws.BeginTrans();
    CDaoRecordset rs(&held);
    rs.Open(dbOpenDynaset, u"SELECT * FROM Project");
    rs.Edit();
    rs.SetFieldValue(u"PRJ_Name", COleVariant(CString(u"Offen")));
    rs.Update();
    m_prompts->Answer(IDOK, u"Rabattliste konnte nicht geladen werden.");
    m_prompts->Answer(IDOK, u"Rabattgruppe 12 muss in der Datei Rabattgruppen.csv ergänzt werden.");
    COfferEvaluator ev;
    ASSERT_TRUE(ev.Run(CString::FromUtf8(root), CString::FromUtf8(Target())));
    EXPECT_EQ(SqlValue(Target(), "SELECT group_concat(Projektname, ',') FROM (SELECT Projektname FROM Evaluation "
                                 "ORDER BY Projektname)"),
              "Offen,Zu");
    rs.Close();
    ws.Rollback();
    held.Close();
}
