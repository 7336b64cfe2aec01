// Writers for other programs on trees made here: the item list's lines and character sets, the UniPlus line pairs,
// UGL records with their widths, cuts and refused numbers read back through the control listing, the spreadsheet
// export's failures and its end at the user's Escape, and the rules of the export pages.
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "automation/OleDispatch.h"
#include "exchange/formats/ExcelIO.h"
#include "exchange/formats/TextExport.h"
#include "exchange/formats/UglExport.h"
#include "exchange/model/Travex.h"
#include "exchange/model/TreeWalker.h"
#include "win32/CodePage.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

CItemExchange Item(const char16_t* position, double quantity, const char16_t* text)
{
    CItemExchange item;
    item.Position = position;
    item.Quantity = quantity;
    item.Unit = u"St";
    item.Description = text;
    return item;
}

// One title with the items.
CLvProject Project(std::initializer_list<CItemExchange> items)
{
    CLvProject p;
    p.Root.Level = 0;
    p.ProjectNo = u"P-1";
    p.Currency = u"EUR";
    CLvStructure title;
    title.Level = 3;
    title.Number = u"01";
    for (const CItemExchange& item : items)
        title.Items.Add(item);
    p.Root.Children.Add(title);
    p.Root.CheckStructure();
    return p;
}

class ExportWriters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("writers");
        CTravex::Initialize(CString::FromUtf8(m_dir), u"Tenvaro LV", nullptr, nullptr, u"Software\\WriterTest");
    }
    std::string m_dir;
};

TEST_F(ExportWriters, ItemListLinesNumbersAndCharacterSets)
{
    CItemExchange a = Item(u"1", 1234.5, u"Rohr \"DN 20\"\r\nverzinkt");
    a.Producer = u"Müller";
    a.ItemNo = u"4711";
    a.CostType = u"410";
    a.EP = 12.3;
    CItemExchange b = Item(u"2", -0.5, u"Rückbau");
    CLvStructure node;
    node.Items.Add(a);
    node.Items.Add(b);
    CItemListExportDlg page;
    page.Text5 = u"EUR";
    for (int oem : {0, 1}) {
        page.Flag = oem;
        page.FilePath = CString::FromUtf8(m_dir + "/liste" + std::to_string(oem) + ".txt");
        ASSERT_TRUE(WriteItemListText(&page, &node, 1));
        const std::string text = Read(page.FilePath.ToUtf8());
        const std::string ue = oem ? "\x81" : "\xFC"; // "ü" in cp850 and cp1252
        EXPECT_EQ(text, "Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/EUR\r\n"
                        "1.234,50\t\"St\"\t\"M" + ue + "ller\"\t\"4711\"\t\"Rohr \"DN 20\"\nverzinkt\"\t\"410\"\t12,30\r\n"
                        "-0,50\t\"St\"\t\"\"\t\"\"\t\"R" + ue + "ckbau\"\t\"\"\t0,00\r\n");
    }
    CLvStructure empty;
    ASSERT_TRUE(WriteItemListText(&page, &empty, 1));
    EXPECT_EQ(Read(page.FilePath.ToUtf8()), "Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/EUR\r\n");
}

TEST_F(ExportWriters, ItemListDescriptionsAreTheirPageBytesWithEachCrLfClosedUp)
{
    // Line ends and characters outside ASCII before, inside and after runs of eight units, a pair of units, a
    // lone surrogate, characters one page lacks.
    const std::u16string texts[] = {u"",
                                    u"\r\n",
                                    u"\r",
                                    u"abc\r",
                                    u"\r\r\n\n\r",
                                    u"abcdefg\r\nhijklmno\r\npqrstuvwxyz",
                                    u"abcdefgh\r\n",
                                    u"abcdefgü\r\nabcdefghü",
                                    u"ü\r\nabcdefghijklmnop\rq",
                                    u"Maß-€ Łó😀\r\nÜber\r\r\n12345678901234567890",
                                    std::u16string(u"abcdefgh\xD800\r\nx\xDC00y"),
                                    u"€€€€€€€€€€€€€€€€€\r\n€"};
    const std::string header = "Menge\tEinheit\tHersteller\tArtikel\tBeschreibung\tKostengruppe\tEP/EUR\r\n";
    for (UINT page : {850u, 1252u}) {
        for (const std::u16string& text : texts) {
            CItemExchange item = Item(u"1", 1, u"");
            item.Description = CString(text);
            CArray<const CItemExchange*> items;
            items.Add(&item);
            std::string description = StringToCodePage(page, item.Description);
            for (size_t at = description.find("\r\n"); at != std::string::npos; at = description.find("\r\n", at))
                description.erase(at, 1);
            EXPECT_EQ(BuildItemListBytes(u"EUR", items, page),
                      header + "1,00\t\"St\"\t\"\"\t\"\"\t\"" + description + "\"\t\"\"\t0,00\r\n")
                << page << " " << item.Description.ToUtf8();
        }
    }
}

