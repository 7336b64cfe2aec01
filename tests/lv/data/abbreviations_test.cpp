// The abbreviation dictionary: reading old and new files, quoting, lengths and end characters.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "afx/AfxCp1252.h"
#include "lv/data/TextAbbreviations.h"

namespace {

// Writes the bytes exactly as given (binary, no line-end translation) to abbrev.csv in the
// directory testsupport::MakeTempDir returns for "abbrev", so each test controls the file's
// encoding and line ends byte by byte.
CString FileWith(const std::string& bytes)
{
    CString path = CString::FromUtf8(testsupport::MakeTempDir("abbrev")) + u"/abbrev.csv";
    std::ofstream out(path.ToUtf8(), std::ios::binary);
    out << bytes;
    return path;
}

// Returns the file's raw bytes, so a test can check what Save wrote: quoting, UTF-8 and where line
// ends stand.
std::string Read(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

// Of the five lines, three make entries: ",leer" has an empty abbreviation and "ohne Komma" has no
// second field, so both are dropped. "mfg" (3), "z" (1) and the spaced "bzw." give the lengths,
// and 'g' and 'z' are end characters because they end "mfg" and "z".
TEST(AbbreviationsTest, LinesGivePairsByTheOldRule)
{
    CTextAbbreviations dict;
    ASSERT_TRUE(dict.Load(FileWith("mfg,Mit freundlichen Gr\xFC\xDF"
                                   "en\r\nz,zu,ignoriert\r\n,leer\r\nohne Komma\r\n"
                                   "  bzw. , beziehungsweise \r\n")));
    CString text;
    EXPECT_TRUE(dict.Lookup(u"mfg", text));
    EXPECT_EQ(text, u"Mit freundlichen Grüßen") << "an old cp1252 file";
    EXPECT_TRUE(dict.Lookup(u"z", text));
    EXPECT_EQ(text, u"zu") << "a third field is dropped";
    EXPECT_FALSE(dict.Lookup(u"MFG", text)) << "compared exactly";
    EXPECT_FALSE(dict.Lookup(u"", text));
    EXPECT_EQ(dict.GetCount(), 3);
    EXPECT_EQ(dict.GetMinLength(), 1);
    EXPECT_EQ(dict.GetMaxLength(), 5);
    EXPECT_TRUE(dict.IsEndChar(u'g'));
    EXPECT_TRUE(dict.IsEndChar(u'z'));
    EXPECT_FALSE(dict.IsEndChar(u'm'));

    // An empty file still loads; with no entry the minimum and maximum lengths keep their starting
    // values.
    CTextAbbreviations empty;
    EXPECT_TRUE(empty.Load(FileWith("")));
    EXPECT_EQ(empty.GetMinLength(), 1073741823);
    EXPECT_EQ(empty.GetMaxLength(), 0);
    // A path with a suffix that no file has makes Load fail.
    EXPECT_FALSE(empty.Load(FileWith("") + u".fehlt"));
}

// The dictionary is loaded from an empty file first, so Save has a path to write back to.
TEST(AbbreviationsTest, CommasQuotesAndUmlautsSurviveSaveAndLoad)
{
    CString path = FileWith("");
    CTextAbbreviations dict;
    dict.Load(path);
    CStringArray abbreviations;
    CStringArray texts;
    // Five pairs go in and four come out: the pair with an empty abbreviation is dropped by
    // SetEntries.
    const char16_t* pairs[][2] = {{u"ca", u"circa, ungefähr"},
                                  {u"", u"ohne Kürzel fällt weg"},
                                  {u"zit", u"er sagte \"ja\""},
                                  {u"a,b", u"Kürzel mit Komma"},
                                  {u"öl", u"Ölheizung"}};
    for (auto& p : pairs) {
        abbreviations.Add(p[0]);
        texts.Add(p[1]);
    }
    // Abbreviations and texts are parallel arrays: the entry at index i takes both [i] elements.
    dict.SetEntries(abbreviations, texts);
    EXPECT_EQ(dict.GetCount(), 4);
    ASSERT_TRUE(dict.Save());
    std::string bytes = Read(path);
    // 23 bytes are the first line: "ca," (3), the quoted text with its two quotes (18, the ä
    // taking two bytes in UTF-8) and CR LF (2). A text with a comma is quoted.
    EXPECT_EQ(bytes.substr(0, 23), "ca,\"circa, ungef\xC3\xA4hr\"\r\n");
    // Quotes inside a text are doubled, and the field is then quoted as a whole.
    EXPECT_NE(bytes.find("zit,\"er sagte \"\"ja\"\"\""), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "ng") << "the last line has no line end";
    // The second round reads the file that the first round's Save wrote, so a saved file must read
    // back to the same four entries.
    for (int round = 0; round < 2; ++round) {
        CTextAbbreviations back;
        ASSERT_TRUE(back.Load(path));
        CStringArray a;
        CStringArray t;
        back.GetEntries(a, t);
        ASSERT_EQ(a.GetSize(), 4);
        EXPECT_EQ(t[0], u"circa, ungefähr");
        EXPECT_EQ(t[1], u"er sagte \"ja\"");
        EXPECT_EQ(a[2], u"a,b");
        EXPECT_EQ(a[3], u"öl");
        EXPECT_EQ(t[3], u"Ölheizung");
        ASSERT_TRUE(back.Save());
    }
}

// SplitLine is static and needs no loaded dictionary; each case gives a line and the fields it
// must yield, in order.
TEST(AbbreviationsTest, FieldsSplitWithQuotesAndWithout)
{
    struct Case
    {
        const char16_t* line;
        std::vector<CString> fields;
    } cases[] = {
        {u"a,b,c", {u"a", u"b", u"c"}},
        {u"\"a,b\",c", {u"a,b", u"c"}},
        {u"a,\"b \"\"c\"\"\"", {u"a", u"b \"c\""}},
        {u"a,b\"c", {u"a", u"b\"c"}}, // a quote inside an unquoted field stays
        {u"nur", {u"nur"}},
        {u",x", {u"", u"x"}},
    };
    for (const Case& c : cases) {
        CStringArray fields;
        // An empty leading field is kept, as the ",x" case shows, so callers can tell an empty
        // abbreviation from a missing one.
        CTextAbbreviations::SplitLine(c.line, fields);
        std::vector<CString> got;
        for (INT_PTR i = 0; i < fields.GetSize(); ++i)
            got.push_back(fields[i]);
        EXPECT_EQ(got, c.fields) << CString(c.line).ToUtf8();
    }
}
