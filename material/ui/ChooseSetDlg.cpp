// The article set choice dialogs and their numbered functions (22, 115, 116).
#include "material/ui/ChooseSetDlg.h"

#include <algorithm>
#include <climits>
#include <map>

#include "afxui/CButton.h"
#include "material/store/MatLibrary.h"
#include "material/store/MmdOrdinals.h"
#include "material/ui/MatUiResources.h"

// Chooses one article set out of a group. BuildWorkingCopy lists the sets and builds a working set
// for each list entry. In CChooseSetDlg the grid edits the copy m_Set, which SwitchTo exchanges
// with the entry's slot in m_sets. CChooseSetDlg2 keeps m_sets2 and edits it in place through
// Current and the row overrides. OnOK stores the current copy and, without a caller's list, writes
// added lines into the set tables. With a list, the entry functions copy the choice into it
// afterwards; OnCancel restores the list from m_saved. The three entry functions are registered as
// ordinals 22, 115 and 116.
IMPLEMENT_DYNAMIC(CChooseSetDlg, CWarenkorbDlg)
IMPLEMENT_DYNAMIC(CChooseSetDlg2, CChooseSetDlg)

BEGIN_MESSAGE_MAP(CChooseSetDlg, CWarenkorbDlg)
ON_CONTROL(LBN_SELCHANGE, IDC_MAT_LIST, &CChooseSetDlg::OnSetChange)
ON_BN_CLICKED(IDC_MAT_RESET, &CChooseSetDlg::OnReset)
END_MESSAGE_MAP()

namespace {

CString WithLineBreak(CString text)
{
    // Ensures each entry of the two-line list has a second line: "A" becomes "A\n", while "A\nB"
    // is left unchanged.
    if (text.Find(u'\n') < 0)
        text += u"\n";
    return text;
}

// The sub-table of a group that a key names: by its handle, else by its name.
MMDTABLE SubTableOf(MMDTABLE group, MMDHANDLE key)
{
    // First compares the handles of the group's direct sub-tables. Then it opens a table by the
    // key's name and accepts it only if the group is its parent, so a table of the same name
    // elsewhere is rejected.
    MMDPOSITION pos = MmdGetFirstTablePosition(group);
    while (pos != nullptr)
        if (MMDTABLE t = MmdGetNextTable(pos, group); t != nullptr && MmdGetTableHandle(t) == key)
            return t;
    LPCTSTR name = MmdGetHandleName(key);
    MMDTABLE t = nullptr;
    if (name != nullptr && MmdOpenTable(t, group, name) == MMD_OK && MmdGetParentTable(t) == group)
        return t;
    return nullptr;
}

bool HasSubTables(MMDTABLE table)
{
    MMDPOSITION pos = MmdGetFirstTablePosition(table);
    // Only the first table is fetched: true when there is one.
    return pos != nullptr && MmdGetNextTable(pos, table) != nullptr;
}

CString ShortTextOf(MMDHANDLE article)
{
    CString text;
    MmdGetShortText(text, article);
    // Trimmed, so ChooseText's comparison ignores surrounding blanks.
    text.Trim();
    return text;
}

} // namespace

// ---- CChooseSetDlg ----

CChooseSetDlg::CChooseSetDlg(CWnd* pParent) : CWarenkorbDlg(pParent, IDD_MAT_CHOOSESET)
{
    m_strNoShortText = u"KEIN KURZTEXT: %s";
}

CChooseSetDlg::~CChooseSetDlg() = default;

BOOL CChooseSetDlg::OnInitDialog()
{
    return CWarenkorbDlg::OnInitDialog();
}

void CChooseSetDlg::SetUpColumns()
{
    // Widths in characters, at least as wide as the captions.
    m_Grid.AddColumn(GCK_DECIMAL, MatTr(u"Anz."), 6, GCO_EDITABLE | GCO_NUMERIC);
    m_Grid.AddColumn(GCK_TEXT, MatTr(u"Artikel Nr."), 11, GCO_READONLY);
    m_Grid.AddColumn(GCK_TEXT, MatTr(u"Artikeltext"), 20, GCO_EDITABLE | GCO_ELIDE);
    m_Grid.AddColumn(GCK_CHECK, MatTr(u"Alternativ"), 9, GCO_EDITABLE);
}

