// Field layer and text helpers of the GAEB 90 format: numbers, texts, characters, code pages, wrapping.
#include <cmath>
#include <string>

#include "GaebTestSupport.h"
#include "exchange/formats/GaebData.h"
#include "exchange/formats/GaebText.h"
#include "exchange/model/Travex.h"

using namespace gaebtest;

namespace {

CString Line(const char* utf8)
{
    CString s = CString::FromUtf8(utf8);
    while (s.GetLength() < 80)
        s += u' ';
    return s;
}

// The columns of a written line (1-based, inclusive).
CString Cols(const CString& line, int first, int last)
{
    return line.Mid(first - 1, last - first + 1);
}

} // namespace

TEST(GaebData, NumbersAreWrittenScaledZeroPaddedAndZeroAsBlanks)
{
    struct Case
    {
        const char* type;
        int column;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {"21", 24, 2.5, "00000002500"},   // quantity times 1000
        {"21", 24, 0.0, "           "},   // no quantity and quantity 0 look the same
        {"23", 13, 12.34, "0000001234"},  // unit price in cents
        {"99", 22, 19.0, "1900"},         // VAT percent, two decimals
        {"24", 6, 0.0005, "00000000001"}, // rounds half away from zero
        {"99", 70, 99999.0, "99999"},     // exactly the width
    };
    for (const Case& c : cases) {
        CGaebData data;
        data.BeginLine(GaebRecordDef(c.type));
        data.SetNumber(c.column, c.value);
        const CString line = data.EndLine();
        const int width = CString::FromUtf8(c.expected).GetLength();
        EXPECT_EQ(Cols(line, c.column, c.column + width - 1), CString::FromUtf8(c.expected))
            << c.type << " column " << c.column << " value " << c.value;
        EXPECT_FALSE(data.WriteFailed);
    }
}

