/*
 * Installs update packages and hotfixes: it tells a package's kind from its first bytes and its
 * name, and reads a package only through a checked copy (size and SHA-256 from the index, or a
 * signature for a hotfix). A zip with instinfo.prd at its top is copied file by file into the
 * installed product's folders. Any other package is unpacked or copied into a private folder, and
 * its program is run. File copies go through CCopyTransaction: stage every archive folder, run the
 * before-scripts, commit by renames under a journal, run the after-scripts, write the version
 * record, then finish, or roll back on any failure. installOne checks the build and the version
 * range before any of this and follows a chained update after a success.
 */
#include "updater/PackageInstaller.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "afx/AfxFileSafe.h"
#include "hollix/RegUtil.h"
#include "hollix/StringFormat.h"
#include "hollix/TreeNode.h"
#include "hollix/Unzipper.h"
#include "tarnel/CatalogManager.h"
#include "afx/CArray.h"
#include "updater/InstallJournal.h"
#include "updater/UpdateCheck.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

// Maps a path in Windows form to the local file system in UTF-8; every system call below takes its
// result.
std::string local(const CString& path)
{
    return MapWindowsPath(path).ToUtf8();
}

// "a/b" becomes "a/b/", while "a\" and "a/" stay as they are. An empty folder stays empty, so
// later IsEmpty checks still tell an unset folder apart.
CString withSlash(CString folder)
{
    if (!folder.IsEmpty() && folder.Right(1) != u"/" && folder.Right(1) != u"\\")
        folder += u"/";
    return folder;
}

// Opens without following a link, and O_NONBLOCK keeps the open of a pipe from waiting. A file
// shorter than two bytes, or one that cannot be opened, gives false.
bool readHead(const CString& path, char head[2])
{
    const int fd = AfxOpenNoFollow(local(path), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = ::pread(fd, head, 2, 0) == 2;
    ::close(fd);
    return ok;
}

// Splits parameters at blanks outside double quotes.
std::vector<std::string> splitParameters(const std::string& text)
{
    // Example: a "b c" "" gives a, b c and an empty argument, because a quote marks the argument
    // as present even with no characters. Quotes inside a word are dropped (a"b"c gives abc), and
    // there is no escape character.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, have = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            have = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (have)
                out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have)
        out.push_back(cur);
    return out;
}

// The file names of the scripts run before and after the commit; they are compared regardless of
// case.
const char16_t* const kBefore = u"runmebefore.bat";
const char16_t* const kAfter = u"runmeafter.bat";

// Every file of the update written beside its target first; then, once a journal names them all, renamed into
// place, the replaced files kept until the end so that a failure (or the next start after a crash) puts them back.
class CCopyTransaction
{
public:
    // Undoes whatever was not finished, so an early return from the caller restores files and
    // records. finish clears the lists first, so after it there is nothing left to undo.
    ~CCopyTransaction() { rollback(); }

    // Unpacks the archive folder into the staging folder inside the target folder (one for each target folder).
    bool stage(CUnzipper& zip, const CString& entryFolder, const CString& targetFolder, CString& error,
               bool onlyNewer = false)
    {
        // The journal is opened on the first stage; if that fails, nothing has been written yet.
        if (!m_journal.isOpen() && !m_journal.open(error))
            return false;
        const fs::path target(local(targetFolder));
        std::error_code ec;
        fs::create_directories(target, ec);
        // Keyed by the normalized target, so "a/b" and "a/./b" share one staging folder.
        // operator[] inserts an empty string the first time, and that empty string is what
        // triggers creating the folder.
        std::string& staging = m_stageByTarget[target.lexically_normal().string()];
        if (staging.empty()) {
            // The staging folder sits inside the target folder, which keeps the staged files on
            // the target's file system, where a rename moves them in one step.
            std::string pattern = (target / ".pivrel-XXXXXX").string();
            if (ec || ::mkdtemp(pattern.data()) == nullptr || !m_journal.addFolder(pattern)) {
                // Only a folder that mkdtemp actually created has had its XXXXXX replaced, so only
                // such a folder is removed when the journal refuses it.
                if (pattern.find("XXXXXX") == std::string::npos)
                    fs::remove_all(pattern, ec);
                error = CString::Formatted(u"Der Ordner %s kann nicht beschrieben werden.", targetFolder);
                return false;
            }
            staging = pattern;
            // Recorded both for reuse by later stage calls and for removal by removeStaging.
            m_stageDirs.push_back(pattern);
            // Held while the change is under way, so that the clean-up at a start leaves the folder alone.
            const int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // A failed lock is not an error; staging goes on without one.
            if (lock >= 0) {
                ::flock(lock, LOCK_EX);
                m_stageLocks.push_back(lock);
            }
        }
        // Each folder of the package in a folder of its own, so that the first of two for one file counts.
        const std::string part = staging + "/" + std::to_string(m_parts++);
        if (::mkdir(part.c_str(), 0700) != 0) {
            error = CString::Formatted(u"Der Ordner %s kann nicht beschrieben werden.", targetFolder);
            return false;
        }
        // Unpacks the contents of the archive folder entryFolder into the new part folder.
        if (!zip.GotoFile(entryFolder) || !zip.UnzipTo(CString::FromUtf8(part))) {
            error = zip.GetLastError();
            return false;
        }
        // The walk stops on the first error code, and that error is reported after the loop.
        for (auto it = fs::recursive_directory_iterator(part, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            const fs::path rel = it->path().lexically_relative(part);
            const fs::path to = target / rel;
            // m_targets spans every stage call and compares paths as text; a second file for the
            // same path is left staged and never installed.
            if (!m_targets.insert(to.string()).second)
                continue; // the same file from another folder of the package: the first one counts
            // With onlyNewer, a file is skipped when the existing target is at least as new. If
            // either time cannot be read, for example because there is no target yet, the file is
            // taken.
            if (onlyNewer) {
                std::error_code e2;
                const auto have = fs::last_write_time(to, e2);
                if (!e2 && fs::last_write_time(it->path(), e2) <= have && !e2)
                    continue; // what is there is as new
            }
            // The backup name uses the file's index in m_files, so it is unique within the
            // transaction. hadTarget is only filled in by commit.
            JournalFile s{it->path().string(), to.string(), staging + "/.old-" + std::to_string(m_files.size()),
                          false};
            const CString name = CString::FromUtf8(rel.filename().string());
            // A before-script runs from its staged copy, since nothing is installed yet; an
            // after-script runs from where it was installed. Both run in the target's folder, and
            // both are also installed like any other file.
            if (name.CompareNoCase(kBefore) == 0)
                m_before.push_back({s.staged, to.parent_path().string()});
            else if (name.CompareNoCase(kAfter) == 0)
                m_after.push_back({to.string(), to.parent_path().string()}); // runs where it was installed
            m_files.push_back(s);
        }
        if (ec) {
            error = CString::FromUtf8(ec.message());
            return false;
        }
        return true;
    }

    // runAll stops at the first script that fails.
    bool runBefore(CString& error) { return runAll(m_before, error); }
    bool runAfter(CString& error) { return runAll(m_after, error); }

    // A value of the machine settings the update sets once its files are in place (the installation record).
    void setRecord(const CString& key, const CString& name, const CString& value)
    {
        // The old value is read now so that rollback can restore it; hadOld tells whether one
        // existed.
        JournalRecord r{key, name, value, false, CString()};
        r.hadOld = CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, name, r.oldValue);
        m_records.push_back(r);
    }

