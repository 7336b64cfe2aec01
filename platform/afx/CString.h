// CString: the suite's string, UTF-16 text with the MFC interface. Format/AppendFormat are
// printf-style with run-time type-checked arguments and never depend on the process locale.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "afx/AfxTypes.h"

class CString;

namespace afx_detail {

// One argument of Format, captured with its kind so that the conversion can be checked.
struct FormatArg
{
    enum Kind : std::uint8_t { Int, UInt, Double, Str16, Str8, Str32, Char, Pointer };
    Kind kind;
    std::uint8_t size;  // byte size of an integer argument (for %x/%u of negative values)
    union {
        long long i;
        unsigned long long u;
        double d;
        const char16_t* s16;
        const char* s8;
        const wchar_t* s32;
        const void* p;
    };
    std::size_t len;  // length of s16/s8 when known, else npos
};

template <class T>
FormatArg MakeFormatArg(const T& v);

std::u16string FormatImpl(std::u16string_view fmt, const FormatArg* args, std::size_t count);

}  // namespace afx_detail

class CString
{
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;

    CString(const char16_t* psz);
    CString(const char16_t* pch, int nLength);
    CString(const wchar_t* psz);  // UTF-32 on Linux
    CString(const wchar_t* pch, int nLength);
    CString(const char* psz);  // UTF-8
    CString(const char* pch, int nLength);
    CString(char16_t ch, int nRepeat = 1);
    CString(std::nullptr_t) {}
    explicit CString(std::u16string s) : m_str(std::move(s)) {}
    explicit CString(std::u16string_view s) : m_str(s) {}
    explicit CString(const std::string& utf8);

    CString& operator=(const char16_t* psz);
    CString& operator=(const wchar_t* psz);
    CString& operator=(const char* psz);
    CString& operator=(char16_t ch);

    // Access
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    char16_t GetAt(int i) const
    {
        if (static_cast<unsigned>(i) >= m_str.size())
            ThrowBadIndex();
        return m_str[static_cast<std::size_t>(i)];
    }
    void SetAt(int i, char16_t ch);
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    char16_t operator[](I i) const
    {
        return GetAt(static_cast<int>(i));
    }
    operator LPCTSTR() const { return m_str.c_str(); }
    LPCTSTR GetString() const { return m_str.c_str(); }

    // Direct buffer access as in MFC: write into GetBuffer, then ReleaseBuffer.
    LPTSTR GetBuffer(int nMinBufLength = 0);
    LPTSTR GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);

    // Concatenation
    CString& operator+=(const CString& s);
    CString& operator+=(const char16_t* psz);
    CString& operator+=(const wchar_t* psz);
    CString& operator+=(const char* psz);
    CString& operator+=(char16_t ch);
    CString& operator+=(char ch) { return *this += static_cast<char16_t>(static_cast<unsigned char>(ch)); }
    void Append(const CString& s) { m_str += s.m_str; }
    void AppendChar(char16_t ch) { m_str += ch; }

    // Comparison: Compare is ordinal, CompareNoCase folds case for every letter (a = A, ä = Ä),
    // Collate/CollateNoCase follow the user's locale.
    int Compare(const CString& s) const;
    int CompareNoCase(const CString& s) const;
    int Collate(const CString& s) const;
    int CollateNoCase(const CString& s) const;

    // Extraction
    CString Left(int nCount) const;
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(const CString& charSet) const;
    CString SpanExcluding(const CString& charSet) const;
    // Next token after iStart; iStart becomes -1 when there is none left.
    CString Tokenize(const CString& tokens, int& iStart) const;

    // Search: positions are 0-based, -1 when not found.
    int Find(char16_t ch, int iStart = 0) const;
    int Find(const CString& sub, int iStart = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const CString& charSet) const;

    // Changes
    int Replace(char16_t chOld, char16_t chNew);
    int Replace(const CString& strOld, const CString& strNew);
    int Remove(char16_t ch);
    int Insert(int iIndex, char16_t ch);
    int Insert(int iIndex, const CString& s);
    int Delete(int iIndex, int nCount = 1);
    CString& Trim();
    CString& Trim(char16_t ch);
    CString& Trim(const CString& charSet);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const CString& charSet);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const CString& charSet);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // printf-style formatting. Conversions: d i u x X o c s S f F e E g G p %, flags - + space # 0,
    // width and precision (also *), length modifiers h l ll I64 L are accepted and ignored: the
    // argument's own type decides. A string for a number, a number for %s, or too few arguments
    // throws CInvalidArgException.
    template <class... Args>
    void Format(const CString& fmt, const Args&... args)
    {
        const afx_detail::FormatArg a[] = {afx_detail::MakeFormatArg(args)..., afx_detail::FormatArg{}};
        m_str = afx_detail::FormatImpl(fmt.m_str, a, sizeof...(Args));
    }
    template <class... Args>
    void AppendFormat(const CString& fmt, const Args&... args)
    {
        const afx_detail::FormatArg a[] = {afx_detail::MakeFormatArg(args)..., afx_detail::FormatArg{}};
        m_str += afx_detail::FormatImpl(fmt.m_str, a, sizeof...(Args));
    }
    // Returns the formatted text (for use in expressions).
    template <class... Args>
    static CString Formatted(const CString& fmt, const Args&... args)
    {
        CString s;
        s.Format(fmt, args...);
        return s;
    }

    // Conversions
    std::string ToUtf8() const;
    static CString FromUtf8(std::string_view utf8);
    const std::u16string& str() const { return m_str; }
    std::u16string& str() { return m_str; }
    std::u16string_view View() const { return m_str; }

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char16_t* b);
    friend CString operator+(const char16_t* a, const CString& b);
    friend CString operator+(const CString& a, const wchar_t* b);
    friend CString operator+(const wchar_t* a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char16_t ch);
    friend CString operator+(char16_t ch, const CString& a);

