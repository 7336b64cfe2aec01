// The lock of a data-set file: an advisory lock on the lock file beside it, which names the holder.
//
// The lock file (the data set's path without its extension, plus ".$$mmd") stays open while this process holds
// the lock; it carries "process host user". A lock file that nobody holds locked is stale, whatever it says,
// and is simply taken over (another user's is removed and made anew); one that is held makes the data set
// write-protected for everybody else. A lock file that is a link or no regular file is never used.
#include "material/store/MatDatenSatz.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "material/store/MatLibrary.h"
#include "win32/PathUtil.h"

namespace {

std::string Local(const CString& path)
{
    return MapWindowsPath(path).ToUtf8();
}

std::string Holder()
{
    char host[256] = {0};
    ::gethostname(host, sizeof host - 1);
    // The account the process runs as, not what its environment claims.
    struct passwd* pw = ::getpwuid(::geteuid());
    const char* user = pw ? pw->pw_name : getenv("USER");
    if (!user)
        user = "?";
    return std::to_string(::getpid()) + " " + host + " " + user + "\n";
}

} // namespace

CString CMatDatenSatz::SideFilePath(const CString& path, LPCTSTR extension)
{
    // The data set's name with the side file's extension in place of its own; a name without extension gets it
    // added, and one that already ends in it gets it once more, so a side file is never the data set itself.
    CString side = path;
    const int slash = std::max(side.ReverseFind(u'/'), side.ReverseFind(u'\\'));
    const int dot = side.ReverseFind(u'.');
    if (dot > slash)
        side = side.Left(dot);
    side += extension;
    return side.CompareNoCase(path) == 0 ? path + extension : side;
}

CString CMatDatenSatz::LockFilePath() const
{
    return SideFilePath(m_strPath, u".$$mmd");
}

CString CMatDatenSatz::LockHolder() const
{
    if (m_strPath.IsEmpty())
        return CString();
    int fd = AfxOpenNoFollow(Local(LockFilePath()), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return CString();
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0)
        return CString();
    std::string text(buf, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // "pid host user" is shown as "user on host (process pid)".
    size_t a = text.find(' '), b = a == std::string::npos ? a : text.find(' ', a + 1);
    if (b == std::string::npos)
        return CString::FromUtf8(text);
    return CString::FromUtf8(text.substr(b + 1) + " auf " + text.substr(a + 1, b - a - 1) + " (Prozess " +
                             text.substr(0, a) + ")");
}

CString CMatDatenSatz::WriteProtectText() const
{
    return m_strLockProblem.IsEmpty() ? MatTr(u"MMD ist Schreibgeschützt.") : m_strLockProblem;
}

namespace {

// The process a lock file names, when it ran on this host and has ended: its lock is stale whoever wrote it.
bool NamesEndedProcessHere(int fd)
{
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return false;
    buf[n] = 0;
    long pid = 0;
    char host[256] = {0};
    if (std::sscanf(buf, "%ld %255s", &pid, host) != 2 || pid <= 0)
        return false;
    char here[256] = {0};
    ::gethostname(here, sizeof here - 1);
    return std::strcmp(host, here) == 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat a
    {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool CMatDatenSatz::CheckWriteProtect(bool takeLock)
{
    if (m_bLockHeld || m_strPath.IsEmpty())
        return true;
    m_strLockProblem.Empty();
    const std::string path = Local(m_strPath);
    struct stat st
    {
    };
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A set not written yet has nothing to guard against a look; a writer takes the lock before its first write
    // all the same, so that two processes never make the same new file.
    if (!exists && !takeLock)
        return true;
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return false;
    const std::string lockPath = Local(LockFilePath());
    auto refuse = [&](int err) {
        if (err == ELOOP || err == ENODEV)
            m_strLockProblem.Format(MatTr(u"Die Sperrdatei %s ist keine gewöhnliche Datei (etwa ein Link) und wird "
                                          u"nicht verwendet."),
                                    LockFilePath());
        else
            m_strLockProblem.Format(MatTr(u"Die Sperrdatei %s kann nicht angelegt werden: %s"), LockFilePath(),
                                    AfxFileErrorText(err));
        return false;
    };
    // A few rounds: a stale lock file is removed and made anew, and another process may do the same meanwhile.
    for (int round = 0; round < 8; ++round) {
        struct stat lst
        {
        };
        const bool lockExists = ::lstat(lockPath.c_str(), &lst) == 0;
        if (lockExists && !S_ISREG(lst.st_mode))
            return refuse(ENODEV);
        bool readOnly = !takeLock;
        int fd = AfxOpenNoFollow(lockPath, (takeLock ? O_RDWR | O_CREAT : O_RDONLY) | O_NONBLOCK, 0644);
        if (fd < 0 && takeLock && (errno == EACCES || errno == EPERM) && lockExists) {
            // Another user's lock file: whether it is held is seen all the same.
            readOnly = true;
            fd = AfxOpenNoFollow(lockPath, O_RDONLY | O_NONBLOCK);
        }
        if (fd < 0) {
            if (!takeLock && errno == ENOENT)
                return true;
            if (errno == ENOENT)
                continue; // removed meanwhile
            return refuse(errno);
        }
        struct stat fst
        {
        };
        if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
            ::close(fd);
            return refuse(ENODEV);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Held: by a living process, unless it names one of this host that has ended (a child that
            // inherited the descriptor keeps it); such a lock is stale for everybody.
            const bool stale = NamesEndedProcessHere(fd);
            ::close(fd);
            if (stale && (!takeLock || ::unlink(lockPath.c_str()) == 0)) {
                if (!takeLock)
                    return true;
                continue;
            }
            return false;
        }
        if (!takeLock) {
            ::close(fd);
            return true;
        }
        if (!SameFile(fd, lockPath)) {
            ::close(fd); // the holder removed it on release: lock the one that is there now
            continue;
        }
        if (readOnly) {
            // Nobody holds it, but it is not ours to write: it makes room for a lock file of our own.
            const int err = ::unlink(lockPath.c_str()) == 0 ? 0 : errno;
            ::close(fd);
            if (err != 0)
                return refuse(err);
            continue;
        }
        std::string holder = Holder();
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.data(), holder.size(), 0) < 0) {
            const int err = errno;
            // A lock file this call made goes again (a full disk leaves no empty one behind); one that was there
            // stays, it is taken over the next time.
            if (!lockExists)
                ::unlink(lockPath.c_str());
            ::close(fd);
            return refuse(err);
        }
        ::fsync(fd);
        m_lockFd = fd;
        m_bLockHeld = true;
        return true;
    }
    return false;
}

void CMatDatenSatz::ReleaseLock(bool deleteFile)
{
    if (m_lockFd >= 0) {
        if (deleteFile)
            ::unlink(Local(LockFilePath()).c_str());
        ::close(m_lockFd);
    }
    m_lockFd = -1;
    m_bLockHeld = false;
}
