// Registry store: case-insensitive names that keep their case, value types and Win32 buffer rules, deletion,
// access, the text file (escapes, damaged lines) and several processes writing at once.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "win32/Profile.h"
#include "win32/Registry.h"
#include "win32/RegistryStore.h"

namespace {

std::string ReadFile(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

DWORD QueryDword(HKEY key, LPCTSTR name)
{
    DWORD value = 0, type = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    return value;
}

} // namespace

// Only letters are the same in either case: the characters beside the ASCII letters ('@' and '`', '[' and '{')
// name other values, letters outside ASCII match in either case too.
TEST(Registry, ANameFindsOnlyItsOwnSpellingsInEitherCase)
{
    const struct
    {
        const char16_t* written;
        const char16_t* asked;
        bool found;
    } cases[] = {
        {u"Setting_A", u"sETTING_a", true}, {u"A[1]", u"a{1}", false},  {u"Wert@", u"wert`", false},
        {u"Größe", u"GRÖßE", true},         {u"abc", u"abcd", false},   {u"Ä", u"ä", true},
        {u"Z", u"z", true},                 {u"Ω", u"ω", true},
    };
    const CString path = u"Software\\Zanvik\\Tenvaro\\NameCases";
    for (const auto& c : cases) {
        CRegistry::DeleteTree(HKEY_CURRENT_USER, path);
        ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, path, c.written, u"v"));
        CString value;
        EXPECT_EQ(CRegistry::ReadString(HKEY_CURRENT_USER, path, c.asked, value), c.found)
            << CString(c.written).ToUtf8() << " / " << CString(c.asked).ToUtf8();
        // Written through the other spelling: the value is replaced when the names match, else added.
        ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, path, c.asked, u"w"));
        EXPECT_EQ(CRegistry::ValueNames(HKEY_CURRENT_USER, path).size(), c.found ? 1u : 2u);
    }
    CRegistry::DeleteTree(HKEY_CURRENT_USER, path);
}

TEST(Registry, NamesMatchRegardlessOfCaseAndKeepTheirCase)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Zanvik\\Tenvaro\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char16_t* text = u"Größe";
    ASSERT_EQ(RegSetValueEx(key, u"MainFrame_WndPos", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 12),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // Another spelling opens the same key and finds the value.
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\zanvik\\TENVARO\\settings", 0, KEY_READ, &again),
              ERROR_SUCCESS);
    char16_t buf[16];
    DWORD size = sizeof buf, type = 0;
    ASSERT_EQ(RegQueryValueEx(again, u"mainframe_wndpos", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(CString(buf), CString(u"Größe"));

    // Overwriting through another spelling keeps the first spelling; enumeration shows it.
    ASSERT_EQ(RegSetValueEx(again, u"MAINFRAME_WNDPOS", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"x"), 4),
              ERROR_ACCESS_DENIED); // opened for reading only
    RegCloseKey(again);
    EXPECT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, u"software\\ZANVIK\\tenvaro\\SETTINGS", u"MAINFRAME_WNDPOS",
                                       u"1,2,3"));
    EXPECT_EQ(CRegistry::ValueNames(HKEY_CURRENT_USER, u"Software\\Zanvik\\Tenvaro\\Settings"),
              std::vector<CString>{CString(u"MainFrame_WndPos")});
    // One key of that name among what other tests of the process keep under "Software", in its first spelling.
    std::vector<CString> spellings;
    for (const CString& name : CRegistry::SubKeys(HKEY_CURRENT_USER, u"Software"))
        if (name.CompareNoCase(u"zanvik") == 0)
            spellings.push_back(name);
    EXPECT_EQ(spellings, std::vector<CString>{CString(u"Zanvik")});
    EXPECT_EQ(CRegistry::SubKeys(HKEY_CURRENT_USER, u"software\\zanvik"), std::vector<CString>{CString(u"Tenvaro")});
    CString value;
    EXPECT_TRUE(
        CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Zanvik\\Tenvaro\\Settings", u"mainframe_wndpos", value));
    EXPECT_EQ(value, CString(u"1,2,3"));
    CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Zanvik"); // made new above
}

