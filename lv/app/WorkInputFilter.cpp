// Input held back during long work; a box or dialog the work opens takes its own input.
#include "lv/app/WorkInputFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include "afxui/AfxWidget.h"
#include "afxui/CWinApp.h"

void CWorkInputFilter::Begin()
{
    m_pModalAtStart = QApplication::activeModalWidget();
    CWnd* main = AfxGetMainWnd();
    m_pHeldWindow = main != nullptr && main->m_hWnd != nullptr ? AfxWidgetFromHwnd(main->m_hWnd) : nullptr;
    m_bEscape = false;
}

bool CWorkInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        break;
    case QEvent::Close:
        // The main window is not closed under the work (its close button, a request of the desktop): the request
        // is refused. Every other window closes as it likes.
        if (m_pHeldWindow.isNull() ||
            (watched != m_pHeldWindow.data() && watched != m_pHeldWindow->windowHandle()))
            return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
    // A message box or dialog the work shows (a question, a refusal) runs its own loop inside the work: it must
    // take OK, Return and Escape, or nothing ever closes it. Qt keeps every other window from input while it is up.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != m_pModalAtStart.data())
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_bEscape = true;
    return true;
}
