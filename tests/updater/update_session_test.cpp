// A run without the window against an update tree served on this machine: the signed index offers the update
// for the installed product, its package is fetched, checked and installed, and the record gets the new version;
// a changed package or a broken signature changes nothing and says why.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "hollix/CurlManager.h"
#include "updater/InstanceChecker.h"
#include "secret/SecretStore.h"
#include "updater/PackageBuilder.h"
#include "updater/PivrelStart.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateSession.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

#include "TestHome.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// The loopback server of the download tests on a folder; port 0 when it could not be started.
class Server : public testsupport::ScriptServer
{
public:
    // Over HTTPS with a certificate and its key.
    explicit Server(const std::string& root, const std::string& cert = std::string(), const std::string& key = std::string())
        : ScriptServer(cert.empty() ? std::vector<std::string>{Script(), root} : std::vector<std::string>{Script(), root, cert, key})
    {
    }

private:
    // The script lies in the source tree. It is started with the root folder, and for HTTPS also
    // with the certificate and key files.
    static std::string Script() { return testsupport::SourceDir() + "/tests/platform/hollix/fixtures/serve.py"; }
};

// A proxy on this machine that wants basic authentication and answers GET and HEAD for any address from a
// folder (the origin is never asked). It keeps the first line of every request it was given.
class StubProxy
{
public:
    // Binding to port 0 on loopback lets the system choose a free port, which getsockname then
    // reads back. On any failure the constructor returns with port 0 and no thread, which the
    // tests treat as a reason to skip.
    StubProxy(const fs::path& root, const std::string& credentialsBase64) : m_root(root), m_auth(credentialsBase64)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_socket, 8) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // The thread is started only after the socket is listening and the port is known.
        m_thread = std::thread([this] { Serve(); });
    }
    // Serve polls with a 50 ms timeout, so setting m_stop ends it within that time. The socket is
    // closed only after the join, so the thread never polls a closed descriptor.
    ~StubProxy()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int Port() const { return m_port; }
    // Returns a copy under the lock, because the Serve thread may append to the list at the same
    // time.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    // Handles one connection at a time. It reads only the request head, stopping at the blank
    // line, 64 KiB, 2 s of silence or end of stream. A request body is never read, and every
    // answer closes the connection.
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            // A failed accept simply goes back to polling, so one bad connection does not end the
            // proxy.
            const int c = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                head.append(buf, static_cast<size_t>(n));
            }
            Answer(c, head);
            ::close(c);
        }
    }
    void Answer(int c, const std::string& head)
    {
        // The first line is recorded before authentication is checked, so refused attempts also
        // show up in Requests().
        const std::string line = head.substr(0, head.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(line);
        }
        std::string answer;
        // The header must match exactly, with its name in this case and CRLF on both sides.
        // Otherwise a 407 with Proxy-Authenticate is sent, so a client that holds credentials can
        // send them on the next attempt.
        if (head.find("\r\nProxy-Authorization: Basic " + m_auth + "\r\n") == std::string::npos) {
            answer = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            // "GET http://host:port/path HTTP/1.1": the path below the folder.
            const size_t scheme = line.find("://");
            const size_t path = scheme == std::string::npos ? std::string::npos : line.find('/', scheme + 3);
            const size_t end = line.rfind(' ');
            const std::string name = path == std::string::npos || end <= path ? std::string() : line.substr(path + 1, end - path - 1);
            const fs::path file = m_root / name;
            std::error_code ec;
            // An empty name, or any name containing "..", gets 404. So only files below m_root can
            // be served.
            if (name.empty() || name.find("..") != std::string::npos || !fs::is_regular_file(file, ec)) {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                const std::string body = ReadFile(file);
                answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nLast-Modified: Mon, 14 Dec 2026 01:00:00 GMT\r\nConnection: close\r\n\r\n";
                // HEAD gets the same headers, including Content-Length, but no body.
                if (line.rfind("HEAD ", 0) != 0)
                    answer += body;
            }
        }
        // write may send only part of the answer, so the loop continues from where it stopped and
        // gives up on an error.
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(c, answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }

    fs::path m_root;
    std::string m_auth;
    int m_socket = -1;
    int m_port = 0;
    // Atomic because the destructor sets it while the Serve thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_requests only. The other fields are set before the thread starts or are touched by
    // it alone.
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// A secret store in memory.
struct MemorySecrets : ISecretBackend
{
    // Always reports itself available. Keys and values are kept as UTF-8. Remove returns true even
    // for a key that is not there.
    bool IsAvailable() override { return true; }
    bool Read(const CString& key, CString& secret) override
    {
        const auto it = values.find(key.ToUtf8());
        if (it == values.end())
            return false;
        secret = CString::FromUtf8(it->second);
        return true;
    }
    bool Write(const CString& key, const CString& secret) override
    {
        values[key.ToUtf8()] = secret.ToUtf8();
        return true;
    }
    bool Remove(const CString& key) override
    {
        values.erase(key.ToUtf8());
        return true;
    }
    std::map<std::string, std::string> values;
};

// Collects everything the session reports. askYesNo and askRetry always answer no, so any question
// asked during a run declines.
struct Report : InstallReport
{
    std::string messages;
    std::vector<std::string> results;
    // Each row starts with an empty result, and its index is what setResult later receives.
    int addRow(const CString&) override
    {
        results.emplace_back();
        return static_cast<int>(results.size()) - 1;
    }
    void setResult(int row, const CString& r) override { results[static_cast<size_t>(row)] = r.ToUtf8(); }
    void message(const CString& text, bool) override { messages += text.ToUtf8() + "\n"; }
    bool askYesNo(const CString&) override { return false; }
    bool askRetry(const CString&) override { return false; }
    void status(const CString& text) override { statuses += text.ToUtf8() + "\n"; }
    std::string statuses;
};

class SessionTest : public ::testing::Test
{
protected:
    // The proxy variables of the environment are cleared before each test.
    void SetUp() override
    {
        // The runs here talk to servers on this machine only: a proxy of the system must not come between.
        for (const char* n : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(n);
        // Each test gets its own root. The machine folder below it holds the registry the session
        // reads, so the installed record and TargetDir written here are what the session finds.
        root = testsupport::MakeTempDir("session");
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        tree = root + "/tree";
        WriteFile(tree / "lib/tenvaro/Tenvaro", "old program");
        const CString key = CString(InstallationsKey) + u"Tenvaro";
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"Version", u"3.05");
        CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, u"TargetDir", CString::FromUtf8(tree.string()));
        // A fresh key pair for each test. Its public half goes into the session options and its
        // private half signs everything published.
        ASSERT_TRUE(UpdateCheck::generateKey(priv, pub));
        site = root + "/site";
        // The package source names "Prog" as its program folder. Files below src/Prog are
        // installed relative to TargetDir, which is why tree/lib/... later holds "new program".
        WriteFile(site / "src/instinfo.prd", "TREE\t1\nN\tInstInfo\nL\tProgDir\tProg\nE\n");
        WriteFile(site / "src/Prog/lib/tenvaro/Tenvaro", "new program");
        CString error;
        fs::create_directories(site / "zanvik/Tenvaro");
        // The package goes below the manufacturer folder and the product's folder on the site.
        // That is where a link without an UpdateLink points: server address + product + "/" +
        // package name.
        ASSERT_TRUE(buildPackage(CString::FromUtf8((site / "src").string()),
                                 CString::FromUtf8((site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel").string()), error));
    }
    // Resets the machine folder, so later tests do not write into this test's root.
    void TearDown() override { SetMachineFolder(CString()); }

    // The signature is written next to the file with ".sig" appended, which is where the session
    // looks for it.
    void Sign(const fs::path& file)
    {
        std::string sig;
        ASSERT_TRUE(UpdateCheck::sign(ReadFile(file), priv, sig));
        WriteFile(file.string() + ".sig", sig);
    }

    // The server list and the index (naming the package's size and checksum), both signed.
    void Publish(int port, const std::string& scheme = "http")
    {
        const std::string base = scheme + "://127.0.0.1:" + std::to_string(port) + "/";
        WriteFile(site / "serverlist.inf", "TREE\t1\nN\tServers\nN\tMANUFACTURER\nL\tName\tZanvik GmbH\nL\tServerAddress\t" +
                                           base + "zanvik/\nE\nE\n");
        std::string sha;
        uint64_t size = 0;
        // Hash and size are taken from the built package, so the index names exactly what the
        // server serves. Changing any package byte afterwards breaks the checksum.
        ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8((site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel").string()),
                                          sha, size));
        WriteFile(site / "zanvik/updates.inf",
              "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tTenvaro\nL\tDisplayName\tTenvaro\nL\tMinVersion\t3.00\n"
              "L\tNewProductVersion\t3.10\nL\tPackageSize\t" +
                  std::to_string(size) + "\nL\tSHA256\t" + sha + "\nE\nE\n");
        // Both files are signed only after they are written, so any later edit without Sign breaks
        // their signatures.
        Sign(site / "serverlist.inf");
        Sign(site / "zanvik/updates.inf");
        // Publishes the update manager's own index at 13.06 with no package.
        PublishOwn("13.06", std::string());
    }

    // The update manager's own index; with a package an update of it to that version.
    void PublishOwn(const std::string& version, const std::string& packageSha, uint64_t size = 0)
    {
        // The own index lies below the site's Updates folder, under a lowercased, underscored
        // manufacturer folder.
        const fs::path own = site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf";
        WriteFile(own, "TREE\t1\nN\tUpdates\nN\tUpdate\nL\tProductName\tZanvik Updater\nL\tMinVersion\t0\n"
                   "L\tNewProductVersion\t" + version + "\nL\tUpdateLink\tPivrel.pivrel\nL\tPackageSize\t" +
                       std::to_string(size) + "\nL\tSHA256\t" + packageSha + "\nE\nE\n");
        Sign(own);
    }

    SessionOptions Options(int port, const std::string& scheme = "http")
    {
        SessionOptions o;
        o.updateBase = CString::FromUtf8(scheme + "://127.0.0.1:" + std::to_string(port) + "/");
        o.manufacturer = u"Zanvik GmbH";
        o.downloadFolder = CString::FromUtf8(root + "/dl/");
        o.publicKey = CString::FromUtf8(pub);
        return o;
    }

    // Returns an empty string when there is no record, as in the download-only test after the
    // record is deleted.
    CString Recorded()
    {
        CString v;
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", v);
        return v;
    }

    std::string root, priv, pub;
    fs::path tree, site;
};

} // namespace

TEST_F(SessionTest, FetchesChecksAndInstallsTheUpdateOfTheInstalledProduct)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    Report report;
    CUpdateSession session(report, Options(server.Port()));
    ASSERT_TRUE(session.check()) << report.messages;
    ASSERT_EQ(session.catalog().offered().size(), 1u);
    // This index's DisplayName has no " Anzeige" suffix, so the list text uses the bare product
    // name.
    EXPECT_EQ(session.catalog().listText(session.catalog().offered()[0]),
              u"Tenvaro (Update von Version 3.05 auf 3.10)");
    ASSERT_TRUE(session.installAll()) << report.messages;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(Recorded(), u"3.10");
    // Each installed update adds one row, and its result text is "Erfolg".
    EXPECT_EQ(report.results, std::vector<std::string>{"Erfolg"});
}

TEST_F(SessionTest, WithoutTheServerTheLastIndexAndTheDownloadedPackagesAreUsedOffline)
{
    {
        Server server(site.string());
        if (server.Port() == 0)
            GTEST_SKIP() << "python3 cannot serve here";
        Publish(server.Port());
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        ASSERT_TRUE(session.check()) << report.messages;
        // Only fetched here; installed below, offline.
        for (CUpdate* u = session.catalog().offered()[0].update; u; u = u->chained.get()) {
            fs::create_directories(MapWindowsPath(u->updateFolder).ToUtf8());
            ASSERT_EQ(zanCurlManager().downloadFile(u->packagePath(), u->UpdateLink), zanCurlManager::DL_OK);
        }
    }
    // The server is gone.
    Report report;
    // Nothing listens on port 1, so check has to fall back to the index kept in the download
    // folder together with the packages fetched above.
    CUpdateSession session(report, Options(1));
    ASSERT_TRUE(session.check()) << report.messages;
    EXPECT_FALSE(session.online());
    ASSERT_EQ(session.catalog().offered().size(), 1u);
    EXPECT_TRUE(session.catalog().offered()[0].update->offlineAvailable);
    ASSERT_TRUE(session.installAll()) << report.messages;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    EXPECT_EQ(Recorded(), u"3.10");

    // A local index changed since its check is not read.
    const std::string local = root + "/dl/Zanvik GmbHupdates.inf";
    WriteFile(local, ReadFile(local) + "\n");
    Report changed;
    CUpdateSession again(changed, Options(1));
    EXPECT_FALSE(again.check());
    EXPECT_NE(changed.messages.find("nicht vom Hersteller signiert"), std::string::npos) << changed.messages;
}

TEST_F(SessionTest, AChangedPackageOrABrokenSignatureChangesNothingAndSaysWhy)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    {
        // One byte of the package changed on the server after the index was signed.
        const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
        std::string bytes = ReadFile(package);
        // Flips one bit in a byte near the end. The size stays the same, so only the SHA256 check
        // can catch it.
        bytes[bytes.size() - 30] ^= 0x20;
        WriteFile(package, bytes);
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        ASSERT_TRUE(session.check()) << report.messages;
        // The check still succeeds because the index is intact. The install fails at the package
        // checksum, and the file and record stay at the old state.
        EXPECT_FALSE(session.installAll());
        EXPECT_NE(report.messages.find("Prüfsumme"), std::string::npos) << report.messages;
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
        EXPECT_EQ(Recorded(), u"3.05");
    }
    {
        // The index changed after it was signed: not read, nothing offered.
        WriteFile(site / "zanvik/updates.inf", ReadFile(site / "zanvik/updates.inf") + "\n");
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        EXPECT_FALSE(session.check());
        EXPECT_NE(report.messages.find("nicht vom Hersteller signiert"), std::string::npos) << report.messages;
        EXPECT_TRUE(session.catalog().offered().empty());
    }
    {
        // Signed by another key.
        Publish(server.Port());
        std::string otherPriv, otherPub;
        ASSERT_TRUE(UpdateCheck::generateKey(otherPriv, otherPub));
        SessionOptions o = Options(server.Port());
        o.publicKey = CString::FromUtf8(otherPub);
        Report report;
        CUpdateSession session(report, o);
        EXPECT_FALSE(session.check());
        EXPECT_NE(report.messages.find("Signatur ist ungültig"), std::string::npos) << report.messages;
    }
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    EXPECT_EQ(Recorded(), u"3.05");

    // Plain http goes to this machine only.
    EXPECT_TRUE(isAllowedAddress(u"https://updates.example.org/x"));
    EXPECT_TRUE(isAllowedAddress(u"http://127.0.0.1:8080/x"));
    EXPECT_FALSE(isAllowedAddress(u"http://updates.example.org/x"));
    EXPECT_FALSE(isAllowedAddress(u"http://127.0.0.1.example.org/x"));
    EXPECT_FALSE(isAllowedAddress(u"file:///etc/passwd"));
}

// A package size in the signed index that is no plain number of bytes is the index's fault, named as such, and
// nothing is fetched; a package whose size is not the signed one is refused and does not stay in the download
// folder.
TEST_F(SessionTest, APackageSizeThatIsNoPlainNumberIsTheIndexsFaultAndARefusedPackageIsRemoved)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    const fs::path index = site / "zanvik/updates.inf";
    const std::string signedIndex = ReadFile(index);
    const std::string real = std::to_string(fs::file_size(site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel"));
    // Rewrites only the PackageSize leaf and signs again, so the signature is valid and only the
    // size is wrong.
    const auto withSize = [&](const std::string& size) {
        std::string text = signedIndex;
        const std::string leaf = "L\tPackageSize\t" + real + "\n";
        text.replace(text.find(leaf), leaf.size(), "L\tPackageSize\t" + size + "\n");
        WriteFile(index, text);
        Sign(index);
    };
    const std::string downloads = root + "/dl";
    // Counts .pivrel files anywhere below the download folder. The error code keeps the iteration
    // from throwing when the folder does not exist yet.
    const auto packagesLeft = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(downloads, ec))
            n += e.path().extension() == ".pivrel" ? 1 : 0;
        return n;
    };
    // Each size is not a plain decimal byte count: negative, exponent, letters, trailing words.
    // The message must quote the value in single quotes.
    for (const char* size : {"-1", "1e9", "abc", "12 Bytes"}) {
        SCOPED_TRACE(size);
        withSize(size);
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        ASSERT_TRUE(session.check()) << report.messages;
        EXPECT_FALSE(session.installAll());
        EXPECT_NE(report.messages.find("nennt für das Paket"), std::string::npos) << report.messages;
        EXPECT_NE(report.messages.find("'" + std::string(size) + "'"), std::string::npos) << report.messages;
        EXPECT_EQ(packagesLeft(), 0);
    }
    // Sizes one byte below and one above the real size. Each is tried with both install and
    // download-only, and neither may leave a package behind.
    for (const std::string& size : {std::to_string(std::stoull(real) - 1), std::to_string(std::stoull(real) + 1)}) {
        SCOPED_TRACE(size);
        withSize(size);
        for (const bool downloadOnly : {false, true}) {
            Report report;
            CUpdateSession session(report, Options(server.Port()));
            ASSERT_TRUE(session.check()) << report.messages;
            EXPECT_FALSE(downloadOnly ? session.downloadAll() : session.installAll());
            EXPECT_FALSE(report.messages.empty());
            EXPECT_EQ(packagesLeft(), 0) << report.messages;
        }
    }
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    EXPECT_EQ(Recorded(), u"3.05");
}

