// Text helpers of the GAEB 90 reader and writer.
#include "exchange/formats/GaebText.h"

std::vector<CString> GaebWrap(const CString& text, int width, bool keepEmpty)
{
    std::vector<CString> lines;
    GaebWrapEach(text.View(), width, keepEmpty, [&lines](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

namespace {

// A date or time field; null when it is blank or does not read as one.
COleDateTime ParseOrNull(const CString& text, DWORD flags)
{
    COleDateTime value;
    CString s = text;
    s.Trim();
    if (s.IsEmpty() || !value.ParseDateTime(s, flags))
        value.SetStatus(COleDateTime::null);
    return value;
}

} // namespace

COleDateTime GaebParseDate(const CString& text)
{
    return ParseOrNull(text, VAR_DATEVALUEONLY);
}

COleDateTime GaebParseTime(const CString& text)
{
    return ParseOrNull(text, VAR_TIMEVALUEONLY);
}

CString GaebFormatText(const CString& format, std::initializer_list<CString> args)
{
    CString result;
    const int n = format.GetLength();
    for (int i = 0; i < n; ++i) {
        const char16_t c = format[i];
        if (c >= u'1' && c <= u'9' && i + 2 < n && format[i + 1] == u'!' && format[i + 2] == u'%') {
            const size_t k = static_cast<size_t>(c - u'1');
            int j = i + 3;
            while (j < n && !((format[j] >= u'a' && format[j] <= u'z') || (format[j] >= u'A' && format[j] <= u'Z')))
                ++j;
            if (k < args.size())
                result += *(args.begin() + k);
            i = j;
            continue;
        }
        result += c;
    }
    return result;
}
