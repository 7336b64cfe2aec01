// RTF reader over any bytes; what it read is written and read again and must come back with the same text.
#include <string_view>

#include "FuzzTarget.h"
#include "win32/RtfText.h"

namespace {

// The text as the writer can carry it: control characters other than tab are dropped, a line feed read from
// \u10 is a line break.
std::u16string Carried(const CRtfText& t)
{
    std::u16string out;
    for (const CRtfParagraph& p : t.Paragraphs) {
        out += u'\u2029';
        for (char16_t c : p.Text())
            if (c == u'\n')
                out += u'\u2028';
            else if (c >= 0x20 || c == u'\t')
                out += c;
    }
    return out;
}

}  // namespace

TV_FUZZ_TARGET(rtf_reader)
{
    const CRtfText first = RtfRead(std::string_view(reinterpret_cast<const char*>(data), size));
    const CRtfText second = RtfRead(RtfWrite(first));
    if (Carried(first) != Carried(second) || !second.Problems.empty())
        __builtin_trap();
    (void)RtfPlainText(CString(first.PlainText()));
    return 0;
}
