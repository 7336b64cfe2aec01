// GAEB 90 files read from disk in blocks: whatever the block size, and wherever a block ends inside a line or a
// text, the read gives what a read of the whole file's bytes gives.
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GaebTestSupport.h"
#include "TestHome.h"
#include "exchange/formats/GaebDump.h"
#include "win32/WinUser.h"

using namespace gaebtest;

namespace {

// Everything a read gives, as one text: result, header, log, problems, messages, the tree and every text of it.
std::string Everything(const CGaebReadResult& r)
{
    std::string out = "result " + std::to_string(r.Result) + " prescanned " + std::to_string(r.Prescanned) + "\n";
    const CGaebHeader& h = r.Header;
    out += "header " + std::to_string(h.Phase) + " " + std::to_string(h.Levels) + " " + h.Lv.ToUtf8() + "|" +
           h.Project.ToUtf8() + "|" + h.Client.ToUtf8() + "|" + h.Contractor.ToUtf8() + "\n";
    out += r.Log.ToUtf8() + Describe(r.Problems);
    for (const CString& m : r.Messages)
        out += "message " + m.ToUtf8() + "\n";
    const CLvProject& p = *r.Project;
    out += GaebDumpTree(p, h.Phase).ToUtf8();
    out += "texts " + p.PreText.ToUtf8() + "|" + p.PostText.ToUtf8() + "|" + p.Contract.ToUtf8() + "\n";
    for (const CItemExchange* item : AllItems(p))
        out += "item " + item->Description.ToUtf8() + "\n";
    return out;
}

// Lines that only lost their trailing blanks: the walk needs to know, before it reaches them, that no line of
// the file is any longer.
std::string Unpadded(const std::string& bytes)
{
    std::string out;
    for (size_t start = 0; start < bytes.size();) {
        const size_t end = bytes.find("\r\n", start);
        std::string line = bytes.substr(start, end - start).substr(0, 74);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
        start = end + 2;
    }
    return out;
}

Lines Texts()
{
    Lines l;
    l.Rec("00", {{11, "83"}, {13, "L"}, {63, "11PPPPI00"}, {72, "90"}})
        .Rec("01", {{3, "Ein LV mit Texten"}})
        .Rec("20")
        .Rec("25", {{3, "Vorbemerkung"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Titel eins"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000002500"}, {35, "m"}})
        .Rec("25", {{3, "Kupferrohr"}});
    for (int i = 0; i < 40; ++i)
        l.Rec("26", {{6, i % 2 ? "Kupferrohr, Maß 15 x 1, einschließlich Formstücke" : "Größe 15"}});
    l.Rec("21", {{3, " 1  20"}, {12, "NNN"}, {24, "00000000300"}, {35, "St"}})
        .Rec("25", {{3, "Bogen"}})
        .Rec("31", {{3, " 1"}})
        .Rec("T0")
        .Rec("T1", {{3, "Vertrag"}})
        .Rec("T9")
        .Rec("99", {{22, "1900"}, {70, "00002"}});
    return l;
}

} // namespace

class GaebBlocks : public GaebTest
{
};

TEST_F(GaebBlocks, BlocksOfAnySizeReadLikeTheWholeBytes)
{
    struct Case
    {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases;
    for (const char* name : {"titles.d83", "lots.d83", "trades.d81", "bid.d84"})
        cases.push_back({name, ReadFile(Fixture(name))});
    const std::string texts = Texts().Bytes();
    cases.push_back({"texts", texts});
    cases.push_back({"lf only, no line end at the end", Texts().Bytes(0, "\n").substr(0, texts.size() - 100)});
    cases.push_back({"blank lines and an end-of-file mark", "\r\n  \r\n" + texts + "\x1A\x80rest\r\n"});
    cases.push_back({"unpadded", Unpadded(texts)});
    std::string broken = Unpadded(texts);
    broken += std::string(79, 'x') + "\n"; // one long line: the short ones are cut off
    cases.push_back({"unpadded with a long line at the end", broken});

    const std::string folder = testsupport::MakeTempDir("gaebblocks");
    for (const Case& c : cases) {
        const std::string path = folder + "/file.d83";
        WriteFile(path, c.bytes);
        for (int silent : {1, 0}) {
            CGaebReadOptions options;
            options.Phase = 83;
            options.BidderSelected = 1;
            options.FileName = u"file.d83";
            if (!silent)
                options.Prompt = [](const CString&, unsigned int) { return IDYES; };
            const std::string whole = Everything(GaebReadBytes(c.bytes, options));
            for (size_t block : {1, 2, 79, 80, 81, 83, 500, 0}) {
                const CGaebReadResult r = GaebReadFile(CString::FromUtf8(path), options, block);
                EXPECT_FALSE(r.ReadFailed);
                EXPECT_EQ(Everything(r), whole) << c.name << ", blocks of " << block << ", silent " << silent;
            }
            const CGaebReadResult header = GaebReadFileHeader(CString::FromUtf8(path), options);
            EXPECT_EQ(Everything(header), Everything(GaebReadHeader(c.bytes, options))) << c.name;
        }
    }
}

TEST_F(GaebBlocks, AFileThatCannotBeOpenedFailsTheRead)
{
    const CString path = CString::FromUtf8(testsupport::MakeTempDir("gaebnone") + "/none.d83");
    CGaebReadOptions options;
    const CGaebReadResult r = GaebReadFile(path, options);
    EXPECT_TRUE(r.ReadFailed);
    EXPECT_EQ(r.Result, 0);
    ASSERT_NE(r.Project, nullptr);
    EXPECT_TRUE(GaebReadFileHeader(path, options).ReadFailed);
}

TEST_F(GaebBlocks, APipeIsReadOnceAsItComes)
{
    const std::string bytes = Texts().Bytes();
    const std::string path = testsupport::MakeTempDir("gaebpipe") + "/pipe.d83";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] { WriteFile(path, bytes); });
    CGaebReadOptions options;
    options.Phase = 83;
    const CGaebReadResult r = GaebReadFile(CString::FromUtf8(path), options);
    writer.join();
    EXPECT_FALSE(r.ReadFailed);
    EXPECT_EQ(Everything(r), Everything(GaebReadBytes(bytes, options)));
}

