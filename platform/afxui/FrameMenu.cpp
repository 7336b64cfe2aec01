// The frame's menu bar: a QMenuBar built from a CMenu, with the command routing's enabling and checks.
#include <algorithm>

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWndPriv.h"
#include "afxui/CFrameWnd.h"
#include "afxui/CMenu.h"
#include "win32/QtString.h"

CActionCmdUI::CActionCmdUI(QAction* pAction, bool bTakeText) : m_pAction(pAction), m_bTakeText(bTakeText) {}

void CActionCmdUI::Enable(BOOL bOn)
{
    // The base records the state first; the QAction then mirrors it.
    CCmdUI::Enable(bOn);
    m_pAction->setEnabled(bOn != FALSE);
}

void CActionCmdUI::SetCheck(int nCheck)
{
    CCmdUI::SetCheck(nCheck);
    // An action becomes checkable only once an update handler sets its check. Any nonzero nCheck
    // shows as checked.
    m_pAction->setCheckable(true);
    m_pAction->setChecked(nCheck != 0);
}

void CActionCmdUI::SetText(LPCTSTR lpszText)
{
    CCmdUI::SetText(lpszText);
    // Only a UI made with bTakeText renames its action.
    if (m_bTakeText)
        m_pAction->setText(ToQString(CString(lpszText)));
}

namespace {

// Takes Home and End in a menu: the first or last item the arrows could reach becomes the current one.
class CMenuHomeEndFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr || (key != Qt::Key_Home && key != Qt::Key_End))
            return false;
        QList<QAction*> actions = menu->actions();
        if (key == Qt::Key_End)
            std::reverse(actions.begin(), actions.end());
        // Disabled items count as reachable only where the style lets a disabled item be active.
        const bool disabledToo = menu->style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, menu);
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible() || (!a->isEnabled() && !disabledToo))
                continue;
            menu->setActiveAction(a);
            return true;
        }
        // The key is consumed even when no item is reachable, so the menu's own Home or End
        // handling never runs.
        return true;
    }
};

void UpdateActions(CFrameWnd* pFrame, const QList<QAction*>& actions)
{
    for (QAction* a : actions) {
        // Submenu entries and separators have no command to update. Each leaf's id comes from the
        // data set when it was added.
        if (a->menu() != nullptr || a->isSeparator())
            continue;
        CActionCmdUI ui(a, true);
        ui.m_nID = a->data().toUInt();
        ui.DoUpdate(pFrame, TRUE);
    }
}

void AddItems(QMenu* menu, const std::vector<CMenu::Item>& items, HWND hFrame)
{
    // Each menu, down to every submenu through the recursion, gets the Home and End filter.
    AfxMenuHomeEndKeys(menu);
    for (const CMenu::Item& item : items) {
        if (item.nFlags & MF_SEPARATOR) {
            menu->addSeparator();
        } else if (item.pSub) {
            QMenu* sub = menu->addMenu(ToQString(item.strText));
            AddItems(sub, *item.pSub, hFrame);
        } else {
            QAction* a = menu->addAction(ToQString(item.strText));
            // The command id stored here is what UpdateActions reads back.
            a->setData(item.nID);
            UINT nID = item.nID;
            // Posted, not sent: the command may end the program and destroy the menu bar, which must not
            // happen while the menu is still inside its key or mouse handling.
            QObject::connect(a, &QAction::triggered, menu,
                             [hFrame, nID]() { ::PostMessage(hFrame, WM_COMMAND, MAKEWPARAM(nID, 0), 0); });
        }
    }
    HWND h = hFrame;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [h, menu]() {
        // The frame is looked up by handle each time the menu opens, so a frame that is gone
        // updates nothing. Only this menu's own actions are updated; a submenu updates when it
        // opens.
        if (auto* pFrame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h)))
            UpdateActions(pFrame, menu->actions());
    });
}

} // namespace

void AfxMenuHomeEndKeys(QMenu* menu)
{
    // The filter is parented to the menu and goes with it.
    menu->installEventFilter(new CMenuHomeEndFilter(menu));
}

BOOL CFrameWnd::SetMenu(CMenu* pMenu)
{
    // The menu pointer is kept even when the call fails for want of a window or a main window.
    m_pMenu = pMenu;
    if (m_hWnd == nullptr)
        return FALSE;
    auto* main = qobject_cast<QMainWindow*>(AfxWidgetFromHwnd(m_hWnd));
    if (main == nullptr)
        return FALSE;
    // A new bar is built on every call.
    auto* bar = new QMenuBar(main);
    if (pMenu != nullptr) {
        for (const CMenu::Item& item : pMenu->GetItems()) {
            // Only top-level items with a submenu reach the bar; a plain command at the top level
            // is left out.
            if (!item.pSub)
                continue;
            QMenu* menu = bar->addMenu(ToQString(item.strText));
            AddItems(menu, *item.pSub, m_hWnd);
        }
    }
    main->setMenuBar(bar);
    return TRUE;
}

void CFrameWnd::UpdateMenuState()
{
    if (m_hWnd == nullptr)
        return;
    auto* main = qobject_cast<QMainWindow*>(AfxWidgetFromHwnd(m_hWnd));
    if (main == nullptr || main->menuWidget() == nullptr)
        return;
    // findChildren searches recursively, so every submenu's actions are updated too, not just the
    // top menus.
    for (QMenu* menu : main->menuWidget()->findChildren<QMenu*>())
        UpdateActions(this, menu->actions());
}
