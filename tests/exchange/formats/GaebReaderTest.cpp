// GAEB 90 reader: structure, texts, prices, header records, the log, and broken files.
#include <fstream>

#include "GaebTestSupport.h"
#include "TestHome.h"
#include "exchange/formats/GaebDump.h"
#include "win32/WinUser.h"

using namespace gaebtest;

namespace {

// A small D83 with one title and one position (titles only, mask 11PPPPI00).
Lines Small()
{
    Lines l;
    l.Rec("00", {{11, "83"}, {13, "L"}, {63, "11PPPPI00"}, {72, "90"}})
        .Rec("01", {{3, "Kleines LV"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Titel eins"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000002500"}, {35, "m"}})
        .Rec("25", {{3, "Rohr"}})
        .Rec("31", {{3, " 1"}})
        .Rec("99", {{22, "1900"}, {70, "00001"}});
    // The builder is returned by value, so each caller gets its own copy and may append records,
    // as the unknown-record test does.
    return l;
}

// Options that answer every question with the given button and record what was shown.
struct Prompts
{
    // Every prompt text, in the order shown. Tests compare its size to prove that exactly one box,
    // or none, came up.
    std::vector<CString> shown;
    // The button every prompt returns. The lot-flag test sets it to IDYES, IDNO or IDCANCEL before
    // calling Options().
    int answer = IDOK;
    // The returned options' Prompt captures this object, so the Prompts instance must outlive
    // every read that uses those options.
    CGaebReadOptions Options()
    {
        CGaebReadOptions o;
        o.Phase = 83;
        o.FileName = u"test.d83";
        // The second parameter, the box style, is ignored. Only the text is recorded.
        o.Prompt = [this](const CString& text, unsigned int) {
            shown.push_back(text);
            return answer;
        };
        return o;
    }
};

} // namespace

// An empty fixture, so these tests get GaebTest's setup and helpers such as Read, AllItems, LogHas
// and Describe.
class GaebReader : public GaebTest
{
};

TEST_F(GaebReader, LfOnlyLinesReadLikeCrLf)
{
    CGaebReadOptions options;
    options.Phase = 83;
    // The first Bytes argument is the code page in the same form as options.Oem (1 is DOS, judging
    // by the charset assertions). The second argument is the line separator written after each
    // record.
    const CGaebReadResult crlf = GaebReadBytes(Small().Bytes(1, "\r\n"), options);
    const CGaebReadResult lf = GaebReadBytes(Small().Bytes(1, "\n"), options);
    ASSERT_EQ(crlf.Result, 1) << Describe(crlf.Problems);
    ASSERT_EQ(lf.Result, 1) << Describe(lf.Problems);
    // Only the line ends differ between the two inputs, so the dumped trees must match exactly.
    EXPECT_EQ(GaebDumpTree(*lf.Project, 83), GaebDumpTree(*crlf.Project, 83));
    // The dump is tab-separated: PROJECT with name and phase, NODE with number, level and name,
    // ITEM with number, kind, quantity, unit, two price columns and text.
    EXPECT_EQ(GaebDumpTree(*lf.Project, 83),
              CString(u"PROJECT\tKleines LV\t83\nNODE\t1\t3\tTitel eins\nITEM\t1.10\t\t2.5\tm\t\t\tRohr\n"));
    // The last line without a line end, and empty lines between, change nothing either.
    std::string bytes = Small().Bytes(1, "\n\n");
    // Each record is followed by "\n\n". Dropping the last two characters leaves the 99 record
    // with no line end at all, while every other pair of records keeps an empty line between them.
    bytes.pop_back();
    bytes.pop_back();
    const CGaebReadResult loose = GaebReadBytes(bytes, options);
    EXPECT_EQ(loose.Result, 1);
    EXPECT_EQ(GaebDumpTree(*loose.Project, 83), GaebDumpTree(*crlf.Project, 83));
}

TEST_F(GaebReader, BothCodePagesReadTheSameTreeWhateverSurroundsTheLines)
{
    // The lines are split and typed on the file's bytes and decoded field by field: umlauts, a unit with a
    // character above 127, a no-break space at the end of a text (dropped like any trailing blank), blank lines,
    // and a DOS end-of-file mark with bytes behind it must read as the decoded text would.
    Lines l;
    l.Rec("00", {{11, "83"}, {13, "L"}, {63, "11PPPPI00"}, {72, "90"}})
        .Rec("01", {{3, "Grundschule Süd"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Sanitär"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000002500"}, {35, "m²"}})
        .Rec("25", {{3, "Kupferrohr Größe 15\u00A0"}})
        .Rec("26", {{6, "Kupferrohr, Maß 15 x 1,"}})
        .Rec("26", {{6, "einschließlich Formstücke"}})
        .Rec("31", {{3, " 1"}})
        .Rec("99", {{22, "1900"}, {70, "00001"}});
    const CString expected(u"PROJECT\tGrundschule Süd\t83\nNODE\t1\t3\tSanitär\n"
                           u"ITEM\t1.10\t\t2.5\tm²\t\t\tKupferrohr Größe 15\n");
    // Each code page is tried with a plain file and with a padded copy.
    for (int oem : {0, 1}) {
        const std::string plain = l.Bytes(oem, "\r\n");
        std::string loose = plain;
        // The padding goes right after the first CRLF: a line of three blanks and two empty lines,
        // so the header record stays first.
        loose.insert(plain.find("\r\n") + 2, "   \r\n\r\n");
        // The end-of-file mark is followed by a high byte and text. Reading past the mark would
        // produce an unknown or broken record and fail the assertions below.
        loose += "\x1A\x80garbage\r\n";
        for (const std::string& bytes : {plain, loose}) {
            CGaebReadOptions options;
            options.Phase = 83;
            options.Oem = oem;
            const CGaebReadResult r = GaebReadBytes(bytes, options);
            ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
            // The byte count tells the plain and the padded variant apart in a failure message.
            EXPECT_EQ(GaebDumpTree(*r.Project, 83), expected) << "oem " << oem << ", " << bytes.size() << " bytes";
            EXPECT_EQ(r.Header.Lv, CString(u"Grundschule Süd"));
            const auto items = AllItems(*r.Project);
            ASSERT_EQ(items.size(), 1u);
            // The short text and the two long-text lines are joined with CRLF. The long text does
            // not begin with the short text, so both are kept.
            EXPECT_EQ(items[0]->Description,
                      CString(u"Kupferrohr Größe 15\r\nKupferrohr, Maß 15 x 1,\r\neinschließlich Formstücke"));
        }
    }
}

