// Single-value look-ups on a DAO database (first value, count, sum, maximum), the field test of a
// table definition, and the common report of database errors with source file and line.
#pragma once

#include "afx/AfxException.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"
#include "dao/CDaoDatabase.h"
#include "dao/CDaoTableDef.h"

// The named field of the first record of "SELECT [field] FROM table [WHERE condition]"; an empty
// variant when the database is not open, nothing matches or an error was reported.
COleVariant DaoLookup(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition);
// "SELECT COUNT(field) AS quantity ..."; -1 when the database is not open or an error was reported.
long DaoCount(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition);
// "SELECT SUM(field) AS summary ..." as the database returns it (null when no record matches); an
// empty variant when the database is not open or an error was reported.
COleVariant DaoSum(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition);
// "SELECT MAX(field) AS maximum ..."; empty as for DaoSum.
COleVariant DaoMax(CDaoDatabase* pDB, LPCTSTR lpszField, LPCTSTR lpszTable, LPCTSTR lpszCondition);
// True when the table definition knows the field; a DAO error means false and is not reported.
bool DaoFieldExists(CDaoTableDef* pTableDef, LPCTSTR lpszField);

// Shows the text in a message box of the given style (the translation of "Unbekannter Fehler." stands for an
// empty text); source and line stay inside the program.
void ReportError(LPCTSTR lpszSource, long nLine, LPCTSTR lpszText, UINT nStyle);
// Shows the exception's message (at most 511 characters; an empty text for no exception) through
// ReportError.
void ReportException(LPCTSTR lpszSource, long nLine, CException* pException, UINT nStyle = 0x10);
