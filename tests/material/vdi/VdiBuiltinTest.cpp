// The VDI built-ins that read the product's records: navigation by pairs, slots of the run set-up, fields.
#include <gtest/gtest.h>
#include "VdiTestTree.h"
#include "material/vdi/VdiCompiler.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiInterpreter.h"

namespace {

// Turns a CString into UTF-8 for comparing with the expected texts.
std::string S(const CString& s)
{
    return AfxUtf16ToUtf8(s.View());
}

// The tree has gaps in its running numbers (200-1, 200-2, 200-5), which the VDIFOLGE and VDIVORHER
// cases walk over; 200-1 and 250-1 carry the default flag.
struct Product
{
    CVdiTestTree tree;
    VdiRec part = 0, r100 = 0, r110 = 0, r700a = 0;

    // The first value of the part record gives the product part; ProductPartFromTheTableName
    // passes "0" to leave it out.
    explicit Product(const char* partValues = "6;2024")
    {
        part = tree.Add(0, CString("VDI-Heizkoerper-2"), CString(partValues));
        r100 = tree.Add(part, CString("100-1"), CString("Hauptgruppe"));
        r110 = tree.Add(r100, CString("110-1"), CString("Flachheizkoerper;FK"));
        tree.Add(r110, CString("200-1"), CString("Bauhoehe 300;300"), kVdiDefaultFlag);
        VdiRec r200b = tree.Add(r110, CString("200-2"), CString("Bauhoehe 600;600"));
        tree.Add(r200b, CString("250-1"), CString("weiss;9016"), kVdiDefaultFlag);
        tree.Add(r110, CString("200-5"), CString("Bauhoehe 900;900"));
        // Field 1 is the record type and field 2 its running number, values start at field 3: here
        // 'Typ 10' is field 3, '10' is field 4 and 1.5 is field 5.
        r700a = tree.Add(r110, CString("700-1"), CString("Typ 10;10;1.5"));
        // The decimal comma of "2,75" still reads as 2.75 through VDIRWERT.
        VdiRec r700b = tree.Add(r110, CString("700-2"), CString("Typ 22;22;2,75"));
        // Field 5 is "  123" with leading blanks, which VDIIWERT still reads as 123.
        tree.Add(r700a, CString("710_01-1"), CString("400;500;  123"));
        VdiRec r71b = tree.Add(r700a, CString("710_01-2"), CString("600;1000;456"));
        tree.Add(r71b, CString("710_11-1"), CString("Anschluss;links"));
        tree.Add(r700b, CString("710_01-1"), CString("900;1200;789"));
    }
};

// The body and the expression are placed inside a function T of the given type; a compile failure
// returns "compile: " and the first message, a failed run returns "error: " and the first message
// text.
std::string RunOn(Product& p, const std::string& type, const std::string& body, const std::string& expr,
                  VdiSelection sel = VdiSelection())
{
    std::string text = type + " FUNCTION T()\n" + body + "\nT = " + expr + "\nEND FUNCTION T\n";
    auto list = VdiCompileTexts(u"", {AfxUtf8ToUtf16(text)});
    if (!list)
        return "compile: " + S(CVdiErrors::Instance().FirstMessage());
    CVdiInterpreter in;
    in.SetRecords(&p.tree);
    // The owner 110-1 is where pair navigation starts and where slot 0 of the 110 type points.
    in.SetOwnerRecord(p.r110);
    CvdiFunction* f = list->Find(CString("T"));
    if (!in.Run(f, sel))
        return "error: " + S(CVdiErrors::Instance().Messages().front().strText);
    return S(f->m_pResult->Value().ToString());
}

// Chooses 100-1 and 110-1 (entries 0 and 1), 200-2 (entry 3), 700-1 (entry 15) and 710_01-2 (entry
// 17), so VDIINDEX gives 1 for 700, 2 for 710.01 and 2 for 200: 122.
VdiSelection Variant()
{
    VdiSelection sel;
    sel.n[0] = 1;
    sel.n[1] = 1;
    sel.n[3] = 2;
    sel.n[15] = 1;
    sel.n[17] = 2;
    return sel;
}

} // namespace

