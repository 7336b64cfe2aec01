// The exchange library's settings in the host's profile section "Settings" (HKEY_CURRENT_USER).
#include "exchange/model/TravexSettings.h"

#include <mutex>

#include "win32/Registry.h"

namespace {
std::mutex g_mutex;
CString g_profileKey;

CString SectionPath()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_profileKey.IsEmpty())
        return CString();
    return g_profileKey + u"\\Settings";
}
}  // namespace

void TravexSetProfileKey(const CString& keyPath)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_profileKey = keyPath;
}

CString TravexGetProfileKey()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_profileKey;
}

BOOL TravexSettingsAvailable()
{
    return SectionPath().IsEmpty() ? FALSE : TRUE;
}

BOOL TravexSettingsRead(const CString& name, CString& text, const CString* defaultText)
{
    const CString section = SectionPath();
    if (section.IsEmpty())
        return FALSE;
    if (!CRegistry::ReadString(HKEY_CURRENT_USER, section, name, text))
        text = defaultText ? *defaultText : CString();
    return TRUE;
}

void TravexSettingsWrite(const CString& name, const CString& text)
{
    const CString section = SectionPath();
    if (!section.IsEmpty())
        CRegistry::WriteString(HKEY_CURRENT_USER, section, name, text);
}
