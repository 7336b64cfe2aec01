// CString: storage, search, changes and UTF conversions.
#include "afx/CString.h"
#include "afx/AfxFileName.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QLocale>
#include <QString>

#include "afx/AfxException.h"
#include "afx/AfxUtf8.h"

namespace {

// Besides the space this accepts tab, LF, VT, FF and CR (9..13), the no-break space U+00A0 and the
// ideographic space U+3000.
bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x3000;
}

// Both char16_t and QChar hold one UTF-16 unit, so the text is taken over unit for unit, with no
// conversion.
QString ToQ(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

std::u16string FromQ(const QString& q)
{
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

// Compare results are reduced to -1, 0 or 1, whatever magnitude the underlying compare returns.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

// A null pointer counts as length 0.
std::size_t AfxStrLen16(const char16_t* psz)
{
    if (!psz)
        return 0;
    std::size_t n = 0;
    while (psz[n])
        ++n;
    return n;
}

// Appends one code point, as a surrogate pair when it lies above the basic plane.
static void AppendUtf16(std::u16string& out, char32_t cp)
{
    // For example, U+1F600 minus 0x10000 is 0xF600. The high unit is 0xD800 + 0x3D = 0xD83D and
    // the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

std::u16string AfxUtf8ToUtf16(std::string_view in)
{
    const std::size_t n = in.size();
    std::size_t i = 0;
    // The leading ASCII run is copied byte for byte, and all-ASCII input returns right after it.
    while (i < n && static_cast<unsigned char>(in[i]) < 0x80)
        ++i;
    std::u16string out(i, u'\0');
    for (std::size_t k = 0; k < i; ++k)
        out[k] = static_cast<char16_t>(in[k]);
    if (i == n)
        return out;
    // A UTF-8 text never has more UTF-16 units than bytes, so n is enough room.
    out.reserve(n);
    auto cont = [&](std::size_t k) { return k < n && (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80; };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        char32_t cp;
        std::size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
            cp = ((c & 0x1F) << 6) | (in[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
        } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF)
                cp = 0xFFFD;
        } else {
            cp = 0xFFFD;
            len = 1;
        }
        i += len;
        AppendUtf16(out, cp);
    }
    return out;
}

// Copies the leading ASCII units of in as bytes and returns how many were copied. It stops at the
// first unit of 0x80 or more, so out needs room for n bytes.
size_t AfxNarrowAscii(const char16_t* in, size_t n, char* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time while all of them are ASCII.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // A unit AND 0xFF80 is zero only below 0x80, so the mask is 0xFFFF only when all eight
        // units are ASCII. packus then narrows them to bytes, and the low eight bytes are stored.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
    // Then four, for the short fields most records hold.
    if (i + 4 <= n) {
        // loadl fills only four units and zeroes the rest, so only the low eight mask bits, which
        // cover those four units, are tested.
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
        if ((_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) & 0xFF) == 0xFF) {
            const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
            std::memcpy(out + i, &bytes, 4);
            i += 4;
        }
    }
#endif
    // This handles the tail shorter than a block and the units before the first non-ASCII one in a
    // block that stopped the vector loop.
    for (; i < n && in[i] < 0x80; ++i)
        out[i] = static_cast<char>(in[i]);
    return i;
}

namespace {

// The UTF-8 of in appended to out. A unit without its pair becomes U+FFFD; with keepBytes one of U+DC80..U+DCFF
// becomes the byte AfxFileNameToString kept in it.
void AppendUtf8(std::string& out, std::u16string_view in, bool keepBytes)
{
    // At most three bytes per unit (a pair of units gives four): written in place, then cut to size. Most texts
    // (statements, names) are plain ASCII: their units go in as bytes eight at a time.
    const std::size_t start = out.size();
    // A unit needs at most three bytes, and a surrogate pair of two units needs four, so three
    // bytes per unit always fits.
    out.resize(start + 3 * in.size());
    char* o = out.data() + start;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::size_t ascii = AfxNarrowAscii(in.data() + i, in.size() - i, o);
        o += ascii;
        i += ascii;
        // Otherwise in[i] is at least 0x80, because AfxNarrowAscii stops only there. So below, cp
        // is never under 0x80 and two bytes cover 0x80..0x7FF.
        if (i == in.size())
            break;
        char32_t cp = in[i];
        // A pair is joined first: D83D DE00 gives 0x1F600, written as F0 9F 98 80. The low unit is
        // skipped by ++i together with the loop's own step.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (keepBytes && cp >= 0xDC80 && cp <= 0xDCFF) {
            *o++ = static_cast<char>(cp - 0xDC00);
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | (cp >> 6));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (cp >> 12));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // The string is cut from the worst-case size to the bytes actually written.
    out.resize(static_cast<std::size_t>(o - out.data()));
}

} // namespace

