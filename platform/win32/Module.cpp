// Shared libraries through dlopen/dlsym/dladdr with Windows-shaped names and handles.
#include "win32/Module.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <link.h>

#include "afx/AfxFileName.h"
#include "win32/PathUtil.h"
#include "win32/WinError.h"

namespace {

// Kept per thread, so GetLoadLibraryError gives the calling thread's own last failure; LoadLibrary
// clears it at each start.
thread_local CString t_loadError;

bool EndsWithNoCase(const CString& s, const char16_t* tail)
{
    CString t(tail);
    // Compares only the last characters and ignores case: "Foo.DLL" ends with ".dll"; a name
    // shorter than the tail never matches.
    return s.GetLength() >= t.GetLength() && s.Right(t.GetLength()).CompareNoCase(t) == 0;
}

// Paths of every loaded object (the program first, with an empty name).
std::vector<std::string> LoadedObjects()
{
    std::vector<std::string> names;
    // dl_iterate_phdr calls back once per loaded object, and returning 0 keeps the walk going, so
    // every object is collected.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    return names;
}

// The path of a loaded library whose file name (or full path, when a folder is given) matches regardless of case.
std::string FindLoaded(const CString& file)
{
    bool hasFolder = file.Find(u'/') >= 0;
    for (const std::string& name : LoadedObjects()) {
        // Only the program's own entry has an empty name, and it is never matched.
        if (name.empty())
            continue;
        CString loaded = CString::FromUtf8(name);
        if (hasFolder) {
            std::error_code ec;
            // With a folder, whole paths are compared after weakly_canonical, so a symlinked or
            // ".."-spelled path to the same file still matches.
            auto a = std::filesystem::weakly_canonical(name, ec);
            auto b = std::filesystem::weakly_canonical(file.ToUtf8(), ec);
            if (!ec && a == b)
                return name;
        } else if (PathFileNameOf(loaded).CompareNoCase(file) == 0) {
            return name;
        }
    }
    return std::string();
}

HMODULE Open(const std::string& path, int flags)
{
    // Clearing dlerror first ensures the message read after a failed dlopen comes from this call.
    dlerror();
    void* h = dlopen(path.c_str(), flags);
    if (!h) {
        const char* err = dlerror();
        t_loadError = CString::FromUtf8(err ? err : "cannot load library");
        // An existing file that dlopen rejects is reported as a bad format; a missing file as not
        // found.
        SetLastError(std::filesystem::exists(path) ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    }
    return h;
}

bool IsProgram(HMODULE module)
{
    if (!module)
        return true;
    link_map* map = nullptr;
    // A null handle, or a handle whose link map entry has no name, is the program; GetModulePath
    // and FreeLibrary rely on this.
    return dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && (!map->l_name || !*map->l_name);
}

} // namespace

CString LibraryFileName(const CString& windowsName)
{
    CString mapped = windowsName;
    mapped.Replace(u'\\', u'/');
    CString folder = PathFolderOf(mapped);
    CString name = PathFileNameOf(mapped);
    // A path ending in a separator has no file name and comes back with only its backslashes
    // turned into slashes.
    if (name.IsEmpty())
        return mapped;
    if (EndsWithNoCase(name, u".dll"))
        return folder + u"lib" + name.Left(name.GetLength() - 4) + u".so";
    if (EndsWithNoCase(name, u".exe"))
        return folder + name.Left(name.GetLength() - 4);
    // A name without a dot counts as bare: "zlib" gives "libzlib.so"; any other extension, such as
    // "libz.so.1", is kept.
    if (name.Find(u'.') < 0)
        return folder + u"lib" + name + u".so";
    return mapped;
}

HMODULE LoadLibrary(LPCTSTR fileName)
{
    t_loadError.Empty();
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CString original(fileName);
    // A drive letter ("C:...") also counts as a folder, so such a name goes through MapWindowsPath
    // first.
    bool hasFolder = original.Find(u'/') >= 0 || original.Find(u'\\') >= 0 || original.Find(u':') == 1;
    CString file = LibraryFileName(hasFolder ? MapWindowsPath(original) : original);
    const int flags = RTLD_NOW | RTLD_LOCAL;
    if (hasFolder) {
        CString folder = PathFolderOf(file);
        CString found = FindFileNoCase(folder, PathFileNameOf(file));
        // When no file in the folder matches regardless of case, the mapped path is still tried,
        // so dlopen supplies the failure text.
        return Open((found.IsEmpty() ? file : found).ToUtf8(), flags);
    }
    // Windows takes a library that is already loaded before it searches the folders.
    std::string loaded = FindLoaded(file);
    if (!loaded.empty())
        return Open(loaded, flags);
    // After loaded libraries comes the program's own folder, then dlopen's own search with the
    // bare file name.
    CString beside = FindFileNoCase(GetProgramFolder(), file);
    if (!beside.IsEmpty())
        return Open(beside.ToUtf8(), flags);
    return Open(file.ToUtf8(), flags);
}

BOOL FreeLibrary(HMODULE module)
{
    // The program's handle is refused as well as null, so the main program is never closed.
    if (!module || IsProgram(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return dlclose(module) == 0 ? TRUE : FALSE;
}

HMODULE GetModuleHandle(LPCTSTR moduleName)
{
    // dlopen with a null path returns the program's own handle.
    if (!moduleName)
        return dlopen(nullptr, RTLD_LAZY);
    CString name(moduleName);
    bool hasFolder = name.Find(u'/') >= 0 || name.Find(u'\\') >= 0;
    CString file = LibraryFileName(hasFolder ? MapWindowsPath(name) : name);
    std::string loaded = FindLoaded(file);
    if (loaded.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD gives a handle only for an object already loaded; the extra reference it takes
    // is dropped at once, so the caller owns none.
    void* h = dlopen(loaded.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h)
        dlclose(h); // the library stays loaded by its own references; the handle stays valid
    return h;
}

HMODULE GetModuleHandleFromAddress(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    // dladdr1 with RTLD_DL_LINKMAP gives the link map of the object holding the address; an
    // address in no object yields null.
    if (!address || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return nullptr;
    if (!map->l_name || !*map->l_name)
        return dlopen(nullptr, RTLD_LAZY);
    void* h = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (!module || !procName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (IS_INTRESOURCE(procName)) {
        // Number N becomes the symbol tv_ordinal_N, so MAKEINTRESOURCEA(12) looks up
        // "tv_ordinal_12"; that symbol is a pointer variable, so its stored value is the function,
        // and a null value counts as missing.
        std::string symbol = "tv_ordinal_" + std::to_string(reinterpret_cast<ULONG_PTR>(procName));
        void* slot = dlsym(module, symbol.c_str());
        if (!slot || !*static_cast<void* const*>(slot)) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<FARPROC>(*static_cast<void* const*>(slot));
    }
    void* fn = dlsym(module, procName);
    if (!fn) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(fn);
}

CString GetModulePath(HMODULE module)
{
    if (IsProgram(module))
        return GetProgramPath();
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return CString();
    std::error_code ec;
    // canonical resolves symlinks; when it fails, the name the loader recorded is returned as is.
    auto canonical = std::filesystem::canonical(map->l_name, ec);
    return AfxFileNameToString(ec ? std::string(map->l_name) : canonical.string());
}

DWORD GetModuleFileName(HMODULE module, LPTSTR fileName, DWORD size)
{
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    CString path = GetModulePath(module);
    DWORD n = static_cast<DWORD>(path.GetLength());
    // n characters need n+1 units with the terminator: with size 5 and a 7-character path, 4
    // characters and a terminator are copied and 5 is returned.
    if (n >= size) {
        std::memcpy(fileName, path.GetString(), (size - 1) * sizeof(char16_t));
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    // The terminator is copied too, but the returned count leaves it out.
    std::memcpy(fileName, path.GetString(), (n + 1) * sizeof(char16_t));
    SetLastError(ERROR_SUCCESS);
    return n;
}

CString GetLoadLibraryError()
{
    return t_loadError;
}
