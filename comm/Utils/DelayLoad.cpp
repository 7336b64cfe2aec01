// Library loading hooks of this module: where the maker's libraries are loaded from, and one report per failed
// load attempt with a harmless substitute for everything that could not be bound.
#include "comm/Utils/DelayLoad.h"

#include <cstring>

#include "hollix/ZanvikLib.h"
#include "win32/Module.h"
#include "win32/PromptService.h"

BOOL FailureReported = FALSE;

namespace {
char s_moduleAnchor;
}

HMODULE GetThisModuleInstance()
{
    static HMODULE module = GetModuleHandleFromAddress(&s_moduleAnchor);
    return module;
}

CString GetModuleFilePath(HMODULE module)
{
    // Paths here may be longer than the 260 characters of the Windows buffer; they are never cut.
    return GetModulePath(module);
}

CString FolderOfModulePath(const CString& path)
{
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (path[i] == u'/' || path[i] == u'\\')
            return path.Left(i + 1);
    return path;
}

CString GetModuleFolder(HMODULE module)
{
    return FolderOfModulePath(GetModuleFilePath(module));
}

HMODULE LoadModule(LPCTSTR fileName, HMODULE module, LPCTSTR subFolder, BOOL silent)
{
    CString name(fileName ? fileName : u"");
    CString path = GetModuleFolder(module) + CString(subFolder ? subFolder : u"") + name;
    HMODULE h = name.IsEmpty() ? nullptr : LoadLibrary(path);
    if (!h && !silent) {
        CString text;
        text.Format(u"\nError loading module: %s\n", name);
        PromptMessageBox(text, MB_OK | MB_ICONERROR);
    }
    return h;
}

FARPROC DelayLoadNotifyHook(unsigned notify, DelayLoadInfo* info)
{
    if (notify != dliNotePreLoadLibrary || !info || !info->szDll)
        return nullptr;
    FailureReported = FALSE;
    CString dll = CString::FromUtf8(info->szDll);
    // A library some other module loaded already is used as it is, never a second copy from another folder.
    if (GetModuleHandle(dll))
        return reinterpret_cast<FARPROC>(LoadLibrary(dll));
    HMODULE self = GetThisModuleInstance();
    if (std::strcmp(info->szDll, "Hollix.dll") == 0) {
        HMODULE h = LoadModule(dll, self, u"Tools\\", TRUE);
        if (!h)
            h = LoadModule(dll, self, u"..\\Tools\\", FALSE);
        return reinterpret_cast<FARPROC>(h);
    }
    return reinterpret_cast<FARPROC>(LoadZanvikLib(dll, self));
}

INT_PTR DelayLoadSubstitute()
{
    return 0;
}

FARPROC DelayLoadFailureHook(unsigned notify, DelayLoadInfo* info)
{
    if ((notify != dliFailLoadLib && notify != dliFailGetProc) || !info)
        return nullptr;
    if (FailureReported)
        return &DelayLoadSubstitute;
    CString path = GetModuleFilePath(GetThisModuleInstance());
    CString dll = CString::FromUtf8(info->szDll ? info->szDll : "");
    CString text;
    if (notify == dliFailLoadLib) {
        text.Format(u"Error in %s!\nRequired program part %s cannot be found.", path, dll);
    } else if (!info->dlp.fImportByName) {
        text.Format(u"Error in %s!\nRequired program part %s is not compatible with the current program version."
                    u"\nMissing function: No. %d",
                    path, dll, static_cast<int>(info->dlp.dwOrdinal));
    } else {
        // A function imported by name has no number; its name tells the user (and support) what is missing.
        text.Format(u"Error in %s!\nRequired program part %s is not compatible with the current program version."
                    u"\nMissing function: %s",
                    path, dll, info->dlp.szProcName ? info->dlp.szProcName : "");
    }
    CPromptService::Instance().MessageBox(text, u"DLL Error", MB_OK);
    FailureReported = TRUE;
    return &DelayLoadSubstitute;
}

CLateBoundModule& ModuleImports()
{
    static CLateBoundModule imports(&DelayLoadNotifyHook, &DelayLoadFailureHook);
    return imports;
}
