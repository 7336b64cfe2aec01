// CAdrFrame: the address book's own window: the navigator on the left, the editor above the list on the right.
// The main program opens it from its address book command; closing it only hides it, so the module's views
// live as long as the process.
#pragma once

#include "afxui/CFrameWnd.h"

class CAdrFrame : public CFrameWnd
{
    DECLARE_DYNAMIC(CAdrFrame)
public:
    CAdrFrame();
    ~CAdrFrame() override;

    void RecalcLayout(BOOL bNotify = TRUE) override;
    void OnClose() override;
    void PostNcDestroy() override;

    // The window of the process, made with the module's three views on first use; null when the module
    // cannot start.
    static CAdrFrame* Open(CWnd* parent);
    static CAdrFrame* GetOpen();

    CView* m_pNavigator = nullptr;
    CView* m_pEditor = nullptr;
    CView* m_pList = nullptr;

protected:
    DECLARE_MESSAGE_MAP()
};
