// mattool's library commands on our fixtures: a build script with a macro, a condition and an include, the
// MMTB text of its tables, the BDH-2 file and one radiator, and the list of numbered functions.
#include <gtest/gtest.h>
#ifdef TV_MATTOOL
#include <fstream>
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
    EXPECT_EQ(r.out, "[MMTB]\n(*Rohre*)(**)I,2\nRegStr(**)\nComment(*Rohrdaten*)\n(*R1*) 15  40 \n[Ende_MMTB]\n\n\n");
    r = Tool("mmtb '" + out + "' Formteile");
    EXPECT_NE(r.out.find("(*F1*)[2]   (*R1*) (*Bogen 90°*) 1.5 \n       (*R1*) (*Muffe*) 0.25 \n"), std::string::npos)
        << r.out;
    r = Tool("dump '" + out + "'");
    EXPECT_NE(r.out.find("ID ABCD"), std::string::npos) << "the set takes the script's manufacturer ID";

    // A script that stops writes nothing.
    const std::string dir = testsupport::MakeTempDir("mattool");
    std::ofstream(dir + "/loop.txt") << "[MMD1]\n#include loop.txt\n";
    r = Tool("build '" + dir + "/loop.txt' '" + dir + "/loop.mmd'");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("(loop.txt -> loop.txt)"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(dir + "/loop.mmd").good());
}

TEST(MatToolLibrary, RadiatorFromTheBdhFile)
{
    const std::string out = testsupport::MakeTempDir("mattool") + "/hk.mmd";
    ToolRun r = Tool("import-bdh '" + Fixtures() + "/HK.DAT' '" + out + "'");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "BDH-2: 2 model series\n");
    EXPECT_NE(r.err.find("Zeile 3: Satzart 20"), std::string::npos) << r.err;
    r = Tool("radiator '" + out + "' 'Gliederheizkörper 4' 'Glied 4' 600 55 45 22");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.out.find("order number: GH4-0000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("heat output 258 W, mass flow 22.22 kg/h"), std::string::npos) << r.out;
    r = Tool("radiator '" + out + "' 'Gliederheizkörper 4' 'Glied 4' 600 40 50 22");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("keine logarithmische"), std::string::npos) << r.err;
    r = Tool("radiator '" + out + "' 'Gliederheizkörper 4' 'Glied 4' 650 70 55 20");
    EXPECT_EQ(r.rc, 1) << "no radiator of that length";
}

TEST(MatToolLibrary, OrdinalsListEveryFunction)
{
    ToolRun r = Tool("ordinals");
    ASSERT_EQ(r.rc, 0);
    int lines = 0;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        ++lines;
        const int ord = std::stoi(line);
        // The families of article sets, table text, build scripts, workbooks and radiators all serve.
        for (int mine : {18, 26, 33, 64, 66, 70, 71, 72, 75, 76, 77, 79, 85, 88, 96, 97, 99, 103, 104, 105, 110, 112,
                         113, 117, 118, 119, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 153, 157, 158, 179,
                         191, 194, 205, 206, 219})
            if (ord == mine) {
                EXPECT_NE(line.find("serves"), std::string::npos) << line;
            }
    }
    EXPECT_EQ(lines, 198);
}
#endif
