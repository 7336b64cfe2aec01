// GAEB 90 files as other programs write them (lines without trailing blanks and line numbers), the preview's
// silent header read telling why it failed, and the pre-text of a file written and read back with its text blocks.
#include <string>

#include <gtest/gtest.h>

#include "GaebTestSupport.h"
#include "TestHome.h"
#include "exchange/formats/GaebDump.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebText.h"
#include "exchange/formats/GaebWriter.h"
#include "exchange/model/ExchangeParamDlgs.h"

using namespace gaebtest;

namespace {

// Builds a small phase-83 file with one title holding two positions. Each record is padded to 80
// columns and numbered. The end record's count at column 70 reads 00002, which matches the two
// records 21.
Lines Small()
{
    Lines l;
    // Field columns are 1-based, with the two-character record type in columns 1-2, so {3, " 1"}
    // fills columns 3-4.
    l.Rec("00", {{11, "83"}, {13, "L"}, {63, "11PPPPI00"}, {72, "90"}})
        .Rec("01", {{3, "Kleines LV"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Titel eins"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000002500"}, {35, "m"}})
        .Rec("25", {{3, "Rohr"}})
        .Rec("21", {{3, " 1  20"}, {12, "NNN"}, {24, "00000000300"}, {35, "St"}})
        .Rec("25", {{3, "Bogen"}})
        .Rec("31", {{3, " 1"}})
        .Rec("99", {{22, "1900"}, {70, "00002"}});
    return l;
}

// The lines without their numbers and trailing blanks; cut, when given, shortens that line (0-based) further.
std::string Unpadded(const std::string& bytes, int cutLine = -1, size_t cutTo = 0)
{
    // Takes the lines one CRLF at a time. It relies on every line ending in CRLF, as Lines::Bytes
    // writes them, so the next start lands just after each line end.
    std::string out;
    size_t start = 0;
    int index = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        std::string line = bytes.substr(start, end - start);
        // Lines::Rec puts the line number in columns 75-80, so keeping 74 characters drops it.
        // Stripping the trailing blanks next turns a line of blanks into an empty line.
        line = line.substr(0, 74);
        line.erase(line.find_last_not_of(' ') + 1);
        // With cutLine 4 and cutTo 27, index 4 is the first record 21, after 00, 01, 11 and 12.
        // Its quantity starts at column 24, so 27 characters keep columns 24-27: four of the
        // eleven digits.
        if (index == cutLine)
            line = line.substr(0, cutTo);
        out += line + "\r\n";
        start = end + 2;
        ++index;
    }
    return out;
}

// The bytes go straight to the reader under a .d83 name, so no file is written or read.
CGaebReadResult ReadBytes(const std::string& bytes)
{
    CGaebReadOptions options;
    options.Phase = 83;
    options.FileName = u"test.d83";
    return GaebReadBytes(bytes, options);
}

} // namespace

class GaebForeignLines : public GaebTest
{
};

TEST_F(GaebForeignLines, LinesWithoutTrailingBlanksReadAsPaddedWithOneWarning)
{
    // The padded file is read first to get the reference tree and to show that it reads at all.
    // The unpadded copy must then give the same dump, with the filled-in blanks noted by exactly
    // one warning rather than by errors.
    const std::string padded = Small().Bytes();
    const CGaebReadResult whole = ReadBytes(padded);
    ASSERT_EQ(1, whole.Result);

    const CGaebReadResult r = ReadBytes(Unpadded(padded));
    EXPECT_EQ(1, r.Result) << Describe(r.Problems);
    EXPECT_EQ(0, CountKind(r.Problems, EGaebProblemKind::Error)) << Describe(r.Problems);
    EXPECT_EQ(1, CountKind(r.Problems, EGaebProblemKind::Warning)) << Describe(r.Problems);
    EXPECT_TRUE(LogHas(r, u"aufgefüllt")) << r.Log.ToUtf8();
    EXPECT_EQ(GaebDumpTree(*whole.Project, 83), GaebDumpTree(*r.Project, 83));
}

