#include "updater/PackageBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
    std::vector<fs::path> items;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) || it->is_regular_file(ec))
            items.push_back(it->path());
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
        const bool isFolder = fs::is_directory(p, ec);
        std::string name = fs::relative(p, root, ec).generic_string();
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
            std::ifstream in(p, std::ios::binary);
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            ok = !in.bad();
        }
        lazyarchive::archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        ok = ok && lazyarchive::archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && !data.empty())
            ok = lazyarchive::archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
        lazyarchive::archive_entry_free(entry);
    }
    ok = lazyarchive::archive_write_close(a) == ARCHIVE_OK && ok;
    if (!ok)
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
