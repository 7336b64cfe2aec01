// DATANORM import: the outside fixtures with their articles, prices, texts and groups; small files of our own for
// each record kind, the character sets and the files that must be refused without touching the data set.
#include <filesystem>
#include <fstream>

#include "MatTestSupport.h"
#include "hollix/Translation.h"
#include "material/store/DnImportReader.h"
#include "material/store/MatImportFile.h"
#include "material/store/MatDump.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

// Fixture for the DATANORM tests. Each test gets a scratch folder and helpers that read one cell
// of a named table in the current data set. A helper gives back its default when the table does
// not open, so a missing table shows up as a mismatch in the EXPECT and does not crash.
class Datanorm : public MatStoreTest
{
protected:
    // Taken from Dir() once per fixture object. Every file a test writes goes here, and the
    // refusal test also passes this folder itself as the path to import.
    std::string m_dir = Dir();

    // Writes the bytes in binary mode, so line ends, Ctrl-Z and bytes above 127 reach the file
    // exactly as given. An existing file of that name is replaced, and the full path is returned
    // for the import call.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A version-4 header: date DDMMYY, info text, the version mark at 123 and the currency behind it.
    static std::string V4(const std::string& date, const std::string& info = "Preisliste")
    {
        std::string line = "V " + date + info;
        // Pads with spaces, or cuts, to 123 characters so that the version mark "04" always starts
        // at index 123. For example, "V 010125Preisliste" has 18 characters and gets 105 spaces;
        // an info text longer than 115 characters would be cut.
        line.resize(123, ' ');
        return line + "04EUR\r\n";
    }
    // Opens the table by name from the top of the current set and reads the given field of row 0
    // under the key's handle. If the table does not open, the result stays an empty string.
    CString Text(const char16_t* table, const char16_t* key, int field = 0)
    {
        MMDTABLE t = nullptr;
        CString text;
        if (MmdOpenTable(t, nullptr, table) == MMD_OK)
            MmdGetString(text, t, MmdFindHandle(key), 0, field);
        return text;
    }
    // Defaults to -1 so that a table that does not open cannot be mistaken for a stored price or
    // factor of 0. Index picks the row and field picks the column.
    double Float(const char16_t* table, const char16_t* key, int index = 0, int field = 0)
    {
        MMDTABLE t = nullptr;
        double v = -1;
        if (MmdOpenTable(t, nullptr, table) == MMD_OK)
            MmdGetFloat(v, t, MmdFindHandle(key), index, field);
        return v;
    }
    // Reads the stored DWORD and casts it to int; gives 0 when the table does not open.
    int Int(const char16_t* table, const char16_t* key, int field)
    {
        MMDTABLE t = nullptr;
        DWORD v = 0;
        if (MmdOpenTable(t, nullptr, table) == MMD_OK)
            MmdGetValue(v, t, MmdFindHandle(key), 0, field);
        return static_cast<int>(v);
    }
    // For fields that store a handle, such as a unit or a text key, this gives the handle's name.
    // It gives an empty string when either the open or the read fails, so an absent link compares
    // equal to an empty name.
    CString HandleField(const char16_t* table, const char16_t* key, int field)
    {
        MMDTABLE t = nullptr;
        DWORD v = 0;
        if (MmdOpenTable(t, nullptr, table) != MMD_OK || MmdGetValue(v, t, MmdFindHandle(key), 0, field) != MMD_OK)
            return CString();
        return CString(MmdGetHandleName(v));
    }
};

// Runs only when the outside fixture folder is configured. Each file is checked for its version,
// its counts, the record types it leaves out and the MMD3 flag; one v4 file and one v5 file are
// then checked field by field.
TEST_F(Datanorm, OutsideFixturesImportWithEveryArticlePriceTextAndGroup)
{
    std::string fixtures = testsupport::OutsideFixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "no outside fixtures";
    std::string dn = fixtures + "/datanorm/";
    // The expected outcome of one outside file: the counts the reader reports and the joined list
    // of record types it did not take.
    struct Case
    {
        const char* file;
        bool dos;
        int version, articles, prices, texts, groups;
        const char* otherTypes; // records of types the import does not take, by type
        // The value set->m_bMMD3 must have after this file is imported.
        bool mmd3;
    } cases[] = {
        {"v4_with_texts.001", true, 4, 2, 2, 2, 0, "", false},
        {"v4_products_before_texts.001", true, 4, 2, 2, 2, 0, "1 K, 10 P", false},
        {"v4_datpreis.001", false, 4, 0, 0, 0, 0, "1 K, 1 P", false},
        {"v4_with_empty_lines_and_invalid_tags.001", false, 4, 1, 1, 1, 0, "1 X", true},
        {"v5_first_texts_then_products.001", true, 5, 4, 4, 3, 0, "", false},
        {"datanorm_test.WRG", false, 4, 0, 0, 0, 4, "", false},
    };
    // Every file starts with all sets unloaded and a fresh "DNRM" set, so neither counts nor the
    // MMD3 flag carry over from the file before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MmdUnloadAllDataSets();
        CMatDatenSatz* set = NewSet("DNRM");
        // Kept for the whole case, so any prompt the import raises goes to the script and not to a
        // dialog.
        CPromptScript script;
        CDnImportReader reader;
        EXPECT_TRUE(reader.Import(CString(dn + c.file), c.dos));
        EXPECT_FALSE(reader.HadErrors());
        EXPECT_EQ(reader.Version(), c.version);
        const CDnImportReader::Counts& n = reader.GetCounts();
        EXPECT_EQ(n.articles, c.articles);
        EXPECT_EQ(n.prices, c.prices);
        EXPECT_EQ(n.texts, c.texts);
        EXPECT_EQ(n.groups, c.groups);
        EXPECT_EQ(n.skippedChanges, 0);
        EXPECT_EQ(n.unreadable, 0);
        // Joins the uncounted types as "count letter", comma separated, in the map's order. One K
        // record and ten P records give "1 K, 10 P", which is compared with the case's string as
        // written.
        std::string others;
        for (const auto& [type, count] : n.otherTypes)
            others += (others.empty() ? "" : ", ") + std::to_string(count) + " " + char(type);
        EXPECT_EQ(others, c.otherTypes);
        // Nothing is wrong with these files: the only message is the one naming the types not taken.
        EXPECT_EQ(reader.Messages().size(), others.empty() ? 0u : 1u);
        // Only the v4 file with empty lines and invalid tags expects the flag set; the other five
        // expect it clear.
        EXPECT_EQ(set->m_bMMD3, c.mmd3);
    }

    // One fixture in full: texts in the DOS character set, prices, units, groups and the long text.
    MmdUnloadAllDataSets();
    NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(dn + "v4_with_texts.001"), true));
    // One tab-separated line per article. The columns are number, both short-text lines, unit,
    // price unit, price, main group/group, rebate group and the start of the long text.
    EXPECT_EQ(MatDumpArticles(MmdCurrentSet()).ToUtf8(),
              "100033152\tDIS-AM 20 BUS\tInfrarot-Bewegungsmelder\tSt.\t1\t280.00\t004/004.050\t06\t"
              "Der DIS-AM 20/60 Infrarot-Melder kann\n"
              "100033162\tDIS-AM 60 BUS\tInfrarot-Bewegungsmelder\tSt.\t1\t285.00\t004/004.050\t06\t"
              "Der DIS-AM 20/60 Infrarot-Melder kann\n");
    CString longText = Text(u"DATANORM_T", u"TNT6841");
    // The long text is made of many text lines joined with CRLF; both checks look for a break
    // inside it.
    EXPECT_NE(longText.Find(u"geschlossenen Räumen verwendet werden.\r\nDie Ausführung"), -1) << longText.ToUtf8();
    EXPECT_NE(longText.Find(u"\r\nÜberwachung von Korridoren"), -1);
    // The joined long text must not end with a trailing CRLF.
    EXPECT_EQ(longText.Right(2) == u"\r\n", false);
    EXPECT_EQ(Text(u"StringTable", u"DATANORM_DATUM"), u"12082025");
    EXPECT_EQ(Text(u"StringTable", u"WAEHRUNG"), u"EUR");
    // Field 6 of ArtikelInfo2 is the text mode that MmdGetArticleText follows, as the text-mode
    // test shows; this article is filed with mode 40.
    EXPECT_EQ(Int(u"ArtikelInfo2", u"100033152", 6), 40);

    // Version 5 with its units translated and both group levels.
    MmdUnloadAllDataSets();
    NewSet("DNRM");
    CDnImportReader v5;
    ASSERT_TRUE(v5.Import(CString(dn + "v5_first_texts_then_products.001"), true));
    // The two short-text lines of a v5 article are filed as one string joined by CRLF.
    EXPECT_EQ(Text(u"KurzText", u"WPW"), u"aP-Sockel IP 65 reinweiß\r\nfür adressierbare Alarmgeber Serie NFXI");
    EXPECT_FLOAT_EQ(Float(u"Preis", u"020-568-Z"), 1081.10f);
    EXPECT_EQ(HandleField(u"ArtikelInfo1", u"WPW", 2), u"Stck");
    EXPECT_EQ(HandleField(u"ArtikelInfo1", u"WPW", 3), u"NBM");
    MMDTABLE group = nullptr;
    // The goods groups are nested as main group, then group: the table named HWG_HLS holds a
    // sub-table WG_NBM.
    ASSERT_EQ(MmdOpenTable(group, nullptr, u"HauptWarenGruppen.HWG_HLS.WG_NBM"), MMD_OK);
    EXPECT_EQ(MmdGetCount(group, 0), 4);
    EXPECT_EQ(Text(u"DATANORM_T", u"TWPW"),
              u"aP-Sockel IP 65 reinweiß\r\nfür adressierbare Alarmgeber Serie NFXI\r\nErmöglicht eine "
              u"aP-Verdrahtung in IP 65.\r\nTechnische Daten:\r\nFarbe          reinweiß, ähnlich RAL9010");
    EXPECT_EQ(Text(u"StringTable", u"DATANORM_DATUM"), u"06042020");
}

