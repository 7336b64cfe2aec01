// Basic Windows-shaped types and macros used across the suite's code.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UINT = unsigned int;
using INT = int;
// long is 64 bits on Linux but 32 bits in stored formats: LONGLONG is long long so that the two stay apart.
using LONGLONG = long long;
using ULONGLONG = unsigned long long;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using COLORREF = DWORD;

// Text is UTF-16 throughout; wchar_t is 32 bits on Linux and is never used for 16-bit data.
using WCHAR = char16_t;
using TCHAR = char16_t;
using LPCTSTR = const char16_t*;
using LPTSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;

using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
// HWND points to an incomplete struct, so a window handle is its own pointer type: a void* HANDLE
// does not convert to it implicitly, and it cannot be dereferenced.
struct HWND__;
using HWND = HWND__*;

using VARIANT_BOOL = std::int16_t;
using DATE = double;
using VARTYPE = std::uint16_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

// VARIANT_TRUE is all 16 bits set, not 1, so a VARIANT_BOOL holding 1 equals neither VARIANT_TRUE
// nor VARIANT_FALSE.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// Pasting u onto the literal makes it char16_t, matching TCHAR: _T("ab") becomes u"ab".
#define _T(x) u##x
#define _TEXT(x) u##x
#define TEXT(x) u##x

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// ASSERT disappears under NDEBUG, as assert does.
#define ASSERT(f) assert(f)
// VERIFY always evaluates f, keeping its side effects, but never checks the result.
#define VERIFY(f) ((void)(f))
// ASSERT_VALID checks only that the pointer is not null.
#define ASSERT_VALID(p) assert((p) != nullptr)
// TRACE drops its arguments without evaluating them.
#define TRACE(...) ((void)0)
#define UNUSED_ALWAYS(x) ((void)(x))
#define UNREFERENCED_PARAMETER(x) ((void)(x))

// a is the low byte and b the high one: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
// LOWORD(0x12345678) is 0x5678 and HIWORD is 0x1234; bits above the low 32 are ignored.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// Red is the lowest byte: RGB(1, 2, 3) is 0x00030201.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
// Only the sign bit decides, so S_FALSE (1) counts as success and E_FAIL, negative as a 32-bit
// value, as failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
