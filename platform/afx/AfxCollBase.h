// Shared pieces of the collection templates: POSITION, element serialisation, comparison and hashing.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "afx/AfxTypes.h"
#include "afx/CArchive.h"
#include "afx/CString.h"

// Opaque place in a list or map; null means "no more".
struct AfxPositionTag;
using POSITION = AfxPositionTag*;

// Reads or writes nCount elements. Elements with a Serialize member use it; texts, CObject
// pointers and the other types that CArchive knows use its operators; other plain data is
// copied byte for byte. Anything else (a plain pointer, a struct holding texts) cannot be
// archived and throws CNotSupportedException.
template <class TYPE>
void AfxSerializeRawElements(CArchive& ar, TYPE* pElements, INT_PTR nCount)
{
    const auto total = static_cast<ULONGLONG>(nCount) * sizeof(TYPE);
    auto* p = reinterpret_cast<BYTE*>(pElements);
    if (!ar.IsStoring())
        ar.CheckAvailable(total);
    for (ULONGLONG done = 0; done < total;) {
        const auto n = static_cast<UINT>(std::min<ULONGLONG>(total - done, 0x40000000u));
        if (ar.IsStoring())
            ar.Write(p + done, n);
        else if (ar.Read(p + done, n) != n)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetArchiveName());
        done += n;
    }
}

template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount)
{
    if (nCount <= 0)
        return;
    if constexpr (requires(TYPE& t) { t.Serialize(ar); }) {
        for (INT_PTR i = 0; i < nCount; ++i)
            pElements[i].Serialize(ar);
    } else if constexpr (std::is_arithmetic_v<TYPE> || std::is_enum_v<TYPE>) {
        AfxSerializeRawElements(ar, pElements, nCount);
    } else if constexpr (requires(TYPE& t) {
                             ar << t;
                             ar >> t;
                         }) {
        for (INT_PTR i = 0; i < nCount; ++i) {
            if (ar.IsStoring())
                ar << pElements[i];
            else
                ar >> pElements[i];
        }
    } else if constexpr (std::is_trivially_copyable_v<TYPE> && !std::is_pointer_v<TYPE>) {
        AfxSerializeRawElements(ar, pElements, nCount);
    } else {
        // Serialize of a collection is virtual and so always compiled; only a call can fail.
        AfxThrowNotSupportedException();
    }
}

// Equality used by Find and Lookup.
template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2)
{
    return *pElement1 == *pElement2;
}

// Hash of a map key. Texts hash case-sensitively (hash * 33 + character); integers and pointers
// by value.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key)
{
    using K = std::remove_cvref_t<ARG_KEY>;
    if constexpr (std::is_pointer_v<K>) {
        // Heap pointers are aligned; the low bits carry no information.
        return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(key) >> 4);
    } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        const auto v = static_cast<ULONGLONG>(key);
        return static_cast<UINT>(v ^ (v >> 32));
    } else {
        static_assert(sizeof(K) == 0, "HashKey: no hash for this key type");
        return 0;
    }
}

inline UINT AfxHashString(const char16_t* p, std::size_t n)
{
    UINT nHash = 0;
    for (std::size_t i = 0; i < n; ++i)
        nHash = (nHash << 5) + nHash + p[i];
    return nHash;
}

template <>
inline UINT HashKey<const CString&>(const CString& key)
{
    return AfxHashString(key.GetString(), static_cast<std::size_t>(key.GetLength()));
}
template <>
inline UINT HashKey<CString>(CString key)
{
    return AfxHashString(key.GetString(), static_cast<std::size_t>(key.GetLength()));
}
template <>
inline UINT HashKey<LPCTSTR>(LPCTSTR key)
{
    return AfxHashString(key, AfxStrLen16(key));
}
