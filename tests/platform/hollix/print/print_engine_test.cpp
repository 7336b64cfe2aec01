// The print engine: the scrambling of mask files, the mask reader, the page layout with its callbacks, text
// output and drawing.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "afx/AfxCp1252.h"
#include "afx/AfxGermanNumber.h"
#include "hollix/print/DataTree.h"
#include "hollix/print/PrintEngine.h"
#include "hollix/print/PrintMask.h"

namespace {

std::vector<CString> Lines(const std::string& text)
{
    std::vector<CString> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(CString::FromUtf8(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

std::string WriteMask(const std::string& name, const std::string& text, bool scrambled)
{
    const std::string path = testsupport::MakeTempDir("mask") + "/" + name;
    std::string bytes;
    for (const CString& line : Lines(text))
        bytes += AfxCp1252Encode((scrambled ? ScrambleText(line, true) : line).View()) + "\r\n";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The engine over a mask text and a tree; the callbacks record what they saw.
struct Recorder
{
    static inline std::vector<std::string> seen;
    static void OnSection(int, int, void* p)
    {
        auto* sec = static_cast<PRINTSECTION*>(p);
        seen.push_back(sec->strName.ToUtf8());
        // The footer shows how many positions were placed before it.
        if (sec->strName == u"Seitenfuß") {
            const long n = std::count(seen.begin(), seen.end(), "POSITION");
            for (auto& obj : sec->objects) {
                if (obj->strName == u"COUNT")
                    obj->strText = CString::Formatted(u"bisher %ld", n);
            }
        }
    }
    static void OnPreSection(int, int, void* p)
    {
        auto* sec = static_cast<PRINTSECTION*>(p);
        if (!sec->nFlag1)
            return;
        auto& objs = sec->objects;
        objs.erase(std::remove_if(objs.begin(), objs.end(), [](auto& o) { return o->strName == u"PAGE_WRAP"; }),
                   objs.end());
        sec->nFlag2 = 0;
    }
};

const char* kListMask = R"MASK(VER(1, LV)
FONT Body "DejaVu Sans" 9
FONT Head "DejaVu Sans" 11 bold
PAGE Deckblatt
  SECTION Deckblatt level=0
    TEXT "Projekt $(PRJ_Name)" x=0 w=170 font=Head
  END
END
PAGE Liste margins=20,15,15,15
  HEADER
    TEXT "Liste $(PRJ_Name)" x=0 w=120 font=Head
    TEXT "Seite $(SEITE) von $(SEITEN)" x=120 w=55 align=right
  END
  FOOTER
    TEXT "-" name=COUNT x=0 w=175 align=right
  END
  SECTION TITEL level=1 keep
    FIELD NAME x=0 w=175 font=Head
    TEXT "(Fortsetzung)" name=PAGE_WRAP x=120 w=55
  END
  SECTION POSITION level=2
    FIELD NR x=0 w=20
    FIELD TEXT x=20 w=100 wrap
    FIELD GP x=130 w=45 align=right default="0,00"
  END
  SECTION Summe level=1 after
    TEXT "Summe $(NAME)" x=0 w=120
  END
END
)MASK";

struct Fixture
{
    CDataTree tree;
    CDataNode* project = nullptr;
    CDataNode* list = nullptr;
    explicit Fixture(int positions, bool coverOn = true)
    {
        project = tree.AddChild(nullptr);
        tree.AddValue(project, u"PRJ_Name", u"Schule Nord");
        project->SetEnabled(coverOn);
        list = tree.AddChild(nullptr);
        list->SetLink(project);
        for (int t = 0; t < 2; ++t) {
            CDataNode* title = tree.AddChild(list);
            tree.AddValue(title, u"NAME", CString::Formatted(u"Titel %d", t + 1));
            for (int p = 0; p < positions; ++p) {
                CDataNode* pos = tree.AddChild(title);
                tree.AddValue(pos, u"NR", CString::Formatted(u"%d.%d", t + 1, p + 1));
                tree.AddValue(pos, u"TEXT", CString::Formatted(u"Rohr DN %d", 10 + p));
                if (p != 1)
                    tree.AddValue(pos, u"GP", AfxFormatGermanNumber(1000.5 + p, 2));
            }
        }
    }
};

std::unique_ptr<CPrintEngine> Engine(const std::string& maskPath, CDataTree& tree)
{
    std::unique_ptr<CPrintEngine> engine(CPrintEngine::newInstance(nullptr));
    Recorder::seen.clear();
    engine->SetSectionNotifyPtr(&Recorder::OnSection);
    engine->SetPreSectionNotifyPtr(&Recorder::OnPreSection);
    engine->SetMaskFilePath(CString::FromUtf8(maskPath));
    engine->SetMinLines(3);
    engine->SetDataPtr(&tree);
    return engine;
}

} // namespace

TEST(PrintMaskScramble, KnownLineAndRoundTripOverEveryLengthAndCharacter)
{
    EXPECT_EQ(ScrambleText(u"VER(1, LV)", true), CString(u"YGS*4-\"MW,"));
    EXPECT_EQ(ScrambleText(u"", true), CString(u""));
    const char16_t* table = AfxCp1252Table();
    for (int length = 0; length <= 300; ++length) {
        std::u16string line;
        for (int i = 0; i < length; ++i)
            line += table[(i * 7 + length) % 256];
        const CString plain(line);
        const CString scrambled = ScrambleText(plain, true);
        if (length > 0) {
            ASSERT_NE(scrambled, plain) << length;
        }
        ASSERT_EQ(ScrambleText(scrambled, false), plain) << length;
    }
    std::u16string all(table, 256);
    EXPECT_EQ(ScrambleText(ScrambleText(CString(all), true), false), CString(all));
}

TEST(PrintMaskFile, PrxIsUnscrambledAndOtherExtensionsAreReadPlain)
{
    const std::string text = "VER(1, OFFER)\nFONT Body \"DejaVu Sans\" 9\nPAGE Übersicht\nEND";
    CPrintMask mask;
    CString error;
    ASSERT_TRUE(LoadPrintMask(CString::FromUtf8(WriteMask("a.PRX", text, true)), mask, error)) << error.ToUtf8();
    EXPECT_EQ(mask.strKind, CString(u"OFFER"));
    EXPECT_EQ(mask.pages.at(0).strName, CString(u"Übersicht"));
    ASSERT_TRUE(LoadPrintMask(CString::FromUtf8(WriteMask("a.txt", text, false)), mask, error)) << error.ToUtf8();
    // A plain file under the scrambled extension is not a mask.
    EXPECT_FALSE(LoadPrintMask(CString::FromUtf8(WriteMask("b.prx", text, false)), mask, error));
    EXPECT_FALSE(LoadPrintMask(u"/nonexistent/x.prx", mask, error));
    EXPECT_TRUE(CPrintEngine::ContainsPage(CString::FromUtf8(WriteMask("c.prx", text, true)), u"Übersicht"));
    EXPECT_FALSE(CPrintEngine::ContainsPage(CString::FromUtf8(WriteMask("d.prx", text, true)), u"Montagezeiten"));
}

TEST(PrintMaskReader, FaultsNameTheirLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"# nur ein Kommentar", "Zeile 1: die Zeile VER"},
        {"PAGE X\nEND", "Zeile 1: die Maske beginnt nicht"},
        {"VER(1 LV)", "Zeile 1: in der Zeile VER fehlt das Komma"},
        {"VER(1, LV)", "Zeile 1: die Maske hat keine Seite"},
        {"VER(1, LV)\nPAGE X\n  SECTION A\n  FIELD NR w=3\n", "Zeile 4: vor dem ersten Feld"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\nSECTION A\nFIELD NR w=3\nEND", "Zeile 3: der Seite fehlt"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\nSECTION A\nFIELD NR x=3 w=3", "Zeile 4: dem Abschnitt fehlt"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\nSECTION A\nFIELD NR\nEND\nEND", "Zeile 5: die Breite"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 0.2\n", "Zeile 2: \"0.2\" ist keine Schriftgröße"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\nSECTION A\nTEXT \"offen w=3\nEND\nEND",
         "Zeile 5: ein Text ist nicht"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\nSECTION A level=1.5\nEND\nEND", "Zeile 4: unbekannte Angabe"},
        {"VER(1, LV)\nFONT B \"DejaVu Sans\" 9\nPAGE X\nSECTION A\nFIELD NR w=3 font=C\nEND\nEND",
         "Zeile 5: die Schrift \"C\""},
        {"VER(1, LV)\nPAGE X margins=1,2,3\nEND", "Zeile 2: margins="},
        {"VER(1, LV)\nFOO\n", "Zeile 2: unbekannte Anweisung"},
    };
    for (const auto& c : cases) {
        CPrintMask mask;
        CString error;
        EXPECT_FALSE(ReadPrintMask(Lines(c.text), mask, error)) << c.text;
        EXPECT_EQ(error.ToUtf8().rfind(c.error, 0), 0u) << c.text << " -> " << error.ToUtf8();
        EXPECT_TRUE(mask.pages.empty());
    }
    CPrintMask mask;
    CString error;
    ASSERT_TRUE(ReadPrintMask(Lines(kListMask), mask, error)) << error.ToUtf8();
    EXPECT_EQ(mask.strKind, CString(u"LV"));
    ASSERT_EQ(mask.pages.size(), 2u);
    EXPECT_EQ(mask.pages[1].sections[static_cast<std::size_t>(mask.pages[1].nFooter)].strName, CString(u"Seitenfuß"));
}

TEST(PrintEngineLayout, FieldsLinksLevelsAndDisabledNodes)
{
    Fixture data(3, false);
    CDataNode* hidden = data.tree.AddChild(data.list);       // a disabled level node: its children still print
    hidden->SetEnabled(false);
    data.tree.AddValue(hidden, u"NAME", u"Unsichtbar");
    CDataNode* pos = data.tree.AddChild(hidden);
    data.tree.AddValue(pos, u"NR", u"9.1");
    data.tree.AddValue(pos, u"TEXT", u"Unter einem ausgeblendeten Titel");
    auto engine = Engine(WriteMask("list.prx", kListMask, true), data.tree);
    ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
    ASSERT_EQ(engine->GetPageCount(), 1); // the cover page's node is disabled
    const std::string text = engine->GetText(0);
    EXPECT_NE(text.find("Liste Schule Nord"), std::string::npos) << text; // through the link to the project
    EXPECT_NE(text.find("Seite 1 von 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Projekt"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unsichtbar"), std::string::npos) << text;
    EXPECT_NE(text.find("Unter einem ausgeblendeten Titel"), std::string::npos) << text;
    EXPECT_NE(text.find("Summe Titel 2"), std::string::npos) << text;
    // The missing price prints the field's default, right-aligned like the others.
    const auto lineOf = [&](const std::string& needle) {
        const std::size_t at = text.find(needle);
        const std::size_t start = text.rfind('\n', at) + 1;
        return text.substr(start, text.find('\n', at) - start);
    };
    EXPECT_EQ(lineOf("1.2 ").size(), lineOf("1.1 ").size());
    EXPECT_EQ(lineOf("1.2 ").substr(lineOf("1.2 ").size() - 4), "0,00");
    EXPECT_EQ(lineOf("1.1 ").substr(lineOf("1.1 ").size() - 8), "1.000,50");
    // Sections in the order of the walk: the header first, a title's sum after its positions.
    const std::vector<std::string> expected = {"Seitenkopf", "TITEL", "POSITION", "POSITION", "POSITION", "Summe",
                                               "TITEL", "POSITION"};
    ASSERT_GE(Recorder::seen.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Recorder::seen.begin()));
    EXPECT_EQ(Recorder::seen.back(), "Seitenfuß");
}

TEST(PrintEngineLayout, PageBreaksCarryHeaderFooterAndTheWrapMarker)
{
    Fixture data(120);
    auto engine = Engine(WriteMask("list.prx", kListMask, true), data.tree);
    engine->SetMinLines(3);
    ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
    ASSERT_GT(engine->GetPageCount(), 3);
    const std::string text = engine->GetText(4); // page numbers from 5 on
    EXPECT_NE(text.find("Projekt Schule Nord"), std::string::npos);
    const int pages = engine->GetPageCount();
    EXPECT_NE(text.find("Seite 6 von " + std::to_string(pages + 4)), std::string::npos) << text;
    // Every sheet of the list has its footer, and a footer counts only the positions placed before it.
    int footers = 0;
    long lastCount = -1;
    for (std::size_t at = text.find("bisher "); at != std::string::npos; at = text.find("bisher ", at + 1)) {
        const long count = std::stol(text.substr(at + 7));
        EXPECT_GT(count, lastCount);
        lastCount = count;
        ++footers;
    }
    EXPECT_EQ(footers, pages - 1);
    EXPECT_EQ(lastCount, 240);
    // Every position is on exactly one sheet; none is cut off between sheets.
    for (int p = 1; p <= 120; ++p) {
        const std::string nr = " 2." + std::to_string(p) + " ";
        ASSERT_NE(text.find(nr), std::string::npos) << nr;
    }
    // Both titles start on a sheet that did not wrap: their wrap marker stays.
    int markers = 0;
    for (std::size_t at = text.find("(Fortsetzung)"); at != std::string::npos; at = text.find("(Fortsetzung)", at + 1))
        ++markers;
    EXPECT_EQ(markers, 2);
    // The same layout twice gives the same text.
    Recorder::seen.clear();
    ASSERT_TRUE(engine->WriteTempFile(-1));
    EXPECT_EQ(engine->GetText(4), text);
}

TEST(PrintEngineLayout, ALongTextGoesOnOverSheetsAndMissingMaskFails)
{
    CDataTree tree;
    CDataNode* list = tree.AddChild(nullptr);
    CDataNode* title = tree.AddChild(list);
    tree.AddValue(title, u"NAME", u"Lang");
    CDataNode* pos = tree.AddChild(title);
    tree.AddValue(pos, u"NR", u"1.1");
    CString longText;
    for (int i = 0; i < 400; ++i)
        longText.AppendFormat(u"Zeile%03d\r\n", i);
    tree.AddValue(pos, u"TEXT", longText);
    const std::string mask = std::string(kListMask).substr(0, std::string(kListMask).find("PAGE Deckblatt")) +
                             std::string(kListMask).substr(std::string(kListMask).find("PAGE Liste"));
    auto engine = Engine(WriteMask("long.txt", mask, false), tree);
    ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
    EXPECT_GE(engine->GetPageCount(), 5);
    const std::string text = engine->GetText(0);
    for (int i = 0; i < 400; i += 37) {
        char line[16];
        std::snprintf(line, sizeof line, "Zeile%03d", i);
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    engine->SetMaskFilePath(u"/nonexistent/none.prx");
    EXPECT_FALSE(engine->WriteTempFile(-1));
    EXPECT_FALSE(engine->GetErrorText().IsEmpty());
    EXPECT_EQ(engine->GetPageCount(), 0);
}

TEST(PrintEngineOutput, TextFilePdfAndImage)
{
    Fixture data(40);
    auto engine = Engine(WriteMask("list.prx", kListMask, true), data.tree);
    ASSERT_TRUE(engine->WriteTempFile(-1));
    const std::string dir = testsupport::MakeTempDir("out");
    ASSERT_TRUE(engine->OutputToTextFile(CString::FromUtf8(dir + "/liste.txt"), 0));
    std::ifstream in(dir + "/liste.txt", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, engine->GetText(0));
    EXPECT_FALSE(engine->OutputToTextFile(u"/nonexistent/folder/x.txt", 0));

    QImage image(1240, 1754, QImage::Format_RGB32); // A4 at 150 dpi
    image.setDotsPerMeterX(5906);
    image.setDotsPerMeterY(5906);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        engine->RenderPage(&painter, 1, 0);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 128;
    }
    EXPECT_GT(dark, 500);
    image.save(QString::fromStdString(dir + "/page2.png"));

    const std::string pdf = dir + "/liste.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < engine->GetPageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            engine->RenderPage(&painter, i, 0);
        }
    }
    std::string out;
    if (testsupport::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null", out) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    EXPECT_NE(out.find("Liste Schule Nord"), std::string::npos);
    EXPECT_NE(out.find("2.40"), std::string::npos);
    EXPECT_NE(out.find("1.039,50"), std::string::npos);
}

// A number wider than its field is drawn narrower, whole and inside the field with a millimetre to the column beside
// it; one that fits and a text are drawn as they are (a text is cut at the field's edge).
TEST(PrintEngineOutput, ANumberWiderThanItsFieldIsDrawnNarrowerInsideIt)
{
    const char* mask = R"MASK(VER(1, LV)
FONT Body "DejaVu Sans" 9
PAGE Liste margins=20,15,15,15
  SECTION POSITION level=1
    FIELD TEXT x=0 w=20
    FIELD EP x=20 w=20 align=right
    FIELD GP x=40 w=20 align=right
  END
END
)MASK";
    CDataTree tree;
    CDataNode* list = tree.AddChild(nullptr);
    const struct
    {
        const char16_t* text;
        const char16_t* ep;
        const char16_t* gp;
    } rows[] = {{u"Kupferrohr 15 x 1 mm", u"12,50", u"1.999.999.999,99"},
                {u"Bogen", u"-1.500.000.000,00", u"9.876.543.210.987,65"}};
    for (const auto& r : rows) {
        CDataNode* pos = tree.AddChild(list);
        tree.AddValue(pos, u"TEXT", r.text);
        tree.AddValue(pos, u"EP", r.ep);
        tree.AddValue(pos, u"GP", r.gp);
    }
    auto engine = Engine(WriteMask("zahlen.txt", mask, false), tree);
    ASSERT_TRUE(engine->WriteTempFile(-1));
    ASSERT_EQ(engine->GetPageCount(), 1);
    int narrowed = 0;
    for (const CPrintOp& op : engine->GetSheet(0)->ops) {
        if (op.kind != CPrintOp::Text)
            continue;
        SCOPED_TRACE(op.strText.ToUtf8());
        if (op.strText == u"12,50" || op.strText == u"Bogen" || op.strText.Left(6) == u"Kupfer") {
            EXPECT_EQ(op.dScaleX, 1.0);
            continue;
        }
        ++narrowed;
        EXPECT_LT(op.dScaleX, 1.0);
        EXPECT_GT(op.dScaleX, 0.4);
    }
    EXPECT_EQ(narrowed, 3);

    // Drawn into a PDF, each amount is whole and keeps to its own field (pdftotext's boxes, in points).
    const std::string pdf = testsupport::MakeTempDir("zahlen") + "/zahlen.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        engine->RenderPage(&painter, 0, 0);
    }
    std::string html;
    if (testsupport::RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null", html) != 0)
        GTEST_SKIP() << "pdftotext is not there";
    constexpr double kPt = 72.0 / 25.4;
    const struct
    {
        const char* word;
        double left, right; // the field on the sheet, mm
    } words[] = {{"1.999.999.999,99", 60, 80}, {"-1.500.000.000,00", 40, 60}, {"9.876.543.210.987,65", 60, 80},
                 {"12,50", 40, 60}};
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        const std::size_t at = html.find(std::string(">") + w.word + "<");
        ASSERT_NE(at, std::string::npos) << html;
        const std::size_t tag = html.rfind("<word", at);
        double x0 = 0, x1 = 0;
        ASSERT_EQ(std::sscanf(html.c_str() + tag, "<word xMin=\"%lf\" yMin=\"%*f\" xMax=\"%lf\"", &x0, &x1), 2);
        EXPECT_GE(x0, (w.left + 1.0) * kPt - 0.5);
        EXPECT_LE(x1, w.right * kPt + 0.5);
    }
}

