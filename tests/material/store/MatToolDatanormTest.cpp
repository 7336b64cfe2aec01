// mattool's DATANORM import on the outside deliveries, on a delivery with broken records and on what is no file.
#include <gtest/gtest.h>
#ifdef TV_MATTOOL
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "MatToolRun.h"
#include "TestHome.h"

namespace {

using mattooltest::Tool;
using mattooltest::ToolRun;

} // namespace

TEST(MatToolDatanorm, OutsideDeliveriesGiveTheArticleCountsOfTheirDescription)
{
    const std::string fixtures = testsupport::OutsideFixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "no outside fixtures";
    const std::string out = testsupport::MakeTempDir("mattool") + "/out.mmd";
    struct Case
    {
        const char* file;
        const char* summary;
    } cases[] = {
        {"v4_products_before_texts.001", "DATANORM 4: 2 Artikel"},
        {"v4_with_texts.001", "DATANORM 4: 2 Artikel"},
        {"v4_datpreis.001", "DATANORM 4: 0 Artikel"},
        {"v5_first_texts_then_products.001", "DATANORM 5: 4 Artikel"},
        {"v4_with_empty_lines_and_invalid_tags.001", "DATANORM 4: 1 Artikel"},
        {"datanorm_test.WRG", "DATANORM 4: 0 Artikel, 0 Preise, 0 Texte, 4 Warengruppen"},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool("import-datanorm --dos '" + fixtures + "/datanorm/" + c.file + "' '" + out + "'");
        EXPECT_EQ(r.rc, 0) << c.file << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(c.summary, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(", 0 unlesbare Sätze übersprungen"), std::string::npos) << r.out;
    }
}

