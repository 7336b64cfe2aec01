// Localizer and language filter of the common runtime.
#include "hollix/Localizer.h"

#include <mutex>

#include "hollix/RegUtil.h"
#include "hollix/StrUtil.h"
#include "hollix/Translation.h"
#include "hollix/TreeNode.h"
#include "win32/Registry.h"
#include "win32/PathUtil.h"

namespace {
// Guards the singleton pointer and the two edition strings only, not the localizer's own members.
std::mutex g_mutex;
CLocalizer* g_pLocalizer = nullptr;
CString g_strEdition;
CString g_strVersion;

// Gives "<folder>/<lang>/<name>" when that path exists, otherwise an empty string.
CString Variant(const CString& folder, const CString& lang, const CString& name)
{
    CString p = PathJoin(PathJoin(folder, lang), name);
    return PathExists(p) ? p : CString();
}
} // namespace

// Created lazily on first use. After destroy(), pointers obtained earlier are dangling, and the
// next call creates a fresh localizer whose language is back to "DE".
CLocalizer* CLocalizer::instance()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pLocalizer == nullptr)
        g_pLocalizer = new CLocalizer;
    return g_pLocalizer;
}

void CLocalizer::destroy()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_pLocalizer;
    g_pLocalizer = nullptr;
}

void CLocalizer::SetEditionData(const CString& editionName, const CString& versionName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strEdition = editionName;
    g_strVersion = versionName;
}

CString CLocalizer::GetEditionName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_strEdition;
}

CString CLocalizer::GetVersionName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_strVersion;
}

// Only records the path; nothing else is prepared here.
int CLocalizer::init(const CString& programPath)
{
    m_strProgramPath = programPath;
    return 1;
}

CString CLocalizer::GetLocalizedFile(const CString& fileOrFolder, int flags)
{
    (void)flags;
    CString mapped = MapWindowsPath(fileOrFolder);
    // A trailing "/" after mapping marks a folder: with language "EN", "tpl/" becomes "tpl/EN/"
    // when that folder exists. Both fallbacks return the caller's unmapped argument.
    if (mapped.Right(1) == u"/") {
        CString lang = PathJoin(mapped, m_strLanguage) + u"/";
        return PathIsFolder(lang) ? lang : fileOrFolder;
    }
    CString v = Variant(PathFolderOf(mapped), m_strLanguage, PathFileNameOf(mapped));
    return v.IsEmpty() ? fileOrFolder : v;
}

// Static, so it reads the language from the singleton. For "x/form.rpt" with edition "Pro", it
// tries in order: x/<lang>/form_Pro.rpt, x/form_Pro.rpt, x/<lang>/form.rpt, and then the file
// itself.
CString CLocalizer::GetLocalizedFileEx(const CString& file, int a, int b, int c, int useEdition,
                                       const CString& editionName)
{
    (void)a;
    (void)b;
    (void)c;
    CString mapped = MapWindowsPath(file);
    CString folder = PathFolderOf(mapped);
    CString name = PathFileNameOf(mapped);
    CString lang = instance()->GetLanguage();
    if (useEdition && !editionName.IsEmpty()) {
        CString ext = PathExtensionOf(name);
        // The extension is removed by length, so a name without an extension simply gets
        // "_<edition>" appended.
        CString own = name.Left(name.GetLength() - ext.GetLength()) + u"_" + editionName + ext;
        CString v = Variant(folder, lang, own);
        if (!v.IsEmpty())
            return v;
        if (PathExists(PathJoin(folder, own)))
            return PathJoin(folder, own);
    }
    CString v = Variant(folder, lang, name);
    return v.IsEmpty() ? file : v;
}

CLangFilter* CLangFilter::GetInstance()
{
    static CLangFilter filter;
    return &filter;
}

// The filter is reset first, so a missing file means no filter at all. Edition names are compared
// case-sensitively, and the last matching line wins. "Pro = de;en" stores ";DE;EN;" because blanks
// are removed and letters are upper-cased.
int CLangFilter::Init(const CString& filterFile, const CString& editionName)
{
    m_strLanguages.Empty();
    if (!PathExists(MapWindowsPath(filterFile)))
        return 1;
    CStringArray lines;
    if (!zanStrUtil::readStringlistFromFile(filterFile, lines, 1252))
        return 0;
    // Lines "<edition>=<LANG>;<LANG>..." (see docs/edition-data.md).
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        CString line = lines[i];
        line.Trim();
        int eq = line.Find(u'=');
        // eq <= 0 also skips lines that start with '=' and so have no edition name.
        if (eq <= 0)
            continue;
        CString name = line.Left(eq);
        name.Trim();
        if (name != editionName)
            continue;
        CString langs = line.Mid(eq + 1);
        langs.Remove(u' ');
        m_strLanguages = u";" + langs.MakeUpper() + u";";
    }
    return 1;
}

