// CLVEditor: the form view that edits one long-text field (pre-text or post-text) with the column ruler above
// it; the text is the rich-text field, so the format bar and the ruler bar act on it.
#pragma once

#include "lv/editor/LVRtfEdit.h"
#include "uiext/GpFormView.h"
#include "uiext/zanLineal.h"

inline constexpr UINT IDD_LVEDITOR = 2007;
inline constexpr UINT IDC_LINEAL = 1186;
inline constexpr UINT ID_TEXTBOOK_INSERT = 10000;

class CLVEditor : public CzanFormView
{
    DECLARE_DYNCREATE(CLVEditor)
public:
    CLVEditor();
    ~CLVEditor() override;

    void Bind(const CString& field, CStringArray& contextNames, int contextMode);
    void SetTextFont(CFont* pFont);
    void SetSignals(int first, int second);
    // Commits a pending edit of the text (before saving).
    int CommitText();

    CzanLineal& GetLineal() { return m_Lineal; }
    CLVRtfEdit* GetRtfEdit() const { return m_pEdit; }
    const CString& GetFieldName() const { return m_strField; }

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, CCreateContext* pContext = nullptr) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void SetReadOnly(int bReadOnly) override;

    static void RegisterTemplate();

protected:
    DECLARE_MESSAGE_MAP()
    void OnTextBookInsert();
    void OnTextBookTake();

    CString m_strField;
    CzanLineal m_Lineal;
    CLVRtfEdit* m_pEdit = nullptr;
    CFont* m_pFont = nullptr;
    CFont m_ScaleFont;
};
