// CUserStandardsDlg: Extras › "Benutzerstandards...": the backup folder of the user standards (kept as
// "UserStandardBackupPath" under the settings' "Dialogs"), and the buttons that save the standards into it and
// restore them from it (lv/app/UserStandards.h says what they hold).
#pragma once

#include "hollix/ui/DialogExt.h"

class CUserStandardsDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CUserStandardsDlg)
public:
    // The folder shown first; the placement is kept under the key given (the settings' "Dialogs").
    CUserStandardsDlg(const CString& backupFolder, const CString& dialogsKey, CWnd* parent = nullptr);
    ~CUserStandardsDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The folder as the dialog ended with it.
    const CString& GetBackupFolder() const { return m_strFolder; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnBrowse();
    void OnSave();
    void OnRestore();
    // The folder typed in, or empty after telling the user that one is needed.
    CString FolderOrAsk();
    void ShowStatus(const CString& text);

    CString m_strFolder;
};
