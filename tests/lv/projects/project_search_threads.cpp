// The project search as the program runs it: the walk on a worker thread, every file examined on the
// user-interface thread through a sent message, progress posted; stopped in the middle, and with its window gone.
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "LvTestEnv.h"
#include "ProjectsFixture.h"
#include "afxui/AfxWin.h"
#include "lv/data/LvShell.h"
#include "lv/projects/ProjectSearchIndex.h"
#include "lv/projects/ProjectSearchThreads.h"
#include "win32/PathUtil.h"

namespace {

namespace fs = std::filesystem;

// Shows a search as the project manager does: examines the files it is sent, counts the progress it is told.
class CSearchWnd : public CWnd
{
public:
    std::thread::id uiThread = std::this_thread::get_id();
    int checks = 0, progress = 0, wrongThread = 0, stopAfter = -1;
    LRESULT OnCheck(WPARAM, LPARAM lParam)
    {
        wrongThread += std::this_thread::get_id() != uiThread;
        ++checks;
        CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        const int found = s.CheckFile(CString(reinterpret_cast<LPCTSTR>(lParam)));
        if (checks == stopAfter)
            s.Disable();
        return found;
    }
    LRESULT OnProgress(WPARAM, LPARAM)
    {
        wrongThread += std::this_thread::get_id() != uiThread;
        ++progress;
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSearchWnd, CWnd)
ON_MESSAGE(WM_PROJECTSEARCH_CHECKFILE, &CSearchWnd::OnCheck)
ON_MESSAGE(WM_PROJECTSEARCH_PROGRESS, &CSearchWnd::OnProgress)
END_MESSAGE_MAP()

class ProjectSearchThreadsTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        root = m_strDir.ToUtf8() + "/projects";
        WriteSettingsString(u"ProjektPath", m_strDir + u"/index");
        fs::create_directories(m_strDir.ToUtf8() + "/index");
        const std::string templ = LvTemplate(m_strDir.ToUtf8());
        for (int i = 0; i < 40; ++i) {
            const std::string path = root + "/f" + std::to_string(i % 4) + "/lv" + std::to_string(i) + ".zlv";
            MakeLv(templ, path, {i % 2 ? "Halle " + std::to_string(i) : "Leipzig", 1.0 * i, "Schulz", ""});
            if (i % 2)
                halle.insert(path);
        }
        InstallProjectSearchThreads();
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"search", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    }
    void TearDown() override
    {
        CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        s.Disable();
        testgui::WaitFor([&] { return !s.IsRunning(); });
        s.Close();
        s.m_Results.RemoveAll();
        CProjectSearchIndex::SetMessenger(nullptr);
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
        LvTest::TearDown();
    }
    void Start(const char* project)
    {
        CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        s.m_nSubfolders = 1;
        s.m_hNotifyWnd = wnd.m_hWnd;
        s.m_Criteria = tSearchData();
        s.m_Criteria.FileName = u"*.zlv";
        s.m_Criteria.Path = CString::FromUtf8(root);
        s.m_Criteria.Project.Name = CString::FromUtf8(project);
        s.m_Results.RemoveAll();
        ASSERT_EQ(s.StartSearch(), 1);
    }
    std::set<std::string> Found() const
    {
        const CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
        std::set<std::string> out;
        for (INT_PTR i = 0; i < s.m_Results.GetSize(); ++i)
            out.insert(PathJoin(s.m_Results[i].Path, s.m_Results[i].FileName).ToUtf8());
        return out;
    }
    std::string root;
    std::set<std::string> halle;
    CSearchWnd wnd;
};

TEST_F(ProjectSearchThreadsTest, TheWorkerHandsEveryFileToTheUserInterfaceThread)
{
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    Start("halle");
    // The user-interface thread is free while the walk runs: the results come with the messages it handles.
    ASSERT_TRUE(testgui::WaitFor([&] { return !s.IsRunning(); }, 30000));
    testgui::Pump();
    EXPECT_EQ(Found(), halle);
    EXPECT_EQ(wnd.checks, 40);
    EXPECT_GE(wnd.progress, 2);
    EXPECT_EQ(wnd.wrongThread, 0);
    s.Close();
    // The second search answers from the index and sends only the files the index does not hold.
    wnd.checks = 0;
    Start("halle");
    EXPECT_EQ(Found(), halle); // before the walk has examined anything
    ASSERT_TRUE(testgui::WaitFor([&] { return !s.IsRunning(); }, 30000));
    EXPECT_EQ(wnd.checks, 20);
    EXPECT_EQ(Found(), halle);
}

TEST_F(ProjectSearchThreadsTest, DisableStopsTheWalkAndANewSearchRunsUnderItsOwnFlag)
{
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    wnd.stopAfter = 5;
    Start("");
    ASSERT_TRUE(testgui::WaitFor([&] { return !s.IsRunning(); }, 30000));
    testgui::Pump();
    EXPECT_EQ(wnd.checks, 5);
    EXPECT_EQ(s.m_Results.GetSize(), 5);
    // Stopped and started again at once: the old walk's end does not end the new search.
    wnd.stopAfter = -1;
    wnd.checks = 0;
    Start("");
    s.Disable();
    Start("halle");
    ASSERT_TRUE(testgui::WaitFor([&] { return !s.IsRunning(); }, 30000));
    testgui::Pump();
    EXPECT_EQ(Found(), halle);
}

TEST_F(ProjectSearchThreadsTest, AWindowThatIsGoneEndsTheWalkWithoutAHang)
{
    CProjectSearchIndex& s = CProjectSearchIndex::GetInstance();
    wnd.stopAfter = -1;
    Start("");
    ASSERT_TRUE(testgui::WaitFor([&] { return wnd.checks >= 2; }, 60000));
    wnd.DestroyWindow();
    // Every further send returns 0 at once: the walk runs to its end and examines nothing more.
    const int seen = wnd.checks;
    ASSERT_TRUE(testgui::WaitFor([&] { return !s.IsRunning(); }, 30000));
    EXPECT_EQ(wnd.checks, seen);
}

} // namespace
