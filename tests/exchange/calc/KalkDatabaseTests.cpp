// The calculation database: where it is found, how a new one is made, its base values, setup mode and errors.
#include "KalkTestEnv.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "dao/CDaoTableDef.h"
#include "win32/Registry.h"
#include "hollix/RegUtil.h"
#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

// One column as DAO must report it: type, size in bytes (4 for long, 8 for double, the length for
// text) and its flags.
struct FieldExpect
{
    CString name;
    short type;
    long size;
    bool autoIncrement;
    bool required;
    bool allowZeroLength;
};

// The column names are listed in index order; each is checked as ascending.
struct IndexExpect
{
    CString name;
    std::vector<CString> fields;
    bool primary;
    bool unique;
    bool ignoreNulls;
};

struct TableExpect
{
    CString name;
    std::vector<FieldExpect> fields;
    std::vector<IndexExpect> indexes;
};

// FeeTypes and OtherTypes share one layout: ID, short name, long name, EK and VK behind a prefix.
// They differ only in their names and index names.
TableExpect RateTable(const CString& table, const CString& p, const CString& primary, const CString& unique)
{
    return TableExpect{table,
                       {{p + u"ID", dbLong, 4, true, false, false},
                        {p + u"ShortName", dbText, 5, false, true, false},
                        {p + u"LongName", dbText, 100, false, false, true},
                        {p + u"EK", dbDouble, 8, false, true, false},
                        {p + u"VK", dbDouble, 8, false, true, false}},
                       {{primary, {p + u"ID"}, true, true, false}, {unique, {p + u"ShortName"}, false, true, false}}};
}

// Five tables in a fixed order. Columns are compared by position, so their order here must match
// the database.
std::vector<TableExpect> ExpectedSchema()
{
    std::vector<TableExpect> tables;
    tables.push_back({u"Version",
                      {{u"VER_ID", dbLong, 4, true, false, false},
                       {u"VER_Creator", dbText, 20, false, false, false},
                       {u"VER_FileType", dbText, 20, false, false, false},
                       {u"VER_FileVersion", dbText, 10, false, false, false}},
                      {{u"Version_PK", {u"VER_ID"}, true, true, false}}});
    tables.push_back({u"Items",
                      {{u"IT_ID", dbLong, 4, true, false, false},
                       {u"IT_Producer", dbText, 10, false, true, false},
                       {u"IT_ItemNo", dbText, 30, false, true, false},
                       {u"IT_RebateGrpId", dbLong, 4, false, false, false},
                       {u"IT_Rebate", dbDouble, 8, false, false, false},
                       {u"IT_FT_FeeType", dbLong, 4, false, false, false},
                       {u"IT_OT_OtherType", dbLong, 4, false, false, false},
                       {u"IT_OtherAmount", dbDouble, 8, false, false, false},
                       {u"IT_CalcType", dbText, 10, false, false, true}},
                      {{u"Items_PK", {u"IT_ID"}, true, true, false},
                       {u"Unique_Item", {u"IT_Producer", u"IT_ItemNo"}, false, true, false},
                       {u"Perf_Rgrp", {u"IT_Producer", u"IT_RebateGrpId"}, false, false, true}}});
    tables.push_back(RateTable(u"FeeTypes", u"FT_", u"FeeTypes_PK", u"Perf_FeeTypes"));
    tables.push_back(RateTable(u"OtherTypes", u"OT_", u"OtherTypes_PK", u"Unique_OtherType"));
    tables.push_back({u"BaseData",
                      {{u"BD_ID", dbText, 50, false, true, false}, {u"BD_Value", dbText, 100, false, false, true}},
                      {{u"BaseData_PK", {u"BD_ID"}, true, true, false}}});
    return tables;
}

