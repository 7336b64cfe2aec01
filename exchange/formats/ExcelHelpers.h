// Cell references, line splitting and ending the spreadsheet application for the spreadsheet export.
#pragma once

#include "afx/CString.h"
#include "afx/CArray.h"

class _Application;

// "A7", "AA5", "ZZ10": column counted from 1, columns 1 to 702 have names.
CString GetExcelCellName(int column, int row);
// The lines of a text, one entry per line feed plus one; a CR before a line feed is dropped.
void SplitLines(const CString& text, CStringArray& lines);
// Alerts off, quit, then let go of the application's interface.
void QuitExcel(_Application& application);
