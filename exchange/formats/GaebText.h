// Text helpers of the GAEB 90 reader and writer: line wrapping, dates, and the positional log format.
#pragma once

#include <initializer_list>
#include <vector>

#include "afx/COleDateTime.h"
#include "afx/CString.h"

// Wraps a text into lines of at most width characters. The text is split into paragraphs at CR, LF or CR LF;
// tabs become blanks and trailing blanks go. While the rest of a paragraph is longer than width, a line ends
// before the last blank within the first width + 1 characters (the blank is dropped), or after width characters
// when there is no blank; a rest of exactly width characters is one line. The last piece of a paragraph is kept when it is empty only if keepEmpty is set.
std::vector<CString> GaebWrap(const CString& text, int width, bool keepEmpty);

// Record 01 dates ("dd.mm.yy") and times ("HH:MM"); blanks give a null date.
COleDateTime GaebParseDate(const CString& text);
COleDateTime GaebParseTime(const CString& text);

// Positional format: each "k!%x" (k = 1..9, x a printf conversion with its flags) becomes the k-th argument,
// given already as text, so a translation may reorder them.
CString GaebFormatText(const CString& format, std::initializer_list<CString> args);
