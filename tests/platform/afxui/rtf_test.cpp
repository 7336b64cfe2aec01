// The RTF codec: what the reader takes from rich-edit and word-processor RTF, what it does with broken or
// hostile input, and round trips of the paragraph model and of a QTextDocument.
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "afxui/RtfDocument.h"
#include "win32/RtfText.h"

namespace {

// Comparing as UTF-8 std::string lets a failing EXPECT_EQ print the text itself rather than UTF-16
// code units.
std::string U8(const std::u16string& s)
{
    return CString(s).ToUtf8();
}

// All runs of all paragraphs with the given property.
std::u16string RunsWhere(const CRtfText& t, bool (*pred)(const CRtfCharFormat&))
{
    // Matching runs are appended in document order with no separator, so hits from separate runs
    // join up, as in the expected "fettgruppe".
    std::u16string out;
    for (const auto& p : t.Paragraphs)
        for (const auto& r : p.Runs)
            if (pred(r.Format))
                out += r.Text;
    return out;
}

// One row of the read table: a name for SCOPED_TRACE, the RTF input, and the expected text in the
// flattened form that Joined produces.
struct ReadCase
{
    const char* name;
    const char* rtf;
    const char16_t* plain; // paragraphs joined with "|", line breaks as "/"
};

// Puts a '|' between paragraphs (none before the first or after the last) and turns each U+2028,
// which the reader gives for \line, into '/'. For example "a\par\par b\par" reads as "a", "" and
// "b", which joins to "a||b".
std::u16string Joined(const CRtfText& t)
{
    std::u16string out;
    for (size_t i = 0; i < t.Paragraphs.size(); ++i) {
        if (i)
            out += u'|';
        for (char16_t c : t.Paragraphs[i].Text())
            out += c == u'\u2028' ? u'/' : c;
    }
    return out;
}

TEST(RtfRead, TextOfRichEditAndWordProcessorRtf)
{
    const ReadCase cases[] = {
        {"paragraphs", R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}}\f0\fs20 Erste Zeile\par
Zweite\par
})",
         u"Erste Zeile|Zweite"},
        {"last paragraph without par", R"({\rtf1 a\par b})", u"a|b"},
        {"empty paragraphs kept", R"({\rtf1 a\par\par b\par})", u"a||b"},
        {"cp1252 hex", R"({\rtf1\ansi\ansicpg1252 \'e4\'f6\'fc\'c4\'d6\'dc\'df \'80 \'b2})", u"äöüÄÖÜß € ²"},
        {"cp850 by ansicpg", R"({\rtf1\ansi\ansicpg850 \'84\'94\'81})", u"äöü"},
        {"oem font", R"({\rtf1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset255 Terminal;}}\f1\'84\f0\'e4})", u"ää"},
        {"unicode with fallback", R"({\rtf1\uc1\u8364?\u937?x})", u"€Ωx"},
        {"fallback of two", R"({\rtf1\uc2\u8364\'80\'80y})", u"€y"},
        {"fallback of none", R"({\rtf1\uc0\u8364 z})", u"€z"},
        {"fallback ends at group", R"({\rtf1\uc3{\u8364}abc})", u"€abc"},
        {"negative and surrogates", R"({\rtf1\u-4064?\u-10179?\u-8704?})", u"\uF020\U0001F600"},
        {"escapes", R"({\rtf1 a\\b\{c\}d\~e\_f\-g})", u"a\\b{c}d\u00A0e\u2011fg"},
        {"line and tab", R"({\rtf1 a\line b\tab c})", u"a/b\tc"},
        {"quotes and dashes", R"({\rtf1 \lquote x\rquote  \ldblquote y\rdblquote  \endash \emdash })",
         u"\u2018x\u2019 \u201Cy\u201D \u2013\u2014"},
        {"skipped destinations",
         R"({\rtf1{\info{\title Titel}{\author A}}{\stylesheet{\s0 Normal;}}{\*\generator Gen;}{\*\unbekannt zzz {tief}}Text})",
         u"Text"},
        {"field result kept, instruction skipped",
         R"({\rtf1 vor {\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt Verweis}} nach})", u"vor Verweis nach"},
        {"picture with bin skipped", "{\\rtf1 a{\\pict\\bin4 }}{}}c}", u"ac"},
        {"bin outside a picture", "{\\rtf1 a\\bin3 {\\}b}", u"ab"},
        {"list text of a word processor skipped", R"({\rtf1{\listtext\'95\tab}\ls1 Punkt\par})", u"Punkt"},
        {"old bullet text skipped", R"({\rtf1{\pntext\f0\'b7\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}Punkt})", u"Punkt"},
        {"raw bytes in cp1252", "{\\rtf1 Gr\xFC\xDF""e}", u"Grüße"},
        {"table cells and rows", R"({\rtf1 a\cell b\cell\row c})", u"a\tb\t|c"},
        {"text after the document ignored", R"({\rtf1 drin}draussen)", u"drin"},
    };
    // \binN takes N raw bytes after its delimiting space. In the picture case \bin4 swallows
    // "}}{}" and the next '}' closes the picture, leaving "ac". Outside a picture \bin3 swallows
    // "{\}", leaving "ab".
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRtfText t = RtfRead(c.rtf);
        EXPECT_EQ(U8(Joined(t)), U8(c.plain));
        // None of these inputs is broken, so each one must also read as complete.
        EXPECT_TRUE(t.Complete);
    }
}

