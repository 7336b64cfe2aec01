// The SAP login dialog.
#include "lv/editor/DlgSAPLogin.h"

#include "afxui/AfxWin.h"
#include "afxui/CWinApp.h"
#include "afxui/CDataExchange.h"
#include "afxui/DialogTemplate.h"
#include "lv/data/LvReport.h"
#include "lv/sap/LVSapQuery.h"
#include "secret/SecretStore.h"
#include "win32/Profile.h"
#include "win32/Registry.h"

namespace {

// The id under which RegisterTemplate registers the built layout; the constructor passes it to the
// base dialog.
constexpr UINT IDD_SAP_LOGIN = 2019;

void RegisterTemplate()
{
    // A template already registered for this id is kept, so the layout is built at most once.
    if (AfxHasOwnDialogTemplate(IDD_SAP_LOGIN))
        return;
    CDialogTemplate tpl(LvTranslate(u"Anmeldung"), 214, 162);
    tpl.Static(LvTranslate(u"SAP Bezeichnung"), static_cast<UINT>(IDC_STATIC), 14, 16, 70, 10)
        .Edit(CDlgSAPLogin::IDC_LOGON_ID, 90, 14, 110, 12)
        .Static(LvTranslate(u"Benutzername"), static_cast<UINT>(IDC_STATIC), 14, 36, 70, 10)
        .Edit(CDlgSAPLogin::IDC_LOGON_USER, 90, 34, 110, 12)
        .Static(LvTranslate(u"Kennwort"), static_cast<UINT>(IDC_STATIC), 14, 56, 70, 10)
        .Edit(CDlgSAPLogin::IDC_LOGON_PASSWORD, 90, 54, 110, 12, ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP)
        .Static(LvTranslate(u"Sprachkürzel"), static_cast<UINT>(IDC_STATIC), 14, 76, 70, 10)
        .Edit(CDlgSAPLogin::IDC_LOGON_LANGUAGE, 90, 74, 20, 12)
        .CheckBox(LvTranslate(u"Kennwort speichern"), CDlgSAPLogin::IDC_LOGON_SAVE, 90, 96, 110, 12)
        .Button(u"OK", IDOK, 40, 136, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP)
        .Button(LvTranslate(u"Abbrechen"), IDCANCEL, 112, 136, 60, 14);
    AfxRegisterDialogTemplate(IDD_SAP_LOGIN, tpl);
}

} // namespace

IMPLEMENT_DYNAMIC(CDlgSAPLogin, CDialogExt)

BEGIN_MESSAGE_MAP(CDlgSAPLogin, CDialogExt)
END_MESSAGE_MAP()

CDlgSAPLogin::CDlgSAPLogin(CWnd* pParent) : CDialogExt(IDD_SAP_LOGIN, pParent)
{
    // Registered in the constructor so that the template exists before DoModal creates the window
    // from IDD_SAP_LOGIN.
    RegisterTemplate();
}

CDlgSAPLogin::~CDlgSAPLogin() = default;

CString CDlgSAPLogin::SecretKey(const CString& logonId, const CString& user)
{
    // Both parts are trimmed, so "PRD " and "PRD" with user "u1" both give "SAP/PRD/u1". This is
    // how OnInitDialog and OnDestroy address the same entry.
    return CString(u"SAP/") + CString(logonId).Trim() + u"/" + CString(user).Trim();
}

void CDlgSAPLogin::DoDataExchange(CDataExchange* pDX)
{
    CDialogExt::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LOGON_ID, m_strLogonId);
    DDX_Text(pDX, IDC_LOGON_USER, m_strUser);
    DDX_Text(pDX, IDC_LOGON_PASSWORD, m_strPassword);
    DDX_Text(pDX, IDC_LOGON_LANGUAGE, m_strLanguage);
    DDX_Check(pDX, IDC_LOGON_SAVE, m_bSavePassword);
}

