// Window registry, Qt event -> window message translation, posted messages and widget destruction.
#include "afxui/AfxWidget.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include "afxui/AfxThreadPriv.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CWinApp.h"
#include "afxui/CWnd.h"

namespace {

// Maps each registered widget to its window state, which the map owns. Entries are made by
// AfxRegisterWidget and removed by AfxForgetWidget, which also deletes the state. The
// function-local static exists from its first use.
std::unordered_map<const QWidget*, AfxWndState*>& Registry()
{
    static std::unordered_map<const QWidget*, AfxWndState*> map;
    return map;
}

// Widgets that may receive posted messages; guarded because other threads post.
std::mutex g_liveMutex;
// Kept apart from Registry() so that threads that post only ever touch this set, under
// g_liveMutex, and never the registry map.
std::unordered_set<const QWidget*> g_live;

// Window classes keyed by their lower-cased name, so a lookup ignores case: "Edit" and "EDIT" both
// find the key "edit".
std::map<CString, AfxWndClass>& Classes()
{
    static std::map<CString, AfxWndClass> map;
    return map;
}

// The key of a class name: a lower-cased copy, used by both AfxRegisterWndClass and
// AfxFindWndClass.
CString ClassKey(const CString& s)
{
    CString k = s;
    k.MakeLower();
    return k;
}

// The widget a window's children are placed in, where it differs from the window;
// AfxChildContainer falls back to the window itself.
std::unordered_map<const QWidget*, QWidget*>& Containers()
{
    static std::unordered_map<const QWidget*, QWidget*> map;
    return map;
}

// The widget that last had a FocusOut; the next FocusIn passes it as wParam of WM_SETFOCUS. A
// QPointer, so it reads null once that widget is deleted.
QPointer<QWidget> g_lastFocusLost;
// True while a key changed by AfxPreTranslateMessage is resent, so that the resent press skips
// pre-translation and is not changed a second time.
bool g_inPreTranslate = false;

// Carries a posted message through Qt's event queue; AfxWidgetEvent turns it back into a
// SendMessage on the thread that handles the widget's events.
class AfxMessageEvent : public QEvent
{
public:
    AfxMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(AfxPostedMessageEventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// Event filter of foreign widgets: the same translation, with the default run after the handler.
class AfxForeignFilter : public QObject
{
public:
    using QObject::QObject;
    // The default lambda returns true but records that it ran. In that case false is returned, so
    // the widget itself processes the event after the handler, instead of that processing
    // happening inside the window procedure.
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w)
            return false;
        bool bDefault = false;
        bool r = AfxWidgetEvent(w, e, [&bDefault](QEvent*) {
            bDefault = true;
            return true;
        });
        // A handler that did not take the event leaves it to the widget.
        return bDefault ? false : r;
    }
};

// Counts how deep a widget is inside its own events and notifications; AfxDestroyWidget defers
// deletion while the count is above zero. The destructor looks the state up again through a
// QPointer, so a widget deleted or forgotten meanwhile is left alone.
struct BusyScope
{
    explicit BusyScope(QWidget* w) : m_w(w)
    {
        if (AfxWndState* s = AfxGetWndState(w))
            ++s->nBusy;
    }
    ~BusyScope()
    {
        if (AfxWndState* s = AfxGetWndState(m_w.data()))
            --s->nBusy;
    }
    QPointer<QWidget> m_w;
};

// The high word of a key message's lParam; only an auto-repeated key sets a bit.
UINT KeyFlags(const QKeyEvent* k)
{
    UINT flags = 0;
    if (k->isAutoRepeat())
        flags |= 0x4000;
    return flags;
}

// The wParam of mouse messages: the held buttons plus Shift and Ctrl. Alt is not reported.
UINT MouseFlags(const QMouseEvent* m)
{
    UINT f = 0;
    if (m->buttons() & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (m->buttons() & Qt::RightButton)
        f |= MK_RBUTTON;
    if (m->buttons() & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (m->modifiers() & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (m->modifiers() & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// Yields 0 when the widget has no window object. pDefault is run if the window procedure reaches
// default processing, and pDefaultRan reports whether that happened.
LRESULT Dispatch(QWidget* w, UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()>* pDefault,
                 bool* pDefaultRan = nullptr)
{
    CWnd* pWnd = CWnd::FromHandle(AfxHwndFromWidget(w));
    if (pWnd == nullptr)
        return 0;
    return AfxCallWndProc(pWnd, AfxHwndFromWidget(w), msg, wParam, lParam, pDefault, pDefaultRan);
}

// A key goes through three stages: pre-translation, then WM_KEYDOWN, whose default sends WM_CHAR
// for printable text, whose default finally runs the widget's own handling. Example: typing "a"
// sends WM_KEYDOWN 'A', then WM_CHAR 'a', then base. A handler that stops at either message keeps
// the key from the widget.
bool HandleKeyPress(QWidget* w, QKeyEvent* k, const std::function<bool(QEvent*)>& base)
{
    UINT vk = AfxVirtualKeyFromQt(k->key());
    if (!g_inPreTranslate) {
        MSG msg;
        msg.hwnd = AfxHwndFromWidget(w);
        msg.message = WM_KEYDOWN;
        msg.wParam = vk;
        // Repeat count 1 and no flags in the high word.
        msg.lParam = MAKELPARAM(1, 0);
        BOOL bTaken = AfxPreTranslateMessage(&msg);
        if (bTaken)
            return true;
        // The message is still a key press but carries another key, so the widget receives a fresh
        // event for that key in place of the original. Only Tab is given text.
        if (msg.message == WM_KEYDOWN && msg.wParam != vk) {
            // A window changed the key (Return into Tab): the widget gets the changed one instead.
            int qtKey = AfxQtKeyFromVirtualKey(static_cast<UINT>(msg.wParam));
            QString text;
            if (qtKey == Qt::Key_Tab)
                text = QStringLiteral("\t");
            QKeyEvent changed(QEvent::KeyPress, qtKey, k->modifiers(), text);
            g_inPreTranslate = true;
            QCoreApplication::sendEvent(w, &changed);
            g_inPreTranslate = false;
            return true;
        }
    }
    // Stays true when a handler swallows the key, so the event counts as handled.
    bool result = true;
    const QString text = k->text();
    std::function<void()> charDefault = [&]() { result = base(k); };
    std::function<void()> keyDefault = [&]() {
        if (!text.isEmpty() && text.at(0).isPrint())
            Dispatch(w, WM_CHAR, text.at(0).unicode(), MAKELPARAM(1, KeyFlags(k)), &charDefault);
        else
            result = base(k);
    };
    Dispatch(w, WM_KEYDOWN, vk, MAKELPARAM(1, KeyFlags(k)), &keyDefault);
    return result;
}

}  // namespace

// Registered once, on first use; the widget code and the posting code compare against this same
// type.
QEvent::Type AfxPostedMessageEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A class registered again under the same name, in any case, replaces the earlier one.
void AfxRegisterWndClass(const AfxWndClass& wndClass) { Classes()[ClassKey(wndClass.strName)] = wndClass; }

const AfxWndClass* AfxFindWndClass(const CString& strName)
{
    // The standard classes are made sure of before each lookup, so they are found even if nobody
    // registered them.
    AfxEnsureStandardClasses();
    auto it = Classes().find(ClassKey(strName));
    return it == Classes().end() ? nullptr : &it->second;
}

AfxWndState* AfxGetWndState(const QWidget* pWidget)
{
    if (pWidget == nullptr)
        return nullptr;
    auto it = Registry().find(pWidget);
    return it == Registry().end() ? nullptr : it->second;
}

AfxWndState* AfxGetWndState(HWND hWnd) { return AfxGetWndState(AfxWidgetFromHwnd(hWnd)); }

// Registering twice returns the existing state. A foreign widget (not owned) gets the translating
// event filter, and its state is dropped when Qt destroys it, with bWidgetGone true.
AfxWndState& AfxRegisterWidget(QWidget* pWidget, bool bOwnWidget)
{
    if (AfxWndState* s = AfxGetWndState(pWidget))
        return *s;
    AfxNoteUserInterfaceThread();
    auto* s = new AfxWndState;
    s->pWidget = pWidget;
    s->bOwnWidget = bOwnWidget;
    Registry()[pWidget] = s;
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live.insert(pWidget);
    }
    if (!bOwnWidget) {
        auto* filter = new AfxForeignFilter(pWidget);
        pWidget->installEventFilter(filter);
        s->pFilter = filter;
        QObject::connect(pWidget, &QObject::destroyed, [pWidget]() { AfxForgetWidget(pWidget, true); });
    }
    return *s;
}

bool AfxIsLiveWidget(const QWidget* pWidget)
{
    std::lock_guard<std::mutex> lock(g_liveMutex);
    return g_live.count(pWidget) != 0;
}

// The lock is held across both the check and the post, so the widget cannot be forgotten in
// between. Returns false for a window that is not live.
bool AfxPostToWidget(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(g_liveMutex);
    QWidget* w = AfxWidgetFromHwnd(hWnd);
    if (!g_live.count(w))
        return false;
    QCoreApplication::postEvent(w, new AfxMessageEvent(message, wParam, lParam));
    return true;
}

// The nearest registered widget among pWidget and its parents; null if there is none.
QWidget* AfxFindRegistered(QWidget* pWidget)
{
    for (QWidget* w = pWidget; w != nullptr; w = w->parentWidget()) {
        if (AfxGetWndState(w))
            return w;
    }
    return nullptr;
}

// The steps run in this order: leave the live set (no new posts), release waiting senders, and
// drop the registry entries. Only then is the state deleted and the window objects cut loose.
// m_hWnd is cleared before they are deleted or given to AfxPostNcDestroy, so neither refers to the
// widget any more.
void AfxForgetWidget(const QWidget* pWidget, bool bWidgetGone)
{
    AfxWndState* s = AfxGetWndState(pWidget);
    if (s == nullptr)
        return;
    CWnd* pPermanent = s->pPermanent;
    CWnd* pTemporary = s->pTemporary;
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live.erase(pWidget);
    }
    // A worker waiting for its message to this window goes on: the window will not answer.
    AfxCancelCrossThreadCallsTo(AfxHwndFromWidget(pWidget));
    Registry().erase(pWidget);
    Containers().erase(pWidget);
    // The filter is a child of the widget, so when the widget is already gone it is not deleted
    // here again; the timers are deleted here only in that same case.
    if (!bWidgetGone) {
        for (auto& t : s->timers)
            delete t.second;
        if (s->pFilter)
            delete s->pFilter;
    }
    delete s;
    if (pTemporary) {
        pTemporary->m_hWnd = nullptr;
        delete pTemporary;
    }
    if (pPermanent) {
        pPermanent->m_hWnd = nullptr;
        AfxPostNcDestroy(pPermanent);
    }
}

namespace {

// Registered widgets of a subtree, parents before children.
void CollectRegistered(QWidget* w, std::vector<QWidget*>& out)
{
    // Visits in pre-order, so parents come before children. It also descends through unregistered
    // widgets to reach registered descendants.
    if (AfxGetWndState(w))
        out.push_back(w);
    const auto children = w->children();
    for (QObject* o : children) {
        if (auto* cw = qobject_cast<QWidget*>(o))
            CollectRegistered(cw, out);
    }
}

bool AnyBusy(const std::vector<QWidget*>& widgets)
{
    for (QWidget* w : widgets) {
        if (AfxWndState* s = AfxGetWndState(w); s && s->nBusy > 0)
            return true;
    }
    return false;
}

// WM_DESTROY parents first, then WM_NCDESTROY children first; the window objects are detached.
void SendDestroyMessages(const std::vector<QWidget*>& widgets)
{
    // bDestroySent keeps a second pass, such as AfxWidgetDestroying after AfxDestroyWidget, from
    // sending WM_DESTROY twice.
    for (QWidget* w : widgets) {
        AfxWndState* s = AfxGetWndState(w);
        if (s && !s->bDestroySent) {
            s->bDestroySent = true;
            Dispatch(w, WM_DESTROY, 0, 0, nullptr);
        }
    }
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        // Skips widgets already forgotten, for instance by a WM_DESTROY handler or an earlier
        // pass.
        if (!AfxGetWndState(*it))
            continue;
        Dispatch(*it, WM_NCDESTROY, 0, 0, nullptr);
        AfxForgetWidget(*it, false);
    }
}

}  // namespace

void AfxDestroyWidget(QWidget* pWidget)
{
    std::vector<QWidget*> widgets;
    CollectRegistered(pWidget, widgets);
    // Checked before the destroy messages are sent, because those messages forget the widgets and
    // their busy counts with them.
    bool bBusy = AnyBusy(widgets);
    SendDestroyMessages(widgets);
    if (bBusy) {
        // The widget is inside one of its own events: it goes once that event is over.
        pWidget->hide();
        // Hidden and detached so it leaves the screen at once and is not deleted along with its
        // former parent before the pending event ends.
        pWidget->setParent(nullptr);
        pWidget->deleteLater();
    } else {
        delete pWidget;
    }
}

// Only the destroy messages; the widget is being deleted elsewhere.
void AfxWidgetDestroying(QWidget* pWidget)
{
    if (!AfxGetWndState(pWidget))
        return;
    std::vector<QWidget*> widgets;
    CollectRegistered(pWidget, widgets);
    SendDestroyMessages(widgets);
}

QWidget* AfxChildContainer(QWidget* pParent)
{
    auto it = Containers().find(pParent);
    return it == Containers().end() ? pParent : it->second;
}

void AfxSetChildContainer(QWidget* pWindow, QWidget* pContainer) { Containers()[pWindow] = pContainer; }

void AfxNotifyParent(QWidget* pControl, UINT nCode)
{
    AfxWndState* s = AfxGetWndState(pControl);
    if (s == nullptr)
        return;
    BusyScope busy(pControl);
    HWND hCtrl = AfxHwndFromWidget(pControl);
    // For example, control id 1001 with code EN_KILLFOCUS gives wParam MAKEWPARAM(1001,
    // EN_KILLFOCUS).
    WPARAM wParam = MAKEWPARAM(s->nID, nCode);
    // A top-level control, or one with no registered ancestor, gets the notification reflected to
    // its own window object instead.
    QWidget* parent = pControl->isWindow() ? nullptr : AfxFindRegistered(pControl->parentWidget());
    if (parent != nullptr) {
        ::SendMessage(AfxHwndFromWidget(parent), WM_COMMAND, wParam, reinterpret_cast<LPARAM>(hCtrl));
    } else if (CWnd* pWnd = CWnd::FromHandlePermanent(hCtrl)) {
        LRESULT r = 0;
        CWnd::ReflectChildNotify(pWnd, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(hCtrl), &r);
    }
}

LRESULT AfxNotifyParent(QWidget* pControl, NMHDR* pHeader, UINT nCode)
{
    AfxWndState* s = AfxGetWndState(pControl);
    if (s == nullptr)
        return 0;
    BusyScope busy(pControl);
    // The header is filled in before sending; the parent gets the control id as wParam and the
    // header as lParam.
    pHeader->hwndFrom = AfxHwndFromWidget(pControl);
    pHeader->idFrom = s->nID;
    pHeader->code = nCode;
    QWidget* parent = pControl->isWindow() ? nullptr : AfxFindRegistered(pControl->parentWidget());
    if (parent != nullptr)
        return ::SendMessage(AfxHwndFromWidget(parent), WM_NOTIFY, s->nID, reinterpret_cast<LPARAM>(pHeader));
    LRESULT r = 0;
    if (CWnd* pWnd = CWnd::FromHandlePermanent(pHeader->hwndFrom))
        CWnd::ReflectChildNotify(pWnd, WM_NOTIFY, s->nID, reinterpret_cast<LPARAM>(pHeader), &r);
    return r;
}

namespace {

bool IsEditControl(QWidget* w)
{
    const AfxWndState* s = AfxGetWndState(w);
    // A registered widget whose window class is named "Edit", compared without regard to case.
    return s != nullptr && s->pClass != nullptr && s->pClass->strName.CompareNoCase(u"Edit") == 0;
}

} // namespace

namespace {

// A printable key without Ctrl, Alt or Meta, typed into a control of a dialog that is no button.
bool TakesTypedLetter(QWidget* w, const QKeyEvent* k)
{
    // A key that has Ctrl, Alt or Meta held, or has no printable text, is left to shortcuts.
    if ((k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0 || k->text().isEmpty() ||
        !k->text().at(0).isPrint())
        return false;
    if (qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QDialog*>(w->window()) == nullptr)
        return false;
    return w->focusPolicy() != Qt::NoFocus;
}

} // namespace

bool AfxWidgetEvent(QWidget* w, QEvent* e, const std::function<bool(QEvent*)>& base)
{
    // An unregistered widget gets only its own handling.
    if (!AfxGetWndState(w))
        return base(e);
    BusyScope busy(w);
    // A posted message is delivered here, synchronously, on the thread that handles the widget's
    // events.
    if (e->type() == AfxPostedMessageEventType()) {
        auto* m = static_cast<AfxMessageEvent*>(e);
        ::SendMessage(AfxHwndFromWidget(w), m->m_message, m->m_wParam, m->m_lParam);
        return true;
    }
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // In a dialog a letter typed into a control that takes text (an edit, a combo box, a list, a grid) is the
        // control's: a button's mnemonic fires there with Alt only. Where the focus takes no text (a button, a
        // check box) the bare letter stays the button's, as in the system's own dialogs.
        if (TakesTypedLetter(w, static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        return base(e);
    case QEvent::FocusIn: {
        // Qt's handling runs first so the focus has moved before WM_SETFOCUS. `alive` guards
        // against a handler that destroys w.
        bool r = base(e);
        QWidget* old = g_lastFocusLost.data();
        const QPointer<QWidget> alive(w);
        Dispatch(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(AfxHwndFromWidget(old)), 0, nullptr);
        if (alive && IsEditControl(w) && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
            AfxNotifyParent(w, EN_SETFOCUS);
        return r;
    }
    case QEvent::FocusOut: {
        bool r = base(e);
        g_lastFocusLost = w;
        // The registered ancestor of the new focus widget, so that wParam names a window rather
        // than a widget inside it.
        QWidget* now = AfxFindRegistered(QApplication::focusWidget());
        const QPointer<QWidget> alive(w);
        Dispatch(w, WM_KILLFOCUS, reinterpret_cast<WPARAM>(AfxHwndFromWidget(now)), 0, nullptr);
        // An edit control tells its parent that the user left it (a typed entry is complete); a context menu
        // opened over it does not count.
        if (alive && IsEditControl(w) && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
            AfxNotifyParent(w, EN_KILLFOCUS);
        return r;
    }
    case QEvent::Resize: {
        bool r = base(e);
        auto* re = static_cast<QResizeEvent*>(e);
        // Always SIZE_RESTORED, with the new client width and height packed into lParam.
        Dispatch(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(re->size().width(), re->size().height()), nullptr);
        return r;
    }
    case QEvent::Show:
    case QEvent::Hide: {
        bool r = base(e);
        Dispatch(w, WM_SHOWWINDOW, e->type() == QEvent::Show ? TRUE : FALSE, 0, nullptr);
        return r;
    }
    case QEvent::Close:
        // The window object decides: the default processing destroys the window, a handler may keep it.
        e->ignore();
        Dispatch(w, WM_CLOSE, 0, 0, nullptr);
        return true;
    case QEvent::KeyPress:
        return HandleKeyPress(w, static_cast<QKeyEvent*>(e), base);
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        bool result = true;
        std::function<void()> def = [&]() { result = base(e); };
        Dispatch(w, WM_KEYUP, AfxVirtualKeyFromQt(k->key()), MAKELPARAM(1, KeyFlags(k)), &def);
        return result;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        UINT msg = WM_MOUSEMOVE;
        bool right = m->button() == Qt::RightButton;
        if (e->type() == QEvent::MouseButtonPress)
            msg = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        else if (e->type() == QEvent::MouseButtonRelease)
            msg = right ? WM_RBUTTONUP : WM_LBUTTONUP;
        else if (e->type() == QEvent::MouseButtonDblClick)
            msg = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
        bool result = true;
        std::function<void()> def = [&]() { result = base(e); };
        // The position in widget coordinates, packed as x and y into lParam.
        QPoint p = m->position().toPoint();
        Dispatch(w, msg, MouseFlags(m), MAKELPARAM(p.x(), p.y()), &def);
        return result;
    }
    case QEvent::Paint: {
        bool result = true;
        std::function<void()> def = [&]() { result = base(e); };
        // The widget paints only when WM_PAINT reaches its default processing.
        Dispatch(w, WM_PAINT, 0, 0, &def);
        return result;
    }
    default:
        return base(e);
    }
}

UINT AfxVirtualKeyFromQt(int k)
{
    // Letters and digits map to their upper-case ASCII codes, and F1 to F12 map to consecutive
    // virtual keys.
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return static_cast<UINT>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return static_cast<UINT>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // Punctuation has no virtual key of its own: its Qt code would read as a cursor or editing key ("-" as Insert,
    // "." as Delete, "%" as Left), so it gets an OEM key.
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    default:
        // Any other printable ASCII key gets VK_OEM_8. Keys beyond that keep the low 16 bits of
        // their Qt code.
        if (k > 0x20 && k < 0x80)
            return VK_OEM_8;
        return static_cast<UINT>(k & 0xFFFF);
    }
}

// The reverse of AfxVirtualKeyFromQt for the keys that map one to one. Any other value is returned
// unchanged as a Qt key.
int AfxQtKeyFromVirtualKey(UINT vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + static_cast<int>(vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + static_cast<int>(vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12)
        return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_OEM_PLUS: return Qt::Key_Plus;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    default: return static_cast<int>(vk);
    }
}