// A text a node may or may not have: an optional section prints where its field has a value and takes no room
// (and calls back nothing) where it has none or blanks only.
TEST(PrintEngineLayout, AnOptionalSectionPrintsOnlyWhereItsFieldHasAValue)
{
    const std::string mask = std::string(kListMask).replace(
        std::string(kListMask).find("  SECTION POSITION"), 0,
        "  SECTION Vortext level=1 optional\n    FIELD VORTEXT x=0 w=175 wrap\n  END\n");
    Fixture data(1, false);
    data.tree.AddValue(data.list->GetChild(0), u"VORTEXT", u"Vorbemerkung zum ersten Titel");
    data.tree.AddValue(data.list->GetChild(1), u"VORTEXT", u"  \r\n ");
    auto engine = Engine(WriteMask("optional.txt", mask, false), data.tree);
    ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
    const std::string text = engine->GetText(0);
    EXPECT_NE(text.find("Vorbemerkung zum ersten Titel"), std::string::npos) << text;
    EXPECT_EQ(std::count(Recorder::seen.begin(), Recorder::seen.end(), "Vortext"), 1);
    // From the second title on the sheet reads as it does without the section.
    Fixture plain(1, false);
    auto without = Engine(WriteMask("plain.txt", kListMask, false), plain.tree);
    ASSERT_TRUE(without->WriteTempFile(-1));
    const std::string other = without->GetText(0);
    ASSERT_NE(text.find("Titel 2"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("Titel 2")), other.substr(other.find("Titel 2")));
}