// Reads the whole file as raw bytes, so a later read can prove the file was left untouched.
std::string ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(KalkTest, NewDatabaseHasTheSchemaAndFirstRows)
{
    // The installation ships none: the user's own is made with his settings, nothing in the installation.
    const CString path = CzanKalk::getKalkFilePath();
    EXPECT_EQ(fs::path(path.ToUtf8()), fs::path(testsupport::TestHome()) / "Kalkulation" / "kalkulation.klk");
    EXPECT_TRUE(fs::is_empty(m_folder));

    CDaoDatabase db;
    db.Open(path, FALSE, TRUE);
    for (const TableExpect& table : ExpectedSchema()) {
        SCOPED_TRACE(table.name.ToUtf8());
        CDaoTableDef td(&db);
        td.Open(table.name);
        ASSERT_EQ(td.GetFieldCount(), static_cast<short>(table.fields.size()));
        for (size_t i = 0; i < table.fields.size(); ++i) {
            const FieldExpect& f = table.fields[i];
            CDaoFieldInfo fi;
            // Columns are fetched by position, so a reordered schema fails here even with the same
            // names.
            td.GetFieldInfo(static_cast<int>(i), fi, AFX_DAO_ALL_INFO);
            EXPECT_EQ(fi.m_strName, f.name);
            EXPECT_EQ(fi.m_nType, f.type) << U8(fi.m_strName);
            EXPECT_EQ(fi.m_lSize, f.size) << U8(fi.m_strName);
            EXPECT_EQ((fi.m_lAttributes & dbAutoIncrField) != 0, f.autoIncrement) << U8(fi.m_strName);
            // The variable-length flag must be set on exactly the text columns and on no other.
            EXPECT_EQ((fi.m_lAttributes & dbVariableField) != 0, f.type == dbText) << U8(fi.m_strName);
            EXPECT_EQ(fi.m_bRequired != FALSE, f.required) << U8(fi.m_strName);
            EXPECT_EQ(fi.m_bAllowZeroLength != FALSE, f.allowZeroLength) << U8(fi.m_strName);
        }
        ASSERT_EQ(td.GetIndexCount(), static_cast<short>(table.indexes.size()));
        for (const IndexExpect& x : table.indexes) {
            CDaoIndexInfo ii;
            td.GetIndexInfo(x.name, ii, AFX_DAO_ALL_INFO);
            EXPECT_EQ(ii.m_bPrimary != FALSE, x.primary) << U8(ii.m_strName);
            EXPECT_EQ(ii.m_bUnique != FALSE, x.unique) << U8(ii.m_strName);
            EXPECT_EQ(ii.m_bIgnoreNulls != FALSE, x.ignoreNulls) << U8(ii.m_strName);
            ASSERT_EQ(ii.m_nFields, static_cast<short>(x.fields.size())) << U8(ii.m_strName);
            for (size_t k = 0; k < x.fields.size(); ++k) {
                EXPECT_EQ(ii.m_pFieldInfos[k].m_strName, x.fields[k]);
                EXPECT_FALSE(ii.m_pFieldInfos[k].m_bDescending);
            }
        }
        td.Close();
    }

    CDaoRecordset version(&db);
    // The Version table must hold exactly one row.
    version.Open(dbOpenSnapshot, u"SELECT * FROM Version");
    ASSERT_FALSE(version.IsEOF());
    EXPECT_EQ(version.GetFieldValue(u"VER_Creator").GetString(), u"zanKalk");
    EXPECT_EQ(version.GetFieldValue(u"VER_FileType").GetString(), u"kalkulation");
    EXPECT_EQ(version.GetFieldValue(u"VER_FileVersion").GetString(), u"1.00.00");
    version.MoveNext();
    EXPECT_TRUE(version.IsEOF());
    version.Close();

    CDaoRecordset base(&db);
    // Sorting by ID gives a fixed order to compare against the five expected rows.
    base.Open(dbOpenSnapshot, u"SELECT BD_ID, BD_Value FROM BaseData ORDER BY BD_ID");
    std::vector<std::pair<CString, CString>> rows;
    for (; !base.IsEOF(); base.MoveNext())
        rows.emplace_back(base.GetFieldValue(u"BD_ID").GetString(), base.GetFieldValue(u"BD_Value").GetString());
    base.Close();
    const std::vector<std::pair<CString, CString>> expected = {
        {u"ADD_FEE", u"1"}, {u"ADD_MAT", u"1"}, {u"FEE_DIM", u"Min."}, {u"FEE_TN", u"60"}, {u"FEE_TZ", u"1"}};
    EXPECT_EQ(rows, expected);
    db.Close();

    // With the base values just read, the wage unit is minutes with factor 1.
    EXPECT_DOUBLE_EQ(CzanKalk::getWageUnitFactor(), 1.0);
    EXPECT_EQ(CzanKalk::getWageUnitName(), u"Min.");
    EXPECT_EQ(m_prompts->Count(), 0u);
}

