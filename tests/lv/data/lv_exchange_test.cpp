// Exchange through the LV: a GAEB file as a new LV and back, a bid read into a bidder's offer with its shape and
// numbers checked, the project record for the writers and the print, and lvtool's import, export and import-offer.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoRecordset.h"
#include "exchange/formats/GaebDump.h"
#include "exchange/formats/GaebIO.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/formats/GaebText.h"
#include "exchange/model/ExchangeParamDlgs.h"
#include "exchange/model/Travex.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvComparisonText.h"
#include "lv/data/LvShell.h"
#include "lv/data/LvValues.h"
#include "lv/data/PMStructure.h"
#include "win32/CodePage.h"

namespace {

// A GAEB file as the exchange tree; the text mode picks short texts (1) or the automatic choice (0).
std::unique_ptr<CLvProject> ReadGaeb(const std::string& path, int textMode = 0, int phase = 83)
{
    CGaebReadOptions options;
    options.Phase = phase;
    options.TextMode = textMode;
    options.BidderSelected = 1;
    options.FileName = CString::FromUtf8(path);
    CGaebReadResult result = GaebReadBytes(LvReadBytes(path), options);
    EXPECT_EQ(1, result.Result) << path;
    return std::move(result.Project);
}

// The dump of a file without its text column (OZ, kind, quantity, unit, prices of every item and node), followed
// by the whole text of every item with its line breaks as blanks: the LV keeps one text per position, which the
// writer wraps at the record's width, so lines may break elsewhere while the words stay.
void CollectTexts(const CLvStructure& node, CString& out)
{
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        CString text = node.Items[i].Description;
        text.Replace(u"\r\n", u" ");
        text.Replace(u"\n", u" ");
        while (text.Replace(u"  ", u" ") > 0) {
        }
        text.Trim();
        out += text + u"\n";
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        CollectTexts(node.Children[i], out);
}

CString Dump(const std::string& path, int phase = 83)
{
    const std::unique_ptr<CLvProject> project = ReadGaeb(path, 0, phase);
    const CString dump = GaebDumpTree(*project, phase);
    CString out;
    int start = 0;
    while (start < dump.GetLength()) {
        int end = dump.Find(u'\n', start);
        if (end < 0)
            end = dump.GetLength();
        const CString line = dump.Mid(start, end - start);
        out += (line.Left(5) == u"ITEM\t" ? line.Left(line.ReverseFind(u'\t')) : line) + u"\n";
        start = end + 1;
    }
    CollectTexts(project->Root, out);
    return out;
}

// The records of the given types of a GAEB file as lines: type and content (columns 1-72), trailing blanks
// dropped, in file order; the file's own code page does not matter for the comparison.
std::vector<std::string> Records(const std::string& path, std::initializer_list<const char*> types)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The writer's own creator line (record 26 with "0" in column 3) is no text of the file's.
        if (line.compare(0, 3, "260") == 0 && line.find("erzeugt mit") != std::string::npos)
            continue;
        for (const char* type : types)
            if (line.compare(0, 2, type) == 0) {
                std::string content = line.substr(0, 72);
                content.erase(content.find_last_not_of(' ') + 1);
                records.push_back(content);
            }
    }
    return records;
}

// The words of the records 26 of a file in order: a long text that repeats a short text of more than one line has
// the short text's lines in the LV, which the writer wraps at 55 columns where the file may have broken elsewhere.
std::vector<std::string> LongTextWords(const std::string& path)
{
    std::vector<std::string> words;
    for (const std::string& record : Records(path, {"26"})) {
        std::istringstream in(record.substr(2));
        for (std::string word; in >> word;)
            words.push_back(word);
    }
    return words;
}

class LvExchangeTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->NewWorkspace(nullptr));
        int lines = 0;
        CTravex::ReadSettingsInt(u"ZeilenKurztext", lines, 9);
    }
    CString Row(const CString& sql) { return LvTestRow(*m_pm->GetDatabase(), sql); }
    void Exec(const CString& sql) { m_pm->GetDatabase()->Execute(sql, dbFailOnError); }

    int ImportTree(CLvProject& tree, int kind, int newBidder = 0)
    {
        CzanExchangeParams params(1, 0);
        params.Choice = kind;
        params.Values[6] = newBidder;
        return m_pm->ImportTendererOffer(&params, tree);
    }

    // A fresh manager with a new LV made from the GAEB file; the file's tree.
    std::unique_ptr<CLvProject> ImportNew(const std::string& path)
    {
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        EXPECT_EQ(1, m_pm->NewWorkspace(nullptr));
        std::unique_ptr<CLvProject> tree = ReadGaeb(path);
        EXPECT_EQ(1, ImportTree(*tree, 0)) << path;
        return tree;
    }

    // Writes the open LV (or a bidder's offer) as a GAEB file of the phase.
    bool WriteGaeb(const CString& path, int phase, long tenderer = 0)
    {
        CLvProject project;
        if (!m_pm->GetProjectExchange(project))
            return false;
        if (!(tenderer ? m_pm->ExportPsStructure(project.Root, 0, tenderer) : m_pm->ExportLvStructure(project.Root, 0)))
            return false;
        CGaebExportDlg page;
        page.FilePath = path;
        page.Phase = phase;
        page.Flag = 1;
        page.Values[VAL_WITH_CONTRACT] = 1;
        page.Values[VAL_WITH_PRICES] = phase == 84;
        CGaebIO io;
        return io.WriteGaebFile(&page, &project, 1) == 1;
    }

    // An LV of titles with four positions each and no bidder, its positions priced by the expression, written as
    // a bid; the bid's path.
    CString PricedLvAsBid(const char* name, const CString& price)
    {
        LvFixtureSpec spec;
        spec.tenderers = 0;
        spec.positionsPerTitle = 4;
        EXPECT_TRUE(LvFixtureCreate(PathOf(name), spec));
        EXPECT_EQ(1, m_pm->OpenWorkspace(PathOf(name)));
        Exec(u"UPDATE Position SET POS_EP = " + price + u", POS_GP = POS_Quantity * (" + price + u")");
        // A parent's prices are those of its sub-positions, as the LV makes them.
        m_pm->CalcStructureSums(TRUE);
        const CString bid = PathOf("bid.D84");
        EXPECT_TRUE(WriteGaeb(bid, 84));
        return bid;
    }

    // A bidder with an empty offer row for every position, made current.
    void AddBidder(long id)
    {
        Exec(CString::Formatted(u"INSERT INTO Tenderer (TD_ID, TD_Name, TD_Print, TD_InCircle, TD_Order) VALUES "
                                u"(%ld, 'Bieter %ld', True, True, %ld)",
                                id, id, id));
        Exec(CString::Formatted(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID) SELECT %ld, ST_ID FROM Structure",
                                id));
        Exec(CString::Formatted(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Quantity, OF_EP, OF_GP) SELECT %ld, "
                                u"POS_ID, POS_Quantity, 0, 0 FROM Position",
                                id));
        ASSERT_EQ(1, m_pm->SetCurrentTenderer(id));
    }

    std::unique_ptr<CLVPersistanceManager> m_pm;
};

TEST_F(LvExchangeTest, GaebFixturesComeBackAsTheyWereThroughAnLv)
{
    const std::string folder = testsupport::OutsideFixtures();
    if (folder.empty())
        GTEST_SKIP() << "no outside fixtures";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/gaeb90")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".D83" && ext != ".d83")
            continue;
        ++files;
        const std::string in = entry.path().string();
        SCOPED_TRACE(in);
        std::unique_ptr<CLvProject> tree = ImportNew(in);
        EXPECT_EQ(tree->Name.Left(100), Row(u"SELECT PRJ_Name FROM Project"));
        const CString out = PathOf("out.D83");
        ASSERT_TRUE(WriteGaeb(out, 83));
        // Items, OZ, kinds, quantities, units and texts as the file had them.
        EXPECT_EQ(Dump(in), Dump(out.ToUtf8()));
        // Priced (and so offered) and written as a bid, the file comes back as a bidder's offer of the same LV.
        Exec(
            u"UPDATE Position SET POS_EP = POS_ID + 0.25, POS_GP = POS_Quantity * (POS_ID + 0.25), POS_Offered = True");
        const CString bid = PathOf("bid.D84");
        ASSERT_TRUE(WriteGaeb(bid, 84));
        AddBidder(1);
        std::unique_ptr<CLvProject> offer = ReadGaeb(bid.ToUtf8(), 0, 84);
        ASSERT_EQ(1, ImportTree(*offer, 1)) << Messages();
        EXPECT_EQ(CString(u"0"), Row(u"SELECT COUNT(*) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE "
                                     u"(POS_Action IS NULL OR POS_Action <> 'X') AND ABS(OF_EP - POS_EP) > 0.001"));
        EXPECT_NE(CString(u"0"), Row(u"SELECT SUM(OF_EP) FROM Offer"));
        // The pre-text stays what it was, also after a second round through an LV.
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->NewWorkspace(nullptr));
        std::unique_ptr<CLvProject> again = ReadGaeb(out.ToUtf8());
        EXPECT_EQ(tree->PreText, again->PreText);
        ASSERT_EQ(1, ImportTree(*again, 0));
        EXPECT_EQ(tree->PreText, Row(u"SELECT PRJ_PreText FROM Project").Left(tree->PreText.GetLength()));
    }
    EXPECT_GT(files, 0);
}