// Row fields keep what stands side by side together: a name that takes more lines of its column makes its row as
// high in every row field, so the next name's amount stands beside that name, not beside the first one's
// second line. Without "rows" each field runs down on its own (the amounts of the first two lines).
TEST(PrintEngineLayout, RowFieldsKeepEachLineBesideItsNameWhereANameTakesTwoLines)
{
    const char* rowsMask = R"MASK(VER(1, PS)
FONT Body "DejaVu Sans" 9
PAGE Summe
  SECTION SUMME level=1
    FIELD NAMES x=0 w=30 wrap rows
    FIELD NETS x=40 w=30 align=right rows
    FIELD MARKS x=80 w=20 rows
  END
END
)MASK";
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "rows" : "without rows");
        std::string mask = rowsMask;
        if (!rows) {
            for (std::size_t at; (at = mask.find(" rows")) != std::string::npos;)
                mask.erase(at, 5);
        }
        CDataTree tree;
        CDataNode* page = tree.AddChild(nullptr);
        CDataNode* sum = tree.AddChild(page);
        tree.AddValue(sum, u"NAMES", u"Alpha Gebäudedienst Nord GmbH\r\nBeta\r\nGamma\r\n");
        tree.AddValue(sum, u"NETS", u"1.234,50\r\n99,00\r\n-\r\n");
        tree.AddValue(sum, u"MARKS", u"\r\n\r\nNA\r\n");
        auto engine = Engine(WriteMask(rows ? "rows.txt" : "norows.txt", mask, false), tree);
        ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
        std::vector<std::string> lines;
        for (const CString& line : Lines(engine->GetText(0))) {
            std::string l = line.ToUtf8();
            l.erase(l.find_last_not_of(" \f") + 1);
            if (!l.empty())
                lines.push_back(l);
        }
        const auto lineWith = [&](const std::string& needle) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i].find(needle) != std::string::npos)
                    return static_cast<int>(i);
            return -1;
        };
        ASSERT_GE(lineWith("Alpha"), 0) << engine->GetText(0);
        if (rows) {
            // The whole name on the lines it needs, each figure on its own name's first line, the next name
            // below the whole of it.
            EXPECT_EQ(lineWith("1.234,50"), lineWith("Alpha"));
            EXPECT_GT(lineWith("Nord GmbH"), lineWith("Alpha")) << engine->GetText(0);
            EXPECT_EQ(lineWith("Beta"), lineWith("Nord GmbH") + 1) << engine->GetText(0);
            EXPECT_EQ(lineWith("99,00"), lineWith("Beta")) << engine->GetText(0);
            EXPECT_EQ(lineWith("NA"), lineWith("Gamma")) << engine->GetText(0);
            EXPECT_EQ(lineWith("-"), lineWith("Gamma")) << engine->GetText(0);
        } else {
            EXPECT_EQ(lineWith("99,00"), lineWith("Alpha") + 1) << engine->GetText(0);
            EXPECT_NE(lineWith("99,00"), lineWith("Beta")) << engine->GetText(0);
        }
    }
}

