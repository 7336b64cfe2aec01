// The late-binding loader: library and function binding through the importing module's hooks.
#include "win32/LateBinding.h"

#include "win32/WinError.h"

// A missing hook counts as one that answered null, so each step falls through to the default
// loading, lookup or error.
FARPROC CLateBoundLibrary::CallHook(PfnDliHook hook, unsigned notify, DelayLoadInfo& info)
{
    return hook ? hook(notify, &info) : nullptr;
}

HMODULE CLateBoundLibrary::Bind()
{
    // The module-wide recursive mutex lets only one thread load the library; a thread that waited
    // here finds m_bBound set and returns the same handle.
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    if (!m_bBound)
        BindLocked();
    return m_hModule;
}

void CLateBoundLibrary::BindLocked()
{
    DelayLoadInfo info;
    info.szDll = m_strDll.c_str();
    CallHook(m_module.NotifyHook(), dliStartProcessing, info);

    HMODULE h = reinterpret_cast<HMODULE>(CallHook(m_module.NotifyHook(), dliNotePreLoadLibrary, info));
    // A handle returned by the pre-load hook counts as a real library, so BindFunction looks its
    // functions up with GetProcAddress.
    bool loaded = h != nullptr;
    if (!h) {
        CString name = CString::FromUtf8(m_strDll);
        h = LoadLibrary(name);
        loaded = h != nullptr;
    }
    if (!h) {
        // LoadLibrary ran on this thread just before, so its error code goes to the failure hook
        // and GetLoadLibraryError still holds its message for the exception.
        info.dwLastError = GetLastError();
        h = reinterpret_cast<HMODULE>(CallHook(m_module.FailureHook(), dliFailLoadLib, info));
        if (!h) {
            CallHook(m_module.NotifyHook(), dliNoteEndProcessing, info);
            throw CLateBindingError("library " + m_strDll + " cannot be loaded: " + GetLoadLibraryError().ToUtf8());
        }
    }
    // m_bBound is set last, after the handle and the loaded flag, so no caller sees the library
    // bound without them.
    m_hModule = h;
    m_bLoaded = loaded;
    m_bBound = true;
    info.hmodCur = h;
    CallHook(m_module.NotifyHook(), dliNoteEndProcessing, info);
}

CLateBoundLibrary::Binding CLateBoundLibrary::BindFunction(const char* name, DWORD ordinal)
{
    std::lock_guard<std::recursive_mutex> lock(m_module.Mutex());
    Binding result;
    if (!m_bBound)
        BindLocked();

    DelayLoadInfo info;
    info.szDll = m_strDll.c_str();
    info.dlp.fImportByName = name ? TRUE : FALSE;
    info.dlp.szProcName = name;
    // The ordinal is sent only when there is no name, matching the argument GetProcAddress
    // receives below.
    info.dlp.dwOrdinal = name ? 0 : ordinal;
    info.hmodCur = m_hModule;
    CallHook(m_module.NotifyHook(), dliStartProcessing, info);

    FARPROC pfn = CallHook(m_module.NotifyHook(), dliNotePreGetProcAddress, info);
    // A stand-in for a library that failed to load is never looked into.
    if (!pfn && m_bLoaded)
        pfn = GetProcAddress(m_hModule, name ? name : MAKEINTRESOURCEA(ordinal));
    if (!pfn) {
        info.dwLastError = ERROR_PROC_NOT_FOUND;
        pfn = CallHook(m_module.FailureHook(), dliFailGetProc, info);
        if (!pfn) {
            CallHook(m_module.NotifyHook(), dliNoteEndProcessing, info);
            throw CLateBindingError("function " + (name ? std::string(name) : "No. " + std::to_string(ordinal)) +
                                    " of " + m_strDll + " cannot be bound");
        }
        // Only a function from the failure hook is marked, so CLateBoundFunction calls it without
        // arguments.
        result.substitute = true;
    }
    result.pfn = pfn;
    info.pfnCur = pfn;
    CallHook(m_module.NotifyHook(), dliNoteEndProcessing, info);
    return result;
}
