// INI files: Windows reading rules, cp1252 text, changes that keep the rest of the file, and no lost characters.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "win32/Profile.h"

namespace {

// Writes the given bytes into Setup.ini inside a folder made by MakeTempDir and returns that path.
// Binary mode keeps the CRLF line ends and the single-byte code-page characters exactly as given.
CString WriteFixture(const std::string& bytes)
{
    std::string dir = testsupport::MakeTempDir("ini");
    std::string path = dir + "/Setup.ini";
    std::ofstream(path, std::ios::binary) << bytes;
    return CString::FromUtf8(path);
}

// Reads the whole file back in binary mode, so the write tests can compare exact bytes, line ends
// and encoding included.
std::string Bytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One file for all reading rules: spaces around the key, spaces after a value, a quoted value with
// inner spaces, digits followed by letters, a negative number, an empty value, a blank line and a
// section written in lower case.
const char kFixture[] = "; Produktbeschreibung\r\n"
                        "[Product]\r\n"
                        "Name = Tenvaro Gr\xFC\xDF"
                        "e  \r\n"
                        "Quoted=\"  mit Leerzeichen  \"\r\n"
                        "Count=12abc\r\n"
                        "Negative=-3\r\n"
                        "Empty=\r\n"
                        "\r\n"
                        "[features]\r\n"
                        "LV=1\r\n";

} // namespace

TEST(IniFile, ReadsAsWindowsDoes)
{
    CString file = WriteFixture(kFixture);
    char16_t buf[64];
    // Sections and keys match regardless of case ("product" and "NAME" find "[Product]" and
    // "Name"). A value loses its trailing spaces, and quotes are stripped while the spaces inside
    // them stay.
    struct Case
    {
        const char16_t* section;
        const char16_t* key;
        const char16_t* expected;
    } cases[] = {
        {u"product", u"NAME", u"Tenvaro Grüße"},
        {u"Product", u"Quoted", u"  mit Leerzeichen  "},
        {u"Product", u"Empty", u""},
        {u"Product", u"Missing", u"Vorgabe"},
        {u"Nowhere", u"Name", u"Vorgabe"},
        {u"FEATURES", u"lv", u"1"},
    };
    for (const Case& c : cases) {
        // The default carries trailing spaces, yet the missing cases expect "Vorgabe": the default
        // is trimmed too. The count returned excludes the terminator, for example 13 for "Tenvaro
        // Grüße".
        DWORD n = GetPrivateProfileString(c.section, c.key, u"Vorgabe  ", buf, 64, file);
        EXPECT_EQ(CString(buf), CString(c.expected)) << CString(c.key).ToUtf8();
        EXPECT_EQ(n, static_cast<DWORD>(CString(c.expected).GetLength()));
    }
    // Reading stops at the first non-digit, so "12abc" gives 12.
    EXPECT_EQ(GetPrivateProfileInt(u"Product", u"Count", 5, file), 12u);
    // The result is unsigned, so -3 comes back as its two's-complement bits; the cast to int
    // recovers -3.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(u"Product", u"Negative", 5, file)), -3);
    // Only a missing key yields the default 5. A present value without leading digits yields 0.
    EXPECT_EQ(GetPrivateProfileInt(u"Product", u"Name", 5, file), 0u); // present but no number
    EXPECT_EQ(GetPrivateProfileInt(u"Product", u"Missing", 5, file), 5u);

    // A value cut to the buffer.
    char16_t small[6];
    // A buffer of 6 holds 5 characters and the terminator: the value is cut to "Tenva", and 5 is
    // returned.
    EXPECT_EQ(GetPrivateProfileString(u"Product", u"Name", u"", small, 6, file), 5u);
    EXPECT_EQ(CString(small), CString(u"Tenva"));
}

