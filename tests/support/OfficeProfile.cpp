// The LibreOffice profile of a test's headless start: a copy of one profile made once below the build tree.
#include "OfficeProfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestHome.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

std::string OfficeQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string OfficeRegistry(const std::string& items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
           items + "</oor:items>\n";
}

// The installed office program (soffice.bin beside the soffice that PATH finds), or empty.
fs::path OfficeProgram()
{
    std::string out;
    if (RunCommand("command -v soffice 2>/dev/null", out) != 0)
        return {};
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    std::error_code ec;
    const fs::path soffice = fs::canonical(out, ec);
    if (ec)
        return {};
    const fs::path bin = soffice.parent_path() / "soffice.bin";
    return fs::exists(bin, ec) ? bin : soffice;
}

// The folder of the run's profiles: TENVARO_TEST_CACHE, else the one below the build tree.
fs::path OfficeCacheDir()
{
    const char* env = std::getenv("TENVARO_TEST_CACHE");
    return env && *env ? fs::path(env) : fs::path(TENVARO_TEST_CACHE_DEFAULT);
}

// The run's profile, made by the first test that asks (the others wait on the lock); empty when it cannot be made.
// It is named after the installed program, so that an upgraded LibreOffice gets a profile of its own.
fs::path SharedProfile()
{
    const fs::path program = OfficeProgram();
    if (program.empty())
        return {};
    struct stat st{};
    if (::stat(program.c_str(), &st) != 0)
        return {};
    const fs::path cache = OfficeCacheDir();
    std::error_code ec;
    fs::create_directories(cache, ec);
    const fs::path profile = cache / ("office-profile-" + std::to_string(static_cast<long long>(st.st_mtime)) + "-" +
                                      std::to_string(static_cast<long long>(st.st_size)));
    if (fs::is_directory(profile / "user", ec))
        return profile;
    const int lock = ::open((cache / "office-profile.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return {};
    while (::flock(lock, LOCK_EX) != 0) {
    }
    fs::path made;
    if (fs::is_directory(profile / "user", ec)) {
        made = profile;
    } else {
        // The version it records ("LibreOffice 7.4.7.2 40(Build:2)" gives 7.4) tells the program that its self-test
        // of this version has run, which a headless start never records itself.
        std::string out;
        std::smatch m;
        std::string tmpl = (cache / "office-profile-XXXXXX").string();
        if (RunCommand("timeout 120 soffice --version 2>/dev/null", out) == 0 &&
            std::regex_search(out, m, std::regex("([0-9]+\\.[0-9]+)\\.[0-9]")) && ::mkdtemp(tmpl.data())) {
            const fs::path tmp(tmpl);
            fs::create_directories(tmp / "user", ec);
            std::ofstream(tmp / "user" / "registrymodifications.xcu")
                << OfficeRegistry("<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
                            "oor:op=\"fuse\"><value>" +
                            m[1].str() + "</value></prop></item>\n");
            if (RunCommand("HOME=" + OfficeQuote(tmp.string()) + " timeout 300 soffice -env:UserInstallation=file://" +
                               OfficeQuote(tmp.string()) + " --headless --norestore --terminate_after_init >/dev/null 2>&1",
                           out) == 0 &&
                fs::is_directory(tmp / "user" / "extensions", ec)) {
                fs::rename(tmp, profile, ec);
                if (!ec)
                    made = profile;
            }
            if (made.empty())
                fs::remove_all(tmp, ec);
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return made;
}

} // namespace

std::string OfficeProfile(const std::string& folder, const std::string& items)
{
    std::error_code ec;
    const fs::path target(folder);
    fs::remove_all(target, ec);
    fs::create_directories(target.parent_path(), ec);
    const fs::path shared = SharedProfile();
    const fs::path registry = target / "user" / "registrymodifications.xcu";
    if (!shared.empty() &&
        (fs::copy(shared, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec), !ec)) {
        if (!items.empty()) {
            std::ifstream in(registry, std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            std::string text = all.str();
            const std::size_t end = text.rfind("</oor:items>");
            if (end != std::string::npos) {
                text.insert(end, items);
                std::ofstream(registry, std::ios::binary | std::ios::trunc) << text;
            } else {
                std::ofstream(registry, std::ios::binary | std::ios::trunc) << OfficeRegistry(items);
            }
        }
    } else {
        fs::remove_all(target, ec);
        fs::create_directories(target / "user", ec);
        std::ofstream(registry, std::ios::binary) << OfficeRegistry(items);
    }
    return "file://" + fs::absolute(target).string();
}

} // namespace testsupport
