// Automation stand-in: dispatch objects, the call log and the dispatch driver.
#include "automation/OleDispatch.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
// Process-wide state behind CAutomationLog. The mutex guards the two vectors and the live count.
struct LogState
{
    std::mutex mutex;
    std::vector<CString> calls;
    std::vector<CString> failures;
    int live = 0;
    // Mirrors failures.size(), and is updated under the lock wherever failures change. This lets
    // MayFail return at once, without locking, when nothing is queued.
    std::atomic<int> pending{0}; // queued failures, read without the lock by the per-cell calls
};

LogState& State()
{
    // A function-local static, built on first use; C++ makes its initialisation happen once even
    // with several threads.
    static LogState state;
    return state;
}

bool IsKnownProgId(const CString& progId)
{
    // Compared regardless of case, and the only id accepted.
    return progId.CompareNoCase(u"Excel.Application") == 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

IDispatch::IDispatch(const CString& progId) : m_strProgId(progId)
{
    // Counts the object into LiveObjects; Release takes it out when the last reference goes.
    CAutomationLog::ObjectCreated(1);
}

ULONG IDispatch::AddRef()
{
    // The count starts at 1 from construction, so the creator holds the first reference.
    return ++m_nRefs;
}

ULONG IDispatch::Release()
{
    // The log entry and the live count are taken before delete this, while the members still
    // exist. Record is told not to raise, so a queued failure never fires during a release. The
    // destructor is private, so only this path deletes.
    const ULONG refs = --m_nRefs;
    if (refs == 0) {
        CAutomationLog::Record(m_strProgId + u".Release", false);
        CAutomationLog::ObjectCreated(-1);
        delete this;
    }
    return refs;
}

// ---------------------------------------------------------------------------------------------------------------

std::vector<CString> CAutomationLog::Calls()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return State().calls;
}

void CAutomationLog::Clear()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().calls.clear();
    State().failures.clear();
    // Pending is reset together with the failures, so MayFail's fast path sees nothing queued.
    State().pending = 0;
}

void CAutomationLog::FailNext(const CString& callPrefix)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().failures.push_back(callPrefix);
    // Several prefixes can be queued, and each fires once.
    State().pending = static_cast<int>(State().failures.size());
}

int CAutomationLog::LiveObjects()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().live;
}

void CAutomationLog::Record(const CString& entry, bool mayFail)
{
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // The entry is logged even when it then fails. The first queued prefix that matches the
        // start of the entry is used up: with "Range." queued, "Range.Copy(...)" fails and the
        // prefix is removed. With mayFail false, no search is made.
        State().calls.push_back(entry);
        auto& failures = State().failures;
        for (auto it = failures.begin(); mayFail && it != failures.end(); ++it) {
            if (entry.Left(it->GetLength()) == *it) {
                failures.erase(it);
                State().pending = static_cast<int>(failures.size());
                fail = true;
                break;
            }
        }
    }
    // The throw happens outside the locked block, after the lock_guard has released the mutex.
    if (fail)
        throw new COleDispatchException(u"Automation call failed: " + entry);
}

void CAutomationLog::MayFail(const char16_t* call)
{
    // Fast path for the per-cell calls: a relaxed read without the lock.
    if (State().pending.load(std::memory_order_relaxed) == 0)
        return;
    // The conversion is only paid for when some failure is queued. The search below matches as
    // Record does, but logs nothing.
    const CString entry(call);
    bool fail = false;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        auto& failures = State().failures;
        for (auto it = failures.begin(); it != failures.end(); ++it) {
            if (entry.Left(it->GetLength()) == *it) {
                failures.erase(it);
                State().pending = static_cast<int>(failures.size());
                fail = true;
                break;
            }
        }
    }
    if (fail)
        throw new COleDispatchException(u"Automation call failed: " + entry);
}

void CAutomationLog::ObjectCreated(int delta)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The constructor passes +1, and Release passes -1 for the last reference.
    State().live += delta;
}

// ---------------------------------------------------------------------------------------------------------------

COleDispatchException::COleDispatchException(const CString& description, SCODE sc)
    : m_strDescription(description), m_scError(sc)
{
}

BOOL COleDispatchException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    // The help context is always zeroed when a pointer is given.
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    // Copies at most nMaxError - 1 characters and always terminates: a 600-character description
    // in a 512 buffer gives 511 characters and a 0.
    const int n = std::min<int>(m_strDescription.GetLength(), static_cast<int>(nMaxError) - 1);
    for (int i = 0; i < n; ++i)
        lpszError[i] = m_strDescription[i];
    lpszError[n] = 0;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------------

COleDispatchDriver::COleDispatchDriver() : m_lpDispatch(nullptr), m_bAutoRelease(TRUE) {}

COleDispatchDriver::COleDispatchDriver(LPDISPATCH lpDispatch, BOOL bAutoRelease)
    : m_lpDispatch(lpDispatch), m_bAutoRelease(bAutoRelease)
{
}

COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE)
{
    if (m_lpDispatch)
        m_lpDispatch->AddRef();
}

COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other)
{
    if (this != &other) {
        // The AddRef comes before the release, so assigning from another driver that holds the
        // same interface never drops its last reference in between.
        if (other.m_lpDispatch)
            other.m_lpDispatch->AddRef();
        ReleaseDispatch();
        m_lpDispatch = other.m_lpDispatch;
        m_bAutoRelease = TRUE;
    }
    return *this;
}

COleDispatchDriver::~COleDispatchDriver()
{
    ReleaseDispatch();
}

BOOL COleDispatchDriver::CreateDispatch(LPCTSTR lpszProgID)
{
    const CString progId(lpszProgID);
    // An unknown id returns FALSE without touching the interface held so far.
    if (!IsKnownProgId(progId))
        return FALSE;
    ReleaseDispatch();
    // The new object starts with one reference, which the driver owns.
    m_lpDispatch = new IDispatch(progId);
    m_bAutoRelease = TRUE;
    // A queued "Excel.Application.Create" failure raises here, after the object is held; the
    // driver still owns it and releases it later.
    CAutomationLog::Record(progId + u".Create");
    return TRUE;
}

void COleDispatchDriver::AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease)
{
    ReleaseDispatch();
    m_lpDispatch = lpDispatch;
    m_bAutoRelease = bAutoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch()
{
    // The reference passes to the caller without Release, and the auto-release flag is left as it
    // was.
    LPDISPATCH p = m_lpDispatch;
    m_lpDispatch = nullptr;
    return p;
}

void COleDispatchDriver::ReleaseDispatch()
{
    if (m_lpDispatch) {
        // The pointer is cleared either way; a driver that does not own the interface just forgets
        // it.
        LPDISPATCH p = m_lpDispatch;
        m_lpDispatch = nullptr;
        if (m_bAutoRelease)
            p->Release();
    }
}

void COleDispatchDriver::Invoke(const CString& name, const CString& arguments) const
{
    if (!m_lpDispatch)
        throw new COleDispatchException(u"No automation object for " + name);
    // Only logs the call, and a queued failure for it raises here.
    CAutomationLog::Record(m_lpDispatch->GetProgId() + u"." + name + u"(" + arguments + u")");
}