TEST_F(GaebForeignLines, CutRecordsStayErrors)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        // The quantity of the first item stops after four of its eleven digits.
        {"cut inside a number, unnumbered file", Unpadded(Small().Bytes(), 4, 27)},
        // A file whose other lines carry their numbers: a short line was cut off.
        {"short line in a numbered file",
         [] {
             Lines l = Small();
             // A short line with no line number, while every Rec line carries its number. The
             // reader therefore reports it as cut off, not as a foreign unnumbered line.
             l.Raw("21 1  30   NNN         00000001");
             return l.Bytes();
         }()},
    };
    // Both kinds must fail the whole read (Result 0) and name the record as incomplete in the log.
    for (const Case& c : cases) {
        const CGaebReadResult r = ReadBytes(c.bytes);
        EXPECT_EQ(0, r.Result) << c.name;
        EXPECT_TRUE(LogHas(r, u"Satz unvollständig")) << c.name << "\n" << r.Log.ToUtf8();
    }
}

TEST_F(GaebForeignLines, SilentHeaderReadKeepsWhyItFailed)
{
    const std::string dir = testsupport::MakeTempDir("gaebhead");
    CGaebImportDlg page;
    page.Flag = 1;
    CGaebIO io;
    page.FilePath = CString::FromUtf8(dir + "/missing.d83");
    // A path to a file that does not exist: ReadHeaderTexts returns 0 and leaves exactly one
    // message, which says the file could not be opened.
    EXPECT_EQ(0, io.ReadHeaderTexts(&page));
    ASSERT_EQ(1u, io.m_messages.size());
    EXPECT_GE(io.m_messages[0].Find(u"konnte nicht geöffnet werden"), 0);

    Lines deep;
    // A start record whose column-63 field the reader refuses, with a message about hierarchy
    // levels, followed by the end record.
    deep.Rec("00", {{11, "83"}, {63, "1123PPPPI"}}).Rec("99");
    WriteFile(dir + "/deep.d83", deep.Bytes());
    page.FilePath = CString::FromUtf8(dir + "/deep.d83");
    // The same CGaebIO is used again and still holds one message. Each read therefore starts its
    // messages afresh instead of adding to those of the earlier read.
    EXPECT_EQ(0, io.ReadHeaderTexts(&page));
    ASSERT_EQ(1u, io.m_messages.size());
    EXPECT_GE(io.m_messages[0].Find(u"Hierarchiestufe"), 0);

    // A silent full read keeps its messages as well.
    CLvProject* project = nullptr;
    page.FilePath = CString::FromUtf8(dir + "/missing.d83");
    // A full read of the missing file fails and also keeps one message. project may stay null, and
    // deleting a null pointer does nothing.
    EXPECT_EQ(0, io.ReadGaebFile(&page, &project, 1));
    delete project;
    EXPECT_EQ(1u, io.m_messages.size());
}

TEST_F(GaebForeignLines, PreTextSurvivesRepeatedRoundTrips)
{
    const std::string dir = testsupport::MakeTempDir("gaebpre");
    // An empty pre-text and one of two lines, each written and read back three times. A pre-text
    // that grew or got lost from one round to the next would show in a later round.
    for (const char16_t* preText : {u"", u"Vorbemerkung\r\nzweite Zeile"}) {
        CGaebReadResult r = ReadBytes(Small().Bytes());
        ASSERT_EQ(1, r.Result);
        r.Project->PreText = preText;
        for (int round = 0; round < 3; ++round) {
            CGaebExportDlg page;
            page.FilePath = CString::FromUtf8(dir + "/round.d83");
            page.Phase = 83;
            page.Flag = 1;
            // The contract option is set on the export page, as the export dialog sets it.
            page.Values[VAL_WITH_CONTRACT] = 1;
            CGaebIO io;
            ASSERT_EQ(1, io.WriteGaebFile(&page, r.Project.get(), 1));
            // r is replaced by what was read back, so each round writes the project that the round
            // before read.
            r = ReadBytes(ReadFile(dir + "/round.d83"));
            ASSERT_EQ(1, r.Result);
            EXPECT_EQ(CString(preText), r.Project->PreText) << "round " << round;
        }
    }
}