TEST(Registry, ValueTypesAndBufferRules)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, u"Software\\Test\\Types", &key), ERROR_SUCCESS);
    DWORD pid = 4711;
    const BYTE blob[] = {0, 1, 0xFE, 0xFF};
    unsigned long long big = 0x0102030405060708ull;
    ASSERT_EQ(RegSetValueEx(key, u"MyPID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, u"Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, u"Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&big), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Vorgabe"), 16), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(key, u"mypid"), 4711u);

    // Size query, too small a buffer, missing value.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"Blob", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    BYTE small[2];
    size = 2;
    EXPECT_EQ(RegQueryValueEx(key, u"Blob", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueEx(key, u"Nothing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // Values are listed in the order of creation, the default value with an empty name.
    std::vector<CString> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[32];
        DWORD cch = 32;
        LSTATUS s = RegEnumValue(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (s == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        names.push_back(CString(name));
    }
    EXPECT_EQ(names, (std::vector<CString>{u"MyPID", u"Blob", u"Big", u""}));
    char16_t tiny[3];
    DWORD cch = 3;
    EXPECT_EQ(RegEnumValue(key, 0, tiny, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD subKeys = 9, values = 0, maxName = 0;
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, nullptr,
                              nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(maxName, 5u);
    RegCloseKey(key);

    // Everything survives a fresh reading of the file.
    regstore::Key root;
    std::vector<std::string> problems;
    regstore::Parse(ReadFile(CRegistry::StoreFile(HKEY_CURRENT_USER)), root, problems);
    EXPECT_TRUE(problems.empty());
    regstore::Key* types = root.FindKey(u"Software")->FindKey(u"Test")->FindKey(u"Types");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->FindValue(u"Big")->type, REG_QWORD);
    EXPECT_EQ(types->FindValue(u"Big")->data, std::vector<BYTE>({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(types->FindValue(u"Blob")->data, std::vector<BYTE>(blob, blob + 4));
}

TEST(Registry, DeletingKeysAndValues)
{
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Del\\A\\B", u"x", 1));
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Del\\A", u"y", 2));
    HKEY del = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_ALL_ACCESS, &del), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(del, u"A"), ERROR_ACCESS_DENIED); // it has a sub-key
    EXPECT_EQ(RegDeleteKey(del, u"a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(del, u"A\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(del, u"A"), ERROR_SUCCESS);
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, u"Software\\Del\\A"));

    // A handle to a key deleted meanwhile reports it; the parent handle still works.
    HKEY child = nullptr;
    ASSERT_EQ(RegCreateKey(del, u"C", &child), ERROR_SUCCESS);
    EXPECT_TRUE(CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Del\\C"));
    DWORD v = 1;
    EXPECT_EQ(RegSetValueEx(child, u"z", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
    RegCloseKey(child);
    EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);

    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Del\\D\\E", u"z", 3));
    EXPECT_EQ(RegDeleteTree(del, u"D"), ERROR_SUCCESS);
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, u"Software\\Del\\D"));
    EXPECT_EQ(RegSetValueEx(del, u"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(del, u"W"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(del, u"W"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(del);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED); // a root is never deleted
}

// A key with everything below it as text and back in its place: the text replaces the key whole, and a text that
// is not whole leaves the key as it was.
TEST(Registry, AKeyTreeGoesOutAsTextAndComesBackWholeOrNotAtAll)
{
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Settings", u"Farbe", u"blau"));
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Dialogs", u"Breite", 300));
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog", u"Oben", u"ja"));
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Firma\\Andere", u"Bleibt", u"ja"));
    std::string text;
    ASSERT_TRUE(CRegistry::ExportTree(HKEY_CURRENT_USER, u"Software\\Firma\\Prog", text));
    std::string none;
    EXPECT_FALSE(CRegistry::ExportTree(HKEY_CURRENT_USER, u"Software\\Firma\\Fehlt", none));
    // Changed afterwards: a value, a new key, a key gone.
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Settings", u"Farbe", u"rot"));
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Neu", u"x", u"y"));
    ASSERT_TRUE(CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Dialogs"));
    CString problem;
    for (const std::string& broken : {text + "\n[Prog\\Kaputt\n", std::string("[A]\n\n[B]\n"), std::string()}) {
        EXPECT_FALSE(CRegistry::ImportTree(HKEY_CURRENT_USER, u"Software\\Firma\\Prog", broken, problem)) << broken;
        EXPECT_FALSE(problem.IsEmpty());
        CString still;
        EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Settings", u"Farbe", still));
        EXPECT_EQ(still, CString(u"rot"));
    }
    ASSERT_TRUE(CRegistry::ImportTree(HKEY_CURRENT_USER, u"Software\\Firma\\Prog", text, problem)) << problem.ToUtf8();
    CString value;
    DWORD width = 0;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Settings", u"Farbe", value));
    EXPECT_EQ(value, CString(u"blau"));
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Dialogs", u"Breite", width));
    EXPECT_EQ(width, 300u);
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Firma\\Prog", u"Oben", value));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, u"Software\\Firma\\Prog\\Neu"));
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Firma\\Andere", u"Bleibt", value));
}

// A large tree put in place by its text (a restore of settings with tens of thousands of entries) is read in steps
// that grow with its size, not with its square: each key and value is found by its name in about one comparison,
// also where thousands of them stand side by side in one key. The text names them in another case than the first
// time, so that the look-ups by name are what finds them; the keys come out in name order as always.
TEST(Registry, ALargeTreeIsReadInStepsThatGrowWithItsSize)
{
    const int count = 20000;
    std::string text = "; Tenvaro registry, format 1\n\n[Gross\\Werte]\n";
    for (int i = 0; i < count; ++i)
        text += "\"Wert" + std::to_string(i) + "\"=dword:" + "00000001\n";
    for (int i = 0; i < count; ++i)
        text += "\"WERT" + std::to_string(i) + "\"=dword:" + "00000002\n";
    for (int i = count; i-- > 0;)
        text += "\n[Gross\\Schluessel\\K" + std::to_string(i) + "]\n\"v\"=sz:\"a\"\n";
    for (int i = 0; i < count; ++i)
        text += "\n[Gross\\SCHLUESSEL\\k" + std::to_string(i) + "]\n\"V\"=sz:\"b\"\n";
    CString problem;
    const long long before = regstore::NameComparisons();
    ASSERT_TRUE(CRegistry::ImportTree(HKEY_CURRENT_USER, u"Software\\Gross", text, problem)) << problem.ToUtf8();
    const long long work = regstore::NameComparisons() - before;
    // 4 × 20,000 entries: about one comparison each, where pairwise look-ups make some hundred million.
    EXPECT_LT(work, 20LL * count) << "name comparisons for " << 4 * count << " entries";
    DWORD value = 0;
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, u"Software\\Gross\\Werte", u"wert17", value));
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(CRegistry::ValueNames(HKEY_CURRENT_USER, u"Software\\Gross\\Werte").size(), static_cast<size_t>(count));
    const std::vector<CString> keys = CRegistry::SubKeys(HKEY_CURRENT_USER, u"Software\\Gross\\Schluessel");
    ASSERT_EQ(keys.size(), static_cast<size_t>(count));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                               [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; }));
    CString v;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Gross\\Schluessel\\K123", u"v", v));
    EXPECT_EQ(v, CString(u"b"));
    EXPECT_TRUE(CRegistry::DeleteTree(HKEY_CURRENT_USER, u"Software\\Gross"));
}

TEST(Registry, RootsLiveInSeparateFiles)
{
    ASSERT_TRUE(CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik\\Setup", u"Path", u"/opt/x"));
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CLASSES_ROOT, u".zlv", u"", u"Tenvaro.LV"));
    CString value;
    EXPECT_FALSE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Zanvik\\Setup", u"Path", value));
    EXPECT_TRUE(CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Classes\\.ZLV", u"", value));
    EXPECT_EQ(value, CString(u"Tenvaro.LV"));
    EXPECT_NE(CRegistry::StoreFile(HKEY_LOCAL_MACHINE), CRegistry::StoreFile(HKEY_CURRENT_USER));
    EXPECT_EQ(CRegistry::StoreFile(HKEY_CURRENT_USER).Find(CString::FromUtf8(testsupport::TestHome())), 0);
    HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u));
    HKEY out = nullptr;
    EXPECT_EQ(RegOpenKeyEx(bogus, u"x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
}

TEST(Registry, TextFormRoundTripsAwkwardNames)
{
    regstore::Key root;
    regstore::Key* key = root.AddKey(u"Software")->AddKey(u"100% [neu]")->AddKey(CString(u"tab\there"));
    std::u16string lone = u"a";
    lone += char16_t(0xD800); // a lone surrogate must survive too
    key->SetValue(u"quote \" and \\ back", 1, {'x', 0, 0, 0});
    key->SetValue(CString(lone), 1, {'y', 0, 0x00, 0xD8, 0, 0});
    key->SetValue(u"no terminator", 1, {'z', 0});
    key->SetValue(u"line\r\nbreak", 2, {'%', 0, 0, 0});
    key->SetValue(u"empty", 3, {});
    root.AddKey(u"Leer");
    std::string text = regstore::Serialize(root);

    regstore::Key back;
    std::vector<std::string> problems;
    regstore::Parse(text, back, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(regstore::Serialize(back), text);
    regstore::Key* k = back.FindKey(u"software")->FindKey(u"100% [NEU]")->FindKey(CString(u"TAB\tHERE"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->FindValue(CString(lone))->data, std::vector<BYTE>({'y', 0, 0x00, 0xD8, 0, 0}));
    EXPECT_EQ(k->FindValue(u"no terminator")->data, std::vector<BYTE>({'z', 0}));
    EXPECT_NE(back.FindKey(u"leer"), nullptr);
}

TEST(Registry, DamagedLinesAreSkippedAndTheFileKept)
{
    CString file = CRegistry::StoreFile(HKEY_LOCAL_MACHINE);
    std::filesystem::remove(file.ToUtf8() + ".damaged");
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_LOCAL_MACHINE, u"Software\\Broken", u"Good", 7));
    {
        std::ofstream out(file.ToUtf8(), std::ios::app);
        out << "[Software\\Broken]\n\"Bad\"=dword:xyz\nthis is no line\n\"Also\"=sz:\"fine\"\n";
    }
    testing::internal::CaptureStderr();
    DWORD good = 0;
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_LOCAL_MACHINE, u"Software\\Broken", u"Good", good));
    std::string err = testing::internal::GetCapturedStderr();
    // Said in German, naming the line and why it was skipped.
    EXPECT_NE(err.find(": Zeile "), std::string::npos) << err;
    EXPECT_NE(err.find(": ungültige Zahl (Zeile übergangen)"), std::string::npos) << err;
    EXPECT_NE(err.find(": Text in Anführungszeichen erwartet (Zeile übergangen)"), std::string::npos) << err;
    for (const char* english : {"line", "expected", "bad "})
        EXPECT_EQ(err.find(english), std::string::npos) << english << "\n" << err;
    EXPECT_EQ(good, 7u);
    CString also;
    EXPECT_TRUE(CRegistry::ReadString(HKEY_LOCAL_MACHINE, u"Software\\Broken", u"Also", also));
    EXPECT_EQ(also, CString(u"fine"));
    // The first change keeps the damaged file beside the store before writing over it.
    std::string before = ReadFile(file);
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_LOCAL_MACHINE, u"Software\\Broken", u"Next", 8));
    EXPECT_EQ(ReadFile(file + u".damaged"), before);
}

