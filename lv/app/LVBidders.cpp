// The bidder list from the menu: the dialog, then the bidder tree and its project view read again.
#include "afxui/CWinApp.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/LVProjectView.h"
#include "lv/app/PSBieterDlg.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/zanTabWnd.h"

void CLVGuiManager::OnTendererList()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->EndPendingInput();
    const long before = pm->HasCurrentTenderer() ? pm->GetCurrentTendererID() : 0;
    CPSBieterDlg dlg(pm, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    if (m_pTendererTree != nullptr)
        m_pTendererTree->ReloadAll();
    FollowCurrentTenderer(before);
    ShowModifiedStatus();
}

void CLVGuiManager::FollowCurrentTenderer(long before)
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    // Every view of the bidder part shows the current bidder: its pages are bound to his record (a Name 1 typed
    // renames him, not the former one).
    if (auto* view = dynamic_cast<CPSProjectView*>(CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT)))
        view->FollowCurrentTenderer();
    const long now = pm->HasCurrentTenderer() ? pm->GetCurrentTendererID() : 0;
    const CString root = m_Ctx.m_Names.GetSize() > 0 ? m_Ctx.m_Names[0] : CString();
    if (root != u"O" || now == before)
        return;
    // In the bidder part the context is the bidder's: entered anew with the new one (the tree's root and the
    // output view show him), or, without any bidder left, the LV part's.
    if (now > 0 && m_pTendererTree != nullptr) {
        m_pTendererTree->SetFocus();
        if (CzanTreeItem* top = m_pTendererTree->GetRootItem())
            m_pTendererTree->SelectItem(top);
    } else if (m_pLVTree != nullptr) {
        if (m_pTab != nullptr)
            m_pTab->SetCurSel(TabLV);
        m_pLVTree->SetFocus();
        if (CzanTreeItem* top = m_pLVTree->GetRootItem())
            m_pLVTree->SelectItem(top);
    }
}
