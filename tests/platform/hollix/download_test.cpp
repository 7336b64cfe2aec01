// Downloads against a web server that the test starts on 127.0.0.1 (skipped without python3): a file fetched
// with progress, a cancel that leaves the old file, a missing file, addresses other than http(s) refused, the
// file time, and HTTPS whose certificate must be trusted and match the host.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "TestHome.h"
#include "hollix/CurlManager.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether libcurl is mapped into this process.
bool CurlMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl") != std::string::npos)
            return true;
    return false;
}

// Noted before any test runs: the runtime library alone does not bring libcurl (and what it loads) into a program.
const bool g_curlAtStart = CurlMapped();

// The server of fixtures/serve.py on a folder; port 0 when it could not be started.
class Server : public testsupport::ScriptServer
{
public:
    Server(const std::string& root, const std::string& cert = std::string(), const std::string& key = std::string())
        : ScriptServer(cert.empty() ? std::vector<std::string>{Script(), root} : std::vector<std::string>{Script(), root, cert, key})
    {
    }

private:
    static std::string Script() { return testsupport::SourceDir() + "/tests/platform/hollix/fixtures/serve.py"; }
};

CString U(const std::string& s)
{
    return CString::FromUtf8(s);
}

} // namespace

TEST(Download, LibcurlIsLoadedAtTheFirstTransferOnly)
{
    EXPECT_FALSE(g_curlAtStart);
    zanCurlManager curl;
    time_t when = 0;
    // Nothing listens on port 9 of this machine: the transfer fails, but libcurl was loaded for it.
    EXPECT_NE(curl.getFileTime(CString(u"http://127.0.0.1:9/x"), when), zanCurlManager::DL_OK);
    EXPECT_TRUE(CurlMapped());
}

TEST(Download, FetchesWithProgressCancelsKeepsOldFilesAndTellsTheFileTime)
{
    const fs::path site = testsupport::MakeTempDir("site");
    const std::string big(3 * 1024 * 1024, 'z');
    std::ofstream(site / "Pivrel.inf", std::ios::binary) << "[Update]\nVersion=2.1\n";
    std::ofstream(site / "big.zip", std::ios::binary) << big;
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(site / "Pivrel.inf", stamp);
    Server server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const fs::path local = testsupport::MakeTempDir("local");

    uint64_t lastTotal = 0, lastReceived = 0;
    zanCurlManager curl(CString(), 0, CString(), CString(), [&](uint64_t total, uint64_t received) {
        lastTotal = std::max(lastTotal, total);
        lastReceived = std::max(lastReceived, received);
        return 0;
    });
    ASSERT_EQ(curl.downloadFile(U((local / "big.zip").string()), U(base + "big.zip"), true), zanCurlManager::DL_OK)
        << curl.GetLastError().ToUtf8();
    EXPECT_EQ(Read(local / "big.zip"), big);
    EXPECT_EQ(lastTotal, big.size());
    EXPECT_EQ(lastReceived, big.size());

    // Cancelled by the callback: result 3, the file that was there stays, nothing half-written beside it.
    std::ofstream(local / "old.zip") << "old";
    zanCurlManager cancelling(CString(), 0, CString(), CString(), [](uint64_t, uint64_t received) {
        return received > 0 ? zanCurlManager::kCancel : 0;
    });
    EXPECT_EQ(cancelling.downloadFile(U((local / "old.zip").string()), U(base + "big.zip"), true),
              zanCurlManager::DL_CANCELLED);
    EXPECT_EQ(Read(local / "old.zip"), "old");

    // A missing file on the server: a failure that names the status; the local file stays.
    EXPECT_EQ(curl.downloadFile(U((local / "old.zip").string()), U(base + "nothere.inf"), true),
              zanCurlManager::DL_SERVERERROR);
    EXPECT_EQ(curl.GetLastStatus(), 404);
    EXPECT_EQ(Read(local / "old.zip"), "old");
    // Nothing is replaced without overwrite.
    EXPECT_EQ(curl.downloadFile(U((local / "old.zip").string()), U(base + "Pivrel.inf"), false),
              zanCurlManager::DL_LOCALFILE);
    EXPECT_EQ(Read(local / "old.zip"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 2);

    // Only http and https: a file address or another scheme is never read.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "dict://127.0.0.1/x"})
        EXPECT_EQ(curl.downloadFile(U((local / "other").string()), U(url), true), zanCurlManager::DL_FAILED) << url;
    EXPECT_FALSE(fs::exists(local / "other"));

    // The file time: 0 and the server's time for a file that is there, non-zero for one that is not.
    time_t when = 0;
    ASSERT_EQ(curl.getFileTime(U(base + "Pivrel.inf"), when), zanCurlManager::DL_OK) << curl.GetLastError().ToUtf8();
    const auto expected = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(fs::last_write_time(site / "Pivrel.inf")).time_since_epoch());
    EXPECT_NEAR(static_cast<double>(when), static_cast<double>(expected.count()), 1.0);
    EXPECT_NE(curl.getFileTime(U(base + "nothere.inf"), when), zanCurlManager::DL_OK);

    // No server at all.
    zanCurlManager nowhere;
    nowhere.SetTimeouts(5, 5);
    EXPECT_EQ(nowhere.downloadFile(U((local / "x").string()), U("http://127.0.0.1:1/x"), true),
              zanCurlManager::DL_FAILED);
}

TEST(Download, HttpsTrustsOnlyKnownCertificatesForTheirOwnHost)
{
    const fs::path dir = testsupport::MakeTempDir("tls");
    std::string output;
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                             (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' 2>&1";
    if (testsupport::RunCommand(make, output) != 0)
        GTEST_SKIP() << "no openssl to make a certificate: " << output;
    const fs::path site = dir / "site";
    fs::create_directories(site);
    std::ofstream(site / "updates.inf") << "secret list";
    Server server(site.string(), (dir / "cert.pem").string(), (dir / "key.pem").string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const std::string port = std::to_string(server.Port());
    const CString local = U((dir / "updates.inf").string());

    zanCurlManager curl;
    EXPECT_EQ(curl.downloadFile(local, U("https://127.0.0.1:" + port + "/updates.inf"), true), zanCurlManager::DL_FAILED)
        << "a certificate of no known authority is refused";
    EXPECT_FALSE(fs::exists(dir / "updates.inf"));

    curl.SetCaFile(U((dir / "cert.pem").string()));
    ASSERT_EQ(curl.downloadFile(local, U("https://127.0.0.1:" + port + "/updates.inf"), true), zanCurlManager::DL_OK)
        << curl.GetLastError().ToUtf8();
    EXPECT_EQ(Read(dir / "updates.inf"), "secret list");

    // Trusted, but made out for another host name.
    EXPECT_EQ(curl.downloadFile(U((dir / "other.inf").string()), U("https://localhost:" + port + "/updates.inf"), true),
              zanCurlManager::DL_FAILED);
    EXPECT_FALSE(fs::exists(dir / "other.inf"));
}
