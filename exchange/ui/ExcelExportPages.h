// The windows of the spreadsheet export pages: the LV or price comparison page and the plain list page. Each
// shows the values of its page object, applies the page's rules as the user clicks, and writes the values back
// on OK.
#pragma once

#include "afxui/CDialog.h"
#include "exchange/model/ExchangeParamDlgs.h"

inline constexpr UINT IDD_EXCEL_EXPORT = 11004;
inline constexpr UINT IDD_EXCEL_PLAIN_EXPORT = 11019;

class CExcelExportPage : public CDialog
{
    DECLARE_DYNAMIC(CExcelExportPage)
public:
    CExcelExportPage(CExcelExportDlg* page, CWnd* parent = nullptr);
    // After the export choice, which asked for the file name already, the window shows only the options.
    BOOL m_bNameAsked = FALSE;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString GetPromptId() const override { return u"CExcelExportDlg"; }

protected:
    void OnTypeClicked();
    void OnBrowse();
    void EnableControls();
    DECLARE_MESSAGE_MAP()

    CExcelExportDlg* m_pPage;
};

class CExcelPlainExportPage : public CDialog
{
    DECLARE_DYNAMIC(CExcelPlainExportPage)
public:
    CExcelPlainExportPage(CExcelPlainExportDlg* page, CWnd* parent = nullptr);
    BOOL m_bNameAsked = FALSE;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString GetPromptId() const override { return u"CExcelPlainExportDlg"; }

protected:
    void OnPricesClicked();
    void OnBrowse();
    void EnableControls();
    DECLARE_MESSAGE_MAP()

    CExcelPlainExportDlg* m_pPage;
};

// Registers both windows with the exchange facade, so that its export shows them for their pages.
void RegisterExcelExportWindows();