TEST_F(ExportWriters, ItemRunsFollowTheWalkOfAnyTree)
{
    // Trees with levels a walk refuses (children not below their parent, non-node levels, roots of any level a
    // file may hold), parents left stale: the runs give the walker's items after CheckStructure, in its order.
    std::mt19937 rng(53);
    const std::function<void(CLvStructure&, int)> grow = [&](CLvStructure& node, int depth) {
        const int children = depth < 3 ? static_cast<int>(rng() % 4) : 0;
        for (int k = 0; k < children; ++k) {
            CLvStructure child;
            child.Level = rng() % 8 == 0 ? static_cast<int>(rng() % 7) - 1
                                         : (depth == 0 ? 0 : node.Level) + 1 + static_cast<int>(rng() % 2);
            grow(child, depth + 1);
            node.Children.Add(std::move(child));
        }
        for (int k = static_cast<int>(rng() % 4); k > 0; --k)
            node.Items.Add(Item(u"1", 1, u"x"));
    };
    int nonEmpty = 0;
    for (int round = 0; round < 600; ++round) {
        CLvProject project;
        const LONG roots[] = {0, 0, 0, -1, 4, 1, 2, 3};
        project.Root.Level = roots[round % 8];
        grow(project.Root, 0);
        if (round % 3 == 0)
            project.Root.CheckStructure();
        std::vector<const CItemExchange*> fromRuns;
        for (const auto& run : ExchangeItemRuns(project))
            for (const CItemExchange& item : run)
                fromRuns.push_back(&item);
        project.Root.CheckStructure();
        std::vector<const CItemExchange*> walked;
        CTreeWalker walker;
        for (walker.Start(&project); walker.GetLevel() != -1; walker.Next())
            if (walker.GetLevel() == 4)
                walked.push_back(static_cast<CItemExchange*>(walker.GetData()));
        ASSERT_EQ(fromRuns, walked) << "round " << round;
        nonEmpty += !walked.empty();
    }
    EXPECT_GT(nonEmpty, 100);
}

TEST_F(ExportWriters, UniPlusPairsIgnoreTheProcessLocale)
{
    CItemExchange ab = Item(u"1", 2, u"x");
    ab.Producer = u"AB";
    ab.ItemNo = u"4711";
    CItemExchange abcde = Item(u"2", 12.5, u"y");
    abcde.Producer = u"ABCDE";
    abcde.ItemNo = u"4711";
    CLvProject project = Project({ab, abcde});
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a decimal comma where the machine has the locale
    const CString text = BuildUniPlusText(project);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, u" AB/4711\r\n2.000\r\nABC/4711\r\n12.500\r\n");
    CLvProject none = Project({});
    EXPECT_EQ(BuildUniPlusText(none), u"");
}