    // Two passes over the files: first every target is checked and modes are copied, with no
    // rename; then the journal is written; only then does anything move.
    bool commit(CString& error)
    {
        // Everything is looked at before anything moves, and the journal names it all.
        for (JournalFile& s : m_files) {
            struct stat st{};
            // lstat means a link at the target counts as present and is looked at itself, not the
            // file it points to.
            s.hadTarget = ::lstat(s.target.c_str(), &st) == 0;
            if (s.hadTarget && S_ISDIR(st.st_mode)) {
                // a folder where the package has a file is never moved aside
                error = CString::Formatted(u"%s: %s", CString::FromUtf8(s.target), AfxFileErrorText(EISDIR));
                return false;
            }
            // A replaced file keeps its mode (a program stays a program).
            if (s.hadTarget)
                ::chmod(s.staged.c_str(), st.st_mode & 07777);
        }
        // This also covers a commit with nothing staged, where no stage call opened the journal.
        if (!m_journal.isOpen() && !m_journal.open(error))
            return false;
        // Every file and record is in the journal before the first rename, so a crash after this
        // point can be undone at the next start.
        if (!m_journal.prepare(m_files, m_records)) {
            error = m_journal.writeErrorText(errno);
            return false;
        }
        // From here on, rollback puts the files back.
        m_prepared = true;
        // For each file: make the parent folder, move the old file to its backup, move the staged
        // file in, sync the folder. A failure stops the loop, and restoring the files already
        // moved is left to rollback.
        for (JournalFile& s : m_files) {
            std::error_code ec;
            fs::create_directories(fs::path(s.target).parent_path(), ec);
            if (s.hadTarget && !AfxRename(s.target, s.backup)) {
                error = CString::Formatted(u"%s: %s", CString::FromUtf8(s.target), AfxFileErrorText(errno));
                return false;
            }
            if (!AfxRename(s.staged, s.target)) {
                error = CString::Formatted(u"%s: %s", CString::FromUtf8(s.target), AfxFileErrorText(errno));
                return false;
            }
            AfxSyncFolderOf(s.target);
        }
        return true;
    }

    // Writes the records set with setRecord.
    bool writeRecords(CString& error)
    {
        for (const JournalRecord& r : m_records) {
            // Set before the first write, so a write that fails halfway is also restored by
            // rollback.
            m_recordsWritten = true;
            if (!CRegistry::WriteString(HKEY_LOCAL_MACHINE, r.key, r.name, r.value)) {
                error = u"Die neue Version kann nicht in die Registry geschrieben werden.";
                return false;
            }
        }
        return true;
    }

    // Keeps what was written and removes the staging folders with the old files.
    void finish()
    {
        // The journal is marked committed before the backups in the staging folders are deleted.
        // The cleared lists leave the destructor's rollback nothing to undo.
        m_journal.commit();
        m_files.clear();
        m_records.clear();
        removeStaging();
        m_journal.discard();
    }

    // Files are restored before records. The staging folders are removed next, and the journal is
    // discarded last.
    void rollback()
    {
        if (m_prepared)
            RollBackJournalFiles(m_files);
        if (m_recordsWritten)
            RestoreJournalRecords(m_records);
        m_files.clear();
        m_records.clear();
        m_prepared = m_recordsWritten = false;
        removeStaging();
        m_journal.discard();
    }

private:
    // file is the script to run; folder is its working folder.
    struct Script
    {
        std::string file, folder;
    };

    bool runAll(const std::vector<Script>& scripts, CString& error)
    {
        for (const Script& s : scripts) {
            std::error_code ec;
            // A before-script's working folder is the target's folder, which may not exist before
            // the commit creates it.
            fs::create_directories(s.folder, ec);
            // Scripts get no parameters; the first one that fails ends the run.
            if (!runProgram(CString::FromUtf8(s.file), CString(), CString::FromUtf8(s.folder), error))
                return false;
        }
        return true;
    }

    // Backups and unused staged files go with their staging folders. The locks are released only
    // after removal, and the maps are cleared so a later stage starts afresh.
    void removeStaging()
    {
        for (const std::string& d : m_stageDirs) {
            std::error_code ec;
            fs::remove_all(d, ec);
        }
        m_stageDirs.clear();
        m_stageByTarget.clear();
        for (const int fd : m_stageLocks)
            ::close(fd);
        m_stageLocks.clear();
    }

