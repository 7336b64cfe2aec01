// The import and export choice dialogs: offer the host's exchange types, let the user pick one and fill its
// parameter page, and hand the chosen page to the facade.
#pragma once

#include <utility>
#include <vector>

#include "exchange/model/ExchangeParamDlgs.h"

// With the exchange library's windows registered (SetWindowRunner), DoModal shows the choice window. Without
// them, DoModal asks through the prompt service with one Custom request (id "CImportDlg" or "CExportDlg", caption "Import" or "Export"). Its text lists the dialog's state
// as lines: "Radio<i>=<radio text>|<type key>|<1 when offered>", "Typ=<selected radio index>" and the shown
// page's values. The answer is IDOK or IDCANCEL; with IDOK its text (CPromptAnswer::strPath) may carry
// "Typ=<type key, radio text or radio index>" and "Name=value" lines for the page (SetPageValue). When the
// page refuses (CheckParams 0) or an export's overwrite question is answered No, the dialog asks again.
//
// Under the dialog's registry key (HKEY_CURRENT_USER) it keeps the last choice ("ImportDlg_Type" or
// "ExportDlg_Type", used again when the host offers that type); each page's own key is the dialog's key, a
// backslash and its type key, under which an export page keeps its options ("NurKurztext", "MitPreisen",
// "Neuberechnung": those the page has, as the user chose them, never a value the page's kind fixed).
class CExchangeTypeDlg
{
public:
    struct TypeInfo
    {
        int nRadio;              // radio index
        const char16_t* pszText; // radio text
        long nTypeId;            // offered by this type id
        const char16_t* pszKey;  // type key, null when the type has no page
    };

    virtual ~CExchangeTypeDlg();
    CExchangeTypeDlg(const CExchangeTypeDlg&) = delete;
    CExchangeTypeDlg& operator=(const CExchangeTypeDlg&) = delete;

    // IDOK or IDCANCEL.
    virtual INT_PTR DoModal();
    // The window that shows the choice: runs it modally after the dialog's initialisation and returns IDOK
    // (after FinishOK) or IDCANCEL. Null: the prompt service is asked instead.
    using WindowRunner = INT_PTR (*)(CExchangeTypeDlg& dlg);
    static void SetWindowRunner(WindowRunner runner);

    // For the window: the types, the pages, the selection, the state as text and a scripted answer.
    int GetTypeCount() const { return m_nTypeCount; }
    const TypeInfo& GetType(int index) const { return m_pTypes[index]; }
    // "Tormak Texte" is hidden unless the host offers it.
    BOOL IsRadioHidden(int radio) const;
    int GetPageCount() const { return static_cast<int>(m_arPages.size()); }
    CzanExchangeParams* GetPageAt(int index) const { return m_arPages[static_cast<size_t>(index)]; }
    UINT GetTemplateId() const { return m_nTemplateId; }
    const CString& GetCaption() const { return m_strCaption; }
    const CString& GetPromptId() const { return m_strPromptId; }
    void ApplySelection(int radio);
    CString DescribeState() const;
    void ApplyAnswer(const CString& answer);
    // OK pressed: the shown page's checks (and for an export the overwrite question); TRUE when it may close.
    virtual BOOL ValidateOK();
    // After ValidateOK: every page but the shown one goes.
    void FinishOK();
    // The page chosen with OK, or null; the caller takes it over (the dialog no longer deletes it).
    CzanExchangeParams* DetachParams();
    CzanExchangeParams* GetShownPage() const { return m_pShownPage; }
    // The page of a type key, or null.
    CzanExchangeParams* GetPage(const CString& typeKey) const;

    void SetRegistryPath(const CString& path, const CString& wndPosValue);
    const CString& GetRegistryPath() const { return m_strRegistryPath; }
    const CString& GetWndPosValue() const { return m_strWndPosValue; }
    int GetSelectedRadio() const { return m_nSelected; }
    BOOL IsRadioEnabled(int radio) const;

    // Offered type ids (the host's list).
    CArray<long, const long&> m_arTypes;
    // Export: default file base name, handed to every page.
    CString m_strFileName;

protected:
    CExchangeTypeDlg(int direction, UINT templateId, const CString& caption, const char* promptId,
                     const TypeInfo* types, int typeCount, const CString& typeValueName);

    void AddPage(CzanExchangeParams* page, const CString& typeKey);
    void OnInitDialog();
    // OK pressed: TRUE closes the dialog.
    BOOL OnOK();
    void DeletePages(CzanExchangeParams* keep);

    int m_nDirection;
    UINT m_nTemplateId;
    CString m_strCaption;
    CString m_strPromptId;
    const TypeInfo* m_pTypes;
    int m_nTypeCount;
    CString m_strTypeValueName;
    std::vector<CzanExchangeParams*> m_arPages;
    std::vector<CString> m_arKeys;
    std::vector<BOOL> m_arEnabled;
    int m_nSelected = -1;
    CzanExchangeParams* m_pShownPage = nullptr;
    CString m_strRegistryPath;
    CString m_strWndPosValue;
};

// Import choice (template 11006): GAEB, Datanorm, THB 1.5, ASD, Tormak Texte.
class CImportDlg : public CExchangeTypeDlg
{
public:
    explicit CImportDlg(CWnd* parent = nullptr);
    BOOL ValidateOK() override;
};

// Export choice (template 11001): GAEB, UGL, UGS, Excel, UniPlus V6, Excel Liste, Stückliste, Bestellungsliste.
class CExportDlg : public CExchangeTypeDlg
{
public:
    explicit CExportDlg(CWnd* parent = nullptr);
    BOOL ValidateOK() override;
};
