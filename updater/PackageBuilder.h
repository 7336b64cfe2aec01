// Builds an update package: a zip archive of a folder's files and subfolders (names relative to the folder),
// written beside the target and renamed into place. A link, pipe or device in the folder is refused (nothing is
// written), and every name in the package stays below it.
#pragma once

#include "afx/CString.h"

// The folder packed as it stands.
bool buildPackage(const CString& folder, const CString& package, CString& error);

// The folder packed as a package the update manager installs, or refused with what it lacks:
// - a folder with "instinfo.prd" at its top is a file-copy update: the description must be a tree file whose
//   leaves name folders of the package (ProgDir, DLLDir, SysDLLDir, CommonLibDir, CommonLibDir_NEW), each of
//   them present, at least one of them;
// - a folder with "Setup.exe" at its top, or in its only subfolder, is a set-up package: the program is run;
// - any other folder holds the files of an update as they lie below the installation folder: they are packed
//   into the package's folder "ProgDir", and an "instinfo.prd" naming that folder is written beside it.
// A folder without a file, a description or program named in another case than the update manager's, and a
// description in the only subfolder (which would install nothing) are refused. done says what was made.
bool buildUpdatePackage(const CString& folder, const CString& package, CString& error, CString& done);
