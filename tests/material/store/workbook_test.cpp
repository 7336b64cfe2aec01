// Spreadsheet workbooks: the workbook class over .xlsx files (written by us, by openpyxl and by LibreOffice), the
// table workbook load and the article workbook import.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "MatTestSupport.h"
#include "OfficeProfile.h"
#include "automation/OleDispatch.h"
#include "automation/XlWorkbook.h"
#include "material/store/MatDump.h"
#include "material/store/MatWorkbook.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmtbText.h"
#include "win32/PromptService.h"

namespace {

class Workbook : public MatStoreTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, and only then is this test's directory taken from Dir().
        MatStoreTest::SetUp();
        m_dir = Dir();
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // A workbook of rows of texts (numbers where a cell starts with "#"), one vector of rows per sheet.
    static void Make(const std::string& path, const std::vector<std::vector<std::vector<std::string>>>& sheets)
    {
        CMSExcelFile book;
        CString error;
        ASSERT_TRUE(book.Open(CString::FromUtf8(path), 0x1, CString(), error)) << error.ToUtf8();
        // Sheet 1 exists from the start; each later sheet is added as "BlattN" and then selected
        // by its number, counted from 1.
        for (size_t s = 0; s < sheets.size(); ++s) {
            if (s > 0)
                book.AddSheet(CString::FromUtf8("Blatt" + std::to_string(s + 1)));
            ASSERT_TRUE(book.SelectSheet(static_cast<int>(s) + 1));
            for (size_t r = 0; r < sheets[s].size(); ++r)
                for (size_t c = 0; c < sheets[s][r].size(); ++c) {
                    const std::string& v = sheets[s][r][c];
                    // This is a starts-with test. "#12.5" is written as the number 12.5, while
                    // "3,75" stays text. Empty strings leave their cell blank and only hold a
                    // column's place. Cells are addressed as (column, row).
                    if (v.rfind("#", 0) == 0)
                        book.SetNumber(std::atof(v.c_str() + 1), int(c), int(r));
                    else if (!v.empty())
                        book.SetValue(CString::FromUtf8(v), int(c), int(r));
                }
        }
        // The workbook is written out on Close, and a failure's reason is left in m_strError.
        ASSERT_TRUE(book.Close()) << book.m_strError.ToUtf8();
    }
    // Gives a table's text form, one line per entry, each ending in "\n".
    static std::string Text(const char16_t* path)
    {
        MMDTABLE t = nullptr;
        MmdOpenTable(t, nullptr, path);
        CStringArray lines;
        MatWriteTableText(t, lines);
        std::string out;
        for (INT_PTR i = 0; i < lines.GetSize(); ++i)
            out += lines[i].ToUtf8() + "\n";
        return out;
    }
    static std::string Dump(const char16_t* path) { return MatDumpTable(MmdCurrentSet(), CString(path)).ToUtf8(); }
    // The article workbook of the tests: articles, main goods groups, goods groups and rebate groups.
    static std::vector<std::vector<std::vector<std::string>>> Articles()
    {
        // Four sheets. The first has a title row, a header row starting with "data", two article
        // rows and an empty row. The third sheet has a title row before its header. After the
        // empty header column, "DEFAULT" and "EN" each head a group of three columns: for 4711
        // these are columns 13 to 15 ("Rohr DN 20", "verzinkt", "Zeile a<br>Zeile b") and columns
        // 16 to 18 ("Pipe DN 20", empty, "Long\ntext").
        return {
            {{"Artikel der Muster & Co."},
             {"data", "Alt", "PK", "PE", "ME", "EUR", "RG", "HWG", "WG", "Anb", "VPE", "Seite", "", "DEFAULT", "", "",
              "EN"},
             {"#4711", "", "#0", "#1", "Stck", "#12.5", "R1", "10", "101", "", "#5", "S. 12", "", "Rohr DN 20",
              "verzinkt", "Zeile a<br>Zeile b", "Pipe DN 20", "", "Long\ntext"},
             {"A-2", "4711", "#2", "#100", "m", "3,75", "", "10", "", "X9", "#1", "", "", "Muffe", "", "", "Socket"},
             {}},
            {{"data", "DEFAULT", "EN"}, {"10", "Rohre", "Pipes"}},
            {{"Warengruppen"}, {"data", "default"}, {"101", "Stahlrohre"}},
            {{"data", "DEFAULT"}, {"R1", "Rohrrabatt"}},
        };
    }
    static void CheckArticles()
    {
        // Within each three-column language group, the first two columns are joined by a line
        // break into the short text and the third becomes the whole text, with "<br>" turned into
        // a line break. The dump escapes line breaks as "\n". Text such as "3,75" arrives as the
        // number 3.75, and group keys gain the prefixes HWG_ and WG_.
        EXPECT_EQ(Dump(u"KurzText"), "4711\tRohr DN 20\\nverzinkt\nA-2\tMuffe\n");
        EXPECT_EQ(Dump(u"GesammtText"), "4711\tZeile a\\nZeile b\n");
        EXPECT_EQ(Dump(u"KurzText.EN"), "4711\tPipe DN 20\nA-2\tSocket\n");
        EXPECT_EQ(Dump(u"GesammtText.EN"), "4711\tLong\\ntext\n");
        EXPECT_EQ(Dump(u"Preis"), "4711\t12.5\t0\nA-2\t3.75\t0\n");
        EXPECT_EQ(Dump(u"AlternativNr"), "4711\t\nA-2\t4711\n");
        EXPECT_EQ(Dump(u"ArtikelInfo1"), "4711\t1\t1\tStck\tR1\t0\t5\t\t\nA-2\t2\t100\tm\t\t0\t1\t\t\n");
        EXPECT_EQ(Dump(u"ArtikelInfo2"), "4711\t\tHWG_10\t\t\tWG_101\tS. 12\t0\nA-2\t\tHWG_10\t\tX9\t\t\t0\n");
        EXPECT_EQ(Dump(u"HauptWarenGruppen.HWG_10"), "4711\nA-2\n");
        EXPECT_EQ(Dump(u"HauptWarenGruppen.HWG_10.WG_101"), "4711\n");
        const std::string strings = Dump(u"StringTable");
        EXPECT_NE(strings.find("HWG_10\tRohre\n"), std::string::npos) << strings;
        EXPECT_NE(strings.find("WG_101\tStahlrohre\n"), std::string::npos) << strings;
        EXPECT_NE(strings.find("R1\tRohrrabatt\n"), std::string::npos) << strings;
        // The currency from the header row is stored in the string table under WAEHRUNG.
        EXPECT_NE(strings.find("WAEHRUNG\tEUR\n"), std::string::npos) << strings;
        EXPECT_EQ(Dump(u"StringTable.EN"), "HWG_10\tPipes\n");
        EXPECT_EQ(Dump(u"Rabattgruppen"), "R1\t2\t1\tRohrrabatt\n");
    }
    std::string m_dir;
};

