// CFile over POSIX descriptors.
#include "afx/CFile.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxException.h"
#include "afx/AfxFileName.h"

// Registers CFile's runtime class with CObject as its base, matching DECLARE_DYNAMIC in the
// header.
IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

// Converts the caller's text to the UTF-8 byte string that the POSIX calls take; every function
// here that takes a path goes through it.
std::string ToPath(LPCTSTR lpsz) { return CString(lpsz).ToUtf8(); }

// Builds the name kept in m_strFileName and CFileStatus. A relative path is resolved against the
// current directory and "." and ".." parts are folded, so "./a/../b.txt" run from /home/u becomes
// "/home/u/b.txt". If absolute() fails, the path is returned as given and nothing is thrown.
CString AbsolutePath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec)
        return AfxFileNameToString(path);
    return AfxFileNameToString(p.lexically_normal().string());
}

// Used only to tell a missing folder from a missing file after ENOENT; an error from either
// filesystem call counts as no folder, which leads to badPath.
bool ParentFolderExists(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::absolute(std::filesystem::path(path), ec).parent_path();
    return !ec && std::filesystem::is_directory(parent, ec);
}

// Copies stat times as whole seconds, and a folder reports size 0 whatever st_size holds.
void FillStatus(const struct stat& st, const CString& fullName, CFileStatus& rStatus)
{
    rStatus.m_ctime = static_cast<LONGLONG>(st.st_ctime);
    rStatus.m_mtime = static_cast<LONGLONG>(st.st_mtime);
    rStatus.m_atime = static_cast<LONGLONG>(st.st_atime);
    rStatus.m_size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    BYTE attr = CFile::normal;
    if (S_ISDIR(st.st_mode))
        attr |= CFile::directory;
    // Only the owner's write bit is tested, so a file that group or others may write but its owner
    // may not still reads as readOnly.
    if ((st.st_mode & S_IWUSR) == 0)
        attr |= CFile::readOnly;
    // Hidden follows the dot-file rule on the last path part: for "/home/u/.profile" slash is 7
    // and character 8 is '.', so hidden is set; with no slash, slash is -1 and the first character
    // is tested.
    const int slash = fullName.ReverseFind(u'/');
    if (fullName.GetLength() > slash + 1 && fullName.GetAt(slash + 1) == u'.')
        attr |= CFile::hidden;
    rStatus.m_attribute = attr;
    rStatus.m_szFullName = fullName;
}

}  // namespace

// hFileNull (-1) means no descriptor; each operation checks it before using m_hFile.
CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(int hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE) {}

// Open's failure is gathered in a local exception and rethrown with the same cause, OS error and
// name, so a constructed object always holds an open file.
CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

// Only descriptors that Open created are closed; one passed to the int constructor stays open.
// Abort is used so the destructor never throws.
CFile::~CFile()
{
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

// A file already open is dropped first without error reporting, so a failed Open leaves the object
// closed.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != hFileNull)
        Abort();
    const std::string path = ToPath(lpszFileName);
    // O_CLOEXEC is always set; modeNoInherit is not examined.
    int flags = O_CLOEXEC;
    // The low two bits pick the access; modeRead (0) and the unused value 3 both become read-only.
    switch (nOpenFlags & 3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    // modeCreate alone truncates an existing file to zero length; adding modeNoTruncate creates a
    // missing file and keeps an existing one. Without modeCreate a missing file fails with ENOENT.
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    // Fills *pError when one is given and always yields FALSE, so each failure path is a single
    // return.
    auto fail = [&](int err) {
        if (pError) {
            pError->m_cause = CFileException::ErrnoToException(err);
            // A missing folder on the way is a bad path, a missing file in an existing folder is not found.
            if (err == ENOENT && !ParentFolderExists(path))
                pError->m_cause = CFileException::badPath;
            pError->m_lOsError = err;
            pError->m_strFileName = CString(lpszFileName);
        }
        return FALSE;
    };
    // An empty name is reported as a missing file without calling open.
    if (path.empty())
        return fail(ENOENT);
    // A file that is read is opened without waiting (a pipe would wait for a writer) and read only when it is a
    // regular file: a pipe or a device would never end.
    const bool reads = (nOpenFlags & 3) != modeWrite;
    int fd;
    // open is retried while a signal interrupts it; the 0666 mode is narrowed by the process umask
    // when a file is created.
    do {
        fd = ::open(path.c_str(), flags | (reads ? O_NONBLOCK : 0), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);
    struct stat st;
    // A folder is refused as access denied; its system error says that it is a folder.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    if (reads) {
        int err = 0;
        if (::fstat(fd, &st) != 0)
            err = errno;
        else if (!S_ISREG(st.st_mode))
            err = ENODEV;
        else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
            err = errno;
        // Every failed check closes the descriptor before returning, so nothing leaks.
        if (err != 0) {
            ::close(fd);
            return fail(err);
        }
    }
    // The object takes ownership only after all checks pass; Close, Abort and the destructor rely
    // on m_bCloseOnDelete to know they may close it.
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    // The stored name is absolute even for a relative path, so GetFilePath does not change if the
    // working directory does.
    m_strFileName = AbsolutePath(path);
    return TRUE;
}

// Never returns; ErrnoToException picks the cause and the raw errno is kept as the OS error.
void CFile::ThrowErrno(int err) const
{
    AfxThrowFileException(CFileException::ErrnoToException(err), err, m_strFileName);
}

// A closed file throws invalidFile with OS error -1, as no system call failed.
void CFile::CheckOpen() const
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
}

