// Fixtures of the tender-text tests: text books made as SQLite files with the tables of the real ones, ASD
// files and StLb books of our own.
#pragma once

#include <string>
#include <vector>

#include "afx/CString.h"

namespace texttest {

struct BookRow
{
    std::vector<std::pair<const char*, std::string>> values; // column name, SQL literal
};

// A database file with one table of the given columns ("Name TYPE") and rows; returns its path.
std::string MakeDatabase(const std::string& folder, const std::string& file, const std::string& table,
                         const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows);
std::string WriteText(const std::string& folder, const std::string& file, const std::string& bytes);
std::string ReadText(const std::string& path);
// A 16-bit little-endian file of the lines (CR LF between them).
std::string WriteUtf16Lines(const std::string& folder, const std::string& file, const std::vector<CString>& lines);
// A book line: number digits from column 3 on (as typed, with their leading blanks), unit, text, reference.
CString StLbLine(const char* number, const char* unit, const char16_t* text, const char* reference = "");

} // namespace texttest
