// A material data set: its tables, interned names, string pool and arena, and the state of its file and lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "afx/CString.h"
#include "material/store/MatArena.h"
#include "material/store/MatStrings.h"
#include "material/store/MatTable.h"
#include "material/store/MatTypes.h"

class CMatDatenSatz
{
public:
    explicit CMatDatenSatz(int slot);
    ~CMatDatenSatz();
    CMatDatenSatz(const CMatDatenSatz&) = delete;
    CMatDatenSatz& operator=(const CMatDatenSatz&) = delete;

    // Names. CreateHandle interns a name (leading blanks skipped) and gives 0 for an empty name or when the
    // serials are exhausted; FindHandle looks a name up exactly.
    MMDHANDLE CreateHandle(const CString& name);
    MMDHANDLE FindHandle(const CString& name) const;
    MMDHANDLE FindOrCreateHandle(const CString& name);
    // The same with one search of the names.
    MMDHANDLE FindOrCreateHandle(std::u16string_view name)
    {
        return FindOrCreateHandle(name, CMatNameIndex::HashOf(name));
    }
    // The same for a name whose hash PrefetchName gave.
    MMDHANDLE FindOrCreateHandle(std::u16string_view name, uint32_t hash);
    // Starts reading where the name will be looked for; gives the name's hash.
    uint32_t PrefetchName(std::u16string_view name) const { return m_names.Prefetch(name); }
    // The handle the next name created gets.
    MMDHANDLE NextHandle() const { return MmdMakeHandle(m_nSlot, (m_dwHandleCounter + 1) & MMD_SERIAL_MASK); }
    // The name of a handle, or null.
    LPCTSTR HandleName(MMDHANDLE h) const;
    bool RenameHandle(MMDHANDLE h, const CString& name);
    void DropName(MMDHANDLE h);
    MMDHANDLE DataSetHandle() const { return MmdMakeHandle(m_nSlot, 0); }
    // Enters a name read from a file (serial from the file).
    void EnterName(DWORD serial, std::u16string_view name);
    // Room for that many names, for imports that know their size.
    void ReserveNames(size_t count);
    size_t NameCount() const { return m_names.Count(); }
    const CMatNameIndex& Names() const { return m_names; }

    // Arena memory and texts.
    void* Alloc(size_t size, bool align) { return m_arena.Alloc(size, align); }
    void FreeRecord(void* p, size_t size) { m_arena.Free(p, size); }
    // Zero-filled arena words named by a 32-bit reference (never 0), as tables keep them beside their keys.
    DWORD AllocWords(size_t bytes) { return m_arena.AllocRef(bytes); }
    DWORD* ArenaWords(DWORD ref) const { return m_arena.Words(ref); }
    void FreeWords(DWORD ref, size_t bytes) { m_arena.FreeRef(ref, bytes); }
    const CMatArena& Arena() const { return m_arena; }
    DWORD AddPoolString(std::u16string_view text);
    // A pool text (null for index 0 or an index beyond the pool).
    CMatText PoolString(uintptr_t index) const { return m_pool.Text(index); }
    // Writes the text over the index's text when it is no longer; false when it is longer or the index unused.
    bool RewritePoolString(uintptr_t index, std::u16string_view text);
    // A pool text as zero-terminated UTF-16 that stays where it is until the text is written again.
    const char16_t* PoolStringPointer(uintptr_t index) { return m_pool.Wide(index); }
    size_t PoolSize() const { return m_pool.Size(); }
    // Notes a text stored in the set: a text that the ANSI code page cannot hold switches the set to MMD3.
    void NoteText(std::u16string_view text);

    // Tables.
    CMatTableBody* CreateTable(CMatTableBody* parent, const CString& name, int kind, int valuesPerKey);
    CMatTableBody* FindTopTable(const CString& name, bool skipHidden = true) const;
    std::vector<CMatTableBody*>& ListOf(CMatTableBody* parent) { return parent ? parent->m_subTables : m_tables; }
    // Moves a table (at any depth) to the deleted list; false when it is not found.
    bool DeleteTable(CMatTableBody* table);
    bool RestoreTable(CMatTableBody* table);
    // Removes a key from every table at every depth.
    void RemoveKeyEverywhere(MMDHANDLE key);

