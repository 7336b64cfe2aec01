// The offer evaluation: one row per LV file of a folder tree with the offer's header data and its position
// totals summed per rebate group, written as the table "Evaluation" of a new database and as the same rows in a
// workbook beside it (".xlsx"), for evaluation in other programs.
//
// The rebate groups and the columns of their sums come from "Rabattgruppen.csv" in the program's folder (code
// page 1252, "group;second key;..." a line). Both target files are written beside their place and renamed into
// it at the end, so a failed run leaves the previous files whole.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "afx/CString.h"
#include "afx/COleDateTime.h"
#include "afx/COleVariant.h"

class CDaoDatabase;

class COfferEvaluator
{
public:
    COfferEvaluator();
    ~COfferEvaluator();

    // true when the target database was written (the workbook beside it too, unless that failed, which is
    // reported).
    bool Run(const CString& sourceFolder, const CString& targetFile);

    // Reads the rebate groups; false when the file cannot be read.
    bool LoadRebateGroups(const CString& csvPath);
    // The LV files under a folder: those of its subfolders first, then its own, each folder's in name order.
    static void CollectFiles(const CString& folder, std::vector<CString>& files);
    // The workbook written beside a target database.
    static CString WorkbookPathOf(const CString& targetFile);

    // The groups in the order of the file, each once, and the column of each.
    const std::vector<CString>& GetGroups() const { return m_Groups; }
    CString ColumnOf(const CString& group) const;

    // The warning about a group without a column is shown once per program run; tests start over.
    static void ResetWarnings();

    // One evaluated LV.
    struct Row
    {
        CString file;
        COleDateTime offerDate, priceDate;
        COleVariant custNo, prefix, offerNr, projectNo, projectName;
        std::map<CString, double> sums; // by group
    };
    const std::vector<Row>& GetRows() const { return m_Rows; }

private:
    bool EvaluateFile(const CString& path, Row& row);
    bool WriteDatabase(const CString& path);
    bool WriteWorkbook(const CString& path);

    std::vector<CString> m_Groups;
    std::map<CString, CString> m_Columns;   // group -> column name
    std::map<CString, CString> m_SecondKey; // second key -> group
    std::vector<Row> m_Rows;
};
