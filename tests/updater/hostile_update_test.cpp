// The update manager without its window against a loopback HTTPS update server that hands it what an attacker
// could: an older package, a renamed hotfix, an alias and a product name that leave their folders, a redirect to
// plain http, links at the names downloads are written under, a download folder others can write, a pipe in a
// package's place. Each is refused with its message and a non-zero exit, and nothing outside the installation
// changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "updater/InstanceChecker.h"
#include "updater/PackageBuilder.h"
#include "updater/PivrelStart.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateModel.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class Server : public testsupport::ScriptServer
{
public:
    Server(const std::string& root, const std::string& cert = std::string(), const std::string& key = std::string())
        : ScriptServer(cert.empty() ? std::vector<std::string>{Script(), root, "0"}
                                    : std::vector<std::string>{Script(), root, "0", cert, key})
    {
    }

private:
    static std::string Script() { return testsupport::SourceDir() + "/tests/updater/ui/fixtures/serve_slow.py"; }
};

// Every file below a folder with its bytes (a link as "-> target").
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        if (it->is_symlink(ec))
            files[name] = "-> " + fs::read_symlink(it->path(), ec).string();
        else if (it->is_regular_file(ec))
            files[name] = ReadFile(it->path());
        else
            files[name] = "<folder>";
    }
    return files;
}

class HostileUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* n : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(n);
        root = testsupport::MakeTempDir("hostile");
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        tree = root + "/tree";
        site = root + "/site";
        downloads = root + "/Pivrel";
        ASSERT_TRUE(UpdateCheck::generateKey(priv, pub));
        std::string out;
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                 "-addext subjectAltName=IP:127.0.0.1 -keyout '" + root + "/key.pem' -out '" + root +
                                 "/cert.pem' 2>&1";
        haveCertificate = testsupport::RunCommand(make, out) == 0;
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                               CString::FromUtf8(pub));
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"CaFile", CString::FromUtf8(root + "/cert.pem"));
        fs::create_directories(root + "/CommonLib/HerstA");
        WriteFile(root + "/outside/victim", "victim");
    }
    void TearDown() override { SetMachineFolder(CString()); }

    // The installation as it was: Tenvaro 3.05, its record, nothing downloaded.
    void Reset()
    {
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        fs::remove_all(tree);
        WriteFile(tree / "lib/tenvaro/Tenvaro", "old program");
        const CString key = CString(InstallationsKey) + u"Tenvaro";
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"Version", u"3.05");
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"TargetDir", CString::FromUtf8(tree.string()));
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        ::chmod(downloads.c_str(), 0755);
        fs::remove_all(site);
    }

    void Sign(const fs::path& file)
    {
        std::string sig;
        ASSERT_TRUE(UpdateCheck::sign(ReadFile(file), priv, sig));
        WriteFile(file.string() + ".sig", sig);
    }

    // A package of src's files (instinfo.prd given, the program file "new program" below "Prog").
    void Build(const fs::path& package, const std::string& instinfo = "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n",
               const std::function<void(const fs::path&)>& more = nullptr)
    {
        const fs::path src = root + "/src";
        fs::remove_all(src);
        WriteFile(src / "instinfo.prd", instinfo);
        WriteFile(src / "Prog/lib/tenvaro/Tenvaro", "new program");
        if (more)
            more(src);
        fs::create_directories(package.parent_path());
        fs::remove(package);
        CString error;
        ASSERT_TRUE(buildPackage(CString::FromUtf8(src.string()), CString::FromUtf8(package.string()), error))
            << error.ToUtf8();
    }

    // The server list, the own index (nothing newer) and an index of updates, each "L\t..." lines of one update
    // (its package's size and checksum added when it names one below the site).
    void Publish(int port, const std::vector<std::pair<std::string, fs::path>>& updates)
    {
        const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/";
        WriteFile(site / "serverlist.inf", "TREE\t1\nN\tServers\nN\tMANUFACTURER\nL\tName\tZanvik GmbH\nL\tServerAddress\t" +
                                           base + "zanvik/\nE\nE\n");
        std::string index = "TREE\t1\nN\tUpdates\n";
        for (const auto& [leaves, package] : updates) {
            std::string sha;
            uint64_t size = 0;
            ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(package.string()), sha, size));
            index += "N\tUpdate\n" + leaves + "L\tPackageSize\t" + std::to_string(size) + "\nL\tSHA256\t" + sha + "\nE\n";
        }
        WriteFile(site / "zanvik/updates.inf", index + "E\n");
        WriteFile(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf",
                  "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tZanvik Updater\nL\tMinVersion\t0\n"
                  "L\tNewProductVersion\t13.06\nL\tUpdateLink\tPivrel.pivrel\nL\tPackageSize\t0\nL\tSHA256\t\nE\nE\n");
        Sign(site / "serverlist.inf");
        Sign(site / "zanvik/updates.inf");
        Sign(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf");
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"UpdateServer", CString::FromUtf8(base));
    }

    // A hotfix file signed under the name it is signed with, then given the name it is installed under.
    fs::path Hotfix(const std::string& signedName, const std::string& givenName,
                    const std::string& instinfo = "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n",
                    const std::function<void(const fs::path&)>& more = nullptr)
    {
        const fs::path made = root + "/hotfix/" + signedName;
        Build(made, instinfo, more);
        std::string sig;
        EXPECT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(made.string()), priv, sig));
        WriteFile(made.string() + ".sig", sig);
        const fs::path given = root + "/given/" + givenName;
        fs::create_directories(given.parent_path());
        fs::rename(made, given);
        fs::rename(made.string() + ".sig", given.string() + ".sig");
        return given;
    }

    int RunPivrel(const std::string& args, std::string& output)
    {
        // A pipe or device must never keep it waiting: the limit ends a hang as a failure of its own (124).
        return testsupport::RunCommand("TENVARO_HOME='" + root + "' timeout 120 '" TENVARO_PIVREL "' " + args + " 2>&1",
                                       output);
    }

    CString Recorded()
    {
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        CString v;
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", v);
        return v;
    }

    std::string root, priv, pub;
    fs::path tree, site, downloads;
    bool haveCertificate = false;
};