// An ordering program reads every line pair as an article to order: a position without an article number (a text,
// work alone) writes no line "   /"; the positions left out are counted, and the writer names them beside its
// outcome.
TEST_F(ExportWriters, UniPlusLeavesOutPositionsWithoutAnArticleNumberAndCountsThem)
{
    CItemExchange article = Item(u"1", 2, u"Rohr");
    article.Producer = u"ROHR";
    article.ItemNo = u"R20";
    CItemExchange work = Item(u"2", 3, u"Montage");
    CItemExchange blank = Item(u"3", 1, u"Text");
    blank.Producer = u"ROHR";
    blank.ItemNo = u"  ";
    // A text position is no position to order at all: left out without a word.
    CItemExchange text = Item(u"", 0, u"Hinweis zur Montage");
    text.Action = u"X";
    CLvProject project = Project({work, article, text, blank});
    int leftOut = -1;
    EXPECT_EQ(BuildUniPlusText(project, &leftOut), u"ROH/R20\r\n2.000\r\n");
    EXPECT_EQ(leftOut, 2);
    CUniPlusExportDlg params;
    params.FilePath = CString::FromUtf8(m_dir + "/ohne.dat");
    params.Flag = 0;
    CTravex::ExportNote.Empty();
    ASSERT_TRUE(WriteUniPlusFile(&params, &project, 1));
    EXPECT_EQ(Read(m_dir + "/ohne.dat"), "ROH/R20\r\n2.000\r\n");
    EXPECT_EQ(CTravex::ExportNote, u"2 Positionen ohne Artikelnummer wurden nicht in die UniPlus-Datei geschrieben.");
    CLvProject all = Project({article});
    ASSERT_TRUE(WriteUniPlusFile(&params, &all, 1));
    EXPECT_EQ(CTravex::ExportNote, u"") << "nothing left out, nothing said";

    // Without any article there is nothing to order: no file, and the user is told why.
    CLvProject none = Project({work, text, blank});
    params.FilePath = CString::FromUtf8(m_dir + "/nichts.dat");
    EXPECT_FALSE(WriteUniPlusFile(&params, &none, 1));
    {
        CPromptScript prompts;
        prompts.Answer(IDOK, u"Keine Position des LV hat eine Artikelnummer");
        EXPECT_FALSE(WriteUniPlusFile(&params, &none, 0));
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_FALSE(fs::exists(m_dir + "/nichts.dat"));
}

TEST_F(ExportWriters, UniPlusBytesAreItsTextInEitherCharacterSet)
{
    // A producer with a surrogate pair, characters one page lacks, a lone surrogate, a huge quantity.
    CItemExchange a = Item(u"1", -0.0005, u"x");
    a.Producer = u"Ä😀Z";
    a.ItemNo = u"Maß-€";
    CItemExchange b = Item(u"2", 1e300, u"y");
    b.Producer = u"Łó";
    b.ItemNo = CString(std::u16string(u"a\xD800" u"b"));
    CItemExchange c = Item(u"3", 2.0005, u"z");
    c.ItemNo = u"C3";
    CLvProject project = Project({a, b, c});
    const CString text = BuildUniPlusText(project);
    for (UINT page : {850u, 1252u}) {
        EXPECT_EQ(BuildUniPlusBytes(project, page), StringToCodePage(page, text)) << page;
        CUniPlusExportDlg params;
        params.FilePath = CString::FromUtf8(m_dir + "/uniplus.dat");
        params.Flag = page == 850 ? 1 : 0;
        ASSERT_TRUE(WriteUniPlusFile(&params, &project, 1));
        EXPECT_EQ(Read(m_dir + "/uniplus.dat"), StringToCodePage(page, text)) << page;
    }
    // Three characters of the producer, a pair of units being one: never half a pair, and three columns.
    EXPECT_EQ(text.Left(25), CString(u"Ä😀Z/Maß-€\r\n-0.001\r\n Łó/a"));
    EXPECT_EQ(BuildUniPlusBytes(project, 1252).substr(0, 8), "\xC4?Z/Ma\xDF-");
    const struct
    {
        const char16_t* producer;
        const char16_t* shown;
    } cuts[] = {{u"😀", u"  😀"}, {u"😀😀😀😀", u"😀😀😀"}, {u"AB😀", u"AB😀"}, {u"A😀B", u"A😀B"}, {u"\xDE00" u"AB", u"\xDE00" u"AB"}};
    for (const auto& cut : cuts) {
        CItemExchange item = Item(u"1", 1, u"x");
        item.Producer = cut.producer;
        item.ItemNo = u"7";
        CLvProject one = Project({item});
        const CString line = BuildUniPlusText(one);
        EXPECT_EQ(line, CString(cut.shown) + u"/7\r\n1.000\r\n");
        EXPECT_EQ(BuildUniPlusBytes(one, 1252), StringToCodePage(1252, line));
        EXPECT_EQ(BuildUniPlusBytes(one, 850).find('/'), 3u);
    }
}

// The fields of every record of a UGL file through the control listing: kind -> list of (field, value) per record.
std::vector<std::map<std::string, std::string>> Listed(const CString& file)
{
    CString listing;
    EXPECT_TRUE(BuildUglControlListing(file, listing));
    std::vector<std::map<std::string, std::string>> records(1);
    std::istringstream in(listing.ToUtf8());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            records.emplace_back();
            continue;
        }
        const size_t colon = line.find(" : \"");
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        records.back()[name] = line.substr(colon + 4, line.size() - colon - 5);
    }
    while (!records.empty() && records.back().empty())
        records.pop_back();
    return records;
}

