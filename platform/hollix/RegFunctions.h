// Registry helpers of the common runtime: one value under a root key and a key path, read and written in one
// call (each returns 0 when it fails), and the common runtime's company and profile key.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "win32/Registry.h"

int RegQueryValueW(HKEY root, const CString& key, const CString& name, CString& value);
int RegQueryValueW(HKEY root, const CString& key, const CString& name, DWORD& value);
int RegSetValueW(HKEY root, const CString& key, const CString& name, const CString& value);
int RegSetValueW(HKEY root, const CString& key, const CString& name, DWORD value);
int RegCreateKeyW(HKEY root, const CString& key);
int RegDeleteValueW(HKEY root, const CString& key, const CString& name);
// The names of the values under the key, in the order of creation; 0 when the key does not exist.
int RegEnumValues(HKEY root, const CString& key, std::vector<CString>& names);
