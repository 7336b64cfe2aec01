// The program's services for the LV data layer.
#include "lv/app/AppShell.h"

#include "lv/app/LVGuiManager.h"

#include "afxui/CWinApp.h"
#include "lv/app/EditionInfo.h"
#include "lv/app/MainFrame.h"
#include "lv/app/ZanStatusBar.h"
#include "lv/editor/LVTreeView.h"
#include "uiext/GpFormView.h"
#include "uiext/zanStdOut.h"
#include "win32/PathUtil.h"

// Fills only the edition name, version key, company and product from the program's edition record;
// the data layer's record carries nothing else from here.
CLvEditionInfo CLvAppShell::GetEdition() const
{
    const CEditionInfo& e = GetEditionInfo();
    CLvEditionInfo info;
    info.EditionName = e.m_strEditionName;
    info.VersionKey = e.m_strVersionKey;
    info.Company = e.m_strCompany;
    info.Product = e.m_strProduct;
    return info;
}

CString CLvAppShell::GetProgramFolder() const
{
    return GetInstallBase();
}

void CLvAppShell::SetAutosaveTimer(int enabled, int minutes)
{
    // With a main frame the timer starts at once and any stored request is dropped (-1 marks
    // none). Without a frame the arguments are kept for ApplyPendingTimer.
    if (auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
        pFrame->SetAutosaveTimer(enabled, minutes);
        m_nPendingEnabled = -1;
        return;
    }
    m_nPendingEnabled = enabled;
    m_nPendingMinutes = minutes;
}

void CLvAppShell::ApplyPendingTimer()
{
    // -1 means nothing is waiting. Once the frame exists this starts the timer and clears the
    // mark; while it still doesn't, the same values are simply stored again.
    if (m_nPendingEnabled >= 0)
        SetAutosaveTimer(m_nPendingEnabled, m_nPendingMinutes);
}

void CLvAppShell::ProgressStart(const CString& text, int lower, int upper, int step)
{
    // Without a status-bar instance, progress calls are dropped; ProgressStep and ProgressEnd do
    // the same.
    if (CzanStatusBar* p = CzanStatusBar::GetInstance())
        p->ProgressStart(text, lower, upper, step);
}

void CLvAppShell::ProgressStep()
{
    if (CzanStatusBar* p = CzanStatusBar::GetInstance())
        p->ProgressStep();
}

void CLvAppShell::ProgressEnd()
{
    if (CzanStatusBar* p = CzanStatusBar::GetInstance())
        p->ProgressEnd();
}

void CLvAppShell::WriteOutput(const CString& text)
{
    CzanStdOut::StdOut(text);
}

void CLvAppShell::LockEditing(int locked)
{
    // Only a GUI manager of the LV kind takes the lock; with any other manager, or none, nothing
    // changes.
    if (auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance()))
        gui->LockEditing(locked);
}

void CLvAppShell::ReloadTrees()
{
    if (auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance()))
        gui->ReloadTrees();
}

void CLvAppShell::RefreshTrees()
{
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    // With no LV manager or no LV tree, nothing happens; otherwise the tree is refreshed with a
    // null argument.
    if (CzanTreeView* tree = gui != nullptr ? gui->GetLVTree() : nullptr)
        tree->Refresh(nullptr);
}

void CLvAppShell::ReloadActiveForm(CObject* sender)
{
    // A view becomes the main window's active one through its tab or the tree, not by a click into it: the form the
    // user typed into is reloaded as well.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    auto* active = dynamic_cast<CGpFormView*>(frame != nullptr ? frame->GetActiveView() : nullptr);
    auto* typedInto = dynamic_cast<CGpFormView*>(sender);
    // The second entry is null when the sender's form is the active view, so that form is reloaded
    // once and not twice. Forms without a window are skipped.
    for (CGpFormView* form : {active, typedInto != active ? typedInto : nullptr})
        if (form != nullptr && form->GetSafeHwnd() != nullptr) {
            // The form's target is forced to reload first, and the form reloads after it.
            form->GetTarget().ForceReload();
            form->Reload();
        }
}

void CLvAppShell::CollapseContextTreeRoot()
{
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    if (CzanTreeView* tree = gui != nullptr ? gui->GetLVTree() : nullptr)
        tree->Collapse(tree->GetRootItem());
}

int CLvAppShell::ShowsCalculationView() const
{
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    ILVPaneView* pane = CLVEditorPanes::GetPaneView(LVPANE_EDIT);
    // Gives 1 only when both the GUI manager and the edit pane are in view mode 3. A missing
    // manager or pane gives 0.
    return gui != nullptr && gui->GetViewMode() == 3 && pane != nullptr && pane->GetViewMode() == 3 ? 1 : 0;
}
