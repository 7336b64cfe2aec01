// CMemFile: growable memory behind the CFile interface.
#include "afx/CMemFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "afx/AfxException.h"

// Registered with CFile as its base, with no schema and no creation function, so CMemFile cannot
// be created by name or written with WriteObject.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0), m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE)
{
}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(nGrowBytes)
{
    // The delegating constructor leaves no buffer behind, so the FreeBuffer inside Attach has
    // nothing to release.
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() { FreeBuffer(); }

void CMemFile::FreeBuffer()
{
    // Only memory this object allocated is freed. Resetting the flag to TRUE means the next
    // buffer, which GrowFile allocates, belongs to this object.
    if (m_lpBuffer && m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
    m_bAutoDelete = TRUE;
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    FreeBuffer();
    m_nGrowBytes = nGrowBytes;
    m_lpBuffer = lpBuffer;
    m_nBufferSize = lpBuffer ? nBufferSize : 0;
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_nPosition = 0;
    m_bAutoDelete = FALSE;
}

BYTE* CMemFile::Detach()
{
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_bAutoDelete = TRUE;
    // Clearing the pointer first keeps FreeBuffer from releasing the memory being handed out;
    // FreeBuffer then resets the sizes and the position.
    FreeBuffer();
    return p;
}

void CMemFile::GrowFile(std::size_t nNewLen)
{
    if (nNewLen <= m_nBufferSize)
        return;
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    std::size_t nNewBufSize = m_nBufferSize;
    // A request for more than half the size_t range beyond the current buffer throws at once.
    if (nNewLen - nNewBufSize > std::numeric_limits<std::size_t>::max() / 2)
        AfxThrowMemoryException();
    // Whole grow steps, so that a run of small writes reallocates seldom.
    const std::size_t steps = (nNewLen - nNewBufSize + m_nGrowBytes - 1) / m_nGrowBytes;
    // Example: with 1024 bytes held, steps of 1024 and 2500 bytes needed, steps is (1476 + 1023) /
    // 1024 = 2, so the buffer becomes 3072 bytes.
    nNewBufSize += steps * m_nGrowBytes;
    BYTE* p;
    if (m_bAutoDelete) {
        p = static_cast<BYTE*>(std::realloc(m_lpBuffer, nNewBufSize));
    } else {
        // A caller's buffer is never reallocated. The file's bytes are copied to new memory, which
        // this object owns from then on.
        p = static_cast<BYTE*>(std::malloc(nNewBufSize));
        if (p && m_lpBuffer)
            std::memcpy(p, m_lpBuffer, m_nFileSize);
    }
    if (!p)
        AfxThrowMemoryException();
    m_lpBuffer = p;
    m_nBufferSize = nNewBufSize;
    m_bAutoDelete = TRUE;
}

BOOL CMemFile::Open(LPCTSTR, UINT, CFileException*)
{
    AfxThrowNotSupportedException();
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    // A position at or past the end, which Seek allows, reads nothing.
    if (m_nPosition >= m_nFileSize || nCount == 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(nCount, m_nFileSize - m_nPosition);
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    const std::size_t end = m_nPosition + nCount;
    if (end > m_nBufferSize)
        GrowFile(end);
    // A write after a seek past the end leaves zeros in the gap.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memmove(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = end;
    if (m_nPosition > m_nFileSize)
        m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG base = 0;
    // Any origin other than current or end counts from the start. A result below zero throws
    // badSeek and leaves the position as it was; a result past the end is accepted.
    if (nFrom == current)
        base = static_cast<LONGLONG>(m_nPosition);
    else if (nFrom == end)
        base = static_cast<LONGLONG>(m_nFileSize);
    const LONGLONG pos = base + lOff;
    if (pos < 0)
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_nPosition = static_cast<std::size_t>(pos);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CMemFile::GetLength() const { return m_nFileSize; }

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    const auto n = static_cast<std::size_t>(dwNewLen);
    if (n > m_nBufferSize)
        GrowFile(n);
    // Bytes gained by lengthening are zeroed, and a position beyond the new end is pulled back to
    // it.
    if (n > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    if (n < m_nPosition)
        m_nPosition = n;
    m_nFileSize = n;
}

ULONGLONG CMemFile::GetPosition() const { return m_nPosition; }

void CMemFile::Flush() {}

// Close and Abort only drop the buffer; an attached buffer stays with its caller.
void CMemFile::Close() { FreeBuffer(); }

void CMemFile::Abort() { FreeBuffer(); }
