// Single-byte code pages by table (deterministic, every byte defined as on Windows) and UTF-8.
#include "win32/CodePage.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <cstring>

#include "afx/AfxCp1252.h"
#include "afx/AfxUtf8.h"
#include "win32/CodePageTable.h"
#include "win32/WinError.h"

namespace {

// cp850's upper half (0x80..0xFF); its lower half is ASCII with the control characters as they are. cp1252 is
// the afx table.
// clang-format off
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

enum class Page { Cp1252, Cp850, Utf8, None };

Page PageOf(UINT codePage)
{
    // The code page is chosen by number alone: CP_ACP always means cp1252 and CP_OEMCP always
    // cp850, whatever the system settings. Any other page is None, which the public functions
    // refuse or answer with null, zero or an empty result.
    switch (codePage) {
    case CP_ACP:
    case 1252:
        return Page::Cp1252;
    case CP_OEMCP:
    case 850:
        return Page::Cp850;
    case CP_UTF8:
        return Page::Utf8;
    default:
        return Page::None;
    }
}

// Built at compile time: each byte below 0x80 stands for the character of the same value, and the
// upper half comes from kCp850High.
constexpr std::array<char16_t, 256> kCp850 = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = b < 0x80 ? static_cast<char16_t>(b) : kCp850High[b - 0x80];
    return t;
}();

// Byte -> character of a single-byte page: its table of 256.
const char16_t* DecodeTable(Page page)
{
    // Any page other than Cp1252 gets the cp850 table, so callers pass only the two single-byte
    // pages.
    return page == Page::Cp1252 ? AfxCp1252Table() : kCp850.data();
}

// Character -> byte of a single-byte page, -1 where the page has none: one table entry per character.
using EncodeTable = std::array<short, 0x10000>;

// There is one entry per UTF-16 unit, 65536 shorts, which is why it lives on the heap. Entries
// start at -1 and each byte is written at its character. Where two bytes decode to the same
// character, the higher byte wins, because it is written last.
std::unique_ptr<EncodeTable> MakeEncodeTable(const char16_t* decode)
{
    auto rev = std::make_unique<EncodeTable>();
    rev->fill(-1);
    for (int b = 0; b < 256; ++b)
        (*rev)[decode[b]] = static_cast<short>(b);
    return rev;
}

const EncodeTable& EncodeTableOf(Page page)
{
    // Each table is built once, on the first call that asks for either page, and lives for the
    // whole process.
    static const std::unique_ptr<EncodeTable> cp1252 = MakeEncodeTable(AfxCp1252Table());
    static const std::unique_ptr<EncodeTable> cp850 = MakeEncodeTable(kCp850.data());
    return page == Page::Cp1252 ? *cp1252 : *cp850;
}

int CharToByte(Page page, char16_t c)
{
    return EncodeTableOf(page)[c];
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Strict UTF-8 decoding; false at the first malformed sequence.
bool DecodeUtf8Strict(std::string_view in, std::u16string& out)
{
    // Decoding leniently and then encoding back shows a malformed input, because its bytes change.
    // A lone "\xC3" decodes to U+FFFD, which re-encodes as three different bytes, so the result is
    // false. A genuine U+FFFD in the input survives the round trip.
    std::u16string strict = AfxUtf8ToUtf16(in);
    // The lenient decoder turns malformed input into U+FFFD; a U+FFFD that was not in the input tells.
    std::string back = AfxUtf16ToUtf8(strict);
    if (back != in)
        return false;
    out = std::move(strict);
    return true;
}

// Character -> byte through the page's table into dst, at most max bytes; a character without a byte (a
// surrogate pair is one character) becomes def and sets used. The number of bytes written.
size_t EncodeInto(Page page, std::u16string_view in, char def, char* dst, size_t max, bool& used)
{
    const EncodeTable* table = nullptr;
    size_t n = 0;
    for (size_t i = 0; i < in.size() && n < max; ++i) {
        // Runs of ASCII, the same byte in both pages, without the table.
        const size_t k = AfxNarrowAscii(in.data() + i, std::min(in.size() - i, max - n), dst + n);
        i += k;
        n += k;
        if (i == in.size() || n == max)
            break;
        // The table is fetched only when a non-ASCII unit appears, so all-ASCII text never builds
        // the encode tables.
        if (!table)
            table = &EncodeTableOf(page);
        const char16_t c = in[i];
        const int b = (*table)[c];
        if (b >= 0) {
            dst[n++] = static_cast<char>(b);
            continue;
        }
        // A surrogate pair with no byte is consumed whole and yields a single def. A lone
        // surrogate also yields one def.
        if (IsHigh(c) && i + 1 < in.size() && IsLow(in[i + 1]))
            ++i;
        dst[n++] = def;
        used = true;
    }
    return n;
}

// The whole text into out (replaced); true when def was used.
bool EncodeSingleByte(Page page, std::u16string_view in, char def, std::string& out)
{
    // Each UTF-16 unit gives at most one byte, so in.size() bytes suffice. The string is then cut
    // to the count written; for example, "a" plus a pair with no byte gives 2 bytes from 3 units.
    out.resize(in.size());
    bool usedDefault = false;
    out.resize(EncodeInto(page, in, def, out.data(), in.size(), usedDefault));
    return usedDefault;
}

// Returns 0 because that is the failure result of both conversion functions; the reason is left
// for GetLastError.
int Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

} // namespace