TEST_F(ExportWriters, UglRecordsReadBackThroughTheListing)
{
    CItemExchange one = Item(u"0010", 2.5, u"Ventil");
    one.EP = 12.34;
    one.GP = 30.85;
    one.EkRebate = 0.85;
    one.ItemNo = u"V-100";
    CItemExchange seven = Item(u"0020", 1, u"L1\r\nL2\nL3\r\n\r\nL4\nL5\nL6\nL7");
    // 45 characters of which the cut keeps 40; each is one byte in the file's character set.
    CItemExchange wide = Item(u"0030", 1, CString(u'ü', 45));
    CLvProject project = Project({one, seven, wide});
    project.Addresses.SetSize(1);
    project.Addresses[0].Address = u"Firma";
    project.Addresses[0].Name = u"Haustechnik Nord";
    project.Addresses[0].Zip = u"50667";
    project.Addresses[0].City = u"Köln";

    CUglExportDlg page;
    page.OnInitPage();
    page.FilePath = CString::FromUtf8(m_dir + "/a.ugl");
    page.CustomerNo = u"K-12345678901"; // longer than its 10 places
    page.RequestKindIndex = 2;
    page.Date = COleDateTime(2026, 3, 1, 0, 0, 0);
    ASSERT_EQ(1, page.CheckParams());
    ASSERT_EQ(1, WriteUglFile(&page, &project, 1));

    const std::string bytes = Read(page.FilePath.ToUtf8());
    ASSERT_EQ(bytes.size() % 202, 0u);
    for (size_t at = 0; at < bytes.size(); at += 202)
        EXPECT_EQ(bytes.substr(at + 200, 2), "\r\n");

    const auto records = Listed(page.FilePath);
    ASSERT_EQ(records.size(), 8u); // KOP, ADR, POA, POA, POT, POT, POA, END
    EXPECT_EQ(records[0].at("KundenNr"), "K-12345678");
    EXPECT_EQ(records[0].at("AnfrageArt"), "BE");
    EXPECT_EQ(records[0].at("Datum"), "20260301");
    EXPECT_EQ(records[0].at("Waehrung"), "EUR");
    EXPECT_EQ(records[0].at("Version"), "01.00");
    EXPECT_EQ(records[1].at("Name1"), std::string("Firma") + std::string(25, ' '));
    EXPECT_EQ(records[1].at("Ort").substr(0, 6), "Köln "); // five characters, six UTF-8 bytes
    EXPECT_EQ(records[1].at("Land"), "   ");
    const auto& poa = records[2];
    EXPECT_EQ(poa.at("POA"), "POA");
    EXPECT_EQ(poa.at("PosNrHW"), "01.0010   ") << "the title's number and the position's";
    EXPECT_EQ(poa.at("ArtikelNr"), "V-100          ");
    EXPECT_EQ(poa.at("Menge"), "00000002500");
    EXPECT_EQ(poa.at("EPbrutto"), "00000001234");
    EXPECT_EQ(poa.at("GPnetto"), "00000003085");
    EXPECT_EQ(poa.at("Rabatt1"), "01500");
    EXPECT_EQ(poa.at("Rabatt2"), "00000");
    EXPECT_EQ(poa.at("PreisEinheit"), " ");
    EXPECT_EQ(poa.at("KText2"), std::string(40, ' ')); // a one-line text
    EXPECT_EQ(poa.at("LvNr").substr(0, 4), "P-1 ");
    // Seven lines (an empty one skipped, LF alone as CR LF): two in the POA, then four and one in POT records.
    EXPECT_EQ(records[3].at("KText1").substr(0, 3), "L1 ");
    EXPECT_EQ(records[3].at("KText2").substr(0, 3), "L2 ");
    EXPECT_EQ(records[4].at("InfoText1").substr(0, 2), "L3");
    EXPECT_EQ(records[4].at("InfoText4").substr(0, 2), "L6");
    EXPECT_EQ(records[5].at("InfoText1").substr(0, 2), "L7");
    EXPECT_EQ(records[5].at("InfoText2"), std::string(40, ' '));
    EXPECT_EQ(records[5].at("PosNrHW").substr(0, 8), "01.0020 ");
    // Cut to 40 characters, every one whole.
    EXPECT_EQ(CString::FromUtf8(records[6].at("KText1")), CString(u'ü', 40));
    EXPECT_EQ(records[7].at("ZusatzText1").substr(0, 21), "erstellt mit Tenvaro ");
    EXPECT_EQ(records[7].at("ZusatzText2").substr(0, 28), std::string(27, '-') + " ");
}

