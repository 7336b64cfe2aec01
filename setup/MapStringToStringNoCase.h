// A text-to-text hash map whose keys compare regardless of case: installed feature versions by feature name and
// installer parameters by product folder. A key keeps the spelling of its first insertion.
#pragma once

#include <vector>

#include "afx/CString.h"

class CArchive;

class CMapStringToStringNoCase
{
public:
    explicit CMapStringToStringNoCase(int nBlockSize = 10);
    ~CMapStringToStringNoCase();
    CMapStringToStringNoCase(const CMapStringToStringNoCase&) = delete;
    CMapStringToStringNoCase& operator=(const CMapStringToStringNoCase&) = delete;

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    // Whether the key is there; copies its value.
    bool Lookup(const CString& key, CString& rValue) const;
    CString& operator[](const CString& key);
    void SetAt(const CString& key, const CString& value) { (*this)[key] = value; }
    bool RemoveKey(const CString& key);
    void RemoveAll();
    // Every entry in bucket order.
    std::vector<std::pair<CString, CString>> Entries() const;
    void Serialize(CArchive& ar);
    // Whether the bucket table exists (it is made by the first insertion).
    bool HasHashTable() const { return m_pHashTable != nullptr; }

    // hash = hash * 33 + lower-case character, over the key (32 bits).
    static unsigned int HashKey(const CString& key);

private:
    struct CAssoc
    {
        CAssoc* pNext = nullptr;
        unsigned int nHashValue = 0;
        CString key;
        CString value;
    };
    CAssoc* GetAssocAt(const CString& key, unsigned int& nHash) const;
    CAssoc* NewAssoc();

    CAssoc** m_pHashTable = nullptr;
    unsigned int m_nHashTableSize = 17;
    int m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    std::vector<CAssoc*> m_blocks;
    int m_nBlockSize;
};
