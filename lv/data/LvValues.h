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