TEST_F(Workbook, CellNamesAndLines)
{
    // Column and row both count from 0. Column 25 is Z, and column 27 comes after Z and AA as AB.
    EXPECT_EQ(CMSExcelFile::CellName(0, 0), u"A1");
    EXPECT_EQ(CMSExcelFile::CellName(25, 9), u"Z10");
    EXPECT_EQ(CMSExcelFile::CellName(27, 0), u"AB1");
    EXPECT_EQ(CMSExcelFile::LongestLine(CString(u"ab\nabcd\nc")), 4);
}

TEST_F(Workbook, WrittenAndReadBack)
{
    const std::string path = Path("rund.xlsx");
    Make(path, {{{"Text", "#4711", "zwei\nZeilen"}, {"", "#-0.125", "Grüße ∑"}}, {{"zweites Blatt"}}});
    CMSExcelFile book;
    CString error;
    ASSERT_TRUE(book.Open(CString::FromUtf8(path), 0x100, CString(), error)) << error.ToUtf8();
    EXPECT_EQ(book.SheetCount(), 2);
    ASSERT_TRUE(book.SelectSheet(1));
    CString text;
    // The text cell's line break comes back as \r\n. The number 4711 reads back as the text
    // "4711".
    EXPECT_TRUE(book.GetCellString(text, 2, 0));
    EXPECT_EQ(text, u"zwei\r\nZeilen");
    EXPECT_TRUE(book.GetCellString(text, 1, 0));
    EXPECT_EQ(text, u"4711");
    EXPECT_TRUE(book.GetCellString(text, 0, 1));
    EXPECT_EQ(text, u"") << "an empty cell";
    double v = 0;
    // -0.125 is exact in binary, so an exact comparison holds.
    EXPECT_TRUE(book.GetNumber(v, 1, 1));
    EXPECT_EQ(v, -0.125);
    EXPECT_EQ(book.CellText(2, 1), u"Grüße ∑");
    EXPECT_EQ(book.CountRows(1), 2);
    // A sheet number past the last one fails and leaves a message in m_strError.
    EXPECT_FALSE(book.SelectSheet(3));
    EXPECT_EQ(book.m_strError, u"Tabelle existiert nicht...");
    EXPECT_FALSE(book.SelectSheetByName(CString(u"Fehlt")));
    // The name match ignores case: "blatt2" finds the sheet added as "Blatt2".
    EXPECT_TRUE(book.SelectSheetByName(CString(u"blatt2")));
    EXPECT_EQ(book.CellText(0, 0), u"zweites Blatt");
    // A workbook only read is not written again when it is closed.
    const auto before = std::filesystem::last_write_time(path);
    EXPECT_TRUE(book.Close());
    EXPECT_EQ(std::filesystem::last_write_time(path), before);

    // A workbook made from a template is saved under its own path when it is closed.
    CMSExcelFile fromTemplate;
    // The fourth argument names the workbook whose contents are taken, and the first is the path
    // that Close writes to.
    ASSERT_TRUE(fromTemplate.Open(CString::FromUtf8(Path("neu.xlsx")), 0x1, CString::FromUtf8(path), error))
        << error.ToUtf8();
    fromTemplate.SelectSheet(1);
    fromTemplate.SetValue(CString(u"geändert"), 0, 0);
    EXPECT_TRUE(fromTemplate.Close());
    CXlWorkbook check;
    ASSERT_TRUE(check.LoadXlsx(Path("neu.xlsx"), error)) << error.ToUtf8();
    // CXlSheet::Find takes (row, column), the reverse of the (column, row) order used by
    // CMSExcelFile, so the number written at column 1 of row 0 is found here as Find(0, 1).
    EXPECT_EQ(check.Text(check.sheets[0].Find(0, 0)->text), "geändert");
    EXPECT_EQ(check.sheets[0].Find(0, 1)->number, 4711);

    // What is no workbook is refused with a reason.
    std::ofstream(Path("kaputt.xlsx")) << "PK\x03\x04 not really";
    CMSExcelFile broken;
    EXPECT_FALSE(broken.Open(CString::FromUtf8(Path("kaputt.xlsx")), 0x100, CString(), error));
    EXPECT_NE(error.ToUtf8().find("kaputt.xlsx"), std::string::npos) << error.ToUtf8();
    EXPECT_FALSE(broken.Open(CString::FromUtf8(Path("fehlt.xlsx")), 0x100, CString(), error));
}

