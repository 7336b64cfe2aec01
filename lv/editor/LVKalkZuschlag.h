// The two list forms with a grid of rows and a few bound head fields: CLVKalkZuschlag, the project's material
// and labour surcharges with the title and position surcharges that replace them ("Kalkulation" of a title),
// and CPSBieterRabatt, the current bidder's overall rebate, surcharge, total and discount with its rebate rows.
// Both keep their rows in the persistence manager's lists; the grid asks for every cell and hands edits back.
#pragma once

#include "afxui/GridCtrl.h"
#include "uiext/GpFormView.h"

class CLVPersistanceManager;

inline constexpr UINT IDD_LVKALKZUSCHLAG = 2004;
inline constexpr UINT IDD_PSBIETERRABATT = 2002;
inline constexpr UINT IDC_LIST_GRID = 1151;
inline constexpr UINT IDC_KZ_MATERIAL = 1291;
inline constexpr UINT IDC_KZ_FEE = 1290;
inline constexpr UINT IDC_RB_REBATE = 1237;
inline constexpr UINT IDC_RB_PLUSLESS = 1236;
inline constexpr UINT IDC_RB_NETPLUSLESS = 1140;
inline constexpr UINT IDC_RB_DISCOUNT = 1249;
inline constexpr UINT IDC_RB_CURRENCY1 = 1282;
inline constexpr UINT IDC_RB_CURRENCY2 = 1283;
inline constexpr UINT ID_LIST_DELETE = 10002;

// The common part: the grid over the placeholder 1151, its notifications, F6 as delete, the column layout kept
// under a name while the view is hidden.
class CLVListGridView : public CzanFormView
{
    DECLARE_DYNAMIC(CLVListGridView)
public:
    explicit CLVListGridView(UINT nIDTemplate);
    ~CLVListGridView() override;

    CGridCtrl& GetGrid() { return m_Grid; }
    // Row count from the list and a redraw of every cell.
    void RefreshGrid();

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    DECLARE_MESSAGE_MAP()
    virtual void AddColumns() = 0;
    virtual CString LayoutName() const = 0;
    virtual long RowCount() = 0;
    virtual void GetCell(long row, int col, COleVariant& value, int& state) = 0;
    // 0 refused, 1 stored, 2 stored and other rows changed as well.
    virtual int SetCell(long row, int col, const COleVariant& value) = 0;
    virtual void InsertListRow(long row) = 0;
    virtual void DeleteListRows(long row, long count) = 0;
    virtual void ReopenList() = 0;

    CLVPersistanceManager* PM() const;
    void OnGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowInserted(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowsDeleted(NMHDR* pNMHDR, LRESULT* pResult);
    void OnNewRow(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeleteKey();
    void OnUpdateDeleteKey(CCmdUI* pCmdUI);

    CGridCtrl m_Grid;
    int m_nFilling = 0;
};

class CLVKalkZuschlag : public CLVListGridView
{
    DECLARE_DYNCREATE(CLVKalkZuschlag)
public:
    CLVKalkZuschlag();
    ~CLVKalkZuschlag() override;

    void OnInitialUpdate() override;
    static void RegisterTemplate();

protected:
    void AddColumns() override;
    CString LayoutName() const override { return u"\\Zuschlag"; }
    long RowCount() override;
    void GetCell(long row, int col, COleVariant& value, int& state) override;
    int SetCell(long row, int col, const COleVariant& value) override;
    void InsertListRow(long row) override;
    void DeleteListRows(long row, long count) override;
    void ReopenList() override;
};

class CPSBieterRabatt : public CLVListGridView
{
    DECLARE_DYNCREATE(CPSBieterRabatt)
public:
    CPSBieterRabatt();
    ~CPSBieterRabatt() override;

    void OnInitialUpdate() override;
    static void RegisterTemplate();

protected:
    void AddColumns() override;
    CString LayoutName() const override { return u"\\Rebate"; }
    long RowCount() override;
    void GetCell(long row, int col, COleVariant& value, int& state) override;
    int SetCell(long row, int col, const COleVariant& value) override;
    void InsertListRow(long row) override;
    void DeleteListRows(long row, long count) override;
    void ReopenList() override;
    void ShowCurrency();
};
