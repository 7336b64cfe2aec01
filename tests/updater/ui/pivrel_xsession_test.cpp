// The update manager reached from the program on a real X server, driven by keys: Extras > Online-Update starts
// it, its check lists the update of the installed program from a signed update tree served over HTTPS on this
// machine, Space chooses it, "Update starten..." downloads it and, after "Installation beginnen", the installation
// window ends in "Erfolg"; the program file is the new one and the installation record has the new version.
// Skipped where the X tools, python3 or openssl are not there.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "updater/PackageBuilder.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateModel.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class Server : public testsupport::ScriptServer
{
public:
    Server(const std::string& root, const std::string& cert, const std::string& key)
        : ScriptServer({testsupport::SourceDir() + "/tests/updater/ui/fixtures/serve_slow.py", root, "0", cert, key})
    {
    }
};

} // namespace

TEST(PivrelXSession, OnlineUpdateFromTheProgramChecksChoosesDownloadsAndInstalls)
{
    const std::string tool = testsupport::XSessionTool();
    if (tool.empty())
        GTEST_SKIP() << "the X driver (xdrive) is not built";
    const std::string root = testsupport::MakeTempDir("pivrelx");
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout '" + root + "/key.pem' -out '" + root +
                             "/cert.pem' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "no openssl to make a certificate";

    // The suite as installed: the program's tree and its installation record, the update key, the server and its
    // certificate authority as the machine's settings, the user's download folder. The program runs with this
    // test's home, so these settings are its own.
    const fs::path tree = root + "/tree";
    WriteFile(tree / "lib/tenvaro/Tenvaro", "old program");
    const CString record = CString(InstallationsKey) + u"Tenvaro";
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, record, u"Version", u"3.05");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, record, u"TargetDir", CString::FromUtf8(tree.string()));
    std::string priv, pub;
    ASSERT_TRUE(UpdateCheck::generateKey(priv, pub));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                           CString::FromUtf8(pub));
    fs::create_directories(root + "/dl");
    CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"DownloadPath",
                           CString::FromUtf8(root + "/dl/"));

    const fs::path site = root + "/site";
    WriteFile(site / "src/instinfo.prd", "TREE\t1\nN\tInstInfo\nL\tProgDir\tProg\nE\n");
    WriteFile(site / "src/Prog/lib/tenvaro/Tenvaro", "new program");
    const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
    fs::create_directories(package.parent_path());
    CString error;
    ASSERT_TRUE(buildPackage(CString::FromUtf8((site / "src").string()), CString::FromUtf8(package.string()), error));
    Server server(site.string(), root + "/cert.pem", root + "/key.pem");
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const std::string base = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"UpdateServer",
                           CString::FromUtf8(base));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"CaFile",
                           CString::FromUtf8(root + "/cert.pem"));
    std::string sha;
    uint64_t size = 0;
    ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(package.string()), sha, size));
    WriteFile(site / "serverlist.inf", "TREE\t1\nN\tServers\nN\tMANUFACTURER\nL\tName\tZanvik GmbH\nL\tServerAddress\t" +
                                       base + "zanvik/\nE\nE\n");
    WriteFile(site / "zanvik/updates.inf",
          "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t3.00\n"
          "L\tNewProductVersion\t3.10\nL\tDescr\t<h3>Tenvaro 3.10</h3><p>Neue Druckmasken und schnellere Suche.</p>\n"
          "L\tPackageSize\t" + std::to_string(size) + "\nL\tSHA256\t" + sha + "\nE\nE\n");
    WriteFile(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf",
          "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tZanvik Updater\nL\tMinVersion\t0\n"
          "L\tNewProductVersion\t13.06\nL\tUpdateLink\tPivrel.pivrel\nL\tPackageSize\t0\nL\tSHA256\t\nE\nE\n");
    for (const fs::path& f : {site / "serverlist.inf", site / "zanvik/updates.inf",
                              site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf"}) {
        std::string sig;
        ASSERT_TRUE(UpdateCheck::sign(ReadFile(f), priv, sig));
        WriteFile(f.string() + ".sig", sig);
    }

    const std::string shots = testsupport::GuiShotsDir(root + "/shots");
    fs::create_directories(shots);
    // Extras opens on its first item; Up goes round to its last, Online-Update. The update is found in the update
    // manager's list by its text, its box (the first column) checked with the space key; the question's OK is found
    // by its text.
    // Each step that has to wait waits for what it needs: the active window, the update manager's window given the
    // keyboard, its list showing the update, the update's box checked, a window gone.
    const std::string update = "prog=Online-Update kind=cell row=1";
    const std::string steps = "waitwin Kestrane 120\n@ACTIVE:^Unbenannt@\nshot pivrel_x1_program\n"
                              "key alt+x\nkey Up\nshot pivrel_x2_menu\nkey Return\n"
                              "waitwin Build 120\n@FOCUS:Build@\nwaitfor " + update + " col=1 item~=^Tenvaro\n"
                              "shot pivrel_x3_list\nkey space\nwaitfor " + update + " col=0 checked=1\n"
                              "shot pivrel_x4_chosen\nkey alt+u\n"
                              "@ACTIVE:^Installation@\nshot pivrel_x5_question\n"
                              "click win=\"Installation beginnen\" class=QPushButton text=OK\n"
                              "waitwin Update-Verlauf 120\n@FOCUS:Update-Verlauf@\nshot pivrel_x6_installed\n"
                              "key Return\n@NOWIN:Update-Verlauf@\n@FOCUS:Build@\nshot pivrel_x7_after\nkey Escape\n"
                              "@NOWIN:Build@\n";
    std::string output;
    const int rc = testsupport::RunCommand(
        testsupport::XSessionCommand(TENVARO_PROGRAM, {}, steps, root + "/steps.txt", shots, testsupport::TestHome()),
        output);
    if (rc == 2)
        GTEST_SKIP() << "no X server or key tools here: " << output;
    EXPECT_EQ(rc, 0) << output;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program") << output;
    CString version;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, record, u"Version", version);
    EXPECT_EQ(version, u"3.10");
}
