// Reading a delivery line by line: the lines, their ends and the character set must be those of a whole read
// (zanStrUtil::DecodeText and NextLine), wherever the pieces of the file are cut; a file changed between two
// passes is refused.
#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "MatTestSupport.h"
#include "material/store/MatLineStream.h"

namespace {

struct Line
{
    std::u16string text;
    bool ended;
    bool operator==(const Line& o) const { return text == o.text && ended == o.ended; }
};

std::vector<Line> WholeRead(const std::string& bytes, UINT codePage, zanStrUtil::Encoding& encoding)
{
    encoding = zanStrUtil::DetectEncoding(bytes, codePage);
    CString text = zanStrUtil::DecodeText(bytes, encoding);
    std::vector<Line> lines;
    size_t pos = 0;
    std::u16string_view line;
    bool ended = false;
    while (zanStrUtil::NextLine(text.View(), pos, line, &ended))
        lines.push_back({std::u16string(line), ended});
    return lines;
}

std::vector<Line> Streamed(CMatLineStream& s)
{
    std::vector<Line> lines;
    std::u16string_view line;
    bool ended = false;
    for (size_t i = 0; s.Line(i, line, &ended); ++i) {
        lines.push_back({std::u16string(line), ended});
        s.Release(i);
    }
    return lines;
}

class LineStream : public MatStoreTest
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = Dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Text that puts the given bytes at the 64 KB mark where the file is read in pieces.
std::string At64K(const std::string& prefix, const std::string& tail)
{
    std::string s = prefix;
    s.resize(65536 - 1, 'x');
    return s + tail + "more\r\nend";
}

TEST_F(LineStream, LinesAndCharacterSetAreThoseOfAWholeRead)
{
    const std::string umlauts = "K\xc3\xbc" "hler \xe2\x82\xac";
    std::string utf16;
    for (char c : std::string("a\r\nb\rc\n\rd"))
        utf16 += std::string(1, c) + '\0';
    struct Case
    {
        const char* name;
        std::string bytes;
        UINT codePage;
    } cases[] = {
        {"empty", "", 1252},
        {"no line end at the end", "a\r\nb", 1252},
        {"all kinds of line ends", "a\r\nb\n\rc\rd\ne\r\r\n\nf\r\n", 1252},
        {"CR LF cut at the mark", At64K("V", "\r\n"), 1252},
        {"lone CR at the mark", At64K("V", "\r") + "\r", 1252},
        {"LF CR at the mark", At64K("V", "\n\r"), 1252},
        {"CR CR at the mark", At64K("V", "\r\r"), 1252},
        {"line across pieces as long as a line may be", std::string(60000, 'y') + "\r\n" + std::string(65536, 'w') + "\r\nz",
         1252},
        {"cp1252 bytes", "M\xfc" "ller \x80\r\n", 1252},
        {"DOS code page", "M\x81ller\r\n", ZAN_CP_DOS},
        {"UTF-8 without mark", umlauts + "\r\n", 1252},
        {"UTF-8 character across the mark", At64K("V\r\n", "\xc3\xbc\xe2\x82\xac\r\n"), 1252},
        {"UTF-8 with a bad byte late", At64K(umlauts, "\r\n") + "\xff\r\n", 1252},
        {"UTF-8 mark with a cut character before a line end", "\xEF\xBB\xBFok\xc3\r\n\xe2\x82\r\n", 1252},
        {"UTF-16 LE with an odd last byte", "\xFF\xFE" + utf16 + "x", 1252},
        {"UTF-16 BE", "\xFE\xFF" + std::string("\0a\0\r\0\n\0b", 8), 1252},
        {"two bytes", "V ", 1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zanStrUtil::Encoding encoding;
        const std::vector<Line> whole = WholeRead(c.bytes, c.codePage, encoding);
        CMatLineStream s;
        CString problem;
        ASSERT_TRUE(s.Open(CString::FromUtf8(Write("f.txt", c.bytes)), c.codePage, problem)) << problem.ToUtf8();
        EXPECT_EQ(s.Encoding(), encoding);
        EXPECT_TRUE(Streamed(s) == whole);
        // The second pass reads the same lines.
        ASSERT_TRUE(s.Rewind(problem));
        EXPECT_TRUE(Streamed(s) == whole);
        EXPECT_FALSE(s.Failed());
    }
}

TEST_F(LineStream, KeptLinesStayValidWhileFarLinesAreReadAhead)
{
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    CMatLineStream s;
    CString problem;
    ASSERT_TRUE(s.Open(CString::FromUtf8(Write("f.txt", bytes)), 1252, problem));
    std::u16string_view first, far;
    ASSERT_TRUE(s.Line(3, first));
    ASSERT_TRUE(s.Line(19999, far));
    EXPECT_EQ(first, u"line 3");
    EXPECT_EQ(far, u"line 19999");
    s.Release(5);
    EXPECT_FALSE(s.Line(4, first)) << "a released line is gone";
    ASSERT_TRUE(s.Line(5, first));
    EXPECT_EQ(first, u"line 5");
    EXPECT_FALSE(s.Line(20000, far));
}

TEST_F(LineStream, ControlCharactersAreBlankedUpToTheEndMark)
{
    const std::string bytes = "V\r\na\x07" "b\x01\r\nc\td\r\n\x1a" "e\x07\r\nf\x07\r\n";
    CMatLineStream s;
    CString problem;
    ASSERT_TRUE(s.Open(CString::FromUtf8(Write("f.txt", bytes)), 1252, problem));
    s.ReplaceControlCharacters(true);
    const std::vector<Line> lines = Streamed(s);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].text, u"a b ");
    EXPECT_EQ(lines[2].text, u"c\td") << "a tab stays";
    EXPECT_EQ(lines[3].text, u"\x1a" u"e\x07") << "the end mark and what follows stay as they are";
    EXPECT_EQ(lines[4].text, u"f\x07");
    EXPECT_EQ(s.ControlCharacters(), 2);
    EXPECT_EQ(s.FirstControlLine(), 2);
}

