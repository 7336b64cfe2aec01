// What a benchmark measured: the folder of the outside sample files (real files of other programs, never part of
// the project) and the line each benchmark prints about its input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace benchinput {

// The outside samples: the folder TENVARO_FIXTURES_OUTSIDE names (when it is set, no other; set it to a folder
// that does not exist to run without them), else the shared folder beside the source tree. Empty when absent.
inline std::filesystem::path OutsideFolder()
{
    const char* env = std::getenv("TENVARO_FIXTURES_OUTSIDE");
    const std::filesystem::path folder = env ? std::filesystem::path(env)
                                             : std::filesystem::path(TENVARO_FIXTURES_OUTSIDE_DEFAULT);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return {};
    return folder.lexically_normal();
}

// A subfolder of the outside samples ("gaeb90", "jet", ...), or empty when it is absent.
inline std::filesystem::path OutsideFolder(const std::string& kind)
{
    const std::filesystem::path root = OutsideFolder();
    std::error_code ec;
    if (root.empty() || !std::filesystem::is_directory(root / kind, ec))
        return {};
    return root / kind;
}

// The folder of the project's own test fixtures of a kind, e.g. "exchange/formats/fixtures".
inline std::filesystem::path ProjectFixtures(const std::string& below)
{
    return std::filesystem::path(TENVARO_BENCH_SOURCE_DIR) / "tests" / below;
}

// A size for people: "1.00 MB (1,004,516 bytes)".
inline std::string Bytes(std::uintmax_t n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    char head[64];
    if (n >= 1000000)
        std::snprintf(head, sizeof head, "%.2f MB", static_cast<double>(n) / 1e6);
    else if (n >= 1000)
        std::snprintf(head, sizeof head, "%.1f kB", static_cast<double>(n) / 1e3);
    else
        return digits + " bytes";
    return std::string(head) + " (" + digits + " bytes)";
}

// A count for people: 20000 gives "20,000".
inline std::string Count(long long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return (n < 0 ? "-" : "") + digits;
}

// The bytes of a file and of the write-ahead log beside it (an SQLite file that is open keeps its latest pages
// there); 0 when the file is missing.
inline std::uintmax_t FileBytes(const std::string& path)
{
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return 0;
    const std::uintmax_t log = std::filesystem::file_size(path + "-wal", ec);
    return ec ? size : size + log;
}

// What a generated LV file is: "an LV file of 20,000 positions made by the test generator, 12.34 MB (...)", with
// what else it holds.
inline std::string LvFile(const std::string& path, long long positions, const std::string& more = std::string())
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return "an LV file of " + Count(positions) + " positions" + (more.empty() ? "" : " " + more) +
           " made by the test generator, " + (ec ? std::string("size unknown") : Bytes(size));
}

// Prints "Input of WHO: WHAT" once per run (the first benchmark that makes an input says it, the others that use
// it again do not repeat it).
inline void Say(const std::string& who, const std::string& what)
{
    static std::set<std::string> said;
    if (!said.insert(who + '\n' + what).second)
        return;
    std::printf("Input of %s: %s\n", who.c_str(), what.c_str());
    std::fflush(stdout);
}

// The message of a benchmark that cannot run without the outside samples.
inline std::string Missing(const std::string& kind, const std::string& what)
{
    const char* env = std::getenv("TENVARO_FIXTURES_OUTSIDE");
    return "needs " + what + " of the outside samples (" +
           (std::filesystem::path(env ? env : TENVARO_FIXTURES_OUTSIDE_DEFAULT) / kind).lexically_normal().string() +
           ", TENVARO_FIXTURES_OUTSIDE names another folder), which are absent";
}

} // namespace benchinput
