// Opening LV files of older versions, of a newer version and of no LV at all; the column repair.
#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoException.h"
#include "dao/CDaoRecordset.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvDump.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvValues.h"

namespace {

// Hands the query to LvTestRow. The expected strings in these tests show a row's columns joined by
// "|", for example "1|1|1" for three project columns.
CString Value(CDaoDatabase& db, const CString& sql)
{
    return LvTestRow(db, sql);
}

// Opens the table's definition only for this check and closes it before returning, so no TableDef
// stays open on the database that the manager holds.
bool HasColumn(CDaoDatabase& db, const CString& table, const CString& column)
{
    CDaoTableDef td(&db);
    td.Open(table);
    const bool has = LvHasColumn(td, column);
    td.Close();
    return has;
}

// Reads the whole file in binary mode, so comparing two results catches a change to any raw byte,
// beyond what a dump of the content shows.
std::string FileBytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LvUpgradeTest : public LvTest
{
protected:
    // Uses EXPECT rather than ASSERT, so a failed creation is reported but the path is still
    // returned and the test runs on.
    CString Legacy(const char* name, const LvLegacySpec& legacy, const LvFixtureSpec& spec = LvFixtureSpec{})
    {
        const CString path = PathOf(name);
        EXPECT_TRUE(LvFixtureCreateLegacy(path, legacy, spec));
        return path;
    }

    // Removes any earlier reference file first, so the save writes a fresh new LV. Its dumped
    // schema is the target that every upgraded file is compared against.
    CString NewFileSchema()
    {
        const CString path = PathOf("reference.zlv");
        std::remove(path.ToUtf8().c_str());
        CLVPersistanceManager pm;
        EXPECT_EQ(1, pm.NewWorkspace(nullptr));
        EXPECT_EQ(1, pm.SaveWorkspace(path));
        return DumpSchema(path);
    }
};

TEST_F(LvUpgradeTest, BaFileIsUpgradedInTheTransactionAndWrittenOnSave)
{
    LvLegacySpec legacy;
    legacy.fill = false;
    const CString path = Legacy("ba.zlv", legacy);
    ExecuteOn(path,
              {u"INSERT INTO Structure (ST_ID, ST_Parent, ST_Order, ST_Type, ST_Name) VALUES (1, 0, 1, 'T', 'T')",
               u"INSERT INTO Position (POS_ID, POS_ST_ID, POS_Order, POS_Position, POS_EP, POS_Fee, POS_Material, "
               u"POS_Time, POS_Rebate, POS_Quantity) VALUES (1, 1, 1, '1', 12.5, 3, 9.5, 20, 0.9, 2)"});
    // The snapshot is taken before any open. It is compared while the upgraded document is still
    // open and again after it closes without a save.
    const CString before = DumpAll(path);
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        CDaoDatabase& db = *pm.GetDatabase();
        // Inside the open database the version already reads 3.00.00, while the file keeps its old
        // state until a save.
        EXPECT_EQ(u"3.00.00", Value(db, u"SELECT VER_FileVersion FROM Version"));
        EXPECT_EQ(u"12.5|12.5|0|0|1|1|1|1|12.5|K",
                  Value(db, u"SELECT POS_Material, POS_ListEP, POS_Fee, POS_Time, POS_Rebate, POS_EkRebate, "
                            u"POS_FeeAdditional, POS_MaterialAdditional, POS_EP, POS_CalcType FROM Position"));
        EXPECT_EQ(u"1|1|1",
                  Value(db, u"SELECT PRJ_FeeAdditional, PRJ_MaterialAdditional, PRJ_MontageMulti FROM Project"));
        EXPECT_TRUE(LvHasTable(db, u"Additional"));
        // Nothing of it is in the file while the document is not saved.
        EXPECT_EQ(before, DumpAll(path));
    }
    EXPECT_EQ(before, DumpAll(path)) << "closing without saving must leave the file as it was";

    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        ASSERT_EQ(1, pm.SaveWorkspace(path));
    }
    // ReadText reads from the file itself, so these checks show that the save wrote the upgrade.
    EXPECT_EQ(u"3.00.00", ReadText(path, u"VER_FileVersion", u"Version"));
    EXPECT_EQ(u"12.5", ReadText(path, u"POS_Material", u"Position"));
    // An upgraded file has the schema of a new one.
    EXPECT_EQ(NewFileSchema(), DumpSchema(path));
    EXPECT_EQ("", Messages());
}