// Every number field against the plain rule (the value in the field's unit rounded half away from zero, written
// zero-padded to the width, 0 as blanks, more digits than the width failing the line), over values of every
// magnitude, with exact halves and values just beside them, and integers at the edge of each width.
TEST(GaebData, NumbersOfEveryMagnitudeFollowTheRoundedValue)
{
    struct Field
    {
        const char* type;
        int column;
        int width;
        int decimals;
    };
    const Field fields[] = {{"23", 13, 10, 2}, {"23", 23, 1, 0}, {"23", 25, 12, 2}, {"21", 24, 11, 3}, {"99", 70, 5, 0}};
    auto expected = [](const Field& f, long long wire, bool& fails) {
        fails = false;
        if (wire == 0)
            return std::string(static_cast<size_t>(f.width), ' ');
        std::string digits = std::to_string(wire);
        if (static_cast<int>(digits.size()) > f.width) {
            fails = true;
            return std::string(static_cast<size_t>(f.width), ' ');
        }
        return std::string(static_cast<size_t>(f.width) - digits.size(), '0') + digits;
    };
    // The writer's setters for a field whose width and decimals it states: the same bytes and errors.
    auto setNumberOf = [](CGaebData& d, const Field& f, double value) {
        if (f.width == 10 && f.decimals == 2)
            d.SetNumberOf<10, 2>(f.column, value);
        else if (f.width == 1 && f.decimals == 0)
            d.SetNumberOf<1, 0>(f.column, value);
        else if (f.width == 12 && f.decimals == 2)
            d.SetNumberOf<12, 2>(f.column, value);
        else if (f.width == 11 && f.decimals == 3)
            d.SetNumberOf<11, 3>(f.column, value);
        else
            d.SetNumberOf<5, 0>(f.column, value);
    };
    auto setIntegerOf = [](CGaebData& d, const Field& f, long long wire) {
        switch (f.width) {
        case 10: d.SetIntegerOf<10>(f.column, wire); break;
        case 1: d.SetIntegerOf<1>(f.column, wire); break;
        case 12: d.SetIntegerOf<12>(f.column, wire); break;
        case 11: d.SetIntegerOf<11>(f.column, wire); break;
        default: d.SetIntegerOf<5>(f.column, wire); break;
        }
    };
    auto written = [](const Field& f, auto set, bool& failed) {
        CGaebData data;
        data.BeginLine(GaebRecordDef(f.type));
        set(data);
        failed = data.WriteFailed;
        return Cols(data.EndLine(), f.column, f.column + f.width - 1).ToUtf8();
    };
    unsigned long long seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    for (const Field& f : fields) {
        const double unit = std::pow(10.0, f.decimals);
        for (int magnitude = 0; magnitude <= 14; ++magnitude) {
            const long long top = static_cast<long long>(std::pow(10.0, magnitude));
            for (int n = 0; n < 40; ++n) {
                const long long whole = static_cast<long long>(next() % static_cast<unsigned long long>(top));
                const double fractions[] = {0.0, 0.5, 0.25, 0.75, 0.4999999, 0.5000001, (next() % 1000) / 1000.0};
                for (const double fraction : fractions) {
                    const double value = (static_cast<double>(whole) + fraction) / unit;
                    bool fails = false;
                    bool failed = false;
                    const std::string want = expected(f, std::llround(value * unit), fails);
                    EXPECT_EQ(written(f, [&](CGaebData& d) { d.SetNumber(f.column, value); }, failed), want)
                        << f.type << " column " << f.column << " value " << value;
                    EXPECT_EQ(failed, fails) << f.type << " column " << f.column << " value " << value;
                    EXPECT_EQ(written(f, [&](CGaebData& d) { setNumberOf(d, f, value); }, failed), want)
                        << f.type << " column " << f.column << " value " << value << " (width stated)";
                    EXPECT_EQ(failed, fails) << f.type << " column " << f.column << " value " << value;
                }
            }
            // What fails the line: the general way reports it either way.
            for (const double value : {-1.5, -0.0, std::nan(""), HUGE_VAL, 1e300, static_cast<double>(top) * 1e4}) {
                bool failed = false;
                bool failedOf = false;
                EXPECT_EQ(written(f, [&](CGaebData& d) { d.SetNumber(f.column, value); }, failed),
                          written(f, [&](CGaebData& d) { setNumberOf(d, f, value); }, failedOf))
                    << f.type << " column " << f.column << " value " << value;
                EXPECT_EQ(failed, failedOf) << f.type << " column " << f.column << " value " << value;
            }
            for (const long long wire : {top - 1, top, top + 1, top * 9 / 7}) {
                bool fails = false;
                bool failed = false;
                const std::string want = expected(f, wire, fails);
                EXPECT_EQ(written(f, [&](CGaebData& d) { d.SetInteger(f.column, wire); }, failed), want)
                    << f.type << " column " << f.column << " integer " << wire;
                EXPECT_EQ(failed, fails) << f.type << " column " << f.column << " integer " << wire;
                EXPECT_EQ(written(f, [&](CGaebData& d) { setIntegerOf(d, f, wire); }, failed), want)
                    << f.type << " column " << f.column << " integer " << wire << " (width stated)";
                EXPECT_EQ(failed, fails) << f.type << " column " << f.column << " integer " << wire;
            }
        }
    }
}

TEST(GaebData, ValueWiderThanItsFieldFailsInsteadOfKeepingLeadingDigits)
{
    struct Case
    {
        const char* type;
        int column;
        double value;
    };
    const Case cases[] = {
        {"99", 70, 100000.0},    // six digits in five columns
        {"21", 24, 123456789.0}, // 123456789000 does not fit eleven columns
        {"23", 25, -5.0},        // the fields are unsigned; signs have their own column
        {"23", 13, std::nan("")},
    };
    for (const Case& c : cases) {
        CGaebData data;
        data.BeginLine(GaebRecordDef(c.type));
        data.SetNumber(c.column, c.value);
        const CString line = data.EndLine();
        EXPECT_TRUE(data.WriteFailed) << c.type << " " << c.value;
        ASSERT_EQ(data.Problems.size(), 1u);
        EXPECT_EQ(data.Problems[0].Kind, EGaebProblemKind::Error);
        EXPECT_EQ(data.Problems[0].Column, c.column);
        EXPECT_GE(data.Problems[0].Text.Find(CString::Formatted(u"Satz %s", CString::FromUtf8(c.type))), 0);
        // Nothing of the value reaches the line.
        EXPECT_EQ(line.Mid(2, 72).Trim(), CString());
    }
}

