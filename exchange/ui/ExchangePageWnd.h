// The windows of the exchange parameter pages: each shows one page object's values in its controls and runs
// the page's logic (file choice, header check, suggestions) from them. The choice dialog places them in its
// "Parameter" group; tests show them on their own.
#pragma once

#include "hollix/ui/DialogExt.h"

class CzanExchangeParams;

class CExchangePageWnd : public CDialogExt
{
    DECLARE_DYNAMIC(CExchangePageWnd)
public:
    CExchangePageWnd(UINT nIDTemplate, CzanExchangeParams* page, CWnd* parent);
    CzanExchangeParams* GetPage() const { return m_pPage; }
    BOOL OnInitDialog() override;
    // The values of the controls into the page and its CheckParams; the page's result.
    int CheckParams();
    // A file name typed into the page counts as complete (Tab, Return, the field left): a GAEB page follows its
    // extension and reads its header.
    void TakeTypedFileName();
    // Puts the keyboard into the page's file name; FALSE when the page has none.
    BOOL FocusFileName();

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBrowse();
    void OnCharset();
    void OnGaebFileType();
    void OnGaebPrices();
    void OnFileNameDone();
    void OnFileNameTyped();
    void OnUglCheck();
    // Enables the GAEB page's controls as its file type allows.
    void EnableGaebControls();
    int m_nGaebCharset = 0; // radio: 0 DOS, 1 Windows
    CzanExchangeParams* m_pPage;
};

// The window of a page by its run-time class, created modeless (not yet shown); null for a page without one.
// The caller owns it and destroys it before the page.
CExchangePageWnd* CreateExchangePageWnd(CzanExchangeParams* page, CWnd* parent);
// The same as a child window of the choice dialog (not yet shown); every page gets one, a page without options
// of its own one with its file name only.
CExchangePageWnd* CreateEmbeddedPageWnd(CzanExchangeParams* page, CWnd* parent);
