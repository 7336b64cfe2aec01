// The schema and the first rows of a new LV file.
#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "exchange/calc/Kalk.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvDump.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"

namespace {

class LvSchemaTest : public LvTest
{
protected:
    // A new LV saved under name; returns its path.
    CString NewSaved(const char* name)
    {
        // EXPECT_EQ, not ASSERT_EQ: gtest's ASSERT macros only work in functions that return void,
        // and this one returns the path. The manager lives only in this call, so it is gone when
        // the caller reads the file.
        const CString path = PathOf(name);
        CLVPersistanceManager pm;
        EXPECT_EQ(1, pm.NewWorkspace(nullptr));
        EXPECT_EQ(1, pm.SaveWorkspace(path));
        return path;
    }
};

TEST_F(LvSchemaTest, NewFileSchemaMatchesGoldenPerEdition)
{
    ExpectGolden("schema-plain.txt", DumpSchema(NewSaved("plain.zlv")));
    // The edition is set between the two saves, so the first file and its golden text are the
    // plain edition's and the second are TormakViaLV's.
    SetEdition(u"TormakViaLV");
    ExpectGolden("schema-tormak.txt", DumpSchema(NewSaved("tormak.zlv")));
    // No prompt may be raised by either save.
    EXPECT_EQ("", Messages());
}

// The first new LV of a process is made table by table, the later ones from its bytes: both are the same file.
TEST_F(LvSchemaTest, ANewLvMadeFromTheKeptBytesIsTheSameAsOneMadeTableByTable)
{
    // An empty entry leaves the edition as it is, so the first round is plain and the second is
    // TormakViaLV.
    for (const char16_t* edition : {u"", u"TormakViaLV"}) {
        if (*edition)
            SetEdition(edition);
        // Each round starts with no kept images, so made.zlv is the first new LV and copied.zlv is
        // the later one that the comment above compares against it.
        CLVPersistanceManager::ForgetNewLvImages();
        const CString made = NewSaved("made.zlv");
        const CString copied = NewSaved("copied.zlv");
        // Both files get the same dates, so the dumps can only differ in what the two ways of
        // making an LV wrote.
        for (const CString& path : {made, copied}) // the save's clock
            ExecuteOn(path, {u"UPDATE Project SET PRJ_Date = #2024-01-02#, PRJ_DeliveryDate = #2024-01-02#"});
        const CString dump = DumpAll(made);
        // Shows that the dump includes the Version row's values, so an empty dump cannot pass by
        // matching another empty dump.
        EXPECT_NE(-1, dump.Find(u"Zanvik LV"));
        EXPECT_EQ(dump, DumpAll(copied)) << CString(edition).ToUtf8();
    }
    EXPECT_EQ("", Messages());
}

TEST_F(LvSchemaTest, NewFileHoldsTheFirstRowsOnly)
{
    const CString path = NewSaved("rows.zlv");
    EXPECT_EQ(u"Zanvik LV", ReadText(path, u"VER_Creator", u"Version"));
    EXPECT_EQ(u"LV", ReadText(path, u"VER_FileType", u"Version"));
    EXPECT_EQ(u"3.00.00", ReadText(path, u"VER_FileVersion", u"Version"));
    EXPECT_EQ(u"1", ReadText(path, u"COUNT(*)", u"Version"));
    // Each lookup finds only its own ID. Together with the count of 5 checked next, these are the
    // only five address rows.
    EXPECT_EQ(u"PL,BH,AT,AN,FH", ReadText(path, u"ADR_ID", u"Address", u"ADR_ID = 'PL'") + u"," +
                                     ReadText(path, u"ADR_ID", u"Address", u"ADR_ID = 'BH'") + u"," +
                                     ReadText(path, u"ADR_ID", u"Address", u"ADR_ID = 'AT'") + u"," +
                                     ReadText(path, u"ADR_ID", u"Address", u"ADR_ID = 'AN'") + u"," +
                                     ReadText(path, u"ADR_ID", u"Address", u"ADR_ID = 'FH'"));
    EXPECT_EQ(u"5", ReadText(path, u"COUNT(*)", u"Address"));
    EXPECT_EQ(u"<null>", ReadText(path, u"ADR_Name", u"Address", u"ADR_ID = 'AN'"));
    EXPECT_EQ(u"1", ReadText(path, u"COUNT(*)", u"Project"));
    for (const char16_t* table : {u"Structure", u"Position", u"Tenderer", u"TendererStructure", u"Rebate", u"Offer",
                                  u"tempGP", u"Dependency", u"Additional"})
        EXPECT_EQ(u"0", ReadText(path, u"COUNT(*)", table)) << CString(table).ToUtf8();
    // Defaults of a new project: structure option 2, renumbering with step 1.
    EXPECT_EQ(u"31", ReadText(path, u"PRJ_Flags", u"Project"));
    EXPECT_EQ(u"90", ReadText(path, u"PRJ_PsInputFlags", u"Project"));
    EXPECT_EQ(u"EUR", ReadText(path, u"PRJ_Currency", u"Project"));
    EXPECT_EQ(u"1", ReadText(path, u"PRJ_MontageMulti", u"Project"));
    // The plain edition of the default run is a Kestrane edition: not calculated, form type 0.
    EXPECT_EQ(u"0", ReadText(path, u"PRJ_FO_FormType", u"Project"));
    EXPECT_EQ(u"3.00.00", ReadText(path, u"VER_FileVersion", u"Version"));
}

TEST_F(LvSchemaTest, ProjectFlagsComeFromTheOptions)
{
    struct Case
    {
        const char16_t* structure;
        const char16_t* renumber;
        const char16_t* step;
        const char16_t* flags;
    };
    // Read from the rows: structure 1 gives 6, 2 gives 7 and 0 gives 4, and renumbering adds 8.
    // The step keeps its low eight bits and is shifted left by four. So 300 keeps 44, which adds
    // 704, and 4 + 8 + 704 = 716.
    const Case cases[] = {
        {u"1", u"1", u"10", u"174"},  // 6 + 8 + 160
        {u"2", u"0", u"1", u"23"},    // 7 + 16
        {u"0", u"1", u"300", u"716"}, // 4 + 8 + (300 & 255) << 4
        {u"5", u"0", u"0", u"0"},     // an unknown structure option sets no level bits
    };
    for (const Case& c : cases) {
        WriteSettingsString(u"Structure", c.structure);
        WriteSettingsString(u"Renumber", c.renumber);
        WriteSettingsString(u"PositionStep", c.step);
        const CString path = PathOf("flags.zlv");
        // Each case saves a fresh file, not one left over from the case before.
        std::remove(path.ToUtf8().c_str());
        {
            CLVPersistanceManager pm;
            ASSERT_EQ(1, pm.NewWorkspace(nullptr));
            EXPECT_EQ(CString(c.flags), CString::Formatted(u"%ld", pm.GetProjectFlags()));
            ASSERT_EQ(1, pm.SaveWorkspace(path));
        }
        EXPECT_EQ(CString(c.flags), ReadText(path, u"PRJ_Flags", u"Project")) << CString(c.structure).ToUtf8();
    }
}

TEST_F(LvSchemaTest, SurchargeFactorsComeFromTheCalculationBaseValues)
{
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr); // opens the calculation database
        ASSERT_TRUE(CzanKalk::IsInitialized());
        ASSERT_TRUE(CzanKalk::setBaseData(u"ADD_FEE", u"1.15"));
        ASSERT_TRUE(CzanKalk::setBaseData(u"ADD_MAT", u"kein Wert"));
    }
    const CString path = NewSaved("factors.zlv");
    EXPECT_EQ(u"1.15", ReadText(path, u"PRJ_FeeAdditional", u"Project"));
    EXPECT_EQ(u"0", ReadText(path, u"PRJ_MaterialAdditional", u"Project"));
    EXPECT_EQ(u"1", ReadText(path, u"PRJ_MontageMulti", u"Project"));
    {
        CLVPersistanceManager pm;
        pm.Init(nullptr);
        CzanKalk::setBaseData(u"ADD_FEE", u"1");
        CzanKalk::setBaseData(u"ADD_MAT", u"1");
    }
}

