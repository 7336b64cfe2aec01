// Path mapping, case-insensitive look-up and the program's and user's folders.
#include "win32/PathUtil.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <QStandardPaths>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include "afx/AfxFileName.h"
#include "win32/QtString.h"

namespace fs = std::filesystem;

namespace {

fs::path ToFs(const CString& s)
{
    // Paths cross to std::filesystem as UTF-8 and come back through AfxFileNameToString.
    return fs::path(s.ToUtf8());
}
CString FromFs(const fs::path& p)
{
    return AfxFileNameToString(p.string());
}

bool IsSep(char16_t c)
{
    return c == u'/' || c == u'\\';
}

CString WithSlash(CString folder)
{
    // Adds one "/" only when missing; an empty folder stays empty, so joining to it yields the
    // bare name.
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u'/';
    return folder;
}

} // namespace

namespace {

// A Windows path below one of the system's shared folders, as the folder of this desktop it stands for; empty
// when the path does not start with that folder.
CString MapSharedFolder(const CString& path, const CString& windowsFolder, const CString& folder)
{
    const int n = windowsFolder.GetLength();
    // The path must be the folder exactly or continue with a separator, so C:\Users\PublicX is
    // refused.
    if (path.GetLength() < n || (path.GetLength() > n && !IsSep(path[n])))
        return CString();
    CString head = path.Left(n);
    // Slashes in the head are turned back into backslashes, so "C:/Users/Public" matches too; the
    // comparison ignores case.
    head.Replace(u'/', u'\\');
    if (head.CompareNoCase(windowsFolder) != 0)
        return CString();
    CString rest = path.Mid(n);
    // Leading separators of the rest are dropped so exactly one "/" joins folder and rest:
    // C:\ProgramData\a\b gives the data folder + "/a/b", and the shared folder alone gives its
    // folder with a trailing "/".
    while (!rest.IsEmpty() && IsSep(rest[0]))
        rest = rest.Mid(1);
    rest.Replace(u'\\', u'/');
    return folder + u"/" + rest;
}

} // namespace

CString MapWindowsPath(const CString& path)
{
    CString p = path;
    // The shared folders of a Windows system are the desktop's: the public documents the user's documents
    // folder, the program data the data folder (both mapped here only, so every path of the suite agrees).
    // The public documents folder itself is the documents folder too (not a "Documents" folder inside it).
    if (CString mapped = MapSharedFolder(p, u"C:\\Users\\Public\\Documents", GetUserDocumentsFolder());
        !mapped.IsEmpty())
        return mapped;
    // This check must follow the Documents one, because every path under Public\Documents also
    // starts with Public and would otherwise be mapped here.
    if (CString mapped = MapSharedFolder(p, u"C:\\Users\\Public", GetUserDocumentsFolder()); !mapped.IsEmpty())
        return mapped;
    if (CString mapped = MapSharedFolder(p, u"C:\\ProgramData", GetProgramDataFolder()); !mapped.IsEmpty())
        return mapped;
    // Any other drive letter maps below the home folder's "drives" folder with the letter
    // lowercased: D:\data\x.csv becomes home + "/drives/d/data/x.csv", and "D:" alone becomes home
    // + "/drives/d/".
    if (p.GetLength() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'))) {
        char16_t drive = p[0] >= u'a' ? p[0] : static_cast<char16_t>(p[0] - u'A' + u'a');
        CString rest = p.Mid(2);
        while (!rest.IsEmpty() && IsSep(rest[0]))
            rest = rest.Mid(1);
        rest.Replace(u'\\', u'/');
        CString mapped = GetTenvaroHome() + u"/drives/" + CString(drive);
        return rest.IsEmpty() ? mapped + u"/" : mapped + u"/" + rest;
    }
    // Anything else only has its backslashes turned into slashes; a relative path stays relative.
    p.Replace(u'\\', u'/');
    return p;
}

CString PathJoin(const CString& folder, const CString& name)
{
    CString f = MapWindowsPath(folder);
    CString n = MapWindowsPath(name);
    // An absolute name, including a drive path after mapping, ignores the folder; an empty folder
    // also gives back just the name.
    if (f.IsEmpty() || (!n.IsEmpty() && n[0] == u'/'))
        return n;
    // Leading "./" parts are dropped: "./a" in "/x" gives "/x/a".
    while (!n.IsEmpty() && n.Left(2) == u"./")
        n = n.Mid(2);
    return WithSlash(f) + n;
}

CString PathFolderOf(const CString& path)
{
    // Both separators count, so mapped and unmapped paths split alike: "a/b\c.txt" gives folder
    // "a/b\" with its separator, and a path without any gives an empty folder.
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (IsSep(path[i]))
            return path.Left(i + 1);
    return CString();
}

CString PathFileNameOf(const CString& path)
{
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (IsSep(path[i]))
            return path.Mid(i + 1);
    // With no separator the whole path is the file name.
    return path;
}

