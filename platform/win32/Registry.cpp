// The Win32 registry calls over our store: roots, handles, access checks and the buffer conventions.
#include "win32/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win32/PathUtil.h"
#include "win32/RegistryStore.h"

using regstore::Hive;
using regstore::Key;
using regstore::Value;

namespace {

// A place in the store: the file of its root and the key path inside it.
struct KeyRef
{
    // Path of the store file in UTF-8, built by RootRef from the home folder or the machine
    // folder.
    std::string file;
    // Key names below the file's top key. HKEY_CLASSES_ROOT starts with two parts, so its sub-key
    // "X" is Software\Classes\X in user.reg.
    std::vector<CString> path;
    // The REGSAM bits a handle was given. ReadKey and WriteKey compare them with the bits each
    // call needs, while a ref made straight from a root keeps KEY_ALL_ACCESS.
    REGSAM access = KEY_ALL_ACCESS;
    // Resolve clears isRoot as soon as it appends a sub-key part, so only a bare root, or a handle
    // opened on one with an empty sub-key, keeps it.
    bool isRoot = false; // a predefined root: it always exists
};

// Guards both g_handles and g_nextHandle. Resolve, NewHandle and RegCloseKey each take it.
std::mutex g_handleMutex;
// Open handles by id. The HKEY is the id itself, and it maps to a copy of the KeyRef it was opened
// on. A handle therefore names a path, not a key object: after the key is deleted and made again,
// the handle reaches the new key.
std::map<ULONG_PTR, KeyRef> g_handles;
// Ids count up from this start and are not handed out again after RegCloseKey erases them.
ULONG_PTR g_nextHandle = 0x1000;

// Fills ref for the three predefined roots and returns false for any other HKEY, which callers
// then look up as an opened handle. A root ref has isRoot set and full access.
bool RootRef(HKEY root, KeyRef& ref)
{
    // The store's files are made by the first write (with their folders); a read of a store not made yet finds
    // nothing, so finding the path creates no folder.
    CString home = GetTenvaroHomePath();
    // Reset first, so a path or access left in ref by the caller does not carry over into the
    // root.
    ref = KeyRef{};
    ref.isRoot = true;
    if (root == HKEY_CURRENT_USER) {
        ref.file = (home + u"/registry/user.reg").ToUtf8();
    } else if (root == HKEY_CLASSES_ROOT) {
        // HKEY_CLASSES_ROOT shares the user file with HKEY_CURRENT_USER; only the path prefix
        // differs.
        ref.file = (home + u"/registry/user.reg").ToUtf8();
        ref.path = {CString(u"Software"), CString(u"Classes")};
    } else if (root == HKEY_LOCAL_MACHINE) {
        ref.file = (GetMachineFolder() + u"/registry/machine.reg").ToUtf8();
    } else {
        return false;
    }
    return true;
}

// Turns a root or handle plus an optional sub-key into a KeyRef. Roots come from RootRef, other
// values from the handle table (ERROR_INVALID_HANDLE if unknown), and then every non-empty part of
// subKey is appended. Whether the key exists is not checked here.
LSTATUS Resolve(HKEY key, LPCTSTR subKey, KeyRef& ref)
{
    if (!RootRef(key, ref)) {
        std::lock_guard<std::mutex> lock(g_handleMutex);
        // The KeyRef is copied out under the mutex, so a RegCloseKey on another thread cannot
        // change it while this call uses it.
        auto it = g_handles.find(reinterpret_cast<ULONG_PTR>(key));
        if (it == g_handles.end())
            return ERROR_INVALID_HANDLE;
        ref = it->second;
    }
    // A null or empty sub-key means the key of the handle itself.
    if (subKey && *subKey) {
        for (CString& part : regstore::SplitPath(CString(subKey))) {
            // Each part may have at most 255 UTF-16 units. "A\B" gives two parts; empty parts, as
            // in "A\\B", are dropped by SplitPath.
            if (part.GetLength() > 255)
                return ERROR_INVALID_PARAMETER;
            ref.path.push_back(part);
            ref.isRoot = false;
        }
    }
    return ERROR_SUCCESS;
}

// Follows path one FindKey at a time, matching names regardless of case, and returns null at the
// first missing part. An empty path returns root itself.
const Key* Walk(const Key& root, const std::vector<CString>& path)
{
    const Key* key = &root;
    for (const CString& part : path) {
        key = key->FindKey(part);
        if (!key)
            return nullptr;
    }
    return key;
}

// Like Walk, but adds every missing part. created tells whether any key was added, and callers
// pass it on as the hive's changed flag, so an existing path causes no rewrite of the file.
Key* WalkCreate(Key& root, const std::vector<CString>& path, bool& created)
{
    Key* key = &root;
    created = false;
    for (const CString& part : path) {
        Key* next = key->FindKey(part);
        if (!next) {
            next = key->AddKey(part);
            created = true;
        }
        key = next;
    }
    return key;
}

Hive& HiveOf(const KeyRef& ref)
{
    return regstore::HiveFor(ref.file);
}

// Roots count as present even when their file has never been written; any other ref is present
// only if its whole path can be walked.
bool KeyThere(const KeyRef& ref)
{
    return ref.isRoot || HiveOf(ref).Read([&](const Key& root) { return Walk(root, ref.path) != nullptr; });
}

// Runs f on the key of ref for reading; a handle whose key is gone gives ERROR_KEY_DELETED.
template <class F> LSTATUS ReadKey(const KeyRef& ref, REGSAM need, F f)
{
    // Access is checked before the store is read. A handle opened with only KEY_SET_VALUE (0x0002)
    // that needs KEY_QUERY_VALUE (0x0001) gets 0x0002 & 0x0001 = 0, which is not 0x0001, so
    // ERROR_ACCESS_DENIED.
    if ((ref.access & need) != need)
        return ERROR_ACCESS_DENIED;
    return HiveOf(ref).Read([&](const Key& root) -> LSTATUS {
        const Key* key = Walk(root, ref.path);
        if (!key) {
            // A root whose path is not yet in the file (HKEY_CLASSES_ROOT before Software\Classes
            // exists) reads as this shared empty key. Queries then find no keys or values instead
            // of ERROR_KEY_DELETED.
            static const Key empty;
            if (ref.isRoot)
                return f(empty);
            return ERROR_KEY_DELETED;
        }
        return f(*key);
    });
}

// Runs f on the key of ref for a change; f sets changed when it changed the tree.
template <class F> LSTATUS WriteKey(const KeyRef& ref, REGSAM need, F f)
{
    if ((ref.access & need) != need)
        return ERROR_ACCESS_DENIED;
    LSTATUS status = ERROR_SUCCESS;
    bool written = HiveOf(ref).Write([&](Key& root, bool& changed) {
        Key* key = nullptr;
        // A root's path is created on demand, so writes under HKEY_CLASSES_ROOT work on a fresh
        // store. For any other ref, a missing key means the handle's key was deleted.
        if (ref.isRoot) {
            bool created = false;
            key = WalkCreate(root, ref.path, created);
            // changed starts from whether keys were created, so f only ever needs to set it to
            // true and may leave it alone otherwise.
            changed = created;
        } else {
            key = const_cast<Key*>(Walk(root, ref.path));
        }
        if (!key) {
            status = ERROR_KEY_DELETED;
            return;
        }
        status = f(*key, changed);
    });
    // f's status is returned only when the hive reports success: a write that needed saving and
    // failed, or a file lock that could not be taken, gives ERROR_CANTWRITE.
    return written ? status : ERROR_CANTWRITE;
}

// Win32 name convention: on entry *cch is the buffer size in characters including the terminator,
// on success the length without it. For "Run", *cch = 4 copies 4 units and sets *cch to 3; *cch =
// 3 returns ERROR_MORE_DATA.
LSTATUS CopyName(const CString& name, LPTSTR buffer, LPDWORD cch)
{
    if (!buffer || !cch)
        return ERROR_INVALID_PARAMETER;
    DWORD length = static_cast<DWORD>(name.GetLength());
    if (length + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.GetString(), (length + 1) * sizeof(char16_t));
    *cch = length;
    return ERROR_SUCCESS;
}

// Win32 data convention: data may be null to ask for the size only, and cbData may be null only
// then. The type is reported in every case that gets past the first check. A 6-byte value with
// *cbData = 4 and a buffer gives ERROR_MORE_DATA with *cbData = 6; with data null it gives
// ERROR_SUCCESS and 6.
LSTATUS CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    if (data && !cbData)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = v.type;
    if (!cbData)
        return ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(v.data.size());
    if (data && *cbData < size) {
        *cbData = size;
        return ERROR_MORE_DATA;
    }
    if (data && size)
        std::memcpy(data, v.data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
}

// Registers a copy of ref under a fresh id and returns that id as the HKEY.
HKEY NewHandle(const KeyRef& ref)
{
    std::lock_guard<std::mutex> lock(g_handleMutex);
    ULONG_PTR id = g_nextHandle++;
    g_handles[id] = ref;
    return reinterpret_cast<HKEY>(id);
}

// Reads little-endian UTF-16 pairs, ignoring an odd last byte, and strips every trailing zero
// unit, so terminated and unterminated REG_SZ data give the same text. Bytes 41 00 00 00 give "A".
CString TextOf(const std::vector<BYTE>& data)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return CString(std::move(text));
}

