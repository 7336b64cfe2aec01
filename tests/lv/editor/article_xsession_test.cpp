// The article search from the positions grid in the real program on a real X server: a registered material data
// set is the catalogue; in the LV's first title the catalogue's search opens with Ctrl+F, the start of a short text
// is typed into its filter, the article given a quantity and taken with OK, and the LV saved with Ctrl+S; lvtool
// then shows the new position with its producer, item number, text and price. Skipped where the X tools cannot be
// had.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestEnv.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "material/store/MmdRegistry.h"

namespace {

std::string XSession() { return testsupport::XSessionTool(); }
std::string Gaeb() { return testsupport::OutsideGaeb90("LV_Los01.D83"); }

#if defined(TENVARO_PROGRAM) && defined(LVTOOL_PROGRAM)
// The LV imported from the outside GAEB file and the pipe maker's data set written and registered for the user
// the program runs as. Returns the LV's path.
std::string PrepareLvAndCatalogue(const std::string& dir)
{
    const std::string lv = dir + "/los1.zlv";
    std::string out;
    EXPECT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, Gaeb(), lv, out), 0) << out;
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    MmdWriteSwitchedOffList({});
    EXPECT_NE(matfixture::BuildPipeMaker(dir + "/katalog"), 0u);
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    EXPECT_EQ(MmdReadDataSetList().size(), 1u);
    return lv;
}

// Runs the program on the LV with the steps; the xsession status (2: it cannot run here). Pictures go where
// TENVARO_GUI_SHOTS says, else into dir.
int RunSession(const std::string& dir, const std::string& lv, const std::string& steps, std::string& out)
{
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(testsupport::XTestProgram(TENVARO_PROGRAM), {lv}, steps, dir + "/steps.txt",
                                     testsupport::GuiShotsDir(dir)),
        out);
    if (status != 0 && status != 2)
        std::cerr << "[ warning ] xsession ended with status " << status << " (the program's end at quit)\n" << out;
    return status;
}
#endif

TEST(ArticleXSession, AnArticleSearchedByPartOfItsTextIsTakenIntoTheLvAndSaved)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (!std::filesystem::exists(XSession()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("articlex");
    const std::string lv = PrepareLvAndCatalogue(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::string out;

    // Tree: root, "<neuer Titel>", first title; a click into the grid's first row, Ctrl+F for the search, the
    // start of the short text typed into its filter (after Down twice there, which moves the grid's row and leaves
    // the focus in the field), a quantity typed into the article's row, OK clicked.
    // Each step that has to wait waits for what it needs: the effect of a key or click, the active window, the
    // filtered list (its second row gone); at the end the program has ended.
    const std::string steps = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
)") + "@SEEN:click " + xc::GridCell(0, 6) + "@\nkey ctrl+f\n@ACTIVE:^Texthandbuch@\nwaitfor " + xc::SearchRow(1) +
                              " item~=.\nshot articlex_1_search\nclick " + xc::kSearchTextFilter + R"(
key Down
key Down
shot articlex_1b_down_in_filter
type kugel
)" + "gone " + xc::SearchRow(1) + "\nclick " + xc::SearchCell(0, 0) + R"(
type 2
key Return
shot articlex_2_found
)" + "click " + xc::kSearchOk + R"(
@ACTIVE:zlv \* - @
shot articlex_3_taken
key ctrl+s
@ACTIVE:zlv - @
shot articlex_4_saved
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";
    if (RunSession(dir, lv, steps, out) == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;

    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "' --articles", out), 0);
    EXPECT_NE(out.find("\tStck\t12.80\t25.60\tKugelhahn DN 15\t\tROHR\tV1\n"), std::string::npos) << out;
#endif
}

// The data-set page of the options sheet in the real program: Extras › Konfiguration from the keyboard, the last
// tab "Materialverwaltung" and the registered data set clicked, switched off with "Aktiviere", the sheet closed
// with OK; the switched-off list then names the data set.
// The options sheet: the data-set page's tab, the data set in the page's list, its switch "Aktiviere", the sheet's OK.
const char* const kDataSetTab = "win=Konfiguration kind=tab item=Materialverwaltung";
const char* const kDataSet = "win=Konfiguration id=1084 kind=node item=\"Rohrwerk Test GmbH\"";
const char* const kSwitch = "win=Konfiguration id=2019";
const char* const kSheetOk = "win=Konfiguration id=1";

