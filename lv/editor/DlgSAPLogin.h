// CDlgSAPLogin: the SAP login ("Anmeldung"): logon id, user, password, language and "Kennwort speichern". The
// values are remembered in the settings, the password only in the desktop's secret store (the box is disabled
// where none runs).
#pragma once

#include "hollix/ui/DialogExt.h"

class CDlgSAPLogin : public CDialogExt
{
    DECLARE_DYNAMIC(CDlgSAPLogin)
public:
    explicit CDlgSAPLogin(CWnd* pParent = nullptr);
    ~CDlgSAPLogin() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CString m_strLogonId;
    CString m_strUser;
    CString m_strPassword;
    CString m_strLanguage;
    int m_bSavePassword = 0;

    // Control ids.
    enum { IDC_LOGON_ID = 1701, IDC_LOGON_USER = 1702, IDC_LOGON_PASSWORD = 1703, IDC_LOGON_LANGUAGE = 1704,
           IDC_LOGON_SAVE = 1705 };
    // The key of the remembered password in the secret store.
    static CString SecretKey(const CString& logonId, const CString& user);
    // Makes the dialog the SAP connection's login.
    static void Install();

protected:
    DECLARE_MESSAGE_MAP()
    void OnDestroy() override;
    // The values read when the dialog opened: what a cancel leaves in the settings.
    CString m_strOpenLogonId, m_strOpenUser, m_strOpenLanguage, m_strOpenPassword;
    BOOL m_bInitialized = FALSE;
};