bool CChooseSetDlg::CallerRefersTo(MMDTABLE table) const
{
    // Matches the same table pointer, or a nonzero set article equal to the table's handle; a set
    // article of 0 never matches by handle.
    return m_pList != nullptr && table != nullptr &&
           (m_pList->m_pTable == table ||
            (m_pList->m_hSetArticle != 0 && m_pList->m_hSetArticle == MmdGetTableHandle(table)));
}

void CChooseSetDlg::BuildWorkingCopy()
{
    // Taken before anything changes, so OnCancel can restore the caller's list.
    if (m_pList != nullptr)
        m_saved = *m_pList;
    m_SetList.SubclassDlgItem(IDC_MAT_LIST, this);
    m_SetList.SetFixedHight(2);
    // The first entry takes index 0 with a null table and item data 0, so m_tables stays aligned
    // with the list indices.
    m_tables.clear();
    if (!m_strFirstEntry.IsEmpty()) {
        m_SetList.SetItemData(m_SetList.AddString(WithLineBreak(m_strFirstEntry)), 0);
        m_tables.push_back(nullptr);
    }
    // The group: given, else the parent of the list's set table, else the named table under the parent table
    // (a table without sub-tables is the one set).
    MMDTABLE group = m_pGroupTable;
    if (group == nullptr && m_pList != nullptr && m_pList->m_pTable != nullptr)
        group = MmdGetParentTable(m_pList->m_pTable);
    std::vector<std::pair<MMDHANDLE, MMDTABLE>> sets;
    if (group == nullptr && !m_strGroupName.IsEmpty()) {
        MMDTABLE named = nullptr;
        if (MmdOpenTable(named, m_pParentTable, m_strGroupName) == MMD_OK && named != nullptr) {
            if (HasSubTables(named))
                group = named;
            else
                sets.emplace_back(MmdGetTableHandle(named), named);
        }
    }
    if (m_bHideButtons)
        for (UINT id : {IDC_MAT_ADD, IDC_MAT_DELETE, IDC_MAT_RESET})
            if (CWnd* b = GetDlgItem(static_cast<int>(id)))
                b->ShowWindow(SW_HIDE);
    if (group != nullptr) {
        // The group's keys name its sets; an integer in field 1 gives each its place.
        const bool placed = MmdIsStructTable(group) && MmdGetStructFieldType(group, 1) == MK_INTEGER;
        std::multimap<int, std::pair<MMDHANDLE, MMDTABLE>> byPlace;
        MMDPOSITION pos = MmdGetFirstKeyPosition(group);
        int n = 0;
        while (pos != nullptr) {
            const MMDHANDLE key = MmdGetNextKey(group, pos);
            MMDTABLE t = key != 0 ? SubTableOf(group, key) : nullptr;
            // Sets whose table flags have bit 8 set are not listed.
            if (t == nullptr || (MmdGetTableFlags(t) & 8) != 0)
                continue;
            int place = n++;
            if (placed) {
                int value = 0;
                // With places, a read failure or a value of 0 or less drops the set. Places 3, 1,
                // 3 list as 1, 3, 3, and equal places keep their key order because a multimap
                // inserts equal keys after the existing ones.
                if (MmdGetInt(value, group, key, 0, 1) != MMD_OK || value <= 0)
                    continue; // no place: not listed
                place = value;
            }
            byPlace.emplace(place, std::make_pair(key, t));
        }
        for (const auto& [place, set] : byPlace)
            sets.push_back(set);
    }
    for (const auto& [key, table] : sets) {
        CString text;
        // CChooseSetDlg2 labels a set with its article's short text, the base class with the
        // group's text field 0; an empty label falls back to the table name.
        if (IsKindOf(RUNTIME_CLASS(CChooseSetDlg2))) {
            MmdGetShortText(text, key);
        } else {
            LPCTSTR described = nullptr;
            if (group != nullptr && MmdGetTextPointer(described, group, key, 0, 0) == MMD_OK && described != nullptr)
                text = described;
        }
        if (text.IsEmpty())
            text = MmdGetTableName(table);
        m_SetList.SetItemData(m_SetList.AddString(WithLineBreak(text)), MmdGetTableHandle(table));
        m_tables.push_back(table);
    }
    // Virtual, so CChooseSetDlg2 sizes m_sets2 instead. Current and ChosenSet2 rely on this size
    // matching m_tables.
    ResizeSets(m_tables.size());
    int selected = -1;
    // Every set the caller's list refers to is built with the caller's items merged, but only the
    // first of them is selected.
    for (size_t i = 0; i < m_tables.size(); ++i) {
        if (m_tables[i] == nullptr)
            continue;
        const bool caller = CallerRefersTo(m_tables[i]);
        BuildSet(i, caller);
        if (caller && selected < 0)
            selected = static_cast<int>(i);
    }
    // Else the group's default set, which the caller's list then stands for; else the first entry.
    if (selected < 0 && group != nullptr) {
        MMDHANDLE link = 0;
        // The loop does not stop, so if several entries matched the link, the last one is selected
        // and becomes the list's table.
        if (MmdGetTableLink(link, group) == MMD_OK && link != 0)
            for (size_t i = 0; i < m_tables.size(); ++i)
                if (m_tables[i] != nullptr && MmdGetTableHandle(m_tables[i]) == link) {
                    selected = static_cast<int>(i);
                    if (m_pList != nullptr)
                        m_pList->m_pTable = m_tables[i];
                }
    }
    if (selected < 0 && !m_strFirstEntry.IsEmpty())
        selected = 0;
    if (selected >= 0)
        m_SetList.SetCurSel(selected);
    // May be -1. The grid then shows an empty set, and ChosenTable being null disables
    // "Hinzufügen" and "Zurücksetzen".
    SwitchTo(selected);
    if (!m_strTitle.IsEmpty())
        SetWindowText(m_strTitle);
}