// Without keepBytes, a lone U+DC80..U+DCFF becomes U+FFFD (EF BF BD). AfxUtf16ToUtf8 and ToUtf8
// restore the raw bytes instead.
void AfxAppendUtf8(std::string& out, std::u16string_view in)
{
    AppendUtf8(out, in, false);
}

std::string AfxUtf16ToUtf8(std::u16string_view in)
{
    std::string out;
    AppendUtf8(out, in, true);
    return out;
}

// Each wchar_t is taken as one code point. Surrogates and values above U+10FFFF become U+FFFD. A
// null pointer gives an empty text whatever len is.
std::u16string AfxUtf32ToUtf16(const wchar_t* p, std::size_t len)
{
    std::u16string out;
    if (!p)
        return out;
    out.reserve(len);
    for (std::size_t i = 0; i < len; ++i) {
        char32_t cp = static_cast<char32_t>(p[i]);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        AppendUtf16(out, cp);
    }
    return out;
}

static std::size_t WLen(const wchar_t* p)
{
    std::size_t n = 0;
    if (p)
        while (p[n])
            ++n;
    return n;
}

CString::CString(const char16_t* psz) : m_str(psz ? psz : u"") {}
// Zeros inside the given length are kept. A null pointer or a length of 0 or less gives an empty
// string.
CString::CString(const char16_t* pch, int nLength)
    : m_str(pch && nLength > 0 ? std::u16string(pch, static_cast<std::size_t>(nLength)) : std::u16string())
{
}
CString::CString(const wchar_t* psz) : m_str(AfxUtf32ToUtf16(psz, WLen(psz))) {}
CString::CString(const wchar_t* pch, int nLength)
    : m_str(nLength > 0 ? AfxUtf32ToUtf16(pch, static_cast<std::size_t>(nLength)) : std::u16string())
{
}
CString::CString(const char* psz) : m_str(psz ? AfxUtf8ToUtf16(psz) : std::u16string()) {}
CString::CString(const char* pch, int nLength)
    : m_str(pch && nLength > 0 ? AfxUtf8ToUtf16(std::string_view(pch, static_cast<std::size_t>(nLength)))
                               : std::u16string())
{
}
// A negative count gives an empty string.
CString::CString(char16_t ch, int nRepeat) : m_str(nRepeat > 0 ? static_cast<std::size_t>(nRepeat) : 0, ch) {}
CString::CString(const std::string& utf8) : m_str(AfxUtf8ToUtf16(utf8)) {}

CString& CString::operator=(const char16_t* psz)
{
    m_str = psz ? psz : u"";
    return *this;
}
CString& CString::operator=(const wchar_t* psz)
{
    m_str = AfxUtf32ToUtf16(psz, WLen(psz));
    return *this;
}
CString& CString::operator=(const char* psz)
{
    m_str = psz ? AfxUtf8ToUtf16(psz) : std::u16string();
    return *this;
}
CString& CString::operator=(char16_t ch)
{
    m_str.assign(1, ch);
    return *this;
}

void CString::ThrowBadIndex()
{
    AfxThrowInvalidArgException();
}

// Unlike operator[], an index out of range throws an invalid-argument exception.
void CString::SetAt(int i, char16_t ch)
{
    if (i < 0 || i >= GetLength())
        AfxThrowInvalidArgException();
    m_str[static_cast<std::size_t>(i)] = ch;
}