// Parts written by hand: runs of rich text (the phonetic run left out), inline and error texts, a shared text that
// is not there, cells without their reference, a formula's saved value, and a sheet whose part is missing.
TEST_F(Workbook, ReaderTakesTheFormsOtherWritersUse)
{
    CXlWorkbook book;
    CString error;
    ASSERT_TRUE(book.LoadXlsx(testsupport::SourceDir() + "/tests/fuzz/corpus/xlsx_reader/handmade.xlsx", error))
        << error.ToUtf8();
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[1].name, u"Fehlt");
    EXPECT_EQ(book.sheets[1].RowCount(), 0);
    const CXlSheet& s = book.sheets[0];
    EXPECT_EQ(book.Text(s.Find(0, 0)->text), "Rohr ");
    // A shared text number with no entry leaves the cell empty rather than failing the load.
    EXPECT_EQ(s.Find(0, 1)->type, CXlCell::Empty) << "shared text 7 is not there";
    EXPECT_EQ(book.Text(s.Find(0, 2)->text), "inline");
    // Column 16383 is the last column a sheet can have.
    EXPECT_EQ(s.Find(0, 16383)->number, 1e308);
    EXPECT_EQ(s.Find(1, 0)->number, 1) << "a reference that is none: the first cell of its row";
    EXPECT_EQ(s.Find(1, 1)->number, 1) << "a truth value";
    EXPECT_EQ(book.Text(s.Find(1, 2)->text), "#DIV/0!");
    EXPECT_EQ(s.Find(1, 3)->number, 2) << "a formula's saved value";

    // The same object is loaded again. A cut-off archive and malformed XML both fail and both
    // leave an error.
    for (const char* bad : {"truncated.xlsx", "badxml.xlsx"}) {
        EXPECT_FALSE(book.LoadXlsx(testsupport::SourceDir() + "/tests/fuzz/corpus/xlsx_reader/" + bad, error)) << bad;
        EXPECT_FALSE(error.IsEmpty());
    }
}

