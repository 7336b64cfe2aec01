// German number texts for users: formatting with grouping and parsing of typed input.
#include "afx/AfxGermanNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

CString AfxFormatGermanNumber(double value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 60)
        decimals = 60;
    if (!std::isfinite(value))
        return CString(u"0");
    char buf[420];
    // %f of the C library is locale-dependent only in its decimal point, which we take apart ourselves.
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    const std::size_t length = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1);
    std::size_t start = 0;
    const bool negative = length > 0 && buf[0] == '-';
    if (negative)
        start = 1;
    std::size_t point = start;
    while (point < length && buf[point] != '.' && buf[point] != ',')
        ++point;
    const std::size_t whole = point - start;
    std::u16string result;
    result.reserve(length + whole / 3 + 2);
    if (negative)
        result += u'-';
    for (std::size_t i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            result += u'.';
        result += static_cast<char16_t>(static_cast<unsigned char>(buf[start + i]));
    }
    if (point + 1 < length) {
        result += u',';
        for (std::size_t i = point + 1; i < length; ++i)
            result += static_cast<char16_t>(static_cast<unsigned char>(buf[i]));
    }
    return CString(std::move(result));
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

bool AfxParseGermanNumber(const CString& input, double& out)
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
    double v = 0;
    const char* first = ascii.c_str();
    const char* last = first + ascii.size();
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    out = v;
    return true;
}