namespace {

int RunPivrel(const std::string& home, const std::string& args, std::string& output)
{
    // The home and the program path are single-quoted, but args are pasted in as they are, so
    // callers quote their own paths. stderr is merged into output.
    const std::string command = "TENVARO_HOME='" + home + "' '" TENVARO_PIVREL "' " + args + " 2>&1";
    output.clear();
    FILE* p = ::popen(command.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p))
        output += buf;
    const int status = p ? ::pclose(p) : -1;
    // Returns the exit code, or -1 when popen failed or the program did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(SessionTest, PivrelSilentInstallsFromTheServerOrASignedHotfixAndRefusesAnUnsignedOne)
{
    // The program reads the installation record and its settings from the machine part of its home.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                           CString::FromUtf8(pub));
    std::string out;
    // Without arguments the program exits with 2.
    EXPECT_EQ(RunPivrel(root, "", out), 2);
    // Without a screen a call that needs the window ends at once and says why, instead of waiting on a box nobody
    // sees.
    EXPECT_EQ(testsupport::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TENVARO_HOME='" + root +
                                          "' timeout 30 '" TENVARO_PIVREL "' /Manufacturer=Zanvik%20GmbH 2>&1",
                                      out),
              2)
        << out;
    EXPECT_NE(out.find("kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY)"), std::string::npos) << out;
    EXPECT_EQ(RunPivrel(root, "/Silent", out), 2);
    EXPECT_NE(out.find("Fehlender Parameter 'Manufacturer' !"), std::string::npos) << out;
    // A file that is no hotfix is named, not taken for a missing switch.
    EXPECT_EQ(RunPivrel(root, "lv.zlv /Silent", out), 1);
    EXPECT_NE(out.find("Die Datei 'lv.zlv' kann nicht gelesen werden: Nur Hotfix-Dateien (*.pivrel) werden "
                       "installiert."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Fehlender Parameter"), std::string::npos) << out;

    // A hotfix: signed it installs, one byte changed it is refused before anything runs.
    const fs::path hotfix = root + "/Tenvaro_305_306.pivrel";
    fs::copy_file(site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel", hotfix);
    std::string sig;
    // signPackage, not sign, signs the package. Its signature goes next to the file as ".sig".
    ASSERT_TRUE(UpdateCheck::signPackage(CString::FromUtf8(hotfix.string()), priv, sig));
    WriteFile(hotfix.string() + ".sig", sig);
    std::string bytes = ReadFile(hotfix);
    bytes[bytes.size() - 30] ^= 0x20;
    const fs::path bad = root + "/bad/Tenvaro_305_306.pivrel";
    WriteFile(bad, bytes);
    // The changed copy gets the valid signature of the unchanged file, so the refusal comes from
    // the check of the content.
    fs::copy_file(hotfix.string() + ".sig", bad.string() + ".sig");
    EXPECT_EQ(RunPivrel(root, "'" + bad.string() + "' /Silent", out), 1);
    EXPECT_NE(out.find("nicht vom Hersteller signiert"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    SetMachineFolder(CString::FromUtf8(root + "/machine"));
    EXPECT_EQ(Recorded(), u"3.05");
    // What was refused does not stay copied in the download folder.
    const fs::path updateFolder = root + "/Pivrel/Tenvaro305306";
    EXPECT_FALSE(fs::exists(updateFolder / "Tenvaro_305_306.pivrel")) << "a refused hotfix stays copied";
    EXPECT_FALSE(fs::exists(updateFolder / "Tenvaro_305_306.pivrel.sig"));

    // The copy mark a browser adds to a second download of the same name does not count.
    const fs::path marked = root + "/Tenvaro_305_306 (1).pivrel";
    // The signature is renamed along with the file, so it still sits at the file name plus ".sig".
    fs::rename(hotfix, marked);
    fs::rename(hotfix.string() + ".sig", marked.string() + ".sig");
    ASSERT_EQ(RunPivrel(root, "'" + marked.string() + "' /Silent", out), 0) << out;
    EXPECT_NE(out.find("Tenvaro: Erfolg"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    // The machine folder is set again before the record that the child process wrote is read.
    SetMachineFolder(CString::FromUtf8(root + "/machine"));
    EXPECT_EQ(Recorded(), u"3.06");

    // From the server: the record at 3.05 again and the old file back, then a silent run with the manufacturer.
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    // The record is put back to 3.05 and the old file restored, so the server's 3.00 to 3.10
    // update applies again. UpdateServer in the machine settings points the program at the local
    // server.
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro", u"Version", u"3.05");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"UpdateServer",
                           CString::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/"));
    WriteFile(tree / "lib/tenvaro/Tenvaro", "old program");
    ASSERT_EQ(RunPivrel(root, "/Silent /Manufacturer=Zanvik%20GmbH", out), 0) << out;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    SetMachineFolder(CString::FromUtf8(root + "/machine"));
    EXPECT_EQ(Recorded(), u"3.10");
}

TEST_F(SessionTest, ASelfUpdateReplacesTheUpdateManagerAndAFailedOneKeepsTheOldFiles)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    // The program folder as it stands before the self-update. The package source below "Program
    // Files" holds the same relative paths with new content.
    const fs::path program = root + "/program";
    WriteFile(program / "Pivrel", "old pivrel");
    WriteFile(program / "Tools/libHollix.so", "old library");
    const fs::path own = site / "Updates/zanvik_gmbh/pivrel";
    WriteFile(root + "/own/Program Files/Pivrel", "new pivrel");
    WriteFile(root + "/own/Program Files/Tools/libHollix.so", "new library");
    CString error;
    ASSERT_TRUE(buildPackage(CString::FromUtf8(root + "/own"), CString::FromUtf8((own / "Pivrel.pivrel").string()),
                             error));
    std::string sha;
    uint64_t size = 0;
    ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8((own / "Pivrel.pivrel").string()), sha, size));

    // Nothing newer: nothing happens.
    {
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        EXPECT_EQ(session.selfUpdate(CString::FromUtf8(program.string())), CUpdateSession::SelfUpdate::None);
        // The own index is at 13.06, so there is nothing newer, and not even a status is shown.
        EXPECT_EQ(report.statuses, "");
    }
    // A newer one whose library cannot be written (a folder in its place): the old program stays.
    PublishOwn("13.10", sha, size);
    // A folder with a child stands where the library should be, so the library cannot be replaced.
    fs::remove(program / "Tools/libHollix.so");
    fs::create_directories(program / "Tools/libHollix.so/x");
    {
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        EXPECT_EQ(session.selfUpdate(CString::FromUtf8(program.string())), CUpdateSession::SelfUpdate::Failed);
        EXPECT_NE(report.messages.find("Aktualisierung des Updatemanagers ist fehlgeschlagen"), std::string::npos);
        // The update fails as a whole: even the program file, which could have been written, keeps
        // its old content.
        EXPECT_EQ(ReadFile(program / "Pivrel"), "old pivrel");
    }
    // Then it goes through and records its version.
    fs::remove_all(program / "Tools/libHollix.so");
    WriteFile(program / "Tools/libHollix.so", "old library");
    {
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        ASSERT_EQ(session.selfUpdate(CString::FromUtf8(program.string())), CUpdateSession::SelfUpdate::Installed)
            << report.messages;
        // Exactly one status line is shown while the own update installs.
        EXPECT_EQ(report.statuses, "Die neueste Version des Updatemanagers wird installiert.\n");
        EXPECT_EQ(ReadFile(program / "Pivrel"), "new pivrel");
        EXPECT_EQ(ReadFile(program / "Tools/libHollix.so"), "new library");
        CString v;
        // After the self-update, the update manager's own version is recorded under the
        // installation records, like any product.
        CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", v);
        EXPECT_EQ(v, u"13.10");
    }
    // An own index that is not signed by the key: offline, nothing installed.
    WriteFile(own / "Pivrel.inf.sig", "AAAA");
    {
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        EXPECT_EQ(session.selfUpdate(CString::FromUtf8(program.string())), CUpdateSession::SelfUpdate::Offline);
    }
}

TEST_F(SessionTest, DownloadOnlyFetchesAndChecksEveryPackageAndInstallsNothing)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    // Offered also without an installed product.
    CRegistry::DeleteTree(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Tenvaro");
    SessionOptions o = Options(server.Port());
    // adminMode is set for these download-only runs, and the product's installation record has
    // just been deleted.
    o.adminMode = true;
    std::string downloaded;
    {
        Report report;
        CUpdateSession session(report, o);
        ASSERT_TRUE(session.check()) << report.messages;
        ASSERT_EQ(session.catalog().offered().size(), 1u);
        // Before the first download, the package is not yet present in the download folder.
        EXPECT_FALSE(session.catalog().offered()[0].update->offlineAvailable);
        ASSERT_TRUE(session.downloadAll()) << report.messages;
        EXPECT_EQ(report.results, std::vector<std::string>{"Erfolg"});
        downloaded = session.catalog().offered()[0].update->packagePath().ToUtf8();
        EXPECT_EQ(ReadFile(downloaded), ReadFile(site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel"));
    }
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");
    // The record was deleted and nothing was installed, so it is still empty.
    EXPECT_EQ(Recorded(), u"");
    {
        // Present now: offered as downloaded, not fetched again.
        Report report;
        CUpdateSession session(report, o);
        ASSERT_TRUE(session.check()) << report.messages;
        EXPECT_TRUE(session.catalog().offered()[0].update->offlineAvailable);
        ASSERT_TRUE(session.downloadAll());
        // The package is already present, so downloadAll succeeds without adding a single result
        // row.
        EXPECT_TRUE(report.results.empty());
    }
    {
        // A package changed on the server is not kept.
        fs::remove(downloaded);
        const fs::path package = site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel";
        std::string bytes = ReadFile(package);
        bytes[bytes.size() / 2] ^= 0x01;
        WriteFile(package, bytes);
        Report report;
        CUpdateSession session(report, o);
        ASSERT_TRUE(session.check()) << report.messages;
        EXPECT_FALSE(session.downloadAll());
        EXPECT_NE(report.messages.find("Prüfsumme"), std::string::npos) << report.messages;
        // A package that fails its checksum is removed from packagePath() rather than kept.
        EXPECT_FALSE(fs::exists(session.catalog().offered()[0].update->packagePath().ToUtf8()));
    }
}

TEST_F(SessionTest, VerifyUpdatesAsksAboutEveryPackageTheServerDoesNotHaveUntilCancel)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    struct Asking : Report
    {
        std::vector<std::string> asked;
        bool answer = true;
        // Records every question and answers with answer, so the session may go on after each one.
        bool askOkCancel(const CString& text) override
        {
            asked.push_back(text.ToUtf8());
            return answer;
        }
    };
    SessionOptions o = Options(server.Port());
    o.verifyUpdates = true;
    {
        Asking report;
        CUpdateSession session(report, o);
        ASSERT_TRUE(session.check()) << report.messages;
        EXPECT_TRUE(report.asked.empty());
        // With the package on the server, verifyUpdates asks nothing and finds nothing missing.
        EXPECT_TRUE(session.missingOnServer().empty());
    }
    fs::remove(site / "zanvik/Tenvaro/Tenvaro_300_310.pivrel");
    {
        Asking report;
        CUpdateSession session(report, o);
        ASSERT_TRUE(session.check()) << report.messages;
        ASSERT_EQ(report.asked.size(), 1u);
        // The question begins with "Datei fehlt: " followed by the full package address on this
        // server.
        EXPECT_EQ(report.asked[0].rfind("Datei fehlt: http://127.0.0.1:", 0), 0u) << report.asked[0];
        EXPECT_NE(report.asked[0].find("Tenvaro_300_310.pivrel"), std::string::npos) << report.asked[0];
        EXPECT_EQ(session.missingOnServer().size(), 1u);
        EXPECT_EQ(session.catalog().offered().size(), 1u) << "the list itself stays";
    }
    // Without the switch nobody is asked.
    Asking report;
    CUpdateSession session(report, Options(server.Port()));
    ASSERT_TRUE(session.check());
    EXPECT_TRUE(report.asked.empty());
}

TEST_F(SessionTest, OverHttpsWithTheMachinesCaFilePivrelInstallsAndAnUnknownCertificateIsRefused)
{
    const fs::path tls = root + "/tls";
    fs::create_directories(tls);
    std::string output;
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                             (tls / "key.pem").string() + "' -out '" + (tls / "ca.pem").string() + "' 2>&1";
    if (testsupport::RunCommand(make, output) != 0)
        GTEST_SKIP() << "no openssl to make a certificate: " << output;
    Server server(site.string(), (tls / "ca.pem").string(), (tls / "key.pem").string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port(), "https");
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                           CString::FromUtf8(pub));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"UpdateServer",
                           CString::FromUtf8("https://127.0.0.1:" + std::to_string(server.Port()) + "/"));
    // Without the CA the server is not trusted: offline, nothing changes.
    EXPECT_EQ(RunPivrel(root, "/Silent /Manufacturer=Zanvik%20GmbH", output), 1) << output;
    EXPECT_NE(output.find("Online-Modus steht nicht zur Verfügung. Das Zertifikat des Servers https://127.0.0.1:"),
              std::string::npos)
        << output;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");

    // The machine folder is set again before the CA file is written, so the write goes to the same
    // settings the program reads.
    SetMachineFolder(CString::FromUtf8(root + "/machine"));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"CaFile",
                           CString::FromUtf8((tls / "ca.pem").string()));
    ASSERT_EQ(RunPivrel(root, "/Silent /Manufacturer=Zanvik%20GmbH", output), 0) << output;
    EXPECT_NE(output.find("Tenvaro: Erfolg"), std::string::npos) << output;
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
    SetMachineFolder(CString::FromUtf8(root + "/machine"));
    EXPECT_EQ(Recorded(), u"3.10");
}

TEST_F(SessionTest, PivrelStartedWhileAnotherRunsForTheSameHomeHandsItsCommandLineOverAndEnds)
{
    // The running update manager of that home, as the program finds it.
    const std::string ownHome = testsupport::TestHome();
    ::setenv("TENVARO_HOME", root.c_str(), 1);
    CInstanceChecker running;
    ::setenv("TENVARO_HOME", ownHome.c_str(), 1);
    // Without a socket path no other start can reach this checker, so the test cannot run.
    if (running.socketPath().IsEmpty())
        GTEST_SKIP() << "no private runtime folder here";
    std::vector<CString> received;
    // Shared between the loop below, which sets it for each case, and the callback, which answers
    // with it.
    std::atomic<int> outcome{0};
    ASSERT_TRUE(running.lock());
    ASSERT_FALSE(running.previousInstanceRunning());
    // The running one here answers at once with the outcome the case gives; the start that handed its work over
    // ends with it, a silent one with 0 only for work that was done.
    ASSERT_TRUE(running.trackFirstInstanceRunning([&](const std::vector<CString>& args, int ticket) {
        received = args;
        running.answer(ticket, outcome.load());
    }));

    struct Case
    {
        int told;
        const char* args;
        int status;
        // An outcome of 0 ends the second start with 0. An outcome of 1, or kInWindow, ends it
        // with 1, each with its own sentence.
        const char* says;
    } cases[] = {
        {0, "/Silent /Manufacturer=Zanvik%20GmbH", 0, "es hat die Arbeit ausgeführt"},
        {1, "/Silent /Manufacturer=Zanvik%20GmbH", 1, "es konnte die Arbeit nicht ausführen"},
        {CInstanceChecker::kInWindow, "/Silent /Manufacturer=Zanvik%20GmbH", 1, "sein Fenster zeigt"},
    };
    std::string out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        outcome = c.told;
        EXPECT_EQ(RunPivrel(root, c.args, out), c.status) << out;
        EXPECT_NE(out.find("übergeben"), std::string::npos) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // The arguments are handed over with "%20" already read as a blank.
        EXPECT_EQ(received, (std::vector<CString>{u"/Silent", u"/Manufacturer=Zanvik GmbH"}));
    }
    // The running instance here only answers, so nothing is installed by any of the handed-over
    // starts.
    EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "old program");

