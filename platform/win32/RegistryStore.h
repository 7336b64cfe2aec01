// The registry's files: a tree of keys and values per root, read from and written to one text file each.
// Private to platform/win32 (the registry and profile functions are its interface).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "afx/AfxTypes.h"
#include "afx/CString.h"

namespace regstore {

struct Value
{
    CString name; // empty: the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct Key
{
    CString name;
    std::vector<Value> values;              // in order of creation
    std::vector<std::unique_ptr<Key>> keys; // in name order, regardless of case

    Key* FindKey(const CString& name) const;
    Key* AddKey(const CString& name); // the existing key of that name, or a new one
    bool RemoveKey(const CString& name);
    Value* FindValue(const CString& name);
    void SetValue(const CString& name, DWORD type, std::vector<BYTE> data);
    bool RemoveValue(const CString& name);
};

// Splits "a\b\\c" into its parts, skipping empty ones.
std::vector<CString> SplitPath(const CString& path);

// Text form of a tree (docs/registry.md) and back. Parse keeps what it can read and reports each line it could
// not as "line N: reason".
std::string Serialize(const Key& root);
void Parse(const std::string& text, Key& root, std::vector<std::string>& problems);
// How many names were compared so far (keys and values looked for by name): what a parse or a change costs.
long long NameComparisons();

// One file of the store with its in-process cache.
class Hive
{
public:
    explicit Hive(std::string file);

    const std::string& File() const { return m_file; }
    // Runs f on the current tree (re-read when the file changed) with the hive locked in this process.
    template <class F> auto Read(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        RefreshLocked();
        return f(static_cast<const Key&>(m_root));
    }
    // Runs f under the store's lock file on the current tree; when f reports a change (returns true through
    // changed), the tree is written beside the file and renamed into place. False when the file could not be
    // written (the tree is then re-read, so the change is not kept in memory either).
    bool Write(const std::function<void(Key& root, bool& changed)>& f);

private:
    void RefreshLocked();
    bool SaveLocked();

    std::string m_file;
    std::mutex m_mutex;
    Key m_root;
    std::string m_signature; // identity of the file last read (inode, size, time); "" when never read
    bool m_bDamaged = false; // the file had lines we could not read: keep a copy before writing over it
};

// The hive that holds the given file (one object per file and process).
Hive& HiveFor(const std::string& file);

} // namespace regstore
