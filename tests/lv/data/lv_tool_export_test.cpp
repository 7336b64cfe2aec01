// lvtool's exports as a user runs them on the hand-computed comparison LV: each export keeps its own choices (the
// price comparison's fixed short texts reach no other export), every option of a format's page is set by its name
// and a name the page does not know is refused with those it knows, an existing target is replaced only with
// --yes, and --help shows the usage on standard output.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvTestEnv.h"
#include "SheetReaders.h"
#include "TestHome.h"

#ifdef LVTOOL_PROGRAM
namespace {

struct ToolRun
{
    int rc = -1;
    std::string out;
    std::string err;
};

class LvToolExportTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        ASSERT_TRUE(LvComparisonCreate(PathOf("comparison.zlv")));
        // A position with a long text of three lines.
        ExecuteOn(PathOf("comparison.zlv"),
                  {u"UPDATE Position SET POS_Description = 'Rohr DN 20\r\nLangtext zweite Zeile\r\nLangtext dritte "
                   u"Zeile' WHERE POS_ID = 1"});
        m_lv = "'" + PathOf("comparison.zlv").ToUtf8() + "'";
    }

    // lvtool with the arguments, its exit code, standard output and standard error.
    ToolRun Run(const std::string& args)
    {
        ToolRun run;
        const std::string errFile = PathOf("stderr.txt").ToUtf8();
        FILE* pipe = popen((std::string(LVTOOL_PROGRAM) + " " + args + " 2>'" + errFile + "'").c_str(), "r");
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

    std::string m_lv;
};

// The lines of a GAEB file whose record type is given, columns 1-74.
std::vector<std::string> Lines(const std::string& path, const char* type)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 2, type) == 0)
            lines.push_back(line.substr(0, 74));
    return lines;
}

bool HasLongTextLine(const std::string& path, const std::string& text)
{
    for (const std::string& line : Lines(path, "26"))
        if (line.compare(5, text.size(), text) == 0)
            return true;
    return false;
}

// Every text cell of a workbook, one a line.
std::string WorkbookTexts(const std::string& xlsx)
{
    testsupport::SheetDump dump;
    EXPECT_TRUE(testsupport::ReadWithOpenpyxl(xlsx, dump)) << dump.activeSheet;
    std::string texts;
    for (const auto& [sheet, cells] : dump.cells)
        for (const auto& [name, cell] : cells)
            texts += cell.value + "\n";
    return texts;
}

// After the price comparison's workbook (which writes short texts only, by its rule) the GAEB export and the LV's
// workbook still carry the long texts; short texts only are written when asked for, and said so.
TEST_F(LvToolExportTest, TheComparisonsShortTextsReachNoOtherExport)
{
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("vergleich.xlsx") + "' --format xlsx-comparison").rc);

    const ToolRun gaeb = Run("export " + m_lv + " '" + Out("lv.d83") + "'");
    ASSERT_EQ(0, gaeb.rc) << gaeb.err;
    ASSERT_EQ(1u, Lines(Out("lv.d83"), "00").size());
    EXPECT_EQ('L', Lines(Out("lv.d83"), "00")[0][12]);
    EXPECT_TRUE(HasLongTextLine(Out("lv.d83"), "Langtext dritte Zeile"));
    EXPECT_EQ(gaeb.out.find("Nur Kurztexte"), std::string::npos) << gaeb.out;

    const ToolRun shortOnly = Run("export " + m_lv + " '" + Out("kurz.d83") + "' --page NurKurztext=1");
    ASSERT_EQ(0, shortOnly.rc) << shortOnly.err;
    EXPECT_EQ('K', Lines(Out("kurz.d83"), "00")[0][12]);
    EXPECT_FALSE(HasLongTextLine(Out("kurz.d83"), "Langtext dritte Zeile"));
    EXPECT_NE(shortOnly.out.find("Nur Kurztexte"), std::string::npos) << shortOnly.out;
    // Asked for once, it is not the next export's choice either.
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("wieder.d83") + "'").rc);
    EXPECT_TRUE(HasLongTextLine(Out("wieder.d83"), "Langtext dritte Zeile"));

    // Prices by the page's name for them.
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("preise.d81") + "' --page MitPreisen=1").rc);
    EXPECT_FALSE(Lines(Out("preise.d81"), "23").empty());
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("ohne.d81") + "'").rc);
    EXPECT_TRUE(Lines(Out("ohne.d81"), "23").empty());

    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("lv.xlsx") + "' --format xlsx").rc);
    EXPECT_NE(WorkbookTexts(Out("lv.xlsx")).find("Langtext dritte Zeile"), std::string::npos);
    // The plain list carries the unit prices (Ventil: 33,33) with MitPreisen=1 only.
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("liste.xlsx") + "' --format xlsx-plain --page MitPreisen=1").rc);
    const std::string priced = WorkbookTexts(Out("liste.xlsx"));
    EXPECT_NE(priced.find("33.33"), std::string::npos) << priced;
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("liste0.xlsx") + "' --format xlsx-plain").rc);
    EXPECT_EQ(WorkbookTexts(Out("liste0.xlsx")).find("33.33"), std::string::npos);
}

