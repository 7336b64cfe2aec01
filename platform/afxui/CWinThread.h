// CWinThread and worker threads: AfxBeginThread starts a function on a thread of its own (with a priority, a stack
// size, suspended or at once), WaitForSingleObject waits for its end, and a stop request tells the worker to end.
//
// A worker reaches windows only through PostMessage and SendMessage. Sent from a worker, a message runs on the
// user-interface thread while the worker waits; the send returns 0 at once, without the message being handled,
// when the window is gone, when the worker is told to stop (RequestStop) or when the program's message loop has
// ended. A message already being handled is waited for, so that what lParam points to stays valid for the handler.
//
// States of a thread object: created (suspended) -> running (ResumeThread, or at once) -> ended (its function
// returned; the exit code is kept). With m_bAutoDelete (the default) the object deletes itself when the function
// returns; a caller that waits for the thread or asks it to stop sets m_bAutoDelete to FALSE and deletes the object
// itself (deleting it while the thread runs leaves the thread running on its own).
#pragma once

#include <functional>
#include <memory>

#include "afx/AfxTypes.h"
#include "afxui/CCmdTarget.h"

class CWnd;
struct MSG;
struct AfxThreadState;

using AFX_THREADPROC = UINT (*)(LPVOID);
using LPSECURITY_ATTRIBUTES = void*;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7fffffff;

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 0x00000103;

class CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    // A worker of pfnThreadProc(pParam); CreateThread starts it.
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    // The object deletes itself when the thread's function returns.
    BOOL m_bAutoDelete = TRUE;
    // The thread's handle for WaitForSingleObject and GetExitCodeThread; null until CreateThread, valid as long
    // as this object lives.
    HANDLE m_hThread = nullptr;
    // The thread's id in the system (its task id); 0 until it runs.
    DWORD m_nThreadID = 0;

    // Starts the thread (held until ResumeThread with CREATE_SUSPENDED); a stack size of 0 takes the default.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    // Lets a suspended thread run; returns the previous suspend count (1), 0 when it was running, -1 on failure.
    DWORD ResumeThread();
    // Priorities map onto the thread's nice value above the process's own: below normal +5, lowest +10, idle 19.
    // Priorities above normal need rights the program rarely has: refused (FALSE), the thread keeps its priority.
    BOOL SetThreadPriority(int nPriority);
    int GetThreadPriority();

    // Our own: tells the worker to end. Its send that waits for the user-interface thread returns 0 at once, and
    // every later one too; the worker itself asks IsStopRequested (or AfxIsStopRequested) at its next check.
    void RequestStop();
    BOOL IsStopRequested() const;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnIdle(LONG lCount);
    virtual CWnd* GetMainWnd();
    // Deletes the object when m_bAutoDelete is set (called when the thread's function has returned).
    virtual void Delete();

    // Inside of the layer: the state shared with the running thread.
    const std::shared_ptr<AfxThreadState>& ThreadState() const { return m_pState; }

private:
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;
    std::shared_ptr<AfxThreadState> m_pState;
};

// Creates a CWinThread for pfnThreadProc(pParam) and starts it (suspended with CREATE_SUSPENDED); null when the
// thread cannot be made.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// The thread object of the calling thread: its worker object on a worker (null once a caller deleted it), the
// application object on the user-interface thread.
CWinThread* AfxGetThread();
// Whether the calling worker was told to stop (FALSE on threads that AfxBeginThread did not make).
BOOL AfxIsStopRequested();
// Whether the caller runs on the thread of the program's windows.
BOOL AfxIsUserInterfaceThread();
// Runs fn on the user-interface thread and returns its result; from a worker it waits as a sent message does and
// returns 0 without running fn when the worker is told to stop or the message loop has ended.
LRESULT AfxCallOnUserInterfaceThread(const std::function<LRESULT()>& fn);

// Waits for a thread to end: WAIT_OBJECT_0 when it has ended, WAIT_TIMEOUT, WAIT_FAILED for a handle that is no
// thread's. On the user-interface thread the messages that workers send meanwhile are handled, so a worker that
// waits for them cannot hold the wait up.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// The thread's exit code, STILL_ACTIVE while it runs; FALSE for a handle that is no thread's.
BOOL GetExitCodeThread(HANDLE hThread, DWORD* lpExitCode);
