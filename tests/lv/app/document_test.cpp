// The LV document through the menus: new, open, save with the proposed name and the backup, save as, close, an
// LV named on the command line, the offer numbers of the brand edition, the automatic saving, and an LV another
// program holds (shown for reading, and for editing where the user stood once it is free).
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "AppTestEnv.h"
#include "GuiHarness.h"
#include "LvFixture.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoFileHold.h"
#include "dao/CDaoWorkspace.h"
#include "dao/CDaoTableDef.h"
#include "framework/GuiManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LockedKeys.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/MainFrame.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvSchema.h"
#include "lv/data/LvShell.h"
#include "lv/editor/LVEditView.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVGridList.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanStdOut.h"

namespace fs = std::filesystem;

class DocumentTest : public AppTest
{
protected:
    CLVDoc* Doc() const { return CLVDoc::GetLVDoc(); }
    CLVPersistanceManager* PM() const { return Doc()->GetLVPM(); }
    void SetProject(const CString& number, const CString& name)
    {
        CString sql;
        sql.Format(u"UPDATE Project SET PRJ_ProjectNo = '%s', PRJ_Name = '%s'", number, name);
        PM()->GetDatabase()->Execute(sql);
        PM()->SetModified(1);
    }
    // The project name a file holds, read by a plain connection ("" where there is none).
    static std::string ProjectName(const CString& file)
    {
        sqlite3* db = nullptr;
        std::string name;
        if (sqlite3_open_v2(file.ToUtf8().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            sqlite3_exec(
                db, "SELECT PRJ_Name FROM Project",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                    return 0;
                },
                &name, nullptr);
        sqlite3_close(db);
        return name;
    }
    // A generated LV with the program's plain services pointing at the test's program folder.
    CString MakeFixture(const char* name, int positions)
    {
        CString path = Path(name);
        LvPlainShell().SetProgramFolder(m_strProgram);
        CLvShellServices* previous = SetLvShell(nullptr);
        bool ok = LvFixtureCreate(path, LvFixtureForPositions(positions));
        SetLvShell(previous);
        EXPECT_TRUE(ok);
        return path;
    }
};

TEST_F(DocumentTest, NewSaveSaveAsOpenAndCloseThroughTheMenus)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetTitle(), u"Unbenannt");
    EXPECT_TRUE(PM()->IsTemporary());

    // The first save proposes "<number>_<name>" cut at the first blank.
    SetProject(u"4711", u"Neubau Nord");
    const CString first = Path("4711_Neubau.zlv");
    m_prompts->AnswerPath(first);
    Menu(ID_FILE_SAVE);
    ASSERT_GE(m_prompts->Shown().size(), 1u);
    EXPECT_EQ(m_prompts->Shown().back().strFileName, u"4711_Neubau");
    EXPECT_EQ(m_prompts->Shown().back().kind, PromptKind::FileSave);
    ASSERT_TRUE(fs::exists(first.ToUtf8()));
    EXPECT_FALSE(PM()->IsTemporary());
    EXPECT_EQ(Doc()->GetPathName(), first);

    // A second save keeps the state before it as ".bak".
    PM()->GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = 'Zweiter Stand'");
    PM()->SetModified(1);
    Menu(ID_FILE_SAVE);
    EXPECT_TRUE(fs::exists((first + u".bak").ToUtf8()));

    // Save as goes on with the copy.
    const CString copy = Path("Kopie.zlv");
    m_prompts->AnswerPath(copy);
    Menu(ID_FILE_SAVE_AS);
    EXPECT_TRUE(fs::exists(copy.ToUtf8()));
    EXPECT_EQ(Doc()->GetPathName(), copy);

    // Close leaves a new, empty LV in the same window.
    CMainFrame* pFrame = Frame();
    Menu(ID_FILE_CLOSE);
    EXPECT_EQ(Frame(), pFrame);
    EXPECT_EQ(Doc()->GetTitle(), u"Unbenannt");
    EXPECT_TRUE(PM()->IsTemporary());

    // Open asks in the folder of the LV before and opens the chosen file.
    const CString fixture = MakeFixture("Fixture.zlv", 60);
    m_prompts->AnswerPath(fixture);
    Menu(ID_FILE_OPEN);
    EXPECT_EQ(m_prompts->Shown().back().kind, PromptKind::FileOpen);
    EXPECT_EQ(Doc()->GetPathName(), fixture);
    EXPECT_FALSE(PM()->IsTemporary());
    COleVariant firstPosition = PM()->Lookup(u"POS_ID", u"Position", CString());
    EXPECT_NE(firstPosition.vt, VT_EMPTY) << "the positions of the file are there";

    // New through the menu.
    Menu(ID_FILE_NEW);
    EXPECT_TRUE(PM()->IsTemporary());
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
    testgui::Shot(Frame(), "lvapp_document");
}

