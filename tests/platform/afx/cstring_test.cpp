// CString: formatting, search and changes, UTF conversions.
#include <clocale>

#include <gtest/gtest.h>

#include "afx/AfxException.h"
#include "afx/AfxFileName.h"
#include "afx/AfxUtf8.h"
#include "afx/CString.h"

namespace {

// F wraps Format so that each case below can be built in a single expression.
template <class... Args>
CString F(const CString& fmt, const Args&... args)
{
    CString s;
    s.Format(fmt, args...);
    return s;
}

TEST(CStringFormat, ConversionsWidthsAndFlags)
{
    struct Case
    {
        CString got;
        const char* want;
    };
    long l = -42;
    unsigned u = 7;
    // The outputs are built while the array is initialised, so a throwing Format fails the whole
    // test. Narrow, wide and UTF-16 %s arguments and char16_t or char %c arguments are all
    // accepted.
    const Case cases[] = {
        {F(u"%s, %ld:\n%s", CString(u"DaoUtils"), 123L, u"Fehler"), "DaoUtils, 123:\nFehler"},
        {F(u"%d|%i|%u", -5, 17, u), "-5|17|7"},
        {F(u"%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042"},
        {F(u"%ld", l), "-42"},
        {F(u"%c%c", u'A', 'b'), "Ab"},
        {F(u"%f", 1.5), "1.500000"},
        {F(u"%.2f|%0.2f|%8.3f", 2.345, 2.0, -1.0), "2.35|2.00|  -1.000"},
        {F(u"%x|%X|%#x", 255, 255, 255), "ff|FF|0xff"},
        {F(u"%x", -1), "ffffffff"},
        {F(u"100%%"), "100%"},
        {F(u"%s|%s|%s", "utf8 äö", L"wide ß", u"u16"), "utf8 äö|wide ß|u16"},
        {F(u"%-6s|%6s|%.2s", u"ab", u"ab", u"abcdef"), "ab    |    ab|ab"},
        {F(u"%e", 12345.678), "1.234568e+04"},
        {F(u"%g|%g", 0.0001, 1e20), "0.0001|1e+20"},
        {F(u"%I64d", 1234567890123LL), "1234567890123"},
        {F(u"%+d|% d", 3, 3), "+3| 3"},
    };
    // Both sides are compared as UTF-8, so the expected strings can be plain narrow literals.
    for (const auto& c : cases)
        EXPECT_EQ(c.got.ToUtf8(), c.want);
}

TEST(CStringFormat, FormatBuiltAtRunTime)
{
    CString pattern;
    // %% gives a literal percent and %d inserts 3, so the result is itself a format that then
    // rounds 3.14159 to 3.142.
    pattern.Format(u"%%0.%df", 3);
    EXPECT_EQ(pattern, u"%0.3f");
    EXPECT_EQ(F(pattern, 3.14159).ToUtf8(), "3.142");
}

TEST(CStringFormat, MismatchedArgumentsAreRefused)
{
    auto expectThrow = [](auto fn) {
        try {
            fn();
            // The lambda reaching this line means Format accepted a bad call.
            ADD_FAILURE() << "no exception";
        } catch (CInvalidArgException* e) {
            e->Delete();
        }
    };
    // A string for %d, an int for %s, too few arguments and a double for %d must each be refused.
    expectThrow([] { F(u"%d", u"text"); });
    expectThrow([] { F(u"%s", 12); });
    expectThrow([] { F(u"%d %d", 1); });
    expectThrow([] { F(u"%d", 1.5); });
}

TEST(CStringFormat, IgnoresProcessNumericLocale)
{
    // Two spellings of the same locale are tried. setlocale returns null when neither is
    // installed, and the check below still runs under C.
    const char* de = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!de)
        de = std::setlocale(LC_NUMERIC, "de_DE.utf8");
    EXPECT_EQ(F(u"%.2f|%f", 1234.5, 0.25).ToUtf8(), "1234.50|0.250000");
    // The C locale is restored so that later tests do not run with a comma decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    if (!de)
        GTEST_LOG_(INFO) << "no comma locale available here; the C path was checked";
}

TEST(CString, EqualsTextEndingAtItsTerminator)
{
    // The string has length 4 with a NUL inside, so it must not equal u"ab", whose text ends at
    // its terminator.
    const CString withZero(std::u16string_view(u"ab\0c", 4));
    const struct
    {
        CString a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"POS_ShortLength", u"POS_ShortLength", true}, {u"POS_ShortLength", u"POS_ShortLengt", false},
        {u"POS_ShortLengt", u"POS_ShortLength", false}, {u"", u"", true},
        {u"", nullptr, true},                           {u"a", nullptr, false},
        {u"x", u"", false},                             {withZero, u"ab", false},
        {CString(std::u16string_view(u"ab\0", 3)), u"ab", false},
    };
    // Each case is checked in both operand orders and with !=. A null pointer counts as empty
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToUtf8();
        EXPECT_EQ(c.b == c.a, c.equal) << c.a.ToUtf8();
        EXPECT_EQ(c.a != c.b, !c.equal) << c.a.ToUtf8();
    }
}

