#include "lv/app/OnlineUpdateStart.h"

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

bool Start()
{
    const CString program = ProgramPath();
    const std::vector<CString> args = Arguments();
    if (StarterSlot())
        return StarterSlot()(program, args);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(program.ToUtf8(), ec))
        return false;
    QStringList list;
    for (const CString& a : args)
        list << ToQString(a);
    return QProcess::startDetached(ToQString(program), list);
}

void SetStarter(Starter starter)
{
    StarterSlot() = std::move(starter);
}

} // namespace OnlineUpdate