TEST_F(KalkTest, InitializeTwiceKeepsTheOpenDatabase)
{
    // Initialize on an open database must return true and keep the very same fee recordset.
    CDaoRecordset* fees = CzanKalk::getFeeRec();
    ASSERT_NE(fees, nullptr);
    EXPECT_TRUE(CzanKalk::Initialize(true));
    EXPECT_EQ(CzanKalk::getFeeRec(), fees);
    EXPECT_TRUE(CzanKalk::IsInitialized());
}

// Once closed, every accessor gives an empty result, false or null, and no call shows a message
// box.
TEST_F(KalkTest, ClosedDatabaseDoesNothing)
{
    CzanKalk::Close();
    EXPECT_FALSE(CzanKalk::IsInitialized());
    EXPECT_EQ(CzanKalk::getFeeRec(), nullptr);
    EXPECT_EQ(CzanKalk::getOtherRec(), nullptr);
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"");
    EXPECT_FALSE(CzanKalk::setBaseData(u"FEE_DIM", u"x"));
    CzanFeeDataArray fees;
    // The array gets one element first, so its size of 0 afterwards shows getFeeData empties it
    // even when it fails.
    fees.Add(CzanFeeData());
    EXPECT_FALSE(CzanKalk::getFeeData(fees));
    EXPECT_EQ(fees.GetSize(), 0);
    CItemExchange item;
    item.Producer = u"ACME";
    item.ItemNo = u"1";
    EXPECT_FALSE(CzanKalk::getItemData(item));
    EXPECT_FALSE(CzanKalk::setItemRebate(item, 0.5));
    EXPECT_FALSE(CzanKalk::removeRebateGroup(u"ACME", 0));
    CzanKalk::startSetupMode();
    CzanKalk::cancelSetupMode();
    EXPECT_EQ(m_prompts->Count(), 0u);

    // ReInit opens it again.
    CzanKalk::ReInit();
    EXPECT_TRUE(CzanKalk::IsInitialized());
}

TEST_F(KalkTest, MissingBaseValuesAreCompletedAndZeroFactorsCountAsOne)
{
    const CString path = CzanKalk::getKalkFilePath();
    CzanKalk::Close();
    {
        CDaoDatabase db;
        // The file is changed through a separate connection while the module is closed. Two base
        // rows are deleted and ADD_FEE is set to '0'.
        db.Open(path);
        db.Execute(u"DELETE FROM BaseData WHERE BD_ID = 'ADD_MAT' OR BD_ID = 'FEE_DIM'", dbFailOnError);
        db.Execute(u"UPDATE BaseData SET BD_Value = '0' WHERE BD_ID = 'ADD_FEE'", dbFailOnError);
        db.Close();
    }
    ASSERT_TRUE(CzanKalk::Initialize(false));
    // Initialize puts the deleted rows back with their defaults.
    EXPECT_EQ(CzanKalk::getBaseData(u"ADD_MAT"), u"1");
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"Min.");
    // A stored '0' is kept as text, but getBaseFactor reads it as 1.
    EXPECT_EQ(CzanKalk::getBaseData(u"ADD_FEE"), u"0");
    EXPECT_DOUBLE_EQ(CzanKalk::getBaseFactor(u"ADD_FEE"), 1.0);
    // "1.150000" reads back as 1.15, and a key that does not exist gives 1.
    ASSERT_TRUE(CzanKalk::setBaseData(u"ADD_FEE", u"1.150000"));
    EXPECT_DOUBLE_EQ(CzanKalk::getBaseFactor(u"ADD_FEE"), 1.15);
    EXPECT_DOUBLE_EQ(CzanKalk::getBaseFactor(u"NO_SUCH_KEY"), 1.0);
}

