// Text files of the common runtime: whole texts and lists of lines, read in UTF-8 when the bytes are UTF-8 (or
// carry its byte-order mark) and in the given code page otherwise, and written in the given code page beside
// the target, then renamed into place.
#pragma once

#include <string>

#include "afx/CArray.h"
#include "afx/CString.h"

namespace zanStrUtil {

// The text of a file; false when it cannot be read (text is then empty).
bool readStringBufferFromFile(const CString& path, CString& text, UINT codePage);
// Writes the text; 65001 writes UTF-8 without a byte-order mark. false when the file could not be written (an
// existing file is then as it was).
bool writeStringBufferToFile(const CString& path, const CString& text, UINT codePage);
// The lines of a file (as zanStrUtil's line reader splits them; a final line end starts no further line).
bool readStringlistFromFile(const CString& path, CStringArray& lines, UINT codePage);
// One line per entry, each ended by "\r\n".
bool writeStringlistToFile(const CString& path, const CStringArray& lines, UINT codePage);
// The bytes as text: UTF-8 when they are valid UTF-8 or start with its mark, else the code page.
CString DecodeText(const std::string& bytes, UINT codePage);

} // namespace zanStrUtil
