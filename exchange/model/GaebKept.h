// What a GAEB 90 file holds beyond the LV's own fields, kept as named values of the exchange records, so that the
// file written again carries it where it stood. The LV keeps each in a column of the same name.
#pragma once

#include "exchange/model/ZanExchangeData.h"

inline constexpr const char16_t* kGaebProjectId = u"PRJ_GaebProjectId"; // record 00, columns 29-36
inline constexpr const char16_t* kGaebRecords06 = u"PRJ_GaebRecords06"; // records 06, columns 3-73, one a line
inline constexpr const char16_t* kGaebLevelWord = u"ST_LevelWord";      // record 11 of a trade or title, 17-30
inline constexpr const char16_t* kGaebMark43 = u"POS_GaebMark43";       // record 21, column 43
inline constexpr const char16_t* kGaebTextMarks = u"POS_TextMarks";     // records 26, columns 3-5 (GaebText.h)

// The text kept under the name; empty when there is none.
CString GaebKeptText(const CzanExchangeData& record, const char16_t* name);
// Keeps the text under the name; an empty text keeps nothing.
void SetGaebKeptText(CzanExchangeData& record, const char16_t* name, const CString& text);
