// Profile settings: the application's settings in the registry under "Software\<company>\<product>\<section>"
// (one store with the registry: section "Settings" is the key "...\Settings"), and INI files.
#pragma once

#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

// Company and product of the settings key, set by the application at start-up. Until then the company is
// "Tenvaro" and the product the program's file name.
void SetProfileRegistryKey(const CString& company, const CString& product);
// "Software\<company>\<product>"
CString GetProfileRegistryKey();

// Application settings (HKEY_CURRENT_USER). Missing values, and values of another type, give the default.
CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data);
// A null entry deletes the whole section; a null value deletes the entry. The string is stored as REG_SZ, the
// integer as REG_DWORD.
BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);

// INI files as Windows reads them: sections and keys match regardless of case, values are trimmed and lose one
// pair of enclosing quotes; ";" starts a comment line. A file name without a folder lies in TENVARO_HOME;
// Windows paths are mapped (win32/PathUtil.h) and matched regardless of case. Files are read as cp1252 unless
// they start with a UTF-16 or UTF-8 byte-order mark. A change is made under a lock file beside the file
// ("<file>.lock", so two processes do not lose each other's change), written beside it and renamed into place,
// in the file's own encoding and line ends; a cp1252 file that would lose a character is written as UTF-16 with a
// byte-order mark instead (as Windows reads it), so no text is ever replaced by "?".
//
// Win32 shapes: a null section lists the section names, a null key lists the section's keys (each terminated,
// the list ended by an extra terminator). The result is the number of characters copied without the final
// terminator; a text cut to the buffer gives size - 1 (size - 2 for lists).
DWORD GetPrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR defaultValue, LPTSTR buffer, DWORD size,
                              LPCTSTR fileName);
// The leading decimal number of the value (0 when it has none); the default only when the key is missing.
UINT GetPrivateProfileInt(LPCTSTR section, LPCTSTR key, INT defaultValue, LPCTSTR fileName);
// A null key deletes the section, a null value the key.
BOOL WritePrivateProfileString(LPCTSTR section, LPCTSTR key, LPCTSTR value, LPCTSTR fileName);
DWORD GetPrivateProfileSectionNames(LPTSTR buffer, DWORD size, LPCTSTR fileName);
// The section's "key=value" lines as they stand (comments left out).
DWORD GetPrivateProfileSection(LPCTSTR section, LPTSTR buffer, DWORD size, LPCTSTR fileName);

// The same in a shape that is easier to call.
class CIniFile
{
public:
    explicit CIniFile(const CString& fileName);
    const CString& Path() const { return m_strPath; }
    bool Exists() const;
    bool GetString(const CString& section, const CString& key, CString& value) const;
    CString GetString(const CString& section, const CString& key, const CString& defaultValue) const;
    int GetInt(const CString& section, const CString& key, int defaultValue) const;
    std::vector<CString> SectionNames() const;
    std::vector<CString> KeyNames(const CString& section) const;
    bool WriteString(const CString& section, const CString& key, const CString& value);
    bool DeleteKey(const CString& section, const CString& key);
    bool DeleteSection(const CString& section);

private:
    CString m_strPath;
};
