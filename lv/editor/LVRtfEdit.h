// CLVRtfEdit: the bound long-text field of a form, a GUI object on the placeholder control 1109 that owns the
// rich-edit view showing the text; CLVRtfEditor: the form view (template 2036) that holds one such field and
// sizes the view to itself.
#pragma once

#include "framework/GpGuiObject.h"
#include "uiext/GpFormView.h"

class CWordPadView;
class CDocument;

inline constexpr UINT IDC_LONGTEXT = 1109;
inline constexpr UINT IDD_LVRTFEDITOR = 2036;

class CLVRtfEdit : public CGpGuiObject
{
    DECLARE_DYNAMIC(CLVRtfEdit)
public:
    CLVRtfEdit(const CString& field, UINT windowId, int contextLevel);
    ~CLVRtfEdit() override;

    COleVariant GetData() override;
    void SetData(const COleVariant& value) override;
    void SetReadOnly(int readOnly) override;

    // Creates the view as a child of the form (hidden placeholder stays where it is).
    BOOL CreateView(CDocument* pDoc, CWnd* pParent);
    // The field of a form: made on the placeholder 1109, its view created and the placeholder hidden, and the
    // form's target reset to hold this field alone with the given context names and mode.
    static CLVRtfEdit* BindToForm(CGpFormView* pForm, const CString& field, CStringArray& contextNames, int mode);
    CWordPadView* GetView() const { return m_pView; }
    // The view's window is gone (it deletes itself); the field shows nothing from now on.
    void OnViewDestroyed() { m_pView = nullptr; }
    BOOL IsLoading() const { return m_bLoading; }
    // The view got or lost the focus: the GUI manager learns the field, or the field commits its text.
    void OnViewActivated(BOOL bActive);
    // Commits a pending edit of the text (before saving); 0 when the document refused it.
    int CommitText();

protected:
    CWordPadView* m_pView = nullptr;
    BOOL m_bLoading = FALSE;
};

class CLVRtfEditor : public CzanFormView
{
    DECLARE_DYNCREATE(CLVRtfEditor)
public:
    CLVRtfEditor();
    ~CLVRtfEditor() override;

    void Init(const CString& field, CStringArray& contextNames, int count);
    void SetFont(CFont* pFont);
    CString GetPlainText() const;
    CLVRtfEdit* GetRtfEdit() const { return m_pRtfEdit; }
    const CString& GetFieldName() const { return m_strField; }

    void OnSize(UINT nType, int cx, int cy) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

    static void RegisterTemplate();

protected:
    DECLARE_MESSAGE_MAP()
    CString m_strField;
    CLVRtfEdit* m_pRtfEdit = nullptr;
};
