// The worker threads of the project search.
#include "lv/projects/ProjectSearchThreads.h"

#include "afxui/AfxWin.h"
#include "afxui/CWinThread.h"
#include "lv/projects/ProjectSearchIndex.h"

namespace {

// The walks run on worker threads below normal priority; their messages go to the dialog's window.
class CThreadMessenger : public CProjectSearchMessenger
{
public:
    bool Begin(UINT (*proc)(LPVOID), LPVOID param) override
    {
        Forget();
        CWinThread* thread = AfxBeginThread(proc, param, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
        if (thread == nullptr)
            return false;
        // Kept to be told to stop; the object is ours to delete.
        thread->m_bAutoDelete = FALSE;
        m_pThread = thread;
        thread->ResumeThread();
        return true;
    }
    void Stop() override
    {
        if (m_pThread)
            m_pThread->RequestStop();
    }
    LRESULT Send(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return ::SendMessage(wnd, message, wParam, lParam);
    }
    void Post(HWND wnd, UINT message) override { ::PostMessage(wnd, message, 0, 0); }

private:
    // The object of an earlier walk: an ended thread's goes; a running one is told to stop and left to end on
    // its own (its state is its own).
    void Forget()
    {
        if (m_pThread == nullptr)
            return;
        delete m_pThread;
        m_pThread = nullptr;
    }
    CWinThread* m_pThread = nullptr;
};

} // namespace

void InstallProjectSearchThreads()
{
    // Never destroyed: a walk may still run while the program ends, and it must find its messenger.
    static CThreadMessenger* messenger = new CThreadMessenger;
    CProjectSearchIndex::SetMessenger(messenger);
}