TEST(MatToolDatanorm, OutsideDeliveriesKeepTheirUmlautsWithoutBeingToldTheCodePage)
{
    const std::string fixtures = testsupport::OutsideFixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "no outside fixtures";
    const std::string dir = testsupport::MakeTempDir("mattool");
    // Each file as it is filed without a code page, and with the one it is written in.
    const struct
    {
        const char* file;
        const char* codePage;
    } cases[] = {{"v4_products_before_texts.001", "--dos"}, {"v4_with_texts.001", "--dos"},
                 {"v5_first_texts_then_products.001", "--dos"}, {"v4_with_empty_lines_and_invalid_tags.001", "--windows"},
                 {"datanorm_test.WRG", "--windows"}, {"v4_datpreis.001", "--windows"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string in = "'" + fixtures + "/datanorm/" + c.file + "'";
        const ToolRun told = Tool("import-datanorm " + in + " '" + dir + "/told.mmd' " + c.codePage);
        const ToolRun found = Tool("import-datanorm " + in + " '" + dir + "/found.mmd'");
        EXPECT_EQ(found.rc, 0) << found.err;
        EXPECT_EQ(found.err, told.err); // nothing said about the code page
        EXPECT_EQ(found.err.find("Zeichensatz"), std::string::npos) << found.err;
        for (const char* table : {"", " DATANORM_T", " KurzText", " StringTable"})
            EXPECT_EQ(Tool("dump '" + dir + "/found.mmd'" + table).out, Tool("dump '" + dir + "/told.mmd'" + table).out)
                << table;
    }
    // The DOS files read as Windows break their umlauts, and say so once.
    const ToolRun wrong = Tool("import-datanorm '" + fixtures + "/datanorm/v4_with_texts.001' '" + dir +
                               "/wrong.mmd' --windows");
    EXPECT_NE(wrong.err.find("ist im DOS-Zeichensatz geschrieben (\"R\u00e4umen\")"), std::string::npos) << wrong.err;
    EXPECT_NE(Tool("dump '" + dir + "/wrong.mmd' DATANORM_T").out.find("R\u201eumen"), std::string::npos);
}

TEST(MatToolDatanorm, GoodArticlesAreImportedAndTheRestNamed)
{
    const std::string dir = testsupport::MakeTempDir("mattool");
    const std::string file = dir + "/real.001";
    std::ofstream(file, std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
           "A;N;ART1;Rohr\aDN 20;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
           "Z;N;ART1;10;1100;\r\n"
           "A;N;ART2;Bogen;;STK;1;1;12x4;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
           "A;N;ART3;Kappe;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
           "E;4;Testwerk Export;\r\n";
    const ToolRun r = Tool("import-datanorm '" + file + "' '" + dir + "/out.mmd'");
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "DATANORM 5: 2 Artikel, 2 Preise, 0 Texte, 0 Warengruppen, 0 Rabattgruppen, 0 Zeitwerte, "
                     "0 Bilder, 0 Änderungssätze nicht angewandt, 1 unlesbarer Satz übersprungen; Sätze anderer "
                     "Art nicht übernommen: 1 Z.\n");
    EXPECT_NE(r.err.find("mattool: " + file + ": Zeile 2: 1 Steuerzeichen"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mattool: " + file + ": Zeile 4: der Preis \"12x4\" ist keine Zahl"), std::string::npos)
        << r.err;
    const ToolRun dump = Tool("dump '" + dir + "/out.mmd'");
    EXPECT_NE(dump.out.find("ART1\tRohr DN 20\tverzinkt"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("ART3\tKappe"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("ART2"), std::string::npos) << dump.out;
}

// Empty lines in front of the header are passed over as those between records are; a file of one empty line is
// refused with the German cause and writes no data set. Names in Latin-1 (from an old share) are read and written
// under their own bytes.
TEST(MatToolDatanorm, EmptyLinesInFrontOfTheHeaderAndNamesInLatin1)
{
    namespace fs = std::filesystem;
    const std::string dir = testsupport::MakeTempDir("mattool");
    const std::string delivery = "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const struct
    {
        std::string file, bytes, out;
        int rc;
        const char* says; // in the messages, "" for none
    } cases[] = {
        {dir + "/lead.001", "\n" + delivery, dir + "/lead.mmd", 0, ""},
        {dir + "/blank.001", " \r\n\t\r\n" + delivery, dir + "/blank.mmd", 0, ""},
        {dir + "/empty.001", "\n", dir + "/empty.mmd", 1, "Keine Datanorm Datei!"},
        {dir + "/dn-\xe4.001", delivery, dir + "/out-\xfc.mmd", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(c.file, std::ios::binary) << c.bytes;
        const ToolRun r = Tool("import-datanorm '" + c.file + "' '" + c.out + "'");
        EXPECT_EQ(r.rc, c.rc) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("substr"), std::string::npos) << r.err;
        // A refused delivery is said once, on standard error: no counts of nothing on the output beside it.
        if (c.rc != 0) {
            EXPECT_EQ(r.out, "") << r.out;
        }
        EXPECT_EQ(fs::exists(c.out), c.rc == 0);
        if (c.rc == 0) {
            EXPECT_NE(r.out.find("DATANORM 5: 1 Artikel, 1 Preis, 0 Texte"), std::string::npos) << r.out;
            EXPECT_NE(Tool("dump '" + c.out + "'").out.find("ART1\tRohr\tverzinkt"), std::string::npos);
        }
    }
    // Nothing was written under another name.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos) << e.path();
}

TEST(MatToolDatanorm, WhatIsNoRegularFileIsNamedNotRead)
{
    const std::string dir = testsupport::MakeTempDir("mattool");
    struct Case
    {
        std::string input;
        const char* cause;
    } cases[] = {
        {dir, "Das ist ein Ordner, keine Datei."},
        {"/dev/zero", "Das ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe oder ein Socket."},
        {dir + "/missing.001", "Die Datei existiert nicht."},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool("import-datanorm '" + c.input + "' '" + dir + "/out.mmd'");
        EXPECT_EQ(r.rc, 1) << c.input;
        EXPECT_EQ(r.err, "mattool: " + c.input + ": " + c.cause + "\n");
    }
}

// Another user's link at the name of the data set to write (in a folder that everybody may write, whose sticky bit
// keeps it there) is named with its owner and where it points, not taken for a missing right of the user's; what it
// points at is not written.
TEST(MatToolDatanorm, AnotherUsersLinkAtTheOutputIsNamedWithItsOwnerAndTarget)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    namespace fs = std::filesystem;
    const std::string dir = testsupport::MakeTempDir("matlink");
    const std::string shared = dir + "/share";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string delivery = dir + "/small.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    // The link is this (root's) test's; the tool runs as the other user.
    const std::string out = shared + "/out.mmd";
    const std::string theirs = shared + "/theirs.mmd";
    fs::create_symlink(theirs, out);
    const std::string errFile = shared + "/stderr";
    const int rc = testsupport::RunAsOtherUser([&] {
        std::string ignored;
        return testsupport::RunCommand("timeout 120 " + std::string(TV_MATTOOL) + " import-datanorm '" + delivery +
                                           "' '" + out + "' 2>'" + errFile + "'",
                                       ignored);
    }, shared);
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_EQ(rc, 1) << err.str();
    EXPECT_NE(err.str().find("Unter dem Namen '" + out + "' steht ein symbolischer Link des Benutzers 'root' (auf '" +
                             theirs + "')"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("Berechtigung"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(theirs));
    EXPECT_TRUE(fs::is_symlink(out));
}
#endif
