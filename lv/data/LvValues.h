// Field values of the LV database as the data layer reads them: null and empty give the fallback.
#pragma once

#include "afx/COleVariant.h"
#include "afx/CString.h"

long LvVarLong(const COleVariant& v, long fallback = 0);
double LvVarDouble(const COleVariant& v, double fallback = 0.0);
// Texts as they stand; numbers and dates through the variant conversion; null and empty give "".
CString LvVarText(const COleVariant& v);
bool LvVarBool(const COleVariant& v);
bool LvVarIsNull(const COleVariant& v);
// The text with each apostrophe doubled, for a text literal in SQL.
CString LvSqlText(const CString& text);
// A decimal integer at the start of a text (blanks before it allowed); 0 when the text does not start with one.
long LvTextToLong(const CString& text);
// Whether two texts are equal as the LV database compares them (case-insensitive for every letter).
bool LvSameText(const CString& a, const CString& b);
// A number for SQL text at full precision, in the C locale; what is not finite becomes 0.
CString LvSqlNumber(double value);
