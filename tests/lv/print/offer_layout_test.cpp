// The offer reads as the LV print does, and a long text block starts where it stands. Printed with lvtool and read
// back with pdftotext: every long-text line of a real LV that the LV print sets as one line is one line in the offer
// too (none cut into a line and a remainder of a word or two), and the offer takes no more than 8 % more pages than
// the LV print; a trade whose text before runs over several pages begins that text on the page of its heading.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "PrintedText.h"
#include "TestHome.h"

#ifdef LVTOOL_PROGRAM

namespace offer_layout_test {

// The tool under test: the built one, or another build's that TENVARO_LVTOOL_UNDER_TEST names.
std::string LvTool()
{
    const char* other = std::getenv("TENVARO_LVTOOL_UNDER_TEST");
    return other && *other ? other : LVTOOL_PROGRAM;
}

// A text with its runs of blanks made one blank, trimmed.
std::string Squeezed(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

class OfferLayoutTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        std::string out;
        if (testsupport::RunCommand("pdftotext -v 2>&1", out) != 0)
            GTEST_SKIP() << "pdftotext is not there";
    }
    static int Tool(const std::string& args, std::string& out)
    {
        return testsupport::RunCommand(LvTool() + " " + args + " 2>&1", out);
    }
    // The pages of the LV printed with the mask, as pdftotext reads them (-layout), each its lines squeezed.
    std::vector<std::vector<std::string>> Print(const CString& lv, const std::string& mask, const std::string& name)
    {
        const std::string pdf = PathOf((name + ".pdf").c_str()).ToUtf8();
        std::string out;
        EXPECT_EQ(0, Tool("print '" + lv.ToUtf8() + "' --mask '" + mask + "' --pdf '" + pdf +
                              "' --option MitDeckblatt=0 --option MitJurVortext=0 --option MitVorNachtext=1"
                              " --option NurKurztext=1 --option AccMTimes=0",
                          out))
            << out;
        EXPECT_EQ(0, testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out));
        std::vector<std::vector<std::string>> pages(1);
        for (const std::string& line : printedtext::Lines(out)) {
            std::string rest = line;
            for (std::size_t ff; (ff = rest.find('\f')) != std::string::npos;) {
                pages.back().push_back(Squeezed(rest.substr(0, ff)));
                pages.emplace_back();
                rest = rest.substr(ff + 1);
            }
            pages.back().push_back(Squeezed(rest));
        }
        while (!pages.empty() && std::all_of(pages.back().begin(), pages.back().end(),
                                             [](const std::string& l) { return l.empty(); }))
            pages.pop_back();
        return pages;
    }
};

// Whether a line of the print holds the text whole.
bool HasLine(const std::vector<std::vector<std::string>>& pages, const std::string& text)
{
    for (const auto& page : pages)
        for (const std::string& line : page)
            if (line.find(text) != std::string::npos)
                return true;
    return false;
}

// The long-text lines of a GAEB file (records 26) but the first of each text, squeezed, as UTF-8.
std::vector<std::string> FollowingLongTextLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    bool first = true;
    for (std::string record; std::getline(in, record);) {
        const std::string type = record.substr(0, 2);
        if (type == "21" || type == "24" || type == "20")
            first = true;
        if (type != "26" || record.size() <= 5)
            continue;
        // Code page 850 of the files at hand: the umlauts as the print has them.
        std::string text;
        for (const char c : record.substr(5, 55)) {
            switch (static_cast<unsigned char>(c)) {
            case 0x84: text += "ä"; break;
            case 0x94: text += "ö"; break;
            case 0x81: text += "ü"; break;
            case 0x8E: text += "Ä"; break;
            case 0x99: text += "Ö"; break;
            case 0x9A: text += "Ü"; break;
            case 0xE1: text += "ß"; break;
            default: text += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string("?");
            }
        }
        text = Squeezed(text);
        if (text.empty())
            continue;
        if (!first && text.find('?') == std::string::npos && text.front() != ' ')
            lines.push_back(text);
        first = false;
    }
    return lines;
}

