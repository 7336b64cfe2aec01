// The setup's model: the case-insensitive map, versions, the medium description with its products, features
// and installed state, the choice of products and the page sequence.
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "TestHome.h"
#include "afx/CArchive.h"
#include "afx/CMemFile.h"
#include "setup/MapStringToStringNoCase.h"
#include "setup/ProductChoice.h"
#include "setup/SetupData.h"
#include "setup/SetupSequence.h"
#include "setup/TargetDirs.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

using namespace setuptest;
namespace fs = std::filesystem;

// Keys that differ only in case, umlauts included, are one entry; a later write under another
// spelling replaces the value but not the stored key.
TEST(MapStringToStringNoCaseTest, KeysCompareRegardlessOfCaseAndKeepTheirFirstSpelling)
{
    CMapStringToStringNoCase map;
    CString value;
    EXPECT_FALSE(map.Lookup(u"Feature", value));
    EXPECT_FALSE(map.HasHashTable()) << "a lookup on an empty map makes no table";
    // Writing under "FEATURE" lands on the entry made by "Feature", so the map still holds only
    // that entry plus the one for "Ärger".
    map[u"Feature"] = u"1.0";
    map[u"FEATURE"] = u"2.0";
    // Checked at the lookup with "äRGER" below: case folding covers this non-ASCII letter as well
    // as ASCII ones.
    map.SetAt(u"Ärger", u"x");
    EXPECT_EQ(map.GetCount(), 2);
    ASSERT_TRUE(map.Lookup(u"feature", value));
    EXPECT_EQ(value, CString(u"2.0"));
    EXPECT_TRUE(map.Lookup(u"äRGER", value));
    // The stored key must keep the spelling of the first write, "Feature", and not take on
    // "FEATURE" from the overwrite.
    auto entries = map.Entries();
    bool sawFirstSpelling = false;
    for (auto& [k, v] : entries)
        sawFirstSpelling |= k == CString(u"Feature");
    EXPECT_TRUE(sawFirstSpelling);
    // The hash folds letters to lower case before mixing, so "AB" and "ab" land in the same
    // bucket.
    EXPECT_EQ(CMapStringToStringNoCase::HashKey(u"AB"), CMapStringToStringNoCase::HashKey(u"ab"));
    // Worked value: 'a' is 97 and 'b' is 98, so "ab" hashes to 97 * 33 + 98 = 3299, a
    // multiply-by-33 step for each character.
    EXPECT_EQ(CMapStringToStringNoCase::HashKey(u"ab"), 97u * 33u + 98u);

    // More entries than a block holds, removal, and a round trip through an archive.
    for (int i = 0; i < 25; ++i)
        map[CString::Formatted(u"k%d", i)] = CString::Formatted(u"v%d", i);
    // Removal also ignores case: "K7" removes the entry written as "k7", leaving 2 + 25 - 1 = 26
    // entries.
    EXPECT_TRUE(map.RemoveKey(u"K7"));
    EXPECT_FALSE(map.Lookup(u"k7", value));
    // The archive is written to memory, and the braces end the storing archive before the file is
    // rewound and read back.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        map.Serialize(ar);
    }
    // Loading must start where storing began.
    file.SeekToBegin();
    CMapStringToStringNoCase back;
    {
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
    }
    // Both maps hold 26 entries, and the lookup with "K24" shows that the loaded map still ignores
    // case.
    EXPECT_EQ(back.GetCount(), map.GetCount());
    EXPECT_TRUE(back.Lookup(u"K24", value));
    EXPECT_EQ(value, CString(u"v24"));
}

// Only the first part is compared as a number, so 10 beats 9. Later parts are compared as text, so
// "10" sorts before "9". With equal leading parts, the version with more parts is the greater one.
TEST(CompareVersionsTest, FirstPartAsNumberLaterPartsAsText)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } cases[] = {{u"10.0", u"9.5", 1},   {u"9.5", u"10.0", -1}, {u"2.10", u"2.9", -1}, {u"2.0.0", u"2.0", 1},
                 {u"2.0", u"2.0.0", -1}, {u"3.0.0", u"3.0.0", 0}, {u"3.1", u"3.0.9", 1}, {u"", u"", 0}};
    // On a failure the message shows both versions as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8();
}

