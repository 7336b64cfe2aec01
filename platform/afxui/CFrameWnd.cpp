// CFrameWnd over a QMainWindow whose central widget is the client area.
#include "afxui/CFrameWnd.h"

#include <algorithm>

#include <QApplication>
#include <QMainWindow>
#include <QResizeEvent>
#include <QTimer>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CControlBar.h"
#include "afxui/CDocTemplate.h"
#include "afxui/CDocument.h"
#include "afxui/CView.h"
#include "afxui/CWinApp.h"
#include "win32/QtString.h"

namespace {

// The client area: lays the pane out whenever its size changes.
class FrameClient : public QWidget
{
public:
    FrameClient(QWidget* parent, QWidget* frame) : QWidget(parent), m_frame(frame) {}

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The frame is found through its handle. Before the frame is registered, or after it is
        // gone, the lookup gives nothing and no layout runs.
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(AfxHwndFromWidget(m_frame))))
            pFrame->RecalcLayout();
    }

private:
    QWidget* m_frame;
};

CWnd* FindDescendant(CWnd* pWnd, int nID)
{
    // Direct children are checked first, then each child's subtree in depth-first order.
    if (CWnd* p = pWnd->GetDlgItem(nID))
        return p;
    for (CWnd* c = pWnd->GetWindow(5 /* GW_CHILD */); c != nullptr; c = c->GetWindow(2 /* GW_HWNDNEXT */)) {
        if (CWnd* p = FindDescendant(c, nID))
            return p;
    }
    return nullptr;
}

}  // namespace

// An all-zero rectangle has no size, so CreateWidget gives such frames an 800×600 window.
const RECT CFrameWnd::rectDefault = {0, 0, 0, 0};

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd()
{
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
}

HWND CFrameWnd::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    (void)cs;
    QWidget* parent = pParentWnd && pParentWnd->m_hWnd ? AfxWidgetFromHwnd(pParentWnd->m_hWnd) : nullptr;
    auto* w = new CAfxWidget<QMainWindow>(parent);
    // The window flag keeps the frame a top-level window even when it has a parent widget.
    w->setWindowFlag(Qt::Window, true);
    auto* client = new FrameClient(w, w);
    w->setCentralWidget(client);
    AfxWndState& s = AfxRegisterWidget(w, true);
    s.pClass = AfxFindWndClass(u"AfxWnd");
    // Child windows of the frame are placed in the client widget, not in the QMainWindow itself.
    AfxSetChildContainer(w, client);
    if (cs.cx <= 0 || cs.cy <= 0)
        w->resize(800, 600);
    return AfxHwndFromWidget(w);
}

QWidget* CFrameWnd::GetClientWidget() const
{
    return m_hWnd ? AfxChildContainer(AfxWidgetFromHwnd(m_hWnd)) : nullptr;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext)
{
    (void)lpszMenuName;
    m_strTitle = lpszWindowName ? CString(lpszWindowName) : CString();
    // WS_CHILD is taken out of the style, so a frame is never made as a child window.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle & ~WS_CHILD, rect, pParentWnd, 0, pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDHelp = nIDResource;
    CString title;
    // The title is the template's window-title string, or else the application name.
    if (pContext && pContext->m_pNewDocTemplate)
        pContext->m_pNewDocTemplate->GetDocString(title, CDocTemplate::windowTitle);
    if (title.IsEmpty() && AfxGetApp())
        title = AfxGetApp()->m_pszAppName;
    return Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, nullptr, 0, pContext);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    return OnCreateHelper(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams));
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    RecalcLayout();
    if (QWidget* self = AfxWidgetFromHwnd(m_hWnd)) {
        // The bars' idle update (the timer goes with the window).
        auto* idle = new QTimer(self);
        idle->setInterval(200);
        const HWND hFrame = m_hWnd;
        // The lambda keeps the handle, not the object. Each tick looks the frame up again, and the
        // timer is a child of the widget, so it goes away with it. Updates are skipped while the
        // frame is hidden or a modal dialog or popup is active.
        QObject::connect(idle, &QTimer::timeout, self, [hFrame]() {
            auto* pFrame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(hFrame));
            QWidget* w = AfxWidgetFromHwnd(hFrame);
            if (pFrame != nullptr && w->isVisible() && QApplication::activeModalWidget() == nullptr &&
                QApplication::activePopupWidget() == nullptr)
                pFrame->OnIdleUpdateCmdUI();
        });
        idle->start();
    }
    return 0;
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (m_hWnd == nullptr)
        return;
    // A copy: an update handler may make or end a bar.
    const std::vector<CControlBar*> bars = CControlBar::AllBars();
    for (CControlBar* pBar : bars)
        if (std::find(CControlBar::AllBars().begin(), CControlBar::AllBars().end(), pBar) !=
                CControlBar::AllBars().end() &&
            pBar->m_hWnd != nullptr && pBar->GetParentFrame() == this)
            pBar->OnUpdateCmdUI(this, TRUE);
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    (void)lpcs;
    // Without a view class the frame is created with an empty client area.
    if (pContext != nullptr && pContext->m_pNewViewClass != nullptr) {
        if (CreateView(pContext, AFX_IDW_PANE_FIRST) == nullptr)
            return FALSE;
    }
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    if (pContext == nullptr || pContext->m_pNewViewClass == nullptr)
        return nullptr;
    auto* pView = AfxCreateObjectAs<CWnd>(pContext->m_pNewViewClass);
    if (pView == nullptr)
        return nullptr;
    if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    return pView;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    // While the old view is told it is no longer active, the frame reports no active view.
    m_pViewActive = nullptr;
    if (pViewOld != nullptr && bNotify)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    m_pViewActive = pViewNew;
    if (pViewNew != nullptr && bNotify)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CView* pView = nullptr;
    // When no view is active yet, the pane view becomes active without any notification. It is
    // told once, after the frame is shown.
    if (GetActiveView() == nullptr) {
        CWnd* pWnd = FindDescendant(this, static_cast<int>(AFX_IDW_PANE_FIRST));
        if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
            pView = static_cast<CView*>(pWnd);
            SetActiveView(pView, FALSE);
        }
    }
    if (bMakeVisible) {
        // Every descendant gets WM_INITIALUPDATE before the frame is shown.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        ActivateFrame();
        if (pView != nullptr)
            pView->OnActivateView(TRUE, pView, pView);
    }
    (void)pDoc;
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    if (!m_hWnd)
        return;
    // -1 means the default of showing the window.
    ShowWindow(nCmdShow == -1 ? SW_SHOW : nCmdShow);
    AfxWidgetFromHwnd(m_hWnd)->raise();
    AfxWidgetFromHwnd(m_hWnd)->activateWindow();
}

