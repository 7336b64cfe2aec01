// The material side of the installed program (cmake --install of this build into an empty folder, nothing of the
// build on the path) on a real X server, as a user meets it: an article found by the catalogue's full-text search
// and picked with OK goes into the title; a data set switched off in Konfiguration › Materialverwaltung is offered
// neither by the article search of the same run nor by the basket's article choice after a restart; the articles
// put into the basket go into the title with Extras › Materialdaten › Warenkorb in Titel übernehmen. What the
// program saved is read back by the installed lvtool. Every step finds its control by what it is.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "EditorTestEnv.h"
#include "MatArticleFixture.h"
#include "TestHome.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"

namespace materialx {

namespace fs = std::filesystem;

#if defined(TENVARO_CMAKE) && defined(TENVARO_BUILD_DIR)

std::string Replaced(std::string text, const std::string& what, const std::string& by)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// The installation of this build, made once per run of the cases: "" when it could not be made (said in out).
const std::string& Installation(std::string& out)
{
    static std::string prefix;
    static std::string said;
    if (prefix.empty()) {
        const std::string dir = testsupport::MakeTempDir("matinst") + "/installiert";
        if (testsupport::RunCommand("'" TENVARO_CMAKE "' --install '" TENVARO_BUILD_DIR "' --prefix '" + dir +
                                        "' 2>&1",
                                    said) == 0 &&
            fs::exists(dir + "/bin/tenvaro"))
            prefix = dir;
    }
    out = said;
    return prefix;
}

// A command of the installation, run with nothing of the build: its bin/ and the system's folders on the path, no
// library path; the settings of this test's home (where the data sets are registered).
std::string Installed(const std::string& prefix, const std::string& command)
{
    const std::string home = testsupport::TestHome();
    return "env -i PATH='" + prefix + "/bin:/usr/bin:/bin' HOME='" + home + "' TENVARO_HOME='" + home +
           "' LC_ALL=C.UTF-8 " + command + " 2>&1";
}

// A second maker's data set ("ARMA", "Armaturen Süd") with one article, saved at path.
void BuildFittings(const std::string& path)
{
    MmdCreateDataSet(u"ARMA", u"Armaturen Süd", CString::FromUtf8(path));
    MMDTABLE groups = matfixture::Open(u"HauptWarenGruppen");
    MMDTABLE strings = matfixture::Open(u"StringTable");
    MMDTABLE info1 = matfixture::Open(u"ArtikelInfo1");
    MMDTABLE info2 = matfixture::Open(u"ArtikelInfo2");
    MMDTABLE prices = matfixture::Open(u"Preis");
    MMDTABLE sub = MmdCreateTable(groups, u"HWG_A", MK_STRING, 1);
    const MMDHANDLE group = MmdGetTableHandle(sub);
    MmdSetString(u"Armaturen", strings, group, 0, 0);
    const MMDHANDLE key = MmdCreateHandle(u"Z1");
    MmdAddKey(sub, key);
    MmdSetShortText(u"Zapfhahn DN 20", key);
    MmdSetInt(1, info1, key, 0, 1);
    MmdSetInt(static_cast<int>(MmdCreateHandle(u"Stck")), info1, key, 0, 2);
    MmdSetInt(static_cast<int>(group), info2, key, 0, 1);
    MmdSetFloat(4.5, prices, key, 0, 0);
}

class MaterialXSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (testsupport::XSessionTool().empty())
            GTEST_SKIP() << "the X driver is not built";
        std::string said;
        m_prefix = Installation(said);
        ASSERT_FALSE(m_prefix.empty()) << said;
        m_dir = testsupport::MakeTempDir("matx");
        // The LV: a title of our own GAEB file, made by the installed lvtool.
        m_lv = m_dir + "/Schule.zlv";
        ASSERT_EQ(testsupport::RunCommand(Installed(m_prefix, "lvtool import '" + testsupport::SourceDir() +
                                                                  "/tests/exchange/formats/fixtures/titles.d83' '" +
                                                                  m_lv + "' --yes"),
                                          said),
                  0)
            << said;
        // The user's data sets: the pipe maker first, the fitting maker second.
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        MmdWriteSwitchedOffList({});
        matfixture::BuildPipeMaker(m_dir + "/rohr");
        BuildFittings(m_dir + "/arma.mmd");
        MmdSaveAndUnlockDataSets(1);
        MmdUnloadAllDataSets();
        ASSERT_EQ(MmdReadDataSetList().size(), 2u);
    }
    void TearDown() override
    {
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
        MmdWriteSwitchedOffList({});
    }
    // Runs the installed program on the LV with the steps; the driver's status (2: it cannot run here).
    int Run(const std::string& name, const std::string& steps, std::string& out)
    {
        const std::string shots = testsupport::GuiShotsDir(m_dir + "/" + name);
        fs::create_directories(shots);
        // TENVARO_XTEST_PROGRAM names another build of the program to see a case fail on it.
        const std::string command = testsupport::XSessionCommand(testsupport::XTestProgram(m_prefix + "/bin/tenvaro"),
                                                                 {m_lv}, steps, m_dir + "/" + name + ".txt", shots);
        return testsupport::RunCommand(Installed(m_prefix, "XDRIVE_TRACE=1 sh -c '" + Replaced(command, "'", "'\\''") +
                                                               "'"),
                                       out);
    }
    // The LV's positions with their articles, as the installed lvtool lists them.
    std::string Articles()
    {
        std::string out;
        testsupport::RunCommand(Installed(m_prefix, "lvtool positions '" + m_lv + "' --articles"), out);
        return out;
    }

    std::string m_prefix;
    std::string m_dir;
    std::string m_lv;
};

