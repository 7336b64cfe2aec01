// Rounding a double to decimals through its decimal digits.
#include "afx/AfxDecimalRound.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kDecimalPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The power of ten after the 'e' of a number in scientific form that ends at end (to_chars writes no terminator,
// so nothing past end is read); 0 when there is none.
int DecimalExponentOf(const char* e, const char* end)
{
    if (e >= end)
        return 0;
    const char* p = e + 1;
    if (p < end && *p == '+')
        ++p;
    int exponent = 0;
    std::from_chars(p, end, exponent);
    return exponent;
}

// The significant digits of |value| ("d.ddd…e±x" split) into digits, and the power of ten of the first digit.
int DecimalDigitsOf(double magnitude, int decimals, char* digits, int& count)
{
    char buf[64];
    // Fifteen significant digits first; they reach the digit after the last kept decimal below 10^(14 - decimals).
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const char* e = buf;
    while (e < r.ptr && *e != 'e')
        ++e;
    int exponent = DecimalExponentOf(e, r.ptr);
    if (exponent > 13 - decimals) {
        r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
        e = buf;
        while (e < r.ptr && *e != 'e')
            ++e;
        exponent = DecimalExponentOf(e, r.ptr);
    }
    count = 0;
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits[count++] = *p;
    return exponent;
}

} // namespace

double AfxRoundDecimal(double value, int decimals, AfxTie tie)
{
    if (!std::isfinite(value) || decimals > 15)
        return value;
    if (decimals < 0)
        decimals = 0;
    const double magnitude = std::fabs(value);
    const double scale = kDecimalPowers[decimals];
    // From 2^52 on a double has no fraction: nothing to round.
    if (magnitude * scale >= 4503599627370496.0)
        return value;
    // Far from a tie the nearest whole number of hundredths (or whatever unit) is plain: the decimal digits lie
    // within a few parts in 10^15 of the double, which cannot carry the scaled value across a half.
    const double scaled = magnitude * scale;
    const double fraction = scaled - std::floor(scaled);
    if (std::fabs(fraction - 0.5) > scaled * 1e-13 + 1e-12) {
        const double whole = fraction < 0.5 ? std::floor(scaled) : std::floor(scaled) + 1.0;
        return std::copysign(whole / scale, value);
    }
    char digits[40];
    int count = 0;
    const int exponent = DecimalDigitsOf(magnitude, decimals, digits, count);
    // Digit i stands for 10^(exponent - i); the last kept one is the digit for 10^-decimals.
    const int last = exponent + decimals;
    if (last < -1)
        return std::copysign(0.0, value);
    std::uint64_t whole = 0;
    for (int i = 0; i <= last; ++i)
        whole = whole * 10 + static_cast<std::uint64_t>(i < count ? digits[i] - '0' : 0);
    const int next = last + 1 < count ? digits[last + 1] - '0' : 0;
    bool restNonZero = false;
    for (int i = last + 2; i < count; ++i)
        restNonZero = restNonZero || digits[i] != '0';
    bool up = next > 5 || (next == 5 && restNonZero);
    if (next == 5 && !restNonZero)
        up = tie == AfxTie::AwayFromZero || (whole % 2) == 1;
    if (up)
        ++whole;
    return std::copysign(static_cast<double>(whole) / scale, value);
}
