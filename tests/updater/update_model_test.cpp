// The update model: versions and their steps, index entries, package and hotfix names, links, and the list of
// updates offered for what is installed, with dependencies.
#include <gtest/gtest.h>

#include <fstream>

#include "hollix/StringFormat.h"
#include "hollix/TreeNode.h"
#include "updater/UpdateModel.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

namespace {

// An index text: each update as "N" ... "E" records.
std::unique_ptr<CNode> Index(const std::string& body)
{
    // The caller's records are wrapped in a tree header and an "Updates" root that the final "E"
    // closes, so each "N" ... "E" record becomes a child of that root.
    std::vector<std::unique_ptr<CNode>> nodes;
    EXPECT_TRUE(TreeItems::ReadFromText(CString::FromUtf8("TREE\t1\nN\tUpdates\n" + body + "E\n"), nodes));
    // If parsing fails, the EXPECT has already failed the test. An empty node is returned so that
    // callers can still dereference the result.
    return nodes.empty() ? std::make_unique<CNode>() : std::move(nodes.front());
}

// Builds one "U" record with ProductName, DisplayName, MinVersion and NewProductVersion leaves.
// The display name is the product plus " Anzeige", which is why expected list texts read "Prod
// Anzeige ...".
std::string Update(const std::string& product, const std::string& min, const std::string& newer,
                   const std::string& extra = std::string())
{
    // Any extra records are inserted before the closing "E", so they belong to this update. This
    // is how DependsOn, size, Advertise and similar leaves are attached.
    return "N\tU\nL\tProductName\t" + product + "\nL\tDisplayName\t" + product + " Anzeige\nL\tMinVersion\t" + min +
           "\nL\tNewProductVersion\t" + newer + "\n" + extra + "E\n";
}

// Fills both the number and its text. The text comes from UpdateVersion::format(version, false),
// so 13.06 gives "13.06", the same form the catalog itself writes.
CInstalledProduct Installed(const char16_t* name, double version)
{
    CInstalledProduct p;
    p.Name = name;
    p.version = version;
    p.Version = UpdateVersion::format(version, false);
    return p;
}

// The download folder ends with "/" because the catalog joins it directly with folder names, as in
// "/dl/" followed by "Prod13051306/".
UpdateContext Online()
{
    UpdateContext c;
    c.serverAddress = u"https://updates.example.org/onlineupdate/";
    c.downloadFolder = CString::FromUtf8(testsupport::MakeTempDir("dl") + "/");
    return c;
}

// Collects listText of each offered entry in list order, so a test compares texts and order at
// once.
std::vector<CString> OfferedNames(const CUpdateCatalog& cat)
{
    std::vector<CString> out;
    for (const CAvailableUpdate& e : cat.offered())
        out.push_back(cat.listText(e));
    return out;
}

} // namespace

TEST(UpdateVersionTest, StepsDecideWhichInstalledVersionsAnUpdateAccepts)
{
    struct Case
    {
        const char* newVersion;
        double installed;
        bool offered;
    } cases[] = {
        {"14.0102", 14.0101, true}, {"14.0102", 14.0102, false}, {"14.0102", 14.01, true},
        {"13.06", 13.05, true},     {"13.06", 13.06, false},     {"13.06", 13.059, false},
        {"13.06", 12.99, false}, // below MinVersion
    };
    // Each case uses a fresh catalog with MinVersion 13.00, so only the installed version against
    // the new one decides. For example, 12.99 fails on MinVersion, while 14.01 is accepted by
    // "14.0102" as an older four-decimal version.
    for (const Case& c : cases) {
        CUpdateCatalog cat;
        cat.readIndex(*Index(Update("Prod", "13.00", c.newVersion)), Online());
        cat.setInstalled({Installed(u"Prod", c.installed)});
        cat.buildUpdateList({}, false);
        // An installed version equal to the new one still yields an entry, but it is marked
        // alreadyUpdated. So "offered" here means an entry exists and is not marked done.
        const bool offered = !cat.offered().empty() && !cat.offered()[0].update->alreadyUpdated;
        EXPECT_EQ(offered, c.offered) << c.newVersion << " installed " << c.installed;
    }
    // The tolerance: a value that differs by rounding only counts as equal.
    EXPECT_TRUE(UpdateVersion::greaterEqual(13.05, 13.06 - 0.01));
    // less must also treat 13.06 - 0.01 as equal to 13.05, while a whole step of 0.01, as between
    // 13.04 and 13.05, still counts as less.
    EXPECT_FALSE(UpdateVersion::less(13.06 - 0.01, 13.05));
    EXPECT_TRUE(UpdateVersion::less(13.04, 13.05));
}

