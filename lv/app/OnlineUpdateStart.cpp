/*
 * Starts the update manager from the program's folder through the shared program starter, which
 * SetStarter can replace. Its one argument names the manufacturer read from a machine-wide
 * registry value, or a fixed name when that value is empty.
 */
#include "lv/app/OnlineUpdateStart.h"

#include "lv/app/ProgramStart.h"
#include "win32/PathUtil.h"
#include "win32/Registry.h"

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
    return StartProgram(ProgramPath(), Arguments(), why);
}

void SetStarter(Starter starter)
{
    SetProgramStarter(std::move(starter));
}

} // namespace OnlineUpdate
