// German number texts for users: formatting with grouping and parsing of typed input.
#include "afx/AfxGermanNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "afx/AfxDecimalRound.h"

namespace {

// 10^0 to 10^19, every power of ten a 64-bit number holds.
constexpr std::array<uint64_t, 20> kPowersOfTen = [] {
    std::array<uint64_t, 20> powers{};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
        p = power;
        power *= 10; // wraps after the last, unused
    }
    return powers;
}();

// The value times 10^decimals rounded to a whole number as "%.*f" rounds it (half to even, as the C library rounds
// an exact half), for up to three decimals of a finite value below 2^62 after scaling: the value is a whole number
// of 53 bits times a power of two, so times 10^decimals it is a whole number of at most 63 bits times that power,
// and the rounding is a shift and a look at the bits shifted out. False when the value does not allow it.
inline bool ScaledWhole(double value, int decimals, uint64_t& n)
{
    if (decimals > 3)
        return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF)
        return false; // no number
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // value = mantissa x 2^exponent
    const uint64_t mantissa = biased ? fraction | (uint64_t{1} << 52) : fraction;
    const int exponent = (biased ? biased : 1) - 1075;
    const uint64_t scaled = mantissa * kPowersOfTen[decimals]; // below 2^63
    n = 0;
    if (exponent >= 0) {
        if (exponent > 10 || (scaled >> (62 - exponent)) != 0)
            return false;
        n = scaled << exponent;
    } else if (exponent > -64) {
        const int shift = -exponent;
        n = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (n & 1)))
            ++n;
    } // else below 2^-64 x 2^63: under a half, n stays 0
    return true;
}

constexpr const auto& kDigitPairs = kAfxDigitPairs;

// The number of decimal digits of n (1 for 0): from its bit length, which gives the count or one more.
int DigitCount(uint64_t n)
{
    const uint64_t m = n | 1; // as many digits as n, and 1 for 0
    const int bits = 64 - __builtin_clzll(m);
    const int guess = (bits * 1233) >> 12; // bits x log10(2), rounded down
    return guess + (m >= kPowersOfTen[static_cast<size_t>(guess)] ? 1 : 0);
}

// The digits of n (below 1000) as three digits ending at o; o moved to their start.
inline char* PutThree(char* o, unsigned n)
{
    o -= 3;
    o[0] = static_cast<char>('0' + n / 100);
    std::memcpy(o + 1, kDigitPairs + 2 * (n % 100), 2);
    return o;
}

// The number n / 10^Decimals at out: sign, the whole digits with Group between groups of three (none for 0), the
// Point and the decimals. Its length. Written from the right, straight to its place.
template <int Decimals, char Group, char Point>
__attribute__((always_inline)) inline size_t PutScaledOf(uint64_t n, bool negative, char* out)
{
    constexpr uint64_t scale = kPowersOfTen[Decimals];
    uint64_t whole = n / scale;
    const unsigned part = static_cast<unsigned>(n % scale);
    const size_t digits = static_cast<size_t>(DigitCount(whole));
    const size_t length = (negative ? 1u : 0u) + digits + (Group ? (digits - 1) / 3 : 0u) +
                          (Decimals > 0 ? 1u + static_cast<size_t>(Decimals) : 0u);
    char* o = out + length;
    if constexpr (Decimals == 3) {
        o = PutThree(o, part);
    } else if constexpr (Decimals == 2) {
        o -= 2;
        std::memcpy(o, kDigitPairs + 2 * part, 2);
    } else if constexpr (Decimals == 1) {
        *--o = static_cast<char>('0' + part);
    }
    if constexpr (Decimals > 0)
        *--o = Point;
    if constexpr (Group != 0) {
        for (; whole >= 1000; whole /= 1000) {
            o = PutThree(o, static_cast<unsigned>(whole % 1000));
            *--o = Group;
        }
    }
    o = AfxPutDigits(o, whole);
    if (negative)
        *--o = '-';
    return length;
}