// MmdImportDatanorm is given only X.001 and also reads the group file X.WRG and the rebate file
// x.rab beside it; x.rab is found although its name is written in lower case. The article's rebate
// group and group must then resolve to what those files define, and no prompt may be shown.
TEST_F(Datanorm, ADeliveryReadsItsGroupsAndDiscountsFirst)
{
    Write("X.WRG", V4("010125") + "S;;04;Heizung;;;\r\nS;;04;;04.1;Kessel;\r\n");
    Write("x.rab", V4("010125") + "R;N;RG1;1;1500;Rabatt 15;\r\nR;N;RG2;2;750;Multi;\r\n");
    std::string main = Write("X.001", V4("010125") + "A;N;K1;00;Kessel;;1;0;PCE;100000;RG1;04;;\r\n"
                                                     "B;N;K1; ; ; ;0;0;0; ; ;04.1;0;1; ; ;\r\n");
    CMatDatenSatz* set = NewSet("DNRM");
    CPromptScript script;
    // A result of MMD_OK together with an empty script means the import succeeded without any
    // message shown.
    EXPECT_EQ(MmdImportDatanorm(set->DataSetHandle(), CString(main), 0), MMD_OK);
    EXPECT_TRUE(script.Texts().empty());
    EXPECT_EQ(Text(u"StringTable", u"HWG_04"), u"Heizung");
    EXPECT_EQ(Text(u"StringTable", u"WG_04.1"), u"Kessel");
    // The expected factors follow from the rebate records. RG1 has kind 1 and value 1500, which
    // gives 1 - 15.00 % = 0.85. RG2 has kind 2 and value 750, which is filed as the multiplier
    // 0.75.
    EXPECT_FLOAT_EQ(Float(u"Rabattgruppen", u"RG1", 0, 1), 0.85f);
    EXPECT_FLOAT_EQ(Float(u"Rabattgruppen", u"RG2", 0, 1), 0.75f);
    EXPECT_EQ(Text(u"Rabattgruppen", u"RG2", 2), u"Multi");
    // The price field 100000 is in hundredths and shows as 1000.00, and the unit PCE is filed as
    // "Stck". The group "04/04.1" comes from the article's main group and from the group in its B
    // record.
    EXPECT_EQ(MatDumpArticles(set).ToUtf8(), "K1\tKessel\t\tStck\t1\t1000.00\t04/04.1\tRG1\t\n");
}

TEST_F(Datanorm, RecordsOfEveryKind)
{
    // The header date 311299 is filed as 31121999 at 640. The ART1 record links long text TK1,
    // which is built from two T records of three lines in all.
    std::string v4 = V4("311299") + "A;N;ART1;40;Rohr;DN 25;1;2;MTR;12345;RG;HG;TK1;\r\n"
                                    "T;N;TK1;;1;;erste Zeile   ;2;;zweite;\r\n"
                                    "T;N;TK1;;3;;dritte;;;;\r\n"
                                    "E;N;EK;;1;;Maß $$$ mm;;;;\r\n"
                                    "D;N;ART1;01;E;EK;25;;\r\n"
                                    "C;N;ARBEIT-1;ART1;2;3;1500;\r\n"
                                    "G;N;ART1;01;;bild;TIF;Ansicht;\r\n"
                                    "A;A;ART2;00;geändert;;1;0;ST;100;;;;\r\n"
                                    "A;L;ART3;00;gelöscht;;1;0;ST;100;;;;\r\n";
    NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("r.001", v4)), false));
    EXPECT_EQ(Text(u"StringTable", u"DATANORM_DATUM"), u"31121999");
    // The two short-text fields of the A record, joined by CRLF.
    EXPECT_EQ(Text(u"KurzText", u"ART1"), u"Rohr\r\nDN 25");
    // The price field 12345 is read in hundredths.
    EXPECT_FLOAT_EQ(Float(u"Preis", u"ART1"), 123.45f);
    EXPECT_EQ(Int(u"ArtikelInfo1", u"ART1", 1), 100) << "price unit code 2 means per 100";
    // The unit MTR is filed as a handle named "m".
    EXPECT_EQ(HandleField(u"ArtikelInfo1", u"ART1", 2), u"m");
    // Trailing spaces of "erste Zeile   " are dropped, and the text lines numbered 1 to 3 are
    // joined in order by CRLF.
    EXPECT_EQ(Text(u"DATANORM_T", u"TK1"), u"erste Zeile\r\nzweite\r\ndritte");
    EXPECT_FLOAT_EQ(Float(u"MontageZeit", u"ART1"), 90.0f);
    // The G record's file name and file type are joined with a dot in field 0; its caption goes to
    // field 1.
    EXPECT_EQ(Text(u"GRAFIK1A", u"ART1"), u"bild.TIF");
    EXPECT_EQ(Text(u"GRAFIK1A", u"ART1", 1), u"Ansicht");
    // The dimension row fills the "$" of its text block from the record's text.
    CString full;
    EXPECT_EQ(MmdGetArticleText(full, MmdFindHandle(u"ART1")), MMD_OK);
    // "$$$" is three characters wide and the value "25" is left-aligned in that width as "25 ".
    // With the space already before "mm", this gives "Maß 25  mm".
    EXPECT_EQ(full, u"Rohr\r\nDN 25\r\nerste Zeile\r\nzweite\r\ndritte\r\nMaß 25  mm");
    // Changes and deletions are not applied, but counted and named.
    EXPECT_EQ(MmdFindHandle(u"ART2"), 0u);
    EXPECT_EQ(reader.GetCounts().skippedChanges, 2);
    ASSERT_FALSE(reader.Messages().empty());
    // The last message names each skipped record by its mode letter and key.
    EXPECT_NE(reader.Messages().back().Find(u"A ART2, A ART3"), -1) << reader.Messages().back().ToUtf8();

    MmdUnloadAllDataSets();
    NewSet("DNRM");
    CDnImportReader five;
    // Version 5 header: the date comes as YYYYMMDD and is filed as DDMMYYYY at 665. The two info
    // fields are each filed with a CRLF after them at 666, and the field after them is the
    // manufacturer abbreviation.
    ASSERT_TRUE(five.Import(CString(Write("r5.001", "V;050;A;20050101;EUR;Info 1;Info 2;Kurz;\r\n"
                                                    "C;N;ARBS;X1;2;3;1500;Montage;\r\n")),
                            false));
    EXPECT_EQ(Text(u"StringTable", u"DATANORM_DATUM"), u"01012005");
    EXPECT_EQ(Text(u"StringTable", u"DATANORM_INFO"), u"Info 1\r\nInfo 2\r\n");
    EXPECT_EQ(Text(u"StringTable", u"HERSTELLERKURZEL"), u"Kurz");
    // Field 1 of the v5 time record is the text "Montage", filed as a handle.
    EXPECT_EQ(HandleField(u"MontageZeit", u"X1", 1), u"Montage");
}

