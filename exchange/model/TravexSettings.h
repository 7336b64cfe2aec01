// Where the exchange library keeps its settings: the host application's profile section "Settings".
#pragma once

#include "afx/CString.h"

// The registry key of the host's profile ("Software\<company>\<program>"); empty: the host has none, and
// nothing is read or written.
void TravexSetProfileKey(const CString& keyPath);
CString TravexGetProfileKey();

// TRUE when there is a store to read and write.
BOOL TravexSettingsAvailable();
// Reads a value of the section "Settings"; a missing value gives *defaultText (or an empty text).
// FALSE when there is no store.
BOOL TravexSettingsRead(const CString& name, CString& text, const CString* defaultText = nullptr);
void TravexSettingsWrite(const CString& name, const CString& text);
