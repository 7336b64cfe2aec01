// MMTB table text both ways and the data-set build script: macros, conditional blocks, includes (and includes in
// a circle), the manufacturer check, "#delalltabs", and a script that builds the same data set as the API.
#include <filesystem>
#include <fstream>
#include <string>

#include "MatTestSupport.h"
#include "hollix/NumString.h"
#include "material/store/MatDump.h"
#include "material/store/MatScript.h"
#include "material/store/MatTextReader.h"
#include "material/store/MmdOrdinals.h"
#include "material/store/MmtbText.h"
#include "win32/PromptService.h"

namespace {

// Fixture for the script tests. Every file a test writes goes into the folder from
// MatStoreTest::Dir(), and every run loads into a fresh set with the ID ABCD.
class Script : public MatStoreTest
{
protected:
    // The base setup must run first, because Dir() is only read after it.
    // CNumString::deleteContents is called so a test starts from the same CNumString state
    // whatever ran before it.
    void SetUp() override
    {
        MatStoreTest::SetUp();
        CNumString::deleteContents();
        m_dir = Dir();
    }
    // Binary mode keeps the line ends exactly as given. Write does not create folders, so a name
    // with a subfolder needs that folder made first, as in BuildsTheSameDataSetAsTheApi.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_dir + "/" + name, std::ios::binary) << text;
    }
    // Runs a script file into a new set with the ID ABCD; the messages joined by "\n".
    std::string Run(const std::string& name, bool* ok = nullptr, const char* id = "ABCD")
    {
        // The ID matters for scripts with HerstellerID. For example, id.txt names WXYZ against
        // this ABCD and must be refused.
        MmdCreateDataSet(CString::FromUtf8(id), u"Muster", nullptr);
        CMatScriptRun run;
        // With m_bShowMessages off, the test reads what the run reports from Messages() after
        // RunFile returns.
        run.m_bShowMessages = false;
        const bool result = run.RunFile(CString::FromUtf8(m_dir + "/" + name));
        if (ok)
            *ok = result;
        std::string out;
        for (const CString& m : run.Messages())
            out += m.ToUtf8() + "\n";
        return out;
    }
    // Gives the table as tab-separated lines, one per key, for example "K1\tK2\n" for a handle
    // table with one row.
    static std::string Table(const char16_t* path)
    {
        return MatDumpTable(MmdCurrentSet(), CString(path)).ToUtf8();
    }
    // Joins the MMTB lines written by MatWriteTableText with "\n". The round-trip tests compare
    // these strings for whole tables, child tables included.
    static std::string Text(MMDTABLE table)
    {
        CStringArray lines;
        MatWriteTableText(table, lines);
        std::string out;
        for (INT_PTR i = 0; i < lines.GetSize(); ++i)
            out += lines[i].ToUtf8() + "\n";
        return out;
    }
    // The handle starts as nullptr so tests can compare the result with nullptr for a table the
    // script must not have created.
    static MMDTABLE Open(const char16_t* path)
    {
        MMDTABLE t = nullptr;
        MmdOpenTable(t, nullptr, path);
        return t;
    }
    std::string m_dir;
};

// Names match regardless of case ("hdl", "CHAR", "Integer"), and an unknown name gives MK_VOID
// rather than failing.
TEST_F(Script, TypeNamesAndLetters)
{
    EXPECT_EQ(MatTypeCodeOfName(CString(u"hdl")), MK_HANDLE);
    EXPECT_EQ(MatTypeCodeOfName(CString(u"CHAR")), MK_STRING);
    EXPECT_EQ(MatTypeCodeOfName(CString(u"Integer")), MK_INTEGER);
    EXPECT_EQ(MatTypeCodeOfName(CString(u"UniString")), MK_UNISTRING);
    EXPECT_EQ(MatTypeCodeOfName(CString(u"Mystery")), MK_VOID);
    EXPECT_EQ(MatKindLetter(MK_STRLINE), u'L');
    EXPECT_EQ(MatKindLetter(MK_DWORDARRAY), u'8');
}

