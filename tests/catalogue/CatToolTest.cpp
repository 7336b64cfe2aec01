// cattool on the outside DATANORM deliveries: the catalogue folder with its info file and data set, the articles'
// short texts and list prices, the list of manufacturers.
#include <algorithm>
#include <gtest/gtest.h>
#ifdef TV_CATTOOL
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "TestHome.h"
#include "afx/AfxFileSafe.h"
#include "hollix/RegUtil.h"
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdRegistry.h"
#include "win32/PathUtil.h"

namespace {

struct ToolRun
{
    int rc = -1;
    std::string out, err;
};

// Runs cattool with its own TENVARO_HOME and "CommonLib" (home/CommonLib, the default), and any further
// environment ("NAME=value ").
ToolRun Tool(const std::string& home, const std::string& args, const std::string& env = std::string())
{
    ToolRun r;
    std::filesystem::create_directories(home + "/Kalkulation"); // the tool's own calculation data, not the build's
    const std::string errFile = home + "/stderr";
    r.rc = testsupport::RunCommand("TENVARO_HOME='" + home + "' " + env + "timeout 120 " + std::string(TV_CATTOOL) +
                                       " " + args + " 2>'" + errFile + "'",
                                   r.out);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    r.err = text.str();
    return r;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(CatTool, DatanormDeliveriesBecomeCataloguesWhoseArticlesAreLookedUp)
{
    const std::string fixtures = testsupport::OutsideFixtures();
    if (fixtures.empty())
        GTEST_SKIP() << "no outside fixtures";
    const std::string home = testsupport::MakeTempDir("cattool");
    struct Case
    {
        const char* id;
        const char* name;
        const char* file;
        const char* filed; // what the tool says it filed
        std::vector<std::pair<const char*, const char*>> articles; // number, "short text\tprice"
    } cases[] = {
        {"EXA", "Example Tec", "v4_with_texts.001", "Der Katalog EXA hat 2 Artikel.",
         {{"100033152", "DIS-AM 20 BUS; Infrarot-Bewegungsmelder\t280.00"},
          {"100033162", "DIS-AM 60 BUS; Infrarot-Bewegungsmelder\t285.00"}}},
        {"EX5", "Example Fünf", "v5_first_texts_then_products.001", "Der Katalog EX5 hat 4 Artikel.",
         {{"020-568-Z", "Basisplatine für NF300; bis NF5000 (nicht CPD-Version)\t1081.10"},
          {"WM2348E", "Montagesockelzusatz; für RTS151KEY\t35.60"}}},
    };
    for (const Case& c : cases) {
        const ToolRun made = Tool(home, std::string("import-datanorm ") + c.id + " '" + c.name + "' --dos '" + fixtures +
                                        "/datanorm/" + c.file + "'");
        ASSERT_EQ(made.rc, 0) << c.file << "\n" << made.err;
        const std::string folder = home + "/CommonLib/" + c.name;
        const std::string file = folder + "/Mmd/" + c.name + ".thb";
        EXPECT_EQ(made.out, file + "\n" + c.filed + "\n");
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        const std::string info = Read(folder + "/desktop.info");
        EXPECT_NE(info.find("N\tZanvikInfoFile"), std::string::npos) << info;
        EXPECT_NE(info.find("L\tContent\tTHB"), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("L\tCatalogInternalName\t") + c.id), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("L\tCatalogDisplayName\t") + c.name), std::string::npos) << info;
        EXPECT_NE(info.find(std::string("L\tTHB_MmdFile\tMmd/") + c.name + ".thb"), std::string::npos) << info;
        for (const auto& [number, expected] : c.articles) {
            const ToolRun a = Tool(home, std::string("article ") + c.id + " " + number);
            EXPECT_EQ(a.rc, 0) << number << "\n" << a.err;
            EXPECT_EQ(a.out, std::string(expected) + "\n") << number;
        }
    }
    // A DATANORM catalogue is the maker's: listed as protected.
    const ToolRun list = Tool(home, "list");
    EXPECT_EQ(list.rc, 0) << list.err;
    EXPECT_EQ(list.out, "EX5\tExample Fünf\tgeschützt\nEXA\tExample Tec\tgeschützt\n");
    // The catalogue is found by its folder alone: with the user's list of data sets gone it is still there.
    std::filesystem::remove_all(home + "/registry");
    const ToolRun again = Tool(home, "article EXA 100033152");
    EXPECT_EQ(again.out, "DIS-AM 20 BUS; Infrarot-Bewegungsmelder\t280.00\n") << again.err;
}

TEST(CatTool, UnknownArticlesIdsAndFilesAreNamed)
{
    const std::string home = testsupport::MakeTempDir("cattool");
    const std::string delivery = home + "/small.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm TW Testwerk '" + delivery + "'").rc, 0);
    struct Case
    {
        std::string args;
        int rc;
        std::string err;
    } cases[] = {
        {"article TW NOPE", 1, "cattool: TW: Der Katalog hat keinen Artikel NOPE.\n"},
        {"article XX ART1", 1, "cattool: XX: Einen Katalog XX gibt es nicht.\n"},
        {"groups XX", 1, "cattool: XX: Einen Katalog XX gibt es nicht.\n"},
        {"import-datanorm TX Other '" + home + "/missing.001'", 1, "missing.001: Die Datei existiert nicht.\n"},
        {"import-datanorm TX Other '" + home + "'", 1, "Das ist ein Ordner, keine Datei.\n"},
        // The name becomes a folder: what would leave "CommonLib" is refused.
        {"import-datanorm TX '../outside' '" + delivery + "'", 1, "kann nicht als Datei- oder Ordnername"},
        // The ID is in use: the question to read it again is answered No.
        {"import-datanorm TW Testwerk '" + delivery + "'", 1, "wird bereits verwendet"},
        {"article TW", 2, "cattool: falsche Zahl von Argumenten für 'article'\nAufruf: "},
        {"frobnicate", 2, "cattool: unbekannter Befehl 'frobnicate'\nAufruf: "},
        {"list --bogus", 2, "cattool: unbekannte Option '--bogus'\nAufruf: "},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool(home, c.args);
        EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(home + "/outside"));
    EXPECT_EQ(Tool(home, "article TW ART1").out, "Rohr; verzinkt\t12.50\n");
}

