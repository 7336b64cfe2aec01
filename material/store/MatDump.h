// A data set as stable text: its table tree, one table's cells, and one line per article.
#pragma once

#include "afx/CString.h"

class CMatDatenSatz;

// One line per table, indented by depth: name, kind name, values per key, flags (hex), key count.
CString MatDumpTables(CMatDatenSatz* set);
// One line per key of the named table (a path as MmdOpenTable takes it): the key's name, then each value
// (handles by name, texts with CR LF shown as "\n", floats with up to 7 decimals). Empty when there is no such
// table.
CString MatDumpTable(CMatDatenSatz* set, const CString& path, bool* found = nullptr);
// One tab-separated line per article (keys of "KurzText"), sorted by article number: number, short text line 1,
// line 2, unit, price unit, list price, goods group (main group, "/" and goods group when known), rebate group,
// first line of the long text.
CString MatDumpArticles(CMatDatenSatz* set);
