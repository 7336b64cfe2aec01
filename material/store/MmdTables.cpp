// Numbered functions on tables: path lookup, creation, walking, deleting, texts and flags.
#include "material/store/MatDatenSatz.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdInterface.h"
#include "material/store/MmdOrdinals.h"

CMatDatenSatz* MmdCurrentSet()
{
    return CMatLibrary::Instance().Current();
}

// Besides returning the table's data set, this makes that set the library's current one. Most
// functions below call it both as their null test and to switch the set before working on the
// table.
CMatDatenSatz* MmdSelectTable(MMDTABLE table)
{
    if (!table)
        return nullptr;
    CMatLibrary::Instance().SelectDataSetOfHandle(table->m_hName);
    return table->m_pSet;
}

// Returns null for a null table and for a text table, so callers get a keyed table or nothing.
CMatTable* MmdKeyed(MMDTABLE table)
{
    return table && !table->IsTextTable() ? static_cast<CMatTable*>(table) : nullptr;
}

namespace {

// Looks one path below a start (none: the set's top-level tables); see MmdOpenTable.
MMDTABLE LookupPath(CMatDatenSatz* set, MMDTABLE start, const CString& path, int depth)
{
    // Depth counts nested alias expansions; past 16 the lookup gives up, which ends alias chains
    // that refer back to themselves. Components are separated by dots. The search starts at index
    // 1, so a leading dot stays in the first component.
    if (path.IsEmpty() || depth > 16)
        return nullptr;
    MMDTABLE result = start;
    bool lastMatched = false;
    int pos = 0;
    while (pos <= path.GetLength()) {
        // Example "a.b": the first pass finds the dot at 1 and takes "a", with pos becoming 2. The
        // second pass finds no dot and takes "b", with pos becoming 4, which ends the loop. "a."
        // ends with an empty last component.
        int dot = path.Find(u'.', pos > 0 ? pos : 1);
        CString component = dot < 0 ? path.Mid(pos) : path.Mid(pos, dot - pos);
        pos = dot < 0 ? path.GetLength() + 1 : dot + 1;
        lastMatched = false;
        bool aliasMatched = false;
        // Every alias with this name is applied in turn, each resolved from the result so far. A
        // failed expansion leaves result null, so the next component is searched among the
        // top-level tables.
        for (const auto& [name, target] : set->m_aliases) {
            if (name == component) {
                result = LookupPath(set, result, target, depth + 1);
                aliasMatched = true;
            }
        }
        if (aliasMatched) {
            lastMatched = result != nullptr;
            continue;
        }
        MMDTABLE found = nullptr;
        if (result) {
            result->EnsureRead();
            found = result->FindSubTable(component);
        } else {
            found = set->FindTopTable(component);
        }
        // A component that matches nothing leaves result where it was but clears lastMatched. So
        // only the last component decides between a table and null.
        if (found) {
            result = found;
            lastMatched = true;
        }
    }
    return lastMatched ? result : nullptr;
}

} // namespace

int MmdOpenTable(MMDTABLE& table, MMDTABLE parent, LPCTSTR pathText)
{
    // table is reset before anything can fail, so every error return leaves it null.
    table = nullptr;
    CMatLibrary& lib = CMatLibrary::Instance();
    if (parent && parent->IsTextTable())
        parent->EnsureRead();
    if (!lib.AnyLoaded())
        return MMD_E_NOTLOADED;
    CString path(pathText ? pathText : u"");
    int backslash = path.Find(u'\\');
    // A prefix "ID\" picks an active data set by its ID and resolves the rest of the path inside
    // it. A backslash at index 0 is not treated as a prefix.
    if (backslash > 0) {
        CString id = path.Left(backslash);
        CMatDatenSatz* found = nullptr;
        for (int i = 0; i < lib.SlotCount() && !found; ++i) {
            CMatDatenSatz* s = lib.SetAt(i);
            if (s && s->m_nActive > 0 && id == CString(s->m_szID))
                found = s;
        }
        if (!found)
            return MMD_E_NOTLOADED;
        if (found->m_bExcluded)
            return MMD_E_EXCLUDED;
        lib.MakeCurrent(found);
        path = path.Mid(backslash + 1);
    } else if (parent) {
        lib.SelectDataSetOfHandle(parent->m_hName);
    }
    CMatDatenSatz* set = lib.Current();
    if (!set)
        return MMD_E_NOTLOADED;
    set->EnsureLoaded();
    set->CheckFileChange();
    // The lookup starts from the parent, or from the set's top-level tables when there is no
    // parent.
    table = LookupPath(set, parent, path, 0);
    return table ? MMD_OK : MMD_E_NOTABLE;
}

