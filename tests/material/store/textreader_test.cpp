// CMatTextReader: character sets, lines and every token kind.
#include <fstream>

#include "MatTestSupport.h"
#include "material/store/MatTextReader.h"

namespace {

TEST(MatTextReader, MarkedAndUnmarkedFilesReadTheSameText)
{
    // Each of the four files holds the same two lines, "Größe" and "zweite", in a different
    // encoding, so every file must read back as the same text.
    std::string dir = testsupport::MakeTempDir("reader");
    const std::string utf8 = "Größe\r\nzweite";
    // The UTF-16 file starts with the little-endian byte order mark, and each character is then
    // written low byte first: 'G' (0x0047) goes out as 47 00.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : std::u16string(u"Größe\r\nzweite")) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    // The last file has no mark and is not valid UTF-8, so it reads as "Größe" only if such bytes
    // are taken one per character. The UTF-8 files, with and without a mark, must read alike.
    const std::pair<const char*, std::string> files[] = {{"utf16", utf16},
                                                         {"utf8bom", "\xEF\xBB\xBF" + utf8},
                                                         {"utf8", utf8},
                                                         {"cp1252", "Gr\xF6\xDF"
                                                                    "e\r\nzweite"}};
    for (const auto& [name, bytes] : files) {
        std::string path = dir + "/" + name + ".txt";
        // Binary mode keeps the \r\n bytes exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
        CMatTextReader r;
        ASSERT_TRUE(r.Open(CString(path)));
        EXPECT_EQ(r.RestOfLine(), u"Größe") << name;
        EXPECT_EQ(r.LineNumber(), 1);
        r.NextLine();
        EXPECT_EQ(r.RestOfLine(), u"zweite") << name;
        r.NextLine();
        // The second line has no line end, so a single NextLine after it reaches the end.
        EXPECT_TRUE(r.AtEnd()) << name;
        // Only the file with the UTF-16 mark counts as Unicode. UTF-8 counts as not Unicode, with
        // or without its mark.
        EXPECT_EQ(r.IsUnicode(), std::string(name) == "utf16");
    }
    CMatTextReader empty;
    // An empty text gives an empty line and is at its end at once.
    empty.OpenText(CString(), CString(u"leer"));
    EXPECT_EQ(empty.RestOfLine(), u"");
    EXPECT_TRUE(empty.AtEnd());
}

TEST(MatTextReader, LineEndsOfEveryKindCountAlike)
{
    // CRLF, LF, LF CR and a lone CR each count as one line end. An extra empty line would add
    // nothing to `seen`, so it is the count of 3 that shows "\n\r" is not read as two ends.
    for (const char16_t* text : {u"a\r\nb\r\nc", u"a\nb\nc", u"a\n\rb\n\rc", u"a\rb\rc"}) {
        CMatTextReader r;
        r.OpenText(CString(text), CString(u"t"));
        CString seen;
        while (!r.AtEnd()) {
            seen += r.RestOfLine();
            r.NextLine();
        }
        EXPECT_EQ(seen, u"abc");
        EXPECT_EQ(r.LineNumber(), 3) << "the last line counts without its line end";
    }
}

TEST(MatTextReader, Numbers)
{
    // Each case gives the value LoadInt reads and what the line has left. Blanks and a comma after
    // a plain number are used up ("12 , 13" leaves "13"), but after a character constant the blank
    // stays. "%" reads binary with underscores allowed (10100001 = 128 + 32 + 1 = 161). 'AB' packs
    // the first character high: 0x41 << 8 | 0x42. Parentheses are evaluated: 2*(3+4) = 14. ";"
    // gives 0 and leaves the line untouched.
    struct Case
    {
        const char16_t* text;
        int value;
        const char16_t* rest;
    } cases[] = {
        {u"12 , 13", 12, u"13"},   {u"-7", -7, u""},      {u"0x1F x", 31, u"x"},
        {u"%1010_0001", 161, u""}, {u"'A'", 65, u""},     {u"'AB' x", 0x4142, u" x"},
        {u"; 5", 0, u"; 5"},       {u"'AB", 0x4142, u""}, {u"(2*(3+4)) z", 14, u" z"},
    };
    for (const Case& c : cases) {
        CMatTextReader r;
        r.OpenText(CString(c.text), CString(u"t"));
        EXPECT_EQ(r.LoadInt(), c.value) << CString(c.text).ToUtf8();
        EXPECT_EQ(r.RestOfLine(), c.rest) << CString(c.text).ToUtf8();
        // No case here gives a message, not even the ";" that reads as 0.
        EXPECT_TRUE(r.Messages().empty());
    }
    // An unclosed constant ends at the line end and takes nothing from the next line.
    CMatTextReader open;
    open.OpenText(CString(u"'AB\nnext"), CString(u"t"));
    EXPECT_EQ(open.LoadInt(), 0x4142) << "an open character constant stops at the line end";
    open.NextLine();
    EXPECT_EQ(open.RestOfLine(), u"next");

    // A letter where an integer is due gives 0 and one message that names the line and the file.
    CMatTextReader bad;
    bad.OpenText(CString(u"x"), CString(u"f.txt"));
    EXPECT_EQ(bad.LoadInt(), 0);
    ASSERT_EQ(bad.Messages().size(), 1u);
    EXPECT_EQ(bad.Messages()[0], u"Fehler beim interpretieren von Integerwert.\nZeile: 1\nFile: f.txt");

    // The decimal comma and the decimal point both read, and a parenthesised division is
    // evaluated.
    for (auto [text, value] : {std::pair{u"3,5", 3.5}, {u"-0.25 1", -0.25}, {u"(1/4)", 0.25}}) {
        CMatTextReader r;
        r.OpenText(CString(text), CString(u"t"));
        EXPECT_DOUBLE_EQ(r.LoadFloat(), value) << CString(text).ToUtf8();
    }
    CMatTextReader types;
    types.OpenText(CString(u"H, c,I,F S b,V u 7, Q"), CString(u"t"));
    // Commas and blanks both separate the type letters, and lower case is accepted. "u" gives 10,
    // the digit 7 gives 7, and the unknown "Q" gives 0.
    for (int expected : {0, 1, 2, 3, 4, 5, 6, 10, 7, 0})
        EXPECT_EQ(types.LoadType(), expected);
}

TEST(MatTextReader, WordsAndStrings)
{
    CMatTextReader r;
    r.OpenText(CString(u"StrucDef=3,I,I\nHashTableSize=4\n(* comment *)\n\"quoted word\" rest"), CString(u"t"));
    CString word;
    // The word keeps its '=' and stops before the number, which LoadInt then reads.
    r.LoadWord(word);
    EXPECT_EQ(word, u"StrucDef=");
    EXPECT_EQ(r.LoadInt(), 3);
    r.NextLine();
    r.LoadWord(word);
    EXPECT_EQ(word, u"HashTableSize=");
    EXPECT_EQ(r.LoadInt(), 4);
    r.NextLine();
    // A comment line gives an empty word.
    r.LoadWord(word);
    EXPECT_EQ(word, u"");
    r.NextLine();
    // A quoted word comes back without its quotes and with its inner blank.
    r.LoadWord(word);
    EXPECT_EQ(word, u"quoted word");

    struct Case
    {
        const char16_t* text;
        bool multiLine;
        const char16_t* value;
        size_t messages;
    } cases[] = {
        {u"(*abc*)", false, u"abc", 0},
        {u"_TR(*abc*)", false, u"abc", 0},
        {u"(*ab-)\n   (-cd*)", false, u"ab\r\ncd", 0},
        {u"(*ab\ncd*)", true, u"ab\r\ncd", 0},
        {u"(*ab\ncd*)", false, u"ab", 1},
        {u"abc", false, u"", 1},
        {u"(*a(*b*)", false, u"a", 1},
        {u";x", false, u"", 0},
    };
    for (const Case& c : cases) {
        CMatTextReader s;
        s.OpenText(CString(c.text), CString(u"t"));
        CString value;
        s.LoadString(value, c.multiLine);
        EXPECT_EQ(value, c.value) << CString(c.text).ToUtf8();
        EXPECT_EQ(s.Messages().size(), c.messages) << CString(c.text).ToUtf8();
    }
    CMatTextReader num;
    num.OpenText(CString(u"(a(b)c) x"), CString(u"t"));
    CString inner;
    // Only the outer parentheses are removed; the balanced inner pair stays.
    num.LoadNumString(inner);
    EXPECT_EQ(inner, u"a(b)c");
}

TEST(MatTextReader, BlocksAndSeparatedFields)
{
    CMatTextReader r;
    r.OpenText(CString(u"{\none\ntwo\n}\nafter"), CString(u"t"));
    r.NextLine();
    // ReadBlock counts the two lines between the braces and leaves the reader on the first of
    // them. Lines taken ahead still report their own numbers, and the closing brace is then read
    // as an ordinary line.
    EXPECT_EQ(r.ReadBlock(), 2);
    EXPECT_EQ(r.RestOfLine(), u"one");
    EXPECT_EQ(r.LineNumber(), 2) << "lines taken ahead keep their own numbers";
    r.NextLine();
    EXPECT_EQ(r.RestOfLine(), u"two");
    EXPECT_EQ(r.LineNumber(), 3);
    r.NextLine();
    EXPECT_EQ(r.RestOfLine(), u"}");
    EXPECT_EQ(r.LineNumber(), 4);
    r.NextLine();
    EXPECT_EQ(r.RestOfLine(), u"after");
    EXPECT_EQ(r.LineNumber(), 5);

    CMatTextReader f;
    f.OpenText(CString(u"Typ 22:600:1,5:rest of line"), CString(u"t"));
    CString field;
    int i = 0;
    double d = 0;
    // Fields end at ':'. The first field keeps its inner blank, "1,5" reads with a decimal comma,
    // and LoadLineRest takes everything after the last separator.
    f.LoadField(field);
    EXPECT_EQ(field, u"Typ 22");
    f.LoadFieldInt(i);
    EXPECT_EQ(i, 600);
    f.LoadFieldFloat(d);
    EXPECT_EQ(d, 1.5);
    f.LoadLineRest(field);
    EXPECT_EQ(field, u"rest of line");
}

} // namespace
