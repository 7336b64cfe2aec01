// CDlgProjektManager: the dialog "Projekt-Manager", in which the user finds LV files by project and address data
// and opens one. It sets the criteria of the project search, starts and stops it, and shows the results in a list
// that fills while the search runs; the list sorts by a column when its header is clicked (again: the other way).
// The dialog ends with OK and the chosen file, which the program then opens.
#pragma once

#include "afxui/GridCtrl.h"
#include "hollix/ui/DialogExt.h"
#include "lv/projects/ProjectSearchIndex.h"
#include "lv/projects/ProjectSearchThreads.h"

class CDlgProjektManager : public CDialogExt
{
    DECLARE_DYNAMIC(CDlgProjektManager)
public:
    enum { ColFile, ColProject, ColNumber, ColOffer, ColDate, ColNet, ColBuilder, ColCustNo, ColZip, ColCity,
           ColReferee, ColCount };

    explicit CDlgProjektManager(CWnd* parent = nullptr);
    ~CDlgProjektManager() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // The file to open (full path) after the dialog ended with OK.
    CString GetChosenFile() const { return m_strChosenFile; }
    CGridCtrl& GetGrid() { return m_Grid; }
    CString GetStatusText() const { return m_strStatus; }

    void OnSearch();
    void OnOpenSelected();
    void OnBrowseFolder();
    void OnGridColumnClick(int column);
    void OnGridRowActivate();
    // The text a result shows in a column (the number column as its text).
    static CString CellText(const tSearchData& result, int column, const CString& searchFolder);
    // The order of two results by the column clicked last (ascending; descending negates it).
    static int CompareSearchResults(const tSearchData& a, const tSearchData& b, int column);
    // The sort state kept for the program's run; tests start over.
    static void ResetSortState();

    // The search's messages reach the dialog on the user-interface thread.
    static constexpr UINT WM_SEARCH_PROGRESS = WM_PROJECTSEARCH_PROGRESS;
    static constexpr UINT WM_CHECK_FILE = WM_PROJECTSEARCH_CHECKFILE;

protected:
    DECLARE_MESSAGE_MAP()
    LRESULT OnSearchProgress(WPARAM, LPARAM);
    LRESULT OnCheckFile(WPARAM, LPARAM lParam);
    void OnGridGetCellData(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridDblClick(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridHeaderClick(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSize(UINT nType, int cx, int cy);
    void OnDestroy() override;

    void ControlsToCriteria();
    void CriteriaToControls();
    void RefreshList();
    void ShowMessage(const CString& text);
    void ShowList();
    void SetStatus(const CString& text);
    void Layout();
    CString RegistryKey() const;

    CString m_strChosenFile;
    CGridCtrl m_Grid;
    tSearchData m_Criteria;
    CString m_strStatus;
    int m_nSubfolders = 1;
    int m_nMinWidth = 0;
    int m_nMinHeight = 0;
};
