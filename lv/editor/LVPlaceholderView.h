// CLVPlaceholderView: stands in a slot of the editor pane while no view is registered for it; it names what
// will stand there and the node the context is on.
#pragma once

#include "afxui/CView.h"
#include "lv/editor/LVEditorPanes.h"

class CLVPlaceholderView : public CView, public ILVPaneView
{
    DECLARE_DYNCREATE(CLVPlaceholderView)
public:
    CLVPlaceholderView();
    ~CLVPlaceholderView() override;

    void SetPaneSlot(int slot) override { m_nSlot = slot; }
    int GetPaneSlot() const { return m_nSlot; }
    // The lines shown: what stands here, and the context's node.
    CString GetCaption() const;
    CString GetNodeText() const { return m_strNode; }

    void OnDraw(CDC* pDC) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    DECLARE_MESSAGE_MAP()
    int m_nSlot = -1;
    CString m_strNode;
};
