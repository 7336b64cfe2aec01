// Benchmarks of the formatting that every list, report and SQL statement goes through, each beside its floor: the
// same text made with std::to_chars and appends into a std::u16string, and the same number read with
// std::from_chars (each floor checked to give what ours gives).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "afx/CString.h"
#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "comm/Utils/ValueUtils.h"

namespace {

const char16_t kName[] = u"Heizkörper Typ 22";
constexpr long kLine = 1234;
constexpr double kPrice = 1234.5678;
constexpr int kPercent = 42;

CString OursFormat()
{
    CString s;
    s.Format(u"%s, %ld:\n%s %0.2f %5d%%", CString(kName), kLine, CString(kName), kPrice, kPercent);
    return s;
}

void AppendAscii(std::u16string& out, const char* first, const char* last)
{
    for (; first != last; ++first)
        out += static_cast<char16_t>(*first);
}

// The text of OursFormat: the numbers by std::to_chars, everything appended to one reserved string.
std::u16string FloorFormat()
{
    std::u16string s;
    s.reserve(64);
    char digits[32];
    s += kName;
    s += u", ";
    AppendAscii(s, digits, std::to_chars(digits, digits + sizeof digits, kLine).ptr);
    s += u":\n";
    s += kName;
    s += u' ';
    AppendAscii(s, digits, std::to_chars(digits, digits + sizeof digits, kPrice, std::chars_format::fixed, 2).ptr);
    s += u' ';
    const char* end = std::to_chars(digits, digits + sizeof digits, kPercent).ptr;
    s.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, 5 - (end - digits))), u' ');
    AppendAscii(s, digits, end);
    s += u'%';
    return s;
}

// A German number with two decimals as users are shown it: the value times 100 rounded as the decimal number it
// stands for, halves away from zero (a hundredfold whose fraction lies within the few parts in 10^15 that a double's
// digits may be off from a half is a half, the cent and a half of a typed or computed amount), then its digits
// written from the right into the text with the points between groups and the decimal comma. For values whose
// hundredfold is below 2^53, as every value here. Two digits at a time from a table.
std::u16string FloorNumber(double value)
{
    static const auto pairs = [] {
        std::array<char16_t, 200> p{};
        for (int i = 0; i < 100; ++i) {
            p[2 * i] = static_cast<char16_t>(u'0' + i / 10);
            p[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
        }
        return p;
    }();
    const double scaled = std::fabs(value) * 100;
    double whole100 = std::floor(scaled);
    if (scaled - whole100 >= 0.5 - (scaled * 1e-13 + 1e-12))
        whole100 += 1;
    const uint64_t n = static_cast<uint64_t>(whole100);
    char16_t buf[40];
    char16_t* const end = buf + sizeof buf / sizeof buf[0];
    char16_t* o = end - 3;
    unsigned long long whole = n / 100;
    const unsigned cents = static_cast<unsigned>(n % 100);
    o[0] = u',';
    o[1] = pairs[2 * cents];
    o[2] = pairs[2 * cents + 1];
    // Groups of three digits from the right, a point before each but the first.
    for (; whole >= 1000; whole /= 1000) {
        const unsigned group = static_cast<unsigned>(whole % 1000);
        o -= 4;
        o[0] = u'.';
        o[1] = static_cast<char16_t>(u'0' + group / 100);
        o[2] = pairs[2 * (group % 100)];
        o[3] = pairs[2 * (group % 100) + 1];
    }
    do {
        *--o = static_cast<char16_t>(u'0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(value))
        *--o = u'-';
    return std::u16string(o, end);
}

// A German number read: the group points left out, the comma read as the decimal point, std::from_chars.
double FloorParse(std::u16string_view text)
{
    char ascii[64];
    std::size_t n = 0;
    for (char16_t c : text) {
        if (c == u'.')
            continue;
        if (n + 1 >= sizeof ascii || c >= 0x80)
            break;
        ascii[n++] = c == u',' ? '.' : static_cast<char>(c);
    }
    double value = 0.0;
    std::from_chars(ascii, ascii + n, value);
    return value;
}

constexpr double kFirstNumber = -1234567.891;

void BM_CStringFormat(benchmark::State& state)
{
    for (auto _ : state) {
        CString s = OursFormat();
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CStringFormat);

void BM_CStringFormatFloor(benchmark::State& state)
{
    if (FloorFormat() != OursFormat().str()) {
        state.SkipWithError("the floor gives another text");
        return;
    }
    for (auto _ : state) {
        std::u16string s = FloorFormat();
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_CStringFormatFloor);

void BM_FormatNumber(benchmark::State& state)
{
    double value = kFirstNumber;
    for (auto _ : state) {
        CString s = FormatNumber(value, 2);
        benchmark::DoNotOptimize(s);
        value += 0.01;
    }
}
BENCHMARK(BM_FormatNumber);

void BM_FormatNumberFloor(benchmark::State& state)
{
    // The values the benchmarks go through, and round ones, negative and positive.
    double value = kFirstNumber;
    for (int i = 0; i < 200000; ++i, value += 0.01)
        for (double v : {value, -value, value / 1000.0, 0.005 * i})
            if (FloorNumber(v) != FormatNumber(v, 2).str()) {
                state.SkipWithError(("the floor gives another text for " + std::to_string(v)).c_str());
                return;
            }
    value = kFirstNumber;
    for (auto _ : state) {
        std::u16string s = FloorNumber(value);
        benchmark::DoNotOptimize(s);
        value += 0.01;
    }
}
BENCHMARK(BM_FormatNumberFloor);

const CString& ParseText()
{
    static const CString text(u"1.234.567,89");
    return text;
}

void BM_ParseNumber(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseNumber(ParseText()));
}
BENCHMARK(BM_ParseNumber);

void BM_ParseNumberFloor(benchmark::State& state)
{
    for (const char16_t* text : {u"1.234.567,89", u"-0,5", u"12", u"1.000", u"3,14159"})
        if (FloorParse(text) != ParseNumber(CString(text))) {
            state.SkipWithError("the floor reads another number");
            return;
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(FloorParse(ParseText().View()));
}
BENCHMARK(BM_ParseNumberFloor);

} // namespace

int main(int argc, char** argv)
{
    benchinput::Say("every benchmark", "one value per call: a format of 5 values, a number of 7 digits, a text of 12 "
                                       "characters");
    return benchratio::RunWithRatios(argc, argv,
                                     {{"BM_CStringFormat", "BM_CStringFormatFloor"},
                                      {"BM_FormatNumber", "BM_FormatNumberFloor"},
                                      {"BM_ParseNumber", "BM_ParseNumberFloor"}});
}