TEST(UpdateVersionTest, FormatsAndNamesOfPackagesAndFolders)
{
    // DoublePoint splits the four decimals into two groups of two (14.0102 gives "14.01.02"), and
    // NoPoint drops every separator (14.0102 gives "140102").
    EXPECT_EQ(UpdateVersion::format(14.0102, true, UpdateVersion::Style::DoublePoint), u"14.01.02");
    EXPECT_EQ(UpdateVersion::format(14.0102, true, UpdateVersion::Style::NoPoint), u"140102");
    EXPECT_EQ(UpdateVersion::format(13.06, false), u"13.06");

    UpdateContext ctx = Online();
    ctx.downloadFolder = u"/dl/";
    // The first update has four-decimal versions and the second has two, so both naming schemes
    // are checked from one index.
    auto four = Index(Update("My_Product", "14.0101", "14.0102") + Update("Prod", "13.05", "13.06"));
    CUpdateCatalog cat;
    cat.readIndex(*four, ctx);
    const CUpdate& a = *cat.updates()[0];
    const CUpdate& b = *cat.updates()[1];
    EXPECT_TRUE(a.fourDecimals);
    // Four decimals use "V2_" + product + "_M_" + new + "_" + min, so the new version comes first.
    // Two decimals use product_min_new, as in "Prod_1305_1306".
    EXPECT_EQ(a.packageFileName(), u"V2_My_Product_M_140102_140101.pivrel");
    // The folder name is product plus both versions. With four decimals they are dotted and joined
    // by "_"; with two they are written without points and with no separator.
    EXPECT_EQ(a.updateFolder, u"/dl/My_Product14.01.01_14.01.02/");
    EXPECT_FALSE(b.fourDecimals);
    EXPECT_EQ(b.packageFileName(), u"Prod_1305_1306.pivrel");
    EXPECT_EQ(b.updateFolder, u"/dl/Prod13051306/");
    // Without a link the package lies below the product's folder on the server.
    EXPECT_EQ(b.UpdateLink, u"https://updates.example.org/onlineupdate/Prod/Prod_1305_1306.pivrel");
    EXPECT_EQ(b.DescriptionFileLink, u"https://updates.example.org/onlineupdate/Prod/Prod_1305_1306.html");

    // The names read back from a hotfix file, and the ones that are none.
    struct Case
    {
        const char16_t* file;
        bool valid;
        const char16_t* product;
        double min, newer;
        bool four;
    } cases[] = {
        {u"V2_My_Product_M_140102_140101.pivrel", true, u"My_Product", 14.0101, 14.0102, true},
        {u"/downloads/Prod_1305_1306.pivrel", true, u"Prod", 13.05, 13.06, false},
        {u"Prod_1305_1306[1].pivrel", true, u"Prod", 13.05, 13.06, false},
        {u"Mein%20Prod_1305_1306(2).pivrel", true, u"Mein Prod", 13.05, 13.06, false},
        // a browser's copy mark with its blank
        {u"/home/u/Downloads/Tenvaro_305_306 (1).pivrel", true, u"Tenvaro", 3.05, 3.06, false},
        {u"V2_My_Product_M_140102_140101 [3].pivrel", true, u"My_Product", 14.0101, 14.0102, true},
        {u"Prod_1306.pivrel", false, u"", 0, 0, false},
        {u"V2_Prod_M_140102.pivrel", false, u"", 0, 0, false},
        {u"Prod_13a5_1306.pivrel", false, u"", 0, 0, false},
        // a product name is a part of the update folder's path: never "." or ".."
        {u"V2_.._M_140102_140101.pivrel", false, u"", 0, 0, false},
        {u"._1305_1306.pivrel", false, u"", 0, 0, false},
    };
    // Any leading folder is dropped, as are copy marks "[n]", "(n)", " (n)" and " [n]", and "%20"
    // is read as a blank. Three-digit numbers keep two decimals, so "_305_306" reads as 3.05 and
    // 3.06.
    for (const Case& c : cases) {
        HotfixName h;
        ASSERT_EQ(parseHotfixName(c.file, h), c.valid) << CString(c.file).ToUtf8();
        // When the name is rejected the fields of h are not compared, because they carry no
        // meaning.
        if (!c.valid)
            continue;
        EXPECT_EQ(h.productName, c.product);
        // The versions are doubles read from digit strings, so they are compared with a tolerance.
        EXPECT_NEAR(h.minVersion, c.min, 1e-9);
        EXPECT_NEAR(h.newVersion, c.newer, 1e-9);
        EXPECT_EQ(h.fourDecimals, c.four);
    }
    // The name a hotfix's signature covers: the same for every file name saying the same product and versions.
    HotfixName h;
    ASSERT_TRUE(parseHotfixName(u"/x/Prod_1305_1306[1].pivrel", h));
    // The canonical name drops the folder, the copy mark and the extension. So
    // "/x/Prod_1305_1306[1].pivrel" gives "Prod_1305_1306", matching a signature made for the
    // plain name.
    EXPECT_EQ(hotfixCanonicalName(h), u"Prod_1305_1306");
    ASSERT_TRUE(parseHotfixName(u"V2_My_Product_M_140102_140101.pivrel", h));
    EXPECT_EQ(hotfixCanonicalName(h), u"V2_My_Product_M_140102_140101");
}

