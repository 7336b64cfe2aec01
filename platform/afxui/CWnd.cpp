// CWnd: window objects over widgets, message dispatch, default processing and window functions.
#include "afxui/CWnd.h"

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "afx/AfxException.h"
#include "afxui/AfxWidget.h"
#include "afxui/AfxThreadPriv.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CDataExchange.h"
#include "afxui/CFont.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CWinApp.h"
#include "win32/QtString.h"

namespace {

// The message being handled, for Default().
struct MsgFrame
{
    // The window and message being handled. Default() replays them to DefWindowProc only when it
    // is called for the same window.
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Qt's own handling of the event, as handed to AfxCallWndProc; it may be null. DefWindowProc
    // runs it at most once per frame, and bDefaultRan records that it ran.
    const std::function<void()>* pDefault;
    bool bDefaultRan;
};

// A stack of frames, because handlers nest: a SendMessage from inside a handler pushes a new
// frame, and Default and DefWindowProc look only at the top one. The stack is thread-local, so a
// frame pushed on one thread is never seen on another.
std::vector<MsgFrame*>& Frames()
{
    static thread_local std::vector<MsgFrame*> frames;
    return frames;
}

// Every handle-taking function below turns the handle into its widget through this.
QWidget* W(HWND h)
{
    return AfxWidgetFromHwnd(h);
}

// Registered windows whose nearest registered ancestor is pParent, in creation order.
void ChildWindows(QWidget* pParent, QWidget* w, std::vector<QWidget*>& out)
{
    // The walk descends only through unregistered widgets. A registered child is added, but its
    // own children are not. Example: P holds a plain frame F, which holds a registered edit E and
    // a registered group G with a button B; the result is [E, G], and B is not listed.
    const auto children = w->children();
    for (QObject* o : children) {
        auto* cw = qobject_cast<QWidget*>(o);
        if (cw == nullptr)
            continue;
        if (AfxGetWndState(cw))
            out.push_back(cw);
        else
            ChildWindows(pParent, cw, out);
    }
}

std::vector<QWidget*> ChildWindows(QWidget* pParent)
{
    // A null parent gives an empty list.
    std::vector<QWidget*> out;
    if (pParent)
        ChildWindows(pParent, pParent, out);
    return out;
}

void ReportUnhandled(const char* what)
{
    // Only the exception's text is reported; the handler's result stays 0.
    std::fprintf(stderr, "Tenvaro: unhandled exception in a window message handler: %s\n", what);
}

} // namespace

// Each message routed here gets a frame on the thread's stack, so that Default and DefWindowProc
// inside the handler can find the message and Qt's default. The frame lives in this function's
// stack frame, so it must be popped before returning.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                       const std::function<void()>* pDefault, bool* pDefaultRan)
{
    MsgFrame frame{hWnd, message, wParam, lParam, pDefault, false};
    Frames().push_back(&frame);
    // A handler that throws leaves the result at 0.
    LRESULT result = 0;
    // Exceptions never leave a handler into Qt's event loop.
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        // Exceptions thrown as pointers are reported and then freed here.
        e->ReportError();
        e->Delete();
    } catch (const std::exception& e) {
        ReportUnhandled(e.what());
    }
    // This is reached whether or not the handler threw, because both catch blocks fall through to
    // it.
    Frames().pop_back();
    // Lets the caller learn whether pDefault already ran inside the handler.
    if (pDefaultRan)
        *pDefaultRan = frame.bDefaultRan;
    return result;
}

void AfxPostNcDestroy(CWnd* pWnd)
{
    pWnd->PostNcDestroy();
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    // With an application object, its PreTranslateMessage decides. Without one, the walk goes from
    // the message's window up to the top-level window that holds it, and stops there.
    if (CWinApp* pApp = AfxGetApp())
        return pApp->PreTranslateMessage(pMsg);
    QWidget* w = W(pMsg->hwnd);
    return CWnd::WalkPreTranslateTree(w ? AfxHwndFromWidget(w->window()) : nullptr, pMsg);
}

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// A permanent object destroys its widget. A temporary one only unhooks itself, so that a later
// FromHandle makes a new one. An object without a handle does nothing.
CWnd::~CWnd()
{
    if (m_hWnd != nullptr) {
        AfxWndState* s = AfxGetWndState(m_hWnd);
        if (s && s->pPermanent == this)
            DestroyWindow();
        else if (s && s->pTemporary == this)
            s->pTemporary = nullptr;
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    // Returns null for an unregistered handle, and for windows that are reached only through
    // FromHandle.
    AfxWndState* s = AfxGetWndState(hWnd);
    return s ? s->pPermanent : nullptr;
}

// Registers the widget if needed. A permanent object wins. Otherwise a temporary is made once, by
// the window class's pfnTemporary when there is one and as a plain CWnd otherwise, and it is kept
// in the state so that later calls return the same pointer.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    AfxWndState& s = AfxRegisterWidget(W(hWnd), false);
    if (s.pPermanent)
        return s.pPermanent;
    if (s.pTemporary == nullptr) {
        s.pTemporary = s.pClass && s.pClass->pfnTemporary ? s.pClass->pfnTemporary() : new CWnd;
        s.pTemporary->m_hWnd = hWnd;
    }
    return s.pTemporary;
}

