// The package installer: a file-copy update into an installed tree as one change, the checks before anything
// is unpacked, the version rules, and programs and scripts run without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "afx/AfxFileSafe.h"
#include "hollix/RegUtil.h"
#include "hollix/TreeNode.h"
#include "updater/PackageBuilder.h"
#include "updater/PackageInstaller.h"
#include "updater/UpdateCheck.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Collects what the installer reports so the tests can check it afterwards. Rows and results grow
// in step, messages keep every text including questions, and askYesNo answers with the yes field,
// which is false by default, so any question counts as No.
struct Report : InstallReport
{
    std::vector<std::string> rows, results, messages;
    bool yes = false;
    int addRow(const CString& text) override
    {
        // Each row gets an empty result at once, so setResult can write the slot by the number
        // returned here. The first row is 0.
        rows.push_back(text.ToUtf8());
        results.emplace_back();
        return static_cast<int>(rows.size()) - 1;
    }
    // The row must be a number that addRow returned; the vector is indexed with it directly.
    void setResult(int row, const CString& result) override { results[static_cast<size_t>(row)] = result.ToUtf8(); }
    void message(const CString& text, bool) override { messages.push_back(text.ToUtf8()); }
    // The question text is kept with the messages so that tests can search for what was asked, not
    // only for what was told.
    bool askYesNo(const CString& text) override
    {
        messages.push_back(text.ToUtf8());
        return yes;
    }
    // The text is recorded and the retry is always declined.
    bool askRetry(const CString& text) override
    {
        messages.push_back(text.ToUtf8());
        return false;
    }
    // Joins every message with a newline. Tests use it as failure output and search it for a cause
    // such as "Prüfsumme".
    std::string all() const
    {
        std::string s;
        for (const auto& m : messages)
            s += m + "\n";
        return s;
    }
};

// The package description as a tree file. Program files come from the package's Prog folder and
// data from Lib, and Lib's HERST folder lands in the installed maker folder HerstA, as the first
// test checks.
const char* const kInstInfo = "TREE\t1\nN\tInstInfo\n"
                              "L\tCommonLibDirAlias\tHERST\tHerstA\n"
                              "L\tProgDir\tProg\n"
                              "L\tCommonLibDir_NEW\tLib\n"
                              "E\n";

// An installed tree with a record, a download folder, and a file-copy package of version 3.10 for it.
class InstallerTest : public ::testing::Test
{
protected:
    // Builds the old installation: the program and data.ppx below lib/tenvaro, x.dat in the maker
    // folder HerstA, and version 3.05 in the machine settings. It then packs a newer source. One
    // test calls it again per try to start each try from this state.
    void SetUp() override
    {
        root = testsupport::MakeTempDir("inst");
        // Machine settings live below the temporary root, so the version written here and read by
        // RecordedVersion belong to this test alone. TearDown undoes this.
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        target = root + "/tree";
        data = root + "/data/CommonLib/HerstA";
        WriteFile(target / "lib/tenvaro/Tenvaro", "old program");
        WriteFile(target / "lib/tenvaro/data.ppx", "old data");
        WriteFile(data / "x.dat", "old x");
        // 3.05 lies in the index entry's range from 3.00 to below 3.10, so a plain install goes
        // ahead without a question.
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.05");
        product.Name = u"Tenvaro";
        product.TargetDir = CString::FromUtf8(target.string());
        product.version = 3.05;
        // Folders are handed over with a trailing separator, the target as well as each maker data
        // folder.
        folders.targetDir = product.TargetDir + u"/";
        folders.manufacturerData = {CString::FromUtf8(data.string() + "/")};

        const fs::path src = root + "/src";
        WriteFile(src / "instinfo.prd", kInstInfo);
        WriteFile(src / "Prog/lib/tenvaro/Tenvaro", "new program");
        WriteFile(src / "Prog/lib/tenvaro/neu.txt", "new file");
        // Both scripts append to order.log in their working directory. The first test finds the
        // log in the installation folder, and the after-script fails unless neu.txt has already
        // been copied.
        WriteFile(src / "Prog/runmebefore.bat", "echo before >> \"$PWD/order.log\"\n");
        WriteFile(src / "Prog/runmeafter.bat", "echo after >> \"$PWD/order.log\"; test -f lib/tenvaro/neu.txt\n");
        WriteFile(src / "Lib/HERST/x.dat", "new x");
        WriteFile(src / "Lib/Neu/y.dat", "new y");
        Package(src);
    }
    void TearDown() override
    {
        // Drops any rename failure a test injected, so that neither the next test nor this
        // fixture's own reset trips over it.
        AfxResetFileSteps();
        SetMachineFolder(CString());
    }