// A line far longer than a record (a file of one 64 MB line, a binary file) is an error as soon as the index
// passes the longest line read, whether the file is at hand or read in blocks; nothing after it is read.
TEST_F(GaebBlocks, ALineFarLongerThanARecordIsAnErrorAtOnce)
{
    const std::string texts = Texts().Bytes();
    const size_t head = texts.find("\r\n21") + 2; // the text before the first position
    struct Case
    {
        const char* name;
        std::string bytes;
        int line; // of the error, 0: the file reads as before
    };
    const std::vector<Case> cases = {
        {"one line of 64 MB", std::string(64u << 20, '0'), 1},
        {"a long line in the middle", texts.substr(0, head) + std::string(5000, 'x') + "\r\n" + texts.substr(head), 7},
        {"a line just within the bound", texts.substr(0, texts.size() - 2) + std::string(919, ' ') + "\r\n", 0},
        {"anything after an end-of-file mark", texts + "\x1A" + std::string(5000, '\xff'), 0},
    };
    const std::string folder = testsupport::MakeTempDir("gaeblong");
    for (const Case& c : cases) {
        CGaebReadOptions options;
        options.Phase = 83;
        const std::string path = folder + "/long.d83";
        WriteFile(path, c.bytes);
        const CGaebReadResult bytes = GaebReadBytes(c.bytes, options);
        for (size_t block : {size_t(0), size_t(80)}) {
            const CGaebReadResult r = GaebReadFile(CString::FromUtf8(path), options, block);
            EXPECT_FALSE(r.ReadFailed) << c.name;
            if (c.line == 0) {
                EXPECT_EQ(r.Result, 1) << c.name << "\n" << Describe(r.Problems);
                EXPECT_EQ(Describe(r.Problems).find("länger als 1000"), std::string::npos) << c.name;
                EXPECT_EQ(Everything(r), Everything(bytes)) << c.name;
                continue;
            }
            EXPECT_EQ(r.Result, 0) << c.name;
            ASSERT_FALSE(r.Problems.empty()) << c.name;
            EXPECT_EQ(r.Problems.back().Line, c.line) << c.name << "\n" << Describe(r.Problems);
            EXPECT_NE(Describe(r.Problems).find("länger als 1000 Zeichen"), std::string::npos) << c.name;
            EXPECT_EQ(Everything(r), Everything(bytes)) << c.name;
        }
    }
}

// What is no file (a folder, a device that never ends) is refused before anything is read, and a file or pipe
// larger than the limit is refused with the limit named; a pipe within it still reads.
TEST_F(GaebBlocks, FoldersDevicesAndFilesAboveTheLimitAreRefusedWithTheirCause)
{
    std::signal(SIGPIPE, SIG_IGN); // the pipe's writer finds its reader gone
    const std::string folder = testsupport::MakeTempDir("gaeblimit");
    const std::string bytes = Texts().Bytes();
    WriteFile(folder + "/big.d83", bytes);
    ASSERT_EQ(mkfifo((folder + "/pipe.d83").c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        unsigned long long limit;
        const char* cause; // nullptr: read
    };
    const std::vector<Case> cases = {
        {folder, 0, "Ordner"},
        {"/dev/zero", 0, "keine gewöhnliche Datei"},
        {folder + "/big.d83", bytes.size() - 1, "größer als"},
        {folder + "/big.d83", bytes.size(), nullptr},
        {folder + "/pipe.d83", bytes.size() - 1, "größer als"},
        {folder + "/pipe.d83", bytes.size(), nullptr},
        {folder + "/none.d83", 0, "existiert nicht"},
    };
    for (const Case& c : cases) {
        CGaebReadOptions options;
        options.Phase = 83;
        options.MaxBytes = c.limit;
        std::thread writer;
        if (c.path.find("pipe") != std::string::npos)
            writer = std::thread([&] { WriteFile(c.path, bytes); });
        const CGaebReadResult r = GaebReadFile(CString::FromUtf8(c.path), options);
        if (writer.joinable())
            writer.join();
        if (c.cause) {
            EXPECT_TRUE(r.ReadFailed) << c.path;
            EXPECT_EQ(r.Result, 0) << c.path;
            EXPECT_NE(r.FailureText.ToUtf8().find(c.cause), std::string::npos) << c.path << ": " << r.FailureText.ToUtf8();
            ASSERT_NE(r.Project, nullptr);
            if (c.path.find("pipe") == std::string::npos) { // a pipe nobody writes to would wait
                EXPECT_TRUE(GaebReadFileHeader(CString::FromUtf8(c.path), options).ReadFailed) << c.path;
            }
        } else {
            EXPECT_FALSE(r.ReadFailed) << c.path << ": " << r.FailureText.ToUtf8();
            EXPECT_EQ(Everything(r), Everything(GaebReadBytes(bytes, options))) << c.path;
        }
    }
}
