// Application settings in the registry below "Software\<company>\<product>".
#include "win32/Profile.h"

#include <mutex>

#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace {

// g_keyMutex guards g_company and g_product, which SetProfileRegistryKey writes and
// GetProfileRegistryKey reads, so the pair is never read half-changed.
std::mutex g_keyMutex;
CString g_company;
CString g_product;

// The program's file name, taken once: every setting is read under it, and the link to the running program's
// file no longer names it once that file was replaced on disk.
const CString& ProgramName()
{
    static const CString name = PathFileNameOf(GetProgramPath());
    return name;
}

// Example: with no key set and section "Settings", this gives "Software\Tenvaro\<program file
// name>\Settings"; a null section leaves the path ending in a backslash.
CString SectionPath(LPCTSTR section)
{
    return GetProfileRegistryKey() + u"\\" + CString(section ? section : u"");
}

} // namespace

void SetProfileRegistryKey(const CString& company, const CString& product)
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_company = company;
    g_product = product;
}

CString GetProfileRegistryKey()
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    // Each part falls back on its own, so setting only the company keeps the program's file name
    // as the product.
    CString company = g_company.IsEmpty() ? CString(u"Tenvaro") : g_company;
    CString product = g_product.IsEmpty() ? ProgramName() : g_product;
    return u"Software\\" + company + u"\\" + product;
}

CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue)
{
    CString value;
    // The registry is read only when both section and entry are given; a failed read, or a null
    // argument, returns the default, and a null default returns an empty string.
    if (section && entry && CRegistry::ReadString(HKEY_CURRENT_USER, SectionPath(section), entry, value))
        return value;
    return CString(defaultValue ? defaultValue : u"");
}

UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    DWORD value = 0;
    // A negative default comes back as its unsigned bit pattern, so -1 returns 0xFFFFFFFF.
    if (section && entry && CRegistry::ReadDword(HKEY_CURRENT_USER, SectionPath(section), entry, value))
        return value;
    return static_cast<UINT>(defaultValue);
}

BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data)
{
    // Cleared first, so a failed read leaves the vector empty rather than holding the caller's
    // earlier bytes.
    data.clear();
    return section && entry && CRegistry::ReadBinary(HKEY_CURRENT_USER, SectionPath(section), entry, data);
}

BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    // The order of checks matters: a null entry deletes the whole section even when a value is
    // given.
    if (!section)
        return FALSE;
    if (!entry)
        return CRegistry::DeleteTree(HKEY_CURRENT_USER, SectionPath(section));
    if (!value)
        return CRegistry::DeleteValue(HKEY_CURRENT_USER, SectionPath(section), entry);
    return CRegistry::WriteString(HKEY_CURRENT_USER, SectionPath(section), entry, value);
}

BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    if (!section || !entry)
        return FALSE;
    return CRegistry::WriteDword(HKEY_CURRENT_USER, SectionPath(section), entry, static_cast<DWORD>(value));
}

BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes)
{
    // Null data with zero bytes is accepted and writes an empty binary value; null data with a
    // nonzero count is refused before a vector is built from it.
    if (!section || !entry || (!data && bytes))
        return FALSE;
    return CRegistry::WriteBinary(HKEY_CURRENT_USER, SectionPath(section), entry,
                                  std::vector<BYTE>(data, data + bytes));
}
