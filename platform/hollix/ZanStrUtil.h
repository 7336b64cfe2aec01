// Text-file helpers of the common runtime: reading a whole text file as lines in the file's own character set.
#pragma once

#include <string_view>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// The code page value that asks for the DOS character set (cp850).
inline constexpr UINT ZAN_CP_DOS = 3331;

namespace zanStrUtil {

enum class Encoding { Cp1252, Cp850, Utf8, Utf16LE, Utf16BE };

// The character set of a file's bytes: a byte-order mark gives UTF-8 or UTF-16; otherwise the DOS code page when
// asked for (ZAN_CP_DOS or 850); otherwise UTF-8 when the bytes are valid UTF-8 holding non-ASCII characters;
// otherwise cp1252. The language of the user interface plays no part: the bytes decide.
Encoding DetectEncoding(std::string_view bytes, UINT codePage);
// The text of the bytes in that character set, without a byte-order mark.
CString DecodeText(std::string_view bytes, Encoding encoding);
// Splits at CR LF, LF, LF CR or a lone CR; a last line without its end is a line too.
void SplitLines(std::u16string_view text, std::vector<CString>& lines);
// The line of text that starts at pos, as SplitLines cuts it, without copying; pos moves to the next line.
// False at the end of the text. ended tells whether a line end followed the line.
bool NextLine(std::u16string_view text, size_t& pos, std::u16string_view& line, bool* ended = nullptr);
bool IsValidUtf8(std::string_view bytes, bool* hasNonAscii = nullptr);

// Reads the file whole into lines; false when it cannot be read. The encoding found is reported when asked.
bool readStringlistFromFile(const CString& path, std::vector<CString>& lines, UINT codePage,
                            Encoding* encoding = nullptr);
// True when the file starts with a UTF-16 byte-order mark.
bool isUnicodeFile(const CString& path);
// The n-th part (from 0) of a text split at a separator; empty beyond the last.
CString GetSubStr(const CString& text, int n, char16_t separator);

} // namespace zanStrUtil

// The ANSI code page of a language code ("DE", "en", ...); 0 when the language is unknown.
UINT getLanguageCodepage(const CString& language);