TEST_F(GaebReader, BrokenFilesGiveTheirLogLinesAndMessagesAndFail)
{
    // One row per broken input, with the log line and the message box it must produce.
    struct Case
    {
        const char* name;
        Lines lines;
        int phase;               // phase chosen for the import
        const char16_t* log;     // expected in the log ("" when there is no log)
        const char16_t* message; // expected message box, or null
    };
    std::vector<Case> cases;
    {
        Lines l;
        // Record 21 is written raw with only 27 characters. The log reports the line number (3)
        // and the shortfall against the fixed width of 80.
        l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}})
            .Rec("11", {{3, " 1"}})
            .Raw("21 1  10   NNN         0000")
            .Rec("31", {{3, " 1"}});
        cases.push_back({"truncated line", l, 83, u"Fehler: 3\tSatz unvollständig: 27 statt 80 Zeichen", nullptr});
    }
    {
        Lines l;
        l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}}).Rec("X7", {{3, "was ist das"}});
        cases.push_back({"unknown record", l, 83, u"Fehler: 2\tUnbekannte Satzart 'X7'", nullptr});
    }
    {
        Lines l;
        l.Rec("01", {{3, "ohne Kopf"}}).Rec("11", {{3, " 1"}});
        cases.push_back({"missing record 00", l, 83, u"Fehler: 0\tDie Datei ist keine GAEB-90-Datei",
                         u"Die Datei ist keine GAEB-90-Datei: der Kopfsatz (Satzart 00) fehlt."});
    }
    // An empty Lines produces no bytes at all. This is the only case reported as an empty file.
    cases.push_back({"empty input", Lines(), 83, u"Fehler: 0\tDie Datei ist leer.", u"Die Datei ist leer."});
    {
        Lines l;
        // The header says phase 82 while the import asks for 83. The phase in parentheses comes
        // from the file.
        l.Rec("00", {{11, "82"}, {63, "11PPPPI00"}});
        cases.push_back({"wrong phase", l, 83, u"Fehler: 1\tDie gewählte Phase wird nicht unterstützt. (82)",
                         u"Die gewählte Phase wird nicht unterstützt."});
    }
    {
        Lines l;
        l.Rec("00", {{11, "84"}, {63, "11PPPPI00"}});
        cases.push_back({"bid without bidder", l, 83, u"GAEB 84 kann nur importiert werden",
                         u"GAEB 84 kann nur importiert werden,\nwenn ein Bieter ausgewählt wurde."});
    }
    {
        Lines l;
        // The mask holds three hierarchy pairs (11, 22, 33). This is the only case with no log at
        // all, just the box.
        l.Rec("00", {{11, "83"}, {63, "112233PPI"}});
        cases.push_back({"hierarchy deeper than lot, trade and title", l, 83, u"",
                         u"Das GAEB-Format mit Hierarchiestufe grösser als\nLos/Gewerk/Titel wird nicht unterstützt."});
    }
    {
        Lines l;
        // The lot flag at column 74 is set and lot 1 is opened by record 10, but the lot end 33
        // names lot 2.
        l.Rec("00", {{11, "83"}, {63, "1122PPPPI"}, {74, "X"}})
            .Rec("10", {{3, " 1"}, {5, "Los eins"}})
            .Rec("33", {{3, " 2"}});
        cases.push_back({"lot end with another number", l, 83,
                         u"Fehler: 3\tLosnummer in Ende Los (Satz 33) nicht passend zu Losnummer in letztem Beginn Los "
                         u"(Satz 10)",
                         nullptr});
    }
    {
        Lines l;
        // A lot end while no lot is open.
        l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}}).Rec("33", {{3, " 1"}});
        cases.push_back(
            {"lot end without lot", l, 83, u"Fehler: 2\tEnde Los (Satz 33) ohne Beginn Los (Satz 10)", nullptr});
    }
    {
        Lines l;
        // Range 1 is opened but range 2 is closed. The log quotes the number as read, without its
        // leading blank.
        l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}}).Rec("11", {{3, " 1"}}).Rec("31", {{3, " 2"}});
        cases.push_back({"range end of another range", l, 83, u"Fehler: 3\tEnde Bereich (Satz 31) '2'", nullptr});
    }
    {
        Lines l;
        // Contract lines T0 and T1 run straight into the header without T9.
        l.Rec("T0").Rec("T1", {{3, "Vertrag"}}).Rec("00", {{11, "83"}, {63, "11PPPPI00"}});
        cases.push_back(
            {"contract without T9", l, 83, u"Fehler: 3\tVertragliche Regelungen nicht mit T9 abgeschlossen", nullptr});
    }
    for (Case& c : cases) {
        // A fresh Prompts for each case keeps one case's boxes from counting toward the next.
        Prompts prompts;
        CGaebReadOptions options = prompts.Options();
        options.Phase = c.phase;
        const CGaebReadResult r = GaebReadBytes(c.lines.Bytes(), options);
        EXPECT_EQ(r.Result, 0) << c.name;
        // An empty log string means the log must stay entirely empty, not just lack some line.
        if (*c.log)
            EXPECT_TRUE(LogHas(r, c.log)) << c.name << "\n" << r.Log.ToUtf8();
        else
            EXPECT_TRUE(r.Log.IsEmpty()) << c.name << "\n" << r.Log.ToUtf8();
        if (c.message) {
            ASSERT_EQ(prompts.shown.size(), 1u) << c.name;
            EXPECT_EQ(prompts.shown[0], CString(c.message)) << c.name;
        } else {
            EXPECT_TRUE(prompts.shown.empty()) << c.name;
        }
        // Every case with a log line must record at least one Error problem. The hierarchy case
        // only needs its box.
        EXPECT_GE(CountKind(r.Problems, EGaebProblemKind::Error), *c.log ? 1 : 0) << c.name;
    }
}

