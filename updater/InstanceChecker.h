// One running update manager per user: a later start hands its command line to the running one and ends.
//
// A lock file orders the starts: a start takes it before it looks for a running instance and gives it back once
// it is the running instance itself (its receiver is in place) or has handed its command line over. The running
// instance listens on a local socket beside the lock file; only processes of the same user are heard. The start
// that handed its command line over may wait for the running instance to tell it how its work ended.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "afx/CString.h"

class CInstanceChecker
{
public:
    // The command line of a later start, and the ticket to answer it with (answer). Called on the checker's own
    // thread, one at a time: a window passes it on to its own thread.
    using Receiver = std::function<void(const std::vector<CString>& args, int ticket)>;
    // What the running instance tells a start that handed its command line over, beside the run's own exit
    // statuses (0 done, 1 failed, 2 incomplete): it went to a window, which shows how it ends.
    static constexpr int kInWindow = 4;

    // folder: where the lock and the socket live; empty for the user's runtime folder ($XDG_RUNTIME_DIR, else
    // a folder of the user's own in the system's temporary folder), with the names told apart by the suite's
    // home (its settings), so that one instance runs per user and home.
    explicit CInstanceChecker(const CString& name = u"Pivrel 2008", const CString& folder = CString());
    ~CInstanceChecker();
    CInstanceChecker(const CInstanceChecker&) = delete;
    CInstanceChecker& operator=(const CInstanceChecker&) = delete;

    // Waits without limit until no other start is under way and takes the lock. false when the lock file
    // cannot be had (then there is no guard and every start runs).
    bool lock();
    void unlock();
    // Another instance of this name runs for this user.
    bool previousInstanceRunning() const;
    // Makes this process the running instance: later starts hand their command lines to receiver. Gives the
    // lock back. false when the socket cannot be made.
    bool trackFirstInstanceRunning(Receiver receiver);
    // Hands the command line to the running instance and waits at most timeoutMs for its answer; gives the lock
    // back. true when the running instance took it. With result given, then waits (without limit, the running
    // instance's own work is bounded) until the running instance says how the work ended: its status (0..9), or
    // -1 when it ended without saying.
    bool activatePreviousInstance(const std::vector<CString>& args, int* result = nullptr, int timeoutMs = 30000);
    // Tells the start that handed the ticket's command line over how the work ended (0..9); once per ticket.
    void answer(int ticket, int result);
    // Stops listening (under the lock, so that a start under way is either heard or becomes the running instance
    // itself). With the lock held by this process it stays held.
    void stop();

    CString socketPath() const { return m_socketPath; }

private:
    void serve();

    CString m_lockPath, m_socketPath;
    int m_lockFd = -1;
    bool m_locked = false;
    int m_listenFd = -1;
    int m_wakeFd[2] = {-1, -1};
    Receiver m_receiver;
    std::thread m_thread;
    std::mutex m_pendingMutex;
    std::vector<int> m_pending; // connections of starts waiting for their answer
};