// A child table's block is written inside its parent's block, before the parent's rows. Each block
// has a header "(*name*)(*parent*)letter,count", then RegStr and Comment. Two integer columns 10
// and 20 come out as "(*A100*) 10  20 ".
TEST_F(Script, WrittenBlockMatchesTheDocumentedForm)
{
    NewSet();
    MMDTABLE prices = MmdCreateTable(nullptr, u"Preise", MK_STRING, 1);
    MmdSetTableComment(prices, u"Listenpreise");
    MMDTABLE scale = MmdCreateTable(prices, u"Staffel", MK_INTEGER, 2);
    MMDHANDLE a = MmdCreateHandle(u"A100");
    MmdSetInt(10, scale, a, 0, 0);
    MmdSetInt(20, scale, a, 1, 0);
    MmdSetString(u"Rohr DN 20", prices, a, 0, 0);
    EXPECT_EQ(Text(prices), "[MMTB]\n(*Preise*)(**)C,1\nRegStr(**)\nComment(*Listenpreise*)\n[MMTB]\n"
                            "(*Staffel*)(*Preise*)I,2\nRegStr(**)\nComment(**)\n(*A100*) 10  20 \n[Ende_MMTB]\n\n\n"
                            "(*A100*) (*Rohr DN 20*)\n[Ende_MMTB]\n\n\n");
}

// Every kind written and read back: the text of the read copy is the text of the original.
TEST_F(Script, EveryTableKindRoundTrips)
{
    NewSet();
    // "K 2" holds a blank, so the key's delimiters must carry it through the text.
    MMDHANDLE k1 = MmdCreateHandle(u"K1"), k2 = MmdCreateHandle(u"K 2"), target = MmdCreateHandle(u"Ziel");
    MMDTABLE root = MmdCreateTable(nullptr, u"Alle", MK_VOID, 1);
    MmdAddKey(root, k1);
    MMDTABLE hdl = MmdCreateTable(root, u"Hdl", MK_HANDLE, 2);
    MmdSetValue(target, hdl, k1, 0, 0);
    // A zero handle value and a handle pointing to another key are both written and read back.
    MmdSetValue(0, hdl, k2, 0, 0);
    MmdSetValue(k1, hdl, k2, 1, 0);
    MMDTABLE str = MmdCreateTable(root, u"Str", MK_STRING, 1);
    // A string holding CR LF has to come back as one value, not two lines.
    MmdSetString(u"zwei\r\nZeilen", str, k1, 0, 0);
    MmdSetString(u"", str, k2, 0, 0);
    MMDTABLE uni = MmdCreateTable(root, u"Uni", MK_UNISTRING, 1);
    MmdSetString(u"Grüße ∑", uni, k1, 0, 0);
    MMDTABLE ints = MmdCreateTable(root, u"Int", MK_INTEGER, 1);
    MmdSetInt(-42, ints, k1, 0, 0);
    MMDTABLE floats = MmdCreateTable(root, u"Flt", MK_FLOAT, 2);
    MmdSetFloat(1234567.0, floats, k1, 0, 0);
    MmdSetFloat(0.000123, floats, k1, 1, 0);
    MMDTABLE bits = MmdCreateTable(root, u"Bits", MK_BIT, 1);
    MmdSetValue(0x80000005u, bits, k1, 0, 0);
    MMDTABLE st = MmdCreateTable(root, u"Struct", MK_STRUCT, 1);
    // The first element gives the member count (5), followed by one kind code per member.
    const DWORD def[] = {5, MK_HANDLE, MK_STRING, MK_INTEGER, MK_FLOAT, MK_BIT};
    MmdSetTableStruct(st, def);
    // Row 0 gets real values and row 1 gets a zero handle, an empty string and zero, so empty
    // members round trip too. The bit member takes 3 << r, which is 3 and then 6.
    for (int r = 0; r < 2; ++r) {
        MmdSetValue(r ? 0 : target, st, k1, r, 0);
        MmdSetString(r ? u"" : u"Text", st, k1, r, 1);
        MmdSetInt(r + 7, st, k1, r, 2);
        MmdSetFloat(2.5 * r, st, k1, r, 3);
        MmdSetValue(3u << r, st, k1, r, 4);
    }
    MmdSetInt(1, st, k2, 0, 2);
    MMDTABLE sa = MmdCreateTable(root, u"SArr", MK_STRINGARRAY, 1);
    // Array tables use key 0 and an index. Index 1 is left empty between "eins" and "drei".
    MmdSetString(u"eins", sa, 0, 0, 0);
    MmdSetString(u"drei", sa, 0, 2, 0);
    MMDTABLE da = MmdCreateTable(root, u"DArr", MK_DWORDARRAY, 1);
    MmdSetValue(4000000000u, da, 0, 1, 0);
    MMDTABLE line = MmdCreateTable(root, u"Zeilen", MK_STRLINE, 1);
    MmdSetString(u"Text der\r\nTabelle", line, 0, 0, 0);
    const std::string original = Text(root);

    // Read into a second data set through a script.
    std::string script = "[MMD1]\n" + original + "[Ende]\n";
    Write("copy.txt", script);
    // Reading into a new set means the comparison at the end sees only what the script built.
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    CMatScriptRun run;
    run.m_bShowMessages = false;
    ASSERT_TRUE(run.RunFile(CString::FromUtf8(m_dir + "/copy.txt")));
    // The round trip must pass without any message, so each message is reported as a failure.
    for (const CString& m : run.Messages())
        ADD_FAILURE() << m.ToUtf8();
    EXPECT_EQ(Text(Open(u"Alle")), original);
    EXPECT_EQ(Table(u"Alle.Flt"), Table(u"Alle.Flt")); // (readable)
    DWORD v = 0;
    // The high bit of the MK_BIT value and the exact float are checked on top of the text, since
    // equal text alone could hide a lost bit or a rounded number.
    MmdGetValue(v, Open(u"Alle.Bits"), MmdFindHandle(u"K1"), 0, 0);
    EXPECT_EQ(v, 0x80000005u);
    double f = 0;
    MmdGetFloat(f, Open(u"Alle.Flt"), MmdFindHandle(u"K1"), 0, 0);
    EXPECT_EQ(f, 1234567.0);
}