TEST(CommonFolderTest, SharedLeadingFolders)
{
    // A trailing separator does not count as another folder, so the result is the shorter path
    // itself.
    EXPECT_EQ(CommonFolderOf(u"/opt/a", u"/opt/a/"), CString(u"/opt/a"));
    EXPECT_EQ(CommonFolderOf(u"/opt", u"/opt/b"), CString(u"/opt"));
    // Folder names are compared regardless of case, and the result keeps the spelling of the first
    // path.
    EXPECT_EQ(CommonFolderOf(u"/opt/x/a", u"/OPT/x/b"), CString(u"/opt/x"));
    // A relative and an absolute path share no leading folder, so the result is empty.
    EXPECT_EQ(CommonFolderOf(u"relative", u"/opt"), CString());
}

// Each test gets fresh temporary folders for the medium and the target.
class MediumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        medium = testsupport::MakeTempDir("medium");
        target = testsupport::MakeTempDir("target");
    }
    // ReadMediumDescription leaves the machine folder set to that of the target installation, so
    // it is cleared here for the next test.
    void TearDown() override { SetMachineFolder(CString()); }
    std::string medium;
    std::string target;
};

// Package sections are read from Package0 up to the first missing number, so Package3 after the
// gap is never seen. "ALLES" is dropped as a case-insensitive repeat of "Alles". One package is
// left.
TEST_F(MediumTest, PackagesEndAtAGapAndSkipDuplicateNames)
{
    // The doubled backslash puts a literal backslash-n into the file, and the description must
    // come back with a real line break.
    WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\n"
                          "[Package0]\nName=Alles\nDescr=Zeile 1\\nZeile 2\nParams=A::x\n"
                          "[Package1]\nName=ALLES\n[Package3]\nName=Hinter der Lücke\n");
    WriteProduct(medium, "A", "ProdA", TwoFeatureInfx(), "'Basis'\r\n");
    SetupData& data = FreshModel(medium);
    ASSERT_TRUE(data.ReadMediumDescription());
    ASSERT_EQ(data.packages.size(), 1u);
    EXPECT_EQ(data.packages[0].description, CString(u"Zeile 1\nZeile 2"));
    EXPECT_EQ(data.selectedPackage, 0);
    EXPECT_TRUE(data.packagesMode);
}

