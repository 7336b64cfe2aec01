// mattool's library commands on our fixtures: a build script with a macro, a condition and an include, the
// MMTB text of its tables, the BDH-2 file and one radiator, and the list of numbered functions.
#include <gtest/gtest.h>
#ifdef TV_MATTOOL
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "MatToolRun.h"
#include "TestHome.h"

namespace {

using mattooltest::Tool;
using mattooltest::ToolRun;

std::string Fixtures()
{
    return testsupport::SourceDir() + "/tests/material/store/fixtures";
}

} // namespace

TEST(MatToolLibrary, BuildScriptAndItsTablesAsText)
{
    const std::string out = testsupport::MakeTempDir("mattool") + "/built.mmd";
    ToolRun r = Tool("build '" + Fixtures() + "/build.txt' '" + out + "'");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = Tool("mmtb '" + out + "' Rohre");
    ASSERT_EQ(r.rc, 0) << r.err;
    // The whole MMTB text is compared, so any change in spacing, quoting or the trailing blank
    // lines of the output fails this.
    EXPECT_EQ(r.out, "[MMTB]\n(*Rohre*)(**)I,2\nRegStr(**)\nComment(*Rohrdaten*)\n(*R1*) 15  40 \n[Ende_MMTB]\n\n\n");
    r = Tool("mmtb '" + out + "' Formteile");
    EXPECT_NE(r.out.find("(*F1*)[2]   (*R1*) (*Bogen 90°*) 1.5 \n       (*R1*) (*Muffe*) 0.25 \n"), std::string::npos)
        << r.out;
    r = Tool("dump '" + out + "'");
    EXPECT_NE(r.out.find("ID ABCD"), std::string::npos) << "the set takes the script's manufacturer ID";

    // A script that stops writes nothing.
    const std::string dir = testsupport::MakeTempDir("mattool");
    // The script includes itself; the tool must stop with exit 1, name the include chain, and
    // leave no half-written data set behind.
    std::ofstream(dir + "/loop.txt") << "[MMD1]\n#include loop.txt\n";
    r = Tool("build '" + dir + "/loop.txt' '" + dir + "/loop.mmd'");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("(loop.txt -> loop.txt)"), std::string::npos) << r.err;
    // good() is false when the file cannot be opened, which here means nothing was written.
    EXPECT_FALSE(std::ifstream(dir + "/loop.mmd").good());
}

// A look at a data set changes nothing: "dump" and "mmtb" leave the user's list of data sets as it was, however the
// file is named.
TEST(MatToolLibrary, ALookAtADataSetRegistersNothing)
{
    const std::string dir = testsupport::MakeTempDir("matlook");
    const std::string home = dir + "/home";
    const std::string out = dir + "/sets/built.mmd";
    std::filesystem::create_directories(dir + "/sets");
    ToolRun r = Tool("build '" + Fixtures() + "/build.txt' '" + out + "'");
    ASSERT_EQ(r.rc, 0) << r.err;
    // Each command runs from dir with a relative path and its own TENVARO_HOME, so
    // home/registry/user.reg belongs to this test alone.
    const std::string tool = "cd '" + dir + "' && TENVARO_HOME='" + home + "' timeout 120 " + std::string(TV_MATTOOL);
    std::string said;
    for (const char* args : {" dump sets/built.mmd", " mmtb sets/built.mmd Rohre", " dump 'sets/built.mmd' Rohre"}) {
        EXPECT_EQ(testsupport::RunCommand(tool + args + " 2>&1", said), 0) << args << "\n" << said;
        // If the tool never writes the registry, the stream reads nothing and the search finds no
        // name, which also passes.
        std::ifstream registry(home + "/registry/user.reg");
        std::stringstream text;
        text << registry.rdbuf();
        EXPECT_EQ(text.str().find("built.mmd"), std::string::npos) << args << " registered the file:\n" << text.str();
    }
}

