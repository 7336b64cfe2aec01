// Article lists and article sets: the caller-owned list of articles with quantities (CArtikelSetList), the
// expansion of set articles into their components, and the two working forms of one set that the choice and
// basket dialogs edit: the choice of a set by groups of alternatives (CMatArtikelSet) and the variant form with
// its group list, second list and lines (CMatArtikelSet2).
//
// Set tables are Struct tables. In "ArtikelSetGruppen" a key is the set article and each record one component
// line (0 quantity, 1 component article, 2 item flags, 3 level, 4 order number, 5 line flags). In a set table of
// a set group a key is the article itself and its records give 0 quantity, 1 group code, 2 item flags, 3 level
// (Integer or Float), 4 order number, 5 line flags.
#pragma once

#include <vector>

#include "afx/CArray.h"
#include "afx/CList.h"
#include "afx/CString.h"
#include "afx/CTypedPtr.h"
#include "material/store/MmdInterface.h"

// Item flags.
enum ArtikelSetFlag : DWORD {
    ASF_DEFAULT = 0x1,          // default line (the "alternative" check box)
    ASF_NOEDIT = 0x4,           // quantity and alternative cannot be edited in the dialogs
    ASF_FIXED = 0x1000,         // never expanded or replaced; in the working forms: not part of the choice
    ASF_NOTCHOSEN = 0x20000,    // not part of the set's current choice (the user's additions)
    ASF_CHANGED = 0x40000,      // changed by the last choice (or by the user)
    ASF_VARIANT = 0x80000,      // a variant of a group
    ASF_OUTSIDEGROUPS = 0x100000 // in a set table: a line kept outside the groups (written for added articles)
};
// Line flags (field 5).
enum ArtikelSetLineFlag : DWORD {
    ASL_DEFAULT = 0x1,  // the default line of its group at its level
    ASL_OWNLEVEL = 0x2, // applies to its own level only
};

class CArtikelSetItem
{
public:
    CArtikelSetItem() = default;
    CArtikelSetItem(MMDHANDLE article, float quantity, DWORD flags)
        : m_hArtikel(article), m_hArtikel2(article), m_fAnzahl(quantity), m_dwFlags(flags)
    {
    }
    MMDHANDLE m_hArtikel = 0;
    MMDHANDLE m_hArtikel2 = 0; // equal to the article when created; the line of the set the item came from
    float m_fAnzahl = 0;
    DWORD m_dwFlags = 0;
};

// The caller-owned article list. Its items are owned by the list; positions are those of the base list.
class CArtikelSetList : public CTypedPtrList<CPtrList, CArtikelSetItem*>
{
public:
    CArtikelSetList();                                   // [70]
    virtual ~CArtikelSetList();                          // [71]
    CArtikelSetList(const CArtikelSetList& other);
    CArtikelSetList& operator=(const CArtikelSetList& other); // [72]
    // GetHeadPosition [75] and GetNext [76] are the base list's.

    CArtikelSetItem* FindArticle(MMDHANDLE article) const; // [77]
    void RemoveAll();                                      // [79]
    void Reset();                                          // [33] also clears table and set article
    void RemoveList(const CArtikelSetList& other);         // [64]
    CArtikelSetList& Merge(const CArtikelSetList& other);  // [88]
    CArtikelSetItem* Add(MMDHANDLE article, float quantity, int defaultFlag);  // [97]
    CArtikelSetItem* AddArticle(float quantity, MMDHANDLE article, DWORD flags); // [99]
    void FilterByTable(MMDTABLE table);                    // [96]
    float GetTotalQuantity() const;                        // [118]
    int GetMaxLevel() const;                               // [157] 0 without a table
    int GetMinLevel() const;                               // [158] INT_MAX when no line has a level

    int FillFromTable(MMDTABLE table);       // [103]
    int SetLevel(int level);                 // [26]
    int ChooseLevel(float level);            // [85]
    int MergeSet(MMDHANDLE setArticle);      // [104]
    int RefreshChoice();                     // [117]
    int DropEmpty();                         // [105]
    int SetTable(MMDTABLE table, MMDHANDLE setArticle); // [153]
    void CheckChoice();                      // [119]

    // Removes and frees the item at a position.
    void RemoveItemAt(POSITION pos);
    // The items in order (for callers and tests).
    std::vector<CArtikelSetItem*> Items() const;

    MMDTABLE m_pTable = nullptr;   // the set table the list was filled from
    MMDHANDLE m_hSetArticle = 0;   // the set article it stands for (0: a list of several sets)
    float m_fLevel = 0;            // the chosen level
    int m_nMinLevel = 0;
    int m_nMaxLevel = 0;
    DWORD m_dwLevelWords[2] = {0, 0}; // set by SetLevel; nothing here reads them
    int m_bValid = 1;

protected:
    void CopyFrom(const CArtikelSetList& other);
};

