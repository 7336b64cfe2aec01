// The bound long-text field and its form view.
#include "lv/editor/LVRtfEdit.h"

#include "afxui/CCreateContext.h"
#include "afxui/CDocument.h"
#include "afxui/DialogTemplate.h"
#include "framework/GpContext.h"
#include "framework/GuiManager.h"
#include "lv/editor/WordPadView.h"

IMPLEMENT_DYNAMIC(CLVRtfEdit, CGpGuiObject)

CLVRtfEdit::CLVRtfEdit(const CString& field, UINT windowId, int contextLevel)
    : CGpGuiObject(field, windowId, contextLevel)
{
}

// Unlinks the view from this field so that the view no longer points at a deleted object.
CLVRtfEdit::~CLVRtfEdit()
{
    if (m_pView != nullptr)
        m_pView->SetRtfEdit(nullptr);
}

// Builds a CWordPadView as the pane child of the parent, either through the GUI manager or
// directly; if creation fails, m_pView stays null and FALSE is returned.
BOOL CLVRtfEdit::CreateView(CDocument* pDoc, CWnd* pParent)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    CView* pView = nullptr;
    if (pGui != nullptr)
        pView = pGui->CreateView(pDoc, RUNTIME_CLASS(CWordPadView), 0, pParent, AFX_IDW_PANE_FIRST);
    else {
        // Without a GUI manager (a form shown on its own) the view is made the same way.
        pView = static_cast<CView*>(RUNTIME_CLASS(CWordPadView)->CreateObject());
        // The create context hands the document to the view being created.
        CCreateContext ctx;
        ctx.m_pCurrentDoc = pDoc;
        if (pView != nullptr && !pView->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), pParent,
                                               AFX_IDW_PANE_FIRST, &ctx))
            pView = nullptr;
    }
    // Anything that is not a CWordPadView counts as a failure.
    m_pView = dynamic_cast<CWordPadView*>(pView);
    if (m_pView == nullptr)
        return FALSE;
    m_pView->ShowWindow(SW_SHOW);
    // Links the view back to this field, the reverse of the unlink done in the destructor.
    m_pView->SetRtfEdit(this);
    return TRUE;
}

CLVRtfEdit* CLVRtfEdit::BindToForm(CGpFormView* pForm, const CString& field, CStringArray& contextNames, int mode)
{
    auto* pEdit = new CLVRtfEdit(field, IDC_LONGTEXT, -1);
    pEdit->CreateView(pForm->GetDocument(), pForm);
    if (CWnd* placeholder = pForm->GetDlgItem(IDC_LONGTEXT))
        placeholder->ShowWindow(SW_HIDE);
    CGpTarget& target = pForm->GetTarget();
    // The form's earlier GUI objects are dropped so that this field is its only one; objects are
    // added before PrepareGuiObjects, and the context names are set last.
    target.Reset();
    target.AddGuiObject(pEdit);
    target.PrepareGuiObjects();
    target.SetContextNames(contextNames, mode);
    return pEdit;
}

void CLVRtfEdit::SetData(const COleVariant& value)
{
    // While loading, CommitText commits nothing. Clearing m_nChanged at the end keeps the loaded
    // text from counting as an edit.
    m_bLoading = TRUE;
    m_nSetting = 1;
    CGpGuiObject::SetData(value);
    if (m_pView != nullptr) {
        CString text;
        // An empty or null value shows empty text. Any other variant is converted to a string, and
        // if the conversion throws, the exception is deleted and the view is cleared.
        if (value.vt != VT_EMPTY && value.vt != VT_NULL) {
            COleVariant v(value);
            try {
                v.ChangeType(VT_BSTR);
                text = CString(v.bstrVal);
            } catch (CException* e) {
                e->Delete();
            }
        }
        m_pView->SetText(text);
    }
    m_nSetting = 0;
    m_nChanged = 0;
    m_bLoading = FALSE;
}

COleVariant CLVRtfEdit::GetData()
{
    const CString text = m_pView != nullptr ? m_pView->GetText(TRUE) : CString();
    // Example: stored NULL with an empty view returns NULL, while stored "abc" with an empty view
    // returns an empty string, which clears the field.
    if (text.IsEmpty()) {
        // An untouched empty field keeps its stored value (null stays null).
        const COleVariant& stored = m_varCache;
        const bool storedEmpty = stored.vt == VT_EMPTY || stored.vt == VT_NULL ||
                                 (stored.vt == VT_BSTR && CString(stored.bstrVal).IsEmpty());
        if (storedEmpty)
            return stored;
    }
    return COleVariant(text);
}