// An answer names a position by its PosNrHW: every position of a file has its own, the full position number where
// the field holds it (the numbers of its nodes, a node without one by its place), else a running number no other
// position has. The POT records of a position carry its number.
TEST_F(ExportWriters, UglPositionNumbersAreUniqueInTheFile)
{
    auto node = [](LONG level, const char16_t* number, LONG order) {
        CLvStructure s;
        s.Level = level;
        s.Number = number;
        s.Order = order;
        return s;
    };
    CLvProject project;
    project.Root.Level = 0;
    project.Currency = u"EUR";
    // Lot 1, trade 2 with the titles 01 and 02 (whose positions share their numbers) and one without a number.
    CLvStructure lot = node(1, u"1", 1);
    CLvStructure trade = node(2, u"2", 1);
    CLvStructure first = node(3, u"01", 1);
    first.Items.Add(Item(u"0010", 1, u"Rohr"));
    first.Items.Add(Item(u"0020", 1, u"Bogen\r\nL2\r\nL3"));
    first.Items.Add(Item(u"", 1, u"ohne Nummer"));
    CLvStructure second = node(3, u"02", 2);
    second.Items.Add(Item(u"0010", 1, u"Rohr"));
    CLvStructure unnumbered = node(3, u"", 3);
    unnumbered.Items.Add(Item(u"0010", 1, u"Rohr"));
    trade.Children.Add(first);
    trade.Children.Add(second);
    trade.Children.Add(unnumbered);
    lot.Children.Add(trade);
    // A lot whose full numbers are wider than the field's ten characters.
    CLvStructure wide = node(1, u"100", 2);
    CLvStructure wideTrade = node(2, u"200", 1);
    CLvStructure wideTitle = node(3, u"300", 1);
    wideTitle.Items.Add(Item(u"0010", 1, u"Rohr"));
    wideTitle.Items.Add(Item(u"5", 1, u"Rohr"));
    wideTrade.Children.Add(wideTitle);
    wide.Children.Add(wideTrade);
    project.Root.Children.Add(lot);
    project.Root.Children.Add(wide);
    project.Root.CheckStructure();
    // "1.2.01.0010" is wider than the field: the positions there take their places in the file; the title
    // without a number of its own is numbered by its place (3).
    EXPECT_EQ(UglPositionNumbers(project),
              (std::vector<CString>{u"1", u"2", u"3", u"4", u"1.2.3.0010", u"6", u"7"}));

    // Titles at the top: the full numbers fit.
    CLvProject titles;
    titles.Root.Level = 0;
    titles.Currency = u"EUR";
    first.Level = 3;
    titles.Root.Children.Add(first);
    titles.Root.Children.Add(second);
    titles.Root.Children.Add(unnumbered);
    titles.Root.CheckStructure();
    const std::vector<CString> numbers = UglPositionNumbers(titles);
    EXPECT_EQ(numbers, (std::vector<CString>{u"01.0010", u"01.0020", u"3", u"02.0010", u"3.0010"}));

    CUglExportDlg page;
    page.OnInitPage();
    page.FilePath = CString::FromUtf8(m_dir + "/unique.ugl");
    ASSERT_EQ(1, page.CheckParams());
    ASSERT_EQ(1, WriteUglFile(&page, &titles, 1));
    std::vector<std::string> poa, pot;
    for (const auto& record : Listed(page.FilePath)) {
        if (record.count("POA"))
            poa.push_back(record.at("PosNrHW"));
        if (record.count("POT"))
            pot.push_back(record.at("PosNrHW"));
    }
    EXPECT_EQ(poa, (std::vector<std::string>{"01.0010   ", "01.0020   ", "3         ", "02.0010   ", "3.0010    "}));
    EXPECT_EQ(pot, (std::vector<std::string>{"01.0020   "}));
}

// The LV hands its tree over with each node's full number (a top node "1.", below it "1.1", "1.1.1"): a position's
// number is its title's and its own, joined by one point, as the LV shows it.
TEST_F(ExportWriters, UglPositionNumbersAreTheLvsFullNumbers)
{
    // Numbers of the nodes from the top down to a title, and the title's positions.
    const auto project = [](std::initializer_list<const char16_t*> path, std::initializer_list<const char16_t*> items) {
        CLvProject p;
        p.Root.Level = 0;
        std::vector<CLvStructure> nodes;
        LONG level = 4 - static_cast<LONG>(path.size());
        for (const char16_t* number : path) {
            CLvStructure node;
            node.Level = level++;
            node.Number = number;
            node.Order = 1;
            nodes.push_back(node);
        }
        for (const char16_t* item : items)
            nodes.back().Items.Add(Item(item, 1, u"Rohr"));
        for (size_t i = nodes.size() - 1; i > 0; --i)
            nodes[i - 1].Children.Add(nodes[i]);
        p.Root.Children.Add(nodes.front());
        p.Root.CheckStructure();
        return p;
    };
    const struct
    {
        CLvProject lv;
        std::vector<CString> numbers;
    } cases[] = {
        {project({u"1.", u"1.1"}, {u"0010", u"0020", u"10a"}), {u"1.1.0010", u"1.1.0020", u"1.1.10a"}},
        {project({u"12.", u"12.3"}, {u"1", u"20"}), {u"12.3.1", u"12.3.20"}},
        {project({u"1.", u"1.1", u"1.1.1"}, {u"0010"}), {u"1.1.1.0010"}},
        {project({u"1."}, {u"0010", u"0020"}), {u"1.0010", u"1.0020"}},
        // Wider than the field's ten characters: a running number.
        {project({u"1.", u"1.1", u"1.1.1"}, {u"0010", u"00020"}), {u"1.1.1.0010", u"2"}},
    };
    for (const auto& c : cases) {
        CLvProject lv = c.lv;
        EXPECT_EQ(UglPositionNumbers(lv), c.numbers) << c.numbers[0].ToUtf8();
    }
}

