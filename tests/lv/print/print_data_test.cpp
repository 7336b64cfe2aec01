// The print data of the LV prints: field names and values, the print kind of a mask, the trees of the builders
// (compared with golden dumps), the section callback's bold prices and carry-over, and the layout of the shipped
// masks over a real LV.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "LvComparisonFixture.h"
#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "afx/AfxCp1252.h"
#include "catalogue/MmdPM.h"
#include "catalogue/zanKatalog.h"
#include "framework/GuiManager.h"
#include "hollix/RegUtil.h"
#include "hollix/Translation.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "dao/CDaoDatabase.h"
#include "hollix/print/DataTree.h"
#include "hollix/print/PrintEngine.h"
#include "hollix/print/PrintMask.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/print/LVPrintCallbacks.h"
#include "lv/print/LVPrintJob.h"

namespace {

const std::string kLayouts = TV_PRINT_LAYOUTS;

// Golden texts beside these tests: compared, or written when TENVARO_REGENERATE_GOLDEN is set.
void ExpectPrintGolden(const char* name, const std::string& actual)
{
    const std::string file = testsupport::SourceDir() + "/tests/lv/print/fixtures/" + name;
    if (std::getenv("TENVARO_REGENERATE_GOLDEN")) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << actual;
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "golden file missing: " << file << " (set TENVARO_REGENERATE_GOLDEN=1 to write it)";
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, actual) << "golden file " << file << " differs";
}

std::string WriteFile(const CString& path, const std::string& text, bool scrambled)
{
    std::string bytes;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const CString line = CString::FromUtf8(text.substr(start, end - start));
        bytes += AfxCp1252Encode((scrambled ? ScrambleText(line, true) : line).View()) + "\r\n";
        start = end + 1;
    }
    std::ofstream(path.ToUtf8(), std::ios::binary) << bytes;
    return path.ToUtf8();
}

class CTestHost : public CLVPrintHost
{
public:
    CLVPersistanceManager* pm = nullptr;
    int level = 0;
    CLVPersistanceManager* GetPM() override { return pm; }
    int GetContextLevel() override { return level; }
    CString GetPrintLayoutsPath() override { return CString::FromUtf8(kLayouts) + u"/"; }
};

} // namespace

TEST(PrintFieldNames, ValuesMapsAndMarkers)
{
    CDataTree tree;
    CDataNode* node = tree.AddChild(nullptr);
    CLVPrintJob::AddVariantValue(tree, node, u"A", COleVariant(1234.5));
    CLVPrintJob::AddVariantValue(tree, node, u"B", COleVariant(-1234.5));
    COleVariant null;
    null.vt = VT_NULL;
    CLVPrintJob::AddVariantValue(tree, node, u"C", null);
    CLVPrintJob::AddVariantValue(tree, node, u"D", COleVariant(42L));
    CLVPrintJob::AddVariantValue(tree, node, u"E", COleVariant(CString(u"Text")));
    EXPECT_EQ(tree.Dump(), "node root\n  node 0\n    A=1.234,50\n    B=-1.234,50\n    C=\n    D=42\n    E=Text\n");
    EXPECT_DOUBLE_EQ(CLVPrintJob::ParseGermanNumber(u"1.234,50"), 1234.5);
    EXPECT_DOUBLE_EQ(CLVPrintJob::ParseGermanNumber(u"-0,75"), -0.75);
    EXPECT_DOUBLE_EQ(CLVPrintJob::ParseGermanNumber(u"keine Zahl"), 0.0);

    CLVPrintJob job;
    job.BuildFieldMaps();
    const CLVFieldMap& map = job.GetFieldMap();
    const struct
    {
        const char16_t* column;
        const char16_t* field;
    } cases[] = {{u"ADR_Name_PR", u"PR_NAME"},   {u"ADR_Addition_PL", u"P_ZUSATZ"}, {u"ADR_City_FH", u"FN_ORT"},
                 {u"PRJ_Date", u"DATUM"},        {u"POS_Quantity", u"MENGE"},       {u"PRJ_Trade", u"GEWERK"},
                 {u"ST_PreText", u"VORTEXT"}};
    for (const auto& c : cases) {
        const auto found = map.find(c.column);
        ASSERT_NE(found, map.end()) << CString(c.column).ToUtf8();
        EXPECT_EQ(found->second, CString(c.field));
    }
    EXPECT_EQ(map.count(u"POS_GP"), 0u); // prints under its own name
    EXPECT_EQ(job.GetTendererFieldMap().at(u"OF_GP"), CString(u"GP"));

    for (const char16_t* none : {u"", u"<X>", u"<overpos>", u"<GP_bold><GESPREIS_bold>", u"<a>"})
        EXPECT_TRUE(CLVPrintJob::HasNoPositionMarkers(none)) << CString(none).ToUtf8();
    for (const char16_t* marked : {u"<A>", u"<E><overpos>", u"<B>", u"<U>", u"x<D>"})
        EXPECT_FALSE(CLVPrintJob::HasNoPositionMarkers(marked)) << CString(marked).ToUtf8();

    CStringArray strings;
    strings.Add(u"NR");
    strings.Add(u"pos_gp");
    strings.Add(u"POS_GP");
    EXPECT_EQ(CLVPrintJob::FindStringNoCase(strings, u"POS_GP", 0), 1);
    EXPECT_EQ(CLVPrintJob::FindStringNoCase(strings, u"POS_GP", 2), 2);
    EXPECT_EQ(CLVPrintJob::FindStringNoCase(strings, u"MENGE", 0), -1);
}

