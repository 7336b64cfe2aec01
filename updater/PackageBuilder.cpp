#include "updater/PackageBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "afx/AfxFileSafe.h"
#include "hollix/ArchiveLib.h"
#include "hollix/TreeNode.h"
#include "win32/PathUtil.h"

namespace fs = std::filesystem;

namespace {

struct PackEntry
{
    fs::path source;      // empty for a file whose bytes are given
    std::string name;     // its name in the package ("/" between parts, a folder's ends with "/")
    std::string bytes;    // the content of a file without source
};

// Every file and folder below root, sorted; a link, a pipe or a device is refused with its name.
bool packListFolder(const fs::path& root, std::vector<fs::path>& items, CString& error)
{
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
    return true;
}

// The entries of the listed items, each named relative to root behind prefix ("" or "Folder/").
std::vector<PackEntry> packEntriesOf(const fs::path& root, const std::vector<fs::path>& items, const std::string& prefix)
{
    std::vector<PackEntry> entries;
    std::error_code ec;
    for (const fs::path& p : items) {
        std::string name = prefix + p.lexically_relative(root).generic_string();
        if (fs::is_directory(fs::symlink_status(p, ec)))
            name += "/";
        entries.push_back({p, name, std::string()});
    }
    return entries;
}

// Why the package could not be written, with its name: "pivreltool pack" tells it as it stands.
CString packWriteError(const std::string& target, int err)
{
    return CString::FromUtf8(target) + u": " + AfxWriteErrorText(target, err != 0 ? err : EIO);
}

bool packWriteZip(const std::string& target, const std::vector<PackEntry>& entries, CString& error)
{
    std::string temp;
    const int fd = AfxMakeTempBeside(target, temp);
    if (fd < 0) {
        error = packWriteError(target, errno);
        return false;
    }
    archive* a = lazyarchive::archive_write_new();
    lazyarchive::archive_write_set_format_zip(a);
    bool ok = lazyarchive::archive_write_open_fd(a, fd) == ARCHIVE_OK;
    std::error_code ec;
    for (const PackEntry& e : entries) {
        if (!ok)
            break;
        const bool isFolder = !e.name.empty() && e.name.back() == '/';
        archive_entry* entry = lazyarchive::archive_entry_new();
        lazyarchive::archive_entry_set_pathname(entry, e.name.c_str());
        // a program stays a program
        const bool program = !isFolder && !e.source.empty() &&
                             (fs::status(e.source, ec).permissions() & fs::perms::owner_exec) != fs::perms::none;
        lazyarchive::archive_entry_set_perm(entry, isFolder || program ? 0755 : 0644);
        lazyarchive::archive_entry_set_filetype(entry, isFolder ? AE_IFDIR : AE_IFREG);
        std::string data = e.bytes;
        if (!isFolder && !e.source.empty()) {
            // read without following a link that took the file's place since it was listed
            const int in = AfxOpenNoFollow(e.source.string(), O_RDONLY | O_NONBLOCK);
            struct stat st{};
            ok = in >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
            int readErr = in < 0 ? errno : ok ? 0 : ENODEV;
            char buf[65536];
            while (ok) {
                const ssize_t n = ::read(in, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ok = n == 0;
                    readErr = n < 0 ? errno : 0;
                    break;
                }
                data.append(buf, static_cast<size_t>(n));
            }
            if (in >= 0)
                ::close(in);
            if (!ok)
                error = CString::FromUtf8(e.source.string()) + u": " +
                        AfxFileErrorText(readErr != 0 ? readErr : EIO, AfxFileAccess::Read);
        }
        lazyarchive::archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        ok = ok && lazyarchive::archive_write_header(a, entry) == ARCHIVE_OK;
        if (ok && !data.empty())
            ok = lazyarchive::archive_write_data(a, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
        lazyarchive::archive_entry_free(entry);
    }
    ok = lazyarchive::archive_write_close(a) == ARCHIVE_OK && ok;
    // The archive library's own words are English: the system's cause of a failed write is told instead.
    if (!ok && error.IsEmpty())
        error = lazyarchive::archive_errno(a) != 0 || a == nullptr
                    ? packWriteError(target, a == nullptr ? EIO : lazyarchive::archive_errno(a))
                    : CString::FromUtf8(target) + u": " + CString(u"Das Paket kann nicht geschrieben werden.");
    lazyarchive::archive_write_free(a);
    if (ok && !AfxSync(fd)) {
        ok = false;
        error = packWriteError(target, errno);
    }
    ::close(fd);
    if (ok && !AfxRename(temp, target)) {
        ok = false;
        error = packWriteError(target, errno);
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

// The names the update manager looks for, exactly so.
const char* const kPackDescription = "instinfo.prd";
const char* const kPackSetup = "Setup.exe";
// The package's folder that holds the files of a folder packed for the installation folder.
const char* const kPackProgFolder = "ProgDir";

// A regular file or folder of that exact name in folder; a name that differs only in case is refused (the
// update manager would not find it).
bool packHas(const fs::path& folder, const char* name, bool wantFolder, CString& error)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string found = e.path().filename().string();
        if (found == name)
            return wantFolder ? e.is_directory(ec) : e.is_regular_file(ec);
        if (CString::FromUtf8(found).CompareNoCase(CString::FromUtf8(name)) == 0 && error.IsEmpty())
            error = CString::Formatted(u"%s: die Datei heißt '%s'; der Update-Manager sucht sie nur unter dem Namen "
                                       u"'%s'",
                                       CString::FromUtf8(e.path().string()), CString::FromUtf8(found),
                                       CString::FromUtf8(name));
    }
    return false;
}

// The description at the top of a file-copy update: a tree file whose leaves name folders of the package.
bool packCheckDescription(const fs::path& root, CString& error, CString& done)
{
    const CString path = CString::FromUtf8((root / kPackDescription).string());
    const std::unique_ptr<CNode> info = CNode::ReadFromFile(path);
    if (!info) {
        error = path + u": keine Baumdatei (die erste Zeile ist \"TREE<TAB>1\", dann ein Knoten mit den Einträgen; "
                       u"docs/tree-files.md)";
        return false;
    }
    CString named;
    for (int i = 0; i < info->GetLeafCount(); ++i) {
        const CLeaf* leaf = info->GetLeaf(i);
        const CString kind = leaf->GetName();
        if (kind != u"ProgDir" && kind != u"DLLDir" && kind != u"SysDLLDir" && kind != u"CommonLibDir" &&
            kind != u"CommonLibDir_NEW")
            continue;
        CString folder = leaf->GetOnlyValue();
        folder.Replace(u'\\', u'/');
        folder.Trim(u"/");
        std::error_code ec;
        if (folder.IsEmpty() || folder.Find(u"..") >= 0 || !fs::is_directory(root / folder.ToUtf8(), ec)) {
            error = CString::Formatted(u"%s: der Eintrag %s nennt den Ordner '%s', der im Paket fehlt", path, kind,
                                       leaf->GetOnlyValue());
            return false;
        }
        named += (named.IsEmpty() ? CString() : CString(u", ")) + kind + u" " + folder;
    }
    if (named.IsEmpty()) {
        error = path + u": nennt keinen Ordner des Pakets (ProgDir, DLLDir, SysDLLDir, CommonLibDir oder "
                       u"CommonLibDir_NEW); das Update installierte nichts";
        return false;
    }
    done = u"Dateien-Update nach instinfo.prd (" + named + u")";
    return true;
}

} // namespace

bool buildPackage(const CString& folder, const CString& package, CString& error)
{
    const fs::path root(MapWindowsPath(folder).ToUtf8());
    std::vector<fs::path> items;
    if (!packListFolder(root, items, error))
        return false;
    return packWriteZip(MapWindowsPath(package).ToUtf8(), packEntriesOf(root, items, std::string()), error);
}

bool buildUpdatePackage(const CString& folder, const CString& package, CString& error, CString& done)
{
    const fs::path root(MapWindowsPath(folder).ToUtf8());
    const std::string target = MapWindowsPath(package).ToUtf8();
    std::vector<fs::path> items;
    if (!packListFolder(root, items, error))
        return false;
    std::error_code ec;
    const bool anyFile = std::any_of(items.begin(), items.end(), [&](const fs::path& p) {
        return fs::is_regular_file(fs::symlink_status(p, ec));
    });
    if (!anyFile) {
        error = CString::FromUtf8(root.string()) + u": enthält keine Datei; ein Update ohne Dateien wird nicht gepackt";
        return false;
    }
    CString misnamed;
    if (packHas(root, kPackDescription, false, misnamed)) {
        if (!packCheckDescription(root, error, done))
            return false;
        return packWriteZip(target, packEntriesOf(root, items, std::string()), error);
    }
    if (packHas(root, kPackSetup, false, misnamed)) {
        done = u"Setup-Paket (Setup.exe wird ausgeführt)";
        return packWriteZip(target, packEntriesOf(root, items, std::string()), error);
    }
    // The installer also runs the program of a package's only folder.
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.is_directory(ec))
            folders.push_back(e.path());
    if (folders.size() == 1) {
        if (packHas(folders.front(), kPackSetup, false, misnamed)) {
            done = CString::Formatted(u"Setup-Paket (%s/Setup.exe wird ausgeführt)",
                                      CString::FromUtf8(folders.front().filename().string()));
            return packWriteZip(target, packEntriesOf(root, items, std::string()), error);
        }
        if (packHas(folders.front(), kPackDescription, false, misnamed)) {
            error = CString::Formatted(u"%s: die Beschreibung instinfo.prd liegt im Unterordner; das Update installierte "
                                       u"so nichts. Packen Sie den Ordner %s.",
                                       CString::FromUtf8((folders.front() / kPackDescription).string()),
                                       CString::FromUtf8(folders.front().string()));
            return false;
        }
    }
    if (!misnamed.IsEmpty()) {
        error = misnamed;
        return false;
    }
    // The files of the update as they lie below the installation folder.
    std::vector<PackEntry> entries;
    entries.push_back({fs::path(), kPackDescription,
                       std::string("TREE\t1\r\nN\tInstInfo\r\nL\tProgDir\t") + kPackProgFolder + "\r\nE\r\n"});
    entries.push_back({fs::path(), std::string(kPackProgFolder) + "/", std::string()});
    for (PackEntry& e : packEntriesOf(root, items, std::string(kPackProgFolder) + "/"))
        entries.push_back(std::move(e));
    const auto files = std::count_if(items.begin(), items.end(), [&](const fs::path& p) {
        return fs::is_regular_file(fs::symlink_status(p, ec));
    });
    done = CString::Formatted(u"%s %s für den Installationsordner (instinfo.prd mit ProgDir geschrieben)",
                              CString::FromUtf8(std::to_string(files)), files == 1 ? u"Datei" : u"Dateien");
    return packWriteZip(target, entries, error);
}
