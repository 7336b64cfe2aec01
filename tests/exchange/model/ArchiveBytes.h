// Test helpers: store a record into bytes, load one from bytes, and spell out expected bytes field by field.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "afx/CArchive.h"
#include "afx/CMemFile.h"

using ByteVector = std::vector<BYTE>;

template <class T> ByteVector StoreBytes(T& record)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        record.Serialize(ar);
        ar.Close();
    }
    const BYTE* p = file.GetBuffer();
    return ByteVector(p, p + file.GetLength());
}

template <class T> void LoadBytes(T& record, const ByteVector& bytes)
{
    ByteVector copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    record.Serialize(ar);
}

// Expected archive bytes, little-endian, written the way the layout tables read.
class Bytes
{
public:
    Bytes& U8(BYTE v)
    {
        m_b.push_back(v);
        return *this;
    }
    Bytes& U16(WORD v) { return Raw(&v, 2); }
    Bytes& I32(std::int32_t v) { return Raw(&v, 4); }
    Bytes& U32(std::uint32_t v) { return Raw(&v, 4); }
    Bytes& D(double v) { return Raw(&v, 8); }
    // Wide text: FF, FFFE, length (one byte below 255), UTF-16LE characters.
    Bytes& Str(const std::u16string& s)
    {
        U8(0xFF).U16(0xFFFE);
        if (s.size() < 0xFF) {
            U8(static_cast<BYTE>(s.size()));
        } else {
            U8(0xFF).U16(static_cast<WORD>(s.size()));
        }
        for (char16_t c : s)
            U16(static_cast<WORD>(c));
        return *this;
    }
    Bytes& Count(WORD n) { return U16(n); }
    // Common part: version (double), partial flag (int32), record type (uint16).
    Bytes& Common(WORD type, double version = 2.0, std::int32_t partial = 0)
    {
        return D(version).I32(partial).U16(type);
    }
    Bytes& Date(std::int32_t status, double value) { return I32(status).D(value); }
    Bytes& Append(const ByteVector& more)
    {
        m_b.insert(m_b.end(), more.begin(), more.end());
        return *this;
    }
    const ByteVector& Get() const { return m_b; }
    operator const ByteVector&() const { return m_b; }

private:
    Bytes& Raw(const void* p, std::size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_b.insert(m_b.end(), b, b + n);
        return *this;
    }
    ByteVector m_b;
};