    CInstallJournal m_journal;
    std::vector<std::string> m_stageDirs;
    // Normalized target folder to its staging folder.
    std::map<std::string, std::string> m_stageByTarget;
    // Descriptors holding the flock on each staging folder.
    std::vector<int> m_stageLocks;
    std::vector<JournalFile> m_files;
    std::vector<JournalRecord> m_records;
    // Every target path already claimed by a staged file.
    std::set<std::string> m_targets;
    std::vector<Script> m_before, m_after;
    // Next number for a part folder inside staging.
    size_t m_parts = 0;
    bool m_prepared = false;
    bool m_recordsWritten = false;
};

} // namespace

// A file whose head is "LI" is overwritten with "PK" and synced. Any other two-byte head is left
// alone and counts as success; a file that cannot be opened or is shorter than two bytes gives
// false.
bool repairZipSignature(const CString& path)
{
    const int fd = AfxOpenNoFollow(local(path), O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return false;
    char head[2] = {};
    bool ok = ::pread(fd, head, 2, 0) == 2;
    if (ok && head[0] == 'L' && head[1] == 'I')
        ok = ::pwrite(fd, "PK", 2, 0) == 2 && AfxSync(fd);
    ::close(fd);
    return ok;
}

// Example: "x.CAB" with a head other than "PK" or "LI" is Cab, and "x.bin" is Single. A file that
// cannot be opened or is under two bytes is Unreadable, whatever its name.
PackageKind packageKind(const CString& path)
{
    char head[2] = {};
    if (!readHead(path, head))
        return PackageKind::Unreadable;
    if ((head[0] == 'P' && head[1] == 'K') || (head[0] == 'L' && head[1] == 'I'))
        return PackageKind::Zip;
    const int dot = path.ReverseFind(u'.');
    if (dot >= 0 && path.Mid(dot + 1).CompareNoCase(u"cab") == 0)
        return PackageKind::Cab;
    return PackageKind::Single;
}

// Runs the file and waits for it to end. A file that starts with the ELF magic is made executable
// (0755) and run directly; anything else, such as a .bat or .exe script, is run by /bin/sh.
bool runProgram(const CString& file, const CString& parameters, const CString& workFolder, CString& error)
{
    const std::string path = local(file);
    std::vector<std::string> args;
    char magic[4] = {};
    const int fd = AfxOpenNoFollow(path, O_RDONLY);
    // The open does not follow a link; a file that cannot be opened is refused before anything is
    // forked.
    const bool elf = fd >= 0 && ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    if (fd >= 0)
        ::close(fd);
    if (fd < 0) {
        error = CString::Formatted(u"Die Datei %s kann nicht gelesen werden.", file);
        return false;
    }
    if (elf) {
        ::chmod(path.c_str(), 0755);
        args.push_back(path);
    } else {
        args = {"/bin/sh", path};
    }
    for (std::string& p : splitParameters(parameters.ToUtf8()))
        args.push_back(std::move(p));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // An empty work folder leaves the child in the parent's current folder.
    const std::string folder = workFolder.IsEmpty() ? std::string() : local(workFolder);
    int pipefd[2];
    // The pipe is close-on-exec. A successful execv closes the child's write end, so the parent's
    // read returns 0; a failed chdir or execv writes its errno first.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        error = AfxFileErrorText(errno);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        error = AfxFileErrorText(errno);
        return false;
    }
    // The child reports its errno and leaves with _exit(127) on any failure to start.
    if (pid == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            const int e = errno;
            (void)!::write(pipefd[1], &e, sizeof e);
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        const int e = errno;
        (void)!::write(pipefd[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(pipefd[1]);
    int startError = 0;
    // The parent closed its own write end first, so this read ends either with the child's errno
    // or with end-of-file at a successful exec.
    const bool notStarted = ::read(pipefd[0], &startError, sizeof startError) == sizeof startError;
    ::close(pipefd[0]);
    int status = 0;
    // Waits even when the program did not start, so no child is left unreaped; EINTR only repeats
    // the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (notStarted) {
        error = AfxFileErrorText(startError);
        return false;
    }
    // A nonzero exit gives "status N"; a program ended by a signal gives the message for aborted.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = WIFEXITED(status) ? CString::Formatted(u"Beendet mit dem Status %d.", WEXITSTATUS(status))
                                  : CString(u"Abgebrochen.");
        return false;
    }
    return true;
}

// Without a product, the target and DLL folders stay empty, and copyFromPackage treats empty
// folders as absent. The DLL folder is a fixed subfolder of the target, and the system DLL folder
// is the same one.
InstallFolders installFoldersOf(const CInstalledProduct* product)
{
    InstallFolders f;
    if (product) {
        f.targetDir = withSlash(product->TargetDir);
        f.dllDir = f.targetDir + u"lib/tenvaro/Tools/";
        f.sysDllDir = f.dllDir;
    }
    // Every maker's folder below the catalogue folder, the last by name first; new makers' folders go beside them.
    const CString commonLib = zanCatalogManager::getCommonLibFolder();
    f.manufacturerBase = withSlash(commonLib);
    std::vector<std::string> makers;
    std::error_code ec;
    for (auto it = fs::directory_iterator(local(commonLib), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code kind;
        // Links to folders are left out, so no maker folder is reached through a link.
        if (it->is_directory(kind) && !it->is_symlink(kind))
            makers.push_back(it->path().string());
    }
    // Sorting in reverse gives descending order: folders A and B are listed B first.
    std::sort(makers.rbegin(), makers.rend());
    for (const std::string& m : makers)
        f.manufacturerData.push_back(withSlash(CString::FromUtf8(m)));
    return f;
}

// Takes Version from the product's installation key. If that is empty and the CommonLib value
// exists, the catalogue whose internal name matches (case ignored) is used instead, and the update
// is marked as a catalogue.
double CPackageInstaller::installedVersion(CUpdate& update, CString& text) const
{
    text.Empty();
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + update.ProductName, u"Version", text);
    if (text.IsEmpty()) {
        CString commonLib;
        if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"CommonLib", commonLib)) {
            zanCatalogManager::init(u"desktop.info", CString(), CStringArray());
            for (const zanCatalogInfoPtr& info : zanCatalogManager::getCatalogList(CString())) {
                if (info->getInternalName().CompareNoCase(update.ProductName) != 0)
                    continue;
                update.isCatalogue = true;
                text = info->getValue(u"CatalogVersion");
                struct stat st{};
                if (text.IsEmpty() && ::stat(local(info->getInfoFile()).c_str(), &st) == 0) {
                    struct tm tm{};
                    localtime_r(&st.st_mtime, &tm);
                    // Without CatalogVersion, the version is the info file's modification date as
                    // year.MMDD; month 3, day 7 gives the year followed by ".0307".
                    text = CString::Formatted(u"%i.%02i%02i", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
                }
                break;
            }
        }
    }
    return UpdateVersion::parse(text);
}