// An info file that cannot be read leaves its catalogue out of the list: the list names it and ends with 1, the
// others are listed.
TEST(CatTool, ListNamesAnInfoFileItCannotRead)
{
    const std::string home = testsupport::MakeTempDir("catlist");
    const std::string delivery = home + "/small.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm TW Testwerk '" + delivery + "'").rc, 0);
    std::filesystem::create_directories(home + "/CommonLib/Kaputt");
    std::ofstream(home + "/CommonLib/Kaputt/desktop.info") << "keine Beschreibung\n";
    const ToolRun list = Tool(home, "list");
    EXPECT_EQ(list.rc, 1);
    EXPECT_EQ(list.out, "TW\tTestwerk\tgeschützt\n");
    EXPECT_EQ(list.err, "cattool: " + home + "/CommonLib/Kaputt/desktop.info: keine lesbare Beschreibung eines Katalogs\n");
}

// Asked for, the usage goes to standard output and the call succeeds; a wrong call keeps exit code 2.
TEST(CatTool, HelpGoesToStandardOutput)
{
    const std::string home = testsupport::MakeTempDir("cathelp");
    for (const char* args : {"--help", "-h", "article --help"}) {
        const ToolRun help = Tool(home, args);
        EXPECT_EQ(help.rc, 0) << args;
        EXPECT_EQ(help.out.find("Aufruf:"), 0u) << args << "\n" << help.out;
        EXPECT_NE(help.out.find("cattool import-datanorm"), std::string::npos) << args;
        EXPECT_TRUE(help.err.empty()) << args << "\n" << help.err;
    }
    EXPECT_TRUE(Tool(home, "frobnicate").out.empty());
}

// Prices from a hundred thousand on come out to the cent (the data set keeps them in single precision: 7 digits);
// a price the data set cannot keep to the cent is named by the import with what is kept, and read as kept.
TEST(CatTool, LargePricesKeepTheirCentsAndAPriceThatCannotBeKeptIsNamed)
{
    const std::string home = testsupport::MakeTempDir("catprice");
    const std::string delivery = home + "/prices.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;P1;Eins;;STK;1;1;12345678;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;P2;Zwei;;STK;1;1;10000001;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;P3;Drei;;STK;1;1;123456789;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;P4;Vier;;STK;1;1;99999;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const ToolRun made = Tool(home, "import-datanorm TW Testwerk '" + delivery + "'");
    ASSERT_EQ(made.rc, 0) << made.err;
    EXPECT_NE(made.err.find("1234567,89 wird als 1234567.88 gespeichert"), std::string::npos) << made.err;
    const std::pair<const char*, const char*> cases[] = {
        {"P1", "Eins\t123456.78\n"}, {"P2", "Zwei\t100000.01\n"}, {"P3", "Drei\t1234567.88\n"}, {"P4", "Vier\t999.99\n"}};
    for (const auto& [number, expected] : cases) {
        const ToolRun a = Tool(home, std::string("article TW ") + number);
        EXPECT_EQ(a.rc, 0) << number << "\n" << a.err;
        EXPECT_EQ(a.out, expected) << number;
    }
}

