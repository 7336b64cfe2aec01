// Windows-1252 conversion tables and the single-byte decoding loop.
#include "afx/AfxCp1252.h"

#include <array>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::array<char16_t, 256> kTable = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
    return t;
}();

}  // namespace

const char16_t* AfxCp1252Table()
{
    return kTable.data();
}

void AfxDecodeSingleByte(const char16_t* table, const char* src, std::size_t n, char16_t* dst)
{
    // One load from the table per byte: text with umlauts defeats any branch on ASCII runs.
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = table[p[i]];
}

char16_t AfxCp1252ToUnicode(BYTE b)
{
    return kTable[b];
}

int AfxUnicodeToCp1252(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

std::u16string AfxCp1252Decode(std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    AfxDecodeSingleByte(kTable.data(), bytes.data(), bytes.size(), out.data());
    return out;
}

std::string AfxCp1252Encode(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        // A surrogate pair is one character and becomes one '?'.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        const int b = AfxUnicodeToCp1252(ch);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}
