// Finding and counting one character in UTF-16 text eight characters at a time: the import cuts every line of a
// delivery into fields at ";" several times over, which a character-by-character search makes its largest cost.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The index of the first c in p[0, n), or n when there is none.
inline size_t MatFindChar(const char16_t* p, size_t n, char16_t c)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, want)));
        if (mask)
            return i + static_cast<size_t>(__builtin_ctz(mask)) / 2;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == c)
            return i;
    return n;
}

// How often c stands in p[0, n).
inline size_t MatCountChar(const char16_t* p, size_t n, char16_t c)
{
    size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi16(static_cast<short>(c));
    while (i + 8 <= n) {
        // Each lane counts its hits (an equal character compares as -1); summed before a lane could overflow.
        __m128i lanes = _mm_setzero_si128();
        for (size_t stop = i + 8 * 4096 < n ? i + 8 * 4096 : n; i + 8 <= stop; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(v, want));
        }
        lanes = _mm_madd_epi16(lanes, _mm_set1_epi16(1)); // four 32-bit sums
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4E));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0xB1));
        count += static_cast<size_t>(_mm_cvtsi128_si32(lanes));
    }
#endif
    for (; i < n; ++i)
        count += p[i] == c ? 1 : 0;
    return count;
}

// Every character of p[0, n) OR-ed together: below 0x80 for plain ASCII, at most 0xFF for a text of one byte per
// character.
inline char16_t MatOrChars(const char16_t* p, size_t n)
{
    unsigned any = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        __m128i all = _mm_setzero_si128();
        for (; i + 8 <= n; i += 8)
            all = _mm_or_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        all = _mm_or_si128(all, _mm_shuffle_epi32(all, 0x4E));
        all = _mm_or_si128(all, _mm_shuffle_epi32(all, 0xB1));
        any = static_cast<unsigned>(_mm_cvtsi128_si32(all));
        any = (any | (any >> 16)) & 0xFFFF;
    }
#endif
    for (; i < n; ++i)
        any |= p[i];
    return static_cast<char16_t>(any);
}

// p[0, n) as one byte per character into d; every character is at most 0xFF.
inline void MatNarrow(const char16_t* p, size_t n, unsigned char* d)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        d[i] = static_cast<unsigned char>(p[i]);
}
