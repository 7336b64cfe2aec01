// What a received file gives back through lvtool: a D83 imported into an LV and exported again carries every text
// line it came with (the lines without text at the ends of texts and text blocks too), and an order list of more
// positions in one title than a GAEB number holds is numbered as far as four digits go, its export refused in one
// short message that says how many, names the first and gives the limit.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoWorkspace.h"

#ifdef LVTOOL_PROGRAM
namespace lv_tool_roundtrip_test {

// The tool under test: the built one, or another build's that TENVARO_LVTOOL_UNDER_TEST names.
std::string LvTool()
{
    const char* other = std::getenv("TENVARO_LVTOOL_UNDER_TEST");
    return other && *other ? other : LVTOOL_PROGRAM;
}

struct Ran
{
    int rc = -1;
    std::string out;
    std::string err;
};

class LvToolRoundTripTest : public LvTest
{
protected:
    // lvtool with the arguments: its exit code, standard output and standard error.
    Ran Run(const std::string& args)
    {
        Ran run;
        const std::string errFile = PathOf("stderr.txt").ToUtf8();
        FILE* pipe = popen((LvTool() + " " + args + " 2>'" + errFile + "'").c_str(), "r");
        if (pipe == nullptr)
            return run;
        char buffer[4096];
        for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            run.out.append(buffer, n);
        const int status = pclose(pipe);
        run.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = LvReadBytes(errFile);
        return run;
    }
    std::string Out(const char* name) { return PathOf(name).ToUtf8(); }

    // The file imported into an LV and exported again as D83; the path of the file written (empty on failure).
    std::string ThereAndBack(const std::string& file)
    {
        const std::string lv = "'" + Out("rund.zlv") + "'";
        const Ran imported = Run("import '" + file + "' " + lv + " --yes");
        EXPECT_EQ(0, imported.rc) << file << "\n" << imported.err;
        const Ran exported = Run("export " + lv + " '" + Out("rund.d83") + "' --yes");
        EXPECT_EQ(0, exported.rc) << file << "\n" << exported.err;
        return imported.rc == 0 && exported.rc == 0 ? Out("rund.d83") : std::string();
    }
};

// A record of the layout: the type, then texts at their columns (1-based), blanks up to column 74.
std::string Rec(const char* type, std::initializer_list<std::pair<int, std::string>> fields = {})
{
    std::string record(74, ' ');
    record.replace(0, 2, type);
    for (const auto& [column, text] : fields)
        record.replace(static_cast<size_t>(column - 1), text.size(), text);
    return record;
}

// The records of a file, columns 1-74; with texts only, the text lines (records 25 and 26) alone. The block our
// writer opens a file with (record 20 and its creator line) is left out.
std::vector<std::string> Records(const std::string& path, bool texts)
{
    std::vector<std::string> records;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line.resize(74, ' ');
        if (line.compare(0, 3, "260") == 0 && line.find("erzeugt mit") != std::string::npos) {
            if (!records.empty() && records.back().compare(0, 2, "20") == 0)
                records.pop_back();
            continue;
        }
        if (!texts || line.compare(0, 2, "25") == 0 || line.compare(0, 2, "26") == 0)
            records.push_back(line);
    }
    return records;
}

// The first place two lists of records part, for the failure message.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return "record " + std::to_string(i + 1) + ":\n  read    " + (i < a.size() ? a[i] : "(none)") +
                   "\n  written " + (i < b.size() ? b[i] : "(none)");
    return {};
}