// The buffer only grows, and added units are zero; it never shrinks. The pointer stays valid only
// until the next change to the string.
LPTSTR CString::GetBuffer(int nMinBufLength)
{
    if (nMinBufLength > GetLength())
        m_str.resize(static_cast<std::size_t>(nMinBufLength));
    return m_str.data();
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    // A negative length counts as 0.
    m_str.resize(static_cast<std::size_t>(std::max(0, nNewLength)));
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // With -1 the length becomes the position of the first zero. For example, GetBuffer(10) on
    // "ab" followed by ReleaseBuffer() gives length 2. The length never grows here.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(AfxStrLen16(m_str.c_str()));
    m_str.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}

CString& CString::operator+=(const CString& s)
{
    m_str += s.m_str;
    return *this;
}
CString& CString::operator+=(const char16_t* psz)
{
    if (psz)
        m_str += psz;
    return *this;
}
CString& CString::operator+=(const wchar_t* psz)
{
    m_str += AfxUtf32ToUtf16(psz, WLen(psz));
    return *this;
}
CString& CString::operator+=(const char* psz)
{
    if (psz)
        m_str += AfxUtf8ToUtf16(psz);
    return *this;
}
CString& CString::operator+=(char16_t ch)
{
    m_str += ch;
    return *this;
}

// This compares code units. A character above U+FFFF, stored as surrogates D800..DFFF, therefore
// sorts before U+E000..U+FFFF.
int CString::Compare(const CString& s) const { return Sign(m_str.compare(s.m_str)); }

int CString::CompareNoCase(const CString& s) const
{
    // This uses Qt's case-insensitive compare, which does not depend on the locale.
    return Sign(QString::compare(ToQ(m_str), ToQ(s.m_str), Qt::CaseInsensitive));
}

// Qt's localeAwareCompare orders by the system locale, so results can differ between machines.
int CString::Collate(const CString& s) const { return Sign(QString::localeAwareCompare(ToQ(m_str), ToQ(s.m_str))); }

int CString::CollateNoCase(const CString& s) const
{
    // Both sides are case-folded before the locale-aware compare.
    return Sign(QString::localeAwareCompare(ToQ(m_str).toCaseFolded(), ToQ(s.m_str).toCaseFolded()));
}

CString CString::Left(int nCount) const
{
    if (nCount <= 0)
        return CString();
    // substr clamps the count, so Left(10) of "abc" is "abc".
    return CString(m_str.substr(0, static_cast<std::size_t>(nCount)));
}

CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const
{
    // A negative start counts as 0 and the count is clamped at the end. For example,
    // "abcdef".Mid(-2, 3) gives "abc".
    if (iFirst < 0)
        iFirst = 0;
    if (nCount <= 0 || iFirst >= GetLength())
        return CString();
    return CString(m_str.substr(static_cast<std::size_t>(iFirst), static_cast<std::size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    if (nCount <= 0)
        return CString();
    if (nCount >= GetLength())
        return *this;
    return CString(m_str.substr(m_str.size() - static_cast<std::size_t>(nCount)));
}

CString CString::SpanIncluding(const CString& set) const
{
    // This returns the leading run of characters found in set. An empty set gives an empty result.
    std::size_t n = m_str.find_first_not_of(set.m_str);
    return n == std::u16string::npos ? *this : CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(const CString& set) const
{
    // This returns the text before the first character found in set. An empty set returns the
    // whole string.
    std::size_t n = m_str.find_first_of(set.m_str);
    return n == std::u16string::npos ? *this : CString(m_str.substr(0, n));
}

CString CString::Tokenize(const CString& tokens, int& iStart) const
{
    if (iStart < 0 || iStart >= GetLength()) {
        iStart = -1;
        return CString();
    }
    // Leading delimiters are skipped. iStart moves past the delimiter that ends the token, or to
    // length + 1 at the end of the text, and the next call then reports the end with -1. For
    // example, "a,,b" with "," gives "a" (iStart 2), then "b" (iStart 5), then an empty string
    // with iStart -1.
    std::size_t from = m_str.find_first_not_of(tokens.m_str, static_cast<std::size_t>(iStart));
    if (from == std::u16string::npos) {
        iStart = -1;
        return CString();
    }
    std::size_t to = m_str.find_first_of(tokens.m_str, from);
    if (to == std::u16string::npos)
        to = m_str.size();
    iStart = static_cast<int>(std::min(to + 1, m_str.size() + 1));
    return CString(m_str.substr(from, to - from));
}

int CString::Find(char16_t ch, int iStart) const
{
    if (iStart < 0 || iStart >= GetLength())
        return -1;
    std::size_t p = m_str.find(ch, static_cast<std::size_t>(iStart));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const CString& sub, int iStart) const
{
    // The start may equal the length here, unlike Find for one character. An empty sub never
    // matches.
    if (iStart < 0 || iStart > GetLength())
        return -1;
    if (sub.IsEmpty())
        return -1;
    std::size_t p = m_str.find(sub.m_str, static_cast<std::size_t>(iStart));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char16_t ch) const
{
    std::size_t p = m_str.rfind(ch);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const CString& set) const
{
    std::size_t p = m_str.find_first_of(set.m_str);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(char16_t chOld, char16_t chNew)
{
    int n = 0;
    for (auto& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

// Matches are found left to right and never overlap: "aaa" with "aa" replaced by "b" gives "ba"
// and returns 1. The string is rebuilt only when something matched, and an empty strOld changes
// nothing.
int CString::Replace(const CString& strOld, const CString& strNew)
{
    if (strOld.IsEmpty())
        return 0;
    int n = 0;
    std::u16string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t p = m_str.find(strOld.m_str, pos);
        if (p == std::u16string::npos)
            break;
        out.append(m_str, pos, p - pos);
        out += strNew.m_str;
        pos = p + strOld.m_str.size();
        ++n;
    }
    if (n) {
        out.append(m_str, pos, std::u16string::npos);
        m_str.swap(out);
    }
    return n;
}

int CString::Remove(char16_t ch)
{
    auto it = std::remove(m_str.begin(), m_str.end(), ch);
    // The number of units removed is the tail that std::remove left behind.
    int n = static_cast<int>(m_str.end() - it);
    m_str.erase(it, m_str.end());
    return n;
}

int CString::Insert(int iIndex, char16_t ch)
{
    // The index is clamped, so an insert always lands inside or at the end. The new length is
    // returned.
    iIndex = std::clamp(iIndex, 0, GetLength());
    m_str.insert(static_cast<std::size_t>(iIndex), 1, ch);
    return GetLength();
}

int CString::Insert(int iIndex, const CString& s)
{
    iIndex = std::clamp(iIndex, 0, GetLength());
    m_str.insert(static_cast<std::size_t>(iIndex), s.m_str);
    return GetLength();
}

int CString::Delete(int iIndex, int nCount)
{
    if (iIndex < 0)
        iIndex = 0;
    // erase clamps the count at the end. A start past the end changes nothing.
    if (nCount > 0 && iIndex < GetLength())
        m_str.erase(static_cast<std::size_t>(iIndex), static_cast<std::size_t>(nCount));
    return GetLength();
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const CString& set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft()
{
    std::size_t i = 0;
    // Only the characters IsSpace accepts are trimmed here.
    while (i < m_str.size() && IsSpace(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(char16_t ch)
{
    std::size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch)
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(const CString& set)
{
    // An empty set removes nothing, and a text made only of set characters is cleared.
    std::size_t i = m_str.find_first_not_of(set.m_str);
    m_str.erase(0, i == std::u16string::npos ? m_str.size() : i);
    return *this;
}

// The result is a view into text's own storage, so it is valid only as long as text is.
std::u16string_view AfxTrimRight(std::u16string_view text)
{
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == u' ' || IsSpace(text[n - 1])))
        --n;
    return text.substr(0, n);
}

CString& CString::TrimRight()
{
    m_str.resize(AfxTrimRight(m_str).size());
    return *this;
}

CString& CString::TrimRight(char16_t ch)
{
    std::size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch)
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(const CString& set)
{
    // Nothing left outside the set means the string is cleared.
    std::size_t n = m_str.find_last_not_of(set.m_str);
    m_str.resize(n == std::u16string::npos ? 0 : n + 1);
    return *this;
}

CString& CString::MakeUpper()
{
    // The conversion goes through QString, covering all of Unicode and independent of the locale.
    m_str = FromQ(ToQ(m_str).toUpper());
    return *this;
}

CString& CString::MakeLower()
{
    m_str = FromQ(ToQ(m_str).toLower());
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

std::string CString::ToUtf8() const { return AfxUtf16ToUtf8(m_str); }
CString CString::FromUtf8(std::string_view utf8) { return CString(AfxUtf8ToUtf16(utf8)); }

// The input is decoded as UTF-8, but each byte that does not start valid UTF-8 is kept as U+DC00
// plus the byte instead of U+FFFD. AfxUtf16ToUtf8 writes such units back as the same bytes. A lone
// E9, for example, becomes U+DCE9 and then E9 again, so names round-trip exactly. An ASCII byte
// always decodes, so only U+DC80..U+DCFF are produced.
CString AfxFileNameToString(std::string_view in)
{
    const std::size_t n = in.size();
    std::u16string out;
    out.reserve(n);
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    auto cont = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = byte(i);
        char32_t cp = 0;
        std::size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(i + 1)) {
            cp = ((c & 0x1F) << 6) | (byte(i + 1) & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
            // An overlong or surrogate form keeps only its lead byte. Its continuation bytes then
            // match no lead pattern, so each one is kept as a byte in turn.
            len = cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : 3;
        } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
            len = cp < 0x10000 || cp > 0x10FFFF ? 0 : 4;
        }
        if (len == 0) {
            // Not UTF-8 from here: this byte is kept, and the next ones are looked at anew.
            out += static_cast<char16_t>(0xDC00 + c);
            ++i;
            continue;
        }
        i += len;
        AppendUtf16(out, cp);
    }
    return CString(std::move(out));
}

bool AfxHasForeignBytes(const CString& text)
{
    const std::u16string& s = text.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // The low half of a valid pair is skipped, so only a lone U+DC80..U+DCFF counts as a kept
        // byte.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            ++i;
        else if (u >= 0xDC80 && u <= 0xDCFF)
            return true;
    }
    return false;
}

namespace {
// Concatenation of any two things a CString takes: the left side converted, the right appended.
template <class L, class R>
CString Concat(const L& left, const R& right)
{
    // The left side goes through CString's own constructor, so any conversion it applies (UTF-8,
    // UTF-32, null as empty) applies here too.
    CString r(left);
    r += right;
    return r;
}
}  // namespace

CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
CString operator+(const CString& a, const char16_t* b) { return Concat(a, b); }
CString operator+(const char16_t* a, const CString& b) { return Concat(a, b); }
CString operator+(const CString& a, const wchar_t* b) { return Concat(a, b); }
CString operator+(const wchar_t* a, const CString& b) { return Concat(a, b); }
CString operator+(const CString& a, const char* b) { return Concat(a, b); }
CString operator+(const char* a, const CString& b) { return Concat(a, b); }
CString operator+(const CString& a, char16_t ch) { return Concat(a, ch); }
CString operator+(char16_t ch, const CString& a) { return Concat(ch, a); }

bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, const char16_t* b)
{
    // One walk over both (map keys are compared so at every look-up): b ends at its terminator, a may hold zeros.
    if (!b)
        return a.IsEmpty();
    const std::u16string& s = a.str();
    const std::size_t n = s.size();
    // The loop stops at the first difference or at b's terminator. A zero inside a therefore never
    // matches, so text holding zeros equals no C string. A null b equals only an empty string.
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != s[i] || b[i] == 0)
            return false;
    return b[n] == 0;
}
bool operator==(const char16_t* a, const CString& b) { return b == a; }
// The wide text is converted to UTF-16 first, then compared as whole strings.
bool operator==(const CString& a, const wchar_t* b) { return a == CString(b); }
bool operator==(const wchar_t* a, const CString& b) { return b == CString(a); }
bool operator==(const CString& a, const char* b) { return a == CString(b); }
bool operator==(const char* a, const CString& b) { return b == CString(a); }
// Only a string of exactly one unit can equal a character.
bool operator==(const CString& a, char16_t ch) { return a.GetLength() == 1 && a.str()[0] == ch; }
