// CPSBieterDlg: the dialog "LV - Bieter", in which the user manages the bidders of the open LV: adds them from
// the address book or blank, deletes them, marks them active and printed, chooses the current bidder and writes
// the current bidder's prices back into the LV. Everything runs in one transaction of the LV document: OK keeps
// it, Cancel undoes it (the LV stays as it was).
#pragma once

#include "afx/CArray.h"
#include "afxui/GridCtrl.h"
#include "exchange/model/PsTenderer.h"
#include "hollix/ui/DialogExt.h"

class CLVPersistanceManager;

class CPSBieterDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CPSBieterDlg)
public:
    // Columns of the bidder list.
    enum { ColName = 0, ColActive = 1, ColPrint = 2, ColCurrent = 3 };

    CPSBieterDlg(CLVPersistanceManager* pm, CWnd* parent = nullptr);
    ~CPSBieterDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The bidders shown, in name order.
    const CArray<CPsTenderer>& GetTenderers() const { return m_tenderers; }
    CGridCtrl& GetGrid() { return m_grid; }
    BOOL IsExpanded() const { return m_bExpanded; }
    // A click on a cell of the list: a name or "aktuell" makes its bidder current, "aktiv" and "drucken" switch.
    void ClickCell(long row, int col);
    // A flag of the row set to on, as a click that gives it that value does; one that has it already stays.
    void SetFlag(long row, int col, BOOL on);

    void OnNew();
    void OnImport();
    void OnDelete();
    void OnExpand();
    void OnPricesToLV();
    void OnPricesToTextBook();
    void OnMiddlePricesToTextBook();

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridRowChanged(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridClick(NMHDR* pNMHDR, LRESULT* pResult);
    void FillList();
    void ShowCurrentAddress();
    void EnableButtons();
    void SetExpanded(BOOL expanded);
    // The first bidder locks the LV: asks before it is added. TRUE to go on.
    BOOL AskFirstBidder();
    long SelectedRow() const;
    // A name typed in the list: the bidder of the row renamed (the list read again, his row current). TRUE done.
    BOOL RenameRow(long row, const CString& name);
    // Makes the bidder's row the current one.
    void SelectTenderer(long id);
    // The keyboard to the bidder's name in the list, its editor open.
    void TypeNameOf(long id);

    CLVPersistanceManager* m_pm;
    CGridCtrl m_grid;
    CArray<CPsTenderer> m_tenderers;
    long m_lStartTenderer = -1;
    BOOL m_bChanged = FALSE;
    int m_bWasModified = 0;
    BOOL m_bExpanded = TRUE;
    BOOL m_bInTransaction = FALSE;
    double m_dFactor = 1.0;
    int m_nCollapsedWidth = 0;
    int m_nExpandedWidth = 0;
};