// A medium that lacks what the setup needs is refused as a whole, before any page: one German message that names
// the file at fault, what is wrong with it and how a whole medium is made.
TEST_F(MediumTest, ABrokenMediumIsRefusedNamingTheFileAndWhatIsWrong)
{
    // These paths are what the messages must name as the file at fault.
    const std::string inf = medium + "/Setup/Setup.inf";
    const std::string ini = medium + "/Tenvaro/Setup.ini";
    const std::string infx = medium + "/Tenvaro/Tenvaro.infx";
    const std::string goodInf = "[Ambrel]\nManufacturer=Zanvik GmbH\nDirNames=Tenvaro\n";
    // A UTF-16 file without its byte order mark reads as text with a zero after every letter.
    std::string utf16;
    // Each character is followed by a zero byte, which is the byte layout of little-endian UTF-16
    // text without its byte order mark.
    for (char c : std::string("[Startup]\r\nProduct=Tenvaro\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // "what" labels the case in failure output, "make" builds the medium from an empty folder,
    // "file" must appear in the message and "says" is a fragment of its wording.
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::string file;
        const char16_t* says;
    } cases[] = {
        {"no Setup.inf (the setup started from the build)", [] {}, inf, u"Das Setup wurde nicht von einem "
                                                                         u"Installationsmedium gestartet."},
        {"Setup.inf without a manufacturer", [&] { WriteSetupInf(medium, "[Ambrel]\nCaption=X\n"); }, inf,
         u"fehlt der Hersteller"},
        {"an empty Setup.inf", [&] { WriteSetupInf(medium, ""); }, inf, u"fehlt der Hersteller"},
        {"no product folder at all", [&] { WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\n"); },
         medium, u"ist kein Produkt"},
        {"the product folder that DirNames names is missing",
         [&] {
             // The medium holds a product only under "Anderes" while DirNames asks for another
             // folder, so the missing folder is reported against Setup.inf.
             WriteSetupInf(medium, goodInf);
             WriteProduct(medium, "Anderes", "Anderes", TwoFeatureInfx(), "'Basis'\r\n");
         },
         inf, u"fehlt der Produktordner 'Tenvaro'"},
        {"an empty Setup.ini",
         [&] {
             WriteSetupInf(medium, goodInf);
             WriteProduct(medium, "Tenvaro", "Tenvaro", TwoFeatureInfx(), "'Basis'\r\n");
             WriteFile(ini, "");
         },
         ini, u"nennt kein Produkt"},
        {"a UTF-16 Setup.ini",
         [&] {
             WriteSetupInf(medium, goodInf);
             WriteProduct(medium, "Tenvaro", "Tenvaro", TwoFeatureInfx(), "'Basis'\r\n");
             // A UTF-16 Setup.ini is refused with the same wording as an empty one.
             WriteFile(ini, utf16);
         },
         ini, u"nennt kein Produkt"},
        {"no feature file",
         [&] {
             WriteSetupInf(medium, goodInf);
             WriteProduct(medium, "Tenvaro", "Tenvaro", TwoFeatureInfx(), "'Basis'\r\n");
             // WriteProduct writes the feature file, so it is removed afterwards to leave the rest
             // of the product in place.
             fs::remove(infx);
         },
         infx, u"fehlt."},
        {"an empty feature file",
         [&] {
             WriteSetupInf(medium, goodInf);
             WriteProduct(medium, "Tenvaro", "Tenvaro", "", "'Basis'\r\n");
         },
         infx, u"ist leer oder unvollständig: Es fehlt der Zielordner"},
        {"a feature file without features",
         [&] {
             WriteSetupInf(medium, goodInf);
             // A target folder is present here but no feature list, so the check goes on to the
             // next missing item.
             WriteProduct(medium, "Tenvaro", "Tenvaro", "[INSTALLATION]\nTARGETDIR=/opt/x\n", "'Basis'\r\n");
         },
         infx, u"Es fehlt die Liste der Features"},
    };
    for (const Case& c : cases) {
        // The folder is wiped for every case so that files from an earlier case cannot satisfy a
        // later one.
        fs::remove_all(medium);
        fs::create_directories(medium);
        c.make();
        SetupData& data = FreshModel(medium);
        // The script answers the single expected prompt with OK and records its text. More than
        // one message fails the size check.
        CPromptScript script;
        script.Answer(IDOK);
        EXPECT_FALSE(data.ReadMediumDescription()) << c.what;
        const std::vector<CString> texts = script.Texts();
        ASSERT_EQ(texts.size(), 1u) << c.what;
        EXPECT_NE(texts[0].Find(CString::FromUtf8(c.file)), -1) << c.what << ": " << texts[0].ToUtf8();
        EXPECT_NE(texts[0].Find(c.says), -1) << c.what << ": " << texts[0].ToUtf8();
        // Every refusal must also tell how a whole medium is built.
        EXPECT_NE(texts[0].Find(u"cmake --build build --target medium"), -1) << c.what << ": " << texts[0].ToUtf8();
    }
}

TEST_F(MediumTest, ProductsFeaturesVersionAndOrder)
{
    WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\n");
    // "B" holds an installer package and is read first; "C" holds no product.
    WriteProduct(medium, "A", "ProdA", TwoFeatureInfx("1.0"), "version = 1.2.3\r\n'Basis'\r\n'Extra'\r\n");
    // B has no CD.1 text, and its TARGETDIR is IGNORE.
    WriteProduct(medium, "B", "ProdB",
                 "[INSTALLATION]\nDisplayName=Produkt B\nVersion=4.0\nTARGETDIR=IGNORE\n", std::string());
    WriteFile(medium + "/B/b.msi", "");
    // C holds no product files, so only two products result.
    WriteFile(medium + "/C/liesmich.txt", "");
    SetupData& data = FreshModel(medium);
    // The override replaces A's target folder, which becomes target/a.
    data.targetOverride = CString::FromUtf8(target + "/a");
    ASSERT_TRUE(data.ReadMediumDescription());
    ASSERT_EQ(data.products.size(), 2u);
    EXPECT_EQ(data.products[0].name, CString(u"ProdB"));
    const tProductInfo& a = data.products[1];
    EXPECT_EQ(a.version, CString(u"1.2.3")) << "the VERSION line of CD.1, in any case, wins";
    EXPECT_TRUE(a.ownInstaller);
    EXPECT_EQ(a.targetDir, CString::FromUtf8(target + "/a"));
    EXPECT_EQ(a.installerPath, CString::FromUtf8(medium + "/A/Setup"));
    ASSERT_TRUE(a.features);
    ASSERT_EQ(a.features->size(), 2u) << "a feature not named in CD.1 is not offered";
    EXPECT_EQ((*a.features)[0].choice, 2) << "fixed";
    EXPECT_EQ((*a.features)[1].choice, 0) << "not on by default";
    EXPECT_EQ(a.choice, 1);
    EXPECT_FALSE(a.installed);
    const tProductInfo& b = data.products[0];
    EXPECT_TRUE(b.targetDir.IsEmpty()) << "TARGETDIR IGNORE";
    EXPECT_FALSE(b.ownInstaller);
    // The base folder is the target temporary folder, and A's relative target is the part of
    // target/a below it.
    EXPECT_EQ(data.baseFolder, CString::FromUtf8(target));
    EXPECT_EQ(a.relativeTarget, CString(u"a"));

    // DirNames puts A first.
    WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\nDirNames=a;B\n");
    SetupData& again = FreshModel(medium);
    ASSERT_TRUE(again.ReadMediumDescription());
    EXPECT_EQ(again.products[0].name, CString(u"ProdA"));
}

TEST_F(MediumTest, InstalledStateFromTheRecordOfTheTargetInstallation)
{
    WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\n");
    WriteProduct(medium, "A", "ProdA", TwoFeatureInfx("2.0"), "VERSION=2.0\r\n'Basis'\r\n'Extra'\r\n");
    const std::string install = target + "/inst";
    // The installation record is written under the machine folder of the target installation. It
    // is then cleared, so ReadMediumDescription has to pick that folder itself.
    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(install)));
    const CString key = InstallationKeyOf(u"ProdA");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"Version", u"2.0");
    SetMachineFolder(CString());

    // Installed without a features log: the product keeps no feature list; complete, nothing to do.
    SetupData& data = FreshModel(medium);
    data.targetOverride = CString::FromUtf8(install);
    ASSERT_TRUE(data.ReadMediumDescription());
    ASSERT_EQ(data.products.size(), 1u);
    EXPECT_TRUE(data.products[0].installed);
    EXPECT_FALSE(data.products[0].features);
    // Installed at the medium's version, the product counts as complete (choice 2).
    EXPECT_EQ(data.products[0].choice, 2);
    EXPECT_EQ(GetMachineFolder(), SetupData::MachineFolderOf(CString::FromUtf8(install)))
        << "the record read is the one of the target installation";

    // With a log naming Basis at an older version: Basis is an update, Extra is not installed.
    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(install)));
    // Basis is recorded at 1.9 while the medium carries 2.0. The features log marks Basis as
    // installed; Extra is absent from it.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, key + u"\\Features\\Basis", u"Version", u"1.9");
    WriteFile(InstalledFeaturesLogPath(u"ProdA").ToUtf8(), "<FEATURE>Basis</FEATURE>\r\n");
    SetMachineFolder(CString());
    SetupData& second = FreshModel(medium);
    second.targetOverride = CString::FromUtf8(install);
    ASSERT_TRUE(second.ReadMediumDescription());
    const tProductInfo& p = second.products[0];
    ASSERT_TRUE(p.features);
    EXPECT_TRUE((*p.features)[0].installed);
    EXPECT_TRUE((*p.features)[0].update);
    // An outdated feature is offered as chosen (1), not as complete (2).
    EXPECT_EQ((*p.features)[0].choice, 1);
    EXPECT_FALSE((*p.features)[1].installed);
    EXPECT_TRUE(p.update);
    EXPECT_EQ(p.choice, 1);
    EXPECT_EQ(ProductLabel(p, false), CString(u"Produkt A (Update)"));
    EXPECT_EQ(FeatureLabel((*p.features)[0]), CString(u"Basis (Update)"));
}