// Datei › Öffnen of a file that is no LV names the file and why, and the LV that was open stays open as it was, not
// replaced by a new, empty one: a file that is no database at all, and databases that open but hold no LV (an empty
// one, an address book, a catalogue's data), and an LV of the old format the user does not want converted. Nothing
// is written to the refused file.
TEST_F(DocumentTest, AFailedOpenKeepsTheOpenLv)
{
    const CString fixture = MakeFixture("Offen.zlv", 5);
    ASSERT_TRUE(Start({fixture}));
    ASSERT_EQ(Doc()->GetPathName(), fixture);
    Frame()->OnUpdateFrameTitle(TRUE);
    const QString title = testgui::Widget(Frame())->windowTitle();
    CMainFrame* const frame = Frame();

    // A database of ours with the given tables, each with one text column.
    auto database = [this](const char* name, std::initializer_list<std::pair<const char16_t*, const char16_t*>> tables) {
        const CString path = Path(name);
        CDaoDatabase db;
        db.Create(path, dbLangGeneral, dbVersion40);
        for (const auto& [table, column] : tables) {
            CDaoTableDef td(&db);
            td.Create(table);
            td.CreateField(column, dbText, 20);
            td.Append();
        }
        db.Close();
        return path;
    };
    struct Case
    {
        CString file;
        const char16_t* why;
        int answer = IDOK;
    };
    const CString note = Path("Notiz.zlv");
    testsupport::WriteFile(note.ToUtf8(), "Einkaufsliste, kein LV\n");
    const CString empty = Path("Leer.zlv");
    testsupport::WriteFile(empty.ToUtf8(), "");
    const std::vector<Case> cases = {
        {note, u"keine Datenbank"},
        {empty, u"keine Datenbank"},
        {database("LeereDatenbank.zlv", {}), u"keine LV-Datei"},
        {database("Adressen.zlv", {{u"Version", u"VER_FileVersion"}, {u"Address", u"ADR_Name"}}), u"keine LV-Datei"},
        {database("Katalog.zlv", {{u"Artikel", u"ART_Nummer"}, {u"Preise", u"PR_Text"}}), u"keine LV-Datei"},
        // An LV of the first generation the user does not want converted.
        {database("Alt.zlv", {{u"Version", u"Creator"}, {u"Projekt", u"Projekt"}, {u"Tree", u"NodeName"}}),
         u"alten Format", IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.ToUtf8());
        const std::string bytes = testsupport::ReadFile(c.file.ToUtf8());
        const fs::file_time_type stamp = fs::last_write_time(c.file.ToUtf8());
        const std::size_t shown = m_prompts->Texts().size();
        m_prompts->AnswerPath(c.file);
        m_prompts->Answer(c.answer, c.why);
        Menu(ID_FILE_OPEN);
        EXPECT_EQ(Frame(), frame);
        EXPECT_EQ(Doc()->GetPathName(), fixture);
        EXPECT_FALSE(PM()->IsTemporary());
        EXPECT_NE(PM()->Lookup(u"POS_ID", u"Position", CString()).vt, VT_EMPTY) << "its positions are there";
        Frame()->OnUpdateFrameTitle(TRUE);
        EXPECT_EQ(testgui::Widget(Frame())->windowTitle(), title);
        ASSERT_EQ(m_prompts->Texts().size(), shown + 1) << "one message";
        EXPECT_NE(m_prompts->Texts().back().Find(CString(u"'") + c.file + u"'"), -1)
            << m_prompts->Texts().back().ToUtf8();
        EXPECT_NE(m_prompts->Texts().back().Find(c.why), -1) << m_prompts->Texts().back().ToUtf8();
        EXPECT_EQ(testsupport::ReadFile(c.file.ToUtf8()), bytes);
        EXPECT_EQ(fs::last_write_time(c.file.ToUtf8()), stamp);
        for (const char* side : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::exists(c.file.ToUtf8() + side)) << side;
    }

    // Agreed to, the old file is converted and opened, asked once.
    const CString old = Path("Umwandeln.zlv");
    ASSERT_TRUE(LvFixtureCreateFirstGeneration(old));
    const std::size_t asked = m_prompts->Texts().size();
    m_prompts->AnswerPath(old);
    m_prompts->Answer(IDYES, u"alten Format");
    Menu(ID_FILE_OPEN);
    EXPECT_EQ(Doc()->GetPathName(), old);
    EXPECT_EQ(m_prompts->Texts().size(), asked + 1) << "one question";
    EXPECT_TRUE(fs::exists((old + u".old").ToUtf8()));
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
}

