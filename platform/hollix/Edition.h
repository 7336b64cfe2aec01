// Editions of the common runtime: which branded edition runs (its edition name, such as "ZanvikKestrane14",
// and its version key, such as "ZanvikLV"), read from an edition data file or from the "Edition" argument.
// The data file format is described in docs/edition-data.md.
#pragma once

#include <vector>

#include "afx/CString.h"

namespace Edition {

struct Entry
{
    CString strName;    // edition name
    CString strVersion; // version key
    CString strTitle;   // optional display title
};

// Reads the edition data file and chooses its edition: the one last chosen (kept in the user's settings under
// lastSelValue) when the file still offers it, else the file's default, else its first. false when the file
// cannot be read or names no edition; GetLastError() then says why.
bool LoadData(const CString& path, const CString& lastSelValue);
// Parses the text of an edition data file into its entries and default; false with the problem in error.
bool ParseData(const CString& text, std::vector<Entry>& entries, CString& defaultName, CString& error);
// Takes the edition from the "Edition" argument: "<version key>" or "<version key>:<edition name>", each a
// letter followed by letters, digits or "_". false (nothing changed) for anything else.
bool ReadFromString(const CString& value);
CString GetEditionName();
CString GetVersionName();
// What the last failed LoadData or ReadFromString found wrong.
CString GetLastError();
// Forgets the chosen edition (tests and a new choice).
void Reset();

} // namespace Edition
