// Real readers of the workbooks the tests write: Debian's python3-openpyxl and LibreOffice Calc headless. Both are
// installed on first use when the tests run as root, and the tests that need them skip cleanly otherwise.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// One cell as openpyxl reads it: its type ("s" text, "n" number, "f" formula), its value (a formula with its "="),
// its number format.
struct SheetCell
{
    std::string type;
    std::string value;
    std::string numberFormat;
};

struct SheetDump
{
    std::vector<std::string> sheetNames; // in order
    std::string activeSheet;
    // sheet name -> cell name ("B7") -> cell
    std::map<std::string, std::map<std::string, SheetCell>> cells;
    std::map<std::string, std::string> printAreas; // sheet name -> print area as openpyxl gives it
    std::map<std::string, std::string> headers;    // sheet name -> left header text
    // sheet name -> cell name -> the value saved with the cell (a formula's saved result)
    std::map<std::string, std::map<std::string, std::string>> cached;
};

// Empty when openpyxl can be used; else why not (the test skips with it).
std::string OpenpyxlMissing();
// Reads the workbook through openpyxl; false with the reader's error in dump.activeSheet.
bool ReadWithOpenpyxl(const std::string& xlsx, SheetDump& dump);

// Empty when LibreOffice Calc can convert; else why not.
std::string LibreOfficeMissing();
// The values LibreOffice computes for the first sheet (formulas recalculated on load), as rows of cells (CSV
// parsed); false when the conversion failed.
bool ComputeWithLibreOffice(const std::string& xlsx, std::vector<std::vector<std::string>>& rows);

} // namespace testsupport