// Sub-positions are looked up by their parent: new files have the index, older ones get it when opened (written with
// the next save), and what is read through it stays the same.
TEST_F(LvUpgradeTest, TheSubPositionIndexIsInNewFilesAndAddedToOlderOnesOnOpen)
{
    // Renders the order list as text, one line per row with each cell followed by "|", so the
    // results of two opens can be compared as strings.
    const auto rowsOf = [](CLVPersistanceManager& pm) {
        CStringArray names;
        CArray<CArray<COleVariant>> rows;
        EXPECT_EQ(1, pm.CalcEffectiveQuantities(names, rows));
        CString text;
        for (INT_PTR r = 0; r < rows.GetSize(); ++r) {
            for (INT_PTR c = 0; c < rows[r].GetSize(); ++c)
                text += LvTestText(rows[r][c]) + u"|";
            text += u"\n";
        }
        return text;
    };
    const auto indexed = [](CDaoDatabase& db) {
        CDaoTableDef td(&db);
        td.Open(u"Position");
        const bool has = LvHasIndexOn(td, u"POS_OverPosition_ID");
        td.Close();
        return has;
    };
    const CString path = PathOf("over.zlv");
    ASSERT_TRUE(LvFixtureCreate(path, LvFixtureSpec{}));
    // Find returns -1 when the text is absent, so NE -1 means a freshly created file already has
    // the index.
    EXPECT_NE(-1, DumpSchema(path).Find(u"INDEX Perf_Over (POS_OverPosition_ID)"));
    CString expected;
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        expected = rowsOf(pm);
    }
    // A non-empty list is needed; with no rows, the equality at 144 would hold without anything
    // being read through the index.
    EXPECT_NE(-1, expected.Find(u"\n")) << "the fixture has positions for the order list";

    // Dropping the index makes the file look like an older one that lacks it.
    ExecuteOn(path, {u"DROP INDEX Perf_Over ON Position"});
    const CString older = DumpAll(path);
    ASSERT_EQ(-1, DumpSchema(path).Find(u"Perf_Over"));
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        EXPECT_TRUE(indexed(*pm.GetDatabase()));
        EXPECT_EQ(expected, rowsOf(pm));
    }
    EXPECT_EQ(older, DumpAll(path)) << "closing without saving leaves the file as it was";
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        ASSERT_EQ(1, pm.SaveWorkspace(path));
    }
    EXPECT_NE(-1, DumpSchema(path).Find(u"INDEX Perf_Over (POS_OverPosition_ID)"));
    EXPECT_EQ("", Messages());
}

TEST_F(LvUpgradeTest, NewerVersionIsRefusedAndTheFileStaysAsItWas)
{
    LvLegacySpec legacy;
    legacy.version = u"9.00.00";
    legacy.withStepColumns = true;
    legacy.omitColumns = {u"ST_Number"}; // would be repaired if the open went on
    const CString path = Legacy("newer.zlv", legacy);
    // Both the raw bytes and the dump are kept, so the refusal is checked against the file's bytes
    // as well as its content.
    const std::string bytes = FileBytes(path);
    const CString before = DumpAll(path);
    {
        CLVPersistanceManager pm;
        // A return of 0 means the open was refused. The manager then holds a temporary new LV
        // rather than the newer file.
        EXPECT_EQ(0, pm.OpenWorkspace(path));
        // A new, empty LV is open instead.
        EXPECT_TRUE(pm.IsTemporary());
        EXPECT_EQ(u"0", Value(*pm.GetDatabase(), u"SELECT COUNT(*) FROM Position"));
    }
    // The message must name the newer program version and the file's own version string.
    EXPECT_NE(std::string::npos, Messages().find("neueren Programmversion")) << Messages();
    EXPECT_NE(std::string::npos, Messages().find("9.00.00")) << Messages();
    EXPECT_EQ(before, DumpAll(path));
    EXPECT_EQ(bytes, FileBytes(path));
}