    // Another home is another installation: its update manager runs by itself.
    const std::string other = testsupport::MakeTempDir("other");
    // No checker holds the other home, so that start runs by itself and stops at the missing
    // manufacturer.
    EXPECT_EQ(RunPivrel(other, "/Silent", out), 2) << out;
    EXPECT_NE(out.find("Fehlender Parameter"), std::string::npos) << out;
    running.stop();
}

TEST_F(SessionTest, PivrelThatUpdatedItselfStartsItsNewProgramWithTheSameCommandLine)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    // A copy of the program in a folder of its own, older than the update.
    const fs::path program = root + "/program";
    fs::create_directories(program);
    fs::copy_file(TENVARO_PIVREL, program / "Pivrel");
    // Setting the program's modification time one day back makes the copy older than the update.
    fs::last_write_time(program / "Pivrel", fs::file_time_type::clock::now() - std::chrono::hours(24));
    // The new program is a shell script that echoes its arguments. owner_all makes it executable,
    // so its output proves it was started with the same command line.
    WriteFile(root + "/own/Program Files/Pivrel", "#!/bin/sh\necho \"new pivrel: $*\"\n");
    fs::permissions(root + "/own/Program Files/Pivrel", fs::perms::owner_all);
    const fs::path own = site / "Updates/zanvik_gmbh/pivrel/Pivrel.pivrel";
    CString error;
    ASSERT_TRUE(buildPackage(CString::FromUtf8(root + "/own"), CString::FromUtf8(own.string()), error));
    std::string sha;
    uint64_t size = 0;
    ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(own.string()), sha, size));
    PublishOwn("13.10", sha, size);
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, UpdateCheck::KeySettingKey, UpdateCheck::KeySettingValue,
                           CString::FromUtf8(pub));
    CRegistry::WriteString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Connectivity\\Pivrel", u"UpdateServer",
                           CString::FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/"));

    std::string out;
    const std::string command = "TENVARO_HOME='" + root + "' '" + (program / "Pivrel").string() +
                                "' /Silent /Manufacturer=Zanvik%20GmbH 2>&1";
    ASSERT_EQ(testsupport::RunCommand(command, out), 0) << out;
    // The old program reports its own update and then starts the new one with the decoded
    // arguments. The script's output and exit status end up in out.
    EXPECT_NE(out.find("Pivrel: aktualisiert"), std::string::npos) << out;
    EXPECT_NE(out.find("new pivrel: /Silent /Manufacturer=Zanvik GmbH"), std::string::npos) << out;
    SetMachineFolder(CString::FromUtf8(root + "/machine"));
    CString v;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, CString(InstallationsKey) + u"Zanvik Updater", u"Version", v);
    EXPECT_EQ(v, u"13.10");
}

