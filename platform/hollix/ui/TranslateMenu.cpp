// Menus in the current language.
#include "afxui/CMenu.h"
#include "hollix/Translation.h"

void CTranslationModule::TranslateMenu(CMenu* pMenu)
{
    if (pMenu == nullptr)
        return;
    // Separators and empty items are skipped. Only the text before the first tab is translated and
    // the accelerator is added back unchanged: "Öffnen\tCtrl+O" keeps "\tCtrl+O".
    for (int i = 0; i < pMenu->GetMenuItemCount(); ++i) {
        const CMenu::Item& item = pMenu->GetItems()[static_cast<size_t>(i)];
        if ((item.nFlags & MF_SEPARATOR) == 0 && !item.strText.IsEmpty()) {
            const int tab = item.strText.Find(u'\t');
            const CString text = tab < 0 ? item.strText : item.strText.Left(tab);
            const CString accelerator = tab < 0 ? CString() : item.strText.Mid(tab);
            pMenu->ModifyMenuText(i, CString(TranslateText(text)) + accelerator);
        }
        // Submenus are translated recursively in the same way.
        if (CMenu* pSub = pMenu->GetSubMenu(i))
            TranslateMenu(pSub);
    }
}
