// Tables of a data set: reading and writing cells by kind, keys in list or map form, structure records.
#include "material/store/MatTable.h"

#include <algorithm>
#include <cstring>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatMemory.h"
#include "material/store/MatScan.h"

CMatTableBody::CMatTableBody(CMatDatenSatz* set, int kind, MMDHANDLE name) : m_nKind(kind), m_hName(name), m_pSet(set)
{
}

CMatTableBody::~CMatTableBody()
{
    for (CMatTableBody* t : m_subTables)
        delete t;
}

bool CMatTableBody::EnsureRead()
{
    if (m_filePos == 0 || !m_pSet)
        return true;
    if (IsTextTable())
        return m_pSet->ReadText(this);
    return m_pSet->ReadEntries(static_cast<CMatTable*>(this));
}

bool CMatTableBody::EnsureReadDeep()
{
    bool ok = EnsureRead();
    for (CMatTableBody* t : m_subTables)
        ok = t->EnsureReadDeep() && ok;
    return ok;
}

CMatTableBody* CMatTableBody::FindSubTable(const CString& name, bool skipHidden) const
{
    for (CMatTableBody* t : m_subTables) {
        if (skipHidden && (t->m_dwFlags & MTF_HIDDEN))
            continue;
        if (t->NameIs(name))
            return t;
    }
    return nullptr;
}

namespace {

// As CString::CompareNoCase gives equality, without making two strings for it where both names are ASCII (as table
// names mostly are): a group's tables are searched by name for every group a delivery names, among hundreds. Equal
// names regardless of case have the same length; at a place where both hold ASCII letters of another letter, or
// other ASCII characters that differ, they are unequal.
bool SameTableName(const CString& a, const CString& b)
{
    const std::u16string_view x = a.View(), y = b.View();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i) {
        char16_t c = x[i], d = y[i];
        if (c == d)
            continue;
        if ((c | d) >= 0x80)
            return a.CompareNoCase(b) == 0;
        c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        d = (d >= u'A' && d <= u'Z') ? static_cast<char16_t>(d + 32) : d;
        if (c != d)
            return false;
    }
    return true;
}

} // namespace

bool CMatTableBody::NameIs(const CString& name) const
{
    if (!IsTextTable())
        return SameTableName(static_cast<const CMatTable*>(this)->m_strName, name);
    return SameTableName(GetName(), name);
}

CString CMatTableBody::GetName() const
{
    if (!IsTextTable())
        return static_cast<const CMatTable*>(this)->m_strName;
    LPCTSTR name = m_pSet ? m_pSet->HandleName(m_hName) : nullptr;
    return name ? CString(name) : CString();
}

const std::u16string& CMatTableBody::GetText()
{
    EnsureRead();
    return m_strText;
}

void CMatTableBody::SetText(std::u16string text)
{
    EnsureRead();
    if (m_pSet)
        m_pSet->NoteText(text);
    m_strText = std::move(text);
}

CMatTable::CMatTable(CMatDatenSatz* set, int kind, MMDHANDLE name, int valuesPerKey)
    : CMatTableBody(set, kind, name), m_nValuesPerKey(valuesPerKey < 1 ? 1 : valuesPerKey)
{
    if (LPCTSTR text = set ? set->HandleName(name) : nullptr)
        m_strName = text;
}

namespace {

// Tables of at most that many keys are read in list form.
constexpr size_t kListFormKeys = 128;

size_t HomeOf(DWORD key, size_t capacity)
{
    return static_cast<size_t>((uint64_t(key * 0x9E3779B1u) * capacity) >> 32);
}

// An index slot keeps the pair's position + 1 in its low 24 bits and 8 bits of the key's hash above them, so that
// a search passes over most slots of other keys without reading their pair (which, in a large table, is a read
// from memory far away). A table of more pairs than the low bits can number keeps positions alone.
constexpr uint32_t kPositionBits = 0x00FFFFFF;

uint32_t TagOf(DWORD key)
{
    return ((key * 0x9E3779B1u) & 0xFF) << 24; // the low bits: the home slot comes from the high ones
}

} // namespace