TEST_F(LvSchemaTest, TormakEditionWritesClerkDefaultsAndOfferNumber)
{
    SetEdition(u"TormakViaLV");
    WriteSettingsString(u"OfferNrPrefix", u"ANG-2024-0123456789"); // cut to 16 characters
    WriteSettingsString(u"BearbeiterName", u"Dana O'Neill");
    WriteSettingsString(u"OfferNrStartWert", u"4711");
    const CString path = NewSaved("tormak.zlv");
    EXPECT_EQ(u"ANG-2024-0123456", ReadText(path, u"PRJ_OfferNrPrefix", u"Project"));
    EXPECT_EQ(u"Dana O'Neill", ReadText(path, u"PRJ_BearbeiterName", u"Project"));
    EXPECT_EQ(u"4711", ReadText(path, u"PRJ_OfferNr", u"Project"));
    // No SAP rebate kinds are set here, so the defaults list stays empty.
    EXPECT_EQ(u"", ReadText(path, u"PRJ_SapRebateDefaults", u"Project"));
    // Not a Kestrane edition: calculated, form type 1.
    EXPECT_EQ(u"1", ReadText(path, u"PRJ_FO_FormType", u"Project"));
    EXPECT_EQ(u"", ReadText(path, u"PRJ_BearbeiterFax", u"Project"));
}

TEST_F(LvSchemaTest, SapRebateKindsBecomeTheDefaultsList)
{
    SetEdition(u"TormakViaLV");
    // The kinds are given out of order. The saved list comes sorted by number, each followed by 0.
    LvSapRebateKinds() = {{200u, u"Zwei"}, {100u, u"Eins"}};
    const CString path = NewSaved("sap.zlv");
    // Cleared right after the save, so the kinds set here are not left for later tests.
    LvSapRebateKinds().clear();
    EXPECT_EQ(u"100;0;200;0", ReadText(path, u"PRJ_SapRebateDefaults", u"Project"));
}

TEST_F(LvSchemaTest, UniqueIndexesRefuseDuplicates)
{
    const CString path = PathOf("unique.zlv");
    ASSERT_TRUE(LvFixtureCreate(path, LvFixtureSpec{}));
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.OpenWorkspace(path));
    CDaoDatabase& db = *pm.GetDatabase();
    // Each statement repeats a key the default fixture already holds. For the tenderer only the
    // case of the name differs.
    const char16_t* const duplicates[] = {
        u"INSERT INTO Tenderer (TD_Name) VALUES ('BIETER a gmbh')", // names compare regardless of case
        u"INSERT INTO Offer (OF_TD_ID, OF_POS_ID) VALUES (1, 1)",
        u"INSERT INTO TendererStructure (TS_TD_ID, TS_ST_ID) VALUES (1, 1)",
    };
    for (const char16_t* sql : duplicates) {
        // The code stays 0 if the insert goes through and is -1 if the exception has no error
        // info; either one fails the check for 3022.
        long code = 0;
        try {
            db.Execute(sql, dbFailOnError | dbSeeChanges);
        } catch (CDaoException* e) {
            code = e->m_pErrorInfo ? e->m_pErrorInfo->m_lErrorCode : -1;
            // Each caught exception is deleted after its code is read.
            e->Delete();
        }
        EXPECT_EQ(3022, code) << CString(sql).ToUtf8();
    }
}

} // namespace