// The record of an installation after an update reads "3.0.1" as the setup wrote "3.0.0"; earlier update
// managers wrote "3.01". Either is the same version to the setup: a medium of 3.0.2 is an update over both, one
// of 3.0.1 over neither.
TEST_F(MediumTest, AnUpdatedRecordIsComparedInTheMediumsFormOfTheVersion)
{
    WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\n");
    const std::string install = target + "/inst";
    // Each case is a medium version, the recorded version and whether the medium counts as an
    // update.
    const struct
    {
        const char* medium;
        const char16_t* recorded;
        bool update;
    } cases[] = {
        {"3.0.2", u"3.0.1", true}, {"3.0.2", u"3.01", true},  {"3.0.1", u"3.01", false},
        {"3.0.1", u"3.0.1", false}, {"3.0.2", u"3.02", false}, {"3.1.0", u"3.10", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.medium) + " over " + CString(c.recorded).ToUtf8());
        // Each case rewrites the product so that the feature file and CD.1 carry the same medium
        // version.
        WriteProduct(medium, "A", "ProdA", TwoFeatureInfx(c.medium),
                     std::string("VERSION=") + c.medium + "\r\n'Basis'\r\n'Extra'\r\n");
        // Each record is written under the target's machine folder, which is cleared again before
        // the model is read.
        SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(install)));
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"ProdA"), u"Version", c.recorded);
        SetMachineFolder(CString());
        SetupData& data = FreshModel(medium);
        data.targetOverride = CString::FromUtf8(install);
        ASSERT_TRUE(data.ReadMediumDescription());
        ASSERT_EQ(data.products.size(), 1u);
        EXPECT_TRUE(data.products[0].installed);
        EXPECT_EQ(data.products[0].update, c.update);
    }
}

