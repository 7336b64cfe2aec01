// CMemFile: a file held in memory that grows in steps of nGrowBytes; used for clipboard and
// drag data and for archives that never touch the disk.
#pragma once

#include "afx/CFile.h"

class CMemFile : public CFile
{
    DECLARE_DYNAMIC(CMemFile)

public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    // Works on the caller's buffer; see Attach.
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // Uses the caller's buffer. With nGrowBytes 0 the file is the buffer's nBufferSize bytes and
    // cannot grow (a write past its end throws CMemoryException); otherwise the file starts
    // empty and, once it outgrows the buffer, moves to memory of its own (the caller's buffer
    // is never freed or reallocated here).
    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Hands the memory to the caller and leaves the file empty. Memory that the file allocated
    // itself must be released with free().
    BYTE* Detach();

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetPosition() const override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    // The file's bytes (valid until the next write or SetLength).
    const BYTE* GetBuffer() const { return m_lpBuffer; }

private:
    void GrowFile(std::size_t nNewLen);
    void FreeBuffer();

    UINT m_nGrowBytes;
    std::size_t m_nPosition;
    std::size_t m_nBufferSize;
    std::size_t m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bAutoDelete;  // the buffer was allocated here
};
