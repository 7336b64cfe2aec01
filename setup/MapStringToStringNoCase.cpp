// The case-insensitive text map: chains in a bucket table made on first insertion, entries from blocks.
#include "setup/MapStringToStringNoCase.h"

#include "afx/CArchive.h"

namespace {
// Lowers one UTF-16 unit through CString::MakeLower; when lowering does not give exactly one unit,
// the unit is kept unchanged, so the hash always adds one value per unit.
char16_t LowerOf(char16_t c)
{
    CString s(CString(u"") + c);
    s.MakeLower();
    return s.GetLength() == 1 ? s[0] : c;
}
} // namespace

// A block size of zero or below falls back to 10 entries per allocated block.
CMapStringToStringNoCase::CMapStringToStringNoCase(int nBlockSize) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10)
{
}

CMapStringToStringNoCase::~CMapStringToStringNoCase()
{
    RemoveAll();
}

unsigned int CMapStringToStringNoCase::HashKey(const CString& key)
{
    unsigned int hash = 0;
    for (int i = 0; i < key.GetLength(); ++i) {
        char16_t c = key[i];
        // ASCII 'A' to 'Z' are lowered by adding 32, so "AB" and "ab" hash alike, as keys that
        // CompareNoCase finds equal must; worked: "Ab" gives 97, then 97 * 33 + 98 = 3299.
        c = c < 0x80 ? static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c) : LowerOf(c);
        hash = hash * 33u + c;
    }
    return hash;
}

CMapStringToStringNoCase::CAssoc* CMapStringToStringNoCase::GetAssocAt(const CString& key, unsigned int& nHash) const
{
    const unsigned int hash = HashKey(key);
    // The bucket is computed even before the table exists, so operator[] can insert into it after
    // making the table; the table keeps its 17 buckets and never grows.
    nHash = hash % m_nHashTableSize;
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* a = m_pHashTable[nHash]; a; a = a->pNext) {
        // The stored full hash is compared first as a cheap filter before the case-insensitive
        // text comparison.
        if (a->nHashValue == hash && a->key.CompareNoCase(key) == 0)
            return a;
    }
    return nullptr;
}

bool CMapStringToStringNoCase::Lookup(const CString& key, CString& rValue) const
{
    unsigned int bucket = 0;
    const CAssoc* a = GetAssocAt(key, bucket);
    if (!a)
        return false;
    rValue = a->value;
    return true;
}

CMapStringToStringNoCase::CAssoc* CMapStringToStringNoCase::NewAssoc()
{
    if (!m_pFreeList) {
        // Entries come from blocks of m_nBlockSize; chaining them in reverse makes the free list
        // hand out block[0] first, and blocks are freed only by RemoveAll.
        CAssoc* block = new CAssoc[m_nBlockSize];
        m_blocks.push_back(block);
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            block[i].pNext = m_pFreeList;
            m_pFreeList = &block[i];
        }
    }
    CAssoc* a = m_pFreeList;
    m_pFreeList = a->pNext;
    a->pNext = nullptr;
    ++m_nCount;
    return a;
}

CString& CMapStringToStringNoCase::operator[](const CString& key)
{
    unsigned int bucket = 0;
    // An existing key returns its value without changing the stored spelling of the key.
    if (CAssoc* a = GetAssocAt(key, bucket))
        return a->value;
    if (!m_pHashTable) {
        m_pHashTable = new CAssoc*[m_nHashTableSize];
        for (unsigned int i = 0; i < m_nHashTableSize; ++i)
            m_pHashTable[i] = nullptr;
    }
    CAssoc* a = NewAssoc();
    a->nHashValue = HashKey(key);
    a->key = key;
    a->value.Empty();
    // A new entry goes to the front of its bucket's chain.
    a->pNext = m_pHashTable[bucket];
    m_pHashTable[bucket] = a;
    return a->value;
}

bool CMapStringToStringNoCase::RemoveKey(const CString& key)
{
    if (!m_pHashTable)
        return false;
    const unsigned int hash = HashKey(key);
    CAssoc** link = &m_pHashTable[hash % m_nHashTableSize];
    // link holds the address of the pointer that reaches a, so unlinking works the same for the
    // chain head and later entries.
    for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
        if (a->nHashValue == hash && a->key.CompareNoCase(key) == 0) {
            *link = a->pNext;
            a->key.Empty();
            a->value.Empty();
            a->pNext = m_pFreeList;
            m_pFreeList = a;
            --m_nCount;
            return true;
        }
    }
    return false;
}

void CMapStringToStringNoCase::RemoveAll()
{
    // All blocks are deleted at once, which also frees the strings of entries on the free list;
    // any reference returned by operator[] is invalid afterwards.
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
    for (CAssoc* block : m_blocks)
        delete[] block;
    m_blocks.clear();
    m_pFreeList = nullptr;
    m_nCount = 0;
}

std::vector<std::pair<CString, CString>> CMapStringToStringNoCase::Entries() const
{
    std::vector<std::pair<CString, CString>> out;
    if (!m_pHashTable)
        return out;
    for (unsigned int i = 0; i < m_nHashTableSize; ++i) {
        for (CAssoc* a = m_pHashTable[i]; a; a = a->pNext)
            out.emplace_back(a->key, a->value);
    }
    return out;
}

void CMapStringToStringNoCase::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The count is written before the pairs; on loading, each pair goes through SetAt, so keys
        // differing only in case merge, the later value wins and the count can end lower than
        // written.
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        for (const auto& [k, v] : Entries())
            ar << k << v;
    } else {
        // Loading replaces the whole contents rather than merging into them.
        RemoveAll();
        DWORD_PTR n = ar.ReadCount();
        for (DWORD_PTR i = 0; i < n; ++i) {
            CString k;
            CString v;
            ar >> k >> v;
            SetAt(k, v);
        }
    }
}