TEST_F(Workbook, TableWorkbookLoadsMmtbRows)
{
    const std::string path = Path("tabellen.xlsx");
    // The herstellerid row must match the data set's manufacturer. An MMTB row names a table, its
    // type and a count, and ";" rows are skipped. Data rows start with an empty cell, and "(20*2)"
    // is evaluated to 40. "Maße" opens inside "Rohre" before Rohre's Ende_MMTB, so it is written
    // nested under it. "Leer" ends at the sheet's "Ende" without its own Ende_MMTB. Nothing after
    // "Ende" is read.
    Make(path, {{{"Tabellen der Muster & Co."},
                 {"herstellerid", "ABCD"},
                 {"MMTB", "Rohre", "Int", "#2"},
                 {"Comment", "Rohrdaten"},
                 {"; ein Kommentar"},
                 {"", "R1", "#15", "(20*2)"},
                 {"", "R1", "#99"},
                 {"MMTB", "Maße", "Struct"},
                 {"StrucDef", "", "Hdl", "String", "Float"},
                 {"", "M1", "R1", "Bogen", "#1.5"},
                 {"", "", "R1", "Muffe", "0.25"},
                 {"Ende_MMTB"},
                 {"Ende_MMTB"},
                 {"MMTB", "Leer", "Void"},
                 {"", "K"},
                 {"Ende"},
                 {"ende"},
                 {"MMTB", "Danach", "Void"}}});
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    CMatWorkbookImport import;
    ASSERT_TRUE(import.LoadTables(CString::FromUtf8(path))) << import.m_strError.ToUtf8();
    // In the struct table, the row with an empty first cell adds a second entry under M1, hence
    // "[2]". Of the two R1 rows in Rohre, only the first (15, 40) is kept.
    EXPECT_EQ(Text(u"Rohre"), "[MMTB]\n(*Rohre*)(**)I,2\nRegStr(**)\nComment(*Rohrdaten*)\n[MMTB]\n(*Maße*)(*Rohre*)S,1\n"
                              "RegStr(**)\nComment(**)\nStrucDef=3,H,C,F\n(*M1*)[2]   (*R1*) (*Bogen*) 1.5 \n"
                              "       (*R1*) (*Muffe*) 0.25 \n[Ende_MMTB]\n\n\n(*R1*) 15  40 \n[Ende_MMTB]\n\n\n");
    EXPECT_EQ(Dump(u"Leer"), "K\n");
    MMDTABLE after = nullptr;
    EXPECT_NE(MmdOpenTable(after, nullptr, u"Danach"), MMD_OK) << "nothing after the sheet's Ende";
    ASSERT_EQ(import.m_messages.size(), 2u);
    // "Zeile #7" counts sheet rows from 1: title, herstellerid, MMTB, Comment, ";", the first R1,
    // then the repeated R1 at row 7.
    EXPECT_EQ(import.m_messages[0], u"In der Tabelle (*Rohre*) wird der Handle:(*R1*) mehrfach eingelesen (Zeile #7)");
    EXPECT_EQ(import.m_messages[1], u"Tabelle <Leer> ist nicht mit Ende_MMTB abgeschlossen");

    // Another manufacturer's workbook loads nothing.
    MmdUnloadAllDataSets();
    // With the manufacturer set to WXYZ instead of ABCD, the load stops with an error naming both
    // and creates no table.
    MmdCreateDataSet(u"WXYZ", u"Andere", nullptr);
    EXPECT_FALSE(import.LoadTables(CString::FromUtf8(path)));
    EXPECT_EQ(import.m_strError,
              u"Hersteller ID passt nicht mit aktuellen Satz.\nMMD=WXYZ, Excel=ABCD\nDas Laden wird nicht forgesetzt");
    MMDTABLE none = nullptr;
    EXPECT_NE(MmdOpenTable(none, nullptr, u"Rohre"), MMD_OK);
}

