#include "afxui/RuntimeFolderHold.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of this user's alone, as a runtime folder must be.
bool IsOwnRuntimeFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

} // namespace

CRuntimeFolderHold::CRuntimeFolderHold()
{
    if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given != nullptr && *given != 0)
        return;
    std::string folder = "/run/user/" + std::to_string(::geteuid());
    if (!IsOwnRuntimeFolder(folder)) {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (ec)
            return;
        std::string made = (temp / ".runtime-XXXXXX").string();
        if (::mkdtemp(made.data()) == nullptr)
            return;
        m_folder = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::rmdir(made.c_str());
        if (m_folder < 0)
            return;
        // Named through the descriptor; the "." makes the name the folder itself, not the link /proc shows for it
        // (Qt refuses a runtime folder that is a link).
        folder = "/proc/self/fd/" + std::to_string(m_folder) + "/.";
    }
    m_named = ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) == 0;
}

CRuntimeFolderHold::~CRuntimeFolderHold()
{
    if (m_named)
        ::unsetenv("XDG_RUNTIME_DIR");
    if (m_folder >= 0)
        ::close(m_folder);
}
