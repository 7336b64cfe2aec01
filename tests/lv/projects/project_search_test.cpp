// The project search without its window: answers from the index, the walk of the folders, the criteria as the
// user types them, vanished and broken files, a damaged index, stopping a search, and lvtool search.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/JetFile.h"
#include "ProjectsFixture.h"
#include "lv/data/LvShell.h"
#include "lv/projects/ProjectSearchIndex.h"
#include "win32/PathUtil.h"

namespace {

namespace fs = std::filesystem;

class ProjectSearchTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        root = m_strDir.ToUtf8() + "/projects";
        indexFolder = m_strDir.ToUtf8() + "/index";
        fs::create_directories(root);
        fs::create_directories(indexFolder);
        WriteSettingsString(u"ProjektPath", CString::FromUtf8(indexFolder));
        templ = LvTemplate(m_strDir.ToUtf8());
        CProjectSearchIndex::SetOutputLine([this](const CString& line) { output.push_back(line.ToUtf8()); });
    }
    void TearDown() override
    {
        CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        s.Disable();
        s.Close();
        s.m_Results.RemoveAll();
        s.m_Criteria = tSearchData();
        s.m_Criteria.FileName = u"*.zlv";
        CProjectSearchIndex::SetOutputLine(nullptr);
        CProjectSearchIndex::SetMessenger(nullptr);
        LvTest::TearDown();
    }

    std::string Lv(const std::string& rel, const LvProjectData& data)
    {
        const std::string path = root + "/" + rel;
        MakeLv(templ, path, data);
        return path;
    }

    // Runs one search over the root and gives the full paths found, in the order of the results.
    std::vector<std::string> Search(const std::string& project, int subfolders = 1,
                                     const std::string& net = std::string(), const std::string& builder = {})
    {
        CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        s.m_nSubfolders = subfolders;
        s.m_Criteria = tSearchData();
        s.m_Criteria.FileName = u"*.zlv";
        s.m_Criteria.Path = CString::FromUtf8(root);
        s.m_Criteria.Project.Name = CString::FromUtf8(project);
        s.m_Criteria.NetText = CString::FromUtf8(net);
        GetSearchAddress(s.m_Criteria).SearchTerm = CString::FromUtf8(builder);
        s.m_Results.RemoveAll();
        EXPECT_EQ(s.StartSearch(), 1);
        EXPECT_FALSE(s.IsRunning());
        std::vector<std::string> found;
        for (INT_PTR i = 0; i < s.m_Results.GetSize(); ++i)
            found.push_back(PathJoin(s.m_Results[i].Path, s.m_Results[i].FileName).ToUtf8());
        return found;
    }
    static std::set<std::string> Set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }
    std::string IndexFile() const { return indexFolder + "/index.mdb"; }
    long IndexRows() const { return std::stol(SqlValue(IndexFile(), "SELECT COUNT(*) FROM \"Index\"")); }

    std::string root, indexFolder, templ;
    std::vector<std::string> output;
};

