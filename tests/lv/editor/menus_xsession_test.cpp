// Menu entries of the real program on a real X server that hand the user to something outside the LV:
//  - Projekt › "Texthandbuch speichern" writes what the text book's pane changed into the catalogue's file while
//    the program runs (cattool reads it from there);
//  - Hilfe › "Handbücher..." lists the PDF files of the program's "Doc" folder and opens the chosen one through the
//    desktop's opener (a stand-in of the test's that writes down what it was handed); without a manual the list
//    says so;
//  - Projekt › "Projektverwaltung starten" starts the program the setting names (a script of the test's that
//    writes down its arguments); without one it says where the path is set;
//  - Extras › "Benutzerstandards..." saves the user's standards into the folder typed in and restores them from it
//    (an abbreviation changed meanwhile comes back), and shows that folder again at the next start;
//  - Ansicht › "Formatleiste" hides the format bar and shows it again, ticked while the bar stands.
// Controls are found by what they are; skipped where the driver or its X server cannot be had.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "lv/app/Resource.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/data/LvShell.h"
#include "win32/Registry.h"
#include "material/store/MmdRegistry.h"

namespace {

namespace fs = std::filesystem;

const char* const kEndByMenu = "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";

// A menu entry by its command, after its menu was opened.
std::string MenuCommand(const std::string& menu, unsigned id)
{
    return "click kind=menu item=" + menu + "\nclick kind=menu cmd=" + std::to_string(id) + "\n";
}

// A step that waits (up to 20 s) until the file holds a line matching the pattern (grep -E).
std::string WaitLine(const std::string& file, const std::string& pattern)
{
    return "sh for i in $(seq 1 200); do grep -qE '" + pattern + "' '" + file +
           "' 2>/dev/null && exit 0; sleep 0.1; done; cat '" + file + "' >&2; exit 1\n";
}

class MenusXSession : public XProgramTest
{
protected:
    void SetUp() override
    {
        XProgramTest::SetUp();
        if (testsupport::XSessionTool().empty())
            GTEST_SKIP() << "no X driver here";
        m_lv = MakeLv("menus.zlv", 1, 1, 1, 2);
        m_dir = testsupport::MakeTempDir("xmenus");
        m_out = testsupport::GuiShotsDir(m_dir + "/shots");
        fs::create_directories(m_out);
    }
    // The program on the LV with the steps and this test's settings (its TENVARO_HOME); extra goes before the
    // command (variables of the environment). The driver's status; 2 skips.
    int RunHere(const std::string& name, const std::string& steps, const std::string& extra = std::string())
    {
#ifdef TENVARO_PROGRAM
        const std::string command =
            testsupport::XSessionCommand(testsupport::XTestProgram(TENVARO_PROGRAM), {m_lv.ToUtf8()}, steps,
                                         m_dir + "/" + name + "-steps.txt", m_out);
        std::string output;
        const int rc = testsupport::RunCommand(extra + command, output);
        m_log += output;
        return rc;
#else
        (void)name;
        (void)steps;
        (void)extra;
        return 2;
#endif
    }

    std::string m_dir; // the files of the case
    std::string m_out; // its pictures
};

TEST_F(MenusXSession, SaveTextBookWritesTheEditedShortTextIntoTheCatalogueWhileTheProgramRuns)
{
#if !defined(TENVARO_PROGRAM) || !defined(CATTOOL_PROGRAM)
    GTEST_SKIP() << "the program or cattool is not built";
#else
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    MmdWriteSwitchedOffList({});
    ASSERT_NE(matfixture::BuildPipeMaker(m_strDir.ToUtf8() + "/katalog"), 0u);
    // The user's own catalogue, which the text book's pane may change.
    MMDTABLE strings = nullptr;
    MmdOpenTable(strings, nullptr, u"StringTable");
    MmdSetString(u"USER", strings, MmdCreateHandle(u"TYPE"), 0, 0);
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    const std::string printed = m_dir + "/cattool.txt";
    const std::string cattool = "TENVARO_HOME='" + testsupport::TestHome() + "' '" CATTOOL_PROGRAM "' article ROHR V1";
    const std::string steps =
        "waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:click " + xc::Tab("TB") + "@\nclick kind=node item=\"Rohrwerk Test "
        "GmbH\"\nwaitfor " + xc::CatalogueListRow(0) + " item~=.\nclick " + xc::kCatalogueTextFilter +
        "\ntype kugel\nwaitfor " + xc::kCatalogueShortText + " text~=.\nclick " + xc::kCatalogueShortText +
        "\nkey ctrl+a\ntype Kugelhahn DN 15 vernickelt\nkey Tab\nshot menus_1_edited\n" + MenuCommand("Projekt", 1010) +
        "sh for i in $(seq 1 100); do " + cattool + " > '" + printed + "' 2>&1; grep -q vernickelt '" + printed +
        "' && exit 0; sleep 0.2; done; cat '" + printed + "' >&2; exit 1\nshot menus_2_saved\n" + kEndByMenu;
    const int rc = RunHere("textbook", steps);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
#endif
}

TEST_F(MenusXSession, TheFormatBarIsHiddenAndShownFromTheViewMenuWhichTicksItWhileItStands)
{
    // Ansicht opened, its entry ticked as the bar stands, then clicked.
    const auto toggle = [](const char* ticked) {
        const std::string item = "kind=menu cmd=" + std::to_string(ID_VIEW_FORMATBAR);
        return "click kind=menu item=Ansicht\nwaitfor " + item + " checked=" + ticked + "\nclick " + item + "\n";
    };
    const std::string steps = "waitwin zlv 120\n@ACTIVE:zlv - @\nwaitfor obj=FormatBar\n" + toggle("1") +
                              "gone obj=FormatBar\nshot menus_8_formatbar_hidden\n" + toggle("0") +
                              "waitfor obj=FormatBar\nshot menus_9_formatbar_shown\n" + kEndByMenu;
    const int rc = RunHere("formatbar", steps);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << m_log;
}

TEST_F(MenusXSession, ManualsAreListedAndTheChosenOneOpensAndAnEmptyFolderSaysThereIsNone)
{
    // The desktop's opener: it notes each target on a line of its own.
    const std::string bin = testsupport::MakeTempDir("xmenusbin");
    const std::string opened = m_dir + "/geoeffnet.txt";
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string path = "PATH='" + bin + "':\"$PATH\" ";
    // No "Doc" folder yet: the list says there is no manual.
    std::string steps = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + MenuCommand("Hilfe", 1018) +
                        "waitfor win=Handbücher kind=item item='Es ist kein Handbuch installiert.'\n"
                        "shot menus_3_no_manual\nclick win=Handbücher text=Schließen\nnowin ^Handbücher$\n" + kEndByMenu;
    int rc = RunHere("nomanual", steps, path);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    // Two manuals, a file of another kind beside them, and the German folder, which the program's language takes.
    const std::string doc = m_strProgram.ToUtf8() + "Doc";
    fs::create_directories(doc + "/DE");
    for (const char* name : {"DE/Bedienung.pdf", "DE/Anleitung Kalkulation.PDF", "DE/liesmich.txt", "Fremd.pdf"})
        std::ofstream(doc + "/" + name) << "%PDF-1.4\n";
    steps = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + MenuCommand("Hilfe", 1018) +
            "waitfor win=Handbücher kind=item row=0 item='Anleitung Kalkulation.PDF'\n"
            "waitfor win=Handbücher kind=item row=1 item=Bedienung.pdf\ngone win=Handbücher kind=item row=2\n"
            "shot menus_4_manuals\n"
            "dblclick win=Handbücher kind=item item=Bedienung.pdf\n" + WaitLine(opened, "/Doc/DE/Bedienung.pdf$") +
            "nowin ^Handbücher$\n" + kEndByMenu;
    rc = RunHere("manuals", steps, path);
    ASSERT_EQ(rc, 0) << m_log;
    std::ifstream in(opened);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, doc + "/DE/Bedienung.pdf\n");
}

