// Article lists, the expansion of article sets and the working forms of one set.
#include "material/store/ArtikelSet.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"

namespace {

// One record of a set table, its fields read by index; fields the structure does not have read as 0.
struct SetLine
{
    // Field 0, read as the bits of a float.
    float qty = 0;
    DWORD f1 = 0; // component article (set article form) or group code (set table form)
    DWORD flags = 0;
    // Kept raw because the set-article form splits this word into two 16-bit halves, while the
    // table form reads it as the level.
    DWORD f3 = 0; // raw level word
    // Field 3 as a float when its column is a float column, otherwise the integer value converted
    // to float.
    float level = 0;
    int order = 0;
    // Field 5. Always 0 when the level is a float.
    DWORD lineFlags = 0;
    bool floatLevel = false;
    // A float level is truncated toward zero (2.7 gives 2). An integer column returns the raw word
    // as a signed int.
    int IntLevel() const { return floatLevel ? static_cast<int>(level) : static_cast<int>(f3); }
};

// Copies the bits rather than converting the value, so a word that holds a float's bits yields
// that float and not the integer's value.
float FloatOfWord(DWORD w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Returns the table only when it is a keyed structure table, and selects it as a side effect. Any
// other kind gives nullptr, which every line walker treats as having no lines.
CMatTable* Keyed(MMDTABLE table)
{
    CMatTable* t = MmdKeyed(table);
    if (!t || t->m_nKind != MK_STRUCT)
        return nullptr;
    MmdSelectTable(table);
    return t;
}

// A field beyond the structure's count and a failed read both give 0, so a caller cannot tell a
// missing field from a zero.
DWORD Field(CMatTable* t, MMDHANDLE key, int r, int field)
{
    if (field >= t->FieldCount())
        return 0;
    uintptr_t v = 0;
    return t->GetValue(key, r, field, v) == MMD_OK ? static_cast<DWORD>(v) : 0;
}

// Reads record r of a key; false when the record has no field 0 (the end of the key's lines).
bool ReadLine(CMatTable* t, MMDHANDLE key, int r, SetLine& line)
{
    uintptr_t v = 0;
    // A failed read of field 0 ends the walk; ForEachLine stops on this false.
    if (!t || t->FieldCount() < 1 || t->GetValue(key, r, 0, v) != MMD_OK)
        return false;
    line.qty = FloatOfWord(static_cast<DWORD>(v));
    line.f1 = Field(t, key, r, 1);
    line.flags = Field(t, key, r, 2);
    line.f3 = Field(t, key, r, 3);
    // The kind of field 3's column alone decides whether the level is a float, and with a float
    // level field 5 is not read at all.
    line.floatLevel = t->FieldCount() > 3 && t->FieldKind(3) == MK_FLOAT;
    line.level = line.floatLevel ? FloatOfWord(line.f3) : static_cast<float>(static_cast<int>(line.f3));
    line.order = static_cast<int>(Field(t, key, r, 4));
    // Line flags are kept only beside an Integer level.
    line.lineFlags = line.floatLevel ? 0 : Field(t, key, r, 5);
    return true;
}

template <class Fn>
void ForEachLine(CMatTable* t, MMDHANDLE key, Fn fn)
{
    SetLine line;
    // Records are read from 0 upward until ReadLine fails. The one SetLine is reused, and ReadLine
    // overwrites every field on each read.
    for (int r = 0; ReadLine(t, key, r, line); ++r)
        fn(line, r);
}

// The lines of one set article, or of every key of the table.
template <class Fn>
void ForEachLineOf(CMatTable* t, MMDHANDLE setArticle, Fn fn)
{
    // A null table (for example one Keyed rejected) calls fn for nothing.
    if (!t)
        return;
    // A non-zero set article walks only its own key; 0 walks every key of the table.
    if (setArticle) {
        ForEachLine(t, setArticle, [&](const SetLine& l, int r) { fn(setArticle, l, r); });
        return;
    }
    // Loads the table before PairCount so the key count covers every pair.
    t->EnsureRead();
    for (size_t i = 0; i < t->PairCount(); ++i) {
        const MMDHANDLE key = t->At(i)->key;
        ForEachLine(t, key, [&](const SetLine& l, int r) { fn(key, l, r); });
    }
}

// A line as an entry of a working form: with a set article the component is field 1 and field 3 packs the level
// (low word) and the order number (high word); in a set table the key is the article and field 1 the group code.
CMatArtikelSetItem EntryOf(MMDHANDLE key, const SetLine& l, bool setArticleForm)
{
    // In the set-article form the key itself is ignored. For example, field 3 = 0x00030002 gives
    // level 2 and order number 3.
    CMatArtikelSetItem e;
    if (setArticleForm) {
        e.m_hArtikel = l.f1;
        e.m_fLevel = static_cast<float>(l.f3 & 0xFFFF);
        e.m_nOrder = static_cast<int>(l.f3 >> 16);
    } else {
        e.m_hArtikel = key;
        e.m_dwGroup = l.f1;
        e.m_fLevel = l.level;
        e.m_nOrder = l.order;
    }
    // m_hArtikel2 records the article the entry was read as. The list methods match on it once
    // m_hArtikel may have been replaced.
    e.m_hArtikel2 = e.m_hArtikel;
    e.m_fAnzahl = l.qty;
    e.m_dwFlags = l.flags;
    return e;
}

bool HasKey(MMDTABLE table, MMDHANDLE key)
{
    // False for a null table, a zero key, or a table that cannot be selected.
    CMatTable* t = MmdKeyed(table);
    return t && key && MmdSelectTable(table) && t->HasKey(key);
}

CString ShortText(MMDHANDLE article)
{
    CString text;
    MmdGetShortText(text, article);
    return text;
}

} // namespace

MMDTABLE MmdArticleSetTable(CMatDatenSatz* set)
{
    // The table is looked up by name only while the cache is empty, so a failed lookup is tried
    // again on the next call. A null set or a failed load gives nullptr.
    if (!set || !set->EnsureLoaded())
        return nullptr;
    if (!set->m_pArtikelSetGruppen)
        set->m_pArtikelSetGruppen = set->FindTopTable(CString(u"ArtikelSetGruppen"));
    return set->m_pArtikelSetGruppen;
}

// --- CArtikelSetList

CArtikelSetList::CArtikelSetList() = default;

CArtikelSetList::~CArtikelSetList()
{
    // The list owns its items, so destroying it deletes every one.
    RemoveAll();
}

CArtikelSetList::CArtikelSetList(const CArtikelSetList& other) : CTypedPtrList<CPtrList, CArtikelSetItem*>()
{
    // Deep copy: each item is copied, never shared.
    CopyFrom(other);
}

CArtikelSetList& CArtikelSetList::operator=(const CArtikelSetList& other)
{
    if (this != &other) {
        RemoveAll();
        CopyFrom(other);
    }
    return *this;
}

// Appends copies without clearing first, so the copy constructor and operator= call it only on an
// empty list. It also copies the table, set article, levels and validity.
void CArtikelSetList::CopyFrom(const CArtikelSetList& other)
{
    for (POSITION pos = other.GetHeadPosition(); pos;)
        AddTail(new CArtikelSetItem(*other.GetNext(pos)));
    m_pTable = other.m_pTable;
    m_hSetArticle = other.m_hSetArticle;
    m_fLevel = other.m_fLevel;
    m_nMinLevel = other.m_nMinLevel;
    m_nMaxLevel = other.m_nMaxLevel;
    m_dwLevelWords[0] = other.m_dwLevelWords[0];
    m_dwLevelWords[1] = other.m_dwLevelWords[1];
    m_bValid = other.m_bValid;
}

// The returned pointers still belong to the list and die with it.
std::vector<CArtikelSetItem*> CArtikelSetList::Items() const
{
    std::vector<CArtikelSetItem*> out;
    for (POSITION pos = GetHeadPosition(); pos;)
        out.push_back(GetNext(pos));
    return out;
}

// Matches on m_hArtikel only, whatever the flags, and returns the first hit.
CArtikelSetItem* CArtikelSetList::FindArticle(MMDHANDLE article) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CArtikelSetItem* item = GetNext(pos);
        if (item->m_hArtikel == article)
            return item;
    }
    return nullptr;
}

