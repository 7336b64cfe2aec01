// CMainFrame: the single-document frame of the program, with the edition's toolbar, the function-key bar, the
// status bar with the logo pane, the menu, the remembered placement, the splash while the panes are built and
// the automatic saving of the open LV.
#pragma once

#include "afxui/CControlBar.h"
#include "afxui/CMenu.h"
#include "lv/app/PersistentControl.h"
#include "lv/app/ZanStatusBar.h"

class CMainFrame : public CPCFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // The toolbar resource of the running edition.
    static UINT ToolBarResourceForEdition();
    void SetAutosaveTimer(int enabled, int minutes);
    int IsAutosaveRunning() const { return m_nAutosaveMinutes > 0; }

    CDocument* GetActiveDocument() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    CToolBar& GetToolBar() { return m_wndToolBar; }
    CzanStatusBar& GetStatusBar() { return m_wndStatusBar; }

    // The file name of the LV (or "Unbenannt"), the modified mark and the program's name.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Runs an accelerator's command as its key does: only when the command is enabled. 1 when it ran.
    int RunAccelerator(UINT nID);

    int OnCreate(LPCREATESTRUCT lpcs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnClose() override;
    // Runs the autosave step now (as the timer does).
    void Autosave();

protected:
    DECLARE_MESSAGE_MAP()
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    LRESULT OnCtxChangeMessage(WPARAM, LPARAM);
    void InstallAccelerators();
    void OnUserStandards();

    CToolBar m_wndToolBar;
    CzanStatusBar m_wndStatusBar;
    CMenu m_menu;
    int m_nAutosaveMinutes = 0;
};
