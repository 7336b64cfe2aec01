// Text-file helpers of the common runtime: the character set of a file, decoding and splitting it into lines.
#include "hollix/ZanStrUtil.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "afx/AfxFileSafe.h"

#include "win32/CodePage.h"
#include "win32/PathUtil.h"

namespace {
// Lists of lines (groups, settings, names) are small; far beyond any of them is no list.
constexpr size_t kStringListMaxBytes = size_t(256) << 20;
} // namespace

namespace zanStrUtil {

bool IsValidUtf8(std::string_view bytes, bool* hasNonAscii)
{
    bool nonAscii = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        nonAscii = true;
        int n;
        uint32_t cp;
        // Lead bytes C0, C1 and F5 to FF are rejected straight away. n is the number of
        // continuation bytes that must follow the lead byte.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and its n continuation bytes need n + 1 bytes from p. A sequence cut off
        // at the end of the input is invalid.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Rejects overlong three-byte forms (below U+0800), UTF-16 surrogates, and four-byte
        // values outside U+10000 to U+10FFFF.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += n + 1;
    }
    // hasNonAscii is set only when the whole input is valid.
    if (hasNonAscii)
        *hasNonAscii = nonAscii;
    return true;
}

Encoding DetectEncoding(std::string_view bytes, UINT codePage)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return Encoding::Utf8;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return Encoding::Utf16LE;
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return Encoding::Utf16BE;
    // A byte-order mark outweighs the requested DOS code page. Only without a mark does the code
    // page choose cp850.
    if (codePage == ZAN_CP_DOS || codePage == 850 || codePage == CP_OEMCP)
        return Encoding::Cp850;
    bool nonAscii = false;
    // Pure ASCII falls through to cp1252, which decodes those bytes identically.
    if (IsValidUtf8(bytes, &nonAscii) && nonAscii)
        return Encoding::Utf8;
    return Encoding::Cp1252;
}

CString DecodeText(std::string_view bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            bytes.remove_prefix(3);
        return CodePageToString(CP_UTF8, bytes);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        // The first two bytes are dropped as the byte-order mark. An odd trailing byte is ignored
        // because out holds size / 2 units.
        if (bytes.size() >= 2)
            bytes.remove_prefix(2);
        std::u16string out(bytes.size() / 2, u'\0');
        const bool le = encoding == Encoding::Utf16LE;
        for (size_t i = 0; i < out.size(); ++i) {
            auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
            out[i] = static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
        }
        return CString(std::move(out));
    }
    case Encoding::Cp850:
        return CodePageToString(850, bytes);
    case Encoding::Cp1252:
    default:
        return CodePageToString(1252, bytes);
    }
}

bool NextLine(std::u16string_view text, size_t& pos, std::u16string_view& line, bool* ended)
{
    const size_t n = text.size();
    if (pos >= n)
        return false;
    size_t i = pos;
    while (i < n && text[i] != u'\r' && text[i] != u'\n')
        ++i;
    line = text.substr(pos, i - pos);
    if (ended)
        *ended = i < n;
    if (i < n) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < n ? text[i + 1] : 0;
        // Two different line-end characters in a row form one line end. Example: "a\r\n\r\nb"
        // yields "a", "", "b"; "a\n\nb" yields "a", "", "b" because "\n\n" is two ends.
        i += (next != c && (next == u'\r' || next == u'\n')) ? 2 : 1;
    }
    // A line end at the very end of the text moves pos to the size, so no empty last line follows.
    // An empty text yields no lines at all.
    pos = i;
    return true;
}

void SplitLines(std::u16string_view text, std::vector<CString>& lines)
{
    size_t pos = 0;
    std::u16string_view line;
    while (NextLine(text, pos, line))
        lines.emplace_back(line);
}

bool readStringlistFromFile(const CString& path, std::vector<CString>& lines, UINT codePage, Encoding* encoding)
{
    std::string bytes;
    // Only a regular file: a pipe or a device named here would never end.
    if (const int err = AfxReadRegularFile(MapWindowsPath(path).ToUtf8(), bytes, kStringListMaxBytes)) {
        // errno is set to the read's error code.
        errno = err; // the cause, for the caller's message
        return false;
    }
    Encoding enc = DetectEncoding(bytes, codePage);
    if (encoding)
        *encoding = enc;
    CString text = DecodeText(bytes, enc);
    // lines is cleared only after a successful read, so a failed read leaves the caller's list
    // untouched.
    lines.clear();
    SplitLines(text.View(), lines);
    return true;
}

bool isUnicodeFile(const CString& path)
{
    const int fd = AfxOpenRegularFile(MapWindowsPath(path).ToUtf8());
    if (fd < 0)
        return false;
    char head[2] = {0, 0};
    const ssize_t got = ::read(fd, head, 2);
    ::close(fd);
    return got == 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
}

CString GetSubStr(const CString& text, int n, char16_t separator)
{
    int start = 0;
    // `<=` admits a last empty part after a trailing separator. For "a;b;", n = 2 gives "". For
    // "a;b", n = 2 gives empty because start (4) passes the length (3).
    for (int part = 0; start <= text.GetLength(); ++part) {
        int end = text.Find(separator, start);
        if (end < 0)
            end = text.GetLength();
        if (part == n)
            return text.Mid(start, end - start);
        start = end + 1;
    }
    return CString();
}

} // namespace zanStrUtil

UINT getLanguageCodepage(const CString& language)
{
    CString lang = language;
    // The match is exact apart from case: "de" maps to 1252, "de-AT" gives 0.
    lang.MakeUpper();
    static const char16_t* const western[] = {u"DE", u"EN", u"FR", u"IT", u"ES", u"NL",
                                              u"PT", u"DA", u"SV", u"NO", u"FI", u"DEFAULT"};
    for (const char16_t* w : western)
        if (lang == w)
            return 1252;
    return 0;
}
