// Late binding of imported functions: a library is loaded at the first call into it and each function is looked up
// at its first call. The importing module supplies two hooks, called as follows for one binding:
//
//   dliStartProcessing        before anything else                       (result ignored)
//   dliNotePreLoadLibrary     the library is not bound yet               a handle: use it; null: load it here
//   dliFailLoadLib            loading failed                             a non-null value stands for the library
//                                                                        (a stand-in that is no loaded library:
//                                                                        every function of it then fails below)
//   dliNotePreGetProcAddress  the function is not bound yet              a function: use it; null: look it up
//   dliFailGetProc            the function is missing                    a substitute that takes nothing and
//                                                                        returns 0, bound for good
//   dliNoteEndProcessing      done                                       (result ignored)
//
// A failure the hooks do not answer raises CLateBindingError. A library handle or stand-in, and a function or
// substitute, once bound stay bound for the life of the process.
//
// A substitute is always called as what it is, a function without arguments returning an integer, and its 0 is
// handed back as the import's result. An import's result must therefore be void, an integer, an enumeration or a
// pointer; an import returning an object or a floating value is refused at compile time.
#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "afx/AfxTypes.h"
#include "win32/Module.h"

enum {
    dliStartProcessing = 0,
    dliNotePreLoadLibrary = 1,
    dliNotePreGetProcAddress = 2,
    dliFailLoadLib = 3,
    dliFailGetProc = 4,
    dliNoteEndProcessing = 5,
};

// The function being bound: by name or by number.
struct DelayLoadProc
{
    BOOL fImportByName = FALSE;
    LPCSTR szProcName = nullptr; // when imported by name
    DWORD dwOrdinal = 0;         // when imported by number
};

// What the hooks are told.
struct DelayLoadInfo
{
    DWORD cb = sizeof(DelayLoadInfo);
    LPCSTR szDll = nullptr;    // the library's file name as the importer writes it, e.g. "Hollix.dll"
    DelayLoadProc dlp;         // the function (empty for the library's own notifications)
    HMODULE hmodCur = nullptr; // the library once bound
    FARPROC pfnCur = nullptr;  // the function once bound
    DWORD dwLastError = 0;     // the error of the failed step
};

using PfnDliHook = FARPROC (*)(unsigned dliNotify, DelayLoadInfo* pdli);

class CLateBindingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The late-bound imports of one module (one program or shared library) and that module's two hooks.
class CLateBoundModule
{
public:
    CLateBoundModule(PfnDliHook notifyHook, PfnDliHook failureHook) : m_pfnNotify(notifyHook), m_pfnFailure(failureHook)
    {
    }
    PfnDliHook NotifyHook() const { return m_pfnNotify; }
    PfnDliHook FailureHook() const { return m_pfnFailure; }
    std::recursive_mutex& Mutex() { return m_mutex; }

private:
    PfnDliHook m_pfnNotify;
    PfnDliHook m_pfnFailure;
    // Hooks may show a box whose event loop calls further imports: the same thread may come back in.
    std::recursive_mutex m_mutex;
};

// One imported library of a module.
class CLateBoundLibrary
{
public:
    CLateBoundLibrary(CLateBoundModule& module, const char* dllName) : m_module(module), m_strDll(dllName) {}

    const char* DllName() const { return m_strDll.c_str(); }
    std::recursive_mutex& Mutex() { return m_module.Mutex(); }
    // Binds the library on first use; the handle, the failure hook's stand-in, or raises CLateBindingError.
    HMODULE Bind();
    // True once bound to a real library (not a stand-in).
    bool IsLoaded() const { return m_bLoaded.load(); }
    bool IsBound() const { return m_bBound.load(); }

    struct Binding
    {
        FARPROC pfn = nullptr;
        bool substitute = false; // pfn came from the failure hook
    };
    // Binds one function (name, or number when name is null).
    Binding BindFunction(const char* name, DWORD ordinal);

private:
    FARPROC CallHook(PfnDliHook hook, unsigned notify, DelayLoadInfo& info);
    void BindLocked();

    CLateBoundModule& m_module;
    std::string m_strDll;
    HMODULE m_hModule = nullptr;
    std::atomic<bool> m_bBound{false};
    std::atomic<bool> m_bLoaded{false};
};

template <class Signature> class CLateBoundFunction;

// One imported function, called like the function itself: CLateBoundFunction<int(int)> f(lib, "Name"); f(3);
template <class R, class... Args> class CLateBoundFunction<R(Args...)>
{
    static_assert(std::is_void_v<R> || std::is_integral_v<R> || std::is_enum_v<R> || std::is_pointer_v<R>,
                  "a late-bound import must return void, an integer, an enumeration or a pointer: a missing "
                  "function is replaced by a substitute returning 0, which cannot stand for an object or a "
                  "floating value");

public:
    CLateBoundFunction(CLateBoundLibrary& library, const char* name) : m_library(library), m_pszName(name) {}
    CLateBoundFunction(CLateBoundLibrary& library, DWORD ordinal) : m_library(library), m_dwOrdinal(ordinal) {}

    R operator()(Args... args)
    {
        FARPROC pfn = m_pfn.load(std::memory_order_acquire);
        if (!pfn) {
            std::lock_guard<std::recursive_mutex> lock(m_library.Mutex());
            pfn = m_pfn.load(std::memory_order_acquire);
            if (!pfn) {
                CLateBoundLibrary::Binding b = m_library.BindFunction(m_pszName, m_dwOrdinal);
                m_bSubstitute.store(b.substitute, std::memory_order_relaxed);
                m_pfn.store(b.pfn, std::memory_order_release);
                pfn = b.pfn;
            }
        }
        if (m_bSubstitute.load(std::memory_order_relaxed)) {
            INT_PTR value = pfn();
            if constexpr (std::is_void_v<R>)
                return;
            else if constexpr (std::is_pointer_v<R>)
                return reinterpret_cast<R>(value);
            else
                return static_cast<R>(value);
        }
        return ProcCast<R (*)(Args...)>(pfn)(args...);
    }

    bool IsBound() const { return m_pfn.load() != nullptr; }
    bool IsSubstitute() const { return m_bSubstitute.load(); }

private:
    CLateBoundLibrary& m_library;
    const char* m_pszName = nullptr;
    DWORD m_dwOrdinal = 0;
    std::atomic<FARPROC> m_pfn{nullptr};
    std::atomic<bool> m_bSubstitute{false};
};