    // Packs src as the package of an index entry Tenvaro 3.00 → 3.10 whose size and checksum it carries.
    void Package(const fs::path& src, const char* head = nullptr)
    {
        // Offline context. The index entry's update folder, and with it the package path, are
        // derived from the download folder below root.
        UpdateContext ctx;
        ctx.online = false;
        ctx.downloadFolder = CString::FromUtf8(root + "/dl/");
        std::vector<std::unique_ptr<CNode>> nodes;
        // The index as a tree: a top node U whose first child is the update entry Tenvaro 3.00 →
        // 3.10.
        ASSERT_TRUE(TreeItems::ReadFromText(u"TREE\t1\nN\tU\nN\tUpdate\nL\tProductName\tTenvaro\nL\tDisplayName\t"
                                            u"Tenvaro\nL\tMinVersion\t3.00\nL\tNewProductVersion\t3.10\nE\nE\n",
                                            nodes));
        update = CUpdate::read(*nodes[0]->GetChild(0), ctx);
        // The package is built into the update folder, which must exist first.
        fs::create_directories(MapWindowsPath(update->updateFolder).ToUtf8());
        CString error;
        ASSERT_TRUE(buildPackage(CString::FromUtf8(src.string()), update->packagePath(), error)) << error.ToUtf8();
        // head overwrites the first two bytes of the built package, for example "LI" in place of
        // the zip signature. This happens before hashing, so the recorded checksum covers the
        // altered file.
        if (head) {
            std::fstream f(MapWindowsPath(update->packagePath()).ToUtf8(), std::ios::in | std::ios::out | std::ios::binary);
            f.write(head, 2);
        }
        // Size and SHA-256 are taken from the file as it now lies. The index entry then names
        // exactly these bytes, and any later change to the package must fail its check.
        std::string sha;
        ASSERT_TRUE(UpdateCheck::hashFile(update->packagePath(), sha, update->packageBytes));
        update->packageSha256 = CString::FromUtf8(sha);
    }

    // Forwards silent in the options and force as given. With withProduct false no installed
    // product is passed and the installer gets null.
    bool Install(Report& report, bool silent = false, bool force = false, bool withProduct = true)
    {
        InstallOptions options;
        options.silent = silent;
        CPackageInstaller installer(report, options);
        installer.setFolders(folders);
        return installer.installUpdate(*update, force, withProduct ? &product : nullptr);
    }

    CString RecordedVersion()
    {
        CString v;
        // If the value is missing, v stays empty and the comparison with a version fails.
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", v);
        return v;
    }

    // Asserts the state SetUp left: old contents, no new file, version 3.05. It also asserts that
    // no staging entry named with ".pivrel-" remains anywhere in the tree.
    void ExpectOldTree()
    {
        EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "old program");
        EXPECT_EQ(ReadFile(target / "lib/tenvaro/data.ppx"), "old data");
        EXPECT_FALSE(fs::exists(target / "lib/tenvaro/neu.txt"));
        EXPECT_EQ(ReadFile(data / "x.dat"), "old x");
        EXPECT_EQ(RecordedVersion(), u"3.05");
        for (const auto& e : fs::recursive_directory_iterator(target))
            EXPECT_EQ(e.path().filename().string().find(".pivrel-"), std::string::npos) << e.path();
    }

    std::string root;
    fs::path target, data;
    CInstalledProduct product;
    InstallFolders folders;
    std::unique_ptr<CUpdate> update;
};

} // namespace

