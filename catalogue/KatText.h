// Texts of the catalogue library: translated German texts and the messages it shows.
#pragma once

#include "afx/CString.h"

CString KatTr(const char16_t* text);
// A translated message in a box; the answer (IDOK, IDYES, ...).
int KatMessage(const char16_t* text, unsigned int type);
int KatMessage(const CString& text, unsigned int type);
