// One editor at a time: the hold of a database file that a program shows for editing.
#include "dao/CDaoFileHold.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "dao/DaoCore.h"

namespace {

// Where the hold lies: far beyond every page a database file can have and apart from the bytes the engine locks
// (from 1 GiB on, a few hundred). The hold covers this byte and, after it, as many as the holder's process number.
constexpr off_t kHoldStart = static_cast<off_t>(1) << 48;

// Descriptors whose hold was given up while a connection of this process still had the file open: closing them
// then would drop the engine's locks on the file, so they are closed once no connection has it open any more.
std::mutex g_heldMutex;
std::vector<int>& ClosedLater()
{
    static std::vector<int> fds;
    return fds;
}

bool SameFileOpenHere(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 &&
           dao_detail::FileOpenHere(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

void CloseWhenFree(int fd)
{
    std::lock_guard<std::mutex> lock(g_heldMutex);
    auto& later = ClosedLater();
    if (fd >= 0)
        later.push_back(fd);
    for (auto it = later.begin(); it != later.end();) {
        if (SameFileOpenHere(*it)) {
            ++it;
        } else {
            ::close(*it);
            it = later.erase(it);
        }
    }
}

// The process that holds the file of that device and inode, from the system's list of locks (a lock of an open
// file description shows no process there: its length says which); 0 when nobody does.
long HoldingProcess(std::uint64_t device, std::uint64_t inode)
{
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return 0;
    long holder = 0;
    char line[512];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {0}, access[16] = {0}, end[32] = {0};
        unsigned major = 0, minor = 0;
        unsigned long ino = 0;
        long long start = 0;
        if (std::sscanf(line, "%*d: %15s %*s %15s %*d %x:%x:%lu %lld %31s", kind, access, &major, &minor, &ino, &start,
                        end) != 7)
            continue;
        if (std::string(kind) != "OFDLCK" || std::string(access) != "WRITE" || start != kHoldStart ||
            makedev(major, minor) != device || ino != inode)
            continue;
        char* stop = nullptr;
        const long long last = std::strtoll(end, &stop, 10);
        if (stop != end && *stop == 0 && last > start)
            holder = static_cast<long>(last - start);
    }
    std::fclose(locks);
    return holder;
}

CString HeldText(const std::string& path, long pid)
{
    CString text;
    text.Format(u"Die Datei '%s' ist in Bearbeitung (%s).", CString::FromUtf8(path),
                CString::FromUtf8(dao_detail::HolderProcessText(pid)));
    return text;
}

} // namespace

CDaoFileHold::~CDaoFileHold()
{
    Release();
}

bool CDaoFileHold::Take(const CString& path, CString& heldBy)
{
    Release();
    heldBy.Empty();
    const std::string file = path.ToUtf8();
    // For writing, as a lock that keeps others out must be taken; nothing is written. A file this user cannot
    // write has nothing to hold: it is not written here either.
    // Not through the file steps a test may make fail: taking a hold writes nothing.
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return true;
    struct stat kind
    {
    };
    if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        CloseWhenFree(fd);
        return true;
    }
    struct flock hold
    {
    };
    hold.l_type = F_WRLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = kHoldStart;
    hold.l_len = static_cast<off_t>(::getpid()) + 1;
    if (::fcntl(fd, F_OFD_SETLK, &hold) == 0) {
        m_fd = fd;
        return true;
    }
    const int err = errno;
    struct stat st
    {
    };
    const bool known = ::fstat(fd, &st) == 0;
    // This descriptor holds no lock: closing it drops none of ours, but it may drop the engine's.
    CloseWhenFree(fd);
    if (err != EAGAIN && err != EACCES)
        return true;
    const long holder = known ? HoldingProcess(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)) : 0;
    // Held by this process already (another hold of it on the same file): its own.
    if (holder == static_cast<long>(::getpid()))
        return true;
    heldBy = holder != 0 ? HeldText(file, holder)
                         : CString::Formatted(u"Die Datei '%s' ist in Bearbeitung (von einem anderen Programm).", path);
    return false;
}

void CDaoFileHold::Release()
{
    if (m_fd < 0)
        return;
    struct flock unlock
    {
    };
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    unlock.l_start = kHoldStart;
    unlock.l_len = 0;
    ::fcntl(m_fd, F_OFD_SETLK, &unlock);
    CloseWhenFree(m_fd);
    m_fd = -1;
}

CString CDaoFileHold::HeldElsewhere(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return CString();
    return HeldElsewhere(path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

CString CDaoFileHold::HeldElsewhere(const std::string& path, std::uint64_t device, std::uint64_t inode)
{
    const long holder = HoldingProcess(device, inode);
    return holder == 0 || holder == static_cast<long>(::getpid()) ? CString() : HeldText(path, holder);
}
