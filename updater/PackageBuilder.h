// Builds an update package: a zip archive of a folder's files and subfolders (names relative to the folder),
// written beside the target and renamed into place.
#pragma once

#include "afx/CString.h"

bool buildPackage(const CString& folder, const CString& package, CString& error);
