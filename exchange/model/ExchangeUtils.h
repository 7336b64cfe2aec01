// Small routines the exchange records and formats share.
#pragma once

#include "exchange/model/TravexAfx.h"

// Two decimals, halves away from zero, as the LV rounds money (AfxRoundDecimal): 81.225 gives 81.23 at every size.
double RoundToCents(double value);
// 1 when a file or folder of that path exists.
int FileExists(const CString& path);
// First character of a text, 0 for an empty text.
char16_t GetFirstChar(const CString& text);
// The exchange library's texts pass through here to the translation service.
CString TravexTranslate(const CString& text);
// The C library's conversions of a text to a number, in the C locale: leading blanks skipped, the longest
// number at the front taken, 0 when there is none; integers clamp to the 32-bit range.
double TravexTextToDouble(const CString& text);
int TravexTextToInt(const CString& text);
// folder + "/" + name, without doubling a separator at the end of the folder; an empty folder gives the name.
CString TravexJoinPath(const CString& folder, const CString& name);
// TRUE when a new file could be written beside path and renamed over it: the folder is writable and an
// existing path is a file, not a folder.
BOOL TravexCanReplaceFile(const CString& path);
// The desktop's file dialog through the prompt service on the filter with "*" + ext proposed, in the given folder
// when it is one, else in the exchange pages' folder (CTravex::ExchangeFolder); the chosen file's folder becomes
// that folder. Empty when cancelled.
CString TravexChooseFile(bool open, const CString& title, const CString& filter, const CString& ext,
                         const CString& folder = CString());
// A file name as the user typed it: "~" and "~/..." stand for the user's home folder; other names are left alone.
CString TravexTypedPath(const CString& typed);
// An import's file: the typed name taken (TravexTypedPath) into path; empty or no file there is said (naming the
// file) and gives 0.
int TravexCheckImportFile(CString& path);
// A page's DWORD value under HKEY_CURRENT_USER, or fallback when the key is empty or the value missing.
DWORD TravexReadPageDword(const CString& key, const char16_t* name, DWORD fallback);
