// The per-user lists of registered and switched-off data-set files, as string values of two registry keys.
#include "material/store/MmdRegistry.h"

#include <algorithm>
#include <filesystem>

#include "afx/AfxFileName.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace {

// Both lists live under HKEY_CURRENT_USER, so each user has their own. kListKey holds the
// registered files; kOffKey holds the switched-off "name;path" entries.
const char16_t* const kListKey = u"Software\\Zanvik GmbH\\MMD";
const char16_t* const kOffKey = u"Software\\Zanvik GmbH\\MMDOUT";

// Returns an empty list when the key cannot be opened. Values that are not strings, or whose data
// does not fit the 522-byte buffer (the call then fails and the value is skipped), are left out.
// Empty strings are dropped, and of entries equal apart from case only the first is kept.
std::vector<CString> ReadValues(const char16_t* keyPath)
{
    std::vector<CString> out;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        char16_t name[261];
        DWORD cchName = 261, type = 0;
        BYTE data[261 * 2];
        DWORD cbData = sizeof data;
        LSTATUS st = RegEnumValue(key, i, name, &cchName, nullptr, &type, data, &cbData);
        if (st == ERROR_NO_MORE_ITEMS)
            break;
        if (st != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        // cbData counts bytes, so halving it gives UTF-16 units, stored terminator included. The
        // cut at the first null removes that terminator and anything after it.
        CString value(reinterpret_cast<const char16_t*>(data), static_cast<int>(cbData / 2));
        int zero = value.Find(u'\0');
        if (zero >= 0)
            value = value.Left(zero);
        if (!value.IsEmpty() &&
            std::none_of(out.begin(), out.end(), [&](const CString& v) { return v.CompareNoCase(value) == 0; }))
            out.push_back(value);
    }
    RegCloseKey(key);
    return out;
}

// RegDeleteTree with a null subkey empties the key of all its values and subkeys. The list is then
// rewritten as Datensatz1..DatensatzN in vector order, and each size includes the terminating
// null.
void WriteValues(const char16_t* keyPath, const std::vector<CString>& values)
{
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, keyPath, &key) != ERROR_SUCCESS)
        return;
    RegDeleteTree(key, nullptr);
    int n = 1;
    for (const CString& v : values) {
        CString name;
        name.Format(u"Datensatz%d", n++);
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.GetString()),
                      static_cast<DWORD>((v.GetLength() + 1) * 2));
    }
    RegCloseKey(key);
}

// Kept only for the life of the process; nothing here writes it to the registry.
std::vector<CString>& Unavailable()
{
    static std::vector<CString> paths;
    return paths;
}

} // namespace

std::vector<CString> MmdReadDataSetList()
{
    return ReadValues(kListKey);
}

void MmdWriteDataSetList(const std::vector<CString>& paths)
{
    WriteValues(kListKey, paths);
}

CString MmdAbsoluteDataSetPath(const CString& path)
{
    // Paths whose mapped form is empty or begins with '/' are returned exactly as given. Any other
    // path is resolved against the current folder.
    const CString mapped = MapWindowsPath(path);
    if (mapped.IsEmpty() || mapped[0] == u'/')
        return path;
    // A name typed relative to where a tool was started means nothing to the next start of the program.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(mapped.ToUtf8()), ec);
    // If resolving fails, the mapped form is returned rather than the original text.
    return ec ? mapped : AfxFileNameToString(full.lexically_normal().string());
}

// One registration is added or taken away as one value, each a single change of the store: a run killed meanwhile
// leaves the list as it was or as it is meant to be, never without the others' entries (which rewriting the whole
// list value by value would).
void MmdAddRegisteredPath(const CString& given)
{
    // The path is made absolute before the duplicate check, so a relative spelling of a file
    // already registered is found and nothing is written.
    const CString path = MmdAbsoluteDataSetPath(given);
    std::vector<CString> list = MmdReadDataSetList();
    if (std::any_of(list.begin(), list.end(), [&](const CString& p) { return p.CompareNoCase(path) == 0; }))
        return;
    HKEY key = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, kListKey, &key) != ERROR_SUCCESS)
        return;
    // The first number after the list's that no value has.
    for (int n = static_cast<int>(list.size()) + 1;; ++n) {
        CString name;
        name.Format(u"Datensatz%d", n);
        DWORD type = 0, size = 0;
        if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
            continue;
        RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.GetString()),
                      static_cast<DWORD>((path.GetLength() + 1) * 2));
        break;
    }
    RegCloseKey(key);
}

