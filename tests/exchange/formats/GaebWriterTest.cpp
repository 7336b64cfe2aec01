// GAEB 90 writer: hand-made golden files for every structure depth, written byte for byte and read back into
// the same tree; OZ forming, values too wide, characters the code page lacks, phase 84.
#include <cstdlib>

#include "GaebTestSupport.h"
#include "exchange/formats/GaebDump.h"
#include "exchange/formats/GaebWriter.h"

using namespace gaebtest;

namespace {

// Sets only the date part, since the tests compare dates through DateText with %d.%m.%Y.
COleDateTime Date(int y, int m, int d)
{
    COleDateTime t;
    t.SetDate(y, m, d);
    return t;
}

// A time of day with zero seconds, compared as %H:%M by DateText.
COleDateTime Time(int h, int m)
{
    COleDateTime t;
    t.SetTime(h, m, 0);
    return t;
}

// As the projects here use them, level 1 is a lot, 2 a trade and 3 a title; the root has level 0.
CLvStructure Node(int level, const char16_t* name)
{
    CLvStructure n;
    n.Level = level;
    n.Name = name;
    return n;
}

// kind goes into Action and flag into OverPositionId. In these projects, -1 marks a position made
// of sub-descriptions and 1 marks each sub-description that follows it.
CItemExchange Item(const char16_t* position, const char16_t* kind, double quantity, const char16_t* unit,
                   const char16_t* text, LONG flag = 0)
{
    CItemExchange i;
    i.Position = position;
    i.Action = kind;
    i.Quantity = quantity;
    i.Unit = unit;
    i.Description = text;
    i.OverPositionId = flag;
    return i;
}

// Offered is set to 1 so that the writer and DescribeNode take the prices as given. Items that are
// not offered keep EP and GP, but their prices go out blank.
CItemExchange Priced(CItemExchange item, double unitPrice, double total)
{
    item.EP = unitPrice;
    item.GP = total;
    item.Offered = 1;
    return item;
}

// Returns the copy stored in the parent, not the argument, so callers fill the node inside the
// tree. Each builder finishes with one child before adding its next sibling.
CLvStructure& Add(CLvStructure& parent, const CLvStructure& child)
{
    parent.Children.Add(child);
    return parent.Children[parent.Children.GetSize() - 1];
}

// The root stands for the project itself; its level 0 makes DescribeNode skip its texts.
CLvProject* NewProject()
{
    CLvProject* p = new CLvProject;
    p->Root.Level = 0;
    return p;
}

// Titles only, phase 83, DOS: contract, pre- and post-text, kinds, an index, a text position, wrapping texts.
std::unique_ptr<CLvProject> TitlesProject()
{
    std::unique_ptr<CLvProject> p(NewProject());
    p->ProjectNo = u"P-2024-17";
    p->Name = u"Sanitärinstallation Grundschule Süd";
    p->Date = Date(2023, 12, 24);
    p->DeliveryDate = Date(2024, 1, 15);
    p->DeliveryTime = Time(10, 30);
    p->BuildingProject = u"Neubau Grundschule Süd\r\nBauteil B";
    p->Addresses[1].Name = u"Stadt Köln\r\nGebäudewirtschaft";
    p->Addresses[2].Name = u"Installateur Müller"; // the architect: in no record
    p->Currency = u"EUR";
    // Goes into the file only because titles.d83 is written with WithContract.
    p->Contract = u"Es gelten die VOB/B und die ZTV Sanitär.\r\n\r\nDie Zahlung erfolgt innerhalb von 30 Tagen nach "
                  u"Eingang der prüfbaren Schlussrechnung ohne Abzug.";
    p->PreText = u"Vorbemerkung: Alle Leitungen sind vor dem Verschließen der Schlitze einer Druckprobe nach DIN EN "
                 u"806 zu unterziehen.";
    p->PostText = u"Ende des Leistungsverzeichnisses.";
    p->Vat = 0.19;
    CLvStructure& t1 = Add(p->Root, Node(3, u"Abwasserleitungen"));
    t1.Items.Add(
        Item(u"1", u"", 12.5, u"m",
             u"HT-Rohr DN 100 liefern und montieren, einschließlich aller Formstücke, Muffen und Befestigungen "
             u"nach Herstellerangaben."));
    t1.Items.Add(Item(u"2", u"E", 3, u"St", u"Bodenablauf DN 100 mit Geruchsverschluss."));
    // A text position: no number, kind X, and no quantity or unit.
    t1.Items.Add(Item(u"", u"X", 0, u"", u"Die folgenden Positionen gelten für alle Geschosse."));
    // Position digit 3 with the index a.
    t1.Items.Add(Item(u"3a", u"", 1, u"psch", u"Dichtheitsprüfung der Grundleitungen\r\nmit Protokoll."));
    CLvStructure& t2 = Add(p->Root, Node(3, u"Trinkwasserleitungen"));
    t2.Items.Add(Item(u"1", u"A", 40, u"m", u"Alternativ: Edelstahlrohr 15 x 1,0 mm."));
    t2.Items.Add(Item(u"2", u"%", 1, u"%", u"Zuschlag für Kleinmengen."));
    return p;
}

// Trade and title, phase 81 with prices, Windows: sub-descriptions, every kind, negative values, a tenth of a cent.
std::unique_ptr<CLvProject> TradesProject()
{
    std::unique_ptr<CLvProject> p(NewProject());
    p->ProjectNo = u"HLS-81";
    p->Name = u"Heizung und Lüftung Rathaus";
    p->Date = Date(2024, 3, 5);
    p->BuildingProject = u"Sanierung Rathaus Großenhain";
    p->Addresses[1].Name = u"Gemeinde Großenhain";
    p->Currency = u"DM";
    // trades.d81 is written without WithContract, so this never reaches the file and
    // DescribeProject leaves it out.
    p->Contract = u"wird ohne die Option nicht geschrieben";
    p->Vat = 0.16;
    CLvStructure& heating = Add(p->Root, Node(2, u"Heizungsanlage"));
    heating.PreText = u"Alle Arbeiten nach VOB/C DIN 18380.";
    heating.Text3 = u"Summe Heizungsanlage siehe Preisspiegel.";
    CLvStructure& boiler = Add(heating, Node(3, u"Wärmeerzeugung"));
    // The -1 marks the position to which the two following sub-descriptions (kind U, flag 1)
    // belong. Its own total of 12500 is given apart from theirs.
    boiler.Items.Add(
        Priced(Item(u"10", u"", 1, u"St", u"Gas-Brennwertkessel 24 kW, bestehend aus:", -1), 12500, 12500));
    boiler.Items.Add(Priced(Item(u"", u"U", 1, u"St", u"Kessel mit Regelung", 1), 9800.5, 9800.5));
    boiler.Items.Add(Priced(Item(u"", u"U", 2, u"St", u"Ausdehnungsgefäß 50 l", 1), 1349.75, 2699.5));
    boiler.Items.Add(Priced(Item(u"20", u"H", 8.5, u"h", u"Regiestunden Monteur"), 58, 493));
    // Kind D goes out as E, which is why DescribeNode treats the two as one kind. The unit price
    // 4.953 needs the tenth-of-a-cent column.
    boiler.Items.Add(Priced(Item(u"30", u"D", 10, u"m",
                                 u"Bedarfsposition: Kupferrohr 22 x 1 mm ohne Gesamtbetrag, nur Einheitspreis anbieten "
                                 u"und hier eintragen."),
                            4.953, 49.53));
    CLvStructure& radiators = Add(heating, Node(3, u"Heizkörper"));
    radiators.Items.Add(Priced(Item(u"10", u"C", 6, u"St", u"Röhrenradiator Höhe 1800 mm"), 312.4, 1874.4));
    // A negative quantity gives a negative total: -2 × 99.99 = -199.98.
    radiators.Items.Add(Priced(Item(u"20", u"A", -2, u"St", u"Minderung: zwei Heizkörper entfallen"), 99.99, -199.98));
    CLvStructure& air = Add(p->Root, Node(2, u"Lüftungsanlage"));
    CLvStructure& unit = Add(air, Node(3, u"Zentralgerät"));
    // A discount as a negative percentage price.
    unit.Items.Add(Priced(Item(u"10", u"%", 1, u"%", u"Nachlass auf das Zentralgerät"), -150, -150));
    // Not priced, hence not offered: with WithPrices its price columns go out blank.
    unit.Items.Add(Item(u"20", u"", 0, u"psch", u"Einregulierung der Anlage"));
    return p;
}

// Lot, trade and title, phase 83, short texts only, DOS.
std::unique_ptr<CLvProject> LotsProject()
{
    std::unique_ptr<CLvProject> p(NewProject());
    p->ProjectNo = u"L-7";
    p->Name = u"Wohnanlage Am Mühlbach";
    p->BuildingProject = u"Wohnanlage Am Mühlbach, drei Bauabschnitte";
    p->Addresses[1].Name = u"Wohnungsbau Müller & Söhne GmbH";
    // DescribeProject compares CHF as an empty currency.
    p->Currency = u"CHF";
    p->Vat = 0.19;
    CLvStructure& a = Add(p->Root, Node(1, u"Haus A"));
    a.PreText = u"Haus A wird zuerst errichtet.";
    // A trade under the lot, then a title under the trade; the reference returned is the title.
    CLvStructure& drains = Add(Add(a, Node(2, u"Sanitär")), Node(3, u"Entwässerung"));
    drains.Items.Add(Item(u"1", u"", 7, u"m", u"KG-Rohr DN 150 verlegen"));
    drains.Items.Add(Item(u"2", u"", 2, u"St",
                          u"Revisionsschacht aus Beton, Durchmesser 1000 mm, Tiefe bis 2,50 m, mit Abdeckung Klasse D "
                          u"400 für befahrbare Flächen."));
    Add(Add(a, Node(2, u"Elektro")), Node(3, u"Unterverteilung"))
        .Items.Add(Item(u"1", u"", 1, u"St", u"Unterverteilung 3-reihig"));
    CLvStructure& b = Add(p->Root, Node(1, u"Haus B"));
    // A post-text on a lot.
    b.Text3 = u"Haus B folgt im zweiten Bauabschnitt.";
    Add(Add(b, Node(2, u"Sanitär")), Node(3, u"Entwässerung"))
        .Items.Add(Item(u"1", u"", 3.25, u"m", u"KG-Rohr DN 150 verlegen"));
    return p;
}

// A bid, phase 84, with lots: prices only, a sub-description, a text position that a bid leaves out.
std::unique_ptr<CLvProject> BidProject()
{
    std::unique_ptr<CLvProject> p(NewProject());
    p->ProjectNo = u"B-84";
    p->Name = u"Angebot Haustechnik Haus A";
    p->Date = Date(2024, 2, 1);
    p->BuildingProject = u"Wohnanlage Am Mühlbach";
    p->Addresses[1].Name = u"Wohnungsbau Müller & Söhne GmbH";
    p->Addresses[3].Name = u"Haustechnik Weiß GmbH\r\nNiederlassung Süd";
    p->Currency = u"EUR";
    p->PreText = u"Ein Gebot trägt keine Texte.";
    p->Vat = 0.19;
    CLvStructure& title = Add(Add(Add(p->Root, Node(1, u"Haus A")), Node(2, u"Sanitär")), Node(3, u"Entwässerung"));
    title.Items.Add(Priced(Item(u"1", u"", 7, u"m", u"KG-Rohr"), 45.5, 318.5));
    // A text position that the bid leaves out: the dump read back has no item for it.
    title.Items.Add(Item(u"", u"X", 0, u"", u"Hinweis"));
    // A priced position with a priced sub-description. Read back, the sub-description shows under
    // the title's OZ 1.1 with kind U.
    title.Items.Add(Priced(Item(u"2", u"", 1, u"St", u"Schacht", -1), 1200, 1200));
    title.Items.Add(Priced(Item(u"", u"U", 2, u"St", u"Abdeckung", 1), 100.25, 200.5));
    // 4 × 4.953 = 19.812, given as a total of 19.81.
    title.Items.Add(Priced(Item(u"3", u"", 4, u"St", u"Ablauf"), 4.953, 19.81));
    return p;
}

// One golden file: its fixture name, the builder of the project it must be written from, the write
// options, and the text mode for reading it back.
struct Golden
{
    const char* file;
    std::unique_ptr<CLvProject> (*project)();
    CGaebWriteOptions options;
    int textMode; // for reading back
};

// o is reset before each entry so that no option carries over to the next file.
std::vector<Golden> Goldens()
{
    std::vector<Golden> g;
    CGaebWriteOptions o;
    o.Phase = 83;
    o.Oem = 1;
    o.WithContract = 1;
    g.push_back({"titles.d83", &TitlesProject, o, 0}); // short texts wrap apart from the long ones
    o = CGaebWriteOptions();
    o.Phase = 81;
    o.Oem = 0;
    o.WithPrices = 1;
    g.push_back({"trades.d81", &TradesProject, o, 2});
    o = CGaebWriteOptions();
    o.Phase = 83;
    o.Oem = 1;
    o.ShortTextOnly = 1;
    g.push_back({"lots.d83", &LotsProject, o, 0});
    o = CGaebWriteOptions();
    o.Phase = 84;
    o.Oem = 1;
    o.WithPrices = 0; // a bid carries its prices all the same
    g.push_back({"bid.d84", &BidProject, o, 0});
    return g;
}

// Texts compared without their line breaks: wrapping changes where lines end, nothing else.
CString Flat(const CString& text)
{
    // Every run of blanks, tabs and line breaks becomes one space, and runs at either end vanish:
    // "\r\n a\r\n\r\nb " gives "a b".
    CString out;
    bool blank = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text[i];
        if (c == u' ' || c == u'\r' || c == u'\n' || c == u'\t') {
            // blank is set only once some text is there, which drops leading whitespace. Trailing
            // whitespace sets it, but no character follows to emit the space.
            blank = !out.IsEmpty();
            continue;
        }
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

CString DateText(const COleDateTime& d, const char16_t* format)
{
    // A date that is not valid prints as "-", so dates left unset on both sides compare equal.
    return d.GetStatus() == COleDateTime::valid ? d.Format(format) : CString(u"-");
}

void DescribeNode(const CLvStructure& node, bool prices, CString& out)
{
    // The node's line, then its items, then its children depth first, so two trees compare line by
    // line in file order.
    if (node.Level > 0) // the root's texts are the project's
        out.AppendFormat(u"node %ld '%s' pre '%s' post '%s'\n", static_cast<long>(node.Level), node.Name,
                         Flat(node.PreText), Flat(node.Text3));
    for (INT_PTR i = 0; i < node.Items.GetSize(); ++i) {
        const CItemExchange& it = node.Items[i];
        CString kind = it.Action == u"D" ? CString(u"E") : it.Action; // the wire knows no difference
        out.AppendFormat(u"  item %s kind '%s' flag %ld qty %s unit '%s'", GaebStripZeros(it.Position), kind,
                         static_cast<long>(it.OverPositionId), GaebDumpNumber(it.Quantity), it.Unit);
        // Prices are described only for offered items, since items that are not offered read back
        // with 0.
        if (prices && it.Offered)
            out.AppendFormat(u" ep %s gp %s", GaebDumpNumber(it.EP), GaebDumpNumber(it.GP));
        out.AppendFormat(u" text '%s'\n", Flat(it.Description));
    }
    for (INT_PTR i = 0; i < node.Children.GetSize(); ++i)
        DescribeNode(node.Children[i], prices, out);
}

// What a D81 or D83 carries of a project, in a form that compares a written project with the one read back.
CString DescribeProject(const CLvProject& p, bool contract)
{
    // Only the first line of the building project takes part.
    CString first = p.BuildingProject;
    if (first.FindOneOf(u"\r\n") >= 0)
        first = first.Left(first.FindOneOf(u"\r\n"));
    // DM compares as DEM, and CHF as an empty currency.
    CString currency = p.Currency == u"DM" ? CString(u"DEM") : p.Currency == u"CHF" ? CString() : p.Currency;
    // A pre-text that starts with the writer's creator block is compared as empty.
    CString pre = p.PreText.Left(11) == u"erzeugt mit" ? CString() : p.PreText;
    CString out;
    out.Format(u"no '%s' name '%s' date %s delivery %s %s project '%s' client '%s' currency '%s' vat %s\n", p.ProjectNo,
               p.Name, DateText(p.Date, u"%d.%m.%Y"), DateText(p.DeliveryDate, u"%d.%m.%Y"),
               DateText(p.DeliveryTime, u"%H:%M"), first, Flat(p.Addresses[1].Name), currency, GaebDumpNumber(p.Vat));
    // The contract is compared only when it was written.
    out.AppendFormat(u"contract '%s' pre '%s' post '%s'\n", contract ? Flat(p.Contract) : CString(), Flat(pre),
                     Flat(p.PostText));
    DescribeNode(p.Root, true, out);
    return out;
}

} // namespace

class GaebWriter : public GaebTest
{
};

TEST_F(GaebWriter, GoldenFilesAreWrittenByteForByte)
{
    // Each golden project must be written with no problem at all and byte for byte like its
    // fixture.
    for (Golden& g : Goldens()) {
        const std::unique_ptr<CLvProject> project = g.project();
        const CGaebWriteResult r = GaebWriteProject(*project, g.options);
        ASSERT_EQ(r.Result, 1) << g.file << "\n" << Describe(r.Problems);
        EXPECT_TRUE(r.Problems.empty()) << g.file << "\n" << Describe(r.Problems);
        const std::string expected = ReadFile(Fixture(g.file));
        ASSERT_FALSE(expected.empty()) << g.file;
        // The fixture is overwritten only after it was read, so a regenerating run still reports
        // the old differences. The next run compares against the new files.
        if (getenv("TENVARO_REGENERATE_GOLDEN"))
            WriteFile(Fixture(g.file), r.Bytes);
        // Decodes both sides and names the first line that differs.
        if (r.Bytes != expected) {
            // Show the first line that differs, decoded.
            const std::vector<CGaebLine> a = GaebSplitLines(r.Bytes, g.options.Oem);
            const std::vector<CGaebLine> b = GaebSplitLines(expected, g.options.Oem);
            for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
                const CString x = i < a.size() ? a[i].Text : CString();
                const CString y = i < b.size() ? b[i].Text : CString();
                if (x != y) {
                    ADD_FAILURE() << g.file << " line " << i + 1 << "\n written: " << x.ToUtf8()
                                  << "\n golden:  " << y.ToUtf8();
                    break;
                }
            }
            // Reported even when no line differs as text, because then only the line ends or the
            // code page differ.
            ADD_FAILURE() << g.file << ": bytes differ (line ends or code page)";
        }
    }
}

