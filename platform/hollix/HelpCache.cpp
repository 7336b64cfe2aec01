// The user's cache of unpacked help files, opened and changed without following links.
#include "hollix/HelpCache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"
#include "hollix/Translation.h"
#include "win32/PathUtil.h"

namespace {

// The stamp sits beside its entry folder: "Hilfe_chm" has "Hilfe_chm.source".
std::string StampName(const std::string& entry)
{
    return entry + ".source";
}

} // namespace

CHelpCache::~CHelpCache()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Only the file-name part counts and every dot is replaced, so "a.b.chm" gives "a_b_chm", and
// same-named files from different folders share one entry.
CString CHelpCache::EntryName(const CString& helpFile)
{
    CString name = PathFileNameOf(helpFile);
    name.Replace(u'.', u'_');
    return name;
}

bool CHelpCache::Open()
{
    // Once a descriptor is held it is reused; every later call works relative to it through the
    // *at functions.
    if (m_fd >= 0)
        return true;
    m_strPath = GetUserDataFolder(CString()) + u"/HelpCache";
    const std::string path = m_strPath.ToUtf8();
    // An existing path (EEXIST) is accepted here and checked below, since it may be a link, a file
    // or another user's folder.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        m_strError = CString::Formatted(TranslateText(u"Der Ordner %s für entpackte Hilfedateien kann nicht angelegt "
                                                      u"werden: %s"),
                                        m_strPath, AfxFileErrorText(errno));
        return false;
    }
    const int fd = AfxOpenNoFollow(path, O_RDONLY | O_DIRECTORY);
    struct stat st
    {
    };
    // O_DIRECTORY makes a non-folder fail to open; the owner must be this process's effective
    // user.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        // errno is taken before close and lstat can change it; EPERM stands for the wrong owner.
        const int err = fd < 0 ? errno : EPERM;
        if (fd >= 0)
            ::close(fd);
        struct stat link
        {
        };
        // lstat is used only to choose the message for the user.
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            m_strError = CString::Formatted(TranslateText(u"Der Ordner %s für entpackte Hilfedateien ist ein "
                                                          u"symbolischer Link des Benutzers '%s' und wird nicht "
                                                          u"verwendet; entfernen Sie den Link, dann legt die Hilfe "
                                                          u"dort ihren eigenen Ordner an."),
                                            m_strPath, AfxUserName(link.st_uid));
        else if (fd >= 0)
            m_strError = CString::Formatted(TranslateText(u"Der Ordner %s für entpackte Hilfedateien gehört dem "
                                                          u"Benutzer '%s' und wird nicht verwendet."),
                                            m_strPath, AfxUserName(st.st_uid));
        else
            m_strError = CString::Formatted(TranslateText(u"Der Ordner %s für entpackte Hilfedateien kann nicht "
                                                          u"geöffnet werden: %s"),
                                            m_strPath, AfxFileErrorText(err));
        return false;
    }
    m_fd = fd;
    return true;
}

std::string CHelpCache::WritePath() const
{
    // The folder the descriptor holds, even should its name be replaced meanwhile.
    const std::string held = "/proc/self/fd/" + std::to_string(m_fd);
    struct stat a
    {
    };
    struct stat b
    {
    };
    // The /proc path is used only if it still leads to the same inode and device as the
    // descriptor; otherwise the plain path is the fallback. mkdtemp and mkostemp need a path, not
    // a folder descriptor.
    if (::stat(held.c_str(), &a) == 0 && ::fstat(m_fd, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
        return held;
    return m_strPath.ToUtf8();
}

// Fresh does not open the cache; while it is closed, the answer is "". The entry must be a real
// folder, not a link.
CString CHelpCache::Fresh(const CString& helpFile, const std::string& stamp)
{
    if (m_fd < 0)
        return CString();
    const std::string name = EntryName(helpFile).ToUtf8();
    struct stat st
    {
    };
    if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return CString();
    const int fd = ::openat(m_fd, StampName(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return CString();
    std::string held;
    char buffer[4096];
    struct stat fst
    {
    };
    // The stamp must be a regular file of at most 4096 bytes, read once and compared byte for
    // byte; a larger one never matches.
    if (::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode) && fst.st_size <= static_cast<off_t>(sizeof buffer)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            held.assign(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // The answer is built on m_strPath, the name callers know, not on the /proc path.
    return held == stamp ? m_strPath + u"/" + EntryName(helpFile) : CString();
}

void CHelpCache::RemoveEntry(const std::string& name)
{
    AfxRemoveTreeAt(m_fd, name);
    ::unlinkat(m_fd, StampName(name).c_str(), 0);
}

CString CHelpCache::Fill(const CString& helpFile, const std::string& stamp,
                         const std::function<bool(const CString& folder, CString& error)>& unpack)
{
    m_strError.Empty();
    if (m_fd < 0 && !Open())
        return CString();
    const std::string name = EntryName(helpFile).ToUtf8();
    const std::string base = WritePath();
    // mkdtemp fills in the X's, and the folder sits inside the cache so the renameat below stays
    // within one file system.
    std::string temp = base + "/" + name + ".~XXXXXX";
    if (::mkdtemp(temp.data()) == nullptr) {
        m_strError = CString::Formatted(TranslateText(u"Im Ordner %s kann nicht entpackt werden: %s"), m_strPath,
                                        AfxFileErrorText(errno));
        return CString();
    }
    // The descriptor-relative name: base and its "/" are cut off.
    const std::string tempName = temp.substr(base.size() + 1);
    CString why;
    // The older state of the file goes whether or not this one can be unpacked.
    RemoveEntry(name);
    if (!unpack(CString::FromUtf8(temp), why)) {
        AfxRemoveTreeAt(m_fd, tempName);
        m_strError = why;
        return CString();
    }
    // Renaming onto an entry that exists again as a non-empty folder fails; that case is checked
    // next.
    if (::renameat(m_fd, tempName.c_str(), m_fd, name.c_str()) != 0) {
        const int err = errno;
        AfxRemoveTreeAt(m_fd, tempName);
        // Another program of this user may have put the same file in place meanwhile.
        const CString there = Fresh(helpFile, stamp);
        if (!there.IsEmpty())
            return there;
        m_strError = CString::Formatted(TranslateText(u"Im Ordner %s kann nicht entpackt werden: %s"), m_strPath,
                                        AfxFileErrorText(err));
        return CString();
    }
    // The stamp last, written beside its name and renamed over it: an entry without its stamp is unpacked again.
    std::string stampTemp = base + "/" + StampName(name) + ".~XXXXXX";
    // A stamp that cannot be written or renamed is dropped silently: the folder is still returned,
    // and the next Fresh misses, so it is unpacked again.
    const int fd = ::mkostemp(stampTemp.data(), O_CLOEXEC);
    if (fd >= 0) {
        const bool written = AfxWriteAll(fd, stamp.data(), stamp.size());
        ::close(fd);
        const std::string stampTempName = stampTemp.substr(base.size() + 1);
        if (!written || ::renameat(m_fd, stampTempName.c_str(), m_fd, StampName(name).c_str()) != 0)
            ::unlinkat(m_fd, stampTempName.c_str(), 0);
    }
    return m_strPath + u"/" + EntryName(helpFile);
}
