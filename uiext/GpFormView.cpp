// Bound form views: binding, Return as Tab, help ids, caption and edit commands, the placeholder view.
#include "uiext/GpFormView.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPixmap>

#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/DialogTemplate.h"
#include "framework/GpContext.h"
#include "hollix/ui/DialogExt.h"

// ---- CGpFormView ----

IMPLEMENT_DYNCREATE(CGpFormView, CFormView)
BEGIN_MESSAGE_MAP(CGpFormView, CFormView)
END_MESSAGE_MAP()

CGpFormView::CGpFormView()
{
    m_Target = this;
}
CGpFormView::CGpFormView(UINT nIDTemplate) : CFormView(nIDTemplate)
{
    m_Target = this;
}
CGpFormView::~CGpFormView() = default;

DWORD CGpFormView::HelpIdBase(UINT nIDTemplate)
{
    static const struct
    {
        UINT nTemplate;
        DWORD dwBase;
    } table[] = {{2002, 0x07D10000}, {2004, 0x07D30000}, {2007, 0x07D50000},  {2008, 0x07D60000}, {2009, 0x07D70000},
                 {2010, 0x07D80000}, {2011, 0x07D90000}, {2012, 0x07DA0000},  {2013, 0x07DB0000}, {2036, 0x07EE0000},
                 {9005, 0x13880000}, {9006, 0x138A0000}, {10100, 0x17700000}, {10200, 0x0FA00000}};
    for (const auto& e : table) {
        if (e.nTemplate == nIDTemplate)
            return e.dwBase;
    }
    return 0;
}

void CGpFormView::Reload(const CGpContext& ctx)
{
    m_Target.HintToForm(&ctx, 0);
}

void CGpFormView::Reload()
{
    CGpContext ctx;
    ctx.m_nChangeType = 0;
    Reload(ctx);
}

void CGpFormView::ReInit()
{
    m_Target.Reset();
    OnInitialUpdate();
}

void CGpFormView::OnInitialUpdate()
{
    m_Target.PrepareGuiObjects();
    UpdateData(FALSE);
}

void CGpFormView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    (void)pSender;
    (void)lHint;
    m_Target.HintToForm(pHint, 0);
}

void CGpFormView::DoDataExchange(CDataExchange* pDX)
{
    (void)pDX;
}

void CGpFormView::SetReadOnly(int bReadOnly)
{
    int old = m_Target.IsLocked();
    m_Target.LockChanges(bReadOnly);
    if (old != m_Target.IsLocked())
        Invalidate(TRUE);
}

int CGpFormView::IsReadOnly() const
{
    return m_Target.IsLocked();
}

BOOL CGpFormView::PreTranslateMessage(MSG* pMsg)
{
    // Return moves on to the next field as Tab does, except in a multi-line edit, which takes it as a new line.
    // Only the form's own fields move on: a control inside another window of the form (a grid's cell editor, a
    // view on a tab) keeps its Return.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* pFocus = CWnd::GetFocus();
        if (pFocus != nullptr && pFocus->GetParent() == this && !(pFocus->GetStyle() & ES_MULTILINE)) {
            if (CWnd* pNext = GetNextDlgTabItem(pFocus))
                pNext->SetFocus();
            return TRUE;
        }
    }
    return CFormView::PreTranslateMessage(pMsg);
}

LRESULT CGpFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HELP)
        return 0;
    if (message == WM_INITDIALOG) {
        if (DWORD base = HelpIdBase(m_nIDTemplate)) {
            DialogEx::SetChildsHelpIDs(this, base);
            // Controls made after the template's (a grid in place of its placeholder, a text view, a form on a
            // tab) take the form's topic.
            DialogEx::SetHelpID(this, base);
        }
    }
    return CFormView::WindowProc(message, wParam, lParam);
}

// ---- CzanFormView ----

IMPLEMENT_DYNCREATE(CzanFormView, CGpFormView)
BEGIN_MESSAGE_MAP(CzanFormView, CGpFormView)
ON_COMMAND(ID_EDIT_COPY, &CzanFormView::OnEditCopy)
ON_COMMAND(ID_EDIT_CUT, &CzanFormView::OnEditCut)
ON_COMMAND(ID_EDIT_PASTE, &CzanFormView::OnEditPaste)
ON_COMMAND(ID_EDIT_UNDO, &CzanFormView::OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CzanFormView::OnUpdateEditCopyCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CzanFormView::OnUpdateEditCopyCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CzanFormView::OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CzanFormView::OnUpdateEditUndo)
END_MESSAGE_MAP()

namespace {

void MakeCaptionFont(CFont& font)
{
    font.CreateFont(21, 0, 0, 0, 700, 0, 0, 0, 0, 2, 1, 0, 16, u"ARIAL");
}

bool IsEditWindow(CWnd* pWnd)
{
    return pWnd != nullptr && pWnd->GetClassName().CompareNoCase(u"Edit") == 0;
}

} // namespace