CString PathExtensionOf(const CString& path)
{
    CString name = PathFileNameOf(path);
    int dot = name.ReverseFind(u'.');
    // Requiring dot > 0 means ".profile" has no extension; "a.tar.gz" gives ".gz".
    return dot > 0 ? name.Mid(dot) : CString();
}

bool PathExists(const CString& path)
{
    std::error_code ec;
    // The error_code overload makes an unreadable path count as missing instead of throwing.
    return !path.IsEmpty() && fs::exists(ToFs(MapWindowsPath(path)), ec);
}

bool PathIsFolder(const CString& path)
{
    std::error_code ec;
    return !path.IsEmpty() && fs::is_directory(ToFs(MapWindowsPath(path)), ec);
}

CString FindFileNoCase(const CString& folder, const CString& name)
{
    CString dir = MapWindowsPath(folder);
    if (dir.IsEmpty())
        dir = u".";
    CString exact = PathJoin(dir, name);
    std::error_code ec;
    // The exact spelling is tried first; otherwise the folder is listed and the first entry
    // matching regardless of case wins, and the result is empty when none matches or the folder
    // cannot be read.
    if (fs::exists(ToFs(exact), ec))
        return exact;
    for (fs::directory_iterator it(ToFs(dir), ec), end; !ec && it != end; it.increment(ec)) {
        CString entry = FromFs(it->path().filename());
        if (entry.CompareNoCase(name) == 0)
            return PathJoin(dir, entry);
    }
    return CString();
}

CString ResolvePathNoCase(const CString& path)
{
    CString mapped = MapWindowsPath(path);
    std::error_code ec;
    // A path that exists as written, or an empty one, comes back at once; otherwise each part is
    // looked up regardless of case, starting from "/" or the current folder.
    if (mapped.IsEmpty() || fs::exists(ToFs(mapped), ec))
        return mapped;
    CString current = mapped[0] == u'/' ? CString(u"/") : CString();
    int start = 0;
    while (start < mapped.GetLength()) {
        int slash = mapped.Find(u'/', start);
        CString part = slash < 0 ? mapped.Mid(start) : mapped.Mid(start, slash - start);
        start = slash < 0 ? mapped.GetLength() : slash + 1;
        if (part.IsEmpty() || part == u".")
            continue;
        CString entry = part;
        if (part != u"..") {
            // A part missing in every spelling ends the search and the mapped path comes back
            // unchanged; ".." is kept without a lookup.
            CString found = FindFileNoCase(current.IsEmpty() ? CString(u".") : current, part);
            if (found.IsEmpty())
                return mapped;
            entry = PathFileNameOf(found);
        }
        current = current.IsEmpty() ? entry : PathJoin(current, entry);
    }
    // A trailing "/" on the input is kept on the result.
    if (mapped[mapped.GetLength() - 1] == u'/' && !current.IsEmpty() && current[current.GetLength() - 1] != u'/')
        current += u'/';
    return current;
}

CString GetProgramPath()
{
    std::error_code ec;
    // /proc/self/exe links to the running program's file; an unreadable link gives an empty path.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? CString() : FromFs(exe);
}

CString GetProgramFolder()
{
    return PathFolderOf(GetProgramPath());
}

CString GetModulePathOfAddress(const void* address)
{
    Dl_info info{};
    // A null address, or one dladdr cannot place, is taken to be the program's.
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return GetProgramPath();
    std::error_code ec;
    fs::path p = fs::canonical(info.dli_fname, ec);
    if (ec)
        return AfxFileNameToString(info.dli_fname);
    // The program itself is reported under the name it was started with; its real file is the one we want.
    if (p == fs::canonical("/proc/self/exe", ec))
        return GetProgramPath();
    return FromFs(p);
}

CString GetInstallBase()
{
    const char* env = std::getenv("TENVARO_INSTALL_DIR");
    // The folder gets a trailing "/" like GetProgramFolder's, so callers can append a name
    // directly, as GetMachineFolder does with "machine".
    if (env && *env)
        return WithSlash(AfxFileNameToString(env));
    return GetProgramFolder();
}

namespace {
std::mutex g_machineMutex;
CString g_machineFolder;
} // namespace

void SetMachineFolder(const CString& folder)
{
    std::lock_guard<std::mutex> lock(g_machineMutex);
    g_machineFolder = folder;
    // Trailing slashes are removed but a lone "/" stays; an empty folder restores the default
    // search in GetMachineFolder.
    while (g_machineFolder.GetLength() > 1 && g_machineFolder[g_machineFolder.GetLength() - 1] == u'/')
        g_machineFolder = g_machineFolder.Left(g_machineFolder.GetLength() - 1);
}

CString GetMachineFolder()
{
    {
        // The lock covers only the read of the folder that was set; the default is worked out
        // without it.
        std::lock_guard<std::mutex> lock(g_machineMutex);
        if (!g_machineFolder.IsEmpty())
            return g_machineFolder;
    }
    CString installed = GetInstallBase() + u"machine";
    // The installed folder is used only if it exists; otherwise the one under the home path, which
    // is not created here.
    if (PathIsFolder(installed))
        return installed;
    return GetTenvaroHomePath() + u"/machine";
}

