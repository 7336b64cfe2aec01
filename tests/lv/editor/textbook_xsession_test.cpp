// The text book and the catalogue's commands in the real program on a real X server. A writable catalogue (the pipe
// maker's data set, registered for the user) and the LV of the outside GAEB file:
//  - in the LV's first title Ctrl+F opens the article search; a short text's start is typed into its filter, the
//    article given a quantity, OK; the LV saved; lvtool lists the new position with the catalogue's text and price;
//  - "S" typed as the new position's kind opens "Artikel in THB speichern"; with another article number, a search
//    term and a goods group it is filed, and cattool finds the new article;
//  - the tab "TB": the manufacturer chosen in the navigator, a filter typed (the list narrows), a short text edited
//    and the program ended; cattool prints the new short text.
// Skipped where the X tools cannot be had.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestEnv.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "material/store/MmdRegistry.h"

namespace {

std::string Steps(const char* name)
{
    const char* env = std::getenv(name);
    return env ? std::string(env) : std::string();
}

// "Artikel in THB speichern": the article number, the search term, the goods group, OK.
const char* const kFileNumber = "win~=^Artikel.in.THB id=9011";
const char* const kFileSearchTerm = "win~=^Artikel.in.THB id=9013";
const char* const kFileGoods = "win~=^Artikel.in.THB id=9021";
const char* const kFileOk = "win~=^Artikel.in.THB id=1";
// The manufacturer in the text book's navigator.
const char* const kManufacturer = "kind=node item=\"Rohrwerk Test GmbH\"";

} // namespace

TEST(TextBookXSession, ArticlesSearchedFiledAndEditedInTheRealProgram)
{
#if !defined(TENVARO_PROGRAM) || !defined(LVTOOL_PROGRAM) || !defined(CATTOOL_PROGRAM)
    GTEST_SKIP() << "the program, lvtool or cattool is not built";
#else
    const std::string gaeb = testsupport::OutsideGaeb90("LV_Los01.D83");
    if (!std::filesystem::exists(testsupport::XSessionTool()))
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    if (!std::filesystem::exists(gaeb))
        GTEST_SKIP() << "the outside GAEB fixtures are not there";
    const std::string dir = testsupport::MakeTempDir("textbookx");
    const std::string lv = dir + "/los1.zlv";
    std::string out;
    ASSERT_EQ(testsupport::ImportGaebWithLvTool(LVTOOL_PROGRAM, gaeb, lv, out), 0) << out;
    MmdUnloadAllDataSets();
    MmdWriteDataSetList({});
    MmdWriteSwitchedOffList({});
    ASSERT_NE(matfixture::BuildPipeMaker(dir + "/katalog"), 0u);
    MMDTABLE strings = nullptr;
    MmdOpenTable(strings, nullptr, u"StringTable");
    MmdSetString(u"USER", strings, MmdCreateHandle(u"TYPE"), 0, 0);
    MmdSaveAndUnlockDataSets(1);
    MmdUnloadAllDataSets();
    const std::string shots = testsupport::GuiShotsDir(dir);
    std::string steps = Steps("TEXTBOOKX_STEPS");
    if (steps.empty())
        // Each step that has to wait waits for what it needs: the effect of a key or click, the active window, a
        // filtered list (its second or third row gone), a field that shows a text; at the end the program has ended.
        steps = std::string(R"(waitwin zlv 120
@ACTIVE:zlv - @
@SEEN:key Down@
@SEEN:key Right@
@SEEN:key Down@
)") + "@SEEN:click " + xc::GridCell(0, 6) + "@\nkey ctrl+f\n@ACTIVE:^Texthandbuch@\nwaitfor " +
                xc::SearchRow(1) + " item~=.\nclick " + xc::kSearchTextFilter + "\ntype kugel\ngone " +
                xc::SearchRow(1) + "\nclick " + xc::SearchCell(0, 0) + R"(
type 2
key Return
shot textbookx_1_chosen
)" + "click " + xc::kSearchOk + R"(
@ACTIVE:zlv \* - @
shot textbookx_2_taken
key ctrl+s
@ACTIVE:zlv - @
)" + "click " + xc::GridCell(0, 0) + R"(
type s
key Return
@ACTIVE:^Artikel in THB speichern@
shot textbookx_3_insert
)" + "click " + kFileNumber + "\nkey ctrl+a\ntype V1-NEU\nclick " + kFileSearchTerm + "\ntype kugel\nclick " +
                kFileGoods + "\nkey Down\nkey Return\nshot textbookx_4_insert_filled\nclick " + kFileOk + R"(
@ACTIVE:zlv - @
)" + "@SEEN:click " + xc::Tab("TB") + "@\nclick " + kManufacturer + "\nwaitfor " + xc::CatalogueListRow(0) +
                " item~=.\nshot textbookx_5_manufacturer\nclick " + xc::kCatalogueTextFilter +
                "\ntype kugel\nwaitfor " + xc::kCatalogueShortText + " text~=.\ngone " + xc::CatalogueListRow(2) +
                "\nshot textbookx_6_filtered\nclick " + xc::kCatalogueShortText + R"(
key ctrl+a
type Kugelhahn DN 15 verchromt
key Tab
shot textbookx_7_edited
key alt+d
key b
@NOWIN:Kestrane@
@ENDED@
)";
    const int status = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {lv}, steps, dir + "/steps.txt", shots), out);
    if (status == 2)
        GTEST_SKIP() << "xsession cannot run here: " << out;
    if (status != 0)
        std::cerr << "[ warning ] xsession ended with status " << status << "\n" << out;
    // The searched article is the LV's new position, with the catalogue's text and price.
    ASSERT_EQ(LvRunProgram(std::string(LVTOOL_PROGRAM) + " positions '" + lv + "' --articles", out), 0);
    EXPECT_NE(out.find("\tStck\t12.80\t25.60\tKugelhahn DN 15\t\tROHR\tV1\n"), std::string::npos) << out;
    // The filed position is an article of the catalogue under its new number; the edited short text is stored.
    const std::string home = testsupport::TestHome();
    EXPECT_EQ(LvRunProgram("TENVARO_HOME='" + home + "' " + std::string(CATTOOL_PROGRAM) + " article ROHR V1-NEU 2>/dev/null", out), 0);
    EXPECT_EQ(out, "Kugelhahn DN 15\t12.80\n");
    EXPECT_EQ(LvRunProgram("TENVARO_HOME='" + home + "' " + std::string(CATTOOL_PROGRAM) + " article ROHR V1 2>/dev/null", out), 0);
    EXPECT_EQ(out, "Kugelhahn DN 15 verchromt\t12.80\n");
#endif
}
