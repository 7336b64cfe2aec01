// Input checks shared by the developer tools: every problem with a file named on the command line is one
// line naming the file and the cause, and reading stops at a size limit (devices and pipes never end).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tooltext {

// Why path cannot be read as a file: "" when it can. Databases need a regular file (they are read at
// random places); a stream reader may also take a device or a pipe.
inline std::string InputProblem(const std::string& path, bool regularOnly)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? "no such file" : std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    if (regularOnly && !S_ISREG(st.st_mode))
        return "is not a regular file (a device, pipe or socket)";
    if (access(path.c_str(), R_OK) != 0)
        return "no permission to read it";
    return std::string();
}

// Why a file cannot be written at path: "" when it can (as far as can be told before writing).
inline std::string OutputProblem(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "is a folder, not a file";
        if (access(path.c_str(), W_OK) != 0)
            return "no permission to write it";
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the folder " + folder + " does not exist";
    if (access(folder.c_str(), W_OK) != 0)
        return "no permission to write in " + folder;
    return std::string();
}

// Reads all of path (a file, device or pipe) up to limit bytes. On failure, problem says why.
inline bool ReadInput(const std::string& path, std::size_t limit, std::string& bytes, std::string& problem)
{
    problem = InputProblem(path, false);
    if (!problem.empty())
        return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0)
            break;
        if (bytes.size() + n > limit) {
            problem = "larger than " + std::to_string(limit / (1024 * 1024)) + " MB; not read";
            std::fclose(f);
            return false;
        }
        bytes.append(buffer, n);
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        problem = std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace tooltext
