// ASD import into a new project and the order-list export as ASD, read back through the import.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "TextTestSupport.h"
#include "exchange/formats/AsdIO.h"
#include "exchange/model/ExchangeUtils.h"
#include "hollix/AsdFormat.h"
#include "win32/PromptService.h"

using namespace texttest;

namespace {

// Two lots, the first with two trades of two and one titles, the second with one trade of one title.
const char* const kFile = "ASD\t1\r\n"
                          "H\t0\t2024-017\r\n"
                          "H\t1\t31.01.2015\r\n"
                          "H\t2\tSanierung Heizung\r\n"
                          "H\t4\tHauptstr. 1\r\nH\t6\t12345\r\nH\t7\tMusterstadt\r\n"
                          "H\t10\tBauherr GmbH\r\nH\t11\tAbt. Bau\r\nH\t15\tNeustadt\r\n"
                          "H\t18\tPlaner AG\r\nH\t25\t0301-99\r\n"
                          "N\tLOS\r\nL\tName\tHaus A\r\n"
                          "N\tGEWERK\r\nL\tName\tHeizung\r\n"
                          "N\tTITEL\r\nL\tName\tKessel\r\nN\tPOSITIONEN\r\n"
                          "L\t\t1\t1\tORV\tK-100\t0\tKessel\tSt\t\r\n"
                          "L\t\t2\t2\tORV\tK-101\t0\tPumpe\tSt\tU\r\n"
                          "L\t\t3\t3\tXYZ\tK-102\t1\tPumpe alternativ\tSt\tU\r\n"
                          "L\tkaputt\tnur drei\tWerte\r\n"
                          "E\r\nE\r\n"
                          "N\tTITEL\r\nL\tName\tRohre\r\nN\tPOSITIONEN\r\n"
                          "L\t\t1\t12.5\t\tR-15\t0\tKupferrohr\tm\tU\r\n"
                          "E\r\nE\r\nE\r\n"
                          "N\tGEWERK\r\nL\tName\tSanitär\r\n"
                          "N\tTITEL\r\nL\tName\tWC\r\nN\tPOSITIONEN\r\nE\r\nE\r\nE\r\n"
                          "E\r\n"
                          "N\tLOS\r\nL\tName\tHaus B\r\n"
                          "N\tGEWERK\r\nL\tName\tHeizung B\r\n"
                          "N\tTITEL\r\nL\tName\tVerteiler\r\nN\tPOSITIONEN\r\nE\r\nE\r\nE\r\nE\r\n";

// Renders the tree below a node as text: one line per child, indented two spaces per depth, with
// its level, its order, its name and its item count in parentheses, followed by that child's own
// subtree. The node passed in is not printed. For example, a level 3 title with order 2, the name
// Rohre and one item, one level down, gives "  3 2 Rohre (1)".
std::string Outline(const CLvStructure& node, int depth = 0)
{
    std::string out;
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i) {
        const CLvStructure& c = node.Children[i];
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(c.Level) + " " +
               std::to_string(c.Order) + " " + c.Name.ToUtf8() + " (" + std::to_string(c.Items.GetSize()) + ")\n";
        out += Outline(c, depth + 1);
    }
    return out;
}

// Each test gets a fresh temporary directory for the files it writes, and a producer mapping reset
// to a single placeholder entry.
class AsdIOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("asd");
        // ProducerMapping returns state that every test shares, so it is cleared first to keep one
        // test's mapping out of the next.
        AsdIO::ProducerMapping().clear();
        AsdIO::ProducerMapping()[u"-"] = u"-"; // not empty: no mapping file is looked for
    }
    // Writes the text as lv.asd and imports it with the chosen top level and short-text flag. The
    // trailing 1 is the same argument the failure test passes to keep a failed import silent. The
    // caller owns the returned project, and the pointer stays empty when the import gives none.
    std::unique_ptr<CLvProject> Read(int level, int shortText = 1, const char* text = kFile)
    {
        const std::string path = WriteText(m_dir, "lv.asd", text);
        CLvProject* project = nullptr;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // only work in void functions; callers check the pointer with ASSERT_TRUE instead.
        EXPECT_EQ(AsdIO::ReadFromFile(CString::FromUtf8(path), project, level, shortText, 1), 1);
        return std::unique_ptr<CLvProject>(project);
    }
    std::string m_dir;
};

} // namespace

