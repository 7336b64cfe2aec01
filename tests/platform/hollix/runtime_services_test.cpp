// The runtime's text helpers, tree files, word books, regions and languages, files and processes.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/Localizer.h"
#include "hollix/LocalizedNames.h"
#include "hollix/ProcessUtil.h"
#include "hollix/RegFunctions.h"
#include "hollix/RegUtil.h"
#include "hollix/StringFormat.h"
#include "hollix/Translation.h"
#include "hollix/TreeNode.h"
#include "win32/PathUtil.h"

namespace {

// Converts the fresh folder made by the test support into a CString, so the tests can join paths
// with +.
CString Temp(const char* stem)
{
    return CString::FromUtf8(testsupport::MakeTempDir(stem));
}

// Binary mode writes the bytes unchanged, so line ends such as \r\n reach the file as given. The
// stream closes at the end of the statement.
void WriteFile(const CString& path, const std::string& bytes)
{
    std::ofstream(path.ToUtf8(), std::ios::binary) << bytes;
}

} // namespace

TEST(RuntimeText, VersionsPathsFieldsAndTags)
{
    // Each row pairs two version strings with the sign vercmp is expected to give.
    struct V
    {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } versions[] = {
        {u"1.10", u"1.9", 1}, {u"1.9", u"1.10", -1}, {u"2.0.0", u"2.0", 1}, {u"2.0", u"2.0", 0},
        {u"01.2", u"1.2", 0}, {u"3.1 Build 12", u"3.1 Build 9", 1}, {u"", u"0", -1},
    };
    // The cases expect numeric parts to compare as numbers, so 1.10 is above 1.9 and 01 equals 1.
    // An extra part makes a version greater, a trailing build number compares numerically, and an
    // empty string is below 0.
    for (const V& v : versions) {
        const int r = vercmp(v.a, v.b);
        // Only the sign is checked, since the size of the result is not fixed. (r>0)-(r<0) maps 5
        // to 1 and -3 to -1.
        EXPECT_EQ((r > 0) - (r < 0), v.sign) << CString(v.a).ToUtf8() << " vs " << CString(v.b).ToUtf8();
    }

    // The ^ operator joins two paths with exactly one backslash. A trailing separator on the left
    // and a leading one on the right collapse to one, and an empty left side gives the right side
    // unchanged.
    EXPECT_EQ(CString(u"C:\\Daten\\") ^ CString(u"\\Projekte"), CString(u"C:\\Daten\\Projekte"));
    EXPECT_EQ(CString(u"Daten") ^ CString(u"x.mdb"), CString(u"Daten\\x.mdb"));
    EXPECT_EQ(CString() ^ CString(u"x.mdb"), CString(u"x.mdb"));
    EXPECT_EQ(sformat(u"%s: %d", CString(u"Zeilen"), 3), CString(u"Zeilen: 3"));
    EXPECT_EQ(CString(CStringFormat(u"%.2f", 1.5)), CString(u"1.50"));

    // Fields are counted from zero between separators. Field 1 of a|b||d is b, field 2 is the
    // empty field between the two bars, and field 4 is past the end, which also gives an empty
    // string.
    EXPECT_EQ(substr(u"a|b||d", 1, u'|'), CString(u"b"));
    EXPECT_EQ(substr(u"a|b||d", 2, u'|'), CString());
    EXPECT_EQ(substr(u"a|b||d", 4, u'|'), CString());

    // Each character of the separator set splits the text. Without the third argument, two
    // adjacent separators give an empty token.
    CTokenizer all(u"a;;b c", u"; ");
    EXPECT_EQ(all.Rest(), (std::vector<CString>{u"a", u"", u"b", u"c"}));
    // With true, the empty tokens from leading, doubled and trailing separators are dropped, and
    // Rest consumes everything.
    CTokenizer skip(u";a;;b;", u";", true);
    EXPECT_EQ(skip.Rest(), (std::vector<CString>{u"a", u"b"}));
    EXPECT_FALSE(skip.HasMore());

    CString v;
    // The tag matches without regard to case, and 1 means it was found. An opening tag with no
    // closing tag takes the rest of the text.
    EXPECT_EQ(ReadTaggedString(u"x<body>Vertrag</BODY>y", u"BODY", v), 1);
    EXPECT_EQ(v, CString(u"Vertrag"));
    EXPECT_EQ(ReadTaggedString(u"<FEATURE>Kalkulation", u"feature", v), 1);
    EXPECT_EQ(v, CString(u"Kalkulation"));
    // On a miss the result is 0 and the out-value is cleared rather than left from the earlier
    // call.
    EXPECT_EQ(ReadTaggedString(u"kein Tag", u"BODY", v), 0);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(RuntimeTreeFile, RoundTripValuesAndBrokenFiles)
{
    const CString dir = Temp("tree");
    CNode root(u"Server");
    CNode* child = root.AddChild(u"Update");
    // The colon, CR LF, tab and backslash in these values exercise how the file format stores
    // special characters.
    child->AddLeaf(u"Version", u"2.1:7");
    child->AddLeaf(u"Text", u"Zeile 1\r\nTab\there\\");
    CLeaf* multi = root.AddLeaf(u"Liste");
    multi->AddValue(u"a:b");
    multi->AddValue(u"c");
    ASSERT_TRUE(root.WriteToFile(dir + u"/t.tree"));

    std::unique_ptr<CNode> read = CNode::ReadFromFile(dir + u"/t.tree");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), CString(u"Server"));
    const CNode* update = read->FindChild(u"Update");
    ASSERT_NE(update, nullptr);
    // CR LF, tab and backslash come back exactly as written.
    EXPECT_EQ(update->FindLeaf(u"Text")->GetOnlyValue(), CString(u"Zeile 1\r\nTab\there\\"));
    int pos = 0;
    CString value;
    std::vector<CString> parts;
    // GetNextValue advances pos and returns false after the last value, so pos must be reset to 0
    // before another leaf is read. The single stored value 2.1:7 comes back as two parts, split at
    // the colon.
    while (update->FindLeaf(u"Version")->GetNextValue(pos, value))
        parts.push_back(value);
    EXPECT_EQ(parts, (std::vector<CString>{u"2.1", u"7"}));
    parts.clear();
    pos = 0;
    // The colon inside a:b splits it as well, so two added values read back as three.
    while (read->FindLeaf(u"Liste")->GetNextValue(pos, value))
        parts.push_back(value);
    EXPECT_EQ(parts, (std::vector<CString>{u"a", u"b", u"c"}));

    // Not a tree file, a missing file, a folder: nothing. A broken record is named and the rest read.
    WriteFile(dir + u"/asd.txt", "ASD\t1\r\nN\tx\r\nE\r\n");
    // The file does not begin with the TREE header, so it is rejected as a whole.
    EXPECT_FALSE(CNode::ReadFromFile(dir + u"/asd.txt"));
    EXPECT_FALSE(CNode::ReadFromFile(dir + u"/fehlt.tree"));
    EXPECT_FALSE(CNode::ReadFromFile(dir));
    WriteFile(dir + u"/broken.tree", "TREE\t1\nN\tA\nL\tk\tv\nX\tbad\nN\tB\n");
    std::vector<std::unique_ptr<CNode>> nodes;
    std::vector<CString> problems;
    ASSERT_TRUE(TreeItems::ReadFromFile(dir + u"/broken.tree", nodes, &problems));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->FindLeaf(u"k")->GetOnlyValue(), CString(u"v"));
    EXPECT_EQ(nodes[0]->FindChild(u"B")->GetName(), CString(u"B"));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], CString(u"Zeile 4: unbekannte Satzart"));
}

