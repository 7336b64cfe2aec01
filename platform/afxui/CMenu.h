// CMenu: menus built in code (a menu bar of popups with command items and separators). A frame shows its menu
// as the window's menu bar; choosing an item sends the item's command to the frame, and before a popup opens
// each item asks the command routing whether it is enabled or checked (ON_UPDATE_COMMAND_UI).
#pragma once

#include <memory>
#include <vector>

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

class CMenu : public CObject
{
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu();
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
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

private:
    std::shared_ptr<std::vector<Item>> m_pItems;
};
