// Copying named field values into and out of a recordset's current record, and listing its fields.
#pragma once

#include "afx/CArray.h"
#include "afx/COleVariant.h"
#include "dao/CDaoRecordset.h"

// Sets each named field to the value at the same index (an index beyond the values is an invalid
// argument). Unless the recordset is already editing (Edit or AddNew), Edit and Update are called
// around the assignments; otherwise the caller updates. 1, or 0 when the recordset is not open or a
// database error was reported.
int SqlSetFieldValues(CDaoRecordset* pSet, const CStringArray& names, const CArray<COleVariant>& values);
// The names of all fields in field order; 0 (and no names) when the recordset is not open.
int SqlGetFieldNames(CDaoRecordset* pSet, CStringArray& names);
// The value of each named field, as the recordset's own GetFieldValue gives it; 0 (and no values)
// when the recordset is not open or a database error was reported.
int SqlGetFieldValues(CDaoRecordset* pSet, const CStringArray& names, CArray<COleVariant>& values);
