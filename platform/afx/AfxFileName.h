// Names of files as the system gives them (command line, folder listings, environment, a link's target): bytes,
// mostly UTF-8, but a name from an old share or archive may be Latin-1. Such a name keeps its bytes through a
// CString: each byte that is no part of UTF-8 is held as the unit U+DC80 + (byte - 0x80), which CString::ToUtf8
// (the way every path goes to the system) gives back as that byte. Text read with CString::FromUtf8 is no name:
// its stray bytes become U+FFFD, and writers of whole files (AfxAppendUtf8) always write UTF-8.
#pragma once

#include <string_view>

#include "afx/CString.h"

// The name of those bytes, never another name.
CString AfxFileNameToString(std::string_view bytes);
// Whether the text holds a byte of a name that is not UTF-8.
bool AfxHasForeignBytes(const CString& text);
