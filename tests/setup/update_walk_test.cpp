// The walk of docs/updates.md from an installation made from the medium to installed updates: its commands run as
// they stand, in an empty folder, with pivreltool on the path; the server the walk serves at 127.0.0.1:8080 is a
// loopback server of the test's own at a free port (the one thing changed in the commands). The README's call of
// the update manager runs on the same installation.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "InstallMedium.h"
#include "TestHome.h"
#include "setup/SetupData.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {

std::string ReadDoc(const std::string& name)
{
    std::ifstream in(testsupport::SourceDir() + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The "sh" blocks of the document's section that begins with the heading.
std::vector<std::string> ShellBlocks(const std::string& doc, const std::string& heading)
{
    std::vector<std::string> blocks;
    const size_t start = doc.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return blocks;
    const size_t end = doc.find("\n## ", start + heading.size() + 1);
    std::istringstream section(doc.substr(start, end == std::string::npos ? std::string::npos : end - start));
    std::string line, block;
    bool inside = false;
    while (std::getline(section, line)) {
        if (!inside && line == "```sh") {
            inside = true;
            block.clear();
        } else if (inside && line == "```") {
            inside = false;
            blocks.push_back(block);
        } else if (inside) {
            block += line + "\n";
        }
    }
    return blocks;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

CString RecordedVersion(const std::string& installation)
{
    SetMachineFolder(SetupData::MachineFolderOf(CString::FromUtf8(installation)));
    CString v;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, InstallationKeyOf(u"Tenvaro"), u"Version", v);
    SetMachineFolder(CString());
    return v;
}

} // namespace

TEST(UpdateWalkTest, TheWalkOfTheUpdateDocumentRunsAsWrittenFromTheInstallationToTwoInstalledUpdates)
{
    const std::string medium = installtest::Medium();
    ASSERT_FALSE(medium.empty());
    const std::string work = testsupport::MakeTempDir("walk");
    const std::string home = work + "/home";
    const std::string maker = work + "/maker";
    const std::string bin = work + "/bin";
    fs::create_directories(home);
    fs::create_directories(maker + "/site");
    fs::create_directories(bin);
    fs::create_symlink(TENVARO_PIVRELTOOL, bin + "/pivreltool");
    // Nothing of the test's own environment: a home of the walk's own, the system's programs and pivreltool.
    // The runtime folder stays the test's, so that the update manager's lock goes with the test's folder.
    const std::string env = "env -i PATH='" + bin + ":/usr/bin:/bin' HOME='" + home +
                            "' XDG_RUNTIME_DIR=\"$XDG_RUNTIME_DIR\" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen ";

    // The installation the walk starts from: the setup from the medium into a user's default folder (named, so
    // that a run as root installs there too rather than into /opt).
    std::string out;
    const std::string installation = home + "/.local/opt/tenvaro";
    ASSERT_EQ(testsupport::RunCommand(env + "'" + medium + "/Setup/Ambrel' /S '/TargetDir=" + installation + "' 2>&1",
                                      out),
              0)
        << out;
    ASSERT_TRUE(fs::is_regular_file(installation + "/lib/tenvaro/Pivrel")) << out;
    EXPECT_EQ(RecordedVersion(installation), CString(u"3.0.0"));

    const std::vector<std::string> blocks =
        ShellBlocks(ReadDoc("docs/updates.md"), "## From a folder of files to an installed update");
    ASSERT_EQ(blocks.size(), 4u) << "the key, the hotfix, the server's folder, the run against the server";
    testsupport::ScriptServer server(
        {testsupport::SourceDir() + "/tests/updater/ui/fixtures/serve_slow.py", maker + "/site", "0"});
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const auto run = [&](const std::string& name, const std::string& script, std::string& output) {
        std::ofstream(work + "/" + name) << Replaced(script, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(server.Port()));
        return testsupport::RunCommand("cd '" + maker + "' && " + env + "sh -e '" + work + "/" + name + "' 2>&1", output);
    };

    // The key and the hotfix.
    ASSERT_EQ(run("walk1.sh", blocks[0] + blocks[1], out), 0) << out;
    EXPECT_NE(out.find("Signatur gültig (Hotfix Tenvaro_300_301)"), std::string::npos) << out;
    EXPECT_NE(out.find("Tenvaro: Erfolg\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Tenvaro 3.0.1\n"), std::string::npos) << out;
    EXPECT_EQ(RecordedVersion(installation), CString(u"3.0.1")) << "in the installation's form";

    // The server's folder and the run against it (the walk's variables from its first block).
    std::string variables;
    std::istringstream first(blocks[0]);
    for (std::string line; std::getline(first, line);)
        if (std::regex_match(line, std::regex("[A-Z]+=.*")))
            variables += line + "\n";
    ASSERT_FALSE(variables.empty());
    ASSERT_EQ(run("walk2.sh", variables + blocks[2] + blocks[3], out), 0) << out;
    EXPECT_NE(out.find("Tenvaro: Erfolg\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Tenvaro 3.0.2\n"), std::string::npos) << out;
    EXPECT_EQ(RecordedVersion(installation), CString(u"3.0.2"));
    EXPECT_EQ(testsupport::ReadFile(installation + "/lib/tenvaro/Stand.txt"), "Tenvaro 3.0.2\n");

    // The README's call of the update manager, as it stands, on this installation: it asks the same server and
    // finds the installation up to date.
    std::smatch call;
    const std::string readme = ReadDoc("README.md");
    ASSERT_TRUE(std::regex_search(readme, call, std::regex("`Pivrel (/Silent[^`]*)`"))) << "the README names the call";
    std::string args = call[1].str();
    std::replace(args.begin(), args.end(), '\n', ' ');
    ASSERT_EQ(testsupport::RunCommand(env + "'" + installation + "/lib/tenvaro/Pivrel' " + args + " 2>&1", out), 0)
        << args << ": " << out;
    EXPECT_EQ(out.find("Fehlender Parameter"), std::string::npos) << out;
    // Without the maker the command line is incomplete: status 2, as the documents say, with the whole call.
    EXPECT_EQ(testsupport::RunCommand(env + "'" + installation + "/lib/tenvaro/Pivrel' /Silent 2>&1", out), 2) << out;
    EXPECT_NE(out.find("Pivrel /Silent /Manufacturer=\"Zanvik GmbH\""), std::string::npos) << out;
    for (const std::string& doc : {readme, ReadDoc("docs/updates.md")})
        EXPECT_TRUE(std::regex_search(doc, std::regex("2 when the\\s+command line is\\s+incomplete")));
}