TEST(PrintFieldNames, IndexBeyondTheRecordEndsTheBuildWithAMessage)
{
    CPromptScript prompts;
    CLVPrintJob job;
    job.BuildFieldMaps();
    CDataTree tree;
    CDataNode* node = tree.AddChild(nullptr);
    CStringArray names;
    CArray<COleVariant> values;
    for (const char16_t* n : {u"POS_Quantity", u"POS_Unit", u"NR"}) {
        names.Add(n);
        values.Add(COleVariant(CString(u"x")));
    }
    // Both ranges inside: the fields in order, through the map.
    EXPECT_EQ(job.AddRecordFieldRanges(tree, node, values, job.GetFieldMap(), names, 0, 2, 1), 1);
    EXPECT_EQ(node->GetValueCount(), 2);
    EXPECT_EQ(node->GetValueName(0), CString(u"MENGE"));
    EXPECT_EQ(node->GetValueName(1), CString(u"NR"));
    EXPECT_TRUE(prompts.Texts().empty());
    // A second range past the end, or a first one: nothing is added, the build ends with the message.
    for (const auto& [last, start, count] : {std::tuple{0, 2, 2}, std::tuple{3, 0, 0}, std::tuple{-1, -1, 1}}) {
        CDataNode* other = tree.AddChild(nullptr);
        EXPECT_EQ(job.AddRecordFieldRanges(tree, other, values, job.GetFieldMap(), names, last, start, count), 0);
        EXPECT_EQ(other->GetValueCount(), 0);
    }
    ASSERT_EQ(prompts.Texts().size(), 3u);
    EXPECT_NE(prompts.Texts()[0].Find(u"Der Ausdruck wird abgebrochen."), -1);
}

TEST(PrintMaskKind, HeaderLinesAndFaults)
{
    const CString dir = CString::FromUtf8(testsupport::MakeTempDir("kind"));
    const struct
    {
        const char* file;
        const char* text;
        bool scrambled;
        const char* kind; // null: fails with the message
        const char16_t* message;
    } cases[] = {
        {"a.prx", "# x\nVER(1, LV )\nPAGE A\nEND", true, "LV", nullptr},
        {"b.prx", "VER(3,OFFER_NOREBATES)", true, "OFFER_NOREBATES", nullptr},
        {"c.txt", "VER(1, ORDERLIST)", false, "ORDERLIST", nullptr},
        {"d.prx", "VER(1 LV)", true, nullptr, u"Fehler in der Druckmaske."},
        {"e.prx", "PAGE A\nEND", true, nullptr, u"Fehler in der Druckmaske."},
        // A plain mask under the scrambled extension has no header once unscrambled.
        {"f.prx", "VER(1, LV)", false, nullptr, u"Fehler in der Druckmaske."},
    };
    for (const auto& c : cases) {
        CPromptScript prompts;
        WriteFile(dir + u"/" + CString::FromUtf8(c.file), c.text, c.scrambled);
        CString kind;
        const int ok = CLVPrintJob::ReadPrintKind(dir + u"/" + CString::FromUtf8(c.file), kind);
        if (c.kind) {
            EXPECT_EQ(ok, 1) << c.file;
            EXPECT_EQ(kind, CString::FromUtf8(c.kind)) << c.file;
            EXPECT_TRUE(prompts.Texts().empty());
        } else {
            EXPECT_EQ(ok, 0) << c.file;
            ASSERT_EQ(prompts.Texts().size(), 1u) << c.file;
            EXPECT_EQ(prompts.Texts()[0], CString(c.message));
        }
    }
    CPromptScript prompts;
    CString kind;
    EXPECT_EQ(CLVPrintJob::ReadPrintKind(dir + u"/fehlt.prx", kind), 0);
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_EQ(prompts.Texts()[0].Find(u"Fehler beim Lesen der Datei:"), 0);
}