// A bid fixes its prices for itself alone: a D83 or D81 asked for with prices right after a D84 carries them (a
// record 23 for every position and sub-description, "X" in column 72 of record 01), as the same export does when
// run again; on the comparison LV and on a received file with trades and titles.
TEST_F(LvToolExportTest, APricedExportAfterABidsD84KeepsItsPrices)
{
    std::vector<std::string> lvs = {m_lv};
    const std::string received = testsupport::OutsideGaeb90("LV_Los02.D83");
    if (!received.empty() && std::filesystem::exists(received)) {
        const std::string lv = "'" + Out("empfangen.zlv") + "'";
        ASSERT_EQ(0, Run("import '" + received + "' " + lv).rc);
        lvs.push_back(lv);
    }
    for (const std::string& lv : lvs) {
        for (const char* phase : {"83", "81"}) {
            SCOPED_TRACE(lv + " D" + phase);
            const std::string out = Out((std::string("preise.d") + phase).c_str());
            const std::string again = Out((std::string("wieder.d") + phase).c_str());
            ASSERT_EQ(0, Run("export " + lv + " '" + Out("gebot.d84") + "' --phase 84 --yes").rc);
            const ToolRun priced =
                Run("export " + lv + " '" + out + "' --phase " + phase + " --page MitPreisen=1 --yes");
            ASSERT_EQ(0, priced.rc) << priced.err;
            ASSERT_EQ(0, Run("export " + lv + " '" + again + "' --phase " + phase + " --page MitPreisen=1 --yes").rc);
            EXPECT_FALSE(Lines(out, "23").empty());
            EXPECT_EQ(Lines(out, "23").size(), Lines(out, "21").size() + Lines(out, "24").size());
            ASSERT_EQ(1u, Lines(out, "01").size());
            EXPECT_EQ('X', Lines(out, "01")[0][71]);
            EXPECT_TRUE(LvReadBytes(out) == LvReadBytes(again));
        }
    }
}

// "Neuberechnung=1" sends the sums computed anew from the positions, as the program's export does, and leaves the
// LV file as it was; without it the stored figures go out as they stand.
TEST_F(LvToolExportTest, ARecalculatingExportSendsTheSumsComputedAnewAndLeavesTheLv)
{
    // The fixture stores no position totals: computed anew, position 1 (10 x 10,00) goes out at 100,00.
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("frisch.d83") + "' --page MitPreisen=1 --page Neuberechnung=1").rc);
    EXPECT_NE(LvReadBytes(Out("frisch.d83")).find("2301010001  0000001000  000000010000"), std::string::npos);
    ExecuteOn(PathOf("comparison.zlv"), {u"UPDATE Position SET POS_GP = 999 WHERE POS_ID = 1",
                                         u"UPDATE Structure SET ST_Net = 999", u"UPDATE Project SET PRJ_Net = 999"});
    const std::string lvBefore = LvReadBytes(PathOf("comparison.zlv").ToUtf8());

    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("alt.d83") + "' --page MitPreisen=1").rc);
    EXPECT_NE(LvReadBytes(Out("alt.d83")).find("000000099900"), std::string::npos);
    const ToolRun recalculated =
        Run("export " + m_lv + " '" + Out("neu.d83") + "' --page MitPreisen=1 --page Neuberechnung=1");
    ASSERT_EQ(0, recalculated.rc) << recalculated.err;
    EXPECT_TRUE(LvReadBytes(Out("neu.d83")) == LvReadBytes(Out("frisch.d83")));
    EXPECT_TRUE(LvReadBytes(PathOf("comparison.zlv").ToUtf8()) == lvBefore);
}