void CArtikelSetList::RemoveAll()
{
    while (!IsEmpty())
        delete RemoveHead();
}

void CArtikelSetList::Reset()
{
    // Also forgets the table and set article, but keeps the levels and m_bValid.
    RemoveAll();
    m_pTable = nullptr;
    m_hSetArticle = 0;
}

// Deletes the item, then unlinks it. pos is invalid afterwards, so callers advance to the next
// position before calling.
void CArtikelSetList::RemoveItemAt(POSITION pos)
{
    delete GetAt(pos);
    CPtrList::RemoveAt(pos);
}

// Each item of other removes only the first item with the same article. For example, A, A, B minus
// A leaves A, B.
void CArtikelSetList::RemoveList(const CArtikelSetList& other)
{
    for (POSITION o = other.GetHeadPosition(); o;) {
        const MMDHANDLE article = other.GetNext(o)->m_hArtikel;
        for (POSITION pos = GetHeadPosition(); pos;) {
            POSITION here = pos;
            if (GetNext(pos)->m_hArtikel == article) {
                RemoveItemAt(here);
                break;
            }
        }
    }
}

// An item matches only on both article and flags, so A with ASF_DEFAULT and A without stay two
// items. Merging a list into itself doubles every quantity.
CArtikelSetList& CArtikelSetList::Merge(const CArtikelSetList& other)
{
    const std::vector<CArtikelSetItem*> theirs = other.Items(); // the other list may be this one
    std::vector<CArtikelSetItem> copies;
    for (const CArtikelSetItem* item : theirs)
        copies.push_back(*item);
    for (const CArtikelSetItem& item : copies) {
        CArtikelSetItem* same = nullptr;
        for (POSITION pos = GetHeadPosition(); pos && !same;) {
            CArtikelSetItem* mine = GetNext(pos);
            if (mine->m_hArtikel == item.m_hArtikel && mine->m_dwFlags == item.m_dwFlags)
                same = mine;
        }
        if (same)
            same->m_fAnzahl += item.m_fAnzahl;
        else
            AddTail(new CArtikelSetItem(item));
    }
    return *this;
}

CArtikelSetItem* CArtikelSetList::Add(MMDHANDLE article, float quantity, int defaultFlag)
{
    // Any non-zero defaultFlag becomes ASF_DEFAULT. Note the argument order differs from
    // AddArticle's.
    return AddArticle(quantity, article, defaultFlag ? DWORD(ASF_DEFAULT) : DWORD(0));
}

// Quantity is added to the first non-fixed item of the article, whatever its flags, and flags
// apply only to a new item. A fixed A never absorbs quantity, so adding A beside it creates a
// second A.
CArtikelSetItem* CArtikelSetList::AddArticle(float quantity, MMDHANDLE article, DWORD flags)
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CArtikelSetItem* item = GetNext(pos);
        if (item->m_hArtikel == article && !(item->m_dwFlags & ASF_FIXED)) {
            item->m_fAnzahl += quantity;
            return item;
        }
    }
    auto* item = new CArtikelSetItem(article, quantity, flags);
    AddTail(item);
    return item;
}

void CArtikelSetList::FilterByTable(MMDTABLE table)
{
    // Keeps only items whose article is a key of table, so a null table removes every item.
    for (POSITION pos = GetHeadPosition(); pos;) {
        POSITION here = pos;
        if (!HasKey(table, GetNext(pos)->m_hArtikel))
            RemoveItemAt(here);
    }
}

float CArtikelSetList::GetTotalQuantity() const
{
    // Counts every item, including fixed and not-chosen ones.
    float sum = 0;
    for (POSITION pos = GetHeadPosition(); pos;)
        sum += GetNext(pos)->m_fAnzahl;
    return sum;
}

int CArtikelSetList::GetMaxLevel() const
{
    // Walks the lines of m_hSetArticle, or of every key when it is 0, and skips own-level lines.
    // It is 0 when no line has a level.
    int level = 0;
    ForEachLineOf(Keyed(m_pTable), m_hSetArticle, [&](MMDHANDLE, const SetLine& l, int) {
        if (!(l.lineFlags & ASL_OWNLEVEL))
            level = std::max(level, l.IntLevel());
    });
    return level;
}

int CArtikelSetList::GetMinLevel() const
{
    // Only levels above 0 count. With no such line the result stays INT_MAX, which is why
    // ChooseLevel asks GetMaxLevel first.
    int level = INT_MAX;
    ForEachLineOf(Keyed(m_pTable), m_hSetArticle, [&](MMDHANDLE, const SetLine& l, int) {
        if (!(l.lineFlags & ASL_OWNLEVEL) && l.IntLevel() > 0)
            level = std::min(level, l.IntLevel());
    });
    return level;
}

int CArtikelSetList::FillFromTable(MMDTABLE table)
{
    // Existing items are first marked not chosen.
    for (POSITION pos = GetHeadPosition(); pos;)
        GetNext(pos)->m_dwFlags |= ASF_NOTCHOSEN;
    m_pTable = table;
    ForEachLineOf(Keyed(table), 0, [&](MMDHANDLE, const SetLine& l, int) {
        // Each line's flags replace those of the item it lands in, so the not-chosen mark is
        // cleared again unless the line carries it.
        AddArticle(l.qty, l.f1, 0)->m_dwFlags = l.flags;
    });
    return MMD_OK;
}

