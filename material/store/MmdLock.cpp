// The lock of a data-set file: an advisory lock on the lock file beside it, which names the holder.
//
// The lock file (the data set's path without its extension, plus ".$$mmd") stays open while this process holds
// the lock; it carries "process host user". A lock file that nobody holds locked is stale, whatever it says,
// and is simply taken over; one that is held makes the data set write-protected for everybody else.
#include "material/store/MatDatenSatz.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const char* user = getenv("USER");
    if (!user) {
        struct passwd* pw = ::getpwuid(::getuid());
        user = pw ? pw->pw_name : "?";
    }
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
    int fd = ::open(Local(LockFilePath()).c_str(), O_RDONLY | O_CLOEXEC);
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

bool CMatDatenSatz::CheckWriteProtect(bool takeLock)
{
    if (m_bLockHeld || m_strPath.IsEmpty())
        return true;
    const std::string path = Local(m_strPath);
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return true; // not written yet: nothing to guard
    if (::access(path.c_str(), W_OK) != 0)
        return false;
    const std::string lockPath = Local(LockFilePath());
    int fd = ::open(lockPath.c_str(), (takeLock ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
    if (fd < 0)
        return !takeLock && errno == ENOENT;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (!takeLock) {
        ::close(fd);
        return true;
    }
    std::string holder = Holder();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.data(), holder.size(), 0) < 0) {
        ::close(fd);
        return false;
    }
    ::fsync(fd);
    m_lockFd = fd;
    m_bLockHeld = true;
    return true;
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