TEST(PrintCarryOver, SectionCallbackBoldsAndSums)
{
    CLVPrintJob::ResetCarryOver();
    const auto section = [](const char16_t* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> objs) {
        auto s = std::make_unique<PRINTSECTION>();
        s->strName = name;
        for (const auto& [n, t] : objs) {
            auto o = std::make_unique<PRINTOBJ>();
            o->strName = n;
            o->strText = t;
            s->objects.push_back(std::move(o));
        }
        return s;
    };
    // Without a running job the kind is not "LV": prices count.
    auto footer = section(u"Seitenfuß", {{u"UEBERTRAG", u""}});
    OnPrintSection(0, 0, footer.get());
    EXPECT_EQ(footer->objects[0]->strText, CString(u"")); // nothing summed yet: as the mask has it
    auto p1 = section(u"POSITION", {{u"INVISIBLE_DATA", u""}, {u"POS_GP", u"10,00"}, {u"GESMZEIT", u"1,00"}});
    auto p2 = section(u"POSITION", {{u"INVISIBLE_DATA", u"<overpos>"}, {u"POS_GP", u"5,50"}, {u"POS_EP", u"1,10"}});
    auto p3 = section(u"POSITION", {{u"INVISIBLE_DATA", u"<A><GP_bold>"}, {u"POS_GP", u"100,00"}});
    auto p4 = section(u"POSITION", {{u"POS_GP", u"1.000,00"}}); // no row data: nothing happens
    for (auto* p : {p1.get(), p2.get(), p3.get(), p4.get()})
        OnPrintSection(0, 0, p);
    EXPECT_EQ(p1->objects[1]->bBold, 1);
    EXPECT_EQ(p1->objects[2]->bBold, 1);
    EXPECT_EQ(p2->objects[2]->bBold, 1); // the unit price of a parent position
    EXPECT_EQ(p3->objects[1]->bBold, 0);
    EXPECT_EQ(p4->objects[0]->bBold, 0);
    EXPECT_DOUBLE_EQ(CLVPrintJob::GetCarryOver(), 15.5);
    auto footer2 = section(u"Seitenfuß", {{u"UEBERTRAG", u""}});
    OnPrintSection(0, 0, footer2.get());
    EXPECT_EQ(footer2->objects[0]->strText, CString(u"Übertrag: 15,50"));
    auto lv = section(u"LV", {{u"UEBERTRAG", u""}});
    OnPrintSection(0, 0, lv.get());
    EXPECT_EQ(lv->objects[0]->strText, CString(u"Übertrag: 15,50"));
    // A sum closes what is carried over: the foot of the sheet it ends carries nothing, not even the mask's text.
    auto sum = section(u"Titelsumme", {});
    OnPrintSection(0, 0, sum.get());
    auto footer3 = section(u"Seitenfuß", {{u"UEBERTRAG", u"Übertrag: ______"}});
    OnPrintSection(0, 0, footer3.get());
    EXPECT_EQ(footer3->objects[0]->strText, CString(u""));
    // A title, however its mask writes the name, starts the sum again.
    auto title = section(u"Titel", {});
    OnPrintSection(0, 0, title.get());
    EXPECT_DOUBLE_EQ(CLVPrintJob::GetCarryOver(), 0.0);
    // The page-wrap object goes when the section opens a wrapped sheet.
    auto wrapped = section(u"TITEL", {{u"PAGE_WRAP", u"(Fortsetzung)"}, {u"NAME", u"T"}});
    wrapped->nFlag1 = 1;
    wrapped->nFlag2 = 1;
    OnPrintPreSection(0, 0, wrapped.get());
    ASSERT_EQ(wrapped->objects.size(), 1u);
    EXPECT_EQ(wrapped->objects[0]->strName, CString(u"NAME"));
    EXPECT_EQ(wrapped->nFlag2, 0);
}

