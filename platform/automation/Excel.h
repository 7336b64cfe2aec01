// Wrappers of the spreadsheet's objects below the application: workbooks, sheets, ranges, page set-up, windows.
// They work on CXlWorkbook in memory; a workbook comes from a template of ours and is saved as .xlsx.
//
// Unlike the spreadsheet, a value is never parsed: Range::SetValue stores a text as a text even when it starts
// with "=", "+", "-" or "@" (texts of an LV are data, not formulas), and a formula is entered with SetFormula.
// A failed call raises a COleDispatchException, as the spreadsheet's automation does; CAutomationLog::FailNext
// with "Range.", "Worksheet.", "Workbook.", "Workbooks." and the call's name makes one call fail for tests.
#pragma once

#include <memory>

#include "afx/COleVariant.h"
#include "automation/OleDispatch.h"
#include "automation/XlWorkbook.h"

// The error of a COleDispatchException thrown by _Workbook::SaveAs when the file could not be written: its
// description names the file and the cause in the user's words.
inline constexpr SCODE XL_E_SAVEFAILED = static_cast<SCODE>(0x8003001Du);

// Values of the spreadsheet's enumerations the suite passes.
inline constexpr long xlShiftUp = -4162;
inline constexpr long xlShiftToLeft = -4159;
inline constexpr long xlMinimized = -4140;
inline constexpr long xlNormal = -4143;

class FormatConditions
{
public:
    FormatConditions() = default;
    // Conditional formats of the range are removed; our templates carry none, so nothing is left to remove.
    void Delete();

    std::shared_ptr<CXlWorkbook> m_pBook;
};

class Range
{
public:
    Range() = default;
    Range(std::shared_ptr<CXlWorkbook> book, int sheetId, int r1, int c1, int r2, int c2);

    // Every cell of the range: a number (any numeric variant), a text (VT_BSTR, never parsed) or nothing (empty).
    void SetValue(const COleVariant& value);
    void SetFormula(const CString& formula);
    void SetNumberFormat(const CString& format);
    // The top-left cell: its number or text (a formula gives its text), empty when blank.
    COleVariant GetValue() const;
    CString GetFormula() const;
    // Marks the range for Paste.
    void Copy();
    void Select();
    void Delete(long shift);
    FormatConditions GetFormatConditions();

    int GetRow() const { return m_r1 + 1; }
    int GetColumn() const { return m_c1 + 1; }

    std::shared_ptr<CXlWorkbook> m_pBook;
    int m_nSheetId = 0;
    int m_r1 = 0, m_c1 = 0, m_r2 = 0, m_c2 = 0; // 0-based

private:
    int SheetIndex(const char16_t* call) const;
};

class PageSetup
{
public:
    void SetLeftHeader(const CString& text);
    // "$A:$X": the columns to print.
    void SetPrintArea(const CString& area);

    std::shared_ptr<CXlWorkbook> m_pBook;
    int m_nSheetId = 0;
};

class _Worksheet
{
public:
    _Worksheet() = default;
    _Worksheet(std::shared_ptr<CXlWorkbook> book, int sheetId) : m_pBook(std::move(book)), m_nSheetId(sheetId) {}

    // One cell ("B7") or the rectangle between two cells.
    Range GetRange(const COleVariant& cell1);
    Range GetRange(const COleVariant& cell1, const COleVariant& cell2);
    // Pastes what was copied at the top-left cell of this sheet's selection.
    void Paste();
    // Makes the sheet the active one.
    void Select();
    void Activate();
    void Delete();
    CString GetName() const;
    PageSetup GetPageSetup();
    BOOL IsValid() const;

    std::shared_ptr<CXlWorkbook> m_pBook;
    int m_nSheetId = 0;

private:
    int SheetIndex(const char16_t* call) const;
};

class Worksheets
{
public:
    long GetCount() const;
    // By 1-based number or by name.
    _Worksheet GetItem(const COleVariant& index);
    // The 1-based number of the sheet of that name (regardless of case), -1 when there is none.
    long GetItemIdx(const CString& name) const;

    std::shared_ptr<CXlWorkbook> m_pBook;
};

class _Workbook
{
public:
    Worksheets GetSheets();
    Worksheets GetWorksheets();
    // Writes the workbook as .xlsx under the name (beside it first, then renamed into place).
    void SaveAs(const COleVariant& fileName);
    void Close();

    std::shared_ptr<CXlWorkbook> m_pBook;
};

struct CXlApplicationState;

class Workbooks
{
public:
    // A new workbook from a template of ours (the path), or with one empty sheet (an empty variant).
    _Workbook Add(const COleVariant& templatePath = COleVariant());
    long GetCount() const;

    std::shared_ptr<CXlApplicationState> m_pState;
};

class Window
{
public:
    long GetWindowState() const;
    void SetWindowState(long state);

    std::shared_ptr<CXlApplicationState> m_pState;
};

class Windows
{
public:
    Window GetItem(const COleVariant& index);

    std::shared_ptr<CXlApplicationState> m_pState;
};

// What one application object holds.
struct CXlApplicationState
{
    std::vector<std::shared_ptr<CXlWorkbook>> workbooks;
    long windowState = xlNormal;
};