private:
    [[noreturn]] static void ThrowBadIndex();

    std::u16string m_str;
};

// Comparisons are ordinal (as MFC's operators are).
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char16_t* b);
bool operator==(const char16_t* a, const CString& b);
bool operator==(const CString& a, const wchar_t* b);
bool operator==(const wchar_t* a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator==(const CString& a, char16_t ch);
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char16_t* b) { return !(a == b); }
inline bool operator!=(const char16_t* a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
inline bool operator!=(const wchar_t* a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, char16_t ch) { return !(a == ch); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }

template <>
struct std::hash<CString>
{
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// Test frameworks print a CString as its UTF-8 text.
void PrintTo(const CString& s, std::ostream* os);

// The text without the trailing white space that CString::TrimRight drops.
std::u16string_view AfxTrimRight(std::u16string_view text);
// Length of a terminated UTF-16 text.
std::size_t AfxStrLen16(const char16_t* psz);
std::u16string AfxUtf8ToUtf16(std::string_view utf8);
std::string AfxUtf16ToUtf8(std::u16string_view utf16);
std::u16string AfxUtf32ToUtf16(const wchar_t* psz, std::size_t len);

namespace afx_detail {

template <class T>
FormatArg MakeFormatArg(const T& v)
{
    using D = std::decay_t<T>;
    FormatArg a{};
    a.len = std::string::npos;
    if constexpr (std::is_same_v<D, CString>) {
        a.kind = FormatArg::Str16;
        a.s16 = v.GetString();
        a.len = static_cast<std::size_t>(v.GetLength());
    } else if constexpr (std::is_same_v<D, std::u16string>) {
        a.kind = FormatArg::Str16;
        a.s16 = v.c_str();
        a.len = v.size();
    } else if constexpr (std::is_same_v<D, std::string>) {
        a.kind = FormatArg::Str8;
        a.s8 = v.c_str();
        a.len = v.size();
    } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
        a.kind = FormatArg::Str16;
        a.s16 = v;
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        a.kind = FormatArg::Str8;
        a.s8 = v;
    } else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
        a.kind = FormatArg::Str32;
        a.s32 = v;
    } else if constexpr (std::is_same_v<D, char16_t> || std::is_same_v<D, wchar_t> || std::is_same_v<D, char>) {
        a.kind = FormatArg::Char;
        a.size = sizeof(D);
        a.u = static_cast<unsigned long long>(static_cast<std::make_unsigned_t<D>>(v));
    } else if constexpr (std::is_same_v<D, bool>) {
        a.kind = FormatArg::Int;
        a.size = sizeof(int);
        a.i = v ? 1 : 0;
    } else if constexpr (std::is_enum_v<D>) {
        a.kind = FormatArg::Int;
        a.size = sizeof(D);
        a.i = static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        a.kind = FormatArg::Int;
        a.size = sizeof(D);
        a.i = static_cast<long long>(v);
    } else if constexpr (std::is_integral_v<D>) {
        a.kind = FormatArg::UInt;
        a.size = sizeof(D);
        a.u = static_cast<unsigned long long>(v);
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = FormatArg::Double;
        a.d = static_cast<double>(v);
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        a.kind = FormatArg::Pointer;
        a.p = static_cast<const void*>(v);
    } else {
        static_assert(sizeof(D) == 0, "CString::Format: unsupported argument type");
    }
    return a;
}

}  // namespace afx_detail
