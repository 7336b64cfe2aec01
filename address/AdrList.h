// CAdrList: the list of the addresses of the navigator's current node, filtered by what the user types into
// the fields under the columns; its buttons move through the list and create, copy and delete addresses.
#pragma once

#include "afxui/GridCtrl.h"

#include "address/AdrFormView.h"

class CAdrPM;

class CAdrList : public CAdrFormView
{
    DECLARE_DYNCREATE(CAdrList)
protected:
    CAdrList();

public:
    ~CAdrList() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void DoDataExchange(CDataExchange* pDX) override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;

    CGridCtrl& GetGrid() { return m_Grid; }
    // The text of the position field ("%ld / %ld").
    CString GetPositionText();
    // Enables the buttons by the command states, shows the position and selects the current row.
    void UpdateButtons();
    // Shows the manager's criteria in the filter fields and its list anew (after the search dialog changed them).
    void ShowCriteria();

protected:
    DECLARE_MESSAGE_MAP()
    void OnFirst();
    void OnPrev();
    void OnNext();
    void OnLast();
    void OnNew();
    void OnCopy();
    void OnDelete();
    // New, copy and delete as the address book allows them now (the function keys show it).
    void OnUpdateBookCommand(CCmdUI* pCmdUI);
    void OnFilterChange();
    void OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridRowChanged(NMHDR* pNMHDR, LRESULT* pResult);
    CAdrPM* PM();
    void RefreshRows();

    CGridCtrl m_Grid;
    COleVariant m_varPending;
    int m_nPendingColumn = -1;
    long m_nPendingRow = -1;
    int m_nFilling = 0;
};