namespace {

const char* kTradesMask = R"MASK(VER(1, LV)
FONT Body "DejaVu Sans" 9
FONT Head "DejaVu Sans" 11 bold
PAGE Liste
  HEADER
    TEXT "Kopfzeile" x=0 w=175
  END
  FOOTER
    TEXT "Fusszeile" x=0 w=175
  END
  SECTION Gewerk level=1 keep withnext
    FIELD NAME x=0 y=2 w=175 font=Head
  END
  SECTION Gewerkvortext level=1 optional split
    FIELD VORTEXT x=0 y=1 w=175 wrap
  END
  SECTION TITEL level=2 keep withnext
    FIELD NAME x=0 y=2 w=175 font=Head
  END
  SECTION POSITION level=3
    FIELD NR x=0 w=20
    FIELD TEXT x=20 w=100 wrap
  END
END
)MASK";

// The body lines of each sheet of a text print (head and foot left out).
std::vector<std::vector<std::string>> BodyLines(const std::string& text)
{
    std::vector<std::vector<std::string>> sheets(1);
    for (const CString& l : Lines(text)) {
        std::string line = l.ToUtf8();
        if (line == "\f") {
            sheets.emplace_back();
            continue;
        }
        while (!line.empty() && line.front() == ' ')
            line.erase(0, 1);
        if (!line.empty() && line != "Kopfzeile" && line != "Fusszeile")
            sheets.back().push_back(line);
    }
    return sheets;
}