TEST_F(GaebReader, SilentReadShowsNothingButKeepsTheMessages)
{
    Lines l;
    l.Rec("00", {{11, "82"}});
    // Read without a Prompt callback reads silently. The message text must still be returned in
    // Messages.
    const CGaebReadResult r = Read(l); // no prompt: silent
    EXPECT_EQ(r.Result, 0);
    ASSERT_EQ(r.Messages.size(), 1u);
    EXPECT_EQ(r.Messages[0], CString(u"Die gewählte Phase wird nicht unterstützt."));
}

TEST_F(GaebReader, LotFlagWithoutLotsAsksAndYesReadsByTheMask)
{
    // The lot flag is set, but the mask 11PPPPI00 has no lot level and no record 10 follows, so
    // the reader has to ask.
    Lines l;
    l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}, {74, "X"}})
        .Rec("11", {{3, " 1"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}})
        .Rec("31", {{3, " 1"}});
    // Only IDYES continues. IDNO and IDCANCEL both give Result 0.
    for (int answer : {IDYES, IDNO, IDCANCEL}) {
        Prompts prompts;
        prompts.answer = answer;
        const CGaebReadResult r = GaebReadBytes(l.Bytes(), prompts.Options());
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_GE(prompts.shown[0].Find(u"Das Loskennzeichen ist in der Datei gesetzt"), 0);
        EXPECT_EQ(r.Result, answer == IDYES ? 1 : 0) << answer;
        // Prescanned is set only when the user agreed to read by the mask, and Header.Levels is
        // then 0.
        EXPECT_EQ(r.Prescanned, answer == IDYES);
        if (answer == IDYES) {
            EXPECT_EQ(r.Header.Levels, 0);
            EXPECT_EQ(AllItems(*r.Project).size(), 1u);
        }
    }
    // Silent: no question, read by the mask.
    EXPECT_EQ(Read(l).Result, 1);
}