TEST(CString, ExtractionAndSearch)
{
    CString s(u"Leistungsverzeichnis");
    EXPECT_EQ(s.GetLength(), 20);
    EXPECT_EQ(s.Left(8), u"Leistung");
    // Index 9 is the v, and seven characters from there give "verzeic".
    EXPECT_EQ(s.Mid(9, 7), u"verzeic");
    EXPECT_EQ(s.Mid(15), u"chnis");
    EXPECT_EQ(s.Right(4), u"hnis");
    EXPECT_EQ(s.Right(4).GetLength(), 4);
    // A negative count or a start past the end gives an empty string, and an oversized count gives
    // the whole string.
    EXPECT_EQ(s.Left(-1), u"");
    EXPECT_EQ(s.Mid(50), u"");
    EXPECT_EQ(s.Right(99), s);
    EXPECT_EQ(s.Find(u'e'), 1);
    // Starting at index 2 skips the e at 1, so the next e is at 10.
    EXPECT_EQ(s.Find(u'e', 2), 10);
    EXPECT_EQ(s.Find(u"zeich"), 12);
    EXPECT_EQ(s.Find(u"xyz"), -1);
    EXPECT_EQ(s.ReverseFind(u'i'), 18);
    // v at 9 comes before z at 12.
    EXPECT_EQ(s.FindOneOf(u"vz"), 9);
    EXPECT_EQ(CString(u"12ab").SpanIncluding(u"0123456789"), u"12");
    EXPECT_EQ(CString(u"ab;cd").SpanExcluding(u";"), u"ab");
}

TEST(CString, ChangesAndCase)
{
    CString s(u"  a'b'c  ");
    // Trim changes s itself and returns it.
    EXPECT_EQ(s.Trim(), u"a'b'c");
    EXPECT_EQ(s.Replace(u"'", u"''"), 2);
    EXPECT_EQ(s, u"a''b''c");
    // Replace doubled both quotes, so four quotes are removed.
    EXPECT_EQ(s.Remove(u'\''), 4);
    EXPECT_EQ(s, u"abc");
    s.Insert(1, u"XY");
    EXPECT_EQ(s, u"aXYbc");
    s.Delete(1, 2);
    EXPECT_EQ(s, u"abc");
    EXPECT_EQ(s.MakeReverse(), u"cba");
    CString u(u"straße äöü");
    // ß turns into SS, so the upper-case string is one unit longer: 11 instead of 10.
    EXPECT_EQ(CString(u).MakeUpper(), u"STRASSE ÄÖÜ");
    EXPECT_EQ(CString(u"ÄÖÜ ABC").MakeLower(), u"äöü abc");
    EXPECT_EQ(CString(u"Ärger").CompareNoCase(u"äRGER"), 0);
    EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
    // Compare is case-sensitive, unlike CompareNoCase above.
    EXPECT_NE(CString(u"a").Compare(u"A"), 0);
    CString t(u"xxhixx");
    EXPECT_EQ(t.Trim(u'x'), u"hi");
    CString r(u"1;2;;3");
    int pos = 0;
    CString tok;
    std::vector<std::string> toks;
    // Tokenize skips the empty field between the two semicolons. The loop stops only when an empty
    // token arrives together with pos == -1.
    while (!(tok = r.Tokenize(u";", pos)).IsEmpty() || pos != -1)
        toks.push_back(tok.ToUtf8());
    EXPECT_EQ(toks, (std::vector<std::string>{"1", "2", "3"}));
}

