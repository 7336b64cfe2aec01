// The functions of our own VDI file: they compile from the imported 600/610 records and compute what was worked
// out by hand; record access on the imported product (variants, records, TGA numbers, the product's tree).
#include <gtest/gtest.h>
#include "TestHome.h"
#include "VdiTestTree.h"
#include "material/vdi/VdiAccess.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiImport.h"
#include "material/vdi/VdiInterpreter.h"

namespace {

std::string S(const CString& s)
{
    return AfxUtf16ToUtf8(s.View());
}
CString W(const char* s)
{
    return CString(s);
}

struct Radiator : ::testing::Test
{
    CVdiTestTree tree;
    VdiRec product = 0;
    CVdiFunctionCache cache;

    void SetUp() override
    {
        CVdiImport import(tree);
        std::string path = testsupport::SourceDir() + "/tests/material/vdi/fixtures/radiator.vdi";
        ASSERT_TRUE(import.ImportFile(CString(path.c_str()))) << S(import.Summary());
        product = tree.Path("VDI-Heizkoerper-2/100-1/110-1");
        ASSERT_TRUE(product);
    }

    // Runs a function of the product for a variant with INTEGER arguments; its result as text.
    std::string Call(const char* name, const char* variant, std::vector<int> args)
    {
        CvdiFunction* f = cache.Find(tree, product, W(name));
        if (!f)
            return "not found";
        VdiSelection sel;
        VdiKeyParse(sel.n, W(variant));
        for (std::size_t i = 0; i < args.size() && i < f->m_params.size(); ++i)
            f->m_params[i]->m_values[0].nInt = args[i];
        CVdiInterpreter in;
        in.SetRecords(&tree);
        if (!in.Run(f, sel))
            return "error: " + S(CVdiErrors::Instance().FirstMessage());
        return S(f->m_pResult->Value().ToString());
    }
};

} // namespace

TEST_F(Radiator, FunctionsCompileFromTheImportedRecords)
{
    CvdiFunctionList* list = cache.List(tree, product);
    ASSERT_TRUE(list) << S(CVdiErrors::Instance().FirstMessage());
    std::vector<std::string> names;
    for (const auto& f : list->Functions())
        names.push_back(S(f->m_strName));
    // The interface declares three; the helper comes from its text.
    EXPECT_EQ(names, (std::vector<std::string>{"NORMLEISTUNG", "BEZEICHNUNG", "TGA_810", "LEISTUNGJEMM"}));
    CvdiFunction* tga = list->Find(W("tga_810"));
    ASSERT_EQ(tga->m_params.size(), 2u);
    EXPECT_EQ(tga->m_params[0]->m_nType, VDI_CHARACTER);
    EXPECT_EQ(tga->m_params[0]->m_nCharLen, 80);
    EXPECT_EQ(list->Find(W("Bezeichnung"))->m_pResult->m_nCharLen, 30);
}

