// CLVEditor: one long-text field under its column ruler.
#include "lv/editor/LVEditor.h"

#include "afxui/CDocument.h"
#include "afxui/DialogTemplate.h"
#include "framework/GpContext.h"
#include "framework/GuiManager.h"
#include "lv/editor/WordPadView.h"
#include "win32/PromptService.h"

IMPLEMENT_DYNCREATE(CLVEditor, CzanFormView)

BEGIN_MESSAGE_MAP(CLVEditor, CzanFormView)
    ON_WM_SIZE()
    ON_COMMAND(ID_TEXTBOOK_INSERT, &CLVEditor::OnTextBookInsert)
    ON_COMMAND(ID_TEXTBOOK_TAKE, &CLVEditor::OnTextBookTake)
END_MESSAGE_MAP()

void CLVEditor::RegisterTemplate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CDialogTemplate tpl(u"", 300, 200);
    tpl.m_dwStyle = WS_CHILD;
    tpl.Button(u"", IDC_LINEAL, 0, 0, 300, 12, BS_PUSHBUTTON);
    tpl.Static(u"", IDC_LONGTEXT, 0, 12, 300, 188);
    AfxRegisterDialogTemplate(IDD_LVEDITOR, tpl);
}

CLVEditor::CLVEditor() : CzanFormView(IDD_LVEDITOR)
{
    RegisterTemplate();
    m_ScaleFont.CreatePointFont(70, u"DejaVu Sans Mono");
}

CLVEditor::~CLVEditor() = default;

BOOL CLVEditor::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CCreateContext* pContext)
{
    const BOOL ok = CzanFormView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
    if (ok) {
        m_Lineal.SubclassDlgItem(IDC_LINEAL, this);
        m_Lineal.SetScaleFont(&m_ScaleFont);
        m_Lineal.EnableWindow(FALSE); // a scale, not a button: it never takes the focus
    }
    return ok;
}

void CLVEditor::Bind(const CString& field, CStringArray& contextNames, int contextMode)
{
    m_strField = field;
    m_pEdit = CLVRtfEdit::BindToForm(this, field, contextNames, contextMode);
    if (m_pEdit->GetView() != nullptr) {
        m_pEdit->GetView()->SetFilesIntoTextBook(TRUE);
        m_Lineal.ObserveObjectStart(m_pEdit->GetView());
        m_pEdit->GetView()->SendMessage(EM_LIMITTEXT, 0);
    }
    CRect rc;
    GetClientRect(&rc);
    OnSize(0, rc.Width(), rc.Height());
}

void CLVEditor::SetTextFont(CFont* pFont)
{
    m_pFont = pFont;
    if (m_pEdit != nullptr && m_pEdit->GetView() != nullptr && pFont != nullptr)
        m_pEdit->GetView()->SetPlainTextFont(pFont);
}

void CLVEditor::SetSignals(int first, int second)
{
    m_Lineal.SetSignalPos(0, first);
    m_Lineal.SetSignalPos(1, second);
}

int CLVEditor::CommitText() { return m_pEdit != nullptr ? m_pEdit->CommitText() : 1; }

void CLVEditor::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CzanFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CLVEditor::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    m_Lineal.ShowCaretPos(nullptr);
    // Context hints that end in a position do not reload the editor.
    // The project itself (one level) has no structure texts to show; an editor of a project text has.
    auto* ctx = dynamic_cast<CGpContext*>(pHint);
    const bool projectText = m_strField.Left(4) == u"PRJ_";
    if (ctx == nullptr || ctx->GetTopCtxName(0) == u"I" || (ctx->GetDepth(1) < 2 && !projectText))
        return;
    // An address below the project or a bidder belongs to the address forms; a structure text has no column there.
    if (m_strField.Left(3) == u"ST_" && ctx->GetTopCtxName(1) == u"adr")
        return;
    CzanFormView::OnUpdate(pSender, lHint, pHint);
}

void CLVEditor::OnSize(UINT nType, int cx, int cy)
{
    CzanFormView::OnSize(nType, cx, cy);
    if (m_Lineal.m_hWnd == nullptr)
        return;
    CRect rl;
    m_Lineal.GetWindowRect(&rl);
    ScreenToClient(&rl);
    const int h = rl.Height() > 0 ? rl.Height() : 16;
    m_Lineal.MoveWindow(0, 0, cx, h);
    if (m_pEdit != nullptr && m_pEdit->GetView() != nullptr)
        m_pEdit->GetView()->MoveWindow(0, h, cx, std::max(0, cy - h));
}

void CLVEditor::SetReadOnly(int bReadOnly)
{
    CzanFormView::SetReadOnly(bReadOnly);
    if (m_pEdit != nullptr)
        m_pEdit->SetReadOnly(bReadOnly);
}

// The commands reach the form when its text view does not hold the focus: the text view acts on its text.
void CLVEditor::OnTextBookInsert()
{
    if (m_pEdit != nullptr && m_pEdit->GetView() != nullptr)
        m_pEdit->GetView()->OnTextBookFile();
}

void CLVEditor::OnTextBookTake()
{
    if (m_pEdit != nullptr && m_pEdit->GetView() != nullptr)
        m_pEdit->GetView()->OnTextBook();
}