int CArtikelSetList::SetLevel(int level)
{
    m_dwLevelWords[0] = 0x40000000;
    m_dwLevelWords[1] = 0x41400000;
    // Without a keyed table this returns MMD_E_NOTABLE, with only the level words changed.
    CMatTable* t = Keyed(m_pTable);
    if (!t)
        return MMD_E_NOTABLE;
    t->EnsureRead();
    for (POSITION pos = GetHeadPosition(); pos;) {
        CArtikelSetItem* item = GetNext(pos);
        SetLine first;
        // Items that are not keys of the table, or whose first line has level 0, keep their
        // article and quantity.
        if (!ReadLine(t, item->m_hArtikel, 0, first) || first.IntLevel() == 0)
            continue;
        for (size_t i = 0; i < t->PairCount(); ++i) {
            const MMDHANDLE key = t->At(i)->key;
            SetLine head;
            // Keys are siblings when their first lines share field 1 and the order number; the
            // item's own key qualifies too.
            if (!ReadLine(t, key, 0, head) || head.f1 != first.f1 || head.order != first.order)
                continue;
            bool found = false;
            ForEachLine(t, key, [&](const SetLine& l, int) {
                // Only the first line at the wanted level counts. The item then takes that key as
                // its article and that line's quantity, and the search stops at the first key that
                // has one.
                if (!found && l.IntLevel() == level) {
                    found = true;
                    item->m_hArtikel = key;
                    item->m_fAnzahl = l.qty;
                }
            });
            if (found)
                break;
        }
    }
    // Set even when no item found a line at that level.
    m_fLevel = static_cast<float>(level);
    return MMD_OK;
}

int CArtikelSetList::ChooseLevel(float level)
{
    // Ownership of every item moves to removed. Build deletes the items it matches, and removed
    // deletes the rest on return, so items that match no line of the set are dropped.
    CArtikelSetList removed;
    while (!IsEmpty())
        removed.AddTail(RemoveHead());
    CMatArtikelSet2 form;
    form.Build(m_pTable, m_hSetArticle, &removed);
    const int maxLevel = GetMaxLevel();
    // Clamped only when levels exist. For example, with levels 1 to 3, a request of 5 becomes 3.
    if (maxLevel > 0)
        level = std::clamp(level, static_cast<float>(GetMinLevel()), static_cast<float>(maxLevel));
    form.m_fLevel = level;
    // Without a callback ApplyLevel only marks entries as fixed or free for the level.
    form.ApplyLevel(nullptr);
    // Fixed entries stay out; every other entry becomes a new item owned by the list.
    auto take = [this](const CMatArtikelSetItem& e) {
        if (e.m_dwFlags & ASF_FIXED)
            return;
        auto* item = new CArtikelSetItem(e.m_hArtikel, e.m_fAnzahl, e.m_dwFlags);
        item->m_hArtikel2 = e.m_hArtikel2;
        AddTail(item);
    };
    // Of the group list only entries whose group code has 1 in its low four bits are taken.
    for (const CMatArtikelSetItem& e : form.m_groupList)
        if ((e.m_dwGroup & 0xF) == 1)
            take(e);
    for (const CMatArtikelSetItem& e : form.m_secondList)
        take(e);
    for (const CMatArtikelSetItem& e : form.m_lines)
        take(e);
    m_fLevel = level;
    return MMD_OK;
}

int CArtikelSetList::MergeSet(MMDHANDLE setArticle)
{
    // Merging one item at a time combines old items of the same article and flags. For example, A
    // 2 and A 3 become A 5.
    CArtikelSetList aside;
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CArtikelSetItem* item = GetNext(pos);
        CArtikelSetList one;
        one.AddTail(new CArtikelSetItem(*item));
        aside.Merge(one);
    }
    const bool hadItems = !IsEmpty();
    RemoveAll();
    if (setArticle) {
        // Lines without a component are skipped, and ASF_NOTCHOSEN is removed from the line's
        // flags.
        ForEachLine(Keyed(m_pTable), setArticle, [&](const SetLine& l, int) {
            if (l.f1)
                AddArticle(l.qty, l.f1, 0)->m_dwFlags = l.flags & ~ASF_NOTCHOSEN;
        });
    }
    for (POSITION pos = aside.GetHeadPosition(); pos;) {
        const CArtikelSetItem* item = aside.GetNext(pos);
        // An old item adds its quantity to the set's line for its article and marks it changed; an
        // item the set lacks returns as not chosen.
        if (CArtikelSetItem* same = FindArticle(item->m_hArtikel)) {
            same->m_fAnzahl += item->m_fAnzahl;
            same->m_dwFlags |= ASF_CHANGED;
        } else {
            auto* copy = new CArtikelSetItem(*item);
            copy->m_dwFlags |= ASF_NOTCHOSEN;
            AddTail(copy);
        }
    }
    // Valid only when the list was empty before, even if the old items matched the set exactly.
    m_bValid = hadItems ? 0 : 1;
    m_hSetArticle = setArticle;
    return MMD_OK;
}

int CArtikelSetList::RefreshChoice()
{
    if (!m_hSetArticle)
        return MMD_OK;
    // A fresh list holding just the set's own lines, read from the same table.
    CArtikelSetList lines;
    lines.m_pTable = m_pTable;
    lines.MergeSet(m_hSetArticle);
    // Each item is left with its amount beyond the set's line, matched by m_hArtikel2. For
    // example, 5 minus a line of 2 leaves 3. Items the set lacks become not chosen.
    for (POSITION pos = GetHeadPosition(); pos;) {
        CArtikelSetItem* item = GetNext(pos);
        item->m_dwFlags &= ~(ASF_NOTCHOSEN | ASF_CHANGED);
        const CArtikelSetItem* line = nullptr;
        for (POSITION l = lines.GetHeadPosition(); l && !line;) {
            const CArtikelSetItem* candidate = lines.GetNext(l);
            if (candidate->m_hArtikel2 == item->m_hArtikel2)
                line = candidate;
        }
        if (line)
            item->m_fAnzahl -= line->m_fAnzahl;
        else
            item->m_dwFlags |= ASF_NOTCHOSEN;
    }
    return MMD_OK;
}

int CArtikelSetList::DropEmpty()
{
    if (!m_hSetArticle)
        return MMD_OK;
    // After RefreshChoice an item at 0 or below holds nothing beyond the set, so it is deleted;
    // the rest are marked changed unless not chosen.
    RefreshChoice();
    for (POSITION pos = GetHeadPosition(); pos;) {
        POSITION here = pos;
        CArtikelSetItem* item = GetNext(pos);
        if (item->m_fAnzahl <= 0)
            RemoveItemAt(here);
        else if (!(item->m_dwFlags & ASF_NOTCHOSEN))
            item->m_dwFlags |= ASF_CHANGED;
    }
    return MMD_OK;
}

