// The help window: a QTextBrowser in a window of its own, kept for the program's run.
#include "hollix/ui/HelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "hollix/Translation.h"
#include "win32/QtString.h"

namespace {

CHelpWindow::Hook& HelpWindowHook()
{
    static CHelpWindow::Hook hook;
    return hook;
}

QPointer<QWidget>& HelpWindowInstance()
{
    static QPointer<QWidget> window;
    return window;
}

// Escape closes the window, wherever in it the key is pressed (the page takes every other key).
class CHelpWindowEscape : public QObject
{
public:
    explicit CHelpWindowEscape(QWidget* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            m_window->close();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
};

// The title of the window: the page's own title, then what the window is, unless the page's title says it already
// ("Hilfe zu ...").
void TitleHelpWindow(QWidget* window, QTextBrowser* browser)
{
    const QString page = browser->documentTitle();
    const QString help = ToQString(TranslateText(u"Hilfe"));
    if (page.isEmpty())
        window->setWindowTitle(help);
    else if (page.contains(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(help) +
                                              QStringLiteral("\\b"))))
        window->setWindowTitle(page);
    else
        window->setWindowTitle(page + QStringLiteral(" - ") + help);
}

QWidget* MakeHelpWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setAccessibleName(ToQString(TranslateText(u"Hilfeseite")));
    // Pages link each other as local files: followed here; an address on the net goes to the desktop's browser.
    browser->setOpenLinks(true);
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    QObject::connect(browser, &QTextBrowser::sourceChanged, window, [window, browser] { TitleHelpWindow(window, browser); });
    auto* escape = new CHelpWindowEscape(window);
    window->installEventFilter(escape);
    browser->installEventFilter(escape);
    QSize size(900, 700);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    window->resize(size);
    return window;
}

} // namespace

bool CHelpWindow::Show(const CString& target, CString* why)
{
    if (HelpWindowHook())
        return HelpWindowHook()(target);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        if (why != nullptr)
            *why = TranslateText(u"Das Programm läuft ohne Fenster.");
        return false;
    }
    const QString text = ToQString(target);
    const QUrl url = text.startsWith(QStringLiteral("file:")) ? QUrl(text) : QUrl::fromLocalFile(text);
    QPointer<QWidget>& window = HelpWindowInstance();
    if (window.isNull())
        window = MakeHelpWindow();
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    // The same page again is loaded anew (the file may have been unpacked again meanwhile).
    if (browser->source() == url)
        browser->reload();
    else
        browser->setSource(url);
    TitleHelpWindow(window, browser);
    window->show();
    window->raise();
    window->activateWindow();
    browser->setFocus();
    return true;
}

QWidget* CHelpWindow::Window()
{
    return HelpWindowInstance().data();
}

void CHelpWindow::SetHook(Hook hook)
{
    HelpWindowHook() = std::move(hook);
}
