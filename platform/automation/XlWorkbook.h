// The workbook behind the spreadsheet wrappers: sheets of cells with values, formulas and formats, built in
// memory from a template of ours (docs/workbook-templates.md) and saved as an .xlsx file through libxlsxwriter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afx/CString.h"

// How a cell looks. Index 0 of a workbook's format table is the plain cell.
struct CXlFormat
{
    bool bold = false;
    bool italic = false;
    bool wrap = false;
    double fontSize = 0;    // 0: the workbook's default
    std::string fontName;   // empty: the workbook's default
    uint32_t fontColor = 0; // 0xRRGGBB; 0 default
    uint32_t fill = 0;      // 0xRRGGBB; 0 none
    uint8_t borderTop = 0;  // libxlsxwriter border styles: 0 none, 1 thin, 2 medium, 5 thick, 6 double, ...
    uint8_t borderBottom = 0;
    uint8_t borderLeft = 0;
    uint8_t borderRight = 0;
    uint8_t align = 0;  // 0 general, 1 left, 2 center, 3 right
    uint8_t valign = 0; // 0 bottom, 1 top, 2 center
    std::string numFormat;
    bool operator==(const CXlFormat& o) const = default;
};

// One cell. Texts and formulas are UTF-8 in the workbook's text pool.
struct CXlCell
{
    enum : uint8_t { Empty = 0, Number = 1, Text = 2, Formula = 3 };
    uint8_t type = Empty;
    uint32_t format = 0;
    uint32_t text = 0; // pool index of a text or a formula
    double number = 0;
};

// Cells are kept row by row; a row is as long as its last cell that has a value or a format.
struct CXlSheet
{
    int id = 0; // stays with the sheet when others are deleted
    CString name;
    std::vector<std::vector<CXlCell>> rows; // rows[r][c], 0-based
    std::vector<double> columnWidths;       // by column, 0-based; 0 or missing: default
    std::vector<double> rowHeights;         // by row, 0-based; 0 or missing: default
    CString leftHeader;
    int printFirstCol = -1; // columns of the print area, 0-based; -1 none
    int printLastCol = -1;
    bool landscape = false;

    // The cell, made when missing.
    CXlCell& At(int row, int col);
    // The cell or null.
    const CXlCell* Find(int row, int col) const;
    int RowCount() const { return static_cast<int>(rows.size()); }
};

// A rectangle of cells, 0-based and inclusive.
struct CXlArea
{
    int sheet = -1;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool IsValid() const { return sheet >= 0; }
};

// A problem of a template: its line and what is wrong there.
struct CXlTemplateProblem
{
    int line = 0;
    CString text;
};

class CXlWorkbook
{
public:
    std::vector<CXlSheet> sheets;
    std::vector<CXlFormat> formats{CXlFormat()};
    std::vector<std::string> pool{std::string()};
    int activeSheet = 0;
    int nextSheetId = 1;
    CXlArea selection;
    CXlArea clipboard; // what Copy marked; Paste reads the cells as they are then

    // The sheet of that name (compared regardless of case), -1 when there is none.
    int FindSheet(const CString& name) const;
    // The index of the sheet with that id, -1 when it was deleted.
    int IndexOfId(int id) const;
    // A new empty sheet at the end; its index.
    int AddSheet(const CString& name);
    uint32_t AddText(std::string text);
    uint32_t AddFormat(const CXlFormat& format);
    const std::string& Text(uint32_t index) const { return pool[index]; }

    // Copies the clipboard's cells to the area's top-left cell; formulas move their relative references.
    void Paste(int sheet, int row, int col);
    // Removes the cells of the area; the cells below move up (shiftUp) or those to the right move left.
    // References of every formula of the sheet follow the cells they pointed at.
    void DeleteCells(const CXlArea& area, bool shiftUp);
    void DeleteSheet(int sheet);

    // Reads a template of ours; false with the problems when it cannot be used.
    bool LoadTemplate(const std::string& bytes, std::vector<CXlTemplateProblem>& problems);
    // Reads an .xlsx workbook (its bytes, or a file): sheets with their names, and the cells' values as numbers
    // and texts (formulas give the value saved with them). Replaces what the workbook held; false with a reason.
    bool ReadXlsx(const std::string& bytes, CString& error);
    bool LoadXlsx(const std::string& path, CString& error);
    // Writes the workbook as .xlsx; false with a reason.
    bool SaveXlsx(const std::string& path, CString& error) const;
    // Called with every workbook about to be saved (benchmarks compare the save of the same cells alone).
    static void SetSaveObserver(std::function<void(const CXlWorkbook&)> observer);
};

// The results of a sheet's formulas by row and column: (computed, value); a formula the workbook cannot compute
// itself (a function it does not know, a text in a calculation, a cycle) is not computed.
std::vector<std::vector<std::pair<bool, double>>> XlFormulaResults(const CXlWorkbook& book, const CXlSheet& sheet);

// "B7" to column 1 and row 6 (0-based); "$AA$10" too. False for anything else.
bool XlParseCell(const std::string& ref, int& col, int& row);
// Column 0 is "A", 26 is "AA".
std::string XlColumnName(int col);
// The formula with each cell reference passed through move (column, row, 0-based, and whether each is absolute);
// texts in quotation marks and quoted sheet names stay as they are.
std::string XlRewriteReferences(const std::string& formula,
                                const std::function<void(int& col, int& row, bool colAbs, bool rowAbs)>& move);
