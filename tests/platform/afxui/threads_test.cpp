// Worker threads: start, priority, end and exit code; messages from a worker to a window (sent and posted), and the
// sends that must not wait: to a window that is gone, from a worker told to stop, after the message loop ended,
// and while the user-interface thread waits for the worker.
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "afxui/AfxWin.h"
#include "afxui/AfxThreadPriv.h"
#include "afxui/CWinThread.h"

namespace threads_test {

constexpr UINT WM_TEST_SEND = WM_USER + 2;
constexpr UINT WM_TEST_POST = WM_USER + 1;

// A window that records on which thread and with what its messages arrived.
class CTargetWnd : public CWnd
{
public:
    std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::string> texts;
    std::vector<WPARAM> posted;
    int nWrongThread = 0;
    int nSends = 0;

    LRESULT OnSend(WPARAM wParam, LPARAM lParam)
    {
        ++nSends;
        if (std::this_thread::get_id() != uiThread)
            ++nWrongThread;
        // lParam points into the worker's stack: valid while the worker waits.
        texts.emplace_back(reinterpret_cast<const char*>(lParam));
        return static_cast<LRESULT>(wParam) * 2;
    }
    LRESULT OnPost(WPARAM wParam, LPARAM)
    {
        if (std::this_thread::get_id() != uiThread)
            ++nWrongThread;
        posted.push_back(wParam);
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTargetWnd, CWnd)
    ON_MESSAGE(WM_TEST_SEND, &CTargetWnd::OnSend)
    ON_MESSAGE(WM_TEST_POST, &CTargetWnd::OnPost)
END_MESSAGE_MAP()

void CreateTarget(CTargetWnd& wnd)
{
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"target", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
}

// What a worker of these tests does: sends or posts to one window, counts, remembers what the sends returned.
struct Job
{
    HWND hWnd = nullptr;
    int nSends = 0;
    int nPosts = 0;
    std::atomic<bool> go{true};
    std::atomic<int> nStarted{0};
    std::vector<LRESULT> results; // read after the worker ended
};

UINT SendingProc(LPVOID p)
{
    auto* job = static_cast<Job*>(p);
    job->nStarted.fetch_add(1);
    while (!job->go.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < job->nSends; ++i) {
        const std::string text = "file " + std::to_string(i);
        job->results.push_back(::SendMessage(job->hWnd, WM_TEST_SEND, static_cast<WPARAM>(i + 1),
                                             reinterpret_cast<LPARAM>(text.c_str())));
    }
    for (int i = 0; i < job->nPosts; ++i)
        ::PostMessage(job->hWnd, WM_TEST_POST, static_cast<WPARAM>(i), 0);
    return 7;
}

// Waits (without handling anything) until a worker's message waits in the queue for the user-interface thread.
bool WaitUntilAMessageIsQueued()
{
    return AfxWaitForCrossThreadCall([] { return false; }, 60000);
}

// Whether nothing of a worker waits in the queue.
bool NothingQueued()
{
    return !AfxWaitForCrossThreadCall([] { return false; }, 0);
}

// Waits until the thread of that id sleeps (the kernel says so) or is gone.
bool WaitUntilAsleepOrGone(DWORD nThreadID)
{
    const std::string stat = "/proc/self/task/" + std::to_string(nThreadID) + "/stat";
    return testgui::WaitFor([&] {
        std::ifstream in(stat);
        std::string line;
        if (!std::getline(in, line))
            return true;
        // pid (comm) state ...: the state follows the last ')'.
        const size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    }, 60000);
}

// Starts a worker that the test waits for and deletes.
CWinThread* Start(Job& job, int nPriority = THREAD_PRIORITY_NORMAL)
{
    CWinThread* t = AfxBeginThread(SendingProc, &job, nPriority, 0, CREATE_SUSPENDED);
    EXPECT_NE(t, nullptr);
    if (t != nullptr) {
        t->m_bAutoDelete = FALSE;
        t->ResumeThread();
    }
    return t;
}

TEST(Threads, SendsRunOnTheUserInterfaceThreadAndPostsArriveInOrder)
{
    CTargetWnd wnd;
    CreateTarget(wnd);
    Job job;
    job.hWnd = wnd.m_hWnd;
    job.nSends = 20;
    job.nPosts = 50;
    CWinThread* t = Start(job);
    ASSERT_NE(t, nullptr);
    // The wait handles the worker's sends; its posts arrive with the next pumping.
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    testgui::Pump();
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 7u);
    delete t;
    ASSERT_EQ(wnd.texts.size(), 20u);
    EXPECT_EQ(wnd.texts.front(), "file 0");
    EXPECT_EQ(wnd.texts.back(), "file 19");
    ASSERT_EQ(job.results.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(job.results[static_cast<size_t>(i)], (i + 1) * 2);
    ASSERT_EQ(wnd.posted.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(wnd.posted[static_cast<size_t>(i)], static_cast<WPARAM>(i));
    EXPECT_EQ(wnd.nWrongThread, 0);
}

TEST(Threads, SuspendedThreadWaitsForResumeAndAutoDeleteEndsTheObject)
{
    static std::atomic<int> runs{0};
    static std::atomic<int> deleted{0};
    // Counted from nought in every run of this test (a repeated run finds the counts of the one before).
    runs.store(0);
    deleted.store(0);
    struct CCounted : CWinThread
    {
        using CWinThread::CWinThread;
        ~CCounted() override { deleted.fetch_add(1); }
    };
    auto proc = [](LPVOID) -> UINT {
        runs.fetch_add(1);
        return 3;
    };
    // Suspended: nothing runs before ResumeThread.
    auto* waited = new CCounted(proc, nullptr);
    waited->m_bAutoDelete = FALSE;
    ASSERT_TRUE(waited->CreateThread(CREATE_SUSPENDED));
    EXPECT_NE(waited->m_nThreadID, 0u);
    // The thread had its chance: it sleeps (waiting to be resumed), or it ran and is gone.
    EXPECT_TRUE(WaitUntilAsleepOrGone(waited->m_nThreadID));
    EXPECT_EQ(WaitForSingleObject(waited->m_hThread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(waited->m_hThread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(waited->ResumeThread(), 1u);
    EXPECT_EQ(WaitForSingleObject(waited->m_hThread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(runs.load(), 1);
    const HANDLE stale = waited->m_hThread;
    delete waited;
    EXPECT_EQ(deleted.load(), 1);
    // The handle went with its object.
    EXPECT_EQ(WaitForSingleObject(stale, 0), WAIT_FAILED);
    EXPECT_FALSE(GetExitCodeThread(stale, &code));

    // Auto-delete: the object goes by itself when the function returns.
    auto* self = new CCounted(proc, nullptr);
    ASSERT_TRUE(self->CreateThread());
    EXPECT_TRUE(testgui::WaitFor([] { return deleted.load() == 2; }, 60000));
    EXPECT_EQ(runs.load(), 2);
}

TEST(Threads, PriorityMakesTheWorkerNicer)
{
    struct Seen
    {
        std::atomic<int> nice{-100};
    };
    auto proc = [](LPVOID p) -> UINT {
        errno = 0;
        static_cast<Seen*>(p)->nice.store(::getpriority(PRIO_PROCESS, 0));
        return 0;
    };
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, 0);
    struct Case
    {
        int priority;
        int offset;
    };
    for (const Case& c : {Case{THREAD_PRIORITY_BELOW_NORMAL, 5}, Case{THREAD_PRIORITY_LOWEST, 10},
                          Case{THREAD_PRIORITY_IDLE, 40}, Case{THREAD_PRIORITY_NORMAL, 0}}) {
        Seen seen;
        CWinThread* t = AfxBeginThread(proc, &seen, c.priority, 256 * 1024, CREATE_SUSPENDED);
        ASSERT_NE(t, nullptr);
        t->m_bAutoDelete = FALSE;
        EXPECT_EQ(t->GetThreadPriority(), c.priority);
        t->ResumeThread();
        ASSERT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
        EXPECT_EQ(seen.nice.load(), std::min(19, base + c.offset)) << "priority " << c.priority;
        // Once ended, the thread takes no priority any more.
        EXPECT_FALSE(t->SetThreadPriority(THREAD_PRIORITY_LOWEST));
        EXPECT_FALSE(t->SetThreadPriority(12345));
        delete t;
    }
}

TEST(Threads, SendToAWindowThatIsGoneReturnsAtOnce)
{
    // Gone before the send: 0 without waiting.
    auto* early = new CTargetWnd;
    CreateTarget(*early);
    const HWND hEarly = early->m_hWnd;
    early->DestroyWindow();
    delete early;
    Job before;
    before.hWnd = hEarly;
    before.nSends = 3;
    CWinThread* t = Start(before);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    delete t;
    EXPECT_EQ(before.results, (std::vector<LRESULT>{0, 0, 0}));

    // Gone while the send waits in the queue: the worker goes on, the handler never runs.
    auto* wnd = new CTargetWnd;
    CreateTarget(*wnd);
    Job during;
    during.hWnd = wnd->m_hWnd;
    during.nSends = 1;
    t = Start(during);
    ASSERT_NE(t, nullptr);
    // Not pumping: the send stays queued until the window goes.
    ASSERT_TRUE(WaitUntilAMessageIsQueued());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    wnd->DestroyWindow();
    EXPECT_EQ(wnd->nSends, 0);
    delete wnd;
    std::unique_ptr<CWinThread> owned(t);
    for (int i = 0; i < 6000 && GetExitCodeThread(t->m_hThread, &code) && code == STILL_ACTIVE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(during.results, (std::vector<LRESULT>{0}));
    testgui::Pump();
}

TEST(Threads, StopRequestEndsAWaitingSendAndRefusesLaterOnes)
{
    CTargetWnd wnd;
    CreateTarget(wnd);
    Job job;
    job.hWnd = wnd.m_hWnd;
    job.nSends = 5;
    CWinThread* t = Start(job);
    ASSERT_NE(t, nullptr);
    std::unique_ptr<CWinThread> owned(t);
    // The first send waits in the queue when the stop comes.
    ASSERT_TRUE(WaitUntilAMessageIsQueued());
    EXPECT_FALSE(t->IsStopRequested());
    t->RequestStop();
    EXPECT_TRUE(t->IsStopRequested());
    // The worker does not wait for the user-interface thread any more; this thread does not pump here.
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 6000 && GetExitCodeThread(t->m_hThread, &code) && code == STILL_ACTIVE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(job.results, (std::vector<LRESULT>(5, 0)));
    // What was queued before the stop is not handled afterwards either.
    testgui::Pump();
    EXPECT_EQ(wnd.nSends, 0);
}

TEST(Threads, WorkerAsksForItsStopRequest)
{
    struct Flags
    {
        std::atomic<bool> started{false};
        std::atomic<int> loops{0};
    };
    auto proc = [](LPVOID p) -> UINT {
        auto* f = static_cast<Flags*>(p);
        f->started.store(true);
        while (!AfxIsStopRequested())
            f->loops.fetch_add(1);
        // The thread object of the worker is its own.
        return AfxGetThread() != nullptr && AfxGetThread()->IsStopRequested() ? 1 : 0;
    };
    Flags flags;
    CWinThread* t = AfxBeginThread(proc, &flags, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    // Many rounds of asking, and the worker goes on.
    EXPECT_TRUE(testgui::WaitFor([&] { return flags.loops.load() >= 10000; }, 60000));
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 0), WAIT_TIMEOUT);
    t->RequestStop();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 1u);
    EXPECT_FALSE(AfxIsStopRequested());
    EXPECT_TRUE(AfxIsUserInterfaceThread());
    delete t;
}

TEST(Threads, WorkersRunFunctionsOnTheUserInterfaceThread)
{
    std::atomic<std::thread::id> ranOn{};
    struct Ctx
    {
        std::atomic<std::thread::id>* ranOn;
        LRESULT result = 0;
    } ctx{&ranOn};
    auto proc = [](LPVOID p) -> UINT {
        auto* c = static_cast<Ctx*>(p);
        c->result = AfxCallOnUserInterfaceThread([c]() -> LRESULT {
            c->ranOn->store(std::this_thread::get_id());
            return 42;
        });
        return 0;
    };
    CWinThread* t = AfxBeginThread(proc, &ctx, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    delete t;
    EXPECT_EQ(ctx.result, 42);
    EXPECT_EQ(ranOn.load(), std::this_thread::get_id());
}

// A message loop that ended takes no further messages from workers (until a loop begins again).
TEST(Threads, EndOfTheMessageLoopReleasesWaitingWorkers)
{
    CTargetWnd wnd;
    CreateTarget(wnd);
    struct Steps
    {
        HWND hWnd = nullptr;
        std::atomic<bool> loopEnded{false};
        std::vector<LRESULT> results;
    } steps;
    steps.hWnd = wnd.m_hWnd;
    // One send while the loop runs, two once it has ended.
    auto proc = [](LPVOID p) -> UINT {
        auto* s = static_cast<Steps*>(p);
        const char* text = "during the loop";
        s->results.push_back(::SendMessage(s->hWnd, WM_TEST_SEND, 1, reinterpret_cast<LPARAM>(text)));
        while (!s->loopEnded.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 0; i < 2; ++i)
            s->results.push_back(::SendMessage(s->hWnd, WM_TEST_SEND, 2, reinterpret_cast<LPARAM>(text)));
        return 0;
    };
    CWinThread* t = AfxBeginThread(proc, &steps, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    std::unique_ptr<CWinThread> owned(t);
    t->m_bAutoDelete = FALSE;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        if (wnd.nSends >= 1)
            QApplication::quit();
    });
    timer.start(1);
    t->ResumeThread();
    CWinThread loop;
    loop.Run();
    timer.stop();
    steps.loopEnded.store(true);
    // Not pumping: nobody would answer, and a queued send waits without a time limit until it is answered, cancelled
    // or its worker told to stop. The worker ends by itself, so its later sends were never queued: they returned
    // at once. (Should it not end, the stop request lets it go and the test fails instead of hanging.)
    DWORD code = STILL_ACTIVE;
    for (int i = 0; i < 6000 && GetExitCodeThread(t->m_hThread, &code) && code == STILL_ACTIVE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(code, 0u) << "a send after the end of the message loop waited";
    EXPECT_FALSE(t->IsStopRequested());
    if (code == STILL_ACTIVE) {
        t->RequestStop();
        EXPECT_EQ(WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
    }
    EXPECT_TRUE(NothingQueued());
    EXPECT_EQ(steps.results, (std::vector<LRESULT>{2, 0, 0}));
    EXPECT_EQ(wnd.nSends, 1);
    // The other tests of this process pump without a message loop: workers' messages are taken again, as when the
    // next loop begins.
    AfxBeginCrossThreadCalls();
}

} // namespace threads_test