TEST_F(GaebWriter, GoldenFilesReadBackIntoTheSameTree)
{
    // The fixture itself, not a freshly written file, is read back and must describe the same as
    // the project it was written from.
    for (Golden& g : Goldens()) {
        if (g.options.Phase == 84)
            continue; // a bid carries no structure names and texts; see the next test
        const std::unique_ptr<CLvProject> written = g.project();
        CGaebReadOptions options;
        options.Oem = g.options.Oem;
        options.Phase = g.options.Phase;
        // Per Goldens, trades.d81 is read back with text mode 2 and the others with 0.
        options.TextMode = g.textMode;
        const CGaebReadResult r = GaebReadBytes(ReadFile(Fixture(g.file)), options);
        ASSERT_EQ(r.Result, 1) << g.file << "\n" << Describe(r.Problems);
        EXPECT_EQ(CountKind(r.Problems, EGaebProblemKind::Error), 0) << Describe(r.Problems);
        EXPECT_EQ(DescribeProject(*r.Project, g.options.WithContract),
                  DescribeProject(*written, g.options.WithContract))
            << g.file;
    }
}

TEST_F(GaebWriter, BidReadsBackItsPricesAndSubDescriptions)
{
    // The bidder's address lines come back joined by a blank. Trade and title names are empty, the
    // text position is missing, and the sub-description sits under OZ 1.1 with kind U.
    CGaebReadOptions options;
    options.Phase = 84;
    const CGaebReadResult r = GaebReadBytes(ReadFile(Fixture("bid.d84")), options);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    EXPECT_EQ(r.Project->Addresses[3].Name, CString(u"Haustechnik Weiß GmbH Niederlassung Süd"));
    EXPECT_EQ(GaebDumpTree(*r.Project, 84), CString(u"PROJECT\tAngebot Haustechnik Haus A\t84\n"
                                                    u"NODE\t1\t1\tHaus A\n"
                                                    u"NODE\t1\t2\t\n"
                                                    u"NODE\t1.1\t3\t\n"
                                                    u"ITEM\t1.1.1\t\t7\t\t45.5\t318.5\t\n"
                                                    u"ITEM\t1.1.2\t\t1\t\t1200\t1200\t\n"
                                                    u"ITEM\t1.1\tU\t2\tSt\t100.25\t200.5\t\n"
                                                    u"ITEM\t1.1.3\t\t4\t\t4.953\t19.81\t\n"));
}

