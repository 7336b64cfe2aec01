// CDialog: a dialog made from a template in code. Modal dialogs run on screen when prompts are interactive;
// otherwise (tests, no display) DoModal asks the prompt service with the dialog's name, while the dialog
// exists and is reachable through CDialog::GetModalDialog, and ends it with the answer (IDOK runs OnOK).
#pragma once

#include "afxui/CWnd.h"

class CDialogTemplate;
class QEventLoop;

class CDialog : public CWnd
{
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    // Modeless creation.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const CDialogTemplate& tpl, CWnd* pParentWnd = nullptr);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int nResult);
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    // The command that Return gives when no push button has the focus; the button with that id becomes the
    // default button.
    void SetDefID(UINT nID);
    DWORD GetDefID() const { return m_nDefID; }

    // The name under which DoModal asks the prompt service: the class name.
    virtual CString GetPromptId() const;
    // The innermost dialog that DoModal is running, or null.
    static CDialog* GetModalDialog();

    void EndModalLoop(int nResult) override;
    void OnClose() override;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
    BOOL CreateDlg(const CDialogTemplate* pTemplate, CWnd* pParentWnd);
    LRESULT HandleInitDialog(WPARAM, LPARAM);

    UINT m_nDefID = IDOK;
    QEventLoop* m_pModalLoop = nullptr;
};
