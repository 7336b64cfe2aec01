// Paths as the system's code writes them ("Tools\\", "..\\Tools\\", "C:\\x") mapped to this machine's paths, and
// the folders of the running program, its libraries and the user's data.
#pragma once

#include "afx/CString.h"

// Backslashes become "/"; a drive path "X:\rest" becomes <TENVARO_HOME>/drives/x/rest (a per-user stand-in for
// the drive, so nothing is written outside the user's folder); "\\server\share\x" becomes "//server/share/x".
// Relative paths stay relative. Paths that are already this machine's come back unchanged.
CString MapWindowsPath(const CString& path);

// folder + name with exactly one "/" between (an empty folder gives the name; an absolute name wins).
CString PathJoin(const CString& folder, const CString& name);
// The path up to and including its last "/" or "\"; empty when it has none.
CString PathFolderOf(const CString& path);
// The part behind the last "/" or "\".
CString PathFileNameOf(const CString& path);
// The extension with its dot (".zlv"), empty when none.
CString PathExtensionOf(const CString& path);
bool PathExists(const CString& path);
bool PathIsFolder(const CString& path);

// Full path of the entry of the folder whose name equals name regardless of case (an exact match preferred);
// empty when there is none.
CString FindFileNoCase(const CString& folder, const CString& name);
// The path with each part matched regardless of case where the part as written does not exist; the mapped
// path unchanged when some part cannot be found.
CString ResolvePathNoCase(const CString& path);

// The running program's file and folder (with a trailing "/").
CString GetProgramPath();
CString GetProgramFolder();
// File of the program or shared library that holds the given address (for a library's own folder).
CString GetModulePathOfAddress(const void* address);
// The folder the suite runs from: $TENVARO_INSTALL_DIR, else the program's folder (with a trailing "/").
CString GetInstallBase();
// The user's folder for settings and data: $TENVARO_HOME, else ~/.tenvaro (created when missing; no trailing "/").
CString GetTenvaroHome();
// The same folder's path without creating it.
CString GetTenvaroHomePath();
// The folder of the machine's part of the registry (no trailing "/"): the folder named by
// SetMachineFolder when set; else "machine" in the installation's base folder when the installation has that
// folder (an installed suite keeps its installation record with the installation); else
// $TENVARO_HOME/machine (a suite run from its build folder).
CString GetMachineFolder();
// Points the machine part at another installation's "machine" folder (the setup, before it reads or lets
// installers write that installation's record); an empty path goes back to the rule above.
void SetMachineFolder(const CString& folder);
// The user's documents folder of the desktop (XDG_DOCUMENTS_DIR, as `xdg-user-dir DOCUMENTS` names it), else the
// home folder; with $TENVARO_HOME set, "Documents" in it. No trailing "/"; not created here. The Windows folder of
// public documents ("C:\\Users\\Public") maps onto it.
CString GetUserDocumentsFolder();
// The Windows folder of program data shared by all users ("C:\\ProgramData") on this desktop: /var/lib for an
// installation as root, else the user's data folder of the desktop ($XDG_DATA_HOME, ~/.local/share); with
// $TENVARO_HOME set, "share" in it. No trailing "/"; not created here. "C:\\ProgramData\\..." maps onto it.
CString GetProgramDataFolder();
// Whether the path is, or lies in, a folder of the program's own machinery, where a user keeps no files: the
// installation, the program's folder of settings and data (GetTenvaroHomePath(), except the documents folder
// inside it) and the private folders it makes in the system's temporary folder ("tenvaro-doc-...",
// "tenvaro-old-...", "tenvaro-print-..."). A relative path is not.
bool IsProgramOwnFolder(const CString& path);
// A folder below GetTenvaroHome(), created when missing (no trailing "/").
CString GetUserDataFolder(const CString& sub);