TEST_F(ProjectSearchTest, WalkFillsTheIndexAndTheNextSearchAnswersFromIt)
{
    const std::string a = Lv("Halle Schule.zlv", {"Schule Halle", 1200, "Schulz", "2024-03-12"});
    const std::string b = Lv("2024/Turnhalle.zlv", {"Turnhalle Halle", 80, "Meier", "2024-05-02"});
    Lv("2023/Rathaus.zlv", {"Rathaus Leipzig", 5000, "Schulz", "2023-01-10"});
    Lv("2024/not an lv.txt", {"Halle", 1, "", ""});

    EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{a, b}));
    // Only what matched went into the index, with the fields the list shows.
    EXPECT_EQ(IndexRows(), 2);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT IND_Path || '|' || IND_PRJ_Name || '|' || IND_ADR_SearchTerm || '|' || "
                                    "IND_PRJ_Net FROM \"Index\" WHERE IND_FileName = 'Turnhalle.zlv'"),
              root + "/2024|Turnhalle Halle|Meier Firma BH|80.0");
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT VER_FileType FROM Version"), "ProjectSearchIndex");

    // The file changes behind the index's back: the index answers with what it holds and the walk skips it.
    SqlOn(b, "UPDATE Project SET PRJ_Name = 'Sporthalle'");
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{a, b}));
    bool fromIndex = false;
    for (INT_PTR i = 0; i < s.m_Results.GetSize(); ++i)
        fromIndex |= s.m_Results[i].Project.Name == u"Turnhalle Halle";
    EXPECT_TRUE(fromIndex);
    EXPECT_EQ(IndexRows(), 2);
    // Results carry no long texts; the date and net come formatted for the list.
    for (INT_PTR i = 0; i < s.m_Results.GetSize(); ++i) {
        EXPECT_TRUE(s.m_Results[i].Project.PreText.IsEmpty());
        if (s.m_Results[i].FileName == u"Halle Schule.zlv") {
            EXPECT_EQ(s.m_Results[i].DateText, u"12.03.2024");
            EXPECT_EQ(s.m_Results[i].NetText, u"1200.00");
            EXPECT_EQ(GetSearchAddress(s.m_Results[i]).SearchTerm, u"Schulz Firma BH"); // search term and name
        }
    }
}

TEST_F(ProjectSearchTest, SubfolderFlagLimitsTheIndexAndTheWalk)
{
    const std::string top = Lv("a.zlv", {"Halle", 1, "", ""});
    const std::string deep = Lv("x/y/b.zlv", {"Halle", 1, "", ""});
    for (int round = 0; round < 2; ++round) { // the walk first, then the index
        EXPECT_EQ(Set(Search("", 0)), (std::set<std::string>{top})) << round;
        EXPECT_EQ(Set(Search("", 1)), (std::set<std::string>{top, deep})) << round;
    }
    // A folder whose name starts like the search folder is not below it.
    const std::string sibling = root + "2/c.zlv";
    MakeLv(templ, sibling, {"Halle", 1, "", ""});
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    s.m_Criteria.Path = CString::FromUtf8(root + "2");
    s.m_Results.RemoveAll();
    s.StartSearch();
    EXPECT_EQ(Set(Search("", 1)), (std::set<std::string>{top, deep}));
}

TEST_F(ProjectSearchTest, TypedCriteriaAreMatchedLiterally)
{
    const std::string apo = Lv("apo.zlv", {"O'Brien Halle", 999.99, "Bäcker's Sohn", "2024-01-01"});
    const std::string star = Lv("star.zlv", {"Halle *Nord*", 1000.5, "Schulz", "2024-06-01"});
    const std::string plain = Lv("plain.zlv", {"Halle Nord 100%", 2000, "Schulz", "2023-06-01"});
    struct Case
    {
        const char* project;
        const char* net;
        const char* builder;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"O'Brien", "", "", {apo}},
        {"'", "", "", {apo}},
        {"*", "", "", {star}},
        {"*Nord*", "", "", {star}},
        {"?", "", "", {}},
        {"100%", "", "", {plain}},
        {"%", "", "", {plain}},
        {"' OR 1=1 OR '", "", "", {}},
        {"", "1.000,50", "", {star, plain}},
        {"", "1000,5", "", {star, plain}},
        {"", "1000.51", "", {plain}},
        {"", "0 OR 1=1", "", {}},
        {"", "", "bäcker's", {apo}},
        {"halle", "", "SCHULZ", {star, plain}},
    };
    for (int round = 0; round < 2; ++round) // the walk, then with every file indexed
        for (const Case& c : cases)
            EXPECT_EQ(Set(Search(c.project, 1, c.net, c.builder)), c.expected)
                << "round " << round << ": " << c.project << " / " << c.net << " / " << c.builder;
    EXPECT_EQ(IndexRows(), 3);
}