// A UGL request names each position by the number the LV shows it by ("lvtool positions"), its trade's number
// in it once ("1.1.0010", not "1..1.1.0010" or a running number): on our D81 of four-digit positions under trades
// and on a received file with trades and titles. A position without a number of its own gets one no other has.
TEST_F(LvToolExportTest, UglPositionNumbersAreThoseTheLvShows)
{
    std::vector<std::string> files = {testsupport::SourceDir() + "/tests/exchange/formats/fixtures/trades.d81"};
    const std::string received = testsupport::OutsideGaeb90("LV_Los02.D83");
    if (!received.empty() && std::filesystem::exists(received))
        files.push_back(received);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string lv = "'" + Out("ugl.zlv") + "'";
        ASSERT_EQ(0, Run("import '" + file + "' " + lv + " --yes").rc);
        const ToolRun listed = Run("positions " + lv);
        ASSERT_EQ(0, listed.rc) << listed.err;
        std::vector<std::string> shown;
        std::istringstream rows(listed.out);
        for (std::string row; std::getline(rows, row);)
            shown.push_back(row.substr(0, row.find('\t')));
        ASSERT_EQ(0, Run("export " + lv + " '" + Out("anfrage.ugl") + "' --format ugl --yes").rc);
        const ToolRun listing = Run("ugl-listing '" + Out("anfrage.ugl") + "'");
        ASSERT_EQ(0, listing.rc) << listing.err;
        std::vector<std::string> written;
        bool poa = false;
        std::istringstream lines(listing.out);
        for (std::string line; std::getline(lines, line);) {
            // A record's fields, one a line, the kind first; an empty line after them.
            poa = !line.empty() && (poa || line.find("POA : \"POA\"") != std::string::npos);
            const size_t at = line.find("PosNrHW : \"");
            if (poa && at != std::string::npos) {
                std::string number = line.substr(at + 11, 10);
                number.erase(number.find_last_not_of(' ') + 1);
                written.push_back(number);
            }
        }
        ASSERT_EQ(written.size(), shown.size()) << listing.out;
        int own = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].find('#') != std::string::npos || shown[i].size() > 10)
                continue;
            EXPECT_EQ(written[i], shown[i]) << "position " << i + 1;
            ++own;
        }
        EXPECT_GE(own, 7);
        std::vector<std::string> sorted = written;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a number twice";
    }
}

