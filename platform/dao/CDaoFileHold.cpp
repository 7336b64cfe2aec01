// One editor at a time: the hold of a database file that a program shows for editing.
#include "dao/CDaoFileHold.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

// The process whose hold a lock seen on the hold's first byte is: its length tells it (0 where it does not: a lock
// of another kind over that byte, or one whose length the file server did not pass on); -1 for none.
long HoldingProcess(const dao_detail::FileLockSeen& seen)
{
    if (!seen.held)
        return -1;
    if (seen.type != F_WRLCK || seen.start != kHoldStart || seen.length < 2)
        return 0;
    return static_cast<long>(seen.length - 1);
}

// The holder of the file of that device and inode at path, asked of the file itself: -1 nobody (or the file cannot
// be asked), 0 somebody not known, else his process number.
long HolderOf(const std::string& path, std::uint64_t device, std::uint64_t inode)
{
    dao_detail::FileLockSeen seen;
    if (!dao_detail::AskFileLock(path, device, inode, kHoldStart, 1, F_WRLCK, seen))
        return -1;
    return HoldingProcess(seen);
}

CString HeldText(const std::string& path, std::uint64_t device, std::uint64_t inode, long pid)
{
    const std::string holder = pid > 0 ? dao_detail::LockHolderText(path, device, inode, pid) : std::string();
    CString text;
    text.Format(u"Die Datei '%s' ist in Bearbeitung (%s).", CString::FromUtf8(path),
                holder.empty() ? CString(u"von einem anderen Programm") : CString::FromUtf8(holder));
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
    // A hold let go between the refusal and the question who holds it is taken again.
    long holder = -1;
    for (int attempt = 0; attempt < 2 && holder < 0; ++attempt) {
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
        if (errno != EAGAIN && errno != EACCES)
            break;
        // The hold that stands in the way, asked of this descriptor (it holds nothing itself).
        hold.l_len = 1;
        dao_detail::FileLockSeen seen;
        if (::fcntl(fd, F_OFD_GETLK, &hold) == 0 && hold.l_type != F_UNLCK) {
            seen.held = true;
            seen.type = hold.l_type;
            seen.start = hold.l_start;
            seen.length = hold.l_len;
        }
        holder = HoldingProcess(seen);
    }
    // This descriptor holds no lock: closing it drops none of ours, but it may drop the engine's.
    CloseWhenFree(fd);
    // Let go twice meanwhile, or held by this process already (another hold of it on the same file): nothing to hold.
    if (holder < 0 || holder == static_cast<long>(::getpid()))
        return true;
    heldBy = HeldText(file, static_cast<std::uint64_t>(kind.st_dev), static_cast<std::uint64_t>(kind.st_ino), holder);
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
    const long holder = HolderOf(path, device, inode);
    return holder < 0 || holder == static_cast<long>(::getpid()) ? CString() : HeldText(path, device, inode, holder);
}

bool CDaoFileHold::IsHeldElsewhere(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const long holder = HolderOf(path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    return holder >= 0 && holder != static_cast<long>(::getpid());
}