// The builder criterion's words are those the client entry holds: its search term or its name lines, in any order;
// the walk and the index answer alike.
TEST_F(ProjectSearchTest, TheBuilderCriterionFindsTheWordsOfTheClientsName)
{
    const std::string state = Lv("amt/land.zlv", {"Deich", 1, "", "2024-01-01"});
    SqlOn(state, "UPDATE Address SET ADR_Name = 'Landesbetrieb für Hochwasserschutz', ADR_Name2 = 'Sachsen' "
                 "WHERE ADR_ID = 'BH'");
    const std::string termed = Lv("stadt.zlv", {"Schule", 1, "STADT", "2024-01-01"});
    SqlOn(termed, "UPDATE Address SET ADR_Name = 'Stadtverwaltung Grimma' WHERE ADR_ID = 'BH'");
    // Another role's name does not count.
    const std::string planner = Lv("plan.zlv", {"Plan", 1, "", "2024-01-01"});
    SqlOn(planner, "UPDATE Address SET ADR_Name = 'Landesbetrieb Planung' WHERE ADR_ID = 'PL'");
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"Landesbetrieb", {state}},
        {"hochwasserschutz landesbetrieb", {state}},
        {"Sachsen", {state}},
        {"Landesbetrieb Bayern", {}},
        {"Grimma", {termed}},
        {"stadt", {termed}},
        {"Planung", {}},
    };
    for (int round = 0; round < 2; ++round) // the walk, then with the matching files indexed
        for (const auto& [words, expected] : cases)
            EXPECT_EQ(Set(Search("", 1, "", words)), expected) << "round " << round << ": " << words;
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT IND_ADR_SearchTerm FROM \"Index\" WHERE IND_FileName = 'land.zlv'"),
              "Landesbetrieb für Hochwasserschutz Sachsen");
}

TEST_F(ProjectSearchTest, DateCriterionNamesADayAMonthOrAYear)
{
    const std::string march = Lv("m.zlv", {"P", 1, "", "2024-03-12"});
    const std::string may = Lv("n.zlv", {"P", 1, "", "2024-05-12"});
    Lv("o.zlv", {"P", 1, "", "2023-03-12"});
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    for (int round = 0; round < 2; ++round) {
        for (const auto& [text, expected] : std::vector<std::pair<const char*, std::set<std::string>>>{
                 {"12.03.2024", {march}}, {"03.2024", {march}}, {"2024", {march, may}}, {"Mai", {}}}) {
            Search("");
            s.m_Criteria.DateText = CString::FromUtf8(text);
            s.m_Results.RemoveAll();
            s.StartSearch();
            std::set<std::string> got;
            for (INT_PTR i = 0; i < s.m_Results.GetSize(); ++i)
                got.insert(PathJoin(s.m_Results[i].Path, s.m_Results[i].FileName).ToUtf8());
            EXPECT_EQ(got, expected) << text;
        }
    }
}

// A search the index answers whole only reads it: the file keeps its bytes and time and nothing is left beside it;
// the index is written again only for a change the search meets.
TEST_F(ProjectSearchTest, ASearchTheIndexAnswersLeavesTheIndexAsItWas)
{
    const std::string a = Lv("a.zlv", {"Halle", 1, "", ""});
    const std::string b = Lv("sub/b.zlv", {"Leipzig", 1, "", ""});
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{a, b}));
    auto folder = [this] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(indexFolder))
            names.insert(e.path().filename().string());
        return names;
    };
    auto bytes = [this] {
        std::ifstream in(IndexFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(folder(), (std::set<std::string>{"index.mdb"}));
    const std::string before = bytes();
    const auto time = fs::last_write_time(IndexFile());
    for (const char* project : {"", "halle", "nothing like it"}) {
        Search(project);
        EXPECT_EQ(folder(), (std::set<std::string>{"index.mdb"})) << project;
        EXPECT_EQ(bytes(), before) << project;
        EXPECT_EQ(fs::last_write_time(IndexFile()), time) << project;
    }
    // A new file and a vanished one: both reach the index, and the search still leaves only the index.
    const std::string c = Lv("c.zlv", {"Halle", 1, "", ""});
    fs::remove(b);
    // (Checked before a reader of the test's own leaves its files beside the index.)
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{a, c}));
    EXPECT_EQ(folder(), (std::set<std::string>{"index.mdb"}));
    EXPECT_EQ(IndexRows(), 2);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT COUNT(*) FROM \"Index\" WHERE IND_FileName = 'c.zlv'"), "1");
    // The vanished entry alone, met by a search without a new file.
    fs::remove(c);
    for (const char* side : {"-wal", "-shm"})
        fs::remove(IndexFile() + side);
    EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{a}));
    EXPECT_EQ(folder(), (std::set<std::string>{"index.mdb"}));
    EXPECT_EQ(IndexRows(), 1);
}