TEST_F(ExportWriters, UglNamesNumbersThatDoNotFitAndWritesThemAsZeroWhenTheUserAgrees)
{
    const struct
    {
        double quantity;
        double ep;
        double factor;
        const char* field;
    } cases[] = {{1e8, 1, 1, "Menge"},         // 1e11 thousandths: twelve digits
                 {-1, 1, 1, "Menge"},          // no sign in the field
                 {1, -12.5, 1, "EPbrutto"},    // a credit position
                 {1, 1e9, 1, "EPbrutto"},      // 1e11 cents
                 {1, 1, 1.2, "Rabatt1"}};      // a surcharge is no rebate
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CItemExchange item = Item(u"0815", c.quantity, u"x");
        item.EP = c.ep;
        item.GP = 7;
        item.EkRebate = c.factor;
        CLvProject project = Project({item, Item(u"0816", 2, u"y")});
        CUglExportDlg page;
        page.FilePath = CString::FromUtf8(m_dir + "/r" + std::to_string(n++) + ".ugl");
        // Named before anything is written, with the position, the field and what is written instead.
        {
            CPromptScript prompts;
            prompts.Answer(IDNO, u"0815");
            EXPECT_EQ(0, WriteUglFile(&page, &project, 0));
            ASSERT_EQ(prompts.Texts().size(), 1u);
            const CString text = prompts.Texts()[0];
            EXPECT_GE(text.Find(CString::FromUtf8(c.field)), 0) << text.ToUtf8();
            EXPECT_GE(text.Find(u"als 0 geschrieben"), 0) << text.ToUtf8();
            EXPECT_FALSE(fs::exists(page.FilePath.ToUtf8()));
        }
        // Silent, nobody decides: nothing is written.
        EXPECT_EQ(0, WriteUglFile(&page, &project, 1));
        EXPECT_FALSE(fs::exists(page.FilePath.ToUtf8()));
        // The user agrees: the request goes out, the value that does not fit as 0, everything else as it is.
        CPromptScript prompts;
        prompts.Answer(IDYES, u"0815");
        ASSERT_EQ(1, WriteUglFile(&page, &project, 0));
        const auto records = Listed(page.FilePath);
        int positions = 0;
        for (const auto& record : records) {
            if (!record.count("POA"))
                continue;
            ++positions;
            if (record.at("PosNrHW").substr(0, 4) != "0815")
                continue;
            const std::string& value = record.at(c.field);
            EXPECT_EQ(value, std::string(value.size(), '0'));
            EXPECT_EQ(record.at("GPnetto"), "00000000700");
        }
        EXPECT_EQ(positions, 2);
    }
    // A project without an address, or whose first address has no name, has no ADR record.
    CLvProject project = Project({Item(u"1", 1, u"x")});
    CUglExportDlg page;
    page.FilePath = CString::FromUtf8(m_dir + "/n.ugl");
    ASSERT_EQ(1, WriteUglFile(&page, &project, 1));
    project.Addresses.SetSize(2);
    project.Addresses[1].Name = u"second";
    page.FilePath = CString::FromUtf8(m_dir + "/m.ugl");
    ASSERT_EQ(1, WriteUglFile(&page, &project, 1));
    for (const char* file : {"/n.ugl", "/m.ugl"})
        EXPECT_EQ(Read(m_dir + file).find("ADR"), std::string::npos) << file;
    // What is no UGL file has no listing: records of no known kind, a missing file.
    std::ofstream(m_dir + "/junk.ugl") << std::string(202, 'x');
    CString listing;
    EXPECT_FALSE(BuildUglControlListing(CString::FromUtf8(m_dir + "/junk.ugl"), listing));
    EXPECT_EQ(listing, u"");
    EXPECT_FALSE(BuildUglControlListing(CString::FromUtf8(m_dir + "/none.ugl"), listing));
}

TEST_F(ExportWriters, UglWritesAZeroThatCameFromANegativeValueWithoutASign)
{
    // Values that round to zero from below (-0 after the rounding) are zeros: the fields have no sign.
    CItemExchange item = Item(u"1", -0.0004, u"x");
    item.EP = -0.004;
    item.GP = -0.0;
    item.EkRebate = 1.00000001; // 100 - 100.000001 rounds to -0 hundredths
    CLvProject project = Project({item, Item(u"2", -0.0, u"y")});
    CUglExportDlg page;
    std::string bytes;
    CString problems;
    ASSERT_TRUE(BuildUglFile(&page, project, bytes, problems));
    EXPECT_EQ(problems, u"");
    for (size_t record : {1u, 2u}) {
        const std::string poa = bytes.substr(record * 202, 200);
        ASSERT_EQ(poa.substr(0, 3), "POA");
        EXPECT_EQ(poa.substr(38, 11), "00000000000") << record;  // Menge
        EXPECT_EQ(poa.substr(129, 11), "00000000000") << record; // EPbrutto
        EXPECT_EQ(poa.substr(141, 11), "00000000000") << record; // GPnetto
    }
    EXPECT_EQ(bytes.substr(202 + 152, 5), "00000"); // Rabatt1
}

