// The installation run: regions, licence file, the installers' command lines, refused folders and the worker
// with its stop request.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "TestHome.h"
#include "hollix/RegUtil.h"
#include "setup/SetupData.h"
#include "setup/SetupRun.h"
#include "setup/SetupSequence.h"
#include "win32/PathUtil.h"
#include "win32/PromptService.h"
#include "win32/Registry.h"

using namespace setuptest;
namespace fs = std::filesystem;

namespace {

tProductInfo OwnInstallerProduct(const CString& name, const CString& folder)
{
    tProductInfo p;
    p.name = name;
    p.displayName = name;
    p.folderName = PathFileNameOf(folder);
    p.folder = folder + u"/";
    p.installerPath = folder + u"/Setup";
    p.ownInstaller = true;
    return p;
}

std::vector<tRegionInfo> Regions(std::initializer_list<const char16_t*> codes)
{
    std::vector<tRegionInfo> out;
    for (const char16_t* c : codes)
        out.push_back(tRegionInfo{c, c, c});
    return out;
}

} // namespace

class RunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        medium = testsupport::MakeTempDir("medium");
        WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\n");
        FreshModel(medium);
        SetMachineFolder(CString::FromUtf8(testsupport::MakeTempDir("machine")));
    }
    void TearDown() override { SetMachineFolder(CString()); }
    std::string medium;
};

TEST_F(RunTest, RegionsOfferedAndTheDefaultFromRegistryNationAndLanguage)
{
    SetupData& data = SetupData::Get();
    tProductInfo a = OwnInstallerProduct(u"A", CString::FromUtf8(medium + "/A"));
    a.regions = std::make_unique<std::vector<tRegionInfo>>(Regions({u"DEU", u"OES"}));
    tProductInfo b = OwnInstallerProduct(u"B", CString::FromUtf8(medium + "/B"));
    b.regions = std::make_unique<std::vector<tRegionInfo>>(Regions({u"deu"}));
    data.products.push_back(std::move(a));
    data.products.push_back(std::move(b));
    data.installOrder = {0, 1};
    auto offered = OfferedRegions(data);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].code, CString(u"DEU"));

    data.installOrder = {0};
    offered = OfferedRegions(data);
    EXPECT_EQ(DefaultRegion(data, offered, u"AUT"), CString(u"OES")) << "a user in Austria";
    EXPECT_EQ(DefaultRegion(data, offered, u"FRA"), CString(u"DEU")) << "no match: from the language DE";
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"Region", u"OES");
    EXPECT_EQ(DefaultRegion(data, offered, u"FRA"), CString(u"OES")) << "the recorded region first";

    // "Regions" of Setup.inf wins over the products' lists.
    WriteSetupInf(medium, "[Ambrel]\nManufacturer=Zanvik GmbH\nRegions=DEU,CHE\n");
    offered = OfferedRegions(data);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].code, CString(u"CHE"));
    EXPECT_EQ(offered[1].displayText, CString(u"Region ") + offered[1].name);

    setenv("LANG", "de_AT.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(UserNationIso3(), CString(u"AUT"));
}

TEST_F(RunTest, LicenceFromTheEulaFolderElseBesideAnInstaller)
{
    SetupData& data = SetupData::Get();
    data.products.push_back(OwnInstallerProduct(u"A", CString::FromUtf8(medium + "/A")));
    data.installOrder = {0};
    EXPECT_TRUE(LicenseFilePath(data).IsEmpty()) << "no licence anywhere: the page shows an empty text";
    WriteFile(medium + "/A/lizenz.txt", "Produktlizenz \xE4");
    EXPECT_EQ(ReadCp1252TextFile(LicenseFilePath(data)), CString(u"Produktlizenz ä"));
    WriteFile(medium + "/Setup/EULA/License_DE.txt", "Medium");
    EXPECT_EQ(ReadCp1252TextFile(LicenseFilePath(data)), CString(u"Medium"));
}