TEST_F(LvToolRoundTripTest, EveryTextLineOfAReceivedD83ComesBackThroughAnLv)
{
    // A file of our own: lines without text end the project's text before, a trade's texts before and after, a
    // position's long text (after its last line, after a marked line without text), a text position and a text
    // position of such lines alone.
    const std::vector<std::string> records = {
        Rec("00", {{11, "83"}, {13, "L"}, {14, "P-2026-31"}, {63, "1122PPPPI"}, {72, "90"}}),
        Rec("01", {{3, "Sanierung Turnhalle"}, {43, "15.03.26"}}),
        Rec("02", {{3, "Turnhalle Ost"}}),
        Rec("03", {{3, "Gemeinde Talbach"}}),
        Rec("08", {{3, "EUR"}, {9, "Euro"}}),
        Rec("20"),
        Rec("26", {{6, "Vorbemerkung zum Projekt"}}),
        Rec("26"),
        Rec("11", {{3, "01"}, {12, "N"}, {17, "Gewerk"}}),
        Rec("12", {{3, "Heizung"}}),
        Rec("20"),
        Rec("26", {{6, "Vorbemerkung zum Gewerk"}}),
        Rec("26"),
        Rec("26"),
        Rec("11", {{3, "0101"}, {12, "N"}, {17, "Titel"}}),
        Rec("12", {{3, "Kessel"}}),
        Rec("21", {{3, "01010010"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}}),
        Rec("25", {{3, "Gaskessel 24 kW"}}),
        Rec("26", {{6, "Gaskessel 24 kW, bodenstehend"}}),
        Rec("26", {{6, "mit Regelung"}}),
        Rec("26"),
        Rec("21", {{3, "01010020"}, {12, "NNN"}, {24, "00000002000"}, {35, "m"}}),
        Rec("25", {{3, "Rohr"}}),
        Rec("26", {{6, "Rohr DN 20"}}),
        Rec("26", {{3, "61B"}, {6, "Fabrikat:"}}),
        Rec("26", {{3, " 2A"}}),
        Rec("26"),
        Rec("20"),
        Rec("26", {{6, "Hinweis: Abnahme vor Ort"}}),
        Rec("26"),
        Rec("20"),
        Rec("26"),
        Rec("26"),
        Rec("31", {{3, "0101"}}),
        Rec("20"),
        Rec("26", {{6, "Nachbemerkung zum Gewerk"}}),
        Rec("26"),
        Rec("31", {{3, "01"}}),
        Rec("99", {{22, "1900"}, {70, "00002"}}),
    };
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%06d", static_cast<int>(i + 1) % 1000000);
        bytes += records[i] + number + "\r\n";
    }
    const std::string own = Out("eigen.d83");
    std::ofstream(own, std::ios::binary) << bytes;
    const std::string back = ThereAndBack(own);
    ASSERT_FALSE(back.empty());
    const std::vector<std::string> written = Records(back, false);
    EXPECT_EQ(written, records) << FirstDifference(records, written);

    // The received files at hand: their text lines, in their order, column by column.
    const std::string folder = testsupport::OutsideGaeb90("");
    if (folder.empty() || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no outside GAEB files here";
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || (name.substr(name.size() - 4) != ".D83" && name.substr(name.size() - 4) != ".d83"))
            continue;
        ++tried;
        const std::string file = ThereAndBack(entry.path().string());
        ASSERT_FALSE(file.empty()) << name;
        const std::vector<std::string> read = Records(entry.path().string(), true);
        const std::vector<std::string> again = Records(file, true);
        EXPECT_EQ(again.size(), read.size()) << name;
        EXPECT_TRUE(again == read) << name << ": " << FirstDifference(read, again);
    }
    EXPECT_GT(tried, 0);
}

