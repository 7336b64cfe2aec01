// CAdrSearch: the modal dialog through which the program picks one address: the address list in a grid,
// filtered while the user types, sorted by a click on a column header, with the note of the current row.
#pragma once

#include "afxui/GridCtrl.h"
#include "hollix/ui/DialogExt.h"

class CAdrPM;

class CAdrSearch : public CDialogExt
{
    DECLARE_DYNAMIC(CAdrSearch)
public:
    explicit CAdrSearch(CWnd* parent = nullptr);
    ~CAdrSearch() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CString GetPromptId() const override { return u"CAdrSearch"; }

    CGridCtrl& GetGrid() { return m_Grid; }
    CString m_strNote;
    // 1 when the columns exist already (the dialog then does not add them).
    int m_nColumnsMade = 0;

protected:
    DECLARE_MESSAGE_MAP()
    void OnFilterChange();
    void OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridRowChanged(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridHeaderClick(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridDblClick(NMHDR* pNMHDR, LRESULT* pResult);
    void ShowNote(long row);
    CAdrPM* PM();

    CGridCtrl m_Grid;
    int m_nFilling = 0;
};
