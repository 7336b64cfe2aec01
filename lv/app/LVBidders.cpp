// The bidder list from the menu: the dialog, then the bidder tree and its project view read again.
#include "afxui/CWinApp.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/PSBieterDlg.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVTreeView.h"

void CLVGuiManager::OnTendererList()
{
    CLVPersistanceManager* pm = GetLVPM();
    if (pm == nullptr)
        return;
    for (int slot = 0; slot < LVPANE_COUNT; ++slot)
        if (ILVPaneView* pane = CLVEditorPanes::GetPaneView(slot))
            pane->EndPendingInput();
    CPSBieterDlg dlg(pm, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    if (m_pTendererTree != nullptr)
        m_pTendererTree->ReloadAll();
    if (CView* view = CLVEditorPanes::GetView(LVPANE_TENDERER_PROJECT))
        view->OnInitialUpdate();
    ShowModifiedStatus();
}
