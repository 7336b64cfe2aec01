/*
 * Keeps an on-disk journal of one installation and undoes or clears unfinished ones on a later
 * start. An installation opens a fresh locked journal and appends its staging folders, then its
 * file, registry and key lines closed by END, then COMMITTED once it is through; every append is
 * written whole and synced. RecoverUnfinishedInstallations reads each journal it can lock, rolls
 * back one with END but no COMMITTED, removes the staging folders it names and deletes it. Fields
 * are tab separated, with '%', tab, CR and LF written as percent codes.
 */
#include "updater/InstallJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "afx/AfxFileSafe.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

// A file whose first whole line differs yields no entries; recovery then only deletes it and
// counts it.
const char* const kJournalHead = "PIVREL-JOURNAL 1";
// Lines of a journal are read up to this many bytes in all (an installation names far fewer).
constexpr size_t kJournalLimit = 64u * 1024u * 1024u;

// Each of these bytes becomes '%' and two hex digits; a tab between a and b gives a%09b.
std::string journalEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\t')
            out += "%09";
        else if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else
            out += c;
    }
    return out;
}

std::string journalUnescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            out += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An empty line still gives one empty field, so f[0] exists for every line read.
std::vector<std::string> journalFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(journalUnescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

bool journalExists(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// A staging folder of an update: only such a folder is ever removed on a journal's word.
bool isStagingFolder(const std::string& folder)
{
    const std::string name = fs::path(folder).filename().string();
    return name.rfind(".pivrel-", 0) == 0 || name.rfind(".ambrel-", 0) == 0;
}

} // namespace

CString InstallJournalFolder()
{
    return GetMachineFolder() + u"/PivrelJournal";
}

CInstallJournal::~CInstallJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CInstallJournal::open(CString& error)
{
    const std::string folder = InstallJournalFolder().ToUtf8();
    std::error_code ec;
    // The folder is remembered only when this call made it, so discard can remove only a folder of
    // its own making.
    if (fs::create_directories(folder, ec))
        m_madeFolder = folder;
    ::chmod(folder.c_str(), 0700);
    std::string pattern = folder + "/install-XXXXXX";
    // A unique install-XXXXXX name gives each installation its own journal; O_APPEND keeps every
    // write at the end.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC | O_APPEND);
    if (m_fd < 0) {
        error = CString::Formatted(u"Das Protokoll der Installation kann nicht angelegt werden (%s): %s",
                                   CString::FromUtf8(folder), AfxFileErrorText(errno));
        discard();
        return false;
    }
    // The exclusive lock taken next stays held until the descriptor is closed; recovery tries it
    // without waiting, so the journal of a running installation is left alone.
    m_path = pattern;
    ::flock(m_fd, LOCK_EX);
    if (!append(std::string(kJournalHead) + "\n")) {
        error = writeErrorText(errno);
        discard();
        return false;
    }
    AfxSyncFolderOf(m_path);
    return true;
}

bool CInstallJournal::append(const std::string& lines)
{
    // False when no journal is open or the write or sync fails; a line is on disk before the step
    // it records.
    return m_fd >= 0 && AfxWriteAll(m_fd, lines.data(), lines.size()) && AfxSync(m_fd);
}

bool CInstallJournal::addFolder(const std::string& folder)
{
    return append("D\t" + journalEscape(folder) + "\n");
}

bool CInstallJournal::prepare(const std::vector<JournalFile>& files, const std::vector<JournalRecord>& records,
                              const std::vector<CString>& newKeys)
{
    std::string lines;
    for (const JournalFile& f : files)
        lines += "F\t" + journalEscape(f.staged) + "\t" + journalEscape(f.target) + "\t" + journalEscape(f.backup) +
                 "\t" + (f.hadTarget ? "1" : "0") + "\n";
    for (const JournalRecord& r : records)
        lines += "R\t" + journalEscape(r.key.ToUtf8()) + "\t" + journalEscape(r.name.ToUtf8()) + "\t" +
                 journalEscape(r.value.ToUtf8()) + "\t" + (r.hadOld ? "1" : "0") + "\t" +
                 journalEscape(r.oldValue.ToUtf8()) + "\n";
    for (const CString& k : newKeys)
        lines += "K\t" + journalEscape(k.ToUtf8()) + "\n";
    // All lines and END go in one append; recovery rolls back only a journal whose END it has read
    // as a whole line.
    return append(lines + "END\n");
}

bool CInstallJournal::commit()
{
    // Once COMMITTED is on disk, recovery no longer rolls this installation back.
    m_committed = append("COMMITTED\n");
    return m_committed;
}

void CInstallJournal::discard()
{
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        AfxSyncFolderOf(m_path);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    // What an installation that did not come to its end made goes with it; only an empty folder goes, another
    // installation's journal keeps it.
    if (!m_committed && !m_madeFolder.empty())
        ::rmdir(m_madeFolder.c_str());
    m_madeFolder.clear();
    m_committed = false;
}

// With errno 0 the text names EIO, so it always gives a cause.
CString CInstallJournal::writeErrorText(int err) const
{
    return CString::Formatted(u"Das Protokoll der Installation '%s' kann nicht geschrieben werden: %s",
                              CString::FromUtf8(m_path), AfxFileErrorText(err != 0 ? err : EIO));
}

void RollBackJournalFiles(const std::vector<JournalFile>& files)
{
    // Files are undone last first. A backup still present goes back over the target; with no
    // backup, no earlier target and the staged file gone, the staged file had been moved into
    // place and is removed; otherwise nothing is done for it.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (journalExists(it->backup))
            ::rename(it->backup.c_str(), it->target.c_str());
        else if (!it->hadTarget && !journalExists(it->staged))
            ::unlink(it->target.c_str()); // the update's own file had been put in place
        AfxSyncFolderOf(it->target);
    }
}

