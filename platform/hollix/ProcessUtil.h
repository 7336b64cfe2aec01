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

// Whether a switch is on the command line: "/name", "-name" or "--name" (regardless of case), exactly.
bool CheckSwitchInCmdLine(const std::vector<CString>& args, const CString& name);

// Whether the command line asks for the program's usage: "--help", "-h", "/?", "-?" or "/help".
bool AsksForUsage(const std::vector<CString>& args);

// The first switch of the command line ("/Name", "-Name" or "--Name", perhaps with "=value") whose name is none
// of known (compared regardless of case); empty when there is none. A word with a second "/" or naming a file
// that exists is a path, not a switch; after a switch of withValue given without "=", the next word is its value.
CString UnknownSwitch(const std::vector<CString>& args, const std::vector<CString>& known,
                      const std::vector<CString>& withValue = {});

// Runs a program (an executable file, with the parameters split at blanks outside quotes) or opens another file
// with the desktop's program for it, and waits until that ends, looking every stepMs milliseconds. No shell
// stands between: the file and the parameters are passed as they are. true when it was started and ended.
bool LaunchAppAndWait(void* owner, const CString& file, const CString& params, int showFlags, int waitFlags,
                      DWORD stepMs);
// Whether a process runs the program file (paths compared after normalising).
bool IsModuleRunning(const CString& programPath);
// The suite never restarts the computer: always false, nothing happens.
bool RebootWindows();

// Files of a folder that match a pattern with "*" and "?" (regardless of case), files only, in name order.
class CFindFiles
{
public:
    CFindFiles(const CString& folder, const CString& pattern);
    // The next file's full path; false when there is none left.
    bool Next(CString& path);
    int GetCount() const { return static_cast<int>(m_files.size()); }
    const std::vector<CString>& Files() const { return m_files; }
    static bool Match(const CString& name, const CString& pattern);

private:
    std::vector<CString> m_files;
    size_t m_nNext = 0;
};

class CPath
{
public:
    // Absolute, with "." and ".." resolved and "\" as "/"; no trailing separator.
    static CString Normalized(const CString& path);
};

class CDirPath;

class CFilePath
{
public:
    CFilePath() = default;
    explicit CFilePath(const CString& path) : m_strPath(path) {}
    const CString& GetPath() const { return m_strPath; }
    // The file's path relative to the folder, with "\" between the parts (".." where it lies outside).
    CString operator-(const CDirPath& folder) const;

    static CString GetFileName(const CString& path);
    // Equal after normalising, regardless of case.
    static bool IsEqual(const CString& a, const CString& b);

private:
    CString m_strPath;
};

class CDirPath
{
public:
    CDirPath() = default;
    explicit CDirPath(const CString& path) : m_strPath(path) {}
    const CString& GetPath() const { return m_strPath; }

    static bool IsEqual(const CString& a, const CString& b) { return CFilePath::IsEqual(a, b); }

private:
    CString m_strPath;
};

// Where the runtime's library files (pictures and data of the manufacturers' libraries) are found: the folders
// added, searched in order.
class zanLibraryFilesManager
{
public:
    static zanLibraryFilesManager* instance();
    void AddFolder(const CString& folder);
    void ClearFolders();
    // The path of a library file: the first folder that holds it (regardless of case), else the name in the
    // first folder; a name with a folder of its own is given back as it is.
    CString getFile(const CString& name) const;
    // Whether the file can be read.
    bool accessFile(const CString& path) const;

private:
    std::vector<CString> m_folders;
};

// The menu drawing of the runtime's menus; kept for the windows that draw menus.
class CNewMenu
{
public:
    static void SetMenuDrawMode(int mode) { s_nDrawMode = mode; }
    static int GetMenuDrawMode() { return s_nDrawMode; }
    static void SetSelectDisableMode(int mode) { s_nSelectDisable = mode; }
    static int GetSelectDisableMode() { return s_nSelectDisable; }
    static void SetXpBlending(int blend) { s_nBlending = blend; }
    static int GetXpBlending() { return s_nBlending; }

private:
    static inline int s_nDrawMode = 2;
    static inline int s_nSelectDisable = 1;
    static inline int s_nBlending = 1;
};