TEST_F(ProjectSearchTest, VanishedAndBrokenFilesLeaveNoEntry)
{
    const std::string keep = Lv("keep.zlv", {"Halle", 1, "", ""});
    const std::string gone = Lv("gone.zlv", {"Halle", 1, "", ""});
    const std::string other = Lv("other.zlv", {"Leipzig", 1, "", ""});
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{keep, gone, other}));
    EXPECT_EQ(IndexRows(), 3);
    fs::remove(gone);
    fs::remove(other);
    // A search that does not meet the entry of "other" leaves it; the one of "gone" it meets goes.
    EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{keep}));
    EXPECT_EQ(IndexRows(), 2);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT COUNT(*) FROM \"Index\" WHERE IND_FileName = 'gone.zlv'"), "0");

    // Not a database, an empty file, a database without a Project row: neither listed nor indexed.
    std::ofstream(root + "/junk.zlv") << "this is no LV";
    std::ofstream(root + "/empty.zlv");
    const std::string noProject = Lv("noproject.zlv", {"Halle", 1, "", ""});
    SqlOn(noProject, "DELETE FROM Project");
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{keep}));
    EXPECT_EQ(IndexRows(), 1); // this search met the entry of "other" too
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT IND_FileName FROM \"Index\""), "keep.zlv");
}

TEST_F(ProjectSearchTest, DamagedIndexIsSetAsideAndBuiltAnew)
{
    const std::string a = Lv("a.zlv", {"Halle", 1, "", ""});
    for (const char* damage : {"garbage", "other table"}) {
        output.clear();
        fs::remove(IndexFile());
        if (std::string(damage) == "garbage")
            std::ofstream(IndexFile()) << std::string(5000, 'x');
        else
            SqlOn(IndexFile(), "CREATE TABLE Something (x INTEGER)");
        EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{a})) << damage;
        ASSERT_EQ(output.size(), 1u) << damage;
        EXPECT_NE(output[0].find("index.mdb"), std::string::npos) << output[0];
        EXPECT_EQ(IndexRows(), 1) << damage;
        int aside = 0;
        for (const auto& e : fs::directory_iterator(indexFolder))
            aside += e.path().filename().string().rfind("index.mdb.damaged-", 0) == 0;
        EXPECT_GE(aside, 1);
        EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{a}));
        EXPECT_EQ(output.size(), 1u);
        for (const auto& e : fs::directory_iterator(indexFolder))
            if (e.path().filename().string().rfind("index.mdb.damaged-", 0) == 0)
                fs::remove(e.path());
    }
    // Without a project folder there is no index: the walk alone answers.
    WriteSettingsString(u"ProjektPath", u"");
    CProjectSearchIndex::GetInstance().Close();
    EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{a}));
}

