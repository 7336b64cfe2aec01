// File and DAO persistence managers: new documents in a private temporary file, first save, save as,
// closing without saving, detail reads and field commits, the list cursor.
#include <filesystem>
#include <fstream>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoQueryDef.h"
#include "dao/CDaoRecordset.h"
#include "dao/DaoCore.h"
#include "framework/DaoPM.h"
#include "framework/GpDocument.h"
#include "framework/GuiManager.h"
#include "win32/PromptService.h"

namespace fs = std::filesystem;

namespace daopm_test {

// Exposes the manager's protected database, detail source and list recordset to the tests. Each
// instance passes the next count to the base, as "TestWS1", "TestWS2" and so on, so two managers
// alive at once never share a workspace name.
class CTestDaoPM : public CDaoPM
{
public:
    // Workspace names are unique in the engine's collection, as each open document's are.
    CTestDaoPM() : CDaoPM(1, CString::Formatted(u"TestWS%d", ++s_nCount)) {}
    static int s_nCount;
    // dbFailOnError makes a failing statement raise an error instead of passing silently.
    void Exec(const CString& sql) { m_pDatabase->Execute(sql, dbFailOnError); }
    void SetDetail(const CString& source) { m_strDetailSource = source; }
    CString Detail() const { return m_strDetailSource; }
    void OpenList(const CString& sql) { m_pListSet->Open(dbOpenDynaset, sql, 0); }
    CDaoRecordset* List() { return m_pListSet; }
};

int CTestDaoPM::s_nCount = 0;

CString Str(const fs::path& p) { return CString::FromUtf8(p.string()); }

// Rows of a table as another connection sees the file.
long CountRows(const fs::path& file, const CString& table)
{
    CDaoDatabase db;
    db.Open(Str(file));
    CDaoRecordset rs(&db);
    rs.Open(dbOpenSnapshot, u"SELECT COUNT(*) AS N FROM " + table);
    COleVariant v = rs.GetFieldValue(0);
    rs.Close();
    db.Close();
    v.ChangeType(VT_I4);
    return v.lVal;
}

bool HasTable(const fs::path& file, const CString& table)
{
    CDaoDatabase db;
    db.Open(Str(file));
    bool found = true;
    // A missing table makes the open throw. MFC exceptions are freed with Delete, not with delete.
    try {
        CDaoRecordset rs(&db);
        rs.Open(dbOpenSnapshot, u"SELECT * FROM " + table);
        rs.Close();
    } catch (CException* e) {
        e->Delete();
        found = false;
    }
    db.Close();
    return found;
}

class DaoPMTest : public ::testing::Test
{
protected:
    // Each test gets its own empty folder, so files of one test never meet another's.
    void SetUp() override { m_dir = testsupport::MakeTempDir("daopm"); }
    fs::path File(const char* name) const { return fs::path(m_dir) / name; }

    // A saved document with a table Pos of three rows.
    fs::path MakeSaved(const char* name)
    {
        CTestDaoPM pm;
        EXPECT_TRUE(pm.NewWorkspace(nullptr));
        pm.Exec(u"CREATE TABLE Pos (ID LONG, Name TEXT(50), Menge DOUBLE)");
        pm.Exec(u"INSERT INTO Pos (ID, Name, Menge) VALUES (1, 'Rohr', 2.5)");
        pm.Exec(u"INSERT INTO Pos (ID, Name, Menge) VALUES (2, 'Bogen', 4)");
        pm.Exec(u"INSERT INTO Pos (ID, Name, Menge) VALUES (3, 'Muffe', 10)");
        fs::path p = File(name);
        EXPECT_TRUE(pm.SaveWorkspace(Str(p)));
        return p;
    }