class PrintLvTest : public LvTest
{
protected:
    void SetUp() override
    {
        LvTest::SetUp();
        ASSERT_TRUE(LvComparisonCreate(PathOf("comparison.zlv")));
        m_pm = std::make_unique<CLVPersistanceManager>();
        m_pm->Init(nullptr);
        ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("comparison.zlv")));
        // Prices of the LV itself, and texts of the project for every section.
        Db()->Execute(u"UPDATE Position SET POS_EP = 10, POS_GP = POS_Quantity * 10, POS_Time = 0.5", dbFailOnError);
        Db()->Execute(u"UPDATE Project SET PRJ_Name = 'Schule Nord', PRJ_PreText = 'Vorbemerkung', PRJ_PostText = "
                      u"'Schlussbemerkung', PRJ_Contract = 'Vertragstext', PRJ_Cover = 'Sehr geehrte Damen und "
                      u"Herren,'",
                      dbFailOnError);
        m_host.pm = m_pm.get();
        m_job = std::make_unique<CLVPrintJob>(&m_host);
    }
    void TearDown() override
    {
        m_job.reset();
        m_pm.reset();
        LvTest::TearDown();
    }
    CDaoDatabase* Db() { return m_pm->GetDatabase(); }
    std::string Tree(const char16_t* kind, const CString& mask, const CLVPrintOptions& options)
    {
        CDataTree tree;
        m_job->SetPrintKind(kind);
        m_job->SetMaskPath(mask);
        EXPECT_NE(m_job->BuildPrintData(tree, options), 0) << Messages();
        return tree.Dump();
    }
    CString Mask(const char16_t* name) { return CString::FromUtf8(kLayouts) + u"/" + name + u".prx"; }

    std::unique_ptr<CLVPersistanceManager> m_pm;
    CTestHost m_host;
    std::unique_ptr<CLVPrintJob> m_job;
};

TEST_F(PrintLvTest, BuilderTreesMatchTheirGoldenDumps)
{
    CLVPrintOptions all;
    all.m_nMitDeckblatt = all.m_nMitJurVortext = all.m_nMitVorNachtext = all.m_nAccMTimes = 1;
    all.m_nNurKurztext = 0;
    ExpectPrintGolden("offer-tree.txt", Tree(u"OFFER", Mask(u"Angebot"), all));
    // The LV: no page of assembly times in its mask; sections off; '%' positions without quantity.
    CLVPrintOptions none;
    ExpectPrintGolden("lv-tree.txt", Tree(u"LV", Mask(u"Leistungsverzeichnis"), none));
    ExpectPrintGolden("orderlist-tree.txt", Tree(u"ORDERLIST", Mask(u"Bestellliste"), all));
    CDataTree letter;
    EXPECT_EQ(m_job->BuildCoveringLetterData(letter, letter.GetRoot(), all), 1);
    ExpectPrintGolden("letter-tree.txt", letter.Dump());
    EXPECT_EQ(Messages(), "");
}

