// Editions of the common runtime: the data file format, the "Edition" argument, the last choice; the argument
// reader and the text files that are read as UTF-8 when they are UTF-8.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/Edition.h"
#include "hollix/ProcessUtil.h"
#include "hollix/StrUtil.h"

namespace {

// Writes the bytes unchanged in binary mode, so each test decides exactly which encoding and line
// ends the reader sees; the stream is closed when the function returns, before the caller opens
// the path.
CString WriteTemp(const std::string& bytes, const char* name = "f.txt")
{
    CString path = CString::FromUtf8(testsupport::MakeTempDir("ed")) + u"/" + CString::FromUtf8(name);
    std::ofstream out(path.ToUtf8(), std::ios::binary);
    out << bytes;
    return path;
}

} // namespace

TEST(EditionTest, DataFilesParseOrSayTheLine)
{
    // Each case gives the data text, whether ParseData must accept it, and a fragment that its
    // error text must contain when it does not.
    struct Case
    {
        const char* text;
        bool ok;
        const char16_t* errorPart;
    } cases[] = {
        {"# Kommentar\nDefault=B\n\n[Edition A]\nVersion=ZanvikLV\n[Edition B]\nVersion=Morvel\nTitle=Titel\n", true,
         u""},
        {"[Edition A]\n", false, u"keinen Versionsschl"},
        {"[Edition A]\nVersion=Zanvik LV\n", false, u"Zeile 2"},
        {"[Editionen A]\nVersion=X\n", false, u"Zeile 1"},
        {"[Edition A]\nVersion=X\nFarbe=rot\n", false, u"Farbe"},
        {"", false, u"keine Edition"},
        {"[Edition 9A]\nVersion=X\n", false, u"9A"},
    };
    for (const Case& c : cases) {
        std::vector<Edition::Entry> entries;
        CString def;
        CString error;
        EXPECT_EQ(Edition::ParseData(CString::FromUtf8(c.text), entries, def, error), c.ok) << c.text;
        // Only a fragment of the error is checked, so a case keeps passing if the rest of the
        // message is reworded. The success branch needs exactly two entries and default B, and
        // only the first case is accepted.
        if (!c.ok)
            EXPECT_GE(error.Find(c.errorPart), 0) << error.ToUtf8();
        else
            EXPECT_TRUE(error.IsEmpty() && entries.size() == 2 && def == u"B") << error.ToUtf8();
    }
}

TEST(EditionTest, TheDefaultAndThenTheLastChoiceWin)
{
    // Edition keeps its state between calls, and the test relies on that for the remembered
    // choice, so Reset clears anything an earlier test left behind.
    Edition::Reset();
    CString file = WriteTemp("Default=B\n[Edition A]\nVersion=ZanvikLV\n[Edition B]\nVersion=Morvel\n");
    // All three loads pass the same second argument, "TestSel". The test expects a choice made
    // under it to carry over to the next load.
    ASSERT_TRUE(Edition::LoadData(file, u"TestSel"));
    EXPECT_EQ(Edition::GetEditionName(), u"B");
    EXPECT_EQ(Edition::GetVersionName(), u"Morvel");
    // The choice is remembered; a file that no longer offers it falls back to its default.
    CString other = WriteTemp("[Edition C]\nVersion=KesmarLV\n[Edition B]\nVersion=Morvel\n");
    ASSERT_TRUE(Edition::LoadData(other, u"TestSel"));
    EXPECT_EQ(Edition::GetEditionName(), u"B") << "the last choice, not the first entry";
    CString without = WriteTemp("[Edition C]\nVersion=KesmarLV\n");
    ASSERT_TRUE(Edition::LoadData(without, u"TestSel"));
    // The remembered B is no longer offered and this file has no Default line, so C, its only
    // entry, is chosen.
    EXPECT_EQ(Edition::GetEditionName(), u"C");
    // Appending ".fehlt" names a file that does not exist, which makes the read fail.
    EXPECT_FALSE(Edition::LoadData(without + u".fehlt", u"TestSel"));
    EXPECT_GE(Edition::GetLastError().Find(u"nicht gelesen"), 0);
    EXPECT_EQ(Edition::GetEditionName(), u"C") << "a failed load changes nothing";
}