CzanFormView::CzanFormView()
{
    MakeCaptionFont(m_CaptionFont);
}
CzanFormView::CzanFormView(UINT nIDTemplate) : CGpFormView(nIDTemplate)
{
    MakeCaptionFont(m_CaptionFont);
}
CzanFormView::~CzanFormView() = default;

void CzanFormView::OnEditCopy()
{
    if (CWnd* p = CWnd::GetFocus())
        p->SendMessage(WM_COPY);
}

void CzanFormView::OnEditCut()
{
    if (CWnd* p = CWnd::GetFocus())
        p->SendMessage(WM_CUT);
}

void CzanFormView::OnEditPaste()
{
    if (CWnd* p = CWnd::GetFocus())
        p->SendMessage(WM_PASTE);
}

void CzanFormView::OnEditUndo()
{
    if (CWnd* p = CWnd::GetFocus())
        p->SendMessage(EM_UNDO);
}

void CzanFormView::OnUpdateEditCopyCut(CCmdUI* pCmdUI)
{
    CWnd* pFocus = CWnd::GetFocus();
    if (IsEditWindow(pFocus)) {
        DWORD start = 0;
        DWORD end = 0;
        pFocus->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        pCmdUI->Enable(start < end);
    } else if (pFocus != nullptr && pFocus != this) {
        // Another control (a grid, a list) answers for itself.
        pFocus->OnCmdMsg(pCmdUI->m_nID, CN_UPDATE_COMMAND_UI, pCmdUI, nullptr);
    } else {
        pCmdUI->Enable(FALSE);
    }
}

void CzanFormView::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    CWnd* pFocus = CWnd::GetFocus();
    if (IsEditWindow(pFocus)) {
        const QClipboard* cb = QApplication::clipboard();
        pCmdUI->Enable(cb != nullptr && !cb->text().isEmpty());
    } else if (pFocus != nullptr && pFocus != this) {
        pFocus->OnCmdMsg(pCmdUI->m_nID, CN_UPDATE_COMMAND_UI, pCmdUI, nullptr);
    } else {
        pCmdUI->Enable(FALSE);
    }
}

void CzanFormView::OnUpdateEditUndo(CCmdUI* pCmdUI)
{
    CWnd* pFocus = CWnd::GetFocus();
    pCmdUI->Enable(IsEditWindow(pFocus) && pFocus->SendMessage(EM_CANUNDO) != 0);
}

void CzanFormView::OnDraw(CDC* pDC)
{
    if (m_strCaption.IsEmpty())
        return;
    CFont* pOld = pDC->SelectObject(&m_CaptionFont);
    pDC->SetBkMode(TRANSPARENT);
    pDC->TextOut(6, 6, m_strCaption);
    pDC->SelectObject(pOld);
}

// ---- CzanNoView ----

namespace {

// The placeholder's tile: a quiet pattern in the button face and shadow colours.
QPixmap MakeTile()
{
    QPixmap pix(48, 48);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    pix.fill(QColor(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF));
    QPainter p(&pix);
    QColor dark(shadow & 0xFF, (shadow >> 8) & 0xFF, (shadow >> 16) & 0xFF);
    dark.setAlpha(60);
    p.setPen(dark);
    p.drawLine(0, 47, 47, 0);
    p.drawPoint(12, 12);
    p.drawPoint(36, 36);
    return pix;
}
} // namespace

IMPLEMENT_DYNCREATE(CzanNoView, CzanFormView)
BEGIN_MESSAGE_MAP(CzanNoView, CzanFormView)
END_MESSAGE_MAP()

// The placeholder's template (10100) is empty. Template numbers are shared by every module of the process
// (other libraries number their own forms from 10100 too), so the view is made without looking one up.
CzanNoView::CzanNoView() = default;

CzanNoView::~CzanNoView() = default;

void CzanNoView::DoDataExchange(CDataExchange* pDX)
{
    (void)pDX;
}

void CzanNoView::OnInitialUpdate()
{
    CzanFormView::OnInitialUpdate();
    if (m_pPicture == nullptr) {
        m_pPicture = std::make_unique<QPixmap>(MakeTile());
        m_sizeTile = CSize(m_pPicture->width(), m_pPicture->height());
        ++m_nPictureLoads;
    }
}

void CzanNoView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    (void)pSender;
    (void)lHint;
    (void)pHint;
}

void CzanNoView::OnDraw(CDC* pDC)
{
    if (m_pPicture == nullptr || pDC->GetPainter() == nullptr || m_sizeTile.cx <= 0 || m_sizeTile.cy <= 0)
        return;
    CRect rc;
    GetClientRect(&rc);
    for (int y = 0; y < rc.bottom; y += m_sizeTile.cy) {
        for (int x = 0; x < rc.right; x += m_sizeTile.cx)
            pDC->GetPainter()->drawPixmap(QRect(x, y, m_sizeTile.cx, m_sizeTile.cy), *m_pPicture);
    }
}