TEST(RuntimeLanguages, WordBooksTranslateTextsButNeverKeys)
{
    const CString dir = Temp("lang");
    // The en book is reported as EN. The expected count of 1 for two books, with DE still listed,
    // shows that the DE book does not add a language.
    WriteFile(dir + u"/en.wbk", "Datei\tFile\nKalkulation\tCalculation\nohne Tab\n");
    WriteFile(dir + u"/DE.wbk", "Datei\tDatei!\n");
    CTranslationManager* m = CTranslationManager::GetInstance();
    ASSERT_EQ(m->ScanWordbookFolder(dir), 1);
    std::vector<CString> codes;
    m->EnumLanguages(codes);
    EXPECT_EQ(codes, (std::vector<CString>{u"DE", u"EN"}));
    // Codes match without regard to case, and an unknown code falls back to DE.
    EXPECT_EQ(m->FindBestLanguage(u"en"), CString(u"EN"));
    EXPECT_EQ(m->FindBestLanguage(u"FR"), CString(u"DE"));

    // The handle is only an arbitrary value that identifies the module to the manager.
    CTranslationModule* module = m->AddModule(reinterpret_cast<HMODULE>(0x5151));
    // Before any language is set, texts come back in German. The pointer is kept so it can be
    // checked after the switch.
    const char16_t* germanPointer = module->TranslateText(u"Datei");
    EXPECT_EQ(CString(germanPointer), CString(u"Datei"));
    ASSERT_TRUE(m->SetLanguage(u"en"));
    EXPECT_EQ(CString(module->TranslateText(u"Datei")), CString(u"File"));
    // The free TranslateText uses the same current language as the module.
    EXPECT_EQ(CString(TranslateText(u"Kalkulation")), CString(u"Calculation"));
    EXPECT_EQ(CString(module->TranslateText(u"Unbekannt")), CString(u"Unbekannt"));
    // A key is stored and compared: its short form in every language.
    EXPECT_EQ(CString(module->TranslateText(u"@K=Kalkulation@K")), CString(u"K"));
    // A text looked up before the change keeps its pointer and text.
    EXPECT_EQ(CString(germanPointer), CString(u"Datei"));
    // In German the entry of the DE book is not used, and the text comes back unchanged.
    m->SetLanguage(u"DE");
    EXPECT_EQ(CString(module->TranslateText(u"Datei")), CString(u"Datei"));
    // The manager is one instance for the whole process, so scanning a folder that does not exist
    // ends the test, as in the next test.
    m->ScanWordbookFolder(dir + u"/none");
}

