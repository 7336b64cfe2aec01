// "Suche in den Stammdaten" in the long-text editor of the real program on a real X server: a registered material
// data set is the catalogue; in the first title's pre-text Ctrl+F opens the catalogue's selection, an article is
// found by its text and taken with OK; its text stands in the pre-text in place of the selection, the LV is saved
// and the file holds it. Skipped where the X tools cannot be had.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "material/store/MmdRegistry.h"
#include "win32/RtfText.h"

namespace {

class PreTextTextBookXSession : public XProgramTest
{
};

} // namespace

TEST_F(PreTextTextBookXSession, ACatalogueTextIsTakenIntoATitlesPreText)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty() || !std::filesystem::exists(testsupport::XSessionTool()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    m_lv = MakeLv("vortext.zlv", 1, 1, 2, 2);
    const std::string dir = testsupport::MakeTempDir("pretextx");
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    MmdWriteSwitchedOffList({});
    ASSERT_NE(matfixture::BuildPipeMaker(dir + "/katalog"), 0u);
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    const std::string out = testsupport::GuiShotsDir(dir);
    std::filesystem::create_directories(out);

    // To the first title (the lot, its first trade, its first title, each below a "new ..." line), its pre-text
    // tab, a click into the text; the old text selected, Ctrl+F; in the selection the start of a short text typed
    // into its filter, the article clicked and taken with OK; saved, ended.
    // Each step that has to wait waits for what it needs: the effect of a key on the screen, the active window, a
    // control, the filtered list (its second row gone); at the end the program has ended.
    const std::string steps = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
@SEEN:key Down@
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
@SEEN:key Down@
)") + xc::ToTab("Vortext") + "click " + xc::kTextEditor +
                              "\nkey ctrl+a\nkey ctrl+f\n@ACTIVE:^Texthandbuch@\nwaitfor " + xc::SearchRow(1) +
                              " item~=.\nshot pretextx_1_selection\nclick " + xc::kSearchTextFilter +
                              "\ntype kugel\ngone " + xc::SearchRow(1) + "\nshot pretextx_2_filtered\nclick " +
                              xc::SearchCell(0, 0) + "\nclick " + xc::kSearchOk + R"(
@ACTIVE:zlv \* - @
shot pretextx_3_taken
key ctrl+s
@ACTIVE:zlv - @
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";
    // The program runs in the test's own home, where the data set is registered.
    const int rc = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {m_lv.ToUtf8()}, steps, dir + "/steps.txt", out), m_log);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    EXPECT_EQ(rc, 0) << "a step failed or the program did not end cleanly:\n" << m_log;
    const CString stored = FirstText(u"SELECT ST_PreText FROM Structure WHERE ST_Name = 'Titel 1.1.1'");
    const CString plain = IsRtfText(stored) ? RtfPlainText(stored) : stored;
    EXPECT_EQ(plain, CString(u"Kugelhahn DN 15")) << stored.ToUtf8() << "\n" << m_log;
#endif
}