void CChooseSetDlg::BuildSet(size_t index, bool mergeCaller)
{
    CMatArtikelSet& set = m_sets[index];
    // Reset to a fresh set, so a rebuild (also from OnReset) drops earlier lines.
    set = CMatArtikelSet();
    set.Build(m_tables[index], 0, m_nMinLevel, m_nMaxLevel);
    if (mergeCaller && m_pList != nullptr) {
        // The caller's validity is taken before its items are merged in.
        set.m_bValid = m_pList->m_bValid;
        set.MergeCaller(*m_pList);
    }
}

bool CChooseSetDlg::IsValid(size_t index) const
{
    // The current entry's state lives in m_Set; its slot in m_sets is stale until the next switch
    // or OnOK.
    if (static_cast<int>(index) == m_nCurrent)
        return m_Set.m_bValid != 0;
    return index < m_sets.size() && m_sets[index].m_bValid != 0;
}

void CChooseSetDlg::SetValid(size_t index, bool valid)
{
    // Both are updated, so the flag survives the write-back SwitchTo makes from m_Set.
    if (static_cast<int>(index) == m_nCurrent)
        m_Set.m_bValid = valid ? 1 : 0;
    if (index < m_sets.size())
        m_sets[index].m_bValid = valid ? 1 : 0;
}

void CChooseSetDlg::SwitchTo(int index)
{
    // The grid works on m_Set: the entry's working set is taken there and given back on the next switch.
    if (m_nCurrent >= 0 && static_cast<size_t>(m_nCurrent) < m_sets.size())
        m_sets[static_cast<size_t>(m_nCurrent)] = m_Set;
    m_nCurrent = index;
    m_Set = index >= 0 && static_cast<size_t>(index) < m_sets.size() ? m_sets[static_cast<size_t>(index)]
                                                                     : CMatArtikelSet();
    Refresh();
    if (MMDTABLE table = ChosenTable())
        m_strShown = MatShowArticlePicture(m_Picture, MmdGetTableHandle(table), m_strShown);
    EnableButtons();
}

void CChooseSetDlg::EnableButtons()
{
    const bool set = ChosenTable() != nullptr;
    if (CWnd* add = GetDlgItem(static_cast<int>(IDC_MAT_ADD)))
        add->EnableWindow(set);
    if (CWnd* reset = GetDlgItem(static_cast<int>(IDC_MAT_RESET)))
        reset->EnableWindow(set && !IsValid(static_cast<size_t>(m_nCurrent)));
    RowSelected(m_Grid.GetCurrentRow());
}

MMDTABLE CChooseSetDlg::ChosenTable() const
{
    return m_nCurrent >= 0 && static_cast<size_t>(m_nCurrent) < m_tables.size()
               ? m_tables[static_cast<size_t>(m_nCurrent)]
               : nullptr;
}

const CMatArtikelSet* CChooseSetDlg::ChosenSet() const
{
    // Points at the working copy, which can differ from the entry's slot in m_sets.
    return ChosenTable() != nullptr ? &m_Set : nullptr;
}