TEST(ArticleXSession, TheDataSetPageOfTheOptionsSheetSwitchesARegisteredDataSetOff)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (!std::filesystem::exists(XSession()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("konfigx");
    const std::string lv = PrepareLvAndCatalogue(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::string out;

    // The page's tab, the data set in its list, "Aktiviere" and OK, each found on the sheet by what it is.
    const std::string steps = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
key alt+x
key Down Down Return
@ACTIVE:^Konfiguration@
)") + "click " + kDataSetTab + "\nwaitfor " + kDataSetTab + " current=1\nshot konfigx_1_page\nclick " + kDataSet +
                              "\nwaitfor " + kDataSet + " selected=1\nclick " + kDataSet +
                              "\nshot konfigx_2_selected\nclick " + kSwitch + "\nshot konfigx_3_switched_off\nclick " +
                              kSheetOk + "\n@ACTIVE:zlv@\n";
    if (RunSession(dir, lv, steps, out) == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    const std::vector<CString> off = MmdReadSwitchedOffList();
    ASSERT_EQ(off.size(), 1u) << out;
    EXPECT_EQ(off[0], CString::FromUtf8("Rohrwerk Test GmbH;" + dir + "/katalog/Mmd/rohr.mmd"));
#endif
}

// The article search shows the chosen article's picture as the article editor does: the pipe maker's article R20
// has a picture file of the test's own (a dark red 64 x 48 PNG in the data set's "BMP" folder), F10 has none. The
// picture window (9002) shows something for R20 and is empty for F10.
const char* const kSearchNumberFilter = "win=Texthandbuch id=9004";
const char* const kSearchPicture = "win=Texthandbuch id=9002";
const char* const kSearchCancel = "win=Texthandbuch id=2";

TEST(ArticleXSession, TheSearchShowsTheChosenArticlesPictureAndNothingForOneWithout)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (!std::filesystem::exists(XSession()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("searchpicx");
    const std::string lv = PrepareLvAndCatalogue(dir);
    ASSERT_TRUE(std::filesystem::exists(dir + "/katalog/BMP/R20.png"));
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::string out;
    const std::string steps = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
)") + "@SEEN:click " + xc::GridCell(0, 6) + "@\nkey ctrl+f\n@ACTIVE:^Texthandbuch@\nwaitfor " + xc::SearchRow(1) +
                              " item~=.\nclick " + kSearchNumberFilter + "\ntype R20\ngone " + xc::SearchRow(1) +
                              "\nwaitfor " + xc::SearchRow(0) + " item~=^R20$\nshows " + kSearchPicture +
                              " timeout=30\nshot searchpicx_1_r20\nclick " + kSearchNumberFilter +
                              "\nkey ctrl+a BackSpace\ntype F10\nwaitfor " + xc::SearchRow(0) +
                              " item~=^F10$\nblank " + kSearchPicture + " timeout=30\nshot searchpicx_2_f10\nclick " +
                              kSearchCancel + R"(
@ACTIVE:zlv - @
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";
    const int status = RunSession(dir, lv, steps, out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(testsupport::GuiShotsDir(dir) + "/searchpicx_2_f10.png")) << out;
#endif
}

// The function keys of a title in the real program: with the first title selected in the tree, F4 "Suchen"
// opens the catalogue's search (an article taken with OK goes into the grid); F2 "zum THB" hands the grid's
// current position to the text book's insert dialog, which shows its short text, item number, unit and price
// (the test's only data set is a maker's, which takes no articles: the dialog is cancelled).
// The insert dialog "Artikel in THB speichern": short text, item number, unit, list price, Abbrechen.
const char* const kFileShortText = "win~='^Artikel in THB' id=9009";
const char* const kFileItemNo = "win~='^Artikel in THB' id=9011";
const char* const kFileUnit = "win~='^Artikel in THB' id=9017";
const char* const kFilePrice = "win~='^Artikel in THB' id=9016";
const char* const kFileCancel = "win~='^Artikel in THB' id=2";

TEST(ArticleXSession, F4InATitleSearchesTheMasterDataAndF2FilesThePositionIntoTheTextBook)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM)
    GTEST_SKIP() << "the program or lvtool is not built";
#else
    if (!std::filesystem::exists(XSession()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(Gaeb()))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("fkeysx");
    const std::string lv = PrepareLvAndCatalogue(dir);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::string out;

    // Tree: root, "<neuer Titel>", first title, the focus stays in the tree; F4 there opens the search, where
    // an article is filtered, given a quantity and taken. A click on its row in the grid, F2.
    const std::string steps =
        std::string("waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n") +
        "waitfor class=QPushButton text=\"F2 zum THB\" enabled=1\nkey F4\n@ACTIVE:^Texthandbuch@\n" +
        "waitfor " + xc::SearchRow(1) + " item~=.\nshot fkeysx_1_search\n" +
        "click " + xc::kSearchTextFilter + "\ntype kugel\ngone " + xc::SearchRow(1) + "\n" +
        "click " + xc::SearchCell(0, 0) + "\ntype 2\nkey Return\nclick " + xc::kSearchOk + "\n@ACTIVE:zlv \\* - @\n" +
        "click " + xc::GridCell(0, 1) + "\nwaitfor " + xc::GridCell(0, 1) + " current=1\n" +
        "waitfor " + xc::GridCell(0, 4) + " item~=Kugelhahn\nshot fkeysx_2_taken\n" +
        "key F2\nwaitfor " + kFileShortText + " text=\"Kugelhahn DN 15\"\nwaitfor " + kFileItemNo + " text=V1\n" +
        "waitfor " + kFileUnit + " text=Stck\nwaitfor " + kFilePrice + " text=12,80\nshot fkeysx_3_file_dialog\n" +
        "click " + kFileCancel + "\ngone " + kFileCancel + "\n" +
        "key ctrl+s\n@ACTIVE:zlv - @\nshot fkeysx_4_saved\nkey alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";
    const int status = RunSession(dir, lv, steps, out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    EXPECT_EQ(status, 0) << out;

    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "' --articles", out), 0);
    EXPECT_NE(out.find("\tStck\t12.80\t25.60\tKugelhahn DN 15\t\tROHR\tV1\n"), std::string::npos) << out;
#endif
}

} // namespace
