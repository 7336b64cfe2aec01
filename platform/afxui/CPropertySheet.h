// CPropertySheet and CPropertyPage: a tabbed dialog whose pages are child dialogs made from their own templates.
// A page becomes a window the first time its tab is shown; OK and Apply validate (OnKillActive) and apply
// (OnApply) every page that was created, and a page that refuses keeps the sheet open on itself.
#pragma once

#include <vector>

#include "afxui/CDialog.h"

class CPropertySheet;
class QTabWidget;

inline constexpr UINT ID_APPLY_NOW = 0x3021;

class CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate, const CString& caption = CString());
    ~CPropertyPage() override;

    // Takes the page's values from its controls; FALSE keeps the page in front.
    virtual BOOL OnKillActive();
    virtual BOOL OnSetActive();
    // Applies the page's values; FALSE keeps the sheet open on this page.
    virtual BOOL OnApply();
    // Return and Escape inside a page are the sheet's OK and Cancel.
    void OnOK() override;
    void OnCancel() override;
    // Called by the sheet when it is cancelled.
    virtual void OnSheetCancel() {}
    void SetModified(BOOL bChanged = TRUE) { m_bModified = bChanged; }
    BOOL IsModified() const { return m_bModified; }
    CPropertySheet* GetSheet() const { return m_pSheet; }
    const CString& GetCaption() const { return m_strCaption; }

protected:
    friend class CPropertySheet;
    BOOL CreatePage(CPropertySheet* pSheet);

    CString m_strCaption;
    CPropertySheet* m_pSheet = nullptr;
    BOOL m_bModified = FALSE;
};

class CPropertySheet : public CDialog
{
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(const CString& caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Shows a page (creating it when needed); FALSE for an index out of range.
    BOOL SetActivePage(int nPage);
    // Stacked tabs are never used here; kept for the callers.
    void EnableStackedTabs(BOOL) {}

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Validates and applies every created page; FALSE when one refused (it is then in front).
    BOOL ApplyPages();

    CString m_strSheetCaption;

protected:
    DECLARE_MESSAGE_MAP()
    void OnApplyNow();
    void OnTabChanged(int nPage);

    std::vector<CPropertyPage*> m_pages;
    UINT m_nStartPage = 0;
    int m_nActive = -1;
    bool m_bSwitching = false;
    QTabWidget* m_pTabs = nullptr;
};
