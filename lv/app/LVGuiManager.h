// CLVGuiManager: the program's GUI manager. It builds the main window's panes (a navigator column on the left,
// the editor pane above the output view on the right), sets the function keys, switches the panes to the
// address book and back, answers the program-wide commands that belong to no view (new structure nodes) and
// keeps its settings. The LV editor's views take their places in these panes.
#pragma once

#include "framework/GuiManager.h"

class CSplitterWnd;
class CView;
class CWnd;
class CzanFKeyBar;
class CzanStdOut;

class CLVGuiManager : public CGuiManager
{
    DECLARE_DYNAMIC(CLVGuiManager)
public:
    CLVGuiManager();
    ~CLVGuiManager() override;

    int Init() override;
    int OnCreateClient(CFrameWnd* frame, CCreateContext* ctx) override;
    void SetFunctionKeys(CzanFKeyBar* pBar);
    void SaveSettings();
    // Shows the address book's navigator, editor and list in the panes (1), or the LV's panes again (0);
    // 0 when the address book cannot be shown.
    int ShowAddressBook(int bShow);
    int IsAddressBookShown() const { return m_bAddressBook; }

    void SetOtherInstanceHoldsMutex(int flag) { m_bOtherInstance = flag; }
    int IsOtherInstanceHoldingMutex() const { return m_bOtherInstance; }
    CzanStdOut* GetOutputView() const { return m_pOutput; }
    CSplitterWnd* GetOuterSplitter() const { return m_pOuter; }
    CSplitterWnd* GetSplitter() const { return m_pSplitter; }

protected:
    DECLARE_MESSAGE_MAP()
    void OnNewNode(UINT nID);
    void OnAddressBook();
    void OnUpdateAddressBook(CCmdUI* pCmdUI);

    int m_bOtherInstance = 0;
    int m_bAddressBook = 0;
    CSplitterWnd* m_pOuter = nullptr;
    CSplitterWnd* m_pSplitter = nullptr;
    CzanStdOut* m_pOutput = nullptr;
    CView* m_pEditorPane = nullptr;
    CWnd* m_pNavigatorPane = nullptr;
};