// Setup mode is a transaction. Cancelling undoes both the base value and the new fee type, while
// committing keeps the value across Close and a fresh Initialize.
TEST_F(KalkTest, SetupModeCommitsOrRollsBack)
{
    CzanKalk::startSetupMode();
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", u"Std."));
    AddFeeType(u"MO", u"Monteur", 40.0, 60.0);
    CzanKalk::cancelSetupMode();
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"Min.");
    CzanFeeDataArray fees;
    ASSERT_TRUE(CzanKalk::getFeeData(fees));
    EXPECT_EQ(fees.GetSize(), 0);

    CzanKalk::startSetupMode();
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", u"Std."));
    CzanKalk::commitSetupMode();
    CzanKalk::Close();
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"Std.");
    EXPECT_EQ(m_prompts->Count(), 0u);
}

// Opening the database again after a close finds the file as it is on disk then, whatever happened to it in between;
// what was committed before the close is in the file itself.
TEST_F(KalkTest, ReopeningAfterACloseFindsTheFileAsItIsThen)
{
    const fs::path file = CzanKalk::getKalkFilePath().ToUtf8();
    // Opens its own connection, so the value comes from the file on disk and not from the module.
    auto baseValueInFile = [](const fs::path& path) {
        CDaoDatabase db;
        db.Open(CString::FromUtf8(path.string()));
        CString value;
        db.ReadRows(u"SELECT BD_Value FROM BaseData WHERE BD_ID = 'FEE_DIM'",
                    [&](const CDaoRowReader& row) { value = row.GetText(0); });
        db.Close();
        return value;
    };

    // Moved away after the close: the moved file holds the change, the old place gets a new database.
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", u"Std."));
    CzanKalk::Close();
    const fs::path moved = file.parent_path() / "moved.klk";
    fs::rename(file, moved);
    EXPECT_EQ(baseValueInFile(moved), u"Std.");
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"Min.");

    // Replaced by another file after the close: that file's values are read.
    CzanKalk::Close();
    fs::remove(file);
    fs::rename(moved, file);
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"Std.");

    // Written by another connection after the close: the new values are read.
    CzanKalk::Close();
    {
        CDaoDatabase db;
        db.Open(CString::FromUtf8(file.string()));
        db.Execute(u"UPDATE BaseData SET BD_Value = 'h' WHERE BD_ID = 'FEE_DIM'", dbFailOnError);
        db.Close();
    }
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"h");

    // Closed inside a setup transaction: its changes are rolled back.
    CzanKalk::startSetupMode();
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", u"Tag"));
    CzanKalk::Close();
    // The file still holds 'h', and so do the values read after reopening.
    EXPECT_EQ(baseValueInFile(file), u"h");
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(CzanKalk::getBaseData(u"FEE_DIM"), u"h");
    EXPECT_EQ(m_prompts->Count(), 0u);
}

