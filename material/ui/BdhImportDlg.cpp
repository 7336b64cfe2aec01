// The BDH-2 import dialog; installed as the import's dialog when the window library is loaded.
#include "material/ui/BdhImportDlg.h"


#include "material/store/BdhRadiator.h"
#include "material/store/MatLibrary.h"
#include "material/ui/MatUiResources.h"
#include "win32/PromptService.h"

// Lets the user pick a BDH-2 radiator file, shows the short name and date proposed from it, and
// ends with IDOK only once a file has been confirmed. OnBrowse and OnOK both route a path through
// ConfirmFile, which enables the short name and "Speichern". OnSave closes the dialog, and
// RunBdhImportDialog returns only m_strPath. A namespace-scope initializer hands
// RunBdhImportDialog to SetBdhImportDialog during static initialization of this unit.
IMPLEMENT_DYNAMIC(CBdhImportDlg, CDialogExt)

BEGIN_MESSAGE_MAP(CBdhImportDlg, CDialogExt)
ON_BN_CLICKED(IDC_MAT_BDH_BROWSE, &CBdhImportDlg::OnBrowse)
ON_BN_CLICKED(IDC_MAT_BDH_SAVE, &CBdhImportDlg::OnSave)
END_MESSAGE_MAP()

CBdhImportDlg::CBdhImportDlg(CWnd* pParent) : CDialogExt(IDD_MAT_BDHIMPORT, pParent)
{
    // Called in the constructor, so it runs before DoModal creates the window from
    // IDD_MAT_BDHIMPORT.
    MatRegisterDialogTemplates();
}

CBdhImportDlg::~CBdhImportDlg() = default;

BOOL CBdhImportDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    SetWindowText(MatTr(u"BDH-2 Datensatz einlesen"));
    // Shows a path only if one was set before DoModal; otherwise the field starts empty.
    SetDlgItemText(IDC_MAT_BDH_FILE, m_strPath);
    return TRUE;
}

void CBdhImportDlg::ConfirmFile(const CString& path)
{
    m_strPath = path;
    // Cleared first, so a file from which BdhProposeShortName fills nothing shows empty fields
    // instead of the previous file's values.
    m_strShortName.Empty();
    m_strDate.Empty();
    BdhProposeShortName(path, m_strShortName, m_strDate);
    SetDlgItemText(IDC_MAT_BDH_FILE, path);
    SetDlgItemText(IDC_MAT_BDH_SHORTNAME, m_strShortName);
    SetDlgItemText(IDC_MAT_BDH_DATE, m_strDate);
    CWnd* name = GetDlgItem(static_cast<int>(IDC_MAT_BDH_SHORTNAME));
    if (name != nullptr)
        name->EnableWindow(TRUE);
    if (CWnd* save = GetDlgItem(static_cast<int>(IDC_MAT_BDH_SAVE)))
        save->EnableWindow(TRUE);
    // Focus in the short name makes a following Return take OnOK's first branch and save.
    if (name != nullptr)
        name->SetFocus();
}

void CBdhImportDlg::OnBrowse()
{
    // Starts at the last confirmed path, else "HK.DAT"; an empty result (cancelled) changes
    // nothing.
    const CString path = CPromptService::Instance().FileDialog(
        true, MatTr(u"BDH-2 Datensatz einlesen"), m_strPath.IsEmpty() ? CString(u"HK.DAT") : m_strPath,
        MatTr(u"BDH 2 Datensatz|HK.DAT||"), CString(u"*.DAT"));
    if (!path.IsEmpty())
        ConfirmFile(path);
}

void CBdhImportDlg::OnOK()
{
    CWnd* name = GetDlgItem(static_cast<int>(IDC_MAT_BDH_SHORTNAME));
    // The short name is enabled only by ConfirmFile, so Return saves only after a file has been
    // confirmed.
    if (name != nullptr && name->IsWindowEnabled() && CWnd::GetFocus() == name) {
        OnSave();
        return;
    }
    // No file yet: "Einlesen" asks for one.
    if (m_strPath.IsEmpty())
        OnBrowse();
    else
        ConfirmFile(m_strPath);
}

void CBdhImportDlg::OnSave()
{
    // Without a confirmed file the button does nothing and the dialog stays open.
    if (m_strPath.IsEmpty())
        return;
    // The edited short name is read back, but RunBdhImportDialog returns only the path.
    GetDlgItemText(IDC_MAT_BDH_SHORTNAME, m_strShortName);
    EndDialog(IDOK);
}

CString RunBdhImportDialog()
{
    CBdhImportDlg dlg;
    return dlg.DoModal() == IDOK ? dlg.m_strPath : CString();
}

namespace {

// The comma expression performs the registration at static initialization; the stored value is
// never read.
const bool s_bdhDialogInstalled = (SetBdhImportDialog(&RunBdhImportDialog), true);

} // namespace