// A UniPlus file orders articles: an LV without any article number gives none (exit 1, the reason said), on the
// comparison LV with its article numbers taken away and on a received file, which has none.
TEST_F(LvToolExportTest, UniPlusWritesNoFileForAnLvWithoutArticles)
{
    ExecuteOn(PathOf("comparison.zlv"), {u"UPDATE Position SET POS_ItemNo = NULL"});
    std::vector<std::string> lvs = {m_lv};
    const std::string received = testsupport::OutsideGaeb90("LV_Los02.D83");
    if (!received.empty() && std::filesystem::exists(received)) {
        const std::string lv = "'" + Out("empfangen.zlv") + "'";
        ASSERT_EQ(0, Run("import '" + received + "' " + lv).rc);
        lvs.push_back(lv);
    }
    for (const std::string& lv : lvs) {
        SCOPED_TRACE(lv);
        const std::string out = Out("bestellung.dat");
        const ToolRun run = Run("export " + lv + " '" + out + "' --format uniplus");
        EXPECT_EQ(1, run.rc);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_NE(run.err.find("Keine Position des LV hat eine Artikelnummer"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Die Datei wurde nicht geschrieben."), std::string::npos) << run.err;
    }
}

TEST_F(LvToolExportTest, APageNameThePageDoesNotKnowIsRefusedWithThoseItKnows)
{
    const struct
    {
        const char* format;
        const char* page;
        const char* said;
    } cases[] = {
        {"gaeb", "Values2=1", "kennt nur NurKurztext, MitVertraglichenRegelungen, MitPreisen, Neuberechnung"},
        {"gaeb", "MitPreisen", "erwartet NAME=WERT"},
        {"xlsx-plain", "Preise=1", "kennt nur NurKurztext, MitPreisen, Neuberechnung"},
        {"xlsx", "Deckblatt=1", "MitDeckblatt, MitVorSchlusstext, MitIdealbieter, MitMittelbieter, MitSkonto"},
        {"ugl", "Kunde=4711", "KundenNr"},
        {"itemlist", "NurKurztext=1", "hat keine Optionen, die sich setzen lassen"},
        {"orderlist", "MitPreisen=1", "kennt nur NurKurztext"},
    };
    for (const auto& c : cases) {
        const std::string out = Out("refused.out");
        const ToolRun run =
            Run("export " + m_lv + " '" + out + "' --format " + c.format + " --page " + c.page);
        EXPECT_EQ(2, run.rc) << c.format << " " << c.page;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.format << " " << c.page << "\n" << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.format;
    }
}

// A page's names and listed values are taken in any case, as the print's options are; a value the option does not
// take is refused with the values it takes, and nothing is written.
TEST_F(LvToolExportTest, PageNamesMatchInAnyCaseAndAValueTheOptionDoesNotTakeIsRefused)
{
    const ToolRun lower = Run("export " + m_lv + " '" + Out("klein.d83") + "' --page nurkurztext=1");
    ASSERT_EQ(0, lower.rc) << lower.err;
    EXPECT_EQ('K', Lines(Out("klein.d83"), "00")[0][12]);
    EXPECT_FALSE(HasLongTextLine(Out("klein.d83"), "Langtext dritte Zeile"));
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("ugl.ugl") + "' --format ugl --page anfrageart=an --page "
                     "KUNDENNR=4711")
                     .rc);
    ASSERT_EQ(0, Run("export " + m_lv + " '" + Out("voll.ugl") + "' --format ugl --page KundenNr=K-12345678").rc);
    EXPECT_NE(LvReadBytes(Out("voll.ugl")).find("KOPK-12345678"), std::string::npos);

    const struct
    {
        const char* format;
        const char* page;
        const char* said;
    } refused[] = {
        {"gaeb", "NurKurztext=abc", "NurKurztext nimmt nur 0 oder 1"},
        {"gaeb", "NurKurztext=7", "NurKurztext nimmt nur 0 oder 1"},
        {"gaeb", "MitPreisen=", "MitPreisen nimmt nur 0 oder 1"},
        {"xlsx", "MitDeckblatt=ja", "MitDeckblatt nimmt nur 0 oder 1"},
        {"ugl", "Anfrageart=XY", "Anfrageart nimmt nur TB, AN oder BE"},
        {"ugl", "Datum=2026-13-01", "Datum nimmt nur ein Datum der Form JJJJ-MM-TT"},
        {"ugl", "Datum=1.3.2026", "Datum nimmt nur ein Datum der Form JJJJ-MM-TT"},
        // Longer than its field in the file, which would cut it.
        {"ugl", "KundenNr=K-123456789012345678", "KundenNr nimmt nur einen Text von höchstens 10 Zeichen (20 angegeben)"},
        {"ugl", "Sachbearbeiter=Hannelore-Wiegand-Oberkirchner-aus-Talbach", "einen Text von höchstens 40 Zeichen"},
        {"orderlist", "NurKurztext=2", "NurKurztext nimmt nur 0 oder 1"},
    };
    for (const auto& c : refused) {
        const std::string out = Out("wert.out");
        const ToolRun run = Run("export " + m_lv + " '" + out + "' --format " + c.format + " --page " + c.page);
        EXPECT_EQ(2, run.rc) << c.format << " " << c.page;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.format << " " << c.page << "\n" << run.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.format << " " << c.page;
    }
}

