// Writing files that others share: side files opened without following links, temporaries of unique names written
// beside the file they replace and renamed into place with its mode, causes in words, and a seam for tests.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include <sys/types.h>

#include "afx/CString.h"

// The steps of writing a file that the test seam can make fail.
enum class AfxFileStep { Open, Write, Sync, Rename };

// Test seam: the nth call of that step from now on fails with the error number err (n = 0: none fails), and with
// fromThenOn every later call too (a disk that is full stays full). Every
// file our code writes, and the database engine's own opens and writes, go through it. Programs started by tests
// arm it from TENVARO_FAIL_FILE_STEP=STEP:N[:ERRNO] (STEP: open, write, sync or rename; ERRNO "kill": the process is
// killed there, as by a power cut) at their first file step.
void AfxFailFileStep(AfxFileStep step, int n, int err = EIO, bool fromThenOn = false);
// Disarms the seam and sets the counts back to 0.
void AfxResetFileSteps();
// The calls of that step since the last reset.
int AfxFileStepCount(AfxFileStep step);
// Called by the wrappers of other layers before a step: true (with errno set) when the seam makes it fail.
bool AfxFileStepFails(AfxFileStep step);

// The parts of a path between its slashes, without empty parts and "."; ".." is kept, for a walk that follows the
// path part by part (links included) to resolve where it stands.
std::vector<std::string> AfxPathParts(const std::string& path);

// open(2) that never follows a link at the last part of the path and is closed on exec; -1 with errno.
int AfxOpenNoFollow(const std::string& path, int flags, mode_t mode = 0666);
// The whole buffer, or false with errno.
bool AfxWriteAll(int fd, const void* data, size_t size);
// fsync(2), or false with errno.
bool AfxSync(int fd);
// rename(2), or false with errno.
bool AfxRename(const std::string& from, const std::string& to);
// Flushes the folder that holds the file (that a rename survives a crash); failures are ignored.
void AfxSyncFolderOf(const std::string& file);

// A new, empty file of a unique name beside target ("<target>.~XXXXXX"), made exclusively; the descriptor, or -1
// with errno. Two processes writing the same target never share a temporary. The temporary is marked as in use
// for as long as the descriptor stays open; the temporaries of target left by processes that ended without
// removing theirs are removed first.
int AfxMakeTempBeside(const std::string& target, std::string& temp);
// Removes the temporaries beside target ("<target>.~XXXXXX") that no running process holds open, and the database
// engine's side files ("-journal", "-wal", "-shm") of temporaries that are gone; their number.
int AfxRemoveDeadTemps(const std::string& target);
// The same for the temporaries "<name>.~XXXXXX" in an open folder (never through a link); their number.
int AfxRemoveDeadTempsAt(int dirFd, const std::string& name);
// A new, empty folder of a unique hidden name beside target (".<name>.~XXXXXX", with the mode of a new folder), to
// make a whole in and rename it into place once it is whole: its descriptor, held and locked for as long as the
// folder is in use, or -1 with errno. The folders of that kind of target that no running process holds (the rest of
// a killed run) are removed first: only this user's, never through a link.
int AfxMakeTempFolderBeside(const std::string& target, std::string& temp);
// Whether name (a name alone, no path) is that of a folder of AfxMakeTempFolderBeside.
bool AfxIsTempFolderName(const std::string& name);
// Whether the folder of AfxMakeTempFolderBeside at path (a real folder of this user's, never through a link) is
// held by a running process.
bool AfxTempFolderInUse(const std::string& path);
// Removes the folders of AfxMakeTempFolderBeside of any target in folder (opened without following a link at its
// name) that are this user's and that no running process holds: the rest of killed runs. Their number.
int AfxRemoveDeadTempFoldersIn(const std::string& folder);
// Removes the entry name of the open folder dirFd and, when it is a folder, everything in it; a link is removed
// itself, never what it points to. Folders deeper than 64 are left.
void AfxRemoveTreeAt(int dirFd, const std::string& name);
// rename(2) that never replaces anything at to (a folder included): false with errno (EEXIST when something is
// there).
bool AfxRenameNoReplace(const std::string& from, const std::string& to);
// Swaps what stands at a and at b (two files, two folders, or one of each) in one step, so that a kill leaves
// either both as they were or both swapped; false with errno (EINVAL where the file system cannot do it).
bool AfxExchange(const std::string& a, const std::string& b);
// 0 when this user may replace target by a file renamed over it, else the cause as an error number: EACCES
// (or EROFS) for a file the user may not write, EISDIR for a folder, ENODEV for anything else that is no
// regular file, ENOENT/ENOTDIR for a folder that is missing; a target that does not exist yet is fine.
int AfxCheckReplaceable(const std::string& target);
// Gives the new file (open on fd) the permission bits and, where the user may, the group of the file it
// replaces: of a regular file of this user's own, or of another user's of a group this user acts with (without
// the right for everybody to write it). Anything else there (a link, another user's file of a group not ours) and
// no file give 0666 less the process's umask (a temporary is made 0600).
void AfxTakeModeOf(int fd, const std::string& target);
// Writes target anew: a temporary beside it, synced, with target's mode, renamed into place. With a backup name
// the previous file is kept there first (a hard link, or a copy where links are not possible). 0, or the cause
// as an error number; the previous file is untouched and no temporary is left when it fails.
int AfxReplaceFile(const std::string& target, const std::string& bytes, const std::string& backup = std::string());

