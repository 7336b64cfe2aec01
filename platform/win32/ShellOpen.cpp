// The shell's "open" over the desktop's opener.
#include "win32/ShellOpen.h"

#include <mutex>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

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

} // namespace ShellOpen