TEST_F(SessionTest, PivrelWithoutTheRightToWriteTheMachineSettingsDownloadsAndInstallsNothing)
{
    // A home whose machine settings cannot be written (a file stands where their folder would be).
    const std::string home = testsupport::MakeTempDir("norights");
    // A file stands where the machine folder would be created.
    WriteFile(home + "/machine", "not a folder");
    std::string out;
    EXPECT_EQ(RunPivrel(home, "/Silent /Manufacturer=Zanvik%20GmbH", out), 1) << out;
    EXPECT_NE(out.find("Eingeschränkte Rechte"), std::string::npos) << out;
    EXPECT_NE(out.find("keine Updates heruntergeladen oder installiert"), std::string::npos) << out;
}

TEST_F(SessionTest, DownloadsGoThroughTheConfiguredProxyWithThePasswordOfTheSecretStore)
{
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // "anna:pr0xy-Geheim!"
    StubProxy proxy(site, "YW5uYTpwcjB4eS1HZWhlaW0h");
    if (proxy.Port() == 0)
        GTEST_SKIP() << "no loopback socket here";
    // Nothing listens at the addresses of the index: only the proxy can answer.
    Publish(9);
    MemorySecrets secrets;
    // The session keeps secrets in this memory store during the test, and the lines at the end
    // reset it.
    SecretStore::SetBackend(&secrets);
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseIESettings", 0);
    CRegistry::WriteDword(HKEY_CURRENT_USER, ConnectivityKey, u"UseProxy", 1);
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyAdresse", u"127.0.0.1");
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPort",
                           CString::FromUtf8(std::to_string(proxy.Port())));
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyUser", u"anna");
    // As an older version left it: in the clear.
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", u"pr0xy-Geheim!");

    SessionOptions o = Options(9);
    // Reading the settings moves the password out of the registry and into the store, as the next
    // two checks show.
    o.proxy = readProxySettings();
    o.verifyUpdates = true;
    CString clear;
    EXPECT_FALSE(CRegistry::ReadString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", clear));
    EXPECT_EQ(secrets.values.size(), 1u);
    {
        Report report;
        CUpdateSession session(report, o);
        ASSERT_TRUE(session.check()) << report.messages;
        EXPECT_TRUE(session.online());
        EXPECT_TRUE(session.missingOnServer().empty());
        ASSERT_TRUE(session.installAll()) << report.messages;
        EXPECT_EQ(ReadFile(tree / "lib/tenvaro/Tenvaro"), "new program");
        EXPECT_EQ(report.messages.find("pr0xy"), std::string::npos) << report.messages;
    }
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_GE(requests.size(), 5u); // list, index, their signatures, the package (and its look-up)
    // Every request reaches the proxy in absolute form, addressed to port 9, as GET or HEAD.
    for (const std::string& r : requests)
        EXPECT_TRUE(r.rfind("GET http://127.0.0.1:9/", 0) == 0 || r.rfind("HEAD http://127.0.0.1:9/", 0) == 0) << r;

    // A wrong password: the proxy refuses, nothing is fetched and the run has no index.
    ASSERT_TRUE(writeProxyPassword(u"falsch"));
    o.proxy = readProxySettings();
    o.downloadFolder = CString::FromUtf8(root + "/dl2/");
    Report refused;
    CUpdateSession session(refused, o);
    EXPECT_FALSE(session.check());
    EXPECT_FALSE(session.online());
    // Neither password appears in the messages.
    EXPECT_EQ(refused.messages.find("falsch"), std::string::npos) << refused.messages;

    // The store backend is reset and the connectivity settings deleted, so later tests start
    // without a proxy.
    SecretStore::SetBackend(nullptr);
    CRegistry::DeleteTree(HKEY_CURRENT_USER, ConnectivityKey);
}