// The export says what it wrote: the price comparison's workbook holds each position's whole text (its page fixes
// "short texts only", which its text column does not follow), so it is not said to hold short texts.
TEST_F(LvToolExportTest, TheComparisonWorkbookSaysItWroteTheWholeTexts)
{
    const ToolRun run = Run("export " + m_lv + " '" + Out("vergleich.xlsx") + "' --format xlsx-comparison");
    ASSERT_EQ(0, run.rc) << run.err;
    EXPECT_EQ(run.out.find("Nur Kurztexte"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Der ganze Text jeder Position wurde geschrieben"), std::string::npos) << run.out;
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    EXPECT_NE(WorkbookTexts(Out("vergleich.xlsx")).find("Langtext dritte Zeile"), std::string::npos);
}

// One rule for every format: an existing target is refused without --yes (exit 1, named) and replaced with it.
TEST_F(LvToolExportTest, AnExistingTargetIsReplacedOnlyWithYes)
{
    for (const char* format : {"gaeb", "orderlist", "xlsx", "xlsx-comparison", "xlsx-plain", "itemlist", "ugl",
                               "uniplus"}) {
        const std::string out = Out((std::string("ziel-") + format + ".out").c_str());
        std::ofstream(out, std::ios::binary) << "alt";
        const std::string args = "export " + m_lv + " '" + out + "' --format " + format;
        const ToolRun refused = Run(args);
        EXPECT_EQ(1, refused.rc) << format;
        EXPECT_NE(refused.err.find("existiert bereits"), std::string::npos) << format << "\n" << refused.err;
        EXPECT_EQ("alt", LvReadBytes(out)) << format;
        const ToolRun replaced = Run(args + " --yes");
        EXPECT_EQ(0, replaced.rc) << format << "\n" << replaced.err;
        EXPECT_NE("alt", LvReadBytes(out)) << format;
        EXPECT_GT(LvReadBytes(out).size(), 3u) << format;
    }
}

// An order list (ASD) brings its positions without numbers: they are numbered as new positions are, title by
// title (a sub-position carries none), and the LV goes out as a D83 with an OZ for each.
TEST_F(LvToolExportTest, AnOrderListsPositionsAreNumberedAndTheLvGoesOutAsGaeb)
{
    const std::string asd = Out("bestellung.asd");
    std::ofstream(asd, std::ios::binary) << "ASD\t1\r\nH\t0\tP-9\r\nN\tLOS\r\nL\tName\tBau 1\r\nN\tGEWERK\r\n"
                                            "L\tName\tHeizung\r\nN\tTITEL\r\nL\tName\tKessel\r\nN\tPOSITIONEN\r\n"
                                            "L\t\t\t1\tVIE\tK-1\t0\tGaskessel\tSt\t\r\n"
                                            "L\t\t\t2\tVIE\tK-2\t0\tPumpe\tSt\t\r\n"
                                            "L\t\t\t4\tVIE\tK-3\t0\tVentil\tSt\tU\r\n"
                                            "L\t\t\t3\tVIE\tK-4\t0\tRohr\tm\t\r\nE\r\nE\r\n"
                                            "N\tTITEL\r\nL\tName\tLeitungen\r\nN\tPOSITIONEN\r\n"
                                            "L\t\t\t5\tXY\tR-1\t0\tKupferrohr\tm\t\r\nE\r\nE\r\nE\r\nE\r\n";
    const std::string lv = "'" + Out("bestellung.zlv") + "'";
    const ToolRun imported = Run("import '" + asd + "' " + lv);
    ASSERT_EQ(0, imported.rc) << imported.err;
    const ToolRun listed = Run("positions " + lv);
    ASSERT_EQ(0, listed.rc) << listed.err;
    // Number, kind, quantity, unit, ..., short text: the numbers in list order (the sub-position shown by its
    // place).
    std::vector<std::string> numbers;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);)
        numbers.push_back(line.substr(0, line.find('\t')));
    EXPECT_EQ(numbers, (std::vector<std::string>{"1.1", "1.2", "1#3", "1.3", "2.1"})) << listed.out;

    const ToolRun exported = Run("export " + lv + " '" + Out("bestellung.d83") + "'");
    ASSERT_EQ(0, exported.rc) << exported.err;
    std::vector<std::string> oz;
    for (const std::string& line : Lines(Out("bestellung.d83"), "21"))
        oz.push_back(line.substr(2, 9));
    EXPECT_EQ(oz, (std::vector<std::string>{"010001   ", "010002   ", "010003   ", "020001   "}));
    EXPECT_EQ(1u, Lines(Out("bestellung.d83"), "24").size());
}