TEST_F(GaebReader, PositionBeforeAnyTitleGetsAnUnnamedTitle)
{
    Lines l;
    // Mask 1122PPPPI has a trade and a title level. Record 11 " 1" opens the trade, and the
    // position numbers leave the title digits blank.
    l.Rec("00", {{11, "83"}, {63, "1122PPPPI"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Gewerk"}})
        .Rec("21", {{3, " 1    10"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}})
        .Rec("25", {{3, "erste"}})
        .Rec("21", {{3, " 1    20"}, {12, "NNN"}, {24, "00000002000"}, {35, "St"}})
        .Rec("31", {{3, " 1"}});
    const CGaebReadResult r = Read(l);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    const CLvStructure& trade = r.Project->Root.Children[0];
    ASSERT_EQ(trade.Children.GetSize(), 1);
    const CLvStructure& title = trade.Children[0];
    // The missing title is created at level 3 with a placeholder name and number "01".
    EXPECT_EQ(title.Level, 3);
    EXPECT_EQ(title.Name, CString(u"<unbenannt>"));
    EXPECT_EQ(title.Number, CString(u"01"));
    EXPECT_EQ(title.Items.GetSize(), 2);
    EXPECT_EQ(title.Items[1].Order, 2);
    EXPECT_EQ(title.Items[1].Parent, &title);
    EXPECT_TRUE(
        LogHas(r, u"Notiz: 4\tPosition ohne zugehörigen Titel gefunden. Allgemeiner Titel '<unbenannt>' angelegt"));
    EXPECT_EQ(CountKind(r.Problems, EGaebProblemKind::Note), 1);
}

TEST_F(GaebReader, KindCodesGiveKindsAndSubItemFlags)
{
    struct Case
    {
        const char* codes;  // columns 12-14
        const char* marker; // column 20
        const char* unit;
        const char16_t* kind;
        LONG flag;
        double quantity;
    };
    // Quantity 00000003000 reads as 3. The table shows what each input gives. ANN gives A. SNN
    // gives H with an hour unit, but nothing and quantity 0 with an unknown unit. NEN gives E and
    // NMN gives C. Both marker Z and unit % give %. NNL gives OverPositionId -1. NNH gives text
    // kind X with quantity 0.
    const Case cases[] = {
        {"ANN", " ", "St", u"A", 0, 3}, {"SNN", " ", "h", u"H", 0, 3},  {"SNN", " ", "xxxx", u"", 0, 0},
        {"NEN", " ", "St", u"E", 0, 3}, {"NMN", " ", "St", u"C", 0, 3}, {"NNN", "Z", "St", u"%", 0, 3},
        {"NNN", " ", "%", u"%", 0, 3},  {"NNL", " ", "St", u"", -1, 3}, {"NNN", " ", "St", u"", 0, 3},
        {"NNH", " ", "St", u"X", 0, 0},
    };
    for (const Case& c : cases) {
        Lines l;
        l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}})
            .Rec("11", {{3, " 1"}})
            .Rec("21", {{3, " 1  10"}, {12, c.codes}, {20, c.marker}, {24, "00000003000"}, {35, c.unit}})
            .Rec("25", {{3, "Text"}})
            .Rec("31", {{3, " 1"}});
        const CGaebReadResult r = Read(l);
        ASSERT_EQ(r.Result, 1) << c.codes << Describe(r.Problems);
        const auto items = AllItems(*r.Project);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->Action, CString(c.kind)) << c.codes << " " << c.unit;
        EXPECT_EQ(items[0]->OverPositionId, c.flag) << c.codes;
        EXPECT_DOUBLE_EQ(items[0]->Quantity, c.quantity) << c.codes << " " << c.unit;
        EXPECT_EQ(items[0]->Description, CString(u"Text"));
    }
    // An unknown third code is a warning only.
    Lines l;
    l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}})
        .Rec("11", {{3, " 1"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNQ"}})
        .Rec("31", {{3, " 1"}});
    const CGaebReadResult r = Read(l);
    EXPECT_EQ(r.Result, 1);
    // The warning reports the line number (3) and the offending code, and the read still succeeds.
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 3 Unbekannter Positionstyp 'Q'"));
}

TEST_F(GaebReader, TextTakeoverModes)
{
    struct Case
    {
        int mode;
        const char* shortText;
        const char* longText;
        const char16_t* expected;
        const char16_t* log;
    };
    // Mode 0 keeps only the long text when it begins with the short text character for character,
    // otherwise both joined by CRLF. Mode 1 prefers the short text and mode 2 the long one, each
    // falling back with a note. Mode 3 always joins both.
    const Case cases[] = {
        {0, "Rohr DN 100", "Rohr DN 100 aus Kupfer", u"Rohr DN 100 aus Kupfer", nullptr}, // long begins with short
        {0, "Rohr", "Kupfer, hart", u"Rohr\r\nKupfer, hart", nullptr},
        // A blank the long text has and the short text has not: the long text is not the short one, it stays whole.
        {0, "Auslaufventil 1/2\"", "Auslaufventil 1/2 \" mit Schlauchverschraubung",
         u"Auslaufventil 1/2\"\r\nAuslaufventil 1/2 \" mit Schlauchverschraubung", nullptr},
        {0, "Ventil 1/2 \"", "Ventil 1/2\" mit Kappe", u"Ventil 1/2 \"\r\nVentil 1/2\" mit Kappe", nullptr},
        {0, "", "nur lang", u"nur lang", nullptr},
        {0, "nur kurz", "", u"nur kurz", nullptr},
        {1, "kurz", "lang", u"kurz", nullptr},
        {1, "", "lang", u"lang", u"Notiz: 3\tKurztext nicht gefunden, Langtext verwendet"},
        {2, "kurz", "lang", u"lang", nullptr},
        {2, "kurz", "", u"kurz", u"Notiz: 3\tLangtext nicht gefunden, Kurztext verwendet"},
        {3, "Rohr", "Rohr aus Kupfer", u"Rohr\r\nRohr aus Kupfer", nullptr},
        {0, "", "", u"", u"Warnung: Zeile 3 Weder Kurz- noch Langtext angegeben"},
    };
    for (const Case& c : cases) {
        Lines l;
        l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}}).Rec("11", {{3, " 1"}});
        l.Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}});
        // Records 25 and 26 are written only for non-empty texts, so the empty cases test a
        // missing record, not a blank one.
        if (*c.shortText)
            l.Rec("25", {{3, c.shortText}});
        if (*c.longText)
            l.Rec("26", {{6, c.longText}});
        l.Rec("31", {{3, " 1"}}).Rec("99");
        CGaebReadOptions options;
        options.TextMode = c.mode;
        const CGaebReadResult r = Read(l, options);
        ASSERT_EQ(r.Result, 1);
        const auto items = AllItems(*r.Project);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->Description, CString(c.expected)) << c.mode << " " << c.shortText << "|" << c.longText;
        // Rows without an expected log line must produce no problems of any kind.
        if (c.log)
            EXPECT_TRUE(LogHas(r, c.log)) << r.Log.ToUtf8();
        else
            EXPECT_EQ(r.Problems.size(), 0u) << Describe(r.Problems);
    }
}

