// Registry helpers of the common runtime over the registry store.
#include "hollix/RegFunctions.h"

// Each wrapper turns the store's bool result into 1 for success and 0 for failure, and passes its
// arguments on unchanged.
int RegQueryValueW(HKEY root, const CString& key, const CString& name, CString& value)
{
    return CRegistry::ReadString(root, key, name, value) ? 1 : 0;
}

int RegQueryValueW(HKEY root, const CString& key, const CString& name, DWORD& value)
{
    return CRegistry::ReadDword(root, key, name, value) ? 1 : 0;
}

int RegSetValueW(HKEY root, const CString& key, const CString& name, const CString& value)
{
    return CRegistry::WriteString(root, key, name, value) ? 1 : 0;
}

int RegSetValueW(HKEY root, const CString& key, const CString& name, DWORD value)
{
    return CRegistry::WriteDword(root, key, name, value) ? 1 : 0;
}

int RegCreateKeyW(HKEY root, const CString& key)
{
    return CRegistry::CreateKey(root, key) ? 1 : 0;
}

int RegDeleteValueW(HKEY root, const CString& key, const CString& name)
{
    return CRegistry::DeleteValue(root, key, name) ? 1 : 0;
}

int RegEnumValues(HKEY root, const CString& key, std::vector<CString>& names)
{
    // Cleared first, so a caller never sees stale names after a failure.
    names.clear();
    // A missing key returns 0. An existing key without values returns 1 with an empty list, so
    // callers can tell the two apart.
    if (!CRegistry::KeyExists(root, key))
        return 0;
    names = CRegistry::ValueNames(root, key);
    return 1;
}