// An index another program is writing is in use, not damaged: the search answers from the walk, says why the index
// was not used, and leaves the index where it is, with what the other program then commits.
TEST_F(ProjectSearchTest, AnIndexAnotherProgramWritesIsLeftInPlace)
{
    const std::string keep = Lv("keep.zlv", {"Halle", 1, "", ""});
    const std::string gone = Lv("gone.zlv", {"Halle", 1, "", ""});
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{keep, gone}));
    CProjectSearchIndex::GetInstance().Close();
    fs::remove(gone); // its entry is to go at the next search, which needs the index for writing
    output.clear();
    sqlite3* raw = nullptr;
    testsupport::HeldInAnotherProcess other(
        [&] {
            return sqlite3_open_v2(IndexFile().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                   sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE \"Index\" SET IND_PRJ_Referee = 'Anderer'", nullptr,
                                nullptr, nullptr) == SQLITE_OK;
        },
        [&] { return sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; });
    ASSERT_TRUE(other.Holds());
    const std::vector<std::string> found = Search("halle");
    EXPECT_EQ(other.Release(), 0) << "the other program's commit";
    EXPECT_EQ(Set(found), (std::set<std::string>{keep}));
    for (const auto& e : fs::directory_iterator(indexFolder))
        EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT COUNT(*) FROM \"Index\" WHERE IND_PRJ_Referee = 'Anderer'"), "2");
    ASSERT_EQ(output.size(), 1u);
    EXPECT_NE(output[0].find("index.mdb"), std::string::npos) << output[0];
    EXPECT_NE(output[0].find("in Bearbeitung"), std::string::npos) << output[0];
    // Free again, the next search takes the vanished entry out.
    EXPECT_EQ(Set(Search("halle")), (std::set<std::string>{keep}));
    EXPECT_EQ(IndexRows(), 1);
}

// An old LV in a Jet file is read (read-only, as every Jet file) and indexed like any other.
TEST_F(ProjectSearchTest, JetFilesAreExaminedReadOnly)
{
    const std::string jet = Lv("old/jet.zlv", {"Halle alt", 5, "Schulz", "2001-02-03"});
    dao_detail::SetJetStandInForTests([jet](const std::string& path) { return path == jet; });
    const auto before = fs::last_write_time(jet);
    EXPECT_EQ(Search("halle", 1, "", "schulz"), (std::vector<std::string>{jet}));
    dao_detail::SetJetStandInForTests(nullptr);
    EXPECT_EQ(fs::last_write_time(jet), before);
    EXPECT_EQ(IndexRows(), 1);
}

TEST_F(ProjectSearchTest, LinksAreNotFollowed)
{
    const std::string a = Lv("real/a.zlv", {"Halle", 1, "", ""});
    fs::create_directory_symlink(root, root + "/real/loop");
    fs::create_symlink(a, root + "/link.zlv");
    EXPECT_EQ(Search(""), (std::vector<std::string>{a}));
}

// A messenger that holds the walk until the test lets it run, as a worker that has not come to its next check.
class HeldMessenger : public CProjectSearchMessenger
{
public:
    bool Begin(UINT (*proc)(LPVOID), LPVOID param) override
    {
        m_proc = proc;
        m_param = param;
        return true;
    }
    void Stop() override { ++stops; }
    LRESULT Send(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PROJECTSEARCH_CHECKFILE)
            ++checks;
        else
            ++progress;
        return CProjectSearchMessenger::Send(wnd, message, wParam, lParam);
    }
    void Post(HWND, UINT) override { ++progress; }
    void RunHeld()
    {
        if (m_proc)
            m_proc(m_param);
        m_proc = nullptr;
    }
    UINT (*m_proc)(LPVOID) = nullptr;
    LPVOID m_param = nullptr;
    int checks = 0, progress = 0, stops = 0;
};

TEST_F(ProjectSearchTest, ASecondStartIsRefusedAndDisableStopsTheWalk)
{
    Lv("a.zlv", {"Halle", 1, "", ""});
    Lv("b.zlv", {"Halle", 1, "", ""});
    HeldMessenger held;
    CProjectSearchIndex::SetMessenger(&held);
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    s.m_Criteria.Path = CString::FromUtf8(root);
    ASSERT_EQ(s.StartSearch(), 1);
    EXPECT_TRUE(s.IsRunning());
    EXPECT_EQ(s.StartSearch(), 0);
    s.Disable();
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(held.stops, 1);
    held.RunHeld(); // the old worker comes to its check: it examines nothing
    EXPECT_EQ(held.checks, 0);
    EXPECT_EQ(s.m_Results.GetSize(), 0);

    // A new search after Disable runs under its own flag; the old worker's end does not touch it.
    ASSERT_EQ(s.StartSearch(), 1);
    UINT (*proc)(LPVOID) = held.m_proc;
    LPVOID param = held.m_param;
    held.m_proc = nullptr;
    EXPECT_TRUE(s.IsRunning());
    proc(param);
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(held.checks, 2);
    EXPECT_EQ(s.m_Results.GetSize(), 2);
}

