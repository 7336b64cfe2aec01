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

#include "win32/QtString.h"

namespace fs = std::filesystem;

namespace {

fs::path ToFs(const CString& s)
{
    return fs::path(s.ToUtf8());
}
CString FromFs(const fs::path& p)
{
    return CString::FromUtf8(p.string());
}

bool IsSep(char16_t c)
{
    return c == u'/' || c == u'\\';
}

CString WithSlash(CString folder)
{
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u'/';
    return folder;
}

} // namespace

CString MapWindowsPath(const CString& path)
{
    CString p = path;
    // The public documents of a Windows system are the user's documents folder of the desktop.
    static const CString kPublic = u"C:\\Users\\Public";
    CString head = p.Left(kPublic.GetLength());
    head.Replace(u'/', u'\\');
    if (p.GetLength() >= kPublic.GetLength() && head.CompareNoCase(kPublic) == 0 &&
        (p.GetLength() == kPublic.GetLength() || IsSep(p[kPublic.GetLength()]))) {
        CString rest = p.Mid(kPublic.GetLength());
        while (!rest.IsEmpty() && IsSep(rest[0]))
            rest = rest.Mid(1);
        rest.Replace(u'\\', u'/');
        return rest.IsEmpty() ? GetUserDocumentsFolder() + u"/" : GetUserDocumentsFolder() + u"/" + rest;
    }
    if (p.GetLength() >= 2 && p[1] == u':' && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'))) {
        char16_t drive = p[0] >= u'a' ? p[0] : static_cast<char16_t>(p[0] - u'A' + u'a');
        CString rest = p.Mid(2);
        while (!rest.IsEmpty() && IsSep(rest[0]))
            rest = rest.Mid(1);
        rest.Replace(u'\\', u'/');
        CString mapped = GetTenvaroHome() + u"/drives/" + CString(drive);
        return rest.IsEmpty() ? mapped + u"/" : mapped + u"/" + rest;
    }
    p.Replace(u'\\', u'/');
    return p;
}

CString PathJoin(const CString& folder, const CString& name)
{
    CString f = MapWindowsPath(folder);
    CString n = MapWindowsPath(name);
    if (f.IsEmpty() || (!n.IsEmpty() && n[0] == u'/'))
        return n;
    while (!n.IsEmpty() && n.Left(2) == u"./")
        n = n.Mid(2);
    return WithSlash(f) + n;
}

CString PathFolderOf(const CString& path)
{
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
    return path;
}

CString PathExtensionOf(const CString& path)
{
    CString name = PathFileNameOf(path);
    int dot = name.ReverseFind(u'.');
    return dot > 0 ? name.Mid(dot) : CString();
}

bool PathExists(const CString& path)
{
    std::error_code ec;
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
            CString found = FindFileNoCase(current.IsEmpty() ? CString(u".") : current, part);
            if (found.IsEmpty())
                return mapped;
            entry = PathFileNameOf(found);
        }
        current = current.IsEmpty() ? entry : PathJoin(current, entry);
    }
    if (mapped[mapped.GetLength() - 1] == u'/' && !current.IsEmpty() && current[current.GetLength() - 1] != u'/')
        current += u'/';
    return current;
}

CString GetProgramPath()
{
    std::error_code ec;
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
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return GetProgramPath();
    std::error_code ec;
    fs::path p = fs::canonical(info.dli_fname, ec);
    if (ec)
        return CString::FromUtf8(info.dli_fname);
    // The program itself is reported under the name it was started with; its real file is the one we want.
    if (p == fs::canonical("/proc/self/exe", ec))
        return GetProgramPath();
    return FromFs(p);
}

CString GetInstallBase()
{
    const char* env = std::getenv("TENVARO_INSTALL_DIR");
    if (env && *env)
        return WithSlash(CString::FromUtf8(env));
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
    while (g_machineFolder.GetLength() > 1 && g_machineFolder[g_machineFolder.GetLength() - 1] == u'/')
        g_machineFolder = g_machineFolder.Left(g_machineFolder.GetLength() - 1);
}

CString GetMachineFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_machineMutex);
        if (!g_machineFolder.IsEmpty())
            return g_machineFolder;
    }
    CString installed = GetInstallBase() + u"machine";
    if (PathIsFolder(installed))
        return installed;
    return GetTenvaroHomePath() + u"/machine";
}

CString GetTenvaroHomePath()
{
    CString home;
    const char* env = std::getenv("TENVARO_HOME");
    if (env && *env) {
        home = CString::FromUtf8(env);
    } else {
        const char* user = std::getenv("HOME");
        if (!user || !*user) {
            const passwd* pw = getpwuid(getuid());
            user = pw ? pw->pw_dir : "/tmp";
        }
        home = CString::FromUtf8(user) + u"/.tenvaro";
    }
    while (home.GetLength() > 1 && home[home.GetLength() - 1] == u'/')
        home = home.Left(home.GetLength() - 1);
    return home;
}

CString GetTenvaroHome()
{
    CString home = GetTenvaroHomePath();
    std::error_code ec;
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

CString GetUserDataFolder(const CString& sub)
{
    CString folder = sub.IsEmpty() ? GetTenvaroHome() : PathJoin(GetTenvaroHome(), sub);
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/')
        folder = folder.Left(folder.GetLength() - 1);
    std::error_code ec;
    fs::create_directories(ToFs(folder), ec);
    return folder;
}