TEST_F(GaebReader, PricesWithTenthOfACentSignsAndBlankPrices)
{
    Lines l;
    // In record 23, column 13 holds the unit price in cents, column 23 a tenth-of-a-cent digit,
    // columns 12 and 24 the signs, and column 25 the total in cents.
    l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}})
        .Rec("11", {{3, " 1"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000010000"}, {35, "m"}})
        .Rec("23", {{3, " 1  10"}, {13, "0000000495"}, {23, "3"}, {25, "000000004953"}})
        .Rec("21", {{3, " 1  20"}, {12, "NNN"}, {24, "00000001000"}, {35, "m"}})
        .Rec("23", {{3, " 1  20"}, {12, "-"}, {13, "0000015000"}, {24, "-"}, {25, "000000015000"}})
        .Rec("21", {{3, " 1  30"}, {12, "NNN"}, {24, "00000001000"}, {35, "m"}})
        .Rec("23", {{3, " 1  30"}, {25, "000000015000"}})
        .Rec("21", {{3, " 1  40"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}})
        .Rec("23", {{3, " 1  40"}, {23, "5"}})
        .Rec("21", {{3, " 1  50"}, {12, "NNN"}, {24, "00000001000"}, {35, "St"}})
        .Rec("23", {{3, " 1  50"}, {23, "0"}})
        .Rec("31", {{3, " 1"}});
    // Position 10: 495 cents plus tenth 3 gives 4.953. The total 4953 cents gives 49.53 for
    // quantity 10.
    const CGaebReadResult r = Read(l);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    const auto items = AllItems(*r.Project);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_DOUBLE_EQ(items[0]->EP, 4.953);
    EXPECT_DOUBLE_EQ(items[0]->GP, 49.53);
    EXPECT_EQ(items[0]->Offered, 1);
    // Position 20 carries minus signs on both prices: 15000 cents gives -150 for the unit price
    // and for the total.
    EXPECT_DOUBLE_EQ(items[1]->EP, -150.0);
    EXPECT_DOUBLE_EQ(items[1]->GP, -150.0);
    // Blank unit price: no price at all, whatever the total says.
    EXPECT_EQ(items[2]->Offered, 0);
    EXPECT_DOUBLE_EQ(items[2]->EP, 0.0);
    EXPECT_DOUBLE_EQ(items[2]->GP, 0.0);
    // Half a cent: the cent columns are blank, the tenth alone is the price.
    EXPECT_EQ(items[3]->Offered, 1);
    EXPECT_DOUBLE_EQ(items[3]->EP, 0.005);
    // Position 50 has only a tenth digit of 0. That counts as no price, unlike the 5 of position
    // 40.
    EXPECT_EQ(items[4]->Offered, 0);
}

TEST_F(GaebReader, DecimalCommaIsReadAsTheNumberItWritesAndNotedOnce)
{
    Lines l;
    l.Rec("00", {{11, "83"}, {63, "11PPPPI00"}})
        .Rec("11", {{3, " 1"}})
        .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "       12,5"}, {35, "m"}})
        .Rec("21", {{3, " 1  20"}, {12, "NNN"}, {24, "        0,5"}, {35, "m"}})
        .Rec("31", {{3, " 1"}});
    // The prompt is recorded so the test can show that both commas lead to a single box.
    Prompts prompts;
    const CGaebReadResult r = GaebReadBytes(l.Bytes(), prompts.Options());
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    const auto items = AllItems(*r.Project);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0]->Quantity, 12.5);
    EXPECT_DOUBLE_EQ(items[1]->Quantity, 0.5);
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 3 Spalte 33: Dezimal-Komma in der Zahl '12,5' als Dezimalzeichen gelesen"));
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 4 Spalte 33:"));
    ASSERT_EQ(prompts.shown.size(), 1u); // one box per read, not per field
    // Only the start of the box text is checked: the source name, the line of the first finding
    // and the start of its message.
    EXPECT_EQ(prompts.shown[0].Left(10), CString(u"Gaeb, 3:\nH"));
}

TEST_F(GaebReader, HeaderRecordsAndTextsGoToTheProject)
{
    Lines l;
    // Contract lines T0 to T9 precede the header. The empty T1 keeps an empty line in Contract.
    // Column 14 of 00 holds the project number.
    l.Rec("T0")
        .Rec("T1", {{3, "Erste Zeile"}})
        .Rec("T1")
        .Rec("T1", {{3, "Dritte Zeile"}})
        .Rec("T9")
        .Rec("00", {{11, "83"}, {13, "L"}, {14, "4711-A"}, {63, "1122PPPPI"}, {72, "90"}})
        .Rec("01", {{3, "Name des LV"}, {43, "24.12.23"}, {51, "15.01.24"}, {59, "10:30"}})
        .Rec("02", {{3, "Projekt"}})
        .Rec("03", {{3, "Auftraggeber"}})
        .Rec("04", {{3, "Auftragnehmer"}})
        .Rec("08", {{3, "EUR"}, {9, "Euro"}})
        .Rec("20")
        .Rec("26", {{6, "Vortext"}})
        .Rec("11", {{3, " 1"}, {12, "N"}})
        .Rec("12", {{3, "Heizung und"}})
        .Rec("12", {{3, "Lüftung"}})
        .Rec("20")
        .Rec("26", {{6, "Vortext des Gewerks"}})
        .Rec("11", {{3, " 1 1"}, {12, "N"}})
        .Rec("12", {{3, "Titel"}})
        .Rec("20")
        .Rec("25", {{3, "Hinweis im Titel"}})
        .Rec("41", {{3, "x"}})
        .Rec("26", {{6, "Ausführung"}})
        .Rec("42")
        .Rec("31", {{3, " 1 1"}})
        .Rec("20")
        .Rec("26", {{6, "Nachtext des Gewerks"}})
        .Rec("31", {{3, " 1"}})
        .Rec("20")
        .Rec("26", {{6, "Schlusstext"}})
        .Rec("99", {{22, "0750"}});
    // Record 20 attaches the following text to where the reader stands. Before any range it is the
    // project's pre-text. After a trade's 12 it is that trade's pre-text. After a title's 31 it is
    // the trade's Text3. After the last 31 it is the post-text.
    const CGaebReadResult r = Read(l);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    const CLvProject& p = *r.Project;
    // The blank T1 survives as an empty line between the two CRLFs.
    EXPECT_EQ(p.Contract, CString(u"Erste Zeile\r\n\r\nDritte Zeile"));
    EXPECT_EQ(p.ProjectNo, CString(u"4711-A"));
    EXPECT_EQ(p.Name, CString(u"Name des LV"));
    EXPECT_EQ(p.Date.Format(u"%d.%m.%Y"), CString(u"24.12.2023"));
    EXPECT_EQ(p.DeliveryDate.Format(u"%d.%m.%Y"), CString(u"15.01.2024"));
    EXPECT_EQ(p.DeliveryTime.Format(u"%H:%M"), CString(u"10:30"));
    EXPECT_EQ(p.BuildingProject, CString(u"Projekt"));
    // Record 03 fills address slot 1 and record 04 fills slot 3.
    EXPECT_EQ(p.Addresses[1].Name, CString(u"Auftraggeber"));
    EXPECT_EQ(p.Addresses[3].Name, CString(u"Auftragnehmer"));
    EXPECT_EQ(p.Currency, CString(u"EUR"));
    EXPECT_EQ(p.PreText, CString(u"Vortext"));
    EXPECT_EQ(p.PostText, CString(u"Schlusstext"));
    // Column 22 of record 99 holds "0750", read as a VAT rate of 0.075.
    EXPECT_DOUBLE_EQ(p.Vat, 0.075);

    ASSERT_EQ(p.Root.Children.GetSize(), 1);
    const CLvStructure& trade = p.Root.Children[0];
    EXPECT_EQ(trade.Level, 2);
    // The two 12 records of the trade are joined with a single blank.
    EXPECT_EQ(trade.Name, CString(u"Heizung und Lüftung"));
    EXPECT_EQ(trade.PreText, CString(u"Vortext des Gewerks"));
    EXPECT_EQ(trade.Text3, CString(u"Nachtext des Gewerks"));
    ASSERT_EQ(trade.Children.GetSize(), 1);
    const CLvStructure& title = trade.Children[0];
    EXPECT_EQ(title.Level, 3);
    EXPECT_EQ(title.Number, CString(u"1"));
    // The 25 after a 20 inside the title does not become title text. It becomes a text position of
    // kind X.
    ASSERT_EQ(title.Items.GetSize(), 1); // the text inside the title is a text position
    EXPECT_EQ(title.Items[0].Action, CString(u"X"));
    EXPECT_EQ(title.Items[0].Description, CString(u"Hinweis im Titel"));

    // Record 04 in a D83 and the execution descriptions are noted, not failed.
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 10\tSatz 4 in GAEB 83\r\n"));
    EXPECT_TRUE(LogHas(r, u"Notiz: 23\tAusführungsbeschreibungen nicht unterstützt\r\n"));
    // The log starts with the file name line. The compared text ends at the first CR of its line
    // end.
    EXPECT_TRUE(r.Log.Left(16) == CString(u"Datei: test.d83\r"));
}

