// Tables of a data set: CMatTableBody alone is a text table (kind 9); CMatTable holds keyed values of every
// other kind, in list form (ordered pairs) or map form (pairs plus a hashed index).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afx/CString.h"
#include "material/store/MatMemory.h"
#include "material/store/MatTypes.h"

class CMatDatenSatz;

class CMatTableBody
{
public:
    CMatTableBody(CMatDatenSatz* set, int kind, MMDHANDLE name);
    virtual ~CMatTableBody();
    CMatTableBody(const CMatTableBody&) = delete;
    CMatTableBody& operator=(const CMatTableBody&) = delete;

    bool IsTextTable() const { return m_nKind == MK_STRLINE; }
    // Reads what is still in the file (entries, a text table's text and sub-tables). False on a file error.
    bool EnsureRead();
    // The same for this table and every table below it.
    bool EnsureReadDeep();
    // Sub-table whose name matches regardless of case; hidden tables are passed over when asked.
    CMatTableBody* FindSubTable(const CString& name, bool skipHidden = true) const;
    // The table's name text (from its name handle).
    CString GetName() const;
    // True when the name matches regardless of case (without copying it).
    bool NameIs(const CString& name) const;
    // Text of a text table.
    const std::u16string& GetText();
    void SetText(std::u16string text);

    int m_nKind;
    MMDHANDLE m_hName;
    DWORD m_dwFlags = 0;
    uint64_t m_filePos = 0; // entries (or a text table's block) still in the file; 0 when in memory
    CMatTableBody* m_pParent = nullptr;
    std::vector<CMatTableBody*> m_subTables; // owned
    CMatDatenSatz* m_pSet;

protected:
    friend class CMatDatenSatz;
    std::u16string m_strText;
};

class CMatTable : public CMatTableBody
{
public:
    // A key and its value: the word itself for a table of one value per key (a string pool number for a text),
    // else the arena reference of the key's value array or structure records (0 while there is none).
    struct CValHolder
    {
        DWORD key;
        DWORD value;
    };

    CMatTable(CMatDatenSatz* set, int kind, MMDHANDLE name, int valuesPerKey);

    // Cell access; results are status codes. A string cell reads as its string-pool index.
    int GetValue(MMDHANDLE key, int index, int field, uintptr_t& out);
    // Writes a word (or, for a string cell, a text).
    int SetValue(MMDHANDLE key, int index, int field, uintptr_t word);
    int SetText(MMDHANDLE key, int index, int field, std::u16string_view text);
    int AddKey(MMDHANDLE key);
    int RemoveKey(MMDHANDLE key);
    bool HasKey(MMDHANDLE key);

    int GetKeyCount();
    // The pair at a position of the key order (0-based).
    const CValHolder* At(size_t i) const { return i < m_pairs.size() ? &m_pairs[i] : nullptr; }
    size_t PairCount() const { return m_pairs.size(); }
    // The value array or structure records of a pair (see CValHolder), or null.
    const DWORD* Words(const CValHolder& h) const;
    // Room for that many more keys, for imports that know their size.
    void Reserve(size_t keys);
    // Starts reading the index slot where the key's search begins, for a caller that will write the key's cells
    // after other work: in a large table that read is one from far memory, and so it overlaps the work.
    void Prefetch(DWORD key) const;

    // Structure definition: F, then F field kinds; empty for no definition.
    void SetStruct(const DWORD* def);
    int FieldCount() const { return m_struct.empty() ? 0 : static_cast<int>(m_struct[0]); }
    int FieldKind(int field) const { return m_struct[1 + field]; }
    const std::vector<DWORD>& Struct() const { return m_struct; }
    // Records of a structure cell (0 when absent), and the record block ([R] then R x F words) or null.
    int RecordCount(MMDHANDLE key);
    // The words of the key's first record, the record made when missing, for a writer that fills many cells at once
    // (an import) and has checked the lock itself; null for a table of another kind or without a structure. The
    // words stay where they are while the key keeps its records.
    DWORD* FirstRecord(MMDHANDLE key);
    // Whether the first record of any key holds a word other than 0 in the field (a text or handle there), read
    // in the order of the keys: cheaper than looking up many keys for a field that few or none of them hold.
    bool AnyInFirstRecords(int field);
    DWORD* RecordBlock(MMDHANDLE key);

    // Array tables (kinds 7 and 8).
    std::vector<std::u16string> m_strElements;
    std::vector<DWORD> m_dwElements;

    // Chooses list or map form for the given number of keys (as when read from a file).
    void ChooseFormFor(size_t keys);
    bool IsListForm() const { return m_bListForm; }
    // Drops every entry (for re-reading).
    void ClearEntries();
    // Appends a pair read from a file (no duplicate check; the reader keeps the file's order).
    void AppendPair(DWORD key, DWORD value);

    CString m_strName;
    CString m_strComment;
    CString m_strRegStr, m_strText2, m_strText3, m_strText4;
    bool m_bTextPresent = true;
    MMDHANDLE m_hLink = 0;
    int m_nValuesPerKey = 1;
    int m_nFileKeyCount = 0;        // keys (elements) still in the file
    uint32_t m_nFileEntryBytes = 0; // their entry length word
    bool m_bEntriesLoaded = true;

private:
    friend class CMatDatenSatz;
    // A cell written: a text cell takes the given text, else the text word points to.
    int SetCell(MMDHANDLE key, int index, int field, uintptr_t word, const std::u16string_view* text);
    CValHolder* Find(DWORD key);
    CValHolder& FindOrAdd(DWORD key);
    void Reindex(size_t keys = 0);
    void IndexPair(size_t pos);
    size_t Probe(DWORD key) const;
    uint32_t SlotFor(size_t pos, DWORD key) const;
    size_t PositionOf(uint32_t slot) const;
    // False (the index made again without tags) when the pair at pos is beyond what a tagged slot can number.
    bool FitsTagged(size_t pos);
    // Word array of a multi-value cell, created when missing.
    DWORD* ValueArray(CValHolder& holder);
    size_t RecordBytes(int records) const { return (1 + static_cast<size_t>(records) * FieldCount()) * 4; }

    bool m_bListForm = false;
    MatLargeVector<CValHolder> m_pairs;
    // Map form only: an open hash of pair positions + 1 (0 = empty), at most four fifths full.
    MatLargeVector<uint32_t> m_index;
    size_t m_nIndexed = 0;
    bool m_bTagged = true; // index slots carry a tag of their key's hash (tables of fewer than 2^24 pairs)
    // The position of the pair found or added last: the cells of one key are mostly written one after the other
    // (an article's fields), so that key is tried before the index. Forgotten whenever pairs move.
    size_t m_nLastFound = SIZE_MAX;
    std::vector<DWORD> m_struct;
};