namespace {

struct CopyStep
{
    CString entryFolder; // folder inside the archive ("\" between parts)
    // The folder the entry's files go to, ending in a slash.
    CString targetFolder;
};

// "\a\b\" becomes "a\b"; separators inside the text stay.
CString trimSeparators(CString text)
{
    text.Trim(u"\\/");
    return text;
}

// A relative folder whose every part names a folder below where it starts ("a/b"; never "", ".", ".." or "/x").
bool staysBelow(const CString& relative)
{
    // Parts are checked one at a time: "a//b" fails on its empty part, "a/../b" on "..", "c:x" on
    // the colon; "a/b" passes.
    if (relative.IsEmpty() || relative.Left(1) == u"/")
        return false;
    for (int start = 0;;) {
        const int sep = relative.Find(u'/', start);
        const CString part = sep < 0 ? relative.Mid(start) : relative.Mid(start, sep - start);
        if (part.IsEmpty() || part == u"." || part == u".." || part.Find(u':') >= 0)
            return false;
        if (sep < 0)
            return true;
        start = sep + 1;
    }
}

// True when tail is empty; otherwise it compares the end of text, regardless of case.
bool endsWithNoCase(const CString& text, const CString& tail)
{
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()).CompareNoCase(tail) == 0;
}

} // namespace