TEST_F(RunTest, CommandLineOfAnOwnInstaller)
{
    SetupData& data = SetupData::Get();
    data.debug = true;
    data.params = u"A::Gen=1;Other::x";
    tPackageInfo package;
    package.params = u"a::Pkg=2";
    data.packages.push_back(package);
    data.selectedPackage = 0;
    tProductInfo a = OwnInstallerProduct(u"A", CString::FromUtf8(medium + "/A"));
    a.targetDir = u"/opt/a b";
    a.features = std::make_unique<std::vector<tFeatureInfo>>(2);
    (*a.features)[0].name = u"Basis";
    (*a.features)[0].choice = 2;
    (*a.features)[1].name = u"Extra";
    (*a.features)[1].choice = 0;
    data.products.push_back(std::move(a));
    tProductInfo b;
    b.name = u"B";
    b.folderName = u"Other";
    b.installerParams = u"/keep";
    data.products.push_back(std::move(b));
    data.installOrder = {0, 1};
    WriteFile(medium + "/A/0x407.ini", "");
    // Another user's folder (or file) under the list's usual name takes nothing from the choice: the list is a
    // private file of a name of its own.
    const std::string tmp = testsupport::MakeTempDir("tmp");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    fs::create_directories(tmp + "/A.lst");
    CString refused;
    ASSERT_TRUE(SetupRun::Get().BuildCommandLines(refused)) << refused.ToUtf8();
    ::unsetenv("TMPDIR");
    const tProductInfo& built = data.products[0];
    const CString list = SetupRun::Get().FeatureListPath(built);
    ASSERT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.Find(CString::FromUtf8(tmp + "/A.lst.~")), 0) << list.ToUtf8();
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(list.ToUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "read by nobody else";
    EXPECT_EQ(built.installerParams,
              CString(u"/z\"debug;silent;TargetDir:/opt/a b;Pkg=2;Gen=1;SelectedFeatures:") + list + u"\" /L1031");
    std::ifstream in(list.ToUtf8(), std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "'Basis'\r\n");
    EXPECT_EQ(data.products[1].installerParams, CString(u"x")) << "no own installer: its parameters as given";
    // One argument, no shell.
    auto args = SetupRun::InstallerArguments(built);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], built.installerParams.ToUtf8());

    // Without a "0x*.ini" no language part.
    fs::remove(medium + "/A/0x407.ini");
    data.debug = false;
    ASSERT_TRUE(SetupRun::Get().BuildCommandLines(refused));
    EXPECT_EQ(data.products[0].installerParams.Find(u" /L"), -1);
    EXPECT_EQ(data.products[0].installerParams.Find(u"/z\"silent;"), 0);
}

TEST_F(RunTest, FoldersAndParametersThatCouldChangeTheCommandAreRefused)
{
    SetupData& data = SetupData::Get();
    tProductInfo a = OwnInstallerProduct(u"A", CString::FromUtf8(medium + "/A"));
    data.products.push_back(std::move(a));
    data.installOrder = {0};
    for (const char16_t* bad : {u"/opt/x\";rm -rf /;\"", u"/opt/x\ny"}) {
        data.products[0].targetDir = bad;
        CString refused;
        EXPECT_FALSE(SetupRun::Get().BuildCommandLines(refused));
        EXPECT_EQ(refused, CString(bad));
    }
    data.products[0].targetDir = u"/opt/ok";
    data.params = u"A::x\"y";
    CString refused;
    EXPECT_FALSE(SetupRun::Get().BuildCommandLines(refused)) << "a parameter from the medium with a quote";

    // The whole step: the message, and back to the first page.
    data.params.Empty();
    data.baseFolder = u"/tmp/evil\"folder";
    CPromptScript script;
    script.Answer(IDOK, u"Anführungszeichen");
    EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_BACK);
    EXPECT_TRUE(script.Unexpected().empty());

    // A writable base with a product folder holding a line break: refused before anything is written there.
    const std::string base = testsupport::MakeTempDir("base");
    data.baseFolder = CString::FromUtf8(base);
    data.useBaseFolder = true;
    data.region = u"DEU";
    data.products[0].targetDir = u"x";
    data.products[0].relativeTarget = u"evil\nname";
    script.Answer(IDOK, u"Zeilenumbruch");
    EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_BACK);
    EXPECT_TRUE(script.Unexpected().empty());
    EXPECT_TRUE(fs::is_empty(base)) << "no record was written for the refused folder";
}