// The steps that choose the LV's first title in the tree.
const char* const kToTitle = "waitwin zlv 120\n"
                             "@ACTIVE:zlv - @\n"
                             "click class=QTreeWidget kind=node item=\"01 Abwasserleitungen\"\n"
                             "waitfor class=QTreeWidget kind=node item=\"01 Abwasserleitungen\" selected=1\n";
// The end of a run: saved, the program ended through Datei › Beenden.
const char* const kSaveAndEnd = "key ctrl+s\n"
                                "@ACTIVE:zlv - @\n"
                                "key alt+d\n"
                                "key b\n"
                                "@ENDED@\n";
// A new position before the title's first number: the question to number the title anew is answered No; the
// keyboard is given back to the main window (the test's X server has no window manager to do it).
const char* const kKeepNumbers = "click class=QPushButton text=Nein\nfocus zlv\n";
// The catalogue's article search ("Texthandbuch"): the full-text field, the manufacturer.
const char* const kFullText = "win=Texthandbuch id=9006";
const char* const kSearchManufacturer = "win=Texthandbuch id=9001";
const char* const kSearchCancel = "win=Texthandbuch id=2";

TEST_F(MaterialXSession, AnArticleFoundByTheFullTextSearchIsTakenIntoTheTitleWithOk)
{
    // Ctrl+F in the title, a word into "Volltextsuche" and Return (the dialog stays and shows the one hit), the hit
    // clicked, OK: the article is a position of the title.
    const std::string steps = std::string(kToTitle) + "@SEEN:click " + xc::GridCell(0, 6) + "@\nkey ctrl+f\n" +
                              "@ACTIVE:^Texthandbuch@\nwaitfor " + xc::SearchRow(1) + " item~=.\n" + "click " +
                              kFullText + "\ntype Kugelhahn\nkey Return\ngone " + xc::SearchRow(1) + "\nwaitfor " +
                              xc::SearchRow(0) + " item~=Kugelhahn\nshot fulltext_1_found\nclick " +
                              xc::SearchCell(0, 3) + "\nclick " + xc::kSearchOk + "\n" + kKeepNumbers + "@ACTIVE:zlv \\* - @\n" +
                              "shot fulltext_2_taken\n" + kSaveAndEnd;
    std::string out;
    const int status = Run("fulltext", steps, out);
    if (status == 2)
        GTEST_SKIP() << "the X session cannot run here: " << out;
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(Articles().find("Kugelhahn DN 15\t\tROHR\tV1\n"), std::string::npos) << Articles();
}

