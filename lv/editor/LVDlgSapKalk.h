// CLVDlgSapKalk: the SAP conditions of one position ("Konditionen"): every known condition type as a row that can
// be switched on and off (some with a typed value), list price, rebate and net price recomputed after every
// change, and the position's current levels fetched from SAP. The caller fills the data and reads it after OK.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "afx/CArray.h"
#include "afxui/GridCtrl.h"
#include "hollix/ui/DialogExt.h"
#include "lv/data/SapRebates.h"

class CLVPersistanceManager;

// The position's calculation record.
struct tSapKalkData
{
    int nPositionId = 0;
    double dBasePrice = 0.0;
    double dFactor = 1.0;
    double dQuantity = 0.0;
    double dPrice = 0.0;
    CString strRebateGroup;
    CString strLevels;
    CString strCalcField;
};

class CLVDlgSapKalk : public CDialogExt
{
    DECLARE_DYNAMIC(CLVDlgSapKalk)
public:
    enum { ColActive = 0, ColLevel = 1, ColName = 2, ColValue = 3 };
    enum { IDC_SAPKALK_GROUP = 1801, IDC_SAPKALK_GRID = 1802, IDC_SAPKALK_BASE = 1803, IDC_SAPKALK_REBATE = 1804,
           IDC_SAPKALK_PRICE = 1805, IDC_SAPKALK_UPDATE = 1806 };

    explicit CLVDlgSapKalk(CWnd* pParent = nullptr, CLVPersistanceManager* pm = nullptr);
    ~CLVDlgSapKalk() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    tSapKalkData m_data;
    // Run before the price date is read (the project view commits its date control).
    std::function<void()> m_commitPriceDate;

    CGridCtrl& GetGrid() { return m_grid; }
    const CArrayEx<tSapRebate>& GetRows() const { return m_rows; }
    void FillLevelList();
    void BuildLevelString();
    void Recalculate();
    int UpdateFromSap();
    void OnUpdateFromSap();
    // A cell as the user sets it (column ColActive or ColValue).
    void SetCell(long row, int col, const COleVariant& value);

protected:
    DECLARE_MESSAGE_MAP()
    void OnGridGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSize(UINT nType, int cx, int cy) override;
    void ApplyExclusiveLevels();
    // Takes a level string into the rows: levels without a row are kept aside and written back.
    void TakeLevels(const CString& levels);
    void Layout();

    CLVPersistanceManager* m_pPM;
    CGridCtrl m_grid;
    CArrayEx<tSapRebate> m_rows;
    std::map<int, INT_PTR> m_rowOf;
    // Levels of the position that the condition table does not know, kept as they came (number, value).
    std::vector<std::pair<int, double>> m_unknown;
};
