// The offer evaluation: one row per LV file of a folder tree with the offer's header data and its position
// totals summed per rebate group, written as the table "Evaluation" of a new database and as the same rows in a
// workbook beside it (".xlsx"), for evaluation in other programs.
//
// The rebate groups and the columns of their sums come from "Rabattgruppen.csv" (code page 1252, "group;second
// key;..." a line): the user's own list in the user's folder where there is one (an update never replaces it), else
// the list shipped in the program's folder. Positions of groups the list does not name are summed in a column of
// their own, which a second column names the groups of. A source that is not a readable folder, or one without any
// LV, is refused before anything is written. Both target files are made whole in a private folder beside the
// target and only then take their places, the old workbook going first: a run that fails or is killed leaves the
// previous pair whole (or the new database without a workbook), never a workbook of another run beside the
// database. One run at a time per target: a second one is refused while the first holds the target's lock file.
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

    // true when the target database and the workbook beside it were written; false (reported) when either could
    // not be, or another run on the same target is still working.
    bool Run(const CString& sourceFolder, const CString& targetFile);

    // The points of a run, for tests that stop a run there (and kill it).
    enum class Step { Locked, RowWritten, FilesMade, OldWorkbookRemoved, DatabaseRenamed, WorkbookRenamed };
    static void SetStepObserver(void (*observer)(Step));
    // The lock file of a target's runs, held while a run works and removed when it ends.
    static CString LockPathOf(const CString& targetFile);

    // Reads the rebate groups; false when the file cannot be read.
    bool LoadRebateGroups(const CString& csvPath);
    // The user's own list (which need not exist) and the shipped one.
    static CString UserListPath();
    static CString ShippedListPath();
    // The columns of the sum of the positions whose groups the list does not name, and of those groups' names.
    static const char16_t* const kOtherColumn;
    static const char16_t* const kOtherNamesColumn;
    // What the run has to tell beyond its boxes, a line each: the groups the list does not name with their sums,
    // and the technical causes of failures (the program writes them to its output view).
    const std::vector<CString>& GetLog() const { return m_Log; }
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
        double otherSum = 0;            // the positions of groups the list does not name
        CString otherNames;             // those groups, ", " between them
    };
    const std::vector<Row>& GetRows() const { return m_Rows; }

private:
    bool EvaluateFile(const CString& path, Row& row);
    bool WriteDatabase(const CString& path);
    // Writes the workbook at path; a failure is reported under shownPath, the name the user knows.
    bool WriteWorkbook(const CString& path, const CString& shownPath);

    std::vector<CString> m_Groups;
    std::map<CString, CString> m_Columns;   // group -> column name
    std::map<CString, CString> m_SecondKey; // second key -> group
    std::vector<Row> m_Rows;
    std::vector<CString> m_Log;
};
