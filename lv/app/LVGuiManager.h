// CLVGuiManager: the program's GUI manager. It builds the main window's panes (the editor pane above, the output
// view below), sets the function keys, answers the program-wide commands that belong to no view (new structure
// nodes, the address book) and keeps its settings. The LV editor's views take their places in these panes.
#pragma once

#include "framework/GuiManager.h"

class CSplitterWnd;
class CView;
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

    void SetOtherInstanceHoldsMutex(int flag) { m_bOtherInstance = flag; }
    int IsOtherInstanceHoldingMutex() const { return m_bOtherInstance; }
    CzanStdOut* GetOutputView() const { return m_pOutput; }
    CSplitterWnd* GetSplitter() const { return m_pSplitter; }

    // The address book's entry: the command opens it where the module is installed.
    using AddressBookOpener = int (*)(CWnd* pParent);
    static void SetAddressBookOpener(AddressBookOpener opener);

protected:
    DECLARE_MESSAGE_MAP()
    void OnNewNode(UINT nID);
    void OnAddressBook();

    int m_bOtherInstance = 0;
    int m_nShortTextLines = 2;
    int m_bTakeShortText = 1;
    CSplitterWnd* m_pSplitter = nullptr;
    CzanStdOut* m_pOutput = nullptr;
    CView* m_pEditorPane = nullptr;
};