TEST(Registry, ProcessesWritingAtOnceLoseNothing)
{
    // Each child writes its own values many times; every change re-reads the file under the lock.
    const int children = 4, writes = 25;
    CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Shared", u"Parent", 1);
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < writes; ++i) {
                CString name;
                name.Format(u"Child%d_%d", c, i);
                ok = CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Shared", name, static_cast<DWORD>(i)) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<CString> names = CRegistry::ValueNames(HKEY_CURRENT_USER, u"Software\\Shared");
    EXPECT_EQ(names.size(), static_cast<size_t>(children * writes + 1));
    DWORD last = 0;
    EXPECT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, u"Software\\Shared", u"child3_24", last));
    EXPECT_EQ(last, 24u);
}

TEST(Profile, SettingsSectionIsTheRegistryKey)
{
    SetProfileRegistryKey(u"Zanvik", u"Tenvaro");
    EXPECT_EQ(GetProfileRegistryKey(), CString(u"Software\\Zanvik\\Tenvaro"));
    EXPECT_TRUE(WriteProfileString(u"Settings", u"LastFile", u"/home/a/b.zlv"));
    EXPECT_TRUE(WriteProfileInt(u"Settings", u"ZeilenKurztext", -5));
    CString viaRegistry;
    EXPECT_TRUE(
        CRegistry::ReadString(HKEY_CURRENT_USER, u"Software\\Zanvik\\Tenvaro\\Settings", u"LastFile", viaRegistry));
    EXPECT_EQ(viaRegistry, CString(u"/home/a/b.zlv"));
    EXPECT_EQ(static_cast<int>(GetProfileInt(u"settings", u"zeilenkurztext", 3)), -5);
    // Missing values and values of another type give the default.
    EXPECT_EQ(GetProfileString(u"Settings", u"Nothing", u"vorgabe"), CString(u"vorgabe"));
    EXPECT_EQ(GetProfileString(u"Settings", u"Nothing"), CString());
    EXPECT_EQ(GetProfileInt(u"Settings", u"LastFile", 42), 42u);
    EXPECT_EQ(GetProfileString(u"Settings", u"ZeilenKurztext", u"d"), CString(u"d"));
    // A null value deletes the entry, a null entry the section.
    EXPECT_TRUE(WriteProfileString(u"Settings", u"LastFile", nullptr));
    EXPECT_EQ(GetProfileString(u"Settings", u"LastFile", u"-"), CString(u"-"));
    EXPECT_TRUE(WriteProfileString(u"Settings", nullptr, nullptr));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, u"Software\\Zanvik\\Tenvaro\\Settings"));
    const BYTE bytes[] = {1, 2, 3};
    EXPECT_TRUE(WriteProfileBinary(u"PrintDlg", u"Data", bytes, 3));
    std::vector<BYTE> back;
    EXPECT_TRUE(GetProfileBinary(u"PrintDlg", u"Data", back));
    EXPECT_EQ(back, std::vector<BYTE>({1, 2, 3}));
}

