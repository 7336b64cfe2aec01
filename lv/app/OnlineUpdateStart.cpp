#include "lv/app/OnlineUpdateStart.h"

#include <unistd.h>

#include <filesystem>

#include <QProcess>
#include <QStringList>

#include "win32/PathUtil.h"
#include "win32/QtString.h"
#include "win32/Registry.h"

namespace {

OnlineUpdate::Starter& StarterSlot()
{
    static OnlineUpdate::Starter starter;
    return starter;
}

} // namespace

namespace OnlineUpdate {

CString ProgramPath()
{
    return GetProgramFolder() + u"Pivrel";
}

std::vector<CString> Arguments()
{
    CString maker;
    CRegistry::ReadString(HKEY_LOCAL_MACHINE, u"Software\\Zanvik GmbH\\Installations\\Tenvaro", u"Manufacturer",
                          maker);
    if (maker.IsEmpty())
        maker = u"Zanvik GmbH";
    return {u"/Manufacturer=" + maker};
}

bool Start(CString& why)
{
    why.Empty();
    const CString program = ProgramPath();
    const std::vector<CString> args = Arguments();
    if (StarterSlot()) {
        if (!StarterSlot()(program, args))
            why = CString::Formatted(u"Das Programm %s kann nicht gestartet werden.", program);
        return why.IsEmpty();
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program.ToUtf8(), ec)) {
        why = CString::Formatted(u"Die Datei %s ist nicht vorhanden.", program);
        return false;
    }
    if (::access(program.ToUtf8().c_str(), X_OK) != 0) {
        why = CString::Formatted(u"Die Datei %s darf nicht ausgeführt werden.", program);
        return false;
    }
    QProcess process;
    process.setProgram(ToQString(program));
    QStringList list;
    for (const CString& a : args)
        list << ToQString(a);
    process.setArguments(list);
    if (!process.startDetached()) {
        why = CString::Formatted(u"%s: %s", program, FromQString(process.errorString()));
        return false;
    }
    return true;
}

void SetStarter(Starter starter)
{
    StarterSlot() = std::move(starter);
}

} // namespace OnlineUpdate
