// Radio groups and the dependants of check boxes for the persistent option controls.
#include "lv/app/PersistentOptionControls.h"

std::vector<CWnd*> AfxRadioGroupOf(CWnd* pFirst)
{
    std::vector<CWnd*> group;
    if (pFirst == nullptr)
        return group;
    group.push_back(pFirst);
    // Non-radio siblings are skipped without ending the walk; only a control with WS_GROUP ends
    // it. A null first button gives an empty group.
    for (CWnd* w = pFirst->GetWindow(2 /* GW_HWNDNEXT */); w != nullptr; w = w->GetWindow(2)) {
        if (w->GetStyle() & WS_GROUP)
            break;
        // The low four style bits hold the button type.
        const DWORD kind = w->GetStyle() & 0x0F;
        if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
            group.push_back(w);
    }
    return group;
}

void UpdateCheckDependants(CWnd* pBox, const std::vector<UINT>& dependants, bool moveFocus, UINT& pendingFocus)
{
    CWnd* parent = pBox ? pBox->GetParent() : nullptr;
    if (parent == nullptr || pBox->m_hWnd == nullptr)
        return;
    const bool checked = ::SendMessage(pBox->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Dependants are enabled only when the box is fully checked and itself enabled; an
    // indeterminate state counts as off.
    const bool on = checked && pBox->IsWindowEnabled();
    for (UINT id : dependants) {
        CWnd* dep = parent->GetDlgItem(static_cast<int>(id));
        if (dep == nullptr)
            continue;
        dep->EnableWindow(on);
        const CString cls = dep->GetClassName();
        // A dependant check box passes the change on to its own dependants.
        if (cls.CompareNoCase(u"Button") == 0)
            ::SendMessage(dep->m_hWnd, BM_SETCHECK, ::SendMessage(dep->m_hWnd, BM_GETCHECK, 0, 0), 0);
        const bool takesTyping = cls.CompareNoCase(u"Edit") == 0 || cls.CompareNoCase(u"ComboBox") == 0 ||
                                 cls.CompareNoCase(u"ListBox") == 0;
        // Only the first dependant that takes typing is chosen, and only while no focus move is
        // pending; the box's 50 ms timer then carries out the move.
        if (moveFocus && pendingFocus == 0 && on && takesTyping) {
            pendingFocus = id;
            pBox->SetTimer(kCheckFocusTimer, 50);
        }
    }
}