TEST_F(Datanorm, OverlongFieldsAreCutWithoutSpillingAndInexactPricesAreNamed)
{
    // 200 characters in the first short-text field, more than that field holds.
    std::string longText(200, 'x');
    std::string file = V4("010125") + "A;N;ART1;00;" + longText + ";zwei;1;0;ST;99999999;;;;\r\n";
    NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("l.001", file)), false));
    // The field is cut at 128 characters and the second short-text field still reads "zwei". The
    // cut text therefore did not run into the next field.
    EXPECT_EQ(Text(u"KurzText", u"ART1"), CString(std::string(128, 'x')) + u"\r\nzwei");
    // Field 0 of ArtikelInfo1 still holds the 1 from the field that follows "zwei", so the fields
    // after the long one were not shifted.
    EXPECT_EQ(Int(u"ArtikelInfo1", u"ART1", 0), 1);
    ASSERT_EQ(reader.Messages().size(), 1u);
    // The price 99999999 in hundredths is named in the message as 999999,99, with a German decimal
    // comma. The message is a note, not an error, as 682 checks.
    EXPECT_NE(reader.Messages()[0].Find(u"999999,99"), -1) << reader.Messages()[0].ToUtf8();
    EXPECT_FALSE(reader.HadErrors());
}

TEST_F(Datanorm, CharacterSetIsTheFilesOwn)
{
    // The short text "Größe" in UTF-8. The cases below give the same word in CP1252 and in CP850
    // bytes, with the dos flag saying which one the caller expects.
    const std::string body = "A;N;A1;00;Gr\xC3\xB6\xC3\x9F"
                             "e;;1;0;ST;100;;;;\r\n"; // UTF-8
    struct Case
    {
        const char* name;
        std::string bytes;
        bool dos;
        const char16_t* text;
        bool mmd3;
        const char16_t* language;
    } cases[] = {
        {"utf8", V4("010125") + body, false, u"Größe", true, u"DE"},
        {"utf8-english-ui", V4("010125") + body, false, u"Größe", true, u"EN"},
        {"cp1252",
         V4("010125") + "A;N;A1;00;Gr\xF6\xDF"
                        "e;;1;0;ST;100;;;;\r\n",
         false, u"Größe", false, u"DE"},
        {"cp850",
         V4("010125") + "A;N;A1;00;Gr\x94\xE1"
                        "e;;1;0;ST;100;;;;\r\n",
         true, u"Größe", false, u"DE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmdUnloadAllDataSets();
        // The language is set before the set is created. With a language other than DE, the short
        // texts go to a sub-table of KurzText named after it, which 718-720 open.
        CTranslationManager::GetInstance()->SetLanguage(c.language);
        CMatDatenSatz* set = NewSet("DNRM");
        CDnImportReader reader;
        ASSERT_TRUE(reader.Import(CString(Write(std::string(c.name) + ".001", c.bytes)), c.dos));
        MMDTABLE t = nullptr;
        ASSERT_EQ(MmdOpenTable(t, nullptr, u"KurzText"), MMD_OK);
        if (CString(c.language) != u"DE") {
            ASSERT_EQ(MmdOpenTable(t, t, c.language), MMD_OK) << "texts go to the language's sub-table";
        }
        CString text;
        EXPECT_EQ(MmdGetString(text, t, MmdFindHandle(u"A1"), 0, 0), MMD_OK);
        EXPECT_EQ(text, c.text);
        // Only the UTF-8 cases expect the set switched to MMD3; the 8-bit code pages leave it off.
        EXPECT_EQ(set->m_bMMD3, c.mmd3);
    }
    // Set back to DE so that later tests read texts from the parent table.
    CTranslationManager::GetInstance()->SetLanguage(u"DE");

    // A UTF-16 file reads the same and switches the set to MMD3.
    std::string utf16 = "\xFF\xFE";
    // Builds UTF-16LE after the FF FE byte order mark by splitting each char16_t into its low byte
    // and then its high byte. "Ω" lies outside both 8-bit sets, so it can only arrive through
    // UTF-16.
    for (char16_t ch : CString(V4("010125") + "A;N;A1;00;").str() + u"Ωmega;;1;0;ST;100;;;;\r\n") {
        utf16.push_back(static_cast<char>(ch & 0xFF));
        utf16.push_back(static_cast<char>(ch >> 8));
    }
    MmdUnloadAllDataSets();
    CMatDatenSatz* set = NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("u16.001", utf16)), false));
    EXPECT_EQ(Text(u"KurzText", u"A1"), u"Ωmega");
    EXPECT_TRUE(set->m_bMMD3);
}