TEST(EditionTest, TheArgumentTakesAKeyAndAnOptionalName)
{
    // name and version are the expected results, or null for rejected values. For example,
    // "ZanvikLV:ZanvikKestrane14" splits at the colon into version ZanvikLV and name
    // ZanvikKestrane14. A value without a colon serves as both, and outer blanks are trimmed.
    struct Case
    {
        const char16_t* value;
        bool ok;
        const char16_t* name;
        const char16_t* version;
    } cases[] = {
        {u"TormakViaLV", true, u"TormakViaLV", u"TormakViaLV"},
        {u"ZanvikLV:ZanvikKestrane14", true, u"ZanvikKestrane14", u"ZanvikLV"},
        {u" Morvel ", true, u"Morvel", u"Morvel"},
        {u"", false, nullptr, nullptr},
        {u"Zanvik LV", false, nullptr, nullptr},
        {u"ZanvikLV:", false, nullptr, nullptr},
        {u":Name", false, nullptr, nullptr},
        {u"Zanvik;rm", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Resetting per case means a rejected value is checked against an empty name, not the one
        // the previous case set.
        Edition::Reset();
        EXPECT_EQ(Edition::ReadFromString(c.value), c.ok) << CString(c.value).ToUtf8();
        if (c.ok) {
            EXPECT_EQ(Edition::GetEditionName(), c.name);
            EXPECT_EQ(Edition::GetVersionName(), c.version);
        } else {
            EXPECT_TRUE(Edition::GetEditionName().IsEmpty());
        }
    }
}

TEST(EditionTest, NamedArgumentsInTheirForms)
{
    struct Case
    {
        std::vector<CString> args;
        bool found;
        const char16_t* value;
    } cases[] = {
        {{u"Edition=A"}, true, u"A"},   {{u"/Edition=B"}, true, u"B"},
        {{u"--edition=C"}, true, u"C"}, {{u"/Edition", u"D"}, true, u"D"},
        {{u"-Edition"}, true, u""},     {{u"/home/x/Edition.zlv"}, false, u""},
        {{u"Editionen=E"}, false, u""}, {{}, false, u""},
    };
    // The flag is accepted bare, after "/", "-" or "--", in any letter case. The value may follow
    // "=" or stand as the next argument. A path that merely contains the word, or a longer name,
    // is not a match.
    for (const Case& c : cases) {
        CString value;
        // value starts empty in each case, so a miss or a bare flag with no value must leave it
        // empty.
        EXPECT_EQ(GetArgumentFromCmdLine(c.args, u"Edition", value), c.found);
        EXPECT_EQ(value, c.value);
    }
}

TEST(EditionTest, TextFilesReadAsUtf8WhenTheyAreAndAlwaysWriteUtf8)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char16_t* text;
    } cases[] = {
        {"cp1252", "Sanit\xE4r", u"Sanitär"},
        {"utf8", "Sanit\xC3\xA4r", u"Sanitär"},
        {"utf8 mark", "\xEF\xBB\xBFSanit\xC3\xA4r", u"Sanitär"},
        {"ascii", "Heizung", u"Heizung"},
    };
    for (const Case& c : cases) {
        CString path = WriteTemp(c.bytes);
        CString text;
        // 1252 is the fallback code page. The lone byte in the cp1252 case decodes to ä, while
        // UTF-8, with or without a byte order mark, gives the same text.
        ASSERT_TRUE(zanStrUtil::readStringBufferFromFile(path, text, 1252)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        // Each further round reads back the same text: nothing doubles.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(zanStrUtil::writeStringBufferToFile(path, text, 65001));
            CString back;
            zanStrUtil::readStringBufferFromFile(path, back, 1252);
            EXPECT_EQ(back, c.text) << c.name << " round " << round;
        }
    }
    CStringArray lines;
    // A file that is missing makes readStringlistFromFile return false.
    EXPECT_FALSE(zanStrUtil::readStringlistFromFile(WriteTemp("") + u".fehlt", lines, 1252));
}