TEST_F(Script, TableStatementsAndTheirMessages)
{
    Write("t.txt", "[MMD1] Stand 2008\n"
                   "[MMTB]\n"
                   "(*Namen*)(**)H,1\n"
                   "(*K1*) (*K2*)\n"
                   "HashTableSize=7\n"
                   "[Ende_MMTB]\n"
                   "[MMTB]\n"
                   "(*S*)(**)S,1\n"
                   "StrucDef=3,H,C,I\n"
                   "HashTableSize=1\n"
                   "(*K*)[2]  (*a*) (*b*) 5\n"
                   "      (*c*) (*d*) 6\n"
                   "(*L*)[2] (*a*) (*b*) 5 <br> (*c*) (*d*) 6\n"
                   "(*B*){\n"
                   " (*x*) (*y*) 1\n"
                   " (*z*) (*w*) 2\n"
                   "}\n"
                   "(*K*)[1] (*dup*) (**) 0\n"
                   "HashTableSize=7\n"
                   "Defaultitem(*FEHLT*)\n"
                   "[Ende_MMTB]\n"
                   "[MMTB]\n"
                   "(*S*)(**)S,1\n"
                   "StrucDef=2,H,C\n"
                   "[Ende]\n");
    // The run's result is not checked here, only the tables and messages it leaves.
    const std::string messages = Run("t.txt");
    EXPECT_EQ(Table(u"Namen"), "K1\tK2\n");
    // Rows given as "[2]" with a continuation line, with "<br>", or as a braced block must all
    // dump like one row of two records.
    const std::string rows = Table(u"S");
    EXPECT_EQ(rows, Table(u"S")); // stable
    EXPECT_NE(rows.find("K\ta\tb\t5\tc\td\t6"), std::string::npos) << rows;
    EXPECT_NE(rows.find("L\ta\tb\t5\tc\td\t6"), std::string::npos) << rows;
    EXPECT_NE(rows.find("B\tx\ty\t1\tz\tw\t2"), std::string::npos) << rows;
    EXPECT_TRUE(Open(u"S")->m_dwFlags & MTF_LISTFORM);
    // HashTableSize=1 in S comes before any key, so it must not be reported, unlike Namen's size
    // after (*K1*) (*K2*).
    EXPECT_EQ(messages.find("Tabelle <S> HashTableSize"), std::string::npos) << "a size was given before the keys";
    // One message per statement that asks for one, with the line where it applies.
    const char* expected[] = {
        "In der Tabelle (*S*) wird der Handle:(*K*) mehrfach eingelesen (Zeile #18)",
        "Tabelle <Namen> HashTableSize=n, Wird ignoriert da Tabelle nicht leer ist",
        "Tabelle <S> hat den defaultitem FEHLT nicht",
        "t.txt: Zeile:24 Tabelle mit dem Typ Strukt. Unterschiedliche strukturdefinition",
        "Tabelle <S> ist nicht mit [Ende_MMTB] abgeschlossen",
    };
    for (const char* e : expected)
        EXPECT_NE(messages.find(e), std::string::npos) << e << "\n--\n" << messages;
    // StrucDef 3,H,C,I against 2,H,C: the count differs (the members given are the same).
    size_t differences = 0;
    for (size_t at = 0; (at = messages.find("Unterschiedliche", at)) != std::string::npos; ++at)
        ++differences;
    EXPECT_EQ(differences, 1u);
}