// An ID (Kürzel) the data set cannot keep, a delivery that is refused and a link planted at the catalogue's folder
// name in CommonLib: each is refused with its cause, and nothing of the new catalogue is left behind (an ID cut to
// four characters would hide the catalogue of that shorter ID).
TEST(CatTool, RefusedCataloguesLeaveNothingAndHideNoOther)
{
    namespace fs = std::filesystem;
    const std::string home = testsupport::MakeTempDir("catrefuse");
    const std::string delivery = home + "/small.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const std::string broken = home + "/broken.001";
    std::ofstream(broken, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\nA;N;ART1;kaputt\r\n";
    const std::string changes = home + "/changes.001";
    std::ofstream(changes, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                "A;A;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                "A;L;ART2;Bogen;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm HARV 'Harv Alt' '" + delivery + "'").rc, 0);
    const std::string target = home + "/elsewhere";
    fs::create_directories(target);
    fs::create_directory_symlink(target, home + "/CommonLib/Linked");
    struct Case
    {
        std::string args;
        std::string err;
        std::string folder; // below CommonLib, must not be there afterwards
    } cases[] = {
        {"import-datanorm HARVO Harvo '" + delivery + "'", "Das Kürzel 'HARVO' ist zu lang: ein Kürzel hat höchstens 4 Zeichen.",
         "Harvo"},
        {"import-datanorm '' Leer '" + delivery + "'", "Geben Sie ein Kürzel ein.", "Leer"},
        {"import-datanorm BAD Kaputt '" + broken + "'", "keinen lesbaren Artikelsatz", "Kaputt"},
        {"import-datanorm LNK Linked '" + delivery + "'", "ist eine Verknüpfung", ""},
        // Change and delete records only: read whole, nothing to file; no empty catalogue is left to stand in the
        // text book.
        {"import-datanorm AEN Aenderung '" + changes + "'", "enthält keinen Artikel, der abgelegt werden kann",
         "Aenderung"},
    };
    for (const Case& c : cases) {
        const ToolRun r = Tool(home, c.args);
        EXPECT_EQ(r.rc, 1) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        if (!c.folder.empty()) {
            EXPECT_FALSE(fs::exists(home + "/CommonLib/" + c.folder)) << c.args;
        }
        // The catalogue of the shorter ID is still listed and its articles found.
        EXPECT_EQ(Tool(home, "list").out, "HARV\tHarv Alt\tgeschützt\n") << c.args;
        EXPECT_EQ(Tool(home, "article HARV ART1").out, "Rohr; verzinkt\t12.50\n") << c.args;
    }
    // Nothing was made in the link's target, and the link is still a link.
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_TRUE(fs::is_symlink(home + "/CommonLib/Linked"));
    // No data set of a refused catalogue is registered for the user.
    const std::string registry = Read(home + "/registry/user.reg");
    for (const char* name : {"Harvo", "Kaputt", "Linked", "Leer", "Aenderung"})
        EXPECT_EQ(registry.find(name), std::string::npos) << name << "\n" << registry;
}

// An import killed at any of its writes or renames (as by a power cut) leaves the new catalogue whole or not at all:
// no catalogue folder without its data set, no registered data set whose file is missing, the catalogues there
// before still listed. Where nothing is left, the same delivery imported again makes the catalogue; what the killed
// run left in its hidden folder is gone then.
TEST(CatTool, AKilledImportLeavesTheWholeCatalogueOrNone)
{
    namespace fs = std::filesystem;
    const std::string home = testsupport::MakeTempDir("catkilled");
    const std::string delivery = home + "/small.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;ART2;Bogen;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm HARV 'Harv Alt' '" + delivery + "'").rc, 0);
    const std::string common = home + "/CommonLib";
    // The registered data sets, and the catalogue folders (hidden ones apart) with what they hold.
    auto registered = [&]() {
        std::vector<std::string> paths;
        const std::string text = Read(home + "/registry/user.reg");
        for (size_t at = text.find("=sz:\""); at != std::string::npos; at = text.find("=sz:\"", at + 1)) {
            const size_t from = at + 5;
            paths.push_back(text.substr(from, text.find('"', from) - from));
        }
        return paths;
    };
    // The lines of the list before the run, one a line.
    std::set<std::string> before = {"HARV\tHarv Alt\tgeschützt"};
    // Beside the catalogues: the hidden folder of an import that another process runs right now, and a link of the
    // hidden folders' name pattern to a folder that is no one's import.
    std::string heldName;
    int ready[2] = {-1, -1};
    ASSERT_EQ(::pipe(ready), 0);
    testsupport::HeldInAnotherProcess held([&] {
        std::string temp;
        const bool made = AfxMakeTempFolderBeside(common + "/Gehalten", temp) >= 0;
        const std::string name = made ? fs::path(temp).filename().string() : std::string();
        return ::write(ready[1], name.c_str(), name.size()) == static_cast<ssize_t>(name.size()) && made;
    });
    ::close(ready[1]);
    ASSERT_TRUE(held.Holds());
    char heldBuffer[256] = {0};
    ASSERT_GT(::read(ready[0], heldBuffer, sizeof heldBuffer - 1), 0);
    ::close(ready[0]);
    heldName = heldBuffer;
    fs::create_directories(home + "/keep");
    std::ofstream(home + "/keep/file") << "kept";
    const std::string planted = ".Fremd.~abc123";
    fs::create_directory_symlink(home + "/keep", common + "/" + planted);
    auto checkWholeOrNone = [&](const std::string& id, const std::string& name, const std::string& when) {
        const std::string out = Tool(home, "list").out;
        std::set<std::string> listed;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            listed.insert(line);
        std::set<std::string> whole = before;
        whole.insert(id + "\t" + name + "\tgeschützt");
        EXPECT_TRUE(listed == before || listed == whole) << when << "\n" << out;
        const std::vector<std::string> paths = registered();
        for (const std::string& path : paths)
            EXPECT_TRUE(fs::is_regular_file(path)) << when << ": registered, but missing: " << path;
        // A catalogue that stands whole is registered by the next run at the latest (this list), and no kill took
        // another catalogue's registration away.
        for (const std::string& line : listed) {
            const std::string shown = line.substr(line.find('\t') + 1, line.rfind('\t') - line.find('\t') - 1);
            const std::string file = common + "/" + shown + "/Mmd/" + shown + ".thb";
            EXPECT_NE(std::find(paths.begin(), paths.end(), file), paths.end()) << when << ": not registered: " << file;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(common)) {
            const std::string folder = entry.path().filename().string();
            if (folder[0] == '.')
                continue;
            EXPECT_TRUE(fs::is_regular_file(entry.path() / "desktop.info")) << when << ": " << folder;
            EXPECT_TRUE(fs::is_regular_file(entry.path() / "Mmd" / (folder + ".thb"))) << when << ": " << folder;
        }
        return listed == whole;
    };
    const struct
    {
        const char* step;
        char prefix; // of the run's IDs
    } steps[] = {{"write", 'W'}, {"rename", 'R'}};
    for (const auto& s : steps) {
        int killed = 0;
        bool completed = false;
        for (int n = 1; n < 40 && !completed; ++n) {
            const std::string when = std::string(s.step) + " " + std::to_string(n);
            const std::string id = s.prefix + std::to_string(n);
            const std::string name = "Neu " + id;
            const std::string seam = "TENVARO_FAIL_FILE_STEP=" + std::string(s.step) + ":" + std::to_string(n) + ":kill ";
            const ToolRun r = Tool(home, "import-datanorm " + id + " '" + name + "' '" + delivery + "'", seam);
            completed = r.rc == 0;
            killed += r.rc == 128 + 9 ? 1 : 0;
            EXPECT_TRUE(r.rc == 0 || r.rc == 128 + 9) << when << "\n" << r.err;
            const bool whole = checkWholeOrNone(id, name, when);
            // The next run (the list) removed what the killed one left hidden, whatever its name; a folder that a
            // running import holds, and what only looks like one (a link), stay.
            for (const fs::directory_entry& entry : fs::directory_iterator(common)) {
                const std::string hidden = entry.path().filename().string();
                if (hidden != heldName && hidden != planted) {
                    EXPECT_NE(hidden[0], '.') << when << ": left after the next run: " << entry.path();
                }
            }
            if (!whole) {
                const ToolRun again = Tool(home, "import-datanorm " + id + " '" + name + "' '" + delivery + "'");
                EXPECT_EQ(again.rc, 0) << when << "\n" << again.err;
                EXPECT_TRUE(checkWholeOrNone(id, name, when + ", imported again"));
            } else {
                // Imported again it is asked about as every registered catalogue is (the tool answers No), and
                // refused for nothing else.
                const ToolRun again = Tool(home, "import-datanorm " + id + " '" + name + "' '" + delivery + "'");
                EXPECT_EQ(again.err, "cattool: Das angegebene Kürzel wird bereits verwendet. Soll die Datei nochmals "
                                     "eingelesen werden?\ncattool: " +
                                         delivery + ": Der Katalog " + id + " wurde deshalb nicht angelegt.\n")
                    << when;
            }
            EXPECT_EQ(Tool(home, "article " + id + " ART2").out, "Bogen\t3.00\n") << when;
            before.insert(id + "\t" + name + "\tgeschützt");
        }
        EXPECT_TRUE(completed) << s.step;
        EXPECT_GT(killed, 1) << s.step;
    }
    EXPECT_TRUE(fs::is_directory(common + "/" + heldName)) << "held by a running import";
    EXPECT_TRUE(fs::is_symlink(common + "/" + planted));
    EXPECT_TRUE(fs::is_regular_file(home + "/keep/file")) << "a link was followed";
    EXPECT_TRUE(held.Release() == 0);
}

