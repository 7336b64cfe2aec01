// The registry: our own store of keys and values in files below TENVARO_HOME (format in docs/registry.md), with
// the Win32 calls over it. Names of keys and values match regardless of case and keep the case they were created
// with. Every change is written at once: under a lock file, beside the store, then renamed into place, so
// several processes can share the store.
#pragma once

#include <string>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "win32/WinError.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The roots. HKEY_CLASSES_ROOT is the user's "Software\Classes" (file types are registered per user).
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Win32 shapes. A handle opened without KEY_SET_VALUE refuses value changes (ERROR_ACCESS_DENIED), one
// without KEY_CREATE_SUB_KEY refuses new keys. Value data of REG_SZ are UTF-16 bytes, normally with the
// terminator (cbData = (length + 1) * 2). Sub-keys are listed in name order, values in the order of creation.
LSTATUS RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegOpenKey(HKEY key, LPCTSTR subKey, PHKEY result);
LSTATUS RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD reserved, LPTSTR keyClass, DWORD options, REGSAM access,
                       const void* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKey(HKEY key, LPCTSTR subKey, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
LSTATUS RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LSTATUS RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LSTATUS RegDeleteValue(HKEY key, LPCTSTR valueName);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKey(HKEY key, LPCTSTR subKey);
// Deletes a key with everything below it; a null sub-key empties the key itself.
LSTATUS RegDeleteTree(HKEY key, LPCTSTR subKey);
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD cchName, LPDWORD reserved, LPTSTR keyClass,
                     LPDWORD cchClass, void* lastWriteTime);
LSTATUS RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                     LPBYTE data, LPDWORD cbData);
LSTATUS RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                        LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                        LPDWORD maxValueLen, LPDWORD securityDescriptor, void* lastWriteTime);
LSTATUS RegFlushKey(HKEY key);

// The same store in a shape that is easier to call. Paths are below a root, parts separated by "\".
class CRegistry
{
public:
    static bool KeyExists(HKEY root, const CString& path);
    static bool CreateKey(HKEY root, const CString& path);
    // Text of a REG_SZ or REG_EXPAND_SZ value (without terminator); false when missing or of another type.
    static bool ReadString(HKEY root, const CString& path, const CString& name, CString& value);
    // A REG_DWORD value; false when missing or of another type.
    static bool ReadDword(HKEY root, const CString& path, const CString& name, DWORD& value);
    static bool ReadBinary(HKEY root, const CString& path, const CString& name, std::vector<BYTE>& value);
    // Writers create the key when needed.
    static bool WriteString(HKEY root, const CString& path, const CString& name, const CString& value);
    static bool WriteDword(HKEY root, const CString& path, const CString& name, DWORD value);
    static bool WriteBinary(HKEY root, const CString& path, const CString& name, const std::vector<BYTE>& value);
    static bool DeleteValue(HKEY root, const CString& path, const CString& name);
    static bool DeleteTree(HKEY root, const CString& path);
    static std::vector<CString> SubKeys(HKEY root, const CString& path);
    static std::vector<CString> ValueNames(HKEY root, const CString& path);
    // The key below path with everything below it, as the store's text (docs/registry.md) whose one top key is
    // that key; false when the key is missing.
    static bool ExportTree(HKEY root, const CString& path, std::string& text);
    // Puts the key of such a text in place of the key below path, with everything below it, in one change of the
    // store. False with the cause when the text is not whole (a line that cannot be read, not one top key) or the
    // store cannot be written: the key is then as it was.
    static bool ImportTree(HKEY root, const CString& path, const std::string& text, CString& problem);
    // The file that holds a root (for diagnostics and tests).
    static CString StoreFile(HKEY root);
    // Whether this process could change the root's store, found out without writing anything (no folder, lock or
    // value is made): the store and the nearest folder on its way that exists may be changed by this user.
    static bool CanWrite(HKEY root);
};