const char* const kTenvaro310 = "L\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t3.00\n"
                                "L\tNewProductVersion\t3.10\n";

} // namespace

TEST_F(HostileUpdateTest, EveryHostileUpdateIsRefusedWithItsMessageAndChangesNothingOutsideItsPlace)
{
    if (!haveCertificate)
        GTEST_SKIP() << "no openssl to make a certificate";
    Server server(site.string(), root + "/cert.pem", root + "/key.pem");
    Server plain(site.string());
    fs::create_directories(site);
    if (server.Port() == 0 || plain.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const std::string manufacturer = "/Silent /Manufacturer=Zanvik%20GmbH";
    const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";

    struct Case
    {
        const char* name;
        std::function<std::string()> prepare; // the arguments of the run
        const char* message;                  // what the refusal says
        int status;                           // the exit status
    };
    const std::vector<Case> cases = {
        {"an older version from the index",
         [&] {
             const fs::path old = site / "zanvik/Tenvaro/Tenvaro_000_301.pivrel";
             Build(old);
             Publish(server.Port(), {{"L\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t0\n"
                                      "L\tNewProductVersion\t3.01\nL\tAdvertise\t1\n",
                                      old}});
             return manufacturer;
         },
         "ist älter als die installierte Version 3.05", 1},
        {"an older hotfix (minimum version 0)",
         [&] { return "'" + Hotfix("Tenvaro_000_301.pivrel", "Tenvaro_000_301.pivrel").string() + "' /Silent"; },
         "ist älter als die installierte Version 3.05", 1},
        {"a genuine hotfix renamed to another version",
         [&] { return "'" + Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_000_999.pivrel").string() + "' /Silent"; },
         "wurde nicht vom Hersteller signiert", 1},
        {"a hotfix signed over its content alone, renamed to another version",
         [&] {
             const fs::path given = Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_000_999.pivrel");
             std::string sha, sig;
             uint64_t size = 0;
             EXPECT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(given.string()), sha, size));
             EXPECT_TRUE(UpdateCheck::sign(sha, priv, sig));
             WriteFile(given.string() + ".sig", sig);
             return "'" + given.string() + "' /Silent";
         },
         "deckt nur ihren Inhalt", 1},
        {"an alias leading out of the catalogue folder",
         [&] {
             return "'" +
                    Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel",
                           "TREE\t1\nN\tI\nL\tCommonLibDirAlias\tHERST\t..\\outside\nL\tCommonLibDir_NEW\tLib\nE\n",
                           [](const fs::path& src) { WriteFile(src / "Lib/HERST/evil.txt", "evil"); })
                        .string() +
                    "' /Silent";
         },
         "führt aus dem Katalogordner heraus", 1},
        {"a product name leading out of the download folder",
         [&] {
             const fs::path evil = site / "zanvik/evil.pivrel";
             Build(evil);
             Publish(server.Port(), {{"L\tProductName\t../outside\nL\tDisplayName\tBöse\nL\tMinVersion\t0\n"
                                      "L\tNewProductVersion\t1.00\nL\tAdvertise\t1\nL\tUpdateLink\tevil.pivrel\n",
                                      evil}});
             return manufacturer;
         },
         "aus dem Download-Verzeichnis herausführt", 1},
        {"a redirect from https to plain http",
         [&] {
             Build(package);
             Publish(server.Port(), {{kTenvaro310, package}});
             WriteFile(package.string() + ".location", "http://127.0.0.1:" + std::to_string(plain.Port()) +
                                                           "/zanvik/Tenvaro/Tenvaro_300_310.pivrel");
             return manufacturer;
         },
         "Fehler beim Herunterladen der Datei", 1},
        {"a pipe in a hotfix's place",
         [&] {
             const fs::path pipe = root + "/given/Tenvaro_305_306.pivrel";
             fs::create_directories(pipe.parent_path());
             fs::remove(pipe);
             EXPECT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
             WriteFile(pipe.string() + ".sig", "AAAA");
             return "'" + pipe.string() + "' /Silent";
         },
         "keine gewöhnliche Datei", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const std::string args = c.prepare();
        const auto outside = Snapshot(root + "/outside");
        const auto parent = Snapshot(fs::path(root).parent_path() / "outside");
        std::string out;
        EXPECT_EQ(RunPivrel(args, out), c.status) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
        EXPECT_EQ(Recorded(), u"3.05");
        EXPECT_EQ(Snapshot(root + "/outside"), outside);
        EXPECT_EQ(Snapshot(fs::path(root).parent_path() / "outside"), parent);
        EXPECT_FALSE(fs::exists(root + "/CommonLib/outside")) << "a catalogue folder named by the alias";
        for (const auto& e : fs::directory_iterator(root))
            EXPECT_EQ(e.path().filename().string().rfind("outside", 0) == 0 && e.path().filename() != "outside", false)
                << e.path();
    }
}

