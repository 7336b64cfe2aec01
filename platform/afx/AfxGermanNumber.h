// Numbers as German users type and read them: decimal comma, points between groups of three digits. Neither
// function depends on the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "afx/CString.h"

// "1.234.567,89" for (1234567.891, 2); "-0,00" for (-0.001, 2). Fewer than 0 decimals count as 0.
CString AfxFormatGermanNumber(double value, int decimals);
// The same characters (ASCII) written to out, which holds kAfxGermanNumberMax; their number.
inline constexpr size_t kAfxGermanNumberMax = 512;
size_t AfxGermanNumberChars(double value, int decimals, char* out);
// The characters "%.*f" gives in the C locale (point, no groups; "nan", "inf" as the C library writes them),
// written to out, which holds kAfxGermanNumberMax; their number. Decimals as in AfxFormatGermanNumber.
size_t AfxFixedChars(double value, int decimals, char* out);
// A number as users are shown it: rounded at the decimals as the decimal number it stands for, halves away from
// zero as money is rounded (AfxRoundDecimal: 0,125 -> "0,13", 2,335 -> "2,34", 12,345 -> "12,35"; -0,001 ->
// "-0,00"), with the digits the double holds (where the decimals reach past them, zeros follow:
// 99999999999999,9 with three decimals is "99.999.999.999.999,900"). German as AfxFormatGermanNumber writes it, or
// with a decimal point and no groups ("1234.50"). Decimals from 0 to 15; more as AfxFormatGermanNumber or
// AfxFixedChars write them.
CString AfxShownNumber(double value, int decimals, bool german = true);
// The same characters (ASCII) written to out, which holds kAfxGermanNumberMax; their number.
size_t AfxShownNumberChars(double value, int decimals, bool german, char* out);
// As AfxFormatGermanNumber with at most maxDecimals decimals, trailing zeros (and a bare comma) left off:
// 12.5 -> "12,5", 1234 -> "1.234", 0.125 -> "0,125".
CString AfxFormatGermanNumberTrimmed(double value, int maxDecimals);
// What a user typed into a number field: "1.234,56", "12,5", "-3", "+1.000", " 7 ". Points must stand between
// groups of three digits before the comma ("1.234"); a text without a comma whose one point does not group
// ("12.5") reads the point as the decimal separator. Anything else (letters, two commas, "1.23,4", an empty
// text) is no number: false, and out stays as it was.
// A number of more significant digits than a double keeps of any decimal number (kAfxNumberDigits) is refused
// too, rather than rounded without a word ("123456789012,34567891"); then why, when given, says so, naming the
// bound (for other refusals why is left empty: the caller says what it expects).
bool AfxParseGermanNumber(const CString& text, double& out, CString* why = nullptr);
// The significant digits a number field keeps.
inline constexpr int kAfxNumberDigits = 15;

// The two digits of every number below 100, "00" to "99", one after the other.
inline constexpr char kAfxDigitPairs[] = "0001020304050607080910111213141516171819202122232425262728293031323334353637383940"
                                         "4142434445464748495051525354555657585960616263646566676869707172737475767778798081"
                                         "828384858687888990919293949596979899";
static_assert(sizeof kAfxDigitPairs == 201);

// The digits of n ending at end, without zeros in front ("0" for 0), two at a time from the right; their start.
inline char* AfxPutDigits(char* end, uint64_t n)
{
    for (; n >= 100; n /= 100) {
        end -= 2;
        std::memcpy(end, kAfxDigitPairs + 2 * (n % 100), 2);
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, kAfxDigitPairs + 2 * n, 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}