int CArtikelSetList::SetTable(MMDTABLE table, MMDHANDLE setArticle)
{
    // m_pTable is replaced before DropEmpty, so the old set article's lines are read from the new
    // table. MergeSet then adds the new set's lines onto what remains.
    m_pTable = table;
    if (m_hSetArticle)
        DropEmpty();
    return MergeSet(setArticle);
}

void CArtikelSetList::CheckChoice()
{
    // With a set article, each line looks up its item by m_hArtikel2. Equal quantity clears
    // ASF_CHANGED and a different one sets it; a different default flag also makes the choice
    // invalid.
    if (m_hSetArticle) {
        CMatTable* t = Keyed(m_pTable);
        bool allFound = true, allSame = true;
        std::set<const CArtikelSetItem*> matched;
        ForEachLine(t, m_hSetArticle, [&](const SetLine& l, int) {
            CArtikelSetItem* item = nullptr;
            for (POSITION pos = GetHeadPosition(); pos && !item;) {
                CArtikelSetItem* candidate = GetNext(pos);
                if (candidate->m_hArtikel2 == l.f1)
                    item = candidate;
            }
            if (!item) {
                allFound = false;
                return;
            }
            matched.insert(item);
            if (item->m_fAnzahl == l.qty) {
                item->m_dwFlags &= ~ASF_CHANGED;
            } else {
                item->m_dwFlags |= ASF_CHANGED;
                allSame = false;
            }
            if ((item->m_dwFlags & ASF_DEFAULT) != (l.flags & ASF_DEFAULT))
                allSame = false;
        });
        // Extra items that no line matched make the choice invalid. Two lines that hit one item
        // count it once.
        if (matched.size() != static_cast<size_t>(GetCount()))
            m_bValid = 0;
        else
            m_bValid = allFound && allSame ? 1 : 0;
        return;
    }
    // Without a set article the list must match the table-form choice between m_nMinLevel and
    // m_nMaxLevel, item by item against the group in the same place. A match leaves m_bValid as it
    // was.
    CMatArtikelSet choice;
    choice.Build(m_pTable, 0, m_nMinLevel, m_nMaxLevel);
    if (static_cast<size_t>(GetCount()) != choice.m_groups.size()) {
        m_bValid = 0;
        return;
    }
    size_t g = 0;
    for (POSITION pos = GetHeadPosition(); pos; ++g) {
        const CArtikelSetItem* item = GetNext(pos);
        // front is the group's lowest order number, not its current or default line.
        const CMatArtikelSetItem& first = choice.m_groups[g].lines.front();
        if (item->m_hArtikel != first.m_hArtikel || item->m_fAnzahl != first.m_fAnzahl ||
            (item->m_dwFlags & ASF_DEFAULT) != (first.m_dwFlags & ASF_DEFAULT)) {
            m_bValid = 0;
            return;
        }
    }
}

// --- CMatArtikelSet

void CMatArtikelSet::Build(MMDTABLE table, MMDHANDLE setArticle, int level, int level2)
{
    // Rebuilt from scratch and valid again. With no keyed table it returns with no groups, and
    // m_nLevel and m_nLevel2 unchanged.
    m_groups.clear();
    m_outside.clear();
    m_pTable = table;
    m_hSetArticle = setArticle;
    m_bValid = 1;
    CMatTable* t = Keyed(table);
    if (!t)
        return;

    struct Line
    {
        CMatArtikelSetItem item;
        DWORD lineFlags;
        int intLevel;
    };
    std::vector<Line> lines;
    // Only positive levels count. 99999 is never used when no line has one, because the clamp
    // below is skipped.
    int lowest = 99999, highest = 0;
    ForEachLineOf(t, setArticle, [&](MMDHANDLE key, const SetLine& l, int) {
        Line line;
        if (setArticle) {
            // A set article's lines pack level (low word) and order number (high word) into field 3.
            line.item.m_hArtikel = l.f1;
            line.intLevel = static_cast<int>(l.f3 & 0xFFFF);
            line.item.m_nOrder = static_cast<int>(l.f3 >> 16);
            line.item.m_dwGroup = 0;
        } else {
            line.item.m_hArtikel = key;
            line.intLevel = l.IntLevel();
            line.item.m_nOrder = l.order;
            line.item.m_dwGroup = l.f1;
        }
        // Lines with no article are dropped.
        if (!line.item.m_hArtikel)
            return;
        line.item.m_hArtikel2 = line.item.m_hArtikel;
        line.item.m_fAnzahl = l.qty;
        line.item.m_fLevel = static_cast<float>(line.intLevel);
        line.item.m_dwFlags = l.flags;
        line.lineFlags = l.lineFlags;
        if (line.intLevel > 0) {
            lowest = std::min(lowest, line.intLevel);
            highest = std::max(highest, line.intLevel);
        }
        lines.push_back(line);
    });
    // For example, with levels 2 to 4 a level of 7 becomes 4.
    if (highest > 0)
        level = std::clamp(level, lowest, highest);
    // A second level of 100 or more, or one below the level, narrows the range to the single
    // level. Level 2 with second level 3 gives 2 to 3; with 1 or 100 it gives 2 to 2.
    const int upper = (level2 >= 100 || level2 < level) ? level : level2;
    m_nLevel = level;
    m_nLevel2 = upper;

    // Own-level lines: with a second level of 100 or more, the one of each order number with the highest level
    // not above the chosen level stands for the others.
    std::map<int, int> ownLevelOfOrder;
    // For example, own-level lines of order 5 at levels 1, 3 and 6 with level 4 keep only level 3.
    if (level2 >= 100) {
        for (const Line& l : lines)
            if ((l.lineFlags & ASL_OWNLEVEL) && l.intLevel <= level) {
                auto it = ownLevelOfOrder.find(l.item.m_nOrder);
                if (it == ownLevelOfOrder.end() || it->second < l.intLevel)
                    ownLevelOfOrder[l.item.m_nOrder] = l.intLevel;
            }
    }
    auto applies = [&](const Line& l) {
        if (l.lineFlags & ASL_OWNLEVEL) {
            if (level2 >= 100) {
                auto it = ownLevelOfOrder.find(l.item.m_nOrder);
                return it != ownLevelOfOrder.end() && it->second == l.intLevel;
            }
            return l.intLevel == level;
        }
        // Level-0 lines apply at every level; others only within level to upper.
        return l.intLevel == 0 || (l.intLevel >= level && l.intLevel <= upper);
    };

    std::map<DWORD, size_t> groupOfCode;
    for (Line& l : lines) {
        if (!applies(l))
            continue;
        // A default line becomes ASF_DEFAULT only at exactly the chosen lower level.
        if ((l.lineFlags & ASL_DEFAULT) && l.intLevel == level)
            l.item.m_dwFlags |= ASF_DEFAULT;
        // Lines outside groups are neither grouped nor merged, so duplicates stay separate.
        if (l.item.m_dwFlags & ASF_OUTSIDEGROUPS) {
            m_outside.push_back(l.item);
            continue;
        }
        // Group code 0: a line of its own.
        size_t g;
        // Code 0 never enters groupOfCode, so each such line opens a new group.
        auto it = l.item.m_dwGroup ? groupOfCode.find(l.item.m_dwGroup) : groupOfCode.end();
        if (it == groupOfCode.end()) {
            g = m_groups.size();
            m_groups.push_back(Group());
            m_groups.back().code = l.item.m_dwGroup;
            if (l.item.m_dwGroup)
                groupOfCode[l.item.m_dwGroup] = g;
        } else {
            g = it->second;
        }
        std::vector<CMatArtikelSetItem>& alt = m_groups[g].lines;
        auto same = std::find_if(alt.begin(), alt.end(),
                                 [&](const CMatArtikelSetItem& e) { return e.m_hArtikel == l.item.m_hArtikel; });
        // A repeated article only adds its quantity; the first line's order number and flags stay.
        if (same != alt.end()) {
            same->m_fAnzahl += l.item.m_fAnzahl;
            continue;
        }
        // upper_bound keeps lines sorted by order number, with equal numbers in arrival order.
        alt.insert(std::upper_bound(alt.begin(), alt.end(), l.item,
                                    [](const CMatArtikelSetItem& a, const CMatArtikelSetItem& b) {
                                        return a.m_nOrder < b.m_nOrder;
                                    }),
                   l.item);
    }
    // Every group got a line when it was made, so front exists. Ties keep their order because the
    // sort is stable.
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const Group& a, const Group& b) { return a.lines.front().m_nOrder < b.lines.front().m_nOrder; });
    for (Group& g : m_groups) {
        g.current = 0;
        for (size_t i = 0; i < g.lines.size(); ++i)
            if (g.lines[i].m_dwFlags & ASF_DEFAULT) {
                g.current = static_cast<int>(i);
                break;
            }
    }
}