DWORD MmdTestTableFlag1(MMDTABLE table)
{
    // Gives the MTF_STANDARD bit itself, not 1, and 0 for a null table.
    return MmdSelectTable(table) ? (table->m_dwFlags & MTF_STANDARD) : 0;
}

void MmdAddTableAlias(LPCTSTR name, LPCTSTR alias)
{
    // Aliases are appended and never replaced. With two aliases of the same name, LookupPath
    // applies both.
    if (CMatDatenSatz* set = MmdCurrentSet())
        set->m_aliases.emplace_back(CString(name ? name : u""), CString(alias ? alias : u""));
}

int MmdSetTableComment(MMDTABLE table, LPCTSTR text)
{
    // Returns 1 only when the comment actually changed. An unchanged text, a text table or write
    // protection gives 0, and nothing is marked modified.
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t)
        return 0;
    CString comment(text ? text : u"");
    if (t->m_strComment == comment)
        return 0;
    if (!t->m_pSet->CheckWriteProtect(true))
        return 0;
    t->m_pSet->NoteText(comment.View());
    t->m_strComment = comment;
    t->m_pSet->SetModified();
    return 1;
}

LPCTSTR MmdGetTableComment(MMDTABLE table)
{
    CMatTable* t = MmdKeyed(table);
    return MmdSelectTable(table) && t ? t->m_strComment.GetString() : nullptr;
}

bool MmdIsStructTable(MMDTABLE table)
{
    return MmdSelectTable(table) && table->m_nKind == MK_STRUCT;
}

const DWORD* MmdGetTableStruct(MMDTABLE table)
{
    CMatTable* t = MmdKeyed(table);
    // An empty structure answers null, the same as a null table or a text table.
    if (!MmdSelectTable(table) || !t || t->Struct().empty())
        return nullptr;
    return t->Struct().data();
}

int MmdGetTableKind(MMDTABLE table)
{
    // A null table reports MK_INTEGER.
    return MmdSelectTable(table) ? table->m_nKind : MK_INTEGER;
}

int MmdGetValueSize(MMDTABLE table)
{
    CMatTable* t = MmdKeyed(table);
    // Unlike its neighbours, this does not select the table's data set.
    return t ? t->m_nValuesPerKey : 0;
}

void MmdSetTableStruct(MMDTABLE table, const DWORD* definition)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t || !t->m_pSet->CheckWriteProtect(true))
        return;
    t->SetStruct(definition);
    t->m_pSet->SetModified();
}

MMDTABLE MmdCreateTable(MMDTABLE parent, LPCTSTR name, int kind, int valuesPerKey)
{
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set || !set->CheckWriteProtect(true))
        return nullptr;
    set->EnsureLoaded();
    // A parent from another data set is refused and null is returned.
    if (parent && parent->m_pSet != set)
        return nullptr; // a table belongs to the set it is listed in
    // String-line tables always get one value per key, whatever valuesPerKey says.
    return set->CreateTable(parent, CString(name ? name : u""), kind, kind == MK_STRLINE ? 1 : valuesPerKey);
}

namespace {
// Positions are index + 1, so index 0 is not confused with null, which means the end. Index 0
// becomes position 1.
MMDPOSITION ToPos(size_t i)
{
    return reinterpret_cast<MMDPOSITION>(i + 1);
}
size_t FromPos(MMDPOSITION p)
{
    return reinterpret_cast<size_t>(p) - 1;
}
// With a parent this selects the parent's set and reads its subtables. Without one it uses the
// current set's top-level tables, or null if no set is current or the set does not load.
std::vector<CMatTableBody*>* ListFor(MMDTABLE parent)
{
    if (parent) {
        MmdSelectTable(parent);
        parent->EnsureRead();
        return &parent->m_subTables;
    }
    CMatDatenSatz* set = MmdCurrentSet();
    if (!set || !set->EnsureLoaded())
        return nullptr;
    return &set->m_tables;
}
} // namespace

MMDPOSITION MmdGetFirstTablePosition(MMDTABLE parent)
{
    std::vector<CMatTableBody*>* list = ListFor(parent);
    return list && !list->empty() ? ToPos(0) : nullptr;
}