TEST(RtfRead, CharacterFormats)
{
    // The panose group nested in the second font entry must not end up in the face name. The
    // colour table starts with an empty entry, so \cf1 is the red entry, \cf2 the green one, and
    // \cf0 the default.
    const CRtfText t = RtfRead(
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman{\*\panose 02020603050405020304}Times New Roman;}})"
        R"({\colortbl;\red255\green0\blue0;\red0\green128\blue0;}\f0\fs20 plain \b fett\b0  \i kursiv\i0  \ul unter\ulnone  )"
        R"(\strike durch\strike0  \cf1 rot\cf2 gruen\cf0  \f1\fs28 Times14\plain  nach plain {\b gruppe} aus})");
    ASSERT_EQ(t.Paragraphs.size(), 1u);
    // The {\b gruppe} group turns bold on only until its closing brace, so " aus" after it is not
    // bold.
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Bold; })), "fettgruppe");
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Italic; })), "kursiv");
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Underline; })), "unter");
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Strike; })), "durch");
    // A colour is stored with red in the lowest byte: red 255 gives 0x0000FF and green 128 gives
    // 0x008000.
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Color == 0x0000FF; })), "rot");
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Color == 0x008000; })), "gruen");
    // \fs counts half-points, so \fs28 is 14 points, which is what the run text "Times14" names.
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Face == u"Times New Roman"; })), "Times14");
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.HalfPoints == 28; })), "Times14");
    // \plain goes back to the default font and size, not to the last one chosen.
    EXPECT_EQ(U8(RunsWhere(t, [](const CRtfCharFormat& f) { return f.Face == u"Arial" && f.HalfPoints == 0; })),
              " nach plain gruppe aus");
}

TEST(RtfRead, ParagraphFormats)
{
    const CRtfText t = RtfRead(R"({\rtf1\pard\qc Mitte\par\pard\qr\li720\fi-360\ri144\tx1440\tx720 Rechts\par)"
                               R"(\pard\qj Block\par\pard{\*\pn\pnlvlblt\pnindent0{\pntxtb\'b7}}\li360 Eins\par Zwei\par)"
                               R"(\pard{\listtext\'95\tab}\ls2 Liste\par\pard\ls3 KeineListe\par\pard Normal})");
    // The eight paragraphs are Mitte, Rechts, Block, Eins, Zwei, Liste, KeineListe and Normal; the
    // last one counts even though no \par ends it.
    ASSERT_EQ(t.Paragraphs.size(), 8u);
    EXPECT_EQ(t.Paragraphs[0].Align, RtfAlign::Center);
    const CRtfParagraph& r = t.Paragraphs[1];
    EXPECT_EQ(r.Align, RtfAlign::Right);
    // Indents are kept in twips as written, and \fi-360 keeps its negative sign.
    EXPECT_EQ(r.LeftIndent, 720);
    EXPECT_EQ(r.FirstIndent, -360);
    EXPECT_EQ(r.RightIndent, 144);
    // The tabs were given as \tx1440 then \tx720 and come back sorted ascending.
    EXPECT_EQ(r.Tabs, (std::vector<int>{720, 1440}));
    EXPECT_EQ(t.Paragraphs[2].Align, RtfAlign::Justify);
    // The bullet stays on for the paragraphs up to the next \pard.
    EXPECT_TRUE(t.Paragraphs[3].Bullet);
    EXPECT_TRUE(t.Paragraphs[4].Bullet);
    // Zwei has no \pard of its own, so it inherits the \li360 set for Eins.
    EXPECT_EQ(t.Paragraphs[4].LeftIndent, 360);
    // A list paragraph of another program is a bullet when it has a label.
    EXPECT_TRUE(t.Paragraphs[5].Bullet);
    // \ls3 with no \listtext label before it does not make a bullet.
    EXPECT_FALSE(t.Paragraphs[6].Bullet);
    EXPECT_FALSE(t.Paragraphs[7].Bullet);
    // A bare \pard goes back to left alignment and no bullet.
    EXPECT_EQ(t.Paragraphs[7].Align, RtfAlign::Left);
}

