// Builds an update package: a zip archive of a folder's files and subfolders (names relative to the folder),
// written beside the target and renamed into place. A link, pipe or device in the folder is refused (nothing is
// written), and every name in the package stays below it.
#pragma once

#include "afx/CString.h"

bool buildPackage(const CString& folder, const CString& package, CString& error);
