// Translation manager and modules: German texts as they stand, translation keys to their short form.
#include "hollix/Translation.h"

namespace {

// Splits "@long@short"; false for anything that is no key.
bool SplitKey(const CString& text, CString& longForm, CString& shortForm)
{
    if (text.GetLength() < 3 || text[0] != u'@')
        return false;
    int last = text.ReverseFind(u'@');
    if (last <= 0)
        return false;
    longForm = text.Mid(1, last - 1);
    shortForm = text.Mid(last + 1);
    return !longForm.IsEmpty() || !shortForm.IsEmpty();
}

} // namespace

CString TranslateKeyShort(const CString& text)
{
    CString longForm, shortForm;
    if (!SplitKey(text, longForm, shortForm))
        return text;
    return shortForm.IsEmpty() ? longForm : shortForm;
}

CString TranslateKeyLong(const CString& text)
{
    CString longForm, shortForm;
    if (!SplitKey(text, longForm, shortForm))
        return text;
    return longForm.IsEmpty() ? shortForm : longForm;
}

CTranslationModule::CTranslationModule(HMODULE module) : m_hModule(module) {}

LPCTSTR CTranslationModule::TranslateText(LPCTSTR text)
{
    if (!text)
        return u"";
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_cache.find(text);
    if (it == m_cache.end())
        it = m_cache.emplace(text, TranslateKeyShort(CString(text)).str()).first;
    return it->second.c_str();
}

CString CTranslationModule::LongForm(LPCTSTR text)
{
    return TranslateKeyLong(CString(text ? text : u""));
}

CTranslationManager* CTranslationManager::GetInstance()
{
    static CTranslationManager manager;
    return &manager;
}

CTranslationModule* CTranslationManager::AddModule(HMODULE module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& m : m_modules)
        if (m->GetModule() == module)
            return m.get();
    m_modules.push_back(std::make_unique<CTranslationModule>(module));
    return m_modules.back().get();
}

CTranslationModule* CTranslationManager::GetModule(HMODULE module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& m : m_modules)
        if (m->GetModule() == module)
            return m.get();
    return nullptr;
}

CString CTranslationManager::GetActualLanguage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strLanguage;
}

BOOL CTranslationManager::SetLanguage(LPCTSTR code)
{
    if (!code || !*code)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strLanguage = CString(code);
    m_strLanguage.MakeUpper();
    return TRUE;
}