TEST_F(HostileUpdateTest, LinksAtTheDownloadNamesAreNeverWrittenThroughAndASharedDownloadFolderIsRefusedForRoot)
{
    if (!haveCertificate)
        GTEST_SKIP() << "no openssl to make a certificate";
    Server server(site.string(), root + "/cert.pem", root + "/key.pem");
    fs::create_directories(site);
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Reset();
    const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
    Build(package);
    Publish(server.Port(), {{kTenvaro310, package}});
    // A link at every name a download of this run could be written under, each to a file of its own.
    const std::vector<std::string> names = {"Pivrel.inf",
                                            "Pivrel.inf.sig",
                                            "Pivrel/serverlist.inf",
                                            "Pivrel/serverlist.inf.sig",
                                            "Zanvik GmbHupdates.inf",
                                            "Zanvik GmbHupdates.inf.sig",
                                            "Tenvaro300310/Tenvaro_300_310.pivrel"};
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path link = downloads / (names[i] + ".download");
        fs::create_directories(link.parent_path());
        WriteFile(root + "/outside/victim-" + std::to_string(i), "victim");
        fs::create_symlink(root + "/outside/victim-" + std::to_string(i), link);
    }
    const auto outside = Snapshot(root + "/outside");
    std::string out;
    ASSERT_EQ(RunPivrel("/Silent /Manufacturer=Zanvik%20GmbH", out), 0) << out;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(Recorded(), u"3.10");
    EXPECT_EQ(Snapshot(root + "/outside"), outside);
    for (const std::string& n : names)
        EXPECT_TRUE(fs::is_symlink(downloads / (n + ".download"))) << n;

    // As root (a system-wide installation) a download folder others may write is not used at all.
    if (::geteuid() != 0)
        return;
    Reset();
    Build(package);
    Publish(server.Port(), {{kTenvaro310, package}});
    for (const mode_t mode : {mode_t(0777), mode_t(01777), mode_t(0775)}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(downloads.c_str(), mode), 0);
        EXPECT_EQ(RunPivrel("/Silent /Manufacturer=Zanvik%20GmbH", out), 1) << out;
        EXPECT_NE(out.find("kann auch von anderen Benutzern verändert werden"), std::string::npos) << out;
        EXPECT_TRUE(fs::is_empty(downloads));
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    }
    ASSERT_EQ(::chown(downloads.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(downloads.c_str(), 0755), 0);
    EXPECT_EQ(RunPivrel("/Silent /Manufacturer=Zanvik%20GmbH", out), 1) << out;
    EXPECT_NE(out.find("gehört einem anderen Benutzer"), std::string::npos) << out;
    EXPECT_EQ(Recorded(), u"3.05");
}