TEST(GaebData, NumbersAreReadWithTheirDecimals)
{
    struct Case
    {
        const char* line;
        const char* type;
        int column;
        double value;
        bool empty;
        int warnings;
    };
    const Case cases[] = {
        {"21010001   NNN         00000002500m", "21", 24, 2.5, false, 0},
        {"21010001   NNN                    m", "21", 24, 0.0, true, 0},
        {"23010001    0000000495300000004953", "23", 13, 4.95, false, 0},
        {"23010001    0000000495300000004953", "23", 23, 3.0, false, 0},
        // A decimal comma is taken as the number it writes, not divided by the implied decimals.
        {"23010001          12,5", "23", 13, 12.5, false, 1},
        {"21010001   NNN                 2,5m", "21", 24, 2.5, false, 1},
        {"21010001   NNN              1.25  m", "21", 24, 1.25, false, 0},
        // Anything else ends the number; the digits before it count.
        {"23010001        12X456", "23", 13, 0.12, false, 1},
    };
    for (const Case& c : cases) {
        CGaebData data;
        data.Parse(GaebRecordDef(c.type), Line(c.line), 7);
        EXPECT_NEAR(data.Value(c.column), c.value, 1e-9) << c.line;
        EXPECT_EQ(data.IsEmpty(c.column), c.empty) << c.line;
        EXPECT_EQ(static_cast<int>(data.Problems.size()), c.warnings) << c.line;
        for (const CGaebProblem& p : data.Problems) {
            EXPECT_EQ(p.Line, 7);
            EXPECT_FALSE(p.Message.IsEmpty());
        }
    }
}

TEST(GaebData, CommaNoteTellsWhatWasRead)
{
    CGaebData data;
    data.Parse(GaebRecordDef("23"), Line("23010001          12,5"), 3);
    ASSERT_EQ(data.Problems.size(), 1u);
    EXPECT_EQ(data.Problems[0].Column, 21);
    EXPECT_GE(data.Problems[0].Message.Find(u"keine Dezimal-Kommas erlaubt"), 0);
    EXPECT_LT(data.Problems[0].Message.Find(u"Teil vor dem Komma"), 0);
}

TEST(GaebData, TextsAreCutCharactersUpperCasedShortLinesPadded)
{
    CGaebData data;
    data.BeginLine(GaebRecordDef("01"));
    data.SetText(3, u"Ein sehr langer Name eines Leistungsverzeichnisses"); // 50 characters
    data.SetChar(72, u'x');
    const CString line = data.EndLine();
    EXPECT_EQ(Cols(line, 3, 42), CString(u"Ein sehr langer Name eines Leistungsverz"));
    EXPECT_EQ(Cols(line, 43, 50), CString(u"        "));
    EXPECT_EQ(line[71], u'X');
    EXPECT_EQ(Cols(line, 75, 80), CString(u"000001"));

    // A line shorter than its fields reads the missing columns as blanks.
    CGaebData reader;
    reader.Parse(GaebRecordDef("21"), CString(u"21 1  10   NNN"), 1);
    EXPECT_EQ(reader.Text(3), CString(u" 1  10   "));
    EXPECT_TRUE(reader.IsEmpty(24));
    EXPECT_EQ(reader.Char(14), u'N');
    EXPECT_EQ(reader.Char(20), u' ');
}

TEST(GaebData, LineEndsInsideAFieldNeverBreakTheRecord)
{
    CGaebData data;
    data.BeginLine(GaebRecordDef("12"));
    data.SetText(3, u"Titel\r\nzweite Zeile\tund Tab");
    const CString line = data.EndLine();
    EXPECT_EQ(line.GetLength(), 80);
    EXPECT_EQ(Cols(line, 3, 42).TrimRight(), CString(u"Titel  zweite Zeile und Tab"));
}