bool IsHeading(const std::string& line)
{
    return line.rfind("Gewerk ", 0) == 0 || line.rfind("Titel ", 0) == 0;
}

} // namespace

// Trades with titles and positions of one to eight lines, one trade with a text before of 200 lines: no sheet ends
// with a heading (a heading goes to the next sheet with the first lines of what follows it, headings that follow
// each other together), and the long text starts right under its heading, fills that sheet and goes on.
TEST(PrintEngineLayout, AHeadingStaysWithWhatFollowsAndALongTextStartsWhereItStands)
{
    CDataTree tree;
    CDataNode* list = tree.AddChild(nullptr);
    for (int g = 1; g <= 12; ++g) {
        CDataNode* trade = tree.AddChild(list);
        tree.AddValue(trade, u"NAME", CString::Formatted(u"Gewerk %d", g));
        if (g == 2) {
            CString text;
            for (int i = 1; i <= 200; ++i)
                text.AppendFormat(u"Vortext Zeile %03d\r\n", i);
            tree.AddValue(trade, u"VORTEXT", text);
        }
        for (int t = 1; t <= 2; ++t) {
            CDataNode* title = tree.AddChild(trade);
            tree.AddValue(title, u"NAME", CString::Formatted(u"Titel %d.%d", g, t));
            for (int p = 1; p <= 3 + (g * 7 + t) % 5; ++p) {
                CDataNode* pos = tree.AddChild(title);
                tree.AddValue(pos, u"NR", CString::Formatted(u"%d.%d.%d", g, t, p));
                CString text;
                for (int l = 0; l <= (g * 3 + t * 5 + p) % 8; ++l)
                    text.AppendFormat(u"%sPosition %d.%d.%d Zeile %d", l ? u"\r\n" : u"", g, t, p, l + 1);
                tree.AddValue(pos, u"TEXT", text);
            }
        }
    }
    auto engine = Engine(WriteMask("trades.txt", kTradesMask, false), tree);
    engine->SetMinLines(3);
    ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
    const auto sheets = BodyLines(engine->GetText(0));
    ASSERT_GT(sheets.size(), 4u);
    int headings = 0;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        ASSERT_FALSE(sheets[s].empty()) << "sheet " << s + 1;
        EXPECT_FALSE(IsHeading(sheets[s].back())) << "sheet " << s + 1 << " ends with " << sheets[s].back();
        for (const std::string& line : sheets[s])
            headings += IsHeading(line);
    }
    EXPECT_EQ(headings, 12 + 24);
    // The text before: its first lines right under its heading, on a sheet which it fills.
    std::size_t at = 0;
    while (at < sheets.size() && std::find(sheets[at].begin(), sheets[at].end(), "Gewerk 2") == sheets[at].end())
        ++at;
    ASSERT_LT(at, sheets.size());
    const std::vector<std::string>& first = sheets[at];
    const auto heading = std::find(first.begin(), first.end(), "Gewerk 2");
    ASSERT_NE(heading + 1, first.end());
    EXPECT_EQ(*(heading + 1), "Vortext Zeile 001");
    EXPECT_EQ(first.back().rfind("Vortext Zeile", 0), 0u) << first.back();
    // Every line of it, in its order.
    int next = 1;
    for (const auto& sheet : sheets)
        for (const std::string& line : sheet)
            if (line == CString::Formatted(u"Vortext Zeile %03d", next).ToUtf8())
                ++next;
    EXPECT_EQ(next, 201);
}

