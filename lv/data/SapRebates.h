// SAP price levels: the condition types, the level string of a position ("number;value;" groups in ascending
// order), the operations on it, the net price computation from it and the "SAP:" and "MR:" tokens that record the
// computation in a position's calculation field.
#pragma once

#include <map>
#include <set>

#include "afx/AfxTypes.h"
#include "afx/CArray.h"
#include "afx/CString.h"

// One level as the dialogs list it.
struct tSapRebate
{
    int active = 0; // 1 when the level takes part in the computation
    int id = 0;     // condition number
    CString name;   // condition name
    double value = 0.0;
};

// The program's own level numbers (no SAP condition has them).
inline constexpr int kSapLevelPackingUnit = 692;
inline constexpr int kSapLevelPossibleStock = 693;
inline constexpr int kSapLevelPossibleSpecialNet = 694;

// Condition number -> name, for every condition type the program knows.
const std::map<int, CString>& SapLevelNames();
// The levels the user or the project defaults may set; they survive an SAP refresh (also the levels that take
// defaults).
const std::set<int>& SapKeptLevels();
// The levels whose value the user may type: the kept ones and 202.
const std::set<int>& SapEditableLevels();
// The levels whose value is an amount, not a percentage.
const std::set<int>& SapAbsoluteLevels();
// The name of a condition type, empty when it is not known.
CString SapLevelName(int id);

// The number of a level string's value: a decimal comma or point; with a comma, points group thousands.
double SapLevelNumber(const CString& text);

// Clears both arrays and reads the ";"-separated pairs; a number without its value is dropped.
void ParseSapLevels(const CString& text, CArray<int>& ids, CArray<double>& values);
// Each level as number, ";", value with two decimals (German), ";"; the text ends with ";".
void FormatSapLevels(const CArray<int>& ids, const CArray<double>& values, CString& text);
// The extra list's kept levels merged into the base list: a level the base has takes the extra value only with
// overwrite; a level it lacks is inserted in number order unless its value is 0. Written "%u;%.2f;" per level,
// the last ";" removed.
void MergeSapLevels(const CString& base, const CString& extra, BOOL overwrite, CString& out);
// Drops the levels with value 0 whose number is in ids (every zero level when ids is empty).
void RemoveZeroSapLevels(CString& text, const CArray<int>& ids);
bool ContainsLevel(const CArray<int>& ids, int number);
// The condition text SAP answers (groups "number;unused;value" with a trailing "-" when negative) as a level
// string: rebates positive, surcharges negative, amounts with their sign in front.
CString ConvertSapConditions(const CString& text);
// The text behind "SAP:" of the first such token of the calculation field (tokens are taken at blanks); with an
// index of 0 or more only that "/"-separated part (0: the level string). Empty when there is none.
CString GetSapCalcToken(const CString& calcField, int index = -1);
// The field with its "SAP:" token set to the value: replaced where it stands, or appended after a blank.
CString SetSapCalcToken(const CString& calcField, const CString& value);
bool GetSapRebateLevelValue(const CString& levels, int number, double& value);
// The names of the ";"-separated condition numbers that are known, one a line ("\r\n" between them).
CString SapRebateLevelsText(const CString& numbers);
// One line "name, value" for every known level of the level string ("\r\n" between them).
CString GetSapRebateListText(const CString& levels);

// The net price of a position from its levels: results get list price, total purchase factor, net unit price,
// the factor of the percentage levels and the net price after them; the calculation field gets its "MR:" and
// "SAP:" tokens. 0 with nothing changed when the string is empty or does not start with level 10.
int ApplySapRebates(const CString& levels, double quantity, const CString& rebateGroup, CArray<double>& results,
                    CString& calcField);