const char16_t* SingleByteCodePageTable(UINT codePage)
{
    const Page page = PageOf(codePage);
    return page == Page::Cp1252 || page == Page::Cp850 ? DecodeTable(page) : nullptr;
}

// The pointer is to 65536 entries indexed by UTF-16 unit, each -1 or a byte, valid for the life of
// the process. UTF-8 and unknown pages give null.
const short* SingleByteEncodeTable(UINT codePage)
{
    const Page page = PageOf(codePage);
    return page == Page::Cp1252 || page == Page::Cp850 ? EncodeTableOf(page).data() : nullptr;
}

bool IsCodePageSupported(UINT codePage)
{
    return PageOf(codePage) != Page::None;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst)
{
    Page page = PageOf(codePage);
    // A length of 0 or below -1, a negative buffer size, or a buffer size without a buffer is
    // refused. A buffer size of 0 asks only for the needed length.
    if (page == Page::None || !src || cbSrc == 0 || cbSrc < -1 || cchDst < 0 || (cchDst > 0 && !dst))
        return Fail(ERROR_INVALID_PARAMETER);
    // With -1, the terminating NUL is counted and converted too, so "ab" gives 3.
    std::string_view in(src, cbSrc == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbSrc));
    if (page != Page::Utf8) {
        // One character per byte: straight into the caller's buffer.
        if (in.size() > static_cast<size_t>(INT_MAX))
            return Fail(ERROR_INVALID_PARAMETER);
        if (cchDst == 0)
            return static_cast<int>(in.size());
        if (in.size() > static_cast<size_t>(cchDst))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        AfxDecodeSingleByte(DecodeTable(page), in.data(), in.size(), dst);
        return static_cast<int>(in.size());
    }
    // The UTF-8 length is unknown until decoding, so the text is decoded into a temporary first,
    // even for a size query. Flags other than MB_ERR_INVALID_CHARS are ignored.
    std::u16string out;
    {
        if (flags & MB_ERR_INVALID_CHARS) {
            if (!DecodeUtf8Strict(in, out))
                return Fail(ERROR_NO_UNICODE_TRANSLATION);
        } else {
            // Without the strict flag, malformed bytes come out as whatever the lenient decoder
            // produces (U+FFFD) rather than failing.
            out = AfxUtf8ToUtf16(in);
        }
    }
    if (cchDst == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchDst))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst, LPCSTR defaultChar,
                        BOOL* usedDefaultChar)
{
    Page page = PageOf(codePage);
    if (page == Page::None || !src || cchSrc == 0 || cchSrc < -1 || cbDst < 0 || (cbDst > 0 && !dst))
        return Fail(ERROR_INVALID_PARAMETER);
    std::u16string_view in(src, cchSrc == -1 ? AfxStrLen16(src) + 1 : static_cast<size_t>(cchSrc));
    std::string out;
    bool usedDefault = false;
    // The scan only detects unpaired surrogates. WC_ERR_INVALID_CHARS turns one into a failure;
    // without that flag it is reported through usedDefaultChar, and defaultChar plays no part for
    // UTF-8.
    if (page == Page::Utf8) {
        for (size_t i = 0; i < in.size(); ++i) {
            bool pair = IsHigh(in[i]) && i + 1 < in.size() && IsLow(in[i + 1]);
            if (pair) {
                ++i;
            } else if (IsHigh(in[i]) || IsLow(in[i])) {
                if (flags & WC_ERR_INVALID_CHARS)
                    return Fail(ERROR_NO_UNICODE_TRANSLATION);
                usedDefault = true;
            }
        }
        out = AfxUtf16ToUtf8(in);
    } else {
        // One default character per character that has no byte; a surrogate pair is one character.
        usedDefault = EncodeSingleByte(page, in, defaultChar ? *defaultChar : '?', out);
    }
    // The flag is written before the size checks, so it is set even on a size query and on
    // ERROR_INSUFFICIENT_BUFFER.
    if (usedDefaultChar)
        *usedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbDst == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbDst))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(dst, out.data(), out.size());
    return static_cast<int>(out.size());
}

