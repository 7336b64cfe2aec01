// Text helpers of the GAEB 90 reader and writer.
#include "exchange/formats/GaebText.h"

#include "exchange/model/ExchangeUtils.h"

// Each view GaebWrapEach hands over lives only during its call, so it is copied into a CString of
// its own.
std::vector<CString> GaebWrap(const CString& text, int width, bool keepEmpty)
{
    std::vector<CString> lines;
    GaebWrapEach(text.View(), width, keepEmpty, [&lines](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

void GaebAppendBlock(CString& text, const CString& block)
{
    // Blocks stand apart by one empty line, so a CR LF CR LF goes before every block but the
    // first.
    if (!text.IsEmpty())
        text += u"\r\n\r\n";
    // An empty block becomes a single blank, so that it never reads as the empty line that
    // separates blocks.
    if (block.IsEmpty()) {
        text += u' ';
        return;
    }
    std::u16string& out = text.str();
    const std::u16string_view in = block.View();
    size_t start = 0;
    for (;;) {
        size_t end = in.find_first_of(u"\r\n", start);
        const bool last = end == std::u16string_view::npos;
        if (last)
            end = in.size();
        // An empty line inside the block also becomes a blank: the block "a\r\n\r\nb" is appended
        // as "a\r\n \r\nb".
        if (end == start)
            out += u' ';
        else
            out.append(in.substr(start, end - start));
        if (last)
            break;
        start = end + 1;
        // CR LF counts as one break, and a lone CR or a lone LF as one each; every break is
        // written back as CR LF.
        if (in[end] == u'\r' && start < in.size() && in[start] == u'\n')
            ++start;
        out += u"\r\n";
    }
}

// Reverses GaebAppendBlock: for "a\r\n\r\n \r\n\r\nb" the blocks are "a", " " and "b", the blank
// standing for an empty block.
std::vector<CString> GaebSplitBlocks(std::u16string_view text)
{
    std::vector<CString> blocks;
    CString block;
    bool open = false;
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of(u"\r\n", start);
        const bool last = end == std::u16string_view::npos;
        if (last)
            end = text.size();
        // An empty line closes the open block; further empty lines in a row open none, so no empty
        // block is ever returned.
        if (end == start) {
            if (open)
                blocks.push_back(std::move(block));
            block = CString();
            open = false;
        } else {
            if (open)
                block += u"\r\n";
            block.str().append(text.substr(start, end - start));
            open = true;
        }
        if (last)
            break;
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    // The last block has no empty line after it and is closed here.
    if (open)
        blocks.push_back(std::move(block));
    return blocks;
}

namespace {

// A date or time field; null when it is blank or does not read as one.
COleDateTime ParseOrNull(const CString& text, DWORD flags)
{
    COleDateTime value;
    CString s = text;
    s.Trim();
    // A blank field and a field that does not parse both leave the value with null status rather
    // than an invalid one.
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
        // A placeholder is a digit 1-9 followed by "!%". Everything after it up to and including
        // the first letter is dropped. For the format "2!%s von 1!%d" with the arguments {"5",
        // "7"}, the result is "7 von 5".
        if (c >= u'1' && c <= u'9' && i + 2 < n && format[i + 1] == u'!' && format[i + 2] == u'%') {
            const size_t k = static_cast<size_t>(c - u'1');
            int j = i + 3;
            while (j < n && !((format[j] >= u'a' && format[j] <= u'z') || (format[j] >= u'A' && format[j] <= u'Z')))
                ++j;
            // A placeholder whose number has no argument gives nothing.
            if (k < args.size())
                result += *(args.begin() + k);
            // This points i at the letter, and the loop's ++i steps past it.
            i = j;
            continue;
        }
        result += c;
    }
    return result;
}

namespace {

constexpr char16_t kMarkPartSeparator = u'\x1F';

} // namespace

CString GaebJoinTextMarks(const std::vector<CGaebTextMark>& marks)
{
    CString kept;
    for (const CGaebTextMark& mark : marks) {
        if (!kept.IsEmpty())
            kept += u'\n';
        kept += mark.Marks;
        kept += kMarkPartSeparator;
        kept += mark.Text;
        kept += kMarkPartSeparator;
        kept += CString::Formatted(u"%d", mark.Gap);
        kept += kMarkPartSeparator;
        kept += mark.After;
    }
    return kept;
}

std::vector<CGaebTextMark> GaebSplitTextMarks(const CString& kept)
{
    std::vector<CGaebTextMark> marks;
    int start = 0;
    while (start < kept.GetLength()) {
        int end = kept.Find(u'\n', start);
        if (end < 0)
            end = kept.GetLength();
        const CString line = kept.Mid(start, end - start);
        start = end + 1;
        // Only the first three separators split the line, so After keeps anything after the third
        // one.
        const int first = line.Find(kMarkPartSeparator);
        const int second = first < 0 ? -1 : line.Find(kMarkPartSeparator, first + 1);
        const int third = second < 0 ? -1 : line.Find(kMarkPartSeparator, second + 1);
        // A line with fewer than three separators is skipped, so no mark comes from it.
        if (third < 0)
            continue; // not ours: nothing to write back
        CGaebTextMark mark;
        mark.Marks = line.Left(first);
        mark.Text = line.Mid(first + 1, second - first - 1);
        mark.Gap = TravexTextToInt(line.Mid(second + 1, third - second - 1));
        mark.After = line.Mid(third + 1);
        marks.push_back(mark);
    }
    return marks;
}
