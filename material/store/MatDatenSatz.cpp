// A material data set in memory: names, string pool, tables and their removal and restoring.
#include "material/store/MatDatenSatz.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "material/store/MatLibrary.h"
#include "material/store/MatScan.h"
#include "win32/CodePage.h"

// A set made here has no file to load, so it counts as loaded.
CMatDatenSatz::CMatDatenSatz(int slot) : m_dwHandleCounter(MmdMakeHandle(slot, 1)), m_nSlot(slot)
{
    m_bLoaded = true;
}

CMatDatenSatz::~CMatDatenSatz()
{
    // A lock this process holds goes with its file: nothing is left that others would have to take over.
    ReleaseLock(true);
    DestroyTables();
}

// Live and deleted tables are both owned here. The two cached table pointers pointed into them and
// are cleared.
void CMatDatenSatz::DestroyTables()
{
    for (CMatTableBody* t : m_tables)
        delete t;
    for (CMatTableBody* t : m_deleted)
        delete t;
    m_tables.clear();
    m_deleted.clear();
    m_pStringTable = nullptr;
    m_pArtikelSetGruppen = nullptr;
}

// The handle counter restarts as in the constructor. Handles, pool indexes and arena memory from
// before no longer name anything.
void CMatDatenSatz::Clear()
{
    DestroyTables();
    m_names.Clear();
    m_pool.Clear();
    m_arena.Clear();
    m_dwHandleCounter = MmdMakeHandle(m_nSlot, 1);
    m_bModified = false;
    m_bExcluded = false;
    m_nActive = 1;
}

// The name is not looked up first; a blank-only name, or exhausted serials, gives 0.
MMDHANDLE CMatDatenSatz::CreateHandle(const CString& name)
{
    std::u16string_view text = name.View();
    size_t skip = text.find_first_not_of(u' ');
    if (skip == std::u16string_view::npos)
        return 0;
    text.remove_prefix(skip);
    if ((m_dwHandleCounter & MMD_SERIAL_MASK) >= MMD_MAX_SERIAL)
        return 0;
    ++m_dwHandleCounter;
    MMDHANDLE h = MmdMakeHandle(m_nSlot, m_dwHandleCounter);
    NoteText(text);
    m_names.Set(MmdSerialOfHandle(h), text);
    return h;
}

void CMatDatenSatz::ReserveNames(size_t count)
{
    if (count > m_names.Count())
        m_names.Reserve(count);
}

MMDHANDLE CMatDatenSatz::FindHandle(const CString& name) const
{
    uint32_t serial = 0;
    return m_names.Find(name.View(), serial) ? MmdMakeHandle(m_nSlot, serial) : 0;
}

MMDHANDLE CMatDatenSatz::FindOrCreateHandle(const CString& name)
{
    // One search where the name is entered as it stands (see below); the others go the long way.
    const std::u16string_view text = name.View();
    if (!text.empty() && text[0] != u' ' && (m_dwHandleCounter & MMD_SERIAL_MASK) < MMD_MAX_SERIAL)
        return FindOrCreateHandle(text);
    MMDHANDLE h = FindHandle(name);
    return h ? h : CreateHandle(name);
}

// FindOrSet is offered the serial the next handle would take. Only when the name was added does
// the counter advance and the text get noted, so a name that is found uses up no serial. The
// fallback goes to the CString overload, whose fast-path test fails for the same names, so the two
// never call each other in turn.
MMDHANDLE CMatDatenSatz::FindOrCreateHandle(std::u16string_view name, uint32_t hash)
{
    // A name with leading blanks, an empty one, and one that would need a serial beyond the last go the long way.
    if (name.empty() || name[0] == u' ' || (m_dwHandleCounter & MMD_SERIAL_MASK) >= MMD_MAX_SERIAL)
        return FindOrCreateHandle(CString(name));
    bool added = false;
    const uint32_t serial = m_names.FindOrSet(name, hash, (m_dwHandleCounter + 1) & MMD_SERIAL_MASK, added);
    if (added) {
        ++m_dwHandleCounter;
        NoteText(name);
    }
    return MmdMakeHandle(m_nSlot, serial);
}

LPCTSTR CMatDatenSatz::HandleName(MMDHANDLE h) const
{
    return MmdSlotOfHandle(h) == m_nSlot ? m_names.Name(MmdSerialOfHandle(h)) : nullptr;
}

// The old text is removed from the index so it no longer finds this handle. Then every table at
// any depth that keeps a copy of the name beside the handle gets the new one. Text tables are
// skipped.
bool CMatDatenSatz::RenameHandle(MMDHANDLE h, const CString& name)
{
    if (MmdSlotOfHandle(h) != m_nSlot)
        return false; // a handle of another set names nothing here
    const DWORD serial = MmdSerialOfHandle(h);
    if (const char16_t* old = m_names.Name(serial))
        m_names.Unfind(old, serial);
    NoteText(name.View());
    m_names.Set(serial, name.View());
    // Tables keep their name text beside the handle.
    std::vector<CMatTableBody*> stack(m_tables.begin(), m_tables.end());
    while (!stack.empty()) {
        CMatTableBody* t = stack.back();
        stack.pop_back();
        if (t->m_hName == h && !t->IsTextTable())
            static_cast<CMatTable*>(t)->m_strName = name;
        stack.insert(stack.end(), t->m_subTables.begin(), t->m_subTables.end());
    }
    m_bModified = true;
    return true;
}

void CMatDatenSatz::DropName(MMDHANDLE h)
{
    if (MmdSlotOfHandle(h) == m_nSlot)
        m_names.Drop(MmdSerialOfHandle(h));
}

