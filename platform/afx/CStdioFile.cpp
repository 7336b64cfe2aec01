// CStdioFile over a stdio stream: raw access plus decoded, line-wise text.
#include "afx/CStdioFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "afx/AfxCp1252.h"
#include "afx/AfxException.h"

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {

// In text mode with an 8-bit encoding this byte ends the text. GetChar pushes it back with ungetc,
// so every later read stops at it again instead of running past it.
constexpr int kCtrlZ = 26;

}  // namespace

// A fresh object has no stream, reads 8-bit text in text mode and has no mark. m_nPushback is -1,
// which means no unit is held back.
CStdioFile::CStdioFile()
    : m_pStream(nullptr), m_encoding(encodingAnsi), m_nMarkLength(0), m_bText(TRUE), m_bLastWasCR(FALSE),
      m_pendingLow(0), m_nPushback(-1)
{
}

// m_hFile comes from fileno so the CFile-level calls see the stream's descriptor. m_bCloseOnDelete
// stays FALSE, so Close and the destructor only detach the stream and leave it open for its owner.
CStdioFile::CStdioFile(FILE* pOpenStream) : CStdioFile()
{
    m_pStream = pOpenStream;
    m_hFile = pOpenStream ? ::fileno(pOpenStream) : hFileNull;
    m_bCloseOnDelete = FALSE;
}

// The details Open collects in e are rethrown, so a constructed object always has an open stream.
CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) : CStdioFile()
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CStdioFile::~CStdioFile()
{
    // The destructor closes only a stream it owns. A CException thrown by Close (a failed fclose)
    // is deleted here, so nothing leaves the destructor.
    if (m_pStream && m_bCloseOnDelete) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Reopening first drops any earlier stream. Abort ignores close errors.
    if (m_pStream)
        Abort();
    if (!CFile::Open(lpszFileName, nOpenFlags, pError))
        return FALSE;

    // The access mode is the low two bits. Appending happens only for write access: with
    // modeCreate it needs modeNoTruncate, and without modeCreate only modeWrite appends. For
    // example, modeReadWrite alone opens as "r+", and modeWrite | modeCreate | modeNoTruncate
    // opens as "a".
    const UINT access = nOpenFlags & 3;
    const bool write = access == modeWrite || access == modeReadWrite;
    const bool append = write && ((nOpenFlags & modeCreate) ? (nOpenFlags & modeNoTruncate) != 0
                                                             : access == modeWrite);
    // O_APPEND is set on the descriptor itself, so each write lands at the end whatever position
    // the stream holds.
    if (append)
        ::fcntl(m_hFile, F_SETFL, ::fcntl(m_hFile, F_GETFL) | O_APPEND);
    const char* mode = access == modeWrite ? (append ? "a" : "w") : access == modeReadWrite ? (append ? "a+" : "r+") : "r";
    // The stream is built over CFile's descriptor, and fclose on it later closes that descriptor
    // too.
    m_pStream = ::fdopen(m_hFile, mode);
    // errno is saved before CFile::Abort, which releases the descriptor that CFile::Open opened
    // and may change errno.
    if (!m_pStream) {
        const int err = errno;
        CFile::Abort();
        if (pError) {
            pError->m_cause = CFileException::ErrnoToException(err);
            pError->m_lOsError = err;
            pError->m_strFileName = CString(lpszFileName);
        }
        return FALSE;
    }

    // All decoding state is reset so nothing carries over from a previously opened file.
    m_bText = (nOpenFlags & typeBinary) == 0;
    m_bLastWasCR = FALSE;
    m_pendingLow = 0;
    m_nPushback = -1;
    m_nMarkLength = 0;
    m_encoding = (nOpenFlags & typeUnicode) ? encodingUtf16 : (nOpenFlags & typeUtf8) ? encodingUtf8 : encodingAnsi;
    unsigned char head[3] = {0, 0, 0};
    // pread looks at the first bytes at offset 0 without moving the stream's position. A mark
    // found there overrides the typeUnicode and typeUtf8 flags. A file shorter than the mark,
    // including an empty one, keeps the encoding the flags chose.
    const ssize_t n = ::pread(m_hFile, head, sizeof head, 0);
    if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        m_encoding = encodingUtf8;
        m_nMarkLength = 3;
    } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        m_encoding = encodingUtf16;
        m_nMarkLength = 2;
    }
    return TRUE;
}

void CStdioFile::CheckStream() const
{
    if (!m_pStream)
        AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
}