TEST_F(HostileUpdateTest, AnInstallationKilledAfterAnyRenameIsWhollyOldOrWhollyNewAtTheNextStart)
{
    const fs::path hotfix = Hotfix(
        "Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel",
        "TREE\t1\nN\tI\nL\tProgDir\tProg\nL\tCommonLibDir\tLib\nE\n", [](const fs::path& src) {
            WriteFile(src / "Prog/lib/tenvaro/a.txt", "new a");
            WriteFile(src / "Prog/lib/tenvaro/neu/c.txt", "new c");
            WriteFile(src / "Prog/share/b.txt", "new b");
            WriteFile(src / "Lib/HerstA/k.dat", "new k");
        });
    const fs::path catalogue = root + "/CommonLib/HerstA";
    // The tree is wholly old or wholly new, its record says which, and nothing of the update is left beside it.
    const auto check = [&](bool& isNew) {
        const std::string program = ReadFile(tree / "lib/tenvaro/Tenvaro");
        isNew = program == "new program";
        const std::map<std::string, std::string> expected =
            isNew ? std::map<std::string, std::string>{{"lib/tenvaro/Tenvaro", "new program"},
                                                       {"lib/tenvaro/a.txt", "new a"},
                                                       {"lib/tenvaro/neu/c.txt", "new c"},
                                                       {"share/b.txt", "new b"},
                                                       {"k.dat", "new k"}}
                  : std::map<std::string, std::string>{{"lib/tenvaro/Tenvaro", "old program"},
                                                       {"lib/tenvaro/a.txt", "old a"},
                                                       {"lib/tenvaro/neu/c.txt", "<missing>"},
                                                       {"share/b.txt", "old b"},
                                                       {"k.dat", "old k"}};
        for (const auto& [name, bytes] : expected)
            EXPECT_EQ(ReadFile(name == "k.dat" ? catalogue / name : tree / name), bytes) << name;
        EXPECT_EQ(Recorded(), isNew ? u"3.06" : u"3.05");
        for (const fs::path& folder : {fs::path(tree), catalogue, fs::path(root + "/machine/PivrelJournal")}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                const std::string name = it->path().filename().string();
                EXPECT_TRUE(name.rfind(".pivrel-", 0) != 0 && name.rfind("install-", 0) != 0) << it->path();
            }
        }
    };
    int k = 1;
    bool finished = false;
    for (; k < 200 && !finished; ++k) {
        SCOPED_TRACE(k);
        Reset();
        WriteFile(tree / "lib/tenvaro/a.txt", "old a");
        WriteFile(tree / "share/b.txt", "old b");
        WriteFile(catalogue / "k.dat", "old k");
        std::string out;
        const int status = testsupport::RunCommand("TENVARO_HOME='" + root + "' TENVARO_FAIL_FILE_STEP=rename:" +
                                                       std::to_string(k) + ":kill timeout 120 '" TENVARO_PIVREL "' '" +
                                                       hotfix.string() + "' /Silent 2>&1",
                                                   out);
        finished = status == 0;
        if (!finished) {
            ASSERT_EQ(status, 128 + 9) << out; // killed, as by a power cut
            // The next start of the update manager, or of the program, finds the journal of the cut-off
            // installation.
#ifdef TENVARO_PROGRAM
            if (k % 3 == 0) {
                EXPECT_EQ(testsupport::RunCommand("TENVARO_HOME='" + root + "' QT_QPA_PLATFORM=offscreen "
                                                  "TENVARO_SHOT_AND_QUIT='" + root + "/shot.png' timeout 120 '"
                                                  TENVARO_PROGRAM "' 2>&1",
                                                  out),
                          0)
                    << out;
            } else
#endif
            {
                EXPECT_EQ(RunPivrel("/Silent", out), 2) << out;
            }
        }
        bool isNew = false;
        check(isNew);
        if (finished) {
            EXPECT_TRUE(isNew);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(k, 8) << "every file of the update is renamed into place";
}

namespace {

// Waits until the condition holds (true), or a minute went by (false).
bool WaitFor(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Every regular file below a folder with its size.
std::map<std::string, uintmax_t> Sizes(const fs::path& folder)
{
    std::map<std::string, uintmax_t> sizes;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            sizes[it->path().lexically_relative(folder).string()] = it->file_size(ec);
    return sizes;
}

} // namespace

// A server that answers without end, sends a package larger than its signed size, or trickles: each transfer
// stops at its limit (16 MB for an index, the signed size for a package, the least rate set for the machine),
// nothing of it stays in the download folder, the run says why in German and ends with status 1.
TEST_F(HostileUpdateTest, EndlessOversizedAndTricklingAnswersStopAtTheirLimitsAndLeaveNothing)
{
    if (!haveCertificate)
        GTEST_SKIP() << "no openssl to make a certificate";
    Server server(site.string(), root + "/cert.pem", root + "/key.pem");
    fs::create_directories(site);
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    // The machine's bounds, small enough for a test (the shipped ones: 1024 bytes a second over 60 seconds).
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"MinimumRate", u"1000");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"MinimumRateSeconds", u"1");
    const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* message;
        fs::path served; // the hostile answer, whose bytes sent the server notes
    };
    const std::vector<Case> cases = {
        {"an index without end",
         [&] { WriteFile(site.string() + "/zanvik/updates.inf.endless", std::to_string(40 << 20)); },
         "sendet mehr als die erwarteten 16 MB", site / "zanvik/updates.inf"},
        {"a package larger than its signed size",
         [&] { WriteFile(package, ReadFile(package) + std::string(2 << 20, 'x')); },
         "sendet mehr als die erwarteten", fs::path()},
        {"a trickling index",
         [&] { WriteFile(site.string() + "/zanvik/updates.inf.trickle", "4 0.1 60"); },
         "sendet zu langsam (weniger als 1000 Bytes je Sekunde in 1 Sekunden)", site / "zanvik/updates.inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Build(package);
        Publish(server.Port(), {{kTenvaro310, package}});
        c.prepare();
        std::string out;
        EXPECT_EQ(RunPivrel("/Silent /Manufacturer=Zanvik%20GmbH", out), 1) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("libcurl"), std::string::npos) << "libcurl's words go to the log: " << out;
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
        EXPECT_EQ(Recorded(), u"3.05");
        // Nothing of the refused answer is kept: no package, no refused index, nothing half-written.
        for (const auto& [name, size] : Sizes(downloads)) {
            EXPECT_EQ(name.find("Tenvaro_300_310.pivrel"), std::string::npos) << name;
            if (!c.served.empty()) {
                EXPECT_EQ(name.find("updates.inf"), std::string::npos) << name;
            }
            EXPECT_LT(size, 1u << 20) << name;
        }
        if (!c.served.empty()) {
            ASSERT_TRUE(WaitFor([&] { return fs::exists(c.served.string() + ".sent"); }));
            EXPECT_LT(std::stoll("0" + ReadFile(c.served.string() + ".sent")), 30ll << 20) << "stopped at its limit";
        }
        EXPECT_NE(ReadFile(root + "/pivrel.log").find("updates.inf"), std::string::npos) << "the log names the file";
        fs::remove(site / "zanvik/updates.inf.endless");
        fs::remove(site / "zanvik/updates.inf.trickle");
        fs::remove(site / "zanvik/updates.inf.sent");
    }
}

