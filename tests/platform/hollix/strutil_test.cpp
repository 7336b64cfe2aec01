// Text-file helpers and number expressions of the common runtime.
#include <gtest/gtest.h>

#include "hollix/NumString.h"
#include "hollix/ZanStrUtil.h"

namespace {

using zanStrUtil::Encoding;

// Each case pairs raw bytes and a fallback code page with the encoding DetectEncoding must choose:
// a byte-order mark decides whatever the code page is; without one, ZAN_CP_DOS gives Cp850, while
// 1252 gives Utf8 only for a valid UTF-8 sequence, so plain ASCII and the broken sequence both
// fall to Cp1252.
TEST(ZanStrUtil, TheBytesDecideTheCharacterSet)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        UINT codePage;
        Encoding encoding;
    } cases[] = {
        {"utf8 mark",
         "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
         "e",
         ZAN_CP_DOS, Encoding::Utf8},
        {"utf16 mark", std::string("\xFF\xFEG\0", 4), ZAN_CP_DOS, Encoding::Utf16LE},
        {"dos flag",
         "Gr\x94\xE1"
         "e",
         ZAN_CP_DOS, Encoding::Cp850},
        {"valid utf8",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         1252, Encoding::Utf8},
        {"plain ascii", "Rohr", 1252, Encoding::Cp1252},
        {"cp1252",
         "Gr\xF6\xDF"
         "e",
         1252, Encoding::Cp1252},
        {"broken utf8", "Gr\xC3(", 1252, Encoding::Cp1252},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zanStrUtil::DetectEncoding(c.bytes, c.codePage), c.encoding) << c.name;
    // These are the bytes of the "dos flag" case, so reading them as Cp850 must yield the umlaut
    // and sharp s of the expected text.
    EXPECT_EQ(zanStrUtil::DecodeText("Gr\x94\xE1"
                                     "e",
                                     Encoding::Cp850),
              u"Größe");

    std::vector<CString> lines;
    // Each line-end form counts as one break: "\r\n" and "\n\r" each end one line, a lone "\r"
    // ends one, and "\n\n" ends "d" and then an empty line, which gives six lines.
    zanStrUtil::SplitLines(u"a\r\nb\n\rc\rd\n\ne", lines);
    std::vector<CString> expected = {CString(u"a"), CString(u"b"), CString(u"c"),
                                     CString(u"d"), CString(u""),  CString(u"e")};
    EXPECT_EQ(lines, expected);
    // The same lines walked in place, with whether a line end followed each: the last line has none.
    std::size_t pos = 0;
    std::u16string_view line;
    std::string walked;
    bool ended = false;
    // NextLine moves pos past each line and its end; ended is false only for the trailing "e", so
    // that line gets "$" and every other line gets "|".
    while (zanStrUtil::NextLine(u"a\r\nb\n\rc\rd\n\ne", pos, line, &ended))
        walked += std::string(line.begin(), line.end()) + (ended ? "|" : "$");
    EXPECT_EQ(walked, "a|b|c|d||e$");

    // A folder opens as a stream but cannot be read: a file that cannot be read, not an exception.
    EXPECT_FALSE(zanStrUtil::readStringlistFromFile(CString(u"/tmp"), lines, 1252));
    // Fields count from zero and empty ones count too, so in "a|b||d" field 2 is empty and field 3
    // is "d"; an index past the last field gives "".
    EXPECT_EQ(zanStrUtil::GetSubStr(CString(u"a|b||d"), 3, u'|'), u"d");
    EXPECT_EQ(zanStrUtil::GetSubStr(CString(u"a|b"), 5, u'|'), u"");
}

TEST(NumString, ExpressionsWithMacros)
{
    // Macros are class-wide state shared by every CNumString, so the test clears them at its start
    // and end.
    CNumString::deleteContents();
    CNumString::DefineMacro(CString(u"W"), CString(u"10"));
    CNumString::DefineMacro(CString(u"H"), CString(u"W*2"));
    struct Case
    {
        const char16_t* text;
        double value;
        bool ok;
    } cases[] = {
        {u"1+2*3", 7, true},   {u"10-3-2", 5, true}, {u"(1+2)*3", 9, true}, {u"-W/4", -2.5, true},
        {u"H+0x10", 36, true}, {u"1/0", 0, false},   {u"Q+1", 0, false},    {u"2*(3", 0, false},
    };
    // H expands through W to 20, so "H+0x10" gives 20+16=36. Division by zero, an unknown name and
    // an unclosed bracket each give 0 and a non-empty Error.
    for (const Case& c : cases) {
        CNumString n(c.text);
        EXPECT_DOUBLE_EQ(n.Float(), c.value) << CString(c.text).ToUtf8();
        EXPECT_EQ(n.Error().IsEmpty(), c.ok) << CString(c.text).ToUtf8();
    }
    // Int drops the fraction, so 3.5 gives 3.
    EXPECT_EQ(CNumString(CString(u"7/2")).Int(), 3);
    EXPECT_TRUE(CNumString::knownMacro(CString(u"W")));
    CNumString::deleteContents();
    EXPECT_FALSE(CNumString::knownMacro(CString(u"W")));
}

TEST(NumString, MacrosInACircleAreNamedInsteadOfExpandedWithoutEnd)
{
    CNumString::deleteContents();
    CNumString::DefineMacro(CString(u"A"), CString(u"B+1"));
    CNumString::DefineMacro(CString(u"B"), CString(u"2*C"));
    CNumString::DefineMacro(CString(u"C"), CString(u"A"));
    CNumString::DefineMacro(CString(u"SELF"), CString(u"SELF"));
    CNumString::DefineMacro(CString(u"D"), CString(u"3"));
    CNumString::DefineMacro(CString(u"E"), CString(u"D+D"));
    // MacroCircle returns the path from a macro back to itself, or "" when there is none; E
    // reaches D twice but never returns to E.
    EXPECT_EQ(CNumString::MacroCircle(CString(u"A")), u"A -> B -> C -> A");
    EXPECT_EQ(CNumString::MacroCircle(CString(u"SELF")), u"SELF -> SELF");
    EXPECT_EQ(CNumString::MacroCircle(CString(u"E")), u"") << "a macro used twice is no circle";
    // Evaluation stops at the loop, so the value is 0 and the error names the circle starting at
    // B, the first macro met, while E*2 still gives (3+3)*2 = 12.
    CNumString n(CString(u"1+B"));
    EXPECT_EQ(n.Int(), 0);
    EXPECT_NE(n.Error().Find(CString(u"B -> C -> A -> B")), -1) << n.Error().ToUtf8();
    EXPECT_EQ(CNumString(CString(u"E*2")).Int(), 12);
    CNumString::unDefineMacro(CString(u"SELF"));
    EXPECT_FALSE(CNumString::knownMacro(CString(u"SELF")));
    CNumString::deleteContents();
}

} // namespace