uint32_t CMatTable::SlotFor(size_t pos, DWORD key) const
{
    return static_cast<uint32_t>(pos + 1) | (m_bTagged ? TagOf(key) : 0);
}

size_t CMatTable::PositionOf(uint32_t slot) const
{
    return (m_bTagged ? (slot & kPositionBits) : slot) - 1;
}

size_t CMatTable::Probe(DWORD key) const
{
    // The slot of the key's first pair, or the empty slot where the search for it ends.
    const size_t cap = m_index.size();
    const uint32_t tagBits = m_bTagged ? ~kPositionBits : 0;
    const uint32_t tag = m_bTagged ? TagOf(key) : 0;
    for (size_t i = HomeOf(key, cap);;) {
        const uint32_t slot = m_index[i];
        if (!slot || ((slot & tagBits) == tag && m_pairs[PositionOf(slot)].key == key))
            return i;
        if (++i == cap)
            i = 0;
    }
}

void CMatTable::Prefetch(DWORD key) const
{
    if (!m_bListForm && !m_index.empty())
        __builtin_prefetch(&m_index[HomeOf(key, m_index.size())]);
}

bool CMatTable::FitsTagged(size_t pos)
{
    if (!m_bTagged || pos + 1 <= kPositionBits)
        return true;
    Reindex(); // too many pairs for the tagged slots: positions alone from now on
    return false;
}

CMatTable::CValHolder* CMatTable::Find(DWORD key)
{
    if (m_nLastFound < m_pairs.size() && m_pairs[m_nLastFound].key == key)
        return &m_pairs[m_nLastFound];
    if (m_bListForm) {
        for (size_t i = 0; i < m_pairs.size(); ++i) {
            if (m_pairs[i].key == key) {
                m_nLastFound = i;
                return &m_pairs[i];
            }
        }
        return nullptr;
    }
    if (m_index.empty())
        return nullptr;
    const uint32_t slot = m_index[Probe(key)];
    if (!slot)
        return nullptr;
    m_nLastFound = PositionOf(slot);
    return &m_pairs[m_nLastFound];
}

void CMatTable::IndexPair(size_t pos)
{
    // The first pair of a key is the one found, as a file with a key twice is read.
    if ((m_nIndexed + 1) * 5 > m_index.size() * 4) {
        Reindex(m_index.size() < 16 ? 32 : m_index.size() + m_index.size() / 2);
        return; // the new index holds every pair, this one too
    }
    if (!FitsTagged(pos))
        return; // the new index holds every pair, this one too
    uint32_t& slot = m_index[Probe(m_pairs[pos].key)];
    if (!slot) {
        slot = SlotFor(pos, m_pairs[pos].key);
        ++m_nIndexed;
    }
}

const DWORD* CMatTable::Words(const CValHolder& h) const
{
    return h.value && m_pSet ? m_pSet->ArenaWords(h.value) : nullptr;
}

void CMatTable::Reserve(size_t keys)
{
    MatReserveLarge(m_pairs, m_pairs.size() + keys);
    if (!m_bListForm && (m_pairs.size() + keys) * 5 > m_index.size() * 4)
        Reindex((m_pairs.size() + keys) * 5 / 4 + 1);
}

CMatTable::CValHolder& CMatTable::FindOrAdd(DWORD key)
{
    if (m_nLastFound < m_pairs.size() && m_pairs[m_nLastFound].key == key)
        return m_pairs[m_nLastFound];
    if (!m_bListForm && !m_index.empty() && (m_nIndexed + 1) * 5 <= m_index.size() * 4 &&
        (!m_bTagged || m_pairs.size() + 1 <= kPositionBits)) {
        // One search: a key that is not there yet takes the empty slot where the search for it ended.
        const size_t i = Probe(key);
        if (!m_index[i]) {
            m_pairs.push_back({key, 0});
            m_index[i] = SlotFor(m_pairs.size() - 1, key);
            ++m_nIndexed;
        }
        m_nLastFound = PositionOf(m_index[i]);
        return m_pairs[m_nLastFound];
    }
    if (CValHolder* h = Find(key))
        return *h;
    AppendPair(key, 0);
    m_nLastFound = m_pairs.size() - 1; // the key's only pair
    return m_pairs.back();
}