// Every position of the open LV in LV order: OZ (leading zeros and blanks of each part do not count), quantity,
// unit and the whole text with its line breaks (trailing ones dropped).
CString PositionsText(CDaoDatabase& db)
{
    CString text;
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot,
            u"SELECT POS_Position, POS_Quantity, POS_Unit, POS_Description FROM Position INNER JOIN Structure ON "
            u"POS_ST_ID = ST_ID ORDER BY ST_ID, POS_Order",
            dbForwardOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CString number = LvTestText(rs.GetFieldValue(u"POS_Position"));
        number.Trim();
        number.TrimLeft(u'0');
        CString description = LvTestText(rs.GetFieldValue(u"POS_Description"));
        description.TrimRight();
        description.Replace(u"\r\n", u"\\n");
        text += number + u"|" + LvTestText(rs.GetFieldValue(u"POS_Quantity")) + u"|" +
                LvTestText(rs.GetFieldValue(u"POS_Unit")) + u"|" + description + u"\n";
    }
    rs.Close();
    return text;
}

TEST_F(LvExchangeTest, ShortTextsNumbersQuantitiesAndUnitsReadBackAsTheFileHasThem)
{
    // Our own file with short texts that fill the field, a two-line short text and umlauts; then the real files.
    std::vector<std::string> files = {testsupport::SourceDir() + "/tests/lv/data/fixtures/bid-shapes.d83"};
    const std::string folder = testsupport::OutsideFixtures();
    if (!folder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/gaeb90"))
            if (entry.path().extension() == ".D83" || entry.path().extension() == ".d83")
                files.push_back(entry.path().string());
    for (const std::string& in : files) {
        SCOPED_TRACE(in);
        ImportNew(in);
        const CString first = PositionsText(*m_pm->GetDatabase());
        const CString out = PathOf("again.D83");
        std::filesystem::remove(out.ToUtf8());
        ASSERT_TRUE(WriteGaeb(out, 83));
        ImportNew(out.ToUtf8());
        EXPECT_EQ(first, PositionsText(*m_pm->GetDatabase()));
        if (in == files[0]) {
            // The short texts that fill their field stay whole lines: the two ball valves that differ in their
            // last word only are still two, and the two-line short text keeps its lines.
            EXPECT_NE(-1, first.Find(u"13828-1, PN 16, blau\\nMit Hebelgriff"));
            EXPECT_NE(-1, first.Find(u"13828-1, PN 16, grün\\nMit Hebelgriff"));
            EXPECT_NE(-1, first.Find(u"mit zwei Messnippeln\\nund Entleerung, Voreinstellung ablesbar, "
                                     u"einschließlich Dämmschale.\\nFabrikat"));
        }
    }
    // The program's own setting writes the first two lines as the short text (this test writes nine): the same.
    CTravex::WriteSettingsInt(u"ZeilenKurztext", 2);
    ImportNew(files[0]);
    const CString first = PositionsText(*m_pm->GetDatabase());
    ASSERT_TRUE(WriteGaeb(PathOf("two.D83"), 83));
    ImportNew(PathOf("two.D83").ToUtf8());
    EXPECT_EQ(first, PositionsText(*m_pm->GetDatabase()));
}

TEST_F(LvExchangeTest, ShortTextsAndAddressesOfAD83ComeBackAsTheClientWroteThem)
{
    // Our file has both shapes (short text repeated as the first long-text line, and not), short texts of one
    // to three lines that fill their field, and a client and a contractor; then the real files.
    std::vector<std::string> files = {testsupport::SourceDir() + "/tests/lv/data/fixtures/return-shapes.d83"};
    const std::string folder = testsupport::OutsideFixtures();
    if (!folder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/gaeb90"))
            if (entry.path().extension() == ".D83" || entry.path().extension() == ".d83")
                files.push_back(entry.path().string());
    // Neither the program's short-text lines nor another number change what a client's short text is.
    for (const int lines : {2, 9}) {
        CTravex::WriteSettingsInt(u"ZeilenKurztext", lines);
        for (const std::string& in : files) {
            SCOPED_TRACE(in + " with " + std::to_string(lines) + " short-text lines");
            std::unique_ptr<CLvProject> tree = ImportNew(in);
            const std::vector<std::string> header = Records(in, {"03", "04"});
            // The client is the client ("BH"), the contractor the contractor ("AN"); the planner stays empty.
            EXPECT_EQ(tree->Addresses[1].Name, Row(u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'BH'"));
            EXPECT_FALSE(tree->Addresses[1].Name.IsEmpty());
            const CString planner = Row(u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'PL'");
            EXPECT_TRUE(planner.IsEmpty() || planner == u"<null>") << planner.ToUtf8();
            const CString out = PathOf("again.D83");
            std::filesystem::remove(out.ToUtf8());
            ASSERT_TRUE(WriteGaeb(out, 83));
            EXPECT_EQ(Records(in, {"25"}), Records(out.ToUtf8(), {"25"}));
            // A request for offer goes to every bidder: it names the client and no contractor.
            EXPECT_EQ(Records(in, {"03"}), Records(out.ToUtf8(), {"03", "04"}));
            if (in == files[0]) {
                EXPECT_EQ(u"Wärmetechnik Özdemir & Söhne GmbH",
                          Row(u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'AN'"));
                // In both shapes the long texts come back too: where the long text did not repeat the short text
                // line for line, as the same words.
                EXPECT_EQ(LongTextWords(in), LongTextWords(out.ToUtf8()));
                const std::vector<std::string> long1 = Records(in, {"21", "26"}), long2 = Records(out.ToUtf8(), {"21", "26"});
                const auto second = [](const std::vector<std::string>& records) {
                    // The records 26 of the second position: the long text without the short text.
                    std::vector<std::string> part;
                    int position = 0;
                    for (const std::string& r : records) {
                        position += r.compare(0, 2, "21") == 0 ? 1 : 0;
                        if (position == 2 && r.compare(0, 2, "26") == 0)
                            part.push_back(r);
                    }
                    return part;
                };
                EXPECT_EQ(second(long1), second(long2));
                // A bid written from it names the client and the contractor where a bid has them, and comes back
                // as a new bidder named after its contractor.
                Exec(u"UPDATE Position SET POS_EP = POS_ID + 0.5, POS_GP = POS_Quantity * (POS_ID + 0.5)");
                const CString bid = PathOf("return.D84");
                ASSERT_TRUE(WriteGaeb(bid, 84));
                EXPECT_EQ(header, Records(bid.ToUtf8(), {"03", "04"}));
                std::unique_ptr<CLvProject> offer = ReadGaeb(bid.ToUtf8(), 0, 84);
                ASSERT_EQ(1, ImportTree(*offer, 1, 1)) << Messages();
                EXPECT_EQ(u"Wärmetechnik Özdemir & Söhne GmbH",
                          Row(CString::Formatted(u"SELECT TD_Name FROM Tenderer WHERE TD_ID = %ld",
                                                 m_pm->GetCurrentTendererID())));
            }
        }
    }
}

TEST_F(LvExchangeTest, AnLvWithoutTheClientsShortTextsWritesTheFirstLinesOfItsTexts)
{
    // An LV made before the short texts were kept (or whose text was written over) has none: its short text is
    // the first lines of the text, as many as the program's setting says.
    CTravex::WriteSettingsInt(u"ZeilenKurztext", 2);
    ImportNew(testsupport::SourceDir() + "/tests/lv/data/fixtures/return-shapes.d83");
    Exec(u"UPDATE Position SET POS_ShortLength = NULL");
    const CString out = PathOf("old.D83");
    ASSERT_TRUE(WriteGaeb(out, 83));
    const std::vector<std::string> records = Records(out.ToUtf8(), {"21", "25"});
    const std::vector<std::string> expected = {
        "21010010   NNN         00000001000psch",
        "25Gas-Brennwertkessel 60 kW einschl. Regelung",
        "25Liefern und montieren, betriebsfertig anschlie\xe1""en.",
        "21010020   NNN         00000002000St",
        "25Ausdehnungsgef\x84\xe1 80 l",
        "25Membran-Ausdehnungsgef\x84\xe1 nach DIN EN 13831, Vordruck",
        "21010030   NNN         00000003500St",
        "25Strangregulierventil f\x81r Heizung, Rotguss, DN 25, mit zwei Messnippeln",
        "25und Entleerung, Voreinstellung ablesbar, einschlie\xe1lich D\x84mmschale.",
        "21010040   NNN         00000012000m",
        "25PE-Rohr  DN 32 einschl. Formst\x81""cke,",
        "25in Schutzrohr verlegt,",
        "21010050   NNN         00000001000psch",
        "25Dichtheitspr\x81""fung mit Protokoll"};
    EXPECT_EQ(expected, records);
}

TEST_F(LvExchangeTest, KindZeroRefusesEmptyFilesAndLvsWithContent)
{
    CLvProject empty;
    m_prompts->Answer(IDOK, u"enthält keine Positionen");
    EXPECT_EQ(0, ImportTree(empty, 0));
    m_prompts->Answer(IDOK, u"enthält keine Positionen");
    EXPECT_EQ(0, ImportTree(empty, 1));

    // Titles right under the project make an LV without Los and trade; the setting stays what it was.
    CLvProject tree;
    tree.Name = CString(u'N', 120);
    tree.DeliveryDate.SetStatus(COleDateTime::invalid);
    tree.Addresses.SetSize(4);
    tree.Addresses[3].Name = u"Auftrag O'Neill";
    CLvStructure title;
    title.Level = 3;
    title.Name = u"Titel";
    title.Number = u"1";
    CItemExchange item;
    item.Position = u"10";
    item.Quantity = 2;
    item.Unit = u"St";
    item.Description = u"Ventil";
    title.Items.Add(item);
    tree.Root.Children.Add(title);
    int before = 0;
    ReadSettingsInt(u"Structure", before);
    EXPECT_EQ(1, m_pm->IsAutoRenumber()) << "a new LV renumbers by the options";
    ASSERT_EQ(1, ImportTree(tree, 0));
    // The LV from the file keeps the file's numbers: no renumbering, also after it is saved and opened again.
    EXPECT_EQ(0, m_pm->IsAutoRenumber());
    EXPECT_EQ(0, std::stol(Row(u"SELECT PRJ_Flags FROM Project").ToUtf8()) & LV_PF_RENUMBER);
    int after = 0;
    ReadSettingsInt(u"Structure", after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(0, m_pm->GetStructureDepth());
    EXPECT_EQ(CString(u'N', 100), Row(u"SELECT PRJ_Name FROM Project"));
    EXPECT_EQ(u"<null>", Row(u"SELECT PRJ_DeliveryDate FROM Project"));
    EXPECT_EQ(u"Auftrag O'Neill", Row(u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'AN'"));
    EXPECT_EQ(CString(u"<null>"), Row(u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'FH'"));
    EXPECT_EQ(u"T|Titel", Row(u"SELECT ST_Type, ST_Name FROM Structure"));

    // An LV that has content is never replaced by an import.
    EXPECT_EQ(0, ImportTree(tree, 0));
    EXPECT_EQ(u"1", Row(u"SELECT COUNT(*) FROM Structure"));
}

TEST_F(LvExchangeTest, BidReadBackIntoABidderAndRefusedWhenItIsAnotherLv)
{
    const CString bid = PricedLvAsBid("offer.zlv", u"POS_ID + 0.25");
    AddBidder(1);
    AddBidder(2); // the current one

    std::unique_ptr<CLvProject> tree = ReadGaeb(bid.ToUtf8(), 0, 84);
    ASSERT_EQ(1, ImportTree(*tree, 1));
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE OF_TD_ID = 2 "
                        u"AND POS_Action <> 'X' AND ABS(OF_EP - POS_EP) > 0.001"));
    EXPECT_EQ(u"0", Row(u"SELECT SUM(OF_EP) FROM Offer WHERE OF_TD_ID = 1")) << "the other bidder keeps its offer";

    // Another LV of the same shape: the position numbers tell it apart, and nothing is written.
    Exec(u"UPDATE Offer SET OF_EP = 0, OF_GP = 0");
    const CString number = Row(u"SELECT POS_Position FROM Position WHERE POS_ID = 1");
    Exec(u"UPDATE Position SET POS_Position = '77' WHERE POS_ID = 1");
    m_prompts->Answer(IDOK, u"Aufbau nicht mit dem LV");
    EXPECT_EQ(0, ImportTree(*tree, 1));
    EXPECT_EQ(u"0", Row(u"SELECT SUM(OF_EP) FROM Offer"));

    // One title more in the file than in the LV: refused before anything is written.
    CLvStructure extra(tree->Root.Children[0]);
    tree->Root.Children.Add(extra);
    m_prompts->Answer(IDOK, u"Aufbau nicht mit dem LV");
    EXPECT_EQ(0, ImportTree(*tree, 1));

    // A bid for a new bidder goes to that bidder, named after the file's contractor; the one current before
    // keeps its rows.
    tree->Root.Children.RemoveAt(tree->Root.Children.GetSize() - 1);
    Exec(u"UPDATE Position SET POS_Position = '" + number + u"' WHERE POS_ID = 1");
    tree->Addresses.SetSize(4);
    tree->Addresses[3].Name = u"Neu O'Brien GmbH";
    ASSERT_EQ(1, ImportTree(*tree, 1, 1)) << Messages();
    const long created = m_pm->GetCurrentTendererID();
    EXPECT_GT(created, 2);
    EXPECT_EQ(CString(u"Neu O'Brien GmbH"),
              Row(CString::Formatted(u"SELECT TD_Name FROM Tenderer WHERE TD_ID = %ld", created)));
    EXPECT_EQ(CString(u"0"),
              Row(u"SELECT SUM(OF_EP) FROM Offer WHERE OF_TD_ID <> " + CString::Formatted(u"%ld", created)));
    EXPECT_NE(CString(u"0"), Row(CString::Formatted(u"SELECT SUM(OF_EP) FROM Offer WHERE OF_TD_ID = %ld", created)));
}

TEST_F(LvExchangeTest, ABidsMissingTotalsAreComputedAndWrongOnesMarked)
{
    const CString bid = PricedLvAsBid("totals.zlv", u"2.5");
    AddBidder(1);
    std::unique_ptr<CLvProject> tree = ReadGaeb(bid.ToUtf8(), 0, 84);
    // The first plain item of the first title without a total, that of the second title with a total that is not
    // its price times its quantity (each title has a plain item and a parent of two sub-positions first).
    std::vector<CItemExchange*> items;
    std::function<void(CLvStructure&)> collect = [&](CLvStructure& node) {
        for (INT_PTR i = 0; i < node.Items.GetSize(); ++i)
            if (node.Items[i].Offered && node.Items[i].GP != 0 && node.Items[i].OverPositionId == 0 &&
                node.Items[i].Action.IsEmpty())
                items.push_back(&node.Items[i]);
        for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
            collect(node.Children[i]);
    };
    collect(tree->Root);
    ASSERT_GE(items.size(), 3u);
    items[0]->GP = 0;
    items[2]->GP += 1;
    ASSERT_EQ(1, ImportTree(*tree, 1)) << Messages();
    const CString offers = u"SELECT COUNT(*) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE OF_TD_ID = 1 "
                           u"AND POS_OverPosition_ID = 0 AND (POS_Action IS NULL OR POS_Action = '') AND ";
    // No offer without its total, every total the unit price times the LV's quantity (the comparison compares
    // them so); the one whose total in the file was not its price times its quantity is marked.
    EXPECT_EQ(u"0", Row(offers + u"OF_GP = 0 AND OF_EP <> 0"));
    EXPECT_EQ(u"0", Row(offers + u"ABS(OF_GP - OF_Quantity * OF_EP) > 0.005"));
    EXPECT_EQ(u"1", Row(offers + u"OF_GpError = True AND OF_Error = True"));
    EXPECT_EQ(u"1", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_GpError = True"));
    // The bidder's sums follow at once; the wrong total of the file marks the bidder.
    EXPECT_EQ(Row(u"SELECT SUM(OF_GP) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE OF_TD_ID = 1 AND "
                  u"OF_Offered = True AND POS_OverPosition_ID <= 0 AND " +
                  CPMStructure::CountingCondition()),
              Row(u"SELECT TD_Net FROM Tenderer WHERE TD_ID = 1"));
    EXPECT_EQ(u"True", Row(u"SELECT TD_Error FROM Tenderer WHERE TD_ID = 1"));

    // The mark is what the file said: the bid evaluated again (Summen neu berechnen, a print that recalculates)
    // marks the same row, and the comparison carries it on the row, the nodes above it and the bidder's line.
    const CString marked = Row(u"SELECT OF_POS_ID FROM Offer WHERE OF_TD_ID = 1 AND OF_GpError = True");
    ASSERT_EQ(1, m_pm->CalcTenderer(1));
    EXPECT_EQ(marked, Row(u"SELECT OF_POS_ID FROM Offer WHERE OF_TD_ID = 1 AND OF_GpError = True AND OF_Error = True"));
    EXPECT_EQ(u"1", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_Error = True"));
    EXPECT_EQ(u"True", Row(u"SELECT TD_Error FROM Tenderer WHERE TD_ID = 1"));
    const CString compare = LvPriceComparisonText(*m_pm, true);
    const int line = compare.Find(u"name=Bieter 1\t");
    ASSERT_NE(-1, line) << compare.ToUtf8();
    EXPECT_NE(-1, compare.Mid(line, compare.Find(u"\n", line) - line).Find(u"\terror")) << compare.ToUtf8();
    EXPECT_NE(-1, compare.Find(u"mark=F")) << compare.ToUtf8();
    EXPECT_NE(-1, compare.Find(u"\nB=F\n")) << compare.ToUtf8();
    // The output view's rows of the bidder: the marked position in its title, and the bidder himself.
    CLvSumRows rows;
    const long title = LvTextToLong(Row(u"SELECT POS_ST_ID FROM Position WHERE POS_ID = " + marked));
    ASSERT_EQ(1, m_pm->GetTendererSumRows(title, 1, rows));
    int markedRows = 0;
    for (INT_PTR i = 0; i < rows.GetSize(); ++i)
        markedRows += rows.IsMarked(i) ? 1 : 0;
    EXPECT_TRUE(rows.IsMarked(0)) << "the title";
    EXPECT_EQ(2, markedRows) << "the title and its marked position";
    ASSERT_EQ(1, m_pm->GetTendererSumRows(0, 1, rows));
    EXPECT_TRUE(rows.IsMarked(0)) << "the bidder";
}

// An LV from before the file's mark was kept opens: the column is added unmarked, and its bidders evaluate.
TEST_F(LvExchangeTest, AnLvFromBeforeTheFilesMarkOpensAndEvaluates)
{
    LvFixtureSpec spec;
    spec.tenderers = 2;
    spec.positionsPerTitle = 3;
    const CString path = PathOf("older.zlv");
    ASSERT_TRUE(LvFixtureCreate(path, spec));
    {
        CDaoDatabase db;
        db.Open(path);
        db.Execute(u"ALTER TABLE Offer DROP COLUMN OF_FileError", dbFailOnError);
        db.Close();
    }
    ASSERT_EQ(1, m_pm->OpenWorkspace(path)) << Messages();
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_FileError = True"));
    EXPECT_EQ(1, m_pm->CalcTenderer(1)) << Messages();
    EXPECT_EQ(u"0", Row(u"SELECT COUNT(*) FROM Offer WHERE OF_Error = True"));
}

// A parent position of a bid is priced on its sub-descriptions: per unit their totals, in all that times the parent's
// quantity, open only where one of them is. The file's own price of the parent (blank, as the bid invites, or given)
// never makes it open; one that disagrees with its sub-descriptions is kept as their sum and marked, as a total
// that is not its unit price times its quantity is.
TEST_F(LvExchangeTest, ABidsParentIsPricedOnItsSubDescriptionsAndAPriceOfItsOwnThatDisagreesIsMarked)
{
    const CString bid = PricedLvAsBid("parents.zlv", u"2.5");
    const CString parentId = Row(u"SELECT MIN(POS_ID) FROM Position WHERE POS_OverPosition_ID = -1");
    ASSERT_NE(parentId, CString(u"0"));
    const double parentQuantity =
        std::stod(Row(u"SELECT POS_Quantity FROM Position WHERE POS_ID = " + parentId).ToUtf8());
    const double subs =
        std::stod(Row(u"SELECT SUM(POS_Quantity) FROM Position WHERE POS_OverPosition_ID = " + parentId).ToUtf8());
    const double unitPrice = 2.5 * subs; // every position of the bid at 2.50
    ASSERT_GT(unitPrice, 0.0);

    struct Case
    {
        const char* what;
        std::function<void(CItemExchange& parent, CItemExchange& firstSub)> change;
        bool parentOffered;
        double parentUnitPrice; // where the parent is offered
        bool marked;
    };
    const Case cases[] = {
        {"as the bid came", [](CItemExchange&, CItemExchange&) {}, true, unitPrice, false},
        {"the parent's price left blank",
         [](CItemExchange& parent, CItemExchange&) {
             parent.Offered = 0;
             parent.EP = parent.GP = 0;
         },
         true, unitPrice, false},
        {"the parent's unit price otherwise", [](CItemExchange& parent, CItemExchange&) { parent.EP += 1; }, true,
         unitPrice, true},
        {"the parent's total otherwise", [](CItemExchange& parent, CItemExchange&) { parent.GP += 1; }, true, unitPrice,
         true},
        {"a sub-description left open, the parent blank",
         [](CItemExchange& parent, CItemExchange& sub) {
             parent.Offered = sub.Offered = 0;
             parent.EP = parent.GP = sub.EP = sub.GP = 0;
         },
         false, 0.0, false},
        {"a sub-description left open, the parent priced",
         [](CItemExchange&, CItemExchange& sub) {
             sub.Offered = 0;
             sub.EP = sub.GP = 0;
         },
         false, 0.0, true},
    };
    long bidder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddBidder(++bidder);
        std::unique_ptr<CLvProject> tree = ReadGaeb(bid.ToUtf8(), 0, 84);
        // The first parent of the file: the item before the first sub-description.
        CLvStructure* title = &tree->Root;
        while (title->Items.GetSize() == 0 && title->Children.GetSize() > 0)
            title = &title->Children[0];
        INT_PTR sub = 0;
        while (sub < title->Items.GetSize() && title->Items[sub].OverPositionId != 1)
            ++sub;
        ASSERT_TRUE(sub > 0 && sub < title->Items.GetSize());
        ASSERT_TRUE(title->Items[sub - 1].Offered);
        c.change(title->Items[sub - 1], title->Items[sub]);
        ASSERT_EQ(1, ImportTree(*tree, 1)) << Messages();

        const CString offer =
            CString::Formatted(u" FROM Offer WHERE OF_TD_ID = %ld AND OF_POS_ID = ", bidder) + parentId;
        const double subTotals = std::stod(
            Row(CString::Formatted(u"SELECT SUM(OF_GP) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE "
                                   u"OF_TD_ID = %ld AND POS_OverPosition_ID = ",
                                   bidder) +
                parentId)
                .ToUtf8());
        // Per unit what his sub-descriptions make (less the one left open), in all that times the parent's quantity.
        EXPECT_NEAR(std::stod(Row(u"SELECT OF_EP" + offer).ToUtf8()), subTotals, 0.005);
        EXPECT_NEAR(std::stod(Row(u"SELECT OF_GP" + offer).ToUtf8()), subTotals * parentQuantity, 0.005);
        if (c.parentOffered) {
            EXPECT_NEAR(subTotals, c.parentUnitPrice, 0.005);
        }
        EXPECT_EQ(Row(u"SELECT OF_Offered" + offer), CString(c.parentOffered ? u"True" : u"False"));
        EXPECT_EQ(Row(u"SELECT OF_GpError" + offer), CString(c.marked ? u"True" : u"False"));
        EXPECT_EQ(Row(u"SELECT OF_Error" + offer), CString(c.marked ? u"True" : u"False"));
        EXPECT_EQ(Row(CString::Formatted(u"SELECT TD_NotOffered FROM Tenderer WHERE TD_ID = %ld", bidder)),
                  CString(c.parentOffered ? u"False" : u"True"));
        EXPECT_EQ(Row(CString::Formatted(u"SELECT TD_Error FROM Tenderer WHERE TD_ID = %ld", bidder)),
                  CString(c.marked ? u"True" : u"False"));
    }

    // The comparison judges a parent by the same rule: one its sub-descriptions price whole is offered (also where
    // an earlier import left it open), one whose sub-description is open is open.
    Exec(u"UPDATE Offer SET OF_Offered = False WHERE OF_TD_ID = 2 AND OF_POS_ID = " + parentId);
    Exec(u"UPDATE Offer SET OF_Offered = True WHERE OF_TD_ID = 5 AND OF_POS_ID = " + parentId);
    ASSERT_EQ(1, m_pm->CalcPriceComparison(0, 1)) << Messages();
    EXPECT_EQ(Row(u"SELECT OF_Offered FROM Offer WHERE OF_TD_ID = 2 AND OF_POS_ID = " + parentId), CString(u"True"));
    EXPECT_EQ(Row(u"SELECT TD_NotOffered FROM Tenderer WHERE TD_ID = 2"), CString(u"False"));
    EXPECT_EQ(Row(u"SELECT OF_Offered FROM Offer WHERE OF_TD_ID = 5 AND OF_POS_ID = " + parentId), CString(u"False"));
    EXPECT_EQ(Row(u"SELECT TD_NotOffered FROM Tenderer WHERE TD_ID = 5"), CString(u"True"));
}

TEST_F(LvExchangeTest, ProjectRecordAndPrintFields)
{
    Exec(u"UPDATE Project SET PRJ_Name = 'Halle', PRJ_VAT = 0.19, PRJ_Net = 1000, PRJ_Date = #2024-05-17#, "
         u"PRJ_DeliveryDate = NULL, PRJ_Contract = '<html><body>Vertrag</body></html>', PRJ_City = 'Ulm'");
    Exec(u"UPDATE Address SET ADR_Name = 'Planer', ADR_ZIP = '89073', ADR_City = 'Ulm', ADR_State = 'D', "
         u"ADR_CustNo = 42 WHERE ADR_ID = 'PL'");
    CLvProject project;
    ASSERT_EQ(1, m_pm->GetProjectExchange(project));
    ASSERT_EQ(6, project.Addresses.GetSize());
    EXPECT_EQ(u"Vertrag", project.Contract);
    EXPECT_EQ(u"Ulm", project.Addresses[5].City);
    EXPECT_EQ(u"42", project.Addresses[0].CustNo);

    CStringArray names;
    CArray<COleVariant> values;
    ASSERT_EQ(1, m_pm->GetProjectPrintFields(names, values));
    const auto field = [&](const char16_t* name) -> CString {
        for (INT_PTR i = 0; i < names.GetSize(); ++i)
            if (names[i] == name)
                return LvTestText(values[i]);
        return u"<none>";
    };
    EXPECT_EQ(u"17.05.2024", field(u"PRJ_Date"));
    EXPECT_EQ(u"<none>", field(u"PRJ_DeliveryDate"));
    EXPECT_EQ(u"19", field(u"PRJ_VAT"));
    EXPECT_EQ(u"190", field(u"PRJ_VATAMOUNT"));
    EXPECT_EQ(u"1190", field(u"PRJ_GROSS"));
    EXPECT_EQ(u"D-89073 Ulm", field(u"ADR_LPO_PL"));
    EXPECT_EQ(u"Ulm", field(u"ADR_City_PR"));

    // A missing address row is a reported error, not a half-filled record.
    Exec(u"DELETE FROM Address WHERE ADR_ID = 'FH'");
    m_prompts->Answer(IDOK);
    EXPECT_EQ(0, m_pm->GetProjectExchange(project));
    EXPECT_EQ(0, project.Addresses.GetSize());
}

TEST_F(LvExchangeTest, MaterialRowsPerArticleAndTimeWithoutMergingUnnumberedPositions)
{
    LvFixtureSpec spec;
    spec.lose = 1;
    spec.tradesPerLos = 1;
    spec.titlesPerTrade = 1;
    spec.positionsPerTitle = 0;
    spec.tenderers = 0;
    ASSERT_TRUE(LvFixtureCreate(PathOf("rows.zlv"), spec));
    ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("rows.zlv")));
    // Producer, item number, time, quantity, parent.
    const char16_t* rows[] = {
        u"(1, 3, 1, 'A', 'P1', 0.5, 2, 0, 'St', 10)", u"(2, 3, 2, 'A', 'P1', 0.504, 1, 0, 'St', 5)",
        u"(3, 3, 3, 'B', 'P1', 0.5, 1, 0, 'St', 5)",  u"(4, 3, 4, 'A', 'P1', 0.6, 1, 0, 'St', 5)",
        u"(5, 3, 5, 'A', '', 1, 1, 0, 'St', 1)",      u"(6, 3, 6, 'A', '', 1, 1, 0, 'St', 1)",
        u"(7, 3, 7, 'A', 'P9', 0, 3, -1, 'St', 0)",   u"(8, 3, 8, 'A', 'P2', 1, 2, 7, 'St', 4)",
        u"(9, 3, 9, 'A', 'P3', 0, 1, 0, 'St', 4)"};
    for (const char16_t* row : rows)
        Exec(CString(u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Producer, POS_ItemNo, POS_Time, "
                     u"POS_Quantity, POS_OverPosition_ID, POS_Unit, POS_GP) VALUES ") +
             row);
    Exec(u"UPDATE Position SET POS_EP = 2 WHERE POS_ID = 8");
    CStringArray columns;
    CArray<CzanRowData> out;
    CString titles;
    ASSERT_EQ(1, m_pm->GetPositionPrintRows(columns, out, 0, titles));
    CString text;
    for (INT_PTR r = 0; r < out.GetSize(); ++r) {
        for (INT_PTR c = 0; c < out[r].GetSize(); ++c)
            if (c == 0 || c == 1 || c == 4 || c == 6 || c == 8)
                text += LvTestText(out[r][c]) + (c == 8 ? u"\n" : u"|");
    }
    // P1 of A at 0.50 twice (merged), P1 of B apart, P1 at 0.60 apart, two unnumbered positions apart, the
    // sub-position counted with its parent's quantity 3 (its total that of the 6 it stands for: 6 x 2); the
    // position without time gives no row.
    EXPECT_EQ(u"A|P1|3|1.504|15\nB|P1|1|0.5|5\nA|P1|1|0.6|5\nA||1|1|1\nA||1|1|1\nA|P2|6|6|12\n", text);
    EXPECT_NEAR(0.5 * 2 + 0.504 + 0.5 + 0.6 + 1 + 1 + 6, m_pm->GetTotalAssemblyTime(), 1e-9);
    EXPECT_FALSE(titles.IsEmpty());
}

// A manager whose bidder management makes the new bidder with an empty offer row per position.
class CBidderMakingManager : public CLVPersistanceManager
{
protected:
    long AddOfferTenderer(const CString& name) override
    {
        CDaoDatabase& db = *GetDatabase();
        db.Execute(u"INSERT INTO Tenderer (TD_ID, TD_Name, TD_Print, TD_InCircle, TD_Order) VALUES (7, 'x', True, "
                   u"True, 7)",
                   dbFailOnError);
        CDaoRecordset rs(&db);
        rs.Open(dbOpenDynaset, u"SELECT TD_Name FROM Tenderer WHERE TD_ID = 7", 0);
        rs.Edit();
        rs.SetFieldValue(u"TD_Name", COleVariant(name));
        rs.Update();
        rs.Close();
        db.Execute(u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID) SELECT 7, ST_ID FROM Structure", dbFailOnError);
        db.Execute(u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID, OF_Quantity, OF_EP, OF_GP) SELECT 7, POS_ID, "
                   u"POS_Quantity, 0, 0 FROM Position",
                   dbFailOnError);
        return 7;
    }
};

TEST_F(LvExchangeTest, ABidForANewBidderGoesToThatBidderOnly)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 4;
    ASSERT_TRUE(LvFixtureCreate(PathOf("new bidder.zlv"), spec));
    m_pm = std::make_unique<CBidderMakingManager>();
    m_pm->Init(nullptr);
    ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("new bidder.zlv")));
    Exec(u"UPDATE Position SET POS_EP = POS_ID + 0.5, POS_GP = POS_Quantity * (POS_ID + 0.5)");
    m_pm->CalcStructureSums(TRUE);
    const CString bid = PathOf("new.D84");
    ASSERT_TRUE(WriteGaeb(bid, 84));
    AddBidder(1); // current before the import
    std::unique_ptr<CLvProject> tree = ReadGaeb(bid.ToUtf8(), 0, 84);
    tree->Addresses.SetSize(4);
    tree->Addresses[3].Name = u"Neu O'Brien GmbH";
    ASSERT_EQ(1, ImportTree(*tree, 1, 1)) << Messages();
    EXPECT_EQ(7, m_pm->GetCurrentTendererID());
    EXPECT_EQ(CString(u"Neu O'Brien GmbH"), Row(u"SELECT TD_Name FROM Tenderer WHERE TD_ID = 7"));
    EXPECT_EQ(CString(u"0"), Row(u"SELECT SUM(OF_EP) FROM Offer WHERE OF_TD_ID = 1"))
        << "nothing lands at the bidder that was current before";
    EXPECT_EQ(CString(u"0"), Row(u"SELECT COUNT(*) FROM Offer INNER JOIN Position ON OF_POS_ID = POS_ID WHERE "
                                 u"OF_TD_ID = 7 AND POS_Action <> 'X' AND ABS(OF_EP - POS_EP) > 0.001"));
}

// A bid read in as a new LV makes its bidder the LV's contractor; the LV, written as a D81 or a request for offer
// (D83), goes to every bidder and names none: no record 04. Written as a bid it names him.
TEST_F(LvExchangeTest, AnLvOrARequestWrittenAfterABidNamesNoContractor)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 4;
    ASSERT_TRUE(LvFixtureCreate(PathOf("bieter.zlv"), spec));
    ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("bieter.zlv")));
    Exec(u"UPDATE Address SET ADR_Name = 'Cora Bua Haustechnik' WHERE ADR_ID = 'AN'");
    const CString bid = PathOf("bieter.D84");
    ASSERT_TRUE(WriteGaeb(bid, 84));
    const std::vector<std::string> named = {"04Cora Bua Haustechnik"};
    ASSERT_EQ(Records(bid.ToUtf8(), {"04"}), named);

    m_pm = std::make_unique<CLVPersistanceManager>();
    m_pm->Init(nullptr);
    ASSERT_EQ(1, m_pm->NewWorkspace(nullptr));
    std::unique_ptr<CLvProject> tree = ReadGaeb(bid.ToUtf8(), 0, 84);
    ASSERT_EQ(1, ImportTree(*tree, 0)) << Messages();
    ASSERT_EQ(CString(u"Cora Bua Haustechnik"), Row(u"SELECT ADR_Name FROM Address WHERE ADR_ID = 'AN'"));
    for (const int phase : {81, 83, 84}) {
        const CString out = PathOf(CString::Formatted(u"again.D%d", phase).ToUtf8().c_str());
        ASSERT_TRUE(WriteGaeb(out, phase)) << phase;
        EXPECT_EQ(Records(out.ToUtf8(), {"04"}), phase == 84 ? named : std::vector<std::string>()) << phase;
        EXPECT_EQ(Records(out.ToUtf8(), {"03"}).size(), 1u) << phase;
    }
}

// A delivery date the project does not have ("Abgabe bis" unticked, the picker still holding a day) goes out in
// no file, as it is in no print; ticked, the request names it with its time.
TEST_F(LvExchangeTest, ARequestNamesTheDeliveryDateOnlyWhereTheProjectHasOne)
{
    LvFixtureSpec spec;
    spec.tenderers = 0;
    spec.positionsPerTitle = 2;
    ASSERT_TRUE(LvFixtureCreate(PathOf("abgabe.zlv"), spec));
    ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("abgabe.zlv")));
    Exec(u"UPDATE Project SET PRJ_DeliveryDate = #2027-03-05#, PRJ_DeliveryTime = #1899-12-30 10:30:00#");
    for (const bool ticked : {false, true}) {
        m_pm->SetProjectFlags(0x80000, ticked ? 0 : 0x80000);
        CLvProject project;
        ASSERT_EQ(1, m_pm->GetProjectExchange(project));
        EXPECT_EQ(project.DeliveryDate.GetStatus() == COleDateTime::valid, ticked);
        const CString out = PathOf(ticked ? "mit.D83" : "ohne.D83");
        ASSERT_TRUE(WriteGaeb(out, 83));
        const std::vector<std::string> head = Records(out.ToUtf8(), {"01"});
        ASSERT_EQ(head.size(), 1u);
        const std::string deadline = head[0].size() > 50 ? head[0].substr(50, 13) : std::string();
        EXPECT_EQ(deadline, ticked ? "05.03.2710:30" : std::string()) << ticked;
    }
}

