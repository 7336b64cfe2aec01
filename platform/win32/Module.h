// Loading shared libraries by their Windows names, and the folders and functions of loaded modules.
//
// File names: the system names its libraries as on Windows. One rule maps them (LibraryFileName):
//   "Name.dll" (any case of ".dll") or "Name" without an extension -> "libName.so"
//   "Name.exe"                                                   -> "Name"
//   "libName.so", "libName.so.1" and any other extension          -> unchanged
// Backslashes in a folder part become "/". The stem keeps its case ("Hollix.dll" -> "libHollix.so").
//
// Functions exported by number: a library exports function number N as the C symbol tv_ordinal_N, a pointer to
// the function (TV_EXPORT_ORDINAL below); GetProcAddress with a number below 0x10000 looks that symbol up.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// The generic function pointer of a looked-up function. Cast it to the real signature before calling.
using FARPROC = INT_PTR (*)();

// A looked-up function as its real type: ProcCast<int (*)(int)>(GetProcAddress(h, "Name")).
template <class F> F ProcCast(FARPROC pfn)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(pfn));
}

// Marks a symbol for export from a shared library.
#define TV_EXPORT __attribute__((visibility("default")))

// In a library's source: exports fn (any function) under number n.
#define TV_EXPORT_ORDINAL(n, fn)                                                                                       \
    extern "C" TV_EXPORT void* const tv_ordinal_##n;                                                                   \
    extern "C" TV_EXPORT void* const tv_ordinal_##n = reinterpret_cast<void*>(&fn)

// A number passed where a function name is expected, as in GetProcAddress(h, MAKEINTRESOURCEA(12)).
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// The Linux file name for a Windows library or program name (see the rule above).
CString LibraryFileName(const CString& windowsName);

// Loads a library. A name with a folder is loaded from there (file name matched regardless of case); a bare
// name is taken from the loaded libraries first, then the program's folder, then the system's search.
// Null on failure (GetLastError: ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT; GetLoadLibraryError: the text).
HMODULE LoadLibrary(LPCTSTR fileName);
BOOL FreeLibrary(HMODULE module);
// A loaded module by name (null: the program itself); no reference is added. Null when it is not loaded.
HMODULE GetModuleHandle(LPCTSTR moduleName);
// The module that holds the address (a function or variable of it); no reference is added.
HMODULE GetModuleHandleFromAddress(const void* address);
// By name, or by number through MAKEINTRESOURCEA. Null when missing (GetLastError: ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Full path of the module's file (null: the program). Win32 shape: at most size-1 characters and a terminator;
// a path that does not fit is cut, size is returned and the last error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPTSTR fileName, DWORD size);
// Full path of the module's file, uncut.
CString GetModulePath(HMODULE module);
// The loader's text for the calling thread's last failed LoadLibrary.
CString GetLoadLibraryError();
