// CAdrEdit: the form in which the user edits the current address: its fields bound to the Address columns,
// and a grid of its employees that reads and writes the Employee rows through the manager's employee recordset.
#pragma once

#include "afxui/GridCtrl.h"

#include "address/AdrFormView.h"

class CAdrPM;

class CAdrEdit : public CAdrFormView
{
    DECLARE_DYNCREATE(CAdrEdit)
protected:
    CAdrEdit();

public:
    ~CAdrEdit() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    void EndCellInput() { m_Grid.EndCellInput(); }
    CGridCtrl& GetGrid() { return m_Grid; }

protected:
    DECLARE_MESSAGE_MAP()
    void CreateGuiObjects() override;
    void OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridNewRow(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridDeleteRow(NMHDR* pNMHDR, LRESULT* pResult);
    CAdrPM* PM();
    // Moves the employee recordset to the row; FALSE when there is no such row.
    BOOL MoveEmployee(long row);
    void ResetGridRows();
    void LockWithoutAddress(BOOL bNoAddress);

    CGridCtrl m_Grid;
};
