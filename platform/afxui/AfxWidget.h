// The Qt side of the window layer: handle <-> widget, the widget template that turns Qt events into
// window messages, the per-window state and the registry of window classes ("Edit", "ComboBox", ...).
// Window code of later modules that builds its own widgets uses this header.
#pragma once

#include <functional>
#include <map>

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "afx/AfxTypes.h"
#include "afx/CString.h"
#include "afxui/WinMsg.h"

class CWnd;
class CFont;
class QTimer;

inline QWidget* AfxWidgetFromHwnd(HWND hWnd)
{
    return reinterpret_cast<QWidget*>(hWnd);
}
inline HWND AfxHwndFromWidget(const QWidget* pWidget)
{
    return reinterpret_cast<HWND>(const_cast<QWidget*>(pWidget));
}

struct AfxWndClass;

// What the layer keeps about one window.
struct AfxWndState
{
    QWidget* pWidget = nullptr;
    CWnd* pPermanent = nullptr;
    CWnd* pTemporary = nullptr; // owned
    const AfxWndClass* pClass = nullptr;
    UINT nID = 0;
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    bool bOwnWidget = false; // made by the layer: it reports its own destruction
    bool bDestroySent = false;
    int nBusy = 0;  // an event or notification of this widget is being handled
    int nQuiet = 0; // the layer changes the control itself: user notifications are held back
    std::map<UINT_PTR, QTimer*> timers;
    CFont* pFont = nullptr;
    QObject* pFilter = nullptr; // event filter of a foreign widget
    // Date-time picker: the full value (the widget shows the date part only).
    double dtValue = 0;
    int dtStatus = -1; // -1 not set yet (the widget's own value counts), 0 valid
    int nTemplateItem = -1; // place of the control in the dialog template it was made from (0 the first), else -1
};

// Creates a widget for a window class and answers the class's own messages.
struct AfxWndClass
{
    CString strName;
    std::function<QWidget*(const CREATESTRUCT& cs, QWidget* pParent)> create;
    // Handles a message of the class; returns false when the message is not one of the class's.
    std::function<bool(AfxWndState& state, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)> defProc;
    // Makes the temporary object that FromHandle hands out for a window of this class, so that a control reached
    // through GetDlgItem really is a CComboBox, CEdit, ... when the caller treats it as one.
    CWnd* (*pfnTemporary)() = nullptr;
};

// Registers a window class under its name (case-insensitive); a later registration replaces it.
void AfxRegisterWndClass(const AfxWndClass& wndClass);
const AfxWndClass* AfxFindWndClass(const CString& strName);

// State of a registered window, null for a widget the layer does not know.
AfxWndState* AfxGetWndState(const QWidget* pWidget);
AfxWndState* AfxGetWndState(HWND hWnd);
// Makes a widget known to the layer (foreign widgets get an event filter).
AfxWndState& AfxRegisterWidget(QWidget* pWidget, bool bOwnWidget);
// The nearest registered widget at or above pWidget.
QWidget* AfxFindRegistered(QWidget* pWidget);

// Sends a control notification to the control's parent window: WM_COMMAND with the code.
void AfxNotifyParent(QWidget* pControl, UINT nCode);
// Sends a WM_NOTIFY notification (the header's hwndFrom, idFrom and code are filled in).
LRESULT AfxNotifyParent(QWidget* pControl, NMHDR* pHeader, UINT nCode);

// Holds back user notifications of a control while the layer changes it.
class AfxQuietScope
{
public:
    explicit AfxQuietScope(AfxWndState& state) : m_state(state) { ++m_state.nQuiet; }
    ~AfxQuietScope() { --m_state.nQuiet; }
    AfxQuietScope(const AfxQuietScope&) = delete;
    AfxQuietScope& operator=(const AfxQuietScope&) = delete;

private:
    AfxWndState& m_state;
};

// Event entry of every widget the layer makes: turns the event into messages for the window object;
// base runs the widget's own handling (the message's default processing).
bool AfxWidgetEvent(QWidget* pWidget, QEvent* pEvent, const std::function<bool(QEvent*)>& base);
// Called first thing by the destructor of a widget the layer made.
void AfxWidgetDestroying(QWidget* pWidget);

// A widget class W whose events become window messages.
template <class W> class CAfxWidget : public W
{
public:
    template <class... Args> explicit CAfxWidget(Args&&... args) : W(std::forward<Args>(args)...) {}
    ~CAfxWidget() override { AfxWidgetDestroying(this); }

protected:
    bool event(QEvent* e) override
    {
        return AfxWidgetEvent(this, e, [this](QEvent* ev) { return W::event(ev); });
    }
};

// Container into which child windows of a window are placed (a frame's client area).
QWidget* AfxChildContainer(QWidget* pParent);
// Sets the container of a window (frames set their client area).
void AfxSetChildContainer(QWidget* pWindow, QWidget* pContainer);

// Qt key <-> virtual key code.
UINT AfxVirtualKeyFromQt(int qtKey);
int AfxQtKeyFromVirtualKey(UINT vk);

// The message type of posted window messages.
QEvent::Type AfxPostedMessageEventType();