// A field with a first width: its first line is broken there (the columns beside it stay free), the lines below at
// the whole width; a line that fits the whole width stays one line.
TEST(PrintEngineLayout, AFirstWidthBreaksOnlyTheFirstLine)
{
    const std::string base = R"MASK(VER(1, LV)
FONT Body "DejaVu Sans" 9
PAGE Liste
  SECTION POSITION level=1
    FIELD TEXT x=20 w=100 WIDTH wrap
    FIELD GP x=80 w=40 align=right
  END
END
)MASK";
    CDataTree tree;
    CDataNode* list = tree.AddChild(nullptr);
    CDataNode* pos = tree.AddChild(list);
    const CString first = u"Kupferrohr hart in Stangen nach Norm mit Formteilen";
    const CString second = u"Verlegung in Schlitzen mit allen Befestigungen";
    tree.AddValue(pos, u"TEXT", first + u"\r\n" + second);
    tree.AddValue(pos, u"GP", u"1.234,50");
    std::vector<std::string> texts[2];
    for (int i = 0; i < 2; ++i) {
        std::string mask = base;
        mask.replace(mask.find("WIDTH"), 5, i == 0 ? "" : "firstw=55");
        auto engine = Engine(WriteMask(i ? "first.txt" : "whole.txt", mask, false), tree);
        ASSERT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
        for (const CPrintOp& op : engine->GetSheet(0)->ops)
            if (op.kind == CPrintOp::Text && op.strText != u"1.234,50")
                texts[i].push_back(op.strText.ToUtf8());
    }
    // Without it both lines fit the whole width (and the first runs under the amount).
    EXPECT_EQ(texts[0], (std::vector<std::string>{first.ToUtf8(), second.ToUtf8()}));
    // With it the first line ends before the amount's column; the second paragraph is still one line.
    ASSERT_EQ(texts[1].size(), 3u);
    EXPECT_EQ(texts[1][0] + " " + texts[1][1], first.ToUtf8());
    EXPECT_EQ(texts[1][2], second.ToUtf8());
}