BOOL CDlgSAPLogin::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    // The fields are filled before UpdateData(FALSE) pushes them into the controls.
    m_strLogonId = GetProfileString(u"Settings", u"SAPLogonId", u"");
    m_strUser = GetProfileString(u"Settings", u"SAPLastUser", u"");
    m_strLanguage = GetProfileString(u"Settings", u"SAPLastLanguage", u"");
    const bool store = SecretStore::IsAvailable();
    // The box starts checked only when a secret store exists and the setting is on.
    m_bSavePassword = store && GetProfileInt(u"Settings", u"SAPSavePasswort", 0) != 0 ? 1 : 0;
    // A password an earlier version kept in the settings in the clear goes; it is not taken over.
    CString old = GetProfileString(u"Settings", u"SAPLastPasswort", u"");
    if (!old.IsEmpty())
        WriteProfileString(u"Settings", u"SAPLastPasswort", nullptr);
    old.Empty();
    m_strPassword.Empty();
    // The password is read only with the box on, under the key of the remembered logon id and
    // user; a failed read leaves it empty.
    if (m_bSavePassword && !SecretStore::Read(SecretKey(m_strLogonId, m_strUser), m_strPassword))
        m_strPassword.Empty();
    // A snapshot of what was shown on opening, which OnDestroy restores after a cancel.
    m_strOpenLogonId = m_strLogonId;
    m_strOpenUser = m_strUser;
    m_strOpenLanguage = m_strLanguage;
    m_strOpenPassword = m_strPassword;
    UpdateData(FALSE);
    if (CWnd* box = GetDlgItem(IDC_LOGON_SAVE))
        box->EnableWindow(store);
    // The focus goes into the first empty field.
    UINT focus = IDC_LOGON_ID;
    // Focus goes to the first empty field in the order id, user, password, language; when all are
    // filled it goes back to the logon id.
    if (!m_strLogonId.IsEmpty())
        focus = m_strUser.IsEmpty() ? IDC_LOGON_USER
                : m_strPassword.IsEmpty() ? IDC_LOGON_PASSWORD
                : m_strLanguage.IsEmpty() ? IDC_LOGON_LANGUAGE
                                          : IDC_LOGON_ID;
    if (CWnd* w = GetDlgItem(static_cast<int>(focus)))
        GotoDlgCtrl(w);
    m_bInitialized = TRUE;
    // FALSE because the focus was already set with GotoDlgCtrl.
    return FALSE;
}

void CDlgSAPLogin::OnDestroy()
{
    // Only after OnInitDialog has run, so a dialog that never opened writes nothing.
    if (m_bInitialized) {
        // After a cancel the fields hold what was read on opening; only the box and the password can change.
        if (m_nModalResult != IDOK) {
            CWnd* box = GetDlgItem(IDC_LOGON_SAVE);
            m_bSavePassword = box && box->SendMessage(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
            m_strLogonId = m_strOpenLogonId;
            m_strUser = m_strOpenUser;
            m_strLanguage = m_strOpenLanguage;
            m_strPassword = m_strOpenPassword;
        }
        // The settings are written on every close, whether by OK or by cancel.
        WriteProfileString(u"Settings", u"SAPLogonId", m_strLogonId);
        WriteProfileString(u"Settings", u"SAPLastUser", m_strUser);
        WriteProfileString(u"Settings", u"SAPLastLanguage", m_strLanguage);
        const bool store = SecretStore::IsAvailable();
        const int save = store && m_bSavePassword ? 1 : 0;
        WriteProfileInt(u"Settings", u"SAPSavePasswort", save);
        // The key comes from the final logon id and user; with the box off, only that key's entry
        // is removed, and entries under other keys stay.
        const CString key = SecretKey(m_strLogonId, m_strUser);
        if (save)
            SecretStore::Write(key, m_strPassword);
        else if (store)
            SecretStore::Remove(key);
    }
    CDialogExt::OnDestroy();
}

void CDlgSAPLogin::Install()
{
    // The prompt fills values only on OK and answers only IDOK or IDCANCEL. The id, user and
    // language are trimmed; the password is passed as typed.
    CLVSapQuery::SetLoginPrompt([](CSapLogonValues& values) {
        CDlgSAPLogin dlg(AfxGetMainWnd());
        const INT_PTR result = dlg.DoModal();
        if (result == IDOK) {
            values.strLogonId = CString(dlg.m_strLogonId).Trim();
            values.strUser = CString(dlg.m_strUser).Trim();
            values.strPassword = dlg.m_strPassword;
            values.strLanguage = CString(dlg.m_strLanguage).Trim();
        }
        // The dialog's copy of the password is cleared once it has been handed on.
        dlg.m_strPassword.Empty();
        return result == IDOK ? IDOK : IDCANCEL;
    });
}
