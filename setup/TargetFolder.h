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

// What stood at a target folder before a setup wrote into it: whether it held nothing (it was missing, or held
// only what a setup that installed nothing leaves: empty folders and the record's files), and the highest of the
// folders on the way to it that were missing.
struct TargetFolderBefore
{
    std::string target;
    std::string firstMissing; // "" when the target was there
    bool heldNothing = false;
};
TargetFolderBefore NoteTargetFolder(const std::string& target);

// After a setup that installed nothing into a target that held nothing before: the folders it made there (the
// installation journal's among them) and the record's files (the values the setup wrote before the installation,
// their lock file) go again, and the target itself and the folders above it down to the first that was missing,
// where they were missing. A target that holds anything else now (a file, a link, an entry of another user) stays
// as it is. The entries are never reached through a link.
void RemoveWhatASetupLeft(const TargetFolderBefore& before);
