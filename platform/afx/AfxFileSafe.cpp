// Writing files that others share: no links followed, unique temporaries, the replaced file's mode, the test seam.
#include "afx/AfxFileSafe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The error number that stands for "end the process here" (armed from the environment with ":kill").
constexpr int kKillProcess = -9;

struct StepSeam
{
    std::atomic<int> count{0};
    std::atomic<int> failAt{0};
    std::atomic<int> err{EIO};
    std::atomic<bool> fromThenOn{false};
};

std::array<StepSeam, 4> g_seams;

StepSeam& Seam(AfxFileStep step) { return g_seams[static_cast<size_t>(step)]; }

std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

// A temporary in use carries a lock on one byte far beyond any content (the database engine locks bytes of its
// own near 1 GiB): the lock ends with the process that holds the file open, however it ends.
constexpr off_t kTempLockByte = static_cast<off_t>(1) << 62;

bool LockTemp(int fd)
{
    struct flock lock
    {
    };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kTempLockByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string BaseOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The name part of a temporary of mkostemp: six letters or digits.
bool IsTempSuffix(const char* p)
{
    for (int i = 0; i < 6; ++i) {
        const char c = p[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return p[6] == '\0';
}

mode_t ProcessUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

void AfxFailFileStep(AfxFileStep step, int n, int err, bool fromThenOn)
{
    Seam(step).count = 0;
    Seam(step).err = err;
    Seam(step).fromThenOn = fromThenOn;
    Seam(step).failAt = n;
}

void AfxResetFileSteps()
{
    for (StepSeam& s : g_seams) {
        s.failAt = 0;
        s.count = 0;
        s.fromThenOn = false;
    }
}

int AfxFileStepCount(AfxFileStep step) { return Seam(step).count; }

namespace {

// The seam armed from the environment, for tests that run our programs: TENVARO_FAIL_FILE_STEP=STEP:N[:ERRNO]
// with STEP one of open, write, sync, rename; ERRNO "kill" ends the process there with SIGKILL instead.
void ArmFromEnvironment()
{
    const char* value = std::getenv("TENVARO_FAIL_FILE_STEP");
    if (!value || !*value)
        return;
    static const char* const names[] = {"open", "write", "sync", "rename"};
    for (size_t i = 0; i < 4; ++i) {
        const size_t len = std::strlen(names[i]);
        if (std::strncmp(value, names[i], len) != 0 || value[len] != ':')
            continue;
        char* end = nullptr;
        const long n = std::strtol(value + len + 1, &end, 10);
        // "kill" in place of the error number: the process ends there as at a power cut (SIGKILL).
        if (n > 0 && end && std::strcmp(end, ":kill") == 0) {
            AfxFailFileStep(static_cast<AfxFileStep>(i), static_cast<int>(n), kKillProcess);
            continue;
        }
        const long err = end && *end == ':' ? std::strtol(end + 1, nullptr, 10) : EIO;
        if (n > 0 && err > 0)
            AfxFailFileStep(static_cast<AfxFileStep>(i), static_cast<int>(n), static_cast<int>(err));
    }
}

} // namespace

bool AfxFileStepFails(AfxFileStep step)
{
    static const bool armed = (ArmFromEnvironment(), true);
    (void)armed;
    StepSeam& s = Seam(step);
    const int n = ++s.count;
    if (s.failAt > 0 && (n == s.failAt || (s.fromThenOn && n > s.failAt))) {
        if (s.err == kKillProcess)
            ::kill(::getpid(), SIGKILL);
        errno = s.err;
        return true;
    }
    return false;
}

std::vector<std::string> AfxPathParts(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

int AfxOpenNoFollow(const std::string& path, int flags, mode_t mode)
{
    if (AfxFileStepFails(AfxFileStep::Open))
        return -1;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool AfxWriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        if (AfxFileStepFails(AfxFileStep::Write))
            return false;
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AfxSync(int fd)
{
    if (AfxFileStepFails(AfxFileStep::Sync))
        return false;
    return ::fsync(fd) == 0;
}

bool AfxRename(const std::string& from, const std::string& to)
{
    if (AfxFileStepFails(AfxFileStep::Rename))
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void AfxSyncFolderOf(const std::string& file)
{
    const int fd = ::open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int AfxRemoveDeadTemps(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string prefix = BaseOf(target) + ".~";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    // The database engine's side files of a temporary ("<temporary>-journal", "-wal", "-shm"): they go with it.
    std::vector<std::string> sides;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 ||
            std::strlen(entry->d_name) < prefix.size() + 6 ||
            !IsTempSuffix(std::string(entry->d_name + prefix.size(), 6).c_str()))
            continue;
        const char* rest = entry->d_name + prefix.size() + 6;
        if (*rest != 0) {
            if (std::strcmp(rest, "-journal") == 0 || std::strcmp(rest, "-wal") == 0 || std::strcmp(rest, "-shm") == 0)
                sides.emplace_back(entry->d_name);
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or the temporary of someone whose files we may not touch
        struct stat st
        {
        };
        // Whoever still writes it holds the lock; a temporary that no process holds is the rest of a killed save.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockTemp(fd) && SameFile(fd, path) &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    // A side file whose temporary is gone is the rest of a killed save (a save that still writes keeps its
    // temporary until its side files are gone): removed, never through a link, only a file this user may write.
    for (const std::string& name : sides) {
        const std::string path = folder + "/" + name;
        const std::string temp = path.substr(0, prefix.size() + 6 + folder.size() + 1);
        struct stat st
        {
        };
        if (::lstat(temp.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && SameFile(fd, path) && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

int AfxRemoveDeadTempsAt(int dirFd, const std::string& name)
{
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return 0;
    }
    const std::string prefix = name + ".~";
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 ||
            std::strlen(entry->d_name) != prefix.size() + 6 || !IsTempSuffix(entry->d_name + prefix.size()))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or the temporary of someone whose files we may not touch
        struct stat st
        {
        };
        struct stat there
        {
        };
        // Whoever still writes it holds the lock; a temporary that no process holds is the rest of a killed run.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockTemp(fd) &&
            ::fstatat(dirFd, entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
            there.st_ino == st.st_ino && ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

int AfxMakeTempBeside(const std::string& target, std::string& temp)
{
    if (AfxFileStepFails(AfxFileStep::Open))
        return -1;
    AfxRemoveDeadTemps(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = target + ".~XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Between its making and its lock, another save may take the new file for a dead one and remove it:
        // then it is made anew.
        if (!LockTemp(fd) && (errno == EAGAIN || errno == EACCES)) {
            ::close(fd);
            continue;
        }
        if (!SameFile(fd, name)) {
            ::close(fd);
            continue;
        }
        temp = name;
        return fd;
    }
    errno = EAGAIN;
    return -1;
}

namespace {

void RemoveTreeAt(int dirFd, const std::string& name, int depth)
{
    struct stat st
    {
    };
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirFd, name.c_str(), 0);
        return;
    }
    if (depth > 64)
        return;
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const int listFd = ::dup(fd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& child : names)
        RemoveTreeAt(fd, child, depth + 1);
    ::close(fd);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

// The hidden name of target's temporary folders, up to its six letters: ".<name>.~".
std::string TempFolderPrefix(const std::string& target)
{
    return "." + BaseOf(target) + ".~";
}

// Whose folder it is: a folder in use by a running process is locked by it (flock, which a killed process drops).
bool LockTempFolder(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Removes the folders of the names in the open folder that are this user's and held by no running process; their
// number.
int RemoveDeadTempFoldersAt(int dirFd, const std::vector<std::string>& names)
{
    int removed = 0;
    for (const std::string& name : names) {
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or no folder
        struct stat st
        {
        };
        // Removed while its lock is held here: a run that has just made it cannot take it up meanwhile.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && LockTempFolder(fd)) {
            RemoveTreeAt(dirFd, name, 0);
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

void RemoveDeadTempFolders(const std::string& target)
{
    const int dirFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        ::close(dirFd);
        return;
    }
    const std::string prefix = TempFolderPrefix(target);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
            std::strlen(entry->d_name) == prefix.size() + 6 && IsTempSuffix(entry->d_name + prefix.size()))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    RemoveDeadTempFoldersAt(dirFd, names);
    ::close(dirFd);
}

} // namespace

bool AfxTempFolderInUse(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // A lock taken here is let go with the descriptor.
    const bool inUse = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && !LockTempFolder(fd);
    ::close(fd);
    return inUse;
}

int AfxRemoveDeadTempFoldersIn(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (AfxIsTempFolderName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    const int removed = RemoveDeadTempFoldersAt(dirFd, names);
    ::close(dirFd);
    return removed;
}

void AfxRemoveTreeAt(int dirFd, const std::string& name)
{
    RemoveTreeAt(dirFd, name, 0);
}

bool AfxIsTempFolderName(const std::string& name)
{
    // ".<name>.~" and six letters or digits, with a name of at least one character.
    return name.size() >= 10 && name[0] == '.' && name.compare(name.size() - 8, 2, ".~") == 0 &&
           IsTempSuffix(name.c_str() + name.size() - 6);
}

int AfxMakeTempFolderBeside(const std::string& target, std::string& temp)
{
    if (AfxFileStepFails(AfxFileStep::Open))
        return -1;
    RemoveDeadTempFolders(target);
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = folder + "/" + TempFolderPrefix(target) + "XXXXXX";
        if (::mkdtemp(name.data()) == nullptr)
            return -1;
        const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Between its making and its lock, another run may take the new folder for a dead one and remove it: then
        // it is made anew.
        if (!LockTempFolder(fd) || !SameFile(fd, name)) {
            ::close(fd);
            continue;
        }
        // Its name alone is hidden and not to be guessed; once in place it is a folder like any other made here.
        ::fchmod(fd, 0777 & ~ProcessUmask());
        temp = name;
        return fd;
    }
    errno = EAGAIN;
    return -1;
}

bool AfxRenameNoReplace(const std::string& from, const std::string& to)
{
    if (AfxFileStepFails(AfxFileStep::Rename))
        return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: what is there is looked at first. A file is put in place as a link (which
    // never replaces); a folder would only replace an empty one.
    struct stat st
    {
    };
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (::lstat(from.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) != 0)
            return false;
        ::unlink(from.c_str());
        return true;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool AfxExchange(const std::string& a, const std::string& b)
{
    if (AfxFileStepFails(AfxFileStep::Rename))
        return false;
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

int AfxCheckReplaceable(const std::string& target)
{
    struct stat st
    {
    };
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!S_ISREG(st.st_mode))
            return ENODEV;
        // Replacing is a rename in the folder, which the file's own mode would not stop: a file the user may
        // not write is not replaced either.
        if (::access(target.c_str(), W_OK) != 0)
            return errno == ENOENT ? 0 : errno;
    } else if (errno != ENOENT) {
        return errno;
    }
    const std::string folder = FolderOf(target);
    struct stat fst
    {
    };
    if (::stat(folder.c_str(), &fst) != 0)
        return errno;
    if (!S_ISDIR(fst.st_mode))
        return ENOTDIR;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    // In a folder with the sticky bit only the file's owner (or the folder's) may rename over it: said before
    // anything is written rather than by the rename at the end.
    struct stat lst
    {
    };
    if ((fst.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && ::lstat(target.c_str(), &lst) == 0 &&
        lst.st_uid != ::geteuid() && fst.st_uid != ::geteuid())
        return EPERM;
    return 0;
}

namespace {

// Whether this process acts with group gid (its own group or one of its further groups).
bool ActsWithGroup(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), gid) != groups.begin() + std::max(n, 0);
}

}  // namespace

void AfxTakeModeOf(int fd, const std::string& target)
{
    // Never through a link: whoever put it there would choose the mode of a file that is ours from now on.
    struct stat st
    {
    };
    const bool regular = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Another user's file passes on only what a group shares with us (a team's folder), and never a right to
    // write it for everybody.
    const bool own = regular && st.st_uid == ::geteuid();
    if (own || (regular && ActsWithGroup(st.st_gid))) {
        // The group first: a change of owner clears the set-group bit that the mode may carry.
        struct stat mine
        {
        };
        if (::fstat(fd, &mine) == 0 && mine.st_gid != st.st_gid)
            (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        ::fchmod(fd, own ? st.st_mode & 07777 : st.st_mode & 0775);
        return;
    }
    ::fchmod(fd, 0666 & ~ProcessUmask());
}

int AfxReplaceFile(const std::string& target, const std::string& bytes, const std::string& backup)
{
    if (const int refused = AfxCheckReplaceable(target))
        return refused;
    std::string temp;
    const int fd = AfxMakeTempBeside(target, temp);
    if (fd < 0)
        return errno ? errno : EIO;
    // The temporary stays open (and so marked as in use) until it has taken the target's place.
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        ::close(fd);
        return err ? err : EIO;
    };
    AfxTakeModeOf(fd, target);
    if (!AfxWriteAll(fd, bytes.data(), bytes.size()) || !AfxSync(fd))
        return fail(errno);
    struct stat st
    {
    };
    if (!backup.empty() && ::lstat(target.c_str(), &st) == 0) {
        // The backup is a link to the previous file where possible: the rename below then keeps it intact.
        std::string backupTemp;
        const int bfd = AfxMakeTempBeside(backup, backupTemp);
        if (bfd < 0)
            return fail(errno);
        ::close(bfd);
        ::unlink(backupTemp.c_str());
        if (::link(target.c_str(), backupTemp.c_str()) != 0) {
            const int in = AfxOpenNoFollow(target, O_RDONLY);
            const int out = in < 0 ? -1 : AfxOpenNoFollow(backupTemp, O_WRONLY | O_CREAT | O_EXCL, 0600);
            bool copied = in >= 0 && out >= 0;
            char buf[65536];
            while (copied) {
                const ssize_t n = ::read(in, buf, sizeof buf);
                if (n == 0)
                    break;
                copied = n > 0 && AfxWriteAll(out, buf, static_cast<size_t>(n));
            }
            if (copied && out >= 0)
                AfxTakeModeOf(out, target);
            copied = copied && AfxSync(out);
            const int err = errno;
            if (in >= 0)
                ::close(in);
            if (out >= 0)
                ::close(out);
            if (!copied) {
                ::unlink(backupTemp.c_str());
                return fail(err);
            }
        }
        if (!AfxRename(backupTemp, backup)) {
            const int err = errno;
            ::unlink(backupTemp.c_str());
            return fail(err);
        }
    }
    if (!AfxRename(temp, target))
        return fail(errno);
    ::close(fd); // synced above: what close could still report is already on the disk
    AfxSyncFolderOf(target);
    return 0;
}

int AfxBeginReplace(const std::string& target, std::string& temp)
{
    if (const int refused = AfxCheckReplaceable(target)) {
        errno = refused;
        return -1;
    }
    const int fd = AfxMakeTempBeside(target, temp);
    if (fd < 0 && errno == 0)
        errno = EIO;
    return fd;
}

int AfxCommitTemp(int fd, const std::string& temp, const std::string& target)
{
    AfxTakeModeOf(fd, target);
    if (!AfxSync(fd) || !AfxRename(temp, target)) {
        const int err = errno ? errno : EIO;
        AfxAbandonTemp(fd, temp);
        return err;
    }
    ::close(fd);
    AfxSyncFolderOf(target);
    return 0;
}

void AfxAbandonTemp(int fd, const std::string& temp)
{
    ::unlink(temp.c_str());
    if (fd >= 0)
        ::close(fd);
}

int AfxBackupFile(const std::string& source, const std::string& backup)
{
    struct stat st
    {
    };
    if (::lstat(backup.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        // Only the user's own former backup is replaced: a file someone else put under that name is theirs.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return EEXIST;
    } else if (errno != ENOENT) {
        return errno;
    }
    const int in = AfxOpenNoFollow(source, O_RDONLY);
    if (in < 0)
        return errno ? errno : EIO;
    std::string temp;
    const int out = AfxMakeTempBeside(backup, temp);
    if (out < 0) {
        const int err = errno ? errno : EIO;
        ::close(in);
        return err;
    }
    bool copied = true;
    char buf[65536];
    while (copied) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        copied = n > 0 && AfxWriteAll(out, buf, static_cast<size_t>(n));
    }
    const int err = copied ? 0 : (errno ? errno : EIO);
    ::close(in);
    if (!copied) {
        AfxAbandonTemp(out, temp);
        return err;
    }
    // The backup takes the mode of the file it keeps, not that of whatever was under its name.
    AfxTakeModeOf(out, source);
    if (!AfxSync(out) || !AfxRename(temp, backup)) {
        const int failed = errno ? errno : EIO;
        AfxAbandonTemp(out, temp);
        return failed;
    }
    ::close(out);
    AfxSyncFolderOf(backup);
    return 0;
}

CString AfxFileErrorText(int err, AfxFileAccess access)
{
    // A file is read through every link on its path, so a loop of links is what ELOOP means there; one that is
    // written is never written through a link at its name.
    if (access == AfxFileAccess::Read) {
        switch (err) {
        case ENOENT: return u"Die Datei existiert nicht.";
        case EACCES:
        case EPERM: return u"Es fehlt die Berechtigung, die Datei zu lesen.";
        case ELOOP: return u"Der Pfad führt im Kreis über symbolische Links.";
        default: break;
        }
    }
    switch (err) {
    case ENOSPC:
    case EDQUOT: return u"Der Datenträger ist voll.";
    case EROFS: return u"Der Datenträger ist schreibgeschützt.";
    case EACCES:
    case EPERM: return u"Es fehlt die Berechtigung: Die Datei oder ihr Ordner ist schreibgeschützt.";
    case EISDIR: return u"Das ist ein Ordner, keine Datei.";
    case ENODEV:
    case ENXIO: return u"Das ist keine gewöhnliche Datei.";
    case ENOENT: return u"Die Datei oder ihr Ordner existiert nicht.";
    case ENOTDIR: return u"Ein Teil des Pfades ist kein Ordner.";
    case ELOOP: return u"Die Datei ist ein symbolischer Link und wird nicht verwendet.";
    case EIO: return u"Ein- oder Ausgabefehler des Datenträgers.";
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return u"Die Datei wird gerade von einem anderen Prozess verwendet.";
    case ENAMETOOLONG: return u"Der Name ist zu lang.";
    case EFBIG: return u"Die Datei ist zu groß.";
    case EEXIST: return u"Unter diesem Namen liegt bereits eine Datei eines anderen Benutzers; sie wird nicht ersetzt.";
    case EMFILE:
    case ENFILE: return u"Es sind zu viele Dateien zugleich geöffnet.";
    case ENOMEM: return u"Der Arbeitsspeicher reicht nicht aus.";
    case EINVAL: return u"Der Name oder die Angabe ist für das Dateisystem ungültig.";
    case EXDEV: return u"Die Datei liegt auf einem anderen Datenträger.";
    case ENOTEMPTY: return u"Der Ordner ist nicht leer.";
    // The system's own words are English: its number is what helps whoever looks further.
    default:
        return CString::Formatted(access == AfxFileAccess::Read
                                      ? u"Die Datei kann nicht gelesen werden (Systemfehler %d)."
                                      : u"Der Vorgang ist fehlgeschlagen (Systemfehler %d).",
                                  err);
    }
}

CString AfxUserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return CString::FromUtf8(found->pw_name);
    return CString::Formatted(u"%lu", static_cast<unsigned long>(uid));
}

CString AfxGroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return CString::FromUtf8(found->gr_name);
    return CString::Formatted(u"%lu", static_cast<unsigned long>(gid));
}

namespace {

// The permission bits as "ls -l" shows them ("rwxr-sr-t").
CString RightsText(mode_t mode)
{
    char text[10] = "---------";
    const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i])
            text[i] = "rwxrwxrwx"[i];
    if (mode & S_ISUID)
        text[2] = (mode & S_IXUSR) ? 's' : 'S';
    if (mode & S_ISGID)
        text[5] = (mode & S_IXGRP) ? 's' : 'S';
    if (mode & S_ISVTX)
        text[8] = (mode & S_IXOTH) ? 't' : 'T';
    return CString::FromUtf8(text);
}

CString OwnerText(const struct stat& st)
{
    return CString::Formatted(u"dem Benutzer '%s' und der Gruppe '%s' (Rechte %s)", AfxUserName(st.st_uid),
                              AfxGroupName(st.st_gid), RightsText(st.st_mode));
}

} // namespace

bool AfxIsMemberOfGroup(uid_t uid, gid_t gid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_gid == gid)
        return true;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        if (count <= static_cast<int>(groups.size()) || count > 65536)
            return false;
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

bool AfxIsTeamSideFile(const std::string& side, const std::string& file)
{
    struct stat st
    {
    };
    struct stat lv
    {
    };
    struct stat folder
    {
    };
    if (::lstat(side.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        ::stat(file.c_str(), &lv) != 0 || ::stat(FolderOf(side).c_str(), &folder) != 0)
        return false;
    // The engine gives its side files the mode of their database: one that lets anybody do more than the LV lets
    // them is none it made.
    const mode_t rights = S_IRWXU | S_IRWXG | S_IRWXO;
    return st.st_gid == lv.st_gid && folder.st_gid == lv.st_gid && (lv.st_mode & S_IWGRP) != 0 &&
           (st.st_mode & S_IWGRP) != 0 && (st.st_mode & rights & ~lv.st_mode) == 0 &&
           AfxIsMemberOfGroup(st.st_uid, lv.st_gid);
}

bool AfxIsPlantedSideFile(const std::string& side, const std::string& file)
{
    struct stat st
    {
    };
    if (::lstat(side.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    struct stat owner
    {
    };
    if (st.st_uid == ::geteuid() || (::stat(file.c_str(), &owner) == 0 && owner.st_uid == st.st_uid))
        return false;
    // A colleague's log in a folder the team shares is the team's, as the LV is.
    return !AfxIsTeamSideFile(side, file);
}

std::string AfxProcessText(long pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st
    {
    };
    std::string user;
    if (::stat(proc.c_str(), &st) == 0)
        user = AfxUserName(st.st_uid).ToUtf8();
    std::string program;
    if (FILE* comm = std::fopen((proc + "/comm").c_str(), "r")) {
        char name[64] = {0};
        if (std::fgets(name, sizeof name, comm))
            program = name;
        std::fclose(comm);
        while (!program.empty() && (program.back() == '\n' || program.back() == '\r'))
            program.pop_back();
    }
    return (user.empty() ? std::string() : user + ", ") + (program.empty() ? std::string() : program + " ") +
           "Prozess " + std::to_string(pid);
}

namespace {

// The first process besides this one that has one of the files open or holds a lock on it: from the system's
// list of locks, and from the open files of the processes this user may look at. 0 when none is seen.
long SideHolderPid(const std::vector<std::string>& paths)
{
    std::vector<std::pair<dev_t, ino_t>> wanted;
    for (const std::string& path : paths) {
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) == 0)
            wanted.emplace_back(st.st_dev, st.st_ino);
    }
    if (wanted.empty())
        return 0;
    const long self = static_cast<long>(::getpid());
    if (FILE* locks = std::fopen("/proc/locks", "r")) {
        char line[512];
        long found = 0;
        while (found == 0 && std::fgets(line, sizeof line, locks)) {
            long pid = 0;
            unsigned major = 0, minor = 0;
            unsigned long inode = 0;
            if (std::sscanf(line, "%*d: %*s %*s %*s %ld %x:%x:%lu", &pid, &major, &minor, &inode) != 4 || pid <= 0 ||
                pid == self)
                continue;
            for (const auto& [dev, ino] : wanted)
                if (major == ::major(dev) && minor == ::minor(dev) && inode == ino)
                    found = pid;
        }
        std::fclose(locks);
        if (found != 0)
            return found;
    }
    DIR* procs = ::opendir("/proc");
    if (procs == nullptr)
        return 0;
    long found = 0;
    while (found == 0) {
        const dirent* entry = ::readdir(procs);
        if (entry == nullptr)
            break;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0 || pid == self)
            continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr)
            continue;
        while (const dirent* fd = ::readdir(fds)) {
            struct stat st
            {
            };
            if (fd->d_name[0] == '.' || ::stat((fdDir + "/" + fd->d_name).c_str(), &st) != 0)
                continue;
            for (const auto& [dev, ino] : wanted)
                if (st.st_dev == dev && st.st_ino == ino)
                    found = pid;
            if (found != 0)
                break;
        }
        ::closedir(fds);
    }
    ::closedir(procs);
    return found;
}

} // namespace

std::string AfxSideFileHolder(const std::string& side)
{
    std::vector<std::string> paths = {side};
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const size_t n = std::strlen(suffix);
        if (side.size() > n && side.compare(side.size() - n, n, suffix) == 0) {
            const std::string file = side.substr(0, side.size() - n);
            paths.push_back(file);
            paths.push_back(file + "-shm");
        }
    }
    const long pid = SideHolderPid(paths);
    return pid == 0 ? std::string() : AfxProcessText(pid);
}

std::string AfxSideFileLink(const std::string& file)
{
    for (const char* side : {"-wal", "-journal", "-shm"})
        if (AfxIsPlantedSideFile(file + side, file))
            return file + side;
    return std::string();
}

CString AfxPlantedLinkText(const std::string& link)
{
    struct stat st
    {
    };
    if (::lstat(link.c_str(), &st) != 0)
        return AfxFileErrorText(ELOOP);
    // What stands there, with the words that refer to it.
    struct Kind
    {
        const char16_t* what;  // "ein symbolischer Link"
        const char16_t* it;    // "er"
        const char16_t* itAcc; // "ihn"
        const char16_t* the;   // "den Link"
    };
    Kind kind{u"ein Eintrag", u"er", u"ihn", u"den Eintrag"};
    if (S_ISLNK(st.st_mode))
        kind = {u"ein symbolischer Link", u"er", u"ihn", u"den Link"};
    else if (S_ISFIFO(st.st_mode))
        kind = {u"eine benannte Pipe", u"sie", u"sie", u"die Pipe"};
    else if (S_ISDIR(st.st_mode))
        kind = {u"ein Ordner", u"er", u"ihn", u"den Ordner"};
    else if (S_ISREG(st.st_mode))
        kind = {u"eine Datei", u"sie", u"sie", u"die Datei"};
    const CString owner = AfxUserName(st.st_uid);
    CString text = CString::Formatted(u"Unter dem Namen '%s' steht %s des Benutzers '%s'", CString::FromUtf8(link),
                                      CString(kind.what), owner);
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> to(4096);
        const ssize_t n = ::readlink(link.c_str(), to.data(), to.size() - 1);
        text += CString::Formatted(u" (auf '%s')",
                                   n > 0 ? CString::FromUtf8(std::string(to.data(), static_cast<size_t>(n)))
                                         : CString(u"?"));
    }
    text += CString::Formatted(u"; %s wird nicht verwendet.", CString(kind.it));
    // A file a running program has open (or whose database it holds) is that program's: taken away, it would take
    // with it what that program saved into it. Its holder is named instead, and nobody is told to remove it.
    if (S_ISREG(st.st_mode)) {
        if (const std::string holder = AfxSideFileHolder(link); !holder.empty()) {
            text += CString::Formatted(u" Sie gehört zu einem laufenden Programm (%s) und darf nicht entfernt "
                                       u"werden; bitten Sie den Benutzer '%s', das Programm zu beenden, danach lässt "
                                       u"sich die Datei wieder wie gewohnt bearbeiten.",
                                       CString::FromUtf8(holder), owner);
            return text;
        }
    }
    // Who may take it away: in a folder with the sticky bit only its owner, the folder's owner and the
    // administrator; elsewhere whoever may write the folder.
    const std::string folder = FolderOf(link);
    struct stat fst
    {
    };
    const uid_t me = ::geteuid();
    const bool mayRemove = ::stat(folder.c_str(), &fst) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0 &&
                           ((fst.st_mode & S_ISVTX) == 0 || me == 0 || st.st_uid == me || fst.st_uid == me);
    if (mayRemove)
        text += CString::Formatted(u" Entfernen Sie %s; danach lässt sich die Datei wieder wie gewohnt bearbeiten.",
                                   CString(kind.the));
    else if (fst.st_uid == 0 || fst.st_uid == st.st_uid)
        text += CString::Formatted(u" Entfernen können %s nur der Benutzer '%s' oder der Systemverwalter; bitten Sie "
                                   u"darum, danach lässt sich die Datei wieder wie gewohnt bearbeiten.",
                                   CString(kind.itAcc), owner);
    else
        text += CString::Formatted(u" Entfernen können %s nur der Benutzer '%s', der Besitzer des Ordners '%s' "
                                   u"('%s') oder der Systemverwalter; bitten Sie darum, danach lässt sich die Datei "
                                   u"wieder wie gewohnt bearbeiten.",
                                   CString(kind.itAcc), owner, CString::FromUtf8(folder), AfxUserName(fst.st_uid));
    return text;
}

CString AfxWriteErrorText(const std::string& target, int err)
{
    struct stat st
    {
    };
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return AfxPlantedLinkText(target);
    return AfxFileErrorText(err);
}

CString AfxReplaceRefusalText(const std::string& target, int err)
{
    if (err != EACCES && err != EPERM)
        return AfxFileErrorText(err);
    const std::string folder = FolderOf(target);
    struct stat fst
    {
    };
    struct stat st
    {
    };
    const bool haveFolder = ::stat(folder.c_str(), &fst) == 0;
    if (haveFolder && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return CString::Formatted(u"Der Ordner '%s' gehört %s; Sie dürfen darin keine Dateien anlegen oder "
                                  u"ersetzen.",
                                  CString::FromUtf8(folder), OwnerText(fst));
    if (::lstat(target.c_str(), &st) == 0) {
        // A link is named as what it is, with its owner and who may remove it: the file it points at is not ours.
        if (S_ISLNK(st.st_mode))
            return AfxPlantedLinkText(target);
        const bool sticky = haveFolder && (fst.st_mode & S_ISVTX) != 0 && st.st_uid != ::geteuid() &&
                            fst.st_uid != ::geteuid();
        if (sticky)
            return CString::Formatted(u"Die Datei '%s' gehört %s; im Ordner '%s' (Rechte %s) darf nur ihr "
                                      u"Besitzer oder der des Ordners sie ersetzen.",
                                      CString::FromUtf8(target), OwnerText(st), CString::FromUtf8(folder),
                                      RightsText(fst.st_mode));
        if (::access(target.c_str(), W_OK) != 0)
            return CString::Formatted(u"Die Datei '%s' gehört %s; Sie dürfen sie nicht ändern oder ersetzen.",
                                      CString::FromUtf8(target), OwnerText(st));
    }
    return AfxFileErrorText(err);
}

int AfxOpenRegularFile(const std::string& path)
{
    int fd;
    // Without waiting: opening a pipe for reading would wait for a writer.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = ENODEV;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err != 0) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int AfxReadRegularFile(const std::string& path, std::string& bytes, size_t maxBytes)
{
    bytes.clear();
    const int fd = AfxOpenRegularFile(path);
    if (fd < 0)
        return errno;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return EFBIG;
    }
    bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return err;
        }
        if (n == 0)
            break;
        // A file that grows while it is read ends at the limit too.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            bytes.clear();
            return EFBIG;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}