// Keeps a copy of source as backup, written beside it and renamed into place with source's mode. A backup never
// follows a link and replaces only a regular file of this user (the former backup): anything else there is
// refused with EEXIST (ELOOP for a link, EISDIR for a folder). 0, or the cause as an error number.
int AfxBackupFile(const std::string& source, const std::string& backup);
// Opens an existing file to replace it with AfxCommitTemp: a temporary beside target (see AfxMakeTempBeside),
// checked first with AfxCheckReplaceable. The descriptor, or -1 with errno (nothing is left behind).
int AfxBeginReplace(const std::string& target, std::string& temp);
// Ends what AfxBeginReplace began: target's mode, synced, closed and renamed into place. On failure the temporary
// is removed and the cause returned as an error number; 0 when target now holds the new file.
int AfxCommitTemp(int fd, const std::string& temp, const std::string& target);
// Closes and removes a temporary of AfxBeginReplace that is not wanted.
void AfxAbandonTemp(int fd, const std::string& temp);

// Reading files a user names: only a regular file is read, so that a pipe, a device or a folder given as a file is
// refused at once instead of blocking the reader or never ending.
// Opens path for reading (read only, closed on exec) when it is a regular file; the descriptor, or -1 with errno
// (EISDIR for a folder, ENODEV for anything else that is no regular file).
int AfxOpenRegularFile(const std::string& path);
// The whole of a regular file of at most maxBytes: 0, or the cause as an error number (EFBIG when it is larger;
// the causes of AfxOpenRegularFile).
int AfxReadRegularFile(const std::string& path, std::string& bytes, size_t maxBytes);

// Whether a file was to be read or to be written when a call on it failed: a missing right, a missing file mean
// another thing for each.
enum class AfxFileAccess { Write, Read };
// The cause of a file error in the user's words ("Der Datenträger ist voll.", ...): for a file that could not be
// read, a missing right is the right to read it ("Es fehlt die Berechtigung, die Datei zu lesen."), never a
// write protection.
CString AfxFileErrorText(int err, AfxFileAccess access = AfxFileAccess::Write);
// Why target could not be replaced (err: the error number of the refusal): where it is a matter of rights, a link
// at its name (see AfxPlantedLinkText), or the file or folder that stops it with its owner, group and permissions ("Die Datei '…' gehört dem Benutzer 'anna'
// und der Gruppe 'bau' (Rechte rw-r--r--); …"), so that the user knows whom to ask; else AfxFileErrorText(err).
CString AfxReplaceRefusalText(const std::string& target, int err);
// The cause of a failed write or replace of target in the user's words: a link at its name named as such (see
// AfxPlantedLinkText), since it is never written through whatever the error says; else AfxFileErrorText(err).
CString AfxWriteErrorText(const std::string& target, int err);
// Whether side, one of the database engine's side files beside file, is one someone else may have put there: a
// symbolic link, anything that is no regular file (a named pipe, a folder, a device), or a regular file of a user
// who is neither this one nor the owner of file and that is not the team's (see AfxIsTeamSideFile). The engine
// would follow it, wait on it or read and write along with that user; it is never used.
bool AfxIsPlantedSideFile(const std::string& side, const std::string& file);
// Whether side, a regular file beside file, is what a colleague's engine makes in a folder a team shares: a file
// of one link, of a member of file's group, of that group and writable by it, granting nobody more than file does,
// beside a file that group may write, in a folder of that group. Such a side file is used as one's own.
bool AfxIsTeamSideFile(const std::string& side, const std::string& file);
// Whether the user is a member of the group (as his own group or one of his others).
bool AfxIsMemberOfGroup(uid_t uid, gid_t gid);
// The first of the database engine's side files beside file ("-wal", "-journal", "-shm") that is planted (see
// AfxIsPlantedSideFile), "" when none is: while it stands the file cannot be worked on as usual.
std::string AfxSideFileLink(const std::string& file);
// What the user reads about a link (or a pipe, a folder, another user's file) someone put beside a file: what it is
// and whose, where a link points, that it is not used, and who may remove it (this user, or only its owner or the
// system's administrator).
CString AfxPlantedLinkText(const std::string& link);
// The user, the program and the process that pid is: "anna, Tenvaro Prozess 4711".
std::string AfxProcessText(long pid);
// The running program that has the side file open or holds its database ("anna, Tenvaro Prozess 4711"), "" when
// none is seen.
std::string AfxSideFileHolder(const std::string& side);
// The name of a user or group id as the system knows it (the number where it has no name).
CString AfxUserName(uid_t uid);
CString AfxGroupName(gid_t gid);
