// CLVPrintDlg: the print dialog: the mask of the print-layouts folder and the options the builders and the engine
// read, enabled by the chosen mask's print kind and kept in the registry between runs.
#pragma once

#include "afx/CString.h"
#include "hollix/ui/DialogExt.h"
#include "lv/print/LVPrintOptions.h"

class CLVPrintHost;
struct NMHDR;

// Control ids of the dialog.
enum : UINT {
    IDD_LV_PRINT = 2016,
    IDD_LV_PRINT_ZANVIK = 2017,
    IDC_PD_MASKS = 1001,
    IDC_PD_LETTER = 1002,
    IDC_PD_COVER = 1003,
    IDC_PD_CONTRACT = 1004,
    IDC_PD_PREPOST = 1005,
    IDC_PD_WHOLE = 1006,
    IDC_PD_PART = 1007,
    // A radio group is the run of buttons with the ids that follow its first: the control after each group is no
    // button.
    IDC_PD_STARTPAGE = 1008,
    IDC_PD_RECALC = 1030,
    IDC_PD_STARTSPIN = 1010,

    IDC_PD_LINESSPIN = 1012,
    IDC_PD_SHORT = 1013,
    IDC_PD_DEFAULT = 1014,
    IDC_PD_THB = 1015,
    IDC_PD_LINES = 1016,
    IDC_PD_SKONTO = 1031,
    IDC_PD_MIDDLE = 1017,
    IDC_PD_IDEAL = 1018,
    IDC_PD_POSITIONS = 1019,
    IDC_PD_ALTERNATIVES = 1020,
    IDC_PD_TOFILE = 1021,
    IDC_PD_ADDRESSGROUP = 1022,
    IDC_PD_ADDRESS = 1023,
    IDC_PD_STARTLABEL = 1024,
    IDC_PD_LINESLABEL = 1025,
};

class CLVPrintDlg : public CDialogExt, public CLVPrintOptions
{
    DECLARE_DYNAMIC(CLVPrintDlg)
public:
    explicit CLVPrintDlg(CLVPrintHost* pHost, CWnd* pParent = nullptr);
    ~CLVPrintDlg() override;

    static UINT GetPrintDlgTemplateId();

    CString m_strCaption;
    CString m_strLayoutsPath;

    // Selects the first mask whose name begins with the path's file title; then evaluates it.
    void SelectMask(const CString& path, BOOL bQuiet);
    CString GetSelectedMaskPath();
    void OnMaskChanged(BOOL bQuiet);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnSpinDelta(NMHDR* pNMHDR, LRESULT* pResult);
    void OnMaskSelChange();
    void OnAddressSelChange();
    DECLARE_MESSAGE_MAP()

private:
    CString RegistryKey() const;
    void ReadRegistry();
    void WriteRegistry();
    void Enable(UINT id, BOOL enable);
    CString DefaultMaskPath() const;
    void SelectDefaultMask(BOOL bQuiet);

    CLVPrintHost* m_pHost = nullptr;
    bool m_bInChange = false;
};
