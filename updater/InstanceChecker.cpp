/*
 * Keeps one running instance per user and home. Starts are ordered by flock on a lock file: a
 * start either connects to the socket to look or to hand over its arguments, or becomes the
 * running instance with trackFirstInstanceRunning, which releases the lock once the receiver is in
 * place. The running instance's serve thread accepts each connection, checks the peer's uid, reads
 * zero-ended arguments and acknowledges them with "1". It then keeps the connection in m_pending
 * until answer() writes one status digit and closes it. stop() wakes serve through the pipe and
 * removes the socket.
 */
#include "updater/InstanceChecker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "win32/PathUtil.h"

namespace {

// Cap on the bytes of one command line: serve stops reading once it is exceeded, and
// activatePreviousInstance does not send a longer one.
constexpr size_t kMaxCommandLine = 64 * 1024;

// A folder of the user's own: exists, belongs to the user and no one else may enter it.
bool privateFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
    // lstat so that a link in the folder's place is not followed; a failed mkdir because the
    // folder exists is ignored, since this check decides.
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string runtimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg && privateFolder(xdg))
        return xdg;
    // A TMPDIR that is no folder gives none (never a folder of that name in the current one).
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec || temp.empty())
        return std::string();
    // For example, euid 1000 gives "<temp>/pivrel-1000".
    const std::string own = (temp / ("pivrel-" + std::to_string(::geteuid()))).string();
    return privateFolder(own) ? own : std::string();
}

bool fillAddress(const CString& path, sockaddr_un& addr)
{
    const std::string p = path.ToUtf8();
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, so a path of exactly sizeof sun_path bytes is
    // refused; the memset has already zeroed it.
    if (p.empty() || p.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, p.data(), p.size());
    return true;
}