// An LV another program holds with changes it has not saved is shown only for reading, without a box: the title
// says so, the LV is kept from changes as a locked one, the status bar says who holds it, and nothing of this
// program reaches the held file (a save asks for another place, as for a file this user cannot write).
TEST_F(DocumentTest, AnLvAnotherProgramHoldsIsShownReadOnly)
{
    const CString fixture = MakeFixture("Gehalten.zlv", 5);
    testsupport::HeldInAnotherProcess holder(LvHoldWithUnsavedChange(fixture));
    ASSERT_TRUE(holder.Holds()) << "the other program holds the LV";

    const std::string before = testsupport::ReadFile(fixture.ToUtf8());
    ASSERT_TRUE(Start({fixture}));
    EXPECT_TRUE(PM()->IsTemporary());
    EXPECT_TRUE(PM()->IsLvLocked());
    Frame()->OnUpdateFrameTitle(TRUE);
    EXPECT_TRUE(testgui::Widget(Frame())->windowTitle().startsWith(QStringLiteral("Gehalten.zlv (schreibgeschützt) - ")))
        << testgui::Widget(Frame())->windowTitle().toStdString();
    ASSERT_TRUE(ShowLvLockedStatus(PM()));
    const CString status = PM()->GetLockText();
    EXPECT_NE(status.Find(u"Gehalten.zlv' ist in Bearbeitung"), -1) << status.ToUtf8();
    EXPECT_NE(status.Find(CString::FromUtf8("Prozess " + std::to_string(holder.Pid()))), -1) << status.ToUtf8();
    EXPECT_NE(status.Find(u"nur zum Lesen"), -1) << status.ToUtf8();

    holder.Release();
    EXPECT_EQ(testsupport::ReadFile(fixture.ToUtf8()), before);
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
}

// An LV another program holds as its window does, shown here for reading: once the holder lets go, it is shown for
// editing at the place the user stood, the same title in the tree and the same cell of its positions grid, not at the
// project.
TEST_F(DocumentTest, AReadOnlyLvShownForEditingAgainKeepsTheTitleAndTheGridCell)
{
    const CString fixture = MakeFixture("Frei.zlv", 64);
    testsupport::HeldInAnotherProcess holder([fixture] {
        static CDaoFileHold hold;
        CString by;
        return hold.Take(fixture, by) && hold.IsHeld();
    });
    ASSERT_TRUE(holder.Holds());
    ASSERT_TRUE(Start({fixture}));
    ASSERT_FALSE(PM()->GetHeldBy().IsEmpty()) << "shown for reading";
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    ASSERT_NE(gui, nullptr);
    // Down to the second title of the second trade of the second lot.
    CLVTreeView* tree = gui->GetLVTree();
    CzanTreeItem* item = tree->GetRootItem();
    for (int level = 0; level < 3 && item != nullptr; ++level) {
        tree->Expand(item);
        CArray<CzanTreeItem*> records;
        for (CzanTreeItem* child : tree->GetChildItems(item))
            if (child->m_nKind == TIK_RECORD)
                records.Add(child);
        item = records.GetSize() > 1 ? records[1] : nullptr;
    }
    ASSERT_NE(item, nullptr);
    tree->SelectItem(item);
    testgui::Pump();
    const CGpContext title = tree->GpBuildItemContext(item);
    ASSERT_EQ(title.GetTopCtxName(1), u"T");
    auto* edit = dynamic_cast<CLVEditView*>(CLVEditorPanes::GetView(LVPANE_EDIT));
    ASSERT_NE(edit, nullptr);
    auto* grid = dynamic_cast<CLVGridList*>(edit->GetGrid());
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->GetGrid().GetRowCount(), 5);
    grid->GetGrid().SetCurrentCell(5, 4);
    testgui::Pump();

    EXPECT_EQ(holder.Release(), 0);
    ASSERT_TRUE(Doc()->ShowHeldFileAgainIfChanged());
    testgui::Pump();
    EXPECT_TRUE(PM()->GetHeldBy().IsEmpty()) << "shown for editing";
    tree = gui->GetLVTree();
    ASSERT_NE(tree->GetSelectedItem(), nullptr);
    const CGpContext now = tree->GpBuildItemContext(nullptr);
    EXPECT_EQ(now.m_IDs.GetSize(), title.m_IDs.GetSize());
    for (INT_PTR i = 0; i < now.m_IDs.GetSize() && i < title.m_IDs.GetSize(); ++i)
        EXPECT_EQ(now.m_IDs[i], title.m_IDs[i]) << "level " << i;
    EXPECT_EQ(gui->GetTopCtxName(), u"T");
    EXPECT_TRUE(grid->IsWindowVisible());
    EXPECT_EQ(grid->GetGrid().GetCurrentRow(), 5);
    EXPECT_EQ(grid->GetGrid().GetCurrentColumn(), 4);
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
}

