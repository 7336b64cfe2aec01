// The data-set configuration page "Materialverwaltung" that a host puts into its settings sheet: every registered
// material data set, switched on or off, what a selected set contains, and a button to switch it that says what it
// will do ("Aktivieren", "Deaktivieren").
#pragma once

#include "afxui/CListCtrl.h"
#include "afxui/CPropertySheet.h"

class CMatDatenSatz;

class CKonfigPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CKonfigPage)
public:
    CKonfigPage();
    ~CKonfigPage() override;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    // Fills the data-set list afresh: one row per loaded data set, image 0 switched off, 1 on, 2 on and write
    // protected; the data set as item data.
    void FillDataSets();
    // Shows the path and the contents of the row's data set.
    void ShowDataSet(int row);
    // Switches the data set at the selection mark on or off and selects it again.
    void OnActivate();
    // The switch says what it does to the data set at the selection mark; without one it is disabled.
    void ShowSwitch();

    CListCtrl& DataSets() { return m_DataSets; }
    CListCtrl& Contents() { return m_Contents; }
    CImageList& Images() { return m_Images; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnDataSetChanged(NMHDR* pNMHDR, LRESULT* pResult);

private:
    CListCtrl m_DataSets;
    CListCtrl m_Contents;
    CImageList m_Images;
};

// The page's title, set by function 184 before the page is made.
CString& MatKonfigPageTitle();

// --- Numbered entry function
// Remembers the title and gives the run-time class of the page, from which the host creates it [184].
const CRuntimeClass* MmdGetKonfigPageClass(LPCTSTR title);
