// Menus built in code.
#include "afxui/CMenu.h"

#include <map>

#include <QAction>
#include <QMenu>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CCmdTarget.h"
#include "afxui/CWnd.h"
#include "win32/QtString.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::CMenu() : m_pItems(std::make_shared<std::vector<Item>>()) {}
CMenu::~CMenu() = default;

BOOL CMenu::CreateMenu()
{
    // Replaces the shared vector rather than clearing it. A submenu wrapper still holding the old
    // vector keeps its items, and this menu starts empty.
    m_pItems = std::make_shared<std::vector<Item>>();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    return CreateMenu();
}

BOOL CMenu::DestroyMenu()
{
    // Clears the vector in place, so any wrapper or parent item that shares it loses the items
    // too.
    m_pItems->clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    Item item;
    item.nFlags = nFlags;
    item.strText = lpszNewItem ? CString(lpszNewItem) : CString();
    if (nFlags & MF_POPUP) {
        // With MF_POPUP, nIDNewItem carries a CMenu pointer. The item takes over that menu's
        // vector and hands it a fresh empty one, so later appends to the source menu do not show
        // here.
        auto* pSub = reinterpret_cast<CMenu*>(nIDNewItem);
        if (pSub == nullptr)
            return FALSE;
        item.pSub = pSub->m_pItems;
        pSub->m_pItems = std::make_shared<std::vector<Item>>();
    } else if (!(nFlags & MF_SEPARATOR)) {
        // Separators and popups keep nID 0.
        item.nID = static_cast<UINT>(nIDNewItem);
    }
    m_pItems->push_back(std::move(item));
    return TRUE;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return 0;
    const Item& item = (*m_pItems)[static_cast<size_t>(nPos)];
    // A popup entry reports (UINT)-1, while a position out of range gives 0.
    if (item.pSub)
        return static_cast<UINT>(-1);
    return item.nID;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    rString.Empty();
    if (nFlags & MF_BYPOSITION) {
        if (static_cast<int>(nIDItem) >= GetMenuItemCount())
            return 0;
        rString = (*m_pItems)[nIDItem].strText;
        return rString.GetLength();
    }
    // By command, the first plain item with that ID wins; popups are not searched.
    for (const Item& item : *m_pItems) {
        if (!item.pSub && item.nID == nIDItem && !(item.nFlags & MF_SEPARATOR)) {
            rString = item.strText;
            return rString.GetLength();
        }
    }
    return 0;
}

BOOL CMenu::ModifyMenuText(int nPos, const CString& text)
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return FALSE;
    (*m_pItems)[static_cast<size_t>(nPos)].strText = text;
    return TRUE;
}

const std::vector<CMenu::Item>* CMenu::GetSubItems(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return nullptr;
    return (*m_pItems)[static_cast<size_t>(nPos)].pSub.get();
}

// ---- menu resources and popup menus ----

namespace {

std::map<UINT, std::function<void(CMenu&)>>& MenuRegistry()
{
    // A function-local static is built on first use, so registrations from other static
    // initializers find it ready.
    static std::map<UINT, std::function<void(CMenu&)>> registry;
    return registry;
}

AfxPopupMenuHook& PopupHook()
{
    // While this hook is empty, TrackPopupMenu shows a real QMenu.
    static AfxPopupMenuHook hook;
    return hook;
}

void AddQtItems(QMenu* menu, const std::vector<CMenu::Item>& items, UINT* chosen)
{
    AfxMenuHomeEndKeys(menu);
    for (const CMenu::Item& item : items) {
        if (item.nFlags & MF_SEPARATOR) {
            menu->addSeparator();
        } else if (item.pSub) {
            QMenu* sub = menu->addMenu(ToQString(item.strText));
            AddQtItems(sub, *item.pSub, chosen);
        } else {
            QAction* a = menu->addAction(ToQString(item.strText));
            a->setEnabled(!(item.nFlags & (MF_GRAYED | MF_DISABLED)));
            if (item.nFlags & MF_CHECKED) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            const UINT id = item.nID;
            // All levels share the one chosen pointer, so a pick in any nested menu sets it; it
            // points to TrackPopupMenu's local, which outlives exec.
            QObject::connect(a, &QAction::triggered, menu, [chosen, id]() { *chosen = id; });
        }
    }
}

} // namespace

