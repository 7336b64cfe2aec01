// CMap, the hash map walked by POSITION, and the named maps (CMapStringToString, CMapStringToOb,
// CMapStringToPtr, CMapWordToOb, CMapWordToPtr, CMapPtrToPtr, CMapPtrToWord).
//
// Keys are hashed with HashKey and compared with CompareElements; text keys are case-sensitive.
// The bucket table (17 buckets unless InitHashTable says otherwise) is allocated on the first
// insertion; each new entry goes to the head of its bucket's chain. GetStartPosition and
// GetNextAssoc walk the buckets in order and each chain from its head; removing the entry just
// returned by GetNextAssoc does not disturb the walk.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "afx/AfxCollBase.h"
#include "afx/AfxException.h"
#include "afx/CObject.h"

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject
{
public:
    using BASE_KEY = KEY;
    using BASE_ARG_KEY = ARG_KEY;
    using BASE_VALUE = VALUE;
    using BASE_ARG_VALUE = ARG_VALUE;

    class CPair
    {
    public:
        const KEY key;
        VALUE value;

    protected:
        explicit CPair(ARG_KEY keyval) : key(keyval), value() {}
    };

protected:
    class CAssoc : public CPair
    {
    public:
        explicit CAssoc(ARG_KEY keyval) : CPair(keyval) {}
        CAssoc* pNext = nullptr;
        UINT nHashValue = 0;
    };

public:
    // The block size is kept for the interface; entries are allocated one by one.
    explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
    CMap(const CMap& src) : CObject(), m_nHashTableSize(src.m_nHashTableSize), m_nBlockSize(src.m_nBlockSize)
    {
        CopyFrom(src);
    }
    CMap(CMap&& src) noexcept
        : CObject(), m_pHashTable(std::move(src.m_pHashTable)), m_nHashTableSize(src.m_nHashTableSize),
          m_nCount(std::exchange(src.m_nCount, 0)), m_nBlockSize(src.m_nBlockSize)
    {
        src.m_pHashTable.clear();
    }
    CMap& operator=(CMap&& src) noexcept
    {
        if (this != &src) {
            RemoveAll();
            m_pHashTable = std::move(src.m_pHashTable);
            src.m_pHashTable.clear();
            m_nHashTableSize = src.m_nHashTableSize;
            m_nCount = std::exchange(src.m_nCount, 0);
        }
        return *this;
    }
    CMap& operator=(const CMap& src)
    {
        if (this != &src) {
            RemoveAll();
            m_nHashTableSize = src.m_nHashTableSize;
            CopyFrom(src);
        }
        return *this;
    }
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Copies the value when the key is present; rValue is left alone otherwise.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        UINT nHash;
        const CAssoc* p = GetAssocAt(key, nHash);
        if (p == nullptr)
            return FALSE;
        rValue = p->value;
        return TRUE;
    }
    const CPair* PLookup(ARG_KEY key) const
    {
        UINT nHash;
        return GetAssocAt(key, nHash);
    }
    CPair* PLookup(ARG_KEY key)
    {
        UINT nHash;
        return GetAssocAt(key, nHash);
    }
    // The same for a key whose hash (HashKey<ARG_KEY> of it) the caller computed once: for a key asked for at
    // every element of a long walk.
    const CPair* PLookup(ARG_KEY key, UINT nHash) const
    {
        if (m_pHashTable.empty())
            return nullptr;
        for (const CAssoc* p = m_pHashTable[nHash % m_nHashTableSize]; p; p = p->pNext) {
            if (p->nHashValue == nHash && CompareElements<KEY, std::remove_reference_t<ARG_KEY>>(&p->key, &key))
                return p;
        }
        return nullptr;
    }

    // The value of the key, added (value-initialised) when it is missing.
    VALUE& operator[](ARG_KEY key)
    {
        UINT nHash;
        CAssoc* p = GetAssocAt(key, nHash);
        if (p)
            return p->value;
        if (m_pHashTable.empty())
            m_pHashTable.assign(m_nHashTableSize, nullptr);
        p = new CAssoc(key);
        p->nHashValue = nHash;
        const UINT nBucket = nHash % m_nHashTableSize;
        p->pNext = m_pHashTable[nBucket];
        m_pHashTable[nBucket] = p;
        ++m_nCount;
        return p->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_pHashTable.empty())
            return FALSE;
        const UINT nHash = HashKey<ARG_KEY>(key);
        CAssoc** ppPrev = &m_pHashTable[nHash % m_nHashTableSize];
        for (CAssoc* p = *ppPrev; p; ppPrev = &p->pNext, p = p->pNext) {
            if (p->nHashValue == nHash && CompareElements<KEY, std::remove_reference_t<ARG_KEY>>(&p->key, &key)) {
                *ppPrev = p->pNext;
                delete p;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        for (CAssoc*& head : m_pHashTable) {
            for (CAssoc* p = head; p;) {
                CAssoc* pNext = p->pNext;
                delete p;
                p = pNext;
            }
            head = nullptr;
        }
        m_pHashTable.clear();
        m_pHashTable.shrink_to_fit();
        m_nCount = 0;
    }

    POSITION GetStartPosition() const { return reinterpret_cast<POSITION>(FirstFrom(0)); }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        const CAssoc* p = reinterpret_cast<const CAssoc*>(rNextPosition);
        if (p == nullptr)
            AfxThrowInvalidArgException();
        rKey = p->key;
        rValue = p->value;
        rNextPosition = reinterpret_cast<POSITION>(Next(p));
    }
    const CPair* PGetFirstAssoc() const { return FirstFrom(0); }
    CPair* PGetFirstAssoc() { return FirstFrom(0); }
    const CPair* PGetNextAssoc(const CPair* pAssoc) const { return Next(static_cast<const CAssoc*>(pAssoc)); }
    CPair* PGetNextAssoc(const CPair* pAssoc) { return Next(static_cast<const CAssoc*>(pAssoc)); }

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the number of buckets (a prime somewhat above the expected count works best).
    // Entries already present are redistributed.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE)
    {
        if (hashSize == 0)
            AfxThrowInvalidArgException();
        std::vector<CAssoc*> old;
        old.swap(m_pHashTable);
        m_nHashTableSize = hashSize;
        if (bAllocNow || !old.empty())
            m_pHashTable.assign(m_nHashTableSize, nullptr);
        // Walking each old chain backwards keeps the relative order of entries in a bucket.
        for (CAssoc* head : old) {
            std::vector<CAssoc*> chain;
            for (CAssoc* p = head; p; p = p->pNext)
                chain.push_back(p);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                const UINT nBucket = (*it)->nHashValue % m_nHashTableSize;
                (*it)->pNext = m_pHashTable[nBucket];
                m_pHashTable[nBucket] = *it;
            }
        }
    }

    // The count, then each key and value in walking order; loading adds to the map.
    void Serialize(CArchive& ar) override
    {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
            for (CAssoc* p = FirstFrom(0); p; p = Next(p)) {
                SerializeElements<KEY>(ar, const_cast<KEY*>(&p->key), 1);
                SerializeElements<VALUE>(ar, &p->value, 1);
            }
        } else {
            DWORD_PTR nNewCount = ar.ReadCount();
            while (nNewCount--) {
                KEY newKey{};
                VALUE newValue{};
                SerializeElements<KEY>(ar, &newKey, 1);
                SerializeElements<VALUE>(ar, &newValue, 1);
                SetAt(newKey, newValue);
            }
        }
    }

