// The catalogue's views beside its navigator: the article editor (every field of the current article) and the
// article list (the current manufacturer's articles with a navigator bar, a position field and three filters).
#pragma once

#include "afxui/GridCtrl.h"
#include "hollix/ui/zanImageWnd.h"
#include "uiext/GpFormView.h"

class CMmdPM;

// The library forgets its three views (when it closes).
void KatForgetViews();
// The editor, while it exists, shows the labour unit of the calculation data again.
void KatShowLabourUnit();

inline constexpr UINT IDD_KAT_EDIT = 9005;
inline constexpr UINT IDD_KAT_LIST = 9006;

class CKatEdit : public CzanFormView
{
    DECLARE_DYNCREATE(CKatEdit)
public:
    CKatEdit();
    ~CKatEdit() override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void SetReadOnly(int bReadOnly) override;
    // "EK-Preis" and "Rabattsatz" follow the rebate group: fixed while one is chosen.
    void ApplyRebateRule();
    // The labour unit beside the work time.
    void ShowLabourUnit();
    // The article's picture in the picture window; nothing for an article without one.
    void ShowPicture(const CString& articleKey);
    // A goods group renamed in the navigator: its entry in the goods-group choice takes the new text in place.
    void RenameGoodsGroup(const CString& groupKey, const CString& text);
    CzanImageWnd& Picture() { return m_Picture; }

protected:
    DECLARE_MESSAGE_MAP()
    int m_bFormReadOnly = 0;
    CzanImageWnd m_Picture;
};

class CKatList : public CzanFormView
{
    DECLARE_DYNCREATE(CKatList)
public:
    CKatList();
    ~CKatList() override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnSize(UINT nType, int cx, int cy) override;
    CGridCtrl& Grid() { return m_Grid; }
    // Enables the bar's buttons, shows the position and moves the grid's row to the manager's.
    void RefreshBar();

protected:
    DECLARE_MESSAGE_MAP()
    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnGetCell(NMHDR* nm, LRESULT* result);
    void OnRowChanged(NMHDR* nm, LRESULT* result);
    void OnGetRowText(NMHDR* nm, LRESULT* result);
    // The row made current while the list was filled anew: its article is entered (the editor shows it).
    LRESULT OnEnterCurrentRow(WPARAM, LPARAM);
    void OnFilterChange();
    void OnFirst();
    void OnPrev();
    void OnNext();
    void OnLast();
    void OnNew();
    void OnCopy();
    void OnDelete();
    void OnRebates();
    void OnEditCopy();
    void OnEditCut();
    void Clipboard(UINT editMessage);

private:
    CMmdPM* PM() const;
    CGridCtrl m_Grid;
    bool m_bFilling = false;
};