#ifdef LVTOOL_PROGRAM
TEST_F(LvExchangeTest, LvtoolImportsExportsAndReadsABidBack)
{
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    std::string out;
    LvFixtureSpec spec;
    spec.tenderers = 2;
    spec.positionsPerTitle = 4;
    ASSERT_TRUE(LvFixtureCreate(PathOf("tool.zlv"), spec));
    const std::string lv = "'" + PathOf("tool.zlv").ToUtf8() + "'";
    const std::string d83 = "'" + PathOf("tool.D83").ToUtf8() + "'";
    const std::string d84 = "'" + PathOf("tool.D84").ToUtf8() + "'";
    ASSERT_EQ(0, LvRunProgram(tool + "export " + lv + " " + d83, out));
    ASSERT_EQ(0, LvRunProgram(tool + "import " + d83 + " '" + PathOf("again.zlv").ToUtf8() + "'", out));
    std::string treeA, treeB;
    ASSERT_EQ(0, LvRunProgram(tool + "tree " + lv, treeA));
    ASSERT_EQ(0, LvRunProgram(tool + "tree '" + PathOf("again.zlv").ToUtf8() + "'", treeB));
    // The same nodes (numbers and kinds; names lose what the DOS character set lacks, positions may be split into
    // their sub-positions).
    const auto shape = [](const std::string& tree) {
        std::string s;
        std::istringstream in(tree);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("total", 0) != 0)
                s += line.substr(0, line.find('\t', line.find('\t') + 1)) + "\n";
        return s;
    };
    EXPECT_EQ(shape(treeA), shape(treeB));

    // The bid of bidder B read back into bidder A.
    ASSERT_EQ(0, LvRunProgram(tool + "export " + lv + " " + d84 + " --bidder 'Bieter B GmbH'", out));
    ASSERT_EQ(0, LvRunProgram(tool + "import-offer " + lv + " " + d84 + " --bidder 'Bieter A GmbH'", out));
    // Every unit price as B offered it; a parent's is what A's sub-positions now make (the generated bid of B
    // gives its parents prices of their own).
    EXPECT_EQ(u"0", ReadText(PathOf("tool.zlv"), u"COUNT(*)",
                             u"(Offer a INNER JOIN Offer b ON a.OF_POS_ID = b.OF_POS_ID) INNER JOIN Position ON "
                             u"a.OF_POS_ID = POS_ID",
                             u"a.OF_TD_ID = 1 AND b.OF_TD_ID = 2 AND POS_OverPosition_ID >= 0 AND ABS(a.OF_EP - "
                             u"b.OF_EP) > 0.001"));
    EXPECT_EQ(u"0", ReadText(PathOf("tool.zlv"), u"COUNT(*)", u"Offer p INNER JOIN Position ON p.OF_POS_ID = POS_ID",
                             u"p.OF_TD_ID = 1 AND POS_OverPosition_ID = -1 AND ABS(p.OF_EP - (SELECT SUM(s.OF_GP) "
                             u"FROM Offer s INNER JOIN Position u ON s.OF_POS_ID = u.POS_ID WHERE s.OF_TD_ID = 1 AND "
                             u"u.POS_OverPosition_ID = POS_ID)) > 0.001"));
    // A bidder the LV does not have yet is made under that name when asked for.
    ASSERT_EQ(0, LvRunProgram(tool + "import-offer " + lv + " " + d84 + " --new-bidder --bidder 'Neu GmbH'", out));
    EXPECT_EQ(CString(u"1"), ReadText(PathOf("tool.zlv"), u"COUNT(*)", u"Tenderer", u"TD_Name = 'Neu GmbH'"));
    EXPECT_EQ(1, LvRunProgram(tool + "import-offer " + lv + " '" + PathOf("missing.D84").ToUtf8() + "'", out));
    EXPECT_EQ(2, LvRunProgram(tool + "export " + lv, out));
}

