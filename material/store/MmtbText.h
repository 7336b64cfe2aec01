// The MMTB table text: kind names and letters, and the writer of one table with its sub-tables as text lines.
// The reader is part of the build script (MatScript.h), since table blocks carry the script's directives.
//
// Written forms that read back where the letters alone would not: a Bit value is "%" and 32 binary digits; a
// Float value is written in plain decimals (no exponent) with the digits a 32-bit real needs; StringArray and
// DWordArray tables take the digits 7 and 8 as their letter and one line per element, "(*index*) value"; a
// StrLine table takes "L" and its text on the line after the header.
#pragma once

#include "afx/CArray.h"
#include "afx/CString.h"
#include "material/store/MmdInterface.h"

// The type-name table: a name (any case) to its kind code; an unknown name gives 6 (Void).
int MatTypeCodeOfName(const CString& name);
// The first name of a kind in the type-name table ("Hdl", "String", ...); empty for an unknown code.
CString MatTypeNameOfCode(int kind);
// The letter written in a table header (kinds 7 and 8: their digit).
char16_t MatKindLetter(int kind);

// Appends the table's block (its sub-tables' blocks inside it), one line per string, no line ends.
void MatWriteTableText(MMDTABLE table, CStringArray& lines);
// A 32-bit real as plain decimals that read back to the same value.
CString MatFloatText(float value);

// [113]: the text-list operation of a table.
void MmdCallTextList(MMDTABLE table, CStringArray* lines);
