// The BDH-2 import dialog ("BDH-2 Datensatz einlesen"): a radiator file is picked, its header's manufacturer name
// is proposed as the short name and its date shown; "Speichern" (or Return in the short name) starts the import.
#pragma once

#include "hollix/ui/DialogExt.h"

class CBdhImportDlg : public CDialogExt
{
    DECLARE_DYNAMIC(CBdhImportDlg)
public:
    explicit CBdhImportDlg(CWnd* pParent = nullptr);
    ~CBdhImportDlg() override;

    BOOL OnInitDialog() override;
    // "Einlesen" confirms the file (the dialog stays open); in the short name, it ends the dialog as "Speichern".
    void OnOK() override;
    // The file confirmed: remembered, the short name and date proposed from its header, the short name and
    // "Speichern" enabled.
    void ConfirmFile(const CString& path);

    // The file the import reads. The short name and the date only tell the user what the file holds.
    CString m_strPath;
    CString m_strShortName;
    CString m_strDate;

protected:
    DECLARE_MESSAGE_MAP()
    void OnBrowse();
    void OnSave();
};

// Runs the dialog; the confirmed file, empty when cancelled.
CString RunBdhImportDialog();