MMDTABLE MmdGetNextTable(MMDPOSITION& pos, MMDTABLE parent)
{
    std::vector<CMatTableBody*>* list = ListFor(parent);
    // A null position, a missing list or an index past the end (the list may have shrunk) ends the
    // walk with pos set to null.
    if (!pos || !list || FromPos(pos) >= list->size()) {
        pos = nullptr;
        return nullptr;
    }
    size_t i = FromPos(pos);
    // Example with two tables: position 1 returns [0] and pos becomes 2; position 2 returns [1]
    // and pos becomes null.
    pos = i + 1 < list->size() ? ToPos(i + 1) : nullptr;
    return (*list)[i];
}

// Ordinal 52 is ordinal 46 under another number.
MMDPOSITION MmdGetTableListHead(MMDTABLE parent)
{
    return MmdGetFirstTablePosition(parent);
}

// Ordinal 53 is ordinal 45 with the arguments swapped.
MMDTABLE MmdGetNextTableAt(MMDTABLE parent, MMDPOSITION& pos)
{
    return MmdGetNextTable(pos, parent);
}

int MmdDeleteTable(MMDTABLE table)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    if (!set->CheckWriteProtect(true))
        return MMD_E_READONLY;
    return set->DeleteTable(table) ? MMD_OK : MMD_E_NOTABLE;
}

int MmdGetTablePath(CString& path, MMDTABLE table)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    CString names;
    // Walking up the parents puts a dot before every name except the top one. For example, leaf
    // under sub under top gives "ID\top.sub.leaf", the form MmdOpenTable accepts.
    for (MMDTABLE t = table; t; t = t->m_pParent)
        names = t->m_pParent ? CString(u".") + t->GetName() + names : t->GetName() + names;
    path = CString(set->m_szID) + u"\\" + names;
    return MMD_OK;
}

int MmdGetTableTexts(CString& regStr, CString& text2, CString& text3, MMDTABLE table, bool** textPresent)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t)
        return MMD_E_NOTABLE;
    regStr = t->m_strRegStr;
    text2 = t->m_strText2;
    text3 = t->m_strText3;
    // textPresent receives the address of the table's own flag, not a copy of it.
    if (textPresent)
        *textPresent = &t->m_bTextPresent;
    return MMD_OK;
}

int MmdGetTableLink(MMDHANDLE& link, MMDTABLE table)
{
    CMatTable* t = MmdKeyed(table);
    if (!MmdSelectTable(table) || !t)
        return MMD_E_NOTABLE;
    if (!t->m_hLink)
        return MMD_E_NOLINK;
    link = t->m_hLink;
    return MMD_OK;
}

LPCTSTR MmdGetTableName(MMDTABLE table)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    return set ? set->HandleName(table->m_hName) : nullptr;
}

MMDHANDLE MmdGetHandleDataSet(MMDTABLE table)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    return set ? set->DataSetHandle() : 0;
}

int MmdSelectDataSetOfTable(MMDHANDLE& dataSet, MMDTABLE table)
{
    if (!table)
        return MMD_E_NOTABLE;
    return MmdSelectDataSet(dataSet, table->m_hName);
}

MMDHANDLE MmdGetTableHandle(MMDTABLE table)
{
    return MmdSelectTable(table) ? table->m_hName : 0;
}

MMDTABLE MmdGetParentTable(MMDTABLE table)
{
    return MmdSelectTable(table) ? table->m_pParent : nullptr;
}

int MmdRestoreTable(MMDTABLE table)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    if (!set->CheckWriteProtect(true))
        return MMD_E_READONLY;
    set->RestoreTable(table);
    return MMD_OK;
}

int MmdFindDefaultSubTable(MMDTABLE& sub, MMDTABLE table)
{
    sub = nullptr;
    if (!MmdSelectTable(table))
        return MMD_E_NOTABLE;
    table->EnsureRead();
    // The search order is: the subtable named by the table's link, then the first one flagged
    // MTF_DEFAULT, then the first subtable. The last choice still sets sub but returns
    // MMD_E_NOKEY; with no subtables sub stays null.
    if (CMatTable* t = MmdKeyed(table); t && t->m_hLink) {
        for (MMDTABLE s : table->m_subTables)
            if (s->m_hName == t->m_hLink) {
                sub = s;
                return MMD_OK;
            }
    }
    for (MMDTABLE s : table->m_subTables)
        if (s->m_dwFlags & MTF_DEFAULT) {
            sub = s;
            return MMD_OK;
        }
    sub = table->m_subTables.empty() ? nullptr : table->m_subTables.front();
    return MMD_E_NOKEY;
}

void MmdHideTable(MMDTABLE table)
{
    if (MmdSelectTable(table))
        table->m_dwFlags |= MTF_HIDDEN;
}

