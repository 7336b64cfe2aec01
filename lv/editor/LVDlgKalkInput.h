// CLVDlgKalkInput: the calculation input of a position ("Kalkulation"): material list price, rebate group, rebate
// rate and purchase price, wage units and wage type, other units and their kind. The positions grid opens it for
// its current row and writes the result into the position's calculation field.
#pragma once

#include <vector>

#include "hollix/ui/DialogExt.h"

struct tRabattGruppe
{
    CString strName;
    double dFactor = 1.0;
};

class CLVDlgKalkInput : public CDialogExt
{
    DECLARE_DYNAMIC(CLVDlgKalkInput)
public:
    explicit CLVDlgKalkInput(CWnd* pParent = nullptr);
    ~CLVDlgKalkInput() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The purchase price for the list price and rebate factor now shown.
    void UpdatePurchasePrice();

    double m_dListPrice = 0.0;
    double m_dFactor = 1.0; // 1.0: no rebate
    double m_dWageUnits = 0.0;
    double m_dOtherUnits = 0.0;
    std::vector<tRabattGruppe> m_Groups;
    CString m_strGroup;
    CString m_strWageTypes; // short names joined by "!_!"
    CString m_strWageType;
    CString m_strOtherKinds;
    CString m_strOtherKind;

protected:
    DECLARE_MESSAGE_MAP()
    void OnPriceChange();
    void OnListPriceLeave();
    void OnRebateLeave();
    void OnPurchaseLeave();
    void OnUnitsLeave(UINT nID);
    void OnGroupChange();
    void ReadFields();
    double ReadNumber(UINT nID) const;
    void WriteNumber(UINT nID, double value);

    BOOL m_bPriceChanged = FALSE;
};

// Splits a "!_!"-joined list.
std::vector<CString> SplitKalkList(const CString& list);
