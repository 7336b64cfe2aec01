// The VDI code on the material store: import into a data set through function 155, the records read back after
// saving and reloading the ".mmd" file, and the functions run from the reloaded records.
#include <gtest/gtest.h>
#include <cstring>
#include "TestHome.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatImportFile.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/vdi/VdiError.h"
#include "material/vdi/VdiInterface.h"
#include "material/vdi/VdiMmdStore.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

namespace {

// Converts a CString to UTF-8 so that gtest compares and prints plain std::string values instead
// of CString objects.
std::string S(const CString& s)
{
    return AfxUtf16ToUtf8(s.View());
}

class VdiMmd : public ::testing::Test
{
protected:
    // Every test starts with no data sets loaded, so table lookups by name find only what that
    // test imported or reloaded.
    void SetUp() override { MmdUnloadAllDataSets(); }
    void TearDown() override
    {
        MmdUnloadAllDataSets();
        // Dropping the cached compiled functions as well keeps a function compiled in one test
        // from being found by the next one.
        VdiFunctionCache().Clear();
    }
    // Adds an empty slot to the library, gives it a four-character ID and makes it current, so the
    // import and save that follow work on this set.
    static CMatDatenSatz* NewSet()
    {
        CMatDatenSatz* set = CMatLibrary::Instance().AddSlot();
        // The ID array is zeroed first because memcpy copies only the four characters and no
        // terminator.
        std::memset(set->m_szID, 0, sizeof set->m_szID);
        std::memcpy(set->m_szID, "VDIT", 4);
        CMatLibrary::Instance().MakeCurrent(set);
        return set;
    }
    // Returns null whenever MmdOpenTable reports anything other than MMD_OK, so callers can test
    // the result with ASSERT_TRUE or compare it with another handle.
    static MMDTABLE Open(const char16_t* path)
    {
        MMDTABLE t = nullptr;
        return MmdOpenTable(t, nullptr, path) == MMD_OK ? t : nullptr;
    }
    static std::string Fixture() { return testsupport::SourceDir() + "/tests/material/vdi/fixtures/radiator.vdi"; }
};

} // namespace

