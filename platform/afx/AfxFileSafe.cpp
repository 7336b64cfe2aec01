// Writing files that others share: no links followed, unique temporaries, the replaced file's mode, the test seam.
#include "afx/AfxFileSafe.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StepSeam
{
    std::atomic<int> count{0};
    std::atomic<int> failAt{0};
    std::atomic<int> err{EIO};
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

mode_t ProcessUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

void AfxFailFileStep(AfxFileStep step, int n, int err)
{
    Seam(step).count = 0;
    Seam(step).err = err;
    Seam(step).failAt = n;
}

void AfxResetFileSteps()
{
    for (StepSeam& s : g_seams) {
        s.failAt = 0;
        s.count = 0;
    }
}

int AfxFileStepCount(AfxFileStep step) { return Seam(step).count; }

bool AfxFileStepFails(AfxFileStep step)
{
    StepSeam& s = Seam(step);
    const int n = ++s.count;
    if (s.failAt > 0 && n == s.failAt) {
        errno = s.err;
        return true;
    }
    return false;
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

int AfxMakeTempBeside(const std::string& target, std::string& temp)
{
    if (AfxFileStepFails(AfxFileStep::Open))
        return -1;
    std::string name = target + ".~XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        temp = name;
    return fd;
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
    return 0;
}

void AfxTakeModeOf(int fd, const std::string& target)
{
    struct stat st
    {
    };
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The group first: a change of owner clears the set-group bit that the mode may carry.
        struct stat own
        {
        };
        if (::fstat(fd, &own) == 0 && own.st_gid != st.st_gid)
            (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        ::fchmod(fd, st.st_mode & 07777);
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
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return err ? err : EIO;
    };
    AfxTakeModeOf(fd, target);
    if (!AfxWriteAll(fd, bytes.data(), bytes.size()) || !AfxSync(fd))
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return err ? err : EIO;
    }
    auto failClosed = [&](int err) {
        ::unlink(temp.c_str());
        return err ? err : EIO;
    };
    struct stat st
    {
    };
    if (!backup.empty() && ::lstat(target.c_str(), &st) == 0) {
        // The backup is a link to the previous file where possible: the rename below then keeps it intact.
        std::string backupTemp;
        const int bfd = AfxMakeTempBeside(backup, backupTemp);
        if (bfd < 0)
            return failClosed(errno);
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
                return failClosed(err);
            }
        }
        if (!AfxRename(backupTemp, backup)) {
            const int err = errno;
            ::unlink(backupTemp.c_str());
            return failClosed(err);
        }
    }
    if (!AfxRename(temp, target))
        return failClosed(errno);
    AfxSyncFolderOf(target);
    return 0;
}

CString AfxFileErrorText(int err)
{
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
    default: return CString::FromUtf8(std::strerror(err));
    }
}