TEST_F(PrintLvTest, PartialPrintGetsDummyLevelsAndNoSummary)
{
    // Only a title: the lot and trade levels are disabled dummies; the summary section is off and empty.
    m_host.level = 3;
    CLVPrintOptions options;
    options.m_nGanzesLV = 1;
    CDataTree tree;
    m_job->SetPrintKind(u"LV");
    m_job->SetMaskPath(Mask(u"Leistungsverzeichnis"));
    // The data layer takes the part from the GUI manager's context, which these tests have not: the walk refuses.
    EXPECT_EQ(m_job->BuildPrintData(tree, options), 0);
    const std::string dump = tree.Dump();
    EXPECT_NE(dump.find("node 3.0.0 [off]\n        node 3.0.0.0 [off]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("node 4 [off] -> 0\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("node 4.0"), std::string::npos) << dump;
}

TEST_F(PrintLvTest, UnsupportedKindAndMissingMaskAreReported)
{
    CLVPrintOptions options;
    CDataTree tree;
    m_job->SetPrintKind(u"UNBEKANNT");
    EXPECT_EQ(m_job->BuildPrintData(tree, options), 0);
    options.m_strDruckMaske = CString::FromUtf8(kLayouts) + u"/Gibtsnicht.prx";
    EXPECT_EQ(m_job->PrepareLayout(options), 0);
    EXPECT_EQ(Messages(), "Der Ausdruck dieses Typs wird nicht unterstützt. (Typ UNBEKANNT)|"
                          "Die Maske 'Gibtsnicht' ist nicht vorhanden.");
}

TEST_F(PrintLvTest, PricesAddUpPerTitleAndStartAtZeroInEveryLayout)
{
    // A mask whose cover sheet has a footer with the carry-over: with a sum left from the print before, it would
    // show that sum.
    const std::string mask = R"MASK(VER(1, OFFER)
FONT Text "DejaVu Sans" 9
PAGE Deckblatt
  FOOTER
    FIELD UEBERTRAG x=0 w=175 align=right default="kein Übertrag"
  END
  SECTION D level=1
    TEXT "Deckblatt $(PRJ_Name)" x=0 w=100
  END
END
PAGE Vertrag
END
PAGE Vortext
END
PAGE Positionen
  FOOTER
    FIELD UEBERTRAG x=0 w=175 align=right default="kein Übertrag"
  END
  SECTION TITEL level=4
    TEXT "TITEL $(NR)" x=0 w=100
  END
  SECTION POSITION level=5 height=60
    FIELD NR x=0 w=20
    FIELD INVISIBLE_DATA x=30 w=60
    FIELD POS_GP x=150 w=25 align=right
  END
END
)MASK";
    const CString path = PathOf("carry.txt");
    WriteFile(path, mask, false);
    // The LV ends with priced positions (the empty last title would set the sum back to 0 itself).
    Db()->Execute(u"DELETE FROM Structure WHERE ST_Type = 'T' AND ST_ID NOT IN (SELECT POS_ST_ID FROM Position)",
                  dbFailOnError);
    CLVPrintOptions options;
    options.m_strDruckMaske = path;
    options.m_nMitDeckblatt = 1;
    ASSERT_EQ(m_job->PrepareLayout(options), 1) << Messages();
    const std::string first = m_job->GetEngine()->GetText(0);
    ASSERT_EQ(m_job->PrepareLayout(options), 1) << Messages();
    const std::string second = m_job->GetEngine()->GetText(0);
    EXPECT_EQ(first, second);
    // The cover sheet comes first and has no carry-over.
    const std::size_t coverEnd = first.find('\f');
    ASSERT_NE(coverEnd, std::string::npos);
    EXPECT_NE(first.substr(0, coverEnd).find("kein Übertrag"), std::string::npos) << first.substr(0, coverEnd);
    // Each sheet's footer is the sum of the prices printed since the title began, up to that sheet (positions of
    // 60 mm: a few per sheet). Positions with markers (alternative, optional, sub-positions) do not count; the
    // markers are printed beside the number here to tell them.
    double sum = 0;
    int carried = 0;
    std::size_t line = coverEnd + 1;
    while (line < first.size()) {
        const std::size_t eol = std::min(first.find('\n', line), first.size());
        std::string text = first.substr(line, eol - line);
        line = eol + 1;
        text.erase(0, text.find_first_not_of(" \f"));
        if (text.rfind("TITEL", 0) == 0) {
            sum = 0;
        } else if (const std::size_t carry = text.find("Übertrag: "); carry != std::string::npos) {
            EXPECT_NEAR(CLVPrintJob::ParseGermanNumber(CString::FromUtf8(text.substr(carry + 11))), sum, 0.001);
            ++carried;
        } else if (text.find("kein Übertrag") != std::string::npos) {
            EXPECT_NEAR(sum, 0.0, 0.001);
        } else if (const std::size_t space = text.rfind(' '); space != std::string::npos && text.find(',', space) != std::string::npos) {
            const bool marked = std::string(text).find("<A>") != std::string::npos || text.find("<E>") != std::string::npos ||
                                text.find("<B>") != std::string::npos || text.find("<U>") != std::string::npos ||
                                text.find("<D>") != std::string::npos;
            if (!marked)
                sum += CLVPrintJob::ParseGermanNumber(CString::FromUtf8(text.substr(space + 1)));
        }
    }
    EXPECT_GE(carried, 1) << first;
}