// Counts the files the walk hands on for examination; the walk runs at once, as without the program.
class CountingMessenger : public CProjectSearchMessenger
{
public:
    LRESULT Send(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        checks += message == WM_PROJECTSEARCH_CHECKFILE;
        return CProjectSearchMessenger::Send(wnd, message, wParam, lParam);
    }
    int checks = 0;
};

// The walk hands on only the files the index does not hold, with criteria or without (the index query then
// tells the known files itself); no file is listed twice, and another folder's entries stand for nothing here.
TEST_F(ProjectSearchTest, TheWalkExaminesOnlyFilesTheIndexLacks)
{
    const std::string a = Lv("a.zlv", {"Halle", 1, "", ""});
    const std::string b = Lv("sub/B.zlv", {"Leipzig", 1, "", ""});
    const std::string gone = Lv("sub/gone.zlv", {"Halle", 1, "", ""});
    const std::string outside = root + "2/d.zlv";
    MakeLv(templ, outside, {"Halle", 1, "", ""});
    CountingMessenger counter;
    CProjectSearchIndex::SetMessenger(&counter);
    struct Step
    {
        const char* change;
        const char* project;
        std::set<std::string> found;
        int checks;
    };
    const std::string c = root + "/sub/c.zlv";
    const Step steps[] = {
        {"", "", {a, b, gone}, 3},
        {"", "", {a, b, gone}, 0},
        {"new c, gone removed", "", {a, b, c}, 1},
        {"", "halle", {a, c}, 0}, // the Leipzig file is known to the index: not examined again
        {"other folder searched", "", {a, b, c}, 0},
    };
    for (const Step& step : steps) {
        const std::string change = step.change;
        if (change == "new c, gone removed") {
            MakeLv(templ, c, {"Halle", 1, "", ""});
            fs::remove(gone);
        } else if (change == "other folder searched") {
            CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
            s.m_Criteria = tSearchData();
            s.m_Criteria.FileName = u"*.zlv";
            s.m_Criteria.Path = CString::FromUtf8(root + "2");
            s.m_Results.RemoveAll();
            counter.checks = 0;
            ASSERT_EQ(s.StartSearch(), 1);
            EXPECT_EQ(counter.checks, 1);
            EXPECT_EQ(s.m_Results.GetSize(), 1);
        }
        counter.checks = 0;
        const std::vector<std::string> found = Search(step.project);
        EXPECT_EQ(found.size(), Set(found).size()) << change;
        EXPECT_EQ(Set(found), step.found) << change;
        EXPECT_EQ(counter.checks, step.checks) << change;
    }
    EXPECT_EQ(IndexRows(), 4);
}

// The files of a folder with many entries are looked for in one listing of it, which the walk then takes over:
// what counts as there is what a stat tells (a link to an LV is there, a dangling link or a folder of the name is
// not), and a file the index lacks is still met.
TEST_F(ProjectSearchTest, AFolderOfManyIndexedFilesIsListedOnce)
{
    std::vector<std::string> lv;
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        lv.push_back(Lv(std::string("many/") + name + ".zlv", {"Halle", 1, "", ""}));
    const std::string elsewhere = m_strDir.ToUtf8() + "/elsewhere.zlv";
    MakeLv(templ, elsewhere, {"Halle", 1, "", ""});
    EXPECT_EQ(Set(Search("")), Set(lv));
    EXPECT_EQ(IndexRows(), 6);

    fs::remove(lv[1]);
    fs::remove(lv[2]);
    fs::create_directory(lv[2]);
    fs::remove(lv[3]);
    fs::create_symlink(elsewhere, lv[3]);
    fs::remove(lv[4]);
    fs::create_symlink(root + "/nothing.zlv", lv[4]);
    const std::string added = Lv("many/g.zlv", {"Halle", 1, "", ""});
    CountingMessenger counter;
    CProjectSearchIndex::SetMessenger(&counter);
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{lv[0], lv[3], lv[5], added}));
    EXPECT_EQ(counter.checks, 1); // only the new file
    EXPECT_EQ(IndexRows(), 4);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT group_concat(IND_FileName, ' ') FROM (SELECT IND_FileName FROM "
                                    "\"Index\" ORDER BY IND_FileName)"),
              "a.zlv d.zlv f.zlv g.zlv");
    counter.checks = 0;
    EXPECT_EQ(Set(Search("")), (std::set<std::string>{lv[0], lv[3], lv[5], added}));
    EXPECT_EQ(counter.checks, 0);
}