// An installed, complete product cycles 2 → 0 → 1 → 2. Only the step to 1 reports a repair, and
// the label follows that flag.
TEST(ProductChoiceTest, InstalledCompleteProductCyclesAndShowsRepairOnlyWhileChosen)
{
    tProductInfo p;
    p.displayName = u"Produkt";
    p.installed = true;
    p.choice = 2;
    p.features = std::make_unique<std::vector<tFeatureInfo>>();
    tFeatureInfo fixed;
    fixed.name = u"F";
    fixed.nFixed = 1;
    fixed.installed = true;
    fixed.choice = 2;
    p.features->push_back(fixed);
    EXPECT_EQ(ProductLabel(p, false), CString(u"Produkt (installiert)"));
    // The first toggle's repair flag is overwritten unchecked; only the choice 0 is asserted.
    bool repair = ToggleProduct(p);
    EXPECT_EQ(p.choice, 0);
    repair = ToggleProduct(p);
    EXPECT_EQ(p.choice, 1);
    EXPECT_TRUE(repair);
    EXPECT_EQ(ProductLabel(p, repair), CString(u"Produkt (reparieren)"));
    repair = ToggleProduct(p);
    EXPECT_EQ(p.choice, 2) << "three toggles come back to the first choice";
    EXPECT_EQ(ProductLabel(p, repair), CString(u"Produkt (installiert)"));
    EXPECT_EQ((*p.features)[0].choice, 2) << "a fixed, present feature never follows";
}

