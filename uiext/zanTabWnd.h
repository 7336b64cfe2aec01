// CzanTabWnd: a window holding several panes behind a row of tabs and showing one at a time; before and after
// each change of tab it tells its observers (CzanTabEvent), and the change can be vetoed.
#pragma once

#include <vector>

#include "afx/CString.h"
#include "afxui/CWnd.h"
#include "framework/Observer.h"

class QTabBar;

class CzanTabEvent : public CObserverEvent
{
    DECLARE_DYNAMIC(CzanTabEvent)
public:
    enum { BeforeChange = 1, AfterChange = 2 };
    CzanTabEvent() : CObserverEvent(0) {}
    int m_nNewTab = -1;
    int m_nOldTab = -1;
};

class CzanTabWnd : public CWnd, public CObserverSource
{
    DECLARE_DYNCREATE(CzanTabWnd)
public:
    // Extra tab styles: where the tabs stand.
    enum { TabsBottom = 0x02, TabsVertical = 0x80 };

    CzanTabWnd();
    ~CzanTabWnd() override;

    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, DWORD dwTabStyle);
    using CWnd::Create;

    // Adds a tab for the pane (-1: after the last; the icon id is kept for the caller's icons); the pane becomes a child of this window. The first pane is
    // shown at once. The position used.
    int AddPane(CWnd* pPane, const CString& text, UINT nIconId = 0, int nPos = -1);
    UINT GetTabIconId(int nIndex) const;
    // Removes the pane's tab; the pane is hidden and stays alive. 1 done (also when it had no tab).
    int RemovePane(CWnd* pPane);
    // Selects a tab as the program's own change: the before-change event may veto it (-1); else the tab that
    // was selected before (the index itself when it was selected already, with no event).
    int SetCurSel(int nIndex, int bRedraw = 1);
    int SetCurSel(CWnd* pPane, int bRedraw = 1);
    int GetCurSel() const;
    CWnd* GetCurPane() const;
    CWnd* GetPane(int nIndex) const;
    int GetPane(CWnd* pPane) const;
    int GetTabCount() const { return static_cast<int>(m_Panes.size()); }
    CString GetTabText(int nIndex) const;
    CRect GetPaneRect() const { return m_rectPane; }
    QTabBar* GetTabBar() const { return m_pTabBar; }

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnSize(UINT nType, int cx, int cy) override;

protected:
    DECLARE_MESSAGE_MAP()
    // The tab bar changed its tab (a click or a key): asks the observers first and turns back on a veto.
    void OnTabBarChanged(int nIndex);
    int FireBefore(int nNew, int nOld);
    void AfterChange(int bFromUser);
    void LayoutPanes();

    QTabBar* m_pTabBar = nullptr;
    DWORD m_dwTabStyle = 0;
    std::vector<CWnd*> m_Panes;
    std::vector<UINT> m_Icons;
    int m_nTarget = -1;
    int m_bRedrawNow = 0;
    int m_bProgrammatic = 0;
    int m_nShown = -1;
    int m_nReverting = 0;
    CRect m_rectPane;
    CzanTabEvent m_Event;
};
