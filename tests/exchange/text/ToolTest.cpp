// The tools as a user runs them: lvtool imports an ASD file into an LV and exports its order list as ASD;
// mattool files a THB 1.5 book and a tender-text database into data sets.
#include <gtest/gtest.h>

#include "TestHome.h"
#include "TextTestSupport.h"

using namespace texttest;

namespace {

// The single quotes keep a path with blanks as one shell word.
std::string Q(const std::string& s)
{
    return "'" + s + "'";
}

// Standard error is dropped, so `out` holds only what the tool prints on standard output, and the
// return value is its exit status.
int RunTool(const std::string& command, std::string& out)
{
    return testsupport::RunCommand(command + " 2>/dev/null", out);
}

} // namespace

#if defined(LVTOOL_PROGRAM)
TEST(TextTools, LvtoolImportsAnAsdFileAndExportsTheOrderListAsAsd)
{
    const std::string dir = testsupport::MakeTempDir("tool");
    // Each N record opens a level that a later E closes. The nesting here is LOS, GEWERK, then two
    // TITEL blocks, each with POSITIONEN, and the final four E records close POSITIONEN, TITEL,
    // GEWERK and LOS. Pump P-1 appears in both titles, with 4 and 3.
    const std::string asd = WriteText(dir, "angebot.asd",
                                      "ASD\t1\r\nH\t0\tP-9\r\nH\t2\tSchule\r\n"
                                      "N\tLOS\r\nL\tName\tBau 1\r\nN\tGEWERK\r\nL\tName\tHeizung\r\n"
                                      "N\tTITEL\r\nL\tName\tKessel\r\nN\tPOSITIONEN\r\n"
                                      "L\t\t1\t2\tVIE\tK-1\t0\tGaskessel\tSt\t\r\n"
                                      "L\t\t2\t4\tVIE\tP-1\t0\tPumpe\tSt\t\r\n"
                                      "E\r\nE\r\n"
                                      "N\tTITEL\r\nL\tName\tPumpen\r\nN\tPOSITIONEN\r\n"
                                      "L\t\t1\t3\tVIE\tP-1\t0\tPumpe\tSt\t\r\n"
                                      "E\r\nE\r\nE\r\nE\r\n");
    const std::string lv = dir + "/neu.zlv";
    std::string out;
    // With --levels 2 the lot name "Bau 1" must not reach the tree, while the trade and both
    // titles must.
    ASSERT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " import " + Q(asd) + " " + Q(lv) + " --levels 2", out), 0);
    ASSERT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " tree " + Q(lv), out), 0);
    EXPECT_NE(out.find("Heizung"), std::string::npos) << out;
    EXPECT_NE(out.find("Kessel"), std::string::npos) << out;
    EXPECT_NE(out.find("Pumpen"), std::string::npos) << out;
    EXPECT_EQ(out.find("Bau 1"), std::string::npos) << "lots above the chosen level are left out\n" << out;

    const std::string order = dir + "/bestellung.asd";
    // The order list merges positions across titles: P-1 gives 4 plus 3, which is 7. K-1 occurs
    // once and keeps 2.
    ASSERT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " export " + Q(lv) + " " + Q(order) + " --format orderlist", out), 0);
    const std::string text = ReadText(order);
    EXPECT_NE(text.find("H\t2\tSchule\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("L\tName\tBestellungsliste\r\n"), std::string::npos) << text;
    // The pump of both titles is one line of the order list with the summed quantity.
    EXPECT_NE(text.find("\t7\tVIE\tP-1\t0\tPumpe\tSt\t\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t2\tVIE\tK-1\t0\tGaskessel\tSt\t\r\n"), std::string::npos) << text;

    // The order list reads back through the import.
    const std::string again = dir + "/wieder.zlv";
    // The exported order list is imported again without --levels, to show it is readable ASD.
    ASSERT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " import " + Q(order) + " " + Q(again), out), 0);
    ASSERT_EQ(RunTool(std::string(LVTOOL_PROGRAM) + " positions " + Q(again), out), 0);
    EXPECT_NE(out.find("Pumpe"), std::string::npos) << out;

    // A missing input file and an unknown --format must both end with a non-zero exit status.
    EXPECT_NE(RunTool(std::string(LVTOOL_PROGRAM) + " import " + Q(dir + "/fehlt.asd") + " " + Q(dir + "/x.zlv"), out), 0);
    EXPECT_NE(RunTool(std::string(LVTOOL_PROGRAM) + " export " + Q(lv) + " " + Q(order) + " --format xyz", out), 0);
}
#endif