int MmdGetCount(MMDTABLE table, int subTables)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return 0;
    // A nonzero subTables counts subtables. Otherwise the keys are counted, after checking for a
    // changed file, and a text table gives 0.
    if (subTables) {
        table->EnsureRead();
        return static_cast<int>(table->m_subTables.size());
    }
    set->CheckFileChange();
    CMatTable* t = MmdKeyed(table);
    return t ? t->GetKeyCount() : 0;
}

int MmdRenameTable(MMDTABLE table, LPCTSTR name)
{
    CMatDatenSatz* set = MmdSelectTable(table);
    if (!set)
        return MMD_E_NOTABLE;
    if (!set->CheckWriteProtect(true))
        return MMD_E_READONLY;
    MMDHANDLE old = table->m_hName;
    // The new handle is created before the old one is dropped. If creation fails, MMD_E_LIMIT
    // comes back with the table's name unchanged.
    MMDHANDLE h = set->CreateHandle(CString(name ? name : u""));
    if (!h)
        return MMD_E_LIMIT;
    table->m_hName = h;
    if (CMatTable* t = MmdKeyed(table))
        t->m_strName = CString(name);
    set->DropName(old);
    set->SetModified();
    return MMD_OK;
}

bool MmdTestTableFlag2Clear(MMDTABLE table)
{
    return MmdSelectTable(table) && !(table->m_dwFlags & MTF_FLAG2);
}

DWORD MmdGetTableFlags(MMDTABLE table)
{
    return MmdSelectTable(table) ? table->m_dwFlags : 0;
}

void MmdSetTableFlags(MMDTABLE table, DWORD set, DWORD clear)
{
    CMatDatenSatz* ds = MmdSelectTable(table);
    if (!ds)
        return;
    // Set is applied before clear, so a bit in both ends up cleared. Example: flags 0101 with set
    // 0010 and clear 0100 gives 0011. The set is marked modified only when the flags change.
    DWORD flags = (table->m_dwFlags | set) & ~clear;
    if (flags != table->m_dwFlags) {
        table->m_dwFlags = flags;
        ds->SetModified();
    }
}

MMD_REGISTER_ORDINAL(3, MmdOpenTable);
MMD_REGISTER_ORDINAL(24, MmdTestTableFlag1);
MMD_REGISTER_ORDINAL(25, MmdAddTableAlias);
MMD_REGISTER_ORDINAL(28, MmdSetTableComment);
MMD_REGISTER_ORDINAL(29, MmdGetTableComment);
MMD_REGISTER_ORDINAL(34, MmdIsStructTable);
MMD_REGISTER_ORDINAL(40, MmdGetTableStruct);
MMD_REGISTER_ORDINAL(41, MmdGetTableKind);
MMD_REGISTER_ORDINAL(42, MmdGetValueSize);
MMD_REGISTER_ORDINAL(43, MmdSetTableStruct);
MMD_REGISTER_ORDINAL(44, MmdCreateTable);
MMD_REGISTER_ORDINAL(45, MmdGetNextTable);
MMD_REGISTER_ORDINAL(46, MmdGetFirstTablePosition);
MMD_REGISTER_ORDINAL(48, MmdDeleteTable);
MMD_REGISTER_ORDINAL(52, MmdGetTableListHead);
MMD_REGISTER_ORDINAL(53, MmdGetNextTableAt);
MMD_REGISTER_ORDINAL(67, MmdGetTablePath);
MMD_REGISTER_ORDINAL(73, MmdGetTableTexts);
MMD_REGISTER_ORDINAL(84, MmdGetTableLink);
MMD_REGISTER_ORDINAL(89, MmdGetTableName);
MMD_REGISTER_ORDINAL(90, MmdGetHandleDataSet);
MMD_REGISTER_ORDINAL(92, MmdSelectDataSetOfTable);
MMD_REGISTER_ORDINAL(93, MmdGetTableHandle);
// The same function answers both 93 and 165.
MMD_REGISTER_ORDINAL(165, MmdGetTableHandle);
MMD_REGISTER_ORDINAL(94, MmdGetParentTable);
MMD_REGISTER_ORDINAL(95, MmdRestoreTable);
MMD_REGISTER_ORDINAL(106, MmdFindDefaultSubTable);
MMD_REGISTER_ORDINAL(109, MmdHideTable);
MMD_REGISTER_ORDINAL(156, MmdGetCount);
MMD_REGISTER_ORDINAL(159, MmdRenameTable);
MMD_REGISTER_ORDINAL(164, MmdTestTableFlag2Clear);
MMD_REGISTER_ORDINAL(212, MmdGetTableFlags);
MMD_REGISTER_ORDINAL(213, MmdSetTableFlags);