TEST(RuntimeLanguages, InstalledWordBooksAreFoundInTheLangFolderBesideThePrograms)
{
    namespace fs = std::filesystem;
    CTranslationManager* m = CTranslationManager::GetInstance();
    // An installation's base folder.
    const CString base = Temp("install");
    fs::create_directories((base + u"/Lang").ToUtf8());
    WriteFile(base + u"/Lang/EN.wbk", "Datei\tFile\n");
    // The variable names the installation's base folder, and its Lang subfolder is scanned. The
    // argument 1 overwrites any value already set.
    setenv("TENVARO_INSTALL_DIR", base.ToUtf8().c_str(), 1);
    EXPECT_EQ(m->ScanWordbookFiles(), 1);
    EXPECT_EQ(m->FindBestLanguage(u"en"), CString(u"EN"));
    // Scanning does not change the current language.
    EXPECT_EQ(m->Lookup(u"Datei"), CString(u"Datei")); // German until the language is set
    // Without the variable, the second half falls back to the folder beside the program.
    unsetenv("TENVARO_INSTALL_DIR");

    // Without it the folder beside the running program (a book of a made-up language, there only for this).
    const fs::path lang = fs::path(GetProgramFolder().ToUtf8()) / "Lang";
    std::error_code ec;
    // The test skips if a Lang folder already exists, so it never removes one it did not make, or
    // if none can be made. The reset scan runs first because GTEST_SKIP leaves the test.
    if (fs::exists(lang, ec) || !fs::create_directory(lang, ec)) {
        m->ScanWordbookFolder(base + u"/none");
        GTEST_SKIP() << "no Lang folder of our own can be made beside " << GetProgramPath().ToUtf8();
    }
    std::ofstream(lang / "XQ.wbk") << "Datei\tXQ-Datei\n";
    // The results are saved before the folder is removed and are checked afterwards, so the folder
    // beside the program is gone whatever the checks find.
    const int found = m->ScanWordbookFiles();
    const CString best = m->FindBestLanguage(u"xq");
    fs::remove_all(lang, ec);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(best, CString(u"XQ"));
    m->ScanWordbookFolder(base + u"/none");
}