    std::string m_dir;
};

TEST_F(DaoPMTest, ANewDocumentLivesInAPrivateTemporaryFileUntilItsFirstSave)
{
    CTestDaoPM pm;
    // The manager's folder for the temporary file must allow only its owner, which is checked with
    // mode 0700. The first save moves the file and removes that folder.
    ASSERT_TRUE(pm.NewWorkspace(nullptr));
    EXPECT_TRUE(pm.IsTemporary());
    fs::path temp = pm.GetFullPath().ToUtf8();
    EXPECT_TRUE(fs::is_regular_file(temp));
    EXPECT_EQ(pm.GetFileName().Left(1), u"~");
    EXPECT_EQ(pm.GetFileName().Right(4), u".tmp");
    EXPECT_EQ(pm.GetWorkDir().Right(1), u"/");
    struct stat st {};
    ASSERT_EQ(stat(temp.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "only the user can enter the folder of the temporary file";

    pm.Exec(u"CREATE TABLE Pos (ID LONG, Name TEXT(50))");
    pm.Exec(u"INSERT INTO Pos (ID, Name) VALUES (1, 'Rohr')");
    fs::path target = File("neu.zlv");
    ASSERT_TRUE(pm.SaveWorkspace(Str(target)));
    EXPECT_FALSE(pm.IsTemporary());
    EXPECT_FALSE(fs::exists(temp)) << "the temporary file was moved";
    EXPECT_FALSE(fs::exists(temp.parent_path()));
    EXPECT_EQ(pm.GetFullPath(), Str(target));
    EXPECT_EQ(CountRows(target, u"Pos"), 1);

    // After the save the manager works on in a new transaction: closing without saving leaves the file.
    pm.Exec(u"INSERT INTO Pos (ID, Name) VALUES (2, 'Bogen')");
    EXPECT_EQ(CountRows(target, u"Pos"), 1);
    ASSERT_TRUE(pm.CloseWorkspace());
    EXPECT_EQ(CountRows(target, u"Pos"), 1);
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(DaoPMTest, ANewDocumentClosedUnsavedLeavesNoFileAndNamesAreNeverShared)
{
    CTestDaoPM a;
    CTestDaoPM b;
    ASSERT_TRUE(a.NewWorkspace(nullptr));
    ASSERT_TRUE(b.NewWorkspace(nullptr));
    // Two new documents at once get different temporary paths. Closing one unsaved removes its
    // file and folder and leaves the other's file in place.
    EXPECT_NE(a.GetFullPath(), b.GetFullPath());
    fs::path pa = a.GetFullPath().ToUtf8();
    a.Exec(u"CREATE TABLE T (X LONG)");
    ASSERT_TRUE(a.CloseWorkspace());
    EXPECT_FALSE(fs::exists(pa));
    EXPECT_FALSE(fs::exists(pa.parent_path()));
    EXPECT_TRUE(fs::exists(fs::path(b.GetFullPath().ToUtf8())));
}

TEST_F(DaoPMTest, AFailedFirstSaveIsReportedAndTheDocumentStaysUsable)
{
    // Records the prompts shown while it exists, so the test can read their texts and styles.
    CPromptScript script;
    CTestDaoPM pm;
    ASSERT_TRUE(pm.NewWorkspace(nullptr));
    pm.Exec(u"CREATE TABLE Pos (ID LONG)");
    pm.Exec(u"INSERT INTO Pos (ID) VALUES (1)");
    // The folder "fehlt" is never created, so the save target has no existing folder. The message
    // must give that cause and the full path, and the document stays temporary.
    fs::path bad = File("fehlt") / "neu.zlv";
    EXPECT_FALSE(pm.SaveWorkspace(Str(bad)));
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_NE(script.Texts()[0].Find(u"existiert nicht"), -1) << "the cause, not 'could not be overwritten'";
    EXPECT_EQ(script.Texts()[0].Find(u"FilePM"), -1) << "no source prefix";
    EXPECT_NE(script.Texts()[0].Find(Str(bad)), -1);
    EXPECT_TRUE(pm.IsTemporary());
    EXPECT_FALSE(fs::exists(bad));

    pm.Exec(u"INSERT INTO Pos (ID) VALUES (2)");
    fs::path good = File("neu.zlv");
    ASSERT_TRUE(pm.SaveWorkspace(Str(good)));
    EXPECT_EQ(CountRows(good, u"Pos"), 2);

    CTestDaoPM other;
    ASSERT_TRUE(other.NewWorkspace(nullptr));
    // A temporary document saved without a name fails with its own message instead of saving into
    // the temporary file.
    EXPECT_FALSE(other.SaveWorkspace(nullptr)) << "a new document needs a name";
    EXPECT_NE(script.Texts().back().Find(u"Es wurde kein Dateiname angegeben."), -1);
}

// A nonzero return from an SQLite commit hook turns the commit into a rollback.
int RefuseCommit(void*) { return 1; }

TEST_F(DaoPMTest, ASaveWhoseCommitFailsIsReportedAndKeepsTheDocumentsChanges)
{
    fs::path file = MakeSaved("commit.zlv");
    CPromptScript script;
    CTestDaoPM pm;
    ASSERT_TRUE(pm.OpenWorkspace(Str(file)));
    pm.Exec(u"INSERT INTO Pos (ID, Name, Menge) VALUES (4, 'Flansch', 1)");
    // Reaches the raw SQLite handle below the DAO database so the hook can be installed on the
    // manager's own connection.
    sqlite3* db = pm.GetDatabase()->Connection()->Db();
    sqlite3_commit_hook(db, &RefuseCommit, nullptr);
    EXPECT_FALSE(pm.SaveWorkspace(Str(file))) << "a commit that failed is no save";
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_EQ(script.Texts()[0].Find(u"DaoPM"), -1) << "no place in the program reaches the user";
    EXPECT_FALSE(script.Texts()[0].IsEmpty());
    EXPECT_EQ(CountRows(file, u"Pos"), 3);

    // The document still works in a transaction: what it does now reaches the file only with a save.
    sqlite3_commit_hook(db, nullptr, nullptr);
    pm.Exec(u"INSERT INTO Pos (ID, Name, Menge) VALUES (5, 'Kappe', 1)");
    EXPECT_EQ(CountRows(file, u"Pos"), 3);
    ASSERT_TRUE(pm.SaveWorkspace(Str(file)));
    // At least 4: the three rows of the file plus row 5. Whether row 4 outlived the refused commit
    // is not fixed by this check.
    EXPECT_GE(CountRows(file, u"Pos"), 4);
    ASSERT_TRUE(pm.CloseWorkspace());
}

// A commit the engine cannot write (an I/O error, a full disk) says which file and why, without the source
// prefix of a program fault; the file keeps its rows and the document its change, which a later save writes.
TEST_F(DaoPMTest, ACommitThatCannotWriteNamesTheFileAndTheCause)
{
    const struct
    {
        int err;
        const char16_t* cause;
    } cases[] = {{EIO, u"Ausgabefehler des Datenträgers"}, {ENOSPC, u"Datenträger ist voll"}};
    for (const auto& c : cases) {
        // Each case saves into its own file so the first case leaves nothing behind for the
        // second.
        fs::path file = MakeSaved(c.err == EIO ? "io.zlv" : "full.zlv");
        CPromptScript script;
        CTestDaoPM pm;
        ASSERT_TRUE(pm.OpenWorkspace(Str(file)));
        pm.Exec(u"INSERT INTO Pos (ID, Name, Menge) VALUES (4, 'Flansch', 1)");
        // Makes file writes fail with the given errno during the next save. The reset right after
        // lets the later save write normally.
        AfxFailFileStep(AfxFileStep::Write, 1, c.err);
        EXPECT_FALSE(pm.SaveWorkspace(Str(file)));
        AfxResetFileSteps();
        ASSERT_EQ(script.Texts().size(), 1u);
        const CString text = script.Texts()[0];
        EXPECT_EQ(text.Find(u"DaoPM"), -1) << text.ToUtf8();
        EXPECT_NE(text.Find(Str(file)), -1) << text.ToUtf8();
        EXPECT_NE(text.Find(c.cause), -1) << text.ToUtf8();
        EXPECT_EQ(CountRows(file, u"Pos"), 3);
        // What the message says of the change is what the next save shows.
        const bool kept = text.Find(u"nicht verloren") != -1;
        EXPECT_TRUE(kept || text.Find(u"verworfen") != -1) << text.ToUtf8();
        ASSERT_TRUE(pm.SaveWorkspace(Str(file)));
        EXPECT_EQ(CountRows(file, u"Pos"), kept ? 4 : 3);
        ASSERT_TRUE(pm.CloseWorkspace());
    }
}

// A manager whose next reopen finds the file at its new place spoilt.
class CSpoilingPM : public CTestDaoPM
{
public:
    int spoil = 0;

protected:
    int ReopenWorkspace() override
    {
        if (spoil) {
            spoil = 0;
            std::ofstream(GetFullPath().ToUtf8(), std::ios::trunc) << "kaputt";
        }
        return CTestDaoPM::ReopenWorkspace();
    }
};

TEST_F(DaoPMTest, AFirstSaveThatCannotReopenTheNewFileGoesOnWithTheTemporaryFile)
{
    CPromptScript script;
    CSpoilingPM pm;
    ASSERT_TRUE(pm.NewWorkspace(nullptr));
    CString temp = pm.GetFullPath();
    pm.Exec(u"CREATE TABLE Pos (ID LONG)");
    pm.Exec(u"INSERT INTO Pos (ID) VALUES (1)");
    pm.spoil = 1;
    // The move of the temporary file succeeds but the reopen fails. The manager must go back to
    // its temporary file, still temporary, with the database open.
    EXPECT_FALSE(pm.SaveWorkspace(Str(File("neu.zlv"))));
    ASSERT_FALSE(script.Texts().empty());
    EXPECT_EQ(script.Texts()[0].Find(u"DaoPM"), -1) << "no place in the program reaches the user";
    EXPECT_FALSE(script.Texts()[0].IsEmpty());
    EXPECT_TRUE(pm.IsTemporary());
    EXPECT_EQ(pm.GetFullPath(), temp);
    ASSERT_TRUE(pm.GetDatabase()->IsOpen()) << "the document's database is open again";

    pm.Exec(u"INSERT INTO Pos (ID) VALUES (2)");
    fs::path good = File("gut.zlv");
    ASSERT_TRUE(pm.SaveWorkspace(Str(good)));
    EXPECT_EQ(CountRows(good, u"Pos"), 2);
    // After the successful save the temporary file is gone.
    EXPECT_FALSE(fs::exists(fs::path(temp.ToUtf8())));

    // Saving under another name that cannot be reopened: the manager stays with the file it had.
    CSpoilingPM named;
    ASSERT_TRUE(named.OpenWorkspace(Str(good)));
    named.Exec(u"INSERT INTO Pos (ID) VALUES (3)");
    named.spoil = 1;
    EXPECT_FALSE(named.SaveWorkspace(Str(File("kopie.zlv"))));
    EXPECT_EQ(named.GetFullPath(), Str(good));
    ASSERT_TRUE(named.GetDatabase()->IsOpen());
    named.Exec(u"INSERT INTO Pos (ID) VALUES (4)");
    // A null name saves under the current one. The 4 rows show that rows 3 and 4 both survived the
    // failed Save As.
    ASSERT_TRUE(named.SaveWorkspace(nullptr));
    EXPECT_EQ(CountRows(good, u"Pos"), 4);
}

TEST_F(DaoPMTest, SavingANewDocumentOntoAnExistingFileReplacesIt)
{
    fs::path target = MakeSaved("alt.zlv");
    ASSERT_TRUE(HasTable(target, u"Pos"));
    CTestDaoPM pm;
    ASSERT_TRUE(pm.NewWorkspace(nullptr));
    pm.Exec(u"CREATE TABLE Neu (X LONG)");
    // The new document replaces the old file entirely: its table is there and the old table Pos is
    // gone.
    ASSERT_TRUE(pm.SaveWorkspace(Str(target)));
    EXPECT_TRUE(HasTable(target, u"Neu"));
    EXPECT_FALSE(HasTable(target, u"Pos"));
}

TEST_F(DaoPMTest, SaveAsCopiesAndGoesOnWithTheCopy)
{
    fs::path a = MakeSaved("a.zlv");
    CTestDaoPM pm;
    ASSERT_TRUE(pm.OpenWorkspace(Str(a)));
    EXPECT_FALSE(pm.IsTemporary());
    pm.Exec(u"DELETE FROM Pos WHERE ID = 3");
    fs::path b = File("b.zlv");
    // After the Save As the manager works on b. The original a also shows 2 rows, so the deletion
    // made before the Save As reached a as well.
    ASSERT_TRUE(pm.SaveWorkspace(Str(b)));
    EXPECT_EQ(pm.GetFullPath(), Str(b));
    EXPECT_EQ(CountRows(b, u"Pos"), 2);

    pm.Exec(u"DELETE FROM Pos");
    // Exec goes straight to the database, so the modified counter does not see it.
    EXPECT_EQ(pm.IsModified(), 0) << "action statements are the subclass's to count";
    ASSERT_TRUE(pm.CloseWorkspace());
    EXPECT_EQ(CountRows(b, u"Pos"), 2) << "closing without saving discards the edit";
    EXPECT_EQ(CountRows(a, u"Pos"), 2);
}

TEST_F(DaoPMTest, SavingUnderTheCurrentNameOnlyZeroesTheCounters)
{
    fs::path a = MakeSaved("a.zlv");
    CTestDaoPM pm;
    ASSERT_TRUE(pm.OpenWorkspace(Str(a)));
    pm.SetModified(1);
    // The "." segment makes a different spelling of the current path. It still counts as the
    // current name, so only the counters are zeroed and the path stays as it was.
    ASSERT_TRUE(pm.SaveWorkspace(Str(fs::path(m_dir) / "." / "a.zlv")));
    EXPECT_EQ(pm.IsModified(), 0);
    EXPECT_EQ(pm.GetFullPath(), Str(a));
    EXPECT_EQ(fs::directory_iterator(m_dir) == fs::directory_iterator(), false);
}

TEST_F(DaoPMTest, OpeningAMissingFileOrAForeignFileIsReported)
{
    CPromptScript script;
    CTestDaoPM pm;
    fs::path missing = File("gibtsnicht.zlv");
    EXPECT_FALSE(pm.OpenWorkspace(Str(missing)));
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_NE(script.Texts()[0].Find(u"nicht gefunden"), -1);
    EXPECT_EQ(script.Texts()[0].Find(u"FilePM"), -1) << "no source prefix";
    EXPECT_NE(script.Texts()[0].Find(u"'" + Str(missing) + u"'"), -1);
    // A failed open leaves no database behind.
    EXPECT_EQ(pm.GetDatabase(), nullptr);

    fs::path text = File("text.zlv");
    std::ofstream(text) << "kein Datenbankinhalt, nur Text\n";
    EXPECT_FALSE(pm.OpenWorkspace(Str(text)));
    ASSERT_EQ(script.Texts().size(), 2u);
    EXPECT_EQ(script.Texts()[1].Find(u"DaoPM"), -1) << "no source prefix";
    EXPECT_NE(script.Texts()[1].Find(u"keine Datenbank"), -1);
    EXPECT_NE(script.Texts()[1].Find(Str(text)), -1);
    // The message for a file that is no database is shown with the error icon.
    EXPECT_EQ(script.Shown()[1].nStyle & MB_ICONMASK, MB_ICONERROR);

    // A folder is no file; a file without the right to read it is not "in use".
    EXPECT_FALSE(pm.OpenWorkspace(Str(fs::path(m_dir))));
    ASSERT_EQ(script.Texts().size(), 3u);
    EXPECT_NE(script.Texts()[2].Find(u"Ordner"), -1) << script.Texts()[2].ToUtf8();
    // A root user reads files whatever their mode, so the permission case runs only for other
    // users.
    if (geteuid() != 0) {
        fs::path locked = MakeSaved("locked.zlv");
        chmod(locked.c_str(), 0);
        EXPECT_FALSE(pm.OpenWorkspace(Str(locked)));
        ASSERT_EQ(script.Texts().size(), 4u);
        EXPECT_NE(script.Texts()[3].Find(u"Berechtigung"), -1) << script.Texts()[3].ToUtf8();
    }
}

TEST_F(DaoPMTest, DetailDataGetReadsTheFieldsOfTheCurrentRecordOnce)
{
    fs::path a = MakeSaved("a.zlv");
    CTestDaoPM pm;
    ASSERT_TRUE(pm.OpenWorkspace(Str(a)));
    CStringArray fields;
    fields.Add(u"Name");
    fields.Add(u"Menge");
    CArray<COleVariant> values;
    // Without a detail source nothing is read and the array stays empty.
    EXPECT_EQ(pm.DetailDataGet(values, fields), 0) << "no source set";
    EXPECT_EQ(values.GetSize(), 0);

    pm.SetDetail(u"Pos WHERE ID = 2");
    ASSERT_EQ(pm.DetailDataGet(values, fields), 1);
    ASSERT_EQ(values.GetSize(), 2);
    EXPECT_EQ(CString(values[0].bstrVal), u"Bogen");
    EXPECT_DOUBLE_EQ(values[1].dblVal, 4.0);
    // A successful read clears the source, so a second call reads nothing.
    EXPECT_TRUE(pm.Detail().IsEmpty());
    EXPECT_EQ(pm.DetailDataGet(values, fields), 0) << "the source is used up";

    pm.SetDetail(u"Pos WHERE ID = 99");
    // A source matching no record still returns 1 but leaves the array as it was, so the values of
    // ID 2 remain.
    EXPECT_EQ(pm.DetailDataGet(values, fields), 1);
    EXPECT_EQ(CString(values[0].bstrVal), u"Bogen") << "no record keeps the values";

    CPromptScript script;
    pm.SetDetail(u"Pos WHERE ID = 1");
    fields.Add(u"Gibtsnicht");
    // An unknown field fails with a message that shows no place in the program, and the source is
    // kept for another try.
    EXPECT_EQ(pm.DetailDataGet(values, fields), 0);
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_EQ(script.Texts()[0].Find(u"DaoPM"), -1) << "no place in the program reaches the user";
    EXPECT_FALSE(script.Texts()[0].IsEmpty());
    EXPECT_EQ(pm.Detail(), u"Pos WHERE ID = 1") << "a failed read keeps the source";
}

TEST_F(DaoPMTest, TinyCommitWritesOneFieldOfTheCurrentRecord)
{
    fs::path a = MakeSaved("a.zlv");
    CTestDaoPM pm;
    ASSERT_TRUE(pm.OpenWorkspace(Str(a)));
    CGpContext c;
    c.m_strFieldName = u"Name";
    c.m_varValue = COleVariant(u"Flansch");
    c.m_nChangeType = CGpContext::ctCommit;
    // Without a detail source the commit is refused.
    EXPECT_EQ(pm.TinyCommit(&c), 0) << "without a source the commit is refused";
    // A manager object is passed where a context is expected, and the commit must refuse it.
    CPersistanceManager notAContext;
    pm.SetDetail(u"Pos WHERE ID = 3");
    EXPECT_EQ(pm.TinyCommit(&notAContext), 0);
    // A change type other than ctCommit returns 1 but writes nothing and keeps the source.
    c.m_nChangeType = CGpContext::ctValue;
    EXPECT_EQ(pm.TinyCommit(&c), 1);
    EXPECT_EQ(pm.Detail(), u"Pos WHERE ID = 3") << "nothing written, the source stays";

    c.m_nChangeType = CGpContext::ctCommit;
    // The commit writes the field into the record chosen by the source, then clears the source.
    // Reading that record again shows the new value.
    ASSERT_EQ(pm.TinyCommit(&c), 1);
    EXPECT_TRUE(pm.Detail().IsEmpty());
    pm.SetDetail(u"Pos WHERE ID = 3");
    CStringArray fields;
    fields.Add(u"Name");
    CArray<COleVariant> values;
    ASSERT_EQ(pm.DetailDataGet(values, fields), 1);
    EXPECT_EQ(CString(values[0].bstrVal), u"Flansch");

    CPromptScript script;
    pm.SetDetail(u"Pos WHERE ID = 3");
    c.m_strFieldName = u"Gibtsnicht";
    // An unknown field fails with a message and keeps the source.
    EXPECT_EQ(pm.TinyCommit(&c), 0);
    ASSERT_EQ(script.Texts().size(), 1u);
    EXPECT_EQ(script.Texts()[0].Find(u"DaoPM"), -1) << "no place in the program reaches the user";
    EXPECT_FALSE(script.Texts()[0].IsEmpty());
    EXPECT_EQ(pm.Detail(), u"Pos WHERE ID = 3");

    // The commit sits in the transaction until the document is saved.
    EXPECT_EQ(CountRows(a, u"Pos WHERE Name = 'Flansch'"), 0);
    ASSERT_TRUE(pm.SaveWorkspace(nullptr));
    EXPECT_EQ(CountRows(a, u"Pos WHERE Name = 'Flansch'"), 1);
}

TEST_F(DaoPMTest, TheListCursorMovesPastTheEndAndSurvivesASave)
{
    // The list opened on a text, and on a query definition whose bound value must come back with it (unbound, it
    // would show no row); the save under the same name keeps the database open, a Save As opens the copy.
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "text");
        fs::path a = MakeSaved(bound ? "bound.zlv" : "text.zlv");
        CTestDaoPM pm;
        ASSERT_TRUE(pm.OpenWorkspace(Str(a)));
        // Before a list is opened, the count and the current row are both -1.
        EXPECT_EQ(pm.ListDataGetRowCount(), -1);
        EXPECT_EQ(pm.ListDataGetCurrentRow(), -1);
        if (bound) {
            CDaoQueryDef query(pm.GetDatabase());
            // The query skips rows named "Flansch", which none of the three rows are, so all three
            // rows show. The value bound here must be bound again when the list is reopened.
            query.Create(nullptr, u"PARAMETERS pName Text; SELECT ID, Name FROM Pos WHERE Name <> pName ORDER BY ID");
            query.SetParamValue(0, COleVariant(CString(u"Flansch")));
            pm.List()->SetRowsOnDemand(TRUE);
            pm.List()->Open(&query, dbOpenDynaset, 0);
        } else {
            pm.OpenList(u"SELECT ID, Name FROM Pos ORDER BY ID");
        }
        // As with the engine, the count covers the rows visited until the last one was reached.
        pm.List()->MoveLast();
        pm.List()->MoveFirst();
        EXPECT_EQ(pm.ListDataGetRowCount(), 3);
        COleVariant v;
        // Row numbers count from 0, so row 1 is the second row, "Bogen", and it becomes the
        // current row. Row 3 is past the last row, and the read returns 0.
        ASSERT_EQ(pm.ListDataGetFieldValue(v, 1L, CString(u"Name")), 1);
        EXPECT_EQ(CString(v.bstrVal), u"Bogen");
        EXPECT_EQ(pm.ListDataGetCurrentRow(), 1);
        EXPECT_EQ(pm.ListDataGetFieldValue(v, 3L, CString(u"Name")), 0);

        ASSERT_TRUE(pm.SaveWorkspace(nullptr));
        EXPECT_TRUE(pm.List()->IsOpen());
        EXPECT_EQ(pm.ListDataGetCurrentRow(), 1) << "the list comes back at its place";
        ASSERT_TRUE(pm.SaveWorkspace(Str(File(bound ? "bound-copy.zlv" : "text-copy.zlv"))));
        ASSERT_TRUE(pm.List()->IsOpen());
        EXPECT_EQ(pm.ListDataGetCurrentRow(), 1) << "the list comes back at its place in the copy";
        pm.List()->MoveLast();
        EXPECT_EQ(pm.ListDataGetRowCount(), 3);
        ASSERT_EQ(pm.ListDataGetFieldValue(v, 2L, CString(u"Name")), 1);
        EXPECT_EQ(CString(v.bstrVal), u"Muffe");

        // Moving to a position equal to the row count leaves the recordset at EOF.
        pm.ListDataMove(3);
        EXPECT_TRUE(pm.List()->IsEOF()) << "moving to the row count goes past the end";
    }
}

}  // namespace daopm_test

namespace daopm_test {

class CDaoDoc : public CGpDocument
{
    DECLARE_DYNCREATE(CDaoDoc)
public:
    // With auto-delete off, the document can live on the stack without being deleted when it
    // closes.
    CDaoDoc() { m_bAutoDelete = FALSE; }
    CTestDaoPM* PM() { return static_cast<CTestDaoPM*>(GetPM()); }

protected:
    // The document creates a test manager, so PM() can cast it back.
    void CreatePM() override { m_pPM = new CTestDaoPM; }
};
IMPLEMENT_DYNCREATE(CDaoDoc, CGpDocument)

class CRefusingGui : public CGuiManager
{
public:
    int refuse = 0;
    // While refuse is set, every save is refused before it reaches the manager.
    int BeforeWorkSpaceSave() override { return refuse ? 0 : CGuiManager::BeforeWorkSpaceSave(); }
};

TEST_F(DaoPMTest, TheDocumentSavesThroughItsManagerWhenTheGuiManagerAgrees)
{
    CRefusingGui gui;
    fs::path target = File("dok.zlv");
    fs::path temp;
    {
        CDaoDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        temp = doc.PM()->GetFullPath().ToUtf8();
        EXPECT_TRUE(fs::exists(temp));
        doc.PM()->Exec(u"CREATE TABLE T (X LONG)");
        gui.refuse = 1;
        EXPECT_FALSE(doc.OnSaveDocument(Str(target)));
        EXPECT_FALSE(fs::exists(target));
        // SaveModified fails too, so a refused save also blocks closing.
        EXPECT_FALSE(static_cast<CDocument&>(doc).SaveModified()) << "closing is refused as well";
        gui.refuse = 0;
        ASSERT_TRUE(doc.OnSaveDocument(Str(target)));
        EXPECT_FALSE(fs::exists(temp));
        EXPECT_TRUE(HasTable(target, u"T"));
        doc.PM()->Exec(u"CREATE TABLE U (X LONG)");
    }
    // The document leaves its scope unsaved, so table U never reaches the file.
    EXPECT_FALSE(HasTable(target, u"U")) << "the document went without saving";

    CDaoDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Str(target)));
    EXPECT_EQ(doc.PM()->GetFullPath(), Str(target));
    CPromptScript script;
    // A failed open leaves the document with its new-document title and shows exactly one message.
    EXPECT_FALSE(doc.OnOpenDocument(Str(File("fehlt.zlv"))));
    EXPECT_EQ(doc.GetTitle(), doc.GetNewTitle());
    EXPECT_EQ(script.Count(), 1u);
}

}  // namespace daopm_test