TEST_F(Datanorm, FilesWithoutAReadableArticleAreRefusedAndTheDataSetStaysAsItWas)
{
    // 1536 KiB of spaces after a valid header, larger than the 1 MB limit that 745 sets.
    const std::string large = Write("large.001", V4("010125") + std::string(1536 * 1024, ' ') + "\r\n");
    // Sets the import size limit in the registry to 1, which the "too-large" case expects to be
    // reported as 1 MB. The value is deleted at 787 so that other tests use the default limit.
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, kMatImportLimitKey, kMatImportLimitValue, 1));
    struct Case
    {
        const char* name;
        std::string bytes;
        const char16_t* message;
        std::string path; // instead of a file of the bytes
    } cases[] = {
        {"no-v", "A;N;A1;00;Text;;1;0;ST;100;;;;\r\n", u"Keine Datanorm Datei!", ""},
        {"empty", "", u"Keine Datanorm Datei!", ""},
        {"version3", "V 010199Preisliste\r\nA;N;A1\r\n", u"ist keine DATANORM-Lieferung der Version 4 oder 5", ""},
        {"no-delivery", "Vertrag \u00fcber Lieferungen\r\n", u"keine DATANORM-Lieferung der Version 4 oder 5 (ihre erste Zeile", ""},
        {"bad-price", V4("010125") + "A;N;A1;00;Text;;1;0;ST;1x0;;;;\r\n", u"ist keine Zahl", ""},
        {"every-article-cut", V4("010125") + "T;N;TK;;1;;Text;;;;\r\nA;N;A1;00;Te\r\nA;N;A2;00;\r\n",
         u"keinen lesbaren Artikelsatz", ""},
        {"groups-broken", V4("010125") + "S;;;ohne Schlüssel;;;\r\n", u"keinen lesbaren Artikelsatz", ""},
        // One text of two lines, and that cannot be read: nothing of the file can be.
        {"text-broken", V4("010125") + "T;N;TK;;x;;eins;;;;\r\nT;N;TK;;2;;zwei;;;;\r\n", u"keinen lesbaren Artikelsatz", ""},
        {"folder", "", u"ist ein Ordner", m_dir},
        {"device", "", u"keine gewöhnliche Datei", "/dev/zero"},
        {"too-large", "", u"größer als 1 MB", large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmdUnloadAllDataSets();
        CMatDatenSatz* set = NewSet("DNRM");
        // Before each import the set gets a table of its own with one row. The modified flag is
        // cleared and the dump of all tables and the name count are taken. A refused file must
        // leave all of these exactly as they were.
        MMDTABLE keep = MmdCreateTable(nullptr, u"Eigene", MK_STRING, 1);
        MmdSetString(u"bleibt", keep, MmdCreateHandle(u"k"), 0, 0);
        set->m_bModified = false;
        CString before = MatDumpTables(set);
        size_t names = set->NameCount();

        CPromptScript script;
        // Cases with a path import that path directly, such as the scratch folder, /dev/zero or
        // the large file; the others import a file written from their bytes.
        const std::string path = c.path.empty() ? Write(std::string(c.name) + ".001", c.bytes) : c.path;
        // Every refusal returns MMD_E_FILE and shows one summary. That summary holds the case's
        // reason and the word "fehlgeschlagen".
        EXPECT_EQ(MmdImportDatanorm(set->DataSetHandle(), CString(path), 0), MMD_E_FILE);
        ASSERT_EQ(script.Texts().size(), 1u) << "one summary";
        EXPECT_NE(script.Texts()[0].Find(c.message), -1) << script.Texts()[0].ToUtf8();
        EXPECT_NE(script.Texts()[0].Find(u"fehlgeschlagen"), -1);
        EXPECT_EQ(MatDumpTables(set), before);
        EXPECT_EQ(set->NameCount(), names);
        EXPECT_FALSE(set->m_bModified);
    }
    CRegistry::DeleteValue(HKEY_CURRENT_USER, kMatImportLimitKey, kMatImportLimitValue);
}

TEST_F(Datanorm, ARealDeliveryKeepsEveryGoodArticleAndNamesTheRest)
{
    // Version 5 as manufacturers send it: a closing record, a BEL in a text, scale-price records, a record with a
    // bad number, a cut one and a line of stray bytes in between.
    const std::string a = "A;N;";
    // The trailing numbers are the delivery's own line numbers, which the messages at 815 quote.
    const std::string file = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"                            // 1
                             + a + "ART1;Rohr\aDN 20;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;T1;;;;;;\r\n" // 2
                             + "T;N;T1;1;01;Langtext mit\x07Glocke;\r\n"                                // 3
                             + "Z;N;ART1;10;1100;\r\nZ;N;ART1;50;1000;\r\n"                             // 4, 5
                             + a + "ART2;Bogen;;STK;1;1;12x4;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"        // 6
                             + a + "ART3;Muffe;\r\n"                                                   // 7
                             + std::string("\x01\x02\xFF\x10", 4) + "\r\n"                             // 8
                             + a + "ART4;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"         // 9
                             + "E;9;Testwerk Export;\r\n";                                             // 10
    CMatDatenSatz* set = NewSet("DNRM");
    MMDTABLE keep = MmdCreateTable(nullptr, u"Eigene", MK_STRING, 1);
    MmdSetString(u"bleibt", keep, MmdCreateHandle(u"k"), 0, 0);
    CPromptScript script;
    EXPECT_EQ(MmdImportDatanorm(set->DataSetHandle(), CString(Write("real.001", file)), 0), MMD_OK);
    EXPECT_EQ(Text(u"Eigene", u"k"), u"bleibt") << "what the data set held stays";
    // ART1's BEL becomes a space in "Rohr DN 20" and in the long text, and MTR becomes "m". ART2,
    // with its bad price, and ART3, cut short, are not filed. ART4's price 300 in hundredths shows
    // as 3.00.
    EXPECT_EQ(MatDumpArticles(set).ToUtf8(), "ART1\tRohr DN 20\tverzinkt\tm\t1\t12.50\tHG/WG\tRG1\tLangtext mit Glocke\n"
                                             "ART4\tKappe\t\tSTK\t1\t3.00\tHG/WG\tRG1\t\n");
    ASSERT_EQ(script.Texts().size(), 1u) << "one summary";
    const CString summary = script.Texts()[0];
    // What was read comes first, in the words of mattool's line: two articles, one text, three records skipped.
    for (const char16_t* part : {u"DATANORM-Import:\nDATANORM 5: 2 Artikel, 2 Preise, 1 Text, 0 Warengruppen, "
                                 u"0 Rabattgruppen, 0 Zeitwerte, 0 Bilder, 0 Änderungssätze nicht angewandt, 3 unlesbare "
                                 u"Sätze übersprungen.\n",
                                 u"Zeile 2: 5 Steuerzeichen", u"Zeile 6: der Preis \"12x4\"",
                                 u"Zeile 7: Artikelsatz unvollständig (5 von 9 Feldern)",
                                 u"Zeile 8: die Zeile beginnt mit keiner Satzart",
                                 u"3 Sätze konnten nicht gelesen werden", u"nicht übernommen: 2 Z"})
        EXPECT_NE(summary.Find(part), -1) << CString(part).ToUtf8() << "\n" << summary.ToUtf8();
    // The closing record's 9 equals the nine lines before it, so it is not reported.
    EXPECT_EQ(summary.Find(u"Abschlusssatz"), -1) << "the count of the closing record fits";

    MmdUnloadAllDataSets();
    NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("real.001", file)), false));
    // Importing the same file through CDnImportReader exposes the counts behind the summary above.
    const CDnImportReader::Counts& n = reader.GetCounts();
    EXPECT_EQ(n.articles, 2);
    EXPECT_EQ(n.unreadable, 3);
    EXPECT_EQ(n.controlChars, 5); // the BELs of lines 2 and 3, three in line 8
    EXPECT_EQ(n.otherTypes.at(u'Z'), 2);
    EXPECT_FALSE(reader.HadErrors());
}