// A start while another update manager runs hands its work over and waits to be told how it ended: it ends with
// that status, so a silent start ends with 0 only when its update was done (never while the running one still
// trickles along with a slow server).
TEST_F(HostileUpdateTest, AStartThatHandsItsWorkOverEndsWithHowThatWorkEnded)
{
    if (!haveCertificate)
        GTEST_SKIP() << "no openssl to make a certificate";
    auto server = std::make_unique<Server>(site.string(), root + "/cert.pem", root + "/key.pem");
    fs::create_directories(site);
    if (server->Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Reset();
    const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
    Build(package);
    Publish(server->Port(), {{kTenvaro310, package}});
    // The running one's index comes four bytes at a time, slow but never below the least rate allowed here.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"MinimumRate", u"1");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, PivrelSettingsKey, u"MinimumRateSeconds", u"60");
    WriteFile(site.string() + "/zanvik/updates.inf.trickle", "4 0.2 120");
    const fs::path good = Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel");
    const fs::path unsigned_ = root + "/unsigned/Tenvaro_305_306.pivrel";
    WriteFile(unsigned_, ReadFile(good));
    WriteFile(unsigned_.string() + ".sig", "AAAA");

    const std::string ownHome = testsupport::TestHome();
    ::setenv("TENVARO_HOME", root.c_str(), 1);
    const std::string socket = CInstanceChecker().socketPath().ToUtf8();
    ::setenv("TENVARO_HOME", ownHome.c_str(), 1);
    if (socket.empty())
        GTEST_SKIP() << "no private runtime folder here";

    std::string runningOut, refusedOut, doneOut;
    std::atomic<int> running{-1}, refused{-1}, done{-1};
    std::thread first([&] { running = RunPivrel("/Silent /Manufacturer=Zanvik%20GmbH", runningOut); });
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); })) << "the first update manager runs";
    const auto taken = [&](size_t n) {
        const std::string log = ReadFile(root + "/pivrel.log");
        size_t count = 0;
        for (size_t at = log.find("übernommen"); at != std::string::npos; at = log.find("übernommen", at + 1))
            ++count;
        return count >= n;
    };
    std::thread second([&] { refused = RunPivrel("'" + unsigned_.string() + "' /Silent", refusedOut); });
    EXPECT_TRUE(WaitFor([&] { return taken(1); })) << "the running one took the first start's work";
    std::thread third([&] { done = RunPivrel("'" + good.string() + "' /Silent", doneOut); });
    EXPECT_TRUE(WaitFor([&] { return taken(2); })) << "the running one took the second start's work";
    // Both wait while the running one is still at its own work; the server going away ends that.
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(done, -1);
    server.reset();
    second.join();
    third.join();
    first.join();
    EXPECT_EQ(refused, 1) << refusedOut;
    EXPECT_NE(refusedOut.find("es konnte die Arbeit nicht ausführen"), std::string::npos) << refusedOut;
    EXPECT_EQ(done, 0) << doneOut;
    EXPECT_NE(doneOut.find("es hat die Arbeit ausgeführt"), std::string::npos) << doneOut;
    EXPECT_EQ(running, 1) << runningOut;
    EXPECT_NE(runningOut.find("nicht vom Hersteller signiert"), std::string::npos) << runningOut;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(Recorded(), u"3.06");
}

namespace {

// A folder in the system's temporary folder outside the test's home (whose modes the other user's run opens to
// all), removed at the end.
struct ShareFolder
{
    ShareFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tenvaro-share-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
        ::chmod(path.c_str(), 0755);
    }
    ~ShareFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

} // namespace

