// The spreadsheet stand-in: templates of ours, copies and deletions that move formula references, values that stay
// what they are, and the saved .xlsx as openpyxl and LibreOffice read it.
#include <fstream>

#include <gtest/gtest.h>

#include "SheetReaders.h"
#include "TestHome.h"
#include "automation/Application.h"

namespace {

// Tests the workbook code directly, through reference rewriting, template parsing and formula
// evaluation, and also through the automation wrappers: Application, Workbooks, Worksheets and
// ranges. Templates are written to temporary files and opened with Workbooks::Add, and each
// automation test ends with QuitExcel. The last test saves an .xlsx file and reads it back with
// openpyxl and then LibreOffice, and skips each reader that is not installed. This helper writes
// the text in binary mode to a new temporary folder under the given name and returns the full
// path.
std::string WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = testsupport::MakeTempDir("wb") + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Turns alerts off before Quit, then releases this wrapper's reference.
void QuitExcel(_Application& app)
{
    app.SetDisplayAlerts(FALSE);
    app.Quit();
    app.ReleaseDispatch();
}

// Shifts references the way a copy does: the callback gets each reference's column and row with
// flags for the absolute parts, and only relative parts move, so A$1 shifted two rows and two
// columns becomes C$1.
std::string Moved(const std::string& formula, int dRow, int dCol)
{
    return XlRewriteReferences(formula, [&](int& c, int& r, bool ca, bool ra) {
        if (!ca)
            c += dCol;
        if (!ra)
            r += dRow;
    });
}

// Texts, function names and quoted sheet names that look like cells must pass through unchanged;
// column Z shifted by one rolls over to AA, and a row moved above 1 becomes #REF!.
TEST(XlReferences, RelativePartsMoveAbsolutePartsAndTextsStay)
{
    const struct
    {
        const char* formula;
        int dRow, dCol;
        const char* expected;
    } cases[] = {
        {"=SUM(A1:B2)", 3, 1, "=SUM(B4:C5)"},
        {"=$A$1+A$1+$A1", 2, 2, "=$A$1+C$1+$A3"},
        {"=ROUND(SUM(M9,P9)/2,2)", 1, 0, "=ROUND(SUM(M10,P10)/2,2)"},
        {"=\"A1\"&A1", 1, 0, "=\"A1\"&A2"},      // a text that looks like a cell
        {"=LOG10(A1)", 1, 0, "=LOG10(A2)"},      // a function that looks like a cell
        {"='Sheet A1'!B2", 1, 0, "='Sheet A1'!B3"}, // a quoted sheet name
        {"=Z1+1", 0, 1, "=AA1+1"},
        {"=A1", -1, 0, "=#REF!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Moved(c.formula, c.dRow, c.dCol), c.expected) << c.formula;
}

// Each broken template must fail with its first problem on the stated line, counted from 1 with
// blank lines included, and with the given words in the problem's text.
TEST(XlTemplate, ProblemsAreNamedWithTheirLine)
{
    const struct
    {
        const char* text;
        int line;
        const char* contains;
    } cases[] = {
        {"width A 10\n", 1, "before the first sheet"},
        {"sheet S\nstyle A1 nothing\n", 2, "unknown format"},
        {"sheet S\n\nformat f size=big\n", 3, "bad value"},
        {"sheet S\nnumber A1 1,5\n", 2, "bad number"},
        {"sheet S\nformula A1 SUM(A2)\n", 2, "starts with '='"},
        {"sheet S\ntext A0 x\n", 2, "bad cell"},
        {"sheet S\ntext ZZZZ1 x\n", 2, "bad cell"},
        {"sheet S\nsheet s\n", 2, "twice"},
        {"sheet S\nfrobnicate\n", 2, "unknown command"},
        {"# only a comment\n", 1, "no sheet"},
    };
    for (const auto& c : cases) {
        CXlWorkbook book;
        std::vector<CXlTemplateProblem> problems;
        EXPECT_FALSE(book.LoadTemplate(c.text, problems)) << c.text;
        ASSERT_FALSE(problems.empty()) << c.text;
        EXPECT_EQ(problems[0].line, c.line) << c.text;
        EXPECT_NE(problems[0].text.ToUtf8().find(c.contains), std::string::npos) << problems[0].text.ToUtf8();
    }
}

// Column A holds 1, a text and 2. Ranges skip the text, so SUM(A1:A3) is 3 and an empty A4 counts
// as 0, but a direct reference to the text, an unknown function, division by zero and the B12/B13
// cycle are left uncomputed.
TEST(XlFormulaResults, WhatTheSuitesFormulasUseIsComputedAndNothingElse)
{
    CXlWorkbook book;
    const int index = book.AddSheet(u"S");
    // At takes a zero-based row and column, so At(1, 0) is A2.
    CXlSheet& sheet = book.sheets[static_cast<size_t>(index)];
    sheet.At(0, 0).type = CXlCell::Number;
    sheet.At(0, 0).number = 1;
    sheet.At(1, 0).type = CXlCell::Text;
    sheet.At(1, 0).text = book.AddText("Text");
    sheet.At(2, 0).type = CXlCell::Number;
    sheet.At(2, 0).number = 2;
    const struct
    {
        const char* formula;
        bool computed;
        double value;
    } cases[] = {
        {"=1+2*3", true, 7},          {"=SUM(A1:A3)", true, 3},        {"=MIN(A1,A3)", true, 1},
        {"=MAX(A1:A3)-A1", true, 1},  {"=ROUND(2.675,2)", true, 2.68}, {"=ROUND(SUM(A1,A3)/2,0)", true, 2},
        {"=-(A1+A3)", true, -3},      {"=A4+1", true, 1},              {"=A2+1", false, 0},
        {"=FOO(1)", false, 0},        {"=A1/(A3-2)", false, 0},        {"=B13", false, 0}, // B12 and B13 refer to
        {"=B12", false, 0},                                                                  // each other
    };
    int row = 0;
    for (const auto& c : cases) {
        // Case i goes into column B at row i+1, so the twelfth case, =B13, sits in B12 and the two
        // refer to each other.
        CXlCell& cell = sheet.At(row++, 1);
        cell.type = CXlCell::Formula;
        cell.text = book.AddText(c.formula);
    }
    const auto results = XlFormulaResults(book, sheet);
    row = 0;
    for (const auto& c : cases) {
        // Indexed by zero-based row, then column; first says whether a value was computed, second
        // holds that value.
        const auto& result = results[static_cast<size_t>(row++)][1];
        EXPECT_EQ(result.first, c.computed) << c.formula;
        if (c.computed) {
            EXPECT_DOUBLE_EQ(result.second, c.value) << c.formula;
        }
    }
}

// A template with a formatted template row 2 that holds a formula, copied below and then deleted.
const char* kTemplate = "format money num=\"#,##0.00\" bold\n"
                        "sheet Daten\n"
                        "width A:C 12\n"
                        "text A1 Kopf\n"
                        "style B2:C2 money\n"
                        "formula C2 =B2*2\n"
                        "sheet Zweites\n"
                        "text A1 zwei\n";

TEST(XlWorkbookOps, CopiesMoveFormulasAndDeletedRowsPullReferencesUp)
{
    _Application app;
    ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
    Workbooks books = app.GetWorkbooks();
    _Workbook book = books.Add(COleVariant(CString::FromUtf8(WriteFile("t.xlt", kTemplate))));
    Worksheets sheets = book.GetSheets();
    // Names match regardless of case and are numbered from 1; a missing name gives -1.
    EXPECT_EQ(sheets.GetItemIdx(u"zweites"), 2);
    EXPECT_EQ(sheets.GetItemIdx(u"Drittes"), -1);
    _Worksheet sheet = sheets.GetItem(COleVariant(u"Daten"));
    for (int row = 5; row <= 7; ++row) {
        sheet.GetRange(COleVariant(u"A2"), COleVariant(u"C2")).Copy();
        sheet.GetRange(COleVariant(CString::Formatted(u"A%d", row))).Select();
        sheet.Paste();
        // Column B gets row times 1.5, so B6 is 9, which shows up in B3 after the delete.
        sheet.GetRange(COleVariant(CString::Formatted(u"B%d", row))).SetValue(COleVariant(row * 1.5));
    }
    sheet.GetRange(COleVariant(u"C8")).SetFormula(u"=SUM(C5:C7)");
    EXPECT_EQ(sheet.GetRange(COleVariant(u"C6")).GetFormula(), u"=B6*2");
    // Rows 2 to 4 go; everything below moves up three rows, and so do the references to it.
    sheet.GetRange(COleVariant(u"A2"), COleVariant(u"IV4")).Delete(xlShiftUp);
    EXPECT_EQ(sheet.GetRange(COleVariant(u"C2")).GetFormula(), u"=B2*2");
    // The sum moved from C8 to C5, and its range moved from C5:C7 to C2:C4.
    EXPECT_EQ(sheet.GetRange(COleVariant(u"C5")).GetFormula(), u"=SUM(C2:C4)");
    EXPECT_EQ(sheet.GetRange(COleVariant(u"B3")).GetValue(), COleVariant(9.0));
    // A deleted sheet is gone for every wrapper that pointed at it.
    _Worksheet second = sheets.GetItem(COleVariant(2L));
    second.Delete();
    // The wrapper reports itself invalid instead of pointing at the removed sheet, while the other
    // sheet's wrapper stays valid.
    EXPECT_FALSE(second.IsValid());
    EXPECT_TRUE(sheet.IsValid());
    EXPECT_EQ(sheets.GetCount(), 1);
    QuitExcel(app);
}

TEST(XlWorkbookOps, ABrokenTemplateOrAQueuedFailureRaises)
{
    _Application app;
    ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
    Workbooks books = app.GetWorkbooks();
    bool raised = false;
    try {
        books.Add(COleVariant(CString::FromUtf8(WriteFile("bad.xlt", "sheet S\nstyle A1 missing\n"))));
    } catch (COleDispatchException* e) {
        raised = e->m_strDescription.Find(u"line 2") >= 0;
        e->Delete();
    }
    EXPECT_TRUE(raised);

    _Workbook book = books.Add();
    _Worksheet sheet = book.GetSheets().GetItem(COleVariant(1L));
    CAutomationLog::FailNext(u"Range.SetValue");
    raised = false;
    try {
        sheet.GetRange(COleVariant(u"A1")).SetValue(COleVariant(1.0));
    } catch (COleDispatchException* e) {
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    sheet.GetRange(COleVariant(u"A1")).SetValue(COleVariant(1.0)); // once only
    QuitExcel(app);
}

// Writes texts that look like formulas or numbers, two numbers and a formula. The test then checks
// the saved types, formats, print area, header and cached results through openpyxl, and the
// recomputed values through LibreOffice.
TEST(XlWorkbookSave, ReadersSeeTextsAsTextsNumbersFormatsAndComputedSums)
{
    _Application app;
    ASSERT_TRUE(app.CreateDispatch(u"Excel.Application"));
    Workbooks books = app.GetWorkbooks();
    _Workbook book = books.Add(COleVariant(CString::FromUtf8(WriteFile("t.xlt", kTemplate))));
    _Worksheet sheet = book.GetSheets().GetItem(COleVariant(u"Daten"));
    // Texts that a spreadsheet would take for formulas or numbers stay texts.
    const char16_t* texts[] = {u"=1+2", u"+49 30 1234", u"-5", u"@SUMME(A1)", u"Ümlaut ß €"};
    int row = 10;
    for (const char16_t* text : texts)
        sheet.GetRange(COleVariant(CString::Formatted(u"A%d", row++))).SetValue(COleVariant(CString(text)));
    sheet.GetRange(COleVariant(u"B2")).SetValue(COleVariant(1234.5));
    sheet.GetRange(COleVariant(u"B3")).SetValue(COleVariant(0.25));
    sheet.GetRange(COleVariant(u"B4")).SetFormula(u"=SUM(B2:B3)+C2");
    sheet.GetPageSetup().SetPrintArea(u"$A:$C");
    sheet.GetPageSetup().SetLeftHeader(u"Kopfzeile");
    const std::string out = testsupport::MakeTempDir("wbout") + "/book.xlsx";
    book.SaveAs(COleVariant(CString::FromUtf8(out)));
    QuitExcel(app);

    // Without openpyxl the test skips here; without LibreOffice it skips only after the openpyxl
    // checks.
    if (const std::string missing = testsupport::OpenpyxlMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SheetDump dump;
    ASSERT_TRUE(testsupport::ReadWithOpenpyxl(out, dump)) << dump.activeSheet;
    EXPECT_EQ(dump.sheetNames, (std::vector<std::string>{"Daten", "Zweites"}));
    // Keyed by A1-style address; type s is text, n is number and f is formula.
    auto& cells = dump.cells["Daten"];
    row = 10;
    for (const char16_t* text : texts) {
        const testsupport::SheetCell& cell = cells["A" + std::to_string(row++)];
        EXPECT_EQ(cell.type, "s") << CString(text).ToUtf8();
        EXPECT_EQ(cell.value, CString(text).ToUtf8());
    }
    EXPECT_EQ(cells["B2"].type, "n");
    EXPECT_EQ(cells["B2"].value, "1234.5");
    EXPECT_EQ(cells["B2"].numberFormat, "#,##0.00"); // the template row's format
    EXPECT_EQ(cells["C2"].value, "=B2*2");
    EXPECT_EQ(cells["B4"].type, "f");
    EXPECT_EQ(cells["B4"].value, "=SUM(B2:B3)+C2");
    EXPECT_NE(dump.printAreas["Daten"].find("$A:$C"), std::string::npos) << dump.printAreas["Daten"];
    EXPECT_EQ(dump.headers["Daten"], "Kopfzeile");
    // The results saved with the formulas, for readers that show them without recalculating.
    EXPECT_EQ(dump.cached["Daten"]["C2"], "2469");
    EXPECT_EQ(std::stod(dump.cached["Daten"]["B4"]), 1234.5 + 0.25 + 2469.0);

    if (const std::string missing = testsupport::LibreOfficeMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(testsupport::ComputeWithLibreOffice(out, rows));
    ASSERT_GE(rows.size(), 4u);
    ASSERT_GE(rows[3].size(), 2u);
    // Rows and columns count from zero, so rows[1][2] is C2, rows[3][1] is B4 and rows[9][0] is
    // A10, the first text, which must stay literal after recalculation.
    EXPECT_EQ(std::stod(rows[1][2]), 2469.0); // C2 = B2*2
    EXPECT_EQ(std::stod(rows[3][1]), 1234.5 + 0.25 + 2469.0);
    EXPECT_EQ(rows[9][0], "=1+2");
}

} // namespace