TEST_F(PrintLvTest, SapQuestionComesBeforePrintingOnlyWhenPositionsAreNotMatched)
{
    // Outside the SAP edition there is nothing to ask (its LV files have no SAP flags).
    EXPECT_TRUE(CLVPrintJob::ConfirmSapMatched(m_pm.get()));
    EXPECT_EQ(m_prompts->Count(), 0u);
    SetEdition(u"TormakViaLV");
    m_job.reset();
    m_pm.reset();
    ASSERT_TRUE(LvComparisonCreate(PathOf("sap.zlv")));
    m_pm = std::make_unique<CLVPersistanceManager>();
    m_pm->Init(nullptr);
    ASSERT_EQ(1, m_pm->OpenWorkspace(PathOf("sap.zlv")));
    const struct
    {
        int flags;
        int answer; // 0: no question expected
        bool goesAhead;
    } cases[] = {{0, 0, true}, {1, 0, true}, {2, IDNO, false}, {3, IDYES, true}};
    for (const auto& c : cases) {
        Db()->Execute(CString::Formatted(u"UPDATE Project SET PRJ_SAPFlags = %d", c.flags), dbFailOnError);
        m_prompts->Clear();
        if (c.answer)
            m_prompts->Answer(c.answer, u"Nicht alle Positionen wurden mit dem SAP-System abgeglichen.");
        EXPECT_EQ(CLVPrintJob::ConfirmSapMatched(m_pm.get()), c.goesAhead) << c.flags;
        EXPECT_EQ(m_prompts->Count(), c.answer ? 1u : 0u) << c.flags;
        EXPECT_TRUE(m_prompts->Unexpected().empty()) << c.flags;
    }
    m_prompts->Clear();
}

TEST_F(PrintLvTest, TextsOfARunAreInThePrintLanguageAndTheLanguageShownComesBack)
{
    const std::string books = testsupport::MakeTempDir("wordbooks");
    std::ofstream(books + "/EN.wbk") << "Übertrag\tCarried forward\n";
    CTranslationManager* translation = CTranslationManager::GetInstance();
    ASSERT_EQ(translation->ScanWordbookFolder(CString::FromUtf8(books)), 1);
    if (CRegUtil::getRegistryKey().IsEmpty())
        CRegUtil::setRegistryKey(u"Tenvaro", u"Test");
    // Positions of many lines: a title runs over a sheet, whose foot carries its sum over.
    CString lines;
    for (int i = 1; i <= 40; ++i)
        lines.AppendFormat(u"Zeile %d\r\n", i);
    Db()->Execute(u"UPDATE Position SET POS_Description = '" + lines + u"'", dbFailOnError);
    CLVPrintOptions options;
    options.m_strDruckMaske = Mask(u"Angebot");
    options.m_nForceRecalcOnPrint = 0;
    const auto print = [&] {
        EXPECT_EQ(m_job->PrepareLayout(options), 1) << Messages();
        return m_job->GetEngine()->GetText(0);
    };
    // No print language set: the language shown (German).
    CRegUtil::setPrintLanguage(CString());
    std::string text = print();
    EXPECT_NE(text.find("Übertrag: "), std::string::npos);
    // English printouts from a German program; a language without a word book prints German.
    CRegUtil::setPrintLanguage(u"EN");
    text = print();
    EXPECT_NE(text.find("Carried forward: "), std::string::npos);
    EXPECT_EQ(text.find("Übertrag"), std::string::npos);
    EXPECT_EQ(translation->GetActualLanguage(), u"DE");
    CRegUtil::setPrintLanguage(u"FR");
    EXPECT_NE(print().find("Übertrag: "), std::string::npos);
    EXPECT_EQ(translation->GetActualLanguage(), u"DE");
    // Runs inside runs: the end of the outermost restores the language shown.
    {
        CRegUtil::setPrintLanguage(u"EN");
        const CPrintLanguageScope outer;
        EXPECT_EQ(translation->GetActualLanguage(), u"EN");
        print();
        EXPECT_EQ(translation->GetActualLanguage(), u"EN");
    }
    EXPECT_EQ(translation->GetActualLanguage(), u"DE");
    CRegUtil::setPrintLanguage(CString());
    std::filesystem::remove(books + "/EN.wbk");
    translation->ScanWordbookFolder(CString::FromUtf8(books));
}