CString CodePageToString(UINT codePage, std::string_view bytes)
{
    if (bytes.empty())
        return CString();
    // One unit per byte is always enough: a single-byte page gives exactly one, and UTF-8 never
    // gives more units than bytes. A failed conversion returns 0 and so an empty string.
    std::u16string out(bytes.size(), u'\0');
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                static_cast<int>(out.size()));
    out.resize(static_cast<size_t>(n));
    return CString(std::move(out));
}

// Every C0 control, including tab and newline, as well as DEL and the C1 range, becomes U+FFFD.
// The length therefore stays the same and nothing invisible remains.
CString CodePageToVisibleString(UINT codePage, std::string_view bytes)
{
    std::u16string text = CodePageToString(codePage, bytes).str();
    for (char16_t& c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = u'\uFFFD';
    return CString(std::move(text));
}

// Empty text returns empty with the flag false. For UTF-8 the text is converted in two calls,
// first asking for the size and then filling. The flag comes from the first call, where for UTF-8
// it means an unpaired surrogate.
std::string StringToCodePage(UINT codePage, const CString& text, bool* usedDefaultChar, char defaultChar)
{
    if (usedDefaultChar)
        *usedDefaultChar = false;
    if (text.IsEmpty())
        return std::string();
    const Page page = PageOf(codePage);
    if (page == Page::Cp1252 || page == Page::Cp850) {
        // One pass straight into the result: the text is as long as the bytes it gives, or longer.
        std::string out;
        const bool used = EncodeSingleByte(page, text.str(), defaultChar, out);
        if (usedDefaultChar)
            *usedDefaultChar = used;
        return out;
    }
    // WideCharToMultiByte takes the default as a string, of which it reads only the first byte.
    const char def[2] = {defaultChar, 0};
    BOOL used = FALSE;
    int n = WideCharToMultiByte(codePage, 0, text.GetString(), text.GetLength(), nullptr, 0, def, &used);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.GetString(), text.GetLength(), out.data(), n, def, nullptr);
    if (usedDefaultChar)
        *usedDefaultChar = used != FALSE;
    return out;
}

// Appends to out instead of replacing it. For UTF-8 the scan stops at the first unpaired
// surrogate, since only whether one exists is returned. An unknown page appends nothing and
// returns false.
bool AppendToCodePage(UINT codePage, std::u16string_view text, std::string& out, char defaultChar)
{
    const Page page = PageOf(codePage);
    bool used = false;
    if (page == Page::Utf8) {
        for (size_t i = 0; i < text.size() && !used; ++i)
            if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]))
                ++i;
            else
                used = IsHigh(text[i]) || IsLow(text[i]);
        AfxAppendUtf8(out, text);
    } else if (page != Page::None) {
        // At most one byte per unit: written in place, then cut to what pairs of units left.
        const size_t start = out.size();
        out.resize(start + text.size());
        out.resize(start + EncodeInto(page, text, defaultChar, out.data() + start, text.size(), used));
    }
    return used;
}

size_t EncodeToCodePage(UINT codePage, std::u16string_view text, char* dst, size_t max, char defaultChar,
                        bool* usedDefaultChar)
{
    const Page page = PageOf(codePage);
    bool used = false;
    // Only single-byte pages are encoded: UTF-8 and unknown pages write nothing and return 0. Text
    // beyond max bytes is cut off.
    const size_t n =
        page == Page::Cp1252 || page == Page::Cp850 ? EncodeInto(page, text, defaultChar, dst, max, used) : 0;
    if (usedDefaultChar)
        *usedDefaultChar = used;
    return n;
}

// Each distinct character that has no byte is listed once, in the order first met, and a surrogate
// pair is kept together as one character. UTF-8 and unknown pages return empty.
CString UnmappableChars(UINT codePage, const CString& text)
{
    CString result;
    Page page = PageOf(codePage);
    if (page == Page::None || page == Page::Utf8)
        return result;
    const std::u16string& s = text.str();
    for (size_t i = 0; i < s.size(); ++i) {
        if (CharToByte(page, s[i]) >= 0)
            continue;
        CString ch(s[i]);
        if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1]))
            ch += s[++i];
        // Find searches for a substring, which prevents duplicates here because each entry is one
        // unit or one whole pair.
        if (result.Find(ch) < 0)
            result += ch;
    }
    return result;
}