TEST(RuntimeLanguages, RegionsNamesAndStoredLanguages)
{
    CRegUtil::setRegistryKey(u"Zanvik GmbH", u"RegionTest");
    CLocalizer* loc = CLocalizer::instance();
    // Before any change, the region token is DEU.
    EXPECT_EQ(loc->GetMyRegionsToken(), CString(u"DEU"));
    std::vector<CString> regions;
    CLangFilter::GetInstance()->GetRegionAbbrList(regions);
    ASSERT_FALSE(regions.empty());
    // Every region code needs a display name different from the code, that name must map back to
    // the same code, and the code must have a regions node.
    for (const CString& code : regions) {
        const CString name = LocalizedNames::GetRegionName(code);
        EXPECT_NE(name, code);
        EXPECT_EQ(LocalizedNames::GetRegionAbbr(name), code);
        ASSERT_NE(loc->GetRegionsNodeFor(code), nullptr);
    }
    // The argument 1 selects English names, while the default gives German names. Abbreviation
    // lookup ignores case, and an unknown name gives an empty string.
    EXPECT_EQ(LocalizedNames::GetLanguageName(u"en", 1), CString(u"English"));
    EXPECT_EQ(LocalizedNames::GetLanguageName(u"EN"), CString(u"Englisch"));
    EXPECT_EQ(LocalizedNames::GetLanguageAbbr(u"english", 1), CString(u"EN"));
    EXPECT_EQ(LocalizedNames::GetLanguageAbbr(u"Klingonisch", 1), CString());

    // Lower-case input is accepted and stored upper-cased. A failed change to XYZ leaves NED in
    // place.
    EXPECT_TRUE(loc->changeRegionTo(u"ned"));
    EXPECT_EQ(loc->GetMyRegionsToken(), CString(u"NED"));
    EXPECT_EQ(loc->GetDefaultLanguageFor(u"NED"), CString(u"NL"));
    EXPECT_EQ(loc->GetDefaultPrintLanguageFor(u"LUX"), CString(u"FR"));
    EXPECT_FALSE(loc->changeRegionTo(u"XYZ"));
    EXPECT_EQ(loc->GetMyRegionsToken(), CString(u"NED"));

    CString lang;
    // With false and no stored print language the call fails. With true it falls back to DE.
    EXPECT_FALSE(CRegUtil::getPrintLanguage(lang, false));
    EXPECT_TRUE(CRegUtil::getPrintLanguage(lang, true));
    EXPECT_EQ(lang, CString(u"DE"));
    CRegUtil::setPrintLanguage(u"EN");
    EXPECT_TRUE(CRegUtil::getPrintLanguage(lang, false));
    EXPECT_EQ(lang, CString(u"EN"));
    // Code page 1252 is expected for de, and 0 for an unknown code.
    EXPECT_EQ(CRegUtil::getLanguageCodepage(u"de"), 1252u);
    EXPECT_EQ(CRegUtil::getLanguageCodepage(u"XX"), 0u);
}

