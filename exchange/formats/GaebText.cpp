// Text helpers of the GAEB 90 reader and writer.
#include "exchange/formats/GaebText.h"

std::vector<CString> GaebWrap(const CString& text, int width, bool keepEmpty)
{
    std::vector<CString> lines;
    const std::u16string_view all = text.View();
    size_t start = 0;
    for (;;) {
        size_t end = all.find_first_of(u"\r\n", start);
        const bool last = end == std::u16string_view::npos;
        if (last)
            end = all.size();
        std::u16string paragraph(all.substr(start, end - start));
        for (char16_t& c : paragraph)
            if (c == u'\t')
                c = u' ';
        const size_t keep = paragraph.find_last_not_of(u' ');
        paragraph.resize(keep == std::u16string::npos ? 0 : keep + 1);

        std::u16string_view rest(paragraph);
        const size_t w = static_cast<size_t>(width);
        // A rest of exactly the width fits; a blank right after the width ends a full line there.
        while (rest.size() > w) {
            const size_t blank = rest.substr(0, w + 1).rfind(u' ');
            if (blank == std::u16string_view::npos) {
                lines.emplace_back(rest.substr(0, w));
                rest.remove_prefix(w);
            } else {
                lines.emplace_back(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            }
        }
        if (!rest.empty() || keepEmpty)
            lines.emplace_back(rest);

        if (last)
            break;
        start = end + 1;
        if (all[end] == u'\r' && start < all.size() && all[start] == u'\n')
            ++start;
    }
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