TEST_F(LvUpgradeTest, FilesAreMigratedByTheColumnsTheyHaveWhateverTheirVersionSays)
{
    const CString reference = NewFileSchema();
    // Numeric, empty, non-numeric and shortened version strings must all end the same way, because
    // the migration is chosen by the columns the file has.
    for (const char16_t* version : {u"2.00.00", u"2.50.00", u"", u"unbekannt", u"3.00"}) {
        LvLegacySpec legacy;
        legacy.version = version;
        const CString path = Legacy("any.zlv", legacy);
        {
            CLVPersistanceManager pm;
            ASSERT_EQ(1, pm.OpenWorkspace(path)) << CString(version).ToUtf8();
            // Counts positions that break the step's rule. Zero means every position has list
            // price and material equal to EP, fee 0 and EkRebate 1.
            EXPECT_EQ(u"0", Value(*pm.GetDatabase(), u"SELECT COUNT(*) FROM Position WHERE POS_ListEP <> POS_EP OR "
                                                     u"POS_Material <> POS_EP OR POS_Fee <> 0 OR POS_EkRebate <> 1"));
            ASSERT_EQ(1, pm.SaveWorkspace(path));
        }
        EXPECT_EQ(reference, DumpSchema(path)) << CString(version).ToUtf8();
        EXPECT_EQ(u"3.00.00", ReadText(path, u"VER_FileVersion", u"Version"));
        // A second round changes nothing.
        const CString once = DumpAll(path);
        {
            CLVPersistanceManager pm;
            ASSERT_EQ(1, pm.OpenWorkspace(path));
            ASSERT_EQ(1, pm.SaveWorkspace(path));
        }
        // A second open and save of an upgraded file must leave its content unchanged.
        EXPECT_EQ(once, DumpAll(path)) << CString(version).ToUtf8();
        std::remove(path.ToUtf8().c_str());
        std::remove((path + u".bak").ToUtf8().c_str());
    }
    EXPECT_EQ("", Messages());
}

TEST_F(LvUpgradeTest, MissingStepColumnsOfACurrentFileAreAddedWithoutTouchingTheOthers)
{
    LvLegacySpec legacy;
    legacy.version = u"3.00.00";
    legacy.withStepColumns = true;
    // A current file that lacks three of the step's columns. Only those columns should be added,
    // and nothing else should change.
    legacy.omitColumns = {u"POS_ListEP", u"POS_EkRebate", u"PRJ_MontageMulti"};
    const CString path = Legacy("partial.zlv", legacy);
    const CString material = ReadText(path, u"POS_Material", u"Position", u"POS_ID = 1");
    ASSERT_NE(material, ReadText(path, u"POS_EP", u"Position", u"POS_ID = 1"));
    // A marker value. Finding 7 after the open shows the version step left the project untouched.
    ExecuteOn(path, {u"UPDATE Project SET PRJ_FO_FormType = 7"});

    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.OpenWorkspace(path));
    CDaoDatabase& db = *pm.GetDatabase();
    // The added columns are filled: list price from EP, and EkRebate 1.
    EXPECT_EQ(u"0", Value(db, u"SELECT COUNT(*) FROM Position WHERE POS_ListEP <> POS_EP OR POS_EkRebate <> 1"));
    EXPECT_EQ(material, Value(db, u"SELECT POS_Material FROM Position WHERE POS_ID = 1"));
    EXPECT_EQ(u"1", Value(db, u"SELECT PRJ_MontageMulti FROM Project"));
    // The version step did not run on a current file.
    EXPECT_EQ(u"7", Value(db, u"SELECT PRJ_FO_FormType FROM Project"));
}

