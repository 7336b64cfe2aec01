// Exceptions of the MFC-shaped core and the hook through which they report themselves.
#include "afx/AfxException.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {
// The handler that AfxCoreMessageBox calls; it stays null until AfxSetCoreMessageBoxHandler
// installs one, and being atomic, a handler set on one thread is read whole on another.
std::atomic<AfxMessageBoxHandler> g_messageBoxHandler{nullptr};

BOOL CopyMessage(const CString& text, LPTSTR buf, UINT max)
{
    if (!buf || max == 0)
        return FALSE;
    // At most max - 1 units are copied, so the terminator at buf[n] always fits: with max 4 and
    // "Denied", n is 3 and buf holds "Den" and 0.
    UINT n = std::min<UINT>(static_cast<UINT>(text.GetLength()), max - 1);
    std::copy_n(text.GetString(), n, buf);
    buf[n] = 0;
    // TRUE for any non-empty text, even one cut short; a null buffer or a size of zero gives FALSE
    // with nothing written.
    return !text.IsEmpty();
}

// The message of a file or archive error: the text of its cause with the name of the file.
BOOL FileErrorMessage(const char16_t* causeText, const CString& fileName, LPTSTR buf, UINT max)
{
    CString text;
    // Each cause text holds one %s, filled with the file name or, when that is empty, with "an
    // unnamed file".
    text.Format(causeText, fileName.IsEmpty() ? CString(u"an unnamed file") : fileName);
    return CopyMessage(text, buf, max);
}
}  // namespace

void CException::Delete()
{
    // Only an exception made with bAutoDelete TRUE, the default, deletes itself; the pointer must
    // not be used after this call.
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const
{
    // The base class has no text: the buffer is only emptied (when it has room), and FALSE says
    // there was nothing.
    CopyMessage(CString(), lpszError, nMaxError);
    return FALSE;
}

CString CException::GetErrorText() const
{
    // The message is cut to 1023 units; buf[0] = 0 leaves the result empty if an override writes
    // nothing into the buffer.
    char16_t buf[1024];
    buf[0] = 0;
    GetErrorMessage(buf, 1024);
    return CString(buf);
}

int CException::ReportError(UINT nType, UINT)
{
    CString text = GetErrorText();
    // An exception without text, such as CUserException, still shows a fixed sentence, so the box
    // is never blank.
    if (text.IsEmpty())
        text = u"No error message is available.";
    return AfxCoreMessageBox(text, nType);
}

BOOL CSimpleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const
{
    return CopyMessage(m_strText, lpszError, nMaxError);
}

int CFileException::ErrnoToException(int err)
{
    // Several errno values share a cause (EACCES, EPERM, EROFS and EISDIR all give accessDenied);
    // 0 gives none and any value not listed gives genericException.
    switch (err) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case ENOSPC:
        return diskFull;
    case EIO:
        return hardIO;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    default:
        return genericException;
    }
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const
{
    // The texts are indexed by cause, so their order must follow the CFileException enum from none
    // to endOfFile.
    static const char16_t* const texts[] = {
        u"No error occurred.",
        u"An unspecified error occurred while accessing %s.",
        u"%s was not found.",
        u"%s contains an incorrect path.",
        u"%s could not be opened because there are too many open files.",
        u"Access to %s was denied.",
        u"An incorrect file handle was associated with %s.",
        u"%s could not be removed because it is the current directory.",
        u"%s could not be created because the directory is full.",
        u"Seek failed on %s.",
        u"A hardware I/O error was reported while accessing %s.",
        u"A sharing violation occurred while accessing %s.",
        u"A locking violation occurred while accessing %s.",
        u"Disk full while accessing %s.",
        u"An attempt was made to access %s past its end.",
    };
    // A cause outside the enum, such as -1 or 99, takes the genericException text instead of
    // reading past the table.
    int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : genericException;
    return FileErrorMessage(texts[cause], m_strFileName, lpszError, nMaxError);
}

BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT*) const
{
    static const char16_t* const texts[] = {
        u"No error occurred.",
        u"An unexpected error occurred while reading %s.",
        u"An attempt was made to write to the reading %s.",
        u"An unexpected file format was found while reading %s.",
        u"An attempt was made to read from the writing %s.",
        u"%s has a bad format.",
        u"%s contained an unexpected object.",
        u"%s contains an incorrect schema.",
        u"The buffer of %s is full.",
    };
    // Same guard as for files, bounded by bufferFull, the last CArchiveException cause.
    int cause = (m_cause >= 0 && m_cause <= bufferFull) ? m_cause : genericException;
    return FileErrorMessage(texts[cause], m_strFileName, lpszError, nMaxError);
}

// Each of these throws a new heap object by pointer; whoever catches it owns it and frees it with
// Delete.
void AfxThrowMemoryException() { throw new CMemoryException(); }
void AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
void AfxThrowInvalidArgException(const CString& text) { throw new CInvalidArgException(text); }
void AfxThrowUserException() { throw new CUserException(); }
void AfxThrowFileException(int cause, LONG lOsError, const CString& strFileName)
{
    throw new CFileException(cause, lOsError, strFileName);
}
void AfxThrowArchiveException(int cause, const CString& strArchiveName)
{
    throw new CArchiveException(cause, strArchiveName);
}

AfxMessageBoxHandler AfxSetCoreMessageBoxHandler(AfxMessageBoxHandler handler)
{
    // The previous handler comes back, so a caller can restore it; installing null sends messages
    // to stderr again.
    return g_messageBoxHandler.exchange(handler);
}

int AfxCoreMessageBox(const CString& text, UINT nType)
{
    if (AfxMessageBoxHandler h = g_messageBoxHandler.load())
        return h(text, nType);
    // Without a handler the text is written to stderr as UTF-8 and 1 is answered as though OK had
    // been chosen.
    std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
    return 1;  // IDOK
}
