// CDlgOfferEvaluation: the dialog "Angebotsauswertung": the folder of the LVs to evaluate and the database to
// write (an SQLite file, with a workbook of the same rows beside it). "Starten" runs the evaluation and tells the
// outcome in the output view.
#pragma once

#include "hollix/ui/DialogExt.h"

class CDlgOfferEvaluation : public CDialogExt
{
    DECLARE_DYNAMIC(CDlgOfferEvaluation)
public:
    explicit CDlgOfferEvaluation(CWnd* parent = nullptr);
    ~CDlgOfferEvaluation() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowseSource();
    void OnBrowseTarget();
    void OnSourceLeft();

    CString GetSourceFolder() const { return m_strSource; }
    CString GetTargetFile() const { return m_strTarget; }

protected:
    DECLARE_MESSAGE_MAP()
    void TakeControls();
    void ShowControls();
    void FollowSource(const CString& source);

    CString m_strSource;
    CString m_strTarget;
};