// A target folder with a link where the installation writes (planted to send the print masks or the machine's
// registry with the update key into another user's folder) is refused before the record's first value is
// written; so is, for root, a target folder that other users may change.
TEST_F(RunTest, ATargetFolderWithLinksOrThatOthersMayChangeIsRefused)
{
    SetupData& data = SetupData::Get();
    tProductInfo a = OwnInstallerProduct(u"Tenvaro", CString::FromUtf8(medium + "/Tenvaro"));
    WriteFile(medium + "/Tenvaro/Files/Druckvorlagen/lib/tenvaro/PrintLayouts/LV.prx", "x");
    WriteFile(medium + "/Tenvaro/Files/Programm/lib/tenvaro/Tenvaro", "x");
    data.products.push_back(std::move(a));
    data.installOrder = {0};
    data.region = u"DEU";
    data.useBaseFolder = false;
    const std::string elsewhere = testsupport::MakeTempDir("fremd");
    struct Case
    {
        const char* what;
        const char* link; // planted below the target
        const char16_t* says;
    } cases[] = {
        {"print layouts", "lib/tenvaro/PrintLayouts", u"ist ein Verweis"},
        {"machine registry", "lib/tenvaro/machine/registry", u"ist ein Verweis"},
        {"the program folder", "lib", u"ist ein Verweis"},
    };
    for (const Case& c : cases) {
        const std::string target = testsupport::MakeTempDir("ziel");
        const fs::path link = fs::path(target) / c.link;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(elsewhere, link);
        data.baseFolder = CString::FromUtf8(target);
        data.products[0].targetDir = CString::FromUtf8(target);
        CPromptScript script;
        script.Answer(IDOK, c.says);
        EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_BACK) << c.what;
        EXPECT_TRUE(script.Unexpected().empty()) << c.what;
        ASSERT_EQ(script.Texts().size(), 1u) << c.what;
        EXPECT_NE(script.Texts()[0].Find(CString::FromUtf8(link.string())), -1) << script.Texts()[0].ToUtf8();
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what << ": nothing written through the link";
    }
    // A real folder is taken.
    const std::string clean = testsupport::MakeTempDir("ziel");
    data.baseFolder = CString::FromUtf8(clean);
    data.products[0].targetDir = CString::FromUtf8(clean + "/tenvaro");
    {
        CPromptScript script;
        EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_NEXT);
        EXPECT_EQ(script.Count(), 0u);
    }

    if (::geteuid() != 0)
        GTEST_SKIP() << "the rule for folders others may change holds for root";
    for (const mode_t mode : {0777, 0775, 01777}) {
        const std::string target = testsupport::MakeTempDir("offen");
        ::chmod(target.c_str(), mode);
        data.baseFolder = CString::FromUtf8(target);
        data.products[0].targetDir = CString::FromUtf8(target);
        CPromptScript script;
        script.Answer(IDOK, u"von anderen Benutzern geändert werden");
        EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_BACK) << std::oct << mode;
        EXPECT_TRUE(script.Unexpected().empty());
        EXPECT_TRUE(fs::is_empty(target)) << "no record written";
        // Below such a folder too.
        data.products[0].targetDir = CString::FromUtf8(target + "/tenvaro");
        script.Answer(IDOK, u"von anderen Benutzern geändert werden");
        EXPECT_EQ(SetupRun::Get().PrepareRun(), mode & S_ISVTX ? SETUP_NEXT : SETUP_BACK) << std::oct << mode;
        script.Clear();
    }
    // A folder of another user, even one only they may write.
    const std::string theirs = testsupport::MakeTempDir("fremder");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    data.baseFolder = CString::FromUtf8(theirs);
    data.products[0].targetDir = CString::FromUtf8(theirs);
    CPromptScript script;
    script.Answer(IDOK, u"gehört nicht root");
    EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_BACK);
    EXPECT_TRUE(script.Unexpected().empty());
}

TEST_F(RunTest, UnwritableBaseFolderSendsBack)
{
    // Root writes everywhere: as root the setup runs as another user, for whom the folder is as closed as for
    // anyone who does not own it.
    const std::string ro = testsupport::MakeTempDir("ro");
    ::chmod(ro.c_str(), 0555);
    const int rc = testsupport::RunAsOtherUser(
        [&] {
            SetupData& data = SetupData::Get();
            data.baseFolder = CString::FromUtf8(ro + "/sub");
            CPromptScript script;
            script.Answer(IDOK, u"schreibgeschützt");
            if (SetupRun::Get().PrepareRun() != SETUP_BACK)
                return 1;
            return script.Unexpected().empty() ? 0 : 2;
        },
        ro);
    ::chmod(ro.c_str(), 0755);
    EXPECT_EQ(rc, 0) << "1: the setup went on, 2: another question than the folder's";
}

// A relative target folder (as given on a silent setup's command line, or typed as the base folder) is named as
// the cause, never taken for a drive that is write-protected.
TEST_F(RunTest, ARelativeTargetFolderIsNamedAsTheCause)
{
    SetupData& data = SetupData::Get();
    struct Case
    {
        const char16_t* override;
        const char16_t* base;
        bool silent;
        const char16_t* named;
    } cases[] = {
        {u"rel/inst", u"rel", true, u"Der Zielordner 'rel/inst' ist kein absoluter Pfad"},
        {u"", u"rel", false, u"Der Zielordner 'rel' ist kein absoluter Pfad"},
    };
    for (const Case& c : cases) {
        data.targetOverride = c.override;
        data.baseFolder = c.base;
        data.silent = c.silent;
        CPromptScript script;
        script.Answer(IDOK, c.named);
        EXPECT_EQ(SetupRun::Get().PrepareRun(), SETUP_BACK) << CString(c.named).ToUtf8();
        EXPECT_TRUE(script.Unexpected().empty()) << CString(c.named).ToUtf8();
    }
    data.targetOverride.Empty();
    data.silent = false;
}

