// A shared library loaded at the first call that needs it, with its functions looked up once.
//
// Libraries that bring in much of their own (TLS, compressors, libcrypto) but serve few runs are no link of ours:
// a program that never downloads, never reads an archive and never saves a workbook should not pay for loading and
// relocating them at every start. The library's functions are gathered in a struct of pointers, taken by a bind
// function:
//
//   struct ZipApi { int (*open)(const char*) = nullptr; };
//   const CLazyLibrary<ZipApi>& Zip()
//   {
//       static const CLazyLibrary<ZipApi> lib("libzip.so.4", [](CLazyBinder& take, ZipApi& api) {
//           take(api.open, "zip_open");
//       });
//       return lib;
//   }
//   if (Zip().Loaded()) Zip()->open(path);  else report(Zip().Error());
//
// The library is loaded at the first Loaded(), Get() or Error(), once for all threads. It counts as loaded only when
// every function was found; otherwise it is closed again and Error() says why, naming the library and giving the
// loader's message ("libzip.so.4: libzip.so.4: cannot open shared object file: No such file or directory").
#pragma once

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <utility>

// Takes a library's functions by name; the first one missing is named in the error and no later one is looked up.
class CLazyBinder
{
public:
    CLazyBinder(void* handle, const char* library) : m_handle(handle), m_library(library) {}

    template <class Fn>
    void operator()(Fn& fn, const char* symbol)
    {
        if (!m_error.empty())
            return;
        dlerror();
        void* found = dlsym(m_handle, symbol);
        if (found == nullptr) {
            const char* cause = dlerror();
            m_error = std::string(m_library) + ": " + (cause ? cause : std::string("no function ") + symbol);
            return;
        }
        fn = reinterpret_cast<Fn>(found);
    }

    // True while every function asked for was found.
    bool Ok() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    void* m_handle;
    const char* m_library;
    std::string m_error;
};

template <class Api>
class CLazyLibrary
{
public:
    // bind takes every function of the library into the Api (and may start the library once all are there).
    using BindProc = void (*)(CLazyBinder& take, Api& api);

    CLazyLibrary(const char* library, BindProc bind) : m_library(library), m_bind(bind) {}
    CLazyLibrary(const CLazyLibrary&) = delete;
    CLazyLibrary& operator=(const CLazyLibrary&) = delete;

    bool Loaded() const
    {
        Load();
        return m_loaded;
    }
    // The functions; only to be called when Loaded().
    const Api& Get() const
    {
        Load();
        return m_api;
    }
    const Api* operator->() const { return &Get(); }
    // Why the library is not there; empty when it is.
    const std::string& Error() const
    {
        Load();
        return m_error;
    }
    const char* Name() const { return m_library; }

private:
    void Load() const
    {
        std::call_once(m_once, [this] {
            dlerror();
            void* handle = dlopen(m_library, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                const char* cause = dlerror();
                m_error = std::string(m_library) + ": " + (cause ? cause : "cannot be loaded");
                return;
            }
            CLazyBinder take(handle, m_library);
            Api api{};
            m_bind(take, api);
            if (!take.Ok()) {
                m_error = take.Error();
                dlclose(handle);
                return;
            }
            m_api = std::move(api);
            m_loaded = true;
        });
    }

    const char* m_library;
    BindProc m_bind;
    mutable std::once_flag m_once;
    mutable Api m_api{};
    mutable std::string m_error;
    mutable bool m_loaded = false;
};