// A refused GAEB file says why on lvtool's refusal line: its first error in German with its line, not only in the
// log. A line of white space only (a tab) is passed over as an empty one is, and the warnings lvtool lists read
// without a raw tab.
TEST_F(LvExchangeTest, LvtoolSaysWhyAGaebFileIsRefusedAndPassesOverWhiteLines)
{
    const std::string tool = "'" + std::string(LVTOOL_PROGRAM) + "' ";
    auto lines = [](const std::string& name) {
        std::ifstream in(testsupport::SourceDir() + "/tests/exchange/formats/fixtures/" + name, std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line + "\n");
        return out;
    };
    auto write = [&](const char* name, const std::vector<std::string>& content) {
        std::string bytes;
        for (const std::string& line : content)
            bytes += line;
        const std::string path = PathOf(name).ToUtf8();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    const std::vector<std::string> d83 = lines("titles.d83");
    const std::vector<std::string> d84 = lines("bid.d84");
    ASSERT_GT(d83.size(), 25u);
    ASSERT_GT(d84.size(), 12u);

    std::vector<std::string> cut = d83;
    cut[14] = "26   Vorbe\r\n"; // line 15, a record of 10 characters
    std::vector<std::string> foreign = d83;
    foreign[19][0] = 'Z';
    foreign[19][1] = 'Z';
    std::vector<std::string> cutBid = d84;
    cutBid[9] = cutBid[9].substr(0, 20) + "\r\n";
    const struct
    {
        const char* name;
        std::vector<std::string> content;
        const char* command;
        const char* why;
    } cases[] = {
        {"cut.d83", cut, "import", "Fehler in Zeile 15: Satz unvollständig: 10 statt 80 Zeichen"},
        {"foreign.d83", foreign, "import", "Fehler in Zeile 20: Unbekannte Satzart 'ZZ'"},
        {"cut.d84", cutBid, "import-offer", "Fehler in Zeile 10: Satz unvollständig: 20 statt 80 Zeichen"},
    };
    LvFixtureSpec spec;
    spec.tenderers = 1;
    ASSERT_TRUE(LvFixtureCreate(PathOf("bids.zlv"), spec));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.content);
        const std::string command = std::string(c.command) == "import"
                                        ? tool + "import '" + file + "' '" + PathOf("out.zlv").ToUtf8() + "' --yes"
                                        : tool + "import-offer '" + PathOf("bids.zlv").ToUtf8() + "' '" + file +
                                              "' --new-bidder --bidder 'Neu GmbH' --yes";
        std::string out;
        EXPECT_EQ(testsupport::RunCommand(command + " 2>&1", out), 1) << out;
        EXPECT_NE(out.find("lvtool: " + file + ": Die Datei wurde nicht eingelesen: " + c.why + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find('\t'), std::string::npos) << out;
    }

    // A bid given to the import is named as what it is, with the command that reads it.
    {
        std::string out;
        const std::string bid = write("angebot.d84", d84);
        EXPECT_EQ(testsupport::RunCommand(tool + "import '" + bid + "' '" + PathOf("bid.zlv").ToUtf8() + "' 2>&1", out),
                  1);
        EXPECT_NE(out.find("import-offer"), std::string::npos) << out;
    }

    // A line of a tab (and one of blanks and a tab) in the file: read as without it. A record the phase does not
    // take is listed as a warning with its line, without a raw tab.
    std::vector<std::string> white = d83;
    white.insert(white.begin() + 20, "\t\r\n");
    white.insert(white.begin() + 12, "  \t \r\n");
    std::vector<std::string> plain = d83;
    std::string contractor = d83[9];
    contractor[1] = '4';
    white.insert(white.begin() + 10, contractor);
    plain.insert(plain.begin() + 10, contractor);
    std::string out, plainOut;
    ASSERT_EQ(testsupport::RunCommand(tool + "import '" + write("plain.d83", plain) + "' '" +
                                          PathOf("plain.zlv").ToUtf8() + "' --yes 2>&1",
                                      plainOut),
              0)
        << plainOut;
    EXPECT_NE(plainOut.find("Warnung: Zeile 11, Satz 4 in GAEB 83"), std::string::npos) << plainOut;
    EXPECT_EQ(plainOut.find('\t'), std::string::npos) << plainOut;
    ASSERT_EQ(testsupport::RunCommand(tool + "import '" + write("white.d83", white) + "' '" +
                                          PathOf("white.zlv").ToUtf8() + "' --yes 2>&1",
                                      out),
              0)
        << out;
    EXPECT_NE(out.find("Warnung: Zeile 11, Satz 4 in GAEB 83"), std::string::npos) << out;
    std::string treeWhite, treePlain;
    ASSERT_EQ(0, LvRunProgram(tool + "positions '" + PathOf("white.zlv").ToUtf8() + "'", treeWhite));
    ASSERT_EQ(0, LvRunProgram(tool + "positions '" + PathOf("plain.zlv").ToUtf8() + "'", treePlain));
    EXPECT_EQ(treeWhite, treePlain);
}

