// The text type in the real program on a real X server (the project's X driver): the first position of a title
// names the producer TW and the item number R100, an article of a catalogue that cattool made from a DATANORM
// delivery of our own in the program's home. "L" typed into the table view's text-type column ("K/L") fetches the
// article's long text: the grid's text cell shows it, and after Ctrl+S the file holds it. Skipped where the tool or
// its X server and key tools cannot be had.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "LvTestEnv.h"
#include "TestHome.h"
#include "dao/CDaoDatabase.h"
#include "exchange/ui/ExchangeUiIds.h"

namespace {

namespace fs = std::filesystem;

// A DATANORM 4 delivery: the article R100 with a short text of two lines and a long text of two lines.
std::string Delivery()
{
    auto pad = [](std::string text, size_t width) { return text.append(width - text.size(), ' '); };
    return "V 240301" + pad("Artikelstammdaten Testwerk", 40) + pad("TESTWERK", 40) + pad("", 35) +
           "04EUR\r\n"
           "A;N;R100;40;Rohr DN 20;verzinkt;1;0;St.;1250;06;004;TX1;\r\n"
           "T;N;TX1;;1;;Nahtloses Stahlrohr DN 20,;2;;verzinkt, in Stangen zu 6 m.;\r\n";
}

class TextTypeXSession : public XProgramTest
{
};

// Keys from the project (selected at start) down to the first title, as in the grid's key runs; Ansicht ›
// Tabellarisches LV (the menu opens on its first entry), and the table view is there once its unit-price column
// (11, which no other view has) is. Column 6 of the table view is the text type, 7 the text.
const char* const kToTitle = "waitwin zlv 120\n@ACTIVE:zlv - @\n@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n"
                             "@SEEN:key Down@\n@SEEN:key Down@\n@SEEN:key Right@\n@SEEN:key Down@\n@SEEN:key Down@\n";
const std::string kToTableView = "key alt+a\n@SEEN:key Down Down Return@\nwaitfor " + xc::GridCell(0, 11) + "\n";
// The view the program starts in again (the runs share their home, which keeps the view), then Datei › Beenden.
const std::string kQuit = "click kind=menu item=Ansicht\nclick kind=menu item=\"Kurztext LV\"\ngone " +
                          xc::GridCell(0, 11) + "\nkey alt+d\nkey b\n@NOWIN:Kestrane@\n@ENDED@\n";

TEST_F(TextTypeXSession, LTypedIntoTheTextTypeColumnShowsTheArticlesLongTextAndSavesIt)
{
#if !defined(TENVARO_PROGRAM) || !defined(CATTOOL_PROGRAM)
    GTEST_SKIP() << "the program or cattool is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    // The catalogue in the home the program runs with.
    const std::string home = testsupport::TestHome() + "/xhome";
    fs::create_directories(home);
    const std::string dir = testsupport::MakeTempDir("texttypex");
    std::ofstream(dir + "/texte.001", std::ios::binary) << Delivery();
    std::string out;
    ASSERT_EQ(LvRunProgram("TENVARO_HOME='" + home + "' '" + std::string(CATTOOL_PROGRAM) + "' import-datanorm TW " +
                               "Testwerk '" + dir + "/texte.001' 2>&1",
                           out),
              0)
        << out;
    m_lv = MakeLv("texttype.zlv", 1, 1, 2, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Position SET POS_Producer = 'TW', POS_ItemNo = 'R100', POS_Description = 'Eigener Text', "
                   u"POS_TextType = ''");
        db.Close();
    }
    const std::string shots = testsupport::GuiShotsDir(dir);
    fs::create_directories(shots);

    const std::string steps = std::string(kToTitle) + kToTableView + "shot texttypex_1_table\nclick " +
                              xc::GridCell(0, 6) + "\ntype L\nkey Return\nwaitfor " + xc::GridCell(0, 6) +
                              " item=L timeout=30\nwaitfor " + xc::GridCell(0, 7) +
                              " item~=Nahtloses timeout=30\nshot texttypex_2_long_text\nkey ctrl+s\n"
                              "@ACTIVE:zlv - @\n" +
                              kQuit;
    const int rc = Run(steps, shots);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    const CString sql = u"SELECT POS_TextType || '|' || POS_Description FROM Position INNER JOIN Structure ON "
                        u"POS_ST_ID = ST_ID WHERE ST_Name = 'Titel 1.1.1' ORDER BY POS_Order";
    // The lines of the article's long text (the program stores its line ends as its text editors give them).
    CString stored = FirstText(sql.GetString());
    stored.Remove(u'\r');
    stored.TrimRight(u'\n');
    EXPECT_EQ(stored, CString(u"L|Rohr DN 20\nverzinkt\nNahtloses Stahlrohr DN 20,\nverzinkt, in Stangen zu 6 m."));
#endif
}