TEST(GaebData, CharactersTheCodePageLacksGetReadableSubstitutesAndANote)
{
    struct Case
    {
        int oem;
        const char16_t* text;
        const char16_t* written;
        int notes;
    };
    const Case cases[] = {
        {1, u"Preis 5 €", u"Preis 5 EUR", 1},
        {0, u"Preis 5 €", u"Preis 5 €", 0},             // cp1252 holds the euro sign
        {1, u"„Größe“ – 3…4", u"\"Größe\" - 3...4", 4}, // quotes, dash and ellipsis; umlauts are in cp850
        {1, u"Ω und ∑", u"? und ?", 2},                 // no stand-in: a question mark, still noted
        {1, u"€ und €", u"EUR und EUR", 1},             // one note per character and text
    };
    for (const Case& c : cases) {
        CGaebData data;
        data.SetCodePage(c.oem);
        EXPECT_EQ(data.FitCodePage(c.text, 4, 6), CString(c.written));
        EXPECT_EQ(static_cast<int>(data.Problems.size()), c.notes) << CString(c.text).ToUtf8();
        for (const CGaebProblem& p : data.Problems) {
            EXPECT_EQ(p.Kind, EGaebProblemKind::Note);
            EXPECT_EQ(p.Line, 4);
            EXPECT_EQ(p.Column, 6);
        }
        // Whatever was written survives the code page.
        EXPECT_EQ(GaebDecode(GaebEncode(data.FitCodePage(c.text, 0, 0), c.oem), c.oem), CString(c.written));
    }
}

TEST(GaebText, WrapBreaksAtTheLastBlankOrCutsLongWords)
{
    // A paragraph of 130 characters with blanks: three lines of at most 55, each cut at a blank.
    const CString paragraph =
        u"Lieferung und Montage von Kupferrohr nach DIN EN 1057 einschließlich Formstücke, Befestigung, Dämmung und "
        u"Prüfung aller Leitungen.";
    ASSERT_EQ(paragraph.GetLength(), 130);
    const std::vector<CString> lines = GaebWrap(paragraph, 55, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], CString(u"Lieferung und Montage von Kupferrohr nach DIN EN 1057"));
    EXPECT_EQ(lines[1], CString(u"einschließlich Formstücke, Befestigung, Dämmung und"));
    EXPECT_EQ(lines[2], CString(u"Prüfung aller Leitungen."));

    struct Case
    {
        const char16_t* text;
        int width;
        bool keepEmpty;
        std::vector<CString> expected;
    };
    const std::vector<Case> cases = {
        {u"abcdefghij", 4, false, {u"abcd", u"efgh", u"ij"}}, // no blank: hard cut
        {u"abcd", 4, false, {u"abcd"}},                       // exactly the width, no blank
        {u"ab cd", 5, false, {u"ab cd"}},                     // exactly the width with a blank: one line
        {u"ab cd ef", 5, false, {u"ab cd", u"ef"}},           // a blank right after the width ends a full line
        {u"ab cdef", 5, false, {u"ab", u"cdef"}},             // longer: broken at the last blank
        {u"eins\r\nzwei\ndrei\rvier", 10, false, {u"eins", u"zwei", u"drei", u"vier"}},
        {u"eins\r\n\r\nzwei", 10, true, {u"eins", u"", u"zwei"}}, // contract lines keep empty ones
        {u"eins\r\n\r\nzwei", 10, false, {u"eins", u"zwei"}},
        {u"a\tb   ", 10, false, {u"a b"}}, // tabs to blanks, trailing blanks go
        {u"", 10, true, {u""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GaebWrap(c.text, c.width, c.keepEmpty), c.expected) << CString(c.text).ToUtf8();
}

struct WrapCase
{
    std::u16string text;
    int width;
    bool keepEmpty;
    int lines; // -1: the whole text
};

// Texts of words, umlauts, blanks, tabs and line ends at every place of the blocks the wrapping takes at once.
std::vector<WrapCase> GeneratedWrapCases(std::vector<WrapCase> cases, const std::vector<std::u16string>& pieces,
                                         unsigned seed, unsigned maxPieces)
{
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int n = 0; n < 300; ++n) {
        std::u16string text;
        for (unsigned k = 0, count = next(maxPieces); k < count; ++k)
            text += pieces[next(static_cast<unsigned>(pieces.size()))];
        cases.push_back({text, static_cast<int>(5 + next(70)), next(2) == 0, next(4) == 0 ? static_cast<int>(next(4)) : -1});
    }
    return cases;
}

// The lines of GaebWrap of the text's first lines, in the code page, with control characters as blanks.
std::vector<CString> ExpectedWrap(const WrapCase& c)
{
    std::vector<CString> expected;
    const CString front = c.lines < 0 ? CString(c.text) : CTravex::CutToLines(CString(c.text), c.lines);
    for (CString line : GaebWrap(front, c.width, c.keepEmpty)) {
        for (int i = 0; i < line.GetLength(); ++i)
            if (line[i] < u' ')
                line.SetAt(i, u' ');
        expected.push_back(line);
    }
    return expected;
}

