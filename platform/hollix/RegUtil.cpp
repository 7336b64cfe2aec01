// Registry helpers of the common runtime.
#include "hollix/RegUtil.h"

#include "win32/PathUtil.h"
#include "win32/Registry.h"

namespace {

// An empty folder stays empty so that "not set up" survives. Only "/" counts as a final separator
// here, so "c:\x\" becomes "c:\x\/".
CString WithSlash(const CString& folder)
{
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] == u'/')
        return folder;
    return folder + u"/";
}

} // namespace

CString CRegUtil::getKalkPath(bool /*flag*/)
{
    // The user's setting wins over the machine's. A value that is missing or blank after trimming
    // falls through to the next root, then to the folder below TENVARO_HOME.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        CString value;
        if (CRegistry::ReadString(root, KalkKey, KalkValue, value)) {
            value.Trim();
            if (!value.IsEmpty())
                return WithSlash(MapWindowsPath(value));
        }
    }
    // Used only when it already exists as a folder. It is never created here, so a fresh user gets
    // an empty result.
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
    // An empty result from GetUserDataFolder means no folder could be had. It is returned as
    // empty, not as "/".
    const CString own = GetUserDataFolder(u"Adressen");
    return own.IsEmpty() ? CString() : WithSlash(own);
}

CString CRegUtil::getEnvKeyName(bool full)
{
    const CString key = u"Software\\Zanvik GmbH\\Env";
    // With full the root name goes in front: "HKEY_LOCAL_MACHINE\" followed by the key.
    return full ? u"HKEY_LOCAL_MACHINE\\" + key : key;
}

CString CRegUtil::getCommonDir()
{
    CString value;
    // Unlike the two folders above, only the machine root is read here. A value that is blank
    // after trimming counts as unset.
    if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, getEnvKeyName(false), u"CommonFiles", value)) {
        value.Trim();
        if (!value.IsEmpty())
            return WithSlash(MapWindowsPath(value));
    }
    const CString own = GetUserDataFolder(u"Common");
    return own.IsEmpty() ? CString() : WithSlash(own);
}

CString CRegUtil::GetProfileStringLMachine(const CString& key, const CString& name, const CString& defaultValue)
{
    CString value;
    // The default stands in only when the read reports failure. A value that is read is returned
    // untrimmed.
    return CRegistry::ReadString(HKEY_LOCAL_MACHINE, key, name, value) ? value : defaultValue;
}

bool CRegUtil::WriteProfileStringLMachine(const CString& key, const CString& name, const CString& value)
{
    return CRegistry::WriteString(HKEY_LOCAL_MACHINE, key, name, value);
}

CString CRegUtil::GetProfileStringCUser(const CString& key, const CString& name, const CString& defaultValue)
{
    CString value;
    return CRegistry::ReadString(HKEY_CURRENT_USER, key, name, value) ? value : defaultValue;
}

bool CRegUtil::WriteProfileStringCUser(const CString& key, const CString& name, const CString& value)
{
    return CRegistry::WriteString(HKEY_CURRENT_USER, key, name, value);
}