namespace {

// A mask whose page head carries a picture in the margin above it and whose positions carry one in their box.
const char* kPictureMask = R"MASK(VER(1, LV)
FONT Body "DejaVu Sans" 9
PAGE Deckblatt
  SECTION Deckblatt level=0
    TEXT "Deckblatt" x=0 w=170
  END
END
PAGE Liste
  HEADER
    PICTURE LOGO x=135 y=-12 w=40 h=11 align=right
    TEXT "Liste" x=0 w=120
  END
  SECTION POSITION level=2
    PICTURE BILD x=0 y=0 w=20 h=20
    FIELD NR x=25 w=20
  END
END
)MASK";

// A BMP file's header that announces a picture of that size (and holds none of its pixels).
std::string BmpHeader(int width, int height)
{
    std::string b = "BM";
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(54 + 16, 4), put(0, 4), put(54, 4), put(40, 4), put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4), put(1, 2), put(24, 2), put(0, 4), put(16, 4), put(2835, 4);
    put(2835, 4), put(0, 4), put(0, 4);
    return b + std::string(16, '\0');
}

} // namespace

TEST(PrintMaskReader, APictureHasANamedFieldAndABoxAndNothingOfAText)
{
    const struct
    {
        const char* item;
        const char* error; // null: read
    } cases[] = {
        {"PICTURE LOGO x=1 y=-12 w=40 h=11 align=right", nullptr},
        {"PICTURE LOGO w=40", "Zeile 4: die Höhe (h=) fehlt"},
        {"PICTURE LOGO h=10", "Zeile 4: die Breite (w=) fehlt"},
        {"PICTURE \"logo.png\" w=40 h=10", "Zeile 4: PICTURE braucht den Namen"},
        {"PICTURE LOGO w=40 h=10 font=B", "Zeile 4: unbekannte Angabe \"font=B\""},
        {"PICTURE LOGO w=40 h=10 wrap", "Zeile 4: unbekannte Angabe \"wrap\""},
        {"PICTURE LOGO w=40 h=10 y=-101", "Zeile 4: unbekannte Angabe \"y=-101\""},
        {"PICTURE LOGO w=40 h=0.1", "Zeile 4: unbekannte Angabe \"h=0.1\""},
        {"FIELD LOGO w=40 y=-1", "Zeile 4: unbekannte Angabe \"y=-1\""},
    };
    for (const auto& c : cases) {
        // No FONT: a picture needs none.
        const std::string text = std::string("VER(1, LV)\nPAGE X\n  SECTION A\n    ") + c.item + "\n  END\nEND\n";
        CPrintMask mask;
        CString error;
        const bool read = ReadPrintMask(Lines(text), mask, error);
        if (!c.error) {
            ASSERT_TRUE(read) << c.item << " -> " << error.ToUtf8();
            const CPrintMaskItem& item = mask.pages[0].sections[0].items[0];
            EXPECT_EQ(item.kind, CPrintMaskItem::Picture);
            EXPECT_EQ(item.strName, CString(u"LOGO"));
            EXPECT_EQ(item.y, -12);
            EXPECT_EQ(item.h, 11);
            EXPECT_EQ(item.align, PrintAlign::Right);
            continue;
        }
        EXPECT_FALSE(read) << c.item;
        EXPECT_EQ(error.ToUtf8().rfind(c.error, 0), 0u) << c.item << " -> " << error.ToUtf8();
    }
}

