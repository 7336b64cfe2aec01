// The project manager from the program's menu: the invitation of a first opening, a search typed and started,
// the list sorted by a header clicked twice, a result opened as the LV document; the index entry of a saved LV.
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "LvFixture.h"
#include "TestHome.h"
#include "afxui/AfxWin.h"
#include "afxui/GridCtrl.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "lv/app/DlgProjektManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "uiext/zanStdOut.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT IDC_PM_PROJECT = 1232;
constexpr UINT IDC_PM_PATH = 1216;
constexpr UINT IDC_PM_SUBFOLDERS = 1204;
constexpr UINT IDC_PM_SEARCH = 1246;
constexpr UINT IDC_PM_MESSAGE = 1261;
constexpr UINT IDC_PM_OFFERNR = 1031;

// Whether a search's walk still runs: the walks are this process's only threads below normal priority.
bool AWalkRuns()
{
    const auto niceOf = [](const fs::path& stat) {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            return 0;
        std::istringstream fields(line.substr(close + 1));
        std::string field;
        // After the name: state, ..., priority, nice (the 17th).
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        return std::atoi(field.c_str());
    };
    const int own = niceOf("/proc/self/stat");
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec))
        if (niceOf(task.path() / "stat") > own)
            return true;
    return false;
}

class ProjectManagerTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CDlgProjektManager::ResetSortState();
        projects = m_strDir + u"/Projekte";
        fs::create_directories((projects + u"/2024/Schulen").ToUtf8());
    }
    void TearDown() override
    {
        CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        s.Disable();
        testgui::WaitFor([&] { return !s.IsRunning(); }, 10000);
        s.Close();
        s.m_Results.RemoveAll();
        CPromptService::Instance().SetHandler(m_prompts.get());
        AppTest::TearDown();
        CProjectSearchIndex::SetMessenger(nullptr);
    }
    // An LV made by the program's data layer, with the project name and net given.
    CString MakeLv(const char* rel, const char16_t* name, double net)
    {
        const CString path = projects + u"/" + CString::FromUtf8(rel);
        fs::create_directories(fs::path(path.ToUtf8()).parent_path());
        LvPlainShell().SetProgramFolder(m_strProgram);
        CLvShellServices* previous = SetLvShell(nullptr);
        LvFixtureSpec spec;
        spec.lose = spec.tradesPerLos = spec.titlesPerTrade = 1;
        spec.positionsPerTitle = 2;
        spec.tenderers = 0;
        EXPECT_TRUE(LvFixtureCreate(path, spec));
        SetLvShell(previous);
        CDaoDatabase db;
        db.Open(path);
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_Name = '%s', PRJ_Net = %s", LvSqlText(name), LvSqlNumber(net));
        db.Execute(sql);
        db.Close();
        return path;
    }
    static std::vector<CString> Column(CGridCtrl& grid, int col)
    {
        std::vector<CString> out;
        for (long r = 0; r < grid.GetRowCount(); ++r)
            out.push_back(grid.GetCellText(r, col));
        return out;
    }
    CString projects;
};