// Broken and hostile input: the text read so far comes back, with a problem, without a crash or a hang.
TEST(RtfRead, BrokenAndHostileInput)
{
    // One hostile input, the text expected back, and whether the reader should report it as
    // complete.
    struct Case
    {
        const char* name;
        std::string rtf;
        const char16_t* text;
        bool complete;
    };
    // Only "vorher" survives the 200000 opening braces; the x inside them is lost. A \bin count
    // past the end of the input drops everything after it, and a negative count skips nothing. A
    // \' without hex digits yields nothing and the letters that follow are read as text. Input
    // with no opening brace gives no text and is incomplete. A group without \rtf is still read
    // and counts as complete.
    const std::vector<Case> cases = {
        {"deep nesting", "{\\rtf1 vorher" + std::string(200000, '{') + "x", u"vorher", false},
        {"unterminated groups", "{\\rtf1 abc {\\b def {\\i ghi", u"abc def ghi", false},
        {"huge font size", "{\\rtf1\\fs99999999999999999999 gross}", u"gross", true},
        {"bin beyond the end", "{\\rtf1 da\\bin2000000000 abc}", u"da", false},
        {"negative bin", "{\\rtf1 a\\bin-5 b}", u"ab", true},
        {"backslash at the end", "{\\rtf1 a\\", u"a", false},
        {"hex digits missing", "{\\rtf1 a\\'zz}", u"azz", true},
        {"not rtf at all", "Nur Text ohne Klammer", u"", false},
        {"without rtf word", "{kein rtf}", u"kein rtf", true},
        {"huge indents and tabs", "{\\rtf1\\li999999999\\tx99999999999 x}", u"x", true},
        {"colour index beyond the table", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf99 x}", u"x", true},
        {"unknown code page", "{\\rtf1\\ansi\\ansicpg1251 \\'e4}", u"ä", true},
        {"nul bytes", std::string("{\\rtf1 a\0b}", 11), u"ab", true},
    };
    // An out-of-range colour index and an unsupported \ansicpg keep the text. The NUL case passes
    // the length 11, so the embedded NUL byte is really part of the input and is dropped from the
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CRtfText t = RtfRead(c.rtf);
        EXPECT_EQ(U8(Joined(t)), U8(c.text));
        EXPECT_EQ(t.Complete, c.complete);
        // Only incomplete reads must carry problems; a complete read may still list some, as the
        // clamped size below shows.
        if (!c.complete) {
            EXPECT_FALSE(t.Problems.empty());
        }
    }
    // The size is clamped and said.
    const CRtfText big = RtfRead("{\\rtf1\\fs99999999 x}");
    ASSERT_EQ(big.Paragraphs.size(), 1u);
    // The run keeps its text, but its size is cut down to RTF_MAX_HALFPOINTS.
    EXPECT_EQ(big.Paragraphs[0].Runs[0].Format.HalfPoints, RTF_MAX_HALFPOINTS);
    EXPECT_FALSE(big.Problems.empty());
    // A flood of errors says how many were left out instead of listing each.
    std::string flood = "{\\rtf1 ";
    for (int i = 0; i < 1000; ++i)
        flood += "\\fs0 ";
    const CRtfText f = RtfRead(flood + "}");
    // Each of the 1000 \fs0 gives a problem. The bound leaves room for a limited list plus the one
    // entry that counts the rest.
    EXPECT_LE(f.Problems.size(), 101u);
}