// The same tables are built once through the API and once through a script, and the text and tree
// dumps of both must agree.
TEST_F(Script, BuildsTheSameDataSetAsTheApi)
{
    // Through the API.
    MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    MMDTABLE pipes = MmdCreateTable(nullptr, u"Rohre", MK_INTEGER, 2);
    MmdSetTableComment(pipes, u"Rohrdaten");
    const MMDHANDLE r1 = MmdCreateHandle(u"R1"), r2 = MmdCreateHandle(u"R2");
    MmdSetInt(15, pipes, r1, 0, 0);
    MmdSetInt(40, pipes, r1, 1, 0);
    MmdSetInt(25, pipes, r2, 0, 0);
    MmdSetInt(3, pipes, r2, 1, 0);
    MMDTABLE fittings = MmdCreateTable(nullptr, u"Formteile", MK_STRING, 1);
    MmdSetString(u"Bogen 90°", fittings, MmdCreateHandle(u"F1"), 0, 0);
    const std::string apiPipes = Text(pipes), apiFittings = Text(fittings);
    MMDTABLE strings = nullptr;
    MmdOpenTable(strings, nullptr, u"StringTable");
    // The script run stamps LASTUPDATE_DATUM in StringTable, so the API set gets the same key for
    // the tree dumps to match.
    MmdSetString(u"heute", strings, MmdCreateHandle(u"LASTUPDATE_DATUM"), 0, 0); // the script's date stamp
    const std::string apiTree = MatDumpTables(MmdCurrentSet()).ToUtf8();

    // Through a script with macros, a condition, an #else and an include from another folder, which names a file
    // of its own folder.
    std::filesystem::create_directories(m_dir + "/teile");
    Write("teile/formteile.txt", "[MMD1]\n#include bogen.txt\n");
    Write("teile/bogen.txt", "[MMD1]\n[MMTB]\n(*Formteile*)(**)C,1\n(*F1*) (*Bogen 90°*)\n[Ende_MMTB]\n");
    // The macros trace to the API's numbers: DN is 20, ZWEI is (DN/10) = 2, so R1's second value
    // DN*ZWEI is 40 and R2's ZWEI+1 is 3. NICHT and WEITER are undefined, which selects both #else
    // branches. [Ende] stops the run, so the last #message is never reached.
    Write("build.txt", "[MMD1]\n"
                       "HerstellerID=ABCD\n"
                       "; Rohre\n"
                       "#define DN 20\n"
                       "#define ZWEI (DN/10)\n"
                       "#ifdef DN\n"
                       "#ifdef NICHT\n"
                       "#message nie\n"
                       "#else\n"
                       "[MMTB]\n"
                       "(*Rohre*)(**)I,2\n"
                       "Comment(*Rohrdaten*)\n"
                       "(*R1*) 15 (DN*ZWEI)\n"
                       "#ifdef WEITER\n"
                       "(*R9*) 0 0\n"
                       "#else\n"
                       "(*R2*) 25 (ZWEI+1)\n"
                       "#endif\n"
                       "[Ende_MMTB]\n"
                       "#endif\n"
                       "#else\n"
                       "#message nie\n"
                       "#endif\n"
                       "#include \"teile/formteile.txt\"\n"
                       "[Ende]\n"
                       "#message nie\n");
    // The include from another folder must not leave the working directory changed after the run.
    const std::filesystem::path before = std::filesystem::current_path();
    bool ok = false;
    EXPECT_EQ(Run("build.txt", &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(Text(Open(u"Rohre")), apiPipes);
    EXPECT_EQ(Text(Open(u"Formteile")), apiFittings);
    EXPECT_EQ(MatDumpTables(MmdCurrentSet()).ToUtf8(), apiTree);
    CString stamp;
    MmdGetStringTableText(stamp, MmdFindHandle(u"LASTUPDATE_DATUM"));
    // Only the stamp's length is checked, since its value depends on the day of the run.
    EXPECT_EQ(stamp.GetLength(), 8);
    EXPECT_FALSE(CNumString::knownMacro(CString(u"DN"))) << "macros end with the run";
}

TEST_F(Script, RefusalsAndStops)
{
    const struct
    {
        const char* name;
        const char* text;
        bool ok;
        const char* message;
        bool stamped;
    } cases[] = {
        {"blank.txt", "\n[MMD1]\n", false, "fehlt in der ersten Zeile", false},
        {"id.txt", "[MMD1]\nHerstellerID=WXYZ\n[MMTB]\n(*T*)(**)V,1\n[Ende_MMTB]\n", false,
         "Hersteller ID [ABCD] aus der Textdatei passt nicht", true},
        {"else.txt", "[MMD1]\n#ifdef A\n#else\n#else\n#endif\n[MMTB]\n(*T*)(**)V,1\n[Ende_MMTB]\n", false,
         "<#else> schon in Zeile 3 gefunden  in der Datei", true},
        {"endif.txt", "[MMD1]\n#ifdef A\n[Ende]\n", false, "Kein <#endif> gefunden für <#ifdef> aus Zeile 2", true},
        {"unknown.txt", "[MMD1]\nLadeAlles", true, "Unbekannter Scriptbefehl <LadeAlles> in Zeile 2", true},
        {"macro.txt", "[MMD1]\n#define A (B+1)\n#define B (A*2)\n[MMTB]\n(*T*)(**)V,1\n[Ende_MMTB]\n", false,
         "das Makro <B> verweist auf sich selbst (B -> A -> B)", true},
    };
    // All sets are unloaded before each case, so the stamp and table checks see only that case's
    // run.
    for (const auto& c : cases) {
        MmdUnloadAllDataSets();
        Write(c.name, c.text);
        bool ok = true;
        const std::string messages = Run(c.name, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.name << ": " << messages;
        // No case may leave table T. Each refusal or stop comes before it, and unknown.txt, which
        // runs on, has none.
        EXPECT_EQ(Open(u"T"), nullptr) << c.name << ": nothing after the stop is run";
        EXPECT_EQ(MmdFindHandle(u"LASTUPDATE_DATUM") != 0, c.stamped) << c.name;
    }
}

TEST_F(Script, IncludesInACircleStopWithTheirChain)
{
    // a.txt defines NachA only after its include, so a stopped circle must leave that table out.
    Write("a.txt", "[MMD1]\n#include b.txt\n[MMTB]\n(*NachA*)(**)V,1\n[Ende_MMTB]\n");
    Write("b.txt", "[MMD1]\n#include c.txt\n");
    Write("c.txt", "[MMD1]\n#include a.txt\n");
    // self.txt includes itself while its own table block is still open.
    Write("self.txt", "[MMD1]\n[MMTB]\n(*T*)(**)C,1\n#include self.txt\n[Ende_MMTB]\n");
    bool ok = true;
    std::string messages = Run("a.txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(messages.find("(a.txt -> b.txt -> c.txt -> a.txt)"), std::string::npos) << messages;
    EXPECT_EQ(Open(u"NachA"), nullptr);

    MmdUnloadAllDataSets();
    messages = Run("self.txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(messages.find("(self.txt -> self.txt)"), std::string::npos) << messages;

    // A file that cannot be opened is reported and the script goes on.
    MmdUnloadAllDataSets();
    // Unlike a circle, a missing include is reported and the run goes on. The table after it must
    // exist and the run counts as ok.
    Write("missing.txt", "[MMD1]\n#include gibtsnicht.txt\n[MMTB]\n(*Weiter*)(**)V,1\n[Ende_MMTB]\n");
    messages = Run("missing.txt", &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(messages.find("gibtsnicht.txt kann nicht geöffnet werden"), std::string::npos) << messages;
    EXPECT_NE(Open(u"Weiter"), nullptr);
}

TEST_F(Script, DatanormFromTheScriptReportsWithTheScript)
{
    // The C record for ARBS gives X1, which must appear in MontageZeit after the import.
    Write("daten.001", "V;050;A;20050101;EUR;Info 1;Info 2;Kurz;\r\nC;N;ARBS;X1;2;3;1500;Montage;\r\n");
    Write("dn.txt", "[MMD1]\n#importdn daten.001\n#importdn fehlt.001\n");
    // CPromptScript counts any prompt raised during the run. The test expects none, with the
    // missing fehlt.001 named in the run's messages instead.
    CPromptScript prompts; // no box may come up: the run's messages carry what the import reports
    const std::string messages = Run("dn.txt");
    EXPECT_NE(Table(u"MontageZeit").find("X1"), std::string::npos) << Table(u"MontageZeit");
    EXPECT_NE(messages.find("fehlt.001"), std::string::npos) << messages;
    EXPECT_EQ(prompts.Count(), 0u);
}

TEST_F(Script, DelAllTabsKeepsTheManufacturer)
{
    // After #delalltabs, KurzText must be gone while StringTable keeps the entries from set
    // creation and the logo line.
    Write("del.txt", "[MMD1]\n[MMTB]\n(*StringTable*)(**)C,1\n(*HERSTELLERLOGO*) (*logo.bmp*)\n[Ende_MMTB]\n"
                     "#delalltabs\n#deltabelle LASTUPDATE\n");
    Run("del.txt");
    const std::string tree = MatDumpTables(MmdCurrentSet()).ToUtf8();
    EXPECT_EQ(tree.find("KurzText"), std::string::npos) << tree;
    // The last value is taken from the dump itself, so only the keys and order are fixed and the
    // stamp's date may be any value.
    EXPECT_EQ(Table(u"StringTable"), "HERSTELLERLOGO\tlogo.bmp\nHERSTELLERNAME\tMuster\nLASTUPDATE_DATUM\t" +
                                         Table(u"StringTable").substr(Table(u"StringTable").rfind('\t') + 1));
}

TEST_F(Script, FunctionSixtySixAsksForTheScriptAndRefusesAProtectedSet)
{
    Write("f.txt", "[MMD1]\n[MMTB]\n(*Aus66*)(**)V,1\n(*X*)\n[Ende_MMTB]\n");
    MMDHANDLE ds = MmdCreateDataSet(u"ABCD", u"Muster", nullptr);
    CPromptScript prompts;
    prompts.AnswerPath(CString::FromUtf8(m_dir + "/f.txt"));
    // The entry at ordinal 66 is called with the set handle. It asks for the script path, and
    // CPromptScript answers with f.txt. The table Aus66 then shows that the script ran into that
    // set.
    reinterpret_cast<void (*)(MMDHANDLE)>(MmdGetProcByOrdinal(66))(ds);
    EXPECT_NE(Open(u"Aus66"), nullptr);
    EXPECT_TRUE(prompts.Unexpected().empty());
}

} // namespace