void CMatTable::AppendPair(DWORD key, DWORD value)
{
    m_pairs.push_back({key, value});
    if (!m_bListForm) {
        IndexPair(m_pairs.size() - 1);
    } else if (m_pairs.size() == kListFormKeys + 1 && !(m_dwFlags & MTF_LISTFORM)) {
        // A table read in list form that grows on (an import into a small data set) is hashed as a table read
        // with that many keys would be, so that finding a key does not walk the list for every key added.
        m_bListForm = false;
        Reindex();
    }
}

void CMatTable::Reindex(size_t capacity)
{
    m_nIndexed = 0;
    if (m_bListForm) {
        m_index.clear();
        m_index.shrink_to_fit();
        return;
    }
    capacity = std::max({capacity, m_pairs.size() * 5 / 4 + 1, m_index.size()});
    MatAssignLarge(m_index, capacity, 0u);
    m_bTagged = m_pairs.size() < kPositionBits;
    for (size_t pos = 0; pos < m_pairs.size(); ++pos) {
        uint32_t& slot = m_index[Probe(m_pairs[pos].key)];
        if (!slot) {
            slot = SlotFor(pos, m_pairs[pos].key);
            ++m_nIndexed;
        }
    }
}

void CMatTable::ChooseFormFor(size_t keys)
{
    m_bListForm = (m_dwFlags & MTF_LISTFORM) || keys <= kListFormKeys;
    m_index.clear();
    Reindex(m_bListForm ? 0 : (keys < 512 ? 512 : keys) * 5 / 4 + 1);
}

void CMatTable::ClearEntries()
{
    m_pairs.clear();
    m_nLastFound = SIZE_MAX;
    m_index.assign(m_index.size(), 0);
    m_nIndexed = 0;
    m_strElements.clear();
    m_dwElements.clear();
}

void CMatTable::SetStruct(const DWORD* def)
{
    m_struct.clear();
    if (!def || def[0] == 0)
        return;
    m_struct.assign(def, def + 1 + def[0]);
}

DWORD* CMatTable::ValueArray(CValHolder& holder)
{
    if (!holder.value)
        holder.value = m_pSet->AllocWords(static_cast<size_t>(m_nValuesPerKey) * 4);
    return m_pSet->ArenaWords(holder.value);
}

bool CMatTable::HasKey(MMDHANDLE key)
{
    EnsureRead();
    return Find(key) != nullptr;
}

int CMatTable::GetKeyCount()
{
    EnsureRead();
    if (m_nKind == MK_STRINGARRAY)
        return static_cast<int>(m_strElements.size());
    if (m_nKind == MK_DWORDARRAY)
        return static_cast<int>(m_dwElements.size());
    return static_cast<int>(m_pairs.size());
}

DWORD* CMatTable::FirstRecord(MMDHANDLE key)
{
    if (m_nKind != MK_STRUCT || FieldCount() == 0 || !m_pSet)
        return nullptr;
    EnsureRead();
    m_pSet->SetModified();
    CValHolder& h = FindOrAdd(key);
    if (!h.value) {
        const DWORD ref = m_pSet->AllocWords(RecordBytes(1));
        m_pSet->ArenaWords(ref)[0] = 1;
        h.value = ref;
    }
    return m_pSet->ArenaWords(h.value) + 1;
}

bool CMatTable::AnyInFirstRecords(int field)
{
    if (m_nKind != MK_STRUCT || field < 0 || field >= FieldCount() || !m_pSet)
        return false;
    EnsureRead();
    for (const CValHolder& h : m_pairs) {
        if (!h.value)
            continue;
        const DWORD* block = m_pSet->ArenaWords(h.value);
        if (block[0] > 0 && block[1 + field] != 0)
            return true;
    }
    return false;
}