int CLangFilter::CheckLanguage(const CString& language, int flags) const
{
    (void)flags;
    if (m_strLanguages.IsEmpty())
        return 1;
    CString upper = language;
    // Wrapping the code in ';' forces a whole-code match, so "E" is not found in ";DE;EN;". flags
    // is not used.
    return m_strLanguages.Find(u";" + upper.MakeUpper() + u";") >= 0 ? 1 : 0;
}

namespace {

// The regions the runtime knows: token, default interface language, default print language.
struct RegionDef
{
    const char16_t* token;
    const char16_t* language;
    const char16_t* printLanguage;
};
const RegionDef kRegions[] = {
    {u"DEU", u"DE", u"DE"}, {u"OES", u"DE", u"DE"}, {u"CHE", u"DE", u"DE"},
    {u"NED", u"NL", u"NL"}, {u"LUX", u"DE", u"FR"}, {u"GBR", u"EN", u"EN"},
};

// Gives an empty string when the node is null or the leaf is missing, so callers can pass an
// unknown region's null node directly.
CString LeafValue(const CNode* node, const char16_t* name)
{
    const CLeaf* leaf = node ? node->FindLeaf(name) : nullptr;
    return leaf ? leaf->GetOnlyValue() : CString();
}

} // namespace

// Builds the tree once from kRegions; every later call returns at once, so the region list never
// changes at run time.
void CLocalizer::LoadRegions()
{
    if (m_pRegions)
        return;
    m_pRegions = std::make_unique<CNode>(u"Regions");
    for (const RegionDef& r : kRegions) {
        CNode* node = m_pRegions->AddChild(u"Region");
        node->AddLeaf(u"Name", r.token);
        node->AddLeaf(u"Language", r.language);
        node->AddLeaf(u"PrintLanguage", r.printLanguage);
    }
}

std::vector<CString> CLocalizer::GetRegionCodes()
{
    LoadRegions();
    std::vector<CString> codes;
    for (int i = 0; i < m_pRegions->GetChildCount(); ++i)
        codes.push_back(LeafValue(m_pRegions->GetChild(i), u"Name"));
    return codes;
}

CNode* CLocalizer::GetRegionsNodeFor(const CString& code)
{
    LoadRegions();
    for (int i = 0; i < m_pRegions->GetChildCount(); ++i)
        if (LeafValue(m_pRegions->GetChild(i), u"Name").CompareNoCase(code) == 0)
            return m_pRegions->GetChild(i);
    return nullptr;
}

// Falls back to "DEU" when there is no registry key, no stored value, or a stored token that no
// region has.
CString CLocalizer::GetMyRegionsToken()
{
    CString token;
    const CString key = CRegUtil::getRegistryKey();
    if (!key.IsEmpty())
        CRegistry::ReadString(HKEY_CURRENT_USER, key, u"Region", token);
    if (token.IsEmpty() || !GetRegionsNodeFor(token))
        token = u"DEU";
    return token;
}

bool CLocalizer::changeRegionTo(const CString& token)
{
    const CString key = CRegUtil::getRegistryKey();
    if (!GetRegionsNodeFor(token) || key.IsEmpty())
        return false;
    // Writes the tree's own Name value, so "deu" is stored as "DEU".
    return CRegistry::WriteString(HKEY_CURRENT_USER, key, u"Region", LeafValue(GetRegionsNodeFor(token), u"Name"));
}

CString CLocalizer::GetDefaultLanguageFor(const CString& token)
{
    // An unknown token gives an empty string, because the node is null.
    return LeafValue(GetRegionsNodeFor(token), u"Language");
}

CString CLocalizer::GetDefaultPrintLanguageFor(const CString& token)
{
    return LeafValue(GetRegionsNodeFor(token), u"PrintLanguage");
}

CString CLocalizer::GetMsgRegionChanded() const
{
    return TranslateText(u"Die Region wurde umgestellt. Vorlagen und Druckmasken der Region gelten ab dem nächsten "
                         u"Programmstart.");
}

CString CLocalizer::GetMsgRegionNotChanded() const
{
    return TranslateText(u"Die Region konnte nicht umgestellt werden.");
}

CString CLocalizer::GetMsgLanguageChanded() const
{
    return TranslateText(u"Die Sprache der Oberfläche wird beim nächsten Programmstart umgestellt.");
}

void CLangFilter::GetRegionAbbrList(std::vector<CString>& codes) const
{
    codes = CLocalizer::instance()->GetRegionCodes();
}

// forOutput is ignored, so interface and printout languages come out the same.
void CLangFilter::GetLangAbbrList(std::vector<CString>& codes, bool forOutput) const
{
    (void)forOutput;
    std::vector<CString> all;
    CTranslationManager::GetInstance()->EnumLanguages(all);
    codes.clear();
    for (const CString& c : all)
        if (CheckLanguage(c, 0))
            codes.push_back(c);
}
