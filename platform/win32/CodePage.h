// Single-byte code pages of Windows text files (cp1252, cp850) and UTF-8, converted as Windows converts them.
#pragma once

#include <string>
#include <string_view>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

inline constexpr UINT CP_ACP = 0;   // the Western Windows code page, 1252
inline constexpr UINT CP_OEMCP = 1; // the Western DOS code page, 850
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// True for 1252, 850, 65001 and the aliases CP_ACP and CP_OEMCP.
bool IsCodePageSupported(UINT codePage);

// Shaped like the Win32 functions: a source length of -1 means a terminated text whose terminator is converted
// too; a target size of 0 asks for the size needed. Returns the number of units written (or needed), 0 on error
// (GetLastError: ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION).
// Every byte of cp1252 and cp850 has a character: the five bytes cp1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+0081 ... U+009D and back. A character without a byte becomes the default character ("?"
// unless given) and sets *usedDefaultChar; no "best fit" is attempted, so a caller can always tell.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst, LPCSTR defaultChar,
                        BOOL* usedDefaultChar);

// The character of every byte of a single-byte code page (256 entries), for decoding in one pass with
// AfxDecodeSingleByte; null for UTF-8 and pages we do not know.
const char16_t* SingleByteCodePageTable(UINT codePage);

// Whole-text forms.
CString CodePageToString(UINT codePage, std::string_view bytes);
// The bytes as the code page shows them to a reader: a byte that gives no character to see there (a control byte,
// one of the five cp1252 leaves undefined) becomes U+FFFD, so that a message quoting a file's text shows where it is.
CString CodePageToVisibleString(UINT codePage, std::string_view bytes);
std::string StringToCodePage(UINT codePage, const CString& text, bool* usedDefaultChar = nullptr,
                             char defaultChar = '?');
// The text appended to out in the code page (1252, 850 or UTF-8), one pass without a copy in between; true when
// a character had no byte and became defaultChar (UTF-8: a unit without its pair, written as U+FFFD).
bool AppendToCodePage(UINT codePage, std::u16string_view text, std::string& out, char defaultChar = '?');
// The text in a single-byte code page (1252, 850) into dst, at most max bytes: the first max bytes of what
// StringToCodePage gives. The number of bytes written; 0 for any other page.
size_t EncodeToCodePage(UINT codePage, std::u16string_view text, char* dst, size_t max, char defaultChar = '?',
                        bool* usedDefaultChar = nullptr);
// The characters of a text that the code page cannot hold, each once, in order of appearance.
CString UnmappableChars(UINT codePage, const CString& text);
