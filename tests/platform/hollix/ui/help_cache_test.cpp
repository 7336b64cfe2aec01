// The help cache: links at the cache folder or at its entries are never followed, a zip help file is bounded as a
// compiled one is, and a help file that is refused leaves nothing in the cache.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include "ChmWriter.h"
#include "TestHome.h"
#include "hollix/ui/CHMView.h"
#include "win32/PathUtil.h"
#include "hollix/ui/HelpWindow.h"

namespace fs = std::filesystem;

namespace {

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& [name, bytes] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string("<missing>");
}

// What the cache holds, by name.
std::vector<std::string> CacheNames(const std::string& cache)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

class ShellRecorder
{
public:
    ShellRecorder()
    {
        CHelpWindow::SetHook([this](const CString& target) {
            opened.push_back(target.ToUtf8());
            return true;
        });
    }
    ~ShellRecorder() { CHelpWindow::SetHook(nullptr); }
    std::vector<std::string> opened;
};

class HelpCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("helpcache");
        m_cache = (GetUserDataFolder(CString()) + u"/HelpCache").ToUtf8();
        std::error_code ec;
        fs::remove_all(m_cache, ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_cache, ec);
    }
    // Shows the start page of file; the page handed to the desktop, or "" (error: why).
    std::string Show(const std::string& file, std::string& error)
    {
        CCHMView* view = new CCHMView;
        ShellRecorder desktop;
        const bool shown = view->ShowHelp(CString::FromUtf8(file)) != FALSE;
        error = view->GetLastError().ToUtf8();
        delete view;
        return shown && !desktop.opened.empty() ? desktop.opened.back() : std::string();
    }

    std::string m_dir;
    std::string m_cache;
};

} // namespace

TEST_F(HelpCacheTest, ALinkAtTheCacheOrAtAnEntryIsNeverFollowed)
{
    const std::string chm = m_dir + "/hilfe.chm";
    std::ofstream(chm, std::ios::binary) << testsupport::MakeChm({{"/index.htm", "<h1>Echte Hilfe</h1>"}}, "/index.htm");
    // Someone's folder, with a folder of the entry's name that must keep what it holds.
    const std::string victim = m_dir + "/fremd";
    fs::create_directories(victim + "/hilfe_chm");
    std::ofstream(victim + "/hilfe_chm/bleibt.txt") << "bleibt\n";

    // A link in the place of the cache folder: refused, named, nothing removed or written where it points.
    fs::create_directory_symlink(victim, m_cache);
    std::string error;
    EXPECT_EQ(Show(chm, error), "");
    EXPECT_NE(error.find(m_cache), std::string::npos) << error;
    EXPECT_NE(error.find("symbolischer Link"), std::string::npos) << error;
    EXPECT_EQ(Read(victim + "/hilfe_chm/bleibt.txt"), "bleibt\n");
    EXPECT_FALSE(fs::exists(victim + "/hilfe_chm/index.htm"));
    EXPECT_FALSE(fs::exists(victim + "/hilfe_chm.source"));
    fs::remove(m_cache);

    // Links at an entry and at its stamp that claim to hold the file as it is: the file is unpacked into the
    // cache's own folder, the pages they point to are neither shown nor touched.
    fs::create_directories(m_cache);
    std::ofstream(victim + "/hilfe_chm/index.htm") << "<h1>Untergeschoben</h1>";
    const std::string shown = Show(chm, error);
    ASSERT_NE(shown, "") << error;
    const std::string stamp = Read(m_cache + "/hilfe_chm.source");
    ASSERT_NE(stamp, "<missing>");
    fs::remove_all(m_cache + "/hilfe_chm");
    fs::remove(m_cache + "/hilfe_chm.source");
    std::ofstream(victim + "/stamp") << stamp;
    fs::create_directory_symlink(victim + "/hilfe_chm", m_cache + "/hilfe_chm");
    fs::create_symlink(victim + "/stamp", m_cache + "/hilfe_chm.source");
    const std::string again = Show(chm, error);
    ASSERT_EQ(again, m_cache + "/hilfe_chm/index.htm") << error;
    EXPECT_NE(Read(again).find("Echte Hilfe"), std::string::npos) << Read(again);
    EXPECT_FALSE(fs::is_symlink(m_cache + "/hilfe_chm"));
    EXPECT_FALSE(fs::is_symlink(m_cache + "/hilfe_chm.source"));
    EXPECT_EQ(Read(victim + "/hilfe_chm/index.htm"), "<h1>Untergeschoben</h1>");
    EXPECT_EQ(Read(victim + "/hilfe_chm/bleibt.txt"), "bleibt\n");
    EXPECT_EQ(Read(victim + "/stamp"), stamp);
}