TEST(VdiBuiltins, FieldsOfRecords)
{
    Product p;
    struct Case
    {
        const char* type;
        const char* body;
        const char* expr;
        const char* result;
    } cases[] = {
        // Slots of the run set-up: the owner, its parent, 700-n of entry 15, the part's 710 records.
        {"CHARACTER (40)", "", "VDICWERT('110', 0, 3)", "'Flachheizkoerper'"},
        {"CHARACTER (40)", "", "VDICWERT('100', 0, 3)", "'Hauptgruppe'"},
        {"CHARACTER (40)", "", "VDICWERT('700', 0, 4)", "'10'"},
        {"INTEGER", "", "VDIIWERT('710.01', 0, 5)", "456"},
        {"INTEGER", "", "VDIIWERT('710_01', 0, 2)", "2"},
        {"CHARACTER (40)", "", "VDICWERT('710.01', 0, 1)", "'710_01'"},
        // Pairs from the owner record down.
        {"INTEGER", "", "VDIIWERT('200', 2, 4)", "600"},
        {"REAL", "", "VDIRWERT('700', 2, 5)", "2.75"},
        {"INTEGER", "", "VDIIWERT('700', 2, '710.01', 1, 3)", "900"},
        {"INTEGER", "", "VDIIWERT('700', 1, '710.01', 1, 5)", "123"},
        {"INTEGER", "", "VDIIWERT('700', 1, 9)", "0"}, // no such field: empty text, 0
        // Not under the record reached: searched under the slot of the parent type (710.11 under 710.01).
        {"CHARACTER (40)", "", "VDICWERT('710.11', 1, 4)", "'links'"},
        {"INTEGER", "INTEGER L\nCHARACTER (40) C\nC = VDICWERT('200', 5, 3, L)", "L", "12"},
        {"CHARACTER (40)", "", "VDICWERT('700', 9, 3)", "error: VDICWERT: Record not found <700-9> in Table\r\n110-1"},
        {"INTEGER", "", "VDIIWERT('700', 9, 3)", "error: VDIIWERT: Record not found <700.9>"},
        {"REAL", "", "VDIRWERT('700', 1, '710_01', 7, 3)", "error: VDIRWERT: Record not found <710_01-7>"},
        {"INTEGER", "", "VDIIWERT(700, 1, 3)", "error: CHARACTER Parameter missing"},
        // Selection entries.
        {"INTEGER", "", "VDIINDEX('700') * 100 + VDIINDEX('710.01') * 10 + VDIINDEX('200')", "122"},
        {"INTEGER", "", "VDIINDEX('250')", "-1"},
        // First, last, following and previous records of a type.
        {"INTEGER", "", "VDIERSTER('200') * 100 + VDILETZTER('200') * 10 + VDIFOLGE('200', 1)", "152"},
        {"INTEGER", "", "VDIFOLGE('200', 2) * 10 + VDIFOLGE('200', 5)", "50"},
        {"INTEGER", "", "VDIVORHER('200', 5) * 10 + VDIVORHER('200', 1)", "20"},
        {"INTEGER", "", "VDILETZTER('700', 1, '710.01')", "2"},
        {"INTEGER", "", "VDIERSTER('300')", "0"},
        {"INTEGER", "", "VDIERSTER('700', 3, '710.01')", "error: VDIERSTER: Record <700-3> not found"},
        {"INTEGER", "", "VDIERSTER(1)", "error: VDIERSTER...CHARACTER Parameter missing"},
        // VDIAKTUELL makes a record current; its x50 children are then found through it.
        {"CHARACTER (40)",
         "LOGICAL A, B\nA = VDIAKTUELL('200', 2)\nB = VDIAKTUELL('250', 1)\nIF (.NOT. (A .AND. B)) T = 'no'",
         "VDICWERT('250', 0, 4)", "'9016'"},
        {"LOGICAL", "", "VDIAKTUELL('200', 3)", ".FALSE."},
        {"LOGICAL", "", "VDIAKTUELL('100', 1) .AND. VDIAKTUELL('110', 1)", ".TRUE."},
        {"LOGICAL", "", "VDIAKTUELL(200, 3)", "error: VDIAKTUELL...CHARACTER Parameter missing"},
    };
    // Each case is compiled and run on its own against the same product and variant, and the
    // expression is printed when it fails.
    for (const Case& c : cases)
        EXPECT_EQ(RunOn(p, c.type, c.body, c.expr, Variant()), c.result) << c.expr;
}

TEST(VdiBuiltins, ProductPartFromTheTableName)
{
    // No number in the part table's values: the table's name gives part 6, whose 710.01 slot is set.
    Product p("0");
    // 600 is field 3 of 710_01-2, the 710.01 record that entry 17 of the variant selects under
    // 700-1.
    EXPECT_EQ(RunOn(p, "INTEGER", "", "VDIIWERT('710.01', 0, 3)", Variant()), "600");
    CVdiInterpreter in;
    in.SetRecords(&p.tree);
    in.SetOwnerRecord(p.r110);
    auto list = VdiCompileTexts(u"", {u"INTEGER FUNCTION T()\nT = 1\nEND FUNCTION T\n"});
    ASSERT_TRUE(list);
    // ProductPart is read after a run of a trivial function.
    ASSERT_TRUE(in.Run(list->Find(CString("T")), Variant()));
    EXPECT_EQ(in.ProductPart(), 6);
}

TEST(VdiBuiltins, LoopOverRecords)
{
    // Manufacturers walk the options with VDIERSTER and VDIFOLGE until 0.
    Product p;
    const char* body = "INTEGER N, S\n"
                       "N = VDIERSTER('200')\n"
                       "DO WHILE (N > 0)\n"
                       "  S = S + VDIIWERT('200', N, 4)\n"
                       "  N = VDIFOLGE('200', N)\n"
                       "ENDDO";
    // VDIERSTER('200') gives 1, then VDIFOLGE steps 1, 2, 5 and returns 0; the heights 300 + 600 +
    // 900 give 1800.
    EXPECT_EQ(RunOn(p, "INTEGER", body, "S", Variant()), "1800");
}