const CMatArtikelSet::Group* CMatArtikelSet::GroupOf(MMDHANDLE article) const
{
    // Only groups are searched, and the first one holding the article wins. The pointer dies with
    // the next Build.
    for (const Group& g : m_groups)
        for (const CMatArtikelSetItem& l : g.lines)
            if (l.m_hArtikel == article)
                return &g;
    return nullptr;
}

void CMatArtikelSet::MergeCaller(const CArtikelSetList& caller)
{
    // A caller item takes over the first group line of its article and makes it that group's
    // current line, else the outside line of that article. Without either it is added outside as
    // not chosen.
    for (POSITION pos = caller.GetHeadPosition(); pos;) {
        const CArtikelSetItem* item = caller.GetNext(pos);
        CMatArtikelSetItem* line = nullptr;
        for (Group& g : m_groups)
            for (size_t i = 0; i < g.lines.size() && !line; ++i)
                if (g.lines[i].m_hArtikel == item->m_hArtikel) {
                    line = &g.lines[i];
                    g.current = static_cast<int>(i);
                }
        for (size_t i = 0; i < m_outside.size() && !line; ++i)
            if (m_outside[i].m_hArtikel == item->m_hArtikel)
                line = &m_outside[i];
        if (!line) {
            CMatArtikelSetItem added;
            added.m_hArtikel = added.m_hArtikel2 = item->m_hArtikel;
            added.m_fAnzahl = item->m_fAnzahl;
            added.m_dwFlags = item->m_dwFlags | ASF_NOTCHOSEN;
            m_outside.push_back(added);
            m_bValid = 0;
        } else if (line->m_fAnzahl != item->m_fAnzahl) {
            line->m_fAnzahl = item->m_fAnzahl;
            line->m_dwFlags = item->m_dwFlags | ASF_CHANGED;
            m_bValid = 0;
        } else {
            line->m_dwFlags = (line->m_dwFlags & ~ASF_DEFAULT) | (item->m_dwFlags & ASF_DEFAULT);
        }
    }
}

CMatArtikelSetItem* CMatArtikelSet::AddArticle(MMDHANDLE article, float quantity)
{
    // Any addition makes the choice invalid. It always goes to the outside lines, even when the
    // article is in a group.
    m_bValid = 0;
    for (CMatArtikelSetItem& l : m_outside)
        if (l.m_hArtikel == article) {
            l.m_fAnzahl += quantity;
            return &l;
        }
    CMatArtikelSetItem added;
    added.m_hArtikel = added.m_hArtikel2 = article;
    added.m_fAnzahl = quantity;
    added.m_dwFlags = ASF_NOTCHOSEN;
    m_outside.push_back(added);
    // Valid only until m_outside grows again.
    return &m_outside.back();
}

CMatArtikelSetItem* CMatArtikelSet::RowLine(int row)
{
    // Rows first cover the groups, then the outside lines. For example, with 3 groups and 2
    // outside lines, row 4 is m_outside[1] and row 5 gives nullptr.
    if (row < 0)
        return nullptr;
    if (static_cast<size_t>(row) < m_groups.size()) {
        Group& g = m_groups[row];
        // current is clamped into the group's lines.
        return &g.lines[std::clamp<size_t>(g.current, 0, g.lines.size() - 1)];
    }
    const size_t o = row - m_groups.size();
    return o < m_outside.size() ? &m_outside[o] : nullptr;
}

bool CMatArtikelSet::RemoveRow(int row)
{
    // Group rows and negative rows cannot be removed and give false.
    if (row < static_cast<int>(m_groups.size()))
        return false;
    const size_t o = row - m_groups.size();
    if (o >= m_outside.size())
        return false;
    m_outside.erase(m_outside.begin() + o);
    return true;
}

void CMatArtikelSet::AppendTo(CArtikelSetList& list) const
{
    // AddArticle merges into an existing non-fixed item of the same article; the entry's flags
    // apply only to a new item.
    auto add = [&list](const CMatArtikelSetItem& l) {
        CArtikelSetItem* item = list.AddArticle(l.m_fAnzahl, l.m_hArtikel, l.m_dwFlags);
        item->m_hArtikel2 = l.m_hArtikel2;
    };
    for (const Group& g : m_groups)
        add(g.lines[std::clamp<size_t>(g.current, 0, g.lines.size() - 1)]);
    for (const CMatArtikelSetItem& l : m_outside)
        add(l);
}

// --- CMatArtikelSet2