TEST(PrintEnginePictures, APictureStaysInItsBoxAndThePrintLaysOutAlikeWithoutIt)
{
    const std::string dir = testsupport::MakeTempDir("pictures");
    // A wide logo of many pixels (black) and a tall picture: each drawn only inside its box.
    QImage wide(4000, 500, QImage::Format_RGB32);
    wide.fill(Qt::black);
    ASSERT_TRUE(wide.save(QString::fromStdString(dir + "/logo.png")));
    QImage tall(30, 90, QImage::Format_RGB32);
    tall.fill(Qt::black);
    ASSERT_TRUE(tall.save(QString::fromStdString(dir + "/bild.jpg"), "JPEG"));
    const std::string mask = WriteMask("bilder.txt", kPictureMask, false);
    const auto run = [&](bool pictures) {
        auto data = std::make_unique<Fixture>(40);
        if (pictures) {
            data->tree.AddValue(data->list, u"LOGO", CString::FromUtf8(dir + "/logo.png"));
            CDataNode* first = data->list->GetChild(0)->GetChild(0);
            data->tree.AddValue(first, u"BILD", CString::FromUtf8(dir + "/bild.jpg"));
        }
        auto engine = Engine(mask, data->tree);
        EXPECT_TRUE(engine->WriteTempFile(-1)) << engine->GetErrorText().ToUtf8();
        return engine;
    };
    const auto with = run(true);
    const auto without = run(false);
    ASSERT_GT(with->GetPageCount(), 2);
    EXPECT_TRUE(with->GetNotes().empty());
    // The same sheets and texts with and without the pictures; the logo heads every sheet.
    EXPECT_EQ(with->GetText(0), without->GetText(0));
    for (int s = 0; s < with->GetPageCount(); ++s) {
        int pictures = 0;
        for (const CPrintOp& op : with->GetSheet(s)->ops)
            pictures += op.kind == CPrintOp::Picture;
        EXPECT_EQ(pictures, s == 0 ? 0 : s == 1 ? 2 : 1) << "sheet " << s; // the cover has no head
    }
    // Drawn at 150 dpi: dark only inside the boxes (logo: x 155..195 mm, y 3..14 mm, flush right, 40 x 5 mm;
    // picture: x 20..40 mm, y 15 mm + the head's height, 20 mm high and a third as wide).
    QImage image(1240, 1754, QImage::Format_RGB32);
    image.setDotsPerMeterX(5906);
    image.setDotsPerMeterY(5906);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        with->RenderPage(&painter, 1, 0);
    }
    image.save(QString::fromStdString(dir + "/sheet2.png"));
    const auto mm = [](double v) { return static_cast<int>(v * 150 / 25.4); };
    const auto dark = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    // The logo fills its box's width and keeps its shape: 40 x 5 mm at the top of the box.
    EXPECT_GT(dark(mm(155.5), mm(3.5), mm(194.5), mm(7.5)), mm(38) * mm(3.5));
    EXPECT_EQ(dark(0, 0, image.width(), mm(2.5)), 0);
    EXPECT_EQ(dark(mm(196), 0, image.width(), mm(15)), 0);
    EXPECT_EQ(dark(mm(20), mm(8.5), mm(154.5), mm(14.5)), 0); // below the logo, left of it: nothing
    // The tall picture: 20 mm high, 6.7 mm wide, at the left of its box; right of it up to the number nothing.
    EXPECT_GT(dark(mm(20.5), mm(22), mm(26), mm(34)), 0);
    EXPECT_EQ(dark(mm(27.5), mm(17), mm(44), mm(40)), 0);
}

TEST(PrintEnginePictures, AFileThatCannotBeReadDrawsNothingAndIsNotedOnce)
{
    const std::string dir = testsupport::MakeTempDir("badpictures");
    std::ofstream(dir + "/text.png") << "kein Bild\n";
    std::ofstream(dir + "/huge.bmp", std::ios::binary) << BmpHeader(20000, 20000);
    QImage gif(10, 10, QImage::Format_RGB32);
    gif.fill(Qt::black);
    const bool gifWritten = gif.save(QString::fromStdString(dir + "/bild.gif"), "GIF");
    const struct
    {
        std::string file;
        const char* why;
    } cases[] = {
        {dir + "/fehlt.png", "fehlt.png wird nicht gedruckt: "},
        {dir + "/text.png", "kein Bild im Format BMP, PNG oder JPEG"},
        {dir + "/huge.bmp", "zu groß"},
        {dir, ""}, // a folder: no file to read
        {gifWritten ? dir + "/bild.gif" : dir + "/text.png", "kein Bild im Format BMP, PNG oder JPEG"},
    };
    const std::string mask = WriteMask("bilder.txt", kPictureMask, false);
    for (const auto& c : cases) {
        Fixture data(40);
        data.tree.AddValue(data.list, u"LOGO", CString::FromUtf8(c.file));
        auto engine = Engine(mask, data.tree);
        ASSERT_TRUE(engine->WriteTempFile(-1)) << c.file;
        ASSERT_GT(engine->GetPageCount(), 2);
        ASSERT_EQ(engine->GetNotes().size(), 1u) << c.file;
        const std::string note = engine->GetNotes()[0].ToUtf8();
        EXPECT_NE(note.find("Das Bild " + c.file + " wird nicht gedruckt: "), std::string::npos) << note;
        if (*c.why) {
            EXPECT_NE(note.find(c.why), std::string::npos) << note;
        }
        for (int s = 0; s < engine->GetPageCount(); ++s)
            for (const CPrintOp& op : engine->GetSheet(s)->ops)
                EXPECT_NE(op.kind, CPrintOp::Picture);
    }
}