// A user whose download folder other users may change installs a hotfix: another user's link at the name of the
// copy's signature, or at its update folder, must not make the installation write into the victim's files. Such
// a folder is refused for every user, not only root; in a folder of the user's own the copy is written as
// downloads are (a new file renamed over the name: a link there is replaced, never followed), and a link in
// place of the update folder is refused.
TEST_F(HostileUpdateTest, AHotfixIsNeverCopiedThroughAnotherUsersLinks)
{
    if (!testsupport::OtherUserAvailable())
        GTEST_SKIP() << "needs root to run the installation as another user";
    Reset();
    const fs::path hotfix = Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel");
    ShareFolder share;
    ASSERT_FALSE(share.path.empty());
    const uid_t victim = 65534;
    const fs::path secret = share.path / "victim/secret";
    const fs::path victimFolder = share.path / "victim/folder";
    WriteFile(secret, "secret");
    fs::create_directories(victimFolder);
    for (const fs::path& p : {share.path / "victim", secret, victimFolder})
        ASSERT_EQ(::chown(p.c_str(), victim, victim), 0);
    ::chmod(secret.c_str(), 0600);
    ::chmod((share.path / "victim").c_str(), 0700);

    // The victim's download folder, set in the settings of the home the victim's run uses.
    const auto useDownloads = [&](const fs::path& folder) {
        const std::string ownHome = testsupport::TestHome();
        ::setenv("TENVARO_HOME", root.c_str(), 1);
        CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath",
                               CString::FromUtf8(folder.string()));
        ::setenv("TENVARO_HOME", ownHome.c_str(), 1);
    };
    // The victim installs the hotfix; its output is kept in the home.
    const auto install = [&](std::string& out) {
        const int status = testsupport::RunAsOtherUser([&] {
            std::string text;
            const int rc = RunPivrel("'" + hotfix.string() + "' /Silent", text);
            WriteFile(root + "/victim-out.txt", text);
            return rc;
        });
        out = ReadFile(root + "/victim-out.txt");
        return status;
    };
    const auto untouched = [&] {
        struct stat st{};
        EXPECT_EQ(::stat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "the victim's file keeps its mode";
        EXPECT_EQ(ReadFile(secret), "secret");
        EXPECT_TRUE(fs::is_empty(victimFolder));
    };

    // A share others may write: refused before anything is copied, whatever another user planted there.
    const fs::path shared = share.path / "shared";
    struct Planted
    {
        const char* name;
        std::function<void()> plant;
    };
    const std::vector<Planted> planted = {
        {"a link at the signature's name",
         [&] {
             fs::create_directories(shared / "Tenvaro305306");
             ::chmod((shared / "Tenvaro305306").c_str(), 0777);
             fs::create_symlink(secret, shared / "Tenvaro305306/Tenvaro_305_306.pivrel.sig");
         }},
        {"a link at the update folder", [&] { fs::create_directory_symlink(victimFolder, shared / "Tenvaro305306"); }},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        fs::remove_all(shared);
        fs::create_directories(shared);
        ::chmod(shared.c_str(), 0777);
        p.plant();
        useDownloads(shared);
        std::string out;
        EXPECT_EQ(install(out), 1) << out;
        EXPECT_NE(out.find("kann auch von anderen Benutzern verändert werden"), std::string::npos) << out;
        untouched();
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    }

    // The victim's own folder: a link at the copy's name is replaced by the copy; a link in place of the update
    // folder is refused.
    const fs::path own = share.path / "own";
    fs::create_directories(own / "Tenvaro305306");
    for (const fs::path& p : {own, own / "Tenvaro305306"})
        ASSERT_EQ(::chown(p.c_str(), victim, victim), 0);
    fs::create_symlink(secret, own / "Tenvaro305306/Tenvaro_305_306.pivrel.sig");
    fs::create_symlink(secret, own / "Tenvaro305306/Tenvaro_305_306.pivrel");
    useDownloads(own);
    std::string out;
    EXPECT_EQ(install(out), 0) << out;
    untouched();
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_FALSE(fs::is_symlink(own / "Tenvaro305306/Tenvaro_305_306.pivrel.sig"));
    EXPECT_EQ(ReadFile(own / "Tenvaro305306/Tenvaro_305_306.pivrel.sig"), ReadFile(hotfix.string() + ".sig"));

    WriteFile(tree / "lib/tenvaro/Tenvaro", "old program");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.05");
    fs::remove_all(own / "Tenvaro305306");
    fs::create_directory_symlink(victimFolder, own / "Tenvaro305306");
    EXPECT_EQ(install(out), 1) << out;
    EXPECT_NE(out.find("kein Ordner des Benutzers"), std::string::npos) << out;
    untouched();
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");

    // The victim's update manager kept its lock in the runtime folder the test gave that user, so none is left in
    // the system's temporary folder.
    std::vector<std::string> locks;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(testsupport::TestHome() + "/run-65534", ec)) {
        struct stat st{};
        if (::lstat(e.path().c_str(), &st) == 0 && st.st_uid == victim && e.path().extension() == ".lock")
            locks.push_back(e.path().filename().string());
    }
    EXPECT_FALSE(locks.empty()) << "no lock of the victim's runs in its runtime folder";
}