TEST_F(LvUpgradeTest, ColumnRepairAddsEachMissingColumnOfACurrentFile)
{
    LvLegacySpec legacy;
    legacy.version = u"3.00.00";
    legacy.withStepColumns = true;
    // A spread of repair columns across five tables is omitted. The loop at 244 expects each of
    // them back after the open.
    legacy.omitColumns = {u"ST_Number", u"PRJ_POB",    u"PRJ_Cover",           u"ADR_Category", u"ADR_Branche",
                          u"TD_POB",    u"TD_Branche", u"POS_OverPosition_ID", u"POS_TextType", u"PRJ_Trade",
                          u"PRJ_GaebProjectId", u"PRJ_GaebRecords06", u"ST_LevelWord", u"POS_GaebMark43",
                          u"POS_TextMarks"};
    const CString path = Legacy("repair.zlv", legacy);
    ExecuteOn(path, {u"UPDATE Project SET PRJ_FO_FormType = 7"});

    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.OpenWorkspace(path));
    CDaoDatabase& db = *pm.GetDatabase();
    for (const auto& [table, column] :
         std::initializer_list<std::pair<const char16_t*, const char16_t*>>{{u"Structure", u"ST_Number"},
                                                                            {u"Project", u"PRJ_POB"},
                                                                            {u"Project", u"PRJ_Cover"},
                                                                            {u"Project", u"PRJ_Trade"},
                                                                            {u"Address", u"ADR_Category"},
                                                                            {u"Address", u"ADR_Branche"},
                                                                            {u"Tenderer", u"TD_POB"},
                                                                            {u"Tenderer", u"TD_Branche"},
                                                                            {u"Position", u"POS_OverPosition_ID"},
                                                                            {u"Position", u"POS_TextType"},
                                                                            {u"Project", u"PRJ_GaebProjectId"},
                                                                            {u"Project", u"PRJ_GaebRecords06"},
                                                                            {u"Structure", u"ST_LevelWord"},
                                                                            {u"Position", u"POS_GaebMark43"},
                                                                            {u"Position", u"POS_TextMarks"}})
        EXPECT_TRUE(HasColumn(db, table, column)) << CString(column).ToUtf8();
    // Editions other than "TormakViaLV" get none of its columns.
    EXPECT_FALSE(HasColumn(db, u"Project", u"PRJ_OfferNr"));
    EXPECT_EQ(u"0", Value(db, u"SELECT COUNT(*) FROM Position WHERE POS_OverPosition_ID <> 0"));
    EXPECT_NE(u"0", Value(db, u"SELECT COUNT(*) FROM Position"));
    EXPECT_EQ(u"7", Value(db, u"SELECT PRJ_FO_FormType FROM Project"));
    // The repair leaves the file version as it was.
    EXPECT_EQ(u"3.00.00", Value(db, u"SELECT VER_FileVersion FROM Version"));
    // The repair makes the project's text columns plain text columns.
    CDaoTableDef td(&db);
    td.Open(u"Project");
    CDaoFieldInfo info;
    // AFX_DAO_ALL_INFO asks for more than the primary field info, and that extra info is what
    // fills m_bAllowZeroLength.
    td.GetFieldInfo(u"PRJ_POB", info, AFX_DAO_ALL_INFO);
    EXPECT_EQ(dbText, info.m_nType);
    EXPECT_TRUE(info.m_bAllowZeroLength);
    td.Close();
}

TEST_F(LvUpgradeTest, TormakEditionRepairAddsItsProjectColumns)
{
    // The edition is set before the open, because the repair chooses edition columns while
    // opening.
    SetEdition(u"TormakViaLV");
    LvLegacySpec legacy;
    legacy.version = u"3.00.00";
    legacy.withStepColumns = true;
    const CString path = Legacy("tormak.zlv", legacy);
    // The kinds are set only around the open and cleared before the ASSERT, so a failed assertion
    // cannot carry them into later tests.
    LvSapRebateKinds() = {{7u, u"Sieben"}};
    CLVPersistanceManager pm;
    const int opened = pm.OpenWorkspace(path);
    LvSapRebateKinds().clear();
    ASSERT_EQ(1, opened);
    CDaoDatabase& db = *pm.GetDatabase();
    for (const char16_t* column :
         {u"PRJ_OfferNr", u"PRJ_OfferNrPrefix", u"PRJ_SAPFlags", u"PRJ_SapRebateDefaults", u"PRJ_BearbeiterAbteilung",
          u"PRJ_BearbeiterName", u"PRJ_BearbeiterPhone", u"PRJ_BearbeiterFax", u"PRJ_BearbeiterMail",
          u"PRJ_BearbeiterZeichen", u"PRJ_BearbeiterNachricht"})
        EXPECT_TRUE(HasColumn(db, u"Project", column)) << CString(column).ToUtf8();
    // With the one kind 7 set above, the defaults become level 7 with value 0, written in the
    // id;value form as "7;0".
    EXPECT_EQ(u"7;0", Value(db, u"SELECT PRJ_SapRebateDefaults FROM Project"));
}