// An installation records its version dotted ("3.0.0"), indexes and hotfix names give it with one point ("3.01"):
// the update manager reads the one as the other, writes a new version in the installation's form, and shows it
// so; a record in the index's form (earlier versions wrote it) keeps its meaning.
TEST(UpdateVersionTest, TheInstallationsDottedFormIsReadWrittenAndShownAsTheSameVersion)
{
    // In the dotted form, each part after the major number adds its digits as decimals: "3.0.1"
    // gives 3.01 and "14.01.02" gives 14.0102. Text after a blank is ignored, and an empty or
    // non-numeric text reads as 0.
    const struct
    {
        const char16_t* text;
        double value;
    } read[] = {{u"3.0.0", 3.00}, {u"3.0.1", 3.01}, {u"3.01", 3.01}, {u"3.1.0", 3.10}, {u"14.01.02", 14.0102},
                {u"13.06", 13.06}, {u"3.0.1 Build 7", 3.01}, {u"", 0}, {u"x", 0}};
    for (const auto& c : read)
        EXPECT_NEAR(UpdateVersion::parse(c.text), c.value, 1e-12) << CString(c.text).ToUtf8();

    // VersionInFormOf copies the shape of an existing record. Against "3.0.0", 3.01 becomes
    // "3.0.1" and 3.10 becomes "3.1.0". Against "14.01.01", two-digit groups give "14.01.02".
    const struct
    {
        const char16_t* version;
        const char16_t* form;
        const char16_t* written;
    } write[] = {
        {u"3.01", u"3.0.0", u"3.0.1"},      {u"3.10", u"3.0.9", u"3.1.0"},    {u"3.1", u"3.0.0", u"3.1.0"},
        {u"4", u"3.0.0", u"4.0.0"},          {u"14.0102", u"14.01.01", u"14.01.02"},
        {u"3.0100", u"3.0.0", u"3.0.1"},    {u"3.10", u"3.05", u"3.10"},      {u"3.015", u"3.0.0", u"3.015"},
        {u"3.0.2", u"3.0.1", u"3.0.2"},     {u"3.01", u"", u"3.01"},          {u"3.01", u"3.0.x", u"3.01"},
    };
    for (const auto& c : write) {
        EXPECT_EQ(VersionInFormOf(c.version, c.form), CString(c.written))
            << CString(c.version).ToUtf8() << " in the form of " << CString(c.form).ToUtf8();
        // Whatever form is written, it is read as the version it was.
        EXPECT_NEAR(UpdateVersion::parse(VersionInFormOf(c.version, c.form)), UpdateVersion::parse(c.version), 1e-12);
    }

    // After the update from 3.00 to 3.01 the installation records "3.0.1": the same update counts as done, the
    // next one is offered and named in the installation's form.
    CUpdateCatalog cat;
    // Two updates of one product, 3.00 to 3.01 and 3.01 to 3.02. The installed record "3.0.1" is
    // exactly the target of the first and the start of the second.
    cat.readIndex(*Index(Update("Tenvaro", "3.00", "3.01") + Update("Tenvaro", "3.01", "3.02")), Online());
    CInstalledProduct p;
    p.Name = u"Tenvaro";
    p.Version = u"3.0.1";
    p.version = UpdateVersion::parse(p.Version);
    cat.setInstalled({p});
    cat.buildUpdateList({}, false);
    // The open update comes first and is named in dotted form. The finished one follows with only
    // its display name, matching the order checked in the next test.
    EXPECT_EQ(OfferedNames(cat),
              (std::vector<CString>{u"Tenvaro Anzeige (Update von Version 3.0.1 auf 3.0.2)", u"Tenvaro Anzeige"}));
    ASSERT_EQ(cat.offered().size(), 2u);
    EXPECT_TRUE(cat.offered()[1].update->alreadyUpdated);
}