// Empty lines in front of a delivery's header are passed over as those between its records are (a real delivery
// came with one); a file of nothing but an empty line is refused with the German cause and leaves no catalogue, so
// that the ID stays free for the right file.
TEST(CatTool, EmptyLinesInFrontOfTheHeaderArePassedOverAndARefusedFileLeavesNoCatalogue)
{
    namespace fs = std::filesystem;
    const std::string home = testsupport::MakeTempDir("catlead");
    const std::string delivery = home + "/lead.001";
    std::ofstream(delivery, std::ios::binary) << "\r\n\r\nV;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "\r\n"
                                                 "A;N;ART2;Bogen;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const std::string empty = home + "/empty.001";
    std::ofstream(empty, std::ios::binary) << "\n";
    const ToolRun refused = Tool(home, "import-datanorm TST Testwerk '" + empty + "'");
    EXPECT_EQ(refused.rc, 1) << refused.err;
    EXPECT_NE(refused.err.find("Keine Datanorm Datei! " + empty), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("substr"), std::string::npos) << refused.err;
    EXPECT_EQ(Tool(home, "list").out, "");
    EXPECT_FALSE(fs::exists(home + "/CommonLib/Testwerk"));
    const ToolRun made = Tool(home, "import-datanorm TST Testwerk '" + delivery + "'");
    ASSERT_EQ(made.rc, 0) << made.err;
    EXPECT_EQ(Tool(home, "list").out, "TST\tTestwerk\tgeschützt\n");
    EXPECT_EQ(Tool(home, "article TST ART1").out, "Rohr; verzinkt\t12.50\n");
    EXPECT_EQ(Tool(home, "article TST ART2").out, "Bogen\t3.00\n");
}

