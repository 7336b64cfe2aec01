// The Windows-1252 code page, for the narrow texts of archives and text files. The five bytes that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of
// the same number, so every byte round-trips.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "afx/AfxTypes.h"

char16_t AfxCp1252ToUnicode(BYTE b);
// The byte for a character, or -1 when the code page has none.
int AfxUnicodeToCp1252(char16_t ch);

std::u16string AfxCp1252Decode(std::string_view bytes);
// Characters without a byte become '?'.
std::string AfxCp1252Encode(std::u16string_view text);

// The character of every byte of the code page (256 entries).
const char16_t* AfxCp1252Table();

// Decodes n bytes of a single-byte code page through its table of 256 characters into dst (room for
// n units), in one pass.
void AfxDecodeSingleByte(const char16_t* table, const char* src, std::size_t n, char16_t* dst);