// The inverse of TextOf: little-endian units plus a two-byte terminator, so "A" becomes 41 00 00
// 00, that is (length + 1) * 2 bytes.
std::vector<BYTE> BytesOf(const CString& text)
{
    std::vector<BYTE> data;
    for (char16_t c : text.str()) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

// The key a new handle is to stand for; *result is cleared first, so a failure leaves no handle.
LSTATUS ResolveForHandle(HKEY key, LPCTSTR subKey, PHKEY result, KeyRef& ref)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return Resolve(key, subKey, ref);
}

// A new handle to the key with the access asked for (the registry-view flags are not kept).
LSTATUS GiveHandle(KeyRef ref, REGSAM access, PHKEY result)
{
    // Only the view bits are removed; every other requested bit is kept as given. A handle opened
    // with access 0 can still be resolved and closed, but it fails every ReadKey and WriteKey
    // check.
    ref.access = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    *result = NewHandle(ref);
    return ERROR_SUCCESS;
}

} // namespace

// A missing non-root key gives ERROR_FILE_NOT_FOUND. The access asked for is not compared with the
// parent handle's access, and options are ignored.
LSTATUS RegOpenKeyEx(HKEY key, LPCTSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    KeyRef ref;
    LSTATUS status = ResolveForHandle(key, subKey, result, ref);
    if (status != ERROR_SUCCESS)
        return status;
    if (!KeyThere(ref))
        return ERROR_FILE_NOT_FOUND;
    return GiveHandle(ref, access, result);
}