// One line of a working form.
struct CMatArtikelSetItem
{
    MMDHANDLE m_hArtikel = 0;
    MMDHANDLE m_hArtikel2 = 0;
    float m_fAnzahl = 0;
    float m_fLevel = 0;
    DWORD m_dwFlags = 0;
    int m_nOrder = 0;
    DWORD m_dwGroup = 0;
};

// The choice of a set while the user chooses: groups of alternative lines (each with its current line) and the
// lines outside any group (the user's additions among them).
class CMatArtikelSet
{
public:
    struct Group
    {
        std::vector<CMatArtikelSetItem> lines; // by order number
        int current = 0;                       // the line shown and taken
        DWORD code = 0;
    };

    // Builds the choice from a set table (every key), or from one set article's records of an "ArtikelSetGruppen"
    // table, for a level range. The level is clamped to the set's lowest and highest non-zero level; a second
    // level of 100 or more, or below the level, stands for the level itself. A line applies when its level is 0
    // or within the range; a line with line flag 0x2 only at its own level (with a second level of 100 or more,
    // the one of its order number with the highest level not above the chosen level). Lines of one group code
    // are alternatives; lines whose item flags hold 0x100000 stay outside the groups.
    void Build(MMDTABLE table, MMDHANDLE setArticle, int level, int level2);
    // Takes a caller's items in: an article not in the set is added outside the groups (with the caller's flags
    // and 0x20000); a different quantity is taken with the caller's flags and 0x40000; either clears the valid
    // mark; otherwise the default mark follows the caller. The current line of a group becomes the caller's.
    void MergeCaller(const CArtikelSetList& caller);
    // Adds an article outside the groups (quantity added when it is there already) and clears the valid mark.
    CMatArtikelSetItem* AddArticle(MMDHANDLE article, float quantity);
    // Row r: the groups first, then the lines outside them. Null beyond the rows.
    CMatArtikelSetItem* RowLine(int row);
    int RowCount() const { return static_cast<int>(m_groups.size() + m_outside.size()); }
    // Removes a row that is a line outside the groups; false for a group row.
    bool RemoveRow(int row);
    // The current line of every group, then the lines outside the groups, appended to a list (AddArticle).
    void AppendTo(CArtikelSetList& list) const;
    // The group that has a line of the article, or null.
    const Group* GroupOf(MMDHANDLE article) const;

    std::vector<Group> m_groups;
    std::vector<CMatArtikelSetItem> m_outside;
    MMDTABLE m_pTable = nullptr;
    MMDHANDLE m_hSetArticle = 0;
    int m_nLevel = 0;  // the chosen level after clamping
    int m_nLevel2 = 0; // the upper end of the range
    int m_bValid = 1;
};

// The variant form of a set: the group list (sorted by the low four bits of the group code), the second list
// (codes with only high bits), and the lines without group. Seen as an article list, its items are the lines
// without group while a level callback runs.
class CMatArtikelSet2 : public CArtikelSetList
{
public:
    using LevelCallback = void (*)(CArtikelSetList* list);

    // Reads the set of the list's set article, or every key of its table. The caller's items, when given, are
    // matched by article: a matched entry takes the item's quantity and default mark, and the item is taken out
    // of the caller's copy, so that what stays there is not part of the set.
    void Build(MMDTABLE table, MMDHANDLE setArticle, CArtikelSetList* callerCopy);

    void SetDefault(CMatArtikelSetItem* entry, bool on);
    int RowCount() const;
    // The row's text: for a list row the short texts of its entries after "|" each (two or more of them).
    void RowText(CString& text, int row) const;
    CMatArtikelSetItem* RowEntry(int row, int k);
    CMatArtikelSetItem* EntryOfArticle(MMDHANDLE article);
    CMatArtikelSetItem* EntryOfOrderAtLevel(const CMatArtikelSetItem* entry, float level);
    // Applies the chosen level (m_fLevel) and then runs the callback, when given, on the lines without group.
    void ApplyLevel(LevelCallback callback);

    std::vector<CMatArtikelSetItem> m_groupList;
    std::vector<CMatArtikelSetItem> m_secondList;
    std::vector<CMatArtikelSetItem> m_lines;
};

// --- Numbered functions on lists and sets
bool MmdIsArticleSet(MMDHANDLE article);                                   // [18]
bool MmdIsArticleSetIn(MMDHANDLE article, MMDTABLE table);                 // [206]
void MmdExpandArticleSets(CArtikelSetList* list);                          // [112]
void MmdExpandArticleSetsOf(CArtikelSetList* list, MMDTABLE table);        // [205]
int MmdGetSetItemText(CArtikelSetList* list, CString& text);              // [179]
void MmdGetSetAlternatives(CDWordArray& out, CArtikelSetList* list, MMDHANDLE article); // [191]

// The "ArtikelSetGruppen" table of a data set (cached in the set), or null.
MMDTABLE MmdArticleSetTable(CMatDatenSatz* set);