// A link at a store's lock file (left dangling, or at a file of someone else's) is never opened: the change is not
// written, nothing is made or locked where the link points, the link is named, and the store works again once the
// link is gone. The same for an INI file's lock.
TEST(Registry, LockFilesAreNeverOpenedThroughALink)
{
    namespace fs = std::filesystem;
    const std::string dir = testsupport::MakeTempDir("reglock");
    const std::string dangling = dir + "/made-here";
    const std::string existing = dir + "/theirs";
    std::ofstream(existing) << "theirs\n";
    DWORD round = 0;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const std::string& target : {dangling, existing}) {
            const CString name = CString::Formatted(u"Through%lu", static_cast<unsigned long>(++round));
            SCOPED_TRACE(CRegistry::StoreFile(root).ToUtf8() + " -> " + target);
            ASSERT_TRUE(CRegistry::WriteDword(root, u"Software\\Lock", u"Before", 1)); // the store exists
            const std::string lock = CRegistry::StoreFile(root).ToUtf8() + ".lock";
            fs::remove(lock);
            fs::create_symlink(target, lock);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(CRegistry::WriteDword(root, u"Software\\Lock", name, 2));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find(lock), std::string::npos) << err;
            EXPECT_NE(err.find("symbolischer Link"), std::string::npos) << err;
            DWORD value = 0;
            EXPECT_FALSE(CRegistry::ReadDword(root, u"Software\\Lock", name, value));
            EXPECT_FALSE(fs::exists(dangling)) << "a file was made where the link points";
            EXPECT_EQ(ReadFile(CString::FromUtf8(existing)), "theirs\n");
            fs::remove(lock);
            EXPECT_TRUE(CRegistry::WriteDword(root, u"Software\\Lock", name, 2));
        }
    }

    const std::string ini = dir + "/Setup.ini";
    std::ofstream(ini) << "[A]\nx=1\n";
    fs::create_symlink(dangling, ini + ".lock");
    EXPECT_FALSE(CIniFile(CString::FromUtf8(ini)).WriteString(u"A", u"x", u"2"));
    EXPECT_FALSE(fs::exists(dangling));
    EXPECT_EQ(ReadFile(CString::FromUtf8(ini)), "[A]\nx=1\n");
    fs::remove(ini + ".lock");
    EXPECT_TRUE(CIniFile(CString::FromUtf8(ini)).WriteString(u"A", u"x", u"2"));
}