TEST_F(Workbook, ArticleWorkbookImport)
{
    const std::string path = Path("artikel.xlsx");
    Make(path, Articles());
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    CMatWorkbookImport import;
    ASSERT_TRUE(import.ImportArticles(CString::FromUtf8(path))) << import.m_strError.ToUtf8();
    EXPECT_TRUE(import.m_messages.empty());
    CheckArticles();

    // A sheet without its header row is named and the others are still read; by number as well.
    auto sheets = Articles();
    // The third sheet's header row loses its "data" marker. The import still succeeds, reports
    // that sheet once, and reads the other sheets.
    sheets[2][1][0] = "Daten?";
    Make(Path("ohne.xlsx"), sheets);
    MmdUnloadAllDataSets();
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    ASSERT_TRUE(import.ImportArticles(CString::FromUtf8(Path("ohne.xlsx"))));
    ASSERT_EQ(import.m_messages.size(), 1u);
    EXPECT_EQ(import.m_messages[0],
              u"Eine Zeile mit Spalte(0) = 'data' wurde nicht gefunden in der Warengruppentabelle!");
    EXPECT_EQ(Dump(u"KurzText.EN"), "4711\tPipe DN 20\nA-2\tSocket\n");

    // The spreadsheet application cannot be started: said so, nothing read.
    MmdUnloadAllDataSets();
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    // FailNext makes the next creation of the spreadsheet application fail. Clear afterwards keeps
    // that failure from reaching other tests.
    CAutomationLog::FailNext(u"Excel.Application.Create");
    EXPECT_FALSE(import.ImportArticles(CString::FromUtf8(path)));
    EXPECT_EQ(import.m_strError, CString(u"Excel konnte nicht gestartet werden!"));
    CAutomationLog::Clear();
}