TEST_F(PrintLvTest, CatalogueShortTextsAndTheArticleList)
{
    // A catalogue "TW" of the user's with two articles.
    const std::string lib = testsupport::MakeTempDir("catalogues");
    CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(false), u"CommonLib", CString::FromUtf8(lib));
    MmdWriteDataSetList({});
    CGuiManager gui;
    ASSERT_EQ(CzanKatalog::Initialize(nullptr, 0, nullptr), 0);
    CArray<CItemExchange> items;
    for (const auto& [number, text] : {std::pair{u"R-100", u"Rohr DN 20"}, std::pair{u"B-100", u"Bogen 90"}}) {
        CItemExchange item;
        item.ItemNo = number;
        item.Description = text;
        item.LongText = CString(text) + u"\r\nlanger Text aus dem Katalog";
        item.Unit = u"Stck";
        items.Add(item);
    }
    ASSERT_EQ(CzanKatalog::Import(u"TW", u"Testwerk", items), 1);
    // Three plain positions: an article of the catalogue, one it does not have, one of another maker.
    const struct
    {
        int id;
        const char16_t* producer;
        const char16_t* itemNo;
    } articles[] = {{1, u"TW", u"R-100"}, {4, u"TW", u"X-999"}, {9, u"ZZ", u"R-100"}};
    for (int i = 0; i < 3; ++i) {
        Db()->Execute(CString::Formatted(u"UPDATE Position SET POS_Description = 'Eigener Text %d', POS_Producer = "
                                         u"'%s', POS_ItemNo = '%s' WHERE POS_ID = %d",
                                         i, CString(articles[i].producer), CString(articles[i].itemNo), articles[i].id),
                      dbFailOnError);
    }
    CLVPrintOptions options;
    options.m_nNurKurztext = 2;
    const std::string dump = Tree(u"OFFER", Mask(u"Angebot"), options);
    EXPECT_NE(dump.find("TEXT=Rohr DN 20\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Eigener Text 0"), std::string::npos);
    EXPECT_NE(dump.find("TEXT=Eigener Text 1\n"), std::string::npos);
    EXPECT_NE(dump.find("TEXT=Eigener Text 2\n"), std::string::npos);
    // The other choices keep the LV's own texts.
    options.m_nNurKurztext = 1;
    EXPECT_NE(Tree(u"OFFER", Mask(u"Angebot"), options).find("TEXT=Eigener Text 0\n"), std::string::npos);

    // The article list prints the catalogue's current list, and only while there is one (command 33007).
    CDataTree none;
    m_job->SetPrintKind(u"ZAN_THB");
    EXPECT_EQ(CzanKatalog::IsCommandActive(33007), 0);
    EXPECT_EQ(m_job->BuildPrintData(none, options), 0);
    EXPECT_EQ(none.GetRoot()->GetChildCount(), 0);
    CMmdPM& catalogue = *CzanKatalog::GetManager();
    ASSERT_TRUE(catalogue.BuildSearchSet(u"", false));
    CMmdFilter pipes;
    pipes.ArtNo = u"R-";
    catalogue.ApplyFilter(pipes);
    EXPECT_EQ(CzanKatalog::IsCommandActive(33007), 1);
    CDataTree list;
    ASSERT_EQ(m_job->BuildPrintData(list, options), 1);
    const std::string rows = list.Dump();
    EXPECT_NE(rows.find("ARTNO=R-100\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("KTEXT=Rohr DN 20\n"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("B-100"), std::string::npos) << rows;
    ASSERT_EQ(list.GetRoot()->GetChildCount(), 1);
    EXPECT_EQ(list.GetRoot()->GetChild(0)->GetChildCount(), 1);
    CzanKatalog::Close();
    MmdUnloadAllDataSets();
}
