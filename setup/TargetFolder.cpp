// Checks of an installation folder before anything is written into it.
#include "setup/TargetFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool WritableByOthers(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The folders from "/" down to the folder above `folder` (a real path without links): each must belong to root and
// be writable by nobody else, or carry the sticky bit (then others can neither move nor replace what root makes
// in it).
TargetFolderProblem CheckFoldersAbove(const fs::path& folder)
{
    fs::path current;
    std::vector<fs::path> above;
    for (const fs::path& part : folder) {
        current /= part;
        above.push_back(current);
    }
    if (!above.empty())
        above.pop_back();
    for (const fs::path& p : above) {
        struct stat st
        {
        };
        if (::stat(p.c_str(), &st) != 0)
            break;
        if (st.st_uid != 0 || (WritableByOthers(st) && !(st.st_mode & S_ISVTX)))
            return {TargetFolderProblem::OthersMayWrite, p.string()};
    }
    return {};
}

// Whether name ends in suffix.
bool NameEndsIn(const char* name, const char* suffix)
{
    const size_t length = std::strlen(name);
    const size_t end = std::strlen(suffix);
    return length > end && std::strcmp(name + length - end, suffix) == 0;
}

// What a setup that installed nothing leaves in an open folder: folders of this user's (no deeper than a tree
// ever goes) and the files of the record (its values, "*.reg", and their empty lock files, "*.reg.lock"); with
// remove they go as they are found, deepest first. False at the first entry of any other kind (nothing is removed
// then when remove is off).
bool OnlyLeftOfASetup(int dirFd, bool remove, int depth = 0)
{
    if (depth > 32)
        return false;
    const int fd = ::dup(dirFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::rewinddir(dir); // the copy shares its position with the folder's descriptor, which a look before moved
    bool only = true;
    while (only) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            only = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) {
            only = false;
        } else if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            only = sub >= 0 && OnlyLeftOfASetup(sub, remove, depth + 1);
            if (sub >= 0)
                ::close(sub);
            if (only && remove)
                ::unlinkat(dirFd, name, AT_REMOVEDIR);
        } else {
            only =
                S_ISREG(st.st_mode) && (NameEndsIn(name, ".reg") || (NameEndsIn(name, ".reg.lock") && st.st_size == 0));
            if (only && remove)
                ::unlinkat(dirFd, name, 0);
        }
    }
    ::closedir(dir);
    return only;
}

bool HoldsOnlyWhatASetupLeaves(const std::string& folder, bool remove)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool only = OnlyLeftOfASetup(fd, false) && (!remove || OnlyLeftOfASetup(fd, true));
    ::close(fd);
    return only;
}

} // namespace

TargetFolderBefore NoteTargetFolder(const std::string& target)
{
    TargetFolderBefore before;
    before.target = target;
    struct stat st
    {
    };
    if (::lstat(target.c_str(), &st) == 0) {
        before.heldNothing = S_ISDIR(st.st_mode) && HoldsOnlyWhatASetupLeaves(target, false);
        return before;
    }
    fs::path missing(target);
    for (fs::path up = missing.parent_path(); !up.empty() && up != up.parent_path(); up = up.parent_path()) {
        if (::lstat(up.c_str(), &st) == 0)
            break;
        missing = up;
    }
    before.firstMissing = missing.string();
    before.heldNothing = true;
    return before;
}

void RemoveWhatASetupLeft(const TargetFolderBefore& before)
{
    if (!before.heldNothing || !HoldsOnlyWhatASetupLeaves(before.target, true) || before.firstMissing.empty())
        return;
    // The target and the folders above it that the setup made, as long as they are empty.
    for (fs::path p(before.target);; p = p.parent_path()) {
        if (::rmdir(p.c_str()) != 0 || p.string() == before.firstMissing || p == p.parent_path())
            break;
    }
}

TargetFolderProblem CheckTargetFolder(const std::string& target, const std::vector<std::string>& below, uid_t uid)
{
    std::error_code ec;
    const fs::path base(target);
    if (uid == 0) {
        struct stat st
        {
        };
        // A link as the target folder is kept only when root made it: another user could point it elsewhere.
        if (::lstat(base.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != 0)
            return {TargetFolderProblem::OthersMayWrite, target};
        const fs::path real = fs::weakly_canonical(base, ec);
        if (ec)
            return {TargetFolderProblem::NoFolder, target};
        if (TargetFolderProblem p = CheckFoldersAbove(real); p.kind != TargetFolderProblem::None)
            return p;
        if (::stat(real.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return {TargetFolderProblem::NoFolder, target};
            if (st.st_uid != 0 || WritableByOthers(st))
                return {TargetFolderProblem::OthersMayWrite, target};
        }
    }
    for (const std::string& rel : below) {
        fs::path p = base;
        for (const fs::path& part : fs::path(rel).relative_path()) {
            if (part == "." || part.empty())
                continue;
            if (part == "..")
                return {TargetFolderProblem::NoFolder, (p / part).string()};
            p /= part;
            struct stat st
            {
            };
            if (::lstat(p.c_str(), &st) != 0)
                break; // not there yet: made as a folder
            if (S_ISLNK(st.st_mode))
                return {TargetFolderProblem::Link, p.string()};
            if (!S_ISDIR(st.st_mode))
                return {TargetFolderProblem::NoFolder, p.string()};
        }
    }
    return {};
}

TargetFolderProblem CheckOpenTargetFolder(int fd, uid_t uid)
{
    if (uid != 0)
        return {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::error_code ec;
    const fs::path real = fs::read_symlink(self, ec);
    struct stat st
    {
    };
    if (ec || ::fstat(fd, &st) != 0)
        return {TargetFolderProblem::NoFolder, self};
    if (!S_ISDIR(st.st_mode))
        return {TargetFolderProblem::NoFolder, real.string()};
    if (st.st_uid != 0 || WritableByOthers(st))
        return {TargetFolderProblem::OthersMayWrite, real.string()};
    return CheckFoldersAbove(real);
}