    // Makes the set usable: loads the file when nothing is in memory yet and a path is set.
    bool EnsureLoaded();
    void Clear();
    void SetModified() { m_bModified = true; }

    // File (MmdFile.cpp). Load reads header, names and table heads; entries follow on first use.
    bool LoadFile();
    // Writes the set to its path (or the given one); false with m_strError set when it failed, the file on
    // disk and the modified flag then staying as they were.
    bool SaveFile(const CString& path = CString());
    bool ReadEntries(CMatTable* table);
    bool ReadText(CMatTableBody* table);
    // Re-reads the structure when another process saved the file (checked at most every few milliseconds
    // unless forced). Returns false when a change was found but not taken because this process has unsaved
    // changes; m_strError then says so.
    bool CheckFileChange(bool force = false);
    // Size and time of the file as last read or written.
    void TakeFileStatus();
    // A writer that holds the lock and files many cells at once (an import) leaves out the check for a file saved
    // meanwhile: no other process can save it while the lock is held.
    void SetBulkWriting(bool on) { m_bBulkWriting = on; }
    // A writer about to add that many bytes of names, texts and records, and that many texts (a large import):
    // see CMatBlocks::Expect; the pool has room for the texts at once. ReleaseSpareMemory ends it.
    void Expect(size_t nameBytes, size_t textBytes, size_t recordBytes, size_t texts)
    {
        m_names.Expect(nameBytes);
        m_pool.Expect(textBytes);
        m_pool.Reserve(texts + texts / 32 + 64); // and a few more (the header's texts, groups)
        m_arena.Expect(recordBytes);
    }
    // Memory taken ahead for texts and records and not used yet goes back to the system (after an import).
    void ReleaseSpareMemory()
    {
        m_names.ReleaseSpare();
        m_pool.ReleaseSpare();
        m_arena.ReleaseSpare();
    }

    // Lock (MmdLock.cpp). True when writable; with takeLock the lock is taken and held.
    bool CheckWriteProtect(bool takeLock);
    void ReleaseLock(bool deleteFile);
    // Who holds the lock of this set's file ("" when nobody or unknown).
    CString LockHolder() const;
    // Why CheckWriteProtect refused: the lock file's own problem (a full disk, a link) where it had one, else the
    // set's write protection.
    CString WriteProtectText() const;
    CString LockFilePath() const;
    // A file beside the data set: its path with the given extension (".bak", ".mm$", ".$$mmd") in place of its own.
    static CString SideFilePath(const CString& path, LPCTSTR extension);

    CString m_strName;
    CString m_strPath;
    CString m_strFolder;
    std::vector<CMatTableBody*> m_tables;  // owned
    std::vector<CMatTableBody*> m_deleted; // owned
    int64_t m_nFileSize = -1;
    int64_t m_nFileTime = 0;
    DWORD m_dwHandleCounter;
    int m_nSlot;
    bool m_bModified = false;
    bool m_bLockHeld = false;
    bool m_bExcluded = false;
    bool m_bUnavailable = false; // registered, but the file cannot be reached right now
    char m_szID[5] = {'H', 's', 'I', 'D', 0};
    // The manufacturer ID as text, and whether a text names it (the first three characters, and the fourth when
    // the ID has one).
    CString IdText() const;
    bool IdMatches(const CString& id) const;
    bool m_bMMD3 = false;
    int m_nFormatVersion = 2;
    CString m_strHeaderText;
    CMatTableBody* m_pStringTable = nullptr;
    CMatTableBody* m_pArtikelSetGruppen = nullptr;
    std::vector<std::pair<CString, CString>> m_aliases;
    int m_nActive = 1;
    // Switches the set on (active counter 1, its entry taken out of the switched-off list) or off (counter 0,
    // "name;path" added to that list).
    void SetActive(bool on);
    bool m_bLoaded = false; // header and table heads are in memory (or the set was never in a file)
    CString m_strError;     // the last file or lock problem, for the caller to show
    CString m_strLockProblem; // why the lock file itself could not be used ("" when it was held by another)

private:
    void DestroyTables();
    CMatNameIndex m_names;
    CMatStringPool m_pool;
    CMatArena m_arena;
    int m_lockFd = -1;
    std::chrono::steady_clock::time_point m_lastChangeCheck{};
    bool m_bConflictReported = false;
    bool m_bBulkWriting = false;
};