TEST_F(Datanorm, ARecordLongerThanAnyRealOneIsNamedAndTheRestFiled)
{
    // One article record lengthened to 8 MB in its short text: named with its line like a record that cannot be
    // read; the articles before and after it are filed.
    const std::string a = "A;N;";
    // ART2's short text is 8u << 20 = 8 388 608 'L' characters. Only that line is skipped: ART1
    // before it and ART3 after it are filed.
    const std::string file = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                             + a + "ART1;Rohr;;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                             + a + "ART2;" + std::string(8u << 20, 'L') + ";;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                             + a + "ART3;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    CMatDatenSatz* set = NewSet("DNRM");
    CPromptScript script;
    EXPECT_EQ(MmdImportDatanorm(set->DataSetHandle(), CString(Write("long.001", file)), 0), MMD_OK);
    EXPECT_EQ(MatDumpArticles(set).ToUtf8(), "ART1\tRohr\t\tm\t1\t12.50\tHG/WG\tRG1\t\n"
                                             "ART3\tKappe\t\tSTK\t1\t3.00\tHG/WG\tRG1\t\n");
    ASSERT_EQ(script.Texts().size(), 1u) << "one summary";
    const CString summary = script.Texts()[0];
    for (const char16_t* part : {u"Zeile 3: die Zeile ist länger als 65536 Zeichen, Satz übergangen",
                                 u"1 Sätze konnten nicht gelesen werden"})
        EXPECT_NE(summary.Find(part), -1) << CString(part).ToUtf8() << "\n" << summary.ToUtf8();
}

TEST_F(Datanorm, ADeliveryIsReadInTheCodePageItsUmlautsShow)
{
    // Umlauts, "ß" and "Ø" as a DOS delivery has them, as a Windows one has them, and a file without any.
    const std::string dos = V4("010125") + "A;N;A1;00;WG_Zubeh\x94r \x9D 20;m\x94gl. Gr\x94\xE1"
                                           "e;1;0;ST;100;;;;\r\n";
    const std::string windows = V4("010125") + "A;N;A1;00;WG_Zubeh\xF6r \xD8 20;m\xF6gl. Gr\xF6\xDF"
                                               "e;1;0;ST;100;;;;\r\n";
    const std::string plain = V4("010125") + "A;N;A1;00;WG_Zubehoer;;1;0;ST;100;;;;\r\n";
    // A DOS "ü", a byte the Windows set gives no character.
    const std::string green = V4("010125") + "A;N;A1;00;Schelle gr\x81n;;1;0;ST;100;;;;\r\n";
    const struct
    {
        const char* name;
        const std::string& bytes;
        // The code page MatFileCodePage reports for the file; 0 for the file without any byte
        // above 127.
        UINT shown;
        // The code page the caller asks the reader to use; Auto takes the one MatFileCodePage
        // detects.
        CDnImportReader::ECodePage chosen;
        const char16_t* text;    // the short text as filed
        const char16_t* warning; // null: none
    } cases[] = {
        {"dos-auto", dos, 850, CDnImportReader::ECodePage::Auto, u"WG_Zubehör Ø 20\r\nmögl. Größe", nullptr},
        {"win-auto", windows, 1252, CDnImportReader::ECodePage::Auto, u"WG_Zubehör Ø 20\r\nmögl. Größe", nullptr},
        {"plain-auto", plain, 0, CDnImportReader::ECodePage::Auto, u"WG_Zubehoer", nullptr},
        {"dos-as-dos", dos, 850, CDnImportReader::ECodePage::Dos, u"WG_Zubehör Ø 20\r\nmögl. Größe", nullptr},
        // The user chose the other code page: read so, with one warning that names the file and a word.
        {"dos-as-windows", dos, 850, CDnImportReader::ECodePage::Windows, nullptr,
         u"ist im DOS-Zeichensatz geschrieben (\"WG_Zubehör\"), wird aber wie gewählt im Windows-Zeichensatz "
         u"gelesen (\"WG_Zubeh\u201dr\")"},
        {"win-as-dos", windows, 1252, CDnImportReader::ECodePage::Dos, nullptr,
         u"ist im Windows-Zeichensatz geschrieben (\"WG_Zubehör\")"},
        {"green-as-windows", green, 850, CDnImportReader::ECodePage::Windows, nullptr,
         u"ist im DOS-Zeichensatz geschrieben (\"grün\"), wird aber wie gewählt im Windows-Zeichensatz gelesen "
         u"(\"gr\uFFFDn\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MmdUnloadAllDataSets();
        NewSet("DNRM");
        const std::string path = Write(std::string(c.name) + ".001", c.bytes);
        CString example;
        // Besides the code page, the call fills example with a word from the file; that word
        // appears in the warnings below.
        EXPECT_EQ(MatFileCodePage(CString::FromUtf8(path), example), c.shown);
        CDnImportReader reader;
        // This overload takes the chosen code page instead of the dos flag that the other tests
        // pass.
        ASSERT_TRUE(reader.Import(CString::FromUtf8(path), c.chosen));
        if (c.text) {
            EXPECT_EQ(Text(u"KurzText", u"A1"), c.text);
        }
        CString all;
        for (const CString& m : reader.Messages())
            all += m + u"\n";
        if (c.warning) {
            EXPECT_EQ(reader.Messages().size(), 1u) << all.ToUtf8();
            EXPECT_NE(all.Find(c.warning), -1) << all.ToUtf8();
            // The single warning begins with "Die Datei", the file name and "ist", so the user can
            // tell which file of a delivery it concerns.
            EXPECT_NE(all.Find(CString(u"Die Datei ") + CString::FromUtf8(c.name) + u".001 ist"), -1) << all.ToUtf8();
        } else {
            EXPECT_TRUE(reader.Messages().empty()) << all.ToUtf8();
        }
    }
}

TEST_F(Datanorm, ChangeRecordsNameEachKeyOnceWithTheArticlesLeftOut)
{
    // A text of ten lines and an article with its price record, all to be changed: named once each, and counted.
    std::string file = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n";
    file += "A;N;ART1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    for (int i = 1; i <= 10; ++i)
        file += "T;A;T122000;" + std::to_string(i) + ";Zeile " + std::to_string(i) + ";\r\n";
    file += "A;A;ALT1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    file += "A;L;ALT2;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("changes.001", file)), false));
    EXPECT_EQ(reader.GetCounts().skippedChanges, 12);
    CString all;
    for (const CString& m : reader.Messages())
        all += m + u"\n";
    EXPECT_NE(all.Find(u"12 Änderungs- oder Löschsätze (Kennzeichen A oder L) wurden nicht übernommen, für 2 Artikel "
                       u"und 1 Texte: T T122000, A ALT1, A ALT2"),
              -1)
        << all.ToUtf8();
    // The key must not be listed twice, even though ten of its records were skipped.
    EXPECT_EQ(all.Find(u"T T122000, T T122000"), -1) << all.ToUtf8();
}

