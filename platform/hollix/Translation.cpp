// Translation manager and modules: German texts as they stand, translation keys to their short form.
#include "hollix/Translation.h"

#include <algorithm>
#include <filesystem>

#include "afx/AfxFileName.h"
#include "hollix/StrUtil.h"
#include "win32/PathUtil.h"

namespace {

// Splits "@long@short"; false for anything that is no key.
bool SplitKey(const CString& text, CString& longForm, CString& shortForm)
{
    if (text.GetLength() < 3 || text[0] != u'@')
        return false;
    // The last at sign divides the forms, so "@Stunde@h" gives last 7, long "Stunde" and short
    // "h"; when the only at sign is the leading one, last is 0 and the text is no key.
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
    // An empty short form falls back to the long one: "@Stunde@" gives "Stunde".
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
    CTranslationManager* manager = CTranslationManager::GetInstance();
    const CString language = manager->GetActualLanguage();
    // The unit separator U+001F joins language and text, so each language caches its own entry for
    // the same text.
    std::u16string key = language.str() + u'\x1f' + text;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        const CString source(text);
        CString shown = TranslateKeyShort(source);
        // A key comes back as one of its forms, which is shorter than the whole text, so only
        // plain German texts reach the word book.
        if (shown == source)
            shown = manager->Lookup(source);
        // Entries are never removed, and unordered_map elements stay in place when the map grows,
        // so the returned pointer remains valid.
        it = m_cache.emplace(std::move(key), shown.str()).first;
    }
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
    // Held by unique_ptr, so the returned pointer survives the vector growing.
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
    // Any non-empty code is taken and upper-cased ("en" becomes "EN"), without checking for a word
    // book.
    m_strLanguage = CString(code);
    m_strLanguage.MakeUpper();
    return TRUE;
}

void CTranslationManager::SetPrintLanguage(LPCTSTR code)
{
    // Resolved before the lock is taken: EnumLanguages takes the same non-recursive mutex, so
    // calling it under the lock would deadlock.
    const CString language = FindBestLanguage(CString(code ? code : u""));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the first of nested runs saves the shown language: with "EN" shown, a run for "FR"
    // saves "EN", and its reset, bringing the count back to 0, restores it.
    if (m_nPrintRuns++ == 0)
        m_strShownLanguage = m_strLanguage;
    m_strLanguage = language;
}

void CTranslationManager::ResetPrintLanguage()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unmatched reset leaves the count at zero.
    if (m_nPrintRuns == 0)
        return;
    if (--m_nPrintRuns == 0)
        m_strLanguage = m_strShownLanguage;
}

int CTranslationManager::ScanWordbookFiles()
{
    // Beside the programs, where the installation puts them (the installation's base folder).
    return ScanWordbookFolder(PathJoin(GetInstallBase(), u"Lang"));
}

int CTranslationManager::ScanWordbookFolder(const CString& folder)
{
    namespace fs = std::filesystem;
    std::unordered_map<std::u16string, std::unordered_map<std::u16string, std::u16string>> books;
    std::error_code ec;
    // With the error_code overloads, a missing folder just ends the loop, and the empty result
    // below still replaces the books held.
    const fs::path dir(MapWindowsPath(folder).ToUtf8());
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const fs::path p = it->path();
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != ".wbk")
            continue;
        CString code = AfxFileNameToString(p.stem().string());
        code.MakeUpper();
        // German is the texts' own language, so a "DE" book is ignored.
        if (code.IsEmpty() || code == u"DE")
            continue;
        CStringArray lines;
        if (!zanStrUtil::readStringlistFromFile(AfxFileNameToString(p.string()), lines, 65001))
            continue;
        // Created before its lines are read, so a file without usable lines still counts in the
        // result.
        auto& book = books[code.str()];
        for (int i = 0; i < lines.GetSize(); ++i) {
            const CString& line = lines[i];
            const int tab = line.Find(u'\t');
            // Needs a German text before the first tab and something after it: "Fehler\tError"
            // gives key "Fehler" and text "Error"; further tabs stay in the text.
            if (tab <= 0 || tab + 1 >= line.GetLength())
                continue;
            book.emplace(line.Left(tab).str(), line.Mid(tab + 1).str());
        }
    }
    // Built without the lock and swapped in whole, so Lookup sees either the old books or the new
    // ones.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_books = std::move(books);
    return static_cast<int>(m_books.size());
}

void CTranslationManager::EnumLanguages(std::vector<CString>& codes)
{
    codes.assign(1, CString(u"DE"));
    std::vector<CString> others;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [code, book] : m_books)
            others.emplace_back(code);
    }
    std::sort(others.begin(), others.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    codes.insert(codes.end(), others.begin(), others.end());
}

CString CTranslationManager::FindBestLanguage(const CString& wanted)
{
    std::vector<CString> codes;
    EnumLanguages(codes);
    for (const CString& c : codes)
        if (c.CompareNoCase(wanted) == 0)
            return c;
    return CString(u"DE");
}

CString CTranslationManager::Lookup(const CString& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The source language and a language without a book both give the text itself.
    if (m_strLanguage == u"DE")
        return text;
    const auto book = m_books.find(m_strLanguage.str());
    if (book == m_books.end())
        return text;
    const auto it = book->second.find(text.str());
    return it == book->second.end() ? text : CString(it->second);
}

LPCTSTR TranslateText(LPCTSTR text)
{
    // The runtime's own module, registered once under a null handle.
    static CTranslationModule* runtime = CTranslationManager::GetInstance()->AddModule(nullptr);
    return runtime->TranslateText(text);
}