bool CPackageInstaller::copyFromPackage(const CString& package, const CInstalledProduct* product,
                                        const InstallFolders& folders, const CString& newVersion,
                                        const CUpdate& update)
{
    // Only a known product needs its folder; without a product, the program and DLL leaves are
    // skipped further on.
    if (product && !fs::is_directory(local(folders.targetDir))) {
        m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert: der Installationsordner '%s' "
                                            u"von %s fehlt.",
                                            update.DisplayName, folders.targetDir, product->Name),
                         true);
        return false;
    }
    CUnzipper zip;
    if (!zip.OpenZip(package)) {
        m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert: das Paket kann nicht geöffnet "
                                            u"werden (%s).",
                                            update.DisplayName, zip.GetLastError()),
                         true);
        return false;
    }
    // The package's description of itself, read from a private folder.
    std::unique_ptr<CNode> info;
    {
        // The description is unpacked into a folder of this process's own, which exists only
        // within this block.
        const CPrivateFolder infoDir("pivrel-info");
        if (infoDir.path().IsEmpty()) {
            // Nothing to do with the package: it is not blamed.
            m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert. %s", update.DisplayName,
                                                infoDir.problem()),
                             true);
            return false;
        }
        // If the entry is missing or cannot be unpacked, info stays null and the package is
        // refused below.
        if (zip.GotoFile(u"instinfo.prd") && zip.UnzipTo(infoDir.path()))
            info = CNode::ReadFromFile(infoDir.path() + u"/instinfo.prd");
    }
    if (!info) {
        m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert: seine Beschreibung instinfo.prd "
                                            u"ist keine lesbare Baumdatei.",
                                            update.DisplayName),
                         true);
        return false;
    }
    // A description names a few folders; one with more entries than any update needs is refused before any work.
    constexpr int kMaxDescriptionLeaves = 10000;
    if (info->GetLeafCount() > kMaxDescriptionLeaves) {
        m_report.message(CString::Formatted(u"Die Beschreibung des Updates '%s' hat mehr als %d Einträge; das Update "
                                            u"wird nicht installiert.",
                                            update.DisplayName, kMaxDescriptionLeaves),
                         true);
        return false;
    }

    std::vector<std::pair<CString, CString>> aliases;
    // Only aliases with two non-empty values count. Wrapping both in backslashes makes them match
    // whole folder names: alias Old to New turns "\Old\Sub\" into "\New\Sub\" but leaves "\Older\"
    // alone.
    for (const CLeaf* l = info->FindLeaf(u"CommonLibDirAlias"); l; l = info->FindLeaf(u"CommonLibDirAlias", l)) {
        const auto& v = l->GetValues();
        if (v.size() >= 2 && !v[0].IsEmpty() && !v[1].IsEmpty())
            aliases.emplace_back(CString::Formatted(u"\\%s\\", v[0]), CString::Formatted(u"\\%s\\", v[1]));
    }

    // Where each folder of the archive goes, leaf by leaf in the file's order.
    std::vector<CopyStep> steps;
    // New maker folders go to manufacturerBase or, failing that, beside the first maker folder.
    // With neither, base is empty and CommonLibDir_NEW creates nothing.
    const CString base = !folders.manufacturerBase.IsEmpty() ? withSlash(folders.manufacturerBase)
                         : folders.manufacturerData.empty()
                             ? CString()
                             : withSlash(PathFolderOf(CString(folders.manufacturerData.front()).TrimRight(u"\\/")));
    // Leaves are taken in file order, and names other than the five handled here are ignored.
    for (int i = 0; i < info->GetLeafCount(); ++i) {
        const CLeaf* leaf = info->GetLeaf(i);
        const CString name = leaf->GetName();
        const CString p = trimSeparators(leaf->GetOnlyValue());
        if (name == u"ProgDir") {
            // A missing product is reported, but only this leaf is skipped; the rest of the update
            // goes on.
            if (!product) {
                m_report.message(u"Es können keine Programmdateien kopiert werden, wenn kein installiertes Programm "
                                 u"gefunden wurde!",
                                 true);
                continue;
            }
            steps.push_back({p, folders.targetDir});
        } else if (name == u"DLLDir") {
            if (!product) {
                m_report.message(u"Es können keine DLL's kopiert werden, wenn kein installiertes Programm gefunden "
                                 u"wurde!",
                                 true);
                continue;
            }
            // A DLL folder that does not exist is skipped without a message.
            if (!folders.dllDir.IsEmpty() && fs::is_directory(local(folders.dllDir)))
                steps.push_back({p, folders.dllDir});
        } else if (name == u"SysDLLDir") {
            if (!folders.sysDllDir.IsEmpty() && fs::is_directory(local(folders.sysDllDir)))
                steps.push_back({p, folders.sysDllDir});
        } else if (name == u"CommonLibDir" || name == u"CommonLibDir_NEW") {
            // Every folder entry below p, at any depth, is taken, compared regardless of case. An
            // entry equal to p itself is too short to pass the length check, so only its
            // subfolders count. Entries are walked from last to first.
            const CString prefix = p + u"\\";
            const auto& entries = zip.GetFileList();
            for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
                if (!e->bFolder)
                    continue;
                const CString entryName = trimSeparators(e->strName);
                if (entryName.GetLength() <= prefix.GetLength() ||
                    entryName.Left(prefix.GetLength()).CompareNoCase(prefix) != 0)
                    continue;
                const CString r = entryName.Mid(prefix.GetLength());
                CString a = u"\\" + r + u"\\";
                for (const auto& [from, to] : aliases) {
                    // every place of the alias, regardless of case
                    for (int from0 = 0;;) {
                        CString lower = a, lowerFrom = from;
                        lower.MakeLower();
                        lowerFrom.MakeLower();
                        const int at = lower.Find(lowerFrom, from0);
                        if (at < 0)
                            break;
                        a = a.Left(at) + to + a.Mid(at + from.GetLength());
                        from0 = at + to.GetLength();
                    }
                }
                CString tail = trimSeparators(a);
                tail.Replace(u'\\', u'/');
                // Whatever the package's names and aliases say, its files stay below the catalogue folders.
                if (!staysBelow(tail)) {
                    m_report.message(CString::Formatted(u"Der Ordner '%s' des Pakets führt aus dem Katalogordner "
                                                        u"heraus; das Update '%s' wird nicht installiert.",
                                                        tail, update.DisplayName),
                                     true);
                    return false;
                }
                bool matched = false;
                // A folder is a match when its path ends in "/" plus tail or equals tail, case
                // ignored. Tail "B/Data" matches ".../B/Data" but not ".../XB/Data". Every match
                // adds a step of its own.
                for (const CString& folder : folders.manufacturerData) {
                    CString f = trimSeparators(folder);
                    f.Replace(u'\\', u'/');
                    if (endsWithNoCase(f, u"/" + tail) || f.CompareNoCase(tail) == 0) {
                        steps.push_back({entryName, withSlash(folder)});
                        matched = true;
                    }
                }
                // Only CommonLibDir_NEW creates a new folder under base when no maker folder
                // matches; an unmatched CommonLibDir copies nothing.
                if (!matched && name == u"CommonLibDir_NEW" && !base.IsEmpty())
                    steps.push_back({entryName, base + tail + u"/"});
            }
        }
    }

    // A folder named twice for the same place adds nothing (its files count once, the first time).
    {
        // Keeps the first of each pair of archive folder and target; the order of the rest is
        // unchanged.
        std::set<std::pair<std::u16string, std::u16string>> seen;
        std::vector<CopyStep> unique;
        for (const CopyStep& st : steps)
            if (seen.insert({std::u16string(st.entryFolder.View()), std::u16string(st.targetFolder.View())}).second)
                unique.push_back(st);
        steps.swap(unique);
    }
    constexpr size_t kMaxCopySteps = 10000;
    if (steps.size() > kMaxCopySteps) {
        m_report.message(CString::Formatted(u"Das Update '%s' nennt mehr als %d Ordner; es wird nicht installiert.",
                                            update.DisplayName, static_cast<int>(kMaxCopySteps)),
                         true);
        return false;
    }
    // Files that cannot be replaced are found before anything is written.
    for (;;) {
        std::vector<CString> locked;
        for (const CopyStep& s : steps)
            if (zip.GotoFile(s.entryFolder))
                zip.UnzipTo(s.targetFolder, true, &locked);
        if (locked.empty())
            break;
        CString text = CString::Formatted(
            u"Die Installation von %s kann nicht fortgesetzt werden, da folgende Dateien nicht ersetzt werden können:",
            update.DisplayName);
        for (const CString& f : locked)
            text += u"\r\n" + CString::FromUtf8(fs::path(local(f)).lexically_normal().string());
        if (!m_report.askRetry(text))
            return false;
    }

    m_report.progressRange(zip.GetTotalUncompressedSize());
    CCopyTransaction tx;
    CString error;
    bool ok = true;
    // The && stops staging at the first failure, so error holds the first problem's text.
    for (const CopyStep& s : steps)
        ok = ok && tx.stage(zip, s.entryFolder, s.targetFolder, error);
    // A catalogue update writes no version record. Otherwise the key uses the installed product's
    // name when one is known.
    if (!update.isCatalogue)
        tx.setRecord(CString(InstallationsKey) + (product ? product->Name : update.ProductName), u"Version",
                     newVersion);
    // Before-scripts run from staging, ahead of any rename. A failing after-script or record write
    // still rolls back files that are already in place.
    ok = ok && tx.runBefore(error) && tx.commit(error) && tx.runAfter(error) && tx.writeRecords(error);
    if (!ok) {
        tx.rollback();
        m_report.message(CString::Formatted(u"Das Update '%s' konnte nicht installiert werden.\n%s",
                                            update.DisplayName, error),
                         true);
        return false;
    }
    tx.finish();
    return true;
}

