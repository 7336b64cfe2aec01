// The further pages of the options sheet: project defaults with the currency rates, folders, abbreviations,
// print layout, calculation base data with fee and other cost types, the brand editions' page and region and
// languages.
#pragma once

#include <vector>

#include "afx/CArray.h"
#include "afxui/CComboBox.h"
#include "afxui/CSpinButtonCtrl.h"
#include "afxui/GridCtrl.h"
#include "hollix/ui/RuntimeControls.h"
#include "lv/app/PersistentOptionControls.h"

class CDaoRecordset;

inline constexpr UINT IDD_SETUP_OPTIONS = 3102;
inline constexpr UINT IDD_SETUP_DIR = 3103;
inline constexpr UINT IDD_SETUP_ABBR = 3104;
inline constexpr UINT IDD_SETUP_CAPTION = 3105;
inline constexpr UINT IDD_SETUP_KALK = 3106;
inline constexpr UINT IDD_SETUP_TORMAK = 3107;
inline constexpr UINT IDD_SETUP_TORMAK_SHORT = 3108;
inline constexpr UINT IDD_SETUP_REGION = 3109;

inline constexpr UINT IDC_OPT_STRUCT0 = 3200; // three radios
inline constexpr UINT IDC_OPT_STRUCT1 = 3201;
inline constexpr UINT IDC_OPT_STRUCT2 = 3202;
inline constexpr UINT IDC_OPT_VAT = 3203;
inline constexpr UINT IDC_OPT_RENUMBER = 3204;
inline constexpr UINT IDC_OPT_STEP = 3205;
inline constexpr UINT IDC_OPT_STEP_LABEL = 3206;
inline constexpr UINT IDC_OPT_CURRENCY = 3207;
inline constexpr UINT IDC_OPT_RATES = 3208;

inline constexpr UINT IDC_DIR_PROJECTS = 3220;
inline constexpr UINT IDC_DIR_PROJECTS_BROWSE = 3221;
inline constexpr UINT IDC_DIR_LAYOUTS = 3222;
inline constexpr UINT IDC_DIR_LAYOUTS_BROWSE = 3223;

inline constexpr UINT IDC_ABBR_ENABLE = 3230;
inline constexpr UINT IDC_ABBR_GRID = 3231;

inline constexpr UINT IDC_CAP_HEADING0 = 3240; // ten headings 3240..3249
inline constexpr UINT IDC_CAP_ACTIVE = 3250;
inline constexpr UINT IDC_CAP_LOCKED = 3251;
inline constexpr UINT IDC_CAP_COUNT = 3252;
inline constexpr UINT IDC_CAP_SPIN = 3253;
inline constexpr UINT IDC_CAP_EP = 3254;
inline constexpr UINT IDC_CAP_GP = 3255;
inline constexpr UINT IDC_CAP_LOHN = 3256;
inline constexpr UINT IDC_CAP_MAT = 3257;
inline constexpr UINT IDC_CAP_LOGO = 3258;
inline constexpr UINT IDC_CAP_LOGO_BROWSE = 3259;

inline constexpr UINT IDC_KALK_UNIT = 3270;
inline constexpr UINT IDC_KALK_TZ = 3271;
inline constexpr UINT IDC_KALK_TN = 3272;
inline constexpr UINT IDC_KALK_ADDMAT = 3273;
inline constexpr UINT IDC_KALK_ADDFEE = 3274;
inline constexpr UINT IDC_KALK_FEES = 3275;
inline constexpr UINT IDC_KALK_OTHERS = 3276;

inline constexpr UINT IDC_TORMAK_MODELNR = 3280;
inline constexpr UINT IDC_TORMAK_PREFIX = 3281;
inline constexpr UINT IDC_TORMAK_START = 3282;
inline constexpr UINT IDC_TORMAK_STEP = 3283;
inline constexpr UINT IDC_TORMAK_DEPT = 3284;
inline constexpr UINT IDC_TORMAK_NAME = 3285;
inline constexpr UINT IDC_TORMAK_PHONE = 3286;
inline constexpr UINT IDC_TORMAK_FAX = 3287;
inline constexpr UINT IDC_TORMAK_MAIL = 3288;

inline constexpr UINT IDC_REGION_REGION = 3290;
inline constexpr UINT IDC_REGION_LANGUAGE = 3291;
inline constexpr UINT IDC_REGION_PRINTLANG = 3292;