protected:
    CAssoc* GetAssocAt(ARG_KEY key, UINT& nHash) const
    {
        nHash = HashKey<ARG_KEY>(key);
        if (m_pHashTable.empty())
            return nullptr;
        for (CAssoc* p = m_pHashTable[nHash % m_nHashTableSize]; p; p = p->pNext) {
            if (p->nHashValue == nHash && CompareElements<KEY, std::remove_reference_t<ARG_KEY>>(&p->key, &key))
                return p;
        }
        return nullptr;
    }
    CAssoc* FirstFrom(UINT nBucket) const
    {
        for (UINT i = nBucket; i < m_pHashTable.size(); ++i) {
            if (m_pHashTable[i])
                return m_pHashTable[i];
        }
        return nullptr;
    }
    CAssoc* Next(const CAssoc* p) const
    {
        return p->pNext ? p->pNext : FirstFrom(p->nHashValue % m_nHashTableSize + 1);
    }
    void CopyFrom(const CMap& src)
    {
        if (src.m_pHashTable.empty())
            return;
        m_pHashTable.assign(m_nHashTableSize, nullptr);
        for (UINT i = 0; i < m_nHashTableSize; ++i) {
            CAssoc** ppTail = &m_pHashTable[i];
            for (const CAssoc* s = src.m_pHashTable[i]; s; s = s->pNext) {
                auto* p = new CAssoc(s->key);
                p->value = s->value;
                p->nHashValue = s->nHashValue;
                *ppTail = p;
                ppTail = &p->pNext;
                ++m_nCount;
            }
        }
    }

    std::vector<CAssoc*> m_pHashTable;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
    INT_PTR m_nBlockSize;
};

class CMapStringToString : public CMap<CString, const CString&, CString, const CString&>
{
    DECLARE_SERIAL(CMapStringToString)

public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToOb : public CMap<CString, const CString&, CObject*, CObject*>
{
    DECLARE_SERIAL(CMapStringToOb)

public:
    explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToPtr : public CMap<CString, const CString&, void*, void*>
{
    DECLARE_DYNAMIC(CMapStringToPtr)

public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    // Raw pointers mean nothing in a file; the map writes nothing.
    void Serialize(CArchive& ar) override;
};

class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*>
{
    DECLARE_SERIAL(CMapWordToOb)

public:
    explicit CMapWordToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*>
{
    DECLARE_DYNAMIC(CMapWordToPtr)

public:
    explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*>
{
    DECLARE_DYNAMIC(CMapPtrToPtr)

public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};

class CMapPtrToWord : public CMap<void*, void*, WORD, WORD>
{
    DECLARE_DYNAMIC(CMapPtrToWord)

public:
    explicit CMapPtrToWord(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    void Serialize(CArchive& ar) override;
};