void CMatDatenSatz::EnterName(DWORD serial, std::u16string_view name)
{
    m_names.Set(serial & MMD_SERIAL_MASK, name);
}

DWORD CMatDatenSatz::AddPoolString(std::u16string_view text)
{
    NoteText(text);
    return m_pool.Add(text);
}

// The text is only written in place: a 5-character pool text can become 3 characters, but not 7.
bool CMatDatenSatz::RewritePoolString(uintptr_t index, std::u16string_view text)
{
    if (!m_pool.Text(index) || m_pool.Text(index).size() < text.size())
        return false;
    NoteText(text);
    return m_pool.Rewrite(index, text);
}

// Once the set is MMD3, nothing is checked again. Characters 0xA0–0xFF are taken as fitting; any
// other non-ASCII text is converted to code page 1252 and switches the set only when characters
// were lost. For example, a euro sign keeps the set as it is, while a Cyrillic letter switches it.
void CMatDatenSatz::NoteText(std::u16string_view text)
{
    if (m_bMMD3)
        return;
    // Mostly plain ASCII: told by all characters at once.
    if (MatOrChars(text.data(), text.size()) < 0x80)
        return;
    bool plain = true;
    for (char16_t c : text) {
        if (c >= 0x80 && !(c >= 0xA0 && c <= 0xFF)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return;
    bool lost = false;
    StringToCodePage(1252, CString(text), &lost);
    if (lost)
        m_bMMD3 = true;
}

// MK_STRLINE gets a plain body; every other kind gets a CMatTable with valuesPerKey values per
// key. An unknown kind or an unusable name gives null. The parent is read in before the new table
// joins its list.
CMatTableBody* CMatDatenSatz::CreateTable(CMatTableBody* parent, const CString& name, int kind, int valuesPerKey)
{
    if (kind < 0 || kind > MK_LAST)
        return nullptr;
    MMDHANDLE h = FindOrCreateHandle(name);
    if (!h)
        return nullptr;
    CMatTableBody* table =
        kind == MK_STRLINE ? new CMatTableBody(this, kind, h) : new CMatTable(this, kind, h, valuesPerKey);
    if (parent)
        parent->EnsureRead();
    table->m_pParent = parent;
    ListOf(parent).push_back(table);
    m_bModified = true;
    return table;
}

// Only the top-level list is searched, and the first table with the name wins.
CMatTableBody* CMatDatenSatz::FindTopTable(const CString& name, bool skipHidden) const
{
    for (CMatTableBody* t : m_tables) {
        if (skipHidden && (t->m_dwFlags & MTF_HIDDEN))
            continue;
        if (t->NameIs(name))
            return t;
    }
    return nullptr;
}

// The table is searched in its parent's list only and is kept, not destroyed, so RestoreTable can
// bring it back.
bool CMatDatenSatz::DeleteTable(CMatTableBody* table)
{
    std::vector<CMatTableBody*>& list = ListOf(table->m_pParent);
    auto it = std::find(list.begin(), list.end(), table);
    if (it == list.end())
        return false;
    list.erase(it);
    if (m_pStringTable == table)
        m_pStringTable = nullptr;
    if (m_pArtikelSetGruppen == table)
        m_pArtikelSetGruppen = nullptr;
    m_deleted.push_back(table);
    m_bModified = true;
    return true;
}

// A restored table goes to the end of its parent's list, not to its old place.
bool CMatDatenSatz::RestoreTable(CMatTableBody* table)
{
    auto it = std::find(m_deleted.begin(), m_deleted.end(), table);
    if (it != m_deleted.end()) {
        m_deleted.erase(it);
        ListOf(table->m_pParent).push_back(table);
        m_bModified = true;
        return true;
    }
    // A table that was not deleted loses its entries and sub-tables.
    table->EnsureRead();
    for (CMatTableBody* t : table->m_subTables)
        delete t;
    table->m_subTables.clear();
    if (!table->IsTextTable())
        static_cast<CMatTable*>(table)->ClearEntries();
    m_bModified = true;
    return true;
}

// Text tables and array kinds are passed over. The name is dropped last, so the handle no longer
// names anything.
void CMatDatenSatz::RemoveKeyEverywhere(MMDHANDLE key)
{
    std::vector<CMatTableBody*> stack(m_tables.begin(), m_tables.end());
    while (!stack.empty()) {
        CMatTableBody* t = stack.back();
        stack.pop_back();
        t->EnsureRead();
        if (!t->IsTextTable() && !MatKindIsArray(t->m_nKind)) {
            auto* table = static_cast<CMatTable*>(t);
            if (table->Find(key))
                table->RemoveKey(key);
        }
        stack.insert(stack.end(), t->m_subTables.begin(), t->m_subTables.end());
    }
    DropName(key);
    m_bModified = true;
}

bool CMatDatenSatz::EnsureLoaded()
{
    if (m_bLoaded)
        return true;
    return LoadFile();
}

// A three-character ID shows a blank as its fourth character. Each byte is taken as a character of
// the same value.
CString CMatDatenSatz::IdText() const
{
    CString text;
    for (int i = 0; i < 4; ++i)
        text.AppendChar(i == 3 && m_szID[3] == 0 ? u' ' : char16_t(static_cast<unsigned char>(m_szID[i])));
    return text;
}

// Characters above 0xFF count as '?'. The first three characters must match; the fourth only when
// the set has one, so an ID "HsI" without a fourth matches both "HsI" and "HsIX".
bool CMatDatenSatz::IdMatches(const CString& id) const
{
    char want[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < id.GetLength(); ++i)
        want[i] = id[i] < 0x100 ? static_cast<char>(id[i]) : '?';
    return std::memcmp(m_szID, want, 3) == 0 && (m_szID[3] == 0 || m_szID[3] == want[3]);
}