void CStdioFile::ThrowStreamError() const
{
    // stdio can report an error without setting errno; EIO stands in for the cause then.
    const int err = errno ? errno : EIO;
    AfxThrowFileException(CFileException::ErrnoToException(err), err, m_strFileName);
}

// The mark is skipped only when the position is exactly 0. A read after a Seek back to 0 therefore
// skips it again, and a position inside the file is left alone.
void CStdioFile::SkipMarkAtStart()
{
    if (m_nMarkLength > 0 && ::ftello(m_pStream) == 0)
        ::fseeko(m_pStream, m_nMarkLength, SEEK_SET);
}

// A CR followed by LF comes back as a single LF. A lone CR is returned as CR, and the unit after
// it is held in m_nPushback for the next call. For example, "a\rb" reads as 'a', '\r', 'b'. At the
// end of the text next is -1, which is the same value as "nothing held", so the next call reads
// the end again.
int CStdioFile::GetTextChar()
{
    const int c = GetChar();
    if (c != u'\r' || !m_bText)
        return c;
    const int next = GetChar();
    if (next == u'\n')
        return next;
    m_nPushback = next;
    return c;
}

int CStdioFile::GetChar()
{
    // The held-back unit is served before the pending low surrogate. If the character after a CR
    // is a four-byte UTF-8 sequence, GetChar has already set m_pendingLow, and the high surrogate
    // sits in m_nPushback. This order returns high then low.
    if (m_nPushback >= 0) {
        const int c = m_nPushback;
        m_nPushback = -1;
        return c;
    }
    if (m_pendingLow) {
        const int c = m_pendingLow;
        m_pendingLow = 0;
        return c;
    }
    int b = ::getc(m_pStream);
    if (b == EOF)
        return -1;
    switch (m_encoding) {
    // UTF-16 is read as little-endian: bytes 41 00 give 0x0041. Surrogates pass through as they
    // are, and Ctrl-Z is not checked here.
    case encodingUtf16: {
        const int b2 = ::getc(m_pStream);
        if (b2 == EOF)
            return -1;  // a lone last byte is no character
        return b | (b2 << 8);
    }
    case encodingUtf8: {
        if (m_bText && b == kCtrlZ) {
            ::ungetc(b, m_pStream);
            return -1;
        }
        if (b < 0x80)
            return b;
        // len counts the continuation bytes the lead byte asks for: C2..DF need 1, E0..EF need 2,
        // F0..F7 need 3. A stray continuation byte, F8..FF, C0 or C1 costs one byte and gives
        // U+FFFD.
        int len = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (len < 0 || b == 0xC0 || b == 0xC1)
            return 0xFFFD;
        // Gather one whole sequence; a cut-off one stands as a single U+FFFD and the byte that broke it is read
        // again as the start of the next character.
        char seq[4] = {static_cast<char>(b), 0, 0, 0};
        for (int i = 1; i <= len; ++i) {
            const int c = ::getc(m_pStream);
            if (c == EOF || (c & 0xC0) != 0x80) {
                if (c != EOF)
                    ::ungetc(c, m_pStream);
                return 0xFFFD;
            }
            seq[i] = static_cast<char>(c);
        }
        // AfxUtf8ToUtf16 also turns overlong forms, surrogates and values above U+10FFFF into
        // U+FFFD. A four-byte sequence gives a pair: F0 9F 98 80 yields D83D, and DE00 is kept for
        // the next call.
        const std::u16string units = AfxUtf8ToUtf16(std::string_view(seq, static_cast<std::size_t>(len) + 1));
        if (units.size() > 1)
            m_pendingLow = units[1];
        return units[0];
    }
    case encodingAnsi:
    default:
        if (m_bText && b == kCtrlZ) {
            ::ungetc(b, m_pStream);
            return -1;
        }
        return AfxCp1252ToUnicode(static_cast<BYTE>(b));
    }
}

BOOL CStdioFile::ReadString(CString& rString)
{
    // The line is built directly in rString's storage, and the LF itself is never stored. A bare
    // "\n" line returns TRUE with an empty string, because any is set before the LF test. A last
    // line without an LF still returns TRUE.
    CheckStream();
    SkipMarkAtStart();
    std::u16string& s = rString.str();
    s.clear();
    bool any = false;
    for (;;) {
        const int c = GetTextChar();
        if (c < 0)
            break;
        any = true;
        if (c == u'\n')
            return TRUE;
        s += static_cast<char16_t>(c);
    }
    // The loop ends both at the end of the file and on a read error; ferror tells the two apart.
    if (::ferror(m_pStream))
        ThrowStreamError();
    return any ? TRUE : FALSE;
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax)
{
    CheckStream();
    // A null buffer or nMax 0 returns null without reading. With nMax 4, "abcdef" gives "abc", and
    // the rest stays for the next call.
    if (lpsz == nullptr || nMax == 0)
        return nullptr;
    SkipMarkAtStart();
    UINT n = 0;
    while (n + 1 < nMax) {
        const int c = GetTextChar();
        if (c < 0)
            break;
        lpsz[n++] = static_cast<char16_t>(c);
        if (c == u'\n')
            break;
    }
    lpsz[n] = 0;
    if (::ferror(m_pStream))
        ThrowStreamError();
    return n > 0 ? lpsz : nullptr;
}

