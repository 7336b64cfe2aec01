// Loading the maker's libraries from the module's folder and the Tools folders beside it.
#include "hollix/ZanvikLib.h"

#include "win32/Module.h"
#include "win32/PathUtil.h"

HMODULE LoadZanvikLib(LPCTSTR name, HMODULE module)
{
    if (!name || !*name)
        return nullptr;
    CString file = LibraryFileName(MapWindowsPath(CString(name)));
    // An already loaded library is recognised by its file name alone, whatever folder it came
    // from.
    if (GetModuleHandle(PathFileNameOf(file)))
        return LoadLibrary(PathFileNameOf(file));
    CString folder = PathFolderOf(GetModulePath(module));
    for (const char16_t* sub : {u"", u"Tools/", u"../Tools/"}) {
        CString candidate = PathJoin(PathJoin(folder, sub), file);
        // FindFileNoCase looks up the file name regardless of case in that folder. A file found
        // but failing to load moves the search on to the next folder.
        CString found = FindFileNoCase(PathFolderOf(candidate), PathFileNameOf(candidate));
        if (found.IsEmpty())
            continue;
        if (HMODULE h = LoadLibrary(found))
            return h;
    }
    return nullptr;
}
