// The shell's "open" over the desktop's opener.
#include "win32/ShellOpen.h"

#include <mutex>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#ifdef TV_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

#include "win32/QtString.h"

namespace {

std::mutex& ShellOpenMutex()
{
    static std::mutex mutex;
    return mutex;
}

ShellOpen::Hook& ShellOpenHook()
{
    static ShellOpen::Hook hook;
    return hook;
}

ShellOpen::OfferHook& ShellOfferHook()
{
    static ShellOpen::OfferHook hook;
    return hook;
}

} // namespace

namespace ShellOpen {

bool Open(const CString& target, CString* why)
{
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(ShellOpenMutex());
        hook = ShellOpenHook();
    }
    if (hook) {
        const bool done = hook(target);
        if (!done && why != nullptr)
            *why = CString::Formatted(u"%s kann nicht geöffnet werden.", target);
        return done;
    }
    // xdg-open hands the target to what the desktop (GNOME, KDE, a plain window manager) has chosen for its type;
    // it is found on the PATH, so that a user's own opener there is the one taken.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (why != nullptr)
            *why = u"Es ist kein Programm zum Öffnen von Dateien installiert (xdg-open, Paket xdg-utils).";
        return false;
    }
    if (!QProcess::startDetached(opener, QStringList{ToQString(target)})) {
        if (why != nullptr)
            *why = CString::Formatted(u"%s kann nicht gestartet werden.", FromQString(opener));
        return false;
    }
    return true;
}

void SetHook(Hook hook)
{
    std::lock_guard<std::mutex> lock(ShellOpenMutex());
    ShellOpenHook() = std::move(hook);
}

bool OfferProgramFor(const CString& mimeType, CString* why)
{
    OfferHook hook;
    {
        std::lock_guard<std::mutex> lock(ShellOpenMutex());
        hook = ShellOfferHook();
    }
    const CString none = u"Die Softwareverwaltung des Desktops ist nicht erreichbar.";
    if (hook) {
        const bool done = hook(mimeType);
        if (!done && why != nullptr)
            *why = none;
        return done;
    }
#ifdef TV_HAVE_QTDBUS
    // The session interface of PackageKit, which the desktops' software centres serve: it finds the packages of the
    // distribution that show the type and lets the user install one. Its answer comes when the user is done there,
    // so nobody waits for it.
    static const QString service = QStringLiteral("org.freedesktop.PackageKit");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (names != nullptr && (names->isServiceRegistered(service).value() ||
                             names->activatableServiceNames().value().contains(service))) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/PackageKit"),
                                                           QStringLiteral("org.freedesktop.PackageKit.Modify"),
                                                           QStringLiteral("InstallMimeTypes"));
        call << 0u << QStringList{ToQString(mimeType)} << QString();
        if (bus.send(call))
            return true;
    }
#endif
    if (why != nullptr)
        *why = none;
    return false;
}

void SetOfferHook(OfferHook hook)
{
    std::lock_guard<std::mutex> lock(ShellOpenMutex());
    ShellOfferHook() = std::move(hook);
}

} // namespace ShellOpen
