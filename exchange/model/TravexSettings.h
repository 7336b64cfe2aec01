// Where the exchange library keeps its settings: the host application's profile section "Settings".
#pragma once

#include "afx/CString.h"

// Reads a value of the section "Settings"; a missing value gives *defaultText (or an empty text).
void TravexSettingsRead(const CString& name, CString& text, const CString* defaultText = nullptr);
// Writes a value of the section "Settings"; false when the settings could not be written.
bool TravexSettingsWrite(const CString& name, const CString& text);