#ifdef LVTOOL_PROGRAM
// lvtool run on an LV; its status, what it printed in out.
static int RunLvTool(const std::string& args, std::string& out)
{
    return testsupport::RunCommand(std::string("'" LVTOOL_PROGRAM "' ") + args + " 2>&1", out);
}

// An LV open in the program is held from the open until its window closes it, also when the user has not changed
// it and across his saves: a tool's write (lvtool set, lvtool import --yes) and a write of another program through
// the database layer are refused, status 1, naming the program that holds it; once the LV is closed they go
// through. What the open wrote to bring an LV of an older version up to date was committed at the open, and the
// hold is no lock of the engine's: another program's plain connection reads the file of the current version and
// takes the engine's write lock at once.
TEST_F(DocumentTest, AnOpenLvIsHeldUntilItsWindowClosesIt)
{
    // An LV the program saved, one of the version before the current one (nothing of the current schema), and one
    // with positions for lvtool set.
    ASSERT_TRUE(Start());
    const CString current = Path("Aktuell.zlv");
    SetProject(u"1", u"Aktuell");
    ASSERT_TRUE(PM()->SaveWorkspace(current));
    Stop();
    const CString older = Path("Aelter.zlv");
    LvLegacySpec legacy;
    legacy.fill = false;
    ASSERT_TRUE(LvFixtureCreateLegacy(older, legacy, LvFixtureSpec{}));
    const CString positions = MakeFixture("Positionen.zlv", 5);
    const std::string d83 = testsupport::SourceDir() + "/tests/lv/data/fixtures/bid-shapes.d83";
    const std::string us = "ist in Bearbeitung (";
    const std::string pid = "Prozess " + std::to_string(::getpid()) + ")";

    for (const CString& file : {current, older, positions}) {
        SCOPED_TRACE(file.ToUtf8());
        const std::string lv = "'" + file.ToUtf8() + "'";
        ASSERT_TRUE(Start({file}));
        ASSERT_EQ(Doc()->GetPathName(), file);
        ASSERT_FALSE(PM()->IsTemporary());
        EXPECT_FALSE(PM()->IsModified());
        EXPECT_TRUE(PM()->GetHeldBy().IsEmpty()) << PM()->GetHeldBy().ToUtf8();

        std::string out;
        if (file != positions) {
            // A separate program's plain connection.
            const int rc = testsupport::RunCommand(
                "python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0); "
                "print(c.execute('SELECT VER_FileVersion FROM Version').fetchone()[0]); "
                "c.execute('BEGIN IMMEDIATE'); c.execute('ROLLBACK')\" " + lv + " 2>&1",
                out);
            EXPECT_EQ(rc, 0) << out;
            EXPECT_EQ(out, CString(LV_FILE_VERSION).ToUtf8() + "\n");
        }
        ASSERT_EQ(RunLvTool("positions " + lv, out), 0) << out;
        const std::string before = out;
        const std::string position = out.substr(0, out.find('\t'));
        ASSERT_EQ(position.empty(), file != positions) << out;

        // The tools' writes, refused with the holder named, and the file as it was.
        std::vector<std::string> writes = {"import '" + d83 + "' " + lv + " --yes"};
        if (!position.empty())
            writes.push_back("set " + lv + " " + position + " POS_Quantity 77");
        for (const std::string& write : writes) {
            SCOPED_TRACE(write);
            EXPECT_EQ(RunLvTool(write, out), 1) << out;
            EXPECT_NE(out.find(us), std::string::npos) << out;
            EXPECT_NE(out.find(pid), std::string::npos) << out;
        }
        // Another program of ours, through the database layer.
        const auto otherWrites = [&](const char* name, bool refused) {
            testsupport::HeldInAnotherProcess other([&] {
                try {
                    CDaoWorkspace ws;
                    ws.Create(u"other", u"", u"");
                    CDaoDatabase db(&ws);
                    db.Open(file);
                    db.Execute(CString::FromUtf8(std::string("UPDATE Project SET PRJ_Name = '") + name + "'"));
                    return !refused;
                } catch (CDaoException* e) {
                    // (The process is named by the tools above: a forked copy of this program also sees the
                    // connections it inherited.)
                    const bool named = e->m_pErrorInfo != nullptr && e->m_pErrorInfo->m_lErrorCode == 3218 &&
                                       e->m_pErrorInfo->m_strDescription.ToUtf8().find(us) != std::string::npos;
                    e->Delete();
                    return refused && named;
                }
            });
            EXPECT_TRUE(other.Holds()) << (refused ? "refused, naming the holder" : "written");
            other.Release();
        };
        otherWrites("Von nebenan", true);
        ASSERT_EQ(RunLvTool("positions " + lv, out), 0) << out;
        EXPECT_EQ(out, before);

        // This program's own edit, then Speichern: the LV stays held.
        PM()->GetDatabase()->Execute(u"UPDATE Project SET PRJ_ProjectNo = '4711'");
        PM()->SetModified(1);
        Menu(ID_FILE_SAVE);
        EXPECT_FALSE(PM()->IsModified());
        EXPECT_EQ(RunLvTool(writes.back(), out), 1) << out;
        EXPECT_NE(out.find(pid), std::string::npos) << out;
        otherWrites("Von nebenan", true);
        Stop();

        // Closed: the others write it, and what this program saved stays.
        otherWrites("Von nebenan", false);
        if (!position.empty()) {
            EXPECT_EQ(RunLvTool(writes.back(), out), 0) << out;
            ASSERT_EQ(RunLvTool("positions " + lv, out), 0) << out;
            EXPECT_NE(out.find(position + "\t"), std::string::npos);
            EXPECT_NE(out.find("\t77.000\t"), std::string::npos) << out;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.ToUtf8().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::string texts[2];
        const int rc = sqlite3_exec(
            db, "SELECT PRJ_Name, PRJ_ProjectNo FROM Project",
            [](void* row, int, char** values, char**) {
                for (int i = 0; i < 2; ++i)
                    static_cast<std::string*>(row)[i] = values[i] ? values[i] : "";
                return 0;
            },
            texts, nullptr);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
        EXPECT_EQ(texts[0], "Von nebenan");
        EXPECT_EQ(texts[1], "4711");
    }
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
}
#endif

// Datei › Öffnen while a node below the project is current closes the root of the LV tree at the open; with the
// project current the tree stays as it is.
TEST_F(DocumentTest, AnOpenBelowTheProjectClosesTheRootOfTheLvTree)
{
    const CString first = MakeFixture("Erstes.zlv", 5);
    const CString second = MakeFixture("Zweites.zlv", 5);
    ASSERT_TRUE(Start({first}));
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    ASSERT_NE(gui, nullptr);
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below ? "a node below the project" : "the project");
        CLVTreeView* tree = gui->GetLVTree();
        ASSERT_NE(tree, nullptr);
        CzanTreeItem* root = tree->GetRootItem();
        ASSERT_NE(root, nullptr);
        tree->Expand(root);
        ASSERT_TRUE(tree->IsExpanded(root));
        const CArray<CzanTreeItem*> children = tree->GetChildItems(root);
        ASSERT_GT(children.GetSize(), 0);
        tree->SelectItem(below ? children[0] : root);
        testgui::Pump();
        ASSERT_EQ(gui->GetTopCtxName() != u"P", below) << gui->GetTopCtxName().ToUtf8();
        QTreeWidgetItem* shown = tree->Tree()->topLevelItem(0);
        bool collapsed = false;
        const QMetaObject::Connection watch = QObject::connect(
            tree->Tree(), &QTreeWidget::itemCollapsed, [&](QTreeWidgetItem* item) { collapsed |= item == shown; });
        m_prompts->AnswerPath(below ? second : first);
        Menu(ID_FILE_OPEN);
        QObject::disconnect(watch);
        ASSERT_EQ(Doc()->GetPathName(), below ? second : first);
        EXPECT_EQ(collapsed, below);
    }
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
}