TEST(UpdateIndexTest, LeavesLinksAndChainedUpdates)
{
    UpdateContext ctx = Online();
    // The index has no _FR description link, so the English one is chosen over the German default.
    ctx.language = u"FR";
    // The size leaf is in megabytes, so 1.5 becomes 1.5 * 1048576 = 1572864 bytes. %CurServer%
    // stands for the server address. "Katalog:1" marks a direct dependency, while "Daten" without
    // a suffix is indirect.
    const std::string body =
        "N\tU\nL\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t3.00\nL\tNewProductVersion\t3.10\n"
        "L\tsize\t1.5\nL\tUpdateLink\t%CurServer%Tenvaro/Paket für 3.10.pivrel\n"
        "L\tDescriptionFileLink\tdesc/de.html\nL\tDescriptionFileLink_EN\tdesc/en.html\n"
        "L\tDescr\t<b>Neu</b>\\\\nbsp;\tund mehr\nL\tDependsOn\tKatalog:1\nL\tDependsOn\tDaten\n"
        "L\tPackageSize\t1234\nL\tSHA256\tABCDEF\n"
        "N\tC\nL\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t3.10\nL\tNewProductVersion\t3.20\nL\tsize\t2\nE\n"
        "E\n";
    CUpdateCatalog cat;
    cat.readIndex(*Index(body), ctx);
    ASSERT_EQ(cat.updates().size(), 1u);
    const CUpdate& u = *cat.updates()[0];
    EXPECT_EQ(u.size, 1572864u);
    EXPECT_EQ(u.SearchName, u"Tenvaro"); // defaults to the product
    // The blank is escaped as %20 and the ü as the single byte %FC. packageFileName keeps the
    // unescaped last path part.
    EXPECT_EQ(u.UpdateLink, u"https://updates.example.org/onlineupdate/Tenvaro/Paket%20f%FCr%203.10.pivrel");
    EXPECT_EQ(u.packageFileName(), u"Paket für 3.10.pivrel");
    EXPECT_EQ(u.DescriptionFileLink, u"https://updates.example.org/onlineupdate/desc/en.html"); // FR falls to EN
    EXPECT_EQ(u.Descr, u"<b>Neu</b>&nbsp;und mehr");
    ASSERT_EQ(u.dependencies.size(), 2u);
    EXPECT_EQ(u.dependencies[0].productName, u"Katalog");
    EXPECT_TRUE(u.dependencies[0].direct);
    EXPECT_FALSE(u.dependencies[1].direct);
    EXPECT_EQ(u.packageBytes, 1234u);
    EXPECT_EQ(u.packageSha256, u"ABCDEF");
    // MinUpdaterBuild is not set in this index, yet it reads "13.06".
    EXPECT_EQ(u.MinUpdaterBuild, u"13.06");
    ASSERT_TRUE(u.chained);
    // finalNewVersion follows the chain to its last step, so it gives 3.20 rather than the first
    // step's 3.10.
    EXPECT_NEAR(u.finalNewVersion(), 3.20, 1e-9);
    EXPECT_EQ(CUpdateCatalog::chainedText(*u.chained), u"Tenvaro (Update auf Version 3.20)");

    // escapeLink escapes ä as %E4, the blank as %20 and "=" as %3D. It keeps ":", "/" and "?".
    EXPECT_EQ(escapeLink(u"http://h/ä b:c?x=1"), u"http://h/%E4%20b:c?x%3D1");

    // Offline the links point into the download folder, unescaped.
    ctx.online = false;
    ctx.downloadFolder = u"/dl/";
    cat.readIndex(*Index(body), ctx);
    // Offline, %CurServer% is replaced by the download folder, and the path stays unescaped so it
    // names a real file.
    EXPECT_EQ(cat.updates()[0]->UpdateLink, u"/dl/Tenvaro/Paket für 3.10.pivrel");
}