// A price wider than its field (nine digits in the eight of DATANORM 4, eleven in the ten of DATANORM 5) is named
// with its line and article, and that article is not filed: read up to the field's width it would be a tenth of
// itself. The other articles come in.
TEST(CatTool, APriceWiderThanItsFieldIsNamedAndItsArticleNotFiled)
{
    const std::string home = testsupport::MakeTempDir("catwide");
    const std::string v4 = home + "/preise4.001";
    std::ofstream(v4, std::ios::binary) << "V 010124" + std::string("Testwerk Preise") + std::string(100, ' ') +
                                               "04EUR\r\n"
                                               "A;N;W1;00;Ventil;klein;1;0;St;12345678;RG1;HG;;\r\n"
                                               "A;N;W2;00;Pumpe;gross;1;0;St;123456789;RG1;HG;;\r\n"
                                               "A;N;W3;00;Rohr;;1;0;St;  1250;RG1;HG;;\r\n";
    const std::string v5 = home + "/preise5.001";
    std::ofstream(v5, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                           "A;N;F1;Eins;;STK;1;1;12345678901;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                           "A;N;F2;Zwei;;STK;1;1;1234567890;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const struct
    {
        const char* id;
        std::string file;
        std::string named;
        std::vector<std::pair<const char*, const char*>> articles; // number, "text\tprice" or "" for none
    } cases[] = {
        {"VIER",
         v4,
         "Zeile 3: der Preis \"123456789\" des Artikels W2 hat mehr Stellen, als sein Feld fasst (8)",
         {{"W1", "Ventil; klein\t123456.78\n"}, {"W2", ""}, {"W3", "Rohr\t12.50\n"}}},
        {"FUNF",
         v5,
         "Zeile 2: der Preis \"12345678901\" des Artikels F1 hat mehr Stellen, als sein Feld fasst (10)",
         {{"F1", ""}, {"F2", "Zwei\t12345679.00\n"}}},
    };
    for (const auto& c : cases) {
        const ToolRun made = Tool(home, std::string("import-datanorm ") + c.id + " " + c.id + " '" + c.file + "'");
        EXPECT_EQ(made.rc, 0) << made.err;
        EXPECT_NE(made.err.find(c.named), std::string::npos) << made.err;
        for (const auto& [number, expected] : c.articles) {
            const ToolRun a = Tool(home, std::string("article ") + c.id + " " + number);
            EXPECT_EQ(a.rc, *expected ? 0 : 1) << number << "\n" << a.out;
            EXPECT_EQ(a.out, expected) << number;
        }
    }
}

// A delivery named in Latin-1 (from an old share) is read under its own bytes.
TEST(CatTool, ADeliveryNamedInLatin1IsReadUnderItsOwnName)
{
    const std::string home = testsupport::MakeTempDir("catlatin");
    const std::string delivery = home + "/dn-\xe4.001";
    std::ofstream(delivery, std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
           "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const ToolRun made = Tool(home, "import-datanorm LAT Latein '" + delivery + "'");
    ASSERT_EQ(made.rc, 0) << made.err;
    EXPECT_EQ(Tool(home, "article LAT ART1").out, "Rohr; verzinkt\t12.50\n");
}

// The machine's CommonLib is set to a folder that is missing in a folder others may write: another user's link at
// its name is refused as a link at a catalogue's folder is, and nothing is written where it points.
TEST(CatTool, ALinkInPlaceOfCommonLibIsRefused)
{
    namespace fs = std::filesystem;
    const std::string home = testsupport::MakeTempDir("catcommon");
    const std::string shared = home + "/share";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    SetMachineFolder(CString::FromUtf8(home + "/machine"));
    ASSERT_TRUE(CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(false), u"CommonLib",
                                                     CString::FromUtf8(shared + "/CommonLib")));
    SetMachineFolder(CString());
    const std::string theirs = shared + "/theirs";
    const int planted = testsupport::RunAsOtherUser([&] {
        std::error_code ec;
        fs::create_directory(theirs, ec);
        fs::create_directory_symlink(theirs, shared + "/CommonLib", ec);
        return ec ? 1 : 0;
    });
    ASSERT_EQ(planted, 0);
    ASSERT_TRUE(fs::is_symlink(shared + "/CommonLib"));
    const std::string delivery = home + "/small.001";
    std::ofstream(delivery, std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
           "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    const ToolRun r = Tool(home, "import-datanorm LNK Verlinkt '" + delivery + "'");
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("Der Ordner für Texthandbücher '" + shared + "/CommonLib' ist eine Verknüpfung des "
                         "Benutzers 'nobody' (auf '" + theirs + "')"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(theirs));
    EXPECT_EQ(Tool(home, "list").out, "");
}

// A user who never ran the program has no folder of settings: the first catalogue import makes it with the
// catalogues' folder in it, and the catalogue is there.
TEST(CatTool, ANewUserWithAnEmptyHomeGetsACatalogueAtTheFirstImport)
{
    namespace fs = std::filesystem;
    const std::string base = testsupport::MakeTempDir("catnewuser");
    const std::string home = base + "/user";
    fs::create_directory(home);
    const std::string delivery = base + "/small.001";
    std::ofstream(delivery, std::ios::binary)
        << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
           "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_TRUE(fs::is_empty(home));
    auto run = [&](const std::string& args, std::string& err) {
        std::string out;
        const std::string errFile = base + "/stderr";
        const int rc = testsupport::RunCommand("env -u TENVARO_HOME HOME='" + home + "' timeout 120 " +
                                                   std::string(TV_CATTOOL) + " " + args + " 2>'" + errFile + "'",
                                               out);
        err = Read(errFile);
        return std::make_pair(rc, out);
    };
    std::string err;
    const auto made = run("import-datanorm TW Testwerk '" + delivery + "'", err);
    EXPECT_EQ(made.first, 0) << err;
    const std::string file = home + "/.tenvaro/CommonLib/Testwerk/Mmd/Testwerk.thb";
    EXPECT_EQ(made.second, file + "\nDer Katalog TW hat 1 Artikel.\n") << err;
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(run("article TW ART1", err).second, "Rohr; verzinkt\t12.50\n") << err;
}

// The machine's CommonLib lies below folders that are missing in a folder others may write: another user's link
// at any of them, one folder above CommonLib or more, is refused naming the link and its owner, and nothing is
// written where it points; a link of this user's own on the way is followed as before.
TEST(CatTool, AnotherUsersLinkAboveCommonLibIsRefused)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to act as another user";
    namespace fs = std::filesystem;
    const struct
    {
        const char* below;   // CommonLib's place below the shared folder
        const char* planted; // where the other user's link stands
    } cases[] = {{"team/CommonLib", "team"}, {"abt/team/CommonLib", "abt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.below);
        const std::string home = testsupport::MakeTempDir("catabove");
        const std::string shared = home + "/share";
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
        const std::string common = shared + "/" + c.below;
        SetMachineFolder(CString::FromUtf8(home + "/machine"));
        ASSERT_TRUE(CRegUtil::WriteProfileStringLMachine(CRegUtil::getEnvKeyName(false), u"CommonLib",
                                                         CString::FromUtf8(common)));
        SetMachineFolder(CString());
        // The other user's folder holds what the path names below the link, CommonLib included.
        const std::string theirs = shared + "/theirs";
        const std::string rest = std::string(c.below).substr(std::string(c.planted).size() + 1);
        const int planted = testsupport::RunAsOtherUser([&] {
            std::error_code ec;
            fs::create_directories(theirs + "/" + rest, ec);
            fs::create_directory_symlink(theirs, shared + "/" + c.planted, ec);
            return ec ? 1 : 0;
        });
        ASSERT_EQ(planted, 0);
        const std::string delivery = home + "/small.001";
        std::ofstream(delivery, std::ios::binary)
            << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
               "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
        const ToolRun r = Tool(home, "import-datanorm LNK Verlinkt '" + delivery + "'");
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find("Der Ordner für Texthandbücher '" + common + "' liegt hinter der Verknüpfung '" +
                             shared + "/" + c.planted + "' des Benutzers 'nobody'"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_empty(theirs + "/" + rest)) << "a catalogue was written into the other user's folder";
        EXPECT_EQ(Tool(home, "list").out, "");

        // The same place reached through a link of this user's own: the catalogue is made there.
        fs::remove(shared + "/" + c.planted);
        const std::string mine = home + "/mine";
        fs::create_directories(mine + "/" + rest);
        fs::create_directory_symlink(mine, shared + "/" + c.planted);
        const ToolRun own = Tool(home, "import-datanorm LNK Verlinkt '" + delivery + "'");
        EXPECT_EQ(own.rc, 0) << own.err;
        EXPECT_TRUE(fs::exists(mine + "/" + rest + "/Verlinkt/desktop.info"));
        fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
}

// A delivery in the DOS code page is read as its umlauts show where the user chose none; a choice they contradict
// is read as chosen and warned about once for the whole delivery (its goods-group file included).
TEST(CatTool, ADeliveryIsReadInTheCodePageItsUmlautsShowUnlessOneIsChosen)
{
    const std::string home = testsupport::MakeTempDir("catcp");
    std::string head = "V 010125Preisliste";
    head.resize(123, ' ');
    head += "04EUR\r\n";
    std::ofstream(home + "/dos.001", std::ios::binary)
        << head + "A;N;A1;00;W\x84rmeschutzhandschuhe;f\x81r Schwei\xE1" "arbeiten;1;0;ST;100;;;;\r\n";
    std::ofstream(home + "/dos.WRG", std::ios::binary) << head + "S;;04;W\x84rmeschutz;;;\r\n";
    const struct
    {
        const char* id;
        const char* option;
        const char* text;
        size_t warnings;
    } cases[] = {
        {"NONE", "", "Wärmeschutzhandschuhe; für Schweißarbeiten\t1.00\n", 0},
        {"DOS", "--dos", "Wärmeschutzhandschuhe; für Schweißarbeiten\t1.00\n", 0},
        {"WIN", "--windows", "W\u201ermeschutzhandschuhe; f\xC2\x81r Schwei\u00e1arbeiten\t1.00\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ToolRun made = Tool(home, std::string("import-datanorm ") + c.id + " 'Lieferant " + c.id + "' '" + home +
                                            "/dos.001' " + c.option);
        ASSERT_EQ(made.rc, 0) << made.err;
        size_t warnings = 0;
        for (size_t at = made.err.find("ist im DOS-Zeichensatz geschrieben"); at != std::string::npos;
             at = made.err.find("ist im DOS-Zeichensatz geschrieben", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, c.warnings) << made.err;
        EXPECT_EQ(Tool(home, std::string("article ") + c.id + " A1").out, c.text);
    }
}

// Nothing cattool does calculates: a missing folder of calculation data is not named at every call.
TEST(CatTool, TheCalculationDataAreNotAskedForWhereNothingIsCalculated)
{
    const std::string home = testsupport::MakeTempDir("catkalk");
    std::filesystem::create_directories(home + "/registry");
    std::ofstream(home + "/registry/user.reg") << "; Tenvaro registry, format 1\n\n[Software\\Zanvik GmbH\\Common]\n"
                                                  "\"KalkPath\"=sz:\"" + home + "/gone\"\n";
    const std::string delivery = home + "/small.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;1250;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    for (const std::string& args : {"import-datanorm TW Testwerk '" + delivery + "'", std::string("list"),
                                    std::string("article TW ART1")}) {
        const ToolRun r = Tool(home, args);
        EXPECT_EQ(r.rc, 0) << args << "\n" << r.err;
        EXPECT_EQ(r.err, "") << args;
    }
    EXPECT_EQ(Tool(home, "article TW ART1").out, "Rohr; verzinkt\t12.50\n");
}

// A file that is no DATANORM delivery of a version read here (a letter that happens to begin with "V", a delivery
// of version 3) is refused in German sentences only: the import's names the cause, the last line says that the
// catalogue was therefore not made.
TEST(CatTool, ARefusedFileIsNamedInGermanUpToTheLastLine)
{
    const std::string home = testsupport::MakeTempDir("catrefused");
    const std::vector<std::pair<std::string, std::string>> files = {
        {home + "/brief.001", "Vereinbarung \xfc" "ber Lieferungen\r\nmit freundlichen Gr\xfc\xdf" "en\r\n"},
        {home + "/alt.001", "V 010199Preisliste Testwerk\r\nA;N;A1\r\n"},
    };
    for (const auto& [file, bytes] : files) {
        SCOPED_TRACE(file);
        std::ofstream(file, std::ios::binary) << bytes;
        const ToolRun r = Tool(home, "import-datanorm TST Testwerk '" + file + "'");
        EXPECT_EQ(r.rc, 1) << r.err;
        EXPECT_NE(r.err.find("cattool: Der DATANORM-Import ist fehlgeschlagen. Die Datei <" + file +
                             "> ist keine DATANORM-Lieferung der Version 4 oder 5 (ihre erste Zeile ist kein "
                             "Vorlaufsatz dieser Versionen, Version 3 wird nicht gelesen) und wurde nicht geladen.\n"),
                  std::string::npos)
            << r.err;
        const std::string last = "cattool: " + file + ": Der Katalog TST wurde deshalb nicht angelegt.\n";
        ASSERT_GE(r.err.size(), last.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
        EXPECT_EQ(r.err.find("???"), std::string::npos) << r.err;
        EXPECT_EQ(Tool(home, "list").out, "");
    }
}

// The tools open no window: they load neither Qt's GUI part nor the window side of our libraries (each would load
// Qt's GUI part and dozens of libraries more at every start). lvtool prints through a library of its own.
TEST(CatTool, TheToolsLoadNoWindowLibrary)
{
    std::vector<std::pair<std::string, std::string>> tools = {{TV_CATTOOL, "libSembra.so"}};
#ifdef TV_LVTOOL
    tools.emplace_back(TV_LVTOOL, "libPardell.so");
#endif
    for (const auto& [tool, ownLibrary] : tools) {
        std::string libraries;
        ASSERT_EQ(testsupport::RunCommand("ldd '" + tool + "'", libraries), 0) << tool;
        ASSERT_NE(libraries.find(ownLibrary), std::string::npos) << libraries;
        for (const char* ui : {"libQt6Gui", "libQt6Widgets", "libQt6PrintSupport", "libtv_afxui", "libPardellUi",
                               "libSembraUi", "libHollixUi", "libWenmar"})
            EXPECT_EQ(libraries.find(ui), std::string::npos) << tool << ": " << ui << "\n" << libraries;
    }
}

#ifdef TV_LVTOOL
// The article list printed through lvtool: every article of the catalogue in article-number order, amounts in the
// German form.
TEST(CatTool, TheArticleListPrintsTheCataloguesArticlesWithGermanAmounts)
{
    const std::string gaeb = testsupport::OutsideGaeb90("LV_Los01.D83");
    if (gaeb.empty() || !std::filesystem::exists(gaeb))
        GTEST_SKIP() << "no outside GAEB fixture";
    const std::string home = testsupport::MakeTempDir("artlist");
    const std::string delivery = home + "/list.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART2;Bogen;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;123450;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm TW Testwerk '" + delivery + "'").rc, 0);
    std::string out;
    const std::string env = "TENVARO_HOME='" + home + "' ";
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " import '" + gaeb + "' '" + home + "/lv.zlv' --yes 2>&1", out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " print '" + home + "/lv.zlv' --mask Artikelliste --text '" +
                                          home + "/list.txt' --catalogue TW 2>&1",
                                      out),
              0)
        << out;
    const std::string text = Read(home + "/list.txt");
    const size_t first = text.find("ART1");
    const size_t second = text.find("ART2");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second) << text;
    EXPECT_NE(text.find("1.234,50"), std::string::npos) << text;
    EXPECT_NE(text.find("3,00"), std::string::npos) << text;
    EXPECT_NE(text.find("0,00"), std::string::npos) << text;
    // An unknown catalogue is named.
    EXPECT_NE(testsupport::RunCommand(env + TV_LVTOOL + " print '" + home + "/lv.zlv' --mask Artikelliste --text '" +
                                          home + "/none.txt' --catalogue XX 2>&1",
                                      out),
              0);
    EXPECT_NE(out.find("Einen Katalog XX gibt es nicht."), std::string::npos) << out;
}