// Text blocks in a row, before the first lot, right after a lot's record 10, after its trades and before the end:
// each block stays a block of the project's or the lot's texts, and is written back in its place.
TEST_F(GaebForeignLines, TextBlocksInARowKeepTheirPlacesAroundALot)
{
    // A text block starts with a record 20 and carries its lines in records 26 from column 6. An
    // empty 26, and a 20 with no 26 before the lot end, test blank lines and a blank block.
    Lines l;
    l.Rec("00", {{11, "83"}, {13, "L"}, {63, "1122PPPPI"}, {72, "90"}, {74, "X"}})
        .Rec("01", {{3, "Lose"}})
        .Rec("02", {{3, "Wohnanlage"}})
        .Rec("03", {{3, "Bauherr"}})
        .Rec("08", {{3, "EUR"}, {9, "Euro"}})
        .Rec("20").Rec("26", {{6, "Vorbemerkung eins"}})
        .Rec("20").Rec("26", {{6, "Vorbemerkung zwei"}}).Rec("26").Rec("26", {{6, "nach einer Leerzeile"}})
        .Rec("10", {{3, " 1"}, {5, "Haus A"}})
        .Rec("20").Rec("26", {{6, "Los vorher eins"}})
        .Rec("20").Rec("26", {{6, "Los vorher zwei"}})
        .Rec("11", {{3, "01"}, {12, "N"}})
        .Rec("12", {{3, "Sanitär"}})
        .Rec("11", {{3, "0101"}, {12, "N"}})
        .Rec("12", {{3, "Leitungen"}})
        .Rec("21", {{3, "01010010"}, {12, "NNN"}, {24, "00000002500"}, {35, "m"}})
        .Rec("25", {{3, "Rohr"}})
        .Rec("31", {{3, "0101"}})
        .Rec("31", {{3, "01"}})
        .Rec("20").Rec("26", {{6, "Los nachher eins"}})
        .Rec("20")
        .Rec("33", {{3, " 1"}})
        .Rec("20").Rec("26", {{6, "Schluss"}})
        .Rec("99", {{22, "1900"}, {70, "00001"}});
    // The empty record 26 inside a block reads back as a line of one blank. The lone record 20
    // before record 33 reads back as a block holding one blank.
    const auto check = [](const CLvProject& p) {
        EXPECT_EQ(GaebSplitBlocks(p.PreText.View()),
                  (std::vector<CString>{u"Vorbemerkung eins", u"Vorbemerkung zwei\r\n \r\nnach einer Leerzeile"}));
        // Records 10 and 33 make one lot under the root. Blocks between 10 and the first 11 become
        // the lot's pre-text, blocks after its last 31 its Text3, and blocks after 33 the
        // project's post-text.
        ASSERT_EQ(1, p.Root.Children.GetSize());
        const CLvStructure& lot = p.Root.Children[0];
        EXPECT_EQ(GaebSplitBlocks(lot.PreText.View()), (std::vector<CString>{u"Los vorher eins", u"Los vorher zwei"}));
        EXPECT_EQ(GaebSplitBlocks(lot.Text3.View()), (std::vector<CString>{u"Los nachher eins", u" "}));
        EXPECT_EQ(p.PostText, u"Schluss");
    };
    const CGaebReadResult first = ReadBytes(l.Bytes());
    ASSERT_EQ(1, first.Result) << Describe(first.Problems);
    check(*first.Project);
    CGaebWriteOptions options;
    options.Phase = 83;
    const CGaebWriteResult written = GaebWriteProject(*first.Project, options);
    ASSERT_EQ(1, written.Result);
    // The same records in the same order, but for the block that names the writer.
    const auto typesOf = [](const std::string& bytes) {
        std::string out;
        // Each step jumps past the next CRLF. Because every line ends in one, the last step lands
        // exactly at the end.
        for (size_t at = 0; at < bytes.size(); at = bytes.find("\r\n", at) + 2) {
            const std::string line = bytes.substr(at, 74);
            if (line.compare(0, 3, "260") == 0 && line.find("erzeugt mit") != std::string::npos) {
                out.resize(out.size() - 3); // its record 20 as well
                continue;
            }
            out += line.substr(0, 2) + " ";
        }
        return out;
    };
    // The written file must have the same record sequence as the hand-made one, apart from the
    // creator's block.
    EXPECT_EQ(typesOf(l.Bytes()), typesOf(written.Bytes));
    // The written file read back must give the same blocks in the same places as the first read.
    const CGaebReadResult again = ReadBytes(written.Bytes);
    ASSERT_EQ(1, again.Result) << Describe(again.Problems);
    check(*again.Project);
}