TEST(MatToolLibrary, RadiatorFromTheBdhFile)
{
    const std::string out = testsupport::MakeTempDir("mattool") + "/hk.mmd";
    ToolRun r = Tool("import-bdh '" + Fixtures() + "/HK.DAT' '" + out + "'");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "BDH-2: 2 Modellreihen eingelesen.\n");
    EXPECT_NE(r.err.find("Zeile 3: Satzart 20"), std::string::npos) << r.err;
    r = Tool("radiator '" + out + "' 'Gliederheizkörper 4' 'Glied 4' 600 55 45 22");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("Bestellnummer: GH4-0000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Wärmeleistung 258 W, Massenstrom 22.22 kg/h"), std::string::npos) << r.out;
    // Only the two values after 600 differ from the good call, and the tool must refuse with its
    // message about the logarithmic case; the next call asks for length 650, which the fixture
    // lacks.
    r = Tool("radiator '" + out + "' 'Gliederheizkörper 4' 'Glied 4' 600 40 50 22");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("keine logarithmische"), std::string::npos) << r.err;
    r = Tool("radiator '" + out + "' 'Gliederheizkörper 4' 'Glied 4' 650 70 55 20");
    EXPECT_EQ(r.rc, 1) << "no radiator of that length";
}

TEST(MatToolLibrary, OrdinalsListEveryFunctionWithItsNameAndTheDialogsServeWithoutADisplay)
{
    // Without any display: the window library is loaded for its functions, no window is made.
    std::string out;
    // The display variables are removed so the window library must load and report its functions
    // without opening a window.
    const int rc = testsupport::RunCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 120 " + std::string(TV_MATTOOL) + " ordinals", out);
    ASSERT_EQ(rc, 0) << out;
    // Keyed by ordinal: a repeated ordinal overwrites, so size() counts distinct ordinals.
    std::map<int, std::pair<std::string, bool>> listed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int ord = 0;
        std::string name;
        // A line that does not parse leaves ord at 0 and name empty, which then fails the
        // first-ordinal and non-empty-name checks.
        fields >> ord >> name;
        // Two spaces before "verfügbar" keep "nicht verfügbar", which has one, from counting as
        // serving.
        const bool serves = line.find("  verfügbar") != std::string::npos;
        EXPECT_TRUE(serves || line.find("nicht verfügbar") != std::string::npos) << line;
        listed[ord] = {name, serves};
    }
    // 198 distinct ordinals between 1 and 224, so some numbers in that range are not listed.
    EXPECT_EQ(listed.size(), 198u);
    EXPECT_EQ(listed.begin()->first, 1);
    EXPECT_EQ(listed.rbegin()->first, 224);
    const std::map<int, std::string> names = {
        {17, "CChooseMatDlg::CChooseMatDlg"}, {20, "MmdChooseArticle"},    {21, "MmdSearchArticle"},
        {22, "MmdChooseArticleSet"}, {23, "MmdShowDatanormImport"},          {66, "MmdImportTextFile"},        {114, "MmdEditBasket"},
        {115, "MmdChooseArticleSet2"},        {116, "MmdChooseArticleSetOf"}, {184, "MmdGetKonfigPageClass"},
        {214, "MmdEditBasketEx"},             {218, "MmdSearchGoods"},     {224, "VdiSetDebugMode"}};
    // operator[] inserts an empty, non-serving entry for an ordinal that was not listed, so a
    // missing one fails here and again in the loop below.
    for (const auto& [ord, name] : names)
        EXPECT_EQ(listed[ord].first, name) << ord;
    // Every function serves.
    for (const auto& [ord, entry] : listed) {
        EXPECT_FALSE(entry.first.empty()) << ord;
        EXPECT_TRUE(entry.second) << ord << " " << entry.first;
    }
}
#endif

// Asked for, the usage goes to standard output and the call succeeds; a wrong call shows it on standard error with
// exit code 2.
TEST(MatToolLibrary, HelpGoesToStandardOutputAndAWrongCallKeepsExitTwo)
{
    // Help on the tool and on a subcommand must all start standard output with the usage and leave
    // standard error empty.
    for (const char* args : {"--help", "-h", "build --help"}) {
        const ToolRun help = Tool(args);
        EXPECT_EQ(help.rc, 0) << args;
        EXPECT_EQ(help.out.find("Aufruf:"), 0u) << args << "\n" << help.out;
        EXPECT_NE(help.out.find("mattool build"), std::string::npos) << args;
        EXPECT_TRUE(help.err.empty()) << args << "\n" << help.err;
    }
    // An unknown subcommand must give exit code 2, nothing on standard output, and the usage on
    // standard error.
    const ToolRun wrong = Tool("frobnicate");
    EXPECT_EQ(wrong.rc, 2);
    EXPECT_TRUE(wrong.out.empty()) << wrong.out;
    EXPECT_NE(wrong.err.find("Aufruf:"), std::string::npos);
}