TEST_F(LineStream, EveryControlCharacterIsFoundWhereverItStandsInALine)
{
    // Lines of every length up to 19 (two steps of eight and a rest) with a control character, DEL or a neighbour
    // that is none (a tab, a blank, "~", a character beyond U+7FFF) at every place, in UTF-8: each control
    // character and DEL is blanked and counted, nothing else.
    std::string bytes = "V\n";
    std::vector<std::u16string> expected{u"V"};
    int controls = 0;
    const std::vector<std::pair<std::string, char16_t>> marks = {
        {"\x01", u'\x01'}, {"\x1f", u'\x1f'}, {"\x7f", u'\x7f'}, {"\t", u'\t'}, {" ", u' '}, {"~", u'~'}, {"\xef\xbc\xa1", u'\xff21'}};
    for (size_t length = 1; length <= 19; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const auto& [utf8, c] : marks) {
                std::u16string want;
                for (size_t i = 0; i < length; ++i) {
                    const bool mark = i == at;
                    bytes += mark ? utf8 : (i % 3 ? "x" : "\xc3\xa4");
                    want += mark ? c : (i % 3 ? u'x' : u'\xe4');
                }
                const bool control = (c < 0x20 && c != u'\t') || c == 0x7F;
                if (control) {
                    want[at] = u' ';
                    ++controls;
                }
                bytes += "\n";
                expected.push_back(want);
            }
        }
    }
    CMatLineStream s;
    CString problem;
    ASSERT_TRUE(s.Open(CString::FromUtf8(Write("c.txt", bytes)), 1252, problem));
    ASSERT_EQ(s.Encoding(), zanStrUtil::Encoding::Utf8);
    s.ReplaceControlCharacters(true);
    const std::vector<Line> lines = Streamed(s);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].text, expected[i]) << "line " << i + 1;
    EXPECT_EQ(s.ControlCharacters(), controls);
}

TEST_F(LineStream, FileChangedBetweenPassesIsRefused)
{
    const std::string path = Write("f.txt", "a\r\nb\r\n");
    CMatLineStream s;
    CString problem;
    ASSERT_TRUE(s.Open(CString::FromUtf8(path), 1252, problem));
    Streamed(s);
    std::ofstream(path, std::ios::binary | std::ios::app) << "c\r\n";
    EXPECT_FALSE(s.Rewind(problem));
    EXPECT_NE(problem.Find(u"verändert"), -1) << problem.ToUtf8();
}

TEST_F(LineStream, WhatIsNoRegularFileIsRefused)
{
    CMatLineStream s;
    CString problem;
    EXPECT_FALSE(s.Open(CString::FromUtf8(Dir()), 1252, problem));
    EXPECT_NE(problem.Find(u"Ordner"), -1) << problem.ToUtf8();
    EXPECT_FALSE(s.Open(CString::FromUtf8(Dir() + "/missing.001"), 1252, problem));
    EXPECT_FALSE(s.Open(CString(u"/dev/null"), 1252, problem));
}

