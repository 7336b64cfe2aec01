// Keys refused by a locked LV, said in the status bar.
#include "lv/app/LockedKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include "afxui/AfxWidget.h"
#include "afxui/AfxWin.h"
#include "afxui/GridCtrl.h"
#include "framework/GuiManager.h"
#include "lv/app/LVDoc.h"
#include "lv/app/LVGuiManager.h"
#include "lv/app/ZanStatusBar.h"
#include "lv/data/LVPersistanceManager.h"
#include "lv/editor/LVEditorPanes.h"
#include "lv/editor/LVTreeView.h"

namespace {

// A key that would change what the focused control holds: a character, the deleting keys, and the grid's and the
// tree's keys for editing a cell, a name or a row.
bool IsLockedEditingKey(const QKeyEvent* e)
{
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut))
        return true;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_F2:
        return true;
    default:
        break;
    }
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// The control refuses the key: it is read-only, or it is the LV's positions grid or tree, which a locked LV keeps
// from every change.
bool RefusesEditingKey(QWidget* w, const QKeyEvent* e)
{
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->isReadOnly();
    if (qobject_cast<QTableView*>(w) != nullptr)
        return dynamic_cast<CGridCtrl*>(CWnd::FromHandlePermanent(AfxHwndFromWidget(w))) != nullptr;
    // A tree finds its nodes by typed letters: only its keys for a name and for nodes are edits.
    if (qobject_cast<QTreeView*>(w) != nullptr)
        return e->key() == Qt::Key_F2 || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Insert;
    return false;
}

// The focused control stands in one of the LV's own views (not in the bidders' part, which is read-only anyway).
bool InLvView(QWidget* w)
{
    auto* gui = dynamic_cast<CLVGuiManager*>(CGuiManager::GetInstance());
    if (gui == nullptr || !gui->IsLVTabActive())
        return false;
    CWnd* views[] = {gui->GetLVTree(), CLVEditorPanes::GetView(LVPANE_PROJECT), CLVEditorPanes::GetView(LVPANE_EDIT)};
    for (CWnd* view : views) {
        QWidget* widget = view != nullptr && view->m_hWnd != nullptr ? AfxWidgetFromHwnd(view->m_hWnd) : nullptr;
        if (widget != nullptr && widget->isVisible() && (widget == w || widget->isAncestorOf(w)))
            return true;
    }
    return false;
}

class CLockedKeyWatch : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        if (!IsLockedEditingKey(key) || !RefusesEditingKey(w, key) || !InLvView(w))
            return false;
        CLVDoc* doc = CLVDoc::GetLVDoc();
        // A held LV the holder has saved meanwhile is first shown as it now is: the key is not taken, and the
        // status bar says why the LV was shown again.
        if (doc != nullptr && doc->ShowHeldFileAgainIfChanged())
            return true;
        ShowLvLockedStatus(doc != nullptr ? doc->GetLVPM() : nullptr);
        return false;
    }
};

} // namespace

bool ShowLvLockedStatus(CLVPersistanceManager* pm)
{
    if (pm == nullptr || !pm->IsLvLocked())
        return false;
    if (CzanStatusBar* bar = CzanStatusBar::GetInstance())
        bar->SetPaneText(0, pm->GetLockText());
    return true;
}

void InstallLockedKeyWatch(CFrameWnd* pFrame)
{
    QWidget* frame = pFrame != nullptr && pFrame->m_hWnd != nullptr ? AfxWidgetFromHwnd(pFrame->m_hWnd) : nullptr;
    if (frame == nullptr || qApp == nullptr)
        return;
    qApp->installEventFilter(new CLockedKeyWatch(frame));
}