// The same for decimals 0 to 3, each in code of its own.
template <char Group, char Point>
__attribute__((always_inline)) inline size_t PutScaled(uint64_t n, int decimals, bool negative, char* out)
{
    switch (decimals) {
    case 0:
        return PutScaledOf<0, Group, Point>(n, negative, out);
    case 1:
        return PutScaledOf<1, Group, Point>(n, negative, out);
    case 2:
        return PutScaledOf<2, Group, Point>(n, negative, out);
    default:
        return PutScaledOf<3, Group, Point>(n, negative, out);
    }
}

} // namespace

size_t AfxFixedChars(double value, int decimals, char* out)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 60)
        decimals = 60;
    uint64_t n = 0;
    if (ScaledWhole(value, decimals, n))
        return PutScaled<0, '.'>(n, decimals, std::signbit(value), out);
    // The general conversion (to_chars is that of printf, without the locale and the format parsing).
    const std::to_chars_result r =
        std::to_chars(out, out + kAfxGermanNumberMax, value, std::chars_format::fixed, decimals);
    if (r.ec == std::errc())
        return static_cast<size_t>(r.ptr - out);
    const int count = std::snprintf(out, kAfxGermanNumberMax, "%.*f", decimals, value);
    return count > 0 ? std::min(static_cast<size_t>(count), kAfxGermanNumberMax - 1) : 0;
}

namespace {

// Digits with a decimal point (sign, whole digits, '.', decimals: as %.*f writes them) in the German form at out;
// its length.
size_t GermanOfFixed(const char* p, const char* end, char* out)
{
    char* o = out;
    if (p < end && *p == '-')
        *o++ = *p++;
    const char* point = p;
    while (point < end && *point != '.' && *point != ',')
        ++point;
    const size_t whole = static_cast<size_t>(point - p);
    for (size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            *o++ = '.';
        *o++ = p[i];
    }
    if (point < end && point + 1 < end) {
        *o++ = ',';
        for (const char* f = point + 1; f < end; ++f)
            *o++ = *f;
    }
    return static_cast<size_t>(o - out);
}

} // namespace

size_t AfxGermanNumberChars(double value, int decimals, char* out)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 60)
        decimals = 60;
    if (!std::isfinite(value)) {
        out[0] = '0';
        return 1;
    }
    uint64_t n = 0;
    if (ScaledWhole(value, decimals, n))
        return PutScaled<'.', ','>(n, decimals, std::signbit(value), out);
    // The digits as %.*f gives them in the C locale: sign, whole digits, '.', decimals.
    char buf[kAfxGermanNumberMax];
    return GermanOfFixed(buf, buf + AfxFixedChars(value, decimals, buf), out);
}

size_t AfxShownNumberChars(double value, int decimals, bool german, char* out)
{
    if (decimals < 0)
        decimals = 0;
    if (!std::isfinite(value) || decimals > 15)
        return german ? AfxGermanNumberChars(value, decimals, out) : AfxFixedChars(value, decimals, out);
    const double rounded = AfxRoundDecimal(value, decimals, AfxTie::AwayFromZero);
    // Where the decimals reach past the digits a double holds, they are its shortest digits that give it back,
    // zeros after them: 99999999999999,9 with three decimals is ...,900, not the ...,906 of its binary value.
    if (std::fabs(rounded) * static_cast<double>(kPowersOfTen[static_cast<size_t>(decimals)]) >= 9007199254740992.0) {
        char buf[kAfxGermanNumberMax];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf - 24, rounded, std::chars_format::fixed);
        if (r.ec == std::errc()) {
            char* end = r.ptr;
            const char* point = std::find(buf, end, '.');
            const int has = point == end ? 0 : static_cast<int>(end - point - 1);
            if (has <= decimals) {
                if (point == end && decimals > 0)
                    *end++ = '.';
                for (int i = has; i < decimals; ++i)
                    *end++ = '0';
                if (german)
                    return GermanOfFixed(buf, end, out);
                std::memcpy(out, buf, static_cast<size_t>(end - buf));
                return static_cast<size_t>(end - buf);
            }
        }
    }
    return german ? AfxGermanNumberChars(rounded, decimals, out) : AfxFixedChars(rounded, decimals, out);
}

