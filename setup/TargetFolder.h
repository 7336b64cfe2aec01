// Whether an installation folder is safe to write: the setup and the product installer refuse a folder that other
// users could change under root's hands, and never write through a link to a folder.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

struct TargetFolderProblem
{
    enum Kind
    {
        None,
        // root installs into a folder (or below a folder) that another user owns or may write.
        OthersMayWrite,
        // a folder the installation writes into is a symbolic link.
        Link,
        // a folder the installation writes into is a file (or something else that is no folder).
        NoFolder,
    };
    Kind kind = None;
    std::string path; // the folder (or link) at fault
};

// Checks the target folder for the user uid: for root, the target and every folder above it that exists must
// belong to root and be writable by nobody else (a folder above it with the sticky bit, such as /tmp, may be:
// others cannot move what root makes in it). For every user, each folder of `below` (paths relative to the
// target, each part checked) that exists must be a real folder, not a link.
TargetFolderProblem CheckTargetFolder(const std::string& target, const std::vector<std::string>& below, uid_t uid);

// The same rule for a folder that is open: its owner and mode, and those of the folders above its real path.
TargetFolderProblem CheckOpenTargetFolder(int fd, uid_t uid);