int CMatTable::RecordCount(MMDHANDLE key)
{
    DWORD* block = RecordBlock(key);
    return block ? static_cast<int>(block[0]) : 0;
}

DWORD* CMatTable::RecordBlock(MMDHANDLE key)
{
    if (m_nKind != MK_STRUCT)
        return nullptr;
    EnsureRead();
    CValHolder* h = Find(key);
    return h && h->value ? m_pSet->ArenaWords(h->value) : nullptr;
}

int CMatTable::GetValue(MMDHANDLE key, int index, int field, uintptr_t& out)
{
    if (m_nKind > MK_LAST || m_nKind < 0)
        return MMD_E_KIND;
    if (m_pSet)
        m_pSet->CheckFileChange();
    EnsureRead();
    if (index < 0)
        return MMD_E_INDEX;
    switch (m_nKind) {
    case MK_STRUCT: {
        if (field < 0 || field >= FieldCount())
            return MMD_E_FIELD;
        CValHolder* h = Find(key);
        if (!h || !h->value)
            return MMD_E_NOKEY;
        const DWORD* block = m_pSet->ArenaWords(h->value);
        if (static_cast<DWORD>(index) >= block[0])
            return MMD_E_INDEX;
        DWORD v = block[1 + static_cast<size_t>(index) * FieldCount() + field];
        if (FieldKind(field) == MSF_HANDLE && v == 0)
            return MMD_E_EMPTYHANDLE;
        out = v;
        return MMD_OK;
    }
    case MK_STRINGARRAY:
        if (static_cast<size_t>(index) >= m_strElements.size())
            return MMD_E_INDEX;
        out = reinterpret_cast<uintptr_t>(m_strElements[index].c_str());
        return MMD_OK;
    case MK_DWORDARRAY:
        if (static_cast<size_t>(index) >= m_dwElements.size())
            return MMD_E_INDEX;
        out = m_dwElements[index];
        return MMD_OK;
    default: {
        CValHolder* h = Find(key);
        if (!h)
            return MMD_E_NOKEY;
        if (index >= m_nValuesPerKey)
            return MMD_E_INDEX;
        if (m_nValuesPerKey > 1)
            out = h->value ? m_pSet->ArenaWords(h->value)[index] : 0;
        else
            out = h->value;
        return MMD_OK;
    }
    }
}

int CMatTable::SetText(MMDHANDLE key, int index, int field, std::u16string_view text)
{
    // As the text's pointer would give it: up to a zero character.
    text = text.substr(0, MatFindChar(text.data(), text.size(), u'\0'));
    return SetCell(key, index, field, reinterpret_cast<uintptr_t>(text.data()), &text);
}

int CMatTable::SetValue(MMDHANDLE key, int index, int field, uintptr_t word)
{
    return SetCell(key, index, field, word, nullptr);
}