// A stray DOS end-of-file byte behind a record's 80 columns, in what the reader passes over, ends nothing: the file
// is read to its end, and its LV written back is that of the sound file. The same byte inside the 80 columns is
// refused with its line. A D83 with no position at all is refused (status 1) and makes no LV.
TEST_F(LvExchangeTest, LvtoolReadsPastAStrayEndOfFileByteAndRefusesAD83WithoutPositions)
{
    const std::string tool = "'" + std::string(LVTOOL_PROGRAM) + "' ";
    auto lines = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line + "\n");
        return out;
    };
    auto write = [&](const std::string& name, const std::vector<std::string>& content) {
        std::string bytes;
        for (const std::string& line : content)
            bytes += line;
        const std::string path = PathOf(name.c_str()).ToUtf8();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // The summary line of an import, and the D83 of the LV it made.
    auto import = [&](const std::string& file, const std::string& lv, std::string& exported) {
        std::string out;
        const int rc = testsupport::RunCommand(tool + "import '" + file + "' '" + lv + "' --yes 2>&1", out);
        if (rc == 0) {
            std::string ignored;
            EXPECT_EQ(0, testsupport::RunCommand(tool + "export '" + lv + "' '" + lv + ".D83' --phase 83 --yes 2>&1",
                                                 ignored))
                << ignored;
            exported = LvReadBytes(lv + ".D83");
        }
        return std::make_pair(rc, out);
    };
    std::vector<std::string> files = {testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83"};
    if (const std::string outside = testsupport::OutsideFixtures(); !outside.empty())
        for (const char* name : {"LV_Los01.D83", "LV_Los02.D83", "Sample-2024-06-30_Result.d83"})
            files.push_back(outside + "/gaeb90/" + name);
    int n = 0;
    for (const std::string& source : files) {
        SCOPED_TRACE(source);
        const std::vector<std::string> sound = lines(source);
        ASSERT_GT(sound.size(), 8u);
        const std::string tag = std::to_string(++n);
        std::string soundD83, strayD83, ignored;
        const std::string soundLv = PathOf(("sound" + tag + ".zlv").c_str()).ToUtf8();
        const auto clean = import(write("sound" + tag + ".d83", sound), soundLv, soundD83);
        ASSERT_EQ(clean.first, 0) << clean.second;
        const size_t at = clean.second.find("eingelesen: ");
        ASSERT_NE(at, std::string::npos) << clean.second;
        // Its counts of nodes and positions (the stray bytes' lines are noted, so the messages are more).
        const std::string summary = clean.second.substr(at, clean.second.find(" Textpositionen", at) - at);
        ASSERT_EQ(summary.find(" 0 Positionen"), std::string::npos) << summary;
        // The byte behind column 80 of the project record and of a line in the middle, with more behind it.
        size_t project = 0;
        while (project < sound.size() && sound[project].compare(0, 2, "01") != 0)
            ++project;
        ASSERT_LT(project, sound.size());
        std::vector<std::string> stray = sound;
        for (size_t line : {project, sound.size() / 2}) {
            std::string& l = stray[line];
            const size_t end = l.find_first_of("\r\n");
            ASSERT_GE(end, 80u) << l;
            l.insert(80, "\x1A\x1A" + std::string(4, 'x'));
        }
        const std::string strayLv = PathOf(("stray" + tag + ".zlv").c_str()).ToUtf8();
        const auto read = import(write("stray" + tag + ".d83", stray), strayLv, strayD83);
        EXPECT_EQ(read.first, 0) << read.second;
        EXPECT_NE(read.second.find(summary), std::string::npos) << read.second;
        EXPECT_EQ(strayD83, soundD83) << "the LV read past the stray byte is the sound file's";

        // Inside the 80 columns it ends the line there: refused, naming the line.
        std::vector<std::string> inside = sound;
        inside[project] = inside[project].substr(0, 30) + "\x1A" + inside[project].substr(31);
        const std::string lv = PathOf(("inside" + tag + ".zlv").c_str()).ToUtf8();
        const auto refused = import(write("inside" + tag + ".d83", inside), lv, ignored);
        EXPECT_EQ(refused.first, 1) << refused.second;
        EXPECT_NE(refused.second.find("Zeile " + std::to_string(project + 1)), std::string::npos)
            << refused.second;
        EXPECT_FALSE(std::filesystem::exists(lv));
    }

    // Header, project and end record only, with the end-of-file byte of old DOS programs: no position, no LV.
    const std::vector<std::string> sound = lines(files[0]);
    std::vector<std::string> empty;
    for (const std::string& l : sound)
        if (l.compare(0, 2, "00") == 0 || l.compare(0, 2, "01") == 0 || l.compare(0, 2, "99") == 0)
            empty.push_back(l);
    empty.push_back("\x1A");
    const std::string lv = PathOf("empty.zlv").ToUtf8();
    std::string ignored;
    const auto none = import(write("empty.d83", empty), lv, ignored);
    EXPECT_EQ(none.first, 1) << none.second;
    EXPECT_NE(none.second.find("Die Datei wurde nicht eingelesen: Fehler: Die zu importierende Datei enthält keine "
                               "Positionen"),
              std::string::npos)
        << none.second;
    EXPECT_EQ(none.second.find("eingelesen: 0"), std::string::npos) << none.second;
    EXPECT_FALSE(std::filesystem::exists(lv));
}

// A D83 in the Windows set read without --windows: lvtool recognises the set, says which it read in, and the LV
// holds the texts as the file has them: its D83 in the Windows set has the file's records, and its positions are
// those of the same file in the DOS set.
TEST_F(LvExchangeTest, LvtoolRecognisesAD83InTheWindowsCharacterSet)
{
    const std::string tool = "'" + std::string(LVTOOL_PROGRAM) + "' ";
    const std::string dosFile = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/titles.d83";
    const std::string dosBytes = LvReadBytes(dosFile);
    const std::string windowsFile = PathOf("windows.d83").ToUtf8();
    std::ofstream(windowsFile, std::ios::binary) << StringToCodePage(1252, CodePageToString(850, dosBytes));
    ASSERT_NE(LvReadBytes(windowsFile), dosBytes) << "the fixture has umlauts";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(tool + "import '" + windowsFile + "' '" + PathOf("w.zlv").ToUtf8() +
                                          "' --yes 2>&1",
                                      out),
              0)
        << out;
    EXPECT_NE(out.find("Gelesen im Windows-Zeichensatz (Codepage 1252), erkannt an den Zeichen der Datei (gewählt war "
                       "der DOS-Zeichensatz (Codepage 850))\n"),
              std::string::npos)
        << out;
    // Said once, as the program's message says it.
    const std::string said = "lvtool: Die Datei ist im Windows-Zeichensatz (Codepage 1252) geschrieben";
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(out.find("Windows-Zeichensatz (Codepage 1252) geschrieben", out.find(said) + said.size()),
              std::string::npos)
        << out;
    ASSERT_EQ(testsupport::RunCommand(tool + "import '" + dosFile + "' '" + PathOf("d.zlv").ToUtf8() + "' --yes 2>&1",
                                      out),
              0)
        << out;
    std::string windowsPositions, dosPositions;
    ASSERT_EQ(0, LvRunProgram(tool + "positions '" + PathOf("w.zlv").ToUtf8() + "'", windowsPositions));
    ASSERT_EQ(0, LvRunProgram(tool + "positions '" + PathOf("d.zlv").ToUtf8() + "'", dosPositions));
    EXPECT_EQ(windowsPositions, dosPositions);
    EXPECT_NE(windowsPositions.find("einschließlich"), std::string::npos) << windowsPositions;
    const std::string back = PathOf("back.d83").ToUtf8();
    ASSERT_EQ(0, LvRunProgram(tool + "export '" + PathOf("w.zlv").ToUtf8() + "' '" + back +
                                  "' --phase 83 --windows --yes",
                              out))
        << out;
    EXPECT_EQ(Records(back, {"01", "12", "21", "25"}), Records(windowsFile, {"01", "12", "21", "25"}));
}

