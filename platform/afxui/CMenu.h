// CMenu: menus built in code (a menu bar of popups with command items and separators). A frame shows its menu
// as the window's menu bar; choosing an item sends the item's command to the frame, and before a popup opens
// each item asks the command routing whether it is enabled or checked (ON_UPDATE_COMMAND_UI). Menu resources
// are builders registered under an id (LoadMenu); TrackPopupMenu shows a popup menu for a window.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "afx/AfxGeom.h"
#include "afx/AfxTypes.h"
#include "afx/CObject.h"
#include "afx/CString.h"

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CWnd;

class CMenu : public CObject
{
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu();
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    // The menu resource registered under the id (AfxRegisterMenu); FALSE when there is none.
    BOOL LoadMenu(UINT nIDResource);
    // The popup at a position as a menu of its own (null when the item is no popup). The menu is owned by this
    // one and lives until it is destroyed or loaded again.
    CMenu* GetSubMenu(int nPos);
    // Shows the menu as a popup at the screen point for the window. Before it opens every item asks the window's
    // command routing whether it is enabled, checked or renamed. The chosen command goes to the window as
    // WM_COMMAND, or with TPM_RETURNCMD is returned instead. Returns the chosen command (0 when nothing was
    // chosen) with TPM_RETURNCMD, else nonzero when a command was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const RECT* lpRect = nullptr);
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    // A command item (nIDNewItem the command), a separator, or with MF_POPUP a submenu: nIDNewItem is then the
    // CMenu* of the submenu, whose items move into this menu (the submenu object stays empty).
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);

    struct Item
    {
        UINT nFlags = 0;
        UINT nID = 0;
        CString strText;
        std::shared_ptr<std::vector<Item>> pSub; // popup items
    };
    int GetMenuItemCount() const { return static_cast<int>(m_pItems->size()); }
    UINT GetMenuItemID(int nPos) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    BOOL ModifyMenuText(int nPos, const CString& text);
    const std::vector<Item>& GetItems() const { return *m_pItems; }
    // The items of a popup at a position (null for a command item).
    const std::vector<Item>* GetSubItems(int nPos) const;

    // Item flags, texts and checks as a window's update handlers would set them right now (popups recursively).
    static std::vector<Item> ResolveItems(const std::vector<Item>& items, CWnd* pWnd);

private:
    std::shared_ptr<std::vector<Item>> m_pItems;
    std::vector<std::unique_ptr<CMenu>> m_subMenus;
};

// Menu resources: a builder fills the menu of an id (a later registration replaces an earlier one).
void AfxRegisterMenu(UINT nIDResource, std::function<void(CMenu&)> build);
BOOL AfxHasMenu(UINT nIDResource);

// Popup menus under test: the hook gets the menu's items as the update handlers left them (MF_GRAYED, MF_CHECKED,
// texts) and returns the command to choose, 0 for none. With a hook set no window opens. Returns the hook before.
using AfxPopupMenuHook = std::function<UINT(const std::vector<CMenu::Item>& items, CWnd* pWnd)>;
AfxPopupMenuHook AfxSetPopupMenuHook(AfxPopupMenuHook hook);
