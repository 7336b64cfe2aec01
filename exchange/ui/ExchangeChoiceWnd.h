// The window of the import and export choice: the host's exchange types as radio buttons in the group "Typ"
// and the parameter page of the chosen type in the group "Parameter". The choice itself (offered types, the
// remembered selection, the checks on OK) is the model's, CExchangeTypeDlg.
#pragma once

#include <vector>

#include "hollix/ui/DialogExt.h"

class CExchangePageWnd;
class CExchangeTypeDlg;

class CExchangeChoiceWnd : public CDialogExt
{
    DECLARE_DYNAMIC(CExchangeChoiceWnd)
public:
    CExchangeChoiceWnd(CExchangeTypeDlg& choice, CWnd* parent);
    ~CExchangeChoiceWnd() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    CString GetPromptId() const override;
    // The model's state as text, with the shown page's controls taken first.
    CString DescribeState() const;
    // Takes "Typ=..." and "Name=value" lines as a person would click and type them (see CExchangeTypeDlg).
    void ApplyText(const CString& text);

    // The window of the page shown, or null (a type without parameters).
    CExchangePageWnd* GetShownPageWnd() const;
    CExchangeTypeDlg& GetChoice() const { return m_choice; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnTypeRadio(UINT nID);
    // Shows the page of the model's selection over the hidden frame and checks its radio.
    void ShowSelection();
    void DestroyPageWindows();

    CExchangeTypeDlg& m_choice;
    std::vector<CExchangePageWnd*> m_pageWnds; // in the order of the model's pages; null for a page without one
};

// Runs the choice window modally for the model (installed into CExchangeTypeDlg by RegisterExchangeWindows).
INT_PTR RunExchangeChoiceWindow(CExchangeTypeDlg& choice);
// Puts the exchange library's windows in place of its prompts: the choice dialogs and the StLb selection.
void RegisterExchangeWindows();
