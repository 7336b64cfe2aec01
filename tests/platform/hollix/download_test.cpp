// Downloads against a web server that the test starts on 127.0.0.1 (skipped without python3): a file fetched
// with progress, a cancel that leaves the old file, a missing file, addresses other than http(s) refused, the
// file time, and HTTPS whose certificate must be trusted and match the host.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

namespace {

// The update tests' server (tests/updater/ui/fixtures/serve_slow.py), which can also answer as a hostile server
// does: without end, or a few bytes at a time.
class HostileServer : public testsupport::ScriptServer
{
public:
    explicit HostileServer(const std::string& root)
        : ScriptServer({testsupport::SourceDir() + "/tests/updater/ui/fixtures/serve_slow.py", root, "0"})
    {
    }
};

// The bytes the hostile server sent for a file, once it has ended that answer ("" while it sends).
std::string SentFor(const fs::path& file)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file.string() + ".sent") && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Read(file.string() + ".sent");
}

// No file of the download's name, and nothing half-written beside it.
bool NothingWritten(const fs::path& folder)
{
    return fs::is_empty(folder);
}

} // namespace

// Every transfer has its bounds: a file longer than the caller allows is stopped at that limit (at once when its
// length is announced) and nothing of it is kept; a server that trickles is given up when it brings less than
// the least rate, one that is slow in all when the longest time is up. Each failure is told in a German sentence
// that names its cause; libcurl's own words are only the technical text.
TEST(Download, EveryTransferStopsAtItsLimitsAndSaysWhyInGerman)
{
    const fs::path site = testsupport::MakeTempDir("hostile");
    std::ofstream(site / "endless") << "";
    std::ofstream(site / "endless.endless") << (40 << 20);
    std::ofstream(site / "long.bin", std::ios::binary) << std::string(200 * 1024, 'x');
    std::ofstream(site / "exact.bin", std::ios::binary) << std::string(1000, 'e');
    std::ofstream(site / "trickle.bin", std::ios::binary) << std::string(100 * 1024, 't');
    std::ofstream(site / "trickle.bin.trickle") << "4 0.05 60";
    // Slow in all, yet far above the least rate even when a busy machine holds the server back for a while.
    std::ofstream(site / "slow.bin", std::ios::binary) << std::string(16 << 20, 's');
    std::ofstream(site / "slow.bin.trickle") << "65536 0.1 60";
    HostileServer server(site.string());
    if (server.Port() == 0)
        GTEST_SKIP() << "python3 cannot serve here";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    std::ofstream(site / "ftp.location") << "ftp://127.0.0.1/x";
    std::ofstream(site / "ftp") << "";
    std::ofstream(site / "a.location") << base + "b";
    std::ofstream(site / "b.location") << base + "a";
    std::ofstream(site / "a") << "";
    std::ofstream(site / "b") << "";
    const fs::path local = testsupport::MakeTempDir("local");

    // Each case is held by the limit it is about alone: the other time limits are far off, so that a busy machine,
    // which can hold the loopback server back for seconds, never ends a transfer for another cause than its own.
    struct Limits
    {
        long rate;
        long rateSeconds;
        long total;
    };
    const Limits roomy{1, 120, 240};
    const Limits leastRate{1000, 1, 240};
    const Limits longest{1, 120, 3};
    struct Case
    {
        const char* what;
        const char* file;
        uint64_t limit;
        int result;
        const char* cause;
        Limits limits;
    } cases[] = {
        {"without end", "endless", 1 << 20, zanCurlManager::DL_TOOLARGE, "sendet mehr als die erwarteten 1 MB", roomy},
        {"longer than announced", "long.bin", 100 * 1024, zanCurlManager::DL_TOOLARGE,
         "sendet mehr als die erwarteten 102400 Bytes", roomy},
        {"a trickle", "trickle.bin", 1 << 20, zanCurlManager::DL_FAILED,
         "sendet zu langsam (weniger als 1000 Bytes je Sekunde in 1 Sekunden)", leastRate},
        {"slow in all", "slow.bin", 32 << 20, zanCurlManager::DL_FAILED, "hat länger als 3 Sekunden gedauert", longest},
        {"a redirect to another protocol", "ftp", 1 << 20, zanCurlManager::DL_FAILED, "leitet auf eine Adresse um",
         roomy},
        {"redirects without end", "a", 1 << 20, zanCurlManager::DL_FAILED, "leitet zu oft weiter", roomy},
        {"nothing there", "nothere", 1 << 20, zanCurlManager::DL_SERVERERROR, "hat die Datei nicht (Fehler 404)",
         roomy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zanCurlManager curl;
        curl.SetMinimumRate(c.limits.rate, c.limits.rateSeconds);
        curl.SetTotalTimeout(c.limits.total);
        const fs::path target = local / c.file;
        EXPECT_EQ(curl.downloadFile(U(target.string()), U(base + c.file), true, c.limit), c.result)
            << curl.GetLastError().ToUtf8();
        const std::string cause = curl.GetLastCause().ToUtf8();
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        EXPECT_NE(cause.find("http://127.0.0.1:"), std::string::npos) << "names the server: " << cause;
        EXPECT_FALSE(curl.GetLastError().IsEmpty()) << "the technical text is kept for the log";
        EXPECT_TRUE(NothingWritten(local)) << c.what;
    }
    // The endless answer was stopped near its limit, not read to its end.
    EXPECT_LT(std::stoll("0" + SentFor(site / "endless")), 20ll << 20);
    // Exactly the limit is fine.
    zanCurlManager curl;
    ASSERT_EQ(curl.downloadFile(U((local / "exact.bin").string()), U(base + "exact.bin"), true, 1000),
              zanCurlManager::DL_OK)
        << curl.GetLastError().ToUtf8();
    EXPECT_EQ(Read(local / "exact.bin"), std::string(1000, 'e'));
    // Nobody there: a sentence without libcurl's English.
    zanCurlManager nowhere;
    EXPECT_EQ(nowhere.downloadFile(U((local / "x").string()), U("http://127.0.0.1:1/x"), true),
              zanCurlManager::DL_FAILED);
    EXPECT_EQ(nowhere.GetLastCause(), u"Der Server http://127.0.0.1:1 ist nicht erreichbar.");
}