TEST_F(Datanorm, ManySkippedRecordsAreCountedNotEachNamed)
{
    // Thousands of scale prices, hundreds of records that cannot be read, change records and records of an unknown
    // mode: the first few of each are named with their line, the rest only counted.
    std::string file = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n";
    file += "A;N;ART1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    // File lines follow from the loops: header 1, ART1 2, Z records 3 to 5002, cut records 5003 to
    // 5302, change records 5303 to 5342, mode-Q records 5343 to 5372.
    for (int i = 0; i < 5000; ++i)
        file += "Z;N;ART1;" + std::to_string(10 + i) + ";1100;\r\n";
    for (int i = 0; i < 300; ++i)
        file += "A;N;KURZ" + std::to_string(i) + ";Kappe;\r\n";
    for (int i = 0; i < 40; ++i)
        file += "A;A;ALT" + std::to_string(i) + ";Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    for (int i = 0; i < 30; ++i)
        file += "A;Q;ART1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("many.001", file)), false));
    const CDnImportReader::Counts& n = reader.GetCounts();
    EXPECT_EQ(n.articles, 1);
    EXPECT_EQ(n.unreadable, 300);
    EXPECT_EQ(n.skippedChanges, 40);
    EXPECT_EQ(n.otherTypes.at(u'Z'), 5000);
    CString all;
    for (const CString& m : reader.Messages())
        all += m + u"\n";
    EXPECT_LE(reader.Messages().size(), 50u) << all.ToUtf8();
    for (const char16_t* part : {u"Zeile 5003: Artikelsatz unvollständig", u"300 Sätze konnten nicht gelesen werden",
                                 u"40 Änderungs- oder Löschsätze", u"A ALT0, A ALT1", u"A ALT9, ...",
                                 u"Zeile 5343: unbekanntes Satzkennzeichen Q", u"10 weitere Hinweise",
                                 u"5000 Z"})
        EXPECT_NE(all.Find(part), -1) << CString(part).ToUtf8() << "\n" << all.ToUtf8();
    // ALT10 is the eleventh change key and is left out of the list.
    EXPECT_EQ(all.Find(u"A ALT10"), -1);
    EXPECT_EQ(all.Find(u"Zeile 5023:"), -1) << "the 21st unreadable record is only counted";
}

TEST_F(Datanorm, ClosingRecordAndCutLastRecordAreNamed)
{
    const std::string head = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n";
    // The same article key A1 each time, so repeating it still gives one article; a second one
    // exists only where a case writes A2.
    const std::string art = "A;N;A1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        int articles;
        const char16_t* message; // null: no message
    } cases[] = {
        // The closing record's count may or may not count the header and itself.
        {"count-fits", head + art + art + "E;2;X;\r\n", 1, nullptr},
        {"count-with-header-and-end", head + art + art + "E;4;X;\r\n", 1, nullptr},
        {"count-differs", head + art + "E;120;X;\r\n", 1, u"Zeile 3: der Abschlusssatz nennt 120 Sätze, gelesen wurden 1."},
        // Lines read together (the text lines of one key) count one by one.
        {"count-with-text-lines",
         head + art + "T;N;T1;1;01;eins;\r\nT;N;T1;1;02;zwei;\r\n\r\nT;N;T1;1;03;drei;\r\nE;7;X;\r\n", 1,
         u"Zeile 7: der Abschlusssatz nennt 7 Sätze, gelesen wurden 4."},
        {"cut-text-line", head + art + "T;N;T1;1;01;eins;\r\nT;N;T1;1;02;zw", 1,
         u"Zeile 4: der letzte Satz der Datei ist unvollständig"},
        // An "E" record without a count is a text record, as the version reads it.
        {"text-record-e", head + art + "E;N;T9;1;01;Text;\r\n", 1, nullptr},
        // The delivery ends without a line end: complete with its ";" or cut.
        {"last-line-complete", head + art + art.substr(0, art.size() - 2), 1, nullptr},
        {"cut-in-a-field", head + art + "A;N;A2;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;Zus", 2,
         u"Zeile 3: der letzte Satz der Datei ist unvollständig"},
        {"cut-short", head + art + "A;N;A2;Kap", 1, u"Zeile 3: der letzte Satz der Datei ist unvollständig"},
        {"cut-short-with-line-end", head + art + "A;N;A2;Kap\r\n", 1,
         u"Zeile 3: der letzte Satz der Datei ist unvollständig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmdUnloadAllDataSets();
        NewSet("DNRM");
        CDnImportReader reader;
        EXPECT_TRUE(reader.Import(CString(Write(std::string(c.name) + ".001", c.bytes)), false));
        // Checks that A2 is filed exactly when the case expects two articles. A last line cut
        // inside a trailing field is still filed, while a line cut in its first fields is not.
        EXPECT_EQ(MmdFindHandle(u"A2") != 0, c.articles == 2);
        CString all;
        for (const CString& m : reader.Messages())
            all += m + u"\n";
        // Cases without a message must produce no message at all, not only not this one.
        if (!c.message)
            EXPECT_TRUE(all.IsEmpty()) << all.ToUtf8();
        else
            EXPECT_NE(all.Find(c.message), -1) << all.ToUtf8();
    }
}

TEST_F(Datanorm, AShortOrUnnumberedArticleRecordIsNamedForThatAlone)
{
    // The fields of an article record are read before its shape is judged: a record cut short or without a number
    // is named for that, never also for a number field among what it has.
    struct Case
    {
        const char* name;
        std::string bytes;
        const char16_t* message;
    } cases[] = {
        {"v5", "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
               "A;N;ART1;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
               "A;N;ART2;Muffe;;STK;x;1\r\n"
               "A;N;;Bogen;;STK;y;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n",
         u"Zeile 3: Artikelsatz unvollständig (8 von 9 Feldern)\nZeile 4: Artikelsatz ohne Artikelnummer\n"},
        {"v4", V4("010125") + "A;N;ART1;00;Kappe;;1;0;STK;300;RG1;HG;;\r\n"
                              "A;N;ART2;4x;Muffe;;1\r\n"
                              "A;N; ;4y;Bogen;;1;0;STK;300;RG1;HG;;\r\n",
         u"Zeile 3: Artikelsatz unvollständig (7 von 10 Feldern)\nZeile 4: Artikelsatz ohne Artikelnummer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MmdUnloadAllDataSets();
        NewSet("DNRM");
        CDnImportReader reader;
        EXPECT_TRUE(reader.Import(CString(Write(std::string(c.name) + ".001", c.bytes)), false));
        EXPECT_NE(MmdFindHandle(u"ART1"), 0u);
        CString all;
        for (const CString& m : reader.Messages())
            all += m + u"\n";
        // Compared whole, so no other message may appear beside the two named records and the
        // count line.
        EXPECT_EQ(all, CString(c.message) + u"2 Sätze konnten nicht gelesen werden und wurden übergangen.\n");
    }
}

TEST_F(Datanorm, NamesCutOrTrimmedByTheirFieldAreFiledAsReadAfterAnotherArticle)
{
    // Each article follows another, so that its names are looked at ahead of its reading: a number longer than its
    // field, one with a tab around it, and a long-text key longer than its field are filed as their fields read
    // them, and found by those names afterwards.
    const std::string tail = ";;;;;;;;;1;;0;";
    // Each odd name follows another article so that its names are looked at before the record
    // itself is read, as the comment above says. ART1234567890ABCDEF is cut to 15 characters,
    // ART1234567890AB. The tabs around ART2 and the padding around "\tLT2 " are dropped. The
    // 36-character key of ART3 is cut to 32 characters, LT345678901234567890123456789012.
    const std::string file = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                             "A;N;ART0;Kappe;;STK;1;1;100;RG1;HG;WG" + tail + "LT0;;;;;;\r\n"
                             "A;N;ART1234567890ABCDEF;Lang;;STK;1;1;200;RG1;HG;WG" + tail + "LT1;;;;;;\r\n"
                             "A;N;\tART2\t;Tab;;STK;1;1;300;RG1;HG;WG" + tail + "\tLT2 ;;;;;;\r\n"
                             "A;N;ART3;Key;;STK;1;1;400;RG1;HG;WG" + tail +
                             "LT3456789012345678901234567890123456;;;;;;\r\n"
                             "T;N;LT0;1;1;null;\r\nT;N;LT1;1;1;eins;\r\nT;N;LT2;1;1;zwei;\r\n"
                             "T;N;LT34567890123;1;1;drei;\r\n";
    CMatDatenSatz* set = NewSet("DNRM");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("names.001", file)), false));
    // ART3 has no text because the T record's key LT34567890123 is not its cut key. LT1 and LT2
    // are found under the names as filed.
    EXPECT_EQ(MatDumpArticles(set).ToUtf8(), "ART0\tKappe\t\tSTK\t1\t1.00\tHG/WG\tRG1\tnull\n"
                                             "ART1234567890AB\tLang\t\tSTK\t1\t2.00\tHG/WG\tRG1\teins\n"
                                             "ART2\tTab\t\tSTK\t1\t3.00\tHG/WG\tRG1\tzwei\n"
                                             "ART3\tKey\t\tSTK\t1\t4.00\tHG/WG\tRG1\t\n");
    for (const char16_t* name : {u"ART0", u"ART1234567890AB", u"ART2", u"LT2", u"LT345678901234567890123456789012"})
        EXPECT_NE(MmdFindHandle(name), 0u) << CString(name).ToUtf8();
}