// A D81 in the DOS set with two titles and no position, whose only character above 127 is the "³" of "m³/h" (the
// Windows set's "ü"): lvtool imports its outline as an LV, read in the DOS set as chosen, the other reading named.
TEST_F(LvExchangeTest, AD81OfTitlesWithoutPositionsImportsItsOutlineInTheChosenSet)
{
    std::string where;
    if (testsupport::RunCommand("command -v sqlite3", where) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    const std::string tool = "'" + std::string(LVTOOL_PROGRAM) + "' ";
    const std::string file = testsupport::SourceDir() + "/tests/exchange/formats/fixtures/outline.d81";
    const std::string lv = PathOf("outline.zlv").ToUtf8();
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(tool + "import '" + file + "' '" + lv + "' --yes 2>&1", out), 0) << out;
    EXPECT_NE(out.find("Gelesen im DOS-Zeichensatz (Codepage 850), wie gewählt"), std::string::npos) << out;
    EXPECT_NE(out.find("im Windows-Zeichensatz (Codepage 1252) lautete dieselbe Stelle \"mü/h\""), std::string::npos)
        << out;
    std::string titles;
    ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + lv + "' \"SELECT ST_Name FROM Structure ORDER BY ST_ID\"", titles), 0);
    EXPECT_EQ(titles, "Abluft 1200 m³/h\nZuluft 800 m³/h\n");
    std::string positions;
    ASSERT_EQ(testsupport::RunCommand("sqlite3 '" + lv + "' \"SELECT COUNT(*) FROM Position\"", positions), 0);
    EXPECT_EQ(positions, "0\n");
}

