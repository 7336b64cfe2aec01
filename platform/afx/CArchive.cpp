// CArchive: buffering, bounded reads, texts, counts and object references.
#include "afx/CArchive.h"

#include <algorithm>
#include <climits>
#include <string>

#include "afx/AfxCp1252.h"
#include "afx/CFile.h"

namespace {

// Object tags: 0 is null, 0xFFFF introduces a new class, 0x8000 marks a class index in a WORD, and
// 0x7FFF means a DWORD follows.
constexpr WORD wNullTag = 0;
constexpr WORD wNewClassTag = 0xFFFF;
constexpr WORD wClassTag = 0x8000;
constexpr WORD wBigObjectTag = 0x7FFF;
// In a DWORD tag the class flag is bit 31.
constexpr DWORD dwBigClassTag = 0x80000000u;
// Limit on the shared class and object numbering, checked before each new index is handed out.
constexpr DWORD nMaxMapCount = 0x3FFFFFFEu;
// Marks m_nFileRemaining as not yet measured. GetAvailable also returns it when the file cannot
// tell, which makes every CheckAvailable pass.
constexpr ULONGLONG kUnknown = ~0ULL;
// Texts are read in pieces of this many characters, so memory follows the data actually present.
constexpr ULONGLONG kStringChunk = 32768;

}  // namespace

// The buffer is never smaller than 128 bytes. A loading buffer starts empty (max == start), and a
// storing one starts with all of its room free.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pDocument(nullptr), m_pFile(pFile), m_nMode(nMode), m_nObjectSchema(static_cast<UINT>(-1)),
      m_nBufSize(static_cast<UINT>(std::max(nBufSize, 128))), m_nFileRemaining(kUnknown), m_nMapCount(1)
{
    if (pFile == nullptr)
        AfxThrowInvalidArgException();
    m_buffer.resize(m_nBufSize);
    m_lpBufStart = m_buffer.data();
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    // Slot 0 of the load table stands for null, and m_nMapCount starts at 1 for the same reason,
    // so both sides number real entries from 1.
    m_loadArray.push_back(Loaded{nullptr, false, 0});
}

CArchive::~CArchive()
{
    // With bNoFlushOnDelete the buffered bytes are dropped. Close errors are swallowed here
    // because a destructor must not throw.
    if (m_pFile != nullptr && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (CException* e) {
            e->Delete();
        }
    }
    Abort();
}

CString CArchive::GetArchiveName() const
{
    return m_pFile ? m_pFile->GetFilePath() : CString();
}

// Reading the schema resets it, so a second call returns (UINT)-1.
UINT CArchive::GetObjectSchema()
{
    const UINT n = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return n;
}

void CArchive::ThrowArchive(int cause) const
{
    AfxThrowArchiveException(cause, GetArchiveName());
}

// Writes the bytes from start to cur. m_lpBufMax stays at the buffer's end, so the whole buffer is
// free again.
void CArchive::FlushBuffer()
{
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    const auto n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
    if (n > 0)
        m_pFile->Write(m_lpBufStart, n);
    m_lpBufCur = m_lpBufStart;
}

// Unread bytes move to the front and the file fills the space behind them. Example: 2 bytes left,
// 4 needed, 4096-byte buffer: the 2 move down and up to 4094 are read. A read of 0 bytes means the
// stream ended, which throws endOfFile.
void CArchive::FillBuffer(UINT nNeeded)
{
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    const auto left = static_cast<std::size_t>(m_lpBufMax - m_lpBufCur);
    if (left > 0 && m_lpBufCur != m_lpBufStart)
        std::memmove(m_lpBufStart, m_lpBufCur, left);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + left;
    while (static_cast<UINT>(m_lpBufMax - m_lpBufCur) < nNeeded) {
        const UINT got = m_pFile->Read(m_lpBufMax, m_nBufSize - static_cast<UINT>(m_lpBufMax - m_lpBufStart));
        if (got == 0)
            ThrowArchive(CArchiveException::endOfFile);
        if (m_nFileRemaining != kUnknown)
            m_nFileRemaining -= std::min<ULONGLONG>(got, m_nFileRemaining);
        m_lpBufMax += got;
    }
}

ULONGLONG CArchive::GetAvailable()
{
    const auto buffered = static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
    // A storing archive has no file data to read; only buffered bytes count.
    if (!IsLoading() || m_pFile == nullptr)
        return buffered;
    // The length minus the position is measured once and then decreased by each read. The position
    // already lies past the buffered bytes, so the two add up.
    if (m_nFileRemaining == kUnknown) {
        try {
            const ULONGLONG len = m_pFile->GetLength();
            const ULONGLONG pos = m_pFile->GetPosition();
            m_nFileRemaining = len > pos ? len - pos : 0;
        } catch (CException* e) {
            e->Delete();
            // A file that cannot report its size gives ~0, so later checks accept any length.
            return kUnknown;
        }
    }
    return buffered + m_nFileRemaining;
}