// Lines without text at the start of a long text are its lines too, and so is the one line of a block that has
// no text: both come back where they stood (a position's long text that begins with one or two of them, one with
// marks; blocks of one such line before the project, before a trade and after it), beside a block without any
// line, which stays one.
TEST_F(LvToolRoundTripTest, LinesWithoutTextAtTheStartOfATextAndABlockOfOneSuchLineComeBack)
{
    const std::vector<std::string> records = {
        Rec("00", {{11, "83"}, {13, "L"}, {14, "P-2026-44"}, {63, "1122PPPPI"}, {72, "90"}}),
        Rec("01", {{3, "Umbau Kita Sonnenweg"}, {43, "02.04.26"}}),
        Rec("02", {{3, "Kita Sonnenweg"}}),
        Rec("03", {{3, "Gemeinde Talbach"}}),
        Rec("08", {{3, "EUR"}, {9, "Euro"}}),
        Rec("20"),
        Rec("26"),
        Rec("20"),
        Rec("26", {{6, "Vorbemerkung zum Projekt"}}),
        Rec("11", {{3, "01"}, {12, "N"}, {17, "Gewerk"}}),
        Rec("12", {{3, "Sanitaer"}}),
        Rec("20"),
        Rec("26"),
        Rec("20"),
        Rec("11", {{3, "0101"}, {12, "N"}, {17, "Titel"}}),
        Rec("12", {{3, "Leitungen"}}),
        Rec("21", {{3, "01010010"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}}),
        Rec("25", {{3, "Waschtisch 60 cm"}}),
        Rec("26"),
        Rec("26", {{6, "Waschtisch 60 cm aus Keramik,"}}),
        Rec("26", {{6, "mit Befestigung"}}),
        Rec("21", {{3, "01010020"}, {12, "NNN"}, {24, "00000003000"}, {35, "m"}}),
        Rec("25", {{3, "Kupferrohr"}}),
        Rec("26"),
        Rec("26", {{3, "61B"}}),
        Rec("26", {{6, "Kupferrohr 15 x 1 mm"}}),
        Rec("31", {{3, "0101"}}),
        Rec("20"),
        Rec("26"),
        Rec("31", {{3, "01"}}),
        Rec("99", {{22, "1900"}, {70, "00002"}}),
    };
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%06d", static_cast<int>(i + 1));
        bytes += records[i] + number + "\r\n";
    }
    const std::string own = Out("vorn.d83");
    std::ofstream(own, std::ios::binary) << bytes;
    const std::string back = ThereAndBack(own);
    ASSERT_FALSE(back.empty());
    const std::vector<std::string> written = Records(back, false);
    EXPECT_EQ(written, records) << FirstDifference(records, written);
}

// 10,500 positions in one title: four digits number 9,999 of them; the GAEB export is refused with a message that
// stays short (it named each of the 501 others before, in 40 KB) and says why.
TEST_F(LvToolRoundTripTest, AnOrderListLargerThanATitleHoldsIsNumberedAsFarAsItGoesAndItsRefusalIsShort)
{
    std::string asd = "ASD\t1\r\nH\t0\tB-117\r\nN\tLOS\r\nL\tName\r\nN\tGEWERK\r\nL\tName\r\nN\tTITEL\r\n"
                      "L\tName\tBestellung\r\nN\tPOSITIONEN\r\n";
    for (int i = 1; i <= 10500; ++i)
        asd += "L\t\t\t2\tKVX\tR-" + std::to_string(i) + "\t0\tPressfitting Nr. " + std::to_string(i) + "\tSt\t\r\n";
    asd += "E\r\nE\r\nE\r\nE\r\n";
    const std::string file = Out("gross.asd");
    std::ofstream(file, std::ios::binary) << asd;
    const std::string lv = Out("gross.zlv");
    const Ran imported = Run("import '" + file + "' '" + lv + "'");
    ASSERT_EQ(0, imported.rc) << imported.err;
    {
        CDaoWorkspace ws;
        ws.Create(u"gross", u"", u"");
        CDaoDatabase db(&ws);
        db.Open(CString::FromUtf8(lv));
        EXPECT_EQ(LvTestRow(db, u"SELECT COUNT(*) FROM Position WHERE POS_Position <> ''"), u"9999");
        EXPECT_EQ(LvTestRow(db, u"SELECT MIN(POS_Order), MAX(POS_Order) FROM Position WHERE POS_Position = '' OR "
                                u"POS_Position IS NULL"),
                  u"10000|10500");
        db.Close();
        ws.Close();
    }
    const Ran exported = Run("export '" + lv + "' '" + Out("gross.d83") + "'");
    EXPECT_EQ(1, exported.rc);
    EXPECT_FALSE(std::filesystem::exists(Out("gross.d83")));
    EXPECT_LT(exported.err.size(), 2000u) << exported.err.size() << " bytes";
    for (const char* said : {"501 Positionen haben keine Positionsnummer", "'Pressfitting Nr. 10000' im Titel",
                             "'Pressfitting Nr. 10004' im Titel", "und 496 weitere", "10500 Positionen",
                             "höchstens 9999 Positionen"})
        EXPECT_NE(exported.err.find(said), std::string::npos) << said << "\n" << exported.err;
    EXPECT_EQ(exported.err.find("Pressfitting Nr. 10005"), std::string::npos) << exported.err;
}

} // namespace lv_tool_roundtrip_test
#endif
