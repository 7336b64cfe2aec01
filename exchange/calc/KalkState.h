// Private to the item calculation: its process-wide state and the small helpers its source files share.
#pragma once

#include <utility>

#include "dao/CDaoException.h"
#include "exchange/calc/Kalk.h"

namespace kalk {

struct State
{
    bool bOpen = false;
    CDaoWorkspace* pWorkspace = nullptr;
    CDaoDatabase* pDatabase = nullptr;
    CDaoRecordset* pItems = nullptr;
    CDaoRecordset* pFeeTypes = nullptr;
    CDaoRecordset* pOtherTypes = nullptr;
    CDaoRecordset* pBaseData = nullptr;
    CString strPath;
    CString strWageUnitName;
    double dWageUnitFactor = 1.0;
    bool bFolderMessageShown = false;
    int nSetupDepth = 0; // setup transactions begun and not yet committed or rolled back
    int nRunDepth = 0;
    bool bMarginMessageShown = false;
};

State& GetState();

// Source name of every report of the item calculation.
inline constexpr const char16_t* kSource = u"zanKalk";

// Reports a database error with its description and deletes the exception.
void ReportDaoError(long line, CDaoException* e);
// Reports any other error through its message and deletes the exception.
void ReportOtherError(long line, CException* e);

// Field values as numbers and texts; empty and null give 0 and "".
double VarToDouble(const COleVariant& v);
long VarToLong(const COleVariant& v);
CString VarToText(const COleVariant& v);

// Creates the tables, indexes and first rows of a new calculation database.
void CreateTables(CDaoDatabase& db);

// Ends an edit or addition of the current record that an error left open.
void CancelPendingEdit(CDaoRecordset* pRS);

// Runs body and gives what it returns. A DAO error or any other exception it throws ends the edit it left open on
// pEdit (when given), is reported with the line, and the result is then false, 0 or empty (nothing for a void body).
template <class Body> auto Reported(long line, CDaoRecordset* pEdit, Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (CDaoException* e) {
        CancelPendingEdit(pEdit);
        ReportDaoError(line, e);
    } catch (CException* e) {
        CancelPendingEdit(pEdit);
        ReportOtherError(line, e);
    }
    return decltype(body())();
}
template <class Body> auto Reported(long line, Body&& body) -> decltype(body())
{
    return Reported(line, nullptr, std::forward<Body>(body));
}

} // namespace kalk