void CChooseSetDlg::OnSetChange()
{
    const int sel = m_SetList.GetCurSel();
    // Reselecting the current entry does nothing, which avoids storing and reloading m_Set; LB_ERR
    // means no selection.
    if (sel != LB_ERR && sel != m_nCurrent)
        SwitchTo(sel);
}

void CChooseSetDlg::OnAdd()
{
    MMDTABLE table = ChosenTable();
    if (table == nullptr)
        return;
    MMDHANDLE article = 0;
    // Only a confirmed, nonzero article is added; it marks the set as changed, which enables
    // "Zurücksetzen".
    if (MmdSearchArticle(article, MatTr(u"Artikelauswahl"), table) == IDOK && article != 0) {
        AddArticle(article);
        SetValid(static_cast<size_t>(m_nCurrent), false);
        EnableButtons();
    }
}

void CChooseSetDlg::OnReset()
{
    if (ChosenTable() == nullptr)
        return;
    const auto index = static_cast<size_t>(m_nCurrent);
    // Rebuilt without merging, so the caller's items drop out of this set, which then counts as
    // unchanged.
    BuildSet(index, false);
    SetValid(index, true);
    // The base grid works on m_Set, so it is reloaded from the rebuilt slot; CChooseSetDlg2 edits
    // m_sets2 directly.
    if (!IsKindOf(RUNTIME_CLASS(CChooseSetDlg2)))
        m_Set = m_sets[index];
    Refresh();
    if (CWnd* reset = GetDlgItem(static_cast<int>(IDC_MAT_RESET)))
        reset->EnableWindow(FALSE);
    if (CWnd* del = GetDlgItem(static_cast<int>(IDC_MAT_DELETE)))
        del->EnableWindow(FALSE);
}

void CChooseSetDlg::OnOK()
{
    // Commits a cell still being edited before the copy is stored.
    m_Grid.EndCellInput();
    if (m_nCurrent >= 0 && static_cast<size_t>(m_nCurrent) < m_sets.size())
        m_sets[static_cast<size_t>(m_nCurrent)] = m_Set;
    if (m_pList == nullptr) {
        // The dialog edits the sets themselves: the articles added to each set are written into its table.
        for (size_t i = 0; i < m_tables.size() && i < m_sets.size(); ++i) {
            MMDTABLE table = m_tables[i];
            if (table == nullptr)
                continue;
            for (const CMatArtikelSetItem& line : m_sets[i].m_outside) {
                // Only ASF_NOTCHOSEN lines of m_outside are written. Each key gets its quantity in
                // field 0 and its flags plus ASF_OUTSIDEGROUPS in field 2; fields 1 and 3 to 5 are
                // set to 0.
                if ((line.m_dwFlags & ASF_NOTCHOSEN) == 0)
                    continue;
                MmdAddKey(table, line.m_hArtikel);
                MmdSetFloat(line.m_fAnzahl, table, line.m_hArtikel, 0, 0);
                MmdSetValue(0, table, line.m_hArtikel, 0, 1);
                MmdSetValue(line.m_dwFlags | ASF_OUTSIDEGROUPS, table, line.m_hArtikel, 0, 2);
                for (int field = 3; field <= 5; ++field)
                    MmdSetValue(0, table, line.m_hArtikel, 0, field);
            }
        }
    }
    // With a caller's list the entry function takes the chosen set over.
    EndDialog(IDOK);
}

void CChooseSetDlg::OnCancel()
{
    // Undoes what BuildWorkingCopy and the merging changed in the caller's list.
    if (m_pList != nullptr)
        *m_pList = m_saved;
    EndDialog(IDCANCEL);
}

// ---- CChooseSetDlg2 ----

CChooseSetDlg2::CChooseSetDlg2(CWnd* pParent) : CChooseSetDlg(pParent) {}

CChooseSetDlg2::~CChooseSetDlg2() = default;

CMatArtikelSet2* CChooseSetDlg2::Current()
{
    // ChosenTable checks m_nCurrent against m_tables; ResizeSets gave m_sets2 the same size.
    return ChosenTable() != nullptr ? &m_sets2[static_cast<size_t>(m_nCurrent)] : nullptr;
}

const CMatArtikelSet2* CChooseSetDlg2::ChosenSet2() const
{
    return ChosenTable() != nullptr ? &m_sets2[static_cast<size_t>(m_nCurrent)] : nullptr;
}

