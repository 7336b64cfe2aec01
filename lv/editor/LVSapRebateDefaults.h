// CLVSapRebateDefaults: "Vorgabewerte für Rabatte": the project's default value of every SAP level that can take
// one, stored at every edit, and entered into (or removed from) the marked positions of the positions grid or all
// positions under the current structure node.
#pragma once

#include "afx/CArray.h"
#include "afxui/GridCtrl.h"
#include "framework/GpContext.h"
#include "hollix/ui/DialogExt.h"
#include "lv/data/SapRebates.h"

class CLVPersistanceManager;
class CLVGridList;

class CLVSapRebateDefaults : public CDialogExt
{
    DECLARE_DYNAMIC(CLVSapRebateDefaults)
public:
    enum { IDC_RD_GROUP = 1342, IDC_RD_GRID = 1151, IDC_RD_ENTER = 1340, IDC_RD_REMOVE = 1341,
           IDC_RD_POSITIONS = 1324, IDC_RD_NODE = 1325 };
    enum { ColLevel = 0, ColName = 1, ColValue = 2 };

    // The grid is the positions grid when the context's view is one (its marked rows are the positions).
    CLVSapRebateDefaults(CWnd* pParent, CLVPersistanceManager* pm, const CGpContext& ctx, CLVGridList* grid);
    ~CLVSapRebateDefaults() override;

    BOOL OnInitDialog() override;
    void OnApplyToMarkedPositions();
    void OnApplyToNode();
    void SetValue(long row, double value);

    CGridCtrl& GetGrid() { return m_grid; }
    const CArrayEx<tSapRebate>& GetLevels() const { return m_levels; }
    const CArray<long>& GetPositionIds() const { return m_positionIds; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnGridGetCellData(NMHDR* pNMHDR, LRESULT* pResult);
    void OnGridCellChanged(NMHDR* pNMHDR, LRESULT* pResult);
    void ApplyToPositions();
    int Mode();

    CLVPersistanceManager* m_pPM;
    CGpContext m_ctx;
    CLVGridList* m_pGridList;
    CGridCtrl m_grid;
    CArrayEx<tSapRebate> m_levels;
    CArray<long> m_positionIds;
    int m_nMode = 0;
};