// The article list of a catalogue as the README calls it: the catalogue and an output alone, no LV and no mask; the
// LV the print runs over leaves nothing behind.
TEST(CatTool, ACataloguesArticleListPrintsWithoutAnLv)
{
    const std::string home = testsupport::MakeTempDir("artnolv");
    const std::string delivery = home + "/list.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;ART2;Bogen;;STK;1;1;300;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;ART1;Rohr;verzinkt;MTR;1;1;123450;RG1;HG;WG;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm TW Testwerk '" + delivery + "'").rc, 0);
    auto files = [&home] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = files();
    const std::string env = "TENVARO_HOME='" + home + "' ";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " print --catalogue TW --text '" + home + "/list.txt' 2>&1", out),
              0)
        << out;
    const std::string text = Read(home + "/list.txt");
    const size_t first = text.find("ART1");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, text.find("ART2")) << text;
    EXPECT_NE(text.find("1.234,50"), std::string::npos) << text;
    // The LV it printed over went with it: no LV file (nor its log) is left anywhere.
    for (const std::string& name : files()) {
        if (std::find(before.begin(), before.end(), name) == before.end()) {
            EXPECT_TRUE(name.find(".zlv") == std::string::npos && name.find("-wal") == std::string::npos &&
                        name.find("-shm") == std::string::npos)
                << name;
        }
    }
    // An unknown catalogue is named; without an output the call is wrong.
    EXPECT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " print --catalogue XX --text '" + home + "/none.txt' 2>&1", out),
              1);
    EXPECT_NE(out.find("XX: Einen Katalog XX gibt es nicht."), std::string::npos) << out;
    EXPECT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " print --catalogue TW 2>&1", out), 2);
    EXPECT_NE(out.find("--pdf ZIEL.pdf"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(home + "/none.txt"));
}