int connectTo(const CString& path)
{
    sockaddr_un addr{};
    if (!fillAddress(path, addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// true only when an event arrived before the timeout; -1 waits without limit, and an interrupted
// poll starts again with the full timeout.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

bool writeAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL makes a vanished peer give EPIPE instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

CInstanceChecker::CInstanceChecker(const CString& name, const CString& folder)
{
    const std::string dir = folder.IsEmpty() ? runtimeFolder() : MapWindowsPath(folder).ToUtf8();
    if (dir.empty())
        return;
    // One instance per user and installation home (the settings it works with).
    char home[17];
    // 16 hex digits of the home path's hash, so two homes of one user get separate lock and socket
    // names; a given folder gets no such suffix.
    std::snprintf(home, sizeof home, "%016zx", std::hash<std::string>()(GetTenvaroHome().ToUtf8()));
    const std::string stem = dir + "/" + name.ToUtf8() + (folder.IsEmpty() ? "-" + std::string(home) : std::string());
    m_lockPath = CString::FromUtf8(stem + ".lock");
    m_socketPath = CString::FromUtf8(stem + ".socket");
}

CInstanceChecker::~CInstanceChecker()
{
    stop();
    unlock();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool CInstanceChecker::lock()
{
    if (m_locked)
        return true;
    // The file is opened once and kept for the object's life; O_NOFOLLOW refuses a link at the
    // lock path.
    if (m_lockFd < 0 && !m_lockPath.IsEmpty())
        m_lockFd = ::open(m_lockPath.ToUtf8().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return false;
    while (::flock(m_lockFd, LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    m_locked = true;
    return true;
}

void CInstanceChecker::unlock()
{
    if (m_locked && m_lockFd >= 0)
        ::flock(m_lockFd, LOCK_UN);
    m_locked = false;
}

bool CInstanceChecker::previousInstanceRunning() const
{
    const int fd = connectTo(m_socketPath);
    if (fd < 0)
        return false;
    ::close(fd); // the running instance sees an empty command line and ignores it
    return true;
}

bool CInstanceChecker::trackFirstInstanceRunning(Receiver receiver)
{
    sockaddr_un addr{};
    if (m_listenFd >= 0 || !fillAddress(m_socketPath, addr)) {
        unlock();
        return false;
    }
    // A socket left by an instance that ended without cleaning up answers nobody: it goes.
    const std::string path = m_socketPath.ToUtf8();
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The folder is the user's own; the socket is made the user's alone as well.
    const bool bound = m_listenFd >= 0 && ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::chmod(path.c_str(), 0600) == 0;
    // On any failure the listening socket is closed and the lock still given back, so the waiting
    // starts are not held.
    if (!bound || ::listen(m_listenFd, 8) != 0 || ::pipe2(m_wakeFd, O_CLOEXEC) != 0) {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        unlock();
        return false;
    }
    m_receiver = std::move(receiver);
    // The thread starts only after m_receiver is set, and the lock is released afterwards, so a
    // start that then connects always finds a receiver.
    m_thread = std::thread([this] { serve(); });
    unlock();
    return true;
}

void CInstanceChecker::serve()
{
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd[0], POLLIN, 0}};
        // No timeout: only a connection or the wake pipe ends the wait.
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe wins even when a connection is also waiting.
        if (p[1].revents)
            return;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Only starts of the same user are heard.
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        std::string bytes;
        char buf[4096];
        bool complete = false;
        // Reads until the sender shuts down writing (recv 0), five seconds pass silently, an error
        // occurs or the cap is passed; only the shutdown counts as complete.
        while (bytes.size() <= kMaxCommandLine && waitFor(fd, POLLIN, 5000)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            bytes.append(buf, static_cast<size_t>(n));
        }
        // The arguments, each ended by a zero byte; a mere look for a running instance sends nothing.
        if (complete && !bytes.empty() && bytes.size() <= kMaxCommandLine && bytes.back() == '\0') {
            std::vector<CString> args;
            // "a\0b\0" gives "a" and "b"; a lone zero byte, sent for an empty command line, gives
            // no arguments.
            for (size_t at = 0; bytes != std::string(1, '\0') && at < bytes.size();) {
                const size_t end = bytes.find('\0', at);
                args.push_back(CString::FromUtf8(bytes.substr(at, end - at)));
                at = end + 1;
            }
            // The ticket is registered before the receiver runs, so an answer from another thread
            // finds it even if it comes at once.
            if (writeAll(fd, "1") && m_receiver) {
                {
                    std::lock_guard<std::mutex> guard(m_pendingMutex);
                    m_pending.push_back(fd);
                }
                m_receiver(args, fd);
                continue; // the connection stays open until the work is answered
            }
        }
        ::close(fd);
    }
}

void CInstanceChecker::answer(int ticket, int result)
{
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    const auto it = std::find(m_pending.begin(), m_pending.end(), ticket);
    if (it == m_pending.end())
        return;
    // Results are clamped to one digit: 12 gives '9', -3 gives '0'.
    const char byte = static_cast<char>('0' + std::clamp(result, 0, 9));
    writeAll(ticket, std::string(1, byte));
    ::close(ticket);
    // Erased so that a second answer for the same ticket does nothing.
    m_pending.erase(it);
}

bool CInstanceChecker::activatePreviousInstance(const std::vector<CString>& args, int* result, int timeoutMs)
{
    const int fd = connectTo(m_socketPath);
    bool taken = false;
    if (result)
        *result = -1;
    if (fd >= 0) {
        std::string bytes;
        for (const CString& a : args)
            bytes += a.ToUtf8() + '\0';
        // An empty command line still sends one zero byte, which the running instance tells apart
        // from a mere look that sends nothing.
        if (bytes.empty())
            bytes.push_back('\0');
        char answer = 0;
        // The write shutdown marks the command line as complete for serve; only the byte '1'
        // counts as taken.
        taken = bytes.size() <= kMaxCommandLine && writeAll(fd, bytes) && ::shutdown(fd, SHUT_WR) == 0 &&
                waitFor(fd, POLLIN, timeoutMs) && ::recv(fd, &answer, 1, 0) == 1 && answer == '1';
        // The running instance takes the lock before it looks for handed work: it is given back before the wait.
        unlock();
        if (taken && result) {
            char status = 0;
            ssize_t n = -1;
            // Waits without limit, retrying interrupted reads; if the connection closes without a
            // byte, n is not 1 and result stays -1.
            while (waitFor(fd, POLLIN, -1) && (n = ::recv(fd, &status, 1, 0)) < 0 && errno == EINTR) {
            }
            if (n == 1 && status >= '0' && status <= '9')
                *result = status - '0';
        }
        ::close(fd);
    }
    // Also reached when no connection was made; a second unlock does nothing.
    unlock();
    return taken;
}

void CInstanceChecker::stop()
{
    if (m_listenFd < 0)
        return;
    // The lock is held during teardown, so a start is either already connected or finds no socket
    // afterwards.
    const bool wasLocked = m_locked;
    lock();
    (void)!::write(m_wakeFd[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    {
        // Starts still waiting for an answer learn that none will come.
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        for (const int fd : m_pending)
            ::close(fd);
        m_pending.clear();
    }
    ::unlink(m_socketPath.ToUtf8().c_str());
    ::close(m_wakeFd[0]);
    ::close(m_wakeFd[1]);
    m_wakeFd[0] = m_wakeFd[1] = -1;
    // The lock is given back only when this call took it.
    if (!wasLocked)
        unlock();
}