void RestoreJournalRecords(const std::vector<JournalRecord>& records, const std::vector<CString>& newKeys)
{
    for (const JournalRecord& r : records) {
        // A value that existed gets its old text back; one the installation added is deleted.
        if (r.hadOld)
            CRegistry::WriteString(HKEY_LOCAL_MACHINE, r.key, r.name, r.oldValue);
        else
            CRegistry::DeleteValue(HKEY_LOCAL_MACHINE, r.key, r.name);
    }
    // New keys are deleted in reverse order of their lines, and only those still present.
    for (auto it = newKeys.rbegin(); it != newKeys.rend(); ++it)
        if (CRegistry::KeyExists(HKEY_LOCAL_MACHINE, *it))
            CRegistry::DeleteTree(HKEY_LOCAL_MACHINE, *it);
}

int RecoverUnfinishedInstallations(std::vector<CString>* done)
{
    const std::string folder = InstallJournalFolder().ToUtf8();
    std::error_code ec;
    std::vector<std::string> journals;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().rfind("install-", 0) == 0)
            journals.push_back(it->path().string());
    int count = 0;
    for (const std::string& path : journals) {
        const int fd = AfxOpenNoFollow(path, O_RDONLY | O_NONBLOCK);
        struct stat st{};
        // Only a regular file opened without following a link and lockable at once is recovered; a
        // held lock means its installation is still running.
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd >= 0)
                ::close(fd); // still running, or none of ours
            continue;
        }
        std::string text;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0 || text.size() > kJournalLimit)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        std::vector<std::string> folders;
        std::vector<JournalFile> files;
        std::vector<JournalRecord> records;
        std::vector<CString> newKeys;
        bool head = false, ended = false, committed = false;
        // Only whole lines count: a line cut off by the crash was never acted on.
        for (size_t start = 0;;) {
            const size_t end = text.find('\n', start);
            if (end == std::string::npos)
                break;
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!head) {
                head = line == kJournalHead;
                if (!head)
                    break;
                continue;
            }
            const std::vector<std::string> f = journalFields(line);
            // A line with an unknown tag or the wrong number of fields is skipped.
            if (f[0] == "D" && f.size() == 2)
                folders.push_back(f[1]);
            else if (f[0] == "F" && f.size() == 5)
                files.push_back(JournalFile{f[1], f[2], f[3], f[4] == "1"});
            else if (f[0] == "R" && f.size() == 6)
                records.push_back(JournalRecord{CString::FromUtf8(f[1]), CString::FromUtf8(f[2]),
                                                CString::FromUtf8(f[3]), f[4] == "1", CString::FromUtf8(f[5])});
            else if (f[0] == "K" && f.size() == 2)
                newKeys.push_back(CString::FromUtf8(f[1]));
            else if (f[0] == "END")
                ended = true;
            else if (f[0] == "COMMITTED")
                committed = true;
        }
        // Without END nothing is rolled back; the named staging folders are still removed below.
        if (ended && !committed) {
            RollBackJournalFiles(files);
            RestoreJournalRecords(records, newKeys);
        }
        for (const std::string& d : folders)
            if (isStagingFolder(d))
                fs::remove_all(d, ec);
        if (done) {
            // Each record is reported with the new value when the journal was committed, the old
            // one otherwise.
            for (const JournalRecord& r : records)
                done->push_back(CString::Formatted(u"%s: %s", r.key, committed ? r.value : r.oldValue));
        }
        ::unlink(path.c_str());
        // The journal was deleted while still locked, so no other recovery takes it up again.
        AfxSyncFolderOf(path);
        ::close(fd);
        ++count;
    }
    return count;
}