TEST(RuntimeFiles, FindRelativeRegistryAndLibraryFiles)
{
    const CString dir = Temp("files");
    // The two zlv names differ in the case of their extension, and a.zlv.bak and c.txt must not
    // match.
    for (const char* n : {"b.ZLV", "a.zlv", "a.zlv.bak", "c.txt"})
        WriteFile(dir + u"/" + CString::FromUtf8(n), "x");
    // The pattern is expected to ignore case and to match the whole name, and results come sorted
    // by name.
    CFindFiles ff(dir, u"*.zlv");
    std::vector<CString> names;
    CString path;
    while (ff.Next(path))
        names.push_back(CFilePath::GetFileName(path));
    EXPECT_EQ(names, (std::vector<CString>{u"a.zlv", u"b.ZLV"}));
    // ? stands for exactly one character, so Projekt12 does not match.
    EXPECT_TRUE(CFindFiles::Match(u"Projekt1.zlv", u"projekt?.*"));
    EXPECT_FALSE(CFindFiles::Match(u"Projekt12.zlv", u"projekt?.zlv"));

    // Subtracting a folder gives a relative path with backslashes, and .. when the file lies
    // outside that folder.
    EXPECT_EQ(CFilePath(dir + u"/Kat/THB/x.mmd") - CDirPath(dir + u"/Kat"), CString(u"THB\\x.mmd"));
    EXPECT_EQ(CFilePath(dir + u"/x.mmd") - CDirPath(dir + u"/Kat"), CString(u"..\\x.mmd"));

    std::vector<CString> values;
    // A key that does not exist gives 0. The existing key gives 1, and its names come in the order
    // they were set, not sorted.
    EXPECT_EQ(RegEnumValues(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Leer", values), 0);
    RegSetValueW(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Mmd", u"Zweite", u"b");
    RegSetValueW(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Mmd", u"Erste", u"a");
    EXPECT_EQ(RegEnumValues(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Mmd", values), 1);
    EXPECT_EQ(values, (std::vector<CString>{u"Zweite", u"Erste"}));

    // A missing machine-wide value returns the given default.
    EXPECT_EQ(CRegUtil::GetProfileStringLMachine(CRegUtil::getEnvKeyName(), u"CommonLib", u"-"), CString(u"-"));
    EXPECT_TRUE(CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(), u"CommonFiles", dir));
    // The common folder comes back with a trailing slash.
    EXPECT_EQ(CRegUtil::getCommonDir(), dir + u"/");
    // With true, the key name includes the HKEY_LOCAL_MACHINE hive.
    EXPECT_EQ(CRegUtil::getEnvKeyName(true), CString(u"HKEY_LOCAL_MACHINE\\Software\\Zanvik GmbH\\Env"));

    zanLibraryFilesManager* lib = zanLibraryFilesManager::instance();
    // The manager is one shared instance, so its folders are cleared before and after the test.
    lib->ClearFolders();
    lib->AddFolder(dir + u"/none");
    lib->AddFolder(dir);
    // Lookup ignores case and returns the file's real name. The missing folder added first is
    // passed over.
    EXPECT_EQ(lib->getFile(u"C.TXT"), dir + u"/c.txt");
    EXPECT_TRUE(lib->accessFile(lib->getFile(u"c.txt")));
    // When no folder holds the file, the path in the first folder is returned, so callers must
    // check it with accessFile.
    EXPECT_EQ(lib->getFile(u"fehlt.png"), dir + u"/none/fehlt.png");
    EXPECT_FALSE(lib->accessFile(lib->getFile(u"fehlt.png")));
    lib->ClearFolders();
}

TEST(RuntimeProcesses, SwitchesAndProgramsRunWithoutShell)
{
    // Switches start with / or --, and names compare without regard to case. Only whole names
    // match, so D does not match DEBUG, and Source=/tmp/a is not a switch.
    const std::vector<CString> args{u"Tenvaro", u"/Silent", u"--debug", u"Source=/tmp/a", u"/S"};
    EXPECT_TRUE(CheckSwitchInCmdLine(args, u"silent"));
    EXPECT_TRUE(CheckSwitchInCmdLine(args, u"DEBUG"));
    EXPECT_TRUE(CheckSwitchInCmdLine(args, u"s"));
    EXPECT_FALSE(CheckSwitchInCmdLine(args, u"D"));
    EXPECT_FALSE(CheckSwitchInCmdLine(args, u"Source"));

    // The parameters reach the program as they are: quotes group, nothing is run by a shell.
    const CString dir = Temp("run");
    const CString script = dir + u"/write.sh";
    // The script writes each argument it receives, each followed by |, to a file named out beside
    // itself.
    WriteFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/out\"\n");
    ASSERT_EQ(std::system(("chmod +x '" + script.ToUtf8() + "'").c_str()), 0);
    // The quotes keep a b as one argument. $(touch x) and ;c arrive as literal words split at
    // spaces, so nothing is run by a shell.
    EXPECT_TRUE(LaunchAppAndWait(nullptr, script, u"\"a b\" $(touch x) ;c", 0, 0, 50));
    std::ifstream in((dir + u"/out").ToUtf8());
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "a b|$(touch|x)|;c|");
    // A program that does not exist cannot be started, and the call returns false.
    EXPECT_FALSE(LaunchAppAndWait(nullptr, dir + u"/fehlt.sh", CString(), 0, 0, 50));
    EXPECT_FALSE(RebootWindows());
    EXPECT_FALSE(IsModuleRunning(dir + u"/fehlt.sh"));
}
