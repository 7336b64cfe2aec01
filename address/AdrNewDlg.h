// CNewAdress: asks for the name of a new branch or address, and whether the new address copies the current one.
#pragma once

#include "afxui/CDialog.h"
#include "framework/GpContext.h"

class CNewAdress : public CDialog
{
    DECLARE_DYNAMIC(CNewAdress)
public:
    CNewAdress(const CGpContext& ctx, int copyPreset, int listHasRows, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    CString GetPromptId() const override { return u"CNewAdress"; }

    CGpContext m_Ctx;
    int m_nCopy = 0;
    CString m_strName;

private:
    int m_nListHasRows = 0;
    int m_nCopyHidden = 0;
};
