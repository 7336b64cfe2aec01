// The user standards dialog.
#include "lv/app/UserStandardsDlg.h"

#include <vector>

#include "afxui/DialogTemplate.h"
#include "lv/app/LVAppText.h"
#include "lv/app/UserStandards.h"
#include "win32/PromptService.h"

namespace {

constexpr UINT IDD_USER_STANDARDS = 2025;
constexpr UINT IDC_US_FOLDER = 1301;
constexpr UINT IDC_US_BROWSE = 1302;
constexpr UINT IDC_US_SAVE = 1303;
constexpr UINT IDC_US_RESTORE = 1304;
constexpr UINT IDC_US_STATUS = 1305;

// Builds the dialog's layout in code and registers it under IDD_USER_STANDARDS. When a template
// with that ID already exists, it is left as it is. Because the constructor calls this, the
// template is in place before the dialog window is made from it.
void RegisterUserStandardsTemplate()
{
    if (AfxHasOwnDialogTemplate(IDD_USER_STANDARDS))
        return;
    CDialogTemplate tpl(AppText(u"Benutzerstandards"), 300, 130);
    tpl.Static(AppText(u"Gesichert werden die Einstellungen des Programms, die Abkürzungen, die Rabattliste und die "
                       u"geänderten Druckmasken."),
               static_cast<UINT>(IDC_STATIC), 7, 7, 286, 20)
        .Static(AppText(u"Sicherungsordner:"), static_cast<UINT>(IDC_STATIC), 7, 33, 70, 10)
        .Edit(IDC_US_FOLDER, 7, 44, 266, 12)
        .Button(u"...", IDC_US_BROWSE, 277, 44, 16, 12)
        .Button(AppText(u"Sichern"), IDC_US_SAVE, 7, 64, 80, 14)
        .Button(AppText(u"Wiederherstellen"), IDC_US_RESTORE, 93, 64, 80, 14)
        .Static(CString(), IDC_US_STATUS, 7, 84, 286, 36)
        .Button(AppText(u"Schließen"), IDCANCEL, 243, 64, 50, 14);
    AfxRegisterDialogTemplate(IDD_USER_STANDARDS, tpl);
}

// Puts ", " between the names and nothing before the first. For example, {"a", "b"} gives "a, b",
// and an empty list gives an empty string.
CString Joined(const std::vector<CString>& names)
{
    CString text;
    for (const CString& name : names)
        text += (text.IsEmpty() ? CString() : CString(u", ")) + name;
    return text;
}

} // namespace

IMPLEMENT_DYNAMIC(CUserStandardsDlg, CDialogExt)

BEGIN_MESSAGE_MAP(CUserStandardsDlg, CDialogExt)
ON_BN_CLICKED(IDC_US_BROWSE, &CUserStandardsDlg::OnBrowse)
ON_BN_CLICKED(IDC_US_SAVE, &CUserStandardsDlg::OnSave)
ON_BN_CLICKED(IDC_US_RESTORE, &CUserStandardsDlg::OnRestore)
END_MESSAGE_MAP()

CUserStandardsDlg::CUserStandardsDlg(const CString& backupFolder, const CString& dialogsKey, CWnd* parent)
    : CDialogExt(IDD_USER_STANDARDS, parent), m_strFolder(backupFolder)
{
    RegisterUserStandardsTemplate();
    // The dialog's placement is kept under the caller's key, using this value name.
    SetRegistryPath(dialogsKey, u"UserStandardsManagerDlg_WndPos");
}

CUserStandardsDlg::~CUserStandardsDlg() = default;

BOOL CUserStandardsDlg::OnInitDialog()
{
    CDialogExt::OnInitDialog();
    SetDlgItemText(IDC_US_FOLDER, m_strFolder);
    return TRUE;
}

void CUserStandardsDlg::OnOK()
{
    // Return in the folder field saves nothing by surprise: the dialog ends as with "Schließen".
    OnCancel();
}

void CUserStandardsDlg::OnCancel()
{
    // Reads the field back before closing, so GetBackupFolder gives the folder as the user left
    // it, trimmed, even when nothing was saved or restored.
    GetDlgItemText(IDC_US_FOLDER, m_strFolder);
    m_strFolder.Trim();
    CDialogExt::OnCancel();
}

// Each action reads the field into m_strFolder, so the kept folder follows what was last used. A
// blank field gets a hint and yields an empty string, and both callers stop on that.
CString CUserStandardsDlg::FolderOrAsk()
{
    GetDlgItemText(IDC_US_FOLDER, m_strFolder);
    m_strFolder.Trim();
    if (m_strFolder.IsEmpty())
        PromptMessageBox(AppText(u"Geben Sie bitte den Sicherungsordner an."), MB_OK | MB_ICONINFORMATION);
    return m_strFolder;
}

void CUserStandardsDlg::ShowStatus(const CString& text)
{
    SetDlgItemText(IDC_US_STATUS, text);
}

void CUserStandardsDlg::OnBrowse()
{
    GetDlgItemText(IDC_US_FOLDER, m_strFolder);
    // The folder dialog starts at the text now in the field. An empty result means it was
    // cancelled, and the field then keeps what was typed.
    const CString chosen = CPromptService::Instance().FolderDialog(AppText(u"Sicherungsordner"), m_strFolder);
    if (chosen.IsEmpty())
        return;
    m_strFolder = chosen;
    SetDlgItemText(IDC_US_FOLDER, m_strFolder);
}

void CUserStandardsDlg::OnSave()
{
    const CString folder = FolderOrAsk();
    if (folder.IsEmpty())
        return;
    std::vector<CString> saved;
    CString why;
    if (!UserStandards::Save(folder, saved, why)) {
        // Clears the result of an earlier action, so it cannot be read as the outcome of this one.
        // Save's cause then follows the fixed message on its own line.
        ShowStatus(CString());
        PromptMessageBox(AppText(u"Die Benutzerstandards konnten nicht gesichert werden.") + u"\n" + why,
                         MB_OK | MB_ICONERROR);
        return;
    }
    // The saved names are listed with Joined. For example, two names give "Gesichert: a, b".
    ShowStatus(CString::Formatted(AppText(u"Gesichert: %s"), Joined(saved)));
}

void CUserStandardsDlg::OnRestore()
{
    const CString folder = FolderOrAsk();
    if (folder.IsEmpty())
        return;
    // A restore replaces the current settings, so only "Yes" goes on. "No" or closing the box
    // changes nothing.
    if (PromptMessageBox(CString::Formatted(AppText(u"Sollen die Benutzerstandards aus %s wiederhergestellt werden?\n"
                                                    u"Die jetzigen Einstellungen werden dabei ersetzt."),
                                            folder),
                         MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    std::vector<CString> restored;
    CString why;
    if (!UserStandards::Restore(folder, restored, why)) {
        ShowStatus(CString());
        // Restore's cause is shown by itself, with no fixed lead-in text.
        PromptMessageBox(why, MB_OK | MB_ICONERROR);
        return;
    }
    ShowStatus(CString::Formatted(AppText(u"Wiederhergestellt: %s\nSie gelten nach dem nächsten Start des "
                                          u"Programms."),
                                  Joined(restored)));
}