// A DATANORM 4 delivery of our own: the header, and the article R100 with a short text of two lines and a long
// text of two lines.
std::string TextDelivery()
{
    auto pad = [](std::string text, size_t width) { return text.append(width - text.size(), ' '); };
    return "V 240301" + pad("Artikelstammdaten Testwerk", 40) + pad("TESTWERK", 40) + pad("", 35) +
           "04EUR\r\n"
           "A;N;R100;40;Rohr DN 20;verzinkt;1;0;St.;1250;06;004;TX1;\r\n"
           "T;N;TX1;;1;;Nahtloses Stahlrohr DN 20,;2;;verzinkt, in Stangen zu 6 m.;\r\n";
}

// lvtool set with the text type: the catalogue article's text of that type goes into the position's description
// (read back from the file with sqlite3); where there is no such article the tool says why and saves nothing.
TEST(CatTool, TheTextTypeOfAPositionFetchesTheArticlesTextIntoTheFile)
{
    const std::string home = testsupport::MakeTempDir("texttype");
    std::ofstream(home + "/texte.001", std::ios::binary) << TextDelivery();
    const ToolRun made = Tool(home, "import-datanorm TW Testwerk '" + home + "/texte.001'");
    ASSERT_EQ(made.rc, 0) << made.err;
    EXPECT_EQ(made.out.substr(made.out.find('\n') + 1), "Der Katalog TW hat 1 Artikel.\n");
    const std::string env = "TENVARO_HOME='" + home + "' ";
    const std::string lv = home + "/lv.zlv";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " import '" + testsupport::SourceDir() +
                                          "/tests/lv/data/fixtures/return-shapes.d83' '" + lv + "' --yes 2>&1",
                                      out),
              0)
        << out;
    auto set = [&](const std::string& position, const std::string& field, const std::string& value) {
        return testsupport::RunCommand(env + TV_LVTOOL + " set '" + lv + "' " + position + " " + field + " '" + value +
                                           "' 2>&1",
                                       out);
    };
    auto stored = [&](const std::string& position) {
        std::string row;
        testsupport::RunCommand("sqlite3 '" + lv + "' \"SELECT POS_TextType || '|' || POS_Description FROM Position "
                                                   "WHERE POS_Position = '" +
                                    position + "'\"",
                                row);
        return row;
    };
    ASSERT_EQ(set("01.0010", "POS_Producer", "TW"), 0) << out;
    ASSERT_EQ(set("01.0010", "POS_ItemNo", "R100"), 0) << out;
    ASSERT_EQ(set("01.0010", "POS_TextType", "L"), 0) << out;
    EXPECT_EQ(stored("0010"), "L|Rohr DN 20\r\nverzinkt\r\nNahtloses Stahlrohr DN 20,\r\nverzinkt, in Stangen zu 6 m.\n");
    ASSERT_EQ(set("01.0010", "POS_TextType", "k"), 0) << out;
    EXPECT_EQ(stored("0010"), "K|Rohr DN 20\r\nverzinkt\n");
    // No article R200 in the catalogue: told; the text stays, the text type goes back to empty.
    ASSERT_EQ(set("01.0010", "POS_ItemNo", "R200"), 0) << out;
    EXPECT_EQ(set("01.0010", "POS_TextType", "L"), 0);
    EXPECT_NE(out.find("Das Texthandbuch hat keinen Artikel R200 des Herstellers TW."), std::string::npos) << out;
    EXPECT_EQ(stored("0010"), "|Rohr DN 20\r\nverzinkt\n");
    // A position without producer: told why, and nothing changed.
    EXPECT_EQ(set("01.0020", "POS_TextType", "L"), 1);
    EXPECT_NE(out.find("einen Hersteller und eine Artikelnummer"), std::string::npos) << out;
}