// The static flag remembers a run earlier in the same process, so repeated runs expect no message.
TEST(KalkLocate, MissingFolderIsReportedOncePerProcess)
{
    // Only this test meets a missing folder; repeated in one process it sees the message no more.
    static bool firstInProcess = true;
    const size_t expected = firstInProcess ? 1u : 0u;
    firstInProcess = false;
    CPromptScript prompts;
    // The folder comes back as a path that does not exist yet. Neither kind of Initialize may
    // create it.
    const std::string folder = PrepareKalkFolder();
    EXPECT_FALSE(CzanKalk::Initialize(false));
    EXPECT_FALSE(CzanKalk::Initialize(true));
    ASSERT_EQ(prompts.Count(), expected);
    if (expected) {
        EXPECT_EQ(prompts.Texts()[0], u"Der Pfad für die Kalkulationsdaten wurde nicht gefunden.");
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(CzanKalk::IsInitialized());
}

// The user's folder below the test home is tried first. After that, a folder named in the registry
// is used, its Windows drive mapped below the test home's "drives" folder. In neither case may a
// database appear in the installation folder.
TEST(KalkLocate, FolderOfTheUserOrTheRegistryWins)
{
    CPromptScript prompts;
    const std::string installed = PrepareKalkFolder();
    fs::create_directories(installed);

    // The user's own folder below TENVARO_HOME.
    const fs::path own = fs::path(testsupport::TestHome()) / "Kalkulation";
    fs::create_directories(own);
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(fs::path(CzanKalk::getKalkFilePath().ToUtf8()), own / "kalkulation.klk");
    CzanKalk::Close();

    // A folder named in the registry, written as a Windows path.
    ASSERT_TRUE(CRegistry::WriteString(HKEY_CURRENT_USER, CRegUtil::KalkKey, CRegUtil::KalkValue, u"C:\\Kalk\\"));
    const fs::path mapped = fs::path(testsupport::TestHome()) / "drives" / "c" / "Kalk";
    fs::create_directories(mapped);
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(fs::path(CzanKalk::getKalkFilePath().ToUtf8()), mapped / "kalkulation.klk");
    CzanKalk::Close();
    // The registry value and the user's folder are removed so later tests in this process start
    // without them.
    CRegistry::DeleteValue(HKEY_CURRENT_USER, CRegUtil::KalkKey, CRegUtil::KalkValue);
    fs::remove_all(own);

    EXPECT_FALSE(fs::exists(fs::path(installed) / "kalkulation.klk"));
    EXPECT_EQ(prompts.Count(), 0u);
}

TEST(KalkLocate, FolderAndFileMatchRegardlessOfCase)
{
    CPromptScript prompts;
    const std::string installed = PrepareKalkFolder();
    // The installation folder and its file are named in unusual case: "KALKULATION" and
    // "Kalkulation.KLK".
    const fs::path folder = fs::path(installed).parent_path().parent_path() / "common files" / "KALKULATION";
    fs::create_directories(folder);
    ASSERT_TRUE(CzanKalk::CreateDatabase(CString::FromUtf8((folder / "Kalkulation.KLK").string())));
    ASSERT_TRUE(CzanKalk::Initialize(false));
    const fs::path own = fs::path(testsupport::TestHome()) / "Kalkulation";
    // The installation's file is still found, and the database path is then the user's own
    // lower-case file.
    EXPECT_EQ(fs::path(CzanKalk::getKalkFilePath().ToUtf8()), own / "kalkulation.klk");
    CzanKalk::Close();
    // The user's own file, whatever the case of its name, is his from then on.
    fs::rename(own / "kalkulation.klk", own / "KALKULATION.klk");
    // Once the user's file exists under a different case, that file is used and no second
    // lower-case one is made.
    ASSERT_TRUE(CzanKalk::Initialize(false));
    EXPECT_EQ(fs::path(CzanKalk::getKalkFilePath().ToUtf8()), own / "KALKULATION.klk");
    CzanKalk::Close();
    EXPECT_FALSE(fs::exists(own / "kalkulation.klk"));
    EXPECT_EQ(prompts.Count(), 0u);
}

// An installation that root made and others only read: each user starts from the database it ships, in a copy
// of his own; what he sets is his, the installation's file and folder stay as they were, and no box comes.
TEST(KalkLocate, EachUserStartsFromTheInstallationsDatabaseInACopyOfHisOwn)
{
    CPromptScript prompts;
    const fs::path installed = PrepareKalkFolder();
    fs::create_directories(installed);
    const fs::path shipped = installed / "kalkulation.klk";
    ASSERT_TRUE(CzanKalk::CreateDatabase(CString::FromUtf8(shipped.string())));
    ASSERT_TRUE(CzanKalk::Initialize(false));
    // This user's change goes to his own file, so the second user reading "Min." below shows that
    // the shipped file kept its original value.
    ASSERT_TRUE(CzanKalk::setBaseData(u"FEE_DIM", u"Std."));
    CzanKalk::Close();
    const std::string before = ReadBytes(shipped);
    ASSERT_FALSE(before.empty());

    // Another user: the installation is root's, read-only to him.
    const fs::path base = installed.parent_path().parent_path();
    // Owner read-write and everyone else read and traverse only, so the second user cannot write
    // into the installation.
    for (const fs::path& p : {base, base / "Common Files", installed})
        fs::permissions(p, fs::perms(0755));
    fs::permissions(shipped, fs::perms(0644));
    const std::string home = testsupport::TestHome() + "/other user";
    fs::create_directories(home);
    const int status = testsupport::RunAsOtherUser([&] {
        ::setenv("TENVARO_HOME", home.c_str(), 1);
        CPromptScript inner;
        // The child reports success only if it opened, read the shipped value and saved its own.
        // The path must be its own copy below its home, with no message box.
        bool ok = CzanKalk::Initialize(false) && CzanKalk::getBaseData(u"FEE_DIM") == u"Min." &&
                  CzanKalk::setBaseData(u"FEE_DIM", u"Tag") &&
                  fs::path(CzanKalk::getKalkFilePath().ToUtf8()) == fs::path(home) / "Kalkulation" / "kalkulation.klk";
        CzanKalk::Close();
        ok = ok && inner.Count() == 0;
        return ok ? 0 : 1;
    }, base.string());
    // Status 0 means every check inside the child held.
    EXPECT_EQ(status, 0);
    // The installation's file is unchanged byte for byte, and no other file appeared beside it.
    EXPECT_EQ(ReadBytes(shipped), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installed))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kalkulation.klk"});
    EXPECT_EQ(prompts.Count(), 0u);
}