// A model with everything the writer knows survives write and read; the RTF is plain 7-bit text.
TEST(RtfRead, StoredTextIsRtfByItsFrontOnly)
{
    // IsRtfText looks only at the very start: the text must begin with "{\rtf". A shorter prefix,
    // empty text, a leading space or the marker later in the text all fail.
    const struct
    {
        const char16_t* text;
        bool rtf;
    } cases[] = {
        {u"{\\rtf1\\ansi Rohr}", true}, {u"{\\rtf", true},  {u"{\\rt", false},
        {u"", false},                   {u" {\\rtf1", false}, {u"Rohr {\\rtf1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsRtfText(CString(c.text)), c.rtf) << CString(c.text).ToUtf8();
        // The same answer is required from the CString form and from its UTF-8 std::string form.
        EXPECT_EQ(IsRtfText(CString(c.text).ToUtf8()), c.rtf) << CString(c.text).ToUtf8();
    }
}

TEST(RtfWrite, RoundTripOfTheModel)
{
    CRtfText in;
    CRtfParagraph p1;
    p1.Align = RtfAlign::Center;
    CRtfCharFormat plain;
    CRtfCharFormat bold;
    bold.Bold = true;
    CRtfCharFormat mixed;
    mixed.Italic = mixed.Underline = mixed.Strike = true;
    mixed.Color = 0x123456;
    mixed.HalfPoints = 28;
    mixed.Face = u"Courier New";
    // The runs hold non-ASCII letters, a character outside the BMP, and braces and a backslash,
    // all of which the writer has to escape.
    p1.Runs = {{u"Grüße, Maße: 5 m² für 12 € ", plain}, {u"fett", bold}, {u" {\\} Ω 😀", mixed}};
    CRtfParagraph p2;
    p2.LeftIndent = 1134;
    p2.FirstIndent = -567;
    p2.RightIndent = 284;
    p2.Tabs = {568, 1136, 5000};
    // A tab and a U+2028 line break inside one run must come back inside one run.
    p2.Runs = {{u"a\tb\u2028c", plain}};
    CRtfParagraph p3;
    p3.Bullet = true;
    p3.Runs = {{u"Punkt", plain}};
    // An empty paragraph must survive as a paragraph of its own, so the counts below match.
    CRtfParagraph empty;
    in.Paragraphs = {p1, p2, p3, empty};

    // Arial and 20 half-points (10 points) are the document defaults that the writer is given.
    const std::string rtf = RtfWrite(in, u"Arial", 20);
    // Every byte must be below 0x80, so each non-ASCII character has to be written as an escape.
    for (unsigned char c : rtf)
        ASSERT_LT(c, 0x80) << rtf;
    EXPECT_TRUE(IsRtfText(rtf));
    const CRtfText out = RtfRead(rtf);
    EXPECT_TRUE(out.Problems.empty());
    ASSERT_EQ(out.Paragraphs.size(), in.Paragraphs.size()) << rtf;
    for (size_t i = 0; i < in.Paragraphs.size(); ++i) {
        SCOPED_TRACE(i);
        const CRtfParagraph& a = in.Paragraphs[i];
        const CRtfParagraph& b = out.Paragraphs[i];
        EXPECT_TRUE(a.SameLayout(b));
        ASSERT_EQ(a.Runs.size(), b.Runs.size());
        for (size_t r = 0; r < a.Runs.size(); ++r) {
            EXPECT_EQ(U8(a.Runs[r].Text), U8(b.Runs[r].Text));
            // Runs without a face or size come back with the writer's defaults, so the expected
            // format is filled in with Arial and 20 before comparing.
            CRtfCharFormat expect = a.Runs[r].Format;
            if (expect.Face.empty())
                expect.Face = u"Arial";
            if (expect.HalfPoints == 0)
                expect.HalfPoints = 20;
            EXPECT_TRUE(expect == b.Runs[r].Format) << r;
        }
    }
}

TEST(RtfText, PlainTextAndFormattingTest)
{
    // Text that does not start with "{\rtf" comes back unchanged, braces and backslashes included.
    EXPECT_EQ(RtfPlainText(CString(u"schlicht\r\nText {\\b}")), CString(u"schlicht\r\nText {\\b}"));
    // Both \par and \line become "\r\n", and the \' escapes are decoded.
    EXPECT_EQ(RtfPlainText(CString(u"{\\rtf1 Gr\\'fc\\'dfe \\b fett\\b0\\par zwei\\line drei}")),
              CString(u"Grüße fett\r\nzwei\r\ndrei"));
    // A stored text may hold characters beyond 8 bits in its RTF (written by another program): they are text.
    EXPECT_EQ(RtfPlainText(CString(u"{\\rtf1 Ω€}")), CString(u"Ω€"));

    CRtfCharFormat base;
    base.Face = u"Arial";
    base.HalfPoints = 20;
    // Formatting means something that differs from base. A font table naming Arial and \fs20 match
    // base, and two paragraphs on their own are not formatting. Bold, centring and \fs40 are.
    EXPECT_FALSE(RtfRead("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 nur text\\par zwei}").HasFormatting(base));
    EXPECT_TRUE(RtfRead("{\\rtf1 nur \\b fett}").HasFormatting(base));
    EXPECT_TRUE(RtfRead("{\\rtf1\\qc mitte}").HasFormatting(base));
    EXPECT_TRUE(RtfRead("{\\rtf1\\fs40 gross}").HasFormatting(base));
}

// Arial at 10 points, the same as the 20 half-points used by the model tests.
QTextCharFormat Base()
{
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(10);
    return f;
}

// A document formatted as the editor formats it keeps text and formats through RTF.
TEST(RtfDocument, RoundTripOfAFormattedDocument)
{
    // Builds three blocks: one with plain, bold and red italic 14-point runs; a centred one with
    // indents and one tab stop; and a disc list item.
    QTextDocument doc;
    QTextCursor c(&doc);
    const QTextCharFormat base = Base();
    // Gives the first block's own character format the base format as well, not just its inserted
    // text.
    c.setBlockCharFormat(base);
    c.insertText(QStringLiteral("Vortext für Heizung: "), base);
    QTextCharFormat bold = base;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Kessel"), bold);
    QTextCharFormat red = base;
    red.setForeground(QColor(255, 0, 0));
    red.setFontItalic(true);
    red.setFontPointSize(14);
    c.insertText(QStringLiteral(" 20 m² à 5 € – Ω"), red);
    QTextBlockFormat bf;
    bf.setAlignment(Qt::AlignHCenter);
    // The arguments are left, first-line and right indent in twips; left and first are checked
    // after the round trip.
    SetBlockIndentsTwips(bf, 567, -284, 142);
    bf.setTabPositions({QTextOption::Tab(TwipsToDocUnits(1134), QTextOption::LeftTab)});
    // insertBlock starts a new block with bf, and the next text goes into that block.
    c.insertBlock(bf, base);
    c.insertText(QStringLiteral("zweiter\tAbsatz"), base);
    c.insertBlock(QTextBlockFormat(), base);
    QTextListFormat lf;
    lf.setStyle(QTextListFormat::ListDisc);
    // createList turns the empty third block into the first item of a disc list.
    c.createList(lf);
    c.insertText(QStringLiteral("Punkt"), base);

    const std::string rtf = WriteRtfFrom(doc, base);
    QTextDocument back;
    // ReadRtfInto returns the problems it met; an empty result means the RTF the writer produced
    // read cleanly.
    EXPECT_TRUE(ReadRtfInto(rtf, back, base).empty());
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());

    // Both documents are compared in the paragraph model rather than as Qt formats.
    const CRtfText a = DocumentToRtfText(doc);
    const CRtfText b = DocumentToRtfText(back);
    ASSERT_EQ(a.Paragraphs.size(), 3u);
    ASSERT_EQ(b.Paragraphs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(a.Paragraphs[i].SameLayout(b.Paragraphs[i]));
        ASSERT_EQ(a.Paragraphs[i].Runs.size(), b.Paragraphs[i].Runs.size());
        for (size_t r = 0; r < a.Paragraphs[i].Runs.size(); ++r) {
            EXPECT_EQ(U8(a.Paragraphs[i].Runs[r].Text), U8(b.Paragraphs[i].Runs[r].Text));
            EXPECT_TRUE(a.Paragraphs[i].Runs[r].Format == b.Paragraphs[i].Runs[r].Format);
        }
    }
    EXPECT_EQ(b.Paragraphs[1].LeftIndent, 567);
    EXPECT_EQ(b.Paragraphs[1].FirstIndent, -284);
    EXPECT_EQ(b.Paragraphs[1].Tabs, std::vector<int>{1134});
    EXPECT_TRUE(b.Paragraphs[2].Bullet);
    // The bullet comes back as a real QTextList on the third block, not just as a flag.
    EXPECT_NE(back.begin().next().next().textList(), nullptr);
}

TEST(RtfDocument, EmptyDocumentHasNoParagraphs)
{
    QTextDocument doc;
    // An empty document gives no paragraphs at all, not one empty paragraph, and reading "{\rtf1
    // }" leaves the document empty.
    EXPECT_TRUE(DocumentToRtfText(doc).Paragraphs.empty());
    RtfToDocument(RtfRead("{\\rtf1 }"), doc, Base());
    EXPECT_TRUE(doc.isEmpty());
}

}  // namespace
