// Thread objects: the application's message loop, and workers started with AfxBeginThread (priority, stack,
// suspended start, stop request, waiting for the end).
#include "afxui/CWinThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <unordered_map>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>

#include "afxui/AfxThreadPriv.h"
#include "afxui/CWinApp.h"
#include "afxui/CWnd.h"

namespace {

thread_local std::shared_ptr<AfxThreadState> t_pState;

// Handles of thread objects that exist, so that a wait on a stale or foreign handle fails instead of reading
// freed memory. Never destroyed: a worker may delete its object while the program exits.
struct Handles
{
    std::mutex mutex;
    std::unordered_map<const void*, std::weak_ptr<AfxThreadState>> map;
};

Handles& H()
{
    static Handles* handles = new Handles;
    return *handles;
}

std::shared_ptr<AfxThreadState> StateOfHandle(HANDLE h)
{
    std::lock_guard<std::mutex> lock(H().mutex);
    auto it = H().map.find(h);
    return it == H().map.end() ? nullptr : it->second.lock();
}

pid_t CurrentTid()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// How much nicer than its creator a thread of a priority runs; negative values need rights.
int NiceOffset(int nPriority)
{
    if (nPriority <= THREAD_PRIORITY_IDLE)
        return 40; // cut to 19 below
    switch (nPriority) {
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    default: return nPriority >= THREAD_PRIORITY_TIME_CRITICAL ? -20 : 0;
    }
}

bool IsPriority(int nPriority)
{
    switch (nPriority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
    }
}

bool ApplyNice(pid_t tid, int nBaseNice, int nPriority)
{
    const int nice = std::clamp(nBaseNice + NiceOffset(nPriority), -20, 19);
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

void* ThreadMain(void* arg)
{
    auto* pHolder = static_cast<std::shared_ptr<AfxThreadState>*>(arg);
    std::shared_ptr<AfxThreadState> st = std::move(*pHolder);
    delete pHolder;
    t_pState = st;
    {
        std::unique_lock<std::mutex> lock(st->mutex);
        st->tid.store(CurrentTid());
        st->cv.notify_all();
        st->cv.wait(lock, [&]() { return st->bResumed; });
        if (st->nPriority != THREAD_PRIORITY_NORMAL && !ApplyNice(st->tid.load(), st->nBaseNice, st->nPriority))
            st->nPriority = THREAD_PRIORITY_NORMAL;
    }
    const UINT rc = st->pfn(st->pParam);
    CWinThread* pDelete = nullptr;
    {
        std::lock_guard<std::mutex> lock(st->mutex);
        // The owner cannot go while the lock is held: its destructor takes it.
        if (st->pOwner != nullptr && st->pOwner->m_bAutoDelete)
            pDelete = st->pOwner;
    }
    // As with MFC, the object goes before the thread counts as ended.
    if (pDelete != nullptr)
        pDelete->Delete();
    t_pState.reset();
    AfxMarkThreadEnded(*st, rc);
    return nullptr;
}

bool Ended(AfxThreadState& st)
{
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.bEnded;
}

} // namespace

std::shared_ptr<AfxThreadState> AfxCurrentThreadState()
{
    return t_pState;
}

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_pfnThreadProc(pfnThreadProc), m_pThreadParams(pParam)
{
}

CWinThread::~CWinThread()
{
    if (m_pState) {
        {
            std::lock_guard<std::mutex> lock(H().mutex);
            H().map.erase(m_pState.get());
        }
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->pOwner = nullptr;
    }
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES)
{
    if (m_pState || m_pfnThreadProc == nullptr)
        return FALSE;
    auto st = std::make_shared<AfxThreadState>();
    st->pfn = m_pfnThreadProc;
    st->pParam = m_pThreadParams;
    st->pOwner = this;
    // Held until its object is set up: a thread that ran at once could end and delete the object first.
    st->bResumed = false;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    st->nBaseNice = errno == 0 ? nice : 0;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return FALSE;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (nStackSize > 0) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_t size = std::max<size_t>(nStackSize, PTHREAD_STACK_MIN);
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size);
    }
    if (!t_pState)
        // Started from the thread of the windows: that thread takes the worker's messages from now on.
        AfxNoteUserInterfaceThread();
    m_pState = st;
    {
        std::lock_guard<std::mutex> lock(H().mutex);
        H().map[st.get()] = st;
    }
    m_hThread = st.get();
    auto* pHolder = new std::shared_ptr<AfxThreadState>(st);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadMain, pHolder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete pHolder;
        {
            std::lock_guard<std::mutex> lock(H().mutex);
            H().map.erase(st.get());
        }
        m_pState.reset();
        m_hThread = nullptr;
        return FALSE;
    }
    // The id is known once the thread runs: wait for it, briefly.
    {
        std::unique_lock<std::mutex> lock(st->mutex);
        st->cv.wait(lock, [&]() { return st->tid.load() != 0; });
        m_nThreadID = static_cast<DWORD>(st->tid.load());
    }
    // Nothing of this object is touched from here on: it may be gone once the thread runs.
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0) {
        {
            std::lock_guard<std::mutex> lock(st->mutex);
            st->bResumed = true;
        }
        st->cv.notify_all();
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread()
{
    if (!m_pState)
        return static_cast<DWORD>(-1);
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        previous = m_pState->bResumed ? 0 : 1;
        m_pState->bResumed = true;
    }
    m_pState->cv.notify_all();
    return previous;
}

