// The level functions of an article list without a dialog: a new level range for an expanded set (111) and a
// chosen level applied to a list of a structure set table (78).
#include <algorithm>

#include "material/store/ArtikelSet.h"
#include "material/store/MmdOrdinals.h"

int MmdSetLevelRange(CArtikelSetList* list, int low, int high)
{
    // Answers 0 when there is no list or the list has no table.
    if (list == nullptr || list->m_pTable == nullptr)
        return 0;
    // A list with total quantity 0 is rebuilt from scratch for the new range. This is the only
    // path that returns 1 and marks the list valid.
    if (list->GetTotalQuantity() == 0) {
        CMatArtikelSet fresh;
        fresh.Build(list->m_pTable, list->m_hSetArticle, low, high);
        list->RemoveAll();
        fresh.AppendTo(*list);
        list->m_nMinLevel = low;
        list->m_nMaxLevel = high;
        list->m_bValid = 1;
        return 1;
    }
    // Asking for the list's own range changes nothing.
    if (low == list->m_nMinLevel && high == list->m_nMaxLevel)
        return 0;
    // The user's choice in the old range (current lines, added articles) is carried into the new one.
    CMatArtikelSet before, after;
    before.Build(list->m_pTable, list->m_hSetArticle, list->m_nMinLevel, list->m_nMaxLevel);
    // Merging the caller's list into the old set captures the user's current lines and added
    // articles before the list is emptied.
    before.MergeCaller(*list);
    after.Build(list->m_pTable, list->m_hSetArticle, low, high);
    // Groups are matched by code. A current index the new group cannot hold falls back to 0: for
    // example, old.current 3 against a new group of 2 lines becomes 0. Groups that exist only in
    // the new range keep the line Build gave them.
    for (const CMatArtikelSet::Group& old : before.m_groups)
        for (CMatArtikelSet::Group& now : after.m_groups)
            if (now.code == old.code)
                now.current = old.current < static_cast<int>(now.lines.size()) ? old.current : 0;
    list->RemoveAll();
    after.AppendTo(*list);
    // Of the lines outside the groups, only those flagged ASF_NOTCHOSEN are added back.
    for (const CMatArtikelSetItem& line : before.m_outside)
        if (line.m_dwFlags & ASF_NOTCHOSEN)
            list->AddArticle(line.m_fAnzahl, line.m_hArtikel, line.m_dwFlags);
    list->m_nMinLevel = low;
    list->m_nMaxLevel = high;
    // The list now carries the new range, but the valid mark is cleared and 0 is returned.
    list->m_bValid = 0;
    return 0;
}

int MmdApplySetLevel(CArtikelSetList* list, float level)
{
    // Works only on a list whose table is a structure table; any other list answers 0 unchanged.
    if (list == nullptr || list->m_pTable == nullptr || MmdGetTableKind(list->m_pTable) != MK_STRUCT)
        return 0;
    CMatArtikelSet2 set;
    set.Build(list->m_pTable, list->m_hSetArticle, nullptr);
    std::vector<CMatArtikelSetItem*> entries;
    // The three parts of the set are flattened into pointers. Those pointers stay valid only while
    // set lives, which is the scope of this function.
    for (auto* part : {&set.m_groupList, &set.m_secondList, &set.m_lines})
        for (CMatArtikelSetItem& e : *part)
            entries.push_back(&e);
    // A linear search that returns the first entry for the article, or null when none has it.
    auto entryOf = [&entries](MMDHANDLE article) -> CMatArtikelSetItem* {
        for (CMatArtikelSetItem* e : entries)
            if (e->m_hArtikel == article)
                return e;
        return nullptr;
    };
    for (CArtikelSetItem* item : list->Items()) {
        CMatArtikelSetItem* entry = entryOf(item->m_hArtikel);
        // Items whose article is not in the set keep their flags and article unchanged.
        if (entry == nullptr)
            continue;
        item->m_dwFlags = entry->m_dwFlags;
        // The entry's variant for this level (same order number) takes the item's place.
        if (CMatArtikelSetItem* variant = set.EntryOfOrderAtLevel(entry, level); variant && variant != entry) {
            item->m_hArtikel = variant->m_hArtikel;
            item->m_hArtikel2 = variant->m_hArtikel;
            item->m_fAnzahl = variant->m_fAnzahl;
            item->m_dwFlags = variant->m_dwFlags;
        }
    }
    // Entries with level 0 apply at every level; others apply only at exactly this level. Only
    // entries whose article is not yet in the list are appended.
    for (CMatArtikelSetItem* e : entries)
        if ((e->m_fLevel == 0 || e->m_fLevel == level) && list->FindArticle(e->m_hArtikel) == nullptr)
            list->AddArticle(e->m_fAnzahl, e->m_hArtikel, e->m_dwFlags);
    // ASF_FIXED is cleared on every item, including the ones just appended.
    for (CArtikelSetItem* item : list->Items())
        item->m_dwFlags &= ~static_cast<DWORD>(ASF_FIXED);
    list->m_fLevel = level;
    return 0;
}

MMD_REGISTER_ORDINAL(111, MmdSetLevelRange);
MMD_REGISTER_ORDINAL(78, MmdApplySetLevel);
