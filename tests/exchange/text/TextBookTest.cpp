// THB 1.5 books and tender-text databases: read through the DAO layer into items, their pages, and the items
// filed into a data set under the manufacturer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "TestHome.h"
#include "TextTestSupport.h"
#include "exchange/formats/TextBookIO.h"
#include "exchange/model/TextImportPages.h"
#include "exchange/model/Travex.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/textbook/TextBookFiler.h"
#include "win32/PromptService.h"

using namespace texttest;

namespace {

// Column definitions passed to MakeDatabase for the "TextHB" table. ThbRow must give its values in
// exactly this order.
const std::vector<std::string> kThbColumns = {
    "Hersteller TEXT(50)", "TextHbName TEXT(50)", "Lohn DOUBLE",      "Material DOUBLE", "EP DOUBLE",
    "Zeit DOUBLE",         "Einheit TEXT(10)",    "Warengruppe TEXT(50)", "KurzText TEXT(255)", "LangText MEMO",
    "ArtikelNr TEXT(30)",  "Kostengruppe TEXT(10)", "Suchbegriff TEXT(50)"};

// Returns one row as SQL literals in kThbColumns order, quoting texts with single quotes. Only
// maker, book, price, article number and group vary. std::to_string writes the price with six
// decimals, so 19.5583 becomes "19.558300".
std::vector<std::string> ThbRow(const char* maker, const char* book, double ep, const char* number,
                                 const char* group = "Rohre")
{
    return {std::string("'") + maker + "'", std::string("'") + book + "'", "12.5", "30.25", std::to_string(ep),
            "0.75", "'m'", std::string("'") + group + "'", "'Kupferrohr 15'", "'Kupferrohr 15 mm\r\nhart'",
            std::string("'") + number + "'", "'410'", "'KUPFER'"};
}

// The tender layout stores price and time as integers and adds a "Rabattgruppe" column that the
// THB layout lacks.
const std::vector<std::string> kTenderColumns = {"EP INTEGER",        "Montagezeit INTEGER", "Einheit TEXT(10)",
                                                 "WG TEXT(50)",       "KurzText TEXT(255)",  "LangText MEMO",
                                                 "ArtNr TEXT(30)",    "Kostengruppe TEXT(10)", "Suchbegriff TEXT(50)",
                                                 "Rabattgruppe TEXT(20)"};

// Each test gets its own temporary folder. TearDown unloads all data sets so a set loaded in one
// test is not seen by the next.
class TextBookTest : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = testsupport::MakeTempDir("thb"); }
    void TearDown() override { MmdUnloadAllDataSets(); }
    std::string m_dir;
};

} // namespace

