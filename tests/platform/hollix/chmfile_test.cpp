// Compiled HTML help files read through chmlib: one of the tests' own writer (stored files) and, where a help
// compiler is installed, a real compressed one; damaged files are refused with the reason, before chmlib walks
// them and before anything is written.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ChmWriter.h"
#include "TestHome.h"
#include "hollix/ChmFile.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode. A missing file gives an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A start page that links to the print page.
const std::string kIndex = "<html><head><title>Start</title></head><body><h1>Hilfe</h1>"
                           "<a href=\"seiten/drucken.html\">Drucken</a></body></html>";
// Contains non-ASCII bytes, which must come out unchanged.
const std::string kPrint = "<html><body><h1 id=\"masken\">Drucken</h1><p>Strg+P \xC3\xB6" "ffnet den Dialog.</p></body></html>";

// The help files the fuzzing harness of the runtime's readers replays: a compressed one and damaged copies of it.
fs::path Corpus()
{
    return fs::path(testsupport::SourceDir()) / "tests/fuzz/corpus/runtime_files";
}

} // namespace

TEST(ChmFileTest, AStoredHelpFileIsListedAndUnpackedWithItsStartPage)
{
    const std::string dir = testsupport::MakeTempDir("chm");
    // 3000 bytes of one non-text byte, as binary content.
    const std::string picture(3000, '\x89');
    WriteAll(dir + "/hilfe.chm", testsupport::MakeChm({{"/index.html", kIndex},
                                                       {"/seiten/drucken.html", kPrint},
                                                       {"/bilder/logo.png", picture}},
                                                      "/seiten/drucken.html"));
    CChmFile chm;
    ASSERT_TRUE(chm.Open(CString::FromUtf8(dir + "/hilfe.chm"))) << chm.GetLastError().ToUtf8();
    // Names come without the leading slash, in the order they were given.
    EXPECT_EQ(chm.GetFiles(), (std::vector<CString>{u"index.html", u"seiten/drucken.html", u"bilder/logo.png"}))
        << "the file's own records are not among its files";
    EXPECT_EQ(chm.GetDefaultTopic(), CString(u"seiten/drucken.html"));
    ASSERT_TRUE(chm.Extract(CString::FromUtf8(dir + "/out"))) << chm.GetLastError().ToUtf8();
    EXPECT_EQ(ReadAll(dir + "/out/index.html"), kIndex);
    EXPECT_EQ(ReadAll(dir + "/out/seiten/drucken.html"), kPrint);
    EXPECT_EQ(ReadAll(dir + "/out/bilder/logo.png"), picture);
    // The file's internal record is not unpacked.
    EXPECT_FALSE(fs::exists(dir + "/out/#SYSTEM"));
}

TEST(ChmFileTest, ARealCompiledHelpFileIsRead)
{
    // chmcmd (Free Pascal's help compiler) writes compressed files as the help compilers do.
    std::string out;
    // The test is skipped where chmcmd cannot be found.
    if (testsupport::RunCommand("command -v chmcmd >/dev/null 2>&1", out) != 0)
        GTEST_SKIP() << "no help compiler (chmcmd) here";
    const std::string dir = testsupport::MakeTempDir("chmcmd");
    fs::create_directories(dir + "/seiten");
    std::string longPage = "<html><body><h1>Viel Text</h1>";
    // About 100 KB of text, so the page is compressed content and must be unpacked in full.
    for (int i = 0; i < 3000; ++i)
        longPage += "<p>Position " + std::to_string(i) + ": Rohr DN " + std::to_string(i % 200) + "</p>\n";
    longPage += "</body></html>";
    WriteAll(dir + "/index.html", kIndex);
    WriteAll(dir + "/seiten/drucken.html", kPrint);
    WriteAll(dir + "/seiten/lang.html", longPage);
    // The project file names the output, the default topic and the three pages.
    WriteAll(dir + "/hilfe.hhp", "[OPTIONS]\r\nCompiled file=hilfe.chm\r\nDefault topic=index.html\r\nLanguage=0x407\r\n"
                                 "Title=Hilfe\r\n\r\n[FILES]\r\nindex.html\r\nseiten/drucken.html\r\nseiten/lang.html\r\n");
    // Run from dir so that the relative page paths in the project file resolve.
    ASSERT_EQ(testsupport::RunCommand("cd '" + dir + "' && chmcmd hilfe.hhp >/dev/null 2>&1", out), 0);
    ASSERT_TRUE(fs::exists(dir + "/hilfe.chm"));
    CChmFile chm;
    ASSERT_TRUE(chm.Open(CString::FromUtf8(dir + "/hilfe.chm"))) << chm.GetLastError().ToUtf8();
    EXPECT_EQ(chm.GetDefaultTopic(), CString(u"index.html"));
    ASSERT_TRUE(chm.Extract(CString::FromUtf8(dir + "/out"))) << chm.GetLastError().ToUtf8();
    EXPECT_EQ(ReadAll(dir + "/out/seiten/drucken.html"), kPrint);
    EXPECT_EQ(ReadAll(dir + "/out/seiten/lang.html"), longPage) << "a compressed page comes out whole";
}