void CChooseSetDlg2::BuildSet(size_t index, bool mergeCaller)
{
    CMatArtikelSet2& set = m_sets2[index];
    set = CMatArtikelSet2();
    // A copy of the caller's items: what the set does not take stays there and is added to the set.
    CArtikelSetList rest;
    if (mergeCaller && m_pList != nullptr)
        rest = *m_pList;
    set.Build(m_tables[index], 0, mergeCaller && m_pList != nullptr ? &rest : nullptr);
    // A set that cannot take the caller's items cleanly makes the caller's list invalid too.
    if (mergeCaller && m_pList != nullptr && !set.m_bValid)
        m_pList->m_bValid = 0;
    for (CArtikelSetItem* item : rest.Items()) {
        CMatArtikelSetItem line;
        line.m_hArtikel = item->m_hArtikel;
        // A missing second handle falls back to the article itself.
        line.m_hArtikel2 = item->m_hArtikel2 != 0 ? item->m_hArtikel2 : item->m_hArtikel;
        line.m_fAnzahl = item->m_fAnzahl;
        // Leftovers are flagged ASF_NOTCHOSEN, which RemoveLine requires, so only they can be
        // deleted. Each one marks both the set and the caller's list invalid.
        line.m_dwFlags = item->m_dwFlags | ASF_NOTCHOSEN;
        set.m_lines.push_back(line);
        set.m_bValid = 0;
        m_pList->m_bValid = 0;
    }
    // A given level wins. Otherwise the set's minimum level is used, and INT_MAX, the value for
    // none, becomes 0.
    int level = m_fLevel != 0 ? 0 : set.GetMinLevel();
    set.m_fLevel = m_fLevel != 0 ? m_fLevel : (level == INT_MAX ? 0.0F : static_cast<float>(level));
    set.ApplyLevel(m_pCallback);
    // Lines of quantity 0 go to the end, in their order.
    std::stable_partition(set.m_lines.begin(), set.m_lines.end(),
                          [](const CMatArtikelSetItem& l) { return l.m_fAnzahl != 0; });
}

bool CChooseSetDlg2::IsValid(size_t index) const
{
    return index < m_sets2.size() && m_sets2[index].m_bValid != 0;
}

void CChooseSetDlg2::SetValid(size_t index, bool valid)
{
    if (index < m_sets2.size())
        m_sets2[index].m_bValid = valid ? 1 : 0;
}

void CChooseSetDlg2::SwitchTo(int index)
{
    // Nothing is copied: Rows, Line and RowText read m_sets2 through the current index.
    m_nCurrent = index;
    Refresh();
    if (MMDTABLE table = ChosenTable())
        m_strShown = MatShowArticlePicture(m_Picture, MmdGetTableHandle(table), m_strShown);
    EnableButtons();
}

int CChooseSetDlg2::Rows() const
{
    const CMatArtikelSet2* set = ChosenSet2();
    return set != nullptr ? set->RowCount() : 0;
}

CMatArtikelSetItem* CChooseSetDlg2::Line(int row)
{
    CMatArtikelSet2* set = Current();
    return set != nullptr ? set->RowEntry(row, 0) : nullptr;
}

CString CChooseSetDlg2::RowText(int row) const
{
    const CMatArtikelSet2* set = ChosenSet2();
    if (set == nullptr)
        return CString();
    CString text;
    set->RowText(text, row);
    // An empty text, or one starting with '|', gets the line's text prepended: "|x" becomes
    // LineText(article) + "|x".
    if (text.IsEmpty() || text[0] == u'|') {
        const CMatArtikelSetItem* line = const_cast<CChooseSetDlg2*>(this)->Line(row);
        if (line != nullptr)
            text = LineText(line->m_hArtikel) + text;
    }
    return text;
}

