// Menu entries of the real program on a real X server that hand the user to something outside the LV:
//  - Projekt › "Texthandbuch speichern" writes what the text book's pane changed into the catalogue's file while
//    the program runs (cattool reads it from there).
// Controls are found by what they are; skipped where the driver or its X server cannot be had.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "material/store/MmdRegistry.h"

namespace {

namespace fs = std::filesystem;

const char* const kEndByMenu = "click kind=menu item=Datei\nclick kind=menu item=Beenden\n@ENDED@\n";

// A menu entry by its command, after its menu was opened.
std::string MenuCommand(const std::string& menu, unsigned id)
{
    return "click kind=menu item=" + menu + "\nclick kind=menu cmd=" + std::to_string(id) + "\n";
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

} // namespace
