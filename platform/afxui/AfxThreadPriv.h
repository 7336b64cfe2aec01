// Internals of the worker threads shared by the window layer's sources (not for use outside platform/afxui): the
// state a thread object shares with its running thread, and the queue of messages from workers to windows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/types.h>

#include "afx/AfxTypes.h"
#include "afxui/CWinThread.h"

struct AfxThreadState
{
    std::mutex mutex;
    std::condition_variable cv;
    AFX_THREADPROC pfn = nullptr;
    LPVOID pParam = nullptr;
    bool bResumed = false;                // guarded by mutex
    CWinThread* pOwner = nullptr;         // guarded by mutex; null once the object is gone
    DWORD dwExitCode = STILL_ACTIVE;      // guarded by mutex
    bool bEnded = false;                  // guarded by mutex; set last of all (AfxMarkThreadEnded)
    int nPriority = THREAD_PRIORITY_NORMAL; // guarded by mutex
    int nBaseNice = 0;                    // the creator's nice value, which the thread starts with
    std::atomic<bool> stop{false};
    std::atomic<pid_t> tid{0};
};

// The state of the calling thread when AfxBeginThread (or CreateThread) made it, else null.
std::shared_ptr<AfxThreadState> AfxCurrentThreadState();

// Called with every window registered and every worker started: on the application object's thread, that thread
// becomes the user-interface thread and workers' messages wake its event loop; elsewhere nothing happens.
void AfxNoteUserInterfaceThread();
// A message from a worker: sent (waits, see CWinThread.h) or posted.
LRESULT AfxSendFromWorker(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL AfxPostFromWorker(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs what workers sent and posts what they posted (user-interface thread only).
void AfxDispatchCrossThreadCalls();
// Cancels the sends still queued for a window that is going.
void AfxCancelCrossThreadCallsTo(HWND hWnd);
// Wakes every sender and waiter to look again (a stop request).
void AfxWakeCrossThreadWaiters();
// The last thing a thread does: keeps its exit code, counts it as ended and wakes whoever waits for it.
void AfxMarkThreadEnded(AfxThreadState& st, DWORD dwExitCode);
// The message loop has ended: queued sends are cancelled and no new ones are taken (until a loop begins again).
void AfxEndCrossThreadCalls();
void AfxBeginCrossThreadCalls();
// Waits up to nMilliseconds until done() holds or a worker queued a message; false on timeout. done() is called
// with the queue's lock held (it may take a thread's own lock).
bool AfxWaitForCrossThreadCall(const std::function<bool()>& done, int nMilliseconds);