void CStdioFile::WriteString(LPCTSTR lpsz)
{
    CheckStream();
    if (lpsz == nullptr)
        AfxThrowInvalidArgException();
    std::u16string text;
    for (const char16_t* p = lpsz; *p; ++p) {
        // m_bLastWasCR carries over between calls. Writing "\r" and then "\n" in separate calls
        // therefore still gives one CR LF, not CR CR LF. It is tracked in binary mode too, where
        // no CR is inserted.
        if (m_bText && *p == u'\n' && !m_bLastWasCR)
            text += u'\r';
        text += *p;
        m_bLastWasCR = *p == u'\r';
    }
    std::string bytes;
    switch (m_encoding) {
    case encodingUtf16:
        // The mark is written only when no mark is known and the file is empty. Setting
        // m_nMarkLength stops later calls from writing it again.
        if (m_nMarkLength == 0 && GetLength() == 0) {
            bytes += "\xFF\xFE";
            m_nMarkLength = 2;
        }
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        break;
    case encodingUtf8:
        bytes = AfxUtf16ToUtf8(text);
        break;
    case encodingAnsi:
    default:
        bytes = AfxCp1252Encode(text);
        break;
    }
    // Any short fwrite counts as an error.
    if (!bytes.empty() && ::fwrite(bytes.data(), 1, bytes.size(), m_pStream) != bytes.size())
        ThrowStreamError();
}

// Raw bytes: nothing is decoded and the mark is not skipped. A short count without an error means
// the end of the file.
UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    CheckStream();
    const std::size_t n = ::fread(lpBuf, 1, nCount, m_pStream);
    if (n < nCount && ::ferror(m_pStream))
        ThrowStreamError();
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    CheckStream();
    if (::fwrite(lpBuf, 1, nCount, m_pStream) != nCount)
        ThrowStreamError();
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    CheckStream();
    const int whence = nFrom == current ? SEEK_CUR : (nFrom == end ? SEEK_END : SEEK_SET);
    // Held-back units belong to the old position, so they are dropped before moving. Positions
    // count bytes, including the mark.
    m_pendingLow = 0;
    m_nPushback = -1;
    if (::fseeko(m_pStream, static_cast<off_t>(lOff), whence) != 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return GetPosition();
}

ULONGLONG CStdioFile::GetLength() const
{
    CheckStream();
    // The length is measured by seeking to the end and then restoring the old position, so even
    // this const call moves the stream for a moment.
    const off_t pos = ::ftello(m_pStream);
    if (pos < 0 || ::fseeko(m_pStream, 0, SEEK_END) != 0)
        ThrowStreamError();
    const off_t len = ::ftello(m_pStream);
    ::fseeko(m_pStream, pos, SEEK_SET);
    return static_cast<ULONGLONG>(len);
}

void CStdioFile::SetLength(ULONGLONG dwNewLen)
{
    CheckStream();
    // The flush comes first so that buffered bytes reach the descriptor before CFile::SetLength
    // changes its size.
    if (::fflush(m_pStream) != 0)
        ThrowStreamError();
    CFile::SetLength(dwNewLen);
}

ULONGLONG CStdioFile::GetPosition() const
{
    CheckStream();
    const off_t pos = ::ftello(m_pStream);
    if (pos < 0)
        ThrowStreamError();
    return static_cast<ULONGLONG>(pos);
}

void CStdioFile::Flush()
{
    if (m_pStream && ::fflush(m_pStream) != 0)
        ThrowStreamError();
}

void CStdioFile::Close()
{
    if (!m_pStream)
        return;
    FILE* stream = m_pStream;
    const BOOL own = m_bCloseOnDelete;
    // The fields are cleared before fclose, so the object is already closed if the close throws. A
    // stream it does not own is only detached.
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (own && ::fclose(stream) != 0)
        ThrowStreamError();
}

void CStdioFile::Abort()
{
    if (m_pStream && m_bCloseOnDelete)
        ::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}