// UTF-8 of every kind of unit after an ASCII start: two-, three- and four-byte sequences, and lone surrogates
// (anywhere, also last) as U+FFFD.
TEST(CString, Utf8OfEveryKindOfUnit)
{
    const struct
    {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"abc\u00e4x", "abc\xC3\xA4x"},
        {u"\u20ac\u00df", "\xE2\x82\xAC\xC3\x9F"},
        {u"a\xD83D\xDE00" u"b", "a\xF0\x9F\x98\x80" "b"},
        {u"a\xD83D\xDE00", "a\xF0\x9F\x98\x80"},
        {u"a\xDE00" u"b", "a\xEF\xBF\xBD" "b"},
        {std::u16string(u"\u00e4\xD83D"), "\xC3\xA4\xEF\xBF\xBD"},
        {std::u16string(u"\xD83D\xD83D\xDE00"), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {std::u16string(1000, u'\u20ac'), [] {
             std::string s;
             for (int i = 0; i < 1000; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }()},
    };
    // The 1000-unit case checks a long run in which each unit expands to three bytes, 3000 bytes
    // in all.
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.text).ToUtf8(), c.utf8);
}

// Names as the system gives them: every byte sequence comes back as the same bytes, UTF-8 parts read as text and
// the rest kept byte by byte; text read as UTF-8 and whole files written stay UTF-8 (U+FFFD).
TEST(CString, FileNamesKeepTheirBytes)
{
    const struct
    {
        std::string bytes;
        std::u16string text;
        bool foreign;
    } cases[] = {
        {"lv-\xfc.zlv", u"lv-\xDCFC.zlv", true},         // Latin-1 ü
        {"\xff\xfe-g.d83", u"\xDCFF\xDCFE-g.d83", true}, // Latin-1 bytes that start no UTF-8
        {"Gr\xC3\xB6\xC3\x9F"
         "e-\xe4",
         u"Größe-\xDCE4", true},                                 // UTF-8 and Latin-1 in one name
        {"a\xC3", u"a\xDCC3", true},                             // a sequence cut at the end
        {"\xC0\xAF", u"\xDCC0\xDCAF", true},                     // an overlong "/"
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", true},           // a surrogate written as UTF-8
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", true}, // above U+10FFFF
        {"Grüße \xF0\x9F\x98\x80", u"Grüße \xD83D\xDE00", false},
        {"", u"", false},
    };
    for (const auto& c : cases) {
        // Bytes that are not valid UTF-8 each become one unit that ToUtf8 turns back into the same
        // byte.
        const CString name = AfxFileNameToString(c.bytes);
        EXPECT_EQ(name.str(), c.text) << c.bytes;
        EXPECT_EQ(name.ToUtf8(), c.bytes);
        EXPECT_EQ(AfxHasForeignBytes(name), c.foreign) << c.bytes;
    }
    // Joined with text of the program, the name keeps its bytes.
    EXPECT_EQ((CString(u"/tmp/") + AfxFileNameToString("inst-\xff")).ToUtf8(), "/tmp/inst-\xff");
    // Text is not a name: its bytes that are no UTF-8 become U+FFFD, and a writer of whole files never puts a
    // byte that is no UTF-8 into its file.
    EXPECT_EQ(CString::FromUtf8("lv-\xfc").ToUtf8(), "lv-\xEF\xBF\xBD");
    std::string file;
    // AfxAppendUtf8 writes the foreign unit as U+FFFD instead of restoring the original byte.
    AfxAppendUtf8(file, AfxFileNameToString("lv-\xfc").View());
    EXPECT_EQ(file, "lv-\xEF\xBF\xBD");
}

TEST(CString, ConversionsAndOperators)
{
    CString a("Größe €");
    // The narrow literal is read as UTF-8, and ö, ß and € each take one UTF-16 unit, giving 7.
    EXPECT_EQ(a.GetLength(), 7);
    EXPECT_EQ(a.ToUtf8(), "Größe €");
    EXPECT_EQ(CString(L"Größe €"), a);
    CString surrogate = CString::FromUtf8("\xF0\x9F\x98\x80");
    // A four-byte UTF-8 sequence becomes a surrogate pair, two units long.
    EXPECT_EQ(surrogate.GetLength(), 2);
    EXPECT_EQ(surrogate.ToUtf8(), "\xF0\x9F\x98\x80");
    CString b = a + u" x" + 'y' + CString(u"z");
    EXPECT_EQ(b.ToUtf8(), "Größe € xyz");
    EXPECT_TRUE(a == "Größe €");
    EXPECT_TRUE(u"Größe €" == a);
    LPCTSTR p = a;
    EXPECT_EQ(p[0], u'G');
    EXPECT_EQ(a[std::size_t(1)], u'r');
    CString buf;
    // GetBuffer gives room for 10 units. ReleaseBuffer without a length takes the length from the
    // terminator at w[2], giving 2.
    char16_t* w = buf.GetBuffer(10);
    w[0] = u'o';
    w[1] = u'k';
    w[2] = 0;
    buf.ReleaseBuffer();
    EXPECT_EQ(buf, u"ok");
}

}  // namespace