// A temporary folder the update cannot work in (TMPDIR missing, no folder, or not the user's to write) is passed by: the package is unpacked
// in the user's runtime or cache folder and installed, and nothing of it stays there. Where no folder can take the
// work, the message names each folder tried and why, and does not blame the package.
TEST_F(HostileUpdateTest, AnUnusableTemporaryFolderIsPassedByOrNamed)
{
    const std::string missing = root + "/kein-tmp";
    const std::string file = root + "/datei-tmp";
    WriteFile(file, "keine Ordner");
    const std::string runtime = root + "/run-own";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::string cache = root + "/cache-own";
    const std::string open = root + "/run-offen";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0755);
    const std::string nowhere = "Es kann kein Arbeitsordner angelegt werden: in keinem der Ordner '" + missing +
                                "' (der Ordner existiert nicht), ";
    const std::string noCache = "'" + file + "/cache' (Ein Teil des Pfades ist kein Ordner).";
    const struct
    {
        const char* what;
        std::string env;
        int status;
        std::string says; // each folder tried, the runtime and the cache folder too, with its cause
    } cases[] = {
        {"a missing TMPDIR, the runtime folder", "TMPDIR='" + missing + "' XDG_RUNTIME_DIR='" + runtime + "'", 0, ""},
        {"a file as TMPDIR, no runtime folder: the cache folder",
         "TMPDIR='" + file + "' XDG_CACHE_HOME='" + cache + "'", 0, ""},
        {"nowhere", "TMPDIR='" + missing + "' XDG_CACHE_HOME='" + file + "/cache' HOME='" + file + "'", 1,
         nowhere + "'$XDG_RUNTIME_DIR' (die Variable ist nicht gesetzt), " + noCache},
        {"nowhere, a runtime folder others may enter",
         "TMPDIR='" + missing + "' XDG_RUNTIME_DIR='" + open + "' XDG_CACHE_HOME='" + file + "/cache' HOME='" + file +
             "'",
         1, nowhere + "'" + open + "' (andere Benutzer dürfen den Ordner öffnen oder ändern), " + noCache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        const fs::path hotfix = Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel");
        std::string out;
        const int status = testsupport::RunCommand("env -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME " + c.env +
                                                       " TENVARO_HOME='" + root + "' timeout 120 '" TENVARO_PIVREL
                                                       "' '" + hotfix.string() + "' /Silent 2>&1",
                                                   out);
        EXPECT_EQ(status, c.status) << out;
        EXPECT_EQ(out.find("instinfo.prd"), std::string::npos) << out;
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program") << out;
            EXPECT_EQ(Recorded(), u"3.06");
        } else {
            EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
            EXPECT_NE(out.find(c.says), std::string::npos) << out;
        }
        for (const std::string& place : {runtime, cache, open}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(place, ec))
                EXPECT_EQ(e.path().filename().string().rfind("pivrel-", 0), std::string::npos) << e.path();
        }
    }
    EXPECT_FALSE(fs::exists(missing));

    // A TMPDIR the user may not write (another user's private folder, as a developer's may be): his runtime folder
    // takes the work.
    if (!testsupport::OtherUserAvailable())
        return;
    Reset();
    const fs::path hotfix = Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel");
    const std::string closed = root + "/fremd-tmp";
    fs::create_directories(closed);
    ::chmod(closed.c_str(), 0700);
    // The other user's download folder is his own (one that others may change is refused).
    ShareFolder share;
    ASSERT_FALSE(share.path.empty());
    const fs::path own = share.path / "own";
    fs::create_directories(own);
    ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
    const std::string ownHome = testsupport::TestHome();
    ::setenv("TENVARO_HOME", root.c_str(), 1);
    CRegistry::WriteString(HKEY_CURRENT_USER, PivrelSettingsKey, u"DownloadPath", CString::FromUtf8(own.string()));
    ::setenv("TENVARO_HOME", ownHome.c_str(), 1);
    const int status = testsupport::RunAsOtherUser(
        [&] {
            std::string text;
            const int rc = testsupport::RunCommand("TMPDIR='" + closed + "' TENVARO_HOME='" + root +
                                                       "' timeout 120 '" TENVARO_PIVREL "' '" + hotfix.string() +
                                                       "' /Silent 2>&1",
                                                   text);
            WriteFile(root + "/other-out.txt", text);
            return rc;
        },
        closed);
    const std::string out = ReadFile(root + "/other-out.txt");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program") << out;
    EXPECT_TRUE(fs::is_empty(closed));
}

// An update killed while its set-up program runs (here the program kills it) leaves its private folder in the
// system's temporary folder; the next start removes that and the other dead ones of this user, and leaves alone
// one a running update manager still works in, another user's, and folders of other names.
TEST_F(HostileUpdateTest, ThePrivateFoldersOfAKilledUpdateGoAtTheNextStart)
{
    Reset();
    const fs::path tmp = root + "/tmp";
    fs::create_directories(tmp);
    // As killed runs left them, a folder in use, another user's, and names that are not ours.
    WriteFile(tmp / "pivrel-info-Ab12Cd/instinfo.prd", "TREE\t1\nE\n");
    fs::create_directories(tmp / "pivrel-run-Zz99Yy/sub");
    fs::create_directories(tmp / "pivrel-info-LiveOn");
    const int live = ::open((tmp / "pivrel-info-LiveOn").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    fs::create_directories(tmp / "pivrel-0");
    fs::create_directories(tmp / "pivrel-info-toolong1");
    if (::geteuid() == 0) {
        fs::create_directories(tmp / "pivrel-run-Other1");
        ASSERT_EQ(::chown((tmp / "pivrel-run-Other1").c_str(), 65534, 65534), 0);
    }
    // A hotfix whose set-up program kills the update manager that runs it.
    const fs::path src = root + "/setup-src";
    WriteFile(src / "Setup.exe", "#!/bin/sh\nkill -9 $PPID\n");
    const fs::path made = root + "/hotfix/Tenvaro_305_306.pivrel";
    fs::create_directories(made.parent_path());
    CString error;
    ASSERT_TRUE(buildPackage(CString::FromUtf8(src.string()), CString::FromUtf8(made.string()), error))
        << error.ToUtf8();
    std::string sig;
    ASSERT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(made.string()), priv, sig));
    WriteFile(made.string() + ".sig", sig);

    const std::string env =
        "TMPDIR='" + tmp.string() + "' TENVARO_HOME='" + root + "' timeout 120 '" TENVARO_PIVREL "' ";
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(env + "'" + made.string() + "' /Silent 2>&1", out), 128 + 9) << out;
    std::vector<fs::path> killedRun;
    for (const auto& e : fs::directory_iterator(tmp)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("pivrel-run-", 0) == 0 && name != "pivrel-run-Zz99Yy" && name != "pivrel-run-Other1")
            killedRun.push_back(e.path());
    }
    ASSERT_EQ(killedRun.size(), 1u) << "the killed run's folder";
    // Its set-up program has ended once nobody holds the folder any more.
    ASSERT_TRUE(WaitFor([&] {
        const int fd = ::open(killedRun[0].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0)
            ::close(fd);
        return free;
    }));

    EXPECT_EQ(testsupport::RunCommand(env + "/Silent 2>&1", out), 2) << out;
    EXPECT_FALSE(fs::exists(killedRun[0]));
    EXPECT_FALSE(fs::exists(tmp / "pivrel-info-Ab12Cd"));
    EXPECT_FALSE(fs::exists(tmp / "pivrel-run-Zz99Yy"));
    EXPECT_TRUE(fs::exists(tmp / "pivrel-info-LiveOn")) << "in use";
    EXPECT_TRUE(fs::exists(tmp / "pivrel-0"));
    EXPECT_TRUE(fs::exists(tmp / "pivrel-info-toolong1"));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(tmp / "pivrel-run-Other1")) << "another user's";
    }
    ::close(live);
}