int CMatTable::SetCell(MMDHANDLE key, int index, int field, uintptr_t word, const std::u16string_view* given)
{
    if (m_nKind > MK_LAST || m_nKind < 0)
        return MMD_E_KIND;
    if (m_pSet && !m_pSet->CheckWriteProtect(true))
        return MMD_E_READONLY;
    if (index < 0)
        return MMD_E_INDEX;
    if (m_pSet) {
        m_pSet->SetModified();
        m_pSet->CheckFileChange();
    }
    EnsureRead();
    auto textOf = [word, given]() {
        if (given)
            return *given;
        const char16_t* p = reinterpret_cast<const char16_t*>(word);
        return p ? std::u16string_view(p) : std::u16string_view();
    };
    auto poolSlot = [this](DWORD& slot, std::u16string_view text, bool emptyIsNone) {
        if (slot && m_pSet->RewritePoolString(slot, text))
            return;
        slot = (emptyIsNone && text.empty()) ? 0 : m_pSet->AddPoolString(text);
    };
    switch (m_nKind) {
    case MK_STRING:
    case MK_UNISTRING: {
        CValHolder& h = FindOrAdd(key);
        if (m_nValuesPerKey == 1) {
            poolSlot(h.value, textOf(), true);
        } else {
            if (index >= m_nValuesPerKey)
                return MMD_E_INDEX;
            DWORD* arr = ValueArray(h);
            DWORD slot = arr[index];
            poolSlot(slot, textOf(), true);
            arr[index] = slot;
        }
        break;
    }
    case MK_STRUCT: {
        const int f = FieldCount();
        if (field < 0 || field >= f)
            return MMD_E_FIELD;
        CValHolder& h = FindOrAdd(key);
        DWORD* block = h.value ? m_pSet->ArenaWords(h.value) : nullptr;
        const DWORD records = block ? block[0] : 0;
        if (static_cast<DWORD>(index) >= records) {
            const DWORD ref = m_pSet->AllocWords(RecordBytes(index + 1));
            DWORD* grown = m_pSet->ArenaWords(ref);
            if (block) {
                std::memcpy(grown + 1, block + 1, static_cast<size_t>(records) * f * 4);
                m_pSet->FreeWords(h.value, RecordBytes(records));
            }
            grown[0] = static_cast<DWORD>(index + 1);
            block = grown;
            h.value = ref;
        }
        DWORD& cell = block[1 + static_cast<size_t>(index) * f + field];
        if (FieldKind(field) == MSF_STRING) {
            std::u16string_view text = textOf();
            cell = text.empty() ? 0 : m_pSet->AddPoolString(text);
        } else {
            cell = static_cast<DWORD>(word);
        }
        break;
    }
    case MK_VOID:
        FindOrAdd(key);
        break;
    case MK_STRINGARRAY:
        if (static_cast<size_t>(index) >= m_strElements.size())
            m_strElements.resize(index + 1);
        m_pSet->NoteText(textOf());
        m_strElements[index].assign(textOf());
        break;
    case MK_DWORDARRAY:
        if (static_cast<size_t>(index) >= m_dwElements.size())
            m_dwElements.resize(index + 1);
        m_dwElements[index] = static_cast<DWORD>(word);
        break;
    case MK_STRLINE:
        CMatTableBody::SetText(std::u16string(textOf()));
        break;
    default: {
        if (index >= m_nValuesPerKey)
            return MMD_E_INDEX;
        CValHolder& h = FindOrAdd(key);
        if (m_nValuesPerKey > 1)
            ValueArray(h)[index] = static_cast<DWORD>(word);
        else
            h.value = static_cast<DWORD>(word);
        break;
    }
    }
    return MMD_OK;
}

int CMatTable::AddKey(MMDHANDLE key)
{
    if (m_nKind == MK_STRLINE || MatKindIsArray(m_nKind))
        return MMD_E_KIND;
    if (m_pSet && !m_pSet->CheckWriteProtect(true))
        return MMD_E_READONLY;
    EnsureRead();
    const size_t pairs = m_pairs.size();
    FindOrAdd(key);
    if (m_pairs.size() != pairs && m_pSet)
        m_pSet->SetModified();
    return MMD_OK;
}

int CMatTable::RemoveKey(MMDHANDLE key)
{
    if (m_nKind == MK_STRLINE || MatKindIsArray(m_nKind))
        return MMD_E_NOKEY;
    if (m_pSet && !m_pSet->CheckWriteProtect(true))
        return MMD_E_READONLY;
    EnsureRead();
    CValHolder* h = Find(key);
    if (!h)
        return MMD_E_NOKEY;
    if (m_nKind == MK_STRUCT && h->value)
        m_pSet->FreeWords(h->value, RecordBytes(m_pSet->ArenaWords(h->value)[0]));
    m_pairs.erase(m_pairs.begin() + (h - m_pairs.data()));
    m_nLastFound = SIZE_MAX;
    Reindex();
    if (m_pSet)
        m_pSet->SetModified();
    return MMD_OK;
}