void CChooseSetDlg2::ChooseText(int row, const CString& text)
{
    CMatArtikelSet2* set = Current();
    if (set == nullptr)
        return;
    // The list of the row (the group list, then the second list); a line row has no choice.
    std::vector<CMatArtikelSetItem>* list = nullptr;
    bool byLevel = false;
    int r = row;
    // Row mapping: with a group list, row 0 is that list and row 1 the second list; without one,
    // row 0 is the second list. Any other row is a line and returns here.
    if (!set->m_groupList.empty() && r-- == 0) {
        list = &set->m_groupList;
        byLevel = true;
    } else if (!set->m_secondList.empty() && r == 0) {
        list = &set->m_secondList;
    }
    if (list == nullptr)
        return;
    CMatArtikelSetItem* chosen = nullptr;
    // The first entry whose trimmed short text equals the choice wins. Group-list entries qualify
    // only at level 0 or at the set's level.
    for (CMatArtikelSetItem& e : *list)
        if (chosen == nullptr && (!byLevel || e.m_fLevel == 0 || e.m_fLevel == set->m_fLevel) &&
            ShortTextOf(e.m_hArtikel) == text)
            chosen = &e;
    if (chosen == nullptr)
        return;
    const CMatArtikelSetItem* before = set->RowEntry(row, 0);
    // The row's current quantity carries over to the newly chosen entry.
    const float quantity = before != nullptr ? before->m_fAnzahl : chosen->m_fAnzahl;
    for (CMatArtikelSetItem& e : *list) {
        // Only the chosen entry is left unfixed. In the group list every variant also takes the
        // quantity, so switching variants keeps the count.
        if (&e == chosen)
            e.m_dwFlags &= ~ASF_FIXED;
        else
            e.m_dwFlags |= ASF_FIXED;
        if (byLevel)
            e.m_fAnzahl = quantity;
    }
}

void CChooseSetDlg2::SetDefault(int row, bool on)
{
    if (CMatArtikelSet2* set = Current())
        set->SetDefault(set->RowEntry(row, 0), on);
}

bool CChooseSetDlg2::RemoveLine(int row)
{
    CMatArtikelSet2* set = Current();
    CMatArtikelSetItem* line = set != nullptr ? set->RowEntry(row, 0) : nullptr;
    // Lines without ASF_NOTCHOSEN cannot be removed; false tells the caller nothing changed.
    if (line == nullptr || (line->m_dwFlags & ASF_NOTCHOSEN) == 0)
        return false;
    for (auto it = set->m_lines.begin(); it != set->m_lines.end(); ++it)
        if (&*it == line) {
            set->m_lines.erase(it);
            return true;
        }
    return false;
}

CMatArtikelSetItem* CChooseSetDlg2::AddLine(MMDHANDLE article)
{
    CMatArtikelSet2* set = Current();
    if (set == nullptr)
        return nullptr;
    // Any addition marks the set as changed.
    set->m_bValid = 0;
    for (CMatArtikelSetItem& l : set->m_lines)
        if (l.m_hArtikel == article && !(l.m_dwFlags & ASF_FIXED)) {
            l.m_fAnzahl += 1;
            return &l;
        }
    CMatArtikelSetItem line;
    line.m_hArtikel = line.m_hArtikel2 = article;
    line.m_fAnzahl = 1;
    set->m_lines.push_back(line);
    return &set->m_lines.back();
}

// ---- numbered functions ----

namespace {

// A set-group name left empty names the group of the list's set table (or, for 116, that table itself).
CString GroupNameOf(LPCTSTR name, MMDTABLE table)
{
    CString path(name != nullptr ? name : u"");
    // An empty name falls back to the table's path; a null table leaves it empty.
    if (path.IsEmpty() && table != nullptr)
        MmdGetTablePath(path, table);
    return path;
}

void TakeChoice(CArtikelSetList* list, const CChooseSetDlg& dlg)
{
    // Emptied first. With no chosen set (first entry or none) the list is left with no table.
    list->RemoveAll();
    const CMatArtikelSet* set = dlg.ChosenSet();
    if (set == nullptr) {
        list->m_pTable = nullptr;
        return;
    }
    list->m_pTable = set->m_pTable;
    list->m_hSetArticle = set->m_hSetArticle;
    set->AppendTo(*list);
    list->m_bValid = set->m_bValid;
    // A list without a level range gets both bounds from its level, truncated: 2.7 gives 2 and 2.
    if (list->m_nMinLevel == 0)
        list->m_nMinLevel = list->m_nMaxLevel = static_cast<int>(list->m_fLevel);
}

} // namespace