TEST_F(GaebReader, LotsTradesAndTitlesNestByTheirRecords)
{
    Lines l;
    // The lot flag and a 1122 mask give lots, trades and titles. The second lot's record 10 has no
    // name, so it is dumped as "<unbenannt>".
    l.Rec("00", {{11, "83"}, {63, "1122PPPPI"}, {74, "X"}})
        .Rec("10", {{3, " 1"}, {5, "Haus A"}})
        .Rec("20")
        .Rec("26", {{6, "Vortext Los"}})
        .Rec("11", {{3, " 1"}})
        .Rec("11", {{3, " 1 1"}})
        .Rec("21", {{3, " 1 1  10"}, {12, "NNN"}})
        .Rec("11", {{3, " 1 2"}}) // a second title without closing the first: climbs to the trade
        .Rec("21", {{3, " 1 2  10"}, {12, "NNN"}})
        .Rec("31", {{3, " 1 2"}})
        .Rec("31", {{3, " 1"}})
        .Rec("33", {{3, " 1"}})
        .Rec("10", {{3, " 2"}})
        .Rec("11", {{3, " 1"}})
        .Rec("11", {{3, " 1 1"}})
        .Rec("24", {{3, "01"}, {5, "-"}, {6, "00000001500"}, {17, "kg"}})
        .Rec("31", {{3, " 1 1"}})
        .Rec("31", {{3, " 1"}})
        .Rec("33", {{3, " 2"}});
    const CGaebReadResult r = Read(l);
    ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
    // Two hierarchy levels below the lot come from the mask's 11 and 22 pairs.
    EXPECT_EQ(r.Header.Levels, 2);
    EXPECT_EQ(GaebDumpTree(*r.Project, 83), CString(u"PROJECT\t\t83\n"
                                                    u"NODE\t1\t1\tHaus A\n"
                                                    u"NODE\t1\t2\t\n"
                                                    u"NODE\t1.1\t3\t\n"
                                                    u"ITEM\t1.1.10\t\t0\t\t\t\t\n"
                                                    u"NODE\t1.2\t3\t\n"
                                                    u"ITEM\t1.2.10\t\t0\t\t\t\t\n"
                                                    u"NODE\t2\t1\t<unbenannt>\n"
                                                    u"NODE\t1\t2\t\n"
                                                    u"NODE\t1.1\t3\t\n"
                                                    u"ITEM\t1.1\tU\t-1.5\tkg\t\t\t\n"));
    const CLvStructure& lot = r.Project->Root.Children[0];
    EXPECT_EQ(lot.PreText, CString(u"Vortext Los"));
    // The title opened without closing its predecessor becomes the trade's second child, with
    // order 2 and the trade as parent.
    EXPECT_EQ(lot.Children[0].Children[1].Order, 2);
    EXPECT_EQ(lot.Children[0].Children[1].Parent, &lot.Children[0]);
    EXPECT_EQ(r.Project->Root.Children[1].Order, 2);
}