// A folder of files zipped as it stands holds neither a description nor a set-up program, and one made by hand with
// its description in its only subfolder would copy nothing: the update manager refuses each naming why (on the
// error output and in its log), and the folder packed by pivreltool installs.
TEST_F(HostileUpdateTest, APackageThatCannotInstallIsRefusedWithItsCauseAndPackMakesOneThatDoes)
{
    Reset();
    const fs::path files = root + "/files";
    WriteFile(files / "lib/tenvaro/Tenvaro", "new program");
    const fs::path described = root + "/described";
    WriteFile(described / "Update/instinfo.prd", "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n");
    WriteFile(described / "Update/Prog/Tenvaro", "new program");
    const fs::path given = root + "/given/Tenvaro_305_306.pivrel";
    fs::create_directories(given.parent_path());
    const struct
    {
        const fs::path& folder;
        const char* cause;
    } cases[] = {{files, "enthält weder die Beschreibung instinfo.prd eines Dateien-Updates"},
                 {described, "liegt die Beschreibung instinfo.prd im Unterordner Update; so installierte es nichts"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        CString error;
        ASSERT_TRUE(buildPackage(CString::FromUtf8(c.folder.string()), CString::FromUtf8(given.string()), error));
        std::string sig;
        ASSERT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(given.string()), priv, sig));
        WriteFile(given.string() + ".sig", sig);
        fs::remove(root + "/pivrel.log");

        std::string out;
        const std::string errors = root + "/errors.txt";
        const int status = testsupport::RunCommand("TENVARO_HOME='" + root + "' timeout 120 '" TENVARO_PIVREL "' '" +
                                                       given.string() + "' /Silent 2>'" + errors + "'",
                                                   out);
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(out, "Tenvaro: Fehler\n");
        EXPECT_NE(ReadFile(errors).find(c.cause), std::string::npos) << ReadFile(errors);
        EXPECT_NE(ReadFile(root + "/pivrel.log").find(c.cause), std::string::npos) << ReadFile(root + "/pivrel.log");
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
        EXPECT_EQ(Recorded(), u"3.05");
        fs::remove(given);
        fs::remove(given.string() + ".sig");
    }

    std::string out;
    WriteFile(root + "/signing.key", priv + "\n");
    EXPECT_EQ(testsupport::RunCommand("'" TENVARO_PIVRELTOOL "' pack '" + files.string() + "' '" + given.string() +
                                          "' && '" TENVARO_PIVRELTOOL "' sign-package '" + root + "/signing.key' '" +
                                          given.string() + "'",
                                      out),
              0)
        << out;
    EXPECT_EQ(RunPivrel("'" + given.string() + "' /Silent", out), 0) << out;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(Recorded(), u"3.06");
}

// An installed update manager (its record in the machine folder beside it) installs a hotfix that replaces the
// update manager itself: the new version is recorded in that installation's record, where the files are, not in
// the user's own machine settings.
TEST_F(HostileUpdateTest, AHotfixThatReplacesTheUpdateManagerRecordsItsVersionInTheInstallationsRecord)
{
    Reset();
    const fs::path program = tree / "lib/tenvaro";
    fs::copy_file(TENVARO_PIVREL, program / "Pivrel");
    const CString installation = CString::FromUtf8((program / "machine").string());
    SetMachineFolder(installation);
    const CString key = CString(InstallationsKey) + u"Tenvaro";
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"Version", u"3.05");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"TargetDir", CString::FromUtf8(tree.string()));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                           CString::FromUtf8(pub));
    const fs::path hotfix = Hotfix("Tenvaro_305_306.pivrel", "Tenvaro_305_306.pivrel",
                                   "TREE\t1\nN\tI\nL\tProgDir\tProg\nE\n",
                                   [](const fs::path& src) { WriteFile(src / "Prog/lib/tenvaro/Pivrel", "new pivrel"); });

    std::string out;
    EXPECT_EQ(testsupport::RunCommand("TENVARO_HOME='" + root + "' timeout 120 '" + (program / "Pivrel").string() +
                                          "' '" + hotfix.string() + "' /Silent 2>&1",
                                      out),
              0)
        << out;
    EXPECT_NE(out.find("Tenvaro: Erfolg"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(program / "Pivrel"), "new pivrel");
    EXPECT_EQ(ReadFile(program / "Tenvaro"), "new program");
    SetMachineFolder(installation);
    CString v;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, u"Version", v);
    EXPECT_EQ(v, u"3.06") << "the installation's record";
    EXPECT_EQ(Recorded(), u"3.05") << "the user's own machine settings are no installation's record";
}