TEST_F(LvUpgradeTest, FourAddressesGainTheWholesalerAsACopyOfTheContractor)
{
    // Runs with four addresses, which need the wholesaler row, and with five, which already have
    // one.
    for (int rows : {4, 5}) {
        LvLegacySpec legacy;
        legacy.version = u"3.00.00";
        legacy.withStepColumns = true;
        legacy.addressRows = rows;
        const CString path = Legacy(rows == 4 ? "four.zlv" : "five.zlv", legacy);
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        CDaoDatabase& db = *pm.GetDatabase();
        EXPECT_EQ(u"5", Value(db, u"SELECT COUNT(*) FROM Address"));
        // With four rows, the FH row copies the contractor's name, customer number and street.
        // With five rows, the existing FH row keeps its own values.
        EXPECT_EQ(rows == 4 ? u"Firma AN|1003|Weg 4" : u"Firma FH|1004|Weg 5",
                  Value(db, u"SELECT ADR_Name, ADR_CustNo, ADR_Street FROM Address WHERE ADR_ID = 'FH'"));
    }
}

// A manager whose Nth statement or column fails, as a disk or engine error would.
class FailingManager : public CLVPersistanceManager
{
public:
    // failAt counts from 1: the failAt-th counted statement or column fails.
    explicit FailingManager(int failAt) : m_nFailAt(failAt) {}
    // Counts only the calls made while the manager is armed.
    int m_nCalls = 0;
    // Off by default, so construction and setup are not counted. The test turns it off again after
    // the open, so the close and later calls run normally.
    bool m_bArmed = false;

protected:
    // Each SQL statement of the upgrade counts as one step.
    void ExecuteSql(const CString& sql) override
    {
        Step();
        CLVPersistanceManager::ExecuteSql(sql);
    }
    // Each column the repair adds counts as one step as well.
    void AddColumn(CDaoTableDef& td, const LvColumnDef& column) override
    {
        Step();
        CLVPersistanceManager::AddColumn(td, column);
    }

private:
    // Throws the DAO error only when the count reaches m_nFailAt exactly. The count then goes past
    // it, so each run fails only once.
    void Step()
    {
        if (m_bArmed && ++m_nCalls == m_nFailAt)
            DaoThrowError(3035, u"Nicht genügend Systemressourcen.");
    }
    int m_nFailAt;
};

TEST_F(LvUpgradeTest, AFailingUpgradeStepRefusesTheOpenAndLeavesTheFileUntouched)
{
    LvLegacySpec legacy;
    // Four addresses and two missing columns give the open both statements and column additions
    // that can fail.
    legacy.addressRows = 4;
    legacy.omitColumns = {u"ST_Number", u"POS_TextType"};
    const CString path = Legacy("fault.zlv", legacy);
    const CString before = DumpAll(path);
    int failures = 0;
    // Each run fails one counted call later than the last. The first successful open means failAt
    // lies past the last counted call.
    for (int failAt = 1; failAt < 200; ++failAt) {
        // Prompts are cleared, so each run's messages belong to that run alone.
        m_prompts->Clear();
        FailingManager pm(failAt);
        pm.m_bArmed = true;
        const int opened = pm.OpenWorkspace(path);
        pm.m_bArmed = false;
        if (opened) {
            // Past the last statement of the upgrade: the open went through.
            EXPECT_GT(failAt, 10);
            break;
        }
        ++failures;
        EXPECT_TRUE(pm.IsTemporary()) << failAt;
        EXPECT_NE(std::string::npos, Messages().find("Nicht genügend Systemressourcen")) << failAt << Messages();
        EXPECT_NE(std::string::npos, Messages().find("bleibt unverändert")) << failAt << Messages();
        // The workspace is closed before the dump, so the file is compared after the manager has
        // let it go.
        pm.CloseWorkspace();
        EXPECT_EQ(before, DumpAll(path)) << "statement " << failAt;
    }
    // More than ten refused runs show that the upgrade has more than ten counted calls, and that
    // every one of them failed cleanly.
    EXPECT_GT(failures, 10);
}

