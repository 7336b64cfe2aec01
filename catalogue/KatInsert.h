// "Artikel in THB speichern": an LV item completed into an article of a writable catalogue.
#pragma once

#include "afxui/CComboBox.h"
#include "exchange/model/ItemExchange.h"
#include "hollix/ui/DialogExt.h"

class CMmdPM;

inline constexpr UINT IDD_KAT_INSERT = 9017;

class CKatInsert : public CDialogExt
{
    DECLARE_DYNAMIC(CKatInsert)
public:
    CKatInsert(CMmdPM& pm, CWnd* parent = nullptr);
    ~CKatInsert() override;

    CItemWork m_Item; // filled by the caller before, read by it after OK

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    DECLARE_MESSAGE_MAP()
    void OnManufacturer();

private:
    void Load();
    void Read();
    void FillCombo(CComboBox& combo, const CArray<DWORD>& ids, const CStringArray& texts, DWORD selected);

    CMmdPM& m_PM;
    CComboBox m_Combo;
    CComboBox m_Groups;
    CComboBox m_Rebates;
};