TEST(ProductChoiceTest, FeaturesFollowTheProductAndTheProductFollowsItsFeatures)
{
    // Reset clears the shared model so that nothing from earlier tests is chosen.
    SetupData::Reset();
    SetupData& data = SetupData::Get();
    tProductInfo p;
    p.name = u"P";
    // Two features, with only the first on by default; both start unchosen.
    p.features = std::make_unique<std::vector<tFeatureInfo>>(2);
    (*p.features)[0].nDefault = 1;
    (*p.features)[1].nDefault = 0;
    data.products.push_back(std::move(p));
    // The reference stays usable because nothing more is added to the products.
    tProductInfo& prod = data.products[0];
    EXPECT_FALSE(AnythingChosen(data));
    ToggleFeature(prod, 1);
    EXPECT_EQ(prod.choice, 1) << "choosing a feature chooses its product";
    EXPECT_TRUE(AnythingChosen(data));
    ToggleFeature(prod, 1);
    EXPECT_EQ(prod.choice, 0) << "no feature left: the product is not chosen";
    // Choosing the product turns on every feature, including the one that is off by default.
    ToggleProduct(prod, 1);
    EXPECT_EQ((*prod.features)[0].choice, 1);
    EXPECT_EQ((*prod.features)[1].choice, 1);
    // With something chosen, the result passed in comes back unchanged and the order lists product
    // 0.
    EXPECT_EQ(GatherInstallOrder(data, SETUP_NEXT), SETUP_NEXT);
    EXPECT_EQ(data.installOrder, std::vector<int>{0});
    ToggleProduct(prod, 0);
    EXPECT_EQ((*prod.features)[0].choice, 0);
}

// Pages scripted: each returns the next queued result; the trace says which ran.
class ScriptedSteps : public ISetupSteps
{
public:
    std::vector<int> results;
    size_t next = 0;
    // Once the queued results run out, each page cancels, so a short script ends the sequence
    // instead of looping.
    int Take() { return next < results.size() ? results[next++] : SETUP_CANCEL; }
    int ShowInstallationsPage() override { return Take(); }
    int AfterInstallationsPage(int r) override
    {
        // Later pages need a product to install, so leaving the first page always orders product
        // 0.
        SetupData::Get().installOrder = {0};
        return r;
    }
    // When silent, the region step takes no queued result and hands on the result it was given.
    int ChooseRegion(int previous) override { return SetupData::Get().silent ? previous : Take(); }
    int ShowLicensePage() override { return Take(); }
    int ShowTargetDirsPage() override { return Take(); }
    int PrepareAndRun() override { return Take(); }
};