// read may return fewer bytes than asked, so it loops until nCount bytes arrive or read returns 0;
// a short total thus means end of file. Asking 100 with 60 left reads 60, then 0, and returns 60.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    CheckOpen();
    auto* p = static_cast<char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        const ssize_t n = ::read(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

// Loops over partial writes, so either all nCount bytes are written or an exception is thrown; a
// write of zero bytes counts as a full disk rather than looping forever.
void CFile::Write(const void* lpBuf, UINT nCount)
{
    CheckOpen();
    const auto* p = static_cast<const char*>(lpBuf);
    UINT done = 0;
    while (done < nCount) {
        const ssize_t n = ::write(m_hFile, p + done, nCount - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        if (n == 0)
            AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    CheckOpen();
    // Any nFrom other than current or end, begin included, seeks from the start.
    const int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
    const off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
    if (pos < 0) {
        const int err = errno;
        // EINVAL, as from a negative resulting offset, becomes badSeek: Seek(-10, begin) throws
        // badSeek. Other errors use the usual mapping.
        AfxThrowFileException(err == EINVAL ? CFileException::badSeek : CFileException::ErrnoToException(err), err,
                              m_strFileName);
    }
    return static_cast<ULONGLONG>(pos);
}

// The length comes from fstat, so the file position does not move.
ULONGLONG CFile::GetLength() const
{
    CheckOpen();
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

// ftruncate cuts the file or extends it with zero bytes; the position is unchanged and may end up
// past the new end.
void CFile::SetLength(ULONGLONG dwNewLen)
{
    CheckOpen();
    if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0)
        ThrowErrno(errno);
}

ULONGLONG CFile::GetPosition() const
{
    CheckOpen();
    const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
    if (pos < 0)
        ThrowErrno(errno);
    return static_cast<ULONGLONG>(pos);
}

// A closed file makes this a no-op, whereas Read, Write and Seek throw.
void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    // A descriptor that cannot be synced (a pipe, a terminal) has nothing to write through.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        ThrowErrno(errno);
}

// The handle is cleared before close, so even when close fails and throws, the object is left
// closed and the destructor will not close the descriptor again. EINTR from close is not reported.
void CFile::Close()
{
    if (m_hFile == hFileNull)
        return;
    const int fd = m_hFile;
    const BOOL own = m_bCloseOnDelete;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (own && ::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
}

// Errors from close are ignored; a descriptor the object does not own is only forgotten.
void CFile::Abort()
{
    if (m_hFile == hFileNull)
        return;
    if (m_bCloseOnDelete)
        ::close(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

// With no '/' ReverseFind gives -1 and Mid(0) returns the whole name; an empty stored name gives
// an empty result.
CString CFile::GetFileName() const
{
    const int slash = m_strFileName.ReverseFind(u'/');
    return m_strFileName.Mid(slash + 1);
}

// dot > 0 keeps a leading dot: ".profile" stays ".profile", while "report.tar.gz" becomes
// "report.tar".
CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    const int dot = name.ReverseFind(u'.');
    return dot > 0 ? name.Left(dot) : name;
}

CString CFile::GetFilePath() const { return m_strFileName; }

// The name is stored as given, not made absolute, and the open descriptor is not affected.
void CFile::SetFilePath(LPCTSTR lpszNewName) { m_strFileName = CString(lpszNewName); }

// Reads the open descriptor, so the data stays right after a rename, but m_szFullName is the
// stored name.
BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    if (m_hFile == hFileNull)
        return FALSE;
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        return FALSE;
    FillStatus(st, m_strFileName, rStatus);
    return TRUE;
}

// The exception names the old path.
void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName)
{
    if (::rename(ToPath(lpszOldName).c_str(), ToPath(lpszNewName).c_str()) != 0) {
        const int err = errno;
        AfxThrowFileException(CFileException::ErrnoToException(err), err, CString(lpszOldName));
    }
}

void CFile::Remove(LPCTSTR lpszFileName)
{
    if (::unlink(ToPath(lpszFileName).c_str()) != 0) {
        int err = errno;
        // unlink refuses folders with EISDIR on Linux; report it as a refused access.
        if (err == EISDIR)
            err = EACCES;
        AfxThrowFileException(CFileException::ErrnoToException(err), err, CString(lpszFileName));
    }
}

// Unlike the member overload, this works by path and needs no open file; every failure only
// returns FALSE.
BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus)
{
    const std::string path = ToPath(lpszFileName);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return FALSE;
    FillStatus(st, AbsolutePath(path), rStatus);
    return TRUE;
}