TEST(ChmFileTest, ADamagedFileIsRefusedWithItsReasonAndNothingIsWritten)
{
    const std::string dir = testsupport::MakeTempDir("chmbad");
    const std::string good = testsupport::MakeChm({{"/index.html", kIndex}});
    testsupport::ChmSpoil circle;
    // A list page whose next page is page 0, which the case list calls a page pointing to itself.
    circle.nextListPage = 0;
    testsupport::ChmSpoil tinyPages;
    // A page length of 0x10, which the case list calls tiny pages.
    tinyPages.pageLength = 0x10;
    testsupport::ChmSpoil signature;
    signature.badSignature = true;
    const struct
    {
        const char* name;
        std::string bytes;
        const char16_t* reason;
    } cases[] = {
        {"text", "<html>keine Hilfe</html>", u"keine kompilierte HTML-Hilfe"},
        {"signature", testsupport::MakeChm({{"/index.html", kIndex}}, "", signature), u"keine kompilierte HTML-Hilfe"},
        {"cut header", good.substr(0, 0x30), u"Kopf"},
        {"cut directory", good.substr(0, 0x200), u"Verzeichnis"},
        {"list page to itself", testsupport::MakeChm({{"/index.html", kIndex}}, "", circle), u"Verzeichnis"},
        {"tiny pages", testsupport::MakeChm({{"/index.html", kIndex}}, "", tinyPages), u"Verzeichnis"},
        {"leaves the folder", testsupport::MakeChm({{"/index.html", kIndex}, {"/../../weg.html", "x"}}),
         u"Unzulässiger Dateiname"},
        {"dot part", testsupport::MakeChm({{"/a/./b.html", "x"}}), u"Unzulässiger Dateiname"},
        {"backslash", testsupport::MakeChm({{"/a\\..\\..\\b.html", "x"}}), u"Unzulässiger Dateiname"},
        {"no pages", testsupport::MakeChm({}, "/index.html"), u"keine Seiten"},
        // Compressed files whose numbers would make chmlib divide by zero (and end the program) when it unpacks.
        {"zero block length", ReadAll(Corpus() / "zero-block-length.chm"), u"Kompression"},
        {"zero windows per reset", ReadAll(Corpus() / "zero-windows.chm"), u"Kompression"},
    };
    // Every case overwrites the same file. Open must fail with its reason, Extract must fail
    // afterwards, and neither the output folder nor the escaping file may appear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/hilfe.chm";
        WriteAll(file, c.bytes);
        CChmFile chm;
        EXPECT_FALSE(chm.Open(CString::FromUtf8(file)));
        EXPECT_GE(chm.GetLastError().Find(c.reason), 0) << chm.GetLastError().ToUtf8();
        EXPECT_FALSE(chm.Extract(CString::FromUtf8(dir + "/out")));
        EXPECT_FALSE(fs::exists(dir + "/out"));
        EXPECT_FALSE(fs::exists(dir + "/weg.html"));
    }
    // The compressed file those two were made from is read whole.
    CChmFile compressed;
    ASSERT_TRUE(compressed.Open(CString::FromUtf8((Corpus() / "compressed.chm").string())))
        << compressed.GetLastError().ToUtf8();
    EXPECT_TRUE(compressed.Extract(CString::FromUtf8(dir + "/whole"))) << compressed.GetLastError().ToUtf8();
    // index.html in that compressed file unpacks to 40 bytes.
    EXPECT_EQ(fs::file_size(dir + "/whole/index.html"), 40u);

    // A folder or a pipe in the file's place is refused at once, never waited on.
    fs::create_directories(dir + "/ordner.chm");
    ::mkfifo((dir + "/pipe.chm").c_str(), 0600);
    // A FIFO with no writer would block a plain open for reading, so the test would hang instead
    // of failing if Open waited on it. The missing file must fail with a message too.
    for (const char* name : {"/ordner.chm", "/pipe.chm", "/fehlt.chm"}) {
        CChmFile chm;
        EXPECT_FALSE(chm.Open(CString::FromUtf8(dir + name))) << name;
        EXPECT_FALSE(chm.GetLastError().IsEmpty()) << name;
    }
}