TEST(IniFile, ListsSectionsAndKeys)
{
    CString file = WriteFixture(kFixture);
    char16_t buf[64];
    // Names come back in file order and in the file's spelling, each ending in a terminator. Here
    // n is 17, "Product" (7) and "features" (8) plus one terminator each, without the list's
    // closing one.
    DWORD n = GetPrivateProfileSectionNames(buf, 64, file);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"Product\0features\0", 17));
    // A null key lists the key names. n is 3 for "LV" plus its terminator, and buf[n] holds the
    // closing terminator, so n + 1 characters are compared.
    n = GetPrivateProfileString(u"features", nullptr, u"", buf, 64, file);
    EXPECT_EQ(std::u16string(buf, n + 1), std::u16string(u"LV\0\0", 4));
    // The whole section comes back as key=value entries; "Features" finds "[features]".
    n = GetPrivateProfileSection(u"Features", buf, 64, file);
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"LV=1\0", 5));
    // A list cut to the buffer ends with two terminators.
    char16_t small[6];
    // "Product" does not fit into 6 characters. The count returned is the buffer size minus two,
    // and the last two slots are both terminators.
    EXPECT_EQ(GetPrivateProfileSectionNames(small, 6, file), 4u);
    EXPECT_EQ(small[4], 0);
    EXPECT_EQ(small[5], 0);
    // The five keys are Name, Quoted, Count, Negative and Empty; a key with an empty value still
    // counts.
    EXPECT_EQ(CIniFile(file).KeyNames(u"PRODUCT").size(), 5u);
}

TEST(IniFile, ChangesKeepTheRestOfTheFile)
{
    CString file = WriteFixture(kFixture);
    // The key is found regardless of case and rewritten in its own line, keeping the spelling
    // "Count".
    EXPECT_TRUE(WritePrivateProfileString(u"PRODUCT", u"count", u"13", file));
    // A new key goes after the section's last key, and "ä" is written as one code-page byte. A new
    // section ("New") is appended at the end of the file.
    EXPECT_TRUE(WritePrivateProfileString(u"Product", u"Added", u"ä", file));
    EXPECT_TRUE(WritePrivateProfileString(u"New", u"Key", u"v", file));
    // A null key removes the whole section with its header; a null value (next line) removes only
    // that key. Untouched lines, such as the Name line with its trailing spaces, keep their bytes.
    EXPECT_TRUE(WritePrivateProfileString(u"features", nullptr, nullptr, file));
    EXPECT_TRUE(WritePrivateProfileString(u"Product", u"Empty", nullptr, file));
    EXPECT_EQ(Bytes(file), "; Produktbeschreibung\r\n"
                           "[Product]\r\n"
                           "Name = Tenvaro Gr\xFC\xDF"
                           "e  \r\n"
                           "Quoted=\"  mit Leerzeichen  \"\r\n"
                           "Count=13\r\n"
                           "Negative=-3\r\n"
                           "Added=\xE4\r\n"
                           "\r\n"
                           "[New]\r\n"
                           "Key=v\r\n");
    // LF-only files stay LF-only.
    CString lf = WriteFixture("[a]\nx=1\n");
    // The added line takes the file's own LF line end.
    EXPECT_TRUE(WritePrivateProfileString(u"a", u"y", u"2", lf));
    EXPECT_EQ(Bytes(lf), "[a]\nx=1\ny=2\n");
}

TEST(IniFile, TextTheCodePageCannotHoldIsNeverLost)
{
    CString file = WriteFixture("[s]\r\nk=Gr\xFC\xDF"
                                "e\r\n");
    // "Łódź" holds characters that cp1252 cannot store, so the file cannot stay single-byte.
    EXPECT_TRUE(WritePrivateProfileString(u"s", u"city", u"Łódź", file));
    std::string bytes = Bytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE"); // rewritten as UTF-16, which Windows reads as well
    // Read back, the new value and the earlier code-page value ("Grüße") both survive the rewrite.
    CIniFile ini(file);
    EXPECT_EQ(ini.GetString(u"s", u"city", u""), CString(u"Łódź"));
    EXPECT_EQ(ini.GetString(u"s", u"k", u""), CString(u"Grüße"));
}

TEST(IniFile, BareNamesLiveInTheUsersFolder)
{
    // A name without a folder lands in the test's home folder.
    EXPECT_TRUE(WritePrivateProfileString(u"Window", u"Pos", u"1,2", u"tenvaro.ini"));
    EXPECT_TRUE(std::filesystem::exists(testsupport::TestHome() + "/tenvaro.ini"));
    // The bare name is found again regardless of case, and so are its section and key.
    EXPECT_EQ(CIniFile(u"TENVARO.INI").GetString(u"window", u"pos", u""), CString(u"1,2"));
}