// The same delivery made a catalogue through the program's own menu, Datei › Import › Datanorm, while it runs: "L"
// right after the import fetches the article's long text from it, though the program started without a catalogue
// and its text book's tab ("TB") was never shown.
TEST_F(TextTypeXSession, LRightAfterADatanormImportThroughTheMenuFindsTheNewCatalogue)
{
#if !defined(TENVARO_PROGRAM)
    GTEST_SKIP() << "the program is not built";
#else
    if (testsupport::XSessionTool().empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    // The program's home without any catalogue (a case before may have made one there).
    fs::remove_all(testsupport::TestHome() + "/xhome");
    const std::string dir = testsupport::MakeTempDir("dnimportx");
    std::ofstream(dir + "/texte.001", std::ios::binary) << Delivery();
    m_lv = MakeLv("dnimport.zlv", 1, 1, 2, 2);
    {
        CDaoDatabase db;
        db.Open(m_lv);
        db.Execute(u"UPDATE Position SET POS_Producer = 'TW', POS_ItemNo = 'R100', POS_Description = 'Eigener Text', "
                   u"POS_TextType = ''");
        db.Close();
    }
    const std::string shots = testsupport::GuiShotsDir(dir);
    fs::create_directories(shots);
    const auto page = [](unsigned id) { return xc::ExchangeControl("Import", id); };
    // Datei › Import..., the type Datanorm, the delivery's name (Tab reads its header), the manufacturer's
    // abbreviation and name, OK; then the new data set's file in the target dialog.
    const std::string import =
        "click kind=menu item=Datei\nclick kind=menu item=Import...\nwaitwin ^Import 30\nclick " +
        xc::ExchangeType("Import", "Datanorm") + "\nclick " + page(IDC_EX_FILENAME) + "\nkey ctrl+a\ntype " + dir +
        "/texte.001\nkey Tab\nwaitfor " + page(IDC_TB_INFO) + " text~=Testwerk\nclick " + page(IDC_TB_ID) +
        "\nkey ctrl+a\ntype TW\nclick " + page(IDC_TB_NAME) + "\nkey ctrl+a\ntype Testwerk\nshot dnimportx_1_page\n"
        "click " + xc::ExchangeOk("Import") + "\nwaitwin Ziel-Datensatz 30\n@ACTIVE:Ziel-Datensatz@\ntype " + dir +
        "/Testwerk.mmd\nkey Return\nnowin Ziel-Datensatz\nnowin ^Import\n";
    const std::string steps = std::string(kToTitle) + kToTableView + import + "click " + xc::GridCell(0, 6) +
                              "\ntype L\nkey Return\nwaitfor " + xc::GridCell(0, 7) +
                              " item~=Nahtloses timeout=30\nshot dnimportx_2_long_text\nkey ctrl+s\n@ACTIVE:zlv - @\n" +
                              kQuit;
    const int rc = Run(steps, shots);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << m_log;
    ASSERT_EQ(rc, 0) << m_log;
    EXPECT_TRUE(fs::exists(dir + "/Testwerk.mmd"));
    CString stored = FirstText(u"SELECT POS_TextType || '|' || POS_Description FROM Position INNER JOIN Structure ON "
                               u"POS_ST_ID = ST_ID WHERE ST_Name = 'Titel 1.1.1' ORDER BY POS_Order");
    stored.Remove(u'\r');
    stored.TrimRight(u'\n');
    EXPECT_EQ(stored, CString(u"L|Rohr DN 20\nverzinkt\nNahtloses Stahlrohr DN 20,\nverzinkt, in Stangen zu 6 m."));
#endif
}

} // namespace