TEST_F(ProjectManagerTest, SearchSortAndOpenFromTheMenu)
{
    const CString a = MakeLv("2024/Schulen/Halle Grundschule.zlv", u"Grundschule Halle", 250000);
    MakeLv("2024/Turnhalle.zlv", u"Turnhalle Halle", 80000.5);
    MakeLv("Rathaus.zlv", u"Rathaus Leipzig", 1000);
    ASSERT_TRUE(Start());
    WriteSettingsString(u"ProjektPath", projects);

    testgui::CDialogDriver driver;
    driver.script = m_prompts.get();
    CPromptService::Instance().SetHandler(&driver);
    std::vector<CString> files, sortedOnce, sortedTwice;
    CString invitation, status, folder;
    bool subfolders = false;
    driver.actions[u"CDlgProjektManager"] = [&](CDialog* d) {
        auto* dlg = static_cast<CDlgProjektManager*>(d);
        testgui::Activate(dlg);
        // A first opening: the project folder, the subfolders ticked, the invitation instead of the list.
        dlg->GetDlgItemText(IDC_PM_MESSAGE, invitation);
        dlg->GetDlgItemText(IDC_PM_PATH, folder);
        subfolders = dlg->GetDlgItem(IDC_PM_SUBFOLDERS)->SendMessage(BM_GETCHECK) == BST_CHECKED;
        EXPECT_FALSE(dlg->GetDlgItem(IDC_PM_OFFERNR)->IsWindowEnabled());
        testgui::Shot(dlg, "lvapp_projectmanager_start");
        // The project name typed, Return: the default button starts the search.
        EXPECT_TRUE(testgui::Focus(dlg->GetDlgItem(IDC_PM_PROJECT)));
        CString idle;
        dlg->GetDlgItemText(IDC_PM_SEARCH, idle);
        testgui::Type(u"halle");
        testgui::PressKey(VK_RETURN);
        // The dialog learns of the search's end by the walk's last message: its button offers a new search again
        // and the status counts what was found. (A walk of three files may end while the key is still handled, so
        // the button's text in between is not looked for.)
        EXPECT_TRUE(testgui::WaitFor(
            [&] {
                CString button;
                dlg->GetDlgItemText(IDC_PM_SEARCH, button);
                const CString shown = dlg->GetStatusText();
                return !CProjectSearchIndex::GetInstance().IsRunning() && button == idle &&
                       shown.Find(u"gefunden") != -1 && shown.Find(u"läuft") == -1;
            },
            60000));
        testgui::Pump();
        status = dlg->GetStatusText();
        CGridCtrl& grid = dlg->GetGrid();
        files = Column(grid, CDlgProjektManager::ColFile);
        testgui::Shot(dlg, "lvapp_projectmanager_results");
        // A header clicked twice: the order turns round.
        dlg->OnGridColumnClick(CDlgProjektManager::ColNet);
        testgui::Pump();
        sortedOnce = Column(grid, CDlgProjektManager::ColProject);
        dlg->OnGridColumnClick(CDlgProjektManager::ColNet);
        testgui::Pump();
        sortedTwice = Column(grid, CDlgProjektManager::ColProject);
        // Down onto the first row, Return opens it.
        grid.SetCurrentRow(0);
        testgui::Focus(&grid);
        testgui::PressKey(VK_RETURN);
        testgui::Pump();
        return IDOK;
    };
    Menu(ID_PROJECT_MANAGER);
    CPromptService::Instance().SetHandler(m_prompts.get());

    EXPECT_NE(invitation.Find(u"Filterkriterien"), -1) << invitation.ToUtf8();
    EXPECT_EQ(folder, projects);
    EXPECT_TRUE(subfolders);
    EXPECT_EQ(status, u"2 Datei(en) gefunden");
    ASSERT_EQ(files.size(), 2u);
    // Files below the search folder show their folder relative to it.
    EXPECT_TRUE(std::find(files.begin(), files.end(), CString(u"2024/Schulen/Halle Grundschule.zlv")) != files.end());
    EXPECT_EQ(sortedOnce, (std::vector<CString>{u"Turnhalle Halle", u"Grundschule Halle"}));
    EXPECT_EQ(sortedTwice, (std::vector<CString>{u"Grundschule Halle", u"Turnhalle Halle"}));
    // The first row after the second click was the school: it is the open document now.
    ASSERT_NE(CLVDoc::GetLVDoc(), nullptr);
    EXPECT_EQ(CLVDoc::GetLVDoc()->GetPathName(), a);
    // The folder and the subfolder flag are kept.
    CString kept;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\DlgProjektManager",
                                      u"SearchPath", kept));
    EXPECT_EQ(kept, projects);

    // Reopened in the same run, the dialog shows the results of before.
    long rows = -1;
    CString reopenedStatus;
    driver.actions[u"CDlgProjektManager"] = [&](CDialog* d) {
        auto* dlg = static_cast<CDlgProjektManager*>(d);
        rows = dlg->GetGrid().GetRowCount();
        return IDCANCEL;
    };
    CPromptService::Instance().SetHandler(&driver);
    Menu(ID_PROJECT_MANAGER);
    CPromptService::Instance().SetHandler(m_prompts.get());
    EXPECT_EQ(rows, 2);
}