// Fails for a null handle, or when another object already owns the widget. Attaching the same
// object again succeeds.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew == nullptr)
        return FALSE;
    AfxWndState& s = AfxRegisterWidget(W(hWndNew), false);
    if (s.pPermanent != nullptr && s.pPermanent != this)
        return FALSE;
    s.pPermanent = this;
    m_hWnd = hWndNew;
    return TRUE;
}

// Clears the permanent link only when it points at this object. Returns the old handle, null if
// there was none, and leaves the widget alive.
HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (AfxWndState* s = AfxGetWndState(h); s && s->pPermanent == this)
        s->pPermanent = nullptr;
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    return TRUE;
}

// GetDlgItem may hand back a temporary wrapper. Its handle is taken, and this object becomes the
// permanent one, so FromHandle returns this object from then on.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (pParent == nullptr)
        return FALSE;
    CWnd* pCtrl = pParent->GetDlgItem(static_cast<int>(nID));
    return pCtrl ? SubclassWindow(pCtrl->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    return Detach();
}

void CWnd::PreSubclassWindow() {}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    (void)cs;
    return TRUE;
}

HWND CWnd::CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd)
{
    // A null or empty class name means AfxWnd, and an unknown name falls back to AfxWnd as well.
    CString strClass = cs.lpszClass && cs.lpszClass[0] ? CString(cs.lpszClass) : CString(u"AfxWnd");
    const AfxWndClass* pClass = AfxFindWndClass(strClass);
    if (pClass == nullptr)
        pClass = AfxFindWndClass(u"AfxWnd");
    // A child goes into the parent's AfxChildContainer rather than directly into the parent
    // widget.
    QWidget* parent = pParentWnd && pParentWnd->m_hWnd ? AfxChildContainer(W(pParentWnd->m_hWnd)) : nullptr;
    QWidget* w = pClass->create(cs, parent);
    if (w == nullptr)
        return nullptr;
    AfxWndState& s = AfxRegisterWidget(w, true);
    s.pClass = pClass;
    return AfxHwndFromWidget(w);
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    // Create always adds WS_CHILD, whatever the caller passed.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

// The order of steps: PreCreateWindow may edit cs; the widget is made and its state filled; the
// object is attached; then come geometry, title, PreSubclassWindow and WM_CREATE; the window is
// shown only at the end.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    // A CWnd holds at most one window, so a second create fails without touching the first.
    if (m_hWnd != nullptr)
        return FALSE;
    CREATESTRUCT cs;
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = rect.left;
    cs.y = rect.top;
    // Example: rect {10,20,110,70} gives cx 100 and cy 50.
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs))
        return FALSE;
    HWND h = CreateWidget(cs, pParentWnd);
    if (h == nullptr)
        return FALSE;
    QWidget* w = W(h);
    AfxWndState* s = AfxGetWndState(w);
    s->nID = nID;
    // WS_VISIBLE is never stored. GetWindowLongPtr derives it from the widget, which is shown only
    // after WM_CREATE.
    s->dwStyle = static_cast<DWORD>(cs.style) & ~WS_VISIBLE;
    s->dwExStyle = cs.dwExStyle;
    // Attached before any message is sent, so that WM_SETTEXT and WM_CREATE reach this object's
    // handlers rather than a temporary wrapper's.
    Attach(h);
    // A width or height of 0 keeps the widget's own size in that direction. When both are 0,
    // position and size stay as the class made them.
    if (cs.cx > 0 || cs.cy > 0)
        w->setGeometry(cs.x, cs.y, cs.cx > 0 ? cs.cx : w->width(), cs.cy > 0 ? cs.cy : w->height());
    if (cs.style & static_cast<LONG>(WS_DISABLED))
        w->setEnabled(false);
    if (cs.lpszName != nullptr && cs.lpszName[0] != 0)
        ::SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(cs.lpszName));
    PreSubclassWindow();
    LRESULT r = ::SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    // An OnCreate that returns -1 fails the creation. The widget is destroyed if the object still
    // holds it.
    if (r == -1) {
        if (m_hWnd)
            DestroyWindow();
        return FALSE;
    }
    // A WM_CREATE handler may have destroyed or detached the window.
    if (m_hWnd == nullptr)
        return FALSE;
    if (static_cast<DWORD>(cs.style) & WS_VISIBLE) {
        if (static_cast<DWORD>(cs.style) & WS_MAXIMIZE)
            w->showMaximized();
        else
            w->show();
    } else {
        w->hide();
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    // m_hWnd is not cleared here; AfxDestroyWidget does the teardown.
    AfxDestroyWidget(W(m_hWnd));
    return TRUE;
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returns 0 for an object without a handle.
    return m_hWnd ? ::SendMessage(m_hWnd, message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Passes a null handle on unchanged; ::PostMessage then returns FALSE for it.
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Children are collected first and held by QPointer, because a handler may destroy its siblings; a
// child that is gone or unregistered is skipped. bOnlyPerm limits the sends to windows with a
// permanent object, but bDeep still descends through every child, wrapping it in a temporary if
// needed.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm)
{
    if (m_hWnd == nullptr)
        return;
    std::vector<QPointer<QWidget>> children;
    for (QWidget* c : ChildWindows(W(m_hWnd)))
        children.emplace_back(c);
    for (const QPointer<QWidget>& c : children) {
        if (c.isNull() || !AfxGetWndState(c.data()))
            continue;
        HWND h = AfxHwndFromWidget(c.data());
        if (!bOnlyPerm || FromHandlePermanent(h))
            ::SendMessage(h, message, wParam, lParam);
        // Checked again after the send, since that handler may have destroyed c.
        if (bDeep && !c.isNull() && AfxGetWndState(c.data()))
            FromHandle(h)->SendMessageToDescendants(message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

BOOL CWnd::PreTranslateMessage(MSG* pMsg)
{
    (void)pMsg;
    return FALSE;
}

// Walks from the message's window up through its registered parents. The first permanent object
// whose PreTranslateMessage returns TRUE ends the walk. hWndStop is asked too before the walk
// stops, and with a null stop the walk runs to the top.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    for (HWND h = pMsg->hwnd; h != nullptr; h = ::GetParent(h)) {
        if (CWnd* p = FromHandlePermanent(h); p && p->PreTranslateMessage(pMsg))
            return TRUE;
        if (h == hWndStop)
            break;
    }
    return FALSE;
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (m_hWnd == nullptr)
        return FALSE;
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const
{
    // Visible here means actually shown: a shown child of a hidden window counts as not visible,
    // though GetStyle still reports WS_VISIBLE for it.
    return m_hWnd && W(m_hWnd)->isVisible();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::SetWindowText(LPCTSTR lpszString)
{
    // A null string sets an empty title.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString ? lpszString : u""));
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const
{
    if (m_hWnd == nullptr || nMaxCount <= 0)
        return 0;
    return static_cast<int>(
        ::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpszStringBuf)));
}

// Asks for the length first, then reads into a buffer one unit longer to hold the terminator.
// Example: for the title "Abc", n is 3, the buffer holds 4, and WM_GETTEXT copies 3 units and
// writes 0 at index 3.
void CWnd::GetWindowText(CString& rString) const
{
    rString.Empty();
    int n = GetWindowTextLength();
    if (n <= 0)
        return;
    LPTSTR p = rString.GetBuffer(n + 1);
    int got = GetWindowText(p, n + 1);
    rString.ReleaseBuffer(got);
}

int CWnd::GetWindowTextLength() const
{
    return m_hWnd ? static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

DWORD CWnd::GetStyle() const
{
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
}
DWORD CWnd::GetExStyle() const
{
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

// Works on the style with live visible and disabled bits, and returns FALSE when nothing changes.
// Those two bits are applied to the widget and never stored. Example: old WS_CHILD|WS_VISIBLE with
// WS_VISIBLE removed gives WS_CHILD; the XOR holds WS_VISIBLE, so the widget is hidden.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    (void)nFlags;
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s == nullptr)
        return FALSE;
    DWORD oldStyle = GetStyle();
    DWORD newStyle = (oldStyle & ~dwRemove) | dwAdd;
    if (newStyle == oldStyle)
        return FALSE;
    s->dwStyle = newStyle & ~(WS_VISIBLE | WS_DISABLED);
    if ((newStyle ^ oldStyle) & WS_DISABLED)
        W(m_hWnd)->setEnabled(!(newStyle & WS_DISABLED));
    if ((newStyle ^ oldStyle) & WS_VISIBLE)
        W(m_hWnd)->setVisible(newStyle & WS_VISIBLE);
    // Only an Edit window turns an ES_READONLY change into EM_SETREADONLY.
    if ((newStyle ^ oldStyle) & ES_READONLY && GetClassName().CompareNoCase(u"Edit") == 0)
        SendMessage(EM_SETREADONLY, (newStyle & ES_READONLY) ? TRUE : FALSE);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    (void)nFlags;
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s == nullptr)
        return FALSE;
    // The extended style is only recorded in the state and has no effect on the widget here.
    DWORD n = (s->dwExStyle & ~dwRemove) | dwAdd;
    if (n == s->dwExStyle)
        return FALSE;
    s->dwExStyle = n;
    return TRUE;
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    // The CFont pointer travels in wParam, and DefWindowProc keeps it as it is; GetFont returns
    // that same pointer.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont), bRedraw);
}

CFont* CWnd::GetFont() const
{
    return m_hWnd ? reinterpret_cast<CFont*>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
}

void CWnd::SetRedraw(BOOL bRedraw)
{
    SendMessage(WM_SETREDRAW, bRedraw, 0);
}

void CWnd::Invalidate(BOOL bErase)
{
    (void)bErase;
    // Schedules a paint for later; bErase has no effect.
    if (m_hWnd)
        W(m_hWnd)->update();
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    (void)bErase;
    if (!m_hWnd)
        return;
    if (lpRect)
        W(m_hWnd)->update(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    else
        W(m_hWnd)->update();
}

void CWnd::UpdateWindow()
{
    // repaint paints at once, unlike the deferred update that Invalidate uses.
    if (m_hWnd)
        W(m_hWnd)->repaint();
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, void* prgnUpdate, UINT flags)
{
    (void)prgnUpdate;
    (void)flags;
    // The region and flags are not used. The result is TRUE whenever there is a handle.
    InvalidateRect(lpRectUpdate, TRUE);
    return m_hWnd != nullptr;
}

CString CWnd::GetClassName() const
{
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s && s->pClass)
        return s->pClass->strName;
    // A handle with no registered class reports "QWidget"; no handle gives an empty name.
    return m_hWnd ? CString(u"QWidget") : CString();
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    (void)bRepaint;
    if (m_hWnd)
        W(m_hWnd)->setGeometry(x, y, nWidth, nHeight);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

// The z-order argument is ignored. With both SWP_SHOWWINDOW and SWP_HIDEWINDOW set, the window is
// shown and then hidden, so it ends up hidden.
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    (void)pWndInsertAfter;
    if (!m_hWnd)
        return FALSE;
    QWidget* w = W(m_hWnd);
    if (!(nFlags & SWP_NOMOVE))
        w->move(x, y);
    if (!(nFlags & SWP_NOSIZE))
        w->resize(cx, cy);
    if (nFlags & SWP_SHOWWINDOW)
        w->show();
    if (nFlags & SWP_HIDEWINDOW)
        w->hide();
    return TRUE;
}

// The client origin is always 0,0, and the size is the widget's.
void CWnd::GetClientRect(LPRECT lpRect) const
{
    *lpRect = RECT{0, 0, 0, 0};
    if (m_hWnd) {
        QWidget* w = W(m_hWnd);
        lpRect->right = w->width();
        lpRect->bottom = w->height();
    }
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    *lpRect = RECT{0, 0, 0, 0};
    if (!m_hWnd)
        return;
    QWidget* w = W(m_hWnd);
    // The widget's top-left corner mapped to screen coordinates.
    QPoint p = w->mapToGlobal(QPoint(0, 0));
    lpRect->left = p.x();
    lpRect->top = p.y();
    lpRect->right = p.x() + w->width();
    lpRect->bottom = p.y() + w->height();
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    if (!m_hWnd)
        return;
    QPoint p = W(m_hWnd)->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
    lpPoint->x = p.x();
    lpPoint->y = p.y();
}

void CWnd::ClientToScreen(LPRECT lpRect) const
{
    // Both corners are mapped separately, so the width and height carry over unchanged.
    POINT a{lpRect->left, lpRect->top};
    POINT b{lpRect->right, lpRect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *lpRect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    if (!m_hWnd)
        return;
    QPoint p = W(m_hWnd)->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
    lpPoint->x = p.x();
    lpPoint->y = p.y();
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    POINT a{lpRect->left, lpRect->top};
    POINT b{lpRect->right, lpRect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *lpRect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    if (!m_hWnd)
        return;
    QWidget* w = W(m_hWnd);
    // The alternate owner takes precedence, otherwise the parent widget is used. A window with
    // neither is not moved.
    QWidget* owner = pAlternateOwner && pAlternateOwner->m_hWnd ? W(pAlternateOwner->m_hWnd) : w->parentWidget();
    if (owner) {
        QPoint c = owner->mapToGlobal(owner->rect().center());
        w->move(c.x() - w->width() / 2, c.y() - w->height() / 2);
    }
}

CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    if (!m_hWnd)
        return nullptr;
    CWnd* pOld = GetParent();
    QWidget* w = W(m_hWnd);
    // Qt hides a widget whose parent changes, so one that was not hidden is shown again
    // afterwards.
    bool bVisible = !w->isHidden();
    QWidget* np = pWndNewParent && pWndNewParent->m_hWnd ? AfxChildContainer(W(pWndNewParent->m_hWnd)) : nullptr;
    // A child window stays a child of its new parent even when it was parked without one for a while (Qt turns a
    // widget without a parent into a window of its own and keeps that flag).
    Qt::WindowFlags flags = w->windowFlags();
    if (np != nullptr && (GetStyle() & WS_CHILD) != 0)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Widget;
    w->setParent(np, flags);
    if (bVisible)
        w->show();
    return pOld;
}

CWnd* CWnd::GetTopLevelParent() const
{
    if (!m_hWnd)
        return nullptr;
    // ::GetParent passes over unregistered widgets, so this ends at the topmost registered
    // ancestor, or at the window itself.
    HWND h = m_hWnd;
    for (HWND p = ::GetParent(h); p != nullptr; p = ::GetParent(p))
        h = p;
    return FromHandle(h);
}

CFrameWnd* CWnd::GetParentFrame() const
{
    if (!m_hWnd)
        return nullptr;
    for (CWnd* p = GetParent(); p != nullptr; p = p->GetParent()) {
        if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(p);
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const
{
    if (!m_hWnd)
        return nullptr;
    // Starts from this window when it is a frame, then climbs from frame to parent frame until
    // there is none.
    CFrameWnd* pFrame =
        IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this)) : GetParentFrame();
    while (pFrame != nullptr) {
        CFrameWnd* pUp = pFrame->GetParentFrame();
        if (pUp == nullptr)
            break;
        pFrame = pUp;
    }
    return pFrame;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const
{
    // Descendants at any depth count, but a window is never its own child.
    if (!m_hWnd || !pWnd || !pWnd->m_hWnd || pWnd->m_hWnd == m_hWnd)
        return FALSE;
    return W(m_hWnd)->isAncestorOf(W(pWnd->m_hWnd));
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

int CWnd::SetDlgCtrlID(int nID)
{
    // Returns the old id, or 0 when the handle has no state.
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s == nullptr)
        return 0;
    int old = static_cast<int>(s->nID);
    s->nID = static_cast<UINT>(nID);
    return old;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

CWnd* CWnd::GetWindow(UINT nCmd) const
{
    // Any other command, such as the first or last sibling, gives null. Siblings come in
    // ChildWindows order.
    constexpr UINT GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5;
    if (!m_hWnd)
        return nullptr;
    if (nCmd == GW_CHILD) {
        auto children = ChildWindows(W(m_hWnd));
        return children.empty() ? nullptr : FromHandle(AfxHwndFromWidget(children.front()));
    }
    if (nCmd == GW_OWNER)
        return GetOwner();
    if (nCmd == GW_HWNDNEXT || nCmd == GW_HWNDPREV) {
        HWND hParent = ::GetParent(m_hWnd);
        if (!hParent)
            return nullptr;
        auto sib = ChildWindows(W(hParent));
        for (size_t i = 0; i < sib.size(); ++i) {
            if (sib[i] != W(m_hWnd))
                continue;
            if (nCmd == GW_HWNDNEXT && i + 1 < sib.size())
                return FromHandle(AfxHwndFromWidget(sib[i + 1]));
            if (nCmd == GW_HWNDPREV && i > 0)
                return FromHandle(AfxHwndFromWidget(sib[i - 1]));
        }
    }
    return nullptr;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious) const
{
    if (!m_hWnd)
        return nullptr;
    // Walks Qt's focus chain from the control, or from the dialog itself, and accepts only
    // registered, enabled, tab-focusable descendants that are visible within the dialog. It stops
    // after one full turn.
    QWidget* start = pWndCtl && pWndCtl->m_hWnd ? W(pWndCtl->m_hWnd) : W(m_hWnd);
    QWidget* w = start;
    do {
        w = bPrevious ? w->previousInFocusChain() : w->nextInFocusChain();
        if (w && w != W(m_hWnd) && W(m_hWnd)->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(W(m_hWnd)) &&
            (w->focusPolicy() & Qt::TabFocus) && AfxGetWndState(w))
            return FromHandle(AfxHwndFromWidget(w));
    } while (w && w != start);
    return nullptr;
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (CWnd* p = GetDlgItem(nID))
        p->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString.Empty();
    if (CWnd* p = GetDlgItem(nID))
        p->GetWindowText(rString);
    return rString.GetLength();
}

CWnd* CWnd::SetFocus()
{
    // Returns the previous focus window, which may be a temporary wrapper.
    CWnd* pOld = GetFocus();
    if (m_hWnd)
        ::SetFocus(m_hWnd);
    return pOld;
}

CWnd* CWnd::GetFocus()
{
    return FromHandle(::GetFocus());
}

CWnd* CWnd::GetActiveWindow()
{
    QWidget* w = QApplication::activeWindow();
    return w ? FromHandle(AfxHwndFromWidget(w)) : nullptr;
}

CWnd* CWnd::SetActiveWindow()
{
    CWnd* pOld = GetActiveWindow();
    if (m_hWnd)
        W(m_hWnd)->activateWindow();
    return pOld;
}

void CWnd::BringWindowToTop()
{
    if (m_hWnd)
        W(m_hWnd)->raise();
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s == nullptr)
        return 0;
    // An id of 0 takes the smallest free id counting from 1. Example: with 1 and 2 in use, the new
    // timer gets 3.
    if (nIDEvent == 0) {
        nIDEvent = 1;
        while (s->timers.count(nIDEvent))
            ++nIDEvent;
    }
    QTimer*& t = s->timers[nIDEvent];
    // Setting an id again reuses its QTimer, and the old handler is disconnected first. The timer
    // is a child of the widget, so it is destroyed along with it.
    if (t == nullptr)
        t = new QTimer(W(m_hWnd));
    else
        QObject::disconnect(t, nullptr, nullptr, nullptr);
    HWND h = m_hWnd;
    // The handle is captured by value. A timer procedure is called directly; without one, WM_TIMER
    // is sent with lParam 0.
    QObject::connect(t, &QTimer::timeout, t, [h, nIDEvent, lpfnTimer]() {
        if (lpfnTimer)
            lpfnTimer(h, WM_TIMER, nIDEvent, 0);
        else
            ::SendMessage(h, WM_TIMER, nIDEvent, 0);
    });
    t->start(static_cast<int>(nElapse));
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s == nullptr)
        return FALSE;
    auto it = s->timers.find(nIDEvent);
    if (it == s->timers.end())
        return FALSE;
    it->second->stop();
    // deleteLater rather than an immediate delete, since KillTimer may run inside that timer's own
    // timeout handler.
    it->second->deleteLater();
    s->timers.erase(it);
    return TRUE;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange* pDX)
{
    (void)pDX;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    // Messages that the handlers do not claim go on to default processing.
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    // A handled WM_COMMAND returns 1 as its result.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
    } else if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        if (pNMHDR == nullptr || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
    } else if (message == WM_COMMAND + WM_REFLECT_BASE || message == WM_NOTIFY + WM_REFLECT_BASE) {
        UINT m = message - WM_REFLECT_BASE;
        if (!ReflectChildNotify(this, m, wParam, lParam, &lResult))
            return FALSE;
    } else {
        // Any other message is looked up in the message map with id and code 0; the handler leaves
        // its result in call.lResult.
        const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(GetMessageMap(), message, 0, 0);
        if (pEntry == nullptr)
            return FALSE;
        AFX_MSGCALL call;
        call.message = message;
        call.wParam = wParam;
        call.lParam = lParam;
        pEntry->pfn(this, call);
        lResult = call.lResult;
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// The order: WM_CLOSE destroys the window; then Qt's default for the top frame runs, at most once;
// then the window class's defProc; then the built-in cases below.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_hWnd == nullptr)
        return 0;
    if (message == WM_CLOSE) {
        DestroyWindow();
        return 0;
    }
    if (!Frames().empty()) {
        MsgFrame* f = Frames().back();
        // Window and message must both match, so that a handler calling DefWindowProc for another
        // message does not run the default of the one being handled.
        if (f->hWnd == m_hWnd && f->message == message && f->pDefault && !f->bDefaultRan) {
            f->bDefaultRan = true;
            (*f->pDefault)();
            return 0;
        }
    }
    AfxWndState* s = AfxGetWndState(m_hWnd);
    if (s && s->pClass && s->pClass->defProc) {
        LRESULT r = 0;
        if (s->pClass->defProc(*s, message, wParam, lParam, r))
            return r;
    }
    QWidget* w = W(m_hWnd);
    switch (message) {
    case WM_SETTEXT:
        w->setWindowTitle(ToQString(CString(reinterpret_cast<LPCTSTR>(lParam))));
        return TRUE;
    case WM_GETTEXTLENGTH:
        // The length is counted in QString units.
        return w->windowTitle().size();
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPTSTR>(lParam);
        int nMax = static_cast<int>(wParam);
        if (buf == nullptr || nMax <= 0)
            return 0;
        CString t = FromQString(w->windowTitle());
        // Example: for the title "Hello" and nMax 4, n is 3, the buffer gets "Hel" and a 0, and
        // the call returns 3.
        int n = t.GetLength() < nMax - 1 ? t.GetLength() : nMax - 1;
        for (int i = 0; i < n; ++i)
            buf[i] = t[i];
        buf[n] = 0;
        return n;
    }
    case WM_SETFONT:
        if (s) {
            s->pFont = reinterpret_cast<CFont*>(wParam);
            if (s->pFont && s->pFont->GetSafeHandle())
                w->setFont(s->pFont->GetQFont());
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s ? s->pFont : nullptr);
    case WM_SETREDRAW:
        w->setUpdatesEnabled(wParam != 0);
        return 0;
    case WM_TIMER:
        // lParam, when set, is taken as a timer procedure and called.
        if (lParam)
            reinterpret_cast<TIMERPROC>(lParam)(m_hWnd, WM_TIMER, wParam, 0);
        return 0;
    default:
        return 0;
    }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Without a control (a menu or accelerator), the code becomes CN_COMMAND. From a control, the
    // child gets the first chance through OnChildNotify, and then the code is packed with
    // WM_COMMAND in its high word. Example: code 0x300 from id 1001 gives nID 1001 and nCode
    // MAKELONG(0x300, WM_COMMAND).
    UINT nID = LOWORD(wParam);
    auto hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (hWndCtrl == nullptr) {
        nCode = CN_COMMAND;
    } else {
        if (hWndCtrl != m_hWnd) {
            if (CWnd* pChild = FromHandlePermanent(hWndCtrl)) {
                LRESULT r = 0;
                if (pChild->OnChildNotify(WM_COMMAND, wParam, lParam, &r))
                    return TRUE;
            }
        }
        nCode = static_cast<int>(MAKELONG(nCode, WM_COMMAND));
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    (void)wParam;
    auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    // The child that sent the notification handles its own reflection first; only when it declines
    // do this window's handlers see it.
    if (hWndCtrl != m_hWnd) {
        if (CWnd* pChild = FromHandlePermanent(hWndCtrl)) {
            if (pChild->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
                return TRUE;
        }
    }
    AFX_NOTIFY notify;
    notify.pResult = pResult;
    notify.pNMHDR = pNMHDR;
    return OnCmdMsg(static_cast<UINT>(pNMHDR->idFrom), static_cast<int>(MAKELONG(pNMHDR->code, WM_NOTIFY)), &notify,
                    nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(this, message, wParam, lParam, pResult);
}

// Calls CCmdTarget's OnCmdMsg directly with id 0 and the code combined with WM_REFLECT_BASE plus
// the message, so an OnCmdMsg override in a window class does not take part.
BOOL CWnd::ReflectChildNotify(CWnd* pChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        int nCode = HIWORD(wParam);
        if (pChild->CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(nCode, WM_REFLECT_BASE + WM_COMMAND)), nullptr,
                                         nullptr)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        AFX_NOTIFY notify;
        LRESULT r = 0;
        // A caller without a result pointer still gives handlers somewhere to write their result.
        notify.pResult = pResult ? pResult : &r;
        notify.pNMHDR = pNMHDR;
        return pChild->CCmdTarget::OnCmdMsg(0, static_cast<int>(MAKELONG(pNMHDR->code, WM_REFLECT_BASE + WM_NOTIFY)),
                                            &notify, nullptr);
    }
    return FALSE;
}

BOOL CWnd::ContinueModal()
{
    // Stays TRUE until EndModalLoop clears it.
    return m_bInModalLoop;
}

void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    m_bInModalLoop = FALSE;
}

LRESULT CWnd::Default()
{
    // Only the top frame counts, and only when it belongs to this window; otherwise the result is
    // 0.
    if (Frames().empty())
        return 0;
    MsgFrame* f = Frames().back();
    if (f->hWnd != m_hWnd)
        return 0;
    return DefWindowProc(f->message, f->wParam, f->lParam);
}

// Each of these base handlers passes the message on through Default, so a derived handler that
// calls its base gets Qt's default handling.
int CWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    (void)lpCreateStruct;
    return static_cast<int>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}
void CWnd::OnNcDestroy()
{
    Default();
}
void CWnd::OnClose()
{
    Default();
}
void CWnd::OnSize(UINT, int, int)
{
    Default();
}
void CWnd::OnSetFocus(CWnd*)
{
    Default();
}
void CWnd::OnKillFocus(CWnd*)
{
    Default();
}
void CWnd::OnTimer(UINT_PTR)
{
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}
void CWnd::OnPaint()
{
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}
void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}

// ---- functions on handles ----

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // From a worker, the send goes through AfxSendFromWorker. On the user-interface thread, a dead
    // widget gives 0. A window without an object gets a temporary one, and with no Qt default
    // passed, DefWindowProc falls back to the class's defProc and the built-in cases.
    if (hWnd == nullptr)
        return 0;
    if (!AfxIsUserInterfaceThread())
        return AfxSendFromWorker(hWnd, message, wParam, lParam);
    if (!AfxIsLiveWidget(W(hWnd)))
        return 0;
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    return AfxCallWndProc(pWnd, hWnd, message, wParam, lParam, nullptr);
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hWnd == nullptr)
        return FALSE;
    // From a worker, the post goes through AfxPostFromWorker; on the user-interface thread it goes
    // straight to the widget.
    if (!AfxIsUserInterfaceThread())
        return AfxPostFromWorker(hWnd, message, wParam, lParam);
    return AfxPostToWidget(hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL IsWindow(HWND hWnd)
{
    return hWnd != nullptr && AfxIsLiveWidget(W(hWnd));
}

HWND GetFocus()
{
    // When AfxFindRegistered finds no window for the focus widget, the focus widget itself is
    // returned.
    QWidget* w = AfxFindRegistered(QApplication::focusWidget());
    if (w == nullptr)
        w = QApplication::focusWidget();
    return w ? AfxHwndFromWidget(w) : nullptr;
}

HWND SetFocus(HWND hWnd)
{
    HWND hOld = ::GetFocus();
    if (hWnd && IsWindow(hWnd)) {
        QWidget* w = W(hWnd);
        // A widget in a window that is not active yet takes the focus when it becomes active.
        w->setFocus(Qt::OtherFocusReason);
    }
    return hOld;
}

HWND GetParent(HWND hWnd)
{
    if (hWnd == nullptr || !IsWindow(hWnd))
        return nullptr;
    // The parent is found through AfxFindRegistered, so unregistered widgets in between are passed
    // over.
    QWidget* p = W(hWnd)->parentWidget();
    QWidget* r = AfxFindRegistered(p);
    return r ? AfxHwndFromWidget(r) : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nID)
{
    if (hDlg == nullptr || !IsWindow(hDlg))
        return nullptr;
    // Only direct child windows are searched. With duplicate ids, the first in creation order is
    // returned.
    for (QWidget* c : ChildWindows(W(hDlg))) {
        AfxWndState* s = AfxGetWndState(c);
        if (s && static_cast<int>(s->nID) == nID)
            return AfxHwndFromWidget(c);
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    AfxWndState* s = AfxGetWndState(hWnd);
    return s ? static_cast<int>(s->nID) : 0;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    if (!IsWindow(hWnd))
        return FALSE;
    QWidget* w = W(hWnd);
    BOOL bWasDisabled = !w->isEnabled();
    w->setEnabled(bEnable != FALSE);
    // As on Windows, the window hears of a change of its state.
    if (bWasDisabled == (bEnable != FALSE))
        ::SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    // Returns the previous disabled state. WM_ENABLE goes out only on a real change: for example,
    // a window that was disabled (TRUE) and is now enabled (TRUE) matches, so the message is sent.
    return bWasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    return IsWindow(hWnd) && W(hWnd)->isEnabled();
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    if (!IsWindow(hWnd))
        return FALSE;
    QWidget* w = W(hWnd);
    BOOL bWasVisible = !w->isHidden();
    // Any command not listed, such as SW_SHOWNORMAL, shows the window. The result is whether the
    // window was shown before.
    switch (nCmdShow) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMAXIMIZED:
        w->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        w->showMinimized();
        break;
    case SW_RESTORE:
        w->showNormal();
        break;
    default:
        w->show();
        break;
    }
    return bWasVisible;
}

int GetClassName(HWND hWnd, LPTSTR lpClassName, int nMaxCount)
{
    // FromHandle may make a temporary object to read the name. A long name is cut to nMaxCount - 1
    // units and always terminated.
    CWnd* p = CWnd::FromHandle(hWnd);
    if (!p || nMaxCount <= 0)
        return 0;
    CString s = p->GetClassName();
    int n = s.GetLength() < nMaxCount - 1 ? s.GetLength() : nMaxCount - 1;
    for (int i = 0; i < n; ++i)
        lpClassName[i] = s[i];
    lpClassName[n] = 0;
    return n;
}

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    AfxWndState* s = AfxGetWndState(hWnd);
    if (s == nullptr)
        return 0;
    switch (nIndex) {
    case GWL_STYLE: {
        DWORD st = s->dwStyle & ~(WS_VISIBLE | WS_DISABLED);
        // WS_VISIBLE is the window's own flag: a shown child of a hidden window keeps it.
        if (!s->pWidget->isHidden())
            st |= WS_VISIBLE;
        if (!s->pWidget->isEnabled())
            st |= WS_DISABLED;
        return static_cast<LONG_PTR>(st);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(s->dwExStyle);
    case GWL_ID:
        return static_cast<LONG_PTR>(s->nID);
    default:
        // Any other index reads 0.
        return 0;
    }
}

void AfxPumpMessages()
{
    // Delivers events that are already posted first, then processes whatever is pending, without
    // blocking.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
