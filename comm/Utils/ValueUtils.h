// Value text helpers: field values (variants) to display text and back, German number texts, SQL literals, and
// splitting and joining texts. Their output is what users see and what the calculation texts store.
#pragma once

#include "afx/AfxColl.h"
#include "afx/COleVariant.h"
#include "afx/CString.h"

// The text with every "'" doubled, for a text literal in SQL.
CString SqlEscapeApostrophes(const CString& text);

// True for an empty or null variant and for a text variant with an empty text.
bool VariantIsEmpty(const VARIANT& var);
// True when the variant's Boolean member holds true (all sixteen bits set), whatever its type.
bool VariantIsTrue(const VARIANT& var);
// A text variant loses leading and trailing white space; other types are left alone.
void VariantTrim(COleVariant& var);
// Display text: "" for empty and null, texts as they stand, "%i" for 16- and 32-bit integers, "%f" for floats,
// "True"/"False", "%u" for bytes, dates in the user's locale ("Invalid DateTime" when out of range), else "".
CString VariantToString(const VARIANT& var);
// True when the variant is a date, converts to one as it stands (left unchanged then), or is a text that reads
// as a date without time in the user's locale (then made that date; the text is trimmed either way).
bool VariantToDate(COleVariant& var);
// As VariantToDate for a time of day; the text loses every " Uhr" and has "." read as ":" ("12.30 Uhr" is 12:30).
bool VariantToTime(COleVariant& var);

// German number text: decimal comma, "." between groups of three digits (FormatNumber(1234567.891, 2) =
// "1.234.567,89"; FormatNumber(-0.001, 2) = "-0,00"), rounded as every surface shows a number (AfxShownNumber: the
// decimal number, halves away from zero as money is rounded, so 2,335 shows as 2,34 on screen, print and in the
// tools). Never depends on the process locale. Fewer than 0 decimals count as 0.
CString FormatNumber(double value, int decimals);
// A quantity shown beside amounts: two decimals as FormatNumber gives them ("2,34" for 2,335); a quantity that is not
// 0 but would show as "0,00" shows the three decimals a quantity holds ("0,001"): some is never shown as none.
CString FormatQuantity(double value);
// Every "." removed, every "," read as the decimal point, then the leading number of the text (0 when none):
// "1.234,5" = 1234.5, and "12.5" = 125 (a stored German text never has a decimal point). Locale-independent.
double ParseNumber(const CString& text);

// The first maxLines lines of the text (lines end with a line feed). When the text has more lines, the line
// end of the last line taken is removed: its "\n" and a "\r" before it, as far as they are there.
CString LimitLines(const CString& text, int maxLines);
// The text cut to at most maxLength characters.
CString TruncateString(const CString& text, int maxLength);
// The elements with the separator between them ("" for none).
CString JoinStrings(const CStringArray& parts, const CString& separator);
// Splits at every separator into parts (emptied first); returns their number. An empty separator or text gives 0
// parts; a separator at the end adds no empty part: "a;;b;" gives "a", "", "b".
int SplitString(const CString& text, const CString& separator, CStringArray& parts);