// Blank price columns of record 23 mean "not offered", as the reader takes them: every offered price goes out in
// digits, 0 included, a price below a cent with zeros in its cent columns; a position not offered is blank even
// where a price of an earlier round is left in it. Each comes back as it went out.
TEST_F(GaebWriter, ABidWritesEveryOfferedPriceInDigitsAndLeavesOnlyWhatIsNotOfferedBlank)
{
    // Columns 12-36 hold a sign, the unit price in ten cent digits, the tenth of a cent, a sign,
    // and the total in twelve cent digits. For 0.015 that gives cents 0000000001, tenth 5 and
    // total 000000000004. A zero tenth leaves its column blank, as 0 and 1234567.89 show.
    const struct
    {
        bool offered;
        double ep, gp;
        const char* columns; // 12-36: sign, unit price in cents, tenth of a cent, sign, total in cents
    } cases[] = {
        {true, 0, 0, " 0000000000  000000000000"},          {true, 0.005, 0.03, " 00000000005 000000000003"},
        {true, 0.015, 0.04, " 00000000015 000000000004"},   {true, 1234567.89, 3703703.67, " 0123456789  000370370367"},
        {true, -0.005, -0.01, "-00000000005-000000000001"}, {false, 0, 0, "                         "},
        {false, 12.5, 37.5, "                         "},
    };
    std::unique_ptr<CLvProject> p(NewProject());
    CLvStructure& title = Add(p->Root, Node(3, u"Preise"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        CItemExchange item =
            Priced(Item(CString::Formatted(u"%d", static_cast<int>(i + 1)).GetString(), u"", 3, u"St", u"x"),
                   cases[i].ep, cases[i].gp);
        // Overrides the Offered that Priced set, so the last two cases hold prices in EP and GP
        // but are not offered.
        item.Offered = cases[i].offered ? 1 : 0;
        title.Items.Add(item);
    }
    CGaebWriteOptions options;
    options.Phase = 84;
    const CGaebWriteResult w = GaebWriteProject(*p, options);
    ASSERT_EQ(w.Result, 1) << Describe(w.Problems);
    std::vector<std::string> records;
    // Mid(11, 25) takes columns 12-36 of each record 23.
    for (const CGaebLine& line : GaebSplitLines(w.Bytes, 1))
        if (line.Text.Left(2) == u"23")
            records.push_back(line.Text.Mid(11, 25).ToUtf8());
    CGaebReadOptions read;
    read.Phase = 84;
    const CGaebReadResult r = GaebReadBytes(w.Bytes, read);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    const std::vector<const CItemExchange*> back = AllItems(*r.Project);
    ASSERT_EQ(records.size(), std::size(cases));
    ASSERT_EQ(back.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(records[i], cases[i].columns) << "position " << i + 1;
        EXPECT_EQ(back[i]->Offered, cases[i].offered ? 1 : 0) << "position " << i + 1;
        // An item that is not offered reads back as 0, whatever it held before writing.
        EXPECT_DOUBLE_EQ(back[i]->EP, cases[i].offered ? cases[i].ep : 0) << "position " << i + 1;
        EXPECT_DOUBLE_EQ(back[i]->GP, cases[i].offered ? cases[i].gp : 0) << "position " << i + 1;
    }
}

// Record 99 counts the positions (records 21; in a bid the price records of positions). What our files count is
// what the reader finds, in every phase and with sub-descriptions and text positions; a file that lost a
// position on the way says so with both numbers.
TEST_F(GaebWriter, TheEndRecordCountsThePositionsTheReaderFinds)
{
    for (Golden& g : Goldens()) {
        const std::unique_ptr<CLvProject> project = g.project();
        const CGaebWriteResult w = GaebWriteProject(*project, g.options);
        ASSERT_EQ(w.Result, 1) << g.file;
        CGaebReadOptions options;
        options.Oem = g.options.Oem;
        options.Phase = g.options.Phase;
        const CGaebReadResult whole = GaebReadBytes(w.Bytes, options);
        // The intact file must read without any problem about record 99.
        EXPECT_EQ(Describe(whole.Problems).find("Satzart 99"), std::string::npos)
            << g.file << "\n" << Describe(whole.Problems);

        std::vector<std::string> lines;
        for (size_t start = 0; start < w.Bytes.size();) {
            const size_t end = w.Bytes.find("\r\n", start);
            lines.push_back(w.Bytes.substr(start, end - start));
            start = end + 2;
        }
        // The last line is record 99, and columns 70-74 hold its count: 00002 in Small's end
        // record gives 2.
        const int counted = std::atoi(lines.back().substr(69, 5).c_str());
        ASSERT_GT(counted, 0) << g.file;
        // The first position goes with the records that belong to it.
        size_t first = 0;
        while (first < lines.size() && !(lines[first].rfind("21", 0) == 0 ||
                                         (g.options.Phase == 84 && lines[first].rfind("23", 0) == 0 &&
                                          lines[first - 1].rfind("24", 0) != 0)))
            ++first;
        ASSERT_LT(first, lines.size()) << g.file;
        // Outside phase 84, the position's own records 23, 25 and 26 that follow go with it, so
        // exactly one position is lost.
        size_t last = first + 1;
        while (g.options.Phase != 84 && last < lines.size() &&
               (lines[last].rfind("23", 0) == 0 || lines[last].rfind("25", 0) == 0 || lines[last].rfind("26", 0) == 0))
            ++last;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.begin() + static_cast<std::ptrdiff_t>(last));
        std::string cut;
        for (const std::string& line : lines)
            cut += line + "\r\n";
        const CGaebReadResult lost = GaebReadBytes(cut, options);
        // A file counting 5 positions must now be reported as "zählt 5 Positionen, gelesen wurden
        // 4".
        const std::string expected = "zählt " + std::to_string(counted) + " Positionen, gelesen wurden " +
                                     std::to_string(counted - 1);
        EXPECT_NE(Describe(lost.Problems).find(expected), std::string::npos) << g.file << "\n" << Describe(lost.Problems);
    }
}