TEST(KalkLocate, BrokenFileIsReportedAndKept)
{
    CPromptScript prompts;
    const fs::path folder = PrepareKalkFolder();
    fs::create_directories(folder);
    const std::string garbage = "this is no database at all\n";
    {
        std::ofstream out(folder / "kalkulation.klk", std::ios::binary);
        out << garbage;
    }
    // A file that is no database makes Initialize fail. Exactly one message names the file without
    // the internal module name.
    EXPECT_FALSE(CzanKalk::Initialize(false));
    EXPECT_FALSE(CzanKalk::IsInitialized());
    ASSERT_EQ(prompts.Count(), 1u);
    EXPECT_NE(prompts.Texts()[0].Find(u"kalkulation.klk"), -1) << U8(prompts.Texts()[0]);
    EXPECT_EQ(prompts.Texts()[0].Find(u"zanKalk"), -1) << "no place in the program reaches the user";
    // The file is left in place with its exact contents.
    EXPECT_EQ(ReadBytes(folder / "kalkulation.klk"), garbage);
}

TEST(KalkLocate, ProgramsStartingTogetherAllOpenAWholeNewDatabase)
{
    // Eight programs find the folder empty at the same moment: each opens the database, none a half-made one, and
    // no name of the making is left beside it.
    fs::create_directories(PrepareKalkFolder());
    const fs::path folder = fs::path(testsupport::TestHome()) / "Kalkulation";
    // The pipe works as a start gate: each child blocks on read until the parent closes the write
    // end, then read returns at end of file. All eight start together.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            char c = 0;
            (void)::read(go[0], &c, 1);
            CPromptScript prompts;
            const bool opened = CzanKalk::Initialize(false) && CzanKalk::getOtherRec() != nullptr;
            ::_exit(opened && prompts.Count() == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]); // every child starts now
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(fs::exists(folder / "kalkulation.klk"));
    // No file with ".new-" in its name may remain in the user's folder.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}