void CLVRtfEdit::SetReadOnly(int readOnly)
{
    CGpGuiObject::SetReadOnly(readOnly);
    if (m_pView != nullptr) {
        // Any nonzero readOnly becomes TRUE before it is sent; the bars are notified after the
        // edit's state has changed.
        m_pView->SendMessage(EM_SETREADONLY, readOnly ? TRUE : FALSE);
        m_pView->NotifyBars();
    }
}

void CLVRtfEdit::OnViewActivated(BOOL bActive)
{
    CGuiManager* pGui = CGuiManager::GetInstance();
    if (bActive) {
        // Gaining focus clears m_nForced and tells the GUI manager about the field, but only if
        // the field is registered in a target (handle >= 0).
        m_nForced = 0;
        if (pGui != nullptr && m_nTargetHandle >= 0)
            pGui->CtxEnterFld(this);
        return;
    }
    CommitText();
}

int CLVRtfEdit::CommitText()
{
    // Returns 1 whenever there is nothing to commit. OnDataChange runs first so that m_nChanged
    // reflects the view's text.
    if (m_bLoading || m_nReadOnly)
        return 1;
    OnDataChange();
    if (!m_nChanged)
        return 1;
    // If the commit is refused, m_nChanged stays set so that a later call tries again.
    if (!TinyCommit(0))
        return 0;
    m_nChanged = 0;
    return 1;
}

// ---- CLVRtfEditor ----

IMPLEMENT_DYNCREATE(CLVRtfEditor, CzanFormView)

BEGIN_MESSAGE_MAP(CLVRtfEditor, CzanFormView)
    ON_WM_SIZE()
END_MESSAGE_MAP()

void CLVRtfEditor::RegisterTemplate()
{
    // The template is registered once per process; its only control is the IDC_LONGTEXT
    // placeholder that BindToForm hides.
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 300, 200);
    tpl.m_dwStyle = WS_CHILD;
    tpl.Static(u"", IDC_LONGTEXT, 0, 0, 10, 10);
    AfxRegisterDialogTemplate(IDD_LVRTFEDITOR, tpl);
}

CLVRtfEditor::CLVRtfEditor() : CzanFormView(IDD_LVRTFEDITOR) { RegisterTemplate(); }

CLVRtfEditor::~CLVRtfEditor() = default;

void CLVRtfEditor::Init(const CString& field, CStringArray& contextNames, int count)
{
    m_strField = field;
    m_pRtfEdit = CLVRtfEdit::BindToForm(this, field, contextNames, count);
    CRect rc;
    GetClientRect(&rc);
    // Sizes the view to the form right away instead of waiting for a WM_SIZE.
    OnSize(0, rc.Width(), rc.Height());
}

void CLVRtfEditor::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    // Zero sizes are skipped, as is a field without a view.
    if (cx >= 1 && cy >= 1 && m_pRtfEdit != nullptr && m_pRtfEdit->GetView() != nullptr)
        m_pRtfEdit->GetView()->MoveWindow(0, 0, cx, cy);
}

void CLVRtfEditor::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CzanFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// Hints that are not contexts make the dynamic_cast yield null and go straight on to the base
// update.
void CLVRtfEditor::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A context that ends in a position is not this editor's.
    if (auto* ctx = dynamic_cast<CGpContext*>(pHint))
        if (ctx->GetTopCtxName(0) == u"I")
            return;
    CGpFormView::OnUpdate(pSender, lHint, pHint);
}

void CLVRtfEditor::SetFont(CFont* pFont)
{
    // An lParam of 0 sets the font without asking for a redraw.
    if (m_pRtfEdit != nullptr && m_pRtfEdit->GetView() != nullptr)
        m_pRtfEdit->GetView()->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont), 0); // the window layer takes the CFont
}

CString CLVRtfEditor::GetPlainText() const
{
    return m_pRtfEdit != nullptr && m_pRtfEdit->GetView() != nullptr ? m_pRtfEdit->GetView()->GetPlainText()
                                                                        : CString();
}