TEST_F(HelpCacheTest, AZipHelpFileIsBoundedAndARefusedOneLeavesNothing)
{
    const std::string zip = m_dir + "/hilfe.zip";
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* why;
    };
    // An entry that unpacks beyond what a compiled help file may hold (a few kilobytes packed).
    const std::string large((64u << 20) + 1, ' ');
    const Case cases[] = {
        {"one entry beyond the bound", {{"index.htm", "<h1>Start</h1>"}, {"gross.htm", large}}, "größer als 64 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteZip(zip, c.entries);
        ASSERT_LT(fs::file_size(zip), 1u << 20);
        std::string error;
        EXPECT_EQ(Show(zip, error), "");
        EXPECT_NE(error.find("Die Hilfedatei " + zip + " kann nicht gelesen werden"), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_EQ(CacheNames(m_cache), std::vector<std::string>()) << "nothing unpacked";
    }

    // A zip whose second page is damaged: the first was already unpacked when the damage is met; it goes again
    // (with the pages of the file's former state), and the next good state of the file is unpacked afresh.
    WriteZip(zip, {{"index.htm", "<h1>Stand 1</h1>"}});
    std::string error;
    ASSERT_NE(Show(zip, error), "") << error;
    std::string text(200000, ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7919 % 26));
    WriteZip(zip, {{"index.htm", "<h1>Stand 2</h1>"}, {"zweite.htm", text}});
    std::string bytes = Read(zip);
    const size_t second = bytes.find("zweite.htm");
    ASSERT_NE(second, std::string::npos);
    for (size_t i = second + 200; i < second + 400; ++i)
        bytes[i] = '\xFF';
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(Show(zip, error), "");
    EXPECT_NE(error.find("kann nicht gelesen werden: Der Eintrag 'zweite.htm' des Archivs ist beschädigt"),
              std::string::npos)
        << error;
    EXPECT_EQ(CacheNames(m_cache), std::vector<std::string>()) << "nothing of the refused file stays";
    WriteZip(zip, {{"index.htm", "<h1>Stand 3</h1>"}});
    const std::string shown = Show(zip, error);
    ASSERT_NE(shown, "") << error;
    EXPECT_EQ(Read(shown), "<h1>Stand 3</h1>");
}

// Why a help file cannot be read is said in German, also where the archive library or the directory check of a
// compiled file found the fault.
TEST_F(HelpCacheTest, WhyAHelpFileCannotBeReadIsSaidInGerman)
{
    const std::string zip = m_dir + "/kaputt.chm";
    const std::string chm = m_dir + "/kreis.chm";
    testsupport::ChmSpoil circle;
    circle.nextListPage = 0;
    std::ofstream(chm, std::ios::binary) << testsupport::MakeChm({{"/index.htm", "x"}}, "", circle);
    std::ofstream(zip, std::ios::binary) << std::string("PK\x03\x04", 4) << std::string(60, '\x01');
    const struct
    {
        std::string file;
        const char* why;
    } cases[] = {{zip, "Das Verzeichnis des Archivs ist beschädigt."},
                 {chm, "Das Verzeichnis der kompilierten HTML-Hilfe ist beschädigt (Kette seiner Listenseiten)."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_EQ(Show(c.file, error), "");
        EXPECT_EQ(error, "Die Hilfedatei " + c.file + " kann nicht gelesen werden: " + c.why);
    }
}

// A help file that makes the help library crash (here: divide by zero inside chm_open, past every check made before
// it) is read in a child process: the help says it cannot be read, naming it and why, nothing of it stays in the
// cache, and this process goes on to show the next file. The file is our own compressed one with its compression's
// control data zeroed, as the fuzz corpus keeps it; the crafted file of the shared fixtures, where present, as well.
TEST_F(HelpCacheTest, AHelpFileThatCrashesTheHelpLibraryIsRefusedNamingItAndTheProgramGoesOn)
{
    const fs::path corpus = fs::path(testsupport::SourceDir()) / "tests/fuzz/corpus/runtime_files";
    std::string crashing = Read((corpus / "compressed.chm").string());
    const size_t control = crashing.find("LZXC");
    ASSERT_NE(control, std::string::npos);
    crashing.replace(control - 4, 28, std::string(28, '\0'));
    EXPECT_TRUE(crashing == Read((corpus / "zero-control-data.chm").string())) << "the corpus keeps this shape";
    std::vector<std::pair<std::string, std::string>> files = {{"ohne-steuerdaten.chm", crashing}};
    const fs::path crafted = fs::path(testsupport::SourceDir()) / "../shared/fixtures/crafted/help-divide.chm";
    if (fs::exists(crafted))
        files.emplace_back("help-divide.chm", Read(crafted.string()));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string file = m_dir + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        std::string error;
        EXPECT_EQ(Show(file, error), "");
        EXPECT_NE(error.find("Die Hilfedatei " + file + " kann nicht gelesen werden: das Lesen brach ab (Division"),
                  std::string::npos)
            << error;
        for (const std::string& entry : CacheNames(m_cache))
            EXPECT_EQ(entry.find(name), std::string::npos) << entry;
    }
    // The program goes on: the file it was made from is shown.
    std::string error;
    const std::string good = m_dir + "/ganz.chm";
    fs::copy_file(corpus / "compressed.chm", good);
    EXPECT_NE(Show(good, error), "") << error;
}
