// Internals shared by the window layer's sources (not for use outside platform/afxui).
#pragma once

#include <functional>

#include "afx/AfxTypes.h"
#include "afxui/CCmdTarget.h"
#include "afxui/WinMsg.h"

class CWnd;
class QAction;
class QMenu;
class QTextEdit;
class QWidget;
struct AfxWndState;

// Runs a message through a window object's WindowProc; pDefault is the widget's own handling of the
// Qt event the message came from (run by DefWindowProc/Default, or not at all when a handler takes it).
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                       const std::function<void()>* pDefault, bool* pDefaultRan = nullptr);
// The message loop's look at a message before it is dispatched; TRUE when a window took it.
BOOL AfxPreTranslateMessage(MSG* pMsg);
// Removes a widget from the registry and detaches its window objects (temporary ones are deleted,
// permanent ones get PostNcDestroy).
void AfxForgetWidget(const QWidget* pWidget, bool bWidgetGone);
void AfxPostNcDestroy(CWnd* pWnd);
// Sends WM_DESTROY/WM_NCDESTROY to a widget's windows and deletes it (later, when it is busy).
void AfxDestroyWidget(QWidget* pWidget);
bool AfxIsLiveWidget(const QWidget* pWidget);
bool AfxPostToWidget(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers "Edit", "ComboBox", "Button", "Static", "SysDateTimePick32" and the plain window classes.
void AfxEnsureStandardClasses();
// Registers "ListBox", "ScrollBar" and the tab and list views (called by AfxEnsureStandardClasses).
void AfxRegisterListAndScrollClasses();
// Registers "SysTabControl32" (called by AfxRegisterListAndScrollClasses).
void AfxRegisterTabClass();
// Home and End in an open menu go to its first and last item, as in every menu of the desktop (Qt's menus move
// only with the arrows); set on every menu the frame's menu bar and the popup menus make.
void AfxMenuHomeEndKeys(QMenu* menu);
// Registers "SysListView32" (called by AfxRegisterListAndScrollClasses).
void AfxRegisterListViewClass();
// Registers "msctls_updown32" (called by AfxEnsureStandardClasses).
void AfxRegisterSpinClass();
// The messages of a multi-line edit (text, selection, undo, modify, lines, clipboard) on a rich-edit control.
bool AfxRichTextEditProc(AfxWndState& s, QTextEdit* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& r);

// Shows what the update handlers ask for on one action of a menu or a toolbar: enabled, checked (a checked command
// makes the action a toggle) and, where the text is taken (a menu item's), its text.
class CActionCmdUI : public CCmdUI
{
public:
    CActionCmdUI(QAction* pAction, bool bTakeText);
    void Enable(BOOL bOn) override;
    void SetCheck(int nCheck) override;
    void SetText(LPCTSTR lpszText) override;

private:
    QAction* m_pAction;
    bool m_bTakeText;
};
