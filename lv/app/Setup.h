// The options sheet "Konfiguration" and its pages: the settings of the open LV and the program's options.
#pragma once

#include <memory>

#include "afxui/CPropertySheet.h"
#include "lv/app/SetupPages.h"

class CLVPersistanceManager;

// Template ids of the two pages declared below, then their control ids: 3110 to 3118 belong to the
// project page, 3130 to 3149 to the misc page.
inline constexpr UINT IDD_SETUP_ACTLV = 3100;
inline constexpr UINT IDD_SETUP_MISC = 3101;
inline constexpr UINT IDC_SETUP_STRUCT0 = 3110; // three radios
inline constexpr UINT IDC_SETUP_STRUCT1 = 3111;
inline constexpr UINT IDC_SETUP_STRUCT2 = 3112;
inline constexpr UINT IDC_SETUP_VAT = 3113;
inline constexpr UINT IDC_SETUP_RENUMBER = 3114;
inline constexpr UINT IDC_SETUP_STEP = 3115;
inline constexpr UINT IDC_SETUP_STEP_LABEL = 3116;
inline constexpr UINT IDC_SETUP_CURRENCY = 3117;
inline constexpr UINT IDC_SETUP_LOCK = 3118;
inline constexpr UINT IDC_MISC_WRAP = 3130;
inline constexpr UINT IDC_MISC_WRAPCOL = 3131;
inline constexpr UINT IDC_MISC_WRAP2 = 3132;
inline constexpr UINT IDC_MISC_WRAPCOL2 = 3133;
inline constexpr UINT IDC_MISC_FONTNAME = 3134;
inline constexpr UINT IDC_MISC_FONTSIZE = 3135;
inline constexpr UINT IDC_MISC_BEEP = 3136;
inline constexpr UINT IDC_MISC_SIGNAL1 = 3137;
inline constexpr UINT IDC_MISC_SIGNAL2 = 3138;
inline constexpr UINT IDC_MISC_AUTOSAVE = 3139;
inline constexpr UINT IDC_MISC_INTERVAL = 3140;
inline constexpr UINT IDC_MISC_SHORTLINES = 3141;
inline constexpr UINT IDC_MISC_TAKESHORT = 3142;
inline constexpr UINT IDC_MISC_BACKUP = 3143;
inline constexpr UINT IDC_MISC_QUICKINPUT = 3144;
inline constexpr UINT IDC_MISC_DIN276 = 3145;
inline constexpr UINT IDC_MISC_FONT = 3146;
inline constexpr UINT IDC_MISC_SPIN1 = 3147;
inline constexpr UINT IDC_MISC_SPIN2 = 3148;
inline constexpr UINT IDC_MISC_SPINLINES = 3149;

// "Projekteinstellungen": VAT, numbering, currency, structure levels and write lock of the open LV.
class CSetupActLv : public CPropertyPage
{
    DECLARE_DYNAMIC(CSetupActLv)
public:
    CSetupActLv();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;

    CString m_strVAT;
    CString m_strStep;
    int m_bRenumber = 0;
    int m_nStructure = 0;
    int m_bLock = 0;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void EnableControls();
    void OnRenumber();
    void OnStepChanged();
    void OnStructure();
    void OnLock();
    // Only flags the page as modified, which lets the sheet enable its Apply button.
    void OnChanged() { SetModified(); }

    int m_bStepChanged = 0;
    int m_bLockChanged = 0;
    int m_bStructureChanged = 0;
    double m_dVAT = 0;
    int m_nStep = 0;
};

// "Verschiedenes": text wrapping, beeps, autosaving, short-text lines and a few switches.
class CSetupMisc : public CPropertyPage
{
    DECLARE_DYNAMIC(CSetupMisc)
public:
    CSetupMisc();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;

protected:
    DECLARE_MESSAGE_MAP()
    void EnableControls();
    // Refreshes which controls are enabled before flagging the page, so the fields that depend on
    // a check box follow it at once.
    void OnCheck() { EnableControls(); SetModified(); }
    void OnChanged() { SetModified(); }
    void OnFont();
    void OnSpin(NMHDR* pNMHDR, LRESULT* pResult);
    int ReadNumber(UINT nID, int& value);
    int m_nFontSize = 90;
    int m_bFontChanged = 0;
};

// Each page is a member, so every page destructor runs when this sheet object is destroyed, not
// when its window closes.
class CSetup : public CPropertySheet
{
    DECLARE_DYNAMIC(CSetup)
public:
    CSetup(const CString& caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CSetup() override;
    BOOL OnInitDialog() override;
    INT_PTR DoModal() override;

    CSetupActLv m_ActLv;
    // The pages built in SetupPages.cpp register their dialog template in their constructor unless
    // one already exists under the id, so the templates are known before any page window is
    // created.
    CSetupOptions m_Options;
    CSetupDir m_Dir;
    CSetupCaption m_Caption;
    CSetupRegion m_Region;
    // Its destructor commits the calculation transaction that its last Apply left open, so that
    // commit happens when this sheet object is destroyed.
    CSetupKalk m_Kalk;
    CSetupMisc m_Misc;
    // Its constructor takes the enable flag from the LV that is open when the sheet is built.
    CSetupAbbr m_Abbr;
    // Picks the short or the full template in its constructor, depending on
    // IsVersion("TormakViaLV").
    CSetupTormak m_Tormak;
    // Owned through the unique_ptr, so it is destroyed together with the sheet.
    std::unique_ptr<CPropertyPage> m_pMaterialPage; // the material library's page, when it serves one

protected:
    DECLARE_MESSAGE_MAP()
    void OnDestroy() override;
    POINT m_ptOpened{0, 0};
};