void CArchive::CheckAvailable(ULONGLONG nBytes)
{
    if (IsStoring())
        ThrowArchive(CArchiveException::writeOnly);
    if (nBytes > GetAvailable())
        ThrowArchive(CArchiveException::endOfFile);
}

// The buffer is drained first. A remainder of at least a whole buffer is read straight into the
// caller's memory; a smaller one refills the buffer. A read of 0 bytes ends the loop, so a short
// count means the data has ended.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (IsStoring())
        ThrowArchive(CArchiveException::writeOnly);
    if (m_pFile == nullptr)
        ThrowArchive(CArchiveException::genericException);
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        auto buffered = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (buffered > 0) {
            const UINT n = std::min(buffered, nMax - done);
            std::memcpy(out + done, m_lpBufCur, n);
            m_lpBufCur += n;
            done += n;
            continue;
        }
        UINT got;
        if (nMax - done >= m_nBufSize) {
            got = m_pFile->Read(out + done, nMax - done);
            done += got;
        } else {
            // The buffer is empty at this point, so refilling starts at its front.
            m_lpBufCur = m_lpBufMax = m_lpBufStart;
            got = m_pFile->Read(m_lpBufStart, m_nBufSize);
            m_lpBufMax += got;
        }
        if (m_nFileRemaining != kUnknown)
            m_nFileRemaining -= std::min<ULONGLONG>(got, m_nFileRemaining);
        if (got == 0)
            break;
    }
    return done;
}

// Data is copied into the buffer, which is flushed each time it is full; a storing max always lies
// at the buffer's end.
void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (IsLoading())
        ThrowArchive(CArchiveException::readOnly);
    const auto* in = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        const auto room = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (room == 0) {
            FlushBuffer();
            continue;
        }
        const UINT n = std::min(room, nMax);
        std::memcpy(m_lpBufCur, in, n);
        m_lpBufCur += n;
        in += n;
        nMax -= n;
    }
}

void CArchive::Flush()
{
    if (m_pFile == nullptr)
        return;
    if (IsStoring()) {
        FlushBuffer();
        return;
    }
    // The file's position is moved back by the bytes read ahead but not consumed, so it matches
    // what the caller has read.
    const auto unread = static_cast<LONGLONG>(m_lpBufMax - m_lpBufCur);
    if (unread > 0)
        m_pFile->Seek(-unread, CFile::current);
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
    // The seek changed what lies behind the position, so the next GetAvailable measures again.
    m_nFileRemaining = kUnknown;
}

void CArchive::Close()
{
    if (m_pFile == nullptr)
        return;
    if (IsStoring())
        FlushBuffer();
    // Once detached, every later buffer fill or flush throws genericException.
    m_pFile = nullptr;
}

