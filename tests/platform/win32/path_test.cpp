// Path layer: Windows paths mapped, joined, and found regardless of case; the program's and user's folders.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "win32/PathUtil.h"

TEST(PathUtil, MapsWindowsPaths)
{
    // While TENVARO_HOME is set, this is the test's own home folder.
    CString home = GetTenvaroHome();
    // Relative paths only get forward slashes. A drive letter maps to home/drives/<letter in lower
    // case>, and a bare "C:" maps to that drive's folder with a trailing slash. UNC names become
    // // paths, while POSIX paths and the empty path stay unchanged. Public and ProgramData are
    // replaced only as whole folder names: "PublicX" and "ProgramDataX" stay ordinary drive paths,
    // and "DocumentsX" becomes a folder inside the documents.
    struct Case
    {
        const char16_t* in;
        CString out;
    } cases[] = {
        {u"Tools\\", u"Tools/"},
        {u"..\\Tools\\Hollix.dll", u"../Tools/Hollix.dll"},
        {u"C:\\Programme\\Tenvaro\\data.ppx", home + u"/drives/c/Programme/Tenvaro/data.ppx"},
        {u"d:/x", home + u"/drives/d/x"},
        {u"C:", home + u"/drives/c/"},
        {u"\\\\server\\share\\a.zlv", u"//server/share/a.zlv"},
        {u"/home/user/a.zlv", u"/home/user/a.zlv"},
        {u"", u""},
        // Public documents are the user's documents folder (below the test's home while TENVARO_HOME is set).
        {u"C:\\Users\\Public\\Zanvik Projects\\", home + u"/Documents/Zanvik Projects/"},
        {u"c:/users/public", home + u"/Documents/"},
        {u"C:\\Users\\Public\\Documents\\Angebote\\a.zlv", home + u"/Documents/Angebote/a.zlv"},
        {u"c:/users/public/documents", home + u"/Documents/"},
        {u"C:\\Users\\Public\\DocumentsX", home + u"/Documents/DocumentsX"},
        {u"C:\\Users\\PublicX\\a", home + u"/drives/c/Users/PublicX/a"},
        // Program data shared by all users is the desktop's data folder (here "share" in the test's home).
        {u"C:\\ProgramData\\Zanvik\\Library\\", home + u"/share/Zanvik/Library/"},
        {u"c:/programdata", home + u"/share/"},
        {u"C:\\ProgramDataX\\a", home + u"/drives/c/ProgramDataX/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapWindowsPath(c.in), c.out) << CString(c.in).ToUtf8();
}

TEST(PathUtil, JoinsAndSplits)
{
    // Backslashes of the second part are converted, and a leading "./" is dropped. An empty base
    // yields the second part alone, and an absolute second part replaces the base.
    EXPECT_EQ(PathJoin(u"/opt/tv/", u"Tools\\x.ini"), CString(u"/opt/tv/Tools/x.ini"));
    EXPECT_EQ(PathJoin(u"/opt/tv", u"./a"), CString(u"/opt/tv/a"));
    EXPECT_EQ(PathJoin(u"", u"a"), CString(u"a"));
    EXPECT_EQ(PathJoin(u"/opt", u"/etc/x"), CString(u"/etc/x"));
    // The folder keeps the input's separators and its trailing separator; a bare file name has no
    // folder.
    EXPECT_EQ(PathFolderOf(u"C:\\a\\b.zlv"), CString(u"C:\\a\\"));
    EXPECT_EQ(PathFolderOf(u"b.zlv"), CString());
    EXPECT_EQ(PathFileNameOf(u"/a/b/c.D83"), CString(u"c.D83"));
    // The dot in "a.b" is part of a folder and is ignored; a name that only starts with a dot has
    // no extension.
    EXPECT_EQ(PathExtensionOf(u"/a.b/c.D83"), CString(u".D83"));
    EXPECT_EQ(PathExtensionOf(u"/a.b/.hidden"), CString());
}

TEST(PathUtil, FindsNamesRegardlessOfCase)
{
    std::string dir = testsupport::MakeTempDir("p");
    std::filesystem::create_directories(dir + "/Tools/Masks");
    std::ofstream(dir + "/Tools/Masks/Angebot.PRX") << "x";
    // Two names differing only in case can coexist on a case-sensitive file system.
    std::ofstream(dir + "/Tools/Masks/angebot.prx") << "y";
    CString folder = CString::FromUtf8(dir);
    // An exact match wins over one that differs in case.
    EXPECT_EQ(FindFileNoCase(folder + u"/Tools/Masks", u"angebot.prx"), folder + u"/Tools/Masks/angebot.prx");
    // The folder is found regardless of case, but a missing file yields an empty result.
    EXPECT_EQ(FindFileNoCase(folder + u"/tools/masks", u"x"), CString());
    std::filesystem::remove(dir + "/Tools/Masks/angebot.prx");
    // Once the exact match is gone, the other file is returned in its real spelling.
    EXPECT_EQ(FindFileNoCase(folder + u"/Tools/Masks", u"ANGEBOT.prx"), folder + u"/Tools/Masks/Angebot.PRX");
    EXPECT_EQ(ResolvePathNoCase(folder + u"\\TOOLS\\masks\\angebot.prx"), folder + u"/Tools/Masks/Angebot.PRX");
    // Backslashes become slashes, and a trailing slash is kept.
    EXPECT_EQ(ResolvePathNoCase(folder + u"/tools/MASKS/"), folder + u"/Tools/Masks/");
    // Where a part does not exist, the input comes back unchanged, even in the parts that do exist
    // ("TOOLS").
    EXPECT_EQ(ResolvePathNoCase(folder + u"/TOOLS/none/angebot.prx"), folder + u"/TOOLS/none/angebot.prx");
}

TEST(PathUtil, ProgramAndUserFolders)
{
    EXPECT_EQ(PathFileNameOf(GetProgramPath()), CString(u"win32_tests"));
    EXPECT_EQ(GetProgramFolder(), PathFolderOf(GetProgramPath()));
    // The address of a function inside the library finds the library's file.
    EXPECT_EQ(PathFileNameOf(GetModulePathOfAddress(reinterpret_cast<const void*>(&MapWindowsPath))),
              CString(u"libtv_win32.so"));
    EXPECT_EQ(GetTenvaroHome(), CString::FromUtf8(testsupport::TestHome()));
    // Backslashes in the name become slashes, and the folder is created, as PathIsFolder confirms.
    CString data = GetUserDataFolder(u"Projekte\\2024");
    EXPECT_EQ(data, GetTenvaroHome() + u"/Projekte/2024");
    EXPECT_TRUE(PathIsFolder(data));
    // The variable overrides the installation folder, and a trailing slash is added. Without it,
    // the program's folder is used.
    setenv("TENVARO_INSTALL_DIR", "/opt/tenvaro", 1);
    EXPECT_EQ(GetInstallBase(), CString(u"/opt/tenvaro/"));
    unsetenv("TENVARO_INSTALL_DIR");
    EXPECT_EQ(GetInstallBase(), GetProgramFolder());
}

TEST(PathUtil, TheProgramsOwnFoldersAreKnown)
{
    const CString home = GetTenvaroHomePath();
    EXPECT_EQ(GetProgramDataFolder(), home + u"/share");
    const CString temp = CString::FromUtf8(std::filesystem::temp_directory_path().string());
    // The home folder and everything below it is the program's own, except the documents folder. A
    // drive path maps below home and counts as own, while "home/../" leads outside. In the
    // temporary folder, only direct entries whose names start with "tenvaro-doc-",
    // "tenvaro-print-" or "tenvaro-old-" followed by more characters count, together with what
    // lies inside them. Relative and empty paths are never own.
    struct Case
    {
        CString path;
        bool own;
    } cases[] = {
        {home, true},
        {home + u"/", true},
        {home + u"/Material", true},
        {home + u"/share/Zanvik", true},
        {u"C:\\Programme\\x", true}, // a drive stands in below the program's folder
        {home + u"/Documents", false},
        {home + u"/Documents/Angebote/", false},
        {u"C:\\Users\\Public\\Zanvik Projects", false},
        {home + u"/DocumentsX", true},
        {home + u"/../", false},
        {GetInstallBase(), true},
        {GetInstallBase() + u"Exchange/", true},
        {temp + u"/tenvaro-doc-a1B2c3", true},
        {temp + u"/tenvaro-doc-a1B2c3/~1.tmp", true},
        {temp + u"/tenvaro-print-x", true},
        {temp + u"/tenvaro-old-x/", true},
        {temp + u"/tenvaro-doc", false},
        {temp + u"/angebote/tenvaro-doc-1", false},
        {temp, false},
        {u"/home/someone/LVs", false},
        {u"Exchange/", false},
        {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProgramOwnFolder(c.path), c.own) << c.path.ToUtf8();
}
