// Text helpers of the GAEB 90 reader and writer: line wrapping, dates, and the positional log format.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "afx/COleDateTime.h"
#include "afx/CString.h"

// Wraps a text into lines of at most width characters. The text is split into paragraphs at CR, LF or CR LF;
// tabs become blanks and trailing blanks go. While the rest of a paragraph is longer than width, a line ends
// before the last blank within the first width + 1 characters (the blank is dropped), or after width characters
// when there is no blank; a rest of exactly width characters is one line. The last piece of a paragraph is kept when it is empty only if keepEmpty is set.
std::vector<CString> GaebWrap(const CString& text, int width, bool keepEmpty);
// The same lines handed to line one by one (each view valid during its call), without a text for each: a line is
// a part of the text itself unless its paragraph has tabs.
template <class Line> void GaebWrapEach(std::u16string_view text, int width, bool keepEmpty, Line&& line)
{
    std::u16string untabbed; // a paragraph with tabs, as blanks
    const size_t w = static_cast<size_t>(width);
    size_t start = 0;
    for (;;) {
        size_t end = start;
        bool tabs = false;
        for (; end < text.size(); ++end) {
            const char16_t c = text[end];
            if (c == u'\r' || c == u'\n')
                break;
            tabs = tabs || c == u'\t';
        }
        const bool last = end == text.size();
        std::u16string_view paragraph = text.substr(start, end - start);
        if (tabs) {
            untabbed.assign(paragraph);
            for (char16_t& c : untabbed)
                if (c == u'\t')
                    c = u' ';
            paragraph = untabbed;
        }
        const size_t keep = paragraph.find_last_not_of(u' ');
        std::u16string_view rest = paragraph.substr(0, keep == std::u16string_view::npos ? 0 : keep + 1);

        // A rest of exactly the width fits; a blank right after the width ends a full line there.
        while (rest.size() > w) {
            const size_t blank = rest.substr(0, w + 1).rfind(u' ');
            if (blank == std::u16string_view::npos) {
                line(rest.substr(0, w));
                rest.remove_prefix(w);
            } else {
                line(rest.substr(0, blank));
                rest.remove_prefix(blank + 1);
            }
        }
        if (!rest.empty() || keepEmpty)
            line(rest);

        if (last)
            break;
        start = end + 1;
        if (text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
}

// Several text blocks (each a record 20 with its lines) in the one text of the project or a node that holds them:
// the blocks stand apart by an empty line. An empty line of a block keeps one blank and an empty block is one
// blank, so that the empty lines between blocks are the only ones, and each block is written back as it stood.
// GaebAppendBlock adds a block (its lines joined by CR LF) to the text; GaebSplitBlocks gives the blocks of a text
// in their order, each its lines joined by CR LF (a text typed in the LV: its paragraphs).
void GaebAppendBlock(CString& text, const CString& block);
std::vector<CString> GaebSplitBlocks(std::u16string_view text);
// A block of one line without text, as the reader gives it to GaebAppendBlock: a lone blank stands for a block
// without lines, so this one is two.
inline constexpr char16_t kGaebBlankLineBlock[] = u"  ";

// Record 01 dates ("dd.mm.yy") and times ("HH:MM"); blanks give a null date.
COleDateTime GaebParseDate(const CString& text);
COleDateTime GaebParseTime(const CString& text);

// Positional format: each "k!%x" (k = 1..9, x a printf conversion with its flags) becomes the k-th argument,
// given already as text, so a translation may reorder them.
CString GaebFormatText(const CString& format, std::initializer_list<CString> args);

// The marks a record 26 of a position carries in its columns 3-5 (a text addition the bidder fills in), kept with
// the position so that a file written again has them on the same lines: the marks, the line's text (trimmed right)
// and, for a line without text, what finds it again: the text of the last line with text before it and how many
// lines without text lead from there to it (1: the line right after it). Kept as one text: a line per marked
// record, its four parts apart by U+001F.
struct CGaebTextMark
{
    CString Marks; // three characters, as the columns hold them
    CString Text;
    int Gap = 0;
    CString After;
};
CString GaebJoinTextMarks(const std::vector<CGaebTextMark>& marks);
std::vector<CGaebTextMark> GaebSplitTextMarks(const CString& kept);