// The writer wraps, cuts and encodes a text in one pass; its lines are those of GaebWrap of the text's first lines,
// in the code page, with control characters as blanks.
TEST(GaebData, WrapInCodePageGivesTheLinesOfGaebWrap)
{
    using Case = WrapCase;
    const std::u16string w55(55, u'w');
    const std::vector<Case> cases = {
        {u"Lieferung und Montage von Kupferrohr nach DIN EN 1057 einschließlich Formstücke", 55, true, -1},
        {u"Größe " + std::u16string(49, u'ä') + u" Öl", 55, true, -1}, // a blank right after the width
        {w55, 55, true, -1},                                           // exactly the width
        {w55 + u"   ", 55, true, -1},                                  // trailing blanks after the width go
        {w55 + u" \t x", 55, true, -1},                                // blanks after the width, then text
        {w55 + u"w", 55, true, -1},                                    // no blank: cut after the width
        {u"  " + std::u16string(60, u'ü'), 55, true, -1},              // only a leading blank: an empty line
        {u"a\tb\t\t\r\n \t \r\n\r\nc   \r\n", 10, true, -1},         // tabs, blank paragraphs, empty lines
        {u"a\tb\t\t\r\n \t \r\n\r\nc   \r\n", 10, false, -1},
        {u"Steuer\u000bzeichen\u001f " + std::u16string(12, u'x'), 10, true, -1},
        {u"eins\r\nzwei\ndrei\rvier\n\rfünf", 70, true, -1},
        {u"eins\r\nzwei\ndrei\rvier\n\rfünf", 70, true, 2}, // cut at the second LF
        {u"eins\r\nzwei\ndrei\rvier\n\rfünf", 70, true, 3}, // at the third CR
        {u"x\ny\r\nz", 70, true, 2},                           // at the LF of a CR LF: an empty paragraph after the CR
        {u"x\ny\r\nz", 70, false, 2},
        {u"eins\r\nzwei", 70, true, 0},
        {u"", 70, true, 9},
        {u"", 70, false, -1},
    };
    const std::vector<Case> mixed = GeneratedWrapCases(
        cases, {u"Rohr", u"ä", u"ß", u" ", u"  ", u"\t", u"\r\n", u"\n", u"DN15", u"x", u"é"}, 7, 60);
    for (const int oem : {0, 1}) {
        CGaebData data;
        data.SetCodePage(oem);
        for (const Case& c : mixed) {
            const std::vector<CString> expected = ExpectedWrap(c);
            std::string bytes;
            std::vector<unsigned char> lengths;
            ASSERT_TRUE(data.WrapInCodePage(c.text, c.width, c.keepEmpty, c.lines, bytes, lengths))
                << CString(c.text).ToUtf8();
            std::vector<CString> written;
            size_t at = 0;
            for (const unsigned char length : lengths) {
                written.push_back(GaebDecode(bytes.substr(at, length), oem));
                at += length;
            }
            EXPECT_EQ(at, bytes.size());
            EXPECT_EQ(written, expected) << CString(c.text).ToUtf8() << " width " << c.width << " lines " << c.lines;
        }
        // A character the page lacks is to be fitted first.
        std::string bytes;
        std::vector<unsigned char> lengths;
        EXPECT_FALSE(data.WrapInCodePage(u"Preis \u2264 5 \u4e00", 70, true, -1, bytes, lengths));
        // Only the front that goes counts.
        EXPECT_TRUE(data.WrapInCodePage(u"Preis\r\n\u4e00", 70, true, 1, bytes, lengths));
    }
}

