// CArchive: the binary archive over a CFile, in the little-endian byte layout of MFC's archives,
// including its string, count and object forms.
//
// Numbers: BYTE, WORD, LONG, DWORD, float, double, LONGLONG and ULONGLONG in their own size,
// little-endian; int and unsigned are written as 32 bits, short as 16, char and bool as one byte.
// `long` is 64 bits on Linux and is the same type as LONGLONG: fields that are 32 bits in the
// file are written from LONG or int.
//
// Texts (CString):
//   FF FE FF                 wide marker (BYTE 0xFF, WORD 0xFFFE); always written
//   n                        BYTE length in characters when below 0xFF, else
//   FF nnnn                  BYTE 0xFF and WORD length when below 0xFFFE, else
//   FF FFFF nnnnnnnn         BYTE 0xFF, WORD 0xFFFF and DWORD length (a DWORD of 0xFFFFFFFF is
//                            followed by a 64-bit length)
//   characters               UTF-16LE
// Without the wide marker the text is 8-bit: the same length form counting bytes, each byte a
// Windows-1252 character.
//
// Dates (COleDateTime): status as LONG, then the automation date as double.
//
// Counts (WriteCount/ReadCount): WORD when below 0xFFFF, else WORD 0xFFFF and a DWORD (a DWORD of
// 0xFFFFFFFF is followed by a 64-bit count).
//
// Objects (WriteObject/ReadObject): WORD 0 for null; a new class is WORD 0xFFFF followed by the
// class's schema (WORD), name length (WORD) and name; a class seen before is WORD 0x8000 | index;
// an object seen before is its index (WORD below 0x7FFF, else 0x7FFF and a DWORD; a class index
// above 0x7FFE is 0x7FFF and a DWORD 0x80000000 | index). Index 0 is null; classes and objects
// share the numbering in the order of their first appearance.
//
// Reading is bounded: a length or count that is more than the rest of the stream could hold, or a
// stream that ends early, throws CArchiveException (endOfFile) before anything is allocated;
// malformed object tags throw badIndex, unknown or unexpected classes badClass. Writing to a
// loading archive throws readOnly, reading from a storing one writeOnly.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "afx/AfxException.h"
#include "afx/AfxTypes.h"
#include "afx/CObject.h"
#include "afx/COleDateTime.h"
#include "afx/CString.h"

class CFile;
class CDocument;

static_assert(std::endian::native == std::endian::little, "the archive code assumes a little-endian machine");

class CArchive
{
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // A storing archive that was not closed is flushed (errors are dropped: close it to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }
    // The file's path, for error reports.
    CString GetArchiveName() const;

    // Schema of the object being read by ReadObject; (UINT)-1 once asked.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Raw bytes. Read returns fewer than nMax only at the end of the data.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Storing: writes the buffer to the file. Loading: gives unread buffered bytes back to the file.
    void Flush();
    // Flushes and detaches the file (the file stays open).
    void Close();
    // Detaches the file without writing anything; never throws.
    void Abort();

    // Lines of UTF-16LE text: WriteString writes the characters as they are; ReadString reads up
    // to LF and drops the LF and a CR before it. FALSE at the end of the data with nothing read.
    void WriteString(LPCTSTR lpsz);
    BOOL ReadString(CString& rString);

    void WriteCount(DWORD_PTR dwCount);
    // The count, checked against what the rest of the stream can hold (at least one byte per element).
    DWORD_PTR ReadCount();

