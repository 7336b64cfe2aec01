// CCmdTarget: the base of every object that receives messages and commands, with the message-map
// machinery (BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP and the ON_ entry macros) and CCmdUI.
//
// A message map is a static table per class; each entry names a message (or a command id range and
// notification code) and a small thunk that casts the target and calls the member function with the
// message's arguments unpacked. Lookup walks the class's table, then its base class's, as far as
// CCmdTarget. Handlers are written as member pointers: ON_COMMAND(ID_FILE_NEW, &CMyApp::OnFileNew).
#pragma once

#include "afx/AfxTypes.h"
#include "afx/CObject.h"
#include "afx/CString.h"
#include "afxui/WinMsg.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;

// The arguments of one dispatched message or command as a thunk sees them.
struct AFX_MSGCALL
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;          // command id (commands and notifications)
    UINT nCode = 0;        // notification code
    void* pExtra = nullptr;  // CCmdUI* for update requests, NMHDR* for notifications
    LRESULT lResult = 0;   // the handler's result where it has one
    BOOL bHandled = TRUE;  // _EX handlers and ranges may decline
};

using AFX_THUNK = void (*)(CCmdTarget* pTarget, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;  // window message, WM_COMMAND/WM_NOTIFY (+WM_REFLECT_BASE when reflected), 0 ends the table
    UINT nCode;     // notification code, or CN_UPDATE_COMMAND_UI
    UINT nID;       // first control or command id
    UINT nLastID;   // last id of a range
    AFX_THUNK pfn;
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg receives as pExtra for a WM_NOTIFY notification.
struct AFX_NOTIFY
{
    LRESULT* pResult = nullptr;
    NMHDR* pNMHDR = nullptr;
};

// Filled by OnCmdMsg when the caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO
{
    CCmdTarget* pTarget = nullptr;
    AFX_THUNK pfn = nullptr;
};

class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget();
    ~CCmdTarget() override;

    // Routes a command (nCode CN_COMMAND), an update request (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI)
    // or a control notification (MAKELONG(code, WM_COMMAND/WM_NOTIFY)) through this object's map.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Shows the wait cursor (nCode 1), hides it (-1) or restores it after a box (0).
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Looks an entry up in the map chain; null when none.
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID);
    // Calls the handler of a command entry; FALSE when the handler declined (_EX and range handlers).
    BOOL DispatchCmdEntry(const AFX_MSGMAP_ENTRY* pEntry, UINT nID, UINT nMsg, UINT nCode, void* pExtra);

    friend class CWnd;
};

// Enables, checks and names one user-interface element for an update request.
class CCmdUI
{
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCTSTR lpszText);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks pTarget for an update handler; without one the element is disabled when bDisableIfNoHndler
    // is set and no command handler exists either.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CCmdTarget* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    // What the handlers asked for, readable by the element's owner (and by tests).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bTextChanged = FALSE;
    CString m_strText;
};

// ---- message-map declaration and definition ----

#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const AFX_MSGMAP* GetThisMessageMap();                                                                      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }                                  \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                                  \
        using TheBaseClass [[maybe_unused]] = baseClass;                                                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                                              \
    {0, 0, 0, 0, nullptr}                                                                                              \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};                     \
    return &messageMap;                                                                                                \
    }

#define AFX_THUNK_OF(body) [](CCmdTarget* _t, AFX_MSGCALL& _c) { (void)_c; auto* _p = static_cast<ThisClass*>(_t); body; }

// Commands
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AFX_THUNK_OF((_p->*(memberFxn))())},
#define ON_COMMAND_EX(id, memberFxn)                                                                                   \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AFX_THUNK_OF(_c.bHandled = (_p->*(memberFxn))(_c.nID))},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                                        \
    {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), AFX_THUNK_OF((_p->*(memberFxn))(_c.nID))},
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                            \
    {WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id),                                                   \
     AFX_THUNK_OF((_p->*(memberFxn))(static_cast<CCmdUI*>(_c.pExtra)))},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                              \
    {WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast),                                               \
     AFX_THUNK_OF((_p->*(memberFxn))(static_cast<CCmdUI*>(_c.pExtra)))},

// Control notifications sent to the parent (WM_COMMAND with a code)
#define ON_CONTROL(code, id, memberFxn) {WM_COMMAND, (UINT)(WORD)(code), (UINT)(id), (UINT)(id), AFX_THUNK_OF((_p->*(memberFxn))())},
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                                                  \
    {WM_COMMAND, (UINT)(WORD)(code), (UINT)(id), (UINT)(idLast), AFX_THUNK_OF((_p->*(memberFxn))(_c.nID))},
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)

// Common-control notifications sent to the parent (WM_NOTIFY): void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, memberFxn)                                                                                 \
    {WM_NOTIFY, (UINT)(WORD)(code), (UINT)(id), (UINT)(id),                                                                  \
     AFX_THUNK_OF((_p->*(memberFxn))(static_cast<NMHDR*>(_c.pExtra), &_c.lResult))},
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                                                   \
    {WM_NOTIFY, (UINT)(WORD)(code), (UINT)(id), (UINT)(idLast),                                                              \
     AFX_THUNK_OF((_p->*(memberFxn))(_c.nID, static_cast<NMHDR*>(_c.pExtra), &_c.lResult))},