int MmdChooseArticleSet(CArtikelSetList* list, MMDTABLE parent, LPCTSTR groupName, LPCTSTR title, int minLevel,
                        int maxLevel, BOOL hideButtons)
{
    CChooseSetDlg dlg;
    dlg.m_pList = list;
    dlg.m_pParentTable = parent;
    MMDTABLE listTable = list != nullptr ? list->m_pTable : nullptr;
    // Without a name, the group is the parent of the list's set table.
    dlg.m_strGroupName = GroupNameOf(groupName, listTable != nullptr ? MmdGetParentTable(listTable) : nullptr);
    dlg.m_strTitle = title != nullptr ? title : u"";
    dlg.m_nMinLevel = minLevel;
    dlg.m_nMaxLevel = maxLevel;
    dlg.m_bHideButtons = hideButtons;
    const int r = static_cast<int>(dlg.DoModal());
    if (r == IDOK && list != nullptr)
        TakeChoice(list, dlg);
    return r;
}

int MmdChooseArticleSetOf(CArtikelSetList* list, LPCTSTR title, int minLevel, int maxLevel, BOOL hideButtons)
{
    CChooseSetDlg dlg;
    dlg.m_pList = list;
    MMDTABLE group = list != nullptr ? list->m_pTable : nullptr;
    // The list's own table is the group, so its sub-tables are the sets offered.
    dlg.m_pGroupTable = group;
    dlg.m_pParentTable = group;
    dlg.m_strGroupName = GroupNameOf(nullptr, group);
    dlg.m_strTitle = title != nullptr ? title : u"";
    dlg.m_nMinLevel = minLevel;
    dlg.m_nMaxLevel = maxLevel;
    dlg.m_bHideButtons = hideButtons;
    const int r = static_cast<int>(dlg.DoModal());
    if (r == IDOK && list != nullptr) {
        // The list keeps its table (the group); the chosen set's handle becomes its set article.
        TakeChoice(list, dlg);
        if (MMDTABLE chosen = dlg.ChosenTable()) {
            // TakeChoice set the table to the chosen set, or to null; both branches restore the
            // group. Only a chosen set also gets its handle as set article.
            list->m_pTable = group;
            list->m_hSetArticle = MmdGetTableHandle(chosen);
        } else {
            list->m_pTable = group;
        }
    }
    return r;
}

int MmdChooseArticleSet2(CArtikelSetList* list, MMDTABLE parent, LPCTSTR groupName, LPCTSTR title, LPCTSTR firstEntry,
                         float level, CMatArtikelSet2::LevelCallback callback, BOOL hideButtons)
{
    CChooseSetDlg2 dlg;
    dlg.m_pList = list;
    dlg.m_pParentTable = parent;
    MMDTABLE listTable = list != nullptr ? list->m_pTable : nullptr;
    dlg.m_strGroupName = GroupNameOf(groupName, listTable != nullptr ? MmdGetParentTable(listTable) : nullptr);
    dlg.m_strTitle = title != nullptr ? title : u"";
    dlg.m_strFirstEntry = firstEntry != nullptr ? firstEntry : u"";
    dlg.m_fLevel = level;
    dlg.m_pCallback = callback;
    dlg.m_bHideButtons = hideButtons;
    const int r = static_cast<int>(dlg.DoModal());
    // After a cancel the dialog has already restored the list from m_saved.
    if (r != IDOK || list == nullptr)
        return r;
    list->RemoveAll();
    const CMatArtikelSet2* set = dlg.ChosenSet2();
    if (set == nullptr) {
        list->m_pTable = nullptr;
        return r;
    }
    // The chosen variant of the group list, and the chosen entries of the other two lists.
    for (const CMatArtikelSetItem& e : set->m_groupList)
        if ((e.m_dwFlags & (ASF_VARIANT | ASF_FIXED)) == ASF_VARIANT)
            list->AddArticle(e.m_fAnzahl, e.m_hArtikel, e.m_dwFlags);
    for (const auto* lines : {&set->m_secondList, &set->m_lines})
        for (const CMatArtikelSetItem& e : *lines)
            if (!(e.m_dwFlags & ASF_FIXED))
                list->AddArticle(e.m_fAnzahl, e.m_hArtikel, e.m_dwFlags);
    list->m_fLevel = set->m_fLevel;
    list->m_pTable = set->m_pTable;
    list->m_bValid = set->m_bValid;
    return r;
}

MMD_REGISTER_ORDINAL(22, MmdChooseArticleSet);
MMD_REGISTER_ORDINAL(115, MmdChooseArticleSet2);
MMD_REGISTER_ORDINAL(116, MmdChooseArticleSetOf);