// Positions without numbers are named all at once, and nothing is written.
TEST_F(LvToolExportTest, AGaebExportNamesEveryPositionWithoutANumberInOneMessage)
{
    ExecuteOn(PathOf("comparison.zlv"), {u"UPDATE Position SET POS_Position = '' WHERE POS_ID IN (1, 4, 9)"});
    const ToolRun run = Run("export " + m_lv + " '" + Out("ohne.d83") + "'");
    EXPECT_EQ(1, run.rc);
    EXPECT_FALSE(std::filesystem::exists(Out("ohne.d83")));
    EXPECT_NE(run.err.find("3 Positionen haben keine Positionsnummer"), std::string::npos) << run.err;
    for (const char* text : {"'Rohr DN 20' im Titel", "'Ventil' im Titel", "'Montage' im Titel"})
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    // One message: the tool shows one message box line.
    EXPECT_EQ(run.err.find("Die GAEB-Datei wurde nicht geschrieben"),
              run.err.rfind("Die GAEB-Datei wurde nicht geschrieben"));
}

// A record of 74 columns (padded with blanks) and its line number.
std::string Record(const std::string& content, int line)
{
    std::string record = content;
    record.resize(74, ' ');
    char number[16];
    std::snprintf(number, sizeof number, "%06d", line);
    return record + number + "\r\n";
}

// The records of a file, columns 1-74, without the block our writer opens a file with (record 20 and its creator
// line 26).
std::vector<std::string> AllRecords(const std::string& path)
{
    std::vector<std::string> records;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 5, "260  ") == 0 || line.compare(0, 4, "260e") == 0 ||
            (line.compare(0, 3, "260") == 0 && line.find("erzeugt mit") != std::string::npos)) {
            if (!records.empty() && records.back().compare(0, 2, "20") == 0)
                records.pop_back();
            continue;
        }
        records.push_back(line.substr(0, 74));
    }
    return records;
}

// What a D83 holds beyond the LV's own fields comes back where it stood through lvtool import and export: the
// project number in columns 29-36 of record 00, record 06, the level words of records 11, column 43 of record 21
// and the marks of records 26 in columns 3-5 (on lines with text, on lines without text within the text and after
// its last line, in a text position). Every other column is as the writer writes it, so the files are compared
// record by record, column by column.
TEST_F(LvToolExportTest, WhatAD83HoldsBeyondTheLvsFieldsComesBackWhereItStood)
{
    const std::vector<std::string> records = {
        std::string("00        83LP-2026-17      DRV Buro") + std::string(26, ' ') + "1122PPPPI90",
        "01Neubau Grundschule" + std::string(22, ' ') + "15.03.26",
        "02Grundschule Nord",
        "03Stadt Koeln",
        "06AFeld eins     Feld zwei                   Feld vier     Feld fuenf",
        "06 zweiter Satz",
        "08EUR   Euro",
        "1101       N    Bereich",
        "12Heizung",
        "110101     N    Abschnitt",
        "12Kesselanlage",
        "2101010010 NNN" + std::string(9, ' ') + "00000001000St      X",
        "25Gaskessel 24 kW",
        "26   Gaskessel 24 kW, bodenstehend",
        "2661BFabrikat:",
        "2662B",
        "26   Typ:",
        "26 2A",
        "20",
        "26   Hinweis: die Anlage ist vor Ort abzunehmen",
        "2671 Abnahme am:",
        "310101",
        "3101",
        "99                   1900" + std::string(44, ' ') + "00001",
    };
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i)
        bytes += Record(records[i], static_cast<int>(i) + 1);
    const std::string d83 = Out("eigen.d83");
    std::ofstream(d83, std::ios::binary) << bytes;

    const std::string lv = "'" + Out("eigen.zlv") + "'";
    const ToolRun imported = Run("import '" + d83 + "' " + lv);
    ASSERT_EQ(0, imported.rc) << imported.err;
    const ToolRun exported = Run("export " + lv + " '" + Out("wieder.d83") + "'");
    ASSERT_EQ(0, exported.rc) << exported.err;
    const std::vector<std::string> back = AllRecords(Out("wieder.d83"));
    std::vector<std::string> expected;
    for (const std::string& record : records) {
        std::string padded = record;
        padded.resize(74, ' ');
        expected.push_back(padded);
    }
    ASSERT_EQ(back.size(), expected.size()) << LvReadBytes(Out("wieder.d83"));
    for (size_t i = 0; i < expected.size(); ++i) {
        size_t column = 0;
        while (column < 74 && back[i][column] == expected[i][column])
            ++column;
        EXPECT_EQ(column, 74u) << "record " << i + 1 << " (" << expected[i].substr(0, 2) << ") differs from column "
                               << column + 1 << "\n"
                               << back[i] << "\n"
                               << expected[i];
    }

    // A D81 has no record 06 (a reader warns of one there); the rest stays.
    ASSERT_EQ(0, Run("export " + lv + " '" + Out("wieder.d81") + "'").rc);
    EXPECT_TRUE(Lines(Out("wieder.d81"), "06").empty());
    EXPECT_EQ(Lines(Out("wieder.d81"), "11")[1].substr(16, 9), "Abschnitt");
}