TEST_F(LvUpgradeTest, NoDatabaseLeavesANewEmptyLvAndAClearMessage)
{
    const CString path = PathOf("text.zlv");
    {
        std::ofstream out(path.ToUtf8(), std::ios::binary);
        out << "Dies ist keine Datenbank, sondern ein Brief.\n";
    }
    const std::string bytes = FileBytes(path);
    {
        CLVPersistanceManager pm;
        EXPECT_EQ(0, pm.OpenWorkspace(path));
        EXPECT_TRUE(pm.IsTemporary());
        // The temporary LV is a new one at the current version.
        EXPECT_EQ(u"3.00.00", Value(*pm.GetDatabase(), u"SELECT VER_FileVersion FROM Version"));
    }
    // Exactly one prompt: a single message that names the file.
    EXPECT_EQ(1u, m_prompts->Texts().size()) << Messages();
    EXPECT_NE(std::string::npos, Messages().find("text.zlv")) << Messages();
    EXPECT_EQ(bytes, FileBytes(path));
}

TEST_F(LvUpgradeTest, ADatabaseWithoutLvTablesIsNoLvFile)
{
    const CString path = PathOf("other.db");
    {
        // Creates a real DAO database with one unrelated table, so the file opens as a database
        // but has no LV tables.
        CDaoWorkspace ws;
        ws.Create(u"other", u"", u"");
        CDaoDatabase db(&ws);
        db.Create(path);
        db.Execute(u"CREATE TABLE Kunden (Name TEXT(50))", dbFailOnError);
        db.Close();
    }
    const CString before = DumpAll(path);
    {
        CLVPersistanceManager pm;
        EXPECT_EQ(0, pm.OpenWorkspace(path));
        EXPECT_TRUE(pm.IsTemporary());
    }
    EXPECT_NE(std::string::npos, Messages().find("keine LV-Datei")) << Messages();
    EXPECT_EQ(before, DumpAll(path));

    // A file version alone does not make an LV file.
    m_prompts->Clear();
    // Adding a Version table with the current version must not make the file count as an LV.
    ExecuteOn(path, {u"CREATE TABLE Version (VER_FileVersion TEXT(10))",
                     u"INSERT INTO Version (VER_FileVersion) VALUES ('3.00.00')"});
    const CString withVersion = DumpAll(path);
    {
        CLVPersistanceManager pm;
        EXPECT_EQ(0, pm.OpenWorkspace(path));
        EXPECT_TRUE(pm.IsTemporary());
    }
    EXPECT_NE(std::string::npos, Messages().find("keine LV-Datei")) << Messages();
    EXPECT_EQ(withVersion, DumpAll(path));
}

TEST_F(LvUpgradeTest, OldFormatIsConvertedOnlyAfterTheQuestion)
{
    // A file of the first generation: German tables, and a Version table without the file version column.
    const CString path = PathOf("old.zlv");
    ASSERT_TRUE(LvFixtureCreateFirstGeneration(path));
    const CString before = DumpAll(path);
    // Presets the answer No for the prompt that contains this text. Pending at 437 being 0 shows
    // the question was asked and used up the answer.
    m_prompts->Answer(IDNO, u"alten Format");
    {
        CLVPersistanceManager pm;
        EXPECT_EQ(0, pm.OpenWorkspace(path));
        EXPECT_TRUE(pm.IsTemporary());
        EXPECT_EQ(0u, m_prompts->Pending());
        EXPECT_EQ(1u, m_prompts->Texts().size()) << Messages();
    }
    // After a No, the first-generation file keeps its content.
    EXPECT_EQ(before, DumpAll(path));
    // After a yes the file is converted; its old content stays beside it.
    m_prompts->Clear();
    m_prompts->Answer(IDYES, u"alten Format");
    {
        CLVPersistanceManager pm;
        EXPECT_EQ(1, pm.OpenWorkspace(path)) << Messages();
        EXPECT_FALSE(pm.IsTemporary());
    }
    // After a Yes, the old content is kept beside the converted file with ".old" appended to its
    // name.
    EXPECT_EQ(before, DumpAll(path + u".old"));
}

TEST_F(LvUpgradeTest, AMissingFileIsReportedWithItsPath)
{
    CLVPersistanceManager pm;
    // A path with no file behind it must be refused, with the path named in the message.
    EXPECT_EQ(0, pm.OpenWorkspace(PathOf("nirgends.zlv")));
    EXPECT_TRUE(pm.IsTemporary());
    EXPECT_NE(std::string::npos, Messages().find("nirgends.zlv")) << Messages();
}

} // namespace