TEST_F(MaterialXSession, ADataSetSwitchedOffIsOfferedNowhereNotEvenAfterARestart)
{
    // Extras › Konfiguration, "Materialverwaltung": the pipe maker selected and switched off, OK. The article search
    // of the same run offers the fitting maker alone.
    const char* const tab = "win=Konfiguration kind=tab item=Materialverwaltung";
    const char* const pipes = "win=Konfiguration id=1084 kind=node item~=\"^Rohrwerk Test GmbH\"";
    const char* const fittings = "win=Konfiguration id=1084 kind=node item=\"Armaturen Süd\"";
    const char* const toSheet = "key alt+x\nkey k\n@ACTIVE:^Konfiguration@\n";
    const std::string steps =
        std::string(kToTitle) + toSheet + "click " + tab + "\nwaitfor " + tab + " current=1\nclick " + pipes +
        "\nwaitfor " + pipes + " selected=1\nclick win=Konfiguration id=2019\nwaitfor " + pipes +
        " item~=ungeladen\nshot switched_1_off\nclick win=Konfiguration id=1\n@ACTIVE:zlv@\n" +
        // The sheet's OK shows the project again: the title is chosen anew.
        "click class=QTreeWidget kind=node item~=^Projekt\nkey Right\n" +
        "click class=QTreeWidget kind=node item=\"01 Abwasserleitungen\"\n@SEEN:click " + xc::GridCell(0, 6) +
        "@\nkey ctrl+f\nwaitwin Texthandbuch\nshot switched_2_ctrlf\n@ACTIVE:^Texthandbuch@\nwaitfor " +
        kSearchManufacturer +
        " text=\"Armaturen Süd\"\nshot switched_2_search\nclick " + kSearchCancel + "\n@ACTIVE:zlv@\n" +
        // The sheet's OK marked the LV as changed: it is not saved.
        "key alt+d\nkey b\nclick class=QPushButton text=Nein\n@ENDED@\n";
    std::string out;
    int status = Run("switched", steps, out);
    if (status == 2)
        GTEST_SKIP() << "the X session cannot run here: " << out;
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(MmdReadSwitchedOffList().size(), 1u);

    // Started again: the basket's "Hinzufügen" opens its article choice on the fitting maker, the one that is on.
    // The switch of the data-set page says what it will do: "Aktivieren" for the pipe maker, "Deaktivieren" for
    // the fitting maker.
    const std::string again =
        std::string("waitwin zlv 120\n@ACTIVE:zlv - @\nkey alt+x\nkey m\nkey w\n") +
        "@ACTIVE:^Warenkorb@\nclick win=Warenkorb text=Hinzufügen\n@ACTIVE:^Artikelauswahl@\n" +
        "waitfor win=Artikelauswahl id=2000 text=\"Armaturen Süd\"\nshot switched_3_restart\n" +
        "click win=Artikelauswahl id=2\n@ACTIVE:^Warenkorb@\nclick win=Warenkorb id=2\n@ACTIVE:zlv - @\n" + toSheet +
        "click " + tab + "\nwaitfor " + tab + " current=1\nclick " + pipes + "\nwaitfor " + pipes +
        " selected=1\nwaitfor win=Konfiguration id=2019 text=Aktivieren\nclick " + fittings + "\nwaitfor " +
        fittings + " selected=1\nwaitfor win=Konfiguration id=2019 text=Deaktivieren\nshot switched_4_switch\n" +
        "click win=Konfiguration id=2\n@ACTIVE:zlv - @\nkey alt+d\nkey b\n@ENDED@\n";
    status = Run("restart", again, out);
    ASSERT_EQ(status, 0) << out;
}

TEST_F(MaterialXSession, TheBasketsArticlesGoIntoTheTitle)
{
    // Extras › Materialdaten › Warenkorb mit Katalog: "Katalog öffnen" shows the data sets' goods groups and
    // articles; a word typed and Return find the valve, "<<" puts it in, OK keeps it. Extras › Materialdaten ›
    // Warenkorb in Titel übernehmen makes it a position of the title.
    const std::string steps =
        std::string(kToTitle) + "@SEEN:click " + xc::GridCell(0, 6) + "@\nkey alt+x\nkey m\nkey k\n" +
        "@ACTIVE:^Warenkorb@\nclick win=Warenkorb id=5\nwaitfor win=Warenkorb id=2004 kind=item item~=Art-Nr\n" +
        "click win=Warenkorb id=2030\ntype Kugelhahn\nkey Return\nwaitfor win=Warenkorb id=2004 kind=item " +
        "item~=Kugelhahn selected=1\nshot basket_1_found\nclick win=Warenkorb id=1057\n" +
        "waitfor win=Warenkorb id=2010 kind=cell item=V1\nclick win=Warenkorb id=1\n@ACTIVE:zlv@\n" +
        "key alt+x\nkey m\nkey t\n" + kKeepNumbers + "@ACTIVE:zlv \\* - @\nshot basket_2_taken\n" + kSaveAndEnd;
    std::string out;
    const int status = Run("basket", steps, out);
    if (status == 2)
        GTEST_SKIP() << "the X session cannot run here: " << out;
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(Articles().find("Kugelhahn DN 15\t\tROHR\tV1\n"), std::string::npos) << Articles();
}

#endif

} // namespace materialx
