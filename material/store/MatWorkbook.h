// Spreadsheet workbooks of material data: the library's workbook class over the automation stand-in's workbook
// (read from and written to .xlsx files), the table workbook load (MMTB tables as rows) and the article workbook
// import (articles, main goods groups, goods groups and rebate groups on four sheets).
#pragma once

#include <memory>
#include <vector>

#include "afx/CString.h"
#include "material/store/MmdInterface.h"

class CXlWorkbook;

class CMSExcelFile
{
public:
    enum Flag : DWORD {
        F_OPEN = 0x1,
        F_OPENEXISTING = 0x10,
        F_EXISTED = 0x100,
        F_REPLACE = 0x1000,
        F_LOADED = 0x10000,
        F_SHEET = 0x100000,
        F_QUIT = 0x1000000,
        F_CLOSED = 0x10000000,
    };

    CMSExcelFile();
    virtual ~CMSExcelFile();
    CMSExcelFile(const CMSExcelFile&) = delete;
    CMSExcelFile& operator=(const CMSExcelFile&) = delete;

    // Open flags: 0x1 a new file may be made, 0x10 open an existing file (else it is replaced), 0x100 open it.
    virtual bool Open(const CString& path, DWORD openFlags, const CString& templatePath, CString& error);
    virtual bool Save();
    virtual bool SaveAs();
    virtual bool FileExists(const CString& path = CString()) const;
    virtual bool Close();
    virtual bool IsClosed() const { return (m_dwFlags & F_CLOSED) != 0; }
    virtual bool DeleteFile();
    virtual CString GetPath() const { return m_strPath; }
    virtual CString GetFolder() const { return m_strFolder; }
    virtual CString GetFileName() const { return m_strFileName; }
    virtual bool NewFromTemplate(const CString& templatePath);
    virtual bool SelectSheet(int number); // from 1
    virtual bool SelectSheetByName(const CString& name);
    // A cell's value: false for an empty cell or no sheet. Numbers come as numbers, texts as texts.
    virtual bool GetNumber(double& value, int col, int row) const;
    virtual bool SetValue(const CString& text, int col, int row);
    virtual bool SetNumber(double value, int col, int row);
    virtual int CountRows(int col) const;
    virtual bool SetColumnWidths(int firstCol, int lastCol, double width);
    virtual void Show() {}
    virtual void Hide() {}
    virtual bool Quit();
    virtual void Reset();
    static CString CellName(int col, int row);
    static int LongestLine(const CString& text);
    // The cell as text: a text gets CR before every LF that has none; a number "%g"; empty for an empty cell.
    bool GetCellString(CString& text, int col, int row) const;
    // A number cell's value in full, or the text; "" for an empty cell.
    CString CellText(int col, int row) const;
    int SheetCount() const;
    // A new sheet at the end of a workbook made here; its number (from 1), 0 without a workbook.
    int AddSheet(const CString& name);

    DWORD m_dwFlags = 0;
    CString m_strPath, m_strFolder, m_strFileName, m_strTemplate;
    CString m_strError;

private:
    void Report(const CString& text);
    std::unique_ptr<CXlWorkbook> m_pBook;
    int m_nSheet = -1;
    bool m_bModified = false; // only a changed or new workbook is written when it is closed
};

// The imports, with what they found to report (shown by the numbered functions, returned here).
class CMatWorkbookImport
{
public:
    // Function 194: MMTB tables written as rows on the first sheet.
    bool LoadTables(const CString& path);
    // Function 219 and "#importxls": the article workbook. A language selects sub-tables of the text tables.
    bool ImportArticles(const CString& path, const CString& language = CString());

    std::vector<CString> m_messages;
    CString m_strError; // why nothing was read

private:
    // Clears what an earlier import left and opens the workbook; false with the reason when it cannot be read.
    bool Start(CMSExcelFile& book, const CString& path);
    bool ReadTableRows(CMSExcelFile& book, MMDTABLE table, int& row, int depth);
    void Message(const CString& text) { m_messages.push_back(text); }
};

int MmdLoadTableWorkbook(LPCTSTR path);   // [194] 1 when read
int MmdImportExcelWorkbook(LPCTSTR path); // [219] 1 when read
