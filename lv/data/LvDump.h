// A stable text form of an LV file (or any database of the DAO layer): the schema with tables, fields (DAO type,
// size, attributes, required, zero length) and indexes, and all rows. Tools and tests compare files through it.
#pragma once

#include "afx/CString.h"

class CDaoDatabase;

// Tables sorted by name (case-insensitive), fields in their order, indexes sorted by name. Throws CDaoException*.
CString LvDumpSchema(CDaoDatabase& db);
// Every row of every table, tables sorted by name, rows ordered by their first column and then by the others.
// Values: NULL, numbers in the C locale (shortest form that reads back exactly), True/False, dates as
// "YYYY-MM-DD HH:MM:SS", texts in double quotes with \\, \", \t, \r and \n escaped.
CString LvDumpRows(CDaoDatabase& db);
// The rows of one table in the same form.
CString LvDumpTableRows(CDaoDatabase& db, const CString& table);