bool CPackageInstaller::installUpdate(CUpdate& update, bool force, const CInstalledProduct* product)
{
    // The row shows the display name, and the package is checked inside installOne.
    return installOne(update, force, product, update.DisplayName);
}

bool CPackageInstaller::installOne(CUpdate& update, bool force, const CInstalledProduct* product,
                                   const CString& rowText, CCheckedPackage* prechecked)
{
    // An empty MinUpdaterBuild means this build, so the comparison passes.
    const CString minBuild = update.MinUpdaterBuild.IsEmpty() ? m_options.ownVersion : update.MinUpdaterBuild;
    if (vercmp(minBuild, m_options.ownVersion) > 0) {
        m_report.message(u"Das Update kann nicht installiert werden!\r\nBitte Pivrel aktualisieren!", true);
        return false;
    }
    CString versionText;
    const double installed = installedVersion(update, versionText);
    const int row = m_report.addRow(rowText);
    m_report.setResult(row, u"wird installiert");

    // Fits when the installed version lies between MinVersion and maxInstalled, both included. An
    // installed version of 0 or less never fits.
    const bool fits = installed > 0 && UpdateVersion::greaterEqual(installed, update.MinVersion) &&
                      UpdateVersion::lessEqual(installed, update.maxInstalled);
    // Versions are told in the form the installation records its own in ("3.0.0").
    const auto shown = [&](double v) {
        return VersionInFormOf(UpdateVersion::format(v, update.fourDecimals), versionText);
    };
    // An older version never replaces a newer one unasked, whatever the index or the file says: a run without
    // anybody to ask refuses it, the window asks in plain words (also for a forced update).
    bool answeredYes = false;
    // A downgrade is refused in a silent run; otherwise it needs a yes, and that yes also skips
    // the range question below.
    if (installed > 0 && UpdateVersion::less(update.newVersion(), installed)) {
        m_report.setResult(row, u"Version!");
        if (m_options.silent) {
            m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert: die Version %s ist älter "
                                                u"als die installierte Version %s.",
                                                update.DisplayName,
                                                VersionInFormOf(update.NewProductVersion, versionText), versionText),
                             true);
            m_report.setResult(row, u"Fehler");
            return false;
        }
        if (!m_report.askYesNo(CString::Formatted(
                u"Das Update '%s' ersetzt die installierte Version %s durch die ältere Version %s.\r\n\r\nSoll die "
                u"ältere Version trotzdem installiert werden?",
                update.DisplayName, versionText, VersionInFormOf(update.NewProductVersion, versionText))))
            return false;
        answeredYes = true;
    }
    // force skips the range check. When no installed version is found, the update fails unless
    // forced or already confirmed. In a silent run, a found version outside the range proceeds
    // without a question.
    if (!force && !answeredYes && !fits) {
        if (installed > 0) {
            if (!m_options.silent) {
                m_report.setResult(row, u"Version!");
                const CString question = CString::Formatted(
                    u"Das Update '%s' sollte nicht installiert werden,\r\nweil die installierte Version von diesem "
                    u"Update nicht unterstützt wird!\r\n\r\nInstallierte Version: %s\r\nUpdate erwartet die Version "
                    u"ab %s und kleiner als %s\r\n\r\nSoll das Update trotzdem durchgeführt werden?",
                    update.DisplayName, shown(installed), shown(update.MinVersion), shown(update.newVersion()));
                if (!m_report.askYesNo(question))
                    return false;
            }
        } else {
            m_report.setResult(row, u"Fehler");
            m_report.message(
                u"Das Update kann nicht eingespielt werden, da die installierte Version nicht gefunden wurde.", true);
            return false;
        }
    }

    const CString package = update.packagePath();
    // Nothing of a package is unpacked or run unless it is the one its signed index names; from the check on
    // only the checked bytes are read, whatever happens to the file in the download folder.
    CCheckedPackage own;
    // A hotfix passes its package already opened and checked; otherwise the package is checked
    // here.
    CCheckedPackage& checked = prechecked ? *prechecked : own;
    CString why;
    if (!checked.isOpen() &&
        (!update.packageSizeNamed(why) || !checked.open(package, update.packageBytes, update.packageSha256, why))) {
        m_report.setResult(row, u"Fehler");
        m_report.message(why, true);
        // A package not of the size its index signs is of no use and does not stay in the download folder.
        struct stat st
        {
        };
        // Only a regular file whose size differs from the signed size is deleted, and only when
        // packageSizeFault is empty.
        if (update.packageSizeFault.IsEmpty() && ::lstat(local(package).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) != update.packageBytes)
            ::unlink(local(package).c_str());
        return false;
    }
    const CString source = checked.readPath();

    bool ok = false;
    CString toRun;
    const char* head = checked.head();
    const int dot = package.ReverseFind(u'.');
    // The same rule as packageKind, but applied to the checked bytes' head rather than a second
    // read of the file.
    const PackageKind kind = head[0] == 'P' && head[1] == 'K' ? PackageKind::Zip
                             : dot >= 0 && package.Mid(dot + 1).CompareNoCase(u"cab") == 0 ? PackageKind::Cab
                                                                                            : PackageKind::Single;
    // A set-up program is unpacked and run from a folder of this process's own, never from the download folder
    // where others might change it before it runs.
    std::unique_ptr<CPrivateFolder> work;
    std::string folder;
    // On failure, reports the private folder's problem and returns false; folder then holds the
    // mapping of an empty path.
    const auto makeWork = [&]() {
        work = std::make_unique<CPrivateFolder>();
        folder = local(work->path());
        if (work->path().IsEmpty())
            m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert. %s", update.DisplayName,
                                                work->problem()),
                             true);
        return !work->path().IsEmpty();
    };
    if (kind == PackageKind::Zip) {
        CUnzipper zip;
        // A zip with the description at its top is a file-copy update. The zip is closed here
        // because copyFromPackage opens the source again.
        if (zip.OpenZip(source) && zip.GotoFile(u"instinfo.prd")) {
            zip.CloseZip();
            // Folders set in advance (m_haveFolders) take the place of the product's own.
            const InstallFolders folders = m_haveFolders ? m_folders : installFoldersOf(product);
            // The record keeps the form of the installed version ("3.0.0" stays dotted).
            ok = copyFromPackage(source, product, folders, VersionInFormOf(update.NewProductVersion, versionText),
                                 update);
        } else if (!zip.IsOpen()) {
            m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert: das Paket %s ist kein "
                                                u"lesbares Zip-Archiv (%s).",
                                                update.DisplayName, package, zip.GetLastError()),
                             true);
        } else if (makeWork()) {
            m_report.progressRange(zip.GetTotalUncompressedSize());
            if (zip.Unzip(work->path()))
                toRun = u"?";
            else
                m_report.message(zip.GetLastError(), true);
        }
    } else if (kind == PackageKind::Cab && makeWork()) {
        CCabDecompression cab;
        // Extraction stops at the first file that fails, and a cab that does not open still leads
        // to the search. Whether Setup.exe is found decides the outcome.
        if (cab.Open(source))
            for (const UZ_FileInfo& f : cab.GetFileList())
                if (!f.bFolder && !cab.ExtractFile(f.strName, work->path()))
                    break;
        toRun = u"?";
    } else if (kind == PackageKind::Single && makeWork()) {
        // The single file is written from the checked bytes under the package's own file name.
        toRun = work->path() + u"/" + PathFileNameOf(package);
        CString error;
        if (!checked.copyTo(toRun, error)) {
            m_report.message(error, true);
            toRun.Empty();
        }
    }
    if (toRun == u"?") {
        // The set-up program of the package: beside it, or in its only folder.
        toRun.Empty();
        // false when no work folder was made; no "nothing found" message is then given.
        bool unpacked = !folder.empty();
        std::error_code ec;
        // The name is matched exactly, case included.
        if (fs::is_regular_file(folder + "/Setup.exe", ec)) {
            toRun = CString::FromUtf8(folder + "/Setup.exe");
        } else {
            std::vector<fs::path> subs;
            for (const auto& e : fs::directory_iterator(folder, ec))
                if (e.is_directory(ec))
                    subs.push_back(e.path());
            bool describedOnly = false;
            // Only a single subfolder is searched; with two or more, nothing is run.
            if (subs.size() == 1) {
                // A description in the only subfolder is no file-copy update (that has it at the top) and runs
                // nothing: the package would install nothing and be counted as installed.
                if (fs::is_regular_file(subs[0] / "instinfo.prd", ec)) {
                    describedOnly = true;
                    m_report.message(
                        CString::Formatted(u"Das Update '%s' wird nicht installiert: im Paket %s liegt die "
                                           u"Beschreibung instinfo.prd im Unterordner %s; so installierte es nichts.",
                                           update.DisplayName, PathFileNameOf(package),
                                           CString::FromUtf8(subs[0].filename().string())),
                        true);
                } else if (fs::is_regular_file(subs[0] / "Setup.exe", ec)) {
                    toRun = CString::FromUtf8((subs[0] / "Setup.exe").string());
                }
            }
            unpacked = unpacked && !describedOnly;
        }
        if (toRun.IsEmpty() && unpacked)
            m_report.message(CString::Formatted(u"Das Update '%s' wird nicht installiert: das Paket %s enthält weder "
                                                u"die Beschreibung instinfo.prd eines Dateien-Updates (mit einem "
                                                u"Eintrag wie ProgDir) noch ein Programm Setup.exe. Ein Paket, das "
                                                u"\"pivreltool pack\" aus einem Ordner von Dateien macht, hat sie.",
                                                update.DisplayName, PathFileNameOf(package)),
                             true);
    }
    // Only a .exe (any case) is run, with the update's parameters and no work folder. A single
    // file of another kind counts as installed without being run.
    if (!toRun.IsEmpty()) {
        const int dot = toRun.ReverseFind(u'.');
        if (dot >= 0 && toRun.Mid(dot + 1).CompareNoCase(u"exe") == 0) {
            CString error;
            ok = runProgram(toRun, update.FileParams, CString(), error);
            if (!ok)
                m_report.message(
                    CString::Formatted(u"Das Update '%s' konnte nicht gestartet werden.\n%s", toRun, error), true);
        } else {
            ok = true;
        }
    }

    m_report.setResult(row, ok ? u"Erfolg" : u"Fehler");
    // After a success, and only if not cancelled, the chained update is installed with the same
    // force and product in a row of its own. The chain's result is returned.
    if (ok && update.chained && !m_report.cancelled()) {
        CUpdate& next = *update.chained;
        return installOne(next, force, product,
                          CString::Formatted(u"%s (Update auf Version %s)", next.DisplayName, next.NewProductVersion));
    }
    return ok;
}

