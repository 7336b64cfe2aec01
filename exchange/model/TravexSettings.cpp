// The exchange library's settings in the host application's profile section "Settings".
#include "exchange/model/TravexSettings.h"

#include "win32/Profile.h"

namespace {
constexpr const char16_t* kSection = u"Settings";
}

void TravexSettingsRead(const CString& name, CString& text, const CString* defaultText)
{
    text = GetProfileString(kSection, name, defaultText ? static_cast<LPCTSTR>(*defaultText) : u"");
}

bool TravexSettingsWrite(const CString& name, const CString& text)
{
    return WriteProfileString(kSection, name, text) != FALSE;
}
