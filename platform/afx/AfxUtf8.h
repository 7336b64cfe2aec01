// UTF-8 written straight into a byte buffer, for writers that build a whole file in one string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-8 of the text appended to out; a unit without its pair becomes U+FFFD: a whole file written so is
// always UTF-8, whatever a name in it holds (AfxUtf16ToUtf8 gives the bytes of a name back, see CString::ToUtf8).
void AfxAppendUtf8(std::string& out, std::u16string_view utf16);
// Copies the leading ASCII units (below 0x80) of in[0..n) to out as bytes; their number (out holds n bytes).
size_t AfxNarrowAscii(const char16_t* in, size_t n, char* out);
