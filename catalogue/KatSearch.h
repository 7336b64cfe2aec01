// The article search of the catalogue: a grid of the manager's articles with the current one's text, a choice of
// manufacturer and the search filter. Mode 0 chooses any number of articles by quantity and text kind, mode 1 one
// article, mode 2 ticks the items read from an offer file.
#pragma once

#include "afxui/CComboBox.h"
#include "afxui/GridCtrl.h"
#include "hollix/ui/DialogExt.h"
#include "hollix/ui/zanImageWnd.h"

class CItemWork;
class CMmdPM;

inline constexpr UINT IDD_KAT_SEARCH = 9001;

class CKatSearch : public CDialogExt
{
    DECLARE_DYNAMIC(CKatSearch)
public:
    CKatSearch(CMmdPM& pm, CWnd* parent = nullptr);
    ~CKatSearch() override;

    CString m_strTitle;
    int m_nMode = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // For tests: the grid and the rows shown.
    CGridCtrl& Grid() { return m_Grid; }
    // The picture window (9002): the picture of the article shown.
    CzanImageWnd& Picture() { return m_Picture; }
    long RowCount() const;
    void SetQuantity(long row, double quantity);
    void SetTextKind(long row, const CString& letter);

protected:
    DECLARE_MESSAGE_MAP()
    void OnGetCell(NMHDR* nm, LRESULT* result);
    void OnSetCell(NMHDR* nm, LRESULT* result);
    void OnRowChanged(NMHDR* nm, LRESULT* result);
    void OnHeaderClick(NMHDR* nm, LRESULT* result);
    void OnDblClick(NMHDR* nm, LRESULT* result);
    void OnPrefixChange();
    void OnRun();
    void OnManufacturer();
    void OnAll();
    void OnNone();

private:
    CItemWork* Item(long row) const;
    int ColumnId(int col) const;
    void Refresh();
    void ShowRow(long row, bool ignoreOwnText);
    void TakeFilter(bool withFree);
    void AfterFilter();
    void RedrawKind(long row);
    // Mode 0, OK with no article given a quantity: the current row's article is taken with quantity 1.
    void TakePickedArticle();

    CMmdPM& m_PM;
    CComboBox m_Combo;
    CGridCtrl m_Grid;
    CzanImageWnd m_Picture;
    int m_columns[10] = {};
    int m_nColumns = 0;
    bool m_bReady = false;
};