TEST_F(GaebReader, BidWithRangeRecordsReadsItsPricesButFails)
{
    Lines l;
    // A phase-84 bid with no 21 positions. The tree is built from the position numbers of the 23
    // price records alone.
    l.Rec("00", {{11, "84"}, {63, "1122PPPPI"}})
        .Rec("11", {{3, " 1"}})
        .Rec("23", {{3, " 1 1  10"}, {13, "0000001000"}, {25, "000000002000"}})
        .Rec("23", {{3, " 1 2  10"}, {13, "0000000050"}, {25, "000000000050"}})
        .Rec("23", {{3, " 1 1"}}) // no position part: logged, not failed
        .Rec("31", {{3, " 1"}});
    CGaebReadOptions options;
    // A selected bidder lets phase 84 pass the check that refuses it in the broken-files table.
    options.BidderSelected = 1;
    const CGaebReadResult r = Read(l, options);
    EXPECT_EQ(r.Result, 0);
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 2\tSatz 11 in GAEB 84"));
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 6\tSatz 31 in GAEB 84"));
    EXPECT_TRUE(LogHas(r, u"Fehler: 5\tUngültige Positionsnummer '1 1'"));
    // 1000 cents and 2000 cents give 10 and 20, and 50 cents gives 0.5, in the two price columns.
    EXPECT_EQ(GaebDumpTree(*r.Project, 84), CString(u"PROJECT\t\t84\n"
                                                    u"NODE\t1\t2\t\n"
                                                    u"NODE\t1.1\t3\t\n"
                                                    u"ITEM\t1.1.10\t\t0\t\t10\t20\t\n"
                                                    u"NODE\t1.2\t3\t\n"
                                                    u"ITEM\t1.2.10\t\t0\t\t0.5\t0.5\t\n"));
}

TEST_F(GaebReader, UnknownButWellFormedRecordTypesAreWarnings)
{
    Lines l = Small();
    l.Rec("05", {{3, "unbekannt"}});
    const CGaebReadResult r = Read(l);
    EXPECT_EQ(r.Result, 1);
    EXPECT_TRUE(LogHas(r, u"Warnung: Zeile 9\tSatz 5 in GAEB 83; Satzart nicht unterstützt"));
}

TEST_F(GaebReader, AFileCutBeforeItsEndRecordIsReadWithAWarningThatSaysSo)
{
    CGaebReadOptions options;
    options.Phase = 83;
    // Cut at a line end before record 99: the position is kept, and the cut is told.
    std::string whole = Small().Bytes(1, "\r\n");
    // rfind finds the start of the 99 record, so the cut keeps the seven earlier records, each
    // with its line end.
    const std::string cut = whole.substr(0, whole.rfind("99"));
    const CGaebReadResult result = GaebReadBytes(cut, options);
    ASSERT_EQ(result.Result, 1) << Describe(result.Problems);
    EXPECT_NE(GaebDumpTree(*result.Project, 83).Find(u"Rohr"), -1);
    EXPECT_NE(Describe(result.Problems).find("Satzart 99) fehlt"), std::string::npos) << Describe(result.Problems);
    // The warning counts the lines that were read: 7.
    EXPECT_NE(Describe(result.Problems).find("7 Zeilen"), std::string::npos) << Describe(result.Problems);
    // The whole file has no such warning.
    const CGaebReadResult full = GaebReadBytes(whole, options);
    // Reading the uncut file proves the warning comes from the cut alone.
    EXPECT_EQ(Describe(full.Problems).find("Satzart 99"), std::string::npos) << Describe(full.Problems);
}