void CMatArtikelSet2::Build(MMDTABLE table, MMDHANDLE setArticle, CArtikelSetList* callerCopy)
{
    m_groupList.clear();
    m_secondList.clear();
    m_lines.clear();
    // Also clears the object's own item list, which ApplyLevel fills for its callback.
    RemoveAll();
    m_pTable = table;
    m_hSetArticle = setArticle;
    m_bValid = 1;
    ForEachLineOf(Keyed(table), setArticle, [&](MMDHANDLE key, const SetLine& l, int) {
        CMatArtikelSetItem e = EntryOf(key, l, setArticle != 0);
        // Every line not fixed in the table becomes a variant.
        if (!(e.m_dwFlags & ASF_FIXED))
            e.m_dwFlags |= ASF_VARIANT;
        bool matched = false;
        // Each caller item matches one line at most: its quantity and default flag are taken, and
        // the item is deleted from the caller's copy. Whatever remains there matched no line.
        if (callerCopy) {
            for (POSITION pos = callerCopy->GetHeadPosition(); pos;) {
                POSITION here = pos;
                const CArtikelSetItem* item = callerCopy->GetNext(pos);
                if (item->m_hArtikel != e.m_hArtikel)
                    continue;
                if (item->m_fAnzahl != e.m_fAnzahl) {
                    e.m_dwFlags |= ASF_CHANGED;
                    m_bValid = 0;
                }
                e.m_fAnzahl = item->m_fAnzahl;
                e.m_dwFlags = (e.m_dwFlags & ~ASF_DEFAULT) | (item->m_dwFlags & ASF_DEFAULT);
                callerCopy->RemoveItemAt(here);
                matched = true;
                break;
            }
        }
        // The table's ASF_FIXED is dropped. An entry stays fixed only with a group code and no
        // matching caller item.
        e.m_dwFlags &= ~ASF_FIXED;
        if (e.m_dwGroup > 0 && !matched)
            e.m_dwFlags |= ASF_FIXED;
        // Routed by group code: low 8 bits all zero to m_lines, otherwise a non-zero low nibble to
        // m_groupList, ordered by that nibble. For example, 0x100 goes to m_lines, 0x23 to
        // m_groupList and 0x20 to m_secondList.
        if ((e.m_dwGroup & 0xFF) == 0) {
            m_lines.push_back(e);
        } else if ((e.m_dwGroup & 0xF) != 0) {
            const DWORD g = e.m_dwGroup & 0xF;
            auto at = std::find_if(m_groupList.begin(), m_groupList.end(),
                                   [g](const CMatArtikelSetItem& x) { return (x.m_dwGroup & 0xF) > g; });
            m_groupList.insert(at, e);
        } else {
            m_secondList.push_back(e);
        }
    });
    if (m_groupList.empty())
        return;
    // Exactly one group-list entry stays free: the first unfixed one, or the first of all. Every
    // entry gets its quantity, so 2 and 5 with the second chosen both become 5.
    auto chosen = std::find_if(m_groupList.begin(), m_groupList.end(),
                               [](const CMatArtikelSetItem& x) { return !(x.m_dwFlags & ASF_FIXED); });
    if (chosen == m_groupList.end())
        chosen = m_groupList.begin();
    const float qty = chosen->m_fAnzahl;
    for (auto it = m_groupList.begin(); it != m_groupList.end(); ++it) {
        it->m_dwFlags |= ASF_VARIANT;
        if (it == chosen)
            it->m_dwFlags &= ~ASF_FIXED;
        else
            it->m_dwFlags |= ASF_FIXED;
        it->m_fAnzahl = qty;
    }
}

void CMatArtikelSet2::SetDefault(CMatArtikelSetItem* entry, bool on)
{
    if (!entry)
        return;
    auto mark = [on](CMatArtikelSetItem& e) {
        if (on)
            e.m_dwFlags |= ASF_DEFAULT;
        else
            e.m_dwFlags &= ~ASF_DEFAULT;
    };
    mark(*entry);
    // With a low nibble in the code, every group-list entry gets the same mark, so the group's
    // default moves as one.
    const DWORD low = entry->m_dwGroup & 0xF;
    if (low >= 1 && low <= 15)
        for (CMatArtikelSetItem& e : m_groupList)
            mark(e);
}

int CMatArtikelSet2::RowCount() const
{
    // One row for the whole group list, one for the whole second list, and one per free line.
    int rows = (m_groupList.empty() ? 0 : 1) + (m_secondList.empty() ? 0 : 1);
    for (const CMatArtikelSetItem& e : m_lines)
        if (!(e.m_dwFlags & ASF_FIXED))
            ++rows;
    return rows;
}

void CMatArtikelSet2::RowText(CString& text, int row) const
{
    // The text is the last free entry's short text, or else the first listed one; with two or more
    // listed, "|" and each text follow. For example, fixed level-0 A with free B gives "B|A|B".
    auto listText = [&](const std::vector<CMatArtikelSetItem>& list, bool byLevel) {
        CString all, first, main;
        bool hasMain = false;
        int n = 0;
        for (const CMatArtikelSetItem& e : list) {
            const bool unmarked = !(e.m_dwFlags & ASF_FIXED);
            // In the group list, fixed entries still show at level 0 or at the current level; the
            // second list shows only free ones.
            if (!unmarked && !(byLevel && (e.m_fLevel == 0 || e.m_fLevel == m_fLevel)))
                continue;
            const CString t = ShortText(e.m_hArtikel);
            if (n == 0)
                first = t;
            all += u"|";
            all += t;
            ++n;
            if (unmarked) {
                main = t;
                hasMain = true;
            }
        }
        text = hasMain ? main : first;
        if (n >= 2)
            text += all;
    };
    int r = row;
    if (!m_groupList.empty()) {
        if (r == 0) {
            listText(m_groupList, true);
            return;
        }
        --r;
    }
    if (!m_secondList.empty()) {
        if (r == 0) {
            listText(m_secondList, false);
            return;
        }
        --r;
    }
    for (const CMatArtikelSetItem& e : m_lines) {
        if (e.m_dwFlags & ASF_FIXED)
            continue;
        if (r-- == 0) {
            text = ShortText(e.m_hArtikel);
            return;
        }
    }
    // Past the last row the text is empty.
    text.Empty();
}

CMatArtikelSetItem* CMatArtikelSet2::RowEntry(int row, int k)
{
    // k picks the k-th free entry of a list row. A negative k on the group row gives the first
    // free variant instead; on the second row it counts as 0.
    auto kth = [](std::vector<CMatArtikelSetItem>& list, int k, bool variantOnly) -> CMatArtikelSetItem* {
        int n = 0;
        for (CMatArtikelSetItem& e : list) {
            if (e.m_dwFlags & ASF_FIXED)
                continue;
            if (variantOnly) {
                if (e.m_dwFlags & ASF_VARIANT)
                    return &e;
                continue;
            }
            if (n++ == std::max(k, 0))
                return &e;
        }
        return nullptr;
    };
    if (row < 0)
        return nullptr;
    int r = row;
    if (!m_groupList.empty()) {
        if (r == 0)
            return kth(m_groupList, k, k < 0);
        --r;
    }
    if (!m_secondList.empty()) {
        if (r == 0)
            return kth(m_secondList, k, false);
        --r;
    }
    // A line row has only one entry, so only k of 0 or below answers.
    if (k > 0)
        return nullptr;
    for (CMatArtikelSetItem& e : m_lines) {
        if (e.m_dwFlags & ASF_FIXED)
            continue;
        if (r-- == 0)
            return &e;
    }
    return nullptr;
}