// In the trace each number is a page: 1 installations, 2 region, 3 licence, 4 target folders, 5
// run. A negative number marks a skipped page. The run's result 1 ends the sequence.
TEST(SetupSequenceTest, StepsSkipsAndBack)
{
    SetupData::Reset();
    SetupData& data = SetupData::Get();
    tProductInfo p;
    p.ownInstaller = true;
    data.products.push_back(std::move(p));
    SetupSequence& seq = SetupSequence::Get();

    struct Case
    {
        const char* what;
        bool silent;
        bool debug;
        std::vector<int> results;
        std::vector<int> trace;
    } cases[] = {
        {"all pages", false, false, {SETUP_NEXT, SETUP_NEXT, SETUP_NEXT, SETUP_NEXT, 1}, {1, 2, 3, 4, 5}},
        {"back from the target folders shows the licence again", false, false,
         {SETUP_NEXT, SETUP_NEXT, SETUP_NEXT, SETUP_BACK, SETUP_NEXT, SETUP_NEXT, 1}, {1, 2, 3, 4, 3, 4, 5}},
        {"debug skips the licence, back steps past it", false, true,
         {SETUP_NEXT, SETUP_NEXT, SETUP_BACK, SETUP_NEXT, SETUP_NEXT, 1}, {1, 2, -3, 4, -3, 2, -3, 4, 5}},
        {"back from the run starts again", false, false,
         {SETUP_NEXT, SETUP_NEXT, SETUP_NEXT, SETUP_NEXT, SETUP_BACK, SETUP_CANCEL}, {1, 2, 3, 4, 5, 1}},
        {"silent skips every page", true, false, {1}, {-1, 2, -3, -4, 5}},
        {"silent: back from the run ends instead of running again", true, false, {SETUP_BACK}, {-1, 2, -3, -4, 5}},
        {"cancel ends at once", false, false, {SETUP_NEXT, SETUP_CANCEL}, {1, 2}},
    };
    for (const Case& c : cases) {
        data.silent = c.silent;
        data.debug = c.debug;
        ScriptedSteps steps;
        steps.results = c.results;
        // The shared sequence is reused, so every case starts from the same starting result.
        seq.PageResult = SETUP_NEXT;
        seq.RunPageSequence(steps);
        EXPECT_EQ(seq.trace, c.trace) << c.what;
    }
}

TEST(TargetDirsTest, BaseOffAndOnAgainAndAMovedBase)
{
    SetupData::Reset();
    SetupData& data = SetupData::Get();
    // Three products have target folders below /opt/, and the one named "Installed" is marked
    // installed.
    for (const char16_t* name : {u"A", u"B", u"Installed"}) {
        tProductInfo p;
        p.name = name;
        p.ownInstaller = true;
        p.installed = CString(name) == u"Installed";
        p.relativeTarget = CString(name).MakeLower() + u"\\prog";
        p.targetDir = CString(u"/opt/") + CString(name).MakeLower() + u"/prog";
        data.products.push_back(std::move(p));
    }
    data.installOrder = {0, 1, 2};
    data.baseFolder = u"/opt/";
    CTargetDirsModel model;
    model.Init(data);
    ASSERT_EQ(model.entries.size(), 2u) << "an installed product keeps its folder";
    EXPECT_EQ(model.entries[0], CString(u"a/prog"));

    // With the base off, the entries show full paths.
    model.SetUseBase(false);
    EXPECT_EQ(model.entries[0], CString(u"/opt/a/prog"));
    // B is moved outside the base.
    model.entries[1] = u"/srv/b";
    // Turning the base on again makes A relative to /opt/. B, being outside it, falls back to
    // "b/prog", built from its relative target with forward slashes.
    model.SetUseBase(true);
    EXPECT_EQ(model.entries[0], CString(u"a/prog")) << "below the base: its part below it";
    EXPECT_EQ(model.entries[1], CString(u"b/prog")) << "elsewhere: the product's relative target";

    model.SetUseBase(false);
    model.entries[1] = u"/srv/b";
    // With the base off, entries under the old base move to the new one, so /opt/a/prog becomes
    // /usr/local/a/prog.
    model.ChangeBase(u"/usr/local/");
    EXPECT_EQ(model.entries[0], CString(u"/usr/local/a/prog")) << "moved with the base";
    EXPECT_EQ(model.entries[1], CString(u"/srv/b")) << "neither below the old nor the new base: left";
    // Apply writes the entries back into the products, the base without its trailing slash, the
    // current use-base setting and the given common-files folder.
    model.Apply(data, u"/srv/shared");
    EXPECT_EQ(data.products[0].targetDir, CString(u"/usr/local/a/prog"));
    EXPECT_EQ(data.products[1].targetDir, CString(u"/srv/b"));
    EXPECT_EQ(data.baseFolder, CString(u"/usr/local"));
    EXPECT_FALSE(data.useBaseFolder);
    EXPECT_EQ(data.commonFiles, CString(u"/srv/shared"));
}