// Workbooks written by other programs read the same: openpyxl writes shared strings and numbers its own way, and
// LibreOffice Calc saves the same workbook again with its own writer.
TEST_F(Workbook, WorkbooksOfOtherWritersReadTheSame)
{
    const std::string script = Path("write.py");
    std::ofstream py(script);
    // The script writes the same four sheets as Articles(), but with real numbers where Make used
    // "#", and None for empty cells. "3,75" stays a string.
    py << "import sys, openpyxl\n"
          "wb = openpyxl.Workbook()\n"
          "sheets = [wb.active, wb.create_sheet('Blatt2'), wb.create_sheet('Blatt3'), wb.create_sheet('Blatt4')]\n"
          "rows = [\n"
          " [['Artikel der Muster & Co.'],\n"
          "  ['data','Alt','PK','PE','ME','EUR','RG','HWG','WG','Anb','VPE','Seite',None,'DEFAULT',None,None,'EN'],\n"
          "  [4711,None,0,1,'Stck',12.5,'R1','10','101',None,5,'S. 12',None,'Rohr DN 20','verzinkt',\n"
          "   'Zeile a<br>Zeile b','Pipe DN 20',None,'Long\\ntext'],\n"
          "  ['A-2','4711',2,100,'m','3,75',None,'10',None,'X9',1,None,None,'Muffe',None,None,'Socket']],\n"
          " [['data','DEFAULT','EN'],['10','Rohre','Pipes']],\n"
          " [['Warengruppen'],['data','default'],['101','Stahlrohre']],\n"
          " [['data','DEFAULT'],['R1','Rohrrabatt']]]\n"
          "for ws, block in zip(sheets, rows):\n"
          "    for r in block:\n"
          "        ws.append(r)\n"
          "wb.save(sys.argv[1])\n";
    py.close();
    const std::string openpyxl = Path("openpyxl.xlsx");
    std::string out;
    // The test is skipped, not failed, when python3 or openpyxl cannot run here.
    if (testsupport::RunCommand("/usr/bin/python3 '" + script + "' '" + openpyxl + "' 2>&1", out) != 0)
        GTEST_SKIP() << "python3-openpyxl cannot write here: " << out;
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    CMatWorkbookImport import;
    ASSERT_TRUE(import.ImportArticles(CString::FromUtf8(openpyxl))) << import.m_strError.ToUtf8();
    CheckArticles();

    const std::string calcDir = Path("calc");
    std::filesystem::create_directories(calcDir);
    const std::string profile = testsupport::OfficeProfile(Path("lo-profile"));
    // soffice runs headless with its own profile and a 180 second limit, and writes the converted
    // copy into calcDir under the same file name. The test is skipped if soffice is missing or no
    // file appears.
    if (testsupport::RunCommand("command -v soffice >/dev/null && timeout 180 soffice -env:UserInstallation=" + profile +
                                    " --headless --convert-to xlsx:'Calc MS Excel 2007 XML' --outdir '" + calcDir +
                                    "' '" + openpyxl + "' 2>&1",
                                out) != 0 ||
        !std::filesystem::exists(calcDir + "/openpyxl.xlsx"))
        GTEST_SKIP() << "LibreOffice Calc cannot convert here: " << out;
    // A fresh data set is made before each import, so the second check sees only what the
    // converted workbook brings.
    MmdUnloadAllDataSets();
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    ASSERT_TRUE(import.ImportArticles(CString::FromUtf8(calcDir + "/openpyxl.xlsx"))) << import.m_strError.ToUtf8();
    CheckArticles();
}

TEST_F(Workbook, NumberedFunctionsAndTheScriptCommand)
{
    Make(Path("artikel.xlsx"), Articles());
    std::ofstream(Path("import.txt")) << "[MMD1]\n#importxls artikel.xlsx\n";
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    using Import = int (*)(LPCTSTR);
    // Both functions are fetched by ordinal and called through a pointer that takes a path and
    // returns an int. The first imports the article workbook and returns 1.
    EXPECT_EQ(reinterpret_cast<Import>(MmdGetProcByOrdinal(219))(CString::FromUtf8(Path("artikel.xlsx"))), 1);
    CheckArticles();
    CPromptScript prompts;
    // The scripted OK answers the one prompt expected for a file that cannot be opened. The second
    // function then returns 0, and no other prompt may appear.
    prompts.Answer(IDOK, CString(u"Kann die Datei nicht öffnen"));
    EXPECT_EQ(reinterpret_cast<Import>(MmdGetProcByOrdinal(194))(CString::FromUtf8(Path("fehlt.xlsx"))), 0);
    EXPECT_TRUE(prompts.Unexpected().empty());
}

} // namespace