// The character set is told by the file's bytes: a file whose bytes only make sense in the other set than the one
// chosen is read in that one, and says so; where both readings make sense, it is read as chosen and a warning names
// the other with a word of the file in both. The same from a file read in small blocks, and for the real files.
TEST_F(GaebReader, TheCharacterSetIsRecognisedFromTheFilesBytes)
{
    // The same layout as Small(), with the title, unit and short text as parameters so each file
    // can put its own characters in those fields.
    auto file = [](const char* title, const char* unit, const char* text) {
        Lines l;
        l.Rec("00", {{11, "83"}, {13, "L"}, {63, "11PPPPI00"}, {72, "90"}})
            .Rec("01", {{3, "Kleines LV"}})
            .Rec("11", {{3, " 1"}, {12, "N"}})
            .Rec("12", {{3, title}})
            .Rec("21", {{3, " 1  10"}, {12, "NNN"}, {24, "00000002500"}, {35, unit}})
            .Rec("25", {{3, text}})
            .Rec("31", {{3, " 1"}})
            .Rec("99", {{22, "1900"}, {70, "00001"}});
        return l;
    };
    const Lines german = file("Sanitär", "m²/a", "Rohr");
    const Lines south = file("Grundschule Süd", "m", "Rohr");
    const Lines plain = file("Sanitaer", "m", "Rohr");
    const Lines cubic = file("Abluft", "m³/h", "Rohr");
    std::string mixed = german.Bytes(1);
    mixed.replace(mixed.find("m\xFD/a"), 4, "m\xB2/a"); // the unit in the Windows set, the title in DOS'
    // An otherwise plain file whose short text carries a run of high bytes. The expectations below
    // want it read as DOS with no warning.
    std::string drawn = file("Sanitaer", "m", "Rohr \xC4\xC4\xC4\xC4 Bogen").Bytes(1);
    // chosen is the Oem asked for and used the one the reader must settle on. When they differ the
    // file was recognised, and CharsetText must say "erkannt".
    const struct
    {
        const char* name;
        std::string bytes;
        int chosen, used;
        const char16_t* title;
        const char16_t* unit;
        const char16_t* warning; // part of the warning, "" for none
    } cases[] = {
        {"DOS as chosen", german.Bytes(1), 1, 1, u"Sanitär", u"m²/a", u""},
        {"Windows as chosen", german.Bytes(0), 0, 0, u"Sanitär", u"m²/a", u""},
        {"Windows, DOS chosen", german.Bytes(0), 1, 0, u"Sanitär", u"m²/a",
         u"Die Datei ist im Windows-Zeichensatz (Codepage 1252) geschrieben (\"Sanitär\", im DOS-Zeichensatz "
         u"(Codepage 850) \"Sanitõr\")"},
        {"DOS with a byte Windows has not, Windows chosen", south.Bytes(1), 0, 1, u"Grundschule Süd", u"m",
         u"Die Datei ist im DOS-Zeichensatz (Codepage 850) geschrieben (\"Süd\", im Windows-Zeichensatz (Codepage "
         u"1252) \"S\uFFFDd\")"},
        {"DOS that Windows reads too, Windows chosen", german.Bytes(1), 0, 0, u"Sanit„r", u"mý/a",
         u"wie gewählt im Windows-Zeichensatz (Codepage 1252) gelesen (\"Sanit„r\"); im DOS-Zeichensatz (Codepage "
         u"850) lautete dieselbe Stelle \"Sanitär\""},
        {"both sets' letters, DOS chosen", mixed, 1, 1, u"Sanitär", u"m▓/a",
         u"im Windows-Zeichensatz (Codepage 1252) lautete dieselbe Stelle \"m²/a\""},
        {"a line drawn in DOS", drawn, 1, 1, u"Sanitaer", u"m", u""},
        // "³" of the DOS set is "ü" in Windows': the file reads in the chosen set, and the warning shows the other.
        {"³ without umlauts, DOS chosen", cubic.Bytes(1), 1, 1, u"Abluft", u"m³/h",
         u"wie gewählt im DOS-Zeichensatz (Codepage 850) gelesen (\"m³/h\"); im Windows-Zeichensatz (Codepage 1252) "
         u"lautete dieselbe Stelle \"mü/h\""},
        {"nothing above 127, DOS chosen", plain.Bytes(1), 1, 1, u"Sanitaer", u"m", u""},
        {"nothing above 127, Windows chosen", plain.Bytes(0), 0, 0, u"Sanitaer", u"m", u""},
    };
    // A temp folder for the file-based reads. Each case overwrites the same path.
    const std::string folder = testsupport::MakeTempDir("charset");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/lv.d83";
        // Binary mode keeps the bytes, including the CRLF line ends, exactly as built.
        std::ofstream(path, std::ios::binary) << c.bytes;
        CGaebReadOptions options;
        options.Phase = 83;
        options.Oem = c.chosen;
        // Block 0 reads from memory. Block 64 reads the file in 64-byte pieces, shorter than an
        // 80-character record, so every record spans a block boundary and detection must still see
        // whole fields.
        for (size_t block : {size_t(0), size_t(64)}) {
            const CGaebReadResult r = block == 0 ? GaebReadBytes(c.bytes, options)
                                                 : GaebReadFile(CString::FromUtf8(path), options, block);
            ASSERT_EQ(r.Result, 1) << Describe(r.Problems);
            EXPECT_EQ(r.OemUsed, c.used) << block;
            EXPECT_NE(r.CharsetText.Find(c.used ? u"Gelesen im DOS-Zeichensatz" : u"Gelesen im Windows-Zeichensatz"),
                      -1)
                << r.CharsetText.ToUtf8();
            EXPECT_NE(r.CharsetText.Find(c.used == c.chosen ? u"wie gewählt" : u"erkannt"), -1)
                << r.CharsetText.ToUtf8();
            // The charset line shown to the user must also appear in the log.
            EXPECT_NE(r.Log.Find(r.CharsetText), -1) << r.Log.ToUtf8();
            const auto items = AllItems(*r.Project);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0]->Unit, CString(c.unit));
            EXPECT_EQ(r.Project->Root.Children[0].Name, CString(c.title));
            // An empty expected warning means no warning may be produced. Otherwise the warning
            // must also be listed among the problems as a Warning.
            if (*c.warning == 0) {
                EXPECT_TRUE(r.CharsetWarning.IsEmpty()) << r.CharsetWarning.ToUtf8();
            } else {
                EXPECT_NE(r.CharsetWarning.Find(c.warning), -1) << r.CharsetWarning.ToUtf8();
                bool listed = false;
                for (const CGaebProblem& p : r.Problems)
                    listed = listed || (p.Kind == EGaebProblemKind::Warning && p.Text.Find(c.warning) >= 0);
                EXPECT_TRUE(listed) << Describe(r.Problems);
            }
            // The preview reads its header in the same set.
            const CGaebReadResult header = GaebReadHeader(c.bytes, options);
            EXPECT_EQ(header.OemUsed, c.used);
        }
    }

    const std::string outside = testsupport::OutsideFixtures();
    // Without the external fixtures folder, the real-file part is skipped.
    if (outside.empty())
        return;
    // The real files are DOS files with an "ü" (a byte Windows does not know): chosen Windows, they read as DOS.
    for (const char* name : {"LV_Los01.D83", "LV_Los02.D83", "Sample-2024-06-30_Result.d83"}) {
        SCOPED_TRACE(name);
        CGaebReadOptions options;
        options.Phase = 83;
        options.Oem = 1;
        // Each real file is read once with DOS chosen and once with Windows chosen. Both must end
        // in DOS, with identical trees and no warning for the DOS read.
        const CGaebReadResult dos = GaebReadFile(CString::FromUtf8(outside + "/gaeb90/" + name), options);
        options.Oem = 0;
        const CGaebReadResult windows = GaebReadFile(CString::FromUtf8(outside + "/gaeb90/" + name), options);
        ASSERT_EQ(dos.Result, 1) << Describe(dos.Problems);
        ASSERT_EQ(windows.Result, 1) << Describe(windows.Problems);
        EXPECT_EQ(dos.OemUsed, 1);
        EXPECT_TRUE(dos.CharsetWarning.IsEmpty()) << dos.CharsetWarning.ToUtf8();
        EXPECT_EQ(windows.OemUsed, 1);
        EXPECT_EQ(GaebDumpTree(*windows.Project, 83), GaebDumpTree(*dos.Project, 83));
    }
}