TEST_F(Radiator, FunctionResultsWorkedOutByHand)
{
    struct Case
    {
        const char* function;
        const char* variant;
        std::vector<int> args;
        const char* result;
    } cases[] = {
        // Height 600 (200-2) of type 10 (700-1): only 710.01-3 has it, 900 W over 1200 mm = 0.75 W/mm;
        // 1000 mm at factor 1.25 (TYP 2) = 937.5 W.
        {"Normleistung", "1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3", {1000, 2}, "937.5"},
        // Height 300 (200-1): 250 + 500 W over 400 + 800 mm = 0.625 W/mm; 1000 mm at factor 1 = 625 W.
        {"Normleistung", "1-1-?-1-?-?-1-?-?-1-?-?-1-?-?-1-?-1", {1000, 0}, "625"},
        // Type 22 (700-2), height 600: 1400 W over 800 mm = 1.75 W/mm; 500 mm at factor 1.1 = 962.5 W.
        {"Normleistung", "1-1-?-2-?-?-2-?-?-1-?-?-1-?-?-2-?-1", {500, 1}, "962.5"},
        {"Normleistung", "1-1-?-2-?-?-2-?-?-1-?-?-1-?-?-2-?-1", {500, 3}, "-1"},
        // A height no length has: the helper divides nothing and yields 0.
        {"Normleistung", "1-1-?-2-?-?-2-?-?-1-?-?-1-?-?-2-?-1", {500, 0}, "875"},
        {"Bezeichnung", "1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3", {800, 0}, "'Typ 10/0800/600 weiss'"},
        {"Bezeichnung", "1-1-?-2-2-?-1-?-?-1-?-?-1-?-?-2-?-1", {45, 0}, "'Typ 22/0045/600 grau'"},
        {"Bezeichnung", "1-1-?-1-?-?-1-?-?-1-?-?-1-?-?-1-?-1", {1200, 0}, "'Typ 10/1200/300 roh'"},
        // A variant whose 200 record does not exist: the built-in's message stops the run. The line is that of
        // the 600 record's whole function text (the 17 lines of 610-1, then line 6 of 610-2).
        {"Normleistung",
         "1-1-?-7-?-?-1-?-?-1-?-?-1-?-?-1-?-1",
         {1000, 0},
         "error: VDIIWERT: Record not found <200.7> (line 23)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.function, c.variant, c.args), c.result) << c.function << " " << c.variant;
}

TEST_F(Radiator, TgaNumbers)
{
    // Through the product's function: 'K', the 700 number in two digits, the 200 number.
    CString tga;
    EXPECT_EQ(VdiTgaNumber(tree, cache, tga, W("1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3"), product), 1);
    EXPECT_EQ(S(tga), "K012");

    // Function 189 runs every combination: 10 with 200-1 (no 250 there) and 20 with 200-2 (two 250); the 6 with
    // 700-2 and 710.01-2 stop with a division by zero and are skipped.
    CVdiTgaResult result;
    ASSERT_TRUE(VdiBuildTgaReference(tree, cache, product, result));
    EXPECT_EQ(result.nRuns, 30);
    EXPECT_EQ(result.nFailed, 6);
    EXPECT_EQ(result.nRows, 24);
    VdiRec table = tree.Path("VDI-Heizkoerper-2/TGA-Nummer");
    EXPECT_EQ(table ? tree.RowKeys(table) : std::vector<CString>{},
              (std::vector<CString>{W("K011"), W("K021"), W("K012"), W("K022")}));
    // The last combination written for a number is its variant: for K022 that of 250-2, 300-2, 710.01-1.
    EXPECT_EQ(S(tree.RowText(table, W("K022"), 0)), "1-1-?-2-2-?-2-?-?-1-?-?-1-?-?-2-?-1");
    EXPECT_EQ(S(tree.RowText(table, W("K022"), 1)), "1;K022;Typ 22");
    CString variant;
    EXPECT_TRUE(VdiVariantOfTgaNumber(tree, variant, 6, W("K021")));
    EXPECT_FALSE(VdiVariantOfTgaNumber(tree, variant, 6, W("X")));
    EXPECT_FALSE(VdiVariantOfTgaNumber(tree, variant, 4, W("K021")));
}

TEST_F(Radiator, VariantsAndTheirRecords)
{
    EXPECT_EQ(VdiKeyNumber(W("3-?-7"), 1), -1);
    EXPECT_EQ(VdiKeyNumber(W("3-?-7"), 2), 7);
    EXPECT_EQ(VdiKeyNumber(W("3-?-7"), 5), 0);
    const int32_t numbers[] = {3, -1, 7};
    EXPECT_EQ(S(VdiKeyFormat(numbers, 3)), "3-?-7");
    EXPECT_EQ(S(VdiKeySet(W("1-2"), 3, 5, 6)), "1-2-?-5-?-?-?-?-?-?-?-?-?-?-?-?-?-?");
    EXPECT_EQ(S(VdiKeySet(W("1-2"), 23, 5, 3)), "1-2-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-?-5");

    const CString v = W("1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3-1");
    EXPECT_EQ(VdiVariantRecord(tree, v, 6, W("110")), product);
    EXPECT_EQ(VdiVariantRecord(tree, v, 6, W("700")), tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1"));
    EXPECT_EQ(VdiVariantRecord(tree, v, 6, W("710_01")), tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1/710_01-3"));
    EXPECT_EQ(VdiVariantRecord(tree, v, 6, W("710.11")),
              tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1/710_01-3/710_11-1"));
    EXPECT_EQ(VdiVariantRecord(tree, v, 6, W("710_05")), 0u); // entry 19 not chosen
    EXPECT_EQ(VdiVariantRecord(tree, W("1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-9"), 6, W("700")), 0u);

    // Resolving takes the first record of a type when the variant names none or a missing one.
    VdiRec part = tree.Path("VDI-Heizkoerper-2");
    CString check = W("1-1-?-2-9");
    ASSERT_TRUE(VdiCheckVariant(tree, part, check));
    EXPECT_EQ(S(check), "1-1-1-2-1-?-1-?-?-1-?-?-1-?-?-1-?-1-?-?-?-?-?-?");
    CString none = W("5");
    EXPECT_TRUE(VdiCheckVariant(tree, part, none)); // 100-5 is missing: the first 100 is taken
    EXPECT_EQ(VdiKeyNumber(none, 0), 1);
    EXPECT_FALSE(VdiCheckVariant(tree, tree.Path("VDI-Heizkoerper-2/970-1"), none)); // no 100 at all
}

TEST_F(Radiator, ProductTreeAndCompletedVariants)
{
    CVdiProducts products;
    Cvdi3805Tag* tag = products.Product(tree, product);
    ASSERT_TRUE(tag);
    EXPECT_EQ(products.Product(tree, product), tag); // built once
    EXPECT_EQ(tag->nType, 0x01100000u);
    EXPECT_EQ(S(tag->strText), "1");
    ASSERT_EQ(tag->children.size(), 6u); // 200-1, 200-2, 300-1, 300-2, 400-1, 500-1
    EXPECT_TRUE(tag->children[0]->bDefault);
    EXPECT_EQ(S(tag->children[0]->strText), "Bauhoehe 300");
    EXPECT_EQ(tag->children[1]->children.size(), 2u); // 250-1, 250-2 under 200-2
    EXPECT_TRUE(products.HasDefault(tag, 0x02500000));
    EXPECT_FALSE(products.HasDefault(tag, 0x02600000));

    // Main options without a choice take their default; a chosen 200 takes its default 250.
    EXPECT_EQ(S(VdiCompleteVariant(tree, W("?-?-?-?"), tag, false)), "1-1-?-1-0-0-1-0-0-1-0-0-1-0-0-?-?-?");
    EXPECT_EQ(S(VdiCompleteVariant(tree, W("1-1-?-2-7"), tag, false)), "1-1-?-2-1-0-1-0-0-1-0-0-1-0-0-?-?-?");
    EXPECT_EQ(S(VdiCompleteVariant(tree, W("1-1-?-2-2-?-2"), tag, true)), "1-1-?-1-0-0-1-0-0-1-0-0-1-0-0-?-?-?");
    products.Free(tag);
    EXPECT_EQ(products.Count(), 0u);
}

TEST_F(Radiator, ArticleLists)
{
    VdiRec r700 = tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1");
    VdiRec list = tree.CreateTable(r700, W("Artikelliste"), VDI_KIND_STRING);
    for (const char* key :
         {"1-1-?-1-?-?-1-?-?-?-?-?-?-?-?-1", "1-1-?-2-1-?-1-?-?-?-?-?-?-?-?-1", "1-1-?-2-2-?-2-?-?-?-?-?-?-?-?-1"})
        tree.SetRowText(list, W(key), 0, W("Artikel"));
    std::vector<int> lists[22];
    EXPECT_EQ(VdiArticleList(tree, W("1-1-?-2-?-?-?-?-?-?-?-?-?-?-?-1"), lists, product), 2);
    EXPECT_EQ(lists[1], (std::vector<int>{2}));    // entry 3: the 200 number
    EXPECT_EQ(lists[2], (std::vector<int>{1, 2})); // entry 4: the 250 numbers, each once
    EXPECT_EQ(VdiArticleList(tree, W("1-1-?-?-?-?-?-?-?-?-?-?-?-?-?-1"), lists, product), 3);
    EXPECT_EQ(VdiArticleList(tree, W("1-1-?-?-?-?-?-?-?-?-?-?-?-?-?-2"), lists, product), 0);
}

TEST(VdiTga, FunctionNamedBy820AndParametersWithoutDeclaration)
{
    CVdiTestTree tree;
    VdiRec part = tree.Add(0, W("VDI-Pumpen"), W("4"));
    VdiRec product = tree.Add(tree.Add(part, W("100-1")), W("110-1"));
    VdiRec r600 = tree.Add(product, W("600-1"), W("INTEGER FUNCTION Nummer(CODE, TEXT)"));
    tree.Add(r600, W("610-1"), W("INTEGER FUNCTION Nummer(CODE, TEXT)\r\nNummer = 7\r\nEND FUNCTION Nummer"));
    CVdiFunctionCache cache;
    CVdiTgaResult result;
    // No 820 record: the function "TGA_810" is looked for and missing.
    EXPECT_FALSE(VdiBuildTgaReference(tree, cache, product, result));
    EXPECT_EQ(result.messages, std::vector<CString>{W("Funktion <TGA_810> kann nicht gefunden werden")});
    // The 820 record names it; its text parameter, never declared nor set, yields no TGA number.
    tree.Add(product, W("820-1"), W("Nummer;x"));
    result = CVdiTgaResult();
    EXPECT_TRUE(VdiBuildTgaReference(tree, cache, product, result));
    EXPECT_EQ(result.nRuns, 1);
    EXPECT_EQ(result.nRows, 0);
    EXPECT_TRUE(result.messages.empty());
}

TEST(VdiCache, ListsAndTreesFollowTheirRecords)
{
    // A record whose texts changed (a table at a reused address after data sets were unloaded) is compiled anew.
    CVdiTestTree tree;
    VdiRec product = tree.Add(tree.Add(tree.Add(0, W("VDI-Pumpen"), W("4")), W("100-1")), W("110-1"), W("Pumpe"));
    VdiRec r600 = tree.Add(product, W("600-1"), W("INTEGER FUNCTION Alt()"));
    VdiRec text = tree.Add(r600, W("610-1"), W("INTEGER FUNCTION Alt()\r\nAlt = 1\r\nEND FUNCTION Alt"));
    CVdiFunctionCache cache;
    EXPECT_TRUE(cache.Find(tree, product, W("ALT")));
    EXPECT_EQ(cache.List(tree, product), cache.List(tree, product)); // unchanged: compiled once
    tree.SetValues(r600, W("INTEGER FUNCTION Neu()"));
    tree.SetValues(text, W("INTEGER FUNCTION Neu()\r\nNeu = 2\r\nEND FUNCTION Neu"));
    EXPECT_FALSE(cache.Find(tree, product, W("ALT")));
    EXPECT_TRUE(cache.Find(tree, product, W("NEU")));

    CVdiProducts products;
    Cvdi3805Tag* tag = products.Product(tree, product);
    EXPECT_EQ(products.Product(tree, product), tag);
    tree.SetValues(product, W("andere Pumpe"));
    EXPECT_EQ(S(products.Product(tree, product)->strText), "andere Pumpe");
    EXPECT_EQ(products.Count(), 1u);
}

namespace {

// A heat-pump catalogue in the shape real catalogues have: the code of the product group's functions stands one
// program line per 610 record under one 600 record, numbered 1, 2, 3 ... by the running number, two helper
// functions before the function that the interface declares.
struct HeatPump : ::testing::Test
{
    CVdiTestTree tree;
    VdiRec product = 0;

    void SetUp() override
    {
        CVdiImport import(tree);
        std::string path = testsupport::SourceDir() + "/tests/material/vdi/fixtures/heatpump.vdi";
        ASSERT_TRUE(import.ImportFile(CString(path.c_str()))) << S(import.Summary());
        product = tree.Path("VDI-Wärmepumpen/100-1/110-1");
        ASSERT_TRUE(product);
    }
};

} // namespace

TEST_F(HeatPump, NumberedLinesFormOneSourceTextThatComputesWhatWasWorkedOutByHand)
{
    // Every program line is kept as a record of its own.
    VdiRec r600 = tree.Path("VDI-Wärmepumpen/100-1/110-1/600-1");
    ASSERT_TRUE(r600);
    EXPECT_EQ(tree.Children(r600).size(), 54u);
    EXPECT_EQ(S(tree.Values(tree.Path("VDI-Wärmepumpen/100-1/110-1/600-1/610-54"))), "      end Function mittel");

    std::unique_ptr<CvdiFunctionList> list = VdiBuildFunctions(tree, product);
    ASSERT_TRUE(list) << S(CVdiErrors::Instance().FirstMessage());
    std::vector<std::string> names;
    for (const auto& f : list->Functions())
        names.push_back(S(f->m_strName) + (f->m_bCompiled ? "" : " (no code)"));
    EXPECT_EQ(names, (std::vector<std::string>{"MITTEL", "COP", "GUELTIG"}));

    // Measuring points (outside temperature, heat output, power input): -7/5/2, 2/7/2, 7/8/2, 12/12/2, 40/10/2,
    // so the coefficients of performance are 2.5, 3.5, 4, 6 and 5. Points from TMIN on up to 35 °C count:
    // from 0 the mean of 3.5, 4 and 6 is 4.5, from -10 the mean of 2.5, 3.5, 4 and 6 is 4; the best is 6 (the point
    // at 40 °C with 5 lies outside). Above 50 no point counts.
    struct Case
    {
        float tmin;
        float mean;
        const char* text;
        float best;
    } cases[] = {
        {0, 4.5f, "'Jahresarbeitszahl für Außenluft'", 6},
        {-10, 4.0f, "'Jahresarbeitszahl für Außenluft'", 6},
        {50, 0, "'keine Messpunkte'", 0},
    };
    VdiSelection sel;
    VdiKeyParse(sel.n, W("1-1-?-1-?-?-?-?-?-?-?-?-?-?-?-1"));
    CvdiFunction* f = list->Find(W("mittel"));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->m_params.size(), 3u);
    for (const Case& c : cases) {
        f->m_params[0]->m_values[0].fReal = c.tmin;
        CVdiInterpreter in;
        in.SetRecords(&tree);
        ASSERT_TRUE(in.Run(f, sel)) << S(CVdiErrors::Instance().FirstMessage());
        EXPECT_FLOAT_EQ(f->m_pResult->m_values[0].fReal, c.mean) << c.tmin;
        EXPECT_EQ(S(f->m_params[1]->Value().ToString()), c.text);
        EXPECT_FLOAT_EQ(f->m_params[2]->m_values[0].fReal, c.best);
    }
}

TEST(VdiFunctionSource, RecordsJoinInTheOrderOfTheirRunningNumbers)
{
    // A store may hand the records back sorted by name (610-10 before 610-2) or as they were filed.
    CVdiTestTree tree;
    VdiRec part = tree.Add(0, W("VDI-Pumpen"), W("4"));
    VdiRec product = tree.Add(tree.Add(part, W("100-1")), W("110-1"));
    VdiRec r600 = tree.Add(product, W("600-1"), W("INTEGER N\r\nINTEGER FUNCTION Summe(N)"));
    const char* lines[] = {"      INTEGER FUNCTION Summe(N)", "      INTEGER N, I", "      I = 0", "      Summe = 0",
                           "      DO WHILE (I < N)",            "        I = I + 1",  "        Summe = Summe + I",
                           "      ENDDO",                       "",                  "      END FUNCTION Summe"};
    for (int n : {10, 2, 9, 1, 3, 4, 5, 6, 7, 8})
        tree.Add(r600, CString::Formatted(u"610-%d", n), W(lines[n - 1]));
    const CVdiFunctionSource source = VdiFunctionSource(tree, r600);
    EXPECT_EQ(S(CString(source.text)).rfind("      INTEGER FUNCTION Summe(N)\r\n      INTEGER N, I\r\n", 0), 0u);
    int inRecord = 0;
    EXPECT_EQ(S(tree.Name(source.RecordOfLine(10, &inRecord))), "610-10");
    EXPECT_EQ(inRecord, 1);

    std::unique_ptr<CvdiFunctionList> list = VdiBuildFunctions(tree, product);
    ASSERT_TRUE(list) << S(CVdiErrors::Instance().FirstMessage());
    CvdiFunction* f = list->Find(W("summe"));
    f->m_params[0]->m_values[0].nInt = 4;
    CVdiInterpreter in;
    in.SetRecords(&tree);
    ASSERT_TRUE(in.Run(f, VdiSelection()));
    EXPECT_EQ(f->m_pResult->m_values[0].nInt, 10);

    // An earlier file's shape, a whole function in one record of several lines, joins the same way; a message
    // names the line of the joined text, which the record and its own line can be found from.
    VdiRec old = tree.Add(tree.Add(tree.Add(part, W("100-2")), W("110-1")), W("600-1"), W("INTEGER FUNCTION A()"));
    tree.Add(old, W("610-1"), W("INTEGER FUNCTION A()\r\nA = 1\r\nEND FUNCTION A"));
    tree.Add(old, W("610-2"), W("INTEGER FUNCTION B()\r\nB = X\r\nEND FUNCTION B"));
    EXPECT_FALSE(VdiBuildFunctions(tree, tree.Parent(old)));
    ASSERT_EQ(CVdiErrors::Instance().Messages().size(), 1u);
    EXPECT_EQ(CVdiErrors::Instance().Messages()[0].nLine, 5);
    const CVdiFunctionSource two = VdiFunctionSource(tree, old);
    EXPECT_EQ(S(tree.Name(two.RecordOfLine(5, &inRecord))), "610-2");
    EXPECT_EQ(inRecord, 2);
}
