// Messages from worker threads to windows: a queue of sent and posted messages that the user-interface thread
// takes when a descriptor of ours wakes its event loop. Nothing of Qt runs on a worker: the queue, the wait and the
// wake-up are ours, so a worker never touches Qt's event queue and the thread checker sees every hand-over.
//
// A sent message is queued -> running (the user-interface thread took it) -> done; or cancelled while queued,
// when its window goes, its worker is told to stop or the message loop ends. A cancelled send returns 0.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include "afxui/AfxWidget.h"
#include "afxui/AfxThreadPriv.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CWnd.h"

namespace {

struct CrossCall
{
    enum State { Queued, Running, Done, Cancelled };
    State state = Queued;
    bool bSend = false;
    HWND hWnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    std::function<LRESULT()> fn;             // a call of a function instead of a message
    std::shared_ptr<AfxThreadState> pSender; // null for a thread that AfxBeginThread did not make
};

// What workers and the user-interface thread share. Made once and never destroyed: a worker that is still ending
// when the program exits must not find it gone.
struct Shared
{
    // Guards everything here. Taken before the registry's lock of live windows and before a thread's own lock,
    // never after them.
    std::mutex mutex;
    // Signalled when a send ends or is cancelled, when a call is queued and when a thread ends: senders and the
    // user-interface thread waiting for a worker both wait on it.
    std::condition_variable cv;
    std::deque<std::shared_ptr<CrossCall>> queue;
    bool bClosed = false;
    int nWakeFd = -1;
    QSocketNotifier* pNotifier = nullptr;
};

Shared& S()
{
    static Shared* shared = new Shared;
    return *shared;
}

std::atomic<std::thread::id> g_uiThread{std::thread::id()};

bool StoppedLocked(const CrossCall& call)
{
    return S().bClosed || (call.pSender && call.pSender->stop.load());
}

void WakeLocked()
{
    // Under the lock, so that the descriptor cannot be closed (and its number reused) meanwhile.
    if (S().nWakeFd >= 0) {
        const std::uint64_t one = 1;
        // A full counter still wakes the reader; nothing to do on failure.
        [[maybe_unused]] const ssize_t n = ::write(S().nWakeFd, &one, sizeof one);
    }
}

void EndAtExit()
{
    AfxEndCrossThreadCalls();
    QSocketNotifier* notifier;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        notifier = S().pNotifier;
        S().pNotifier = nullptr;
    }
    // The notifier goes before its descriptor.
    delete notifier;
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().nWakeFd >= 0)
        ::close(S().nWakeFd);
    S().nWakeFd = -1;
}

bool Queue(const std::shared_ptr<CrossCall>& call)
{
    call->pSender = AfxCurrentThreadState();
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (S().nWakeFd < 0 || StoppedLocked(*call))
            return false;
        if (!call->fn && !AfxIsLiveWidget(AfxWidgetFromHwnd(call->hWnd)))
            return false;
        S().queue.push_back(call);
        WakeLocked();
    }
    S().cv.notify_all();
    return true;
}

std::shared_ptr<CrossCall> MessageCall(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool bSend)
{
    auto call = std::make_shared<CrossCall>();
    call->bSend = bSend;
    call->hWnd = hWnd;
    call->message = message;
    call->wParam = wParam;
    call->lParam = lParam;
    return call;
}

// Waits for a queued send to be done or cancelled; its result, 0 when cancelled.
LRESULT WaitForSend(const std::shared_ptr<CrossCall>& call)
{
    std::unique_lock<std::mutex> lock(S().mutex);
    S().cv.wait(lock, [&]() {
        if (call->state == CrossCall::Done || call->state == CrossCall::Cancelled)
            return true;
        // Once the handler runs it is waited for: what lParam points to must outlive it.
        if (call->state == CrossCall::Queued && StoppedLocked(*call)) {
            call->state = CrossCall::Cancelled;
            return true;
        }
        return false;
    });
    return call->state == CrossCall::Done ? call->result : 0;
}

} // namespace

void AfxNoteUserInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread())
        return;
    g_uiThread.store(std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (S().nWakeFd >= 0)
            return;
    }
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, []() { AfxDispatchCrossThreadCalls(); });
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().nWakeFd = fd;
        S().pNotifier = notifier;
        S().bClosed = false;
    }
    // Each application object runs the routines added while it lived, once, when it is destroyed.
    qAddPostRoutine(EndAtExit);
}

BOOL AfxIsUserInterfaceThread()
{
    const std::thread::id ui = g_uiThread.load();
    if (ui == std::thread::id())
        // No window was made yet: every thread but our workers counts as the user-interface thread.
        return AfxCurrentThreadState() == nullptr;
    return ui == std::this_thread::get_id();
}

LRESULT AfxSendFromWorker(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CrossCall> call = MessageCall(hWnd, message, wParam, lParam, true);
    return Queue(call) ? WaitForSend(call) : 0;
}

BOOL AfxPostFromWorker(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Queue(MessageCall(hWnd, message, wParam, lParam, false)) ? TRUE : FALSE;
}

LRESULT AfxCallOnUserInterfaceThread(const std::function<LRESULT()>& fn)
{
    if (AfxIsUserInterfaceThread())
        return fn();
    auto call = std::make_shared<CrossCall>();
    call->bSend = true;
    call->fn = fn;
    return Queue(call) ? WaitForSend(call) : 0;
}

void AfxDispatchCrossThreadCalls()
{
    int fd;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        fd = S().nWakeFd;
    }
    if (fd >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
    }
    for (;;) {
        std::shared_ptr<CrossCall> call;
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            if (S().queue.empty())
                return;
            call = S().queue.front();
            S().queue.pop_front();
            if (call->state != CrossCall::Queued)
                continue;
            if (call->bSend)
                call->state = CrossCall::Running;
        }
        if (!call->bSend) {
            // In the order the worker posted them, behind what the user-interface thread posted before.
            AfxPostToWidget(call->hWnd, call->message, call->wParam, call->lParam);
            continue;
        }
        // The sender is let go however the handler ends, also by an exception that passes through here.
        struct Finish
        {
            CrossCall& call;
            LRESULT result = 0;
            ~Finish()
            {
                {
                    std::lock_guard<std::mutex> lock(S().mutex);
                    call.result = result;
                    call.state = CrossCall::Done;
                }
                S().cv.notify_all();
            }
        } finish{*call};
        // The handler may run a modal loop that takes further calls: the call is out of the queue already.
        finish.result = call->fn ? call->fn() : ::SendMessage(call->hWnd, call->message, call->wParam, call->lParam);
    }
}

void AfxCancelCrossThreadCallsTo(HWND hWnd)
{
    bool any = false;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        for (auto it = S().queue.begin(); it != S().queue.end();) {
            if ((*it)->hWnd == hWnd && (*it)->state == CrossCall::Queued) {
                (*it)->state = CrossCall::Cancelled;
                it = S().queue.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
    }
    if (any)
        S().cv.notify_all();
}

void AfxWakeCrossThreadWaiters()
{
    // Taking the lock orders the waker's change before the waiters' next look at it.
    { std::lock_guard<std::mutex> lock(S().mutex); }
    S().cv.notify_all();
}

void AfxEndCrossThreadCalls()
{
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().bClosed = true;
        for (const std::shared_ptr<CrossCall>& call : S().queue)
            if (call->state == CrossCall::Queued)
                call->state = CrossCall::Cancelled;
        S().queue.clear();
    }
    S().cv.notify_all();
}

void AfxBeginCrossThreadCalls()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().bClosed = false;
}

void AfxMarkThreadEnded(AfxThreadState& st, DWORD dwExitCode)
{
    // The end becomes known under both locks and the waiters are woken before they are let go: once anyone sees
    // the thread ended, it touches nothing shared any more.
    std::lock_guard<std::mutex> lock(S().mutex);
    std::lock_guard<std::mutex> own(st.mutex);
    st.dwExitCode = dwExitCode;
    st.bEnded = true;
    st.cv.notify_all();
    S().cv.notify_all();
}

bool AfxWaitForCrossThreadCall(const std::function<bool()>& done, int nMilliseconds)
{
    std::unique_lock<std::mutex> lock(S().mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    return S().cv.wait_until(lock, deadline, [&]() { return done() || !S().queue.empty(); });
}