TEST_F(InstallerTest, FileCopyUpdateReplacesTheFilesRunsItsScriptsAndRecordsTheVersion)
{
    Report report;
    // report.all() is printed on failure so that a refused install shows its cause.
    ASSERT_TRUE(Install(report)) << report.all();
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/neu.txt"), "new file");
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/data.ppx"), "old data"); // not in the package: kept
    // The before-script ran before the copy and the after-script after it, each exactly once, in
    // the installation folder.
    EXPECT_EQ(ReadFile(target / "order.log"), "before\nafter\n");
    EXPECT_EQ(ReadFile(data / "x.dat"), "new x");                            // through the alias HERST → HerstA
    EXPECT_EQ(ReadFile(root + "/data/CommonLib/Neu/y.dat"), "new y");        // a new folder beside the others
    EXPECT_EQ(RecordedVersion(), u"3.10");
    // One update gives one row, and its result is "Erfolg".
    EXPECT_EQ(report.results, std::vector<std::string>{"Erfolg"});
    for (const auto& e : fs::recursive_directory_iterator(root + "/tree"))
        EXPECT_EQ(e.path().filename().string().find(".pivrel-"), std::string::npos) << e.path();
}

TEST_F(InstallerTest, APackageThatIsNotTheOneTheIndexNamesRunsNothingAndChangesNothing)
{
    const std::string package = MapWindowsPath(update->packagePath()).ToUtf8();
    std::string bytes = ReadFile(package);
    // One bit flipped in the middle keeps the size, so only the checksum can tell this file from
    // the indexed one.
    bytes[bytes.size() / 2] ^= 1;
    WriteFile(package, bytes);
    Report report;
    EXPECT_FALSE(Install(report));
    EXPECT_NE(report.all().find("Prüfsumme"), std::string::npos) << report.all();
    EXPECT_EQ(report.results, std::vector<std::string>{"Fehler"});
    // No order.log means even the before-script never ran: the check comes before any script.
    EXPECT_FALSE(fs::exists(target / "order.log"));
    ExpectOldTree();

    // An index entry without checksum is not trusted either.
    update->packageSha256.Empty();
    Report second;
    EXPECT_FALSE(Install(second));
    // A second report, so the search only sees this run's messages.
    EXPECT_NE(second.all().find("keine Prüfsumme"), std::string::npos);
}

TEST_F(InstallerTest, AFailureAtAnyRenameOrInAScriptLeavesTheOldFiles)
{
    // Every rename of the installation made to fail in turn: each run ends with the whole update or none of it.
    int n = 1;
    // Makes the n-th rename fail, for n = 1, 2, …, until a run ends before reaching the n-th
    // rename.
    for (; n < 60; ++n) {
        // Rebuilds tree, version and package so that each try starts from the old installation.
        SetUp();
        AfxResetFileSteps();
        AfxFailFileStep(AfxFileStep::Rename, n);
        Report report;
        const bool ok = Install(report);
        // Fewer than n renames means the failure was never injected. That run must succeed, and
        // the loop ends with n one above the number of renames a full install makes.
        const bool reached = AfxFileStepCount(AfxFileStep::Rename) >= n;
        AfxResetFileSteps();
        if (!reached) {
            EXPECT_TRUE(ok) << report.all();
            break;
        }
        // A failure at a late rename may still leave a finished update. Either way the result is
        // whole: all new files and 3.10, or all old ones and 3.05.
        if (ok) {
            EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program") << n;
            EXPECT_EQ(RecordedVersion(), u"3.10") << n;
        } else {
            SCOPED_TRACE(n);
            ExpectOldTree();
        }
    }
    // n > 8 shows a full install made at least eight renames. n < 60 shows the loop found the end
    // before its limit.
    EXPECT_GT(n, 8) << "the installation renames every file it writes";
    EXPECT_LT(n, 60);

    // A script after the copy that fails puts the old files back.
    SetUp();
    const fs::path src = root + "/src";
    // The after-script is replaced and the package rebuilt, so its checksum matches and only the
    // script's exit status 3 fails the install.
    WriteFile(src / "Prog/runmeafter.bat", "exit 3\n");
    Package(src);
    Report report;
    EXPECT_FALSE(Install(report));
    // The report names the script's exit status.
    EXPECT_NE(report.all().find("Status 3"), std::string::npos) << report.all();
    ExpectOldTree();
}