bool CPackageInstaller::installHotfix(const CString& file, const CString& downloadFolder, const CString& publicKey)
{
    HotfixName name;
    // The product, the versions and the decimal form all come from the file's name.
    if (!parseHotfixName(file, name)) {
        m_report.message(u"Ungültiger Hotfix Dateiname!", true);
        return false;
    }
    if (::access(local(file).c_str(), R_OK) != 0) {
        // The system's number as the message always gave it, and what it means.
        const int err = errno;
        m_report.message(CString::Formatted(u"Die Datei kann nicht geöffnet werden!\r\n%s\r\nFehler: %d (%s)", file,
                                            err, AfxFileErrorText(err, AfxFileAccess::Read)),
                         true);
        return false;
    }
    // A pipe or a device would keep the installation waiting for bytes that never come.
    struct stat given{};
    // stat follows links, so a link to a regular file is accepted; given is compared with the copy
    // below.
    if (::stat(local(file).c_str(), &given) != 0 || !S_ISREG(given.st_mode)) {
        m_report.message(CString::Formatted(u"Die Datei %s ist keine gewöhnliche Datei und wird nicht installiert.", file),
                         true);
        return false;
    }
    if (packageKind(file) != PackageKind::Zip) {
        m_report.messageTitled(u"Ungültige oder defekte Hotfixdatei!", u"Fehler beim Öffnen der Datei.", true);
        return false;
    }
    const CString risk = UpdateCheck::downloadFolderRisk(downloadFolder);
    if (!risk.IsEmpty()) {
        m_report.message(risk, true);
        return false;
    }
    // maxInstalled is one version step below the new version, so only an older installed version
    // fits without a question.
    CUpdate update;
    update.ProductName = name.productName;
    update.DisplayName = name.productName;
    update.MinVersion = name.minVersion;
    update.fourDecimals = name.fourDecimals;
    update.NewProductVersion = UpdateVersion::format(name.newVersion, name.fourDecimals);
    update.maxInstalled = name.newVersion - UpdateVersion::step(name.fourDecimals);
    // MinUpdaterBuild is this build, so installOne's build check always passes for a hotfix.
    update.MinUpdaterBuild = m_options.ownVersion;
    update.updateFolder = update.folderIn(withSlash(downloadFolder));
    update.packageName = PathFileNameOf(file);
    // The copy in the update folder, with its signature, is the one checked and installed.
    const std::string copy = local(update.packagePath());
    std::error_code ec;
    // The signature must lie beside the given file, named as the file plus ".sig".
    if (!fs::exists(local(file) + ".sig", ec)) {
        m_report.message(CString::Formatted(u"Die Datei %s ist nicht signiert.", file), true);
        return false;
    }
    // Already in its update folder: the very file, not a link at the copy's name.
    struct stat there{};
    // Same device and inode as the given file means the file already sits at its copy's name, and
    // nothing is copied.
    const bool inPlace = ::lstat(copy.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
                         there.st_dev == given.st_dev && there.st_ino == given.st_ino;
    // A copy this installation made goes again when the hotfix is not installed: nothing refused stays behind.
    bool copied = false;
    // Returns false for every failure path below; it reports text if there is any and deletes the
    // copies only if this call set out to make them.
    const auto fail = [&](const CString& text) {
        if (!text.IsEmpty())
            m_report.message(text, true);
        if (copied) {
            ::unlink(copy.c_str());
            ::unlink((copy + ".sig").c_str());
            AfxSyncFolderOf(copy);
        }
        return false;
    };
    if (!inPlace) {
        // Written as downloads are: the update folder made without following a link, each file a new file of an
        // unpredictable name renamed over its name (a link there is replaced, never written through).
        CString error;
        // Set before copying, so a copy that failed halfway is removed too.
        copied = true;
        if (!UpdateCheck::makeDownloadSubfolder(downloadFolder, update.updateFolder, error) ||
            !UpdateCheck::copyIntoDownloads(file, update.packagePath(), error) ||
            !UpdateCheck::copyIntoDownloads(file + u".sig", update.packagePath() + u".sig", error))
            return fail(error);
    }
    // The copy is opened once and checked; the installation reads only what was checked.
    CCheckedPackage checked;
    CString why;
    if (!checked.openSigned(update.packagePath(), publicKey, why))
        return fail(why);
    std::string sha;
    // The hash is taken from the checked bytes, and packageBytes receives their size. installOne
    // then finds the package already open and does not check the size named in an index.
    if (!UpdateCheck::hashFile(checked.readPath(), sha, update.packageBytes))
        return fail(CString::Formatted(u"Die Datei:\r\n%s\r\nkann nicht gelesen werden!", update.packagePath()));
    update.packageSha256 = CString::FromUtf8(sha);

    CInstalledProduct product;
    const CString key = CString(InstallationsKey) + name.productName;
    // The product is passed only when its Version value exists; TargetDir and Manufacturer are
    // read either way.
    const bool have = CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"Version", product.Version);
    product.Name = name.productName;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"TargetDir", product.TargetDir);
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"Manufacturer", product.Manufacturer);
    product.version = UpdateVersion::parse(product.Version);
    // A hotfix whose minimum version is 0 is installed with force. A failure already reported by
    // installOne only removes the copies.
    if (!installOne(update, name.minVersion == 0, have ? &product : nullptr, update.DisplayName, &checked))
        return fail(CString());
    return true;
}

bool CPackageInstaller::selfInstall(CUpdate& update, const CString& programFolder)
{
    const CString package = update.packagePath();
    CString why;
    CCheckedPackage checked;
    if (!checked.open(package, update.packageBytes, update.packageSha256, why)) {
        m_report.message(why, true);
        return false;
    }
    CUnzipper zip;
    // A package without a "Program Files" folder fails without a message.
    if (!zip.OpenZip(checked.readPath()) || !zip.GotoFile(u"Program Files"))
        return false;
    // Every file is written beside its target and renamed in; a running program keeps the file it was started
    // from, so nothing needs to be moved aside first.
    CCopyTransaction tx;
    // The record is set before staging, so its old value is read before anything changes.
    tx.setRecord(CString(InstallationsKey) + u"Zanvik Updater", u"Version", update.NewProductVersion);
    // onlyNewer keeps files that are at least as new. Scripts collected by stage are not run on
    // this path.
    const bool ok = tx.stage(zip, u"Program Files", programFolder, why, true) && tx.commit(why) && tx.writeRecords(why);
    if (!ok) {
        tx.rollback();
        if (!why.IsEmpty())
            m_report.message(why, true);
        return false;
    }
    tx.finish();
    return true;
}