TEST_F(MenusXSession, ProjectAdministrationStartsTheProgramOfTheSettingOrSaysWhereItIsSet)
{
    // Without a program: the box names the setting.
    std::string steps = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + MenuCommand("Projekt", 1019) +
                        "waitfor class=QLabel text~=ProjectAdminProgram\nshot menus_5_no_admin\nkey Return\n"
                        "gone class=QLabel text~=ProjectAdminProgram\n" + kEndByMenu;
    int rc = RunHere("noadmin", steps);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    // The program of the setting: it writes down how many arguments it got.
    const std::string started = m_dir + "/gestartet.txt";
    const std::string admin = m_strDir.ToUtf8() + "/Projektverwaltung";
    std::ofstream(admin) << "#!/bin/sh\necho \"gestartet $#\" >> '" << started << "'\n";
    fs::permissions(admin, fs::perms::owner_all);
    WriteSettingsString(u"ProjectAdminProgram", CString::FromUtf8(admin));
    steps = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + MenuCommand("Projekt", 1019) + WaitLine(started, "^gestartet 0$") +
            kEndByMenu;
    rc = RunHere("admin", steps);
    ASSERT_EQ(rc, 0) << m_log;
    std::ifstream in(started);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "gestartet 0\n");
}

TEST_F(MenusXSession, UserStandardsAreSavedAndRestoredAndTheFolderIsRemembered)
{
    const std::string abbrev = CLVPersistanceManager::AbbreviationsPath().ToUtf8();
    std::ofstream(abbrev) << "mfg;Mit freundlichen Gruessen\n";
    const std::string backup = m_dir + "/Sicherung";
    const std::string dialog = "win=Benutzerstandards";
    const std::string status = dialog + " id=1305 class=QLabel";
    std::string steps = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + MenuCommand("Extras", 1003) + "click " + dialog +
                        " id=1301\ntype " + backup + "\nclick " + dialog + " id=1303\nwaitfor " + status +
                        " text~=^Gesichert:\nshot menus_6_saved\nsh printf 'xx;anders\\n' > '" + abbrev +
                        "'\nclick " + dialog + " id=1304\nclick class=QPushButton text=Ja\nwaitfor " + status +
                        " text~=^Wiederhergestellt:\nshot menus_7_restored\nsh grep -qx 'mfg;Mit freundlichen "
                        "Gruessen' '" + abbrev + "'\nclick " + dialog + " text=Schließen\nnowin ^Benutzerstandards$\n" +
                        kEndByMenu;
    int rc = RunHere("standards", steps);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(fs::exists(backup + "/Benutzerstandards.txt"));
    CString folder;
    CRegistry::ReadString(HKEY_CURRENT_USER, LvShell().GetRegistryKey() + u"\\Settings\\Dialogs",
                          u"UserStandardBackupPath", folder);
    EXPECT_EQ(folder, CString::FromUtf8(backup));
    // The next start shows the folder again.
    steps = "waitwin zlv 120\n@ACTIVE:zlv - @\n" + MenuCommand("Extras", 1003) + "waitfor " + dialog +
            " id=1301 text='" + backup + "'\nclick " + dialog + " text=Schließen\nnowin ^Benutzerstandards$\n" +
            kEndByMenu;
    rc = RunHere("standards-again", steps);
    EXPECT_EQ(rc, 0) << m_log;
}

} // namespace