CString GetTenvaroHomePath()
{
    CString home;
    const char* env = std::getenv("TENVARO_HOME");
    if (env && *env) {
        home = AfxFileNameToString(env);
    } else {
        const char* user = std::getenv("HOME");
        if (!user || !*user) {
            const passwd* pw = getpwuid(getuid());
            // With HOME unset or empty, the password database is asked, then /tmp is used.
            user = pw ? pw->pw_dir : "/tmp";
        }
        home = AfxFileNameToString(user) + u"/.tenvaro";
    }
    // Trailing slashes go but a lone "/" stays, so callers can append "/name".
    while (home.GetLength() > 1 && home[home.GetLength() - 1] == u'/')
        home = home.Left(home.GetLength() - 1);
    return home;
}

CString GetTenvaroHome()
{
    CString home = GetTenvaroHomePath();
    std::error_code ec;
    // Creation errors are ignored; the path is returned either way.
    fs::create_directories(ToFs(home), ec);
    return home;
}

CString GetUserDocumentsFolder()
{
    // A test (or a second set of settings) keeps its documents beside its settings.
    if (const char* own = std::getenv("TENVARO_HOME"); own && *own)
        return GetTenvaroHomePath() + u"/Documents";
    CString folder = FromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (folder.IsEmpty())
        folder = FromQString(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

CString GetProgramDataFolder()
{
    if (const char* own = std::getenv("TENVARO_HOME"); own && *own)
        return GetTenvaroHomePath() + u"/share";
    // An installation for every user keeps its shared data where the system's programs keep theirs.
    if (::geteuid() == 0)
        return u"/var/lib";
    // When the system names no data folder, the one under the home path is used.
    CString folder = FromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (folder.IsEmpty())
        folder = GetTenvaroHomePath() + u"/share";
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

namespace {

// path lies in folder (or is it); both absolute, compared part by part.
bool PathIsInside(const fs::path& path, const fs::path& folder)
{
    // An empty folder contains nothing.
    if (folder.empty())
        return false;
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A folder written with a trailing "/" ends in an empty part; reaching it means every real
        // part matched.
        if (f->empty() && std::next(f) == folder.end())
            return true; // the trailing "/" of a folder
        if (p == path.end() || *p != *f)
            return false;
    }
    // All parts of folder matched, so path is the folder or below it; whole parts are compared, so
    // "/a/bc" is not inside "/a/b".
    return true;
}

fs::path CleanFs(const CString& path)
{
    std::error_code ec;
    // weakly_canonical resolves the part that exists; if it fails, the path is only normalized
    // lexically.
    fs::path p = fs::weakly_canonical(ToFs(path), ec);
    if (ec)
        p = ToFs(path).lexically_normal();
    // No trailing "/": "a/b/" and "a/b" are the same folder.
    CString text = FromFs(p);
    while (text.GetLength() > 1 && text[text.GetLength() - 1] == u'/')
        text = text.Left(text.GetLength() - 1);
    return ToFs(text);
}

} // namespace

bool IsProgramOwnFolder(const CString& path)
{
    const CString mapped = MapWindowsPath(path);
    if (mapped.IsEmpty() || mapped[0] != u'/')
        return false;
    const fs::path p = CleanFs(mapped);
    // The documents folder is tested first so it stays the user's even when it lies under the home
    // folder, as it does when TENVARO_HOME is set.
    if (PathIsInside(p, CleanFs(GetUserDocumentsFolder())))
        return false;
    if (PathIsInside(p, CleanFs(GetTenvaroHomePath())) || PathIsInside(p, CleanFs(GetInstallBase())) ||
        PathIsInside(p, CleanFs(GetProgramFolder())))
        return true;
    // The private folders the program makes in the system's temporary folder.
    std::error_code ec;
    const fs::path temp = CleanFs(FromFs(fs::temp_directory_path(ec)));
    // Only entries below the temporary folder can match, never the temporary folder itself.
    if (ec || !PathIsInside(p, temp) || p == temp)
        return false;
    // Takes the part right below the temporary folder: for "/tmp/tenvaro-doc-1/a.txt" with temp
    // "/tmp" it is "tenvaro-doc-1"; the checks above ensure p has such a part.
    const std::string first = std::next(p.begin(), std::distance(temp.begin(), temp.end()))->string();
    for (const char* prefix : {"tenvaro-doc-", "tenvaro-old-", "tenvaro-print-"})
        if (first.rfind(prefix, 0) == 0)
            return true;
    return false;
}

CString GetUserDataFolder(const CString& sub)
{
    // sub goes through PathJoin, so an absolute sub replaces the home folder; the folder and its
    // parents are then created, ignoring errors.
    CString folder = sub.IsEmpty() ? GetTenvaroHome() : PathJoin(GetTenvaroHome(), sub);
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    std::error_code ec;
    fs::create_directories(ToFs(folder), ec);
    return folder;
}
