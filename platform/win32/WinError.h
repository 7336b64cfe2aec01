// Error codes of the Win32-shaped functions and the per-thread last error.
#pragma once

#include "afx/AfxTypes.h"

using LSTATUS = LONG;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;

// The numbers follow the Win32 error numbering, so a code returned or stored here compares equal
// to the Windows constant of the same name; ERROR_SUCCESS (0) is the only value that means no
// failure.
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_BAD_EXE_FORMAT = 193;
// As in Win32, ERROR_MORE_DATA reports a buffer too small for the value, while ERROR_NO_MORE_ITEMS
// ends an enumeration normally.
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_NO_UNICODE_TRANSLATION = 1113;

// The calling thread's last error, as set by the functions of this library.
DWORD GetLastError();
// A failing call stores its code here for the same thread; LoadInstallerUtility shows GetLastError
// right after a failed library load.
void SetLastError(DWORD error);