BOOL CWinThread::SetThreadPriority(int nPriority)
{
    if (!m_pState || !IsPriority(nPriority))
        return FALSE;
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    if (m_pState->bEnded)
        return FALSE;
    if (!m_pState->bResumed) {
        // Taken when the thread starts to run.
        m_pState->nPriority = nPriority;
        return TRUE;
    }
    if (!ApplyNice(m_pState->tid.load(), m_pState->nBaseNice, nPriority))
        return FALSE;
    m_pState->nPriority = nPriority;
    return TRUE;
}

int CWinThread::GetThreadPriority()
{
    if (!m_pState)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->nPriority;
}

void CWinThread::RequestStop()
{
    if (!m_pState)
        return;
    m_pState->stop.store(true);
    AfxWakeCrossThreadWaiters();
}

BOOL CWinThread::IsStopRequested() const
{
    return m_pState && m_pState->stop.load() ? TRUE : FALSE;
}

BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() { return 0; }

int CWinThread::Run()
{
    AfxBeginCrossThreadCalls();
    int rc = QApplication::exec();
    // No window handles workers' messages any more: whoever waits for one goes on.
    AfxEndCrossThreadCalls();
    ExitInstance();
    return rc;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    CWnd* pMainWnd = GetMainWnd();
    if (CWnd::WalkPreTranslateTree(pMainWnd ? pMainWnd->m_hWnd : nullptr, pMsg))
        return TRUE;
    if (pMainWnd != nullptr && pMsg->hwnd != nullptr) {
        CWnd* pWnd = CWnd::FromHandle(pMsg->hwnd);
        if (pWnd && pWnd->GetTopLevelParent() != pMainWnd)
            return pMainWnd->PreTranslateMessage(pMsg);
    }
    return FALSE;
}

BOOL CWinThread::OnIdle(LONG lCount)
{
    (void)lCount;
    return FALSE;
}

CWnd* CWinThread::GetMainWnd() { return m_pActiveWnd ? m_pActiveWnd : m_pMainWnd; }

void CWinThread::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs)
{
    auto* pThread = new CWinThread(pfnThreadProc, pParam);
    if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        delete pThread;
        return nullptr;
    }
    pThread->SetThreadPriority(nPriority);
    if ((dwCreateFlags & CREATE_SUSPENDED) == 0)
        pThread->ResumeThread();
    return pThread;
}

CWinThread* AfxGetThread()
{
    if (const std::shared_ptr<AfxThreadState>& st = t_pState) {
        std::lock_guard<std::mutex> lock(st->mutex);
        return st->pOwner;
    }
    return AfxIsUserInterfaceThread() ? AfxGetApp() : nullptr;
}

BOOL AfxIsStopRequested()
{
    return t_pState && t_pState->stop.load() ? TRUE : FALSE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    std::shared_ptr<AfxThreadState> st = StateOfHandle(hHandle);
    if (!st || st == t_pState)
        return WAIT_FAILED;
    using Clock = std::chrono::steady_clock;
    const bool bForever = dwMilliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bForever ? 0 : dwMilliseconds);
    if (AfxIsUserInterfaceThread()) {
        // A worker that waits for a sent message would wait for us in turn: its messages are handled meanwhile.
        for (;;) {
            AfxDispatchCrossThreadCalls();
            if (Ended(*st))
                return WAIT_OBJECT_0;
            int slice = INT_MAX;
            if (!bForever) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0)
                    return WAIT_TIMEOUT;
                slice = static_cast<int>(std::min<long long>(left.count(), INT_MAX));
            }
            AfxWaitForCrossThreadCall([&]() { return Ended(*st); }, std::min(slice, 1000));
        }
    }
    std::unique_lock<std::mutex> lock(st->mutex);
    if (bForever) {
        st->cv.wait(lock, [&]() { return st->bEnded; });
        return WAIT_OBJECT_0;
    }
    return st->cv.wait_until(lock, deadline, [&]() { return st->bEnded; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode)
{
    std::shared_ptr<AfxThreadState> st = StateOfHandle(hThread);
    if (!st || lpExitCode == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(st->mutex);
    *lpExitCode = st->dwExitCode;
    return TRUE;
}
