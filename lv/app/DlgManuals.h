// CDlgManuals: Hilfe › "Handbücher...": the PDF manuals of the program's "Doc" folder (the current language's
// folder in it where there is one) in a list; the chosen one opens in the desktop's viewer.
#pragma once

#include <vector>

#include "hollix/ui/DialogExt.h"

class CDlgManuals : public CDialogExt
{
    DECLARE_DYNAMIC(CDlgManuals)
public:
    explicit CDlgManuals(CWnd* parent = nullptr);
    ~CDlgManuals() override;

    // The manuals' folder: "Doc/" in the program folder, localised for the current language.
    static CString ManualsFolder();
    // The PDF files of the folder, in name order (regardless of case).
    static std::vector<CString> FindManuals(const CString& folder);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    DECLARE_MESSAGE_MAP()
    void OnDblClk();

    std::vector<CString> m_files;
};
