#include "updater/PackageBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "afx/AfxFileSafe.h"
#include "hollix/ArchiveLib.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

bool buildPackage(const CString& folder, const CString& package, CString& error)
{
    const fs::path root(MapWindowsPath(folder).ToUtf8());
    const std::string target = MapWindowsPath(package).ToUtf8();
    std::error_code ec;
    {
        struct stat top{};
        if (::stat(root.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) {
            error = CString::FromUtf8(root.string()) + u": kein Ordner";
            return false;
        }
    }
    // A package holds the folder's own files and folders and nothing else: a link would bring in whatever it
    // points to (under a name that leaves the package), a pipe or device has no content to pack.
    std::vector<fs::path> items;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec)
            break;
        const std::string rel = it->path().lexically_relative(root).generic_string();
        if (fs::is_symlink(st)) {
            error = CString::FromUtf8(it->path().string()) + u": eine Verknüpfung wird nicht gepackt";
            return false;
        }
        if (!fs::is_directory(st) && !fs::is_regular_file(st)) {
            error = CString::FromUtf8(it->path().string()) + u": weder Datei noch Ordner, wird nicht gepackt";
            return false;
        }
        if (rel.empty() || rel == "." || rel.rfind("../", 0) == 0 || rel == ".." || rel.find("/../") != std::string::npos) {
            error = CString::FromUtf8(it->path().string()) + u": der Name führt aus dem Paket heraus";
            return false;
        }
        items.push_back(it->path());
    }
    if (ec) {
        error = CString::FromUtf8(root.string() + ": " + ec.message());
        return false;
    }
    std::sort(items.begin(), items.end());
    std::string temp;
    const int fd = AfxMakeTempBeside(target, temp);
    if (fd < 0) {
        error = AfxFileErrorText(errno);
        return false;
    }
    archive* a = lazyarchive::archive_write_new();
    lazyarchive::archive_write_set_format_zip(a);
    bool ok = lazyarchive::archive_write_open_fd(a, fd) == ARCHIVE_OK;
    for (const fs::path& p : items) {
        if (!ok)
            break;
        const bool isFolder = fs::is_directory(fs::symlink_status(p, ec));
        std::string name = p.lexically_relative(root).generic_string();
        if (isFolder)
            name += "/";
        archive_entry* entry = lazyarchive::archive_entry_new();
        lazyarchive::archive_entry_set_pathname(entry, name.c_str());
        // a program stays a program
        const bool program = !isFolder && (fs::status(p, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
        lazyarchive::archive_entry_set_perm(entry, isFolder || program ? 0755 : 0644);
        lazyarchive::archive_entry_set_filetype(entry, isFolder ? AE_IFDIR : AE_IFREG);
        std::string data;
        if (!isFolder) {
            // read without following a link that took the file's place since it was listed
            const int in = AfxOpenNoFollow(p.string(), O_RDONLY | O_NONBLOCK);
            struct stat st{};
            ok = in >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
            char buf[65536];
            while (ok) {
                const ssize_t n = ::read(in, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ok = n == 0;
                    break;
                }
                data.append(buf, static_cast<size_t>(n));
            }
            if (in >= 0)
                ::close(in);
            if (!ok)
                error = CString::FromUtf8(p.string()) + u": kann nicht gelesen werden";
        }
        lazyarchive::archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        ok = ok && lazyarchive::archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && !data.empty())
            ok = lazyarchive::archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
        lazyarchive::archive_entry_free(entry);
    }
    ok = lazyarchive::archive_write_close(a) == ARCHIVE_OK && ok;
    if (!ok && error.IsEmpty())
        error = CString::FromUtf8(lazyarchive::archive_error_string(a) ? lazyarchive::archive_error_string(a) : "zip");
    lazyarchive::archive_write_free(a);
    ok = ok && AfxSync(fd);
    ::close(fd);
    if (ok && !AfxRename(temp, target)) {
        ok = false;
        error = AfxFileErrorText(errno);
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
