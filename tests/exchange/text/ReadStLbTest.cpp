// A standard text book: the entries of each level, the texts of an entry and the position text of a
// typed number.
#include <gtest/gtest.h>

#include "StLbFixture.h"
#include "TestHome.h"
#include "exchange/formats/ReadStLb.h"

using namespace texttest;

namespace {

// Converts the reader's lines to UTF-8 for comparison with literals. By default it trims trailing
// blanks, so padded display columns compare against short strings. Each line is taken by value, so
// the trimming never touches the caller's vector.
std::vector<std::string> Utf8(const std::vector<CString>& lines, bool trim = true)
{
    std::vector<std::string> out;
    for (CString l : lines) {
        if (trim)
            l.TrimRight();
        out.push_back(l.ToUtf8());
    }
    return out;
}

using Lines = std::vector<std::string>;

// The gap of "Nennweite DN 15 & mm" up to the end of the 62-character display line.
const std::string kGap = "Nennweite DN 15 '" + std::string(39, '.') + "'";

} // namespace

// Level 0 lists the top entries "001" and "002" but not the fixture's closing "999 Ende". Their
// texts come back indented by five spaces.
TEST(ReadStLb, ListsTheEntriesOfEachLevelAndTheTextsOfTheWantedOne)
{
    const std::string dir = testsupport::MakeTempDir("stlb");
    CReadStLb book(CString::FromUtf8(MakeStLbBook(dir)));
    ASSERT_FALSE(book.IsEmpty());
    EXPECT_EQ(book.GetHeading(), u"04.12");
    std::vector<CString> numbers, texts;
    ASSERT_TRUE(book.ListLevel(0, numbers, texts));
    EXPECT_EQ(Utf8(numbers), (Lines{"001", "002"})) << "the list ends at 999";
    EXPECT_EQ(Utf8(texts), (Lines{"     Rohrleitungen", "     aus Kupfer"}));

    // Selecting the first entry, 001, is expected to give level 6. The level counts the digits of
    // the number reached so far, as the later numbers of 10 and 14 digits show with levels 10 and
    // 14.
    book.SelectEntry(0);
    EXPECT_EQ(book.GetLevel(), 6);
    // Asked with -1, the reader is expected to fill only the numbers. Only 001's children 01 and
    // 02 are listed, not those of 002.
    ASSERT_TRUE(book.ListLevel(-1, numbers, texts));
    EXPECT_EQ(Utf8(numbers), (Lines{"01", "02"})) << "the entries of 001 only";
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(Utf8(book.EntryTexts(1)), (Lines{"     Kupferrohr, weich"}));

    // Selecting again goes one step deeper, below 01, where ListLevel(0) delivers both numbers and
    // texts.
    book.SelectEntry(0);
    ASSERT_TRUE(book.ListLevel(0, numbers, texts));
    EXPECT_EQ(Utf8(numbers), (Lines{"10", "20"}));
    // The "&" of "Nennweite DN 15 & mm" becomes a quoted run of dots filling the display line. The
    // text after it does not appear.
    EXPECT_EQ(Utf8(texts), (Lines{"     " + kGap,
                                  "     in Schlitzen"}));
    EXPECT_EQ(Utf8(book.EntryTexts(0))[0].substr(0, 5), "(12) ") << "the entry's texts carry its reference number";
}

// Walks a typed number down the fixture's tree, collecting every level's text lines, including
// continuation lines that have no number of their own.
TEST(ReadStLb, ThePositionTextIsAssembledDownTheHierarchy)
{
    const std::string dir = testsupport::MakeTempDir("stlb");
    CReadStLb book(CString::FromUtf8(MakeStLbBook(dir)));
    // "0010010110" splits as 001 / 001 / 01 / 10. It is shown in the heading line as "04.12 / 001
    // 001.01.10".
    book.BuildPositionText(u"0010010110");
    EXPECT_EQ(Utf8(book.GetPositionLines()),
              (Lines{"StLb-Nr.: 04.12 / 001 001.01.10", "     Rohrleitungen", "     aus Kupfer", "     Kupferrohr, hart",
                     "(12) " + kGap, "     in Schlitzen"}));
    // The unit comes from the deepest entry reached: "m" from entry 10.
    EXPECT_EQ(book.GetUnit(), u"m");
    EXPECT_EQ(book.GetLevel(), 10);
    // The result text joins the lines with CRLF and drops the five-space indent, but it keeps the
    // "(12) " reference prefix.
    EXPECT_EQ(book.GetResultText(), u"StLb-Nr.: 04.12 / 001 001.01.10\r\nRohrleitungen\r\naus Kupfer\r\n"
                                    u"Kupferrohr, hart\r\n(12) " + CString(kGap) + u"\r\nin Schlitzen");
    std::vector<CString> numbers, texts;
    // Below entry 10, only its child 01 is offered for the next level.
    ASSERT_TRUE(book.ListLevel(-1, numbers, texts));
    EXPECT_EQ(Utf8(numbers), (Lines{"01"}));

    // Another branch: only the entries on its way, whatever comes before.
    book.BuildPositionText(u"0010020110");
    EXPECT_EQ(Utf8(book.GetPositionLines()),
              (Lines{"StLb-Nr.: 04.12 / 001 002.01.10", "     Armaturen", "     Kugelhahn", "     Kugelhahn DN 15"}));
    EXPECT_EQ(book.GetUnit(), u"St");

    // The whole number: every column agreed, so no deeper level is left to list.
    book.BuildPositionText(u"00100101100105");
    EXPECT_EQ(Utf8(book.GetPositionLines()).back(), "     Abstand 1,5 m");
    EXPECT_EQ(book.GetLevel(), 14);
    EXPECT_FALSE(book.ListLevel(-1, numbers, texts));
    EXPECT_TRUE(numbers.empty());
}

TEST(ReadStLb, AMissingOrOddBookGivesAnEmptyReader)
{
    CReadStLb missing(u"/gibt/es/nicht/B0000000");
    EXPECT_TRUE(missing.IsEmpty());
    std::vector<CString> numbers, texts;
    EXPECT_FALSE(missing.ListLevel(0, numbers, texts));
    missing.BuildPositionText(u"001");
    // Even a reader without a book yields a single position line.
    EXPECT_EQ(missing.GetPositionLines().size(), 1u);
    // FormatNumber keeps the first three digits, puts a space after them and a dot before the
    // rest: "0010011" gives "001 001.1". A number as short as "12" stays as it is.
    EXPECT_EQ(CReadStLb::FormatNumber(u"12"), u"12");
    EXPECT_EQ(CReadStLb::FormatNumber(u"0010011"), u"001 001.1");
}
