// Checks of an installation folder before anything is written into it.
#include "setup/TargetFolder.h"

#include <cerrno>
#include <filesystem>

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

} // namespace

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
