// The slots of the editor pane.
#include "lv/editor/LVEditorPanes.h"

#include "afxui/CView.h"
#include "lv/data/LvReport.h"
#include "lv/editor/LVPlaceholderView.h"

namespace {
// Shared by every static method and indexed by slot. ForgetViews clears the view pointers and
// window handles but leaves the registered classes.
CRuntimeClass* g_classes[LVPANE_COUNT] = {};
CView* g_views[LVPANE_COUNT] = {};
HWND g_windows[LVPANE_COUNT] = {};

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < LVPANE_COUNT;
}
} // namespace

void CLVEditorPanes::RegisterViewClass(int slot, CRuntimeClass* pClass)
{
    if (ValidSlot(slot))
        g_classes[slot] = pClass;
}

CRuntimeClass* CLVEditorPanes::GetViewClass(int slot)
{
    if (ValidSlot(slot) && g_classes[slot] != nullptr)
        return g_classes[slot];
    return RUNTIME_CLASS(CLVPlaceholderView);
}

int CLVEditorPanes::IsRegistered(int slot)
{
    return ValidSlot(slot) && g_classes[slot] != nullptr;
}

void CLVEditorPanes::SetView(int slot, CView* pView)
{
    if (ValidSlot(slot)) {
        g_views[slot] = pView;
        // The handle is stored beside the pointer so that GetView can later check whether this
        // view's window still exists without touching the view object.
        g_windows[slot] = pView ? pView->m_hWnd : nullptr;
    }
}

CView* CLVEditorPanes::GetView(int slot)
{
    // A view whose window went (the main window closes) is no longer handed out.
    if (!ValidSlot(slot) || g_views[slot] == nullptr)
        return nullptr;
    // The slot is dropped when its window is gone, or when the handle now maps to another
    // permanent CWnd (a reused handle). Once cleared, later calls return null at once.
    if (g_windows[slot] == nullptr || !::IsWindow(g_windows[slot]) ||
        CWnd::FromHandlePermanent(g_windows[slot]) != g_views[slot]) {
        g_views[slot] = nullptr;
        g_windows[slot] = nullptr;
    }
    return g_views[slot];
}

ILVPaneView* CLVEditorPanes::GetPaneView(int slot)
{
    return dynamic_cast<ILVPaneView*>(GetView(slot));
}

// Each slot is checked through GetView, so stale slots are cleared on the way and a destroyed view
// is never matched. A null view gives -1.
int CLVEditorPanes::SlotOf(const CView* pView)
{
    for (int i = 0; i < LVPANE_COUNT; ++i)
        if (pView != nullptr && GetView(i) == pView)
            return i;
    return -1;
}

CString CLVEditorPanes::SlotCaption(int slot)
{
    switch (slot) {
    case LVPANE_PROJECT: return LvTranslate(u"Projektdaten");
    case LVPANE_EDIT: return LvTranslate(u"Los, Gewerk, Titel und Positionen");
    case LVPANE_TENDERER_PROJECT: return LvTranslate(u"Projektdaten des Bieters");
    case LVPANE_TENDERER_EDIT: return LvTranslate(u"Positionen des Bieters");
    default: return CString();
    }
}

void CLVEditorPanes::ForgetViews()
{
    for (int i = 0; i < LVPANE_COUNT; ++i) {
        g_views[i] = nullptr;
        g_windows[i] = nullptr;
    }
}