TEST_F(ProjectManagerTest, EscapeDuringASearchClosesAtOnce)
{
    for (int i = 0; i < 60; ++i)
        MakeLv(("viele/lv" + std::to_string(i) + ".zlv").c_str(), u"Projekt", i);
    ASSERT_TRUE(Start());
    WriteSettingsString(u"ProjektPath", projects);
    testgui::CDialogDriver driver;
    driver.script = m_prompts.get();
    bool wasRunning = false;
    driver.actions[u"CDlgProjektManager"] = [&](CDialog* d) {
        testgui::Activate(d);
        d->SendMessage(WM_COMMAND, IDC_PM_SEARCH, 0);
        wasRunning = CProjectSearchIndex::GetInstance().IsRunning();
        testgui::Focus(d->GetDlgItem(IDC_PM_PROJECT));
        testgui::PressKey(VK_ESCAPE);
        return IDCANCEL;
    };
    CPromptService::Instance().SetHandler(&driver);
    Menu(ID_PROJECT_MANAGER);
    CPromptService::Instance().SetHandler(m_prompts.get());
    EXPECT_TRUE(wasRunning);
    EXPECT_FALSE(CProjectSearchIndex::GetInstance().IsRunning());
    // The program goes on: the worker's last sends find no window and return at once, and the worker ends.
    EXPECT_TRUE(testgui::WaitFor([] { return !AWalkRuns(); }, 60000));
    testgui::Pump();
    EXPECT_NE(Frame(), nullptr);
}

TEST_F(ProjectManagerTest, SavingAnLvWritesItsIndexEntry)
{
    const CString path = MakeLv("gespeichert.zlv", u"Gespeichert", 10);
    ASSERT_TRUE(Start({path}));
    WriteSettingsString(u"ProjektPath", projects);
    ASSERT_NE(CLVDoc::GetLVDoc(), nullptr);
    CLVPersistanceManager* pm = CLVDoc::GetLVDoc()->GetLVPM();
    for (const char16_t* name : {u"Erster Stand", u"Zweiter Stand"}) {
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_Name = '%s'", CString(name));
        pm->GetDatabase()->Execute(sql);
        pm->SetModified(1);
        Menu(ID_FILE_SAVE);
    }
    CDaoDatabase index;
    index.Open(projects + u"/index.mdb", FALSE, TRUE);
    CDaoRecordset rs(&index);
    rs.Open(dbOpenSnapshot, u"SELECT IND_FileName, IND_Path, IND_PRJ_Name FROM Index");
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(LvVarText(rs.GetFieldValue(0)), u"gespeichert.zlv");
    EXPECT_EQ(LvVarText(rs.GetFieldValue(1)), projects);
    EXPECT_EQ(LvVarText(rs.GetFieldValue(2)), u"Zweiter Stand");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

} // namespace