TEST_F(ExportWriters, ControlListingIsWrittenAndShown)
{
    CLvProject project = Project({Item(u"1", 1, u"x")});
    CUglExportDlg page;
    page.FilePath = CString::FromUtf8(m_dir + "/k.ugl");
    ASSERT_EQ(1, WriteUglFile(&page, &project, 1));
    CString shown;
    SetUglListingViewer([&](const CString& path) { shown = path; });
    WriteUglControlListing(page.FilePath);
    SetUglListingViewer(nullptr);
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_TRUE(shown.Right(13) == u"Kontrolle.txt");
    const std::string text = Read(shown.ToUtf8());
    EXPECT_EQ(text.substr(0, 30), "                 KOP : \"KOP\"\r\n");
}

// ---------------------------------------------------------------------------------------------------------------

class ExcelFailures : public ExportWriters
{
protected:
    void SetUp() override
    {
        ExportWriters::SetUp();
        m_layouts = testsupport::MakeTempDir("layouts");
        CTravex::WriteSettingsString(u"PrintLayoutsPath", CString::FromUtf8(m_layouts));
    }
    void Template(const char* name, const std::string& text) { std::ofstream(m_layouts + "/" + name) << text; }
    std::string m_layouts;
};

TEST_F(ExcelFailures, MissingTemplatesSheetsAndFailedCallsWriteNothing)
{
    CLvProject project = Project({Item(u"1", 1, u"x")});
    CExcelExportDlg page;
    page.Choice = 0;
    page.WithCover = 1;
    page.FilePath = CString::FromUtf8(m_dir + "/lv.xlsx");
    {
        CPromptScript prompts;
        prompts.Answer(IDOK, u"Dokumentvorlage");
        EXPECT_EQ(0, CExcelIO().Export(&page, &project, 1));
        EXPECT_TRUE(prompts.Unexpected().empty());
    }
    Template("LV.xlt", "sheet LV\n");
    {
        CPromptScript prompts;
        prompts.Answer(IDOK, u"'Deckblatt'");
        EXPECT_EQ(0, CExcelIO().Export(&page, &project, 1));
        EXPECT_TRUE(prompts.Unexpected().empty());
    }
    EXPECT_FALSE(fs::exists(m_dir + "/lv.xlsx"));
    // A file already there stays as it was when writing fails half-way.
    page.WithCover = 0;
    std::ofstream(m_dir + "/lv.xlsx") << "before";
    CAutomationLog::FailNext(u"Range.SetValue");
    {
        CPromptScript prompts;
        prompts.Answer(IDOK, u"Fehler bei der Kommunikation mit Excel.");
        EXPECT_EQ(0, CExcelIO().Export(&page, &project, 1));
        EXPECT_TRUE(prompts.Unexpected().empty());
    }
    EXPECT_EQ(Read(m_dir + "/lv.xlsx"), "before");
    // A broken template names its line.
    Template("LV.xlt", "sheet LV\nstyle A1 nothing\n");
    {
        CPromptScript prompts;
        prompts.Answer(IDOK, u"line 2");
        EXPECT_EQ(0, CExcelIO().Export(&page, &project, 1));
        EXPECT_TRUE(prompts.Unexpected().empty());
    }
    // The price comparison's template is looked up in its language variants.
    page.Choice = 1;
    {
        CPromptScript prompts;
        prompts.Answer(IDOK, u"Dokumentvorlage");
        EXPECT_EQ(0, CExcelIO().Export(&page, &project, 1));
    }
    Template("Preisspiegel_de.xlt", "sheet Preisspiegel\n");
    EXPECT_EQ(1, CExcelIO().Export(&page, &project, 1));
    EXPECT_EQ(CAutomationLog::LiveObjects(), 0); // every application let go
}

namespace {

// The host's progress, asked to end the work once the given step has been made (0: never).
class CancelAtStep : public ITravexProgress
{
public:
    explicit CancelAtStep(int step) : m_step(step) { m_previous = SetTravexProgress(this); }
    ~CancelAtStep() override { SetTravexProgress(m_previous); }
    void Start(const CString&, int, int upper, int) override
    {
        ++starts;
        range = upper;
    }
    void Step() override { ++steps; }
    void End() override { ++ends; }
    bool Cancelled() override { return m_step > 0 && steps >= m_step; }
    int starts = 0, steps = 0, ends = 0, range = 0;

private:
    int m_step;
    ITravexProgress* m_previous = nullptr;
};

} // namespace

