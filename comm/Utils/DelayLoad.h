// Finding and loading the maker's libraries for this module: module paths, loading beside the module, and the
// notify and failure hooks of the module's late-bound imports (win32/LateBinding.h).
//
// Every program and shared library links these utilities and so has its own copy of the hooks, of its module
// instance and of FailureReported: the declarations are local to the module that links them.
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "win32/LateBinding.h"

#define TV_MODULE_LOCAL __attribute__((visibility("hidden")))

// Set once a failure of the current library load attempt was reported; cleared before each load attempt.
TV_MODULE_LOCAL extern BOOL FailureReported;

// The module instance of the program or library that contains this code.
TV_MODULE_LOCAL HMODULE GetThisModuleInstance();

// Full path of the module's file.
TV_MODULE_LOCAL CString GetModuleFilePath(HMODULE module);
// The module's path up to and including its last path separator; the whole path when it has none.
TV_MODULE_LOCAL CString GetModuleFolder(HMODULE module);
TV_MODULE_LOCAL CString FolderOfModulePath(const CString& path);

// Loads folder of module + subFolder + fileName ("Tools\\", "..\\Tools\\"; Windows names are mapped). On failure,
// unless silent, shows "\nError loading module: %s\n" with the file name in an error box. Null on failure.
TV_MODULE_LOCAL HMODULE LoadModule(LPCTSTR fileName, HMODULE module, LPCTSTR subFolder, BOOL silent);

// The hooks of this module's late-bound imports.
TV_MODULE_LOCAL FARPROC DelayLoadNotifyHook(unsigned notify, DelayLoadInfo* info);
TV_MODULE_LOCAL FARPROC DelayLoadFailureHook(unsigned notify, DelayLoadInfo* info);
// What a binding that failed is bound to: takes nothing, does nothing, returns 0.
TV_MODULE_LOCAL INT_PTR DelayLoadSubstitute();

// This module's table of late-bound imports, using the two hooks above. Imports are declared against it:
//   static CLateBoundLibrary s_sovrel(ModuleImports(), "Sovrel.dll");
//   static CLateBoundFunction<int(int)> s_gridCreate(s_sovrel, 12);
TV_MODULE_LOCAL CLateBoundModule& ModuleImports();