// "Allgemeine Projektvorgaben": the defaults of new LVs and the currency rates.
class CSetupOptions : public CHelpPropertyPage
{
    DECLARE_DYNAMIC(CSetupOptions)
public:
    CSetupOptions();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;

    int m_nStructure = 0;
    CString m_strVAT;
    int m_bRenumber = 0;
    CString m_strStep;
    CArray<double> m_adRates; // working copy, in the order of the currency list
    CStringArray m_astrCurrencies;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void OnRenumber();
    void OnChanged() { SetModified(); }
    void OnGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    CGridCtrl m_grid;
    double m_dVAT = 0;
};

// "Verzeichnisse": the folder of the projects and the folder of the print masks.
class CSetupDir : public CHelpPropertyPage
{
    DECLARE_DYNAMIC(CSetupDir)
public:
    CSetupDir();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;

    CString m_strProjects;
    CString m_strLayouts;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBrowseProjects();
    void OnBrowseLayouts();
    void Browse(UINT nID, const CString& title);
    void OnChanged() { SetModified(); }
};

// "Abkürzungen": the abbreviation dictionary of the editor and its switch.
class CSetupAbbr : public CHelpPropertyPage
{
    DECLARE_DYNAMIC(CSetupAbbr)
public:
    CSetupAbbr();
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CGridCtrl& Grid() { return m_grid; }

    int m_bEnable = 0;
    CStringArray m_astrAbbr;
    CStringArray m_astrText;
    int m_bEntriesChanged = 0;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void OnEnable();
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnNewRow(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeleteRow(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowInserted(NMHDR* pNMHDR, LRESULT* pResult);
    void OnRowsDeleted(NMHDR* pNMHDR, LRESULT* pResult);
    CGridCtrl m_grid;
};

// "Druckbild": headings per position kind, fill patterns, markers and the company logo.
class CSetupCaption : public CHelpPropertyPage
{
public:
    CSetupCaption();
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

    int m_nCount = 0;

protected:
    DECLARE_MESSAGE_MAP()
    void OnSpin(NMHDR* pNMHDR, LRESULT* pResult);
    void OnBrowseLogo();
    void OnChanged() { SetModified(); }
    // The logo's name as the page showed it: a page applied with it untouched takes it as it is.
    CString m_strShownLogo;
    CSpinButtonCtrl m_spin;
};

// "Kalkulation": base data, fee types and other cost types of the calculation database, in one transaction.
class CSetupKalk : public CHelpPropertyPage
{
    DECLARE_DYNAMIC(CSetupKalk)
public:
    CSetupKalk();
    ~CSetupKalk() override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    void OnSheetCancel() override;

    CString m_strUnit;
    CString m_strTZ;
    CString m_strTN;
    CString m_strAddMat;
    CString m_strAddFee;
    int m_bCommitted = 0;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void OnChanged() { SetModified(); }
    void OnGetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnSetCell(NMHDR* pNMHDR, LRESULT* pResult);
    void OnNewRow(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeleteRow(NMHDR* pNMHDR, LRESULT* pResult);
    CDaoRecordset* RecordsetOf(UINT nID) const;
    CGridCtrl* GridOf(UINT nID);
    CGridCtrl m_fees;
    CGridCtrl m_others;
    bool m_bSetup = false;
};

// The page of the brand editions: model numbers in position texts, offer numbering and the clerk's data.
class CSetupTormak : public CHelpPropertyPage
{
    DECLARE_DYNAMIC(CSetupTormak)
public:
    CSetupTormak();
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    bool IsFullLayout() const { return m_bFull; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnChanged();
    bool m_bFull = false;
    CControlsDataList m_controls;
    CPCButton<CButton> m_modelNr;
    CPCEdit<CEdit> m_prefix;
    CPCEdit<CEdit> m_dept;
    CPCEdit<CEdit> m_name;
    CPCEdit<CEdit> m_phone;
    CPCEdit<CEdit> m_fax;
    CPCEdit<CEdit> m_mail;
};

// "Region": region, interface language and print language, each applied when chosen.
class CSetupRegion : public CHelpPropertyPage
{
    DECLARE_DYNAMIC(CSetupRegion)
public:
    CSetupRegion();
    BOOL OnInitDialog() override;
    BOOL OnApply() override;

protected:
    DECLARE_MESSAGE_MAP()
    void OnRegion();
    void OnLanguage();
    void OnPrintLanguage();
    CString Selected(UINT nID);
};