// Notifications reflected to the control that sent them
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                            \
    {WM_COMMAND + WM_REFLECT_BASE, (UINT)(WORD)(code), 0, 0, AFX_THUNK_OF((_p->*(memberFxn))())},
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                                         \
    {WM_COMMAND + WM_REFLECT_BASE, (UINT)(WORD)(code), 0, 0, AFX_THUNK_OF(_c.bHandled = (_p->*(memberFxn))())},
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                                             \
    {WM_NOTIFY + WM_REFLECT_BASE, (UINT)(WORD)(code), 0, 0,                                                                  \
     AFX_THUNK_OF((_p->*(memberFxn))(static_cast<NMHDR*>(_c.pExtra), &_c.lResult))},
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                                          \
    {WM_NOTIFY + WM_REFLECT_BASE, (UINT)(WORD)(code), 0, 0,                                                                  \
     AFX_THUNK_OF(_c.bHandled = (_p->*(memberFxn))(static_cast<NMHDR*>(_c.pExtra), &_c.lResult))},
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_CHANGE, memberFxn)

// User-defined and registered messages: LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    {(UINT)(message), 0, 0, 0, AFX_THUNK_OF(_c.lResult = (_p->*(memberFxn))(_c.wParam, _c.lParam))},
#define ON_MESSAGE_VOID(message, memberFxn) {(UINT)(message), 0, 0, 0, AFX_THUNK_OF((_p->*(memberFxn))())},

// Window messages with their unpacked arguments
#define ON_WM_CREATE()                                                                                                 \
    {WM_CREATE, 0, 0, 0, AFX_THUNK_OF(_c.lResult = _p->OnCreate(reinterpret_cast<LPCREATESTRUCT>(_c.lParam)))},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AFX_THUNK_OF(_p->OnDestroy())},
#define ON_WM_NCDESTROY() {WM_NCDESTROY, 0, 0, 0, AFX_THUNK_OF(_p->OnNcDestroy())},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AFX_THUNK_OF(_p->OnClose())},
#define ON_WM_SIZE()                                                                                                   \
    {WM_SIZE, 0, 0, 0,                                                                                                 \
     AFX_THUNK_OF(_p->OnSize(static_cast<UINT>(_c.wParam), static_cast<short>(LOWORD(_c.lParam)),                      \
                             static_cast<short>(HIWORD(_c.lParam))))},
#define ON_WM_SETFOCUS()                                                                                               \
    {WM_SETFOCUS, 0, 0, 0, AFX_THUNK_OF(_p->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(_c.wParam))))},
#define ON_WM_KILLFOCUS()                                                                                              \
    {WM_KILLFOCUS, 0, 0, 0, AFX_THUNK_OF(_p->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(_c.wParam))))},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AFX_THUNK_OF(_p->OnTimer(static_cast<UINT_PTR>(_c.wParam)))},
#define ON_WM_SHOWWINDOW()                                                                                             \
    {WM_SHOWWINDOW, 0, 0, 0, AFX_THUNK_OF(_p->OnShowWindow(static_cast<BOOL>(_c.wParam), static_cast<UINT>(_c.lParam)))},
#define ON_WM_KEYDOWN()                                                                                                \
    {WM_KEYDOWN, 0, 0, 0,                                                                                              \
     AFX_THUNK_OF(_p->OnKeyDown(static_cast<UINT>(_c.wParam), LOWORD(_c.lParam), HIWORD(_c.lParam)))},
#define ON_WM_KEYUP()                                                                                                  \
    {WM_KEYUP, 0, 0, 0, AFX_THUNK_OF(_p->OnKeyUp(static_cast<UINT>(_c.wParam), LOWORD(_c.lParam), HIWORD(_c.lParam)))},
#define ON_WM_CHAR()                                                                                                   \
    {WM_CHAR, 0, 0, 0, AFX_THUNK_OF(_p->OnChar(static_cast<UINT>(_c.wParam), LOWORD(_c.lParam), HIWORD(_c.lParam)))},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AFX_THUNK_OF(_p->OnPaint())},
#define ON_WM_ERASEBKGND()                                                                                             \
    {WM_ERASEBKGND, 0, 0, 0, AFX_THUNK_OF(_c.lResult = _p->OnEraseBkgnd(reinterpret_cast<CDC*>(_c.wParam)))},
#define AFX_MOUSE_ENTRY(msg, fn)                                                                                       \
    {msg, 0, 0, 0,                                                                                                     \
     AFX_THUNK_OF(_p->fn(static_cast<UINT>(_c.wParam), CPoint(GET_X_LPARAM(_c.lParam), GET_Y_LPARAM(_c.lParam))))},
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
