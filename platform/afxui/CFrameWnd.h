// CFrameWnd: a top-level window with a client area in which one view (the pane with id AFX_IDW_PANE_FIRST)
// fills the space; it keeps the active view and routes commands to it, then to itself, then to the application.
#pragma once

#include "afxui/CCreateContext.h"
#include "afxui/CWnd.h"

class CCmdUI;
class CControlBar;
class CDocument;
class CMenu;
class CView;
class QWidget;

class CFrameWnd : public CWnd
{
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const RECT rectDefault;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }

    // Creates a view of the context's class as a child with the given id.
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    CString GetTitle() const { return m_strTitle; }
    virtual void ActivateFrame(int nCmdShow = -1);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnSetFocus(CWnd* pOldWnd) override;

    // The menu bar: a copy of the menu is shown; its items send their commands to this frame.
    BOOL SetMenu(CMenu* pMenu);
    CMenu* GetMenu() const { return m_pMenu; }
    // Asks the command routing for the state of every menu item now, as it does before a popup opens.
    void UpdateMenuState();
    // The idle update of the frame's control bars: each shows the state of its commands (a command without a
    // handler disabled). It runs by itself a few times a second while the frame is shown and no modal window is
    // open; a caller may run it at once.
    void OnIdleUpdateCmdUI();
    // Bars are placed when they are created (see CControlBar); these keep the calls of the frame's set-up.
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0) { (void)pBar; (void)nDockBarID; }
    // The control bar of this frame with the id (its window's id), null when there is none.
    CControlBar* GetControlBar(UINT nID) const;
    // Shows or hides the bar; the client area takes the room it leaves (bDelay is kept for the callers' form).
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    // The command of a bar's id shows the bar when it is hidden and hides it when it shows: the handler of a
    // "show the bar" menu item (ON_COMMAND_EX). FALSE when the frame has no bar of that id.
    BOOL OnBarCheck(UINT nID);
    // The state of that menu item: checked while the bar shows; disabled when there is no bar of its id.
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);

    // The widget of the client area, into which child windows go.
    QWidget* GetClientWidget() const;

protected:
    DECLARE_MESSAGE_MAP()

    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    HWND CreateWidget(CREATESTRUCT& cs, CWnd* pParentWnd) override;
    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);

    CView* m_pViewActive = nullptr;
    CString m_strTitle;
    UINT m_nIDHelp = 0;
    BOOL m_bAutoMenuEnable = TRUE;
    CMenu* m_pMenu = nullptr;
    DWORD m_dwDockStyle = 0;
};