// Datei › Speichern unter onto an LV another program holds with changes of its own is refused, and the LV it was
// refused for stays as it was, byte for byte (so does one that is write-protected, for a user the protection
// binds); the box names the holder and asks for another name. After the open LV was moved away or replaced under the program, Speichern unter to a new name still saves
// the user's work, his unsaved edit included, and the document goes on with that file.
TEST_F(DocumentTest, ARefusedSaveAsLeavesTheTargetAndSaveAsAfterTheOpenLvWasMovedSavesTheWork)
{
    const CString open = MakeFixture("Offen.zlv", 5);
    const CString held = MakeFixture("Gehalten.zlv", 5);
    const CString locked = MakeFixture("Geschuetzt.zlv", 5);
    ASSERT_EQ(::chmod(locked.ToUtf8().c_str(), 0444), 0);
    const std::string heldBefore = testsupport::ReadFile(held.ToUtf8());
    const std::string lockedBefore = testsupport::ReadFile(locked.ToUtf8());
    const std::string openName = ProjectName(open);
    ASSERT_TRUE(Start({open}));
    ASSERT_EQ(Doc()->GetPathName(), open);
    SetProject(u"96", u"Ungespeichert");

    {
        testsupport::HeldInAnotherProcess holder(LvHoldWithUnsavedChange(held));
        ASSERT_TRUE(holder.Holds());
        m_prompts->Clear();
        m_prompts->AnswerPath(held);
        m_prompts->Answer(IDOK, u"ist in Bearbeitung");
        Menu(ID_FILE_SAVE_AS);
        EXPECT_EQ(Doc()->GetPathName(), open);
        EXPECT_TRUE(PM()->IsModified());
        EXPECT_TRUE(testsupport::ReadFile(held.ToUtf8()) == heldBefore) << "the LV the save was refused for is left";
        // The box names the holder, says that nothing went under that name and that another one is needed.
        ASSERT_FALSE(m_prompts->Texts().empty());
        const std::string box = m_prompts->Texts().back().ToUtf8();
        EXPECT_NE(box.find("Prozess " + std::to_string(holder.Pid())), std::string::npos) << box;
        EXPECT_NE(box.find("Unter diesem Namen wurde nichts gespeichert; bitte wählen Sie einen anderen Namen."),
                  std::string::npos)
            << box;
        // Speichern unter commits into the open LV before it copies it, as every save does: its backup holds the
        // state before that.
        EXPECT_EQ(ProjectName(open), "Ungespeichert");
        EXPECT_EQ(ProjectName(open + u".bak"), openName);
        EXPECT_EQ(holder.Release(), 0);
    }
    EXPECT_TRUE(testsupport::ReadFile(held.ToUtf8()) == heldBefore);
    if (::geteuid() != 0) {
        m_prompts->Clear();
        m_prompts->AnswerPath(locked);
        m_prompts->Answer(IDOK, u"schreibgeschützt");
        Menu(ID_FILE_SAVE_AS);
        EXPECT_EQ(Doc()->GetPathName(), open);
        EXPECT_TRUE(testsupport::ReadFile(locked.ToUtf8()) == lockedBefore);
    }
    for (const CPromptRequest& r : m_prompts->Unexpected())
        ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();

    // The open LV moved away, then another file put at the name of the next: each Speichern unter to a new name
    // keeps the unsaved edit.
    const CString other = MakeFixture("Andere.zlv", 3);
    const std::pair<const char*, std::function<void(const CString&)>> changes[] = {
        {"Verschoben.zlv", [&](const CString& file) { fs::rename(file.ToUtf8(), (file + u".weg").ToUtf8()); }},
        {"NachErsetzt.zlv", [&](const CString& file) { fs::copy_file(other.ToUtf8(), (file + u".neu").ToUtf8());
                                                       fs::rename((file + u".neu").ToUtf8(), file.ToUtf8()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        SetProject(u"96", CString::FromUtf8(name));
        change(Doc()->GetPathName());
        const CString saved = Path(name);
        m_prompts->Clear();
        m_prompts->AnswerPath(saved);
        Menu(ID_FILE_SAVE_AS);
        EXPECT_EQ(Doc()->GetPathName(), saved)
            << (m_prompts->Texts().empty() ? "" : m_prompts->Texts().back().ToUtf8());
        EXPECT_FALSE(PM()->IsModified());
        for (const CPromptRequest& r : m_prompts->Unexpected())
            ADD_FAILURE() << "unexpected: " << r.strText.ToUtf8();
        EXPECT_EQ(PM()->Lookup(u"PRJ_Name", u"Project", CString()).GetString(), CString::FromUtf8(name));
    }
    Stop();
    EXPECT_EQ(ProjectName(Path("NachErsetzt.zlv")), "NachErsetzt.zlv");
}

// A new LV goes by one name: the window's title and the save question both call it "Unbenannt" until it is saved,
// and by its file's name afterwards; a project named in the meantime changes neither.
TEST_F(DocumentTest, ANewLvIsUnbenanntInTheTitleAndInTheSaveQuestion)
{
    ASSERT_TRUE(Start());
    SetProject(u"4711", u"Neubau Nord");
    Frame()->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(testgui::Widget(Frame())->windowTitle().left(12), QStringLiteral("Unbenannt * "));
    m_prompts->Answer(IDCANCEL, u"speichern?");
    Menu(ID_FILE_CLOSE);
    ASSERT_EQ(m_prompts->Texts().size(), 1u);
    EXPECT_EQ(m_prompts->Texts()[0], u"Änderungen in Unbenannt speichern?");
    // Saved, the file's name in both.
    const CString file = Path("Nord.zlv");
    m_prompts->AnswerPath(file);
    Menu(ID_FILE_SAVE);
    ASSERT_FALSE(PM()->IsTemporary());
    PM()->GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = 'Neubau Süd'");
    PM()->SetModified(1);
    Frame()->OnUpdateFrameTitle(TRUE);
    EXPECT_EQ(testgui::Widget(Frame())->windowTitle().left(10), QStringLiteral("Nord.zlv *"));
    m_prompts->Answer(IDCANCEL, u"speichern?");
    Menu(ID_FILE_CLOSE);
    EXPECT_EQ(m_prompts->Texts().back(), u"Änderungen in Nord.zlv speichern?");
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// A new LV holds the dates its head shows from the start (the project's date and the delivery date of that day,
// no delivery time), unchanged in the user's eyes; a new LV after one without a delivery date shows its own
// "Abgabe bis" checked.
TEST_F(DocumentTest, ANewLvStoresTheDatesItsHeadShowsAndShowsItsOwnDeliveryBox)
{
    const CString fixture = MakeFixture("OhneAbgabe.zlv", 5);
    {
        CDaoDatabase db;
        db.Open(fixture);
        db.Execute(u"UPDATE Project SET PRJ_Flags = 524288 + PRJ_Flags, PRJ_Date = #2020-05-04#, PRJ_DeliveryDate = "
                   u"NULL, PRJ_DeliveryTime = NULL");
        db.Close();
    }
    const CString today = COleDateTime::GetCurrentTime().Format(u"%Y-%m-%d");
    // The day a date column of the open LV holds ("" while it holds none).
    const auto day = [this](const char16_t* column) {
        const COleVariant value = PM()->Lookup(column, u"Project", CString());
        return value.vt == VT_DATE ? COleDateTime(value.date).Format(u"%Y-%m-%d") : CString();
    };
    const auto deliveryChecked = [] {
        CWnd* head = CLVEditorPanes::GetView(LVPANE_PROJECT);
        CWnd* box = head != nullptr ? head->GetDlgItem(IDC_PRJ_DELIVERYCHECK) : nullptr;
        return box != nullptr && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(day(u"PRJ_Date"), today);
    EXPECT_EQ(day(u"PRJ_DeliveryDate"), today);
    EXPECT_EQ(day(u"PRJ_DeliveryTime"), CString());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(PM()->IsModified());

    m_prompts->AnswerPath(fixture);
    Menu(ID_FILE_OPEN);
    ASSERT_EQ(Doc()->GetPathName(), fixture);
    EXPECT_FALSE(deliveryChecked());
    EXPECT_EQ(day(u"PRJ_Date"), CString(u"2020-05-04"));

    Menu(ID_FILE_NEW);
    ASSERT_TRUE(PM()->IsTemporary());
    EXPECT_TRUE(deliveryChecked());
    EXPECT_EQ(day(u"PRJ_Date"), today);
    EXPECT_EQ(day(u"PRJ_DeliveryDate"), today);
    EXPECT_EQ(day(u"PRJ_DeliveryTime"), CString());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(PM()->IsModified());
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

TEST_F(DocumentTest, ASaveWithoutProjectNumberProposesNothingAndACancelSavesNothing)
{
    ASSERT_TRUE(Start());
    SetProject(CString(), u"Nur Name");
    m_prompts->AnswerPath(CString());
    Menu(ID_FILE_SAVE);
    EXPECT_EQ(m_prompts->Shown().back().strFileName, u"");
    EXPECT_TRUE(PM()->IsTemporary());
}

TEST_F(DocumentTest, AnLvNamedOnTheCommandLineOpens)
{
    const CString fixture = MakeFixture("Befehlszeile.zlv", 30);
    ASSERT_TRUE(Start({fixture}));
    EXPECT_EQ(Doc()->GetPathName(), fixture);
    EXPECT_FALSE(PM()->IsTemporary());
    Stop();
    // A file that does not exist is named, and the program starts all the same, with a new LV in its window.
    m_prompts->Clear();
    ASSERT_TRUE(Start({Path("fehlt.zlv")}));
    ASSERT_FALSE(m_prompts->Texts().empty());
    EXPECT_GE(m_prompts->Texts().front().Find(u"fehlt.zlv"), 0) << m_prompts->Texts().front().ToUtf8();
    EXPECT_TRUE(PM()->IsTemporary());
}

TEST_F(DocumentTest, TheBrandEditionNumbersEachCopyOnce)
{
    ASSERT_TRUE(Start({u"Edition=TormakViaLV"}));
    int start = 0;
    ReadSettingsInt(u"OfferNrStartWert", start);
    const CString first = Path("Angebot.zlv");
    m_prompts->AnswerPath(first);
    Menu(ID_FILE_SAVE);
    int afterFirst = 0;
    ReadSettingsInt(u"OfferNrStartWert", afterFirst);
    EXPECT_EQ(afterFirst, start + PM()->GetOfferNumberStep()) << "a never-saved LV advances the counter";

    // Saving under the same name changes nothing.
    PM()->SetModified(1);
    Menu(ID_FILE_SAVE);
    int same = 0;
    ReadSettingsInt(u"OfferNrStartWert", same);
    EXPECT_EQ(same, afterFirst);

    // A copy under another name gets the next number, once.
    const CString copy = Path("Angebot2.zlv");
    m_prompts->AnswerPath(copy);
    Menu(ID_FILE_SAVE_AS);
    int afterCopy = 0;
    ReadSettingsInt(u"OfferNrStartWert", afterCopy);
    EXPECT_EQ(afterCopy, afterFirst + PM()->GetOfferNumberStep());
    EXPECT_EQ(PM()->Lookup(u"PRJ_OfferNr", u"Project", CString()).lVal, afterFirst);
    EXPECT_TRUE(m_prompts->Unexpected().empty());
}

// The LV file itself holds what was saved, not only the engine's log beside it: a copy of the file alone (as one
// mails it or copies it to a stick while the program runs) taken right after each kind of save is the saved LV,
// read by sqlite3.
TEST_F(DocumentTest, EverySaveLeavesTheFileItselfWhole)
{
    std::string probe;
    if (testsupport::RunCommand("sqlite3 -version", probe) != 0)
        GTEST_SKIP() << "sqlite3 is not installed";
    const CString lv = MakeFixture("Whole.zlv", 20);
    ASSERT_TRUE(Start({lv}));
    auto copyAlone = [&](const CString& file, const char* sql) {
        const std::string copy = Path("Kopie-allein.zlv").ToUtf8();
        fs::remove(copy);
        fs::remove(copy + "-wal");
        fs::copy_file(file.ToUtf8(), copy);
        std::string out;
        EXPECT_EQ(testsupport::RunCommand("sqlite3 '" + copy + "' \"" + sql + "\" 2>&1", out), 0) << out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    };
    // Ctrl+S after the project number changed.
    SetProject(u"P-2024-17", u"Schule Süd");
    Menu(ID_FILE_SAVE);
    EXPECT_FALSE(PM()->IsModified());
    EXPECT_EQ(copyAlone(lv, "SELECT PRJ_ProjectNo FROM Project"), "P-2024-17");
    // The automatic save after a quantity changed.
    PM()->GetDatabase()->Execute(u"UPDATE Position SET POS_Quantity = 12.5 WHERE POS_ID = 1");
    PM()->SetModified(1);
    Frame()->Autosave();
    EXPECT_EQ(copyAlone(lv, "SELECT POS_Quantity FROM Position WHERE POS_ID = 1"), "12.5");
    // Save as: the new file alone holds the change made before it.
    PM()->GetDatabase()->Execute(u"UPDATE Project SET PRJ_Name = 'Zweiter Stand'");
    PM()->SetModified(1);
    const CString other = Path("Anderer.zlv");
    m_prompts->AnswerPath(other);
    Menu(ID_FILE_SAVE_AS);
    ASSERT_EQ(Doc()->GetPathName(), other);
    EXPECT_EQ(copyAlone(other, "SELECT PRJ_Name FROM Project"), "Zweiter Stand");
    // The saved file itself leaves nothing in the log beside it.
    const std::string log = (other + u"-wal").ToUtf8();
    EXPECT_TRUE(!fs::exists(log) || fs::file_size(log) == 0u);
}

TEST_F(DocumentTest, AutosaveSavesOnlyANamedChangedLvWhileTheFrameIsEnabled)
{
    ASSERT_TRUE(Start());
    SetProject(u"1", u"A");
    Frame()->Autosave();
    EXPECT_TRUE(PM()->IsTemporary()) << "a never-saved LV is not saved automatically";
    EXPECT_TRUE(PM()->IsModified());
    const CString file = Path("Auto.zlv");
    m_prompts->AnswerPath(file);
    Menu(ID_FILE_SAVE);
    SetProject(u"2", u"B");
    Frame()->EnableWindow(FALSE);
    Frame()->Autosave();
    EXPECT_TRUE(PM()->IsModified()) << "nothing is saved while a dialog disables the frame";
    Frame()->EnableWindow(TRUE);
    Frame()->Autosave();
    EXPECT_FALSE(PM()->IsModified());
    Frame()->SetAutosaveTimer(1, 0);
    EXPECT_FALSE(Frame()->IsAutosaveRunning()) << "an interval of 0 minutes stops autosaving";
    Frame()->SetAutosaveTimer(1, 5);
    EXPECT_TRUE(Frame()->IsAutosaveRunning());
}

TEST_F(DocumentTest, TheOutputViewAndFunctionKeysAreInTheMainWindow)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(CzanStdOut::GetStdOut(), nullptr);
    CzanStdOut::StdOut(u"Import erfolgreich.\r\n\tPositionen:\t60");
    testgui::Shot(Frame(), "lvapp_output");
    Stop();
    EXPECT_EQ(CzanStdOut::GetStdOut(), nullptr) << "the view went with the window";
}