CMatArtikelSetItem* CMatArtikelSet2::EntryOfArticle(MMDHANDLE article)
{
    // Matched on m_hArtikel2, searching the group list, then the second list, then the lines.
    for (auto* list : {&m_groupList, &m_secondList, &m_lines})
        for (CMatArtikelSetItem& e : *list)
            if (e.m_hArtikel2 == article)
                return &e;
    return nullptr;
}

CMatArtikelSetItem* CMatArtikelSet2::EntryOfOrderAtLevel(const CMatArtikelSetItem* entry, float level)
{
    if (!entry)
        return nullptr;
    // Same order number at exactly that level, in any list; it may be the entry itself.
    for (auto* list : {&m_groupList, &m_secondList, &m_lines})
        for (CMatArtikelSetItem& e : *list)
            if (e.m_nOrder == entry->m_nOrder && e.m_fLevel == level)
                return &e;
    return nullptr;
}

void CMatArtikelSet2::ApplyLevel(LevelCallback callback)
{
    // Level 0 leaves every mark unchanged.
    if (m_fLevel != 0) {
        int lastUnmarked = -1;
        for (size_t i = 0; i < m_groupList.size(); ++i)
            if (!(m_groupList[i].m_dwFlags & ASF_FIXED))
                lastUnmarked = static_cast<int>(i);
        bool anyDefault = false;
        for (CMatArtikelSetItem& e : m_groupList) {
            if (e.m_fLevel > 0 && e.m_fLevel != m_fLevel)
                e.m_dwFlags |= ASF_FIXED;
            anyDefault = anyDefault || (e.m_dwFlags & ASF_DEFAULT);
        }
        // When the free entry of the group list was just fixed, the entry of its order number at
        // the new level is freed instead.
        if (lastUnmarked >= 0 && (m_groupList[lastUnmarked].m_dwFlags & ASF_FIXED)) {
            if (CMatArtikelSetItem* same = EntryOfOrderAtLevel(&m_groupList[lastUnmarked], m_fLevel))
                same->m_dwFlags &= ~ASF_FIXED;
        }
        // One default entry makes the whole group list default; none clears it everywhere.
        for (CMatArtikelSetItem& e : m_groupList)
            e.m_dwFlags = anyDefault ? (e.m_dwFlags | ASF_DEFAULT) : (e.m_dwFlags & ~ASF_DEFAULT);
        // Lines at the level become free and other positive levels are fixed; level-0 lines keep
        // their marks.
        for (CMatArtikelSetItem& e : m_lines) {
            if (e.m_fLevel == m_fLevel)
                e.m_dwFlags &= ~ASF_FIXED;
            else if (e.m_fLevel > 0)
                e.m_dwFlags |= ASF_FIXED;
        }
    }
    if (!callback)
        return;
    // The lines become the object's own items for the callback and are read back afterwards. A
    // no-edit line is fixed exactly when its quantity is 0, and the items are freed at the end.
    RemoveAll();
    for (const CMatArtikelSetItem& e : m_lines) {
        auto* item = new CArtikelSetItem(e.m_hArtikel, e.m_fAnzahl, e.m_dwFlags);
        item->m_hArtikel2 = e.m_hArtikel2;
        AddTail(item);
    }
    m_lines.clear();
    callback(this);
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CArtikelSetItem* item = GetNext(pos);
        CMatArtikelSetItem e;
        e.m_hArtikel = item->m_hArtikel;
        e.m_hArtikel2 = item->m_hArtikel2;
        e.m_fAnzahl = item->m_fAnzahl;
        e.m_dwFlags = item->m_dwFlags;
        if (e.m_dwFlags & ASF_NOEDIT)
            e.m_dwFlags = e.m_fAnzahl == 0 ? (e.m_dwFlags | ASF_FIXED) : (e.m_dwFlags & ~ASF_FIXED);
        m_lines.push_back(e);
    }
    RemoveAll();
}

// --- Numbered functions

bool MmdIsArticleSetIn(MMDHANDLE article, MMDTABLE table)
{
    // A null table means the current set's table.
    if (!table)
        table = MmdArticleSetTable(MmdCurrentSet());
    return HasKey(table, article);
}

bool MmdIsArticleSet(MMDHANDLE article)
{
    return HasKey(MmdArticleSetTable(MmdCurrentSet()), article);
}

namespace {

// Expansion: items are taken from the head; a set item is replaced by its components (merged by AddArticle) and
// the walk starts again at the head, so nested sets are expanded too. A set that contains itself, directly or
// through other sets, would never end: such items are passed over like fixed ones.
void Expand(CArtikelSetList* list, MMDTABLE given, bool perItemSet)
{
    if (!list)
        return;
    // Cached per set article, so each circle test runs once per expansion. A set that reaches any
    // circle below it also counts as part of one.
    std::map<MMDHANDLE, bool> cyclic; // set article -> part of a circle
    std::function<bool(CMatTable*, MMDHANDLE, std::set<MMDHANDLE>&)> inCircle =
        [&](CMatTable* t, MMDHANDLE a, std::set<MMDHANDLE>& path) -> bool {
        if (path.count(a))
            return true;
        if (!t->HasKey(a))
            return false;
        path.insert(a);
        bool found = false;
        ForEachLine(t, a, [&](const SetLine& l, int) {
            if (!found && l.f1 && inCircle(t, l.f1, path))
                found = true;
        });
        path.erase(a);
        return found;
    };
    for (;;) {
        bool expanded = false;
        for (POSITION pos = list->GetHeadPosition(); pos && !expanded;) {
            POSITION here = pos;
            CArtikelSetItem* item = list->GetNext(pos);
            // Fixed items are never expanded.
            if (item->m_dwFlags & ASF_FIXED)
                continue;
            // Per item, the table is that of the set owning the handle; otherwise the given table,
            // or the current set's when none is given.
            MMDTABLE table = given;
            if (perItemSet)
                table = MmdArticleSetTable(CMatLibrary::Instance().SetOfHandle(item->m_hArtikel));
            else if (!table)
                table = MmdArticleSetTable(MmdCurrentSet());
            CMatTable* t = Keyed(table);
            if (!t || !t->HasKey(item->m_hArtikel))
                continue;
            auto known = cyclic.find(item->m_hArtikel);
            if (known == cyclic.end()) {
                std::set<MMDHANDLE> path;
                known = cyclic.emplace(item->m_hArtikel, inCircle(t, item->m_hArtikel, path)).first;
            }
            if (known->second)
                continue;
            // Components get the set's quantity times their line's, with the line's flags. For
            // example, 2 sets of 3 give 6.
            const float qty = item->m_fAnzahl;
            const MMDHANDLE setArticle = item->m_hArtikel;
            list->RemoveItemAt(here);
            ForEachLine(t, setArticle, [&](const SetLine& l, int) {
                if (l.f1)
                    list->AddArticle(qty * l.qty, l.f1, l.flags);
            });
            // The removal and additions changed the list, so the walk restarts at its head.
            expanded = true;
        }
        if (!expanded)
            return;
    }
}

} // namespace