void CArchive::Abort()
{
    m_pFile = nullptr;
    m_lpBufCur = m_lpBufStart;
    // Resets the buffer pointers to the constructor's state without writing anything.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

void CArchive::WriteCount(DWORD_PTR dwCount)
{
    // 0xFFFF is the escape, so the largest count held in the WORD alone is 0xFFFE. Example: 70000
    // is WORD 0xFFFF, then DWORD 70000.
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (dwCount < 0xFFFFFFFFu) {
        *this << static_cast<DWORD>(dwCount);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFFu);
    *this << static_cast<ULONGLONG>(dwCount);
}

DWORD_PTR CArchive::ReadCount()
{
    WORD wCount = 0;
    *this >> wCount;
    ULONGLONG n = wCount;
    if (wCount == 0xFFFF) {
        DWORD dwCount = 0;
        *this >> dwCount;
        n = dwCount;
        if (dwCount == 0xFFFFFFFFu)
            *this >> n;
    }
    // Each element is taken to need at least one byte. A count of 1000000 with 100 bytes left
    // throws endOfFile before the caller sizes anything from it.
    CheckAvailable(n);
    return static_cast<DWORD_PTR>(n);
}

void CArchive::WriteString(LPCTSTR lpsz)
{
    if (lpsz == nullptr)
        return;
    // Only the UTF-16 units are written, with no length and no terminator; a null pointer writes
    // nothing.
    const std::size_t n = AfxStrLen16(lpsz);
    Write(lpsz, static_cast<UINT>(n * sizeof(char16_t)));
}

BOOL CArchive::ReadString(CString& rString)
{
    std::u16string& s = rString.str();
    s.clear();
    bool any = false;
    for (;;) {
        char16_t ch;
        // A trailing odd byte makes Read return 1, which ends the loop without counting as a
        // character.
        if (Read(&ch, sizeof ch) != sizeof ch)
            break;
        any = true;
        // "\n" alone gives an empty string and TRUE; a last line without LF also gives TRUE.
        if (ch == u'\n') {
            if (!s.empty() && s.back() == u'\r')
                s.pop_back();
            return TRUE;
        }
        s += ch;
    }
    return any ? TRUE : FALSE;
}

// The wide marker is always written, so stored texts are always UTF-16. Example: length 300 is FF
// FEFF FF 2C01; length 5 is FF FEFF 05.
void CArchive::WriteStringLength(ULONGLONG nLength)
{
    *this << static_cast<BYTE>(0xFF);
    *this << static_cast<WORD>(0xFFFE);
    if (nLength < 0xFF) {
        *this << static_cast<BYTE>(nLength);
        return;
    }
    *this << static_cast<BYTE>(0xFF);
    if (nLength < 0xFFFE) {
        *this << static_cast<WORD>(nLength);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (nLength < 0xFFFFFFFFu) {
        *this << static_cast<DWORD>(nLength);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFFu);
    *this << nLength;
}

ULONGLONG CArchive::ReadStringLength(bool* pWide)
{
    *pWide = false;
    BYTE b = 0;
    WORD w = 0;
    *this >> b;
    // A first byte below 0xFF is the whole length of an 8-bit text.
    if (b < 0xFF)
        return b;
    *this >> w;
    // After the marker the byte and WORD forms start over and count characters. A WORD other than
    // 0xFFFE is already an 8-bit length of 0xFF or more.
    if (w == 0xFFFE) {
        *pWide = true;
        *this >> b;
        if (b < 0xFF)
            return b;
        *this >> w;
    }
    if (w < 0xFFFF)
        return w;
    DWORD dw = 0;
    *this >> dw;
    if (dw < 0xFFFFFFFFu)
        return dw;
    ULONGLONG q = 0;
    *this >> q;
    return q;
}

CArchive& CArchive::operator<<(const char16_t* psz) { return *this << CString(psz); }

CArchive& CArchive::operator<<(const char* pszUtf8) { return *this << CString(pszUtf8); }

// The length form, then the raw UTF-16LE units.
CArchive& operator<<(CArchive& ar, const CString& str)
{
    const auto n = static_cast<ULONGLONG>(str.GetLength());
    ar.WriteStringLength(n);
    ar.Write(str.GetString(), static_cast<UINT>(n * sizeof(char16_t)));
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& str)
{
    bool wide = false;
    const ULONGLONG n = ar.ReadStringLength(&wide);
    const ULONGLONG charSize = wide ? 2 : 1;
    // Capping n at INT_MAX keeps n * 2 from overflowing in the check below.
    if (n > static_cast<ULONGLONG>(INT_MAX))
        ar.ThrowArchive(CArchiveException::badIndex);
    ar.CheckAvailable(n * charSize);
    std::u16string text;
    // Only one piece is reserved up front, so a length claimed on a stream of unknown size grows
    // memory only as the data really arrives.
    text.reserve(static_cast<std::size_t>(std::min(n, kStringChunk)));
    std::string narrow;
    ULONGLONG left = n;
    while (left > 0) {
        const ULONGLONG piece = std::min(left, kStringChunk);
        const std::size_t old = text.size();
        if (wide) {
            text.resize(old + static_cast<std::size_t>(piece));
            const auto bytes = static_cast<UINT>(piece * 2);
            if (ar.Read(text.data() + old, bytes) != bytes)
                ar.ThrowArchive(CArchiveException::endOfFile);
        } else {
            // Each byte is one Windows-1252 character, so a piece boundary never splits a
            // character.
            narrow.resize(static_cast<std::size_t>(piece));
            const auto bytes = static_cast<UINT>(piece);
            if (ar.Read(narrow.data(), bytes) != bytes)
                ar.ThrowArchive(CArchiveException::endOfFile);
            text += AfxCp1252Decode(narrow);
        }
        left -= piece;
    }
    str = CString(std::move(text));
    return ar;
}

void CArchive::RegisterLoaded(void* p, bool isClass, UINT nSchema)
{
    // The table, slot 0 included, may not pass nMaxMapCount entries.
    if (m_loadArray.size() > nMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    m_loadArray.push_back(Loaded{p, isClass, nSchema});
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    if (pClassRef == nullptr)
        AfxThrowInvalidArgException();
    if (!pClassRef->IsSerializable())
        AfxThrowNotSupportedException();
    // Classes and objects share one map and one counter, so their indexes are numbered in the
    // order they first appear.
    auto it = m_storeMap.find(pClassRef);
    if (it != m_storeMap.end()) {
        const DWORD nClassIndex = it->second;
        // Example: index 5 is WORD 0x8005; index 0x7FFF or more is 0x7FFF, then DWORD 0x80000000 |
        // index.
        if (nClassIndex < wBigObjectTag) {
            *this << static_cast<WORD>(wClassTag | nClassIndex);
        } else {
            *this << wBigObjectTag;
            *this << static_cast<DWORD>(dwBigClassTag | nClassIndex);
        }
        return;
    }
    *this << wNewClassTag;
    pClassRef->Store(*this);
    if (m_nMapCount > nMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    // The new class takes its index after its description is written, in the same order ReadClass
    // registers it.
    m_storeMap[pClassRef] = m_nMapCount++;
}

void CArchive::WriteObject(const CObject* pOb)
{
    if (pOb == nullptr) {
        *this << wNullTag;
        return;
    }
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        const DWORD nObIndex = it->second;
        if (nObIndex < wBigObjectTag) {
            *this << static_cast<WORD>(nObIndex);
        } else {
            *this << wBigObjectTag;
            *this << nObIndex;
        }
        return;
    }
    // The class comes first, so a new class takes index k and its object k + 1, matching the
    // reader's RegisterLoaded order.
    WriteClass(pOb->GetRuntimeClass());
    if (m_nMapCount > nMaxMapCount)
        ThrowArchive(CArchiveException::badIndex);
    // The index is assigned before Serialize, so a reference back to this object from inside its
    // own Serialize writes the index instead of recursing.
    m_storeMap[pOb] = m_nMapCount++;
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    WORD wTag = 0;
    *this >> wTag;
    DWORD obTag;
    if (wTag == wBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag);

    // Object references (and null) are accepted only from callers that pass pObTag.
    if (!(obTag & dwBigClassTag)) {
        // An object reference (or null) where a class was expected.
        if (pObTag == nullptr)
            ThrowArchive(CArchiveException::badIndex);
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClassRef;
    UINT nSchema;
    if (wTag == wNewClassTag) {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        RegisterLoaded(pClassRef, true, nSchema);
    } else {
        const DWORD nClassIndex = obTag & ~dwBigClassTag;
        // A stored index must be non-zero, inside the table and name a class, not an object.
        if (nClassIndex == 0 || nClassIndex >= m_loadArray.size() || !m_loadArray[nClassIndex].isClass)
            ThrowArchive(CArchiveException::badIndex);
        pClassRef = static_cast<CRuntimeClass*>(m_loadArray[nClassIndex].p);
        nSchema = m_loadArray[nClassIndex].nSchema;
    }

    if (pClassRefRequested != nullptr && !pClassRef->IsDerivedFrom(pClassRefRequested))
        ThrowArchive(CArchiveException::badClass);
    // With pSchema the caller gets the stored schema and checks it itself; otherwise a mismatch
    // throws badSchema unless the class is VERSIONABLE_SCHEMA.
    if (pSchema != nullptr) {
        *pSchema = nSchema;
    } else if (nSchema != (pClassRef->m_wSchema & 0xFFFFu) && !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA)) {
        ThrowArchive(CArchiveException::badSchema);
    }
    if (pObTag != nullptr)
        *pObTag = obTag;
    return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    UINT nSchema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
    if (pClassRef == nullptr) {
        if (obTag == 0)
            return nullptr;
        // A null pointer in an object slot marks an object whose loading failed and was deleted.
        if (obTag >= m_loadArray.size() || m_loadArray[obTag].isClass || m_loadArray[obTag].p == nullptr)
            ThrowArchive(CArchiveException::badIndex);
        auto* pOb = static_cast<CObject*>(m_loadArray[obTag].p);
        if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested))
            ThrowArchive(CArchiveException::badClass);
        return pOb;
    }

    // ReadClass was given pSchema, so the schema check is made here.
    if (nSchema != (pClassRef->m_wSchema & 0xFFFFu) && !(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
        ThrowArchive(CArchiveException::badSchema);
    CObject* pOb = pClassRef->CreateObject();
    if (pOb == nullptr)
        ThrowArchive(CArchiveException::badClass);
    // The object is registered before Serialize, so back-references read inside it resolve to this
    // slot.
    const std::size_t slot = m_loadArray.size();
    try {
        RegisterLoaded(pOb, false, 0);
        // The outer schema is restored after Serialize, so a nested ReadObject does not change
        // what the enclosing object's GetObjectSchema sees.
        const UINT nSavedSchema = m_nObjectSchema;
        m_nObjectSchema = nSchema;
        pOb->Serialize(*this);
        m_nObjectSchema = nSavedSchema;
    } catch (...) {
        // References read later must not reach the deleted object.
        if (slot < m_loadArray.size())
            m_loadArray[slot].p = nullptr;
        // If RegisterLoaded itself threw, the slot was never added and nothing is cleared.
        delete pOb;
        throw;
    }
    return pOb;
}
