// The project record: flags, structure depth and levels, tenderers, offer number, SAP values; the position row
// as an item record; the surcharge list; money rounding and the context level names.
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "dao/CDaoDatabase.h"
#include "exchange/model/ItemExchange.h"
#include "framework/GpContext.h"
#include "lv/data/LVCtxNames.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvMoney.h"
#include "lv/data/LvServices.h"
#include "lv/data/LvShell.h"

namespace {

class LvProjectTest : public LvTest
{
protected:
    // A populated LV open in pm.
    void OpenFixture(CLVPersistanceManager& pm, const char* name = "fixture.zlv", LvFixtureSpec spec = {})
    {
        const CString path = PathOf(name);
        // ASSERT_TRUE and ASSERT_EQ inside a void helper only leave the helper, so a test that
        // calls OpenFixture keeps running after a failed open and fails again on its own checks.
        ASSERT_TRUE(LvFixtureCreate(path, spec));
        // Init comes before OpenWorkspace, and the open must report exactly 1; any other result
        // counts as a failed open.
        pm.Init(nullptr);
        ASSERT_EQ(1, pm.OpenWorkspace(path));
    }
    // Reads a single value through the manager's own database connection, so tests check what was
    // actually written to the tables and not only what the manager reports.
    static CString Row(CLVPersistanceManager& pm, const CString& sql) { return LvTestRow(*pm.GetDatabase(), sql); }
};

TEST(LvMoneyTest, RoundsHalvesAwayFromZero)
{
    // Negative halves round away from zero, like positive ones. Several inputs, such as 0.285, lie
    // a hair below the half in binary, yet the expected results require them to round up. -0.004
    // must come out as negative zero, which EXPECT_DOUBLE_EQ treats as equal to zero.
    const std::pair<double, double> cases[] = {{2.345, 2.35},   {-2.345, -2.35}, {0.005, 0.01},
                                               {-0.005, -0.01}, {0.285, 0.29},   {1.0, 1.0},
                                               {2.344, 2.34},   {-0.004, -0.0},  {1234567.891, 1234567.89}};
    for (const auto& [value, rounded] : cases)
        EXPECT_DOUBLE_EQ(rounded, RoundMoney(value)) << value;
}

TEST(LvCtxNamesTest, LevelNamesFollowTheStructureDepth)
{
    CLVCtxNames names;
    // Each added depth puts one more name between the project and the title, and the project comes
    // first. A depth out of range, 5 here, falls back to the project name alone.
    const std::pair<int, const char*> cases[] = {{0, "PRJ_Name titel_name"},
                                                 {1, "PRJ_Name gewerk_name titel_name"},
                                                 {2, "PRJ_Name los_name gewerk_name titel_name"},
                                                 {5, "PRJ_Name"}};
    for (const auto& [depth, expected] : cases) {
        names.Build(depth);
        CString joined;
        for (int i = 0; i < names.GetCount(); ++i)
            joined += (i ? u" " : u"") + names.GetName(i);
        EXPECT_EQ(CString(expected), joined) << depth;
        // On every depth, Build leaves the deepest name without a value.
        EXPECT_TRUE(names.GetValue(names.GetCount() - 1).IsEmpty());
    }

    names.Build(1);
    // At depth 1 only the middle level maps to a different column. Names without a mapping,
    // including names of levels that depth 1 lacks, come back unchanged.
    EXPECT_EQ(u"ST_Name", names.ToColumn(u"gewerk_name"));
    EXPECT_EQ(u"PRJ_Name", names.ToColumn(u"PRJ_Name"));
    EXPECT_EQ(u"los_name", names.ToColumn(u"los_name")); // no level at depth 1
    EXPECT_TRUE(names.Contains(u"titel_name"));
    // Contains compares case-sensitively, so a change of case is not a match.
    EXPECT_FALSE(names.Contains(u"Titel_Name"));
    CStringArray some;
    some.Add(u"x");
    EXPECT_FALSE(names.ContainsAny(some));
    some.Add(u"gewerk_name");
    EXPECT_TRUE(names.ContainsAny(some));

    // The apostrophes here check SQL quoting: SelectList doubles them inside the quoted literal.
    names.SetValue(0, u"Haus 'Nord'");
    names.SetValue(2, u"Titel 1");
    // SelectList writes names from the deepest level up to the project, each as "'value' as name,"
    // with a trailing comma. A count larger than the names left (9 against 3) is cut to what there
    // is, and a level without a value gives ''.
    EXPECT_EQ(u"'Titel 1' as titel_name,'' as gewerk_name,'Haus ''Nord''' as PRJ_Name,", names.SelectList(0, 9));
    EXPECT_EQ(u"'' as gewerk_name,", names.SelectList(1, 1));
    names.ClearValue(0);
    EXPECT_TRUE(names.GetValue(0).IsEmpty());

    bool thrown = false;
    try {
        // Depth 1 has three names, so index 3 is out of range. The exception comes as a pointer
        // and must be freed with Delete.
        names.SetValue(3, u"zu weit");
    } catch (CInvalidArgException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

TEST(LvStructureRulesTest, LevelsAndKinds)
{
    // P and O are both level 0, and L and adr are both level 1. The match is case-sensitive, so
    // "p" and the empty name give -1.
    const std::pair<const char16_t*, int> levels[] = {{u"P", 0}, {u"O", 0}, {u"L", 1},  {u"adr", 1}, {u"G", 2},
                                                      {u"T", 3}, {u"I", 4}, {u"X", -1}, {u"", -1},   {u"p", -1}};
    for (const auto& [name, level] : levels)
        EXPECT_EQ(level, CPMStructure::LevelFromCtxName(name)) << CString(name).ToUtf8();
    // Each character of this string is a valid position action. Anything else, including a
    // lower-case letter, a space and NUL, is not.
    for (char16_t c : std::u16string(u"%ABCDEFHMUX"))
        EXPECT_EQ(1, CPMStructure::IsValidPositionAction(c)) << static_cast<char>(c);
    for (char16_t c : {u'G', u'a', u' ', char16_t(0)})
        EXPECT_EQ(0, CPMStructure::IsValidPositionAction(c)) << static_cast<int>(c);
    // These actions take no catalogue price. All other listed actions do, and so does the empty
    // action NUL.
    for (char16_t c : {u'X', u'%', u'H', u'M', u'F'})
        EXPECT_EQ(0, CPMStructure::TakesCataloguePrice(c));
    for (char16_t c : {u'A', u'B', u'C', u'D', u'E', u'U', char16_t(0)})
        EXPECT_EQ(1, CPMStructure::TakesCataloguePrice(c));
    // LV_PF_LOCKED does not change the depth read from the low bits: 4 with the lock bit still
    // gives 0.
    EXPECT_EQ(2, CPMStructure::DepthFromFlags(3));
    EXPECT_EQ(1, CPMStructure::DepthFromFlags(6));
    EXPECT_EQ(0, CPMStructure::DepthFromFlags(4 | LV_PF_LOCKED));
}

TEST_F(LvProjectTest, ContextDepthsMapToLevelsByTheStructureDepth)
{
    // Structure option 2, 1, 0: a context of depth 2 is a Los, a trade, a title.
    const std::pair<const char16_t*, int> cases[] = {{u"2", 1}, {u"1", 2}, {u"0", 3}};
    for (const auto& [option, level] : cases) {
        // The setting is written before each manager is built, because NewWorkspace takes the
        // structure option from it.
        WriteSettingsString(u"Structure", option);
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        // Context depth 1 is always the project, at level 0. Context depth 2 lands on the top
        // structure level for the option, and each further depth goes one level down.
        EXPECT_EQ(level, pm.CtxDepthToLevel(2)) << CString(option).ToUtf8();
        EXPECT_EQ(0, pm.CtxDepthToLevel(1));
        EXPECT_EQ(level + 1, pm.CtxDepthToLevel(3));
        // The project lies directly above the top structure level.
        EXPECT_TRUE(pm.IsParentLevel(0, 3 - pm.GetStructureDepth()));
        EXPECT_FALSE(pm.IsParentLevel(0, 4 - pm.GetStructureDepth()));
        EXPECT_TRUE(pm.IsParentLevel(2, 3));
        EXPECT_FALSE(pm.IsParentLevel(1, 3));
    }
}

TEST_F(LvProjectTest, FlagOperationsChangeOnlyTheirBits)
{
    WriteSettingsString(u"Structure", u"1");
    WriteSettingsString(u"PositionStep", u"10");
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    // 174 is a step of 10 in bits 4 and up (160) plus low bits 14 (2, 4 and 8). Bit 8 is the
    // auto-renumber flag, as the next checks show.
    ASSERT_EQ(174, pm.GetProjectFlags());
    EXPECT_EQ(1, pm.GetStructureDepth());
    EXPECT_EQ(1, pm.IsAutoRenumber());
    EXPECT_EQ(10, pm.GetPositionStep());

    // With renumbering off, the step argument 25 is ignored and the old step of 10 stays. The new
    // flags go to the Project row straight away.
    pm.StoreProjectFlags(0, 25);
    EXPECT_EQ(174 - 8, pm.GetProjectFlags()) << "the step stays, only renumbering goes";
    EXPECT_EQ(u"166", Row(pm, u"SELECT PRJ_Flags FROM Project"));
    // A step of 300 reads back as 44, that is 300 minus 256.
    pm.StoreProjectFlags(1, 300);
    EXPECT_EQ(1, pm.IsAutoRenumber());
    EXPECT_EQ(44, pm.GetPositionStep());

    pm.SetModified(0);
    // Setting every bit leaves the low 19 bits as they were (6, 8 and the step) and changes only
    // the free bits above them. The change still marks the workspace modified.
    pm.SetProjectFlags(-1, -1);
    EXPECT_EQ(pm.GetProjectFlags() & 0x7FFFF, (6 | 8 | (44 << 4)));
    EXPECT_EQ(static_cast<long>(0xFFF80000u), pm.GetProjectFlags() & LV_PF_FREE_MASK);
    EXPECT_EQ(1, pm.IsModified());
    pm.SetModified(0);
    // The first argument is the mask and the second the value, so only the masked bit 19 is
    // cleared and bit 20 stays set.
    pm.SetProjectFlags(0x80000, 0); // clears bit 19 only
    EXPECT_EQ(0, pm.GetProjectFlags() & 0x80000);
    EXPECT_NE(0, pm.GetProjectFlags() & 0x100000);
    pm.SetModified(0);
    // Writing bits that already have the requested value counts as no change and leaves the
    // modified flag off.
    pm.SetProjectFlags(0x80000, 0); // no change, no modification
    EXPECT_EQ(0, pm.IsModified());
}

class LockRecorder : public CLvPlainShell
{
public:
    explicit LockRecorder(const CString& folder) { SetProgramFolder(folder); }
    // Records each lock state the manager hands to the shell, in call order.
    void LockEditing(int locked) override { locks.push_back(locked); }
    std::vector<int> locks;
};

TEST_F(LvProjectTest, LockingTheLvTellsTheEditor)
{
    LockRecorder shell(m_strDir + u"/program");
    // SetLvShell returns the shell it replaces. The inner scope destroys the manager before that
    // shell is put back, so every call the manager makes reaches the recorder.
    CLvShellServices* previous = SetLvShell(&shell);
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        // Locking marks the workspace modified and writes the flags to the Project row at once, as
        // the row check shows.
        pm.UpdateProjectFlags(1);
        EXPECT_EQ(1, pm.IsLvLocked());
        EXPECT_EQ(1, pm.IsModified());
        EXPECT_EQ(CString::Formatted(u"%ld", pm.GetProjectFlags()), Row(pm, u"SELECT PRJ_Flags FROM Project"));
        pm.UpdateProjectFlags(0);
        EXPECT_EQ(0, pm.IsLvLocked());
    }
    SetLvShell(previous);
    // Each lock change reaches the editor exactly once, in the order it was made.
    EXPECT_EQ((std::vector<int>{1, 0}), shell.locks);
}

TEST_F(LvProjectTest, CurrentTendererAndTendererFields)
{
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    EXPECT_FALSE(pm.HasCurrentTenderer());
    // With no current tenderer the ID reads -1.
    EXPECT_EQ(-1, pm.GetCurrentTendererID());
    EXPECT_TRUE(pm.IsStructureEmpty());
    EXPECT_EQ(1, pm.SetCurrentTenderer(5));
    EXPECT_TRUE(pm.HasCurrentTenderer());
    EXPECT_EQ(5, pm.GetCurrentTendererID());
}

TEST_F(LvProjectTest, DeletingTenderersMovesTheCurrentOneAndUnlocksAtTheEnd)
{
    CLVPersistanceManager pm;
    OpenFixture(pm);
    EXPECT_FALSE(pm.IsStructureEmpty());
    // A fixture with tenderers opens locked.
    EXPECT_EQ(1, pm.IsLvLocked());
    // A boolean field set to 0 reads back from the table as the text "False".
    EXPECT_EQ(1, pm.SetTendererField(2, u"TD_Print", 0));
    EXPECT_EQ(u"False", Row(pm, u"SELECT TD_Print FROM Tenderer WHERE TD_ID = 2"));

    // An unknown ID returns 0 and leaves the current tenderer and the lock as they were.
    EXPECT_EQ(0, pm.DeleteTenderer(99)) << "an unknown tenderer deletes nothing";
    EXPECT_EQ(1, pm.GetCurrentTendererID());
    EXPECT_EQ(1, pm.IsLvLocked());

    // "Bieter C GmbH" is last in name order: the one before it becomes current.
    ASSERT_EQ(1, pm.DeleteTenderer(3));
    EXPECT_EQ(2, pm.GetCurrentTendererID());
    // Deleting a tenderer also deletes its offers, rebates and structure rows. The remaining
    // tenderers' offers stay.
    for (const char16_t* sql :
         {u"SELECT COUNT(*) FROM Offer WHERE OF_TD_ID = 3", u"SELECT COUNT(*) FROM Rebate WHERE RB_TD_ID = 3",
          u"SELECT COUNT(*) FROM TendererStructure WHERE TS_TD_ID = 3",
          u"SELECT COUNT(*) FROM Tenderer WHERE TD_ID = 3"})
        EXPECT_EQ(u"0", Row(pm, sql)) << CString(sql).ToUtf8();
    EXPECT_NE(u"0", Row(pm, u"SELECT COUNT(*) FROM Offer WHERE OF_TD_ID = 2"));

    ASSERT_EQ(1, pm.DeleteTenderer(1)); // the next in name order
    EXPECT_EQ(2, pm.GetCurrentTendererID());
    ASSERT_EQ(1, pm.DeleteTenderer(2)); // the only one
    EXPECT_FALSE(pm.HasCurrentTenderer());
    // Deleting the last tenderer unlocks the LV and writes the changed flags to the Project row.
    EXPECT_EQ(0, pm.IsLvLocked());
    EXPECT_EQ(CString::Formatted(u"%ld", pm.GetProjectFlags()), Row(pm, u"SELECT PRJ_Flags FROM Project"));
}

TEST_F(LvProjectTest, ProjectTexts)
{
    CLVPersistanceManager pm;
    OpenFixture(pm);
    CString pre, post;
    pm.GetPreAndPostText(pre, post);
    // The line break in the pre-text comes back as CR LF.
    EXPECT_EQ(u"Vorbemerkungen\r\nZeile 2", pre);
    EXPECT_EQ(u"Schlussbemerkungen", post);
    EXPECT_EQ(u"", pm.GetCover());
    // The getters pick up a change made straight in the table after the open, so they read the
    // Project row and do not keep what the open found.
    pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_Contract = 'Vertrag', PRJ_Cover = 'Anschreiben'", dbFailOnError);
    EXPECT_EQ(u"Vertrag", pm.GetContract());
    EXPECT_EQ(u"Anschreiben", pm.GetCover());
}

TEST_F(LvProjectTest, SapFlagsTellWhetherEveryArticleWasPriced)
{
    // The edition is set before the open.
    SetEdition(u"TormakViaLV");
    CLVPersistanceManager pm;
    OpenFixture(pm, "sap.zlv");
    // Counts the positions that carry an item number. UpdateSapFlags compares this count with
    // m_lSapPricedCount.
    const long withItemNo =
        std::atol(Row(pm, u"SELECT COUNT(*) FROM Position WHERE POS_ItemNo <> ''").ToUtf8().c_str());
    ASSERT_GT(withItemNo, 0);

    // Without bit 0 nothing is checked.
    pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_SAPFlags = 0", dbFailOnError);
    pm.UpdateSapFlags();
    EXPECT_EQ(u"0", Row(pm, u"SELECT PRJ_SAPFlags FROM Project"));

    pm.GetDatabase()->Execute(u"UPDATE Project SET PRJ_SAPFlags = 1", dbFailOnError);
    // With one priced position too few, UpdateSapFlags sets bit 1, so 1 becomes 3, and GetSapFlags
    // reports 1. Equal counts clear the bit again.
    pm.m_lSapPricedCount = withItemNo - 1;
    pm.UpdateSapFlags();
    EXPECT_EQ(u"3", Row(pm, u"SELECT PRJ_SAPFlags FROM Project"));
    EXPECT_EQ(1, pm.GetSapFlags());
    pm.m_lSapPricedCount = withItemNo;
    pm.UpdateSapFlags();
    EXPECT_EQ(u"1", Row(pm, u"SELECT PRJ_SAPFlags FROM Project"));
    EXPECT_EQ(0, pm.GetSapFlags());

    WriteSettingsString(u"OfferNrStartWert", u"120");
    // Init runs again so that the manager reads the new start value for the offer number.
    pm.Init(nullptr);
    EXPECT_EQ(1, pm.SetOfferNumber());
    EXPECT_EQ(u"120", Row(pm, u"SELECT PRJ_OfferNr FROM Project"));
    // With no rebate kinds, the stored defaults are the empty text, and the call still reports 1.
    LvSapRebateKinds().clear();
    EXPECT_EQ(1, pm.StoreSapRebateDefaults());
    EXPECT_EQ(u"", Row(pm, u"SELECT PRJ_SapRebateDefaults FROM Project"));
}

TEST_F(LvProjectTest, TheTormakCatalogueIsFoundByName)
{
    class Catalogue : public CLvOutsideServices
    {
    public:
        // Answers with whatever list the test puts in place.
        std::vector<CLvManufacturer> GetManufacturers() override { return list; }
        std::vector<CLvManufacturer> list;
    } catalogue;
    CLVPersistanceManager pm;
    CLvOutsideServices* previous = SetLvOutside(&catalogue);
    // With no manufacturers, no catalogue ID is found and the result is empty.
    EXPECT_EQ(u"", pm.HasTormakCatalogue());
    catalogue.list = {{u"Brenvik", u"B1"}, {u"TORMAK", u"T7"}};
    EXPECT_EQ(u"T7", pm.HasTormakCatalogue());
    catalogue.list.clear();
    // The ID is kept once found, so later calls give it even after the list is gone.
    EXPECT_EQ(u"T7", pm.HasTormakCatalogue()) << "kept once found";
    SetLvOutside(previous);
}

// The walks of the structure member as the manager hands them on.
class RecordingStructure : public CPMStructure
{
public:
    int BeginLvExport(CDaoDatabase* db, int mode) override
    {
        // Each override records its call, with 1 if the manager passed its own database and 0 if
        // not, followed by the arguments it was given.
        calls.push_back(CString::Formatted(u"lv %d %d", db == expectedDb, mode));
        return 1;
    }
    int BeginPsExport(CDaoDatabase* db, int withIdeal, int withMiddle) override
    {
        calls.push_back(CString::Formatted(u"ps %d %d %d", db == expectedDb, withIdeal, withMiddle));
        return 0;
    }
    int NextLvPrintRow(CStringArray& names, CArray<COleVariant>& values) override
    {
        names.RemoveAll();
        values.RemoveAll();
        // Gives lvRows rows and then -1. The arrays are cleared first on every call, so an
        // end-of-rows call returns them empty.
        if (lvRows-- <= 0)
            return -1;
        names.Add(u"ST_Name");
        values.Add(COleVariant(CString(u"Titel")));
        return 3;
    }
    int NextPriceMirrorRow(CStringArray& names, CArray<COleVariant>& values) override
    {
        names.RemoveAll();
        values.RemoveAll();
        calls.push_back(u"mirror");
        return 4;
    }
    CDaoDatabase* expectedDb = nullptr;
    int lvRows = 2;
    std::vector<CString> calls;
};

TEST_F(LvProjectTest, PrintAndExportWalksAreHandedToTheStructureMember)
{
    {
        // The LV walk starts on an empty LV; the price-comparison walk needs a current tenderer. No print row
        // comes until the print rows are built.
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.NewWorkspace(nullptr));
        CStringArray names;
        CArray<COleVariant> values;
        // With the manager's own structure member, the LV walk succeeds on an empty workspace,
        // while the price-comparison walk returns 0 because there is no current tenderer.
        EXPECT_EQ(1, pm.ExportLvData(0));
        EXPECT_EQ(0, pm.ExportPsData(1, 1));
        EXPECT_EQ(-1, pm.BuildLvPrintData(names, values));
        EXPECT_EQ(-1, pm.BuildPriceMirrorData(names, values));
        EXPECT_EQ(0, names.GetSize());
    }
    CLVPersistanceManager pm;
    ASSERT_EQ(1, pm.NewWorkspace(nullptr));
    auto structure = std::make_unique<RecordingStructure>();
    RecordingStructure& walk = *structure;
    walk.expectedDb = pm.GetDatabase();
    // The manager takes ownership of the structure member. The reference walk stays valid as long
    // as pm lives.
    pm.SetStructure(std::move(structure));

    EXPECT_EQ(1, pm.ExportLvData(1));
    EXPECT_EQ(0, pm.ExportPsData(1, 0));
    CStringArray names;
    CArray<COleVariant> values;
    int rows = 0;
    // Rows are fetched until -1. Return values other than -1 are passed through from the structure
    // member, as 4 below shows.
    while (pm.BuildLvPrintData(names, values) != -1) {
        ASSERT_EQ(1, names.GetSize());
        EXPECT_EQ(u"Titel", LvTestText(values[0]));
        ++rows;
    }
    EXPECT_EQ(2, rows);
    EXPECT_EQ(4, pm.BuildPriceMirrorData(names, values));
    // The mode and both flags reach the structure member unchanged, and the price-mirror walk is
    // called once.
    EXPECT_EQ((std::vector<CString>{u"lv 1 1", u"ps 1 1 0", u"mirror"}), walk.calls);
}

// Builds a path from a root down to a title. The root is P with ID 0 for the project, or O with a
// tenderer ID. The Los and trade IDs 1 and 2 are the fixture's own.
CGpContext TitleContext(const char16_t* root, const char16_t* rootId, const char16_t* title)
{
    CGpContext ctx;
    ctx.Add(root, rootId);
    ctx.Add(u"L", u"1");
    ctx.Add(u"G", u"2");
    ctx.Add(u"T", title);
    return ctx;
}

TEST_F(LvProjectTest, PositionRowsBecomeItemRecords)
{
    CLVPersistanceManager pm;
    OpenFixture(pm);
    ASSERT_EQ(1, pm.OpenPositionList(TitleContext(u"P", u"0", u"3")));
    // Title 3 of the fixture holds 14 positions.
    ASSERT_EQ(14, pm.ListDataGetRowCount());

    CItemWork item;
    ASSERT_EQ(1, pm.GetPositionValues(0, item));
    COleVariant id;
    ASSERT_TRUE(item.NamedValues.Lookup(u"POS_ID", id));
    EXPECT_EQ(u"1", LvTestText(id));
    EXPECT_EQ(u"", item.Action);
    EXPECT_EQ(u"K", item.CalcType);
    EXPECT_DOUBLE_EQ(1.0, item.Quantity);
    EXPECT_DOUBLE_EQ(11.25, item.Material);
    EXPECT_DOUBLE_EQ(5.5, item.Fee);
    // The EP of 16.75 is material 11.25 plus fee 5.5.
    EXPECT_DOUBLE_EQ(16.75, item.EP);
    EXPECT_DOUBLE_EQ(11.25, item.ListEP);
    EXPECT_EQ(u"A-00001", item.ItemNo);
    EXPECT_EQ(u"Fixturwerk", item.Producer);
    EXPECT_EQ(u"m", item.Unit);
    EXPECT_EQ(u"Position 1\r\nLangtext mit Ümlaut", item.Description);
    EXPECT_EQ(u"RG1", item.RebateGroup);
    EXPECT_NE(0, item.Offered);
    EXPECT_EQ(0, item.OverPositionId);
    EXPECT_DOUBLE_EQ(1.0, item.FeeAdditional);

    ASSERT_EQ(1, pm.GetPositionValues(1, item));
    // OverPositionId reads 0, -1 and 2 for the first three rows. Row 2, with action U, points to
    // position 2.
    EXPECT_EQ(-1, item.OverPositionId);
    ASSERT_EQ(1, pm.GetPositionValues(2, item));
    EXPECT_EQ(u"U", item.Action);
    EXPECT_EQ(2, item.OverPositionId);

    // Outside the list nothing changes.
    item.Description = u"unverändert";
    // 14 is one past the last row and -1 is before the first. Both return 0 and leave the record
    // untouched.
    EXPECT_EQ(0, pm.GetPositionValues(14, item));
    EXPECT_EQ(0, pm.GetPositionValues(-1, item));
    EXPECT_EQ(u"unverändert", item.Description);

    // The test relies on row 4 being POS_ID 5, as row 0 is POS_ID 1. NULL text reads as empty and
    // a NULL quantity as zero, while the action is still read.
    pm.GetDatabase()->Execute(u"UPDATE Position SET POS_Description = NULL, POS_Quantity = NULL WHERE POS_ID = 5",
                              dbFailOnError);
    ASSERT_EQ(1, pm.GetPositionValues(4, item));
    EXPECT_EQ(u"", item.Description);
    EXPECT_EQ(0.0, item.Quantity);
    EXPECT_EQ(u"A", item.Action);
}

TEST_F(LvProjectTest, ATenderersPositionListCarriesTheOffers)
{
    CLVPersistanceManager pm;
    OpenFixture(pm);
    // A title ID of -1 opens no list and returns 0.
    EXPECT_EQ(0, pm.OpenPositionList(TitleContext(u"P", u"0", u"-1")));
    // A tenderer root opens the title with that tenderer's offer columns. OF_TD_ID then holds the
    // tenderer ID.
    ASSERT_EQ(1, pm.OpenPositionList(TitleContext(u"O", u"2", u"4")));
    ASSERT_EQ(14, pm.ListDataGetRowCount());
    COleVariant value;
    ASSERT_EQ(1, pm.ListDataGetFieldValue(value, 0, u"OF_TD_ID"));
    EXPECT_EQ(u"2", LvTestText(value));
    ASSERT_EQ(1, pm.ListDataGetFieldValue(value, 0, u"POS_ST_ID"));
    EXPECT_EQ(u"4", LvTestText(value));
}

TEST_F(LvProjectTest, LeavingATitleDropsItsEmptyTrailingPositionsUnlessLocked)
{
    // Without bidders the LV is not locked.
    LvFixtureSpec spec;
    spec.tenderers = 0;
    CLVPersistanceManager pm;
    OpenFixture(pm, "open.zlv", spec);
    ASSERT_EQ(0, pm.IsLvLocked());
    // Appends an empty position, with no action and zero quantity, to title 3 after the fixture's
    // 14 rows.
    auto addEmpty = [&pm](int order) {
        pm.GetDatabase()->Execute(CString::Formatted(u"INSERT INTO Position (POS_ST_ID, POS_Order, POS_Action, "
                                                     u"POS_Quantity) VALUES (3, %d, '', 0)",
                                                     order),
                                  dbFailOnError);
    };
    for (int order : {15, 16, 17})
        addEmpty(order);
    ASSERT_EQ(1, pm.OpenPositionList(TitleContext(u"P", u"0", u"3")));
    // Opening title 4 leaves title 3. In an unlocked LV that removes the three trailing empty
    // rows, and title 4 keeps its 14.
    ASSERT_EQ(1, pm.OpenPositionList(TitleContext(u"P", u"0", u"4")));
    EXPECT_EQ(u"14", Row(pm, u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 3"));
    EXPECT_EQ(u"14", Row(pm, u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 4"));

    // Once the LV is locked, the empty row added after the lock survives leaving the title, so the
    // count is 15.
    pm.UpdateProjectFlags(1);
    addEmpty(15);
    ASSERT_EQ(1, pm.OpenPositionList(TitleContext(u"P", u"0", u"3")));
    ASSERT_EQ(1, pm.OpenPositionList(TitleContext(u"P", u"0", u"4")));
    EXPECT_EQ(u"15", Row(pm, u"SELECT COUNT(*) FROM Position WHERE POS_ST_ID = 3"));
}

TEST_F(LvProjectTest, SurchargeRowsAreAddedAtTheEndOnly)
{
    CLVPersistanceManager pm;
    COleVariant value;
    // Before any workspace is open there is no database, and the open returns 0.
    EXPECT_EQ(0, pm.OpenAdditionalList()) << "no database yet";
    OpenFixture(pm);
    ASSERT_EQ(1, pm.OpenAdditionalList());
    pm.GetAdditionalFieldValue(value, 1, u"AD_Position");
    EXPECT_EQ(u"2", LvTestText(value));

    pm.SetModified(0);
    // InsertAdditional(0) adds no row and leaves the modified flag off. InsertAdditional(1)
    // appends one row and marks the workspace modified.
    pm.InsertAdditional(0);
    EXPECT_EQ(u"2", Row(pm, u"SELECT COUNT(*) FROM Additional"));
    EXPECT_EQ(0, pm.IsModified());
    pm.InsertAdditional(1);
    EXPECT_EQ(u"3", Row(pm, u"SELECT COUNT(*) FROM Additional"));
    EXPECT_EQ(1, pm.IsModified());
    // The new row is at index 2, after the fixture's two rows. Its fee and material surcharges
    // both start at 1.
    pm.GetAdditionalFieldValue(value, 2, u"AD_FeeAdditional");
    EXPECT_EQ(u"1", LvTestText(value));
    pm.GetAdditionalFieldValue(value, 2, u"AD_MaterialAdditional");
    EXPECT_EQ(u"1", LvTestText(value));
    // Index 3 is past the end and leaves the value VT_EMPTY.
    pm.GetAdditionalFieldValue(value, 3, u"AD_FeeAdditional");
    EXPECT_EQ(VT_EMPTY, value.vt);
}

// The surcharge list is kept open while its table stays as it read it, and read again after any change to it,
// whatever path made it; kept or read again, it stands on its first row as a fresh open does.
TEST_F(LvProjectTest, TheSurchargeListIsReadAgainOnlyAfterItsTableChanged)
{
    CLVPersistanceManager pm;
    OpenFixture(pm);
    COleVariant value;
    // Opens the list, reads AD_Position of the row it stands on, then moves to the last row, so
    // the next open has to return to the first row.
    auto firstPosition = [&] {
        EXPECT_EQ(1, pm.OpenAdditionalList());
        CDaoRecordset* list = pm.GetWorkSet();
        EXPECT_FALSE(list->IsEOF());
        const CString first = list->IsEOF() ? CString() : LvTestText(list->GetFieldValue(u"AD_Position"));
        list->MoveLast(); // left elsewhere: the next call stands on the first row again
        return first;
    };
    struct Case
    {
        const char* name;
        std::function<void()> act;
        const char16_t* first;
        long rows;
    };
    // The row count and the lowest AD_ID are read once, before any case changes the table.
    const long rows = std::stol(Row(pm, u"SELECT COUNT(*) FROM Additional").ToUtf8());
    const CString firstId = Row(pm, u"SELECT MIN(AD_ID) FROM Additional");
    // The cases run in order on one workspace, each on top of the changes before it. That is why
    // the "7" from the update is still expected after the insert and the rollback.
    const Case cases[] = {
        {"nothing", [] {}, u"1.1", rows},
        {"a statement", [&] { pm.GetDatabase()->Execute(u"UPDATE Additional SET AD_Position = '7' WHERE AD_ID = " + firstId, dbFailOnError); },
         u"7", rows},
        {"a row added", [&] { pm.GetDatabase()->Execute(u"INSERT INTO Additional (AD_Position) VALUES ('9')", dbFailOnError); }, u"7", rows + 1},
        {"rolled back",
         [&] {
             // Inside the transaction the list is read again and sees the deletion. After the
             // rollback the rows are back, so the next open has to read the table again.
             pm.BeginTrans();
             pm.GetDatabase()->Execute(u"DELETE FROM Additional", dbFailOnError);
             EXPECT_EQ(1, pm.OpenAdditionalList());
             EXPECT_TRUE(pm.GetWorkSet()->IsEOF());
             pm.RollbackTrans();
         },
         u"7", rows + 1},
    };
    // This first open makes the "nothing" case check a list that was kept open and not newly read.
    firstPosition();
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(firstPosition(), c.first) << c.name;
        EXPECT_EQ(pm.GetWorkSet()->GetRecordCount(), c.rows) << c.name;
    }
}

} // namespace

namespace {

using ColumnMap = std::vector<std::pair<CString, CString>>;

// Each map pairs an interface key with a column. The SET list follows the order of the map, not
// the order of the node.
const ColumnMap kProjectMap = {{u"PRNR", u"PRJ_ProjectNo"}, {u"PR", u"PRJ_BuildingProject"}, {u"PRNAME", u"PRJ_Name"},
                               {u"STR", u"PRJ_Street"},     {u"ORT", u"PRJ_City"},           {u"SB", u"PRJ_Referee"}};
const ColumnMap kAddressMap = {{u"NAME", u"ADR_Name"}, {u"NAME2", u"ADR_Name2"}, {u"ORT", u"ADR_City"}};

TEST(LvInterfaceSetListTest, SplitsMultiLineValuesAndQuotesTexts)
{
    struct Case
    {
        const ColumnMap* map;
        std::map<CString, CString> node;
        const char16_t* list;
    };
    // The text "&n" in a value becomes CR LF, and apostrophes are doubled. Keys the map lacks are
    // dropped. A building project without a name of its own gives its first line as PRJ_Name. NAME
    // splits into ADR_Name and ADR_Name2, an explicit NAME2 wins over the second line, and a
    // single line gives an empty ADR_Name2.
    const Case cases[] = {
        {&kProjectMap,
         {{u"PR", u"Neubau&nHalle 2"}, {u"PRNR", u"P-1"}, {u"SB", u"O'Neill"}, {u"XYZ", u"unbekannt"}},
         u"PRJ_ProjectNo = 'P-1', PRJ_BuildingProject = 'Neubau\r\nHalle 2', PRJ_Name = 'Neubau', "
         u"PRJ_Referee = 'O''Neill'"},
        // A name of its own wins over the first line of the building project.
        {&kProjectMap,
         {{u"PR", u"Halle&nNord"}, {u"PRNAME", u"Eigener Name"}},
         u"PRJ_BuildingProject = 'Halle\r\nNord', PRJ_Name = 'Eigener Name'"},
        {&kAddressMap,
         {{u"NAME", u"Muster GmbH&nAbt. Bau"}, {u"ORT", u"Köln"}},
         u"ADR_Name = 'Muster GmbH', ADR_Name2 = 'Abt. Bau', ADR_City = 'Köln'"},
        {&kAddressMap, {{u"NAME", u"Ohne Zeile"}}, u"ADR_Name = 'Ohne Zeile', ADR_Name2 = ''"},
        {&kAddressMap, {{u"NAME", u"A&nB"}, {u"NAME2", u"C"}}, u"ADR_Name = 'A', ADR_Name2 = 'C'"},
        {&kAddressMap, {}, u""},
    };
    // Entries are joined with ", ", and an empty node gives an empty list.
    for (const Case& c : cases)
        EXPECT_EQ(CString(c.list), CLVPersistanceManager::BuildInterfaceSetList(c.node, *c.map));
}

} // namespace
