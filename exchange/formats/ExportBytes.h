// The bytes of the record-by-record exports (item list, UniPlus, UGL) built in place in one string: room is made
// once per record, and texts go in the file's single-byte code page straight to where they belong.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "win32/CodePage.h"
#include "win32/CodePageTable.h"

namespace exportbytes {

#if defined(__SSE2__)
// The eight units at s as bytes at o when all of them are ASCII and none is in stop (a mask of units to stop at,
// zero for none); false (nothing written) otherwise.
inline bool PutEightAscii(const char16_t* s, char* o, __m128i stop, bool withStop)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    if (withStop)
        ascii = _mm_andnot_si128(_mm_cmpeq_epi16(v, stop), ascii);
    if (_mm_movemask_epi8(ascii) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
    return true;
}
#endif

// A character outside ASCII at s[i] through the page's table (SingleByteEncodeTable) at o: its byte, or '?' for
// a character the page lacks (a pair of units is one character); i is left on its last unit.
inline char* PutOther(char* o, const char16_t* s, size_t& i, size_t n, const short* table)
{
    const char16_t c = s[i];
    const int b = table[c];
    if (b >= 0) {
        *o = static_cast<char>(b);
        return o + 1;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
        ++i;
    *o = '?';
    return o + 1;
}

// The text in a single-byte code page (its table, see SingleByteEncodeTable) at o, which holds text.size()
// bytes: the bytes StringToCodePage gives (ASCII is the same byte in both pages). The end of what was written.
inline char* PutText(char* o, std::u16string_view text, const short* table)
{
    const char16_t* s = text.data();
    const size_t n = text.size();
    for (size_t i = 0;; ++i) {
#if defined(__SSE2__)
        for (; i + 8 <= n && PutEightAscii(s + i, o, _mm_setzero_si128(), false); i += 8, o += 8) {
        }
#endif
        if (i >= n)
            return o;
        if (s[i] < 0x80)
            *o++ = static_cast<char>(s[i]);
        else
            o = PutOther(o, s, i, n, table);
    }
}

// The first max bytes of the same (fewer when the text is shorter; a pair of units is one byte).
inline char* PutTextCut(char* o, std::u16string_view text, size_t max, const short* table)
{
    const char16_t* s = text.data();
    const size_t n = text.size();
    char* const limit = o + max;
    for (size_t i = 0;; ++i) {
#if defined(__SSE2__)
        for (; i + 8 <= n && limit - o >= 8 && PutEightAscii(s + i, o, _mm_setzero_si128(), false); i += 8, o += 8) {
        }
#endif
        if (i >= n || o == limit)
            return o;
        if (s[i] < 0x80)
            *o++ = static_cast<char>(s[i]);
        else
            o = PutOther(o, s, i, n, table);
    }
}

// The same as PutText with each CR LF of the text as LF. CR and LF are their own bytes in both pages and no other
// character gives them, so this is the page's bytes with each CR LF closed up.
inline char* PutTextLf(char* o, std::u16string_view text, const short* table)
{
    const char16_t* s = text.data();
    const size_t n = text.size();
    for (size_t i = 0;; ++i) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi16(u'\r');
        for (; i + 8 <= n && PutEightAscii(s + i, o, cr, true); i += 8, o += 8) {
        }
#endif
        if (i >= n)
            return o;
        const char16_t c = s[i];
        if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
            *o++ = '\n';
            ++i;
        } else if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else {
            o = PutOther(o, s, i, n, table);
        }
    }
}

// The table of the exports' code page: 850 or 1252, any other page as 1252.
inline const short* ExportTable(UINT codePage)
{
    const short* table = SingleByteEncodeTable(codePage);
    return table ? table : SingleByteEncodeTable(1252);
}

inline char* PutAscii(char* o, const char* s, size_t n)
{
    std::memcpy(o, s, n);
    return o + n;
}

template <size_t N>
inline char* PutAscii(char* o, const char (&s)[N])
{
    std::memcpy(o, s, N - 1);
    return o + N - 1;
}

// The string the bytes go to, with room ahead of the writing: its memory taken once for what the records are
// expected to take (more, as the records so far say, when they take more), and made part of the string a block at
// a time just ahead of the writing, so that the zeros the string puts there are still in the cache when the bytes
// replace them. Cut to what was written at the end.
class CBytes
{
public:
    CBytes(std::string& out, size_t expected) : m_out(out), m_start(out.size())
    {
        m_out.reserve(m_start + expected);
        m_p = m_out.data() + m_start;
    }
    CBytes(const CBytes&) = delete;
    CBytes& operator=(const CBytes&) = delete;
    ~CBytes() { m_out.resize(static_cast<size_t>(m_p - m_out.data())); }

    // Room for n bytes at the returned place; done of total records written so far.
    char* Room(size_t n, size_t done, size_t total)
    {
        if (static_cast<size_t>(m_out.data() + m_out.size() - m_p) < n)
            Grow(n, done, total);
        return m_p;
    }
    // What was written ends at p.
    void Done(char* p) { m_p = p; }

private:
    static constexpr size_t kBlock = 32 * 1024;

    void Grow(size_t n, size_t done, size_t total)
    {
        const size_t used = static_cast<size_t>(m_p - m_out.data());
        const size_t size = used + n + kBlock;
        // What the rest will take by the records so far: more memory early, while little is there to move.
        const size_t perRecord = done ? (used - m_start) / done + 1 : 64;
        const size_t rest = total > done ? (total - done) * perRecord / 8 * 9 : 0;
        if (size > m_out.capacity() || (done >= 64 && used + rest > m_out.capacity()))
            m_out.reserve(std::max(size, used + n + rest + kBlock));
        m_out.resize(size);
        m_p = m_out.data() + used;
    }

    std::string& m_out;
    size_t m_start;
    char* m_p;
};

} // namespace exportbytes
