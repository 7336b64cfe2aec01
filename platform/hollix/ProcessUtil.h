// Processes, command lines and paths as the common runtime offers them.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// Whether a process of that id runs now.
BOOL IsProcessRunning(DWORD pid);
// Full path of the program file of a running process; empty when it cannot be known.
CString _GetModuleFileNameEx(DWORD pid);
// Always false here: no Windows 9x system.
BOOL IsWin9x();
DWORD GetCurrentProcessId();

// The value of a named argument of a command line given as its arguments: "Name=value", "/Name=value",
// "-Name=value", "--Name=value", or "/Name", "-Name", "--Name" followed by the value as the next argument; the
// name is compared regardless of case. false when the argument is absent (value is then empty).
bool GetArgumentFromCmdLine(const std::vector<CString>& args, const CString& name, CString& value);

class CPath
{
public:
    // Absolute, with "." and ".." resolved and "\" as "/"; no trailing separator.
    static CString Normalized(const CString& path);
};

class CFilePath
{
public:
    static CString GetFileName(const CString& path);
    // Equal after normalising, regardless of case.
    static bool IsEqual(const CString& a, const CString& b);
};

class CDirPath
{
public:
    static bool IsEqual(const CString& a, const CString& b) { return CFilePath::IsEqual(a, b); }
};