TEST_F(SessionTest, PivrelTakesAProxyPasswordOutOfTheClearSettingsAtItsStart)
{
    // The settings of the program's home: a password as an older version kept it, in both places it used.
    const char* previous = std::getenv("TENVARO_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("TENVARO_HOME", root.c_str(), 1);
    CRegistry::WriteString(HKEY_CURRENT_USER, ConnectivityKey, u"ProxyPassword", u"klartext-1");
    CRegistry::WriteDword(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Pivrel", u"OnlineMode", 1);
    // The key name is spelled exactly as here. The password stored under it must also leave the
    // settings.
    CRegistry::WriteString(HKEY_CURRENT_USER, u"Software\\Zanvik GmbH\\Merolith\\Config\\Connectivity",
                           u"PORXYPASSWORD", u"klartext-2");
    // The user settings file is checked before the run, so it is known to hold the clear password.
    const std::string settings = CRegistry::StoreFile(HKEY_CURRENT_USER).ToUtf8();
    ASSERT_NE(ReadFile(settings).find("klartext-1"), std::string::npos);
    // No secret store answers the program here (none of the desktop's is touched): the passwords go all the same.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedBus = bus ? bus : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    std::string out;
    // The program exits with 2 for the missing manufacturer, but only after taking the passwords
    // out of the settings.
    EXPECT_EQ(RunPivrel(root, "/Silent", out), 2) << out;
    if (bus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string text = ReadFile(settings);
    EXPECT_EQ(text.find("klartext"), std::string::npos) << text;
    EXPECT_EQ(text.find("ProxyPassword"), std::string::npos) << text;
    EXPECT_EQ(out.find("klartext"), std::string::npos) << out;
    // TENVARO_HOME is restored, or removed again, so later tests use their own home.
    if (previous)
        ::setenv("TENVARO_HOME", saved.c_str(), 1);
    else
        ::unsetenv("TENVARO_HOME");
}

TEST_F(SessionTest, OfflineTheMessageNamesTheCauseAndASelfUpdateNeedsTheRightToWriteTheProgramFolder)
{
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    Publish(server.Port());
    const CString program = CString::FromUtf8(root + "/program");
    struct Case
    {
        const char* name;
        std::function<SessionOptions()> options;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"no server", [&] { SessionOptions o = Options(server.Port()); o.updateBase.Empty(); return o; },
         "Es ist kein Update-Server eingetragen."},
        // one German sentence; libcurl's own words go to the log
        {"not reachable", [&] { return Options(1); }, "Der Server http://127.0.0.1:1 ist nicht erreichbar.\n"},
        {"signature refused",
         [&] {
             // The signature is overwritten when this case's options are built, so the earlier
             // cases still see a valid own index.
             WriteFile(site / "Updates/zanvik_gmbh/pivrel/Pivrel.inf.sig", "AAAA");
             return Options(server.Port());
         },
         "wurde nicht vom Hersteller signiert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report;
        CUpdateSession session(report, c.options());
        // Each cause makes selfUpdate report Offline and leave the message to the caller, who
        // reads it from offlineMessage().
        EXPECT_EQ(session.selfUpdate(program), CUpdateSession::SelfUpdate::Offline);
        EXPECT_TRUE(report.messages.empty()) << "said by the caller, after its status: " << report.messages;
        // A newline is appended, so a cause that ends a line can be matched together with its
        // newline.
        const std::string text = session.offlineMessage().ToUtf8() + "\n";
        EXPECT_EQ(text.rfind("Der Online-Modus steht nicht zur Verfügung.\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    }
    // The log in the test home names the own index's address followed by ": " and the transfer
    // library's text.
    EXPECT_NE(ReadFile(testsupport::TestHome() + "/pivrel.log").find("http://127.0.0.1:1/Updates/zanvik_gmbh/pivrel/"
                                                                     "Pivrel.inf: "),
              std::string::npos)
        << "the technical text of the unreachable server is in the log";
    // A server list without the manufacturer's entry says so.
    Publish(server.Port());
    // Publish signs everything again first. The server list then gets a valid signature but no
    // entry for the manufacturer.
    WriteFile(site / "serverlist.inf", "TREE\t1\nN\tServers\nE\n");
    Sign(site / "serverlist.inf");
    {
        Report report;
        CUpdateSession session(report, Options(server.Port()));
        session.check();
        EXPECT_NE(report.messages.find("Fehler beim Lesen der Serverliste!\nDer Online-Modus steht nicht zur "
                                       "Verfügung.\nFür den Hersteller Zanvik GmbH ist kein Update-Server eingetragen."),
                  std::string::npos)
            << report.messages;
    }

    // A newer update manager whose folder takes no new file: said with its title, nothing fetched or changed.
    Publish(server.Port());
    WriteFile(root + "/own/Program Files/Pivrel", "new pivrel");
    const fs::path own = site / "Updates/zanvik_gmbh/pivrel/Pivrel.pivrel";
    CString error;
    ASSERT_TRUE(buildPackage(CString::FromUtf8(root + "/own"), CString::FromUtf8(own.string()), error));
    std::string sha;
    uint64_t size = 0;
    ASSERT_TRUE(UpdateCheck::hashFile(CString::FromUtf8(own.string()), sha, size));
    PublishOwn("13.10", sha, size);
    WriteFile(root + "/program/Pivrel", "old pivrel");
    // A folder under the name _test_.000 in the program folder is enough for selfUpdate to report
    // NoRights. Removing it below lets the same update through.
    fs::create_directories(root + "/program/_test_.000");
    struct Titled : Report
    {
        std::string titles;
        // Records each title and passes the text on to message, so both are checked.
        void messageTitled(const CString& text, const CString& title, bool stop) override
        {
            titles += title.ToUtf8() + "\n";
            message(text, stop);
        }
    };
    Titled report;
    CUpdateSession session(report, Options(server.Port()));
    EXPECT_EQ(session.selfUpdate(program), CUpdateSession::SelfUpdate::NoRights);
    EXPECT_EQ(report.messages, "Keine Schreibrechte im Verzeichnis:\n" + root + "/program\n");
    EXPECT_EQ(report.titles, "Schreibrechte benötigt\n");
    EXPECT_EQ(ReadFile(root + "/program/Pivrel"), "old pivrel");
    // The refusal comes before any download, so no folder for the own update appears in the
    // download folder.
    EXPECT_FALSE(fs::exists(root + "/dl/Zanvik Updater0000001310"));
    // Once it can be written, the update goes through.
    fs::remove(root + "/program/_test_.000");
    Report again;
    CUpdateSession second(again, Options(server.Port()));
    EXPECT_EQ(second.selfUpdate(program), CUpdateSession::SelfUpdate::Installed) << again.messages;
    EXPECT_EQ(ReadFile(root + "/program/Pivrel"), "new pivrel");
}

// A package may take in all what an index may, and the time its signed size needs at the least rate and a quarter
// of that again: a server that keeps every span of the rate check alive yet brings the whole far more slowly is
// given up there, so it holds neither the update nor the starts that wait for it. The check's span is longer than
// the test here, so only that bound can end the trickle; the trickle needs twelve times its bound, and a larger
// package that comes slower than an index may take still comes whole. Nothing depends on how fast this machine is:
// a loaded machine only makes the server slower.
TEST(PackageTransfer, APackageMayTakeWhatItsSignedSizeNeedsAtTheLeastRateAndNoMore)
{
    const fs::path site = testsupport::MakeTempDir("trickle");
    WriteFile(site / "small.pivrel", std::string(2000, 's'));
    WriteFile(site / "small.pivrel.trickle", "4 0.1 600"); // 40 bytes a second: 50 seconds for the whole
    WriteFile(site / "large.pivrel", std::string(40000, 'l'));
    WriteFile(site / "large.pivrel.trickle", "10000 1 600"); // four pieces a second apart: at least 3 seconds
    testsupport::ScriptServer server(
        {testsupport::SourceDir() + "/tests/updater/ui/fixtures/serve_slow.py", site.string(), "0"});
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const fs::path local = testsupport::MakeTempDir("packages");
    TransferLimits limits;
    limits.minRate = 1000;
    // The rate check spans an hour, longer than the test, and fileSeconds adds one second. So only
    // the bound derived from the signed size can end a slow transfer.
    limits.rateSeconds = 3600;
    limits.fileSeconds = 1;

    struct Case
    {
        const char* file;
        uint64_t bytes;
        int result;
    } cases[] = {
        // Its bound: 1 + 2 seconds for the whole at 1000 bytes a second + a quarter of that + 1.
        {"small.pivrel", 2000, zanCurlManager::DL_FAILED},
        // 1 + 40 + 10 + 1 = 52 seconds.
        {"large.pivrel", 40000, zanCurlManager::DL_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zanCurlManager curl;
        // The bound comes from the signed size passed here. For small.pivrel it is 4 seconds, as
        // the message says, while the trickle needs about 50.
        applyTransferLimits(curl, limits, &c.bytes);
        const auto start = std::chrono::steady_clock::now();
        // The expected size is handed to the download along with the limits.
        const int result = curl.downloadFile(CString::FromUtf8((local / c.file).string()),
                                             CString::FromUtf8(base + c.file), true, c.bytes);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result, c.result) << curl.GetLastError().ToUtf8();
        if (c.result == zanCurlManager::DL_OK) {
            EXPECT_EQ(ReadFile(local / c.file), std::string(40000, 'l'));
            // The large package needs at least 3 seconds, more than an index may take, yet it
            // arrives whole within its 52-second bound.
            EXPECT_GT(took, 2.5) << "longer than an index may take";
        } else {
            EXPECT_EQ(curl.GetLastCause(), CString::FromUtf8("Die Übertragung vom Server " + base.substr(0, base.size() - 1) +
                                                             " hat länger als 4 Sekunden gedauert und wurde abgebrochen."));
            EXPECT_GT(took, 3.5) << "not before its bound";
            // An aborted download leaves no file behind.
            EXPECT_FALSE(fs::exists(local / c.file));
        }
    }
    // Whatever size an index names, the bound does not wrap round to a short one.
    limits.minRate = 1;
    // At a least rate of 1 byte a second, any size from LONG_MAX up gives exactly LONG_MAX
    // seconds. The bound saturates and never wraps.
    for (const uint64_t bytes : {uint64_t{LONG_MAX}, UINT64_MAX / 4 * 3, UINT64_MAX})
        EXPECT_EQ(packageSeconds(limits, bytes), LONG_MAX) << bytes;
}