// The article list prints the articles of no main goods group too, and one of only such articles is no empty one.
TEST(CatTool, ArticlesOfNoGoodsGroupArePrinted)
{
    const std::string home = testsupport::MakeTempDir("nogroup");
    const std::string delivery = home + "/nogroup.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;L1;Lose eins;;STK;1;1;300;RG1;;;;;;;;;;;1;;0;;;;;;;\r\n"
                                                 "A;N;L2;Lose zwei;;STK;1;1;123456;RG1;;;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm NG Lose '" + delivery + "'").rc, 0);
    const std::string env = "TENVARO_HOME='" + home + "' ";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " import '" + testsupport::SourceDir() +
                                          "/tests/lv/data/fixtures/bid-shapes.d83' '" + home + "/lv.zlv' --yes 2>&1",
                                      out),
              0)
        << out;
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " print '" + home + "/lv.zlv' --mask Artikelliste --text '" +
                                          home + "/list.txt' --catalogue NG 2>&1",
                                      out),
              0)
        << out;
    const std::string text = Read(home + "/list.txt");
    EXPECT_NE(text.find("L1"), std::string::npos) << text;
    EXPECT_NE(text.find("Lose zwei"), std::string::npos) << text;
    EXPECT_NE(text.find("1.234,56"), std::string::npos) << text;
}

// A list that has nothing to print says why: the article list of a catalogue without articles, the address list
// that nobody put together (it prints the addresses found in the address book).
TEST(CatTool, AnEmptyListPrintIsExplained)
{
    const std::string home = testsupport::MakeTempDir("emptylist");
    // A delivery without an article makes no catalogue: the catalogue is made of one article, and its data set then
    // replaced by one of the same manufacturer without any.
    const std::string delivery = home + "/one.001";
    std::ofstream(delivery, std::ios::binary) << "V;050;A;20240301;EUR;Lieferung;Teil 1;TW;\r\n"
                                                 "A;N;X1;Kappe;;STK;1;1;250;RG1;HG;;;;;;;;;;1;;0;;;;;;;\r\n";
    ASSERT_EQ(Tool(home, "import-datanorm EM Leer '" + delivery + "'").rc, 0);
    {
        const std::string thb = home + "/CommonLib/Leer/Mmd/Leer.thb";
        ASSERT_TRUE(std::filesystem::is_regular_file(thb));
        MmdUnloadAllDataSets();
        CMatDatenSatz* empty =
            CMatLibrary::Instance().SetOfHandle(MmdCreateDataSet(u"EM", u"Leer", CString::FromUtf8(thb)));
        ASSERT_NE(empty, nullptr);
        ASSERT_TRUE(empty->SaveFile(CString::FromUtf8(thb))) << empty->m_strError.ToUtf8();
        empty->ReleaseLock(true);
        MmdUnloadAllDataSets();
        MmdWriteDataSetList({});
    }
    const std::string env = "TENVARO_HOME='" + home + "' ";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " import '" + testsupport::SourceDir() +
                                          "/tests/lv/data/fixtures/bid-shapes.d83' '" + home + "/lv.zlv' --yes 2>&1",
                                      out),
              0)
        << out;
    const struct
    {
        std::string args;
        const char* says;
    } cases[] = {
        {"--mask Artikelliste --catalogue EM", "lvtool: Das Texthandbuch 'EM' enthält keine Artikel."},
        {"--mask Adressliste", "lvtool: Es ist keine Adressliste zusammengestellt"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(testsupport::RunCommand(env + TV_LVTOOL + " print '" + home + "/lv.zlv' --text '" + home +
                                              "/out.txt' " + c.args + " 2>&1 >/dev/null",
                                          err),
                  1)
            << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << "\n" << err;
        EXPECT_FALSE(std::filesystem::exists(home + "/out.txt"));
    }
}
#endif
#endif
