// Window test helpers over the offscreen platform.
#include "GuiHarness.h"

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include "afxui/AfxWidget.h"
#include "afxui/CDialog.h"
#include "afxui/CWnd.h"
#include "win32/QtString.h"

namespace testgui {

// A null window gives null without a lookup; otherwise the widget is found through the window's
// handle.
QWidget* Widget(const CWnd* pWnd) { return pWnd ? AfxWidgetFromHwnd(pWnd->m_hWnd) : nullptr; }

void Activate(QWidget* w)
{
    if (w == nullptr)
        return;
    // Only a top-level window can be shown, raised and activated, so a child control is activated
    // through the window that contains it.
    QWidget* top = w->window();
    top->show();
    top->raise();
    top->activateWindow();
    QApplication::setActiveWindow(top);
    // Activation is delivered later through events, so this waits up to a second for Qt to report
    // it. A time-out is ignored, and the pump that follows still delivers whatever the activation
    // queued.
    WaitFor([top]() { return QApplication::activeWindow() == top; }, 1000);
    Pump();
}

void Activate(CWnd* pWnd) { Activate(Widget(pWnd)); }

bool Focus(CWnd* pWnd)
{
    QWidget* w = Widget(pWnd);
    if (w == nullptr)
        return false;
    // The window is activated only when it is not already active, so focusing a second control of
    // the same window does not raise it again.
    if (QApplication::activeWindow() != w->window())
        Activate(w);
    w->setFocus(Qt::MouseFocusReason);
    Pump();
    // The result is read back from the widget, so a widget that refuses the focus (disabled, or
    // with no focus policy) gives false.
    return w->hasFocus();
}

namespace {

QWidget* FocusTarget()
{
    // Keys go to the focused widget or, when nothing has focus, to the active window; with
    // neither, the result is null and SendKey drops the key.
    QWidget* w = QApplication::focusWidget();
    return w ? w : QApplication::activeWindow();
}

void SendKey(int qtKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* w = FocusTarget();
    if (w == nullptr)
        return;
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(w, &press);
    Pump();
    // The target is looked up again after the press, because the press may have moved the focus
    // (Tab) or closed a dialog. The release goes to whatever holds the focus then.
    QWidget* w2 = FocusTarget();
    if (w2 == nullptr)
        return;
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(w2, &release);
    Pump();
}

}  // namespace

void PressTab() { SendKey(Qt::Key_Tab, QStringLiteral("\t")); }

void Type(const CString& text)
{
    QString s = ToQString(text);
    for (QChar c : s) {
        // A letter maps to Key_A..Key_Z by the offset of its upper-case form, so 'c' gives Key_A +
        // 2 (Key_C) with the text "c". Any other character uses its Unicode value as the key code.
        int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        if (c.isDigit())
            key = Qt::Key_0 + (c.unicode() - '0');
        if (c == QLatin1Char(' '))
            key = Qt::Key_Space;
        SendKey(key, QString(c));
    }
}

void PressKey(UINT vk)
{
    int key = AfxQtKeyFromVirtualKey(vk);
    QString text;
    // 0x0D and 0x09 are VK_RETURN and VK_TAB. Only these two keys carry text; every other key is
    // sent with empty text.
    if (vk == 0x0D)
        text = QStringLiteral("\r");
    else if (vk == 0x09)
        text = QStringLiteral("\t");
    SendKey(key, text);
}

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    // The do-while makes at least one pass, so Pump() with 0 still flushes once. With a positive
    // ms it keeps pumping and sleeps 1 ms per pass rather than spinning.
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ms > 0)
            QThread::msleep(1);
    } while (t.elapsed() < ms);
    // This last flush delivers events that were posted during the final pass of the loop.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before any pumping, so a condition that already holds returns at
    // once. The time-out is checked only after a failed test.
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

CWnd* FocusWnd() { return CWnd::GetFocus(); }

std::string Shot(CWnd* pWnd, const std::string& name)
{
    // Screenshots are opt-in: an unset or empty variable, or a window with no widget, gives "" and
    // nothing is written.
    const char* dir = std::getenv("TENVARO_GUI_SHOTS");
    QWidget* w = Widget(pWnd);
    if (dir == nullptr || *dir == 0 || w == nullptr)
        return std::string();
    std::error_code ec;
    // A directory error is ignored here; it surfaces as a failed save, which also gives "".
    std::filesystem::create_directories(dir, ec);
    std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
    if (!w->grab().save(QString::fromStdString(path), "PNG"))
        return std::string();
    return path;
}

CPromptAnswer CDialogDriver::Prompt(const CPromptRequest& request)
{
    // Prompts other than custom dialogs (message boxes, file dialogs) go to the script when one is
    // set, else they get the default answer.
    if (request.kind != PromptKind::Custom)
        return script != nullptr ? script->Prompt(request) : DefaultPromptAnswer(request);
    CPromptAnswer answer;
    auto it = actions.find(request.strId);
    // The action gets the dialog that is running modally; a prompt id with no action is answered
    // IDCANCEL.
    answer.nResult = it != actions.end() ? it->second(CDialog::GetModalDialog()) : IDCANCEL;
    return answer;
}

}  // namespace testgui
