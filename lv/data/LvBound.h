// Statements of the LV data layer whose values are bound: quantities and factors keep their full precision and
// texts stay texts, whatever they hold, and the text of a statement is the same for every value (it is translated
// and prepared once).
#pragma once

#include <initializer_list>

#include "afx/COleVariant.h"
#include "afx/CString.h"

class CDaoDatabase;

// Runs a statement that starts with a PARAMETERS clause, the values in the clause's order. Returns the rows
// changed; throws CDaoException* as CDaoDatabase::Execute does.
long LvExecuteBound(CDaoDatabase* db, const CString& sql, std::initializer_list<COleVariant> values);

// The first column of the first row of a query that starts with a PARAMETERS clause, the values in the clause's
// order; empty when there is no row. Throws CDaoException* as a recordset's Open does.
COleVariant LvBoundValue(CDaoDatabase* db, const CString& sql, std::initializer_list<COleVariant> values);