TEST_F(InstallerTest, VersionRulesForceSilentAndTheUpdaterBuild)
{
    // Installed version equal to the new one: asked, and No leaves it; silent installs; force installs.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.10");
    Report no;
    // Not silent and yes is false, so the version question is answered No and nothing is
    // installed.
    EXPECT_FALSE(Install(no));
    EXPECT_EQ(no.results, std::vector<std::string>{"Version!"});
    // The question names the installed version and the expected range, from MinVersion up to below
    // NewProductVersion, on two lines separated by \r\n.
    EXPECT_NE(no.all().find("Installierte Version: 3.10\r\nUpdate erwartet die Version ab 3.00 und kleiner als 3.10"),
              std::string::npos)
        << no.all();
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "old program");
    Report silent;
    // Silent skips the question and installs even though 3.10 is already recorded.
    EXPECT_TRUE(Install(silent, true)) << silent.all();
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");

    // No installed version at all.
    CRegistry::DeleteValue(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version");
    Report missing;
    // Silent does not help when no version is recorded at all.
    EXPECT_FALSE(Install(missing, true));
    EXPECT_NE(missing.all().find("installierte Version nicht gefunden"), std::string::npos);

    // An update that needs a newer update manager.
    update->MinUpdaterBuild = u"14.00";
    Report build;
    // Even with force, an update that needs a newer updater build is refused.
    EXPECT_FALSE(Install(build, false, true));
    EXPECT_NE(build.all().find("Bitte Pivrel aktualisieren"), std::string::npos);
}

TEST_F(InstallerTest, ARenamedZipGetsItsSignatureBackAndProgramFilesNeedAnInstalledProduct)
{
    // Packs with the first two bytes replaced by "LI". The checksum is taken over that altered
    // file.
    Package(root + "/src", "LI");
    Report report;
    // Without an installed product: the program files are refused, the data folders still get theirs.
    ASSERT_TRUE(Install(report, false, true, false)) << report.all();
    // The installer put the zip signature "PK" back into the downloaded file.
    EXPECT_EQ(ReadFile(MapWindowsPath(update->packagePath()).ToUtf8()).substr(0, 2), "PK");
    EXPECT_NE(report.all().find("keine Programmdateien kopiert"), std::string::npos);
    // Program files stay old without a product, while the data folder got its new x.dat.
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "old program");
    EXPECT_EQ(ReadFile(data / "x.dat"), "new x");
    // The package checks again after its repair (as it was delivered).
    Report again;
    // The file now starts with "PK", not with the "LI" its checksum was taken over, and this
    // install still passes with the product.
    EXPECT_TRUE(Install(again, false, true)) << again.all();
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");
}

TEST_F(InstallerTest, ASetupPackageRunsItsProgramWithArgumentsAsAListNotThroughAShell)
{
    const fs::path src = root + "/setup-src";
    const std::string log = root + "/args.log";
    // The "setup program" is a shell script that writes each argument it receives in brackets, one
    // per line, to args.log.
    WriteFile(src / "Disk1/Setup.exe", "for a in \"$@\"; do echo \"[$a]\" >> '" + log + "'; done\n");
    Package(src);
    // A quoted path with blanks and backslashes, then words that a shell would treat as a command
    // separator, a variable and a command substitution.
    update->FileParams = u"/S \"C:\\Program Files\\x y\" ;touch${IFS}pwned $(id)";
    Report report;
    ASSERT_TRUE(Install(report, false, true)) << report.all();
    // Quotes group the path into one argument and are dropped. ;, ${IFS} and $(id) reach the
    // program as literal text, four arguments in all.
    EXPECT_EQ(ReadFile(log), "[/S]\n[C:\\Program Files\\x y]\n[;touch${IFS}pwned]\n[$(id)]\n");
    // No command from the parameters ran: no file of that name appears in the download folder.
    EXPECT_FALSE(fs::exists(root + "/dl/pwned"));

    CString error;
    // A program that does not exist is reported as a failure, with its text in error.
    EXPECT_FALSE(runProgram(CString::FromUtf8(root + "/none"), CString(), CString(), error));
}