TEST_F(OfferLayoutTest, ARealLvsOfferSetsItsLongTextsAsTheLvPrintDoesOnAboutAsManyPages)
{
    const std::string folder = testsupport::OutsideGaeb90("");
    if (folder.empty() || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no outside GAEB files here";
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || (name.substr(name.size() - 4) != ".D83" && name.substr(name.size() - 4) != ".d83"))
            continue;
        SCOPED_TRACE(name);
        ++tried;
        const CString lv = PathOf("real.zlv");
        std::string out;
        ASSERT_EQ(0, Tool("import '" + entry.path().string() + "' '" + lv.ToUtf8() + "' --yes", out)) << out;
        const auto lvPrint = Print(lv, "Leistungsverzeichnis", "lv");
        const auto offer = Print(lv, "Angebot", "angebot");
        ASSERT_FALSE(lvPrint.empty());
        // What the LV print sets on one line, the offer does as well.
        int whole = 0;
        std::vector<std::string> cut;
        for (const std::string& line : FollowingLongTextLines(entry.path().string())) {
            if (!HasLine(lvPrint, line))
                continue;
            ++whole;
            if (!HasLine(offer, line))
                cut.push_back(line);
        }
        EXPECT_GT(whole, 10);
        EXPECT_TRUE(cut.empty()) << cut.size() << " of " << whole << " lines cut in the offer, the first: '"
                                 << cut.front() << "'";
        // At most 8 % more pages; of a print of a few pages (where one page is more than 8 %), one more page at
        // most (a position of one line longer than the first line's room takes two lines in the offer).
        const double most = lvPrint.size() >= 10 ? 1.08 * static_cast<double>(lvPrint.size())
                                                 : static_cast<double>(lvPrint.size() + 1);
        EXPECT_LE(static_cast<double>(offer.size()), most)
            << offer.size() << " pages of the offer, " << lvPrint.size() << " of the LV print";
    }
    EXPECT_GT(tried, 0);
}

// A trade's text before of about 33,000 characters: its first lines stand on the page of the trade's heading, the
// page is full, and every line of it is printed once in its order (LV print and offer alike).
TEST_F(OfferLayoutTest, ALongTextBeforeStartsOnThePageOfItsHeading)
{
    const auto rec = [](const char* type, std::initializer_list<std::pair<int, std::string>> fields = {}) {
        std::string record(74, ' ');
        record.replace(0, 2, type);
        for (const auto& [column, text] : fields)
            record.replace(static_cast<size_t>(column - 1), text.size(), text);
        return record;
    };
    std::vector<std::string> records = {
        rec("00", {{11, "83"}, {13, "L"}, {63, "1122PPPPI"}, {72, "90"}}),
        rec("01", {{3, "Schulzentrum Talbach"}}),
        rec("11", {{3, "01"}, {12, "N"}, {17, "Gewerk"}}),
        rec("12", {{3, "Unterhaltsreinigung"}}),
        rec("20"),
    };
    std::vector<std::string> textLines;
    for (int i = 1; i <= 700; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Vorbemerkung %03d: Flaechen nach Plan reinigen.", i);
        textLines.emplace_back(line);
        records.push_back(rec("26", {{6, line}}));
    }
    for (const std::string& r : {rec("11", {{3, "0101"}, {12, "N"}, {17, "Titel"}}), rec("12", {{3, "Klassenraeume"}}),
                                 rec("21", {{3, "01010010"}, {12, "NNN"}, {24, "00000120000"}, {35, "m2"}}),
                                 rec("25", {{3, "Unterhaltsreinigung Klassenraum"}}), rec("31", {{3, "0101"}}),
                                 rec("31", {{3, "01"}}), rec("99", {{22, "1900"}, {70, "00001"}})})
        records.push_back(r);
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%06d", static_cast<int>(i + 1) % 1000000);
        bytes += records[i] + number + "\r\n";
    }
    const std::string d83 = PathOf("reinigung.d83").ToUtf8();
    std::ofstream(d83, std::ios::binary) << bytes;
    const CString lv = PathOf("reinigung.zlv");
    std::string out;
    ASSERT_EQ(0, Tool("import '" + d83 + "' '" + lv.ToUtf8() + "'", out)) << out;

    for (const char* mask : {"Leistungsverzeichnis", "Angebot"}) {
        SCOPED_TRACE(mask);
        const auto pages = Print(lv, mask, mask);
        std::size_t headingPage = pages.size();
        for (std::size_t p = 0; p < pages.size() && headingPage == pages.size(); ++p)
            for (const std::string& line : pages[p])
                if (line.find("Unterhaltsreinigung") != std::string::npos &&
                    line.find("Klassenraum") == std::string::npos && line.find("Summe") == std::string::npos)
                    headingPage = p;
        ASSERT_LT(headingPage, pages.size());
        int onHeadingPage = 0;
        for (const std::string& line : pages[headingPage])
            onHeadingPage += line.find("Vorbemerkung") != std::string::npos;
        EXPECT_GT(onHeadingPage, 30) << "lines of the text on the page of its heading";
        // Every line once, in order.
        std::size_t next = 0;
        for (const auto& page : pages)
            for (const std::string& line : page)
                if (next < textLines.size() && line.find(textLines[next]) != std::string::npos)
                    ++next;
        EXPECT_EQ(next, textLines.size())
            << "lines found in order; the next: " << textLines[std::min(next, textLines.size() - 1)];
    }
}

} // namespace offer_layout_test

#endif
