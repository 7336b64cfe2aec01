// The per-user lists of registered and switched-off data-set files.
#pragma once

#include <vector>

#include "afx/CString.h"

// Registered files (HKCU "Software\Zanvik GmbH\MMD"), duplicates dropped. A path that cannot be reached right
// now stays in the list: only the user removes a registration.
std::vector<CString> MmdReadDataSetList();
void MmdWriteDataSetList(const std::vector<CString>& paths);
// Registers the file under its absolute path (a relative one is taken from the current folder).
void MmdAddRegisteredPath(const CString& path);
// The path as it is registered: a relative one made absolute from the current folder, any other unchanged.
CString MmdAbsoluteDataSetPath(const CString& path);
void MmdRemoveRegisteredPath(const CString& path);
// Registered paths found unreachable while loading, for the configuration page to show.
void MmdMarkUnavailable(const CString& path);
std::vector<CString> MmdUnavailablePaths();

// Switched-off entries "name;path" (HKCU "Software\Zanvik GmbH\MMDOUT") whose file exists.
std::vector<CString> MmdReadSwitchedOffList();
void MmdWriteSwitchedOffList(const std::vector<CString>& entries);
// Adds the entry "name;path" unless it is there; removes every entry whose path (after ";") is the path, without
// regard to case. Entries of files that cannot be reached are kept by both.
void MmdAddSwitchedOff(const CString& name, const CString& path);
void MmdRemoveSwitchedOff(const CString& path);