TEST_F(GaebWriter, EmptyLvIsRefused)
{
    // A plain CLvProject with nothing in it is refused with no bytes and the message.
    CLvProject empty;
    const CGaebWriteResult r = GaebWriteProject(empty, CGaebWriteOptions());
    EXPECT_EQ(r.Result, 0);
    EXPECT_TRUE(r.Bytes.empty());
    EXPECT_EQ(r.Message, CString(u"Das LV hat noch keine Daten zum exportieren."));
}

TEST_F(GaebWriter, OzIsTitlePaddedDigitsAndIndex)
{
    struct Case
    {
        const char16_t* position;
        const char16_t* oz; // columns 3-11 of record 21
    };
    // The OZ is title number 01, then the digits right-aligned to 4 with zeros, then the
    // one-character index and blanks. "10a" gives 01, 0010, a; "b" has no digits and gets 0000;
    // the blanks around " 9 " are dropped.
    const Case cases[] = {
        {u"7", u"010007   "},   {u"10a", u"010010a  "}, {u"0012", u"010012   "},
        {u" 9 ", u"010009   "}, {u"b", u"010000b  "},   {u"4711", u"014711   "},
        {u"1ä", u"010001ä  "},  {u"0a", u"010000a  "},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CLvProject> p(NewProject());
        Add(p->Root, Node(3, u"T")).Items.Add(Item(c.position, u"", 1, u"St", u"x"));
        const CGaebWriteResult r = GaebWriteProject(*p, CGaebWriteOptions());
        ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
        const std::vector<CGaebLine> lines = GaebSplitLines(r.Bytes, 1);
        bool found = false;
        for (const CGaebLine& line : lines)
            if (line.Text.Left(2) == u"21") {
                // Mid(2, 9) takes columns 3-11.
                EXPECT_EQ(line.Text.Mid(2, 9), CString(c.oz)) << CString(c.position).ToUtf8();
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

// Progress goes in steps of so many units (lots, trades, titles, positions), the units left at the end in one more;
// the user's Escape is seen at the next step, and ends the export with nothing written.
TEST_F(GaebWriter, ProgressInStepsEndsAtTheStepTheUserEndedIt)
{
    // 99 positions under one title: 100 units in all.
    std::unique_ptr<CLvProject> p(NewProject());
    CLvStructure& title = Add(p->Root, Node(3, u"T"));
    for (int i = 1; i <= 99; ++i)
        title.Items.Add(Item(CString::Formatted(u"%d", i).GetString(), u"", 1, u"St", u"Rohr"));
    const CGaebWriteResult whole = GaebWriteProject(*p, CGaebWriteOptions());
    ASSERT_EQ(whole.Result, 1);
    struct Case
    {
        int every;
        int cancelAt; // the step at which the user ends it (0: never)
        int steps;    // steps made
        int asked;    // times Cancelled was asked
    };
    // 100 units: the title and its 99 positions.
    const Case cases[] = {{1, 0, 100, 100}, {10, 0, 10, 10}, {64, 0, 2, 2}, {200, 0, 1, 1}, {10, 3, 3, 3}, {1, 5, 5, 5},
                          {64, 2, 2, 2}};
    // With every 64, one step comes at unit 64 and the 36 left make one more, 2 steps. With every
    // 200, only the final step is made.
    for (const Case& c : cases) {
        CGaebWriteOptions options;
        options.StepEvery = c.every;
        int steps = 0;
        int asked = 0;
        options.Step = [&] { ++steps; };
        // Cancelled is asked once per step, after Step has counted it. cancelAt 3 therefore stops
        // right after the third step, with 3 steps and 3 questions.
        options.Cancelled = [&] {
            ++asked;
            return c.cancelAt > 0 && steps >= c.cancelAt;
        };
        const CGaebWriteResult r = GaebWriteProject(*p, options);
        EXPECT_EQ(steps, c.steps) << c.every << " " << c.cancelAt;
        EXPECT_EQ(asked, c.asked) << c.every << " " << c.cancelAt;
        EXPECT_EQ(r.Cancelled, c.cancelAt > 0);
        EXPECT_EQ(r.Result, c.cancelAt > 0 ? 0 : 1);
        // Without a cancel, the callbacks leave the bytes as they are without callbacks.
        if (c.cancelAt == 0)
            EXPECT_EQ(r.Bytes, whole.Bytes);
        else
            EXPECT_TRUE(r.Bytes.empty());
    }
}

TEST_F(GaebWriter, ValuesTooWideFailTheExportWithAMessage)
{
    struct Case
    {
        const char* name;
        void (*change)(CLvProject&);
        const char16_t* message;
    };
    // A unit price of 123456789 is 12345678900 cents, 11 digits for the 10 columns 13-22. The
    // hundred titles added to the one already there make 101, so title number 100 is the first
    // that is too wide.
    const Case cases[] = {
        {"five position digits", [](CLvProject& p) { p.Root.Children[0].Items[0].Position = u"12345"; },
         u"Positionsnummer '12345' ist breiter als 4 Stellen"},
        {"index of two characters", [](CLvProject& p) { p.Root.Children[0].Items[0].Position = u"12ab"; },
         u"Index der Positionsnummer 'ab' ist breiter als 1 Stellen"},
        {"quantity", [](CLvProject& p) { p.Root.Children[0].Items[0].Quantity = 123456789; },
         u"passt nicht in Satz 21, Spalten 24-34"},
        {"unit price",
         [](CLvProject& p) {
             p.Root.Children[0].Items[0].EP = 123456789;
             p.Root.Children[0].Items[0].Offered = 1;
         },
         u"passt nicht in Satz 23, Spalten 13-22"},
        {"a hundred titles",
         [](CLvProject& p) {
             for (int i = 0; i < 100; ++i)
                 Add(p.Root, Node(3, u"T"));
         },
         u"Titel-Nummer '100' ist breiter als 2 Stellen"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CLvProject> p(NewProject());
        // The starting project that every case changes: one title with one position.
        Add(p->Root, Node(3, u"T")).Items.Add(Item(u"1", u"", 1, u"St", u"x"));
        c.change(*p);
        CGaebWriteOptions options;
        // WithPrices makes the unit-price case write its record 23.
        options.WithPrices = 1;
        const CGaebWriteResult r = GaebWriteProject(*p, options);
        EXPECT_EQ(r.Result, 0) << c.name;
        EXPECT_TRUE(r.Bytes.empty()) << c.name;
        EXPECT_GE(r.Message.Find(u"Die GAEB-Datei wurde nicht geschrieben"), 0) << c.name;
        EXPECT_GE(r.Message.Find(c.message), 0) << c.name << ": " << r.Message.ToUtf8();
        // Besides the message, at least one problem of kind Error is recorded.
        EXPECT_GE(CountKind(r.Problems, EGaebProblemKind::Error), 1) << c.name;
    }
}

TEST_F(GaebWriter, EuroSignInADosFileBecomesEurAndIsNoted)
{
    std::unique_ptr<CLvProject> p(NewProject());
    p->Name = u"Kosten 5 € netto";
    Add(p->Root, Node(3, u"Titel")).Items.Add(Item(u"1", u"", 1, u"St", u"Pauschale 100 € je Stück"));
    CGaebWriteOptions options;
    options.Oem = 1;
    const CGaebWriteResult r = GaebWriteProject(*p, options);
    ASSERT_EQ(r.Result, 1);
    const CString text = GaebDecode(r.Bytes, 1);
    // With the DOS code page, the euro sign becomes EUR in the name (record 01), the short text
    // (25) and the long text (26), with one note each.
    EXPECT_GE(text.Find(u"01Kosten 5 EUR netto   "), 0);
    EXPECT_GE(text.Find(u"25Pauschale 100 EUR je Stück"), 0);
    EXPECT_GE(text.Find(u"26   Pauschale 100 EUR je Stück"), 0);
    ASSERT_EQ(CountKind(r.Problems, EGaebProblemKind::Note), 3) << Describe(r.Problems);
    EXPECT_EQ(r.Problems[0].Line, 2);
    EXPECT_EQ(r.Problems[0].Column, 3);
    EXPECT_GE(r.Problems[0].Text.Find(u"'€'"), 0);
    EXPECT_GE(r.Problems[0].Text.Find(u"'EUR'"), 0);

    // In the Windows character set the euro sign stays.
    options.Oem = 0;
    // In the Windows code page the euro sign stays, with no problem at all.
    const CGaebWriteResult w = GaebWriteProject(*p, options);
    EXPECT_TRUE(w.Problems.empty());
    EXPECT_GE(GaebDecode(w.Bytes, 0).Find(u"01Kosten 5 € netto"), 0);
}

TEST_F(GaebWriter, OptionsShapeTheFile)
{
    // A D84 has a record 23 for every position even without "mit Preisen"; a D81 without it has none.
    std::unique_ptr<CLvProject> p = TitlesProject();
    auto count = [](const CGaebWriteResult& r, const char16_t* type) {
        int n = 0;
        for (const CGaebLine& line : GaebSplitLines(r.Bytes, 1))
            n += line.Text.Left(2) == type;
        return n;
    };
    CGaebWriteOptions options;
    options.Phase = 84;
    CGaebWriteResult r = GaebWriteProject(*p, options);
    // TitlesProject has six items, one of them a text position, so five records 23.
    EXPECT_EQ(count(r, u"23"), 5);
    EXPECT_EQ(count(r, u"21") + count(r, u"11") + count(r, u"25") + count(r, u"26") + count(r, u"T1"), 1); // creator
    options.Phase = 81;
    r = GaebWriteProject(*p, options);
    EXPECT_EQ(count(r, u"23"), 0);
    EXPECT_EQ(count(r, u"T0"), 0); // the contract only with its option
    options.ShortTextOnly = 1;
    r = GaebWriteProject(*p, options);
    // With ShortTextOnly, columns 11-13 of the start record read 81K.
    EXPECT_EQ(GaebSplitLines(r.Bytes, 1)[0].Text.Mid(10, 3), CString(u"81K"));
}

TEST_F(GaebWriter, LongRangeNamesContinueInFurtherRecords)
{
    std::unique_ptr<CLvProject> p(NewProject());
    // A 46-character name; records 12 hold 40 name columns.
    CLvStructure& trade = Add(p->Root, Node(2, u"Bauvorbereitende und baubegleitende Leistungen"));
    Add(trade, Node(3, u"Kurz")).Items.Add(Item(u"1", u"", 1, u"St", u"x"));
    const CGaebWriteResult w = GaebWriteProject(*p, CGaebWriteOptions());
    ASSERT_EQ(w.Result, 1);
    std::vector<CString> names;
    for (const CGaebLine& line : GaebSplitLines(w.Bytes, 1))
        if (line.Text.Left(2) == u"12")
            names.push_back(line.Text.Mid(2, 40).TrimRight());
    // The break falls at the last blank that fits: "Bauvorbereitende und baubegleitende" has 35
    // characters, and "Leistungen" goes into a second record 12.
    EXPECT_EQ(names, (std::vector<CString>{u"Bauvorbereitende und baubegleitende", u"Leistungen", u"Kurz"}));
    CGaebReadOptions options;
    options.Phase = 81;
    const CGaebReadResult r = GaebReadBytes(w.Bytes, options);
    ASSERT_EQ(r.Result, 1);
    // Read back, the two records join with one blank.
    EXPECT_EQ(r.Project->Root.Children[0].Name, CString(u"Bauvorbereitende und baubegleitende Leistungen"));
}

TEST_F(GaebWriter, PositionNumbersThatAreNotWrittenNeverFailTheExport)
{
    // A text position has no OZ on the wire, nor has a sub-description when no prices are written.
    std::unique_ptr<CLvProject> p(NewProject());
    CLvStructure& title = Add(p->Root, Node(3, u"T"));
    // "Hinweis" is no number, but a text position writes none, so it cannot fail.
    title.Items.Add(Item(u"Hinweis", u"X", 0, u"", u"Nur ein Text"));
    title.Items.Add(Item(u"1", u"", 1, u"St", u"Kessel, bestehend aus:", -1));
    // "1.a.b" would have an index too wide, but without prices the sub-description writes no OZ.
    title.Items.Add(Item(u"1.a.b", u"U", 1, u"St", u"Brenner", 1));
    CGaebWriteOptions options;
    options.Phase = 83;
    const CGaebWriteResult r = GaebWriteProject(*p, options);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems) << r.Message.ToUtf8();
    EXPECT_GE(GaebDecode(r.Bytes, 1).Find(u"26   Nur ein Text"), 0);

    // With prices the sub-description's record 23 carries its OZ, which then has to fit.
    options.WithPrices = 1;
    // With prices, the sub-description's record 23 must carry "1.a.b", and the export fails on its
    // index.
    const CGaebWriteResult priced = GaebWriteProject(*p, options);
    EXPECT_EQ(priced.Result, 0);
    EXPECT_GE(priced.Message.Find(u"Index der Positionsnummer"), 0) << priced.Message.ToUtf8();
}

// A position without a number of its own would go out with an OZ whose position part is zeros, which names no
// position: the export is refused in every phase, the position named by its title and short text, and nothing is
// written. Sub-descriptions and text positions carry no number of their own and pass.
TEST_F(GaebWriter, APositionWithoutANumberFailsTheExportNamed)
{
    struct Case
    {
        const char16_t* number;
        int phase;
        int withPrices;
    };
    // An empty number, blanks only, "0" and "0000" all count as no number, in phases 81, 83 and
    // 84, with and without prices.
    const Case cases[] = {{u"", 83, 0}, {u"   ", 81, 0}, {u"0", 83, 1}, {u"0000", 84, 0}, {u"", 84, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<CLvProject> p(NewProject());
        CLvStructure& lot = Add(p->Root, Node(2, u"Rohbau"));
        CLvStructure& title = Add(lot, Node(3, u"Ablaufplanung"));
        title.Items.Add(Priced(Item(u"10", u"", 1, u"St", u"Anlaufberatung"), 10, 10));
        title.Items.Add(Priced(Item(u"", u"X", 0, u"", u"Hinweis ohne Nummer"), 0, 0));
        // The message names this position by the first line of its text.
        title.Items.Add(Priced(Item(c.number, u"", 25, u"Stck", u"Kugelhahn DN 15\r\nverchromt"), 12.8, 320));
        title.Items.Add(Priced(Item(u"20", u"", 2, u"St", u"Kessel, bestehend aus:", -1), 5, 10));
        title.Items.Add(Priced(Item(u"", u"U", 1, u"St", u"Brenner", 1), 5, 5));
        CGaebWriteOptions options;
        options.Phase = c.phase;
        options.WithPrices = c.withPrices;
        const CGaebWriteResult r = GaebWriteProject(*p, options);
        const std::string what = "'" + CString(c.number).ToUtf8() + "' phase " + std::to_string(c.phase);
        EXPECT_EQ(r.Result, 0) << what;
        EXPECT_TRUE(r.Bytes.empty()) << what;
        EXPECT_GE(r.Message.Find(u"Die GAEB-Datei wurde nicht geschrieben"), 0) << what;
        // Title 0101 is trade 01, title 01.
        EXPECT_GE(r.Message.Find(u"Die Position 'Kugelhahn DN 15' im Titel 0101 'Ablaufplanung' hat keine "
                                 u"Positionsnummer"),
                  0)
            << what << ": " << r.Message.ToUtf8();

        // Numbered, the same LV is written; its sub-description and text position need no number.
        p->Root.Children[0].Children[0].Items[2].Position = u"30";
        const CGaebWriteResult numbered = GaebWriteProject(*p, options);
        ASSERT_EQ(numbered.Result, 1) << what << ": " << numbered.Message.ToUtf8();
        // With prices or in a bid, the number shows in record 23 as 23, 0101, 0030; otherwise it
        // shows in record 21.
        const std::string record = c.phase == 84 || c.withPrices ? "2301010030" : "2101010030";
        EXPECT_NE(numbered.Bytes.find(record), std::string::npos) << what;
        // No record 21 may carry an OZ whose position part is zeros.
        EXPECT_EQ(numbered.Bytes.find("2101010000"), std::string::npos) << what;
    }
}

// Long texts stored formatted go into the file as their plain text: no control word reaches a GAEB file.
TEST_F(GaebWriter, FormattedLongTextsAreWrittenAsPlainText)
{
    std::unique_ptr<CLvProject> p(NewProject());
    p->Contract = u"{\\rtf1\\ansi \\b Vertrag\\b0  nach VOB\\par}";
    CLvStructure& title = Add(p->Root, Node(3, u"Heizung"));
    title.PreText = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Vortext mit \\b fettem\\b0  Wort\\par "
                    u"zweite Zeile f\\'fcr \\u8364? und m\\'b2}";
    title.Text3 = u"Nachtext ohne Format";
    title.Items.Add(Item(u"1", u"", 2, u"St", u"{\\rtf1 Kessel \\i kursiv\\i0\\line Zeile zwei}"));
    CGaebWriteOptions options;
    options.Phase = 83;
    options.WithContract = 1;
    const CGaebWriteResult w = GaebWriteProject(*p, options);
    ASSERT_EQ(w.Result, 1);
    std::vector<CString> texts;
    for (const CGaebLine& line : GaebSplitLines(w.Bytes, 1)) {
        const CString type = line.Text.Left(2);
        // Checked on every line, including the start record and the creator's block.
        EXPECT_EQ(line.Text.Find(u"\\"), -1) << line.Text.ToUtf8();
        EXPECT_EQ(line.Text.Find(u"rtf"), -1) << line.Text.ToUtf8();
        CString text = line.Text.Mid(2, 70);
        text.Trim();
        // Keeps the short texts (25), long texts (26) and contract lines (T1), leaving out the
        // creator's line.
        if ((type == u"26" || type == u"25" || type == u"T1") && text.Find(u"erzeugt mit") < 0) // not the creator
            texts.push_back(text);
    }
    // Contract, pre-text, the position's short text (25) and long text (26), post-text.
    const std::vector<CString> expected = {u"Vertrag nach VOB", u"Vortext mit fettem Wort", u"zweite Zeile für EUR und m²",
                                           u"Kessel kursiv",    u"Zeile zwei",              u"Kessel kursiv",
                                           u"Zeile zwei",       u"Nachtext ohne Format"};
    std::string all;
    for (const CString& t : texts)
        all += t.ToUtf8() + "|";
    ASSERT_EQ(texts.size(), expected.size()) << all;
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], expected[i]) << i;
}

// Lines of umlaut words that fill a record's text columns exactly: each goes into one record, in either code page,
// and the text reads back as it was.
TEST_F(GaebWriter, UmlautTextsFillingTheirColumnsExactlyRoundTrip)
{
    // Builds a line exactly width characters long from words starting at words[first]. It cuts the
    // last word to fit, stops adding words once at most 5 columns remain, and fills the rest with
    // ß.
    auto fill = [](size_t width, size_t first) {
        const char16_t* words[] = {u"Wärmeübertrager", u"für", u"Fußbodenheizung", u"geprüft", u"Öffnungen", u"Maße"};
        std::u16string line;
        for (size_t i = first; line.size() + 1 + 4 < width; ++i) {
            const std::u16string word = words[i % std::size(words)];
            if (!line.empty())
                line += u' ';
            line += word.substr(0, width - line.size() - 1);
        }
        line.append(width - line.size(), u'ß');
        return line;
    };
    // 70 matches the short-text columns of record 25 (Mid(2, 70)); 55 matches the long-text
    // columns of record 26 (Mid(5, 55)).
    const std::u16string s1 = fill(70, 0);
    const std::u16string l1 = fill(55, 1);
    const std::u16string l2 = fill(55, 2);
    const std::u16string l3 = fill(55, 3);
    ASSERT_EQ(s1.size(), 70u);
    ASSERT_EQ(l1.size(), 55u);
    const std::u16string shortText = s1 + u" Ende";
    // The empty line between l2 and l3 must come out as an empty long-text record.
    const std::u16string longText = l1 + u" " + l2 + u"\r\n\r\n" + l3 + u" Ende";
    for (const int oem : {0, 1}) {
        std::unique_ptr<CLvProject> p(NewProject());
        CItemExchange item = Item(u"1", u"", 2, u"St", (shortText + u"\r\n" + longText).c_str());
        // The short text is the first 75 characters (70 plus " Ende"), its length given negated.
        SetShortTextLength(item, -static_cast<LONG>(shortText.size()));
        Add(p->Root, Node(3, u"Heizung")).Items.Add(item);
        CGaebWriteOptions options;
        options.Phase = 83;
        options.Oem = oem;
        const CGaebWriteResult w = GaebWriteProject(*p, options);
        ASSERT_EQ(w.Result, 1) << Describe(w.Problems);
        EXPECT_TRUE(w.Problems.empty()) << Describe(w.Problems);
        std::vector<CString> shortLines;
        std::vector<CString> longLines;
        for (const CGaebLine& line : GaebSplitLines(w.Bytes, oem)) {
            if (line.Text.Left(2) == u"25")
                shortLines.push_back(line.Text.Mid(2, 70).TrimRight());
            // Long-text lines are the records 26 with blank columns 3-5.
            if (line.Text.Left(2) == u"26" && line.Text.Mid(2, 3) == u"   ")
                longLines.push_back(line.Text.Mid(5, 55).TrimRight());
        }
        // s1 fills one record 25 exactly, so "Ende" goes into a second record.
        EXPECT_EQ(shortLines, (std::vector<CString>{CString(s1), u"Ende"})) << oem;
        EXPECT_EQ(longLines, (std::vector<CString>{CString(l1), CString(l2), u"", CString(l3), u"Ende"})) << oem;

        CGaebReadOptions read;
        read.Oem = oem;
        read.Phase = 83;
        const CGaebReadResult r = GaebReadBytes(w.Bytes, read);
        ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
        const std::vector<const CItemExchange*> items = AllItems(*r.Project);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(Flat(items[0]->Description), Flat(item.Description)) << oem;
        // The absolute short-text length read back marks off the short text within the
        // description.
        EXPECT_EQ(Flat(items[0]->Description.Left(std::abs(GetShortTextLength(*items[0])))), Flat(CString(shortText))) << oem;
    }
}
