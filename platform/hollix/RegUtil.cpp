// Registry helpers of the common runtime.
#include "hollix/RegUtil.h"

#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace {

CString WithSlash(const CString& folder)
{
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/')
        return folder;
    return folder + u"/";
}

} // namespace

CString CRegUtil::getKalkPath(bool /*flag*/)
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        CString value;
        if (CRegistry::ReadString(root, KalkKey, KalkValue, value)) {
            value.Trim();
            if (!value.IsEmpty())
                return WithSlash(MapWindowsPath(value));
        }
    }
    const CString own = PathJoin(GetTenvaroHome(), u"Kalkulation");
    if (PathIsFolder(own))
        return WithSlash(own);
    return CString();
}

CString CRegUtil::getAdrPath20(bool /*flag*/)
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        CString value;
        if (CRegistry::ReadString(root, KalkKey, AdrValue, value)) {
            value.Trim();
            if (!value.IsEmpty())
                return WithSlash(MapWindowsPath(value));
        }
    }
    const CString own = GetUserDataFolder(u"Adressen");
    return own.IsEmpty() ? CString() : WithSlash(own);
}
