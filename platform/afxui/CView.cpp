// CView: a document's window.
#include "afxui/CView.h"

#include <QApplication>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CDC.h"
#include "afxui/CCreateContext.h"
#include "afxui/CDocument.h"
#include "afxui/CFrameWnd.h"

// Ties a view window to its document: OnCreate adds it to the creation context's current document,
// the destructor removes it, and OnDestroy clears the frame's active view when that was this view.
// Commands the view does not handle go on to its document. Painting lets the widget draw its
// background, then calls OnDraw with a paint DC; WM_INITIALUPDATE leads to OnInitialUpdate, which
// by default repaints the whole view. The object deletes itself in PostNcDestroy, so a view must
// be allocated with new.
IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView()
{
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    (void)pSender;
    (void)lHint;
    (void)pHint;
    Invalidate(TRUE);
}

void CView::OnDraw(CDC* pDC) { (void)pDC; }

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    (void)pDeactiveView;
    // Focus moves to the view only when it is not already inside it and the view's top-level
    // window is active, so a focused control in the view keeps the focus and a view in an inactive
    // window takes none.
    if (bActivate && pActivateView == this && m_hWnd) {
        QWidget* w = AfxWidgetFromHwnd(m_hWnd);
        QWidget* focus = QApplication::focusWidget();
        bool bInside = focus && (focus == w || w->isAncestorOf(focus));
        if (!bInside && w->window()->isActiveWindow())
            SetFocus();
    }
}

void CView::OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd)
{
    (void)nState;
    (void)pFrameWnd;
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style |= static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    return TRUE;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The document is asked only after the view and its base have not handled the command.
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // lpCreateParams is read as a CCreateContext; without one or without a current document the
    // view stays unattached until a document adds it.
    auto* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
    if (pContext != nullptr && pContext->m_pCurrentDoc != nullptr)
        pContext->m_pCurrentDoc->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    CFrameWnd* pFrame = GetParentFrame();
    // Cleared before the window goes away, so the frame is not left holding a destroyed view.
    if (pFrame != nullptr && pFrame->GetActiveView() == this)
        pFrame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::OnPaint()
{
    // The widget paints its background first; the view draws over it.
    Default();
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CView::OnSetFocus(CWnd* pOldWnd) { CWnd::OnSetFocus(pOldWnd); }

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}