// A version-5 dimension record gives its text before the key of the text it links ("D;N;ART;01;T;;TEXTKEY;"):
// the key is kept, and the linked texts show in the article's text, after a save and a reload too. A link to a
// text the file lacks is counted and named, and the article's other texts still show. Version 4 (key before the
// text) reads as before, the outside delivery's dimension lines included.
TEST_F(Datanorm, VersionFiveDimensionRecordsKeepTheirKeysAndTheLinkedTextsShow)
{
    // The three texts come before the articles. VLF-500 links TVLF-500A as its long text and gets
    // two dimension records, the second of which fills "$$$" with 500. VLF-600 links the missing
    // text TFEHLT.
    const std::string v5 = "V;050;A;20240301;EUR;Beispiel GmbH;Preisliste;;;;;;;;;\r\n"
                           "T;N;TVLF-500A;1;01;Volumenstrombegrenzer VLF-500;\r\n"
                           "T;N;TVLF-500B;1;01;Einbaulage beliebig;\r\n"
                           "T;N;TVLF-500C;1;01;Nennweite $$$ mm;\r\n"
                           "A;N;VLF-500;Volumenstrombegrenzer;DN 500;PCE;1;1;12500;NBM;HLS;NBM;;;;;;;;;1;;4;"
                           "TVLF-500A;;;;;;\r\n"
                           "A;N;VLF-600;Volumenstrombegrenzer;DN 600;PCE;1;1;14500;NBM;HLS;NBM;;;;;;;;;1;;4;;;;;;;\r\n"
                           "D;N;VLF-500;01;T;;TVLF-500B;\r\n"
                           "D;N;VLF-500;02;E;500;TVLF-500C;\r\n"
                           "D;N;VLF-600;01;T;;TFEHLT;\r\n"
                           "\x1A";
    NewSet("DNV5");
    CDnImportReader reader;
    ASSERT_TRUE(reader.Import(CString(Write("d5.001", v5)), false));
    EXPECT_EQ(reader.GetCounts().dimensions, 2);
    EXPECT_EQ(reader.GetCounts().unlinked, 1);
    CString messages;
    for (const CString& m : reader.Messages())
        messages += m + u"\n";
    EXPECT_NE(messages.Find(u"1 Maßtextsätze verweisen auf einen Text, den die Datei nicht enthält: Zeile 9 (Artikel "
                            u"VLF-600, Text TFEHLT)"),
              -1)
        << messages.ToUtf8();
    // Reads field 1 of rows 0 to 7 of DATANORM_D for the article and turns each into its key name,
    // or "-" for an empty row. The loop stops at the first row with any other status, so the
    // result lists just the rows that exist.
    auto dimensionKeys = [](const char16_t* article) {
        MMDTABLE t = nullptr;
        CString keys;
        if (MmdOpenTable(t, nullptr, u"DATANORM_D") != MMD_OK)
            return keys;
        for (int r = 0; r < 8; ++r) {
            DWORD key = 0;
            const int st = MmdGetValue(key, t, MmdFindHandle(article), r, 1);
            if (st != MMD_OK && st != MMD_E_EMPTYHANDLE)
                break;
            keys += CString(st == MMD_OK && key ? MmdGetHandleName(key) : u"-") + u" ";
        }
        return keys;
    };
    auto check = [&](const char* when) {
        EXPECT_EQ(dimensionKeys(u"VLF-500"), u"TVLF-500B TVLF-500C ") << when;
        EXPECT_EQ(dimensionKeys(u"VLF-600"), u"TFEHLT ") << when;
        CString full;
        EXPECT_EQ(MmdGetArticleText(full, MmdFindHandle(u"VLF-500")), MMD_OK) << when;
        // Short text, long text, then the linked texts in row order; "$$$" is replaced by "500",
        // which fills all three characters.
        EXPECT_EQ(full, u"Volumenstrombegrenzer\r\nDN 500\r\nVolumenstrombegrenzer VLF-500\r\nEinbaulage "
                        u"beliebig\r\nNennweite 500 mm")
            << when;
        EXPECT_EQ(MmdGetArticleText(full, MmdFindHandle(u"VLF-600")), MMD_OK) << when;
        // VLF-600 shows its short text only, because the text it links is not in the file.
        EXPECT_EQ(full, u"Volumenstrombegrenzer\r\nDN 600") << when;
    };
    check("read");
    const std::string saved = m_dir + "/d5.mmd";
    // Saving and reopening the set must keep the stored keys and the built text, as the second
    // call of check confirms.
    ASSERT_TRUE(MmdCurrentSet()->SaveFile(CString(saved))) << MmdCurrentSet()->m_strError.ToUtf8();
    MmdUnloadAllDataSets();
    ASSERT_TRUE(OpenFile(saved));
    check("saved and read again");

    // Version 4: the key before the text, two groups a line; the outside delivery's "F" lines become one text.
    MmdUnloadAllDataSets();
    NewSet("DNV4");
    CDnImportReader four;
    ASSERT_TRUE(four.Import(CString(Write("d4.001", V4("010124") + "A;N;ART1;40;Rohr;DN 25;1;2;MTR;12345;RG;HG;;\r\n"
                                                                  "E;N;EK;;1;;Maß $$$ mm;;;;\r\n"
                                                                  "D;N;ART1;01;E;EK;25;02;F;;frei;\r\n")),
                            false));
    // In v4 the key comes before the text. Row 0 links EK, while row 1, an F group with an empty
    // key, reads as an empty handle and shows "-".
    EXPECT_EQ(dimensionKeys(u"ART1"), u"EK - ");
    EXPECT_EQ(four.GetCounts().unlinked, 0);
    if (const std::string outside = testsupport::OutsideFixtures(); !outside.empty()) {
        MmdUnloadAllDataSets();
        NewSet("DNO4");
        CDnImportReader real;
        ASSERT_TRUE(real.Import(CString(outside + "/datanorm/v4_products_before_texts.001"), true));
        EXPECT_EQ(real.GetCounts().dimensions, 1);
        EXPECT_EQ(real.GetCounts().unlinked, 0);
        CString full;
        EXPECT_EQ(MmdGetArticleText(full, MmdFindHandle(u"QBMK10208R")), MMD_OK);
        EXPECT_NE(full.Find(u"Installationskabel zur Nachrichten- und\r\nSignalübertragung auf und unter Putz"), -1)
            << full.ToUtf8();
    }
}

