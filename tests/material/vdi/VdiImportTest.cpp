// Import of VDI 3805 files: record identifiers, keys, where each record is stored, the product part table, the
// TGA cross reference, messages, and that a failing import leaves the previous data.
#include <gtest/gtest.h>
#include <fstream>
#include "TestHome.h"
#include "VdiTestTree.h"
#include "material/vdi/VdiImport.h"

namespace {

std::string S(const CString& s)
{
    return AfxUtf16ToUtf8(s.View());
}
CString W(const char* s)
{
    return CString(s);
}

std::string Fixture(const char* name)
{
    return testsupport::SourceDir() + "/tests/material/vdi/fixtures/" + name;
}

bool ImportText(CVdiTestTree& tree, const char* text, CVdiImport** keep = nullptr)
{
    static std::unique_ptr<CVdiImport> last;
    last = std::make_unique<CVdiImport>(tree);
    bool ok = last->ImportText(AfxUtf8ToUtf16(text));
    if (keep)
        *keep = last.get();
    return ok;
}

} // namespace

TEST(VdiImport, RecordIdentifiersAndVariantCodes)
{
    struct Case
    {
        const char16_t* field;
        bool ok;
        uint32_t id;
    } cases[] = {
        {u"710.01", true, 0x07100001},
        {u"710_01", true, 0x07100001},
        {u"110", true, 0x01100000},
        {u"010", true, 0x00100000},
        {u"970.02", true, 0x09700002},
        {u"7a0", false, 0},
        {u"", false, 0},
        {u"1100", false, 0},
        {u"710.", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        EXPECT_EQ(VdiRecordId(c.field, id), c.ok) << S(CString(c.field));
        if (c.ok) {
            EXPECT_EQ(id, c.id) << S(CString(c.field));
        }
    }
    EXPECT_EQ(S(VdiVariantOfCode(u"0010010000010000000010000000010000000010000000000100000001")),
              "1-1-0-1-0-0-1-0-0-1-0-0-1-0-0-1-0-1");
    // Leading zeros and '?' go while more than one character is left; the code may end early.
    EXPECT_EQ(S(VdiVariantOfCode(u"001?0300?")), "1-3-?");
    EXPECT_EQ(S(VdiTypeKey(0x07100001)), "710_01");
    EXPECT_EQ(S(VdiRecordKey(u"710.01", 3)), "710_01-3");
}

TEST(VdiImport, FileTextIsDecodedByItsForm)
{
    bool wide = false;
    EXPECT_EQ(VdiDecodeFile(std::string("\xFF\xFE"
                                        "1\0;\0\xE4\0",
                                        8),
                            wide),
              u"1;\u00e4");
    EXPECT_TRUE(wide);
    EXPECT_EQ(VdiDecodeFile("a;\xC3\xA4", wide), u"a;\u00e4"); // valid UTF-8 with an umlaut
    EXPECT_TRUE(wide);
    EXPECT_EQ(VdiDecodeFile("a;\xE4\x80", wide), u"a;\u00e4\u20ac"); // Windows-1252
    EXPECT_FALSE(wide);
}

TEST(VdiImport, OwnFileStoresEveryRecordWhereItBelongs)
{
    CVdiTestTree tree;
    CVdiImport import(tree);
    ASSERT_TRUE(import.ImportFile(CString(Fixture("radiator.vdi").c_str()))) << S(import.Summary());
    EXPECT_TRUE(import.Stored());
    EXPECT_EQ(import.Part(), 6);

    VdiRec part = tree.Path("VDI-Heizkoerper-2");
    ASSERT_TRUE(part);
    EXPECT_EQ(S(tree.Values(part)).substr(0, 30), "6;202401;Tenvaro Testwerk GmbH");
    EXPECT_EQ(tree.Children(0).size(), 1u); // no import table left behind

    VdiRec product = tree.Path("VDI-Heizkoerper-2/100-1/110-1");
    ASSERT_TRUE(product);
    EXPECT_EQ(S(tree.Values(product)), "1;Kompakt K;;;20240115");
    // Options: running number 1 is the default.
    EXPECT_EQ(tree.Flags(tree.Path("VDI-Heizkoerper-2/100-1/110-1/200-1")), kVdiDefaultFlag);
    EXPECT_EQ(tree.Flags(tree.Path("VDI-Heizkoerper-2/100-1/110-1/200-2")), 0u);
    EXPECT_EQ(tree.Flags(tree.Path("VDI-Heizkoerper-2/100-1/110-1/200-2/250-1")), kVdiDefaultFlag);
    EXPECT_TRUE(tree.Path("VDI-Heizkoerper-2/100-1/110-1/200-2/250-2"));
    EXPECT_FALSE(tree.Path("VDI-Heizkoerper-2/100-1/110-1/200-1/250-1"));
    // 160.01 lines are rows of one table under their 160.
    VdiRec rows = tree.Path("VDI-Heizkoerper-2/100-1/110-1/160-1/160_01");
    ASSERT_TRUE(rows);
    EXPECT_EQ(tree.At(rows).kind, VDI_KIND_STRING);
    EXPECT_EQ(S(tree.RowText(rows, W("2"), 0)), "Thermostatkopf");
    // The interface text joins the 600 lines; each function text its 610 lines.
    VdiRec r600 = tree.Path("VDI-Heizkoerper-2/100-1/110-1/600-1");
    ASSERT_TRUE(r600);
    EXPECT_EQ(S(tree.Values(r600)).substr(0, 38), "1;INTEGER LAENGE, TYP\r\n2;REAL FUNCTION");
    EXPECT_EQ(tree.Children(r600).size(), 4u);
    EXPECT_EQ(S(tree.Values(tree.Path("VDI-Heizkoerper-2/100-1/110-1/600-1/610-4"))).substr(0, 32),
              "      INTEGER FUNCTION TGA_810(C");
    // The 710 family under its 700; 710.11 under the last 710.01; 710.05 (written 710_05) as a kind 1 table.
    EXPECT_EQ(S(tree.Values(tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1/710_01-3"))), "1200;600;900");
    EXPECT_EQ(S(tree.Values(tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1/710_01-3/710_11-1"))), "Anschluss;links");
    VdiRec r7105 = tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-1/710_05-1");
    ASSERT_TRUE(r7105);
    EXPECT_EQ(tree.At(r7105).kind, VDI_KIND_STRING);
    EXPECT_EQ(tree.Children(tree.Path("VDI-Heizkoerper-2/100-1/110-1/700-2")).size(), 2u);
    // Geometry under the product part table; lines of one key read together.
    EXPECT_EQ(S(tree.Values(tree.Path("VDI-Heizkoerper-2/970-1/970_02-101"))),
              "D;STRE;0;0;0;1;0;0;0;1;0;102;0;0;600;0\r\nD;STRE;0;0;0;1;0;0;0;1;0;103;600;0;600;800");
    EXPECT_TRUE(tree.Path("VDI-Heizkoerper-2/970-1/970_04-1"));
    EXPECT_TRUE(tree.Path("VDI-Heizkoerper-2/960-1"));
    // The TGA cross reference: 810 rows keyed by their TGA number with the variant of the 800 before; "$DGN" none.
    VdiRec tga = tree.Path("VDI-Heizkoerper-2/TGA-Nummer");
    ASSERT_TRUE(tga);
    EXPECT_EQ(tree.At(tga).kind, VDI_KIND_STRUCT);
    EXPECT_EQ(S(tree.At(tga).comment),
              "Verweis von Artikelnummer zur TGA info\r\n[0] TGA-Nummer\r\n[1] Datensatz 810\r\n");
    EXPECT_EQ(tree.RowKeys(tga), std::vector<CString>{W("K011")});
    EXPECT_EQ(S(tree.RowText(tga, W("K011"), 0)), "1-1-0-1-0-0-1-0-0-1-0-0-1-0-0-1-0-1");
    EXPECT_EQ(S(tree.RowText(tga, W("K011"), 1)), "K011;K011;Kompakt K Typ 10 Bauhoehe 300");
}

TEST(VdiImport, ReplacesTheOldPartTableOnlyWhenComplete)
{
    const char* first = "010;4;1;\n100;1;alt\n";
    const char* second = "010;4;2;\n100;1;neu\n100;2;neu2\n";
    CVdiTestTree tree;
    tree.Add(0, W("Artikel"));
    ASSERT_TRUE(ImportText(tree, first));
    ASSERT_TRUE(ImportText(tree, second));
    VdiRec part = tree.Path("VDI-Pumpen");
    ASSERT_TRUE(part);
    EXPECT_EQ(S(tree.Values(part)), "4;2");
    EXPECT_EQ(tree.Children(part).size(), 3u); // TGA-Nummer, 100-1, 100-2
    EXPECT_EQ(tree.Children(0).size(), 2u);    // Artikel and one product part table

    // The store refuses a table half way: the previous table stays as it was, the half-read one is gone.
    tree.m_nFailCreateAfter = tree.Created() + 3;
    CVdiImport* import = nullptr;
    EXPECT_FALSE(ImportText(tree, "010;4;3;\n100;1;a\n100;2;b\n100;3;c\n", &import));
    EXPECT_FALSE(import->Stored());
    EXPECT_EQ(tree.Path("VDI-Pumpen"), part);
    EXPECT_EQ(S(tree.Values(part)), "4;2");
    EXPECT_EQ(tree.Children(0).size(), 2u);

    // A write-protected data set: the message, nothing read.
    tree.m_nFailCreateAfter = -1;
    tree.m_bReadOnly = true;
    EXPECT_FALSE(ImportText(tree, second, &import));
    EXPECT_EQ(S(import->Summary()), "Aktuelle MMD ist schreibgeschützt\r\n");
}

TEST(VdiImport, ProblemsAreCollectedIntoOneCappedSummary)
{
    std::string text = "010;99;x\n250;1;ohne 200\n700;x;keine Nummer\nabc;1\n100;1;a\n110;1;b\n";
    for (int i = 0; i < 25; ++i)
        text += "999;" + std::to_string(i) + "\n";
    text += "\x1a"
            "999;1;behind the end mark\n";
    CVdiTestTree tree;
    CVdiImport* import = nullptr;
    EXPECT_FALSE(ImportText(tree, text.c_str(), &import)); // problems: the run reports failure
    EXPECT_TRUE(import->Stored());                         // but what was read is kept
    EXPECT_TRUE(tree.Path("VDI_Blatt99/100-1/110-1"));
    ASSERT_EQ(import->Messages().size(), 28u);
    EXPECT_EQ(S(import->Messages()[0]), "Zeile 2: Satz 250-1 ohne übergeordneten Satz 200, nicht übernommen");
    EXPECT_EQ(S(import->Messages()[1]), "Zeile 3: Satz 700: laufende Nummer fehlt oder ist fehlerhaft");
    EXPECT_EQ(S(import->Messages()[2]), "Zeile 4: Unbekannte ID [abc]. Leseroutine muss angepasst werden");
    EXPECT_EQ(S(import->Messages()[3]), "Zeile 7: Unbekannte ID [9990000]. Leseroutine muss angepasst werden");
    CString summary = import->Summary(5);
    EXPECT_NE(summary.Find(CString(u"... und 23 weitere Meldungen")), -1) << S(summary);

    // Without a header nothing can be stored.
    CVdiTestTree empty;
    EXPECT_FALSE(ImportText(empty, "100;1;a\n", &import));
    EXPECT_FALSE(import->Stored());
    EXPECT_TRUE(empty.Children(0).empty());
}

TEST(VdiImport, OutsideFixtureFiles)
{
    const std::string dir = testsupport::OutsideFixtures();
    if (dir.empty())
        GTEST_SKIP() << "outside fixtures absent";
    CVdiTestTree tree;
    CVdiImport heatPump(tree);
    heatPump.ImportFile(CString(
        (dir + "/vdi3805/Mitsubishi22_001003000001000000008000000002003001001001000000110000000000000.VDI").c_str()));
    ASSERT_TRUE(heatPump.Stored()) << S(heatPump.Summary());
    EXPECT_TRUE(heatPump.Unicode());
    EXPECT_TRUE(tree.m_bWide);
    EXPECT_EQ(heatPump.Part(), 22);
    // Record types the reader does not know (710.14, the 710.91 curve points) are named, not stored.
    EXPECT_EQ(heatPump.Messages().size(), 121u);
    VdiRec product = tree.Path("VDI-Wärmepumpen/100-1/110-3");
    ASSERT_TRUE(product);
    auto under = [&](const char* path) {
        return tree.Path((std::string("VDI-Wärmepumpen/100-1/110-3/") + path).c_str());
    };
    for (const char* path :
         {"200-1", "300-8", "400-2", "400-2/450-3", "400-2/460-1", "500-1/550-1", "700-11", "700-11/710_01-1",
          "700-11/710_05-1", "700-11/710_07-2", "700-11/710_09-37", "700-11/710_10-6", "700-11/720-2"})
        EXPECT_TRUE(under(path)) << path;
    EXPECT_EQ(S(tree.Values(under("700-11"))).substr(0, 30), "6;PUD-SWM60VAA + EHSD-YM9D;6;3");
    // Geometry: 3 bodies with their 22 + 93 + 16 element lines, read together by key.
    VdiRec part = tree.Path("VDI-Wärmepumpen");
    int bodies = 0, elements = 0;
    for (VdiRec r : tree.Children(part))
        if (S(tree.Name(r)).rfind("970-", 0) == 0) {
            ++bodies;
            elements += int(tree.Children(r).size());
        }
    EXPECT_EQ(bodies, 3);
    EXPECT_GT(elements, 20);
    EXPECT_EQ(tree.Children(part).size(), 1u + 1u + 6u + 3u); // TGA-Nummer, 100, six 960, three 970
    VdiRec tga = tree.Path("VDI-Wärmepumpen/TGA-Nummer");
    EXPECT_EQ(S(tree.RowText(tga, W("500542"), 0)), "1-3-0-1-0-0-8-0-0-2-3-1-1-1-0-11-0-0-0");

    // The second file is a fragment without header and product records: nothing can be stored.
    CVdiTestTree other;
    CVdiImport fragment(other);
    EXPECT_FALSE(fragment.ImportFile(CString((dir + "/vdi3805/test_Bosch.vdi").c_str())));
    EXPECT_FALSE(fragment.Stored());
    EXPECT_TRUE(other.Children(0).empty());
    EXPECT_EQ(S(fragment.Messages().back()), "Die Datei enthält keinen Kopfsatz (010): es wurde nichts übernommen");
}
