// The runtime's company key and the user's language.
#include "hollix/RegUtil.h"
#include "hollix/ZanStrUtil.h"

#include <mutex>

#include "win32/Registry.h"

namespace {
// Guards only g_strKey. The registry reads and writes below run after the lock is released.
std::mutex g_languageMutex;
// Empty until setRegistryKey is called. While it is empty, the language getters read nothing and
// the setters write nothing.
CString g_strKey;
} // namespace

void CRegUtil::setRegistryKey(const CString& company, const CString& profile)
{
    std::lock_guard<std::mutex> lock(g_languageMutex);
    // For example company "A" and profile "B" give "Software\A\B".
    g_strKey = u"Software\\" + company + u"\\" + profile;
}

CString CRegUtil::getRegistryKey()
{
    std::lock_guard<std::mutex> lock(g_languageMutex);
    return g_strKey;
}

bool CRegUtil::getLanguage(CString& language, bool useDefault)
{
    language.Empty();
    // Taken as a copy under the lock, so a concurrent setRegistryKey cannot change it during the
    // read.
    CString key = getRegistryKey();
    if (!key.IsEmpty())
        CRegistry::ReadString(HKEY_CURRENT_USER, key, u"Language", language);
    // Any failed or empty read falls back to "DE" when useDefault is set.
    if (language.IsEmpty() && useDefault)
        language = u"DE";
    return !language.IsEmpty();
}

void CRegUtil::setLanguage(const CString& language)
{
    CString key = getRegistryKey();
    if (!key.IsEmpty())
        CRegistry::WriteString(HKEY_CURRENT_USER, key, u"Language", language);
}

bool CRegUtil::getPrintLanguage(CString& language, bool useDefault)
{
    language.Empty();
    CString key = getRegistryKey();
    if (!key.IsEmpty())
        CRegistry::ReadString(HKEY_CURRENT_USER, key, u"PrintLanguage", language);
    // Falls back to the interface language with its own default. With useDefault the result is
    // therefore never empty: no values at all give "DE".
    if (language.IsEmpty() && useDefault)
        getLanguage(language, true);
    return !language.IsEmpty();
}

void CRegUtil::setPrintLanguage(const CString& language)
{
    CString key = getRegistryKey();
    if (!key.IsEmpty())
        CRegistry::WriteString(HKEY_CURRENT_USER, key, u"PrintLanguage", language);
}

UINT CRegUtil::getLanguageCodepage(const CString& language)
{
    // The "::" reaches the global function of the same name instead of calling this member again.
    return ::getLanguageCodepage(language);
}