TEST_F(TextBookTest, ThbRecordsBecomeItemsWithPricesTimesAndTexts)
{
    const std::string path = MakeDatabase(m_dir, "buch.thb", "TextHB", kThbColumns,
                                          {ThbRow("Sanitaer", "Sanitär GmbH", 19.5583, "R-15"),
                                           ThbRow("Sanitaer", "Sanitär GmbH", -1.95583, "R-18", "Fittings")});
    CThb15ImportDlg page;
    page.FilePath = CString::FromUtf8(path);
    page.m_strManufacturerId = u"SANI";
    // Currency 1 divides the price by 1.95583, so 19.5583 gives 10.00 and -1.95583 gives -1.00.
    // Currency 0 keeps the price as stored. Labour, material and time stay unchanged in both
    // cases.
    for (int currency : {0, 1}) {
        page.m_nCurrency = currency;
        CLvStructure* out = nullptr;
        ASSERT_EQ(ReadThb15File(&page, &out, 1), 1);
        // The reader hands over the structure it allocated through out. The unique_ptr deletes it
        // at the end of each loop pass.
        std::unique_ptr<CLvStructure> owned(out);
        ASSERT_EQ(out->Items.GetSize(), 2);
        const CItemExchange& a = out->Items[0];
        EXPECT_DOUBLE_EQ(a.EP, currency ? 10.00 : 19.5583);
        EXPECT_DOUBLE_EQ(out->Items[1].EP, currency ? -1.00 : -1.95583);
        EXPECT_DOUBLE_EQ(a.Fee, 12.5) << "labour and material are taken unchanged";
        EXPECT_DOUBLE_EQ(a.Material, 30.25);
        EXPECT_DOUBLE_EQ(a.Time, 0.75);
        EXPECT_EQ(a.Unit, u"m");
        EXPECT_EQ(a.ItemGroup, u"Rohre");
        EXPECT_EQ(a.Description, u"Kupferrohr 15");
        EXPECT_EQ(a.LongText, u"Kupferrohr 15 mm\r\nhart");
        EXPECT_EQ(a.ItemNo, u"R-15");
        EXPECT_EQ(a.CostType, u"410");
        EXPECT_EQ(a.SearchTerm, u"KUPFER");
        // Producer is the abbreviation typed into the page, not the book's "Hersteller" column.
        EXPECT_EQ(a.Producer, u"SANI") << "the abbreviation typed in the page";
        EXPECT_DOUBLE_EQ(a.Quantity, 0);
        EXPECT_DOUBLE_EQ(a.EkRebate, 0);
    }
    // A complete book reports no problems, and the source file is still in place after reading.
    EXPECT_TRUE(TextBookReadProblems().empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(TextBookTest, ThePageSuggestsTheManufacturerFromTheFirstRecord)
{
    struct Case
    {
        const char* file;
        const char* maker;
        const char* book;
        const char16_t* id;
        const char16_t* name;
    };
    // The ID is the maker in capitals cut to four characters, so "Orvantis" gives "ORVA" and "abc"
    // gives "ABC". With an empty book name, the name falls back to the file name without
    // extension: "Sanitaer".
    const Case cases[] = {
        {"Heizung.thb", "Orvantis", "Orvantis Werke", u"ORVA", u"Orvantis Werke"},
        {"Sanitaer.thb", "abc", "", u"ABC", u"Sanitaer"},
    };
    for (const Case& c : cases) {
        const std::string path = MakeDatabase(m_dir, c.file, "TextHB", kThbColumns, {ThbRow(c.maker, c.book, 1, "X")});
        CThb15ImportDlg page;
        page.SuggestManufacturer(CString::FromUtf8(path));
        EXPECT_EQ(page.m_strManufacturerId, c.id) << c.file;
        EXPECT_EQ(page.m_strManufacturerName, c.name) << c.file;
    }
}

TEST_F(TextBookTest, EmptyTablesMissingTablesAndColumns)
{
    CThb15ImportDlg thb;
    // A table with no rows makes both readers return 0 and leaves out as null.
    thb.FilePath = CString::FromUtf8(MakeDatabase(m_dir, "leer.thb", "TextHB", kThbColumns, {}));
    CLvStructure* out = nullptr;
    EXPECT_EQ(ReadThb15File(&thb, &out, 1), 0);
    EXPECT_EQ(out, nullptr);

    CTormakTxtImportDlg tender;
    tender.FilePath = CString::FromUtf8(MakeDatabase(m_dir, "leer.mdb", "Tormak_LV-Texte", kTenderColumns, {}));
    EXPECT_EQ(ReadTenderTextDatabase(&tender, &out, 1), 0);
    EXPECT_EQ(out, nullptr);

    // Another database is no text book: the reader says which table it misses, in a box unless silent.
    thb.FilePath = CString::FromUtf8(MakeDatabase(m_dir, "fremd.thb", "Kunden", {"Name TEXT(20)"}, {{"'x'"}}));
    CPromptScript script;
    script.Answer(IDOK, u"'TextHB' fehlt");
    // With a third argument of 0 the reader shows its message in a box, which the script answers.
    // The tests use 1 for silent reads.
    EXPECT_EQ(ReadThb15File(&thb, &out, 0), 0);
    EXPECT_TRUE(script.Unexpected().empty());

    // A book without some columns is read; the missing ones are named and stay empty.
    thb.FilePath = CString::FromUtf8(MakeDatabase(m_dir, "schmal.thb", "TextHB", {"ArtikelNr TEXT(10)", "EP TEXT(10)"},
                                                  {{"'A'", "'12,5'"}, {"'B'", "'keine Zahl'"}}));
    // The book lacks most columns and holds a price that is not a number. It is still read: record
    // B gets price 0.
    ASSERT_EQ(ReadThb15File(&thb, &out, 1), 1);
    std::unique_ptr<CLvStructure> owned(out);
    ASSERT_EQ(out->Items.GetSize(), 2);
    EXPECT_EQ(out->Items[1].ItemNo, u"B");
    EXPECT_DOUBLE_EQ(out->Items[1].EP, 0);
    // The problems must name both a missing column and the second record, whose price could not be
    // read.
    bool namedColumn = false, namedValue = false;
    for (const CString& p : TextBookReadProblems()) {
        namedColumn |= p.Find(u"'KurzText'") >= 0;
        namedValue |= p.Find(u"Datensatz 2") >= 0;
    }
    EXPECT_TRUE(namedColumn);
    EXPECT_TRUE(namedValue);
}

TEST_F(TextBookTest, AJetFileTakesTheDaoPathAndIsRefusedAsNoTextBook)
{
    const std::string outside = testsupport::OutsideFixtures();
    if (outside.empty() || !std::filesystem::exists(outside + "/jet/nwind.mdb"))
        GTEST_SKIP() << "no outside Jet fixtures";
    // Ordinary Jet databases fail in both readers, and each time the first problem names the table
    // that is missing.
    for (const char* file : {"nwind.mdb", "DateTestDatabase.mdb"}) {
        CThb15ImportDlg thb;
        thb.FilePath = CString::FromUtf8(outside + "/jet/" + file);
        CLvStructure* out = nullptr;
        EXPECT_EQ(ReadThb15File(&thb, &out, 1), 0) << file;
        ASSERT_FALSE(TextBookReadProblems().empty()) << file;
        EXPECT_GE(TextBookReadProblems()[0].Find(u"kein Texthandbuch: die Tabelle 'TextHB' fehlt"), 0)
            << TextBookReadProblems()[0].ToUtf8();
        CTormakTxtImportDlg tender;
        tender.FilePath = thb.FilePath;
        EXPECT_EQ(ReadTenderTextDatabase(&tender, &out, 1), 0) << file;
        EXPECT_GE(TextBookReadProblems()[0].Find(u"'Tormak_LV-Texte'"), 0);
    }
}

TEST_F(TextBookTest, TenderTextsTakeWholePricesTimesAndRebateGroups)
{
    const std::string path = MakeDatabase(
        m_dir, "texte.mdb", "Tormak_LV-Texte", kTenderColumns,
        {{"1234", "45", "'St'", "'Tore'", "'Sektionaltor'", "'Sektionaltor\r\nweiß'", "'T-1'", "'300'", "'TOR'", "'RG7'"},
         {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "'T-2'", "NULL", "NULL", "NULL"}});
    CTormakTxtImportDlg page;
    page.FilePath = CString::FromUtf8(path);
    page.m_strManufacturerId = u"TORM";
    CLvStructure* out = nullptr;
    ASSERT_EQ(ReadTenderTextDatabase(&page, &out, 1), 1);
    std::unique_ptr<CLvStructure> owned(out);
    ASSERT_EQ(out->Items.GetSize(), 2);
    const CItemExchange& a = out->Items[0];
    // The integer price is taken unscaled and copied into the list price. The time stays in its
    // stored units, and the fee is 0 because the layout has no labour column.
    EXPECT_DOUBLE_EQ(a.EP, 1234.0) << "not scaled";
    EXPECT_DOUBLE_EQ(a.ListEP, 1234.0);
    EXPECT_DOUBLE_EQ(a.Time, 45.0);
    EXPECT_DOUBLE_EQ(a.Fee, 0.0);
    EXPECT_EQ(a.RebateGroup, u"RG7");
    EXPECT_EQ(a.ItemGroup, u"Tore");
    EXPECT_EQ(a.LongText, u"Sektionaltor\r\nweiß");
    EXPECT_EQ(a.Producer, u"TORM");
    EXPECT_EQ(out->Items[1].Description, u"") << "null values are empty";
}

TEST_F(TextBookTest, TheTextBookPagesCheckFileAbbreviationAndName)
{
    struct Case
    {
        const char16_t* file;
        const char16_t* id;
        const char16_t* name;
        int result;
        const char16_t* message;
    };
    // With an empty file path the page passes without any box. Abbreviation and name are checked
    // only once a file is named.
    const Case cases[] = {
        {u"", u"", u"", 1, nullptr},
        {u"/x.thb", u"", u"Name", 0, u"Bitte geben Sie ein Herstellerkürzel ein."},
        {u"/x.thb", u"ABCD", u"", 0, u"Bitte geben Sie ein Herstellername ein."},
        {u"/x.thb", u"ABCD", u"Name", 1, nullptr},
    };
    for (const Case& c : cases) {
        // Both page kinds run through the base class pointer and are expected to give the same
        // results and messages.
        for (int kind = 0; kind < 2; ++kind) {
            std::unique_ptr<CTextBookImportPage> page;
            if (kind == 0)
                page = std::make_unique<CThb15ImportDlg>();
            else
                page = std::make_unique<CTormakTxtImportDlg>();
            page->FilePath = c.file;
            page->m_strManufacturerId = c.id;
            page->m_strManufacturerName = c.name;
            CPromptScript script;
            if (c.message)
                script.Answer(IDOK, c.message);
            EXPECT_EQ(page->CheckParams(), c.result);
            // No box appeared beyond the scripted one, and every scripted answer was used.
            EXPECT_TRUE(script.Unexpected().empty());
            EXPECT_EQ(script.Pending(), 0u);
        }
    }
    // The abbreviation is put in capitals and cut to four characters: "heizung" gives "HEIZ".
    EXPECT_EQ(CTextBookImportPage::NormaliseAbbreviation(u"heizung"), u"HEIZ");
}

namespace {

// Builds test items that differ only in number, group and price. Short and long texts are derived
// from the number, for example "Kurz R-15", so a read-back can be traced to its item.
CArray<CItemExchange> Items(std::initializer_list<std::tuple<const char16_t*, const char16_t*, double>> list)
{
    CArray<CItemExchange> items;
    for (const auto& [number, group, price] : list) {
        CItemExchange item;
        item.ItemNo = number;
        item.ItemGroup = group;
        item.EP = price;
        item.Description = CString(u"Kurz ") + number;
        item.LongText = CString(u"Lang ") + number;
        item.Unit = u"m";
        item.Time = 12;
        item.RebateGroup = u"RG1";
        items.Add(item);
    }
    return items;
}

struct Article
{
    CString shortText;
    CString fullText;
    // Price and minutes start at -1, so a value that was never read differs from a stored 0.
    double price = -1;
    CString unit;
    double minutes = -1;
    CString group;
};

// An article read back through the numbered functions, from the saved file.
Article ReadArticle(const std::string& path, const CString& number, CString* manufacturer = nullptr)
{
    // Unloads everything first, so the set is read fresh from the saved file. A failed load or an
    // unknown number returns the defaults.
    MmdUnloadAllDataSets();
    Article a;
    CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
    set->m_strPath = CString::FromUtf8(path);
    set->m_bLoaded = false;
    if (!set->EnsureLoaded())
        return a;
    CMatLibrary::Instance().MakeCurrent(set);
    if (manufacturer)
        MmdGetManufacturerName(*manufacturer, set->DataSetHandle());
    const MMDHANDLE key = MmdFindHandle(number);
    if (!key)
        return a;
    MmdGetShortText(a.shortText, key);
    MMDTABLE t = nullptr;
    if (MmdOpenTable(t, nullptr, u"GesammtText") == MMD_OK)
        MmdGetString(a.fullText, t, key, 0, 0);
    if (MmdOpenTable(t, nullptr, u"Preis") == MMD_OK)
        MmdGetFloat(a.price, t, key, 0, 0);
    MmdGetQuantityUnit(a.unit, key);
    if (MmdOpenTable(t, nullptr, u"MontageZeit") == MMD_OK)
        MmdGetFloat(a.minutes, t, key, 0, 0);
    DWORD group = 0;
    MMDTABLE strings = nullptr;
    // The value read from "ArtikelInfo2" for the article serves as the key into "StringTable",
    // which holds the group's name.
    if (MmdOpenTable(t, nullptr, u"ArtikelInfo2") == MMD_OK && MmdGetValue(group, t, key, 0, 1) == MMD_OK &&
        MmdOpenTable(strings, nullptr, u"StringTable") == MMD_OK)
        MmdGetString(a.group, strings, group, 0, 0);
    return a;
}

} // namespace

TEST_F(TextBookTest, ItemsAreFiledUnderTheManufacturerAndReplacedWhenFiledAgain)
{
    const std::string path = m_dir + "/SANI.mmd";
    CTextBookFiler::Result result;
    // The item without a number is skipped: 2 are filed, 1 is skipped, and the problem names
    // "Datensatz 2".
    auto items = Items({{u"R-15", u"Rohre", 10.5}, {u"", u"Rohre", 1}, {u"F-1", u"Fittings", 2.25}});
    ASSERT_TRUE(CTextBookFiler::FileItems(CString::FromUtf8(path), u"SANI", u"Sanitär GmbH", items, result))
        << result.error.ToUtf8();
    EXPECT_EQ(result.filed, 2);
    EXPECT_EQ(result.skipped, 1);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_GE(result.problems[0].Find(u"Datensatz 2"), 0);

    CString manufacturer;
    Article a = ReadArticle(path, u"R-15", &manufacturer);
    EXPECT_EQ(manufacturer, u"Sanitär GmbH");
    EXPECT_EQ(a.shortText, u"Kurz R-15");
    EXPECT_EQ(a.fullText, u"Lang R-15");
    EXPECT_NEAR(a.price, 10.5, 1e-6);
    EXPECT_EQ(a.unit, u"m");
    EXPECT_NEAR(a.minutes, 12, 1e-6);
    EXPECT_EQ(a.group, u"Rohre");
    EXPECT_EQ(ReadArticle(path, u"F-1").group, u"Fittings");
    MmdUnloadAllDataSets();

    // Filed again: the article's new values replace the old ones, the others stay.
    ASSERT_TRUE(CTextBookFiler::FileItems(CString::FromUtf8(path), u"sani", u"anderer Name",
                                          Items({{u"R-15", u"Fittings", 11}}), result));
    CString kept;
    a = ReadArticle(path, u"R-15", &kept);
    EXPECT_NEAR(a.price, 11, 1e-6);
    EXPECT_EQ(a.group, u"Fittings");
    EXPECT_EQ(kept, u"Sanitär GmbH") << "an existing data set keeps its name";
    EXPECT_EQ(ReadArticle(path, u"F-1").shortText, u"Kurz F-1");
}

TEST_F(TextBookTest, AFailedFilingLeavesTheDataSetFileAsItWas)
{
    const std::string path = m_dir + "/HEIZ.mmd";
    CTextBookFiler::Result result;
    ASSERT_TRUE(CTextBookFiler::FileItems(CString::FromUtf8(path), u"HEIZ", u"Heizung", Items({{u"K-1", u"K", 5}}),
                                          result));
    MmdUnloadAllDataSets();
    const std::string before = ReadText(path);
    // Another manufacturer's abbreviation, and a missing name: refused before anything is written.
    EXPECT_FALSE(CTextBookFiler::FileItems(CString::FromUtf8(path), u"SANI", u"Sanitär", Items({{u"X", u"", 1}}), result));
    EXPECT_GE(result.error.Find(u"HEIZ"), 0) << result.error.ToUtf8();
    EXPECT_FALSE(CTextBookFiler::FileItems(CString::FromUtf8(path), u"HEIZ", u"", Items({{u"X", u"", 1}}), result));
    // A file that is no data set is not replaced.
    const std::string other = WriteText(m_dir, "kein.mmd", "kein Datensatz");
    // A file that is not a data set keeps its bytes.
    EXPECT_FALSE(CTextBookFiler::FileItems(CString::FromUtf8(other), u"HEIZ", u"Heizung", Items({{u"X", u"", 1}}), result));
    EXPECT_EQ(ReadText(other), "kein Datensatz");
    MmdUnloadAllDataSets();
    EXPECT_EQ(ReadText(path), before);
    // After the failures, no data set is left current.
    EXPECT_EQ(CMatLibrary::Instance().Current(), nullptr);
}

TEST_F(TextBookTest, AManufacturerNamedInTheBookNeverLeadsOutsideTheChosenFile)
{
    // The book suggests "../.." as its manufacturer: it becomes the data set's ID and nothing else.
    const std::string target = testsupport::MakeTempDir("ziel");
    const std::string book = MakeDatabase(m_dir, "boese.thb", "TextHB", kThbColumns,
                                          {ThbRow("../../x", "../../../etc/passwd", 1, "A-1")});
    // Collects every regular file below the test home, so files created anywhere by the filing can
    // be found.
    auto files = [] {
        std::set<std::string> all;
        for (const auto& e : std::filesystem::recursive_directory_iterator(testsupport::TestHome()))
            if (e.is_regular_file())
                all.insert(e.path().string());
        return all;
    };
    CThb15ImportDlg page;
    page.FilePath = CString::FromUtf8(book);
    page.SuggestManufacturer(page.FilePath);
    // The maker "../../x" in capitals, cut to four characters, is "../.", and it is used only as
    // the ID.
    EXPECT_EQ(page.m_strManufacturerId, u"../.");
    CLvStructure* out = nullptr;
    ASSERT_EQ(ReadThb15File(&page, &out, 1), 1);
    std::unique_ptr<CLvStructure> owned(out);
    const std::set<std::string> before = files();
    CTextBookFiler::Result result;
    ASSERT_TRUE(CTextBookFiler::FileItems(CString::FromUtf8(target + "/set.mmd"), page.m_strManufacturerId,
                                          page.m_strManufacturerName, out->Items, result));
    MmdUnloadAllDataSets();
    std::set<std::string> added;
    for (const std::string& f : files())
        if (!before.count(f))
            added.insert(f);
    // The only file added anywhere is the chosen set.mmd.
    EXPECT_EQ(added, std::set<std::string>{target + "/set.mmd"});
}

namespace {
struct ProgressLog
{
    // The log lives in a static member so the capture-free lambdas of the sink can reach it.
    static inline std::vector<std::string> calls;
};
} // namespace

TEST_F(TextBookTest, ReadersShowTheirProgressWhereTheHostRegistered)
{
    TravexProgressSink sink;
    sink.start = [](const CString& text, int lower, int upper, int) {
        ProgressLog::calls.push_back(text.ToUtf8() + " " + std::to_string(lower) + ".." + std::to_string(upper));
    };
    sink.step = [] { ProgressLog::calls.push_back("step"); };
    sink.end = [] { ProgressLog::calls.push_back("end"); };
    CTravex::RegisterProgress(sink);
    ProgressLog::calls.clear();
    CThb15ImportDlg page;
    page.FilePath = CString::FromUtf8(MakeDatabase(m_dir, "p.thb", "TextHB", kThbColumns,
                                                   {ThbRow("A", "B", 1, "X1"), ThbRow("A", "B", 2, "X2")}));
    CLvStructure* out = nullptr;
    // The non-silent read of two records reports "0..2" at start, one step per record, then end.
    ASSERT_EQ(ReadThb15File(&page, &out, 0), 1);
    delete out;
    // Silent reads (the tools) show none.
    ASSERT_EQ(ReadThb15File(&page, &out, 1), 1);
    delete out;
    // Registering an empty sink leaves no lambdas of this test behind for later reads.
    CTravex::RegisterProgress(TravexProgressSink());
    EXPECT_EQ(ProgressLog::calls, (std::vector<std::string>{"THB-Datei lesen 0..2", "step", "step", "end"}));
}