void MmdExpandArticleSets(CArtikelSetList* list)
{
    Expand(list, nullptr, true);
}

void MmdExpandArticleSetsOf(CArtikelSetList* list, MMDTABLE table)
{
    Expand(list, table, false);
}

int MmdGetSetItemText(CArtikelSetList* list, CString& text)
{
    if (!list)
        return MMD_E_NOTABLE;
    // The set article's own text comes first. Failing that, the first line's component is tried;
    // with no readable line, the first error status is returned.
    int st = MmdGetShortText(text, list->m_hSetArticle);
    if (st == MMD_OK)
        return st;
    CMatTable* t = Keyed(list->m_pTable);
    SetLine first;
    if (!t || !ReadLine(t, list->m_hSetArticle, 0, first))
        return st;
    return MmdGetShortText(text, first.f1);
}

void MmdGetSetAlternatives(CDWordArray& out, CArtikelSetList* list, MMDHANDLE article)
{
    if (!list)
        return;
    CMatArtikelSet choice;
    // Level 0 with no positive second level is clamped to the table's lowest level, when levels
    // exist.
    choice.Build(list->m_pTable, 0, 0, 0);
    // out is only appended to, with every line of the article's group including the article
    // itself. Outside or unknown articles add nothing.
    if (const CMatArtikelSet::Group* g = choice.GroupOf(article))
        for (const CMatArtikelSetItem& l : g->lines)
            out.Add(l.m_hArtikel);
}

// --- Binding by number: the list's methods are called on the list object.
namespace {

void ListConstruct(void* memory)
{
    // Builds the list in storage the caller supplies.
    new (memory) CArtikelSetList();
}
void ListDestruct(CArtikelSetList* list)
{
    // Runs the destructor, deleting the items; the storage stays the caller's.
    list->~CArtikelSetList();
}
CArtikelSetList* ListAssign(CArtikelSetList* list, const CArtikelSetList* other)
{
    return &(*list = *other);
}
POSITION ListHead(CArtikelSetList* list)
{
    return list->GetHeadPosition();
}
CArtikelSetItem* ListNext(CArtikelSetList* list, POSITION* pos)
{
    // Returns the item at *pos and moves *pos to the next item, or to null after the last.
    return list->GetNext(*pos);
}
CArtikelSetItem* ListFind(CArtikelSetList* list, MMDHANDLE article)
{
    return list->FindArticle(article);
}
void ListRemoveAll(CArtikelSetList* list)
{
    list->RemoveAll();
}
void ListReset(CArtikelSetList* list)
{
    list->Reset();
}
void ListRemoveList(CArtikelSetList* list, const CArtikelSetList* other)
{
    list->RemoveList(*other);
}
CArtikelSetList* ListMerge(CArtikelSetList* list, const CArtikelSetList* other)
{
    return &list->Merge(*other);
}
CArtikelSetItem* ListAdd(CArtikelSetList* list, MMDHANDLE article, float quantity, int flag)
{
    return list->Add(article, quantity, flag);
}
CArtikelSetItem* ListAddArticle(CArtikelSetList* list, float quantity, MMDHANDLE article, DWORD flags)
{
    return list->AddArticle(quantity, article, flags);
}
void ListFilter(CArtikelSetList* list, MMDTABLE table)
{
    list->FilterByTable(table);
}
float ListTotal(CArtikelSetList* list)
{
    return list->GetTotalQuantity();
}
int ListMaxLevel(CArtikelSetList* list)
{
    return list->GetMaxLevel();
}
int ListMinLevel(CArtikelSetList* list)
{
    return list->GetMinLevel();
}
int ListFill(CArtikelSetList* list, MMDTABLE table)
{
    return list->FillFromTable(table);
}
int ListSetLevel(CArtikelSetList* list, int level)
{
    return list->SetLevel(level);
}
int ListChooseLevel(CArtikelSetList* list, float level)
{
    return list->ChooseLevel(level);
}
int ListMergeSet(CArtikelSetList* list, MMDHANDLE setArticle)
{
    return list->MergeSet(setArticle);
}
int ListRefresh(CArtikelSetList* list)
{
    return list->RefreshChoice();
}
int ListDropEmpty(CArtikelSetList* list)
{
    return list->DropEmpty();
}
int ListSetTable(CArtikelSetList* list, MMDTABLE table, MMDHANDLE setArticle)
{
    return list->SetTable(table, setArticle);
}
void ListCheckChoice(CArtikelSetList* list)
{
    list->CheckChoice();
}

} // namespace

MMD_REGISTER_ORDINAL(70, ListConstruct);
MMD_REGISTER_ORDINAL(71, ListDestruct);
MMD_REGISTER_ORDINAL(72, ListAssign);
MMD_REGISTER_ORDINAL(75, ListHead);
MMD_REGISTER_ORDINAL(76, ListNext);
MMD_REGISTER_ORDINAL(77, ListFind);
MMD_REGISTER_ORDINAL(79, ListRemoveAll);
MMD_REGISTER_ORDINAL(33, ListReset);
MMD_REGISTER_ORDINAL(64, ListRemoveList);
MMD_REGISTER_ORDINAL(88, ListMerge);
MMD_REGISTER_ORDINAL(97, ListAdd);
MMD_REGISTER_ORDINAL(99, ListAddArticle);
MMD_REGISTER_ORDINAL(96, ListFilter);
MMD_REGISTER_ORDINAL(118, ListTotal);
MMD_REGISTER_ORDINAL(157, ListMaxLevel);
MMD_REGISTER_ORDINAL(158, ListMinLevel);
MMD_REGISTER_ORDINAL(103, ListFill);
MMD_REGISTER_ORDINAL(26, ListSetLevel);
MMD_REGISTER_ORDINAL(85, ListChooseLevel);
MMD_REGISTER_ORDINAL(104, ListMergeSet);
MMD_REGISTER_ORDINAL(117, ListRefresh);
MMD_REGISTER_ORDINAL(105, ListDropEmpty);
MMD_REGISTER_ORDINAL(153, ListSetTable);
MMD_REGISTER_ORDINAL(119, ListCheckChoice);
MMD_REGISTER_ORDINAL(18, MmdIsArticleSet);
MMD_REGISTER_ORDINAL(206, MmdIsArticleSetIn);
MMD_REGISTER_ORDINAL(112, MmdExpandArticleSets);
MMD_REGISTER_ORDINAL(205, MmdExpandArticleSetsOf);
MMD_REGISTER_ORDINAL(179, MmdGetSetItemText);
MMD_REGISTER_ORDINAL(191, MmdGetSetAlternatives);
