// Opening LV files kept in Jet databases: the content goes into a new, unnamed LV through the usual
// version step and column repair, and the Jet file is never written. Jet files cannot be made here, so
// SQLite-built LV files stand in for them through the DAO layer's seam (they are then opened exactly
// as a Jet file is: read into memory, read-only); the read-only rule itself is shown on a public Jet file.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "LvFixture.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoTableDef.h"
#include "dao/CDaoWorkspace.h"
#include "dao/JetFile.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvSchema.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes(const CString& path)
{
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything in the folder of a file, for "nothing was written beside it".
std::vector<std::string> FolderNames(const CString& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path.ToUtf8()).parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records what the conversion of an old-format file is asked to do, and refuses it as the base does.
class RecordingManager : public CLVPersistanceManager
{
public:
    int ConvertOldFile(CString creator, CString version, const CString& path, CString& target) override
    {
        convertedPath = path;
        convertedTarget = target;
        return CLVPersistanceManager::ConvertOldFile(creator, version, path, target);
    }
    CString convertedPath, convertedTarget = u"<not called>";
};

class LvJetOpenTest : public LvTest
{
protected:
    // Files of these tests go to a folder of their own, beside the test's program folder.
    CString FileOf(const char* name)
    {
        const CString dir = PathOf("files");
        fs::create_directories(dir.ToUtf8());
        return dir + u"/" + CString::FromUtf8(name);
    }
    void TearDown() override
    {
        dao_detail::SetJetStandInForTests(nullptr);
        LvTest::TearDown();
    }
    // Files at these paths are opened as Jet files are.
    void StandIn(const CString& path)
    {
        const std::string p = path.ToUtf8();
        dao_detail::SetJetStandInForTests([p](const std::string& asked) { return asked == p; });
    }
};

TEST_F(LvJetOpenTest, AJetLvComesIntoANewUnnamedLvAndTheFileStaysAsItWas)
{
    // An older LV that needs both the version step and the column repair.
    LvLegacySpec legacy;
    legacy.omitColumns = {u"ST_Number", u"POS_TextType"};
    const CString path = FileOf("alt.mdb");
    ASSERT_TRUE(LvFixtureCreateLegacy(path, legacy, LvFixtureSpec{}));
    StandIn(path);
    const std::string bytes = FileBytes(path);
    const auto folder = FolderNames(path);
    const CString positions = ReadText(path, u"COUNT(*)", u"Position");

    CString temporary;
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        EXPECT_TRUE(pm.IsTemporary());
        EXPECT_EQ(path, pm.GetForeignSource());
        EXPECT_EQ(u"alt", pm.GetFileTitle());
        EXPECT_TRUE(pm.IsModified());
        CDaoDatabase& db = *pm.GetDatabase();
        EXPECT_FALSE(db.IsForeignFile());
        EXPECT_TRUE(db.CanUpdate());
        EXPECT_EQ(u"3.00.00", LvTestRow(db, u"SELECT VER_FileVersion FROM Version"));
        EXPECT_EQ(positions, LvTestRow(db, u"SELECT COUNT(*) FROM Position"));
        CDaoTableDef td(&db);
        td.Open(u"Structure");
        EXPECT_TRUE(LvHasColumn(td, u"ST_Number"));
        td.Close();
        EXPECT_NE(std::string::npos, Messages().find("wird nicht verändert")) << Messages();
        EXPECT_NE(std::string::npos, Messages().find("alt.mdb")) << Messages();
        temporary = pm.GetFullPath();
        EXPECT_NE(path, temporary);

        // The Jet file is no target; another name gets a file of ours.
        m_prompts->Clear();
        EXPECT_EQ(0, pm.SaveWorkspace(path));
        EXPECT_NE(std::string::npos, Messages().find("nicht überschrieben")) << Messages();
        EXPECT_TRUE(pm.IsTemporary());
        const CString saved = FileOf("neu.zlv");
        ASSERT_EQ(1, pm.SaveWorkspace(saved));
        EXPECT_FALSE(pm.IsTemporary());
        EXPECT_EQ(saved, pm.GetFullPath());
        EXPECT_EQ(dao_detail::JetKind::None, dao_detail::JetFileKind(saved.ToUtf8()));
        EXPECT_EQ(u"3.00.00", ReadText(saved, u"VER_FileVersion", u"Version"));
        EXPECT_EQ(positions, ReadText(saved, u"COUNT(*)", u"Position"));
        // Later saves to the Jet file are refused as well, by any spelling of its path.
        EXPECT_EQ(0, pm.SaveWorkspace(path));
        EXPECT_EQ(0, pm.SaveWorkspace(FileOf("../files/alt.mdb")));
    }
    EXPECT_FALSE(fs::exists(temporary.ToUtf8()));
    EXPECT_EQ(bytes, FileBytes(path));
    auto expected = folder;
    expected.push_back("neu.zlv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FolderNames(path));
}

TEST_F(LvJetOpenTest, AJetLvReadsAndDumpsAsOurOwnFileDoes)
{
    const CString path = FileOf("lv.mdb");
    ASSERT_TRUE(LvFixtureCreate(path, LvFixtureSpec{}));
    const CString schema = DumpSchema(path), rows = DumpAll(path);
    StandIn(path);
    EXPECT_EQ(schema, DumpSchema(path));
    EXPECT_EQ(rows, DumpAll(path));
}

TEST_F(LvJetOpenTest, ClosingWithoutSavingLeavesNothingBehind)
{
    const CString path = FileOf("lv.mdb");
    ASSERT_TRUE(LvFixtureCreate(path, LvFixtureSpec{}));
    const std::string bytes = FileBytes(path);
    StandIn(path);
    CString temporary;
    {
        CLVPersistanceManager pm;
        ASSERT_EQ(1, pm.OpenWorkspace(path));
        temporary = pm.GetFullPath();
        ASSERT_TRUE(fs::exists(temporary.ToUtf8()));
    }
    EXPECT_FALSE(fs::exists(fs::path(temporary.ToUtf8()).parent_path()));
    EXPECT_EQ(bytes, FileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"lv.mdb"}, FolderNames(path));
}