TEST(UpdateListTest, OfferedEntriesDependenciesNewProgramsAndAlreadyUpdated)
{
    // The main product depends on Daten (indirect) and Katalog (direct). Neu is advertised. Alt is
    // installed at its new version already. Fremd is installed below its MinVersion of 1.00.
    const std::string body =
        Update("Tenvaro", "3.00", "3.10", "L\tDependsOn\tDaten:0\nL\tDependsOn\tKatalog:1\n") +
        Update("Daten", "1.00", "1.10") + Update("Katalog", "0", "2.00") +
        Update("Neu", "0", "1.00", "L\tAdvertise\tja\n") + Update("Alt", "1.00", "1.10") +
        Update("Fremd", "1.00", "1.10");
    CUpdateCatalog cat;
    cat.readIndex(*Index(body), Online());
    cat.setInstalled({Installed(u"Tenvaro", 3.05), Installed(u"Daten", 1.00), Installed(u"Alt", 1.10),
                      Installed(u"Fremd", 0.5)});
    // The list holds the main update first, then its dependencies in DependsOn order, then
    // advertised programs, then finished updates. Fremd at 0.5 is left out.
    cat.buildUpdateList({}, false);
    const std::vector<CString> expected = {
        u"Tenvaro Anzeige (Update von Version 3.05 auf 3.10)",
        u"Daten Anzeige (Update von Version 1.00 auf 1.10)", // followed from the dependency
        u"Katalog Anzeige (Update von Version 0.00 auf 2.00)", // a direct dependency, without installed product
        u"Neu Anzeige",                                       // advertised new program
        u"Alt Anzeige",                                       // already updated
    };
    EXPECT_EQ(OfferedNames(cat), expected);
    // force is set on the direct dependency that has no installed product and on the advertised
    // program. These are the entries offered without any installed version of their own.
    EXPECT_TRUE(cat.offered()[2].force);
    EXPECT_TRUE(cat.offered()[3].force);
    EXPECT_TRUE(cat.offered()[4].update->alreadyUpdated);

    // Dependencies of a selection: all chosen, none missing; Tenvaro alone misses both.
    EXPECT_EQ(cat.checkDependencies({0, 1, 2}), u"");
    // With only the main update chosen, each missing dependency gets its own line, ended by
    // "\r\n", in DependsOn order.
    EXPECT_EQ(cat.checkDependencies({0}),
              u"Das Update von Tenvaro Anzeige (Update von Version 3.05 auf 3.10) erfordert ein Update von Daten "
              u"Anzeige\r\nDas Update von Tenvaro Anzeige (Update von Version 3.05 auf 3.10) erfordert ein Update "
              u"von Katalog Anzeige\r\n");

    // The filters of the command line.
    cat.buildUpdateList({u"Daten", u""}, false);
    ASSERT_FALSE(cat.offered().empty());
    EXPECT_EQ(cat.listText(cat.offered()[0]), u"Daten Anzeige (Update von Version 1.00 auf 1.10)");
    cat.buildUpdateList({u"", u"tenvaro"}, false);
    EXPECT_EQ(cat.listText(cat.offered()[0]), u"Tenvaro Anzeige (Update von Version 3.05 auf 3.10)");

    // Download-only: every update, without installed product.
    cat.buildUpdateList({}, true);
    EXPECT_EQ(cat.offered().size(), 6u);
    EXPECT_EQ(cat.listText(cat.offered()[5]), u"Fremd Anzeige (Update von Version 1.00 auf 1.10)");
}