// Deletes every value equal to the path ignoring case, comparing against the path as given without
// making it absolute. The names are collected first and deleted after enumeration, because
// deleting during RegEnumValue would shift the indexes and skip values.
void MmdRemoveRegisteredPath(const CString& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kListKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    std::vector<CString> names;
    for (DWORD i = 0;; ++i) {
        char16_t name[261];
        DWORD cchName = 261, type = 0;
        BYTE data[261 * 2];
        DWORD cbData = sizeof data;
        const LSTATUS st = RegEnumValue(key, i, name, &cchName, nullptr, &type, data, &cbData);
        if (st == ERROR_NO_MORE_ITEMS)
            break;
        if (st != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
            continue;
        CString value(reinterpret_cast<const char16_t*>(data), static_cast<int>(cbData / 2));
        const int zero = value.Find(u'\0');
        if (zero >= 0)
            value = value.Left(zero);
        if (value.CompareNoCase(path) == 0)
            names.push_back(CString(name, static_cast<int>(cchName)));
    }
    for (const CString& name : names)
        RegDeleteValue(key, name);
    RegCloseKey(key);
}

void MmdMarkUnavailable(const CString& path)
{
    auto& list = Unavailable();
    // Matching ignores case, so the same file reported twice is listed once.
    if (std::none_of(list.begin(), list.end(), [&](const CString& p) { return p.CompareNoCase(path) == 0; }))
        list.push_back(path);
}

std::vector<CString> MmdUnavailablePaths()
{
    // Returns a copy, so the caller cannot change the stored list.
    return Unavailable();
}

// Only entries whose file exists are returned; the rest stay in the registry untouched. semi > 0
// treats an entry beginning with ';' as a bare path, and so does an entry with no ';' at all.
std::vector<CString> MmdReadSwitchedOffList()
{
    std::vector<CString> out;
    for (const CString& entry : ReadValues(kOffKey)) {
        int semi = entry.Find(u';');
        CString path = semi > 0 ? entry.Mid(semi + 1) : entry;
        if (PathExists(path))
            out.push_back(entry);
    }
    return out;
}

void MmdWriteSwitchedOffList(const std::vector<CString>& entries)
{
    WriteValues(kOffKey, entries);
}

void MmdAddSwitchedOff(const CString& name, const CString& path)
{
    // The raw entries: those of files that cannot be reached right now stay.
    std::vector<CString> entries = ReadValues(kOffKey);
    CString entry;
    entry.Format(u"%s;%s", name.GetString(), path.GetString());
    // The entry is written back only when it is new, so adding an existing entry leaves the
    // registry unchanged.
    if (std::none_of(entries.begin(), entries.end(), [&](const CString& e) { return e.CompareNoCase(entry) == 0; })) {
        entries.push_back(entry);
        WriteValues(kOffKey, entries);
    }
}

void MmdRemoveSwitchedOff(const CString& path)
{
    std::vector<CString> entries = ReadValues(kOffKey);
    // An entry without ';' never matches here. An entry starting with ';' matches on everything
    // after the ';'.
    auto end = std::remove_if(entries.begin(), entries.end(), [&](const CString& e) {
        const int semi = e.Find(u';');
        return semi >= 0 && e.Mid(semi + 1).CompareNoCase(path) == 0;
    });
    // The key is rewritten only if at least one entry was removed.
    if (end != entries.end()) {
        entries.erase(end, entries.end());
        WriteValues(kOffKey, entries);
    }
}