void CFrameWnd::RecalcLayout(BOOL bNotify)
{
    (void)bNotify;
    if (!m_hWnd)
        return;
    QWidget* client = GetClientWidget();
    // The pane view fills the whole client area.
    if (CWnd* pPane = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST)))
        pPane->MoveWindow(0, 0, client->width(), client->height());
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    if (m_hWnd == nullptr)
        return nullptr;
    // Bars live in one global list. A bar counts only if its parent frame is this one and its ID
    // matches.
    for (CControlBar* pBar : CControlBar::AllBars())
        if (pBar->m_hWnd != nullptr && pBar->GetParentFrame() == this && static_cast<UINT>(pBar->GetDlgCtrlID()) == nID)
            return pBar;
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay)
{
    (void)bDelay;
    if (pBar == nullptr || pBar->m_hWnd == nullptr)
        return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    RecalcLayout();
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* pBar = GetControlBar(nID);
    if (pBar == nullptr)
        return FALSE;
    // The bar is toggled: a visible bar is hidden, and a hidden one is shown.
    ShowControlBar(pBar, (pBar->GetStyle() & WS_VISIBLE) == 0, FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* pBar = GetControlBar(pCmdUI->m_nID);
    if (pBar == nullptr) {
        // Menu items for bars this frame does not have are left to the next handlers in the chain.
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck((pBar->GetStyle() & WS_VISIBLE) != 0);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!m_hWnd)
        return;
    CDocument* pDoc = GetActiveDocument();
    CString title = m_strTitle;
    // With FWS_ADDTOTITLE and a titled document, the title becomes "a.txt - App", or just "a.txt"
    // when the frame has no title of its own.
    if (bAddToTitle && (GetStyle() & FWS_ADDTOTITLE) && pDoc != nullptr && !pDoc->GetTitle().IsEmpty())
        title = m_strTitle.IsEmpty() ? pDoc->GetTitle() : pDoc->GetTitle() + u" - " + m_strTitle;
    AfxWidgetFromHwnd(m_hWnd)->setWindowTitle(ToQString(title));
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Commands go to the active view (and its document) first, then the frame, then the application.
    if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

// The frame deletes itself once its window is gone.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnClose()
{
    CDocument* pDocument = GetActiveDocument();
    // The document may ask to save. A cancel keeps the frame open.
    if (pDocument != nullptr && !pDocument->CanCloseFrame(this))
        return;
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this) {
        if (pDocument == nullptr && !pApp->SaveAllModified())
            return;
        // Closing every document may destroy this frame and delete this object. The handle is kept
        // so IsWindow can tell whether the object still exists.
        HWND hSelf = m_hWnd;
        pApp->CloseAllDocuments(FALSE);
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
        if (!::IsWindow(hSelf))
            return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy()
{
    // The application no longer points at a frame whose window is being destroyed.
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    CWnd::OnDestroy();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd)
{
    // Focus goes on to the active view, so keyboard input reaches it.
    if (m_pViewActive != nullptr)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}