    void WriteObject(const CObject* pOb);
    // Reads an object (creating it by its class) and checks that it is of pClassRefRequested when given.
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    // Reads a class reference. With pSchema the stored schema is returned instead of being checked.
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);

    // Throws endOfFile unless at least nBytes more can be read. Loaders use it before they size
    // anything from a stored number.
    void CheckAvailable(ULONGLONG nBytes);
    // Bytes still readable (buffered plus the rest of the file); ~0 when the file cannot tell.
    ULONGLONG GetAvailable();

    CArchive& operator<<(BYTE by) { return WriteRaw(by); }
    CArchive& operator<<(WORD w) { return WriteRaw(w); }
    CArchive& operator<<(LONG l) { return WriteRaw(l); }
    CArchive& operator<<(DWORD dw) { return WriteRaw(dw); }
    CArchive& operator<<(float f) { return WriteRaw(f); }
    CArchive& operator<<(double d) { return WriteRaw(d); }
    CArchive& operator<<(LONGLONG dwdw) { return WriteRaw(dwdw); }
    CArchive& operator<<(ULONGLONG dwdw) { return WriteRaw(dwdw); }
    // A long is stored in 32 bits, as the archive format has always had it.
    CArchive& operator<<(long l) { return WriteRaw(NarrowLong<LONG>(l)); }
    CArchive& operator<<(unsigned long l) { return WriteRaw(NarrowLong<DWORD>(l)); }
    CArchive& operator<<(short w) { return WriteRaw(w); }
    CArchive& operator<<(char ch) { return WriteRaw(static_cast<BYTE>(ch)); }
    CArchive& operator<<(signed char ch) { return WriteRaw(static_cast<BYTE>(ch)); }
    CArchive& operator<<(char16_t ch) { return WriteRaw(static_cast<WORD>(ch)); }
    CArchive& operator<<(bool b) { return WriteRaw(static_cast<BYTE>(b ? 1 : 0)); }

    CArchive& operator>>(BYTE& by) { return ReadRaw(by); }
    CArchive& operator>>(WORD& w) { return ReadRaw(w); }
    CArchive& operator>>(LONG& l) { return ReadRaw(l); }
    CArchive& operator>>(DWORD& dw) { return ReadRaw(dw); }
    CArchive& operator>>(float& f) { return ReadRaw(f); }
    CArchive& operator>>(double& d) { return ReadRaw(d); }
    CArchive& operator>>(LONGLONG& dwdw) { return ReadRaw(dwdw); }
    CArchive& operator>>(ULONGLONG& dwdw) { return ReadRaw(dwdw); }
    CArchive& operator>>(long& l)
    {
        LONG v = 0;
        ReadRaw(v);
        l = v;
        return *this;
    }
    CArchive& operator>>(unsigned long& l)
    {
        DWORD v = 0;
        ReadRaw(v);
        l = v;
        return *this;
    }
    CArchive& operator>>(short& w) { return ReadRaw(w); }
    CArchive& operator>>(char& ch) { return ReadRaw(ch); }
    CArchive& operator>>(signed char& ch) { return ReadRaw(ch); }
    CArchive& operator>>(char16_t& ch) { return ReadRaw(ch); }
    CArchive& operator>>(bool& b)
    {
        BYTE by = 0;
        ReadRaw(by);
        b = by != 0;
        return *this;
    }

    CArchive& operator<<(const CObject* pOb)
    {
        WriteObject(pOb);
        return *this;
    }
    CArchive& operator>>(CObject*& pOb)
    {
        pOb = ReadObject(nullptr);
        return *this;
    }
    CArchive& operator>>(const CObject*& pOb)
    {
        pOb = ReadObject(nullptr);
        return *this;
    }

    // Plain texts are written as CString; any other pointer that is not a CObject would silently
    // become a bool, so it does not compile.
    CArchive& operator<<(const char16_t* psz);
    CArchive& operator<<(const char* pszUtf8);
    template <class T>
        requires(!std::is_base_of_v<CObject, std::remove_cv_t<T>>)
    CArchive& operator<<(T*) = delete;

    friend CArchive& operator<<(CArchive& ar, const CString& str);
    friend CArchive& operator>>(CArchive& ar, CString& str);

    // The document being loaded or saved, for Serialize functions that need it.
    CDocument* m_pDocument;

private:
    template <class Narrow, class Wide>
    Narrow NarrowLong(Wide v) const
    {
        if (static_cast<Wide>(static_cast<Narrow>(v)) != v)
            ThrowArchive(CArchiveException::genericException);
        return static_cast<Narrow>(v);
    }
    template <class T>
    CArchive& WriteRaw(T v)
    {
        if (IsLoading())
            ThrowArchive(CArchiveException::readOnly);
        if (m_lpBufCur + sizeof(T) > m_lpBufMax)
            FlushBuffer();
        std::memcpy(m_lpBufCur, &v, sizeof(T));
        m_lpBufCur += sizeof(T);
        return *this;
    }
    template <class T>
    CArchive& ReadRaw(T& v)
    {
        if (IsStoring())
            ThrowArchive(CArchiveException::writeOnly);
        if (m_lpBufCur + sizeof(T) > m_lpBufMax)
            FillBuffer(sizeof(T));
        std::memcpy(&v, m_lpBufCur, sizeof(T));
        m_lpBufCur += sizeof(T);
        return *this;
    }
    [[noreturn]] void ThrowArchive(int cause) const;
    void FlushBuffer();
    // Makes at least nNeeded bytes (<= buffer size) available in the buffer, else throws endOfFile.
    void FillBuffer(UINT nNeeded);
    // Length of a text in characters; *pWide tells whether a wide marker came first.
    ULONGLONG ReadStringLength(bool* pWide);
    void WriteStringLength(ULONGLONG nLength);
    void RegisterLoaded(void* p, bool isClass, UINT nSchema);

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema;
    std::vector<BYTE> m_buffer;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    UINT m_nBufSize;
    // Bytes of the file behind the buffer, as last measured; ~0 when not known.
    ULONGLONG m_nFileRemaining;

    // Storing: index of every class and object written. Loading: every class and object read.
    std::unordered_map<const void*, DWORD> m_storeMap;
    DWORD m_nMapCount;
    struct Loaded
    {
        void* p;
        bool isClass;
        UINT nSchema;
    };
    std::vector<Loaded> m_loadArray;
};

// A date: its status as a 32-bit integer, then its value (64-bit float).
inline CArchive& operator<<(CArchive& ar, const COleDateTime& dateSrc)
{
    ar << static_cast<LONG>(dateSrc.m_status);
    return ar << dateSrc.m_dt;
}
inline CArchive& operator>>(CArchive& ar, COleDateTime& dateSrc)
{
    LONG status = 0;
    ar >> status;
    ar >> dateSrc.m_dt;
    // A status this code does not know cannot describe a usable date.
    dateSrc.m_status = (status >= COleDateTime::error && status <= COleDateTime::null)
                           ? static_cast<COleDateTime::DateTimeStatus>(status)
                           : COleDateTime::invalid;
    return ar;
}
