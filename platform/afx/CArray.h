// CArray, the growable array, with CArrayEx (grow step 8, Find) and the named arrays
// (CStringArray, CObArray, CPtrArray, CDWordArray, CUIntArray, CWordArray, CByteArray).
//
// Elements live in one block; growing moves them to a new block (by move construction when the
// type's move cannot throw, else by copy), so pointers and references into the array stay valid
// only until it grows. The block at least doubles when it grows, so appending n elements moves
// each element a bounded number of times however large the array gets. A bad index or count
// throws CInvalidArgException.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "afx/AfxCollBase.h"
#include "afx/AfxException.h"
#include "afx/CObject.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject
{
public:
    using BASE_TYPE = TYPE;
    using BASE_ARG_TYPE = ARG_TYPE;

    CArray() = default;
    CArray(const CArray& src) : CObject() { Copy(src); }
    CArray(CArray&& src) noexcept
        : CObject(), m_pData(std::exchange(src.m_pData, nullptr)), m_nSize(std::exchange(src.m_nSize, 0)),
          m_nMaxSize(std::exchange(src.m_nMaxSize, 0)), m_nGrowBy(src.m_nGrowBy)
    {
    }
    CArray& operator=(const CArray& src)
    {
        Copy(src);
        return *this;
    }
    CArray& operator=(CArray&& src) noexcept
    {
        if (this != &src) {
            Free();
            m_pData = std::exchange(src.m_pData, nullptr);
            m_nSize = std::exchange(src.m_nSize, 0);
            m_nMaxSize = std::exchange(src.m_nMaxSize, 0);
            m_nGrowBy = src.m_nGrowBy;
        }
        return *this;
    }
    ~CArray() override { Free(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }

    // New elements are value-initialised (numbers 0, pointers null). nGrowBy -1 keeps the step;
    // 0 lets the step follow the size. A step of its own is the least the array grows by: a
    // small array grows by exactly that step, a large one by its size.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void FreeExtra();
    void RemoveAll() { SetSize(0, -1); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_pData[CheckIndex(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_pData[CheckIndex(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_pData[CheckIndex(nIndex)] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_pData[CheckIndex(nIndex)]; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_pData[CheckIndex(nIndex)]; }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    // Sets the element, growing the array when nIndex is past its end.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
    INT_PTR Add(ARG_TYPE newElement)
    {
        const INT_PTR nIndex = m_nSize;
        AppendOne(newElement);
        return nIndex;
    }
    // Appends by moving the element in (only where elements are passed by const reference).
    INT_PTR Add(TYPE&& newElement)
        requires std::is_same_v<ARG_TYPE, const TYPE&>
    {
        const INT_PTR nIndex = m_nSize;
        AppendOne(std::move(newElement));
        return nIndex;
    }
    // Appends the elements of src (src may be this array); returns the index of the first.
    INT_PTR Append(const CArray& src);
    void Copy(const CArray& src);

    // Inserts nCount copies at nIndex; an index past the end grows the array first.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

    // The count, then the elements (see SerializeElements).
    void Serialize(CArchive& ar) override;

    TYPE* begin() { return m_pData; }
    TYPE* end() { return m_pData + m_nSize; }
    const TYPE* begin() const { return m_pData; }
    const TYPE* end() const { return m_pData + m_nSize; }

protected:
    INT_PTR CheckIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            AfxThrowInvalidArgException();
        return nIndex;
    }
    void Free()
    {
        if (m_pData) {
            std::destroy_n(m_pData, m_nSize);
            Deallocate(m_pData, m_nMaxSize);
        }
        m_pData = nullptr;
        m_nSize = 0;
        m_nMaxSize = 0;
    }
    static TYPE* Allocate(INT_PTR n)
    {
        if (n <= 0)
            return nullptr;
        if (static_cast<std::size_t>(n) > std::allocator_traits<std::allocator<TYPE>>::max_size(std::allocator<TYPE>()))
            AfxThrowMemoryException();
        try {
            return std::allocator<TYPE>().allocate(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }
    static void Deallocate(TYPE* p, INT_PTR n) { std::allocator<TYPE>().deallocate(p, static_cast<std::size_t>(n)); }
    // Moves the elements to a block of nNewMax. With construct, first constructs the element past
    // the last one in the new block (construct(pSlot)), so that its source may lie in the old block.
    template <class Construct = std::nullptr_t>
    void Reallocate(INT_PTR nNewMax, Construct construct = nullptr);
    // Capacity after growing to hold nNewSize elements.
    INT_PTR GrownMax(INT_PTR nNewSize) const
    {
        if (m_pData == nullptr)
            return std::max(nNewSize, m_nGrowBy);
        const INT_PTR nStep = std::max({m_nGrowBy, m_nMaxSize, INT_PTR(4)});
        return std::max(nNewSize, m_nMaxSize + nStep);
    }
    // Constructs a new last element from value (which may be an element of this array).
    template <class U>
    void AppendOne(U&& value);

    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    INT_PTR m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE>
template <class Construct>
void CArray<TYPE, ARG_TYPE>::Reallocate(INT_PTR nNewMax, Construct construct)
{
    constexpr bool bAppends = !std::is_null_pointer_v<Construct>;
    TYPE* pNewData = Allocate(nNewMax);
    if constexpr (bAppends) {
        try {
            construct(pNewData + m_nSize);
        } catch (...) {
            Deallocate(pNewData, nNewMax);
            throw;
        }
    }
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
        if (m_nSize > 0)
            std::memcpy(static_cast<void*>(pNewData), static_cast<const void*>(m_pData),
                        static_cast<std::size_t>(m_nSize) * sizeof(TYPE));
    } else {
        INT_PTR i = 0;
        try {
            for (; i < m_nSize; ++i)
                ::new (static_cast<void*>(pNewData + i)) TYPE(std::move_if_noexcept(m_pData[i]));
        } catch (...) {
            std::destroy_n(pNewData, i);
            if constexpr (bAppends)
                std::destroy_at(pNewData + m_nSize);
            Deallocate(pNewData, nNewMax);
            throw;
        }
    }
    if (m_pData) {
        std::destroy_n(m_pData, m_nSize);
        Deallocate(m_pData, m_nMaxSize);
    }
    m_pData = pNewData;
    m_nMaxSize = nNewMax;
}

template <class TYPE, class ARG_TYPE>
template <class U>
void CArray<TYPE, ARG_TYPE>::AppendOne(U&& value)
{
    if (m_nSize < m_nMaxSize) {
        ::new (static_cast<void*>(m_pData + m_nSize)) TYPE(std::forward<U>(value));
    } else {
        Reallocate(GrownMax(m_nSize + 1),
                   [&value](TYPE* pSlot) { ::new (static_cast<void*>(pSlot)) TYPE(std::forward<U>(value)); });
    }
    ++m_nSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy)
{
    if (nNewSize < 0)
        AfxThrowInvalidArgException();
    if (nGrowBy >= 0)
        m_nGrowBy = nGrowBy;

    if (nNewSize == 0) {
        Free();
        return;
    }
    if (nNewSize > m_nMaxSize)
        Reallocate(GrownMax(nNewSize));
    if (nNewSize > m_nSize) {
        INT_PTR i = m_nSize;
        try {
            for (; i < nNewSize; ++i)
                ::new (static_cast<void*>(m_pData + i)) TYPE();
        } catch (...) {
            std::destroy(m_pData + m_nSize, m_pData + i);
            throw;
        }
    } else if (nNewSize < m_nSize) {
        std::destroy(m_pData + nNewSize, m_pData + m_nSize);
    }
    m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra()
{
    if (m_nSize == m_nMaxSize)
        return;
    if (m_nSize == 0) {
        Free();
        return;
    }
    Reallocate(m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
{
    if (nIndex < 0)
        AfxThrowInvalidArgException();
    if (nIndex == m_nSize) {
        AppendOne(newElement);
        return;
    }
    if (nIndex > m_nSize) {
        // The argument may refer into this array; keep a copy before the block moves.
        TYPE copy(newElement);
        SetSize(nIndex + 1, -1);
        m_pData[nIndex] = std::move(copy);
        return;
    }
    m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src)
{
    const INT_PTR nOldSize = m_nSize;
    const INT_PTR n = src.m_nSize;
    if (n == 0)
        return nOldSize;
    if (this == &src) {
        SetSize(nOldSize + n);
        for (INT_PTR i = 0; i < n; ++i)
            m_pData[nOldSize + i] = m_pData[i];
        return nOldSize;
    }
    SetSize(nOldSize + n);
    for (INT_PTR i = 0; i < n; ++i)
        m_pData[nOldSize + i] = src.m_pData[i];
    return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src)
{
    if (this == &src)
        return;
    SetSize(src.m_nSize);
    for (INT_PTR i = 0; i < m_nSize; ++i)
        m_pData[i] = src.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount)
{
    if (nIndex < 0 || nCount <= 0) {
        if (nIndex >= 0 && nCount == 0)
            return;
        AfxThrowInvalidArgException();
    }
    TYPE copy(newElement);
    if (nIndex >= m_nSize) {
        SetSize(nIndex + nCount, -1);
    } else {
        const INT_PTR nOldSize = m_nSize;
        SetSize(m_nSize + nCount, -1);
        std::move_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
    }
    for (INT_PTR i = 0; i < nCount; ++i)
        m_pData[nIndex + i] = copy;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray)
{
    if (pNewArray == nullptr || nStartIndex < 0)
        AfxThrowInvalidArgException();
    if (pNewArray->m_nSize == 0)
        return;
    // Inserting an array into itself works on a copy.
    const CArray copy(*pNewArray);
    const INT_PTR n = copy.m_nSize;
    InsertAt(nStartIndex, copy.m_pData[0], n);
    for (INT_PTR i = 1; i < n; ++i)
        m_pData[nStartIndex + i] = copy.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount)
{
    if (nIndex < 0 || nCount < 0 || nIndex + nCount > m_nSize)
        AfxThrowInvalidArgException();
    if (nCount == 0)
        return;
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    std::destroy(m_pData + m_nSize - nCount, m_pData + m_nSize);
    m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
    } else {
        const DWORD_PTR nOldSize = ar.ReadCount();
        SetSize(static_cast<INT_PTR>(nOldSize), -1);
    }
    SerializeElements<TYPE>(ar, m_pData, m_nSize);
}

// The growable array of the suite's records: grows in steps of 8 (by its size once that is
// more) and can search itself.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArrayEx : public CArray<TYPE, ARG_TYPE>
{
public:
    // Match test for Find: non-zero when the element (first) matches the value (second).
    using CompareFunc = BOOL (*)(ARG_TYPE element, ARG_TYPE value);

    CArrayEx() { this->SetSize(0, 8); }
    CArrayEx(const CArrayEx& src) : CArray<TYPE, ARG_TYPE>(src) { this->m_nGrowBy = 8; }
    CArrayEx(CArrayEx&& src) noexcept = default;
    CArrayEx& operator=(const CArrayEx& src)
    {
        this->Copy(src);
        return *this;
    }
    CArrayEx& operator=(CArrayEx&& src) noexcept = default;

    // Index of the first element that matches value (by compare, or by == without it), searching
    // from nStart forwards to the end, or with bBackwards from nStart down to 0; -1 when none
    // does. A start past the end searches backwards from the last element and finds nothing
    // forwards; a negative start searches forwards from 0 and finds nothing backwards.
    int Find(ARG_TYPE value, CompareFunc compare = nullptr, int nStart = 0, BOOL bBackwards = FALSE) const
    {
        const auto n = static_cast<int>(this->m_nSize);
        auto matches = [&](int i) -> bool {
            if (compare)
                return compare(this->m_pData[i], value) != 0;
            if constexpr (std::equality_comparable<TYPE>)
                return this->m_pData[i] == value;
            else
                AfxThrowInvalidArgException();
        };
        if (bBackwards) {
            for (int i = std::min(nStart, n - 1); i >= 0; --i) {
                if (matches(i))
                    return i;
            }
        } else {
            for (int i = std::max(nStart, 0); i < n; ++i) {
                if (matches(i))
                    return i;
            }
        }
        return -1;
    }
};

class CStringArray : public CArray<CString, const CString&>
{
    DECLARE_SERIAL(CStringArray)
};

// Serialize writes each element with WriteObject and reads it with ReadObject; the array does
// not own its objects.
class CObArray : public CArray<CObject*, CObject*>
{
    DECLARE_SERIAL(CObArray)
};

class CPtrArray : public CArray<void*, void*>
{
    DECLARE_DYNAMIC(CPtrArray)

public:
    // Raw pointers mean nothing in a file; the array writes nothing.
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CArray<DWORD, DWORD>
{
    DECLARE_SERIAL(CDWordArray)
};

class CUIntArray : public CArray<UINT, UINT>
{
    DECLARE_DYNAMIC(CUIntArray)
};

class CWordArray : public CArray<WORD, WORD>
{
    DECLARE_SERIAL(CWordArray)
};

class CByteArray : public CArray<BYTE, BYTE>
{
    DECLARE_SERIAL(CByteArray)
};