TEST_F(InstallerTest, APackageSwappedOrRewrittenAfterItsCheckIsNotWhatGetsInstalled)
{
    // Another package of the same layout that the index does not name.
    const fs::path evilSrc = root + "/evil-src";
    WriteFile(evilSrc / "instinfo.prd", kInstInfo);
    WriteFile(evilSrc / "Prog/lib/tenvaro/Tenvaro", "evil program");
    const std::string evil = root + "/evil.zip";
    CString error;
    // A package that builds correctly but is not the one the index entry names.
    ASSERT_TRUE(buildPackage(CString::FromUtf8(evilSrc.string()), CString::FromUtf8(evil), error));

    // Someone who can write the download folder acts between the check and the unpacking (the progress range
    // is set right before the files are written).
    struct SwapReport : Report
    {
        std::function<void()> swap;
        // Runs the swap only the first time progressRange is called, then clears it, so the test
        // can see afterwards that it ran.
        void progressRange(uint64_t) override
        {
            if (swap)
                swap();
            swap = nullptr;
        }
    };
    const std::string package = MapWindowsPath(update->packagePath()).ToUtf8();
    struct Case
    {
        const char* name;
        bool otherOwner; // the download belongs to another user, who may rewrite it in place
        std::function<void()> act;
    };
    // "renamed over" replaces the directory entry with a new file. "rewritten in place" keeps the
    // same file and overwrites its bytes without truncating.
    const std::vector<Case> cases = {
        {"renamed over", false, [&] { fs::copy_file(evil, package + ".new"); fs::rename(package + ".new", package); }},
        {"rewritten in place", true, [&] { std::ofstream(package, std::ios::binary | std::ios::in) << ReadFile(evil); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the genuine package, since the previous case left the other one in
        // its place.
        Package(root + "/src");
        ::chmod(MapWindowsPath(update->packagePath()).ToUtf8().c_str(), c.otherOwner ? 0666 : 0644);
        // Only root can give the file to another user; otherwise the case differs from the first
        // only in its mode.
        if (c.otherOwner && ::geteuid() == 0) {
            ASSERT_EQ(::chown(package.c_str(), 12345, 12345), 0);
        }
        // Resets the files and version the previous case changed.
        WriteFile(target / "lib/tenvaro/Tenvaro", "old program");
        fs::remove(target / "lib/tenvaro/neu.txt");
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.05");
        SwapReport report;
        report.swap = c.act;
        // The install succeeds, and what it installs is the checked package, not the swapped one.
        ASSERT_TRUE(Install(report)) << report.all();
        EXPECT_FALSE(report.swap) << "the package was not swapped";
        // Prefix comparison: an in-place rewrite leaves the tail of a longer original behind, yet
        // the file on disk now begins with the other package.
        EXPECT_EQ(ReadFile(package).substr(0, fs::file_size(evil)), ReadFile(evil));
        // The installed files still come from the genuine package, so what was unpacked is what
        // was checked.
        EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");
        EXPECT_EQ(ReadFile(target / "lib/tenvaro/neu.txt"), "new file");
    }
}

TEST_F(InstallerTest, ProgramsStayProgramsAndAReplacedFileKeepsItsMode)
{
    const fs::path src = root + "/src";
    // A new program file with mode 0740, owner rwx plus group read.
    WriteFile(src / "Prog/lib/tenvaro/tool", "#!/bin/sh\necho tool\n");
    fs::permissions(src / "Prog/lib/tenvaro/tool", fs::perms::owner_all | fs::perms::group_read);
    // The files the package replaces get modes that differ from the package's own, 0750 and 0600.
    fs::permissions(target / "lib/tenvaro/Tenvaro", fs::perms(0750));
    fs::permissions(target / "lib/tenvaro/data.ppx", fs::perms(0600));
    WriteFile(src / "Prog/lib/tenvaro/data.ppx", "new data");
    Package(src);
    Report report;
    ASSERT_TRUE(Install(report)) << report.all();
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");
    // A replaced file keeps the mode of the file it replaces, not the one the package carries.
    EXPECT_EQ(fs::status(target / "lib/tenvaro/Tenvaro").permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(fs::status(target / "lib/tenvaro/data.ppx").permissions() & fs::perms::all, fs::perms(0600));
    // A new program stays executable, while a new plain file gets no execute bit.
    EXPECT_NE(fs::status(target / "lib/tenvaro/tool").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(target / "lib/tenvaro/neu.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallerTest, ACatalogueUpdateLandsInTheMakersFolderBelowTheCatalogueFolderThroughTheRealFolders)
{
    // The catalogue folder as the machine names it; HerstA is a maker's folder already there.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CRegUtil::getEnvKeyName(false), u"CommonLib",
                           CString::FromUtf8(root + "/data/CommonLib"));
    // A second, empty maker folder beside HerstA.
    fs::create_directories(root + "/data/CommonLib/Zeta");
    // Each subfolder of the catalogue folder becomes a maker data folder with a trailing slash,
    // here Zeta before HerstA.
    const InstallFolders real = installFoldersOf(&product);
    ASSERT_EQ(real.manufacturerData.size(), 2u);
    EXPECT_EQ(real.manufacturerData[0], CString::FromUtf8(root + "/data/CommonLib/Zeta/"));
    EXPECT_EQ(real.manufacturerData[1], CString::FromUtf8(root + "/data/CommonLib/HerstA/"));
    Report report;
    InstallOptions options;
    // No setFolders: the installer works out the folders from the product and the settings.
    CPackageInstaller installer(report, options);
    ASSERT_TRUE(installer.installUpdate(*update, false, &product)) << report.all();
    EXPECT_EQ(ReadFile(data / "x.dat"), "new x");
    EXPECT_EQ(ReadFile(root + "/data/CommonLib/Neu/y.dat"), "new y");
    // Nothing lands one level up in data; HERST and Neu are resolved below CommonLib.
    EXPECT_FALSE(fs::exists(root + "/data/HerstA"));
    EXPECT_FALSE(fs::exists(root + "/data/Neu"));
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(RecordedVersion(), u"3.10");
}

TEST_F(InstallerTest, ADescriptionWithMoreEntriesThanAnyUpdateNeedsIsRefusedAtOnce)
{
    const fs::path src = root + "/src";
    std::string info = "TREE\t1\nN\tInstInfo\n";
    // 200000 identical lines, far above the limit of 10000 that the message names.
    for (int i = 0; i < 200000; ++i)
        info += "L\tProgDir\tProg\n";
    WriteFile(src / "instinfo.prd", info + "E\n");
    Package(src);
    Report report;
    EXPECT_FALSE(Install(report));
    // The output is cut to 300 characters, since the report may be long.
    EXPECT_NE(report.all().find("mehr als 10000 Einträge"), std::string::npos) << report.all().substr(0, 300);
    ExpectOldTree();
    // Many entries below the limit for one folder share its staging folder: no file runs out.
    info = "TREE\t1\nN\tInstInfo\n";
    // 5000 entries below the limit, all naming the same folder Prog, share one staging folder.
    for (int i = 0; i < 5000; ++i)
        info += "L\tProgDir\tProg\n";
    WriteFile(src / "instinfo.prd", info + "E\n");
    Package(src);
    Report many;
    EXPECT_TRUE(Install(many)) << many.all().substr(0, 300);
    EXPECT_EQ(ReadFile(target / "lib/tenvaro/Tenvaro"), "new program");
}

// An update records its version in the form the installation recorded its own: "3.0.0" becomes "3.0.1", not the
// index's or the hotfix name's "3.01", so that the setup and the update manager compare one form. A record in
// the index's form stays in it.
TEST_F(InstallerTest, AnUpdateRecordsItsVersionInTheFormOfTheInstalledOne)
{
    // Installed form → recorded form for the update 3.00 → 3.10: dotted versions become 3.1.0,
    // while the index form 3.05 becomes 3.10.
    const struct
    {
        const char16_t* installed;
        const char16_t* recorded;
    } cases[] = {{u"3.0.0", u"3.1.0"}, {u"3.0.5", u"3.1.0"}, {u"3.05", u"3.10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.installed).ToUtf8());
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", c.installed);
        Report report;
        ASSERT_TRUE(Install(report)) << report.all();
        EXPECT_EQ(RecordedVersion(), CString(c.recorded));
    }

    // The hotfix Tenvaro_300_301 on an installation of 3.0.0, and the one after it.
    std::string priv, pub;
    // A fresh key pair. Each hotfix is signed with the private key and checked with the public
    // one.
    ASSERT_TRUE(UpdateCheck::generateKey(priv, pub));
    const std::string downloads = root + "/hotfix-dl";
    fs::create_directories(downloads);
    ::chmod(downloads.c_str(), 0700);
    // The record names the installation folder for the hotfix runs below.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"TargetDir",
                           CString::FromUtf8(target.string()));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.0.0");
    // The names carry their from and to versions. The second hotfix applies on the 3.0.1 the first
    // one recorded, and records 3.0.2.
    for (const auto& [name, recorded] : {std::pair<std::string, const char16_t*>{"Tenvaro_300_301.pivrel", u"3.0.1"},
                                         {"Tenvaro_301_302.pivrel", u"3.0.2"}}) {
        SCOPED_TRACE(name);
        const std::string hotfix = root + "/given/" + name;
        fs::create_directories(root + "/given");
        CString error;
        ASSERT_TRUE(buildPackage(CString::FromUtf8(root + "/src"), CString::FromUtf8(hotfix), error)) << error.ToUtf8();
        std::string sig;
        ASSERT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(hotfix), priv, sig));
        // The signature lies beside the package, with .sig appended to its name.
        WriteFile(hotfix + ".sig", sig);
        Report report;
        InstallOptions options;
        options.silent = true;
        CPackageInstaller installer(report, options);
        installer.setFolders(folders);
        ASSERT_TRUE(installer.installHotfix(CString::FromUtf8(hotfix), CString::FromUtf8(downloads + "/"),
                                            CString::FromUtf8(pub)))
            << report.all();
        EXPECT_EQ(RecordedVersion(), CString(recorded));
    }
    // Told in that form too: the question about a version the update does not expect.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"2.9.0");
    Report asked;
    EXPECT_FALSE(Install(asked));
    // The range is told in the dotted form of the installed version, not as 3.00 and 3.10.
    EXPECT_NE(asked.all().find("Installierte Version: 2.9.0\r\nUpdate erwartet die Version ab 3.0.0 und kleiner als "
                               "3.1.0"),
              std::string::npos)
        << asked.all();
}

// A package the installer cannot install is refused with its cause, never with a bare "Fehler".
TEST_F(InstallerTest, ARefusedPackageNamesItsCause)
{
    // Per case: what the package holds, an optional change to the fixture made after packing, and
    // the text the refusal must contain.
    const struct
    {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<void()> prepare;
        const char* says;
    } cases[] = {
        {"plain files without a description",
         [](const fs::path& src) { WriteFile(src / "lib/tenvaro/Stand.txt", "neu"); }, nullptr,
         "weder die Beschreibung instinfo.prd"},
        {"a description that is no tree file",
         [](const fs::path& src) {
             WriteFile(src / "instinfo.prd", "ProgDir=Prog\n");
             WriteFile(src / "Prog/lib/tenvaro/Stand.txt", "neu");
         },
         nullptr, "instinfo.prd ist keine lesbare Baumdatei"},
        {"an installation folder that is gone",
         [](const fs::path& src) {
             WriteFile(src / "instinfo.prd", "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n");
             WriteFile(src / "Prog/lib/tenvaro/Stand.txt", "neu");
         },
         [this] { folders.targetDir = CString::FromUtf8(root + "/weg/"); }, "der Installationsordner"},
    };
    // folders is restored before each case, since the last case changes it.
    const InstallFolders kept = folders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folders = kept;
        const fs::path src = root + "/refused";
        // Each case builds its source in an emptied folder, so no file of an earlier case is
        // packed.
        fs::remove_all(src);
        c.make(src);
        Package(src);
        if (c.prepare)
            c.prepare();
        Report report;
        EXPECT_FALSE(Install(report));
        // The row still ends in "Fehler", but the messages must name the cause.
        EXPECT_EQ(report.results, std::vector<std::string>{"Fehler"});
        EXPECT_NE(report.all().find(c.says), std::string::npos) << report.all();
        ExpectOldTree();
    }
}
