// Input checks shared by the developer tools: every problem with a file named on the command line is one
// line naming the file and the cause, a German sentence.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "afx/AfxFileSafe.h"

namespace tooltext {

// The cause of a failed look at a file that is to be read, as a German sentence.
inline std::string Cause(int err)
{
    return AfxFileErrorText(err, AfxFileAccess::Read).ToUtf8();
}

// Why path cannot be read as a file: "" when it can. Databases need a regular file (they are read at
// random places); a stream reader may also take a device or a pipe.
inline std::string InputProblem(const std::string& path, bool regularOnly)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return Cause(errno);
    if (S_ISDIR(st.st_mode))
        return "Das ist ein Ordner, keine Datei.";
    if (regularOnly && !S_ISREG(st.st_mode))
        return "Das ist keine gewöhnliche Datei, sondern ein Gerät, eine Pipe oder ein Socket.";
    if (access(path.c_str(), R_OK) != 0)
        return "Es fehlt die Berechtigung, die Datei zu lesen.";
    return std::string();
}

// A file too large to be read whole.
inline std::string TooLarge(std::size_t limit)
{
    return "Die Datei ist größer als " + std::to_string(limit / (1024 * 1024)) + " MB und wird nicht gelesen.";
}

// Why a file cannot be written at path: "" when it can (as far as can be told before writing).
inline std::string OutputProblem(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return "Das ist ein Ordner, keine Datei.";
        if (access(path.c_str(), W_OK) != 0)
            return "Es fehlt die Berechtigung, die Datei zu schreiben.";
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "Der Ordner " + folder + " existiert nicht.";
    if (access(folder.c_str(), W_OK) != 0)
        return "Es fehlt die Berechtigung, im Ordner " + folder + " zu schreiben.";
    return std::string();
}

}  // namespace tooltext