TEST_F(LineStream, OneReadTellsTheCodePageAndCountsTheRecordsToFile)
{
    // The counts size the import's tables: articles of mode N, those with a long-text key, and the keys of text
    // records, consecutive records of one key once, whatever the line ends.
    std::string v4Head = "V 010125Preisliste";
    v4Head.resize(123, ' ');
    v4Head += "04EUR";
    const std::string v4 = v4Head + "\r\n"
                           "A;N;A1;00;Gr\x94\xE1" "e;;1;0;ST;100;;;LT1;\r\n"
                           "T;N;LT1;;1;;eins;;;;\r\n"
                           "T;N;LT1;;2;;zwei;;;;\n"
                           "\r\n"
                           "T;N;LT2;;1;;drei;;;;\r\n"
                           "A;A;A2;00;ge\x84ndert;;1;0;ST;100;;;LT2;\r\n"
                           "A; ;A3;00;ohne;;1;0;ST;100;;; ;\n"
                           "E;N;EK;;1;;Ma\xE1;;;;\r\n"
                           "T;N;LT1;;1;;wieder;;;;";
    const std::string v5 = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                           "A;N;ART1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;LT9;;;;;;\r\n"
                           "T;N;LT9;1;1;Zeile;\r\nT;N;LT9;1;2;Zeile;\r\n"
                           "E;N;T9;1;01;Text;\r\nE;3;X;\r\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        UINT shown;
        bool utf8;
        size_t articles, longKeys, texts, extras;
    } cases[] = {
        {"version 4 in DOS", v4, 850, false, 2, 1, 3, 1},
        {"version 5", v5, 0, false, 1, 1, 2, 0},
        {"UTF-8", v5 + "A;N;\xC3\xA4;x;;STK;1;1;300;;;;;;;;;;;;;;;;", 0, true, 2, 1, 2, 0},
        // The long-text key as the 24th field right after 23 separators, across a step of sixteen bytes, one
        // separator short of it, and at the line's end without a separator after it.
        {"separators only",
         v5 + "A" + std::string(23, ';') + "LT7;\r\nA" + std::string(22, ';') + "LT8\r\nA" + std::string(23, ';') +
             "LT9\r\n",
         0, false, 4, 3, 2, 0},
        {"Windows", "V\r\nx\xE4\r\n", 1252, false, 0, 0, 0, 0},
        {"both code pages", "V\r\nx\xE4\x84\r\n", 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMatLineStream s;
        CString problem;
        ASSERT_TRUE(s.Open(CString::FromUtf8(Write("f.001", c.bytes)), problem)) << problem.ToUtf8();
        const CMatLineStream::Survey& survey = s.FileSurvey();
        EXPECT_EQ(survey.shown, c.shown);
        EXPECT_EQ(survey.utf8, c.utf8);
        EXPECT_EQ(survey.articles, c.articles);
        EXPECT_EQ(survey.longKeys, c.longKeys);
        EXPECT_EQ(survey.textKeys[0], c.texts);
        EXPECT_EQ(survey.textKeys[1], c.extras);
    }
    CString example;
    EXPECT_EQ(MatFileCodePage(CString::FromUtf8(Write("f.001", v4)), example), 850u);
    EXPECT_EQ(example, u"Größe");
}

} // namespace

TEST_F(LineStream, ALineLongerThanAnyRecordIsPassedOverWithinABoundedMemory)
{
    // Lines of every length around the limit and far beyond it, between ordinary ones, in each kind of line end:
    // the ordinary lines and those up to the limit come back as they are, the longer ones as empty lines that are
    // told apart, and the decoded text held never grows with them.
    const size_t limit = CMatLineStream::kMaxLineChars;
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        const std::vector<size_t> lengths = {limit - 1, limit, limit + 1, 1u << 20, 8u << 20};
        std::string bytes = "V;first" + end;
        for (size_t n : lengths)
            bytes += "A;" + std::string(n - 2, 'x') + end + "B;after" + end;
        bytes += std::string(3u << 20, 'y'); // a long last line without a line end
        const std::string path = Write("long.001", bytes);
        CMatLineStream s;
        CString problem;
        ASSERT_TRUE(s.Open(CString(path), 1252, problem)) << problem.ToUtf8();
        std::u16string_view line;
        bool ended = false;
        size_t i = 0, held = 0;
        std::vector<std::pair<size_t, bool>> seen; // length, overlong
        for (; s.Line(i, line, &ended); ++i) {
            held = std::max(held, s.HeldChars());
            seen.push_back({line.size(), s.Overlong(i)});
            if (!s.Overlong(i) && line.size() > 0 && line[0] == u'B') {
                EXPECT_EQ(line, u"B;after");
            }
            s.Release(i);
        }
        EXPECT_FALSE(s.Failed());
        ASSERT_EQ(seen.size(), 2 + 2 * lengths.size());
        EXPECT_EQ(seen[0], std::make_pair(size_t(7), false));
        for (size_t k = 0; k < lengths.size(); ++k) {
            const bool over = lengths[k] > limit;
            EXPECT_EQ(seen[1 + 2 * k], std::make_pair(over ? size_t(0) : lengths[k], over)) << lengths[k];
            EXPECT_EQ(seen[2 + 2 * k], std::make_pair(size_t(7), false)) << "the line after " << lengths[k];
        }
        EXPECT_EQ(seen.back(), std::make_pair(size_t(0), true)) << "the long last line";
        EXPECT_LE(held, 16 * limit) << "characters held while reading lines of up to 8 MB";
    }
}