TEST_F(VdiMmd, ImportSaveReloadAndRun)
{
    CMatDatenSatz* set = NewSet();
    // Each of these function ordinals must be reported as available before the import and the VDI
    // calls below are used; a failing ordinal is printed with the expectation.
    for (int ordinal : {155, 160, 161, 163, 168, 169, 172, 173, 174, 181, 182, 186,
                        189, 200, 202, 203, 204, 208, 209, 220, 221, 222, 223, 224})
        EXPECT_TRUE(MmdIsAvailable(ordinal)) << ordinal;
    // A return of 1 means the import succeeded, and 0 means it failed (see the second test).
    ASSERT_EQ(MmdImportVdi(CString(Fixture().c_str()).GetString()), 1);
    EXPECT_FALSE(set->m_bMMD3); // an 8-bit file keeps the set's form
    // The set is saved, everything is unloaded and the function cache cleared, and then the file
    // is loaded again, so every later check reads records that came back from the file.
    const std::string path = testsupport::MakeTempDir("vdi") + "/radiator.mmd";
    ASSERT_TRUE(set->SaveFile(CString(path.c_str()))) << S(set->m_strError);
    MmdUnloadAllDataSets();
    VdiFunctionCache().Clear();
    ASSERT_TRUE(MmdAddDataSetFile(CString(path.c_str())));
    // The reloaded file occupies the last slot, SlotCount() - 1, and making it current is what
    // lets Open find its tables.
    CMatLibrary::Instance().MakeCurrent(CMatLibrary::Instance().SetAt(CMatLibrary::Instance().SlotCount() - 1));

    MMDTABLE product = Open(u"VDI-Heizkoerper-2.100-1.110-1");
    ASSERT_TRUE(product);
    CVdiMmdStore store;
    // The record's values are joined with ';', and empty fields keep their places: here the third
    // and fourth fields are empty.
    EXPECT_EQ(S(store.Values(CVdiMmdStore::Rec(product))), "1;Kompakt K;;;20240115");
    // A record kept as a kind 1 table, the 160.01 rows and the TGA table survive the file.
    MMDTABLE weight = Open(u"VDI-Heizkoerper-2.100-1.110-1.700-1.710_05-1");
    ASSERT_TRUE(weight);
    EXPECT_EQ(MmdGetTableKind(weight), MK_STRING);
    EXPECT_EQ(S(store.Values(CVdiMmdStore::Rec(weight))), "Gewicht;12.5");
    MMDTABLE rows = Open(u"VDI-Heizkoerper-2.100-1.110-1.160-1.160_01");
    ASSERT_TRUE(rows);
    // Reads column 0 of the row whose key is "2" in the 160.01 table.
    EXPECT_EQ(S(store.RowText(CVdiMmdStore::Rec(rows), CString(u"2"), 0)), "Thermostatkopf");
    CString variant;
    // Looks up which variant key belongs to TGA number K011 in part 6, and fails when the number
    // is unknown.
    ASSERT_TRUE(VdiVariantOfTgaNumber(variant, 6, u"K011"));
    EXPECT_EQ(S(variant), "1-1-0-1-0-0-1-0-0-1-0-0-1-0-0-1-0-1");
    // The 200-1 record carries the default flag and 200-2 carries none, so the flag survives only
    // where it was set.
    EXPECT_EQ(store.Flags(CVdiMmdStore::Rec(Open(u"VDI-Heizkoerper-2.100-1.110-1.200-1"))), kVdiDefaultFlag);
    EXPECT_EQ(store.Flags(CVdiMmdStore::Rec(Open(u"VDI-Heizkoerper-2.100-1.110-1.200-2"))), 0u);

    // The functions compile from the reloaded records and compute as before.
    CvdiFunction* f = VdiFindFunction(product, u"normleistung");
    ASSERT_TRUE(f) << S(CVdiErrors::Instance().FirstMessage());
    VdiSelection sel;
    // The selection's positions are filled from the dash-separated key, with '?' left as it stands
    // in the key.
    VdiKeyParse(sel.n, CString(u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3"));
    // The two integer parameters are set before the run, and the run reads them from the first
    // value slot of each parameter.
    f->m_params[0]->m_values[0].nInt = 1000;
    f->m_params[1]->m_values[0].nInt = 2;
    // A return of 1 means the function ran; on failure the first collected error message is
    // printed.
    ASSERT_EQ(VdiRunFunction(f, sel), 1) << S(CVdiErrors::Instance().FirstMessage());
    EXPECT_FLOAT_EQ(f->m_pResult->m_values[0].fReal, 937.5f);
    // The same key selects record 710_01-3, whose last number matches the key's last position, 3.
    EXPECT_EQ(VdiVariantRecord(u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3", 6, u"710_01"),
              Open(u"VDI-Heizkoerper-2.100-1.110-1.700-1.710_01-3"));

    CString tga;
    // The returned 1 marks that a TGA number was found for the selection in this product.
    EXPECT_EQ(VdiTgaNumber(tga, u"1-1-?-2-1-?-1-?-?-1-?-?-1-?-?-1-?-3", product), 1);
    EXPECT_EQ(S(tga), "K012");
    // The scripted prompt expects the message that 6 of 30 variants were skipped, so 30 - 6 = 24
    // references are built.
    CPromptScript script;
    script.Answer(IDOK, CString(u"6 von 30 Varianten mit Fehler in der Funktion übersprungen"));
    EXPECT_EQ(VdiBuildTgaReference(product), 24);
    ASSERT_TRUE(VdiVariantOfTgaNumber(variant, 6, u"K022"));
    EXPECT_EQ(S(variant), "1-1-?-2-2-?-2-?-?-1-?-?-1-?-?-2-?-1");
}

TEST_F(VdiMmd, FailingImportLeavesThePreviousData)
{
    NewSet();
    ASSERT_EQ(MmdImportVdi(CString(Fixture().c_str()).GetString()), 1);
    MMDTABLE before = Open(u"VDI-Heizkoerper-2");
    ASSERT_TRUE(before);
    // The broken file holds a single 100 record and no header record, which makes the import
    // refuse it.
    const std::string broken = testsupport::MakeTempDir("vdi") + "/broken.vdi";
    FILE* f = std::fopen(broken.c_str(), "wb");
    std::fputs("100;1;ohne Kopfsatz\r\n", f);
    std::fclose(f);
    // The script answers the one prompt naming the missing header record; the import then returns
    // 0.
    CPromptScript script;
    script.Answer(IDOK, CString(u"keinen Kopfsatz"));
    EXPECT_EQ(MmdImportVdi(CString(broken.c_str()).GetString()), 0);
    // The same table handle comes back, and a deep record still opens, so the failed import
    // changed nothing.
    EXPECT_EQ(Open(u"VDI-Heizkoerper-2"), before);
    EXPECT_TRUE(Open(u"VDI-Heizkoerper-2.100-1.110-1.600-1"));

    // A second import of the file replaces the table: one table of that name afterwards.
    ASSERT_EQ(MmdImportVdi(CString(Fixture().c_str()).GetString()), 1);
    // Counts every loaded table whose name equals the part table's name; MmdGetNextTable advances
    // pos until it becomes null.
    int count = 0;
    MMDPOSITION pos = MmdGetFirstTablePosition(nullptr);
    while (pos)
        if (MMDTABLE t = MmdGetNextTable(pos, nullptr);
            t && CString(MmdGetTableName(t)) == CString(u"VDI-Heizkoerper-2"))
            ++count;
    EXPECT_EQ(count, 1);

    // Without a file name the import asks for one; cancelling ends it.
    script.AnswerPath(CString());
    EXPECT_EQ(MmdImportVdi(nullptr), 0);
}

TEST_F(VdiMmd, FunctionLinesInNumberedRecordsCompileWholeAfterSaveAndReload)
{
    CMatDatenSatz* set = NewSet();
    const std::string fixture = testsupport::SourceDir() + "/tests/material/vdi/fixtures/heatpump.vdi";
    ASSERT_EQ(MmdImportVdi(CString(fixture.c_str()).GetString()), 1);
    const std::string path = testsupport::MakeTempDir("vdi") + "/heatpump.mmd";
    ASSERT_TRUE(set->SaveFile(CString(path.c_str()))) << S(set->m_strError);
    MmdUnloadAllDataSets();
    VdiFunctionCache().Clear();
    ASSERT_TRUE(MmdAddDataSetFile(CString(path.c_str())));
    CMatLibrary::Instance().MakeCurrent(CMatLibrary::Instance().SetAt(CMatLibrary::Instance().SlotCount() - 1));

    MMDTABLE product = Open(u"VDI-Wärmepumpen.100-1.110-1");
    ASSERT_TRUE(product);
    // After the save and reload, the 600-1 record still reports 54 with argument 1.
    EXPECT_EQ(MmdGetCount(Open(u"VDI-Wärmepumpen.100-1.110-1.600-1"), 1), 54);
    CvdiFunction* f = VdiFindFunction(product, u"MITTEL");
    ASSERT_TRUE(f) << S(CVdiErrors::Instance().FirstMessage());
    VdiSelection sel;
    VdiKeyParse(sel.n, CString(u"1-1-?-1-?-?-?-?-?-?-?-?-?-?-?-1"));
    // The first parameter is a real; it is cleared to 0 before the run.
    f->m_params[0]->m_values[0].fReal = 0;
    ASSERT_EQ(VdiRunFunction(f, sel), 1) << S(CVdiErrors::Instance().FirstMessage());
    EXPECT_FLOAT_EQ(f->m_pResult->m_values[0].fReal, 4.5f);
    // After the run, the second parameter holds the quoted text the function assigned to it.
    EXPECT_EQ(S(f->m_params[1]->Value().ToString()), "'Jahresarbeitszahl für Außenluft'");
}

TEST_F(VdiMmd, OnlyARegularFileWithinTheLimitIsRead)
{
    NewSet();
    const std::string dir = testsupport::MakeTempDir("vdi");
    const std::string large = dir + "/large.vdi";
    {
        // The file starts with two short records followed by 24 blocks of 64 KiB spaces, 24 ×
        // 65536 = 1,572,864 bytes, which is more than the 1 MB limit set below.
        FILE* f = std::fopen(large.c_str(), "wb");
        std::fputs("010;4;1\r\n100;1;a\r\n", f);
        std::string filler(64 * 1024, ' ');
        for (int i = 0; i < 24; ++i) // 1.5 MB
            std::fwrite(filler.data(), 1, filler.size(), f);
        std::fclose(f);
    }
    // Sets the import limit that the "größer als 1 MB" case checks against.
    ASSERT_TRUE(CRegistry::WriteDword(HKEY_CURRENT_USER, kMatImportLimitKey, kMatImportLimitValue, 1));
    struct Case
    {
        std::string path;
        const char* message;
    } cases[] = {
        {dir, "ist ein Ordner"},
        {"/dev/zero", "keine gewöhnliche Datei"},
        {large, "größer als 1 MB"},
    };
    for (const Case& c : cases) {
        // A fresh script for each case means Texts() holds only that case's prompts.
        CPromptScript script;
        script.Answer(IDOK, CString(c.message));
        EXPECT_EQ(MmdImportVdi(CString(c.path.c_str()).GetString()), 0) << c.path;
        // Exactly one prompt must have been shown, and it must contain the case's message.
        EXPECT_TRUE(script.Texts().size() == 1 && script.Texts()[0].Find(CString(c.message)) >= 0) << c.path;
        // No case imports anything, so no pump table exists afterwards.
        EXPECT_FALSE(Open(u"VDI-Pumpen"));
    }
    // The limit is removed so it does not carry over into later tests.
    CRegistry::DeleteValue(HKEY_CURRENT_USER, kMatImportLimitKey, kMatImportLimitValue);
}
