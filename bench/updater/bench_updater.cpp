// Installing a file-copy package of 400 files (50 MB): ours checks which files are locked, writes every file beside
// its target and renames all of them in as one change; the floor reads the same archive with libarchive and
// writes each file straight to its place.
// Downloading and checking a 200 MB package from a server on this machine: ours fetches it through the
// platform's download (written beside its target, renamed in) and opens it as a checked package (size and
// SHA-256 against its index entry); the floor is plain libcurl writing the file and one SHA-256 pass over it.
#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/BenchInput.h"
#include "bench/BenchRatio.h"
#include "updater/PackageBuilder.h"
#include "hollix/CurlManager.h"
#include "updater/PackageInstaller.h"
#include "updater/UpdateCheck.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

namespace {

// Install report that answers no to every question and every retry, ignores rows and results, and
// prints messages to stderr so that failures stay visible in the benchmark output.
struct NullReport : InstallReport
{
    int addRow(const CString&) override { return 0; }
    void setResult(int, const CString&) override {}
    void message(const CString& text, bool) override { std::fprintf(stderr, "%s\n", text.ToUtf8().c_str()); }
    bool askYesNo(const CString&) override { return false; }
    bool askRetry(const CString&) override { return false; }
};

// Shared input of the two install benchmarks, built in a fresh temporary folder; the destructor
// removes that folder with everything under it.
struct Fixture
{
    std::string root, package;
    Fixture()
    {
        char tmpl[] = "/tmp/bench-updater-XXXXXX";
        root = ::mkdtemp(tmpl);
        // Points the product home and the machine folder into the temporary root, so the
        // installer's state stays inside it.
        setenv("TENVARO_HOME", root.c_str(), 1);
        SetMachineFolder(CString::FromUtf8(root + "/machine"));
        const fs::path src = root + "/src";
        fs::create_directories(src / "Prog/lib/tenvaro");
        std::ofstream(src / "instinfo.prd") << "TREE\t1\nN\tInstInfo\nL\tProgDir\tProg\nE\n";
        // A fixed seed gives the same package content on every run; each byte is one of 16 letters
        // starting at 'a'.
        std::mt19937 rng(7);
        std::string data(128 * 1024, '\0');
        // 400 files of 128 KiB each, 50 MiB in all, under Prog/lib/tenvaro.
        for (int f = 0; f < 400; ++f) {
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<char>('a' + rng() % 16);
            std::ofstream(src / "Prog/lib/tenvaro" / ("file" + std::to_string(f) + ".dat"), std::ios::binary) << data;
        }
        package = root + "/Tenvaro_300_310.pivrel";
        CString error;
        // Without a package nothing can be measured, so the process aborts.
        if (!buildPackage(CString::FromUtf8(src.string()), CString::FromUtf8(package), error))
            std::abort();
        std::error_code ec;
        benchinput::Say("the installs", "a file-copy package made here of 400 files of " +
                                            benchinput::Bytes(data.size()) + " each, " +
                                            benchinput::Bytes(fs::file_size(package, ec)));
        fs::create_directories(root + "/ours");
        fs::create_directories(root + "/floor");
    }
    ~Fixture()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Function-local static: built once by whichever install benchmark runs first and shared by both
// of them.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_InstallPackage(benchmark::State& state)
{
    Fixture& f = fixture();
    NullReport report;
    CPackageInstaller installer(report, InstallOptions());
    CInstalledProduct product;
    product.Name = u"Tenvaro";
    product.TargetDir = CString::FromUtf8(f.root + "/ours");
    InstallFolders folders;
    folders.targetDir = product.TargetDir + u"/";
    CUpdate update;
    update.ProductName = u"Tenvaro";
    update.DisplayName = u"Tenvaro";
    // Each iteration installs into the same target folder, over the files of the iteration before.
    for (auto _ : state)
        if (!installer.copyFromPackage(CString::FromUtf8(f.package), &product, folders, u"3.10", update))
            state.SkipWithError("install failed");
}

void BM_InstallPackageFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string prefix = "Prog/";
    for (auto _ : state) {
        archive* a = archive_read_new();
        archive_read_support_format_zip(a);
        // Only the zip reader is enabled, so the package is read as a zip archive.
        if (archive_read_open_filename(a, f.package.c_str(), 1 << 16) != ARCHIVE_OK)
            state.SkipWithError("open failed");
        archive_entry* entry = nullptr;
        std::string buf(1 << 16, '\0');
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            const std::string name = archive_entry_pathname(entry);
            // Only regular files under "Prog/" are written, with that prefix stripped, so their
            // paths line up with those the installer puts under its target folder.
            if (archive_entry_filetype(entry) != AE_IFREG || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const fs::path to = fs::path(f.root + "/floor") / name.substr(prefix.size());
            fs::create_directories(to.parent_path());
            const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            la_ssize_t n;
            while ((n = archive_read_data(a, buf.data(), buf.size())) > 0)
                if (::write(fd, buf.data(), static_cast<size_t>(n)) != n)
                    state.SkipWithError("write failed");
            ::close(fd);
        }
        archive_read_free(a);
    }
    // Both give the same files.
    std::ifstream x(f.root + "/ours/lib/tenvaro/file399.dat", std::ios::binary), y(f.root + "/floor/lib/tenvaro/file399.dat", std::ios::binary);
    // Compares one file of each install. This relies on BM_InstallPackage having run earlier in
    // registration order; if it was filtered out, its file is absent, a is empty and the check
    // reports other files.
    const std::string a((std::istreambuf_iterator<char>(x)), std::istreambuf_iterator<char>());
    const std::string b((std::istreambuf_iterator<char>(y)), std::istreambuf_iterator<char>());
    if (a != b || a.size() != 128 * 1024)
        state.SkipWithError("the floor wrote other files");
}

// A 200 MB package served over http on 127.0.0.1 by the download tests' server (another process).
struct Download
{
    std::string root, sha;
    // 200 MiB, written below in 400 blocks of 65,536 random 64-bit words (512 KiB each).
    uint64_t size = 200ull * 1024 * 1024;
    pid_t server = -1;
    int port = 0;
    Download()
    {
        char tmpl[] = "/tmp/bench-download-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/site");
        {
            std::ofstream out(root + "/site/Tenvaro_300_310.pivrel", std::ios::binary);
            std::mt19937_64 rng(11);
            std::vector<uint64_t> block(1 << 16);
            for (uint64_t done = 0; done < size; done += block.size() * 8) {
                for (uint64_t& v : block)
                    v = rng();
                out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
            }
        }
        uint64_t n = 0;
        // The reference hash and size that both download benchmarks check against; a written size
        // other than size aborts.
        if (!UpdateCheck::hashFile(CString::FromUtf8(root + "/site/Tenvaro_300_310.pivrel"), sha, n) || n != size)
            std::abort();
        benchinput::Say("the downloads", "a package made here of " + benchinput::Bytes(size) +
                                             " of random bytes, served on 127.0.0.1");
        // If the pipe cannot be made, no server starts and port stays 0, which makes both download
        // benchmarks skip.
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        server = ::fork();
        // In the child, stdout becomes the pipe's write end; exit status 127 reports a failed
        // exec.
        if (server == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::execlp("python3", "python3", TENVARO_SERVE_SCRIPT, (root + "/site").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string line;
        char c = 0;
        // The server's first output line is taken as its port; if the server ends without writing
        // one, atoi of an empty line gives 0 and the benchmarks skip.
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        port = std::atoi(line.c_str());
    }
    ~Download()
    {
        // Stops and reaps the server before its folder is removed.
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/Tenvaro_300_310.pivrel"; }
};

Download& download()
{
    static Download d;
    return d;
}

void BM_DownloadAndCheck(benchmark::State& state)
{
    Download& d = download();
    if (d.port == 0) {
        state.SkipWithError("no server (python3)");
        return;
    }
    const CString local = CString::FromUtf8(d.root + "/ours.pivrel");
    for (auto _ : state) {
        // The curl manager and the checked package are made anew each iteration, so their setup is
        // part of the time.
        zanCurlManager curl;
        CCheckedPackage checked;
        CString error;
        // Bounded by the package's size from its index entry, as the update session fetches a package.
        if (curl.downloadFile(local, CString::FromUtf8(d.url()), true, d.size) != zanCurlManager::DL_OK ||
            !checked.open(local, d.size, CString::FromUtf8(d.sha), error))
            state.SkipWithError("download or check failed");
    }
}

// libcurl write callback: reports the whole chunk as taken only when write() wrote all of it;
// returning 0 makes libcurl abort the transfer, which shows up as rc != CURLE_OK.
size_t WriteToFd(char* data, size_t size, size_t count, void* fd)
{
    return ::write(*static_cast<int*>(fd), data, size * count) == static_cast<ssize_t>(size * count) ? size * count : 0;
}

void BM_DownloadAndCheckFloor(benchmark::State& state)
{
    Download& d = download();
    if (d.port == 0) {
        state.SkipWithError("no server (python3)");
        return;
    }
    const std::string local = d.root + "/floor.pivrel";
    for (auto _ : state) {
        // O_TRUNC empties the previous iteration's file, so the hash covers only this download.
        int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, d.url().c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFd);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        ::close(fd);
        std::string sha;
        uint64_t n = 0;
        // Both the hash and the byte count must match the served file.
        if (rc != CURLE_OK || !UpdateCheck::hashFile(CString::FromUtf8(local), sha, n) || sha != d.sha || n != d.size)
            state.SkipWithError("the floor fetched another file");
    }
}

} // namespace

// Three iterations each, as a run moves 200 MiB; the names in main carry the "/iterations:3"
// suffix that this adds.
BENCHMARK(BM_DownloadAndCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DownloadAndCheckFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallPackageFloor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Each pair is ours and its floor, reported as a ratio.
    return benchratio::RunWithRatios(argc, argv, {{"BM_InstallPackage", "BM_InstallPackageFloor"},
                                                    {"BM_DownloadAndCheck/iterations:3", "BM_DownloadAndCheckFloor/iterations:3"}});
}