// The shape of a GAEB file as a list: a token for each lot, range and position record ("10", "11", "21", "24", "31",
// "33") and for each text block "20:" with the words of its lines, in file order. The block our writer opens a file
// with is left out, and so is any numbering (and the end record, which a real file may lack).
std::vector<std::string> BlockShape(const std::string& path)
{
    std::vector<std::string> shape;
    std::ifstream in(path, std::ios::binary);
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string type = line.substr(0, 2);
        if (inBlock && type == "26") {
            std::istringstream words(line.substr(2, 70));
            for (std::string word; words >> word;)
                shape.back() += " " + word;
            if (shape.back().rfind("20: 0 erzeugt mit", 0) == 0)
                shape.pop_back(), inBlock = false;
            continue;
        }
        inBlock = type == "20";
        if (inBlock)
            shape.push_back("20:");
        else if (type == "10" || type == "11" || type == "21" || type == "24" || type == "31" || type == "33")
            shape.push_back(type);
    }
    return shape;
}

long CountOf(const std::vector<std::string>& shape, const std::string& start)
{
    return std::count_if(shape.begin(), shape.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

// Text blocks of a contract LV through lvtool as a user runs it: nine blocks before the first range (one with an
// empty line, one empty), eight after the trade's name, one in a title, two after the trade's titles and one
// before the end. The LV keeps every one, and its D83 and D81 have the same blocks with the same words at the same
// places, and the same short and long texts; the real files keep theirs as well.
TEST_F(LvExchangeTest, LvtoolKeepsEveryTextBlockInItsPlaceThroughAnLv)
{
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    std::vector<std::string> files = {testsupport::SourceDir() + "/tests/lv/data/fixtures/text-blocks.d83"};
    const std::string folder = testsupport::OutsideFixtures();
    if (!folder.empty())
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/gaeb90"))
            if (entry.path().extension() == ".D83" || entry.path().extension() == ".d83")
                files.push_back(entry.path().string());
    for (const std::string& in : files) {
        SCOPED_TRACE(in);
        const std::vector<std::string> shape = BlockShape(in);
        const std::string lv = "'" + PathOf("blocks.zlv").ToUtf8() + "'";
        std::filesystem::remove(PathOf("blocks.zlv").ToUtf8());
        std::string out;
        ASSERT_EQ(0, LvRunProgram(tool + "import '" + in + "' " + lv, out)) << out;
        for (const char* phase : {"83", "81"}) {
            SCOPED_TRACE(phase);
            const std::string written = PathOf(std::string(phase) == "83" ? "blocks.D83" : "blocks.D81").ToUtf8();
            std::filesystem::remove(written);
            ASSERT_EQ(0, LvRunProgram(tool + "export " + lv + " '" + written + "' --phase " + phase, out)) << out;
            EXPECT_EQ(shape, BlockShape(written));
            // Short texts as the file has them, and the long texts word for word.
            EXPECT_EQ(Records(in, {"25"}), Records(written, {"25"}));
            EXPECT_EQ(LongTextWords(in), LongTextWords(written));
        }
        if (in != files[0])
            continue;
        // A short text laid over the start of a long text that differs from it in a blank leaves the long text as
        // it is: 1/2" is not 1/2 ".
        EXPECT_EQ(CString(u"Auslaufventil 1/2\"\r\nAuslaufventil 1/2 \" mit Schlauchverschraubung\r\nreinigen und "
                          u"entkalken."),
                  ReadText(PathOf("blocks.zlv"), u"POS_Description", u"Position", u"POS_Position = '0020' AND "
                                                                                   u"POS_Quantity = 12"));
        // The fixture: 21 blocks, nine of them before the first range and eight right after the trade's name.
        EXPECT_EQ(21, CountOf(shape, "20:"));
        const auto firstRange = std::find(shape.begin(), shape.end(), "11");
        EXPECT_EQ(9, std::count_if(shape.begin(), firstRange, [](const std::string& t) { return t.rfind("20:", 0) == 0; }));
        EXPECT_EQ(8, std::count_if(firstRange + 1, std::find(firstRange + 1, shape.end(), "11"),
                                   [](const std::string& t) { return t.rfind("20:", 0) == 0; }));
        EXPECT_EQ(CString(u"2 Vertragszeitraum\r\nDer Vertrag beginnt am 01.04.2026 und läuft\r\nzwei Jahre.\r\n \r\n"
                          u"Er verlängert sich um je ein Jahr, wenn keine\r\nSeite drei Monate vorher kündigt."),
                  GaebSplitBlocks(ReadText(PathOf("blocks.zlv"), u"PRJ_PreText", u"Project").View()).at(2));
    }
}

TEST_F(LvExchangeTest, LvtoolPassesAD83OnWithItsShortTextsAndMakesABidderOfItsBid)
{
    const std::string tool = std::string(LVTOOL_PROGRAM) + " ";
    std::string out;
    const std::string in = testsupport::SourceDir() + "/tests/lv/data/fixtures/return-shapes.d83";
    const std::string lv = "'" + PathOf("return.zlv").ToUtf8() + "'";
    const std::string d83 = PathOf("return.D83").ToUtf8();
    const std::string d84 = PathOf("return.D84").ToUtf8();
    // The tool takes the program's settings (two short-text lines unless set), the client's short texts win.
    ASSERT_EQ(0, LvRunProgram(tool + "import '" + in + "' " + lv, out)) << out;
    ASSERT_EQ(0, LvRunProgram(tool + "export " + lv + " '" + d83 + "' --phase 83", out)) << out;
    EXPECT_EQ(Records(in, {"03", "25"}), Records(d83, {"03", "04", "25"})); // a request names no contractor
    EXPECT_EQ(LongTextWords(in), LongTextWords(d83));
    // The bid made from it names the file's contractor and comes back as a new bidder of that name.
    ASSERT_EQ(0, LvRunProgram(tool + "export " + lv + " '" + d84 + "' --phase 84", out)) << out;
    EXPECT_EQ(Records(in, {"03", "04"}), Records(d84, {"03", "04"}));
    ASSERT_EQ(0, LvRunProgram(tool + "import-offer " + lv + " '" + d84 + "' --new-bidder", out)) << out;
    EXPECT_EQ(CString(u"1"), ReadText(PathOf("return.zlv"), u"COUNT(*)", u"Tenderer",
                                      u"TD_Name = 'Wärmetechnik Özdemir & Söhne GmbH'"));
    // A bid that names no contractor cannot make one.
    std::ifstream bid(d84, std::ios::binary);
    std::ofstream nameless(PathOf("nameless.D84").ToUtf8(), std::ios::binary);
    for (std::string line; std::getline(bid, line);)
        if (line.compare(0, 2, "04") != 0)
            nameless << line << "\n";
    nameless.close();
    EXPECT_EQ(1, LvRunProgram(tool + "import-offer " + lv + " '" + PathOf("nameless.D84").ToUtf8() + "' --new-bidder",
                              out));
}
#endif

} // namespace