TEST_F(Datanorm, ArticleTextFollowsTheTextModeAndTheLanguage)
{
    NewSet("DNRM");
    ASSERT_EQ(MmdCreateStandardTables(), MMD_OK);
    // Article A gets a short text of two lines. LangText links A to key LT, and DATANORM_T holds
    // "Langtext" under LT. The modes below are then written to field 6 of ArtikelInfo2.
    MMDHANDLE a = MmdCreateHandle(u"A"), key = MmdCreateHandle(u"LT");
    MmdSetShortText(u"Zeile 1\r\nZeile 2", a);
    MMDTABLE t = nullptr;
    MmdOpenTable(t, nullptr, u"LangText");
    MmdSetValue(key, t, a, 0, 0);
    MmdOpenTable(t, nullptr, u"DATANORM_T");
    MmdSetString(u"Langtext", t, key, 0, 0);
    MMDTABLE info2 = nullptr;
    MmdOpenTable(info2, nullptr, u"ArtikelInfo2");
    struct Case
    {
        int mode;
        const char16_t* text;
    } cases[] = {
        {1, u"Zeile 2\r\nLangtext\r\n\r\nZeile 2"},
        {2, u"Zeile 1"},
        {4, u"Zeile 1\r\nZeile 2\r\nLangtext"},
        {40, u"Zeile 1\r\nZeile 2\r\nLangtext"},
        {5, u"Zeile 1\r\nZeile 2"},
        {60, u"Zeile 1\r\nZeile 2\r\nLangtext"},
        {3, u"Langtext"},
    };
    // The same article is read under each mode in turn. Modes 4, 40 and 60 give the same result,
    // while 5 leaves out the long text.
    for (const Case& c : cases) {
        MmdSetValue(c.mode, info2, a, 0, 6);
        CString text;
        EXPECT_EQ(MmdGetArticleText(text, a), MMD_OK);
        EXPECT_EQ(text, c.text) << c.mode;
    }
    // A language sub-table that lacks the article leaves the parent's text to answer.
    MMDTABLE shortTexts = nullptr;
    MmdOpenTable(shortTexts, nullptr, u"KurzText");
    // The EN sub-table is created empty, so it has no entry for A.
    MmdCreateTable(shortTexts, u"EN", MK_STRING, 1);
    CTranslationManager::GetInstance()->SetLanguage(u"EN");
    CString text;
    EXPECT_EQ(MmdGetShortText(text, a), MMD_OK);
    EXPECT_EQ(text, u"Zeile 1\r\nZeile 2");
    CTranslationManager::GetInstance()->SetLanguage(u"DE");
}

} // namespace

namespace {

using ArticleData = MatStoreTest;

TEST_F(ArticleData, PicturesFilesNamesAndTexts)
{
    std::string root = Dir();
    std::filesystem::create_directories(root + "/sets");
    std::filesystem::create_directories(root + "/BMP/DE");
    std::filesystem::create_directories(root + "/Docs");
    CMatDatenSatz* set = NewSet("HERA");
    ASSERT_EQ(MmdCreateStandardTables(), MMD_OK);
    // The set is saved under root/sets. The lookups below then find BMP and Docs in root, one
    // level above the set's folder, as the expected paths show.
    ASSERT_TRUE(set->SaveFile(CString(root + "/sets/h.mmd")));
    MMDHANDLE a = MmdCreateHandle(u"12.34"), b = MmdCreateHandle(u"B");
    MmdSetShortText(u"kurz", a);

    CString path, second;
    // With no picture at all, the call returns MMD_E_NOKEY and still sets the path to
    // BMP/default.bmp.
    EXPECT_EQ(MmdGetArticlePicture(path, second, a), MMD_E_NOKEY) << "no pictures at all";
    EXPECT_EQ(path, CString(root + "/BMP/default.bmp"));
    std::ofstream(root + "/BMP/12-34.png") << "png";
    path.Empty();
    // The key "12.34" is looked up with its dots turned into dashes, and the .png is found
    // although no extension was asked for.
    EXPECT_EQ(MmdGetArticlePicture(path, second, a), MMD_OK) << "the key's name with dashes";
    EXPECT_EQ(path, CString(root + "/BMP/12-34.png"));
    std::ofstream(root + "/BMP/DE/Sonder.jpg") << "jpg";
    // A preset name of "Sonder.bmp" finds Sonder.jpg in the language folder BMP/DE ahead of BMP
    // itself, so the preset's extension is not binding.
    path = u"Sonder.bmp";
    EXPECT_EQ(MmdGetArticlePicture(path, second, b), MMD_OK) << "the language folder comes first";
    EXPECT_EQ(path, CString(root + "/BMP/DE/Sonder.jpg"));

    std::ofstream(root + "/Docs/info.txt") << "x";
    CString name(u"info");
    // The bare name gets the folder and the extension added and is replaced by the full path. A
    // name with no matching file gives MMD_E_NOLINK at 1244.
    EXPECT_EQ(MmdFindDataSetFile(name, u"Docs", u".txt"), MMD_OK);
    EXPECT_EQ(name, CString(root + "/Docs/info.txt"));
    name = u"missing";
    EXPECT_EQ(MmdFindDataSetFile(name, u"Docs", u".txt"), MMD_E_NOLINK);

    MMDTABLE strings = nullptr;
    MmdOpenTable(strings, nullptr, u"StringTable");
    MmdSetString(u"Hersteller AG", strings, MmdCreateHandle(u"HERSTELLERNAME"), 0, 0);
    CString text;
    EXPECT_EQ(MmdGetManufacturerName(text, set->DataSetHandle()), MMD_OK);
    EXPECT_EQ(text, u"Hersteller AG");
    // Handle 0 names no data set and is refused with MMD_E_NODATASET.
    EXPECT_EQ(MmdGetManufacturerName(text, 0), MMD_E_NODATASET);
    // Cost type 95 has a name, and 97 gives an empty string.
    EXPECT_EQ(MmdGetCostTypeName(95), u"Gerätekosten");
    EXPECT_EQ(MmdGetCostTypeName(97), u"");
    MMDTABLE info1 = nullptr;
    MmdOpenTable(info1, nullptr, u"ArtikelInfo1");
    // Field 2 of ArtikelInfo1 holds the quantity unit as a handle, which MmdGetQuantityUnit turns
    // back into its name.
    MmdSetValue(MmdFindHandle(u"Stck"), info1, a, 0, 2);
    EXPECT_EQ(MmdGetQuantityUnit(text, a), MMD_OK);
    EXPECT_EQ(text, u"Stck");
    EXPECT_TRUE(MmdHasShortText(a));
    EXPECT_FALSE(MmdHasShortText(b));
    CStringArray languages, countries;
    MMDTABLE shortTexts = nullptr;
    MmdOpenTable(shortTexts, nullptr, u"KurzText");
    // Adding an EN sub-table to KurzText makes EN the second language listed after DE;
    // countries[0] is the country of DE.
    MmdCreateTable(shortTexts, u"EN", MK_STRING, 1);
    MmdListLanguages(languages, countries);
    ASSERT_EQ(languages.GetSize(), 2);
    EXPECT_EQ(languages[1], u"EN");
    EXPECT_EQ(countries[0], u"Deutschland");
}

} // namespace