// The real D83 files: after lvtool import and export, the project number of record 00, the records 06, the level
// words of records 11 (a record without one gets ours), column 43 of records 21 and the marks of records 26 are
// those of the file read.
TEST_F(LvToolExportTest, RealD83FilesKeepTheirOwnFieldsThroughARoundTrip)
{
    const std::string folder = testsupport::OutsideGaeb90("");
    if (folder.empty() || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no outside GAEB files here";
    // The fields compared: those of a record type at the given columns (1-based), in file order.
    const auto fields = [](const std::string& path) {
        std::vector<std::string> kept;
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            line.resize(80, ' ');
            const std::string type = line.substr(0, 2);
            if (type == "00")
                kept.push_back("00:" + line.substr(28, 8));
            else if (type == "06")
                kept.push_back("06:" + line.substr(2, 71));
            else if (type == "11")
                kept.push_back("11:" + line.substr(16, 14));
            else if (type == "21")
                kept.push_back("21:" + line.substr(42, 1));
            else if (type == "26" && line.substr(2, 3) != "   " && line.find("erzeugt mit") == std::string::npos)
                kept.push_back("26:" + line.substr(2, 3) + line.substr(5, 55));
        }
        return kept;
    };
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || (name.substr(name.size() - 4) != ".D83" && name.substr(name.size() - 4) != ".d83"))
            continue;
        ++tried;
        const std::string lv = "'" + Out("real.zlv") + "'";
        ASSERT_EQ(0, Run("import '" + entry.path().string() + "' " + lv + " --yes").rc) << name;
        const ToolRun exported = Run("export " + lv + " '" + Out("real.d83") + "' --yes");
        ASSERT_EQ(0, exported.rc) << name << exported.err;
        // A record 11 without a word of its own gets ours, as before.
        const std::vector<std::string> read = fields(entry.path().string());
        std::vector<std::string> back = fields(Out("real.d83"));
        ASSERT_EQ(back.size(), read.size()) << name;
        for (size_t i = 0; i < read.size(); ++i)
            if (read[i] == "11:" + std::string(14, ' '))
                back[i] = read[i];
        EXPECT_EQ(back, read) << name;
    }
    EXPECT_GT(tried, 0);
}

TEST_F(LvToolExportTest, HelpGoesToStandardOutputAndAWrongCallKeepsExitTwo)
{
    const ToolRun help = Run("--help");
    EXPECT_EQ(0, help.rc);
    EXPECT_EQ(0u, help.out.find("Aufruf: lvtool"));
    EXPECT_TRUE(help.err.empty()) << help.err;

    const ToolRun exportHelp = Run("export --help");
    EXPECT_EQ(0, exportHelp.rc);
    for (const char* said : {"gaeb:", "NurKurztext=", "MitVertraglichenRegelungen=", "xlsx-plain:", "MitDeckblatt=",
                             "ugl:", "KundenNr=", "Datum=", "--yes"})
        EXPECT_NE(exportHelp.out.find(said), std::string::npos) << said << "\n" << exportHelp.out;

    const ToolRun wrong = Run("frobnicate");
    EXPECT_EQ(2, wrong.rc);
    EXPECT_TRUE(wrong.out.empty());
    EXPECT_NE(wrong.err.find("Aufruf: lvtool"), std::string::npos);
}

} // namespace
#endif