namespace {

template <typename F>
bool WaitUntil(F condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A stand-in installer: a script that records its arguments, waits as long as told, and records the product.
void WriteInstaller(const std::string& folder, const std::string& body)
{
    WriteFile(folder + "/Setup", "#!/bin/sh\n" + body + "\n");
    ::chmod((folder + "/Setup").c_str(), 0755);
}

// Waits for the worker's end, within a limit generous for a busy machine.
void WaitFinished(const SetupRunState& state)
{
    WaitUntil([&] { return state.finished.load(); });
}

} // namespace

TEST_F(RunTest, WorkerRunsTheInstallersAndReportsProgress)
{
    SetupData& data = SetupData::Get();
    SetupRun& run = SetupRun::Get();
    // Empty order: the worker ends at once, complete.
    run.StartInstallThread();
    WaitFinished(run.state);
    run.Join();
    EXPECT_TRUE(run.state.finished.load());
    EXPECT_FALSE(run.state.aborted.load());
    EXPECT_EQ(run.state.currentIndex.load(), -1);

    // An installer that records the product: it is installed afterwards. Its one argument arrives whole.
    const std::string folder = medium + "/A";
    const std::string argsFile = medium + "/args.txt";
    WriteInstaller(folder, "printf '%s|' \"$@\" > '" + argsFile + "'\n" + "mkdir -p '" +
                               GetMachineFolder().ToUtf8() + "/registry'\nexit 0");
    tProductInfo a = OwnInstallerProduct(u"A", CString::FromUtf8(folder));
    a.displayName = u"Produkt A";
    a.installerParams = u"/z\"silent;TargetDir:/x y;Name:$(echo no)\"";
    data.products.push_back(std::move(a));
    data.installOrder = {0};
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"A"), u"Version", u"1");
    run.StartInstallThread();
    WaitFinished(run.state);
    run.Join();
    EXPECT_FALSE(run.state.aborted.load());
    EXPECT_EQ(run.state.progress.load(), 100);
    std::ifstream in(argsFile);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(args, "/z\"silent;TargetDir:/x y;Name:$(echo no)\"|") << "one argument, nothing expanded";
}

TEST_F(RunTest, ALastProductThatDidNotFinishAbortsAndTheStopRequestEndsTheWait)
{
    SetupData& data = SetupData::Get();
    SetupRun& run = SetupRun::Get();
    const std::string folder = medium + "/A";
    WriteInstaller(folder, "exit 3");
    data.products.push_back(OwnInstallerProduct(u"NeverInstalled", CString::FromUtf8(folder)));
    data.installOrder = {0};
    run.StartInstallThread();
    WaitFinished(run.state);
    run.Join();
    EXPECT_TRUE(run.state.aborted.load()) << "the last product did not finish: aborted without asking";

    // A long installer and a stop request: the worker ends after its current check, while the installer goes on
    // (it runs until the test lets it end).
    const std::string started = medium + "/started", release = medium + "/release", ended = medium + "/ended";
    WriteInstaller(folder, ": > '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n: > '" +
                               ended + "'");
    run.StartInstallThread();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(started); }));
    EXPECT_FALSE(run.state.finished.load());
    run.state.stopRequest = true;
    EXPECT_TRUE(WaitUntil([&] { return run.state.finished.load(); }));
    run.Join();
    EXPECT_TRUE(run.state.finished.load());
    EXPECT_TRUE(run.state.aborted.load());
    EXPECT_FALSE(fs::exists(ended)) << "the worker waited for the installer's end";
    WriteFile(release, "");
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(ended); })) << "the installer ends once released";
}

// What the installer says on its error output (here that a folder got no menu entry) reaches the user before the
// wizard closes; a silent run leaves it on the error output, asking nobody.
TEST_F(RunTest, TheInstallersMessagesAreShownBeforeTheWizardCloses)
{
    SetupData& data = SetupData::Get();
    SetupRun& run = SetupRun::Get();
    const std::string folder = medium + "/A";
    WriteInstaller(folder, "echo 'Setup: ohne Menüeintrag installiert' >&2\nmkdir -p '" +
                               GetMachineFolder().ToUtf8() + "/registry'\nexit 0");
    tProductInfo a = OwnInstallerProduct(u"A", CString::FromUtf8(folder));
    a.displayName = u"Produkt A";
    data.products.push_back(std::move(a));
    data.installOrder = {0};
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"A"), u"Version", u"1");
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        data.silent = silent;
        CPromptScript script;
        run.StartInstallThread();
        WaitFinished(run.state);
        run.Join();
        EXPECT_FALSE(run.state.aborted.load());
        if (silent) {
            EXPECT_EQ(script.Count(), 0u);
        } else {
            ASSERT_EQ(script.Count(), 1u);
            EXPECT_EQ(script.Texts()[0],
                      CString(u"Das Installationsprogramm für 'Produkt A' meldet:\n\nSetup: ohne Menüeintrag installiert"));
        }
    }
    data.silent = false;
}
