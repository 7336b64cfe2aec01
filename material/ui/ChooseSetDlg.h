// The choice of one article set out of a group of sets, with its quantities and alternatives: a two-line list of
// the group's sets, the chosen set's lines in the basket's grid, its picture, and "Hinzufügen", "Löschen" and
// "Zurücksetzen" for the lines. CChooseSetDlg shows each set as a choice of a set (groups of alternatives for a
// level range); CChooseSetDlg2 in the variant form (variants chosen by one level, a caller's callback applied).
// A cancelled dialog leaves the caller's list as it was.
#pragma once

#include <vector>

#include "material/ui/BasketDlg.h"

class CChooseSetDlg : public CWarenkorbDlg
{
    DECLARE_DYNAMIC(CChooseSetDlg)
public:
    explicit CChooseSetDlg(CWnd* pParent = nullptr);
    ~CChooseSetDlg() override;

    // The caller's list (the dialog's result goes there); null: the dialog edits the sets themselves.
    MMDTABLE m_pGroupTable = nullptr; // the group of sets; null: found from the list or the parent table
    MMDTABLE m_pParentTable = nullptr;
    CString m_strGroupName;
    CString m_strFirstEntry;
    BOOL m_bHideButtons = FALSE;
    int m_nMinLevel = 0;
    int m_nMaxLevel = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    CDblListBox& Sets() { return m_SetList; }
    // The set tables listed (null for the first entry), in list order.
    const std::vector<MMDTABLE>& SetTables() const { return m_tables; }
    // The set table of the current entry, null for the first entry or none.
    MMDTABLE ChosenTable() const;
    // The working set of the chosen entry (CChooseSetDlg).
    const CMatArtikelSet* ChosenSet() const;

protected:
    DECLARE_MESSAGE_MAP()
    void SetUpColumns() override;
    void BuildWorkingCopy() override;
    void OnAdd() override;
    void OnSetChange();
    void OnReset();
    void EnableButtons();
    // Makes the entry's working set the one the grid shows.
    virtual void SwitchTo(int index);
    // Builds the working set of a set table; merges the caller's items when the list refers to it.
    virtual void BuildSet(size_t index, bool mergeCaller);
    virtual bool IsValid(size_t index) const;
    virtual void SetValid(size_t index, bool valid);
    virtual size_t SetCount() const { return m_sets.size(); }
    virtual void ResizeSets(size_t n) { m_sets.resize(n); }
    // Whether the caller's list stands for this set table.
    bool CallerRefersTo(MMDTABLE table) const;

    CDblListBox m_SetList;
    std::vector<MMDTABLE> m_tables;     // per entry; null for the first entry
    std::vector<CMatArtikelSet> m_sets; // per entry
    int m_nCurrent = -1;
    CArtikelSetList m_saved; // the caller's list as it was, for Cancel
};

class CChooseSetDlg2 : public CChooseSetDlg
{
    DECLARE_DYNAMIC(CChooseSetDlg2)
public:
    explicit CChooseSetDlg2(CWnd* pParent = nullptr);
    ~CChooseSetDlg2() override;

    float m_fLevel = 0;
    CMatArtikelSet2::LevelCallback m_pCallback = nullptr;

    const CMatArtikelSet2* ChosenSet2() const;
    CString RowText(int row) const override;

protected:
    void SwitchTo(int index) override;
    void BuildSet(size_t index, bool mergeCaller) override;
    bool IsValid(size_t index) const override;
    void SetValid(size_t index, bool valid) override;
    size_t SetCount() const override { return m_sets2.size(); }
    void ResizeSets(size_t n) override { m_sets2.resize(n); }
    int Rows() const override;
    CMatArtikelSetItem* Line(int row) override;
    void ChooseText(int row, const CString& text) override;
    void SetDefault(int row, bool on) override;
    bool RemoveLine(int row) override;
    CMatArtikelSetItem* AddLine(MMDHANDLE article) override;

private:
    CMatArtikelSet2* Current();
    std::vector<CMatArtikelSet2> m_sets2;
};

// --- Numbered entry functions
// One set of the group (the named table under parent; an empty name: the group of the list's set table); on OK
// the list holds the chosen set's choice [22].
int MmdChooseArticleSet(CArtikelSetList* list, MMDTABLE parent, LPCTSTR groupName, LPCTSTR title, int minLevel,
                        int maxLevel, BOOL hideButtons);
// The variant form at a level, the callback applied to every set's lines [115].
int MmdChooseArticleSet2(CArtikelSetList* list, MMDTABLE parent, LPCTSTR groupName, LPCTSTR title, LPCTSTR firstEntry,
                         float level, CMatArtikelSet2::LevelCallback callback, BOOL hideButtons);
// One set among the sets under the list's set table; on OK its handle becomes the list's set article [116].
int MmdChooseArticleSetOf(CArtikelSetList* list, LPCTSTR title, int minLevel, int maxLevel, BOOL hideButtons);
