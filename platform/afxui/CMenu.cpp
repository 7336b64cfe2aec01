// Menus built in code.
#include "afxui/CMenu.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::CMenu() : m_pItems(std::make_shared<std::vector<Item>>()) {}
CMenu::~CMenu() = default;

BOOL CMenu::CreateMenu()
{
    m_pItems = std::make_shared<std::vector<Item>>();
    return TRUE;
}

BOOL CMenu::CreatePopupMenu()
{
    return CreateMenu();
}

BOOL CMenu::DestroyMenu()
{
    m_pItems->clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    Item item;
    item.nFlags = nFlags;
    item.strText = lpszNewItem ? CString(lpszNewItem) : CString();
    if (nFlags & MF_POPUP) {
        auto* pSub = reinterpret_cast<CMenu*>(nIDNewItem);
        if (pSub == nullptr)
            return FALSE;
        item.pSub = pSub->m_pItems;
        pSub->m_pItems = std::make_shared<std::vector<Item>>();
    } else if (!(nFlags & MF_SEPARATOR)) {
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
