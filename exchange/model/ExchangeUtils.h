// Small routines the exchange records and formats share.
#pragma once

#include "exchange/model/TravexAfx.h"

// Two decimals, halves away from zero: truncate value * 100 + 0.5000000001 (with the value's sign), / 100.
double RoundToCents(double value);
// 1 when a file or folder of that path exists.
int FileExists(const CString& path);
// First character of a text, 0 for an empty text.
char16_t GetFirstChar(const CString& text);
// The exchange library's texts pass through here to the translation service.
CString TravexTranslate(const CString& text);