// The chosen level decides which node kinds the import keeps. Levels above it are dropped, and the
// kept nodes are numbered on across the parents that were dropped.
TEST_F(AsdIOTest, TheChosenTopLevelDecidesTheStructureAndItsNumbering)
{
    struct Case
    {
        int level;
        const char* outline;
    };
    // With level 2 the lots go, so the trade Heizung B, the only one under the second lot, gets
    // order 3 after the two trades of the first lot. With level 3 the titles run from 1 to 4
    // across both lots. Kessel counts 3 items from four leaf lines.
    const Case cases[] = {
        {1, "1 1 Haus A (0)\n"
            "  2 1 Heizung (0)\n    3 1 Kessel (3)\n    3 2 Rohre (1)\n"
            "  2 2 Sanitär (0)\n    3 1 WC (0)\n"
            "1 2 Haus B (0)\n"
            "  2 1 Heizung B (0)\n    3 1 Verteiler (0)\n"},
        {2, "2 1 Heizung (0)\n  3 1 Kessel (3)\n  3 2 Rohre (1)\n"
            "2 2 Sanitär (0)\n  3 1 WC (0)\n"
            "2 3 Heizung B (0)\n  3 1 Verteiler (0)\n"},
        {3, "3 1 Kessel (3)\n3 2 Rohre (1)\n3 3 WC (0)\n3 4 Verteiler (0)\n"},
    };
    for (const Case& c : cases) {
        auto project = Read(c.level);
        ASSERT_TRUE(project) << c.level;
        // Whatever top level is chosen, the root itself always stays at level 0.
        EXPECT_EQ(project->Root.Level, 0);
        EXPECT_EQ(Outline(project->Root), c.outline) << c.level;
    }
}

TEST_F(AsdIOTest, PositionsTakeKindsSubPositionsTextTypeAndMappedProducers)
{
    // Only the first line counts: "ORV = Orvantis" has spaces around the separator, "=leer" has no
    // key, "XYZ=" has no value, and the "from" line is ignored.
    const std::string ini = WriteText(m_dir, "asdmapping.ini", "ORV = Orvantis\r\nfrom=Hersteller\r\n=leer\r\nXYZ=\r\n");
    // Clears the placeholder from SetUp so that the size check below counts only entries from the
    // file.
    AsdIO::ProducerMapping().clear();
    AsdIO::LoadProducerMapping(CString::FromUtf8(ini));
    EXPECT_EQ(AsdIO::ProducerMapping().size(), 1u) << "the \"from\" line and lines without key or value add nothing";

    // The same file is read with short text on and off. Of the fields checked here, only TextType
    // follows the flag.
    for (int shortText : {1, 0}) {
        auto project = Read(3, shortText);
        ASSERT_TRUE(project);
        // With level 3 the titles are the top structures, so the first child is Kessel.
        const CLvStructure& kessel = project->Root.Children[0];
        // The fourth leaf line of Kessel, "kaputt nur drei Werte", has too few fields to be a
        // position.
        ASSERT_EQ(kessel.Items.GetSize(), 3) << "the leaf that is no position is skipped";
        const CItemExchange& a = kessel.Items[0];
        const CItemExchange& b = kessel.Items[1];
        const CItemExchange& c = kessel.Items[2];
        EXPECT_EQ(a.Producer, u"Orvantis");
        EXPECT_EQ(c.Producer, u"XYZ") << "a code without an entry stays";
        EXPECT_EQ(a.ItemNo, u"K-100");
        EXPECT_EQ(a.Description, u"Kessel");
        EXPECT_EQ(a.Unit, u"St");
        EXPECT_EQ(a.Position, u"1");
        // The first "U" makes its predecessor the over-position; the second one leaves it so.
        EXPECT_EQ(a.OverPositionId, -1);
        EXPECT_EQ(b.OverPositionId, 1);
        EXPECT_EQ(b.Action, u"U");
        EXPECT_EQ(c.OverPositionId, 1);
        EXPECT_EQ(c.Action, u"U") << "the marker decides over the alternative flag";
        EXPECT_EQ(b.OverPositionId, 1);
        // Short text 1 corresponds to GetTextTypeAbbr(0) and short text 0 to GetTextTypeAbbr(1).
        EXPECT_EQ(a.TextType, GetTextTypeAbbr(shortText ? 0 : 1));
        // The second title, Rohre, has a single position carrying "U" with no predecessor in its
        // title.
        const CItemExchange& first = project->Root.Children[1].Items[0];
        EXPECT_EQ(first.OverPositionId, 1) << "a U as the first of its title only becomes a sub-position";
        EXPECT_DOUBLE_EQ(first.Quantity, 12.5);
    }
    // A minimal file: the nodes have one-letter names, and the single position has an empty marker
    // and 7 in the alternative field. Read with level 3 it still yields one title holding that
    // position, and the nonzero flag alone makes its action "A".
    const char* alternative = "ASD\t1\nN\tL\nN\tG\nN\tT\nN\tP\nL\t\t1\t1\t\t\t7\tx\tm\t\nE\nE\nE\nE\n";
    auto project = Read(3, 1, alternative);
    EXPECT_EQ(project->Root.Children[0].Items[0].Action, u"A");
}