#if defined(MATTOOL_PROGRAM)
TEST(TextTools, MattoolFilesThbAndTenderTextsUnderTheirManufacturer)
{
    const std::string dir = testsupport::MakeTempDir("tool");
    // One THB row; strings are written quoted and the price as a bare double literal, because
    // MakeDatabase pastes them unchanged.
    const std::string thb = MakeDatabase(dir, "Sanitaer.thb", "TextHB",
                                         {"Hersteller TEXT(20)", "TextHbName TEXT(50)", "EP DOUBLE", "KurzText TEXT(80)",
                                          "ArtikelNr TEXT(20)", "Warengruppe TEXT(20)"},
                                         {{"'Sanitaer'", "''", "19.5583", "'Waschtisch'", "'W-1'", "'Bad'"}});
    const std::string out1 = dir + "/SANI.mmd";
    std::string out;
    ASSERT_EQ(RunTool(std::string(MATTOOL_PROGRAM) + " import-thb " + Q(thb) + " " + Q(out1) + " --dem", out), 0);
    // The tool's summary line is matched word for word, abbreviation and manufacturer included.
    EXPECT_NE(out.find("SANI Sanitaer: 1 Artikel abgelegt"), std::string::npos) << out;
    ASSERT_EQ(RunTool(std::string(MATTOOL_PROGRAM) + " dump " + Q(out1), out), 0);
    EXPECT_NE(out.find("ID SANI"), std::string::npos) << out;
    EXPECT_NE(out.find("W-1"), std::string::npos) << out;
    EXPECT_NE(out.find("Waschtisch"), std::string::npos) << out;

    const std::string mdb = MakeDatabase(dir, "texte.mdb", "Tormak_LV-Texte",
                                         {"EP INTEGER", "KurzText TEXT(80)", "ArtNr TEXT(20)", "WG TEXT(20)"},
                                         {{"1234", "'Sektionaltor'", "'T-1'", "'Tore'"}});
    const std::string out2 = dir + "/TORM.mmd";
    // The id is given in lower case; the dump below expects it as "ID TORM".
    ASSERT_EQ(RunTool(std::string(MATTOOL_PROGRAM) + " import-tender-texts " + Q(mdb) + " " + Q(out2) +
                      " --id torm --name 'Tormak Tore'",
                  out),
              0);
    ASSERT_EQ(RunTool(std::string(MATTOOL_PROGRAM) + " dump " + Q(out2), out), 0);
    EXPECT_NE(out.find("ID TORM"), std::string::npos) << out;
    EXPECT_NE(out.find("Sektionaltor"), std::string::npos) << out;

    // Filing under another manufacturer is refused and the data set stays as it was.
    const std::string before = ReadText(out2);
    // The exit status must be exactly 1, not just non-zero.
    EXPECT_EQ(RunTool(std::string(MATTOOL_PROGRAM) + " import-thb " + Q(thb) + " " + Q(out2), out), 1);
    EXPECT_EQ(ReadText(out2), before);
    // Without abbreviation and name the data set's file name stands for the manufacturer.
    const std::string out3 = dir + "/Garagentore.mmd";
    ASSERT_EQ(RunTool(std::string(MATTOOL_PROGRAM) + " import-tender-texts " + Q(mdb) + " " + Q(out3), out), 0);
    // No --id or --name is given, so the expected summary takes "GARA" and "Garagentore" from the
    // output file's name "Garagentore.mmd".
    EXPECT_NE(out.find("GARA Garagentore: 1 Artikel abgelegt"), std::string::npos) << out;
}
#endif