CString AfxShownNumber(double value, int decimals, bool german)
{
    char buf[kAfxGermanNumberMax];
    const size_t n = AfxShownNumberChars(value, decimals, german, buf);
    return CString(std::u16string(buf, buf + n));
}

CString AfxFormatGermanNumber(double value, int decimals)
{
    char buf[kAfxGermanNumberMax];
    const size_t n = AfxGermanNumberChars(value, decimals, buf);
    return CString(std::u16string(buf, buf + n));
}

CString AfxFormatGermanNumberTrimmed(double value, int maxDecimals)
{
    CString text = AfxFormatGermanNumber(value, maxDecimals);
    if (text.Find(u',') < 0)
        return text;
    int end = text.GetLength();
    while (end > 0 && text[end - 1] == u'0')
        --end;
    if (end > 0 && text[end - 1] == u',')
        --end;
    text = text.Left(end);
    return text == u"-0" ? CString(u"0") : text;
}

bool AfxParseGermanNumber(const CString& input, double& out, CString* why)
{
    CString text(input);
    text.Trim();
    if (text.IsEmpty())
        return false;
    std::string ascii;
    int i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        if (text[0] == u'-')
            ascii += '-';
        i = 1;
    }
    const int comma = text.Find(u',');
    if (comma >= 0 && text.Find(u',', comma + 1) >= 0)
        return false;
    const int wholeEnd = comma >= 0 ? comma : text.GetLength();
    // The whole part: digits, with points either grouping (every group after the first three digits long) or,
    // without a comma, one decimal point.
    int points = 0;
    bool grouping = true;
    int groupLength = 0;
    int firstGroup = -1;
    for (int k = i; k < wholeEnd; ++k) {
        const char16_t c = text[k];
        if (c == u'.') {
            if (firstGroup < 0)
                firstGroup = groupLength;
            else if (groupLength != 3)
                grouping = false;
            if (groupLength == 0)
                return false;
            ++points;
            groupLength = 0;
        } else if (c >= u'0' && c <= u'9') {
            ++groupLength;
        } else {
            return false;
        }
    }
    if (points > 0) {
        if (groupLength != 3 || firstGroup > 3 || firstGroup == 0)
            grouping = false;
        if (!grouping) {
            if (comma >= 0 || points > 1)
                return false;
        }
    }
    bool sawDigit = false;
    for (int k = i; k < wholeEnd; ++k) {
        const char16_t c = text[k];
        if (c == u'.') {
            if (!grouping)
                ascii += '.';
        } else {
            ascii += static_cast<char>(c);
            sawDigit = true;
        }
    }
    if (comma >= 0) {
        ascii += '.';
        for (int k = comma + 1; k < text.GetLength(); ++k) {
            const char16_t c = text[k];
            if (c < u'0' || c > u'9')
                return false;
            ascii += static_cast<char>(c);
            sawDigit = true;
        }
    }
    if (!sawDigit)
        return false;
    // Significant digits: from the first digit that is not 0 to the last that is not 0.
    int firstSignificant = -1, lastSignificant = -1, position = 0;
    for (const char c : ascii) {
        if (c < '0' || c > '9')
            continue;
        if (c != '0') {
            if (firstSignificant < 0)
                firstSignificant = position;
            lastSignificant = position;
        }
        ++position;
    }
    const int significant = firstSignificant < 0 ? 0 : lastSignificant - firstSignificant + 1;
    if (significant > kAfxNumberDigits) {
        if (why != nullptr)
            *why = CString::Formatted(u"Die Zahl hat %d gültige Stellen; ein Zahlenfeld hält höchstens %d.",
                                      significant, kAfxNumberDigits);
        return false;
    }
    double v = 0;
    const char* first = ascii.c_str();
    const char* last = first + ascii.size();
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    out = v;
    return true;
}