// H lines fill the project by their number: 0 the number, 1 the date as day.month.year, 2 the
// name. Fields 4, 6 and 7 go to address slot 5; fields 10, 11 and 15 to slot 1; fields 18 and 25
// to slot 0.
TEST_F(AsdIOTest, HeaderFieldsFillProjectAndAddresses)
{
    auto project = Read(3);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->ProjectNo, u"2024-017");
    EXPECT_EQ(project->Name, u"Sanierung Heizung");
    ASSERT_EQ(project->Date.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(project->Date.GetDay(), 31);
    EXPECT_EQ(project->Date.GetMonth(), 1);
    EXPECT_EQ(project->Date.GetYear(), 2015);
    ASSERT_EQ(project->Addresses.GetSize(), 6);
    EXPECT_EQ(project->Addresses[5].Street, u"Hauptstr. 1");
    EXPECT_EQ(project->Addresses[5].Zip, u"12345");
    EXPECT_EQ(project->Addresses[5].City, u"Musterstadt");
    EXPECT_EQ(project->Addresses[5].Name, u"") << "the project's own address has no name";
    EXPECT_EQ(project->Addresses[1].Name, u"Bauherr GmbH");
    EXPECT_EQ(project->Addresses[1].Name2, u"Abt. Bau");
    EXPECT_EQ(project->Addresses[1].City, u"Neustadt");
    EXPECT_EQ(project->Addresses[0].Name, u"Planer AG");
    EXPECT_EQ(project->Addresses[0].Fax, u"0301-99");
    EXPECT_EQ(project->Addresses[0].Phone, u"") << "a field the header does not reach stays empty";

    // A header with no nodes gives a project with an empty root. A date text that does not parse
    // leaves the date invalid instead of failing the import.
    auto bare = Read(3, 1, "ASD\t1\nH\t0\tnur Nummer\nH\t1\tkein Datum\n");
    EXPECT_EQ(bare->ProjectNo, u"nur Nummer");
    EXPECT_NE(bare->Date.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(bare->Root.Children.GetSize(), 0);
}

TEST_F(AsdIOTest, AFileThatCannotBeReadGivesAMessageAndNoProject)
{
    // One prompt about the file that could not be opened is scripted. The checks at the end show
    // it was shown, and that no other prompt appeared.
    CPromptScript script;
    script.Answer(IDOK, u"konnte nicht geöffnet werden");
    // The pointer is preset to a non-null value that is never dereferenced, so the test can see
    // the failed import reset it to nullptr.
    CLvProject* project = reinterpret_cast<CLvProject*>(1);
    EXPECT_EQ(AsdIO::ReadFromFile(CString::FromUtf8(m_dir + "/fehlt.asd"), project, 3, 1), 0);
    EXPECT_EQ(project, nullptr);
    // The file exists but does not start with the ASD header line.
    const std::string notAsd = WriteText(m_dir, "x.asd", "GAEB\n");
    EXPECT_EQ(AsdIO::ReadFromFile(CString::FromUtf8(notAsd), project, 3, 1, 1), 0) << "silent: no second box";
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(script.Pending(), 0u);
}

namespace {

// Builds a project whose first top structure is a title with one position per tuple of kind,
// quantity and number. The number also serves as the position. Every description contains a line
// break. A second, empty title follows, which the writer must leave out. Six address slots exist,
// three of them partly filled.
CLvProject OrderList(std::initializer_list<std::tuple<const char16_t*, double, const char16_t*>> items)
{
    CLvProject p;
    p.Root.Level = 0;
    p.Name = u"Neubau Kita";
    p.ProjectNo = u"K-7";
    p.Date.SetDate(2024, 3, 9);
    p.Addresses.SetSize(6);
    p.Addresses[0].Name = u"Planer AG";
    p.Addresses[1].City = u"Bonn";
    p.Addresses[5].Street = u"Am Markt 2";
    CLvStructure title;
    title.Level = 3;
    title.Order = 1;
    title.Name = u"Bestellungsliste";
    for (const auto& [kind, quantity, number] : items) {
        CItemExchange item;
        item.Action = kind;
        item.Quantity = quantity;
        item.ItemNo = number;
        item.Producer = u"ORV";
        item.Description = u"Text\r\nzweite Zeile";
        item.Unit = u"St";
        item.Position = number;
        title.Items.Add(item);
    }
    p.Root.Children.Add(title);
    CLvStructure second;
    second.Level = 3;
    second.Name = u"nicht geschrieben";
    p.Root.Children.Add(second);
    p.Root.CheckStructure();
    return p;
}

} // namespace

TEST_F(AsdIOTest, TheOrderListReadsBackThroughTheImportToTheSameTree)
{
    // N and E kinds are written, but only A and U come back, as the kinds array further down
    // expects.
    CLvProject list = OrderList({{u"N", 3, u"A-1"}, {u"A", 1.5, u"A-2"}, {u"U", 2, u"A-3"}, {u"E", 4, u"A-4"}});
    const CString path = CString::FromUtf8(m_dir + "/bestellung.asd");
    ASSERT_EQ(WriteOrderListAsd(path, &list, 0), 1);

    // Reads the written file with the raw format class to see its nodes. Though the project has
    // only a title, the file wraps it in a LOS and a GEWERK node.
    CAsdFormat asd;
    ASSERT_TRUE(asd.ReadFromFile(path));
    ASSERT_EQ(asd.GetBatchNodes().size(), 1u);
    const CNode* los = asd.GetBatchNodes()[0].get();
    EXPECT_EQ(los->GetName(), u"LOS");
    EXPECT_EQ(los->GetChild(0)->GetName(), u"GEWERK");
    EXPECT_EQ(los->GetChild(0)->GetChild(0)->GetName(), u"TITEL");
    // The date 2024-03-09 is written as 09.03.2024. The address fields land on the same header
    // numbers the import reads from, so the round trip below gets them back.
    EXPECT_EQ(asd.GetHeaderField(1), u"09.03.2024");
    EXPECT_EQ(asd.GetHeaderField(4), u"Am Markt 2");
    EXPECT_EQ(asd.GetHeaderField(15), u"Bonn");
    EXPECT_EQ(asd.GetHeaderField(18), u"Planer AG");

    CLvProject* back = nullptr;
    // Read back with level 3, so the title reappears directly under the root.
    ASSERT_EQ(AsdIO::ReadFromFile(path, back, 3, 1), 1);
    std::unique_ptr<CLvProject> owned(back);
    EXPECT_EQ(back->Name, list.Name);
    EXPECT_EQ(back->ProjectNo, list.ProjectNo);
    EXPECT_EQ(back->Date, list.Date);
    EXPECT_EQ(back->Addresses[5].Street, u"Am Markt 2");
    ASSERT_EQ(back->Root.Children.GetSize(), 1) << "only the first top structure is written";
    const CLvStructure& title = back->Root.Children[0];
    EXPECT_EQ(title.Name, u"Bestellungsliste");
    ASSERT_EQ(title.Items.GetSize(), 4);
    const char16_t* kinds[] = {u"", u"A", u"U", u""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(title.Items[i].Action, kinds[i]) << i;
        EXPECT_DOUBLE_EQ(title.Items[i].Quantity, list.Root.Children[0].Items[i].Quantity) << i;
        EXPECT_EQ(title.Items[i].ItemNo, list.Root.Children[0].Items[i].ItemNo) << i;
        EXPECT_EQ(title.Items[i].Description, u"Text\r\nzweite Zeile") << i;
        EXPECT_EQ(title.Items[i].Producer, u"ORV") << i;
    }
}

TEST_F(AsdIOTest, OrderListEdgeCases)
{
    const CString path = CString::FromUtf8(m_dir + "/leer.asd");
    // No positions: the nodes and the title's name are still there.
    CLvProject empty = OrderList({});
    // A default-constructed date marked invalid checks the writer's behaviour when there is no
    // date to write.
    empty.Date = COleDateTime();
    empty.Date.SetStatus(COleDateTime::invalid);
    ASSERT_EQ(WriteOrderListAsd(path, &empty, 0), 1);
    const std::string text = ReadText(path.ToUtf8());
    EXPECT_NE(text.find("N\tTITEL\r\nL\tName\tBestellungsliste\r\nN\tPOSITIONEN\r\nE\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("H\t1\t"), std::string::npos) << "an invalid date leaves field 1 unset";

    // A first top structure that is no title: the file carries the header alone.
    CLvProject lot = OrderList({{u"N", 1, u"X"}});
    // Raising the title to level 1 makes the first top structure something other than a title.
    lot.Root.Children[0].Level = 1;
    ASSERT_EQ(WriteOrderListAsd(path, &lot, 0), 1);
    EXPECT_EQ(ReadText(path.ToUtf8()).find("N\t"), std::string::npos);

    // Without any top structure nothing is written and the caller is told.
    CLvProject none;
    CPromptScript script;
    script.Answer(IDOK, u"keine Positionen");
    // The project has no children at all, so the writer returns 0 and shows the scripted prompt.
    EXPECT_EQ(WriteOrderListAsd(CString::FromUtf8(m_dir + "/nichts.asd"), &none, 0), 0);

    // A file that cannot be written fails, also quietly, and an existing file stays as it was.
    const CString blocked = CString::FromUtf8(m_dir + "/fehlt/ordner/x.asd");
    script.Answer(IDOK, u"konnte nicht angelegt werden");
    // Two answers are scripted for three failing calls, and no prompt stays pending or unexpected.
    // So the call with a final argument of 1 fails without a box.
    EXPECT_EQ(WriteOrderListAsd(blocked, &lot, 0), 0);
    EXPECT_EQ(WriteOrderListAsd(blocked, &lot, 1), 0);
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(AsdIOTest, TheOrderListBytesAreThoseOfItsNodesThroughTheFormat)
{
    // Builds the reference bytes by hand: header, then the order-list nodes if BuildOrderListNodes
    // yields any, written through the format class. BuildOrderListBytes must produce exactly these
    // bytes.
    const auto throughFormat = [](const CLvProject& project) {
        CAsdFormat asd;
        WriteAsdHeader(project, asd);
        std::vector<std::unique_ptr<CNode>> nodes;
        if (BuildOrderListNodes(project, nodes))
            asd.SetBatchNodes(std::move(nodes));
        return asd.WriteToBytes();
    };
    // Escapes, characters beyond one byte, pairs and a lone surrogate, a formatted text, odd quantities.
    CLvProject list = OrderList({{u"N", 1e300, u"A\\1"}, {u"A", -0.0, u"A\t2"}, {u"U", 1.0 / 3, u"Maß"}, {u"E", 4, u""}});
    list.Name = u"Bau\r\nmit Zeilen\\";
    list.Root.Children[0].Name = u"Liste 😀 \tTab";
    CLvStructure& title = list.Root.Children[0];
    title.Items[0].Description = u"{\\rtf1\\ansi {\\b Fett} und\\par zweite}";
    title.Items[1].Description = CString(std::u16string(u"lone \xD800\\ back"));
    title.Items[2].Producer = u"Łódź";
    title.Items[3].Unit = u"m²\n";
    const std::string bytes = BuildOrderListBytes(list);
    EXPECT_EQ(bytes, throughFormat(list));
    // The emoji is written as its four UTF-8 bytes, and the tab inside the name is escaped as
    // backslash-t.
    EXPECT_NE(bytes.find("L\tName\tListe \xF0\x9F\x98\x80 \\tTab\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\tFett und"), std::string::npos) << "a formatted text by its words: " << bytes;
    EXPECT_EQ(bytes.find("rtf1"), std::string::npos) << bytes;

    // Quantities as the format writes them (the shortest text that reads back): whole numbers and tenths on both
    // sides of the point where scientific notation becomes the shorter, near misses of tenths, signs, zeros.
    CLvProject quantities = OrderList({{u"N", 0, u"1"}});
    CLvStructure& positions = quantities.Root.Children[0];
    for (double q : {1.0, 15.0, 16.5, 0.5, -0.5, 0.1, 0.3, 0.2 + 0.1, 0.05, 1.05, 2.675, 9999.9, 10000.0, 50000.0,
                     99999.9, 99999.95, 100000.0, 100000.5, 123456.0, 1e-7, -0.0, -1234.5, 7.0 / 3,
                     std::nextafter(16.5, 17.0), std::nextafter(0.1, 0.0), 1e300,
                     std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Each copy of the first position differs only in its quantity, so any difference in the
        // bytes comes from how that quantity is formatted.
        CItemExchange item = positions.Items[0];
        item.Quantity = q;
        positions.Items.Add(item);
    }
    EXPECT_EQ(BuildOrderListBytes(quantities), throughFormat(quantities));

    // Header alone: a first top structure that is no title, a tree that is no project's, no positions at all.
    CLvProject lot = OrderList({{u"N", 1, u"X"}});
    lot.Root.Children[0].Level = 1;
    CLvProject notProject = OrderList({{u"N", 1, u"X"}});
    notProject.Root.Level = 3;
    CLvProject empty = OrderList({});
    for (const CLvProject* p : {&lot, &notProject, &empty})
        EXPECT_EQ(BuildOrderListBytes(*p), throughFormat(*p));
}