// A text that goes out twice (short and long text) is put into the code page once and wrapped from its bytes; the
// lines are those of WrapInCodePage, also for a part of a longer text (the bytes around it must not count).
TEST(GaebData, WrapEncodedGivesTheLinesOfWrapInCodePage)
{
    std::vector<WrapCase> cases = {
        {u"Lieferung und Montage von Kupferrohr nach DIN EN 1057 einschließlich Formstücke", 55, true, -1},
        {std::u16string(40, u'x') + u" " + std::u16string(40, u'y'), 70, true, -1}, // the last blank 30 back
        {std::u16string(70, u'x') + u" \t  " + std::u16string(3, u'y'), 70, true, -1},
        {std::u16string(70, u'x') + u"  \r\n", 70, true, -1},
        {u" " + std::u16string(80, u'x'), 70, true, -1}, // the only blank at the front: an empty line
        {u"a\tb\t\t\r\n \t \r\n\r\nc   \r\n", 10, true, -1},
        {u"eins\r\nzwei\ndrei\rvier\n\rfünf", 70, true, 3},
        {u"x\ny\r\nz", 70, true, 2},
        {u"x\ny\r\nz", 70, false, 2},
        {u"eins\r\nzwei", 70, true, 0},
        {u"", 70, true, 9},
    };
    // Long words too: the last blank is looked for more than 16 characters back, or there is none within the width.
    cases = GeneratedWrapCases(cases,
                               {u"Rohrleitungsdämmung", u"ä", u" ", u"  ", u"\t", u"\r\n", u"\n", u"\r", u"DN15",
                                u"Mineralfaserschalen-Befestigungsband", u"é", u"x"},
                               11, 40);
    for (const int oem : {0, 1}) {
        CGaebData data;
        data.SetCodePage(oem);
        std::string encoded;
        std::vector<CGaebData::CWrapLine> lines;
        for (const WrapCase& c : cases) {
            const std::vector<CString> expected = ExpectedWrap(c);
            // Alone, and as the middle of a text with line ends and blanks around it.
            const std::u16string before = u"Kurz\r\n  ";
            for (const std::u16string& whole : {c.text, before + c.text + u"  \r\n\r\nLang"}) {
                ASSERT_TRUE(data.EncodeForWrap(whole, encoded)) << CString(whole).ToUtf8();
                const size_t at = whole.size() == c.text.size() ? 0 : before.size();
                const std::string_view part = std::string_view(encoded).substr(at, c.text.size());
                CGaebData::WrapEncoded(part, c.width, c.keepEmpty, c.lines, lines);
                std::vector<CString> written;
                for (const CGaebData::CWrapLine& line : lines)
                    written.push_back(GaebDecode(part.substr(line.At, line.Length), oem));
                EXPECT_EQ(written, expected) << CString(c.text).ToUtf8() << " width " << c.width << " lines "
                                             << c.lines << " at " << at;
            }
        }
        // What WrapInCodePage takes: a character the page lacks, a control character that is none of a tab, CR or
        // LF (a blank in the file, but text to the wrapping).
        for (const char16_t* text : {u"Preis \u2264 5 \u4e00", u"Steuer\u000bzeichen", u"a\u001fb"})
            EXPECT_FALSE(data.EncodeForWrap(text, encoded)) << CString(text).ToUtf8();
        EXPECT_TRUE(data.EncodeForWrap(u"Tab\tCR\rLF\n", encoded));
        EXPECT_EQ(encoded.substr(0, 10), "Tab CR\rLF\n");
    }
}

TEST(GaebText, PositionalFormatTakesArgumentsByNumber)
{
    EXPECT_EQ(GaebFormatText(u"1!%s: Zeile 2!%d\tSatz 3!%d in GAEB 4!%d", {u"Warnung", u"12", u"4", u"83"}),
              CString(u"Warnung: Zeile 12\tSatz 4 in GAEB 83"));
    EXPECT_EQ(GaebFormatText(u"Zeile 2!%d: 1!%s", {u"Warnung", u"7"}), CString(u"Zeile 7: Warnung"));
}

TEST(GaebText, DatesAndTimesOfRecord01)
{
    const COleDateTime date = GaebParseDate(u"24.12.23");
    ASSERT_EQ(date.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(date.GetYear(), 2023);
    EXPECT_EQ(date.GetMonth(), 12);
    EXPECT_EQ(date.GetDay(), 24);
    EXPECT_EQ(GaebParseDate(u"        ").GetStatus(), COleDateTime::null);
    const COleDateTime time = GaebParseTime(u"10:30");
    ASSERT_EQ(time.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(time.GetHour(), 10);
    EXPECT_EQ(time.GetMinute(), 30);
}