TEST_F(ExcelFailures, EscapeAtTheProgressEndsTheLvExportAndKeepsTheFileAsItWas)
{
    // The shipped template; an LV of one title with forty positions.
    fs::copy_file(testsupport::SourceDir() + "/data/PrintLayouts/LV.xlt", m_layouts + "/LV.xlt");
    CLvProject project = Project({});
    for (int i = 1; i <= 40; ++i)
        project.Root.Children[0].Items.Add(Item(CString::Formatted(u"%d", i), i, u"Position"));
    project.Root.CheckStructure();
    CExcelExportDlg page;
    page.Choice = 0;
    page.FilePath = CString::FromUtf8(m_dir + "/lv.xlsx");
    std::ofstream(m_dir + "/lv.xlsx") << "before";
    {
        CancelAtStep progress(5);
        EXPECT_EQ(-1, CExcelIO().Export(&page, &project, 0));
        EXPECT_EQ(progress.steps, 5) << "the writer stops at the step the user ended it";
        EXPECT_EQ(progress.ends, 1) << "the status bar is given back";
    }
    EXPECT_EQ(Read(m_dir + "/lv.xlsx"), "before");
    EXPECT_EQ(CAutomationLog::LiveObjects(), 0);
    {
        CancelAtStep progress(0);
        EXPECT_EQ(1, CExcelIO().Export(&page, &project, 0));
        EXPECT_EQ(progress.starts, 1);
        EXPECT_EQ(progress.steps, 41) << "each position and the title";
        EXPECT_EQ(progress.ends, 1);
    }
    EXPECT_EQ(Read(m_dir + "/lv.xlsx").substr(0, 2), "PK") << "the workbook replaced the file";
}

TEST(ExportPages, ExcelTypeRuleFollowsTheBidderFlagAndIsStored)
{
    const CString key = u"Software\\PageTest\\Excel";
    CRegistry::WriteDword(HKEY_CURRENT_USER, key, u"ExcelExportType", 1);
    CExcelExportDlg page;
    page.RegistryPath = key;
    CTravex::BidderFlag = 0;
    page.OnInitPage();
    EXPECT_EQ(page.Choice, 0);
    EXPECT_FALSE(page.IsControlEnabled(IDC_EXP_TYPE_PS));
    EXPECT_FALSE(page.IsControlEnabled(IDC_EXP_SKONTO));
    DWORD stored = 9;
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"ExcelExportType", stored));
    EXPECT_EQ(stored, 0u);

    CTravex::BidderFlag = 1;
    page.Values[VAL_WITH_CONTRACT] = 1;
    page.WithSkonto = 1;
    ASSERT_TRUE(page.SetPageValue(u"Choice", u"1")); // a click on "PS"
    EXPECT_EQ(page.Values[VAL_SHORTTEXT_ONLY], 1);
    EXPECT_EQ(page.Values[VAL_WITH_CONTRACT], 0);
    EXPECT_EQ(page.WithIdeal + page.WithMiddle, 2);
    for (UINT id : {IDC_EXP_SHORTTEXT, IDC_EXP_CONTRACT, IDC_EXP_COVER, IDC_EXP_TEXTS, IDC_EXP_RECALC})
        EXPECT_FALSE(page.IsControlEnabled(id)) << id;
    EXPECT_TRUE(page.IsControlEnabled(IDC_EXP_SKONTO));
    ASSERT_TRUE(CRegistry::ReadDword(HKEY_CURRENT_USER, key, u"MitSkonto", stored));
    EXPECT_EQ(stored, 1u);
    CTravex::BidderFlag = 0;

    CExcelPlainExportDlg plain;
    plain.Values[VAL_RECALC_SUMS] = 1;
    plain.ApplyPriceRule();
    EXPECT_EQ(plain.Values[VAL_RECALC_SUMS], 0);
    EXPECT_FALSE(plain.IsControlEnabled(IDC_EXP_RECALC));
}

TEST(ExportPages, BrowseAppendsTheExtensionAsEachFormatCompares)
{
    const std::string dir = testsupport::MakeTempDir("browse");
    const struct
    {
        const char* chosen;
        int page; // 0 Excel (case counts), 1 item list, 2 UGL (case ignored)
        const char* expected;
    } cases[] = {{"/a/b.xlsx", 0, "/a/b.xlsx"},  {"/a/b.XLSX", 0, "/a/b.XLSX.xlsx"}, {"/a/b", 0, "/a/b.xlsx"},
                 {"/a/b.TXT", 1, "/a/b.TXT"},    {"/a/b", 1, "/a/b.txt"},           {"/a/b.Ugl", 2, "/a/b.Ugl"},
                 {"/a/b.dat", 2, "/a/b.dat.ugl"}};
    for (const auto& c : cases) {
        CExcelExportDlg excel;
        CItemListExportDlg items;
        CUglExportDlg ugl;
        CPromptScript prompts;
        prompts.AnswerPath(CString::FromUtf8(dir + c.chosen));
        const BOOL chosen = c.page == 0 ? excel.Browse() : c.page == 1 ? items.Browse() : ugl.Browse();
        EXPECT_TRUE(chosen);
        const CString path = c.page == 0 ? excel.FilePath : c.page == 1 ? items.FilePath : ugl.FilePath;
        EXPECT_EQ(path, CString::FromUtf8(dir + c.expected)) << c.chosen;
        EXPECT_EQ(CTravex::DefaultFolder, CString::FromUtf8(dir + "/a/"));
    }
}

} // namespace