void AfxRegisterMenu(UINT nIDResource, std::function<void(CMenu&)> build)
{
    // Registering an ID again replaces the earlier builder.
    MenuRegistry()[nIDResource] = std::move(build);
}

BOOL AfxHasMenu(UINT nIDResource)
{
    return MenuRegistry().count(nIDResource) != 0;
}

AfxPopupMenuHook AfxSetPopupMenuHook(AfxPopupMenuHook hook)
{
    // Returns the previous hook so the caller can put it back.
    AfxPopupMenuHook before = std::move(PopupHook());
    PopupHook() = std::move(hook);
    return before;
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    auto it = MenuRegistry().find(nIDResource);
    if (it == MenuRegistry().end())
        return FALSE;
    // Resets the items and the cached submenu wrappers before building, so a second load does not
    // append to the old items.
    CreateMenu();
    m_subMenus.clear();
    it->second(*this);
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int nPos)
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return nullptr;
    const Item& item = (*m_pItems)[static_cast<size_t>(nPos)];
    if (!item.pSub)
        return nullptr;
    // Reuses the wrapper sharing this item's vector, so repeated calls return the same CMenu. The
    // wrappers live as long as this menu.
    for (const auto& sub : m_subMenus)
        if (sub->m_pItems == item.pSub)
            return sub.get();
    auto sub = std::make_unique<CMenu>();
    sub->m_pItems = item.pSub; // shared: changes through the submenu show in this menu
    m_subMenus.push_back(std::move(sub));
    return m_subMenus.back().get();
}

std::vector<CMenu::Item> CMenu::ResolveItems(const std::vector<Item>& items, CWnd* pWnd)
{
    std::vector<Item> resolved;
    resolved.reserve(items.size());
    for (const Item& item : items) {
        // Copies the tree deeply, so update results never change the stored menu.
        Item r = item;
        if (item.pSub) {
            r.pSub = std::make_shared<std::vector<Item>>(ResolveItems(*item.pSub, pWnd));
        } else if (!(item.nFlags & MF_SEPARATOR) && item.nID != 0 && pWnd != nullptr) {
            // Asks pWnd's update handlers for this ID. Disabled, checked and text flags are
            // cleared, then set from the answer. Items with ID 0, or with no window, keep their
            // stored flags.
            CCmdUI ui;
            ui.m_nID = item.nID;
            ui.DoUpdate(pWnd, TRUE);
            r.nFlags &= ~(MF_GRAYED | MF_DISABLED | MF_CHECKED);
            if (!ui.m_bEnabled)
                r.nFlags |= MF_GRAYED;
            if (ui.m_nCheck)
                r.nFlags |= MF_CHECKED;
            if (ui.m_bTextChanged)
                r.strText = ui.m_strText;
        }
        resolved.push_back(std::move(r));
    }
    return resolved;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const RECT*)
{
    const std::vector<Item> items = ResolveItems(*m_pItems, pWnd);
    UINT chosen = 0;
    if (PopupHook()) {
        // The hook receives the resolved items and returns the chosen ID, 0 for none.
        chosen = PopupHook()(items, pWnd);
    } else {
        QWidget* parent = pWnd && pWnd->m_hWnd ? AfxWidgetFromHwnd(pWnd->m_hWnd) : nullptr;
        QMenu menu(parent);
        AddQtItems(&menu, items, &chosen);
        // Blocks until the menu closes; chosen stays 0 if it is dismissed.
        menu.exec(QPoint(x, y));
    }
    // With TPM_RETURNCMD the ID is returned and no WM_COMMAND is sent.
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    // Otherwise the ID goes in the low word. For example, chosen 100 sends WM_COMMAND with wParam
    // MAKEWPARAM(100, 0) and lParam 0.
    if (chosen != 0 && pWnd != nullptr && pWnd->m_hWnd != nullptr)
        pWnd->SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen != 0;
}