TEST(UpdateListTest, TwoUpdatesOfOneProductKeepTheSmallerChainOnlineAndTheCompleteOneOffline)
{
    // Both updates start at 1.00 and are listed largest target first. The sizes, 10 MB and 1 MB,
    // decide between them online.
    const std::string body = Update("P", "1.00", "1.20", "L\tsize\t10\n") + Update("P", "1.00", "1.10", "L\tsize\t1\n");
    UpdateContext ctx = Online();
    CUpdateCatalog cat;
    cat.readIndex(*Index(body), ctx);
    cat.setInstalled({Installed(u"P", 1.05)});
    cat.buildUpdateList({}, false);
    ASSERT_EQ(cat.offered().size(), 1u);
    // Online, the update with the smaller size is kept, so 1.10 is offered rather than 1.20.
    EXPECT_EQ(cat.offered()[0].update->NewProductVersion, u"1.10");

    // Offline only the package that is there counts.
    ctx.online = false;
    cat.readIndex(*Index(body), ctx);
    // setInstalled is called again after the new readIndex, before the list is built, just as in
    // the first half of the test.
    cat.setInstalled({Installed(u"P", 1.05)});
    const CUpdate& big = *cat.updates()[0];
    // MapWindowsPath turns the catalog's folder into a host path. The folder must exist before the
    // package file can be created in it.
    ASSERT_EQ(::system(("mkdir -p '" + MapWindowsPath(big.updateFolder).ToUtf8() + "'").c_str()), 0);
    // Offline, a package counts as available once a file exists at packagePath(), and that is
    // enough to make 1.20 the one offered.
    std::ofstream(MapWindowsPath(big.packagePath()).ToUtf8()) << "PK";
    cat.buildUpdateList({}, false);
    ASSERT_EQ(cat.offered().size(), 1u);
    EXPECT_EQ(cat.offered()[0].update->NewProductVersion, u"1.20");
}

TEST(UpdateListTest, ServerListAndOwnUpdateAndInstalledProducts)
{
    auto servers = Index("N\tMANUFACTURER\nL\tName\tAndere\nL\tServerAddress\thttps://a/\nE\n"
                         "N\tMANUFACTURER\nL\tName\tZanvik GmbH\nL\tServerAddress\thttps://z/\nL\tUserName\tu\nE\n");
    ServerEntry entry;
    // The manufacturer is found despite different letter case. An unknown name returns false and
    // leaves the test free to ignore entry.
    ASSERT_TRUE(findServer(*servers, u"zanvik gmbh", entry));
    EXPECT_EQ(entry.ServerAddress, u"https://z/");
    EXPECT_FALSE(findServer(*servers, u"Niemand", entry));

    CUpdateCatalog own;
    own.readIndex(*Index(Update("Zanvik Updater", "0", "13.10")), Online());
    // An update of the update manager is returned only when its new version is above the given
    // one. At "13.10", equal to the index, there is none.
    EXPECT_NE(own.findOwnUpdate(u"13.06"), nullptr);
    EXPECT_EQ(own.findOwnUpdate(u"13.10"), nullptr);

    SetMachineFolder(CString::FromUtf8(testsupport::MakeTempDir("machine")));
    // The machine folder points at a temporary folder, so these registry writes land in a file
    // there and not in the real settings.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.0.0");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"TargetDir", u"/opt/t");
    const auto products = readInstalledProducts(false);
    // The folder is reset right after reading, so later tests do not write into this one.
    SetMachineFolder(CString());
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Name, u"Tenvaro");
    EXPECT_EQ(products[0].TargetDir, u"/opt/t");
    // The installed record "3.0.0" in dotted form is read as the number 3.0.
    EXPECT_NEAR(products[0].version, 3.0, 1e-9);
}