TEST_F(LvJetOpenTest, AnOldFormatJetFileIsConvertedIntoTheNewLvAndKeepsItsName)
{
    const CString path = FileOf("old.mdb");
    {
        CDaoWorkspace ws;
        ws.Create(u"old", u"", u"");
        CDaoDatabase db(&ws);
        db.Create(path);
        db.Execute(u"CREATE TABLE Version (Creator TEXT(20))", dbFailOnError);
        db.Execute(u"INSERT INTO Version (Creator) VALUES ('Zanvik LV 1.5')", dbFailOnError);
        db.Execute(u"CREATE TABLE Projekt (Projekt TEXT(100), flags LONG)", dbFailOnError);
        db.Close();
    }
    const std::string bytes = FileBytes(path);
    StandIn(path);
    for (int answer : {IDNO, IDYES}) {
        m_prompts->Clear();
        m_prompts->Answer(answer, u"alten Format");
        RecordingManager pm;
        EXPECT_EQ(0, pm.OpenWorkspace(path));
        EXPECT_TRUE(pm.IsTemporary());
        EXPECT_NE(std::string::npos, Messages().find("old.mdb")) << Messages();
        if (answer == IDYES) {
            // The old file is named for what it is; the new LV is the document's own temporary file.
            EXPECT_EQ(path, pm.convertedPath);
            EXPECT_FALSE(pm.convertedTarget.IsEmpty());
            EXPECT_NE(path, pm.convertedTarget);
        } else {
            EXPECT_EQ(u"<not called>", pm.convertedTarget);
        }
    }
    EXPECT_EQ(bytes, FileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"old.mdb"}, FolderNames(path));
}

TEST_F(LvJetOpenTest, APublicJetFileThatIsNoLvIsRefusedUntouched)
{
    const std::string dir = testsupport::OutsideFixtures();
    if (dir.empty() || !fs::exists(dir + "/jet/nwind.mdb"))
        GTEST_SKIP() << "outside Jet fixtures absent";
    const CString path = FileOf("nwind.mdb");
    fs::copy_file(dir + "/jet/nwind.mdb", path.ToUtf8());
    const std::string bytes = FileBytes(path);
    CLVPersistanceManager pm;
    EXPECT_EQ(0, pm.OpenWorkspace(path));
    EXPECT_TRUE(pm.GetForeignSource().IsEmpty());
    EXPECT_NE(std::string::npos, Messages().find("keine LV-Datei")) << Messages();
    EXPECT_EQ(u"0", LvTestRow(*pm.GetDatabase(), u"SELECT COUNT(*) FROM Position"));
    EXPECT_EQ(bytes, FileBytes(path));
    EXPECT_EQ(std::vector<std::string>{"nwind.mdb"}, FolderNames(path));
}

#ifdef LVDUMP_PROGRAM
TEST_F(LvJetOpenTest, LvdumpPrintsAJetFile)
{
    const std::string dir = testsupport::OutsideFixtures();
    if (dir.empty() || !fs::exists(dir + "/jet/nwind.mdb"))
        GTEST_SKIP() << "outside Jet fixtures absent";
    const std::string command = std::string(LVDUMP_PROGRAM) + " '" + dir + "/jet/nwind.mdb' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(0, pclose(pipe));
    EXPECT_NE(std::string::npos, out.find("TABLE Umsätze")) << out.substr(0, 500);
    EXPECT_NE(std::string::npos, out.find("FIELD ShipName Text size=40")) << out.substr(0, 500);
    EXPECT_NE(std::string::npos, out.find("Königlich Essen"));
}
#endif

} // namespace