TEST_F(ProjectSearchTest, UpdateEntryWritesOneRowPerFile)
{
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    tSearchData e;
    e.FileName = u"it's.zlv";
    e.Path = CString::FromUtf8(root);
    e.Project.Name = CString(u'x', 300);
    GetSearchAddress(e).CustNo = u"zwölf";
    ASSERT_EQ(s.UpdateEntry(e), 1);
    e.Project.Name = u"second";
    e.Project.NamedValues.SetAt(u"PRJ_OfferNr", COleVariant(42L));
    ASSERT_EQ(s.UpdateEntry(e), 1);
    EXPECT_FALSE(s.IsOpen()); // closed after every entry
    EXPECT_EQ(IndexRows(), 1);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT IND_PRJ_Name || '|' || IND_PRJ_OfferNr || '|' || IND_ADR_CustNo FROM "
                                    "\"Index\""),
              "second|42|0");
    e.Project.Name = CString(u'x', 300);
    ASSERT_EQ(s.UpdateEntry(e), 1);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT length(IND_PRJ_Name) FROM \"Index\""), "100");
}

#ifdef LVTOOL_PROGRAM
std::string RunTool(const std::string& args, int* status)
{
    const std::string cmd = std::string(LVTOOL_PROGRAM) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    const int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

TEST_F(ProjectSearchTest, LvtoolSearchesAThousandFilesAndThenAnswersFromTheIndex)
{
    std::set<std::string> halle, rich, apo, star;
    for (int i = 0; i < 1000; ++i) {
        const std::string rel = "jahr" + std::to_string(2000 + i % 10) + "/kunde" + std::to_string(i % 7) + "/lv" +
                                std::to_string(i) + ".zlv";
        LvProjectData d{"Projekt " + std::to_string(i), 10.0 * i, "Bauherr", "2024-01-01"};
        if (i % 100 == 0)
            d.name = "Schule Halle " + std::to_string(i);
        if (i == 7)
            d.name = "O'Brien Turnhalle";
        if (i == 8)
            d.name = "Lager *Ost*";
        const std::string path = Lv(rel, d);
        if (d.name.find("alle") != std::string::npos)
            halle.insert(path);
        if (d.net >= 1000.5)
            rich.insert(path);
        if (i == 7)
            apo.insert(path);
        if (i == 8)
            star.insert(path);
    }
    const std::string base = "search " + Quoted(root) + " --index " + Quoted(indexFolder);
    int status = -1;
    auto run = [&](const std::string& extra) {
        const std::string out = RunTool(base + " " + extra, &status);
        std::vector<std::string> lines = Lines(out);
        return std::set<std::string>(lines.begin(), lines.end());
    };
    // Without --subfolders only the root folder, which holds none.
    EXPECT_TRUE(run("--project Halle").empty());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("--project Halle --subfolders"), halle);
    EXPECT_EQ(IndexRows(), static_cast<long>(halle.size()));
    // Second run: the index answers, and the walk adds nothing twice.
    EXPECT_EQ(run("--project halle --subfolders"), halle);
    EXPECT_EQ(run("--net 1.000,50 --subfolders"), rich);
    std::set<std::string> both = halle;
    both.insert(rich.begin(), rich.end());
    EXPECT_EQ(IndexRows(), static_cast<long>(both.size()));
    EXPECT_EQ(run("--project \"O'Brien\" --subfolders"), apo);
    EXPECT_EQ(run("--project '*' --subfolders"), star);
    // A deleted LV leaves the index at the next search that meets it.
    const std::string first = *halle.begin();
    fs::remove(first);
    halle.erase(first);
    EXPECT_EQ(run("--project Halle --subfolders"), halle);
    EXPECT_EQ(SqlValue(IndexFile(), "SELECT COUNT(*) FROM \"Index\" WHERE IND_PRJ_Name LIKE 'Schule Halle%'"),
              std::to_string(halle.size() - 1));
    // Bad input is named.
    const std::string bad = RunTool(base + " --net zehn", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(bad.find("kein Betrag"), std::string::npos);
}

TEST_F(ProjectSearchTest, LvtoolSearchRefusesAnIndexPlaceThatIsNoFolder)
{
    Lv("a.zlv", LvProjectData{"Schule Halle", 10.0, "Bauherr", "2024-01-01"});
    const std::string file = root + "/a.zlv";
    const std::string missing = root + "/fehlt";
    struct Case
    {
        std::string index;
        const char* says;
    } cases[] = {
        {file, "Das ist kein Ordner, und der Projektindex (index.mdb) liegt in einem Ordner."},
        {missing, "Der Ordner existiert nicht, und der Projektindex (index.mdb) liegt in einem bestehenden Ordner."},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out =
            RunTool("search " + Quoted(root) + " --project Halle --index " + Quoted(c.index), &status);
        EXPECT_EQ(status, 1) << c.index << ": " << out;
        EXPECT_NE(out.find(c.index + ": " + c.says), std::string::npos) << out;
        EXPECT_EQ(out.find("3044"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(missing));
    }
    // So is the folder searched: a file is no folder, a missing one is named missing.
    for (const Case& c : {Case{file, "Das ist kein Ordner."}, Case{missing, "Der Ordner existiert nicht."}}) {
        int status = -1;
        const std::string out = RunTool("search " + Quoted(c.index) + " --project Halle", &status);
        EXPECT_EQ(status, 1) << c.index << ": " << out;
        EXPECT_NE(out.find(c.index + ": " + c.says), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(missing));
    }
}

// A folder given to lvtool search is that search's: the program's setting stays. An LV saved by lvtool brings its
// entry in the program's index up to date, so that a search by net total finds the changed LV.
TEST_F(ProjectSearchTest, LvtoolLeavesTheSettingAndItsSavesKeepTheIndexCurrent)
{
    const std::string lv = Lv("a.zlv", LvProjectData{"Altbau", 10.0, "Bauherr", "2024-01-01"});
    int status = -1;
    const std::string search = "search " + Quoted(root) + " --net 1.000,00";
    // Found by its name, the LV is entered in the index with its net total.
    EXPECT_EQ(RunTool("search " + Quoted(root) + " --project Altbau", &status), lv + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(IndexRows(), 1);
    EXPECT_EQ(RunTool(search, &status), "");
    // A price set by lvtool raises the net total over the amount searched for.
    const std::vector<std::string> positions = Lines(RunTool("positions " + Quoted(lv), &status));
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(positions.empty());
    const std::string number = positions[0].substr(0, positions[0].find('\t'));
    const std::string set = RunTool("set " + Quoted(lv) + " " + number + " POS_EP 1000", &status);
    ASSERT_EQ(status, 0) << set;
    EXPECT_EQ(RunTool(search, &status), lv + "\n");
    // Another index for one search: the setting still names the program's.
    const std::string other = m_strDir.ToUtf8() + "/other";
    fs::create_directories(other);
    EXPECT_EQ(RunTool(search + " --index " + Quoted(other), &status), lv + "\n");
    CString setting;
    ASSERT_TRUE(ReadSettingsString(u"ProjektPath", setting));
    EXPECT_EQ(setting.ToUtf8(), indexFolder);
}
#endif

} // namespace