namespace {

// The offer evaluation from its menu over a tree of LVs: LVs in sub-subfolders, a broken file, a rebate list with
// a group on two lines; the output view tells the outcome and the database and the workbook are written.
TEST_F(ProjectManagerTest, OfferEvaluationFromTheMenu)
{
    MakeLv("2024/Schulen/a.zlv", u"Schule", 10);
    MakeLv("b.zlv", u"Turnhalle", 20);
    {
        std::ofstream((projects + u"/kaputt.zlv").ToUtf8()) << "kein LV";
    }
    WriteProgramFile(u"Rabattgruppen.csv", "RG0;Rohr\r\nRG1;Armatur\r\nRG0;Rohr\r\nRG2;x\r\nRG3;y\r\nRG4;z\r\nA9;Rest\r\n");
    ASSERT_TRUE(Start());
    WriteSettingsString(u"ProjektPath", projects);
    const CString target = m_strDir + u"/Auswertung/Angebotsauswertung.sqlite";
    fs::create_directories((m_strDir + u"/Auswertung").ToUtf8());
    testgui::CDialogDriver driver;
    driver.script = m_prompts.get();
    CString source, proposed;
    driver.actions[u"CDlgOfferEvaluation"] = [&](CDialog* d) {
        testgui::Activate(d);
        d->GetDlgItemText(1001, source);
        d->GetDlgItemText(1003, proposed);
        d->SetDlgItemText(1003, target);
        testgui::Shot(d, "lvapp_offerevaluation");
        return IDOK;
    };
    CPromptService::Instance().SetHandler(&driver);
    Menu(ID_OFFER_EVALUATION);
    CPromptService::Instance().SetHandler(m_prompts.get());
    EXPECT_EQ(source, projects + u"/");
    EXPECT_EQ(proposed, projects + u"/Angebotsauswertung.sqlite");
    CzanStdOut* out = CzanStdOut::GetStdOut();
    ASSERT_NE(out, nullptr);
    CString lines;
    for (int i = 0; i < out->GetLineCount(); ++i)
        lines += out->GetLine(i) + u"\n";
    EXPECT_NE(lines.Find(u"Angebotsauswertung erfolgreich."), -1) << lines.ToUtf8();
    CDaoDatabase db;
    db.Open(target, FALSE, TRUE);
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT Projektname, RRG0_Rohr FROM Evaluation ORDER BY IND_ID");
    std::vector<CString> names;
    for (; !rs.IsEOF(); rs.MoveNext())
        names.push_back(LvVarText(rs.GetFieldValue(0)));
    EXPECT_EQ(names, (std::vector<CString>{u"Schule", u"Turnhalle"}));
    EXPECT_TRUE(fs::exists((m_strDir + u"/Auswertung/Angebotsauswertung.xlsx").ToUtf8()));
    CString kept;
    ReadSettingsString(u"OfferEvalFileName", kept);
    EXPECT_EQ(kept, target);
}

// The default target lies in the source folder: a source typed anew (not chosen with "...") takes it along.
TEST_F(ProjectManagerTest, OfferEvaluationsDefaultTargetFollowsATypedSourceFolder)
{
    MakeLv("2024/Schulen/a.zlv", u"Schule", 10);
    MakeLv("b.zlv", u"Turnhalle", 20);
    // Every group of the LVs in the list: the warning of a missing group comes once a run.
    WriteProgramFile(u"Rabattgruppen.csv", "RG0;Rohr\r\nRG1;Armatur\r\nRG2;x\r\nRG3;y\r\nRG4;z\r\nA9;Rest\r\n");
    ASSERT_TRUE(Start());
    WriteSettingsString(u"ProjektPath", projects);
    const CString moved = projects + u"/2024";
    testgui::CDialogDriver driver;
    driver.script = m_prompts.get();
    driver.actions[u"CDlgOfferEvaluation"] = [&](CDialog* d) {
        testgui::Activate(d);
        d->SetDlgItemText(1001, moved);
        return IDOK;
    };
    CPromptService::Instance().SetHandler(&driver);
    Menu(ID_OFFER_EVALUATION);
    CPromptService::Instance().SetHandler(m_prompts.get());
    EXPECT_TRUE(fs::exists((moved + u"/Angebotsauswertung.sqlite").ToUtf8()));
    EXPECT_FALSE(fs::exists((projects + u"/Angebotsauswertung.sqlite").ToUtf8()));
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
    CString kept;
    ReadSettingsString(u"OfferEvalFileName", kept);
    EXPECT_EQ(kept, moved + u"/Angebotsauswertung.sqlite");
}

// The offer evaluation from its menu with the shipped rebate list: an LV whose articles carry their DATANORM
// delivery's group ("001"), which the list does not name, has its total in the column of other groups (read back
// by sqlite3), the output view names the group and the box the list; a source folder that is missing is refused
// and the previous database and workbook stay.
TEST_F(ProjectManagerTest, OfferEvaluationCountsUnknownGroupsAndRefusesAMissingSource)
{
    std::string where;
    if (testsupport::RunCommand("command -v sqlite3", where) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    std::ifstream shippedFile(testsupport::SourceDir() + "/data/Rabattgruppen.csv", std::ios::binary);
    std::stringstream shipped;
    shipped << shippedFile.rdbuf();
    WriteProgramFile(u"Rabattgruppen.csv", shipped.str());
    const CString lv = MakeLv("dn.zlv", u"Datanorm", 100);
    {
        CDaoDatabase db;
        db.Open(lv);
        db.Execute(u"UPDATE Position SET POS_RebateGroup = '001'");
        db.Close();
    }
    std::string total;
    ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + lv.ToUtf8() +
                                          "' \"SELECT printf('%.2f', SUM(POS_GP)) FROM "
                                          "Position WHERE POS_OverPosition_ID >= 0 AND (POS_Action IS NULL OR "
                                          "POS_Action NOT IN ('A','E','X','D','B'))\"",
                                      total),
              0);
    ASSERT_NE(total, "0.00\n");
    ASSERT_TRUE(Start());
    const CString target = m_strDir + u"/Auswertung/Angebotsauswertung.sqlite";
    fs::create_directories((m_strDir + u"/Auswertung").ToUtf8());
    auto evaluate = [&](const CString& source) {
        testgui::CDialogDriver driver;
        driver.script = m_prompts.get();
        driver.actions[u"CDlgOfferEvaluation"] = [&](CDialog* d) {
            d->SetDlgItemText(1001, source);
            d->SetDlgItemText(1003, target);
            return IDOK;
        };
        CPromptService::Instance().SetHandler(&driver);
        Menu(ID_OFFER_EVALUATION);
        CPromptService::Instance().SetHandler(m_prompts.get());
        CzanStdOut* out = CzanStdOut::GetStdOut();
        EXPECT_NE(out, nullptr);
        CString lines;
        for (int i = 0; out && i < out->GetLineCount(); ++i)
            lines += out->GetLine(i) + u"\n";
        return lines.ToUtf8();
    };
    const CString list = PathJoin(m_strProgram, u"Rabattgruppen.csv");
    m_prompts->Answer(IDOK, u"Die Rabattgruppe 001 steht nicht in der Rabattliste " + list);
    std::string lines = evaluate(projects + u"/");
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
    EXPECT_NE(lines.find("Rabattgruppe 001 steht nicht in der Rabattliste " + list.ToUtf8()), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Angebotsauswertung erfolgreich."), std::string::npos) << lines;
    std::string row;
    ASSERT_EQ(
        testsupport::RunCommand("sqlite3 '" + target.ToUtf8() +
                                    "' \"SELECT printf('%.2f', "
                                    "Andere_Rabattgruppen) || '|' || Andere_Rabattgruppen_Namen FROM Evaluation\"",
                                row),
        0);
    EXPECT_EQ(row, total.substr(0, total.size() - 1) + "|001\n");

    const std::string before = testsupport::ReadFile(target.ToUtf8());
    const std::string book = testsupport::ReadFile((m_strDir + u"/Auswertung/Angebotsauswertung.xlsx").ToUtf8());
    m_prompts->Answer(IDOK, u"Den Ordner gibt es nicht, oder sein Datenträger ist nicht eingehängt.");
    lines = evaluate(m_strDir + u"/nicht/eingehaengt/");
    EXPECT_EQ(m_prompts->Unexpected().size(), 0u);
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
    EXPECT_NE(lines.find("Angebotsauswertung fehlgeschlagen."), std::string::npos) << lines;
    EXPECT_EQ(testsupport::ReadFile(target.ToUtf8()), before);
    EXPECT_EQ(testsupport::ReadFile((m_strDir + u"/Auswertung/Angebotsauswertung.xlsx").ToUtf8()), book);
}

} // namespace