LSTATUS RegOpenKey(HKEY key, LPCTSTR subKey, PHKEY result)
{
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyEx(HKEY key, LPCTSTR subKey, DWORD, LPTSTR, DWORD, REGSAM access, const void*, PHKEY result,
                       LPDWORD disposition)
{
    KeyRef ref;
    LSTATUS status = ResolveForHandle(key, subKey, result, ref);
    if (status != ERROR_SUCCESS)
        return status;
    KeyRef parent;
    // The parent is resolved without the sub-key, to check its KEY_CREATE_SUB_KEY bit and, inside
    // the write, that its own key still exists. Its status is not checked because resolving the
    // same key just succeeded above.
    Resolve(key, nullptr, parent);
    // This read happens outside the file lock. If another process creates the key before the
    // write, WalkCreate finds it, created stays false and the disposition says
    // REG_OPENED_EXISTING_KEY.
    bool exists = HiveOf(ref).Read([&](const Key& root) { return Walk(root, ref.path) != nullptr; });
    bool created = false;
    if (!exists) {
        // Only creating needs KEY_CREATE_SUB_KEY; opening a key that already exists through
        // RegCreateKeyEx does not.
        if ((parent.access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        bool parentGone = false;
        bool written = HiveOf(ref).Write([&](Key& root, bool& changed) {
            // The part below the handle is created; the handle's own key must still be there.
            if (!parent.isRoot && !Walk(root, parent.path)) {
                parentGone = true;
                return;
            }
            WalkCreate(root, ref.path, created);
            changed = created;
        });
        // Checked before written: the lambda returned without a change, so Write reported success
        // even though nothing was created.
        if (parentGone)
            return ERROR_KEY_DELETED;
        if (!written)
            return ERROR_CANTWRITE;
    }
    // created is set only inside the write, so an existing key gives REG_OPENED_EXISTING_KEY.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return GiveHandle(ref, access, result);
}

LSTATUS RegCreateKey(HKEY key, LPCTSTR subKey, PHKEY result)
{
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

// Closing a root succeeds and does nothing. A handle closes once; closing it again gives
// ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY key)
{
    KeyRef ref;
    if (RootRef(key, ref))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_handleMutex);
    return g_handles.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, LPCTSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData)
{
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    // A null value name addresses the default value, whose name is empty.
    CString name(valueName ? valueName : u"");
    return ReadKey(ref, KEY_QUERY_VALUE, [&](const Key& k) -> LSTATUS {
        // FindValue is a non-const member of the store's Key, hence the cast; it only looks the
        // value up.
        const Value* v = const_cast<Key&>(k).FindValue(name);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        return CopyData(*v, type, data, cbData);
    });
}

// Null data is accepted only with cbData 0, which stores an empty value. Setting the same type and
// bytes a value already has leaves changed false, so the file is not rewritten.
LSTATUS RegSetValueEx(HKEY key, LPCTSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData)
{
    if (!data && cbData)
        return ERROR_INVALID_PARAMETER;
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    CString name(valueName ? valueName : u"");
    std::vector<BYTE> bytes(data, data + cbData);
    return WriteKey(ref, KEY_SET_VALUE, [&](Key& k, bool& changed) -> LSTATUS {
        Value* existing = k.FindValue(name);
        if (existing && existing->type == type && existing->data == bytes)
            return ERROR_SUCCESS;
        k.SetValue(name, type, bytes);
        changed = true;
        return ERROR_SUCCESS;
    });
}

// Needs KEY_SET_VALUE. A missing value gives ERROR_FILE_NOT_FOUND and leaves the file untouched.
LSTATUS RegDeleteValue(HKEY key, LPCTSTR valueName)
{
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    CString name(valueName ? valueName : u"");
    return WriteKey(ref, KEY_SET_VALUE, [&](Key& k, bool& changed) -> LSTATUS {
        if (!k.RemoveValue(name))
            return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {

// Removes the last part of the resolved path from its parent; tree decides whether sub-keys may be
// removed with it. No access bits of the handle are checked here.
LSTATUS DeleteKeyImpl(HKEY key, LPCTSTR subKey, bool tree)
{
    KeyRef ref;
    LSTATUS status = Resolve(key, subKey, ref);
    if (status != ERROR_SUCCESS)
        return status;
    // An empty path comes from HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, or a handle on one of
    // them, with no sub-key.
    if (ref.path.empty())
        return ERROR_ACCESS_DENIED; // a root is never deleted
    LSTATUS result = ERROR_SUCCESS;
    bool written = HiveOf(ref).Write([&](Key& root, bool& changed) {
        // The parent path is the resolved path without its last part. A missing parent or target
        // gives ERROR_FILE_NOT_FOUND.
        std::vector<CString> parentPath(ref.path.begin(), ref.path.end() - 1);
        Key* parent = const_cast<Key*>(Walk(root, parentPath));
        Key* target = parent ? parent->FindKey(ref.path.back()) : nullptr;
        if (!target) {
            result = ERROR_FILE_NOT_FOUND;
            return;
        }
        // Without tree, only sub-keys block the deletion; values do not.
        if (!tree && !target->keys.empty()) {
            result = ERROR_ACCESS_DENIED;
            return;
        }
        // Erasing the owning pointer frees the target and everything below it.
        parent->RemoveKey(ref.path.back());
        changed = true;
    });
    return written ? result : ERROR_CANTWRITE;
}

} // namespace

LSTATUS RegDeleteKey(HKEY key, LPCTSTR subKey)
{
    // A null sub-key is refused here, while an empty one deletes the handle's own key, provided it
    // has no sub-keys.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKeyImpl(key, subKey, false);
}

LSTATUS RegDeleteTree(HKEY key, LPCTSTR subKey)
{
    // With a sub-key the key itself is removed. Without one the key stays and is emptied, which
    // needs KEY_SET_VALUE on the handle.
    if (subKey && *subKey)
        return DeleteKeyImpl(key, subKey, true);
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    return WriteKey(ref, KEY_SET_VALUE, [&](Key& k, bool& changed) -> LSTATUS {
        // Set only when something was there, so emptying an already empty key does not rewrite the
        // file.
        changed = changed || !k.keys.empty() || !k.values.empty();
        k.keys.clear();
        k.values.clear();
        return ERROR_SUCCESS;
    });
}

// index walks the sub-keys in their stored order, which is name order, and ERROR_NO_MORE_ITEMS
// follows the last. Keys hold no class, so a class buffer that is given gets an empty string.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPTSTR name, LPDWORD cchName, LPDWORD, LPTSTR keyClass, LPDWORD cchClass,
                     void*)
{
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    return ReadKey(ref, KEY_ENUMERATE_SUB_KEYS, [&](const Key& k) -> LSTATUS {
        if (index >= k.keys.size())
            return ERROR_NO_MORE_ITEMS;
        LSTATUS s = CopyName(k.keys[index]->name, name, cchName);
        // The class is written only after the name was copied, and only when its buffer has room
        // for the terminator.
        if (s == ERROR_SUCCESS && keyClass && cchClass && *cchClass > 0) {
            keyClass[0] = 0;
            *cchClass = 0;
        }
        return s;
    });
}

// Values come in creation order. The name is copied first; if it does not fit, the call returns
// ERROR_MORE_DATA and type and data are not touched.
LSTATUS RegEnumValue(HKEY key, DWORD index, LPTSTR valueName, LPDWORD cchValueName, LPDWORD, LPDWORD type, LPBYTE data,
                     LPDWORD cbData)
{
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    return ReadKey(ref, KEY_QUERY_VALUE, [&](const Key& k) -> LSTATUS {
        if (index >= k.values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = k.values[index];
        LSTATUS s = CopyName(v.name, valueName, cchValueName);
        if (s != ERROR_SUCCESS)
            return s;
        return CopyData(v, type, data, cbData);
    });
}

// Class and security descriptor size always report zero, and lastWriteTime is not written. Name
// maxima are in characters, data in bytes: values "a" with 6 bytes and "Name" with 4 bytes give
// maxValueNameLen 4 and maxValueLen 6.
LSTATUS RegQueryInfoKey(HKEY key, LPTSTR keyClass, LPDWORD cchClass, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                        LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                        LPDWORD securityDescriptor, void*)
{
    KeyRef ref;
    LSTATUS status = Resolve(key, nullptr, ref);
    if (status != ERROR_SUCCESS)
        return status;
    return ReadKey(ref, KEY_QUERY_VALUE, [&](const Key& k) -> LSTATUS {
        if (keyClass && cchClass && *cchClass > 0)
            keyClass[0] = 0;
        if (cchClass)
            *cchClass = 0;
        if (maxClassLen)
            *maxClassLen = 0;
        if (securityDescriptor)
            *securityDescriptor = 0;
        DWORD maxKey = 0, maxName = 0, maxData = 0;
        for (const auto& sub : k.keys)
            maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(sub->name.GetLength()));
        for (const Value& v : k.values) {
            maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.GetLength()));
            maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
        }
        if (subKeys)
            *subKeys = static_cast<DWORD>(k.keys.size());
        if (maxSubKeyLen)
            *maxSubKeyLen = maxKey;
        if (values)
            *values = static_cast<DWORD>(k.values.size());
        if (maxValueNameLen)
            *maxValueNameLen = maxName;
        if (maxValueLen)
            *maxValueLen = maxData;
        return ERROR_SUCCESS;
    });
}

// Only checks that the handle resolves.
LSTATUS RegFlushKey(HKEY key)
{
    KeyRef ref;
    return Resolve(key, nullptr, ref); // every change is on disk already
}

// --- CRegistry ---------------------------------------------------------------------------------------------------

namespace {

bool RefOf(HKEY root, const CString& path, KeyRef& ref)
{
    return Resolve(root, path, ref) == ERROR_SUCCESS;
}

CString NameOf(const Value& value)
{
    return value.name;
}
CString NameOf(const std::unique_ptr<Key>& key)
{
    return key->name;
}

// The names of a key's subkeys or values, in their order; none when the key is not there.
template <class Items> std::vector<CString> NamesAt(HKEY root, const CString& path, Items Key::*items)
{
    KeyRef ref;
    if (!RefOf(root, path, ref))
        return {};
    // The names are copied out inside Read, so nothing in the result refers into the tree.
    return HiveOf(ref).Read([&](const Key& r) {
        std::vector<CString> names;
        if (const Key* key = Walk(r, ref.path))
            for (const auto& item : key->*items)
                names.push_back(NameOf(item));
        return names;
    });
}

// Copies the whole Value out of the read; false when the root, handle, key or value is missing.
bool ReadValue(HKEY root, const CString& path, const CString& name, Value& out)
{
    KeyRef ref;
    if (!RefOf(root, path, ref))
        return false;
    return HiveOf(ref).Read([&](const Key& r) {
        const Key* key = Walk(r, ref.path);
        const Value* v = key ? const_cast<Key*>(key)->FindValue(name) : nullptr;
        if (!v)
            return false;
        out = *v;
        return true;
    });
}

// Unlike RegSetValueEx, creates missing keys on the way and needs no access bits.
bool WriteValue(HKEY root, const CString& path, const CString& name, DWORD type, std::vector<BYTE> data)
{
    KeyRef ref;
    if (!RefOf(root, path, ref))
        return false;
    // A value the store holds already as it would be written needs neither the store's lock nor a write: the
    // file read is a whole one (every write renames a complete file into place), so the value was there at
    // that moment, as after a write that came first.
    const bool same = HiveOf(ref).Read([&](const Key& r) {
        const Key* key = Walk(r, ref.path);
        const Value* existing = key ? const_cast<Key*>(key)->FindValue(name) : nullptr;
        return existing && existing->type == type && existing->data == data;
    });
    if (same)
        return true;
    // The comparison is repeated under the lock because another process may have changed the file
    // between the read and this write.
    return HiveOf(ref).Write([&](Key& r, bool& changed) {
        bool created = false;
        Key* key = WalkCreate(r, ref.path, created);
        Value* existing = key->FindValue(name);
        if (existing && existing->type == type && existing->data == data) {
            changed = created;
            return;
        }
        key->SetValue(name, type, std::move(data));
        changed = true;
    });
}

} // namespace

bool CRegistry::KeyExists(HKEY root, const CString& path)
{
    KeyRef ref;
    if (!RefOf(root, path, ref))
        return false;
    return KeyThere(ref);
}

bool CRegistry::CreateKey(HKEY root, const CString& path)
{
    KeyRef ref;
    if (!RefOf(root, path, ref))
        return false;
    // changed is WalkCreate's created flag, so an existing path returns true without rewriting the
    // file.
    return HiveOf(ref).Write([&](Key& r, bool& changed) { WalkCreate(r, ref.path, changed); });
}

bool CRegistry::ReadString(HKEY root, const CString& path, const CString& name, CString& value)
{
    Value v;
    // REG_EXPAND_SZ text is returned as stored, without expansion.
    if (!ReadValue(root, path, name, v) || (v.type != REG_SZ && v.type != REG_EXPAND_SZ))
        return false;
    value = TextOf(v.data);
    return true;
}

bool CRegistry::ReadDword(HKEY root, const CString& path, const CString& name, DWORD& value)
{
    Value v;
    // Only exactly 4 bytes read as a DWORD, little-endian: bytes 01 02 00 00 give 0x201 = 513.
    if (!ReadValue(root, path, name, v) || v.type != REG_DWORD || v.data.size() != 4)
        return false;
    value = static_cast<DWORD>(v.data[0]) | (static_cast<DWORD>(v.data[1]) << 8) |
            (static_cast<DWORD>(v.data[2]) << 16) | (static_cast<DWORD>(v.data[3]) << 24);
    return true;
}

bool CRegistry::ReadBinary(HKEY root, const CString& path, const CString& name, std::vector<BYTE>& value)
{
    Value v;
    if (!ReadValue(root, path, name, v) || v.type != REG_BINARY)
        return false;
    value = v.data;
    return true;
}

bool CRegistry::WriteString(HKEY root, const CString& path, const CString& name, const CString& value)
{
    return WriteValue(root, path, name, REG_SZ, BytesOf(value));
}

bool CRegistry::WriteDword(HKEY root, const CString& path, const CString& name, DWORD value)
{
    // Little-endian, so 513 is stored as 01 02 00 00.
    std::vector<BYTE> data = {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>((value >> 8) & 0xFF),
                              static_cast<BYTE>((value >> 16) & 0xFF), static_cast<BYTE>((value >> 24) & 0xFF)};
    return WriteValue(root, path, name, REG_DWORD, std::move(data));
}

bool CRegistry::WriteBinary(HKEY root, const CString& path, const CString& name, const std::vector<BYTE>& value)
{
    return WriteValue(root, path, name, REG_BINARY, value);
}

// False both for a missing value and for a failed write; a missing value leaves the file
// untouched.
bool CRegistry::DeleteValue(HKEY root, const CString& path, const CString& name)
{
    KeyRef ref;
    if (!RefOf(root, path, ref))
        return false;
    bool found = false;
    bool written = HiveOf(ref).Write([&](Key& r, bool& changed) {
        Key* key = const_cast<Key*>(Walk(r, ref.path));
        found = key && key->RemoveValue(name);
        changed = found;
    });
    return written && found;
}

bool CRegistry::DeleteTree(HKEY root, const CString& path)
{
    return DeleteKeyImpl(root, path, true) == ERROR_SUCCESS;
}

std::vector<CString> CRegistry::SubKeys(HKEY root, const CString& path)
{
    return NamesAt(root, path, &Key::keys);
}

std::vector<CString> CRegistry::ValueNames(HKEY root, const CString& path)
{
    return NamesAt(root, path, &Key::values);
}

// Only the predefined roots have a file; a handle or any other HKEY gives an empty CString.
CString CRegistry::StoreFile(HKEY root)
{
    KeyRef ref;
    return RootRef(root, ref) ? CString::FromUtf8(ref.file) : CString();
}

bool CRegistry::CanWrite(HKEY root)
{
    KeyRef ref;
    if (!RootRef(root, ref))
        return false;
    // A write makes the missing folders, takes the lock file beside the store and renames a new store into place:
    // the store (where it is) and the nearest folder that exists on its way must be this user's to change.
    const auto mayChange = [](const std::string& path) {
        // AT_EACCESS checks against the effective user and group, the ids a later open, mkdir or
        // rename would use.
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    };
    std::string path = ref.file;
    struct stat st
    {
    };
    // An existing store must be a regular file this user may write. Any stat failure other than
    // ENOENT counts as not writable.
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !mayChange(path))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // Walks up toward "/", or "." for a relative path without a slash, until a folder exists. That
    // folder needs write and search permission, for making folders, the lock file and the renamed
    // store. With only /home/u present, /home/u/.t/registry/user.reg is decided by /home/u.
    for (;;) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            path = ".";
        else
            path = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (::stat(path.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && mayChange(path) &&
                   ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
        // A missing folder continues the walk. Any other error, or reaching "/" or "." without
        // finding a folder, gives false.
        if (errno != ENOENT || path == "/" || path == ".")
            return false;
    }
}

namespace {

// Deep copy, since sub-keys are held by unique_ptr; values are copied as they are.
std::unique_ptr<Key> CopyKey(const Key& key)
{
    auto copy = std::make_unique<Key>();
    copy->name = key.name;
    copy->values = key.values;
    for (const auto& sub : key.keys)
        copy->keys.push_back(CopyKey(*sub));
    return copy;
}

} // namespace

bool CRegistry::ExportTree(HKEY root, const CString& path, std::string& text)
{
    KeyRef ref;
    // A bare root (empty path) is refused: there would be no key to put below the empty top.
    if (Resolve(root, path.GetString(), ref) != ERROR_SUCCESS || ref.path.empty())
        return false;
    // The store's text leaves out the values of its top: the key goes below an empty top.
    Key top;
    const bool found = HiveOf(ref).Read([&](const Key& tree) {
        const Key* key = Walk(tree, ref.path);
        if (key)
            top.keys.push_back(CopyKey(*key));
        return key != nullptr;
    });
    if (found)
        text = regstore::Serialize(top);
    return found;
}

bool CRegistry::ImportTree(HKEY root, const CString& path, const std::string& text, CString& problem)
{
    KeyRef ref;
    if (Resolve(root, path.GetString(), ref) != ERROR_SUCCESS || ref.path.empty()) {
        problem = u"kein Schlüssel";
        return false;
    }
    Key top;
    std::vector<std::string> problems;
    // Parse clears top first and collects every unreadable line. Any problem refuses the whole
    // import, and the first one is reported.
    regstore::Parse(text, top, problems);
    if (!problems.empty()) {
        problem = CString::FromUtf8(problems.front());
        return false;
    }
    // Exactly one key directly below the top and no values there. That key's own name is not used;
    // its content lands at path's last part.
    if (top.keys.size() != 1 || !top.values.empty()) {
        problem = u"nicht genau ein Schlüssel";
        return false;
    }
    const bool written = HiveOf(ref).Write([&](Key& tree, bool& changed) {
        std::vector<CString> parentPath(ref.path.begin(), ref.path.end() - 1);
        bool created = false;
        // Missing parents are created. The whole import is one Write, so a failed save leaves the
        // old file in place.
        Key* parent = WalkCreate(tree, parentPath, created);
        // AddKey returns an existing key of that name, keeping its case, whose values and sub-keys
        // are then replaced wholesale.
        Key* key = parent->AddKey(ref.path.back());
        key->values = std::move(top.keys.front()->values);
        key->keys = std::move(top.keys.front()->keys);
        changed = true;
    });
    // On a failed write, problem names the store file.
    if (!written)
        problem = CString::FromUtf8(ref.file);
    return written;
}
