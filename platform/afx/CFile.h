// CFile: an unbuffered binary file on a POSIX descriptor, with MFC's open flags and
// CFileException failures. Paths are plain Linux paths given as text (UTF-8 on disk).
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CObject.h"
#include "afx/CString.h"

class CFileException;

// What GetStatus reports about a file. Times are seconds since 1970-01-01 UTC.
struct CFileStatus
{
    LONGLONG m_ctime = 0;   // last status change
    LONGLONG m_mtime = 0;   // last modification
    LONGLONG m_atime = 0;   // last access
    ULONGLONG m_size = 0;   // length in bytes
    BYTE m_attribute = 0;   // CFile::Attribute bits
    CString m_szFullName;   // absolute path
};

class CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)

public:
    // Share modes are accepted and ignored: Linux has no mandatory sharing locks, and the suite's
    // single-writer rules (write beside, rename into place) do not rely on them.
    enum OpenFlags : UINT {
        modeRead = 0x00000,
        modeWrite = 0x00001,
        modeReadWrite = 0x00002,
        shareCompat = 0x00000,
        shareExclusive = 0x00010,
        shareDenyWrite = 0x00020,
        shareDenyRead = 0x00030,
        shareDenyNone = 0x00040,
        modeNoInherit = 0x00080,
        modeCreate = 0x01000,
        modeNoTruncate = 0x02000,
        typeText = 0x04000,
        typeBinary = 0x08000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        typeUnicode = 0x40000,  // CStdioFile: the text is UTF-16LE
        typeUtf8 = 0x80000,     // CStdioFile: the text is UTF-8
        osRandomAccess = 0x100000,
        osSequentialScan = 0x200000,
    };
    enum Attribute : BYTE {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    static constexpr int hFileNull = -1;

    CFile();
    // Takes over an open descriptor; it is not closed on destruction.
    explicit CFile(int hFile);
    // Opens the file or throws CFileException.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the cause in *pError when given. Opening a folder fails with accessDenied.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    // Writes the data through to the disk.
    virtual void Flush();
    virtual void Close();
    // Closes without reporting errors; safe on a closed file.
    virtual void Abort();

    virtual CString GetFileName() const;   // name with extension, no folder
    virtual CString GetFileTitle() const;  // name without extension
    virtual CString GetFilePath() const;   // absolute path
    virtual void SetFilePath(LPCTSTR lpszNewName);
    BOOL GetStatus(CFileStatus& rStatus) const;

    // Both throw CFileException on failure.
    static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
    static void Remove(LPCTSTR lpszFileName);
    static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);

    BOOL IsOpen() const { return m_hFile != hFileNull; }

    int m_hFile;

protected:
    [[noreturn]] void ThrowErrno(int err) const;
    void CheckOpen() const;

    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};
